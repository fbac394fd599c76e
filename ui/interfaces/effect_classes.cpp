/*
 * Builds the effect objects that callers reach through method tables: most simply hold settings,
 * while Flux runs an animated transition from one control to another. IEffectClass_create picks a
 * creator by interface ID; the creator makes the object with its table, stores defaults and, for
 * blur, colourise, shadow and Flux, lets a UI model override them. A Flux needs both its controls
 * set before it is started; start configures the outgoing control's client, then drives it with a
 * progress animation whose callback cleans up, swaps visibility and informs the event sink. Most
 * methods assert that the context's lock is held.
 */
#include "ui/interfaces/effect_classes.h"

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/box.h"
#include "libraries/strings/text/ustring.h"
#include "ui/animation/animation.h"
#include "ui/animation/animation_event.h"
#include "ui/animation/animator.h"
#include "ui/animation/flux_settings.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/controls/base/control.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_value.h"

namespace {

IErrorClass *bad(IUnknownBaseClass *e) { return IError_createError(e != nullptr ? e->context : nullptr, Error_BadArgument); }

// Reads the context without a test, so each caller has to deal with a null object first.
void held(IUnknownBaseClass *e) { Comp_mutexHeldAssert(e->context, 1); }

// Matches the wildcard ID or the effect's own, nothing else. A match adds a reference, which the
// caller must release; a miss returns null and leaves the count alone.
template <InterfaceID Id> IUnknownBaseClass *queryInterface(IUnknownBaseClass *object, InterfaceID id) {
  if (object == nullptr || (id != InterfaceID_Any && id != Id)) return nullptr;
  object->methodTable->addRef(object);
  return object;
}

// Hands out a duplicate on each call, so the caller owns the string and the shared name arrays
// stay out of reach.
template <const char *Name> char *getName(IUnknownBaseClass *) { return Ustring_strdup(Name); }

// These are named arrays because a string literal cannot be a template argument, and getName and
// Table take the name as one.
char BlendName[] = "Blend", BlurName[] = "Blur", ColouriseName[] = "Colourise", FluxName[] = "Flux",
     GreyName[] = "Grey", ReflectionName[] = "Reflection", ShadowName[] = "Shadow",
     TonemapRgbName[] = "Tonemap RGB", TonemapName[] = "Tonemap";

// A shared table of count slots: the four common ones, then rest.
template <InterfaceID Id, const char *Name, int Count> struct Table {
  // The fill function receives nothing but the table, so the effect's own slots reach it through
  // this static. Each combination of ID, name and count has its own copy, and make sets it before
  // the object is created.
  static void *const *rest;
  static void fill(void *table) {
    void **t = (void **)table;
    t[0] = (void *)queryInterface<Id>;
    t[1] = (void *)IUnknownBaseClass_addRef;
    t[2] = (void *)IUnknownBaseClass_release;
    t[3] = (void *)getName<Name>;
    // The slot array must hold Count - 4 entries. Blur has a Count of 8 and four functions in
    // BlurSlots, which land in slots 4 to 7; adding a method means changing both the array and the
    // count in the creator.
    for (int i = 4; i < Count; i++) t[i] = rest[i - 4];
  }
};
template <InterfaceID Id, const char *Name, int Count> void *const *Table<Id, Name, Count>::rest = nullptr;

// The object's size, table and destructor all follow from the template arguments and the two
// pointers passed in. A null context gives null, as does a failed creation, so creators test just
// once. A null destructor suits effects that own nothing.
template <typename T, InterfaceID Id, const char *Name, int Count>
T *make(Kelda_Context *ctx, void *const *rest, IUnknown_DestructorFn destructor) {
  if (ctx == nullptr) return nullptr;
  Table<Id, Name, Count>::rest = rest;
  return (T *)IUnknownBaseClass_new(ctx, sizeof(T), Id, Count, Table<Id, Name, Count>::fill, destructor);
}

// A getter and setter of one int32 field.
#define FIELD(Class, field, Get, Set)                                                                    \
  int32_t Get(IUnknownBaseClass *e) {                                                                    \
    if (e == nullptr) return 0;                                                                          \
    held(e);                                                                                             \
    return ((Class *)e)->field;                                                                          \
  }                                                                                                      \
  IErrorClass *Set(IUnknownBaseClass *e, int32_t value) {                                                \
    if (e == nullptr) return bad(e);                                                                     \
    held(e);                                                                                             \
    ((Class *)e)->field = value;                                                                         \
    return nullptr;                                                                                      \
  }

// Each line makes a getter that answers 0 for a null object and a setter that stores the value as
// given. The limits that the model readers put on a style do not apply here. The casts rely on
// each effect struct beginning with its IUnknownBaseClass.
FIELD(IEffectBlurClass, radius, blurGetRadius, blurSetRadius)
FIELD(IEffectBlurClass, style, blurGetStyle, blurSetStyle)
FIELD(IEffectColouriseClass, colour, colouriseGet, colouriseSet)
FIELD(IEffectReflectionClass, depth, reflectionGetDepth, reflectionSetDepth)
FIELD(IEffectShadowClass, colour, shadowGetColour, shadowSetColour)
FIELD(IEffectShadowClass, radius, shadowGetRadius, shadowSetRadius)
FIELD(IEffectShadowClass, glowRadius, shadowGetGlowRadius, shadowSetGlowRadius)
FIELD(IEffectShadowClass, glowThreshold, shadowGetGlowThreshold, shadowSetGlowThreshold)
FIELD(IEffectShadowClass, style, shadowGetStyle, shadowSetStyle)
FIELD(IEffectTonemapClass, flags, tmGetFlags, tmSetFlags)
FIELD(IEffectTonemapClass, gamma, tmGetGamma, tmSetGamma)
FIELD(IEffectTonemapClass, brightness, tmGetBrightness, tmSetBrightness)
FIELD(IEffectTonemapClass, contrast, tmGetContrast, tmSetContrast)
FIELD(IEffectTonemapClass, midpoint, tmGetMidpoint, tmSetMidpoint)
FIELD(IEffectTonemapClass, bias, tmGetBias, tmSetBias)
FIELD(IEffectTonemapClass, gain, tmGetGain, tmSetGain)

#undef FIELD

void *const BlendSlots[] = {(void *)IEffectBlendClass_getLevel, (void *)IEffectBlendClass_setLevel};
// Position is the contract: entry i becomes table slot i + 4, so reordering these would make
// callers reach the wrong function. In this table the getter of each pair comes first.
void *const BlurSlots[] = {(void *)blurGetRadius, (void *)blurSetRadius, (void *)blurGetStyle, (void *)blurSetStyle};
void *const ColouriseSlots[] = {(void *)colouriseGet, (void *)colouriseSet};
void *const GreySlots[] = {(void *)IEffectGreyClass_getWeights, (void *)IEffectGreyClass_setWeights};
void *const ReflectionSlots[] = {(void *)reflectionGetDepth, (void *)reflectionSetDepth,
                                 (void *)IEffectReflectionClass_getFade, (void *)IEffectReflectionClass_setFade};
void *const ShadowSlots[] = {(void *)shadowGetColour,        (void *)shadowSetColour,
                             (void *)shadowGetRadius,        (void *)shadowSetRadius,
                             (void *)shadowGetGlowRadius,    (void *)shadowSetGlowRadius,
                             (void *)shadowGetGlowThreshold, (void *)shadowSetGlowThreshold,
                             (void *)shadowGetStyle,         (void *)shadowSetStyle,
                             (void *)IEffectShadowClass_getOffset, (void *)IEffectShadowClass_setOffset};
void *const TonemapRgbSlots[] = {(void *)IEffectTonemapRgbClass_get, (void *)IEffectTonemapRgbClass_set};
void *const TonemapSlots[] = {(void *)tmGetFlags,    (void *)tmSetFlags,    (void *)tmGetGamma,
                              (void *)tmSetGamma,    (void *)tmGetBrightness, (void *)tmSetBrightness,
                              (void *)tmGetContrast, (void *)tmSetContrast, (void *)tmGetMidpoint,
                              (void *)tmSetMidpoint, (void *)tmGetBias,     (void *)tmSetBias,
                              (void *)tmGetGain,     (void *)tmSetGain};

/* ---- UI-model reading --------------------------------------------------------------------------- */

enum {
  // Both spellings of colour have a number of their own, and each reader that accepts a colour
  // treats the two alike.
  PropColor = 19,
  PropColour = 20,
  PropDarkening = 23,
  PropDuration = 27,
  PropEffectStyle = 30,
  PropGlowRadius = 42,
  PropGlowThreshold = 43,
  PropOffset = 58,
  PropRadius = 66,
  PropRepeats = 67,
  PropWidth = 100
};

// The first value word of a number, point or range.
int first(const UiModel_Value *value, int32_t *n) {
  // A result of 1 means that n may be used. On 0 the readers leave the property alone, so the
  // effect keeps its default for it.
  if (value == nullptr) return 0;
  if (UiModel_Value_toInt(value, n)) return 1;
  // Points and ranges pass with their first word, which lets a reader go on to take the second
  // from the value itself.
  if (value->kind != UiModel_Value_PointKind && value->kind != UiModel_Value_RangeKind) return 0;
  *n = value->number;
  return 1;
}

// Called once for each property of the definition. It returns 0 even for a value it cannot use, so
// one odd property does not turn into a failed load.
int readBlur(UiModel *, int32_t property, const UiModel_Value *value, void *data) {
  IEffectBlurClass *e = (IEffectBlurClass *)data;
  int32_t n = 0;
  if (!first(value, &n)) return 0;
  if (property == PropRadius) e->radius = n;
  else if (property == PropEffectStyle && n >= 0 && n <= 2) e->style = n;
  return 0;
}

int readColourise(UiModel *, int32_t property, const UiModel_Value *value, void *data) {
  int32_t n = 0;
  if (first(value, &n) && (property == PropColor || property == PropColour))
    ((IEffectColouriseClass *)data)->colour = n;
  return 0;
}

int readShadow(UiModel *, int32_t property, const UiModel_Value *value, void *data) {
  IEffectShadowClass *e = (IEffectShadowClass *)data;
  int32_t n = 0;
  if (!first(value, &n)) return 0;
  switch (property) {
  case PropColor:
  case PropColour: e->colour = n; break;
  case PropRadius: e->radius = n; break;
  case PropGlowRadius: e->glowRadius = n; break;
  case PropGlowThreshold: e->glowThreshold = n; break;
  case PropEffectStyle:
    if (n >= 0 && n <= 2) e->style = n;
    break;
  // An offset needs both words, so it is taken from the value and not from n: the point (3, -2)
  // gives offsetX 3 and offsetY -2.
  case PropOffset:
    e->offsetX = value->number;
    e->offsetY = value->second;
    break;
  default: break;
  }
  return 0;
}

// Several model properties feed fields with other names: the offset fills the inner shadow pair,
// the width the outer shadow and the colour the reverse colour.
int readFlux(UiModel *, int32_t property, const UiModel_Value *value, void *data) {
  IEffectFluxClass *e = (IEffectFluxClass *)data;
  int32_t n = 0;
  if (!first(value, &n)) return 0;
  switch (property) {
  case PropDuration: e->duration = (uint32_t)n; break;
  case PropRepeats: e->repeats = n; break;
  case PropOffset:
    e->innerShadow[0] = value->number;
    e->innerShadow[1] = value->second;
    break;
  case PropWidth: e->outerShadow = n; break;
  case PropColor:
  case PropColour: e->reverseColour = n; break;
  case PropDarkening: e->darkeningFactor = n; break;
  default: break;
  }
  return 0;
}

// Reads name's definition under type; 0 on success.
int readModel(UiModel *model, int32_t type, const char *name, UiModel_PropertyCallback read, void *object) {
  // Without a model the result is 1, the same as one of the enumeration's failure codes, but the
  // special handling of that code below is not reached. An effect made with no model thus simply
  // keeps its defaults.
  if (model == nullptr) return 1;
  int r = UiModel_enumerateProperties(model, type, name, 0, read, object, nullptr);
  if (r == 1) Error_setIgnoreErrOom();
  return r;
}

/* ---- Flux --------------------------------------------------------------------------------------- */

IEffectFluxClass *F(IUnknownBaseClass *e) { return (IEffectFluxClass *)e; }

// The cast is unchecked, so the object passed in must be a control's interface object.
UIControl_Control *controlOf(IUnknownBaseClass *control) {
  if (control == nullptr) return nullptr;
  return GetControlImpl((IControlBaseClass *)control);
}

IErrorClass *setControl(IUnknownBaseClass *e, IUnknownBaseClass *control, bool incoming) {
  if (e == nullptr) return bad(e);
  held(e);
  UIControl_Control *c = controlOf(control);
  UIControl_Control **slot = incoming ? &F(e)->incoming : &F(e)->outgoing;
  // The new control gains its reference before the old one loses its own. Setting the same control
  // again takes a count of 1 to 2 and back to 1; in the other order it would reach 0 and the
  // control could be gone before it is stored. A null control just empties the slot.
  if (c != nullptr) UIControl_Object_addRef(&c->object);
  if (*slot != nullptr) UIControl_Object_destroy(&(*slot)->object);
  *slot = c;
  return nullptr;
}

IErrorClass *fluxSetIncoming(IUnknownBaseClass *e, IUnknownBaseClass *c) { return setControl(e, c, true); }
IErrorClass *fluxSetOutgoing(IUnknownBaseClass *e, IUnknownBaseClass *c) { return setControl(e, c, false); }

// Gives back the references that setControl took. Both slots end up null, so a second call does
// nothing, and start refuses to run until both controls have been set again.
void dropControls(IEffectFluxClass *f) {
  if (f->incoming != nullptr) UIControl_Object_destroy(&f->incoming->object);
  if (f->outgoing != nullptr) UIControl_Object_destroy(&f->outgoing->object);
  f->incoming = f->outgoing = nullptr;
}

// Ends the progress animation: deregisters, destroys it and lets the
// transition display go.
void endProgress(IEffectFluxClass *f) {
  Animation *a = f->progress;
  // The field is cleared before the animation is torn down. The callback compares it with the
  // animation that reports, so an event arriving during the teardown no longer matches and cannot
  // end the run twice.
  f->progress = nullptr;
  if (a != nullptr) {
    // Deregistering comes first, so that destroying the animation cannot call back into the
    // effect.
    Animation_deregisterCallback(a);
    Animation_destroy(a);
  }
  // Handled apart from the animation, as either may be absent. The message has to go out while the
  // effect still holds its reference to the target.
  if (f->target != nullptr) {
    Animatee_sendMessage(f->target, 77, 0, 0);
    Animatee_destroy(f->target);
    f->target = nullptr;
  }
}

#define FLUX_FIELD(field, Get, Set, Type)                                                                \
  int32_t Get(IUnknownBaseClass *e) { return e != nullptr ? (int32_t)F(e)->field : 0; }                  \
  IErrorClass *Set(IUnknownBaseClass *e, int32_t value) {                                                \
    if (e == nullptr) return bad(e);                                                                     \
    held(e);                                                                                             \
    F(e)->field = (Type)value;                                                                           \
    return nullptr;                                                                                      \
  }

// These values are read when start sets up a run, so a change made during a transition shows from
// the next start. The last macro argument is the field's own type, needed because the duration is
// unsigned while its accessors use int32_t.
FLUX_FIELD(duration, fluxGetDuration, fluxSetDuration, uint32_t)
FLUX_FIELD(minFrameInterval, fluxGetMinFrameInterval, fluxSetMinFrameInterval, int32_t)
FLUX_FIELD(flags, fluxGetFlags, fluxSetFlags, int32_t)
FLUX_FIELD(repeats, fluxGetRepeats, fluxSetRepeats, int32_t)
FLUX_FIELD(outerShadow, fluxGetOuterShadow, fluxSetOuterShadow, int32_t)
FLUX_FIELD(reverseColour, fluxGetReverseColour, fluxSetReverseColour, int32_t)
FLUX_FIELD(darkeningFactor, fluxGetDarkeningFactor, fluxSetDarkeningFactor, int32_t)

#undef FLUX_FIELD

IErrorClass *fluxSetType(IUnknownBaseClass *e, int32_t form, int32_t curve, int32_t type) {
  if (e == nullptr) return bad(e);
  held(e);
  F(e)->type = type;
  // Form and curve share one word, and fluxGetType splits it at the low two bits. Form 1 with
  // curve 8 is kept as 9 and comes back as 1 and 8; form 5 with curve 0 would come back as form 1
  // and curve 4, so a form must lie in 0 to 3.
  F(e)->easing = form | curve;
  return nullptr;
}

IErrorClass *fluxGetType(IUnknownBaseClass *e, int32_t *form, int32_t *curve, int32_t *type) {
  if (e == nullptr) return bad(e);
  held(e);
  if (form != nullptr) *form = F(e)->easing & 3;
  if (curve != nullptr) *curve = F(e)->easing & ~3;
  if (type != nullptr) *type = F(e)->type;
  return nullptr;
}

IErrorClass *fluxSetInnerShadow(IUnknownBaseClass *e, int32_t a, int32_t b) {
  if (e == nullptr) return bad(e);
  held(e);
  F(e)->innerShadow[0] = a;
  F(e)->innerShadow[1] = b;
  return nullptr;
}

IErrorClass *fluxGetInnerShadow(IUnknownBaseClass *e, int32_t *a, int32_t *b) {
  if (e == nullptr) return bad(e);
  held(e);
  if (a != nullptr) *a = F(e)->innerShadow[0];
  if (b != nullptr) *b = F(e)->innerShadow[1];
  return nullptr;
}

// There is room for one sink. Registering while one is set fails, even for the same sink, and only
// the registered sink can be taken off again.
IErrorClass *fluxRegisterForEvents(IUnknownBaseClass *e, IUnknownBaseClass *sink, int on) {
  if (e == nullptr || sink == nullptr) return bad(e);
  held(e);
  IEffectFluxClass *f = F(e);
  if (on) {
    if (f->eventSink != nullptr) return bad(e);
    // The effect keeps its own reference to the sink until it is deregistered or the effect is
    // destroyed.
    IUnknown_addRef(sink);
    f->eventSink = sink;
    return nullptr;
  }
  if (f->eventSink != sink) return bad(e);
  // Cleared before the release, so that if this was the last reference the effect does not point
  // at a sink being torn down.
  f->eventSink = nullptr;
  IUnknown_release(sink);
  return nullptr;
}

// In these pairs the setter comes before the getter, the reverse of the other effects' tables. The
// 23 entries and the four common slots make the count of 27 used by the creator.
void *const FluxSlots[] = {(void *)fluxSetIncoming,        (void *)fluxSetOutgoing,
                           (void *)IEffectFluxClass_start,  (void *)IEffectFluxClass_stop,
                           (void *)fluxSetDuration,         (void *)fluxGetDuration,
                           (void *)fluxSetMinFrameInterval, (void *)fluxGetMinFrameInterval,
                           (void *)fluxSetType,             (void *)fluxGetType,
                           (void *)fluxSetFlags,            (void *)fluxGetFlags,
                           (void *)fluxSetRepeats,          (void *)fluxGetRepeats,
                           (void *)fluxSetInnerShadow,      (void *)fluxGetInnerShadow,
                           (void *)fluxSetOuterShadow,      (void *)fluxGetOuterShadow,
                           (void *)fluxSetReverseColour,    (void *)fluxGetReverseColour,
                           (void *)fluxSetDarkeningFactor,  (void *)fluxGetDarkeningFactor,
                           (void *)fluxRegisterForEvents};

void fluxDestructor(IUnknownBaseClass *e) {
  // Stopping comes first because it can still report an event to the sink; the sink is released
  // once no more can arrive. The stop asserts the lock, so the lock must also be held when a Flux
  // is destroyed.
  IEffectFluxClass_stop(e);
  if (F(e)->eventSink != nullptr) IUnknown_release(F(e)->eventSink);
  F(e)->eventSink = nullptr;
}

// Gives back the three references that IEffectTonemapRgbClass_set keeps for the channels.
void tonemapRgbDestructor(IUnknownBaseClass *e) {
  IEffectTonemapRgbClass *t = (IEffectTonemapRgbClass *)e;
  IUnknown_release(t->red);
  IUnknown_release(t->green);
  IUnknown_release(t->blue);
}

// A result of 0 means that the target did not accept the message; start treats that as a bad
// argument.
int send(Animatee *a, uint32_t property, intptr_t value) { return Animatee_sendMessage(a, property, value, 0); }

// a − b, held within 32 bits: an unplaced control's extent is unbounded.
int32_t difference(int32_t a, int32_t b) {
  // The subtraction is done in 64 bits and then clamped: 2147483647 minus -1 is 2147483648, which
  // becomes 2147483647. In 32 bits it would overflow, and an unbounded extent could turn up as a
  // negative size.
  int64_t d = (int64_t)a - b;
  return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : (int32_t)d;
}

} // namespace

/* ---- creation ----------------------------------------------------------------------------------- */

IEffectBlendClass *IEffectBlendClass_create(Kelda_Context *ctx, UiModel *, const char *) {
  // The model and name arguments are ignored, so a blend always starts from the level set below.
  IEffectBlendClass *e = make<IEffectBlendClass, IEffectBlendClass_ID, BlendName, 6>(ctx, BlendSlots, nullptr);
  if (e != nullptr) e->level = 0x8000;
  return e;
}

IEffectBlurClass *IEffectBlurClass_create(Kelda_Context *ctx, UiModel *model, const char *name) {
  IEffectBlurClass *e = make<IEffectBlurClass, IEffectBlurClass_ID, BlurName, 8>(ctx, BlurSlots, nullptr);
  if (e == nullptr) return nullptr;
  // Defaults go in before the model is read, so that the model's values win and properties it
  // lacks keep these. The reading result is not needed: a missing definition still yields a usable
  // blur.
  e->radius = 5;
  e->style = 1;
  readModel(model, EffectModel_TypeBlur, name, readBlur, e);
  return e;
}

IEffectColouriseClass *IEffectColouriseClass_create(Kelda_Context *ctx, UiModel *model, const char *name) {
  IEffectColouriseClass *e =
      make<IEffectColouriseClass, IEffectColouriseClass_ID, ColouriseName, 6>(ctx, ColouriseSlots, nullptr);
  if (e == nullptr) return nullptr;
  e->colour = 0xFF0000;
  readModel(model, EffectModel_TypeColourise, name, readColourise, e);
  return e;
}

IEffectGreyClass *IEffectGreyClass_create(Kelda_Context *ctx, UiModel *, const char *) {
  IEffectGreyClass *e = make<IEffectGreyClass, IEffectGreyClass_ID, GreyName, 6>(ctx, GreySlots, nullptr);
  if (e == nullptr) return nullptr;
  // The three weights add up to 65536, or 0x10000, with shares of about 0.299, 0.587 and 0.114.
  // Replacements given to IEffectGreyClass_setWeights are stored without a check on their sum.
  e->red = 19595;
  e->green = 38470;
  e->blue = 7471;
  return e;
}

IEffectReflectionClass *IEffectReflectionClass_create(Kelda_Context *ctx, UiModel *, const char *) {
  IEffectReflectionClass *e =
      make<IEffectReflectionClass, IEffectReflectionClass_ID, ReflectionName, 8>(ctx, ReflectionSlots, nullptr);
  if (e == nullptr) return nullptr;
  e->depth = 20;
  e->fade[0] = 128;
  e->fade[1] = 0;
  return e;
}

IEffectShadowClass *IEffectShadowClass_create(Kelda_Context *ctx, UiModel *model, const char *name) {
  IEffectShadowClass *e = make<IEffectShadowClass, IEffectShadowClass_ID, ShadowName, 16>(ctx, ShadowSlots, nullptr);
  if (e == nullptr) return nullptr;
  e->colour = 0xFF;
  e->radius = 5;
  e->glowRadius = 0;
  e->glowThreshold = 255;
  e->style = 1;
  e->offsetX = 0;
  e->offsetY = -4;
  // Must follow the defaults above: run earlier, the values read from the model would be
  // overwritten by them.
  readModel(model, EffectModel_TypeShadow, name, readShadow, e);
  return e;
}

IEffectTonemapRgbClass *IEffectTonemapRgbClass_create(Kelda_Context *ctx, UiModel *, const char *) {
  // Unlike the other effects that merely hold settings, this one owns references to other objects,
  // so it is given a destructor.
  return make<IEffectTonemapRgbClass, IEffectTonemapRgbClass_ID, TonemapRgbName, 6>(ctx, TonemapRgbSlots,
                                                                                      tonemapRgbDestructor);
}

IEffectTonemapClass *IEffectTonemapClass_create(Kelda_Context *ctx, UiModel *, const char *) {
  IEffectTonemapClass *e =
      make<IEffectTonemapClass, IEffectTonemapClass_ID, TonemapName, 18>(ctx, TonemapSlots, nullptr);
  if (e == nullptr) return nullptr;
  // The six factors start out equal; flags is not part of the chain and is not assigned here.
  e->gamma = e->brightness = e->contrast = e->midpoint = e->bias = e->gain = 0x10000;
  return e;
}

IEffectFluxClass *IEffectFluxClass_create(Kelda_Context *ctx, UiModel *model, const char *name) {
  IEffectFluxClass *e = make<IEffectFluxClass, IEffectFluxClass_ID, FluxName, 27>(ctx, FluxSlots, fluxDestructor);
  if (e == nullptr) return nullptr;
  e->duration = 500;
  e->minFrameInterval = 0x7FFFFFFE;
  e->type = 0x3004;
  // A null model or a failed read still returns the effect, just without the pass through the
  // setters below.
  if (readModel(model, EffectModel_TypeFlux, name, readFlux, e) != 0) return e;
  IUnknownBaseClass *o = &e->base;
  // The reader wrote the fields directly; this passes the same values through the setters. Each
  // setter returns an error object or null, which is released at once since creation has no way to
  // report it. The setters assert the lock, so creating a Flux from a model requires it to be
  // held.
  IUnknown_release(fluxSetRepeats(o, e->repeats));
  IUnknown_release(fluxSetDuration(o, (int32_t)e->duration));
  IUnknown_release(fluxSetInnerShadow(o, e->innerShadow[0], e->innerShadow[1]));
  IUnknown_release(fluxSetOuterShadow(o, e->outerShadow));
  IUnknown_release(fluxSetReverseColour(o, e->reverseColour));
  IUnknown_release(fluxSetDarkeningFactor(o, e->darkeningFactor));
  return e;
}

// An unknown ID and a failed creation both give null, so the caller cannot tell them apart. The
// casts depend on every effect struct starting with its IUnknownBaseClass.
IUnknownBaseClass *IEffectClass_create(Kelda_Context *ctx, InterfaceID id, UiModel *model, const char *name) {
  switch (id) {
  case IEffectBlendClass_ID: return (IUnknownBaseClass *)IEffectBlendClass_create(ctx, model, name);
  case IEffectBlurClass_ID: return (IUnknownBaseClass *)IEffectBlurClass_create(ctx, model, name);
  case IEffectColouriseClass_ID: return (IUnknownBaseClass *)IEffectColouriseClass_create(ctx, model, name);
  case IEffectFluxClass_ID: return (IUnknownBaseClass *)IEffectFluxClass_create(ctx, model, name);
  case IEffectGreyClass_ID: return (IUnknownBaseClass *)IEffectGreyClass_create(ctx, model, name);
  case IEffectReflectionClass_ID: return (IUnknownBaseClass *)IEffectReflectionClass_create(ctx, model, name);
  case IEffectShadowClass_ID: return (IUnknownBaseClass *)IEffectShadowClass_create(ctx, model, name);
  case IEffectTonemapRgbClass_ID: return (IUnknownBaseClass *)IEffectTonemapRgbClass_create(ctx, model, name);
  case IEffectTonemapClass_ID: return (IUnknownBaseClass *)IEffectTonemapClass_create(ctx, model, name);
  default: return nullptr;
  }
}

/* ---- passive operations ------------------------------------------------------------------------- */

int32_t IEffectBlendClass_getLevel(IUnknownBaseClass *e) {
  if (e == nullptr) return 0;
  held(e);
  return ((IEffectBlendClass *)e)->level;
}

IErrorClass *IEffectBlendClass_setLevel(IUnknownBaseClass *e, int32_t level) {
  if (e == nullptr) return bad(e);
  held(e);
  ((IEffectBlendClass *)e)->level = level;
  return nullptr;
}

void IEffectGreyClass_getWeights(IUnknownBaseClass *e, int32_t *red, int32_t *green, int32_t *blue) {
  // A null object leaves the outputs unwritten, so a caller that may pass one should set them
  // beforehand. Each output may itself be null.
  if (e == nullptr) return;
  held(e);
  IEffectGreyClass *g = (IEffectGreyClass *)e;
  if (red != nullptr) *red = g->red;
  if (green != nullptr) *green = g->green;
  if (blue != nullptr) *blue = g->blue;
}

IErrorClass *IEffectGreyClass_setWeights(IUnknownBaseClass *e, int32_t red, int32_t green, int32_t blue) {
  if (e == nullptr) return bad(e);
  held(e);
  IEffectGreyClass *g = (IEffectGreyClass *)e;
  g->red = red;
  g->green = green;
  g->blue = blue;
  return nullptr;
}

void IEffectReflectionClass_getFade(IUnknownBaseClass *e, int32_t *a, int32_t *b) {
  if (e == nullptr) return;
  held(e);
  if (a != nullptr) *a = ((IEffectReflectionClass *)e)->fade[0];
  if (b != nullptr) *b = ((IEffectReflectionClass *)e)->fade[1];
}

// Only the low eight bits of each value are kept, so 255 is the largest that survives: 256 is
// stored as 0 and 300 as 44.
IErrorClass *IEffectReflectionClass_setFade(IUnknownBaseClass *e, int32_t a, int32_t b) {
  if (e == nullptr) return bad(e);
  held(e);
  ((IEffectReflectionClass *)e)->fade[0] = (uint8_t)a;
  ((IEffectReflectionClass *)e)->fade[1] = (uint8_t)b;
  return nullptr;
}

void IEffectShadowClass_getOffset(IUnknownBaseClass *e, int32_t *x, int32_t *y) {
  if (e == nullptr) return;
  held(e);
  if (x != nullptr) *x = ((IEffectShadowClass *)e)->offsetX;
  if (y != nullptr) *y = ((IEffectShadowClass *)e)->offsetY;
}

IErrorClass *IEffectShadowClass_setOffset(IUnknownBaseClass *e, int32_t x, int32_t y) {
  if (e == nullptr) return bad(e);
  held(e);
  ((IEffectShadowClass *)e)->offsetX = x;
  ((IEffectShadowClass *)e)->offsetY = y;
  return nullptr;
}

void IEffectTonemapRgbClass_get(IUnknownBaseClass *e, IUnknownBaseClass **red, IUnknownBaseClass **green,
                                IUnknownBaseClass **blue) {
  if (e == nullptr) return;
  held(e);
  IEffectTonemapRgbClass *t = (IEffectTonemapRgbClass *)e;
  // The pointers are lent without an added reference. A caller that keeps one beyond the next set,
  // or beyond the effect's life, must add its own.
  if (red != nullptr) *red = t->red;
  if (green != nullptr) *green = t->green;
  if (blue != nullptr) *blue = t->blue;
}

IErrorClass *IEffectTonemapRgbClass_set(IUnknownBaseClass *e, IUnknownBaseClass *red, IUnknownBaseClass *green,
                                        IUnknownBaseClass *blue) {
  if (e == nullptr) return bad(e);
  held(e);
  IEffectTonemapRgbClass *t = (IEffectTonemapRgbClass *)e;
  // The old channels are remembered and released last, after the new ones have gained a reference
  // and been stored. An object passed in again therefore never drops to a count of 0, and any code
  // run by a release already sees the new channels.
  IUnknownBaseClass *old[3] = {t->red, t->green, t->blue};
  IUnknown_addRef(red);
  IUnknown_addRef(green);
  IUnknown_addRef(blue);
  t->red = red;
  t->green = green;
  t->blue = blue;
  for (IUnknownBaseClass *o : old) IUnknown_release(o);
  return nullptr;
}

/* ---- Flux operations ---------------------------------------------------------------------------- */

IErrorClass *IEffectFluxClass_start(IUnknownBaseClass *e) {
  if (e == nullptr) return bad(e);
  held(e);
  IEffectFluxClass *f = F(e);
  // A start during a run replaces it. The callback is removed before the old animation is
  // destroyed, so the sink hears nothing of the old run and both controls stay set for the new
  // one.
  if (f->progress != nullptr) {
    Animation *a = f->progress;
    f->progress = nullptr;
    Animation_deregisterCallback(a);
    Animation_destroy(a);
  }
  if (f->target != nullptr) {
    Animatee_destroy(f->target);
    f->target = nullptr;
  }
  // Checked after the old run has been cleared away, so a start that fails here still leaves no
  // transition running.
  if (f->outgoing == nullptr || f->incoming == nullptr) return bad(e);
  UnidispClient *outClient = UIControl_Control_getClient(f->outgoing);
  UnidispClient *inClient = UIControl_Control_getClient(f->incoming);
  // The transition is played by the outgoing control's client, seen through its animation
  // interface; the incoming client is merely handed to it. A control with no client, or a client
  // without that interface, cannot be the outgoing side.
  Animatee *target = outClient != nullptr ? (Animatee *)UnidispClient_queryInterface(outClient, iidUnidispAnimatee)
                                          : nullptr;
  if (target == nullptr) return bad(e);
  // The messages are sent in order, and the first one refused ends the start. The effect has
  // stored nothing of the new run yet, so these early returns have nothing to undo.
  if (!send(target, 69, f->type) || !send(target, 70, f->flags) || !send(target, 76, f->repeats) ||
      !send(target, 71, (intptr_t)inClient))
    return bad(e);
  Point origin = {0, 0};
  BoundingBox box = {0, 0, 0, 0};
  // The client's own extent is used only if there is a client, the call succeeds and the box has
  // some area. In any other case the control's layout stands in for it.
  if (inClient == nullptr || !UnidispClient_getFullExtent(inClient, &origin, &box) ||
      !(box.x0 < box.x1 && box.y0 < box.y1)) {
    // Where the control would place its client when shown: at its
    // translation, over its published extent.
    UIControl_Control_Internal_getExtent(f->incoming, &box);
    origin = {f->incoming->transform.tx, f->incoming->transform.ty};
    if (!(box.x0 < box.x1 && box.y0 < box.y1)) box = {0, 0, 0, 0}; // nothing published yet
  }
  // Sends the size, then where the box's corner lies relative to the origin. A box from (10, 20)
  // to (110, 70) with origin (30, 45) sends 100, 50, 20 and 25.
  if (!send(target, 72, difference(box.x1, box.x0)) || !send(target, 73, difference(box.y1, box.y0)) ||
      !send(target, 74, difference(origin.x, box.x0)) || !send(target, 75, difference(origin.y, box.y0)))
    return bad(e);
  // Just the low 16 bits decide, so 0x17004 counts as 0x7004 and qualifies. The default type
  // 0x3004 does not, and for it the shadow, colour and darkening settings are not sent.
  if ((f->type & 0xFFFF) >= 0x7000 && (f->type & 0xFFFF) <= 0x7FFF) {
    if (!send(target, 78, f->innerShadow[0]) || !send(target, 79, f->innerShadow[1]) ||
        !send(target, 80, f->outerShadow) || !send(target, 81, f->reverseColour) ||
        !send(target, 82, f->darkeningFactor))
      return bad(e);
  }
  // Waiting for the first frame, the progress starts just above 0, which
  // makes the transition display at once, and its clock stands until that
  // display has drawn the frame (both sides captured): a slow first frame
  // does not cut the transition short.
  Animation_TrackDescription track = {EffectFlux_Progress, f->waitFirstFrame ? 1 : 0, 0x10000, f->easing, nullptr,
                                      nullptr};
  // One track carries the progress up to 0x10000, shaped by the stored easing. The animation is
  // created once the target has accepted its whole setup, so a refused message never leaves an
  // animation behind.
  Animation_Interpolate *progress = Animation_Interpolate_create(e->context, f->duration, f->minFrameInterval, 1,
                                                                 &track, target);
  if (progress == nullptr) return IError_createError(e->context, Error_OutOfMemory);
  // With the default duration of 500 the largest step is 125, so even very late updates need at
  // least four steps to reach the end.
  if (f->waitFirstFrame) {
    progress->readyProperty = EffectFlux_FrameDrawn;
    // Nor may slow updates skip the middle: a quarter at most at a time.
    progress->maxStep = f->duration / 4;
  }
  Animation *a = &progress->animator.animation;
  // The callback gets a bare pointer to the effect, with no reference added. The animation must
  // therefore lose its callback before the effect goes, which the destructor ensures by stopping
  // the run.
  Animation_registerCallback(a, IEffectFluxClass_animationCallback, f);
  // From here the effect keeps its own reference to the target, given back by endProgress. Both
  // fields are filled in before the animation starts because the callback recognises its run by
  // f->progress, and an event may come during the start.
  Animatee_claimReference(target);
  f->target = target;
  f->progress = a;
  int err = Animation_start(a);
  // A failed start is undone in full, so the effect is idle again. The controls stay set, and the
  // caller may try once more.
  if (err != 0) {
    Animation_deregisterCallback(a);
    Animation_destroy(a);
    f->progress = nullptr;
    Animatee_destroy(f->target);
    f->target = nullptr;
    return IError_createError(e->context, err);
  }
  return nullptr;
}

IErrorClass *IEffectFluxClass_stop(IUnknownBaseClass *e) {
  // Stopping a null effect is not an error, unlike starting one.
  if (e == nullptr) return nullptr;
  held(e);
  IEffectFluxClass *f = F(e);
  if (f->progress != nullptr) Animation_stop(f->progress); // event 3 ends it through the callback
  // Does nothing if the callback has already ended the run, and covers the case where no event
  // came. The controls are dropped as well, so another start needs both set again.
  endProgress(f);
  dropControls(f);
  return nullptr;
}

// Events other than finished and stopped change nothing in the effect and are just passed on to
// the sink.
void IEffectFluxClass_animationCallback(Animation *animation, void *effect, int event) {
  if (animation == nullptr || effect == nullptr) return;
  IEffectFluxClass *f = (IEffectFluxClass *)effect;
  if (event == Animation_Finished || event == Animation_Stopped) {
    // The comparison keeps an event from an animation that is no longer current from ending a
    // newer run.
    if (f->progress == animation) endProgress(f);
  }
  // Visibility changes only when the transition ran to its end; a stopped one leaves both controls
  // as they were. If both sides are the same control the swap is skipped, since it would be shown
  // and then hidden at once.
  if (event == Animation_Finished && f->incoming != f->outgoing) {
    if (f->incoming != nullptr) UIControl_Control_setVisible(f->incoming, 1);
    if (f->outgoing != nullptr) UIControl_Control_setVisible(f->outgoing, 0);
    // Dropped after the visibility calls, which still need both controls to be alive.
    dropControls(f);
  }
  // The sink is told last, when the effect is already idle, so its handler may set new controls
  // and start again. The effect is not touched after this call. The event is narrowed to 16 bits
  // for the sink.
  if (f->eventSink != nullptr) IAnimationEvent_onAnimationStep(f->eventSink, (int16_t)event);
}
