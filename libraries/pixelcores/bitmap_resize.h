// Resizing a bitmap to a rectangle of its own coordinates, in its least
// form: the part of the old picture inside the rectangle is copied, the
// rest filled with a colour. Scaled drawing comes with the pixel cores.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"

// *bitmap is replaced by a bitmap of rect's size (x1 - x0 by y1 - y0, rows
// counted upwards from the bottom) in the same format and resolution,
// holding the old pixels at rect and colour (R in the low byte; 4-byte
// formats, others get zero) elsewhere. 0 or an error; the old bitmap is kept
// on failure.
int Wasp_Bitmap_resize(Kelda_Context *ctx, Wasp_Bitmap **bitmap, const BoundingBox *rect,
                       uint32_t colour);
