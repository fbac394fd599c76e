// The system component ("system", 0x1020006): the UI layer's window onto
// engine-wide services: the main property store (typed values by key, the
// application's UTF-8 converted to the store's 16-bit text), device
// information, host tasks, the platform clipboard and heap statistics.
// Every method runs under the component lock.
#pragma once

#include <stdint.h>

#include "ui/component/component_mgr.h"

struct IErrorClass;

typedef struct ISystemClass {
  IUnknownBaseClass base;
  void *reserved;
} ISystemClass;

// Information event that hands clipboard text to the host.
enum { System_ClipboardEvent = 0x1003E };

struct ISystem_Methods {
  IComponent_Methods component;
  struct IErrorClass *(*getHeapStats)(ISystemClass *s, uint32_t *used, uint32_t *freeBytes,
                                      uint32_t *largest);
  char *(*getStringProperty)(ISystemClass *s, const char *key, const char *def);
  int (*getIntegerProperty)(ISystemClass *s, const char *key, int def);
  unsigned char *(*getDataProperty)(ISystemClass *s, const char *key, unsigned char **data,
                                    int *length);
  struct IErrorClass *(*setStringProperty)(ISystemClass *s, const char *key, const char *value,
                                           int store);
  struct IErrorClass *(*setIntegerProperty)(ISystemClass *s, const char *key, int value, int store);
  struct IErrorClass *(*setDataProperty)(ISystemClass *s, const char *key,
                                         const unsigned char *data, int length, int store);
  struct IErrorClass *(*setClipboardText)(ISystemClass *s, const char *text);
  struct IErrorClass *(*execute)(ISystemClass *s, int task, const char *parameters);
  struct IErrorClass *(*getDeviceInfo)(ISystemClass *s, char *buffer, int *size);
};

// 0, 8 for a null context or out, or 1 when the object cannot be made.
int SystemClass_create(Kelda_Context *ctx, ISystemClass **out);

// The methods (see the UE2System functions for their use).
struct IErrorClass *System_getHeapStats(ISystemClass *s, uint32_t *used, uint32_t *freeBytes,
                                        uint32_t *largest);
char *System_getStringProperty(ISystemClass *s, const char *key, const char *def);
int System_getIntegerProperty(ISystemClass *s, const char *key, int def);
unsigned char *System_getDataProperty(ISystemClass *s, const char *key, unsigned char **data,
                                      int *length);
struct IErrorClass *System_setStringProperty(ISystemClass *s, const char *key, const char *value,
                                             int store);
struct IErrorClass *System_setIntegerProperty(ISystemClass *s, const char *key, int value,
                                              int store);
struct IErrorClass *System_setDataProperty(ISystemClass *s, const char *key,
                                           const unsigned char *data, int length, int store);
// Copies the text and hands it to the host from the core thread
// (information event 0x1003E). Null text: nothing.
struct IErrorClass *System_setClipboardText(ISystemClass *s, const char *text);
// Task 0 is the host's URL launcher; any other is passed as 0x10000.
struct IErrorClass *System_execute(ISystemClass *s, int task, const char *parameters);
struct IErrorClass *System_getDeviceInfo(ISystemClass *s, char *buffer, int *size);
