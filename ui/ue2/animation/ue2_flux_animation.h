// UE2 Flux transition animations: a handle of the UE2 animation shape over
// a Flux effect object, which replaces an outgoing control by an incoming
// one with a page effect. The shells (flip, blinds, wipe, cover, displace,
// dissolve) fix the transition type word and install their own destroy,
// start and stop; everything else forwards to the UE2FluxAnimation
// function of the same name. The handler hears 2 when the transition
// finished (the incoming control is then shown, the outgoing one hidden)
// and 3 when it was stopped.
#pragma once

#include <stdint.h>

#include "ui/ue2/animation/ue2_animation.h"

enum {
  UE2FluxAnimation_Dissolve = 1,
  UE2FluxAnimation_Flip = 0x1000,
  UE2FluxAnimation_Blinds = 0x2000,
  UE2FluxAnimation_Wipe = 0x3000,
  UE2FluxAnimation_Cover = 0x4000,
  UE2FluxAnimation_Displace = 0x5000
};

UE2Error *UE2FluxAnimation_create(void *application, const char *style, UE2Animation **out);
// A handle with the client, application, count 1 and interface (a
// reference taken), without sink or functions; null without memory.
UE2Animation *UE2FluxAnimation_fromInterface(void *application, IUnknownBaseClass *interface);
UE2Error *UE2FluxAnimation_initEvents(UE2Animation *handle);
UE2Error *UE2FluxAnimation_initAnimFuncs(UE2Animation *handle, void (*destroy)(UE2Animation *),
                                         UE2Error *(*start)(UE2Animation *, UE2Animation_Handler, void *),
                                         UE2Error *(*stop)(UE2Animation *));
IUnknownBaseClass *UE2FluxAnimation_getInterface(UE2Animation *handle);
UE2Error *UE2FluxAnimation_setIncoming(UE2Animation *handle, UE2Control *control);
UE2Error *UE2FluxAnimation_setOutgoing(UE2Animation *handle, UE2Control *control);
UE2Error *UE2FluxAnimation_setType(UE2Animation *handle, int32_t form, int32_t curve, int32_t type);
UE2Error *UE2FluxAnimation_getType(UE2Animation *handle, int32_t *form, int32_t *curve, int32_t *type);
// The colour in the low 24 bits, alpha in the top 8.
UE2Error *UE2FluxAnimation_setReverseColour(UE2Animation *handle, int32_t colour, int32_t alpha);
UE2Error *UE2FluxAnimation_getReverseColour(UE2Animation *handle, int32_t *colour, uint8_t *alpha);
UE2Error *UE2FluxAnimation_setDuration(UE2Animation *handle, int32_t ms);
UE2Error *UE2FluxAnimation_getDuration(UE2Animation *handle, int32_t *ms);
UE2Error *UE2FluxAnimation_setMinFrameInterval(UE2Animation *handle, int32_t ms);
UE2Error *UE2FluxAnimation_getMinFrameInterval(UE2Animation *handle, int32_t *ms);
UE2Error *UE2FluxAnimation_setFlags(UE2Animation *handle, int32_t flags);
UE2Error *UE2FluxAnimation_getFlags(UE2Animation *handle, int32_t *flags);
UE2Error *UE2FluxAnimation_setRepeats(UE2Animation *handle, int32_t repeats);
UE2Error *UE2FluxAnimation_getRepeats(UE2Animation *handle, int32_t *repeats);
UE2Error *UE2FluxAnimation_setOuterShadow(UE2Animation *handle, int32_t value);
UE2Error *UE2FluxAnimation_getOuterShadow(UE2Animation *handle, int32_t *value);
UE2Error *UE2FluxAnimation_setDarkeningFactor(UE2Animation *handle, int32_t value);
UE2Error *UE2FluxAnimation_getDarkeningFactor(UE2Animation *handle, int32_t *value);
UE2Error *UE2FluxAnimation_setInnerShadow(UE2Animation *handle, int32_t first, int32_t second);
UE2Error *UE2FluxAnimation_getInnerShadow(UE2Animation *handle, int32_t *first, int32_t *second);
// With on set (0 at creation), the transitions started from then on keep
// their clock at the start until the transition display has drawn its
// first frame (at most Animation_Interpolate_MaxReadyWait ms): a first frame
// that is slow to draw, its incoming side drawn for the first time, does
// not eat the transition. Their clock then moves at most a quarter of the
// duration from one progress update to the next, so a machine too busy to
// keep up shows the transition more slowly, never as a cut.
UE2Error *UE2FluxAnimation_setWaitForFirstFrame(UE2Animation *handle, int32_t on);
UE2Error *UE2FluxAnimation_getWaitForFirstFrame(UE2Animation *handle, int32_t *on);
UE2Error *UE2FluxAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);
UE2Error *UE2FluxAnimation_stop(UE2Animation *handle);
// Drops a reference; the last one silences the handler, releases the sink
// and the effect and frees the handle.
void UE2FluxAnimation_destroy(UE2Animation *handle);

#define UE2_FLUX_SHELL_COMMON(Kind)                                                                          \
  UE2Error *Kind##_getDuration(UE2Animation *handle, int32_t *ms);                                         \
  UE2Error *Kind##_setDuration(UE2Animation *handle, int32_t ms);                                          \
  UE2Error *Kind##_setOutgoing(UE2Animation *handle, UE2Control *control);                                 \
  UE2Error *Kind##_setIncoming(UE2Animation *handle, UE2Control *control);                                 \
  UE2Error *Kind##_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData);              \
  UE2Error *Kind##_stop(UE2Animation *handle);                                                             \
  void Kind##_destroy(UE2Animation *handle);
#define UE2_FLUX_SHELL_TYPED(Kind)                                                                           \
  UE2Error *Kind##_setType(UE2Animation *handle, int32_t form, int32_t curve, int32_t type);               \
  UE2Error *Kind##_getType(UE2Animation *handle, int32_t *form, int32_t *curve, int32_t *type);            \
  UE2Error *Kind##_getMinFrameInterval(UE2Animation *handle, int32_t *ms);                                 \
  UE2Error *Kind##_setMinFrameInterval(UE2Animation *handle, int32_t ms);

// Each kind's create: a Flux handle with its type word, event sink and
// functions; a failing step destroys what was made.
UE2Error *UE2FlipAnimation_create(void *application, const char *style, UE2Animation **out);
UE2Error *UE2BlindsAnimation_create(void *application, const char *style, UE2Animation **out);
UE2Error *UE2WipeAnimation_create(void *application, const char *style, UE2Animation **out);
UE2Error *UE2DisplaceAnimation_create(void *application, const char *style, UE2Animation **out);
UE2Error *UE2CoverAnimation_create(void *application, const char *style, UE2Animation **out);
UE2Error *UE2DissolveAnimation_create(void *application, const char *style, UE2Animation **out);

UE2_FLUX_SHELL_COMMON(UE2FlipAnimation)
UE2_FLUX_SHELL_TYPED(UE2FlipAnimation)
// OR 4 (bounce back) or 2 (reflections) into the flags.
UE2Error *UE2FlipAnimation_addBounceBack(UE2Animation *handle);
UE2Error *UE2FlipAnimation_addReflections(UE2Animation *handle);

// Blinds accept only types 0x2000 and 0x2001 (0x10000003 otherwise).
UE2_FLUX_SHELL_COMMON(UE2BlindsAnimation)
UE2_FLUX_SHELL_TYPED(UE2BlindsAnimation)
UE2Error *UE2BlindsAnimation_getNumBlinds(UE2Animation *handle, int32_t *count);
UE2Error *UE2BlindsAnimation_setNumBlinds(UE2Animation *handle, int32_t count);

UE2_FLUX_SHELL_COMMON(UE2WipeAnimation)
UE2_FLUX_SHELL_TYPED(UE2WipeAnimation)
// Adds flag bit 0, the ripple variant.
UE2Error *UE2WipeAnimation_addRipples(UE2Animation *handle);

UE2_FLUX_SHELL_COMMON(UE2DisplaceAnimation)
UE2_FLUX_SHELL_TYPED(UE2DisplaceAnimation)
UE2_FLUX_SHELL_COMMON(UE2CoverAnimation)
UE2_FLUX_SHELL_TYPED(UE2CoverAnimation)

// The dissolve's type word is always 1: its setType and getType take and
// give only the easing form and curve.
UE2_FLUX_SHELL_COMMON(UE2DissolveAnimation)
UE2Error *UE2DissolveAnimation_setType(UE2Animation *handle, int32_t form, int32_t curve);
UE2Error *UE2DissolveAnimation_getType(UE2Animation *handle, int32_t *form, int32_t *curve);
UE2Error *UE2DissolveAnimation_addRipples(UE2Animation *handle);

#undef UE2_FLUX_SHELL_COMMON
#undef UE2_FLUX_SHELL_TYPED
