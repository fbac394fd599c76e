// Finishing work on bitmaps: separable convolution and smearing (blurs,
// glows, soft shadows), the cross-fade blend cores, and Porter-Duff
// compositing of one screen onto another.
//
// Convolution works on g8 and b5g6r5 bitmaps with a symmetric kernel of up
// to eleven taps turned into per-level lookup tables; a g8 alpha bitmap can
// first be grown by a diamond of up to 7 pixels. The blend cores mix two
// b5g6r5 bitmaps through tables their caller built. Compositing combines
// non-premultiplied b5g6r5 colour with g8 alpha, row by row.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Wasp_Bitmap;
struct Wasp_Effect;
struct Wasp_Screen;
struct Unidisp_WaspContext;

/* ---- convolution ------------------------------------------------------------------- */

// Lookup tables, bias and stages of one kernel, and a work buffer kept
// between calls.
struct Convolve {
  uint32_t table[2][256];
  int32_t bias;
  int32_t stages;
  uint8_t *work;
  size_t workCapacity;
};

// n coefficients c0 … c(n−1) (16.16; c0 the centre, cj the pixels at
// distance j; summing to 4.0 over both sides). 0; 8 for a null argument or n
// outside 1–6; 1 when out of memory.
int Convolve_create(const int32_t *coefficients, int n, Convolve **out);
// The standard kernels: 0 blur, 1 blur11, 2 box11, 3 sharpen; 8 above 3.
int Convolve_createStandard(int index, Convolve **out);
int Convolve_set(Convolve *convolve, const int32_t *coefficients, int n);
int Convolve_setStandard(Convolve *convolve, int index);
// Coefficients of a standard kernel as margins use them (3 by default).
int Convolve_getStandardRadius(int index);
void Convolve_destroy(Convolve *convolve);

// Filters source into destination (same size and format), rows then
// columns. 0; 16 for a null argument; 8 when sizes or formats differ; 1 when
// the work buffer cannot grow. Other formats than g8 and b5g6r5: 0, nothing
// written.
int Convolve_bitmap(Convolve *convolve, const Wasp_Bitmap *source, Wasp_Bitmap *destination);
// As Convolve_bitmap after growing the non-zero pixels of a g8 source by a
// diamond of radius min(smear, 7) (smear > 0). With haloLevel other than 255
// a pixel whose source value exceeds it is cut out of the grown shape.
int Convolve_smearedBitmap(Convolve *convolve, const Wasp_Bitmap *source,
                           Wasp_Bitmap *destination, int smear, int haloLevel);

// Line filters: count pixels step bytes apart, in place allowed; buffer
// holds at least bytesPerPixel × (count + 2 × (3 × stages − 1)) bytes.
void Convolve_g8(const Convolve *convolve, const uint8_t *source, uint8_t *destination,
                 int32_t count, ptrdiff_t step, uint8_t *buffer);
void Convolve_b5g6r5(const Convolve *convolve, const uint8_t *source, uint8_t *destination,
                     int32_t count, ptrdiff_t step, uint8_t *buffer);

// Smear passes. pass1: one column's masks, bit d set when the source pixel
// at vertical distance d (0–7) is non-zero. pass2: one row of the diamond
// dilation (255 or 0) into buffer + pad, pad end values on each side;
// subtract also clears pixels whose source value exceeds haloLevel.
void Smear_g8_pass1(const uint8_t *source, uint8_t *destination, int32_t count,
                    ptrdiff_t sourceStep, ptrdiff_t destinationStep);
void Smear_g8_pass2(const uint8_t *masks, uint8_t *buffer, int32_t width, int32_t pad,
                    uint32_t distanceMask);
void Smear_g8_subtract(const uint8_t *masks, uint8_t *buffer, int32_t width, int32_t pad,
                       uint32_t distanceMask, const uint8_t *sourceRow, int32_t haloLevel);

/* ---- drop shadows and reflections ------------------------------------------------- */

// A drop shadow: colour (r8g8b8x8, red in the low byte), standard kernel
// 0–3, offset in the layer's displayed orientation, smear radius (0 none, at
// most 7 used) and halo level (255 for a plain shadow).
struct Shadow {
  uint32_t colour;
  int32_t kernel;
  int32_t offsetX;
  int32_t offsetY;
  int32_t smear;
  int32_t haloLevel;
};
// A reflection: length L in pixels, then start alpha (low byte, next to the
// layer) and end alpha (second byte).
struct Reflection {
  int32_t length;
  uint32_t alphas;
};

// Draws the shadow of a layer (colour bitmap with its g8 alpha) at the
// context's origin through the screen's scratch figure, then the layer
// over it. 0; 16 for a null argument; else the first error of creation,
// convolution or drawing (the layer is then not drawn).
int Shadow_apply(const Shadow *shadow, Wasp_Bitmap *colourBitmap, Wasp_Bitmap *alphaBitmap,
                 const Wasp_Effect *fillEffects, const Wasp_Effect *alphaEffects,
                 Unidisp_WaspContext *context);
// A new copy, or null (null input or out of memory).
Shadow *Shadow_copy(const Shadow *shadow);
// Draws the layer, then its mirror image beside it (below on an unturned
// screen) faded by a ramp from the start to the end alpha and by the
// layer's own alpha. The caller's bitmaps are left as they were. A length
// ≤ 0 draws the layer alone. 0; 16 for a null argument; else the first error.
int Reflection_apply(const Reflection *reflection, Wasp_Bitmap *colourBitmap,
                     Wasp_Bitmap *alphaBitmap, const Wasp_Effect *fillEffects,
                     const Wasp_Effect *alphaEffects, Unidisp_WaspContext *context);
Reflection *Reflection_copy(const Reflection *reflection);
// New g8 ramps from start to end across the width (H) or down the height
// (V); 0 or the error of Wasp_Bitmap_create.
int createSimpleLinearGradientAlphaH(Wasp_Bitmap **out, int32_t width, int32_t height,
                                     int32_t resolution, uint32_t start, uint32_t end);
int createSimpleLinearGradientAlphaV(Wasp_Bitmap **out, int32_t width, int32_t height,
                                     int32_t resolution, uint32_t start, uint32_t end);

/* ---- blend cores ------------------------------------------------------------------- */

// The two tables a cross-fade mixes through. Fast form: 512 words each, for
// weights 32 − w (first) and w (second), w in 1/32; exact form: 64 words
// each, first[i] = i × (65536 − x), second[i] = i × x (x in 16.16).
struct Blend_Tables {
  const int32_t *first;
  const int32_t *second;
};

// destination = first and second mixed per channel; all three b5g6r5 bitmaps
// of the first's size (unchecked). Fast: ((32 − w) × a + w × b + 16) >> 5.
// Exact: a × (1 − x) + b × x, clamped to the channel's range.
void Blend_b5g6r5_fast(const Blend_Tables *blend, const Wasp_Bitmap *first,
                       const Wasp_Bitmap *second, Wasp_Bitmap *destination);
void Blend_b5g6r5(const Blend_Tables *blend, const Wasp_Bitmap *first, const Wasp_Bitmap *second,
                  Wasp_Bitmap *destination);

/* ---- Porter-Duff compositing ------------------------------------------------------- */

enum Composite_Operator {
  Composite_Clear = 0,
  Composite_Source = 1,
  Composite_Destination = 2,
  Composite_SourceOver = 3,
  Composite_DestinationOver = 4,
  Composite_SourceIn = 5,
  Composite_DestinationIn = 6,
  Composite_SourceOut = 7,
  Composite_DestinationOut = 8,
  Composite_SourceAtop = 9,
  Composite_DestinationAtop = 10,
  Composite_Xor = 11
};

// Combines src onto dst (both b5g6r5 colour with a g8 alpha plane, not
// premultiplied). 0; 16 for a null screen; 8 for different sizes or formats;
// 264 for colour other than b5g6r5 or alpha other than g8; 0 without drawing
// for an operator outside 0–11.
int Composite_composite(int op, const Wasp_Screen *src, Wasp_Screen *dst);

// One row of each operator: source colour and alpha, destination colour and
// alpha updated in place.
typedef void (*Composite_Scanline)(const uint16_t *sc, const uint8_t *sa, uint16_t *dc,
                                   uint8_t *da, int32_t width);
void scanline_b5g6r5_g8_clear(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *, int32_t);
void scanline_b5g6r5_g8_src(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *, int32_t);
void scanline_b5g6r5_g8_dst(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *, int32_t);
void scanline_b5g6r5_g8_src_over(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *,
                                 int32_t);
void scanline_b5g6r5_g8_dst_over(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *,
                                 int32_t);
void scanline_b5g6r5_g8_src_in(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *, int32_t);
void scanline_b5g6r5_g8_dst_in(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *, int32_t);
void scanline_b5g6r5_g8_src_out(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *,
                                int32_t);
void scanline_b5g6r5_g8_dst_out(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *,
                                int32_t);
void scanline_b5g6r5_g8_src_atop(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *,
                                 int32_t);
void scanline_b5g6r5_g8_dst_atop(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *,
                                 int32_t);
void scanline_b5g6r5_g8_xor(const uint16_t *, const uint8_t *, uint16_t *, uint8_t *, int32_t);
// top over bottom at alpha (0–255), channels widened with plain shifts.
uint16_t blend_b5g6r5_src_over(uint16_t top, uint32_t alpha, uint16_t bottom);
