// The editing blades: which blade the selection gets, the option tables,
// the capabilities and the hidden and dismissed callbacks.
#include "app/fileviewer/blades/fileviewer_blades.h"

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/blades/scrapbook_blade.h"
#include "app/blades/blades/text_format_blades.h"
#include "app/blades/option_ids.h"
#include "app/blades/popups/context_popup.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/graphics/ue2_effect.h"

namespace {

// This code decides which editing blade fits the current selection, builds it from an option
// table, keeps its options in step with what the selection allows and frees it after hiding.
// Blades live in slots of the application record: a null slot means not built, and the create
// functions fill it. Showing and hiding go through the blade manager, whose hidden callback clears
// the slot and destroys the blade, so a blade pointer must not be kept across a hide.
// updateBladesForCapabilities spreads one capability mask over the blades, the popup and the top
// bar. initialiseBlades has to run first, since without a manager nothing is shown, and
// destroyBlades ends it all.
int isShowing(UE2FileViewerApp *app, void *blade) {
  return blade != nullptr && BladeManager_isShowing(app->blades.bladeManager, (Blade *)blade);
}

// Hiding through here also means freeing for most blades: bladeHiddenCallback clears the slot and
// destroys the blade. Callers must read the slot again rather than reuse the pointer.
UE2Error *hideBlade(UE2FileViewerApp *app, void *blade) {
  return BladeManager_hideBlade(app->blades.bladeManager, (Blade *)blade, bladeHiddenCallback);
}

int wordOrSlides(const UE2FileViewerApp *app) {
  return app->blades.fileType == BladeFile_Word || app->blades.fileType == BladeFile_Slides;
}

// Replaces the empty scrapbook image of the tables once there is a scrap.
const char *scrapImage = "blade-actions-scrapbook";

// Builds an option blade of the application from its table, sized to the
// screen.
UE2Error *makeOptionBlade(UE2FileViewerApp *app, const char *name, Blade_DismissCallback dismiss,
                          OptionBlade_OptionCallback select, int drag, int gridStyle,
                          const GridOptionProperties *table, unsigned count, OptionBlade **out) {
  OptionBlade *b = nullptr;
  // The three drag callbacks are given together or not at all. Only the selection blades ask for
  // them.
  UE2Error *e = OptionBlade_create(app->application, name, app->blades.mainWindow, dismiss, select,
                                   drag ? selectionBladeDragEnterCallback : nullptr,
                                   drag ? selectionBladeDragDropCallback : nullptr,
                                   drag ? selectionBladeDragExitCallback : nullptr, nullptr, gridStyle, app, &b);
  if (e == nullptr) e = OptionBlade_addOptions(b, table, count);
  if (e == nullptr) e = Blade_resize(&b->base, app->blades.screenWidth, app->blades.screenHeight);
  // Whichever step failed, b is destroyed here and out stays untouched, so the caller has nothing
  // to free.
  if (e != nullptr) {
    OptionBlade_destroy(b);
    return e;
  }
  *out = b;
  return nullptr;
}

} // namespace

// Fills the fields in their declared order; the last one is 0 for all the tables below.
#define OPTION(image, label, id, separator) {image, label, id, separator, 0}

// The length is written twice, in the array bound and as a literal where the blade is made (6 in
// createInsertionBlade). Both must change together: too small a count drops the last options, and
// too large a one reads past the table.
const GridOptionProperties FileViewerBlades_insertionOptions[6] = {
    OPTION("blade-actions-format", 75, FileViewerOption_InsertionFormat, 1),
    OPTION("blade-actions-textedit", 76, FileViewerOption_InsertionEditText, 1),
    OPTION("blade-actions-paste", 79, FileViewerOption_InsertionPaste, 1),
    OPTION("blade-actions-add", 112, FileViewerOption_InsertionAdd, 1),
    OPTION("spacer", 0, FileViewerOption_Spacer, 0),
    OPTION("blade-actions-empty-scrapbook", 80, FileViewerOption_InsertionScrapbook, 2)};
const GridOptionProperties FileViewerBlades_selectionOptions[6] = {
    OPTION("blade-actions-format", 75, FileViewerOption_Format, 1),
    OPTION("blade-actions-textedit", 76, FileViewerOption_EditText, 1),
    OPTION("blade-actions-cutPaste", 100, FileViewerOption_CutCopyPaste, 1),
    OPTION("blade-actions-add", 112, FileViewerOption_Add, 1),
    OPTION("spacer", 0, FileViewerOption_Spacer, 0),
    OPTION("blade-actions-empty-scrapbook", 80, FileViewerOption_Scrapbook, 2)};
// A sheet's blade has five options and no scrapbook among them, which is why setSelectionBlade
// doesn't set the scrap image on it.
const GridOptionProperties FileViewerBlades_spreadsheetSelectionOptions[5] = {
    OPTION("blade-actions-cell-format", 75, FileViewerOption_CellFormat, 1),
    OPTION("blade-actions-insert-row-column", 77, FileViewerOption_CellInsertRowColumn, 1),
    OPTION("blade-actions-cell-edit", 76, FileViewerOption_CellEdit, 1),
    OPTION("blade-actions-cutPaste", 100, FileViewerOption_CellCutCopyPaste, 1),
    OPTION("spacer", 0, FileViewerOption_Spacer, 0)};
// Shapes have neither a format nor a text edit option here. Cut and paste uses the same option id
// as the general selection blade, so updateBladesForCapabilities sets it on both.
const GridOptionProperties FileViewerBlades_autoshapesSelectionOptions[6] = {
    OPTION("blade-actions-line-properties", 106, FileViewerOption_LineProperties, 1),
    OPTION("blade-actions-shape-colour", 111, FileViewerOption_ShapeColour, 1),
    OPTION("blade-actions-shape-arrange", 110, FileViewerOption_ShapeArrange, 1),
    OPTION("blade-actions-cutPaste", 100, FileViewerOption_CutCopyPaste, 0),
    OPTION("spacer", 0, FileViewerOption_Spacer, 0),
    OPTION("blade-actions-empty-scrapbook", 80, FileViewerOption_Scrapbook, 2)};
// updateBladesForCapabilities switches shape, image and photo separately, so the blade may open
// with only some of them usable.
const GridOptionProperties FileViewerBlades_addOptions[3] = {
    OPTION("blade-actions-insert-shape", 101, FileViewerOption_InsertShape, 1),
    OPTION("blade-actions-insert-image", 113, FileViewerOption_InsertImage, 1),
    OPTION("blade-actions-insert-photo", 114, FileViewerOption_InsertPhoto, 0)};
const GridOptionProperties FileViewerBlades_spreadsheetFormatOptions[4] = {
    OPTION("blade-actions-text-format", 93, FileViewerOption_CellTextFormat, 1),
    OPTION("blade-actions-alignment", 90, FileViewerOption_CellAlignment, 1),
    OPTION("blade-actions-cell-size", 91, FileViewerOption_CellSize, 1),
    OPTION("blade-actions-number-format", 381, FileViewerOption_CellNumberFormat, 0)};
// The order here is only the order on the grid. insertRowCol works from the numeric distance
// between the ids, so it is the ids that must stay consecutive.
const GridOptionProperties FileViewerBlades_rowColOptions[6] = {
    OPTION("blade-actions-insert-row-above", 0, FileViewerOption_InsertRowAbove, 0),
    OPTION("blade-actions-insert-row-below", 0, FileViewerOption_InsertRowBelow, 0),
    OPTION("blade-actions-insert-column-left", 0, FileViewerOption_InsertColumnLeft, 0),
    OPTION("blade-actions-insert-column-right", 0, FileViewerOption_InsertColumnRight, 0),
    OPTION("blade-actions-delete-row", 0, FileViewerOption_DeleteRow, 0),
    OPTION("blade-actions-delete-column", 0, FileViewerOption_DeleteColumn, 0)};
const GridOptionProperties FileViewerBlades_linePropertiesOptions[4] = {
    OPTION("blade-actions-line-type", 211, FileViewerOption_LineType, 1),
    OPTION("blade-actions-line-colour", 81, FileViewerOption_LineColour, 1),
    OPTION("blade-actions-line-thickness", 108, FileViewerOption_LineThickness, 1),
    OPTION("spacer", 0, FileViewerOption_Spacer, 0)};
// arrangeDeclaration turns each of these ids into its z-order word, so a new entry needs a case
// there too.
const GridOptionProperties FileViewerBlades_arrangeOptions[4] = {
    OPTION("blade-actions-shape-arrange-back", 0, FileViewerOption_ArrangeBack, 0),
    OPTION("blade-actions-shape-arrange-backward", 0, FileViewerOption_ArrangeBackward, 0),
    OPTION("blade-actions-shape-arrange-forward", 0, FileViewerOption_ArrangeForward, 0),
    OPTION("blade-actions-shape-arrange-front", 0, FileViewerOption_ArrangeFront, 0)};
const GridOptionProperties FileViewerBlades_autoshapesOptions[15] = {
    OPTION("autoshapes-diamond", 0, FileViewerOption_ShapeDiamond, 0),
    OPTION("autoshapes-ellipsewedgecallout", 0, FileViewerOption_ShapeEllipseCallout, 0),
    OPTION("autoshapes-rectwedgecallout", 0, FileViewerOption_ShapeRectCallout, 0),
    OPTION("autoshapes-pentagon", 0, FileViewerOption_ShapePentagon, 0),
    OPTION("autoshapes-star", 0, FileViewerOption_ShapeStar, 0),
    OPTION("autoshapes-ellipse", 0, FileViewerOption_ShapeEllipse, 0),
    OPTION("autoshapes-isocelestriangle", 0, FileViewerOption_ShapeTriangle, 0),
    OPTION("autoshapes-righttriangle", 0, FileViewerOption_ShapeRightTriangle, 0),
    OPTION("autoshapes-arrow", 0, FileViewerOption_ShapeArrow, 0),
    OPTION("autoshapes-leftrightarrow", 0, FileViewerOption_ShapeLeftRightArrow, 0),
    OPTION("autoshapes-textbox", 0, FileViewerOption_ShapeTextBox, 0),
    OPTION("autoshapes-line", 0, FileViewerOption_ShapeLine, 0),
    OPTION("autoshapes-linewitharrow", 0, FileViewerOption_ShapeLineArrow, 0),
    OPTION("autoshapes-rect", 0, FileViewerOption_ShapeRect, 0),
    OPTION("autoshapes-roundrect", 0, FileViewerOption_ShapeRoundRect, 0)};
const GridOptionProperties FileViewerBlades_ccpOptions[3] = {
    OPTION("callout-cut", 78, FileViewerOption_Cut, 0),
    OPTION("callout-copy", 99, FileViewerOption_Copy, 0),
    OPTION("callout-paste", 79, FileViewerOption_Paste, 0)};

#undef OPTION

// The answer decides two things: whether the scrapbook option shows the filled image and whether
// paste can be enabled.
int UE2FileViewerApp_hasScrap(UE2FileViewerApp *app) {
  return app != nullptr && ScrapbookBlade_getScrap(app->scrapbookBlade) != nullptr;
}

/* ---- the selection and insertion blades ---- */

// A record without a blade manager has no blades to show or hide.
UE2Error *UE2FileViewerApp_setSelectionBlade(UE2FileViewerApp *app, int on) {
  if (app == nullptr || app->blades.layoutSize == 600 || app->blades.bladeManager == nullptr) return nullptr;
  if (!on) {
    // Only a blade that is on show is hidden, and bladeHiddenCallback then destroys it and clears
    // currentSelectionBlade. A later call with on set builds it anew.
    if (isShowing(app, app->currentSelectionBlade)) return hideBlade(app, app->currentSelectionBlade);
    return nullptr;
  }
  // target points at the slot, not the blade, so the code below can test, fill and show whichever
  // kind was chosen. The file type is tested before the shape bit: a sheet gets the spreadsheet
  // blade even if the mask has the shape bit.
  OptionBlade **target = &app->selectionBlade;
  const GridOptionProperties *table = FileViewerBlades_selectionOptions;
  unsigned count = 6;
  const char *name = "Selection Blade";
  OptionBlade_OptionCallback select = selectionBladeCallback;
  if (app->blades.fileType == BladeFile_Sheet) {
    target = &app->spreadsheetSelectionBlade, table = FileViewerBlades_spreadsheetSelectionOptions, count = 5;
    name = "Spreadsheet Selection Blade", select = selectionSpreadsheetBladeCallback;
  } else if (app->selectionCapabilities & BladeCap_Shape) {
    target = &app->autoshapesSelectionBlade, table = FileViewerBlades_autoshapesSelectionOptions, count = 6;
    name = "Autoshapes Selection Blade", select = selectionAutoshapesBladeCallback;
  }
  // Noted before currentSelectionBlade is overwritten. When the selection on a slide moves from
  // text to a shape, previous is the general blade and target the autoshapes slot; with no change
  // of kind it is null and nothing is hidden.
  OptionBlade *previous = app->currentSelectionBlade != *target ? app->currentSelectionBlade : nullptr;
  UE2Error *e = nullptr;
  if (*target == nullptr) {
    OptionBlade *b = nullptr;
    e = makeOptionBlade(app, name, nullptr, select, 1, app->bladeStyle, table, count, &b);
    if (e == nullptr && target == &app->autoshapesSelectionBlade && app->blades.fileType == BladeFile_Word) {
      // Word documents don't get these three options. They are disabled once, at creation, and
      // that lasts because updateBladesForCapabilities touches only option 13 of this blade.
      const int wordOff[] = {32, 37, 38};
      for (int id : wordOff)
        if (e == nullptr) e = OptionBlade_enableOption(b, id, 0);
    }
    // Only the general blade has an add option, and it is visible for Word and slide documents
    // alone.
    if (e == nullptr && target == &app->selectionBlade)
      e = OptionBlade_setVisibleOption(b, FileViewerOption_Add, wordOrSlides(app));
    if (e == nullptr && target != &app->spreadsheetSelectionBlade && UE2FileViewerApp_hasScrap(app))
      e = OptionBlade_updateOptionImage(b, scrapImage, FileViewerOption_Scrapbook);
    // The slot is still empty here, so destroying b leaves no stale pointer in the record.
    if (e != nullptr) {
      OptionBlade_destroy(b);
      return e;
    }
    *target = b;
  }
  // Set before the old blade is hidden. bladeHiddenCallback clears currentSelectionBlade only if
  // it still names the blade being hidden, so the new value survives.
  app->currentSelectionBlade = *target;
  if (previous != nullptr && isShowing(app, previous)) {
    e = hideBlade(app, previous);
    if (e != nullptr) return e;
  }
  // An open scrapbook keeps the selection blade from being shown over it. The blade is ready in
  // its slot, and a later call can show it.
  if (!isShowing(app, *target) && !isShowing(app, app->scrapbookBlade))
    return BladeManager_showBlade(app->blades.bladeManager, &(*target)->base);
  return nullptr;
}

UE2Error *createInsertionBlade(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  UE2Error *e = nullptr;
  // Only the building is done once. The steps after it run on each call, since the file type, the
  // capabilities, the scrap and the screen size may have changed.
  if (app->insertionBlade == nullptr) {
    OptionBlade *b = nullptr;
    e = makeOptionBlade(app, "Insertion Blade", nullptr, insertionBladeCallback, 0, app->bladeStyle,
                        FileViewerBlades_insertionOptions, 6, &b);
    if (e != nullptr) return e;
    app->insertionBlade = b;
  }
  e = OptionBlade_setVisibleOption(app->insertionBlade, FileViewerOption_InsertionAdd, wordOrSlides(app));
  // This works through app->insertionBlade, so the slot has to be filled before the call;
  // otherwise the new blade would be passed over as null.
  if (e == nullptr) e = updateBladesForCapabilities(app, app->selectionCapabilities);
  if (e == nullptr && UE2FileViewerApp_hasScrap(app))
    e = OptionBlade_updateOptionImage(app->insertionBlade, scrapImage, FileViewerOption_InsertionScrapbook);
  if (e == nullptr) e = Blade_resize(&app->insertionBlade->base, app->blades.screenWidth, app->blades.screenHeight);
  return e;
}

UE2Error *UE2FileViewerApp_setInsertionBlade(UE2FileViewerApp *app, int on) {
  if (app == nullptr || app->blades.layoutSize == 600 || app->blades.bladeManager == nullptr) return nullptr;
  // The text entry opens on the caret shortly: the blade waits for it.
  if (app->inlineTextEntry && app->blades.fileType != BladeFile_Sheet && app->textEntryDelay != nullptr) return nullptr;
  if (!on) return isShowing(app, app->insertionBlade) ? hideBlade(app, app->insertionBlade) : nullptr;
  UE2Error *e = createInsertionBlade(app);
  if (e == nullptr && !isShowing(app, app->scrapbookBlade))
    e = BladeManager_showBlade(app->blades.bladeManager, &app->insertionBlade->base);
  return e;
}

// What happens depends on the top bar, not on the blade. With the bar shown, the blade is only
// ever hidden. With the bar away, it is shown only if no blade is up, the keyboard is down and the
// document is Word or slides.
UE2Error *toggleInsertionBlade(UE2FileViewerApp *app) {
  if (app == nullptr || app->blades.layoutSize == 600 || app->blades.bladeManager == nullptr) return nullptr;
  if (app->topBarShown) return isShowing(app, app->insertionBlade) ? hideBlade(app, app->insertionBlade) : nullptr;
  if (BladeManager_getNumShowing(app->blades.bladeManager) == 0 && !app->keyboardVisible && wordOrSlides(app)) {
    UE2Error *e = createInsertionBlade(app);
    if (e == nullptr) e = BladeManager_showBlade(app->blades.bladeManager, &app->insertionBlade->base);
    return e;
  }
  return nullptr;
}

UE2Error *UE2FileViewerApp_toggleInsertionBlade(UE2FileViewerApp *app) { return toggleInsertionBlade(app); }

UE2Error *createAddBlade(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  // Unlike the insertion and selection blades, this one is given a dismiss callback, so the user's
  // dismissal leads to bladeDismissedCallback and from there to its destruction.
  if (app->addBlade == nullptr) {
    OptionBlade *b = nullptr;
    UE2Error *e = makeOptionBlade(app, "Add Blade", bladeDismissedCallback, addBladeCallback, 0, app->bladeStyle,
                                  FileViewerBlades_addOptions, 3, &b);
    if (e != nullptr) return e;
    app->addBlade = b;
  }
  // Runs after the slot is filled, so that a new add blade also gets its three options enabled or
  // disabled.
  UE2Error *e = updateBladesForCapabilities(app, app->selectionCapabilities);
  if (e == nullptr) e = Blade_resize(&app->addBlade->base, app->blades.screenWidth, app->blades.screenHeight);
  return e;
}

UE2Error *createScrapbookBlade(UE2FileViewerApp *app) {
  // An existing scrapbook is left as it is and counts as success, so callers may call this each
  // time before showing it.
  if (app == nullptr || app->scrapbookBlade != nullptr) return nullptr;
  return ScrapbookBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app, &app->scrapbookBlade);
}

/* ---- capabilities ---- */

UE2Error *updateBladesForCapabilities(UE2FileViewerApp *app, int32_t c) {
  if (app == nullptr) return nullptr;
  int clip = UE2FileViewerApp_hasScrap(app);
  // Without a selection on show nothing can be cut, copied or pasted.
  int cut = 0, copy = 0, paste = 0, keyboard = 0;
  // With a selection shown, the cut/copy and paste bits set but no scrap held, cut and copy become
  // 1 and paste stays 0. These four values serve the popup and the top bar; the blades' own
  // options below go by the mask.
  if (app->selectionState & Selection_Shown) {
    cut = copy = (c & BladeCap_CutCopy) != 0;
    paste = (c & BladeCap_Paste) != 0 && clip;
    keyboard = (c & BladeCap_EditText) != 0;
  }
  // openCCPPopup disables this option while its popup is up. The test for an existing popup stops
  // a capability change from enabling it again in the meantime.
  int cutPasteOption = (c & BladeCap_CutCopy) != 0 && app->optionPopup == nullptr;
  int image = 0, photo = 0;
  if (c & BladeCap_InsertImage) {
    Kelda_Context *engine = app->engineContext;
    // Without an engine context there are no properties to ask, so the picker and the camera both
    // count as supported.
    uint32_t picker = engine != nullptr
                          ? Pal_Properties_getInt(engine, engine->properties, "QuarelConfig_imagePickerSupported", 1)
                          : 1;
    uint32_t camera =
        engine != nullptr ? Pal_Properties_getInt(engine, engine->properties, "QuarelConfig_cameraSupported", 1) : 1;
    image = picker != 0;
    photo = camera != 0;
  }
  // media is on if at least one kind can be inserted: it opens the way to the add blade, where the
  // three are switched one by one.
  int shape = (c & BladeCap_InsertShape) != 0, media = image || photo || shape;
  struct Enable {
    OptionBlade *blade;
    int id, on;
  };
  // The ids are plain numbers that must stay equal to the option ids the blades were built with.
  // The table is evaluated afresh on each call, so the blade pointers are the current slots.
  const Enable enables[] = {
      {app->insertionBlade, 2, (c & BladeCap_Format) != 0},
      {app->insertionBlade, 5, (c & BladeCap_Paste) != 0 && clip},
      {app->insertionBlade, 4, (c & BladeCap_EditText) != 0},
      {app->insertionBlade, 6, media},
      {app->addBlade, 98, shape},
      {app->addBlade, 99, image},
      {app->addBlade, 100, photo},
      {app->selectionBlade, 8, (c & BladeCap_Format) != 0},
      {app->selectionBlade, 13, cutPasteOption},
      {app->selectionBlade, 15, (c & BladeCap_Paste) != 0},
      {app->selectionBlade, 10, (c & BladeCap_EditText) != 0},
      {app->spreadsheetSelectionBlade, 25, (c & BladeCap_Format) != 0},
      {app->spreadsheetSelectionBlade, 30, cutPasteOption},
      {app->spreadsheetSelectionBlade, 27, (c & BladeCap_EditText) != 0},
      {app->autoshapesSelectionBlade, 13, cutPasteOption},
  };
  for (const Enable &x : enables) {
    if (x.blade == nullptr) continue;
    UE2Error *e = OptionBlade_enableOption(x.blade, x.id, x.on);
    if (e != nullptr) return e;
  }
  // The popup may already be open when the selection changes, so its three entries follow the same
  // cut, copy and paste values.
  if (app->optionPopup != nullptr) {
    const int popup[3][2] = {{77, cut}, {78, copy}, {79, paste}};
    for (const auto &p : popup) {
      UE2Error *e = OptionPopup_enableOption(app->optionPopup, p[0], p[1]);
      if (e != nullptr) return e;
    }
  }
  if (app->topBar != nullptr) {
    UE2Error *e = TopBar_enableCutCopy(app->topBar, cut, copy);
    if (e == nullptr) e = TopBar_enablePaste(app->topBar, paste);
    // The combined cut and paste control stays usable as long as one of the three actions is
    // possible.
    if (e == nullptr) e = TopBar_enableCutPaste(app->topBar, cut || copy || paste);
    if (e == nullptr) e = TopBar_enableKeyboard(app->topBar, keyboard);
    if (e == nullptr) e = TopBar_enableInsertMedia(app->topBar, media);
    if (e != nullptr) return e;
  }
  // A format blade left open over a selection that can't be formatted would act on nothing useful,
  // so it is hidden. bladeHiddenCallback then clears currentFormatBlade along with the slot.
  if (app->currentFormatBlade != nullptr && !(c & BladeCap_Format) && isShowing(app, app->currentFormatBlade))
    return hideBlade(app, app->currentFormatBlade);
  return nullptr;
}

void UE2FileViewerApp_enableScrapbook(UE2FileViewerApp *app, int on) {
  // Sheets are passed over because their selection blade has no scrapbook option.
  if (app == nullptr || app->blades.fileType == BladeFile_Sheet) return;
  if (app->selectionBlade != nullptr)
    UE2Error_report(OptionBlade_enableOption(app->selectionBlade, FileViewerOption_Scrapbook, on != 0));
  if (app->insertionBlade != nullptr)
    UE2Error_report(OptionBlade_enableOption(app->insertionBlade, FileViewerOption_InsertionScrapbook, on != 0));
}

/* ---- hidden and dismissed ---- */

void UE2FileViewerApp_hideAllBlades(UE2FileViewerApp *app) {
  if (app == nullptr || app->blades.bladeManager == nullptr) return;
  // Each hidden blade goes through bladeHiddenCallback, so the pointers in most slots are gone
  // afterwards.
  UE2Error_report(BladeManager_hideAllBlades(app->blades.bladeManager, bladeHiddenCallback, app));
}

// Finds the slot that holds the hidden blade, clears it and then destroys the blade. At most one
// slot matches, so each branch returns. A blade that matches none is left alone.
void bladeHiddenCallback(Blade *blade, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || blade == nullptr) return;
  // A blade hidden along with one below it gets this callback with its own
  // owner data: the sub-blades of a format blade carry that blade, not the
  // record, and stay the format blade's to destroy.
  if (app != (UE2FileViewerApp *)UE2Application_getUserData(blade->application, nullptr)) return;
  OptionBlade **selectionKinds[] = {&app->selectionBlade, &app->spreadsheetSelectionBlade,
                                    &app->autoshapesSelectionBlade};
  for (OptionBlade **slot : selectionKinds) {
    if (*slot == nullptr || &(*slot)->base != blade) continue;
    // The borrowed pointer and the slot are both cleared before Blade_destroy, so the record never
    // points at a freed blade.
    if (app->currentSelectionBlade == *slot) app->currentSelectionBlade = nullptr;
    *slot = nullptr;
    // The popup is opened from an option of a selection blade, so it is hidden before that blade
    // goes.
    if (app->optionPopup != nullptr) OptionPopup_hide(app->optionPopup);
    Blade_destroy(blade);
    return;
  }
  if (app->insertionBlade != nullptr && &app->insertionBlade->base == blade) {
    app->insertionBlade = nullptr;
    Blade_destroy(blade);
    return;
  }
  // The deeper blades go with their hiding; the format blades also leave
  // currentFormatBlade.
  void **freed[] = {(void **)&app->linePropertiesBlade, (void **)&app->formattingBlade,
                    (void **)&app->spreadsheetTextFormatBlade, (void **)&app->alignBlade,
                    (void **)&app->rowColBlade, (void **)&app->autoshapesBlade,
                    (void **)&app->arrangeBlade, (void **)&app->spreadsheetFormatBlade,
                    (void **)&app->cellFormatBlade, (void **)&app->cellDimensionsBlade,
                    (void **)&app->colourPickerBlade, (void **)&app->addBlade};
  for (void **slot : freed) {
    if (*slot == nullptr || (Blade *)*slot != blade) continue;
    // The format blades and others share this loop, so currentFormatBlade is cleared only when it
    // names this very blade.
    if (app->currentFormatBlade == blade) app->currentFormatBlade = nullptr;
    *slot = nullptr;
    Blade_destroy(blade);
    return;
  }
  // The scrapbook, opacity slider and line-style blades stay alive.
}

void bladeDismissedCallback(Blade *blade, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || blade == nullptr) return;
  UE2Error *e = nullptr;
  if (app->scrapbookBlade != nullptr && &app->scrapbookBlade->base == blade) {
    // A null callback keeps the scrapbook and its contents alive. With it gone from the screen,
    // ensureBlades runs to bring the blades into line with the selection again.
    e = BladeManager_hideBlade(app->blades.bladeManager, blade, nullptr);
    if (e == nullptr) e = UE2FileViewerApp_ensureBlades(app);
  } else {
    // Other blades are freed by the callback as they hide, so blade must not be used after this
    // call.
    e = BladeManager_hideBlade(app->blades.bladeManager, blade, bladeHiddenCallback);
  }
  UE2Error_report(e);
}

/* ---- the context popup ---- */

int UE2FileViewerApp_contextPopupType(int fileType, int32_t capabilities) {
  switch (fileType) {
  case BladeFile_Word: return ContextPopup_Text;
  case BladeFile_Slides: return (capabilities & BladeCap_Shape) ? ContextPopup_Shape : ContextPopup_SlideText;
  case BladeFile_Sheet: return ContextPopup_Cells;
  default: return -1;
  }
}

UE2Error *UE2FileViewerApp_createContextPopup(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  int type = UE2FileViewerApp_contextPopupType(app->blades.fileType, app->selectionCapabilities);
  if (type < 0) return nullptr;
  UE2Error *e = nullptr;
  if (app->contextPopup == nullptr)
    e = ContextPopup_create(app->application, "ContextPopup", (UE2Panel *)app->blades.mainWindow, 1, nullptr, app,
                            &app->contextPopup);
  if (e != nullptr) return e;
  // The popup is made once and reused, so the former content is cleared before the type is set for
  // the present selection.
  ContextPopup_clear(app->contextPopup);
  return ContextPopup_setType(app->contextPopup, type);
}

/* ---- start and end ---- */

namespace {

// The document area ends where the blades' stack begins.
void bladeTopChanged(UE2Application *application, int32_t newTop, int32_t) {
  updateFVSizeCallback(application, newTop);
}

} // namespace

// May be called again: the shadow and the manager are each made only while their field is null,
// and the style is worked out anew. Callers who need blades must call this first, since the show
// functions return quietly without a manager.
UE2Error *UE2FileViewerApp_initialiseBlades(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  // Option blades read the style when they are made, so a changed layout affects only blades built
  // afterwards.
  app->bladeStyle = app->blades.layoutSize == 600 ? OptionGrid_StyleWide : OptionGrid_StyleStandard;
  if (app->dropShadow == nullptr) {
    UE2EffectShadow *shadow = nullptr;
    UE2Error *e = UE2EffectShadow_create(app->application, nullptr, &shadow);
    if (e == nullptr) e = UE2EffectShadow_setColour(shadow, 0x000000);
    if (e == nullptr) e = UE2EffectShadow_setOffset(shadow, 4, 4);
    if (e == nullptr) e = UE2EffectShadow_setRadius(shadow, 6);
    // The shadow is stored only when fully set up. After a failure the field stays null and the
    // next call tries again.
    if (e != nullptr) {
      UE2EffectShadow_destroy(shadow);
      return e;
    }
    app->dropShadow = shadow;
  }
  if (app->blades.bladeManager != nullptr) return nullptr;
  return BladeManager_create(app->application, (UE2Panel *)app->blades.mainWindow, bladeTopChanged, &app->blades.bladeManager);
}



void UE2FileViewerApp_destroyBlades(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // Everything showing goes first, without the callbacks that would free
  // blades one by one.
  if (app->blades.bladeManager != nullptr) UE2Error_report(BladeManager_hideAllBlades(app->blades.bladeManager, nullptr, nullptr));
  // The popups go before the blades, since the option popup belongs to an option of one of them.
  OptionPopup_destroy(app->optionPopup);
  app->optionPopup = nullptr;
  ContextPopup_destroy(app->contextPopup);
  app->contextPopup = nullptr;
  // As no callback ran, the slots still hold their blades, whether shown or not, and each is
  // destroyed once here. Clearing the slot makes a second call harmless to it.
  OptionBlade **options[] = {&app->insertionBlade, &app->selectionBlade, &app->spreadsheetSelectionBlade,
                             &app->autoshapesSelectionBlade, &app->spreadsheetFormatBlade, &app->rowColBlade,
                             &app->autoshapesBlade, &app->linePropertiesBlade, &app->arrangeBlade, &app->addBlade};
  for (OptionBlade **slot : options) {
    OptionBlade_destroy(*slot);
    *slot = nullptr;
  }
  // These two only borrow a blade from one of the slots, so they are cleared and not destroyed;
  // destroying them would free a blade twice.
  app->currentSelectionBlade = nullptr;
  app->currentFormatBlade = nullptr;
  // This list includes the blades that hiding leaves alive: the scrapbook, the opacity slider and
  // the line-style blades. For those this is the one place here where they are freed, so a blade
  // kept alive by bladeHiddenCallback must be listed.
  Blade **others[] = {(Blade **)&app->alignBlade,        (Blade **)&app->cellDimensionsBlade,
                      (Blade **)&app->formattingBlade,   (Blade **)&app->spreadsheetTextFormatBlade,
                      (Blade **)&app->scrapbookBlade,    (Blade **)&app->cellFormatBlade,
                      (Blade **)&app->colourPickerBlade, (Blade **)&app->opacitySliderBlade,
                      (Blade **)&app->lineTypeBlade,     (Blade **)&app->lineCappingBlade,
                      (Blade **)&app->lineThicknessBlade};
  for (Blade **slot : others) {
    Blade_destroy(*slot);
    *slot = nullptr;
  }
  UE2EffectShadow_destroy((UE2EffectShadow *)app->dropShadow);
  app->dropShadow = nullptr;
  // The manager goes last, after the blades it was showing. With the field null again, the show
  // and hide functions do nothing until initialiseBlades makes a new one.
  BladeManager_destroy(app->blades.bladeManager);
  app->blades.bladeManager = nullptr;
}
