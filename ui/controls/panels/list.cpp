// Lists: grids of one column or one row with a set of selected children
// (see grid.h).
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/animation/interaction/ravivur_grid.h"
#include "ui/component/enumerator.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/panels/grid.h"

static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }
static UIControl_List *L(UIControl_Control *c) { return (UIControl_List *)c; }
static void ignoreOom(int err) { Error_signalOomIfOom(err); }

static const char *listGetType(UIControl_Object *) { return "list"; }

// Returns 0 without building an event when nobody subscribed to the list event, so a caller reads
// 0 as "not handled" and goes on to the grid's own select. The kind is 0 for a change of selection
// and 1 for a change of highlight.
static uint32_t fireList(UIControl_Control *c, int index, int state, int kind) {
  if (!(c->eventSubMask & UIControl_List_Event))
    return 0;
  UIControl_Event e = {5, 0, UIControl_List_Event, {index, state, kind, 0, 0, 0, 0}};
  return UIControl_Control_fireEvent(c, &e);
}

// The select code takes its child from here and not from its index argument. An explicit target
// set by selectControl wins; otherwise the highlighted cell is used. The index starts at -1 so
// that "no highlight" is the answer if the getter writes nothing.
static int targetIndex(UIControl_Control *c) {
  if (L(c)->explicitTarget)
    return L(c)->explicitIndex;
  int32_t index = -1;
  UIControl_Panel_Grid_getHighlight(c, &index);
  return index;
}

// Without a callback the answer is 0, which means carry on. In listSelect a nonzero answer ends
// the operation before the event and the grid's select.
static int callback(UIControl_Control *c, int index, int state) {
  return L(c)->callback ? L(c)->callback(c, index, state, L(c)->callbackData) : 0;
}

static int isSelected(UIControl_Control *c, UIControl_Control *child) {
  return child && Collection_contains(L(c)->selected, child);
}

// Toggles the target child's selection.
static int updateSelected(UIControl_Control *c) {
  // The result mixes two sources: an error from adding to the set, or whatever the callback
  // returned. A target with no child gives 0 and changes nothing, so listSelect still passes the
  // select on to the grid.
  int index = targetIndex(c);
  UIControl_Control *child = UIControl_Container_get(c, index);
  if (!child)
    return 0;
  int state;
  if (isSelected(c, child)) {
    Collection_remove(L(c)->selected, child);
    state = 0;
  } else {
    int err = Collection_add(L(c)->selected, child);
    if (err)
      return err;
    state = 1;
  }
  return callback(c, index, state);
}

static int gridSelect(UIControl_Control *c) { return UIControl_Panel_Grid_Internal_select(c, -1); }

// A toggle, not a set: selecting an already selected target deselects it. Callers that want a
// definite state, such as selectControl, must compare the present state first. With the list event
// subscribed the order is set change, callback, event, and the grid's select runs only when the
// event was not handled.
static int listSelect(UIControl_Control *c, int) {
  UIControl_List *l = L(c);
  if (!(c->eventSubMask & UIControl_List_Event)) {
    int err = updateSelected(c);
    if (err == 0)
      return gridSelect(c);
    ignoreOom(err);
    return 0;
  }
  int index = targetIndex(c);
  UIControl_Control *child = UIControl_Container_get(c, index);
  if (!child)
    return 0;
  if (isSelected(c, child)) {
    // The set is changed before the callback runs, so a callback that queries the list sees the
    // new state. A nonzero answer stops the event and the grid's select but does not put the child
    // back.
    Collection_remove(l->selected, child);
    if (callback(c, index, 0))
      return 0;
    if (fireList(c, index, 0, 0))
      return 1;
    return gridSelect(c);
  }
  // Starts at 1 so that the selection event below also goes out when no earlier child had to be
  // deselected.
  uint32_t handled = 1;
  // Single mode makes room first. With child 2 selected and child 5 as target, the callback gets
  // (2, 0) and the event (2, 0, 0); if that event is handled, (5, 1) and (5, 1, 0) follow.
  if (l->selectionMode == 0 && Collection_getCount(l->selected) > 0) {
    UIControl_Control *first = (UIControl_Control *)Collection_removeByIndex(l->selected, 0);
    int j = UIControl_Container_indexOf(c, first);
    if (callback(c, j, 0))
      return 0;
    handled = fireList(c, j, 0, 0);
  }
  int err = Collection_add(l->selected, child);
  if (err) {
    ignoreOom(err);
    return 0;
  }
  if (callback(c, index, 1))
    return 0;
  if (handled) {
    if (fireList(c, index, 1, 0))
      return 1;
    return gridSelect(c);
  }
  return gridSelect(c);
}

// Both indices are read before the grid's handler runs, so the events describe the move as it
// stood on entry. Going from 2 to 5 reports (2, 0, 1) and then (5, 1, 1), the loss before the
// gain. An index of -1 means no cell and gets no event. Nothing is fired if the highlight is
// unchanged or the grid's handler returns 0.
static int listChangeHighlighted(UIControl_Control *c, int) {
  int32_t h = -1;
  UIControl_Panel_Grid_getHighlight(c, &h);
  int32_t p = UIControl_Panel_Grid_Internal_getPreviousHighlight(c);
  if (h == p || UIControl_Panel_Grid_Internal_changeHighlighted(c, -1) == 0)
    return 0;
  if (c->eventSubMask & UIControl_List_Event) {
    if (p != -1)
      fireList(c, p, 0, 1);
    if (h != -1)
      fireList(c, h, 1, 1);
  }
  return 1;
}

int UIControl_List_update(UIControl_Control *c) {
  UIControl_List *l = L(c);
  uint32_t w = (uint32_t)c->width, h = (uint32_t)c->height;
  uint32_t n = UIControl_Container_getCount(c);
  // An empty or unsized list becomes a 1 by 1 grid. Leaving early also keeps the divisions by n
  // below away from zero.
  if (w == 0 || h == 0 || n == 0) {
    ignoreOom(UIControl_Panel_Grid_setRowCount(c, 1));
    ignoreOom(UIControl_Panel_Grid_setColumnCount(c, 1));
    return UIControl_Panel_Internal_update(c);
  }
  int32_t cw = 0, ch = 0;
  int rows = 0, columns = 0;
  if (l->orientation == 0) {
    cw = (int32_t)w;
    // A cell size of 0 means the children share the length evenly. Four children in a height of
    // 300 get 75 each; three in a height of 100 get 33, and the remaining 1 stays unused because
    // the division truncates.
    ch = l->cellSize ? l->cellSize : (int32_t)(h / n);
    rows = (int)n;
    columns = 1;
  } else if (l->orientation == 1) {
    cw = l->cellSize ? l->cellSize : (int32_t)(w / n);
    ch = (int32_t)h;
    rows = 1;
    columns = (int)n;
  }
  ignoreOom(UIControl_Panel_Grid_setCellSize(c, cw, ch));
  ignoreOom(UIControl_Panel_Grid_setRowCount(c, rows));
  ignoreOom(UIControl_Panel_Grid_setColumnCount(c, columns));
  return UIControl_Panel_Internal_update(c);
}

static int isSelectKey(const UIControl_UIEvent *e) {
  return e->kind == UIControl_UIEvent_Key && e->type == 0 && e->data[0] == 0xFFFF05;
}

int UIControl_List_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  UIControl_Action a;
  int ownSelect = 0;
  if (isSelectKey(e) && phase != 1) {
    if (!(c->eventSubMask & UIControl_List_Event)) {
      // Toggled here; the grid's key handling then selects without a
      // second toggle (see the select entry below).
      ignoreOom(updateSelected(c));
      L(c)->explicitTarget = 0;
      UIControl_Panel_Internal_mapUIEvent(c, e, &a);
      // The grid's own select key would toggle again through the list's
      // select entry: answer it with the grid's select alone.
      uint32_t sub = c->eventSubMask;
      int r = 0;
      if (e->data[1] == 0 && (sub & (UIControl_Grid_Select | UIControl_Grid_Select2d)))
        r = gridSelect(c);
      int p = UIControl_Panel_Internal_processUIEvent(c, e, phase);
      return (r || p) ? 1 : 0;
    }
    // With the list event subscribed, the key goes to the interactive base here, and the toggle is
    // done further down through the select entry. Select keys with a nonzero data[1] take the
    // ordinary grid route.
    if (e->data[1] == 0) {
      UIControl_Interactive_Internal_processUIEvent(c, e, phase);
      ownSelect = 1;
    }
  }
  // A disabled list answers 1 in phase 1, so the event goes no further into the grid's handling.
  if (phase == 1 && !(c->flags & UIControl_Flag_Enabled))
    return 1;
  if (ownSelect) {
    // Goes through the table rather than straight to listSelect, so a replaced select entry is
    // honoured. The key counts as handled even when the entry returns 0.
    int r = T(c)->container.select(c, -1);
    if (r)
      return r;
    return 1;
  }
  // The event is first tried as a mapped action; the raw event reaches the grid only if the action
  // was not taken.
  UIControl_Panel_Internal_mapUIEvent(c, e, &a);
  int r = UIControl_Panel_Grid_Internal_processAction(c, &a, phase);
  if (r)
    return r;
  return UIControl_Panel_Grid_Internal_processUIEvent(c, e, phase);
}

// Here nonzero means the panel removed the child, whereas removeByIndex below reports success as
// 0. In both, the selected set is touched only after success, so a failed removal leaves the
// selection as it was. Neither runs the callback nor fires the list event.
static int listRemove(UIControl_Control *c, UIControl_Control *child) {
  int r = UIControl_Panel_Internal_remove(c, child);
  if (r && child)
    Collection_remove(L(c)->selected, child);
  return r;
}
static int listRemoveByIndex(UIControl_Control *c, int index) {
  // The child must be fetched before the removal, because afterwards the index no longer names it.
  UIControl_Control *child = UIControl_Container_get(c, index);
  int err = UIControl_Panel_Internal_removeByIndex(c, index);
  if (err == 0 && child)
    Collection_remove(L(c)->selected, child);
  return err;
}
// The new child inherits the old one's selection and its place in the set, so the order of
// selected children is kept. Whether the old child was selected is noted before the replacement.
// No callback or event reports the swap.
static int listReplace(UIControl_Control *c, int index, UIControl_Control *child) {
  UIControl_Control *old = UIControl_Container_get(c, index);
  int was = isSelected(c, old);
  int ok = UIControl_Panel_Grid_Internal_replace(c, index, child);
  if (ok && was) {
    int at = Collection_getIndex(L(c)->selected, old);
    if (at >= 0)
      Collection_set(L(c)->selected, at, child);
  }
  return ok;
}

// The grid's init runs first, and its error is returned before any list state is set up. The
// result is 1 if the selected set cannot be created. Failures of the grid setters are only passed
// to the out-of-memory reporting and do not fail the init.
static int listInit(UIControl_Control *c, UIControlContext *context) {
  int err = UIControl_Panel_Grid_Internal_init(c, context);
  if (err)
    return err;
  UIControl_List *l = L(c);
  l->selected = Collection_create(context->engine);
  if (!l->selected)
    return 1;
  l->cellSize = 0;
  ignoreOom(UIControl_Panel_Grid_setColumnCount(c, 1));
  ignoreOom(UIControl_Panel_Grid_setRowCount(c, 1));
  ignoreOom(UIControl_Panel_Grid_setType(c, 1));
  l->orientation = 0;
  l->selectionMode = 0;
  l->explicitTarget = 0;
  l->explicitIndex = -1;
  return 0;
}

// The set is detached before the grid is torn down and destroyed only afterwards, so code that
// runs during the teardown cannot reach it through the list.
void UIControl_List_Internal_destroy(UIControl_Object *o) {
  UIControl_List *l = (UIControl_List *)o;
  Collection *s = l->selected;
  l->selected = nullptr;
  UIControl_Panel_Grid_Internal_destroy(o);
  Collection_destroy(s);
}

// Builds a grid control of the list's size and then overrides entries in its table. The selected
// set is made by listInit, which is installed here but not run, so calls that use the selection
// belong after init. On failure the out-parameter stays null.
int UIControl_List_create(UIControlContext *context, UIControl_List **out) {
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_List), UIControl_Type_List, 60,
                                            UIControl_Panel_Grid_Internal_create, UIControl_List_Internal_destroy,
                                            &c);
  if (err)
    return err;
  UIControl_List *l = (UIControl_List *)c;
  UIControl_Vtable *t = T(c);
  t->getType = listGetType;
  t->control.init = listInit;
  t->container.remove = listRemove;
  t->container.removeByIndex = listRemoveByIndex;
  t->container.replace = listReplace;
  t->container.update = UIControl_List_update;
  t->container.changeHighlighted = listChangeHighlighted;
  t->container.select = listSelect;
  t->control.processUIEvent = UIControl_List_processUIEvent;
  l->explicitIndex = -1;
  *out = l;
  return 0;
}

/* ---- the interface ------------------------------------------------------------------------ */

int UIControl_List_setOrientation(UIControl_Control *c, int32_t o) {
  // Only stores the value; rows, columns and cell size follow at the next update.
  if (!c)
    return 8;
  L(c)->orientation = o;
  return 0;
}
int32_t UIControl_List_getOrientation(UIControl_Control *c) { return c ? L(c)->orientation : 0; }

int UIControl_List_setSelectCallback(UIControl_Control *c, UIControl_List_SelectFn fn, void *user) {
  if (!c)
    return 8;
  L(c)->callback = fn;
  L(c)->callbackData = user;
  return 0;
}

int UIControl_List_setCellSize(UIControl_Control *c, int32_t size) {
  if (!c)
    return 8;
  int n = UIControl_Container_getCount(c);
  // A stored size takes effect at the next update, where 0 means dividing the length evenly. A
  // non-null list returns its child count whether or not the size was stored.
  if (n == 0 || c->width == 0 || c->height == 0)
    L(c)->cellSize = size;
  return n;
}
int UIControl_List_getCellSize(UIControl_Control *c, int32_t *out) {
  *out = c ? L(c)->cellSize : 0;
  return c ? 0 : 8;
}

int UIControl_List_getSelectedCount(UIControl_Control *c, int *out) {
  if (!c || !out)
    return 16;
  *out = Collection_getCount(L(c)->selected);
  return 0;
}
int UIControl_List_getSelectedEnumerator(UIControl_Control *c, Enumerator **out) {
  if (!c || !out)
    return 16;
  return Collection_getEnumerator(L(c)->selected, out);
}

int UIControl_List_getHighlight(UIControl_Control *c, int32_t *index) {
  return UIControl_Panel_Grid_getHighlight(c, index);
}
int UIControl_List_setHighlight(UIControl_Control *c, int32_t index) {
  return UIControl_Panel_Grid_setHighlight(c, index);
}
int32_t UIControl_List_getHighlightStyle(UIControl_Control *c) { return UIControl_Panel_Grid_getHighlightStyle(c); }
void UIControl_List_setHighlightStyle(UIControl_Control *c, int32_t style) {
  UIControl_Panel_Grid_setHighlightStyle(c, style);
}
uint32_t UIControl_List_getFocusMode(UIControl_Control *c) { return UIControl_Panel_Grid_getFocusMode(c); }
int UIControl_List_setFocusMode(UIControl_Control *c, uint32_t mode) {
  return c ? UIControl_Panel_Grid_setFocusMode(c, mode) : 8;
}

// Steps run along the list: 3 becomes (0, 3) in a vertical list and (3, 0) in a horizontal one.
int UIControl_List_nudgeHighlight(UIControl_Control *c, int32_t steps) {
  if (!c)
    return 8;
  int32_t o = L(c)->orientation;
  return UIControl_Panel_Grid_nudgeHighlight2d(c, o == 1 ? steps : 0, o == 0 ? steps : 0);
}

// The two margins apply along the list's axis and the other axis gets 0. The grid takes the
// horizontal pair first, then the vertical pair.
int UIControl_List_setDragMargins(UIControl_Control *c, int32_t a, int32_t b) {
  if (!c)
    return 8;
  if (L(c)->orientation == 1)
    return UIControl_Panel_Grid_setDragMargins(c, a, b, 0, 0);
  return UIControl_Panel_Grid_setDragMargins(c, 0, 0, a, b);
}
int UIControl_List_getDragMargins(UIControl_Control *c, int32_t *a, int32_t *b) {
  // Zeroed so that a null list yields margins of 0 along with the error 8. The out-parameters
  // themselves must not be null.
  int32_t m[4] = {0, 0, 0, 0};
  int err = c ? UIControl_Panel_Grid_getDragMargins(c, &m[0], &m[1], &m[2], &m[3]) : 8;
  int horizontal = c && L(c)->orientation == 1;
  *a = horizontal ? m[0] : m[2];
  *b = horizontal ? m[1] : m[3];
  return err;
}
int UIControl_List_setScrollDetails(UIControl_Control *c, int32_t position) {
  if (!c)
    return 8;
  if (L(c)->orientation == 1)
    return UIControl_Panel_Grid_setScrollDetails(c, position, 0);
  return UIControl_Panel_Grid_setScrollDetails(c, 0, position);
}
int UIControl_List_getScrollDetails(UIControl_Control *c, int32_t *range, int32_t *position) {
  int32_t rx = 0, x = 0, ry = 0, y = 0;
  int err = c ? UIControl_Panel_Grid_getScrollDetails(c, &rx, &x, &ry, &y) : 8;
  int horizontal = c && L(c)->orientation == 1;
  *range = horizontal ? rx : ry;
  *position = horizontal ? x : y;
  return err;
}

// Moves the selection of one child, through the highlight or explicitly.
static int selectControl(UIControl_Control *c, UIControl_Control *child, int select, int throughHighlight) {
  // The select entry toggles, so it may be called only when the present state differs from the
  // wanted one; otherwise it would undo it.
  if ((isSelected(c, child) != 0) == (select != 0))
    return 0;
  int index = UIControl_Container_indexOf(c, child);
  if (index < 0)
    return 8;
  if (throughHighlight) {
    UIControl_List_setHighlight(c, index);
    T(c)->container.select(c, -1);
  } else {
    // Names the target directly so the highlight stays where it is. The flag must be cleared again
    // after the call, or later selects would keep hitting this index instead of the highlighted
    // cell.
    L(c)->explicitTarget = 1;
    L(c)->explicitIndex = index;
    T(c)->container.select(c, -1);
    L(c)->explicitTarget = 0;
  }
  return 0;
}

int UIControl_List_selectControl(UIControl_Control *c, UIControl_Control *child, int select) {
  if (!c)
    return 8;
  return selectControl(c, child, select, 1);
}

// Moves the highlight to the child as well when its state has to change. If the state already
// matches, the highlight stays put. The result is 0 even if the select entry was stopped by the
// callback.
int UIControl_List_selectByIndex(UIControl_Control *c, int index, int select) {
  if (!c || index < 0 || index >= UIControl_Container_getCount(c))
    return 8;
  UIControl_Control *child = UIControl_Container_get(c, index);
  if ((isSelected(c, child) != 0) != (select != 0)) {
    UIControl_List_setHighlight(c, index);
    T(c)->container.select(c, -1);
  }
  return 0;
}

// Selects or deselects all children one by one, each with its own callback and event. It returns
// 1, with nothing changed yet, if the working copy cannot be built, and 0 when there is nothing to
// do.
int UIControl_List_resetSelected(UIControl_Control *c, int select) {
  if (!c)
    return 8;
  UIControl_List *l = L(c);
  Collection *copy = nullptr;
  int n = UIControl_Container_getCount(c);
  if (select && n > 0) {
    copy = Collection_create(c->context->engine);
    for (int i = 0; copy && i < n; i++) {
      UIControl_Control *child = UIControl_Container_get(c, i);
      if (!isSelected(c, child) && Collection_add(copy, child) != 0) {
        Collection_destroy(copy);
        copy = nullptr;
        Error_setIgnoreErrOom();
      }
    }
  } else if (!select && Collection_getCount(l->selected) > 0) {
    // Works from a copy because each deselection shrinks the live set. With A, B and C selected,
    // removing A at index 0 would move B there, and index 1 would then give C, skipping B.
    copy = Collection_create(c->context->engine);
    int k = Collection_getCount(l->selected);
    for (int i = 0; copy && i < k; i++)
      if (Collection_add(copy, Collection_get(l->selected, i)) != 0) {
        Collection_destroy(copy);
        copy = nullptr;
        Error_setIgnoreErrOom();
      }
  } else {
    return 0;
  }
  if (!copy)
    return 1;
  int k = Collection_getCount(copy);
  for (int i = 0; i < k; i++) {
    // Uses the explicit target, so the highlight does not run through the list. An error, such as
    // a child that has meanwhile left the list, ends the loop and leaves the rest as they are.
    int err = selectControl(c, (UIControl_Control *)Collection_get(copy, i), select, 0);
    if (err) {
      ignoreOom(err);
      break;
    }
  }
  Collection_destroy(copy);
  return 0;
}

int UIControl_List_setSelectionMode(UIControl_Control *c, int32_t mode) {
  if (!c)
    return 8;
  UIControl_List *l = L(c);
  if (l->selectionMode == mode)
    return 0;
  l->selectionMode = mode;
  if (mode == 0 && Collection_getCount(l->selected) > 0) {
    // Switching to single mode keeps the child at index 0 of the set. It is fetched before the
    // reset empties the set, then selected again by index, which also moves the highlight to it.
    // The callback and event therefore see it deselected and reselected. Switching to multiple
    // leaves the selection untouched.
    UIControl_Control *first = (UIControl_Control *)Collection_get(l->selected, 0);
    ignoreOom(UIControl_List_resetSelected(c, 0));
    ignoreOom(UIControl_List_selectByIndex(c, UIControl_Container_indexOf(c, first), 1));
  }
  return 0;
}
int UIControl_List_getSelectionMode(UIControl_Control *c, int32_t *out) {
  *out = c ? L(c)->selectionMode : 0;
  return c ? 0 : 8;
}
