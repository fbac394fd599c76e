// Display containers: occlusion, rectangle and mask clips, backgrounds over
// masks, decorations and costs.
#include <gtest/gtest.h>

#include "libraries/docview/visual_update.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/path.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/display_list.h"
#include "libraries/render/tests/render_test_util.h"
#include "libraries/render/text_path_renderer.h"

namespace {

constexpr int Size = 64;

// A container of one box of colour at pixels (x, y, w, h) with a background.
DisplayCont *boxContainer(int x, int y, int w, int h, uint32_t colour, uint32_t background,
                          const BoundingBox *box = nullptr) {
  DisplayList *l = DisplayList_create();
  EXPECT_EQ(DisplayList_addBox(KeldaTest_context(), l, nullptr, px(x), px(y), px(w), px(h),
                               nullptr, colour, 0, 0),
            0);
  DisplayCont *c = DisplayCont_create(l, box, background);
  EXPECT_NE(c, nullptr);
  return c;
}

Wasp_Path *rectPath(int x0, int y0, int x1, int y1) {
  Wasp_Path *p = nullptr;
  EXPECT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  BoundingBox b = {px(x0), px(y0), px(x1), px(y1)};
  EXPECT_EQ(Wasp_Path_box(p, &b), 0);
  return p;
}

// A container of one filled rectangle path (paths allocate nothing to draw
// once the screen's work buffers have grown).
DisplayCont *pathContainer(int x0, int y0, int x1, int y1, uint32_t colour);

Wasp_Path *circlePath(int cx, int cy, int r) {
  Wasp_Path *p = nullptr;
  EXPECT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  BoundingBox b = {px(cx - r), px(cy - r), px(cx + r), px(cy + r)};
  EXPECT_EQ(Wasp_Path_moveTo(p, px(cx + r), px(cy)), 0);
  EXPECT_EQ(Wasp_Path_arcTo(p, &b, 1, 0, 1, 0), 0);
  EXPECT_EQ(Wasp_Path_close(p), 0);
  return p;
}

DisplayCont *pathContainer(int x0, int y0, int x1, int y1, uint32_t colour) {
  DisplayList *l = DisplayList_create();
  Renderer_PathStyle *st = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
  EXPECT_EQ(DisplayList_addPath(KeldaTest_context(), l, nullptr, 0, 0, nullptr,
                                rectPath(x0, y0, x1, y1), st, colour, 1),
            0);
  return DisplayCont_create(l, nullptr, 0);
}

void undecorate(DisplayCont *chain);

class DisplayContTest : public ::testing::Test {
protected:
  RenderScreen s{Size, Size};
  DisplayCont *chain = nullptr;
  void TearDown() override {
    undecorate(chain);
    DisplayCont_destroy(chain);
  }
  int draw() {
    return DisplayCont_draw(s.ctx, chain, Wasp_Transform_getId(), &s.target, &s.options);
  }
};

DisplayList *decorationList = nullptr;
DisplayCont *decorated = nullptr;
int locks = 0;
void countLock(Edr *) { locks++; }
void noUnlock(Edr *) {}
Edr_Layout_Decorations decorationRecord;

// Gives every container of the chain lock functions that count, and the
// decorated one the objects of decorationList as its decorations. The
// document pointer only has to be set for the lock functions to be called.
void decorate(DisplayCont *chain) {
  decorationRecord = {};
  decorationRecord.objects = decorationList->head;
  for (DisplayCont *c = chain; c != nullptr; c = c->next) {
    c->doc = (Edr *)&decorationRecord;
    c->lockDecorations = countLock;
    c->unlockDecorations = noUnlock;
    if (c == decorated) c->decorations = &decorationRecord;
  }
}

void undecorate(DisplayCont *chain) {
  for (DisplayCont *c = chain; c != nullptr; c = c->next) {
    c->doc = nullptr;
    c->lockDecorations = nullptr;
    c->unlockDecorations = nullptr;
    c->decorations = nullptr;
  }
}

} // namespace

TEST_F(DisplayContTest, AnOpaqueContainerCoveringTheScreenHidesThoseBeforeIt) {
  chain = boxContainer(4, 4, 20, 20, rgba(255, 0, 0), rgba(0, 255, 0));
  DisplayCont_append(chain, boxContainer(30, 30, 20, 20, rgba(0, 0, 255), 0));
  DisplayCont_append(chain, boxContainer(40, 4, 10, 10, rgba(0, 0, 0), rgba(255, 255, 0)));
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.at(10, 10), rgb565(255, 255, 0)); // the third's background
  EXPECT_EQ(s.at(35, 35), rgb565(255, 255, 0));
  EXPECT_EQ(s.at(45, 8), 0);
  // Costs skip the hidden two as well.
  s.options.costLimit = 0xFFFFFFFF;
  uint32_t cost = 0;
  ASSERT_EQ(DisplayCont_getCost(s.ctx, chain, Wasp_Transform_getId(), &s.target, &s.options,
                                &cost), 0);
  EXPECT_EQ(cost, 377u);
  // A transparent third container hides nothing.
  DisplayCont_getLast(chain)->background.a = 0;
  s.clear();
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.at(10, 10), rgb565(255, 0, 0));
  EXPECT_EQ(s.at(35, 35), rgb565(0, 0, 255));
  EXPECT_EQ(s.at(2, 2), rgb565(0, 255, 0));
  ASSERT_EQ(DisplayCont_getCost(s.ctx, chain, Wasp_Transform_getId(), &s.target, &s.options,
                                &cost), 0);
  EXPECT_EQ(cost, 3 * 377u);
  s.options.costLimit = 500;
  EXPECT_EQ(DisplayCont_getCost(s.ctx, chain, Wasp_Transform_getId(), &s.target, &s.options,
                                &cost), Error_Renderer_CostLimit);
  EXPECT_EQ(cost, 2 * 377u);
  EXPECT_EQ(DisplayCont_draw(s.ctx, nullptr, Wasp_Transform_getId(), &s.target, &s.options),
            Error_BadArgument);
  EXPECT_EQ(DisplayCont_getCost(s.ctx, chain, nullptr, &s.target, &s.options, &cost),
            Error_BadArgument);
}

TEST_F(DisplayContTest, AContainerWithAnEmptyBoxDrawsWithoutBackground) {
  BoundingBox empty = {0, 0, 0, 0};
  chain = boxContainer(10, 10, 10, 10, rgba(0, 0, 255), rgba(255, 0, 0), &empty);
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.at(15, 15), rgb565(0, 0, 255));
  EXPECT_EQ(s.at(2, 2), 0xFFFF);
}

TEST_F(DisplayContTest, OneRectangleClipTakesTheFastPathOthersTheMask) {
  chain = pathContainer(0, 0, Size, Size, rgba(255, 0, 0));
  ASSERT_EQ(DisplayCont_addClip(chain, rectPath(10, 10, 30, 40), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(draw(), 0); // grows the screen's work buffers
  s.clear();
  // The fast path allocates nothing.
  Pal_Mem_Test_failAllocation(1, 0);
  int err = draw();
  Pal_Mem_Test_disarm();
  ASSERT_EQ(err, 0);
  EXPECT_EQ(s.at(20, 20), rgb565(255, 0, 0));
  EXPECT_EQ(s.at(5, 20), 0xFFFF);
  EXPECT_EQ(s.at(20, 45), 0xFFFF);
  int fast = s.countNot(0xFFFF);
  EXPECT_GE(fast, 20 * 30); // the clip rounds outwards to whole pixels
  EXPECT_LE(fast, 21 * 31);

  // Two rectangles: the mask path (which allocates) draws their overlap.
  ASSERT_EQ(DisplayCont_addClip(chain, rectPath(20, 0, 60, 20), nullptr, 0, 0, 0), 0);
  s.clear();
  Pal_Mem_Test_failAllocation(1, 0);
  err = draw();
  Pal_Mem_Test_disarm();
  EXPECT_EQ(err, Error_OutOfMemory);
  s.clear();
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.countNot(0xFFFF), 10 * 10);
  EXPECT_EQ(s.at(25, 15), rgb565(255, 0, 0));

  // A turned rectangle: the mask path as well.
  Wasp_Transform *turn = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
  *turn = {0, 0x10000, -0x10000, 0, px(50), 0};
  ASSERT_EQ(DisplayCont_setClip(chain, rectPath(10, 10, 30, 40), turn, 0, 0, 0), 0);
  s.clear();
  Pal_Mem_Test_failAllocation(1, 0);
  err = draw();
  Pal_Mem_Test_disarm();
  EXPECT_EQ(err, Error_OutOfMemory);
  s.clear();
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.countNot(0xFFFF), 20 * 30);
  EXPECT_EQ(s.at(25, 20), rgb565(255, 0, 0)); // x 10-40, y 10-30 once turned
  EXPECT_EQ(s.at(45, 20), 0xFFFF);
}

TEST_F(DisplayContTest, ClipsThatDoNotOverlapDrawNothing) {
  chain = boxContainer(0, 0, Size, Size, rgba(255, 0, 0), rgba(0, 255, 0));
  ASSERT_EQ(DisplayCont_addClip(chain, rectPath(0, 0, 10, 10), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(DisplayCont_addClip(chain, rectPath(20, 20, 30, 30), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.countNot(0xFFFF), 0);
}

TEST_F(DisplayContTest, AClipFarLargerThanTheTargetStillClips) {
  // A rectangle 40000 pixels tall (too tall to scan-convert whole) with a
  // circle: only what lies on the screen of each is made into the mask, and
  // the container is drawn where both hold, the circle's left half.
  chain = boxContainer(0, 0, Size, Size, rgba(255, 0, 0), 0);
  ASSERT_EQ(DisplayCont_addClip(chain, rectPath(-40000, 0, 32, 40000), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(DisplayCont_addClip(chain, circlePath(32, 32, 20), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.at(24, 32), rgb565(255, 0, 0));
  EXPECT_EQ(s.at(40, 32), 0xFFFF);
  EXPECT_EQ(s.at(2, 2), 0xFFFF);
  int left = s.countNot(0xFFFF);
  // The same through a clip that ends at the screen's edge.
  ASSERT_EQ(DisplayCont_setClip(chain, rectPath(0, 0, 32, Size), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(DisplayCont_addClip(chain, circlePath(32, 32, 20), nullptr, 0, 0, 0), 0);
  std::vector<uint16_t> before = s.pixels;
  s.clear();
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.countNot(0xFFFF), left);
  EXPECT_TRUE(s.pixels == before);
  // A clip that lies wholly off the screen leaves nothing to draw.
  ASSERT_EQ(DisplayCont_setClip(chain, rectPath(-40000, 100, 40000, 40000), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(DisplayCont_addClip(chain, circlePath(32, 32, 20), nullptr, 0, 0, 0), 0);
  s.clear();
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.countNot(0xFFFF), 0);
}

TEST_F(DisplayContTest, AHalfTransparentBackgroundTintsWhatLiesUnderTheMask) {
  s.clear(rgb565(0, 0, 248));
  chain = boxContainer(24, 24, 16, 16, rgba(255, 0, 0), rgba(255, 255, 255, 128));
  ASSERT_EQ(DisplayCont_addClip(chain, circlePath(32, 32, 20), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(draw(), 0);
  s.writePng("container_mask_tint");
  EXPECT_EQ(s.at(32, 32), rgb565(255, 0, 0)); // the object
  uint16_t tinted = s.at(32, 16);             // inside the circle, outside the box
  EXPECT_GT((tinted >> 11) & 31, 10);         // white mixed into blue
  EXPECT_GT(tinted & 31, 20);
  EXPECT_EQ(s.at(2, 2), rgb565(0, 0, 248)); // outside the mask: untouched
  EXPECT_EQ(s.at(58, 32), rgb565(0, 0, 248));
}

TEST_F(DisplayContTest, DecorationsLieAboveAllContent) {
  chain = boxContainer(4, 4, 20, 20, rgba(255, 0, 0), 0);
  DisplayCont_append(chain, boxContainer(20, 20, 30, 30, rgba(0, 0, 255), 0));
  decorationList = DisplayList_create();
  ASSERT_EQ(DisplayList_addBox(s.ctx, decorationList, nullptr, px(10), px(10), px(30), px(30),
                               nullptr, rgba(0, 255, 0, 255), 0, 0),
            0);
  decorated = chain; // the first container's decorations cover the second's box
  locks = 0;
  decorate(chain);
  ASSERT_EQ(draw(), 0);
  EXPECT_EQ(s.at(30, 30), rgb565(0, 255, 0));
  EXPECT_EQ(s.at(45, 45), rgb565(0, 0, 255));
  EXPECT_EQ(s.at(6, 6), rgb565(255, 0, 0));
  EXPECT_EQ(locks, 2); // once per container

  // Stereo eye 0: each container's decorations right after its content.
  s.clear();
  ASSERT_EQ(DisplayCont_drawStereo(s.ctx, chain, Wasp_Transform_getId(), &s.target, &s.options,
                                   0), 0);
  EXPECT_EQ(s.at(45, 45), rgb565(0, 0, 255));
  EXPECT_EQ(s.at(22, 22), rgb565(0, 0, 255)); // the second container lies over them
  EXPECT_EQ(s.at(12, 12), rgb565(0, 255, 0));
  DisplayList_destroy(decorationList);
  decorationList = nullptr;
}
