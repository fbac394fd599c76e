// The calls the event sinks of the component layer make on client control
// handles (ui/ue2/ue2_control.h): references, the status word, finding a
// handle among a collection, and making a handle for a control interface
// through the client's feature table. A handle's destroy function drops one
// reference and frees the handle at the last.
#pragma once

#include <stdint.h>

#include "libraries/strings/containers/collection.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"
#include "ui/ue2/ue2_control.h"

typedef void (*UE2Control_DestroyFn)(UE2Control *handle);

inline void UE2Control_addRef(UE2Control *handle) {
  if (handle != nullptr) handle->refCount++;
}
// Drops one reference through the handle's destroy function.
inline void UE2Control_destroy(UE2Control *handle) {
  if (handle != nullptr && handle->destroy != nullptr) handle->destroy(handle);
}
inline void UE2Control_setStatus(UE2Control *handle, uint32_t bits) {
  if (handle != nullptr) handle->status |= bits;
}
inline uint32_t UE2Control_getStatus(UE2Control *handle) { return handle != nullptr ? handle->status : 0; }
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
