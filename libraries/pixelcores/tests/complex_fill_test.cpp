// Complex fills over figures drawn on a screen: cache hits, views after a
// scroll, the misses counter, direct views, alpha sources without alpha,
// eviction and invalidation.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image_cache.h"
#include "libraries/images/complex_fill.h"
#include "libraries/images/images_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/tile.h"
#include "libraries/rasteriser/wasp.h"

namespace {

constexpr int32_t kRes = 96;

struct Source {
  Wasp_Bitmap *colour = nullptr;
  Wasp_Bitmap *alpha = nullptr; // null: no alpha plane
  int claims = 0, releases = 0;
  Source(int w, int h) {
    EXPECT_EQ(Wasp_Bitmap_create(&colour, w, h, Pixel_Format_b5g6r5, kRes), 0);
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++)
        ((uint16_t *)(colour->pixels + r * colour->stride))[c] =
            (uint16_t)(((c * 4) << 11) | ((r * 8) << 5) | ((r + c) & 1 ? 31 : 0));
  }
  ~Source() {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
  }
};

int claim(void *data, Wasp_Bitmap **out, int isAlpha) {
  Source *s = (Source *)data;
  s->claims++;
  *out = isAlpha ? s->alpha : s->colour;
  return 0;
}
void release(void *data, Wasp_Bitmap *, int) { ((Source *)data)->releases++; }

struct Fill {
  Kelda_Context *ctx = KeldaTest_context();
  Wasp_Screen *screen = nullptr;
  Source src;
  Wasp_Transform t = {0x20000, 0, 0, 0x20000, 0, 0};
  ComplexFill_TiledDesc d = {};
  Fill() : src(8, 6) {
    EXPECT_EQ(ComplexFill_initialise(ctx), 0);
    EXPECT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &screen, 64, 48, Pixel_Format_b5g6r5, kRes, 0),
              0);
    d.claim = claim;
    d.release = release;
    d.userData = &src;
    d.transform = &t;
    d.owner = ctx;
  }
  ~Fill() {
    ComplexFill_CacheHandle_invalidate(d.handle);
    Wasp_Screen_destroy(screen);
    ComplexFill_finalise(ctx);
    EXPECT_EQ(Images_slot(ctx)->imageCache, nullptr);
  }
  int create(BoundingBox area, Wasp_Bitmap **out, int alpha = 0) {
    int format = 0;
    BoundingBox extent = area;
    return (alpha ? ComplexFill_AlphaTiled_create : ComplexFill_BitmapTiled_create)(
        &d, &format, out, &area, &extent, 0, 0, screen, kRes);
  }
  // The same area rendered afresh.
  std::vector<uint16_t> fresh(BoundingBox area) {
    Wasp_Bitmap *b = nullptr;
    EXPECT_EQ(Wasp_Bitmap_create(&b, area.x1 - area.x0, area.y1 - area.y0, Pixel_Format_b5g6r5,
                                 100),
              0);
    EXPECT_EQ(Wasp_Bitmap_tile(src.colour, b, &t, area.x0, area.y0, d.tileMode, 0), 0);
    std::vector<uint16_t> v = pixels(b);
    Wasp_Bitmap_destroy(b);
    return v;
  }
  static std::vector<uint16_t> pixels(const Wasp_Bitmap *b) {
    std::vector<uint16_t> v;
    for (int r = 0; r < b->height; r++)
      for (int c = 0; c < b->width; c++)
        v.push_back(((const uint16_t *)(b->pixels + (ptrdiff_t)r * b->stride))[c]);
    return v;
  }
};

} // namespace

TEST(ComplexFill, SecondDrawReturnsTheCachedBitmap) {
  Fill f;
  BoundingBox area = {0, 0, 40, 30};
  Wasp_Bitmap *a = nullptr, *b = nullptr;
  ASSERT_EQ(f.create(area, &a), 0);
  ASSERT_NE(f.d.handle, nullptr);
  EXPECT_EQ(f.d.handle->bitmap, a);
  EXPECT_EQ(Fill::pixels(a), f.fresh(area));
  ComplexFill_BitmapTiled_destroy(&f.d, a);
  EXPECT_EQ(f.src.claims, 1);
  EXPECT_EQ(f.src.releases, 1);
  ASSERT_EQ(f.create(area, &b), 0);
  EXPECT_EQ(b, a);
  EXPECT_EQ(f.src.claims, 1); // nothing rendered
  ComplexFill_BitmapTiled_destroy(&f.d, b);
  EXPECT_EQ(f.d.handle->bitmap, a); // its pixels stay
  EXPECT_EQ(f.d.handle->entry.references, 0);
}

TEST(ComplexFill, ScrollInsideTheCachedAreaGivesAViewEqualToAFreshRender) {
  Fill f;
  Wasp_Bitmap *a = nullptr, *v = nullptr;
  ASSERT_EQ(f.create({0, 0, 40, 30}, &a), 0);
  ComplexFill_BitmapTiled_destroy(&f.d, a);
  // Scrolled by (4, 2) (whole source pixels at scale 2): same linear part,
  // a smaller area inside the old one.
  f.t.tx += 4;
  f.t.ty += 2;
  BoundingBox area = {5, 5, 25, 20};
  ASSERT_EQ(f.create(area, &v), 0);
  EXPECT_NE(v, a);
  EXPECT_EQ(v->width, 20);
  EXPECT_EQ(v->height, 15);
  EXPECT_EQ(f.src.claims, 1);
  EXPECT_EQ(Fill::pixels(v), f.fresh(area));
  EXPECT_EQ(f.d.handle->entry.references, 1);
  ComplexFill_BitmapTiled_destroy(&f.d, v);
  EXPECT_EQ(f.d.handle->entry.references, 0);
}

TEST(ComplexFill, FourMissesStopCachingUntilTheGeometryRepeats) {
  Fill f;
  std::vector<int> cached;
  for (int i = 0; i < 6; i++) {
    BoundingBox area = {0, 2 * i, 10, 2 * i + 1}; // never overlapping
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(f.create(area, &b), 0);
    cached.push_back(f.d.handle->bitmap != nullptr);
    EXPECT_EQ(Fill::pixels(b), f.fresh(area));
    ComplexFill_BitmapTiled_destroy(&f.d, b);
  }
  EXPECT_EQ(cached, (std::vector<int>{1, 1, 1, 1, 0, 0}));
  // Inside the last remembered area: caching resumes.
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(f.create({2, 10, 8, 11}, &b), 0);
  EXPECT_NE(f.d.handle->bitmap, nullptr);
  EXPECT_EQ(f.d.handle->misses, 0);
  ComplexFill_BitmapTiled_destroy(&f.d, b);
}

TEST(ComplexFill, IdentityImageIsADirectViewHeldUntilDestroy) {
  Fill f;
  f.t = {0x10000, 0, 0, 0x10000, 4, 3};
  BoundingBox area = {5, 4, 10, 8}; // inside the image placed at (4, 3)
  int format = 0;
  BoundingBox extent = {4, 3, 12, 9}; // the image's own box
  Wasp_Bitmap *v = nullptr;
  ASSERT_EQ(ComplexFill_BitmapTiled_create(&f.d, &format, &v, &area, &extent, 0, 0, f.screen, kRes),
            0);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(f.d.handle->state & ComplexFill_State_Direct, 0u);
  EXPECT_EQ(f.d.heldSource, f.src.colour);
  EXPECT_EQ(f.src.releases, 0);
  // Column 1, row (3 + 6) - 8 = 1 of the source.
  EXPECT_EQ(v->pixels, f.src.colour->pixels + f.src.colour->stride + 2);
  ComplexFill_BitmapTiled_destroy(&f.d, v);
  EXPECT_EQ(f.src.releases, 1);
  EXPECT_EQ(f.d.heldSource, nullptr);
  // The next draw re-points the same view.
  BoundingBox next = {6, 4, 11, 8};
  Wasp_Bitmap *w = nullptr;
  ASSERT_EQ(ComplexFill_BitmapTiled_create(&f.d, &format, &w, &next, &extent, 0, 0, f.screen, kRes),
            0);
  EXPECT_EQ(w, v);
  EXPECT_EQ(w->pixels, f.src.colour->pixels + f.src.colour->stride + 4);
  ComplexFill_BitmapTiled_destroy(&f.d, w);
  EXPECT_EQ(f.src.releases, 2);
}

// A transform in units of 0x10000 an inch that comes to one source pixel a
// screen pixel at 96 dpi (its terms cut short, as a tree's are) copies the
// picture as it is, with no smoothing: the resolution scaling rounds.
TEST(ComplexFill, ATransformInInchesThatComesToOnePixelAPixelCopiesThePicture) {
  Fill f;
  f.src.colour->resolution = 0x10000;
  const int32_t perPixel = (int32_t)((0x10000LL << 16) / kRes); // 44739242, a hair short
  for (int32_t at : {0, 3}) {
    SCOPED_TRACE(at);
    f.t = {perPixel, 0, 0, perPixel, (int32_t)((int64_t)at * 0x10000 / kRes), 0};
    f.d.nominalResolution = 0x10000;
    f.d.useResolution = 1;
    f.d.flags = 1; // smoothing asked for wherever the map is not one to one
    f.d.noDirect = 1;
    BoundingBox area = {at, 0, at + 8, 6};
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(f.create(area, &b), 0);
    ASSERT_NE(b, nullptr);
    std::vector<uint16_t> got = Fill::pixels(b);
    ComplexFill_BitmapTiled_destroy(&f.d, b);
    f.t = {0x10000, 0, 0, 0x10000, at, 0};
    EXPECT_EQ(got, f.fresh(area));
  }
}

TEST(ComplexFill, FiguresDrawFillsAndAnAlphaWithoutAlphaPlaneIsOpaque) {
  Fill f;
  Wasp_Figure fig = {};
  fig.shapeKind = Wasp_FigureShape_Screen;
  fig.colourKind = Wasp_FigureSource_Provider;
  fig.colour.provider = {ComplexFill_BitmapTiled_create, ComplexFill_BitmapTiled_destroy, &f.d};
  ComplexFill_TiledDesc alphaDesc = f.d;
  fig.alphaKind = Wasp_FigureSource_Provider;
  fig.alpha.provider = {ComplexFill_AlphaTiled_create, ComplexFill_AlphaTiled_destroy, &alphaDesc};
  Unidisp_WaspContext dc = {};
  dc.screen = f.screen;
  ASSERT_EQ(Wasp_Figure_display(&fig, nullptr, nullptr, &dc), 0);
  EXPECT_EQ(alphaDesc.handle, nullptr); // no alpha plane: nothing made
  // Opaque: the screen holds exactly the tiled source.
  std::vector<uint16_t> want = f.fresh({0, 0, 64, 48});
  EXPECT_EQ(Fill::pixels(&f.screen->colour), want);
  rasterWritePng(&f.screen->colour, "complex_fill_tiled.png");

  // A nine-patch: the frame keeps its size, the middle repeats.
  ComplexFill_9PatchDesc p = {};
  int32_t margins[4] = {2, 2, 1, 1};
  p.claim = claim;
  p.release = release;
  p.userData = &f.src;
  p.owner = f.ctx;
  p.margins = margins;
  p.targetWidth = 30;
  p.targetHeight = 20;
  Wasp_Transform place = {0x10000, 0, 0, 0x10000, 10, 10};
  p.transform = &place;
  Wasp_Figure patch = {};
  patch.shapeKind = Wasp_FigureShape_Screen;
  patch.colourKind = Wasp_FigureSource_Provider;
  patch.colour.provider = {ComplexFill_Bitmap9Patch_create, ComplexFill_Bitmap9Patch_destroy, &p};
  patch.alphaKind = Wasp_FigureSource_Constant;
  patch.alpha.constant = {1, 255};
  ASSERT_EQ(Wasp_Figure_display(&patch, nullptr, nullptr, &dc), 0);
  auto px = [&](int x, int yUp) {
    return ((const uint16_t *)(f.screen->colour.pixels +
                               (ptrdiff_t)(47 - yUp) * f.screen->colour.stride))[x];
  };
  auto src = [&](int c, int rowDown) {
    return ((const uint16_t *)(f.src.colour->pixels + (ptrdiff_t)rowDown * f.src.colour->stride))[c];
  };
  EXPECT_EQ(px(10, 29), src(0, 0)); // top-left corner of the target
  EXPECT_EQ(px(39, 10), src(7, 5)); // bottom-right corner
  EXPECT_EQ(px(12, 28), src(2, 1)); // the middle starts after the margins
  EXPECT_EQ(px(16, 28), src(2, 1)); // ...and repeats with period 4
  EXPECT_EQ(px(18, 28), src(4, 1));
  rasterWritePng(&f.screen->colour, "complex_fill_9patch.png");
  ComplexFill_CacheHandle_invalidate(p.handle);
}

TEST(ComplexFill, EvictedHandlesInvalidateAndFinaliseWithoutStart) {
  Fill f;
  Wasp_Bitmap *a = nullptr;
  ASSERT_EQ(f.create({0, 0, 16, 16}, &a), 0);
  // Referenced: a maximum of 0 keeps it.
  ImageCache_setMaxSize(f.ctx, 0);
  EXPECT_EQ(f.d.handle->bitmap, a);
  ComplexFill_BitmapTiled_destroy(&f.d, a);
  ImageCache_setMaxSize(f.ctx, 1); // evicts the unreferenced bitmap
  EXPECT_EQ(f.d.handle->bitmap, nullptr);
  EXPECT_EQ(f.d.handle->state & ComplexFill_State_Cached, 0u);
  // The next draw renders again, uncached (the cache takes nothing), and
  // destroy frees it.
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(f.create({0, 0, 16, 16}, &b), 0);
  EXPECT_EQ(Fill::pixels(b), f.fresh({0, 0, 16, 16}));
  ComplexFill_BitmapTiled_destroy(&f.d, b);
  ImageCache_setMaxSize(f.ctx, ImageCache_DefaultMaxSize);
  ComplexFill_CacheHandle_invalidate(f.d.handle); // frees only the handle
  f.d.handle = nullptr;

  Kelda_Context other = {};
  ComplexFill_finalise(&other); // never started: nothing
  EXPECT_EQ(Images_slot(&other)->imageCache, nullptr);
}

TEST(ComplexFill, AllocationFailuresInCreateEndCleanly) {
  Fill f;
  auto work = [](void *data) -> int {
    Fill *fx = (Fill *)data;
    int before = fx->src.releases, claims = fx->src.claims;
    Wasp_Bitmap *b = nullptr;
    int err = fx->create({0, 0, 20, 10}, &b);
    if (fx->src.releases - before != fx->src.claims - claims) return -1; // claimed source kept
    ComplexFill_BitmapTiled_destroy(&fx->d, b);
    ComplexFill_CacheHandle_invalidate(fx->d.handle);
    fx->d.handle = nullptr;
    return err;
  };
  Pal_Mem_Test_Report r = {};
  EXPECT_EQ(Pal_Mem_Test_everyFailure(work, &f, Pal_Mem_Test_AllowRecovery, &r), 0)
      << r.failedAt << " fault " << r.fault;
}

TEST(ComplexFill, AnImageStretchedOverItsBoxGoesThroughTheScaler) {
  // Scaled 4 times onto exactly its own box, with the scaler allowed: the
  // result is interpolated (smoother than the nearest-pixel tiling) and
  // keeps the corners' colours.
  Fill f;
  f.t = {0x40000, 0, 0, 0x40000, 0, 0};
  f.d.flags = 4;
  f.d.noDirect = 1;
  BoundingBox area = {0, 0, 32, 24};
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(f.create(area, &b), 0);
  std::vector<uint16_t> scaled = Fill::pixels(b), nearest = f.fresh(area);
  EXPECT_NE(scaled, nearest);
  int differing = 0;
  for (size_t i = 0; i < scaled.size(); i++) differing += scaled[i] != nearest[i];
  EXPECT_GT(differing, 0);
  EXPECT_EQ(f.src.releases, 1);
  ComplexFill_BitmapTiled_destroy(&f.d, b);
}

// A long scroll over a page of many tiled fills: every step renders each
// fill afresh (the area leaves the cached one), yet the cache keeps to its
// limit and the engine's memory stays bounded by it.
TEST(ComplexFill, ALongScrollKeepsMemoryWithinTheCachesLimit) {
  Fill f;
  const size_t limit = 256 * 1024;
  ImageCache_setMaxSize(f.ctx, limit);
  std::vector<ComplexFill_TiledDesc> fills(24, f.d);
  std::vector<Wasp_Transform> transforms(fills.size(), f.t);
  for (size_t i = 0; i < fills.size(); i++) {
    transforms[i].tx = (int32_t)i * 3;
    fills[i].transform = &transforms[i];
    fills[i].handle = nullptr;
  }
  size_t base = Pal_Mem_Test_allocatedBytes(), peak = 0, cachePeak = 0;
  for (int step = 0; step < 60; step++) {
    for (size_t i = 0; i < fills.size(); i++) {
      // 160 x 120 pixels (38,400 bytes), 50 rows further down each step.
      BoundingBox area = {0, step * 50, 160, step * 50 + 120};
      BoundingBox extent = area;
      int format = 0;
      Wasp_Bitmap *b = nullptr;
      ASSERT_EQ(ComplexFill_BitmapTiled_create(&fills[i], &format, &b, &area, &extent, 0, 0,
                                               f.screen, kRes),
                0);
      if (step == 59 && i == 0) {
        // Still right after all that eviction.
        BoundingBox want = area;
        Wasp_Transform saved = f.t;
        f.t = transforms[0];
        EXPECT_EQ(Fill::pixels(b), f.fresh(want));
        f.t = saved;
      }
      ComplexFill_BitmapTiled_destroy(&fills[i], b);
      // A redraw inside it is a hit, which keeps the fill caching.
      BoundingBox inner = {10, step * 50 + 10, 150, step * 50 + 110};
      extent = inner;
      ASSERT_EQ(ComplexFill_BitmapTiled_create(&fills[i], &format, &b, &inner, &extent, 0, 0,
                                               f.screen, kRes),
                0);
      ComplexFill_BitmapTiled_destroy(&fills[i], b);
      size_t now = 0;
      ImageCache_getCurrentSize(f.ctx, &now);
      EXPECT_LE(now, limit) << step << " " << i;
      if (now > cachePeak) cachePeak = now;
      size_t used = Pal_Mem_Test_allocatedBytes();
      if (used > peak) peak = used;
    }
  }
  // The cache was used up to its limit, not bypassed.
  EXPECT_GT(cachePeak, limit - 2 * 160 * 120 * 2);
  // The cache's limit, one bitmap being drawn and the handles.
  EXPECT_LE(peak - base, limit + 160 * 120 * 2 + fills.size() * 1024);
  for (ComplexFill_TiledDesc &d : fills) ComplexFill_CacheHandle_invalidate(d.handle);
  ImageCache_setMaxSize(f.ctx, ImageCache_DefaultMaxSize);
}

// Real memory pressure: once the host refuses to grow the engine's heap,
// the heap asks the caches for room and the unreferenced cached fill goes,
// once; after the pressure the fill draws right again.
TEST(ComplexFill, AHandleEvictedUnderMemoryPressureIsEvictedOnceAndRedrawsRight) {
  Fill f;
  BoundingBox area = {0, 0, 40, 30};
  Wasp_Bitmap *a = nullptr;
  ASSERT_EQ(f.create(area, &a), 0);
  ComplexFill_BitmapTiled_destroy(&f.d, a);
  ASSERT_NE(f.d.handle->bitmap, nullptr);
  std::vector<void *> blocks;
  for (int i = 0; i < 256 && f.d.handle->bitmap != nullptr; i++) {
    void *p = Pal_Mem_malloc(512 * 1024);
    if (p == nullptr) break;
    blocks.push_back(p);
  }
  EXPECT_EQ(f.d.handle->bitmap, nullptr) << "evicted after " << blocks.size() << " blocks";
  EXPECT_EQ(f.d.handle->state & ComplexFill_State_Cached, 0u);
  for (void *p : blocks) Pal_Mem_free(p);
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(f.create(area, &b), 0);
  EXPECT_EQ(Fill::pixels(b), f.fresh(area));
  EXPECT_EQ(f.src.claims, 2); // rendered again
  ComplexFill_BitmapTiled_destroy(&f.d, b);
  EXPECT_NE(f.d.handle->bitmap, nullptr); // cached again
}
