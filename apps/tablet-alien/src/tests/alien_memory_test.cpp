/*
 * Checks the accounting of the capped allocator: a block costs its size plus ALIEN_MEMORY_HEADER,
 * and freeing it gives the same amount back. The total belongs to the whole process, so the
 * allocation tests compare with the value they read at their start. Sizes go in by pointer and are
 * unchanged after a refusal. The last test covers the hand-over of the engine context instead.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/platform/alien_services.h"

// Allocates blocks until the live total stands exactly `target` bytes below
// the cap; returns them for release.
static std::vector<void *> fillTo(unsigned long target) {
  std::vector<void *> blocks;
  const unsigned chunk = 4u << 20;
  while (ALIEN_MEMORY_CAP - Tablet_Memory_currentAllocation() > target) {
    unsigned long room = ALIEN_MEMORY_CAP - Tablet_Memory_currentAllocation() - target;
    // The last block is cut to the room less its header, so both together use up the gap exactly.
    unsigned n = room > chunk + ALIEN_MEMORY_HEADER ? chunk
                                                    : (unsigned)(room - ALIEN_MEMORY_HEADER);
    // No block fits into less than a header; `n` has wrapped in that case and is not used. The gap
    // then misses the target, which is why the caller asserts it.
    if (room < ALIEN_MEMORY_HEADER) break;
    void *p = AlienMemory_malloc(&n);
    if (p == nullptr) break;
    blocks.push_back(p);
  }
  return blocks;
}

TEST(AlienMemory, CapHoldsAtItsEdge) {
  unsigned long before = Tablet_Memory_currentAllocation();
  // Leave room for exactly one 10-byte block and its header.
  std::vector<void *> blocks = fillTo(10 + ALIEN_MEMORY_HEADER);
  ASSERT_EQ(ALIEN_MEMORY_CAP - Tablet_Memory_currentAllocation(), 10 + ALIEN_MEMORY_HEADER);

  // One byte more than the gap holds, so it is refused; the 10-byte block below lands exactly on
  // the cap and is granted.
  unsigned eleven = 11;
  EXPECT_EQ(AlienMemory_malloc(&eleven), nullptr);
  EXPECT_EQ(eleven, 11u);

  unsigned ten = 10;
  void *last = AlienMemory_malloc(&ten);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(ten, 10u);
  EXPECT_EQ(Tablet_Memory_currentAllocation(), (unsigned long)ALIEN_MEMORY_CAP);

  unsigned zero = 0;
  EXPECT_EQ(AlienMemory_malloc(&zero), nullptr) << "a full cap refuses even a header";

  AlienMemory_free(last);
  EXPECT_EQ(ALIEN_MEMORY_CAP - Tablet_Memory_currentAllocation(), 10 + ALIEN_MEMORY_HEADER);
  for (void *p : blocks) AlienMemory_free(p);
  EXPECT_EQ(Tablet_Memory_currentAllocation(), before);
}

TEST(AlienMemory, OverflowingRequestIsRefused) {
  unsigned long before = Tablet_Memory_currentAllocation();
  // The counter also holds refusals from other tests, so only the difference counts.
  unsigned long refused = AlienMemory_getRefusals();
  // In 32 bits, 0xFFFFFFFF plus a header would wrap to a small number that passes the cap. The cap
  // itself as a size goes over by its header.
  for (unsigned size : {0xFFFFFFFFu, 0xFFFFFFF8u, (unsigned)ALIEN_MEMORY_CAP}) {
    unsigned n = size;
    EXPECT_EQ(AlienMemory_malloc(&n), nullptr) << size;
    EXPECT_EQ(n, size);
  }
  EXPECT_EQ(Tablet_Memory_currentAllocation(), before);
  // Every refusal is counted; a granted block is not.
  EXPECT_EQ(AlienMemory_getRefusals(), refused + 3);
  unsigned small = 64;
  void *p = AlienMemory_malloc(&small);
  EXPECT_NE(p, nullptr);
  AlienMemory_free(p);
  EXPECT_EQ(AlienMemory_getRefusals(), refused + 3);
}

TEST(AlienMemory, BlocksAreAlignedAndFreeingGivesBackTheirSize) {
  unsigned long before = Tablet_Memory_currentAllocation();
  unsigned a = 0, b = 0, c = 1000;
  void *pa = AlienMemory_malloc(&a);
  void *pb = AlienMemory_malloc(&b);
  void *pc = AlienMemory_malloc(&c);
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  ASSERT_NE(pc, nullptr);
  EXPECT_NE(pa, pb) << "zero-byte blocks are distinct";
  for (void *p : {pa, pb, pc}) EXPECT_EQ((uintptr_t)p % 16, 0u);
  // The two empty blocks cost a header each: 0 + 0 + 1000 bytes and three headers.
  EXPECT_EQ(Tablet_Memory_currentAllocation(), before + 1000 + 3 * ALIEN_MEMORY_HEADER);

  AlienMemory_free(pc);
  EXPECT_EQ(Tablet_Memory_currentAllocation(), before + 2 * ALIEN_MEMORY_HEADER);
  AlienMemory_free(pa);
  AlienMemory_free(pb);
  AlienMemory_free(nullptr);
  EXPECT_EQ(Tablet_Memory_currentAllocation(), before);
}

TEST(AlienMemory, CallocBlocksAreZeroEvenWhereMemoryWasUsedBefore) {
  unsigned long before = Tablet_Memory_currentAllocation();
  for (unsigned size : {100u, 8u << 20}) {
    unsigned n = size;
    unsigned char *dirty = (unsigned char *)AlienMemory_malloc(&n);
    ASSERT_NE(dirty, nullptr) << size;
    // Leaves non-zero bytes in memory the allocator may hand out again, so a calloc that skipped
    // the clearing can be caught.
    memset(dirty, 0xA5, size);
    AlienMemory_free(dirty);
    n = size;
    unsigned char *p = (unsigned char *)AlienMemory_calloc(&n);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(n, size);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    size_t nonZero = 0;
    // Counted in one sum, as a check per byte would mean over 8 million of them for the large
    // block.
    for (unsigned i = 0; i < size; i++) nonZero += p[i] != 0;
    EXPECT_EQ(nonZero, 0u) << size;
    AlienMemory_free(p);
  }
  EXPECT_EQ(Tablet_Memory_currentAllocation(), before);
}

TEST(AlienMemory, QuarelContextFollowsTheHandOver) {
  Alien_Context *ac = Alien_getGlobalContext();
  ASSERT_NE(ac, nullptr);
  Quarel_Context *saved = ac->quarelContext;
  AlienEvent_setQuarelContext(ac, nullptr);
  EXPECT_EQ(AlienMemory_getQuarelContext(), nullptr);
  // The global context is shared, so the engine context has to be put back for later tests.
  AlienEvent_setQuarelContext(ac, saved);
  EXPECT_EQ(AlienMemory_getQuarelContext(), saved);
}
