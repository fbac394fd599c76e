// Tiles with the GPU on: block textures sized for the GPU budget, tiles
// uploaded as textures and drawn as models, giving the same screen as the
// bitmap path once both are brought to b5g6r5.
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/display/region/brush.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/tests/tiling_fixture.h"
#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tests/display_fixture.h"
#include "libraries/docview/edr_display_client.h"
#include "libraries/platform/event/locking.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"

namespace {

int32_t pageScale = 0x10000;
int pageHandler(void *, Tiling_Item *, Wasp_Screen *screen, const Point *origin,
                const BoundingBox *clip) {
  // Draws just the clip, so a job for part of a tile leaves the rest of the work bitmap as it was.
  TilingTest_drawPage(Wasp_Screen_getAsBitmap(screen), origin, clip, pageScale);
  return 0;
}

// Composes the window through the GPU; pixels that differ from the page at
// the scale (after b5g6r5), and the magenta ones never drawn.
struct Frame {
  // A blank pixel is counted in off as well: the page's colours have green bits set, and the
  // magenta it is cleared to has none.
  int off = 0, blank = 0;
};

// Puts a tiling context of its own into the render slot, so Tiling_Context_setConfig and the items
// work on this record. Nothing here starts a worker: tests call jobs to render tiles in place,
// then draw the item and compare the snapshot with the page formula.
class TilingGpu : public GpuTest {
protected:
  Tiling_Context context = {};
  Tiling_Context *saved = nullptr;
  // The base set-up has to come before the lines that use ctx, and the slot's old value is saved
  // before it is replaced.
  void SetUp() override {
    width = 320;
    height = 240;
    GpuTest::SetUp();
    context.kelda = ctx;
    DblList_initialise(&context.items);
    DblList_initialise(&context.containers);
    ASSERT_EQ(DispKit_Brush_create(ctx, &context.brush), 0);
    ASSERT_EQ(Wasp_Bitmap_createEmpty(&context.bmTmpIn), 0);
    ASSERT_EQ(Wasp_Bitmap_createEmpty(&context.bmTmpOut), 0);
    saved = Render_slot(ctx)->tiling;
    Render_slot(ctx)->tiling = &context;
  }
  void TearDown() override {
    // Must run while the slot still points at this context, and before the base tear-down ends the
    // GPU fixture that the textures belong to.
    Tiling_Context_setConfig(ctx, 0, 0, 0, 0, 0); // drops blocks and textures
    DispKit_Brush_destroy(context.brush);
    Wasp_Bitmap_destroy(context.bmTmpIn);
    Wasp_Bitmap_destroy(context.bmTmpOut);
    Render_slot(ctx)->tiling = saved;
    // Back to 20 MiB, because the budget test lowers it to 3 MiB and the fixture's expectations
    // count on the larger figure.
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_gpuMemorySize", 0x1400000, 0);
    GpuTest::TearDown();
  }
  // Assumes the item's window starts at (0, 0), so the extent's corner serves directly as the
  // drawing origin. The result is read from the GPU snapshot; the pixels vector merely backs the
  // screen object.
  Frame compose(Tiling_Item *item, const BoundingBox &extent, int32_t scale, const char *name) {
    std::vector<uint16_t> pixels((size_t)width * height, 0);
    Wasp_Screen *screen = nullptr;
    Frame f;
    // EXPECT, not ASSERT, because a gtest ASSERT cannot be used in a function that returns a
    // value. The early return below gives zero counts, but the test has already failed here.
    EXPECT_EQ(Wasp_Screen_create(ctx, &screen, width, height, Pixel_Format_b5g6r5, 1, pixels.data()), 0);
    if (!screen)
      return f;
    Wasp_Screen_setUsingGpu(screen, 1);
    Gpu_beginRendering();
    // Opaque magenta in red, green, blue, alpha order; the blank count below looks for it.
    Gpu_clearScreen(0xFF00FFFF);
    BoundingBox area, all = {0, 0, width, height};
    Tiling_Item_claim(item, &area, nullptr, nullptr);
    Point origin = {extent.x0, extent.y0};
    Tiling_Item_render(item, screen, &origin, &all, nullptr);
    Tiling_Item_release(item);
    Gpu_endRendering();
    Wasp_Screen_destroy(screen);
    std::vector<uint8_t> shot = snapshot();
    writePng(shot, name);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        const uint8_t *p = at(shot, x, y);
        // Cuts 8-bit channels down to b5g6r5: (255, 0, 255) gives 31 << 11 | 0 | 31 = 0xF81F.
        uint16_t got = (uint16_t)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        // Screen to page coordinates: with the extent at x = -30, screen column 0 shows page
        // column 30. At scale 0x20000 the 40-pixel cells come out 80 pixels wide.
        f.off += got != TilingTest_pagePixel(x - origin.x, y - origin.y, scale);
        f.blank += p[0] > 250 && p[1] < 5 && p[2] > 250;
      }
    return f;
  }
  // Runs the urgent pass until the item has nothing more to choose, which a score of INT_MAX
  // reports. The bound of 100 ends the loop if the same cell keeps being chosen. A failed ASSERT
  // in here leaves just this helper, so callers check the outcome themselves.
  void jobs(Tiling_Item *item) {
    int32_t c, r;
    for (int n = 0; n < 100; n++) {
      Tiling_Item_chooseSetup(item, 1);
      if (Tiling_Item_chooseGetScore(item) == INT_MAX || !Tiling_Item_chooseSelect(item, &c, &r))
        break;
      BoundingBox area;
      // Begin and end of a job each get their own texture update, while the page is drawn between
      // them with no update open. The ASSERT can therefore return without leaving one open.
      Gpu_beginTextureUpdate();
      Tiling_Item_asyncBegin(item, c, r, context.workScreen, &area);
      Gpu_endTextureUpdate();
      ASSERT_EQ(Tiling_Item_asyncProcess(item, &area, context.workScreen), 0);
      Gpu_beginTextureUpdate();
      // asyncEnd takes the item by address, so it gets a copy and the caller's pointer stays as it
      // is.
      Tiling_Item *ref = item;
      Tiling_Item_asyncEnd(&ref, c, r, &area, context.workScreen, 0);
      Gpu_endTextureUpdate();
    }
  }
};

TEST_F(TilingGpu, BlocksAreTexturesWithinTheBudget) {
  ASSERT_TRUE(Gpu_isEnabled());
  // With -1 for tile size and count, these are worked out from the 1280 x 800 given and the GPU
  // budget.
  ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, 1280, 800), 0);
  ASSERT_NE(context.blocks, nullptr);
  EXPECT_EQ(context.blocks->width, 512); // 426 made a valid texture size
  EXPECT_EQ(context.blocks->height, 512);
  // A 512 x 512 block at two bytes a pixel is 0.5 MiB; two thirds of 20 MiB is 13.33 MiB, which
  // holds 26 whole blocks.
  EXPECT_EQ(Tiling_Blocks_getNumBlocks(context.blocks), 26); // two thirds of 20 MiB
  EXPECT_EQ(context.blocks->blocks[0]->left, nullptr);      // no bitmaps with the GPU
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_gpuMemorySize", 0x300000, 0);
  ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, 1280, 800), 0);
  // Two thirds of 3 MiB is 2 MiB, room for 4 blocks. The count is checked after a second setConfig
  // with the same arguments.
  EXPECT_EQ(Tiling_Blocks_getNumBlocks(context.blocks), 4);
}

TEST_F(TilingGpu, DrawsTheSameScreenAsTheBitmapPath) {
  ASSERT_EQ(Tiling_Context_setConfig(ctx, 128, 128, 30, 0, 0), 0);
  Tiling_Item *item = nullptr;
  ASSERT_EQ(Tiling_Item_create(ctx, nullptr, pageHandler, nullptr, &item), 0);
  // The odd offsets keep tile edges away from the screen's edges. The 320 x 240 window then meets
  // columns 0 to 2 (319 + 37 = 356, over 128) and rows 0 to 1 (239 + 11 = 250), six tiles, well
  // within the 30 blocks.
  BoundingBox extent = {-37, -11, 963, 1989}, window = {0, 0, width, height};
  ASSERT_EQ(Tiling_Item_setExtent(item, &extent, 0x10000, 0x10000, 1), 0);
  Tiling_Item_setWindow(item, &window);
  jobs(item);
  // Checked before drawing, so that a tile that was never rendered is not mistaken for a drawing
  // error.
  ASSERT_TRUE(item->state & Tiling_ItemState_VisibleReady);
  std::vector<uint16_t> pixels((size_t)width * height, 0);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, width, height, Pixel_Format_b5g6r5, 1, pixels.data()), 0);
  Wasp_Screen_setUsingGpu(screen, 1);
  Gpu_beginRendering();
  Gpu_clearScreen(0xFF00FFFF);
  BoundingBox area, all = {0, 0, width, height};
  Tiling_Item_claim(item, &area, nullptr, nullptr);
  // Screen pixel (0, 0) shows page point (37, 11), so the first vertical grid line, page column
  // 40, falls on screen column 3.
  Point origin = {extent.x0 - window.x0, extent.y0 - window.y0};
  Tiling_Item_render(item, screen, &origin, &all, nullptr);
  Tiling_Item_release(item);
  Gpu_endRendering();
  Wasp_Screen_destroy(screen);
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "tiling");
  int off = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint8_t *p = at(shot, x, y);
      uint16_t got = (uint16_t)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
      off += got != TilingTest_pagePixel(x - origin.x, y - origin.y);
    }
  EXPECT_EQ(off, 0) << lastPng;
  Tiling_Item_destroy(item);
}

TEST_F(TilingGpu, ZoomCopiesBackIntoTextures) {
  ASSERT_EQ(Tiling_Context_setConfig(ctx, 128, 128, 40, 0, 0), 0);
  // Set before the item is created, as the new item is expected to have copy-back allowed straight
  // away.
  context.offscreenSupported = 1;
  Tiling_Item *item = nullptr;
  ASSERT_EQ(Tiling_Item_create(ctx, nullptr, pageHandler, nullptr, &item), 0);
  ASSERT_TRUE(item->copyBackAllowed);
  BoundingBox extent = {-30, -50, 1570, 2450}, window = {0, 0, width, height};
  ASSERT_EQ(Tiling_Item_setExtent(item, &extent, 0x10000, 0x10000, 1), 0);
  Tiling_Item_setWindow(item, &window);
  jobs(item);
  EXPECT_EQ(compose(item, extent, 0x10000, "zoom-before").off, 0);
  ASSERT_EQ(Tiling_Item_setZoomState(item, 1), 0);
  // The first extent doubled about (0, 0), matching the step from scale 0x10000 to 0x20000.
  BoundingBox zoomed = {-60, -100, 3140, 4900};
  ASSERT_EQ(Tiling_Item_setExtent(item, &zoomed, 0x20000, 0x20000, 1), 0);
  // No job has run since the zoom, so this picture comes from the old tiles stretched. They cover
  // the window: screen column 319 is 379 in the zoomed page and 189 in the old one, inside the old
  // column 1.
  Frame scaled = compose(item, zoomed, 0x20000, "zoom-scaled");
  EXPECT_EQ(scaled.blank, 0) << lastPng;
  // Stretched tiles need not match the page exactly; fewer than 7,680 of the 76,800 pixels may
  // differ.
  EXPECT_LT(scaled.off, width * height / 10) << lastPng;
  ASSERT_EQ(Tiling_Item_setZoomState(item, 2), 0);
  int copied = 0;
  int32_t score, c, r;
  // One update spans the whole loop, since the copies go into block textures. A negative score
  // means no cell is left to copy.
  Gpu_beginTextureUpdate();
  for (int n = 0; n < 100; n++) {
    Tiling_Item_zoomStateProcess(item, &score, &c, &r);
    if (score < 0)
      break;
    EXPECT_EQ(Tiling_Item_zoomStateCopyback(item, c, r, context.workScreen), 0);
    copied++;
  }
  Gpu_endTextureUpdate();
  EXPECT_GT(copied, 0);
  // The test never sets state 0 itself: the zoom ends on its own once the copying has run out.
  EXPECT_EQ(item->zoomState, 0);
  Frame back = compose(item, zoomed, 0x20000, "zoom-copied");
  EXPECT_EQ(back.blank, 0) << lastPng;
  EXPECT_LT(back.off, width * height / 10) << lastPng;
  // The handler must draw at the new scale for these jobs. A failed ASSERT inside jobs returns
  // here, so the scale is still put back for later tests.
  pageScale = 0x20000;
  jobs(item);
  pageScale = 0x10000;
  EXPECT_EQ(compose(item, zoomed, 0x20000, "zoom-sharp").off, 0) << lastPng;
  Tiling_Item_destroy(item);
}

} // namespace

namespace {

// A lock for a client shown by hand: held by the test throughout, nothing
// posted ever runs.
struct HeldLock {
  Locking_Base base;
  static void nothing(Locking_Base *) {}
  static void held(Locking_Base *, int) {}
  // Reports success but hands out no item, which fits post, where nothing is queued.
  static int reserve(Locking_Base *, Locking_Queue_Item **out) {
    *out = nullptr;
    return 0;
  }
  static int post(Locking_Base *, void *, void *, Locking_ExecuteFn, Locking_CleanupFn,
                  Locking_Queue_Item *) {
    return 0;
  }
  static void clear(Locking_Base *, void *) {}
  HeldLock() {
    base.destroy = nothing;
    base.lock = nothing;
    base.unlock = nothing;
    base.assertHeld = held;
    // The callback keeps the address of base, so a HeldLock must not be copied and must outlive
    // the client that uses it.
    base.callback = Locking_Callback{&base, reserve, post, post, clear, held};
  }
};

} // namespace

// A tiled document client on a GPU screen: with no tile ready, its area is
// one quad in the page colour (white without a page) drawn at once or handed
// to the drawing context's model list; a synchronous client is drawn from a
// texture snapshot of itself.
TEST_F(TilingGpu, ADocumentClientPaintsThePageColourUnderItsTiles) {
  ASSERT_EQ(Tiling_Context_setConfig(ctx, 128, 128, 30, 0, 0), 0);
  TestHost host(width, height);
  UnidispDisplay *display = nullptr;
  UnidispClient *ctor = nullptr, *root = nullptr, *client = nullptr;
  ASSERT_EQ(UnidispDisplay_create(ctx, width, height, 96, TestHost::lock, TestHost::unlock,
                                  TestHost::update, nullptr, nullptr, &host, 0, &display),
            0);
  ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &ctor), 0);
  ASSERT_EQ(UnidispClientDisplay_create(ctx, ctor, &root), 0);
  ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
  HeldLock lock;
  ASSERT_EQ(UnidispClientEdr_create(ctx, root, nullptr, 0, &lock.base.callback, 1, 0, &client), 0);
  EXPECT_EQ(UnidispClientEdr_isTiled(client), 1);

  std::vector<uint16_t> pixels((size_t)width * height, 0);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, width, height, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
  Wasp_Screen_setUsingGpu(screen, 1);
  Point origin{40, 30};
  // Boxes are half open: columns 40 to 199 and rows 30 to 149 are inside, which fixes the sample
  // points below.
  BoundingBox area{40, 30, 200, 150};
  auto frame = [&](const char *name) {
    Gpu_beginRendering();
    Gpu_clearScreen(0xFF00FFFF);
    EXPECT_EQ(UnidispClient_render(client, nullptr, screen, &origin, &area, &area, nullptr, 255), 0);
    Gpu_endRendering();
    std::vector<uint8_t> shot = snapshot();
    writePng(shot, name);
    // Green tells the two colours apart, as magenta is also high in red and blue.
    auto white = [&](int x, int y) {
      const uint8_t *p = at(shot, x, y);
      return p[0] > 245 && p[1] > 245 && p[2] > 245;
    };
    for (Point p : {Point{40, 30}, Point{199, 149}, Point{120, 90}, Point{199, 30}})
      EXPECT_TRUE(white(p.x, p.y)) << name << " " << p.x << "," << p.y;
    // One point just beyond each side, where the clear colour must survive.
    for (Point p : {Point{39, 90}, Point{200, 90}, Point{120, 29}, Point{120, 150}})
      EXPECT_FALSE(white(p.x, p.y)) << name << " " << p.x << "," << p.y;
  };
  frame("client-colour-quad");

  // With a model list the quad is handed on, once, for the caller to draw.
  Unidisp_WaspContext *dc = Unidisp_WaspContext_create();
  ASSERT_NE(dc, nullptr);
  DblList models;
  DblList_initialise(&models);
  Wasp_Context_setModelList(dc, &models);
  // Called without Gpu_beginRendering, because the quad goes to the list and not to the screen.
  EXPECT_EQ(UnidispClient_render(client, dc, screen, &origin, &area, &area, nullptr, 255), 0);
  EXPECT_EQ(DblList_count(&models), 1);
  Gpu_clearModelList(&models);
  Unidisp_WaspContext_destroy(dc);

  // Synchronous: the client's own drawing, as one texture.
  auto *doc = (IUnidispDocument *)UnidispClient_queryInterface(client, iidUnidispDocument);
  ASSERT_NE(doc, nullptr);
  // From here the same area must still come out white, though by way of the client's snapshot.
  IUnidispDocument_setSynchronous(doc, 1);
  frame("client-synchronous");
  frame("client-synchronous-again"); // from the kept texture

  Wasp_Screen_destroy(screen);
  UnidispClient_destroy(client);
  // Detaching hands the display back to be destroyed. The client goes before the root it was
  // created under, and the constructor the root was made from goes last.
  UnidispDisplay_destroy(UnidispManager_displayDetach(root));
  UnidispClient_destroy(root);
  UnidispClient_destroy(ctor);
}

// A tiled client's background from its thumbnail's GPU model: the thumbnail
// stretched over the client's area and upright in the display however the
// screen is turned (its top half red, its bottom half blue on the left and
// green on the right), nothing outside the area.
TEST_F(TilingGpu, AThumbnailModelFillsTheAreaUprightInEveryTurn) {
  Wasp_Bitmap *thumb = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&thumb, 20, 16, Pixel_Format_b5g6r5, 96), 0);
  // Three colours make wrong turns visible: a mirrored picture swaps blue and green, and a half
  // turn puts red at the bottom.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 20; x++)
      *(uint16_t *)Wasp_Bitmap_pixelAt(thumb, x, y) = y < 8 ? 0xF800 : x < 10 ? 0x001F : 0x07E0;
  Gpu_Model model = {};
  Gpu_beginTextureUpdate();
  model.texture = Gpu_createTextureFromWaspBitmap(thumb, nullptr, nullptr);
  // The checks wait until the update has ended, so a failure does not leave it open; this test on
  // the texture keeps a null one out of the vertex buffer call.
  if (model.texture != nullptr)
    model.vertexBuffer = Gpu_createVertexBufferForTexture(model.texture, 0, 0, 20, 16);
  Gpu_endTextureUpdate();
  ASSERT_NE(model.texture, nullptr);
  ASSERT_NE(model.vertexBuffer, nullptr);
  std::vector<uint16_t> pixels((size_t)width * height, 0);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, width, height, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
  Wasp_Screen_setUsingGpu(screen, 1);
  const BoundingBox area{40, 30, 200, 150};
  for (int rotation : {0, -1, 1, 2}) {
    Wasp_Screen_setRotation(screen, rotation);
    Gpu_beginRendering();
    Gpu_clearScreen(0xFF00FFFF);
    EXPECT_EQ(UnidispClientEdr_drawThumbnailModel(nullptr, screen, &area, &area, &model, thumb), 0);
    Gpu_endRendering();
    std::vector<uint8_t> shot = snapshot();
    writePng(shot, ("client-thumbnail-turn" + std::to_string(rotation)).c_str());
    // The screen pixel under a display pixel, as update reports name it.
    auto rgb = [&](int x, int y) {
      BoundingBox d{x, y, x + 1, y + 1}, u;
      // Maps a one-pixel display box to the turned screen, whose corner is the snapshot pixel to
      // read. The same display points therefore serve for all four rotations.
      Wasp_Rotate_unrotateBoxInScreen(&d, &u, screen, 1);
      const uint8_t *p = at(shot, u.x0, u.y0);
      // One bit for each channel above 200, a byte apart: red is 0x010000 and magenta 0x010001.
      return (uint32_t)(p[0] > 200) << 16 | (uint32_t)(p[1] > 200) << 8 | (uint32_t)(p[2] > 200);
    };
    // The samples lie a few pixels inside the corners, far from the colour borders: 20 x 16
    // stretched to 160 x 120 puts those at column 120 and row 90.
    EXPECT_EQ(rgb(42, 32), 0x010000u) << rotation << " " << lastPng;    // top left: red
    EXPECT_EQ(rgb(197, 32), 0x010000u) << rotation;                     // top right: red
    EXPECT_EQ(rgb(42, 147), 0x000001u) << rotation;                     // bottom left: blue
    EXPECT_EQ(rgb(197, 147), 0x000100u) << rotation;                    // bottom right: green
    EXPECT_EQ(rgb(38, 90), 0x010001u) << rotation;                      // outside: magenta
    EXPECT_EQ(rgb(120, 152), 0x010001u) << rotation;
  }
  // Nothing to draw from: refused.
  Gpu_Model empty = {};
  // A model with neither texture nor vertex buffer gives error 19; no rendering is begun for it.
  EXPECT_EQ(UnidispClientEdr_drawThumbnailModel(nullptr, screen, &area, &area, &empty, thumb), 19);
  Wasp_Screen_destroy(screen);
  // Drawing leaves the model with the test, which reuses it for each rotation and frees both parts
  // here.
  Gpu_destroyVertexBuffer(model.vertexBuffer);
  Gpu_destroyTexture(model.texture);
  Wasp_Bitmap_destroy(thumb);
}
