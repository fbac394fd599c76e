// Device information and system properties (pal_device_info.h).
#include "libraries/platform/properties/pal_device_info.h"

#include <limits.h>
#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

struct Field {
  const char *prefix;
  AlienSystem_Property property;
};

const Field kFields[] = {
    {"manufacturer:", AlienSystem_Property_Manufacturer},
    {"model:", AlienSystem_Property_ModelIdentifier},
    {"osType:", AlienSystem_Property_OsName},
    {"osVer:", AlienSystem_Property_OsVersion},
    {"uuid:", AlienSystem_Property_UniqueId},
};
const int kFieldCount = (int)(sizeof kFields / sizeof kFields[0]);

const char kFallback[] =
    "manufacturer:Generic; model:Computer; osType:Yvr; osVer:1.0; uuid:12-34-56-78-9A-BC; "
    "locale:en-gb";

} // namespace

static Alien_Context *hostOf(Kelda_Context *ctx) {
  return ctx != nullptr && ctx->core != nullptr ? ctx->core->alienContext : nullptr;
}

static AlienSystem_Property mapIndex(int index) {
  return index >= 0 && index <= 5 ? (AlienSystem_Property)index : AlienSystem_Property_None;
}

int Pal_getDeviceInfoFrom(Pal_DeviceInfo_Source source, Alien_Context *ac, char *buffer, int *size) {
  if (size == nullptr) return Error_MissingArgument;
  size_t lengths[kFieldCount];
  size_t needed = 0;
  int known = 1;
  for (int i = 0; i < kFieldCount && known; i++) {
    lengths[i] = 0;
    known = source(ac, kFields[i].property, nullptr, &lengths[i]) != 0 && lengths[i] < INT_MAX / 8;
    needed += Pal_strlen(kFields[i].prefix) + lengths[i] + 1;
  }
  if (!known || needed > INT_MAX) {
    if (buffer != nullptr && *size < (int)sizeof kFallback) {
      *size = (int)sizeof kFallback;
      return Pal_DeviceInfo_BadSize;
    }
    *size = (int)sizeof kFallback;
    if (buffer != nullptr) memcpy(buffer, kFallback, sizeof kFallback);
    return 0;
  }
  if (buffer == nullptr) {
    *size = (int)needed;
    return 0;
  }
  if (*size < 0 || (size_t)*size < needed) {
    *size = (int)needed;
    return Pal_DeviceInfo_BadSize;
  }
  char *o = buffer;
  for (int i = 0; i < kFieldCount; i++) {
    size_t p = Pal_strlen(kFields[i].prefix);
    memcpy(o, kFields[i].prefix, p);
    o += p;
    size_t offered = lengths[i];
    if (offered != 0 && source(ac, kFields[i].property, o, &offered) == 0)
      return Pal_DeviceInfo_BadSize;
    o += lengths[i];
    *o++ = i + 1 < kFieldCount ? ';' : '\0';
  }
  return 0;
}

int Pal_getDeviceInfo(Kelda_Context *ctx, char *buffer, int *size) {
  Alien_Context *ac = hostOf(ctx);
  if (ctx == nullptr || ctx->core == nullptr || size == nullptr) return Error_MissingArgument;
  return Pal_getDeviceInfoFrom(AlienSystem_getProperty, ac, buffer, size);
}

int Pal_System_getProperty(Kelda_Context *ctx, int index, char *buffer, int *size) {
  if (size == nullptr) return 0;
  size_t n = *size < 0 ? 0 : (size_t)*size;
  int result = AlienSystem_getProperty(hostOf(ctx), mapIndex(index), buffer, &n);
  if (buffer == nullptr && result != 0) *size = n > INT_MAX ? INT_MAX : (int)n;
  return result;
}

int Pal_System_setProperty(Kelda_Context *ctx, int index, const char *value, int size) {
  return AlienSystem_setProperty(hostOf(ctx), mapIndex(index), value, size < 0 ? 0 : (size_t)size);
}

int Pal_System_execute(Kelda_Context *ctx, int flag, const char *parameters) {
  return AlienSystem_execute(hostOf(ctx), flag == 0 ? AlienSystem_Task_UrlLauncher
                                                    : AlienSystem_Task_None,
                             parameters);
}
