#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/animation/ue2_animation_internal.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"

namespace {

UE2ClientContext *clientOf(void *application) {
  return application != nullptr ? ((UE2Handle *)application)->client : nullptr;
}

Kelda_Context *engineOf(UE2Animation *h) { return UE2Client_getKeldaContext(h->client); }

bool valid(UE2Animation *h) {
  return h != nullptr && h->application != nullptr && h->client != nullptr && h->interface != nullptr;
}

UE2Error *errorNum(UE2Animation *h, int number) {
  return UE2Error_createErrorNum(h != nullptr ? h->client : nullptr, number);
}

// Runs one interface call under the component lock and wraps its error.
template <typename Call> UE2Error *locked(UE2Animation *h, Call call) {
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  IErrorClass *e = call();
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

} // namespace

UE2Animation *UE2Animation_makeHandle(UE2ClientContext *client, void *application, IUnknownBaseClass *interface,
                                      size_t size, void (*destroy)(UE2Animation *),
                                      UE2Error *(*start)(UE2Animation *, UE2Animation_Handler, void *),
                                      UE2Error *(*stop)(UE2Animation *)) {
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  if (size < sizeof(UE2Animation)) size = sizeof(UE2Animation);
  UE2Animation *h = (UE2Animation *)Pal_Mem_calloc(1, size);
  if (h == nullptr) return nullptr;
  h->sink = IAnimationEventClass_new(ctx);
  if (h->sink == nullptr) {
    Pal_Mem_free(h);
    return nullptr;
  }
  h->sink->client = client;
  h->sink->application = application;
  h->sink->animationHandle = h;
  h->client = client;
  h->application = application;
  h->refCount = 1;
  h->destroy = destroy;
  h->start = start;
  h->stop = stop;
  Comp_lock(ctx);
  IUnknown_addRef(interface);
  Comp_unlock(ctx);
  h->interface = interface;
  return h;
}

void UE2Animation_setHandler(UE2Animation *h, UE2Animation_Handler handler, void *userData) {
  IAnimationEventClass *sink = h->sink;
  UE2Event_SyncData_lock(&sink->syncData, 1);
  sink->handler = (UE2Event_Fn)handler;
  sink->userData = userData;
  UE2Event_SyncData_lock(&sink->syncData, 0);
}

UE2Error *UE2Animation_startHandle(UE2Animation *h, UE2Animation_Handler handler, void *userData) {
  if (h == nullptr || h->interface == nullptr) return errorNum(h, UE2Error_BadArgument);
  IAnimationEventClass *sink = h->sink;
  UE2Event_SyncData_lock(&sink->syncData, 1);
  sink->handler = (UE2Event_Fn)handler;
  sink->userData = userData;
  UE2Event_SyncData_lock(&sink->syncData, 0);
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  IErrorClass *e = nullptr;
  if (handler != nullptr) e = IAnimation_registerForEvents(h->interface, &sink->base, 1);
  if (e == nullptr) e = IAnimation_start(h->interface);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

UE2Error *UE2Animation_stopHandle(UE2Animation *h) {
  if (h == nullptr || h->interface == nullptr) return errorNum(h, UE2Error_BadArgument);
  Kelda_Context *ctx = engineOf(h);
  Comp_lock(ctx);
  IUnknown_release(IAnimation_stop(h->interface));
  Comp_unlock(ctx);
  return nullptr;
}

void UE2Animation_destroyHandle(UE2Animation *h) {
  if (h == nullptr || --h->refCount > 0) return;
  UE2Animation_endHandle(h);
  Pal_Mem_free(h);
}

void UE2Animation_endHandle(UE2Animation *h) {
  Kelda_Context *ctx = engineOf(h);
  IAnimationEventClass *sink = h->sink;
  Comp_lock(ctx);
  if (sink->handler != nullptr && h->interface != nullptr)
    IUnknown_release(IAnimation_registerForEvents(h->interface, &sink->base, 0));
  Comp_unlock(ctx);
  UE2Event_SyncData_destroy(&sink->syncData); // calls still queued are skipped
  Comp_lock(ctx);
  IUnknownBaseClass_release(&sink->base);
  IUnknown_release(h->interface);
  Comp_unlock(ctx);
  h->sink = nullptr;
  h->interface = nullptr;
}

UE2Error *UE2Animation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData) {
  if (handle == nullptr || handle->start == nullptr) return nullptr;
  return handle->start(handle, handler, userData);
}

UE2Error *UE2Animation_stop(UE2Animation *handle) {
  if (handle == nullptr || handle->stop == nullptr) return nullptr;
  return handle->stop(handle);
}

void UE2Animation_destroy(UE2Animation *handle) {
  if (handle != nullptr && handle->destroy != nullptr) handle->destroy(handle);
}

void UE2Animation_release(UE2Animation **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  UE2Animation *a = *slot;
  *slot = nullptr;
  UE2Error_destroy(UE2Animation_stop(a));
  UE2Animation_destroy(a);
}

UE2Error *UE2Animation_getAnimationInterface(void *application, const char *definition,
                                             InterfaceID type, IUnknownBaseClass **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = clientOf(application);
  if (out == nullptr || client == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IAnimationEngineClass *engine =
      (IAnimationEngineClass *)UE2Client_getComponent(client, IAnimationEngineClass_ID);
  if (engine == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  IErrorClass *e = IAnimationEngineClass_createAnimation(engine, type, definition, out);
  Comp_unlock(ctx);
  return UE2Error_fromInterface(client, e);
}

/* ---- fade ---------------------------------------------------------------------------------- */

UE2Error *UE2FadeAnimation_create(void *application, const char *definition, UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  UE2ClientContext *client = clientOf(application);
  if (out == nullptr || client == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IUnknownBaseClass *fade = nullptr;
  UE2Error *err = UE2Animation_getAnimationInterface(application, definition, IFadeAnimationClass_ID, &fade);
  if (err != nullptr) return err;
  if (fade == nullptr) return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  UE2Animation *h = UE2Animation_makeHandle(client, application, fade, sizeof(UE2Animation), UE2FadeAnimation_destroy,
                               UE2FadeAnimation_start, UE2FadeAnimation_stop);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  IUnknown_release(fade);
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  *out = h;
  return nullptr;
}

UE2Error *UE2FadeAnimation_setDuration(UE2Animation *handle, uint32_t ms) {
  if (!valid(handle)) return errorNum(handle, UE2Error_InvalidHandle);
  return locked(handle, [&] { return IAnimation_setDuration(handle->interface, ms); });
}

UE2Error *UE2FadeAnimation_setMinFrameInterval(UE2Animation *handle, int32_t ms) {
  if (!valid(handle)) return errorNum(handle, UE2Error_InvalidHandle);
  return locked(handle, [&] { return IAnimation_setMinFrameInterval(handle->interface, ms); });
}

UE2Error *UE2FadeAnimation_setAlpha(UE2Animation *handle, int32_t alpha) {
  if (!valid(handle)) return errorNum(handle, UE2Error_InvalidHandle);
  return locked(handle, [&] {
    return IFadeAnimationClass_setAlpha((IAnimationClass *)handle->interface, alpha);
  });
}

UE2Error *UE2FadeAnimation_getDuration(UE2Animation *handle, uint32_t *ms) {
  if (ms != nullptr) *ms = 0;
  if (!valid(handle)) return errorNum(handle, UE2Error_InvalidHandle);
  if (ms == nullptr) return errorNum(handle, UE2Error_BadArgument);
  Kelda_Context *ctx = engineOf(handle);
  Comp_lock(ctx);
  *ms = IAnimation_getDuration(handle->interface);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2FadeAnimation_getMinFrameInterval(UE2Animation *handle, int32_t *ms) {
  if (ms != nullptr) *ms = 0;
  if (!valid(handle)) return errorNum(handle, UE2Error_InvalidHandle);
  if (ms == nullptr) return errorNum(handle, UE2Error_BadArgument);
  Kelda_Context *ctx = engineOf(handle);
  Comp_lock(ctx);
  *ms = IAnimation_getMinFrameInterval(handle->interface);
  Comp_unlock(ctx);
  return nullptr;
}

UE2Error *UE2FadeAnimation_getAlpha(UE2Animation *handle, uint8_t *alpha) {
  if (alpha != nullptr) *alpha = 0;
  if (!valid(handle)) return errorNum(handle, UE2Error_InvalidHandle);
  if (alpha == nullptr) return errorNum(handle, UE2Error_BadArgument);
  int32_t value = 0;
  UE2Error *err = locked(handle, [&] {
    return IFadeAnimationClass_getAlpha((IAnimationClass *)handle->interface, &value);
  });
  if (err == nullptr) *alpha = (uint8_t)value;
  return err;
}

UE2Error *UE2FadeAnimation_addControl(UE2Animation *handle, UE2Control *control) {
  if (handle == nullptr || control == nullptr || handle->interface == nullptr)
    return errorNum(handle, UE2Error_BadArgument);
  return locked(handle, [&] {
    return IAnimation_addElement(handle->interface, UE2Control_getInterface(control));
  });
}

UE2Error *UE2FadeAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData) {
  return UE2Animation_startHandle(handle, handler, userData);
}

UE2Error *UE2FadeAnimation_stop(UE2Animation *handle) { return UE2Animation_stopHandle(handle); }

void UE2FadeAnimation_destroy(UE2Animation *handle) { UE2Animation_destroyHandle(handle); }

UE2Error *UE2FadeAnimation_run(void *application, const char *definition, uint32_t ms,
                               UE2Control *control, int32_t alpha, UE2Animation_Handler handler,
                               void *userData, UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  if (out == nullptr) return UE2Error_createErrorNum(clientOf(application), UE2Error_BadArgument);
  UE2Animation *h = nullptr;
  UE2Error *err = UE2FadeAnimation_create(application, definition, &h);
  if (err != nullptr) return err;
  if (control == nullptr) {
    UE2FadeAnimation_destroy(h);
    return UE2Error_createErrorNum(clientOf(application), UE2Error_BadArgument);
  }
  IAnimationEventClass *sink = h->sink;
  UE2Event_SyncData_lock(&sink->syncData, 1);
  sink->handler = (UE2Event_Fn)handler;
  sink->userData = userData;
  UE2Event_SyncData_lock(&sink->syncData, 0);
  err = locked(h, [&]() -> IErrorClass * {
    IErrorClass *e = IAnimation_setDuration(h->interface, ms);
    if (e == nullptr) e = IAnimation_addElement(h->interface, UE2Control_getInterface(control));
    if (e == nullptr) e = IFadeAnimationClass_setAlpha((IAnimationClass *)h->interface, alpha & 0xFF);
    if (e == nullptr && handler != nullptr) e = IAnimation_registerForEvents(h->interface, &sink->base, 1);
    if (e == nullptr) e = IAnimation_start(h->interface);
    return e;
  });
  if (err != nullptr) {
    UE2FadeAnimation_destroy(h);
    return err;
  }
  *out = h;
  return nullptr;
}

/* ---- sequence ------------------------------------------------------------------------------- */

UE2Error *UE2Animation_composeSequential(UE2Animation *first, UE2Animation *second,
                                         UE2Animation **out) {
  if (out != nullptr) *out = nullptr;
  UE2Animation *from = first != nullptr ? first : second;
  UE2ClientContext *client = from != nullptr ? from->client : nullptr;
  if (out == nullptr || from == nullptr || client == nullptr || from->application == nullptr)
    return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  IUnknownBaseClass *interface = nullptr;
  if (first != nullptr && second != nullptr) {
    IAnimationEngineClass *engine =
        (IAnimationEngineClass *)UE2Client_getComponent(client, IAnimationEngineClass_ID);
    if (engine == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
    Comp_lock(ctx);
    IErrorClass *e = IAnimationEngineClass_composeSequential(engine, first->interface,
                                                              second->interface, &interface);
    Comp_unlock(ctx);
    if (e != nullptr) return UE2Error_fromInterface(client, e);
  } else if (from->interface != nullptr) {
    Comp_lock(ctx);
    IUnknown_addRef(from->interface);
    Comp_unlock(ctx);
    interface = from->interface;
  }
  if (interface == nullptr) return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  UE2Animation *h = UE2Animation_makeHandle(client, from->application, interface, sizeof(UE2Animation), UE2SeqAnimation_destroy,
                               UE2SeqAnimation_start, UE2SeqAnimation_stop);
  Comp_lock(ctx);
  IUnknown_release(interface);
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  *out = h;
  return nullptr;
}

UE2Error *UE2SeqAnimation_start(UE2Animation *handle, UE2Animation_Handler handler, void *userData) {
  return UE2Animation_startHandle(handle, handler, userData);
}

UE2Error *UE2SeqAnimation_stop(UE2Animation *handle) { return UE2Animation_stopHandle(handle); }

void UE2SeqAnimation_destroy(UE2Animation *handle) { UE2Animation_destroyHandle(handle); }
