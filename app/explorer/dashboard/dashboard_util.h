// Small helpers the dashboard's parts share: their error texts, the
// dropping of errors a handler may not report, sizes measured from the UI
// model, and the differences and quotients that must not go below zero or
// divide by zero when a screen leaves no room.
#pragma once

#include <stdint.h>

#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

typedef struct ExplorerHost ExplorerHost;

// An argument or lookup error with the operation's text.
inline UE2Error *Dash_error(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument, text,
                         nullptr);
}
// An allocation failure with the operation's text.
inline UE2Error *Dash_memoryError(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, 1, text, nullptr);
}
// a - b, or 0 when b is larger.
inline int32_t Dash_room(int32_t a, int32_t b) { return a > b ? a - b : 0; }
// a / b unsigned, 0 for a divisor or dividend of 0 or less.
inline int32_t Dash_div(int64_t a, int64_t b) {
  return a > 0 && b > 0 ? (int32_t)((uint64_t)a / (uint64_t)b) : 0;
}
// The size of a temporary panel made from a UI-model entry.
UE2Error *Dash_panelSize(UE2Application *application, const char *name, int32_t *width, int32_t *height);
// An integer configuration key of the engine's property store; 0 when
// missing.
int Dash_configInt(UE2Application *application, const char *key);
// The file-viewer record behind an application, or null.
ExplorerHost *Dash_record(UE2Application *application);
