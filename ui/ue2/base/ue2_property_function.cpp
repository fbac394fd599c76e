// UE2 property-function and property-function table handles.
#include "ui/ue2/base/ue2_property_function.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/property_function.h"
#include "ui/ue2/base/ue2_control.h"

namespace {

// Plain property functions and tables share this one record, which is why the table calls below
// can pass their handle straight on.
typedef UE2PropertyFunction H;

// The application arrives untyped and is read as a UE2Handle to find its client, so whatever is
// passed must really be laid out as one.
UE2ClientContext *clientOf(void *application) {
  return application != nullptr ? ((UE2Handle *)application)->client : nullptr;
}

IPropertyFunctionClass *F(H *h) { return (IPropertyFunctionClass *)h->interface; }

// The handle, its interface and its client context present; code else.
UE2Error *check(H *h, int code) {
  // The client matters as much as the interface: locked() finds the engine context through it and
  // makes its errors there.
  if (h == nullptr || h->interface == nullptr || h->client == nullptr)
    return UE2Error_createErrorNum(h != nullptr ? h->client : nullptr, code);
  return nullptr;
}

// Reads h->client without a test, so callers check the handle first. The IError is converted after
// the lock is released, which keeps the locked stretch down to the interface call.
template <typename Call> UE2Error *locked(H *h, Call call) {
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  IErrorClass *e = call();
  Comp_unlock(ctx);
  return UE2Error_fromInterface(h->client, e);
}

} // namespace

UE2Error *UE2PropertyFunction_attach(H *h, UE2Control *control) {
  if (UE2Error *e = check(h, UE2Error_InvalidHandle)) return e;
  // The control's interface is looked up inside the lambda and so under the lock, in the same
  // locked stretch as the attach that uses it.
  return locked(h, [&] { return IPropertyFunction_attach(F(h), UE2Control_getInterface(control)); });
}

UE2Error *UE2PropertyFunction_detach(H *h, UE2Control *control) {
  if (UE2Error *e = check(h, UE2Error_InvalidHandle)) return e;
  // The outcome of the detach is thrown away and its error object destroyed here, since no caller
  // will receive it. A non-null return therefore means a bad handle; null does not prove that the
  // control had been attached.
  UE2Error_destroy(locked(h, [&] { return IPropertyFunction_detach(F(h), UE2Control_getInterface(control)); }));
  return nullptr;
}

UE2Error *UE2PropertyFunction_attachToChildren(H *h, UE2Control *container) {
  if (UE2Error *e = check(h, UE2Error_InvalidHandle)) return e;
  return locked(h, [&] { return IPropertyFunction_attachToChildren(F(h), UE2Control_getInterface(container)); });
}

UE2Error *UE2PropertyFunction_detachFromChildren(H *h, UE2Control *container) {
  if (UE2Error *e = check(h, UE2Error_InvalidHandle)) return e;
  // Same rule as detach: an error from the interface is freed, not reported.
  UE2Error_destroy(
      locked(h, [&] { return IPropertyFunction_detachFromChildren(F(h), UE2Control_getInterface(container)); }));
  return nullptr;
}

// No reference is added for the caller. Whoever keeps the pointer beyond the life of the handle
// must add one.
IUnknownBaseClass *UE2PropertyFunction_getInterface(H *h) { return h != nullptr ? h->interface : nullptr; }

UE2PropertyFunction *UE2PropertyFunction_fromInterface(void *application, IUnknownBaseClass *interface) {
  UE2ClientContext *client = clientOf(application);
  H *h = (H *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return nullptr;
  h->client = client;
  h->application = application;
  h->refCount = 1;
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  // The handle takes a reference of its own, so the caller still holds, and must still release,
  // the one it came with.
  IUnknown_addRef(interface);
  Comp_unlock(ctx);
  h->interface = interface;
  return h;
}

void UE2PropertyFunction_destroy(H *h) {
  // A count of 2 drops to 1 and the handle lives on; 1 drops to 0 and the interface is released
  // and the record freed.
  if (h == nullptr || --h->refCount > 0) return;
  Kelda_Context *ctx = UE2Client_getKeldaContext(h->client);
  Comp_lock(ctx);
  IUnknown_release(h->interface);
  Comp_unlock(ctx);
  Pal_Mem_free(h);
}

UE2Error *UE2PropertyFunctionTable_create(void *application, int32_t columns, int32_t rows,
                                          UE2PropertyFunctionTable **out) {
  UE2ClientContext *client = clientOf(application);
  if (out == nullptr || client == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IControlMgrClass *manager = (IControlMgrClass *)UE2Client_getComponent(client, IControlMgr_ID);
  if (manager == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = UE2Client_getKeldaContext(client);
  Comp_lock(ctx);
  IUnknownBaseClass *object = ControlManager_elementCreate(manager, IPropertyFunctionTableClass_ID, nullptr);
  Comp_unlock(ctx);
  if (object == nullptr) return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  // Called with the lock released, as it takes the lock itself. On success the object now has two
  // references from this path, the factory's and the handle's.
  H *h = UE2PropertyFunction_fromInterface(application, object);
  Comp_lock(ctx);
  // The dimensions are skipped when there is no handle, but control still reaches the release
  // below, so the object is let go on that path too.
  IErrorClass *e = h != nullptr ? IPropertyFunctionTable_setDimensions((IPropertyFunctionClass *)object, columns, rows)
                                : nullptr;
  IUnknown_release(object); // the handle's reference stays
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  if (e != nullptr) {
    // The handle is not given out when the dimensions are refused. *out is written on success
    // alone, so callers must look at the error before using it.
    UE2PropertyFunction_destroy(h);
    return UE2Error_fromInterface(client, e);
  }
  *out = h;
  return nullptr;
}

UE2Error *UE2PropertyFunctionTable_setColumnPropertyType(H *h, int32_t column, int32_t property) {
  // A missing handle is reported as BadArgument here and in setElement, while the attach and
  // detach calls answer InvalidHandle.
  if (h == nullptr || h->interface == nullptr) return UE2Error_createErrorNum(h ? h->client : nullptr, UE2Error_BadArgument);
  return locked(h, [&] { return IPropertyFunctionTable_setLabel(F(h), column, property); });
}

// Row comes before column here, but create takes columns before rows. All are int32_t, so a swap
// compiles: value 9 for row 0, column 2 is (h, 0, 2, 9).
UE2Error *UE2PropertyFunctionTable_setElement(H *h, int32_t row, int32_t column, int32_t value) {
  if (h == nullptr || h->interface == nullptr) return UE2Error_createErrorNum(h ? h->client : nullptr, UE2Error_BadArgument);
  return locked(h, [&] { return IPropertyFunctionTable_setElement(F(h), row, column, value); });
}

// A table attaches and detaches as any property function does, including detach hiding interface
// errors, so a change to those functions changes tables as well.
UE2Error *UE2PropertyFunctionTable_attach(H *h, UE2Control *control) { return UE2PropertyFunction_attach(h, control); }
UE2Error *UE2PropertyFunctionTable_detach(H *h, UE2Control *control) { return UE2PropertyFunction_detach(h, control); }
UE2Error *UE2PropertyFunctionTable_attachToChildren(H *h, UE2Control *container) {
  return UE2PropertyFunction_attachToChildren(h, container);
}
UE2Error *UE2PropertyFunctionTable_detachFromChildren(H *h, UE2Control *container) {
  return UE2PropertyFunction_detachFromChildren(h, container);
}
IUnknownBaseClass *UE2PropertyFunctionTable_getInterface(H *h) { return UE2PropertyFunction_getInterface(h); }
UE2PropertyFunctionTable *UE2PropertyFunctionTable_fromInterface(void *application, IUnknownBaseClass *interface) {
  return UE2PropertyFunction_fromInterface(application, interface);
}
void UE2PropertyFunctionTable_destroy(H *h) { UE2PropertyFunction_destroy(h); }
