/*
 * Tests how registered caches are made to give memory back when an allocation needs it, and how
 * the Pal_Mem functions behave when allocations fail. The cache tests fill a small scratch heap,
 * hand some blocks to fake caches, enrol those and then allocate; the fakes log their callbacks,
 * so a test can compare the exact order of calls. The PalMem tests arm a seam that makes chosen
 * allocations fail, and run small workloads once for each allocation to find leaks and ignored
 * failures.
 */
#include "libraries/platform/memory/cacheman.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/tests/scratch_heap.h"

namespace {

// Shared by the callbacks of all fake caches, so it shows the order between clients as well as
// within one. SetUp empties it.
std::vector<std::string> callLog;

struct Item {
  void *block;
  int cost;
  // The amount fakeEvict credits against the request; it has to match what the block takes up in
  // the heap, or eviction stops too early or too late.
  int size;
};

// A cache holding blocks of the heap, each with a cost; slack blocks are
// given up by release without choosing.
struct FakeCache {
  const char *name;
  std::vector<Item> items{};
  std::vector<void *> slack{};
  // Makes the callbacks try an allocation of their own, counted in the two fields below.
  bool allocateInside = false;
  bool stuck = false; // quotes its cost but never frees
  int insideAttempts = 0;
  int insideSucceeded = 0;
};

int cheapestCost(const FakeCache *c) {
  // Starting from the cost that means nothing to give, an empty cache reports just that.
  int best = CACHEMAN_COST_NOTHING;
  for (const Item &i : c->items) best = std::min(best, i.cost);
  return best;
}

void tryAllocating(FakeCache *c) {
  if (!c->allocateInside) return;
  c->insideAttempts++;
  void *p = Pal_Mem_malloc(16);
  if (p != nullptr) {
    c->insideSucceeded++;
    // Freed at once, so a probe that succeeds is counted but leaves no block behind.
    Pal_Mem_free(p);
  }
}

int fakeRelease(void *data) {
  FakeCache *c = (FakeCache *)data;
  callLog.push_back(std::string(c->name) + " release");
  tryAllocating(c);
  // 0 says that nothing was released, which ends the sweeps. 1 stands for a single block, so two
  // slack blocks take two productive calls and a third that returns 0.
  if (c->slack.empty()) return 0;
  Pal_Mem_free(c->slack.back());
  c->slack.pop_back();
  return 1;
}

int fakeEvict(void *data, int *bytes, int limit) {
  FakeCache *c = (FakeCache *)data;
  // With this limit the call is a question: it quotes the cheapest cost and must free nothing.
  if (limit == CACHEMAN_ASK) {
    callLog.push_back(std::string(c->name) + " ask");
    return cheapestCost(c);
  }
  callLog.push_back(std::string(c->name) + " evict " + std::to_string(limit));
  tryAllocating(c);
  // Leaves *bytes as it was and quotes the same cost again, as a client without progress would.
  if (c->stuck) return cheapestCost(c);
  // Stable, so blocks of equal cost go in the order they were added. The tests add neighbours in
  // address order and rely on the freed ones joining from the first.
  std::stable_sort(c->items.begin(), c->items.end(),
                   [](const Item &a, const Item &b) { return a.cost < b.cost; });
  // *bytes is the amount still wanted, and it may go below zero because whole blocks are freed.
  while (*bytes > 0 && !c->items.empty() && c->items.front().cost <= limit) {
    Pal_Mem_free(c->items.front().block);
    *bytes -= c->items.front().size;
    c->items.erase(c->items.begin());
  }
  // A further cost is quoted only when the request was met and blocks remain.
  if (*bytes > 0 || c->items.empty()) return CACHEMAN_COST_NOTHING;
  return cheapestCost(c);
}

int fakeAvail(void *data) {
  FakeCache *c = (FakeCache *)data;
  int sum = 0;
  // Slack is left out of the sum.
  for (const Item &i : c->items) sum += i.size;
  return sum;
}

void fakeDump(void *data) { callLog.push_back(std::string(((FakeCache *)data)->name) + " dump"); }

// A check function for registration; returning 0 turns the allocation down.
int refuseAll(Kelda_Context *) { return 0; }

constexpr size_t kFillBlock = 64 * 1024;

// A scratch heap without growth, filled with 64 KiB blocks that lie end to
// end in address order; caches are handed some of them.
class CacheManTest : public ::testing::Test {
protected:
  void SetUp() override {
    callLog.clear();
    ASSERT_TRUE(heap.start(0));
    ctx = &heap.context;
  }

  void TearDown() override {
    // The caches were locals of the test body and no longer exist here. Their addresses serve to
    // match the registrations, and a callback run from now on would touch a dead object.
    for (FakeCache *c : registered)
      CacheMan_deregisterClient(ctx, fakeRelease, fakeEvict, fakeAvail, fakeDump, nullptr, c);
    // The manager goes with its last client, so a registry still standing here means that one was
    // not found.
    EXPECT_EQ(ctx->cacheMan, nullptr);
    // Keeps a test's minimal-memory setting from reaching the next test.
    CacheMan_setMinimalMemory(0);
  }

  void fill() {
    for (;;) {
      // The header is taken off the request so that block and header together fill exactly 64 KiB.
      void *p = Pal_Mem_malloc(kFillBlock - Heap_Header);
      if (p == nullptr) break;
      filler.push_back(p);
    }
    // Guarantees the fixed filler indexes used by the tests, the highest being 60.
    ASSERT_GT(filler.size(), 100u);
    // The loop ends on a failed allocation, which the heap records; clearing it lets a test see
    // failures of its own.
    Heap_setFailState(Heap_FailNone);
  }

  // Moves filler block i into the cache at the given cost.
  void give(FakeCache &c, size_t i, int cost) {
    c.items.push_back({filler[i], cost, (int)kFillBlock});
    // The null keeps the other indexes valid and stops freeFiller from freeing a block that the
    // cache now owns.
    filler[i] = nullptr;
  }

  void enrol(FakeCache &c) {
    ASSERT_EQ(CacheMan_registerClient(ctx, fakeRelease, fakeEvict, fakeAvail, fakeDump, nullptr, &c), 0);
    // Noted so that TearDown can undo the registration. A test that deregisters a cache itself
    // clears this list.
    registered.push_back(&c);
  }

  void freeAll(FakeCache &c) {
    for (const Item &i : c.items) Pal_Mem_free(i.block);
    c.items.clear();
    for (void *p : c.slack) Pal_Mem_free(p);
    c.slack.clear();
  }

  void freeFiller() {
    for (void *p : filler) Pal_Mem_free(p);
    filler.clear();
  }

  ScratchHeap heap;
  Kelda_Context *ctx = nullptr;
  std::vector<void *> filler;
  std::vector<FakeCache *> registered;
};

TEST_F(CacheManTest, CheaperClientsGoFirstAndTheReserveLast) {
  fill();
  FakeCache a{"A"}, b{"B"}, reserve{"R"};
  // Read before give, which sets the filler entry to null.
  void *first = filler[10];
  give(a, 10, 100);
  give(a, 11, 100);
  give(b, 12, 200);
  // Blocks 10 to 14 are neighbours, so whatever is evicted from the front can join into one run.
  give(reserve, 13, CACHEMAN_COST_RESERVE);
  give(reserve, 14, CACHEMAN_COST_RESERVE);
  enrol(a);
  enrol(b);
  enrol(reserve);

  // Needs more than A and B hold: each client is evicted up to the next
  // one's cost, the reserve last with the limit for nothing, and it stops as
  // soon as enough was freed.
  void *p = Pal_Mem_malloc(250000);
  // Three blocks make 196608 bytes, too few for 250000; the fourth makes 262144. The reserve
  // therefore loses one block and keeps one.
  EXPECT_EQ(p, first) << "the four freed blocks joined";
  // A release sweep that frees nothing moves straight on to the costs.
  std::vector<std::string> expect = {"R release",  "B release",          "A release",
                                     "R ask",      "B ask",              "A ask",
                                     "A evict 200", "B evict 2147483646", "R evict 2147483647"};
  // Clients are visited latest first for release and ask, but evicted by rising cost. The limit
  // given to A is B's cost, and the limit given to B is the reserve's.
  EXPECT_EQ(callLog, expect);
  EXPECT_TRUE(a.items.empty());
  EXPECT_TRUE(b.items.empty());
  EXPECT_EQ(reserve.items.size(), 1u);
  Pal_Mem_free(p);
  freeAll(reserve);
  freeFiller();
}

TEST_F(CacheManTest, AmongEqualCostsTheLaterClientGoesFirst) {
  fill();
  FakeCache a{"A"}, b{"B"};
  give(a, 20, 100);
  give(b, 30, 100);
  enrol(a);
  enrol(b);
  // Saved now because the eviction erases the item.
  void *expected = b.items[0].block;
  // Exactly one filler block, so a single eviction is enough and A must be left alone.
  void *p = Pal_Mem_malloc(kFillBlock - Heap_Header);
  EXPECT_EQ(p, expected);
  std::vector<std::string> expect = {"B release", "A release", "B ask", "A ask", "B evict 100"};
  EXPECT_EQ(callLog, expect);
  EXPECT_EQ(a.items.size(), 1u);
  Pal_Mem_free(p);
  freeAll(a);
  freeFiller();
}

TEST_F(CacheManTest, ReleaseSweepsComeBeforeCosts) {
  fill();
  FakeCache a{"A"};
  // Neighbours again: one block of 65536 bytes cannot hold the request for 100000, but the two
  // joined, 131072 bytes, can.
  a.slack = {filler[40], filler[41]};
  filler[40] = filler[41] = nullptr;
  give(a, 50, 100);
  enrol(a);
  void *p = Pal_Mem_malloc(100000);
  ASSERT_NE(p, nullptr);
  // Sweeps repeat until one releases nothing; no client is asked for costs.
  std::vector<std::string> expect = {"A release", "A release", "A release"};
  EXPECT_EQ(callLog, expect);
  // The block with a cost survives, since the slack was enough.
  EXPECT_EQ(a.items.size(), 1u);
  Pal_Mem_free(p);
  freeAll(a);
  freeFiller();
}

TEST_F(CacheManTest, UnmeetableRequestReturnsNullAndLeavesTheHeapWhole) {
  fill();
  FakeCache a{"A"};
  give(a, 5, 100);
  // Blocks 5 and 60 are far apart, so they stay two separate holes after eviction.
  give(a, 60, 300);
  enrol(a);
  size_t before = Heap_getAllocCount();
  // 16 MiB, more than the evictable blocks could ever supply.
  EXPECT_EQ(Pal_Mem_malloc(16u << 20), nullptr);
  EXPECT_TRUE(a.items.empty()) << "everything evictable was evicted";
  // The count is in bytes with headers included, so two evictions lower it by two full blocks.
  EXPECT_EQ(Heap_getAllocCount(), before - 2 * kFillBlock);

  // The filler less the two evicted blocks, and the registry and client.
  Heap_Stats s;
  Heap_getStats(&s);
  // filler.size() still counts the two entries set to null, hence - 2; the + 2 stands for the
  // registry and the client.
  EXPECT_EQ(s.blocksAllocated, filler.size() - 2 + 2);
  EXPECT_EQ(s.totalAllocated, Heap_getAllocCount());
  freeFiller();
  Heap_getStats(&s);
  EXPECT_EQ(s.blocksAllocated, 2u);
  // Freed neighbours that had not joined would raise this number.
  EXPECT_EQ(s.blocksFree, 2u);
  // biggestFree includes the header, so the largest request that fits is smaller by that much.
  void *p = Pal_Mem_malloc(s.biggestFree - Heap_Header);
  EXPECT_NE(p, nullptr) << "the free blocks joined back into one";
  Pal_Mem_free(p);
}

// Small blocks a cache gives up go to the heap's bins; the retry after the
// eviction finds them joined into one block.
TEST_F(CacheManTest, EvictedSmallBlocksJoinForALargerRequest) {
  FakeCache a{"A"};
  // Enrolled before the heap is filled, because the small blocks below leave no room for a
  // registration.
  enrol(a);
  std::vector<void *> small;
  for (void *p; (p = Pal_Mem_malloc(500)) != nullptr;) small.push_back(p);
  ASSERT_GT(small.size(), 10000u);
  // The loop above ended on a recorded failure. Without this reset the later check of the fail
  // state would pass without proving anything.
  Heap_setFailState(Heap_FailNone);
  for (size_t i = 1000; i < 1300; i++) {
    // A request for 500 bytes takes a block of 512.
    a.items.push_back({small[i], 100, 512});
    small[i] = nullptr;
  }
  void *first = a.items[0].block;
  // Drops the calls made by the failed allocation that ended the filling loop.
  callLog.clear();
  void *p = Pal_Mem_malloc(60000);
  EXPECT_EQ(p, first) << "the evicted blocks joined";
  // (60000 + 511) / 512 = 118 blocks, or 60416 bytes, are evicted and 182 stay; 117 blocks would
  // give just 59904.
  EXPECT_EQ(a.items.size(), 300u - (60000 + 511) / 512) << "no more evicted than needed";
  EXPECT_EQ(Heap_getFailState(), Heap_FailRecorded) << "the heap failed before the eviction";
  Pal_Mem_free(p);
  freeAll(a);
  for (void *q : small) Pal_Mem_free(q);
}

TEST_F(CacheManTest, ClientThatFreesNothingDoesNotHangTheEviction) {
  fill();
  FakeCache a{"A"};
  // The cache has a cost to offer, so the manager does try it.
  a.stuck = true;
  give(a, 3, 100);
  enrol(a);
  EXPECT_EQ(Pal_Mem_malloc(200000), nullptr);
  // A single evict call: asking again after no progress would never end. With no dearer client
  // behind it, the limit is the highest one.
  std::vector<std::string> expect = {"A release", "A ask", "A evict 2147483647"};
  EXPECT_EQ(callLog, expect);
  freeAll(a);
  freeFiller();
}

TEST_F(CacheManTest, CriticalSectionRefusesEveryAllocation) {
  FakeCache a{"A"};
  enrol(a);
  char *p = (char *)Pal_Mem_malloc(32);
  ASSERT_NE(p, nullptr);
  strcpy(p, "kept");
  // Allocated ahead, as nothing can be allocated inside the section.
  void *spare = Pal_Mem_malloc(32);

  CacheMan_lock(ctx);
  EXPECT_EQ(Pal_Mem_malloc(16), nullptr);
  EXPECT_EQ(Pal_Mem_calloc(2, 8), nullptr);
  // A refused realloc must leave the old block and its contents alone.
  EXPECT_EQ(Pal_Mem_realloc(p, 64), nullptr);
  EXPECT_STREQ(p, "kept");
  Pal_Mem_free(spare); // freeing is allowed inside
  // Sections nest, so the first unlock only returns to the outer one.
  CacheMan_lock(ctx);
  CacheMan_unlock(ctx);
  EXPECT_EQ(Pal_Mem_malloc(16), nullptr) << "still inside the outer section";
  CacheMan_unlock(ctx);
  EXPECT_TRUE(callLog.empty()) << "no client is asked from inside";

  void *q = Pal_Mem_malloc(16);
  EXPECT_NE(q, nullptr);
  Pal_Mem_free(q);
  Pal_Mem_free(p);
}

TEST_F(CacheManTest, MinimalMemoryEvictsEverythingAndCallbacksCannotAllocate) {
  // Plenty of room: without the flag nothing would be evicted.
  FakeCache a{"A"}, b{"B"};
  a.allocateInside = b.allocateInside = true;
  for (int i = 0; i < 2; i++) a.items.push_back({Pal_Mem_malloc(1000), 100, 1008});
  b.items.push_back({Pal_Mem_malloc(1000), 200, 1008});
  enrol(a);
  enrol(b);

  // The control case: with the flag off the same allocation disturbs no client.
  void *p = Pal_Mem_malloc(100);
  EXPECT_NE(p, nullptr);
  EXPECT_TRUE(callLog.empty());
  Pal_Mem_free(p);

  CacheMan_minimalMemoryChanged(7);
  p = Pal_Mem_malloc(100);
  EXPECT_NE(p, nullptr);
  EXPECT_TRUE(a.items.empty());
  EXPECT_TRUE(b.items.empty());
  // Without at least one attempt, the zero successes checked next would mean nothing.
  EXPECT_GT(a.insideAttempts + b.insideAttempts, 0);
  EXPECT_EQ(a.insideSucceeded + b.insideSucceeded, 0) << "a callback's allocation must fail";
  Pal_Mem_free(p);
  CacheMan_minimalMemoryChanged(0);
}

TEST_F(CacheManTest, CheckFunctionCanRefuse) {
  FakeCache a{"A"};
  // Registered directly because enrol passes no check function. TearDown also passes null for it
  // and still expects the client to be found.
  ASSERT_EQ(CacheMan_registerClient(ctx, fakeRelease, fakeEvict, fakeAvail, fakeDump, refuseAll, &a), 0);
  registered.push_back(&a);
  EXPECT_EQ(Pal_Mem_malloc(16), nullptr);
  // The refusal comes before any client is asked to release or evict.
  EXPECT_TRUE(callLog.empty());
}

TEST_F(CacheManTest, QueriesAndDeregistration) {
  FakeCache a{"A"}, b{"B"};
  // 1000 bytes take a block of 1008 and 2000 take 2016, the sizes the caches report.
  a.items.push_back({Pal_Mem_malloc(1000), 100, 1008});
  b.items.push_back({Pal_Mem_malloc(2000), 100, 2016});
  EXPECT_EQ(CacheMan_getAvailableMemory(ctx), 0) << "no registry yet";
  enrol(a);
  enrol(b);
  EXPECT_EQ(CacheMan_getAvailableMemory(ctx), 1008 + 2016);
  Heap_Stats s;
  Heap_getStats(&s);
  // Free space counts what the caches could give back on top of what the heap has free.
  EXPECT_EQ(Pal_Mem_getFreeSpace(0), (int)s.totalFree + 1008 + 2016);
  CacheMan_dump(ctx);
  std::vector<std::string> expect = {"B dump", "A dump"};
  EXPECT_EQ(callLog, expect);

  // An unknown client changes nothing; the last one to leave uninstalls.
  CacheMan_deregisterClient(ctx, fakeRelease, fakeEvict, fakeAvail, fakeDump, nullptr, &callLog);
  EXPECT_EQ(CacheMan_getAvailableMemory(ctx), 1008 + 2016);
  // Emptied so that TearDown does not deregister the same clients again.
  registered.clear();
  CacheMan_deregisterClient(ctx, fakeRelease, fakeEvict, fakeAvail, fakeDump, nullptr, &a);
  EXPECT_NE(ctx->cacheMan, nullptr);
  CacheMan_deregisterClient(ctx, fakeRelease, fakeEvict, fakeAvail, fakeDump, nullptr, &b);
  EXPECT_EQ(ctx->cacheMan, nullptr);
  // With no manager installed the lock has nothing to act on, so the allocation inside it
  // succeeds.
  CacheMan_lock(ctx);
  void *p = Pal_Mem_malloc(16);
  EXPECT_NE(p, nullptr) << "without clients allocations no longer lock";
  CacheMan_unlock(ctx);
  Pal_Mem_free(p);
  freeAll(a);
  freeAll(b);
}

TEST_F(CacheManTest, ShutdownUninstallsTheManager) {
  FakeCache a{"A"};
  enrol(a);
  forceCacheManShutdown();
  // Locking is the probe: an allocation that succeeds inside shows that the manager is gone. The
  // cache stays in registered, so TearDown also covers deregistering after a shutdown.
  CacheMan_lock(ctx);
  void *p = Pal_Mem_malloc(16);
  EXPECT_NE(p, nullptr);
  CacheMan_unlock(ctx);
  Pal_Mem_free(p);
}

TEST_F(CacheManTest, TheCoreShutdownListUninstallsTheManager) {
  Shutdown_List *list = Shutdown_initialise(ctx);
  ASSERT_NE(list, nullptr);
  // Has to be in place before the first enrolment, which creates the registry and adds its entry
  // to this list.
  ctx->core->shutdownList = list;
  FakeCache a{"A"}, b{"B"};
  enrol(a);
  enrol(b);
  ASSERT_NE(list->head, nullptr);
  EXPECT_EQ(list->head->next, nullptr); // one entry for the registry
  Shutdown_runCallbacks(list);
  CacheMan_lock(ctx);
  void *p = Pal_Mem_malloc(16); // no manager: straight to the heap
  EXPECT_NE(p, nullptr);
  CacheMan_unlock(ctx);
  Pal_Mem_free(p);
  // A registry made and dropped again leaves the list as it was.
  for (FakeCache *c : registered)
    CacheMan_deregisterClient(ctx, fakeRelease, fakeEvict, fakeAvail, fakeDump, nullptr, c);
  registered.clear();
  enrol(a);
  EXPECT_NE(list->head, nullptr);
  CacheMan_deregisterClient(ctx, fakeRelease, fakeEvict, fakeAvail, fakeDump, nullptr, &a);
  registered.clear();
  // Dropping the registry takes its entry off the list, so a later shutdown would not call into a
  // freed registry.
  EXPECT_EQ(list->head, nullptr);
  // Unhooked before the list is finalised, so the core is not left pointing at it.
  ctx->core->shutdownList = nullptr;
  Shutdown_finalise(&list);
}

/* ---- the allocation interface and its failure seam ------------------------------- */

TEST(PalMem, ZeroSizesAndOverflow) {
  EXPECT_EQ(Pal_Mem_malloc(0), nullptr);
  EXPECT_EQ(Pal_Mem_calloc(0, 8), nullptr);
  EXPECT_EQ(Pal_Mem_calloc(8, 0), nullptr);
  // The product is 2^32 + 65536; cut to 32 bits it would be 65536, a size that could wrongly
  // succeed.
  EXPECT_EQ(Pal_Mem_calloc(0x10000, 0x10001), nullptr);
  size_t before = Pal_Mem_Test_allocatedBytes(), blocks = Pal_Mem_Test_allocatedBlocks();
  void *p = Pal_Mem_realloc(nullptr, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((uintptr_t)p % 16, 0u);
  // 100 bytes and the header, rounded up to a multiple of 16, make 112.
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before + 112);
  EXPECT_EQ(Pal_Mem_Test_allocatedBlocks(), blocks + 1);
  // Resizing to 0 frees the block; the null returned is no failure here.
  EXPECT_EQ(Pal_Mem_realloc(p, 0), nullptr);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  EXPECT_EQ(Pal_Mem_Test_allocatedBlocks(), blocks);
  Pal_Mem_free(nullptr);
}

TEST(PalMem, SeamFailsTheNthAllocationOnceOrFromThenOn) {
  void *p[6];
  // Fails the third allocation once; the fourth succeeds again.
  Pal_Mem_Test_failAllocation(3, 1);
  for (void *&q : p) q = Pal_Mem_malloc(10);
  EXPECT_NE(p[0], nullptr);
  EXPECT_NE(p[1], nullptr);
  EXPECT_EQ(p[2], nullptr);
  EXPECT_NE(p[3], nullptr);
  EXPECT_EQ(Pal_Mem_Test_failuresInjected(), 1u);
  for (void *q : p) Pal_Mem_free(q);

  // Fails the second allocation and all after it until disarmed. The calloc is the first and the
  // growing realloc the second.
  Pal_Mem_Test_failAllocation(2, 0);
  char *kept = (char *)Pal_Mem_calloc(1, 10);
  ASSERT_NE(kept, nullptr);
  strcpy(kept, "kept");
  EXPECT_EQ(Pal_Mem_realloc(kept, 100), nullptr);
  EXPECT_STREQ(kept, "kept");
  EXPECT_EQ(Pal_Mem_realloc(kept, 0), nullptr) << "a free does not count";
  EXPECT_EQ(Pal_Mem_malloc(10), nullptr);
  EXPECT_EQ(Pal_Mem_calloc(1, 10), nullptr);
  // The realloc, the malloc and the calloc. The failure from the first arming is not included, so
  // arming restarts the count.
  EXPECT_EQ(Pal_Mem_Test_failuresInjected(), 3u);
  Pal_Mem_Test_disarm();
  void *q = Pal_Mem_malloc(10);
  EXPECT_NE(q, nullptr);
  Pal_Mem_free(q);
  EXPECT_EQ(Heap_getFailState(), Heap_FailNone) << "the seam leaves the heap's state alone";
}

// A workload: a tree of blocks, grown as it is built, then freed.
struct Node {
  char *name;
  Node **children;
  // Counts finished children only, so freeTree never follows a slot whose child was not built.
  int count;
};

void freeTree(Node *n) {
  if (n == nullptr) return;
  // Works on a half-built node too, because calloc left the unset pointers null and the count 0.
  for (int i = 0; i < n->count; i++) freeTree(n->children[i]);
  Pal_Mem_free(n->children);
  Pal_Mem_free(n->name);
  Pal_Mem_free(n);
}

int buildTree(Node **out, int depth) {
  *out = nullptr;
  Node *n = (Node *)Pal_Mem_calloc(1, sizeof *n);
  if (n == nullptr) return 1;
  n->name = (char *)Pal_Mem_malloc(8);
  if (n->name == nullptr) goto fail;
  for (int i = 0; depth > 0 && i < 4; i++) {
    // Kept apart from n->children: if the growth fails, the old array is still reachable for
    // freeTree.
    Node **grown = (Node **)Pal_Mem_realloc(n->children, (n->count + 1) * sizeof *grown);
    if (grown == nullptr) goto fail;
    n->children = grown;
    // A failed child has already freed itself, and its slot is not yet counted.
    if (buildTree(&n->children[n->count], depth - 1) != 0) goto fail;
    n->count++;
  }
  {
    // The braces end the scope of bigger before fail, since a goto may not jump past an
    // initialisation into its scope.
    char *bigger = (char *)Pal_Mem_realloc(n->name, (size_t)64 << depth);
    if (bigger == nullptr) goto fail;
    n->name = bigger;
  }
  *out = n;
  return 0;
fail:
  freeTree(n);
  return 1;
}

int treeWorkload(void *) {
  Node *root;
  // Depth 3 with four children gives 1 + 4 + 16 + 64 = 85 nodes.
  int error = buildTree(&root, 3);
  if (error != 0) return error;
  freeTree(root);
  return 0;
}

int leakyWorkload(void *) {
  void *a = Pal_Mem_malloc(10);
  void *b = Pal_Mem_malloc(10);
  if (b == nullptr) return 1; // forgets a
  Pal_Mem_free(a);
  Pal_Mem_free(b);
  return 0;
}

int stubbornWorkload(void *) {
  void *a = Pal_Mem_malloc(10);
  Pal_Mem_free(a);
  return 0; // ignores the failure
}

TEST(PalMem, TreeWorkloadSurvivesEveryAllocationFailure) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(treeWorkload, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " leaked " << r.leakedBytes;
  // 21 nodes have children, so this is 255 + 84 = 339 allocations. The extra run below is the one
  // in which nothing fails.
  EXPECT_EQ(r.allocations, 85u * 3 + 21u * 4) << "every node: calloc, name, name growth; four child slots";
  EXPECT_EQ(r.runs, r.allocations + 1);
  EXPECT_EQ(Pal_Mem_Test_everyFailure(treeWorkload, nullptr, Pal_Mem_Test_OnlyThatOne, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " leaked " << r.leakedBytes;
}

// The same on a heap whose free space is all in small holes held in the
// bins, so that failures and retries meet binned blocks.
TEST(PalMem, TreeWorkloadSurvivesEveryFailureAmongBinnedHoles) {
  ScratchHeap heap;
  ASSERT_TRUE(heap.start(0));
  std::vector<void *> blocks;
  for (void *p; (p = Pal_Mem_malloc(100)) != nullptr;) blocks.push_back(p);
  // Single bytes use up the remainders too small for the 100-byte requests.
  for (void *p; (p = Pal_Mem_malloc(1)) != nullptr;) blocks.push_back(p);
  // Free a run in the middle for the workload, and every other block.
  for (size_t i = 1000; i < 1400; i++) {
    // These 400 neighbours join into one stretch of room for the tree.
    Pal_Mem_free(blocks[i]);
    blocks[i] = nullptr;
  }
  // Inside the freed run the entries are already null, and freeing null does nothing.
  for (size_t i = 0; i < blocks.size(); i += 2) {
    Pal_Mem_free(blocks[i]);
    blocks[i] = nullptr;
  }
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(treeWorkload, nullptr, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " leaked " << r.leakedBytes;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(treeWorkload, nullptr, Pal_Mem_Test_OnlyThatOne, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " leaked " << r.leakedBytes;
  for (void *p : blocks) Pal_Mem_free(p);
  EXPECT_EQ(Heap_getAllocCount(), 0u);
}

// Puts the block *data points to in a new one of the same size.
int replacingWorkload(void *data) {
  void **kept = (void **)data;
  void *fresh = Pal_Mem_malloc(100);
  if (fresh == nullptr) return 1;
  // Freed after the new block is certain, so on failure the caller's block is still valid and the
  // net count is unchanged.
  Pal_Mem_free(*kept);
  *kept = fresh;
  return 0;
}

// A kept block moved into a hole 32 bytes too big for it to split: more
// bytes, but no leak.
TEST(PalMem, EveryFailureCountsBlocksNotWhereTheyLanded) {
  ScratchHeap heap;
  ASSERT_TRUE(heap.start(0));
  void *below = Pal_Mem_malloc(100);
  // A hole of 144 bytes for a block of 112. The blocks below and above keep it from joining other
  // free space.
  void *hole = Pal_Mem_malloc(144 - Heap_Header);
  void *above = Pal_Mem_malloc(100);
  void *kept = Pal_Mem_malloc(100);
  Pal_Mem_free(hole);
  size_t bytes = Pal_Mem_Test_allocatedBytes();
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(replacingWorkload, &kept, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " leaked " << r.leakedBlocks;
  EXPECT_EQ(kept, hole);
  // The kept block now holds 144 bytes instead of 112, which a leak test by bytes would misjudge.
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), bytes + 32);
  Pal_Mem_free(kept);
  Pal_Mem_free(below);
  Pal_Mem_free(above);
}

TEST(PalMem, EveryFailureFindsLeaksAndIgnoredFailures) {
  ScratchHeap heap; // takes the deliberate leak away with it
  ASSERT_TRUE(heap.start(0));
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(leakyWorkload, nullptr, 0, &r), Pal_Mem_Test_Leaked);
  // If the first allocation fails, nothing is held; the leak needs the first to succeed and the
  // second to fail.
  EXPECT_EQ(r.failedAt, 2u);
  EXPECT_EQ(r.leakedBlocks, 1);
  // A request for 10 bytes takes the smallest block the heap makes.
  EXPECT_EQ(r.leakedBytes, (long)Heap_MinBlock);
  EXPECT_EQ(Pal_Mem_Test_everyFailure(stubbornWorkload, nullptr, 0, &r), Pal_Mem_Test_SucceededAnyway);
  EXPECT_EQ(r.failedAt, 1u);
  // The same workload passes when succeeding despite a failure is allowed.
  EXPECT_EQ(Pal_Mem_Test_everyFailure(stubbornWorkload, nullptr, Pal_Mem_Test_AllowRecovery, &r), 0);
  EXPECT_EQ(Pal_Mem_Test_failuresInjected(), 0u) << "left disarmed";
}

} // namespace
