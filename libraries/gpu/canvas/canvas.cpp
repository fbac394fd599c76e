// Canvas surfaces, gradients and patterns.
#include "libraries/gpu/canvas/canvas.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"

/* ---- surfaces ------------------------------------------------------------------- */

int Canvas_create(Kelda_Context *context, int32_t width, int32_t height, int format, int32_t resolution,
                  Canvas **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  Canvas *c = (Canvas *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->context = context;
  c->width = width;
  c->height = height;
  c->format = format;
  c->resolution = resolution;
  // If either side is zero or negative, both become 1, so a request for 0 x 200 makes 1 x 1
  // bitmaps. The canvas's width and height still hold 0 and 200.
  int32_t w = width > 0 && height > 0 ? width : 1;
  int32_t h = width > 0 && height > 0 ? height : 1;
  // Each step runs only while err is 0, so the first failure is the one returned. Canvas_destroy
  // then gets a partly built canvas whose later pointers are still null from calloc.
  int err = Wasp_Bitmap_create(&c->colour, w, h, format, resolution);
  if (!err) err = Wasp_Bitmap_create(&c->alpha, w, h, Pixel_Format_g8, resolution);
  if (!err) err = Wasp_Screen_createBitmapAlpha(context, &c->screen, c->colour, c->alpha);
  if (!err) err = Wasp_Screen_clearRgbA(c->screen, 0, 0);
  if (err) {
    Canvas_destroy(c);
    return err;
  }
  *out = c;
  return 0;
}

void Canvas_destroy(Canvas *canvas) {
  if (canvas == nullptr) return;
  // The screen goes first because it was created over the two bitmaps.
  Wasp_Screen_destroy(canvas->screen);
  Wasp_Bitmap_destroy(canvas->alpha);
  Wasp_Bitmap_destroy(canvas->colour);
  Pal_Mem_free(canvas);
}

Wasp_Screen *Canvas_getScreen(const Canvas *canvas) { return canvas ? canvas->screen : nullptr; }

void Canvas_getBitmaps(const Canvas *canvas, Wasp_Bitmap **colour, Wasp_Bitmap **alpha) {
  if (colour) *colour = canvas ? canvas->colour : nullptr;
  if (alpha) *alpha = canvas ? canvas->alpha : nullptr;
}

/* ---- gradients ------------------------------------------------------------------ */

static int createGradient(int type, const int32_t *geometry, int words, CanvasGradient **out) {
  // Cleared before the checks, so a null geometry also leaves the caller with a null gradient.
  if (out) *out = nullptr;
  if (geometry == nullptr || out == nullptr) return Error_MissingArgument;
  CanvasGradient *g = (CanvasGradient *)Pal_Mem_calloc(1, sizeof *g);
  if (g == nullptr) return Error_OutOfMemory;
  g->refCount = 1;
  g->type = type;
  // The callers pass 4 words for linear and 6 for radial, which fits the six slots. A linear
  // gradient keeps zeros in the last two.
  memcpy(g->geometry, geometry, sizeof(int32_t) * (size_t)words);
  *out = g;
  return 0;
}

int CanvasGradient_createLinear(const int32_t geometry[4], CanvasGradient **out) {
  return createGradient(CanvasGradient_Linear, geometry, 4, out);
}

int CanvasGradient_createRadial(const int32_t geometry[6], CanvasGradient **out) {
  return createGradient(CanvasGradient_Radial, geometry, 6, out);
}

void CanvasGradient_addRef(CanvasGradient *gradient) {
  if (gradient) gradient->refCount++;
}

void CanvasGradient_destroy(CanvasGradient *gradient) {
  // The decrement happens in the test itself: with two holders the first call takes the count from
  // 2 to 1 and returns, and the second reaches 0 and frees.
  if (gradient == nullptr || --gradient->refCount > 0) return;
  Pal_Mem_free(gradient->stops);
  Pal_Mem_free(gradient);
}

int CanvasGradient_getType(const CanvasGradient *gradient) { return gradient ? gradient->type : 2; }

int CanvasGradient_getLinear(const CanvasGradient *gradient, int32_t geometry[4]) {
  if (gradient == nullptr || geometry == nullptr) return Error_MissingArgument;
  if (gradient->type != CanvasGradient_Linear) return Error_BadArgument;
  memcpy(geometry, gradient->geometry, sizeof(int32_t) * 4);
  return 0;
}

int CanvasGradient_getRadial(const CanvasGradient *gradient, int32_t geometry[6]) {
  if (gradient == nullptr || geometry == nullptr) return Error_MissingArgument;
  if (gradient->type != CanvasGradient_Radial) return Error_BadArgument;
  memcpy(geometry, gradient->geometry, sizeof(int32_t) * 6);
  return 0;
}

int CanvasGradient_addColourStop(CanvasGradient *gradient, const CanvasGradient_Stop *stop) {
  if (gradient == nullptr || stop == nullptr) return Error_MissingArgument;
  if (gradient->count == gradient->capacity) {
    // Doubling a larger capacity would overflow int32_t, so the append is refused with the
    // gradient unchanged.
    if (gradient->capacity > INT32_MAX / 2) return Error_OutOfMemory;
    int32_t capacity = gradient->capacity ? gradient->capacity * 2 : 1;
    // The result is held apart from stops until it is known to be good. A failed realloc leaves
    // the old array allocated, and stops and capacity still describe it.
    CanvasGradient_Stop *grown =
        (CanvasGradient_Stop *)Pal_Mem_realloc(gradient->stops, sizeof *grown * (size_t)capacity);
    if (grown == nullptr) return Error_OutOfMemory;
    gradient->stops = grown;
    gradient->capacity = capacity;
  }
  // Stops stay in insertion order; nothing here sorts them by offset.
  gradient->stops[gradient->count++] = *stop;
  return 0;
}

int CanvasGradient_getColourStops(const CanvasGradient *gradient, CanvasGradient_Stop *buffer, int32_t *count) {
  if (count) *count = 0;
  if (gradient == nullptr) return Error_MissingArgument;
  // A caller can pass a null buffer to learn the count, then call again with an array of that
  // size. The count test also keeps memcpy away from the null stops pointer of a gradient without
  // stops.
  if (buffer && gradient->count) memcpy(buffer, gradient->stops, sizeof *buffer * (size_t)gradient->count);
  if (count) *count = gradient->count;
  return 0;
}

/* ---- patterns ------------------------------------------------------------------- */

int CanvasPattern_create(uint32_t repetition, void *image, CanvasPattern **out) {
  if (out) *out = nullptr;
  // Tested before out, so a bad repetition with a null out gives Error_BadArgument. The parameter
  // is unsigned, so a negative value converted to it is refused as well.
  if (repetition > 3) return Error_BadArgument;
  if (out == nullptr) return Error_MissingArgument;
  CanvasPattern *p = (CanvasPattern *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  p->refCount = 1;
  // No reference is taken on the image, so the caller decides how long it lives.
  p->image = image;
  p->repetition = (int32_t)repetition;
  *out = p;
  return 0;
}

void CanvasPattern_addRef(CanvasPattern *pattern) {
  if (pattern) pattern->refCount++;
}

void CanvasPattern_destroy(CanvasPattern *pattern) {
  // Null returns before the count is touched; otherwise only the call that brings the count to 0
  // frees the pattern.
  if (pattern == nullptr || --pattern->refCount > 0) return;
  Pal_Mem_free(pattern);
}
