// Composition helpers: build a composite UE2 animation step by step in one
// variable. Each takes pointers to handle variables; the accumulated one
// may hold null, so a chain starts from an empty variable. On success both
// inputs are destroyed, the added variable cleared and the composite left
// in the accumulated one; a failure leaves both as they were.
#pragma once

#include <stdint.h>

#include "ui/ue2/animation/ue2_animation.h"

UE2Error *AnimHelper_concurrentAnim(UE2Animation **accumulated, UE2Animation **added);
// accumulated, then added.
UE2Error *AnimHelper_appendAnim(UE2Animation **accumulated, UE2Animation **added);
// added, then accumulated.
UE2Error *AnimHelper_prefixAnim(UE2Animation **accumulated, UE2Animation **added);

enum { AnimHelper_Prefix = 0, AnimHelper_Append = 1, AnimHelper_Concurrent = 2 };

// A property animation of control taking property from start to end with
// the easing and duration, joined to the accumulated animation by mode
// (another mode joins nothing and succeeds).
UE2Error *AnimHelper_addPropertyAnim(void *application, UE2Control *control, int32_t property, int32_t start,
                                     int32_t end, int32_t form, int32_t curve, uint32_t ms, int32_t mode,
                                     UE2Animation **accumulated);
