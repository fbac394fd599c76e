// Effect objects: interface objects that carry the parameters of one visual
// effect. Eight are passive holders (blend, blur, colourise, grey,
// reflection, shadow, tone curve and per-channel tone curves) whose getters
// a control's applyEffect reads; the ninth, Flux, drives a page transition
// from an outgoing control to an incoming one by sending the transition
// settings to the outgoing control's effects layer and animating its
// progress (property 77 from 0 to 0x10000).
//
// The control manager's element factory makes them by interface id and
// element name; the name selects a UI-model definition under the class's
// type. Slots 0 to 3 of every class are queryInterface (0 and the class's
// id), addRef, release and getName (a new copy the caller frees). Setters
// store without range checks and answer null, or error 8 for a null
// object; single-value getters answer 0 for a null object. Every operation
// expects the component lock held.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

struct Animatee;
struct Animation;
struct IErrorClass;
struct UiModel;
struct UIControl_Control;

enum {
  IEffectBlendClass_ID = 0x1000000,
  IEffectBlurClass_ID = 0x1000001,
  IEffectColouriseClass_ID = 0x1000002,
  IEffectFluxClass_ID = 0x1000003,
  IEffectGreyClass_ID = 0x1000004,
  IEffectReflectionClass_ID = 0x1000005,
  IEffectShadowClass_ID = 0x1000006,
  IEffectTonemapRgbClass_ID = 0x1000007,
  IEffectTonemapClass_ID = 0x1000008
};

// UI-model types the classes read.
enum {
  EffectModel_TypeBlur = 4,
  EffectModel_TypeColourise = 9,
  EffectModel_TypeFlux = 12,
  EffectModel_TypeReflection = 42,
  EffectModel_TypeShadow = 44
};

typedef IErrorClass *(*IEffect_SetFn)(IUnknownBaseClass *effect, int32_t value);
typedef int32_t (*IEffect_GetFn)(IUnknownBaseClass *effect);

typedef struct IEffectBlendClass {
  IUnknownBaseClass base;
  int32_t level; // 16.16 opacity
} IEffectBlendClass;

typedef struct IEffectBlurClass {
  IUnknownBaseClass base;
  int32_t radius, style;
} IEffectBlurClass;

typedef struct IEffectColouriseClass {
  IUnknownBaseClass base;
  int32_t colour;
} IEffectColouriseClass;

typedef struct IEffectGreyClass {
  IUnknownBaseClass base;
  int32_t red, green, blue; // 16.16 weights
} IEffectGreyClass;

typedef struct IEffectReflectionClass {
  IUnknownBaseClass base;
  int32_t depth;
  uint8_t fade[2];
} IEffectReflectionClass;

typedef struct IEffectShadowClass {
  IUnknownBaseClass base;
  int32_t colour, radius, glowRadius, glowThreshold, style, offsetX, offsetY;
} IEffectShadowClass;

typedef struct IEffectTonemapClass {
  IUnknownBaseClass base;
  int32_t flags, gamma, brightness, contrast, midpoint, bias, gain; // 16.16 but flags
} IEffectTonemapClass;

// The three channels' tone curves: one reference each, or null.
typedef struct IEffectTonemapRgbClass {
  IUnknownBaseClass base;
  IUnknownBaseClass *red, *green, *blue;
} IEffectTonemapRgbClass;

typedef struct IEffectFluxClass {
  IUnknownBaseClass base;
  uint32_t duration;      // ms
  int32_t minFrameInterval;
  struct UIControl_Control *outgoing; // one reference, or null
  struct UIControl_Control *incoming; // one reference, or null
  int32_t type;                       // the Flux type word
  int32_t flags;
  int32_t repeats;
  int32_t innerShadow[2];
  int32_t outerShadow;
  int32_t reverseColour; // colour in bits 0-23, alpha in 24-31
  int32_t darkeningFactor;
  int32_t easing; // form in bits 0-1, curve above
  int32_t waitFirstFrame; // 1: the progress's clock waits for the display's first frame
  struct Animation *progress;   // the running progress animation, or null
  struct Animatee *target;      // the outgoing layer's animatee while running (one reference)
  IUnknownBaseClass *eventSink; // one reference, or null
} IEffectFluxClass;

/* ---- method tables ---------------------------------------------------------------------------- */

struct IEffect_Methods {
  IUnknown_Methods unknown;
  char *(*getName)(IUnknownBaseClass *effect);
};

// Blend, colourise: 4 get, 5 set. Blur: 4 getRadius, 5 setRadius, 6
// getStyle, 7 setStyle. Shadow: colour, radius, glow radius, glow
// threshold, style as get/set pairs from slot 4, then 14 getOffset and 15
// setOffset. Reflection: 4 getDepth, 5 setDepth, 6 getFade, 7 setFade.
// Tonemap: flags, gamma, brightness, contrast, midpoint, bias, gain as
// get/set pairs from slot 4. Grey: 4 getWeights, 5 setWeights. Tonemap RGB:
// 4 get, 5 set.
struct IEffectPairs_Methods {
  IEffect_Methods effect;
  void *pairs[14];
};

struct IEffectFlux_Methods {
  IEffect_Methods effect;
  IErrorClass *(*setIncoming)(IUnknownBaseClass *e, IUnknownBaseClass *control);
  IErrorClass *(*setOutgoing)(IUnknownBaseClass *e, IUnknownBaseClass *control);
  IErrorClass *(*start)(IUnknownBaseClass *e);
  IErrorClass *(*stop)(IUnknownBaseClass *e);
  IErrorClass *(*setDuration)(IUnknownBaseClass *e, int32_t ms);
  int32_t (*getDuration)(IUnknownBaseClass *e);
  IErrorClass *(*setMinFrameInterval)(IUnknownBaseClass *e, int32_t ms);
  int32_t (*getMinFrameInterval)(IUnknownBaseClass *e);
  IErrorClass *(*setType)(IUnknownBaseClass *e, int32_t form, int32_t curve, int32_t type);
  IErrorClass *(*getType)(IUnknownBaseClass *e, int32_t *form, int32_t *curve, int32_t *type);
  IErrorClass *(*setFlags)(IUnknownBaseClass *e, int32_t flags);
  int32_t (*getFlags)(IUnknownBaseClass *e);
  IErrorClass *(*setRepeats)(IUnknownBaseClass *e, int32_t repeats);
  int32_t (*getRepeats)(IUnknownBaseClass *e);
  IErrorClass *(*setInnerShadow)(IUnknownBaseClass *e, int32_t first, int32_t second);
  IErrorClass *(*getInnerShadow)(IUnknownBaseClass *e, int32_t *first, int32_t *second);
  IErrorClass *(*setOuterShadow)(IUnknownBaseClass *e, int32_t value);
  int32_t (*getOuterShadow)(IUnknownBaseClass *e);
  IErrorClass *(*setReverseColour)(IUnknownBaseClass *e, int32_t value);
  int32_t (*getReverseColour)(IUnknownBaseClass *e);
  IErrorClass *(*setDarkeningFactor)(IUnknownBaseClass *e, int32_t value);
  int32_t (*getDarkeningFactor)(IUnknownBaseClass *e);
  IErrorClass *(*registerForEvents)(IUnknownBaseClass *e, IUnknownBaseClass *sink, int on);
};

/* ---- creation -------------------------------------------------------------------------------- */

// New objects with the class's defaults, then the named definition of
// model (either may be null) read over them as the class reads it. Null
// for a null context or when memory fails.
IEffectBlendClass *IEffectBlendClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
IEffectBlurClass *IEffectBlurClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
IEffectColouriseClass *IEffectColouriseClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
IEffectFluxClass *IEffectFluxClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
IEffectGreyClass *IEffectGreyClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
// Keeps its defaults whatever the model says.
IEffectReflectionClass *IEffectReflectionClass_create(Kelda_Context *ctx, struct UiModel *model,
                                                      const char *name);
IEffectShadowClass *IEffectShadowClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
IEffectTonemapRgbClass *IEffectTonemapRgbClass_create(Kelda_Context *ctx, struct UiModel *model,
                                                      const char *name);
IEffectTonemapClass *IEffectTonemapClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
// The maker for id (one of the nine above), or null for another id.
IUnknownBaseClass *IEffectClass_create(Kelda_Context *ctx, InterfaceID id, struct UiModel *model,
                                       const char *name);

/* ---- operations ------------------------------------------------------------------------------- */

int32_t IEffectBlendClass_getLevel(IUnknownBaseClass *e);
IErrorClass *IEffectBlendClass_setLevel(IUnknownBaseClass *e, int32_t level);
// Every out is written (nothing for a null object).
void IEffectGreyClass_getWeights(IUnknownBaseClass *e, int32_t *red, int32_t *green, int32_t *blue);
IErrorClass *IEffectGreyClass_setWeights(IUnknownBaseClass *e, int32_t red, int32_t green, int32_t blue);
void IEffectReflectionClass_getFade(IUnknownBaseClass *e, int32_t *first, int32_t *second);
IErrorClass *IEffectReflectionClass_setFade(IUnknownBaseClass *e, int32_t first, int32_t second);
void IEffectShadowClass_getOffset(IUnknownBaseClass *e, int32_t *x, int32_t *y);
IErrorClass *IEffectShadowClass_setOffset(IUnknownBaseClass *e, int32_t x, int32_t y);
// The three references as held (no reference added).
void IEffectTonemapRgbClass_get(IUnknownBaseClass *e, IUnknownBaseClass **red, IUnknownBaseClass **green,
                                IUnknownBaseClass **blue);
// Takes a reference on each new curve and drops the ones it replaces.
IErrorClass *IEffectTonemapRgbClass_set(IUnknownBaseClass *e, IUnknownBaseClass *red, IUnknownBaseClass *green,
                                        IUnknownBaseClass *blue);

// Flux: both controls needed (error 8 otherwise); error 8 when the
// outgoing control's layer refuses a setting, 1 when the progress animation
// cannot be made.
IErrorClass *IEffectFluxClass_start(IUnknownBaseClass *e);
// Stops a running transition (event 3) and lets both controls go.
IErrorClass *IEffectFluxClass_stop(IUnknownBaseClass *e);
// At the end (2) or stop (3) of the progress: removes the transition
// display; at the end swaps the two controls' visibility when they differ
// and lets them go; passes every event to the registered sink.
void IEffectFluxClass_animationCallback(struct Animation *animation, void *effect, int event);
