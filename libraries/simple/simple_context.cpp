// The simple context: set-up and tear-down of what a handle owns, and the
// road from a URL to a load request on a document slot.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/core_slot.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/user_request.h"
#include "libraries/dataproviders/history/history.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/alien_config.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/display/targscreen.h"
#include "libraries/render/render_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/strings/codepages/uconv.h"

// Finds the handle that is stored with the core as a context item, for code that has only the core
// in hand. Null for a null core.
SimpleLib *SimpleContext_self(Quarel_Context *core) {
  return core != nullptr ? (SimpleLib *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_SimpleApp) : nullptr;
}

// Goes through the engine context, not through lib->core, so it gives null as soon as either the
// handle or its context is missing.
Quarel_Context *SimpleContext_getQuarel(SimpleLib *lib) {
  return lib != nullptr && lib->ctx != nullptr ? lib->ctx->core : nullptr;
}

// Each node is unlinked before it is freed, so the list head is valid at every step and null at
// the end; a second call finds nothing to do.
void SimpleContext_freeCustomKeyHandlers(SimpleLib *lib) {
  if (lib == nullptr) return;
  while (lib->keyHandlers != nullptr) {
    SimpleLib_KeyHandlerNode *n = lib->keyHandlers;
    lib->keyHandlers = n->next;
    Pal_Mem_free(n);
  }
}

// Turns the property into the small screen number that TargScreen_getScreen takes. The default and
// any unlisted value give 0; 0x10004 gives 3, so the mapping is not a subtraction.
static int screenKind(Kelda_Context *ctx) {
  switch (Pal_Properties_getInt(ctx, ctx->properties, "Quarel_defaultScreen", 0x10000)) {
  case 0x10001: return 1;
  case 0x10002: return 2;
  case 0x10004: return 3;
  default: return 0;
  }
}

// First stage of set-up; SimpleContext_postInitialise builds on the screen it creates. Each step
// runs only while err is 0, so the first failure skips the rest. What was already set up stays in
// place on failure; only the three converted paths are freed here.
int SimpleContext_initialise(SimpleLib *lib, Kelda_Screen *screen, const char *root, const char *fonts,
                             const char *resources) {
  Kelda_Context *ctx = lib->ctx;
  Quarel_Context *core = lib->core;
  lib->zoomStep = 0x10000;
  lib->loadRequested = 1;
  lib->screen = nullptr;
  lib->dispman = nullptr;
  memset(lib->viewState, 0, sizeof lib->viewState);
  lib->eventQ = nullptr;
  lib->fitAfterResize = lib->pageFit = 0;
  memset(lib->margins, 0, sizeof lib->margins);
  lib->resize = nullptr;
  lib->zoomInfo = lib->shutdownEntry = lib->search = nullptr;
  // Cleared before the product's hook runs, so fields the hook leaves alone are zero. The
  // appInitialise and appFinalise members are used further down when the engine starts.
  memset(&lib->displayConfig, 0, sizeof lib->displayConfig);
  if (lib->config.displayConfig != nullptr) lib->config.displayConfig(&lib->displayConfig);
  lib->useHqCacheZoom = 0;
  memset(lib->zoomState, 0, sizeof lib->zoomState);
  lib->focusRectUsed = lib->screenUpdatePending = 0;
  lib->reflowObject = nullptr;
  lib->reflowWeak = nullptr;
  lib->reflowPerZoom = lib->updatesBlocked = 0;

  // A broker that already exists is shared. The flag is set only for one made here, and
  // SimpleContext_finalise takes down the broker only when it is set.
  if (Core_hostSlot(core)->userRequests == nullptr) {
    if (!CommonUserRequest_initialise(core)) return Error_OutOfMemory;
    lib->ownsUserRequests = 1;
  }

  // The engine's own start runs only for the application the core runs in
  // the foreground; an application started inside a running engine (a
  // document control) finds the engine up.
  lib->foreground = !OsHooks_isAppEmbedded(core) && core->foregroundApp != nullptr &&
                    OsHooks_isForegroundApp(core, lib);
  // Null from the start, because an embedded application never fills them and the frees at the end
  // run for both kinds.
  uint16_t *root16 = nullptr, *fonts16 = nullptr, *resources16 = nullptr;
  int err = 0;
  if (lib->foreground) {
    // The order matters from here: the first half of the engine's start comes before the
    // properties exist, and the handlers and preferences that follow work on ctx->properties.
    err = Uconv_toUnicode(root, &root16, 1, ctx);
    if (err == 0) err = Uconv_toUnicode(fonts, &fonts16, 1, ctx);
    if (err == 0) err = Uconv_toUnicode(resources, &resources16, 1, ctx);
    if (err == 0 && Kelda_initialise_pre_properties(ctx, lib->config.registerFileSystems, nullptr) != 0) err = Error_OutOfMemory;
    if (err == 0) {
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"x");
      if (ctx->properties == nullptr) err = Error_OutOfMemory;
    }
    if (err == 0) err = Pal_Properties_initialiseCbHandlers(ctx);
    if (err == 0) err = AppSimple_initPrefs(lib);
    if (err == 0) {
      AlienConfig_ready(core->alienContext);
      // The product's hook runs once the properties and preferences are up, but before the second
      // half of the engine's start.
      if (lib->config.propertiesReady != nullptr) lib->config.propertiesReady(ctx);
      Pal_Properties_setInt(ctx, ctx->properties, "translateFileSize", (uint32_t)lib->config.translateFileSize, 0);
      Pal_Properties_setInt(ctx, ctx->properties, "OptimiseTextDaForTessalin", 1, 0);
    }
  } else if (ctx->properties != nullptr) {
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_thumbnailsMax", (uint32_t)lib->config.thumbnailsMax, 0);
  }
  if (err == 0) {
    // From here on both kinds of application take the same steps, since these belong to the handle
    // and not to the engine.
    AppSimple_initEncoding(ctx);
    lib->tuningPending = 1;
    AppSimple_FeatureTuning_update(lib, lib->config.featureTuning);
    // The handler table has to exist before SimpleControl_registerHandlers adds its entries below.
    Handler_initialise(lib);
    if (!AppSimple_setDefaultResizeHandlers(lib)) err = Error_OutOfMemory;
  }
  // Returns a plain 1 on failure, which is passed on as the error like any other code.
  if (err == 0) err = SimpleControl_registerHandlers(lib);
  if (err == 0) err = FeatureAccess_initialise(lib);
  // Second half of the engine's start, for the foreground application only. It comes after the
  // properties because it is given the fonts and resources paths and runs under values set in
  // them.
  if (err == 0 && lib->foreground) {
    Pal_Properties_setInt(ctx, ctx->properties, "Dispman_MaxHqInterrupts", (uint32_t)lib->config.hqInterruptions, 0);
    if (Kelda_initialise_post_propertiesCommon(ctx, nullptr, fonts16, resources16, Image_Formats_initialise,
                                               lib->displayConfig.appInitialise, lib->displayConfig.appFinalise) != 0)
      err = Error_OutOfMemory;
    if (err == 0) err = TargScreen_initialiseCommon(ctx, (TargScreen_UpdateHook)lib->screenInitValue);
  }
  if (err == 0) {
    // The on-demand defaults are set only when that part of the engine is present in the slot.
    if (Edr_slot(ctx)->cde != nullptr) Cde_setPageOnDemandDefaultParams(ctx, 3, 3);
    // The product has armed the host's fonts when it started the engine;
    // they are read when the first font is opened.
    if (lib->foreground) HostFonts_arm(ctx);
  }
  if (err == 0 && lib->foreground && !AlienConfig_initialiseAgents(core, core->alienContext)) err = Error_OutOfMemory;
  // Tells SimpleScreen_create whether the screen was picked here or handed in by the caller.
  int chosenHere = 0;
  int index = 0;
  if (err == 0) {
    int kind = screenKind(ctx);
    // With tiling present the property is not even read, and the flag keeps the 0 it was given at
    // the top.
    if (Render_slot(ctx)->tiling == nullptr)
      lib->useHqCacheZoom = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_UseHQCacheZoom", 0) != 0;
    // A screen given by the caller wins. Otherwise the one of the configured kind is taken, and
    // screen 0 when that kind has none.
    if (screen == nullptr) {
      screen = TargScreen_getScreen(ctx, kind, &index);
      if (screen == nullptr) screen = Kelda_Screen_get(ctx, 0);
      chosenHere = 1;
    }
    // The hook is given the screen of the configured kind even when the caller passed in a
    // different one, which is why the lookup is made again.
    if (lib->screenHook != nullptr) {
      Kelda_Screen *kindScreen = TargScreen_getScreen(ctx, kind, &index);
      if (kindScreen == nullptr) kindScreen = Kelda_Screen_get(ctx, 0);
      lib->screenHook(ctx, kindScreen, TargScreen_getAlienBase(kindScreen));
    }
    lib->screen = SimpleScreen_create(screen, chosenHere);
    if (lib->screen == nullptr) err = Error_OutOfMemory;
  }
  // Reached on success and on every failure after the conversions began; paths that were never
  // converted are still null. The one earlier return comes before anything was allocated.
  Pal_Mem_free(root16);
  Pal_Mem_free(fonts16);
  Pal_Mem_free(resources16);
  return err;
}

// Second stage of set-up, to be run after SimpleContext_initialise has succeeded, because the
// display manager is created on the screen made there.
int SimpleContext_postInitialise(SimpleLib *lib) {
  Kelda_Context *ctx = lib->ctx;
  lib->tracker = Edr_slot(ctx)->docTracker;
  // Nothing has been registered at this point, so this return leaves nothing new behind.
  if (lib->tracker == nullptr) return Error_MissingArgument;
  lib->background = ctx->properties != nullptr ? SimpleApp_getBackgroundColour(ctx) : 0x808080FFu;
  // With the history on ("History.enable"; the engine's start list brings it
  // up), it reloads what a view's session moves to, hears the views'
  // information, and is cut short when the core shuts down under the handle.
  if (DataProviders_slot(ctx)->history != nullptr && lib->core != nullptr) {
    // The handle is the user data of all three registrations, so each has to be undone in
    // SimpleContext_finalise before the handle goes.
    History_registerReloadFn(ctx, SimpleContext_historyReloadFn, lib);
    if (OsHooks_addInfoEventCbFn(lib->core, SimpleContext_infoEvent, nullptr, 1, lib) == 0) lib->infoCallbackOn = 1;
    // Zero stands for not registered. A failure here is not an error for the caller; the handle
    // simply works without that entry, and finalise skips the deregistration.
    if (Shutdown_register(lib->core->shutdownList, forceHistoryShutdown, lib, &lib->historyShutdownId) != 0)
      lib->historyShutdownId = 0;
  }
  // Comes before the documents and the event handlers, which are set up only once the display
  // manager exists.
  int err = CommonDispman_create(&lib->displayConfig, (const CommonDispman_SharedConfig *)lib->config.docViewHost, ctx,
                                 SimpleScreen_screen(lib->screen), lib->background, &lib->dispman);
  if (err != 0) return err;
  err = SimpleDocument_initialise(lib);
  if (err == 0) err = AppSimple_registerEventHandlers(lib, 1);
  if (err != 0) return err;
  SimpleZoomInfo_init(lib);
  // The product's hook runs last, on a complete handle, and its result becomes the result of the
  // whole stage.
  return lib->config.postInitialise != nullptr ? lib->config.postInitialise(ctx) : 0;
}

// Takes down what both stages set up, and copes with a handle that got only part of the way by
// testing what is there. The record itself is not freed, and the result is 0 in every case.
int SimpleContext_finalise(SimpleLib *lib, int finaliseEngine) {
  if (lib == nullptr) return 0;
  Kelda_Context *ctx = lib->ctx;
  // Event handlers go first, so that no event reaches a handle that is half taken down.
  AppSimple_registerEventHandlers(lib, 0);
  // Listeners hear of the shutdown while the handler table still stands; Handler_finalise comes
  // near the end.
  Handler_call(lib, Handler_Shutdown, nullptr);
  if (lib->finaliseHook != nullptr) lib->finaliseHook(ctx);
  SimpleZoomInfo_finalise(lib);
  // Only removed if the registration succeeded, which postInitialise noted in the flag.
  if (lib->infoCallbackOn) OsHooks_removeInfoEventCbFn(lib->core, SimpleContext_infoEvent);
  lib->infoCallbackOn = 0;
  // The history outlives the handle: its reloads no longer come here.
  if (ctx != nullptr && DataProviders_slot(ctx)->history != nullptr && DataProviders_slot(ctx)->history->reloadData == lib)
    History_registerReloadFn(ctx, nullptr, nullptr);
  if (lib->historyShutdownId != 0 && lib->core != nullptr) Shutdown_deregister(lib->core->shutdownList, &lib->historyShutdownId);
  lib->historyShutdownId = 0;
  if (ctx != nullptr && lib->core != nullptr) SimpleContext_freeCustomKeyHandlers(lib);
  // The reflow object can be released only while its document still exists. The weak reference
  // answers that: a null document means that only the weak reference itself is left to drop.
  if (lib->reflowWeak != nullptr) {
    Edr *doc = nullptr;
    Edr_WeakRef_getEdr(lib->reflowWeak, &doc);
    if (doc != nullptr) {
      if (lib->reflowObject != nullptr) Edr_Obj_releaseHandle(doc, lib->reflowObject);
      // Gives back the document obtained from the weak reference just above; it comes after the
      // release of the object, which needs the document.
      Edr_destroy(doc);
    }
    Edr_WeakRef_destroy(lib->reflowWeak);
  }
  lib->reflowWeak = nullptr;
  lib->reflowObject = nullptr;
  // The documents go before the display manager, the reverse of the order in postInitialise.
  SimpleDocument_finalise(lib);
  // A glide's frames are posted to the display side's queue, which may
  // outlive the facade: they are withdrawn while the facade can still name
  // that queue, or one could run on this record after it is freed.
  auto *glide = (Simple_InertialOps *)FeatureAccess_get(lib, FeatureAccess_Inertial);
  if (glide != nullptr && glide->destroy != nullptr) glide->destroy(lib);
  CommonDispman_destroy(lib->dispman);
  lib->dispman = nullptr;
  // Only the foreground application started the engine, so only it may stop it, and only when the
  // caller asks. An embedded one leaves it running for the others.
  if (finaliseEngine && lib->foreground) Kelda_finalise(ctx, lib->config.registerFileSystems);
  // After the display manager, which was created on this screen.
  SimpleScreen_destroy(lib->screen);
  lib->screen = nullptr;
  // A broker the product made stays the product's.
  if (lib->ownsUserRequests && lib->core != nullptr && Core_hostSlot(lib->core)->userRequests != nullptr)
    CommonUserRequest_finalise(lib->core);
  lib->ownsUserRequests = 0;
  Pal_Mem_free(lib->config.featureTuning);
  lib->config.featureTuning = nullptr;
  // Must stay below the glide's clean-up, which fetches its operations through FeatureAccess_get.
  FeatureAccess_finalise(lib);
  Handler_finalise(lib);
  AppSimple_freeRenderBuffer(lib);
  Pal_Mem_free(lib->extendedRenderBuffer);
  lib->extendedRenderBuffer = nullptr;
  Url_destroy(lib->linkUrl);
  lib->linkUrl = nullptr;
  Pal_Mem_free(lib->resize);
  lib->resize = nullptr;
  return 0;
}

// The URL passes to this function: it is destroyed when the document's properties cannot be set,
// and otherwise handed on to SimpleDocument_startNewDocLoad. Callers do not touch it afterwards,
// even on an error.
int SimpleContext_loadDocument(SimpleLib *lib, SimpleDocument *doc, Url *url, int loadFlags) {
  int err = AppSimple_setDocProperties(lib, url);
  if (err != 0) {
    Url_destroy(url);
    return err;
  }
  lib->loadRequested = 1;
  err = SimpleDocument_startNewDocLoad(doc, url, loadFlags);
  // Runs whether or not the load could be started; the error of the start is what is returned.
  AppSimple_setHqUpdatePolicyConditional(doc, 1);
  return err;
}

// Takes over the URL. A null URL means reload what the slot shows. The work goes in three steps:
// find or make the slot, see whether a pan within the shown document is enough, and otherwise set
// the cache rule and load. Failures are both returned and reported through
// SimpleLib_sendLoadFailed.
int SimpleContext_loadNewDocument(SimpleLib *lib, void *view, Url *url, int flags, int loadFlags) {
  SimpleDocument *doc = nullptr;
  int err = 0;
  // Without the new-slot flag the view has to name an existing document. A new slot becomes the
  // current one unless the caller asks otherwise, so a document can be loaded in the background.
  if (flags & SimpleLib_Load_NewSlot) {
    err = SimpleDocument_create(lib, &doc);
    if (err == 0 && !(flags & SimpleLib_Load_NotCurrent)) SimpleDocument_setCurrent(doc);
  } else {
    doc = SimpleDocument_fromQuarelView(lib, view);
    if (doc == nullptr) err = SimpleLib_Err_NoSuchView;
  }
  Url *shown = nullptr;
  if (err == 0) {
    // Borrowed from the document and therefore never destroyed here; a reload works on a copy.
    shown = SimpleDocument_getUrl(doc);
    err = SimpleDocument_checkEdr(doc);
  }
  if (err == 0 && url == nullptr) {
    // Nothing is shown, so there is nothing to reload, and this counts as success.
    if (shown == nullptr) return 0;
    url = Url_copy(shown);
    if (url == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    // Open pan and zoom gestures are ended before the document is replaced, since their end steps
    // work on the view as it is now.
    SimpleControl_completeOperations(doc, 1);
    SimpleControl_completeOperations(doc, 2);
    SimpleZoomInfo_resetPoint(lib);
    uint16_t *fragment = nullptr;
    // With either of these two flags a real load is wanted, so the shortcut below is not taken
    // even if only the fragment differs.
    const int noAnchorJump = SimpleLib_Load_CacheRule4 | SimpleLib_Load_CacheRule3;
    // When the slot already shows an equivalent URL and the new one has a fragment, the view is
    // panned to that place and nothing is loaded. The URL is then no longer needed and is
    // destroyed here. Without a fragment the request goes on as an ordinary load.
    if (shown != nullptr && url != shown && !(flags & noAnchorJump) && Url_cmpEquivalent(shown, url) &&
        Url_extractSegment(url, 16, &fragment) == 0 && fragment != nullptr) {
      AppSimple_panToAnchorDestination(lib, doc, doc->doc, fragment, url, 0);
      Pal_Mem_free(fragment);
      Url_destroy(url);
      return 0;
    }
    // Still null in the usual case; it matters when the extraction left a block but the shortcut
    // was not taken.
    Pal_Mem_free(fragment);
    static const struct {
      int flag, rule;
    } rules[] = {{SimpleLib_Load_CacheRule5, 5},
                 {SimpleLib_Load_HistoryReload, 2},
                 {SimpleLib_Load_CacheRule4, 4},
                 {SimpleLib_Load_CacheRule3, 3}};
    // There is no break, so with several flags the later table entry wins: CacheRule5 together
    // with CacheRule3 first sets 5 and then ends with 3. Reordering the table would change that.
    for (const auto &r : rules)
      if (flags & r.flag) Url_setCacheRule(url, r.rule);
    // Marks the request with its view, so it has to be done before the URL is handed to the load.
    Url_setIdentifier(url, SimpleDocument_toQuarelView(doc));
    err = SimpleContext_loadDocument(lib, doc, url, loadFlags);
    // The URL is gone by now whatever the result, so unlike the path below this one must not
    // destroy it.
    if (err != 0) SimpleLib_sendLoadFailed(lib, SimpleDocument_toQuarelView(doc), err);
    return err;
  }
  // Reached when the slot was not found or not usable, or when the copy failed. The load never
  // started, so the URL is still this function's to free, and it may be null.
  Url_destroy(url);
  SimpleLib_sendLoadFailed(lib, SimpleDocument_toQuarelView(doc), err);
  return err;
}

// An unknown view is ignored. The remembered link URL is dropped and cleared, so nothing can refer
// to it after the document has closed.
void SimpleContext_closeDocument(SimpleLib *lib, void *view) {
  SimpleDocument *doc = SimpleDocument_fromQuarelView(lib, view);
  if (doc == nullptr) return;
  Url_destroy(lib->linkUrl);
  lib->linkUrl = nullptr;
  SimpleDocument_close(lib, doc);
  SimpleScreen_update(lib->screen, 0);
}

// Passes the core's information events to the history under the current document's session key.
// Code 0x10007 is held back, and so is everything while no document is current. The result is 0 in
// every case.
int SimpleContext_infoEvent(Quarel_Context *core, int code, void *data, void *userData) {
  auto *lib = (SimpleLib *)userData;
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr || code == 0x10007) return 0;
  History_eventHandler(core, code, data, SimpleDocument_getSessionKey(doc));
  return 0;
}
// The history calls this when a session moves to another entry. The load goes to the current
// document, and its HistoryReload flag becomes cache rule 2 in SimpleContext_loadNewDocument.
void SimpleContext_historyReloadFn(Kelda_Context *, int, void *data, const char *urlUtf8) {
  auto *lib = (SimpleLib *)data;
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr || doc->viewKey == 0 || urlUtf8 == nullptr) return;
  Url *url = Url_createFromUtf8(urlUtf8);
  if (url == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  // There is no result to return, so only a lack of memory is noted here; loadNewDocument has
  // already reported the failure. The URL is its to free.
  if (SimpleContext_loadNewDocument(lib, SimpleDocument_toQuarelView(doc), url, SimpleLib_Load_HistoryReload, 1) ==
      Error_OutOfMemory)
    Error_setIgnoreErrOom();
}

// The core's shutdown list runs this when the core goes down with the
// handle still up: the history is let go without its property callbacks.
void forceHistoryShutdown(Quarel_Context *core, void *) {
  // Reached through the shutdown list, where postInitialise put it; finalise takes it off again
  // when the handle goes down first.
  if (core != nullptr) History_finaliseQuick(core->keldaContext);
}
