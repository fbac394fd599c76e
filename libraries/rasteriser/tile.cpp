// Tiling, nine-patch and composite-tile cores. Source coordinates are 16.16
// in 64 bits: u across from the source's left edge, v down from its top.
#include "libraries/rasteriser/tile.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// One source pixel in 16.16.
constexpr int64_t One = 65536;

// The % operator truncates towards zero, so a negative remainder is moved up by one period: -1
// with period 3 gives 2. The period must be positive.
inline int64_t floorMod(int64_t a, int64_t p) {
  int64_t r = a % p;
  return r < 0 ? r + p : r;
}
inline int64_t clampI(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// One axis of a tile: brings a coordinate into [0, P) and a step into (-P, 0]
// so that one conditional add after each step keeps it in range.
struct WrapAxis {
  // The period is in 16.16 and the size in texels. Mirroring doubles the period, since the pattern
  // repeats only after a forward and a backward pass.
  int64_t period, size;
  bool mirror;
  // Texel of an in-range coordinate.
  int64_t texel(int64_t w) const {
    // With size 3, mirrored cells 0 to 5 read texels 0 1 2 2 1 0, so each edge texel appears twice
    // in a row.
    int64_t c = w >> 16;
    if (mirror && c >= size) c = 2 * size - 1 - c;
    return clampI(c, 0, size - 1);
  }
  // The texel after c (bilinear neighbour), wrapping like the mode.
  int64_t next(int64_t w) const {
    // Stepping past the period returns to cell 0 before the reflection is applied. With size 3,
    // the neighbour of texel 2 is 0 when repeating but 2 again when mirrored.
    int64_t c = (w >> 16) + 1;
    if (c >= (mirror ? 2 * size : size)) c = 0;
    if (mirror && c >= size) c = 2 * size - 1 - c;
    return clampI(c, 0, size - 1);
  }
};

// One axis of a nine-patch, with margins fitted and clamped once.
struct PatchAxis {
  // S and T are the source and target lengths, and A and m2 the start and end margins, all in
  // texels. endStart, where the end margin begins in the target, and M, the length of the repeated
  // middle, are in 16.16.
  int64_t S, T, A, endStart, M, m2;
  void setup(int64_t size, int64_t m1, int64_t m2in, int64_t target) {
    S = size;
    T = target < 0 ? 0 : target;
    // Neither margin may exceed the source or the target. This also turns negative margins into 0.
    m1 = clampI(m1, 0, S < T ? S : T);
    int64_t e = clampI(m2in, 0, S < T ? S : T);
    // Overlapping margins share the source in proportion, rounded to nearest: 3 and 4 in 5 texels
    // give (15 + 3) / 7 = 2 and the remaining 3. The sum exceeds S here, so it cannot be zero.
    if (S < m1 + e) {
      int64_t sum = m1 + e;
      m1 = (S * m1 + sum / 2) / sum;
      e = S - m1;
    }
    A = m1;
    // Margins that fill the source leave no middle to repeat, so one gives up a texel: the start
    // if it has any, otherwise the end. In the example A becomes 1 and M is one texel.
    if (m1 + e == S) {
      if (m1 > 0) A = m1 - 1;
      else if (e > 0) e -= 1;
    }
    m2 = e;
    // Must follow the adjustment above, because both values depend on the final margins.
    endStart = (T - m2) * One;
    M = S * One - m2 * One - A * One;
  }
  int64_t texel(int64_t w) const {
    int64_t s;
    // The start margin is tested first, so it wins where a narrow target makes the margins
    // overlap. The end margin is aligned to the far edge: with S = 5 and T = 12, target column 9
    // reads texel 2. The middle repeats from A.
    if (w < A * One) s = w < 0 ? 0 : w;
    else if (w >= endStart) s = w + (S - T) * One;
    else if (M > 0) s = A * One + (w - A * One) % M;
    else s = A * One;
    // Positions past the target's end run beyond the source and are held at its last texel.
    return clampI(s >> 16, 0, S - 1);
  }
};

// Copying through memcpy avoids alignment and aliasing demands on the row pointer. The column
// counts pixels, not bytes.
template <typename P> inline P load(const uint8_t *row, int64_t c) {
  P v;
  memcpy(&v, row + c * (int64_t)sizeof(P), sizeof(P));
  return v;
}
template <typename P> inline void store(uint8_t *row, int64_t c, P v) {
  memcpy(row + c * (int64_t)sizeof(P), &v, sizeof(P));
}

// All values are 16.16 source units with v growing downwards, while destination rows are walked
// from the bottom up.
struct Setup {
  int64_t u, v;         // the centre of the destination's bottom-left pixel
  int64_t du, dv;       // one pixel right
  int64_t ru, rv;       // one row up
};

// Nearest sampling for any pixel size: P only moves bits, so the format does not matter.
template <typename P>
void tileCore(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Setup &s, bool mirror) {
  const int64_t W = src->width, H = src->height;
  WrapAxis ax = {(mirror ? 2 : 1) * W * One, W, mirror}, ay = {(mirror ? 2 : 1) * H * One, H, mirror};
  // Steps reduced into (-P, 0].
  int64_t du = -floorMod(-s.du, ax.period), dv = -floorMod(-s.dv, ay.period);
  for (int32_t k = 0; k < dst->height; k++) {
    // The pixels pointer addresses the top row, so k = 0, the bottom row, is the last one in
    // memory order.
    uint8_t *out = dst->pixels + (int64_t)(dst->height - 1 - k) * dst->stride;
    // Each row starts from its own product instead of a running sum, so the reduced steps of one
    // row do not affect the next.
    int64_t u = floorMod(s.u + k * s.ru, ax.period), v = floorMod(s.v + k * s.rv, ay.period);
    // Both steps are whole periods, as with a 1 × 1 source at scale 1, so every pixel of the row
    // reads the same texel.
    if (du == 0 && dv == 0) {
      P p = load<P>(src->pixels + ay.texel(v) * src->stride, ax.texel(u));
      for (int32_t i = 0; i < dst->width; i++) store<P>(out, i, p);
      continue;
    }
    for (int32_t i = 0; i < dst->width; i++) {
      store<P>(out, i, load<P>(src->pixels + ay.texel(v) * src->stride, ax.texel(u)));
      u += du;
      // One addition is enough because u was below the period and the step is greater than minus
      // the period.
      if (u < 0) u += ax.period;
      v += dv;
      if (v < 0) v += ay.period;
    }
  }
}

// Moves green to bits 21 to 26 and leaves the other two fields in place. Each field then has at
// least five free bits above it, so one multiplication by up to 32 handles all three at once.
inline uint32_t spread(uint32_t p) { return (p & 0xF81F) | ((p & 0x07E0) << 16); }
// Blends in 32nds, rounding down: from 0 to 31 with f = 8 gives 248 >> 5 = 7. A negative b - a
// wraps, but the full sum equals a · (32 - f) + b · f, which fits in 32 bits. The mask drops the
// fraction bits that fall between fields.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t f) {
  return ((a * 32 + f * (b - a)) >> 5) & 0x07E0F81F;
}

// Blends the texel under the coordinate with the next one on each axis, weighted by the fraction,
// and wraps like tileCore. It reads and writes 16-bit pixels, so doTile calls it for b5g6r5 only.
void smoothCore(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Setup &s, bool mirror) {
  const int64_t W = src->width, H = src->height;
  WrapAxis ax = {(mirror ? 2 : 1) * W * One, W, mirror}, ay = {(mirror ? 2 : 1) * H * One, H, mirror};
  int64_t du = -floorMod(-s.du, ax.period), dv = -floorMod(-s.dv, ay.period);
  for (int32_t k = 0; k < dst->height; k++) {
    uint8_t *out = dst->pixels + (int64_t)(dst->height - 1 - k) * dst->stride;
    int64_t u = floorMod(s.u + k * s.ru, ax.period), v = floorMod(s.v + k * s.rv, ay.period);
    if (dv == 0) {
      // The row keeps to one pair of source rows, and neighbouring pixels
      // often to one pair of texels: both are fetched once for as long.
      const uint8_t *upper = src->pixels + ay.texel(v) * src->stride, *lower = src->pixels + ay.next(v) * src->stride;
      // Keeps the top five of the 16 fraction bits, the weight in 32nds that lerp expects.
      uint32_t fy = (uint32_t)(v >> 11) & 31;
      // Wrapped coordinates are never negative, so -1 matches no column and the first pixel always
      // loads its texels.
      int64_t column = -1;
      uint32_t ul = 0, ur = 0, ll = 0, lr = 0;
      for (int32_t i = 0; i < dst->width; i++) {
        // The cell number before reflection determines both neighbours, so it alone decides
        // whether the four texels are still valid.
        if (u >> 16 != column) {
          column = u >> 16;
          int64_t c0 = ax.texel(u), c1 = ax.next(u);
          ul = spread(load<uint16_t>(upper, c0));
          ur = spread(load<uint16_t>(upper, c1));
          ll = spread(load<uint16_t>(lower, c0));
          lr = spread(load<uint16_t>(lower, c1));
        }
        uint32_t fx = (uint32_t)(u >> 11) & 31;
        uint32_t m = lerp(lerp(ul, ur, fx), lerp(ll, lr, fx), fy);
        // Folds green back to its place between the other fields; the cast drops the copy in the
        // upper half.
        store<uint16_t>(out, i, (uint16_t)(m | (m >> 16)));
        u += du;
        if (u < 0) u += ax.period;
      }
      continue;
    }
    // Here v changes along the row, so the source rows and the vertical weight are worked out
    // again for each pixel.
    for (int32_t i = 0; i < dst->width; i++) {
      int64_t c0 = ax.texel(u), c1 = ax.next(u), r0 = ay.texel(v), r1 = ay.next(v);
      const uint8_t *upper = src->pixels + r0 * src->stride, *lower = src->pixels + r1 * src->stride;
      uint32_t fx = (uint32_t)(u >> 11) & 31, fy = (uint32_t)(v >> 11) & 31;
      uint32_t a = lerp(spread(load<uint16_t>(upper, c0)), spread(load<uint16_t>(upper, c1)), fx);
      uint32_t b = lerp(spread(load<uint16_t>(lower, c0)), spread(load<uint16_t>(lower, c1)), fx);
      uint32_t m = lerp(a, b, fy);
      store<uint16_t>(out, i, (uint16_t)(m | (m >> 16)));
      u += du;
      if (u < 0) u += ax.period;
      v += dv;
      if (v < 0) v += ay.period;
    }
  }
}

// Coordinates run over the stretched target, not the source, and are not wrapped: PatchAxis::texel
// accepts positions outside the target and extends the borders. The steps therefore stay
// unreduced.
template <typename P>
void patchCore(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Setup &s,
               const Wasp_NinePatch *r) {
  PatchAxis ax, ay;
  ax.setup(src->width, r->left, r->right, r->targetWidth);
  ay.setup(src->height, r->top, r->bottom, r->targetHeight);
  for (int32_t k = 0; k < dst->height; k++) {
    uint8_t *out = dst->pixels + (int64_t)(dst->height - 1 - k) * dst->stride;
    int64_t u = s.u + k * s.ru, v = s.v + k * s.rv;
    for (int32_t i = 0; i < dst->width; i++, u += s.du, v += s.dv)
      store<P>(out, i, load<P>(src->pixels + ay.texel(v) * src->stride, ax.texel(u)));
  }
}

} // namespace

// Shared body of tiling and nine-patches: it inverts the transform, finds the source position of
// the first destination pixel and the steps per pixel and row, then picks a core. A null transform
// means identity; a non-null record selects the nine-patch and ignores mirror and smooth.
int doTile(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Wasp_Transform *transform, int32_t x,
           int32_t y, int mirror, int smooth, const Wasp_NinePatch *record) {
  int size = Pixel_getSize(dst->format);
  if (size != 1 && size != 2 && size != 4) return Error_Wasp_UnsupportedFormat;
  if (src->format != dst->format) return Error_Wasp_FormatPair;
  // Empty bitmaps count as success and write nothing. The cores rely on this, since a zero size
  // would make a zero period.
  if (src->width <= 0 || src->height <= 0 || dst->width <= 0 || dst->height <= 0) return 0;
  Wasp_Transform t = transform ? *transform : *Wasp_Transform_getId(), ti;
  // Pixels are pulled from the source, so the inverse is needed. A singular transform inverts to
  // all zeros, which makes every step zero and fills the destination from one texel.
  Wasp_Transform_inverse(&ti, &t);
  // The destination's bottom-left corner in 1/256 source pixel.
  const int64_t x256 = (int64_t)x * 256, y256 = (int64_t)y * 256;
  // Products of a 16.16 term and a 1/256 position need 72 bits; positions
  // beyond ±2^40 source units are as good as infinitely far.
  auto apply = [](int32_t m, int32_t n, int64_t p, int64_t q, int32_t t) {
    // Adding 0x8000 rounds the 16.16 product to the nearest 1/256. The limit further down keeps
    // 256 · X within 2^48, which leaves 64-bit room for the row offsets.
    __int128 r = ((__int128)m * p + (__int128)n * q + 0x8000) >> 16;
    r += (__int128)t * 256;
    const __int128 lim = (__int128)1 << 40;
    return (int64_t)(r < -lim ? -lim : r > lim ? lim : r);
  };
  int64_t X = apply(ti.a, ti.c, x256, y256, ti.tx);
  int64_t Y = apply(ti.b, ti.d, x256, y256, ti.ty);
  // Height of the box whose bottom edge lies at y = 0: the stretched target for a nine-patch, the
  // source for a tile.
  int64_t K = record ? (int64_t)record->targetHeight : (int64_t)src->height;
  Setup s;
  // The factor 256 turns 1/256 units into 16.16, and the halves of a and c move from the pixel's
  // corner to its centre.
  s.u = 256 * X + ti.a / 2 + ti.c / 2;
  // Flips y-up into v-down. With identity, y = 0 and a height of 2, v is 1.5, the middle of the
  // bottom row.
  s.v = K * One - (256 * Y + ti.b / 2 + ti.d / 2);
  s.du = ti.a;
  // Widened before negating, because the negative of INT32_MIN does not fit in 32 bits.
  s.dv = -(int64_t)ti.b;
  s.ru = ti.c;
  s.rv = -(int64_t)ti.d;
  if (record) {
    switch (size) {
    case 1: patchCore<uint8_t>(src, dst, s, record); break;
    case 2: patchCore<uint16_t>(src, dst, s, record); break;
    default: patchCore<uint32_t>(src, dst, s, record); break;
    }
    return 0;
  }
  // Other formats ignore the smooth flag and fall through to nearest sampling.
  if (smooth && dst->format == Pixel_Format_b5g6r5) {
    smoothCore(src, dst, s, mirror != 0);
    return 0;
  }
  switch (size) {
  case 1: tileCore<uint8_t>(src, dst, s, mirror != 0); break;
  case 2: tileCore<uint16_t>(src, dst, s, mirror != 0); break;
  default: tileCore<uint32_t>(src, dst, s, mirror != 0); break;
  }
  return 0;
}

int Wasp_Bitmap_tile(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Wasp_Transform *transform,
                     int32_t x, int32_t y, int mirror, int smooth) {
  return doTile(src, dst, transform, x, y, mirror, smooth, nullptr);
}

// The record must not be null: doTile would then draw a plain tiling.
int Wasp_Bitmap_9patch(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Wasp_Transform *transform,
                       int32_t x, int32_t y, const Wasp_NinePatch *record) {
  return doTile(src, dst, transform, x, y, 0, 0, record);
}

// Builds a larger tile from gx × gy copies so that fewer, bigger tiles cover the same area. Counts
// and tile sizes are read and, only on success, rewritten for the composite.
int Wasp_Bitmap_compositeTile(const Wasp_Bitmap *src, const Wasp_Bitmap *srcAlpha,
                              Wasp_Bitmap **composite, Wasp_Bitmap **compositeAlpha,
                              int32_t *countX, int32_t *countY, int32_t *tileWidth,
                              int32_t *tileHeight, int32_t budget) {
  if (!src || !composite || !countX || !countY || !tileWidth || !tileHeight || *countX <= 0 ||
      *countY <= 0 || (srcAlpha && !compositeAlpha))
    return Error_BadArgument;
  *composite = nullptr;
  // From here on, every error leaves the outputs null; a bad argument returns earlier and leaves
  // them as they were.
  if (compositeAlpha) *compositeAlpha = nullptr;
  const int64_t W = src->width, H = src->height;
  auto planeBytes = [&](const Wasp_Bitmap *b) -> int64_t {
    // Rows are padded to 4 bytes, so three 1-byte pixels take 4. The alpha plane is measured with
    // the source's width and height.
    int64_t row = ((W * Pixel_getSize(b->format)) + 3) & ~(int64_t)3;
    return H * row;
  };
  int64_t tile = W > 0 && H > 0 ? planeBytes(src) + (srcAlpha ? planeBytes(srcAlpha) : 0) : 0;
  if (tile <= 0) return Error_Wasp_BlockTooSmall;
  int64_t n = budget > 0 ? budget / tile : 0;
  // A composite of a single tile would gain nothing, so the budget must hold at least two.
  if (n < 2) return Error_Wasp_BudgetTooSmall;
  int64_t gx = *countX < n ? *countX : n;
  int64_t gy = 1;
  // Tiles go across first, and rows are added only when the whole countX fits. With n = 16 and
  // counts 3 and 9, gx is 3 and gy is 16 / 3 = 5.
  if (gx < n && *countY > 1 && n / gx > 1) gy = n / gx < *countY ? n / gx : *countY;
  if (gx * W > INT32_MAX || gy * H > INT32_MAX) return Error_Wasp_BudgetTooSmall;
  Wasp_Bitmap *c = nullptr, *ca = nullptr;
  int err = Wasp_Bitmap_create(&c, (int32_t)(gx * W), (int32_t)(gy * H), src->format,
                               src->resolution);
  if (!err && srcAlpha)
    err = Wasp_Bitmap_create(&ca, (int32_t)(gx * W), (int32_t)(gy * H), srcAlpha->format,
                             srcAlpha->resolution);
  // If the alpha composite fails, the colour one already made is released here, so the caller has
  // nothing to free.
  if (err) {
    Wasp_Bitmap_destroy(c);
    return err;
  }
  for (int64_t i = 0; i < gy; i++)
    for (int64_t j = 0; j < gx; j++) {
      // Cell (j, i) starts at pixel (j · W, i · H), and the alpha copy uses the same grid so both
      // planes stay aligned.
      Wasp_Bitmap_transferOffset(src, c, (int32_t)(j * W), (int32_t)(i * H));
      if (ca) Wasp_Bitmap_transferOffset(srcAlpha, ca, (int32_t)(j * W), (int32_t)(i * H));
    }
  *composite = c;
  // Null when there was no source alpha. The counts below round up, so 10 tiles in groups of 6
  // need 2 composites and cover 12, more than was asked; the enlarged tile sizes saturate at the
  // 32-bit limits.
  if (compositeAlpha) *compositeAlpha = ca;
  *countX = (int32_t)((*countX + gx - 1) / gx);
  *countY = (int32_t)((*countY + gy - 1) / gy);
  *tileWidth = (int32_t)clampI((int64_t)*tileWidth * gx, INT32_MIN, INT32_MAX);
  *tileHeight = (int32_t)clampI((int64_t)*tileHeight * gy, INT32_MIN, INT32_MAX);
  return 0;
}
