// FX 2D primitives: every shape reduced to points and spans.
#include "libraries/pixelcores/fx_2d.h"

#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

// Reduces each shape to single pixels or to horizontal spans and writes them into a 16-bit 5-6-5
// buffer. The shape functions compute coordinates and pass them to drawPoint, drawLine or
// drawHLine, which clip for them, so their own loops may run outside the buffer. Pixels end in
// plot, while spans end in a row function that FX_HLine_choose picks from the blend, stencil and
// render-buffer flags of the core. Nothing is kept between calls: the core is read, and only the
// planes of the buffer change.
const uint32_t SpreadMask = 0x07E0F81F;
// Angles are 16.16 fixed-point degrees: 0x5A is 90 and 0x168 is 360, each shifted left by 16.
const int32_t QuarterTurn = 0x5A0000, FullTurn = 0x1680000;

// Mixes the three channels with one multiplication. Copying the pixel into both halves and masking
// leaves green in bits 21 to 26, red in 11 to 15 and blue in 0 to 4, with free bits above each for
// the product with f. The factor f must lie in 0..32; 32 gives s exactly and 0 gives d.
inline uint16_t mix(uint16_t s, uint16_t d, uint32_t f) {
  uint32_t S = ((uint32_t)s | (uint32_t)s << 16) & SpreadMask;
  uint32_t D = ((uint32_t)d | (uint32_t)d << 16) & SpreadMask;
  // S - D may wrap below zero, but the whole sum is taken modulo 2^32 and its true value D(32 - f)
  // + S f fits, so the wrap cancels out.
  uint32_t r = ((D * 32 + (S - D) * f) >> 5) & SpreadMask;
  return (uint16_t)(r | r >> 16);
}

// Maps alpha 0..255 to 0..32. Adding the top bit lets 255 reach 256 >> 3 = 32; 128 gives 129 >> 3
// = 16, and alphas below 8 give 0, which leaves the old pixel as it is.
inline uint32_t spanFactor(uint8_t a) { return ((uint32_t)a + (a >> 7)) >> 3; }

// The per-pixel mix of points and vertical spans: a × new + (255 − a) × old.
uint16_t pointMix(uint32_t colour, uint16_t old) {
  // The colour holds red in its low byte, while the 565 pixel holds red in its high bits, so the
  // channels are taken from opposite ends.
  uint32_t a = colour >> 24;
  uint32_t r = a * (colour & 0xFF) + (255 - a) * ((old & 0xF800) >> 8);
  uint32_t g = a * ((colour >> 8) & 0xFF) + (255 - a) * ((old & 0x07E0) >> 3);
  uint32_t b = a * ((colour >> 16) & 0xFF) + (255 - a) * ((old << 3) & 0xFF);
  // Each sum is at most 255 × 255 = 65025, so it fits 16 bits and its top 5 or 6 bits are the new
  // channel. Red 255 at alpha 128 over black gives 32640, whose top five bits are 15.
  return (uint16_t)((r & 0xF800) | ((g & 0xFC00) >> 5) | ((b >> 11) & 0x1F));
}

// Opaque spans go through the rasteriser's fill, which has CPU variants.
void hlineCore(const FXCore *, uint16_t c, int32_t n, uint16_t *d, uint8_t *, uint8_t *, uint8_t) {
  // The test must come before the cast, since a negative n would turn into a huge size_t.
  if (n > 0) Wasp_pixelCores->fill16(d, c, (size_t)n);
}
void hlineAlpha(const FXCore *, uint16_t c, int32_t n, uint16_t *d, uint8_t *, uint8_t *,
                uint8_t a) {
  uint32_t f = spanFactor(a);
  for (int32_t i = 0; i < n; i++) d[i] = mix(c, d[i], f);
}
// Colours the pixels whose stencil byte equals the reference, then stores the write value there.
// With reference 0 and write value 1, a second span over the same pixels finds 1 and leaves them
// alone.
void hlineStencil(const FXCore *core, uint16_t c, int32_t n, uint16_t *d, uint8_t *, uint8_t *s,
                  uint8_t) {
  for (int32_t i = 0; i < n; i++)
    if (s[i] == core->stencilReferenceValue) {
      d[i] = c;
      s[i] = core->stencilWriteValue;
    }
}
void hlineStencilAlpha(const FXCore *core, uint16_t c, int32_t n, uint16_t *d, uint8_t *,
                       uint8_t *s, uint8_t a) {
  uint32_t f = spanFactor(a);
  for (int32_t i = 0; i < n; i++)
    if (s[i] == core->stencilReferenceValue) {
      d[i] = mix(c, d[i], f);
      s[i] = core->stencilWriteValue;
    }
}
// Marks the stencil without touching colour; the pixel pointer is ignored.
void hlineStencilNoRender(const FXCore *core, uint16_t, int32_t n, uint16_t *, uint8_t *,
                          uint8_t *s, uint8_t) {
  for (int32_t i = 0; i < n; i++)
    if (s[i] == core->stencilReferenceValue) s[i] = core->stencilWriteValue;
}
// Used when the buffer has no alpha plane: destination alpha counts as 255 and the resulting alpha
// is dropped by passing null.
void hlineBlending(const FXCore *core, uint16_t c, int32_t n, uint16_t *d, uint8_t *, uint8_t *,
                   uint8_t a) {
  FXBlendFunc sf = core->srcBlendFns[core->srcBlend], df = core->dstBlendFns[core->dstBlend];
  for (int32_t i = 0; i < n; i++) d[i] = FXBlend_combine(sf(c, d[i], a, 255), df(c, d[i], a, 255), nullptr);
}
void hlineBlendingAlpha(const FXCore *core, uint16_t c, int32_t n, uint16_t *d, uint8_t *al,
                        uint8_t *, uint8_t a) {
  // The two factor functions are looked up once per span, as the state cannot change while the row
  // is drawn.
  FXBlendFunc sf = core->srcBlendFns[core->srcBlend], df = core->dstBlendFns[core->dstBlend];
  for (int32_t i = 0; i < n; i++)
    d[i] = FXBlend_combine(sf(c, d[i], a, al[i]), df(c, d[i], a, al[i]), &al[i]);
}

// Intersects the caller's clip with the buffer and returns false when nothing remains. Code that
// addresses pixels directly relies on this result, as pixelAt makes no bounds check.
bool validClip(const FXBuffer *b, const BoundingBox *clip, BoundingBox *out) {
  *out = *clip;
  if (out->x0 < 0) out->x0 = 0;
  if (out->y0 < 0) out->y0 = 0;
  if (out->x1 > b->width) out->x1 = b->width;
  if (out->y1 > b->height) out->y1 = b->height;
  return out->x0 < out->x1 && out->y0 < out->y1;
}

uint16_t *pixelAt(FXBuffer *b, int32_t x, int32_t y) {
  // The stride counts bytes, so the row offset is added to a byte pointer before x is added in
  // pixels. Widening y first keeps the product out of 32-bit arithmetic.
  return (uint16_t *)((uint8_t *)b->pixels + (ptrdiff_t)y * b->stride) + x;
}
uint8_t *alphaAt(FXBuffer *b, int32_t x, int32_t y) {
  // Null stands for an absent plane and is passed on as it is; the row functions that read the
  // plane are chosen only when it exists.
  return b->alphaBuffer != nullptr ? b->alphaBuffer + (ptrdiff_t)y * b->alphaStride + x : nullptr;
}
uint8_t *stencilAt(FXBuffer *b, int32_t x, int32_t y) {
  return b->stencilBuffer != nullptr ? b->stencilBuffer + (ptrdiff_t)y * b->stencilStride + x
                                     : nullptr;
}

// One pixel known to be inside the buffer and the clip.
void plot(const FXCore *core, FXBuffer *b, int32_t x, int32_t y, uint32_t colour) {
  uint16_t *d = pixelAt(b, x, y);
  uint16_t c = FXCore_colourTo565(colour);
  uint8_t as = (uint8_t)(colour >> 24);
  uint32_t flags = core->flags;
  // Blending is tested first and returns, so in that state neither the stencil nor the
  // render-buffer flag is consulted. FX_HLine_choose tests in the same order, which keeps points
  // and spans in agreement.
  if (flags & FXCORE_BLEND) {
    uint8_t *a = alphaAt(b, x, y);
    // Without an alpha plane the destination counts as opaque, and sum is computed but not stored.
    uint8_t ad = a != nullptr ? *a : 255, sum = 0;
    FXBlendFunc sf = core->srcBlendFns[core->srcBlend], df = core->dstBlendFns[core->dstBlend];
    *d = FXBlend_combine(sf(c, *d, as, ad), df(c, *d, as, ad), &sum);
    if (a != nullptr) *a = sum;
    return;
  }
  if (flags & FXCORE_STENCIL) {
    uint8_t *s = stencilAt(b, x, y);
    // With the stencil on, a missing plane means that no pixel can pass.
    if (s == nullptr || *s != core->stencilReferenceValue) return;
    // The stencil byte is updated after this even when colour output is off, which allows a shape
    // to be drawn into the stencil alone.
    if (flags & FXCORE_RENDER_BUFFER) *d = as == 255 ? c : pointMix(colour, *d);
    *s = core->stencilWriteValue;
    return;
  }
  if (flags & FXCORE_RENDER_BUFFER) *d = as == 255 ? c : pointMix(colour, *d);
}

bool usable(const FXCore *core, const FXBuffer *buffer, const BoundingBox *clip) {
  return core != nullptr && buffer != nullptr && clip != nullptr && buffer->pixels != nullptr;
}

// Fills a span of row y (x0 < x1, inside clip and buffer) with a chosen core.
void span(const FXCore *core, FXBuffer *b, FX_HLineCore fn, int32_t x0, int32_t x1, int32_t y,
          uint32_t colour) {
  fn(core, FXCore_colourTo565(colour), x1 - x0, pixelAt(b, x0, y), alphaAt(b, x0, y),
     stencilAt(b, x0, y), (uint8_t)(colour >> 24));
}

} // namespace

// Picks the row function once per span or rectangle. The opaque variants skip the mix at alpha
// 255. Callers must check for null, which means either that colour output is off with no blend or
// stencil, or that the stencil is on without a plane.
FX_HLineCore FX_HLine_choose(const FXCore *core, const FXBuffer *buffer, uint8_t a) {
  uint32_t flags = core->flags;
  if (flags & FXCORE_BLEND) return buffer->alphaBuffer != nullptr ? hlineBlendingAlpha : hlineBlending;
  if (flags & FXCORE_STENCIL) {
    if (buffer->stencilBuffer == nullptr) return nullptr;
    if (!(flags & FXCORE_RENDER_BUFFER)) return hlineStencilNoRender;
    return a == 255 ? hlineStencil : hlineStencilAlpha;
  }
  if (!(flags & FXCORE_RENDER_BUFFER)) return nullptr;
  return a == 255 ? hlineCore : hlineAlpha;
}

void FXCore2D_drawPoint(const FXCore *core, FXBuffer *buffer, int32_t x, int32_t y,
                        uint32_t colour, const BoundingBox *clip) {
  if (!usable(core, buffer, clip)) return;
  BoundingBox c;
  // The clip is half-open: x1 and y1 are the first column and row outside it.
  if (!validClip(buffer, clip, &c) || x < c.x0 || x >= c.x1 || y < c.y0 || y >= c.y1) return;
  plot(core, buffer, x, y, colour);
}

void FXCore2D_drawHLine(const FXCore *core, FXBuffer *buffer, int32_t x0, int32_t x1, int32_t y,
                        uint32_t colour, const BoundingBox *clip) {
  if (!usable(core, buffer, clip)) return;
  BoundingBox c;
  if (!validClip(buffer, clip, &c) || y < c.y0 || y >= c.y1) return;
  // Ordering the ends makes the direction irrelevant: 5 to 2 covers pixels 2, 3 and 4, just as 2
  // to 5 does. Equal ends cover nothing.
  int32_t a = x0 < x1 ? x0 : x1, b = x0 < x1 ? x1 : x0;
  if (a < c.x0) a = c.x0;
  if (b > c.x1) b = c.x1;
  // Clipping can push a past b when the span lies wholly outside, so this test also keeps negative
  // counts from the row functions.
  if (a >= b) return;
  FX_HLineCore fn = FX_HLine_choose(core, buffer, (uint8_t)(colour >> 24));
  if (fn != nullptr) span(core, buffer, fn, a, b, y, colour);
}

void FXCore2D_drawVLine(const FXCore *core, FXBuffer *buffer, int32_t y0, int32_t y1, int32_t x,
                        uint32_t colour, const BoundingBox *clip) {
  if (!usable(core, buffer, clip)) return;
  BoundingBox c;
  if (!validClip(buffer, clip, &c) || x < c.x0 || x >= c.x1) return;
  int32_t a = y0 < y1 ? y0 : y1, b = y0 < y1 ? y1 : y0;
  if (a < c.y0) a = c.y0;
  if (b > c.y1) b = c.y1;
  // A column has no row function, so each pixel goes through plot and partial alpha uses pointMix
  // rather than the 0..32 factor of horizontal spans.
  for (int32_t y = a; y < b; y++) plot(core, buffer, x, y, colour);
}

void FXCore2D_drawLine(const FXCore *core, FXBuffer *buffer, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1, uint32_t colour, const BoundingBox *clip) {
  if (!usable(core, buffer, clip)) return;
  // The differences are taken in 64 bits because two int32 coordinates can lie almost 2^32 apart.
  int64_t dx = x1 > x0 ? (int64_t)x1 - x0 : (int64_t)x0 - x1;
  int64_t dy = y1 > y0 ? (int64_t)y1 - y0 : (int64_t)y0 - y1;
  int32_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  bool xMajor = dx >= dy;
  int64_t n = xMajor ? dx : dy, m = xMajor ? dy : dx;
  // Bresenham's error term: n counts steps along the longer axis, m along the shorter. For (0,0)
  // to (4,2) it starts at 0, and the line visits (0,0), (1,1), (2,1), (3,2) and (4,2).
  int64_t error = 2 * m - n;
  int32_t x = x0, y = y0;
  for (int64_t i = 0; i < n; i++) {
    FXCore2D_drawPoint(core, buffer, x, y, colour, clip);
    // As m never exceeds n, this runs at most once per pixel. A zero-length line has n = 0 and
    // would not leave this loop, but the outer loop does not run then.
    while (error >= 0) {
      if (xMajor)
        y += sy;
      else
        x += sx;
      error -= 2 * n;
    }
    error += 2 * m;
    if (xMajor)
      x += sx;
    else
      y += sy;
  }
  // The loop stops one short of the end, so the last point is drawn here; it is also the single
  // pixel of a line whose ends coincide.
  FXCore2D_drawPoint(core, buffer, x1, y1, colour, clip);
}

void FXCore2D_drawCircle(const FXCore *core, FXBuffer *buffer, int32_t cx, int32_t cy,
                         int32_t radius, uint32_t colour, int filled, const BoundingBox *clip) {
  if (!usable(core, buffer, clip) || radius <= 0) return;
  // Integer midpoint walk over one eighth of the circle. The sign of d decides whether y drops,
  // and f and e are the running increments of d, so the loop needs additions only. Radius 3 gives
  // the offsets (0,3), (1,2) and (2,1), which are then mirrored. x starts at -1 because the loop
  // increments it before use.
  int64_t x = -1, y = radius, d = 1 - (int64_t)radius, e = 3 - 2 * (int64_t)radius, f = 1;
  while (x < y) {
    x++;
    // The top point (0, radius) is always drawn; for radius 1 the decision
    // would otherwise step past it and draw nothing.
    if (d >= 0 && x > 0) y--;
    int32_t X = (int32_t)x, Y = (int32_t)y;
    if (filled) {
      // These spans exclude their right end, so a pair at offset X covers 2X pixels and X = 0
      // covers none.
      FXCore2D_drawHLine(core, buffer, cx - X, cx + X, cy + Y, colour, clip);
      FXCore2D_drawHLine(core, buffer, cx - X, cx + X, cy - Y, colour, clip);
      FXCore2D_drawHLine(core, buffer, cx - Y, cx + Y, cy + X, colour, clip);
      FXCore2D_drawHLine(core, buffer, cx - Y, cx + Y, cy - X, colour, clip);
    } else {
      // The eight reflections of (X, Y): both signs of each offset, and the two offsets exchanged.
      const int32_t pts[8][2] = {{cx + X, cy + Y}, {cx - X, cy + Y}, {cx + X, cy - Y},
                                 {cx - X, cy - Y}, {cx + Y, cy + X}, {cx - Y, cy + X},
                                 {cx + Y, cy - X}, {cx - Y, cy - X}};
      for (const auto &p : pts) FXCore2D_drawPoint(core, buffer, p[0], p[1], colour, clip);
    }
    f += 2;
    if (d < 0) {
      d += f;
      e += 2;
    } else {
      // This adds e before raising it, while the other branch uses f after its increase; the
      // starting values depend on that order.
      d += e;
      e += 4;
    }
  }
}

void FXCore2D_drawEllipse(const FXCore *core, FXBuffer *buffer, int32_t cx, int32_t cy,
                          int32_t rx, int32_t ry, uint32_t colour, int filled,
                          const BoundingBox *clip) {
  if (!usable(core, buffer, clip) || rx <= 0 || ry <= 0) return;
  // Squares of the radii in 64 bits; the decision values below multiply them again by coordinates.
  int64_t a2 = (int64_t)rx * rx, b2 = (int64_t)ry * ry;
  int64_t x = 0, y = ry;
  auto emit = [&](int64_t px, int64_t py) {
    int32_t X = (int32_t)px, Y = (int32_t)py;
    if (filled) {
      // A filled ellipse is built from vertical lines, both ends included, so its pixels pass
      // through plot and not through a row function.
      FXCore2D_drawLine(core, buffer, cx + X, cy + Y, cx + X, cy - Y, colour, clip);
      FXCore2D_drawLine(core, buffer, cx - X, cy + Y, cx - X, cy - Y, colour, clip);
    } else {
      FXCore2D_drawPoint(core, buffer, cx + X, cy + Y, colour, clip);
      FXCore2D_drawPoint(core, buffer, cx - X, cy + Y, colour, clip);
      FXCore2D_drawPoint(core, buffer, cx + X, cy - Y, colour, clip);
      FXCore2D_drawPoint(core, buffer, cx - X, cy - Y, colour, clip);
    }
  };
  // Region 1: slope above -1; decisions scaled by 4 to stay in integers.
  int64_t d1 = 4 * b2 - 4 * a2 * ry + a2;
  // x advances on each pass here, and y drops only when the midpoint is not inside the curve. With
  // both radii 2 this part emits (0,2) and (1,2), and the second part emits (2,1) and (2,0).
  while (2 * b2 * x < 2 * a2 * y) {
    emit(x, y);
    if (d1 < 0) {
      d1 += 4 * b2 * (2 * x + 3);
    } else {
      // The increment uses the old y, so y must be lowered after it.
      d1 += 4 * b2 * (2 * x + 3) + 4 * a2 * (-2 * y + 2);
      y--;
    }
    x++;
  }
  // Region 2: down to the x axis.
  int64_t d2 = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y >= 0) {
    emit(x, y);
    if (d2 > 0) {
      d2 += 4 * a2 * (-2 * y + 3);
    } else {
      d2 += 4 * b2 * (2 * x + 2) + 4 * a2 * (-2 * y + 3);
      x++;
    }
    y--;
  }
}

void FXCore2D_drawArc(const FXCore *core, FXBuffer *buffer, int32_t cx, int32_t cy,
                      int32_t radius, int32_t startAngle, int32_t endAngle, uint32_t colour,
                      int filled, const BoundingBox *clip) {
  if (!usable(core, buffer, clip) || radius <= 0 || startAngle < 0 || endAngle < 0 ||
      startAngle >= endAngle)
    return;
  // A full turn or more is handed to drawCircle before the start angle is checked, so in that case
  // the start need not be a multiple of 90 degrees.
  if ((int64_t)endAngle - startAngle >= FullTurn) {
    FXCore2D_drawCircle(core, buffer, cx, cy, radius, colour, filled, clip);
    return;
  }
  // Reduced angles serve to find directions; the length of the arc is still taken from the
  // unreduced ones. An end of 360 degrees becomes 0, the top point.
  int32_t start = startAngle % FullTurn, end = endAngle % FullTurn;
  if (start % QuarterTurn != 0) return;
  // Points in a y-up frame centred on (cx, cy); the quadrant's corner points.
  static const int32_t axis[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  int64_t r = radius;
  int64_t ex, ey;
  // Ends on an axis are taken from the table, which keeps them exact, as the walk below compares
  // directions with integers.
  if (end % QuarterTurn == 0) {
    int q = end / QuarterTurn;
    ex = axis[q][0] * r;
    ey = axis[q][1] * r;
  } else {
    // Degrees to radians. Angles run clockwise from the top, so x takes the sine and y the cosine:
    // 45 degrees at radius 10 gives (7, 7).
    double theta = (double)end / 65536.0 * 3.141592653589793 / 180.0;
    ex = (int64_t)(r * Pal_sin(theta) + 0.5);
    ey = (int64_t)(r * Pal_cos(theta) + 0.5);
  }
  int startQuadrant = start / QuarterTurn;
  // Whole quarter turns in the arc, and so the number of axis points to pass before the end may
  // stop the walk. 0 to 135 degrees gives 1.
  int quadrantsToGo = (int)(((int64_t)endAngle - startAngle) / QuarterTurn);
  // Turns the y-up frame into buffer rows, where y grows downwards.
  auto toBuffer = [&](int64_t px, int64_t py, int32_t *bx, int32_t *by) {
    *bx = (int32_t)(cx + px);
    *by = (int32_t)(cy - py);
  };
  int32_t sbx, sby, ebx, eby;
  toBuffer(axis[startQuadrant][0] * r, axis[startQuadrant][1] * r, &sbx, &sby);
  toBuffer(ex, ey, &ebx, &eby);
  if (!filled) {
    // The outline is a closed sector: both radii are drawn as well as the curve.
    FXCore2D_drawLine(core, buffer, cx, cy, sbx, sby, colour, clip);
    FXCore2D_drawLine(core, buffer, cx, cy, ebx, eby, colour, clip);
    // Walk clockwise: per quadrant the x and y steps, the move kept closest
    // to the circle. The walk is bounded, whatever the end point.
    static const int stepX[4] = {1, -1, -1, 1}, stepY[4] = {-1, -1, 1, 1};
    int64_t x = axis[startQuadrant][0] * r, y = axis[startQuadrant][1] * r, rr = r * r;
    int q = startQuadrant, crossed = 0;
    for (int64_t steps = 0; steps < 8 * r + 8; steps++) {
      int32_t bx, by;
      toBuffer(x, y, &bx, &by);
      bool lastQuadrant = crossed == quadrantsToGo;
      // Cross product of the current point and the end point. It is trusted only in the last
      // quadrant, since its sign alone does not tell how many quarter turns are left.
      int64_t cross = ex * y - ey * x; // > 0 while the end is still ahead (clockwise)
      if (lastQuadrant && cross < 0) break;
      FXCore2D_drawPoint(core, buffer, bx, by, colour, clip);
      if (lastQuadrant && cross == 0 && steps > 0) break;
      int64_t best = -1, bestX = x, bestY = y;
      // Candidates are one step in x, one in y, or both. From (0,2) at radius 2, the errors are 1
      // for (1,2), 3 for (0,1) and 2 for (1,1), so (1,2) wins. Equal errors keep the earlier
      // candidate.
      const int64_t moves[3][2] = {{stepX[q], 0}, {0, stepY[q]}, {stepX[q], stepY[q]}};
      for (const auto &mv : moves) {
        int64_t nx = x + mv[0], ny = y + mv[1];
        // Stay within the quadrant: never cross the axis ahead.
        if ((q == 0 && (nx > r || ny < 0)) || (q == 1 && (nx < 0 || ny < -r)) ||
            (q == 2 && (nx < -r || ny > 0)) || (q == 3 && (nx > 0 || ny > r)))
          continue;
        int64_t err = nx * nx + ny * ny - rr;
        if (err < 0) err = -err;
        if (best < 0 || err < best) best = err, bestX = nx, bestY = ny;
      }
      x = bestX;
      y = bestY;
      // Reaching the next axis point moves the walk into the next quadrant.
      int next = (q + 1) & 3;
      // The quadrant filter makes the walk land exactly on the axis point, so equality is enough
      // to detect the change; q then selects the step directions of the next quarter.
      if (x == axis[next][0] * r && y == axis[next][1] * r) {
        q = next;
        crossed++;
      }
    }
    return;
  }
  // Filled sector: every pixel of the disc whose direction lies within the
  // arc, row by row.
  int64_t sxv = axis[startQuadrant][0], syv = axis[startQuadrant][1];
  double span = (double)((int64_t)endAngle - startAngle) / 65536.0;
  for (int64_t py = r; py >= -r; py--) {
    // Half the width of the disc in this row, rounded down.
    int64_t half = (int64_t)Pal_sqrt((double)(r * r - py * py));
    int64_t runStart = 0;
    bool inRun = false;
    // Going one pixel past the row forces inside to false there, which closes a run that reaches
    // the edge. A row can hold two runs: an arc from 0 to 330 degrees leaves a gap in the upper
    // rows.
    for (int64_t px = -half; px <= half + 1; px++) {
      bool inside = false;
      if (px <= half) {
        // Clockwise angle from the start direction, in degrees.
        double a = (px == 0 && py == 0)
                       ? 0.0
                       : Pal_atan2((double)(syv * px - sxv * py), (double)(sxv * px + syv * py)) *
                             180.0 / 3.141592653589793;
        // Pal_atan2 gives negative angles for directions counter-clockwise of the start; adding
        // 360 makes them comparable with the arc's length.
        if (a < 0) a += 360.0;
        inside = a <= span;
      }
      if (inside && !inRun) runStart = px, inRun = true;
      if (!inside && inRun) {
        int32_t y0b, x0b, x1b, dummy;
        toBuffer(runStart, py, &x0b, &y0b);
        toBuffer(px, py, &x1b, &dummy);
        // px is the first pixel outside the run, which matches the exclusive right end of
        // drawHLine.
        FXCore2D_drawHLine(core, buffer, x0b, x1b, y0b, colour, clip);
        inRun = false;
      }
    }
  }
}

void FXCore2D_drawTriangle(const FXCore *core, FXBuffer *buffer, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                           int filled, const BoundingBox *clip) {
  if (!usable(core, buffer, clip)) return;
  if (!filled) {
    FXCore2D_drawLine(core, buffer, x0, y0, x1, y1, colour, clip);
    FXCore2D_drawLine(core, buffer, x1, y1, x2, y2, colour, clip);
    FXCore2D_drawLine(core, buffer, x2, y2, x0, y0, colour, clip);
    return;
  }
  struct P {
    int64_t x, y;
  } v[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
  // Sorts the corners by y with a small bubble sort, so v[0] to v[2] is the long edge and v[1]
  // divides the other side into an upper and a lower edge.
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2 - i; j++)
      if (v[j].y > v[j + 1].y) {
        P t = v[j];
        v[j] = v[j + 1];
        v[j + 1] = t;
      }
  // Change of x per row in 16.16. A horizontal edge returns 0 to avoid dividing by zero.
  auto step = [](const P &a, const P &b) -> int64_t {
    return b.y != a.y ? ((b.x - a.x) * 65536) / (b.y - a.y) : 0;
  };
  // Rows outside the clip are skipped by advancing the edges arithmetically.
  int64_t longX = v[0].x * 65536 + 0x8000, longStep = step(v[0], v[2]);
  int64_t upperX = v[0].x * 65536 + 0x8000, upperStep = step(v[0], v[1]);
  int64_t lowerX = v[1].x * 65536 + 0x8000, lowerStep = step(v[1], v[2]);
  // Only the raw clip limits the rows here; drawHLine still applies the buffer bounds to each.
  int64_t yTop = clip->y0 > v[0].y ? clip->y0 : v[0].y;
  int64_t yEnd = clip->y1 - 1 < v[2].y ? clip->y1 - 1 : v[2].y;
  for (int64_t y = yTop; y <= yEnd; y++) {
    int64_t lx = longX + (y - v[0].y) * longStep;
    // The row of the middle corner already uses the lower edge. For (0,0), (0,4), (8,4), row 2 has
    // the long edge at 4.5 and the upper edge at 0.5, so pixels 0 to 3 are filled.
    int64_t sx = y < v[1].y ? upperX + (y - v[0].y) * upperStep
                            : lowerX + (y - v[1].y) * lowerStep;
    int64_t a = lx >> 16, b = sx >> 16;
    if (a < INT32_MIN || a > INT32_MAX || b < INT32_MIN || b > INT32_MAX) continue;
    FXCore2D_drawHLine(core, buffer, (int32_t)a, (int32_t)b, (int32_t)y, colour, clip);
  }
}

void FXCore2D_drawRect(const FXCore *core, FXBuffer *buffer, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1, uint32_t colour, int filled, const BoundingBox *clip) {
  if (!usable(core, buffer, clip)) return;
  int32_t minX = x0 < x1 ? x0 : x1, maxX = x0 < x1 ? x1 : x0;
  int32_t minY = y0 < y1 ? y0 : y1, maxY = y0 < y1 ? y1 : y0;
  if (!filled) {
    // The outline includes column maxX and row maxY, while the fill stops before them: corners
    // (0,0) and (4,3) fill 4 by 3 pixels but outline 5 by 4.
    FXCore2D_drawLine(core, buffer, minX, minY, maxX, minY, colour, clip);
    FXCore2D_drawLine(core, buffer, maxX, minY, maxX, maxY, colour, clip);
    FXCore2D_drawLine(core, buffer, maxX, maxY, minX, maxY, colour, clip);
    FXCore2D_drawLine(core, buffer, minX, maxY, minX, minY, colour, clip);
    return;
  }
  BoundingBox c;
  if (!validClip(buffer, clip, &c)) return;
  if (minX < c.x0) minX = c.x0;
  if (minY < c.y0) minY = c.y0;
  if (maxX > c.x1) maxX = c.x1;
  if (maxY > c.y1) maxY = c.y1;
  // Must precede the loop, because span expects a non-empty range inside the buffer.
  if (minX >= maxX || minY >= maxY) return;
  FX_HLineCore fn = FX_HLine_choose(core, buffer, (uint8_t)(colour >> 24));
  if (fn == nullptr) return;
  for (int32_t y = minY; y < maxY; y++) span(core, buffer, fn, minX, maxX, y, colour);
}
