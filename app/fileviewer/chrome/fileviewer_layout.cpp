// The chrome's layout pass and the document area (see fileviewer_chrome.h).
#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/editing/fileviewer_search.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"

#include "app/blades/widgets/top_bar.h"

#include "app/blades/blades/blade.h"
#include "app/blades/blades/blade_manager.h"
#include "app/blades/popups/context_popup.h"
#include "app/blades/widgets/background_panel.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/pages/page_selector.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_effect.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

UE2FileViewerApp *recordOf(UE2Application *application) {
  // Stays null when there is no application or no user data is set, so callers test the result
  // before using it.
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  return (UE2FileViewerApp *)data;
}

} // namespace

int32_t UE2FileViewerApp_topBarHeight(const UE2FileViewerApp *app) {
  if (app == nullptr || app->topBar == nullptr) return 0;
  int32_t w = 0, h = 0;
  UE2Error *e = TopBar_getDimensions(app->topBar, &w, &h);
  // The error ends here and the height becomes 0, so a caller cannot tell a failed query from a
  // missing bar.
  if (e != nullptr) {
    UE2Error_report(e);
    return 0;
  }
  return h;
}

/* ---- layout pass ---------------------------------------------------------------------------------- */

UE2Error *positionControls(UE2FileViewerApp *app, int full) {
  // The pass works downwards: screen size, bar, sheet tabs, blades, document area, then what lies
  // over or depends on that area. A nonzero full adds the explorer's resize near the start and the
  // viewer's focusable rectangle at the end. The first error ends the pass and leaves the later
  // parts where they were.
  if (app == nullptr || app->application == nullptr) return nullptr;
  int32_t rotation = 0;
  // The record's screen size is refreshed from the application first, because nearly every step
  // below reads it from the record and not from an argument.
  UE2Error *e = UE2Application_getDimensions(app->application, &app->blades.screenWidth, &app->blades.screenHeight);
  if (e == nullptr) e = UE2Application_getRotation(app->application, &rotation);
  if (e == nullptr) app->screenRotation = rotation;
  if (e == nullptr && app->blades.mainWindow != nullptr)
    e = UE2Window_setDimensions((UE2Window *)app->blades.mainWindow, app->blades.screenWidth, app->blades.screenHeight);
  // The explorer screen, its bars and its blades follow a new size.
  if (e == nullptr && full) e = UE2FileViewerExplorer_resize(UE2FileViewerApp_explorerHost(app));
  if (e != nullptr) return e;
  // The top bar: across the screen.
  int32_t tbw = app->blades.screenWidth, tbh = 0;
  // Without a bar tbh stays 0, so the heights and offsets derived from it below shrink to 0 as
  // well.
  if (app->topBar != nullptr) {
    e = TopBar_resize(app->topBar, 0, 0, app->blades.screenWidth, 0);
    // The bar was given a height of 0 above, so the height the layout works with is read back from
    // it.
    if (e == nullptr) e = TopBar_getDimensions(app->topBar, &tbw, &tbh);
    if (e != nullptr) return e;
  }
  // A quarter more than the bar's height in whole numbers: 80 gives 100, and 50 gives 62.
  app->panHideThreshold = (uint32_t)tbh * 125 / 100;
  int32_t px = 0, py = 0;
  if (app->topBarPanel != nullptr) {
    // Only the x is carried over to the new position; the y is worked out again from topBarShown.
    e = UE2Panel_getPosition(app->topBarPanel, &px, &py);
    if (e != nullptr) return e;
  }
  // The bar shows the file name itself: the title lozenge would repeat it.
  if (app->topBar != nullptr && app->titleLozenge != nullptr && TopBar_showingFilename(app->topBar))
    UE2FileViewerLozenge_hide(app->application, 0, &app->titleLozenge);
  // The sheet tabs under the bar, while they show and the page selector
  // does not.
  int32_t total = tbh, dh = 0;
  // When the tabs are hidden or the page selector is active dh stays 0, and total is then just the
  // bar's height.
  if (app->pagesDragPanel != nullptr) {
    int32_t visible = 0, w = 0;
    e = DragPanel_getVisible(app->pagesDragPanel, &visible);
    if (e == nullptr && visible && !UE2FileViewerApp_pageSelectorActive(app)) {
      e = DragPanel_getDimensions(app->pagesDragPanel, &w, &dh);
      if (e == nullptr) e = DragPanel_setDimensions(app->pagesDragPanel, app->blades.screenWidth, dh);
      // The tabs are a child of topBarPanel, so this y counts from the panel's top and they move
      // along with the bar.
      if (e == nullptr) e = DragPanel_setPosition(app->pagesDragPanel, 0, tbh);
    }
    if (e != nullptr) return e;
    total += dh;
  }
  // A hidden panel is parked above the screen by its whole height. With a bar of 80 and tabs of
  // 40, total is 120 and barY is -120.
  int32_t barY = app->topBarShown ? 0 : -total;
  if (app->topBarPanel != nullptr) {
    e = UE2Panel_setDimensions(app->topBarPanel, tbw, total);
    if (e == nullptr) e = UE2Panel_setPosition(app->topBarPanel, px, barY);
    if (e != nullptr) return e;
  }
  if (app->dropDownPanel != nullptr) {
    // Here total - dh is the bar's height alone, so the drop-down panel starts at the bar's lower
    // edge and ignores the tabs. With a bar of 80 and tabs of 40 its top is 80 while the bar shows
    // and -40 while it is hidden.
    e = UE2Panel_setDimensions(app->dropDownPanel, tbw, total - dh);
    if (e == nullptr) e = UE2Panel_setPosition(app->dropDownPanel, 0, barY + total - dh);
    if (e != nullptr) return e;
  }
  // The search blade and replace dialog, a slideshow and the print view
  // fill the new screen.
  e = Search_resize(app);
  if (e == nullptr && app->slideshow != nullptr) e = UE2FileViewerSlideshow_resize(app, app->slideshow);
  if (e == nullptr && app->printing != nullptr) {
    int code = UE2FileViewerPrint_resize(app, app->blades.screenWidth, app->blades.screenHeight);
    // The print view answers with a number, 0 for success, which is turned into an error here so
    // that the common test below handles it.
    if (code != 0) e = UE2Error_createErrorNum(app->client, code);
  }
  if (e != nullptr) return e;
  // Every editing blade takes the new screen's width (and with it the
  // height of its rows).
  Blade *blades[] = {(Blade *)app->insertionBlade,         (Blade *)app->selectionBlade,
                     (Blade *)app->spreadsheetSelectionBlade, (Blade *)app->autoshapesSelectionBlade,
                     (Blade *)app->linePropertiesBlade,    (Blade *)app->colourPickerBlade,
                     (Blade *)app->spreadsheetFormatBlade, (Blade *)app->formattingBlade,
                     (Blade *)app->spreadsheetTextFormatBlade, (Blade *)app->cellFormatBlade,
                     (Blade *)app->scrapbookBlade,         (Blade *)app->rowColBlade,
                     (Blade *)app->alignBlade,             (Blade *)app->cellDimensionsBlade,
                     (Blade *)app->autoshapesBlade,        (Blade *)app->addBlade,
                     (Blade *)app->arrangeBlade,           (Blade *)app->opacitySliderBlade,
                     (Blade *)app->lineTypeBlade,          (Blade *)app->lineCappingBlade,
                     (Blade *)app->lineThicknessBlade};
  // Blades that have not been made are null and are skipped. A new editing blade has to be added
  // to the list to follow a change of screen size.
  for (Blade *blade : blades)
    if (blade != nullptr) {
      e = Blade_resize(blade, app->blades.screenWidth, app->blades.screenHeight);
      if (e != nullptr) return e;
    }
  app->documentAreaX = 0;
  // A hidden bar leaves the document area's top where the bar's slide
  // leaves it: at the top of the screen with a menu button to bring the
  // bar back, below the bar's strip without one (a tap there brings it).
  int32_t barArea = tbh + (app->blades.fileType == ViewerFile_Sheet ? dh : 0);
  app->blades.documentAreaY = app->topBarShown || !app->hasMenuButton ? barArea : 0;
  app->blades.topBarBottom = app->topBarShown || !app->hasMenuButton ? tbh : 0;
  // This follows topBarShown alone: with no menu button a hidden bar keeps its strip in
  // documentAreaY, yet reserves nothing. All three values must be set before the blades are
  // repositioned, since updateFVSizeCallback reads documentAreaY and reservedTopHeight.
  app->reservedTopHeight = app->topBarShown ? barArea : 0;
  // The blades showing rest on the new bottom edge; the manager reports
  // their top, and with it the document area, through its callback.
  if (app->blades.bladeManager != nullptr) {
    e = BladeManager_repositionBlades(app->blades.bladeManager, app->blades.screenWidth, app->blades.screenHeight);
    if (e != nullptr) return e;
  } else {
    // With no manager there is no blade to report a top, so the bottom of the screen is passed and
    // nothing is taken off the focusable height.
    updateFVSizeCallback(app->application, app->blades.screenHeight);
  }
  if (app->contentPanel != nullptr) {
    e = UE2Panel_setPosition(app->contentPanel, 0, 0);
    if (e != nullptr) return e;
  }
  if (app->slidesPanel != nullptr) {
    e = UE2Panel_setPosition(app->slidesPanel, 0, 0);
    if (e != nullptr) return e;
  }
  // The page selector covers the document area (a shown one is built
  // again at its new size).
  if (app->pageSelector != nullptr) {
    // This has to follow the blade step, because documentAreaWidth and documentAreaHeight are
    // brought up to date in updateFVSizeCallback.
    e = UE2PageSelector_setPosition(app->pageSelector, app->documentAreaX, app->blades.documentAreaY);
    if (e == nullptr)
      e = UE2PageSelector_setDimensions(app->pageSelector, app->documentAreaWidth, app->documentAreaHeight);
    if (e != nullptr) return e;
  }
  // The information view, the splash, the dialogs and the lozenges.
  if (app->infoViewEnabled && app->explorer.explorerInfoView != nullptr) {
    e = DocumentInfoView_resize(app->explorer.explorerInfoView, app->blades.screenWidth, app->blades.screenHeight);
    if (e != nullptr) return e;
  }
  // This also answers with a number, and a nonzero one ends the pass as an error.
  int code = UE2FileViewerApp_resizeSplashScreen(app, app->blades.screenWidth, app->blades.screenHeight, rotation);
  if (code != 0) return UE2Error_createErrorNum(app->client, code);
  UE2FileViewerDialog **dialogs[] = {&app->messageDialog, &app->warningDialog, &app->questionDialog};
  // The test for an empty slot is needed: UE2FileViewerDialog_resize answers an error when there
  // is no dialog, which would end the whole pass.
  for (UE2FileViewerDialog **slot : dialogs)
    if (*slot != nullptr) {
      e = UE2FileViewerDialog_resize(app->application, slot, app->blades.screenWidth, app->blades.screenHeight, rotation);
      if (e != nullptr) return e;
    }
  UE2FileViewerLozenge **lozenges[] = {&app->titleLozenge, &app->pageLozenge};
  for (UE2FileViewerLozenge **slot : lozenges)
    if (*slot != nullptr) {
      e = UE2FileViewerLozenge_resize(app->application, slot, app->blades.screenWidth, app->blades.screenHeight, rotation);
      if (e != nullptr) return e;
    }
  // A scrap being dragged keeps its place on the turned screen.
  if (app->liveScrap != nullptr) {
    e = LiveScrap_resize(app->application, app->liveScrap, app->blades.screenWidth, app->blades.screenHeight, rotation);
    if (e != nullptr) return e;
  }
  // The cut, copy and paste popup stays beside its option (the last of
  // the selection blades that exists).
  if (app->optionPopup != nullptr) {
    const struct {
      OptionBlade *blade;
      int option;
    } anchors[] = {{app->spreadsheetSelectionBlade, 30}, {app->selectionBlade, 13}, {app->autoshapesSelectionBlade, 13}};
    // The loop does not stop at the first blade found. Each existing one moves the popup in turn,
    // so the last entry in the table decides where it stays.
    for (const auto &anchor : anchors)
      if (anchor.blade != nullptr) {
        e = positionPopup(app, anchor.blade, anchor.option, app->optionPopup);
        if (e != nullptr) return e;
      }
  }
  if (app->explorer.explorerBackground != nullptr) {
    e = BackgroundPanel_resize(app->explorer.explorerBackground, app->blades.screenWidth, app->blades.screenHeight);
    if (e != nullptr) return e;
  }
  // The dashboard lays its sections out for the new screen.
  if (app->dashboard != nullptr) {
    e = Dashboard_resize(app->dashboard, app->blades.screenWidth, app->blades.screenHeight);
    if (e != nullptr) return e;
  }
  // The breadcrumb is left alone for as long as an information view exists, even if that view is
  // not enabled.
  if (app->explorer.explorerBreadCrumb != nullptr && app->explorer.explorerInfoView == nullptr) {
    e = BreadCrumb_resize(app->explorer.explorerBreadCrumb, app->blades.screenWidth, app->blades.screenHeight);
    if (e != nullptr) return e;
  }
  // Kept for full passes and placed after the document area is settled, so that the viewer works
  // with the new focusable rectangle. Passes asked for by the drag panels use 0 and skip it.
  if (full && app->blades.fileViewer != nullptr) {
    e = UE2FileViewer_enforceFocusableRectangle(app->blades.fileViewer, 0);
    if (e != nullptr) return e;
  }
  UE2FileViewerApp_resizeBusy(app);
  return nullptr;
}

/* ---- document area ----------------------------------------------------------------------------------- */

void updateFVSizeCallback(UE2Application *application, int32_t bladeTop) {
  UE2FileViewerApp *app = recordOf(application);
  // bladeTop is the y of the topmost blade edge, or the screen's height when no blade shows. The
  // function works out the document area first, then the part of it left free by the slide strip
  // and the blades, and last the strip reserved for the bar.
  if (app == nullptr) return;
  // The area runs from its origin to the right and bottom edges of the screen. On an 800 by 1280
  // screen with documentAreaY at 120 it is 800 by 1160.
  int32_t w = app->blades.screenWidth - app->documentAreaX, h = app->blades.screenHeight - app->blades.documentAreaY;
  UE2Error *e = nullptr;
  if (w != app->documentAreaWidth || h != app->documentAreaHeight) {
    app->documentAreaWidth = w;
    app->documentAreaHeight = h;
    // The panels and the document view get the whole screen, not the area; the area only decides
    // whether they need setting again. The bar and the blades lie over them.
    int32_t sw = app->blades.screenWidth, sh = app->blades.screenHeight;
    if (app->contentPanel != nullptr) e = UE2Panel_setDimensions(app->contentPanel, sw, sh);
    if (e == nullptr && app->slidesPanel != nullptr) e = UE2Panel_setDimensions(app->slidesPanel, sw, sh);
    if (e == nullptr && app->documentView != nullptr) e = DocumentView_setDimensions(app->documentView, sw, sh);
    if (e == nullptr && app->selectionPanel != nullptr) e = UE2Panel_setDimensions(app->selectionPanel, sw, sh);
    if (e != nullptr) {
      // This return comes before bladeTopEdge and the focusable size are touched, so both keep
      // their earlier values.
      UE2Error_destroy(e);
      return;
    }
  }
  // The slide strip, while it shows, covers the right.
  int32_t sw = 0, slidesVisible = 0;
  // The sw outside this block is the strip's width, unlike the one in the block above, which was
  // the screen's. It stays 0 while the strip is hidden, and the document then has the full width.
  if (app->slidesDragPanel != nullptr) {
    int32_t sh = 0;
    UE2Error_report(DragPanel_getVisible(app->slidesDragPanel, &slidesVisible));
    if (slidesVisible) UE2Error_report(DragPanel_getDimensions(app->slidesDragPanel, &sw, &sh));
  }
  // Kept so that the slide strip's code can run this function again with the same blade edge when
  // only the strip has changed.
  app->bladeTopEdge = bladeTop;
  // What the blades cover is taken off the bottom. With a screen of 1280, an area of 1160 from y
  // 120 and a blade top of 1000, fh is 1160 - 280 = 880, and y + fh is 1000, the blade's edge
  // again.
  int32_t fw = app->documentAreaWidth - sw, fh = app->documentAreaHeight - (app->blades.screenHeight - bladeTop);
  if (fw != app->focusableWidth || fh != app->focusableHeight) {
    app->focusableWidth = fw;
    app->focusableHeight = fh;
    int32_t x = app->documentAreaX, y = app->blades.documentAreaY;
    // The rectangle is passed as its left, top, right and bottom edges, not as a position and a
    // size.
    if (app->documentView != nullptr) e = DocumentView_setFocusableRectangle(app->documentView, x, y, x + fw, y + fh);
    if (e == nullptr && slidesVisible) {
      // The strip's height follows the free height. A strip still visible while slidesPanelShown
      // is 0 is placed just above the screen, at -fh.
      e = DragPanel_setDimensions(app->slidesDragPanel, sw, fh);
      if (e == nullptr)
        e = DragPanel_setPosition(app->slidesDragPanel, app->blades.screenWidth - sw,
                                  app->slidesPanelShown ? app->blades.documentAreaY : -fh);
    }
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
  }
  // This stands outside the size tests because reservedTopHeight can change alone: without a menu
  // button, hiding the bar leaves the document area as it was but sets the reserved height to 0.
  if (app->blades.fileViewer != nullptr) {
    e = UE2FileViewer_setReservedRectangle(app->blades.fileViewer, 0, 0, app->blades.screenWidth, app->reservedTopHeight);
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
    // Following the selection comes first, and the popup's region is asked for only when it is
    // off. Both happen even if no size changed.
    if (app->followSelection)
      UE2Error_report(UE2FileViewer_panToSelection(app->blades.fileViewer, 0x10002));
    else if (app->contextPopup != nullptr && ContextPopup_isVisible(app->contextPopup))
      // The popup follows the selection to its new place.
      UE2Error_report(UE2FileViewer_requestSelectionRegion(app->blades.fileViewer));
  }
}

/* ---- rotation, drag panels, greying ------------------------------------------------------------------ */

void UE2FileViewerApp_rotatedSize(int32_t width, int32_t height, int32_t rotation, int32_t *outWidth,
                                  int32_t *outHeight, int32_t *outRotation) {
  *outWidth = width;
  *outHeight = height;
  *outRotation = rotation;
  // Rotations 1 and 2 are exchanged and the sides swapped: 800 by 1280 at 1 becomes 1280 by 800 at
  // 2, and a second call gives the first values back. Any other rotation passes through unchanged.
  if (rotation == 1 || rotation == 2) {
    *outWidth = height;
    *outHeight = width;
    *outRotation = rotation == 1 ? 2 : 1;
  }
}

UE2Error *UE2FileViewerApp_rotate(UE2FileViewerApp *app) {
  // The record's own screen size and rotation are not written here; positionControls reads them
  // back from the application when it lays the controls out.
  if (app == nullptr) return nullptr;
  int32_t w = 0, h = 0, r = 0;
  UE2FileViewerApp_rotatedSize(app->blades.screenWidth, app->blades.screenHeight, app->screenRotation, &w, &h, &r);
  UE2Error *e = UE2Application_resizeScreen(app->application, w, h, app->screenOriginX, app->screenOriginY, r);
  // The host's buffer and window follow the turn.
  UE2ClientContext *client = e == nullptr ? UE2Application_getClientContext(app->application) : nullptr;
  // After a failed resize client is null, and so is engine, so the host is not told of a turn that
  // did not happen.
  Kelda_Context *engine = client != nullptr ? client->engine : nullptr;
  if (engine != nullptr && engine->core != nullptr) {
    // The host gets the size after the turn. The structure lives on the stack and is valid only
    // during the call.
    AlienInformation_ScreenTurnedInfo turned = {w, h};
    OsHooks_AlienEvent_information(engine->core->alienContext, AlienInformation_ScreenTurned, &turned);
  }
  return e;
}

void UE2FileViewerApp_hideDragPanels(UE2FileViewerApp *app) {
  // Both panels are hidden at once, without the slide animation, and each call's error is reported
  // without stopping the rest. The panels themselves are kept and can be shown again.
  if (app == nullptr) return;
  if (app->pagesDragPanel != nullptr) {
    UE2Error_report(DragPanel_setVisible(app->pagesDragPanel, 0));
    UE2Error_report(DragPanel_cacheImage(app->pagesDragPanel, 0));
  }
  if (app->slidesDragPanel != nullptr) {
    int32_t w = 0, h = 0;
    UE2Error_report(DragPanel_setVisible(app->slidesDragPanel, 0));
    UE2Error_report(DragPanel_getDimensions(app->slidesDragPanel, &w, &h));
    // The strip goes to the right edge of the document area, its own height above the screen,
    // which is where a later slide down sets out from.
    UE2Error_report(DragPanel_setPosition(app->slidesDragPanel, app->documentAreaX + app->documentAreaWidth - w, -h));
    UE2Error_report(DragPanel_cacheImage(app->slidesDragPanel, 0));
    // Cleared so that UE2FileViewerApp_showDragPanelsForType does not bring the strip back for the
    // next presentation.
    app->slidesPanelShown = 0;
  }
  // The tabs no longer count in the bar panel's height, nor the strip in the focusable width, so
  // the layout has to be worked out again. One pass serves both panels.
  if (app->pagesDragPanel != nullptr || app->slidesDragPanel != nullptr) UE2Error_report(positionControls(app, 0));
}

void callHideDragPanelsCB(void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  // The panels go first: their layout pass parks a hidden bar at its height without the tabs
  // before animateTopBar runs.
  UE2FileViewerApp_hideDragPanels(app);
  if (!app->topBarShown && !app->infoViewEnabled) UE2Error_report(animateTopBar(app, 1, 0));
}

UE2Error *UE2FileViewerApp_addDesaturateToControl(UE2Application *application, UE2Control *control) {
  UE2EffectGrey *grey = nullptr;
  UE2EffectBlend *blend = nullptr;
  // Applying null takes off what the control had, as UE2FileViewerApp_removeDesaturateOfControl
  // does, so greying a control twice does not pile effects up.
  UE2Error *e = UE2Control_applyEffect(control, nullptr);
  if (e == nullptr) e = UE2EffectGrey_create(application, nullptr, &grey);
  if (e == nullptr) e = UE2Control_applyEffect(control, grey);
  if (e == nullptr) e = UE2EffectBlend_create(application, nullptr, &blend);
  if (e == nullptr) e = UE2EffectBlend_setLevel(blend, 0x8000);
  if (e == nullptr) e = UE2Control_applyEffect(control, blend);
  // Reached after a failure too, when one or both effects may not have been made; that is why the
  // pointers start as null.
  UE2EffectGrey_destroy(grey);
  UE2EffectBlend_destroy(blend);
  return e;
}

void UE2FileViewerApp_removeDesaturateOfControl(UE2Application *, UE2Control *control) {
  UE2Error_report(UE2Control_applyEffect(control, nullptr));
}

void flowModeCallback(uintptr_t application, uintptr_t, uintptr_t mode, void *) {
  UE2FileViewerApp *app = recordOf((UE2Application *)application);
  // The mode is only recorded; no layout is started from here. The application arrives as a number
  // and is cast back to find its record.
  if (app != nullptr) app->flowMode = (int)mode;
}

void dialogSavingPromptCallback(UE2Application *application, void *, void *, int, void *, void *) {
  (void)recordOf(application);
}

/* ---- building ---------------------------------------------------------------------------------------- */

UE2Error *UE2FileViewerApp_buildTopBar(UE2FileViewerApp *app) {
  // With no window to build in, the answer is null as on success, so callers cannot take null as
  // proof that a bar exists.
  if (app == nullptr || app->application == nullptr || app->blades.mainWindow == nullptr) return nullptr;
  UE2Application *application = app->application;
  UE2Window *window = (UE2Window *)app->blades.mainWindow;
  int hasMenuButton = 0;
  UE2Error_report(UE2System_getIntegerProperty(app->client, "QuarelConfig_hasMenuButton", 0, &hasMenuButton));
  // Only the value 1 counts as having the button. A property that cannot be read is reported, and
  // the 0 set beforehand then stands for no button.
  app->hasMenuButton = hasMenuButton == 1;
  // Set before the first layout pass, which would otherwise park the new panel above the screen.
  app->topBarShown = 1;
  app->zoomIndicatorAnimation = 1;
  UE2Error *e = UE2Panel_create(application, nullptr, 40, 0, 0, &app->topBarPanel);
  if (e == nullptr) e = UE2Panel_setName(app->topBarPanel, "topbar-panelbg");
  // The height of 0 is provisional: positionControls sets the real one once the bar and tabs can
  // be measured.
  if (e == nullptr) e = UE2Panel_setDimensions(app->topBarPanel, app->blades.screenWidth, 0);
  if (e == nullptr)
    e = TopBar_create(application, (UE2Panel *)window, app->topBarPanel, app->engineContext, 0, 0, app->blades.screenWidth,
                      0, topBarSelectNotify, topBarAction, app, &app->topBar);
  if (e == nullptr) e = UE2Panel_create(application, nullptr, 42, 0, 0, &app->dropDownPanel);
  if (e == nullptr) e = UE2Panel_setName(app->dropDownPanel, "topbar-dialogPanelDropDown");
  // The strip only holds drop-down dialogs, and none are placed in it yet:
  // hidden, it neither shows nor takes the document's touches.
  if (e == nullptr) e = UE2Panel_setBackgroundProperties(app->dropDownPanel, 1, 0, 2, 0, 0);
  if (e == nullptr) e = UE2Panel_setVisible(app->dropDownPanel, 0);
  if (e == nullptr) e = UE2Window_addControl(window, (UE2Control *)app->dropDownPanel);
  if (e == nullptr) e = UE2Window_addControl(window, (UE2Control *)app->topBarPanel);
  // The tabs are made inside topBarPanel, and the builder does nothing without that panel, so it
  // has to come after it.
  if (e == nullptr) e = UE2FileViewerApp_buildPagesDragPanel(app);
  // After an error the parts already made stay in the record, where UE2FileViewerApp_destroyChrome
  // finds them.
  return e;
}

UE2Error *UE2FileViewerApp_buildChrome(UE2FileViewerApp *app) {
  if (app == nullptr || app->application == nullptr || app->blades.mainWindow == nullptr) return nullptr;
  // The touch handler first: the top bar hangs its tap handler on it.
  UE2Error *e = UE2FileviewerTouchscreen_initialise(app->blades.fileViewer, app->engineContext, app, &app->blades.touchscreen);
  if (e == nullptr) e = UE2FileViewerApp_buildTopBar(app);
  // Without a menu button a tap on the document has to bring a hidden bar back; positionControls
  // keeps the bar's strip free in that case.
  if (e == nullptr && !app->hasMenuButton)
    e = UE2FileviewerTouchscreen_addOnClick(app->blades.touchscreen, topbarAreaFvClicked, 0, app);
  // A resize reaches the controls through the application's own handler
  // (UE2FileViewerApp_onResize), which lays them out again.
  if (e == nullptr) e = positionControls(app, 1);
  return e;
}

void UE2FileViewerApp_destroyChrome(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // The autohide and the running animation are stopped before anything is taken down, so that
  // neither acts on a bar or panel that is already gone.
  UE2FileViewerApp_cancelTopbarAutohide(app);
  if (app->topBarAnimation != nullptr) {
    UE2Error_report(UE2Animation_stop(app->topBarAnimation));
    UE2Animation_destroy(app->topBarAnimation);
    app->topBarAnimation = nullptr;
  }
  // The tabs sit in topBarPanel and the slide strip in slidesPanel or the main window, so both go
  // while those parents still exist.
  UE2FileViewerApp_destroyDragPanels(app);
  // The bar first: it takes its tap handler off the touch handler.
  TopBar_destroy(app->topBar);
  // A null topBar makes the layout pass and UE2FileViewerApp_topBarHeight treat the bar as
  // missing.
  app->topBar = nullptr;
  UE2FileviewerTouchscreen_finalise(&app->blades.touchscreen);
  UE2Window *window = (UE2Window *)app->blades.mainWindow;
  // The panels leave the window before they are destroyed, or it would go on holding freed
  // controls. If the window is already gone they are still destroyed below.
  if (window != nullptr) {
    if (app->topBarPanel != nullptr) UE2Error_report(UE2Window_removeControl(window, (UE2Control *)app->topBarPanel));
    if (app->dropDownPanel != nullptr)
      UE2Error_report(UE2Window_removeControl(window, (UE2Control *)app->dropDownPanel));
  }
  if (app->topBarPanel != nullptr) UE2Panel_destroy(app->topBarPanel);
  if (app->dropDownPanel != nullptr) UE2Panel_destroy(app->dropDownPanel);
  // Cleared so that a second call finds no panels to destroy and the chrome can be built again.
  app->topBarPanel = app->dropDownPanel = nullptr;
}
