// Opening and loading documents, the control's document events and the
// busy indicator (see fileviewer_document.h).
#include <string.h>

#include "app/blades/widgets/top_bar.h"
#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/chrome/fileviewer_help.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_restore.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/pages/page_selector.h"
#include "libraries/core/os_hooks.h"
#include "libraries/files/file_path.h"
#include "libraries/files/url.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The error sheet of a document that could not be opened: an error message
// whose text says why: "The document could not be opened." (string 31) when
// nothing more is known or the file could not be reached, or the kind of the
// engine's reason. A warning goes in the drop-down panel.
enum {
  ErrorSheetCannotOpen = 31,
  ErrorSheetProtected = 29,
  ErrorSheetUnsupported = 32,
  WarningInternal = 33,
  WarningOutOfMemory = 34,
  ErrorSheetDamaged = 35,
  ErrorSheetTooLarge = 36
};

// The error sheet's text for a load that failed with the control's error
// code (a UE2FileViewer_Error) and the engine's own code (0 when unknown).
int failedSheetString(int code, int engineError) {
  if (engineError != 0) {
    switch (Error_kind(engineError)) {
    case Error_Kind_Protected: return ErrorSheetProtected;
    case Error_Kind_Unsupported: return ErrorSheetUnsupported;
    case Error_Kind_TooLarge: return ErrorSheetTooLarge;
    case Error_Kind_Unreadable: return ErrorSheetCannotOpen;
    default: return ErrorSheetDamaged;
    }
  }
  switch (code) {
  case UE2FileViewer_Error_PasswordProtected: return ErrorSheetProtected;
  case UE2FileViewer_Error_NotRecognised: return ErrorSheetUnsupported;
  case UE2FileViewer_Error_OutOfMemory: return ErrorSheetTooLarge;
  default: return ErrorSheetCannotOpen;
  }
}

// What the control's error codes mean.
const char *controlErrorText(int code) {
  switch (code) {
  case UE2FileViewer_Error_AgentMatchFailed: return "no format agent matched";
  case UE2FileViewer_Error_TranslationFailed: return "document translation failed";
  case UE2FileViewer_Error_PasswordProtected: return "document is password protected";
  case UE2FileViewer_Error_NotRecognised: return "no format agent recognised the document";
  case UE2FileViewer_Error_Internal: return "internal error";
  case UE2FileViewer_Error_OutOfMemory: return "out of memory";
  default: return nullptr;
  }
}

void catchUpPages(UE2FileViewerApp *app);
void flushIndexedPages(UE2FileViewerApp *app);

UE2FileViewerApp *recordOf(uintptr_t application) {
  void *data = nullptr;
  if (application != 0) UE2Application_getUserData((UE2Application *)application, &data);
  return (UE2FileViewerApp *)data;
}

char *copy(const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = strlen(s);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out != nullptr) memcpy(out, s, n + 1);
  return out;
}

void replace(char **field, char *value) {
  Pal_Mem_free(*field);
  *field = value;
}

// The controller's trace on the host's debug output.
void trace(const char *format, const char *text) {
  char line[320];
  usnprintfchar(line, sizeof line, format, text != nullptr ? text : "");
  AlienDebug_output(line);
}

// The same for an address: printed without its user information.
void traceAddress(const char *format, const char *address) {
  char *shown = FilePath_withoutUserInfo(address != nullptr ? address : "");
  trace(format, shown != nullptr ? shown : "");
  Pal_Mem_free(shown);
}

void traceNumber(const char *format, int n) {
  char line[96];
  usnprintfchar(line, sizeof line, format, n);
  AlienDebug_output(line);
}

int caseBlindEqual(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a, y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}

UE2Error *openStep(UE2FileViewerApp *app, const char *path, int presenting) {
  // The document shown until now goes into the index before it goes.
  UE2FileViewerApp_writeIndexEntry(app);
  UE2FileViewerApp_OpenSettings settings;
  UE2FileViewerApp_openSettings(app, path, &settings);
  app->onDemandRendering = settings.onDemandRendering;
  UE2ClientContext *client = app->client;
  // Texts and PDFs load page by page and draw their pages as they come.
  UE2Error_report(UE2System_setIntegerProperty(client, "page.on.demand", app->onDemandRendering, 0));
  traceNumber("FileViewer: on-demand loading %d\n", app->onDemandRendering);
  UE2Error_report(UE2System_setIntegerProperty(client, "render.on.demand", app->onDemandRendering, 0));
  UE2Error_report(UE2System_setIntegerProperty(client, "Quarel_useCachedFullDecodeThreshold",
                                                settings.cachedFullDecodeThreshold, 0));
  // Help keeps its own restore record; any other document the last one.
  app->currentRestore = UE2FileViewerApp_isHelpDocument(app, path) ? &app->helpRestore : &app->lastDocumentRestore;
  app->presentingShow = presenting != 0; // printing (2) presents too
  UE2Error_report(DocumentView_setContinuousScrolling(app->documentView, settings.continuousScrolling));
  UE2FileviewerTouchscreen_resetZoomLimits(app->blades.touchscreen, settings.continuousScrolling);
  app->closeAction = UE2FileViewerApp_Close_Now;
  // The edited document's path opens its kept copy while that is restored.
  UE2Error *e = DocumentView_openDocument(app->documentView, UE2FileViewerApp_restoreLoadPath(app, path));
  if (e == nullptr) {
    app->firstPageShown = 0;
    app->loadPending = app->openStarted = app->infoPending = 1;
  }
  return e;
}

void busyDelayCallback(uintptr_t, uintptr_t, uintptr_t status, void *data) {
  UE2FileViewerApp_busyDelayDone((UE2FileViewerApp *)data, (int)status);
}

// Starts a delay of ms that calls handler back with app, held in *held
// (set before it starts: a delay of no length may end at once). When it
// cannot be started nothing is held and the error is returned.
UE2Error *startDelay(UE2FileViewerApp *app, uint32_t ms, UE2Animation_Handler handler, UE2Animation **held) {
  UE2Animation *delay = nullptr;
  UE2Error *e = UE2Animation_createDelay(app->application, ms, &delay);
  if (e != nullptr) return e;
  *held = delay;
  e = UE2Animation_start(delay, handler, app);
  if (e != nullptr && *held == delay) {
    *held = nullptr;
    UE2Animation_destroy(delay);
  }
  return e;
}

// Stops and frees the animation *held holds, if any.
void dropAnimation(UE2Animation **held) {
  UE2Animation *animation = *held;
  *held = nullptr;
  if (animation == nullptr) return;
  UE2Error_report(UE2Animation_stop(animation));
  UE2Animation_destroy(animation);
}

// An animation's handler at its end (status 2) or stop (3): frees the one
// *held holds and says whether there was one (one dropped by its owner has
// gone with its field).
bool endAnimation(uintptr_t status, UE2Animation **held) {
  if ((status != 2 && status != 3) || *held == nullptr) return false;
  UE2Animation_destroy(*held);
  *held = nullptr;
  return true;
}

// Drops the index entry's delay (it has fired, or the entry is written now).
void dropIndexDelay(UE2FileViewerApp *app) { dropAnimation(&app->indexDelay); }

void indexDelayCallback(uintptr_t, uintptr_t, uintptr_t status, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app != nullptr && endAnimation(status, &app->indexDelay)) UE2FileViewerApp_writeIndexEntry(app);
}

// The index entry of the document just loaded, written by a delay of no
// length, so that the load is reported and its screen drawn first; when the
// delay cannot be started, at once.
void scheduleIndexEntry(UE2FileViewerApp *app, int thumbnail, int counts) {
  // An entry still pending belongs to this same document (a new open writes
  // the last one's first): the later flags hold.
  app->indexPending = 1;
  app->indexThumbnail = thumbnail;
  app->indexCounts = counts;
  if (app->indexDelay != nullptr) return;
  UE2Error *e = startDelay(app, 0, indexDelayCallback, &app->indexDelay);
  if (e != nullptr) {
    UE2Error_destroy(e);
    UE2FileViewerApp_writeIndexEntry(app);
  }
}

} // namespace

/* ---- open settings ------------------------------------------------------------------------------ */

int UE2FileViewerApp_isHelpDocument(const UE2FileViewerApp *app, const char *path) { return isHelpDoc(app, path); }

void UE2FileViewerApp_openSettings(const UE2FileViewerApp *app, const char *path, UE2FileViewerApp_OpenSettings *out) {
  int type = UE2FileViewerApp_fileTypeFromPath(path);
  out->fileType = type;
  out->continuousScrolling = 1;
  out->cachedFullDecodeThreshold = 0x280000;
  out->onDemandRendering = 0;
  if (type >= ViewerFile_Bmp && type <= ViewerFile_Jpeg) {
    out->continuousScrolling = 0;
    out->cachedFullDecodeThreshold = 0x1000000;
  } else if (type == ViewerFile_Sheet) {
    out->continuousScrolling = 0;
  } else if ((type == ViewerFile_Text || type == ViewerFile_Pdf) && !UE2FileViewerApp_isHelpDocument(app, path)) {
    out->onDemandRendering = 1;
  }
}

/* ---- opening ------------------------------------------------------------------------------------- */

// The index's record of where a document was left, as the control's view
// state (page, flow mode, zoom, position, layout width); null without a page
// or memory.
static UE2FileViewer_SingleViewState *singleViewStateOf(const UE2FileViewerExplorer_ViewState *view, int *columns) {
  *columns = 0;
  if (view == nullptr || view->page <= 0) return nullptr;
  UE2FileViewer_SingleViewState *s = (UE2FileViewer_SingleViewState *)UE2Mem_calloc(1, sizeof *s);
  if (s == nullptr) return nullptr;
  if (view->url != nullptr) {
    s->name = UE2String_duplicate(view->url);
    if (s->name == nullptr) {
      UE2Mem_free(s);
      return nullptr;
    }
  }
  int32_t flowMode = 0;
  UE2FileViewerApp_splitStoredFlowMode(view->flowMode, &flowMode, columns);
  int32_t values[6] = {view->page, flowMode, view->zoomLevel, view->xScroll, view->yScroll, view->layoutWidth};
  memcpy(s->values, values, sizeof values);
  return s;
}

void UE2FileViewerApp_openDocument(UE2FileViewerApp *app, const char *path, int presenting, void *viewState) {
  UE2FileViewerExplorer_ViewState *view = (UE2FileViewerExplorer_ViewState *)viewState;
  if (app == nullptr) {
    UE2FileViewerExplorer_freeViewState(view);
    return;
  }
  if (view != nullptr) {
    // The document opens where it was left.
    clearRestoreFile(app, &app->lastDocumentRestore);
    app->currentRestore = &app->lastDocumentRestore;
    app->lastDocumentRestore.viewState = singleViewStateOf(view, &app->lastDocumentRestore.columns);
    app->lastDocumentRestore.screenMode = 0;
    UE2FileViewerExplorer_freeViewState(view);
  }
  // Help opened from the dashboard returns there; anything else opened
  // after it does not.
  if (app->explorer.explorerDashboard && !isHelpDoc(app, path)) app->helpFromDashboard = 0;
  UE2FileViewerDialog_close(app->application, &app->warningDialog);
  // The error sheet of a load that failed belongs to that load: the next
  // document opens without it.
  if (app->documentFailed) UE2FileViewerDialog_close(app->application, &app->messageDialog);
  UE2Error *e = openStep(app, path, presenting);
  if (e != nullptr) {
    // The load never started: the error sheet says so, as it does for a
    // load that failed (the same sheet, when the control's error event
    // brings it too), and the debug output names the file and the reason.
    UE2FileViewerApp_reportFailedOpen(path, e, 0);
    UE2Error_destroy(e);
    UE2FileViewerApp_hideBusy(app, 0x1F);
    UE2Error_report(UE2FileViewerDialog_message(app->application, nullptr, UE2FileViewerDialog_ErrorKind,
                                                UE2FileViewerDialog_ErrorType, ErrorSheetCannotOpen, nullptr, nullptr,
                                                UE2FileViewerApp_errorDialogAnswered, &app->messageDialog));
    app->documentFailed = 1;
  }
  // A close may have left the bar disabled: the new document uses it.
  if (app->topBar != nullptr) {
    UE2Error_report(TopBar_setEnabled(app->topBar, 1));
    UE2Error_report(TopBar_reset(app->topBar));
  }
  UE2FileViewerExplorer_destroy(UE2FileViewerApp_explorerHost(app));
}

UE2Error *UE2FileViewerApp_openAgain(UE2FileViewerApp *app, const char *path) {
  if (app == nullptr || path == nullptr) return nullptr;
  return openStep(app, path, 0);
}

void restoreDocumentView(UE2FileViewerApp *app) {
  UE2FileViewerApp_RestoreRecord *record = app != nullptr ? app->currentRestore : nullptr;
  if (record == nullptr) return;
  if (app->screenMode != record->screenMode) UE2Error_report(setScreenMode(app, record->screenMode));
  if (record->viewState != nullptr && app->blades.fileViewer != nullptr) {
    // The pages first go back into the columns they were left in: the
    // stored position counts in that grid.
    UE2FileviewerTouchscreen_setColumns(app->blades.touchscreen, record->columns);
    record->columns = 0;
    UE2Error_report(UE2FileViewer_setSingleViewState(app->blades.fileViewer, 1, record->viewState));
    freeSingleViewStateData(&record->viewState);
  }
}

UE2Error *UE2FileViewerApp_animateAndLoad(UE2FileViewerApp *app, const char *path) {
  if (app == nullptr) return nullptr;
  char *next = nullptr;
  if (path != nullptr) {
    next = copy(path);
  } else {
    if (app->documentPath == nullptr) return nullptr;
    next = copy(app->documentPath);
  }
  if (next == nullptr) return UE2Error_createOutOfMemory(app->client);
  replace(&app->pendingOpenPath, next);
  replace(&app->displayName, nullptr);
  UE2FileViewerApp_openPending(app);
  return nullptr;
}

void UE2FileViewerApp_openPending(UE2FileViewerApp *app) {
  if (app == nullptr || app->pendingOpenPath == nullptr) return;
  char *pending = app->pendingOpenPath;
  app->pendingOpenPath = nullptr;
  if (UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app))) {
    // The explorer moves off first; its transition's end opens the document.
    replace(&app->explorer.explorerPendingUrl, pending);
    UE2Error_report(UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 0, nullptr, nullptr));
    if (app->explorer.explorerAnimation != nullptr || app->explorer.explorerPendingUrl == nullptr) return;
    pending = app->explorer.explorerPendingUrl;
    app->explorer.explorerPendingUrl = nullptr;
  }
  // Where the document was left, as the index knows it.
  UE2FileViewerExplorer_ViewState *state = nullptr;
  if (!app->explorer.explorerDashboard)
    UE2Error_report(UE2FileViewerExplorer_getDocMetaData(UE2FileViewerApp_explorerHost(app), pending, &state, nullptr,
                                                          nullptr, nullptr, nullptr, nullptr));
  UE2FileViewerApp_openDocument(app, pending, 0, state);
  Pal_Mem_free(pending);
}

UE2Error *UE2FileViewerApp_loadOnClose(UE2FileViewerApp *app, char *path) {
  if (app == nullptr) {
    Pal_Mem_free(path);
    return nullptr;
  }
  if (path == nullptr && app->documentPath != nullptr) path = copy(app->documentPath);
  if (path == nullptr) return UE2Error_createErrorDetails(app->client, UE2Error_BadArgument, "NULL document path");
  replace(&app->pendingOpenPath, path);
  return nullptr;
}

int UE2FileViewerApp_loadDocumentEvent(Quarel_Context *core, intptr_t view, intptr_t url, intptr_t flags, intptr_t,
                                       intptr_t) {
  QuarelErrorData data = {};
  data.quarelView = (Quarel_View *)view;
  data.errorCause = QuarelErrorCause_Unknown;
  UE2FileViewerApp *app = (UE2FileViewerApp *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_FileViewer);
  char *text = nullptr;
  if (url != 0) {
    text = Url_toUtf8String((const Url *)url, 31);
    if (text == nullptr) {
      data.errorCause = QuarelErrorCause_OutOfMemory;
      data.engineError = Error_OutOfMemory;
      OsHooks_sendErrorEvent(core, QuarelDocumentError_DocumentTranslationFailed, &data);
      return 0;
    }
  }
  UE2Error *e = nullptr;
  if (flags & 0x40) {
    // Opens once the current document's view has closed; the path is the
    // callee's.
    e = app != nullptr ? UE2FileViewerApp_loadOnClose(app, text)
                       : UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
    if (app == nullptr) Pal_Mem_free(text);
    text = nullptr;
  } else if (app != nullptr && app->documentView == nullptr && text != nullptr) {
    // The window is not built yet: the document opens once it is.
    replace(&app->pendingOpenPath, text);
    return 1;
  } else {
    e = app != nullptr ? UE2FileViewerApp_animateAndLoad(app, text)
                       : UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  }
  Pal_Mem_free(text);
  if (e == nullptr) return 1;
  int kind = 0;
  UE2Error_getType(e, &kind);
  data.errorCause = kind == 3 ? QuarelErrorCause_OutOfMemory : QuarelErrorCause_Unknown;
  if (kind == 3) data.engineError = Error_OutOfMemory;
  UE2Error_destroy(e);
  OsHooks_sendErrorEvent(core, QuarelDocumentError_DocumentTranslationFailed, &data);
  return 0;
}

/* ---- the control's events ------------------------------------------------------------------------ */

void UE2FileViewerApp_onDocumentLoading(uintptr_t application, uintptr_t, uintptr_t url, void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  if (app->openStarted) {
    // A dashboard still on screen (a guide or a recent document opened from
    // it) goes; the next one opens on the same services category.
    if (app->dashboard != nullptr && Dashboard_isVisible(app->dashboard)) {
      UE2Error *e = app->blades.mainWindow != nullptr ? Dashboard_removeFromPanel((UE2Panel *)app->blades.mainWindow, app->dashboard)
                                               : nullptr;
      if (e == nullptr) e = Dashboard_getServicesItem(app->dashboard, &app->dashboardServicesItem);
      if (e == nullptr) {
        Dashboard_destroy(app->dashboard);
        app->dashboard = nullptr;
      }
      UE2Error_destroy(e);
    }
    UE2FileViewerExplorer_destroy(UE2FileViewerApp_explorerHost(app));
    flushIndexedPages(app);
    app->pageCount = 0;
    app->blades.fileType = 0;
    app->documentEdited = app->documentEditable = app->documentFailed = 0;
    app->memoryWarningShown = 0;
    app->loadErrorCode = 0;
    app->documentProtected = 0;
    // The zoom limits reported were the last document's: the new one's
    // information must not take them for its own.
    app->minimumZoom = 0;
    UE2FileViewerApp_resetDragPanels(app);
    DocumentView_clear(app->documentView);
    // The pages option shows pages until the new document's kind is known.
    if (app->topBar != nullptr) {
      UE2Error *e = TopBar_setPagesSlides(app->topBar, 0);
      if (e != nullptr) {
        UE2Error_report(e);
        app->openStarted = 0;
        return;
      }
    }
  }
  UE2FileViewerApp_showBusy(app, 1);
  if (app->openStarted) {
    char *path = copy((const char *)url);
    if (path == nullptr && url != 0) Error_setIgnoreErrOom();
    UE2FileViewerApp_restoreLoading(app, &path);
    replace(&app->documentPath, path);
    // The bar hides itself once this document has loaded.
    app->topBarAutoHide = 1;
    if (app->topBar != nullptr && path != nullptr) {
      const char *slash = strrchr(path, '/');
      UE2Error_report(TopBar_setFilename(app->topBar, slash != nullptr ? slash + 1 : path));
    }
    const char *name = app->displayName != nullptr ? app->displayName
                       : app->documentPath != nullptr ? app->documentPath
                                                      : (const char *)url;
    if (!UE2FileViewerApp_isHelpDocument(app, (const char *)url)) UE2FileViewer_showFilename(app, name, 5000);
  }
  traceAddress("FileViewer: loading %s\n", (const char *)url);
  app->openStarted = 0;
}

void UE2FileViewerApp_writeIndexEntry(UE2FileViewerApp *app) {
  if (app == nullptr || !app->indexPending) return;
  app->indexPending = 0;
  dropIndexDelay(app);
  UE2Error_report(UE2FileViewerExplorer_setMetaData(UE2FileViewerApp_explorerHost(app), app->documentPath,
                                                    app->indexThumbnail, app->indexCounts));
  // Pages found behind the load (a tall sheet's, a text's) go in once they
  // settle, where the entry took the counts.
  app->indexed = app->indexCounts;
  app->indexedPages = app->pageCount;
  traceAddress("FileViewer: indexed %s\n", app->documentPath);
}

void UE2FileViewerApp_onDocumentLoaded(uintptr_t application, uintptr_t, uintptr_t, void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  if (!app->loadPending) {
    UE2FileViewerApp_hideBusy(app, 1);
    return;
  }
  UE2Error_report(UE2FileViewer_requestSelectionRegion(app->blades.fileViewer));
  // The pages reported while loading are all in the grid now.
  if (app->pageCount > 0)
    UE2Error_report(DocumentView_onPageChange(app->documentView, app->currentPage, app->pageCount));
  catchUpPages(app);
  // A password answers this load only.
  replace(&app->enteredPassword, nullptr);
  // A load that reported an error (a warning among them: an internal error,
  // memory running out) and then shows no page did not load, whatever the
  // warning said: it fails as a load that ends in an error does, before
  // anything takes the document for loaded.
  if (app->loadErrorCode != 0 && app->pageCount == 0 && !app->documentFailed) {
    UE2FileViewerDialog_close(app->application, &app->warningDialog);
    UE2Error_report(UE2FileViewerDialog_message(app->application, nullptr, UE2FileViewerDialog_ErrorKind,
                                                UE2FileViewerDialog_ErrorType,
                                                failedSheetString(app->loadErrorCode, app->loadEngineError), nullptr,
                                                nullptr, UE2FileViewerApp_errorDialogAnswered, &app->messageDialog));
    app->documentFailed = 1;
    UE2FileViewerApp_reportFailedOpenCode(app->documentPath, app->loadErrorCode, app->loadEngineError);
  }
  app->loadErrorCode = 0;
  app->loadEngineError = 0;
  // A document opened anew goes into the index with its first page as its
  // picture (the views' counts only while its information view is not
  // showing); one reopened from its restore record is there already. A
  // protected document's page is not kept outside it: its picture stays
  // the placeholder. A load that failed has nothing to index. The picture
  // (the first page laid out and drawn again) is made once the loaded
  // document is on screen, not before the load ends.
  if (!app->documentFailed && (app->currentRestore == nullptr || !app->currentRestore->reopened)) {
    int infoShown = app->infoViewEnabled && app->explorer.explorerInfoView != nullptr &&
                    DocumentInfoView_isVisible(app->explorer.explorerInfoView);
    scheduleIndexEntry(app, app->documentProtected ? 0 : 1, infoShown ? 0 : 1);
  }
  // A load that ended in an error (its dialog is up) did not load.
  if (!app->documentFailed) traceAddress("FileViewer: loaded %s\n", app->documentPath);
  UE2FileViewerApp_hideBusy(app, 1);
  app->loadPending = 0;
  UE2FileViewerApp_startTopbarAutohide(app);
  UE2FileViewerApp_restoreLoaded(app);
  // Where the document was left, then the record is spent.
  restoreDocumentView(app);
  if (app->currentRestore != nullptr) clearRestoreFile(app, app->currentRestore);
  UE2Error_report(UE2FileViewerSlideshow_updateNumberOfPages(app));
  // The information view shows every page now.
  if (app->explorer.explorerInfoView != nullptr)
    UE2Error_report(DocumentInfoView_updateNumberOfPages(app->explorer.explorerInfoView, app->pageCount, 1));
}

void UE2FileViewerApp_onDocumentInfo(uintptr_t application, uintptr_t, uintptr_t, uintptr_t mime, uintptr_t url,
                                     void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr || url == 0 || !app->infoPending) return;
  app->infoPending = 0;
  if (app->enteredPassword != nullptr) {
    replace(&app->documentPassword, app->enteredPassword);
    app->enteredPassword = nullptr;
  }
  app->blades.fileType = UE2FileViewerApp_fileTypeFromMime((const char *)mime);
  if (app->topBar != nullptr) {
    UE2Error_report(TopBar_setFileType(app->topBar, app->blades.fileType));
    UE2Error_report(TopBar_enablePagesSlides(app->topBar, 1));
  }
  if (app->blades.fileType == ViewerFile_Slides && !app->presentingShow) {
    const char *dot = strrchr((const char *)url, '.');
    if ((dot != nullptr && caseBlindEqual(dot, ".pps")) ||
        (mime != 0 &&
         strcmp((const char *)mime, "application/vnd.openxmlformats-officedocument.presentationml.slideshow") == 0))
      app->presentingShow = 1;
  }
  UE2Error_report(UE2FileViewerApp_showDragPanelsForType(app));
  // Presentations on the tablet layout open with the slide strip in (the
  // pages option then slides it up); elsewhere the option brings it down.
  if (app->topBar != nullptr) {
    int mode = 0;
    if (app->blades.fileType == ViewerFile_Slides)
      mode = UE2FileViewerApp_useTablet(app) && !app->presentingShow && app->explorer.explorerInfoView == nullptr ? 1 : 2;
    if (mode == 1 && !app->slidesPanelShown) {
      UE2FileViewerApp_cancelTopbarAutohide(app);
      UE2Error_report(animateDragPanelSlides(app, 1, 300));
    }
    UE2Error_report(TopBar_setPagesSlides(app->topBar, mode));
  }
  // Pictures show whole, at the smallest zoom, once one has been reported.
  if (app->minimumZoom != 0 &&
      (UE2FileViewerApp_isHelpDocument(app, (const char *)url) ||
       (app->blades.fileType >= ViewerFile_Bmp && app->blades.fileType <= ViewerFile_Metafile &&
        app->blades.fileType != ViewerFile_Wbmp)))
    UE2Error_report(UE2FileViewer_setDocumentZoom(app->blades.fileViewer, app->minimumZoom, 0, 0, 0x10006, 0x10000, 0));
}

namespace {

// How long pages found after the load wait before the index hears of them.
const int IndexedPagesDelayMs = 500;

// The index entry's page count brought up to the pages found so far.
void writeIndexedPages(UE2FileViewerApp *app) {
  if (!app->indexed || app->pageCount <= 0 || app->pageCount == app->indexedPages) return;
  UE2Error_report(
      UE2FileViewerExplorer_setPageCount(UE2FileViewerApp_explorerHost(app), app->documentPath, app->pageCount));
  app->indexedPages = app->pageCount;
}

void pagesDelayCallback(uintptr_t, uintptr_t, uintptr_t status, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app != nullptr && endAnimation(status, &app->pagesDelay) && status == 2) writeIndexedPages(app);
}

// Pages found after the load (a tall sheet's, a text's) reach the index a
// moment after they are reported, so that a run of them is one write; the
// close writes what is still waiting.
void pagesFoundAfterLoad(UE2FileViewerApp *app) {
  if (!app->indexed || app->loadPending || app->pagesDelay != nullptr || app->pageCount == app->indexedPages) return;
  UE2Error *e = startDelay(app, IndexedPagesDelayMs, pagesDelayCallback, &app->pagesDelay);
  if (e != nullptr) {
    UE2Error_report(e);
    writeIndexedPages(app); // at once, then
  }
}

void flushIndexedPages(UE2FileViewerApp *app) {
  UE2FileViewerApp_writeIndexEntry(app); // an entry still waiting goes first
  dropAnimation(&app->pagesDelay);
  writeIndexedPages(app);
  app->indexed = 0;
}

// Pages laid out without a page change to report them (slides and sheets
// report none while they load) join the grid once the layout settles.
void catchUpPages(UE2FileViewerApp *app) {
  if (app->blades.fileViewer == nullptr) return;
  int count = app->pageCount;
  for (;; count++) {
    int32_t w = 0, h = 0;
    UE2Error *e = UE2FileViewer_getPageDimensions(app->blades.fileViewer, count + 1, 1, &w, &h);
    if (e != nullptr) {
      UE2Error_dropExpected(e); // the first page without dimensions ends the count
      break;
    }
    if (w <= 0 || h <= 0 || count >= 100000) break;
  }
  if (count > app->pageCount)
    UE2FileViewerApp_onPageChange((uintptr_t)app->application, 0, (uintptr_t)(app->currentPage > 0 ? app->currentPage : 1),
                                  (uintptr_t)count, app);
}

} // namespace

void UE2FileViewerApp_onDocumentLayout(uintptr_t application, uintptr_t, uintptr_t state, void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  if (state == 0) UE2FileViewerApp_showBusy(app, 4);
  else if (state == 1) {
    UE2FileViewerApp_hideBusy(app, 4);
    catchUpPages(app);
  }
}

void UE2FileViewerApp_onError(uintptr_t application, uintptr_t, uintptr_t code, uintptr_t error, void *) {
  UE2FileViewerApp *app = recordOf(application);
  // The error object carries the engine's code of the failure.
  int engineError = 0;
  if (error != 0) UE2Error_getNumber((UE2Error *)error, &engineError);
  if (engineError == UE2Error_Unknown) engineError = 0;
  if (app == nullptr) return;
  // A reader that stops at a file's encryption fails its translation: the
  // file is protected, whichever reader found it so.
  if (code == UE2FileViewer_Error_TranslationFailed && engineError != 0 &&
      Error_kind(engineError) == Error_Kind_Protected)
    code = UE2FileViewer_Error_PasswordProtected;
  // The load's end decides whether an error that only warned failed it.
  if (app->loadPending) {
    app->loadErrorCode = (int)code;
    app->loadEngineError = engineError;
  }
  int stringId = 0, warning = 0;
  switch (code) {
  case UE2FileViewer_Error_TranslationFailed:
  case UE2FileViewer_Error_PasswordProtected:
  case UE2FileViewer_Error_NotRecognised: stringId = failedSheetString((int)code, engineError); break;
  case UE2FileViewer_Error_Internal:
    stringId = WarningInternal;
    warning = 1;
    break;
  case UE2FileViewer_Error_OutOfMemory:
    if (app->memoryWarningShown) return;
    app->memoryWarningShown = 1;
    stringId = WarningOutOfMemory;
    warning = 1;
    break;
  default: return;
  }
  UE2FileViewerApp_hideBusy(app, 0x1F);
  UE2FileViewerLozenge_hide(app->application, 0, &app->titleLozenge);
  UE2FileViewerLozenge_hide(app->application, 0, &app->pageLozenge);
  traceNumber("FileViewer: error %d\n", (int)code);
  UE2Application *a = (UE2Application *)application;
  if (warning) {
    UE2Error_report(UE2FileViewerDialog_message(a, nullptr, UE2FileViewerDialog_WarningKind,
                                                UE2FileViewerDialog_WarningType, stringId, nullptr, nullptr, nullptr,
                                                &app->warningDialog));
    return;
  }
  UE2Error_report(UE2FileViewerDialog_message(a, nullptr, UE2FileViewerDialog_ErrorKind, UE2FileViewerDialog_ErrorType,
                                              stringId, nullptr, nullptr, UE2FileViewerApp_errorDialogAnswered,
                                              &app->messageDialog));
  app->documentFailed = 1;
  UE2FileViewerApp_reportFailedOpenCode(app->documentPath, (int)code, engineError);
}

namespace {

// The address as the line shows it: without its user information, and
// never empty.
void reportLine(const char *path, const char *reason) {
  char *shown = path != nullptr && path[0] != '\0' ? FilePath_withoutUserInfo(path) : nullptr;
  Pal_Debug_report("FileViewer: %s did not open: %s\n", shown != nullptr ? shown : "the document (no address)",
                   reason);
  Pal_Mem_free(shown);
}

} // namespace

void UE2FileViewerApp_reportFailedOpenCode(const char *path, int code, int engineError) {
  char engine[256], reason[400];
  const char *meaning = controlErrorText(code);
  if (engineError != 0) {
    Error_describe(engineError, engine, (int)sizeof engine);
    usnprintfchar(reason, sizeof reason, "error 0x%x (%s), engine error %d: %s", (unsigned)code,
                  meaning != nullptr ? meaning : "?", engineError, engine);
  } else {
    usnprintfchar(reason, sizeof reason, "error 0x%x (%s), the engine gave no code", (unsigned)code,
                  meaning != nullptr ? meaning : "?");
  }
  reportLine(path, reason);
}

void UE2FileViewerApp_reportFailedOpen(const char *path, UE2Error *error, int code) {
  int number = code;
  char *text = nullptr;
  if (error != nullptr) {
    UE2Error_getNumber(error, &number);
    UE2Error_getError(error, &text);
  }
  char reason[400], engine[256];
  // An engine code without a text of its own is said by its name.
  if (text == nullptr && number != 0 && (unsigned)number < (unsigned)UE2Error_Unknown)
    Error_describe(number, engine, (int)sizeof engine);
  else engine[0] = '\0';
  const char *words = text != nullptr ? text : engine;
  usnprintfchar(reason, sizeof reason, "error 0x%x%s%s", (unsigned)number, words[0] != '\0' ? ": " : "", words);
  reportLine(path, reason);
  UE2Mem_free(text);
}

void UE2FileViewerApp_pageText(int current, int count, char out[UE2FileViewerApp_PageTextSize]) {
  usnprintfchar(out, UE2FileViewerApp_PageTextSize, "%d/%d", current, count);
}

void UE2FileViewerApp_lozengeWidths(const char *pageText, int *titleWidth, int *pageWidth) {
  size_t n = pageText != nullptr ? strlen(pageText) : 0;
  *titleWidth = n < 6 ? 85 : n < 9 ? 80 : 75;
  *pageWidth = 100 - *titleWidth;
}

void UE2FileViewerApp_onPageChange(uintptr_t, uintptr_t, uintptr_t current, uintptr_t count, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  UE2Error *e = DocumentView_onPageChange(app->documentView, (int)current, (int)count);
  if (e != nullptr) {
    int number = 0;
    UE2Error_getNumber(e, &number);
    traceNumber("FileViewer: page change failed %x\n", number);
    UE2Error_destroy(e);
    return;
  }
  // The page number in the page lozenge, the title lozenge making room.
  int shown = 0, total = 0;
  UE2FileViewerApp_counterPages(app, (int)current, (int)count, &shown, &total);
  char text[UE2FileViewerApp_PageTextSize];
  UE2FileViewerApp_pageText(shown, total, text);
  if (app->currentPage != (int)current || app->pageCount != (int)count) {
    char line[64];
    usnprintfchar(line, sizeof line, "FileViewer: page %d/%d\n", (int)current, (int)count);
    AlienDebug_output(line);
    usnprintfchar(line, sizeof line, "FileViewer: counter %s\n", text);
    AlienDebug_output(line);
  }
  int titleWidth = 0, pageWidth = 0;
  UE2FileViewerApp_lozengeWidths(text, &titleWidth, &pageWidth);
  UE2Error_report(UE2FileViewerLozenge_setWidth(app->application, &app->titleLozenge, titleWidth));
  UE2Error_report(UE2FileViewerLozenge_setWidth(app->application, &app->pageLozenge, pageWidth));
  if (app->pageLozenge != nullptr && count != 0 && !app->slidesPanelShown)
    UE2Error_report(UE2FileViewerLozenge_show(app->application, &app->pageLozenge, nullptr,
                                               (UE2Control *)app->topBarPanel, text, 1000));
  int pagesChanged = app->pageCount != (int)count;
  app->currentPage = (int)current;
  app->pageCount = (int)count;
  if (pagesChanged) pagesFoundAfterLoad(app);
  if (pagesChanged) UE2Error_report(UE2FileViewerSlideshow_updateNumberOfPages(app));
  UE2Error_report(UE2PageSelector_setPage(app->pageSelector, (int32_t)current, (int32_t)count));
  if (DocumentInfoView *info = app->explorer.explorerInfoView) {
    // Thumbnails made while the document still loads hold its layout up:
    // the strip hears of the pages once the load is over. No pages is the
    // last document cleared away before this one loads, not a count.
    if (!app->loadPending && count > 0) UE2Error_report(DocumentInfoView_updateNumberOfPages(info, (int32_t)count, 1));
    // The view may go on into the document view here and destroy itself.
    UE2Error_report(DocumentInfoView_docViewCurrentPage(info, (int32_t)current));
  }
  UE2FileViewerApp_dragPanelsOnPageChange(app, (int)current, (int)count);
  UE2FileviewerTouchscreen_updateMultiCol(app->blades.touchscreen);
  // A view state waits for the page it names.
  UE2FileViewerApp_RestoreRecord *restore = app->currentRestore;
  if (count >= 2 && restore != nullptr && restore->viewState != nullptr &&
      restore->viewState->values[0] <= (int32_t)count)
    restoreDocumentView(app);
}

void UE2FileViewerApp_onZoom(uintptr_t application, uintptr_t, uintptr_t zoom, uintptr_t minimum, uintptr_t maximum,
                             uintptr_t kind, void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  app->minimumZoom = (uint32_t)minimum;
  app->currentZoom = (uint32_t)zoom;
  UE2FileviewerTouchscreen_setZoomLevels(app->blades.touchscreen, (int32_t)minimum, (int32_t)zoom, (int32_t)maximum);
  // The pages follow the grid's zoom once a zoom has ended.
  if (kind == 0x10006) {
    DocumentView_relayPages(app->documentView);
    traceNumber("FileViewer: zoom %x\n", (int)zoom);
  }
}

void UE2FileViewerApp_onPan(uintptr_t application, uintptr_t, uintptr_t report, uintptr_t kind, void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  // The report: pan x, pan y, page width, page height, in pixels.
  const int32_t *pan = (const int32_t *)report;
  int32_t x = pan != nullptr ? pan[0] : app->lastPanX, y = pan != nullptr ? pan[1] : app->lastPanY;
  int32_t pageHeight = pan != nullptr ? pan[3] : 0;
  if (kind == 0x10003) {
    // The handles stay away while the finger moves the page.
    app->selectionState &= ~Selection_HandlesWanted;
    UE2Error_report(UE2FileViewerApp_setSelectionHandles(app, 0));
    app->panTravelX = app->panTravelY = 0;
  }
  if (app->selectionState & Selection_Shown) UE2FileViewerApp_setSelectionPan(app, x, y);
  if (kind == 0x10004 && !app->slidesPanelShown) {
    int64_t dy = (int64_t)app->lastPanY - y;
    app->panTravelX = (int32_t)((int64_t)app->panTravelX + ((int64_t)app->lastPanX - x));
    // A jump of a page or more (a page turn) is no travel of the finger.
    if ((dy < 0 ? -dy : dy) < (int64_t)pageHeight) app->panTravelY = (int32_t)((int64_t)app->panTravelY + dy);
    int64_t tx = app->panTravelX, ty = app->panTravelY;
    if ((tx < 0 ? -tx : tx) > (int64_t)app->panHideThreshold || (ty < 0 ? -ty : ty) > (int64_t)app->panHideThreshold) {
      if (app->topBarShown) UE2Error_report(UE2FileViewerApp_toggleTopBar(app, 0));
      if (app->keyboardVisible) UE2FileViewerApp_cancelHostTextEntry(app);
    }
  }
  // A move has ended (a turned screen's pages fitted and placed anew among
  // them): the selection's next report takes the handles to its place.
  if (kind == 0x10006) UE2Error_report(UE2FileViewer_requestSelectionRegion(app->blades.fileViewer));
  // The pages are in their places on the resized screen: the selection
  // they followed is brought into the document area now.
  if (kind == 0x10006 && app->panToSelectionAfterMove) {
    app->panToSelectionAfterMove = 0;
    if (app->followSelection && (app->selectionState & Selection_Shown))
      UE2Error_report(UE2FileViewer_panToSelection(app->blades.fileViewer, 0x10002));
  }
  app->lastPanX = x, app->lastPanY = y;
}

void UE2FileViewerApp_onDocAttributesChanged(uintptr_t application, uintptr_t, uintptr_t flags, void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  if (flags & 1) {
    app->documentEdited = 1;
    app->closeAction = UE2FileViewerApp_Close_Ask;
    if (app->shutdownOnEdit) {
      app->shutdownOnEdit = 0;
      UE2FileViewerApp_requestShutdown(app, app->shutdownArgument);
    }
  } else {
    app->documentEdited = 0;
    app->closeAction = UE2FileViewerApp_Close_Now;
  }
  app->documentEditable = (flags & 2) != 0;
  app->documentDisplayed = (flags & 4) != 0;
  traceNumber("FileViewer: attributes %x\n", (int)flags);
  UE2FileViewerApp_updateTopBar(app);
}

void UE2FileViewerApp_onDocumentClosed(uintptr_t application, uintptr_t, void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  replace(&app->documentPassword, nullptr);
  replace(&app->enteredPassword, nullptr);
  app->memoryWarningShown = 0;
  flushIndexedPages(app);
  app->pageCount = 0;
  UE2Application *a = (UE2Application *)application;
  UE2FileViewerDialog_close(a, &app->questionDialog);
  UE2FileViewerDialog_close(a, &app->warningDialog);
  UE2FileViewerDialog_close(a, &app->messageDialog);
  UE2FileViewerLozenge_hide(a, 0, &app->titleLozenge);
  UE2FileViewerLozenge_hide(a, 0, &app->pageLozenge);
  // The bar's popups and its "more" page go with the document.
  if (app->topBar != nullptr) {
    UE2Error_report(TopBar_reset(app->topBar));
    UE2Error_report(TopBar_setFileOpen(app->topBar, 0));
  }
  UE2FileViewerPrint_onDocumentClose(app);
}

UE2Error *UE2FileViewerApp_installDocumentHandlers(UE2FileViewerApp *app) {
  UE2FileViewer *fv = app->blades.fileViewer;
  UE2Error *e = UE2FileViewer_setOnDocumentLoadingHandler(fv, UE2FileViewerApp_onDocumentLoading, nullptr);
  if (e == nullptr) e = UE2FileViewer_setOnDocumentLoadedHandler(fv, UE2FileViewerApp_onDocumentLoaded, nullptr);
  if (e == nullptr) e = UE2FileViewer_setOnDocumentLayoutHandler(fv, UE2FileViewerApp_onDocumentLayout, nullptr);
  if (e == nullptr) e = UE2FileViewer_setOnDocumentClosedHandler(fv, UE2FileViewerApp_onDocumentClosed, nullptr);
  if (e == nullptr) e = UE2FileViewer_setOnErrorHandler(fv, UE2FileViewerApp_onError, nullptr);
  if (e == nullptr) e = UE2FileViewer_setOnZoomHandler(fv, UE2FileViewerApp_onZoom, nullptr);
  if (e == nullptr) e = UE2FileViewer_setOnPanHandler(fv, UE2FileViewerApp_onPan, nullptr);
  if (e == nullptr) e = UE2FileViewer_setOnDocumentInfoHandler(fv, UE2FileViewerApp_onDocumentInfo, nullptr);
  if (e == nullptr) e = UE2FileViewer_setOnPageChangeHandler(fv, UE2FileViewerApp_onPageChange, app);
  if (e == nullptr)
    e = UE2FileViewer_setOnDocAttributesChangedHandler(fv, UE2FileViewerApp_onDocAttributesChanged, nullptr);
  return e;
}

void UE2FileViewerApp_focusFileviewer(UE2Application *application) {
  UE2FileViewerApp *app = recordOf((uintptr_t)application);
  if (app != nullptr && app->blades.fileViewer != nullptr) UE2Error_report(UE2FileViewer_setFocus(app->blades.fileViewer));
}

/* ---- busy indicator --------------------------------------------------------------------------- */

namespace {

void busyPosition(UE2FileViewerApp *app, int *x, int *y) {
  if (app->busyPositionFixed) {
    *x = app->busyX;
    *y = app->busyY;
  } else {
    *x = (int)((unsigned)app->blades.screenWidth / 2);
    *y = (int)((unsigned)app->blades.screenHeight / 2);
  }
}

} // namespace

void UE2FileViewerApp_showBusy(UE2FileViewerApp *app, uint32_t reasons) {
  if (app == nullptr) return;
  // The reasons are held whatever happens below, so that releasing them
  // always takes down what was made.
  app->busyReasons |= reasons;
  if (app->busyImage != nullptr || app->application == nullptr) return;
  UE2Image *image = nullptr;
  UE2Error *e = UE2Image_create(app->application, "busy-single", 0, 0, 0, &image);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  app->busyImage = image;
  int32_t w = 0, h = 0;
  int x = 0, y = 0;
  UE2Error_report(UE2Image_getDimensions(image, &w, &h));
  UE2Error_report(UE2Image_setVisible(image, 0));
  busyPosition(app, &x, &y);
  UE2Error_report(UE2Image_setPosition(image, x, y));
  UE2Error_report(UE2Image_setInteractionStyle(image, 0));
  UE2Error_report(UE2Image_setOrigin(image, (int32_t)((uint32_t)w / 2), (int32_t)((uint32_t)h / 2)));
  if (app->blades.mainWindow != nullptr)
    UE2Error_report(UE2Window_addControl((UE2Window *)app->blades.mainWindow, (UE2Control *)image));
  UE2FileViewerApp_bringBusyToFront(app);
  UE2Animation *delay = nullptr;
  e = startDelay(app, UE2FileViewerApp_BusyDelayMs, busyDelayCallback, &delay);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  if (app->busyAnimation != nullptr) UE2Animation_destroy(app->busyAnimation);
  app->busyAnimation = delay;
}

namespace {

void busySpinDone(uintptr_t, uintptr_t, uintptr_t status, void *data);

// One turn of the indicator: a quarter turn every 250 ms, then the next
// turn starts from its end (busySpinDone).
void startBusySpin(UE2FileViewerApp *app) {
  UE2Animation *spin = nullptr;
  UE2Error *e = nullptr;
  for (int angle = 0; angle < 360 && e == nullptr; angle += 90) {
    UE2Animation *step = nullptr;
    e = UE2PropertyAnimation_create(app->application, nullptr, &step);
    if (e == nullptr) e = UE2PropertyAnimation_setType(step, 0, 0);
    if (e == nullptr) e = UE2PropertyAnimation_setDuration(step, 0);
    if (e == nullptr) e = UE2PropertyAnimation_setMinFrameInterval(step, 66);
    if (e == nullptr) e = UE2PropertyAnimation_addControl(step, (UE2Control *)app->busyImage);
    if (e == nullptr) e = UE2PropertyAnimation_addProperty(step, 6, angle, angle);
    if (e == nullptr) e = AnimHelper_appendAnim(&spin, &step);
    if (step != nullptr) UE2Animation_destroy(step);
    UE2Animation *pause = nullptr;
    if (e == nullptr) e = UE2Animation_createDelay(app->application, UE2FileViewerApp_BusySpinStepMs, &pause);
    if (e == nullptr) e = AnimHelper_appendAnim(&spin, &pause);
    if (pause != nullptr) UE2Animation_destroy(pause);
  }
  if (e == nullptr) e = UE2Animation_start(spin, busySpinDone, app);
  if (e != nullptr) {
    if (spin != nullptr) UE2Animation_destroy(spin);
    UE2Error_destroy(e);
    return;
  }
  app->busyAnimation = spin;
}

void busySpinDone(uintptr_t, uintptr_t, uintptr_t status, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // A spin stopped by the indicator's destruction has gone with its field.
  if (app == nullptr || !endAnimation(status, &app->busyAnimation)) return;
  if (status == 2 && app->busyImage != nullptr) startBusySpin(app);
}

} // namespace

void UE2FileViewerApp_busyDelayDone(UE2FileViewerApp *app, int status) {
  if (app == nullptr || (status != 2 && status != 3)) return;
  endAnimation((uintptr_t)status, &app->busyAnimation);
  if (status == 2 && app->busyImage != nullptr) {
    UE2Error_report(UE2Image_setVisible(app->busyImage, 1));
    AlienDebug_output("FileViewer: busy shown\n");
    startBusySpin(app);
  }
}

int UE2FileViewerApp_busyVisible(const UE2FileViewerApp *app) {
  if (app == nullptr || app->busyImage == nullptr) return 0;
  int32_t visible = 0;
  UE2Error_report(UE2Image_getVisible(app->busyImage, &visible));
  return visible != 0;
}

void UE2FileViewerApp_hideBusy(UE2FileViewerApp *app, uint32_t reasons) {
  if (app == nullptr || app->busyReasons == 0) return;
  app->busyReasons &= ~reasons;
  if (app->busyReasons != 0) return;
  if (app->busyImage != nullptr && app->blades.mainWindow != nullptr) {
    UE2Error *e = UE2Panel_removeControl((UE2Panel *)app->blades.mainWindow, (UE2Control *)app->busyImage);
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
  }
  UE2FileViewerApp_destroyBusy(app);
}

void UE2FileViewerApp_destroyBusy(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  dropAnimation(&app->busyAnimation);
  UE2Image_destroy(app->busyImage);
  app->busyImage = nullptr;
}

void UE2FileViewerApp_resizeBusy(UE2FileViewerApp *app) {
  if (app == nullptr || app->busyImage == nullptr) return;
  int x = 0, y = 0;
  busyPosition(app, &x, &y);
  UE2Error_report(UE2Image_setPosition(app->busyImage, x, y));
}

void UE2FileViewerApp_setBusyPosition(UE2FileViewerApp *app, int x, int y) {
  if (app == nullptr) return;
  app->busyX = x;
  app->busyY = y;
  UE2FileViewerApp_resizeBusy(app);
}

void UE2FileViewerApp_enableAdjustBusyPosition(UE2FileViewerApp *app, int flag) {
  if (app != nullptr) app->busyPositionFixed = flag;
}

void UE2FileViewerApp_bringBusyToFront(UE2FileViewerApp *app) {
  if (app == nullptr || app->busyImage == nullptr) return;
  UE2Error_report(UE2Control_positionBelow((UE2Control *)app->busyImage, nullptr));
}
