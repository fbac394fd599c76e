#include "app/explorer/explorer/explorer_panel.h"

#include "app/explorer/explorer/timeline.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/panels/ue2_selector.h"

namespace {

UE2Control *gridControl(VisualExplorer *x) { return x->ui.grid != nullptr ? &x->ui.grid->panel.control : nullptr; }
UE2Control *pathControl(VisualExplorer *x) { return x->ui.path != nullptr ? &x->ui.path->panel.control : nullptr; }
bool pathMode(VisualExplorer *x) { return (x->mode & VisualExplorer_Mode_Recent) != 0; }

// The current container as a container handle.
UE2Panel *currentPanel(VisualExplorer *x) {
  if (pathMode(x)) return x->ui.path != nullptr ? &x->ui.path->panel : nullptr;
  return x->ui.grid != nullptr ? &x->ui.grid->panel : nullptr;
}

UE2Error *setHighlightOf(VisualExplorer *x, int32_t index) {
  if (pathMode(x)) return UE2MathPath_setHighlight(x->ui.path, index);
  return UE2Grid_setHighlight(x->ui.grid, index);
}

UE2Error *updateContainer(VisualExplorer *x) {
  if (pathMode(x)) return x->ui.path != nullptr ? UE2MathPath_update(x->ui.path) : nullptr;
  return x->ui.grid != nullptr ? UE2Grid_update(x->ui.grid) : nullptr;
}

// Takes every control out of container, handing each to returnFn.
UE2Error *emptyContainer(VisualExplorer *x, UE2Panel *container, VisualExplorer_ReturnFn returnFn) {
  if (container == nullptr) return nullptr;
  UE2ControlCollection *all = nullptr;
  if (UE2Error *e = UE2Panel_getControls(container, &all)) return e;
  while (UE2ControlCollection_getCount(all) > 0) {
    UE2Control *c = UE2ControlCollection_removeByIndex(all, UE2ControlCollection_getCount(all) - 1);
    if (c == nullptr) break;
    if (returnFn != nullptr)
      returnFn(x, c);
    else
      UE2Control_destroy(c);
  }
  UE2ControlCollection_removeAll(all);
  UE2ControlCollection_destroy(all);
  return nullptr;
}

void endFade(VisualExplorer *x) {
  if (x->ui.fadeAnimation != nullptr) {
    UE2Animation *a = x->ui.fadeAnimation;
    x->ui.fadeAnimation = nullptr;
    UE2Error_report(UE2Animation_stop(a));
    UE2Animation_destroy(a);
  }
  if (x->ui.fadePanel != nullptr) {
    UE2Error_report(UE2Control_setBackgroundProperties(x->ui.fadePanel, 2, 0, 0));
    UE2Control_destroy(x->ui.fadePanel);
    x->ui.fadePanel = nullptr;
  }
}

// The pinch relay: reports the start, each change of distance and the end.
void relayPinch(VisualExplorer *x, UE2Control *container, int32_t kind, const ControlEvent_Pointer *p) {
  PinchHandler *h = &x->ui.pinch;
  PinchHandler_process(h, kind, p);
  VisualExplorer_PinchFn fn = x->ui.pinchFn;
  if (h->active) {
    if (!x->ui.pinching) {
      x->ui.pinching = 1;
      if (fn != nullptr) fn(x, container, 0, h->centreX, h->centreY, 0);
    } else if (h->distanceChange != 0 && fn != nullptr) {
      fn(x, container, 1, h->centreX, h->centreY, h->distanceChange);
    }
  } else if (x->ui.pinching) {
    x->ui.pinching = 0;
    if (fn != nullptr) fn(x, container, 2, h->centreX, h->centreY, 0);
  }
}

} // namespace

UE2Error *VisualExplorer_Panel_init(VisualExplorer *x, UE2Grid *grid, UE2MathPath *path, UE2Control *third,
                                    VisualExplorer_ContainerSelectFn selectFn,
                                    VisualExplorer_ContainerHighlightFn highlightFn,
                                    VisualExplorer_ContainerRangeFn rangeFn,
                                    VisualExplorer_ContainerScrollFn scrollFn, VisualExplorer_PinchFn pinchFn) {
  if (x == nullptr || x->ui.grid != nullptr) return nullptr;
  x->ui.containerSelect = selectFn;
  x->ui.containerHighlight = highlightFn;
  x->ui.containerRange = rangeFn;
  x->ui.containerScroll = scrollFn;
  x->ui.pinchFn = pinchFn;
  x->ui.grid = grid;
  x->ui.path = path;
  x->ui.third = third;
  if (grid == nullptr) return nullptr;
  UE2Error *e = UE2Grid_setOnHighlightedHandler(grid, VisualExplorer_Panel_gridHighlightCb, x);
  if (e == nullptr) e = UE2Grid_setOnSelectHandler(grid, VisualExplorer_Panel_gridSelectCb, x);
  if (e == nullptr) e = UE2Grid_setOnVisibleRangeChangeHandler(grid, VisualExplorer_Panel_gridRangeCb, x);
  if (e == nullptr) e = UE2Grid_setFlag(grid, 6, 1);
  if (e == nullptr) e = UE2Grid_setOnMouseHandler(grid, VisualeExplorer_Panel_onMouseCb, x, 140);
  if (e != nullptr || path == nullptr) return e;
  int32_t w = 0, h = 0;
  e = UE2MathPath_getDimensions(path, &w, &h);
  if (e == nullptr) e = UE2MathPath_setOnHighlightedHandler(path, VisualExplorer_Panel_pathHighlightCb, x);
  if (e == nullptr) e = UE2MathPath_setOnSelectHandler(path, VisualExplorer_Panel_pathSelectCb, x);
  if (e == nullptr) e = UE2MathPath_setOnVisibleRangeChangeHandler(path, VisualExplorer_Panel_pathRangeCb, x);
  if (e == nullptr) e = UE2MathPath_setFlag(path, 6, 1);
  if (e == nullptr) e = UE2MathPath_setOnMouseHandler(path, VisualeExplorer_Panel_onMouseCb, x, 140);
  return e;
}

UE2Control *VisualExplorer_Panel_currentContainer(VisualExplorer *x) {
  if (x == nullptr) return nullptr;
  return pathMode(x) ? pathControl(x) : gridControl(x);
}

UE2Error *VisualExplorer_Panel_switchContainer(VisualExplorer *x, int32_t path) {
  if (x == nullptr || x->ui.grid == nullptr) return nullptr;
  UE2Error *e = UE2Grid_setVisible(x->ui.grid, path ? 0 : 1);
  if (e == nullptr && x->ui.path != nullptr) e = UE2MathPath_setVisible(x->ui.path, path ? 1 : 0);
  if (e == nullptr && x->ui.third != nullptr) e = UE2Control_setVisible(x->ui.third, path ? 1 : 0);
  return e;
}

UE2Error *VisualExplorer_Panel_reserve(VisualExplorer *x, int32_t n) {
  if (x == nullptr || n <= 0) return nullptr;
  UE2Panel *container = currentPanel(x);
  if (container == nullptr) return nullptr;
  int32_t count = 0;
  if (UE2Error *e = UE2Panel_getControlCount(container, &count)) return e;
  for (; count < n; count++) {
    // An empty cell: a bare panel with no id of the entry templates.
    UE2Panel *cell = nullptr;
    if (UE2Error *e = UE2Panel_create(x->application, nullptr, -1, 0, 0, &cell)) return e;
    UE2Error *e = UE2Panel_addControl(container, &cell->control);
    UE2Panel_destroy(cell);
    if (e != nullptr) return e;
  }
  return nullptr;
}

void VisualExplorer_Panel_columns(int32_t gridWidth, int32_t cellWidth, int32_t separation, int32_t *columns,
                                  int32_t *width) {
  int32_t n = cellWidth > 0 ? gridWidth / cellWidth : 1;
  if (n < 1) n = 1;
  *columns = n;
  *width = (int32_t)(((int64_t)gridWidth - (int64_t)separation * (n - 1)) / n);
}

int VisualExplorer_Panel_templatesInOneRow(int32_t w, int32_t h) { return w > h && w > 400 && h <= 480; }

UE2Error *VisualExplorer_Panel_resize(VisualExplorer *x, int32_t cellWidth, int32_t cellHeight) {
  if (x == nullptr || x->ui.grid == nullptr) return nullptr;
  UE2Grid *grid = x->ui.grid;
  UE2Error *e = nullptr;
  UE2Control *inner = x->ui.inner != nullptr ? &x->ui.inner->control : nullptr;
  // The inner panel sits below the button panel, which the path view covers.
  if (x->ui.path != nullptr && inner != nullptr) {
    int32_t bw = 0, h = 0;
    if (!pathMode(x) && x->ui.buttonPanel != nullptr) e = UE2Panel_getDimensions(x->ui.buttonPanel, &bw, &h);
    // The inner panel takes the root's height less h. (A height constraint
    // of -h on it would size it from its children's extent here, not from
    // the root.)
    int32_t rw = 0, rh = 0;
    if (e == nullptr && x->ui.root != nullptr) e = UE2Panel_getDimensions(x->ui.root, &rw, &rh);
    if (e == nullptr && rw > 0 && rh > h) e = UE2Control_setDimensions(inner, rw, rh - h);
    if (e == nullptr) e = UE2Control_setPosition(inner, 0, h);
    if (e == nullptr && x->ui.root != nullptr) e = UE2Panel_update(x->ui.root);
    if (e == nullptr) e = UE2Panel_update(x->ui.inner);
    if (e != nullptr) return e;
  }
  if (cellWidth == 0 || cellHeight == 0) {
    int32_t cw = 0, ch = 0;
    if ((e = UE2Grid_getCellSize(grid, &cw, &ch))) return e;
    if (cellWidth == 0) cellWidth = cw;
    if (cellHeight == 0) cellHeight = ch;
  }
  int32_t w = 0, h = 0, left = 0, right = 0, bottom = 0, top = 0;
  if ((e = UE2Grid_getDimensions(grid, &w, &h))) return e;
  if ((e = UE2Grid_getDragMargins(grid, &left, &right, &bottom, &top))) return e;
  if ((x->mode & VisualExplorer_Mode_Templates) && VisualExplorer_Panel_templatesInOneRow(w, h)) {
    int32_t y = 0;
    UE2Error_report(UE2Application_getModelInt(x->application, "panel.explorer.gridPos.landscape", "y", &y));
    int32_t m = left != 0 ? left : bottom;
    e = UE2Grid_setDragMargins(grid, m, m, 0, 0);
    if (e == nullptr && inner != nullptr) e = UE2Control_setPosition(inner, 0, y);
    if (e == nullptr && x->ui.root != nullptr) e = UE2Panel_update(x->ui.root);
    if (e == nullptr && x->ui.inner != nullptr) e = UE2Panel_update(x->ui.inner);
    if (e == nullptr) e = UE2Grid_setRowCount(grid, 1);
    if (e == nullptr) e = UE2Grid_setColumnCount(grid, VisualExplorer_Template_count(x, x->templatesType));
    if (e == nullptr) e = UE2Grid_setCellSize(grid, cellWidth, cellHeight);
    if (e == nullptr) e = UE2Grid_update(grid);
  } else {
    if (bottom == 0 && left != 0) e = UE2Grid_setDragMargins(grid, 0, 0, left, left);
    int32_t sepX = 0, sepY = 0, columns = 1, width = cellWidth;
    if (e == nullptr) e = UE2Grid_getCellSeparation(grid, &sepX, &sepY);
    VisualExplorer_Panel_columns(w, cellWidth, sepX, &columns, &width);
    if (e == nullptr) e = UE2Grid_setRowCount(grid, -2); // as many rows as the cells need
    if (e == nullptr) e = UE2Grid_setColumnCount(grid, columns);
    if (e == nullptr) e = UE2Grid_setCellSize(grid, width, cellHeight);
    if (e == nullptr) e = UE2Grid_update(grid);
  }
  if (e != nullptr || x->ui.path == nullptr) return e;

  // The time line follows the path container's size and the timeline item's.
  int32_t pw = 0, ph = 0;
  if ((e = UE2MathPath_getDimensions(x->ui.path, &pw, &ph))) return e;
  const VisualExplorerEntries *en = &x->ui.entries;
  int32_t iw = en->widths[VisualExplorer_Template_Timeline], ih = en->heights[VisualExplorer_Template_Timeline];
  if (pw < 1 || ph < 1 || iw < 1 || ih < 1) return nullptr; // nothing to lay out yet
  if (x->ui.timeline == nullptr)
    e = TimeLine_createTimeLine(x->application, pw, ph, iw, ih, en->timelineY1, en->timelineY2, &x->ui.timeline);
  else
    e = TimeLine_adjust(x->ui.timeline, pw, ph, iw, ih, en->timelineY1, en->timelineY2);
  if (e == nullptr) e = TimeLine_setupPanel(x->ui.timeline, x->ui.path);
  return e;
}

UE2Error *VisualExplorer_Panel_update(VisualExplorer *x) {
  if (x == nullptr) return nullptr;
  return updateContainer(x);
}

UE2Error *VisualExplorer_Panel_setEnabled(VisualExplorer *x, int32_t on) {
  UE2Control *c = VisualExplorer_Panel_currentContainer(x);
  return c != nullptr ? UE2Control_setEnabled(c, on) : nullptr;
}

UE2Error *VisualExplorer_Panel_setFocus(VisualExplorer *x) {
  UE2Control *c = VisualExplorer_Panel_currentContainer(x);
  return c != nullptr ? UE2Control_setFocus(c) : nullptr;
}

UE2Error *VisualExplorer_Panel_setHighlight(VisualExplorer *x, int32_t index, int32_t update) {
  UE2Control *c = VisualExplorer_Panel_currentContainer(x);
  if (c == nullptr) return nullptr;
  UE2Error *e = UE2Control_setVisible(c, 0);
  if (e == nullptr) e = setHighlightOf(x, index);
  if (e == nullptr) e = UE2Control_setVisible(c, 1);
  // Off the screen (the explorer not shown yet) the focus does not take.
  if (e == nullptr) UE2Error_dropExpected(UE2Control_setFocus(c));
  if (e == nullptr && update) e = updateContainer(x);
  return e;
}

UE2Error *VisualExplorer_Panel_removeControl(VisualExplorer *x, UE2Control *control) {
  UE2Panel *p = x != nullptr ? currentPanel(x) : nullptr;
  return p != nullptr ? UE2Panel_removeControl(p, control) : nullptr;
}

UE2Error *VisualExplorer_Panel_getControlByIndex(VisualExplorer *x, int32_t index, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  UE2Panel *p = x != nullptr ? currentPanel(x) : nullptr;
  return p != nullptr ? UE2Panel_getControlByIndex(p, index, out) : nullptr;
}

UE2Error *VisualExplorer_Panel_getControls(VisualExplorer *x, UE2ControlCollection **out) {
  if (out != nullptr) *out = nullptr;
  UE2Panel *p = x != nullptr ? currentPanel(x) : nullptr;
  return p != nullptr ? UE2Panel_getControls(p, out) : nullptr;
}

UE2Error *VisualExplorer_Panel_setScrollDetails(VisualExplorer *x, int32_t a, int32_t b) {
  if (x == nullptr || x->ui.grid == nullptr || pathMode(x)) return nullptr;
  return UE2Grid_setScrollDetails(x->ui.grid, a, b);
}

UE2Error *VisualExplorer_Panel_getScrollDetails(VisualExplorer *x, int32_t *a, int32_t *b) {
  if (a != nullptr) *a = 0;
  if (b != nullptr) *b = 0;
  if (x == nullptr || x->ui.grid == nullptr || pathMode(x)) return nullptr;
  return UE2Grid_getScrollDetails(x->ui.grid, nullptr, a, nullptr, b);
}

UE2Error *VisualExplorer_Panel_enableScrollHandler(VisualExplorer *x, int32_t on) {
  if (x == nullptr || x->ui.grid == nullptr) return nullptr;
  if (pathMode(x))
    return x->ui.path != nullptr
               ? UE2MathPath_setOnScrollHandler(x->ui.path, on ? VisualExplorer_Panel_pathScrollCb : nullptr, x)
               : nullptr;
  return UE2Grid_setOnScroll2dHandler(x->ui.grid, on ? VisualExplorer_Panel_gridScrollCb : nullptr, x);
}

UE2Error *VisualExplorer_Panel_clear(VisualExplorer *x, VisualExplorer_ReturnFn returnFn) {
  if (x == nullptr) return nullptr;
  UE2Error *e = emptyContainer(x, x->ui.grid != nullptr ? &x->ui.grid->panel : nullptr, returnFn);
  if (e == nullptr) e = emptyContainer(x, x->ui.path != nullptr ? &x->ui.path->panel : nullptr, returnFn);
  for (int32_t i = 0; i < x->ui.slotCount; i++) {
    VisualExplorerSlot *s = &x->ui.slots[i];
    UE2Control_destroy(s->control);
    Pal_Mem_free(s->text);
    s->control = nullptr;
    s->text = nullptr;
  }
  return e;
}

void VisualExplorer_Panel_destroy(VisualExplorer *x) {
  if (x == nullptr) return;
  endFade(x);
  UE2Grid_destroy(x->ui.grid);
  UE2MathPath_destroy(x->ui.path);
  UE2Control_destroy(x->ui.third);
  TimeLine_destroy(x->ui.timeline);
  x->ui.grid = nullptr;
  x->ui.path = nullptr;
  x->ui.third = nullptr;
  x->ui.timeline = nullptr;
}

/* ---- forwarding ---- */

void VisualExplorer_Panel_gridSelectCb(uintptr_t, uintptr_t container, uintptr_t item, uintptr_t index, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x != nullptr && x->ui.containerSelect != nullptr)
    x->ui.containerSelect(x, (UE2Control *)container, (UE2Control *)item, (int32_t)index);
}

void VisualExplorer_Panel_gridHighlightCb(uintptr_t, uintptr_t container, uintptr_t item, uintptr_t index,
                                          void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x != nullptr && x->ui.containerHighlight != nullptr)
    x->ui.containerHighlight(x, (UE2Control *)container, (intptr_t)item, (int32_t)index);
}

void VisualExplorer_Panel_gridRangeCb(uintptr_t, uintptr_t container, uintptr_t first, uintptr_t last, uintptr_t,
                                      void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x == nullptr || x->ui.containerRange == nullptr) return;
  if ((int32_t)first < 0 || (int32_t)last < 0) return;
  x->ui.containerRange(x, (UE2Control *)container, (int32_t)first, (int32_t)last);
}

void VisualExplorer_Panel_gridScrollCb(uintptr_t, uintptr_t container, uintptr_t event, uintptr_t a, uintptr_t b,
                                       uintptr_t c, uintptr_t d, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x != nullptr && x->ui.containerScroll != nullptr)
    x->ui.containerScroll(x, (UE2Control *)container, (int32_t)event, (int32_t)a, (int32_t)b, (int32_t)c,
                          (int32_t)d);
}

void VisualExplorer_Panel_pathHighlightCb(uintptr_t application, uintptr_t container, uintptr_t item,
                                          uintptr_t index, void *data) {
  VisualExplorer_Panel_gridHighlightCb(application, container, item, index, data);
}

void VisualExplorer_Panel_pathRangeCb(uintptr_t, uintptr_t container, uintptr_t first, uintptr_t last, uintptr_t,
                                      void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x != nullptr && x->ui.containerRange != nullptr)
    x->ui.containerRange(x, (UE2Control *)container, (int32_t)first, (int32_t)last);
}

void VisualExplorer_Panel_pathScrollCb(uintptr_t, uintptr_t container, uintptr_t value, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x != nullptr && x->ui.containerScroll != nullptr)
    x->ui.containerScroll(x, (UE2Control *)container, (int32_t)value, 0, 0, 0, 0);
}

void VisualExplorer_Panel_pathSelectCb(uintptr_t application, uintptr_t container, uintptr_t item, uintptr_t index,
                                       void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  UE2Control *control = (UE2Control *)item;
  if (x == nullptr || x->ui.containerSelect == nullptr || control == nullptr) return;
  int32_t band = TimeLine_BandNone;
  UE2Error_report(TimeLine_getBandForControl(x->ui.timeline, control, &band));
  if (band == TimeLine_BandFront) {
    if (x->ui.path != nullptr) UE2Error_report(UE2MathPath_pauseAnimation(x->ui.path));
    x->ui.containerSelect(x, (UE2Control *)container, control, (int32_t)index);
    return;
  }
  // An item further back only flashes: its background fades out once the
  // path has settled.
  endFade(x);
  int32_t settle = 0;
  if (x->ui.path != nullptr) UE2Error_report(UE2MathPath_getSettleAnimationDuration(x->ui.path, &settle));
  UE2Animation *delay = nullptr, *fade = nullptr, *both = nullptr;
  UE2Error *e = UE2Control_setBackgroundProperties(control, 2, 255, 0);
  if (e == nullptr) e = UE2Animation_createDelay((void *)application, settle > 0 ? (uint32_t)settle : 0, &delay);
  if (e == nullptr) e = UE2PropertyAnimation_create((void *)application, nullptr, &fade);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(fade, 300);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(fade, control);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(fade, 57, 255, 0);
  if (e == nullptr) e = UE2Animation_composeSequential(delay, fade, &both);
  if (e == nullptr) {
    UE2Control_addRef(control);
    x->ui.fadePanel = control;
    x->ui.fadeAnimation = both;
    both = nullptr;
    e = UE2Animation_start(x->ui.fadeAnimation, highlightFadeComplete, x);
    if (e != nullptr) endFade(x);
  }
  UE2Animation_destroy(delay);
  UE2Animation_destroy(fade);
  UE2Animation_destroy(both);
  UE2Error_report(e);
}

void highlightFadeComplete(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x == nullptr || (event != 2 && event != 3)) return;
  // A fade the explorer no longer holds (stopped and replaced) is not ours.
  if (x->ui.fadeAnimation == nullptr || x->ui.fadeAnimation != (UE2Animation *)animation)
    return;
  UE2Animation_destroy(x->ui.fadeAnimation);
  x->ui.fadeAnimation = nullptr;
  UE2Control_destroy(x->ui.fadePanel);
  x->ui.fadePanel = nullptr;
}

void VisualeExplorer_Panel_onMouseCb(uintptr_t, uintptr_t container, uintptr_t kind, uintptr_t pointer,
                                     void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x == nullptr || pointer == 0) return;
  relayPinch(x, (UE2Control *)container, (int32_t)kind, (const ControlEvent_Pointer *)pointer);
}
