// The tiling context with its real worker on soft threads: configuration,
// scrolling, zooming with copy-back, destruction during a job and render
// failures, end to end.
#include <atomic>

#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/tests/tiling_fixture.h"

namespace {

// Owns the tiling context around each test. Checks made after run() read what the worker produced,
// so the tests rely on run() returning only once the queued jobs are done.
class TilingThreads : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    if (ctx->properties == nullptr)
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"tiling-tests");
    ASSERT_NE(ctx->properties, nullptr);
    run([this] { ASSERT_EQ(Tiling_Context_create(ctx), 0); });
    // An ASSERT inside the lambda only leaves the lambda, so the result is checked again here,
    // where a failure ends SetUp itself.
    ASSERT_NE(Render_slot(ctx)->tiling, nullptr);
  }
  void TearDown() override {
    run([this] { Tiling_Context_destroy(ctx); });
    EXPECT_EQ(Render_slot(ctx)->tiling, nullptr);
    // The configuration test changes this property, so it goes back to 36, the count the other
    // tests expect.
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_tilingNumTiles", 36, 0);
    EngineThreads::TearDown();
  }
  Tiling_Context *tc() { return Render_slot(ctx)->tiling; }
};

TEST_F(TilingThreads, ConfigurationFromTheScreenSize) {
  // The expected side is the larger of half the shorter and a third of the longer screen side, in
  // integer division: 1280 / 3 = 426 beats 800 / 2 = 400, while for 600 x 600 half wins with 300.
  struct Case {
    int32_t w, h, numTiles;
    int32_t side, blocks;
  } cases[] = {
      {800, 1280, 36, 426, 36},  // max(400, 426)
      {1280, 800, 36, 426, 36},  // the same whatever the orientation
      {1280, 800, 10, 426, 10},  // "Quarel_tilingNumTiles"
      {0, 2, 36, 0, 0},          // no side: no blocks, still 0
      {600, 600, 36, 300, 36},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_tilingNumTiles", (uint32_t)c.numTiles, 0);
    run([&] {
      // Moves the context to 1 x 1 tiles with one block, so that a case expecting the same values
      // as the previous one cannot pass on a leftover pool.
      EXPECT_EQ(Tiling_Context_setConfig(ctx, 1, 1, 1, 0, 0), 0); // something else first
      // With -1 for width, height and count, the side comes from the screen size and the count
      // from the property.
      EXPECT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, c.w, c.h), 0);
    });
    Tiling_Blocks *b = tc()->blocks;
    if (c.blocks == 0) {
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(tc()->workBitmap, nullptr);
      EXPECT_EQ(tc()->workScreen, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, c.side);
    EXPECT_EQ(b->height, c.side);
    EXPECT_EQ(Tiling_Blocks_getNumBlocks(b), c.blocks);
    ASSERT_NE(tc()->workBitmap, nullptr);
    EXPECT_EQ(tc()->workBitmap->width, c.side);
    EXPECT_EQ(tc()->workBitmap->format, Pixel_Format_b5g6r5);
    // The work screen draws straight into the work bitmap: both must share one pixel buffer.
    EXPECT_EQ(Wasp_Screen_getAsBitmap(tc()->workScreen)->pixels, tc()->workBitmap->pixels);
  }
}

TEST_F(TilingThreads, ANewScreenSizeRebuildsThePool) {
  Tiling_Blocks *first = nullptr, *again = nullptr;
  Tiling_Item *item = nullptr;
  run([&] {
    ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, 800, 1280), 0);
    first = tc()->blocks;
    // An item without handlers renders nothing but still carries the tile size of the current
    // pool.
    ASSERT_EQ(Tiling_Item_create(ctx, nullptr, nullptr, nullptr, &item), 0);
    EXPECT_EQ(item->tileWidth, 426);
    // Swapping the orientation gives side 426 again, so the pool pointer taken next must equal the
    // first one.
    ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, 1280, 800), 0);
    again = tc()->blocks;
    // The count stays 36; a new side still rebuilds.
    ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, 1000, 1600), 0);
  });
  EXPECT_EQ(first, again); // nothing changed: the pool is kept
  ASSERT_NE(tc()->blocks, nullptr);
  // The larger of 1000 / 2 = 500 and 1600 / 3 = 533.
  EXPECT_EQ(tc()->blocks->width, 533);
  EXPECT_EQ(Tiling_Blocks_getNumBlocks(tc()->blocks), 36);
  EXPECT_EQ(item->tileWidth, 533); // items follow the new block size
  run([&] { Tiling_Item_destroy(item); });
}

TEST_F(TilingThreads, StereoRefreshWithNothingChangedDoesNothing) {
  run([&] {
    EXPECT_EQ(Tiling_Context_updateStereoSettings(ctx, 0), 0);
    EXPECT_EQ(Tiling_Context_updateStereoSettings(ctx, 1), 0);
  });
  EXPECT_EQ(tc()->stereoMode, 0);
}

/* ---- end to end -------------------------------------------------------------------------- */

struct View {
  // What the handlers below share with the test. The call count is atomic because the handler
  // raises it on the worker. The scale is 16.16, so 0x10000 is 1.0, and -1 in callsAtVisibleReady
  // means that state has not been reached yet.
  Tiling_Item *item = nullptr;
  int32_t scale = 0x10000;
  std::atomic<int> calls{0};
  int callsAtVisibleReady = -1;
  int failNext = 0;
  uint32_t lastState = 0;
  // Set by a test: drawn into from inside the next handler call.
  std::function<void()> beforeNextRender;
};

int viewRender(void *user, Tiling_Item *, Wasp_Screen *screen, const Point *origin,
               const BoundingBox *clip) {
  View *v = (View *)user;
  if (v->beforeNextRender) {
    // The hook is moved out and cleared before it runs, so it fires for one call only; a
    // moved-from function is not guaranteed to be empty.
    auto f = std::move(v->beforeNextRender);
    v->beforeNextRender = nullptr;
    f();
  }
  // Counted before the failure check, so failed calls are included.
  v->calls++;
  if (v->failNext) {
    v->failNext--;
    return 8;
  }
  // The handler is not told the item's scale, so a test that zooms must set view.scale itself
  // before tiles are rendered again.
  TilingTest_drawPage(Wasp_Screen_getAsBitmap(screen), origin, clip, v->scale);
  return 0;
}

void viewState(void *user, Tiling_Item *, uint32_t oldState, uint32_t newState) {
  View *v = (View *)user;
  v->lastState = newState;
  // Only the first change into VisibleReady is recorded, so later scrolling does not overwrite the
  // count.
  if (!(oldState & Tiling_ItemState_VisibleReady) && (newState & Tiling_ItemState_VisibleReady) &&
      v->callsAtVisibleReady < 0)
    v->callsAtVisibleReady = v->calls;
}

class TilingView : public TilingThreads {
protected:
  View view;
  // The page is 1600 x 2500 and the window starts 30 pixels right of and 50 below its top-left
  // corner.
  BoundingBox extent = {-30, -50, 1570, 2450}, window = {0, 0, 320, 240};
  void SetUp() override {
    TilingThreads::SetUp();
    run([&] {
      ASSERT_EQ(Tiling_Context_setConfig(ctx, 128, 128, 40, 0, 0), 0);
      ASSERT_EQ(Tiling_Item_create(ctx, &view, viewRender, viewState, &view.item), 0);
    });
  }
  void TearDown() override {
    // The item holds a pointer to view and belongs to the context, so it goes before either of
    // them.
    run([&] { Tiling_Item_destroy(view.item); });
    TilingThreads::TearDown();
  }
  void show(BoundingBox e, BoundingBox w, int32_t scale, int force) {
    // The members are updated too, because compose() and the mismatch checks work out positions
    // from them.
    extent = e;
    window = w;
    run([&] {
      EXPECT_EQ(Tiling_Item_setExtent(view.item, &extent, scale, scale, force), 0);
      Tiling_Item_setWindow(view.item, &window);
    });
  }
  // Composes the window as the view does.
  void compose(TilingTest_Screen &out) {
    out.clear();
    BoundingBox area, all = {0, 0, out.screen->colour.width, out.screen->colour.height};
    // The claim is paired with the release below, and the render between them draws from the
    // claimed tiles.
    Tiling_Item_claim(view.item, &area, nullptr, nullptr);
    // The page corner in window coordinates, for example (-30, -50) at the start.
    Point origin = {extent.x0 - window.x0, extent.y0 - window.y0};
    Tiling_Item_render(view.item, out.screen, &origin, &all, nullptr);
    Tiling_Item_release(view.item);
  }
};

TEST_F(TilingView, ScrollingGetsVisibleTilesFirst) {
  // Pixels 30 to 349 across fall in columns 0 to 349 / 128 = 2, and 50 to 289 down in rows 0 to 2,
  // which makes 9 tiles.
  show(extent, window, 0x10000, 1);
  // 320 x 240 from (30, 50) of the extent: columns 0-2, rows 0-2.
  EXPECT_EQ(view.callsAtVisibleReady, 9);
  EXPECT_TRUE(view.lastState & Tiling_ItemState_VisibleReady);
  EXPECT_GT(view.calls, 9); // then the background pass around them
  TilingTest_Screen out(ctx, 320, 240);
  run([&] { compose(out); });
  EXPECT_EQ(out.blanks(), 0);
  EXPECT_EQ(out.mismatches(window.x0, window.y0, extent.x0, extent.y0), 0) << out.writePng("scroll");
  // Pan: the extent moves without force, the tiles are kept.
  int before = view.calls;
  BoundingBox panned = {-130, -250, 1470, 2250};
  // Now columns 1-3 and rows 1-3 are visible, which overlap the first view in four tiles.
  show(panned, window, 0x10000, 0);
  run([&] { compose(out); });
  EXPECT_EQ(out.mismatches(window.x0, window.y0, extent.x0, extent.y0), 0);
  EXPECT_LT(view.calls - before, 30); // only the new edge, not a new grid
  // Scroll far away: everything visible again, equal to a direct render.
  BoundingBox far = {-700, -1900, 900, 600};
  show(far, window, 0x10000, 0);
  run([&] { compose(out); });
  EXPECT_EQ(out.blanks(), 0);
  EXPECT_EQ(out.mismatches(window.x0, window.y0, extent.x0, extent.y0), 0);
}

TEST_F(TilingView, ZoomShowsOldTilesThenCopiesThenSharpTiles) {
  std::string zoomPng;
  show(extent, window, 0x10000, 1);
  TilingTest_Screen out(ctx, 320, 240);
  // Zoom in 2x about the window's top-left corner.
  run([&] { EXPECT_EQ(Tiling_Item_setZoomState(view.item, 1), 0); });
  int before = view.calls;
  // Every page coordinate doubles, because the fixed point of the zoom is the window corner at (0,
  // 0).
  BoundingBox zoomed = {-60, -100, 3140, 4900};
  show(zoomed, window, 0x20000, 1);
  EXPECT_EQ(view.calls, before); // nothing is rendered while zooming
  run([&] { compose(out); });
  zoomPng = out.writePng("zooming");
  EXPECT_EQ(out.blanks(), 0) << zoomPng; // the old tiles, scaled
  int scaledOff = out.mismatches(window.x0, window.y0, extent.x0, extent.y0, 0x20000);
  // Scaled tiles are blurred, so up to a tenth of the 76800 pixels may differ from a direct
  // render.
  EXPECT_LT(scaledOff, 320 * 240 / 10);
  // The zoom ends: the first job after the hand-over sees the copied-back
  // tiles, still approximate and complete.
  int copiedBlanks = -1, copiedOff = -1, copiedTiles = 0, visibleCells = 0;
  view.scale = 0x20000;
  // Runs inside the first render call after the zoom, before that call has drawn anything, so it
  // sees the grid with copied tiles only.
  view.beforeNextRender = [&] {
    TilingTest_Screen mid(ctx, 320, 240);
    compose(mid);
    // The grid and its tile scores are read under the context lock.
    Tiling_Context_lock(tc());
    Tiling_Item *it = view.item;
    for (int32_t r = 0; r < it->rows; r++)
      for (int32_t c = 0; c < it->columns; c++) {
        // A cell may have no tile, hence the null test before the score is read.
        Tiling_Tile *t = Tiling_Item_getTile(it, c, r);
        copiedTiles += t && t->score == Tiling_Score_CopiedBack;
      }
    const BoundingBox &v = it->visibleIndexBox;
    // The index box includes its last column and row, so 0 to 2 counts as 3.
    visibleCells = (v.x1 - v.x0 + 1) * (v.y1 - v.y0 + 1);
    Tiling_Context_unlock(tc());
    copiedBlanks = mid.blanks();
    copiedOff = mid.mismatches(window.x0, window.y0, extent.x0, extent.y0, 0x20000);
  };
  run([&] { EXPECT_EQ(Tiling_Item_setZoomState(view.item, 2), 0); });
  EXPECT_EQ(copiedBlanks, 0);
  EXPECT_LT(copiedOff, 320 * 240 / 10);
  EXPECT_GE(visibleCells, 4);
  EXPECT_EQ(copiedTiles, visibleCells); // every visible cell copied back, none re-rendered yet
  // Once idle: sharp tiles everywhere.
  run([&] { compose(out); });
  EXPECT_EQ(out.blanks(), 0);
  EXPECT_EQ(out.mismatches(window.x0, window.y0, extent.x0, extent.y0, 0x20000), 0);
  BoundingBox pending;
  run([&] { Tiling_Item_getPendingArea(view.item, &pending, nullptr); });
  EXPECT_TRUE(Tiling_areaValid(&pending));
}

TEST_F(TilingView, RenderFailureStopsTheItemUntilItsWindowChanges) {
  view.failNext = 1;
  show(extent, window, 0x10000, 1);
  // The first call fails and no other tile is tried, though nine are visible.
  EXPECT_EQ(view.calls, 1);
  EXPECT_TRUE(view.lastState & Tiling_ItemState_RenderFailed);
  // A shift of 5 pixels leaves the same 3 x 3 tiles visible, so it is the window change itself
  // that restarts rendering.
  BoundingBox moved = {5, 0, 325, 240};
  window = moved;
  run([&] { Tiling_Item_setWindow(view.item, &moved); });
  EXPECT_GT(view.calls, 9);
  EXPECT_TRUE(view.lastState & Tiling_ItemState_VisibleReady);
}

// A handler that keeps rendering until it is asked to stop.
struct Slow {
  Pal_Thread_Semaphore entered;
  Kelda_Context *ctx;
  int calls = 0, stopped = 0;
};
int slowRender(void *user, Tiling_Item *, Wasp_Screen *, const Point *, const BoundingBox *) {
  Slow *s = (Slow *)user;
  s->calls++;
  Pal_Thread_semaphoreSignal(&s->entered);
  // The loop is bounded, so a stop request that never arrives shows up as a wrong stopped count
  // and not as a hang.
  for (int i = 0; i < 100000; i++) {
    if (Pal_Thread_testShutdown(s->ctx)) {
      s->stopped++;
      return 51;
    }
    // Gives the thread that is destroying the item a chance to run.
    Pal_Thread_yield(s->ctx);
  }
  return 0;
}
// Passing null for the rest works because slowRender uses only its user pointer.
int slowThumbnail(void *user, Tiling_Container *, int32_t, int, int, Wasp_Bitmap **, int *) {
  return slowRender(user, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(TilingThreads, DestroyingDuringAJobIsSafe) {
  Slow slow;
  slow.ctx = ctx;
  // Starts at 0, so the waits below block until a handler has signalled that it is running.
  ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &slow.entered, 0, 100), 0);
  int callsAtDestroy = -1;
  run([&] {
    ASSERT_EQ(Tiling_Context_setConfig(ctx, 128, 128, 20, 0, 0), 0);
    Tiling_Item *item;
    ASSERT_EQ(Tiling_Item_create(ctx, &slow, slowRender, nullptr, &item), 0);
    BoundingBox e = {0, 0, 1000, 1000}, w = {0, 0, 300, 300};
    Tiling_Item_setExtent(item, &e, 0x10000, 0x10000, 1);
    Tiling_Item_setWindow(item, &w);
    Pal_Thread_semaphoreWait(&slow.entered); // the handler is running
    Tiling_Item_destroy(item);               // interrupts it and waits for it
    callsAtDestroy = slow.calls;
    EXPECT_EQ(slow.stopped, 1);
  });
  EXPECT_EQ(slow.calls, callsAtDestroy); // no call after destroy returned
  // The same for a container.
  run([&] {
    Tiling_Container *c;
    ASSERT_EQ(Tiling_Container_create(ctx, &slow, slowThumbnail, &c), 0);
    ASSERT_EQ(Tiling_Container_setNumThumbnailItems(c, 2), 0);
    Tiling_Item *viewer;
    // The viewer has no handlers, so the further calls counted in slow come from the container's
    // thumbnails.
    ASSERT_EQ(Tiling_Item_create(ctx, nullptr, nullptr, nullptr, &viewer), 0);
    BoundingBox e = {0, 0, 100, 100};
    Tiling_Item_setExtent(viewer, &e, 0x10000, 0x10000, 1);
    Tiling_Item_setWindow(viewer, &e);
    ASSERT_EQ(Tiling_Item_setContainerAndIndexViewed(viewer, c, 1, 0), 0);
    Pal_Thread_semaphoreWait(&slow.entered);
    Tiling_Container_destroy(c);
    callsAtDestroy = slow.calls;
    // Destroying the container detaches its viewer, which is destroyed after it and must not keep
    // the old pointer.
    EXPECT_EQ(viewer->viewedContainer, nullptr);
    Tiling_Item_destroy(viewer);
  });
  EXPECT_EQ(slow.calls, callsAtDestroy);
  // One interrupted call for the item and one for the container.
  EXPECT_EQ(slow.stopped, 2);
  Pal_Thread_semaphoreDestroy(&slow.entered);
}

} // namespace
