// The handle: creation, destruction, the event function and the public
// entries, each of which checks the handle and forwards.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/os_hooks.h"
#include "libraries/core/user_request.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/history/history.h"
#include "libraries/edr/edr.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/ui_hooks.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

// Holds the component lock for as long as the object lives. Some entries call other entries, such
// as SimpleLib_loadDocumentFromFilename and SimpleLib_loadDocument, so the same thread can take
// the lock twice and the hooks must allow that. A null handle takes no lock.
SimpleLib_EntryLock::SimpleLib_EntryLock(SimpleLib *lib) : SimpleLib_EntryLock(lib != nullptr ? lib->ctx : nullptr) {}
// The context is kept here and not the handle, because SimpleLib_destroy frees the handle while
// its guard is still alive and the destructor has yet to unlock.
SimpleLib_EntryLock::SimpleLib_EntryLock(Kelda_Context *c) : ctx(c) {
  if (ctx != nullptr && ctx->compLockHooks != nullptr) ctx->compLockHooks->lock(ctx);
}
SimpleLib_EntryLock::~SimpleLib_EntryLock() {
  if (ctx != nullptr && ctx->compLockHooks != nullptr) ctx->compLockHooks->unlock(ctx);
}

namespace {

// One event number and the function that SimpleLib_create adds for it.
struct HandlerRow {
  int number;
  Handler_Fn fn;
};
// SimpleLib_create and removeCreated both walk this table, so a row added here is registered and
// removed without further changes.
const HandlerRow CreateHandlers[] = {
    {Handler_PageChanged, SimpleLib_pageChangedHandler},
    {Handler_RefreshThumbnail, SimpleLib_refreshThumbnailHandler},
    {Handler_HqRenderComplete, SimpleLib_hqRenderCompleteHandler},
    {Handler_DocFlags, SimpleLib_documentFlagsHandler},
    {Handler_Transaction, SimpleLib_transactionChangedHandler},
    {Handler_Send, SimpleLib_sendHandler},
    {Handler_PrintProgress, SimpleLib_printProgressHandler},
};

// Undoes the registrations of SimpleLib_create. It also runs after a creation that failed halfway,
// when some of these were not yet added, so removing an absent one has to do no harm.
void removeCreated(SimpleLib *lib) {
  for (const HandlerRow &row : CreateHandlers) Handler_remove(lib, row.fn);
  OsHooks_removeInfoEventCbFn(lib->core, SimpleLib_infoEvent);
  OsHooks_removeErrorEventCbFn(lib->core, SimpleLib_errorEvent);
}

SimpleDocument *docOf(SimpleLib *lib, void *view) { return SimpleDocument_fromQuarelView(lib, view); }

} // namespace

// Builds the handle in steps and gives it to the caller only when all of them succeeded; until
// then *out is null. The arguments are checked before the guard, which needs the context from
// core.
int SimpleLib_create(Quarel_Context *core, const SimpleLib_Config *config, Kelda_Screen *screen, SimpleLib **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (core == nullptr || config == nullptr || core->keldaContext == nullptr) return Error_MissingArgument;
  SimpleLib_EntryLock guard(core->keldaContext);
  // Zeroed memory matters here: when a step fails, the cleanup runs over a handle whose later
  // fields were not yet filled in.
  auto *lib = (SimpleLib *)Pal_Mem_calloc(1, sizeof(SimpleLib));
  if (lib == nullptr) return Error_OutOfMemory;
  lib->core = core;
  lib->ctx = core->keldaContext;
  lib->config = *config;
  // Each step runs only if err is still 0, so the first failure skips the rest and falls through
  // to the one cleanup below.
  int err = OsHooks_addInfoEventCbFn(core, SimpleLib_infoEvent, nullptr, 1, lib);
  if (err == 0) err = OsHooks_addErrorEventCbFn(core, SimpleLib_errorEvent, nullptr, 1, lib);
  // Ties the handle to the core. runReload, which is given only the core, finds the handle again
  // through SimpleContext_self.
  if (err == 0) err = OsHooks_addContextItem(core, OsHooks_ContextItem_SimpleApp, lib);
  if (err == 0)
    err = SimpleContext_initialise(lib, screen, "file://localhost/kelda_dir", "file://localhost/kelda_dir/Fonts/",
                                   "file://localhost/kelda_dir/Resource/");
  if (err == 0) err = SimpleContext_postInitialise(lib);
  if (err == 0)
    for (const HandlerRow &row : CreateHandlers)
      if (!Handler_add(lib, row.number, row.fn)) {
        err = Error_BadArgument;
        break;
      }
  // The history's reloads come to this handle from now on.
  if (err == 0 && DataProviders_slot(lib->ctx)->history != nullptr) History_registerReloadFn(lib->ctx, SimpleLib_historyReload, lib);
  if (err != 0) {
    removeCreated(lib);
    // The tuning record stays the caller's.
    lib->config.featureTuning = nullptr;
    SimpleContext_finalise(lib, 0);
    // The core may already hold another handle's item, for instance when adding this one was what
    // failed. Without the comparison that handle would lose its item.
    if (SimpleContext_self(core) == lib) OsHooks_removeContextItem(core, OsHooks_ContextItem_SimpleApp);
    Pal_Mem_free(lib);
    return err;
  }
  // Set last, when no step can fail any more.
  lib->created = 1;
  *out = lib;
  return 0;
}

// Accepts a null pointer or a handle already cleared, so a second call with the same variable does
// nothing. The registrations go first, so that no event reaches a handle that is being taken down,
// and the memory goes last.
void SimpleLib_destroy(SimpleLib **handle) {
  if (handle == nullptr || *handle == nullptr) return;
  SimpleLib *lib = *handle;
  SimpleLib_EntryLock guard(lib);
  removeCreated(lib);
  SimpleContext_finalise(lib, 0);
  if (SimpleContext_self(lib->core) == lib) OsHooks_removeContextItem(lib->core, OsHooks_ContextItem_SimpleApp);
  Pal_Mem_free(lib);
  *handle = nullptr;
}

void SimpleLib_setEventHandler(SimpleLib *lib, SimpleLib_EventFn fn, void *userData, const int *exclusion) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return;
  lib->eventFn = fn;
  lib->eventUserData = userData;
  // Only the pointers are stored. The exclusion list and the user data must stay valid until they
  // are replaced or the handle is destroyed.
  lib->exclusion = exclusion;
}

// The caller gets the handle's own pointer, and the lock is released on return. It must not be
// freed by the caller.
CommonDispman *SimpleLib_getCommonDispman(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? lib->dispman : nullptr;
}

/* ---- loading and documents -------------------------------------------------------------- */

int SimpleLib_loadDocument(SimpleLib *lib, void *view, Url *url, int flags, int ask) {
  if (lib == nullptr) {
    // This method takes over url, whatever the outcome, so it is destroyed here even though
    // nothing can be loaded. The caller must not use it afterwards.
    Url_destroy(url);
    return Error_MissingArgument;
  }
  SimpleLib_EntryLock guard(lib);
  if (ask) {
    Url *about = url;
    // A null url asks for a reload and wins over the flags; otherwise the new-slot flag tells a
    // new view from a load into the present one.
    int type = url == nullptr                      ? SimpleLib_Transition_Reload
               : (flags & SimpleLib_Load_NewSlot) ? SimpleLib_Transition_NewView
                                                  : SimpleLib_Transition_Load;
    if (url == nullptr) {
      SimpleDocument *doc = docOf(lib, view);
      // For a reload the question is about the address the document already has. That one is only
      // looked at and never destroyed here; url is the one this method owns.
      about = doc != nullptr ? SimpleDocument_getUrl(doc) : nullptr;
      // A view without a document or an address has nothing to reload, which counts as success.
      if (about == nullptr) return 0;
    }
    int answer = 0;
    int err = SimpleApp_requestTransition(lib->core, view, about, type, &answer);
    // Both a failed request and a refusal end here with an error event. The return value tells
    // them apart: a refusal gives 0, while a failure gives Error_OutOfMemory whatever err was,
    // with err itself in the event's data.
    if (err != 0 || !answer) {
      Url_destroy(url);
      QuarelErrorData data = {(Quarel_View *)view, QuarelErrorCause_Unknown, err};
      OsHooks_sendErrorEvent(lib->core, QuarelDocumentError_DocumentTranslationFailed, &data);
      return err != 0 ? Error_OutOfMemory : 0;
    }
  }
  // From here the load owns url. With ask at 0 this is reached directly, without a transition
  // request.
  return SimpleContext_loadNewDocument(lib, view, url, flags, 1);
}

int SimpleLib_loadDocumentFromFilename(SimpleLib *lib, void *view, const char *name, int flags, int ask) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  Url *url = nullptr;
  // A null name leaves url null, which SimpleLib_loadDocument treats as a reload when it asks
  // first.
  if (name != nullptr) {
    int err = Url_fromFilename(name, &url, 1);
    if (err != 0) {
      // SimpleLib_loadDocument is not reached when the name cannot be converted, so the failure
      // has to be announced here.
      SimpleLib_sendLoadFailed(lib, view, err);
      return err;
    }
  }
  return SimpleLib_loadDocument(lib, view, url, flags, ask);
}

void SimpleLib_closeDocument(SimpleLib *lib, void *view) {
  if (lib == nullptr) return;
  SimpleLib_EntryLock guard(lib);
  SimpleContext_closeDocument(lib, view);
}

void SimpleLib_stopDocEvent(SimpleLib *lib, void *view) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_stopDoc(lib, view);
}

Edr *SimpleLib_getDocument(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  return doc != nullptr ? doc->doc : nullptr;
}

int SimpleLib_viewSelect(SimpleLib *lib, void *view) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return 0;
  SimpleDocument_setCurrent(docOf(lib, view));
  return 0;
}

int SimpleLib_getDocFileType(SimpleLib *lib, void *view, int *type) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  SimpleDocument *doc = docOf(lib, view);
  // A null handle gives Error_MissingArgument, while a view without a document or a null result
  // pointer gives Error_BadArgument. The flag entries below make the same distinction.
  if (doc == nullptr || type == nullptr) return Error_BadArgument;
  return AppSimple_getFileTypeFromMime(doc, type);
}

// Turns the caller's type into a document flag. The types are 1, 2 and 4; another one, such as 3,
// gives 0, which SimpleLib_getDocFlag and SimpleLib_setDocFlag reject as a bad argument.
static uint32_t flagOfType(int type) {
  switch (type) {
  case 1: return SimpleDoc_Edited;
  case 2: return SimpleDoc_Info40;
  case 4: return SimpleDoc_Displayed;
  default: return 0;
  }
}

int SimpleLib_getDocFlag(SimpleLib *lib, void *view, int type, int *value) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  SimpleDocument *doc = docOf(lib, view);
  uint32_t mask = flagOfType(type);
  if (doc == nullptr || mask == 0 || value == nullptr) return Error_BadArgument;
  *value = SimpleDocument_checkFlags(doc, mask);
  return 0;
}

int SimpleLib_setDocFlag(SimpleLib *lib, void *view, int type, int on) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  SimpleDocument *doc = docOf(lib, view);
  uint32_t mask = flagOfType(type);
  if (doc == nullptr || mask == 0) return Error_BadArgument;
  SimpleDocument_setFlags(doc, mask, on);
  return 0;
}

int SimpleLib_startTransaction(SimpleLib *lib, void *view) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  SimpleDocument *doc = docOf(lib, view);
  return doc != nullptr ? SimpleDocument_startTransaction(doc) : Error_BadArgument;
}
void SimpleLib_stopTransaction(SimpleLib *lib, void *view) {
  SimpleLib_EntryLock guard(lib);
  SimpleDocument_stopTransaction(docOf(lib, view));
}
void SimpleLib_cancelTransaction(SimpleLib *lib, void *view) {
  SimpleLib_EntryLock guard(lib);
  SimpleDocument_cancelTransaction(docOf(lib, view));
}

int SimpleLib_getNumberOfUndoOperations(SimpleLib *lib, int *count) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr && count != nullptr ? AppSimple_getNumberOfUndoOperations(lib, count) : Error_MissingArgument;
}
int SimpleLib_getNumberOfRedoOperations(SimpleLib *lib, int *count) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr && count != nullptr ? AppSimple_getNumberOfRedoOperations(lib, count) : Error_MissingArgument;
}
int SimpleLib_undoOperation(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_undoOperation(lib) : Error_MissingArgument;
}
int SimpleLib_redoOperation(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_redoOperation(lib) : Error_MissingArgument;
}

// The returned pointer is null in every case; the information goes out through
// AppSimple_sendFileInfoEvent.
void *SimpleLib_getFileInfo(SimpleLib *lib, void *view) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_sendFileInfoEvent(lib, view);
  return nullptr;
}

intptr_t SimpleLib_getHistorySessionKey(SimpleLib *lib, void *view) {
  SimpleLib_EntryLock guard(lib);
  return SimpleDocument_getSessionKey(docOf(lib, view));
}

namespace {
// Moves the position in the view's session by delta, 1 forward or -1 back. No document is loaded
// here: the history calls SimpleLib_historyReload, registered in SimpleLib_create, and that queues
// the load.
int moveInSession(SimpleLib *lib, void *view, int delta) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return 0;
  return History_Session_updateCurrentPosition(lib->ctx, (int)SimpleDocument_getSessionKey(docOf(lib, view)), delta);
}
} // namespace

int SimpleLib_goForward(SimpleLib *lib, void *view) { return moveInSession(lib, view, 1); }
int SimpleLib_goBack(SimpleLib *lib, void *view) { return moveInSession(lib, view, -1); }

int SimpleLib_registerForSessionHistoryEvents(SimpleLib *lib, SimpleLib_SessionEventFn fn, void *data, void *view) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return 0;
  int key = (int)SimpleDocument_getSessionKey(docOf(lib, view));
  // A key of 0 means the view has no session, and nothing is registered. The result is 1 only when
  // the history returned a registration.
  return key != 0 && History_Session_registerForEvents(lib->ctx, key, fn, data) != nullptr ? 1 : 0;
}

/* ---- history reloads ------------------------------------------------------------------------ */

namespace {

// A reload waiting for the core thread: the session key and the address.
struct HistoryReload {
  // The session key is kept instead of a document pointer, because the document may be closed
  // before the core thread gets to the reload.
  int key;
  Url *url;
};

// Frees the record together with the address it still owns. Whoever hands the address on must
// clear the field first, or it would be destroyed twice.
void freeReload(HistoryReload *r) {
  if (r == nullptr) return;
  Url_destroy(r->url);
  Pal_Mem_free(r);
}

void runReload(Quarel_Context *core, void *arg) {
  auto *r = (HistoryReload *)arg;
  SimpleLib *lib = SimpleContext_self(core);
  // The document is looked up only now. If its session has no document any more, the reload is
  // dropped and freeReload destroys the unused address.
  SimpleDocument *doc = SimpleDocument_fromSessionKey(lib, r->key);
  if (doc != nullptr) {
    // The last argument is 0, so no transition request is made: the history has already moved, and
    // a refusal would leave it at a place that is not shown.
    int err = SimpleLib_loadDocument(lib, SimpleDocument_toQuarelView(doc), r->url, SimpleLib_Load_HistoryReload, 0);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    r->url = nullptr; // the load took it
  }
  freeReload(r);
}

// Frees the reload of a queued event that is discarded, using the pointer queued with it, which it
// reads from data[1].
void discardReload(OsHooks_CoreEvent *record) {
  if (record != nullptr) freeReload((HistoryReload *)record->data[1]);
}

} // namespace

void SimpleLib_historyReload(Kelda_Context *, int key, void *data, const char *urlUtf8) {
  auto *lib = (SimpleLib *)data;
  if (lib == nullptr || urlUtf8 == nullptr) return;
  uint16_t *wide = nullptr;
  int err = Uconv_toUnicode(urlUtf8, &wide, Uconv_Encoding_Utf8, lib->ctx);
  // The record is allocated only when the conversion gave text, so a null r below can mean a
  // failed conversion or a failed allocation; err tells which.
  auto *r = err == 0 && wide != nullptr ? (HistoryReload *)Pal_Mem_calloc(1, sizeof(HistoryReload)) : nullptr;
  if (r != nullptr) {
    r->key = key;
    r->url = Url_createFromUserInput(wide);
  }
  Pal_Mem_free(wide);
  // Three failures meet here: the conversion, the record and the address. Nothing is returned to
  // the history, so lack of memory is flagged through Error_setIgnoreErrOom and other errors are
  // dropped.
  if (r == nullptr || r->url == nullptr) {
    // Only memory fails here once the text converted.
    if (err == 0 || err == Error_OutOfMemory) Error_setIgnoreErrOom();
    freeReload(r);
    return;
  }
  // The position has moved already; the load waits for the core thread's
  // next turn, outside the caller's walk of the history.
  err = OsHooks_queueCustomEventCompLock(lib->core, runReload, r, discardReload);
  // A record that was not queued still belongs to this method and has to be freed here. Once it is
  // queued, runReload or discardReload frees it.
  if (err != 0) {
    freeReload(r);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
}

/* ---- screen ---------------------------------------------------------------------------------- */

int SimpleLib_getScreenResolution(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? SimpleScreen_resolution(lib->screen) : 0;
}

int SimpleLib_changeScreen(SimpleLib *lib, Kelda_Screen *screen, int value) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  return CommonDispman_changeScreen(lib->dispman, screen, value);
}

int SimpleLib_handlerCallResizeStart(SimpleLib *lib, void *, int width, int height, int value) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return 0;
  // The size itself is not passed on, only whether both parts are non-zero: 800 by 0 gives 0 in
  // the third field. The rotation is the screen's at the time of the call.
  SimpleApp_ResizeRecord record = {value, 0, width != 0 && height != 0, 0, SimpleScreen_rotation(lib->screen)};
  Handler_call(lib, Handler_ResizeStart, &record);
  return 0;
}

int SimpleLib_handlerCallResizeEnd(SimpleLib *lib, void *, int width, int height, int value) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return 0;
  SimpleApp_ResizeRecord record = {value, 0, width != 0 && height != 0, 0, SimpleScreen_rotation(lib->screen)};
  Handler_call(lib, Handler_ResizeEnd, &record);
  // Sent after the handlers for the end of the resize have run, so the report covers what they did
  // to the zoom.
  AppSimple_sendZoomInfo(lib, 0, 0x10006);
  return 0;
}

// Gives the width, the height and the x of the centre, in that order; the centre's y is not passed
// on. Each pointer may be null. A null handle returns 0 and leaves all three unwritten.
int SimpleLib_getScrInfo(SimpleLib *lib, int *a, int *b, int *c) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return 0;
  int w = 0, h = 0;
  Point centre = {0, 0};
  AppSimple_getScrInfo(lib, &w, &h, &centre, 1);
  if (a != nullptr) *a = w;
  if (b != nullptr) *b = h;
  if (c != nullptr) *c = centre.x;
  return 1;
}

void SimpleLib_getScreenOffset(SimpleLib *lib, Point *offset) {
  SimpleLib_EntryLock guard(lib);
  if (offset == nullptr) return;
  if (lib == nullptr) {
    offset->x = offset->y = 0;
    return;
  }
  CommonDocView_getScreenOffset(SimpleDocument_getDocView(SimpleDocument_getCurrent(lib)), offset);
}

void SimpleLib_getPageBoundingBox(SimpleLib *lib, BoundingBox *box) {
  SimpleLib_EntryLock guard(lib);
  if (box == nullptr) return;
  if (lib == nullptr) {
    box->x0 = box->y1 = 0x7FFFFFFF;
    box->x1 = box->y0 = (int32_t)0x80000000;
    return;
  }
  CommonDocView_getPageBoundingBox(SimpleDocument_getDocView(SimpleDocument_getCurrent(lib)), box);
}

/* ---- view ----------------------------------------------------------------------------------- */

int SimpleLib_fitPage(SimpleLib *lib, int index, int flag) {
  SimpleLib_EntryLock guard(lib);
  // Turns the public index into the fit kinds used by the fit keys, where the last one is 4 and
  // not 3. Index 3 gives 4; an index outside 0 to 3 returns 0 without fitting.
  static const int kinds[4] = {0, 1, 2, 4};
  if (lib == nullptr || index < 0 || index > 3) return 0;
  return AppSimple_fitPage(lib, SimpleDocument_getCurrent(lib), kinds[index], flag != 0);
}
int SimpleLib_calcFitZoom(SimpleLib *lib, int32_t *a, int32_t *b, int32_t *c) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_calcFitZoom(lib, SimpleDocument_getCurrent(lib), 0, a, b, c) : Error_MissingArgument;
}
void SimpleLib_setZoom(SimpleLib *lib, int32_t zoom, int x, int y, int flags) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_setZoom(SimpleDocument_getCurrent(lib), zoom, 12, x, y, flags, 1);
}
// Without a handle the limits are 0x10000 and 0x80000, which is one to eight times when 0x10000
// stands for a zoom of 1. Either pointer may be null.
void SimpleLib_getZoomLimits(SimpleLib *lib, int32_t *minimum, int32_t *maximum) {
  SimpleLib_EntryLock guard(lib);
  int32_t lo = 0x10000, hi = 0x80000;
  if (lib != nullptr) AppSimple_getZoomLimits(lib, nullptr, &lo, &hi);
  if (minimum != nullptr) *minimum = lo;
  if (maximum != nullptr) *maximum = hi;
}
int32_t SimpleLib_getCurrentZoom(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_getZoom(lib, nullptr) : 0x10000;
}
// Nothing is returned to the caller. The zoom is reported through AppSimple_sendZoomInfo, with
// reason passed along; SimpleLib_getPan works the same way for the pan.
void SimpleLib_getZoom(SimpleLib *lib, int reason) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_sendZoomInfo(lib, 1, reason);
}
int32_t SimpleLib_getZoomCentreSetting(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? SimpleZoomInfo_getZoomConfig(lib) : 0x10000;
}
void SimpleLib_resetZoomPoint(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) SimpleZoomInfo_resetPoint(lib);
}
// The pointer parameter carries a plain number, not an address. It is cast through intptr_t
// because a pointer may be wider than the integer wanted. SimpleLib_zoomEvent takes its zoom in
// the same way.
void SimpleLib_panEvent(SimpleLib *lib, void *source, intptr_t dx, intptr_t dy, intptr_t phase) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_handlePanEvent(lib, (intptr_t)source, (int)dx, (int)dy, (int)phase);
}
void SimpleLib_zoomEvent(SimpleLib *lib, void *zoom, intptr_t x, intptr_t y, intptr_t phase) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_handleZoomEvent(lib, (int32_t)(intptr_t)zoom, (int)x, (int)y, (int)phase);
}
void SimpleLib_panPositionEvent(SimpleLib *lib, int code, int value) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_handlePanPositionEvent(lib, code, value);
}
void SimpleLib_setPan(SimpleLib *lib, int x, int y) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_setPanInfo(lib, x, y);
}
void SimpleLib_getPan(SimpleLib *lib, int reason) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_sendPanInfo(lib, reason);
}
void SimpleLib_panPageByPixels(SimpleLib *lib, intptr_t dx, intptr_t dy) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_panPageByPixels(lib, (int)dx, (int)dy, 0, 0);
}
void SimpleLib_calcPixelsToPanPage(SimpleLib *lib, intptr_t code, intptr_t out) {
  SimpleLib_EntryLock guard(lib);
  // The number is the address of two ints in a row, which receive the x and y distances. 0 means
  // there is nowhere to write, and the calculation is skipped.
  int *xy = (int *)out;
  if (xy != nullptr) AppSimple_calcPixelsToPanPage(lib, (int)code, &xy[0], &xy[1]);
}
void SimpleLib_setPanLimits(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_setPanLimits(lib);
}
void SimpleLib_adjustPanLimits(SimpleLib *lib, const BoundingBox *limits) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_adjustPanLimits(lib, limits);
}
void SimpleLib_panToSelection(SimpleLib *lib, int a, int b) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_panToSelection(lib, a, b);
}
void SimpleLib_panToAnchorDestination(SimpleLib *lib, const char *anchor) {
  SimpleLib_EntryLock guard(lib);
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc == nullptr || doc->doc == nullptr || anchor == nullptr) return;
  // The document side takes 16-bit text, so the name is widened into a copy that is freed right
  // after the call. As the method returns nothing, lack of memory can only be flagged.
  uint16_t *name = ustrdupchar(anchor);
  if (name == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  AppSimple_panToAnchorDestination(lib, doc, doc->doc, name, nullptr, 0);
  Pal_Mem_free(name);
}
// Pages count from 0, as in the key handling, where KeyFirst goes to page 0 and KeyLast to the
// count less 1.
int SimpleLib_setCurrentPage(SimpleLib *lib, void *view, int page) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  return AppSimple_gotoPage(lib, docOf(lib, view), page);
}
int SimpleLib_setCurrentPageFromSource(SimpleLib *lib, void *view, int, int page) {
  SimpleLib_EntryLock guard(lib);
  return SimpleLib_setCurrentPage(lib, view, page);
}
// Returns 0 even when no page number could be found. The caller has to look at *page, which is
// then still -1; SimpleLib_getPageCount does the same with *count.
int SimpleLib_getCurrentPage(SimpleLib *lib, void *view, int *page) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr || page == nullptr) return Error_MissingArgument;
  *page = -1;
  AppSimple_getCurrentPageNumber(docOf(lib, view), page);
  return 0;
}
int SimpleLib_getPageCount(SimpleLib *lib, void *view, int *count) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr || count == nullptr) return Error_MissingArgument;
  *count = -1;
  AppSimple_getPageCount(docOf(lib, view), count);
  return 0;
}
int SimpleLib_getSheetStarts(SimpleLib *lib, int32_t *starts, int32_t capacity, int32_t *count) {
  SimpleLib_EntryLock guard(lib);
  // Cleared before the handle is checked, so a caller that ignores the error still sees a list of
  // no entries.
  if (count != nullptr) *count = 0;
  if (lib == nullptr) return Error_MissingArgument;
  return AppSimple_getSheetStarts(SimpleDocument_getCurrent(lib), starts, capacity, count);
}
int SimpleLib_addPage(SimpleLib *lib, intptr_t position) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_addPage(lib, (int)position) : Error_MissingArgument;
}
int SimpleLib_deletePage(SimpleLib *lib, intptr_t page) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_deletePage(lib, (int)page) : Error_MissingArgument;
}
int SimpleLib_duplicatePage(SimpleLib *lib, intptr_t page, intptr_t position) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_duplicatePage(lib, (int)page, (int)position) : Error_MissingArgument;
}
int SimpleLib_movePage(SimpleLib *lib, intptr_t page, intptr_t position) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_movePage(lib, (int)page, (int)position) : Error_MissingArgument;
}
int SimpleLib_editPage(SimpleLib *lib, int kind) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  return AppSimple_editPage(lib, kind);
}
int SimpleLib_updateToShowDocumentArea(SimpleLib *lib, int page, const BoundingBox *box, int minimum, int maximum) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  return AppSimple_updateToShowDocumentArea(SimpleDocument_getCurrent(lib), page, box, minimum, maximum);
}
// Answers twice: once through AppSimple_flowModeGetEvent and once as the return value, which is 0
// without a handle.
int SimpleLib_flowModeGetEvent(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return 0;
  AppSimple_flowModeGetEvent(lib);
  return AppSimple_flowModeOf(SimpleDocument_getCurrent(lib));
}
void SimpleLib_flowModeSetEvent(SimpleLib *lib, int mode) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_flowModeSetEvent(lib, mode);
}
void SimpleLib_flowModeSetTextSizeEvent(SimpleLib *lib, int32_t size) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_flowModeSetTextSizeEvent(lib, size);
}
void SimpleLib_setSingleViewState(SimpleLib *lib, int kind, void *state) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_setSingleViewState(lib, kind, (SimpleViewState *)state);
}
void SimpleLib_getSingleViewState(SimpleLib *lib, void **record) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_getSingleViewState(lib, record);
}
void SimpleLib_positionChanged(SimpleLib *lib, intptr_t value) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_positionChanged(lib, value);
}

/* ---- keys, pointer, focus ------------------------------------------------------------------ */

void SimpleLib_handleKeyEvent(SimpleLib *lib, int key, int value, int *out) {
  // The value goes on as the repeat count, so 0 is a fresh press. The final 0 turns generation
  // off, so a key that comes in here never asks for soft repeat events. With a null handle, out is
  // left unwritten.
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_handleKeyEvent(lib, key, value, out, 0);
}
// The result is dropped, so the caller does not learn whether the release was used. The null
// handle is checked in AppSimple_handleKeyRelease.
void SimpleLib_handleKeyRelease(SimpleLib *lib, int key) {
  SimpleLib_EntryLock guard(lib);
  int handled = 0;
  AppSimple_handleKeyRelease(lib, key, &handled);
}
int SimpleLib_enforceFocusableRectangle(SimpleLib *lib, int on) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  // Set before the call and whatever the value of on, so it records that the entry was used and
  // not that the rectangle is in force.
  lib->focusRectUsed = 1;
  return AppSimple_enforceFocusableRectangle(lib, on);
}
int SimpleLib_setFocusableRectangle(SimpleLib *lib, int x0, int y0, int x1, int y1) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  BoundingBox box = {x0, y0, x1, y1};
  // The call returns non-zero for success, which is turned round here into the 0 for success used
  // by the entries.
  return SimpleApp_Focus_setFocusableRectangle(lib, &box) ? 0 : Error_BadArgument;
}
void *SimpleLib_setPointerToFocus(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  SimpleApp_movePointerToFocus(lib);
  return nullptr;
}
int SimpleLib_registerPointerCallbacks(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return 0;
  int added = SimpleApp_registerPointerCallbacks(lib);
  // The handlers are added only when the callbacks were newly registered. A repeated call that
  // adds nothing must not put the same handlers in the list again.
  if (added) {
    Handler_add(lib, Handler_PageSizes, SimpleLib_movePointerToFocusHandler);
    Handler_add(lib, Handler_ResizeEnd, SimpleLib_movePointerToFocusHandler);
    Handler_add(lib, Handler_ZoomPan, SimpleLib_movePointerToFocusOnEndZoom);
  }
  return added;
}
void *SimpleLib_unregisterPointerCallbacks(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) {
    SimpleApp_unregisterPointerCallbacks(lib);
    Handler_remove(lib, SimpleLib_movePointerToFocusHandler);
    Handler_remove(lib, SimpleLib_movePointerToFocusOnEndZoom);
  }
  return nullptr;
}
int SimpleLib_stopStartImageAnimations(SimpleLib *lib, int start) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  return start ? SimpleApp_restartImageAnimationsInternal(lib, nullptr) : SimpleApp_stopImageAnimationsInternal(lib, nullptr);
}

/* ---- selection, clipboard, tables, search ------------------------------------------------- */

#define ENTRY(lib, call)                                                                                               \
  SimpleLib_EntryLock guard(lib);                                                                                      \
  return (lib) != nullptr ? (call) : Error_MissingArgument;

// ENTRY supplies the guard and the return statement, so it has to be the last thing in a body and
// needs no semicolon after it. The call is evaluated while the lock is held, as the guard is
// destroyed only after the result is known.
int SimpleLib_moveSelection(SimpleLib *lib, int startStep, int endStep, int report) {
  ENTRY(lib, AppSimple_moveSelection(lib, startStep, endStep, report))
}
void SimpleLib_getSelectionRegion(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_getSelectionRegion(lib);
}
int SimpleLib_cancelSelection(SimpleLib *lib) { ENTRY(lib, AppSimple_cancelSelection(lib)) }
int SimpleLib_setSelectionDimensions(SimpleLib *lib, int width, int height) {
  ENTRY(lib, AppSimple_setSelectionDimensions(lib, width, height))
}
int SimpleLib_setSelectionPosition(SimpleLib *lib, int x, int y) { ENTRY(lib, AppSimple_setSelectionPosition(lib, x, y)) }
// The order of the arguments changes on the way: end comes last here but goes before x and y in
// the call.
void SimpleLib_setSelectionPoint(SimpleLib *lib, int x, int y, int end) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr) AppSimple_setSelectionPoint(lib, end, x, y);
}
int SimpleLib_getSelectionCellFormat(SimpleLib *lib, char **text) {
  // Cleared before ENTRY, because ENTRY returns at once for a null handle and the caller would
  // otherwise read an unset pointer. SimpleLib_getSelectionText does the same.
  if (text != nullptr) *text = nullptr;
  ENTRY(lib, AppSimple_getSelectionCellFormat(lib, text))
}
int SimpleLib_setSelectionCellFormat(SimpleLib *lib, const char *text) {
  ENTRY(lib, AppSimple_setSelectionCellFormat(lib, text))
}
int SimpleLib_getSelectionText(SimpleLib *lib, char **text) {
  if (text != nullptr) *text = nullptr;
  ENTRY(lib, AppSimple_getSelectionText(lib, text))
}
int SimpleLib_setSelectionText(SimpleLib *lib, const char *text) { ENTRY(lib, AppSimple_setSelectionText(lib, text)) }
int SimpleLib_getSelectionStyle(SimpleLib *lib, char **text) { ENTRY(lib, AppSimple_getSelectionStyle(lib, text)) }
int SimpleLib_setSelectionStyle(SimpleLib *lib, const char *declarations) {
  ENTRY(lib, AppSimple_setSelectionStyle(lib, declarations))
}
int SimpleLib_copyClip(SimpleLib *lib, void *clip, intptr_t option) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr || clip == nullptr) return Error_MissingArgument;
  return AppSimple_copyClip(lib, (Clipboard_Object *)clip, (int)option);
}
// As for the insertion point, y comes counted upward from the screen's
// bottom and the document view hit-tests display points.
int SimpleLib_pasteClip(SimpleLib *lib, void *clip, intptr_t mode, int32_t x, int32_t y, intptr_t *pasted) {
  SimpleLib_EntryLock guard(lib);
  if (pasted != nullptr) *pasted = 0;
  if (lib == nullptr || clip == nullptr) return Error_MissingArgument;
  int result = 0;
  // Rows count from 0, hence the extra 1: on a screen 800 high, y = 0 becomes 799, the bottom row,
  // and y = 799 becomes 0, the top one.
  int err = AppSimple_pasteClip(lib, (Clipboard_Object *)clip, (int)mode, x, SimpleScreen_height(lib->screen) - 1 - y,
                                &result);
  // Written also when the paste failed; the value is then whatever AppSimple_pasteClip left in
  // result, or 0.
  if (pasted != nullptr) *pasted = result;
  return err;
}
int SimpleLib_setClipText(SimpleLib *lib, void *clip, const char *text) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr || clip == nullptr) return Error_MissingArgument;
  return AppSimple_setClipText(lib, (Clipboard_Object *)clip, text);
}
int SimpleLib_removeDraggedSelection(SimpleLib *lib) { ENTRY(lib, AppSimple_removeDraggedSelection(lib)) }
// The caller counts y upward from the screen's bottom; the document view
// takes display points, y downward from its top.
int SimpleLib_setInsertionPoint(SimpleLib *lib, const Point *point, int) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return Error_MissingArgument;
  // A null point is taken as 0, 0.
  int x = point != nullptr ? point->x : 0, y = point != nullptr ? point->y : 0;
  return AppSimple_setInsertionPoint(lib, x, SimpleScreen_height(lib->screen) - y);
}
int SimpleLib_getObjectAtPosition(SimpleLib *lib, int, int, int, int, void **object, void **document,
                                  BoundingBox *box, int *kind) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr || object == nullptr || document == nullptr || box == nullptr || kind == nullptr)
    return Error_MissingArgument;
  *object = nullptr;
  *document = nullptr;
  *kind = 0;
  return 0;
}
int SimpleLib_insertImage(SimpleLib *lib, Url *image) { ENTRY(lib, AppSimple_insertImage(lib, image)) }
// The address stays this method's own and is destroyed after the insertion, whether that worked or
// not. This differs from SimpleLib_loadDocument, which takes over the address it is given.
int SimpleLib_insertImageFromFilename(SimpleLib *lib, const char *name) {
  SimpleLib_EntryLock guard(lib);
  Url *url = nullptr;
  int err = Url_fromFilename(name, &url, 1);
  if (err != 0) return err;
  err = SimpleLib_insertImage(lib, url);
  Url_destroy(url);
  return err;
}
int SimpleLib_tableMergeSelectedCells(SimpleLib *lib) { ENTRY(lib, AppSimple_tableMergeSelectedCells(lib)) }
int SimpleLib_tableUnmergeSelectedCells(SimpleLib *lib) { ENTRY(lib, AppSimple_tableUnmergeSelectedCells(lib)) }
int SimpleLib_tableGetColumnSize(SimpleLib *lib, int32_t *size) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr && size != nullptr ? AppSimple_tableGetColumnSize(lib, size) : Error_MissingArgument;
}
int SimpleLib_tableGetRowSize(SimpleLib *lib, int32_t *size) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr && size != nullptr ? AppSimple_tableGetRowSize(lib, size) : Error_MissingArgument;
}
int SimpleLib_tableSetColumnSize(SimpleLib *lib, const int32_t *size) {
  ENTRY(lib, AppSimple_tableSetColumnSize(lib, size))
}
int SimpleLib_tableSetRowSize(SimpleLib *lib, const int32_t *size) { ENTRY(lib, AppSimple_tableSetRowSize(lib, size)) }
int SimpleLib_tableInsertRowColumn(SimpleLib *lib, int kind) {
  // Kinds 0x10003 to 0x10005 pass unchanged and the rest become 0x10006: 0x10004 stays, 0x10009
  // turns into 0x10006. An unknown kind therefore still inserts and is not refused.
  ENTRY(lib, AppSimple_tableInsertRowColumn(lib, kind >= 0x10003 && kind <= 0x10005 ? kind : 0x10006))
}
int SimpleLib_tableDeleteRowColumn(SimpleLib *lib, int kind) {
  // Only 0x10003 is told apart; another value, even 0, is handled as 0x10004 and deletes.
  ENTRY(lib, AppSimple_tableDeleteRowColumn(lib, kind == 0x10003 ? kind : 0x10004))
}
// The result is 0 whether or not a search was started, so it says nothing about success. The
// pointer must be to a SimpleSearch_Start.
int SimpleLib_searchStart(SimpleLib *lib, void *search) {
  SimpleLib_EntryLock guard(lib);
  if (lib != nullptr && search != nullptr) AppSimple_searchStart(lib, (SimpleSearch_Start *)search);
  return 0;
}
void SimpleLib_searchForward(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_searchForward(lib);
}
void SimpleLib_searchBack(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_searchBack(lib);
}
void SimpleLib_searchCancel(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_searchCancel(lib);
}
void SimpleLib_searchGotoPage(SimpleLib *lib, int page) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_searchGotoPage(lib, page);
}
void SimpleLib_searchSnapToResultId(SimpleLib *lib, int id) {
  SimpleLib_EntryLock guard(lib);
  AppSimple_searchSnapToResultId(lib, id);
}
void SimpleLib_snapToResult(SimpleLib *lib) {
  SimpleLib_EntryLock guard(lib);
  if (lib == nullptr) return;
  // While a search runs, its result is snapped to first, so that the pan afterwards goes to the
  // selection this leaves. Without a search the view just pans to the present selection.
  if (AppSimple_searchInProgress(lib)) AppSimple_searchSnapToResult(lib);
  AppSimple_panToSelection(lib, 10, 1);
}

/* ---- save, export, send, print ----------------------------------------------------------- */

int SimpleLib_saveDocument(SimpleLib *lib, const char *name, intptr_t, intptr_t) {
  // From here to the end a null handle gives Error_BadArgument, not the Error_MissingArgument of
  // the editing entries above. Callers that compare codes depend on the difference.
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_saveDocument(lib, name) : Error_BadArgument;
}
int SimpleLib_setDocumentSource(SimpleLib *lib, const char *name) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_setDocumentSource(lib, name) : Error_BadArgument;
}
int SimpleLib_exportDocument(SimpleLib *lib, const char *name) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_exportDocument(lib, name, 0, nullptr, 0) : Error_BadArgument;
}
// The name (8-bit) of the file to send, or null for the document's own name.
int SimpleLib_sendDocument(SimpleLib *lib, intptr_t name, intptr_t) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_sendDocument(lib, (const char *)name) : Error_BadArgument;
}
// The last parameter is ignored, as are the unnamed ones of SimpleLib_saveDocument and
// SimpleLib_sendDocument.
int SimpleLib_exportAndSendDocument(SimpleLib *lib, const char *name, intptr_t) {
  SimpleLib_EntryLock guard(lib);
  return lib != nullptr ? AppSimple_exportAndSendDocument(lib, name) : Error_BadArgument;
}

