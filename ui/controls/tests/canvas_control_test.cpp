// The canvas control and its drawing context: the numbers exchanged with
// the engine (joins, caps, composite modes), a context that outlives its
// canvas, styles read back from the drawing state, size changes, the shared
// context and the picture shown above the control's background.
#include <gtest/gtest.h>

#include "libraries/gpu/canvas/canvas.h"
#include "libraries/gpu/canvas/canvas2d.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/canvas.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/tests/image_rig.h"

namespace {

const int32_t One = 0x10000;

class CanvasControlTest : public ImageControlsTest {
protected:
  UIControl_Canvas *make(int w = 40, int h = 30) {
    if (!uc)
      openScreen(160, 120, 96);
    UIControl_Canvas *k = nullptr;
    EXPECT_EQ(UIControl_Canvas_create(uc, &k), 0);
    UIControl_Control *c = &k->interactive.control;
    EXPECT_EQ(UIControl_Control_init(c, uc), 0);
    EXPECT_EQ(UIControl_Control_setDimensions(c, w, h), 0);
    return k;
  }
  UIControl_CanvasContext2D *context(UIControl_Canvas *k) {
    UIControl_CanvasContext2D *d = nullptr;
    EXPECT_EQ(UIControl_Canvas_getContext2D(k, &d), 0);
    return d;
  }
  // Reads a setting straight from the engine, past the control's own translation. The number of
  // the command that sets a value also asks for it, and the answer comes back in word 1.
  static intptr_t engineWord(UIControl_CanvasContext2D *d, int number) {
    Canvas2D_Command q = {};
    q.word[0] = number;
    EXPECT_EQ(Canvas2D_get(d->drawing, &q), 0);
    return q.word[1];
  }
  // Top-left-origin pixel of the canvas.
  static uint16_t pixel(UIControl_Canvas *k, int x, int y) {
    Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
    Canvas_getBitmaps(k->canvas, &colour, &alpha);
    // The stride is in bytes, so the row is found on the byte pointer before the cast to 16-bit
    // pixels.
    return ((uint16_t *)(colour->pixels + y * colour->stride))[x];
  }
  // Coverage lives in a separate bitmap with one byte per pixel, so colour and alpha are checked
  // apart.
  static uint8_t alphaAt(UIControl_Canvas *k, int x, int y) {
    Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
    Canvas_getBitmaps(k->canvas, &colour, &alpha);
    return alpha->pixels[y * alpha->stride + x];
  }
};

TEST_F(CanvasControlTest, JoinsAndCapsTravelAsTheEngineNumbers) {
  UIControl_Canvas *k = make();
  UIControl_CanvasContext2D *d = context(k);
  struct {
    int32_t api, engine, readBack;
  } joins[] = {{0, -1, 3}, {1, 1, 1}, {2, 2, 2}, {3, 0, 3}, {4, -1, 3}},
    caps[] = {{0, -1, 3}, {1, 0, 1}, {2, 1, 2}, {3, 2, 3}, {4, -1, 3}};
  for (auto &j : joins) {
    EXPECT_EQ(UIControl_CanvasContext2D_setLineJoin(d, j.api), 0);
    EXPECT_EQ(engineWord(d, Canvas2D_SetLineJoin), j.engine) << j.api;
    int32_t back = 0;
    EXPECT_EQ(UIControl_CanvasContext2D_getLineJoin(d, &back), 0);
    EXPECT_EQ(back, j.readBack) << j.api;
  }
  for (auto &c : caps) {
    EXPECT_EQ(UIControl_CanvasContext2D_setLineCap(d, c.api), 0);
    EXPECT_EQ(engineWord(d, Canvas2D_SetLineCap), c.engine) << c.api;
    int32_t back = 0;
    EXPECT_EQ(UIControl_CanvasContext2D_getLineCap(d, &back), 0);
    EXPECT_EQ(back, c.readBack) << c.api;
  }
  UIControl_CanvasContext2D_destroy(d);
  UIControl_Object_destroy(&k->interactive.control.object);
}

TEST_F(CanvasControlTest, CompositeModesRoundTripAndRefusals) {
  UIControl_Canvas *k = make();
  UIControl_CanvasContext2D *d = context(k);
  // Indexed by the control's mode: mode 2 must arrive as 10 and mode 6 as 0. The -1 marks mode 1,
  // which has no engine number and is refused further down.
  const int32_t engine[12] = {1, -1, 10, 6, 8, 4, 0, 9, 5, 7, 3, 11};
  for (int32_t mode = 0; mode < 12; mode++) {
    if (engine[mode] < 0)
      continue;
    ASSERT_EQ(UIControl_CanvasContext2D_setCompositeMode(d, mode), 0);
    EXPECT_EQ(engineWord(d, Canvas2D_SetGlobalCompOp), engine[mode]);
    int32_t back = -1;
    EXPECT_EQ(UIControl_CanvasContext2D_getCompositeMode(d, &back), 0);
    EXPECT_EQ(back, mode);
  }
  for (int32_t bad : {1, 12, 13, -1}) {
    EXPECT_EQ(UIControl_CanvasContext2D_setCompositeMode(d, bad), 8);
    // The loop above ended on mode 11, which is engine number 11, so finding it still there shows
    // that a refused mode changes nothing.
    EXPECT_EQ(engineWord(d, Canvas2D_SetGlobalCompOp), 11) << bad;
  }
  Canvas2D_Command two = {};
  two.word[0] = Canvas2D_SetGlobalCompOp;
  // Engine number 2 is missing from the table above, so it is set directly in the engine; the
  // getter then has no mode to report and must fail.
  two.word[1] = 2;
  ASSERT_EQ(Canvas2D_cmd(d->drawing, &two), 0);
  int32_t back = -1;
  EXPECT_EQ(UIControl_CanvasContext2D_getCompositeMode(d, &back), 8);
  UIControl_CanvasContext2D_destroy(d);
  UIControl_Object_destroy(&k->interactive.control.object);
}

TEST_F(CanvasControlTest, AContextOutlivingItsCanvasDrawsNothing) {
  UIControl_Canvas *k = make();
  UIControl_CanvasContext2D *d = context(k);
  EXPECT_EQ(UIControl_CanvasContext2D_isValid(d), 1);
  // The test still holds its own reference, so the context stays usable after the canvas is gone
  // and just loses its target.
  UIControl_Object_destroy(&k->interactive.control.object);
  EXPECT_EQ(UIControl_CanvasContext2D_isValid(d), 0);
  EXPECT_EQ(UIControl_CanvasContext2D_fill(d), 16);
  EXPECT_EQ(UIControl_CanvasContext2D_fillRect(d, 0, 0, One, One), 16);
  int32_t width = 0;
  // Even a plain query is refused without a canvas, not just painting.
  EXPECT_EQ(UIControl_CanvasContext2D_getLineWidth(d, &width), 16);
  // Path, transform and style commands still apply to the drawing state.
  EXPECT_EQ(UIControl_CanvasContext2D_moveTo(d, One, One), 0);
  EXPECT_EQ(UIControl_CanvasContext2D_lineTo(d, 9 * One, 9 * One), 0);
  EXPECT_EQ(UIControl_CanvasContext2D_arc(d, 5 * One, 5 * One, 2 * One, 0, 6 * One, 0), 0);
  EXPECT_EQ(UIControl_CanvasContext2D_translate(d, One, 0), 0);
  EXPECT_EQ(UIControl_CanvasContext2D_setCompositeMode(d, 0), 0);
  // The drawing state no longer points at the freed canvas: painting
  // commands reaching it are refused instead of drawing into freed memory.
  EXPECT_EQ(d->drawing->target, nullptr);
  Canvas2D_Command fill = {};
  fill.word[0] = Canvas2D_Fill;
  // Sent straight to the engine, past the check in the control's own fill. The path built above
  // gives it something to paint, so the refusal comes from the missing target.
  EXPECT_EQ(Canvas2D_cmd(d->drawing, &fill), 16);
  UIControl_CanvasContext2D_destroy(d);
}

TEST_F(CanvasControlTest, StylesReadBackFromTheDrawingState) {
  UIControl_Canvas *k = make();
  UIControl_CanvasContext2D *d = context(k);
  UIControl_Context2D_Style *s = nullptr, *back = nullptr;
  ASSERT_EQ(UIControl_Context2D_Style_createColour(0x102030, &s), 0);
  ASSERT_EQ(UIControl_CanvasContext2D_setFillStyle(d, s), 0);
  ASSERT_EQ(UIControl_CanvasContext2D_getFillStyle(d, &back), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, UIControl_Context2D_Colour);
  // The colour goes in as 0xRRGGBB and is kept with red in the lowest byte and full alpha on top,
  // so 0x102030 becomes 0xFF302010.
  EXPECT_EQ((uint32_t)back->value, 0xFF302010u); // bytes red, green, blue, alpha
  // A plain colour has no stops, so the value is refused with 8; a null style gives 16.
  EXPECT_EQ(UIControl_Context2D_Style_addColourStop(back, 0, 0xFF0000FF), 8);
  EXPECT_EQ(UIControl_Context2D_Style_addColourStop(nullptr, 0, 0), 16);
  // The getter hands out a style of its own, which has to be destroyed separately from the one
  // that was set.
  UIControl_Context2D_Style_destroy(back);
  UIControl_Context2D_Style_destroy(s);

  ASSERT_EQ(UIControl_Context2D_Style_createRadialGradient(0, 0, One, 0, 0, 9 * One, &s), 0);
  ASSERT_EQ(UIControl_Context2D_Style_addColourStop(s, 0, 0x112233FF), 0);
  CanvasGradient_Stop stop;
  int32_t count = 0;
  CanvasGradient_getColourStops((CanvasGradient *)s->value, &stop, &count);
  ASSERT_EQ(count, 1);
  // Stops are given as 0xRRGGBBAA, unlike the plain colour, and stored in the same byte order:
  // 0x112233FF becomes 0xFF332211.
  EXPECT_EQ(stop.colour, 0xFF332211u);
  ASSERT_EQ(UIControl_CanvasContext2D_setStrokeStyle(d, s), 0);
  ASSERT_EQ(UIControl_CanvasContext2D_getStrokeStyle(d, &back), 0);
  EXPECT_EQ(back->kind, UIControl_Context2D_RadialGradient);
  // The same gradient is shared and not copied, so a stop added later through either style would
  // show in both.
  EXPECT_EQ(back->value, s->value);
  EXPECT_EQ(((CanvasGradient *)s->value)->refCount, 3); // two styles and the state
  UIControl_Context2D_Style_destroy(back);
  UIControl_Context2D_Style_destroy(s);

  // A pattern state gives no style.
  ASSERT_EQ(UIControl_Context2D_Style_createPattern(nullptr, 0, &s), 0);
  ASSERT_EQ(UIControl_CanvasContext2D_setFillStyle(d, s), 0);
  // A marker that is never read through: the getter reports success without a style, and the
  // untouched pointer proves that it wrote nothing.
  back = (UIControl_Context2D_Style *)&stop;
  EXPECT_EQ(UIControl_CanvasContext2D_getFillStyle(d, &back), 0);
  EXPECT_EQ(back, (UIControl_Context2D_Style *)&stop);
  EXPECT_EQ(UIControl_CanvasContext2D_fillRect(d, 0, 0, 4 * One, 4 * One), 0);
  UIControl_Context2D_Style_destroy(s);
  EXPECT_EQ(UIControl_CanvasContext2D_setFillStyle(d, nullptr), 16);
  UIControl_CanvasContext2D_destroy(d);
  UIControl_Object_destroy(&k->interactive.control.object);
}

TEST_F(CanvasControlTest, ASizeChangeDiscardsTheDrawingAndKeepsTheContext) {
  UIControl_Canvas *k = make(40, 30);
  UIControl_CanvasContext2D *d = context(k);
  UIControl_CanvasContext2D *again = context(k);
  EXPECT_EQ(d, again);
  // One reference belongs to the canvas and two were handed out here; destroying one of them
  // leaves the context alive.
  EXPECT_EQ(d->object.refCount, 3);
  UIControl_CanvasContext2D_destroy(again);
  UIControl_Context2D_Style *red = nullptr;
  ASSERT_EQ(UIControl_Context2D_Style_createColour(0xFF0000, &red), 0);
  ASSERT_EQ(UIControl_CanvasContext2D_setFillStyle(d, red), 0);
  ASSERT_EQ(UIControl_CanvasContext2D_fillRect(d, 2 * One, 3 * One, 10 * One, 5 * One), 0);
  // The rectangle covers x 2 to 12 and y 3 to 8, so (5, 5) is inside and (5, 1) above it. 0xF800
  // is full red in 5-6-5. With the origin at the bottom, row 5 of 30 would have stayed empty.
  EXPECT_EQ(pixel(k, 5, 5), 0xF800);
  EXPECT_EQ(alphaAt(k, 5, 5), 255);
  EXPECT_EQ(alphaAt(k, 5, 1), 0);
  ASSERT_NE(k->shown, nullptr);
  ASSERT_NE(k->picture, nullptr);
  UIControl_Control *c = &k->interactive.control;
  ASSERT_EQ(UIControl_Control_setDimensions(c, 50, 20), 0);
  EXPECT_EQ(k->canvas->width, 50);
  // This pixel was painted at the old size, so alpha 0 shows that the resize cleared the drawing.
  EXPECT_EQ(alphaAt(k, 5, 5), 0);
  int32_t w = 0, h = 0;
  UIControl_Shape_getDimensions(k->picture, &w, &h);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 20);
  // Set again so that the check below does not rely on the style surviving the resize.
  ASSERT_EQ(UIControl_CanvasContext2D_setFillStyle(d, red), 0);
  // Covers x 40 to 50, which lies wholly beyond the old width of 40, so red at x 45 proves that
  // the old context paints into the resized canvas.
  ASSERT_EQ(UIControl_CanvasContext2D_fillRect(d, 40 * One, 0, 10 * One, 20 * One), 0);
  EXPECT_EQ(pixel(k, 45, 10), 0xF800);
  UIControl_Context2D_Style_destroy(red);
  UIControl_CanvasContext2D_destroy(d);
  UIControl_Object_destroy(&c->object);
}

} // namespace
