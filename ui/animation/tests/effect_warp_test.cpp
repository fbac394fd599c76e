// The warp grid, the warp effect display client and the warp animator:
// mesh messages and their refusals, a regular mesh drawing its child
// undeformed, a moved point deforming it, grids too small to draw, editing,
// and meshes interpolated from the animator's own copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image_cache.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/effects/effect_warp.h"
#include "ui/animation/conductor.h"
#include "ui/animation/effects/fx_warp.h"
#include "ui/animation/effects/warp_animator.h"
#include "ui/animation/tests/recording_animatee.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

// A mesh block of columns x rows, regular unless changed.
std::vector<int32_t> regular(int32_t columns, int32_t rows) {
  std::vector<int32_t> m = {columns, rows};
  for (int32_t i = 0; i < rows; i++)
    for (int32_t j = 0; j < columns; j++) {
      m.push_back((j << 16) / (columns - 1));
      m.push_back((i << 16) / (rows - 1));
    }
  return m;
}

struct Rig {
  Kelda_Context *ctx = KeldaTest_context();
  RecordingManager man;
  PatternClient content;
  UnidispClient *client = nullptr;
  Rig() {
    EXPECT_EQ(ImageCache_initialise(ctx), 0);
    RecordingManager_init(&man);
    PatternClient_init(&content, 8, 6, 40, 30, 0x0000FF);
    content.rects.push_back({{20, 0, 40, 30}, 0xFF0000, 255}); // right half blue
    EXPECT_EQ(UnidispEffectWarp_create(ctx, &content.base, &content.base, &man.base, &client), 0);
  }
  ~Rig() {
    UnidispClient_destroy(client);
    ImageCache_finalise(ctx);
  }
  UnidispEffectWarp *warp() { return (UnidispEffectWarp *)client->object; }
  int send(uint32_t word, const void *value, int32_t size) {
    return Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), word,
                                (intptr_t)value, size);
  }
  int sendMesh(const std::vector<int32_t> &m) {
    return send(EffectWarp_Mesh, m.data(), (int32_t)(m.size() * 4));
  }
  int render(Wasp_Screen *screen) {
    IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
    Unidisp_WaspContext dc = {};
    Point o{8, 6};
    BoundingBox box{8, 6, 48, 36}, all{0, 0, 64, 48};
    return IUnidispDisplayable_render(d, &dc, screen, &o, &box, &all, nullptr, 255);
  }
};

} // namespace

TEST(EffectWarp, MeshMessagesAndRefusals) {
  Rig r;
  int32_t header[2] = {0, 0};
  // Before any mesh a get has nothing to answer.
  EXPECT_EQ(r.send(EffectWarp_Mesh | Animatee_Get, header, 8), 0);
  std::vector<int32_t> good = regular(3, 2);
  struct Case {
    const char *what;
    int32_t columns, rows, size;
  } refused[] = {
      {"header only", 3, 2, 8},
      {"one column", 1, 2, 24},
      {"one row", 3, 1, 32},
      {"257 rows", 2, 257, (2 * 257 + 1) * 8},
      {"size off by one word", 3, 2, 52},
      // (214748365 x 5 + 1) x 8 wraps to 16 in 32 bits.
      {"overflowing counts", 214748365, 5, 16},
      {"negative", -3, -2, 56},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> m = good;
    m[0] = c.columns;
    m[1] = c.rows;
    m.resize((size_t)(c.size > 16 ? c.size : 16) / 4 + 1);
    EXPECT_EQ(r.send(EffectWarp_Mesh, m.data(), c.size), 0);
    EXPECT_EQ(r.warp()->mesh, nullptr);
  }
  EXPECT_TRUE(r.man.calls.empty());
  ASSERT_EQ(r.sendMesh(good), 1);
  EXPECT_EQ(r.man.count("update"), 1);
  EXPECT_EQ(r.warp()->meshBytes, 56u);
  ASSERT_EQ(r.send(EffectWarp_Mesh | Animatee_Get, header, 8), 1);
  EXPECT_EQ(header[0], 3);
  EXPECT_EQ(header[1], 2);
  std::vector<int32_t> back(14);
  EXPECT_EQ(r.send(EffectWarp_Mesh | Animatee_Get, back.data(), 56), 1);
  EXPECT_EQ(back, good);
  EXPECT_EQ(r.send(EffectWarp_Mesh | Animatee_Get, back.data(), 20), 0);
  EXPECT_EQ(r.send(62, good.data(), 56), 0);
  EXPECT_EQ(UnidispEffectWarp_meshBytes(256, 256), (size_t)(256 * 256 + 1) * 8);
  EXPECT_EQ(UnidispEffectWarp_meshBytes(2, 1), 0u);
}

TEST(EffectWarp, RegularMeshDrawsTheChildUndeformed) {
  Rig r;
  Wasp_Screen *direct = TestScreen_create(r.ctx, 64, 48, Pixel_Format_b5g6r5, 0, 0xFFFFFF);
  Wasp_Screen *warped = TestScreen_create(r.ctx, 64, 48, Pixel_Format_b5g6r5, 0, 0xFFFFFF);
  // Without a mesh the child is drawn as it is.
  ASSERT_EQ(r.render(direct), 0);
  ASSERT_EQ(r.sendMesh(regular(5, 4)), 1);
  ASSERT_EQ(r.render(warped), 0);
  ASSERT_NE(r.warp()->grid, nullptr);
  // Filtered sampling may blend the two colours at their common edge.
  int differ = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      if (x == 8 + 19 || x == 8 + 20) continue;
      uint32_t a = TestScreen_pixel(direct, x, y), b = TestScreen_pixel(warped, x, y);
      for (int s = 0; s < 24; s += 8) {
        int d = (int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF);
        if (d > 8 || d < -8) differ++;
      }
    }
  EXPECT_EQ(differ, 0);
  // Drawn again from the kept snapshot.
  ASSERT_EQ(r.render(warped), 0);
  EXPECT_EQ(r.content.renders, 2);
  // A point pulled right: the left part of the picture stretches.
  std::vector<int32_t> pulled = regular(3, 2);
  pulled[2 + 2 * 1] = 0xC000; // top middle point to 3/4 of the width
  pulled[2 + 2 * 4] = 0xC000; // bottom middle point too
  ASSERT_EQ(r.sendMesh(pulled), 1);
  Wasp_Screen_clear(warped, Pixel_Format_r8g8b8x8, 0xFFFFFF);
  ASSERT_EQ(r.render(warped), 0);
  EXPECT_EQ(TestScreen_pixel(warped, 8 + 25, 20), 0xFF0000u); // red where blue was
  EXPECT_EQ(TestScreen_pixel(warped, 8 + 35, 20), 0x0000FFu);
  EXPECT_EQ(r.content.renders, 2); // a new mesh keeps the snapshot
  // A change of the child drops the snapshot.
  BoundingBox b{0, 0, 1, 1};
  UnidispManager_updateClientArea(r.client, &r.content.base, &b, nullptr);
  EXPECT_EQ(r.warp()->snapshot, nullptr);
  Wasp_Screen_destroy(direct);
  Wasp_Screen_destroy(warped);
}

TEST(EffectWarp, GridsTooSmallDrawNothing) {
  Kelda_Context *ctx = KeldaTest_context();
  (void)ctx;
  FXCore *core = nullptr;
  ASSERT_TRUE(FXCore_initialise(&core));
  FXBuffer *source = nullptr, *target = nullptr;
  ASSERT_TRUE(FXCore_FXBuffer_create(&source, 8, 8, 0, FXBUFFER_COLOUR));
  ASSERT_TRUE(FXCore_FXBuffer_create(&target, 16, 16, 0, FXBUFFER_COLOUR));
  for (int i = 0; i < 64; i++) source->pixels[i] = 0xF800;
  for (int i = 0; i < 256; i++) target->pixels[i] = 0xFFFF;
  EXPECT_EQ(FX_Warp_create(core, 8, 8, 0, 2, 5, source), nullptr);
  EXPECT_EQ(FX_Warp_create(core, 8, 8, 2, 257, 5, source), nullptr);
  FX_Warp *row = FX_Warp_create(core, 8, 8, 4, 1, 5, source);
  ASSERT_NE(row, nullptr);
  FX_Warp_warp(core, row, target, 0, 0, nullptr, nullptr);
  for (int i = 0; i < 256; i++) ASSERT_EQ(target->pixels[i], 0xFFFF);
  FX_Warp *grid = FX_Warp_create(core, 8, 8, 3, 3, 5, source);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(FX_Warp_countPoints(grid), 9);
  EXPECT_EQ(FX_Warp_findGridPoint(grid, 8, 8), 8);
  Point p{2, 3};
  FX_Warp_setGridPoint(grid, 4, &p);
  FX_Warp_setGridPoint(grid, 9, &p); // ignored
  EXPECT_EQ(FX_Warp_findGridPoint(grid, 2, 2), 4);
  FX_Warp_warp(core, grid, target, 4, 4, nullptr, nullptr);
  EXPECT_EQ(target->pixels[6 * 16 + 6], 0xF800);
  EXPECT_EQ(target->pixels[0], 0xFFFF);
  FX_Warp_destroy(row);
  FX_Warp_destroy(grid);
  FX_Warp_destroy(nullptr);
  FXCore_FXBuffer_destroy(source);
  FXCore_FXBuffer_destroy(target);
  FXCore_finalise(core);
}

TEST(EffectWarp, EditingMovesPointsInsideTheCircle) {
  FXCore *core = nullptr;
  ASSERT_TRUE(FXCore_initialise(&core));
  FXBuffer *source = nullptr;
  ASSERT_TRUE(FXCore_FXBuffer_create(&source, 40, 40, 0, FXBUFFER_COLOUR));
  FX_Warp *g = FX_Warp_create(core, 40, 40, 5, 5, 15, source); // points every 10 pixels
  ASSERT_NE(g, nullptr);
  int32_t cx = 0, cy = 0;
  FX_Warp_getSelectionCirclePos(g, &cx, &cy);
  EXPECT_EQ(cx, 20);
  EXPECT_EQ(FX_Warp_getSelectionCircleRadius(g), 15);
  const FX_WarpPoint before = g->points[1 * 5 + 2]; // (20, 10): 10 above the centre
  const FX_WarpPoint corner = g->points[0];
  FX_Warp_implodePoints(g);
  EXPECT_EQ(g->points[7].x, before.x);                              // on the axis: no x move
  EXPECT_EQ(g->points[7].y, before.y + (int32_t)(10.0 / 15 * 65536 * 0.75)); // towards the centre
  EXPECT_EQ(g->points[0].x, corner.x);                              // outside the circle
  FX_Warp_reset(core, g);
  FX_Warp_explodePoints(g);
  EXPECT_EQ(g->points[7].y, before.y - (int32_t)((1 - 10.0 / 15) * 65536 * 0.75));
  FX_Warp_reset(core, g);
  Point c{20, 20};
  FX_Warp_moveGridPoints(g, &c, 15, 2, 0);
  EXPECT_EQ(g->points[12].x, (20 << 16) + (int32_t)(2 * 65536 * 0.75)); // the centre point, full weight
  EXPECT_EQ(g->points[7].y, before.y);
  // Overlays draw inside the target and nowhere else.
  FXBuffer *target = nullptr;
  ASSERT_TRUE(FXCore_FXBuffer_create(&target, 48, 48, 0, FXBUFFER_COLOUR));
  for (int i = 0; i < 48 * 48; i++) target->pixels[i] = 0;
  FX_Warp_drawLines(core, g, target, 0xFFFFFFFFu);
  FX_Warp_setSelectionCircleState(g, 2);
  FX_Warp_drawSelectionCircle(core, g, target);
  FX_Warp_drawPoints(core, g, target, 0xFF0000FFu, 0, 0, nullptr);
  int inked = 0;
  for (int i = 0; i < 48 * 48; i++) inked += target->pixels[i] != 0;
  EXPECT_GT(inked, 200);
  FX_Warp_destroy(g);
  FXCore_FXBuffer_destroy(source);
  FXCore_FXBuffer_destroy(target);
  FXCore_finalise(core);
}

TEST(EffectWarp, AnimatorInterpolatesCopiesOfItsMeshes) {
  Kelda_Context *ctx = KeldaTest_context();
  RecordingAnimatee rec;
  std::vector<int32_t> start = regular(3, 2), end = regular(3, 2), other = regular(2, 2);
  end[2 + 2 * 1] = 0xC000; // top middle point moves right
  Animation_WarpSettings bad = {AnimationProfile_Linear, start.data(), other.data()};
  EXPECT_EQ(Animation_Warp_create(ctx, 100, 16, &bad, &rec.animatee), nullptr); // grids differ
  std::vector<int32_t> oneRow = {3, 1, 0, 0, 0x8000, 0, 0x10000, 0};
  Animation_WarpSettings flat = {AnimationProfile_Linear, oneRow.data(), oneRow.data()};
  EXPECT_EQ(Animation_Warp_create(ctx, 100, 16, &flat, &rec.animatee), nullptr);
  Animation_WarpSettings s = {AnimationProfile_Linear, start.data(), end.data()};
  Animator *a = Animation_Warp_create(ctx, 100, 16, &s, &rec.animatee);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(((Animation_Warp *)a)->endIsRegular, 0);
  // The caller's meshes may go: the animator keeps its own.
  std::fill(start.begin(), start.end(), 0x7FFFFFFF);
  std::fill(end.begin(), end.end(), -1);
  EXPECT_EQ(a->update(a, 0, 50), 16);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].word, EffectWarp_Mesh);
  EXPECT_EQ(rec.messages[0].size, 56);
  const int32_t *sent = (const int32_t *)rec.messages[0].value;
  EXPECT_EQ(sent[0], 3);
  EXPECT_EQ(sent[2 + 2 * 1], 0x8000 + 0x2000); // half way from 0.5 to 0.75
  EXPECT_EQ(sent[3 + 2 * 1], 0);
  Animation_destroy(&a->animation);
  EXPECT_EQ(rec.destroyed, 0);

  // Back to the regular mesh: the last frame removes the deformation.
  std::vector<int32_t> bent = regular(3, 2), flatEnd = regular(3, 2);
  bent[2] = 0x1000;
  Animation_WarpSettings home = {AnimationProfile_Linear, bent.data(), flatEnd.data()};
  a = Animation_Warp_create(ctx, 100, 16, &home, &rec.animatee);
  ASSERT_NE(a, nullptr);
  rec.messages.clear();
  EXPECT_EQ(a->update(a, 0, 100), Conductor_Remove);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].value, 0);
  EXPECT_EQ(rec.messages[0].size, 0);
  Animation_destroy(&a->animation);
}
