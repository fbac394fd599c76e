// What math-path and transition-list panels hold: a one-dimensional touch
// controller (ui/animation/interaction/ravivur_selection.h) over the layout
// manager of their kind. The value a panel keeps is the controller itself;
// these modules choose and create the manager, pass the kind's settings
// through to it, map arrow directions to nudges (0 down and 2 right: +1; 1
// up and 3 left: -1) and, for math paths, replace the manager when the path
// type changes family. A wrapping path or list without children has no
// highlight (-1) and ignores nudges and highlight changes.
#pragma once

#include <stdint.h>

#include "ui/animation/interaction/ravivur_selection.h"
#include "ui/model/layout/layout_manager.h"

enum { Ravivur_MathPath_NoWrap = 0x40000000, Ravivur_MathPath_Function = 9 };

// Step 256, highlight 0, limits from the children, inertia on; wrapping
// unless type has the no-wrap flag. Null when the manager or the controller
// cannot be made.
Ravivur_Selection *Ravivur_MathPath_create(struct Kelda_Context *ctx, LayoutContainer *container,
                                           int32_t settleDuration, int32_t settleType,
                                           int32_t type, Ravivur_HighlightFn highlightCallback,
                                           Ravivur_StateFn stateCallback, void *callbackData,
                                           Animatee **out);
int Ravivur_MathPath_setType(Ravivur_Selection *c, int32_t type);
int Ravivur_MathPath_getType(Ravivur_Selection *c, int32_t *out);
int Ravivur_MathPath_getDepthProperties(Ravivur_Selection *c, int32_t *scale, int32_t *alpha);
int Ravivur_MathPath_setDepthProperties(Ravivur_Selection *c, int32_t scale, int32_t alpha);
int Ravivur_MathPath_getDisplayRange(Ravivur_Selection *c, LayoutPair *out);
int Ravivur_MathPath_setDisplayRange(Ravivur_Selection *c, const LayoutPair *range);
// Only for the function type; otherwise the outputs are left alone (0).
int Ravivur_MathPath_getInputSettings(Ravivur_Selection *c, int32_t *a, int32_t *b);
int Ravivur_MathPath_setInputSettings(Ravivur_Selection *c, int32_t a, int32_t b);
// Only for the three-dimensional types (0 otherwise); matrix is a 16.16
// Matrix.
int Ravivur_MathPath_get3DBaseMatrixNormal(Ravivur_Selection *c, void *matrix);
int Ravivur_MathPath_get3DBaseMatrixSelectedFillView(Ravivur_Selection *c, void *matrix);
// 1 when the direction moved the highlight's target, 0 when refused.
int Ravivur_MathPath_nudgeDirection(Ravivur_Selection *c, int32_t direction);
int Ravivur_MathPath_hitTest(Ravivur_Selection *c, int32_t x, int32_t y, int *index);
int Ravivur_MathPath_nudgeHighlight(Ravivur_Selection *c, int32_t steps);
int32_t Ravivur_MathPath_childCountChanged(Ravivur_Selection *c);
int Ravivur_MathPath_penCancel(Ravivur_Selection *c);
int Ravivur_MathPath_penUp(Ravivur_Selection *c, int32_t time);
int Ravivur_MathPath_penDown(Ravivur_Selection *c, int32_t x, int32_t y, int32_t speed,
                             int32_t time);
int32_t Ravivur_MathPath_getHighlight(Ravivur_Selection *c);
void Ravivur_MathPath_moveDirect(Ravivur_Selection *c, int32_t index);
int Ravivur_MathPath_setHighlight(Ravivur_Selection *c, int32_t index);

// Step 256, highlight 0, wrapping, no inertia.
Ravivur_Selection *Ravivur_TransitionList_create(struct Kelda_Context *ctx,
                                                 LayoutContainer *container,
                                                 int32_t settleDuration, int32_t settleType,
                                                 Ravivur_HighlightFn highlightCallback,
                                                 Ravivur_StateFn stateCallback, void *callbackData,
                                                 Animatee **out);
void Ravivur_TransitionList_setWrapping(Ravivur_Selection *c, int wrapping);
void Ravivur_TransitionList_getWrapping(Ravivur_Selection *c, int *out);
int Ravivur_TransitionList_getInputSettings(Ravivur_Selection *c, int32_t *direction,
                                            int32_t *scale);
int Ravivur_TransitionList_setInputSettings(Ravivur_Selection *c, int32_t direction,
                                            int32_t scale);
int Ravivur_TransitionList_nudgeDirection(Ravivur_Selection *c, int32_t direction);
int Ravivur_TransitionList_hitTest(Ravivur_Selection *c, int32_t x, int32_t y, int *index);
int Ravivur_TransitionList_nudgeHighlight(Ravivur_Selection *c, int32_t steps);
int32_t Ravivur_TransitionList_childCountChanged(Ravivur_Selection *c);
int Ravivur_TransitionList_penCancel(Ravivur_Selection *c);
int Ravivur_TransitionList_penUp(Ravivur_Selection *c, int32_t time);
int Ravivur_TransitionList_penDown(Ravivur_Selection *c, int32_t x, int32_t y, int32_t speed,
                                   int32_t time);
int32_t Ravivur_TransitionList_getHighlight(Ravivur_Selection *c);
void Ravivur_TransitionList_moveDirect(Ravivur_Selection *c, int32_t index);
int Ravivur_TransitionList_setHighlight(Ravivur_Selection *c, int32_t index);
