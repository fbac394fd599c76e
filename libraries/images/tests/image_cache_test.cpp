// The image cache: listing, eviction order, references, the size setting
// and the memory manager's calls under real allocation pressure.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image_cache.h"
#include "libraries/images/images_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

namespace {

// A cache record that counts its evictions and may own a block.
struct Record {
  ImageCache_Entry entry;
  int evicted = 0;
  void *block = nullptr;
};

void evictRecord(Kelda_Context *, ImageCache_Entry *e) {
  Record *r = (Record *)e;
  r->evicted++;
  Pal_Mem_free(r->block);
  r->block = nullptr;
}

struct Cache {
  Kelda_Context *ctx = KeldaTest_context();
  Cache() { EXPECT_EQ(ImageCache_initialise(ctx), 0); }
  ~Cache() {
    ImageCache_finalise(ctx);
    EXPECT_EQ(Images_slot(ctx)->imageCache, nullptr);
  }
  size_t current() {
    size_t n;
    ImageCache_getCurrentSize(ctx, &n);
    return n;
  }
  size_t maximum() {
    size_t n;
    ImageCache_getMaxSize(ctx, &n);
    return n;
  }
};

} // namespace

TEST(ImageCache, EvictsUnreferencedEntriesFromTheOldEndOnly) {
  Cache c;
  ImageCache_setMaxSize(c.ctx, 1000);
  for (int referenced : {0, 1}) {
    Record older, newer, big;
    for (Record *r : {&older, &newer, &big}) ImageCache_clearEntry(&r->entry, evictRecord);
    ASSERT_EQ(ImageCache_encache(c.ctx, &older.entry, 400), 1);
    ASSERT_EQ(ImageCache_encache(c.ctx, &newer.entry, 300), 1);
    EXPECT_EQ(ImageCache_encache(c.ctx, &older.entry, 999), 1); // already cached: unchanged
    EXPECT_EQ(c.current(), 700u);
    // With the older entry referenced, 800 more bytes need more than the
    // 300 that could be evicted.
    if (referenced) ImageCache_addReference(c.ctx, &older.entry);
    int r = ImageCache_encache(c.ctx, &big.entry, referenced ? 800 : 500);
    if (!referenced) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(older.evicted, 1);
      EXPECT_EQ(older.entry.size, 0u);
      EXPECT_EQ(newer.evicted, 0);
      EXPECT_EQ(c.current(), 800u);
    } else {
      EXPECT_EQ(r, 0); // not enough unreferenced bytes: nothing evicted
      EXPECT_EQ(older.evicted + newer.evicted, 0);
      EXPECT_EQ(c.current(), 700u);
      EXPECT_EQ(ImageCache_removeReference(c.ctx, &older.entry), 0);
    }
    // Too large for the maximum, and encache-or-evict frees at once.
    Record huge;
    ImageCache_clearEntry(&huge.entry, evictRecord);
    EXPECT_EQ(ImageCache_encacheOrEvict(c.ctx, &huge.entry, 1001), 0);
    EXPECT_EQ(huge.evicted, 1);
    for (Record *x : {&older, &newer, &big}) ImageCache_decache(c.ctx, &x->entry);
    EXPECT_EQ(c.current(), 0u);
  }
}

TEST(ImageCache, TouchOrderAndLoweringTheMaximum) {
  Cache c;
  ImageCache_setMaxSize(c.ctx, 1000);
  Record r[4];
  for (Record &x : r) {
    ImageCache_clearEntry(&x.entry, evictRecord);
    ASSERT_EQ(ImageCache_encache(c.ctx, &x.entry, 200), 1);
  }
  // Touching the newest or an unlisted entry changes nothing; touching the
  // oldest makes r[1] the oldest.
  Record loose;
  ImageCache_clearEntry(&loose.entry, evictRecord);
  ImageCache_touch(c.ctx, &r[3].entry);
  ImageCache_touch(c.ctx, &loose.entry);
  EXPECT_EQ(loose.entry.size, 0u);
  ImageCache_touch(c.ctx, &r[0].entry);
  ImageCache_addReference(c.ctx, &r[2].entry);
  // 800 listed; a maximum of 300 evicts r[1], r[3], then r[0]; r[2] stays,
  // referenced, though the size stays above the maximum.
  ImageCache_setMaxSize(c.ctx, 300);
  EXPECT_EQ(r[1].evicted, 1);
  EXPECT_EQ(r[3].evicted, 1);
  EXPECT_EQ(r[0].evicted, 1);
  EXPECT_EQ(r[2].evicted, 0);
  EXPECT_EQ(c.current(), 200u);
  EXPECT_EQ(c.maximum(), 300u);
  ImageCache_removeReference(c.ctx, &r[2].entry);
  ImageCache_decacheAndEvict(c.ctx, &r[2].entry);
  EXPECT_EQ(r[2].evicted, 1);
  ImageCache_decacheAndEvict(c.ctx, &r[2].entry); // unlisted: nothing
  EXPECT_EQ(r[2].evicted, 1);
}

TEST(ImageCache, MemoryManagerCallbackHonoursItsCost) {
  Cache c;
  Record a;
  ImageCache_clearEntry(&a.entry, evictRecord);
  ASSERT_EQ(ImageCache_encache(c.ctx, &a.entry, 500), 1);
  CacheMan_lock(c.ctx);
  int bytes = 100;
  EXPECT_EQ(ImageCache_Internal_evict(c.ctx, &bytes, 50), ImageCache_EvictionCost);
  EXPECT_EQ(ImageCache_Internal_evict(c.ctx, &bytes, CACHEMAN_ASK), ImageCache_EvictionCost);
  EXPECT_EQ(a.evicted, 0);
  EXPECT_EQ(ImageCache_Internal_evict(c.ctx, &bytes, CACHEMAN_COST_NOTHING), ImageCache_EvictionCost);
  EXPECT_EQ(a.evicted, 1);
  EXPECT_LE(bytes, 0);
  bytes = 10;
  EXPECT_EQ(ImageCache_Internal_evict(c.ctx, &bytes, CACHEMAN_COST_NOTHING), CACHEMAN_COST_NOTHING);
  CacheMan_unlock(c.ctx);
}

TEST(ImageCache, OnlyASizeSetWhileTheCacheExistsReachesIt) {
  Kelda_Context *ctx = KeldaTest_context();
  int ownStore = !ctx->properties, ownCallbacks = !ctx->propertyCallbacks;
  if (ownStore) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"imagecachetest");
  ASSERT_NE(ctx->properties, nullptr);
  if (ownCallbacks) {
    ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
  }
  // Set before the cache starts, as start-up does with the host's small
  // value: the cache keeps its own maximum, so that a decoded picture
  // larger than that value is still kept once released.
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_Image_Cache_Bytes", 0x80000, 0);
  ASSERT_EQ(ImageCache_initialise(ctx), 0);
  size_t max = 0;
  ImageCache_getMaxSize(ctx, &max);
  EXPECT_EQ(max, (size_t)ImageCache_DefaultMaxSize);
  // A second reference and its finalise keep the setting bound.
  ASSERT_EQ(ImageCache_initialise(ctx), 0);
  ImageCache_finalise(ctx);
  ASSERT_NE(Images_slot(ctx)->imageCache, nullptr);
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_Image_Cache_Bytes", 0x800000, 0);
  ImageCache_getMaxSize(ctx, &max);
  EXPECT_EQ(max, 0x800000u);
  ImageCache_finalise(ctx);
  EXPECT_EQ(Images_slot(ctx)->imageCache, nullptr);
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_Image_Cache_Bytes", 0, 0); // no cache: ignored
  if (ownCallbacks) Pal_Properties_finaliseCbHandlers(ctx);
  if (ownStore) {
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = nullptr;
  }
}
