/*
 * Implements the part of the life cycle that element handles of different kinds share. Creation
 * asks the control manager's factory for an element, wraps it in a handle that takes its own
 * reference, then gives up the factory's reference. Destruction undoes this once the last handle
 * reference goes, and leaves the cache to a function supplied by the kind. Calls on the element's
 * reference count are made under the component lock, whereas the handle's own count is a plain
 * integer.
 */
#include "ui/ue2/base/ue2_element.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/control_manager.h"
#include "ui/ue2/base/ue2_control_internal.h"

Kelda_Context *UE2Element_engine(UE2ElementHandle *h) {
  return h != nullptr && h->clientContext != nullptr ? h->clientContext->engine : nullptr;
}

int UE2Element_valid(UE2ElementHandle *h) {
  return h != nullptr && h->application != nullptr && h->clientContext != nullptr &&
         h->elementInterface != nullptr;
}

UE2Error *UE2Element_invalid(UE2ElementHandle *h) {
  return UE2Error_createErrorNum(h != nullptr ? h->clientContext : nullptr, UE2Error_InvalidHandle);
}

UE2Error *UE2Element_create(UE2Application *application, InterfaceID id, void *data, UE2ElementHandle **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || application->client == nullptr || out == nullptr)
    return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  UE2ClientContext *client = application->client;
  IUnknownBaseClass *manager = UE2Client_getComponent(client, IControlMgr_ID);
  if (manager == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = client->engine;
  Comp_lock(ctx);
  const IControlMgr_Methods *m = (const IControlMgr_Methods *)manager->methodTable;
  // A control manager without a create method is treated like a factory that made nothing, so both
  // end in FactoryFailed.
  IUnknownBaseClass *element = m->create != nullptr ? m->create(manager, id, data) : nullptr;
  if (element == nullptr) {
    Comp_unlock(ctx);
    return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  }
  // Takes the component lock again while it is already held here, so Comp_lock has to allow
  // nesting.
  UE2ElementHandle *h = UE2Element_fromInterface(application, element);
  // Drops the factory's reference whether or not a handle was made: with a handle its own
  // reference remains, without one nothing here keeps the element.
  IUnknown_release(element);
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  *out = h;
  return nullptr;
}

UE2ElementHandle *UE2Element_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  if (application == nullptr || application->client == nullptr || object == nullptr) return nullptr;
  UE2ElementHandle *h = (UE2ElementHandle *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return nullptr;
  h->clientContext = application->client;
  h->application = application;
  h->refCount = 1;
  h->elementInterface = object;
  Kelda_Context *ctx = h->clientContext->engine;
  Comp_lock(ctx);
  IUnknown_addRef(object);
  Comp_unlock(ctx);
  return h;
}

void UE2Element_destroy(UE2ElementHandle *h, UE2Element_DestroyCacheFn destroyCache) {
  if (h == nullptr) return;
  // Checked before the count is touched, because the decrement below is not atomic.
  ue2control::assertSoftThread(UE2Element_engine(h));
  if (--h->refCount > 0) return;
  if (h->elementInterface != nullptr) {
    Kelda_Context *ctx = UE2Element_engine(h);
    Comp_lock(ctx);
    IUnknown_release(h->elementInterface);
    Comp_unlock(ctx);
  }
  // Called even if the handle never had a cache, so the kind's function must accept null.
  if (destroyCache != nullptr) destroyCache(h->elementCache);
  Pal_Mem_free(h);
}

UE2Error *UE2Element_createCache(UE2Application *application, size_t size, void **slot) {
  if (slot == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  *slot = Pal_Mem_calloc(1, size);
  if (*slot == nullptr) return UE2Error_createOutOfMemory(application != nullptr ? application->client : nullptr);
  return nullptr;
}

char *UE2Element_copyText(const char *text, int *failed) {
  if (text == nullptr) return nullptr;
  char *copy = Ustring_strdup(text);
  // Set on failure but never cleared, so the caller must zero it first. One flag can then cover
  // several copies.
  if (copy == nullptr && failed != nullptr) *failed = 1;
  return copy;
}
