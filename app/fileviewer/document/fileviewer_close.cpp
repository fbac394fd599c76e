// Closing documents: the close request with its save-before-close
// question, the view's teardown, the shutdown handshake and the control's
// document-closed event (see fileviewer_document.h).
#include <string.h>

#include "app/blades/blades/blade.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/top_bar.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_help.h"
#include "app/fileviewer/document/fileviewer_restore.h"
#include "app/fileviewer/document/fileviewer_save.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace {

UE2FileViewerApp *closingRecord(UE2Application *application) {
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  return (UE2FileViewerApp *)data;
}

void forget(char **field) {
  Pal_Mem_free(*field);
  *field = nullptr;
}

// The page grid's column count: the stored position counts in that grid.
int viewColumns(const UE2FileViewerApp *app) { return app->blades.touchscreen != nullptr ? app->blades.touchscreen->columns : 1; }

// The control's view state; a document without a view to capture (one
// read again after a save and not shown yet) gives none and no error: the
// caller keeps nothing then (benign).
UE2Error *viewState(UE2FileViewerApp *app, UE2FileViewer_SingleViewState **state) {
  UE2Error *e = UE2FileViewer_getSingleViewState(app->blades.fileViewer, 1, state);
  int number = 0;
  if (e != nullptr) UE2Error_getNumber(e, &number);
  if (e != nullptr && number == Error_NotFound) {
    UE2Error_dropExpected(e);
    freeSingleViewStateData(state);
    return nullptr;
  }
  return e;
}

// The open document's page, zoom and position go into the document index,
// with the times of its last send, print and show that are known, so that
// it opens there next time.
void storeViewState(UE2FileViewerApp *app) {
  if (app->documentPath == nullptr || app->blades.fileViewer == nullptr ||
      UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app)) ||
      UE2FileViewerApp_isSystemDocument(app, app->documentPath))
    return;
  UE2FileViewer_SingleViewState *state = nullptr;
  UE2Error *e = viewState(app, &state);
  if (e == nullptr && state != nullptr) {
    UE2FileViewerExplorer_ViewState view = {};
    view.page = state->values[0];
    view.flowMode = UE2FileViewerApp_storedFlowMode(state->values[1], viewColumns(app));
    view.zoomLevel = state->values[2];
    view.xScroll = state->values[3];
    view.yScroll = state->values[4];
    view.layoutWidth = state->values[5];
    const uint32_t *send = app->docSendTime != 0 ? &app->docSendTime : nullptr;
    const uint32_t *print = app->docPrintTime != 0 ? &app->docPrintTime : nullptr;
    const uint32_t *present = app->docPresentTime != 0 ? &app->docPresentTime : nullptr;
    e = UE2FileViewerExplorer_setDocMetaData(UE2FileViewerApp_explorerHost(app), app->documentPath, &view, send, print,
                                             present);
  }
  UE2Error_report(e);
  freeSingleViewStateData(&state);
}

void enableTopBar(UE2FileViewerApp *app, int on) {
  if (app->topBar != nullptr) UE2Error_report(TopBar_setEnabled(app->topBar, on));
}

// The explorer has gone: the dashboard comes back.
void dashboardAfterExplorer(void *data) { showDashboardCB((UE2FileViewerApp *)data); }

// The "saving" notice answers nothing.
void savingNoticeAnswered(UE2Application *, UE2Panel *, void *, int, void *, UE2FileViewerDialog **) {}

// The save-failed message goes with any answer.
void saveFailedAnswered(UE2Application *application, UE2Panel *, void *, int, void *, UE2FileViewerDialog **slot) {
  UE2FileViewerDialog_close(application, slot);
}

// Starts saving the open document over itself with handler taking the
// control's edit results; an error when the save could not start.
UE2Error *startSave(UE2FileViewerApp *app, UE2FileViewer_EditResultHandler handler) {
  UE2Error *e = UE2FileViewer_setOnEditResultHandler(app->blades.fileViewer, handler, app);
  if (e == nullptr) e = UE2FileViewer_saveDocument(app->blades.fileViewer, app->documentPath);
  return e;
}

// The answer to "save the changes?": 1 save, 3 cancel, anything else (2,
// or the back key) closes without saving.
void questionAnswered(UE2Application *application, UE2Panel *, void *, int answer, void *,
                      UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = closingRecord(application);
  if (app == nullptr || slot == nullptr || *slot == nullptr || UE2FileViewerDialog_getHidingState(*slot)) return;
  if (answer == 1) {
    UE2Error *e = startSave(app, UE2FileViewerApp_saveThenCloseResult);
    UE2FileViewerDialog_hideModal(application, slot);
    if (e != nullptr) {
      // The save never started: as a failed save, the document stays open.
      UE2Error_report(e);
      UE2FileViewerApp_saveThenCloseResult((uintptr_t)application, 0, 3, app);
    }
  } else if (answer == 3) {
    forget(&app->pendingOpenPath);
    enableTopBar(app, 1);
    UE2FileViewerDialog_hide(application, slot);
    app->closeAction = 0;
  } else {
    UE2FileViewerDialog_close(application, slot);
    app->documentEdited = 0;
    app->closeAction = 2;
    UE2Error_report(closeView(app));
  }
}

// 1 while the question slot holds the save-before-close question (asked,
// or hidden while its save starts) or a save's "saving" notice.
int closeQuestionOrSaveUp(const UE2FileViewerApp *app) {
  const UE2FileViewerDialog *d = app->questionDialog;
  return d != nullptr && (d->answerCallback == questionAnswered || d->type == 1000);
}

} // namespace

UE2Error *closeDocumentHandler(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  if (app->closeAction == 3) return nullptr;
  storeViewState(app);
  // No option of the bar may start anything while the document closes. (In
  // the explorer the bar is not on screen, and a document left open under
  // it keeps its bar.)
  if (!UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app))) enableTopBar(app, 0);
  switch (app->closeAction) {
  case 1:
    if (app->documentEdited) {
      UE2Error *e = startSave(app, UE2FileViewerApp_silentSaveResult);
      if (e == nullptr) return nullptr;
      // A silent save that cannot start still closes.
      UE2Error_report(e);
    }
    app->closeAction = 2;
    return closeView(app);
  case 0:
    // The question, or the "saving" notice that follows its answer, is
    // already up: a repeated request (the host asks again while it waits)
    // leaves it to finish.
    if (app->documentEdited && closeQuestionOrSaveUp(app)) return nullptr;
    if (app->documentEdited) {
      UE2Error *e = UE2FileViewerApp_message(app->application, nullptr, 12, 1013, 22, nullptr, questionAnswered,
                                             &app->questionDialog);
      if (e == nullptr && app->questionDialog != nullptr) {
        UE2Error_report(UE2FileViewerDialog_setButton(app->application, app->questionDialog, 1, 2, 3, nullptr));
        UE2Error_report(UE2FileViewerDialog_setButton(app->application, app->questionDialog, 2, 1, 4, nullptr));
        UE2Error_report(UE2FileViewerDialog_setButton(app->application, app->questionDialog, 3, 3, 2, nullptr));
      }
      return e;
    }
    [[fallthrough]];
  default:
    // Without a dashboard the close ends in the explorer or leaves the
    // application: a second request meanwhile is ignored.
    if (!app->explorer.explorerDashboard) app->closeAction = 3;
    return closeView(app);
  }
}

UE2Error *closeView(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  UE2FileViewerApp_hideBusy(app, 1);
  // A selection in the document goes with it (without a document, or in
  // the explorer, there is none on screen to hold one).
  int explorerActive = UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app));
  if (app->documentPath != nullptr && !explorerActive) {
    UE2FileViewerApp_cancelSelection(app);
    UE2Error_report(UE2FileViewerApp_setSelectionHandles(app, 0));
  }
  // An edited document, or one whose save-as is choosing its target, asks
  // again at the next close.
  int unsaved = app->documentEdited || app->explorer.saveAsInProgress;
  if (app->pendingOpenPath != nullptr) {
    if (unsaved) app->closeAction = 0;
    UE2FileViewerApp_openPending(app);
    return nullptr;
  }
  if (explorerActive && unsaved) {
    // The document stays open under the explorer, which moves off.
    app->closeAction = 0;
    UE2Error_report(UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 0, nullptr, nullptr));
    return nullptr;
  }
  if (app->documentPath != nullptr && UE2FileViewerApp_isHelpDocument(app, app->documentPath)) {
    // Help opens again where it was left, in the same screen mode.
    UE2FileViewerApp_RestoreRecord *help = &app->helpRestore;
    clearRestoreFile(app, help);
    size_t n = strlen(app->documentPath) + 1;
    help->path = (char *)Pal_Mem_malloc(n);
    if (help->path != nullptr) memcpy(help->path, app->documentPath, n);
    help->screenMode = app->screenMode;
    if (app->blades.fileViewer != nullptr) {
      UE2Error_report(viewState(app, &help->viewState));
      if (help->viewState != nullptr && help->viewState->values[0] <= 0) freeSingleViewStateData(&help->viewState);
      if (help->viewState != nullptr) help->columns = viewColumns(app);
    }
    app->currentRestore = &app->lastDocumentRestore;
  }
  // Guides and help opened from the dashboard, and a breadcrumb that asked
  // for it, lead back there.
  int toDashboard = UE2FileViewerApp_returnsToDashboard(app);
  // Leaving the explorer itself (the back key at one of its roots) goes
  // home: to the dashboard when there is one.
  int explorerToDashboard =
      app->explorer.explorerDashboard && UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app));
  // A close that fails is said; the view is left all the same.
  UE2FileViewerApp_writeIndexEntry(app);
  UE2Error *e = app->documentView != nullptr ? DocumentView_closeDocument(app->documentView) : nullptr;
  UE2Error_report(e);
  // A document asked to open again (help whose open had not begun, or
  // failed) opens once more instead of the view being left.
  UE2FileViewerApp_RestoreRecord *restore = app->currentRestore;
  if (restore != nullptr && restore->path != nullptr && !restore->reopened) {
    enableTopBar(app, 1);
    e = UE2FileViewerApp_openAgain(app, restore->path);
    if (e != nullptr) return e;
    restore->reopened = 1;
    return nullptr;
  }
  DocumentView_clear(app->documentView);
  forget(&app->documentPassword);
  int leaving = app->shutdownArgument == 0 && !UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app));
  if (leaving) {
    // The document's chrome goes with it.
    UE2FileViewerApp_hideAllBlades(app);
    Blade_destroy((Blade *)app->scrapbookBlade);
    app->scrapbookBlade = nullptr;
    if (app->slidesDragPanel != nullptr) {
      UE2Error_report(DragPanel_cacheImage(app->slidesDragPanel, 1));
      UE2Error_report(DragPanel_removeAllPages(app->slidesDragPanel));
      app->restoreSlidesPanel = 0;
    }
    if (app->topBar != nullptr) UE2Error_report(TopBar_reset(app->topBar));
  }
  DocumentInfoView *info = app->explorer.explorerInfoView;
  if (leaving && app->infoViewEnabled && info != nullptr && DocumentInfoView_isVisible(info)) {
    // Back from the information view: to the explorer, or to the dashboard
    // when the breadcrumb asked for it.
    int mode = app->explorer.copyFromInfo ? 2 : app->explorer.renameFromInfo ? 4 : 1;
    if (!app->explorer.explorerDashboard || !app->returnToDashboard) {
      UE2Error_report(UE2FileViewerExplorer_closeDocumentInfoView(UE2FileViewerApp_explorerHost(app), mode));
    } else {
      e = showDashboard(app);
      if (e == nullptr) {
        DocumentInfoView_destroy(info);
        app->explorer.explorerInfoView = nullptr;
        app->returnToDashboard = 0;
      }
      UE2Error_report(e);
    }
  } else if (app->shutdownArgument == 0 && toDashboard) {
    if (app->topBarShown) UE2Error_report(UE2FileViewerApp_toggleTopBar(app, 300));
    e = showDashboard(app);
    if (e == nullptr) app->returnToDashboard = 0;
    UE2Error_report(e);
  } else if (app->shutdownArgument == 0 && explorerToDashboard) {
    if (app->explorer.explorerBreadCrumb != nullptr)
      UE2Error_report(BreadCrumb_animate(app->explorer.explorerBreadCrumb, BreadCrumb_Hide));
    UE2Error_report(UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 0, dashboardAfterExplorer, app));
  } else if (app->shutdownArgument == 0) {
    // The explorer comes in over the closed document.
    UE2Error_report(UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 1, nullptr, nullptr));
  } else if (app->engineContext != nullptr && app->engineContext->core != nullptr) {
    // The host may end the application now.
    OsHooks_sendInfoEvent(app->engineContext->core, 0x10009, nullptr);
  }
  return nullptr;
}

UE2Error *UE2FileViewerApp_closeView(UE2FileViewerApp *app) { return closeView(app); }

void closeViewIfNoDialogs(UE2FileViewerApp *app) {
  if (app == nullptr || app->questionDialog != nullptr || app->warningDialog != nullptr || app->messageDialog != nullptr)
    return;
  UE2Error_report(closeView(app));
}

void saveEditsOnDocumentClosure(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // The document stays open: the next close asks again.
  app->closeAction = 0;
  enableTopBar(app, 1);
}

void UE2FileViewerApp_saveThenCloseResult(uintptr_t application, uintptr_t, uintptr_t kind, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  UE2Application *a = (UE2Application *)application;
  switch (kind) {
  case 0:
    UE2FileViewerDialog_close(a, &app->questionDialog);
    UE2Error_report(
        UE2FileViewerApp_message(a, nullptr, 11, 1000, 0, nullptr, savingNoticeAnswered, &app->questionDialog));
    UE2FileViewerApp_showBusy(app, 8);
    break;
  case 1:
    UE2FileViewerApp_hideBusy(app, 8);
    break;
  case 2:
    UE2FileViewerDialog_close(a, &app->questionDialog);
    // Saved under the name chosen: the document is that file now.
    if (app->saveAsTarget != nullptr) {
      Pal_Mem_free(app->documentPath);
      app->documentPath = app->saveAsTarget;
      app->saveAsTarget = nullptr;
    }
    // A warning strip raised while the save ran (a tap on the document
    // being saved) must not hold the close back.
    UE2FileViewerDialog_close(a, &app->warningDialog);
    app->documentEdited = 0;
    app->closeAction = 2;
    closeViewIfNoDialogs(app);
    break;
  case 3:
  case 4:
    UE2FileViewerDialog_close(a, &app->questionDialog);
    if (app->saveAsTarget != nullptr) {
      forget(&app->saveAsTarget);
    } else if (app->documentPath != nullptr) {
      // The document could not be written where it is (read-only, say):
      // the chooser offers another place, and that save closes the view.
      UE2Error *e = UE2FileViewer_save(app, app->documentPath, 1, 1);
      if (e == nullptr) {
        // The close waits on the chooser; given up there, the document
        // stays open with its bar and asks again at the next close.
        app->closeAction = 0;
        enableTopBar(app, 1);
        break;
      }
      UE2Error_report(e);
    }
    // The document stays open, edited; the next close asks again.
    saveEditsOnDocumentClosure(app);
    UE2Error_report(UE2FileViewerApp_message(a, nullptr, UE2FileViewerDialog_ErrorKind, UE2FileViewerDialog_ErrorType,
                                             21, nullptr, saveFailedAnswered, &app->messageDialog));
    break;
  default:
    break;
  }
}

void UE2FileViewerApp_silentSaveResult(uintptr_t, uintptr_t, uintptr_t kind, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  if (kind == 0) {
    UE2FileViewerApp_showBusy(app, 8);
  } else if (kind == 1) {
    UE2FileViewerApp_hideBusy(app, 8);
    app->closeAction = 2;
    UE2Error_report(closeView(app));
  }
}

int UE2FileViewerApp_queryShutdown(UE2FileViewerApp *app) { return app == nullptr || !app->documentEdited; }

void UE2FileViewerApp_requestShutdown(UE2FileViewerApp *app, intptr_t argument) {
  if (app == nullptr) return;
  app->shutdownArgument = argument;
  if (argument != 0) app->closeAction = app->shutdownCloseAction;
  UE2Error_report(closeDocumentHandler(app));
}

void UE2FileViewerApp_errorDialogAnswered(UE2Application *application, UE2Panel *, void *, int, void *,
                                         UE2FileViewerDialog **slot) {
  UE2FileViewerDialog_hide(application, slot);
  UE2FileViewerApp *app = closingRecord(application);
  if (app != nullptr) UE2Error_report(closeView(app));
}

UE2Error *UE2FileViewerApp_message(UE2Application *application, UE2Panel *parent, int kind, int type, int stringId,
                                   const char *text, UE2FileViewerDialog_AnswerFn answerCallback,
                                   UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = closingRecord(application);
  UE2FileViewerApp_cancelHostTextEntry(app);
  return UE2FileViewerDialog_message(application, parent, kind, type, stringId, text, nullptr, answerCallback, slot);
}
