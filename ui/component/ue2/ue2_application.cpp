/*
 * Wraps application objects of the component layer in reference-counted UE2Application handles and
 * forwards calls on them under the engine's component lock, turning interface errors into UE2Error
 * values. Events travel the other way: a sink, created when the first handler is set, is
 * registered with the application and queues what it receives to thunks, which call the handler;
 * the destroy event is the exception and is delivered directly. Posted messages have their own
 * queued callback but share the sink's records and guard. Handles sit in the client's applications
 * collection, and currentApplication is kept in step with the manager's foreground application.
 * Creation and lookup by id each hand out a reference that UE2Application_destroy must give back.
 */
#include "ui/component/ue2/ue2_application.h"

#include "libraries/core/core_slot.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/qev.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_client.h"

namespace {

/* ---- the application event sink ------------------------------------------------------ */

UE2AppEvent_Record *recordOf(void *userData) { return (UE2AppEvent_Record *)userData; }

UE2Application *handleOf(uintptr_t word) { return (UE2Application *)word; }
UE2ClientContext *clientOf(uintptr_t word) { return (UE2ClientContext *)word; }

// Thunks: the queued call's arity and the application handler's type.
void thunkPlain(uintptr_t client, uintptr_t app, void *record) {
  // The handler is read from the record when the queued call runs, not when it was queued. A
  // handler cleared in between is therefore skipped, and a replaced one gets the event with its
  // own userData.
  UE2AppEvent_Record *r = recordOf(record);
  if (r->handler != nullptr)
    ((UE2Application_Handler)r->handler)(clientOf(client), handleOf(app), r->userData);
}
// Signed values cross the queue as uintptr_t words and are narrowed again here. A code of -1 is
// widened to a word with all bits set, and the cast to int32_t gives -1 back.
void thunkStop(uintptr_t client, uintptr_t app, uintptr_t code, void *record) {
  UE2AppEvent_Record *r = recordOf(record);
  if (r->handler != nullptr)
    ((UE2Application_StopHandler)r->handler)(clientOf(client), handleOf(app), (int32_t)code, r->userData);
}
// The parameter order has to match the words that onResize passes to UE2Event_queue8: client,
// application, stage, width, height, left, top, rotation, then the record.
void thunkResize(uintptr_t client, uintptr_t app, uintptr_t stage, uintptr_t w, uintptr_t h,
                 uintptr_t l, uintptr_t t, uintptr_t rot, void *record) {
  UE2AppEvent_Record *r = recordOf(record);
  if (r->handler != nullptr)
    ((UE2Application_ResizeHandler)r->handler)(clientOf(client), handleOf(app), (int32_t)stage,
                                               (int32_t)w, (int32_t)h, (int32_t)l, (int32_t)t,
                                               (int32_t)rot, r->userData);
}
void thunkKeyboard(uintptr_t client, uintptr_t app, uintptr_t flag, uintptr_t shown, void *record) {
  UE2AppEvent_Record *r = recordOf(record);
  if (r->handler != nullptr)
    ((UE2Application_KeyboardHandler)r->handler)(clientOf(client), handleOf(app), (int32_t)flag,
                                                 (int32_t)shown, r->userData);
}
void thunkRectangle(uintptr_t client, uintptr_t app, uintptr_t w, uintptr_t h, uintptr_t l,
                    uintptr_t t, void *record) {
  UE2AppEvent_Record *r = recordOf(record);
  if (r->handler != nullptr)
    ((UE2Application_RectangleHandler)r->handler)(clientOf(client), handleOf(app), (int32_t)w,
                                                  (int32_t)h, (int32_t)l, (int32_t)t, r->userData);
}

// Indexed by the UE2AppEvent value, in the same order as Bits, so a new event needs an entry at
// the same place in both tables. The message entry is null because messages do not pass through
// the sink's queue calls; onMsgCallback reads that record's handler itself.
const UE2Event_Fn Thunks[UE2AppEvent_Count] = {
    (UE2Event_Fn)thunkPlain,    (UE2Event_Fn)thunkStop,  (UE2Event_Fn)thunkPlain,
    (UE2Event_Fn)thunkPlain,    (UE2Event_Fn)thunkResize, nullptr,
    (UE2Event_Fn)thunkPlain,    (UE2Event_Fn)thunkPlain, (UE2Event_Fn)thunkPlain,
    (UE2Event_Fn)thunkKeyboard, (UE2Event_Fn)thunkRectangle};

// Maps a UE2AppEvent index to the flag that registerEventHandler expects. setHandler combines the
// flag with ApplicationEvent_Remove when a handler is cleared.
const uint32_t Bits[UE2AppEvent_Count] = {
    ApplicationEvent_Started,    ApplicationEvent_Stopped,   ApplicationEvent_Foreground,
    ApplicationEvent_Background, ApplicationEvent_Resize,    ApplicationEvent_Message,
    ApplicationEvent_Destroy,    ApplicationEvent_Deactivate, ApplicationEvent_Activate,
    ApplicationEvent_KeyboardVisible, ApplicationEvent_ActiveRectangle};

// Event methods receive a pointer to the sink's base member, so this cast holds only while base
// stays the first member of IApplicationEventClass.
IApplicationEventClass *sinkOf(IUnknownBaseClass *o) { return (IApplicationEventClass *)o; }

// Whether the event is to be queued: the handle and the event's handler set.
UE2AppEvent_Record *wanted(IApplicationEventClass *s, int event) {
  // UE2Application_destroy sets application to null before it drops the sink, so an event that
  // arrives after that is not queued for a dying handle.
  if (s == nullptr || s->application == nullptr) return nullptr;
  UE2AppEvent_Record *r = &s->records[event];
  // The thunk doubles as the mark that a handler is set: setHandler fills and clears the two
  // together. The message record keeps a null thunk even with a handler, so it would be refused
  // here.
  return r->thunk != nullptr ? r : nullptr;
}

// The leading arguments shared by the queue calls. The cleanup and the thunk go by address, as
// fields of the record, and the client and application are the first two words that a thunk
// receives.
#define SINK_ARGS(s, r) \
  (s)->base.context, &(s)->base, &(r)->cleanup, &(r)->thunk, (uintptr_t)(s)->client, \
      (uintptr_t)(s)->application

// Serves the events without values of their own. The digit in the queue function's name counts the
// words handed to the thunk, client and application included: 2 here, 3 with a stop code, 8 for a
// resize.
void queuePlain(IUnknownBaseClass *o, int event) {
  IApplicationEventClass *s = sinkOf(o);
  UE2AppEvent_Record *r = wanted(s, event);
  if (r != nullptr) UE2Event_queue2(SINK_ARGS(s, r), &s->guard, &r->self);
}

void onStarted(IUnknownBaseClass *o) { queuePlain(o, UE2AppEvent_Start); }
void onStopped(IUnknownBaseClass *o, int32_t code) {
  IApplicationEventClass *s = sinkOf(o);
  UE2AppEvent_Record *r = wanted(s, UE2AppEvent_Stop);
  if (r != nullptr) UE2Event_queue3(SINK_ARGS(s, r), (uintptr_t)code, &s->guard, &r->self);
}
// Runs the handler at once on the calling thread instead of queueing it, because
// UE2Application_destroy goes on to free the handle and a later call would find it gone.
void onDestroy(IUnknownBaseClass *o) {
  IApplicationEventClass *s = sinkOf(o);
  if (s == nullptr) return;
  UE2AppEvent_Record *r = &s->records[UE2AppEvent_Destroy];
  UE2Event_SyncData_lock(&s->guard, 1);
  // Holding the guard across the check and the call keeps setHandler, which changes the record
  // under the same guard, from swapping the handler or its userData halfway.
  if (!s->guard.destroyed && r->handler != nullptr)
    ((UE2Application_Handler)r->handler)(s->client, s->application, r->userData);
  UE2Event_SyncData_lock(&s->guard, 0);
}
void onForeground(IUnknownBaseClass *o, IApplicationClass *) { queuePlain(o, UE2AppEvent_Foreground); }
void onBackground(IUnknownBaseClass *o, IApplicationClass *) { queuePlain(o, UE2AppEvent_Background); }

// Yields null when the handle has no application or the lookup fails, so both callers pass the
// result straight on to the IScreen functions.
IScreenClass *screenOf(UE2Application *app) {
  if (app == nullptr || app->application == nullptr) return nullptr;
  IScreenClass *screen = nullptr;
  IErrorClass *e = IApplication_methods(app->application)->getScreen(app->application, &screen);
  IUnknown_release(e);
  // The error has already been released, so the pointer is only compared with null and must not be
  // read here.
  return e == nullptr ? screen : nullptr;
}

void onResize(IUnknownBaseClass *o, int32_t stage, int32_t w, int32_t h, int32_t l, int32_t t,
              int32_t rot) {
  IApplicationEventClass *s = sinkOf(o);
  UE2AppEvent_Record *r = wanted(s, UE2AppEvent_Resize);
  // Leaving before the block matters: without a queued call no cleanup would run, and nothing
  // would let the screen updates go again.
  if (r == nullptr) return;
  // Screen updates wait until the handler has run (the cleanup lets them go).
  IScreen_blockUpdates(screenOf(s->application));
  // The resize record carries IApplicationEventClass_onResizeDestroy as its cleanup, which is the
  // counterpart of the block taken just above. Adding an early return between the two steps would
  // leave the screen blocked.
  UE2Event_queue8(SINK_ARGS(s, r), (uintptr_t)stage, (uintptr_t)w, (uintptr_t)h, (uintptr_t)l,
                  (uintptr_t)t, (uintptr_t)rot, &s->guard, &r->self);
}
void onDeactivate(IUnknownBaseClass *o) { queuePlain(o, UE2AppEvent_Deactivate); }
void onActivate(IUnknownBaseClass *o) { queuePlain(o, UE2AppEvent_Activate); }
// Queues four words, so flag and shown reach thunkKeyboard behind the client and the application,
// in that order.
void onKeyboardVisible(IUnknownBaseClass *o, int32_t flag, int32_t shown) {
  IApplicationEventClass *s = sinkOf(o);
  UE2AppEvent_Record *r = wanted(s, UE2AppEvent_KeyboardVisible);
  if (r != nullptr)
    UE2Event_queue4(SINK_ARGS(s, r), (uintptr_t)flag, (uintptr_t)shown, &s->guard, &r->self);
}
// Queues six words: client, application, width, height, left and top. Unlike a resize, this
// neither blocks screen updates nor has a cleanup.
void onActiveRectangle(IUnknownBaseClass *o, int32_t w, int32_t h, int32_t l, int32_t t) {
  IApplicationEventClass *s = sinkOf(o);
  UE2AppEvent_Record *r = wanted(s, UE2AppEvent_ActiveRectangle);
  if (r != nullptr)
    UE2Event_queue6(SINK_ARGS(s, r), (uintptr_t)w, (uintptr_t)h, (uintptr_t)l, (uintptr_t)t,
                    &s->guard, &r->self);
}

// Finalises only the guard. The client and application pointers in the sink are plain back
// references that it does not own.
void sinkDestructor(IUnknownBaseClass *o) { UE2Event_SyncData_finalise(&sinkOf(o)->guard); }

/* ---- handles -------------------------------------------------------------------------- */

Kelda_Context *engine(UE2ClientContext *client) { return client != nullptr ? client->engine : nullptr; }

// The self field equals the handle's address from the end of creation until destruction clears it.
// A zeroed or half-built handle is therefore refused as well as a null one.
bool stale(UE2Application *app) {
  return app == nullptr || app->self != app || app->client == nullptr || app->application == nullptr;
}

// Accepts the handles that stale() refuses, null included. The error is tied to a client only when
// there is a handle to read it from.
UE2Error *staleError(UE2Application *app) {
  return UE2Error_createErrorNum(app != nullptr ? app->client : nullptr, UE2Error_InvalidHandle);
}

IApplication_Methods *slots(UE2Application *app) { return IApplication_methods(app->application); }

// Callers treat the component as borrowed and never release it. A null result means that the
// client has no application manager, and they handle that in different ways.
IApplicationMgrClass *managerOf(UE2ClientContext *client) {
  return (IApplicationMgrClass *)UE2Client_getComponent(client, IApplicationMgrClass_ID);
}

// Reads app->client without a check, so callers must have ruled out a null handle first.
UE2Error *fromInterface(UE2Application *app, IErrorClass *e) {
  return UE2Error_fromInterface(app->client, e);
}

// Makes the client's current application the handle of the manager's
// foreground application, or none.
void recomputeCurrent(UE2ClientContext *client) {
  if (client == nullptr) return;
  IApplicationMgrClass *m = managerOf(client);
  // Cleared before the search, so the client ends up with no current application when the manager
  // is missing, nothing is in the foreground, or the foreground application has no handle in the
  // collection.
  client->currentApplication = nullptr;
  if (m == nullptr) return;
  Comp_lock(client->engine);
  // The pointer comes with a reference, which is given back after the loop. Holding it keeps the
  // object alive while its address is compared with the handles.
  IApplicationClass *fg = IApplicationMgr_methods(m)->getForeground(m);
  for (int i = 0; fg != nullptr && i < Collection_getCount(client->applications); i++) {
    UE2Application *h = (UE2Application *)Collection_get(client->applications, i);
    if (h->application == fg) client->currentApplication = h;
  }
  IUnknown_release(fg);
  Comp_unlock(client->engine);
}

/* ---- messages ------------------------------------------------------------------------- */

typedef struct Message {
  // Passed back to the handler and to the cleanup as it was given to UE2Application_postMsg. The
  // message takes no reference on the handle, only on the sink.
  UE2Application *app;
  uintptr_t first, second;
  // May be null. It gets the same two words as the handler, which lets the poster free whatever
  // they point to.
  UE2Application_MsgCleanup cleanup;
  IApplicationEventClass *sink; // one reference, taken when posted
} Message;

// Delivers a posted message. The record is looked up at this moment, so a handler set after the
// post still receives the message, and one cleared since then leaves it to the cleanup alone.
void onMsgCallback(void *data) {
  Message *m = (Message *)data;
  IApplicationEventClass *s = m->sink;
  UE2AppEvent_Record *r = &s->records[UE2AppEvent_Message];
  UE2Event_SyncData_lock(&s->guard, 1);
  if (!s->guard.destroyed && r->handler != nullptr)
    ((UE2Application_MsgHandler)r->handler)(m->app, m->first, m->second, r->userData);
  UE2Event_SyncData_lock(&s->guard, 0);
}

// Disposes of a message whether or not it was delivered. UE2Application_postMsg also calls it
// directly for a message without a sink, which is why the sink may be null here but not in
// onMsgCallback.
void onMsgCleanup(void *data) {
  Message *m = (Message *)data;
  if (m->cleanup != nullptr) m->cleanup(m->app, m->first, m->second);
  if (m->sink != nullptr) {
    // Copied out first, because releasing the sink may free it and the unlock still needs the
    // context.
    Kelda_Context *ctx = m->sink->base.context;
    Comp_lock(ctx);
    IUnknown_release(m->sink);
    Comp_unlock(ctx);
  }
  Pal_Mem_free(m);
}

/* ---- handler setters -------------------------------------------------------------------- */

UE2Error *setHandler(UE2Application *app, int event, UE2Event_Fn handler, void *userData) {
  if (app == nullptr || app->client == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  if (stale(app)) return staleError(app);
  Kelda_Context *ctx = engine(app->client);
  Comp_lock(ctx);
  // The sink is made on first use and then serves all events of the handle. Doing this under the
  // component lock keeps two threads from each creating one.
  if (app->sink == nullptr) {
    app->sink = IApplicationEventClass_new(ctx);
    if (app->sink != nullptr) {
      app->sink->client = app->client;
      app->sink->application = app;
    }
  }
  IApplicationEventClass *s = app->sink;
  // An extra reference for the rest of this function, so the sink stays valid while the component
  // lock is released. It is dropped after the registration below.
  IUnknown_addRef(s);
  Comp_unlock(ctx);
  if (s == nullptr) return UE2Error_createOutOfMemory(app->client);
  UE2AppEvent_Record *r = &s->records[event];
  // The three fields change together under the guard, so onMsgCallback and onDestroy never pair a
  // new handler with old userData. The component lock is not held meanwhile.
  UE2Event_SyncData_lock(&s->guard, 1);
  r->handler = handler;
  r->userData = handler != nullptr ? userData : nullptr;
  // A null thunk makes wanted() drop the event before anything is queued.
  r->thunk = handler != nullptr ? Thunks[event] : nullptr;
  UE2Event_SyncData_lock(&s->guard, 0);
  // Setting a start handler gives just ApplicationEvent_Started, while clearing it gives the same
  // flag joined with ApplicationEvent_Remove.
  uint32_t mask = Bits[event] | (handler == nullptr ? (uint32_t)ApplicationEvent_Remove : 0u);
  Comp_lock(ctx);
  // Registered only after the record is filled, so an event raised straight away already finds its
  // handler. When clearing, the record is emptied first, so an event that slips in before the
  // removal is ignored.
  IErrorClass *e = slots(app)->registerEventHandler(app->application, mask, &s->base);
  IUnknown_release(s);
  Comp_unlock(ctx);
  // Clearing a handler that was never set is no failure.
  if (e != nullptr && handler == nullptr && IErrorClass_getNumber(e) == Application_Err_NotRegistered) {
    IUnknown_release(e);
    e = nullptr;
  }
  return fromInterface(app, e);
}

} // namespace

/* ---- the sink ---------------------------------------------------------------------------- */

IApplicationEventClass *IApplicationEventClass_new(Kelda_Context *ctx) {
  // Zeroed memory matters here: the records start without handler, thunk or cleanup, and the
  // client and application stay null until setHandler fills them in.
  IApplicationEventClass *s = (IApplicationEventClass *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return nullptr;
  // The method table is stored inside the sink itself and lives exactly as long as the sink does.
  IApplicationEvent_Methods *t = (IApplicationEvent_Methods *)s->table;
  // The 13 slots are the three of IUnknown plus the ten event methods set below. A method added to
  // the interface without enlarging the table stops the build here.
  static_assert(sizeof(IApplicationEvent_Methods) == sizeof s->table, "13 slots");
  t->unknown.queryInterface = nullptr;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  t->onStarted = onStarted;
  t->onStopped = onStopped;
  t->onDestroy = onDestroy;
  t->onForeground = onForeground;
  t->onBackground = onBackground;
  t->onResize = onResize;
  t->onDeactivate = onDeactivate;
  t->onActivate = onActivate;
  t->onKeyboardVisible = onKeyboardVisible;
  t->onActiveRectangle = onActiveRectangle;
  s->base.methodTable = &t->unknown;
  s->base.methodCount = IApplicationEvent_SlotCount;
  // This first reference belongs to the caller. setHandler keeps it in app->sink, and
  // UE2Application_destroy gives it back.
  s->base.refCount = 1;
  s->base.interfaceId = IApplicationEventClass_ID;
  s->base.context = ctx;
  UE2Event_SyncData_initialise(ctx, &s->guard);
  s->base.destructor = sinkDestructor;
  // The queue calls take the address of self, and the thunks get the record as their last
  // argument, so each record has to hold its own address. A sink must not be copied or moved in
  // memory after this.
  for (UE2AppEvent_Record &r : s->records) r.self = &r;
  // Resize is the only event with a cleanup, because it is the only one that takes something, the
  // block on screen updates, that has to be undone.
  s->records[UE2AppEvent_Resize].cleanup = (UE2Event_Fn)IApplicationEventClass_onResizeDestroy;
  if (ctx != nullptr) {
    int err = Pal_Thread_mutexInit(ctx, &s->base.mutex);
    if (err != 0) {
      // The object is not handed out yet, so it is taken apart by hand: the guard is finalised
      // first, then the memory is freed. The caller sees only null.
      sinkDestructor(&s->base);
      Pal_Mem_free(s);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      return nullptr;
    }
  }
  return s;
}

// Cleanup of a queued resize. It receives the same eight words as the thunk but needs only the
// client and the application; the rest stay unnamed so that the signature fits.
void IApplicationEventClass_onResizeDestroy(uintptr_t client, uintptr_t application, uintptr_t,
                                            uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                            void *) {
  Kelda_Context *ctx = engine(clientOf(client));
  Comp_lock(ctx);
  IScreenClass *screen = screenOf(handleOf(application));
  // Updates are let go before the redraw below, so that the redraw is not held back by the block
  // that onResize placed.
  IScreen_unblockUpdates(screen);
  // Where the GPU composes the screen its pixel buffer lacks the GPU's
  // layers: the product draws the whole screen by its own road then.
  Quarel_Context *core = ctx != nullptr ? ctx->core : nullptr;
  // The whole chain must hold, down to a redraw handler installed by the host. If any link is
  // missing, the screen component redraws itself instead.
  if (Gpu_isEnabled() && core != nullptr && Core_hostSlot(core)->hooks != nullptr &&
      Core_hostSlot(core)->hooks->handlers.redraw != nullptr)
    QevScreen_redraw(core, 0);
  else
    IScreen_redraw(screen);
  Comp_unlock(ctx);
}

/* ---- creation and life ---------------------------------------------------------------------- */

UE2Error *UE2Application_create(UE2ClientContext *client, const char *name, int32_t id,
                                UE2Application **out) {
  if (out != nullptr) *out = nullptr;
  if (client == nullptr || name == nullptr || out == nullptr)
    return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  // A non-zero id identifies an application within the client. Creating id 7 twice returns the
  // same handle with references at 2, and the second name is ignored. An id of 0 skips the search
  // and makes a new application each time.
  if (id != 0) {
    for (int i = 0; i < Collection_getCount(client->applications); i++) {
      UE2Application *h = (UE2Application *)Collection_get(client->applications, i);
      int32_t known = 0;
      // A lookup error is thrown away on purpose: known then stays 0, which cannot match, because
      // the id is not 0 here.
      UE2Error_destroy(UE2Application_getID(h, &known));
      if (known == id) {
        h->references++;
        *out = h;
        return nullptr;
      }
    }
  }
  IApplicationMgrClass *m = managerOf(client);
  if (m == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = client->engine;
  Comp_lock(ctx);
  IApplicationClass *a = IApplicationMgr_methods(m)->createApplication(m, name, id);
  Comp_unlock(ctx);
  UE2Application *h = a != nullptr ? (UE2Application *)Pal_Mem_calloc(1, sizeof *h) : nullptr;
  // A handle that cannot be listed is given up, since lookups by id, recomputeCurrent and
  // UE2Application_finaliseAll find handles only through the collection.
  if (h != nullptr && (client->applications == nullptr || Collection_add(client->applications, h) != 0)) {
    Pal_Mem_free(h);
    h = nullptr;
  }
  // Reached when the application, the handle or its place in the collection could not be had. An
  // application that was created is taken out of the manager and released, so a failed call leaves
  // nothing behind.
  if (h == nullptr) {
    if (a != nullptr) {
      Comp_lock(ctx);
      IApplicationMgr_methods(m)->removeApplication(m, a);
      IUnknown_release(a);
      Comp_unlock(ctx);
    }
    return UE2Error_createOutOfMemory(client);
  }
  h->client = client;
  // Together with client and application, this is what makes stale() accept the handle.
  h->self = h;
  h->references = 1;
  h->application = a;
  // The first handle becomes current without being sent to the foreground. Later ones leave the
  // current application as it is.
  if (client->currentApplication == nullptr) client->currentApplication = h;
  *out = h;
  return nullptr;
}

void UE2Application_destroy(UE2Application *app) {
  // Only the call that brings the count to 0 goes further. With references at 2, the first call
  // just lowers it to 1 and the handle stays usable.
  if (app == nullptr || --app->references > 0) return;
  UE2ClientContext *client = app->client;
  Kelda_Context *ctx = engine(client);
  if (client != nullptr && ctx != nullptr && app->application != nullptr) {
    IApplicationClass *a = app->application;
    Comp_lock(ctx);
    // Done while the sink is still registered and still knows the handle, so that a destroy event
    // raised by this call can reach its handler.
    IApplication_methods(a)->destroy(a);
    Comp_unlock(ctx);
    IApplicationEventClass *s = app->sink;
    if (s != nullptr) {
      Comp_lock(ctx);
      // From here on wanted() refuses events, even if one arrives before the registration is
      // removed on the next line.
      s->application = nullptr;
      IUnknown_release(IApplication_methods(a)->registerEventHandler(a, ApplicationEvent_RemoveAll, &s->base));
      Comp_unlock(ctx);
      UE2Event_SyncData_destroy(&s->guard);
      Comp_lock(ctx);
      // Gives back the handle's own reference. Messages that are still queued hold references of
      // their own, so the sink may live on until the last of them is cleaned up.
      IUnknown_release(s);
      Comp_unlock(ctx);
      app->sink = nullptr;
    }
    IApplicationMgrClass *m = managerOf(client);
    Comp_lock(ctx);
    // The manager lets go of the application before the reference obtained at creation is
    // released, so the pointer is still valid for this call.
    if (m != nullptr) IApplicationMgr_methods(m)->removeApplication(m, a);
    IUnknown_release(a);
    Comp_unlock(ctx);
    app->application = nullptr;
  }
  if (client != nullptr) {
    // Taken out of the collection before recomputeCurrent runs, so that the search cannot pick the
    // handle that is about to be freed.
    Collection_remove(client->applications, app);
    if (client->currentApplication == app) client->currentApplication = nullptr;
    recomputeCurrent(client);
  }
  app->self = nullptr;
  Pal_Mem_free(app);
}

// Finding nothing is not an error: the result is null and *out stays null, so callers must test
// *out. A match takes a reference that the caller gives back with UE2Application_destroy.
UE2Error *UE2Application_getApplicationById(UE2ClientContext *client, int32_t id, UE2Application **out) {
  if (out != nullptr) *out = nullptr;
  if (client == nullptr || out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  // Applications created with id 0 cannot be found this way; handles whose id cannot be read also
  // report 0.
  if (id == 0) return nullptr;
  for (int i = 0; i < Collection_getCount(client->applications); i++) {
    UE2Application *h = (UE2Application *)Collection_get(client->applications, i);
    int32_t known = 0;
    UE2Error_destroy(UE2Application_getID(h, &known));
    if (known == id) {
      h->references++;
      *out = h;
      break;
    }
  }
  return nullptr;
}

// Takes no reference, unlike the lookup by id, so the caller must not destroy the result on the
// strength of this call.
UE2Application *UE2Application_getCurrentApp(UE2ClientContext *client) {
  return client != nullptr ? (UE2Application *)client->currentApplication : nullptr;
}
UE2ClientContext *UE2Application_getClientContext(UE2Application *app) {
  return app != nullptr ? app->client : nullptr;
}
void UE2Application_setUserData(UE2Application *app, void *data) {
  if (app != nullptr) app->userData = data;
}
// Gives the pointer both as the result and through out, which may be null. With a null handle *out
// is left untouched rather than cleared.
void *UE2Application_getUserData(UE2Application *app, void **out) {
  void *data = app != nullptr ? app->userData : nullptr;
  if (out != nullptr && app != nullptr) *out = data;
  return data;
}

// The result runs opposite to a truth value: 0 means started and 1 means not started. A handle
// without an application also counts as 1.
int UE2Application_getState(UE2Application *app) {
  if (app == nullptr || app->application == nullptr) return 1;
  Comp_lock(engine(app->client));
  int started = slots(app)->getStarted(app->application);
  Comp_unlock(engine(app->client));
  return started ? 0 : 1;
}

UE2Error *UE2Application_start(UE2Application *app, int foreground) {
  if (stale(app)) return staleError(app);
  Kelda_Context *ctx = engine(app->client);
  Comp_lock(ctx);
  IErrorClass *e = nullptr;
  // The test and the start share one lock, so two threads cannot both find the application stopped
  // and start it twice.
  bool already = slots(app)->getStarted(app->application) != 0;
  if (!already) e = slots(app)->start(app->application);
  Comp_unlock(ctx);
  // Returns before the foreground request, so starting a running application does not bring it
  // forward even when foreground is set.
  if (already) return UE2Error_createErrorNum(app->client, UE2Error_AlreadyStarted);
  if (foreground) UE2Error_destroy(UE2Application_sendForeground(app));
  return fromInterface(app, e);
}

UE2Error *UE2Application_stop(UE2Application *app) {
  if (stale(app)) return staleError(app);
  Kelda_Context *ctx = engine(app->client);
  Comp_lock(ctx);
  IErrorClass *e = nullptr;
  bool started = slots(app)->getStarted(app->application) != 0;
  if (started) e = slots(app)->stop(app->application);
  Comp_unlock(ctx);
  if (!started) return UE2Error_createErrorNum(app->client, UE2Error_NotStarted);
  // Stopping may change which application is in the foreground, so the current one is worked out
  // again. This happens after the unlock, since recomputeCurrent takes the lock itself, and only
  // when the stop succeeded.
  if (e == nullptr) recomputeCurrent(app->client);
  return fromInterface(app, e);
}

// Makes the handle current without asking the manager which application it chose. The manager's
// own error is released and not reported, and a missing manager returns no error but leaves
// currentApplication alone.
UE2Error *UE2Application_sendForeground(UE2Application *app) {
  if (stale(app)) return staleError(app);
  IApplicationMgrClass *m = managerOf(app->client);
  if (m == nullptr) return nullptr;
  Kelda_Context *ctx = engine(app->client);
  Comp_lock(ctx);
  IUnknown_release(IApplicationMgr_methods(m)->setForeground(m, app->application));
  Comp_unlock(ctx);
  app->client->currentApplication = app;
  return nullptr;
}

/* ---- calls on the interface ---------------------------------------------------------------- */

#define LOCKED(app, expr)                     \
  do {                                        \
    Kelda_Context *ctx_ = engine((app)->client); \
    Comp_lock(ctx_);                          \
    expr;                                     \
    Comp_unlock(ctx_);                        \
  } while (0)

// Sets the pattern for the getters that follow: the output is cleared first, so it has a defined
// value on failure, then the handle is tested, and only then is a missing output pointer reported,
// because that error needs the handle's client.
UE2Error *UE2Application_getID(UE2Application *app, int32_t *id) {
  if (id != nullptr) *id = 0;
  if (stale(app)) return staleError(app);
  if (id == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  LOCKED(app, *id = slots(app)->getID(app->application));
  return nullptr;
}

UE2Error *UE2Application_getName(UE2Application *app, char **name) {
  if (name != nullptr) *name = nullptr;
  if (stale(app)) return staleError(app);
  if (name == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  LOCKED(app, *name = slots(app)->getName(app->application));
  // The interface reports no reason for a missing name, so null is taken to mean that memory ran
  // out.
  return *name != nullptr ? nullptr : UE2Error_createOutOfMemory(app->client);
}

UE2Error *UE2Application_setMainPanelInterface(UE2Application *app, IUnknownBaseClass *panel) {
  if (stale(app)) return staleError(app);
  // A null panel is ignored without an error, so the main panel cannot be removed through this
  // call.
  if (panel == nullptr) return nullptr;
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->setMainPanel(app->application, panel));
  return fromInterface(app, e);
}

UE2Error *UE2Application_setMainWindow(UE2Application *app, void *window) {
  if (stale(app)) return staleError(app);
  // The control layer reads the window handle's interface; a handle
  // without a client, or without one, does nothing.
  UE2Handle *h = (UE2Handle *)window;
  if (h == nullptr || h->client == nullptr || app->client->features.handleInterface == nullptr) return nullptr;
  // Turns the window handle into its interface object. A null result ends quietly in the call
  // below.
  IUnknownBaseClass *panel = app->client->features.handleInterface(window);
  return UE2Application_setMainPanelInterface(app, panel);
}

// Has no way to report an error: a stale handle, a missing main panel and a control layer without
// fromInterface all give null.
void *UE2Application_getMainWindow(UE2Application *app) {
  if (stale(app)) return nullptr;
  IUnknownBaseClass *panel = nullptr;
  LOCKED(app, panel = slots(app)->getMainPanel(app->application));
  if (panel == nullptr || app->client->features.fromInterface == nullptr) return nullptr;
  return app->client->features.fromInterface(app, panel, 0x1060019);
}

UE2Error *UE2Application_resumeRedraw(UE2Application *app) {
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->resumeRedraw(app->application));
  return fromInterface(app, e);
}
UE2Error *UE2Application_suspendRedraw(UE2Application *app) {
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->suspendRedraw(app->application));
  return fromInterface(app, e);
}
UE2Error *UE2Application_loadModel(UE2Application *app, const char *file) {
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->loadModel(app->application, file));
  return fromInterface(app, e);
}
UE2Error *UE2Application_loadTheme(UE2Application *app, const char *file) {
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->loadTheme(app->application, file));
  return fromInterface(app, e);
}
UE2Error *UE2Application_setResourcePath(UE2Application *app, const char *path) {
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->setResourcePath(app->application, path));
  return fromInterface(app, e);
}
UE2Error *UE2Application_setResourceLocale(UE2Application *app, const char *locale) {
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->setResourceLocale(app->application, locale));
  return fromInterface(app, e);
}
UE2Error *UE2Application_getResourceString(UE2Application *app, int32_t id, char **out) {
  if (out != nullptr) *out = nullptr;
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->getResourceString(app->application, id, out));
  return fromInterface(app, e);
}
UE2Error *UE2Application_getModelInt(UE2Application *app, const char *control, const char *property,
                                     int32_t *out) {
  if (out != nullptr) *out = 0;
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->getModelInt(app->application, control, property, out));
  return fromInterface(app, e);
}
// A shortcut that drops the error and returns 0, so a property that holds 0 and one that could not
// be read look the same. Use UE2Application_getModelInt where the difference matters.
int32_t UE2Application_modelInt(UE2Application *app, const char *control, const char *property) {
  int32_t value = 0;
  UE2Error *e = UE2Application_getModelInt(app, control, property, &value);
  if (e != nullptr) {
    UE2Error_destroy(e);
    return 0;
  }
  return value;
}
UE2Error *UE2Application_getModelString(UE2Application *app, const char *control,
                                        const char *property, char **out) {
  if (out != nullptr) *out = nullptr;
  if (stale(app)) return staleError(app);
  if (out == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  LOCKED(app, *out = slots(app)->getModelString(app->application, control, property));
  // The interface returns only a string or null, so every miss is reported as Error_NotFound,
  // whether the control or the property was at fault.
  return *out != nullptr ? nullptr : UE2Error_createErrorNum(app->client, Error_NotFound);
}
UE2Error *UE2Application_getResourceDefinition(UE2Application *app, const char *name, int32_t index,
                                               char **out) {
  if (out != nullptr) *out = nullptr;
  if (stale(app)) return staleError(app);
  // A null out is let through without an error here, unlike in UE2Application_getModelString.
  if (out == nullptr) return nullptr;
  LOCKED(app, *out = slots(app)->getResourceDefinition(app->application, name, index));
  return *out != nullptr ? nullptr : UE2Error_createErrorNum(app->client, UE2Error_Unknown);
}
UE2Error *UE2Application_getResourceControl(UE2Application *app, const char *name, int32_t index,
                                            void **out) {
  if (out != nullptr) *out = nullptr;
  if (stale(app)) return staleError(app);
  IUnknownBaseClass *control = nullptr;
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->getResourceControl(app->application, name, index, &control));
  // Also taken when the call succeeded but there is no control or nowhere to put the handle. The
  // control's reference still has to be given back, under the component lock.
  if (e != nullptr || control == nullptr || out == nullptr) {
    if (control != nullptr) LOCKED(app, IUnknown_release(control));
    return fromInterface(app, e);
  }
  // The control layer makes a handle for the control, chosen by the control's own interface id.
  // Without that function no handle can be made, and the call ends in the out-of-memory error.
  void *handle = nullptr;
  if (app->client->features.fromInterface != nullptr)
    handle = app->client->features.fromInterface(app, control, control->interfaceId);
  // The reference from the lookup is dropped whether or not a handle was made, so it does not leak
  // on failure.
  LOCKED(app, IUnknown_release(control));
  if (handle == nullptr) return UE2Error_createOutOfMemory(app->client);
  *out = handle;
  return nullptr;
}
UE2Error *UE2Application_load(UE2Application *app, const char *url,
                              UE2Application_LoadCallback callback, void *userData) {
  if (stale(app) || callback == nullptr) return staleError(app);
  IUnknownBaseClass *control = nullptr;
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->load(app->application, url, &control));
  if (e != nullptr) return fromInterface(app, e);
  void *handle = nullptr;
  if (control != nullptr && app->client->features.fromInterface != nullptr)
    handle = app->client->features.fromInterface(app, control, control->interfaceId);
  if (control != nullptr) LOCKED(app, IUnknown_release(control));
  if (handle == nullptr) return UE2Error_createOutOfMemory(app->client);
  // Called before this function returns, on the caller's thread and without the component lock, so
  // the callback may use the handle functions itself. Failures never reach it; they come back only
  // as the returned error.
  callback(app->client, app, 1, handle, userData);
  return nullptr;
}
UE2Error *UE2Application_createNewControl(UE2Application *app, InterfaceID id, const char *name,
                                          int32_t argument, int32_t x, int32_t y,
                                          IUnknownBaseClass **out) {
  if (out != nullptr) *out = nullptr;
  if (app == nullptr || app->application == nullptr || app->client == nullptr || out == nullptr)
    return UE2Error_createErrorNum(app != nullptr ? app->client : nullptr, UE2Error_BadArgument);
  // The interface takes argument before name, the reverse of this function's own order, so keep
  // the swap when editing the call.
  LOCKED(app, *out = slots(app)->createControl(app->application, id, argument, name, x, y));
  return *out != nullptr ? nullptr : UE2Error_createErrorNum(app->client, UE2Error_CreateFailed);
}
UE2Error *UE2Application_getDimensions(UE2Application *app, int32_t *width, int32_t *height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (stale(app)) return staleError(app);
  // Both pointers are required. Passing only one gives an error, with the one that was passed set
  // to 0.
  if (width == nullptr || height == nullptr)
    return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->getDimensions(app->application, width, height));
  return fromInterface(app, e);
}
UE2Error *UE2Application_getRotation(UE2Application *app, int32_t *rotation) {
  if (rotation != nullptr) *rotation = 0;
  if (stale(app)) return staleError(app);
  if (rotation == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  int32_t r = 0;
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->getRotation(app->application, &r));
  // Only 1 to 4 are passed on. A 3 stays 3, while a 5 or a -1 becomes 0, the same value the caller
  // sees after an error.
  if (e == nullptr) *rotation = r >= 1 && r <= 4 ? r : 0;
  return fromInterface(app, e);
}
UE2Error *UE2Application_getScreenMode(UE2Application *app, int32_t *mode) {
  if (mode != nullptr) *mode = 0;
  if (stale(app)) return staleError(app);
  if (mode == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  // The interface hands back the mode directly and has no error to convert, so a valid handle and
  // pointer always lead to success.
  LOCKED(app, *mode = slots(app)->getScreenMode(app->application));
  return nullptr;
}
UE2Error *UE2Application_setScreenMode(UE2Application *app, int32_t mode) {
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->setScreenMode(app->application, mode));
  return fromInterface(app, e);
}
UE2Error *UE2Application_getStereoDepth(UE2Application *app, int32_t *depth) {
  if (depth != nullptr) *depth = 0;
  if (stale(app)) return staleError(app);
  if (depth == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_BadArgument);
  LOCKED(app, *depth = slots(app)->getStereoDepth(app->application));
  return nullptr;
}
UE2Error *UE2Application_setStereoDepth(UE2Application *app, int32_t depth) {
  if (stale(app)) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = slots(app)->setStereoDepth(app->application, depth));
  return fromInterface(app, e);
}

/* ---- calls on other components -------------------------------------------------------------- */

UE2Error *UE2Application_resizeScreen(UE2Application *app, int32_t width, int32_t height,
                                      int32_t left, int32_t top, int32_t rotation) {
  // Tests only the handle and its client. A missing manager gets its own error,
  // UE2Error_NoComponent, where the orientation and full-screen calls below report an invalid
  // handle.
  if (app == nullptr || app->client == nullptr) return staleError(app);
  IApplicationMgrClass *m = managerOf(app->client);
  if (m == nullptr) return UE2Error_createErrorNum(app->client, UE2Error_NoComponent);
  IErrorClass *e = nullptr;
  LOCKED(app, e = IApplicationMgr_methods(m)->resizeScreen(m, app->application, width, height,
                                                            left, top, rotation));
  return fromInterface(app, e);
}
// The request goes to the manager without naming an application; the handle only leads to the
// client. UE2Application_setFullScreen works the same way.
UE2Error *UE2Application_setRequestedOrientation(UE2Application *app, int32_t orientation) {
  IApplicationMgrClass *m = app != nullptr ? managerOf(app->client) : nullptr;
  if (m == nullptr) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = IApplicationMgr_methods(m)->setRequestedOrientation(m, orientation));
  return fromInterface(app, e);
}
UE2Error *UE2Application_setFullScreen(UE2Application *app, int32_t flag) {
  IApplicationMgrClass *m = app != nullptr ? managerOf(app->client) : nullptr;
  if (m == nullptr) return staleError(app);
  IErrorClass *e = nullptr;
  LOCKED(app, e = IApplicationMgr_methods(m)->setFullScreen(m, flag));
  return fromInterface(app, e);
}
// Returns nothing, so a null handle or a missing manager makes the call do nothing without notice.
// The same holds for the screenshot and drag calls below.
void UE2Application_requestKeypress(UE2Application *app, int32_t key) {
  IApplicationMgrClass *m = app != nullptr ? managerOf(app->client) : nullptr;
  if (m != nullptr) LOCKED(app, IApplicationMgr_methods(m)->requestKeypress(m, key));
}
void UE2Application_takeScreenshot(UE2Application *app, const char *file) {
  IApplicationMgrClass *m = app != nullptr ? managerOf(app->client) : nullptr;
  if (m != nullptr) LOCKED(app, IApplicationMgr_methods(m)->takeScreenshot(m, file));
}
void UE2Application_cancelDrag(UE2Application *app) {
  // Dragging belongs to the control manager, so this looks up a different component from the calls
  // above.
  IUnknownBaseClass *cm = app != nullptr ? UE2Client_getComponent(app->client, IControlMgr_ID) : nullptr;
  if (cm != nullptr) LOCKED(app, IControlMgrClass_cancelDrag(cm));
}

/* ---- handlers ------------------------------------------------------------------------------ */

UE2Error *UE2Application_setOnStartHandler(UE2Application *app, UE2Application_Handler h, void *data) {
  return setHandler(app, UE2AppEvent_Start, (UE2Event_Fn)h, data);
}
UE2Error *UE2Application_setOnStopHandler(UE2Application *app, UE2Application_StopHandler h, void *data) {
  return setHandler(app, UE2AppEvent_Stop, (UE2Event_Fn)h, data);
}
UE2Error *UE2Application_setOnForegroundHandler(UE2Application *app, UE2Application_Handler h, void *data) {
  return setHandler(app, UE2AppEvent_Foreground, (UE2Event_Fn)h, data);
}
UE2Error *UE2Application_setOnBackgroundHandler(UE2Application *app, UE2Application_Handler h, void *data) {
  return setHandler(app, UE2AppEvent_Background, (UE2Event_Fn)h, data);
}
// While this handler is set, each resize blocks screen updates until the queued call is cleaned
// up, so a slow handler delays drawing.
UE2Error *UE2Application_setOnResizeHandler(UE2Application *app, UE2Application_ResizeHandler h, void *data) {
  return setHandler(app, UE2AppEvent_Resize, (UE2Event_Fn)h, data);
}
// This handler is fed by UE2Application_postMsg and runs with the sink's guard held.
UE2Error *UE2Application_setOnMsgHandler(UE2Application *app, UE2Application_MsgHandler h, void *data) {
  return setHandler(app, UE2AppEvent_Message, (UE2Event_Fn)h, data);
}
// Unlike the other event handlers, this one runs inside the call that raises the event, so it
// should be brief.
UE2Error *UE2Application_setOnDestroyHandler(UE2Application *app, UE2Application_Handler h, void *data) {
  return setHandler(app, UE2AppEvent_Destroy, (UE2Event_Fn)h, data);
}
UE2Error *UE2Application_setOnDeactivateHandler(UE2Application *app, UE2Application_Handler h, void *data) {
  return setHandler(app, UE2AppEvent_Deactivate, (UE2Event_Fn)h, data);
}
UE2Error *UE2Application_setOnActivateHandler(UE2Application *app, UE2Application_Handler h, void *data) {
  return setHandler(app, UE2AppEvent_Activate, (UE2Event_Fn)h, data);
}
UE2Error *UE2Application_setOnKeyboardVisibleHandler(UE2Application *app, UE2Application_KeyboardHandler h, void *data) {
  return setHandler(app, UE2AppEvent_KeyboardVisible, (UE2Event_Fn)h, data);
}
UE2Error *UE2Application_setOnActiveRectangleHandler(UE2Application *app, UE2Application_RectangleHandler h, void *data) {
  return setHandler(app, UE2AppEvent_ActiveRectangle, (UE2Event_Fn)h, data);
}

UE2Error *UE2Application_postMsg(UE2Application *app, uintptr_t first, uintptr_t second,
                                 UE2Application_MsgCleanup cleanup) {
  // The only failure that does not run cleanup: the two words still belong to the caller. On the
  // later paths the cleanup takes care of them, so the caller must not free them again.
  if (app == nullptr || app->client == nullptr || app->client->engine == nullptr)
    return UE2Error_createErrorNum(app != nullptr ? app->client : nullptr, UE2Error_InvalidHandle);
  Kelda_Context *ctx = app->client->engine;
  Message *m = (Message *)Pal_Mem_malloc(sizeof *m);
  if (m == nullptr) {
    if (cleanup != nullptr) cleanup(app, first, second);
    return convertToUE2Error(app->client, Error_OutOfMemory);
  }
  *m = Message{app, first, second, cleanup, nullptr};
  // The sink is held for the message, so that it outlives the handle.
  Comp_lock(ctx);
  // Read and referenced under one lock, because setHandler may be creating the sink on another
  // thread.
  m->sink = app->sink;
  IUnknown_addRef(m->sink);
  Comp_unlock(ctx);
  // A sink made for another event is enough to get past this test. The message is then queued, and
  // onMsgCallback drops it if no message handler is set by that time.
  if (m->sink == nullptr) {
    // No handler was ever set: there is nothing to deliver to.
    onMsgCleanup(m);
    return nullptr;
  }
  // A failed post has disposed of the message.
  int err = UE2Event_post(ctx, onMsgCallback, onMsgCleanup, m);
  // A post from outside the scheduler asks the host for a new scheduler run, so the message does
  // not wait for some other cause to start one. Inside the scheduler a run is already under way.
  if (err == 0 && !Pal_Thread_isInScheduler(ctx) && ctx->core != nullptr)
    OsHooks_requestNewSchedulerRun(ctx->core);
  return convertToUE2Error(app->client, err);
}

void UE2Application_finaliseAll(UE2ClientContext *client) {
  if (client == nullptr || client->applications == nullptr) return;
  // Takes index 0 each time, since destroying a handle removes it from the collection and the next
  // one moves up.
  while (Collection_getCount(client->applications) > 0) {
    UE2Application *app = (UE2Application *)Collection_get(client->applications, 0);
    // Stopping an application that is not running gives an error, which is discarded here, so the
    // handles need no check beforehand.
    UE2Error_destroy(UE2Application_stop(app));
    // The count is copied because the last destroy frees the handle. With 3 references, two calls
    // only count down and the third frees it, which is also what shrinks the collection and lets
    // the outer loop end.
    int n = app->references;
    for (int i = 0; i < n; i++) UE2Application_destroy(app);
  }
}
