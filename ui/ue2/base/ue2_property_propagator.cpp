/*
 * Wraps a component-side propagator object in a UE2 handle and passes its two mapping settings on
 * to that object. Creation finds the control manager through the application's client, asks it for
 * the object and gives that to the shared from-interface code, which builds the handle. The
 * mapping setters make their interface call under the component lock and turn its error into a
 * UE2Error. Attaching, detaching and destroying go straight to the property-function code, which
 * can take these handles because both handle types are the same struct.
 */
#include "ui/ue2/base/ue2_property_propagator.h"

#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/property_function.h"
#include "ui/ue2/base/ue2_control.h"

namespace {

typedef UE2PropertyFunctionPropagator H;

UE2ClientContext *clientOf(void *application) {
  return application != nullptr ? ((UE2Handle *)application)->client : nullptr;
}

bool ready(H *h) { return h != nullptr && h->interface != nullptr && h->client != nullptr; }

// The call runs at once, inside the lock, so a setter's lambda can capture its arguments by
// reference. The error is converted after the unlock, so the lock covers the interface call alone.
template <typename Call> UE2Error *locked(H *h, Call call) {
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  IErrorClass *e = call();
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

} // namespace

UE2Error *UE2PropertyFunctionPropagator_create(void *application, H **out) {
  UE2ClientContext *client = clientOf(application);
  if (out == nullptr || client == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IUnknownBaseClass *manager = UE2Client_getComponent(client, IControlMgr_ID);
  if (manager == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  IUnknownBaseClass *object =
      ((IControlMgr_Methods *)manager->methodTable)->create(manager, IPropertyFunctionPropagatorClass_ID, nullptr);
  if (object == nullptr) {
    Comp_unlock(ctx);
    return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  }
  H *h = UE2PropertyFunctionPropagator_fromInterface(application, object);
  // The new handle took its own reference, so the creation reference is given up here and the
  // handle is left as owner. If no handle could be made, the same release drops the object instead
  // of leaking it.
  IUnknown_release(object);
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  *out = h;
  // *out is written only on this path; after an error it still holds what the caller had there.
  return nullptr;
}

H *UE2PropertyFunctionPropagator_fromInterface(void *application, IUnknownBaseClass *interface) {
  return UE2PropertyFunction_fromInterface(application, interface);
}

IUnknownBaseClass *UE2PropertyFunctionPropagator_getInterface(H *h) { return UE2PropertyFunction_getInterface(h); }

UE2Error *UE2PropertyFunctionPropagator_setMappedControl(H *h, UE2Control *control) {
  if (!ready(h)) return UE2Error_createErrorNum(h != nullptr ? h->client : nullptr, UE2Error_InvalidHandle);
  // The control's interface is fetched inside the lambda, so it is read and used under one hold of
  // the lock.
  return locked(h, [&] {
    return IPropertyFunctionPropagator_setMappedControl((IPropertyFunctionClass *)h->interface,
                                                       UE2Control_getInterface(control));
  });
}

UE2Error *UE2PropertyFunctionPropagator_setMappedProperty(H *h, int32_t property) {
  if (h == nullptr || h->interface == nullptr)
    return UE2Error_createErrorNum(h != nullptr ? h->client : nullptr, UE2Error_BadArgument);
  return locked(h, [&] {
    return IPropertyFunctionPropagator_setMappedProperty((IPropertyFunctionClass *)h->interface, property);
  });
}

UE2Error *UE2PropertyFunctionPropagator_attach(H *h, UE2Control *control) {
  return UE2PropertyFunction_attach(h, control);
}

UE2Error *UE2PropertyFunctionPropagator_detach(H *h, UE2Control *control) {
  return UE2PropertyFunction_detach(h, control);
}

UE2Error *UE2PropertyFunctionPropagator_attachToChildren(H *h, UE2Control *panel) {
  return UE2PropertyFunction_attachToChildren(h, UE2Control_from(panel));
}

UE2Error *UE2PropertyFunctionPropagator_detachFromChildren(H *h, UE2Control *panel) {
  return UE2PropertyFunction_detachFromChildren(h, UE2Control_from(panel));
}

void UE2PropertyFunctionPropagator_destroy(H *h) { UE2PropertyFunction_destroy(h); }
