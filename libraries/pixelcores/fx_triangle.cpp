// FX triangle set-up, dispatch and the flat and Gouraud walkers.
#include <stddef.h>

#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/pixelcores/fx_textured.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

const int64_t Channel = 0xFF0000; // 255.0 in 16.16

// The attribute values of a corner: depth 16.16, colour bytes and texels
// whole. Running values are these × 65536 (depth then has 32 fractional
// bits, the others are 16.16); slopes and gradients are in the same units.
void cornerAttrs(const FXCore3D_ScreenVertex &v, int64_t out[FX_TriAttr_Count]) {
  out[FX_TriAttr_Z] = v.z;
  out[FX_TriAttr_R] = v.colour[0];
  out[FX_TriAttr_G] = v.colour[1];
  out[FX_TriAttr_B] = v.colour[2];
  out[FX_TriAttr_A] = v.colour[3];
  out[FX_TriAttr_U] = v.u;
  out[FX_TriAttr_V] = v.v;
}

// The step of a difference over n rows or pixels, in running units; n ≠ 0.
// Kept in 64 bits: a steep depth slope does not fit 32.
inline int64_t slope(int64_t a0, int64_t a1, int64_t n) { return ((a1 - a0) * 65536) / n; }

// Exchanges two corners and keeps each edge flag with its edge. Bit 0 belongs to edge 0-1, bit 1
// to edge 1-2 and bit 2 to edge 0-2, so a swap exchanges the bits of the two edges that change
// places and leaves the edge between the swapped corners alone. Callers pass i < j, as any pair
// other than 0-1 and 0-2 is taken as 1-2.
void swapCorners(FX_TriSetup *s, int i, int j) {
  FXCore3D_ScreenVertex t = s->p[i];
  s->p[i] = s->p[j];
  s->p[j] = t;
  // Edge flags follow their edges.
  static const int bitPairs[3][2] = {{1, 2}, {0, 1}, {0, 2}}; // swaps 0-1, 0-2, 1-2
  int which = (i == 0 && j == 1) ? 0 : (i == 0 && j == 2) ? 1 : 2;
  unsigned a = 1u << bitPairs[which][0], b = 1u << bitPairs[which][1];
  unsigned f = s->edgeFlags;
  // Swapping corners 1 and 2 exchanges bits 0 and 2, so flags of 1 become 4, while a set bit 1
  // stays put.
  unsigned swapped = (f & ~(a | b)) | ((f & a) ? b : 0) | ((f & b) ? a : 0);
  s->edgeFlags = swapped;
}

// Wrapping 64-bit arithmetic: corrupt corners give wrong pixels, never
// undefined behaviour.
inline int64_t add(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
inline int64_t mul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }

// One visible span: pixel x range and the attributes at its first pixel.
struct Span {
  // xs is the first column drawn and xe the one after the last.
  int32_t y, xs, xe;
  int64_t attr[FX_TriAttr_Count]; // depth with 32 fractional bits, others 16.16
};

// Walks the set-up triangle and calls op(span) for every visible span.
template <class Op>
void walk(const FX_TriSetup *s, const BoundingBox &clip, Op op) {
  // Relies on the corner order and slopes left by FX_Tri_setup. The triangle is walked as an upper
  // part, p0 to p1, and a lower part, p1 to p2, either of which may have no rows.
  const FXCore3D_ScreenVertex &p0 = s->p[0], &p1 = s->p[1];
  int64_t upperRows = s->rows[0], lowerRows = s->rows[1] - s->rows[0];
  int64_t xl = (int64_t)p0.x << 16, xr = xl;
  // With a flat top there is no upper part to open the triangle up, so the right edge starts at
  // p1, middleWidth pixels from p0.
  if (upperRows == 0) xr = ((int64_t)p0.x + s->middleWidth) << 16;
  int64_t left[FX_TriAttr_Count];
  cornerAttrs(p0, left);
  for (int64_t &a : left) a *= 65536;
  int64_t s01 = s->edgeSlopes[0], s02 = s->edgeSlopes[1], s12 = s->edgeSlopes[2];
  // Both upper edges leave p0, so the smaller x step is the left one. The lower edges meet at p2,
  // so there the larger step is the left one.
  int64_t upperLeft = s01 < s02 ? s01 : s02, upperRight = s01 < s02 ? s02 : s01;
  int64_t lowerLeft = s02 > s12 ? s02 : s12, lowerRight = s02 > s12 ? s12 : s02;
  int64_t y = p0.y;
  for (int part = 0; part < 2; part++) {
    int64_t rows = part == 0 ? upperRows : lowerRows;
    int64_t ls = part == 0 ? upperLeft : lowerLeft, rs = part == 0 ? upperRight : lowerRight;
    if (part == 1 && upperRows != 0) {
      // Equal slopes mean the long edge p0-p2 is on the left and runs on unbroken, so only the
      // right edge turns at p1. Otherwise the left edge turns there, and its attributes must
      // restart from p1 together with its x.
      if (upperLeft == lowerLeft) {
        xr = (int64_t)p1.x << 16;
      } else {
        xl = (int64_t)p1.x << 16;
        cornerAttrs(p1, left);
        for (int64_t &a : left) a *= 65536;
      }
    }
    // Rows above the clip are skipped in one step, rows below it not walked.
    int64_t skipRows = clip.y0 - y;
    // Capped to this part, so the rest of the skip falls to the next one. With 10 upper rows from
    // y = 0 and clip.y0 = 15, the upper part skips all 10 and the lower part skips 5 more.
    if (skipRows > rows) skipRows = rows;
    if (skipRows > 0) {
      // Multiplying gives exactly what stepping row by row would, wrapping included, so clipping
      // at the top does not shift the pixels that remain.
      xl = add(xl, mul(ls, skipRows));
      xr = add(xr, mul(rs, skipRows));
      for (int a = 0; a < FX_TriAttr_Count; a++) left[a] = add(left[a], mul(s->leftSlopes[part][a], skipRows));
      y += skipRows;
      rows -= skipRows;
    }
    // The end row is excluded, so the row of p2 is not drawn.
    for (int64_t r = 0; r < rows && y < clip.y1; r++, y++) {
      {
        // Both edges are floored to whole columns and the right one is excluded: edges at 2.75 and
        // 6.25 cover columns 2 to 5.
        int64_t xlPix = xl >> 16, xrPix = xr >> 16;
        int64_t xs = xlPix > clip.x0 ? xlPix : clip.x0, xe = xrPix < clip.x1 ? xrPix : clip.x1;
        if (xe > xs) {
          Span sp;
          sp.y = (int32_t)y;
          sp.xs = (int32_t)xs;
          sp.xe = (int32_t)xe;
          // Columns cut off by the left side of the clip. The attributes belong to column xlPix
          // and must be moved on by this many gradients to match xs.
          int64_t skip = xs - xlPix;
          for (int a = 0; a < FX_TriAttr_Count; a++) sp.attr[a] = add(left[a], mul(skip, s->gradients[a]));
          // The span's depth starts at the left edge's 16.16 depth.
          sp.attr[FX_TriAttr_Z] =
              add((left[FX_TriAttr_Z] >> 16) * 65536, mul(skip, s->gradients[FX_TriAttr_Z]));
          op(sp);
        }
      }
      xl = add(xl, ls);
      xr = add(xr, rs);
      for (int a = 0; a < FX_TriAttr_Count; a++) left[a] = add(left[a], s->leftSlopes[part][a]);
    }
  }
}

// The stride is in bytes, so the row is found through a byte pointer, with y widened before the
// multiplication.
uint16_t *rowPixels(FXBuffer *b, int32_t y) {
  return (uint16_t *)((uint8_t *)b->pixels + (ptrdiff_t)y * b->stride);
}

inline int64_t clampChannel(int64_t v) { return v < 0 ? 0 : v > Channel ? Channel : v; }

// Expects channels already clamped to 0..255.0, as a larger value would spill into the
// neighbouring field. The shifts drop the 16 fraction bits and the low 3 or 2 bits of the byte:
// red 200.0 gives 200 >> 3 = 25.
inline uint16_t packChannels(int64_t r, int64_t g, int64_t b) {
  return (uint16_t)((r >> 19) << 11 | (g >> 18) << 5 | (b >> 19));
}

// Constant-alpha mix of channel bytes (k × a precomputed) into d.
inline uint16_t alphaMix(uint32_t ka[3], uint32_t a, uint16_t d) {
  // The 565 fields are widened to bytes with zero low bits, so a full red of 31 counts as 248.
  uint32_t dr = (uint32_t)(d >> 11) << 3, dg = (uint32_t)((d >> 5) & 63) << 2,
           db = (uint32_t)(d & 31) << 3;
  // The weights add up to 255 while the shifts divide by 256 before cutting to 5 or 6 bits. White
  // at alpha 128 over black gives 32640 per channel, hence 15 for red and blue and 31 for green.
  // The sums stay within 65025, so no field overflows.
  uint32_t sr = ka[0] + dr * (255 - a), sg = ka[1] + dg * (255 - a), sb = ka[2] + db * (255 - a);
  return (uint16_t)(((sr >> 11) & 31) << 11 | ((sg >> 10) & 63) << 5 | ((sb >> 11) & 31));
}

bool bufferOk(const FX_TriTarget *t) {
  return t != nullptr && t->buffer != nullptr && t->buffer->pixels != nullptr;
}

// Runs a Gouraud span: channels clamped per pixel, continuing from the
// clamped value.
template <class Pixel>
void gouraudSpan(const FX_TriSetup *s, const Span &sp, Pixel pixel) {
  // Because the clamped value is what steps on, a channel that starts at 260 and falls by 1 per
  // pixel gives 255, 254, 253, not a run of 255s.
  int64_t r = sp.attr[FX_TriAttr_R], g = sp.attr[FX_TriAttr_G], b = sp.attr[FX_TriAttr_B],
          a = sp.attr[FX_TriAttr_A];
  for (int32_t x = sp.xs; x < sp.xe; x++) {
    r = clampChannel(r);
    g = clampChannel(g);
    b = clampChannel(b);
    a = clampChannel(a);
    pixel(x, r, g, b, a);
    r += s->gradients[FX_TriAttr_R];
    g += s->gradients[FX_TriAttr_G];
    b += s->gradients[FX_TriAttr_B];
    a += s->gradients[FX_TriAttr_A];
  }
}

} // namespace

// Sorts the corners and derives the slopes and gradients that walk needs. Returns 0, leaving the
// slopes at zero, when all corners share a row; callers must not draw then.
int FX_Tri_setup(const FXCore3D_ScreenVertex triangle[3], unsigned edgeFlags, FX_TriSetup *out) {
  FX_TriSetup &s = *out;
  // The clearing matters: a flat top or flat bottom leaves some slopes unset below, and walk reads
  // all three edge slopes regardless.
  s = {};
  for (int i = 0; i < 3; i++) s.p[i] = triangle[i];
  s.edgeFlags = edgeFlags;
  // Past this point the top and bottom rows differ, so dy1 can't be zero as a divisor.
  if (s.p[0].y == s.p[1].y && s.p[1].y == s.p[2].y) return 0;
  // These three swaps sort the corners by y, and their order matters: the first two bring the
  // topmost corner to p0, the last orders the other two.
  if (s.p[0].y > s.p[1].y) swapCorners(&s, 0, 1);
  if (s.p[0].y > s.p[2].y) swapCorners(&s, 0, 2);
  if (s.p[1].y > s.p[2].y) swapCorners(&s, 1, 2);
  // On a flat top the left corner becomes p0, which keeps middleWidth from being negative. On a
  // flat bottom the left corner becomes p1.
  if (s.p[0].y == s.p[1].y) {
    if (s.p[0].x > s.p[1].x) swapCorners(&s, 0, 1);
  } else if (s.p[1].y == s.p[2].y && s.p[1].x > s.p[2].x) {
    swapCorners(&s, 1, 2);
  }
  const FXCore3D_ScreenVertex &p0 = s.p[0], &p1 = s.p[1], &p2 = s.p[2];
  int64_t dy0 = (int64_t)p1.y - p0.y, dy1 = (int64_t)p2.y - p0.y, dy2 = (int64_t)p2.y - p1.y;
  s.rows[0] = dy0;
  s.rows[1] = dy1;
  int64_t a0[FX_TriAttr_Count], a1[FX_TriAttr_Count], a2[FX_TriAttr_Count];
  cornerAttrs(p0, a0);
  cornerAttrs(p1, a1);
  cornerAttrs(p2, a2);
  if (dy0 != 0) {
    s.edgeSlopes[0] = slope((int64_t)p0.x, p1.x, dy0);
    s.edgeSlopes[1] = slope((int64_t)p0.x, p2.x, dy1);
    // The column of the long edge p0-p2 on p1's row. For corners (0,0), (20,5) and (10,10) the
    // long edge steps 1.0 per row, so xm = 5 and width = 15. A negative width means p1 lies left
    // of the long edge.
    int64_t xm = (dy0 * s.edgeSlopes[1] + ((int64_t)p0.x << 16)) >> 16;
    int64_t width = p1.x - xm;
    // Only keeps the division below from failing when p1 falls on the long edge.
    if (width == 0) width = 1;
    for (int a = 0; a < FX_TriAttr_Count; a++) {
      // The long edge's slope goes in first for every attribute, as the gradient below is measured
      // from that edge.
      s.leftSlopes[1][a] = slope(a0[a], a2[a], dy1);
      s.leftSlopes[0][a] = xm < p1.x ? s.leftSlopes[1][a] : slope(a0[a], a1[a], dy0);
      // The attribute at p1 minus its value on the long edge in the same row, divided by the
      // signed width, so the gradient always runs left to right. With u of 0, 30 and 20 in the
      // example above, the long edge has 10 at row 5, and (30 - 10) / 15 gives 1.33 texels per
      // pixel.
      int64_t numerator = a1[a] * 65536 - a0[a] * 65536 - (int64_t)s.leftSlopes[1][a] * dy0;
      s.gradients[a] = numerator / width;
    }
    if (dy2 != 0) {
      s.edgeSlopes[2] = slope((int64_t)p1.x, p2.x, dy2);
      // With p1 on the left, the lower left edge is p1-p2. This must follow the gradient loop,
      // which still needs the long edge's slope in leftSlopes[1].
      if (p1.x < xm)
        for (int a = 0; a < FX_TriAttr_Count; a++) s.leftSlopes[1][a] = slope(a1[a], a2[a], dy2);
    }
    s.middleWidth = (int32_t)(width < 0 ? -width : width);
  } else {
    // With a flat top only the lower part has rows: p0-p2 is its left edge and p1-p2 its right,
    // and the gradients come straight from the top row.
    s.edgeSlopes[1] = slope((int64_t)p0.x, p2.x, dy1);
    s.edgeSlopes[2] = slope((int64_t)p1.x, p2.x, dy2);
    // Two top corners on one point make no area: the right edge starts at
    // the true width, and 1 only divides.
    int64_t width = (int64_t)p1.x - p0.x;
    for (int a = 0; a < FX_TriAttr_Count; a++) {
      s.leftSlopes[1][a] = slope(a0[a], a2[a], dy1);
      s.gradients[a] = slope(a0[a], a1[a], width != 0 ? width : 1);
    }
    s.middleWidth = (int32_t)width;
  }
  return 1;
}

/* ---- flat walkers ----------------------------------------------------------------------- */

void FX_Tri_drawCol(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t)) return;
  uint16_t c = FXCore_colourTo565(t->colour);
  walk(s, t->clip, [&](const Span &sp) {
    if (sp.xe > sp.xs) Wasp_pixelCores->fill16(rowPixels(t->buffer, sp.y) + sp.xs, c, (size_t)(sp.xe - sp.xs));
  });
}

void FX_Tri_drawColAlpha(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t)) return;
  uint32_t a = t->colour >> 24;
  // The lowest colour byte is red and the highest is alpha. The products are the same for every
  // pixel, so they are made once per triangle.
  uint32_t ka[3] = {(t->colour & 0xFF) * a, ((t->colour >> 8) & 0xFF) * a,
                    ((t->colour >> 16) & 0xFF) * a};
  walk(s, t->clip, [&](const Span &sp) {
    uint16_t *row = rowPixels(t->buffer, sp.y);
    for (int32_t x = sp.xs; x < sp.xe; x++) row[x] = alphaMix(ka, a, row[x]);
  });
}

// The factor blend of one pixel; the alpha sum goes to the plane when there
// is one.
static void blendPixel(const FXCore *core, uint16_t src, uint8_t as, uint16_t *d, uint8_t *da) {
  // Without an alpha plane the destination counts as opaque, and the resulting alpha is dropped.
  uint8_t ad = da != nullptr ? *da : 255, sum = 0;
  FXBlendFunc sf = core->srcBlendFns[core->srcBlend], df = core->dstBlendFns[core->dstBlend];
  *d = FXBlend_combine(sf(src, *d, as, ad), df(src, *d, as, ad), &sum);
  if (da != nullptr) *da = sum;
}

static uint8_t *alphaRow(FXBuffer *b, int32_t y) {
  return b->alphaBuffer != nullptr ? b->alphaBuffer + (ptrdiff_t)y * b->alphaStride : nullptr;
}

void FX_Tri_drawColAlphaBlended(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t) || t->core == nullptr) return;
  uint16_t c = FXCore_colourTo565(t->colour);
  uint8_t as = (uint8_t)(t->colour >> 24);
  walk(s, t->clip, [&](const Span &sp) {
    uint16_t *row = rowPixels(t->buffer, sp.y);
    uint8_t *ar = alphaRow(t->buffer, sp.y);
    for (int32_t x = sp.xs; x < sp.xe; x++)
      blendPixel(t->core, c, as, &row[x], ar != nullptr ? &ar[x] : nullptr);
  });
}

void FX_Tri_drawColStencilBuf(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t) || t->core == nullptr || t->buffer->stencilBuffer == nullptr) return;
  uint16_t c = FXCore_colourTo565(t->colour);
  FXBuffer *b = t->buffer;
  walk(s, t->clip, [&](const Span &sp) {
    uint16_t *row = rowPixels(b, sp.y);
    uint8_t *st = b->stencilBuffer + (ptrdiff_t)sp.y * b->stencilStride;
    // Where the write value differs from the reference, a drawn pixel no longer matches, so
    // overlapping triangles draw it once. With reference 0 and write value 1, a second triangle
    // skips what the first covered.
    for (int32_t x = sp.xs; x < sp.xe; x++)
      if (st[x] == t->core->stencilReferenceValue) {
        row[x] = c;
        st[x] = t->core->stencilWriteValue;
      }
  });
}

// The depth test of one pixel: passes when the span depth (32 fractional
// bits) is strictly less than the stored 16.16 value, which it replaces.
static inline bool depthPass(int64_t depth, int32_t *stored) {
  // Equal depth fails. The stored value loses its fraction, so drawing the same surface again also
  // fails: a depth of 99.5 stored units is kept as 99, and 99.5 is not less than 99.
  if (depth >= (int64_t)*stored * 65536) return false;
  *stored = Pal_saturate32(depth >> 16);
  return true;
}

void FX_Tri_drawColZBuf(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t) || t->buffer->zBuffer == nullptr) return;
  uint16_t c = FXCore_colourTo565(t->colour);
  FXBuffer *b = t->buffer;
  walk(s, t->clip, [&](const Span &sp) {
    uint16_t *row = rowPixels(b, sp.y);
    // Depth rows are width entries apart; unlike the other planes there is no separate stride.
    int32_t *z = b->zBuffer + (ptrdiff_t)sp.y * b->width;
    int64_t depth = sp.attr[FX_TriAttr_Z];
    // The depth steps on at every pixel, drawn or not, to stay in line with x.
    for (int32_t x = sp.xs; x < sp.xe; x++, depth = add(depth, s->gradients[FX_TriAttr_Z]))
      if (depthPass(depth, &z[x])) row[x] = c;
  });
}

/* ---- Gouraud walkers -------------------------------------------------------------------- */

void FX_Tri_drawGour(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t)) return;
  walk(s, t->clip, [&](const Span &sp) {
    uint16_t *row = rowPixels(t->buffer, sp.y);
    gouraudSpan(s, sp, [&](int32_t x, int64_t r, int64_t g, int64_t b, int64_t) {
      row[x] = packChannels(r, g, b);
    });
  });
}

void FX_Tri_drawGourAlpha(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t)) return;
  // One alpha for the whole triangle, from the colour argument; the corners' own alpha is ignored
  // here.
  uint32_t a = t->colour >> 24;
  walk(s, t->clip, [&](const Span &sp) {
    uint16_t *row = rowPixels(t->buffer, sp.y);
    gouraudSpan(s, sp, [&](int32_t x, int64_t r, int64_t g, int64_t b, int64_t) {
      // r is 16.16, so the shift leaves a product on the scale alphaMix expects: alpha 128 with
      // red 255.0 gives 32640. The multiplication is done in 64 bits, since r is.
      uint32_t ka[3] = {(uint32_t)((a * r) >> 16), (uint32_t)((a * g) >> 16),
                        (uint32_t)((a * b) >> 16)};
      row[x] = alphaMix(ka, a, row[x]);
    });
  });
}

// The source alpha is interpolated from the corners, and the triangle's colour argument is not
// used.
void FX_Tri_drawGourAlphaBlended(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t) || t->core == nullptr) return;
  walk(s, t->clip, [&](const Span &sp) {
    uint16_t *row = rowPixels(t->buffer, sp.y);
    uint8_t *ar = alphaRow(t->buffer, sp.y);
    gouraudSpan(s, sp, [&](int32_t x, int64_t r, int64_t g, int64_t b, int64_t a) {
      blendPixel(t->core, packChannels(r, g, b), (uint8_t)(a >> 16), &row[x],
                 ar != nullptr ? &ar[x] : nullptr);
    });
  });
}

void FX_Tri_drawGourZBuf(const FX_TriSetup *s, const FX_TriTarget *t) {
  if (!bufferOk(t) || t->buffer->zBuffer == nullptr) return;
  FXBuffer *b = t->buffer;
  walk(s, t->clip, [&](const Span &sp) {
    uint16_t *row = rowPixels(b, sp.y);
    int32_t *z = b->zBuffer + (ptrdiff_t)sp.y * b->width;
    int64_t depth = sp.attr[FX_TriAttr_Z];
    // Stepped here and not through gouraudSpan, which would clamp at hidden pixels too and so
    // change the colours that follow them.
    int64_t r = sp.attr[FX_TriAttr_R], g = sp.attr[FX_TriAttr_G], bl = sp.attr[FX_TriAttr_B];
    for (int32_t x = sp.xs; x < sp.xe; x++) {
      // Channels step at every pixel but are clamped only where drawn.
      if (depthPass(depth, &z[x])) {
        r = clampChannel(r);
        g = clampChannel(g);
        bl = clampChannel(bl);
        row[x] = packChannels(r, g, bl);
      }
      depth = add(depth, s->gradients[FX_TriAttr_Z]);
      r += s->gradients[FX_TriAttr_R];
      g += s->gradients[FX_TriAttr_G];
      bl += s->gradients[FX_TriAttr_B];
    }
  });
}

/* ---- dispatch ------------------------------------------------------------------------------- */

void FXCore3D_drawTriangleType(const FXCore *core, FXBuffer *buffer,
                               const FXCore3D_ScreenVertex triangle[3], uint32_t colour,
                               const FXBuffer *texture, int style, const BoundingBox *clip) {
  FXCore3D_drawTriangleFlags(core, buffer, triangle, colour, texture, style, clip, 0);
}

void FXCore3D_drawTriangleFlags(const FXCore *core, FXBuffer *buffer,
                                const FXCore3D_ScreenVertex triangle[3], uint32_t colour,
                                const FXBuffer *texture, int style, const BoundingBox *clip,
                                unsigned edgeFlags) {
  if (core == nullptr || buffer == nullptr || triangle == nullptr || clip == nullptr ||
      buffer->pixels == nullptr)
    return;
  // A textured style without a texture is drawn as flat colour; a lit flat
  // colour was lit before.
  bool textured = style == FXCore3D_Style_Textured || style == FXCore3D_Style_ScreenTextured;
  if ((textured && (texture == nullptr || texture->pixels == nullptr)) ||
      style == FXCore3D_Style_FlatLit)
    style = FXCore3D_Style_Flat;
  // Worked out again because the style may just have become flat.
  textured = style == FXCore3D_Style_Textured || style == FXCore3D_Style_ScreenTextured;
  if (style != FXCore3D_Style_Flat && style != FXCore3D_Style_Gouraud && !textured) return;
  FX_TriSetup s;
  if (!FX_Tri_setup(triangle, edgeFlags, &s)) return;
  FX_TriTarget t = {buffer, *clip, core, colour};
  // The walkers don't check bounds themselves, so the clip is cut to the buffer here. A clip of
  // -5..1000 on a buffer 320 wide becomes 0..320.
  if (t.clip.x0 < 0) t.clip.x0 = 0;
  if (t.clip.y0 < 0) t.clip.y0 = 0;
  if (t.clip.x1 > buffer->width) t.clip.x1 = buffer->width;
  if (t.clip.y1 > buffer->height) t.clip.y1 = buffer->height;
  if (t.clip.x0 >= t.clip.x1 || t.clip.y0 >= t.clip.y1) return;
  uint32_t a = colour >> 24;
  uint32_t flags = core->flags;
  if (textured) {
    if (a == 0) return;
    return FX_Tri_drawTexGeneral(&s, &t, texture, style == FXCore3D_Style_ScreenTextured);
  }
  if (style == FXCore3D_Style_Flat) {
    if (a == 0) return;
    // The first state that matches picks the walker: blending, then the triangle's alpha, then
    // depth, then stencil. The states are not combined, so a blended or translucent triangle is
    // drawn without a depth test.
    if (flags & FXCORE_BLEND) return FX_Tri_drawColAlphaBlended(&s, &t);
    if (a < 255) return FX_Tri_drawColAlpha(&s, &t);
    if (flags & FXCORE_ZBUFFER) return FX_Tri_drawColZBuf(&s, &t);
    if (flags & FXCORE_STENCIL) return FX_Tri_drawColStencilBuf(&s, &t);
    return FX_Tri_drawCol(&s, &t);
  }
  // The same order without stencil. Zero alpha in the colour does not end the draw as it does for
  // flat triangles, since the blending walker takes its alpha from the corners.
  if (flags & FXCORE_BLEND) return FX_Tri_drawGourAlphaBlended(&s, &t);
  if (a < 255) return FX_Tri_drawGourAlpha(&s, &t);
  if (flags & FXCORE_ZBUFFER) return FX_Tri_drawGourZBuf(&s, &t);
  return FX_Tri_drawGour(&s, &t);
}
