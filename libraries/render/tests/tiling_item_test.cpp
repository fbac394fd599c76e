// Tiled items stepped by hand: weights, centring, best and tiled boxes,
// scores, the choice order and eviction reports.
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/render/tests/tiling_fixture.h"

namespace {

int pageHandler(void *, Tiling_Item *, Wasp_Screen *screen, const Point *origin,
                const BoundingBox *clip) {
  TilingTest_drawPage(Wasp_Screen_getAsBitmap(screen), origin, clip);
  return 0;
}

struct StateLog {
  std::vector<std::pair<uint32_t, uint32_t>> changes;
};
void logState(void *user, Tiling_Item *, uint32_t oldState, uint32_t newState) {
  ((StateLog *)user)->changes.push_back({oldState, newState});
}

class TilingItem : public TilingDirect {
protected:
  Tiling_Item *item = nullptr;
  StateLog log;
  void TearDown() override {
    Tiling_Item_destroy(item);
    TilingDirect::TearDown();
  }
  void make(int32_t side, int32_t blocks) {
    configure(side, blocks);
    ASSERT_EQ(Tiling_Item_create(kelda, &log, pageHandler, logState, &item), 0);
    EXPECT_EQ(item->tileWidth, side);
  }
  void setGeometry(BoundingBox extent, BoundingBox window) {
    ASSERT_EQ(Tiling_Item_setExtent(item, &extent, 0x10000, 0x10000, 1), 0);
    Tiling_Item_setWindow(item, &window);
  }
  // Runs the urgent pass until it has nothing more; the cells rendered.
  std::vector<std::pair<int, int>> drainUrgent() {
    std::vector<std::pair<int, int>> cells;
    int32_t c, r;
    while (chooseOne(item, 1, &c, &r) && cells.size() < 200) {
      EXPECT_EQ(job(item, c, r), 0);
      cells.push_back({c, r});
    }
    return cells;
  }
};

TEST_F(TilingItem, WindowWeightsAndThumbnailOffset) {
  make(100, 4);
  struct Case {
    BoundingBox window;
    int32_t xw, yw, offset;
  } cases[] = {
      {{0, 0, 300, 900}, 16, 8, 7200},    // ceil(4800 / 900) = 6, raised to 8
      {{0, 0, 600, 800}, 16, 12, 9600},   // ceil(9600 / 800) = 12
      {{0, 0, 900, 300}, 16, 16, 14400},  // wide windows keep 16
      {{10, 10, 10, 50}, 16, 16, 640},    // an empty width keeps 16
  };
  for (const Case &c : cases) {
    Tiling_Item_setWindow(item, &c.window);
    EXPECT_EQ(item->xWeight, c.xw);
    EXPECT_EQ(item->yWeight, c.yw);
    EXPECT_EQ(item->thumbScoreOffset, c.offset);
  }
}

TEST_F(TilingItem, CentringPutsTheGridAroundTheWindow) {
  make(100, 4);
  struct Case {
    BoundingBox window;
    int32_t offsetX;
    int32_t boundary; // a relative x that must be a column boundary
  } cases[] = {
      {{500, 0, 850, 300}, 25, 675},  // 3.5 tiles (4, even): a boundary through the centre
      {{500, 0, 800, 300}, 0, 600},   // exactly 3 tiles: a tile centred on the window
      {{0, 0, 350, 300}, 0, 0},       // a window at the left edge is not moved
      {{1700, 0, 2050, 300}, 50, 2050}, // reaching the right edge: the grid ends there
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.window.x0);
    setGeometry({0, 0, 2050, 1000}, c.window);
    EXPECT_EQ(item->offsetX, 0); // a plain rebuild does not centre
    ASSERT_EQ(Tiling_Item_setZoomState(item, 1), 0);
    ASSERT_EQ(Tiling_Item_setZoomState(item, 0), 0);
    EXPECT_EQ(item->offsetX, c.offsetX);
    EXPECT_EQ((c.boundary + item->offsetX) % 100, 0);
    EXPECT_EQ(item->columns, (2050 + item->offsetX + 99) / 100);
  }
}

TEST_F(TilingItem, WindowOutsideTheExtentStartsAtTheNearestCell) {
  make(100, 8);
  setGeometry({1000, 0, 1400, 300}, {0, 0, 300, 300}); // the window is left of the extent
  EXPECT_FALSE(Tiling_indexValid(&item->visibleIndexBox));
  BoundingBox best = {0, 0, 0, 2};
  EXPECT_TRUE(BoundingBox_eq(&item->bestIndexBox, &best));
  int32_t c, r;
  ASSERT_TRUE(chooseOne(item, 1, &c, &r)); // chosen even in the urgent pass
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
  EXPECT_GT(Tiling_Item_chooseGetScore(item), 0);
  // And to the right of it: the last column.
  BoundingBox right = {2000, 0, 2300, 300};
  Tiling_Item_setWindow(item, &right);
  best = {3, 0, 3, 2};
  EXPECT_TRUE(BoundingBox_eq(&item->bestIndexBox, &best));
}

TEST_F(TilingItem, AQuarterTurnSwapsTheTileSizeAndRebuildsTheGrid) {
  makeBlocks(200, 100, 4);
  ASSERT_EQ(Tiling_Item_create(kelda, &log, pageHandler, logState, &item), 0);
  EXPECT_EQ(item->tileWidth, 200);
  EXPECT_EQ(item->tileHeight, 100);
  setGeometry({0, 0, 1000, 1000}, {0, 0, 300, 300});
  EXPECT_EQ(item->columns, 5);
  EXPECT_EQ(item->rows, 10);
  item->state |= Tiling_ItemState_HasReadyArea; // cleared by the rebuild
  ASSERT_EQ(Tiling_Item_setRotation(item, 1), 0);
  EXPECT_EQ(Tiling_Item_getRotation(item), 1);
  EXPECT_EQ(item->tileWidth, 100);
  EXPECT_EQ(item->tileHeight, 200);
  EXPECT_EQ(item->columns, 10);
  EXPECT_EQ(item->rows, 5);
  EXPECT_FALSE(item->state & Tiling_ItemState_HasReadyArea);
}

TEST_F(TilingItem, ScoresByWeightedDistance) {
  make(100, 8);
  setGeometry({0, 0, 1000, 1000}, {200, 200, 500, 500});
  EXPECT_EQ(Tiling_Item_calculateTileScore(item, 3, 3), Tiling_Score_Visible);
  EXPECT_EQ(Tiling_Item_calculateTileScore(item, 6, 3), 16 * 100); // a 100-pixel gap
  EXPECT_EQ(Tiling_Item_calculateTileScore(item, 6, 8), 16 * 300); // the worse axis
  EXPECT_EQ(Tiling_Item_calculateTileScore(item, 0, 3), 16 * 100);
  BoundingBox none = *BoundingBox_getMinInvalid();
  Tiling_Item_setWindow(item, &none);
  EXPECT_EQ(Tiling_Item_calculateTileScore(item, 3, 3), Tiling_Score_NoWindow);
}

TEST_F(TilingItem, VisibleTilesFirstThenGrowthAroundThem) {
  make(100, 30);
  setGeometry({0, 0, 1000, 1000}, {250, 250, 450, 450});
  std::vector<std::pair<int, int>> urgent = drainUrgent();
  // The nine visible cells, and nothing else, in the urgent pass.
  ASSERT_EQ(urgent.size(), 9u);
  for (auto [c, r] : urgent) {
    EXPECT_GE(c, 2);
    EXPECT_LE(c, 4);
    EXPECT_GE(r, 2);
    EXPECT_LE(r, 4);
  }
  EXPECT_TRUE(item->state & Tiling_ItemState_VisibleReady);
  BoundingBox tiled = {2, 2, 4, 4};
  EXPECT_TRUE(BoundingBox_eq(&item->tiledIndexBox, &tiled));
  // The state handler saw VisibleReady arrive.
  bool sawReady = false;
  for (auto [o, n] : log.changes)
    sawReady |= !(o & Tiling_ItemState_VisibleReady) && (n & Tiling_ItemState_VisibleReady);
  EXPECT_TRUE(sawReady);
  // The background pass grows the box one strip at a time, nearest first.
  int32_t c, r;
  ASSERT_TRUE(chooseOne(item, 0, &c, &r));
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), 16 * 50); // a neighbour 50 pixels out
  EXPECT_TRUE((c == 5 || c == 1 || r == 5 || r == 1));
}

// A grid over a vast extent (a zoomed page 16,384 columns wide) costs what
// its tiles and their rows do: 20,000 by 2,000 cells, far more pointers
// than the heap holds, take a few KiB, and the visible cells in its far
// corner render as anywhere else.
TEST_F(TilingItem, AVastExtentCostsItsTilesNotItsCells) {
  make(100, 30);
  int before = Pal_Mem_getFreeSpace(0);
  setGeometry({0, 0, 2000000, 200000}, {1999750, 199750, 1999950, 199950});
  EXPECT_EQ(item->columns, 20000);
  EXPECT_EQ(item->rows, 2000);
  std::vector<std::pair<int, int>> urgent = drainUrgent();
  ASSERT_EQ(urgent.size(), 9u);
  for (auto [c, r] : urgent) {
    EXPECT_GE(c, 19997);
    EXPECT_GE(r, 1997);
    EXPECT_NE(Tiling_Item_getTile(item, c, r), nullptr);
  }
  EXPECT_EQ(item->tileCount, 9);
  EXPECT_TRUE(item->state & Tiling_ItemState_VisibleReady);
  int after = Pal_Mem_getFreeSpace(0);
  if (before >= 0 && after >= 0) EXPECT_LT(before - after, 1 << 20);
}

TEST_F(TilingItem, TiledBoxGrowsTowardsTheMissingSideFirst) {
  make(100, 30);
  setGeometry({0, 0, 1000, 1000}, {250, 250, 450, 450});
  // Tiles at columns 3 and 4 of the visible rows only.
  for (int r = 2; r <= 4; r++)
    for (int c = 3; c <= 5; c++)
      ASSERT_EQ(job(item, c, r), 0);
  BoundingBox tiled = {3, 2, 5, 4};
  EXPECT_TRUE(BoundingBox_eq(&item->tiledIndexBox, &tiled));
  // The right reaches past the window, the left does not: left first (-3).
  int32_t c, r;
  ASSERT_TRUE(chooseOne(item, 1, &c, &r));
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), Tiling_Score_Visible);
}

TEST_F(TilingItem, EvictionShrinksTheTiledBoxToItsLargestPart) {
  make(100, 15);
  setGeometry({0, 0, 500, 300}, {0, 0, 500, 300});
  EXPECT_EQ(drainUrgent().size(), 15u);
  BoundingBox all = {0, 0, 4, 2};
  ASSERT_TRUE(BoundingBox_eq(&item->tiledIndexBox, &all));
  EXPECT_TRUE(item->state & Tiling_ItemState_AllReady);
  Tiling_Item_getPendingArea(item, nullptr, nullptr);
  // Evicting the centre of the 5 x 3 box: left and right (6 cells) beat top
  // and bottom (5); left wins the tie.
  Tiling_Tile *centre = Tiling_Item_getTile(item, 2, 1);
  ASSERT_NE(centre, nullptr);
  EXPECT_TRUE(Tiling_Item_Internal_asyncDestroyTiles(centre->block, centre->slot, 1));
  EXPECT_EQ(Tiling_Item_getTile(item, 2, 1), nullptr);
  BoundingBox left = {0, 0, 1, 2};
  EXPECT_TRUE(BoundingBox_eq(&item->tiledIndexBox, &left));
  EXPECT_FALSE(item->state & Tiling_ItemState_VisibleReady);
  EXPECT_FALSE(item->state & Tiling_ItemState_AllReady);
  // A table of shrinks of a 5 x 3 box by the evicted cell.
  struct Case {
    int32_t c, r;
    BoundingBox expect;
  } cases[] = {
      {2, 0, {0, 1, 4, 2}}, // bottom (10) beats left and right (6)
      {4, 1, {0, 0, 3, 2}}, // left (12)
      {2, 2, {0, 0, 4, 1}}, // top (10) beats left and right (6)
      {0, 1, {1, 0, 4, 2}}, // right (12)
  };
  for (const Case &k : cases) {
    BoundingBox box = all;
    Tiling_Item_Internal_shrinkTiledIndexBox(&box, k.c, k.r);
    EXPECT_TRUE(BoundingBox_eq(&box, &k.expect)) << k.c << "," << k.r;
  }
  BoundingBox one = {3, 3, 3, 3};
  Tiling_Item_Internal_shrinkTiledIndexBox(&one, 3, 3);
  EXPECT_FALSE(Tiling_indexValid(&one));
}

TEST_F(TilingItem, BackgroundPassRefreshesRefreshingBeforeStale) {
  make(100, 30);
  setGeometry({0, 0, 1000, 1000}, {200, 200, 400, 300});
  drainUrgent();
  ASSERT_EQ(job(item, 4, 2), 0); // a tile outside the window, beside it
  // Content changes under an invisible tile and two visible ones.
  BoundingBox outside = {400, 200, 500, 300}, visibleA = {210, 210, 220, 220},
              visibleB = {310, 210, 320, 220};
  Tiling_Item_contentChange(item, &outside);
  Tiling_Item_contentChange(item, &visibleA);
  int32_t c, r;
  // The urgent pass leaves stale tiles alone.
  Tiling_Item_chooseSetup(item, 1);
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), INT_MAX);
  // Background: a visible stale tile (-1) before the invisible one.
  ASSERT_TRUE(chooseOne(item, 0, &c, &r));
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), -1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 2);
  // Once a visible tile is taken, the visible group refreshes together and
  // a tile being refreshed (-2) wins over one that only needs it (-1).
  BoundingBox area;
  Tiling_Item_asyncBegin(item, 2, 2, context.workScreen, &area);
  EXPECT_TRUE(BoundingBox_eq(&area, &visibleA));
  EXPECT_TRUE(item->state & Tiling_ItemState_GroupRefresh);
  Tiling_Item_contentChange(item, &visibleB);
  Tiling_Item *ref = item;
  Tiling_Item_asyncEnd(&ref, 2, 2, &area, context.workScreen, 1); // pretend it failed
  item->state &= ~(uint32_t)Tiling_ItemState_RenderFailed;
  ASSERT_TRUE(chooseOne(item, 0, &c, &r));
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), -2);
  EXPECT_EQ(c, 2);
  ASSERT_EQ(job(item, 2, 2), 0);
  ASSERT_TRUE(chooseOne(item, 0, &c, &r));
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), -1);
  EXPECT_EQ(c, 3);
  ASSERT_EQ(job(item, 3, 2), 0);
  EXPECT_TRUE(item->state & Tiling_ItemState_GroupRefreshDone);
  // Then the invisible stale tile, at its own score.
  ASSERT_TRUE(chooseOne(item, 0, &c, &r));
  EXPECT_EQ(c, 4);
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), 0);
  ASSERT_NE(Tiling_Item_getTile(item, 4, 2), nullptr);
  EXPECT_TRUE(Tiling_Tile_needsRefresh(Tiling_Item_getTile(item, 4, 2)));
}

TEST_F(TilingItem, RenderFailureStopsTheItemUntilItsWindowChanges) {
  make(100, 8);
  setGeometry({0, 0, 1000, 1000}, {0, 0, 200, 200});
  int32_t c, r;
  ASSERT_TRUE(chooseOne(item, 1, &c, &r));
  BoundingBox area;
  Tiling_Item_asyncBegin(item, c, r, context.workScreen, &area);
  Tiling_Item *ref = item;
  Tiling_Item_asyncEnd(&ref, c, r, &area, context.workScreen, 1);
  EXPECT_TRUE(item->state & Tiling_ItemState_RenderFailed);
  ASSERT_FALSE(log.changes.empty());
  EXPECT_TRUE(log.changes.back().second & Tiling_ItemState_RenderFailed);
  Tiling_Item_chooseSetup(item, 1);
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), INT_MAX);
  Tiling_Item_chooseSetup(item, 0);
  EXPECT_EQ(Tiling_Item_chooseGetScore(item), INT_MAX);
  BoundingBox moved = {10, 0, 210, 200};
  Tiling_Item_setWindow(item, &moved);
  EXPECT_TRUE(chooseOne(item, 1, &c, &r));
}

TEST_F(TilingItem, PendingAreaGrowsWithNewTiles) {
  make(100, 30);
  setGeometry({0, 0, 1000, 1000}, {0, 0, 200, 100});
  drainUrgent();
  BoundingBox pending;
  Tiling_Item_getPendingArea(item, &pending, nullptr);
  BoundingBox ready = {0, 0, 200, 100};
  EXPECT_TRUE(BoundingBox_eq(&pending, &ready));
  Tiling_Item_getPendingArea(item, &pending, nullptr);
  EXPECT_FALSE(Tiling_areaValid(&pending)); // read and cleared
  // A new column at the right of the tiled box.
  BoundingBox wider = {0, 0, 300, 100};
  Tiling_Item_setWindow(item, &wider);
  ASSERT_EQ(job(item, 2, 0), 0);
  Tiling_Item_getPendingArea(item, &pending, nullptr);
  EXPECT_TRUE(Tiling_areaValid(&pending));
  EXPECT_LE(pending.x0, 200);
  EXPECT_EQ(pending.x1, 300);
}

TEST_F(TilingItem, DrawsReadyTilesLikeADirectRender) {
  make(128, 30);
  BoundingBox extent = {-37, -11, 963, 1989}, window = {0, 0, 300, 200};
  setGeometry(extent, window);
  drainUrgent();
  ASSERT_TRUE(item->state & Tiling_ItemState_VisibleReady);
  TilingTest_Screen out(kelda, 300, 200);
  BoundingBox area, all = {0, 0, 300, 200};
  Tiling_Item_claim(item, &area, nullptr, nullptr);
  Point origin = {extent.x0 - window.x0, extent.y0 - window.y0};
  EXPECT_EQ(Tiling_Item_render(item, out.screen, &origin, &all, nullptr), 0);
  Tiling_Item_release(item);
  EXPECT_EQ(out.mismatches(window.x0, window.y0, extent.x0, extent.y0), 0);
}

// Blocks, an item with its tiles, a zoom with copy-back and a viewed
// thumbnail record, all freed again.
int everything(void *data) {
  TilingDirect *f = (TilingDirect *)data;
  Tiling_Context *ctx = f->ctx();
  int err = Tiling_Blocks_create(ctx, 64, 64, 12, &ctx->blocks);
  if (err)
    return err;
  Tiling_Item *item = nullptr;
  Tiling_Container *container = nullptr;
  err = Tiling_Item_create(ctx->kelda, nullptr, pageHandler, nullptr, &item);
  if (!err)
    err = Tiling_Container_create(ctx->kelda, nullptr, nullptr, &container);
  if (!err)
    err = Tiling_Container_setNumThumbnailItems(container, 20);
  if (!err)
    err = Tiling_Item_setContainerAndIndexViewed(item, container, 3, 1);
  BoundingBox extent = {0, 0, 300, 200}, window = {0, 0, 150, 100};
  if (!err)
    err = Tiling_Item_setExtent(item, &extent, 0x10000, 0x10000, 1);
  if (!err) {
    Tiling_Item_setWindow(item, &window);
    int32_t c, r;
    // Bounded: a tile that could not be made is chosen again.
    for (int pass = 1; pass >= 0; pass--)
      for (int n = 0; n < 40 && f->chooseOne(item, pass, &c, &r); n++)
        f->job(item, c, r);
    err = Tiling_Item_setZoomState(item, 1);
  }
  if (!err) {
    BoundingBox zoomed = {0, 0, 600, 400};
    err = Tiling_Item_setExtent(item, &zoomed, 0x20000, 0x20000, 1);
  }
  if (!err)
    err = Tiling_Item_setZoomState(item, 2);
  if (!err) {
    int32_t score, c, r;
    for (int n = 0; n < 50; n++) {
      Tiling_Item_zoomStateProcess(item, &score, &c, &r);
      if (score < 0)
        break;
      Tiling_Item_zoomStateCopyback(item, c, r, ctx->workScreen);
    }
  }
  Tiling_Item_destroy(item);
  Tiling_Container_destroy(container);
  Tiling_Blocks_destroy(ctx->blocks);
  ctx->blocks = nullptr;
  return err;
}

TEST_F(TilingItem, EveryAllocationFailureIsClean) {
  configure(64, 1);
  Tiling_Blocks_destroy(context.blocks);
  context.blocks = nullptr;
  // Tiles that cannot be made are dropped silently: a run may still succeed.
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(everything, (TilingDirect *)this,
                                      Pal_Mem_Test_AllowRecovery, &report),
            0)
      << "allocation " << report.failedAt << " fault " << report.fault << " leaked "
      << report.leakedBytes;
  EXPECT_GT(report.allocations, 30u);
}

// Memory short: the tile cache gives back what the screen does not show.
class TilingMemory : public TilingItem {
protected:
  BoundingBox extent = {0, 0, 300, 3000}, window = {0, 0, 300, 200};
  // A tall page seen through a short window, rendered until every block
  // holds a tile: the visible ones, then those around them.
  void fillPool(int32_t blocks) {
    make(100, blocks);
    setGeometry(extent, window);
    int32_t c, r;
    for (int pass = 1; pass >= 0; pass--)
      for (int n = 0; n < 200 && chooseOne(item, pass, &c, &r); n++)
        ASSERT_EQ(job(item, c, r), 0);
    ASSERT_TRUE(item->state & Tiling_ItemState_VisibleReady);
    ASSERT_EQ(context.blocks->materialised, blocks);
  }
  int visibleTiles() {
    int n = 0;
    const BoundingBox &v = item->visibleIndexBox;
    for (int32_t r = v.y0; r <= v.y1; r++)
      for (int32_t c = v.x0; c <= v.x1; c++)
        n += Tiling_Item_getTile(item, c, r) != nullptr;
    return n;
  }
  // The window drawn from the tiles matches the page.
  void expectWindowDrawn() {
    TilingTest_Screen out(kelda, 300, 200);
    BoundingBox area, all = {0, 0, 300, 200};
    Tiling_Item_claim(item, &area, nullptr, nullptr);
    Point origin = {extent.x0 - window.x0, extent.y0 - window.y0};
    EXPECT_EQ(Tiling_Item_render(item, out.screen, &origin, &all, nullptr), 0);
    Tiling_Item_release(item);
    EXPECT_EQ(out.mismatches(window.x0, window.y0, extent.x0, extent.y0), 0);
  }
};

TEST_F(TilingMemory, PixelsAreMadeOnlyForTilesTaken) {
  make(100, 20);
  EXPECT_EQ(context.blocks->materialised, 0) << "an empty pool holds no pixels";
  BoundingBox small = {0, 0, 100, 100};
  setGeometry(small, small);
  int32_t c, r;
  for (int pass = 1; pass >= 0; pass--)
    for (int n = 0; n < 50 && chooseOne(item, pass, &c, &r); n++)
      ASSERT_EQ(job(item, c, r), 0);
  EXPECT_EQ(context.blocks->materialised, 1) << "a one-tile page takes one block";
}

TEST_F(TilingMemory, AnAllocationThatWouldFailTakesTheOffscreenTiles) {
  fillPool(12);
  int visible = visibleTiles();
  ASSERT_GT(visible, 0);
  ASSERT_EQ(CacheMan_registerClient(kelda, nullptr, Tiling_Context_cacheManEvict, nullptr, nullptr,
                                    nullptr, &context),
            0);
  // The heap capped where it stands and filled to the last block (the
  // tiles kept meanwhile, as while the context lock is held).
  std::vector<void *> filler;
  context.lockDepth = 1;
  Heap_setLimit(Heap_getTotalObtained());
  for (size_t size = 64 * 1024; size >= 64; size /= 2)
    for (void *p; (p = Pal_Mem_malloc(size)) != nullptr;)
      filler.push_back(p);
  Heap_setFailState(Heap_FailNone);
  EXPECT_EQ(context.blocks->materialised, 12);
  context.lockDepth = 0;
  int32_t blockBytes = Tiling_Blocks_blockBytes(context.blocks);
  void *wanted = Pal_Mem_malloc((size_t)blockBytes);
  EXPECT_NE(wanted, nullptr) << "the tiles off screen gave their memory";
  int32_t held = context.blocks->materialised;
  EXPECT_LT(held, 12);
  EXPECT_GE(held, visible);
  EXPECT_EQ(visibleTiles(), visible) << "the screen's tiles are kept";
  EXPECT_EQ(context.blocks->prefetchLimit, held) << "no new block pixels to prefetch into";
  Pal_Mem_free(wanted);
  for (void *p : filler)
    Pal_Mem_free(p);
  Heap_setLimit(0);
  CacheMan_deregisterClient(kelda, nullptr, Tiling_Context_cacheManEvict, nullptr, nullptr, nullptr,
                            &context);
  expectWindowDrawn();
  // Prefetching goes on within the blocks still held.
  int32_t c, r;
  for (int pass = 1; pass >= 0; pass--)
    for (int n = 0; n < 200 && chooseOne(item, pass, &c, &r); n++)
      ASSERT_EQ(job(item, c, r), 0);
  EXPECT_EQ(context.blocks->materialised, held);
  expectWindowDrawn();
}

// Once the host gives no more, tiles ahead of the window take no pixels
// from the last headroom the document's own work needs (the tile cache
// cannot always give them back in time: not while its lock is held), but
// the window's tiles are still made; with room again prefetching goes on.
TEST_F(TilingMemory, PrefetchLeavesTheLastHeadroomFree) {
  make(100, 20);
  setGeometry(extent, window);
  // The heap capped where it stands, filled, then given back a little
  // less than the headroom: room for every block, but not beyond it.
  std::vector<void *> filler;
  Heap_setLimit(Heap_getTotalObtained());
  for (size_t size = 64 * 1024; size >= 64; size /= 2)
    for (void *p; (p = Pal_Mem_malloc(size)) != nullptr;)
      filler.push_back(p);
  Heap_setFailState(Heap_FailNone);
  size_t given = 0, i = 0;
  for (; i < filler.size() && given < (size_t)Tiling_PrefetchHeadroom / 2; i++) {
    given += Heap_getBlockSize(filler[i]);
    Pal_Mem_free(filler[i]);
  }
  ASSERT_TRUE(Pal_Mem_isShort((size_t)Tiling_PrefetchHeadroom));
  ASSERT_GT(given, (size_t)Tiling_Blocks_blockBytes(context.blocks) * 20);
  int32_t c, r;
  for (int pass = 1; pass >= 0; pass--)
    for (int n = 0; n < 200 && chooseOne(item, pass, &c, &r); n++)
      ASSERT_EQ(job(item, c, r), 0);
  EXPECT_TRUE(item->state & Tiling_ItemState_VisibleReady);
  int visible = visibleTiles();
  EXPECT_GT(visible, 0);
  EXPECT_EQ(context.blocks->materialised, visible) << "only the window's tiles took pixels";
  expectWindowDrawn();
  for (; i < filler.size(); i++)
    Pal_Mem_free(filler[i]);
  Heap_setLimit(0);
  for (int pass = 1; pass >= 0; pass--)
    for (int n = 0; n < 200 && chooseOne(item, pass, &c, &r); n++)
      ASSERT_EQ(job(item, c, r), 0);
  EXPECT_EQ(context.blocks->materialised, 20) << "with room again the tiles around it are made";
}

TEST_F(TilingMemory, EvictionKeepsWhatTheScreenAndTheJobNeed) {
  fillPool(12);
  int visible = visibleTiles();
  int32_t blockBytes = Tiling_Blocks_blockBytes(context.blocks);
  // Asked: the cost of a tile, below a decoded picture's.
  int bytes = 0;
  EXPECT_EQ(Tiling_Context_cacheManEvict(&context, &bytes, CACHEMAN_ASK), Tiling_EvictionCost);
  // Nothing goes while the context lock is held, nor above the limit.
  bytes = 1 << 30;
  context.lockDepth = 1;
  EXPECT_EQ(Tiling_Context_cacheManEvict(&context, &bytes, CACHEMAN_COST_NOTHING),
            CACHEMAN_COST_NOTHING);
  context.lockDepth = 0;
  EXPECT_EQ(Tiling_Context_cacheManEvict(&context, &bytes, Tiling_EvictionCost - 1),
            Tiling_EvictionCost);
  EXPECT_EQ(context.blocks->materialised, 12);
  // The farthest tile goes first: two blocks' worth frees the two last rows'.
  Tiling_Tile *nearest = Tiling_Item_getTile(item, 0, item->visibleIndexBox.y1 + 1);
  ASSERT_NE(nearest, nullptr);
  // A tile being re-rendered stays.
  Tiling_Tile *busy = nullptr;
  for (int32_t r = item->rows - 1; r >= 0 && !busy; r--)
    busy = Tiling_Item_getTile(item, 0, r);
  ASSERT_NE(busy, nullptr);
  BoundingBox some = {0, 0, 10, 10};
  Tiling_Tile_addToNeedsRefreshArea(busy, &some);
  Tiling_Tile_convertToRefreshing(busy);
  bytes = 2 * blockBytes;
  EXPECT_EQ(Tiling_Context_cacheManEvict(&context, &bytes, CACHEMAN_COST_NOTHING),
            Tiling_EvictionCost);
  EXPECT_LE(bytes, 0);
  EXPECT_EQ(context.blocks->materialised, 10);
  EXPECT_EQ(Tiling_Item_getTile(item, busy->column, busy->row), busy);
  EXPECT_EQ(Tiling_Item_getTile(item, 0, item->visibleIndexBox.y1 + 1), nearest);
  // Everything else that is off screen, when that is what is asked.
  bytes = 1 << 30;
  EXPECT_EQ(Tiling_Context_cacheManEvict(&context, &bytes, CACHEMAN_COST_NOTHING),
            CACHEMAN_COST_NOTHING);
  EXPECT_EQ(visibleTiles(), visible);
  EXPECT_EQ(context.blocks->materialised, visible + 1) << "the visible tiles and the busy one";
  Tiling_Tile_clearRefreshing(busy);
  expectWindowDrawn();
  // Still room for a whole screen: scrolled on by half a tile, the window
  // meets three rows where it met two, and every cell is drawn.
  EXPECT_EQ(context.blocks->limit, 9) << "3 columns (the grid's) by 3 rows can show";
  window = {0, 1050, 300, 1250};
  Tiling_Item_setWindow(item, &window);
  int32_t c, r;
  for (int n = 0; n < 50 && chooseOne(item, 1, &c, &r); n++)
    ASSERT_EQ(job(item, c, r), 0);
  EXPECT_LE(context.blocks->materialised, 9);
  expectWindowDrawn();
  // A new view may fill the pool again.
  Tiling_Item *other = nullptr;
  ASSERT_EQ(Tiling_Item_create(kelda, nullptr, pageHandler, nullptr, &other), 0);
  EXPECT_EQ(context.blocks->limit, 12);
  Tiling_Item_destroy(other);
}

} // namespace
