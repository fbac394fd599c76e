/*
 * Wraps a reference-counted Flux effect in a plain C handle, so that callers can configure, start,
 * stop and destroy an animation without touching the component layer. Calls on the effect go
 * through its method table while the component lock is held, and error objects from the setters
 * and from start are turned into UE2Error values. Creation asks the control manager for the
 * effect, wraps it, attaches an event sink, sets the type word and then stores the per-kind
 * functions. Start registers the sink when a handler is given, and the last destroy undoes that
 * before releasing sink and effect. The Flip, Blinds, Wipe, Displace, Cover and Dissolve functions
 * are thin shells over this shared core, differing mainly in type word and flag bits.
 */
#include "ui/ue2/animation/ue2_flux_animation.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animation_event.h"
#include "ui/interfaces/effect_classes.h"
#include "ui/ue2/animation/ue2_animation_internal.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/control_manager.h"
#include "ui/ue2/base/ue2_control.h"

namespace {

// The application pointer must have the layout of a UE2Handle, since its client field is read
// straight through the cast. A null application gives a null client, which the create functions
// report as a bad argument.
UE2ClientContext *clientOf(void *application) {
  return application != nullptr ? ((UE2Handle *)application)->client : nullptr;
}

// Reads h->client without a check, so callers must have ruled out a null handle first.
Kelda_Context *engineOf(UE2Animation *h) { return UE2Client_getKeldaContext(h->client); }

// Accepts a null handle, in which case the error is created with a null client. This lets the
// argument checks below report a missing handle through the same call as other faults.
UE2Error *errorNum(UE2Animation *h, int number) {
  return UE2Error_createErrorNum(h != nullptr ? h->client : nullptr, number);
}

// The cast holds only for an effect whose method table is an IEffectFlux_Methods, such as one
// created with IEffectFluxClass_ID. Nothing checks this at run time.
IEffectFlux_Methods *T(UE2Animation *h) { return (IEffectFlux_Methods *)h->interface->methodTable; }

// The strict test used by the word, inner shadow and first-frame accessors, which answer
// InvalidHandle when it fails. Other functions test fewer fields and answer BadArgument or simply
// succeed.
bool valid(UE2Animation *h) {
  return h != nullptr && h->application != nullptr && h->client != nullptr && h->interface != nullptr;
}

// Runs one effect call under the component lock. The callable must return an IErrorClass pointer,
// and it must not leave by an exception, because the unlock is a plain statement. The error is
// converted only after the lock is given up.
template <typename Call> UE2Error *locked(UE2Animation *h, Call call) {
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  IErrorClass *e = call();
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

// fn is a pointer to a member that is itself a function pointer, so it selects one slot of the
// method table. T(h)->*fn loads that slot, and the result is called with the interface as its
// first argument. One body thereby serves each setter that takes a single 32-bit value.
UE2Error *setWord(UE2Animation *h, IErrorClass *(*IEffectFlux_Methods::*fn)(IUnknownBaseClass *, int32_t),
                  int32_t value) {
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  return locked(h, [&] { return (T(h)->*fn)(h->interface, value); });
}

// Counterpart of setWord for slots that return the value itself and no error object, which is why
// it locks by hand instead of using locked.
UE2Error *getWord(UE2Animation *h, int32_t (*IEffectFlux_Methods::*fn)(IUnknownBaseClass *), int32_t *out) {
  // Cleared before the handle is checked, so a caller that ignores the error reads 0 and not an
  // uninitialised value.
  if (out != nullptr) *out = 0;
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  if (out == nullptr) return errorNum(h, UE2Error_BadArgument);
  Comp_lock(engineOf(h));
  *out = (T(h)->*fn)(h->interface);
  Comp_unlock(engineOf(h));
  return nullptr;
}

// Shared by both directions; the flag picks the slot. The control's interface is fetched before
// the lock is taken.
UE2Error *setControl(UE2Animation *h, UE2Control *control, bool incoming) {
  if (h == nullptr || h->interface == nullptr) return errorNum(h, UE2Error_BadArgument);
  IUnknownBaseClass *c = UE2Control_getInterface(control);
  return locked(h, [&] {
    return incoming ? T(h)->setIncoming(h->interface, c) : T(h)->setOutgoing(h->interface, c);
  });
}

// The shell's create: a Flux handle with its events, type word and
// functions; a failing step destroys the handle (out untouched).
UE2Error *createShell(void *application, const char *style, int32_t type, void (*destroy)(UE2Animation *),
                      UE2Error *(*start)(UE2Animation *, UE2Animation_Handler, void *),
                      UE2Error *(*stop)(UE2Animation *), UE2Animation **out) {
  // Unlike UE2FluxAnimation_create, which clears its out pointer first, this leaves the caller's
  // pointer alone until the handle is complete. The new handle is therefore built in a local.
  UE2ClientContext *client = clientOf(application);
  if (client == nullptr || out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  UE2Animation *h = nullptr;
  UE2Error *err = UE2FluxAnimation_create(application, style, &h);
  if (err != nullptr) return err;
  err = UE2FluxAnimation_initEvents(h);
  // Form and curve start at 0; the shell's own setType can change them later.
  if (err == nullptr) err = UE2FluxAnimation_setType(h, 0, 0, type);
  if (err != nullptr) {
    // The handle still has its single initial reference, so this call frees it at once. The core
    // destroy is used because h->destroy is not filled in yet, and it copes with a sink that was
    // never created.
    UE2FluxAnimation_destroy(h);
    return err;
  }
  UE2FluxAnimation_initAnimFuncs(h, destroy, start, stop);
  *out = h;
  return nullptr;
}

// setFlags replaces the whole word, so the current value is read first and the new bits are merged
// in. With flags at 2, adding 4 writes 6; adding a bit that is already set changes nothing. If the
// read fails, nothing is written.
UE2Error *addFlags(UE2Animation *h, int32_t bits) {
  int32_t flags = 0;
  UE2Error *err = UE2FluxAnimation_getFlags(h, &flags);
  if (err != nullptr) return err;
  return UE2FluxAnimation_setFlags(h, flags | bits);
}

} // namespace

// On success the caller owns a handle with one reference and no sink, type or function pointers
// set. On failure *out is null whenever out itself was given.
UE2Error *UE2FluxAnimation_create(void *application, const char *style, UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = clientOf(application);
  if (client == nullptr || out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IUnknownBaseClass *manager = UE2Client_getComponent(client, IControlMgr_ID);
  if (manager == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  IUnknownBaseClass *effect =
      ((IControlMgr_Methods *)manager->methodTable)->create(manager, IEffectFluxClass_ID, (void *)style);
  if (effect == nullptr) {
    Comp_unlock(ctx);
    return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  }
  // fromInterface takes the component lock again while it is held here, so the lock has to allow
  // nesting on the same thread.
  UE2Animation *h = UE2FluxAnimation_fromInterface(application, effect);
  // The handle has added its own reference by now, so this drops the one received from create and
  // leaves the handle as holder. If the handle could not be allocated, the same release gives up
  // the effect, which is why it comes before the null test.
  IUnknown_release(effect);
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  *out = h;
  return nullptr;
}

// Adds a reference of its own to the interface, so the caller keeps its reference and must still
// release it. The application must have a client, because the client's context is used for
// locking. A null result means that allocation failed, and no reference was added.
UE2Animation *UE2FluxAnimation_fromInterface(void *application, IUnknownBaseClass *interface) {
  UE2ClientContext *client = clientOf(application);
  // Zeroed memory matters: start and destroy test h->sink for null to tell whether initEvents has
  // run.
  UE2Animation *h = (UE2Animation *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return nullptr;
  h->client = client;
  h->application = application;
  h->refCount = 1;
  h->interface = interface;
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  IUnknown_addRef(interface);
  Comp_unlock(ctx);
  return h;
}

// Creates the sink but does not register it; that waits for a start with a handler. A handle
// lacking client or application gets no sink and still reports success.
UE2Error *UE2FluxAnimation_initEvents(UE2Animation *h) {
  if (h == nullptr || h->client == nullptr || h->application == nullptr) return nullptr;
  IAnimationEventClass *sink = IAnimationEventClass_new(engineOf(h));
  if (sink == nullptr) return UE2Error_createOutOfMemory(h->client);
  sink->client = h->client;
  sink->application = h->application;
  // A plain back pointer that does not raise refCount. If it counted, the handle and its sink
  // would keep each other alive and destroy would never reach zero.
  sink->animationHandle = h;
  h->sink = sink;
  return nullptr;
}

// Stores the functions of one animation kind in the handle, so code holding only a UE2Animation
// can call the right destroy, start and stop.
UE2Error *UE2FluxAnimation_initAnimFuncs(UE2Animation *h, void (*destroy)(UE2Animation *),
                                         UE2Error *(*start)(UE2Animation *, UE2Animation_Handler, void *),
                                         UE2Error *(*stop)(UE2Animation *)) {
  if (h == nullptr || h->client == nullptr) return nullptr;
  h->destroy = destroy;
  h->start = start;
  h->stop = stop;
  return nullptr;
}

// The pointer is borrowed: no reference is added, so a caller that keeps it beyond the handle's
// life must add one.
IUnknownBaseClass *UE2FluxAnimation_getInterface(UE2Animation *h) { return h != nullptr ? h->interface : nullptr; }

UE2Error *UE2FluxAnimation_setIncoming(UE2Animation *h, UE2Control *control) { return setControl(h, control, true); }
UE2Error *UE2FluxAnimation_setOutgoing(UE2Animation *h, UE2Control *control) {
  return setControl(h, control, false);
}

// Form, curve and type travel in a single effect call, so changing one of them means passing all
// three again.
UE2Error *UE2FluxAnimation_setType(UE2Animation *h, int32_t form, int32_t curve, int32_t type) {
  if (h == nullptr || h->interface == nullptr || h->client == nullptr) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&] { return T(h)->setType(h->interface, form, curve, type); });
}

UE2Error *UE2FluxAnimation_getType(UE2Animation *h, int32_t *form, int32_t *curve, int32_t *type) {
  if (h == nullptr || h->interface == nullptr) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&] { return T(h)->getType(h->interface, form, curve, type); });
}

// Packs alpha into the top byte above a 24-bit colour: alpha 0x80 with colour 0x112233 gives
// 0x80112233. Any top byte in colour is masked off, and only the low eight bits of alpha survive,
// so 0x1FF acts as 0xFF. The shift is done unsigned to keep large alpha values from overflowing a
// signed int.
UE2Error *UE2FluxAnimation_setReverseColour(UE2Animation *h, int32_t colour, int32_t alpha) {
  if (h == nullptr || h->interface == nullptr || h->client == nullptr) return errorNum(h, UE2Error_BadArgument);
  int32_t word = (int32_t)(((uint32_t)alpha << 24) | ((uint32_t)colour & 0xFFFFFF));
  return locked(h, [&] { return T(h)->setReverseColour(h->interface, word); });
}

// Splits the packed word again: 0x80112233 yields colour 0x112233 and alpha 0x80. Either pointer
// may be null when that half is not wanted.
UE2Error *UE2FluxAnimation_getReverseColour(UE2Animation *h, int32_t *colour, uint8_t *alpha) {
  if (h == nullptr || h->interface == nullptr) return errorNum(h, UE2Error_BadArgument);
  Comp_lock(engineOf(h));
  uint32_t word = (uint32_t)T(h)->getReverseColour(h->interface);
  Comp_unlock(engineOf(h));
  if (colour != nullptr) *colour = (int32_t)(word & 0xFFFFFF);
  if (alpha != nullptr) *alpha = (uint8_t)(word >> 24);
  return nullptr;
}

// This accessor and the single-word ones that follow differ only in the slot they name; checks,
// locking and error handling live in setWord and getWord.
UE2Error *UE2FluxAnimation_setDuration(UE2Animation *h, int32_t ms) { return setWord(h, &IEffectFlux_Methods::setDuration, ms); }
UE2Error *UE2FluxAnimation_getDuration(UE2Animation *h, int32_t *ms) { return getWord(h, &IEffectFlux_Methods::getDuration, ms); }
UE2Error *UE2FluxAnimation_setMinFrameInterval(UE2Animation *h, int32_t ms) {
  return setWord(h, &IEffectFlux_Methods::setMinFrameInterval, ms);
}
UE2Error *UE2FluxAnimation_getMinFrameInterval(UE2Animation *h, int32_t *ms) {
  return getWord(h, &IEffectFlux_Methods::getMinFrameInterval, ms);
}
UE2Error *UE2FluxAnimation_setFlags(UE2Animation *h, int32_t v) { return setWord(h, &IEffectFlux_Methods::setFlags, v); }
UE2Error *UE2FluxAnimation_getFlags(UE2Animation *h, int32_t *v) { return getWord(h, &IEffectFlux_Methods::getFlags, v); }
UE2Error *UE2FluxAnimation_setRepeats(UE2Animation *h, int32_t v) { return setWord(h, &IEffectFlux_Methods::setRepeats, v); }
UE2Error *UE2FluxAnimation_getRepeats(UE2Animation *h, int32_t *v) { return getWord(h, &IEffectFlux_Methods::getRepeats, v); }
UE2Error *UE2FluxAnimation_setOuterShadow(UE2Animation *h, int32_t v) {
  return setWord(h, &IEffectFlux_Methods::setOuterShadow, v);
}
UE2Error *UE2FluxAnimation_getOuterShadow(UE2Animation *h, int32_t *v) {
  return getWord(h, &IEffectFlux_Methods::getOuterShadow, v);
}
UE2Error *UE2FluxAnimation_setDarkeningFactor(UE2Animation *h, int32_t v) {
  return setWord(h, &IEffectFlux_Methods::setDarkeningFactor, v);
}
UE2Error *UE2FluxAnimation_getDarkeningFactor(UE2Animation *h, int32_t *v) {
  return getWord(h, &IEffectFlux_Methods::getDarkeningFactor, v);
}

UE2Error *UE2FluxAnimation_setInnerShadow(UE2Animation *h, int32_t a, int32_t b) {
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  return locked(h, [&] { return T(h)->setInnerShadow(h->interface, a, b); });
}

// Both pointers are required, and neither is cleared beforehand, so on a rejected call they keep
// their old contents.
UE2Error *UE2FluxAnimation_getInnerShadow(UE2Animation *h, int32_t *a, int32_t *b) {
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  if (a == nullptr || b == nullptr) return errorNum(h, UE2Error_BadArgument);
  return locked(h, [&] { return T(h)->getInnerShadow(h->interface, a, b); });
}

// Writes a field of the effect object directly instead of calling through the method table, so the
// interface pointer must be the IEffectFluxClass object itself. Any nonzero value is stored as
// true.
UE2Error *UE2FluxAnimation_setWaitForFirstFrame(UE2Animation *h, int32_t on) {
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  Comp_lock(engineOf(h));
  ((IEffectFluxClass *)h->interface)->waitFirstFrame = on != 0;
  Comp_unlock(engineOf(h));
  return nullptr;
}

UE2Error *UE2FluxAnimation_getWaitForFirstFrame(UE2Animation *h, int32_t *on) {
  if (on != nullptr) *on = 0;
  if (!valid(h)) return errorNum(h, UE2Error_InvalidHandle);
  if (on == nullptr) return errorNum(h, UE2Error_BadArgument);
  Comp_lock(engineOf(h));
  *on = ((IEffectFluxClass *)h->interface)->waitFirstFrame;
  Comp_unlock(engineOf(h));
  return nullptr;
}

// Without a handler, or without a sink, the effect starts with no change to event registration; a
// sink registered earlier stays in place. A handle with no interface counts as success and starts
// nothing.
UE2Error *UE2FluxAnimation_start(UE2Animation *h, UE2Animation_Handler handler, void *userData) {
  if (h == nullptr) return errorNum(h, UE2Error_BadArgument);
  if (h->interface == nullptr) return nullptr;
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  IErrorClass *e = nullptr;
  if (handler != nullptr && h->sink != nullptr) {
    // Handed over before registration, so the handler is in place when the effect first learns of
    // the sink. It also runs on later starts, when registration itself is skipped.
    UE2Animation_setHandler(h, handler, userData);
    // A sink registered by an earlier start stays; registering it again is
    // not a failure.
    IUnknownBaseClass *held = ((IEffectFluxClass *)h->interface)->eventSink;
    if (held != &h->sink->base) e = T(h)->registerForEvents(h->interface, &h->sink->base, 1);
  }
  // A failed registration skips the start, and its error is the one returned.
  if (e == nullptr) e = T(h)->start(h->interface);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2FluxAnimation_stop(UE2Animation *h) {
  if (h == nullptr || h->interface == nullptr) return nullptr;
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  // The error object that stop returns is released here and not reported, so this function returns
  // null in every case.
  IUnknown_release(T(h)->stop(h->interface));
  Comp_unlock(ctx);
  return nullptr;
}

// Everything is released with the last reference only: a handle that
// another holder still counts keeps its sink and its effect.
void UE2FluxAnimation_destroy(UE2Animation *h) {
  // Only the call that brings the count to zero continues: from 2 it drops to 1 and returns, from
  // 1 it drops to 0 and tears down.
  if (h == nullptr || --h->refCount > 0) return;
  Kelda_Context *ctx = engineOf(h);
  IAnimationEventClass *sink = h->sink;
  if (sink != nullptr) {
    Comp_lock(ctx);
    // Start registers the sink only when given a handler, so a sink without one needs no
    // unregistering. The final 0 removes the registration that start made with 1. It is done
    // first, so the effect lets go of the sink before the sink's sync data is destroyed.
    if (sink->handler != nullptr && h->interface != nullptr)
      IUnknown_release(T(h)->registerForEvents(h->interface, &sink->base, 0));
    Comp_unlock(ctx);
    UE2Event_SyncData_destroy(&sink->syncData);
  }
  Comp_lock(ctx);
  if (sink != nullptr) IUnknownBaseClass_release(&sink->base);
  // Gives back the reference that fromInterface added. The context was saved in ctx earlier, and
  // the handle's memory is freed only after this last use.
  IUnknown_release(h->interface);
  Comp_unlock(ctx);
  Pal_Mem_free(h);
}

/* ---- shells ----------------------------------------------------------------------------------- */

#define SHELL_COMMON(Kind, Type)                                                                             \
  UE2Error *Kind##_getDuration(UE2Animation *h, int32_t *ms) { return UE2FluxAnimation_getDuration(h, ms); } \
  UE2Error *Kind##_setDuration(UE2Animation *h, int32_t ms) { return UE2FluxAnimation_setDuration(h, ms); }  \
  UE2Error *Kind##_setOutgoing(UE2Animation *h, UE2Control *c) { return UE2FluxAnimation_setOutgoing(h, c); } \
  UE2Error *Kind##_setIncoming(UE2Animation *h, UE2Control *c) { return UE2FluxAnimation_setIncoming(h, c); } \
  UE2Error *Kind##_start(UE2Animation *h, UE2Animation_Handler handler, void *userData) {                  \
    return UE2FluxAnimation_start(h, handler, userData);                                                   \
  }                                                                                                        \
  UE2Error *Kind##_stop(UE2Animation *h) { return UE2FluxAnimation_stop(h); }                              \
  void Kind##_destroy(UE2Animation *h) { UE2FluxAnimation_destroy(h); }

// Used for each kind except Dissolve, whose getType has no type parameter. Kind is pasted onto the
// suffix, so UE2FlipAnimation produces UE2FlipAnimation_getType and so on.
#define SHELL_TYPED(Kind)                                                                                    \
  UE2Error *Kind##_getType(UE2Animation *h, int32_t *form, int32_t *curve, int32_t *type) {                \
    return UE2FluxAnimation_getType(h, form, curve, type);                                                 \
  }                                                                                                        \
  UE2Error *Kind##_getMinFrameInterval(UE2Animation *h, int32_t *ms) {                                     \
    return UE2FluxAnimation_getMinFrameInterval(h, ms);                                                    \
  }                                                                                                        \
  UE2Error *Kind##_setMinFrameInterval(UE2Animation *h, int32_t ms) {                                      \
    return UE2FluxAnimation_setMinFrameInterval(h, ms);                                                    \
  }

// Kept apart from SHELL_TYPED because Blinds needs the getters but writes its own setType to
// restrict the type word.
#define SHELL_SETTYPE(Kind)                                                                                  \
  UE2Error *Kind##_setType(UE2Animation *h, int32_t form, int32_t curve, int32_t type) {                   \
    return UE2FluxAnimation_setType(h, form, curve, type);                                                 \
  }

// These expansions must come before the create functions below, which pass the generated destroy,
// start and stop by name.
SHELL_COMMON(UE2FlipAnimation, UE2FluxAnimation_Flip)
SHELL_TYPED(UE2FlipAnimation)
SHELL_SETTYPE(UE2FlipAnimation)
SHELL_COMMON(UE2BlindsAnimation, UE2FluxAnimation_Blinds)
SHELL_TYPED(UE2BlindsAnimation)
SHELL_COMMON(UE2WipeAnimation, UE2FluxAnimation_Wipe)
SHELL_TYPED(UE2WipeAnimation)
SHELL_SETTYPE(UE2WipeAnimation)
SHELL_COMMON(UE2DisplaceAnimation, UE2FluxAnimation_Displace)
SHELL_TYPED(UE2DisplaceAnimation)
SHELL_SETTYPE(UE2DisplaceAnimation)
SHELL_COMMON(UE2CoverAnimation, UE2FluxAnimation_Cover)
SHELL_TYPED(UE2CoverAnimation)
SHELL_SETTYPE(UE2CoverAnimation)
SHELL_COMMON(UE2DissolveAnimation, UE2FluxAnimation_Dissolve)

UE2Error *UE2FlipAnimation_create(void *application, const char *style, UE2Animation **out) {
  return createShell(application, style, UE2FluxAnimation_Flip, UE2FlipAnimation_destroy, UE2FlipAnimation_start,
                     UE2FlipAnimation_stop, out);
}
UE2Error *UE2BlindsAnimation_create(void *application, const char *style, UE2Animation **out) {
  return createShell(application, style, UE2FluxAnimation_Blinds, UE2BlindsAnimation_destroy,
                     UE2BlindsAnimation_start, UE2BlindsAnimation_stop, out);
}
UE2Error *UE2WipeAnimation_create(void *application, const char *style, UE2Animation **out) {
  return createShell(application, style, UE2FluxAnimation_Wipe, UE2WipeAnimation_destroy, UE2WipeAnimation_start,
                     UE2WipeAnimation_stop, out);
}
UE2Error *UE2DisplaceAnimation_create(void *application, const char *style, UE2Animation **out) {
  return createShell(application, style, UE2FluxAnimation_Displace, UE2DisplaceAnimation_destroy,
                     UE2DisplaceAnimation_start, UE2DisplaceAnimation_stop, out);
}
UE2Error *UE2CoverAnimation_create(void *application, const char *style, UE2Animation **out) {
  return createShell(application, style, UE2FluxAnimation_Cover, UE2CoverAnimation_destroy, UE2CoverAnimation_start,
                     UE2CoverAnimation_stop, out);
}
UE2Error *UE2DissolveAnimation_create(void *application, const char *style, UE2Animation **out) {
  return createShell(application, style, UE2FluxAnimation_Dissolve, UE2DissolveAnimation_destroy,
                     UE2DissolveAnimation_start, UE2DissolveAnimation_stop, out);
}

// Flag bits accumulate: after both this call and addReflections, the two bits give 6 on top of
// whatever was set before.
UE2Error *UE2FlipAnimation_addBounceBack(UE2Animation *h) { return addFlags(h, 4); }
UE2Error *UE2FlipAnimation_addReflections(UE2Animation *h) { return addFlags(h, 2); }

UE2Error *UE2BlindsAnimation_setType(UE2Animation *h, int32_t form, int32_t curve, int32_t type) {
  // Only these two type words are accepted. The test runs before the handle is looked at, so a
  // wrong type gives BadArgument even when the handle is null.
  if (type != 0x2000 && type != 0x2001) return errorNum(h, UE2Error_BadArgument);
  return UE2FluxAnimation_setType(h, form, curve, type);
}
// The number of blinds is kept in the effect's repeats word, so these two and the core repeats
// accessors read and write the same value.
UE2Error *UE2BlindsAnimation_getNumBlinds(UE2Animation *h, int32_t *count) { return UE2FluxAnimation_getRepeats(h, count); }
UE2Error *UE2BlindsAnimation_setNumBlinds(UE2Animation *h, int32_t count) { return UE2FluxAnimation_setRepeats(h, count); }

UE2Error *UE2WipeAnimation_addRipples(UE2Animation *h) { return addFlags(h, 1); }

// The type is fixed by the kind, so the caller chooses only form and curve, and a dissolve handle
// cannot be switched to another type through this function.
UE2Error *UE2DissolveAnimation_setType(UE2Animation *h, int32_t form, int32_t curve) {
  return UE2FluxAnimation_setType(h, form, curve, UE2FluxAnimation_Dissolve);
}
UE2Error *UE2DissolveAnimation_getType(UE2Animation *h, int32_t *form, int32_t *curve) {
  return UE2FluxAnimation_getType(h, form, curve, nullptr);
}
// Sets the same bit as the Wipe version, through the same read and merge, so other flags are
// preserved.
UE2Error *UE2DissolveAnimation_addRipples(UE2Animation *h) { return addFlags(h, 1); }
