// Bitmap format conversion and in-place subsampling.
//
// Wasp_Bitmap_convertFormat makes a new bitmap of another format (and, for
// sources with a transparency bit, a g8 alpha bitmap when some pixel is
// transparent). The subsampling cores shrink b5g6r5 or g8 rows by a power of
// two in place: output (i, j) lands at memory row i × N, column j, so the
// result is read with the same pixels address and a stride of N × stride.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/rasteriser/wasp_error.h"

struct Wasp_Bitmap;

// 0 with *out (and *alphaOut when made; alphaOut may be null), 272 for an
// unsupported pair, or the creation error; on failure nothing is allocated.
int Wasp_Bitmap_convertFormat(const Wasp_Bitmap *source, int format, Wasp_Bitmap **out,
                              Wasp_Bitmap **alphaOut);

// Grey of width b5g6r5 pixels per row: (r5 × wR + ((g6 × 32 × wG) >> 6) +
// b5 × wB) >> 13. Strides in bytes, each bitmap its own (may be negative).
void Wasp_Bitmap_convert_b5g6r5_to_g8(const uint8_t *source, uint8_t *destination,
                                      ptrdiff_t sourceStride, ptrdiff_t destinationStride,
                                      int32_t width, int32_t rows, uint32_t wR, uint32_t wG,
                                      uint32_t wB);

// Row converters: source row, destination row, optional alpha row, count.
// The b5g5r5a1 one returns 1 when some pixel had its transparency bit set.
int Wasp_Bitmap_convertRow_r8g8b8x8_b5g6r5(const uint8_t *s, uint8_t *d, uint8_t *a, int32_t n);
int Wasp_Bitmap_convertRow_b5g6r5_r8g8b8x8(const uint8_t *s, uint8_t *d, uint8_t *a, int32_t n);
int Wasp_Bitmap_convertRow_b5g6r5_b4g4r4x4(const uint8_t *s, uint8_t *d, uint8_t *a, int32_t n);
int Wasp_Bitmap_convertRow_b5g5r5a1_b5g6r5(const uint8_t *s, uint8_t *d, uint8_t *a, int32_t n);

// In-place subsampling by 2^shift (shift ≥ 1), per-channel rounded means of
// each block; blocks at the right and bottom edges may be partial.
void Wasp_Bitmap_SubSampleInPlace_565_ByFactor(int shift, uint8_t *pixels, ptrdiff_t stride,
                                               int32_t width, int32_t height);
void Wasp_Bitmap_SubSampleInPlace_565_By2(uint8_t *pixels, ptrdiff_t stride, int32_t width,
                                          int32_t height);
void Wasp_Bitmap_SubSampleInPlace_565_By4(uint8_t *pixels, ptrdiff_t stride, int32_t width,
                                          int32_t height);
void Wasp_Bitmap_SubSampleInPlace_565_By8(uint8_t *pixels, ptrdiff_t stride, int32_t width,
                                          int32_t height);
void Wasp_Bitmap_SubSampleInPlace_8_ByFactor(int shift, uint8_t *pixels, ptrdiff_t stride,
                                             int32_t width, int32_t height);
void Wasp_Bitmap_SubSampleInPlace_8_By2(uint8_t *pixels, ptrdiff_t stride, int32_t width,
                                        int32_t height);
void Wasp_Bitmap_SubSampleInPlace_8_By4(uint8_t *pixels, ptrdiff_t stride, int32_t width,
                                        int32_t height);
void Wasp_Bitmap_SubSampleInPlace_8_By8(uint8_t *pixels, ptrdiff_t stride, int32_t width,
                                        int32_t height);

typedef void Wasp_SubSampleFn(uint8_t *pixels, ptrdiff_t stride, int32_t width,
                              int32_t height);
// Indexed by the power: entry 0 empty, then by 2, by 4, by 8.
extern Wasp_SubSampleFn *const Wasp_Bitmap_subSample565[4];
extern Wasp_SubSampleFn *const Wasp_Bitmap_subSample8[4];
