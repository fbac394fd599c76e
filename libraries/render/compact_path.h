// Compact paths, in their least form: comparing two word streams and the
// bounding box of a stream. The stream's drawing comes with the renderers.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

// 0 when the count words of a and b are equal, 1 otherwise.
int CompactPath_cmp(const int32_t *a, const int32_t *b, int count);
// Stores the overall box {x0, y0, x1, y1} of the stream in box; 0 or an
// error. This form knows no element layout and stores an empty box.
int CompactPath_setBBoxes(Kelda_Context *ctx, const int32_t *words, int count, int32_t box[4]);
