// The host's start, its bring-up on "dispManAppThread" as a table of named
// steps, the failure path and the shutdown sequence.
#include "app/fileviewer/startup/dispman_app.h"

#include <string.h>

#include "app/explorer/dashboard/newsfeed_engine.h"
#include "app/fileviewer/startup/dispman_input.h"
#include "app/fileviewer/startup/dispman_steps.h"
#include "libraries/core/agent_list.h"
#include "libraries/core/key_handler.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/user_request.h"
#include "libraries/display/client.h"
#include "libraries/display/context.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_hybrid.h"
#include "libraries/display/simple_clients.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_memory.h"
#include "libraries/render/render_slot.h"
#include "libraries/streams/file_zip.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/gpu/gpu.h"
#include "libraries/images/image.h"
#include "libraries/images/image_cache.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/images/complex_fill.h"
#include "libraries/platform/alien_config.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/command_processor.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/box.h"
#include "libraries/display/targscreen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/start/file_registrars.h"
#include "libraries/start/kelda_start.h"
#include "libraries/strings/containers/collection.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/conductor.h"
#include "ui/animation/flux.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/component_slot.h"
#include "ui/component/dataproviders/idataprovider.h"
#include "ui/component/document_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/screen.h"
#include "ui/component/system.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ui_events.h"
#include "ui/component/url_engine.h"
#include "ui/interfaces/content_load.h"
#include "ui/interfaces/control_manager.h"
#include "ui/model/layout/layout_manager.h"

namespace {

const uint16_t PropertySetName[] = {'p', 'r', 'o', 'p', 'e', 'r', 't', 'y', 0};
const char *const ResourceRoot = "file://localhost/kelda_dir/Resource";
// The engine's fonts are the system's.
const char *const FontsFolder = "/usr/share/fonts/";
enum { InitFailedReason = 0x10009, InitComplete = 0x10000 };

// The bring-up's test seams of one engine (DispmanApp_failStep and
// DispmanApp_setStepTrace), kept on the engine context.
const char SeamsKey = 0;
// The header stays the first member, because seamsOf takes the pointer Kelda_Seams_find returns
// for the whole record. Steps count from 1, so a failAt of 0 forces no failure.
struct Seams {
  Kelda_Seams header;
  int failAt, failCode;
  DispmanApp_StepTraceFn trace;
  void *traceData;
};
const Seams NoSeams = {};
const Seams &seamsOf(Kelda_Context *engine) {
  const Seams *s = (const Seams *)Kelda_Seams_find(engine, &SeamsKey);
  return s != nullptr ? *s : NoSeams;
}
void traceStep(Kelda_Context *engine, int n) {
  const Seams &s = seamsOf(engine);
  if (s.trace != nullptr) s.trace(n, s.traceData);
}

// What the bring-up thread has to remember between steps so that failurePath can undo and report
// it. It lives on that thread's stack and is not part of the application record.
struct Bringup {
  DispmanApp *app;
  int lockDepth;       // levels of the component lock this thread holds
  int foundationError; // the foundation's code when it failed
  // Set once the host has been told, so that failurePath does not send the failure a second time.
  int initFailedSent;
};

// Start-up messages go to the host's debug output, one line each.
void say(const char *text) {
  if (text == nullptr || text[0] == '\0') return;
  char line[160];
  usnprintfchar(line, sizeof line, "%s\n", text);
  AlienDebug_output(line);
}

// Takes the component lock and counts the level. The steps from stLock to stStereo hold it across
// step borders, so the count is what lets failurePath give back exactly what is held at the point
// of failure.
void lock(Bringup *b) {
  Comp_lock(b->app->engine);
  b->lockDepth++;
}
void unlock(Bringup *b) {
  if (b->lockDepth == 0) return;
  Comp_unlock(b->app->engine);
  b->lockDepth--;
}

// Registers a component under the component lock's caller; 0 or the error
// object's message printed (with the IError line) and code 0 returned as
// a failure marker through *failed.
int registerComponent(Bringup *b, IUnknownBaseClass *component, const char *message) {
  // A component that was never made counts as registered; the data-provider manager is optional
  // and may be null here.
  if (component == nullptr) return 0;
  IErrorClass *e = ComponentManager_registerComponent(b->app->componentManager, component);
  if (e == nullptr) return 0;
  say(message);
  OsHooks_sendInitFailed(b->app->engine->core, InitFailedReason);
  b->initFailedSent = 1;
  char *text = IErrorClass_getError(e);
  char line[256];
  usnprintfchar(line, sizeof line, "** IError was: %s\n", text != nullptr ? text : "");
  AlienDebug_output(line);
  IUnknown_release(e);
  Pal_Mem_free(text);
  return -1;
}

// Screen callbacks: the display hands each the screen component.
void *screenLockFn(void *screen) { return IScreen_lock((IScreenClass *)screen); }
void screenUnlockFn(void *screen, UnidispDisplay *) { IScreen_unlock((IScreenClass *)screen); }
void screenUpdateFn(void *screen, int x, int y, int w, int h) { IScreen_update((IScreenClass *)screen, x, y, w, h); }
void *screenAlphaFn(void *screen) { return IScreen_alpha((IScreenClass *)screen); }
void *screenStereoFn(void *screen) { return IScreen_stereo((IScreenClass *)screen); }

int resizeClientBufferCallback(Kelda_Context *ctx, void *, const char *, int) {
  Pal_Properties_getInt(ctx, ctx->properties, "DispmanPageBufferSize", 71680);
  return 0;
}

// Reads the stereo settings before and after the update and goes on only when one of them changed,
// so a property write that alters nothing causes no redraw. The enabled value is reduced to 0 or 1
// first, since two different non-zero answers mean the same.
void stereoRefreshExecute(void *, void *data) {
  DispmanApp *app = (DispmanApp *)data;
  Kelda_Context *e = app->engine;
  int enabled = UnidispContext_isStereoEnabled(e) != 0;
  int mode = UnidispContext_getStereoMode(e), depth = UnidispContext_getStereoDepth(e);
  UnidispContext_updateStereoSettings(e);
  if (enabled == (UnidispContext_isStereoEnabled(e) != 0) && mode == UnidispContext_getStereoMode(e) &&
      depth == UnidispContext_getStereoDepth(e))
    return;
  if (Render_slot(e)->tiling != nullptr && Tiling_Context_updateStereoSettings(e, 1) == 1) Error_setIgnoreErrOom();
  if (app->displayClient != nullptr) {
    UnidispManager_updateDisplayArea(app->displayClient, BoundingBox_getMax());
    UnidispManager_commitUpdates(app->displayClient);
  }
}

// Only posts the work to the component lock's callback queue instead of redrawing inside the
// property change. The record is handed over twice, as the data and as the owner by which
// stopEarly clears posts that have not run.
int stereoRefreshCallback(Kelda_Context *, void *data, const char *, int) {
  DispmanApp *app = (DispmanApp *)data;
  if (app == nullptr || app->componentLock == nullptr) return 0;
  if (Locking_Callback_post(Locking_Base_getCallback(app->componentLock), app, app, stereoRefreshExecute, nullptr,
                            nullptr) == 1)
    Error_setIgnoreErrOom();
  return 0;
}

// Opens an atomic display update before a conductor cycle; postConductorUpdate closes it after, so
// the two calls have to stay paired. The changes one cycle makes are thus shown together.
void preConductorUpdate(void *data) {
  DispmanApp *app = (DispmanApp *)data;
  if (app->displayClient != nullptr) UnidispManager_startAtomicUpdate(app->displayClient);
}
void postConductorUpdate(void *data) {
  DispmanApp *app = (DispmanApp *)data;
  if (app->displayClient != nullptr) UnidispManager_stopAtomicUpdate(app->displayClient);
}

/* ---- the bring-up steps ------------------------------------------------------------- */

typedef int (*StepFn)(Bringup *b);

int stVTable(Bringup *b) { return VTableManager_initialise(b->app->engine); }
// Keeps the error beside returning it, so that failurePath can print the foundation's number as
// well as the step's message.
int stFoundation(Bringup *b) {
  int err = Foundation_initialise(b->app->engine, fsRegister, nullptr, PropertySetName);
  b->foundationError = err;
  return err;
}
// Engine modules start through the engine's start list, one named subset
// per step.
int subset(Bringup *b, int which) { return Kelda_Start_subset(b->app->engine, which, nullptr); }
int stRendering(Bringup *b) { return subset(b, Kelda_StartSubset_Rendering); }
int stAfterRendering(Bringup *b) {
  // The hook's result is dropped, so it cannot stop the bring-up, unlike the font and spreadsheet
  // words below, whose result becomes the step's.
  if (b->app->config.afterRendering != nullptr) b->app->config.afterRendering(b->app->engine);
  return 0;
}
int stFontPre(Bringup *b) {
  // A word left null counts as success, so a host without the module simply passes the step.
  return b->app->config.fontInitialisePre != nullptr ? b->app->config.fontInitialisePre(b->app->engine) : 0;
}
int stSSheet(Bringup *b) {
  return b->app->config.spreadsheetStart != nullptr ? b->app->config.spreadsheetStart(b->app->engine) : 0;
}
int stConfigReady(Bringup *b) {
  AlienConfig_ready(b->app->engine->core->alienContext);
  return 0;
}
// The product's own step runs early: foundation, rendering and the first font part are up, but
// there is no screen, image module or component yet for it to use.
int stProduct(Bringup *b) {
  return b->app->productStep != nullptr ? b->app->productStep(b->app->engine) : 0;
}
int stScreenDB(Bringup *b) { return subset(b, Kelda_StartSubset_ScreenDatabase); }
int stTargScreen(Bringup *b) { return subset(b, Kelda_StartSubset_HostScreen); }
int stImageProperties(Bringup *b) {
  Kelda_Context *e = b->app->engine;
  Pal_Properties_setInt(e, e->properties, "DynamicSubsampling", 1, 0);
  Pal_Properties_setInt(e, e->properties, "Quarel_Image_Cache_Bytes", 8388608, 0);
  return 0;
}
int stImage(Bringup *b) {
  Kelda_StartOptions options = {};
  // Option 1, also the value used when the caller passes none, gives flags 5; any other option
  // gives 4, the same without bit 0.
  options.imageFlags = b->app->imageOption == 1 ? 5 : 4;
  return Kelda_Start_subsetWith(b->app->engine, Kelda_StartSubset_Images, &options);
}
// The engine's own list of decoders.
int stDecoders(Bringup *b) {
  int err = subset(b, Kelda_StartSubset_ImageFormats);
  if (err != 0) say("** Image_Formats_initialise failed");
  return err;
}
int stComplexFill(Bringup *b) { return subset(b, Kelda_StartSubset_ComplexFill); }
int stCommand(Bringup *b) { return subset(b, Kelda_StartSubset_Commands); }
// The resource root is handed on as 16-bit text, so the byte string is widened into a temporary
// copy, one unit per byte, which works because the text is plain ASCII. The copy is freed whatever
// the call returns.
int stPlaceholder(Bringup *b) {
  size_t n = strlen(ResourceRoot);
  uint16_t *root = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof *root);
  if (root == nullptr) return Error_OutOfMemory;
  for (size_t i = 0; i <= n; i++) root[i] = (unsigned char)ResourceRoot[i];
  int err = Kelda_Start_subset(b->app->engine, Kelda_StartSubset_Placeholders, root);
  Pal_Mem_free(root);
  return err;
}
// Hands the fonts folder to the configuration as a Url that lives only for the call: it is
// destroyed on success and on failure alike. The host's fonts are armed only after the engine's
// fonts started, and a failure to arm them is ignored.
int stFontPost(Bringup *b) {
  DispmanApp *app = b->app;
  if (app->config.fontInitialisePost == nullptr) return 0;
  Url *fonts = nullptr;
  int err = Url_fromFilename(FontsFolder, &fonts, 0);
  if (err != 0) {
    say("** Url_fromFilename failed");
    return err;
  }
  err = app->config.fontInitialisePost(app->engine, fonts);
  Url_destroy(fonts);
  if (err != 0) say("** Font_initialise_post failed");
  if (err == 0 && app->config.hostFontsLoad != nullptr) app->config.hostFontsLoad(app->engine);
  return err;
}
int stGpu(Bringup *b) { return subset(b, Kelda_StartSubset_Gpu); }
int stFlux(Bringup *b) {
  int err = Flux_initialise(b->app->engine);
  return err != 0 ? err : Flux_registerAllModules(b->app->engine);
}
// Fits the key handler's two-argument release callback to the table's keyRelease. It gets no data
// pointer, so the record is looked up from the core, and a key released when there is no record is
// dropped.
void keyReleased(Quarel_Context *core, int key) {
  DispmanApp *app = DispmanApp_get(core);
  if (app != nullptr && app->handlers.keyRelease != nullptr) app->handlers.keyRelease(core, key, 0, 0, 0, 0);
}
int stKeyHandler(Bringup *b) {
  DispmanApp *app = b->app;
  if (app->config.keyHandlerInitialise == nullptr) return 0;
  return app->config.keyHandlerInitialise(app->engine, (void *)app->handlers.keyPress, keyReleased);
}
int stInputType(Bringup *b) {
  AlienConfig_setInputType(b->app->engine->core->alienContext, QuarelInputType_Key);
  return 0;
}
int stImageCache(Bringup *b) { return subset(b, Kelda_StartSubset_ImageCache); }
int stUE2Event(Bringup *b) { return UE2Event_initialise(b->app->engine); }
int stComponentManager(Bringup *b) {
  int err = ComponentManager_create(b->app->engine, 0, &b->app->componentManager);
  return err != 0 ? err : b->app->componentManager == nullptr ? Error_OutOfMemory : 0;
}
int stUnidispContext(Bringup *b) { return subset(b, Kelda_StartSubset_DisplayContext); }
int stPageBuffer(Bringup *b) {
  return Pal_Properties_registerCallback(b->app->engine, "DispmanPageBufferSize", resizeClientBufferCallback, b->app, 1);
}
int stTiling(Bringup *b) { return Tiling_Context_create(b->app->engine); }
int stCursorKeys(Bringup *b) {
  Kelda_Context *e = b->app->engine;
  // With no value set the read gives its default 0, and 0 gives flag 1, so the arrow keys turn
  // with the screen unless the property says otherwise.
  b->app->cursorKeysRotate =
      DispmanApp_cursorKeysRotateFlag(Pal_Properties_getInt(e, e->properties, "Quarel_cursorKeysRotate", 0));
  return 0;
}
// Returns with the component lock held. It stays held while the managers, engines and the display
// chain are made and registered, until stLocking lets it go.
int stLock(Bringup *b) {
  lock(b);
  return 0;
}
// Turns a create call's two answers into one step result: its error when it gives one, and out of
// memory when it reports success but left no object. Later steps can then use the object without a
// null test.
template <typename T> int made(int err, T *object) { return err != 0 ? err : object == nullptr ? Error_OutOfMemory : 0; }
int stApplications(Bringup *b) {
  DispmanApp *app = b->app;
  int err = ApplicationManager_create(app->engine, &app->applicationManager);
  // Applications load 3D content into controls through the control classes.
  if (err == 0 && app->applicationManager != nullptr) app->applicationManager->contentLoad = Content_load;
  return made(err, app->applicationManager);
}
int stAnimation(Bringup *b) {
  IAnimationEngineClass *e = nullptr;
  int err = AnimationEngine_create(b->app->engine, &e);
  // The record keeps the base object, so that stRegister and releaseComponents can treat the
  // engines alike. The null test matters, because forming a member's address through a null
  // pointer is undefined.
  b->app->animationEngine = e != nullptr ? &e->base : nullptr;
  return made(err, e);
}
int stUrlEngine(Bringup *b) {
  IUrlEngineClass *e = nullptr;
  int err = UrlEngine_create(b->app->engine, &e);
  b->app->urlEngine = e != nullptr ? &e->base : nullptr;
  return made(err, e);
}
int stNewsfeed(Bringup *b) {
  int err = NewsfeedEngine_create(b->app->engine, &b->app->newsfeedEngine);
  return made(err, b->app->newsfeedEngine);
}
int stSystem(Bringup *b) {
  ISystemClass *s = nullptr;
  int err = SystemClass_create(b->app->engine, &s);
  b->app->system = s != nullptr ? &s->base : nullptr;
  return made(err, s);
}
int stUiEvents(Bringup *b) {
  int err = UIEventsComponent_create(b->app->engine, &b->app->uiEvents);
  return made(err, b->app->uiEvents);
}
int stAgents(Bringup *b) { return subset(b, Kelda_StartSubset_Agents); }
int stDocuments(Bringup *b) {
  IDocumentMgrClass *d = nullptr;
  int err = DocumentMgr_create(b->app->engine, &d);
  b->app->documentManager = d != nullptr ? &d->base : nullptr;
  return made(err, d);
}
int stScreen(Bringup *b) {
  int err = Screen_create(b->app->engine, &b->app->screen);
  return made(err, b->app->screen);
}
// Builds the chain from the screen outwards: its size sets the memory reserves, the display draws
// through the screen callbacks above, and the display client made from the hybrid manager is
// attached to it. It needs the screen from the step before. What the record holds when a later
// call fails is taken down by releaseComponents; the one part of the record cleaned up here is a
// display that never got its client.
int stDisplayChain(Bringup *b) {
  DispmanApp *app = b->app;
  Kelda_Context *e = app->engine;
  int width = 0, height = 0, dpi = 0;
  IScreen_getDimensions(app->screen, &width, &height);
  IScreen_getResolution(app->screen, &dpi);
  if (Render_slot(e)->tiling != nullptr) {
    AlienScreenConfiguration c = {};
    AlienScreen_getConfiguration(e->core->alienContext, &c);
    int err = Tiling_Context_setConfig(e, -1, -1, -1, c.physicalScreenWidth, c.physicalScreenHeight);
    if (err != 0) return err;
  }
  // The size is capped at 4194304, so the cast to int loses nothing. Both reserves get the same
  // amount.
  int reserve = (int)DispmanApp_reserveSize(width, height);
  int err = ReserveMem_setAllocation(e, 0, reserve, 2);
  if (err == 0) err = ReserveMem_setAllocation(e, 1, reserve, 2);
  if (err != 0) return err;
  err = UnidispDisplay_create(e, width, height, dpi, screenLockFn, screenUnlockFn, screenUpdateFn, screenAlphaFn,
                              screenStereoFn, app->screen, 0, &app->display);
  if (err != 0) {
    say("** UnidispDisplay_create failed");
    return err;
  }
  UnidispClient *constructor = nullptr;
  err = UnidispManagerHybridConstructor_create(&constructor);
  if (err != 0) {
    say("** UnidispManagerSimpleConstructor_create failed");
  } else {
    err = UnidispClientDisplay_create(e, constructor, &app->displayClient);
    // The constructor serves this one create call and is destroyed whether or not a client came of
    // it.
    UnidispClient_destroy(constructor);
    if (err != 0) say("** UnidispClientDisplay_create failed");
  }
  if (err != 0) {
    UnidispDisplay_destroy(app->display);
    // Cleared because releaseComponents destroys whatever display the record still names; a stale
    // pointer would be destroyed twice.
    app->display = nullptr;
    return err;
  }
  UnidispManager_displayAttach(app->displayClient, app->display);
  // An opaque black client paints under everything.
  err = UnidispClientColour_create(e, app->displayClient, 0xFF000000u, &app->background);
  if (err != 0) {
    say("** UnidispClientBackground_create failed");
    return err;
  }
  err = UnidispClient_show(app->background, 0, 0);
  if (err != 0) {
    say("** UnidispClient_show failed");
    return err;
  }
  UnidispManager_commitUpdates(app->displayClient);
  return 0;
}
int stLayoutManagers(Bringup *b) {
  return b->app->config.layoutManagersStart != nullptr ? b->app->config.layoutManagersStart(b->app->engine) : 0;
}
int stControlManager(Bringup *b) {
  DispmanApp *app = b->app;
  // The one word the configuration has to supply: without it the bring-up fails here with
  // Error_BadArgument, where a missing data-provider word just skips its step.
  if (app->config.controlManagerCreate == nullptr) return Error_BadArgument;
  int err = app->config.controlManagerCreate(app->engine, app->displayClient, 1, &app->controlManager);
  return made(err, app->controlManager);
}
int stDataProviders(Bringup *b) {
  DispmanApp *app = b->app;
  if (app->config.dataProviderManagerCreate == nullptr) return 0;
  int err = app->config.dataProviderManagerCreate(app->engine, &app->dataProviderManager);
  return made(err, app->dataProviderManager);
}
// Registers what the earlier steps made, in row order and under the lock taken in stLock, and
// stops at the first refusal. Components registered by then are not undone here; releaseComponents
// unregisters them during the shutdown.
int stRegister(Bringup *b) {
  DispmanApp *app = b->app;
  struct Row {
    IUnknownBaseClass *component;
    const char *message;
  } rows[] = {
      {app->applicationManager != nullptr ? &app->applicationManager->base : nullptr,
       "** IComponentMgr_registerComponent appMgr failed"},
      {app->dataProviderManager != nullptr ? &app->dataProviderManager->base : nullptr,
       "** IComponentMgr_registerComponent dataproviderMgr failed"},
      {app->controlManager != nullptr ? &app->controlManager->base : nullptr,
       "** IComponentMgr_registerComponent ctrlMgr failed"},
      {app->animationEngine, "** IComponentMgr_registerComponent animEng failed"},
      {app->urlEngine, "** IComponentMgr_registerComponent urlEng failed"},
      {app->newsfeedEngine, "** IComponentMgr_registerComponent newsfeedEng failed"},
      {app->uiEvents != nullptr ? &app->uiEvents->base : nullptr, "** IComponentMgr_registerComponent uiComp failed"},
      {app->screen != nullptr ? &app->screen->base : nullptr, "** IComponentMgr_registerComponent screen failed"},
      {app->system, "** IComponentMgr_registerComponent system failed"},
      {app->documentManager, "** IComponentMgr_registerComponent documentMgr failed"},
  };
  for (const Row &row : rows)
    if (registerComponent(b, row.component, row.message) != 0) return -1;
  return 0;
}
int stLocking(Bringup *b) {
  // Gives the lock back, level 1 to 0, before the locking object is created; stLockingBase takes
  // it again, 0 to 1, once the control manager has that object, and stStereo drops it for the rest
  // of the bring-up.
  unlock(b);
  return Locking_Comp_create(b->app->engine, &b->app->componentLock);
}
int stLockingBase(Bringup *b) {
  ControlManager_setLockingBase(b->app->controlManager, b->app->componentLock);
  lock(b);
  return 0;
}
int stInput(Bringup *b) {
  DispmanApp *app = b->app;
  if (app->config.inputCreate == nullptr) return 0;
  // DispmanInput_create keeps the UI-events component's pointer, so stopEarly has to destroy the
  // translator before releaseComponents lets the component go.
  app->input = app->config.inputCreate(app->uiEvents);
  return app->input == nullptr ? Error_OutOfMemory : 0;
}
int stConductor(Bringup *b) {
  DispmanApp *app = b->app;
  app->conductorUpdate = DispmanApp_ConductorUpdate{nullptr, nullptr, app};
  Conductor_UpdateInterface ui = {preConductorUpdate, postConductorUpdate, app};
  return Conductor_registerUpdateInterface(app->engine, &ui);
}
int stStereo(Bringup *b) {
  // The last step that touches the counted lock: the product's hook and the UE2 client start after
  // it with no level held by the bring-up.
  unlock(b);
  Pal_Properties_registerCallback(b->app->engine, "Quarel_enableStereo", stereoRefreshCallback, b->app, 0);
  return 0;
}
int stBeforeClient(Bringup *b) {
  return b->app->config.beforeClient != nullptr ? b->app->config.beforeClient(b->app) : 0;
}
int stClient(Bringup *b) {
  DispmanApp *app = b->app;
  // The client is stored before it is initialised, so that when UE2Client_initialiseLocal fails,
  // by returning 0, failurePath can still reach the client and its application data. This is also
  // the call that is handed the product's newApp and closeApp.
  app->client = UE2Client_initialise();
  if (app->client == nullptr ||
      !UE2Client_initialiseLocal(app->engine, app->componentManager, app->client, app->newApp, app->closeApp,
                                 app->config.ue2Features, app->productData))
    return -1;
  return 0;
}

// One step of the bring-up. The message is printed only when run returns non-zero; an empty one
// leaves the report to the step itself or gives none.
struct Step {
  const char *message;
  StepFn run;
};

// The bring-up in its order; the last row, without a function, stands for
// the end of the bring-up (the core loop then runs) and does nothing here.
const Step Steps[DispmanApp_StepCount] = {
    {"VTableManager_initialise failed", stVTable},
    {"** Foundation_initialise failed", stFoundation},
    {"** Rendering_initialise failed", stRendering},
    {"", stAfterRendering},
    {"** Font_initialise_pre failed", stFontPre},
    {"** SSheet_initialise failed", stSSheet},
    {"", stConfigReady},
    {"** appInitFn failed", stProduct},
    {"** ScreenDB_initialise failed", stScreenDB},
    {"** TargScreen_initialise failed", stTargScreen},
    {"", stImageProperties},
    {"** Image_initialise failed", stImage},
    {"", stDecoders},
    {"** ComplexFill_initialise failed", stComplexFill},
    {"** Command_initialise failed", stCommand},
    {"** ImagePlaceholder_initialise failed", stPlaceholder},
    {"", stFontPost},
    {"** Gpu_initialise failed", stGpu},
    {"** Flux_initialise failed", stFlux},
    {"** KeyHandler_initialise failed", stKeyHandler},
    {"", stInputType},
    {"** ImageCache_initialise failed", stImageCache},
    {"** Unable to initialise UE2Event", stUE2Event},
    {"** Unable to initialise Component Manager", stComponentManager},
    {"** Unable to initialise UnidispContext", stUnidispContext},
    {"** Unable to register client-buffer callback", stPageBuffer},
    {"** Unable to initialise Tiling", stTiling},
    {"", stCursorKeys},
    {"", stLock},
    {"** Unable to initialise Application Manager", stApplications},
    {"** Unable to initialise Animation Engine", stAnimation},
    {"** Unable to initialise URL Engine", stUrlEngine},
    {"** Unable to initialise Newsfeed Engine", stNewsfeed},
    {"** Unable to initialise System class", stSystem},
    {"** Unable to initialise UI Events", stUiEvents},
    {"** Unable to initialise agents", stAgents},
    {"** Unable to initialise document manager", stDocuments},
    {"** Unable to initialise Screen", stScreen},
    {"", stDisplayChain},
    {"** Unable to initialise Layout Manager", stLayoutManagers},
    {"** Unable to initialise Control Manager", stControlManager},
    {"** Unable to initialise DataProvider Manager", stDataProviders},
    {"", stRegister},
    {"** Unable to initialise Locking_Comp", stLocking},
    {"", stLockingBase},
    {"** DispmanInput_create failed", stInput},
    {"** Conductor_registerUpdateInterface failed", stConductor},
    {"", stStereo},
    {"", stBeforeClient},
    {"", stClient},
    {"", nullptr}, // init-complete and the core loop
};

/* ---- the shutdown sequence ----------------------------------------------------------- */

void stopEarly(DispmanApp *app, Quarel_Context *core) {
  // Silences the sources of new work first: property callback, posted refreshes, a drag in
  // progress and queued UE2 events. Then the clients are finalised, and the conductor, the hooks
  // and the input translator follow. This has to come before releaseComponents, because the
  // translator still refers to its component.
  Kelda_Context *e = app->engine;
  Foundation_prepareShutdown(e);
  if (Pal_Properties_unregisterCallback(e, "Quarel_enableStereo", stereoRefreshCallback, app) == 1)
    Error_setIgnoreErrOom();
  if (app->componentLock != nullptr) {
    Comp_lock(e);
    // A posted refresh holds the record's address, and the record is freed soon after the
    // shutdown, so posts that have not run are dropped here.
    Locking_Callback_clear(Locking_Base_getCallback(app->componentLock), app);
    Comp_unlock(e);
  }
  if (app->controlManager != nullptr) {
    Comp_lock(e);
    IControlMgrClass_cancelDrag(app->controlManager);
    Comp_unlock(e);
  }
  UE2Event_queueWaitEmpty(e);
  if (Component_slot(e)->ue2Clients != nullptr) {
    // Takes the first client again and again, relying on UE2Client_finalise to remove the client
    // from this collection; a finalise that left it in would make the loop endless. A null entry
    // has no client to finalise and is taken out by hand.
    while (Collection_getCount(Component_slot(e)->ue2Clients) > 0) {
      UE2ClientContext *client = (UE2ClientContext *)Collection_get(Component_slot(e)->ue2Clients, 0);
      if (client == nullptr) {
        Collection_remove(Component_slot(e)->ue2Clients, nullptr);
        continue;
      }
      UE2Client_finalise(client);
    }
    Collection_destroy(Component_slot(e)->ue2Clients);
    Component_slot(e)->ue2Clients = nullptr;
  }
  app->client = nullptr;
  Conductor_stopConducting(e);
  if (app->config.shutdownHook != nullptr) app->config.shutdownHook(app);
  if (app->config.userRequestStop != nullptr) app->config.userRequestStop(core);
  if (app->config.keyHandlerFinalise != nullptr) app->config.keyHandlerFinalise(e);
  // Called even when no translator was made, so the configured function has to accept null, as
  // DispmanInput_destroy does.
  if (app->config.inputDestroy != nullptr) app->config.inputDestroy(app->input);
  app->input = nullptr;
}

void releaseComponents(DispmanApp *app) {
  Kelda_Context *e = app->engine;
  if (app->componentManager != nullptr) ControlManager_setLockingBase(app->controlManager, nullptr);
  // The control manager was given a null locking base just before, so it is not left with the
  // object destroyed here.
  Locking_Base_destroy(app->componentLock);
  app->componentLock = nullptr;
  Comp_lock(e);
  // The positions matter, since the release order below picks from this list by index: a component
  // put in the middle would shift the ones after it. Parts that were never made stand as null.
  IUnknownBaseClass *all[] = {
      app->documentManager,
      app->system,
      app->screen != nullptr ? &app->screen->base : nullptr,
      app->uiEvents != nullptr ? &app->uiEvents->base : nullptr,
      app->animationEngine,
      app->urlEngine,
      app->newsfeedEngine,
      app->dataProviderManager != nullptr ? &app->dataProviderManager->base : nullptr,
      app->controlManager != nullptr ? &app->controlManager->base : nullptr,
      app->applicationManager != nullptr ? &app->applicationManager->base : nullptr,
  };
  if (app->componentManager != nullptr)
    for (IUnknownBaseClass *c : all)
      if (c != nullptr) ComponentManager_unregisterComponent(app->componentManager, c);
  // Released in this order; the screen goes last.
  IUnknownBaseClass *order[] = {all[0], all[1], all[3], all[5], all[6], all[4], all[7], all[8], all[9], all[2]};
  for (IUnknownBaseClass *c : order) IUnknown_release(c);
  app->documentManager = app->system = app->animationEngine = app->urlEngine = app->newsfeedEngine = nullptr;
  app->screen = nullptr;
  app->uiEvents = nullptr;
  app->dataProviderManager = nullptr;
  app->controlManager = nullptr;
  app->applicationManager = nullptr;
  // The background was made on the display client, so it is hidden and destroyed while that client
  // still exists.
  if (app->background != nullptr) {
    if (UnidispClient_hide(app->background) == 1) Error_setIgnoreErrOom();
    UnidispClient_destroy(app->background);
    app->background = nullptr;
  }
  // Detached first, so that the client does not hold a display that is about to be destroyed; only
  // then are the two destroyed.
  if (app->displayClient != nullptr) UnidispManager_displayDetach(app->displayClient);
  UnidispDisplay_destroy(app->display);
  app->display = nullptr;
  UnidispClient_destroy(app->displayClient);
  app->displayClient = nullptr;
  Comp_unlock(e);
}

void stopServices(DispmanApp *app) {
  // Stops the services in roughly the opposite order of the steps: the display context and the
  // component manager go early, while the foundation and VTableManager, which came up first, go
  // last. Nothing records which services started, so the stops are called even after an early
  // failure and have to cope with a service that did not run.
  Kelda_Context *e = app->engine;
  Tiling_Context_destroy(e);
  (void)Pal_Properties_unregisterCallback(e, "DispmanPageBufferSize", resizeClientBufferCallback, app); // none left to remove is fine
  Kelda_Stop_subset(e, Kelda_StartSubset_DisplayContext);
  ComponentManager_destroy(e, app->componentManager);
  app->componentManager = nullptr;
  UE2Event_finalise(e);
  Kelda_Stop_subset(e, Kelda_StartSubset_Agents);
  Kelda_Stop_subset(e, Kelda_StartSubset_Placeholders);
  Kelda_Stop_subset(e, Kelda_StartSubset_ImageCache);
  Flux_finalise(e);
  Kelda_Stop_subset(e, Kelda_StartSubset_ComplexFill);
  Kelda_Stop_subset(e, Kelda_StartSubset_Commands);
  if (app->config.layoutManagersStop != nullptr) app->config.layoutManagersStop(e);
  Kelda_Stop_subset(e, Kelda_StartSubset_ImageFormats);
  Kelda_Stop_subset(e, Kelda_StartSubset_Images);
  Kelda_Stop_subset(e, Kelda_StartSubset_HostScreen);
  Kelda_Stop_subset(e, Kelda_StartSubset_ScreenDatabase);
  if (app->config.fontFinalise != nullptr) app->config.fontFinalise(e);
  Kelda_Stop_subset(e, Kelda_StartSubset_Gpu);
  Kelda_Stop_subset(e, Kelda_StartSubset_Rendering);
  if (app->config.spreadsheetStop != nullptr) app->config.spreadsheetStop(e);
  GoogleDocsFss_Translate_destroy(e);
  Foundation_finalise(e, fsRegister);
  VTableManager_finalise(e);
}

// The single way down, used by shutdownEventFn and by failurePath. It works in three stages,
// traced as -1, -2 and -3 so they cannot be mistaken for step numbers, which start at 1. The
// record itself survives: DispmanApp_thread frees it afterwards.
void shutdownSequence(Quarel_Context *core) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return;
  traceStep(app->engine, -1);
  stopEarly(app, core);
  traceStep(app->engine, -2);
  releaseComponents(app);
  traceStep(app->engine, -3);
  stopServices(app);
}

// Undoes a bring-up that stopped in the middle: tells the host unless it already knows, gives back
// every counted lock level, cleans up the product's data and then runs the normal shutdown. The
// levels go first because the shutdown takes and releases the component lock itself, stage by
// stage.
void failurePath(Bringup *b, int code, int sendInitFailed) {
  DispmanApp *app = b->app;
  Quarel_Context *core = app->engine->core;
  if (sendInitFailed && !b->initFailedSent) OsHooks_sendInitFailed(core, InitFailedReason);
  if (b->foundationError != 0) {
    char line[64];
    usnprintfchar(line, sizeof line, "** Foundation Error_Num was: %d\n", b->foundationError);
    AlienDebug_output(line);
  }
  while (b->lockDepth > 0) unlock(b);
  if (app->productCleanup != nullptr) {
    if (app->client != nullptr) {
      void *data = nullptr;
      UE2Client_getAppData(app->client, &data);
      if (data != nullptr) {
        // Taken from the client before the cleanup, so that finalising the client later in
        // stopEarly does not meet data that is gone.
        UE2Client_setAppData(app->client, nullptr);
        app->productCleanup(data);
      }
    } else if (app->productData != nullptr) {
      app->productCleanup(app->productData);
    }
  }
  app->productData = nullptr;
  shutdownSequence(core);
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
}

} // namespace

const char *DispmanApp_stepName(int n) {
  return n >= 1 && n <= DispmanApp_StepCount ? Steps[n - 1].message : nullptr;
}

// Makes step n give the code instead of running. A code of 0 therefore skips the step and carries
// on. The end row cannot be forced, because the loop in DispmanApp_thread stops before it.
int DispmanApp_failStep(Kelda_Context *engine, int n, int code) {
  Seams *s = (Seams *)Kelda_Seams_make(engine, &SeamsKey, sizeof(Seams));
  if (s == nullptr) return engine == nullptr ? Error_MissingArgument : Error_OutOfMemory;
  s->failAt = n;
  s->failCode = code;
  return 0;
}

int DispmanApp_setStepTrace(Kelda_Context *engine, DispmanApp_StepTraceFn fn, void *data) {
  Seams *s = (Seams *)Kelda_Seams_make(engine, &SeamsKey, sizeof(Seams));
  if (s == nullptr) return engine == nullptr ? Error_MissingArgument : Error_OutOfMemory;
  s->trace = fn;
  s->traceData = data;
  return 0;
}

// Runs inside the core loop, so the record is not freed here; it goes once OsHooks_processEvents
// has returned to DispmanApp_thread.
int shutdownEventFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  shutdownSequence(core);
  return 0;
}

// Owns the record from the moment the thread runs and frees it on both ways out, after a failed
// step and after the core loop. The steps run in table order, each at most once, and the first
// non-zero result ends the bring-up.
void DispmanApp_thread(void *record) {
  DispmanApp *app = (DispmanApp *)record;
  Quarel_Context *core = app->engine->core;
  Bringup b = {app, 0, 0, 0};
  // A reference taken once: when the engine has no seams record yet, it stays on NoSeams, so a
  // failure has to be set up before the start to be seen.
  const Seams &seams = seamsOf(app->engine);
  for (int n = 1; n < DispmanApp_StepCount; n++) {
    const Step &step = Steps[n - 1];
    traceStep(app->engine, n);
    int err = n == seams.failAt ? seams.failCode : step.run != nullptr ? step.run(&b) : 0;
    if (n == seams.failAt && n == 2) b.foundationError = seams.failCode;
    if (err == 0) continue;
    if (err == -1 && n == 47 && b.initFailedSent) {
      failurePath(&b, 0, 0); // the component's message and its error are printed
    } else {
      say(step.message);
      failurePath(&b, err, 1);
    }
    // Cleared before the free, so that a lookup by the core finds no record instead of a freed
    // one.
    core->applicationHost = nullptr;
    Pal_Mem_free(app);
    return;
  }
  traceStep(app->engine, DispmanApp_StepCount);
  intptr_t complete[2] = {(intptr_t)app, (intptr_t)app->productIdentity};
  OsHooks_sendInfoEvent(core, InitComplete, complete);
  // Keeps this thread busy for the life of the application. When it returns after the shutdown
  // event, shutdownEventFn has already taken the parts down, so only the record is left to free.
  if (OsHooks_processEvents(app->engine) == 1) Error_setIgnoreErrOom();
  core->applicationHost = nullptr;
  Pal_Mem_free(app);
}

// Overwrites what the caller put in these places, because the shutdown, the resize and the hide
// and expose handling work on this host's record.
OsHooks_Handlers *DispmanApp_setMeroHandlers(OsHooks_Handlers *table) {
  if (table == nullptr) return nullptr;
  table->hide = hiddenEventFn;
  table->expose = exposedEventFn;
  table->shutDownEvent = shutdownEventFn;
  table->resizeRotate = screenResizeFn;
  table->redraw = screenRedrawFn;
  table->outOfMemory = outOfMemoryFn;
  return table;
}

// Fills the record, starts the user-request service, registers the handlers, makes sure the client
// list exists and starts the thread, which then owns the record. A failure skips the remaining
// starts and drops through to the cleanup at the end, which also takes the record off the core.
int DispmanApp_start(Quarel_Context *core, OsHooks_ProductEntry identity, DispmanApp_ProductStep step,
                     DispmanApp_NewAppFn newApp, DispmanApp_CloseAppFn closeApp, DispmanApp_CleanupFn cleanup,
                     void *appData, const OsHooks_Handlers *table, const DispmanApp_Config *config,
                     const intptr_t *imageOption) {
  if (core == nullptr || core->keldaContext == nullptr) return 0;
  DispmanApp *app = (DispmanApp *)Pal_Mem_calloc(1, sizeof *app);
  if (app == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  Kelda_Context *e = core->keldaContext;
  core->applicationHost = app;
  app->engine = e;
  app->productIdentity = identity;
  app->productStep = step;
  app->newApp = newApp;
  app->closeApp = closeApp;
  app->productCleanup = cleanup;
  app->productData = appData;
  app->imageOption = imageOption != nullptr ? *imageOption : 1;
  // Copied into the record, as the configuration is below, so both can be temporary on the
  // caller's side; DispmanApp_initialiseCombined frees its table right after the call.
  if (table != nullptr) app->handlers = *table;
  DispmanApp_setMeroHandlers(&app->handlers);
  if (config != nullptr) app->config = *config;
  int err = 0;
  int madeList = 0;
  Pal_Thread *thread = nullptr;
  // This word answers the other way round from the steps: 0 means it did not start.
  if (app->config.userRequestStart != nullptr && app->config.userRequestStart(core) == 0) err = 19; // the broker did not start
  if (err == 0) err = OsHooks_registerHandlers(core, &app->handlers);
  if (err == 0 && Component_slot(e)->ue2Clients == nullptr) {
    Component_slot(e)->ue2Clients = Collection_create(e);
    // Remembers whether the list was made here. One that already existed is left alone by a failed
    // start.
    madeList = Component_slot(e)->ue2Clients != nullptr;
    if (!madeList) err = Error_OutOfMemory;
  }
  if (err == 0) err = Pal_Thread_create(e, &thread, 3, DispmanApp_thread, app, "dispManAppThread", 16384);
  if (err == 0) {
    // Nobody joins the thread, so it is detached. Once created, the thread may already have freed
    // the record, so app must not be touched on this path.
    if (Pal_Thread_detach(thread) == 1) Error_setIgnoreErrOom();
    return 1;
  }
  if (madeList) {
    Collection_destroy(Component_slot(e)->ue2Clients);
    Component_slot(e)->ue2Clients = nullptr;
  }
  // Also reached when userRequestStart itself failed, so the stop word has to accept a service
  // that is not running.
  if (app->config.userRequestStop != nullptr) app->config.userRequestStop(core);
  core->applicationHost = nullptr;
  Pal_Mem_free(app);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return 0;
}

namespace {
// The configuration's engine words start and stop their modules through the
// engine's start list.
int fontPre(Kelda_Context *e) { return Kelda_Start_subset(e, Kelda_StartSubset_FontEngine, nullptr); }
int fontPost(Kelda_Context *e, const Url *fonts) {
  Kelda_StartOptions options = {};
  options.fontRoot = fonts;
  return Kelda_Start_subsetWith(e, Kelda_StartSubset_Fonts, &options);
}
// Undoes both font words, in the reverse order of their start, because the configuration has a
// single finalise word for the two.
void fontStop(Kelda_Context *e) {
  Kelda_Stop_subset(e, Kelda_StartSubset_Fonts);
  Kelda_Stop_subset(e, Kelda_StartSubset_FontEngine);
}
int keyHandlerStart(Kelda_Context *e, void *press, void (*release)(Quarel_Context *, int)) {
  Kelda_StartOptions options = {};
  options.keyPress = press;
  options.keyRelease = release;
  return Kelda_Start_subsetWith(e, Kelda_StartSubset_Keys, &options);
}
void keyHandlerStop(Kelda_Context *e) { Kelda_Stop_subset(e, Kelda_StartSubset_Keys); }
int spreadsheetStart(Kelda_Context *e) { return Kelda_Start_subset(e, Kelda_StartSubset_Spreadsheets, nullptr); }
void spreadsheetStop(Kelda_Context *e) { Kelda_Stop_subset(e, Kelda_StartSubset_Spreadsheets); }
void layoutStop(Kelda_Context *e) { LayoutManager_finalise(e); }
int internalNotify(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  return CommonUserRequest_hostNotify(core, a, b, c, d, e);
}
} // namespace

// Builds the full handler table in a temporary block and a configuration on the stack, both of
// which DispmanApp_start copies. afterRendering, beforeClient and shutdownHook stay null, so these
// hooks do nothing in a host started this way.
int DispmanApp_initialiseCombined(Quarel_Context *core, OsHooks_ProductEntry identity, DispmanApp_ProductStep step,
                                  DispmanApp_NewAppFn newApp, DispmanApp_CloseAppFn closeApp,
                                  DispmanApp_CleanupFn cleanup, void *appData, const OsHooks_Handlers *partial,
                                  const intptr_t *imageOption) {
  OsHooks_Handlers *table = (OsHooks_Handlers *)Pal_Mem_calloc(1, sizeof *table);
  if (table == nullptr) return 0;
  // The product's table goes in first, so the handlers set below win wherever the two overlap.
  if (partial != nullptr) *table = *partial;
  table->keyPress = keyPressEventFn;
  table->keyRelease = keyReleaseEventFn;
  table->pointerDown = pointerDownEventFn;
  table->pointerMove = pointerMoveEventFn;
  table->pointerUp = pointerUpEventFn;
  table->setActiveRectangle = activeRectFn;
  table->userRequestNotify = internalNotify;
  table->composingText = composingTextFn;
  table->committedText = committedTextFn;
  table->keyboardVisible = keyboardVisibleFn;
  table->deactivate = deactivateFn;
  table->activate = activateFn;
  DispmanApp_Config config = {};
  config.fontInitialisePre = fontPre;
  config.fontInitialisePost = fontPost;
  config.fontFinalise = fontStop;
  config.hostFontsLoad = HostFonts_arm;
  config.keyHandlerInitialise = keyHandlerStart;
  config.keyHandlerFinalise = keyHandlerStop;
  config.inputCreate = DispmanInput_create;
  config.inputDestroy = DispmanInput_destroy;
  config.userRequestStart = CommonUserRequest_initialise;
  config.userRequestStop = CommonUserRequest_finalise;
  config.controlManagerCreate = ControlManager_create;
  config.dataProviderManagerCreate = DataProviderManager_create;
  config.layoutManagersStart = LayoutManager_initialise;
  config.layoutManagersStop = layoutStop;
  config.spreadsheetStart = spreadsheetStart;
  config.spreadsheetStop = spreadsheetStop;
  config.ue2Features = UE2Client_UE2Features;
  int result = DispmanApp_start(core, identity, step, newApp, closeApp, cleanup, appData, table, &config, imageOption);
  Pal_Mem_free(table);
  return result;
}

// Calls the registrars in a fixed order and stops at the first error, which it returns; those
// already called are left as they are.
int fsRegister(Kelda_Context *context, int flag) {
  static const Fs_Registrar Order[] = {Fs_Systems_registerFileFss,  Fs_Systems_registerMemFss,
                                        Fs_Systems_registerMcfFss,   Fs_Systems_registerResFss,
                                        Fs_Systems_registerZvfsFss,  Fs_Systems_registerHttpFss,
                                        Fs_Systems_registerCacheFss, Fs_Systems_registerDropboxFss,
                                        Fs_Systems_registerGoogleDocsFss};
  for (Fs_Registrar registrar : Order) {
    int err = registrar(context, flag);
    if (err != 0) return err;
  }
  return 0;
}

/* ---- the screen handlers ------------------------------------------------------------- */

namespace {

enum { ScreenChanged = 0x10005, OutOfMemoryEvent = 0x10006 };

// The mirror image of hiddenOnCore: rendering is enabled before the screen's updates are let
// through, while hiding blocks the updates before it disables rendering. The record is looked up
// when the event runs, not when it is queued, because the host may be gone by then.
void exposedOnCore(Quarel_Context *core, void *) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return;
  Comp_lock(app->engine);
  if (app->displayClient != nullptr) UnidispManager_enableRendering(app->displayClient, 1);
  IScreen_unblockUpdates(app->screen);
  Comp_unlock(app->engine);
}

void hiddenOnCore(Quarel_Context *core, void *) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return;
  Comp_lock(app->engine);
  IScreen_blockUpdates(app->screen);
  if (app->displayClient != nullptr) UnidispManager_enableRendering(app->displayClient, 0);
  Comp_unlock(app->engine);
}

// Tells the applications about a resize: 1 before it, then 2 when a new display took over or 4
// when the old one stayed. With no application manager there is nobody to tell.
void notifyResize(DispmanApp *app, int phase, int w, int h, int x, int y, int rotation) {
  if (app->applicationManager == nullptr) return;
  IApplicationMgr_methods(app->applicationManager)->notifyScreenResize(app->applicationManager, phase, w, h, x, y,
                                                                       rotation);
}

} // namespace

int hiddenEventFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  if (OsHooks_queueCustomEvent(core, hiddenOnCore, nullptr, nullptr) == 1) Error_setIgnoreErrOom();
  return 0;
}

int exposedEventFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  if (OsHooks_queueCustomEvent(core, exposedOnCore, nullptr, nullptr) == 1) Error_setIgnoreErrOom();
  return 0;
}

int outOfMemoryFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  OsHooks_sendErrorEvent(core, OutOfMemoryEvent, nullptr);
  return 0;
}

// The whole screen drawn again and shown, by the road its frames take: a
// display the GPU composes draws a frame of all its layers; pushing the
// screen's own pixel buffer there would show a frame without them (the
// document's pages black) that nothing draws over. The caller holds the
// compositing lock.
static void redrawWhole(DispmanApp *app) {
  if (Gpu_isEnabled() && app->displayClient != nullptr) {
    UnidispManager_updateDisplayArea(app->displayClient, BoundingBox_getMax());
    UnidispManager_commitUpdates(app->displayClient);
  } else {
    IScreen_redraw(app->screen);
  }
}

int screenRedrawFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return 0;
  Comp_lock(app->engine);
  redrawWhole(app);
  Comp_unlock(app->engine);
  return 0;
}

int DispmanApp_screenBehind(Quarel_Context *core) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr || app->displayClient == nullptr) return 1;
  Kelda_Context *e = app->engine;
  // Looked at without the component lock, whose taking opens an atomic
  // update of its own; a soft thread holding it in the middle of an update
  // shows that update open.
  int behind = UnidispClientDisplay_behind(app->displayClient);
  // The screens are asked only when the display itself is not behind, and the first one that holds
  // an update back ends the search.
  for (int i = 0; !behind && i < Kelda_Screen_getCount(e); i++) behind = TargScreen_updateHeld(Kelda_Screen_get(e, i));
  return behind;
}

// Swaps the display under the running application, all inside one hold of the component lock:
// announce, detach, block updates, resize the screen, make a new display, announce the outcome,
// attach, unblock and redraw. The old display is kept until its replacement exists, so a refusal
// at either point attaches the old one again.
int screenResizeFn(Quarel_Context *core, intptr_t width, intptr_t height, intptr_t x, intptr_t y, intptr_t rotation) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr || app->screen == nullptr) return 0;
  Kelda_Context *e = app->engine;
  Comp_lock(e);
  int current = 1;
  IScreen_getInputRotation(app->screen, &current);
  int w = (int)width, h = (int)height, r = (int)rotation, nx = (int)x, ny = (int)y;
  // A zero width or height asks to keep the present size. The input dimensions are in the turned
  // frame, so at 90° or 270° they are swapped back: 800 × 480 at rotation 2 gives w 480 and h 800.
  if (w == 0 || h == 0) {
    int a = 0, bb = 0;
    IScreen_getInputDimensions(app->screen, &a, &bb);
    if (current == 2 || current == 4) { w = bb; h = a; }
    else { w = a; h = bb; }
  }
  if (r == 0) r = current;
  // w and h are the unturned frame, which IScreen_resize gets; w0 and h0 are the turned frame,
  // which the applications and the host event get. With w 480, h 800 and rotation 2 they are 800
  // and 480; with rotation 1 they stay 480 and 800.
  int w0 = (r == 2 || r == 4) ? h : w, h0 = (r == 2 || r == 4) ? w : h;
  notifyResize(app, 1, w0, h0, nx, ny, r);
  UnidispDisplay *old = app->displayClient != nullptr ? UnidispManager_displayDetach(app->displayClient) : app->display;
  IScreen_blockUpdates(app->screen);
  IErrorClass *refused = IScreen_resize(app->screen, w, h, nx, ny, r);
  // Starts from the outcome of a refusal, phase 4 with the old display; only a display that was
  // really made changes it.
  int phase = 4, recreated = 0;
  UnidispDisplay *attach = old;
  if (refused == nullptr) {
    int sw = 0, sh = 0, dpi = 0, ir = r;
    // Read back so that the new display matches what the screen now reports rather than what was
    // asked for; the position read here also goes into the second announcement and the host event.
    IScreen_getDimensions(app->screen, &sw, &sh);
    IScreen_getInputRotation(app->screen, &ir);
    IScreen_getTopLeft(app->screen, &nx, &ny);
    IScreen_getResolution(app->screen, &dpi);
    UnidispDisplay *made = nullptr;
    if (UnidispDisplay_create(e, sw, sh, dpi, screenLockFn, screenUnlockFn, screenUpdateFn, screenAlphaFn,
                              screenStereoFn, app->screen, 0, &made) == 0 && made != nullptr) {
      if (app->displayClient != nullptr) UnidispManager_displayRotate(app->displayClient, DispmanApp_displayRotation(r));
      UnidispDisplay_destroy(old);
      attach = made;
      phase = 2;
      recreated = 1;
    }
  }
  app->display = attach;
  notifyResize(app, phase, w0, h0, nx, ny, r);
  // Position, turned size, rotation, and 1 when the display is new or 0 when the old one stays.
  intptr_t changed[6] = {nx, ny, w0, h0, r, recreated};
  OsHooks_sendInfoEvent(core, ScreenChanged, changed);
  if (app->displayClient != nullptr) UnidispManager_displayAttach(app->displayClient, attach);
  IScreen_unblockUpdates(app->screen);
  redrawWhole(app);
  Comp_unlock(e);
  // Null after an accepted resize, otherwise the screen's error object, which this function has to
  // release.
  IUnknown_release(refused);
  return 0;
}
