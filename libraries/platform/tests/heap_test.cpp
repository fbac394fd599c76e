#include "libraries/platform/memory/heap.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/heap_plat.h"
#include "libraries/platform/tests/scratch_heap.h"

namespace {

size_t blockSizeFor(size_t request) {
  size_t need = (request + Heap_Header + 15) & ~(size_t)15;
  return need < Heap_MinBlock ? Heap_MinBlock : need;
}

// The biggest free block of an empty, initialised heap: the initial chunk.
size_t initialBlock() {
  void *p = Heap_malloc(1);
  Heap_free(p);
  Heap_Stats s;
  Heap_getStats(&s);
  return s.biggestFree;
}

class HeapTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(heap.start(0)); }
  ScratchHeap heap;
};

TEST_F(HeapTest, BlockSizesFollowTheRequestAndCallerBytesAre16Aligned) {
  struct {
    size_t request;
    size_t block;
  } table[] = {{1, 48},  {40, 48}, {41, 64},   {56, 64},
               {57, 80}, {72, 80}, {73, 96}, {100, 112}, {4096, 4112}};
  for (const auto &row : table) {
    void *p = Heap_malloc(row.request);
    ASSERT_NE(p, nullptr) << row.request;
    EXPECT_EQ((uintptr_t)p % 16, 0u) << row.request;
    EXPECT_EQ(Heap_getBlockSize(p), row.block) << row.request;
    EXPECT_EQ(Heap_getAllocCount(), row.block);
    EXPECT_EQ(Heap_getAllocBlockCount(), 1u);
    Heap_free(p);
  }
  EXPECT_EQ(Heap_malloc(0), nullptr);
  EXPECT_EQ(Heap_getAllocCount(), 0u);
  EXPECT_EQ(Heap_getAllocBlockCount(), 0u);
}

TEST_F(HeapTest, RemainderBelowTheSmallestBlockStaysWithTheBlock) {
  // A hole of 256 bytes between two allocated guards.
  void *g0 = Heap_malloc(100);
  void *hole = Heap_malloc(256 - Heap_Header);
  void *g1 = Heap_malloc(100);
  Heap_free(hole);
  ASSERT_EQ(Heap_getFreeInfo(nullptr), 2);

  // need + 32: handed out whole, 32 bytes over the request's block size,
  // and still one block.
  size_t guards = Heap_getAllocCount();
  void *p = Heap_malloc(256 - 32 - Heap_Header);
  EXPECT_EQ(p, hole);
  EXPECT_EQ(Heap_getBlockSize(p), 256u);
  EXPECT_EQ(Heap_getAllocCount(), guards + 256);
  EXPECT_EQ(Heap_getAllocBlockCount(), 3u);
  EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
  Heap_free(p);

  // need + 48: split, leaving a free block of the smallest size.
  p = Heap_malloc(256 - 48 - Heap_Header);
  EXPECT_EQ(p, hole);
  EXPECT_EQ(Heap_getBlockSize(p), 208u);
  EXPECT_EQ(Heap_getAllocBlockCount(), 3u);
  int median = 0;
  EXPECT_EQ(Heap_getFreeInfo(&median), 2);
  EXPECT_EQ(median, 48);
  Heap_free(p);
  Heap_free(g0);
  Heap_free(g1);
  EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
}

TEST_F(HeapTest, ThreeAdjacentBlocksJoinInAnyOrder) {
  int order[3] = {0, 1, 2};
  do {
    void *g0 = Heap_malloc(40);
    void *b[3] = {Heap_malloc(100), Heap_malloc(200), Heap_malloc(300)};
    void *g1 = Heap_malloc(40);
    size_t total = Heap_getBlockSize(b[0]) + Heap_getBlockSize(b[1]) + Heap_getBlockSize(b[2]);
    for (int i : order) Heap_free(b[i]);
    EXPECT_EQ(Heap_getFreeInfo(nullptr), 2) << order[0] << order[1] << order[2];
    // The joined block is exactly the three and lies where the first was.
    void *whole = Heap_malloc(total - Heap_Header);
    EXPECT_EQ(whole, b[0]);
    EXPECT_EQ(Heap_getBlockSize(whole), total);
    Heap_free(whole);
    Heap_free(g0);
    Heap_free(g1);
    EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
  } while (std::next_permutation(order, order + 3));
}

// Blocks of the smallest size hold a whole tree record: freed into the
// tree one by one, in every order, each finds its free neighbours through
// their size words and last words and the three join into one block.
TEST_F(HeapTest, SmallestBlocksJoinThroughTheTreeInAnyOrder) {
  int order[3] = {0, 1, 2};
  do {
    void *g0 = Heap_malloc(1);
    void *b[3] = {Heap_malloc(1), Heap_malloc(40), Heap_malloc(24)};
    void *g1 = Heap_malloc(1);
    for (void *p : b) ASSERT_EQ(Heap_getBlockSize(p), Heap_MinBlock);
    for (int i : order) {
      Heap_free(b[i]);
      Heap_getFreeInfo(nullptr); // from the bins to the tree before the next
    }
    EXPECT_EQ(Heap_getFreeInfo(nullptr), 2) << order[0] << order[1] << order[2];
    void *whole = Heap_malloc(3 * Heap_MinBlock - Heap_Header);
    EXPECT_EQ(whole, b[0]);
    EXPECT_EQ(Heap_getBlockSize(whole), 3 * Heap_MinBlock);
    Heap_free(whole);
    Heap_free(g0);
    Heap_free(g1);
    EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
  } while (std::next_permutation(order, order + 3));
}

TEST_F(HeapTest, ReallocMovesIntoTheFreeBlockBelowAndGrowsInPlace) {
  void *g0 = Heap_malloc(40);
  void *below = Heap_malloc(2000); // freed to the tree, not to a bin
  char *p = (char *)Heap_malloc(300);
  void *g1 = Heap_malloc(40);
  for (int i = 0; i < 300; i++) p[i] = (char)i;
  Heap_free(below);

  // Shrinking with a free block just below moves the contents down to it.
  char *q = (char *)Heap_realloc(p, 100);
  EXPECT_EQ((void *)q, below);
  for (int i = 0; i < 100; i++) ASSERT_EQ(q[i], (char)i);
  EXPECT_EQ(Heap_getBlockSize(q), 112u);

  // Growing into the free space after it stays in place.
  char *r = (char *)Heap_realloc(q, 400);
  EXPECT_EQ(r, q);
  for (int i = 0; i < 100; i++) ASSERT_EQ(r[i], (char)i);

  // Growing past every neighbour moves the block and keeps the contents.
  char *s = (char *)Heap_realloc(r, 5000);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s, r);
  for (int i = 0; i < 100; i++) ASSERT_EQ(s[i], (char)i);

  // Moved or not, the guards and the one block.
  EXPECT_EQ(Heap_getAllocBlockCount(), 3u);
  size_t before = Heap_getAllocCount();
  size_t size = Heap_getBlockSize(s);
  EXPECT_EQ(Heap_realloc(s, 0), nullptr);
  EXPECT_EQ(Heap_getAllocCount(), before - size);
  EXPECT_EQ(Heap_getAllocBlockCount(), 2u);
  Heap_free(g0);
  Heap_free(g1);
  EXPECT_EQ(Heap_getAllocCount(), 0u);
  EXPECT_EQ(Heap_getAllocBlockCount(), 0u);
  EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
}

// The initial chunk comes zero-filled from the host, so calloc clears only
// what was handed out before: a freed block, the record left where a free
// block joined one before it, the chunk's last word.
TEST_F(HeapTest, CallocClearsEverythingHandedOutOrWrittenBefore) {
  auto allZero = [](const unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; i++)
      if (p[i] != 0) return false;
    return true;
  };
  unsigned char *small = (unsigned char *)Heap_malloc(300);
  memset(small, 0xAB, 300);
  Heap_free(small);
  unsigned char *again = (unsigned char *)Heap_calloc(1, 300);
  ASSERT_EQ(again, small) << "the freed block comes back from its bin";
  EXPECT_TRUE(allZero(again, 300));

  // A big block freed joins the free rest after it; the rest's record stays
  // behind, inside the bytes of the next block taken there.
  unsigned char *big = (unsigned char *)Heap_malloc(5000);
  memset(big, 0xCD, 5000);
  Heap_free(big);
  unsigned char *over = (unsigned char *)Heap_calloc(1, 9000);
  ASSERT_EQ(over, big);
  EXPECT_TRUE(allZero(over, 9000));

  // Grown in place into the untouched rest, written, freed: cleared again.
  unsigned char *grown = (unsigned char *)Heap_realloc(over, 20000);
  ASSERT_EQ(grown, over);
  memset(grown, 0xEF, 20000);
  Heap_free(grown);
  unsigned char *after = (unsigned char *)Heap_calloc(1, 30000);
  ASSERT_EQ(after, grown);
  EXPECT_TRUE(allZero(after, 30000));

  // The whole rest of the chunk, its last word included.
  Heap_Stats s;
  Heap_getStats(&s);
  size_t rest = s.biggestFree - Heap_Header;
  unsigned char *tail = (unsigned char *)Heap_calloc(1, rest);
  ASSERT_NE(tail, nullptr);
  EXPECT_TRUE(allZero(tail, rest));
  Heap_free(tail);
  Heap_free(after);
  Heap_free(again);
}

TEST_F(HeapTest, CallocZeroesAndRefusesOverflow) {
  unsigned char *dirty = (unsigned char *)Heap_malloc(1000);
  memset(dirty, 0xAB, 1000);
  Heap_free(dirty);
  unsigned char *p = (unsigned char *)Heap_calloc(10, 100);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(p[i], 0);
  Heap_free(p);
  EXPECT_EQ(Heap_calloc(0, 10), nullptr);
  EXPECT_EQ(Heap_calloc((size_t)1 << 33, (size_t)1 << 33), nullptr);
  EXPECT_EQ(Heap_calloc(0x10000, 0x10001), nullptr);
  EXPECT_EQ(Heap_malloc((size_t)-1), nullptr);
}

TEST_F(HeapTest, ExhaustionRecordsTheFailureOnce) {
  EXPECT_EQ(Heap_getFailState(), Heap_FailNone);
  size_t room = initialBlock();
  EXPECT_EQ(Heap_malloc(room), nullptr) << "growth is off";
  EXPECT_EQ(Heap_getFailState(), Heap_FailRecorded);
  EXPECT_EQ(Heap_hasAllocFailed(), 1);
  EXPECT_EQ(Heap_hasAllocFailed(), 0);
  EXPECT_EQ(Heap_getFailState(), Heap_FailReported);
  EXPECT_EQ(Heap_malloc(room), nullptr);
  EXPECT_EQ(Heap_hasAllocFailed(), 0) << "reported failures stay reported";
  Heap_setFailState(Heap_FailNone);
  EXPECT_EQ(Heap_malloc(room), nullptr);
  EXPECT_EQ(Heap_hasAllocFailed(), 1);

  // The whole initial block is still there.
  void *p = Heap_malloc(room - Heap_Header);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(Heap_getFreeSpace(0), 0);
  Heap_free(p);
  EXPECT_EQ(Heap_getFreeSpace(0), (int)room);
}

TEST_F(HeapTest, FailedReallocLeavesTheBlockAlone) {
  size_t room = initialBlock();
  char *p = (char *)Heap_malloc(100);
  strcpy(p, "kept");
  size_t before = Heap_getAllocCount();
  EXPECT_EQ(Heap_realloc(p, room), nullptr);
  EXPECT_STREQ(p, "kept");
  EXPECT_EQ(Heap_getAllocCount(), before);
  EXPECT_EQ(Heap_getBlockSize(p), 112u);
  Heap_free(p);
}

// Small blocks freed go to exact-size bins, where they still count as free:
// the heap's free space, and a request for all of it, see them, and the
// heap's edge stays where it was.
TEST_F(HeapTest, BinnedBlocksCountAsFreeUpToTheEdge) {
  size_t room = initialBlock();
  std::vector<void *> blocks;
  for (size_t request : {100, 40, 1}) {
    for (void *p; (p = Heap_malloc(request)) != nullptr;) blocks.push_back(p);
  }
  ASSERT_GT(blocks.size(), 60000u);
  EXPECT_LT(Heap_getFreeSpace(0), (int)Heap_MinBlock);
  Heap_setFailState(Heap_FailNone);
  // Every other block: the freed ones cannot join while their neighbours live.
  for (size_t i = 0; i < blocks.size(); i += 2) Heap_free(blocks[i]);
  size_t allocated = Heap_getAllocCount();
  EXPECT_EQ(Heap_getFreeSpace(0), (int)(room - allocated));
  EXPECT_EQ(Heap_malloc(200), nullptr) << "no hole is big enough";
  EXPECT_EQ(Heap_hasAllocFailed(), 1);
  void *again = Heap_malloc(100);
  EXPECT_NE(again, nullptr) << "a freed block of that size is handed out";
  Heap_free(again);
  for (size_t i = 1; i < blocks.size(); i += 2) Heap_free(blocks[i]);
  EXPECT_EQ(Heap_getAllocCount(), 0u);
  EXPECT_EQ(Heap_getFreeSpace(0), (int)room);
  // All of it at once: the binned blocks join back into the whole chunk.
  Heap_setFailState(Heap_FailNone);
  void *whole = Heap_malloc(room - Heap_Header);
  EXPECT_EQ(whole, (unsigned char *)Heap_getBase() + Heap_Header);
  EXPECT_EQ(Heap_getFailState(), Heap_FailNone);
  EXPECT_EQ(Heap_malloc(1), nullptr);
  Heap_free(whole);
  EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
}

// A realloc grows into a binned block after it, and a block freed right
// before a binned block joins it on its way to the tree.
TEST_F(HeapTest, BinnedBlockAfterFeedsReallocAndJoins) {
  void *g0 = Heap_malloc(40);
  char *big = (char *)Heap_malloc(3000);
  void *small = Heap_malloc(100);
  void *g1 = Heap_malloc(40);
  memset(big, 7, 3000);
  Heap_free(small); // to its bin
  char *grown = (char *)Heap_realloc(big, 3100);
  EXPECT_EQ(grown, big) << "grew into the binned block after it";
  for (int i = 0; i < 3000; i++) ASSERT_EQ(grown[i], 7);
  grown = (char *)Heap_realloc(grown, 3000);
  EXPECT_EQ(grown, big);
  Heap_free(grown); // joins the 112-byte rest left after it
  void *whole = Heap_malloc(3008 + 112 - Heap_Header);
  EXPECT_EQ(whole, big);
  Heap_free(whole);
  Heap_free(g0);
  Heap_free(g1);
  EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
}

// Best fit across bins and tree: a larger bin's block is taken only when no
// tree block lies between the request and it, whether the tree block came
// from joined bins, from a split that left it in place, or from a block
// that grew when its neighbour joined it.
TEST_F(HeapTest, ATreeBlockSmallerThanTheBinsBlockIsTakenFirst) {
  char *a = (char *)Heap_malloc(48); // 64
  void *b = Heap_malloc(48);         // 64, joins a in the tree
  void *g1 = Heap_malloc(48);
  void *x = Heap_malloc(200); // 208
  void *g2 = Heap_malloc(48);
  char *t = (char *)Heap_malloc(1528); // 1536
  void *g3 = Heap_malloc(48);
  void *q = Heap_malloc(1016); // 1024
  void *g4 = Heap_malloc(48);

  Heap_free(a);
  Heap_free(b);
  Heap_getFreeInfo(nullptr); // the bins go back: a and b join, 128 bytes
  Heap_free(x);              // to its bin
  EXPECT_EQ(Heap_malloc(100), a) << "112 bytes from the 128-byte tree block, not the 208-byte bin";

  Heap_free(t);
  Heap_getFreeInfo(nullptr); // t and x to the tree
  EXPECT_EQ(Heap_malloc(1016), t) << "cut from the front of t; its rest, 512 bytes, stays in place";
  Heap_free(q); // to its bin
  EXPECT_EQ(Heap_malloc(400), t + 1024) << "416 bytes from the 512-byte rest, not the 1024-byte bin";

  Heap_free(g2);
  Heap_getFreeInfo(nullptr); // g2 joins x in x's place: 272 bytes; q goes to the tree
  EXPECT_EQ(Heap_malloc(1016), q);
  Heap_free(q); // to its bin again
  EXPECT_EQ(Heap_malloc(240), x) << "256 bytes from the 272-byte tree block, not the 1024-byte bin";
  (void)g1, (void)g3, (void)g4;
}

int capturePrintf(const char *format, ...);
std::string captured;

int capturePrintf(const char *format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  captured += line;
  return n;
}

TEST_F(HeapTest, StatisticsWalkEveryBlock) {
  size_t initial = initialBlock();
  void *a = Heap_malloc(100);  // 112
  void *b = Heap_malloc(1000); // 1008
  void *c = Heap_malloc(10);   // 48
  Heap_free(b);
  Heap_Stats s;
  Heap_getStats(&s);
  EXPECT_EQ(s.blocksAllocated, 2u);
  EXPECT_EQ(s.totalAllocated, 160u);
  EXPECT_EQ(s.blocksFree, 2u);
  EXPECT_EQ(s.totalAllocated + s.totalFree, (uint32_t)initial);
  EXPECT_EQ(s.biggestFree, s.totalFree - 1008);
  EXPECT_EQ(Heap_getAllocCount(), 160u);
  EXPECT_EQ(Heap_getPeakAlloc(), 1168u);
  Heap_resetPeakAlloc();
  EXPECT_EQ(Heap_getPeakAlloc(), 160u);
  EXPECT_EQ(Heap_getCurrentUsage(), (long)(112 + 1008 + 48));
  EXPECT_EQ(Heap_getPeakUsage(), (long)(112 + 1008 + 48));

  captured.clear();
  Heap_dumpSummary(); // no print function: nothing
  EXPECT_EQ(captured, "");
  Heap_setPrintf(capturePrintf);
  Heap_dumpSummary();
  char expect[512];
  snprintf(expect, sizeof expect,
           "\nHeap Summary\n============\n"
           "Heap size        = %8d [0x%08x]\n"
           "Biggest free     = %8d [0x%08x]\n"
           "Total free       = %8d [0x%08x]\n"
           "Blocks free      = %8d [0x%08x]\n"
           "Total allocated  = %8d [0x%08x]\n"
           "Blocks allocated = %8d [0x%08x]\n",
           HEAP_RAW_SIZE, HEAP_RAW_SIZE, s.biggestFree, s.biggestFree, s.totalFree, s.totalFree, 2, 2,
           160, 160, 2, 2);
  EXPECT_EQ(captured, expect);
  Heap_setPrintf(nullptr);
  Heap_free(a);
  Heap_free(c);
  EXPECT_EQ(Heap_getCurrentUsage(), 0);
  Heap_resetPeakUsage();
  EXPECT_EQ(Heap_getPeakUsage(), 0);
}

TEST(HeapGrowth, BigBlockGetsItsOwnChunkAndReturnsItAtOnce) {
  ScratchHeap heap;
  ASSERT_TRUE(heap.start(1));
  EXPECT_EQ(Heap_isExpandingHeap(), 1);
  size_t initial = initialBlock();
  size_t obtained = Heap_getTotalObtained();
  unsigned long host = KeldaTest_hostAllocation();

  void *p = Heap_malloc(16u << 20);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((uintptr_t)p % 16, 0u);
  EXPECT_EQ(Heap_getBlockSize(p), (16u << 20) + 16);
  EXPECT_EQ(Heap_getTotalObtained(), obtained + (16u << 20) + 32);
  Heap_free(p);
  EXPECT_EQ(Heap_getTotalObtained(), obtained);
  // The chunk table moved to host memory (64 entries) when the chunk came.
  EXPECT_EQ(KeldaTest_hostAllocation(), host + 64 * 16 + ALIEN_MEMORY_HEADER);

  // Small blocks past the initial chunk take standard chunks, which go back
  // when they empty, in any order of freeing.
  std::vector<void *> blocks;
  for (size_t used = 0; used < initial + (9u << 20); used += 64 * 1024)
    blocks.push_back(Heap_malloc(64 * 1024 - Heap_Header));
  for (void *b : blocks) ASSERT_NE(b, nullptr);
  EXPECT_EQ(Heap_getTotalObtained(), obtained + 2 * HEAP_STANDARD_CHUNK);
  std::mt19937 rng(7);
  std::shuffle(blocks.begin(), blocks.end(), rng);
  for (void *b : blocks) Heap_free(b);
  EXPECT_EQ(Heap_getTotalObtained(), obtained);
  EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
  EXPECT_EQ(Heap_getFreeSpace(0), -1) << "growth without limit or host answer";
}

TEST(HeapGrowth, LimitStopsGrowth) {
  ScratchHeap heap;
  ASSERT_TRUE(heap.start(1));
  size_t initial = initialBlock();
  size_t obtained = Heap_getTotalObtained();
  Heap_setLimit(obtained + (16u << 20));
  EXPECT_EQ(Heap_getFreeSpace(0), (int)(initial + (16u << 20)));
  EXPECT_EQ(Heap_malloc(16u << 20), nullptr) << "chunk of 16 MiB + 32 passes the limit";
  EXPECT_EQ(Heap_getFailState(), Heap_FailRecorded);
  EXPECT_EQ(Heap_getTotalObtained(), obtained);
  void *p = Heap_malloc((16u << 20) - 64);
  EXPECT_NE(p, nullptr);
  Heap_free(p);
}

// With growth capped, small blocks in the bins never let the heap pass the
// cap: a request no hole fits fails once the bins have been joined back and
// one more chunk would pass the limit; freeing everything returns the grown
// chunk at once.
TEST(HeapGrowth, CapHoldsWithBlocksInBins) {
  ScratchHeap heap;
  ASSERT_TRUE(heap.start(1));
  initialBlock();
  size_t obtained = Heap_getTotalObtained();
  size_t limit = obtained + HEAP_STANDARD_CHUNK;
  Heap_setLimit(limit);
  std::vector<void *> blocks;
  for (void *p; (p = Heap_malloc(100)) != nullptr;) blocks.push_back(p);
  EXPECT_EQ(Heap_getTotalObtained(), limit);
  Heap_setFailState(Heap_FailNone);
  for (size_t i = 0; i < blocks.size(); i += 2) Heap_free(blocks[i]);
  EXPECT_EQ(Heap_malloc(300), nullptr);
  EXPECT_EQ(Heap_getFailState(), Heap_FailRecorded);
  EXPECT_EQ(Heap_getTotalObtained(), limit);
  for (size_t i = 1; i < blocks.size(); i += 2) {
    Heap_free(blocks[i]);
    EXPECT_LE(Heap_getTotalObtained(), limit);
  }
  EXPECT_EQ(Heap_getAllocCount(), 0u);
  EXPECT_EQ(Heap_getTotalObtained(), obtained) << "the grown chunk went back";
  void *p = Heap_malloc(200);
  EXPECT_NE(p, nullptr);
  Heap_free(p);
}

// A cap a few MiB past the last standard chunk: small blocks fill those MiB
// too, in smaller chunks (a heap under a 64 MiB cap would otherwise stop
// at seven standard chunks, with most of the eighth's room unused), and the
// heap never passes the cap.
TEST(HeapGrowth, TheRoomPastTheLastStandardChunkIsUsed) {
  ScratchHeap heap;
  ASSERT_TRUE(heap.start(1));
  initialBlock();
  size_t obtained = Heap_getTotalObtained();
  size_t limit = obtained + HEAP_STANDARD_CHUNK + (3u << 20);
  Heap_setLimit(limit);
  std::vector<void *> blocks;
  for (void *p; (p = Heap_malloc(100)) != nullptr;) blocks.push_back(p);
  EXPECT_LE(Heap_getTotalObtained(), limit);
  EXPECT_GE(Heap_getTotalObtained(), limit - (1u << 20)) << "the room past the standard chunk was taken";
  EXPECT_EQ(Heap_getFailState(), Heap_FailRecorded);
  Heap_setFailState(Heap_FailNone);
  for (void *p : blocks) Heap_free(p);
  EXPECT_EQ(Heap_getAllocCount(), 0u);
  void *p = Heap_malloc(200);
  EXPECT_NE(p, nullptr);
  Heap_free(p);
}

// Memory runs short only once the host has refused a standard chunk and
// what the chunks hold free is below the figure asked about; a grown chunk
// going back ends it (the host may give again).
TEST(HeapGrowth, ShortOnlyOnceTheHostRefusesAChunk) {
  ScratchHeap heap;
  ASSERT_TRUE(heap.start(1));
  size_t initial = initialBlock();
  size_t obtained = Heap_getTotalObtained();
  EXPECT_EQ(Heap_isShort(initial + (64u << 20)), 0) << "a growing heap the host has not refused";
  Heap_setLimit(obtained + HEAP_STANDARD_CHUNK + (1u << 20));
  std::vector<void *> blocks;
  while (Heap_getTotalObtained() < obtained + HEAP_STANDARD_CHUNK) blocks.push_back(Heap_malloc(1000));
  for (void *b : blocks) ASSERT_NE(b, nullptr);
  EXPECT_EQ(Heap_isShort(64u << 20), 0) << "one standard chunk came";
  // Filling it: the next standard chunk is refused, a smaller one taken.
  size_t before = Heap_getTotalObtained();
  while (Heap_getTotalObtained() == before) blocks.push_back(Heap_malloc(1000));
  ASSERT_NE(blocks.back(), nullptr);
  EXPECT_EQ(Heap_isShort(64u << 20), 1);
  EXPECT_EQ(Heap_isShort(16), 0) << "the smaller chunk still holds free bytes";
  for (void *b : blocks) Heap_free(b);
  EXPECT_EQ(Heap_isShort(64u << 20), 0) << "the standard chunk went back";
  Heap_setFailState(Heap_FailNone);
}

// A grown chunk nearly full of small blocks: half of them freed wait in
// the bins, and the chunk still goes back with its last block while the
// initial chunk stays full. Freed upwards, a block is joined with no binned
// block below it: the bins must be given back for the chunk to join whole.
TEST(HeapGrowth, AGrownChunkGoesBackWithItsLastBlockWhileTheBinsHoldItsBlocks) {
  ScratchHeap heap;
  ASSERT_TRUE(heap.start(1));
  initialBlock();
  size_t obtained = Heap_getTotalObtained();
  std::vector<void *> initial, grown;
  const size_t grownCount = HEAP_RETURN_CANDIDATE / blockSizeFor(200) - 200;
  while (grown.size() < grownCount) {
    void *p = Heap_malloc(200);
    ASSERT_NE(p, nullptr);
    (Heap_getTotalObtained() == obtained ? initial : grown).push_back(p);
  }
  ASSERT_EQ(Heap_getTotalObtained(), obtained + HEAP_STANDARD_CHUNK);
  for (size_t i = 0; i < grown.size(); i += 2) Heap_free(grown[i]);
  for (size_t i = 1; i < grown.size(); i += 2) {
    EXPECT_EQ(Heap_getTotalObtained(), obtained + HEAP_STANDARD_CHUNK) << "block " << i;
    Heap_free(grown[i]);
  }
  EXPECT_EQ(Heap_getTotalObtained(), obtained) << "the grown chunk went back with its last block";
  for (void *p : initial) Heap_free(p);
  EXPECT_EQ(Heap_getAllocCount(), 0u);
  EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
}

TEST(HeapRawBlock, FirstHostMallocHandsOutTheInitialChunkAndHostFreeReturnsTheWholeBlock) {
  ScratchHeap heap;
  unsigned long before = KeldaTest_hostAllocation();
  ASSERT_TRUE(heap.start(0));
  EXPECT_EQ(KeldaTest_hostAllocation(), before + HEAP_RAW_SIZE + ALIEN_MEMORY_HEADER);
  EXPECT_EQ(Heap_getRawSize(), (size_t)HEAP_RAW_SIZE);
  EXPECT_EQ(heap.core->heapStatics, Heap_Plat_getHeapStatics());
  EXPECT_EQ((unsigned char *)heap.core->heapStatics, (unsigned char *)heap.core + ((sizeof(Quarel_Context) + 15) & ~(size_t)15));

  size_t size = 100;
  unsigned char *initial = (unsigned char *)Host_malloc(&size);
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ((uintptr_t)initial % 16, 0u);
  EXPECT_GT(initial, (unsigned char *)heap.core->heapStatics);
  EXPECT_EQ(initial + size, (unsigned char *)heap.core + HEAP_RAW_SIZE) << "the chunk runs to the block's end";
  EXPECT_EQ(heap.core->rawBlockHandedOut, 1);

  size_t second = 100;
  void *fromHost = Host_malloc(&second);
  ASSERT_NE(fromHost, nullptr);
  EXPECT_EQ(second, 100u);
  EXPECT_EQ(KeldaTest_hostAllocation(), before + HEAP_RAW_SIZE + 100 + 2 * ALIEN_MEMORY_HEADER);
  Host_free(fromHost);

  // The initial chunk stands for the raw block: one host free returns all.
  Host_free(initial);
  EXPECT_EQ(KeldaTest_hostAllocation(), before);
  heap.core = nullptr;
  AlienEvent_setQuarelContext(KeldaTest_host(), heap.saved);
}

TEST(HeapRawBlock, NoCoreContextMeansNoHeap) {
  Quarel_Context *saved = AlienMemory_getQuarelContext();
  AlienEvent_setQuarelContext(KeldaTest_host(), nullptr);
  EXPECT_EQ(Heap_Plat_getHeapStatics(), nullptr);
  EXPECT_EQ(Heap_malloc(10), nullptr);
  Heap_free(nullptr);
  size_t size = 10;
  EXPECT_EQ(Host_malloc(&size), nullptr);
  EXPECT_EQ(Heap_getFreeSpace(0), -1);
  AlienEvent_setQuarelContext(KeldaTest_host(), saved);
  unsigned int tooSmall = 8;
  EXPECT_EQ(Host_mallocInitial(&tooSmall), nullptr);
  EXPECT_EQ(Host_mallocInitial(nullptr), nullptr);
}

/* ---- soak against a shadow model --------------------------------------------------- */

struct Live {
  unsigned char *p;
  size_t size;
  unsigned char fill;
};

void checkContents(const Live &b) {
  for (size_t i = 0; i < b.size; i++) {
    if (b.p[i] != (unsigned char)(b.fill + i)) {
      ADD_FAILURE() << "block " << (void *)b.p << " byte " << i << " changed";
      return;
    }
  }
}

void fillBlock(const Live &b) {
  for (size_t i = 0; i < b.size; i++) b.p[i] = (unsigned char)(b.fill + i);
}

// The bytes of the chunks' blocks: with a limit set and no host free-space
// answer, the free space is what the heap holds less the allocated bytes
// plus the room left under the limit.
size_t usableBytes(size_t limit) {
  return (size_t)Heap_getFreeSpace(0) - (limit - Heap_getTotalObtained()) + Heap_getAllocCount();
}

void checkModel(const std::vector<Live> &live, size_t limit) {
  size_t sum = 0;
  std::vector<std::pair<uintptr_t, uintptr_t>> spans;
  for (const Live &b : live) {
    ASSERT_EQ((uintptr_t)b.p % 16, 0u);
    size_t block = Heap_getBlockSize(b.p);
    ASSERT_GE(block, blockSizeFor(b.size));
    ASSERT_EQ(block % 16, 0u);
    sum += block;
    spans.push_back({(uintptr_t)b.p - Heap_Header, (uintptr_t)b.p - Heap_Header + block});
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); i++) ASSERT_LE(spans[i - 1].second, spans[i].first);
  EXPECT_EQ(Heap_getAllocCount(), sum);
  Heap_Stats s;
  Heap_getStats(&s);
  EXPECT_EQ(s.blocksAllocated, live.size());
  EXPECT_EQ(s.totalAllocated, sum);
  EXPECT_EQ((int)s.blocksFree, Heap_getFreeInfo(nullptr));
  EXPECT_LE(s.totalAllocated + s.totalFree, Heap_getTotalObtained());
  EXPECT_EQ(s.totalAllocated + s.totalFree, usableBytes(limit)) << "every byte is in a block";
  EXPECT_GE(Heap_getPeakAlloc(), sum);
}

TEST(HeapSoak, RandomAllocFreeReallocKeepsTheModel) {
  ScratchHeap heap;
  const size_t limit = 64u << 20;
  ASSERT_TRUE(heap.start(1, limit));
  size_t obtained = (initialBlock(), Heap_getTotalObtained());
  std::mt19937 rng(12345);
  std::vector<Live> live;
  size_t liveBytes = 0;
  size_t peakObtained = 0;
  const size_t budget = 16u << 20;
  auto pickSize = [&]() -> size_t {
    unsigned r = rng() % 1000;
    if (r < 600) return 1 + rng() % 200;
    if (r < 950) return 1 + rng() % 8000;
    if (r < 998) return 1 + rng() % 200000;
    return (8u << 20) + rng() % (2u << 20); // a block of its own chunk
  };
  for (int op = 0; op < 12000; op++) {
    unsigned r = rng() % 100;
    if (r < 45 || live.empty()) {
      size_t size = pickSize();
      if (liveBytes + size > budget) continue;
      // Every third block is asked zeroed: whatever the heap knows of the
      // bytes it has not handed out yet, all of them read zero.
      bool zeroed = op % 3 == 0;
      Live b = {(unsigned char *)(zeroed ? Heap_calloc(1, size) : Heap_malloc(size)), size, (unsigned char)rng()};
      ASSERT_NE(b.p, nullptr) << "op " << op;
      if (zeroed) {
        for (size_t i = 0; i < size; i++) ASSERT_EQ(b.p[i], 0) << "op " << op << " byte " << i;
      }
      fillBlock(b);
      live.push_back(b);
      liveBytes += size;
    } else if (r < 80) {
      size_t i = rng() % live.size();
      checkContents(live[i]);
      Heap_free(live[i].p);
      liveBytes -= live[i].size;
      live[i] = live.back();
      live.pop_back();
    } else {
      size_t i = rng() % live.size();
      size_t size = pickSize();
      if (liveBytes - live[i].size + size > budget) continue;
      checkContents(live[i]);
      unsigned char *q = (unsigned char *)Heap_realloc(live[i].p, size);
      ASSERT_NE(q, nullptr) << "op " << op;
      size_t kept = std::min(size, live[i].size);
      Live moved = {q, kept, live[i].fill};
      checkContents(moved);
      liveBytes += size - live[i].size;
      live[i].p = q;
      live[i].size = size;
      fillBlock(live[i]);
    }
    peakObtained = std::max(peakObtained, Heap_getTotalObtained());
    if (op % 500 == 0) {
      checkModel(live, limit);
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
  }
  checkModel(live, limit);
  for (const Live &b : live) {
    checkContents(b);
    Heap_free(b.p);
  }
  EXPECT_EQ(Heap_getAllocCount(), 0u);
  EXPECT_GT(peakObtained, obtained + HEAP_STANDARD_CHUNK) << "the soak should make the heap grow";
  EXPECT_EQ(Heap_getTotalObtained(), obtained) << "every grown chunk went back";
  EXPECT_EQ(Heap_getFreeInfo(nullptr), 1);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace {

// In sanitizer builds engine memory keeps the C library's protection: bytes
// past the request, and freed blocks, may not be touched.
TEST(HeapSanitizer, OverrunAndUseAfterFreeAreCaught) {
  char *p = (char *)Heap_malloc(10);
  ASSERT_NE(p, nullptr);
  p[9] = 1;
  EXPECT_DEATH(((volatile char *)p)[10] = 1, "use-after-poison");
  EXPECT_DEATH(((volatile char *)p)[-1] = 1, "use-after-poison");
  char *q = (char *)Heap_malloc(200);
  Heap_free(q);
  EXPECT_DEATH(((volatile char *)q)[100] = 1, "use-after-poison");
  Heap_free(p);
}

} // namespace
#endif
