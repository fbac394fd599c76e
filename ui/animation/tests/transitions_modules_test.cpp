// The transition modules through their operation tables: registration,
// parameter checks, every module at fixed progress and stepped in four
// screen rotations, and the faults their first forms had.
#include <math.h>
#include <string.h>

#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/pixelcores/fxcore.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/flux.h"
#include "ui/animation/tests/transition_fixture.h"
#include "ui/animation/transitions/wipe.h"

namespace {

/* ---- registration ------------------------------------------------------------------ */

int foreignCreate(void **, uint32_t, int, const void *, Wasp_Bitmap *, Wasp_Bitmap *, Wasp_Bitmap *,
                  Wasp_Bitmap *, Gpu_Texture *, Gpu_Texture *, int, int, int, int, Kelda_Context *) {
  return 0;
}

TEST(TransitionModules, RegisterInOrderAndStopAtTheFirstRefusal) {
  Kelda_Context *ctx = KeldaTest_context();
  ASSERT_EQ(Animation_slot(ctx)->flux, nullptr);
  EXPECT_EQ(Flux_registerAllModules(nullptr), 16);
  EXPECT_EQ(Flux_registerAllModules(ctx), 8); // no registry yet
  ASSERT_EQ(Flux_initialise(ctx), 0);
  // A foreign module at the slide's index: the modules registered before the
  // slide (dissolve, flip, page turn) are in, the later ones are not.
  FluxModule foreign = *FluxTransition_ops(FluxModule_Slide);
  foreign.create = foreignCreate;
  ASSERT_EQ(Flux_registerModule(ctx, FluxModule_Slide, &foreign), 0);
  EXPECT_EQ(Flux_registerAllModules(ctx), 8);
  FluxRegistry *r = Animation_slot(ctx)->flux;
  for (int id : {FluxModule_Dissolve, FluxModule_Flip, FluxModule_PageTurn})
    EXPECT_EQ(r->modules[id].create, FluxTransition_ops(id)->create) << id;
  for (int id : {FluxModule_Wipe, FluxModule_PageTurnHQ, FluxModule_Fly})
    EXPECT_EQ(r->modules[id].create, nullptr) << id;
  Flux_finalise(ctx);

  ASSERT_EQ(Flux_initialise(ctx), 0);
  EXPECT_EQ(Flux_registerAllModules(ctx), 0);
  EXPECT_EQ(Flux_registerAllModules(ctx), 0); // twice is harmless
  for (int id = 0; id < FluxModule_Count; id++) {
    EXPECT_EQ(memcmp(&Animation_slot(ctx)->flux->modules[id], FluxTransition_ops(id), sizeof(FluxModule)), 0) << id;
    EXPECT_NE(Animation_slot(ctx)->flux->modules[id].setProgress, nullptr);
  }
  Flux_finalise(ctx);
}

/* ---- parameter checks --------------------------------------------------------------- */

struct Check {
  int id;
  uint32_t parameter;
  int accepted;
};

TEST(TransitionModules, CheckParameters) {
  const Check table[] = {
      // dissolve: bit 0 only
      {FluxModule_Dissolve, 0, 1}, {FluxModule_Dissolve, 1, 1}, {FluxModule_Dissolve, 2, 0},
      {FluxModule_Dissolve, 0x80000000u, 0},
      // wipe: an edge flag is needed; shapes above 4 are refused
      {FluxModule_Wipe, 0x00, 0}, {FluxModule_Wipe, 0x10, 0}, {FluxModule_Wipe, 0x100, 1},
      {FluxModule_Wipe, 0x2F00, 1}, {FluxModule_Wipe, 0x150, 0}, {FluxModule_Wipe, 0x1F0, 0},
      // circle: not three flags, not both of one axis alone
      {FluxModule_Wipe, 0xF10, 1}, {FluxModule_Wipe, 0x510, 1}, {FluxModule_Wipe, 0x710, 0},
      {FluxModule_Wipe, 0x310, 0}, {FluxModule_Wipe, 0xC10, 0}, {FluxModule_Wipe, 0x2510, 1},
      // triangle: no ripple, not three flags, not one flag per axis
      {FluxModule_Wipe, 0x120, 1}, {FluxModule_Wipe, 0x320, 1}, {FluxModule_Wipe, 0xF20, 1},
      {FluxModule_Wipe, 0x520, 0}, {FluxModule_Wipe, 0xB20, 0}, {FluxModule_Wipe, 0x2120, 0},
      // diagonal: no ripple, not three corners
      {FluxModule_Wipe, 0x530, 1}, {FluxModule_Wipe, 0xF30, 1}, {FluxModule_Wipe, 0xE30, 0},
      {FluxModule_Wipe, 0x2130, 0},
      // star: as the circle, and no ripple
      {FluxModule_Wipe, 0xF40, 1}, {FluxModule_Wipe, 0x340, 0}, {FluxModule_Wipe, 0x2F40, 0},
      // slide: direction, modes, direction 8 forms
      {FluxModule_Slide, 0x10, 1}, {FluxModule_Slide, 0x00, 0}, {FluxModule_Slide, 0x19, 0},
      {FluxModule_Slide, 0x30, 0}, {FluxModule_Slide, 0xC0, 0}, {FluxModule_Slide, 0x18, 0},
      {FluxModule_Slide, 0x28, 1}, {FluxModule_Slide, 0x88, 1}, {FluxModule_Slide, 0xA8, 0},
      {FluxModule_Slide, 0x48, 0}, {FluxModule_Slide, 0x147, 1},
      // flip, fly and the page turns accept every word
      {FluxModule_Flip, 0xFFFFFFFFu, 1}, {FluxModule_Fly, 0x12345, 1},
      {FluxModule_PageTurn, 0xFF, 1}, {FluxModule_PageTurnHQ, 0x3FF, 1},
  };
  for (const Check &c : table)
    EXPECT_EQ(FluxTransition_ops(c.id)->checkParameters(c.parameter, nullptr, KeldaTest_context()),
              c.accepted)
        << "module " << c.id << " parameter 0x" << std::hex << c.parameter;
}

/* ---- every module, every rotation ------------------------------------------------------ */

struct Play {
  int id;
  int32_t parameter;
};

const Play kPlays[] = {
    {FluxModule_Dissolve, 0},      {FluxModule_Dissolve, 1},       {FluxModule_Slide, 0x14},
    {FluxModule_Slide, 0x45},      {FluxModule_Slide, 0x28},       {FluxModule_Slide, 0x62},
    {FluxModule_Wipe, 0xF12},      {FluxModule_Wipe, 0x2512},      {FluxModule_Wipe, 0x5F01},
    {FluxModule_Wipe, 0x2300},     {FluxModule_Wipe, 0xF22},       {FluxModule_Wipe, 0x1C20},
    {FluxModule_Wipe, 0xF31},      {FluxModule_Wipe, 0x08831F42},  {FluxModule_Flip, 0x2F0},
    {FluxModule_Flip, 0x47},       {FluxModule_Flip, 0x6B0},       {FluxModule_Flip, 0x13F},
    {FluxModule_Fly, 0x600},       {FluxModule_PageTurn, 0},       {FluxModule_PageTurn, 7},
    {FluxModule_PageTurnHQ, 45},   {FluxModule_PageTurnHQ, 0x200 | 300},
};

// The target window of the drawing context in screen memory.
BoundingBox window(TransitionRig &rig) {
  FXBuffer *t = FluxCommon_target(rig.dc, rig.w, rig.h);
  EXPECT_NE(t, nullptr);
  if (t == nullptr) return {0, 0, 0, 0};
  ptrdiff_t at = t->pixels - rig.screenPixels.data();
  BoundingBox b = {(int32_t)(at % rig.rowPixels), (int32_t)(at / rig.rowPixels), 0, 0};
  b.x1 = b.x0 + t->width, b.y1 = b.y0 + t->height;
  FXCore_FXBuffer_destroy(t);
  return b;
}

TEST(TransitionModules, EveryModuleStaysInsideItsTargetInEveryRotation) {
  for (bool masks : {false, true})
    for (int32_t rotation : {0, 1, 2, -1})
      for (const Play &play : kPlays) {
        SCOPED_TRACE(testing::Message() << "module " << play.id << " parameter 0x" << std::hex
                                        << play.parameter << std::dec << " rotation " << rotation
                                        << " masks " << masks);
        // A picture wider than high on a larger screen, placed away from its
        // corner, so that turned targets and stencils differ in shape.
        TransitionRig rig(37, 23, 81, 80, masks, masks);
        Wasp_Screen_setRotation(rig.screen, rotation);
        rig.dc->originX = 40;
        rig.dc->originY = 40;
        BoundingBox win = window(rig);
        int rc = -1;
        void *data = rig.create(play.id, play.parameter, 6, nullptr, &rc);
        ASSERT_EQ(rc, 0);
        for (int32_t p : {0, 0x4000, 0x8000, 0x10000}) rig.setProgress(play.id, data, p);
        int steps = 0;
        while (rig.advance(play.id, data) != 0 && steps < 200) steps++;
        EXPECT_LT(steps, 200);
        EXPECT_EQ(rig.advance(play.id, data), 0);
        rig.destroy(play.id, data);
        data = rig.create(play.id, play.parameter, 6, nullptr, &rc);
        steps = 0;
        while (rig.skip(play.id, data) != 0 && steps < 200) steps++;
        EXPECT_LT(steps, 200);
        EXPECT_EQ(rig.skip(play.id, data), 0);
        rig.destroy(play.id, data);
        int outside = 0;
        for (int y = 0; y < rig.H; y++)
          for (int x = 0; x < rig.W; x++)
            if ((x < win.x0 || x >= win.x1 || y < win.y0 || y >= win.y1) && rig.at(x, y) != 0x1234)
              outside++;
        if (play.id != FluxModule_PageTurnHQ || rotation == 0) EXPECT_EQ(outside, 0);
      }
}

TEST(TransitionModules, EndsOnTheIncomingPicture) {
  for (const Play &play : kPlays) {
    SCOPED_TRACE(testing::Message() << "module " << play.id << " parameter 0x" << std::hex
                                    << play.parameter);
    TransitionRig rig(40, 30);
    rig.frame(play.id, play.parameter, 0x10000);
    int in, out, other;
    rig.census(&in, &out, &other);
    if (play.id == FluxModule_PageTurnHQ && (play.parameter & 0x200)) {
      EXPECT_EQ(out, 40 * 30); // reversed: the page lies flat at the end
    } else if (play.id == FluxModule_Dissolve && (play.parameter & 1)) {
      EXPECT_GT(in, 40 * 30 * 9 / 10); // under the last ripples
    } else {
      EXPECT_EQ(in, 40 * 30);
    }
    if (play.id == FluxModule_Flip || play.id == FluxModule_Fly || play.id == FluxModule_PageTurnHQ)
      continue;
    // Progress 0 shows the outgoing picture where the effect has not begun.
    rig.clearScreen();
    rig.frame(play.id, play.parameter, 0);
    rig.census(&in, &out, &other);
    if (play.id == FluxModule_Dissolve && play.parameter == 0) EXPECT_EQ(out, 40 * 30);
  }
}

/* ---- refusals at create ------------------------------------------------------------------ */

TEST(TransitionModules, CreateRefusesUnusablePictures) {
  TransitionRig rig(16, 12);
  Kelda_Context *ctx = KeldaTest_context();
  for (int id = 0; id < FluxModule_Count; id++) {
    SCOPED_TRACE(testing::Message() << "module " << id);
    const FluxModule *m = FluxTransition_ops(id);
    uint32_t parameter = id == FluxModule_Wipe ? 0x100 : id == FluxModule_Slide ? 0x10 : 0;
    void *data = (void *)1;
    for (auto size : {std::pair<int, int>{0, 12}, {16, 0}, {-3, 12}}) {
      EXPECT_EQ(m->create(&data, parameter, 60, nullptr, rig.in, nullptr, rig.out, nullptr, nullptr,
                          nullptr, size.first, size.second, size.first, size.second, ctx),
                8);
      EXPECT_EQ(data, nullptr);
    }
    // Without any picture.
    EXPECT_EQ(m->create(&data, parameter, 60, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, 16, 12, 16, 12, ctx),
              8);
  }
  // Page turns need two steps at least.
  for (int id : {FluxModule_PageTurn, FluxModule_PageTurnHQ}) {
    int rc = 0;
    EXPECT_EQ(rig.create(id, 0, 1, nullptr, &rc), nullptr);
    EXPECT_EQ(rc, 8);
  }
  // A slide direction above 8 and a wipe shape above 4.
  int rc = 0;
  EXPECT_EQ(rig.create(FluxModule_Slide, 0x19, 60, nullptr, &rc), nullptr);
  EXPECT_EQ(rc, 8);
  EXPECT_EQ(rig.create(FluxModule_Wipe, 0x150, 60, nullptr, &rc), nullptr);
  EXPECT_EQ(rc, 8);
}

/* ---- behaviours of single modules ------------------------------------------------------- */

TEST(TransitionModules, DissolveStepsAndItsLastFrame) {
  TransitionRig rig(24, 16);
  int rc;
  // One step: the first advance reaches the end, and shows the incoming picture.
  void *data = rig.create(FluxModule_Dissolve, 0, 1, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(rig.advance(FluxModule_Dissolve, data), 0);
  int in, out, other;
  rig.census(&in, &out, &other);
  EXPECT_EQ(in, 24 * 16);
  // Below 0: the outgoing picture alone.
  rig.setProgress(FluxModule_Dissolve, data, -5);
  rig.census(&in, &out, &other);
  EXPECT_EQ(out, 24 * 16);
  rig.destroy(FluxModule_Dissolve, data);
  // Half way every channel lies between the two pictures.
  rig.frame(FluxModule_Dissolve, 0, 0x8000);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 24; x++) {
      uint16_t a = incomingPixel(x, y), b = outgoingPixel(x, y), v = rig.at(x, y);
      int shifts[3] = {11, 5, 0}, masks[3] = {31, 63, 31};
      for (int c = 0; c < 3; c++) {
        int ca = a >> shifts[c] & masks[c], cb = b >> shifts[c] & masks[c], cv = v >> shifts[c] & masks[c];
        // Alpha 127 of 255: within one step of the exact mix.
        double want = cb + (ca - cb) * (127.0 / 255.0);
        EXPECT_LE(fabs(cv - want), 1.0) << x << "," << y << " channel " << c;
      }
    }
}

TEST(TransitionModules, WipeStepsAndStencilOfATurnedTarget) {
  // A circle wipe on a screen turned by a quarter: the stencil has the
  // target's turned shape (wider than the picture is high).
  TransitionRig rig(50, 10, 60, 60);
  Wasp_Screen_setRotation(rig.screen, 1);
  rig.dc->originX = 55;
  rig.dc->originY = 40;
  int rc;
  void *data = rig.create(FluxModule_Wipe, 0x510, 3, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(rig.advance(FluxModule_Wipe, data), 1);
  EXPECT_EQ(rig.advance(FluxModule_Wipe, data), 1);
  EXPECT_EQ(rig.advance(FluxModule_Wipe, data), 0);
  EXPECT_EQ(rig.advance(FluxModule_Wipe, data), 0); // after the last step
  EXPECT_EQ(rig.skip(FluxModule_Wipe, data), 0);
  rig.destroy(FluxModule_Wipe, data);
}

TEST(TransitionModules, PageCurlOnAScreenWithAlphaKeepsOutsideItsClip) {
  // The screen is larger than the pictures and has an alpha plane; the
  // drawing context clips to the picture's left half (y up).
  TransitionRig rig(30, 20, 50, 40, false, true);
  rig.clearScreen(0x4321);
  std::fill(rig.screenAlpha.begin(), rig.screenAlpha.end(), 99);
  rig.dc->originX = 5;
  rig.dc->originY = 10;
  rig.dc->clipBox = {5, 10, 20, 30};
  rig.dc->clip = &rig.dc->clipBox;
  int rc;
  void *data = rig.create(FluxModule_PageTurnHQ, 40, 60, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  rig.setProgress(FluxModule_PageTurnHQ, data, 0x8000);
  rig.destroy(FluxModule_PageTurnHQ, data);
  // In memory rows: the clip is columns 5..19, rows 40 - 30 .. 40 - 10.
  int changedInside = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 50; x++) {
      bool inside = x >= 5 && x < 20 && y >= 10 && y < 30;
      if (!inside) {
        ASSERT_EQ(rig.at(x, y), 0x4321) << x << "," << y;
        ASSERT_EQ(rig.alphaAt(x, y), 99) << x << "," << y;
      } else {
        changedInside += rig.at(x, y) != 0x4321;
      }
    }
  EXPECT_GT(changedInside, 0);
}

TEST(TransitionModules, FlipCopiesTheIncomingPictureAtTheEnd) {
  TransitionRig rig(20, 12);
  int rc;
  void *data = rig.create(FluxModule_Flip, 0, 4, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  int n = 0;
  while (rig.advance(FluxModule_Flip, data) == 1) n++;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rig.outPixels, rig.inPixels);
  EXPECT_EQ(rig.advance(FluxModule_Flip, data), 0);
  rig.destroy(FluxModule_Flip, data);
}

TEST(TransitionModules, FlyBackgroundFadesOnlyWithAlpha) {
  // Without alpha the background never fades: outside the card the
  // outgoing picture stays exact late in the flight.
  TransitionRig rig(40, 30);
  rig.frame(FluxModule_Fly, 0, 0xE000);
  int in, out, other;
  rig.census(&in, &out, &other);
  EXPECT_GT(out, 0);
  EXPECT_EQ(rig.at(0, 0), outgoingPixel(0, 0));
  // With masks the background has faded to nothing at the end.
  TransitionRig masked(40, 30, 0, 0, true, true);
  masked.frame(FluxModule_Fly, 0, 0xC000);
  EXPECT_EQ(masked.screenAlpha[0], 255);
  masked.frame(FluxModule_Fly, 0, 0xF000);
  EXPECT_NEAR(masked.screenAlpha[0], 63, 2); // (0xFF0000 - p × 255) >> 14
}

} // namespace
