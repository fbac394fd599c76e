// Document events. In this form information events go nowhere.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

enum { Edr_Info_DocumentDestroyed = 3 };

// Sends information event kind about doc (null allowed) on the engine's
// event queue; 0, 1 or 0x38 when the queue is frozen.
int Edr_Event_dispatchInfoActual(Kelda_Context *ctx, int kind, Edr *doc, int32_t value);
