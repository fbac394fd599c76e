// Gradient complex fills: a colour ramp rendered through an affine transform
// over exactly the area a figure is about to plot, cached like the other
// complex fills (keyed on the transform's linear part, so a scrolled
// gradient is served from the cached bitmap).
//
// Ramp units: 2^22 is one ramp length, which is 0x4000 in the transform's
// gradient coordinates. Ramp words carry red in bits 0-7 and alpha in 24-31;
// a ramp of width 2 is a two-colour ramp, any other a table of 256 words.
#pragma once

#include <stdint.h>

#include "libraries/images/complex_fill.h"

struct BoundingBox;
struct Wasp_Bitmap;
struct Wasp_Screen;

// Shape flags.
enum {
  Gradient_Shape_MirrorFirst = 0x01,
  Gradient_Shape_ClampFirst = 0x02,
  Gradient_Shape_Circular = 0x08,
  Gradient_Shape_MirrorSecond = 0x10,
  Gradient_Shape_ClampSecond = 0x20,
  Gradient_Shape_Dither = 0x40,
  Gradient_Shape_Square = 0x80,
  // What callers pass: linear, circular and square, all dithered.
  Gradient_Shape_LinearFill = 66,
  Gradient_Shape_CircularFill = 123,
  Gradient_Shape_SquareFill = 243
};

struct ComplexFill_LinearDesc {
  ComplexFill_CacheHandle *handle; // null at first; kept between draws
  Wasp_Bitmap *ramp;
  const Wasp_Transform *transform; // gradient space to figure; null: identity
  Kelda_Context *owner;
  int32_t nominalResolution;
  int32_t useResolution;
  int32_t shape;
};

// The figure provider's get and release; format is left as the figure set
// it (its screen's format, or 1 for an alpha source). 0, an error, or 264
// for a target format without cores or a shape that cannot be drawn yet.
int ComplexFill_LinearBitmap_create(void *desc, int *format, Wasp_Bitmap **out,
                                    BoundingBox *area, BoundingBox *extent, int32_t originX,
                                    int32_t originY, Wasp_Screen *screen,
                                    int32_t screenResolution);
int ComplexFill_LinearAlpha_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                   BoundingBox *extent, int32_t originX, int32_t originY,
                                   Wasp_Screen *screen, int32_t screenResolution);
void ComplexFill_LinearBitmap_destroy(void *desc, Wasp_Bitmap *bitmap);
void ComplexFill_LinearAlpha_destroy(void *desc, Wasp_Bitmap *bitmap);

// Turns the gradient plane about the circle centre so that b becomes 0.
void mungeTransform(Wasp_Transform *t);
// Renders the ramp into target (format 1, 3 or 5) for the area whose
// bottom-left corner is (left, bottom) from the origin: a linear gradient,
// a square one (square set), or a circular one (neither set; its transform
// has b = 0 after mungeTransform). 0, or 264 for any other format (target
// untouched).
int ComplexFill_linearFill(Wasp_Bitmap *target, int32_t a, int32_t b, int32_t c, int32_t d,
                           int32_t tx, int32_t ty, int32_t left, int32_t bottom,
                           const Wasp_Bitmap *ramp, int linear, int dither, int square);

/* ---- radius table and the general route --------------------------------------------------- */

// 17 x 17 distances from the grid corner (16, 16), 1024 per cell, capped at
// 16383: entry (i, j) at i * 17 + j.
const uint16_t *Wasp_Table_getRadLUT(void);

// The general route for shapes other than the three core shapes, on a work
// bitmap of format 8 the size of the target (each returns 264 for any other
// format). The coordinate pass writes a 14-bit first coordinate in bits
// 0-13 and the second in bits 16-29 (16384 = one ramp length), mirrored or
// clamped per axis.
int Wasp_Bitmap_CFill_fill(Wasp_Bitmap *work, int32_t a, int32_t b, int32_t c, int32_t d,
                           int32_t tx, int32_t ty, int32_t left, int32_t bottom, int mirrorX,
                           int mirrorY, int clampX, int clampY);
// Replaces each word by its distance (0-16383) from the point (16384, 16384).
int Wasp_Bitmap_CFill_filterCircle(Wasp_Bitmap *work);
// Replace each word c by the ramp value at c (16384 = the ramp's end): an
// alpha byte (8) or a b5g6r5 value (565); the _2 forms take a two-colour
// ramp. The table forms do nothing for a ramp narrower than 256, the
// two-colour forms for one narrower than 2.
int Wasp_Bitmap_CFill_renderBitmap8(Wasp_Bitmap *work, const Wasp_Bitmap *ramp);
int Wasp_Bitmap_CFill_renderBitmap8_2(Wasp_Bitmap *work, const Wasp_Bitmap *ramp);
int Wasp_Bitmap_CFill_renderBitmap565(Wasp_Bitmap *work, const Wasp_Bitmap *ramp);
int Wasp_Bitmap_CFill_renderBitmap565_2(Wasp_Bitmap *work, const Wasp_Bitmap *ramp);
