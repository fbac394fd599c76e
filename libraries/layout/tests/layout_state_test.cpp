/*
 * Checks how layout states are created, linked, finished and destroyed, and how blocks are saved
 * and restored on them. Children made from a first state add references to one shared record,
 * which also holds the block stack, so a push through a child is visible from the first state. A
 * pop restores the saved block and flags and folds the finished block's box into the saved one.
 * Child lists are torn down before the first state is destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "libraries/layout/layout_state.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

TEST(LayoutState, NestedPushesAllocateOnce) {
  Layout_State *s = Layout_State_createFirstState(nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, (uint32_t)Layout_Flag_Wrap);
  EXPECT_FALSE(Layout_Box_valid(&s->blockBox));
  // Both rounds reach a depth of 100. The second can succeed only if the entries popped in the
  // first round were kept for reuse.
  for (int round = 0; round < 2; round++) {
    size_t before = Pal_Mem_Test_allocatedBytes();
    if (round == 1) Pal_Mem_Test_failAllocation(1, 0); // the second round may not allocate
    for (int i = 0; i < 100; i++) {
      s->block.width = i;
      s->flags = (uint32_t)i;
      ASSERT_EQ(Layout_State_pushBlock(s), 0) << i;
      EXPECT_FALSE(Layout_Box_valid(&s->blockBox));
    }
    // Pops run from 99 down to 0 because a pop gives back the width and flags written just before
    // its matching push.
    for (int i = 99; i >= 0; i--) {
      Layout_State_popBlock(s);
      EXPECT_EQ(s->block.width, i);
      EXPECT_EQ(s->flags, (uint32_t)i);
    }
    Pal_Mem_Test_disarm();
    if (round == 1) {
      EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    }
  }
  Layout_State_destroy(s);
}

TEST(LayoutState, PoppingJoinsTheBlockBoxWithMargins) {
  Layout_State *s = Layout_State_createFirstState(nullptr);
  s->blockBox = BoundingBox{0, -100, 500, 0};
  ASSERT_EQ(Layout_State_pushBlock(s), 0);
  s->block.margins.left = 10;
  s->block.margins.right = 20;
  s->block.savedClearance = Layout_Unset;
  // Nothing laid out in the block: the saved box comes back unchanged.
  Layout_State_popBlock(s);
  EXPECT_EQ(s->blockBox.x0, 0);
  EXPECT_EQ(s->blockBox.x1, 500);

  ASSERT_EQ(Layout_State_pushBlock(s), 0);
  s->block.margins.left = 10;
  s->block.margins.right = 20;
  s->block.savedClearance = 77;
  BoundingBox area = {0, -1000, 1000, 0};
  ASSERT_EQ(Packer_create(&area, &s->packer), 0);
  // The pop widens this box by the margins and joins it to the saved one: left is the smaller of 0
  // and 100 - 10, right the larger of 500 and 600 + 20 = 620, and the bottom drops from -100 to
  // -300. The saved clearance of 77 goes back to the packer.
  s->blockBox = BoundingBox{100, -300, 600, -100};
  Layout_State_popBlock(s);
  EXPECT_EQ(s->blockBox.x0, 0);
  EXPECT_EQ(s->blockBox.y0, -300);
  EXPECT_EQ(s->blockBox.x1, 620);
  EXPECT_EQ(Packer_getClearance(s->packer), 77);
  Packer_destroy(s->packer);
  Layout_State_destroy(s);
}

TEST(LayoutState, ChildrenShareTheSectionsWords) {
  Layout_State *first = Layout_State_createFirstState(nullptr);
  ASSERT_NE(first, nullptr);
  Layout_State *page = nullptr, *cell = nullptr;
  ASSERT_EQ(Layout_State_newChild(first, &page, first), 0);
  ASSERT_EQ(Layout_State_newChild(page, &cell, page), 0);
  EXPECT_EQ(first->shared->refCount, 3);
  *cell->insideTable = 1; // a table started in a cell
  EXPECT_EQ(*first->insideTable, 1);
  EXPECT_EQ(*page->insideTable, 1);
  Layout_CounterFrame f;
  // The counter frame is pushed through one state, incremented through another, and read and
  // popped through a third, which works only if all three reach the same counter stack.
  Layout_Counter_push(&f, cell);
  Layout_Counter_increment(page);
  EXPECT_EQ(Layout_Counter_getCounter(first), 1);
  Layout_Counter_pop(first);
  EXPECT_EQ(first->children->first, page);
  EXPECT_EQ(page->parent, first);

  // A block pushed in one state is on the section's one stack.
  ASSERT_EQ(Layout_State_pushBlock(cell), 0);
  EXPECT_NE(first->shared->top, nullptr);
  Layout_State_popBlock(cell);

  // Destroying the list holding page also takes cell, its grandchild, so the count falls from 3 to
  // 1.
  Layout_StateList_recDestroy(first->children);
  first->children = nullptr;
  EXPECT_EQ(first->shared->refCount, 1);
  Layout_State_destroy(first);
}

TEST(LayoutState, BlocksThatNeedTheirOwnPacker) {
  Layout_State *s = Layout_State_createFirstState(nullptr);
  EXPECT_FALSE(Layout_State_blockNeedsPacker(s));
  const uint32_t flags[] = {Layout_Flag_Floated, Layout_Flag_Marquee, Layout_Flag_OverflowHidden,
                            Layout_Flag_Absolute, Layout_Flag_Overflow};
  for (uint32_t f : flags) {
    s->flags = f;
    EXPECT_TRUE(Layout_State_blockNeedsPacker(s)) << f;
  }
  s->flags = Layout_Flag_Relative;
  EXPECT_FALSE(Layout_State_blockNeedsPacker(s));
  // The relative flag is still set and was just shown not to be enough, so the display value
  // decides here.
  s->block.display = Edr_StyleV_KeldaNewContextBlock;
  EXPECT_TRUE(Layout_State_blockNeedsPacker(s));
  s->block.display = Edr_StyleV_Table; // only while the table-pass word is set
  EXPECT_FALSE(Layout_State_blockNeedsPacker(s));
  *s->tablePass = 1;
  EXPECT_TRUE(Layout_State_blockNeedsPacker(s));
  Layout_State_destroy(s);
}

TEST(LayoutState, FinishCallsEachStatesCallback) {
  static int calls;
  calls = 0;
  Layout_State *first = Layout_State_createFirstState(nullptr);
  Layout_State *a = nullptr, *b = nullptr;
  ASSERT_EQ(Layout_State_newChild(first, &a, first), 0);
  ASSERT_EQ(Layout_State_newChild(first, &b, first), 0);
  // Only this state gets a callback, hence one call. The callback frees its state, so the walk
  // over the list must not read that state afterwards.
  a->finishFn = [](Layout_State **s, int) {
    calls++;
    // A finished state may take itself off the list.
    Layout_StateList_remove((*s)->parent->children, *s);
    Layout_State_destroy(*s);
    return 0;
  };
  Layout_StateList_finish(first->children);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(first->children->first, b);
  EXPECT_EQ(first->children->last, b);
  Layout_StateList_recDestroy(first->children);
  first->children = nullptr;
  Layout_State_destroy(first);
}

TEST(LayoutState, AllocationFailuresLeaveStatesUntouched) {
  Layout_State *first = Layout_State_createFirstState(nullptr);
  ASSERT_NE(first, nullptr);
  Layout_State copy;
  // A byte copy keeps any padding identical too, so the later memcmp calls can compare whole
  // structures.
  memcpy(&copy, first, sizeof copy);
  // Failing the first and then the second allocation covers a child abandoned at either step; the
  // reference count must stay at 1.
  for (unsigned long n = 1; n <= 2; n++) {
    Layout_State *child = nullptr;
    Pal_Mem_Test_failAllocation(n, 1);
    EXPECT_EQ(Layout_State_newChild(first, &child, first), 1) << n;
    Pal_Mem_Test_disarm();
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(memcmp(&copy, first, sizeof copy), 0) << n;
    EXPECT_EQ(first->shared->refCount, 1);
  }
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(Layout_State_pushBlock(first), 1);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(memcmp(&copy, first, sizeof copy), 0);
  EXPECT_EQ(first->shared->top, nullptr);
  Layout_State_destroy(first);

  static auto work = [](void *) -> int {
    Layout_State *s = Layout_State_createFirstState(nullptr);
    return s == nullptr ? 1 : (Layout_State_destroy(s), 0);
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(work, nullptr, 0, &r), 0) << r.failedAt;
}

} // namespace
