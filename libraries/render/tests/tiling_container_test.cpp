// Thumbnail containers with the real worker: background rendering, pages
// loaded on demand, cancelling, retries and the image cache.
#include <string>

#include "libraries/images/image_cache.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/render/tests/tiling_fixture.h"

namespace {

// Script and record for both callbacks, which get it as their user pointer. Thumbnails and item
// tiles write to one log, so it also shows their order relative to each other. The arrays have 8
// entries, so a test may only have indices below 8 rendered.
struct Thumbs {
  std::string log; // T<index> renders, C<index> cancels, I item tiles
  // Number of renders that are still to fail, counted down by thumbRender.
  int fail[8] = {};
  // Pages that an on-demand request finds pending until their loaded entry is set.
  bool onDemandPage[8] = {};
  bool loaded[8] = {};
  int renders[8] = {};
};

// Plays the page source. A cancel is only logged; a page not yet loaded reports pending and
// returns success without a bitmap; anything else counts as a render, even one that is then made
// to fail.
int thumbRender(void *user, Tiling_Container *, int32_t index, int onDemand, int cancel,
                Wasp_Bitmap **bitmap, int *pending) {
  Thumbs *t = (Thumbs *)user;
  if (cancel) {
    t->log += "C" + std::to_string(index);
    return 0;
  }
  // Returns before the log is written, so a request that is left waiting shows neither as T nor in
  // the render count.
  if (onDemand && t->onDemandPage[index] && !t->loaded[index]) {
    *pending = 1;
    return 0;
  }
  t->log += "T" + std::to_string(index);
  t->renders[index]++;
  if (t->fail[index] > 0) {
    t->fail[index]--;
    return 16;
  }
  // At two bytes a pixel this makes a stride of 16 over 8 rows, the size the image cache test
  // counts on.
  return Wasp_Bitmap_create(bitmap, 8, 8, Pixel_Format_b5g6r5, 1);
}

int itemRender(void *user, Tiling_Item *, Wasp_Screen *, const Point *, const BoundingBox *) {
  ((Thumbs *)user)->log += "I";
  return 0;
}

class TilingThumbnails : public EngineThreads {
protected:
  Thumbs thumbs;
  Tiling_Container *container = nullptr;
  Tiling_Item *viewer = nullptr;
  // The base class comes first because it provides the context and the threads. The viewer gets an
  // extent and a window right away, so its own tiles are drawn during set-up.
  void SetUp() override {
    EngineThreads::SetUp();
    run([this] {
      ASSERT_EQ(ImageCache_initialise(ctx), 0);
      ASSERT_EQ(Tiling_Context_create(ctx), 0);
      ASSERT_EQ(Tiling_Context_setConfig(ctx, 64, 64, 20, 0, 0), 0);
      ASSERT_EQ(Tiling_Container_create(ctx, &thumbs, thumbRender, &container), 0);
      ASSERT_EQ(Tiling_Container_setNumThumbnailItems(container, 4), 0);
      ASSERT_EQ(Tiling_Item_create(ctx, &thumbs, itemRender, nullptr, &viewer), 0);
      BoundingBox e = {0, 0, 200, 200};
      Tiling_Item_setExtent(viewer, &e, 0x10000, 0x10000, 1);
      Tiling_Item_setWindow(viewer, &e);
    });
    // Drops the tiles drawn during set-up, so each test starts from an empty log.
    thumbs.log.clear();
  }
  // Takes things down in the reverse order of SetUp: the item that views the container, the
  // container, the tiling context and then the cache.
  void TearDown() override {
    run([this] {
      Tiling_Item_destroy(viewer);
      Tiling_Container_destroy(container);
      Tiling_Context_destroy(ctx);
      ImageCache_finalise(ctx);
    });
    EngineThreads::TearDown();
  }
  // Makes an item view one thumbnail. Tests read the log and the records straight after it, so
  // they rely on run() returning only once the background work is finished.
  void view(Tiling_Item *item, int32_t index, int onDemand) {
    run([&] { EXPECT_EQ(Tiling_Item_setContainerAndIndexViewed(item, container, index, onDemand), 0); });
  }
  Tiling_Thumbnail *rec(int i) { return container->records[i]; }
};

TEST_F(TilingThumbnails, ViewedThumbnailsRenderInTheBackground) {
  view(viewer, 1, 0);
  EXPECT_EQ(thumbs.log, "T1"); // only the viewed one; the item's tiles had been drawn
  Wasp_Bitmap *b = nullptr;
  int changed = 0;
  // The claim is paired with a release at once, as only the pointer's being non-null matters. The
  // changed flag then reports that the thumbnail has arrived since the item last asked.
  run([&] {
    Tiling_Item_claimThumbnail(viewer, &b);
    Tiling_Item_releaseThumbnail(viewer);
    Tiling_Item_getPendingArea(viewer, nullptr, &changed);
  });
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(viewer->state & Tiling_ItemState_ThumbnailMask,
            (uint32_t)(Tiling_ThumbState_Begun | Tiling_ThumbState_Done |
                       Tiling_ThumbState_Attempted | Tiling_ThumbState_Available));
  // A content change keeps the old thumbnail shown until the new one comes.
  run([&] { Tiling_Container_contentChange(container, 1, 0); });
  EXPECT_EQ(thumbs.renders[1], 2);
  EXPECT_NE(Tiling_Container_getThumbnail(container, 1), nullptr);
}

TEST_F(TilingThumbnails, ALoadedPageIsTheNextJob) {
  thumbs.onDemandPage[0] = true;
  view(viewer, 0, 1);
  EXPECT_EQ(rec(0)->onDemandState, Tiling_OnDemand_Waiting); // pending
  EXPECT_EQ(thumbs.renders[0], 0);
  // Another view with plenty of work, then the page arrives.
  Tiling_Item *busy = nullptr;
  // The new item asks for its tiles before the page is reported, all in one run, so T0 at the head
  // of the log shows the thumbnail overtaking work that was queued earlier.
  run([&] {
    ASSERT_EQ(Tiling_Item_create(ctx, &thumbs, itemRender, nullptr, &busy), 0);
    BoundingBox e = {0, 0, 640, 640}, w = {0, 0, 300, 300};
    Tiling_Item_setExtent(busy, &e, 0x10000, 0x10000, 1);
    Tiling_Item_setWindow(busy, &w);
    // Has to be set before the notification, or the callback would answer pending again.
    thumbs.loaded[0] = true;
    Tiling_Container_thumbnailOnDemandNotifyLoaded(container, 0);
  });
  ASSERT_FALSE(thumbs.log.empty());
  EXPECT_EQ(thumbs.log.substr(0, 2), "T0") << thumbs.log;
  EXPECT_NE(thumbs.log.find('I'), std::string::npos);
  EXPECT_NE(Tiling_Container_getThumbnail(container, 0), nullptr);
  EXPECT_EQ(rec(0)->onDemandState, Tiling_OnDemand_Idle);
  run([&] { Tiling_Item_destroy(busy); });
}

TEST_F(TilingThumbnails, TheRequestIsCancelledWhenTheLastOnDemandViewerLeaves) {
  thumbs.onDemandPage[2] = true;
  Tiling_Item *second = nullptr;
  // Has no render callback, since it is there only as a second viewer.
  run([&] { ASSERT_EQ(Tiling_Item_create(ctx, nullptr, nullptr, nullptr, &second), 0); });
  view(viewer, 2, 1);
  view(second, 2, 1);
  EXPECT_EQ(rec(2)->onDemandViewers, 2);
  run([&] { Tiling_Item_setContainerAndIndexViewed(viewer, nullptr, -1, 0); });
  EXPECT_EQ(thumbs.log, ""); // one on-demand viewer is left
  // Destroying an item counts as leaving, just like viewing a null container. It was the last
  // on-demand viewer, so the request is cancelled now and not before.
  run([&] { Tiling_Item_destroy(second); });
  EXPECT_EQ(thumbs.log, "C2");
}

TEST_F(TilingThumbnails, AFailedThumbnailIsRetried) {
  thumbs.fail[3] = 1;
  view(viewer, 3, 0);
  EXPECT_EQ(thumbs.renders[3], 1);
  EXPECT_EQ(Tiling_Container_getThumbnailFailed(container, 3), 1);
  // Gives the item new work to do, which must not bring the failed thumbnail back by itself.
  run([&] { Tiling_Item_setWindow(viewer, BoundingBox_getMax()); });
  EXPECT_EQ(thumbs.renders[3], 1); // not tried again by itself
  run([&] { Tiling_Container_retryIfFailed(container, 3); });
  EXPECT_EQ(thumbs.renders[3], 2);
  EXPECT_EQ(Tiling_Container_getThumbnailFailed(container, 3), 0);
  EXPECT_NE(Tiling_Container_getThumbnail(container, 3), nullptr);
}

TEST_F(TilingThumbnails, UnviewedThumbnailsWaitInTheImageCache) {
  view(viewer, 1, 0);
  ASSERT_EQ(thumbs.renders[1], 1);
  size_t before = 0, after = 0;
  ImageCache_getCurrentSize(ctx, &before);
  run([&] { Tiling_Item_setContainerAndIndexViewed(viewer, nullptr, -1, 0); });
  ImageCache_getCurrentSize(ctx, &after);
  // Here 16 x 8 + 32 = 160 bytes. Leaving moves the bitmap into the cache: the record still points
  // at it but no longer holds it.
  EXPECT_EQ(after - before, (size_t)(8 * 2 * 8 + 32)); // stride x height + 32
  EXPECT_NE(rec(1)->bitmap, nullptr);
  EXPECT_FALSE(rec(1)->held);
  // Coming back before any pressure: taken out again, not re-rendered.
  view(viewer, 1, 0);
  EXPECT_EQ(thumbs.renders[1], 1);
  EXPECT_TRUE(rec(1)->held);
  run([&] { Tiling_Item_setContainerAndIndexViewed(viewer, nullptr, -1, 0); });
  // Memory pressure evicts it; a returning viewer has it rendered again.
  size_t max = 0;
  ImageCache_getMaxSize(ctx, &max);
  // A limit of 0 throws the bitmap out at once and clears the record's pointer. The old limit is
  // put back before the viewer returns.
  run([&] { ImageCache_setMaxSize(ctx, 0); });
  EXPECT_EQ(rec(1)->bitmap, nullptr);
  run([&] { ImageCache_setMaxSize(ctx, max); });
  view(viewer, 1, 0);
  EXPECT_EQ(thumbs.renders[1], 2);
  EXPECT_NE(Tiling_Container_getThumbnail(container, 1), nullptr);
}

TEST_F(TilingThumbnails, RecordsGrowAndShrink) {
  struct Case {
    // The rows build on each other, as they resize one container. Capacity doubles when the count
    // reaches it, so 15 stays at 16 but 16 goes to 32; the last row shows that a smaller count
    // keeps the 64.
    int32_t count, capacity;
  } cases[] = {{4, 16}, {15, 16}, {16, 32}, {17, 32}, {40, 64}, {3, 64}};
  for (const Case &c : cases) {
    run([&] { EXPECT_EQ(Tiling_Container_setNumThumbnailItems(container, c.count), 0); });
    EXPECT_EQ(container->capacity, c.capacity) << c.count;
  }
  // A viewer beyond the count is held once the count includes it.
  view(viewer, 5, 0);
  // The loop left the count at 3, so index 5 has a record, thanks to the capacity, but is not
  // rendered yet.
  EXPECT_FALSE(rec(5)->held);
  EXPECT_EQ(thumbs.renders[5], 0);
  run([&] { Tiling_Container_setNumThumbnailItems(container, 6); });
  EXPECT_TRUE(rec(5)->held);
  EXPECT_EQ(thumbs.renders[5], 1);
  // Shrinking drops it even while viewed.
  run([&] { Tiling_Container_setNumThumbnailItems(container, 5); });
  // A count of 5 covers indices 0 to 4. The record itself stays, emptied, and can still be read.
  EXPECT_EQ(rec(5)->bitmap, nullptr);
  EXPECT_EQ(rec(5)->state, 0u);
}

} // namespace
