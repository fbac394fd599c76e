// The message cache: its key hash, storage, locks, eviction oldest first,
// compaction, and memory given back to an allocation that needs it.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "libraries/dataproviders/drivers/message_cache.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/tests/scratch_heap.h"

namespace {

class MessageCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(heap.start(0));
    ctx = &heap.context;
    ASSERT_EQ(MessageCache_create(ctx, evicted, this, &cache), 0);
  }
  void TearDown() override {
    MessageCache_destroy(&cache);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(ctx->cacheMan, nullptr); // deregistered
  }
  static void evicted(void *data, const char *key, void *) { ((MessageCacheTest *)data)->gone.push_back(key); }
  void put(const char *key, size_t length) {
    std::string text(length, 'x');
    ASSERT_EQ(MessageCache_putCopy(cache, key, text.data(), length), 0);
  }
  bool has(const char *key) {
    void *text = nullptr;
    size_t length = 0;
    EXPECT_EQ(MessageCache_get(cache, key, &text, &length), 0);
    return text != nullptr;
  }

  ScratchHeap heap;
  Kelda_Context *ctx = nullptr;
  MessageCache *cache = nullptr;
  std::vector<std::string> gone;
};

TEST(MessageCacheHash, KnownValues) {
  EXPECT_EQ(MessageCache_hashFn(""), 1u);
  EXPECT_EQ(MessageCache_hashFn("a"), 128u);
  EXPECT_EQ(MessageCache_hashFn("abc"), 134209u);
  // Bytes above 127 count as negative.
  EXPECT_EQ(MessageCache_hashFn("\xff"), (1u ^ ((1u << 5) + 0xFFFFFFFFu)));
  EXPECT_TRUE(MessageCache_eqFn("k", "k"));
  EXPECT_FALSE(MessageCache_eqFn("k", "K"));
}

TEST_F(MessageCacheTest, PutGetForgetAndAvail) {
  EXPECT_FALSE(has("none"));
  EXPECT_EQ(MessageCache_avail(cache), 0);
  char *key = (char *)Pal_Mem_malloc(4);
  char *text = (char *)Pal_Mem_malloc(6);
  memcpy(key, "uid", 4);
  memcpy(text, "hello", 6);
  ASSERT_EQ(MessageCache_put(cache, key, text, 6), 0);
  void *got = nullptr;
  size_t length = 0;
  EXPECT_EQ(MessageCache_get(cache, "uid", &got, &length), 0);
  EXPECT_EQ(got, (void *)text); // the same text, not a copy
  EXPECT_EQ(length, 6u);
  put("second", 10);
  EXPECT_EQ(MessageCache_avail(cache), (6 + 4) + (10 + 7));
  EXPECT_EQ(MessageCache_forget(cache, "uid"), 0);
  EXPECT_FALSE(has("uid"));
  EXPECT_EQ(MessageCache_forget(cache, "uid"), 0); // twice is harmless
  std::string dumped;
  Pal_Debug_setCapture([](const char *t, void *d) { *(std::string *)d += t; }, &dumped);
  MessageCache_dump(cache);
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(dumped, "MessageCache\n   key=second, message length=10\n");
}

TEST_F(MessageCacheTest, EvictionTakesTheOldestUnlockedFirst) {
  put("m1", 100);
  put("m2", 200);
  put("m3", 300);
  int amount = 250;
  EXPECT_EQ(MessageCache_evict(cache, &amount, 0), 0x7FFFFFFF);
  EXPECT_EQ(amount, 300);
  EXPECT_EQ(gone, (std::vector<std::string>{"m1", "m2"}));
  put("m4", 50);
  amount = 0; // an amount of 0 still gives up one message
  MessageCache_evict(cache, &amount, 0);
  EXPECT_EQ(amount, 300);
  EXPECT_FALSE(has("m3"));
  EXPECT_TRUE(has("m4"));

  // A locked entry is skipped by evict and avail, and evicted again once
  // unlocked; unlock never goes below 0.
  put("m5", 70);
  MessageCache_lock(cache, "m4");
  MessageCache_lock(cache, "nosuch");
  EXPECT_EQ(MessageCache_avail(cache), 70 + 3);
  amount = 1000;
  MessageCache_evict(cache, &amount, 0);
  EXPECT_EQ(amount, 70);
  EXPECT_TRUE(has("m4"));
  amount = 1000;
  MessageCache_evict(cache, &amount, 0);
  EXPECT_EQ(amount, 0); // nothing unlocked is left
  MessageCache_unlock(cache, "m4");
  MessageCache_unlock(cache, "m4");
  MessageCache_lock(cache, "m4");
  EXPECT_EQ(MessageCache_avail(cache), 0) << "one unlock too many took the count below 0";
  MessageCache_unlock(cache, "m4");
  amount = 1;
  MessageCache_evict(cache, &amount, 0);
  EXPECT_FALSE(has("m4"));
}

TEST_F(MessageCacheTest, CompactionKeepsEveryEntryAndItsText) {
  for (int i = 0; i < 40; i++) put(("k" + std::to_string(i)).c_str(), (size_t)(100 + i));
  MessageCache_lock(cache, "k3");
  MessageCache_defrag(cache);
  for (int i = 0; i < 40; i++) {
    void *text = nullptr;
    size_t length = 0;
    MessageCache_get(cache, ("k" + std::to_string(i)).c_str(), &text, &length);
    ASSERT_NE(text, nullptr) << i;
    EXPECT_EQ(length, (size_t)(100 + i));
    EXPECT_EQ(std::string((const char *)text, length), std::string(length, 'x'));
  }
  EXPECT_TRUE(gone.empty());
  MessageCache_unlock(cache, "k3");
}

// When an allocation cannot be met, the memory manager takes messages back,
// oldest first, and the allocation succeeds.
TEST_F(MessageCacheTest, MemoryIsGivenBackWhenAnAllocationNeedsIt) {
  const size_t block = 64 * 1024;
  int stored = 0;
  std::string text(block, 'm');
  // Fill the heap: the cache gives up its own oldest messages for new ones.
  for (; gone.empty() && stored < 10000; stored++)
    ASSERT_EQ(MessageCache_putCopy(cache, ("msg" + std::to_string(stored)).c_str(), text.data(), block), 0);
  ASSERT_GT(stored, 10);
  ASSERT_EQ(gone.front(), "msg0");
  gone.clear();
  void *big = Pal_Mem_malloc(4 * block);
  ASSERT_NE(big, nullptr);
  Pal_Mem_free(big);
  ASSERT_FALSE(gone.empty());
  // Oldest first: every message given up is older than every one kept.
  int oldestKept = stored;
  for (int i = stored - 1; i >= 0; i--)
    if (has(("msg" + std::to_string(i)).c_str())) oldestKept = i;
  for (const std::string &key : gone) EXPECT_LT(std::stoi(key.substr(3)), oldestKept) << key;
  EXPECT_TRUE(has(("msg" + std::to_string(stored - 1)).c_str())) << "the newest message stays";
}

TEST(MessageCacheNull, DestroyOfNothingDoesNothing) {
  MessageCache *none = nullptr;
  MessageCache_destroy(&none);
  MessageCache_destroy(nullptr);
  EXPECT_EQ(none, nullptr);
}

} // namespace
