/*
 * Keeps a ripple as two equally large grids of signed heights and draws a picture shifted by the
 * height differences between neighbouring cells. FX_Ripple_addPoint adds drops to the current
 * grid. FX_Ripple_apply can run one wave step, which makes the other grid current, and can then
 * draw from whichever grid is current, so drops added beforehand take part in that step. The
 * picture's pixels are borrowed from the buffer given to FX_Ripple_init and are read anew for each
 * drawing.
 */
#include "ui/animation/transitions/ripple.h"

#include <string.h>

#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"

FX_Ripple *FX_Ripple_init(const FXCore *context, const FXBuffer *buffer, int32_t scale) {
  if (scale < 1) scale = 1;
  // A picture smaller than one cell would give a grid with no columns or rows, which the drawing
  // could not clamp into.
  if (buffer == nullptr || buffer->pixels == nullptr || buffer->width < scale ||
      buffer->height < scale)
    return nullptr;
  FX_Ripple *r = (FX_Ripple *)Pal_Mem_calloc(1, sizeof(FX_Ripple));
  if (r == nullptr) return nullptr;
  r->width = buffer->width;
  r->height = buffer->height;
  r->scale = scale;
  r->gridWidth = buffer->width / scale;
  r->gridHeight = buffer->height / scale;
  // One cell more than the grid: the drawing reads the right and lower
  // neighbour of every cell it uses, and those are clamped into the grid.
  size_t cells = (size_t)r->gridWidth * (size_t)r->gridHeight + 1;
  for (int i = 0; i < 2; i++) {
    r->fields[i] = (int16_t *)Pal_Mem_calloc(cells, sizeof(int16_t));
    if (r->fields[i] == nullptr) {
      // The zeroed structure lets finalise release whichever grid was already allocated.
      FX_Ripple_finalise(r);
      return nullptr;
    }
  }
  r->srcPixels = buffer->pixels;
  r->srcStride = buffer->stride;
  r->srcAlpha = buffer->alphaBuffer;
  r->srcAlphaStride = buffer->alphaStride;
  uint32_t c = context != nullptr ? context->clearColour : 0;
  // The low byte of the clear colour goes to the top five bits and the third byte to the lowest
  // five: 0x00FF8000 becomes 0x041F.
  r->background = (uint16_t)(((c & 0xFF) / 8) << 11 | (((c >> 8) & 0xFF) / 4) << 5 |
                             ((c >> 16) & 0xFF) >> 3);
  return r;
}

void FX_Ripple_finalise(FX_Ripple *ripple) {
  if (ripple == nullptr) return;
  Pal_Mem_free(ripple->fields[0]);
  Pal_Mem_free(ripple->fields[1]);
  Pal_Mem_free(ripple);
}

// A random cell on an axis of n cells for a drop of half-size g: away from
// the border by g + 1; the middle cell when no cell is spare.
static int32_t randomCell(int32_t n, int32_t g) {
  // For n = 20 and g = 3 there are 13 choices, cells 4 to 16.
  int32_t l = n - 2 * g - 1;
  if (l == 0) return n / 2;
  int32_t r = Pal_rand() % l; // takes the sign of rand
  if (r < 0) r = -r;
  return g + 1 + r;
}

void FX_Ripple_addPoint(FX_Ripple *ripple, int32_t x, int32_t y, int32_t radius, int32_t depth) {
  if (ripple == nullptr || radius == 0) return;
  int32_t s = ripple->scale, gw = ripple->gridWidth, gh = ripple->gridHeight;
  int32_t q = radius / s;
  // A negative radius counts by its size, and a radius below one cell still gives a drop of one
  // cell.
  int32_t g = q < 0 ? -q : q;
  if (g == 0) g = 1;
  x = x < 0 ? randomCell(gw, g) : x / s;
  y = y < 0 ? randomCell(gh, g) : y / s;
  if (x > gw) x = gw;
  if (y > gh) y = gh;
  // The ranges are half-open and trimmed to leave the border alone. With gh = 20, y = 18 and g =
  // 3, i1 is 1, so row 18 is the last one touched; with y = 2, i0 is -1 and row 1 is the first.
  int32_t i0 = y <= g ? 1 - y : -g, i1 = y + g >= gh ? gh - y - 1 : g;
  int32_t k0 = x <= g ? 1 - x : -g, k1 = x + g >= gw ? gw - x - 1 : g;
  int16_t *f = ripple->fields[ripple->current];
  for (int32_t i = i0; i < i1; i++)
    for (int32_t k = k0; k < k1; k++)
      if (i * i + k * k < g * g) {
        // Heights wrap instead of saturating: 32767 plus 1 becomes -32768.
        int16_t *cell = f + (ptrdiff_t)(y + i) * gw + (x + k);
        *cell = (int16_t)(uint16_t)((uint16_t)*cell + (uint16_t)depth);
      }
}

// Full strength up to two thirds of the progress, then a parabola down to zero. At p = 54613, e is
// 32769, e * e >> 16 is 16385 and the factor is 49151, about three quarters.
int32_t FX_Ripple_damping(int32_t p) {
  if (p > 0x10000 || p == 0x10000) return 0;
  if (p < 43690) return 0x10000;
  int64_t e = 3 * (int64_t)p - 131070;
  return (int32_t)(0x10000 - ((e * e) >> 16));
}

static void simulate(FX_Ripple *r, int32_t shift, int32_t progress) {
  int32_t d = FX_Ripple_damping(progress);
  int32_t gw = r->gridWidth, gh = r->gridHeight;
  if (gh >= 3 && gw > 2)
    FX_Ripple_applyCore(r->fields[r->current], r->fields[r->current ^ 1], shift, d, gw, gh - 2);
  r->current ^= 1;
}

void FX_Ripple_apply(const FXCore *context, FX_Ripple *ripple, FXBuffer *target,
                     int32_t dampingShift, int32_t progress, int sim, int draw) {
  if (ripple == nullptr) return;
  if (sim) simulate(ripple, dampingShift, progress);
  if (!draw || target == nullptr || target->pixels == nullptr) return;
  BoundingBox b = target->clip;
  if (b.x0 < 0) b.x0 = 0;
  if (b.y0 < 0) b.y0 = 0;
  if (b.x1 > target->width) b.x1 = target->width;
  if (b.y1 > target->height) b.y1 = target->height;
  if (b.x1 > ripple->width) b.x1 = ripple->width;
  if (b.y1 > ripple->height) b.y1 = ripple->height;
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
  const bool blend = context != nullptr && (context->flags & FXCORE_BLEND) != 0;
  FXBlendFunc srcFn = nullptr, dstFn = nullptr;
  if (blend) {
    // The blend functions are looked up only when blending is on; otherwise both pointers stay
    // null and the loop must take the plain copy.
    srcFn = context->srcBlendFns[context->srcBlend];
    dstFn = context->dstBlendFns[context->dstBlend];
  }
  const int32_t s = ripple->scale, gw = ripple->gridWidth, gh = ripple->gridHeight;
  // Two bytes a pixel; offsets below are counted in pixels over whole rows, padding included.
  const int32_t rowPixels = ripple->srcStride / 2;
  const int64_t total = (int64_t)rowPixels * ripple->height;
  const int16_t *h = ripple->fields[ripple->current];
  const int32_t width = b.x1 - b.x0;
  // With s = 4 and a clip width of 103 this is 7, so the last 7 columns are copied without
  // displacement.
  const int32_t keepRight = s + width % s;
  for (int32_t py = b.y0; py < b.y1; py++) {
    uint16_t *dst = (uint16_t *)((uint8_t *)target->pixels + (ptrdiff_t)py * target->stride);
    uint8_t *dstA = target->alphaBuffer != nullptr
                        ? target->alphaBuffer + (ptrdiff_t)py * target->alphaStride
                        : nullptr;
    const bool edgeRow = py == b.y0 || py == b.y1 - 1;
    int32_t cy = py / s;
    // The grid size is rounded down, so pixels in the remainder use the last cell: width 10 with
    // scale 4 has 2 columns, and pixel 9 falls into column 1.
    if (cy >= gh) cy = gh - 1;
    int32_t cyBelow = cy + 1 < gh ? cy + 1 : cy;
    for (int32_t px = b.x0; px < b.x1; px++) {
      int64_t at = (int64_t)py * rowPixels + px;
      bool fill = false;
      bool displaced = !edgeRow && px - b.x0 >= s && b.x1 - px > keepRight;
      if (displaced) {
        int32_t cx = px / s;
        if (cx >= gw) cx = gw - 1;
        int32_t cxRight = cx + 1 < gw ? cx + 1 : cx;
        int32_t here = h[(ptrdiff_t)cy * gw + cx];
        // A height difference of 8 shifts the source by one pixel, so 40 gives 5. The shift rounds
        // downward, so -1 also moves one pixel.
        int32_t dx = (here - h[(ptrdiff_t)cy * gw + cxRight]) >> 3;
        int32_t dy = (here - h[(ptrdiff_t)cyBelow * gw + cx]) >> 3;
        at += (int64_t)dy * rowPixels + dx;
        // Only positions outside the whole pixel block take the background; a sideways shift past
        // a row's end reads from the neighbouring row.
        fill = at < 0 || at >= total;
      }
      uint16_t src = fill ? ripple->background : ripple->srcPixels[at];
      if (!blend) {
        dst[px] = src;
        continue;
      }
      uint8_t sa = 255;
      // Background pixels are fully transparent when blending, and row padding beyond the picture
      // width counts as opaque because no alpha is read for it.
      if (fill)
        sa = 0;
      else if (ripple->srcAlpha != nullptr) {
        int64_t row = at / rowPixels, col = at % rowPixels;
        sa = col < ripple->width ? ripple->srcAlpha[row * ripple->srcAlphaStride + col] : 255;
      }
      uint8_t da = dstA != nullptr ? dstA[px] : 255;
      uint8_t outA = 0;
      uint16_t out = FXBlend_combine(srcFn(src, dst[px], sa, da), dstFn(src, dst[px], sa, da), &outA);
      dst[px] = out;
      if (dstA != nullptr) dstA[px] = outA;
    }
  }
}
