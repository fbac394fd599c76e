// Gradient complex fills: create with its cache rules, the circle
// adjustment, the ramp conversion and the linear cores.
#include "libraries/pixelcores/linearfill.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

inline int32_t c32(int64_t v) {
  return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// Ramp word fields.
inline uint32_t R(uint32_t w) { return w & 255; }
inline uint32_t G(uint32_t w) { return (w >> 8) & 255; }
inline uint32_t B(uint32_t w) { return (w >> 16) & 255; }
inline uint32_t A(uint32_t w) { return w >> 24; }
inline uint32_t to565(uint32_t w) { return (R(w) >> 3) << 11 | (G(w) >> 2) << 5 | (B(w) >> 3); }
// Leaves empty bits above each 565 field (blue at 0, red at 11, green at 21), so one
// multiplication by up to 32 scales all three without a field running into the next.
inline uint32_t spread(uint32_t w) { return (R(w) >> 3) << 11 | (B(w) >> 3) | (G(w) >> 2) << 21; }
// Widens blue and red to 9 bits and green to 10 by repeating top bits, so 255 becomes 511 or 1023.
// Bits 9, 20 and 31 stay clear to catch the carry when dither is added.
inline uint32_t wide(uint32_t w) {
  uint32_t b9 = (B(w) << 1) | (B(w) >> 7), r9 = (R(w) << 1) | (R(w) >> 7),
           g10 = (G(w) << 2) | (G(w) >> 6);
  return b9 | r9 << 11 | g10 << 21;
}
inline uint16_t fold(uint32_t v) { return (uint16_t)((v | (v >> 16)) & 0xFFFF); }
// Saturates after dither is added: a carry in bit 9, 20 or 31 sets the six bits below it. For
// blue, 512 - 8 = 504 fills bits 3-8, so the five bits kept are all ones.
inline uint16_t ditherFold(uint32_t v) {
  uint32_t s = v & 0x80100200;
  v |= s - (s >> 6);
  return fold((v >> 4) & 0x07E0F81F);
}
// The ramp covers u from 0 to 1 << 22, and its end entries extend beyond. Midway, u = 0x200000
// gives 128 here and 16 in idx5.
inline int idx8(int64_t u) { return u < 0 ? 0 : u >= ((int64_t)1 << 22) ? 255 : (int)(u >> 14); }
inline int idx5(int64_t u) { return u < 0 ? 0 : u >= ((int64_t)1 << 22) ? 31 : (int)(u >> 17); }

// Walks the target from its bottom row up: pixel(k, i, u) gives the value of
// column i of row k (from the bottom) at ramp coordinate u.
template <typename P, typename F>
void walk(Wasp_Bitmap *t, int64_t u0, int64_t du, int64_t dRow, F pixel) {
  for (int32_t k = 0; k < t->height; k++) {
    P *out = (P *)(t->pixels + (int64_t)(t->height - 1 - k) * t->stride);
    int64_t u = u0 + k * dRow;
    for (int32_t i = 0; i < t->width; i++, u += du) out[i] = pixel(k, i, u);
  }
}


// Serves the request from the cached bitmap, whole or as a view into it, and otherwise renders a
// new one. A hit compares matrix and window; ramp, shape and *format take no part. An empty area
// returns 0 with *out null and the handle untouched.
int create(ComplexFill_LinearDesc *desc, int isAlpha, int *format, Wasp_Bitmap **out,
           const BoundingBox *area, int32_t originX, int32_t originY, int32_t screenResolution) {
  *out = nullptr;
  Wasp_Transform T = desc->transform ? *desc->transform : *Wasp_Transform_getId();
  int32_t shiftX = T.tx, shiftY = T.ty;
  if (desc->useResolution && desc->nominalResolution > 0) {
    // The resolution ratio with 24 fraction bits. For screenResolution 144 and nominalResolution
    // 72 it is 2 << 24, and a tx of 100 gives a shiftX of 200.
    uint32_t f = (uint32_t)(((uint64_t)(uint32_t)screenResolution << 24) /
                            (uint64_t)desc->nominalResolution);
    shiftX = c32((((int64_t)T.tx * f + 0x8000) >> 16) >> 8);
    shiftY = c32((((int64_t)T.ty * f + 0x8000) >> 16) >> 8);
    Wasp_Transform_scale(&T, c32(((int64_t)screenResolution << 16) / desc->nominalResolution));
  }
  // Taken before mungeTransform can alter T, since later requests compare their own unadjusted
  // matrix with it.
  const Wasp_Transform key = T;
  const int64_t w = (int64_t)area->x1 - area->x0, h = (int64_t)area->y1 - area->y0;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return 0;
  const int64_t left = (int64_t)area->x0 - originX, bottom = (int64_t)area->y0 - originY;
  ComplexFill_CacheHandle *hd = desc->handle;
  if (hd) {
    // The reference is held across both hit returns and dropped by the destroy functions; the
    // error and miss paths drop it here.
    ImageCache_addReference(desc->owner, &hd->entry);
    if (hd->bitmap && hd->key.a == T.a && hd->key.b == T.b && hd->key.c == T.c &&
        hd->key.d == T.d) {
      // Moves the request into the cached window's frame, so a gradient that shifts along with its
      // area still matches. Cached at left 10 with shiftX 5, a request at left 13 with shiftX 8
      // gives l = 10.
      int64_t l = left + hd->shiftX - shiftX, b = bottom + hd->shiftY - shiftY;
      if (l == hd->left && b == hd->bottom && w == hd->width && h == hd->height) {
        ImageCache_touch(desc->owner, &hd->entry);
        *out = hd->bitmap;
        return 0;
      }
      if (hd->left <= l && hd->bottom <= b && l + w <= (int64_t)hd->left + hd->width &&
          b + h <= (int64_t)hd->bottom + hd->height) {
        Wasp_Bitmap *c = hd->bitmap, *view = nullptr;
        // Coordinates count up from the bottom but rows are stored from the top: in a window with
        // bottom 0 and height 100, b = 20 and h = 30 start at row 50.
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
    ImageCache_removeReference(desc->owner, &hd->entry);
    ComplexFill_CacheHandle_invalidate(hd);
    desc->handle = nullptr;
  }
  int fmt = isAlpha ? Pixel_Format_g8 : *format;
  Wasp_Bitmap *target = nullptr;
  int err = Wasp_Bitmap_create(&target, (int32_t)w, (int32_t)h, fmt, 100);
  if (err) return err;
  int shape = desc->shape;
  if ((shape & Gradient_Shape_Circular) && T.b != 0) mungeTransform(&T);
  bool linear = (shape & 0x8B) == 0x02, circular = (shape & 0x3B) == 0x3B,
       square = (shape & 0xB3) == 0xB3;
  err = linear || circular || square
            ? ComplexFill_linearFill(target, T.a, T.b, T.c, T.d, T.tx, T.ty, (int32_t)left,
                                     (int32_t)bottom, desc->ramp, linear, shape & 0x40, square)
            : Error_Wasp_UnsupportedFormat; // the general route is not built yet
  if (err) {
    Wasp_Bitmap_destroy(target);
    return err;
  }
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
    // If the record cannot be allocated or cached, the bitmap is still returned; with desc->handle
    // null, the destroy call frees it directly.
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

// Turns gradient space about (0x4000, 0x4000), which leaves a circle centred there unchanged but
// brings b to 0, up to rounding. For a quarter turn (a 0, b 0x10000, c -0x10000, d 0), S is
// 0x10000 and D is 0, so a and d become -0x10000, b and c become 0, and ty grows by 0x8000.
void mungeTransform(Wasp_Transform *t) {
  int64_t len = Wasp_VecLength(t->b, t->d);
  if (len == 0) return;
  int64_t S = (((int64_t)t->b * 256) / len) * 256, D = (((int64_t)t->d * 256) / len) * 256;
  int64_t u = ((S + D) >> 2) + 0x4000, v = 0x4000 - ((S - D) >> 2);
  int64_t a = t->a, b = t->b, c = t->c, d = t->d;
  t->tx = c32(t->tx + ((c * v + a * u) >> 16));
  t->ty = c32(t->ty + ((d * v + b * u) >> 16));
  t->a = c32((c * S - a * D) >> 16);
  t->b = c32((d * S - b * D) >> 16);
  t->c = c32((-c * D - a * S) >> 16);
  t->d = c32((-d * D - b * S) >> 16);
}

// Uses the inverse transform to find the ramp coordinate of the bottom-left pixel and its change
// per column and row. With a = 0x400 and b = c = 0, t8.a is 0x40000 (4.0) and its inverse 0x4000,
// so each column advances one entry of a 256-word ramp.
int ComplexFill_linearFill(Wasp_Bitmap *target, int32_t a, int32_t b, int32_t c, int32_t d,
                           int32_t tx, int32_t ty, int32_t left, int32_t bottom,
                           const Wasp_Bitmap *ramp, int linear, int dither, int) {
  int fmt = target->format;
  if (fmt != Pixel_Format_g8 && fmt != Pixel_Format_b5g6r5 && fmt != Pixel_Format_b5g6r5_alt)
    return Error_Wasp_UnsupportedFormat;
  // The circular and square cores are not built yet.
  if (!linear) return Error_Wasp_UnsupportedFormat;
  if (!ramp || ramp->width < 2 || (ramp->width != 2 && ramp->width < 256))
    return Error_BadArgument;
  Wasp_Transform t8 = {c32((int64_t)a * 256), c32((int64_t)b * 256), c32((int64_t)c * 256),
                       c32((int64_t)d * 256), tx, ty},
                 ti;
  Wasp_Transform_inverse(&ti, &t8);
  const int64_t x = (int64_t)left * 256, y = (int64_t)bottom * 256;
  __int128 u = ((__int128)ti.a * x + (__int128)ti.c * y + 0x8000) >> 16;
  u += (__int128)ti.tx * 256;
  // Bounds u so that multiplying by 256 stays within 2^58 and fits 64 bits.
  const __int128 lim = (__int128)1 << 50;
  u = u < -lim ? -lim : u > lim ? lim : u;
  const int64_t u0 = (int64_t)u * 256, du = ti.a, dRow = ti.c;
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
    // diff may borrow across fields, but modulo 2^32 the sum equals first × (32 - i) + second × i
    // in each field, so the borrows cancel. Blue from 0 to 31 at i = 16 gives 496 >> 5 = 15.
    uint32_t base = spread(words[0]) * 32, diff = spread(words[1]) - spread(words[0]);
    if (!dither)
      walk<uint16_t>(target, u0, du, dRow, [&](int32_t, int32_t, int64_t uu) {
        return fold(((base + diff * (uint32_t)idx5(uu)) >> 5) & 0x07E0F81F);
      });
    else
      walk<uint16_t>(target, u0, du, dRow, [&](int32_t k, int32_t i, int64_t uu) {
        uint32_t v = base + diff * (uint32_t)idx5(uu);
        // Bit 21 is green's lowest fraction bit; the shift below would move it to bit 20, which
        // ditherFold reads as red's overflow.
        v &= ~((1u << 10) | (1u << 21));
        v >>= 1;
        // The pattern is indexed by position from the origin, not within the target, so windows
        // drawn separately join without a seam; & 31 maps -1 to 31.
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

void ComplexFill_LinearBitmap_destroy(void *descV, Wasp_Bitmap *bitmap) {
  ComplexFill_LinearDesc *desc = (ComplexFill_LinearDesc *)descV;
  if (!bitmap) return;
  ComplexFill_CacheHandle *hd = desc->handle;
  if (hd && bitmap == hd->bitmap) {
    ImageCache_removeReference(desc->owner, &hd->entry);
    return;
  }
  // A view or an uncached bitmap. A view points into the cached pixels, so it is destroyed before
  // the reference is dropped.
  Wasp_Bitmap_destroy(bitmap);
  if (hd && hd->bitmap) ImageCache_removeReference(desc->owner, &hd->entry);
}

void ComplexFill_LinearAlpha_destroy(void *desc, Wasp_Bitmap *bitmap) {
  ComplexFill_LinearBitmap_destroy(desc, bitmap);
}
