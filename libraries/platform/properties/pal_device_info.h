// Device information and system properties: the engine side of the host's
// system service. Engine property indexes 0-5 name the host properties of
// the same numbers (model, firmware, software, WAP and HTTP user agents,
// backlight); any other index names no property. The device description is
// "manufacturer:…;model:…;osType:…;osVer:…;uuid:…", or a fixed generic text
// when the host lacks any of the five.
#pragma once

#include <stddef.h>

#include "libraries/platform/alien_types.h"

enum { Pal_DeviceInfo_BadSize = 22 };

// With a null buffer: *size = the bytes the description needs (terminator
// included), 0. With a buffer of *size bytes: the description, 0; 22 when
// *size is too small (then *size = the bytes needed) or the host fails. 16
// for a null context, core context or size.
int Pal_getDeviceInfo(Kelda_Context *ctx, char *buffer, int *size);
// The host's answer for the mapped property (1 when known); with a null
// buffer *size receives the value's length.
int Pal_System_getProperty(Kelda_Context *ctx, int index, char *buffer, int *size);
int Pal_System_setProperty(Kelda_Context *ctx, int index, const char *value, int size);
// Asks the host to launch parameters (flag 0: the URL launcher).
int Pal_System_execute(Kelda_Context *ctx, int flag, const char *parameters);

// The description built over any property source with the host's contract
// (AlienSystem_getProperty); Pal_getDeviceInfo uses the host's.
typedef int (*Pal_DeviceInfo_Source)(Alien_Context *ac, AlienSystem_Property property,
                                     char *value, size_t *size);
int Pal_getDeviceInfoFrom(Pal_DeviceInfo_Source source, Alien_Context *ac, char *buffer, int *size);
