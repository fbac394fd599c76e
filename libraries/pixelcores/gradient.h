// Gradient styles, gradient fills and ramp bitmaps.
//
// A document describes a gradient as a Gradient_Style: a kind (linear,
// rectangular or radial), its geometry as 16.16 fractions of the filled box
// and 2 to 20 colour stops (red in the high byte). Gradient_Fill_create turns
// a style and a box into a Gradient_Fill: the 256-entry ramp bitmap, the
// transform from gradient space to the figure and the shape kind the
// gradient complex fills consume, with flags for a colour or an alpha that
// does not vary. The ramp builders serve other callers' stop lists too.
//
// Two colour layouts meet here: stop colours carry red in bits 24-31 and
// alpha in bits 0-7; ramp words carry red in bits 0-7 and alpha in 24-31.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/transform.h"

struct BoundingBox;
struct Wasp_Bitmap;

enum { Gradient_Style_Linear = 0, Gradient_Style_Rectangular = 1, Gradient_Style_Radial = 2 };
enum { Gradient_Fill_Circular = 0, Gradient_Fill_Square = 1, Gradient_Fill_Linear = 2 };
enum { Gradient_MinStops = 2, Gradient_MaxStops = 20 };

struct Gradient_Stop {
  int32_t position; // 16.16, 0 to 0x10000
  uint32_t colour;  // stop layout
};

struct Gradient_Style {
  int32_t producer[2]; // carried, copied and compared only
  int32_t kind;
  int32_t geometry[4]; // 16.16 fractions of the box (see the kinds)
  int32_t scaled;      // linear only: the diagonal variant
  int32_t count;
  Gradient_Stop stops[1]; // count entries
};

struct Gradient_Fill {
  int32_t kind; // Gradient_Fill_*
  Wasp_Transform transform; // gradient space to figure
  Wasp_Bitmap *ramp; // 256 × 1, format 8, ramp words
  int32_t uniformColour;
  uint32_t colour; // the smallest stop colour >> 8 (0xRRGGBB)
  int32_t uniformAlpha;
  uint32_t alpha;  // the smallest stop alpha
};

// The ramp builders' input: count stops at positions 0-255 with ramp words.
struct Gradient_RampStop {
  int32_t position;
  uint32_t word;
};
struct Gradient_StopList {
  int32_t count;
  Gradient_RampStop stops[Gradient_MaxStops];
};

/* ---- colour layouts ------------------------------------------------------------------ */

static inline uint32_t Gradient_stopColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 255) << 24 | (g & 255) << 16 | (b & 255) << 8 | (a & 255);
}
static inline uint32_t Gradient_rampWord(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 255) | (g & 255) << 8 | (b & 255) << 16 | (a & 255) << 24;
}
// A stop colour as a ramp word (the byte order reversed).
static inline uint32_t Gradient_rampFromStop(uint32_t c) {
  return (c >> 24) | ((c >> 8) & 0xFF00) | ((c << 8) & 0xFF0000) | (c << 24);
}

/* ---- styles ------------------------------------------------------------------------------ */

// 0 with a zero-filled style of n stops; 8 for n outside 2..20; 1.
int Gradient_Style_create(Gradient_Style **style, int32_t n);
void Gradient_Style_destroy(Gradient_Style *style);
int Gradient_Style_copy(Gradient_Style **copy, const Gradient_Style *style);
// a.count - b.count when they differ, else a byte comparison; 0 when equal.
int Gradient_Style_compare(const Gradient_Style *a, const Gradient_Style *b);
// Stores stop index with its position clamped to 0..0x10000; 8 for a bad index.
int Gradient_StyleStops_fill(Gradient_Style *style, int32_t index, const Gradient_Stop *stop);

/* ---- fills and ramps ------------------------------------------------------------------------ */

// 0, 1 or the ramp's creation error; box in figure coordinates.
int Gradient_Fill_create(Gradient_Fill **fill, const Gradient_Style *style, const BoundingBox *box);
void Gradient_Fill_destroy(Gradient_Fill *fill);
// A format-8 bitmap one row high: 256 wide, or 2 when force is 0 and the
// list is exactly {0: A, 255: B}. Null stops give 0 and no bitmap.
int Gradient_makeBitmap(Wasp_Bitmap **ramp, const Gradient_StopList *stops, int force);
// Fills the ramp from the list (positions clamped to 0-255; a list that
// goes backwards is filled up to the first decrease).
void Gradient_fillBitmap(Wasp_Bitmap *ramp, const Gradient_StopList *stops, int force);
// Sorts by position, keeping the order of equal positions.
void Gradient_sort(Gradient_StopList *stops);
