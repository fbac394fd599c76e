// Stretching blits of FX buffers and the ripple effect's row cores.
#pragma once

#include <stdint.h>

struct BoundingBox;
struct FXBuffer;
struct FXCore;

// Draws srcBox of src into dstBox of dst under the core's render state;
// filter 0 nearest, 1 bilinear, other values draw nothing. Equal sizes are
// a plain blit. Every sampled position is clamped into the source buffer.
void FXCore_FXBuffer_stretchBlt(const FXCore *core, const FXBuffer *src, FXBuffer *dst,
                                const BoundingBox *srcBox, const BoundingBox *dstBox, int alpha,
                                int filter);

// The opaque bilinear core: rows of columns pixels from 16.16 source
// positions (X restarts each row), 5-bit fractions; srcRowLength is the
// source stride in pixels, dstRowSkip the pixels between written rows,
// srcX1 and srcY1 the exclusive edges of the source rectangle.
void FX_StretchBlt_bilinearOpaque(const uint16_t *srcPixels, uint16_t *dst, int32_t X, int32_t Y,
                                  int32_t xStep, int32_t yStep, int32_t columns, int32_t rows,
                                  int32_t srcRowLength, int32_t dstRowSkip, int32_t srcX1,
                                  int32_t srcY1);

// Advances the ripple height field one step: rows 1..rows, columns 1 to
// rowLength - 2 of next (the border is never written).
void FX_Ripple_applyCore(const int16_t *current, int16_t *next, int shift, int32_t multiplier,
                         int32_t rowLength, int32_t rows);
// Draws rows of the source displaced by the height field (which needs
// rows + 1 rows); samples outside [low, high - 2] bytes become fill.
void FX_Ripple_opaqueCore(const uint16_t *src, uint16_t *dst, const int16_t *heights,
                          int32_t width, int32_t rows, int32_t srcSkip, int32_t dstSkip,
                          int32_t heightSkip, const void *low, const void *high, uint16_t fill);
