// The device keys and the application's platform reports (see
// fileviewer_keys.h).
#include "app/fileviewer/document/fileviewer_restore.h"
#include "app/fileviewer/host/fileviewer_keys.h"

#include <stdarg.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/blades/scrapbook_blade.h"
#include "app/blades/popups/context_popup.h"
#include "app/blades/popups/dialog_popup.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/top_bar.h"
#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/editing/fileviewer_clip.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/blades/option_ids.h"
#include "app/fileviewer/document/fileviewer_restore.h"
#include "app/fileviewer/editing/fileviewer_search.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/pages/page_selector.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/base/ue2_members.h"

namespace {

// Tests one bit of selectionState, which also holds others such as Selection_Caret.
int selectionShown(const UE2FileViewerApp *app) { return (app->selectionState & Selection_Shown) != 0; }

// A blade or manager that has not been made counts as not showing, so callers need no tests of
// their own.
int bladeShowing(UE2FileViewerApp *app, OptionBlade *blade) {
  return blade != nullptr && app->blades.bladeManager != nullptr && BladeManager_isShowing(app->blades.bladeManager, &blade->base);
}

// The context popup's way back one page: 1 when it went back.
int contextPopupPrevious(ContextPopup *popup) { return ContextPopup_showPreviousContents(popup); }

// Gathers what is on screen into plain flags, so that UE2FileViewerApp_backAction can choose from
// them without calling the UI. A flag added here has no effect until backAction tests it.
UE2FileViewerApp_BackState backState(UE2FileViewerApp *app) {
  UE2FileViewerApp_BackState s = {};
  s.questionDialog = app->questionDialog != nullptr;
  s.warningDialog = app->warningDialog != nullptr;
  s.messageDialog = app->messageDialog != nullptr;
  s.replaceDialog = app->replaceDialog != nullptr && ReplaceDialogPopup_isVisible(app->replaceDialog);
  s.dashboardVisible = app->dashboard != nullptr && Dashboard_isVisible(app->dashboard);
  s.explorerActive =
      app->explorer.visualExplorer != nullptr && UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app));
  // The blade flags stay 0 while the explorer is inactive; backAction reads them only under
  // explorerActive.
  if (s.explorerActive) {
    s.explorerCopyBlade = bladeShowing(app, app->explorer.copyBlade);
    s.explorerRenameBlade = bladeShowing(app, app->explorer.renameBlade);
    s.explorerSaveAsBlade = bladeShowing(app, app->explorer.saveAsBlade);
  }
  // Covers a running animation as well as a show that is still pending; a back press is swallowed
  // during either.
  s.explorerMoving = app->explorer.explorerAnimation != nullptr || app->explorer.explorerShowPending;
  s.printing = app->printing != nullptr;
  s.slideshow = app->slideshow != nullptr;
  s.infoVisible = app->explorer.explorerInfoView != nullptr && DocumentInfoView_isVisible(app->explorer.explorerInfoView);
  s.pageSelector = UE2FileViewerApp_pageSelectorActive(app);
  return s;
}

// Popups, blades and the selection, in that order; 1 when one of them
// acted. *flipped tells whether the top bar was turned back.
int unwind(UE2FileViewerApp *app, int *flipped) {
  *flipped = app->topBar != nullptr && TopBar_unflip(app->topBar);
  // From here the first thing found open takes the press and the rest stays for later presses. The
  // top bar was turned back before this in any case, but that alone does not return 1.
  if (app->optionPopup != nullptr && OptionPopup_isVisible(app->optionPopup)) {
    OptionPopup_hide(app->optionPopup);
    return 1;
  }
  if (app->topBar != nullptr && TopBar_popupBack(app->topBar)) return 1;
  if (app->slidesDragPanel != nullptr && DragPanel_closePopups(app->slidesDragPanel)) return 1;
  if (app->contextPopup != nullptr && ContextPopup_isVisible(app->contextPopup)) {
    if (contextPopupPrevious(app->contextPopup)) UE2FileViewerApp_cancelSelection(app);
    return 1;
  }
  // Blades and the selection go together in one press, unlike the popups above, which leave later
  // steps alone.
  if (app->blades.bladeManager != nullptr && BladeManager_getNumShowing(app->blades.bladeManager) > 0) {
    UE2FileViewerApp_hideAllBlades(app);
    if (selectionShown(app)) UE2FileViewerApp_cancelSelection(app);
    return 1;
  }
  if (selectionShown(app)) {
    // With a caret and the keyboard up, the press goes to the host's text entry instead of the
    // selection.
    if ((app->selectionState & Selection_Caret) && app->keyboardVisible)
      UE2FileViewerApp_cancelHostTextEntry(app);
    else
      UE2FileViewerApp_cancelSelection(app);
    return 1;
  }
  return 0;
}

// Decides in two stages. backAction chooses from the snapshot alone; only when it answers Unwind
// are the popups, blades and selection tried, and if none of them acts backLastAction gives the
// final action for the switch.
void backKey(UE2FileViewerApp *app) {
  UE2FileViewerApp_BackState state = backState(app);
  UE2FileViewerApp_BackAction action = UE2FileViewerApp_backAction(&state);
  if (action == UE2FileViewerApp_Back_Unwind) {
    // flipped matters only when unwind returns 0. If turning the top bar was all that happened,
    // backLastAction answers Nothing, so the document is not closed by the same press.
    int flipped = 0;
    if (unwind(app, &flipped)) return;
    action = UE2FileViewerApp_backLastAction(flipped, app->hasMenuButton, app->topBarShown);
  }
  switch (action) {
  // The dialog functions take the address of the record's slot, not the dialog, so each case must
  // name the slot whose flag led to it.
  case UE2FileViewerApp_Back_DismissQuestion: UE2FileViewerDialog_dismiss(app->application, &app->questionDialog); break;
  case UE2FileViewerApp_Back_DismissWarning: UE2FileViewerDialog_dismiss(app->application, &app->warningDialog); break;
  case UE2FileViewerApp_Back_DismissMessage: UE2FileViewerDialog_dismiss(app->application, &app->messageDialog); break;
  case UE2FileViewerApp_Back_HideReplace: ReplaceDialogPopup_hide(app->replaceDialog); break;
  case UE2FileViewerApp_Back_EndSlideshow:
    UE2Error_report(UE2FileViewerSlideshow_destroy(app, &app->slideshow, 0));
    break;
  case UE2FileViewerApp_Back_CancelCopy:
    UE2Error_report(UE2FileViewerExplorer_cancelCopy(UE2FileViewerApp_explorerHost(app)));
    break;
  case UE2FileViewerApp_Back_CancelRename:
    UE2Error_report(UE2FileViewerExplorer_cancelRename(UE2FileViewerApp_explorerHost(app)));
    break;
  case UE2FileViewerApp_Back_CancelSaveAs:
    UE2Error_report(UE2FileViewerExplorer_cancelSaveAs(UE2FileViewerApp_explorerHost(app)));
    break;
  case UE2FileViewerApp_Back_Close: UE2Error_report(closeDocumentHandler(app)); break;
  case UE2FileViewerApp_Back_EndPrint: UE2FileViewerPrint_destroy(app, &app->printing); break;
  case UE2FileViewerApp_Back_HideInfo:
    UE2Error_report(DocumentInfoView_hideAndClose(app->explorer.explorerInfoView, 0, 0));
    break;
  case UE2FileViewerApp_Back_HidePageSelector: UE2Error_report(UE2PageSelector_hide(app->pageSelector)); break;
  case UE2FileViewerApp_Back_HideTopBar: UE2Error_report(UE2FileViewerApp_toggleTopBar(app, 300)); break;
  // Nothing ends here: the press is consumed without any effect.
  default: break;
  }
}

// Shows or hides the insertion blade and the top bar together. The print job, show, dashboard and
// information view block the key by merely existing, whereas backState also asks whether the
// dashboard and information view are visible.
void menuKey(UE2FileViewerApp *app) {
  if (!app->hasMenuButton || app->printing != nullptr || app->slideshow != nullptr || app->dashboard != nullptr ||
      app->explorer.explorerInfoView != nullptr)
    return;
  if (app->explorer.visualExplorer != nullptr && UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app)))
    return;
  // Done before the toggles, so that an automatic hide already under way does not work against the
  // bar's new state.
  UE2FileViewerApp_cancelTopbarAutohide(app);
  UE2Error_report(toggleInsertionBlade(app));
  UE2Error_report(UE2FileViewerApp_toggleTopBar(app, 300));
}

} // namespace

// The order of the tests is the priority: what lies on top comes first. With a question dialog
// open during a print, the first press dismisses the question, and EndPrint is chosen only once no
// earlier flag is set.
UE2FileViewerApp_BackAction UE2FileViewerApp_backAction(const UE2FileViewerApp_BackState *s) {
  if (s->questionDialog) return UE2FileViewerApp_Back_DismissQuestion;
  if (s->warningDialog) return UE2FileViewerApp_Back_DismissWarning;
  if (s->messageDialog) return UE2FileViewerApp_Back_DismissMessage;
  if (s->replaceDialog) return UE2FileViewerApp_Back_HideReplace;
  // A visible dashboard hides everything tested below it, so back does nothing there, even with a
  // print or show behind it.
  if (s->dashboardVisible) return UE2FileViewerApp_Back_Nothing;
  if (s->explorerActive) {
    if (s->explorerCopyBlade) return UE2FileViewerApp_Back_CancelCopy;
    if (s->explorerRenameBlade) return UE2FileViewerApp_Back_CancelRename;
    if (s->explorerSaveAsBlade) return UE2FileViewerApp_Back_CancelSaveAs;
    // An active explorer without one of its three blades open leads to the close request and not
    // to Unwind, so popups and blades of the document are not tried.
    return UE2FileViewerApp_Back_Close;
  }
  if (s->explorerMoving) return UE2FileViewerApp_Back_Nothing;
  if (s->printing) return UE2FileViewerApp_Back_EndPrint;
  if (s->slideshow) return UE2FileViewerApp_Back_EndSlideshow;
  if (s->infoVisible) return UE2FileViewerApp_Back_HideInfo;
  if (s->pageSelector) return UE2FileViewerApp_Back_HidePageSelector;
  return UE2FileViewerApp_Back_Unwind;
}

// For example, (0, 1, 1) hides the top bar, and the next press with (0, 1, 0) asks to close.
// Without a menu button (0, 0, 1) closes at once, the bar still showing.
UE2FileViewerApp_BackAction UE2FileViewerApp_backLastAction(int topBarWasFlipped, int hasMenuButton,
                                                            int topBarShown) {
  if (topBarWasFlipped) return UE2FileViewerApp_Back_Nothing;
  if (!hasMenuButton || !topBarShown) return UE2FileViewerApp_Back_Close;
  return UE2FileViewerApp_Back_HideTopBar;
}

void UE2FileViewerApp_keyCallback(uintptr_t, uintptr_t, uintptr_t key, uintptr_t released, uintptr_t, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // Releases are dropped, so one press and release of a key acts once.
  if (app == nullptr || released != 0) return;
  switch (key) {
  case UE2FileViewerApp_BackKey: backKey(app); break;
  case UE2FileViewerApp_MenuKey: menuKey(app); break;
  case UE2FileViewerApp_SearchKey:
    // Search starts only outside the active explorer; there the key is ignored.
    if (app->explorer.visualExplorer == nullptr || !UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app)))
      UE2Error_report(Search_start(app));
    break;
  default: break;
  }
}

// Null is also the answer when there is no main window yet, so success does not prove that the
// keys are installed.
UE2Error *UE2FileViewerApp_installKeys(UE2FileViewerApp *app) {
  if (app == nullptr || app->blades.mainWindow == nullptr) return nullptr;
  UE2Window *window = (UE2Window *)app->blades.mainWindow;
  UE2Error *e = UE2Window_setOnKeyHandler(window, UE2FileViewerApp_keyCallback, app);
  // The filters are pairs of 1 and a key code, closed by the end marker. A further key must be
  // added as a whole pair before the marker, and needs a case in UE2FileViewerApp_keyCallback as
  // well.
  if (e == nullptr)
    e = UE2Window_setKeyFilters(window, 1, UE2FileViewerApp_BackKey, 1, UE2FileViewerApp_SearchKey, 1,
                                UE2FileViewerApp_MenuKey, UE2Control_KeyFilterEnd);
  return e;
}

/* ---- activation, resize and screen modes ---- */

UE2Error *UE2FileViewerApp_installPlatformHandlers(UE2FileViewerApp *app) {
  // The first error stops the chain, and handlers set before it stay installed. The record is
  // their user data, so it must outlive them.
  if (app == nullptr || app->application == nullptr) return nullptr;
  UE2Application *a = app->application;
  UE2Error *e = UE2Application_setOnResizeHandler(a, UE2FileViewerApp_onResize, app);
  if (e == nullptr) e = UE2Application_setOnDeactivateHandler(a, UE2FileViewerApp_onDeactivate, app);
  if (e == nullptr) e = UE2Application_setOnActivateHandler(a, UE2FileViewerApp_onActivate, app);
  if (e == nullptr) e = UE2Application_setOnKeyboardVisibleHandler(a, UE2FileViewerApp_onKeyboardVisible, app);
  if (e == nullptr) e = UE2Application_setOnActiveRectangleHandler(a, UE2FileViewerApp_onActiveRectangle, app);
  return e;
}

// After clearing the kept edits, this brings the host's clipboard into the scrapbook, so text
// copied in another application can be pasted.
void UE2FileViewerApp_onActivate(UE2ClientContext *, UE2Application *, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || app->blades.viewerOnly) return;
  // Back in front: the edits kept at deactivation are not needed.
  UE2Error_report(clearEditRestoreData(app, 0));
  const UE2FileViewerApp_HostCallback &clip = app->hostCallbacks[UE2FileViewerApp_ClipboardRequest];
  if (clip.function == nullptr) return;
  // The callback is stored without its type. The cast must match the real signature, a char
  // pointer result and one user data argument, as clipboardRequestFn has.
  char *text = ((char *(*)(void *))clip.function)(clip.userData);
  if (text == nullptr) return;
  // The blade has to exist first, because setScrapbookPlainText adds its clip to it without a
  // test.
  UE2Error *e = createScrapbookBlade(app);
  if (e == nullptr) e = setScrapbookPlainText(app, text);
  UE2Error_report(e);
  // The text is owned here and is freed whether or not the scrapbook took it.
  Pal_Mem_free(text);
}

void UE2FileViewerApp_onDeactivate(UE2ClientContext *, UE2Application *, void *data) {
  // An edited document is copied aside for the next start.
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app != nullptr) UE2Error_report(UE2FileViewerApp_keepUnsavedEdits(app));
}

void UE2FileViewerApp_onResize(UE2ClientContext *, UE2Application *, int32_t kind, int32_t width, int32_t height,
                               int32_t originX, int32_t originY, int32_t rotation, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || kind != 2) return;
  char line[80];
  // The top strip and the blades showing must still fit.
  if (height < app->blades.documentAreaY + app->blades.screenHeight - app->bladeTopEdge) {
    // Two int values of at most 11 characters each make this line at most 52 bytes with its end,
    // so 80 is enough.
    usnprintfchar(line, sizeof line, "FileViewer: resize %d %d refused\n", (int)width, (int)height);
    AlienDebug_output(line);
    return;
  }
  usnprintfchar(line, sizeof line, "FileViewer: resize %d %d\n", (int)width, (int)height);
  AlienDebug_output(line);
  // Past this point no path may return early: redraw is resumed near the end even after an error.
  // When suspending itself fails, the sizes stay as they were and there is nothing to resume.
  UE2Error *e = UE2Application_suspendRedraw(app->application);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  app->screenRotation = rotation;
  // The active rectangle starts again as the whole new screen; UE2FileViewerApp_onActiveRectangle
  // compares its next report with these values.
  app->activeX = app->screenOriginX = originX;
  app->activeY = app->screenOriginY = originY;
  app->activeWidth = app->blades.screenWidth = width;
  app->activeHeight = app->blades.screenHeight = height;
  if (app->slidesDragPanel != nullptr) e = DragPanel_updateWidthForOrientation(app->slidesDragPanel, width, height);
  // The control fits its pages to the new size only after this returns: a
  // pan to the selection now would start from the old pages' places and
  // carry the page past the blades' new top. The pan waits for the end of
  // the move that places the fitted pages (UE2FileViewerApp_onPan).
  int follow = app->followSelection;
  app->followSelection = 0;
  if (e == nullptr) e = positionControls(app, 1);
  // Put back even when positionControls failed, or the selection would no longer be followed.
  app->followSelection = follow;
  if (e == nullptr && follow && selectionShown(app)) app->panToSelectionAfterMove = 1;
  if (e == nullptr && app->blades.fileViewer != nullptr) e = UE2FileViewer_requestDocumentPosition(app->blades.fileViewer);
  UE2Error_report(e);
  UE2Error_report(UE2Application_resumeRedraw(app->application));
  // The suspension is lifted and set again, so the splash screen ends in the state it had before
  // the resize.
  if (app->splashRedrawSuspended) {
    UE2Error_report(UE2FileViewerApp_resumeSplashScreen(app));
    UE2Error_report(UE2FileViewerApp_suspendSplashScreen(app));
  }
}

void UE2FileViewerApp_onKeyboardVisible(UE2ClientContext *, UE2Application *, int32_t reported, int32_t visible,
                                        void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || reported == 0) return;
  // Stored as 0 or 1 whatever nonzero value is reported. unwind reads it to choose between ending
  // text entry and cancelling the selection.
  if (app->keyboardVisible != (visible != 0)) app->keyboardVisible = visible != 0;
}

// Works out which part of the document area remains visible, passes it to the document view when
// it has changed, and then moves the dialogs if the rectangle itself changed.
void UE2FileViewerApp_onActiveRectangle(UE2ClientContext *, UE2Application *, int32_t width, int32_t height,
                                        int32_t x, int32_t y, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  // The slide strip, while it shows, covers the right of the document area.
  int32_t dw = 0;
  if (app->slidesDragPanel != nullptr) {
    int32_t visible = 0, w = 0, h = 0;
    UE2Error_report(DragPanel_getVisible(app->slidesDragPanel, &visible));
    if (visible) UE2Error_report(DragPanel_getDimensions(app->slidesDragPanel, &w, &h));
    // A hidden strip leaves w at 0 and takes nothing from the width.
    dw = w;
  }
  // The height runs from the top of the document area to the bottom of the rectangle, in 64 bits
  // so the sums cannot overflow. With y 0, height 400 and the area starting at 50 it is 350, then
  // cut to the area's own height.
  int64_t fh = (int64_t)y + height - app->blades.documentAreaY;
  if (fh > app->documentAreaHeight) fh = app->documentAreaHeight;
  // A rectangle ending above the document area leaves everything as it was, the stored active
  // rectangle and the dialogs included; so does a negative width below.
  if (fh < 0) return;
  int64_t fw = ((int64_t)width - dw) + ((int64_t)x - app->documentAreaX);
  if (fw > app->documentAreaWidth) fw = app->documentAreaWidth;
  if (fw < 0) return;
  int32_t top = y > app->blades.documentAreaY ? y : app->blades.documentAreaY;
  // The focusable part must end where the blades begin. With top 50, height 600 and the blades'
  // edge at 500, it becomes 450.
  if (top + fh > app->bladeTopEdge) fh = (int64_t)app->bladeTopEdge - top;
  if (fw != app->focusableWidth || fh != app->focusableHeight) {
    int32_t left = x > app->documentAreaX ? x : app->documentAreaX;
    if (app->documentView != nullptr) {
      UE2Error *e = DocumentView_setFocusableRectangle(app->documentView, left, top, left + (int32_t)fw,
                                                       top + (int32_t)fh);
      if (e != nullptr) {
        UE2Error_report(e);
        // The focusable size is not stored after a failure, so the next report still differs from
        // it and tries again.
        return;
      }
    }
    app->focusableWidth = (int32_t)fw;
    app->focusableHeight = (int32_t)fh;
    // During inline text entry a smaller area could leave the selection out of view, so the page
    // is panned back to it.
    if (app->inlineTextEntry && selectionShown(app) && app->followSelection)
      UE2Error_report(UE2FileViewer_panToSelection(app->blades.fileViewer, 0x10002));
  }
  // Runs after the focus update, and also when the focusable size stayed the same, since the
  // dialogs follow the whole active rectangle.
  if (width != app->activeWidth || height != app->activeHeight || x != app->activeX || y != app->activeY) {
    app->activeWidth = width;
    app->activeHeight = height;
    app->activeX = x;
    app->activeY = y;
    UE2Error *e = UE2FileViewerDialog_move(app->application, &app->messageDialog, width, height, app->screenRotation);
    if (e == nullptr)
      e = UE2FileViewerDialog_move(app->application, &app->questionDialog, width, height, app->screenRotation);
    UE2Error_report(e);
  }
}

// Both colours share the alpha 0xBF, about three quarters opaque: dark grey in mode 3, pure red in
// every other mode.
uint32_t UE2FileViewerApp_caretColour(int mode) { return mode == 3 ? 0x202020BFu : 0xFF0000BFu; }

UE2Error *setScreenMode(UE2FileViewerApp *app, int mode) {
  if (app == nullptr || app->application == nullptr) return nullptr;
  UE2Error *e = UE2Application_setScreenMode(app->application, mode);
  // Recorded as soon as the application has taken the mode. If a later piece of chrome fails,
  // screenMode already holds the new mode while the pieces after the failure keep their old look.
  if (e == nullptr) app->screenMode = mode;
  if (e == nullptr && app->topBar != nullptr) e = TopBar_adaptToScreenMode(app->topBar, mode);
  if (e == nullptr && app->blades.bladeManager != nullptr) e = BladeManager_adaptToScreenMode(app->blades.bladeManager, mode);
  if (e == nullptr && app->topBar != nullptr) e = TopBar_adaptPopupsToScreenMode(app->topBar, mode);
  if (e == nullptr && app->optionPopup != nullptr) e = OptionPopup_adaptToScreenMode(app->optionPopup, mode);
  if (e == nullptr && app->contextPopup != nullptr)
    e = ContextPopup_adaptToScreenMode(app->contextPopup, mode);
  // The adapter takes the address of each slot, hence the pointers to the record's fields instead
  // of copies of the dialogs.
  UE2FileViewerDialog **slots[] = {&app->questionDialog, &app->warningDialog, &app->messageDialog};
  for (UE2FileViewerDialog **slot : slots)
    if (e == nullptr && *slot != nullptr) e = UE2FileViewerDialog_adaptToScreenMode(app->application, slot, mode);
  if (e == nullptr && app->slidesDragPanel != nullptr) e = DragPanel_adaptToScreenMode(app->slidesDragPanel, mode);
  if (e == nullptr && app->pagesDragPanel != nullptr) e = DragPanel_adaptToScreenMode(app->pagesDragPanel, mode);
  // Last in the chain, so the caret changes colour only when all the chrome has adapted.
  if (e == nullptr && app->engineContext != nullptr) {
    Kelda_Context *engine = app->engineContext;
    Pal_Properties_setInt(engine, engine->properties, "Quarel_InsertionCaretColour",
                          (int)UE2FileViewerApp_caretColour(mode), 0);
  }
  return e;
}

// Needs an existing scrapbook blade. The text becomes a clip, the clip is offered to the blade,
// and the paste commands are then set from what the scrapbook really holds.
UE2Error *setScrapbookPlainText(UE2FileViewerApp *app, const char *text) {
  if (app == nullptr) return nullptr;
  UE2FileViewerClip *clip = nullptr;
  UE2Error *e = UE2FileViewerClip_create(app->application, nullptr, &clip);
  if (e == nullptr) e = UE2FileViewer_setClipText(app->blades.fileViewer, clip, text);
  if (e == nullptr) {
    e = ScrapbookBlade_addScrap(app->scrapbookBlade, clip, 0);
    // The scrapbook keeps the clip it took.
    if (ScrapbookBlade_getScrap(app->scrapbookBlade) == clip) clip = nullptr;
  }
  UE2FileViewerClip_destroy(clip);
  // Read after the clip has been settled, so that paste is enabled in the top bar and the option
  // popup only when there is a scrap to paste.
  int p = UE2FileViewerApp_hasScrap(app);
  if (e == nullptr && app->topBar != nullptr) e = TopBar_enablePaste(app->topBar, p);
  if (e == nullptr && app->optionPopup != nullptr)
    e = OptionPopup_enableOption(app->optionPopup, FileViewerOption_Paste, p);
  if (e != nullptr) UE2FileViewerApp_enableScrapbook(app, 1);
  return e;
}
