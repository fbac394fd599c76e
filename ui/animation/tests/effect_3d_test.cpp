// The 3D effect display client: the extent it reports for the plane, its
// messages, hit tests through the plane, its offscreen buffer and what it
// draws.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image_cache.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/effects/effect_3d.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

Matrix identity() {
  Matrix m;
  Matrix_setIdentityMatrix(&m);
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
    man.origin = {20, 10};
    man.extent = {20, 10, 80, 40};
    PatternClient_init(&content, 20, 10, 60, 30, 0x0000FF);
    EXPECT_EQ(UnidispEffect3D_create(ctx, &content.base, &content.base, &man.base, &client), 0);
  }
  ~Rig() {
    UnidispClient_destroy(client);
    ImageCache_finalise(ctx);
  }
  UnidispEffect3D *e() { return (UnidispEffect3D *)client->object; }
  int send(uint32_t word, intptr_t value, int32_t size = 0) {
    return Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), word,
                                value, size);
  }
  int transform(const Matrix &m) { return send(Effect3D_Transform, (intptr_t)&m, (int32_t)sizeof m); }
  IUnidispDisplayable *displayable() {
    return (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  }
};

bool same(const BoundingBox &a, const BoundingBox &b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

} // namespace

TEST(Effect3D, IdentityReportsTheExtentGrownByOnePixel) {
  Rig r;
  EXPECT_EQ(r.transform(identity()), 1);
  EXPECT_EQ(r.man.count("extent"), 1);
  EXPECT_EQ(r.man.count("transparency"), 1);
  EXPECT_EQ(r.man.calls.back(), "move");
  EXPECT_TRUE(same(r.man.movedExtent, BoundingBox{19, 9, 81, 41}));
  EXPECT_EQ(r.e()->distance, 0x640000);
  // Distance 100 leaves points at z = 0 where they are.
  EXPECT_EQ(r.send(Effect3D_Perspective, 0x640001), 1);
  EXPECT_TRUE(same(r.man.movedExtent, BoundingBox{19, 9, 81, 41}));
  // After the first transform the client answers extent queries itself.
  Point o;
  BoundingBox x;
  r.man.calls.clear();
  EXPECT_EQ(UnidispManager_getClientExtent(r.client, &r.content.base, &o, &x), 1);
  EXPECT_TRUE(same(x, BoundingBox{20, 10, 80, 40}));
  EXPECT_TRUE(r.man.calls.empty());
  // A caller that wants only the extent leaves the origin out.
  x = BoundingBox{};
  EXPECT_EQ(UnidispManager_getClientExtent(r.client, &r.content.base, nullptr, &x), 1);
  EXPECT_TRUE(same(x, BoundingBox{20, 10, 80, 40}));
}

TEST(Effect3D, MessageTable) {
  Rig r;
  Matrix m = identity();
  EXPECT_EQ(r.send(Effect3D_Transform, (intptr_t)&m, 16), 0);
  EXPECT_EQ(r.send((uint32_t)Effect3D_Transform | Animatee_Get, (intptr_t)&m, 64), 0);
  EXPECT_EQ(r.send(83, 2), 0);
  EXPECT_EQ(r.transform(m), 1);
  r.man.calls.clear();
  EXPECT_EQ(r.transform(m), 1); // unchanged: nothing reported
  EXPECT_EQ(r.send(Effect3D_Alignment, 0), 1);
  EXPECT_EQ(r.send(Effect3D_Perspective, 0x640000), 1);
  EXPECT_TRUE(r.man.calls.empty());
  // Pivot at the top-left: the plane's corner lands on the origin point.
  EXPECT_EQ(r.send(Effect3D_Alignment, 2), 1);
  EXPECT_TRUE(same(r.man.movedExtent, BoundingBox{19, 9, 81, 41}));
  // Pivot at the centre moved to the origin.
  EXPECT_EQ(r.send(Effect3D_Alignment, 1), 1);
  EXPECT_TRUE(same(r.man.movedExtent, BoundingBox{-11, -6, 51, 26}));
  EXPECT_EQ(r.send(Effect3D_Alignment, 0), 1);
  // A reflection doubles the plane's height downwards.
  EXPECT_EQ(r.send(Effect3D_Reflection, 128), 1);
  EXPECT_TRUE(same(r.man.movedExtent, BoundingBox{19, 9, 81, 71}));
}

TEST(Effect3D, PerspectiveEdges) {
  Rig r;
  // Turned about y: the near edge grows, the far one shrinks.
  Matrix turn;
  Matrix_setYRotationMatrix(&turn, 40 << 16);
  ASSERT_EQ(r.transform(turn), 1);
  BoundingBox flat = r.man.movedExtent;
  EXPECT_LT(flat.x1 - flat.x0, 62);
  EXPECT_GT(flat.y1 - flat.y0, 32);
  // Distances below 4 raw units mean no perspective (never a division by 0).
  for (int32_t d : {0, 1, 3}) {
    ASSERT_EQ(r.send(Effect3D_Perspective, d), 1);
    EXPECT_EQ(r.e()->combined.m[11], 0) << d;
    EXPECT_EQ(r.man.movedExtent.y1 - r.man.movedExtent.y0, 32) << d;
  }
  // Points at or behind the eye: the unbounded box.
  ASSERT_EQ(r.send(Effect3D_Perspective, 0x140000), 1); // 20
  Matrix back = identity();
  back.m[14] = -(40 << 16);
  ASSERT_EQ(r.transform(back), 1);
  EXPECT_TRUE(BoundingBox_isMax(&r.man.movedExtent));
  back.m[14] = -(21 << 16); // just behind the eye
  ASSERT_EQ(r.transform(back), 1);
  EXPECT_TRUE(BoundingBox_isMax(&r.man.movedExtent));
}

TEST(Effect3D, HitsGoThroughThePlane) {
  Rig r;
  Matrix m = identity();
  m.m[0] = 0x8000; // squeezed to half width about the centre
  ASSERT_EQ(r.transform(m), 1);
  IUnidispDisplayable *d = r.displayable();
  struct Case {
    int x, y, result, childX, childY;
  } cases[] = {{30, 5, 1, 30, 5},   {20, 29, 1, 10, 29},  {14, 5, 0, 0, 0},     {46, 5, 0, 0, 0},
               {30, 31, 0, 0, 0},  {40000, 5, 0, 0, 0}, {-40000, 5, 0, 0, 0}, {30, INT32_MIN, 0, 0, 0},
               {INT32_MAX, INT32_MAX, 0, 0, 0}}; // pointers far off screen miss, without overflow
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    r.content.hits = 0;
    int result = IUnidispDisplayable_hitTest(d, c.x, c.y, 0, nullptr);
    if (!c.result) EXPECT_EQ(result, 0);
    EXPECT_EQ(r.content.hits, c.result); // the child is asked only inside the plane
    if (c.result) {
      EXPECT_EQ(r.content.lastHit.x, c.childX);
      EXPECT_EQ(r.content.lastHit.y, c.childY);
    }
  }
}

TEST(Effect3D, DestroyRestoresTheOwnersExtent) {
  RecordingManager man;
  {
    Rig r;
    ASSERT_EQ(r.transform(identity()), 1);
    ASSERT_EQ(r.send(Effect3D_Reflection, 200), 1);
    UnidispClient *c = r.client;
    r.client = nullptr;
    r.man.calls.clear();
    UnidispClient_destroy(c);
    EXPECT_EQ(r.man.calls, std::vector<std::string>{"move"});
    EXPECT_TRUE(same(r.man.movedExtent, BoundingBox{20, 10, 80, 40}));
  }
  // Never initialised: nothing to restore.
  Rig r;
  UnidispClient *c = r.client;
  r.client = nullptr;
  UnidispClient_destroy(c);
  EXPECT_EQ(r.man.count("move"), 0);
}

// The plane turned in perspective lands on a turned screen where it lands on
// an upright one: every turn compared pixel by pixel as shown.
TEST(Effect3D, TurnedScreensShowThePlaneAsAnUprightOneDoes) {
  Rig r;
  r.content.rects = {{{0, 0, 60, 8}, 0xE0E0E0, 255}, {{0, 8, 15, 30}, 0x00C000, 255}, {{15, 8, 60, 30}, 0x0000E0, 255}};
  Matrix turn;
  Matrix_setYRotationMatrix(&turn, 35 << 16);
  ASSERT_EQ(r.transform(turn), 1);
  Unidisp_WaspContext dc = {};
  Point origin{20, 10};
  BoundingBox all{0, 0, 90, 70};
  Wasp_Screen *upright = TestScreen_create(r.ctx, 90, 70, Pixel_Format_b5g6r5, 0, 0xFFFFFF);
  ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, upright, &origin, &all, &all, nullptr, 255), 0);
  for (int rotation : {1, 2, -1}) {
    SCOPED_TRACE(rotation);
    bool quarter = rotation != 2;
    Wasp_Screen *turned =
        TestScreen_create(r.ctx, quarter ? 70 : 90, quarter ? 90 : 70, Pixel_Format_b5g6r5, rotation, 0xFFFFFF);
    ASSERT_EQ(Wasp_Screen_getRotWidth(turned), 90);
    ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, turned, &origin, &all, &all, nullptr, 255), 0);
    int inked = 0, differ = 0;
    for (int y = 0; y < 70; y++)
      for (int x = 0; x < 90; x++) {
        uint32_t want = TestScreen_pixel(upright, x, y), got = TestScreen_pixel(turned, x, y);
        if (want != 0xFFFFFF) inked++;
        int worst = 0;
        for (int k = 0; k < 24; k += 8)
          worst = std::max(worst, abs((int)((got >> k) & 0xFF) - (int)((want >> k) & 0xFF)));
        if (worst > 40) differ++;
      }
    EXPECT_GT(inked, 1000);
    EXPECT_LT(differ, inked / 20); // edges may round apart
    Wasp_Screen_destroy(turned);
  }
  Wasp_Screen_destroy(upright);
}

TEST(Effect3D, DrawsThePlaneAndItsReflection) {
  Rig r;
  r.content.transparent = 1;
  ASSERT_EQ(r.transform(identity()), 1);
  Wasp_Screen *screen = TestScreen_create(r.ctx, 100, 120, Pixel_Format_b5g6r5, 0, 0xFFFFFF);
  Unidisp_WaspContext dc = {};
  Point origin{20, 10};
  BoundingBox all{0, 0, 100, 120};
  ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, screen, &origin, &all, &all, nullptr, 255), 0);
  EXPECT_EQ(r.content.renders, 1);
  EXPECT_EQ(r.content.lastOrigin.x, 0);
  ASSERT_NE(r.e()->colour, nullptr);
  EXPECT_EQ(r.e()->colour->height, 30);
  EXPECT_EQ(TestScreen_pixel(screen, 50, 25), 0xFF0000u);
  EXPECT_EQ(TestScreen_pixel(screen, 50, 45), 0xFFFFFFu);
  EXPECT_EQ(TestScreen_pixel(screen, 10, 25), 0xFFFFFFu);
  // Drawn again from the buffer.
  ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, screen, &origin, &all, &all, nullptr, 255), 0);
  EXPECT_EQ(r.content.renders, 1);
  // A reflection discards the buffer; the new one has room for the strip:
  // h + w/30 + min(h, 2w/3) = 30 + 2 + 30.
  ASSERT_EQ(r.send(Effect3D_Reflection, 255), 1);
  EXPECT_EQ(r.e()->colour, nullptr);
  Wasp_Screen_clear(screen, Pixel_Format_r8g8b8x8, 0xFFFFFF);
  ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, screen, &origin, &all, &all, nullptr, 255), 0);
  ASSERT_NE(r.e()->colour, nullptr);
  EXPECT_EQ(r.e()->colour->height, 62);
  TestScreen_dump(screen, "effect3d_reflection");
  uint32_t top = TestScreen_pixel(screen, 50, 43), low = TestScreen_pixel(screen, 50, 70);
  EXPECT_EQ(TestScreen_pixel(screen, 50, 41), 0xFFFFFFu); // the gap
  EXPECT_GT((top >> 16) & 0xFF, 0xF0u);                   // reddest near the plane
  EXPECT_LT((top >> 8) & 0xFF, 0x20u);
  EXPECT_GT((low >> 8) & 0xFF, (top >> 8) & 0xFF); // fading towards white
  // An update of part of the child re-renders only that part.
  BoundingBox part{0, 0, 10, 10};
  UnidispManager_updateClientArea(r.client, &r.content.base, &part, nullptr);
  EXPECT_TRUE(same(r.e()->dirty, BoundingBox{0, 0, 10, 10}));
  ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, screen, &origin, &all, &all, nullptr, 255), 0);
  EXPECT_EQ(r.content.renders, 3);
  Wasp_Screen_destroy(screen);
}

namespace {
// A child that empties the image cache while it is drawn.
struct Evicting {
  Kelda_Context *ctx;
  IUnidispDisplayable inner;
  int evictions = 0;
};
int evictingRender(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                   const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change, int opacity) {
  Evicting *ev = (Evicting *)object;
  size_t max = 0;
  ImageCache_getMaxSize(ev->ctx, &max);
  ImageCache_setMaxSize(ev->ctx, 0);
  ImageCache_setMaxSize(ev->ctx, max);
  ev->evictions++;
  return IUnidispDisplayable_render(&ev->inner, dc, screen, origin, area, clip, change, opacity);
}
} // namespace

TEST(Effect3D, BuffersInUseSurviveEvictionWhileTheChildDraws) {
  Rig r;
  ASSERT_EQ(r.transform(identity()), 1);
  Wasp_Screen *screen = TestScreen_create(r.ctx, 100, 60, Pixel_Format_b5g6r5, 0, 0xFFFFFF);
  Unidisp_WaspContext dc = {};
  Point origin{20, 10};
  BoundingBox all{0, 0, 100, 60};
  ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, screen, &origin, &all, &all, nullptr, 255), 0);
  ASSERT_NE(r.e()->screen, nullptr);
  EXPECT_GT(r.e()->entry.size, 0u);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(&r.content.base, iidUnidispDisplayable);
  Evicting ev{r.ctx, *d};
  d->object = &ev;
  d->render = evictingRender;
  BoundingBox part{0, 0, 10, 10};
  UnidispManager_updateClientArea(r.client, &r.content.base, &part, nullptr);
  Wasp_Screen_clear(screen, Pixel_Format_r8g8b8x8, 0xFFFFFF);
  ASSERT_EQ(IUnidispDisplayable_render(r.displayable(), &dc, screen, &origin, &all, &all, nullptr, 255), 0);
  *d = ev.inner;
  EXPECT_EQ(ev.evictions, 1);
  EXPECT_NE(r.e()->screen, nullptr); // referenced while drawn: kept
  EXPECT_EQ(r.e()->entry.references, 0);
  EXPECT_EQ(TestScreen_pixel(screen, 50, 25), 0xFF0000u);
  // Unreferenced between frames, the buffers can go.
  ImageCache_setMaxSize(r.ctx, 0);
  EXPECT_EQ(r.e()->screen, nullptr);
  ImageCache_setMaxSize(r.ctx, ImageCache_DefaultMaxSize);
  Wasp_Screen_destroy(screen);
}
