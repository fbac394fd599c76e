// The top bar's slides, its auto-hide and the tap that brings it back (see
// fileviewer_chrome.h).
#include "app/fileviewer/editing/fileviewer_search.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"

#include "app/blades/blades/blade_manager.h"
#include "app/blades/option_ids.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/chrome/fileviewer_help.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_save.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/pages/page_selector.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// A move of control to (x, y) over ms with the slide's easing, added to
// the parallel animation in *all.
UE2Error *addMove(UE2FileViewerApp *app, UE2Control *control, int32_t x, int32_t y, uint32_t ms, int32_t curve,
                  UE2Animation **all) {
  // Each step runs only while e is still null, so the first error is the one returned. *all may
  // already hold earlier moves at that point, and it stays the caller's to destroy.
  UE2Animation *move = nullptr;
  UE2Error *e = UE2MoveAnimation_create(app->application, nullptr, &move);
  if (e == nullptr) e = UE2MoveAnimation_setDuration(move, ms);
  if (e == nullptr) e = UE2MoveAnimation_addControl(move, control);
  if (e == nullptr) e = UE2MoveAnimation_addPosition(move, x, y);
  if (e == nullptr) e = UE2MoveAnimation_setType(move, 1, curve);
  if (e == nullptr) e = AnimHelper_concurrentAnim(all, &move);
  // The helper gets move by address and may change it. Whatever is left in it, after success or
  // failure, is released here.
  if (move != nullptr) UE2Animation_destroy(move);
  return e;
}

// Reads the current positions, sets the new layout, replaces a running slide and starts one
// animation that moves the bar with everything attached to it. topBarShown changes only once that
// animation has started, so a failed start leaves the old state recorded.
UE2Error *slide(UE2FileViewerApp *app, int show, uint32_t fullDuration) {
  // This clears topBarAutoHide as well as the pending delay, so a delay from before cannot turn
  // the bar round during this slide.
  UE2FileViewerApp_cancelTopbarAutohide(app);
  int32_t W = 0, H = 0;
  UE2Error *e = UE2Panel_getDimensions(app->topBarPanel, &W, &H);
  if (e != nullptr) return e;
  int32_t tbh = UE2FileViewerApp_topBarHeight(app);
  // Bar and drop-down travel the same distance H, though they rest at different heights. With H 60
  // and tbh 48, hiding takes the bar from 0 to -60 and the drop-down from 48 to -12.
  int32_t target = show ? 0 : -H, delta = show ? 0 : -H;
  if (show) {
    // The document area starts below the whole panel, H, while the blades start at the bar's own
    // height, tbh. The two need not be equal.
    app->reservedTopHeight = app->blades.documentAreaY = H;
    app->blades.topBarBottom = tbh;
  } else {
    app->reservedTopHeight = 0;
    // Without a menu button both edges keep their values while the bar is away; only
    // reservedTopHeight drops to 0.
    if (app->hasMenuButton) app->blades.documentAreaY = app->blades.topBarBottom = 0;
    // The document grows before the bar leaves.
    updateFVSizeCallback(app->application, app->bladeTopEdge);
  }
  // The real positions are read because an earlier slide may have been caught half-way. The x
  // values go back unchanged into the moves, which keeps them vertical.
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  e = UE2Panel_getPosition(app->topBarPanel, &x0, &y0);
  if (e == nullptr && app->dropDownPanel != nullptr) e = UE2Panel_getPosition(app->dropDownPanel, &x1, &y1);
  if (e != nullptr) return e;
  // Time follows the distance still to go. With H 60 and a full time of 300 ms, a bar caught at
  // -30 and sent to 0 takes 150 ms.
  uint32_t ms = UE2FileViewerApp_slideDuration(y0 - target, H, fullDuration);
  // One slide runs at a time. The old one is stopped after the positions are read, and the field
  // is cleared so that a failure further down leaves no pointer to a destroyed animation.
  if (app->topBarAnimation != nullptr) {
    UE2Error_report(UE2Animation_stop(app->topBarAnimation));
    UE2Animation_destroy(app->topBarAnimation);
    app->topBarAnimation = nullptr;
  }
  // The panel is cached and takes no input while it moves. topBarAnimCallback undoes both at the
  // end, and the failure path below does so when no slide starts.
  UE2Error_report(UE2Panel_setCaching(app->topBarPanel, 14));
  UE2Error_report(UE2Panel_setEnabled(app->topBarPanel, 0));
  int32_t curve = show ? 24 : 4;
  UE2Animation *all = nullptr;
  // all starts null and collects every move. They share ms and curve, so the pieces keep together
  // on the way.
  e = addMove(app, (UE2Control *)app->topBarPanel, x0, target, ms, curve, &all);
  if (e == nullptr && app->dropDownPanel != nullptr)
    e = addMove(app, (UE2Control *)app->dropDownPanel, x1, tbh + delta, ms, curve, &all);
  // A warning strip at the window's top drops under the bar as it comes.
  UE2FileViewerDialog *warning = app->warningDialog;
  // The strip is moved only when the bar comes. On the way out UE2FileViewerApp_toggleTopBar deals
  // with it before the slide begins.
  if (e == nullptr && show && warning != nullptr && warning->panel != nullptr && !warning->hidden) {
    int32_t wx = 0, wy = 0;
    e = UE2Panel_getPosition(warning->panel, &wx, &wy);
    if (e == nullptr) e = addMove(app, (UE2Control *)warning->panel, wx, tbh, ms, curve, &all);
  }
  // The lozenges travel with the bar, to where the bar leaves them at rest
  // (so that a slide that reverses half-way leaves them in place).
  UE2FileViewerLozenge *lozenges[] = {app->pageLozenge, app->titleLozenge};
  for (UE2FileViewerLozenge *l : lozenges) {
    int32_t lx = 0, ly = 0;
    if (e == nullptr && l != nullptr) e = UE2FileViewerLozenge_getPosition(l, &lx, &ly);
    // The target is worked out from offsetY and not from the current position, so repeated slides
    // add up no drift. With offsetY 10 and tbh 48 it is 58 under the bar and 10 without it.
    if (e == nullptr && l != nullptr)
      e = addMove(app, (UE2Control *)l->panel, lx, l->offsetY + (show ? tbh : 0), ms, curve, &all);
  }
  if (e == nullptr) e = UE2Animation_start(all, topBarAnimCallback, app);
  // all can be set even after an error, when some moves were added before one failed, so it must
  // be released here.
  if (e != nullptr) {
    if (all != nullptr) UE2Animation_destroy(all);
    // The bar stays where it was: back to input.
    UE2Error_report(UE2Panel_setEnabled(app->topBarPanel, 1));
    UE2Error_report(UE2Panel_setCaching(app->topBarPanel, 0));
    return e;
  }
  // From here the app owns the animation. A non-null field means a slide is under way, which makes
  // UE2FileViewerApp_toggleTopBar ignore requests. topBarShown already gives the state being moved
  // to, not the one on screen.
  app->topBarAnimation = all;
  app->topBarShown = show;
  return nullptr;
}

} // namespace

// Turns a partial distance into time at the speed of the full travel. For 60 pixels in 300 ms the
// speed is 200 per second, so 30 pixels take 150 ms, whatever the sign of distance.
uint32_t UE2FileViewerApp_slideDuration(int32_t distance, int32_t fullTravel, uint32_t fullDuration) {
  if (fullDuration == 0) return 0;
  // Negating as unsigned also handles the lowest int32_t, whose positive value does not fit the
  // signed type.
  uint32_t d = distance < 0 ? 0u - (uint32_t)distance : (uint32_t)distance;
  // Pixels per thousand milliseconds; a travel of less than one pixel per
  // millisecond's thousandth gives no speed, and the slide takes its full
  // time.
  uint32_t perSecond = (uint32_t)((uint64_t)(uint32_t)fullTravel * 1000 / fullDuration);
  // This also guards the division below. A full travel of 0 gives 0, and so does 1 pixel in 2000
  // ms, where 1000 / 2000 rounds down.
  if (perSecond == 0) return fullDuration;
  // The product needs 64 bits, and at a speed of 1 a very long distance can exceed 32 bits even
  // after the division, hence the clamp.
  uint64_t ms = (uint64_t)d * 1000 / perSecond;
  return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)ms;
}

// Without a bar there is nothing to slide and no error. Redraw is held while slide() changes the
// layout and starts the animation, so the half-changed state is not drawn.
UE2Error *animateTopBar(UE2FileViewerApp *app, int show, uint32_t fullDuration) {
  if (app == nullptr || app->topBarPanel == nullptr) return nullptr;
  UE2Error *suspended = UE2Application_suspendRedraw(app->application);
  UE2Error *e = slide(app, show, fullDuration);
  // Resuming only after a successful suspend keeps the pair balanced. A failed suspend is reported
  // but does not stop the slide or alter the result.
  if (suspended == nullptr) UE2Error_report(UE2Application_resumeRedraw(app->application));
  UE2Error_report(suspended);
  return e;
}

// Finishes a slide on status 2 or 3; other statuses leave everything as it is.
void topBarAnimCallback(uintptr_t, uintptr_t, uintptr_t status, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || (status != 2 && status != 3)) return;
  if (app->topBarAnimation != nullptr) {
    UE2Animation_destroy(app->topBarAnimation);
    app->topBarAnimation = nullptr;
  }
  // When the bar comes in, the document is resized only now, with the bar in place. For a hide,
  // slide() did it at the start.
  if (app->topBarShown) updateFVSizeCallback(app->application, app->bladeTopEdge);
  if (app->topBarPanel != nullptr) {
    UE2Error_report(UE2Panel_setEnabled(app->topBarPanel, 1));
    UE2Error_report(UE2Panel_setCaching(app->topBarPanel, 0));
  }
}

// A request during a slide is dropped without an error, so quick repeated taps do not reverse the
// bar.
UE2Error *UE2FileViewerApp_toggleTopBar(UE2FileViewerApp *app, uint32_t fullDuration) {
  if (app == nullptr || app->topBarAnimation != nullptr) return nullptr;
  if (app->topBarShown) {
    // The drop-down warning under the bar goes with it: its answer, or a
    // plain hide for a warning that takes none.
    if (app->warningDialog != nullptr) UE2FileViewerDialog_dismiss(app->application, &app->warningDialog);
    // The field is tested again because the dismiss above was handed the slot itself and may have
    // emptied it.
    if (app->warningDialog != nullptr && app->warningDialog->answerCallback == nullptr)
      UE2FileViewerDialog_hide(app->application, &app->warningDialog);
    return animateTopBar(app, 0, fullDuration);
  }
  return animateTopBar(app, 1, fullDuration);
}

/* ---- auto-hide ------------------------------------------------------------------------------------- */

void UE2FileViewerApp_cancelTopbarAutohide(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // The flag goes even when no delay is pending, so UE2FileViewerApp_startTopbarAutohide does
  // nothing until the flag is set again.
  app->topBarAutoHide = 0;
  if (app->autoHideDelay != nullptr) {
    UE2Animation *delay = app->autoHideDelay;
    // The field is emptied before the stop. Should stopping run animationDelayTopbarCallback, it
    // finds null and returns, and the delay is not destroyed twice.
    app->autoHideDelay = nullptr;
    UE2Error_report(UE2Animation_stop(delay));
    UE2Animation_destroy(delay);
  }
}

void UE2FileViewerApp_startTopbarAutohide(UE2FileViewerApp *app) {
  // A delay already running is left alone, so repeated calls do not extend the countdown.
  if (app == nullptr || !app->topBarShown || !app->topBarAutoHide || app->autoHideDelay != nullptr) return;
  UE2Animation *delay = nullptr;
  UE2Error *e = UE2Animation_createDelay(app->application, UE2FileViewerApp_chromeHold(UE2FileViewerApp_AutoHideMs), &delay);
  if (e == nullptr) e = UE2Animation_start(delay, animationDelayTopbarCallback, app);
  if (e != nullptr) {
    if (delay != nullptr) UE2Animation_destroy(delay);
    // A delay that cannot start is dropped silently: the bar merely stays. topBarAutoHide remains
    // set, so a later call can try again.
    UE2Error_destroy(e);
    return;
  }
  app->autoHideDelay = delay;
}

void animationDelayTopbarCallback(uintptr_t, uintptr_t, uintptr_t status, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || (status != 2 && status != 3)) return;
  // A delay already cancelled has gone with its field.
  if (app->autoHideDelay == nullptr) return;
  // The delay must be released and its field cleared before the toggle, because slide() cancels
  // auto-hide and would otherwise stop and destroy this same delay.
  UE2Animation_destroy(app->autoHideDelay);
  app->autoHideDelay = nullptr;
  // Status 3 only cleans up. The topBarShown test matters because a toggle on a hidden bar would
  // bring it in.
  if (status == 2 && app->topBarShown)
    UE2Error_report(UE2FileViewerApp_toggleTopBar(app, UE2FileViewerApp_TopBarSlideMs));
}

void topBarSelectCallback(void *, int32_t, void *, void *app) {
  UE2FileViewerApp_cancelTopbarAutohide((UE2FileViewerApp *)app);
}

// Returns 1 when the tap was used to bring the bar back, and 0 to leave it to others.
int topbarAreaFvClicked(void *, int32_t, int32_t y, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || app->topBar == nullptr) return 0;
  int32_t h = UE2FileViewerApp_topBarHeight(app);
  // The bottom edge is excluded: with a height of 48, y from 0 to 47 counts.
  if (y < 0 || y >= h || app->topBarShown) return 0;
  // The insertion blade comes with the bar.
  UE2Error_report(UE2FileViewerApp_toggleInsertionBlade(app));
  UE2Error_report(UE2FileViewerApp_toggleTopBar(app, UE2FileViewerApp_TopBarSlideMs));
  return 1;
}

/* ---- the top bar's commands ----------------------------------------------------------------------- */

namespace {

// Close: the page selector goes first; otherwise the document closes.
UE2Error *commandClose(UE2FileViewerApp *app) {
  if (UE2FileViewerApp_pageSelectorActive(app)) return UE2PageSelector_hide(app->pageSelector);
  return closeDocumentHandler(app);
}

// Acts as a toggle: with the keyboard up it ends text entry, otherwise it starts editing the cell
// in a sheet or the text in other documents.
UE2Error *commandKeyboard(UE2FileViewerApp *app) {
  if (app->keyboardVisible) {
    UE2FileViewerApp_cancelHostTextEntry(app);
    return nullptr;
  }
  if (app->blades.fileType == ViewerFile_Sheet) {
    UE2FileViewerApp_editCell(app);
    return nullptr;
  }
  return editText(app);
}

UE2Error *commandUndoRedo(UE2FileViewerApp *app, int redo) {
  if (app->blades.fileViewer == nullptr) return nullptr;
  UE2Error *e = redo ? UE2FileViewer_redoOperation(app->blades.fileViewer) : UE2FileViewer_undoOperation(app->blades.fileViewer);
  // The bar is updated even when the operation failed, since its buttons follow the counts the
  // viewer holds now.
  UE2FileViewerApp_updateTopBar(app);
  return e;
}

// Flow toggles between the two flow modes; any other mode stays.
UE2Error *commandFlow(UE2FileViewerApp *app) {
  if (app->blades.fileViewer == nullptr || (app->flowMode != 1 && app->flowMode != 2)) return nullptr;
  return UE2FileViewer_setFlowMode(app->blades.fileViewer, app->flowMode == 1 ? 2 : 1);
}

// Screen mode: back to 0 from any other mode, from 0 to 3.
UE2Error *commandScreenMode(UE2FileViewerApp *app) { return setScreenMode(app, app->screenMode != 0 ? 0 : 3); }

// Pages, for documents other than presentations: the page selector over
// the document area and the strips beside it, the bar in its pages view.
UE2Error *showPageSelector(UE2FileViewerApp *app) {
  if (app->pageSelector == nullptr) return nullptr;
  // Search, selection and blades are put away first. An error in the search or the blades returns
  // with the document still visible and the bar unchanged.
  UE2Error *e = Search_cancel(app);
  if (e != nullptr) return e;
  UE2FileViewerApp_cancelSelection(app);
  if (app->blades.bladeManager != nullptr) {
    e = BladeManager_hideAllBlades(app->blades.bladeManager, bladeHiddenCallback, app);
    if (e != nullptr) return e;
  }
  int32_t x = app->documentAreaX, y = app->blades.documentAreaY, w = app->documentAreaWidth, h = app->documentAreaHeight;
  if (app->pagesDragPanel != nullptr) {
    int32_t visible = 0, pw = 0, ph = 0;
    e = DragPanel_getVisible(app->pagesDragPanel, &visible);
    if (e == nullptr && visible) e = DragPanel_getDimensions(app->pagesDragPanel, &pw, &ph);
    // The area grows upwards over the strip while its bottom edge stays put. With y 160, h 500 and
    // a strip of 100 it becomes y 60, h 600, ending at 660 both times.
    if (e == nullptr && visible) y -= ph, h += ph;
  }
  if (e == nullptr && app->slidesDragPanel != nullptr) {
    int32_t visible = 0, sw = 0, sh = 0;
    e = DragPanel_getVisible(app->slidesDragPanel, &visible);
    if (e == nullptr && visible) e = DragPanel_getDimensions(app->slidesDragPanel, &sw, &sh);
    // The same sideways, keeping the right edge: x 120, w 680 and a strip of 120 become x 0, w
    // 800.
    if (e == nullptr && visible) x -= sw, w += sw;
    if (e == nullptr) e = DragPanel_flush(app->slidesDragPanel);
  }
  if (e == nullptr) e = UE2PageSelector_setPosition(app->pageSelector, x, y);
  if (e == nullptr) e = UE2PageSelector_setDimensions(app->pageSelector, w, h);
  if (e == nullptr && app->documentView != nullptr) e = DocumentView_setVisible(app->documentView, 0);
  if (e == nullptr) e = UE2PageSelector_show(app->pageSelector, app->flowMode);
  if (e != nullptr) return e;
  UE2FileViewer_showFilename(app, app->displayName != nullptr ? app->displayName : app->documentPath, 1000);
  if (app->topBar != nullptr) {
    TopBar *t = app->topBar;
    // These options are switched off for the pages view. UE2FileViewerApp_updateTopBar sets save
    // and undo again from the document's state.
    e = TopBar_enableSave(t, 0);
    if (e == nullptr) e = TopBar_enableUndo(t, 0, 0);
    if (e == nullptr) e = TopBar_enableMore(t, 0);
    if (e == nullptr) e = TopBar_enableFileSave(t, 0);
    if (e == nullptr) e = TopBar_enableView(t, 0);
    if (e == nullptr) e = TopBar_enableInsertMedia(t, 0);
    if (e == nullptr) e = TopBar_setIsPagesView(t, 1);
    if (e == nullptr) e = TopBar_enableReflow(t, 0);
  }
  return e;
}

// A second press puts the selector away, before any other work is done.
UE2Error *commandPages(UE2FileViewerApp *app) {
  if (UE2FileViewerApp_pageSelectorActive(app)) return UE2PageSelector_hide(app->pageSelector);
  UE2FileViewerApp_cancelTopbarAutohide(app);
  if (app->blades.fileType == ViewerFile_Slides) {
    // A presentation's pages are its slide strip.
    if (app->slidesPanelShown) app->restoreSlidesPanel = 0;
    return animateDragPanelSlides(app, !app->slidesPanelShown, 300);
  }
  // Placing the selector, hiding the document and changing the bar happen under one suspended
  // redraw, which is resumed even when showPageSelector fails.
  UE2Error *suspended = UE2Application_suspendRedraw(app->application);
  UE2Error *e = showPageSelector(app);
  if (suspended == nullptr) UE2Error_report(UE2Application_resumeRedraw(app->application));
  UE2Error_report(suspended);
  return e;
}

UE2Error *commandExportPdf(UE2FileViewerApp *app) {
  // The flag must be set before the save begins. The export uses the same call as Save As, and the
  // flag is what tells them apart.
  app->exportingPdf = 1;
  topbarSaveDocument(app, 1);
  return nullptr;
}

} // namespace

// Runs one command by its id. Errors from the commands that return one meet in e and are reported
// once at the end; an unknown id does nothing beyond the debug line.
void UE2FileViewerApp_topBarCommand(UE2FileViewerApp *app, int optionId) {
  if (app == nullptr) return;
  // Large enough for any id: 27 characters of text, up to 11 for the number, the newline and the
  // terminator make 40.
  char line[48];
  usnprintfchar(line, sizeof line, "FileViewer: top bar action %d\n", optionId);
  AlienDebug_output(line);
  UE2Error *e = nullptr;
  // Shapes form a range of ids with both ends included, so they are tested here and not listed in
  // the switch.
  if (optionId >= FileViewerOption_ShapeFirst && optionId <= FileViewerOption_ShapeLast) {
    e = UE2FileViewerApp_insertAutoshape(app, optionId, 0, 0, 1);
  } else {
    switch (optionId) {
    case FileViewerOption_Scrapbook:
      e = createScrapbookBlade(app);
      if (e == nullptr && app->blades.bladeManager != nullptr && app->scrapbookBlade != nullptr)
        e = BladeManager_showBlade(app->blades.bladeManager, (Blade *)app->scrapbookBlade);
      break;
    case FileViewerOption_Cut: e = cutCopySelection(app, 1); break;
    case FileViewerOption_Copy: e = cutCopySelection(app, 0); break;
    case FileViewerOption_Paste: e = pasteClip(app); break;
    case FileViewerOption_InsertImage:
    case FileViewerOption_InsertPhoto: addImagesPhotos(app, optionId); break;
    case FileViewerOption_Back: e = commandClose(app); break;
    case FileViewerOption_CloseDocument:
      // The index entry is written while the document is still open, the same order closeView
      // keeps. Unlike Back, this path does not go through closeDocumentHandler and its question
      // about saving.
      UE2FileViewerApp_writeIndexEntry(app);
      if (app->documentView != nullptr) e = DocumentView_closeDocument(app->documentView);
      break;
    case FileViewerOption_Keyboard: e = commandKeyboard(app); break;
    case FileViewerOption_Save:
    case FileViewerOption_SaveAs:
      // A save or save as is never an export, whatever an abandoned
      // export left behind.
      app->exportingPdf = 0;
      topbarSaveDocument(app, optionId == FileViewerOption_SaveAs);
      break;
    case FileViewerOption_Undo: e = commandUndoRedo(app, 0); break;
    case FileViewerOption_Redo: e = commandUndoRedo(app, 1); break;
    case FileViewerOption_Pages: e = commandPages(app); break;
    case FileViewerOption_Reflow: e = commandFlow(app); break;
    case FileViewerOption_ScreenMode: e = commandScreenMode(app); break;
    case FileViewerOption_Rotate: e = UE2FileViewerApp_rotate(app); break;
    case FileViewerOption_Search: e = Search_start(app); break;
    case FileViewerOption_Help: e = UE2FileViewerApp_showHelp(app); break;
    case FileViewerOption_Print: e = UE2FileViewerApp_print(app); break;
    case FileViewerOption_Send: e = UE2FileViewerApp_sendDocument(app); break;
    case FileViewerOption_Slideshow: e = UE2FileViewerSlideshow_create(app, &app->slideshow); break;
    case FileViewerOption_ExportPdf: e = commandExportPdf(app); break;
    case FileViewerOption_ExportAndSend: e = UE2FileViewerApp_exportAndSendDocument(app); break;
    default: break;
    }
  }
  UE2Error_report(e);
}

// The result is null whatever happens, because UE2FileViewerApp_topBarCommand has already reported
// the command's error.
UE2Error *topBarSelectOptionCallback(void *, int32_t optionId, void *, void *app) {
  UE2FileViewerApp_topBarCommand((UE2FileViewerApp *)app, optionId);
  return nullptr;
}

void topBarSelectNotify(TopBar *, void *data) { UE2FileViewerApp_cancelTopbarAutohide((UE2FileViewerApp *)data); }

// Adapts the TopBar form of the callback to topBarSelectOptionCallback, so both forms run the same
// commands.
void topBarAction(TopBar *topBar, int optionId, void *data) {
  UE2Error_report(topBarSelectOptionCallback(topBar, optionId, nullptr, data));
}

void UE2FileViewerApp_updateTopBar(UE2FileViewerApp *app) {
  if (app == nullptr || app->topBar == nullptr) return;
  // Zero is the fallback: without a viewer both buttons end up disabled.
  int32_t undo = 0, redo = 0;
  if (app->blades.fileViewer != nullptr) {
    UE2Error_report(UE2FileViewer_getNumberOfUndoOperations(app->blades.fileViewer, &undo));
    UE2Error_report(UE2FileViewer_getNumberOfRedoOperations(app->blades.fileViewer, &redo));
  }
  UE2Error_report(TopBar_enableSave(app->topBar, app->documentEdited));
  // The counts are reduced to flags: 3 undo steps and 0 redo steps enable undo and disable redo.
  UE2Error_report(TopBar_enableUndo(app->topBar, undo > 0, redo > 0));
  if (app->pagesDragPanel != nullptr) UE2Error_report(DragPanel_refresh(app->pagesDragPanel));
}
