// Scalers: contribution tables and the dither tables the scaling cores use.
//
// A two-pass scaler resamples one dimension at a time. For one dimension a
// contribution table says, for each wanted output, which source pixels count
// and with which 6-bit weight (32 = the whole pixel). It depends only on the
// source length a, the scaled length b and the window c … c + d − 1 of the
// scaled image. a ≤ b gives a stretching table (one byte per output: weight
// of the left pixel of a pair, bit 7 = step the pair right); a > b a shrinking
// table (one byte per contributing pixel: bit 6 = the next output starts after
// this pixel, bit 7 = last byte of the output). The three builders give the
// same bytes for the same four numbers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/rasteriser/wasp_error.h"

struct Wasp_Bitmap;
struct BoundingBox;
struct Kelda_Context;

enum {
  Scaler_Contrib_Weight = 0x3F,
  Scaler_Contrib_Next = 0x40, // shrinking: next output starts after this pixel
  Scaler_Contrib_Step = 0x80, // stretching: move the pair; shrinking: last byte
};

// A cached table: owned bytes and the four keys and two results.
struct Scaler_Contrib {
  uint8_t *table;
  int32_t a, b, c, d;
  int32_t firstSource;
  int32_t sourceCount;
};

// True when the lengths and window can make a table: a, b, d ≥ 1, c ≥ 0 and
// c + d ≤ b.
bool Scaler_contribValid(int32_t a, int32_t b, int32_t c, int32_t d);

// Weight functions: 32 × smoothstep, see the builders.
uint32_t Scaler_filter_up16(uint32_t e, uint32_t k);
uint32_t Scaler_filter_down16(uint32_t e, uint32_t k, uint32_t *residue, uint32_t m);
uint32_t Scaler_Inter_filter_up16(uint32_t e, uint32_t k);
uint32_t Scaler_Inter_filter_down16(uint32_t e, uint32_t k, uint32_t *residue, uint32_t m);

// Exact byte count of the shrinking table for (a, b, c, d); 0 when invalid
// or when it does not fit in size_t.
size_t Scaler_contribDownSize(int32_t a, int32_t b, int32_t c, int32_t d);

// New shrinking table (a > b; a = b gives the identity in this layout, which
// the interpolating scaler uses for a side that keeps its length), freed with
// Pal_Mem_free; null when memory runs
// out or the numbers are invalid. Writes firstSource and sourceCount.
uint8_t *Wasp_Scaler_make_contrib_down(int32_t a, int32_t b, int32_t c, int32_t d,
                                       int32_t *firstSource, int32_t *sourceCount);
// Writes the d bytes of the stretching table (a ≤ b) into buffer and returns
// firstSource. A one-pixel source gives weights 32 (the consumer supplies the
// pixel twice). Invalid numbers write nothing and give 0 with sourceCount 0.
int32_t Wasp_Scaler_make_contrib_up(uint8_t *buffer, int32_t a, int32_t b, int32_t c,
                                    int32_t d, int32_t *sourceCount);

// Keeps *slot's table for (a, b, c, d): reuses it when the keys match, else
// rebuilds (allocating the record when *slot is null). 0; 1 when memory runs
// out (the record is freed and *slot set to null); 8 for invalid numbers.
int Scaler_Pre_Interpolated(Scaler_Contrib **slot, int32_t a, int32_t b, int32_t c, int32_t d,
                            int32_t *firstSource, int32_t *sourceCount);
// Frees the record and its table; null allowed.
void Scaler_Post_Interpolated(Scaler_Contrib *record);

/* ---- nearest neighbour ------------------------------------------------------------ */

// Output j of a scaled length b takes source pixel j × (a − 1) / (b − 1)
// rounded to nearest, halves down (pixel 0 when b = 1). A row function skips
// xOffset outputs, then writes count pixels of 1, 2 or 4 bytes. The caller
// keeps xOffset + count ≤ scaledLength.
void vscaler_scale_row_8bpp(int32_t sourceLength, int32_t scaledLength, const uint8_t *sourceRow,
                            uint8_t *destinationRow, int32_t xOffset, int32_t count);
void vscaler_scale_row_16bpp(int32_t sourceLength, int32_t scaledLength,
                             const uint8_t *sourceRow, uint8_t *destinationRow, int32_t xOffset,
                             int32_t count);
void vscaler_scale_row_32bpp(int32_t sourceLength, int32_t scaledLength,
                             const uint8_t *sourceRow, uint8_t *destinationRow, int32_t xOffset,
                             int32_t count);
// Writes the window (xOffset, yOffset, destination size) of source scaled to
// scaledWidth × scaledHeight. 0; 270 when the formats differ or are not g8,
// b5g6r5 or r8g8b8x8; 8 when a scaled length is below 1 or the window does
// not lie inside the scaled image. Allocates nothing.
int vsimple_scale_bitmap(const Wasp_Bitmap *source, int32_t scaledWidth, int32_t scaledHeight,
                         Wasp_Bitmap *destination, int32_t yOffset, int32_t xOffset);

/* ---- interpolating scaler -------------------------------------------------------- */

// Writes the window (xOffset, yOffset, dstWidth × dstHeight) of the source
// scaled to scaledWidth × scaledHeight, by the contribution tables in two
// separable passes (b5g6r5 stretching is dithered). Strides in bytes.
// 0; 1 out of memory; 270 unless both formats are g8 or both b5g6r5; 271 for
// a source side below 2 or one side stretching while the other shrinks; 8
// for a scaled length below 1 or a window outside the scaled image.
int interp_scale_bitmap(const uint8_t *srcPixels, int32_t srcWidth, int32_t srcHeight,
                        ptrdiff_t srcStride, uint8_t *dstPixels, int32_t scaledWidth,
                        int32_t scaledHeight, ptrdiff_t dstStride, int32_t dstWidth,
                        int32_t dstHeight, int32_t xOffset, int32_t yOffset, int srcFormat,
                        int dstFormat);

// The interpolating scaler's one-dimensional cores over a table's bytes
// (steps in bytes). lastPixelFlag: the first pair starts on the source's
// last pixel, which is shown alone (nothing beyond it is read).
// Stretching along a step, lines one pixel apart:
void Scaler_g8_ScaleUp1d(const uint8_t *src, uint8_t *dst, const uint8_t *table, int32_t count,
                         ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong, int32_t lines,
                         int lastPixelFlag);
void Scaler_b5g6r5_ScaleUp1d(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                             int32_t count, ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong,
                             int32_t lines, int lastPixelFlag);
// Stretching along rows (the b5g6r5 form dithers at matrix row yOffset + line,
// column xOffset + output):
void Scaler_g8_ScaleUp1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                           ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                           int32_t lines, int lastPixelFlag);
void Scaler_b5g6r5_ScaleUp1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                               ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                               int32_t lines, int lastPixelFlag, int32_t xOffset,
                               int32_t yOffset);
// Makes the b5g6r5 stretch along rows and the Mitchell scaler's vertical
// pass use a CPU variant (Wasp_Cpu_*; the widest this CPU runs for a
// negative value); 0 when it cannot. Not for engine code.
int Scaler_Test_forceVariant(int variant);
// Shrinking along rows:
void Scaler_g8_ScaleDown1d(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                           ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                           int32_t lines);
void Scaler_b5g6r5_ScaleDown1d(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                               ptrdiff_t srcLineStep, ptrdiff_t dstLineStep, int32_t count,
                               int32_t lines);
// Shrinking along a step, lines one pixel apart (the offsets are unused):
void Scaler_g8_ScaleDown1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                             int32_t count, ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong,
                             int32_t lines);
void Scaler_b5g6r5_ScaleDown1d_D(const uint8_t *src, uint8_t *dst, const uint8_t *table,
                                 int32_t count, ptrdiff_t srcStepAlong, ptrdiff_t dstStepAlong,
                                 int32_t lines, int32_t xOffset, int32_t yOffset);

// A part of the source held in memory: columns x … x + width − 1 and memory
// rows y … y + height − 1 of the whole image; the pixel pointer given with it
// addresses the part's first pixel.
struct Scaler_Region {
  int32_t x, y, width, height;
};
// interp_scale_bitmap over a source of srcWidth × srcHeight of which only the
// region is held; 8 when the request would read outside the region.
int interp_scale_region(const uint8_t *srcPixels, const Scaler_Region *region, int32_t srcWidth,
                        int32_t srcHeight, ptrdiff_t srcStride, uint8_t *dstPixels,
                        int32_t scaledWidth, int32_t scaledHeight, ptrdiff_t dstStride,
                        int32_t dstWidth, int32_t dstHeight, int32_t xOffset, int32_t yOffset,
                        int srcFormat, int dstFormat);

// vsimple_scale_bitmap over a source of srcWidth × srcHeight of which only
// the region is held at srcPixels; 8 when the window would read outside it.
int vsimple_scale_region(const uint8_t *srcPixels, const Scaler_Region *region, int32_t srcWidth,
                         int32_t srcHeight, ptrdiff_t srcStride, int srcFormat,
                         int32_t scaledWidth, int32_t scaledHeight, Wasp_Bitmap *destination,
                         int32_t yOffset, int32_t xOffset);

/* ---- scaling entry points -------------------------------------------------------- */

// Writes the window (xOffset, yOffset, destination size) of source scaled to
// scaledWidth × scaledHeight. Equal sizes copy through the nearest scaler;
// quality ≥ 2 tries the Mitchell scaler, quality ≥ 1 the interpolating
// scaler, each falling back to the next down to nearest neighbour when it
// cannot serve the request (a dropped out-of-memory is recorded with
// Error_setIgnoreErrOom). 0; 270 for an unsupported pair of
// formats; 8 for a scaled length below 1 or a window outside the scaled image
// (nothing written). The context is not used.
int Wasp_Bitmap_scale(Kelda_Context *context, const Wasp_Bitmap *source, int32_t scaledWidth,
                      int32_t scaledHeight, Wasp_Bitmap *destination, int32_t xOffset,
                      int32_t yOffset, int quality);

// Scales when the source bitmap holds only sourceBox (row-up; null: the
// whole image) of a fullWidth × fullHeight image; the destination receives
// destinationBox (row-up) of the scaled image (its x0 and y1 place the
// window). 8 when the bitmap does not hold the box or the box does not cover
// what Wasp_Bitmap_calcScaleInputSubarea asks for the destination box;
// otherwise as Wasp_Bitmap_scale.
int Wasp_Bitmap_scaleSubarea(Kelda_Context *context, int32_t fullWidth, int32_t fullHeight,
                             const BoundingBox *sourceBox, const Wasp_Bitmap *source,
                             int32_t scaledWidth, int32_t scaledHeight,
                             const BoundingBox *destinationBox, Wasp_Bitmap *destination,
                             int quality);

// The part of a width × height source that scaling to scaledWidth ×
// scaledHeight needs to produce scaledBox (both boxes in one form): two
// scaled and two source pixels of margin, clipped to the source. Scaled
// sizes below 1 give the whole source.
void Wasp_Bitmap_calcScaleInputSubarea(int32_t width, int32_t height, int32_t scaledWidth,
                                       int32_t scaledHeight, const BoundingBox *scaledBox,
                                       const void *ignored, BoundingBox *sourceBox);

// Replaces *bitmapInOut by a new bitmap covering box (row-up form, in the
// old bitmap's coordinates); pixels outside the old bitmap get colour (red
// in the low byte). Each bitmap is addressed by its own stride. On an error
// before the copy (creation: 1 or 8) the old bitmap stays; on success it is
// destroyed. 0 or the error.
int Wasp_Bitmap_resize(Kelda_Context *context, Wasp_Bitmap **bitmapInOut, const BoundingBox *box,
                       uint32_t colour);

/* ---- rotating scaler with cached contributions ---------------------------------- */

// Orientation bits of a request's flags: quarter turns in bits 0–1, mirror in
// bit 2. Bits 3–7 are the scaler's own working state.
enum {
  Scaler_Flags_Turns = 3,
  Scaler_Flags_Mirror = 4,
  Scaler_Flags_XStretches = 8,
  Scaler_Flags_YStretches = 16,
  Scaler_Flags_FirstShrinks = 32,
  Scaler_Flags_SecondAlongY = 64,
  Scaler_Flags_SecondShrinks = 128
};

// Table provider and its release (Scaler_Pre_Interpolated and
// Scaler_Post_Interpolated are the only ones the program has).
typedef int (*Scaler_BuildFn)(Scaler_Contrib **slot, int32_t a, int32_t b, int32_t c, int32_t d,
                              int32_t *firstSource, int32_t *sourceCount);
typedef void (*Scaler_ReleaseFn)(Scaler_Contrib *record);
// First pass: count outputs along each of lines lines; steps in bytes.
typedef void (*Scaler_FirstCore)(const uint8_t *src, uint8_t *inter, const Scaler_Contrib *table,
                                 int32_t count, ptrdiff_t srcAlong, ptrdiff_t interAlong,
                                 int32_t lines, ptrdiff_t srcAcross, ptrdiff_t interAcross);
// Second pass along x: dstHeight rows of dstWidth outputs; dither at matrix
// row yOffset + row, column xOffset + output.
typedef void (*Scaler_XDCore)(const uint8_t *inter, uint8_t *dst, const Scaler_Contrib *table,
                              int32_t dstWidth, int32_t dstHeight, ptrdiff_t interRow,
                              ptrdiff_t dstStride, int32_t xOffset, int32_t yOffset);
// Second pass along y: dstWidth columns of dstHeight outputs; dither at
// matrix row xOffset + column, column yOffset + output (transposed).
typedef void (*Scaler_YDCore)(const uint8_t *inter, uint8_t *dst, const Scaler_Contrib *table,
                              int32_t dstHeight, ptrdiff_t interRow, ptrdiff_t dstStride,
                              int32_t dstWidth, int32_t xOffset, int32_t yOffset);

// A core set: the pixel size of source and intermediate (log2 bytes), the
// table providers and the six pixel cores.
struct Scaler_Cores {
  int32_t pixelShift;
  Scaler_BuildFn buildUp;
  Scaler_ReleaseFn releaseUp;
  Scaler_BuildFn buildDown;
  Scaler_ReleaseFn releaseDown;
  Scaler_FirstCore scaleUp;
  Scaler_XDCore scaleUpXD;
  Scaler_YDCore scaleUpYD;
  Scaler_FirstCore scaleDown;
  Scaler_XDCore scaleDownXD;
  Scaler_YDCore scaleDownYD;
};

extern const Scaler_Cores Scaler_Cores_g8_Interpolated;
extern const Scaler_Cores Scaler_Cores_b5g6r5_Interpolated;
extern const Scaler_Cores Scaler_Cores_b5g6r5_to_b4g4r4x4_Interpolated;

// Window (xOffset, yOffset, dstWidth × dstHeight) of the source, turned and
// mirrored by flags, scaled to scaledWidth × scaledHeight (the destination's
// physical orientation). Strides in bytes; dst addresses the window's first
// pixel.
struct Scaler_Request {
  const uint8_t *src;
  int32_t srcWidth;
  int32_t srcHeight;
  ptrdiff_t srcStride;
  uint8_t *dst;
  int32_t scaledWidth;
  int32_t scaledHeight;
  ptrdiff_t dstStride;
  int32_t xOffset;
  int32_t yOffset;
  int32_t dstWidth;
  int32_t dstHeight;
  uint32_t flags;
  const Scaler_Cores *cores;
};

// The tables of the last call, kept between calls by the caller. Slot a
// holds the first pass's table, slot b the second's, each with the release
// function of the core set that built it.
struct Scaler_CacheHandle {
  Scaler_ReleaseFn releaseA;
  Scaler_Contrib *a;
  Scaler_ReleaseFn releaseB;
  Scaler_Contrib *b;
};

// Scales as the request says, reusing and refreshing *cache's tables (cache
// null: nothing kept; *cache null: a handle is made). The request is not
// changed. 0 (also for an empty window or source); 1 out of memory (nothing
// written; a caller's handle is dropped and *cache nulled); 8 when a scaled
// length is below 1, the window is not inside the scaled image or the request
// has no pixels or cores (nothing written, the handle kept).
int Scaler_scale(const Scaler_Request *request, Scaler_CacheHandle **cache);
// As Scaler_scale, with the scaled size, window and offsets given in the
// destination's displayed orientation (its own quarter turns in flags), and
// extraFlags composed into the orientation.
int Scaler_scaleLogical(const Scaler_Request *request, Scaler_CacheHandle **cache,
                        uint32_t extraFlags);
// Quarter turns add modulo 4, mirrors cancel in pairs.
uint32_t Scaler_Flags_combine(uint32_t a, uint32_t b);
// Releases both tables and the handle and nulls *cache; null allowed.
void Scaler_CacheHandle_invalidate(Scaler_CacheHandle **cache);
// A reference-counted token for the services that use the scaler: 0, or 1
// when out of memory. Finalise frees it at the last release and nulls it.
int Scaler_initialise(void **state);
void Scaler_finalise(void **state);

// Pixel cores of the three sets (called through a core set).
void Scaler_g8_ScaleUp(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t, ptrdiff_t,
                       ptrdiff_t, int32_t, ptrdiff_t, ptrdiff_t);
void Scaler_g8_ScaleDown(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t, ptrdiff_t,
                         ptrdiff_t, int32_t, ptrdiff_t, ptrdiff_t);
void Scaler_b5g6r5_ScaleUp(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                           ptrdiff_t, ptrdiff_t, int32_t, ptrdiff_t, ptrdiff_t);
void Scaler_b5g6r5_ScaleDown(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                             ptrdiff_t, ptrdiff_t, int32_t, ptrdiff_t, ptrdiff_t);
void Scaler_g8_ScaleUpXD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t, int32_t,
                         ptrdiff_t, ptrdiff_t, int32_t, int32_t);
void Scaler_g8_ScaleDownXD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t, int32_t,
                           ptrdiff_t, ptrdiff_t, int32_t, int32_t);
void Scaler_b5g6r5_ScaleUpXD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                             int32_t, ptrdiff_t, ptrdiff_t, int32_t, int32_t);
void Scaler_b5g6r5_ScaleDownXD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                               int32_t, ptrdiff_t, ptrdiff_t, int32_t, int32_t);
void Scaler_b4g4r4x4_ScaleUpXD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                               int32_t, ptrdiff_t, ptrdiff_t, int32_t, int32_t);
void Scaler_b4g4r4x4_ScaleDownXD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                                 int32_t, ptrdiff_t, ptrdiff_t, int32_t, int32_t);
void Scaler_g8_ScaleUpYD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t, ptrdiff_t,
                         ptrdiff_t, int32_t, int32_t, int32_t);
void Scaler_g8_ScaleDownYD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                           ptrdiff_t, ptrdiff_t, int32_t, int32_t, int32_t);
void Scaler_b5g6r5_ScaleUpYD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                             ptrdiff_t, ptrdiff_t, int32_t, int32_t, int32_t);
void Scaler_b5g6r5_ScaleDownYD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                               ptrdiff_t, ptrdiff_t, int32_t, int32_t, int32_t);
void Scaler_b4g4r4x4_ScaleUpYD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                               ptrdiff_t, ptrdiff_t, int32_t, int32_t, int32_t);
void Scaler_b4g4r4x4_ScaleDownYD(const uint8_t *, uint8_t *, const Scaler_Contrib *, int32_t,
                                 ptrdiff_t, ptrdiff_t, int32_t, int32_t, int32_t);

// Scales source into destination through the rotating scaler: scaled size,
// window and offsets in the destination's displayed orientation, its
// rotation tag honoured and extraOrientation composed in. Never caches.
// 0; 1 out of memory; 264 unless both bitmaps are g8 or both b5g6r5; 8 for a
// window outside the scaled image (nothing written).
int Wasp_Bitmap_scaleRot(Kelda_Context *context, const Wasp_Bitmap *source, int32_t scaledWidth,
                         int32_t scaledHeight, Wasp_Bitmap *destination, int32_t xOffset,
                         int32_t yOffset, uint32_t extraOrientation);

/* ---- Mitchell scaler ------------------------------------------------------------- */

// Weights of one output in 1/1024 (summing to 1024); w[3]'s bit 31 is the
// advance flag (move the four-tap window one pixel on after this output),
// its low 31 bits the weight in two's complement.
struct Wasp_MScaler_Weights {
  int32_t w[4];
};
enum { Wasp_MScaler_Advance = (int32_t)0x80000000 };
// The fourth weight of a record, without the advance flag.
static inline int32_t Wasp_MScaler_w3(const Wasp_MScaler_Weights *r) {
  return (int32_t)((uint32_t)r->w[3] << 1) >> 1;
}

// The four weights of the output whose phase is e (units 1/(2n)) with k =
// 0x40000000 / n.
void Wasp_MScaler_up_weights(uint32_t e, uint32_t k, Wasp_MScaler_Weights *record);
// Fills endOutput − firstOutput records for outputs firstOutput … endOutput
// − 1 of a scaled length over sourceLength pixels (scaled > source ≥ 1).
// Returns firstSource (may be −1 or −2); *countOut receives the end
// (exclusive) of the source positions the records reach.
int32_t mk_contrib_up(int32_t scaledLength, int32_t firstOutput, int32_t endOutput,
                      Wasp_MScaler_Weights *records, int32_t sourceLength, int32_t *countOut);
// Horizontal pass: lines lines, count outputs each; the window of line l
// starts at src + l × srcLineStep + first × 2 bytes, where first may be
// before the row (taps of weight 0 are not read).
void Wasp_MScaler_scale_up_b5g6r5(const uint8_t *src, int32_t first, uint8_t *dst,
                                  const Wasp_MScaler_Weights *records, ptrdiff_t srcLineStep,
                                  ptrdiff_t dstLineStep, int32_t count, int32_t lines);
// Vertical pass: as above along srcStepAlong, lines one pixel apart.
void Wasp_MScaler_scale_up_b5g6r5_D(const uint8_t *src, int32_t first, uint8_t *dst,
                                    const Wasp_MScaler_Weights *records, ptrdiff_t srcStepAlong,
                                    ptrdiff_t dstStepAlong, int32_t count, int32_t lines);
// Mitchell-filter stretch of the window (as vsimple_scale_bitmap; note the
// offset order). 0; 1 out of memory; 270 unless both are b5g6r5; 271 unless
// the source is at least 4 × 4 and smaller than the scaled image in both
// directions; 8 for a window outside the scaled image.
int fast_mitchell_scale_bitmap(const Wasp_Bitmap *source, int32_t scaledWidth,
                               int32_t scaledHeight, Wasp_Bitmap *destination, int32_t yOffset,
                               int32_t xOffset);
// As fast_mitchell_scale_bitmap over a source of srcWidth × srcHeight of which
// only the region is held at srcPixels; 8 when it would read outside it.
int fast_mitchell_scale_region(const uint8_t *srcPixels, const Scaler_Region *region,
                               int32_t srcWidth, int32_t srcHeight, ptrdiff_t srcStride,
                               int srcFormat, int32_t scaledWidth, int32_t scaledHeight,
                               Wasp_Bitmap *destination, int32_t yOffset, int32_t xOffset);

/* ---- dither tables --------------------------------------------------------------- */

// The b5g6r5 words are the rasteriser's own table (one table, three getters).
const uint32_t *Scaler_b5g6r5_getDitherTable(void);
const uint32_t *Wasp_getDitherTable_b5g6r5(void);
// b4g4r4x4 words from the same matrix: D | (D << 11) | (D << 22).
const uint32_t *Scaler_b4g4r4x4_getDitherTable(void);
