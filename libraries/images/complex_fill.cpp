// Complex fills of tiled and nine-patch bitmaps, their cache handles in the
// image cache, and the start and stop of the service.
#include "libraries/images/complex_fill.h"

#include "libraries/pixelcores/scalers.h"

#include <string.h>

#include "libraries/images/images_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/screen.h"

namespace {

void evictBitmap(Kelda_Context *, ComplexFill_CacheHandle *h) {
  // Clearing the pointer below makes a second eviction of the same handle do nothing.
  if (!h->bitmap) return;
  Wasp_Bitmap_destroy(h->bitmap); // frees the pixels only when it owns them
  h->bitmap = nullptr;
}

typedef void (*EvictFn)(Kelda_Context *, ComplexFill_CacheHandle *);
// By kind; every kind evicts the same way.
const EvictFn evict[6] = {evictBitmap, evictBitmap, evictBitmap,
                          evictBitmap, evictBitmap, evictBitmap};

void runEvict(Kelda_Context *owner, ComplexFill_CacheHandle *h) {
  // A kind outside the table evicts nothing, and its bitmap pointer stays as it was.
  if (h->kind >= 0 && h->kind < 6) evict[h->kind](owner, h);
}

// The callback that ComplexFill_clearImageCacheEntry registers with the cache. The cast needs the
// entry to lie at the start of the handle. Only the pixels go: the handle keeps its geometry and
// miss count, and create recognises the state by the null bitmap.
void do_evict(Kelda_Context *owner, ImageCache_Entry *entry) {
  ComplexFill_CacheHandle *h = (ComplexFill_CacheHandle *)entry;
  // Cleared so that ComplexFill_CacheHandle_invalidate does not evict the handle a second time.
  h->state &= ~ComplexFill_State_Cached;
  runEvict(owner, h);
}

inline int64_t absI(int64_t v) { return v < 0 ? -v : v; }
// v × f in 16.16, rounded to nearest.
inline int64_t mulRound(int64_t v, int64_t f) { return (int64_t)(((__int128)v * f + 0x8000) >> 16); }

// The caller's transform scaled by f (16.16), with the fine translation in
// 1/256 pixel and whole pixels in tx, ty: the terms are scaled by f × 256,
// then by 1/256, each step rounded to nearest, so that a transform in other
// units that comes to one pixel a pixel is exactly that (truncation left it
// a hair short, and the fill then smoothed a picture meant to be copied).
void scaleBy(const Wasp_Transform &in, int64_t f, Wasp_Transform *t, int64_t *fineX,
             int64_t *fineY) {
  // With f = 0x20000 (a factor of 2), in.a = 0x10000 becomes 0x2000000 and then 0x20000. in.tx = 5
  // becomes a fine value of 2560, which is 10 whole pixels.
  const int64_t f8 = f * 256;
  t->a = Pal_saturate32(mulRound(mulRound(in.a, f8), 0x100));
  t->b = Pal_saturate32(mulRound(mulRound(in.b, f8), 0x100));
  t->c = Pal_saturate32(mulRound(mulRound(in.c, f8), 0x100));
  t->d = Pal_saturate32(mulRound(mulRound(in.d, f8), 0x100));
  *fineX = mulRound(in.tx, f8);
  *fineY = mulRound(in.ty, f8);
  // The shift rounds down, so the remainder in the low 8 bits of the fine value is never negative,
  // also left of the origin.
  t->tx = Pal_saturate32(*fineX >> 8);
  t->ty = Pal_saturate32(*fineY >> 8);
}

// The fields both description kinds share, with what differs.
struct Request {
  // Points into the caller's description, as do heldSource and heldIsAlpha, so what create stores
  // here is what the matching destroy call finds later.
  ComplexFill_CacheHandle **handle;
  ComplexFill_ClaimFn claim;
  ComplexFill_ReleaseFn release;
  void *userData;
  int32_t nominalResolution;
  const Wasp_Transform *transform;
  Kelda_Context *owner;
  const BoundingBox *clip;
  // The source bitmap that a direct view points into; it stays claimed until destroy releases it.
  Wasp_Bitmap **heldSource;
  int32_t *heldIsAlpha;
  // Selects the nine-patch record over the tile fields. The group that does not apply stays zero.
  bool patch;
  // tiled
  int32_t useResolution, tileMode, noDirect, flags;
  // nine-patch
  Wasp_NinePatch record;
};

// Translation is left out on purpose: create allows for it by shifting the wanted area before it
// compares positions.
bool sameLinear(const Wasp_Transform &a, const Wasp_Transform &b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

// Produces the bitmap for one area in up to three stages: reuse what the handle has cached, else
// claim the source and show it directly, copy, scale, tile or patch it, then remember the result
// in a new handle. Success with a null *out is possible, for an empty area or an absent alpha
// source. The caller passes the bitmap back through destroy, which drops the cache reference taken
// here.
int create(Request &q, int isAlpha, int *format, Wasp_Bitmap **out, const BoundingBox *area,
           const BoundingBox *extent, int32_t originX, int32_t originY, Wasp_Screen *screen,
           int32_t screenResolution) {
  *out = nullptr;
  *q.heldSource = nullptr;
  *format = isAlpha ? Pixel_Format_g8 : Pixel_bestFormat(screen->colour.format);
  const int32_t kind = q.patch ? (isAlpha ? ComplexFill_Kind_PatchAlpha : ComplexFill_Kind_PatchBitmap)
                               : (isAlpha ? ComplexFill_Kind_TiledAlpha : ComplexFill_Kind_TiledBitmap);
  const int64_t w = (int64_t)area->x1 - area->x0, h = (int64_t)area->y1 - area->y0;
  // An empty area succeeds without a bitmap and leaves the handle untouched. The upper limits keep
  // the later casts to int32_t exact.
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return 0;
  // Positions are relative to the origin from here on, in coordinates whose y grows upwards.
  const int64_t left = (int64_t)area->x0 - originX, bottom = (int64_t)area->y0 - originY;
  BoundingBox E = *extent;
  if (q.clip) BoundingBox_intersect(&E, q.clip);
  const Wasp_Transform caller = q.transform ? *q.transform : *Wasp_Transform_getId();

  // Resolution scaling.
  Wasp_Transform T = caller;
  // The half pixel makes the later shift by 16 round the size of a copy to nearest when no
  // resolution scaling applies.
  int64_t fineX = (int64_t)caller.tx * 256 + 128, fineY = (int64_t)caller.ty * 256 + 128;
  // A patch scales whenever it has a nominal resolution; a tiled fill must also ask for it.
  bool scaling = q.patch ? q.nominalResolution >= 1
                         : (q.useResolution && q.nominalResolution > 0);
  if (scaling)
    scaleBy(caller, ((int64_t)screenResolution << 16) / q.nominalResolution, &T, &fineX, &fineY);
  // Taken before the source's own resolution can change T below. The next look-up happens before
  // its claim and can only compare against this form.
  const Wasp_Transform key = T;
  int32_t smooth = 0;
  // Smoothing applies only if asked for and if the transform is not one pixel to one pixel. Plain
  // mirroring counts as one to one, so it stays sharp.
  if (!q.patch && (q.flags & 1) &&
      !(absI(T.a) == 0x10000 && T.b == 0 && T.c == 0 && absI(T.d) == 0x10000))
    smooth = 1;

  // Look-up.
  ComplexFill_CacheHandle *hd = *q.handle, *refresh = nullptr;
  int32_t misses = 0;
  if (hd) {
    // Held during the look-up. On a hit it stays with the returned bitmap until destroy; on a miss
    // it is dropped below.
    ImageCache_addReference(q.owner, &hd->entry);
    // Counts this call as a miss in advance; hits reset it. A fill that changes every time goes
    // through 1, 2, 3 and then stays at ComplexFill_MaxMisses.
    misses = hd->misses + 1 <= 3 ? hd->misses + 1 : ComplexFill_MaxMisses;
    bool match = sameLinear(hd->key, T) &&
                 (q.patch ? memcmp(&hd->patch, &q.record, sizeof q.record) == 0
                          : hd->tileMode == q.tileMode && hd->smooth == smooth);
    if (match) {
      // If the transform and the area move together, the pixels are the same. Cached left 10 with
      // key.tx 100 matches a request for left 15 with T.tx 105, because l = 15 - 5 = 10.
      int64_t l = left - ((int64_t)T.tx - hd->key.tx), b = bottom - ((int64_t)T.ty - hd->key.ty);
      bool exact = l == hd->left && b == hd->bottom && w == hd->width && h == hd->height;
      bool inside = hd->left <= l && hd->bottom <= b && l + w <= (int64_t)hd->left + hd->width &&
                    b + h <= (int64_t)hd->bottom + hd->height;
      if (exact || inside) {
        if (!hd->bitmap) {
          // The geometry came back although its pixels were evicted or never cached, so the new
          // handle starts counting afresh and is cached again.
          misses = 0;
        } else if (hd->state & ComplexFill_State_Direct) {
          // A direct view points into a source that destroy has released, so it cannot be returned
          // as it is. The source is claimed again and the view is pointed at it.
          hd->misses = 0;
          refresh = hd;
        } else if (exact) {
          hd->misses = 0;
          // The cached bitmap itself is handed out, and the reference taken above stays with it.
          ImageCache_touch(q.owner, &hd->entry);
          *out = hd->bitmap;
          return 0;
        } else {
          Wasp_Bitmap *cached = hd->bitmap;
          int ps = Pixel_getSize(cached->format);
          // Rows count from the top while b counts from the bottom. In a cached area with bottom 0
          // and height 100, a request with b = 20 and h = 30 starts at row 100 - 50 = 50.
          int64_t col = l - hd->left, row = ((int64_t)hd->bottom + hd->height) - (b + h);
          Wasp_Bitmap *view = nullptr;
          // The view uses the cached pixels without copying them, so the cached bitmap must
          // outlive it. The reference kept on success ensures that.
          int err = Wasp_Bitmap_createFromPaddedBlock(
              &view, (int32_t)w, (int32_t)h, cached->format, cached->resolution,
              cached->pixels + row * cached->stride + col * ps, cached->stride);
          if (err) {
            // The handle survives this failure; only the reference of this call is given back.
            ImageCache_removeReference(q.owner, &hd->entry);
            return err;
          }
          hd->misses = 0;
          ImageCache_touch(q.owner, &hd->entry);
          *out = view;
          return 0;
        }
      }
    }
    if (!refresh) {
      // The reference goes first because the next call frees the handle. The description's pointer
      // is then cleared so that nothing reaches the freed memory.
      ImageCache_removeReference(q.owner, &hd->entry);
      ComplexFill_CacheHandle_invalidate(hd);
      *q.handle = nullptr;
      hd = nullptr;
    }
  }
  auto dropRefresh = [&]() {
    if (refresh) ImageCache_removeReference(q.owner, &refresh->entry);
  };

  // Claim the source.
  Wasp_Bitmap *src = nullptr;
  int err = q.claim(q.userData, &src, isAlpha);
  // A missing alpha source means the fill has no alpha, which is a success with a null *out. A
  // missing colour source is an error.
  if (err || !src) {
    dropRefresh();
    return err ? err : (isAlpha ? 0 : Error_BadArgument);
  }
  const int32_t srcRes = src->resolution;
  // A source made for another resolution than the nominal one needs its own scale, while its
  // position still follows the nominal one. With screen 180 and nominal 90 the factor is 2, but a
  // source of 180 is drawn at 1.
  if (srcRes != 0 && srcRes != q.nominalResolution && (q.patch || q.useResolution)) {
    int64_t keepX = T.tx, keepY = T.ty, fx, fy;
    scaleBy(caller, ((int64_t)screenResolution << 16) / srcRes, &T, &fx, &fy);
    T.tx = (int32_t)keepX;
    T.ty = (int32_t)keepY;
  }
  const int64_t W = src->width, H = src->height;
  Wasp_Bitmap *result = nullptr;
  bool direct = false, mayOffsetCopy = false, mayScale = false;
  int64_t offX = 0, offY = 0, scaledW = 0, scaledH = 0;
  uint32_t orientation = 0;

  if (!q.patch) {
    // Placement of one copy of the source.
    int64_t fx = fineX & 255, fy = fineY & 255;
    // The signed size of one copy; a mirrored one is negative. W = 100 with T.a = 0x8000 gives 50.
    int64_t X = (W * T.a + H * T.c + fx * 256) >> 16, Y = (W * T.b + H * T.d + fy * 256) >> 16;
    // Unrotated and quarter-turn transforms keep the edges of the copy on the pixel grid; others
    // go to tiling.
    bool aligned = (T.b == 0 && T.c == 0) || (T.a == 0 && T.d == 0);
    int64_t xmin = T.tx < T.tx + X ? T.tx : T.tx + X, xmax = T.tx < T.tx + X ? T.tx + X : T.tx;
    int64_t ymin = T.ty < T.ty + Y ? T.ty : T.ty + Y, ymax = T.ty < T.ty + Y ? T.ty + Y : T.ty;
    int64_t eL = (int64_t)E.x0 - originX, eR = (int64_t)E.x1 - originX;
    int64_t eB = (int64_t)E.y0 - originY, eT = (int64_t)E.y1 - originY;
    // True when one copy covers the whole extent, give or take a pixel on each side, so no
    // repetition is visible and the shortcuts below apply.
    if (aligned && xmin <= eL + 1 && ymin <= eB + 1 && xmax >= eR - 1 && ymax >= eT - 1) {
      int64_t aX = absI(X), aY = absI(Y);
      // The copy is stretched by the pixel it falls short on any side. Only xmin and ymax move
      // with it, because only these two are used for the offsets below.
      if (eL < xmin) xmin--, aX++;
      if (eR > xmax) aX++;
      if (eB < ymin) aY++;
      if (eT > ymax) ymax++, aY++;
      offX = left - xmin;
      // Measured downwards from the top of the copy, as bitmap rows are: ymax = 100, bottom = 20
      // and h = 30 give 50.
      offY = ymax - (bottom + h);
      bool unit = T.a == 0x10000 && T.d == 0x10000 && T.b == 0 && T.c == 0;
      int64_t col = left - T.tx, row = ((int64_t)T.ty + H) - (bottom + h);
      // A view must lie inside the source and cover the whole area.
      if (unit && aX == W && aY == H && !q.noDirect && src->format == *format && col >= 0 &&
          row >= 0 && W - col >= w && H - row >= h) {
        direct = true;
        // The view runs from the area's top left pixel to the source's far corner, so it can be
        // larger than w × h, and no pixels are copied.
        int ps = Pixel_getSize(src->format);
        uint8_t *first = src->pixels + row * src->stride + col * ps;
        if (refresh) {
          // The existing bitmap object is repointed, so the handle that caches it stays valid.
          Wasp_Bitmap_alterFromPaddedBlock(refresh->bitmap, (int32_t)(W - col), (int32_t)(H - row),
                                           src->format, 0x10000, first, src->stride);
          result = refresh->bitmap;
        } else {
          err = Wasp_Bitmap_createFromPaddedBlock(&result, (int32_t)(W - col), (int32_t)(H - row),
                                                  src->format, 0x10000, first, src->stride);
        }
      } else if (W > 1 && H > 1 && (q.flags & 4)) {
        // The signs of the two non-zero terms choose one of eight codes. Code 0, with T.a and T.d
        // positive, is the only one that allows a plain copy.
        if (T.b == 0 && T.c == 0)
          orientation = T.a > 0 ? (T.d > 0 ? 0 : 6) : (T.d > 0 ? 4 : 2);
        else
          orientation = T.b > 0 ? (T.c > 0 ? 5 : 3) : (T.c > 0 ? 1 : 7);
        // Same size, same format and no turn need no scaling. noDirect rules out this copy as well
        // as the view, and the scaler is tried then.
        mayOffsetCopy = aX == W && aY == H && orientation == 0 && src->format == *format &&
                        !q.noDirect;
        mayScale = !mayOffsetCopy;
        scaledW = aX;
        scaledH = aY;
      }
    }
  }
  if (refresh && !direct) {
    // The view can no longer be kept: start again without the handle.
    ImageCache_removeReference(q.owner, &refresh->entry);
    ComplexFill_CacheHandle_invalidate(refresh);
    *q.handle = nullptr;
    refresh = nullptr;
  }
  // A direct result points into the source, so the source is noted for destroy rather than
  // released here. All other results have pixels of their own, and their source is released as
  // soon as they are drawn.
  if (direct) {
    if (err) {
      if (q.release) q.release(q.userData, src, isAlpha);
      return err;
    }
    *q.heldSource = src;
    *q.heldIsAlpha = isAlpha;
    // The refreshed handle already has the right geometry and carries the reference taken at the
    // start, so no new one is made.
    if (refresh) {
      *out = result;
      return 0;
    }
  } else {
    err = Wasp_Bitmap_create(&result, (int32_t)w, (int32_t)h, *format, 100);
    if (!err) {
      // The scaler has cores for g8 alpha and for b5g6r5 colour into 16-bit
      // targets; other pairs, and windows it refuses, are tiled.
      const Scaler_Cores *cores = nullptr;
      if (mayScale && isAlpha && src->format == Pixel_Format_g8)
        cores = &Scaler_Cores_g8_Interpolated;
      else if (mayScale && !isAlpha && src->format == Pixel_Format_b5g6r5) {
        if (*format == Pixel_Format_b4g4r4x4)
          cores = &Scaler_Cores_b5g6r5_to_b4g4r4x4_Interpolated;
        else if (*format == Pixel_Format_b5g6r5 || *format == Pixel_Format_b5g6r5_alt)
          cores = &Scaler_Cores_b5g6r5_Interpolated;
      }
      bool done = false;
      if (!err && mayOffsetCopy) {
        Wasp_Bitmap_transferOffset(src, result, (int32_t)-offX, (int32_t)-offY);
        done = true;
      } else if (!err && cores && scaledW <= INT32_MAX && scaledH <= INT32_MAX) {
        Scaler_Request r = {};
        r.src = src->pixels;
        r.srcWidth = (int32_t)W;
        r.srcHeight = (int32_t)H;
        r.srcStride = src->stride;
        r.dst = result->pixels;
        // The request describes the whole scaled copy, and the offsets and dstWidth × dstHeight
        // select the window of it that lands in the result.
        r.scaledWidth = (int32_t)scaledW;
        r.scaledHeight = (int32_t)scaledH;
        r.dstStride = result->stride;
        r.xOffset = (int32_t)offX;
        r.yOffset = (int32_t)offY;
        r.dstWidth = (int32_t)w;
        r.dstHeight = (int32_t)h;
        r.flags = orientation;
        r.cores = cores;
        int scaled = Scaler_scale(&r, nullptr);
        // This code means the scaler declined the request, not that the fill failed; done stays
        // false and the tiling below draws it. Any other result is final.
        if (scaled != Error_BadArgument) {
          err = scaled;
          done = true;
        }
      }
      if (!err && !done) {
        if (q.patch)
          err = Wasp_Bitmap_9patch(src, result, &T, (int32_t)left, (int32_t)bottom, &q.record);
        else
          err = Wasp_Bitmap_tile(src, result, &T, (int32_t)left, (int32_t)bottom, q.tileMode,
                                 smooth);
      }
    }
    // Comes before the error check so that a failed fill gives the source back too.
    if (q.release) q.release(q.userData, src, isAlpha);
    if (err) {
      Wasp_Bitmap_destroy(result);
      return err;
    }
  }

  // Remember the geometry, and cache the pixels unless the fill keeps missing.
  ComplexFill_CacheHandle *n = (ComplexFill_CacheHandle *)Pal_Mem_calloc(1, sizeof *n);
  // Failing to allocate the handle does not fail the fill. The description then holds no handle,
  // and destroy frees the bitmap as an uncached one.
  if (n) {
    ComplexFill_clearImageCacheEntry(n);
    n->owner = q.owner;
    n->kind = kind;
    // The form from before the source's resolution was applied, which the next look-up can compute
    // again.
    n->key = key;
    n->left = (int32_t)left;
    n->bottom = (int32_t)bottom;
    n->width = (int32_t)w;
    n->height = (int32_t)h;
    n->tileMode = q.tileMode;
    n->smooth = smooth;
    // Carried over from the handle just thrown away; without this the count would restart with
    // every new handle.
    n->misses = misses;
    n->patch = q.record;
    n->bitmap = result;
    n->state = direct ? (uint32_t)ComplexFill_State_Direct : 0u;
    // Above 3 misses only the geometry is kept and the caller alone owns the pixels. Otherwise
    // they are cached at w × h bytes for alpha or twice that for colour. A direct view counts as 1
    // because its pixels belong to the source.
    if (misses > 3)
      n->bitmap = nullptr;
    else
      ComplexFill_encache(q.owner, kind, n,
                          direct ? 1 : (size_t)(w * h * (isAlpha ? 1 : 2)));
    *q.handle = n;
  }
  *out = result;
  return 0;
}

void destroy(ComplexFill_CacheHandle *hd, Kelda_Context *owner, ComplexFill_ReleaseFn release,
             void *userData, Wasp_Bitmap **heldSource, int32_t heldIsAlpha, Wasp_Bitmap *bitmap) {
  // Empty areas and absent alpha gave no bitmap, so there is nothing to give back.
  if (!bitmap) return;
  // Only direct views hold a source. Clearing the field keeps a second call from releasing it
  // twice.
  if (release && *heldSource) {
    release(userData, *heldSource, heldIsAlpha);
    *heldSource = nullptr;
  }
  // The cache keeps this bitmap for later fills; only the use of it ends.
  if (hd && bitmap == hd->bitmap) {
    ImageCache_removeReference(owner, &hd->entry);
    return;
  }
  Wasp_Bitmap_destroy(bitmap);
  // A different bitmap while the handle has one is a view into the cached pixels, so it goes
  // before the reference that keeps them. Without a cached bitmap no reference is dropped.
  if (hd && hd->bitmap) ImageCache_removeReference(owner, &hd->entry);
}

// The addresses taken here point into d, so the request is usable only as long as d is.
Request tiled(ComplexFill_TiledDesc *d) {
  Request q = {};
  q.handle = &d->handle;
  q.claim = d->claim;
  q.release = d->release;
  q.userData = d->userData;
  q.nominalResolution = d->nominalResolution;
  q.transform = d->transform;
  q.owner = d->owner;
  q.clip = d->clip;
  q.heldSource = &d->heldSource;
  q.heldIsAlpha = &d->heldIsAlpha;
  q.useResolution = d->useResolution;
  q.tileMode = d->tileMode;
  q.noDirect = d->noDirect;
  q.flags = d->flags;
  return q;
}

// The nine-patch record after fitting the margins into the target.
Request patched(ComplexFill_9PatchDesc *d) {
  Request q = {};
  q.handle = &d->handle;
  q.claim = d->claim;
  q.release = d->release;
  q.userData = d->userData;
  q.nominalResolution = d->nominalResolution;
  q.transform = d->transform;
  q.owner = d->owner;
  q.clip = d->clip;
  q.heldSource = &d->heldSource;
  q.heldIsAlpha = &d->heldIsAlpha;
  q.patch = true;
  int64_t m[4] = {0, 0, 0, 0};
  // Null margins count as four zeros, and negative ones as zero.
  for (int i = 0; i < 4 && d->margins; i++) m[i] = d->margins[i] < 0 ? 0 : d->margins[i];
  int64_t tw = d->targetWidth < 0 ? 0 : d->targetWidth, th = d->targetHeight < 0 ? 0 : d->targetHeight;
  // Entries 0 and 1 are limited by the target width, 2 and 3 by its height.
  for (int i = 0; i < 4; i++) m[i] = m[i] > (i < 2 ? tw : th) ? (i < 2 ? tw : th) : m[i];
  if (tw < m[0] + m[1]) {
    int64_t s = m[0] + m[1];
    // Margins that overlap share the target in proportion. 20 and 10 in a width of 20 give (400 +
    // 15) / 30 = 13, and the other takes the remaining 7, so the sum is exact. s cannot be 0,
    // since it is larger than tw.
    m[0] = (m[0] * tw + s / 2) / s;
    m[1] = tw - m[0];
  }
  if (th < m[2] + m[3]) {
    int64_t s = m[2] + m[3];
    m[2] = (m[2] * th + s / 2) / s;
    m[3] = th - m[2];
  }
  // The fitted values are also what the look-up compares, so different margins that fit to the
  // same result share a cached fill.
  q.record = {(int32_t)m[0], (int32_t)m[1], (int32_t)m[2], (int32_t)m[3], (int32_t)tw,
              (int32_t)th};
  return q;
}

} // namespace

/* ---- the service --------------------------------------------------------------------------- */

int ComplexFill_initialise(Kelda_Context *ctx) {
  // A non-null pointer marks the service as started. Starts are not counted, so one
  // ComplexFill_finalise ends it however often this was called.
  if (Images_slot(ctx)->complexFill) return 0;
  int err = ImageCache_initialise(ctx);
  if (err) return err;
  err = Scaler_initialise(&Images_slot(ctx)->scalerState);
  if (err) {
    ImageCache_finalise(ctx);
    return err;
  }
  Images_slot(ctx)->complexFill = Pal_Mem_malloc(16);
  if (!Images_slot(ctx)->complexFill) {
    // Each failure undoes the earlier steps in reverse order, so a failed start leaves neither the
    // scaler nor the cache running.
    Scaler_finalise(&Images_slot(ctx)->scalerState);
    ImageCache_finalise(ctx);
    return Error_OutOfMemory;
  }
  return 0;
}

void ComplexFill_finalise(Kelda_Context *ctx) {
  // Without a successful start nothing is stopped, so an extra call does no harm to the balance of
  // the image cache.
  if (!Images_slot(ctx)->complexFill) return;
  Pal_Mem_free(Images_slot(ctx)->complexFill);
  Images_slot(ctx)->complexFill = nullptr;
  Scaler_finalise(&Images_slot(ctx)->scalerState);
  ImageCache_finalise(ctx);
}

/* ---- kinds ------------------------------------------------------------------------------------ */

int ComplexFill_BitmapTiled_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                   BoundingBox *extent, int32_t originX, int32_t originY,
                                   Wasp_Screen *screen, int32_t screenResolution) {
  Request q = tiled((ComplexFill_TiledDesc *)desc);
  // The 0 asks for the colour plane, so the screen decides the format. The request is temporary,
  // but results are written through it into the description.
  return create(q, 0, format, out, area, extent, originX, originY, screen, screenResolution);
}

int ComplexFill_AlphaTiled_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                  BoundingBox *extent, int32_t originX, int32_t originY,
                                  Wasp_Screen *screen, int32_t screenResolution) {
  Request q = tiled((ComplexFill_TiledDesc *)desc);
  // The 1 asks for the alpha plane, which is always g8 and may be absent.
  return create(q, 1, format, out, area, extent, originX, originY, screen, screenResolution);
}

void ComplexFill_BitmapTiled_destroy(void *desc, Wasp_Bitmap *bitmap) {
  ComplexFill_TiledDesc *d = (ComplexFill_TiledDesc *)desc;
  // Reads the handle and held source that the create call left in this description, so the same
  // one must be passed to both.
  destroy(d->handle, d->owner, d->release, d->userData, &d->heldSource, d->heldIsAlpha, bitmap);
}

void ComplexFill_AlphaTiled_destroy(void *desc, Wasp_Bitmap *bitmap) {
  // heldIsAlpha in the description tells the release callback which plane it gets, so one function
  // serves both.
  ComplexFill_BitmapTiled_destroy(desc, bitmap);
}

int ComplexFill_Bitmap9Patch_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                    BoundingBox *extent, int32_t originX, int32_t originY,
                                    Wasp_Screen *screen, int32_t screenResolution) {
  // The margins are fitted anew on every call, so changes to the description take effect at the
  // next create.
  Request q = patched((ComplexFill_9PatchDesc *)desc);
  return create(q, 0, format, out, area, extent, originX, originY, screen, screenResolution);
}

int ComplexFill_Alpha9Patch_create(void *desc, int *format, Wasp_Bitmap **out, BoundingBox *area,
                                   BoundingBox *extent, int32_t originX, int32_t originY,
                                   Wasp_Screen *screen, int32_t screenResolution) {
  Request q = patched((ComplexFill_9PatchDesc *)desc);
  return create(q, 1, format, out, area, extent, originX, originY, screen, screenResolution);
}

void ComplexFill_Bitmap9Patch_destroy(void *desc, Wasp_Bitmap *bitmap) {
  ComplexFill_9PatchDesc *d = (ComplexFill_9PatchDesc *)desc;
  // Both description kinds end in the same routine, since views, cached bitmaps and held sources
  // follow the same rules.
  destroy(d->handle, d->owner, d->release, d->userData, &d->heldSource, d->heldIsAlpha, bitmap);
}

void ComplexFill_Alpha9Patch_destroy(void *desc, Wasp_Bitmap *bitmap) {
  ComplexFill_Bitmap9Patch_destroy(desc, bitmap);
}

/* ---- the cache handle ------------------------------------------------------------------------- */

int ComplexFill_encache(Kelda_Context *owner, int32_t kind, ComplexFill_CacheHandle *handle,
                        size_t size) {
  if (!handle) return 0;
  Wasp_Bitmap *bitmap = handle->bitmap;
  ComplexFill_clearImageCacheEntry(handle);
  handle->bitmap = bitmap;
  // kind, state and owner must be in place before the entry goes to the cache, because do_evict
  // relies on them.
  handle->kind = kind;
  handle->state |= ComplexFill_State_Cached;
  handle->owner = owner;
  ImageCache_addReference(owner, &handle->entry);
  int r = ImageCache_encache(owner, &handle->entry, size);
  // A result of 0 means that the entry was not cached.
  if (!r) {
    handle->state &= ~ComplexFill_State_Cached;
    handle->bitmap = nullptr; // the caller keeps and frees it
    // With the bitmap pointer already cleared, this finds nothing to destroy, and the pixels stay
    // with the caller.
    runEvict(owner, handle);
  }
  return r;
}

void ComplexFill_clearImageCacheEntry(ComplexFill_CacheHandle *handle) {
  // Must run before the entry is first given to the cache, since it names the function called on
  // eviction.
  ImageCache_clearEntry(&handle->entry, do_evict);
}

// Takes the handle out of the cache and frees it, so callers clear their own pointer afterwards.
// Pixels are evicted only if the handle is still marked as cached; otherwise its bitmap is left
// alone.
void ComplexFill_CacheHandle_invalidate(ComplexFill_CacheHandle *handle) {
  if (!handle) return;
  Kelda_Context *owner = handle->owner;
  CacheMan_lock(owner);
  if (handle->state & ComplexFill_State_Cached) {
    // The lock is released around the call into the cache. The flag is therefore tested again
    // afterwards, as do_evict may have cleared it and freed the pixels in the meantime.
    CacheMan_unlock(owner);
    ImageCache_decache(owner, &handle->entry);
    CacheMan_lock(owner);
    if (handle->state & ComplexFill_State_Cached) {
      handle->state &= ~ComplexFill_State_Cached;
      runEvict(owner, handle);
    }
  }
  // Freed while the lock is held; the owner was copied out beforehand because the unlock still
  // needs it.
  Pal_Mem_free(handle);
  CacheMan_unlock(owner);
}
