// Tile blocks: slot layouts, offers and eviction order.
#include <limits.h>

#include "libraries/render/tests/tiling_fixture.h"

namespace {

class TilingBlocks : public TilingDirect {
protected:
  // Tiles that only carry a score, placed straight into blocks.
  Tiling_Tile tiles[64] = {};
  int used = 0;
  Tiling_Tile *place(Tiling_Block *block, int32_t slot, int32_t score, int32_t w, int32_t h) {
    Tiling_Tile *t = &tiles[used++];
    t->score = score;
    t->block = block;
    t->slot = slot;
    Tiling_Block_claim(block, slot, nullptr, t, w, h);
    return t;
  }
  Tiling_Block *block(int i) { return context.blocks->blocks[i]; }
};

TEST_F(TilingBlocks, SlotLayoutFollowsTheFirstTile) {
  struct Case {
    int32_t side, w, h;
    int32_t slots, vertical, slotW, slotH;
  } cases[] = {
      {426, 426, 426, 1, 0, 426, 426}, // a full tile takes the block whole
      {426, 426, 100, 4, 1, 426, 100}, // stacked vertically
      {426, 100, 426, 4, 0, 100, 426}, // side by side
      {426, 200, 100, 4, 1, 426, 100}, // 2 across is fewer than 4 down: stacked
      {400, 400, 23, 16, 1, 400, 23},  // 17 would fit: capped at 16
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " in " << c.side);
    makeBlocks(c.side, c.side, 1);
    place(block(0), 0, 5, c.w, c.h);
    EXPECT_EQ(block(0)->slotCount, c.slots);
    EXPECT_EQ(block(0)->vertical, c.vertical);
    EXPECT_EQ(block(0)->slotWidth, c.slotW);
    EXPECT_EQ(block(0)->slotHeight, c.slotH);
    BoundingBox r;
    Tiling_Block_getSlotRect(block(0), 1, &r);
    if (c.slots > 1) {
      BoundingBox expect = c.vertical ? BoundingBox{0, c.slotH, c.slotW, 2 * c.slotH}
                                      : BoundingBox{c.slotW, 0, 2 * c.slotW, c.slotH};
      EXPECT_TRUE(BoundingBox_eq(&r, &expect));
    }
    Tiling_Block_release(block(0), 0);
    EXPECT_TRUE(Tiling_Block_isUnused(block(0)));
    EXPECT_EQ(block(0)->slotCount, 1); // back to one full slot
    Tiling_Blocks_destroy(context.blocks);
    context.blocks = nullptr;
  }
}

TEST_F(TilingBlocks, FreeRoomComesBeforeEviction) {
  makeBlocks(426, 426, 3);
  Tiling_Block *b;
  int32_t slot, count;
  // A short tile takes the first unused block, split in four.
  ASSERT_TRUE(Tiling_Blocks_find(context.blocks, nullptr, 10, 426, 100, &b, &slot, &count));
  EXPECT_EQ(b, block(0));
  place(b, slot, 10, 426, 100);
  // The next short tile gets slot 1 of the same block (0x7FFFFFFD beats an
  // unused block).
  int32_t offer;
  ASSERT_TRUE(Tiling_Block_find(block(0), nullptr, 10, 426, 100, &offer, &slot, &count));
  EXPECT_EQ(offer, Tiling_Find_FreeSlotMatch);
  ASSERT_TRUE(Tiling_Blocks_find(context.blocks, nullptr, 10, 426, 100, &b, &slot, &count));
  EXPECT_EQ(b, block(0));
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(count, 1);
  // A 200 x 100 tile fits a 426 x 100 slot (no side matches: 0x7FFFFFFE).
  ASSERT_TRUE(Tiling_Block_find(block(0), nullptr, 10, 200, 100, &offer, &slot, &count));
  EXPECT_EQ(offer, Tiling_Find_FreeSlotMatch); // the height matches
  ASSERT_TRUE(Tiling_Block_find(block(0), nullptr, 10, 200, 90, &offer, &slot, &count));
  EXPECT_EQ(offer, Tiling_Find_FreeSlotOther);
  // A 200 x 150 tile does not fit: only the whole block, by evicting it.
  ASSERT_TRUE(Tiling_Block_find(block(0), nullptr, 5, 200, 150, &offer, &slot, &count));
  EXPECT_EQ(offer, 10);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(count, 4);
  EXPECT_FALSE(Tiling_Block_find(block(0), nullptr, 10, 200, 150, &offer, &slot, &count));
  EXPECT_EQ(offer, INT_MIN);
  EXPECT_EQ(slot, -1);
  // A full-size tile never shares a used block: the unused ones come first.
  ASSERT_TRUE(Tiling_Blocks_find(context.blocks, nullptr, 10, 426, 426, &b, &slot, &count));
  EXPECT_EQ(b, block(1));
  EXPECT_EQ(Tiling_Blocks_getNumUnusedBlocks(context.blocks), 2);
}

TEST_F(TilingBlocks, EvictionTakesTheLeastValuableTile) {
  makeBlocks(100, 100, 3);
  place(block(0), 0, 300, 100, 100);
  place(block(1), 0, 900, 100, 100);
  place(block(2), 0, 600, 100, 100);
  Tiling_Block *b;
  int32_t slot, count;
  ASSERT_TRUE(Tiling_Blocks_find(context.blocks, nullptr, 50, 100, 100, &b, &slot, &count));
  EXPECT_EQ(b, block(1)); // the highest score goes first
  // Not for a tile that is worth less than every resident.
  EXPECT_FALSE(Tiling_Blocks_find(context.blocks, nullptr, 900, 100, 100, &b, &slot, &count));
  // Within a shared block, the worst tile of its slots.
  Tiling_Blocks_destroy(context.blocks);
  context.blocks = nullptr;
  makeBlocks(100, 100, 1);
  place(block(0), 0, 40, 100, 25);
  place(block(0), 1, 70, 100, 25);
  place(block(0), 2, 70, 100, 25);
  place(block(0), 3, 20, 100, 25);
  ASSERT_TRUE(Tiling_Blocks_find(context.blocks, nullptr, 10, 100, 25, &b, &slot, &count));
  EXPECT_EQ(slot, 1); // the first of the two worst
  EXPECT_EQ(count, 1);
}

TEST_F(TilingBlocks, VisibleTilesAreNeverEvicted) {
  makeBlocks(100, 100, 2);
  place(block(0), 0, Tiling_Score_Visible, 100, 100);
  place(block(1), 0, Tiling_Score_Visible, 100, 100);
  Tiling_Block *b;
  int32_t slot, count;
  EXPECT_FALSE(Tiling_Blocks_find(context.blocks, nullptr, Tiling_Score_Visible, 100, 100, &b,
                                  &slot, &count));
  EXPECT_EQ(b, nullptr);
  // Copied-back (-4) tiles may evict visible ones, but not old zoom tiles.
  EXPECT_TRUE(Tiling_Blocks_find(context.blocks, nullptr, Tiling_Score_CopiedBack, 100, 100, &b,
                                 &slot, &count));
  tiles[0].score = tiles[1].score = Tiling_Score_OldZoom;
  EXPECT_FALSE(Tiling_Blocks_find(context.blocks, nullptr, Tiling_Score_CopiedBack, 100, 100, &b,
                                  &slot, &count));
}

} // namespace
