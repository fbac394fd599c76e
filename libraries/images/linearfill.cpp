// Gradient complex fills: create with its cache rules, the circle
// adjustment, the ramp conversion and the linear cores.
#include "libraries/images/linearfill.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// Saturates rather than wraps, so a transform value of 2^24 multiplied by 256 becomes INT32_MAX
// instead of 0.
inline int32_t c32(int64_t v) {
  return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// Ramp word fields.
inline uint32_t R(uint32_t w) { return w & 255; }
inline uint32_t G(uint32_t w) { return (w >> 8) & 255; }
inline uint32_t B(uint32_t w) { return (w >> 16) & 255; }
inline uint32_t A(uint32_t w) { return w >> 24; }
inline uint32_t to565(uint32_t w) { return (R(w) >> 3) << 11 | (G(w) >> 2) << 5 | (B(w) >> 3); }
// Lays the 5-6-5 fields out with gaps: blue in bits 0-4, red in 11-15, green in 21-26. Each field
// has five spare bits above it, so the whole word can be multiplied by 0-32 without one colour
// running into the next: 31 x 32 = 992 still fits the ten bits below red.
inline uint32_t spread(uint32_t w) { return (R(w) >> 3) << 11 | (B(w) >> 3) | (G(w) >> 2) << 21; }
// Widens each colour to twice the 8-bit scale, or four times for green, repeating its top bits at
// the bottom so that 255 becomes 511 or 1023. Blue lies in bits 0-8, red in 11-19 and green in
// 21-30, leaving bits 9, 20 and 31 clear to catch the carry when a dither value is added.
inline uint32_t wide(uint32_t w) {
  uint32_t b9 = (B(w) << 1) | (B(w) >> 7), r9 = (R(w) << 1) | (R(w) >> 7),
           g10 = (G(w) << 2) | (G(w) >> 6);
  return b9 | r9 << 11 | g10 << 21;
}
// Brings green down from bits 21-26 to 5-10, between red and blue. The input must already be
// masked with 0x07E0F81F, or stray bits would be merged into the colours.
inline uint16_t fold(uint32_t v) { return (uint16_t)((v | (v >> 16)) & 0xFFFF); }
inline uint16_t ditherFold(uint32_t v) {
  // These are the carry bits just above blue, red and green. A field that overflowed has its top
  // six bits set by the next step, so it saturates instead of wrapping. For blue, 511 + 8 = 519
  // sets bit 9; 0x200 - 8 = 0x1F8 is merged in, and after the shift by 4 the field reads 31.
  uint32_t s = v & 0x80100200;
  v |= s - (s >> 6);
  return fold((v >> 4) & 0x07E0F81F);
}
// Turns a ramp coordinate into a table index, holding the end colours outside the ramp. Halfway,
// 2^21 >> 14 gives 128; at 2^22 the shift would give 256, one past the table, hence the test for
// 255.
inline int idx8(int64_t u) { return u < 0 ? 0 : u >= ((int64_t)1 << 22) ? 255 : (int)(u >> 14); }
// The same with 32 steps for two-colour blends. The largest result is 31, so these blends stop at
// 31/32 of the way to the second colour.
inline int idx5(int64_t u) { return u < 0 ? 0 : u >= ((int64_t)1 << 22) ? 31 : (int)(u >> 17); }

// Walks the target from its bottom row up: pixel(k, i, u) gives the value of
// column i of row k (from the bottom) at ramp coordinate u.
template <typename P, typename F>
void walk(Wasp_Bitmap *t, int64_t u0, int64_t du, int64_t dRow, F pixel) {
  for (int32_t k = 0; k < t->height; k++) {
    // Row 0 of the pixels is the top of the picture, while k counts from the bottom, so the first
    // row written is height - 1.
    P *out = (P *)(t->pixels + (int64_t)(t->height - 1 - k) * t->stride);
    // Each row starts afresh from u0, so the column steps of one row do not carry into the next.
    int64_t u = u0 + k * dRow;
    for (int32_t i = 0; i < t->width; i++, u += du) out[i] = pixel(k, i, u);
  }
}

// As walk, with the second coordinate: pixel(k, i, u, v).
template <typename P, typename F>
void walk2(Wasp_Bitmap *t, int64_t u0, int64_t du, int64_t duRow, int64_t v0, int64_t dv,
           int64_t dvRow, F pixel) {
  for (int32_t k = 0; k < t->height; k++) {
    P *out = (P *)(t->pixels + (int64_t)(t->height - 1 - k) * t->stride);
    int64_t u = u0 + k * duRow, v = v0 + k * dvRow;
    for (int32_t i = 0; i < t->width; i++, u += du, v += dv) out[i] = pixel(k, i, u, v);
  }
}

// The circular cores' fold: 0 outside one period, rising to 4095 at its
// centre (w = 2^22) and falling again.
inline uint32_t foldCircle(int64_t w) {
  if (w < 0 || w >= ((int64_t)1 << 23)) return 0;
  // The shift puts the period 2^23 exactly on 32 bits, so the top bit marks the falling half and
  // inverting mirrors it. For w = 2^21 the result is 2048; at 2^22 the word is 0x80000000,
  // inverted to 0x7FFFFFFF, which gives 4095.
  uint32_t x = (uint32_t)w << 9;
  if (x & 0x80000000u) x = ~x;
  return x >> 19;
}

// Bilinear distance from the centre in the radius table; shift and
// zoomShift are the final shifts for the plain and the zoomed cell.
inline int64_t radius(const uint16_t *L, uint32_t X, uint32_t Y, int shift, int zoomShift) {
  // When both coordinates lie in the last two cells before the centre, their distance from it is
  // magnified four times to use more of the coarse table: 0xE00 is 511 short of 0xFFF and becomes
  // 2044 short, 2051. The zoomed shift must be two larger than the plain one to divide the result
  // by four again.
  if (X >= 0xE00 && Y >= 0xE00) {
    X = 0xFFF - 4 * (0xFFF - X);
    Y = 0xFFF - 4 * (0xFFF - Y);
    shift = zoomShift;
  }
  // The top four bits choose one of 16 cells per axis and the low eight are the fraction within
  // it. With 17 points per axis the far corner, k + 18, is at most 270 + 18 = 288, the last entry.
  int k = (int)(Y >> 8) * 17 + (int)(X >> 8);
  int64_t fx = X & 0xFF, fy = Y & 0xFF;
  int64_t top = ((int64_t)L[k] << 8) + fx * ((int64_t)L[k + 1] - L[k]);
  int64_t bottom = ((int64_t)L[k + 17] << 8) + fx * ((int64_t)L[k + 18] - L[k + 17]);
  // The sum carries 16 fraction bits over table values up to 16383. A shift of 22 therefore yields
  // 0-255, and one of 25 yields 0-31.
  return ((top << 8) + fy * (bottom - top)) >> shift;
}

inline int clamp8(int64_t r) { return r < 0 ? 0 : r > 255 ? 255 : (int)r; }
inline uint32_t clamp5(int64_t r) { return r < 0 ? 0 : r > 31 ? 31 : (uint32_t)r; }

// The square cores' fold: no range test, period 2^23.
inline uint32_t foldSquare(int64_t u, int64_t v) {
  // Only the low 23 bits of each coordinate survive, which makes the pattern repeat in both
  // directions, negative coordinates included. The conversion to unsigned comes first so that a
  // negative value is not shifted left.
  uint32_t x = (uint32_t)((uint64_t)u << 9), y = (uint32_t)((uint64_t)v << 9);
  if (x & 0x80000000u) x = ~x;
  if (y & 0x80000000u) y = ~y;
  return x > y ? x : y;
}

// Holds the distances used by radius and Wasp_Bitmap_CFill_filterCircle, worked out at compile
// time in integers. One cell from the corner the entry is sqrt(1048576) = 1024; sixteen cells away
// it would be 16384 and is capped at 16383, so a full radius stays within 14 bits.
struct RadTable {
  uint16_t v[17 * 17];
  constexpr RadTable() : v() {
    for (int i = 0; i < 17; i++)
      for (int j = 0; j < 17; j++) {
        uint64_t n = (uint64_t)1048576 * (uint64_t)((16 - i) * (16 - i) + (16 - j) * (16 - j));
        uint64_t r = 0; // floor(sqrt(n))
        // Takes the square root one binary digit at a time, subtracting from n. The start must be
        // a power of four no smaller than the largest n, which is 1048576 x 512 = 2^29, so 2^30 is
        // enough.
        for (uint64_t bit = (uint64_t)1 << 30; bit != 0; bit >>= 2) {
          if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
          } else {
            r >>= 1;
          }
        }
        v[i * 17 + j] = (uint16_t)(r > 16383 ? 16383 : r);
      }
  }
};
constexpr RadTable kRadLUT;
int generalFill(Wasp_Bitmap *target, const Wasp_Transform &T, int32_t left, int32_t bottom,
                const Wasp_Bitmap *ramp, int shape, int isAlpha);

// Serves both the colour and the alpha source. An exact match returns the cached bitmap, an area
// inside the cached one returns a view of it, and otherwise the gradient is rendered and offered
// to the cache. An empty area succeeds with *out null, which the destroy functions accept.
int create(ComplexFill_LinearDesc *desc, int isAlpha, int *format, Wasp_Bitmap **out,
           const BoundingBox *area, int32_t originX, int32_t originY, int32_t screenResolution) {
  *out = nullptr;
  Wasp_Transform T = desc->transform ? *desc->transform : *Wasp_Transform_getId();
  // The translation is kept apart from the key: it tells how far the gradient has moved since the
  // cached bitmap was made.
  int32_t shiftX = T.tx, shiftY = T.ty;
  if (desc->useResolution && desc->nominalResolution > 0) {
    // The ratio has 24 fraction bits. At a screen resolution of 144 against a nominal 72 it is 2 x
    // 2^24, and a tx of 100 gives a shift of 200. The shifts are taken from T before it is scaled,
    // so the ratio is not applied twice.
    uint32_t f = (uint32_t)(((uint64_t)(uint32_t)screenResolution << 24) /
                            (uint64_t)desc->nominalResolution);
    shiftX = c32((((int64_t)T.tx * f + 0x8000) >> 16) >> 8);
    shiftY = c32((((int64_t)T.ty * f + 0x8000) >> 16) >> 8);
    Wasp_Transform_scale(&T, c32(((int64_t)screenResolution << 16) / desc->nominalResolution));
  }
  // Copied before mungeTransform can alter T, because the next request is compared in its unturned
  // form. A turned key has b near 0 and would not match the same rotated transform again.
  const Wasp_Transform key = T;
  // Sizes and positions are formed in 64 bits, since the difference of two 32-bit edges can exceed
  // 32 bits.
  const int64_t w = (int64_t)area->x1 - area->x0, h = (int64_t)area->y1 - area->y0;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return 0;
  const int64_t left = (int64_t)area->x0 - originX, bottom = (int64_t)area->y0 - originY;
  ComplexFill_CacheHandle *hd = desc->handle;
  if (hd) {
    // The reference is taken before the cached bitmap is examined. The two successful returns
    // below keep it for the caller, to be given back by the destroy function; a failed view and a
    // miss give it back here.
    ImageCache_addReference(desc->owner, &hd->entry);
    if (hd->bitmap && hd->key.a == T.a && hd->key.b == T.b && hd->key.c == T.c &&
        hd->key.d == T.d) {
      // Moves the requested corner into the position the gradient had when it was cached. If it
      // was cached at left 0 with shift 0 and both gradient and area have since moved by 10, then
      // 10 + 0 - 10 = 0 and the bitmap matches.
      int64_t l = left + hd->shiftX - shiftX, b = bottom + hd->shiftY - shiftY;
      if (l == hd->left && b == hd->bottom && w == hd->width && h == hd->height) {
        ImageCache_touch(desc->owner, &hd->entry);
        *out = hd->bitmap;
        return 0;
      }
      if (hd->left <= l && hd->bottom <= b && l + w <= (int64_t)hd->left + hd->width &&
          b + h <= (int64_t)hd->bottom + hd->height) {
        Wasp_Bitmap *c = hd->bitmap, *view = nullptr;
        // Rows are stored top first while positions count from the bottom, so the row offset is
        // the distance between the two top edges. For a cached bitmap from 0 to 100 and a request
        // from 20 to 50, the view starts at row 50.
        int64_t col = l - hd->left, row = ((int64_t)hd->bottom + hd->height) - (b + h);
        int err = Wasp_Bitmap_createFromPaddedBlock(
            &view, (int32_t)w, (int32_t)h, c->format, c->resolution,
            c->pixels + row * c->stride + col * Pixel_getSize(c->format), c->stride);
        if (err) {
          ImageCache_removeReference(desc->owner, &hd->entry);
          return err;
        }
        ImageCache_touch(desc->owner, &hd->entry);
        *out = view;
        return 0;
      }
    }
    // On a miss the old entry is dropped and the descriptor cleared before rendering, so a failure
    // below leaves no stale handle behind.
    ImageCache_removeReference(desc->owner, &hd->entry);
    ComplexFill_CacheHandle_invalidate(hd);
    desc->handle = nullptr;
  }
  int fmt = isAlpha ? Pixel_Format_g8 : *format;
  Wasp_Bitmap *target = nullptr;
  int err = Wasp_Bitmap_create(&target, (int32_t)w, (int32_t)h, fmt, 100);
  if (err) return err;
  int shape = desc->shape;
  // The circular core treats the second coordinate as constant along a row, which needs b = 0.
  // Turning the plane about the circle's centre achieves that without changing the picture.
  if ((shape & Gradient_Shape_Circular) && T.b != 0) mungeTransform(&T);
  // Chooses the shapes with a direct core. Linear needs the first axis clamped and not mirrored,
  // and ignores the flags of the second axis; circular and square need both axes mirrored and
  // clamped. Dither is in none of the masks, so 66, 123 and 243 all qualify. Other combinations
  // take the general route.
  bool linear = (shape & 0x8B) == 0x02, circular = (shape & 0x3B) == 0x3B,
       square = (shape & 0xB3) == 0xB3;
  err = linear || circular || square
            ? ComplexFill_linearFill(target, T.a, T.b, T.c, T.d, T.tx, T.ty, (int32_t)left,
                                     (int32_t)bottom, desc->ramp, linear, shape & 0x40, square)
            : generalFill(target, T, (int32_t)left, (int32_t)bottom, desc->ramp, shape, isAlpha);
  if (err) {
    Wasp_Bitmap_destroy(target);
    return err;
  }
  // Caching is optional. If the handle cannot be allocated or the cache declines it, the rendered
  // bitmap is still returned, and the null desc->handle makes the destroy function free it
  // directly.
  ComplexFill_CacheHandle *n = (ComplexFill_CacheHandle *)Pal_Mem_calloc(1, sizeof *n);
  if (n) {
    ComplexFill_clearImageCacheEntry(n);
    n->owner = desc->owner;
    n->key = key;
    n->left = (int32_t)left;
    n->bottom = (int32_t)bottom;
    n->width = (int32_t)w;
    n->height = (int32_t)h;
    n->shiftX = shiftX;
    n->shiftY = shiftY;
    n->bitmap = target;
    int32_t kind = isAlpha ? ComplexFill_Kind_LinearAlpha : ComplexFill_Kind_LinearBitmap;
    if (!ComplexFill_encache(desc->owner, kind, n, (size_t)(w * h * (isAlpha ? 1 : 2)))) {
      Pal_Mem_free(n);
      n = nullptr;
    }
  }
  desc->handle = n;
  *out = target;
  return 0;
}

} // namespace

namespace {

// The circular and square cores: pick the output form (alpha table or two
// colours; b5g6r5 table, two colours, dithered table or dithered two
// colours) and walk both coordinates.
int radialFill(Wasp_Bitmap *target, int64_t u0, int64_t du, int64_t duRow, int64_t v0, int64_t dv,
               int64_t dvRow, int32_t left, int32_t bottom, const Wasp_Bitmap *ramp, int dither,
               int square) {
  // The ramp has been checked by ComplexFill_linearFill to hold either 2 words or at least 256, so
  // the tables below can read 256 words.
  const uint16_t *L = kRadLUT.v;
  const uint32_t *words = (const uint32_t *)ramp->pixels;
  const bool two = ramp->width == 2;
  const uint32_t *dt = Wasp_Table_getDither_b5g6r5();
  // Circular: v is constant along a row.
  if (!square) dv = 0;
  // The 8-bit index, 0-255 (square two-colour forms use their own).
  auto index8 = [&](int64_t u, int64_t v) -> int {
    if (square) return (int)(foldSquare(u, v) >> 23);
    return clamp8(radius(L, foldCircle(u), foldCircle(v), 22, 24));
  };
  auto index5 = [&](int64_t u, int64_t v) -> uint32_t {
    if (square) {
      uint32_t m = foldSquare(u, v);
      // Adding m / 32 stretches the range so that the peak 0x7FFFFFFF gives 32 rather than 31, and
      // the second colour is reached in full. The spare bits left by spread allow a factor of 32.
      return (m + (m >> 5)) >> 26;
    }
    return clamp5(radius(L, foldCircle(u), foldCircle(v), 25, 27));
  };
  if (target->format == Pixel_Format_g8) {
    if (two) {
      int32_t base = (int32_t)A(words[0]) * 256, diff = (int32_t)A(words[1]) - (int32_t)A(words[0]);
      walk2<uint8_t>(target, u0, du, duRow, v0, dv, dvRow,
                     [&](int32_t, int32_t, int64_t u, int64_t v) {
                       int32_t i;
                       if (square) {
                         uint32_t m = foldSquare(u, v);
                         // Likewise reaches 256 at the peak, giving the second alpha exactly. With
                         // index8, which stops at 255, a blend from 0 to 255 ends at 254.
                         i = (int32_t)((m + (m >> 8)) >> 23);
                       } else {
                         i = index8(u, v);
                       }
                       return (uint8_t)((base + diff * i) >> 8);
                     });
    } else {
      uint8_t table[256];
      for (int i = 0; i < 256; i++) table[i] = (uint8_t)A(words[i]);
      walk2<uint8_t>(target, u0, du, duRow, v0, dv, dvRow,
                     [&](int32_t, int32_t, int64_t u, int64_t v) { return table[index8(u, v)]; });
    }
    return 0;
  }
  if (two) {
    // The difference may borrow between fields, but base + diff x i equals first x (32 - i) +
    // second x i in 32-bit arithmetic, where the borrows cancel. One multiplication thus blends
    // all three colours, even where a channel falls.
    uint32_t base = spread(words[0]) * 32, diff = spread(words[1]) - spread(words[0]);
    if (!dither)
      walk2<uint16_t>(target, u0, du, duRow, v0, dv, dvRow,
                      [&](int32_t, int32_t, int64_t u, int64_t v) {
                        return fold(((base + diff * index5(u, v)) >> 5) & 0x07E0F81F);
                      });
    else
      walk2<uint16_t>(target, u0, du, duRow, v0, dv, dvRow,
                      [&](int32_t k, int32_t i, int64_t u, int64_t v) {
                        uint32_t w = base + diff * index5(u, v);
                        // After the shift by one, bits 10 and 21 would land on 9 and 20, which
                        // ditherFold reads as the overflow of blue and red. Bit 21 is the lowest
                        // fraction bit of green, so leaving it would force red to full strength.
                        w &= ~((1u << 10) | (1u << 21));
                        w >>= 1;
                        // The pattern is indexed by position from the origin rather than within
                        // the bitmap, so areas drawn separately join without a seam. Masking with
                        // 31 also works for negative positions: -1 gives 31.
                        w += dt[((bottom + k) & 31) * 32 + ((left + i) & 31)];
                        return ditherFold(w);
                      });
    return 0;
  }
  uint32_t table[256];
  // The ramp is converted once per fill, leaving a lookup per pixel. The dithered form keeps extra
  // low bits, because the dither must be added before the colours are cut to 5-6-5.
  for (int i = 0; i < 256; i++) table[i] = dither ? wide(words[i]) : to565(words[i]);
  if (!dither)
    walk2<uint16_t>(target, u0, du, duRow, v0, dv, dvRow,
                    [&](int32_t, int32_t, int64_t u, int64_t v) {
                      return (uint16_t)table[index8(u, v)];
                    });
  else
    walk2<uint16_t>(target, u0, du, duRow, v0, dv, dvRow,
                    [&](int32_t k, int32_t i, int64_t u, int64_t v) {
                      return ditherFold(table[index8(u, v)] +
                                        dt[((bottom + k) & 31) * 32 + ((left + i) & 31)]);
                    });
  return 0;
}

// The general route: coordinates into a 32-bit work bitmap, the radius for
// circular shapes, the ramp, then a copy into the target.
int generalFill(Wasp_Bitmap *target, const Wasp_Transform &T, int32_t left, int32_t bottom,
                const Wasp_Bitmap *ramp, int shape, int isAlpha) {
  // Widths from 3 to 255 are refused here because the table render functions return 0 for them
  // without changing the coordinates, which would then be copied out as pixels.
  if (!ramp || ramp->width < 2 || (ramp->width != 2 && ramp->width < 256)) return Error_BadArgument;
  if (target->format != Pixel_Format_g8 && target->format != Pixel_Format_b5g6r5 &&
      target->format != Pixel_Format_b5g6r5_alt)
    return Error_Wasp_UnsupportedFormat;
  Wasp_Bitmap *work = nullptr;
  int err = Wasp_Bitmap_create(&work, target->width, target->height, Pixel_Format_r8g8b8x8, 100);
  if (err) return err;
  // Each step overwrites the work bitmap in place, so the order is fixed: coordinates, then
  // distance for circular shapes, then ramp value. Without the circle step the ramp functions read
  // only bits 6-13 or 0-13, that is, the first coordinate.
  err = Wasp_Bitmap_CFill_fill(work, T.a, T.b, T.c, T.d, T.tx, T.ty, left, bottom, shape & 0x01,
                               shape & 0x10, shape & 0x02, shape & 0x20);
  if (!err && (shape & Gradient_Shape_Circular)) err = Wasp_Bitmap_CFill_filterCircle(work);
  if (!err) {
    bool two = ramp->width == 2;
    err = isAlpha ? (two ? Wasp_Bitmap_CFill_renderBitmap8_2 : Wasp_Bitmap_CFill_renderBitmap8)(
                        work, ramp)
                  : (two ? Wasp_Bitmap_CFill_renderBitmap565_2 : Wasp_Bitmap_CFill_renderBitmap565)(
                        work, ramp);
  }
  // The render functions leave one finished value in the low bits of each 32-bit word; this
  // narrows it to one or two bytes.
  if (!err) {
    for (int32_t r = 0; r < target->height; r++) {
      const uint32_t *in = (const uint32_t *)(work->pixels + (int64_t)r * work->stride);
      uint8_t *out = target->pixels + (int64_t)r * target->stride;
      for (int32_t c = 0; c < target->width; c++) {
        if (target->format == Pixel_Format_g8)
          out[c] = (uint8_t)in[c];
        else
          ((uint16_t *)out)[c] = (uint16_t)in[c];
      }
    }
  }
  Wasp_Bitmap_destroy(work);
  return err;
}

// One coordinate of the coordinate pass.
inline uint32_t mapCoordinate(int32_t w, int mirrored, int clamped) {
  // With mirroring the period is two ramp lengths, so bit 22 marks the reversed half and the range
  // test starts at bit 23. Clamping outside the range gives 0 on both sides when mirrored,
  // otherwise 0 below and 0x3FFF above. Mirrored, 0x500000 has bit 22 set; its part 0x100000 is
  // inverted to 0x2FFF00 and returned as 0x2FFF.
  uint32_t M = mirrored ? 0x400000u : 0, mask = mirrored ? 0xFF800000u : 0xFFC00000u;
  if (clamped && ((uint32_t)w & mask) != 0) return mirrored || w < 0 ? 0 : 0x3FFF;
  uint32_t v = (uint32_t)w & 0x3FFF00u;
  if ((uint32_t)w & M) v ^= 0x3FFF00u;
  return v >> 8;
}

bool isWork(const Wasp_Bitmap *b) { return b && b->format == Pixel_Format_r8g8b8x8; }

// The function f sees one word at a time and its result replaces that word, so it must not depend
// on neighbouring pixels.
template <typename F> void eachWord(Wasp_Bitmap *work, F f) {
  for (int32_t r = 0; r < work->height; r++) {
    uint32_t *p = (uint32_t *)(work->pixels + (int64_t)r * work->stride);
    for (int32_t c = 0; c < work->width; c++) p[c] = f(p[c]);
  }
}

} // namespace

const uint16_t *Wasp_Table_getRadLUT(void) { return kRadLUT.v; }

int Wasp_Bitmap_CFill_fill(Wasp_Bitmap *work, int32_t a, int32_t b, int32_t c, int32_t d,
                           int32_t tx, int32_t ty, int32_t left, int32_t bottom, int mirrorX,
                           int mirrorY, int clampX, int clampY) {
  if (!isWork(work)) return Error_Wasp_UnsupportedFormat;
  Wasp_Transform t8 = {c32((int64_t)a * 256), c32((int64_t)b * 256), c32((int64_t)c * 256),
                       c32((int64_t)d * 256), tx, ty},
                 ti;
  Wasp_Transform_inverse(&ti, &t8);
  // The start and the steps must agree in scale. The position is multiplied by 256 here and the
  // result by 256 again at the walk, which undoes the shift by 16: moving left by one pixel
  // changes the start by ti.a, the same as one column step, apart from rounding.
  const int64_t x = (int64_t)left * 256, y = (int64_t)bottom * 256;
  // A 32-bit coefficient times a 40-bit position does not fit 64 bits, hence the 128-bit sums.
  // Limiting them to 2^50 lets the later multiplication by 256 fit in int64_t.
  const __int128 lim = (__int128)1 << 50;
  __int128 u = (((__int128)ti.a * x + (__int128)ti.c * y + 0x8000) >> 16) + (__int128)ti.tx * 256;
  __int128 v = (((__int128)ti.b * x + (__int128)ti.d * y + 0x8000) >> 16) + (__int128)ti.ty * 256;
  u = u < -lim ? -lim : u > lim ? lim : u;
  v = v < -lim ? -lim : v > lim ? lim : v;
  walk2<uint32_t>(work, (int64_t)u * 256, ti.a, ti.c, (int64_t)v * 256, ti.b, ti.d,
                  [&](int32_t, int32_t, int64_t uu, int64_t vv) {
                    // Both results are at most 0x3FFF, so the two halves of the word do not
                    // overlap.
                    return mapCoordinate((int32_t)uu, mirrorX, clampX) +
                           (mapCoordinate((int32_t)vv, mirrorY, clampY) << 16);
                  });
  return 0;
}

int Wasp_Bitmap_CFill_filterCircle(Wasp_Bitmap *work) {
  if (!isWork(work)) return Error_Wasp_UnsupportedFormat;
  const uint16_t *L = kRadLUT.v;
  eachWord(work, [&](uint32_t w) {
    int64_t e = w & 0xFFFF, d = w >> 16;
    int shift = 16;
    // Comparing the whole word tests the second coordinate, since it fills the high half. Near the
    // centre both distances are magnified four times, as in radius: 49149 is 3 x 16383, so 16383
    // stays put and 14336 becomes 8195. The shift of 18 instead of 16 divides the result by four.
    if (w >= 0x38000000u && e >= 0x3800) {
      e = 4 * e - 49149;
      d = 4 * d - 49149;
      shift = 18;
    }
    e = e < 0 ? 0 : e > 0x3FFF ? 0x3FFF : e;
    d = d < 0 ? 0 : d > 0x3FFF ? 0x3FFF : d;
    int k = (int)(d / 1024) * 17 + (int)(e / 1024);
    int64_t fx = (e >> 2) & 0xFF, fy = (d >> 2) & 0xFF;
    int64_t top = fx * ((int64_t)L[k + 1] - L[k]) + (int64_t)L[k] * 256;
    int64_t bottom = fx * ((int64_t)L[k + 18] - L[k + 17]) + (int64_t)L[k + 17] * 256;
    return (uint32_t)((top * 256 + fy * (bottom - top)) >> shift);
  });
  return 0;
}

int Wasp_Bitmap_CFill_renderBitmap8(Wasp_Bitmap *work, const Wasp_Bitmap *ramp) {
  if (!isWork(work)) return Error_Wasp_UnsupportedFormat;
  if (!ramp || ramp->width < 256) return 0;
  const uint32_t *P = (const uint32_t *)ramp->pixels;
  eachWord(work, [&](uint32_t c) {
    // Eight bits choose the ramp word and the low six blend towards the next; the last word blends
    // with itself, so word 256 is not read. For c = 8224, i is 128 and f is 32: alphas 10 and 20
    // give (640 + 320) >> 6 = 15.
    uint32_t i = (c >> 6) & 0xFF, f = c & 0x3F, j = i < 255 ? i + 1 : 255;
    int32_t a0 = (int32_t)A(P[i]), a1 = (int32_t)A(P[j]);
    return (uint32_t)((a0 * 64 + (int32_t)f * (a1 - a0)) >> 6);
  });
  return 0;
}

int Wasp_Bitmap_CFill_renderBitmap8_2(Wasp_Bitmap *work, const Wasp_Bitmap *ramp) {
  if (!isWork(work)) return Error_Wasp_UnsupportedFormat;
  if (!ramp || ramp->width < 2) return 0;
  const uint32_t *P = (const uint32_t *)ramp->pixels;
  int32_t a0 = (int32_t)A(P[0]), a1 = (int32_t)A(P[1]);
  eachWord(work, [&](uint32_t c) {
    // The low six bits are dropped, leaving 256 steps. As i stops at 255, a ramp from 0 to 255
    // ends at 254.
    int32_t i = (int32_t)((c >> 6) & 0xFF);
    return (uint32_t)((a0 * 256 + i * (a1 - a0)) >> 8);
  });
  return 0;
}

int Wasp_Bitmap_CFill_renderBitmap565(Wasp_Bitmap *work, const Wasp_Bitmap *ramp) {
  if (!isWork(work)) return Error_Wasp_UnsupportedFormat;
  if (!ramp || ramp->width < 256) return 0;
  const uint32_t *W = (const uint32_t *)ramp->pixels;
  eachWord(work, [&](uint32_t c) {
    uint32_t i = (c >> 6) & 0xFF, f = c & 0x3F, j = i < 255 ? i + 1 : 255;
    uint32_t P = W[i], Q = W[j];
    // Red and blue are blended in one word, 16 bits apart; 255 x 64 = 16320 does not reach the
    // neighbour, and borrows from a falling channel cancel in the sum. Red's top five bits then
    // lie at 9-13 and blue's at 25-29.
    uint32_t h = (P & 0xFF00FFu) * 64 + f * ((Q & 0xFF00FFu) - (P & 0xFF00FFu));
    // Green is blended apart with signed differences. The shift by 8 removes the six blend bits
    // and the two low bits that six-bit green lacks.
    uint32_t green = (uint32_t)(((int32_t)G(P) * 64 + (int32_t)f * ((int32_t)G(Q) - (int32_t)G(P))) >> 8);
    return ((h >> 9) & 0x1F) << 11 | (green & 0x3F) << 5 | ((h >> 25) & 0x1F);
  });
  return 0;
}

int Wasp_Bitmap_CFill_renderBitmap565_2(Wasp_Bitmap *work, const Wasp_Bitmap *ramp) {
  if (!isWork(work)) return Error_Wasp_UnsupportedFormat;
  if (!ramp || ramp->width < 2) return 0;
  const uint32_t *W = (const uint32_t *)ramp->pixels;
  uint32_t P = W[0], Q = W[1];
  eachWord(work, [&](uint32_t c) {
    uint32_t i = (c >> 6) & 0xFF;
    // With a weight of 256, red's top five bits end in 11-15, already their place in the pixel,
    // and blue's in 27-31.
    uint32_t h = (P & 0xFF00FFu) * 256 + i * ((Q & 0xFF00FFu) - (P & 0xFF00FFu));
    // Masking leaves green multiplied by 256, so no further scaling is needed before the blend;
    // the shift by 10 removes those eight bits and two more.
    uint32_t g = (uint32_t)(((int32_t)(P & 0xFF00) + (int32_t)i * ((int32_t)G(Q) - (int32_t)G(P))) >> 10);
    return ((h & 0xF800) + ((g & 0x3F) << 5)) | ((h >> 27) & 0x1F);
  });
  return 0;
}

// Replaces the transform by one whose first axis has no vertical part, which makes the inverse's
// second coordinate constant along a row. A circle looks the same after a turn about its centre,
// so only the coordinates change.
void mungeTransform(Wasp_Transform *t) {
  int64_t len = Wasp_VecLength(t->b, t->d);
  // With b and d both zero there is no direction to turn to; the transform stays as it was.
  if (len == 0) return;
  // The two direction components are 16-bit fractions, but only eight of those bits are
  // significant, so the new b may differ from 0 by rounding. radialFill sets dv to 0 regardless.
  int64_t S = (((int64_t)t->b * 256) / len) * 256, D = (((int64_t)t->d * 256) / len) * 256;
  // These offsets keep the centre (0x4000, 0x4000) in place: they add what the turned axes take
  // away from its image.
  int64_t u = ((S + D) >> 2) + 0x4000, v = 0x4000 - ((S - D) >> 2);
  // The old values are copied first because each new coefficient is built from two of them. With a
  // = d = 0, b = 65536, c = -65536 and a length of 65536, S is 65536 and D is 0, giving a = d =
  // -65536 and b = c = 0.
  int64_t a = t->a, b = t->b, c = t->c, d = t->d;
  t->tx = c32(t->tx + ((c * v + a * u) >> 16));
  t->ty = c32(t->ty + ((d * v + b * u) >> 16));
  t->a = c32((c * S - a * D) >> 16);
  t->b = c32((d * S - b * D) >> 16);
  t->c = c32((-c * D - a * S) >> 16);
  t->d = c32((-d * D - b * S) >> 16);
}

int ComplexFill_linearFill(Wasp_Bitmap *target, int32_t a, int32_t b, int32_t c, int32_t d,
                           int32_t tx, int32_t ty, int32_t left, int32_t bottom,
                           const Wasp_Bitmap *ramp, int linear, int dither, int square) {
  // Format and ramp are checked before any pixel is written, so an error leaves the target as it
  // was.
  int fmt = target->format;
  if (fmt != Pixel_Format_g8 && fmt != Pixel_Format_b5g6r5 && fmt != Pixel_Format_b5g6r5_alt)
    return Error_Wasp_UnsupportedFormat;
  if (!ramp || ramp->width < 2 || (ramp->width != 2 && ramp->width < 256))
    return Error_BadArgument;
  Wasp_Transform t8 = {c32((int64_t)a * 256), c32((int64_t)b * 256), c32((int64_t)c * 256),
                       c32((int64_t)d * 256), tx, ty},
                 ti;
  // The given transform leads from gradient space to the figure, whereas filling needs the ramp
  // coordinate of each pixel, hence the inverse. The start and steps are derived as in
  // Wasp_Bitmap_CFill_fill.
  Wasp_Transform_inverse(&ti, &t8);
  const int64_t x = (int64_t)left * 256, y = (int64_t)bottom * 256;
  __int128 u = ((__int128)ti.a * x + (__int128)ti.c * y + 0x8000) >> 16;
  u += (__int128)ti.tx * 256;
  const __int128 lim = (__int128)1 << 50;
  u = u < -lim ? -lim : u > lim ? lim : u;
  const int64_t u0 = (int64_t)u * 256, du = ti.a, dRow = ti.c;
  // A linear gradient depends on the first coordinate alone, so the second is worked out only for
  // the circular and square cores.
  if (!linear) {
    __int128 v = ((__int128)ti.b * x + (__int128)ti.d * y + 0x8000) >> 16;
    v += (__int128)ti.ty * 256;
    v = v < -lim ? -lim : v > lim ? lim : v;
    return radialFill(target, u0, du, dRow, (int64_t)v * 256, ti.b, ti.d, left, bottom, ramp,
                      dither, square);
  }
  const uint32_t *words = (const uint32_t *)ramp->pixels;
  const bool two = ramp->width == 2;
  const uint32_t *dt = Wasp_Table_getDither_b5g6r5();
  if (fmt == Pixel_Format_g8) {
    if (two) {
      int32_t base = (int32_t)A(words[0]) * 256, diff = (int32_t)A(words[1]) - (int32_t)A(words[0]);
      walk<uint8_t>(target, u0, du, dRow, [&](int32_t, int32_t, int64_t uu) {
        return (uint8_t)((base + diff * idx8(uu)) >> 8);
      });
    } else {
      uint8_t table[256];
      for (int i = 0; i < 256; i++) table[i] = (uint8_t)A(words[i]);
      walk<uint8_t>(target, u0, du, dRow, [&](int32_t, int32_t, int64_t uu) { return table[idx8(uu)]; });
    }
    return 0;
  }
  if (two) {
    // The blending, the clearing of carry bits and the dither position follow the same scheme as
    // in radialFill, with idx5 as the weight. At half the ramp the weight is 16, an equal mix of
    // both colours.
    uint32_t base = spread(words[0]) * 32, diff = spread(words[1]) - spread(words[0]);
    if (!dither)
      walk<uint16_t>(target, u0, du, dRow, [&](int32_t, int32_t, int64_t uu) {
        return fold(((base + diff * (uint32_t)idx5(uu)) >> 5) & 0x07E0F81F);
      });
    else
      walk<uint16_t>(target, u0, du, dRow, [&](int32_t k, int32_t i, int64_t uu) {
        uint32_t v = base + diff * (uint32_t)idx5(uu);
        v &= ~((1u << 10) | (1u << 21));
        v >>= 1;
        v += dt[((bottom + k) & 31) * 32 + ((left + i) & 31)];
        return ditherFold(v);
      });
    return 0;
  }
  uint32_t table[256];
  for (int i = 0; i < 256; i++) table[i] = dither ? wide(words[i]) : to565(words[i]);
  if (!dither)
    walk<uint16_t>(target, u0, du, dRow,
                   [&](int32_t, int32_t, int64_t uu) { return (uint16_t)table[idx8(uu)]; });
  else
    walk<uint16_t>(target, u0, du, dRow, [&](int32_t k, int32_t i, int64_t uu) {
      return ditherFold(table[idx8(uu)] + dt[((bottom + k) & 31) * 32 + ((left + i) & 31)]);
    });
  return 0;
}

// The format is read and not changed, and the extent and screen are ignored. A successful result
// must go back through ComplexFill_LinearBitmap_destroy with the same descriptor, whose handle
// tells how to release it.
int ComplexFill_LinearBitmap_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                    BoundingBox *, int32_t originX, int32_t originY,
                                    Wasp_Screen *, int32_t screenResolution) {
  return create((ComplexFill_LinearDesc *)desc, 0, format, out, area, originX, originY,
                screenResolution);
}

int ComplexFill_LinearAlpha_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                   BoundingBox *, int32_t originX, int32_t originY,
                                   Wasp_Screen *, int32_t screenResolution) {
  return create((ComplexFill_LinearDesc *)desc, 1, format, out, area, originX, originY,
                screenResolution);
}

// Tells three results of create apart. The cached bitmap itself only gives its reference back; a
// view is destroyed and the reference on the entry behind it is given back too; an uncached bitmap
// comes with a null handle and is just destroyed. The descriptor's handle must therefore be
// unchanged since the create call.
void ComplexFill_LinearBitmap_destroy(void *descV, Wasp_Bitmap *bitmap) {
  ComplexFill_LinearDesc *desc = (ComplexFill_LinearDesc *)descV;
  if (!bitmap) return;
  ComplexFill_CacheHandle *hd = desc->handle;
  if (hd && bitmap == hd->bitmap) {
    ImageCache_removeReference(desc->owner, &hd->entry);
    return;
  }
  Wasp_Bitmap_destroy(bitmap);
  if (hd && hd->bitmap) ImageCache_removeReference(desc->owner, &hd->entry);
}

void ComplexFill_LinearAlpha_destroy(void *desc, Wasp_Bitmap *bitmap) {
  ComplexFill_LinearBitmap_destroy(desc, bitmap);
}
