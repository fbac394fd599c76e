// Math-path and transition-list panels: panels that show their children as
// a one-dimensional, touch-scrollable selection with one highlighted child.
// A math path places them along a computed path (2D curves or 3D
// carousels), a transition list moves them as a list whose items pass
// through transitions. Placement, dragging, flinging and settling belong to
// the one-dimensional selection controller of the UI model
// (Ravivur_MathPath_*, Ravivur_TransitionList_*), which the panel makes at
// init, runs as an animation and feeds with pointer and key input. The
// panel turns the controller's notifications into focus changes and panel
// events (class 5: 0x400 select, 0x800 highlight changed, 0x2000 scroll).
// Children never start a drag inside these panels.
#pragma once

#include <stdint.h>

#include "ui/controls/panels/panel.h"

struct Animatee;
struct Ravivur_Selection;

enum {
  UIControl_MathPath_Select = 0x400,
  UIControl_MathPath_Highlight = 0x800,
  UIControl_MathPath_Scroll = 0x2000
};

// One record for both kinds: the panel and its selection controller.
struct UIControl_Panel_MathPath {
  UIControl_Panel panel;
  Ravivur_Selection *controller;
  Animatee *controllerAnimatee;
  int32_t reportedHighlight; // the index last reported by 0x800 (-1 none)
};
typedef UIControl_Panel_MathPath UIControl_Panel_TransitionList;

// 0 with a new, uninitialised panel; 1 when memory is exhausted.
int UIControl_Panel_MathPath_create(UIControlContext *context, UIControl_Panel_MathPath **out);
int UIControl_Panel_TransitionList_create(UIControlContext *context,
                                          UIControl_Panel_TransitionList **out);

/* ---- math path (8 for a panel without controller unless said) ---------------------------- */

// The stored path type word (kind with the no-wrap bit 0x40000000).
int UIControl_Panel_MathPath_getType(UIControl_Control *panel, int32_t *out);
// Switches the panel's 3D mode to the type's family first; when that is
// refused nothing else changes (its error returned, out of memory ignored).
int UIControl_Panel_MathPath_setType(UIControl_Control *panel, int32_t type);
// The highlighted index (-1 none), also stored in *index when given.
int32_t UIControl_Panel_MathPath_getHighlight(UIControl_Control *panel, int32_t *index);
// An animated move while the panel is displayed, a direct one otherwise;
// then the highlight change is reported.
int UIControl_Panel_MathPath_setHighlight(UIControl_Control *panel, int32_t index);
int UIControl_Panel_MathPath_nudgeHighlight(UIControl_Control *panel, int32_t steps);
// Null outs are allowed.
int UIControl_Panel_MathPath_getDisplayRange(UIControl_Control *panel, int32_t *first,
                                             int32_t *second);
int UIControl_Panel_MathPath_setDisplayRange(UIControl_Control *panel, int32_t first,
                                             int32_t second);
// The getters of pairs write only non-null outs (8 for a null out).
int UIControl_Panel_MathPath_getDepthProperties(UIControl_Control *panel, int32_t *scale,
                                                int32_t *alpha);
int UIControl_Panel_MathPath_setDepthProperties(UIControl_Control *panel, int32_t scale,
                                                int32_t alpha);
int UIControl_Panel_MathPath_getInputSettings(UIControl_Control *panel, int32_t *a, int32_t *b);
int UIControl_Panel_MathPath_setInputSettings(UIControl_Control *panel, int32_t a, int32_t b);
// matrix: 16 words of 16.16; left alone for 2D path types.
int UIControl_Panel_MathPath_get3DBaseMatrixNormal(UIControl_Control *panel, void *matrix);
int UIControl_Panel_MathPath_get3DBaseMatrixSelectedFillView(UIControl_Control *panel,
                                                             void *matrix);
int UIControl_Panel_MathPath_getDragMargins(UIControl_Control *panel, int32_t *before,
                                            int32_t *after);
int UIControl_Panel_MathPath_setDragMargins(UIControl_Control *panel, int32_t before,
                                            int32_t after);
int UIControl_Panel_MathPath_getSettleAnimationDuration(UIControl_Control *panel, int32_t *out);
int UIControl_Panel_MathPath_setSettleAnimationDuration(UIControl_Control *panel, int32_t ms);
int UIControl_Panel_MathPath_getSettleAnimationType(UIControl_Control *panel, int32_t *out);
int UIControl_Panel_MathPath_setSettleAnimationType(UIControl_Control *panel, int32_t type);
int UIControl_Panel_MathPath_pauseAnimation(UIControl_Control *panel);
int UIControl_Panel_MathPath_resumeAnimation(UIControl_Control *panel);
// The highlight-change step: focus follows the highlighted child and 0x800
// is fired, once per change of the highlight.
int UIControl_Panel_MathPath_changeHighlighted(UIControl_Control *panel, int previous);
int UIControl_Panel_MathPath_processUIEvent(UIControl_Control *panel,
                                            const UIControl_UIEvent *event, int phase);
uint32_t UIControl_Panel_MathPath_Internal_onEventhandler(UIControl_Control *panel,
                                                          UIControl_Control *source,
                                                          const UIControl_Event *event);

/* ---- transition list --------------------------------------------------------------------- */

int32_t UIControl_Panel_TransitionList_getHighlight(UIControl_Control *list, int32_t *index);
int UIControl_Panel_TransitionList_setHighlight(UIControl_Control *list, int32_t index);
int UIControl_Panel_TransitionList_nudgeHighlight(UIControl_Control *list, int32_t steps);
int UIControl_Panel_TransitionList_getInputSettings(UIControl_Control *list, int32_t *direction,
                                                    int32_t *scale);
int UIControl_Panel_TransitionList_setInputSettings(UIControl_Control *list, int32_t direction,
                                                    int32_t scale);
int UIControl_Panel_TransitionList_getDragMargins(UIControl_Control *list, int32_t *before,
                                                  int32_t *after);
int UIControl_Panel_TransitionList_setDragMargins(UIControl_Control *list, int32_t before,
                                                  int32_t after);
int UIControl_Panel_TransitionList_getSettleAnimationDuration(UIControl_Control *list,
                                                              int32_t *out);
int UIControl_Panel_TransitionList_setSettleAnimationDuration(UIControl_Control *list,
                                                              int32_t ms);
int UIControl_Panel_TransitionList_getSettleAnimationType(UIControl_Control *list, int32_t *out);
int UIControl_Panel_TransitionList_setSettleAnimationType(UIControl_Control *list, int32_t type);
int UIControl_Panel_TransitionList_getWrapping(UIControl_Control *list, int *out);
int UIControl_Panel_TransitionList_setWrapping(UIControl_Control *list, int wrapping);
