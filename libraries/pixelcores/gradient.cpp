// Gradient styles, the ramp builders and the gradient transform of a box.
#include "libraries/pixelcores/gradient.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/fixed_point.h"

namespace {

// The stops trail the record, so its size depends on the count. Creation, copying and comparison
// all use this one measure and must agree on it.
size_t styleBytes(int32_t n) { return offsetof(Gradient_Style, stops) + (size_t)n * sizeof(Gradient_Stop); }

inline int32_t clampPos(int32_t p) { return p < 0 ? 0 : p > 255 ? 255 : p; }

// Channel c (0-3) of a ramp word.
inline int32_t channel(uint32_t w, int c) { return (int32_t)((w >> (8 * c)) & 255); }

} // namespace

int Gradient_Style_create(Gradient_Style **style, int32_t n) {
  *style = nullptr;
  if (n < Gradient_MinStops || n > Gradient_MaxStops) return Error_BadArgument;
  // Zeroed memory matters beyond tidiness: Gradient_Style_compare looks at raw bytes, so fields
  // nobody sets must be equal in two styles.
  Gradient_Style *s = (Gradient_Style *)Pal_Mem_calloc(1, styleBytes(n));
  if (!s) return Error_OutOfMemory;
  s->count = n;
  *style = s;
  return 0;
}

void Gradient_Style_destroy(Gradient_Style *style) { Pal_Mem_free(style); }

int Gradient_Style_copy(Gradient_Style **copy, const Gradient_Style *style) {
  int err = Gradient_Style_create(copy, style->count);
  if (err) return err;
  // The copied bytes include the count, which matches the size just allocated.
  memcpy(*copy, style, styleBytes(style->count));
  return 0;
}

int Gradient_Style_compare(const Gradient_Style *a, const Gradient_Style *b) {
  // Different counts are settled first, so that memcmp does not read past the shorter record. The
  // sign of a byte comparison need not follow the numeric order of the fields.
  if (a->count != b->count) return a->count - b->count;
  return memcmp(a, b, styleBytes(a->count));
}

int Gradient_StyleStops_fill(Gradient_Style *style, int32_t index, const Gradient_Stop *stop) {
  if (index < 0 || index >= style->count) return Error_BadArgument;
  // Positions are 16.16 fractions of the gradient's length, so 0x10000 is its end.
  int32_t p = stop->position < 0 ? 0 : stop->position > 0x10000 ? 0x10000 : stop->position;
  style->stops[index] = {p, stop->colour};
  return 0;
}

int Gradient_makeBitmap(Wasp_Bitmap **ramp, const Gradient_StopList *stops, int force) {
  *ramp = nullptr;
  if (!stops) return 0;
  // A plain two-stop gradient needs only its end colours. Gradient_fillBitmap repeats this test,
  // and both must be given the same force value or the ramp's width will not suit the fill.
  bool two = !force && stops->count == 2 && stops->stops[0].position == 0 &&
             stops->stops[1].position == 255;
  return Wasp_Bitmap_create(ramp, two ? 2 : 256, 1, Pixel_Format_r8g8b8x8, 1);
}

void Gradient_fillBitmap(Wasp_Bitmap *ramp, const Gradient_StopList *stops, int force) {
  if (!stops || !ramp) return;
  uint32_t *E = (uint32_t *)ramp->pixels;
  int32_t count = stops->count < 0 ? 0 : stops->count > Gradient_MaxStops ? Gradient_MaxStops
                                                                           : stops->count;
  if (!force && count == 2 && stops->stops[0].position == 0 && stops->stops[1].position == 255 &&
      ramp->width >= 2) {
    E[0] = stops->stops[0].word;
    E[1] = stops->stops[1].word;
    return;
  }
  if (ramp->width < 256) return;
  if (count == 0) {
    memset(E, 0, 256 * 4);
    return;
  }
  int32_t e = clampPos(stops->stops[0].position);
  uint32_t last = stops->stops[0].word;
  // Pixels before the first stop take its colour.
  for (int32_t i = 0; i < e; i++) E[i] = last;
  for (int32_t k = 1; k < count; k++) {
    int32_t o = clampPos(stops->stops[k].position);
    uint32_t C = stops->stops[k].word;
    // Two stops at one position form a hard edge: later pixels start from the new colour. Pixel e
    // itself is written by the next segment or by the closing fill.
    if (o == e) {
      last = C;
      continue;
    }
    // A stop that goes backwards ends the ramp, and the rest is filled with the last colour. Stops
    // must therefore be sorted beforehand.
    if (o < e) break;
    int32_t n = o - e;
    int64_t step[4];
    // The step per pixel is 16.16, and fractions are cut towards zero. A channel going from 10 to
    // 20 over 4 pixels has step 163840 and gives 10, 12, 15, 17; the stop's own pixel then gets
    // exactly 20.
    for (int c = 0; c < 4; c++) step[c] = ((int64_t)(channel(C, c) - channel(last, c)) * 65536) / n;
    for (int32_t j = 0; j < n; j++) {
      uint32_t w = 0;
      for (int c = 0; c < 4; c++)
        w |= (uint32_t)((channel(last, c) + (int32_t)((j * step[c]) / 65536)) & 255) << (8 * c);
      E[e + j] = w;
    }
    E[o] = C;
    e = o;
    last = C;
  }
  // Starts at the last stop's own pixel, so a single stop fills the whole ramp.
  for (int32_t i = e; i < 256; i++) E[i] = last;
}

void Gradient_sort(Gradient_StopList *stops) {
  int32_t n = stops->count < 0 ? 0 : stops->count > Gradient_MaxStops ? Gradient_MaxStops
                                                                       : stops->count;
  // Each pass moves the largest position to the end of the unsorted part. Only strictly smaller
  // neighbours are swapped, so stops sharing a position keep their order and hard edges keep their
  // direction.
  for (int32_t len = n; len > 1; len--) {
    bool swapped = false;
    for (int32_t i = 0; i + 1 < len; i++)
      if (stops->stops[i + 1].position < stops->stops[i].position) {
        Gradient_RampStop t = stops->stops[i];
        stops->stops[i] = stops->stops[i + 1];
        stops->stops[i + 1] = t;
        swapped = true;
      }
    if (!swapped) break;
  }
}

int Gradient_Fill_create(Gradient_Fill **out, const Gradient_Style *style, const BoundingBox *box) {
  *out = nullptr;
  Gradient_Fill *f = (Gradient_Fill *)Pal_Mem_calloc(1, sizeof *f);
  if (!f) return Error_OutOfMemory;
  Gradient_StopList list = {};
  list.count = style->count < 0 ? 0 : style->count > Gradient_MaxStops ? Gradient_MaxStops
                                                                       : style->count;
  bool decreased = false;
  uint32_t minA = 255, maxA = 0, minC = 0xFFFFFF, maxC = 0;
  for (int32_t i = 0; i < list.count; i++) {
    int32_t p = style->stops[i].position;
    p = p < 0 ? 0 : p > 0x10000 ? 0x10000 : p;
    uint32_t c = style->stops[i].colour;
    // Rescales 0-0x10000 to the ramp's pixels 0-255: 0x8000 becomes 127 and 0x10000 becomes 255.
    list.stops[i] = {(int32_t)(((int64_t)p * 255) >> 16), Gradient_rampFromStop(c)};
    if (i && list.stops[i].position < list.stops[i - 1].position) decreased = true;
    // A stop's alpha is its low byte and the colour lies above it, so each can be tested for being
    // uniform on its own.
    uint32_t a = c & 255, rgb = c >> 8;
    minA = a < minA ? a : minA;
    maxA = a > maxA ? a : maxA;
    minC = rgb < minC ? rgb : minC;
    maxC = rgb > maxC ? rgb : maxC;
  }
  // The smallest and largest packed values meet only when all stops agree. The stored colour and
  // alpha describe the whole gradient only when their uniform flag is set.
  f->uniformColour = minC == maxC;
  f->colour = minC;
  f->uniformAlpha = minA == maxA;
  f->alpha = minA;
  int err = Gradient_makeBitmap(&f->ramp, &list, 1);
  if (err) {
    Pal_Mem_free(f);
    return err;
  }
  // Sorting works on the local list, so the caller's style keeps its own order.
  if (decreased) Gradient_sort(&list);
  Gradient_fillBitmap(f->ramp, &list, 1);

  // In 64 bits and clamped once: geometry from outside may be anything.
  const int64_t W = (int64_t)box->x1 - box->x0, H = (int64_t)box->y1 - box->y0;
  const int32_t *g = style->geometry; // g3..g6 of the style record
  auto fx = [](int64_t a, int64_t b) { return (a * b) >> 16; };
  auto c32 = [](int64_t v) {
    return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
  if (style->kind == Gradient_Style_Rectangular) {
    // The origin is the centre minus the half sizes. Vertical fractions are measured from y1
    // towards y0, hence the subtraction from y1.
    int64_t rx = fx(g[2], W), ry = fx(g[3], H);
    t = {c32(4 * rx), 0, 0, c32(4 * ry), c32(fx(g[0], W) + box->x0 - rx),
         c32(box->y1 - fx(g[1], H) - ry)};
    f->kind = Gradient_Fill_Square;
  } else if (style->kind == Gradient_Style_Radial) {
    // One radius, taken from the longer side, keeps the shape circular: a 200 x 100 box with
    // 0x8000 gives 100.
    int64_t r = fx(g[2], W > H ? W : H);
    t = {c32(4 * r), 0, 0, c32(4 * r), c32(fx(g[0], W) + box->x0 - r),
         c32(box->y1 - fx(g[1], H) - r)};
    f->kind = Gradient_Fill_Circular;
  } else {
    int64_t p, q, ox = 0, oy = 0;
    int32_t theta;
    // Gradients along an axis avoid the angle functions. p is the length along the gradient and q
    // the breadth across it, so the vertical case swaps the sides.
    if (g[1] == g[3]) {
      p = W;
      q = H;
      theta = g[0] < g[2] ? 0 : 180;
    } else if (g[0] == g[2]) {
      p = H;
      q = W;
      theta = g[1] < g[3] ? -90 : 90;
    } else {
      int32_t dx = c32(fx((int64_t)g[2] - g[0], W)), dy = c32(fx((int64_t)g[3] - g[1], H));
      theta = -getTriangleAngle(dy, dx);
      if (!style->scaled) {
        theta += 90;
        bool right = g[0] < g[2], down = g[1] < g[3];
        ox = right ? (down ? -W : 0) : (down ? 0 : W);
        oy = right ? (down ? 0 : -H) : (down ? H : 0);
      }
      int64_t sn = sinDegrees(theta), k = sinDegrees(theta + 90);
      // Only magnitudes matter for extents. p and q are the sides of the rotated rectangle that
      // encloses the box: at 30 degrees a 200 x 100 box gives about 223 by 186.
      sn = sn < 0 ? -sn : sn;
      k = k < 0 ? -k : k;
      p = fx(H, sn) + fx(W, k);
      q = fx(W, sn) + fx(H, k);
    }
    t = {c32(4 * p), 0, 0, c32(4 * q), 0, 0};
    if (theta % 360 != 0) Wasp_Transform_rotate(&t, theta * 65536);
    // The translation is assigned after the rotation, so the rotation cannot move the gradient's
    // starting point.
    t.tx = c32(ox + fx(g[0], W) + box->x0);
    t.ty = c32(oy + box->y1 - fx(g[1], H));
    f->kind = Gradient_Fill_Linear;
  }
  f->transform = t;
  *out = f;
  return 0;
}

void Gradient_Fill_destroy(Gradient_Fill *fill) {
  if (!fill) return;
  Wasp_Bitmap_destroy(fill->ramp);
  Pal_Mem_free(fill);
}
