// Snapshots of clients into bitmaps, and the compositing managers on a
// headless GPU: the scene drawn through texture snapshots agrees with the
// software render, and an unchanged client is drawn from its cached texture.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/clientdb.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/manager_hybrid.h"
#include "libraries/display/outline_layer.h"
#include "libraries/display/simple_clients.h"
#include "libraries/display/snapshot.h"
#include "libraries/display/tests/display_fixture.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"

namespace {

// Client pictures are checked as bitmaps, as textures and models made directly on the GPU, and as
// whole scenes drawn by the default and hybrid managers. Tree builds the display, the constructor
// and the root but leaves attaching to the test, because the scene test must switch GPU rendering
// off first. Its destructor detaches and destroys them, so tests remove their clients before it
// runs. GPU tests draw between begin and end calls, then read the target back and compare single
// pixels.
struct Tree {
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host;
  UnidispDisplay *display = nullptr;
  UnidispClient *ctor = nullptr, *root = nullptr;
  int hybrid;
  Tree(int w, int h, int hybrid) : host(w, h), hybrid(hybrid) {
    EXPECT_EQ(UnidispDisplay_create(ctx, w, h, 96, TestHost::lock, TestHost::unlock,
                                    TestHost::update, nullptr, nullptr, &host, 0, &display),
              0);
    if (hybrid)
      EXPECT_EQ(UnidispManagerHybridConstructor_create(&ctor), 0);
    else
      EXPECT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &ctor), 0);
    EXPECT_EQ(UnidispClientDisplay_create(ctx, ctor, &root), 0);
  }
  ~Tree() {
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(ctor);
  }
};

TEST(Snapshot, OpaqueClientsHandOutNoAlphaAndBitmapsAreReused) {
  Tree t(64, 48, 0);
  ASSERT_EQ(UnidispManager_displayAttach(t.root, t.display), 1);
  TestRect *opaque = TestRect_create(t.ctx, 0x0000ff, 0);
  TestRect *clear = TestRect_create(t.ctx, 0x00ff00, 1);
  for (TestRect *r : {opaque, clear}) {
    IUnidispRefMan_setManager(&r->refMan, t.root);
    Point o{4, 4};
    BoundingBox a{4, 4, 24, 14};
    ASSERT_EQ(UnidispManager_addClient(t.root, &r->base, 4, nullptr, 0, &o, &a), 0);
  }
  // The rectangles answer no showing interface: give them one through the
  // manager's extent by asking for the box relative to the area.
  BoundingBox box{0, 0, 20, 10};
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  // A mask is handed in on purpose, so that the null pointer after the call shows it was taken
  // away and not merely never made.
  ASSERT_EQ(Wasp_Bitmap_create(&alpha, 20, 10, Pixel_Format_g8, 96), 0);
  EXPECT_EQ(UnidispClient_snapshot(t.ctx, &opaque->base, &box, &colour, &alpha), 0);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(alpha, nullptr); // opaque: the mask handed in is freed
  // Colours here have red in the low byte, and full red in a 5/6/5 pixel is 31 << 11 = 0xf800.
  EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(colour, 5, 5), 0xf800);
  Wasp_Bitmap *first = colour;
  uint8_t *pixels = colour->pixels;
  // The bitmap from the first call goes back in. Both the object and its pixel memory must be the
  // same afterwards, so neither may be replaced for an equal size.
  EXPECT_EQ(UnidispClient_snapshot(t.ctx, &opaque->base, &box, &colour, nullptr), 0);
  EXPECT_EQ(colour, first); // same size: reused
  EXPECT_EQ(colour->pixels, pixels);
  // A translucent client keeps its mask: no pixel is fully opaque.
  EXPECT_EQ(UnidispClient_snapshot(t.ctx, &clear->base, &box, &colour, &alpha), 0);
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(Unidisp_isMaskNeeded(alpha));
  Wasp_Bitmap_destroy(colour);
  Wasp_Bitmap_destroy(alpha);
  // With no place for either picture the call must report an error instead of succeeding with
  // nothing done.
  EXPECT_EQ(UnidispClient_snapshot(t.ctx, &opaque->base, &box, nullptr, nullptr), 8);
  for (TestRect *r : {opaque, clear}) {
    UnidispManager_removeClient(t.root, &r->base);
    TestRect_destroy(r);
  }
}

TEST(Snapshot, BoxClientsGiveTheirCoverageToTheMask) {
  Tree t(64, 48, 0);
  ASSERT_EQ(UnidispManager_displayAttach(t.root, t.display), 1);
  // The top byte is the coverage, so these are the same red once opaque and once at 0x80.
  for (uint32_t colour : {0xff0000ffu, 0x800000ffu}) {
    UnidispClient *box = nullptr;
    ASSERT_EQ(UnidispClientBox_create(t.ctx, t.root, 20, 10, colour, 0, &box), 0);
    Point o{4, 4};
    BoundingBox a{4, 4, 24, 14};
    ASSERT_EQ(UnidispManager_addClient(t.root, box, 4, nullptr, 0, &o, &a), 0);
    BoundingBox whole{0, 0, 20, 10};
    Wasp_Bitmap *c = nullptr, *m = nullptr;
    ASSERT_EQ(UnidispClient_snapshot(t.ctx, box, &whole, &c, &m), 0);
    // Full red is expected in both rounds. A colour already scaled by its coverage of 0x80 would
    // give 16 << 11 = 0x8000 instead, so coverage belongs in the mask alone.
    EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(c, 3, 3), 0xf800);
    if (colour >> 24 == 0xff) {
      EXPECT_EQ(m, nullptr);
    } else {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(*Wasp_Bitmap_pixelAt(m, 3, 3), 0x80);
    }
    Wasp_Bitmap_destroy(c);
    Wasp_Bitmap_destroy(m);
    UnidispManager_removeClient(t.root, box);
    UnidispClient_destroy(box);
  }
}

TEST(Snapshot, MaskTest) {
  Wasp_Bitmap *a = nullptr;
  // With a width of 13, the last column falls outside any whole group of 4 or 8 bytes, where a
  // scan by words could miss it. Rows are filled one at a time, so nothing is assumed about their
  // spacing in memory.
  ASSERT_EQ(Wasp_Bitmap_create(&a, 13, 7, Pixel_Format_g8, 96), 0);
  for (int y = 0; y < 7; y++)
    memset(Wasp_Bitmap_pixelAt(a, 0, y), 255, 13);
  EXPECT_FALSE(Unidisp_isMaskNeeded(a));
  // One pixel just below opaque, in the first, middle or last column, must be enough to need the
  // mask. It is set back to 255 each time, so every column is tested alone.
  for (int x : {0, 6, 12}) {
    *Wasp_Bitmap_pixelAt(a, x, 3) = 254;
    EXPECT_TRUE(Unidisp_isMaskNeeded(a)) << x;
    *Wasp_Bitmap_pixelAt(a, x, 3) = 255;
  }
  Wasp_Bitmap_destroy(a);
}

// Fixes the target at 96 by 64 before the base set-up runs; the tests below take their screen and
// display sizes from these fields or repeat the numbers.
class DisplayGpu : public GpuTest {
 protected:
  void SetUp() override {
    width = 96;
    height = 64;
    GpuTest::SetUp();
  }
};

TEST_F(DisplayGpu, TextureSizesAndAnEmptyAreaUseTheClip) {
  TestRect *r = TestRect_create(ctx, 0x00ff00, 0);
  Wasp_Screen *screen = nullptr;
  std::vector<uint16_t> px(96 * 64);
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, 96, 64, Pixel_Format_b5g6r5, 96, px.data()), 0);
  Point o{0, 0};
  // Each side grows to the next power of two: 100 by 30 becomes 128 by 32, and rotation 1 swaps
  // the two. The last area is empty, so the size comes from its clip: 20 by 40 becomes 32 by 64.
  const struct {
    BoundingBox area, clip;
    int rotation, w, h;
  } cases[] = {
      {{0, 0, 100, 30}, {0, 0, 100, 30}, 0, 128, 32},
      {{0, 0, 100, 30}, {0, 0, 100, 30}, 1, 32, 128},
      {{5, 5, 5, 5}, {0, 0, 20, 40}, 0, 32, 64},
  };
  for (auto &k : cases) {
    Gpu_Texture *tex = nullptr;
    // The texture is made and filled inside this bracket, which is closed before the error is
    // checked so that a failed assertion does not leave it open.
    Gpu_beginTextureUpdate();
    int err = Unidisp_gpuSnapshot(ctx, &r->displayable, nullptr, screen, &o, &k.area, &k.clip,
                                  k.rotation, &tex);
    Gpu_endTextureUpdate();
    ASSERT_EQ(err, 0);
    ASSERT_NE(tex, nullptr);
    int w = 0, h = 0;
    Gpu_getTextureSize(tex, &w, &h);
    EXPECT_EQ(w, k.w);
    EXPECT_EQ(h, k.h);
    Gpu_destroyTexture(tex);
  }
  // Without a place to return a texture the call must still succeed.
  EXPECT_EQ(Unidisp_gpuSnapshot(ctx, &r->displayable, nullptr, screen, &o, &cases[0].area,
                                &cases[0].clip, 0, nullptr),
            0);
  Wasp_Screen_destroy(screen);
  TestRect_destroy(r);
}

// A client's model over an area that reaches far off the screen (a long
// sheet, a page far along), on the screen as it stands and turned each way:
// the part on the screen is drawn where it stands, whether its texture
// could hold the whole area and its place fit a model's 16.16 move or not;
// an area wholly off the screen draws nothing.
TEST_F(DisplayGpu, AnAreaReachingFarOffTheScreenIsDrawnWhereItStandsOnEveryTurn) {
  TestRect *r = TestRect_create(ctx, 0x00ff00, 0); // green
  Wasp_Screen *screen = nullptr;
  // The screen is given this memory for its pixels, so the vector has to outlive it; the screen is
  // destroyed before the function returns.
  std::vector<uint16_t> px((size_t)width * height);
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, width, height, Pixel_Format_b5g6r5, 96, px.data()), 0);
  Wasp_Screen_setUsingGpu(screen, 1);
  for (int rotation : {0, 1, 2, -1}) {
    Wasp_Screen_setRotation(screen, rotation);
    // Sizes as seen after turning. The areas and the clip below are built from them, so each case
    // means the same on every turn.
    const int w = Wasp_Screen_getRotWidth(screen), h = Wasp_Screen_getRotHeight(screen);
    // A signed 16.16 number holds whole values from -32768 to 32767. A left edge of -32740
    // therefore still fits as a move, while -40000 does not and has to be handled another way. The
    // last area ends at column -32000, far left of the screen, so nothing of it may appear.
    const struct {
      const char *what;
      BoundingBox area;
      bool shown;
    } cases[] = {
        {"a sheet reaching far up", {0, -30000, w, h}, true},
        {"a sheet reaching far down", {0, 0, w, 32760}, true},
        {"a strip reaching far left, its place just inside the move's range", {-32740, 0, w, h}, true},
        {"a strip reaching further left than the move's range", {-40000, 0, w, h}, true},
        {"a strip reaching far left and up", {-32700, -32700, w, h}, true},
        {"a page far off to the left", {-32740, 0, -32000, h}, false},
    };
    for (const auto &k : cases) {
      SCOPED_TRACE(std::string(k.what) + ", turned " + std::to_string(rotation));
      // Model and valid flag start afresh in each case, so nothing made for an earlier area or
      // turn can be reused.
      Gpu_Model model = {};
      int valid = 0;
      // The client's origin is the corner of its area, so it moves far off the screen together
      // with the area.
      Point o{k.area.x0, k.area.y0};
      BoundingBox clip{0, 0, w, h};
      Gpu_beginRendering();
      Gpu_clearScreen(0x000000FF);
      EXPECT_EQ(Unidisp_gpuRenderModel(ctx, &model, &valid, &r->displayable, nullptr, screen, &o, &k.area, &clip, 255),
                0);
      Gpu_endRendering();
      std::vector<uint8_t> shot = snapshot();
      writePng(shot, "display-far-area");
      // These points are on the target itself, not in turned coordinates. The four corners and the
      // centre stay the same set on any turn, so they need no conversion.
      for (auto p : {Point{0, 0}, Point{width - 1, 0}, Point{0, height - 1}, Point{width - 1, height - 1},
                     Point{width / 2, height / 2}}) {
        const uint8_t *q = at(shot, p.x, p.y);
        // Both colours are tested with some tolerance, and a pixel that is neither fails in either
        // kind of case.
        bool green = q[0] < 10 && q[1] > 245 && q[2] < 10, black = q[0] < 10 && q[1] < 10 && q[2] < 10;
        EXPECT_TRUE(k.shown ? green : black) << p.x << "," << p.y << ": " << (int)q[0] << " " << (int)q[1] << " "
                                            << (int)q[2] << " " << lastPng;
      }
      // The texture and vertex buffer in the model belong to the caller, and each case makes its
      // own, so they are released before the next one begins.
      Gpu_destroyTexture(model.texture);
      Gpu_destroyVertexBuffer(model.vertexBuffer);
    }
  }
  Wasp_Screen_destroy(screen);
  TestRect_destroy(r);
}

TEST_F(DisplayGpu, ColourClientClearsItsClipOnTheGpu) {
  UnidispClient *colour = nullptr;
  ASSERT_EQ(UnidispClientColour_create(ctx, nullptr, 0x000000ff, &colour), 0); // red
  Wasp_Screen *screen = nullptr;
  std::vector<uint16_t> px((size_t)width * height);
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, width, height, Pixel_Format_b5g6r5, 96, px.data()),
            0);
  Wasp_Screen_setUsingGpu(screen, 1);
  Gpu_beginRendering();
  Gpu_clearScreen(0x000000FF);
  Point o{0, 0};
  // The area has no useful edges of its own, so the clip alone must bound the red: columns 10 to
  // 29 and rows 8 to 19.
  BoundingBox area = *BoundingBox_getMax(), clip{10, 8, 30, 20};
  EXPECT_EQ(UnidispClient_render(colour, nullptr, screen, &o, &area, &clip, nullptr, 255), 0);
  Gpu_endRendering();
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "display-colour");
  // The first and last pixels inside the clip and one in the middle; 29 and 19 are in because the
  // far edges are exclusive.
  for (auto p : {Point{10, 8}, Point{29, 19}, Point{20, 12}}) {
    const uint8_t *q = at(shot, p.x, p.y);
    EXPECT_TRUE(q[0] == 255 && q[1] == 0 && q[2] == 0)
        << p.x << "," << p.y << ": " << (int)q[0] << " " << (int)q[1] << " " << (int)q[2];
  }
  // One pixel beyond each side: 9 on the left, 30 on the right, 7 above and 20 below. They must
  // still be the black of the clear.
  for (auto p : {Point{9, 8}, Point{30, 12}, Point{20, 7}, Point{20, 20}}) {
    const uint8_t *q = at(shot, p.x, p.y);
    EXPECT_TRUE(q[0] == 0 && q[1] == 0 && q[2] == 0) << p.x << "," << p.y;
  }
  Wasp_Screen_destroy(screen);
  UnidispClient_destroy(colour);
}

TEST_F(DisplayGpu, OutlineFramesTheClientOnTheGpu) {
  TestRect *r = TestRect_create(ctx, 0x00ff00, 0);
  ASSERT_EQ(UnidispOverlayOutline_initialise(ctx, &r->base), 0);
  IUnidispOverlayOutline *ol =
      (IUnidispOverlayOutline *)UnidispClient_queryInterface(&r->base, iidUnidispOverlayOutline);
  IUnidispOverlayOutline_setColour(ol, 0x0000ff); // red
  // The outline starts out disabled, so without this call only the green rectangle would be drawn.
  IUnidispOverlayOutline_enable(ol, 1);
  Wasp_Screen *screen = nullptr;
  std::vector<uint16_t> px((size_t)width * height);
  ASSERT_EQ(Wasp_Screen_create(ctx, &screen, width, height, Pixel_Format_b5g6r5, 96, px.data()),
            0);
  Wasp_Screen_setUsingGpu(screen, 1);
  IUnidispDisplayable *d =
      (IUnidispDisplayable *)UnidispClient_queryInterface(&r->base, iidUnidispDisplayable);
  Point o{10, 8};
  BoundingBox area{10, 8, 40, 30};
  for (int pass = 0; pass < 2; pass++) { // the second pass reuses the strip
    Gpu_beginRendering();
    Gpu_clearScreen(0x000000FF);
    EXPECT_EQ(IUnidispDisplayable_render(d, nullptr, screen, &o, &area, &area, nullptr, 255), 0);
    Gpu_endRendering();
  }
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "display-outline");
  // Loose limits, since the question is only whether a pixel belongs to the red frame or to the
  // green content or black ground around it.
  auto red = [&](int x, int y) {
    const uint8_t *q = at(shot, x, y);
    return q[0] > 200 && q[1] < 40 && q[2] < 40;
  };
  // All four corners and a point on each side. The area ends at 40 and 30, so the far sides of the
  // frame are column 39 and row 29.
  for (auto p : {Point{10, 8}, Point{39, 8}, Point{10, 29}, Point{39, 29}, Point{25, 8},
                 Point{10, 20}, Point{25, 29}, Point{39, 20}})
    EXPECT_TRUE(red(p.x, p.y)) << p.x << "," << p.y << " " << lastPng;
  // The pixels diagonally inside two corners show that the frame is one pixel thick, and those at
  // 9 and 40 that it does not spill outside the area.
  for (auto p : {Point{11, 9}, Point{25, 20}, Point{38, 28}, Point{9, 8}, Point{40, 20}})
    EXPECT_FALSE(red(p.x, p.y)) << p.x << "," << p.y;
  Wasp_Screen_destroy(screen);
  UnidispClient_destroy(&r->base);
  TestRect_destroy(r);
}

TEST_F(DisplayGpu, TheCacheFeedsTheSingleImageView) {
  TestHost host(width, height);
  UnidispDisplay *display = nullptr;
  UnidispClient *ctor = nullptr, *root = nullptr;
  ASSERT_EQ(UnidispDisplay_create(ctx, width, height, 96, TestHost::lock, TestHost::unlock,
                                  TestHost::update, nullptr, nullptr, &host, 0, &display),
            0);
  ASSERT_EQ(UnidispManagerDefaultConstructor_create(1, 0, &ctor), 0);
  ASSERT_EQ(UnidispClientDisplay_create(ctx, ctor, &root), 0);
  IUnidispManCache *cache =
      (IUnidispManCache *)UnidispClient_queryInterface(root, iidUnidispManCache);
  // The cache is 32 larger than the display each way, which leaves 16 on every side when centred.
  // The page below reaches 20 past each edge, so it covers the cache with a little to spare.
  ASSERT_EQ(IUnidispManCache_setSize(cache, width + 32, height + 32), 0);
  // Switched off before the display is attached and the page first drawn, so that the cache holds
  // pixels rendered in memory for the view to upload.
  state->enabled = 0; // software rendering into the cache
  ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
  TestRect *page = TestRect_create(ctx, 0x0000ff, 0);
  Point o{-20, -20};
  BoundingBox a{-20, -20, width + 20, height + 20};
  ASSERT_EQ(UnidispManager_addClient(root, &page->base, 4, nullptr, 0, &o, &a), 0);
  UnidispManager_commitUpdates(root);
  Gpu_SingleImage_setActive(1);
  ASSERT_TRUE(Gpu_SingleImage_isEnabled());
  // Off is refused while the view shows the cache.
  EXPECT_EQ(IUnidispManCache_setMode(cache, 0, nullptr), 0);
  EXPECT_EQ(IUnidispManCache_getMode(cache), 1);
  // Re-centring uploads the image; panning all in mode 2 pans the view and
  // renders nothing.
  ASSERT_EQ(IUnidispManCache_refresh(cache), 0);
  ASSERT_EQ(IUnidispManCache_redraw(cache), 0);
  EXPECT_NE(state->singleImage.image, 0u);
  ASSERT_EQ(IUnidispManCache_setMode(cache, 2, nullptr), 0);
  // Cleared after the redraw, so anything counted from here on would come from the pan. The pan
  // must show in the view's own offset instead.
  page->painted = 0;
  ASSERT_EQ(IUnidispManCache_panAll(cache, 4, 0), 0);
  EXPECT_EQ(page->painted, 0);
  EXPECT_NE(state->singleImage.panX, 0);
  // The manager draws nothing itself while the view is on.
  page->renders = 0;
  // A request for the whole page followed by a commit would normally render it, so a count of 0
  // shows that the manager holds back.
  UnidispManager_updateDisplayArea(root, &a);
  UnidispManager_commitUpdates(root);
  EXPECT_EQ(page->renders, 0);
  // The view is turned off before teardown, while the manager and the cache it shows still exist.
  Gpu_SingleImage_setActive(0);
  UnidispManager_removeClient(root, &page->base);
  TestRect_destroy(page);
  UnidispDisplay_destroy(UnidispManager_displayDetach(root));
  UnidispClient_destroy(root);
  UnidispClient_destroy(ctor);
}

TEST_F(DisplayGpu, SceneOnTheGpuAgreesWithTheSoftwareRender) {
  for (int hybrid : {0, 1}) {
    Tree t(width, height, hybrid);
    // A fixed seed for each manager gives the same scene on every run, but a different one for
    // default and hybrid.
    std::mt19937 rng(106 + hybrid);
    std::vector<TestRect *> rects;
    Point zero{0, 0};
    TestRect *bg = TestRect_create(ctx, 0x00302010, 0);
    rects.push_back(bg);
    BoundingBox whole{0, 0, width, height};
    // Every third of these is translucent, starting with the first: places 1, 4, 7 and 10 in the
    // list, after the opaque background at 0. Number 3, which is recoloured at the end, is
    // therefore opaque.
    for (int i = 0; i < 10; i++)
      rects.push_back(TestRect_create(ctx, rng() & 0xffffff, i % 3 == 0));
    // The software picture first: GPU rendering is switched off meanwhile.
    state->enabled = 0;
    ASSERT_EQ(UnidispManager_displayAttach(t.root, t.display), 1);
    ASSERT_EQ(UnidispManager_addClient(t.root, &bg->base, 4, nullptr, -1, &zero, &whole), 0);
    for (size_t i = 1; i < rects.size(); i++) {
      // Corners run from -8 to 71 across and -8 to 47 down, with sides of 8 to 47 and 8 to 37, so
      // some rectangles can hang over an edge and test clipping.
      int x = (int)(rng() % 80) - 8, y = (int)(rng() % 56) - 8;
      Point o{x, y};
      BoundingBox a{x, y, x + 8 + (int)(rng() % 40), y + 8 + (int)(rng() % 30)};
      ASSERT_EQ(UnidispManager_addClient(t.root, &rects[i]->base, 4, nullptr, (int)i, &o, &a), 0);
    }
    UnidispManager_commitUpdates(t.root);
    // A copy, so that the software picture is kept whatever the host's buffer holds after the GPU
    // pass.
    std::vector<uint16_t> soft = t.host.colour;
    // The same scene through texture snapshots.
    state->enabled = 1;
    Gpu_beginRendering();
    Gpu_clearScreen(0x000000FF);
    Gpu_endRendering();
    // Switching the GPU on and clearing the target mark no client as changed, so the whole scene
    // has to be requested again.
    UnidispManager_updateDisplayArea(t.root, &whole);
    UnidispManager_commitUpdates(t.root);
    std::vector<uint8_t> shot = snapshot();
    writePng(shot, hybrid ? "display-hybrid" : "display-default");
    // Pixels under translucent clients were blended in 5/6-bit channels by
    // the software render and in 8-bit ones by the GPU: compare those in
    // the display's own levels (within one), the others in 8 bits (within 2).
    int worst = 0, worstLevels = 0;
    // The two managers are different structs, so the cast has to match the one this tree was built
    // with before the client list can be reached.
    UnidispClientDB *db = hybrid ? ((UnidispManagerHybrid *)((UnidispClientDisplay *)t.root->object)
                                        ->manager->object)
                                       ->db
                                 : ((UnidispManagerDefault *)((UnidispClientDisplay *)t.root->object)
                                        ->manager->object)
                                       ->db;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        // Set if a translucent client covers the pixel at all, even when an opaque one hides it.
        // Such pixels merely get the looser comparison.
        bool blended = false;
        for (int i = 0; i < UnidispClientDB_count(db); i++) {
          UnidispClientRec *rec = UnidispClientDB_item(db, i);
          const BoundingBox &a = rec->area;
          if (((TestRect *)rec->client->object)->transparent && x >= a.x0 && x < a.x1 &&
              y >= a.y0 && y < a.y1)
            blended = true;
        }
        uint16_t v = soft[(size_t)y * width + x];
        // A pixel is split into 5 bits of red, 6 of green and 5 of blue, in the same order as the
        // bytes of the GPU picture.
        int field[3] = {v >> 11, (v >> 5) & 63, v & 31}, bits[3] = {5, 6, 5};
        const uint8_t *p = at(shot, x, y);
        for (int c = 0; c < 3; c++) {
          int max = (1 << bits[c]) - 1;
          // Widens a channel to 8 bits by repeating its top bits at the bottom. A 5-bit 16 becomes
          // 128 + 4 = 132, a 6-bit 32 becomes 128 + 2 = 130, and a full 31 becomes 255. The
          // blended comparison goes the other way, with rounding: 132 becomes (132 * 31 + 127) /
          // 255 = 16.
          int want = (field[c] << (8 - bits[c])) | (field[c] >> (2 * bits[c] - 8));
          if (blended)
            worstLevels = std::max(worstLevels, abs((p[c] * max + 127) / 255 - field[c]));
          else
            worst = std::max(worst, abs(p[c] - want));
        }
      }
    EXPECT_LE(worst, 2) << (hybrid ? "hybrid" : "default") << " " << lastPng;
    EXPECT_LE(worstLevels, 1) << (hybrid ? "hybrid" : "default") << " " << lastPng;
    // Unchanged clients are drawn from their cached textures.
    for (TestRect *r : rects)
      r->renders = 0;
    // The whole scene is drawn once more with nothing changed, so any client that renders here did
    // not use its cached texture.
    UnidispManager_updateDisplayArea(t.root, &whole);
    UnidispManager_commitUpdates(t.root);
    for (TestRect *r : rects)
      EXPECT_EQ(r->renders, 0);
    // A changed one is snapshotted again.
    rects[3]->colour = 0x00ffff;
    // Writing the colour field tells the manager nothing, so the change has to be reported. The
    // maximum box stands for all of the client, and one report must lead to exactly one render.
    UnidispManager_updateClientArea(t.root, &rects[3]->base, BoundingBox_getMax(), nullptr);
    UnidispManager_commitUpdates(t.root);
    EXPECT_EQ(rects[3]->renders, 1);
    // Taken out of the manager before being freed, and both before the tree's destructor runs at
    // the end of this round.
    for (TestRect *r : rects) {
      UnidispManager_removeClient(t.root, &r->base);
      TestRect_destroy(r);
    }
  }
}

} // namespace
