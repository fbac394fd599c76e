// The UE2 client runtime: client contexts, their cache of system
// components, and the calling pattern every UE2 function follows.
//
// Calling pattern: clear the out-parameters; a null handle, or one without
// client, application or interface object, gives 0x10000002; a missing
// required argument or a value out of range gives 0x10000003; a system
// component missing from the client's cache gives 0x10000005 (none of these
// takes the component lock); then take the component lock, call one
// interface slot, leave the lock, and turn the IError into a UE2Error (or
// wrap a new interface object in a client handle, giving the client's
// preallocated error when that fails).
//
// The engine keeps its clients in a list (Component_Slot::ue2Clients); when
// the last one goes while the engine runs, the core hears of it
// (information event 0x10009).
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_client_context.h"

typedef struct IComponentMgrClass IComponentMgrClass;

enum { UE2Client_LastClientEvent = 0x10009 };

// Every UE2 handle starts with its client context; an application handle's
// is the one its controls share.
typedef struct UE2Handle {
  UE2ClientContext *client;
} UE2Handle;

// The client's cache of the six system components UE2 code asks for.
enum { UE2ComponentManager_CachedCount = 6 };
typedef struct UE2ComponentManager {
  UE2ClientContext *client;
  void *reserved[3];
  IComponentMgrClass *componentManager; // one reference
  // application manager, control manager, animation engine, URL engine,
  // news-feed engine, system component: one reference each, or null
  IUnknownBaseClass *components[UE2ComponentManager_CachedCount];
  int32_t valid; // 1 once made
} UE2ComponentManager;

typedef int (*UE2Client_StartFn)(UE2ClientContext *client);
typedef void (*UE2Client_FeatureFn)(UE2ClientContext *client, void *appData);
typedef void (*UE2Client_FinaliseFn)(UE2ClientContext *client);

// A new client of the running soft thread's engine, with its preallocated
// error, added to the engine's client list; null on any failure.
UE2ClientContext *UE2Client_initialise(void);
// Starts the client: fills the feature table (feature may be null), makes
// the component cache (one reference on manager), the applications list,
// then calls start (may be null). 1 on success; 0 on failure or when start
// returns non-zero.
int UE2Client_initialiseLocal(Kelda_Context *ctx, IComponentMgrClass *manager,
                              UE2ClientContext *client, UE2Client_StartFn start,
                              UE2Client_FinaliseFn finaliseHook, UE2Client_FeatureFn feature,
                              void *appData);
// Tears the client down and frees it; tells the core when it was the last
// client of a running engine. Null does nothing.
void UE2Client_finalise(UE2ClientContext *client);
// Finalises every client of ctx (the engine is shutting down) and frees
// the list.
void UE2Client_finaliseAll(Kelda_Context *ctx);

void UE2Client_setAppData(UE2ClientContext *client, void *data);
void UE2Client_getAppData(UE2ClientContext *client, void **data);
Kelda_Context *UE2Client_getKeldaContext(UE2ClientContext *client);
UE2Client_Features *UE2ClientContext_getFeatureVTable(UE2ClientContext *client);
// The cached component of id (one of the six), or null; the cache keeps
// the reference.
IUnknownBaseClass *UE2Client_getComponent(UE2ClientContext *client, InterfaceID id);
// Does nothing; returns client.
UE2ClientContext *UE2ClientBase_release(UE2ClientContext *client);

UE2ComponentManager *UE2ComponentManager_createLocal(UE2ClientContext *client,
                                                     IComponentMgrClass *manager);
// Fetches a cached id once under the component lock (a null answer is
// asked again next time); null for other ids.
IUnknownBaseClass *UE2ComponentManager_getComponent(UE2ComponentManager *cache, InterfaceID id);
// Releases the cached components and the manager, and frees the cache.
void UE2ComponentManager_destroy(UE2ComponentManager *cache);

// Fills the feature table with every control type the build has. The
// application passes it as its feature function.
void UE2Client_UE2Features(UE2ClientContext *client, void *appData);
