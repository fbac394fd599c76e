// The memory reserve on a heap of its own that the tests fill to the brim.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/platform/tests/scratch_heap.h"

namespace {

constexpr int kBlock = 256 * 1024;

class Reserve : public ::testing::Test {
protected:
  ScratchHeap heap;
  Kelda_Context *ctx = nullptr;
  std::vector<void *> filler;

  void SetUp() override {
    ASSERT_TRUE(heap.start(0));
    ctx = &heap.context;
    ASSERT_EQ(ReserveMem_initialise(ctx), 0);
    ASSERT_NE(ctx->reserveMem, nullptr);
  }

  void TearDown() override {
    for (void *p : filler) Pal_Mem_free(p);
    ReserveMem_finalise(ctx);
    EXPECT_EQ(ctx->reserveMem, nullptr);
    EXPECT_EQ(ctx->cacheMan, nullptr);
  }

  // Takes every 16 KiB the heap has left.
  void fill() {
    for (;;) {
      void *p = Pal_Mem_malloc(16 * 1024);
      if (p == nullptr) break;
      filler.push_back(p);
    }
    ASSERT_GT(filler.size(), 10u);
    Heap_setFailState(Heap_FailNone);
  }

  void release(void *p) {
    for (void *&q : filler) {
      if (q == p) q = nullptr;
    }
    Pal_Mem_free(p);
  }

  // Both pools: two blocks of 256 KiB each.
  void definePools() {
    ASSERT_EQ(ReserveMem_setAllocation(ctx, 0, 2 * kBlock, 2), 0);
    ASSERT_EQ(ReserveMem_setAllocation(ctx, 1, 2 * kBlock, 2), 0);
  }
};

TEST_F(Reserve, QuotesTheReserveCostAndFreesOnlyWhenAskedLast) {
  ASSERT_EQ(ReserveMem_setAllocation(ctx, 0, 1000, 3), 0);
  ASSERT_EQ(ReserveMem_requireBegin(ctx, 1), 0);
  ReserveMem_requireEnd(ctx);
  int bytes = 0;
  EXPECT_EQ(ReserveMem_cacheManEvict(ctx, &bytes, CACHEMAN_ASK), CACHEMAN_COST_RESERVE);
  bytes = 10000;
  EXPECT_EQ(ReserveMem_cacheManEvict(ctx, &bytes, 0x7FFFFFFD), CACHEMAN_COST_RESERVE);
  EXPECT_EQ(bytes, 10000);
  // Three blocks of 333 bytes: a target of 999, all given up.
  EXPECT_EQ(ReserveMem_cacheManEvict(ctx, &bytes, CACHEMAN_COST_NOTHING), CACHEMAN_COST_NOTHING);
  EXPECT_EQ(bytes, 10000 - 999);
  bytes = 1;
  EXPECT_EQ(ReserveMem_cacheManEvict(ctx, &bytes, CACHEMAN_COST_NOTHING), CACHEMAN_COST_NOTHING);
  EXPECT_EQ(bytes, 1);
  bytes = 0;
  Kelda_Context none{};
  EXPECT_EQ(ReserveMem_cacheManEvict(&none, &bytes, CACHEMAN_ASK), CACHEMAN_COST_NOTHING);
  EXPECT_EQ(ReserveMem_setAllocation(ctx, 2, 1000, 1), Error_BadArgument);
  EXPECT_EQ(ReserveMem_setAllocation(ctx, 0, 1000, 0), Error_BadArgument);
}

TEST_F(Reserve, AThreadOutsideASectionIsNeverRefused) {
  definePools(); // defined, not filled: held differs from reserved
  EXPECT_EQ(ReserveMem_cacheManCheck(ctx), 1);
  void *p = Pal_Mem_malloc(100);
  EXPECT_NE(p, nullptr);
  Pal_Mem_free(p);
  // An empty mask allocates nothing and is never refused either.
  ASSERT_EQ(ReserveMem_requireBegin(ctx, 0), 0);
  EXPECT_EQ(ReserveMem_cacheManCheck(ctx), 1);
  int bytes = 1 << 30;
  ReserveMem_cacheManEvict(ctx, &bytes, CACHEMAN_COST_NOTHING);
  EXPECT_EQ(bytes, 1 << 30); // nothing was held
  ReserveMem_requireEnd(ctx);
}

TEST_F(Reserve, AReleasedPoolRefusesItsThreadUntilTheNextSection) {
  definePools();
  ASSERT_EQ(ReserveMem_requireBegin(ctx, 3), 0);
  fill();
  // Disabled, the thread allocates as one with an empty mask: it takes the
  // reserve's memory, pool 0 first and then part of pool 1.
  ReserveMem_setDisable(ctx, 1);
  EXPECT_EQ(ReserveMem_getDisable(ctx), 1);
  void *big = Pal_Mem_malloc(3 * kBlock - 1024);
  ASSERT_NE(big, nullptr);
  ReserveMem_setDisable(ctx, 0);
  // Its own required pools are short now: every allocation fails at once.
  EXPECT_EQ(ReserveMem_cacheManCheck(ctx), 0);
  EXPECT_EQ(Pal_Mem_malloc(16), nullptr);
  ReserveMem_requireEnd(ctx);
  Pal_Mem_free(big);
  // A new section refills both pools, and its allocations succeed.
  ASSERT_EQ(ReserveMem_requireBegin(ctx, 3), 0);
  EXPECT_EQ(ReserveMem_cacheManCheck(ctx), 1);
  void *p = Pal_Mem_malloc(16);
  EXPECT_NE(p, nullptr);
  Pal_Mem_free(p);
  ReserveMem_requireEnd(ctx);
  EXPECT_EQ(ReserveMem_getDisable(ctx), 0);
}

TEST_F(Reserve, AThreadRequiringPoolZeroCanReleaseOnlyPoolOne) {
  definePools();
  // Both pools filled, and the heap filled while neither may be given up.
  ASSERT_EQ(ReserveMem_requireBegin(ctx, 3), 0);
  fill();
  release(filler.back()); // room for the next record
  ReserveMem_requireEnd(ctx);
  ASSERT_EQ(ReserveMem_requireBegin(ctx, 1), 0);
  void *p = Pal_Mem_malloc(kBlock - 1024);
  ASSERT_NE(p, nullptr);                            // pool 1 given up
  EXPECT_EQ(Pal_Mem_malloc(4 * kBlock), nullptr);   // pool 0 never
  EXPECT_EQ(ReserveMem_cacheManCheck(ctx), 1);
  // Pool 0 is still whole: disabled, the thread could take all of it.
  ReserveMem_setDisable(ctx, 1);
  int bytes = 1 << 30;
  ReserveMem_cacheManEvict(ctx, &bytes, CACHEMAN_COST_NOTHING);
  EXPECT_EQ((1 << 30) - bytes, 2 * kBlock);
  ReserveMem_setDisable(ctx, 0);
  Pal_Mem_free(p);
  ReserveMem_requireEnd(ctx);
}

TEST_F(Reserve, AFailedRefillAddsNoRecord) {
  definePools();
  fill();
  EXPECT_EQ(ReserveMem_requireBegin(ctx, 1), 1);
  ReserveMem_requireEnd(ctx); // still called: finds no record
  EXPECT_EQ(ReserveMem_getDisable(ctx), 0);
  EXPECT_EQ(ReserveMem_cacheManCheck(ctx), 1);
  // Room again: the refill succeeds.
  for (int i = 0; i < 40 && i < (int)filler.size(); i++) release(filler[i]);
  EXPECT_EQ(ReserveMem_requireBegin(ctx, 1), 0);
  ReserveMem_requireEnd(ctx);
}

TEST(ReserveWithout, EveryCallIsHarmlessWithoutAReserve) {
  Kelda_Context ctx{};
  EXPECT_EQ(ReserveMem_setAllocation(&ctx, 0, 1000, 2), 0);
  EXPECT_EQ(ReserveMem_requireBegin(&ctx, 3), 0);
  ReserveMem_requireEnd(&ctx);
  ReserveMem_setDisable(&ctx, 1);
  EXPECT_EQ(ReserveMem_getDisable(&ctx), 0);
  EXPECT_EQ(ReserveMem_cacheManCheck(&ctx), 1);
  ReserveMem_finalise(&ctx);
}

} // namespace
