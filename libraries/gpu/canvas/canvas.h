// Canvas surfaces, gradients and patterns: what the 2D canvas context draws
// on and fills with.
//
// A Canvas is a colour bitmap with an 8-bit alpha plane and a rasteriser
// screen over both. Gradients (linear or radial, with colour stops in the
// order added) and patterns (an image with a repetition mode) are
// reference counted: a style may be held by its creator and by any number
// of saved canvas states at once. Everything here belongs to the one thread
// that owns the canvas.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct Wasp_Bitmap;
struct Wasp_Screen;

struct Canvas {
  Kelda_Context *context;
  int32_t width, height; // as requested
  int32_t format;        // of the colour bitmap
  int32_t resolution;
  Wasp_Bitmap *colour;
  Wasp_Bitmap *alpha; // g8, same size
  Wasp_Screen *screen;
};

enum { CanvasGradient_Linear = 0, CanvasGradient_Radial = 1 };

// offset: 16.16 (clamped to 0..1.0 when drawn); colour: alpha in the top
// byte, the rasteriser's colour (red in the low byte) below.
struct CanvasGradient_Stop {
  int32_t offset;
  uint32_t colour;
};

struct CanvasGradient {
  int32_t refCount;
  int32_t type;
  int32_t geometry[6]; // linear x0 y0 x1 y1; radial x0 y0 r0 x1 y1 r1
  CanvasGradient_Stop *stops;
  int32_t count;
  int32_t capacity;
};

struct CanvasPattern {
  int32_t refCount;
  void *image; // stored as given
  int32_t repetition; // 0..3
};

/* ---- surfaces ------------------------------------------------------------------- */

// Bitmaps of width x height (1 x 1 when either is not positive), cleared
// to colour 0 and alpha 0. 0, 1, or the rasteriser's error (nothing left).
int Canvas_create(Kelda_Context *context, int32_t width, int32_t height, int format, int32_t resolution,
                  Canvas **out);
void Canvas_destroy(Canvas *canvas);
Wasp_Screen *Canvas_getScreen(const Canvas *canvas);
void Canvas_getBitmaps(const Canvas *canvas, Wasp_Bitmap **colour, Wasp_Bitmap **alpha);

/* ---- gradients ------------------------------------------------------------------ */

// 0 with a gradient of one reference and no stops; 16 for null pointers;
// 1 when out of memory.
int CanvasGradient_createLinear(const int32_t geometry[4], CanvasGradient **out);
int CanvasGradient_createRadial(const int32_t geometry[6], CanvasGradient **out);
void CanvasGradient_addRef(CanvasGradient *gradient);
// Drops one reference, freeing the gradient with the last.
void CanvasGradient_destroy(CanvasGradient *gradient);
// 0 linear, 1 radial, 2 for null.
int CanvasGradient_getType(const CanvasGradient *gradient);
// 16 for null, 8 for the other kind (geometry untouched).
int CanvasGradient_getLinear(const CanvasGradient *gradient, int32_t geometry[4]);
int CanvasGradient_getRadial(const CanvasGradient *gradient, int32_t geometry[6]);
// Appends a copy; the array grows to 1, then doubles. 16, 1 (unchanged) or 0.
int CanvasGradient_addColourStop(CanvasGradient *gradient, const CanvasGradient_Stop *stop);
// *count = 0 first; copies every stop into buffer (sized by the caller)
// when it is given, then sets *count. 16 for a null gradient, else 0.
int CanvasGradient_getColourStops(const CanvasGradient *gradient, CanvasGradient_Stop *buffer, int32_t *count);

/* ---- patterns ------------------------------------------------------------------- */

// 8 for a repetition above 3, 16 for a null out, 1, else 0 and a pattern of
// one reference. The image is not released with the pattern.
int CanvasPattern_create(uint32_t repetition, void *image, CanvasPattern **out);
void CanvasPattern_addRef(CanvasPattern *pattern);
void CanvasPattern_destroy(CanvasPattern *pattern);
