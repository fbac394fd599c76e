// UE2 effect handles: what applications hold for an effect object. Any
// control's applyEffect takes one (through UE2Effect_getInterface); the
// blend, grey and shadow kinds are made by the control manager's element
// factory from a UI-model name and tuned through their getters and setters.
// Every call checks its handle (0x10000002; a missing out 0x10000003),
// takes the component lock around the slot call and returns a UE2Error,
// null for success. A getter with one out writes its default there first.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"

typedef struct UE2Error UE2Error;

typedef struct UE2Effect {
  UE2ClientContext *client;
  void *owner;                  // the application it was made for
  int32_t refCount;
  IUnknownBaseClass *interface; // one reference
} UE2Effect;
typedef UE2Effect UE2EffectBlend;
typedef UE2Effect UE2EffectGrey;
typedef UE2Effect UE2EffectShadow;

// The handle's interface (no reference added), or null.
IUnknownBaseClass *UE2Effect_getInterface(UE2Effect *handle);
// A new handle over interface (a reference taken), or null.
UE2Effect *UE2Effect_fromInterface(void *application, IUnknownBaseClass *interface);

IUnknownBaseClass *UE2EffectBlend_getInterface(UE2EffectBlend *handle);
UE2EffectBlend *UE2EffectBlend_fromInterface(void *application, IUnknownBaseClass *interface);
UE2Error *UE2EffectBlend_create(void *application, const char *name, UE2EffectBlend **out);
void UE2EffectBlend_destroy(UE2EffectBlend *handle);
UE2Error *UE2EffectBlend_getLevel(UE2EffectBlend *handle, int32_t *level);
UE2Error *UE2EffectBlend_setLevel(UE2EffectBlend *handle, int32_t level);

IUnknownBaseClass *UE2EffectGrey_getInterface(UE2EffectGrey *handle);
UE2EffectGrey *UE2EffectGrey_fromInterface(void *application, IUnknownBaseClass *interface);
UE2Error *UE2EffectGrey_create(void *application, const char *name, UE2EffectGrey **out);
void UE2EffectGrey_destroy(UE2EffectGrey *handle);
UE2Error *UE2EffectGrey_getWeights(UE2EffectGrey *handle, int32_t *red, int32_t *green, int32_t *blue);
UE2Error *UE2EffectGrey_setWeights(UE2EffectGrey *handle, int32_t red, int32_t green, int32_t blue);

IUnknownBaseClass *UE2EffectShadow_getInterface(UE2EffectShadow *handle);
UE2EffectShadow *UE2EffectShadow_fromInterface(void *application, IUnknownBaseClass *interface);
UE2Error *UE2EffectShadow_create(void *application, const char *name, UE2EffectShadow **out);
void UE2EffectShadow_destroy(UE2EffectShadow *handle);
UE2Error *UE2EffectShadow_getColour(UE2EffectShadow *handle, int32_t *colour);
UE2Error *UE2EffectShadow_setColour(UE2EffectShadow *handle, int32_t colour);
UE2Error *UE2EffectShadow_getRadius(UE2EffectShadow *handle, int32_t *radius);
UE2Error *UE2EffectShadow_setRadius(UE2EffectShadow *handle, int32_t radius);
UE2Error *UE2EffectShadow_getGlowRadius(UE2EffectShadow *handle, int32_t *radius);
UE2Error *UE2EffectShadow_setGlowRadius(UE2EffectShadow *handle, int32_t radius);
UE2Error *UE2EffectShadow_getGlowThreshold(UE2EffectShadow *handle, int32_t *threshold);
UE2Error *UE2EffectShadow_setGlowThreshold(UE2EffectShadow *handle, int32_t threshold);
UE2Error *UE2EffectShadow_getStyle(UE2EffectShadow *handle, int32_t *style);
UE2Error *UE2EffectShadow_setStyle(UE2EffectShadow *handle, int32_t style);
UE2Error *UE2EffectShadow_getOffset(UE2EffectShadow *handle, int32_t *x, int32_t *y);
UE2Error *UE2EffectShadow_setOffset(UE2EffectShadow *handle, int32_t x, int32_t y);
