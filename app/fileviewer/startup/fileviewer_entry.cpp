// The file viewer's start-up: the host-event table's product slots, the
// product's bring-up step, the UE2 client's functions and the record's
// clean-up.
#include "app/fileviewer/editing/fileviewer_search.h"
#include "app/fileviewer/document/fileviewer_restore.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"

#include <string.h>

#include "app/blades/popups/context_popup.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/top_bar.h"
#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/dashboard/dashboard_news.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/chrome/fileviewer_help.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_events.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "app/fileviewer/pages/page_selector.h"
#include "app/fileviewer/startup/dispman_app.h"
#include "app/fileviewer/theme/fileviewer_widgets.h"
#include "libraries/core/app_event.h"
#include "libraries/core/qev.h"
#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/alien_config.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/simple/simple_lib.h"
#include "libraries/start/kelda_start.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/text/ue2_inputrequest.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

struct Package {
  int size;
  const char *name;
};
const Package Packages[] = {{240, "carbon-blue-240.mcf"},
                            {320, "carbon-blue-320.mcf"},
                            {480, "carbon-blue-480.mcf"},
                            {600, "carbon-blue-tablet.mcf"}};

UE2FileViewerApp *recordOf(Kelda_Context *engine) {
  return engine != nullptr && engine->core != nullptr
             ? (UE2FileViewerApp *)OsHooks_lookupContextItem(engine->core, OsHooks_ContextItem_FileViewer)
             : nullptr;
}

SimpleLib *simpleOf(Quarel_Context *core) {
  return (SimpleLib *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_SimpleApp);
}

// The product's forwarding slots enter the framework under the component
// lock, as every other caller of its handle does.
template <typename Fn> int forward(Quarel_Context *core, Fn fn) {
  SimpleLib *lib = simpleOf(core);
  if (lib == nullptr) return 0;
  Kelda_Context *engine = core->keldaContext;
  Comp_lock(engine);
  int result = fn(lib);
  Comp_unlock(engine);
  return result;
}

void setIntProperties(Kelda_Context *e, const char *const *names, const uint32_t *values, int count) {
  for (int i = 0; i < count; i++) Pal_Properties_setInt(e, e->properties, names[i], values[i], 0);
}

int preShutdownFn(Quarel_Context *core, int commit);

// Engine settings of the product, then the two property callbacks, the
// information events for the registered callbacks only and the question
// before shutdown. A failing step ends the sequence.
void platformInitialise(UE2FileViewerApp *record) {
  Kelda_Context *e = record->engineContext;
  Quarel_Context *core = e->core;
  // The engine's modules start through its start list, and stop with the
  // product.
  int err = Kelda_Start_subset(e, Kelda_StartSubset_Styles, nullptr);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return;
  }
  // Every document agent the host offers.
  if (core != nullptr && !AlienConfig_initialiseAgents(core, core->alienContext)) {
    AlienDebug_output("** AlienConfig_initialiseAgents failed\n");
    return;
  }
  // OPC and the network and cache settings, with the file cache's index.
  err = Kelda_Start_subset(e, Kelda_StartSubset_Services, nullptr);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return;
  }
  static const char *const Names[] = {"FV_zoomAfterResize", "FV_inertialScrollingDecay0", "FV_inertialScrollingDecay1",
                                      "FV_inertialScrollingDecay2", "Quarel_SelectionFillColour",
                                      "Quarel_SelectionFieldFillColour", "Quarel_SelectionBorderColour",
                                      "Quarel_InsertionCaretWidthDivisor", "Quarel_touchscreenTolerance",
                                      "EdrChangesetSupport"};
  static const uint32_t Values[] = {3, 52, 327, 26, 8453913, 8453913, 8454079, 2, 4, 1};
  setIntProperties(e, Names, Values, (int)(sizeof Values / sizeof Values[0]));
  if (core != nullptr) {
    QuarelConfig_setInt(core, "Quarel_HTTP_sendTimer", 10);
    QuarelConfig_setInt(core, "Quarel_HTTP_receiveTimer", 10);
  }
  Pal_Properties_setInt(e, e->properties, "FV_pageFitDefault", 0, 0);
  if (core != nullptr) QuarelConfig_setInt(core, "QuarelInt_clickDragTimeThreshold", 300);
  Pal_Properties_setInt(e, e->properties, "History.enable", 0, 0);
  if (core != nullptr) {
    QuarelConfig_setInt(core, "PartialImageDecode", 2);
    QuarelConfig_setInt(core, "IncrementalLayout", 1);
  }
  Pal_Properties_setInt(e, e->properties, "FV_ZoomLimitMin", 1, 0);
  AlienScreenConfiguration screen = {};
  AlienScreen_getConfiguration(core != nullptr ? core->alienContext : nullptr, &screen);
  int physical = screen.physicalScreenWidth > screen.physicalScreenHeight ? screen.physicalScreenWidth
                                                                          : screen.physicalScreenHeight;
  Pal_Properties_setInt(e, e->properties, "subsample.threshold", (uint32_t)(physical > 0 ? physical : 0), 0);
  // The image system read its settings when it started: it reads them again.
  Image_config(e);
  // The history follows its own setting ("History.enable"), set above.
  err = Kelda_Start_subset(e, Kelda_StartSubset_History, nullptr);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return;
  }
  Pal_Properties_registerCallback(e, "Quarel_saveActionOnShutdown", properties_Callback, record, 1);
  Pal_Properties_registerCallback(e, "Quarel_inlineTextEntry", properties_Callback, record, 1);
  if (core == nullptr) return;
  OsHooks_setInfoEventTarget(core, 0x11000, 2);
  OsHooks_setInfoEventTarget(core, 0x11001, 2);
  if (OsHooks_registerResolveBeforeShutdownFunction(core, preShutdownFn) == 1) Error_setIgnoreErrOom();
}

// The core's question before it shuts down: the application may end now
// unless a document is edited; then it is asked to finish (it asks what to
// do with the edits) and tells the host when it may end.
struct ShutdownRequest {
  UE2ClientContext *client;
  intptr_t argument;
};

// The request runs on the application's event thread under the handler
// lock, as its handlers do: run on the core thread, closing the document
// would take apart the page items a handler may still be working on.
void shutDownNow(void *data) {
  ShutdownRequest *r = (ShutdownRequest *)data;
  UE2FileViewerEntry_requestShutdown(r->client, r->argument);
}
void runShutdownRequest(void *data) {
  UE2Event_runAsHandler(((ShutdownRequest *)data)->client->engine, shutDownNow, data);
}

void freeShutdownRequest(void *data) { Pal_Mem_free(data); }

void requestShutdown(Quarel_Context *, void *data) {
  ShutdownRequest request = *(ShutdownRequest *)data;
  if (UE2Event_post(request.client->engine, runShutdownRequest, freeShutdownRequest, data) == 0) return;
  // No event thread takes work any more (the post has freed the request):
  // no handler can run beside the request, which runs here.
  runShutdownRequest(&request);
}

// The request's record when the queued call is dropped unrun.
void requestShutdownDestroy(OsHooks_CoreEvent *e) { Pal_Mem_free((void *)e->data[1]); }

int preShutdownFn(Quarel_Context *core, int commit) {
  UE2ClientContext *client = DispmanApp_getClientCtx(core);
  if (client == nullptr || UE2FileViewerEntry_queryShutdown(client) != 0) return 1;
  if (commit) return 0;
  ShutdownRequest *r = (ShutdownRequest *)Pal_Mem_malloc(sizeof *r);
  if (r == nullptr) return 0;
  r->client = client;
  r->argument = 1;
  if (OsHooks_queueCustomEventNoReschedule(core, requestShutdown, r, requestShutdownDestroy) == 1) {
    Pal_Mem_free(r);
    Error_setIgnoreErrOom();
  }
  return 0;
}

void platformFinalise(UE2FileViewerApp *record) {
  Kelda_Context *e = record->engineContext;
  Kelda_Stop_subset(e, Kelda_StartSubset_History);
  Kelda_Stop_subset(e, Kelda_StartSubset_Services);
  Kelda_Stop_subset(e, Kelda_StartSubset_Styles);
  if (e->core != nullptr) OsHooks_removeContextItem(e->core, OsHooks_ContextItem_FileViewer);
  if (Pal_Properties_unregisterCallback(e, "Quarel_saveActionOnShutdown", properties_Callback, record) == 1)
    Error_setIgnoreErrOom();
  if (Pal_Properties_unregisterCallback(e, "Quarel_inlineTextEntry", properties_Callback, record) == 1)
    Error_setIgnoreErrOom();
}

// Tells the host the splash screen has gone.
void splashScreenDoneFn(UE2FileViewerApp *record) {
  Kelda_Context *engine = record != nullptr ? record->engineContext : nullptr;
  if (engine != nullptr && engine->core != nullptr) OsHooks_sendInfoEvent(engine->core, 0x10008, nullptr);
}

int errorNumber(UE2Error *error) {
  if (error == nullptr) return 0;
  int number = 0;
  char *text = nullptr;
  UE2Error_getNumber(error, &number);
  UE2Error_getError(error, &text);
  Pal_Mem_free(text);
  UE2Error_destroy(error);
  return number != 0 ? number : Error_BadArgument;
}

} // namespace

int UE2FileViewerApp_panPositionEvent(Quarel_Context *core, intptr_t x, intptr_t y, intptr_t, intptr_t, intptr_t) {
  return forward(core, [&](SimpleLib *lib) { SimpleLib_panPositionEvent(lib, (int)x, (int)y); return 0; });
}
// A zoom event carries the zoom, the centre x and y and the phase.
int UE2FileViewerApp_zoomEvent(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t) {
  return forward(core, [&](SimpleLib *lib) { SimpleLib_zoomEvent(lib, (void *)a, b, c, d); return 0; });
}
int UE2FileViewerApp_getZoom(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return forward(core, [](SimpleLib *lib) { SimpleLib_getZoom(lib, 0x10006); return 0; });
}
int UE2FileViewerApp_setZoomEvent(Quarel_Context *core, intptr_t zoomValue, intptr_t x, intptr_t y, intptr_t, intptr_t) {
  return forward(core, [&](SimpleLib *lib) { SimpleLib_setZoom(lib, (int32_t)zoomValue, (int)x, (int)y, 0); return 0; });
}
int UE2FileViewerApp_panEvent(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t, intptr_t) {
  return forward(core, [&](SimpleLib *lib) { SimpleLib_panEvent(lib, nullptr, a, b, c); return 0; });
}
int UE2FileViewerApp_getPanEvent(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return forward(core, [](SimpleLib *lib) { SimpleLib_getPan(lib, 0x10006); return 0; });
}
int UE2FileViewerApp_setPanEvent(Quarel_Context *core, intptr_t x, intptr_t y, intptr_t, intptr_t, intptr_t) {
  return forward(core, [&](SimpleLib *lib) { SimpleLib_setPan(lib, (int)x, (int)y); return 0; });
}
int UE2FileViewerApp_flowModeSetEvent(Quarel_Context *core, intptr_t mode, intptr_t, intptr_t, intptr_t, intptr_t) {
  return forward(core, [&](SimpleLib *lib) { SimpleLib_flowModeSetEvent(lib, (int)mode); return 0; });
}
int UE2FileViewerApp_flowModeGetEvent(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return forward(core, [](SimpleLib *lib) { return SimpleLib_flowModeGetEvent(lib); });
}
int UE2FileViewerApp_flowModeSetTextSizeEvent(Quarel_Context *core, intptr_t size, intptr_t, intptr_t, intptr_t, intptr_t) {
  return forward(core, [&](SimpleLib *lib) { SimpleLib_flowModeSetTextSizeEvent(lib, (int32_t)size); return 0; });
}
int UE2FileViewerApp_closeDocEvent(Quarel_Context *core, intptr_t view, intptr_t, intptr_t, intptr_t, intptr_t) {
  return forward(core, [&](SimpleLib *lib) { SimpleLib_closeDocument(lib, (void *)view); return 0; });
}

int UE2FileViewer_layoutSize(const AlienScreenConfiguration *first, const AlienScreenConfiguration *second) {
  if (first == nullptr || second == nullptr) return 600;
  unsigned dw = second->pixelsPerThousandInchesWidth / 1000, dh = second->pixelsPerThousandInchesHeight / 1000;
  unsigned D = dw > dh ? dw : dh;
  int M = second->quarelScreenWidth > second->quarelScreenHeight ? second->quarelScreenWidth : second->quarelScreenHeight;
  if (D > 280) return M + 50 < 1440 ? 480 : 600;
  if (M + 50 >= 1024) return 600;
  int H = first->quarelScreenHeight, W = first->quarelScreenWidth, P = first->physicalScreenHeight;
  if ((H >= 480 || (P >= 480 && H >= 430)) && W >= 480) return 480;
  if ((H >= 320 || (P >= 320 && H >= 270)) && W >= 320) return 320;
  return 240;
}

const char *UE2FileViewer_themePackage(int layoutSize) {
  for (const Package &p : Packages)
    if (p.size == layoutSize) return p.name;
  return Packages[3].name;
}

char *UE2FileViewer_busyPlaceholder(const char *resourcePath, int layoutSize) {
  const char *r = resourcePath != nullptr ? resourcePath : "";
  if (r[0] == '/') r++;
  const char *package = UE2FileViewer_themePackage(layoutSize);
  size_t rn = strlen(r), pn = strlen(package);
  int slash = rn > 0 && r[rn - 1] == '/';
  const char *tail = "/busy-background.png";
  char *out = (char *)Pal_Mem_malloc(rn + 1 + pn + strlen(tail) + 1);
  if (out == nullptr) return nullptr;
  size_t n = 0;
  memcpy(out, r, rn);
  n = rn;
  if (!slash) out[n++] = '/';
  memcpy(out + n, package, pn);
  n += pn;
  strcpy(out + n, tail);
  return out;
}

int properties_Callback(Kelda_Context *engine, void *data, const char *key, int) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)data;
  if (record == nullptr) return 1;
  if (key != nullptr && strcmp(key, "Quarel_inlineTextEntry") == 0) {
    record->inlineTextEntry = Pal_Properties_getInt(engine, engine->properties, key, 0) == 1;
    return 0;
  }
  if (key != nullptr && strcmp(key, "Quarel_saveActionOnShutdown") == 0) {
    int v = (int)Pal_Properties_getInt(engine, engine->properties, key, 0);
    record->closeAction = v;
    record->shutdownCloseAction = v;
    return 0;
  }
  return 1;
}

int romfilesAndUIModelInit(Kelda_Context *engine) {
  if (engine == nullptr) return 0;
  Dialogs_RomFiles_register(engine);
  Alien_Context *host = engine->core != nullptr ? engine->core->alienContext : nullptr;
  AlienScreenConfiguration first = {}, second = {};
  AlienScreen_getConfiguration(host, &first);
  Pal_Properties_setInt(engine, engine->properties, "mcf.filestore.size", 0, 0);
  AlienScreen_getConfiguration(host, &second);
  int size = UE2FileViewer_layoutSize(&first, &second);
  uint16_t *r16 = Pal_Properties_getString(engine, engine->properties, "Quarel_resourcePath", nullptr);
  UE2FileViewerApp *record = recordOf(engine);
  if (record != nullptr) record->blades.layoutSize = size;
  if (r16 == nullptr) return 0;
  size_t n = 0;
  while (r16[n] != 0) n++;
  char *base = (char *)Pal_Mem_malloc(n + 1);
  if (base != nullptr) {
    for (size_t i = 0; i <= n; i++) base[i] = (char)(r16[i] & 0xFF);
    const char *package = UE2FileViewer_themePackage(size);
    char *directory = FilePath_concat(base, package, (const char *)nullptr);
    if (directory != nullptr) {
      size_t dn = strlen(directory);
      uint16_t *d16 = (uint16_t *)Pal_Mem_malloc((dn + 1) * sizeof *d16);
      if (d16 != nullptr) {
        for (size_t i = 0; i <= dn; i++) d16[i] = (unsigned char)directory[i];
        Pal_Properties_setString(engine, engine->properties, "Quarel_uiModelDirectory", d16, 0);
        Pal_Mem_free(d16);
      }
    }
    if (record != nullptr) {
      record->uiModelDirectory = directory;
      directory = nullptr;
      record->helpDocumentPath = FilePath_concat(base, "help.mcf/help.pdf", (const char *)nullptr);
      record->gettingStartedPath = FilePath_concat(base, "help.mcf/getting-started.pptx", (const char *)nullptr);
      record->presenterGuidePath = FilePath_concat(base, "help.mcf/presenter-ui.pptx", (const char *)nullptr);
      record->printRoomGuidePath = FilePath_concat(base, "help.mcf/print-room-ui.pdf", (const char *)nullptr);
      record->templatesPath = FilePath_concat(base, "templates.mcf/", (const char *)nullptr);
      record->splashPortraitPath = FilePath_concat(base, package, "splash-screen-portrait.jpg", (const char *)nullptr);
      record->splashLandscapePath = FilePath_concat(base, package, "splash-screen-landscape.jpg", (const char *)nullptr);
    }
    Pal_Mem_free(directory);
    char *busy = UE2FileViewer_busyPlaceholder(base, size);
    if (busy != nullptr) {
      size_t bn = strlen(busy);
      uint16_t *b16 = (uint16_t *)Pal_Mem_malloc((bn + 1) * sizeof *b16);
      if (b16 != nullptr) {
        for (size_t i = 0; i <= bn; i++) b16[i] = (unsigned char)busy[i];
        Pal_Properties_setString(engine, engine->properties, "Quarel_backgroundImagePlaceholder", b16, 0);
        Pal_Mem_free(b16);
      }
      Pal_Mem_free(busy);
    }
    Pal_Mem_free(base);
  }
  Pal_Mem_free(r16);
  return 0;
}

int UE2FileViewerEntry_newApp(UE2ClientContext *client) {
  void *data = nullptr;
  UE2Client_getAppData(client, &data);
  UE2FileViewerApp *record = (UE2FileViewerApp *)data;
  if (record == nullptr) return 0;
  UE2Application *application = nullptr;
  UE2Error *error = UE2Application_create(client, "Ue2Fileviewer App", 0, &application);
  if (error == nullptr) {
    UE2Application_setUserData(application, record);
    // "res://model/" names the UI model's folder, the theme package the
    // start-up chose; the model loader joins the resource path and the file
    // name as they stand, so the folder itself is given when it is known.
    const char *folder = record->uiModelDirectory != nullptr ? record->uiModelDirectory : "res://model/";
    error = UE2Application_setResourcePath(application, folder);
    if (error != nullptr) {
      UE2Application_destroy(application);
      application = nullptr;
    }
  }
  if (error == nullptr) {
    record->application = application;
    error = UE2Application_loadModel(application, "fileviewer.model");
    if (error == nullptr) error = UE2Application_loadTheme(application, "fileviewer.theme");
    if (error != nullptr) {
      UE2Application_destroy(application);
      record->application = nullptr;
    }
  }
  if (error == nullptr) {
    platformInitialise(record);
    error = UE2Application_start(application, 1);
  }
  if (error == nullptr) error = UE2FileViewerApp_initialise(client, application, record);
  if (error == nullptr) {
    UE2Client_setAppData(client, record);
    error = UE2Application_sendForeground(application);
  }
  return errorNumber(error);
}

UE2ClientContext *UE2FileViewerEntry_closeApp(UE2ClientContext *client) {
  void *data = nullptr;
  UE2Client_getAppData(client, &data);
  if (data == nullptr) return nullptr;
  UE2FileViewerEntry_cleanup(data);
  UE2Client_setAppData(client, nullptr);
  return client;
}

// The UE2 client's finalise hook.
static void closeAppHook(UE2ClientContext *client) { UE2FileViewerEntry_closeApp(client); }

void UE2FileViewerEntry_cleanup(void *data) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)data;
  if (record == nullptr) return;
  UE2FileViewerApp_finalise(record);
  char **paths[] = {&record->helpDocumentPath,  &record->gettingStartedPath, &record->presenterGuidePath,
                    &record->printRoomGuidePath, &record->splashPortraitPath, &record->splashLandscapePath,
                    &record->templatesPath,      &record->uiModelDirectory};
  for (char **p : paths) {
    Pal_Mem_free(*p);
    *p = nullptr;
  }
  if (record->application != nullptr) UE2Application_destroy(record->application);
  record->application = nullptr;
  if (record->hostCallbacks[UE2FileViewerApp_PlatformFinalise].function != nullptr) platformFinalise(record);
  Pal_Mem_free(record);
}

// The blades' calls into the record: the host is the record's first member.
static int hostOpenTextEntry(BladesHost *host, const char *initialText, int promptStringId, int multiLine,
                             int password, int useHost, int hostValue, BladesHost_TextEntryFn callback,
                             void *userData) {
  return UE2FileViewerApp_openTextEntryDialogue((UE2FileViewerApp *)host, initialText, promptStringId, multiLine,
                                                password, useHost, hostValue, callback, userData);
}

static UE2Error *hostInsertAutoshape(BladesHost *host, UE2Control *bladeControl, int optionId, int kind,
                                     const ControlEvent_Pointer *event) {
  return UE2FileViewerApp_insertAutoshapesMouseCb((UE2FileViewerApp *)host, bladeControl, optionId, kind, event);
}

static UE2Error *hostItemTypeAt(BladesHost *host, int32_t x, int32_t y, int32_t mode, uint32_t *type) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)host;
  if (app->documentView == nullptr) return nullptr;
  return DocumentView_getDocumentItemTypeAtPosition(app->documentView, x, y, mode, type);
}

static UE2Error *hostInsertRowCol(BladesHost *host, int optionId) {
  return UE2FileViewerApp_insertRowCol((UE2FileViewerApp *)host, optionId);
}

static UE2Error *hostArrangeShape(BladesHost *host, int optionId) {
  return UE2FileViewerApp_changeShapeArrange((UE2FileViewerApp *)host, optionId);
}

static void hostAskDeleteSlide(BladesHost *host, int page) {
  UE2FileViewerApp_showDeleteSlideDialog((UE2FileViewerApp *)host, page);
}

static void hostAskDeleteSheet(BladesHost *host, int page) {
  UE2FileViewerApp_showDeleteWorksheetDialog((UE2FileViewerApp *)host, page);
}

static void hostHideSelectionPopup(BladesHost *host) {
  ContextPopup *popup = ((UE2FileViewerApp *)host)->contextPopup;
  if (ContextPopup_isVisible(popup)) ContextPopup_hide(popup);
}

static void hostCancelTopBarAutoHide(BladesHost *host) {
  UE2FileViewerApp_cancelTopbarAutohide((UE2FileViewerApp *)host);
}

// The option grids' caption lozenge's resize operation: the panel is as
// wide as its background's left and right patch margins plus the caption's
// measured width (kept as the lozenge's width setting), keeps its height
// and is centred in the area; a panel larger than the area sits at its top
// left.
static UE2Error *resizeCaptionLozenge(UE2Application *, UE2FileViewerLozenge **, int32_t width, int32_t height,
                                      int32_t, UE2Panel *panel, int32_t widthSetting, int32_t, int32_t, void *) {
  if (panel == nullptr) return nullptr;
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  UE2Background *background = nullptr;
  UE2Error *e = UE2Panel_getBackground(panel, &background);
  if (e == nullptr && background != nullptr) e = UE2Background_getPatchMargins(background, &left, &right, &bottom, &top);
  UE2Background_destroy(background);
  int32_t pw = 0, ph = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(panel, &pw, &ph);
  if (e != nullptr) return e;
  pw = left + right + widthSetting;
  if ((e = UE2Panel_setDimensions(panel, pw, ph)) != nullptr) return e;
  int32_t x = width > pw ? (int32_t)((uint32_t)(width - pw) >> 1) : 0;
  int32_t y = height > ph ? (int32_t)((uint32_t)(height - ph) >> 1) : 0;
  return UE2Panel_setPosition(panel, x, y);
}

static UE2Error *hostShowCaptionLozenge(BladesHost *host, UE2Application *application, void **lozenge,
                                        const char *caption, int32_t width) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)host;
  UE2FileViewerLozenge **reference = (UE2FileViewerLozenge **)lozenge;
  UE2Error *e = UE2FileViewerLozenge_create(application, (UE2Panel *)host->mainWindow, UE2FileViewerLozenge_Big,
                                            resizeCaptionLozenge, nullptr, reference);
  if (e == nullptr) e = UE2FileViewerLozenge_setWidth(application, reference, width);
  if (e == nullptr)
    e = UE2FileViewerLozenge_show(application, reference, (UE2Control *)app->topBarPanel, nullptr, caption, 0);
  return e;
}

static void hostHideCaptionLozenge(UE2Application *application, void **lozenge) {
  UE2FileViewerLozenge_hide(application, 1, (UE2FileViewerLozenge **)lozenge);
}

static UE2Error *hostResizeCaptionLozenge(UE2Application *application, void **lozenge, int32_t width, int32_t height) {
  return UE2FileViewerLozenge_resize(application, (UE2FileViewerLozenge **)lozenge, width, height, 1);
}

static UE2Error *hostDestroyCaptionLozenge(UE2Application *application, void **lozenge) {
  return UE2FileViewerLozenge_destroy(application, (UE2FileViewerLozenge **)lozenge);
}

void UE2FileViewerApp_fillBladesHost(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  app->blades.addDesaturate = UE2FileViewerApp_addDesaturateToControl;
  app->blades.removeDesaturate = UE2FileViewerApp_removeDesaturateOfControl;
  app->blades.addOnClick = UE2FileviewerTouchscreen_addOnClick;
  app->blades.removeOnClick = UE2FileviewerTouchscreen_removeOnClick;
  app->blades.openTextEntry = hostOpenTextEntry;
  app->blades.insertAutoshape = hostInsertAutoshape;
  app->blades.itemTypeAt = hostItemTypeAt;
  app->blades.insertRowCol = hostInsertRowCol;
  app->blades.arrangeShape = hostArrangeShape;
  app->blades.askDeleteSlide = hostAskDeleteSlide;
  app->blades.askDeleteSheet = hostAskDeleteSheet;
  app->blades.cancelTopBarAutoHide = hostCancelTopBarAutoHide;
  app->blades.hideSelectionPopup = hostHideSelectionPopup;
  app->blades.showCaptionLozenge = hostShowCaptionLozenge;
  app->blades.hideCaptionLozenge = hostHideCaptionLozenge;
  app->blades.resizeCaptionLozenge = hostResizeCaptionLozenge;
  app->blades.destroyCaptionLozenge = hostDestroyCaptionLozenge;
  LiveScrap_fillBladesHost(app);
}

int initialiseUE2FileViewerApp(Quarel_Context *core, void *startRecord) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)Pal_Mem_calloc(1, sizeof *record);
  if (record == nullptr) return 0;
  UE2FileViewerApp_fillBladesHost(record);
  UE2FileViewerApp_fillExplorerHost(record);
  OsHooks_Handlers table = {};
  table.loadDocumentEvent = UE2FileViewerApp_loadDocumentEvent;
  table.panPosition = UE2FileViewerApp_panPositionEvent;
  table.zoom = UE2FileViewerApp_zoomEvent;
  table.getZoom = UE2FileViewerApp_getZoom;
  table.setZoom = UE2FileViewerApp_setZoomEvent;
  table.pan = UE2FileViewerApp_panEvent;
  table.getPan = UE2FileViewerApp_getPanEvent;
  table.setPan = UE2FileViewerApp_setPanEvent;
  table.flowModeSet = UE2FileViewerApp_flowModeSetEvent;
  table.flowModeGet = UE2FileViewerApp_flowModeGetEvent;
  table.flowModeSetTextSize = UE2FileViewerApp_flowModeSetTextSizeEvent;
  table.closeDocument = UE2FileViewerApp_closeDocEvent;
  record->engineContext = core->keldaContext;
  record->explorer.explorerEdition = UE2FileViewerApp_editionBuild;
  record->hostCallbacks[UE2FileViewerApp_PlatformInitialise] = {(void *)platformInitialise, record};
  record->hostCallbacks[UE2FileViewerApp_PlatformFinalise] = {(void *)platformFinalise, record};
  record->hostCallbacks[UE2FileViewerApp_Shutdown] = {(void *)shutdownFn, record};
  record->hostCallbacks[UE2FileViewerApp_StringRequest] = {(void *)stringRequestFn, record};
  record->hostCallbacks[UE2FileViewerApp_ClipboardRequest] = {(void *)clipboardRequestFn, record};
  record->hostCallbacks[UE2FileViewerApp_ImageRequest] = {(void *)imageRequestFn, record};
  record->hostCallbacks[UE2FileViewerApp_TextEntryCancel] = {(void *)textEntryCancelRequestFn, record};
  record->hostCallbacks[UE2FileViewerApp_SplashScreenDone] = {(void *)splashScreenDoneFn, record};
  record->hostCallbacks[UE2FileViewerApp_MessageEdit] = {(void *)messageEditFn, record};
  intptr_t imageOption = 0;
  DispmanApp_getDefaultConfig(&imageOption);
  imageOption = 0;
  // Start data naming a document (the start record's fourth word): the
  // document the host was started on. It waits as the pending open, as a
  // document the host asks for before the window is built does, so that
  // the start shows it in place of the home screen.
  const OsHooks_HostEvent *start = (const OsHooks_HostEvent *)startRecord;
  const char *startDocument = start != nullptr ? (const char *)start->data[1] : nullptr;
  if (startDocument != nullptr && startDocument[0] != '\0') {
    Url *url = nullptr;
    if (Url_fromFilename(startDocument, &url, 1) == 0 && url != nullptr) record->pendingOpenPath = Url_toUtf8String(url, 31);
    Url_destroy(url);
    if (record->pendingOpenPath == nullptr) {
      record->startRefused = 1;
      Pal_Debug_report("FileViewer: %.64s was not opened: its name is not a document's address\n", startDocument);
    }
  }
  if (OsHooks_addContextItem(core, OsHooks_ContextItem_FileViewer, record) != 0) {
    Pal_Mem_free(record->pendingOpenPath);
    Pal_Mem_free(record);
    return 0;
  }
  if (DispmanApp_initialiseCombined(core, initialiseUE2FileViewerApp, romfilesAndUIModelInit,
                                    UE2FileViewerEntry_newApp, closeAppHook, UE2FileViewerEntry_cleanup, record,
                                    &table, &imageOption) == 0) {
    OsHooks_removeContextItem(core, OsHooks_ContextItem_FileViewer);
    Pal_Mem_free(record->pendingOpenPath);
    Pal_Mem_free(record);
    return 0;
  }
  return 1;
}

Quarel_ProductEntry Quarel_EntryPoint_dispmanUe2FileViewer(void) { return initialiseUE2FileViewerApp; }

int UE2FileViewerApp_useTablet(const UE2FileViewerApp *app) { return app != nullptr && app->blades.layoutSize == 600; }
int UE2FileViewerApp_useWQVGA(const UE2FileViewerApp *app) { return app != nullptr && app->blades.layoutSize == 240; }

int UE2FileViewerEntry_queryShutdown(UE2ClientContext *client) {
  void *data = nullptr;
  UE2Client_getAppData(client, &data);
  return data != nullptr ? UE2FileViewerApp_queryShutdown((UE2FileViewerApp *)data) : 1;
}

void UE2FileViewerEntry_requestShutdown(UE2ClientContext *client, intptr_t argument) {
  void *data = nullptr;
  UE2Client_getAppData(client, &data);
  if (data != nullptr) UE2FileViewerApp_requestShutdown((UE2FileViewerApp *)data, argument);
}

UE2Error *UE2FileViewerApp_suspendSplashScreen(UE2FileViewerApp *app) {
  if (app == nullptr || app->splashRedrawSuspended) return nullptr;
  UE2Error *e = UE2Application_suspendRedraw(app->application);
  if (e == nullptr) app->splashRedrawSuspended = 1;
  return e;
}

UE2Error *UE2FileViewerApp_resumeSplashScreen(UE2FileViewerApp *app) {
  if (app == nullptr || !app->splashRedrawSuspended) return nullptr;
  UE2Error *e = UE2Application_resumeRedraw(app->application);
  if (e == nullptr) app->splashRedrawSuspended = 0;
  return e;
}

namespace {

// The main window over the screen, the content panel in it and the document
// view in that, with the document control's handlers.
// The information screen and the dashboard print the record holding the host.
UE2Error *printThroughHost(ExplorerHost *host) { return UE2FileViewerApp_print(UE2FileViewerApp_ofExplorerHost(host)); }
const DocumentInfoView_Services InfoViewServices = {nullptr, printThroughHost};

UE2Error *buildWindow(UE2FileViewerApp *app) {
  UE2Application *application = app->application;
  // The document control's events reach the application through its event
  // class.
  FileViewer_installUe2Hooks(app->engineContext);
  UE2Window *window = nullptr;
  UE2Error *e = UE2Window_create(application, nullptr, 2, 0, 0, &window);
  if (e != nullptr) return e;
  app->blades.mainWindow = (UE2Control *)window;
  e = UE2Window_setDimensions(window, app->blades.screenWidth, app->blades.screenHeight);
  // The back, search and menu keys come to the application.
  if (e == nullptr) e = UE2FileViewerApp_installKeys(app);
  if (e == nullptr) {
    int code = UE2FileViewerApp_createSplashScreen(app);
    if (code != 0) e = UE2Error_createErrorNum(app->client, code);
  }
  if (e == nullptr) e = UE2Application_setMainWindow(application, window);
  if (e == nullptr) e = UE2Window_show(window);
  // The application's redraws are not held here: holding them keeps every
  // change of the display back until the hold ends, and the window has not
  // been drawn yet, so the splash itself would not reach a window's screen
  // before it goes. It stays in front of what is built under it instead.
  if (e == nullptr) e = UE2Panel_create(application, nullptr, 26, 0, 0, &app->contentPanel);
  if (e == nullptr) e = UE2Panel_setDimensions(app->contentPanel, app->blades.screenWidth, app->blades.screenHeight);
  // The document's surround: the engine draws it in the content panel's
  // colour, and the panel shows it where the document area leaves a strip.
  const uint32_t colour = 0x3C3F41;
  if (e == nullptr) e = UE2Panel_setBackgroundProperties(app->contentPanel, 1, colour, 2, 255, 0);
  if (e == nullptr)
    Pal_Properties_setInt(app->engineContext, app->engineContext->properties, "FV_bgColour", colour * 256 + 255, 0);
  if (e == nullptr) e = DocumentView_create(application, &app->documentView);
  if (e == nullptr) {
    app->blades.fileViewer = DocumentView_getFileViewerControl(app->documentView);
    UE2Error_report(DocumentView_setBackgroundColour(app->documentView, colour));
    e = DocumentView_setDimensions(app->documentView, app->blades.screenWidth, app->blades.screenHeight);
  }
  if (e == nullptr) e = UE2FileViewer_setBackgroundProperties(app->blades.fileViewer, 1, colour, 2, 255, 0);
  if (e == nullptr) e = UE2FileViewerApp_installDocumentHandlers(app);
  if (e == nullptr) {
    UE2Error_report(UE2FileViewer_requestFlowMode(app->blades.fileViewer));
    app->documentEdited = app->documentEditable = app->documentFailed = 0;
    e = UE2Panel_addControl(app->contentPanel, (UE2Control *)app->blades.fileViewer);
  }
  if (e == nullptr) e = UE2Window_addControl(window, (UE2Control *)app->contentPanel);
  if (e == nullptr) e = UE2FileViewerApp_buildChrome(app);
  // The selection furniture over the document, kept in step with its reports.
  if (e == nullptr) e = UE2FileViewerApp_createSelection(app);
  if (e == nullptr) e = UE2FileViewer_setOnSelectionRegionHandler(app->blades.fileViewer, selRegionCallback, app);
  // Characters the document control passes on come to the application
  // (a sheet's selected cell takes them); every other key goes on to the
  // window's handler.
  if (e == nullptr) e = UE2FileViewer_setOnKeyHandler(app->blades.fileViewer, UE2FileViewerApp_documentKeyCallback, app);
  if (e == nullptr)
    e = UE2Control_setKeyFilters((UE2Control *)app->blades.fileViewer, 2, 0x20, 0x7E, 2, 0xA0, 0xD7FF, 2, 0xF900,
                                 0xFFFD, UE2Control_KeyFilterEnd);
  // The editing blades rise over the document from the bottom edge.
  if (e == nullptr) e = UE2FileViewerApp_initialiseBlades(app);
  // The engine's password requests come to the application.
  if (e == nullptr) e = UE2InputRequest_create(application, &app->inputRequest);
  if (e == nullptr) e = UE2InputRequest_setPasswordHandler(app->inputRequest, UE2FileViewerApp_passwordRequested, app);
  if (e == nullptr) UE2Error_report(UE2FileViewer_setFocus(app->blades.fileViewer));
  // The splash stays in front of everything built under it.
  if (e == nullptr && app->splashPanel != nullptr)
    UE2Error_report(UE2Panel_positionBelow((UE2Panel *)app->splashPanel, nullptr));
  return e;
}

// The dashboard, shown at once in the window (under the splash), as the
// application's first screen.
UE2Error *startDashboard(UE2FileViewerApp *app) {
  AlienDebug_output("FileViewer: starting on the dashboard\n");
  UE2Error *e = Dashboard_create(app->application, 0, app->dashboardServicesItem, dashboardSelected, app, &app->dashboard);
  if (e == nullptr) e = Dashboard_addToPanel((UE2Panel *)app->blades.mainWindow, app->dashboard);
  if (e == nullptr && app->splashPanel != nullptr) e = UE2Panel_positionBelow((UE2Panel *)app->splashPanel, nullptr);
  return e;
}

} // namespace

void pageSelectorDismissed(UE2PageSelector *, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  // The document comes back and the bar leaves its pages view.
  if (app->documentView != nullptr) UE2Error_report(DocumentView_setVisible(app->documentView, 1));
  UE2Error *e = app->slidesDragPanel != nullptr ? DragPanel_restore(app->slidesDragPanel) : nullptr;
  if (app->topBar != nullptr) {
    TopBar *t = app->topBar;
    int32_t undo = 0, redo = 0;
    if (e == nullptr) e = TopBar_enableMore(t, 1);
    if (e == nullptr) e = TopBar_enableSave(t, app->documentEdited);
    if (e == nullptr) e = TopBar_enableFileSave(t, 1);
    if (e == nullptr) e = TopBar_enableView(t, 1);
    if (e == nullptr) e = TopBar_enableInsertMedia(t, 0);
    if (e == nullptr && app->blades.fileViewer != nullptr) e = UE2FileViewer_getNumberOfUndoOperations(app->blades.fileViewer, &undo);
    if (e == nullptr && app->blades.fileViewer != nullptr) e = UE2FileViewer_getNumberOfRedoOperations(app->blades.fileViewer, &redo);
    if (e == nullptr) e = TopBar_enableUndo(t, undo > 0, redo > 0);
    if (e == nullptr) e = TopBar_setIsPagesView(t, 0);
    if (e == nullptr) e = TopBar_enableReflow(t, 1);
  }
  UE2Error_destroy(e);
  if (app->application != nullptr) UE2FileViewerApp_focusFileviewer(app->application);
}

UE2Error *UE2FileViewerApp_initialise(UE2ClientContext *client, UE2Application *application, UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  app->client = client;
  app->application = application;
  UE2Error *e = UE2Application_setResourceLocale(application, nullptr);
  if (e == nullptr) e = UE2Application_getResourceString(application, 0, nullptr);
  if (e == nullptr) e = UE2Application_getDimensions(application, &app->blades.screenWidth, &app->blades.screenHeight);
  if (e == nullptr) e = UE2Application_getRotation(application, &app->screenRotation);
  if (e == nullptr) {
    app->currentRestore = &app->lastDocumentRestore;
    Search_initialise(app);
    app->activeWidth = app->blades.screenWidth;
    app->activeHeight = app->blades.screenHeight;
    app->bladeTopEdge = app->blades.screenHeight;
    app->activeX = app->activeY = app->screenOriginX = app->screenOriginY = 0;
    // The information screen prints through the application (the
    // dashboard's services follow once its widgets are made).
    app->explorerHost.infoViewServices = &InfoViewServices;
    // Resize, activation and the keyboard reach the application.
    e = UE2FileViewerApp_installPlatformHandlers(app);
  }
  if (e == nullptr) e = buildWindow(app);
  if (e == nullptr) e = UE2FileViewerApp_createLozenges(app);
  if (e == nullptr)
    e = UE2PageSelector_create(client, application, (UE2Window *)app->blades.mainWindow, app->blades.fileViewer, 2,
                               pageSelectorDismissed, app, &app->pageSelector);
  // Placed over the document area the layout pass found.
  if (e == nullptr) e = UE2PageSelector_setPosition(app->pageSelector, app->documentAreaX, app->blades.documentAreaY);
  if (e == nullptr)
    e = UE2PageSelector_setDimensions(app->pageSelector, app->documentAreaWidth, app->documentAreaHeight);
  if (e == nullptr) {
    // The home screen starts on screen unless a document is about to open:
    // the dashboard when it is enabled, else the explorer.
    UE2Error *x = UE2FileViewerExplorer_initialise(UE2FileViewerApp_explorerHost(app));
    // The dashboard's news: read once, when a dashboard first shows it (a
    // document opened at the start fetches nothing), and kept for every
    // dashboard shown later.
    if (x == nullptr && app->explorer.explorerDashboard && app->newsfeed == nullptr)
      UE2Error_report(UE2FileViewerNewsfeed_create(application, &app->newsfeed));
    if (x == nullptr && app->startRefused) {
      // The refused start document's error sheet, as a failed load shows it.
      x = UE2FileViewerDialog_message(application, nullptr, UE2FileViewerDialog_ErrorKind,
                                      UE2FileViewerDialog_ErrorType, 31, nullptr, nullptr,
                                      UE2FileViewerApp_errorDialogAnswered, &app->messageDialog);
      app->documentFailed = 1;
    } else if (x == nullptr && app->pendingOpenPath == nullptr)
      x = app->explorer.explorerDashboard
              ? startDashboard(app)
              : UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 1, nullptr, nullptr);
    // Without its home screen the window stays empty: say why.
    if (x != nullptr) {
      int number = 0;
      UE2Error_getNumber(x, &number);
      char line[96];
      usnprintfchar(line, sizeof line, "FileViewer: the home screen could not start (error %x)\n", number);
      AlienDebug_output(line);
    }
    UE2Error_destroy(x);
  }
  if (e == nullptr) UE2FileViewerApp_initialiseWidgets(app);
  if (e == nullptr) UE2FileViewerApp_fillDashboardServices(app);
  // Edits kept when the last run went to the background are reopened,
  // unless the host asked for a document.
  if (e == nullptr && app->pendingOpenPath == nullptr) UE2FileViewerApp_checkRestore(app);
  // A document the host asked for before the window was built opens now.
  if (e == nullptr && app->pendingOpenPath != nullptr) {
    char *pending = app->pendingOpenPath;
    app->pendingOpenPath = nullptr;
    UE2Error_report(UE2FileViewerApp_animateAndLoad(app, pending));
    Pal_Mem_free(pending);
  }
  return e;
}

void UE2FileViewerApp_finalise(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // The shown document's index entry, if its load ended just now.
  UE2FileViewerApp_writeIndexEntry(app);
  UE2FileViewerApp_destroySplashScreen(app);
  UE2FileViewerPrint_destroy(app, &app->printing);
  UE2FileViewerPrint_onDocumentClose(app);
  if (app->splashRedrawSuspended) {
    UE2Error *e = UE2FileViewerApp_resumeSplashScreen(app);
    if (e != nullptr) UE2Error_destroy(e);
  }
  UE2FileViewerDialog_close(app->application, &app->questionDialog);
  UE2FileViewerDialog_close(app->application, &app->warningDialog);
  UE2FileViewerDialog_close(app->application, &app->messageDialog);
  // A normal end drops the kept edits and their copy. A start that failed
  // before its client was made never read the record: the edits kept by an
  // earlier run stay for the next start to offer.
  if (app->client != nullptr) UE2Error_report(clearEditRestoreData(app, 1));
  UE2Error_report(UE2FileViewerSlideshow_destroy(app, &app->slideshow, 1));
  if (app->dashboard != nullptr && app->blades.mainWindow != nullptr)
    UE2Error_report(Dashboard_removeFromPanel((UE2Panel *)app->blades.mainWindow, app->dashboard));
  Dashboard_destroy(app->dashboard);
  app->dashboard = nullptr;
  UE2FileViewerNewsfeed_destroy(app->newsfeed);
  app->newsfeed = nullptr;
  UE2FileViewerApp_destroyBlades(app);
  Search_finalise(app);
  clearRestoreFile(app, &app->lastDocumentRestore);
  clearRestoreFile(app, &app->helpRestore);
  UE2FileViewerApp_destroyChrome(app);
  UE2FileViewerApp_destroySelection(app);
  UE2FileViewerApp_destroyLozenges(app);
  UE2PageSelector_destroy(app->pageSelector);
  app->pageSelector = nullptr;
  UE2FileViewerExplorer_destroy(UE2FileViewerApp_explorerHost(app));
  UE2Error_report(UE2FileViewerExplorer_finalise(UE2FileViewerApp_explorerHost(app)));
  UE2FileViewerApp_finaliseWidgets(app);
  char **strings[] = {&app->documentPath, &app->displayName, &app->pendingOpenPath, &app->documentPassword,
                      &app->enteredPassword, &app->saveAsTarget};
  for (char **p : strings) {
    Pal_Mem_free(*p);
    *p = nullptr;
  }
  UE2FileViewerApp_destroyBusy(app);
  if (app->inputRequest != nullptr) {
    UE2InputRequest_destroy(app->inputRequest);
    app->inputRequest = nullptr;
  }
  Pal_Mem_free(app->deletePath);
  app->deletePath = nullptr;
  if (app->contentPanel != nullptr && app->blades.fileViewer != nullptr)
    UE2Error_report(UE2Panel_removeControl(app->contentPanel, (UE2Control *)app->blades.fileViewer));
  DocumentView_destroy(app->documentView);
  app->documentView = nullptr;
  app->blades.fileViewer = nullptr;
  if (app->blades.mainWindow != nullptr && app->contentPanel != nullptr)
    UE2Error_report(UE2Panel_removeControl((UE2Panel *)app->blades.mainWindow, (UE2Control *)app->contentPanel));
  UE2Panel_destroy(app->contentPanel);
  app->contentPanel = nullptr;
  UE2Window_destroy((UE2Window *)app->blades.mainWindow);
  app->blades.mainWindow = nullptr;
  if (app->engineContext != nullptr) FileViewer_removeUe2Hooks(app->engineContext);
}

