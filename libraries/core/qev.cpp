// The host API and its engine-side twins: arguments packed into door
// events and queued internal events. Contracts are in quarel_api.h and qev.h.
#include "libraries/core/qev.h"

#include <stddef.h>

#include "libraries/core/core_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/os_hooks.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

/* ---- packing ------------------------------------------------------------------ */

static int door(int code, Quarel_Context *core, intptr_t d0 = 0, intptr_t d1 = 0, intptr_t d2 = 0,
                intptr_t d3 = 0, intptr_t d4 = 0) {
  OsHooks_HostEvent e = {code, core, {d0, d1, d2, d3, d4}};
  return OsHooks_appEventSend(&e);
}

static int sendFlags(int noReschedule, int atHead) {
  if (atHead) return noReschedule ? 3 : 5;
  return noReschedule ? 2 : 4;
}

static OsHooks_CoreEvent coreEvent(Quarel_Context *core, int code) {
  OsHooks_CoreEvent e;
  memset(&e, 0, sizeof e);
  e.code = code;
  e.core = core;
  return e;
}

static int send(Quarel_Context *core, int noReschedule, int atHead, int code, intptr_t d0 = 0,
                intptr_t d1 = 0, intptr_t d2 = 0, intptr_t d3 = 0, intptr_t d4 = 0,
                AppEvent_DestroyFn destroy = nullptr) {
  OsHooks_CoreEvent e = coreEvent(core, code);
  e.data[0] = d0;
  e.data[1] = d1;
  e.data[2] = d2;
  e.data[3] = d3;
  e.data[4] = d4;
  return OsHooks_eventSend(&e, destroy, sendFlags(noReschedule, atHead));
}

static const OsHooks_Handlers *handlers(Quarel_Context *core) {
  return core != nullptr && Core_hostSlot(core)->hooks != nullptr ? &Core_hostSlot(core)->hooks->handlers : nullptr;
}

static int gateClosed(Quarel_Context *core) { return OsHooks_testShutdownHandler(core, 0) == 0; }

static int inScheduler(Quarel_Context *core) {
  return core != nullptr && core->keldaContext != nullptr &&
         Pal_Thread_isInScheduler(core->keldaContext);
}

// A 16-bit copy of UTF-8 text; null on failure (out of memory recorded).
static uint16_t *widenUtf8(Quarel_Context *core, const char *text) {
  uint16_t *out = nullptr;
  int err = Uconv_toUnicode(text, &out, Uconv_Encoding_Utf8, core->keldaContext);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return nullptr;
  }
  return out;
}

/* ---- core --------------------------------------------------------------------- */

int QevCore_start(Alien_Context *host, void *startData, Quarel_ProductEntry entry,
                  Pal_ThreadModel_Initialiser threadModel, int flags) {
  return door(AppEvent_Host_Start, nullptr, (intptr_t)host, (intptr_t)startData, (intptr_t)entry,
              (intptr_t)threadModel, flags);
}

int QevCore_keyPress(Quarel_Context *core, int key, int repeat) {
  return door(AppEvent_Host_KeyPress, core, key, repeat);
}

int QevCore_keyRelease(Quarel_Context *core, int key) {
  return door(AppEvent_Host_KeyRelease, core, key);
}

int QevCore_timerExpiry(Quarel_Context *core, unsigned long reference) {
  if (core != nullptr && Core_hostSlot(core)->hooks != nullptr && Core_hostSlot(core)->hooks->suspended) {
    Core_hostSlot(core)->hooks->suspendedTimerReference = reference;
    Core_hostSlot(core)->hooks->timerFiredWhileSuspended = 1;
    return 1;
  }
  return door(AppEvent_Host_TimerExpiry, core, (intptr_t)reference);
}

int QevCore_expose(Quarel_Context *core) { return door(AppEvent_Host_Expose, core); }

int QevCore_hide(Quarel_Context *core) { return door(AppEvent_Host_Hide, core); }

int QevCore_shutDown(Quarel_Context *core) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return 0;
  if (OsHooks_testShutdownHandler(core, 0) != 1) {
    OsHooks_requestNewSchedulerRun(core);
    return 0;
  }
  if (core->mainThread != nullptr) Pal_Thread_shutdown(core->mainThread);
  Core_slot(core->keldaContext)->shutdownStarted = 1;
  // The door clears the flag again when the shut-down is refused; after an
  // accepted one, or an abort on the way, no core is left to touch.
  return door(AppEvent_Host_ShutDown, core);
}

void QevCore_suspend(Quarel_Context *core) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr) return;
  Core_hostSlot(core)->hooks->suspended = 1;
  Core_hostSlot(core)->hooks->suspendStart = Kelda_Timer_getUpTimeNoKick(core);
}

void QevCore_resume(Quarel_Context *core) {
  if (core == nullptr || Core_hostSlot(core)->hooks == nullptr || !Core_hostSlot(core)->hooks->suspended) return;
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  core->upTimeBase += Kelda_Timer_getUpTimeNoKick(core) - h->suspendStart;
  h->suspended = 0;
  h->suspendStart = 0;
  if (h->timerFiredWhileSuspended) {
    h->timerFiredWhileSuspended = 0;
    if (QevCore_timerExpiry(core, h->suspendedTimerReference) == 0)
      Pal_Debug_report("QevCore_resume: the timer that fired while suspended was refused\n");
  }
}

static int yieldAllowed(Quarel_Context *core) {
  return core != nullptr && Core_hostSlot(core)->hooks != nullptr && !Core_hostSlot(core)->hooks->shutdownStarted &&
         core->keldaContext != nullptr && core->keldaContext->deterministicClock == 0;
}

int QevCore_yieldImmediately(Quarel_Context *core) {
  return yieldAllowed(core) ? Pal_Thread_yieldImmediatelyToHost(core->keldaContext) : 0;
}

void QevCore_yieldNow(Quarel_Context *core) {
  if (yieldAllowed(core)) Pal_Thread_yieldToHostEnvironment(core->keldaContext);
}

void QevCore_setTimeSlice(Quarel_Context *core, int period, int slice) {
  if (core == nullptr || slice == 0 || period < 0) return;
  Pal_Thread_setSlice(core, slice);
  core->runPeriod = period;
  // A run already asked for at a longer period (the 20 ms the product's
  // start arms, before the host's settings arrive) comes at the new one:
  // threads still runnable when the running pass ends wait the period
  // the host gave, not the one it replaced.
  OsHooks_State *h = Core_hostSlot(core)->hooks;
  if (h != nullptr && h->timerPending && core->nextDelay > period &&
      (core->runState == OsHooks_RunState_Busy || core->runState == OsHooks_RunState_Runnable) &&
      OsHooks_timerRequest(core, &h->timerReference, period) != 1)
    Pal_Debug_report("QuarelApp_setTimeSlice: the host's timer for %d ms could not be set\n", period);
}

void QevCore_setKeyBehaviour(Quarel_Context *core, int a, int b) {
  if (core == nullptr) return;
  core->keyBehaviour = a;
  core->keyBehaviourArgument = b;
}

void QevCore_getKeyBehaviour(Quarel_Context *core, int *a, int *b) {
  if (core == nullptr) return;
  if (a != nullptr) *a = core->keyBehaviour;
  if (b != nullptr) *b = core->keyBehaviourArgument;
}

/* ---- documents ------------------------------------------------------------------ */

typedef struct LoadRecord {
  void *view;
  char *path;
  int flags;
} LoadRecord;

static void freeLoadRecord(LoadRecord *record) {
  if (record == nullptr) return;
  Pal_Mem_free(record->path);
  Pal_Mem_free(record);
}

static void destroyLoadEvent(OsHooks_CoreEvent *e) { freeLoadRecord((LoadRecord *)e->data[1]); }

static void loadDocument(Quarel_Context *core, void *argument) {
  LoadRecord *record = (LoadRecord *)argument;
  OsHooks_loadDocument(core, record->view, record->path, record->flags);
  freeLoadRecord(record);
}

static int sendLoadDocument(Quarel_Context *core, int noReschedule, const char *path, void *view,
                            int flags) {
  int exclusive = flags & (0x01 | 0x02 | 0x04 | 0x20);
  if ((exclusive & (exclusive - 1)) != 0) return 0;
  if (core == nullptr) return 0;
  if (gateClosed(core)) flags |= 0x40;
  LoadRecord *record = (LoadRecord *)Pal_Mem_calloc(1, sizeof *record);
  if (record == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  record->view = view;
  record->flags = flags;
  if (path != nullptr) {
    record->path = Ustring_strdup(path);
    if (record->path == nullptr) {
      Error_setIgnoreErrOom();
      freeLoadRecord(record);
      return 0;
    }
  }
  int result = noReschedule == 1
                   ? OsHooks_queueCustomEventNoReschedule(core, loadDocument, record, destroyLoadEvent)
                   : OsHooks_queueCustomEvent(core, loadDocument, record, destroyLoadEvent);
  if (result != 0) {
    Error_setIgnoreErrOom();
    freeLoadRecord(record);
    return 0;
  }
  return 1;
}

int QevDocument_load(Quarel_Context *core, int noReschedule, const char *path, void *view, int flags) {
  return sendLoadDocument(core, noReschedule, path, view, flags);
}

int QevDocument_reload(Quarel_Context *core, int noReschedule, void *view, int flags) {
  return sendLoadDocument(core, noReschedule, nullptr, view, flags);
}

static void destroyUrlEvent(OsHooks_CoreEvent *e) { Url_destroy((Url *)e->data[1]); }

static int loadUrl(Quarel_Context *core, int noReschedule, const char *text, void *view, int flags,
                   int userInput) {
  if (core == nullptr || text == nullptr || gateClosed(core)) return 0;
  uint16_t *wide = widenUtf8(core, text);
  if (wide == nullptr) return 0;
  Url *url = userInput ? Url_createFromUserInput(wide) : Url_create(wide);
  Pal_Mem_free(wide);
  if (url == nullptr) return 0;
  return send(core, noReschedule, 0, AppEvent_LoadUrl, (intptr_t)view, (intptr_t)url, flags, 0, 0,
              destroyUrlEvent);
}

int QevDocument_loadUrl(Quarel_Context *core, int noReschedule, const char *url, void *view,
                        int flags) {
  return loadUrl(core, noReschedule, url, view, flags, 0);
}

int QevDocument_loadUrlUserInput(Quarel_Context *core, int noReschedule, const char *url,
                                 void *view, int flags) {
  return loadUrl(core, noReschedule, url, view, flags, 1);
}

static void destroyNameEvent(OsHooks_CoreEvent *e) { Pal_Mem_free((void *)e->data[3]); }

int QevDocument_loadFromMemory(Quarel_Context *core, int noReschedule, const void *bytes,
                               size_t length, const char *name, void *view, int flags) {
  if (core == nullptr || name == nullptr || gateClosed(core)) return 0;
  char *copy = Ustring_strdup(name);
  if (copy == nullptr) return 0;
  return send(core, noReschedule, 0, AppEvent_LoadMemory, (intptr_t)view, (intptr_t)bytes,
              (intptr_t)length, (intptr_t)copy, flags, destroyNameEvent);
}

int QevDocument_stop(Quarel_Context *core, int noReschedule, void *view) {
  return send(core, noReschedule, 0, 12, (intptr_t)view);
}

int QevDocument_close(Quarel_Context *core, int noReschedule, void *view) {
  if (gateClosed(core)) return 0;
  return send(core, noReschedule, 0, 31, (intptr_t)view);
}

int QevDocument_getPageSummaryText(Quarel_Context *core, int noReschedule, intptr_t a, intptr_t b) {
  return send(core, noReschedule, 0, 42, a, b);
}

/* ---- screen, pointer, input method ------------------------------------------------- */

int QevScreen_resizeRotate(Quarel_Context *core, int noReschedule, int width, int height, int a,
                           int b, int rotation) {
  const OsHooks_Handlers *t = handlers(core);
  if (t == nullptr || t->resizeRotate == nullptr) return 0;
  return send(core, noReschedule, 0, 25, width, height, a, b, rotation);
}

int QevScreen_physicalRotation(Quarel_Context *core, int noReschedule, int rotation) {
  const OsHooks_Handlers *t = handlers(core);
  if (t == nullptr || t->physicalRotation == nullptr) return 0;
  return send(core, noReschedule, 0, 26, rotation);
}

int QevScreen_setActiveRectangle(Quarel_Context *core, int noReschedule, int a, int b, int c, int d) {
  const OsHooks_Handlers *t = handlers(core);
  if (t == nullptr || t->setActiveRectangle == nullptr) return 0;
  return send(core, noReschedule, 0, 28, a, b, c, d);
}

int QevScreen_redraw(Quarel_Context *core, int noReschedule) {
  return send(core, noReschedule, 1, 27);
}

int QevScreen_redrawAsked(Quarel_Context *core, int noReschedule) {
  return send(core, noReschedule, 1, 27, QuarelScreen_RedrawAsked);
}

int QevScreen_capture(Quarel_Context *core, int noReschedule, int a, int b, int c) {
  return send(core, noReschedule, 1, 29, a, b, c);
}

int QevScreen_notifyHwOrientationChange(Quarel_Context *core, int noReschedule, int a, int b, int c) {
  return send(core, noReschedule, 1, 39, b, c, a);
}

int QevPointer_event(Quarel_Context *core, int noReschedule, unsigned long time, int id, int x,
                     int y, int code) {
  if (core == nullptr) return 0;
  return send(core, noReschedule, 0, code, (intptr_t)time, id, x, y);
}

typedef struct HostPointerService {
  void *reserved;
  void (*move)(Alien_Context *host, int x, int y);
} HostPointerService;

int QevPointer_setPosition(Quarel_Context *core, int noReschedule, int x, int y) {
  if (core == nullptr) return 0;
  HostPointerService *pointer =
      (HostPointerService *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_HostPointer);
  if (pointer != nullptr && pointer->move != nullptr) pointer->move(core->alienContext, x, y);
  return QevPointer_event(core, noReschedule, Kelda_Timer_getUpTime(core),
                          QuarelPointerButton_Left, x, y, AppEvent_PointerMove);
}

int QevIme_setKeyboardVisible(Quarel_Context *core, int noReschedule, int a, int b) {
  return send(core, noReschedule, 0, 45, a, b);
}

static void destroyTextEvent(OsHooks_CoreEvent *e) { Pal_Mem_free((void *)e->data[0]); }

static int sendText(Quarel_Context *core, int noReschedule, int code, const char *text) {
  if (core == nullptr || text == nullptr) return 0;
  char *copy = Ustring_strdup(text);
  if (copy == nullptr) return 0;
  return send(core, noReschedule, 0, code, (intptr_t)copy, 0, 0, 0, 0, destroyTextEvent);
}

int QevIme_setCommittedText(Quarel_Context *core, int noReschedule, const char *text) {
  return sendText(core, noReschedule, 44, text);
}

int QevIme_setComposingText(Quarel_Context *core, int noReschedule, const char *text) {
  return sendText(core, noReschedule, 43, text);
}

/* ---- configuration --------------------------------------------------------------------- */

static void destroyConfigEvent(OsHooks_CoreEvent *e) {
  Pal_Mem_free((void *)e->data[0]);
  if (e->data[1] == 1) Pal_Mem_free((void *)e->data[2]);
}

static int sendConfigEvent(Quarel_Context *core, int noReschedule, uint16_t *key, int type,
                           intptr_t value) {
  OsHooks_CoreEvent e = coreEvent(core, AppEvent_Config);
  e.data[0] = (intptr_t)key;
  e.data[1] = type;
  e.data[2] = value;
  if (inScheduler(core)) {
    OsHooks_configSet(&e);
    return 1;
  }
  return OsHooks_eventSend(&e, destroyConfigEvent, sendFlags(noReschedule, 0));
}

int QevConfig_setInt(Quarel_Context *core, int noReschedule, const char *key, int value) {
  if (core == nullptr || key == nullptr) return 0;
  uint16_t *wide = ustrdupchar(key);
  if (wide == nullptr) return 0;
  return sendConfigEvent(core, noReschedule, wide, 0, value);
}

int QevConfig_setString(Quarel_Context *core, int noReschedule, const char *key, const char *value) {
  if (core == nullptr || key == nullptr || value == nullptr) return 0;
  uint16_t *wide = ustrdupchar(key);
  if (wide == nullptr) return 0;
  uint16_t *wideValue = widenUtf8(core, value);
  if (wideValue == nullptr) {
    Pal_Mem_free(wide);
    return 0;
  }
  return sendConfigEvent(core, noReschedule, wide, 1, (intptr_t)wideValue);
}

static void loadChoicesFile(Quarel_Context *core, const char *path) {
  Kelda_Context *ctx = core->keldaContext;
  if (path == nullptr || ctx == nullptr) return;
  Url *url = nullptr;
  int err = Url_fromFilename(path, &url, 1);
  if (err == 0 && url != nullptr) {
    err = Pal_Properties_parseChoicesUrl(ctx, ctx->properties, url);
    Url_destroy(url);
  }
  Error_signalOomIfOom(err);
  const OsHooks_Handlers *t = handlers(core);
  if (t != nullptr && t->configSet != nullptr) t->configSet(core, 0, 0, 0, 0, 0);
}

static void loadChoicesEvent(Quarel_Context *core, void *argument) {
  loadChoicesFile(core, (const char *)argument);
  Pal_Mem_free(argument);
}

static void destroyChoicesEvent(OsHooks_CoreEvent *e) { Pal_Mem_free((void *)e->data[1]); }

int QuarelConfig_loadChoicesFile(Quarel_Context *core, const char *path) {
  if (core == nullptr) return 0;
  if (inScheduler(core)) {
    loadChoicesFile(core, path);
    return 1;
  }
  // The path is copied: the caller's may be gone before the call runs.
  char *copy = nullptr;
  if (path != nullptr && (copy = Ustring_strdup(path)) == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  if (OsHooks_queueCustomEvent(core, loadChoicesEvent, copy, destroyChoicesEvent) != 0) {
    Error_setIgnoreErrOom();
    Pal_Mem_free(copy);
    return 0;
  }
  return 1;
}

/* ---- host-facing wrappers ---------------------------------------------------------------- */

int QuarelApp_start(Alien_Context *host, void **startDataPtr, Quarel_ProductEntry entry,
                    Pal_ThreadModel_Initialiser threadModel, int flags) {
  return QevCore_start(host, startDataPtr != nullptr ? *startDataPtr : nullptr, entry, threadModel,
                       flags);
}

int QuarelApp_timerExpiry(Quarel_Context *core, unsigned long timerId) {
  return QevCore_timerExpiry(core, timerId);
}

int QuarelApp_keyPress(Quarel_Context *core, int keyCode, void *keyHandler) {
  (void)keyHandler;
  return QevCore_keyPress(core, keyCode, 0);
}

int QuarelApp_keyRelease(Quarel_Context *core, int keyCode) {
  return QevCore_keyRelease(core, keyCode);
}

int QuarelApp_shutDown(Quarel_Context *core) { return QevCore_shutDown(core); }
int QuarelApp_exposed(Quarel_Context *core) { return QevCore_expose(core); }
int QuarelApp_hidden(Quarel_Context *core) { return QevCore_hide(core); }
void QuarelApp_suspend(Quarel_Context *core) { QevCore_suspend(core); }
void QuarelApp_resume(Quarel_Context *core) { QevCore_resume(core); }
int QuarelApp_yieldImmediately(Quarel_Context *core) { return QevCore_yieldImmediately(core); }
void QuarelApp_yieldNow(Quarel_Context *core) { QevCore_yieldNow(core); }

void QuarelApp_setTimeSlice(Quarel_Context *core, int delay, int slice) {
  QevCore_setTimeSlice(core, delay, slice);
}

void QuarelApp_setKeyBehaviour(Quarel_Context *core, int a, int b) {
  QevCore_setKeyBehaviour(core, a, b);
}

void QuarelApp_getKeyBehaviour(Quarel_Context *core, int *a, int *b) {
  QevCore_getKeyBehaviour(core, a, b);
}

void QuarelApp_keyboardVisible(Quarel_Context *core, int present, int visible) {
  if (QevIme_setKeyboardVisible(core, 1, present == 1, visible == 1) == 0)
    Pal_Debug_report("QuarelApp_keyboardVisible: the keyboard's change was not queued\n");
}

int QuarelApp_activate(Quarel_Context *core) { return send(core, 1, 0, 14); }
int QuarelApp_deactivate(Quarel_Context *core) { return send(core, 1, 0, 13); }

int QuarelApp_commitText(Quarel_Context *core, const char *text) {
  return text == nullptr ? 1 : QevIme_setCommittedText(core, 1, text);
}

int QuarelApp_composingText(Quarel_Context *core, const char *text) {
  return text == nullptr ? 1 : QevIme_setComposingText(core, 1, text);
}

int QuarelApp_loadDocument(Quarel_Context *core, const char **pathPtr, void *view, int flags) {
  return QevDocument_load(core, 1, pathPtr != nullptr ? *pathPtr : nullptr, view, flags);
}

int QuarelApp_reloadDocument(Quarel_Context *core, void *view, int flags) {
  return QevDocument_reload(core, 1, view, flags);
}

int QuarelApp_stopDocument(Quarel_Context *core, void *view) { return QevDocument_stop(core, 1, view); }

int QuarelApp_closeDocument(Quarel_Context *core, void *view) {
  return QevDocument_close(core, 1, view);
}

int QuarelApp_loadDocumentUrl(Quarel_Context *core, const char *url, void *view, int flags) {
  return QevDocument_loadUrl(core, 1, url, view, flags);
}

int QuarelApp_loadUrlUserInput(Quarel_Context *core, const char *url, void *view, int flags) {
  return QevDocument_loadUrlUserInput(core, 1, url, view, flags);
}

int QuarelApp_loadDocumentFromMemory(Quarel_Context *core, const void *bytes, size_t length,
                                     const char *name, void *view, int flags) {
  return QevDocument_loadFromMemory(core, 1, bytes, length, name, view, flags);
}

static void getFileInfo(Quarel_Context *core, void *request) {
  const OsHooks_Handlers *t = handlers(core);
  if (t != nullptr && t->getFileInfo != nullptr) t->getFileInfo(core, (intptr_t)request, 0, 0, 0, 0);
}

int QuarelApp_getFileInfo(Quarel_Context *core, void *request) {
  return OsHooks_queueCustomEventNoReschedule(core, getFileInfo, request, nullptr) == 0 ? 1 : 0;
}

int QuarelApp_fitDocument(Quarel_Context *core, void *data) {
  return send(core, 1, 0, 30, (intptr_t)data);
}

int QuarelView_select(Quarel_Context *core, void *data) { return send(core, 1, 0, 34, (intptr_t)data); }

int QuarelView_openLinkInNewView(Quarel_Context *core, void *data) {
  return send(core, 1, 0, 35, (intptr_t)data);
}

int QuarelScreen_resizeRotate(Quarel_Context *core, int width, int height, int a, int b,
                              QuarelRotation rotation) {
  return QevScreen_resizeRotate(core, 1, width, height, a, b, rotation);
}

int QuarelScreen_resize(Quarel_Context *core, int width, int height, int a, int b) {
  return QevScreen_resizeRotate(core, 1, width, height, a, b, QuarelRotationNoChange);
}

int QuarelScreen_rotate(Quarel_Context *core, QuarelRotation rotation) {
  return QevScreen_resizeRotate(core, 1, 0, 0, 0, 0, rotation);
}

int QuarelScreen_physicalRotation(Quarel_Context *core, int rotation) {
  return QevScreen_physicalRotation(core, 1, rotation);
}

int QuarelScreen_redraw(Quarel_Context *core) { return QevScreen_redraw(core, 1); }

int QuarelScreen_redrawAsked(Quarel_Context *core) { return QevScreen_redrawAsked(core, 1); }

int QuarelScreen_capture(Quarel_Context *core, int a, int b, int c) {
  return QevScreen_capture(core, 1, a, b, c);
}

int QuarelScreen_notifyHwOrientationChange(Quarel_Context *core, int a, int b, int c) {
  return QevScreen_notifyHwOrientationChange(core, 1, a, b, c);
}

int QuarelScreen_setActiveRectangle(Quarel_Context *core, int width, int height, int x, int y) {
  return QevScreen_setActiveRectangle(core, 1, width, height, x, y);
}

int QuarelScreen_hostHandlesRotation(Quarel_Context *core, int flag) {
  return QevConfig_setInt(core, 1, "Quarel_hostHandlesRotation", flag);
}

int QuarelScreen_getScreenFormatSize(QuarelScreenFormat format) {
  switch (format) {
    case QuarelScreenFormat_g8:
      return 1;
    case QuarelScreenFormat_r5g5b5x1:
    case QuarelScreenFormat_b5g6r5:
    case QuarelScreenFormat_b4g4r4x4:
      return 2;
    case QuarelScreenFormat_r8g8b8x8:
      return 4;
    default:
      return 0; // packed 24-bit and the YUV formats have no single size
  }
}

int QuarelPointer_down(Quarel_Context *core, unsigned long ms, QuarelPointerButton button, int x,
                       int y) {
  return QevPointer_event(core, 1, ms, button, x, y, AppEvent_PointerDown);
}

int QuarelPointer_move(Quarel_Context *core, unsigned long ms, QuarelPointerButton button, int x,
                       int y) {
  return QevPointer_event(core, 1, ms, button, x, y, AppEvent_PointerMove);
}

int QuarelPointer_up(Quarel_Context *core, unsigned long ms, QuarelPointerButton button, int x,
                     int y) {
  return QevPointer_event(core, 1, ms, button, x, y, AppEvent_PointerUp);
}

int QuarelConfig_setInt(Quarel_Context *core, const char *key, int value) {
  return QevConfig_setInt(core, 1, key, value);
}

int QuarelConfig_setString(Quarel_Context *core, const char *key, const char *value) {
  return QevConfig_setString(core, 1, key, value);
}

/* ---- notifications from host services ------------------------------------------------------- */

int QuarelUserRequest_notify(Quarel_Context *core, QuarelUserRequest_Request *request) {
  const OsHooks_Handlers *t = handlers(core);
  if (t == nullptr || t->userRequestNotify == nullptr || request == nullptr) return 0;
  int result = t->userRequestNotify(core, (intptr_t)request, request->result, 0, 0, 0);
  if (result != 0 && !inScheduler(core)) OsHooks_requestNewSchedulerRun(core);
  return result;
}

// The TCP layer's hooks, or null while it is not started.
static const Qev_NetworkHooks *networkHooks(Quarel_Context *core) {
  return core->keldaContext != nullptr ? Core_slot(core->keldaContext)->networkHooks : nullptr;
}

int QuarelNetwork_connectionReady(Quarel_Context *core, QuarelConnectionResult result) {
  if (core == nullptr) return 0;
  const Qev_NetworkHooks *net = networkHooks(core);
  if (net != nullptr) net->tcpConnectionReady(core, result);
  if (Core_hostSlot(core)->hooks != nullptr && !inScheduler(core)) OsHooks_requestNewSchedulerRun(core);
  return 1;
}

// The TCP layer keeps the sequence numbers: it wakes only a live
// connection's request in flight.
int QuarelTcp_notify(Quarel_Context *core, unsigned requestSeqNum, void *requestHandle) {
  if (core == nullptr) return 0;
  const Qev_NetworkHooks *net = networkHooks(core);
  int woken = net != nullptr ? net->tcpNotify(core, requestSeqNum, requestHandle) : 0;
  if (woken && Core_hostSlot(core)->hooks != nullptr && !inScheduler(core)) OsHooks_requestNewSchedulerRun(core);
  return woken;
}

/* ---- hooks and stubs -------------------------------------------------------------------------- */



int QuarelApp_addEmbedded(Quarel_Context *, void *) { return 0; }
int QuarelApp_removeEmbedded(Quarel_Context *, void *) { return 0; }
int QuarelApp_bringEmbeddedToFront(Quarel_Context *, void *) { return 0; }
int QuarelStream_load(Quarel_Context *, void *) { return 0; }
void QuarelStream_readComplete(Quarel_Context *, void *) {}
