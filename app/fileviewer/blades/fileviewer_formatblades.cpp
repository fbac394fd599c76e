// The single-control format blades the editing blades open: the colour
// picker, the line style blades and the cell alignment and size blades.
#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/format_blades.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/blades/option_ids.h"
#include "ui/component/ue2_error.h"

namespace {

UE2Error *invalidApp(const char *text) { return UE2Error_create(nullptr, 0, UE2Error_BadArgument, text, nullptr); }

} // namespace

// Only makes the picker and leaves showing it to the caller, unlike the line style and cell
// functions below. A null record is an error here, whereas those functions return null for it.
UE2Error *createColourPickerBlade(UE2FileViewerApp *app, int kind) {
  if (app == nullptr) return invalidApp("createColourPickerBlade invalid params");
  // The kind counts only while a picker exists, so the field is tested first. With a kind 2 picker
  // kept, a call for 2 returns at once, while a call for 3 replaces it.
  if (app->colourPickerBlade != nullptr && app->colourPickerKind == kind) return nullptr;
  if (app->colourPickerBlade != nullptr) {
    // A picker made for the other target leaves the manager before it goes,
    // so that the stack never holds a destroyed blade.
    ColourPickerBlade *old = app->colourPickerBlade;
    // Cleared before the two calls below, so that nothing they run can reach the old picker
    // through the record; the local pointer keeps it for them.
    app->colourPickerBlade = nullptr;
    // A failed removal is reported rather than returned, so the old picker is still destroyed and
    // the new one still made.
    UE2Error_report(BladeManager_removeBlade(app->blades.bladeManager, &old->base));
    ColourPickerBlade_destroy(old);
  }
  UE2Error *e = ColourPickerBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, kind, nullptr, app,
                                         &app->colourPickerBlade);
  // Recorded only on success, so the kind changes only together with a picker that was really
  // made.
  if (e == nullptr) app->colourPickerKind = kind;
  return e;
}

// Each case makes its blade only when its field is empty, so option 34 chosen again while the line
// type blade is kept shows that same blade.
UE2Error *UE2FileViewerApp_showLineStyleBlade(UE2FileViewerApp *app, int optionId) {
  if (app == nullptr) return nullptr;
  Blade *blade = nullptr;
  UE2Error *e = nullptr;
  switch (optionId) {
  case FileViewerOption_LineCapping:
    if (app->lineCappingBlade == nullptr)
      e = LineCappingBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app,
                                  &app->lineCappingBlade);
    if (app->lineCappingBlade != nullptr) blade = &app->lineCappingBlade->base;
    break;
  case FileViewerOption_LineType:
    if (app->lineTypeBlade == nullptr)
      e = LineTypeBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app, &app->lineTypeBlade);
    if (app->lineTypeBlade != nullptr) blade = &app->lineTypeBlade->base;
    break;
  case FileViewerOption_LineThickness:
    if (app->lineThicknessBlade == nullptr)
      e = LineThicknessBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app,
                                    &app->lineThicknessBlade);
    if (app->lineThicknessBlade != nullptr) blade = &app->lineThicknessBlade->base;
    break;
  default: return nullptr;
  }
  // A creation error skips the show and is returned as it is. The pointer test covers a field
  // still empty after the switch.
  if (e == nullptr && blade != nullptr) e = BladeManager_showBlade(app->blades.bladeManager, blade);
  return e;
}

// Works as the line style function does, for 42 and 43; any other id returns before the blade
// manager is touched.
UE2Error *UE2FileViewerApp_showCellBlade(UE2FileViewerApp *app, int optionId) {
  if (app == nullptr) return nullptr;
  Blade *blade = nullptr;
  UE2Error *e = nullptr;
  if (optionId == FileViewerOption_CellAlignment) {
    if (app->alignBlade == nullptr)
      e = AlignBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app, &app->alignBlade);
    if (app->alignBlade != nullptr) blade = &app->alignBlade->base;
  } else if (optionId == FileViewerOption_CellSize) {
    if (app->cellDimensionsBlade == nullptr)
      e = CellDimensionsBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app,
                                     &app->cellDimensionsBlade);
    if (app->cellDimensionsBlade != nullptr) blade = &app->cellDimensionsBlade->base;
  } else {
    return nullptr;
  }
  if (e == nullptr && blade != nullptr) e = BladeManager_showBlade(app->blades.bladeManager, blade);
  return e;
}

// Never makes the blade: without one there is nothing to refresh, and that counts as success, so
// callers need not check first.
UE2Error *UE2FileViewerApp_refreshCellDimensions(UE2FileViewerApp *app) {
  if (app == nullptr || app->cellDimensionsBlade == nullptr) return nullptr;
  return CellDimensionsBlade_updateSelection(app->cellDimensionsBlade);
}
