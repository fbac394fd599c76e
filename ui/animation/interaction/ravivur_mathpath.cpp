/*
 * Drives one-dimensional panels by pairing a touch controller with a layout manager of the right
 * kind, for math paths and for transition lists. Creation makes the manager first and hands it to
 * the controller; later calls get it back from the controller, so no state is kept here. For math
 * paths the type decides which of three managers is needed, and changing it may swap the manager
 * while keeping highlight, depth and display range. Both kinds share the nudge helpers and the
 * rule for a wrapping panel without children.
 */
#include "ui/animation/interaction/ravivur_mathpath.h"

#include "libraries/platform/error.h"

namespace {

LayoutManager *managerOf(Ravivur_Selection *c) { return Ravivur_Selection_getLayoutManager(c); }

// Looked up anew on each call because setType can replace the manager. Callers check that there is
// a manager first.
const LayoutManagerMathPath_Methods *path(Ravivur_Selection *c) {
  return LayoutManagerMathPath_methods(managerOf(c));
}

// Gives 0 without a manager, which callers cannot tell from a real type 0.
int32_t typeOf(Ravivur_Selection *c) {
  int32_t t = 0;
  LayoutManager *lm = managerOf(c);
  if (lm != nullptr) path(c)->getType(lm, &t);
  return t;
}

// The no-wrap flag is masked off first, so 9 and 0x40000009 both count as the function type.
bool isFunction(int32_t type) { return (type & ~Ravivur_MathPath_NoWrap) == Ravivur_MathPath_Function; }

// The choice made here must agree with the tests in setType and in the kind-specific calls, which
// judge from the type alone which method table the manager has. The type is passed on with its
// no-wrap flag.
int makeManager(Kelda_Context *ctx, int32_t type, LayoutManager **out) {
  if (LayoutManager_is3DMathPathType(type)) return LayoutManager_createLayoutManagerMathPath3d(ctx, type, out);
  if (isFunction(type)) return LayoutManager_createLayoutManagerMathPathFunc(ctx, type, 0, 0x10000, out);
  return LayoutManager_createLayoutManagerMathPath(ctx, type, out);
}

// A wrapping panel without children: no highlight and nothing to move to.
bool emptyRing(Ravivur_Selection *c) {
  // A null controller is not an empty ring, so callers go on and pass it to the controller's own
  // function. The same goes for a panel that does not wrap, even one without children.
  if (c == nullptr || !c->wrapping) return false;
  LayoutContainer *k = c->container;
  // A container that is missing or cannot count its children is treated as having none.
  return k == nullptr || k->methods->getNumElements == nullptr || k->methods->getNumElements(k) <= 0;
}

int nudge(Ravivur_Selection *c, int32_t steps) {
  if (emptyRing(c)) return 0;
  return Ravivur_Selection_nudgeHighlight(c, steps);
}

// Any value other than 0 or 2 gives -1, so callers must reject directions outside 0 to 3
// beforehand.
int32_t stepsFor(int32_t direction) { return direction == 0 || direction == 2 ? 1 : -1; }

} // namespace

/* ---- math paths ------------------------------------------------------------------------------ */

Ravivur_Selection *Ravivur_MathPath_create(Kelda_Context *ctx, LayoutContainer *container,
                                           int32_t settleDuration, int32_t settleType,
                                           int32_t type, Ravivur_HighlightFn highlightCallback,
                                           Ravivur_StateFn stateCallback, void *callbackData,
                                           Animatee **out) {
  if (out != nullptr) *out = nullptr;
  LayoutManager *lm = nullptr;
  int rc = makeManager(ctx, type, &lm);
  if (rc != 0) {
    Error_signalOomIfOom(rc);
    return nullptr;
  }
  // Wrapping comes from the same flag that setType compares, so controller and manager start out
  // in agreement. The 1 after settleType turns inertia on; transition lists pass 0 there.
  return Ravivur_Selection_create(ctx, lm, container, nullptr, nullptr,
                                  (type & Ravivur_MathPath_NoWrap) == 0, 0, 256, settleDuration,
                                  settleType, 1, highlightCallback, stateCallback, callbackData,
                                  out);
}

// Within a family this merely hands the new type to the present manager. Across families it builds
// a new manager and carries the settings over, and the order of those steps matters.
int Ravivur_MathPath_setType(Ravivur_Selection *c, int32_t type) {
  if (managerOf(c) == nullptr) return 16;
  int32_t old = typeOf(c);
  // One difference is enough: going from 9 to 0x40000009 stays with the function type, but
  // wrapping changes, so the manager is replaced.
  bool newFamily = LayoutManager_is3DMathPathType(old) != LayoutManager_is3DMathPathType(type) ||
                   (old & Ravivur_MathPath_NoWrap) != (type & Ravivur_MathPath_NoWrap) ||
                   isFunction(old) != isFunction(type);
  if (newFamily) {
    // Everything to be kept is read while the controller still has the old manager, since path(c)
    // refers to the new one after the change.
    int32_t highlight = c->highlight, scale = 0, alpha = 0;
    LayoutPair range = {0, 0};
    path(c)->getDepthProperties(managerOf(c), &scale, &alpha);
    path(c)->getDisplayRange(managerOf(c), &range);
    LayoutManager *lm = nullptr;
    int rc = makeManager(c->animatee.engine, type, &lm);
    // Failing here leaves the controller with its old manager and type, as nothing has been
    // changed yet.
    if (rc != 0) {
      Error_signalOomIfOom(rc);
      return rc;
    }
    Ravivur_Selection_changeLayoutManager(c, lm, (type & Ravivur_MathPath_NoWrap) == 0);
    // The child count is refreshed under the new manager before the saved highlight is put back.
    Ravivur_Selection_childCountChanged(c);
    // An empty ring has no highlight to restore.
    if (!emptyRing(c)) Ravivur_Selection_moveDirect(c, highlight);
    // path(c) now gives the new manager's methods, so these calls write the old values into lm.
    path(c)->setDepthProperties(lm, scale, alpha);
    path(c)->setDisplayRange(lm, &range);
  }
  // Reached on both routes; managerOf(c) is the new manager if one was made.
  return path(c)->setType(managerOf(c), type);
}

int Ravivur_MathPath_getType(Ravivur_Selection *c, int32_t *out) {
  if (managerOf(c) == nullptr) return 16;
  return path(c)->getType(managerOf(c), out);
}

int Ravivur_MathPath_getDepthProperties(Ravivur_Selection *c, int32_t *scale, int32_t *alpha) {
  if (managerOf(c) == nullptr) return 16;
  return path(c)->getDepthProperties(managerOf(c), scale, alpha);
}

int Ravivur_MathPath_setDepthProperties(Ravivur_Selection *c, int32_t scale, int32_t alpha) {
  if (managerOf(c) == nullptr) return 16;
  return path(c)->setDepthProperties(managerOf(c), scale, alpha);
}

int Ravivur_MathPath_getDisplayRange(Ravivur_Selection *c, LayoutPair *out) {
  if (managerOf(c) == nullptr) return 16;
  return path(c)->getDisplayRange(managerOf(c), out);
}

int Ravivur_MathPath_setDisplayRange(Ravivur_Selection *c, const LayoutPair *range) {
  if (managerOf(c) == nullptr) return 16;
  return path(c)->setDisplayRange(managerOf(c), range);
}

// A missing manager gives 0 here, not 16 as in the calls above, so the result does not show
// whether the outputs were filled.
int Ravivur_MathPath_getInputSettings(Ravivur_Selection *c, int32_t *a, int32_t *b) {
  if (managerOf(c) == nullptr || !isFunction(typeOf(c))) return 0;
  return LayoutManagerMathPathFunc_methods(managerOf(c))->getInputSettings(managerOf(c), a, b);
}

int Ravivur_MathPath_setInputSettings(Ravivur_Selection *c, int32_t a, int32_t b) {
  // The type test has to come before the method lookup, because this table belongs to managers
  // made for the function type.
  if (managerOf(c) == nullptr || !isFunction(typeOf(c))) return 0;
  return LayoutManagerMathPathFunc_methods(managerOf(c))->setInputSettings(managerOf(c), a, b);
}

// These matrix calls also need the container, which the controller holds. The type test guards the
// three-dimensional method table in the same way.
int Ravivur_MathPath_get3DBaseMatrixNormal(Ravivur_Selection *c, void *matrix) {
  if (managerOf(c) == nullptr || !LayoutManager_is3DMathPathType(typeOf(c))) return 0;
  return LayoutManagerMathPath3d_methods(managerOf(c))
      ->get3DBaseMatrixNormal(managerOf(c), c->container, matrix);
}

int Ravivur_MathPath_get3DBaseMatrixSelectedFillView(Ravivur_Selection *c, void *matrix) {
  if (managerOf(c) == nullptr || !LayoutManager_is3DMathPathType(typeOf(c))) return 0;
  return LayoutManagerMathPath3d_methods(managerOf(c))
      ->get3DBaseMatrixSelectedFillView(managerOf(c), c->container, matrix);
}

// Refuses arrows that run across the path. Any other arrow gives 1 whatever nudge returns, so an
// empty wrapping path also answers 1 although nothing moves.
int Ravivur_MathPath_nudgeDirection(Ravivur_Selection *c, int32_t direction) {
  if (c == nullptr || direction < 0 || direction > 3) return 0;
  int32_t t = typeOf(c);
  // Types 0 and 2 take only right and left. A controller without a manager reads as type 0 and is
  // treated alike.
  if ((t == 0 || t == 2) && direction <= 1) return 0;
  // Type 3 takes only down and up.
  if (t == 3 && direction >= 2) return 0;
  nudge(c, stepsFor(direction));
  return 1;
}

int Ravivur_MathPath_hitTest(Ravivur_Selection *c, int32_t x, int32_t y, int *index) {
  return Ravivur_Selection_hitTest(c, x, y, index);
}
int Ravivur_MathPath_nudgeHighlight(Ravivur_Selection *c, int32_t steps) { return nudge(c, steps); }
int32_t Ravivur_MathPath_childCountChanged(Ravivur_Selection *c) {
  return Ravivur_Selection_childCountChanged(c);
}
// The pen calls go to the controller without the empty-ring test.
int Ravivur_MathPath_penCancel(Ravivur_Selection *c) { return Ravivur_Selection_penCancel(c); }
int Ravivur_MathPath_penUp(Ravivur_Selection *c, int32_t time) {
  return Ravivur_Selection_penUp(c, time);
}
int Ravivur_MathPath_penDown(Ravivur_Selection *c, int32_t x, int32_t y, int32_t speed,
                             int32_t time) {
  return Ravivur_Selection_penDown(c, x, y, speed, time);
}
// Callers must be ready for -1, which is not a usable index. A path that does not wrap gets the
// controller's own answer even without children.
int32_t Ravivur_MathPath_getHighlight(Ravivur_Selection *c) {
  return emptyRing(c) ? -1 : Ravivur_Selection_getHighlight(c);
}
void Ravivur_MathPath_moveDirect(Ravivur_Selection *c, int32_t index) {
  if (!emptyRing(c)) Ravivur_Selection_moveDirect(c, index);
}
int Ravivur_MathPath_setHighlight(Ravivur_Selection *c, int32_t index) {
  return emptyRing(c) ? 0 : Ravivur_Selection_setHighlight(c, index);
}

/* ---- transition lists ------------------------------------------------------------------------ */

namespace {

// Valid only for a controller made by Ravivur_TransitionList_create, whose manager has this method
// table.
const LayoutManagerTransitionList_Methods *list(Ravivur_Selection *c) {
  return LayoutManagerTransitionList_methods(managerOf(c));
}

} // namespace

Ravivur_Selection *Ravivur_TransitionList_create(Kelda_Context *ctx, LayoutContainer *container,
                                                 int32_t settleDuration, int32_t settleType,
                                                 Ravivur_HighlightFn highlightCallback,
                                                 Ravivur_StateFn stateCallback, void *callbackData,
                                                 Animatee **out) {
  if (out != nullptr) *out = nullptr;
  LayoutManager *lm = nullptr;
  int rc = LayoutManager_createLayoutManagerTransitionList(ctx, &lm);
  if (rc != 0) {
    Error_signalOomIfOom(rc);
    return nullptr;
  }
  // The fixed 1 after the two nulls makes the list wrap from the start; setWrapping can change
  // that later.
  return Ravivur_Selection_create(ctx, lm, container, nullptr, nullptr, 1, 0, 256, settleDuration,
                                  settleType, 0, highlightCallback, stateCallback, callbackData,
                                  out);
}

// Controller and manager each hold a wrapping setting, so both are set together. Without a manager
// neither is touched, which keeps them from drifting apart.
void Ravivur_TransitionList_setWrapping(Ravivur_Selection *c, int wrapping) {
  if (managerOf(c) == nullptr) return;
  Ravivur_Selection_setWrapping(c, wrapping);
  list(c)->setWrapping(managerOf(c), wrapping ? 1 : 0);
}

// Reads the controller's setting alone, which is enough because setWrapping writes both.
void Ravivur_TransitionList_getWrapping(Ravivur_Selection *c, int *out) {
  Ravivur_Selection_getWrapping(c, out);
}

int Ravivur_TransitionList_getInputSettings(Ravivur_Selection *c, int32_t *direction,
                                            int32_t *scale) {
  if (managerOf(c) == nullptr) return 16;
  return list(c)->getInputSettings(managerOf(c), direction, scale);
}

int Ravivur_TransitionList_setInputSettings(Ravivur_Selection *c, int32_t direction,
                                            int32_t scale) {
  if (managerOf(c) == nullptr) return 16;
  return list(c)->setInputSettings(managerOf(c), direction, scale);
}

// Unlike a math path, a list refuses none of the four directions: down and right step forward, up
// and left step back. The result is 1 even when an empty list ignores the nudge.
int Ravivur_TransitionList_nudgeDirection(Ravivur_Selection *c, int32_t direction) {
  if (c == nullptr || direction < 0 || direction > 3) return 0;
  nudge(c, stepsFor(direction));
  return 1;
}

int Ravivur_TransitionList_hitTest(Ravivur_Selection *c, int32_t x, int32_t y, int *index) {
  return Ravivur_Selection_hitTest(c, x, y, index);
}
int Ravivur_TransitionList_nudgeHighlight(Ravivur_Selection *c, int32_t steps) {
  return nudge(c, steps);
}
int32_t Ravivur_TransitionList_childCountChanged(Ravivur_Selection *c) {
  return Ravivur_Selection_childCountChanged(c);
}
int Ravivur_TransitionList_penCancel(Ravivur_Selection *c) { return Ravivur_Selection_penCancel(c); }
int Ravivur_TransitionList_penUp(Ravivur_Selection *c, int32_t time) {
  return Ravivur_Selection_penUp(c, time);
}
int Ravivur_TransitionList_penDown(Ravivur_Selection *c, int32_t x, int32_t y, int32_t speed,
                                   int32_t time) {
  return Ravivur_Selection_penDown(c, x, y, speed, time);
}
// The empty-ring rule for math paths applies here too: -1 when reading, and no effect when moving
// or setting the highlight.
int32_t Ravivur_TransitionList_getHighlight(Ravivur_Selection *c) {
  return emptyRing(c) ? -1 : Ravivur_Selection_getHighlight(c);
}
void Ravivur_TransitionList_moveDirect(Ravivur_Selection *c, int32_t index) {
  if (!emptyRing(c)) Ravivur_Selection_moveDirect(c, index);
}
int Ravivur_TransitionList_setHighlight(Ravivur_Selection *c, int32_t index) {
  return emptyRing(c) ? 0 : Ravivur_Selection_setHighlight(c, index);
}
