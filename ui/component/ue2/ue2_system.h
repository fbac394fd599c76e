// The application-facing system functions: typed properties, clipboard,
// host tasks, device information and heap statistics, through the system
// component of the client's cache. Each returns a UE2Error, null for
// success; a null client or required argument gives 0x10000003, a client
// without the system component 0x10000005.
#pragma once

#include <stdint.h>

#include "ui/component/ue2_error.h"

typedef struct UE2System_HeapStats {
  uint32_t used;
  uint32_t free;
  uint32_t largestFree;
} UE2System_HeapStats;

UE2Error *UE2System_getIntegerProperty(UE2ClientContext *client, const char *key, int def,
                                       int *value);
// The value is a new string the caller frees with UE2Mem_free.
UE2Error *UE2System_getStringProperty(UE2ClientContext *client, const char *key, const char *def,
                                      char **value);
UE2Error *UE2System_getDataProperty(UE2ClientContext *client, const char *key,
                                    unsigned char **data, int *length);
UE2Error *UE2System_setIntegerProperty(UE2ClientContext *client, const char *key, int value,
                                       int store);
UE2Error *UE2System_setStringProperty(UE2ClientContext *client, const char *key,
                                      const char *value, int store);
UE2Error *UE2System_setDataProperty(UE2ClientContext *client, const char *key,
                                    const unsigned char *data, int length, int store);
// A null text is success at once.
UE2Error *UE2System_setClipboardText(UE2ClientContext *client, const char *text);
UE2Error *UE2System_execute(UE2ClientContext *client, int task, const char *parameters);
// With a null buffer only the size needed is reported.
UE2Error *UE2System_getDeviceInfo(UE2ClientContext *client, char *buffer, int *size);
UE2Error *UE2System_getHeapStats(UE2ClientContext *client, UE2System_HeapStats *stats);
