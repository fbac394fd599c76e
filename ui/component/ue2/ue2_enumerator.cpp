#include "ui/component/ue2/ue2_enumerator.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/enumerator.h"
#include "ui/component/ue2/ue2_client.h"

UE2Enumerator *UE2Enumerator_fromInterface(void *application, IEnumeratorClass *enumerator) {
  if (application == nullptr || enumerator == nullptr) return nullptr;
  UE2ClientContext *client = ((UE2Handle *)application)->client;
  if (client == nullptr) return nullptr;
  UE2Enumerator *h = (UE2Enumerator *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return nullptr;
  h->client = client;
  h->application = application;
  h->refCount = 1;
  h->enumerator = enumerator;
  Comp_lock(client->engine);
  IUnknown_addRef(enumerator);
  Comp_unlock(client->engine);
  return h;
}

IEnumeratorClass *UE2Enumerator_getInterface(UE2Enumerator *handle) {
  return handle != nullptr ? handle->enumerator : nullptr;
}

int UE2Enumerator_moveNext(UE2Enumerator *handle) {
  if (handle == nullptr) return 0;
  Comp_lock(handle->client->engine);
  int moved = IEnumeratorClass_moveNext(handle->enumerator);
  Comp_unlock(handle->client->engine);
  return moved;
}

UE2Error *UE2Enumerator_getCurrent(UE2Enumerator *handle, void **control) {
  if (control != nullptr) *control = nullptr;
  if (handle == nullptr || control == nullptr)
    return UE2Error_createErrorNum(handle != nullptr ? handle->client : nullptr, UE2Error_BadArgument);
  Kelda_Context *ctx = handle->client->engine;
  Comp_lock(ctx);
  IUnknownBaseClass *element = (IUnknownBaseClass *)IEnumeratorClass_getCurrent(handle->enumerator);
  Comp_unlock(ctx);
  if (element == nullptr) return nullptr;
  UE2Client_Features *f = UE2ClientContext_getFeatureVTable(handle->client);
  void *made = f->fromInterface != nullptr
                   ? f->fromInterface(handle->application, element, element->interfaceId)
                   : nullptr;
  Comp_lock(ctx);
  IUnknown_release(element);
  Comp_unlock(ctx);
  if (made == nullptr) return UE2Error_createOutOfMemory(handle->client);
  *control = made;
  return nullptr;
}

UE2Error *UE2Enumerator_reset(UE2Enumerator *handle) {
  if (handle == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  Comp_lock(handle->client->engine);
  IErrorClass *e = IEnumeratorClass_reset(handle->enumerator);
  Comp_unlock(handle->client->engine);
  return UE2Error_fromInterface(handle->client, e);
}

void UE2Enumerator_destroy(UE2Enumerator *handle) {
  if (handle == nullptr || --handle->refCount > 0) return;
  if (handle->enumerator != nullptr) {
    Comp_lock(handle->client->engine);
    IUnknown_release(handle->enumerator);
    Comp_unlock(handle->client->engine);
  }
  Pal_Mem_free(handle);
}
