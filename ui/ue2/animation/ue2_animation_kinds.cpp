// The move, property, morph, delay and parallel kinds of UE2 animation
// handles.
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/animation/ue2_animation_internal.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_control.h"

namespace {

// The three functions a kind supplies. UE2Animation_makeHandle stores them in the new handle, and
// through them UE2Animation_start, UE2Animation_stop and UE2Animation_destroy reach the right kind
// without knowing which one it is.
typedef void (*DestroyFn)(UE2Animation *);
typedef UE2Error *(*StartFn)(UE2Animation *, UE2Animation_Handler, void *);
typedef UE2Error *(*StopFn)(UE2Animation *);

// The client is read through a UE2Handle cast, so application must be an object that begins as a
// UE2Handle. A null application gives a null client, which the callers turn into
// UE2Error_BadArgument.
UE2ClientContext *clientOf(void *application) {
  return application != nullptr ? ((UE2Handle *)application)->client : nullptr;
}

// Reads h without a check, so it belongs after the handle has passed the caller's own tests.
Kelda_Context *engineOf(UE2Animation *h) { return UE2Client_getKeldaContext(h->client); }

// Accepts a null handle, so a failed check can report through it whatever part of the handle was
// missing; the error is then created with a null client.
UE2Error *errorNum(UE2Animation *h, int number) {
  return UE2Error_createErrorNum(h != nullptr ? h->client : nullptr, number);
}

// The checks of setDuration and its kin (UE2Error_InvalidHandle).
bool valid(UE2Animation *h) {
  // Unlike usable, this also demands an application, and its callers answer a failure with
  // UE2Error_InvalidHandle instead of UE2Error_BadArgument.
  return h != nullptr && h->application != nullptr && h->client != nullptr && h->interface != nullptr;
}

// The checks of setType and its kin (UE2Error_BadArgument).
bool usable(UE2Animation *h) { return h != nullptr && h->interface != nullptr && h->client != nullptr; }

// The kind's table when the interface has the slot, else null.
template <typename Methods> Methods *table(UE2Animation *h, int slot) {
  // The slot is a zero-based index into the method table, so the count must be greater than it:
  // slot 12 needs at least 13 methods, and a table of exactly 12 gives null. A caller that uses
  // several methods asks for the highest slot among them, since that covers the lower ones.
  IUnknownBaseClass *i = h->interface;
  return i->methodCount > slot ? (Methods *)i->methodTable : nullptr;
}

// Made as an interface error, not a UE2Error, so that a lambda run by locked can return it just
// like the error of a real method call. It needs a handle with an interface.
IErrorClass *badSlot(UE2Animation *h) { return IError_createError(h->interface->context, Error_BadArgument); }

// Runs call under the component lock and turns its interface error into a UE2Error once the lock
// is released. The lambda must return an IErrorClass pointer, null for success, and must not leave
// by any way that skips the unlock. The handle has to be checked before, because its client is
// read here.
template <typename Call> UE2Error *locked(UE2Animation *h, Call call) {
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  IErrorClass *e = call();
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

/* ---- shared operations ------------------------------------------------------------------------ */

UE2Error *setDuration(UE2Animation *h, uint32_t ms) {
  // The check stands outside locked, since locked already needs the client to find the lock.
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  return locked(h, [&] { return IAnimation_setDuration(h->interface, ms); });
}

UE2Error *getDuration(UE2Animation *h, uint32_t *ms) {
  // The result is cleared before any check, so a caller that ignores the error reads 0 and not an
  // old value. The handle is tested before the null pointer: with both wrong, the answer is
  // UE2Error_InvalidHandle.
  if (ms != nullptr) *ms = 0;
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  if (ms == nullptr) return errorNum(h, UE2Error_BadArgument);
  // Locks by hand instead of through locked, because this interface call returns the value itself
  // and has no error to convert.
  Comp_lock(engineOf(h));
  *ms = IAnimation_getDuration(h->interface);
  Comp_unlock(engineOf(h));
  return nullptr;
}

// The interval is signed and passed on as given; a range check, if there is one, is the
// animation's own.
UE2Error *setMinFrameInterval(UE2Animation *h, int32_t ms) {
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  return locked(h, [&] { return IAnimation_setMinFrameInterval(h->interface, ms); });
}

// Follows getDuration: clear the result, test the handle, test the pointer, then read under the
// lock.
UE2Error *getMinFrameInterval(UE2Animation *h, int32_t *ms) {
  if (ms != nullptr) *ms = 0;
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  if (ms == nullptr) return errorNum(h, UE2Error_BadArgument);
  Comp_lock(engineOf(h));
  *ms = IAnimation_getMinFrameInterval(h->interface);
  Comp_unlock(engineOf(h));
  return nullptr;
}

// Takes no lock of its own, so that setType and the two run functions can use it inside a lambda
// already running under locked. The caller must hold the lock and have checked the handle.
IErrorClass *callSetType(UE2Animation *h, int32_t form, int32_t curve) {
  IProfiledAnimation_Methods *m = table<IProfiledAnimation_Methods>(h, 12);
  // Two tests are made: the table must be long enough to hold slot 12, and the entry in it must be
  // filled. Either one failing gives the bad argument error.
  return m != nullptr && m->setType != nullptr ? m->setType((IAnimationClass *)h->interface, form, curve)
                                               : badSlot(h);
}

UE2Error *setType(UE2Animation *h, int32_t form, int32_t curve) {
  if (!usable(h)) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&] { return callSetType(h, form, curve); });
}

UE2Error *getType(UE2Animation *h, int32_t *form, int32_t *curve) {
  // Tests the handle only. The form and curve pointers go on to the animation as they are, and
  // nothing is written to them here, so after an error they hold what the caller put there.
  if (!usable(h)) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&]() -> IErrorClass * {
    IProfiledAnimation_Methods *m = table<IProfiledAnimation_Methods>(h, 13);
    return m != nullptr && m->getType != nullptr ? m->getType((IAnimationClass *)h->interface, form, curve)
                                                 : badSlot(h);
  });
}

UE2Error *addControl(UE2Animation *h, UE2Control *control) {
  // Both the handle and the control must be given. The control's interface is fetched inside the
  // lambda, and so under the component lock.
  if (h == nullptr || control == nullptr || h->interface == nullptr) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&] { return IAnimation_addElement(h->interface, UE2Control_getInterface(control)); });
}

// Steps 1 to 5 of every create over the animation engine.
UE2Error *create(void *application, const char *style, InterfaceID kind, size_t size, DestroyFn destroy,
                 StartFn start, StopFn stop, UE2Animation **out) {
  // The out pointer is emptied first, so each failure below leaves null there, and it is filled
  // only once the handle is complete.
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = clientOf(application);
  if (out == nullptr || client == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IUnknownBaseClass *interface = nullptr;
  UE2Error *err = UE2Animation_getAnimationInterface(application, style, kind, &interface);
  if (err != nullptr) return err;
  // The engine may report success and still give no interface; that becomes an error here, so
  // makeHandle gets a real object.
  if (interface == nullptr) return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  // The size is the caller's, because a morph handle is larger than a UE2Animation. The memory
  // comes zeroed, so the morph's two panels begin as null.
  UE2Animation *h = UE2Animation_makeHandle(client, application, interface, size, destroy, start, stop);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  // makeHandle took a reference of its own, so the one from the engine is given back here. The
  // count goes from 1 to 2 and back to 1, held by the handle. If makeHandle failed it goes from 1
  // to 0 and the animation is freed, which is why the release comes before the test of h.
  IUnknown_release(interface);
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  *out = h;
  return nullptr;
}

// A handle of the given kind over interface (the caller keeps its
// reference).
UE2Error *wrap(UE2ClientContext *client, void *application, IUnknownBaseClass *interface, DestroyFn destroy,
               StartFn start, StopFn stop, UE2Animation **out) {
  // Covers an engine that reported success without an object, and a composeParallel whose single
  // input has no interface.
  if (interface == nullptr) return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  UE2Animation *h = UE2Animation_makeHandle(client, application, interface, sizeof(UE2Animation), destroy,
                                            start, stop);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  // Uses up the one reference the caller passed in, whether or not the handle was made. A caller
  // that wants to keep its interface must add a reference before calling, as composeParallel does.
  // On failure out is not written here; the callers have already set it to null.
  IUnknown_release(interface);
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  *out = h;
  return nullptr;
}

// The cast holds because common is the first member of UE2MorphAnimationHandle. It is valid only
// for handles made by UE2MorphAnimation_create, which allocates the larger size; on any other kind
// the panel fields would lie past the end of the memory.
UE2MorphAnimationHandle *M(UE2Animation *h) { return (UE2MorphAnimationHandle *)h; }

// Picks the method from the slot: 14 is setInitialControl, and any other value ends in addElement,
// which is how the final panel (slot 8) is handed over. Runs under the lock its caller holds.
IErrorClass *callMorph(UE2Animation *h, int slot, void *control) {
  IMorphAnimation_Methods *m = table<IMorphAnimation_Methods>(h, slot);
  if (m == nullptr) return badSlot(h);
  if (slot == 14) return m->setInitialControl((IAnimationClass *)h->interface, control);
  return m->profiled.common.addElement((IAnimationClass *)h->interface, (IUnknownBaseClass *)control);
}

// Holds panel in *held (dropping one held before) and passes its interface
// to the slot.
UE2Error *setPanel(UE2Animation *h, UE2Control *panel, UE2Control **held, int slot) {
  // This test must come before the first read of held, which is null when the handle is null.
  if (!usable(h) || panel == nullptr) return errorNum(h, UE2Error_BadArgument);
  if (*held != nullptr) UE2Panel_destroy((UE2Panel *)*held);
  // The handle's own reference, given back by UE2Panel_destroy when the panel is replaced or the
  // handle ends.
  UE2Control_addRef(panel);
  *held = panel;
  // The panel is already stored at this point, so if the interface call fails the handle still
  // holds it until it is replaced or the handle is destroyed.
  return locked(h, [&] { return callMorph(h, slot, UE2Control_getInterface(panel)); });
}

} // namespace

int UE2Animation_equals(UE2Animation *a, UE2Animation *b) {
  // Compares the wrapped objects and not the handles. A handle from composeParallel(a, null)
  // shares a's interface and so equals a, while two null handles give 0.
  return a != nullptr && b != nullptr && a->interface == b->interface;
}

UE2Error *UE2Animation_createDelay(void *application, uint32_t ms, UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = clientOf(application);
  if (out == nullptr || client == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  // The delay comes straight from the engine component instead of through create, because it takes
  // its duration at creation and has no named definition.
  IAnimationEngineClass *engine = (IAnimationEngineClass *)UE2Client_getComponent(client, IAnimationEngineClass_ID);
  if (engine == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  IUnknownBaseClass *delay = nullptr;
  Comp_lock(ctx);
  IErrorClass *e = IAnimationEngineClass_createDelay(engine, ms, &delay);
  Comp_unlock(ctx);
  if (e != nullptr) return UE2Error_fromInterface(client, e);
  // Passes the engine's reference to delay into wrap, which gives it up after the handle has taken
  // its own.
  return wrap(client, application, delay, UE2DelayAnimation_destroy, UE2DelayAnimation_start,
              UE2DelayAnimation_stop, out);
}

UE2Error *UE2Animation_composeParallel(UE2Animation *first, UE2Animation *second, UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  // With both inputs given, the first one supplies the client and application of the new handle;
  // otherwise the only one present does.
  UE2Animation *from = first != nullptr ? first : second;
  UE2ClientContext *client = from != nullptr ? from->client : nullptr;
  if (out == nullptr || from == nullptr || client == nullptr || from->application == nullptr)
    return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  IUnknownBaseClass *interface = nullptr;
  // Only a real pair needs the engine. It builds a new animation over the two interfaces, and the
  // reference it returns in interface is the one wrap later releases.
  if (first != nullptr && second != nullptr) {
    IAnimationEngineClass *engine =
        (IAnimationEngineClass *)UE2Client_getComponent(client, IAnimationEngineClass_ID);
    if (engine == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
    Comp_lock(ctx);
    IErrorClass *e =
        IAnimationEngineClass_composeParallel(engine, first->interface, second->interface, &interface);
    Comp_unlock(ctx);
    if (e != nullptr) return UE2Error_fromInterface(client, e);
  } else if (from->interface != nullptr) {
    Comp_lock(ctx);
    // The reference is added for wrap to use up. Without it, wrap's release would take away the
    // one that the input handle holds, and that handle would be left with an interface it no
    // longer owns.
    IUnknown_addRef(from->interface);
    Comp_unlock(ctx);
    interface = from->interface;
  }
  // The result gets the parallel functions even when it wraps a single animation. If the only
  // input had no interface, interface is still null here and wrap answers UE2Error_FactoryFailed.
  return wrap(client, from->application, interface, UE2ParAnimation_destroy, UE2ParAnimation_start,
              UE2ParAnimation_stop, out);
}

// Delay, parallel, move and property handles add nothing to the common start, stop and destroy, so
// theirs only forward. The morph kind differs in start and destroy, because of its panels.
UE2Error *UE2DelayAnimation_start(UE2Animation *h, UE2Animation_Handler handler, void *userData) {
  return UE2Animation_startHandle(h, handler, userData);
}
UE2Error *UE2DelayAnimation_stop(UE2Animation *h) { return UE2Animation_stopHandle(h); }
void UE2DelayAnimation_destroy(UE2Animation *h) { UE2Animation_destroyHandle(h); }
UE2Error *UE2ParAnimation_start(UE2Animation *h, UE2Animation_Handler handler, void *userData) {
  return UE2Animation_startHandle(h, handler, userData);
}
UE2Error *UE2ParAnimation_stop(UE2Animation *h) { return UE2Animation_stopHandle(h); }
void UE2ParAnimation_destroy(UE2Animation *h) { UE2Animation_destroyHandle(h); }

/* ---- move ------------------------------------------------------------------------------------- */

UE2Error *UE2MoveAnimation_create(void *application, const char *style, UE2Animation **out) {
  // Only the interface ID and the three functions set this kind apart; a plain UE2Animation is
  // enough, as a move keeps no state in the handle.
  return create(application, style, IMoveAnimationClass_ID, sizeof(UE2Animation), UE2MoveAnimation_destroy,
                UE2MoveAnimation_start, UE2MoveAnimation_stop, out);
}
UE2Error *UE2MoveAnimation_start(UE2Animation *h, UE2Animation_Handler handler, void *userData) {
  return UE2Animation_startHandle(h, handler, userData);
}
UE2Error *UE2MoveAnimation_stop(UE2Animation *h) { return UE2Animation_stopHandle(h); }
void UE2MoveAnimation_destroy(UE2Animation *h) { UE2Animation_destroyHandle(h); }
UE2Error *UE2MoveAnimation_setDuration(UE2Animation *h, uint32_t ms) { return setDuration(h, ms); }
UE2Error *UE2MoveAnimation_getDuration(UE2Animation *h, uint32_t *ms) { return getDuration(h, ms); }
UE2Error *UE2MoveAnimation_setMinFrameInterval(UE2Animation *h, int32_t ms) { return setMinFrameInterval(h, ms); }
UE2Error *UE2MoveAnimation_getMinFrameInterval(UE2Animation *h, int32_t *ms) { return getMinFrameInterval(h, ms); }
UE2Error *UE2MoveAnimation_setType(UE2Animation *h, int32_t form, int32_t curve) { return setType(h, form, curve); }
UE2Error *UE2MoveAnimation_getType(UE2Animation *h, int32_t *form, int32_t *curve) {
  return getType(h, form, curve);
}
UE2Error *UE2MoveAnimation_addControl(UE2Animation *h, UE2Control *control) { return addControl(h, control); }

UE2Error *UE2MoveAnimation_addPosition(UE2Animation *h, int32_t x, int32_t y) {
  if (!usable(h)) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&]() -> IErrorClass * {
    // The slot is the index of the method called: 14 for addPosition here, 15 for getPosition
    // below. A shorter table gives the bad argument error and no call.
    IMoveAnimation_Methods *m = table<IMoveAnimation_Methods>(h, 14);
    return m != nullptr ? m->addPosition((IAnimationClass *)h->interface, x, y) : badSlot(h);
  });
}

UE2Error *UE2MoveAnimation_getPosition(UE2Animation *h, int32_t index, int32_t *x, int32_t *y) {
  // Both results must be given, or nothing is asked of the animation. On this failure x and y are
  // left as they were.
  if (!usable(h) || x == nullptr || y == nullptr) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&]() -> IErrorClass * {
    IMoveAnimation_Methods *m = table<IMoveAnimation_Methods>(h, 15);
    return m != nullptr ? m->getPosition((IAnimationClass *)h->interface, index, x, y) : badSlot(h);
  });
}

UE2Error *UE2MoveAnimation_run(void *application, const char *style, uint32_t ms, UE2Control *control,
                               int32_t x, int32_t y, int32_t form, int32_t curve,
                               UE2Animation_Handler handler, void *userData, UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = clientOf(application);
  if (client == nullptr || out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  UE2Animation *h = nullptr;
  UE2Error *err = UE2MoveAnimation_create(application, style, &h);
  if (err != nullptr) return err;
  // The sink gets its handler before it is registered and before the move starts, so it is ready
  // for the first event. With a null handler the sink stays cleared and is not registered below.
  UE2Animation_setHandler(h, handler, userData);
  // The whole setup runs under one hold of the lock, and each step runs only while e is null. The
  // first error therefore skips the rest, and a move that could not be fully set up is not
  // started.
  err = locked(h, [&]() -> IErrorClass * {
    IErrorClass *e = IAnimation_setDuration(h->interface, ms);
    if (e == nullptr)
      e = IAnimation_addElement(h->interface, control != nullptr ? UE2Control_getInterface(control) : nullptr);
    if (e == nullptr) {
      IMoveAnimation_Methods *m = table<IMoveAnimation_Methods>(h, 14);
      e = m != nullptr ? m->addPosition((IAnimationClass *)h->interface, x, y) : badSlot(h);
    }
    if (e == nullptr) e = callSetType(h, form, curve);
    // Registered before the start, so that the end of even a very short move reaches the handler.
    if (e == nullptr && handler != nullptr) e = IAnimation_registerForEvents(h->interface, &h->sink->base, 1);
    if (e == nullptr) e = IAnimation_start(h->interface);
    return e;
  });
  if (err != nullptr) {
    // The handle has one reference at this point, so this ends the animation and frees the handle.
    // The caller's out is still null from the top.
    UE2MoveAnimation_destroy(h);
    return err;
  }
  *out = h;
  return nullptr;
}

/* ---- property --------------------------------------------------------------------------------- */

UE2Error *UE2PropertyAnimation_create(void *application, const char *style, UE2Animation **out) {
  // Like the move kind, the handle holds nothing beyond the common fields; the properties live in
  // the animation object.
  return create(application, style, IPropertyAnimationClass_ID, sizeof(UE2Animation),
                UE2PropertyAnimation_destroy, UE2PropertyAnimation_start, UE2PropertyAnimation_stop, out);
}
UE2Error *UE2PropertyAnimation_start(UE2Animation *h, UE2Animation_Handler handler, void *userData) {
  return UE2Animation_startHandle(h, handler, userData);
}
UE2Error *UE2PropertyAnimation_stop(UE2Animation *h) { return UE2Animation_stopHandle(h); }
void UE2PropertyAnimation_destroy(UE2Animation *h) { UE2Animation_destroyHandle(h); }
UE2Error *UE2PropertyAnimation_setDuration(UE2Animation *h, uint32_t ms) { return setDuration(h, ms); }
UE2Error *UE2PropertyAnimation_getDuration(UE2Animation *h, uint32_t *ms) { return getDuration(h, ms); }
UE2Error *UE2PropertyAnimation_setMinFrameInterval(UE2Animation *h, int32_t ms) {
  return setMinFrameInterval(h, ms);
}
UE2Error *UE2PropertyAnimation_getMinFrameInterval(UE2Animation *h, int32_t *ms) {
  return getMinFrameInterval(h, ms);
}
UE2Error *UE2PropertyAnimation_setType(UE2Animation *h, int32_t form, int32_t curve) {
  return setType(h, form, curve);
}
UE2Error *UE2PropertyAnimation_getType(UE2Animation *h, int32_t *form, int32_t *curve) {
  return getType(h, form, curve);
}
UE2Error *UE2PropertyAnimation_addControl(UE2Animation *h, UE2Control *control) { return addControl(h, control); }

UE2Error *UE2PropertyAnimation_addProperty(UE2Animation *h, int32_t property, int32_t start, int32_t end) {
  if (!usable(h)) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&]() -> IErrorClass * {
    // The slots differ by the shape of the value: 14 and 17 add and get a single word, 15 and 18 a
    // block of bytes with its size.
    IPropertyAnimation_Methods *m = table<IPropertyAnimation_Methods>(h, 14);
    return m != nullptr ? m->addProperty((IAnimationClass *)h->interface, property, start, end) : badSlot(h);
  });
}

UE2Error *UE2PropertyAnimation_addPropertyMatrix3d(UE2Animation *h, int32_t property, const int32_t *start,
                                                   const int32_t *end) {
  if (!usable(h)) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&]() -> IErrorClass * {
    IPropertyAnimation_Methods *m = table<IPropertyAnimation_Methods>(h, 15);
    // The size is in bytes: sixteen int32_t words of 4 bytes make 64. It applies to start and to
    // end separately, so each must point to a whole matrix.
    return m != nullptr ? m->addComplexProperty((IAnimationClass *)h->interface, property, start, end, 64)
                        : badSlot(h);
  });
}

UE2Error *UE2PropertyAnimation_getProperty(UE2Animation *h, int32_t property, int32_t *start, int32_t *end) {
  if (!usable(h) || start == nullptr || end == nullptr) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&]() -> IErrorClass * {
    IPropertyAnimation_Methods *m = table<IPropertyAnimation_Methods>(h, 17);
    return m != nullptr ? m->getProperty((IAnimationClass *)h->interface, property, start, end) : badSlot(h);
  });
}

UE2Error *UE2PropertyAnimation_getPropertyMatrix3d(UE2Animation *h, int32_t property, int32_t *start,
                                                   int32_t *end) {
  // Start and end must each have room for sixteen words, since 64 bytes are asked for in each.
  if (!usable(h) || start == nullptr || end == nullptr) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&]() -> IErrorClass * {
    IPropertyAnimation_Methods *m = table<IPropertyAnimation_Methods>(h, 18);
    return m != nullptr ? m->getComplexProperty((IAnimationClass *)h->interface, property, start, end, 64)
                        : badSlot(h);
  });
}

/* ---- morph ------------------------------------------------------------------------------------ */

UE2Error *UE2MorphAnimation_create(void *application, const char *style, UE2Animation **out) {
  // Asks for the larger handle. Every morph function that goes through M relies on this size.
  return create(application, style, IMorphAnimationClass_ID, sizeof(UE2MorphAnimationHandle),
                UE2MorphAnimation_destroy, UE2MorphAnimation_start, UE2MorphAnimation_stop, out);
}

UE2Error *UE2MorphAnimation_start(UE2Animation *h, UE2Animation_Handler handler, void *userData) {
  // The animation is started first and the controls are moved after it; if the start fails, the
  // panels stay untouched.
  UE2Error *err = UE2Animation_startHandle(h, handler, userData);
  if (err != nullptr) return err;
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  // Both panels are needed for the move; with one missing, the morph simply runs and the start
  // succeeds. An error from the transfer is returned although the animation has already been
  // started, so the caller must still stop or destroy it.
  if (M(h)->initialPanel != nullptr && M(h)->finalPanel != nullptr)
    err = UE2Panel_transferAllControls((UE2Panel *)M(h)->initialPanel, (UE2Panel *)M(h)->finalPanel);
  Comp_unlock(ctx);
  return err;
}

UE2Error *UE2MorphAnimation_stop(UE2Animation *h) { return UE2Animation_stopHandle(h); }

// The objects are released only with the last reference: a handle that
// another holder still counts keeps its animation, sink and panels.
void UE2MorphAnimation_destroy(UE2Animation *h) {
  // With a count of 2 the first call leaves 1 and returns, and the second reaches 0 and goes on to
  // release everything.
  if (h == nullptr || --h->refCount > 0) return;
  // The animation is ended before the panels are let go, so the handler is silenced and the
  // interface released while the panels are still held.
  if (h->interface != nullptr) UE2Animation_endHandle(h);
  UE2Panel_destroy((UE2Panel *)M(h)->initialPanel);
  UE2Panel_destroy((UE2Panel *)M(h)->finalPanel);
  Pal_Mem_free(h);
}

UE2Error *UE2MorphAnimation_setDuration(UE2Animation *h, uint32_t ms) { return setDuration(h, ms); }
UE2Error *UE2MorphAnimation_getDuration(UE2Animation *h, uint32_t *ms) { return getDuration(h, ms); }
UE2Error *UE2MorphAnimation_setMinFrameInterval(UE2Animation *h, int32_t ms) { return setMinFrameInterval(h, ms); }
UE2Error *UE2MorphAnimation_getMinFrameInterval(UE2Animation *h, int32_t *ms) {
  return getMinFrameInterval(h, ms);
}
UE2Error *UE2MorphAnimation_setType(UE2Animation *h, int32_t form, int32_t curve) { return setType(h, form, curve); }
UE2Error *UE2MorphAnimation_getType(UE2Animation *h, int32_t *form, int32_t *curve) {
  return getType(h, form, curve);
}

UE2Error *UE2MorphAnimation_setInitialPanel(UE2Animation *h, UE2Control *panel) {
  // The field's address is taken only for a real handle; for a null one setPanel returns its error
  // before looking at the pointer.
  return setPanel(h, panel, h != nullptr ? &M(h)->initialPanel : nullptr, 14);
}

UE2Error *UE2MorphAnimation_setFinalPanel(UE2Animation *h, UE2Control *panel) {
  // Slot 8 leads callMorph to addElement: the final panel is the element the morph animates, while
  // the initial one has a method of its own.
  return setPanel(h, panel, h != nullptr ? &M(h)->finalPanel : nullptr, 8);
}

UE2Error *UE2MorphAnimation_setDelay(UE2Animation *h, int32_t ms) {
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  return locked(h, [&]() -> IErrorClass * {
    IMorphAnimation_Methods *m = table<IMorphAnimation_Methods>(h, 15);
    return m != nullptr ? m->setDelay((IAnimationClass *)h->interface, ms) : badSlot(h);
  });
}

UE2Error *UE2MorphAnimation_getDelay(UE2Animation *h, int32_t *ms) {
  if (ms != nullptr) *ms = 0;
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  if (ms == nullptr) return errorNum(h, UE2Error_BadArgument);
  IMorphAnimation_Methods *m = table<IMorphAnimation_Methods>(h, 16);
  // Reports a UE2Error directly, since getDelay returns a plain value and there is no interface
  // error to convert. The result stays 0.
  if (m == nullptr) return errorNum(h, UE2Error_BadArgument);
  Comp_lock(engineOf(h));
  *ms = m->getDelay((IAnimationClass *)h->interface);
  Comp_unlock(engineOf(h));
  return nullptr;
}

UE2Error *UE2MorphAnimation_run(void *application, const char *style, uint32_t ms, int32_t delay,
                                UE2Control *initialPanel, UE2Control *finalPanel, int32_t form, int32_t curve,
                                UE2Animation_Handler handler, void *userData, UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = clientOf(application);
  // Both panels are required here, while the separate setters and UE2MorphAnimation_start allow a
  // morph that has only one of them, or none.
  if (client == nullptr || initialPanel == nullptr || finalPanel == nullptr || out == nullptr)
    return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  UE2Animation *h = nullptr;
  UE2Error *err = UE2MorphAnimation_create(application, style, &h);
  if (err != nullptr) return err;
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  // The references are taken before any step that can fail, so that the destroy on the error path
  // gives back exactly what the handle holds.
  UE2Control_addRef(initialPanel);
  M(h)->initialPanel = initialPanel;
  UE2Control_addRef(finalPanel);
  M(h)->finalPanel = finalPanel;
  err = locked(h, [&]() -> IErrorClass * {
    IErrorClass *e = IAnimation_setDuration(h->interface, ms);
    // Checked up to slot 16, which also covers setDelay at 15 and setInitialControl at 14, so the
    // one table serves both calls below.
    IMorphAnimation_Methods *m = table<IMorphAnimation_Methods>(h, 16);
    if (e == nullptr) e = m != nullptr ? m->setDelay((IAnimationClass *)h->interface, delay) : badSlot(h);
    if (e == nullptr) e = IAnimation_addElement(h->interface, UE2Control_getInterface(finalPanel));
    if (e == nullptr) e = m->setInitialControl((IAnimationClass *)h->interface, UE2Control_getInterface(initialPanel));
    if (e == nullptr) e = callSetType(h, form, curve);
    return e;
  });
  // Started outside the locked block through the morph's own start, which registers the handler
  // and then moves the controls from the initial panel to the final one. If that move fails, the
  // morph already running is ended with its handle and the error returned.
  if (err == nullptr) err = UE2MorphAnimation_start(h, handler, userData);
  if (err != nullptr) {
    UE2MorphAnimation_destroy(h);
    return err;
  }
  *out = h;
  return nullptr;
}
