// Drop shadows and reflections, drawn through the screen's scratch figure
// so that clipping, effects and plotters are those of ordinary figures.
#include <string.h>

#include "libraries/pixelcores/convolve.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

namespace {

// Draws colour (a bitmap, or a constant r8g8b8x8 value when bitmap is null)
// through the g8 mask at their positions over the whole screen.
int drawThrough(Unidisp_WaspContext *context, Wasp_Bitmap *colour, uint32_t value, int32_t cx,
                int32_t cy, Wasp_Bitmap *mask, int32_t mx, int32_t my, const Wasp_Effect *fill,
                const Wasp_Effect *alpha) {
  // The figure belongs to the screen and is shared by each draw made here, so shape, both sources
  // and plotter are set again on every call. The fill effects and alpha effects are handed on
  // unchanged to the display call.
  Wasp_Figure *f = context->screen->figure;
  // A screen without a scratch figure ends the draw with error 8, before anything is written.
  if (f == nullptr) return 8;
  f->shapeKind = Wasp_FigureShape_Screen;
  if (colour != nullptr) {
    f->colourKind = Wasp_FigureSource_Bitmap;
    f->colour.bitmap.bitmap = colour;
    f->colour.bitmap.x = cx, f->colour.bitmap.y = cy;
  } else {
    f->colourKind = Wasp_FigureSource_Constant;
    f->colour.constant.format = Pixel_Format_r8g8b8x8;
    f->colour.constant.value = value;
  }
  f->alphaKind = Wasp_FigureSource_Bitmap;
  f->alpha.bitmap.bitmap = mask;
  f->alpha.bitmap.x = mx, f->alpha.bitmap.y = my;
  f->plotter = nullptr; // the sources changed
  return Wasp_Figure_display(f, fill, alpha, context);
}

// Value p of a ramp of n positions from start to end.
inline uint8_t rampAt(int32_t p, int32_t n, int32_t start, int32_t end) {
  // The step is a 16.16 fixed-point value, and n - 1 makes position n - 1 the one that reaches
  // end. With n = 3, start = 255 and end = 0 the step is -8355840, giving 255, 127 and 0. A single
  // position gets a zero step, which avoids dividing by zero and yields start.
  int32_t step = n >= 2 ? (int32_t)(((int64_t)(end - start) * 65536) / (n - 1)) : 0;
  return (uint8_t)((((int64_t)start << 16) + (int64_t)p * step) >> 16);
}

// Builds a g8 mask holding a linear ramp: along x when across is set, otherwise along y. On
// success the caller owns the bitmap in out; a failed creation returns its error before any pixel
// is touched.
int gradient(Wasp_Bitmap **out, int32_t width, int32_t height, int32_t resolution,
             uint32_t start, uint32_t end, bool across) {
  int err = Wasp_Bitmap_create(out, width, height, Pixel_Format_g8, resolution);
  if (err) return err;
  for (int32_t y = 0; y < height; y++) {
    uint8_t *row = Wasp_Bitmap_pixelAt(*out, 0, y);
    if (across) {
      for (int32_t x = 0; x < width; x++) row[x] = rampAt(x, width, (int32_t)start, (int32_t)end);
    } else {
      // Down the bitmap the value is constant within a row, so it is worked out once and only
      // width bytes are filled, not the whole stride.
      memset(row, rampAt(y, height, (int32_t)start, (int32_t)end), (size_t)width);
    }
  }
  return 0;
}

} // namespace

// Only the low byte of start and end counts, so 0x1FF acts as 255. This keeps the ramp within what
// a g8 pixel can hold.
int createSimpleLinearGradientAlphaH(Wasp_Bitmap **out, int32_t width, int32_t height,
                                     int32_t resolution, uint32_t start, uint32_t end) {
  return gradient(out, width, height, resolution, start & 255, end & 255, true);
}

int createSimpleLinearGradientAlphaV(Wasp_Bitmap **out, int32_t width, int32_t height,
                                     int32_t resolution, uint32_t start, uint32_t end) {
  return gradient(out, width, height, resolution, start & 255, end & 255, false);
}

// A null result means either a null argument or a failed allocation. Otherwise the caller owns a
// Pal_Mem block filled by plain structure assignment.
Shadow *Shadow_copy(const Shadow *shadow) {
  if (shadow == nullptr) return nullptr;
  Shadow *copy = (Shadow *)Pal_Mem_malloc(sizeof(Shadow));
  if (copy) *copy = *shadow;
  return copy;
}

Reflection *Reflection_copy(const Reflection *reflection) {
  if (reflection == nullptr) return nullptr;
  Reflection *copy = (Reflection *)Pal_Mem_malloc(sizeof(Reflection));
  if (copy) *copy = *reflection;
  return copy;
}

// Draws the shadow first and the layer second, so that the layer lies over its own shadow. Null
// arguments, or a context without a screen, give 16; fillEffects and alphaEffects may be null here
// and apply to both draws.
int Shadow_apply(const Shadow *shadow, Wasp_Bitmap *colourBitmap, Wasp_Bitmap *alphaBitmap,
                 const Wasp_Effect *fillEffects, const Wasp_Effect *alphaEffects,
                 Unidisp_WaspContext *context) {
  if (shadow == nullptr || colourBitmap == nullptr || alphaBitmap == nullptr ||
      context == nullptr || context->screen == nullptr)
    return 16;
  Wasp_Bitmap *G = nullptr;
  Convolve *convolve = nullptr;
  // G receives the smeared alpha, leaving the caller's alphaBitmap intact for the second draw.
  // Each later step runs only while err is 0, so the first failure is the one returned.
  int err = Wasp_Bitmap_createMatching(&G, alphaBitmap);
  if (err == 0) err = Convolve_createStandard(shadow->kernel, &convolve);
  if (err == 0)
    err = Convolve_smearedBitmap(convolve, alphaBitmap, G, shadow->smear, shadow->haloLevel);
  // The kernel is needed only to fill G, so it goes before drawing, whether or not the smear
  // succeeded.
  Convolve_destroy(convolve);
  if (err == 0) {
    int32_t x = shadow->offsetX, y = shadow->offsetY, dx = x, dy = y;
    // The offset turns with the screen in quarter turns. An offset of (3, 5) becomes (-5, 3) for
    // rotation 1, (-3, -5) for 2 and (5, -3) for -1.
    switch (Wasp_Screen_getRotation(context->screen)) {
    case 1: dx = -y, dy = x; break;
    case 2: dx = -x, dy = -y; break;
    case -1: dx = y, dy = -x; break;
    default: break;
    }
    // The null bitmap selects the constant colour, so G alone gives the shadow its shape.
    err = drawThrough(context, nullptr, shadow->colour, 0, 0, G, dx, dy, fillEffects,
                      alphaEffects);
  }
  Wasp_Bitmap_destroy(G);
  if (err == 0)
    err = drawThrough(context, colourBitmap, 0, 0, 0, alphaBitmap, 0, 0, fillEffects,
                      alphaEffects);
  return err;
}

// Draws the layer, then a mirrored copy beside the edge that the screen rotation selects, seen
// through a ramp of the reflection's length. The copy is as large as the layer; the mask limits
// how much of it shows.
int Reflection_apply(const Reflection *reflection, Wasp_Bitmap *colourBitmap,
                     Wasp_Bitmap *alphaBitmap, const Wasp_Effect *fillEffects,
                     const Wasp_Effect *alphaEffects, Unidisp_WaspContext *context) {
  if (reflection == nullptr || colourBitmap == nullptr || alphaBitmap == nullptr ||
      context == nullptr || context->screen == nullptr)
    return 16;
  int err = drawThrough(context, colourBitmap, 0, 0, 0, alphaBitmap, 0, 0, fillEffects,
                        alphaEffects);
  const int32_t L = reflection->length;
  // A zero or negative length is not an error: the layer has been drawn and there is nothing to
  // mirror.
  if (err || L <= 0) return err;
  const int32_t W = colourBitmap->width, H = colourBitmap->height;
  // Two opacities are packed into alphas: the low byte is start, the next byte end. For example,
  // 0x1080 gives start 128 and end 16.
  const uint32_t start = reflection->alphas & 255, end = (reflection->alphas >> 8) & 255;
  const int32_t rotation = Wasp_Screen_getRotation(context->screen);
  // Both stay null until made, because the cleanup at the end also runs when a step fails.
  Wasp_Bitmap *V = nullptr, *M = nullptr;
  int32_t vx = 0, vy = 0, mx = 0, my = 0;
  if (rotation == 1 || rotation == -1) {
    // Mirrored left to right into a new bitmap: the caller's stays as it is.
    err = Wasp_Bitmap_flipX(colourBitmap, &V);
    if (err == 0)
      err = createSimpleLinearGradientAlphaH(&M, L, H, colourBitmap->resolution,
                                             rotation == 1 ? start : end,
                                             rotation == 1 ? end : start);
    // For rotation -1 with W = 40 and L = 10, the copy starts at -40 and the mask at -10, so both
    // end at x = 0, the layer's edge. The ramp's ends are swapped there so that start still falls
    // beside the layer.
    vx = rotation == 1 ? W : -W, mx = rotation == 1 ? W : -L;
  } else {
    // A view of the same pixels whose rows read in reverse order.
    err = Wasp_Bitmap_createFromPaddedBlock(&V, W, H, colourBitmap->format,
                                            colourBitmap->resolution, colourBitmap->pixels,
                                            colourBitmap->stride);
    if (err == 0) Wasp_Bitmap_quickFlipY(V);
    if (err == 0)
      err = createSimpleLinearGradientAlphaV(&M, W, L, colourBitmap->resolution,
                                             rotation == 2 ? end : start,
                                             rotation == 2 ? start : end);
    vy = rotation == 2 ? H : -H, my = rotation == 2 ? H : -L;
  }
  if (err == 0) {
    // Fade the ramp by the layer's alpha, as far as both reach.
    int32_t rows = alphaBitmap->height < M->height ? alphaBitmap->height : M->height;
    int32_t cols = alphaBitmap->width < M->width ? alphaBitmap->width : M->width;
    for (int32_t k = 0; k < rows; k++) {
      uint8_t *m = Wasp_Bitmap_pixelAt(M, 0, k);
      const uint8_t *a = Wasp_Bitmap_pixelAt(alphaBitmap, 0, alphaBitmap->height - 1 - k);
      // Adding the top bit of the alpha maps 255 to 256, so an opaque pixel leaves the ramp
      // unchanged after the shift. An alpha of 128 weighs 129, turning 200 into 100, and 0 clears
      // it.
      for (int32_t i = 0; i < cols; i++) m[i] = (uint8_t)((m[i] * (a[i] + (a[i] >> 7))) >> 8);
    }
    err = drawThrough(context, V, 0, vx, vy, M, mx, my, fillEffects, alphaEffects);
  }
  // These follow the draw because the figure reads both bitmaps during it. In the
  // unmirrored-pixels case V only views colourBitmap's pixels, which must therefore outlive the
  // draw.
  Wasp_Bitmap_destroy(V);
  Wasp_Bitmap_destroy(M);
  return err;
}
