#include "ui/component/ue2/ue2_system.h"

#include "ui/component/comp_lock.h"
#include "ui/component/system.h"
#include "ui/component/ue2/ue2_client.h"

namespace {

// Steps 1 to 4 of the calling pattern: the component, or the error.
UE2Error *systemOf(UE2ClientContext *client, bool argumentsOk, ISystemClass **out) {
  *out = nullptr;
  if (client == nullptr || !argumentsOk) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  *out = (ISystemClass *)UE2Client_getComponent(client, ISystemClass_ID);
  if (*out == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  return nullptr;
}

ISystem_Methods *m(ISystemClass *s) { return (ISystem_Methods *)s->base.methodTable; }

} // namespace

UE2Error *UE2System_getIntegerProperty(UE2ClientContext *client, const char *key, int def,
                                       int *value) {
  if (value != nullptr) *value = 0;
  ISystemClass *s;
  UE2Error *e = systemOf(client, key != nullptr && value != nullptr, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  *value = m(s)->getIntegerProperty(s, key, def);
  Comp_unlock(client->engine);
  return nullptr;
}

UE2Error *UE2System_getStringProperty(UE2ClientContext *client, const char *key, const char *def,
                                      char **value) {
  if (value != nullptr) *value = nullptr;
  ISystemClass *s;
  UE2Error *e = systemOf(client, key != nullptr && def != nullptr && value != nullptr, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  *value = m(s)->getStringProperty(s, key, def);
  Comp_unlock(client->engine);
  return nullptr;
}

UE2Error *UE2System_getDataProperty(UE2ClientContext *client, const char *key,
                                    unsigned char **data, int *length) {
  if (data != nullptr) *data = nullptr;
  if (length != nullptr) *length = 0;
  ISystemClass *s;
  UE2Error *e = systemOf(client, key != nullptr && data != nullptr && length != nullptr, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  m(s)->getDataProperty(s, key, data, length);
  Comp_unlock(client->engine);
  return nullptr;
}

UE2Error *UE2System_setIntegerProperty(UE2ClientContext *client, const char *key, int value,
                                       int store) {
  ISystemClass *s;
  UE2Error *e = systemOf(client, key != nullptr, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  IErrorClass *r = m(s)->setIntegerProperty(s, key, value, store);
  Comp_unlock(client->engine);
  return UE2Error_fromInterface(client, r);
}

UE2Error *UE2System_setStringProperty(UE2ClientContext *client, const char *key,
                                      const char *value, int store) {
  ISystemClass *s;
  UE2Error *e = systemOf(client, key != nullptr && value != nullptr, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  IErrorClass *r = m(s)->setStringProperty(s, key, value, store);
  Comp_unlock(client->engine);
  return UE2Error_fromInterface(client, r);
}

UE2Error *UE2System_setDataProperty(UE2ClientContext *client, const char *key,
                                    const unsigned char *data, int length, int store) {
  ISystemClass *s;
  UE2Error *e = systemOf(client, key != nullptr && data != nullptr && length >= 0, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  IErrorClass *r = m(s)->setDataProperty(s, key, data, length, store);
  Comp_unlock(client->engine);
  return UE2Error_fromInterface(client, r);
}

UE2Error *UE2System_setClipboardText(UE2ClientContext *client, const char *text) {
  if (client != nullptr && text == nullptr) return nullptr;
  ISystemClass *s;
  UE2Error *e = systemOf(client, true, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  IErrorClass *r = m(s)->setClipboardText(s, text);
  Comp_unlock(client->engine);
  return UE2Error_fromInterface(client, r);
}

UE2Error *UE2System_execute(UE2ClientContext *client, int task, const char *parameters) {
  ISystemClass *s;
  UE2Error *e = systemOf(client, true, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  IErrorClass *r = m(s)->execute(s, task, parameters);
  Comp_unlock(client->engine);
  return UE2Error_fromInterface(client, r);
}

UE2Error *UE2System_getDeviceInfo(UE2ClientContext *client, char *buffer, int *size) {
  ISystemClass *s;
  UE2Error *e = systemOf(client, size != nullptr, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  IErrorClass *r = m(s)->getDeviceInfo(s, buffer, size);
  Comp_unlock(client->engine);
  return UE2Error_fromInterface(client, r);
}

UE2Error *UE2System_getHeapStats(UE2ClientContext *client, UE2System_HeapStats *stats) {
  ISystemClass *s;
  UE2Error *e = systemOf(client, stats != nullptr, &s);
  if (e != nullptr) return e;
  Comp_lock(client->engine);
  IErrorClass *r = m(s)->getHeapStats(s, &stats->used, &stats->free, &stats->largestFree);
  Comp_unlock(client->engine);
  return UE2Error_fromInterface(client, r);
}
