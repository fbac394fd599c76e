// The start and stop lists of the engine. Contracts are in kelda_start.h.
#include "libraries/start/kelda_start.h"

#include "libraries/start/document_hooks.h"
#include "libraries/start/error_names.h"

#include "libraries/core/agent_list.h"
#include "libraries/core/key_handler.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/display/context.h"
#include "libraries/display/display_slot.h"
#include "libraries/gpu/gpu.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/event/command_processor.h"
#include "libraries/start/start_slot.h"
#include "libraries/word/word_reader.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/quarel_api.h"
#include "libraries/core/screen_db.h"
#include "libraries/dataproviders/drivers/db_setup.h"
#include "libraries/dataproviders/drivers/message_cache.h"
#include "libraries/dataproviders/history/history.h"
#include "libraries/core/history_db.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/files/file.h"
#include "libraries/files/file_cache_index.h"
#include "libraries/files/url.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/images/image_cache.h"
#include "libraries/images/image_formats.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/images/jpeg/jpeg_decoder.h"
#include "libraries/layout/layout.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/images/complex_fill.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/display/targscreen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/renderer.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/event/worker.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/edr/style/edr_css_register.h"
#include "libraries/styles/css.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"
#include "libraries/hwp/hwp.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/text/da_image.h"
#include "libraries/network/cloud/cloud_test.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/network/cloud/oauth_client.h"
#include "libraries/network/cookies.h"
#include "libraries/network/navigator.h"
#include "libraries/network/network_fss.h"
#include "libraries/network/tcp.h"
#include "libraries/text/txt_reader.h"
#include "libraries/wmf/vector_graphic.h"
#include "libraries/wmf/wmf_edr.h"
#include "libraries/streams/ole/ole.h"

namespace {

// Carries what the entry points are given to the steps that need it. Each entry point zeroes it
// and fills in just the members its path or subset uses, so a step must expect null in the rest.
// The stopping side builds a fresh one holding at most the registrar; a stop function therefore
// can't rely on a value its start was given and has to find it on the context.
struct StartArgs {
  Kelda_FsRegistrar registrar;
  const uint16_t *fontRootUrl;
  const uint16_t *resourceDirectory;
  Kelda_EngineFn registerImageFormats;
  Kelda_EngineFn appInitialise;
  Kelda_EngineFn appFinalise;
  const uint16_t *propertySetName;
  const Url *fontRoot; // given instead of fontRootUrl
  int imageFlags;      // 0: the asynchronous queue
  void *keyPress;
  KeyHandler_ReleaseFn keyRelease;
};

// A start returns 0 or an error code. One that fails must clean up after itself, because the
// undoing covers the steps before it and not the failed one.
typedef int (*StepStart)(Kelda_Context *ctx, const StartArgs *args);
typedef void (*StepStop)(Kelda_Context *ctx, const StartArgs *args);

// One module's start and stop; both null while the module is not built.
struct Step {
  // The key by which subsets, the failing-step seam and the off-road table find a row, compared as
  // a string. A renamed row has to be renamed in those places too.
  const char *name;
  // Either function may be null alone. A null start counts as success, and a null stop is passed
  // over on the way down: Choices has only a start, MessageCache only a stop.
  StepStart start;
  StepStop stop;
};

// The start list's test seams of one engine (Kelda_Start_setTrace and
// Kelda_Start_failStep), kept on the engine context.
const char SeamsKey = 0;
// The header has to stay the first member, because pointers are cast between Kelda_Seams and this
// struct. The block is found by the address of SeamsKey; the key's value plays no part.
struct Seams {
  Kelda_Seams header;
  Kelda_StartTraceFn traceFn;
  void *traceData;
  // Points at the caller's string without a copy, so that string must live as long as the seam is
  // set. Null means that no step is made to fail.
  const char *failName;
  int failCode;
};
// Gives null while no seam was ever set on this engine, which is the normal case; looking does not
// create the block.
const Seams *seamsOf(Kelda_Context *ctx) { return (const Seams *)Kelda_Seams_find(ctx, &SeamsKey); }

/* ---- steps of modules that are part of the build ----------------------------------- */

int startShutdownCallbacks(Kelda_Context *ctx, const StartArgs *) {
  return ShutdownCallbacks_initialise(ctx);
}
void stopShutdownCallbacks(Kelda_Context *ctx, const StartArgs *) { ShutdownCallbacks_finalise(ctx); }

int startWorkers(Kelda_Context *ctx, const StartArgs *) { return Worker_initialise(ctx); }
void stopWorkers(Kelda_Context *ctx, const StartArgs *) { Worker_finalise(ctx); }

int startEvents(Kelda_Context *ctx, const StartArgs *) {
  int err = Event_initialise(ctx, &ctx->events);
  if (err == 0) {
    err = Event_startTimer(ctx, ctx->events);
    // The step as a whole has failed, so stopEvents won't be called for it and the event system
    // made a moment ago must go here.
    if (err != 0) Event_finalise(&ctx->events);
  }
  return err;
}

// Freezes the event system, stops its timer thread and lets its queue drain.
void quietenEvents(Kelda_Context *ctx) {
  // One shutdown can come through here twice, first from quieten and later from stopEvents. The
  // test covers an engine that has no event system.
  if (ctx->events == nullptr) return;
  Event_freeze(ctx->events);
  // A failure to stop the timer doesn't halt the shutdown; out of memory is recorded and the rest
  // goes on. The wait comes after it, since a running timer could keep adding to the queue being
  // drained.
  Error_signalOomIfOom(Event_stopTimer(ctx, ctx->events));
  Event_waitQueueEmpty(ctx->events);
}

void stopEvents(Kelda_Context *ctx, const StartArgs *) {
  quietenEvents(ctx);
  Event_finalise(&ctx->events);
}

int startUrl(Kelda_Context *, const StartArgs *) { return Url_initialise(); }
// Without a TCP layer the engine works offline.
int startTcp(Kelda_Context *ctx, const StartArgs *) {
  // The step reports success even when TCP failed, so it counts as done and stopTcp will still
  // call Tcp_finalise at shutdown.
  if (Tcp_initialise(ctx) != 0) Fs_HttpFss_setOfflineMode(ctx, 1);
  return 0;
}
void stopTcp(Kelda_Context *ctx, const StartArgs *) { Tcp_finalise(ctx); }
// The networking subsystem's settings, its cookie store (kept in the
// "Cookies" folder, which follows the settings path) and its cloud records.
int startNavigator(Kelda_Context *ctx, const StartArgs *) {
  // Cookies come second because their folder follows the settings path that the navigator sets up.
  // Either failure ends in Navigator_finalise, including one from Navigator_initialise itself.
  int err = Navigator_initialise(ctx);
  if (err == 0) err = Cookies_initialise(ctx);
  if (err != 0) Navigator_finalise(ctx);
  return err;
}
// Releases in the opposite order, the settings last. The signer, the cloud test record and the
// translation data have no counterpart in startNavigator, so this is where whatever was made of
// them during the run is released.
void stopNavigator(Kelda_Context *ctx, const StartArgs *) {
  Cookies_finalise(ctx);
  OAuthSigner_finalise(ctx);
  CloudTest_destroy(&Network_slot(ctx)->cloudTest);
  GoogleDocsFss_Translate_destroy(ctx);
  Navigator_finalise(ctx);
}
void stopUrl(Kelda_Context *, const StartArgs *) { Url_finalise(); }

int startCompression(Kelda_Context *, const StartArgs *) { return Zlib_initialise(); }
void stopCompression(Kelda_Context *, const StartArgs *) { Zlib_finalise(); }

int startFileSystems(Kelda_Context *ctx, const StartArgs *a) { return Fs_initialise(ctx, a->registrar); }
void stopFileSystems(Kelda_Context *ctx, const StartArgs *a) { Fs_finalise(ctx, a->registrar); }

// The start and the stop of the foundation path's file systems have to pass the same value, which
// is why it is named once here.
const uint32_t FoundationMagic = 0x6A5EF00D;
int startFileSystemsMultiple(Kelda_Context *ctx, const StartArgs *a) {
  return Fs_initialiseMultiple(ctx, a->registrar, FoundationMagic);
}
void stopFileSystemsMultiple(Kelda_Context *ctx, const StartArgs *a) {
  Fs_finaliseMultiple(ctx, a->registrar, FoundationMagic);
}

// The converters with their CJK maps (Japanese, Chinese and Korean text).
int startUconv(Kelda_Context *ctx, const StartArgs *) {
  int err = Uconv_initialise(ctx);
  // The maps are installed only once the converters are up. If that fails, the converters are
  // taken down again and the maps' code, assigned inside the condition, is returned.
  if (err == 0 && (err = UconvCjk_installMaps(ctx)) != 0) Uconv_finalise(ctx);
  return err;
}
void stopUconv(Kelda_Context *ctx, const StartArgs *) { Uconv_finalise(ctx); }

int startReserve(Kelda_Context *ctx, const StartArgs *) { return ReserveMem_initialise(ctx); }
void stopReserve(Kelda_Context *ctx, const StartArgs *) { ReserveMem_finalise(ctx); }

int startProperties(Kelda_Context *ctx, const StartArgs *a) {
  // Stored on the context before the handlers are set up, because that call is given the context
  // and not the store.
  ctx->properties = Pal_Properties_initialise(ctx, a->propertySetName);
  if (ctx->properties == nullptr) return Error_OutOfMemory;
  int err = Pal_Properties_initialiseCbHandlers(ctx);
  if (err != 0) {
    Pal_Properties_finalise(ctx, ctx->properties);
    // Clearing the pointer matters as well as freeing the store: other code, such as
    // Kelda_finalise_post_properties, takes a non-null pointer as a live store.
    ctx->properties = nullptr;
  }
  return err;
}
void stopProperties(Kelda_Context *ctx, const StartArgs *) {
  Pal_Properties_finaliseCbHandlers(ctx);
  Pal_Properties_finalise(ctx, ctx->properties); // saves a changed store first
  ctx->properties = nullptr;
}

// A choices file that cannot be opened (none there, or a directory the
// file services cannot reach) is not a failure; anything else is.
int startChoices(Kelda_Context *ctx, const StartArgs *a) {
  int err = Pal_Properties_parseChoicesPath(ctx, ctx->properties, a->resourceDirectory);
  // Other codes, out of memory among them, stop the post-properties path at its very first row,
  // where there is nothing yet to undo.
  if (err == File_Err_BadUrl || err == File_Err_NoService || err == File_Err_Open) return 0;
  return err;
}

int startFontPre(Kelda_Context *ctx, const StartArgs *) { return Font_initialise_pre(ctx); }
void stopFontPre(Kelda_Context *ctx, const StartArgs *) { Font_finalise_pre(ctx); }

// Takes the root either as a ready Url, which wins and stays the caller's, or as a string from
// which a temporary Url is made. Subsets can only pass the first form, so the FontPost subset
// without a fontRoot ends in Error_BadArgument.
int startFontRoot(Kelda_Context *ctx, const StartArgs *a) {
  if (a->fontRoot != nullptr) return Font_initialise_post(ctx, a->fontRoot);
  if (a->fontRootUrl == nullptr) return Error_BadArgument;
  Url *url = Url_create(a->fontRootUrl);
  if (url == nullptr) return Error_OutOfMemory;
  int err = Font_initialise_post(ctx, url);
  // The temporary goes away whatever the result, since this function owns it.
  Url_destroy(url);
  return err;
}
void stopFontRoot(Kelda_Context *ctx, const StartArgs *) { Font_finalise_post(ctx); }

int startFsConfigure(Kelda_Context *ctx, const StartArgs *) { return Fs_configure(ctx); }

// A missing or unreadable cache index is not a reason to stop the engine.
int startFileCache(Kelda_Context *ctx, const StartArgs *) {
  Error_signalOomIfOom(Fs_loadCache(ctx));
  return 0;
}
// A cache index that can't be saved loses nothing but the index, so the shutdown carries on and
// only out of memory is recorded.
void stopFileCache(Kelda_Context *ctx, const StartArgs *) { Error_signalOomIfOom(Fs_saveCache(ctx)); }

int startJpeg(Kelda_Context *ctx, const StartArgs *) { return Jpeg_initialise(ctx); }
void stopJpeg(Kelda_Context *ctx, const StartArgs *) { Jpeg_finalise(ctx); }

int startMimeout(Kelda_Context *ctx, const StartArgs *) { return Mimeout_initialise(ctx); }
void stopMimeout(Kelda_Context *ctx, const StartArgs *) { Mimeout_finalise(ctx); }

// The image system with its two "imageJob" workers and the queue of
// asynchronous images ("Image_AsyncQueue"): pictures decode in the
// background, animations run on the detached worker, and pictures asked for
// on demand (backgrounds and image controls loaded by URL) are served by the
// queue; the shutdown callbacks stop the threads before the soft threads go.
int startImage(Kelda_Context *ctx, const StartArgs *a) {
  // A non-zero value replaces the default instead of adding to it. A caller that wants the queue
  // along with other flags has to include Image_Start_AsyncQueue itself.
  int flags = a->imageFlags != 0 ? a->imageFlags : Image_Start_AsyncQueue;
  return Image_initialise(ctx, a->resourceDirectory, flags, Pixel_Format_b5g6r5);
}
void stopImage(Kelda_Context *ctx, const StartArgs *) { Image_finalise(ctx); }

// The caller's registrar, or the engine's own list of decoders.
int startImageFormats(Kelda_Context *ctx, const StartArgs *a) {
  // The post-properties entry point refuses a null registrar, so the engine's own list is reached
  // through the ImageFormats subset.
  return a->registerImageFormats != nullptr ? a->registerImageFormats(ctx) : Image_Formats_initialise(ctx);
}

// The formula engine's language record (function names and boolean words).
int startSSheet(Kelda_Context *ctx, const StartArgs *) { return SSheet_initialise(ctx); }
void stopSSheet(Kelda_Context *ctx, const StartArgs *) { SSheet_finalise(ctx); }

// The resource root under which the placeholder pictures are built in.
const uint16_t *const BuiltInResources = (const uint16_t *)u"file://localhost/kelda_dir/Resource";

// Tries the ids from 0 up to ImagePlaceholder_Count and stops at the first picture present.
bool anyPlaceholder(Kelda_Context *ctx) {
  for (int i = 0; i < ImagePlaceholder_Count; i++)
    if (ImagePlaceholder_retrieve(ctx, i) != nullptr) return true;
  return false;
}

// The placeholder pictures come from the resource directory; a directory
// that holds none of them (a host's own data folder, say) gives way to the
// built-in copies.
int startPlaceholders(Kelda_Context *ctx, const StartArgs *a) {
  int err = ImagePlaceholder_initialise(ctx, a->resourceDirectory);
  // One picture is enough to keep the directory: if it holds one and lacks the others, the missing
  // ones are not filled in from the built-in copies. An error is returned at once, without trying
  // the built-in root.
  if (err != 0 || anyPlaceholder(ctx)) return err;
  // The empty set is taken down first, so that the second initialise starts from nothing and a
  // single stopPlaceholders matches it later.
  ImagePlaceholder_finalise(ctx);
  return ImagePlaceholder_initialise(ctx, BuiltInResources);
}
void stopPlaceholders(Kelda_Context *ctx, const StartArgs *) { ImagePlaceholder_finalise(ctx); }

// The document model, with its and layout's hooks into the code above them.
int startEdr(Kelda_Context *ctx, const StartArgs *) {
  // The hooks go in first, so the model can call through them while it starts; if it doesn't
  // start, they come out again because stopEdr won't run.
  DocumentHooks_install(ctx);
  int err = Edr_initialise(ctx);
  if (err != 0) DocumentHooks_remove(ctx);
  return err;
}
void stopEdr(Kelda_Context *ctx, const StartArgs *) {
  // The model goes before its hooks, since destroying what it still holds may call the subsystems
  // above.
  Edr_finalise(ctx);
  DocumentHooks_remove(ctx);
}

// The document engine; its shut-down waits for documents still being
// destroyed on a worker.
int startCde(Kelda_Context *ctx, const StartArgs *a) {
  // The cast only drops the const to fit an untyped parameter; the directory string still belongs
  // to the caller.
  return Cde_initialise(ctx, (void *)a->resourceDirectory, 0);
}
void stopCde(Kelda_Context *ctx, const StartArgs *) { Cde_finalise(ctx); }

int startLayout(Kelda_Context *, const StartArgs *) { return Layout_initialise(); }
void stopLayout(Kelda_Context *, const StartArgs *) { Layout_finalise(); }

// The screen module's hook never stops the engine: out of memory is only
// recorded.
int startScreenModule(Kelda_Context *, const StartArgs *) {
  Error_signalOomIfOom(Screen_initialise());
  return 0;
}

int startScreens(Kelda_Context *ctx, const StartArgs *) { return ScreenDB_initialise(ctx); }
void stopScreens(Kelda_Context *ctx, const StartArgs *) { ScreenDB_finalise(ctx); }

int startApp(Kelda_Context *ctx, const StartArgs *a) {
  // A null hook counts as success. If the hook fails, the AppFinalise row after it has not run, so
  // the application's finalise hook is not called for a start that didn't complete.
  return a->appInitialise != nullptr ? a->appInitialise(ctx) : 0;
}

int startAppFinalise(Kelda_Context *ctx, const StartArgs *a) {
  // Kept on the context because the stopping side gets empty arguments and couldn't find the hook
  // there.
  Start_slot(ctx)->appFinalise = a->appFinalise;
  return 0;
}
void stopAppFinalise(Kelda_Context *ctx, const StartArgs *) {
  // Called first and cleared afterwards, so a later stop finds null and does not call it again.
  if (Start_slot(ctx)->appFinalise != nullptr) Start_slot(ctx)->appFinalise(ctx);
  Start_slot(ctx)->appFinalise = nullptr;
}

int startWasp(Kelda_Context *ctx, const StartArgs *) { return Wasp_initialise(ctx); }

int startComplexFill(Kelda_Context *ctx, const StartArgs *) { return ComplexFill_initialise(ctx); }
void stopComplexFill(Kelda_Context *ctx, const StartArgs *) { ComplexFill_finalise(ctx); }
void stopWasp(Kelda_Context *ctx, const StartArgs *) { Wasp_finalise(ctx); }

// Registers the CSS parser's functions with the document style layer.
int startCss(Kelda_Context *ctx, const StartArgs *) { return Css_initialise(ctx); }
void stopCss(Kelda_Context *ctx, const StartArgs *) { Css_finalise(ctx); }

int startRenderer(Kelda_Context *ctx, const StartArgs *) { return Edr_Renderer_initialise(ctx); }
void stopRenderer(Kelda_Context *ctx, const StartArgs *) { Edr_Renderer_finalise(ctx); }

// The metafile player, and the display tree's hooks into it.
int startWmf(Kelda_Context *ctx, const StartArgs *) {
  int err = WMF_Core_initialise();
  // The display tree is given the hooks only when the player is up; after a failure the slot is
  // left alone.
  if (err == 0) Display_slot(ctx)->vectorGraphicHooks = &VectorGraphic_displayHooks;
  return err;
}
void stopWmf(Kelda_Context *ctx, const StartArgs *) {
  // The hooks are withdrawn before the player goes, so the display tree can't call into a player
  // that has been taken down.
  Display_slot(ctx)->vectorGraphicHooks = nullptr;
  WMF_Core_finalise();
}

// The foundation path's display trees reach the metafile player too.
int startMetafiles(Kelda_Context *ctx, const StartArgs *) {
  // Sets the hooks without starting the player's core, so the matching stop clears the slot and
  // doesn't call WMF_Core_finalise.
  Display_slot(ctx)->vectorGraphicHooks = &VectorGraphic_displayHooks;
  return 0;
}
void stopMetafiles(Kelda_Context *ctx, const StartArgs *) { Display_slot(ctx)->vectorGraphicHooks = nullptr; }

int startAgents(Kelda_Context *ctx, const StartArgs *) { return AgentList_initialise(ctx); }
void stopAgents(Kelda_Context *ctx, const StartArgs *) { AgentList_finalise(ctx); }

int startOpc(Kelda_Context *, const StartArgs *) { return Opc_initialise(); }
void stopOpc(Kelda_Context *, const StartArgs *) { Opc_finalise(); }
int startTracker(Kelda_Context *ctx, const StartArgs *) { return DocTracker_initialise(ctx); }
void stopTracker(Kelda_Context *ctx, const StartArgs *) { DocTracker_finalise(ctx); }

int startOle(Kelda_Context *, const StartArgs *) { return Ole_initialise(); }
int startDb(Kelda_Context *, const StartArgs *) { return Db_initialise(); }
void stopDb(Kelda_Context *ctx, const StartArgs *) { Db_finalise(ctx); }
void stopOle(Kelda_Context *, const StartArgs *) { Ole_finalise(); }
// The mail texts' cache is made by its first user; its stop releases it.
void stopMessageCache(Kelda_Context *ctx, const StartArgs *) { MessageCache_destroy(&DataProviders_slot(ctx)->messageCache); }
// The history, and the link-visited hook the document model asks, answered
// from the history.
void stopHistoryDb(Kelda_Context *ctx, const StartArgs *) { HistoryDb_finalise(ctx); }
int startHistory(Kelda_Context *ctx, const StartArgs *) {
  int err = History_initialise(ctx);
  // History_initialise may succeed and still leave no history. The link hook is then not set up,
  // and the step counts as done all the same.
  if (err == 0 && DataProviders_slot(ctx)->history != nullptr) {
    err = HistoryDb_initialise(ctx, History_linkVisited);
    // Undoes the first half, as stopHistory won't be called for a failed step. On a normal stop
    // the rows run backwards, so History_finalise comes before the HistoryDb row's stop.
    if (err != 0) History_finalise(ctx);
  }
  return err;
}
void stopHistory(Kelda_Context *ctx, const StartArgs *) { History_finalise(ctx); }

/* ---- rows only the display-manager host starts ------------------------------------------- */

// The host's screen, unless the host registered one itself.
int startTargScreen(Kelda_Context *ctx, const StartArgs *) {
  // Screen 0 already being there counts as success, so the host's own screen is left untouched.
  return Kelda_Screen_get(ctx, 0) == nullptr ? TargScreen_initialise(ctx) : 0;
}
int startCommand(Kelda_Context *, const StartArgs *) { return Command_initialise(); }
void stopCommand(Kelda_Context *, const StartArgs *) { Command_finalise(); }
int startGpu(Kelda_Context *ctx, const StartArgs *) { return Gpu_initialise(ctx); }
void stopGpu(Kelda_Context *ctx, const StartArgs *) { Gpu_finalise(ctx); }
int startKeys(Kelda_Context *ctx, const StartArgs *a) { return KeyHandler_initialise(ctx, a->keyPress, a->keyRelease); }
void stopKeys(Kelda_Context *ctx, const StartArgs *) { KeyHandler_finalise(ctx); }
int startImageCache(Kelda_Context *ctx, const StartArgs *) { return ImageCache_initialise(ctx); }
void stopImageCache(Kelda_Context *ctx, const StartArgs *) { ImageCache_finalise(ctx); }
int startDisplayContext(Kelda_Context *ctx, const StartArgs *) { return UnidispContext_initialise(ctx); }
void stopDisplayContext(Kelda_Context *ctx, const StartArgs *) { UnidispContext_finalise(ctx); }

/* ---- the lists -------------------------------------------------------------------------- */

const Step PreSteps[] = {
    {"ShutdownCallbacks", startShutdownCallbacks, stopShutdownCallbacks},
    {"Wasp", startWasp, stopWasp},
    {"Worker", startWorkers, stopWorkers},
    {"Event", startEvents, stopEvents},
    {"Url", startUrl, stopUrl},
    {"Compression", startCompression, stopCompression},
    {"FileSystems", startFileSystems, stopFileSystems},
    {"Opc", startOpc, stopOpc},
    {"Uconv", startUconv, stopUconv},
    {"FontPre", startFontPre, stopFontPre},
    {"SSheet", startSSheet, stopSSheet},
};

// Expects the context to hold its properties already, since Choices reads them and no row here
// makes them. The place of a row fixes what is up around it. The application's start hook runs
// with the document model, Cde, renderer and screen database started but Layout not yet. Its
// finalise hook runs in the mirror position, after Layout, Navigator and the agents have stopped.
const Step PostSteps[] = {
    {"Choices", startChoices, nullptr},
    {"FontPost", startFontRoot, stopFontRoot},
    {"Tcp", startTcp, stopTcp},
    {"FsConfigure", startFsConfigure, nullptr},
    {"FileCache", startFileCache, stopFileCache},
    {"Jpeg", startJpeg, stopJpeg},
    {"Ole", startOle, stopOle},
    {"Mimeout", startMimeout, stopMimeout},
    {"Wmf", startWmf, stopWmf},
    {"Image", startImage, stopImage},
    {"ImageFormats", startImageFormats, nullptr},
    {"ImagePlaceholder", startPlaceholders, stopPlaceholders},
    {"ComplexFill", startComplexFill, stopComplexFill},
    {"Css", startCss, stopCss},
    {"Edr", startEdr, stopEdr},
    {"Cde", startCde, stopCde},
    {"Renderer", startRenderer, stopRenderer},
    {"ScreenDB", startScreens, stopScreens},
    {"AppInitialise", startApp, nullptr},
    {"AppFinalise", startAppFinalise, stopAppFinalise},
    {"Layout", startLayout, stopLayout},
    {"Navigator", startNavigator, stopNavigator},
    {"AgentList", startAgents, stopAgents},
    {"ScreenModule", startScreenModule, nullptr},
    {"DocTracker", startTracker, stopTracker},
    {"MessageCache", nullptr, stopMessageCache}, // made by the POP3 driver's first fetch
    {"Db", startDb, stopDb},                     // the database layer
    {"HistoryDb", nullptr, stopHistoryDb},
    {"History", startHistory, stopHistory},
};

// Modules of the display-manager host's road alone; no path runs them,
// its subsets do.
const Step HostSteps[] = {
    {"TargScreen", startTargScreen, nullptr}, // the screen database stops it
    {"Command", startCommand, stopCommand},
    {"Gpu", startGpu, stopGpu},
    {"KeyHandler", startKeys, stopKeys},
    {"ImageCache", startImageCache, stopImageCache},
    {"UnidispContext", startDisplayContext, stopDisplayContext},
};

// Stands alone beside the pre and post lists and is not one of the lists that subsets draw on.
// Properties comes after FileSystems, so on the way down a changed store is saved while the file
// services are still up.
const Step FoundationSteps[] = {
    {"ShutdownCallbacks", startShutdownCallbacks, stopShutdownCallbacks},
    {"Event", startEvents, stopEvents},
    {"Tcp", startTcp, stopTcp},
    {"Url", startUrl, stopUrl},
    {"Compression", startCompression, stopCompression},
    {"ReserveMem", startReserve, stopReserve},
    {"FileSystems", startFileSystemsMultiple, stopFileSystemsMultiple},
    {"Uconv", startUconv, stopUconv},
    {"Properties", startProperties, stopProperties},
    {"Metafiles", startMetafiles, stopMetafiles},
};

// These values index both Paths and the startStepsDone counters in the start slot, so the three
// have to keep the same order.
enum { PathPre = 0, PathPost = 1, PathFoundation = 2 };

struct Path {
  const Step *steps;
  int count;
};

const Path Paths[3] = {
    {PreSteps, (int)(sizeof PreSteps / sizeof PreSteps[0])},
    {PostSteps, (int)(sizeof PostSteps / sizeof PostSteps[0])},
    {FoundationSteps, (int)(sizeof FoundationSteps / sizeof FoundationSteps[0])},
};

// Called just before a step starts (1) or stops (0), and for rows whose function is null as well,
// so a trace shows the list's full order. Without seams it does nothing.
void trace(Kelda_Context *ctx, const char *name, int starting) {
  const Seams *s = seamsOf(ctx);
  if (s != nullptr && s->traceFn != nullptr) s->traceFn(name, starting, s->traceData);
}

// Walks back from the last step that succeeded: a count of 3 stops rows 2, 1 and 0. It serves both
// the failed start and the ordinary shutdown.
void stopPath(Kelda_Context *ctx, int path, const StartArgs *args) {
  const Path &p = Paths[path];
  for (int i = Start_slot(ctx)->startStepsDone[path] - 1; i >= 0; i--) {
    trace(ctx, p.steps[i].name, 0);
    if (p.steps[i].stop != nullptr) p.steps[i].stop(ctx, args);
  }
  // With the count back at zero, a second call finds nothing to stop.
  Start_slot(ctx)->startStepsDone[path] = 0;
}

// Runs the path's steps; on a failure undoes those done and returns the code.
// One step's start (or the code the test seam gives it); out of memory is
// recorded as dropped.
int startStep(Kelda_Context *ctx, const Step &step, const StartArgs *args) {
  trace(ctx, step.name, 1);
  int err = 0;
  const Seams *seams = seamsOf(ctx);
  // A match takes the place of the real start, which isn't called at all. The step then goes
  // through the same error path as a true failure, with failCode as its result.
  if (seams != nullptr && seams->failName != nullptr && Pal_strcmp(seams->failName, step.name) == 0)
    err = seams->failCode;
  else if (step.start != nullptr)
    err = step.start(ctx, args);
  Error_signalOomIfOom(err);
  return err;
}

// Keeps the count of finished steps on the context as it goes, so that a stop at a later time
// knows how far the path came. If Event, row 3 of PreSteps, fails, the count is 3: Worker, Wasp
// and ShutdownCallbacks are stopped in that order and Event's code is returned.
int startPath(Kelda_Context *ctx, int path, const StartArgs *args) {
  const Path &p = Paths[path];
  Start_slot(ctx)->startStepsDone[path] = 0;
  for (int i = 0; i < p.count; i++) {
    int err = startStep(ctx, p.steps[i], args);
    if (err != 0) {
      stopPath(ctx, path, args);
      return err;
    }
    // Raised after the step has succeeded, which keeps the failing step out of the undoing.
    Start_slot(ctx)->startStepsDone[path] = i + 1;
  }
  return 0;
}

// The rows of each subset, by name; they start in the order of allRows.
const char *const DocumentEngineRows[] = {"Edr", "Cde", "Layout"};
// A name here must equal a row's name exactly. One that matches no row is not reported; it simply
// starts nothing.
const char *const RenderingRows[] = {"Wasp"};
const char *const FontEngineRows[] = {"FontPre"};
const char *const SpreadsheetRows[] = {"SSheet"};
const char *const ScreenDatabaseRows[] = {"ScreenDB"};
const char *const HostScreenRows[] = {"TargScreen"};
const char *const ImageRows[] = {"Jpeg", "Image"};
const char *const ImageFormatRows[] = {"ImageFormats"};
const char *const ComplexFillRows[] = {"ComplexFill"};
const char *const CommandRows[] = {"Command"};
const char *const PlaceholderRows[] = {"ImagePlaceholder"};
const char *const FontRows[] = {"FontPost"};
const char *const GpuRows[] = {"Gpu"};
const char *const KeyRows[] = {"KeyHandler"};
const char *const ImageCacheRows[] = {"ImageCache"};
const char *const DisplayContextRows[] = {"UnidispContext"};
const char *const AgentRows[] = {"AgentList"};
const char *const WorkerRows[] = {"Worker"};
const char *const RendererRows[] = {"Renderer"};
const char *const TrackerRows[] = {"DocTracker"};
// The order of names within such an array has no effect, because the walk goes over the rows and
// merely asks whether each belongs.
const char *const StyleRows[] = {"Ole", "Css"};
const char *const ServiceRows[] = {"Opc",      "FsConfigure",  "FileCache",   "Mimeout",
                                   "Wmf",      "Navigator",    "ScreenModule", "MessageCache"};
const char *const HistoryRows[] = {"Db", "HistoryDb", "History"};

struct Subset {
  const char *const *rows;
  int count;
};

// Takes the count from the array itself, so it works on the arrays above but would give a wrong
// count for a pointer.
#define KELDA_SUBSET(rows) {rows, (int)(sizeof rows / sizeof rows[0])}
// Indexed by the subset number the caller passes, so the entries have to stand in the order of the
// Kelda_StartSubset constants. A missing entry at the end would be an empty subset that starts
// nothing and succeeds.
const Subset Subsets[Kelda_StartSubset_Count] = {
    KELDA_SUBSET(DocumentEngineRows), KELDA_SUBSET(RenderingRows),      KELDA_SUBSET(FontEngineRows),
    KELDA_SUBSET(SpreadsheetRows),    KELDA_SUBSET(ScreenDatabaseRows), KELDA_SUBSET(HostScreenRows),
    KELDA_SUBSET(ImageRows),          KELDA_SUBSET(ImageFormatRows),    KELDA_SUBSET(ComplexFillRows),
    KELDA_SUBSET(CommandRows),        KELDA_SUBSET(PlaceholderRows),    KELDA_SUBSET(FontRows),
    KELDA_SUBSET(GpuRows),            KELDA_SUBSET(KeyRows),            KELDA_SUBSET(ImageCacheRows),
    KELDA_SUBSET(DisplayContextRows), KELDA_SUBSET(AgentRows),          KELDA_SUBSET(WorkerRows),
    KELDA_SUBSET(RendererRows),       KELDA_SUBSET(TrackerRows),        KELDA_SUBSET(StyleRows),
    KELDA_SUBSET(ServiceRows),        KELDA_SUBSET(HistoryRows),
};
#undef KELDA_SUBSET
static_assert(Kelda_StartSubset_Count <= 32, "a subset's started bit is one of 32");

// The rows of the three lists that subsets draw on, one after the other.
const Path RowLists[] = {
    {PreSteps, (int)(sizeof PreSteps / sizeof PreSteps[0])},
    {PostSteps, (int)(sizeof PostSteps / sizeof PostSteps[0])},
    {HostSteps, (int)(sizeof HostSteps / sizeof HostSteps[0])},
};

// The upper bound of the positions that allRows accepts: 11, 29 and 6 rows give 46, so 0 to 45 are
// valid.
int allRowCount(void) {
  int n = 0;
  for (const Path &list : RowLists) n += list.count;
  return n;
}

// Row n of the lists taken together, or null.
const Step *allRows(int n) {
  // A negative n would pass the comparison with the first list's count and read before the array.
  if (n < 0) return nullptr;
  for (const Path &list : RowLists) {
    if (n < list.count) return &list.steps[n];
    // Turns n into a position in the next list. For n = 12, the 11 rows of PreSteps leave 1, which
    // is FontPost; n = 40 leaves 29 and then 0, which is TargScreen.
    n -= list.count;
  }
  return nullptr;
}

bool inSubset(const Subset &subset, const char *name) {
  for (int i = 0; i < subset.count; i++)
    if (Pal_strcmp(subset.rows[i], name) == 0) return true;
  return false;
}

// Stops the subset's rows before position end of allRows, in reverse.
void stopSubsetRows(Kelda_Context *ctx, const Subset &subset, int end, const StartArgs *args) {
  // The end is exclusive. A failed start passes the failing row's position, so that row is not
  // stopped; a full stop passes allRowCount. Either way i stays within the lists and allRows gives
  // no null.
  for (int i = end - 1; i >= 0; i--) {
    const Step &step = *allRows(i);
    if (!inSubset(subset, step.name)) continue;
    trace(ctx, step.name, 0);
    if (step.stop != nullptr) step.stop(ctx, args);
  }
}

// The rows that the display-manager host's road leaves out, and why.
const struct {
  // Matched with a step's name as a string. The table only explains: Kelda_Start_offRoad reads it,
  // and nothing that starts or stops a row does.
  const char *row;
  const char *reason;
} OffRoad[] = {
    {"Choices", "the host pushes its configuration (AlienConfig_ready) and the product sets its own; "
                "the application's resources hold no choices file"},
    {"AppInitialise", "the simple framework's start hook; the display-manager host runs its product's "
                      "initialisation step and new-application function instead"},
    {"AppFinalise", "the simple framework's finalise hook; the display-manager host's product cleans up "
                    "through its cleanup and close-application functions"},
};

// Seeds from the current time, so that runs begun at different times draw different sequences.
void seedRandom(void) { Pal_srand(Pal_time(nullptr)); }

// The engine-wide set-up before a first path (pre-properties or
// foundation), then that path.
int startFirstPath(Kelda_Context *engine, void *config, int path, const StartArgs *args) {
  // Shared by the two entry points that begin an engine's life. Nothing has been touched when the
  // engine is null.
  if (engine == nullptr) return Error_BadArgument;
  // The configuration is stored ahead of the steps, so it is on the context while they run.
  Start_slot(engine)->config = config;
  seedRandom();
  // Failures are said by name from the first step on.
  ErrorNames_install();
  // Threads come up before the path because its steps may need them; a failure here returns with
  // no step run.
  int err = Pal_Thread_initialise();
  if (err != 0) return err;
  return startPath(engine, path, args);
}

// Undoes startFirstPath.
void stopFirstPath(Kelda_Context *engine, int path, Kelda_FsRegistrar registrar) {
  // The registrar is all that the stops of these paths read from the arguments, and it is passed
  // again because the start did not keep it here. Threads go last, after the steps that may still
  // use them.
  StartArgs args = {};
  args.registrar = registrar;
  stopPath(engine, path, &args);
  Pal_Thread_finalise();
}

// Module threads stop first, and the event system goes quiet before the
// modules it may call into are taken down.
void quieten(Kelda_Context *engine) {
  Kelda_shutdownWorkerPools(engine);
  quietenEvents(engine);
}

} // namespace

// Sets its two fields and leaves the failing step alone, as both seams live in one block. Passing
// null to an engine without seams returns 0 at once, so switching off allocates nothing.
int Kelda_Start_setTrace(Kelda_Context *engine, Kelda_StartTraceFn fn, void *data) {
  if (fn == nullptr && seamsOf(engine) == nullptr) return 0;
  Seams *s = (Seams *)Kelda_Seams_make(engine, &SeamsKey, sizeof(Seams));
  // The null result has two causes, and the engine pointer tells which one to report.
  if (s == nullptr) return engine == nullptr ? Error_MissingArgument : Error_OutOfMemory;
  s->traceFn = fn;
  s->traceData = data;
  return 0;
}

// The named step then fails with the given code on each start until the seam is changed; a null
// name turns it off. A name that no row bears has no effect.
int Kelda_Start_failStep(Kelda_Context *engine, const char *failStep, int code) {
  if (failStep == nullptr && seamsOf(engine) == nullptr) return 0;
  Seams *s = (Seams *)Kelda_Seams_make(engine, &SeamsKey, sizeof(Seams));
  if (s == nullptr) return engine == nullptr ? Error_MissingArgument : Error_OutOfMemory;
  s->failName = failStep;
  s->failCode = code;
  return 0;
}

// The first half of the full start. Before the second half the caller has to put the property
// store on the engine, since neither list contains a Properties row.
int Kelda_initialise_pre_properties(Kelda_Context *engine, Kelda_FsRegistrar registrar, void *config) {
  StartArgs args = {};
  args.registrar = registrar;
  return startFirstPath(engine, config, PathPre, &args);
}

int Kelda_initialise_post_propertiesCommon(Kelda_Context *engine, void *reserved,
                                           const uint16_t *fontRootUrl,
                                           const uint16_t *resourceDirectory,
                                           Kelda_EngineFn registerImageFormats,
                                           Kelda_EngineFn appInitialise, Kelda_EngineFn appFinalise) {
  (void)reserved;
  // Checked before a step runs, so a refusal leaves nothing to undo. The two application hooks are
  // not in the test because their steps accept null.
  if (engine == nullptr || fontRootUrl == nullptr || resourceDirectory == nullptr ||
      registerImageFormats == nullptr)
    return Error_BadArgument;
  StartArgs args = {};
  args.fontRootUrl = fontRootUrl;
  args.resourceDirectory = resourceDirectory;
  args.registerImageFormats = registerImageFormats;
  args.appInitialise = appInitialise;
  args.appFinalise = appFinalise;
  return startPath(engine, PathPost, &args);
}

// Works only while the callback list exists. A full shutdown calls it twice, from the
// post-properties half and again from quieten.
void Kelda_shutdownWorkerPools(Kelda_Context *engine) {
  if (engine != nullptr && engine->shutdownCallbacks != nullptr) ShutdownCallbacks_run(engine);
}

// The worker threads are stopped before the modules they may be using. No arguments are filled in,
// which is why a stop in PostSteps must not read them.
void Kelda_finalise_post_properties(Kelda_Context *engine) {
  if (engine == nullptr) return;
  Kelda_shutdownWorkerPools(engine);
  StartArgs args = {};
  stopPath(engine, PathPost, &args);
  // Saved after the steps, so that settings changed by a module as it stops are kept. The store
  // itself remains; Kelda_finalise releases it.
  if (engine->properties != nullptr) Pal_Properties_save(engine->properties);
}

// The event queue is drained while the modules its events may reach still stand. The registrar
// should be the one given at the start, because the file systems are withdrawn through it.
void Kelda_finalise_pre_properties(Kelda_Context *engine, Kelda_FsRegistrar registrar) {
  if (engine == nullptr) return;
  quieten(engine);
  stopFirstPath(engine, PathPre, registrar);
}

// The whole shutdown in the reverse of the start: post-properties modules, then the property
// store, then the first path.
void Kelda_finalise(Kelda_Context *engine, Kelda_FsRegistrar registrar) {
  if (engine == nullptr) return;
  Kelda_finalise_post_properties(engine);
  Pal_Properties_finaliseCbHandlers(engine);
  // This has to come before the pre-properties half, because finalising the store saves a changed
  // one and the file systems go down in that half.
  Pal_Properties_finalise(engine, engine->properties);
  engine->properties = nullptr;
  Kelda_finalise_pre_properties(engine, registrar);
}

// The shorter start, for an engine that needs files, text conversion and properties but no
// documents. It makes the property store itself, from propertySetName, so no second half follows.
int Foundation_initialise(Kelda_Context *engine, Kelda_FsRegistrar registrar, void *config,
                          const uint16_t *propertySetName) {
  StartArgs args = {};
  args.registrar = registrar;
  args.propertySetName = propertySetName;
  return startFirstPath(engine, config, PathFoundation, &args);
}

// Meant to be called before Foundation_finalise, which doesn't run the shutdown callbacks ahead of
// the path on its own.
void Foundation_prepareShutdown(Kelda_Context *engine) {
  if (engine != nullptr) quieten(engine);
}

void Foundation_finalise(Kelda_Context *engine, Kelda_FsRegistrar registrar) {
  if (engine != nullptr) stopFirstPath(engine, PathFoundation, registrar);
}

// The remaining options are zero: the default image flags, the engine's own decoders, no key
// functions and no font root.
int Kelda_Start_subset(Kelda_Context *engine, int subset, const uint16_t *resourceDirectory) {
  Kelda_StartOptions options = {};
  options.resourceDirectory = resourceDirectory;
  return Kelda_Start_subsetWith(engine, subset, &options);
}

// Starts the rows of one subset and no others. What they depend on in another subset is neither
// started nor checked, so the caller has to bring subsets up in a fitting order. Null options are
// accepted and mean that all of them are empty.
int Kelda_Start_subsetWith(Kelda_Context *engine, int subset, const Kelda_StartOptions *options) {
  if (engine == nullptr || subset < 0 || subset >= Kelda_StartSubset_Count) return Error_BadArgument;
  const Subset &rows = Subsets[subset];
  StartArgs args = {};
  if (options != nullptr) {
    args.resourceDirectory = options->resourceDirectory;
    args.fontRoot = options->fontRoot;
    args.imageFlags = options->imageFlags;
    args.registerImageFormats = options->registerImageFormats;
    args.keyPress = options->keyPress;
    args.keyRelease = options->keyRelease;
  }
  const int count = allRowCount();
  for (int i = 0; i < count; i++) {
    const Step &step = *allRows(i);
    if (!inSubset(rows, step.name)) continue;
    int err = startStep(engine, step, &args);
    if (err != 0) {
      // Only rows of this subset are undone, and only those before i; other subsets that are up
      // are left alone.
      stopSubsetRows(engine, rows, i, &args);
      return err;
    }
  }
  // Marked once all the rows are up, since Kelda_Stop_subset acts on this bit alone. Subset 3 sets
  // the value 8.
  Start_slot(engine)->startSubsetsUp |= 1u << subset;
  return 0;
}

void Kelda_Stop_subset(Kelda_Context *engine, int subset) {
  if (engine == nullptr || subset < 0 || subset >= Kelda_StartSubset_Count) return;
  // A subset that is not up, because it failed, was stopped already or was never started, is left
  // alone.
  if (!(Start_slot(engine)->startSubsetsUp & (1u << subset))) return;
  Start_slot(engine)->startSubsetsUp &= ~(1u << subset);
  // The stops get empty arguments, just as on the paths; the options given at the start are not
  // remembered.
  StartArgs args = {};
  stopSubsetRows(engine, Subsets[subset], allRowCount(), &args);
}

// Counts through the distinct names of the three lists, so a caller can raise n from 0 until null
// comes back. ReserveMem, Properties and Metafiles are not reported, as they stand in the
// foundation list alone. A negative n does not match and gives null at the end.
const char *Kelda_Start_rowName(int n) {
  // A name the lists hold twice counts once, at its first row.
  for (int i = 0;; i++) {
    const Step *step = allRows(i);
    if (step == nullptr) return nullptr;
    bool seen = false;
    // Looks for the same name at an earlier position; the comparisons grow with the square of the
    // rows, which is small for lists of this size.
    for (int j = 0; j < i && !seen; j++) seen = Pal_strcmp(allRows(j)->name, step->name) == 0;
    if (seen) continue;
    // Counted down for distinct names only, and tested before the decrement, so n = 0 returns the
    // first of them.
    if (n-- == 0) return step->name;
  }
}

// Null means that the table gives no reason for the row, which includes a name that no list
// contains.
const char *Kelda_Start_offRoad(const char *row) {
  if (row == nullptr) return nullptr;
  for (const auto &entry : OffRoad)
    if (Pal_strcmp(entry.row, row) == 0) return entry.reason;
  return nullptr;
}

/* ---- agents -------------------------------------------------------------------------------- */

// The format agents in the order they are asked about a file. A row without
// a fill function is a format whose reader is not built yet.
static const struct {
  // A label for the reader of the table; the registration loop below goes by the fill function
  // alone.
  const char *name;
  AgentList_FillFn fill;
} Agents[] = {
    {"MSWord", MSWord_initialise}, {"DA_Excel", DA_Excel_initialise}, {"DA_Ppt", DA_Ppt_initialise},
    {"DA_PDF", DA_PDF_initialise}, {"DA_Txt", DA_Txt_initialise},     {"DA_Wmf", DA_Wmf_initialise},
    {"DA_Image", DA_Image_initialise}, {"DA_Hangul", DA_Hangul_initialise}, {"DA_Ooxml", DA_Ooxml_initialise},
};

// Registers in table order, so moving a row changes which agent is asked first. A failure returns
// at once and the agents registered before it stay.
int Kelda_registerAllAgents(Kelda_Context *engine) {
  if (engine == nullptr) return Error_BadArgument;
  for (const auto &agent : Agents) {
    if (agent.fill == nullptr) continue;
    int err = AgentList_initialiseAgent(engine, agent.fill);
    if (err != 0) return err;
  }
  return 0;
}

/* ---- MIME output ------------------------------------------------------------------------ */

struct Mimeout {
  Kelda_Context *ctx;
  // Lives inside the block, so it must be destroyed before the block is freed.
  Pal_Thread_Mutex mutex;
  int enabled; // 1 at creation
  void *state[4];
};

// Puts the record in the slot as the last act, so that other code finds either null or a complete
// record there.
int Mimeout_initialise(Kelda_Context *engine) {
  if (engine == nullptr) return Error_MissingArgument;
  Mimeout *m = (Mimeout *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(engine, &m->mutex);
  if (err != 0) {
    // The mutex was not made, so the memory is all there is to give back.
    Pal_Mem_free(m);
    return err;
  }
  m->ctx = engine;
  m->enabled = 1;
  Start_slot(engine)->mimeOut = m;
  return 0;
}

// Returns early when there is no record, which makes a second call do nothing.
void Mimeout_finalise(Kelda_Context *engine) {
  if (engine == nullptr || Start_slot(engine)->mimeOut == nullptr) return;
  Pal_Thread_doMutexDestroy(&Start_slot(engine)->mimeOut->mutex);
  Pal_Mem_free(Start_slot(engine)->mimeOut);
  // Without this the slot would keep pointing at freed memory, and the test at the top would let a
  // later call through.
  Start_slot(engine)->mimeOut = nullptr;
}
