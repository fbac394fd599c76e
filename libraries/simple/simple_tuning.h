// The feature-tuning record: the numbers key handling, zoom, fit and pan
// consult (zoom factors per key press, zoom limits, pan steps, step counts
// and behaviour switches). The caller of SimpleLib_create supplies it; the
// engine's "FV_*" properties override its values once, when the handle
// initialises (AppSimple_FeatureTuning_update).
#pragma once

#include <stdint.h>

#include "libraries/simple/simple_api.h"

struct SimpleLib;

// The record itself is shared with the file-viewer control (simple_api.h).

static_assert(sizeof(SimpleApp_FeatureTuning) == 10 * sizeof(double) + 28 * sizeof(int32_t),
              "ten doubles and 28 integers");

// The built-in default set.
extern const SimpleApp_FeatureTuning AlienFeatureTuning;

// A new copy of source (of the built-in set when null); null without memory.
// The caller owns it until a SimpleLib_create succeeds with it.
SimpleApp_FeatureTuning *SimpleApp_FeatureTuning_createDefaults(const SimpleApp_FeatureTuning *source);
// Applies the property overrides once, while the handle's tuning-pending
// word is set; returns 1.
int AppSimple_FeatureTuning_update(struct SimpleLib *lib, SimpleApp_FeatureTuning *tuning);
