/*
 * Fills a client's feature table with core handlers for which every control type gets the same
 * answer: no handle is made, and property cache calls succeed without touching the handle or its
 * id.
 */
#include "ui/ue2/ue2_control_core.h"

#include "ui/component/ue2/ue2_client.h"

void *UE2Control_fromInterfaceCore(void *, IUnknownBaseClass *, InterfaceID) { return nullptr; }

UE2Error *UE2Control_beginPropertyCacheCore(void *, InterfaceID) { return nullptr; }

UE2Error *UE2Control_endPropertyCacheCore(void *, InterfaceID) { return nullptr; }

void UE2Client_UE2Features(UE2ClientContext *client, void *) {
  if (client == nullptr) return;
  // Every control type of this build is a core kind.
  client->features.fromInterface = UE2Control_fromInterfaceCore;
  client->features.beginPropertyCache = UE2Control_beginPropertyCacheCore;
  client->features.endPropertyCache = UE2Control_endPropertyCacheCore;
}
