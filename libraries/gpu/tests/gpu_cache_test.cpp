#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "libraries/gpu/gpu_slot.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

const uint32_t MiB = 1024 * 1024;

// Cache items without host objects, as the cache sees them.
class GpuCacheTest : public GpuTest {
 protected:
  Gpu_Texture *item(uint32_t size, const char *name = nullptr) {
    Gpu_Texture *t = (Gpu_Texture *)Pal_Mem_calloc(1, sizeof *t);
    Gpu_Cache_initialiseItem(&t->header, Gpu_CacheKind_Texture, (int)size, name);
    return t;
  }
  // Fills the cache with count unreferenced items of size bytes, oldest
  // first (eviction then frees them).
  std::vector<Gpu_Texture *> fill(int count, uint32_t size) {
    std::vector<Gpu_Texture *> items;
    for (int i = 0; i < count; i++) {
      items.push_back(item(size));
      items.back()->header.referenceCount = 0;
      Gpu_Cache_encacheItem(&state->cache, &items.back()->header);
    }
    return items;
  }
  Gpu_Cache &cache() { return state->cache; }
};

TEST_F(GpuCacheTest, BudgetLimitAndEviction) {
  struct Case {
    const char *what;
    uint32_t budget, limit;
    int useLimit;
    int answer;
    uint32_t inUseAfter; // before the request is encached
    int evicted;
  } cases[] = {
      {"evicts down to the budget", 20 * MiB, 20 * MiB, 1, 1, 16 * MiB, 1},
      {"granted within the limit", 20 * MiB, 30 * MiB, 1, 1, 18 * MiB, 0},
      {"the limit is not used without asking", 20 * MiB, 30 * MiB, 0, 1, 16 * MiB, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cache().budget = c.budget;
    cache().limit = c.limit;
    std::vector<Gpu_Texture *> items = fill(9, 2 * MiB); // 18 MiB
    Gpu_addTextureRef(items[0]);                         // the oldest survives eviction
    EXPECT_EQ(Gpu_Cache_clearSpace(&cache(), 4 * MiB, c.useLimit), c.answer);
    EXPECT_EQ(cache().inUse, c.inUseAfter);
    EXPECT_EQ(Gpu_isCachedTexture(items[0]), c.evicted ? 0 : 1);
    Gpu_Texture *request = item(4 * MiB);
    Gpu_Cache_encacheItem(&cache(), &request->header);
    if (!c.evicted) {
      EXPECT_EQ(cache().budget, 22 * MiB); // the budget follows what was granted
    }
    if (c.evicted) Gpu_destroyTexture(items[0]); // its holder frees the evicted record
    Gpu_Cache_finalise(&cache());
    EXPECT_EQ(DblList_count(&cache().live), 0);
  }
}

TEST_F(GpuCacheTest, LockedItemsAreNeverEvicted) {
  std::vector<Gpu_Texture *> items = fill(3, MiB);
  Gpu_lockTexture(items[0]);
  EXPECT_EQ(Gpu_Cache_evictLast(&cache(), 0), 1);
  EXPECT_TRUE(Gpu_isCachedTexture(items[0]));
  EXPECT_EQ(cache().inUse, 2 * MiB);
  Gpu_lockTexture(items[2]);
  EXPECT_EQ(Gpu_Cache_evictLast(&cache(), 0), 0); // only locked items are left
  cache().budget = MiB;
  EXPECT_EQ(Gpu_Cache_clearSpace(&cache(), MiB, 0), 0);
  Gpu_unlockTexture(items[0]);
  Gpu_unlockTexture(items[0]); // not below 0
  EXPECT_FALSE(Gpu_isLockedTexture(items[0]));
  // Binding moves an item to the head; the tail is evicted first.
  Gpu_unlockTexture(items[2]);
  Gpu_Cache_touch(&cache(), &items[0]->header);
  EXPECT_EQ(cache().live.first, &items[0]->header.links);
  EXPECT_EQ(Gpu_Cache_evictLast(&cache(), 0), 1);
  EXPECT_TRUE(Gpu_isCachedTexture(items[0]));
  EXPECT_EQ(cache().live.last, &items[0]->header.links);
  EXPECT_EQ(DblList_count(&cache().live), 1);
}

// A host failure lowers the budget to what is in use, so the retry makes
// room for the request.
TEST_F(GpuCacheTest, HostFailureMakesRoomForTheRetry) {
  std::vector<Gpu_Texture *> items = fill(6, 2 * MiB); // 12 MiB
  Gpu_Cache_failure(&cache(), 4 * MiB);
  EXPECT_EQ(cache().lastFailure, 16 * MiB);
  EXPECT_EQ(cache().budget, 12 * MiB);
  EXPECT_EQ(Gpu_Cache_clearSpace(&cache(), 4 * MiB, 0), 1);
  EXPECT_EQ(cache().inUse, 8 * MiB);
}

TEST_F(GpuCacheTest, NamedItemsStayFindable) {
  Gpu_beginTextureUpdate();
  std::vector<uint16_t> colour(16 * 16, 0xF800);
  Gpu_Texture *named = Gpu_createTexture(colour.data(), nullptr, 16, 16, 16, 16, 0, 0, "tile");
  ASSERT_NE(named, nullptr);
  Gpu_endTextureUpdate();
  Gpu_destroyTexture(named);
  EXPECT_EQ(named->header.referenceCount, 0);
  EXPECT_TRUE(Gpu_isCachedTexture(named)); // the only item, at the head
  EXPECT_EQ(Gpu_findTexture("tile"), named);
  EXPECT_EQ(named->header.referenceCount, 1);
  EXPECT_EQ(Gpu_findTexture("other"), nullptr);
  EXPECT_EQ(Gpu_findTexture(nullptr), nullptr);
  EXPECT_EQ(Gpu_findVertexBuffer("tile"), nullptr); // the kind must match
  Gpu_destroyTexture(named);
  // Eviction destroys an unreferenced named record.
  Gpu_beginTextureUpdate();
  EXPECT_EQ(Gpu_Cache_evictLast(&cache(), 0), 1);
  Gpu_endTextureUpdate();
  EXPECT_EQ(Gpu_findTexture("tile"), nullptr);
  EXPECT_EQ(cache().inUse, 0u);
}

// Releasing the last reference outside a frame keeps the host image until
// the next bracket begins; inside one it goes at once.
TEST_F(GpuCacheTest, DeferredDeletes) {
  std::vector<uint16_t> colour(16 * 16, 0x001F);
  Gpu_beginTextureUpdate();
  Gpu_Texture *outside = Gpu_createTexture(colour.data(), nullptr, 16, 16, 16, 16, 0, 0, nullptr);
  Gpu_Texture *inside = Gpu_createTexture(colour.data(), nullptr, 16, 16, 16, 16, 0, 0, nullptr);
  ASSERT_TRUE(outside && inside);
  GLuint outsideImage = outside->hostImage, insideImage = inside->hostImage;
  Gpu_endTextureUpdate();

  Gpu_destroyTexture(outside);
  EXPECT_EQ(DblList_count(&cache().deleted), 1);
  EXPECT_EQ(cache().inUse, (uint32_t)inside->header.size);
  Gpu_beginTextureUpdate();
  EXPECT_EQ(DblList_count(&cache().deleted), 0);
  EXPECT_FALSE(glIsTexture(outsideImage));
  EXPECT_TRUE(glIsTexture(insideImage));
  Gpu_destroyTexture(inside);
  EXPECT_EQ(DblList_count(&cache().deleted), 0);
  EXPECT_FALSE(glIsTexture(insideImage));
  Gpu_endTextureUpdate();
  EXPECT_EQ(cache().inUse, 0u);
}

TEST_F(GpuCacheTest, StateSettings) {
  // Defaults recorded in the properties.
  EXPECT_EQ(Gpu_isEnabled(), 1);
  EXPECT_EQ(Gpu_isOffscreenRenderingSupported(), 1);
  EXPECT_EQ(cache().budget, 0x1400000u);
  EXPECT_EQ(cache().limit, 0x1400000u);
  // A second start keeps the first state.
  state->enabled = 0;
  EXPECT_EQ(Gpu_initialise(ctx), 0);
  EXPECT_EQ(Gpu_slot(ctx)->gpu, state);
  EXPECT_EQ(Gpu_isEnabled(), 0);
  // Blocking counts and never goes below zero.
  EXPECT_EQ(Gpu_areUpdatesBlocked(), 0);
  Gpu_unblockUpdates();
  Gpu_blockUpdates();
  Gpu_blockUpdates();
  Gpu_unblockUpdates();
  EXPECT_EQ(Gpu_areUpdatesBlocked(), 1);
  Gpu_unblockUpdates();
  EXPECT_EQ(Gpu_areUpdatesBlocked(), 0);
  Gpu_unblockUpdates();
  EXPECT_EQ(state->updateBlockCount, 0);
  // Update boxes clip the host; empty ones switch clipping off.
  struct {
    BoundingBox box;
    bool clip;
  } boxes[] = {{{0, 0, 1, 1}, true}, {{5, 5, 5, 9}, false}, {{5, 5, 9, 5}, false}};
  Gpu_beginRendering();
  for (const auto &b : boxes) {
    Gpu_setBoundingBox(&b.box);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, b.clip);
    BoundingBox got;
    Gpu_getBoundingBox(&got);
    EXPECT_EQ(got.x1, b.box.x1);
  }
  GLint scissor[4];
  Gpu_setBoundingBox(&boxes[0].box);
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  EXPECT_EQ(scissor[2], 1);
  EXPECT_EQ(scissor[3], 1);
  Gpu_setBoundingBox(nullptr);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  Gpu_endRendering();
  // Model lists own their nodes only.
  DblList list;
  DblList_initialise(&list);
  Gpu_Model a = {}, b = {};
  Gpu_appendModelToList(&a, &list);
  Gpu_appendModelToList(&b, &list);
  Gpu_appendModelToList(nullptr, &list);
  EXPECT_EQ(DblList_count(&list), 2);
  EXPECT_EQ(((Gpu_ModelNode *)list.last)->model, &b);
  Gpu_clearModelList(&list);
  Gpu_clearModelList(&list);
  Gpu_clearModelList(nullptr);
  EXPECT_EQ(list.first, nullptr);
}

TEST_F(GpuCacheTest, UploadBuffers) {
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  EXPECT_EQ(Gpu_getImageUploadBuffers(0, 10, 96, 0, &colour, &alpha), 8);
  EXPECT_EQ(colour, nullptr);
  EXPECT_EQ(alpha, nullptr);
  ASSERT_EQ(Gpu_getImageUploadBuffers(100, 20, 96, 0, &colour, &alpha), 0);
  EXPECT_EQ(colour->width, 128);
  EXPECT_EQ(colour->height, 32);
  EXPECT_EQ(colour->stride, 256);
  EXPECT_EQ(colour->format, Pixel_Format_b5g6r5);
  EXPECT_EQ(alpha->stride, 128);
  EXPECT_EQ(alpha->format, Pixel_Format_g8);
  Gpu_releaseImageUploadBuffers(colour, alpha);
  ASSERT_EQ(Gpu_getImageUploadBuffers(100, 20, 96, 1, &colour, nullptr), 0);
  EXPECT_EQ(colour->width, 100);
  Gpu_releaseImageUploadBuffers(colour, nullptr);
  // Too large for the host.
  EXPECT_EQ(Gpu_getImageUploadBuffers(1 << 20, 10, 96, 0, &colour, &alpha), 1);
  EXPECT_EQ(colour, nullptr);
}

TEST_F(GpuCacheTest, TextureSizes) {
  struct {
    int in, out;
  } cases[] = {{17, 32}, {16, 16}, {1, 16}, {0, 16}, {1000, 1024}, {1 << 20, 0}};
  for (const auto &c : cases) {
    int w = c.in, h = c.in;
    Gpu_getValidTextureSize(&w, &h);
    EXPECT_EQ(w, c.out) << c.in;
    EXPECT_EQ(h, c.out) << c.in;
  }
  Gpu_getValidTextureSize(nullptr, nullptr);
  Gpu_beginTextureUpdate();
  std::vector<uint16_t> colour(16, 0);
  EXPECT_EQ(Gpu_createTexture(colour.data(), nullptr, 1 << 20, 1, 1 << 20, 1, 0, 0, nullptr),
            nullptr);
  EXPECT_EQ(Gpu_createTexture(colour.data(), nullptr, 20, 1, 16, 1, 0, 0, nullptr), nullptr);
  Gpu_endTextureUpdate();
}

} // namespace

namespace {

int createAndRelease(void *) {
  static std::vector<uint16_t> colour(40 * 20, 0x1234);
  static std::vector<uint8_t> alpha(40 * 20, 0x80);
  Gpu_Texture *t = Gpu_createTexture(colour.data(), alpha.data(), 40, 20, 40, 20, 40, 20, "named");
  Gpu_Texture *plain = Gpu_createTexture(colour.data(), nullptr, 40, 20, 40, 20, 0, 0, nullptr);
  Gpu_VertexBuffer *vb = Gpu_createVertexBufferForTextureTiled(t, 0, 0, 8, 8, 30, 30, nullptr);
  int result = t != nullptr && plain != nullptr && vb != nullptr ? 0 : 1;
  Gpu_destroyVertexBuffer(vb);
  Gpu_destroyTexture(plain);
  Gpu_destroyTexture(t);
  // The named texture stays cached until evicted.
  while (Gpu_Cache_evictLast(&Gpu_getState()->cache, 0)) {
  }
  return result;
}

// Every allocation of texture and vertex-buffer creation may fail: the
// result is then a clean null and nothing is left allocated. (A failed name
// copy only leaves the texture unnamed, so such runs may succeed.)
TEST_F(GpuCacheTest, EveryAllocationFailureEndsCleanly) {
  Gpu_beginRendering();
  ASSERT_EQ(createAndRelease(nullptr), 0); // the scratch buffer is made once, here
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(createAndRelease, nullptr, Pal_Mem_Test_AllowRecovery,
                                      &report),
            0)
      << "allocation " << report.failedAt << " fault " << report.fault;
  EXPECT_GT(report.runs, 3u);
  Gpu_endRendering();
}

} // namespace
