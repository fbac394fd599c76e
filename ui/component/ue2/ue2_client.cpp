#include "ui/component/ue2/ue2_client.h"

#include "libraries/core/os_hooks.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/component_slot.h"
#include "ui/component/ue2_error.h"
#include "ui/component/ue2/ue2_application.h"

namespace {

const InterfaceID CachedIds[UE2ComponentManager_CachedCount] = {
    IApplicationMgr_ID, IControlMgr_ID, IAnimationEngine_ID,
    IUrlEngine_ID,      INewsfeedEngine_ID, ISystemClass_ID};

int cacheIndex(InterfaceID id) {
  for (int i = 0; i < UE2ComponentManager_CachedCount; i++)
    if (CachedIds[i] == id) return i;
  return -1;
}

void debug(const char *text) { AlienDebug_output(text); }

} // namespace

UE2ClientContext *UE2Client_initialise(void) {
  Kelda_Context *ctx = Pal_Thread_context(nullptr);
  if (ctx == nullptr) return nullptr;
  UE2ClientContext *client = (UE2ClientContext *)Pal_Mem_calloc(1, sizeof *client);
  if (client == nullptr) return nullptr;
  client->engine = ctx;
  if (!UE2Error_initialise(client)) {
    Pal_Mem_free(client);
    return nullptr;
  }
  if (Component_slot(ctx)->ue2Clients == nullptr) Component_slot(ctx)->ue2Clients = Collection_create(ctx);
  if (Component_slot(ctx)->ue2Clients == nullptr || Collection_add(Component_slot(ctx)->ue2Clients, client) != 0) {
    UE2Error_finalise(client);
    Pal_Mem_free(client);
    return nullptr;
  }
  return client;
}

int UE2Client_initialiseLocal(Kelda_Context *ctx, IComponentMgrClass *manager,
                              UE2ClientContext *client, UE2Client_StartFn start,
                              UE2Client_FinaliseFn finaliseHook, UE2Client_FeatureFn feature,
                              void *appData) {
  if (client == nullptr) return 0;
  client->engine = ctx;
  client->appData = appData;
  if (feature != nullptr) feature(client, appData);
  client->componentCache = UE2ComponentManager_createLocal(client, manager);
  if (client->componentCache == nullptr) {
    debug("UE2ComponentManager_createLocal failed\n");
    return 0;
  }
  client->finaliseHook = finaliseHook;
  client->applications = Collection_create(ctx);
  if (client->applications == nullptr) {
    debug("** Unable to create UE2App collection\n");
    return 0;
  }
  if (start != nullptr) return start(client) == 0 ? 1 : 0;
  return 1;
}

void UE2Client_finalise(UE2ClientContext *client) {
  if (client == nullptr) return;
  client->closing = 1;
  if (client->finaliseHook != nullptr) client->finaliseHook(client);
  // Every application is stopped and its handle dropped as often as it is
  // referenced, before the list goes.
  UE2Application_finaliseAll(client);
  Collection_destroy(client->applications);
  client->applications = nullptr;
  UE2ComponentManager_destroy(client->componentCache);
  client->componentCache = nullptr;
  Kelda_Context *ctx = client->engine;
  bool last = false;
  if (ctx != nullptr && Component_slot(ctx)->ue2Clients != nullptr) {
    Collection_remove(Component_slot(ctx)->ue2Clients, client);
    last = Collection_getCount(Component_slot(ctx)->ue2Clients) == 0;
  }
  if (last && ctx->core != nullptr && !ctx->core->shuttingDown)
    OsHooks_sendInfoEvent(ctx->core, UE2Client_LastClientEvent, nullptr);
  UE2Error_finalise(client);
  Pal_Mem_free(client);
}

void UE2Client_finaliseAll(Kelda_Context *ctx) {
  if (ctx == nullptr || Component_slot(ctx)->ue2Clients == nullptr) return;
  while (Collection_getCount(Component_slot(ctx)->ue2Clients) > 0)
    UE2Client_finalise((UE2ClientContext *)Collection_get(Component_slot(ctx)->ue2Clients, 0));
  Collection_destroy(Component_slot(ctx)->ue2Clients);
  Component_slot(ctx)->ue2Clients = nullptr;
}

void UE2Client_setAppData(UE2ClientContext *client, void *data) {
  if (client != nullptr) client->appData = data;
}

void UE2Client_getAppData(UE2ClientContext *client, void **data) {
  if (data != nullptr) *data = client != nullptr ? client->appData : nullptr;
}

Kelda_Context *UE2Client_getKeldaContext(UE2ClientContext *client) {
  return client != nullptr ? client->engine : nullptr;
}

UE2Client_Features *UE2ClientContext_getFeatureVTable(UE2ClientContext *client) {
  return client != nullptr ? &client->features : nullptr;
}

IUnknownBaseClass *UE2Client_getComponent(UE2ClientContext *client, InterfaceID id) {
  return client != nullptr ? UE2ComponentManager_getComponent(client->componentCache, id) : nullptr;
}

UE2ClientContext *UE2ClientBase_release(UE2ClientContext *client) { return client; }

UE2ComponentManager *UE2ComponentManager_createLocal(UE2ClientContext *client,
                                                     IComponentMgrClass *manager) {
  UE2ComponentManager *cache = (UE2ComponentManager *)Pal_Mem_calloc(1, sizeof *cache);
  if (cache == nullptr) return nullptr;
  cache->client = client;
  cache->componentManager = manager;
  IUnknown_addRef(manager);
  cache->valid = 1;
  return cache;
}

IUnknownBaseClass *UE2ComponentManager_getComponent(UE2ComponentManager *cache, InterfaceID id) {
  if (cache == nullptr || cache->componentManager == nullptr) return nullptr;
  int i = cacheIndex(id);
  if (i < 0) return nullptr;
  if (cache->components[i] == nullptr && cache->valid) {
    Kelda_Context *ctx = cache->componentManager->base.context;
    Comp_lock(ctx);
    cache->components[i] = ComponentManager_getComponent(cache->componentManager, id);
    Comp_unlock(ctx);
  }
  return cache->components[i];
}

void UE2ComponentManager_destroy(UE2ComponentManager *cache) {
  if (cache == nullptr) return;
  Kelda_Context *ctx =
      cache->componentManager != nullptr ? cache->componentManager->base.context : nullptr;
  Comp_lock(ctx);
  for (IUnknownBaseClass *&c : cache->components) {
    IUnknown_release(c);
    c = nullptr;
  }
  IUnknown_release(cache->componentManager);
  Comp_unlock(ctx);
  Pal_Mem_free(cache);
}
