// The Flux display client: progress messages and repaints, captures made
// once and again after a resize or a rotation, transparency and capability
// by type, and a render that re-enters the client while it captures.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/effect_flux.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

struct Frames {
  int creates = 0, destroys = 0;
  std::vector<int32_t> progress;
  std::vector<int32_t> originY; // of the drawing context
  int widthA = 0, heightA = 0;
} frames;

int fCreate(void **data, uint32_t, int, const void *, Wasp_Bitmap *a, Wasp_Bitmap *, Wasp_Bitmap *,
            Wasp_Bitmap *, Gpu_Texture *, Gpu_Texture *, int widthA, int heightA, int, int,
            Kelda_Context *) {
  frames.creates++;
  frames.widthA = widthA;
  frames.heightA = heightA;
  *data = a;
  return 0;
}
void fDestroy(void *, Kelda_Context *) { frames.destroys++; }
int fCheck(uint32_t, const void *, Kelda_Context *) { return 1; }
int fProps(void *, const void *, Kelda_Context *) { return 0; }
int fAdvance(void *, Kelda_Context *, void *) { return 0; }
int fSkip(void *, Kelda_Context *) { return 0; }
void fProgress(void *, Kelda_Context *, int32_t progress, void *drawing) {
  frames.progress.push_back(progress);
  frames.originY.push_back(((Unidisp_WaspContext *)drawing)->originY);
}

struct Rig {
  Kelda_Context *ctx = KeldaTest_context();
  RecordingManager man;
  PatternClient content, partner;
  UnidispClient *client = nullptr;
  UnidispEffectFlux *flux = nullptr;
  Wasp_Screen *screen = nullptr;
  Rig() {
    frames = Frames();
    EXPECT_EQ(Flux_initialise(ctx), 0);
    FluxModule m = {fCreate, fDestroy, fCheck, fProps, fAdvance, fSkip, fProgress};
    EXPECT_EQ(Flux_registerModule(ctx, FluxModule_Slide, &m), 0);
    RecordingManager_init(&man);
    man.origin = {10, 10};
    man.extent = {10, 10, 50, 40};
    PatternClient_init(&content, 10, 10, 40, 30, 0xFF0000);
    PatternClient_init(&partner, 0, 0, 40, 30, 0x00FF00);
    EXPECT_EQ(UnidispEffectFlux_create(ctx, &content.base, &content.base, &man.base, &client), 0);
    flux = (UnidispEffectFlux *)client->object;
    send(69, 0x4001);
    send(71, (intptr_t)&partner.base);
    send(72, 40);
    send(73, 30);
    screen = TestScreen_create(ctx, 64, 48, Pixel_Format_b5g6r5, 0, 0);
  }
  ~Rig() {
    UnidispClient_destroy(client);
    Wasp_Screen_destroy(screen);
    Flux_finalise(ctx);
  }
  int send(uint32_t word, intptr_t value, int32_t size = 0) {
    Animatee *a = (Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee);
    return Animatee_sendMessage(a, word, value, size);
  }
  int render() {
    Unidisp_WaspContext dc = {};
    Point o{10, 10};
    BoundingBox area{10, 10, 50, 40};
    IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
    return IUnidispDisplayable_render(d, &dc, screen, &o, &area, &area, nullptr, 255);
  }
};

TEST(EffectFlux, ProgressRepaintsOncePerChange) {
  Rig r;
  EXPECT_EQ(r.send(77, 0x8000), 1);
  EXPECT_EQ(r.man.count("extent"), 1); // the size is read as the transition starts
  EXPECT_EQ(r.flux->width, 40);
  EXPECT_EQ(r.flux->height, 30);
  EXPECT_EQ(r.man.count("update"), 1);
  EXPECT_EQ(r.send(77, 0x8000), 1);
  EXPECT_EQ(r.man.count("update"), 1);
  EXPECT_EQ(r.send(77, 0xC000), 1);
  EXPECT_EQ(r.man.count("update"), 2);
  EXPECT_EQ(r.man.count("extent"), 1);
  // Only the property itself: a batch or get word, or another number, is not handled.
  EXPECT_EQ(r.send(77 | Animatee_Batch, 0x1000), 0);
  EXPECT_EQ(r.send(78 + 100, 1), 0);
  int32_t out = 0;
  EXPECT_EQ(r.send(77 | Animatee_Get, (intptr_t)&out, 4), 0);
  EXPECT_EQ(r.flux->progress, 0xC000);
}

TEST(EffectFlux, CapturesOnceThenAgainAfterAResizeOrRotation) {
  Rig r;
  ASSERT_EQ(r.send(77, 0x4000), 1);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(frames.creates, 1);
  EXPECT_EQ(r.partner.renders, 1);
  EXPECT_EQ(r.content.renders, 1);
  EXPECT_EQ(frames.progress, std::vector<int32_t>{0x4000});
  EXPECT_EQ(frames.originY.back(), 48 - 40); // y up: the client's bottom edge
  r.send(77, 0x6000);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(frames.creates, 1); // the captures are kept between frames
  EXPECT_EQ(frames.progress.back(), 0x6000);

  // A move to another size drops the instance; the next render captures again.
  IUnidispManClient *mc = (IUnidispManClient *)UnidispClient_queryInterface(r.client, iidUnidispManClient);
  Point o{10, 10};
  BoundingBox same{20, 20, 60, 50}, bigger{10, 10, 60, 40};
  IUnidispManClient_moveClient(mc, &r.content.base, &o, &same);
  EXPECT_EQ(r.man.count("move"), 1);
  EXPECT_EQ(frames.destroys, 0);
  IUnidispManClient_moveClient(mc, &r.content.base, &o, &bigger);
  EXPECT_EQ(frames.destroys, 1);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(frames.creates, 2);

  // A turned screen needs new captures too, sides exchanged (the incoming
  // panel scaled to the outgoing 50 x 30).
  Wasp_Screen_setRotation(r.screen, 1);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(frames.destroys, 2);
  EXPECT_EQ(frames.creates, 3);
  EXPECT_EQ(frames.widthA, 30);
  EXPECT_EQ(frames.heightA, 50);
}

TEST(EffectFlux, FailedCaptureIsReturnedAndRetried) {
  Rig r;
  r.send(77, 0x4000);
  r.partner.failRender = 0x77;
  EXPECT_EQ(r.render(), 0x77);
  EXPECT_EQ(r.flux->instance, nullptr);
  r.partner.failRender = 0;
  EXPECT_EQ(r.render(), 0);
  EXPECT_EQ(frames.creates, 1);
}

TEST(EffectFlux, ZeroSizeOrReentryDrawsThePlainContent) {
  Rig r;
  r.man.hasExtent = false;
  r.send(77, 0x4000); // no extent: size 0
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(frames.creates, 0);
  EXPECT_EQ(r.content.renders, 1);
  EXPECT_EQ(r.content.lastOrigin.x, 10);

  // The partner is the client itself: its capture re-enters the render.
  Rig s;
  s.send(71, (intptr_t)s.client);
  s.send(77, 0x4000);
  ASSERT_EQ(s.render(), 0);
  EXPECT_EQ(frames.creates, 1);
  EXPECT_EQ(s.content.renders, 2); // once as the partner's plain content, once outgoing
}

// A side no offscreen could hold, or an inverted one, has no size, whether
// the client is moved to such a box (the maximal box first) or the
// transition starts on it: frames then draw the plain content.
TEST(EffectFlux, BoxesTooLargeOrInvertedGiveNoSize) {
  const struct Case {
    BoundingBox box;
    int32_t width, height;
  } cases[] = {{*BoundingBox_getMax(), 0, 0},
               {{INT32_MIN, 0, 10, 30}, 0, 30},
               {{0, INT32_MIN + 1, 40, INT32_MAX}, 40, 0},
               {{INT32_MIN + 1, 0, 0, 30}, INT32_MAX, 30},
               {{50, 10, 10, 40}, 0, 30}};
  for (const Case &c : cases) {
    const BoundingBox &b = c.box;
    SCOPED_TRACE(testing::Message() << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1);
    Rig r;
    r.send(77, 0x4000);
    ASSERT_EQ(r.flux->width, 40);
    IUnidispManClient *mc = (IUnidispManClient *)UnidispClient_queryInterface(r.client, iidUnidispManClient);
    Point o{0, 0};
    IUnidispManClient_moveClient(mc, &r.content.base, &o, &b);
    EXPECT_EQ(r.man.count("move"), 1); // still forwarded as given
    EXPECT_EQ(r.flux->width, c.width);
    EXPECT_EQ(r.flux->height, c.height);
    if (c.width == 0 || c.height == 0) {
      ASSERT_EQ(r.render(), 0);
      EXPECT_EQ(frames.creates, 0);
      EXPECT_EQ(r.content.renders, 1);
    }

    Rig s;
    s.man.extent = b;
    s.send(77, 0x4000);
    EXPECT_EQ(s.flux->width, c.width);
    EXPECT_EQ(s.flux->height, c.height);
  }
}

TEST(EffectFlux, TransparencyAndCapabilityFollowTheType) {
  Rig r;
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(r.client, iidUnidispDisplayable);
  struct Case {
    uint32_t type, flags;
    int transparent, gpu;
  } cases[] = {{0x4001, 0, 0, 1}, {0x4001, 1, 1, 1}, {0x101000, 0, 1, 1}, {1, 0, 1, 1},
               {0x6000, 0, 0, 0}, {0x3010, 0, 0, 0}, {0x2FFF, 0, 1, 1}};
  for (const Case &c : cases) {
    r.send(69, c.type);
    r.send(70, c.flags);
    EXPECT_EQ(IUnidispDisplayable_isTransparent(d), c.transparent) << std::hex << c.type;
    EXPECT_EQ(IUnidispDisplayable_getCapabilities(d), c.gpu) << std::hex << c.type;
  }
  // A capture with a mask makes any type transparent.
  r.send(69, 0x4001);
  r.send(70, 0);
  r.partner.transparent = 1;
  r.partner.rects[0].alpha = 100;
  r.send(77, 0x4000);
  ASSERT_EQ(r.render(), 0);
  EXPECT_EQ(IUnidispDisplayable_isTransparent(d), 1);
  // Hits land on the layered client wherever they are.
  UnidispHitData *hits = nullptr;
  ASSERT_EQ(UnidispHitData_create(&hits), 0);
  IUnidispDisplayable_hitTest(d, -100, 5000, 0, hits);
  ASSERT_EQ(UnidispHitData_getCount(hits), 1);
  EXPECT_EQ(UnidispHitData_getClient(hits, 0), &r.content.base);
  UnidispHitData_destroy(hits);
}

TEST(EffectFlux, ContentUpdatesRepaintTheWholeClient) {
  Rig r;
  IUnidispManClient *mc = (IUnidispManClient *)UnidispClient_queryInterface(r.client, iidUnidispManClient);
  BoundingBox small{0, 0, 1, 1};
  IUnidispManClient_updateClientArea(mc, &r.content.base, &small, nullptr);
  EXPECT_EQ(r.man.count("update"), 1);
  int calls = 0;
  BoundingBox asked{1, 2, 3, 4};
  IUnidispManClient_enumerateClientSubareas(
      mc, &r.content.base, &asked,
      [](void *data, const BoundingBox *box) {
        (*(int *)data)++;
        return box->x0 == 1 && box->y1 == 4 ? 0 : 1;
      },
      &calls);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(UnidispClient_queryInterface(r.client, iidUnidispShowing), nullptr);
}

} // namespace
