// Panel focus: the focused child, navigation by child order, focus index or
// geometry, accelerator keys, key routing and the reactions to children's
// focus and drag events.
#include "ui/controls/panels/panel.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/platform/error.h"
#include "ui/model/ui_event_kelda.h"

// Keeps track of which child of a panel has the focus and routes key events to it. Key and text
// events are wrapped as an action and offered to focusedChild first; a key press it declines is
// then tried as an arrow or an accelerator, which picks another child and moves the focus there.
// The searches follow the rule in focusMode & 0xE and return a child or null without changing the
// panel. focusedChild may be set while the panel itself lacks the focus; it then names the child
// that receives it when the panel gains it.
static UIControl_Control *C(UIControl_Panel *p) { return (UIControl_Control *)p; }
static int childCount(UIControl_Panel *p) { return Collection_getCount(p->container.children); }
static UIControl_Control *childAt(UIControl_Panel *p, int i) {
  return (UIControl_Control *)Collection_get(p->container.children, i);
}
static int hasFocus(UIControl_Panel *p) { return (C(p)->flags & UIControl_Flag_Focus) != 0; }
static int focusable(UIControl_Control *c) { return c && UIControl_Control_isFocusable(c, 0); }

/* ---- mode and default --------------------------------------------------------------------------- */

int UIControl_Panel_setFocusMode(UIControl_Panel *p, uint32_t mode) {
  uint32_t rule = mode & 0xE;
  if (!p || (rule != 0 && rule != 2 && rule != 4 && rule != 8))
    return 8;
  p->focusMode = mode;
  return 0;
}

uint32_t UIControl_Panel_getFocusMode(UIControl_Panel *p) { return p ? p->focusMode : 0; }

int UIControl_Panel_setDefaultFocus(UIControl_Panel *p, UIControl_Control *child) {
  if (!p)
    return 16;
  return C(p)->object.vtable->container.setDefaultFocus(C(p), child);
}

// Only remembers the child; UIControl_Panel_setFocus passes the focus on later. It is refused with
// 8 while the panel has the focus, because swapping the pointer then would leave the old child
// focused but untracked.
int UIControl_Panel_Internal_setDefaultFocus(UIControl_Control *panel, UIControl_Control *child) {
  if (!panel || !child)
    return 16;
  UIControl_Panel *p = (UIControl_Panel *)panel;
  if (hasFocus(p) || UIControl_Container_indexOf(panel, child) < 0)
    return 8;
  p->focusedChild = child;
  return 0;
}

int UIControl_Panel_setFocus(UIControl_Control *panel, int focus, int propagate) {
  UIControl_Panel *p = (UIControl_Panel *)panel;
  // The bit changes before the child is called, so hasFocus already gives the new state to code
  // running during that call.
  if (focus)
    panel->flags |= UIControl_Flag_Focus;
  else
    panel->flags &= ~(uint32_t)UIControl_Flag_Focus;
  int childErr = 0;
  if (propagate) {
    if (p->focusedChild)
      childErr = UIControl_Control_setFocus(p->focusedChild, focus, propagate);
    else if (focus)
      UIControlContext_updateFocus(panel->context, panel);
  }
  // The base step sets the bit again (unchanged) and fires the event; the
  // child's failure, if any, is the one returned.
  int err = UIControl_Control_Internal_setFocus(panel, focus, propagate);
  return childErr != 0 ? childErr : err;
}

/* ---- choosing a child ----------------------------------------------------------------------------- */

void UIControl_Panel_updateFocusableControl(UIControl_Panel *p, UIControl_Control *child) {
  if (!p || (child && !focusable(child)))
    return;
  // A focused panel has to move the context's focus too; an unfocused one only remembers the
  // child, or forgets it for null.
  if (hasFocus(p)) {
    if (child)
      UIControlContext_setFocus(C(p)->context, child);
    else
      UIControlContext_updateFocus(C(p)->context, nullptr);
  }
  p->focusedChild = child;
}

struct FocusEntry {
  int32_t childIndex;
  int32_t focusIndex;
  int32_t focusable;
};

// Non-zero focus indexes first, smaller first; ties keep child order
// (the sort is not stable, so the child index decides).
static int focusIndexCmp(const void *a, const void *b) {
  const FocusEntry *x = (const FocusEntry *)a, *y = (const FocusEntry *)b;
  if (x->focusIndex != y->focusIndex) {
    if (x->focusIndex == 0)
      return 1;
    if (y->focusIndex == 0)
      return -1;
    // Widened to 64 bits because the difference of two int32_t values can overflow. Focus indexes
    // 0, 3, 1, 3 on children 0 to 3 give the order 2, 1, 3, 0.
    int64_t d = (int64_t)x->focusIndex - y->focusIndex;
    return d < 0 ? -1 : 1;
  }
  return x->childIndex < y->childIndex ? -1 : x->childIndex > y->childIndex;
}

// Null means either no children or no memory, and the callers treat both alike. Otherwise the
// caller frees the table. Null children keep a row, marked as not focusable.
static FocusEntry *focusTable(UIControl_Panel *p, int *count) {
  int n = childCount(p);
  *count = n;
  if (n == 0)
    return nullptr;
  FocusEntry *t = (FocusEntry *)Pal_Mem_malloc(sizeof(FocusEntry) * (size_t)n);
  if (!t)
    return nullptr;
  for (int i = 0; i < n; i++) {
    UIControl_Control *c = childAt(p, i);
    t[i] = FocusEntry{i, c ? c->focusIndex : 0, focusable(c)};
  }
  Pal_qsort(t, (size_t)n, sizeof(FocusEntry), focusIndexCmp);
  return t;
}

void UIControl_Panel_updateFirstFocusableControl(UIControl_Panel *p, UIControl_Control *child) {
  if (!p)
    return;
  // Under the other rules the offered child is taken only if none is remembered yet. Under the
  // focus-index rule the argument plays no part: the first focusable entry of the sorted table
  // replaces even an existing choice.
  if ((p->focusMode & 0xE) != UIControl_FocusRule_FocusIndex) {
    if (!p->focusedChild)
      UIControl_Panel_updateFocusableControl(p, child);
    return;
  }
  int n;
  FocusEntry *t = focusTable(p, &n);
  if (!t)
    return;
  for (int i = 0; i < n; i++)
    if (t[i].focusable) {
      UIControl_Panel_updateFocusableControl(p, childAt(p, t[i].childIndex));
      break;
    }
  Pal_Mem_free(t);
}

// Tests start itself before stepping, and start may lie just outside the range. With 3 children,
// start 3 and forward, the search ends at once without wrap and goes on at child 0 with it. The
// limit of n tries stops it when no child is focusable.
UIControl_Control *UIControl_Panel_Internal_getFocusItemBySequence(UIControl_Panel *p, int start,
                                                                   int forward, int wrap) {
  int n = childCount(p);
  if (n == 0)
    return nullptr;
  int i = start;
  for (int k = 0; k < n; k++) {
    if (i >= n || i < 0) {
      if (!wrap)
        return nullptr;
      i = i >= n ? 0 : n - 1;
    }
    UIControl_Control *c = childAt(p, i);
    if (focusable(c))
      return c;
    i += forward ? 1 : -1;
  }
  return nullptr;
}

// Unlike the sequence search this one steps before it tests, so the entry for childIndex is never
// returned. childIndex is a position among the children, not a focus index.
UIControl_Control *UIControl_Panel_Internal_getFocusItemByIndex(UIControl_Panel *p,
                                                                int childIndex, int forward,
                                                                int wrap) {
  int n;
  FocusEntry *t = focusTable(p, &n);
  if (!t)
    return nullptr;
  int pos = -1;
  for (int i = 0; i < n; i++)
    if (t[i].childIndex == childIndex)
      pos = i;
  if (pos < 0)
    pos = forward ? n : n - 1;
  UIControl_Control *found = nullptr;
  int i = pos;
  for (int k = 1; k <= n; k++) {
    i += forward ? 1 : -1;
    if (i >= n || i < 0) {
      if (!wrap)
        break;
      i = i >= n ? 0 : n - 1;
    }
    // After n steps with wrap the search is back at its start; stopping here keeps a child from
    // becoming its own successor.
    if (k == n)
      break;
    if (t[i].focusable) {
      found = childAt(p, t[i].childIndex);
      break;
    }
  }
  Pal_Mem_free(t);
  return found;
}

int UIControl_Panel_updateNextFocusableControl(UIControl_Panel *p, UIControl_Control *child,
                                               int index) {
  if (!p || !child || child != p->focusedChild)
    return 0;
  // -1 asks for a lookup. A caller that passes the position itself can also name a child that has
  // already left the container.
  if (index == -1)
    index = UIControl_Container_indexOf(C(p), child);
  if (index == -1)
    return -1;
  Error_signalOomIfOom(UIControl_Control_setFocus(child, 0, 1));
  UIControl_Control *next =
      (p->focusMode & 0xE) == UIControl_FocusRule_FocusIndex
          ? UIControl_Panel_Internal_getFocusItemByIndex(p, index, 1, 1)
          : UIControl_Panel_Internal_getFocusItemBySequence(p, index, 1, 1);
  if (next && next != child) {
    UIControl_Panel_updateFocusableControl(p, next);
    return 0;
  }
  // No other child qualifies, so the focus falls back to the panel. If the panel has no references
  // left, the context is given null instead of a pointer to it.
  p->focusedChild = nullptr;
  if (hasFocus(p))
    UIControlContext_updateFocus(C(p)->context, C(p)->object.refCount >= 1 ? C(p) : nullptr);
  return 0;
}

/* ---- moving the focus ------------------------------------------------------------------------------ */

static void moveFocus(UIControl_Panel *p, UIControl_Control *target) {
  if (hasFocus(p) && target == p->focusedChild)
    return;
  if (hasFocus(p) && p->focusedChild)
    Error_signalOomIfOom(UIControl_Control_setFocus(p->focusedChild, 0, 1));
  // focusedChild is not written here; the FocusGained case of
  // UIControl_Panel_Internal_onEventhandler records the new child.
  UIControl_Control_setFocus(target, 1, 1);
}

static void centre(const BoundingBox *b, int32_t *x, int32_t *y) {
  *x = b->x0 + (b->x1 - b->x0) / 2;
  *y = b->y0 + (b->y1 - b->y0) / 2;
}

static int64_t absDiff(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// Directions 0 and 1 lead to smaller and larger y, 2 and 3 to smaller and larger x. A child
// qualifies if its centre lies within the current child's span on the other axis, or is past the
// edge by at least its sideways distance. Among those, the smallest |dx| + |dy| between centres
// wins, the earlier child on a tie.
UIControl_Control *UIControl_Panel_Nav_nextControl(UIControl_Panel *p, int direction) {
  if (!p || !p->focusedChild || direction < 0 || direction > 3)
    return nullptr;
  const BoundingBox cur = p->focusedChild->extent;
  int32_t cx, cy;
  centre(&cur, &cx, &cy);
  UIControl_Control *best = nullptr;
  int64_t bestScore = 0;
  const uint32_t need = 0x16;
  for (int i = 0; i < childCount(p); i++) {
    UIControl_Control *c = childAt(p, i);
    if (!c || c == p->focusedChild || (c->flags & need) != need)
      continue;
    int32_t px, py;
    centre(&c->extent, &px, &py);
    int accept = 0;
    if (direction <= 1) {
      // Example for direction 1 with the current child at 0..100 by 0..20: a centre at (130, 60)
      // is 30 to the side and 40 past the edge, so it qualifies; (130, 40) is only 20 past and
      // does not.
      int64_t dx = px < cx ? absDiff(cur.x0, px) : absDiff(px, cur.x1);
      int inside = cur.x0 <= px && px <= cur.x1;
      // A centre level with the current one counts for direction 0 but not for 1, so no child is
      // reachable both ways. Directions 2 and 3 split the same way.
      if (direction == 0)
        accept = py <= cy && (inside || (py <= cur.y0 && absDiff(cur.y0, py) >= dx));
      else
        accept = py > cy && (inside || (py >= cur.y1 && absDiff(py, cur.y1) >= dx));
    } else {
      int64_t dy = py < cy ? absDiff(cur.y0, py) : absDiff(py, cur.y1);
      int inside = cur.y0 <= py && py <= cur.y1;
      if (direction == 2)
        accept = px <= cx && (inside || (px <= cur.x0 && absDiff(cur.x0, px) >= dy));
      else
        accept = px > cx && (inside || (px >= cur.x1 && absDiff(px, cur.x1) >= dy));
    }
    if (!accept)
      continue;
    int64_t score = absDiff(cx, px) + absDiff(cy, py);
    if (!best || score < bestScore) {
      best = c;
      bestScore = score;
    }
  }
  return best;
}

int UIControl_Panel_Internal_changeFocusNav(UIControl_Panel *p, int direction) {
  if (!p)
    return 0;
  int forward = direction == 1 || direction == 3;
  int n = childCount(p);
  int current = p->focusedChild ? UIControl_Container_indexOf(C(p), p->focusedChild) : -1;
  UIControl_Control *found = nullptr;
  switch (p->focusMode & 0xE) {
  case UIControl_FocusRule_Sequence: {
    // The sequence search tests its start, so the step off the current child is made here. Going
    // forward from the last of 3 children gives 3, which finds nothing without wrap.
    int start = n == 0 ? 0 : current >= 0 ? current + (forward ? 1 : -1) : forward ? 0 : n - 1;
    found = UIControl_Panel_Internal_getFocusItemBySequence(p, start, forward, 0);
    break;
  }
  case UIControl_FocusRule_FocusIndex: {
    int start = n == 0 ? 0 : current >= 0 ? current : forward ? 0 : n - 1;
    found = UIControl_Panel_Internal_getFocusItemByIndex(p, start, forward, 0);
    break;
  }
  case UIControl_FocusRule_Geometric:
    if (p->focusedChild) {
      found = UIControl_Panel_Nav_nextControl(p, direction);
    } else {
      for (int i = 0; i < n && !found; i++) {
        UIControl_Control *c = childAt(p, i);
        if (c && (c->flags & 0x16) == 0x16)
          found = c;
      }
    }
    break;
  default:
    break;
  }
  // 0 tells processAction that the focus did not move, so an arrow key at the end of the children
  // is not swallowed here.
  if (!found)
    return 0;
  moveFocus(p, found);
  return 1;
}

int UIControl_Panel_Internal_changeFocusAccelKey(UIControl_Panel *p, int32_t key) {
  if (!p)
    return 0;
  for (int i = 0; i < childCount(p); i++) {
    UIControl_Control *c = childAt(p, i);
    if (focusable(c) && c->acceleratorKey == key) {
      moveFocus(p, c);
      return 1;
    }
  }
  return 0;
}

/* ---- events ------------------------------------------------------------------------------------- */

void UIControl_Panel_Internal_mapUIEvent(UIControl_Control *panel, const UIControl_UIEvent *e,
                                         UIControl_Action *a) {
  if (e->kind == UIControl_UIEvent_Key || e->kind == UIControl_UIEvent_Text) {
    *a = UIControl_Action{};
    a->code = 512;
    a->event = e;
    return;
  }
  UIControl_Interactive_Internal_mapUIEvent(panel, e, a);
}

int UIControl_Panel_Internal_processAction(UIControl_Control *panel, const UIControl_Action *a,
                                           int phase) {
  if (!panel)
    return 0;
  if (phase == 1)
    return (panel->flags & UIControl_Flag_Enabled) ? 0 : 1;
  if (a->code != 512)
    return 0;
  UIControl_Panel *p = (UIControl_Panel *)panel;
  const UIControl_UIEvent *e = a->event;
  int keyDown = e->kind == UIControl_UIEvent_Key && e->type == 0;
  if (p->focusedChild) {
    UIControl_Control *child = p->focusedChild;
    // The child is recorded for this key before it sees the event; if it declines, the panel is
    // recorded in its place.
    if (keyDown && e->data[1] == 0)
      UIControlContext_setKeyDownControl(panel->context, (int32_t)e->data[0], child);
    int r = UIControl_Control_processUIEvent(child, e, phase);
    if (r)
      return r;
    if (keyDown && e->data[1] == 0)
      UIControlContext_setKeyDownControl(panel->context, (int32_t)e->data[0], panel);
  }
  int r = UIControl_Interactive_Internal_processUIEvent(panel, e, phase);
  if (!keyDown)
    return r;
  int32_t key = (int32_t)e->data[0];
  // The offset from UIKey_CtlUp serves as direction 0 to 3, so the arrow codes must stay
  // consecutive. The bitwise or runs the navigation even when r is already non-zero.
  if (key >= UIKey_CtlUp && key <= UIKey_CtlRight)
    return r | UIControl_Panel_Internal_changeFocusNav(p, key - UIKey_CtlUp);
  if (UIControl_Panel_Internal_changeFocusAccelKey(p, key)) {
    // The focused child gets the accelerator as a Select key, so one press both focuses and
    // selects it. The change is made on a copy because the event is const.
    UIControl_UIEvent select = *e;
    select.data[0] = UIKey_CtlSelect;
    select.data[1] = 0;
    if (p->focusedChild)
      UIControl_Control_processUIEvent(p->focusedChild, &select, 0);
    return 1;
  }
  return r;
}

int UIControl_Panel_Internal_processUIEvent(UIControl_Control *panel, const UIControl_UIEvent *e,
                                            int phase) {
  UIControl_Action a;
  UIControl_Panel_Internal_mapUIEvent(panel, e, &a);
  int r = UIControl_Panel_Internal_processAction(panel, &a, phase);
  if (r)
    return r;
  return UIControl_Interactive_Internal_processUIEvent(panel, e, phase);
}

uint32_t UIControl_Panel_Internal_onEventhandler(UIControl_Control *panel,
                                                 UIControl_Control *source,
                                                 const UIControl_Event *e) {
  UIControl_Panel *p = (UIControl_Panel *)panel;
  if (!e || !(panel->flags & UIControl_Flag_Enabled) || e->sub != 0)
    return 0;
  switch (e->type) {
  case UIControl_Event_FocusGained:
    // The old child loses the focus before the pointer changes, so a FocusLost event it sends
    // meanwhile still matches focusedChild.
    if (p->focusedChild && p->focusedChild != source)
      UIControl_Control_setFocus(p->focusedChild, 0, 0);
    p->focusedChild = source;
    return 1;
  case UIControl_Event_FocusLost:
    return source == p->focusedChild;
  // The same values as DragStart, DragMove, DragEnd and DragCancel in panel_layout.cpp. The
  // handler is an optional hook of the context; without it the event counts as unhandled.
  case 0x10000:
  case 0x20000:
  case 0x40000:
  case 0x400000:
    return panel->context->features.panelDoDragChild
               ? (uint32_t)panel->context->features.panelDoDragChild(
                     p, UIControl_Container_indexOf(panel, source), e->data[0], e->data[1],
                     e->type, e->sub)
               : 0;
  case 0x80000:
  case 0x100000:
  case 0x200000:
    return panel->context->features.panelDoDragOverChild
               ? (uint32_t)panel->context->features.panelDoDragOverChild(
                     p, UIControl_Container_indexOf(panel, source), e->data[0], e->data[1],
                     e->type, e->sub)
               : 0;
  default:
    return 0;
  }
}
