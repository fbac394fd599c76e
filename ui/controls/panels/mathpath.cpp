// Math-path and transition-list panels (see mathpath.h).
#include "ui/controls/panels/mathpath.h"

#include "libraries/display/animatee.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/interaction/ravivur_mathpath.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/panels/container.h"
#include "ui/model/layout/layout_manager.h"

namespace {

UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }
UIControl_Panel_MathPath *M(UIControl_Control *c) { return (UIControl_Panel_MathPath *)c; }
Ravivur_Selection *R(UIControl_Control *c) { return c ? M(c)->controller : nullptr; }
void ignoreOom(int err) { Error_signalOomIfOom(err); }
// The controller's answer to a message (1: handled) and a report of
// whether the highlight moved are no error codes.
void answered(int) {}
bool isTransitionList(UIControl_Control *c) {
  return c->object.vtable == UIControlContext_getVtable(c->context, UIControl_Type_TransitionList);
}

const char *mathPathGetType(UIControl_Object *) { return "panel_mathpath"; }
const char *transitionListGetType(UIControl_Object *) { return "panel_transitionlist"; }

uint32_t fire(UIControl_Control *c, uint32_t sub, intptr_t value) {
  if (!(c->eventSubMask & sub))
    return 0;
  UIControl_Event e = {5, 0, sub, {value, 0, 0, 0, 0, 0, 0}};
  return UIControl_Control_fireEvent(c, &e);
}

int32_t highlightOf(UIControl_Control *c) {
  if (!R(c))
    return -1;
  return isTransitionList(c) ? Ravivur_TransitionList_getHighlight(R(c))
                             : Ravivur_MathPath_getHighlight(R(c));
}

/* ---- controller callbacks ----------------------------------------------------------------- */

void onHighlightChanged(void *data, int32_t) {
  answered(UIControl_Panel_MathPath_changeHighlighted((UIControl_Control *)data, -1));
}

void onScroll(void *data, int32_t value) {
  fire((UIControl_Control *)data, UIControl_MathPath_Scroll, value);
}

int doSelect(UIControl_Control *c) {
  return (int)fire(c, UIControl_MathPath_Select, highlightOf(c));
}

/* ---- children ----------------------------------------------------------------------------- */

// The child gets the panel's highlight style, and the panel's registration
// on it is widened to clicks and drag-overs.
int setUpChild(UIControl_Control *c, UIControl_Control *child) {
  UIControl_Control_setHighlightStyle(child, c->highlightStyle, c->highlightData);
  for (UIControl_EventsTargetItem *e = child->eventTargets; e; e = e->next) {
    if (e->user == c && !e->unlinked) {
      UIControl_EventTarget t = {c, 5, 0x380020, 0, e->handler};
      return UIControl_Control_setEventTarget(child, &t, 1);
    }
  }
  return 0;
}

void countChanged(UIControl_Control *c) {
  if (!R(c))
    return;
  if (isTransitionList(c))
    Ravivur_TransitionList_childCountChanged(R(c));
  else
    Ravivur_MathPath_childCountChanged(R(c));
}

int pathAdd(UIControl_Control *c, UIControl_Control *child) {
  int err = UIControl_Panel_Internal_add(c, child);
  if (err)
    return err;
  if (child) {
    err = setUpChild(c, child);
    if (err)
      return err;
  }
  countChanged(c);
  return 0;
}

int pathInsert(UIControl_Control *c, int index, UIControl_Control *child) {
  int err = UIControl_Panel_Internal_insertByIndex(c, index, child);
  if (err)
    return err;
  if (child)
    err = setUpChild(c, child);
  if (!err)
    countChanged(c);
  return err;
}

int pathRemove(UIControl_Control *c, UIControl_Control *child) {
  if (!UIControl_Panel_Internal_remove(c, child))
    return 0;
  countChanged(c);
  return 1;
}

int pathRemoveByIndex(UIControl_Control *c, int index) {
  int err = UIControl_Panel_Internal_removeByIndex(c, index);
  if (!err)
    countChanged(c);
  return err;
}

// The controller is not told: the number of children stays.
int pathReplace(UIControl_Control *c, int index, UIControl_Control *child) {
  if (!UIControl_Panel_Internal_replace(c, index, child))
    return 0;
  if (!child)
    return 1;
  int err = setUpChild(c, child);
  ignoreOom(err);
  return err ? 0 : 1;
}

void setHighlightStyleEntry(UIControl_Control *c, int32_t style, void *data) {
  c->highlightStyle = style;
  c->highlightData = data;
  int n = UIControl_Container_getCount(c);
  for (int i = 0; i < n; i++)
    UIControl_Control_setHighlightStyle(UIControl_Container_get(c, i), style, data);
}

int noChildDrag(UIControl_Control *, int) { return 0; }
int noSuggestion(UIControl_Control *, UIControl_Control *) { return 0; }

/* ---- input -------------------------------------------------------------------------------- */

int penDown(UIControl_Control *c, int32_t x, int32_t y, int32_t time) {
  return isTransitionList(c) ? Ravivur_TransitionList_penDown(R(c), x, y, 1, time)
                             : Ravivur_MathPath_penDown(R(c), x, y, 1, time);
}
int penUp(UIControl_Control *c, int32_t time) {
  return isTransitionList(c) ? Ravivur_TransitionList_penUp(R(c), time)
                             : Ravivur_MathPath_penUp(R(c), time);
}
int nudgeDirection(UIControl_Control *c, int32_t direction) {
  return isTransitionList(c) ? Ravivur_TransitionList_nudgeDirection(R(c), direction)
                             : Ravivur_MathPath_nudgeDirection(R(c), direction);
}

int processAction(UIControl_Control *c, const UIControl_Action *a) {
  if (!R(c))
    return 0;
  if (a->code == 256) {
    if (a->sub != 0)
      return 0;
    int32_t x = 0, y = 0;
    UIControl_Control_Internal_getTransformedCoord(c, (int32_t)a->data[1], (int32_t)a->data[2], &x,
                                                   &y);
    int32_t time = (int32_t)a->data[3];
    switch (a->type) {
    case 0x4:
    case 0x80:
    case 0x100:
      answered(penDown(c, x, y, time));
      return 1;
    case 0x10:
      answered(penUp(c, time));
      return 1;
    case 0x200:
      return 1;
    default:
      return 0;
    }
  }
  if (a->code == 512 && a->event && a->event->kind == UIControl_UIEvent_Key && a->event->type == 0) {
    switch (a->event->data[0]) {
    case 0xFFFF01:
      return nudgeDirection(c, 1);
    case 0xFFFF02:
      return nudgeDirection(c, 0);
    case 0xFFFF03:
      return nudgeDirection(c, 3);
    case 0xFFFF04:
      return nudgeDirection(c, 2);
    case 0xFFFF05:
      if ((c->eventSubMask & UIControl_MathPath_Select) && a->event->data[1] == 0)
        return doSelect(c);
      return 0;
    default:
      return 0;
    }
  }
  return 0;
}

/* ---- creation ----------------------------------------------------------------------------- */

int startController(UIControl_Control *c, UIControlContext *context) {
  // A context without a running conductor (no animation engine) keeps the
  // controller still: highlights then move at once and drags do not coast.
  if (!context->engine || !Animation_slot(context->engine)->conductor)
    return 0;
  return Animation_start(&R(c)->animator.animation);
}

int mathPathInit(UIControl_Control *c, UIControlContext *context) {
  int err = UIControl_Container_Internal_init(c, context);
  if (err)
    return err;
  UIControl_Panel_MathPath *m = M(c);
  m->reportedHighlight = -1;
  LayoutContainer *container = UIControl_Panel_getLayoutContainer(&m->panel);
  m->controller = Ravivur_MathPath_create(context->engine, container, 500, 0, 1, onHighlightChanged,
                                          onScroll, c, &m->controllerAnimatee);
  if (!m->controller)
    return 1;
  return startController(c, context);
}

int transitionListInit(UIControl_Control *c, UIControlContext *context) {
  int err = UIControl_Container_Internal_init(c, context);
  if (err)
    return err;
  UIControl_Panel_MathPath *m = M(c);
  m->reportedHighlight = -1;
  LayoutContainer *container = UIControl_Panel_getLayoutContainer(&m->panel);
  m->controller = Ravivur_TransitionList_create(context->engine, container, 250, 12,
                                                onHighlightChanged, onScroll, c,
                                                &m->controllerAnimatee);
  if (!m->controller)
    return 1;
  Ravivur_Selection_setDragMargins(m->controller, 0x4000, 0x4000);
  return startController(c, context);
}

void pathDestroy(UIControl_Object *o) {
  UIControl_Panel_MathPath *m = (UIControl_Panel_MathPath *)o;
  if (m->controller) {
    ignoreOom(Animation_stop(&m->controller->animator.animation));
    Animation_destroy(&m->controller->animator.animation);
    m->controller = nullptr;
  }
  if (m->controllerAnimatee) {
    Animatee_destroy(m->controllerAnimatee);
    m->controllerAnimatee = nullptr;
  }
  UIControl_Panel_Internal_destroy(o);
}

int create(UIControlContext *context, int type, UIControl_Panel_MathPath **out) {
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Panel_MathPath), type, 58,
                                            UIControl_Panel_Internal_create, pathDestroy, &c);
  if (err)
    return err;
  UIControl_Panel_MathPath *m = (UIControl_Panel_MathPath *)c;
  UIControl_Vtable *t = T(c);
  bool list = type == UIControl_Type_TransitionList;
  t->getType = list ? transitionListGetType : mathPathGetType;
  t->control.init = list ? transitionListInit : mathPathInit;
  t->control.setHighlightStyle = setHighlightStyleEntry;
  t->control.processUIEvent = UIControl_Panel_MathPath_processUIEvent;
  t->control.onEventhandler = UIControl_Panel_MathPath_Internal_onEventhandler;
  t->container.add = pathAdd;
  t->container.remove = pathRemove;
  t->container.insertByIndex = pathInsert;
  t->container.removeByIndex = pathRemoveByIndex;
  t->container.replace = pathReplace;
  t->container.allowDragChildStart = noChildDrag;
  t->container.suggestProperties = noSuggestion;
  m->reportedHighlight = -1;
  *out = m;
  return 0;
}

} // namespace

int UIControl_Panel_MathPath_create(UIControlContext *context, UIControl_Panel_MathPath **out) {
  return create(context, UIControl_Type_MathPathPanel, out);
}

int UIControl_Panel_TransitionList_create(UIControlContext *context,
                                          UIControl_Panel_TransitionList **out) {
  return create(context, UIControl_Type_TransitionList, out);
}

/* ---- highlight ---------------------------------------------------------------------------- */

int UIControl_Panel_MathPath_changeHighlighted(UIControl_Control *c, int previous) {
  if (!c)
    return 0;
  UIControl_Panel_MathPath *m = M(c);
  int32_t index = highlightOf(c);
  if (index == previous || index == m->reportedHighlight)
    return 0;
  m->reportedHighlight = index;
  UIControl_Panel *p = &m->panel;
  if (index != -1 && index < UIControl_Container_getCount(c)) {
    UIControl_Control *child = UIControl_Container_get(c, index);
    if (child && child != p->focusedChild) {
      int hadFocus = (c->flags & UIControl_Flag_Focus) != 0;
      // The highlight moves even where the focus cannot follow it.
      if (hadFocus && p->focusedChild)
        ignoreOom(UIControl_Control_setFocus(p->focusedChild, 0, 1));
      if (UIControl_Control_isFocusable(child, 0)) {
        p->focusedChild = child;
        if (hadFocus)
          ignoreOom(UIControl_Control_setFocus(child, 1, 1));
      } else {
        p->focusedChild = nullptr;
      }
    }
  }
  fire(c, UIControl_MathPath_Highlight, index);
  return 1;
}

int32_t UIControl_Panel_MathPath_getHighlight(UIControl_Control *c, int32_t *index) {
  int32_t h = highlightOf(c);
  if (index)
    *index = h;
  return h;
}

int UIControl_Panel_MathPath_setHighlight(UIControl_Control *c, int32_t index) {
  if (!R(c))
    return 8;
  int32_t before = highlightOf(c);
  if (c->flags & UIControl_Flag_Displayed)
    answered(Ravivur_MathPath_setHighlight(R(c), index));
  else
    Ravivur_MathPath_moveDirect(R(c), index);
  UIControl_Panel_MathPath_changeHighlighted(c, before);
  return 0;
}

int UIControl_Panel_MathPath_nudgeHighlight(UIControl_Control *c, int32_t steps) {
  if (!R(c))
    return 8;
  int32_t before = highlightOf(c);
  answered(Ravivur_MathPath_nudgeHighlight(R(c), steps));
  UIControl_Panel_MathPath_changeHighlighted(c, before);
  return 0;
}

/* ---- path settings ------------------------------------------------------------------------ */

int UIControl_Panel_MathPath_getType(UIControl_Control *c, int32_t *out) {
  if (!out)
    return 8;
  *out = 0;
  return R(c) ? Ravivur_MathPath_getType(R(c), out) : 8;
}

int UIControl_Panel_MathPath_setType(UIControl_Control *c, int32_t type) {
  if (!R(c))
    return 8;
  int err = UIControl_Panel_Internal_set3dMode(&M(c)->panel,
                                               LayoutManager_is3DMathPathType(type) ? 1 : 0);
  if (err || !c->client) {
    ignoreOom(err);
    return err;
  }
  err = Ravivur_MathPath_setType(R(c), type);
  ignoreOom(err);
  return err == 1 ? 0 : err;
}

int UIControl_Panel_MathPath_getDisplayRange(UIControl_Control *c, int32_t *first,
                                             int32_t *second) {
  if (!R(c))
    return 8;
  LayoutPair range = {0, 0};
  int err = Ravivur_MathPath_getDisplayRange(R(c), &range);
  if (first)
    *first = range.x;
  if (second)
    *second = range.y;
  return err;
}

int UIControl_Panel_MathPath_setDisplayRange(UIControl_Control *c, int32_t first, int32_t second) {
  if (!R(c))
    return 8;
  LayoutPair range = {first, second};
  return Ravivur_MathPath_setDisplayRange(R(c), &range);
}

int UIControl_Panel_MathPath_getDepthProperties(UIControl_Control *c, int32_t *scale,
                                                int32_t *alpha) {
  if (!scale || !alpha)
    return 8;
  *scale = *alpha = 0;
  return R(c) ? Ravivur_MathPath_getDepthProperties(R(c), scale, alpha) : 8;
}

int UIControl_Panel_MathPath_setDepthProperties(UIControl_Control *c, int32_t scale,
                                                int32_t alpha) {
  return R(c) ? Ravivur_MathPath_setDepthProperties(R(c), scale, alpha) : 8;
}

int UIControl_Panel_MathPath_getInputSettings(UIControl_Control *c, int32_t *a, int32_t *b) {
  if (!a || !b)
    return 8;
  return R(c) ? Ravivur_MathPath_getInputSettings(R(c), a, b) : 8;
}

int UIControl_Panel_MathPath_setInputSettings(UIControl_Control *c, int32_t a, int32_t b) {
  return R(c) ? Ravivur_MathPath_setInputSettings(R(c), a, b) : 8;
}

int UIControl_Panel_MathPath_get3DBaseMatrixNormal(UIControl_Control *c, void *matrix) {
  if (!matrix)
    return 8;
  return R(c) ? Ravivur_MathPath_get3DBaseMatrixNormal(R(c), matrix) : 8;
}

int UIControl_Panel_MathPath_get3DBaseMatrixSelectedFillView(UIControl_Control *c, void *matrix) {
  if (!matrix)
    return 8;
  return R(c) ? Ravivur_MathPath_get3DBaseMatrixSelectedFillView(R(c), matrix) : 8;
}

int UIControl_Panel_MathPath_getDragMargins(UIControl_Control *c, int32_t *before,
                                            int32_t *after) {
  if (!before || !after || !R(c))
    return 8;
  Ravivur_Selection_getDragMargins(R(c), before, after);
  return 0;
}

int UIControl_Panel_MathPath_setDragMargins(UIControl_Control *c, int32_t before, int32_t after) {
  if (!R(c))
    return 8;
  Ravivur_Selection_setDragMargins(R(c), before, after);
  return 0;
}

int UIControl_Panel_MathPath_getSettleAnimationDuration(UIControl_Control *c, int32_t *out) {
  if (!out || !R(c))
    return 8;
  Ravivur_Selection_getSettleAnimationDuration(R(c), out);
  return 0;
}

int UIControl_Panel_MathPath_setSettleAnimationDuration(UIControl_Control *c, int32_t ms) {
  if (!R(c))
    return 8;
  Ravivur_Selection_setSettleAnimationDuration(R(c), ms);
  return 0;
}

int UIControl_Panel_MathPath_getSettleAnimationType(UIControl_Control *c, int32_t *out) {
  if (!out || !R(c))
    return 8;
  Ravivur_Selection_getSettleAnimationType(R(c), out);
  return 0;
}

int UIControl_Panel_MathPath_setSettleAnimationType(UIControl_Control *c, int32_t type) {
  if (!R(c))
    return 8;
  Ravivur_Selection_setSettleAnimationType(R(c), type);
  return 0;
}

int UIControl_Panel_MathPath_pauseAnimation(UIControl_Control *c) {
  if (!R(c))
    return 8;
  ignoreOom(Animation_stop(&R(c)->animator.animation));
  return 0;
}

int UIControl_Panel_MathPath_resumeAnimation(UIControl_Control *c) {
  if (!R(c))
    return 8;
  ignoreOom(startController(c, c->context));
  return 0;
}

/* ---- events ------------------------------------------------------------------------------- */

int UIControl_Panel_MathPath_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *e,
                                            int phase) {
  UIControl_Action a;
  UIControl_Panel_Internal_mapUIEvent(c, e, &a);
  int32_t before = highlightOf(c);
  if (phase == 1 && !(c->flags & UIControl_Flag_Enabled))
    return 1 | UIControl_Panel_Internal_processUIEvent(c, e, phase);
  int handled = processAction(c, &a);
  UIControl_Panel_MathPath_changeHighlighted(c, before);
  int panel = UIControl_Panel_Internal_processUIEvent(c, e, phase);
  return (handled || panel) ? 1 : 0;
}

uint32_t UIControl_Panel_MathPath_Internal_onEventhandler(UIControl_Control *c,
                                                          UIControl_Control *source,
                                                          const UIControl_Event *e) {
  if (!c || !e || source == c || !(c->flags & UIControl_Flag_Enabled))
    return 0;
  if (e->sub == 0 && e->type == 0x20) {
    int32_t before = highlightOf(c);
    int index = UIControl_Container_indexOf(c, source);
    if (index >= 0 && R(c)) {
      if (isTransitionList(c))
        answered(Ravivur_TransitionList_setHighlight(R(c), index));
      else
        answered(Ravivur_MathPath_setHighlight(R(c), index));
      UIControl_Panel_MathPath_changeHighlighted(c, before);
    }
    return (uint32_t)doSelect(c);
  }
  if (e->sub == 0 && (e->type == 0x80000 || e->type == 0x100000 || e->type == 0x200000)) {
    int32_t x = 0, y = 0;
    UIControl_Control_Internal_getTransformedCoord(c, (int32_t)e->data[0], (int32_t)e->data[1], &x,
                                                   &y);
    int index = -1;
    int hit = 0;
    if (R(c))
      hit = isTransitionList(c) ? Ravivur_TransitionList_hitTest(R(c), x, y, &index)
                                : Ravivur_MathPath_hitTest(R(c), x, y, &index);
    if (!hit || index < 0)
      return 0;
    return (uint32_t)UIControl_Panel_Internal_doDragOverChild(&M(c)->panel, index, e->data[0],
                                                              e->data[1], e->type, e->sub);
  }
  return UIControl_Panel_Internal_onEventhandler(c, source, e);
}

/* ---- transition list ---------------------------------------------------------------------- */

int32_t UIControl_Panel_TransitionList_getHighlight(UIControl_Control *c, int32_t *index) {
  return UIControl_Panel_MathPath_getHighlight(c, index);
}

int UIControl_Panel_TransitionList_setHighlight(UIControl_Control *c, int32_t index) {
  if (!R(c))
    return 8;
  int32_t before = highlightOf(c);
  if (c->flags & UIControl_Flag_Displayed)
    answered(Ravivur_TransitionList_setHighlight(R(c), index));
  else
    Ravivur_TransitionList_moveDirect(R(c), index);
  UIControl_Panel_MathPath_changeHighlighted(c, before);
  return 0;
}

int UIControl_Panel_TransitionList_nudgeHighlight(UIControl_Control *c, int32_t steps) {
  if (!R(c))
    return 8;
  int32_t before = highlightOf(c);
  answered(Ravivur_TransitionList_nudgeHighlight(R(c), steps));
  UIControl_Panel_MathPath_changeHighlighted(c, before);
  return 0;
}

int UIControl_Panel_TransitionList_getInputSettings(UIControl_Control *c, int32_t *direction,
                                                    int32_t *scale) {
  if (!direction || !scale)
    return 8;
  return R(c) ? Ravivur_TransitionList_getInputSettings(R(c), direction, scale) : 8;
}

int UIControl_Panel_TransitionList_setInputSettings(UIControl_Control *c, int32_t direction,
                                                    int32_t scale) {
  return R(c) ? Ravivur_TransitionList_setInputSettings(R(c), direction, scale) : 8;
}

int UIControl_Panel_TransitionList_getDragMargins(UIControl_Control *c, int32_t *before,
                                                  int32_t *after) {
  return UIControl_Panel_MathPath_getDragMargins(c, before, after);
}
int UIControl_Panel_TransitionList_setDragMargins(UIControl_Control *c, int32_t before,
                                                  int32_t after) {
  return UIControl_Panel_MathPath_setDragMargins(c, before, after);
}
int UIControl_Panel_TransitionList_getSettleAnimationDuration(UIControl_Control *c, int32_t *out) {
  return UIControl_Panel_MathPath_getSettleAnimationDuration(c, out);
}
int UIControl_Panel_TransitionList_setSettleAnimationDuration(UIControl_Control *c, int32_t ms) {
  return UIControl_Panel_MathPath_setSettleAnimationDuration(c, ms);
}
int UIControl_Panel_TransitionList_getSettleAnimationType(UIControl_Control *c, int32_t *out) {
  return UIControl_Panel_MathPath_getSettleAnimationType(c, out);
}
int UIControl_Panel_TransitionList_setSettleAnimationType(UIControl_Control *c, int32_t type) {
  return UIControl_Panel_MathPath_setSettleAnimationType(c, type);
}

int UIControl_Panel_TransitionList_getWrapping(UIControl_Control *c, int *out) {
  if (!out || !R(c))
    return 8;
  Ravivur_TransitionList_getWrapping(R(c), out);
  return 0;
}

int UIControl_Panel_TransitionList_setWrapping(UIControl_Control *c, int wrapping) {
  if (!R(c))
    return 8;
  Ravivur_TransitionList_setWrapping(R(c), wrapping);
  return 0;
}
