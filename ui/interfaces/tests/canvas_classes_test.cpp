// The canvas, 2D-context and canvas-style interface classes through the
// control manager: one shared context, the numbers a context takes and
// gives back, styles and their colour stops, and a drawing that reaches the
// canvas pixels.
#include <stdint.h>

#include "libraries/gpu/canvas/canvas.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/controls/graphics/canvas.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/controls/tests/image_rig.h"
#include "ui/interfaces/tests/manager_fixture.h"

namespace {

// Drives canvases, their 2D contexts and style objects through their method tables, and reads one
// drawing back from the canvas bitmap. The fixture adds an image system to the manager's set-up,
// starting and stopping it with the component lock dropped. A context comes from its canvas and a
// style from the element factory; both are counted references that the tests release themselves,
// while TearDown releases the canvases.
class CanvasClasses : public ManagerTest {
protected:
  // The canvas shows its pixels as an image: the image system runs.
  void SetUp() override {
    ManagerTest::SetUp();
    Comp_unlock(ctx);
    // The bytes that the soft threads allocate are added to the fixture's starting figure, so they
    // do not count as growth during the test.
    size_t threadsBefore = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(KeldaTest_startSoftThreads(), 0);
    before += Pal_Mem_Test_allocatedBytes() - threadsBefore;
    // A failed assertion inside the lambda leaves only the lambda, so SetUp still goes on to take
    // the lock again.
    ImageRig_run([this] { ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0); });
    Comp_lock(ctx);
  }
  void TearDown() override {
    // The canvases are released under the lock and while the image system still runs. Clearing the
    // list keeps the base TearDown from meeting them again.
    for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
    made.clear();
    Comp_unlock(ctx);
    ImageRig_run([this] { Image_finalise(ctx); });
    Comp_lock(ctx);
    ManagerTest::TearDown();
  }
  static const IControlCanvasContext2D_Methods *C2(ICtx2D *c) {
    return (const IControlCanvasContext2D_Methods *)c->base.methodTable;
  }
  static const IControlCanvasStyle_Methods *S(IStyle *s) {
    return (const IControlCanvasStyle_Methods *)s->base.methodTable;
  }
  // The caller owns the returned reference.
  IStyle *style() {
    IStyle *s = (IStyle *)ControlManager_elementCreate(m, IControlCanvasStyleClass_ID, nullptr);
    EXPECT_NE(s, nullptr);
    return s;
  }
};

TEST_F(CanvasClasses, OneContextPerCanvasAndTheNumbersItTakes) {
  IControlBaseClass *canvas = make(IControlCanvasClass_ID, 1, 0, 0);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->base.methodCount, 74);
  EXPECT_EQ(canvas->data.uiModelType, 7);
  IUnknown_release(IControlBase_methods(canvas)->setDimensions(canvas, 40, 30));
  const IControlCanvas_Methods *cm = (const IControlCanvas_Methods *)canvas->base.methodTable;
  ICtx2D *a = (ICtx2D *)cm->getContext2D(canvas), *b = (ICtx2D *)cm->getContext2D(canvas);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->base.methodCount, 39);
  EXPECT_EQ(a->base.refCount, 3); // the canvas's and two callers'
  IUnknown_release(&b->base);
  // Acceptance is not a simple range: 1 is refused although 0, 3 and 11 are taken. The mode is
  // read back only after a success.
  struct {
    int32_t mode;
    int code;
  } modes[] = {{0, 0}, {1, 8}, {11, 0}, {12, 8}, {3, 0}};
  for (auto &c : modes) {
    EXPECT_EQ(number(C2(a)->setCompositeMode(a, c.mode)), c.code) << c.mode;
    if (c.code == 0) EXPECT_EQ(C2(a)->getCompositeMode(a), c.mode);
  }
  EXPECT_EQ(number(C2(a)->setLineJoin(a, 3)), 0);
  EXPECT_EQ(C2(a)->getLineJoin(a), 3);
  EXPECT_EQ(number(C2(a)->setLineCap(a, 2)), 0);
  EXPECT_EQ(C2(a)->getLineCap(a), 2);
  EXPECT_EQ(number(C2(a)->setAlpha(a, 0x1C8)), 0);
  // Only the low eight bits are kept: 0x1C8 is 456, and 456 less 256 is 200, or 0xC8.
  EXPECT_EQ(C2(a)->getAlpha(a), 0xC8u);
  // Drawing a null image is a success, not an error.
  EXPECT_EQ(number(C2(a)->drawImage(a, nullptr, 1, 2)), 0);
  // A null object: error 8 and the getters' defaults.
  const IControlCanvasContext2D_Methods *t = C2(a);
  EXPECT_EQ(number(t->fill(nullptr)), 8);
  EXPECT_EQ(t->getLineJoin(nullptr), 3);
  EXPECT_EQ(t->getLineCap(nullptr), 1);
  EXPECT_EQ(t->getCompositeMode(nullptr), 10);
  EXPECT_EQ(t->getFillStyle(nullptr), nullptr);
  IUnknown_release(&a->base);
  EXPECT_EQ(IUnknown_queryInterface(&canvas->base, 0x1060003), nullptr);
}

TEST_F(CanvasClasses, StylesHoldOneStyleAndDrawOnTheCanvas) {
  IControlBaseClass *canvas = make(IControlCanvasClass_ID, 1, 0, 0);
  IUnknown_release(IControlBase_methods(canvas)->setDimensions(canvas, 40, 30));
  ICtx2D *c = (ICtx2D *)((const IControlCanvas_Methods *)canvas->base.methodTable)->getContext2D(canvas);
  IStyle *s = style();
  // The answer depends on what the style holds: 16 when empty, 8 for the plain colour below and 0
  // once it is a gradient.
  EXPECT_EQ(number(S(s)->addColourStop(s, 0, 0xFF0000FF)), 16); // holds nothing yet
  // A null image is accepted but leaves the style empty.
  EXPECT_EQ(number(S(s)->createPattern(s, nullptr, 0)), 0);
  EXPECT_EQ(s->style, nullptr);
  EXPECT_EQ(number(S(s)->createFromColour(s, 0x00FF00)), 0);
  EXPECT_EQ(number(S(s)->addColourStop(s, 0, 0xFF0000FF)), 8);
  EXPECT_EQ(number(C2(c)->setFillStyle(c, s)), 0);
  // Coordinates are 16.16 fixed point, so 10 << 16 is ten pixels. The square covers the pixel at
  // column 5, row 5 that is read below.
  EXPECT_EQ(number(C2(c)->fillRect(c, 0, 0, 10 << 16, 10 << 16)), 0);
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  Canvas_getBitmaps(((UIControl_Canvas *)GetControlImpl(canvas))->canvas, &colour, &alpha);
  // The stride counts bytes, so the row offset is added before the cast to 16-bit pixels. Pure
  // green in 5-6-5 format sets just the six middle bits, 0x07E0.
  EXPECT_EQ(((uint16_t *)(colour->pixels + 5 * colour->stride))[5], 0x07E0);
  IStyle *back = C2(c)->getFillStyle(c);
  ASSERT_NE(back, nullptr);
  // The colour was given as 0x00FF00 and comes back with a full alpha byte in front.
  EXPECT_EQ((uint32_t)back->style->value, 0xFF00FF00u);
  IUnknown_release(&back->base);
  // Two gradients in a row: the second replaces the first.
  EXPECT_EQ(number(S(s)->createLinearGradient(s, 0, 0, 10, 0)), 0);
  // Kept only to compare addresses; it must not be read once the next call has replaced the style.
  UIControl_Context2D_Style *first = s->style;
  EXPECT_EQ(number(S(s)->createLinearGradient(s, 0, 0, 20, 0)), 0);
  EXPECT_NE(s->style, first);
  EXPECT_EQ(s->style->kind, UIControl_Context2D_LinearGradient);
  EXPECT_EQ(number(S(s)->addColourStop(s, 0, 0xFF0000FF)), 0);
  EXPECT_EQ(number(C2(c)->setStrokeStyle(c, s)), 0);
  // Null is refused as a stroke style, with error 16.
  EXPECT_EQ(number(C2(c)->setStrokeStyle(c, nullptr)), 16);
  IUnknown_release(&s->base);
  IUnknown_release(&c->base);
}

} // namespace
