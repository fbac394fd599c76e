// The page-turn display client against a recording page-curl renderer: its
// message table, what reaches the renderer and the manager, and the capture
// it draws from.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/effect_pageturn.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

struct Renderer {
  std::vector<std::string> calls;
  float angle = 0;
  uint32_t colour = 0;
  int32_t options[4] = {};
  int32_t progress = -1;
  const Wasp_Bitmap *page = nullptr, *pageAlpha = nullptr;
  Point offset{0, 0};
  BoundingBox clip{0, 0, 0, 0};
  int createResult = 0;
  int32_t radius = 0;
} rec;

int recCreate(int32_t radius, float angle, uint32_t colour, int32_t, int32_t, int32_t, int32_t,
              Fx_Pageturn **out) {
  rec.calls.push_back("create");
  rec.radius = radius;
  rec.angle = angle;
  rec.colour = colour;
  *out = rec.createResult ? nullptr : (Fx_Pageturn *)&rec;
  return rec.createResult;
}
void recDestroy(Fx_Pageturn *) { rec.calls.push_back("destroy"); }
void recSetAngle(Fx_Pageturn *, float angle) {
  rec.calls.push_back("angle");
  rec.angle = angle;
}
void recSetOptions(Fx_Pageturn *, uint32_t colour, int32_t a, int32_t b, int32_t c, int32_t d) {
  rec.calls.push_back("options");
  rec.colour = colour;
  rec.options[0] = a;
  rec.options[1] = b;
  rec.options[2] = c;
  rec.options[3] = d;
}
int recRender(Fx_Pageturn *, int32_t progress, const Wasp_Bitmap *page, const Wasp_Bitmap *pageAlpha,
              Wasp_Bitmap *, Wasp_Bitmap *, const Point *offset, const BoundingBox *clip, int) {
  rec.calls.push_back("render");
  rec.progress = progress;
  rec.page = page;
  rec.pageAlpha = pageAlpha;
  rec.offset = *offset;
  rec.clip = *clip;
  return 0;
}
const Fx_PageturnApi Recording = {recCreate, recDestroy, recSetAngle, recSetOptions, recRender};

struct Rig {
  Kelda_Context *ctx = KeldaTest_context();
  RecordingManager man;
  PatternClient content;
  UnidispClient *client = nullptr;
  Rig() {
    rec = Renderer();
    EXPECT_EQ(UnidispEffectPageturn_Test_setRenderer(ctx, &Recording), 0);
    RecordingManager_init(&man);
    PatternClient_init(&content, 10, 10, 40, 30, 0x0000FF);
    EXPECT_EQ(UnidispEffectPageturn_create(ctx, &content.base, &content.base, &man.base, &client), 0);
  }
  ~Rig() {
    UnidispClient_destroy(client);
    EXPECT_EQ(UnidispEffectPageturn_Test_setRenderer(ctx, nullptr), 0);
  }
  int send(uint32_t word, intptr_t value, int32_t size = 0) {
    return Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), word,
                                value, size);
  }
  UnidispEffectPageturn *turn() { return (UnidispEffectPageturn *)client->object; }
};

TEST(EffectPageturn, CreationMakesTheRendererAtThirtyDegrees) {
  {
    Rig r;
    EXPECT_EQ(rec.calls, std::vector<std::string>{"create"});
    EXPECT_EQ(rec.radius, 50);
    EXPECT_NEAR(rec.angle, 0.5235668f, 1e-6);
    EXPECT_EQ(UnidispClient_queryInterface(r.client, iidUnidispShowing), nullptr);
    IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(r.client, iidUnidispDisplayable);
    EXPECT_EQ(IUnidispDisplayable_isTransparent(d), 1);
    EXPECT_EQ(IUnidispDisplayable_getCapabilities(d), 0);
  }
  EXPECT_EQ(rec.calls.back(), "destroy");
  // A renderer that cannot be made: no client, its error.
  Rig r;
  UnidispClient *c = (UnidispClient *)&r;
  rec.createResult = 0x55;
  EXPECT_EQ(UnidispEffectPageturn_create(r.ctx, &r.content.base, &r.content.base, &r.man.base, &c), 0x55);
  EXPECT_EQ(c, nullptr);
}

TEST(EffectPageturn, MessageTable) {
  Rig r;
  struct Step {
    const char *what;
    uint32_t word;
    intptr_t value;
    int32_t size;
    int result;
    const char *renderer; // call reaching the renderer, or ""
    const char *manager;  // call reaching the manager, or ""
  } steps[] = {
      {"angle at progress 0: no repaint", 19, 8192, 0, 1, "angle", ""},
      {"progress of size 4", 18, 0x8000, 4, 0, "", ""},
      {"progress", 18, 0x8000, 0, 1, "", "update"},
      {"same progress", 18, 0x8000, 0, 1, "", ""},
      {"angle of any size", 19, 4096, 4, 1, "angle", "update"},
      {"same angle", 19, 4096, 0, 1, "angle", ""},
      {"option of size 4", 20, 3, 4, 0, "", ""},
      {"first option", 20, 3, 0, 1, "options", "transparency"},
      {"unchanged option", 21, 0, 0, 1, "", ""},
      {"colour option", 23, (intptr_t)0x80FF0000u, 0, 1, "options", "update"},
      {"progress once options are set", 18, 0x9000, 0, 1, "", "transparency"},
      {"angle once options are set", 19, 4096, 0, 1, "angle", "transparency"},
      {"batch bit", 18 | Animatee_Batch, 0x1000, 0, 0, "", ""},
      {"get", 18 | Animatee_Get, 0, 4, 0, "", ""},
      {"other property", 25, 1, 0, 0, "", ""},
      {"option 5", 24, 9, 0, 1, "options", "update"},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    rec.calls.clear();
    r.man.calls.clear();
    EXPECT_EQ(r.send(s.word, s.value, s.size), s.result);
    EXPECT_EQ(rec.calls, *s.renderer ? std::vector<std::string>{s.renderer} : std::vector<std::string>{});
    EXPECT_EQ(r.man.calls, *s.manager ? std::vector<std::string>{s.manager} : std::vector<std::string>{});
  }
  EXPECT_EQ(r.turn()->progress, 0x9000);
  EXPECT_EQ(r.turn()->angle, 4096);
  EXPECT_NEAR(rec.angle, (float)(4096 * M_PI / 32768), 1e-6);
  // The renderer's options in its order: colour (option 4), curl width
  // (option 3), shadow x and y (options 1 and 2), fade (option 5).
  EXPECT_EQ(rec.colour, 0x80FF0000u);
  EXPECT_EQ(rec.options[0], 0);
  EXPECT_EQ(rec.options[1], 3);
  EXPECT_EQ(rec.options[2], 0);
  EXPECT_EQ(rec.options[3], 9);
}

struct Drawn {
  Rig r;
  Wasp_Screen *screen = nullptr;
  explicit Drawn(int rotation) {
    screen = TestScreen_create(r.ctx, 64, 48, Pixel_Format_b5g6r5, rotation, 0);
    r.send(18, 0x4000);
  }
  ~Drawn() { Wasp_Screen_destroy(screen); }
  int render() {
    Unidisp_WaspContext dc = {};
    Point o{12, 10};
    BoundingBox area{10, 10, 50, 40};
    IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(r.client, iidUnidispDisplayable);
    return IUnidispDisplayable_render(d, &dc, screen, &o, &area, &area, nullptr, 128);
  }
};

TEST(EffectPageturn, RenderCapturesOnceAndDrawsThroughTheRenderer) {
  Drawn t(0);
  ASSERT_EQ(t.render(), 0);
  UnidispEffectPageturn *p = t.r.turn();
  ASSERT_NE(p->snapshot, nullptr);
  EXPECT_EQ(p->snapshot->width, 40);
  EXPECT_EQ(p->snapshot->height, 30);
  EXPECT_EQ(p->mask, nullptr);
  EXPECT_EQ(t.r.content.lastOrigin.x, 2); // origin minus the area's corner
  EXPECT_EQ(t.r.content.lastOpacity, 255); // the opacity is not applied
  EXPECT_EQ(rec.progress, 0x4000);
  EXPECT_EQ(rec.page, p->snapshot);
  EXPECT_EQ(rec.offset.x, 10);
  EXPECT_NEAR(rec.angle, 0.5235668f, 1e-6);
  ASSERT_EQ(t.render(), 0);
  EXPECT_EQ(t.r.content.renders, 1); // the capture is reused

  // A content change makes every later render capture again.
  IUnidispManClient *mc = (IUnidispManClient *)UnidispClient_queryInterface(t.r.client, iidUnidispManClient);
  BoundingBox b{0, 0, 1, 1};
  IUnidispManClient_updateClientArea(mc, &t.r.content.base, &b, nullptr);
  EXPECT_EQ(t.r.man.count("update"), 2);
  ASSERT_EQ(t.render(), 0);
  ASSERT_EQ(t.render(), 0);
  EXPECT_EQ(t.r.content.renders, 3);
}

TEST(EffectPageturn, QuarterTurnedScreenCapturesExchangedAndTurnsFurther) {
  Drawn t(1);
  ASSERT_EQ(t.render(), 0);
  UnidispEffectPageturn *p = t.r.turn();
  ASSERT_NE(p->snapshot, nullptr);
  EXPECT_EQ(p->snapshot->width, 30);
  EXPECT_EQ(p->snapshot->height, 40);
  EXPECT_EQ(Wasp_Bitmap_getRotation(p->snapshot), 1);
  EXPECT_NEAR(rec.angle, 0.5235668f + (float)(M_PI / 2), 1e-5);
}

TEST(EffectPageturn, ContentTurningTransparentIsCapturedWithAMask) {
  Drawn t(0);
  ASSERT_EQ(t.render(), 0);
  EXPECT_EQ(t.r.turn()->mask, nullptr);
  t.r.content.transparent = 1;
  t.r.content.rects[0].alpha = 100;
  ASSERT_EQ(t.render(), 0);
  EXPECT_EQ(t.r.content.renders, 2);
  ASSERT_NE(t.r.turn()->mask, nullptr);
  EXPECT_EQ(rec.pageAlpha, t.r.turn()->mask);
  // A capture error is returned; the next render tries again.
  BoundingBox b{0, 0, 1, 1};
  IUnidispManClient_updateClientArea(
      (IUnidispManClient *)UnidispClient_queryInterface(t.r.client, iidUnidispManClient), &t.r.content.base, &b,
      nullptr);
  t.r.content.failRender = 0x66;
  EXPECT_EQ(t.render(), 0x66);
  t.r.content.failRender = 0;
  EXPECT_EQ(t.render(), 0);
}

} // namespace
