#include "ui/ue2/graphics/ue2_effect.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/interfaces/effect_classes.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/control_manager.h"

namespace {

UE2ClientContext *clientOf(void *application) {
  return application != nullptr ? ((UE2Handle *)application)->client : nullptr;
}

UE2Effect *wrap(UE2ClientContext *client, void *application, IUnknownBaseClass *interface) {
  UE2Effect *h = (UE2Effect *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return nullptr;
  h->client = client;
  h->owner = application;
  h->refCount = 1;
  h->interface = interface;
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  IUnknown_addRef(interface);
  Comp_unlock(ctx);
  return h;
}

UE2Error *create(void *application, InterfaceID id, const char *name, UE2Effect **out) {
  UE2ClientContext *client = clientOf(application);
  if (out == nullptr || client == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IUnknownBaseClass *manager = UE2Client_getComponent(client, IControlMgr_ID);
  if (manager == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  IUnknownBaseClass *effect = ((IControlMgr_Methods *)manager->methodTable)->create(manager, id, (void *)name);
  if (effect == nullptr) {
    Comp_unlock(ctx);
    return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  }
  UE2Effect *h = wrap(client, application, effect);
  *out = h;
  IUnknown_release(effect);
  Comp_unlock(ctx);
  return h != nullptr ? nullptr : UE2Error_createOutOfMemory(client);
}

void destroy(UE2Effect *h) {
  if (h == nullptr || --h->refCount > 0) return;
  if (h->interface != nullptr) {
    Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
    Comp_lock(ctx);
    IUnknown_release(h->interface);
    Comp_unlock(ctx);
  }
  Pal_Mem_free(h);
}

// The checks of every getter and setter; null when the handle is usable.
UE2Error *check(UE2Effect *h) {
  if (h == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle);
  if (h->owner == nullptr || h->client == nullptr || h->interface == nullptr)
    return UE2Error_createErrorNum(h->client, UE2Error_InvalidHandle);
  return nullptr;
}

void *slot(UE2Effect *h, int n) {
  IUnknownBaseClass *i = h->interface;
  return i->methodCount > n ? ((void **)i->methodTable)[n] : nullptr;
}

// A getter of one value in slot n: *out holds the default first.
UE2Error *get(UE2Effect *h, int n, int32_t *out, int32_t fallback) {
  if (out != nullptr) *out = fallback;
  if (UE2Error *e = check(h)) return e;
  if (out == nullptr) return UE2Error_createErrorNum(h->client, UE2Error_BadArgument);
  IEffect_GetFn fn = (IEffect_GetFn)slot(h, n);
  if (fn == nullptr) return UE2Error_createErrorNum(h->client, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  *out = fn(h->interface);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *set(UE2Effect *h, int n, int32_t value) {
  if (UE2Error *e = check(h)) return e;
  IEffect_SetFn fn = (IEffect_SetFn)slot(h, n);
  if (fn == nullptr) return UE2Error_createErrorNum(h->client, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  IErrorClass *e = fn(h->interface, value);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

typedef void (*GetPairFn)(IUnknownBaseClass *, int32_t *, int32_t *);
typedef IErrorClass *(*SetPairFn)(IUnknownBaseClass *, int32_t, int32_t);
typedef void (*GetTripleFn)(IUnknownBaseClass *, int32_t *, int32_t *, int32_t *);
typedef IErrorClass *(*SetTripleFn)(IUnknownBaseClass *, int32_t, int32_t, int32_t);

} // namespace

IUnknownBaseClass *UE2Effect_getInterface(UE2Effect *h) { return h != nullptr ? h->interface : nullptr; }

UE2Effect *UE2Effect_fromInterface(void *application, IUnknownBaseClass *interface) {
  return wrap(UE2Application_getClientContext((UE2Application *)application), application, interface);
}

IUnknownBaseClass *UE2EffectBlend_getInterface(UE2EffectBlend *h) { return UE2Effect_getInterface(h); }
UE2EffectBlend *UE2EffectBlend_fromInterface(void *application, IUnknownBaseClass *interface) {
  return wrap(clientOf(application), application, interface);
}
UE2Error *UE2EffectBlend_create(void *application, const char *name, UE2EffectBlend **out) {
  return create(application, IEffectBlendClass_ID, name, out);
}
void UE2EffectBlend_destroy(UE2EffectBlend *h) { destroy(h); }
UE2Error *UE2EffectBlend_getLevel(UE2EffectBlend *h, int32_t *level) { return get(h, 4, level, 0); }
UE2Error *UE2EffectBlend_setLevel(UE2EffectBlend *h, int32_t level) { return set(h, 5, level); }

IUnknownBaseClass *UE2EffectGrey_getInterface(UE2EffectGrey *h) { return UE2Effect_getInterface(h); }
UE2EffectGrey *UE2EffectGrey_fromInterface(void *application, IUnknownBaseClass *interface) {
  return wrap(clientOf(application), application, interface);
}
UE2Error *UE2EffectGrey_create(void *application, const char *name, UE2EffectGrey **out) {
  return create(application, IEffectGreyClass_ID, name, out);
}
void UE2EffectGrey_destroy(UE2EffectGrey *h) { destroy(h); }

UE2Error *UE2EffectGrey_getWeights(UE2EffectGrey *h, int32_t *red, int32_t *green, int32_t *blue) {
  if (UE2Error *e = check(h)) return e;
  GetTripleFn fn = (GetTripleFn)slot(h, 4);
  if (red == nullptr || green == nullptr || blue == nullptr || fn == nullptr)
    return UE2Error_createErrorNum(h->client, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  fn(h->interface, red, green, blue);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2EffectGrey_setWeights(UE2EffectGrey *h, int32_t red, int32_t green, int32_t blue) {
  if (UE2Error *e = check(h)) return e;
  SetTripleFn fn = (SetTripleFn)slot(h, 5);
  if (fn == nullptr) return UE2Error_createErrorNum(h->client, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  IErrorClass *e = fn(h->interface, red, green, blue);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

IUnknownBaseClass *UE2EffectShadow_getInterface(UE2EffectShadow *h) { return UE2Effect_getInterface(h); }
UE2EffectShadow *UE2EffectShadow_fromInterface(void *application, IUnknownBaseClass *interface) {
  return wrap(clientOf(application), application, interface);
}
UE2Error *UE2EffectShadow_create(void *application, const char *name, UE2EffectShadow **out) {
  return create(application, IEffectShadowClass_ID, name, out);
}
void UE2EffectShadow_destroy(UE2EffectShadow *h) { destroy(h); }
UE2Error *UE2EffectShadow_getColour(UE2EffectShadow *h, int32_t *v) { return get(h, 4, v, 0); }
UE2Error *UE2EffectShadow_setColour(UE2EffectShadow *h, int32_t v) { return set(h, 5, v); }
UE2Error *UE2EffectShadow_getRadius(UE2EffectShadow *h, int32_t *v) { return get(h, 6, v, 5); }
UE2Error *UE2EffectShadow_setRadius(UE2EffectShadow *h, int32_t v) { return set(h, 7, v); }
UE2Error *UE2EffectShadow_getGlowRadius(UE2EffectShadow *h, int32_t *v) { return get(h, 8, v, 0); }
UE2Error *UE2EffectShadow_setGlowRadius(UE2EffectShadow *h, int32_t v) { return set(h, 9, v); }
UE2Error *UE2EffectShadow_getGlowThreshold(UE2EffectShadow *h, int32_t *v) { return get(h, 10, v, 255); }
UE2Error *UE2EffectShadow_setGlowThreshold(UE2EffectShadow *h, int32_t v) { return set(h, 11, v); }
UE2Error *UE2EffectShadow_getStyle(UE2EffectShadow *h, int32_t *v) { return get(h, 12, v, 0); }
UE2Error *UE2EffectShadow_setStyle(UE2EffectShadow *h, int32_t v) { return set(h, 13, v); }

UE2Error *UE2EffectShadow_getOffset(UE2EffectShadow *h, int32_t *x, int32_t *y) {
  if (UE2Error *e = check(h)) return e;
  GetPairFn fn = (GetPairFn)slot(h, 14);
  if (x == nullptr || y == nullptr || fn == nullptr) return UE2Error_createErrorNum(h->client, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  fn(h->interface, x, y);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2EffectShadow_setOffset(UE2EffectShadow *h, int32_t x, int32_t y) {
  if (UE2Error *e = check(h)) return e;
  SetPairFn fn = (SetPairFn)slot(h, 15);
  if (fn == nullptr) return UE2Error_createErrorNum(h->client, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  IErrorClass *e = fn(h->interface, x, y);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}
