// Typed control handles: the helpers the generated members stand on.
#include "ui/ue2/base/ue2_typed.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/base/ue2_control_internal.h"

using namespace ue2control;

UE2Control *UE2Control_wrapInterface(UE2Application *application, IUnknownBaseClass *object, size_t size,
                                     UE2Control_GetInterfaceFn getInterface, UE2Control_DestroyFn destroy,
                                     UE2Control_NewEventObjectFn newEventObject) {
  if (application == nullptr || application->client == nullptr || object == nullptr) return nullptr;
  // A typed handle may be longer than the common one, but never shorter: the fields set below need
  // a whole UE2Control, so a size of 0 is raised to sizeof(UE2Control).
  if (size < sizeof(UE2Control)) size = sizeof(UE2Control);
  UE2Control *h = (UE2Control *)Pal_Mem_calloc(1, size);
  if (h == nullptr) return nullptr;
  h->clientContext = application->client;
  h->application = application;
  h->refCount = 1;
  h->newEventObject = newEventObject;
  h->destroyFunction = destroy;
  h->getInterfaceFunction = getInterface;
  h->controlInterface = object;
  // An object with four methods or fewer is not asked for an ID, and controlId keeps the zero from
  // calloc.
  if (object->methodCount > 4)
    h->controlId = ((const IControlBase_Methods *)object->methodTable)->getID((IControlBaseClass *)object);
  Locked lock(h);
  IUnknown_addRef(object);
  return h;
}

UE2Control *UE2Control_fromControlOfType(UE2Control *h, InterfaceID id, int addReference) {
  if (h == nullptr) return nullptr;
  IUnknownBaseClass *object = UE2Control_getInterface(h);
  if (object == nullptr) return nullptr;
  IUnknownBaseClass *answer = IUnknown_queryInterface(object, id);
  if (answer == nullptr) return nullptr;
  // The query serves only as a type test. A successful one adds a reference, which is dropped at
  // once; the handle goes on using the pointer it already holds.
  IUnknown_release(answer);
  if (addReference) {
    Locked lock(h);
    h->refCount++;
  }
  return h;
}

IUnknownBaseClass *UE2Control_getInterfaceLocked(UE2Control *h) {
  if (h == nullptr) return nullptr;
  Locked lock(h);
  return h->controlInterface;
}

UE2Error *UE2Control_setBackgroundPropertiesList(UE2Control *h, va_list *tags) {
  if (!valid(h)) return invalid(h);
  // The list comes by pointer, so the internal reader can advance the caller's own list.
  Locked lock(h);
  return UE2Control_setBackgroundPropertiesInternal(h, tags);
}

UE2Error *UE2Control_setBorderPropertiesList(UE2Control *h, va_list *tags) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  return UE2Control_setBorderPropertiesInternal(h, tags);
}

UE2Error *UE2Control_setTypedHandler(UE2Control *h, int record, UE2Event_Fn handler, void *userData,
                                     uint32_t maskLow, uint32_t maskHigh, const InterfaceID *classes, int count) {
  if (!valid(h)) return invalid(h);
  // The event object has to exist before the test below can read its interfaceId.
  if (UE2Error *e = UE2Control_makeEventObject(h)) return e;
  bool known = false;
  // The search stops at the first match. With count 0, or no class matching, known stays false and
  // the handler is refused before any record is touched.
  for (int i = 0; i < count && !known; i++) known = h->eventObject->base.interfaceId == classes[i];
  if (!known) return invalid(h);
  return UE2Control_setHandler(h, record, handler, userData, maskLow, maskHigh);
}
