// The client handle of a control (UE2Control) as the event sinks of the
// component layer read it, and the calls they make on it: references, the
// status word, finding a handle among a collection, and making a handle for
// a control interface through the client's feature table.
//
// A handle starts with its client context and application handle; its
// destroy function drops one reference and frees the handle at the last.
#pragma once

#include <stdint.h>

#include "libraries/strings/containers/collection.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"

typedef struct UE2Control UE2Control;
typedef void (*UE2Control_DestroyFn)(UE2Control *handle);

enum { UE2Control_Status_MadeForEvent = 0x1 };

struct UE2Control {
  UE2ClientContext *client;
  void *application; // the UE2Application handle
  int32_t references;
  uint32_t status;
  UE2Control_DestroyFn destroy; // drops one reference
  struct Collection *dragSources; // handles added as drag-over candidates, or null
  IUnknownBaseClass *interface;
  struct Collection *children; // child handles (containers), or null
};

inline void UE2Control_addRef(UE2Control *handle) {
  if (handle != nullptr) handle->references++;
}
// Drops one reference through the handle's destroy function.
inline void UE2Control_destroy(UE2Control *handle) {
  if (handle != nullptr && handle->destroy != nullptr) handle->destroy(handle);
}
inline void UE2Control_setStatus(UE2Control *handle, uint32_t bits) {
  if (handle != nullptr) handle->status |= bits;
}
inline uint32_t UE2Control_getStatus(UE2Control *handle) { return handle != nullptr ? handle->status : 0; }
inline IUnknownBaseClass *UE2Control_getInterface(UE2Control *handle) {
  return handle != nullptr ? handle->interface : nullptr;
}
// The handle in collection whose interface is object, or null.
inline UE2Control *UE2Control_findCtrlInCollection(struct Collection *collection, IUnknownBaseClass *object) {
  if (collection == nullptr || object == nullptr) return nullptr;
  for (int i = 0; i < Collection_getCount(collection); i++) {
    UE2Control *h = (UE2Control *)Collection_get(collection, i);
    if (h != nullptr && h->interface == object) return h;
  }
  return nullptr;
}
// A new handle (one reference) for object, of the type its id names, made
// by the feature table of the application handle's client (every handle
// starts with its client context); null when none can be made.
inline UE2Control *UE2Control_fromInterface(void *application, IUnknownBaseClass *object) {
  UE2ClientContext *client = application != nullptr ? *(UE2ClientContext **)application : nullptr;
  if (client == nullptr || object == nullptr || client->features.fromInterface == nullptr) return nullptr;
  return (UE2Control *)client->features.fromInterface(application, object, object->interfaceId);
}
