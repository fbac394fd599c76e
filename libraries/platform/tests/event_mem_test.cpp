/*
 * Checks the event system's own allocator on a started event system. An allocation is judged by
 * two signs: whether its address lies inside the context's pool, and how many bits are set in the
 * pool's map. Requests that fit are served from the pool and the others from the heap, while one
 * free call takes back both sorts. A null context stands for that of the running soft thread, so
 * it works only inside a run body.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"

namespace {

class EventMemory : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    startEvents();
    // The pool belongs to the event system, so it can be read only after startEvents.
    pool = ctx->events->pool;
  }
  bool inPool(void *p) {
    unsigned char *c = (unsigned char *)p;
    return c >= pool->area && c < pool->area + sizeof pool->area;
  }
  unsigned blocksUsed() {
    unsigned n = 0;
    // One set bit in the map stands for one block in use.
    for (uint32_t w : pool->map) n += (unsigned)__builtin_popcount(w);
    return n;
  }
  Event_MemPool *pool = nullptr;
};

// With 8-byte pointers and 32-byte blocks, 24 + 8 fills one block, while 25 is rounded to 32 and
// needs 40 bytes, so two. 1008 + 8 = 1016 takes 32 blocks, but 1009 becomes 1016 + 8 = 1024 and
// already goes to the heap.
TEST_F(EventMemory, SmallRequestsComeFromThePoolAndLargeOnesFromTheHeap) {
  struct Case {
    size_t size;
    bool pooled;
    unsigned blocks;
  };
  // A header of one pointer; sizes rounded up to a multiple of it.
  const Case cases[] = {
      {0, true, 1},     {24, true, 1},    {25, true, 2},
      {1008, true, 32}, {1009, false, 0}, {1016, false, 0},
  };
  for (const Case &c : cases) {
    void *p = Event_Mem_malloc(ctx, c.size);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(inPool(p), c.pooled) << c.size;
    EXPECT_EQ(blocksUsed(), c.blocks) << c.size;
    EXPECT_EQ((uintptr_t)p % sizeof(void *), 0u);
    memset(p, 0xAB, c.size);
    Event_Mem_free(ctx, p);
    EXPECT_EQ(blocksUsed(), 0u);
  }
}

TEST_F(EventMemory, FirstFitReusesFreedRunsAndFallsBackWhenFull) {
  std::vector<void *> blocks;
  // The last block is never handed out: 511 one-block allocations fill it.
  for (int i = 0; i < 511; i++) {
    void *p = Event_Mem_malloc(ctx, 8);
    ASSERT_TRUE(inPool(p)) << i;
    blocks.push_back(p);
  }
  void *spill = Event_Mem_malloc(ctx, 8);
  ASSERT_NE(spill, nullptr);
  EXPECT_FALSE(inPool(spill));
  Event_Mem_free(ctx, blocks[10]);
  Event_Mem_free(ctx, blocks[11]);
  void *two = Event_Mem_malloc(ctx, 40); // two blocks: the freed run
  EXPECT_EQ(two, blocks[10]);
  // The run now belongs to slot 10 alone. Slot 11 is cleared so that the loop does not free the
  // same memory twice; freeing null has to be harmless.
  blocks[10] = two;
  blocks[11] = nullptr;
  for (void *p : blocks) Event_Mem_free(ctx, p);
  Event_Mem_free(ctx, spill);
  EXPECT_EQ(blocksUsed(), 0u);
  EXPECT_EQ(ctx->events->lostEvent, 0);
}

TEST_F(EventMemory, HeapFailureMarksTheEventLost) {
  // The request must be too large for the pool, or the injected heap failure would not be met.
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(Event_Mem_malloc(ctx, 4096), nullptr);
  EXPECT_EQ(ctx->events->lostEvent, 1);
  ctx->events->lostEvent = 0; // let the fixture shut down normally
}

TEST_F(EventMemory, StringCopies) {
  char *s = Event_Mem_strdup(ctx, "event");
  EXPECT_STREQ(s, "event");
  Event_Mem_free(ctx, s);
  uint16_t *u = Event_Mem_ustrdupchar(ctx, "abc");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(u, u + 4), (std::vector<uint16_t>{0x61, 0x62, 0x63, 0}));
  uint16_t *v = Event_Mem_ustrdup(ctx, u);
  EXPECT_EQ(std::vector<uint16_t>(v, v + 4), (std::vector<uint16_t>{0x61, 0x62, 0x63, 0}));
  Event_Mem_free(ctx, u);
  Event_Mem_free(ctx, v);
  EXPECT_EQ(Event_Mem_strdup(ctx, nullptr), nullptr);
  EXPECT_EQ(Event_Mem_ustrdup(ctx, nullptr), nullptr);
  uint16_t *z = (uint16_t *)Event_Mem_calloc(ctx, 3, 2);
  EXPECT_EQ(z[0] | z[1] | z[2], 0);
  Event_Mem_free(ctx, z);
  // The product does not fit in size_t, so the call has to give null instead of a block of the
  // wrapped size.
  EXPECT_EQ(Event_Mem_calloc(ctx, SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(blocksUsed(), 0u);
}

TEST_F(EventMemory, WithoutAContextNothingIsAllocated) {
  // The host side runs no soft thread: a null context finds none.
  EXPECT_EQ(Event_Mem_malloc(nullptr, 8), nullptr);
  // The address 16 was never allocated, so the call must give up before it reads a header there.
  Event_Mem_free(nullptr, (void *)16); // does nothing
  run([&] {
    void *p = Event_Mem_malloc(nullptr, 8); // the running thread's context
    EXPECT_TRUE(inPool(p));
    Event_Mem_free(nullptr, p);
  });
  EXPECT_EQ(blocksUsed(), 0u);
}

} // namespace
