// Grid panels and lists. A grid panel shows its children as the cells of a
// scrollable grid with one highlighted cell; the cell arithmetic, scrolling
// with inertia and the highlight movement belong to the grid controller of
// the UI model (Ravivur_Grid_*), which the panel makes its layout manager
// and feeds with pointer and key input. The panel turns the controller's
// highlight and scroll notifications into focus changes and panel events
// (class 5: 0x400 select, 0x4000 select 2D, 0x800 highlight, 0x8000
// highlight 2D, 0x2000 scroll, 0x10000 scroll 2D), scrolls while a child is
// dragged past its edge and keeps an attached slider in step with the
// vertical scroll position.
//
// A list is a grid of one column (or one row) with a set of selected
// children on top of the highlight, reported through a select callback and
// the list event (class 5, sub 0x20000; data: index, state, kind).
#pragma once

#include <stdint.h>

#include "ui/controls/panels/panel.h"

struct Animatee;
struct Collection;
struct Enumerator;
struct Ravivur_Selection2d;

enum {
  UIControl_Grid_Select = 0x400,
  UIControl_Grid_Highlight = 0x800,
  UIControl_Grid_Scroll = 0x2000,
  UIControl_Grid_Select2d = 0x4000,
  UIControl_Grid_Highlight2d = 0x8000,
  UIControl_Grid_Scroll2d = 0x10000,
  UIControl_List_Event = 0x20000
};

struct UIControl_Panel_Grid {
  UIControl_Panel panel;
  Ravivur_Selection2d *controller;
  Animatee *controllerAnimatee;
  int childDragPending;
  int autoScroll;
  int32_t autoX, autoY;
  int32_t previousHighlight;
  UIControl_Control *slider;
  int32_t activeTop, activeBottom;
};

typedef int (*UIControl_List_SelectFn)(UIControl_Control *list, int index, int state, void *user);

struct UIControl_List {
  UIControl_Panel_Grid grid;
  UIControl_List_SelectFn callback;
  void *callbackData;
  Collection *selected;
  int32_t cellSize;
  int32_t orientation;    // 0 vertical, 1 horizontal
  int32_t selectionMode;  // 0 single, else multiple
  int explicitTarget;
  int32_t explicitIndex;
};

int UIControl_Panel_Grid_create(UIControlContext *context, UIControl_Panel_Grid **out);
void UIControl_Panel_Grid_Internal_create(UIControlContext *context, UIControl_Control *control);
int UIControl_Panel_Grid_Internal_init(UIControl_Control *grid, UIControlContext *context);
void UIControl_Panel_Grid_Internal_destroy(UIControl_Object *grid);

int UIControl_Panel_Grid_setHighlight(UIControl_Control *grid, int32_t index);
int UIControl_Panel_Grid_setHighlight2d(UIControl_Control *grid, int32_t column, int32_t row);
int UIControl_Panel_Grid_nudgeHighlight(UIControl_Control *grid, int32_t steps);
int UIControl_Panel_Grid_nudgeHighlight2d(UIControl_Control *grid, int32_t columns, int32_t rows);
int UIControl_Panel_Grid_getHighlight(UIControl_Control *grid, int32_t *index);
// Nonzero while the grid's content still moves or is about to: a glide to
// the highlighted cell, a coast, the pause before a snap back and the snap
// back, or a change asked for that the controller has not taken up yet.
int UIControl_Panel_Grid_moving(UIControl_Control *grid);
int UIControl_Panel_Grid_getHighlight2d(UIControl_Control *grid, int32_t *column, int32_t *row);
int32_t UIControl_Panel_Grid_Internal_getPreviousHighlight(UIControl_Control *grid);
int UIControl_Panel_Grid_setType(UIControl_Control *grid, int type);
int UIControl_Panel_Grid_setCellSize(UIControl_Control *grid, int32_t width, int32_t height);
int UIControl_Panel_Grid_setColumnCount(UIControl_Control *grid, int columns);
int UIControl_Panel_Grid_setRowCount(UIControl_Control *grid, int rows);
int UIControl_Panel_Grid_getType(UIControl_Control *grid, int *out);
int UIControl_Panel_Grid_getColumnCount(UIControl_Control *grid, int *out);
int UIControl_Panel_Grid_getRowCount(UIControl_Control *grid, int *out);
int UIControl_Panel_Grid_getCellSize(UIControl_Control *grid, int32_t *width, int32_t *height);
int UIControl_Panel_Grid_Internal_getRealColumnCount(UIControl_Control *grid, int *out);
int UIControl_Panel_Grid_Internal_getRealRowCount(UIControl_Control *grid, int *out);
int UIControl_Panel_Grid_setCellSizeUnits(UIControl_Control *grid, int units);
int UIControl_Panel_Grid_setCellSizeByIndex(UIControl_Control *grid, int index, int32_t width,
                                            int32_t height);
int UIControl_Panel_Grid_getCellSeparation(UIControl_Control *grid, int32_t *x, int32_t *y);
int UIControl_Panel_Grid_setCellSeparation(UIControl_Control *grid, int32_t x, int32_t y);
int UIControl_Panel_Grid_getZoomFactor(UIControl_Control *grid, int32_t *out);
int UIControl_Panel_Grid_setZoomFactor(UIControl_Control *grid, int32_t zoom);
int UIControl_Panel_Grid_getCellAtPosition(UIControl_Control *grid, int32_t x, int32_t y,
                                           int *index, int32_t *outX, int32_t *outY);
int UIControl_Panel_Grid_getScrollForCell(UIControl_Control *grid, int index, int32_t *x,
                                          int32_t *y);
int UIControl_Panel_Grid_getDragMargins(UIControl_Control *grid, int32_t *a, int32_t *b,
                                        int32_t *c, int32_t *d);
int UIControl_Panel_Grid_setDragMargins(UIControl_Control *grid, int32_t a, int32_t b, int32_t c,
                                        int32_t d);
void UIControl_Panel_Grid_getInertiaConfig(UIControl_Control *grid, int32_t *velocityLimit,
                                           int32_t *deceleration);
void UIControl_Panel_Grid_setInertiaConfig(UIControl_Control *grid, int32_t velocityLimit,
                                           int32_t deceleration);
int UIControl_Panel_Grid_getScrollDetails(UIControl_Control *grid, int32_t *rangeX, int32_t *x,
                                          int32_t *rangeY, int32_t *y);
int UIControl_Panel_Grid_setScrollDetails(UIControl_Control *grid, int32_t x, int32_t y);
int32_t UIControl_Panel_Grid_getHighlightStyle(UIControl_Control *grid);
void UIControl_Panel_Grid_setHighlightStyle(UIControl_Control *grid, int32_t style);
uint32_t UIControl_Panel_Grid_getFocusMode(UIControl_Control *grid);
int UIControl_Panel_Grid_setFocusMode(UIControl_Control *grid, uint32_t mode);
void UIControl_Panel_Grid_attachSlider(UIControl_Control *grid, UIControl_Control *slider);
void UIControl_Panel_Grid_setActiveArea(UIControl_Control *grid, int32_t x0, int32_t y0,
                                        int32_t x1, int32_t y1);
int UIControl_Panel_Grid_Internal_changeHighlighted(UIControl_Control *grid, int index);
int UIControl_Panel_Grid_Internal_select(UIControl_Control *grid, int index);
int UIControl_Panel_Grid_Internal_processUIEvent(UIControl_Control *grid,
                                                 const UIControl_UIEvent *event, int phase);
int UIControl_Panel_Grid_Internal_processAction(UIControl_Control *grid,
                                                const UIControl_Action *action, int phase);
uint32_t UIControl_Panel_Grid_Internal_onEventhandler(UIControl_Control *grid,
                                                      UIControl_Control *source,
                                                      const UIControl_Event *event);
int UIControl_Panel_Grid_Internal_onLayout(UIControl_Control *grid);
// The panel's replace, then the new child set up as a cell; 1 when both worked.
int UIControl_Panel_Grid_Internal_replace(UIControl_Control *grid, int index, UIControl_Control *child);

/* ---- lists ------------------------------------------------------------------------------- */

int UIControl_List_create(UIControlContext *context, UIControl_List **out);
void UIControl_List_Internal_destroy(UIControl_Object *list);
int UIControl_List_setOrientation(UIControl_Control *list, int32_t orientation);
int32_t UIControl_List_getOrientation(UIControl_Control *list);
int UIControl_List_setSelectionMode(UIControl_Control *list, int32_t mode);
int UIControl_List_getSelectionMode(UIControl_Control *list, int32_t *out);
int UIControl_List_setSelectCallback(UIControl_Control *list, UIControl_List_SelectFn callback,
                                     void *user);
// Stores the size only while the list has no children or no size; the
// number of children.
int UIControl_List_setCellSize(UIControl_Control *list, int32_t size);
int UIControl_List_getCellSize(UIControl_Control *list, int32_t *out);
// 16 for a null list or out-parameter.
int UIControl_List_getSelectedCount(UIControl_Control *list, int *out);
int UIControl_List_getSelectedEnumerator(UIControl_Control *list, Enumerator **out);
// 8 for a null list or an index outside the children.
int UIControl_List_selectByIndex(UIControl_Control *list, int index, int select);
int UIControl_List_selectControl(UIControl_Control *list, UIControl_Control *child, int select);
int UIControl_List_resetSelected(UIControl_Control *list, int select);
int UIControl_List_getHighlight(UIControl_Control *list, int32_t *index);
int UIControl_List_setHighlight(UIControl_Control *list, int32_t index);
int32_t UIControl_List_getHighlightStyle(UIControl_Control *list);
void UIControl_List_setHighlightStyle(UIControl_Control *list, int32_t style);
uint32_t UIControl_List_getFocusMode(UIControl_Control *list);
int UIControl_List_setFocusMode(UIControl_Control *list, uint32_t mode);
int UIControl_List_nudgeHighlight(UIControl_Control *list, int32_t steps);
int UIControl_List_setDragMargins(UIControl_Control *list, int32_t a, int32_t b);
int UIControl_List_getDragMargins(UIControl_Control *list, int32_t *a, int32_t *b);
int UIControl_List_setScrollDetails(UIControl_Control *list, int32_t position);
int UIControl_List_getScrollDetails(UIControl_Control *list, int32_t *range, int32_t *position);
int UIControl_List_update(UIControl_Control *list);
int UIControl_List_processUIEvent(UIControl_Control *list, const UIControl_UIEvent *event,
                                  int phase);
