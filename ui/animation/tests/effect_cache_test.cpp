// The effect cache display client: when it keeps, holds and drops its
// image, how it reaches the image cache, and that a cached frame looks like
// an uncached one.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image_cache.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/rasteriser/squim.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/effects/effect_cache.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

// Draws an effect cache client frame by frame and checks how often its child had to draw: the
// child counts its renders, the manager records the calls it gets, and the screen's pixels show
// the result. Every test builds a Rig, which brings up the image cache, makes a child with a
// half-opaque patch, wraps it in an effect cache and adds a small screen. Frames go through
// render(), messages through send() and child updates through childChanged(); the tests then read
// the client's image, flags and cache entry directly.
struct Rig {
  Kelda_Context *ctx = KeldaTest_context();
  RecordingManager man;
  PatternClient content;
  UnidispClient *client = nullptr;
  Wasp_Screen *screen = nullptr;
  size_t savedMax = 0;
  explicit Rig(int flags = 2, int rotation = 0) {
    EXPECT_EQ(ImageCache_initialise(ctx), 0);
    ImageCache_getMaxSize(ctx, &savedMax);
    RecordingManager_init(&man);
    PatternClient_init(&content, 0, 0, 30, 20, 0x0000FF);
    content.rects.push_back({{5, 5, 15, 10}, 0x00FF00, 128});
    EXPECT_EQ(UnidispEffectCache_create(ctx, &content.base, &content.base, &man.base, flags, &client), 0);
    screen = TestScreen_create(ctx, 64, 48, Pixel_Format_b5g6r5, rotation, 0xFFFFFF);
  }
  ~Rig() {
    // The client goes first, while the image cache that may still list its image is up. The limit
    // is put back because some tests lower it to 0.
    UnidispClient_destroy(client);
    Wasp_Screen_destroy(screen);
    ImageCache_setMaxSize(ctx, savedMax);
    ImageCache_finalise(ctx);
  }
  UnidispEffectCache *cache() { return (UnidispEffectCache *)client->object; }
  // Draws one frame with the child's 30 by 20 area at the given origin, so other values of x and y
  // move the client without resizing it.
  int render(int x = 10, int y = 8, int opacity = 255, UnidispClient *via = nullptr) {
    IUnidispDisplayable *d =
        (IUnidispDisplayable *)UnidispClient_queryInterface(via ? via : client, iidUnidispDisplayable);
    Unidisp_WaspContext dc = {};
    Point o{x, y};
    BoundingBox box{x, y, x + 30, y + 20};
    return IUnidispDisplayable_render(d, &dc, screen, &o, &box, &box, nullptr, opacity);
  }
  int send(uint32_t word, intptr_t value, int32_t size = 0) {
    return Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), word,
                                value, size);
  }
  void childChanged() {
    // Plays the child reporting a change: the request goes to the cache client as the child's
    // manager, and the cache decides whether it travels on to the recording manager.
    BoundingBox b{0, 0, 5, 5};
    UnidispManager_updateClientArea(client, &content.base, &b, nullptr);
  }
};

// Largest difference of one 5-6-5 channel between two screens' pixels.
int maxStep(Wasp_Screen *a, Wasp_Screen *b) {
  int worst = 0;
  for (int y = 0; y < Wasp_Screen_getRotHeight(a); y++)
    for (int x = 0; x < Wasp_Screen_getRotWidth(a); x++) {
      // Pixels read as 0xRRGGBB, so the shifts keep the top 5, 6 and 5 bits of red, green and
      // blue. 0xFF0000 becomes 31, 0, 0 and 0xF70000 becomes 30, 0, 0: a step of 1.
      uint32_t p = TestScreen_pixel(a, x, y), q = TestScreen_pixel(b, x, y);
      int steps[3] = {(int)((p >> 19) & 31) - (int)((q >> 19) & 31), (int)((p >> 10) & 63) - (int)((q >> 10) & 63),
                      (int)((p >> 3) & 31) - (int)((q >> 3) & 31)};
      if (getenv("EFFECT_CACHE_DEBUG") && p != q) fprintf(stderr, "%d,%d %06x %06x\n", x, y, p, q);
      for (int s : steps) worst = s < 0 ? (-s > worst ? -s : worst) : (s > worst ? s : worst);
    }
  return worst;
}

} // namespace

TEST(EffectCache, InterfacesAndMessages) {
  Rig r;
  EXPECT_NE(UnidispClient_queryInterface(r.client, iidUnidispRefMan), nullptr);
  EXPECT_NE(UnidispClient_queryInterface(r.client, iidUnidispManClient), nullptr);
  EXPECT_NE(UnidispClient_queryInterface(r.client, iidUnidispGpu), nullptr);
  EXPECT_EQ(UnidispClient_queryInterface(r.client, iidUnidispShowing), nullptr);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(r.client, iidUnidispDisplayable);
  EXPECT_EQ(IUnidispDisplayable_getCapabilities(d), 1);
  Animatee *a = (Animatee *)UnidispClient_queryInterface(r.client, iidUnidispAnimatee);
  EXPECT_EQ(a->refCount, 0);
  EXPECT_EQ(r.send(83, 2, 4), 0); // a get is not handled here
  EXPECT_EQ(r.send(84, 2), 0);
  EXPECT_EQ(r.send(83, 2), 1);
  EXPECT_TRUE(r.man.calls.empty());
  UnidispClient *c = nullptr;
  EXPECT_EQ(UnidispEffectCache_create(r.ctx, &r.content.base, &r.content.base, &r.man.base, 2, nullptr), 16);
  // The refresh bit asks for a repaint at once, and is not stored.
  RecordingManager m2;
  RecordingManager_init(&m2);
  ASSERT_EQ(UnidispEffectCache_create(r.ctx, &r.content.base, &r.content.base, &m2.base, 14, &c), 0);
  EXPECT_EQ(m2.count("update"), 1);
  EXPECT_EQ(((UnidispEffectCache *)c->object)->flags, 14u); // stored as given
  UnidispClient_destroy(c);
}

TEST(EffectCache, KeepsItsImageWhileMovedAndDropsItOnRotation) {
  Rig r;
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(r.content.renders, 1);
  ASSERT_NE(r.cache()->image, nullptr);
  EXPECT_EQ(r.cache()->entry.size, (size_t)Wasp_Squim_getSize(r.cache()->image));
  ASSERT_EQ(r.render(20, 20), 0); // moved: same size and origin offset
  // Opacity is applied when the image is drawn and is not part of it, so a faded frame needs no
  // new image.
  ASSERT_EQ(r.render(12, 4, 128), 0);
  EXPECT_EQ(r.content.renders, 1);
  // This is the child's red at local 1,1 of the second frame; the third lays half-opaque red over
  // it, which leaves red. The child's 0x0000FF has red in the low byte, while the screen reads
  // back 0xFF0000.
  EXPECT_EQ(TestScreen_pixel(r.screen, 21, 21), 0xFF0000u);
  Wasp_Screen_setRotation(r.screen, 1);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(r.content.renders, 2);
  EXPECT_EQ(r.cache()->cachedRotation, 1);
  // An update of the child while not held drops the image and passes on.
  r.man.calls.clear();
  r.childChanged();
  EXPECT_EQ(r.cache()->image, nullptr);
  EXPECT_EQ(r.man.count("update"), 1);
}

TEST(EffectCache, CachedFrameMatchesTheChildDrawnDirectly) {
  for (int rotation : {0, 1, 2, -1}) {
    SCOPED_TRACE(rotation);
    Rig r(2, rotation);
    // The patch is made opaque so that the check at 20,15, local 10,7, can expect pure green with
    // no red mixed in.
    r.content.rects[1] = {{5, 5, 15, 10}, 0x00FF00, 255};
    Wasp_Screen *direct = TestScreen_create(r.ctx, 64, 48, Pixel_Format_b5g6r5, rotation, 0xFFFFFF);
    IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(&r.content.base, iidUnidispDisplayable);
    Point o{10, 8};
    // The area is smaller than the box on every side, so clipping is compared too: 11,9 is inside
    // the box but left of the area.
    BoundingBox box{10, 8, 40, 28}, area{12, 9, 35, 25};
    Unidisp_WaspContext dc = {};
    ASSERT_EQ(IUnidispDisplayable_render(d, &dc, direct, &o, &box, &area, nullptr, 255), 0);
    IUnidispDisplayable *cd = (IUnidispDisplayable *)UnidispClient_queryInterface(r.client, iidUnidispDisplayable);
    ASSERT_EQ(IUnidispDisplayable_render(cd, &dc, r.screen, &o, &box, &area, nullptr, 255), 0);
    ASSERT_NE(r.cache()->image, nullptr);
    EXPECT_LE(maxStep(direct, r.screen), 1);
    EXPECT_EQ(TestScreen_pixel(r.screen, 11, 9), 0xFFFFFFu); // outside the area
    EXPECT_EQ(TestScreen_pixel(r.screen, 20, 15), 0x00FF00u);
    // Drawn faded from the image: a uniform part matches the child faded.
    r.content.rects.resize(1);
    Wasp_Screen_clear(direct, Pixel_Format_r8g8b8x8, 0xFFFFFF);
    Wasp_Screen_clear(r.screen, Pixel_Format_r8g8b8x8, 0xFFFFFF);
    // The cached image still holds the green patch, as nothing told the cache that the child lost
    // it. This area starts at local x 20, right of the patch, so both drawings are plain red here.
    BoundingBox redOnly{30, 16, 40, 28};
    ASSERT_EQ(IUnidispDisplayable_render(d, &dc, direct, &o, &box, &redOnly, nullptr, 128), 0);
    ASSERT_EQ(IUnidispDisplayable_render(cd, &dc, r.screen, &o, &box, &redOnly, nullptr, 128), 0);
    EXPECT_LE(maxStep(direct, r.screen), 1);
    EXPECT_EQ(r.content.renders, 3); // one for the image, two drawn directly
    Wasp_Screen_destroy(direct);
  }
}

TEST(EffectCache, HoldKeepsTheOldImageUntilReleasedWithOneRepaint) {
  Rig r(14);
  EXPECT_EQ(r.man.count("update"), 1);
  ASSERT_EQ(r.render(), 0);
  Wasp_Squim *image = r.cache()->image;
  ASSERT_NE(image, nullptr);
  r.man.calls.clear();
  r.childChanged();
  r.childChanged();
  EXPECT_TRUE(r.man.calls.empty());
  EXPECT_EQ(r.cache()->flags & EffectCache_Pending, EffectCache_Pending);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(r.content.renders, 1);
  EXPECT_EQ(r.cache()->image, image);
  EXPECT_EQ(r.send(83, 14), 1); // still held
  EXPECT_TRUE(r.man.calls.empty());
  // Flags 2 end the hold: the two updates collected above become one repaint, the old image goes
  // and the pending mark is cleared. The same message sent again below finds nothing pending and
  // stays silent.
  EXPECT_EQ(r.send(83, 2), 1);
  EXPECT_EQ(r.man.count("update"), 1);
  EXPECT_EQ(r.cache()->image, nullptr);
  EXPECT_EQ(r.cache()->flags, 2u);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(r.content.renders, 2);
  EXPECT_EQ(r.send(83, 2), 1);
  EXPECT_EQ(r.man.count("update"), 1);
}

TEST(EffectCache, SurvivesEvictionAndImagesTheCacheRefuses) {
  Rig r;
  ASSERT_EQ(r.render(), 0);
  ASSERT_NE(r.cache()->image, nullptr);
  // Evicted by the image cache: the next frame builds a new image.
  ImageCache_setMaxSize(r.ctx, 0);
  // Eviction also clears the client's pointer, so the client is not left with a freed image.
  EXPECT_EQ(r.cache()->image, nullptr);
  // Too large for the cache: drawn for one frame and freed.
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(r.cache()->image, nullptr);
  EXPECT_EQ(TestScreen_pixel(r.screen, 11, 9), 0xFF0000u);
  ASSERT_EQ(r.render(), 0);
  // One render for the first image, one after the eviction and one because the refused image was
  // not kept. With the limit back, the fourth render's image stays.
  EXPECT_EQ(r.content.renders, 3);
  ImageCache_setMaxSize(r.ctx, r.savedMax);
  ASSERT_EQ(r.render(), 0);
  EXPECT_NE(r.cache()->image, nullptr);
  EXPECT_EQ(r.content.renders, 4);
}

TEST(EffectCache, WithoutTheCacheBitTheChildDrawsEveryFrame) {
  Rig r(4);
  ASSERT_EQ(r.render(), 0);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(r.content.renders, 2);
  EXPECT_EQ(r.cache()->image, nullptr);
}

namespace {
// A child that, while rendered into the cache's own screen, has the cache
// drawn once more elsewhere: that inner frame publishes its image first.
struct Reentrant {
  Rig *rig;
  int depth = 0;
  IUnidispDisplayable inner;
  Wasp_Squim *published = nullptr;
};
Reentrant *reentrant;
int reentrantRender(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                    const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change, int opacity) {
  Reentrant *re = (Reentrant *)object;
  int err = IUnidispDisplayable_render(&re->inner, dc, screen, origin, area, clip, change, opacity);
  // Only the outermost call draws again. The nested frame arrives here with depth 1 and skips this
  // branch, so the recursion ends after one level and the content is drawn twice in all.
  if (re->depth++ == 0) {
    re->rig->render();
    re->published = re->rig->cache()->image;
  }
  return err;
}
} // namespace

TEST(EffectCache, AnImagePublishedMeanwhileIsKept) {
  Rig r;
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(&r.content.base, iidUnidispDisplayable);
  Reentrant re{&r, 0, *d, nullptr};
  reentrant = &re;
  // The interface is changed in place, so the cache reaches the wrapper through the same pointer.
  // It is put back after the frame because re is destroyed before r, whose child must not keep
  // pointing at it.
  d->object = &re;
  d->render = reentrantRender;
  ASSERT_EQ(r.render(), 0);
  *d = re.inner;
  Wasp_Squim *kept = r.cache()->image;
  ASSERT_NE(kept, nullptr);
  // The outer frame finishes second and finds an image already there: it must keep the published
  // one and give up its own, or the listed entry would no longer belong to the image.
  EXPECT_EQ(kept, re.published);
  EXPECT_EQ(r.content.renders, 2);
  CacheMan_lock(r.ctx);
  EXPECT_EQ(r.cache()->entry.size, (size_t)Wasp_Squim_getSize(kept));
  CacheMan_unlock(r.ctx);
  // Evicting frees the one image that is listed; nothing leaks.
  ImageCache_setMaxSize(r.ctx, 0);
  EXPECT_EQ(r.cache()->image, nullptr);
}
