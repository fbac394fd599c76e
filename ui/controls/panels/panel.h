// Panels: the container control of the toolkit (a window's root, every group
// of controls and the base of the other panel kinds). A panel makes its
// children's display clients clients of its own display manager (a creche
// over a hybrid manager), keeps the focus among its children (a focused
// child and a navigation rule: child order, focus-index order or geometry),
// routes keys to the focused child, jumps to accelerator keys, and offers
// clipping, a scroll offset, caching, a 3D mode, child properties and child
// animatee filters and the shown and hidden events.
#pragma once

#include "ui/controls/panels/container.h"

// Panel event sub bits (class 5, type 0).
enum {
  UIControl_PanelEvent_Shown = 0x1,
  UIControl_PanelEvent_Hidden = 0x2,
  UIControl_PanelEvent_ChildDragStarted = 0x8,
  UIControl_PanelEvent_ChildDragged = 0x10,
  UIControl_PanelEvent_ChildDropped = 0x20,
  UIControl_PanelEvent_DragEnteredChild = 0x40,
  UIControl_PanelEvent_DragLeftChild = 0x80,
  UIControl_PanelEvent_DroppedOnChild = 0x100,
  UIControl_PanelEvent_ChildDragCancelled = 0x200,
  UIControl_PanelEvent_VisibleRange = 0x1000
};

enum { UIControl_Panel_ChildProperties = 54 };

// Focus-mode rules (mode & 0xE).
enum {
  UIControl_FocusRule_None = 0,
  UIControl_FocusRule_Sequence = 2,
  UIControl_FocusRule_Geometric = 4,
  UIControl_FocusRule_FocusIndex = 8
};

typedef int (*UIControl_Panel_FilterFn)(UIControl_Control *child, void *filter);

struct UIControl_PanelFilter {
  void *filter;
  UIControl_Panel_FilterFn add;
  UIControl_Panel_FilterFn remove;
  UIControl_PanelFilter *next;
};

struct UIControl_Panel {
  UIControl_Container container;
  void *layout;
  UIControl_Control *focusedChild;
  uint32_t focusMode;
  int root;
  int shown;
  int draggingChild;
  UIControl_Object *draggedChild; // weak reference
  int32_t draggedIndex;
  int32_t dragOverIndex;
  int32_t cameraProgress;
  int32_t visibleRange;
  intptr_t *childProperties;    // 54 words
  uint32_t *childPropertyBits;  // 2 words
  UIControl_PanelFilter *filters;
  UIControl_PanelFilter *filtersTail;
  int visibleRangeSuspended;
};

// 0; 1 when memory is exhausted; the error of a step otherwise.
int UIControl_Panel_create(UIControlContext *context, UIControl_Panel **out);
void UIControl_Panel_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Panel_Internal_destroy(UIControl_Object *object);
void UIControl_Panel_setRoot(UIControl_Panel *panel);
int UIControl_Panel_show(UIControl_Panel *panel, int flag);
int UIControl_Panel_update(UIControl_Panel *panel);
void UIControl_Panel_suspendVisibleRangeChangeCallback(UIControl_Panel *panel);
int UIControl_Panel_resumeVisibleRangeChangeCallback(UIControl_Panel *panel);
void UIControl_Panel_setPassThroughWindowExtent(UIControl_Panel *panel, int flag);
int UIControl_Panel_Internal_getClipping(UIControl_Panel *panel);
void UIControl_Panel_Internal_setClipping(UIControl_Panel *panel, int flag);
void UIControl_Panel_Internal_getScrollOffset(UIControl_Panel *panel, int32_t *x, int32_t *y);
int UIControl_Panel_Internal_setScrollOffset(UIControl_Panel *panel, int32_t x, int32_t y);
void UIControl_Panel_Internal_getCombinedChildExtent(UIControl_Panel *panel, int32_t *x0,
                                                     int32_t *y0, int32_t *x1, int32_t *y1);
int32_t UIControl_Panel_Internal_getCaching(UIControl_Control *panel);
int UIControl_Panel_Internal_setCaching(UIControl_Panel *panel, int32_t value);
int UIControl_Panel_Internal_get3dMode(UIControl_Panel *panel);
// Switches the panel between its own display client and the 3D scene
// client (a default quad mesh is dropped when switching on): 0, or the
// error of replacing the client, the mode then unchanged; 8 for a null
// panel. The same truth value again does nothing (0).
int UIControl_Panel_Internal_set3dMode(UIControl_Panel *panel, int flag);
int UIControl_Panel_Internal_getZBuffer(UIControl_Panel *panel);
int UIControl_Panel_Internal_setZBuffer(UIControl_Panel *panel, int flag);
int32_t UIControl_Panel_Internal_getCameraFOV(UIControl_Panel *panel);
int UIControl_Panel_Internal_setCameraFOV(UIControl_Panel *panel, int32_t fov);
void UIControl_Panel_Internal_getCameraViewMatrix(UIControl_Panel *panel, int32_t matrix[16]);
int UIControl_Panel_Internal_setCameraViewMatrix(UIControl_Panel *panel,
                                                 const int32_t matrix[16]);
// The identity with the row-3, column-2 term -(size / 2) / tan(fov / 2);
// fields of view under 2 degrees are taken as 2 degrees.
void UIControl_Panel_Internal_get2dEquivCameraViewMatrix(UIControl_Panel *panel, int32_t fov,
                                                         int32_t size, int32_t matrix[16]);
// 0; 8 for a number of 54 or more; 1 for memory; else an animatee error.
int UIControl_Panel_setChildProperty(UIControl_Panel *panel, int number, intptr_t value);
int UIControl_Panel_addChildAnimateeFilter(UIControl_Panel *panel, void *filter,
                                           UIControl_Panel_FilterFn add,
                                           UIControl_Panel_FilterFn remove);
void UIControl_Panel_removeChildAnimateeFilter(UIControl_Panel *panel, void *filter);
int UIControl_Panel_unidispCreate(UIControl_Control *control);
int UIControl_Panel_Internal_unidispAddControl(UIControl_Panel *panel, UIControl_Control *child);
int UIControl_Panel_internal_unidispAddControl(UIControl_Panel *panel, UIControl_Control *child);
int UIControl_Panel_Internal_unidispRemoveControl(UIControl_Panel *panel, int index,
                                                  UIControl_Control *child);
int UIControl_Panel_Internal_replaceUnidispClient(UIControl_Panel *panel,
                                                  int (*create)(UIControl_Control *));
int UIControl_Panel_Internal_add(UIControl_Control *container, UIControl_Control *child);
int UIControl_Panel_Internal_insertByIndex(UIControl_Control *container, int index,
                                           UIControl_Control *child);
int UIControl_Panel_Internal_remove(UIControl_Control *container, UIControl_Control *child);
int UIControl_Panel_Internal_removeByIndex(UIControl_Control *container, int index);
int UIControl_Panel_Internal_replace(UIControl_Control *container, int index,
                                     UIControl_Control *child);
int UIControl_Panel_Internal_update(UIControl_Control *container);
void UIControl_Panel_Internal_calculateDerived(UIControl_Control *control, uint32_t mask);

/* ---- focus ------------------------------------------------------------------------------- */

int UIControl_Panel_setFocusMode(UIControl_Panel *panel, uint32_t mode);
uint32_t UIControl_Panel_getFocusMode(UIControl_Panel *panel);
int UIControl_Panel_setDefaultFocus(UIControl_Panel *panel, UIControl_Control *child);
int UIControl_Panel_Internal_setDefaultFocus(UIControl_Control *panel, UIControl_Control *child);
int UIControl_Panel_setFocus(UIControl_Control *panel, int focus, int propagate);
void UIControl_Panel_updateFocusableControl(UIControl_Panel *panel, UIControl_Control *child);
void UIControl_Panel_updateFirstFocusableControl(UIControl_Panel *panel,
                                                 UIControl_Control *child);
int UIControl_Panel_updateNextFocusableControl(UIControl_Panel *panel, UIControl_Control *child,
                                               int index);
int UIControl_Panel_Internal_changeFocusNav(UIControl_Panel *panel, int direction);
int UIControl_Panel_Internal_changeFocusAccelKey(UIControl_Panel *panel, int32_t key);
UIControl_Control *UIControl_Panel_Nav_nextControl(UIControl_Panel *panel, int direction);
void UIControl_Panel_Internal_mapUIEvent(UIControl_Control *panel, const UIControl_UIEvent *event,
                                         UIControl_Action *action);
int UIControl_Panel_Internal_processAction(UIControl_Control *panel,
                                           const UIControl_Action *action, int phase);
int UIControl_Panel_Internal_processUIEvent(UIControl_Control *panel,
                                            const UIControl_UIEvent *event, int phase);
uint32_t UIControl_Panel_Internal_onEventhandler(UIControl_Control *panel,
                                                 UIControl_Control *source,
                                                 const UIControl_Event *event);
// The child with a focus-index table search (forward or back, with wrap).
UIControl_Control *UIControl_Panel_Internal_getFocusItemBySequence(UIControl_Panel *panel,
                                                                   int start, int forward,
                                                                   int wrap);
UIControl_Control *UIControl_Panel_Internal_getFocusItemByIndex(UIControl_Panel *panel,
                                                                int childIndex, int forward,
                                                                int wrap);
