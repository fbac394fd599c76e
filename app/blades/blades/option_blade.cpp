// The option blade.
#include "app/blades/blades/option_blade.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Takes a null blade, so callers can report a bad blade argument through it; the error is then
// made with a null application.
UE2Error *bladeError(OptionBlade *blade, const char *text) {
  return Blades_error(blade != nullptr ? blade->base.application : nullptr, text);
}

// The grid's callbacks, passed on with the blade.
void gridSelect(OptionGrid *, int optionId, void *data) {
  // data is the OptionBlade that OptionBlade_create gave the grid. The owner sees the blade and
  // its own ownerData, never the grid. selectCallback is called without a test because
  // OptionBlade_create refuses a null one.
  OptionBlade *b = (OptionBlade *)data;
  b->selectCallback(b, optionId, b->base.ownerData);
}
void gridDragEnter(OptionGrid *, int optionId, void *data) {
  OptionBlade *b = (OptionBlade *)data;
  // The drag callbacks and the mouse callback are optional, so each is tested before its call and
  // a missing one drops the event.
  if (b->dragEnterCallback != nullptr) b->dragEnterCallback(b, optionId, b->base.ownerData);
}
void gridDrop(OptionGrid *, int optionId, void *data) {
  OptionBlade *b = (OptionBlade *)data;
  if (b->dragDropCallback != nullptr) b->dragDropCallback(b, optionId, b->base.ownerData);
}
void gridDragExit(OptionGrid *, int optionId, void *data) {
  OptionBlade *b = (OptionBlade *)data;
  if (b->dragExitCallback != nullptr) b->dragExitCallback(b, optionId, b->base.ownerData);
}
void gridDrag(OptionGrid *, UE2Control *dragged, int optionId, int kind, const ControlEvent_Pointer *event, void *data) {
  OptionBlade *b = (OptionBlade *)data;
  if (b->optionMouseCallback != nullptr) b->optionMouseCallback(b, dragged, optionId, kind, event, b->base.ownerData);
}

// The height of the blade panel for a number of rows.
UE2Error *heightForRows(UE2Application *application, int rows, int32_t *height) {
  // One row and any count other than 2 or 3 take the one-line style, so a grid reporting 4 rows
  // would still get the one-line height.
  const char *name = rows == 2 ? "blade.two-line" : rows == 3 ? "blade.three-line" : "blade.one-line";
  UE2Panel *panel = nullptr;
  int32_t w = 0;
  // The height comes from the named style: a temporary panel is created with it, measured and
  // destroyed again. The destroy also runs after an error.
  UE2Error *e = UE2Panel_create(application, name, 0, 0, 0, &panel);
  if (e == nullptr) e = UE2Control_getDimensions((UE2Control *)panel, &w, height);
  UE2Panel_destroy(panel);
  return e;
}

// Keeps the grid's row count and the blade's height in step. The grid is changed first, so an
// error from the later steps leaves it with the new count while the blade keeps its old height.
UE2Error *updateBladeRows(OptionBlade *b, int rows) {
  UE2Error *e = OptionGrid_setRowCount(b->optionGrid, rows);
  int32_t height = 0;
  if (e == nullptr) e = heightForRows(b->base.application, rows, &height);
  if (e == nullptr) e = Blade_updateBladeSize(&b->base, height);
  return e;
}

// The resize handler given to the base blade. It ignores the two sizes passed in and reads
// screenWidth and height from the blade. OptionBlade_create also calls it once for the first
// layout.
UE2Error *optionBladeResize(Blade *blade, int32_t, int32_t) {
  OptionBlade *b = (OptionBlade *)blade;
  UE2Error *e = nullptr;
  // Only a blade set to automatic rows recounts them here. With a fixed count the grid keeps its
  // rows, whatever the new width.
  if (b->autoRows) {
    int rows = 1;
    e = OptionGrid_getRowsForWidth(b->optionGrid, blade->screenWidth, &rows);
    if (e == nullptr) e = updateBladeRows(b, rows);
  }
  if (e == nullptr) e = Blade_baseResize(blade);
  // The grid comes last because it takes blade->height, which must be read after the row update
  // and the base resize have run.
  if (e == nullptr) e = OptionGrid_resize(b->optionGrid, blade->screenWidth, blade->height);
  return e;
}

void optionBladeDestroy(Blade *blade) {
  // This cast, like the one in optionBladeResize, needs base to stay the first member of
  // OptionBlade.
  OptionBlade *b = (OptionBlade *)blade;
  {
    // Destroying runs whether or not redraw could be held.
    Blades_RedrawHold hold(blade->application);
    // The inner block ends the redraw hold before b is freed. The grid goes after the base, and
    // its pointer may still be null here if OptionBlade_create failed early.
    Blade_baseDestroy(blade);
    OptionGrid_destroy(b->optionGrid);
    b->optionGrid = nullptr;
  }
  Pal_Mem_free(b);
}

} // namespace

UE2Error *OptionBlade_create(UE2Application *application, const char *name, UE2Control *window,
                             Blade_DismissCallback dismissCallback, OptionBlade_OptionCallback selectCallback,
                             OptionBlade_OptionCallback dragEnterCallback, OptionBlade_OptionCallback dragDropCallback,
                             OptionBlade_OptionCallback dragExitCallback, OptionBlade_MouseCallback optionMouseCallback,
                             int gridStyle, void *ownerData, OptionBlade **out) {
  // out is cleared before any check, so a caller that passed one finds null there after every
  // failure.
  if (out != nullptr) *out = nullptr;
  // Only these three are required here. The name, the window and the other callbacks go on
  // unchecked.
  if (application == nullptr || selectCallback == nullptr || out == nullptr)
    return Blades_error(application, "OptionBlade_create invalid params");
  // Zeroed memory matters: until they are set, the grid and the callbacks read as null and
  // autoRows as off.
  OptionBlade *b = (OptionBlade *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) return Blades_error(application, "OptionBlade_create calloc failed");
  UE2Error *e = Blade_baseInitialise(application, name, "blade.option", window, dismissCallback, &b->base, ownerData,
                                     nullptr, optionBladeResize, optionBladeDestroy, nullptr);
  // Any style other than narrow or wide becomes 0 instead of being refused.
  int style = gridStyle == OptionGrid_StyleNarrow || gridStyle == OptionGrid_StyleWide ? gridStyle : 0;
  if (e == nullptr)
    e = OptionGrid_create(application, gridSelect, gridDragEnter, gridDrop, gridDragExit, gridDrag, style, b,
                          &b->optionGrid);
  if (e == nullptr) e = OptionGrid_addToPanel(b->base.contentPanel, b->optionGrid);
  if (e == nullptr) {
    // The grid already holds b as its data, and its callbacks find the owner's functions through
    // these fields.
    b->selectCallback = selectCallback;
    b->dragEnterCallback = dragEnterCallback;
    b->dragDropCallback = dragDropCallback;
    b->dragExitCallback = dragExitCallback;
    b->optionMouseCallback = optionMouseCallback;
    e = optionBladeResize(&b->base, b->base.screenWidth, b->base.screenHeight);
  }
  if (e != nullptr) {
    // Failure takes the same route as OptionBlade_destroy, so whatever was built so far is taken
    // down in one place.
    Blade_destroy(&b->base);
    return e;
  }
  *out = b;
  return nullptr;
}

void OptionBlade_destroy(OptionBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base);
}

UE2Error *OptionBlade_setRowCount(OptionBlade *blade, int rows) {
  // Accepts 1, 2 or 3 fixed rows, or -1 for as many as the screen width calls for.
  if (blade == nullptr || (rows != 1 && rows != 2 && rows != 3 && rows != -1))
    return bladeError(blade, "OptionBlade_setRowCount invalid params");
  UE2Error *e = nullptr;
  if (rows == -1) {
    // Set before the grid is asked, so later resizes recount the rows even if this call fails.
    blade->autoRows = 1;
    e = OptionGrid_getRowsForWidth(blade->optionGrid, blade->base.screenWidth, &rows);
    if (e != nullptr) return e;
  }
  int present = 0;
  if ((e = OptionGrid_getRowCount(blade->optionGrid, &present)) != nullptr) return e;
  // The blade is resized only on a real change. With -1, a grid that shows 1 row and reports 3 for
  // the width goes to updateBladeRows with 3; if it already shows 3, nothing is done.
  return rows != present ? updateBladeRows(blade, rows) : nullptr;
}

UE2Error *OptionBlade_addOptions(OptionBlade *blade, const GridOptionProperties *options, unsigned count) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_addOptions invalid params");
  // Adding options updates neither rows nor height here. With automatic rows, the count is worked
  // out again at the next resize or by OptionBlade_setRowCount with -1.
  return OptionGrid_addOptionsWithProperties(blade->optionGrid, options, count, GridOption_Interactive);
}

UE2Error *OptionBlade_addDraggableOptions(OptionBlade *blade, const GridOptionProperties *options, unsigned count) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_addOptions invalid params");
  UE2Error *e = OptionGrid_addOptionsWithProperties(blade->optionGrid, options, count,
                                                    GridOption_Interactive | GridOption_Draggable);
  // Clipping goes off for the whole blade, so an option can be drawn past the panel edges while
  // dragged. If this step fails, the options have already been added.
  if (e == nullptr) e = OptionBlade_setClipping(blade, 0);
  return e;
}

UE2Error *OptionBlade_addOption(OptionBlade *blade, const char *imageName, int captionId, int optionId, int separator) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_addOption invalid params");
  // Only separators 1 and 2 reach the grid; any other value, such as 3, is passed as 0.
  return OptionGrid_addOption(blade->optionGrid, imageName, captionId, optionId,
                              separator == 1 || separator == 2 ? separator : 0);
}

UE2Error *OptionBlade_addSpacer(OptionBlade *blade) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_addSpacer invalid params");
  return OptionGrid_addSpacer(blade->optionGrid);
}

UE2Error *OptionBlade_removeOption(OptionBlade *blade, int optionId) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_removeOption invalid param");
  return OptionGrid_removeOption(blade->optionGrid, optionId);
}

UE2Error *OptionBlade_enableOption(OptionBlade *blade, int optionId, int enabled) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_enableOption invalid params");
  return OptionGrid_enableOption(blade->optionGrid, optionId, enabled);
}

UE2Error *OptionBlade_setVisibleOption(OptionBlade *blade, int optionId, int visible) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_setVisibleOption invalid params");
  return OptionGrid_setVisibleOption(blade->optionGrid, optionId, visible);
}

UE2Error *OptionBlade_updateOptionImage(OptionBlade *blade, const char *imageName, int optionId) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_updateOptionImage invalid optionBlade");
  return OptionGrid_updateOptionImage(blade->optionGrid, imageName, optionId);
}

UE2Error *OptionBlade_applyEffectToOption(OptionBlade *blade, int optionId, void *effect) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_applyEffectToOption invalid params");
  return OptionGrid_applyEffectToOption(blade->optionGrid, optionId, effect);
}

int OptionBlade_doesContainOption(OptionBlade *blade, int optionId) {
  // A null blade counts as not containing the option, since there is no error to return.
  return blade != nullptr && OptionGrid_doesContainOption(blade->optionGrid, optionId);
}

UE2Error *OptionBlade_getOptionControl(OptionBlade *blade, int optionId, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (blade == nullptr) return bladeError(blade, "OptionBlade_getOptionControl invalid params");
  // A null out is not refused here but passed on to the grid.
  return OptionGrid_getOptionControl(blade->optionGrid, optionId, out);
}

UE2Error *OptionBlade_getDraggedOptionPosition(OptionBlade *blade, int optionId, int *x, int *y, int *width,
                                               int *height) {
  // With a null blade the four results are left untouched, so they hold nothing useful unless the
  // call succeeds.
  if (blade == nullptr) return bladeError(blade, "OptionBlade_getDraggedOptionPosition invalid params");
  return OptionGrid_getDraggedOptionPosition(blade->optionGrid, optionId, x, y, width, height);
}

UE2Error *OptionBlade_getOptionRenderBounds(OptionBlade *blade, int optionId, int *x, int *y, int *width, int *height) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_getOptionRenderBounds invalid params");
  return OptionGrid_getOptionRenderBounds(blade->optionGrid, optionId, x, y, width, height);
}

UE2Error *OptionBlade_getRowsForWidth(OptionBlade *blade, int width, int *out) {
  if (out != nullptr) *out = 0;
  if (blade == nullptr) return bladeError(blade, "OptionBlade_getRowsForWidth invalid params");
  return OptionGrid_getRowsForWidth(blade->optionGrid, width, out);
}

UE2Error *OptionBlade_makeControlDroppable(OptionBlade *blade, UE2Control *control, int optionId) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_makeControlDroppable invalid params");
  return OptionGrid_makeControlDroppable(blade->optionGrid, control, optionId);
}

UE2Error *OptionBlade_setClipping(OptionBlade *blade, int on) {
  if (blade == nullptr) return bladeError(blade, "OptionBlade_setClipping invalid params");
  // Both the content panel and the blade panel around it must change, as either one alone would
  // still cut off its children. If the first call fails, the second panel keeps its setting.
  UE2Error *e = UE2Panel_setClipping(blade->base.contentPanel, on);
  if (e == nullptr) e = UE2Panel_setClipping(blade->base.panel, on);
  return e;
}

UE2Error *OptionBlade_getControl(OptionBlade *blade, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (blade == nullptr || out == nullptr) return bladeError(blade, "OptionBlade_getControl invalid params");
  // The caller receives its own reference to the panel and has to release it; the blade keeps the
  // one it had.
  UE2Control_addRef((UE2Control *)blade->base.panel);
  *out = (UE2Control *)blade->base.panel;
  return nullptr;
}

UE2Error *OptionBlade_hitTest(OptionBlade *blade, int x, int y, int *out) {
  if (out != nullptr) *out = 0;
  if (blade == nullptr || out == nullptr) return bladeError(blade, "OptionBlade_hitTest invalid params");
  // The hit goes through a local int32_t and is copied to out even when the call fails, so check
  // the error before using it.
  int32_t hit = 0;
  UE2Error *e = UE2Control_hitTest((UE2Control *)blade->base.panel, x, y, &hit);
  *out = hit;
  return e;
}
