// A small scene of every drawing kind (boxes in every border style, plain
// and gradient fills, filled and stroked paths, text) drawn into a b5g6r5
// screen at the four rotations and compared with golden images; and the
// box and path kinds' own rules.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "libraries/images/complex_fill.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/display_list.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/tests/render_test_util.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The page is square, so a quarter turn about its centre maps it exactly onto the same screen and
// one size serves all four rotations.
constexpr int Size = 200;

// The view transform that turns the page by quarter turns about the centre.
Wasp_Transform turned(int rotation) {
  // Half the page side, so 2 * c below is the full side. A quarter or half turn sends coordinates
  // negative, and that offset brings them back onto the page: at rotation 1 a point (x, y) becomes
  // (200 - y, x) in pixels, so the corner (0, 0) lands at (200, 0).
  int32_t c = px(Size / 2);
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
  if (rotation == 1) t = {0, 0x10000, -0x10000, 0, 2 * c, 0};
  if (rotation == 2) t = {-0x10000, 0, 0, -0x10000, 2 * c, 2 * c};
  if (rotation == -1) t = {0, -0x10000, 0x10000, 0, 0, 2 * c};
  return t;
}

// Adds a 44 x 30 pixel box and then writes the border style into its four sides, since
// DisplayList_addBox is given only a colour and a width. The object is returned so that the caller
// can go on to change single sides.
DisplayObject *styledBox(DisplayList *l, int x, int y, int style, int32_t width, uint32_t colour,
                         uint32_t fill) {
  DisplayObject *o = nullptr;
  EXPECT_EQ(DisplayList_addBox(KeldaTest_context(), l, &o, px(x), px(y), px(44), px(30), nullptr,
                               fill, colour, width),
            0);
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  for (int i = 0; i < 4; i++) b->sides[i].stroke = style;
  return o;
}

// Owns the display list and what has to outlive it. The path and compact objects are added with a
// last argument of 1 and not freed here; the plain text is added with 0 and freed by the
// destructor.
struct Scene {
  DisplayList *list = DisplayList_create();
  Gradient_Style *style = nullptr;
  Gradient_Fill *gradient = nullptr;
  uint16_t *text = ustrdupchar("Kind");

  // Fills the list with the page; attrs may be null, which leaves out the text and keeps
  // everything else. Positions are in pixels and chosen not to overlap, because the golden images
  // and the colour probes in the test both depend on them.
  void build(Layout_TextAttrs *attrs) {
    Kelda_Context *ctx = KeldaTest_context();
    const uint32_t ink = rgba(20, 40, 160);
    // Row 1: the single ring, four mitred pieces, dotted.
    styledBox(list, 8, 160, 4, px(6), ink, rgba(255, 240, 200));
    // Same box as the one before it, except that one side then gets its own colour. With unequal
    // sides the border can no longer be a single ring, which is what brings the mitred pieces into
    // the picture.
    DisplayObject *mitred = styledBox(list, 76, 160, 4, px(6), ink, rgba(255, 240, 200));
    ((Layout_BoxPart *)Edr_Layout_StaticObject_part(mitred))->sides[1].colour = {200, 30, 30, 255};
    styledBox(list, 144, 160, 2, px(3), ink, rgba(0, 0, 0, 0));
    // Row 2: dashed, double, groove.
    styledBox(list, 8, 115, 3, px(3), ink, rgba(0, 0, 0, 0));
    styledBox(list, 76, 115, 5, px(9), ink, rgba(230, 255, 230));
    styledBox(list, 144, 115, 6, px(8), rgba(200, 120, 40), rgba(0, 0, 0, 0));
    // Row 3: ridge, inset, outset.
    styledBox(list, 8, 70, 7, px(8), rgba(200, 120, 40), rgba(0, 0, 0, 0));
    styledBox(list, 76, 70, 8, px(6), rgba(0, 0, 0), rgba(200, 200, 200));
    styledBox(list, 144, 70, 9, px(6), rgba(0, 0, 0), rgba(200, 200, 200));
    // A gradient-filled box.
    DisplayObject *g = nullptr;
    // Added with neither fill nor border; the gradient is attached to its part further down, once
    // it exists.
    EXPECT_EQ(DisplayList_addBox(ctx, list, &g, px(8), px(8), px(60), px(50), nullptr, 0, 0, 0),
              0);
    EXPECT_EQ(Gradient_Style_create(&style, 2), 0);
    style->kind = Gradient_Style_Linear;
    // The geometry is in 16.16 fractions of the box: from (0, 0.5) to (1, 0.5), so the colour runs
    // from left to right at constant height. The stops then put red at the left edge and blue at
    // the right.
    style->geometry[0] = 0;
    style->geometry[1] = 0x8000;
    style->geometry[2] = 0x10000;
    style->geometry[3] = 0x8000;
    style->stops[0] = {0, Gradient_stopColour(255, 0, 0, 255)};
    style->stops[1] = {0x10000, Gradient_stopColour(0, 0, 255, 255)};
    // Must be the same rectangle as the box: 8 + 60 = 68 and 8 + 50 = 58. The gradient's fractions
    // are taken over these bounds, so a mismatch would shift the colours that the probes look for.
    BoundingBox gb = {px(8), px(8), px(68), px(58)};
    EXPECT_EQ(Gradient_Fill_create(&gradient, style, &gb), 0);
    Layout_BoxPart *gp = (Layout_BoxPart *)Edr_Layout_StaticObject_part(g);
    // The kind tells which member of the fill is in use, so the two are set together. The box only
    // borrows the gradient, which the scene destroys itself.
    gp->fillKind = Layout_Fill_Gradient;
    gp->fill.gradient = gradient;
    // A filled and a stroked path.
    Wasp_Path *star = nullptr;
    EXPECT_EQ(Wasp_Path_create(&star, 0x10000), 0);
    // Listed in drawing order, each line skipping to the next point but one, so that the outline
    // crosses itself and winds twice round the middle. An even-odd fill would leave a hole there;
    // the probe at (100, 34), the star's origin, expects it filled with rule 0.
    const int pts[5][2] = {{0, 20}, {12, -16}, {-19, 6}, {19, 6}, {-12, -16}};
    for (int i = 0; i < 5; i++)
      EXPECT_EQ((i ? Wasp_Path_lineTo : Wasp_Path_moveTo)(star, px(pts[i][0]), px(pts[i][1])), 0);
    EXPECT_EQ(Wasp_Path_close(star), 0);
    Renderer_PathStyle *fillStyle =
        (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
    fillStyle->kind = Renderer_PathStyle_Fill;
    fillStyle->fillRule = 0;
    EXPECT_EQ(DisplayList_addPath(ctx, list, nullptr, px(100), px(34), nullptr, star, fillStyle,
                                  rgba(240, 180, 0), 1),
              0);
    Wasp_Path *zig = nullptr;
    EXPECT_EQ(Wasp_Path_create(&zig, 0x10000), 0);
    EXPECT_EQ(Wasp_Path_moveTo(zig, 0, 0), 0);
    // Gives the points (10, 20), (20, 0), (30, 20) and (40, 0) after the start. The path is left
    // open, so the drawing shows the round caps at both ends as well as the round joins.
    for (int i = 1; i <= 4; i++) EXPECT_EQ(Wasp_Path_lineTo(zig, px(i * 10), px(i % 2 ? 20 : 0)), 0);
    Renderer_PathStyle *line = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
    line->kind = Renderer_PathStyle_Stroke;
    line->stroke.flags = WASP_STROKE_FLAGS(Wasp_Stroke_Join_Round, Wasp_Stroke_Cap_Round,
                                           Wasp_Stroke_Cap_Round);
    line->stroke.width = px(4);
    EXPECT_EQ(DisplayList_addPath(ctx, list, nullptr, px(140), px(10), nullptr, zig, line,
                                  rgba(0, 130, 60), 1),
              0);
    // A compact path of small squares, filled and stroked.
    CompactPath_Builder cp;
    CompactPath_initialise(&cp);
    for (int i = 0; i < 5; i++) {
      Wasp_Path *sq = nullptr;
      EXPECT_EQ(Wasp_Path_create(&sq, 0x10000), 0);
      // Squares of 6 pixels at a step of 10, from x = 78 to 124, with 4 pixel gaps that leave room
      // for the 1 pixel strokes.
      BoundingBox r = {px(78 + 10 * i), px(60), px(84 + 10 * i), px(66)};
      EXPECT_EQ(Wasp_Path_box(sq, &r), 0);
      CompactPath_Attrs a = CompactPath_defaultAttrs;
      a.fillColour = rgba(0, 50 * i, 200);
      // Only squares 1 and 3 get a black outline, so one compact path mixes entries with and
      // without a stroke.
      a.strokeColour = i % 2 ? rgba(0, 0, 0) : 0;
      a.width = px(1);
      EXPECT_EQ(CompactPath_addPath(&cp, sq, &a), 0);
      Wasp_Path_destroy(sq);
    }
    EXPECT_EQ(DisplayList_addCompactPath(ctx, list, nullptr, &cp, 1), 0);
    if (attrs != nullptr) {
      EXPECT_EQ(DisplayList_addText(ctx, list, nullptr, px(136), px(40), nullptr, text, attrs,
                                    rgba(120, 0, 120), 0),
                0);
      // Compact text: a horizontal run between the rows, a vertical column
      // at the right edge.
      addCompactText(list, attrs, px(8), -px(104), "cpt", 0);
      // Compact text takes y with the opposite sign to the page, hence the minus: -px(104) puts
      // the first run at height 104, between row 3, which ends at 100, and row 2, which starts at
      // 115.
      addCompactText(list, attrs, px(132), -px(190), "COL", 1);
    }
  }
  // Builds a one-string compact text and adds it to the list. The encoded bytes are copied out of
  // the builder into a heap block of their own, because the builder is finalised here while the
  // list goes on using the data.
  void addCompactText(DisplayList *l, Layout_TextAttrs *attrs, int32_t x, int32_t y,
                      const char *s, int vertical) {
    CompactText_Builder b;
    CompactText_initialise(&b);
    uint16_t *t = ustrdupchar(s);
    EXPECT_EQ(CompactText_stringUnicodeXY(&b, x, y, t, ustrlen(t)), 0);
    Pal_Mem_free(t);
    // Comes before the length and the buffer are read for the copy.
    CompactText_ready(&b);
    uint8_t *data = (uint8_t *)Pal_Mem_malloc((size_t)b.B);
    memcpy(data, b.buffer, (size_t)b.B);
    DisplayObject *o = nullptr;
    EXPECT_EQ(DisplayList_addCompactText(KeldaTest_context(), l, &o, data, b.B, attrs,
                                         rgba(160, 60, 0), 1),
              0);
    CompactText_finalise(&b);
    // The object's box was worked out for horizontal text when it was added. Changing the mode
    // afterwards makes it stale, so it is computed again; otherwise the list would hold wrong
    // bounds for the column.
    if (vertical && o != nullptr) {
      ((Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o))->mode = CompactText_ModeVertical;
      EXPECT_EQ(CompactText_getBBox(KeldaTest_context(), o, &o->box), 0);
    }
  }
  // The list goes first because its box still points at the gradient, then the gradient, and then
  // the style it was made from.
  ~Scene() {
    DisplayList_destroy(list);
    Gradient_Fill_destroy(gradient);
    Gradient_Style_destroy(style);
    Pal_Mem_free(text);
  }
};

} // namespace

TEST(RenderScene, EveryKindAtEveryRotationMatchesItsGolden) {
  RenderFonts fonts;
  // When the fonts cannot be started the test still runs, with a scene that has no text in it.
  bool haveFonts = fonts.start(14) == 0;
  Kelda_Context *ctx = KeldaTest_context();
  ASSERT_EQ(ComplexFill_initialise(ctx), 0);
  {
    // The inner block makes the scene end before ComplexFill_finalise, so the gradient fill is
    // destroyed while the fill support is still up.
    Scene scene;
    scene.build(haveFonts ? &fonts.attrs : nullptr);
    for (int rotation : {0, 1, 2, -1}) {
      RenderScreen s(Size, Size);
      // The screen's rotation and the view's turn have to agree. The same view also moves the
      // probes below, so one list of page points serves all four passes.
      Wasp_Screen_setRotation(s.screen, rotation);
      Wasp_Transform view = turned(rotation);
      ASSERT_EQ(DisplayList_draw(s.ctx, scene.list, BoundingBox_getMax(), &view, &s.target,
                                 &s.options),
                0);
      // Rotation -1 is named 3, giving scene_r0 to scene_r3. Without fonts the picture lacks its
      // text and could not match, so it is only written out.
      std::string name = "scene_r" + std::to_string(rotation < 0 ? 3 : rotation);
      if (haveFonts)
        s.expectGolden(name);
      else
        s.writePng(name);
      // Checks that hold whatever the font: the ring's border and fill, the
      // gradient's ends, the star's middle.
      Point probes[] = {{11, 175}, {30, 175}, {12, 33}, {64, 33}, {100, 34}};
      // The two zeros are placeholders: probes 2 and 3 lie inside the gradient, where only the
      // dominant channel is checked.
      uint16_t expect[] = {rgb565(20, 40, 160), rgb565(255, 240, 200), 0, 0,
                           rgb565(240, 180, 0)};
      for (int i = 0; i < 5; i++) {
        // Half a pixel is added so that the centre of the pixel is turned, not its corner. At
        // rotation 1 page y 175.5 becomes x = 24.5, which truncates to the right pixel, 24;
        // turning plain 175 would give 25, its neighbour.
        Point p;
        Wasp_Transform_transformPoint(&p, Point{px(probes[i].x) + px(1) / 2,
                                                px(probes[i].y) + px(1) / 2},
                                      &view);
        uint16_t v = s.at(p.x * kDpi / 65536, p.y * kDpi / 65536);
        // Both channels have five bits, so the limit is 24 of 31. The red probe is 4.5 of 60
        // pixels into the gradient, where about 92% of the red is left, or 28 of 31.
        if (i == 2)
          EXPECT_GT(v >> 11, 24) << "gradient start is red, rotation " << rotation;
        else if (i == 3)
          EXPECT_GT(v & 31, 24) << "gradient end is blue, rotation " << rotation;
        else
          EXPECT_EQ(v, expect[i]) << "probe " << i << " rotation " << rotation;
      }
    }
  }
  ComplexFill_finalise(ctx);
}

TEST(RenderBox, TransparentFillsAndContrastColours) {
  RenderScreen s(60, 60);
  DisplayList *l = DisplayList_create();
  DisplayObject *o = nullptr;
  // A transparent fill and no border draws nothing; with a border only the
  // border.
  ASSERT_EQ(DisplayList_addBox(s.ctx, l, &o, px(10), px(10), px(40), px(40), nullptr,
                               rgba(255, 0, 0, 0), 0, 0), 0);
  ASSERT_EQ(DisplayList_draw(s.ctx, l, BoundingBox_getMax(), nullptr, &s.target, &s.options), 0);
  EXPECT_EQ(s.countNot(0xFFFF), 0);
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  // Changes the existing part in place and draws the same list again. The fill stays transparent,
  // so the border is all that can appear.
  for (int i = 0; i < 4; i++) b->sides[i] = {4, {0, 0, 0, 255}, px(2)};
  ASSERT_EQ(DisplayList_draw(s.ctx, l, BoundingBox_getMax(), nullptr, &s.target, &s.options), 0);
  EXPECT_EQ(s.at(30, 30), 0xFFFF);
  // The border lies inside the box.
  EXPECT_EQ(s.at(9, 30), 0xFFFF);
  // The box starts at x = 10 and the border is 2 pixels wide, so columns 10 and 11 are black while
  // 9 and 12 stay white.
  EXPECT_EQ(s.at(10, 30), 0);
  EXPECT_EQ(s.at(11, 30), 0);
  EXPECT_EQ(s.at(12, 30), 0xFFFF);
  DisplayList_destroy(l);

  EXPECT_EQ(getR8G8B8X8(0xFF123456, 0), 0x123456u);
  // With the flag set, 0xFF becomes 0x7F and 0x40 becomes 0xC0, a move of half the range. Zero
  // channels beside a nonzero one stay zero, but opaque black turns mid grey in all three; a rule
  // applied to each channel alone would not give both results.
  EXPECT_EQ(getR8G8B8X8(0xFF000000, 1), 0x808080u);
  EXPECT_EQ(getR8G8B8X8(0xFFFFFFFF, 1), 0x7F7F7Fu);
  EXPECT_EQ(getR8G8B8X8(0x00000040, 1), 0x0000C0u);
  EXPECT_EQ(getR8G8B8X8(0x00004000, 1), 0x00C000u);
}

TEST(RenderPath, CostsFlatnessBoxAndHitTest) {
  RenderScreen s(40, 40);
  DisplayList *l = DisplayList_create();
  Wasp_Path *p = nullptr;
  ASSERT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  BoundingBox r = {px(10), px(10), px(30), px(30)};
  ASSERT_EQ(Wasp_Path_box(p, &r), 0);
  // The test keeps this pointer and changes the style under the object, so the calls below see
  // each new kind without the object being added again.
  Renderer_PathStyle *st = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
  DisplayObject *o = nullptr;
  ASSERT_EQ(DisplayList_addPath(s.ctx, l, &o, 0, 0, nullptr, p, st, rgba(0, 0, 0), 1), 0);
  EXPECT_EQ(o->box.x0, px(10));
  uint32_t cost = 0;
  ASSERT_EQ(o->kind->cost(s.ctx, o, nullptr, nullptr, &s.target, &s.options, &cost), 0);
  EXPECT_EQ(cost, 377u);
  st->kind = Renderer_PathStyle_Stroke;
  st->stroke.width = px(1);
  ASSERT_EQ(o->kind->cost(s.ctx, o, nullptr, nullptr, &s.target, &s.options, &cost), 0);
  EXPECT_EQ(cost, 993u);
  // A kind that is neither fill nor stroke does not fail the drawing of the list, yet asking that
  // object for its bounds or for a hit returns an error.
  st->kind = 2;
  EXPECT_EQ(DisplayList_draw(s.ctx, l, BoundingBox_getMax(), nullptr, &s.target, &s.options), 0);
  BoundingBox b;
  EXPECT_EQ(o->kind->getBBox(s.ctx, o, &b), Error_Renderer_BadStyle);
  // Starts at a value that is neither hit nor miss, so the later checks show that the call really
  // wrote it.
  int hit = -1;
  EXPECT_EQ(Edr_Renderer_Path_checkPoint(o, nullptr, s.screen, 20, 20, 0, 0, &hit),
            Error_Renderer_BadStyle);
  st->kind = Renderer_PathStyle_Fill;
  EXPECT_EQ(Edr_Renderer_Path_checkPoint(o, nullptr, s.screen, 20, 20, 0, 0, &hit), 0);
  EXPECT_EQ(hit, 1);
  // The square ends at 30, so x = 33 is 3 pixels outside: a miss with tolerance 0 and a hit with
  // 4.
  EXPECT_EQ(Edr_Renderer_Path_checkPoint(o, nullptr, s.screen, 33, 20, 0, 0, &hit), 0);
  EXPECT_EQ(hit, 0);
  EXPECT_EQ(Edr_Renderer_Path_checkPoint(o, nullptr, s.screen, 33, 20, 4, 0, &hit), 0);
  EXPECT_EQ(hit, 1); // within the tolerance
  // Six pixels beyond the square, too far for the tolerance of 4.
  EXPECT_EQ(Edr_Renderer_Path_checkPoint(o, nullptr, s.screen, 20, 36, 4, 2, &hit), 0);
  EXPECT_EQ(hit, 0);
  // The coarse flag flattens with level 1 whatever the quality.
  Renderer_Options o2 = s.options;
  EXPECT_EQ(Renderer_flatness(&o2, 15), 3);
  o2.flags |= Renderer_Flag_Coarse;
  EXPECT_EQ(Renderer_flatness(&o2, 15), 1);
  DisplayList_destroy(l);
}
