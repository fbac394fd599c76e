// Gradient fills and line dashes of drawing shapes.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_dash.h"
#include "libraries/platform/error.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/rasteriser/path.h"

namespace {

// Takes 0xRRGGBB and makes an opaque stop at position 0. The property words further down hold red
// in the low byte instead, so the same red is 0xFF0000 here and 0x0000FF there.
Edr_Style_GradientStop rgb(uint32_t v) {
  Edr_Style_GradientStop s = {};
  s.color = {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v, 255};
  return s;
}

// Packs the colour back in the order rgb() takes. Alpha is dropped, so a test that cares about
// opacity has to look at color.a itself.
uint32_t rgbOf(const Edr_Style_GradientStop &s) { return (uint32_t)s.color.r << 16 | s.color.g << 8 | s.color.b; }

// The part of a gradient stop that the tests compare: colour without alpha, and a 16.16 position
// where 0x10000 is the far end. EXPECT_EQ on vectors of stops needs the equality operator.
struct Stop {
  uint32_t rgb;
  int32_t position;
  bool operator==(const Stop &o) const { return rgb == o.rgb && position == o.position; }
};

// A null gradient gives an empty list, so a comparison fails with a readable message rather than a
// crash.
std::vector<Stop> stops(const Edr_Style_Gradient *g) {
  std::vector<Stop> v;
  for (int i = 0; g != nullptr && i < g->count; i++) v.push_back({rgbOf(g->stops[i]), g->stops[i].position});
  return v;
}

// Focus 100 runs first to second and focus 0 the reverse, while 50 mirrors the stops about 0x8000.
// For the mirrored cases the angle decides which colour is outside: c0 at index 0, c1 at index 1,
// and a focus of -30 at index 1 swaps it back to c0. Preset 146 replaces the first colour and adds
// a middle stop but still ends in c1.
TEST(EscherGradient, FocusMirrorsAndOrdersTheStops) {
  const uint32_t c0 = 0x102030, c1 = 0xA0B0C0;
  struct Case {
    const char *name;
    int32_t fillType, focus, angle, preset;
    std::vector<Stop> expected;
    // Expected value of the gradient's shape field: 0 for fill type 7, 1 for 6 and 2 for 13.
    int kind;
  } cases[] = {
      {"focus 100, 90 degrees", 7, 100, 2, 0, {{c0, 0}, {c1, 0x10000}}, 0},
      {"focus 0", 7, 0, 2, 0, {{c1, 0}, {c0, 0x10000}}, 0},
      {"focus 50, angle 0", 7, 50, 0, 0, {{c0, 0}, {c1, 0x8000}, {c0, 0x10000}}, 0},
      {"focus 50, angle 1", 7, 50, 1, 0, {{c1, 0}, {c0, 0x8000}, {c1, 0x10000}}, 0},
      {"focus -10 is 0", 7, -10, 2, 0, {{c1, 0}, {c0, 0x10000}}, 0},
      {"focus -30 is 3", 7, -30, 1, 0, {{c0, 0}, {c1, 0x8000}, {c0, 0x10000}}, 0},
      {"preset 146", 7, 100, 2, 146, {{0xDDEBCF, 0}, {0x9CB86E, 0x8000}, {c1, 0x10000}}, 0},
      {"shade shape", 6, 100, 0, 0, {{c0, 0}, {c1, 0x10000}}, 1},
      {"DrawingML circle", 13, 100, 0, 0, {{c0, 0}, {c1, 0x10000}}, 2},
  };
  for (const Case &c : cases) {
    Escher_FillDescription d = {};
    d.fillType = c.fillType;
    d.focus = c.focus;
    d.angleIndex = c.angle;
    d.colourCount = c.preset;
    d.first = rgb(c0);
    d.second = rgb(c1);
    Edr_Style_Gradient *g = nullptr;
    ASSERT_EQ(Escher_makeGradient(&d, &g), 0) << c.name;
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(stops(g), c.expected) << c.name;
    EXPECT_EQ(g->shape, c.kind) << c.name;
    // The line itself is compared just for angle index 2; the mirrored cases use indices 0 and 1
    // and check stops and shape alone.
    if (c.fillType == 7 && c.angle == 2) {
      const int32_t line[4] = {0, 0, 0x10000, 0};
      EXPECT_EQ(memcmp(g->geometry, line, sizeof line), 0) << c.name;
    }
    Edr_Style_Gradient_destroy(g);
  }
}

TEST(EscherGradient, DrawingmlLinesTurnRoundWithTheirAngle) {
  // A DrawingML linear gradient's eight angles share four lines: from 135
  // to 270 degrees the stops run backwards along the line of the angle half
  // a turn round (180 degrees: right to left).
  const int32_t lines[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1}};
  const uint32_t c0 = 0x102030, c1 = 0xA0B0C0;
  // Indices four apart share a line, picked by index & 3. Index 1 and index 5 both use {1, 0, 0,
  // 1}, but 5 lies in the backwards range 3 to 6, so its stops start with c1.
  for (int index = 0; index < 8; index++) {
    Escher_FillDescription d = {};
    d.fillType = Escher_FillType_DrawingmlLinear;
    d.angleIndex = index;
    // Has to follow the angle index, which is what tells the eight directions apart here.
    Escher_setDrawingmlDirection(&d);
    d.first = rgb(c0);
    d.second = rgb(c1);
    Edr_Style_Gradient *g = nullptr;
    ASSERT_EQ(Escher_makeGradient(&d, &g), 0) << index;
    ASSERT_NE(g, nullptr) << index;
    const bool backwards = index >= 3 && index <= 6;
    EXPECT_EQ(stops(g), backwards ? (std::vector<Stop>{{c1, 0}, {c0, 0x10000}})
                                  : (std::vector<Stop>{{c0, 0}, {c1, 0x10000}}))
        << index;
    for (int k = 0; k < 4; k++) EXPECT_EQ(g->geometry[k], lines[index & 3][k] * 0x10000) << index << " " << k;
    Edr_Style_Gradient_destroy(g);
  }
}

TEST(EscherGradient, ShadeColoursFromPropertiesAndTheCasesWithoutAGradient) {
  // fillType 7 with twelve shade colours and focus 50: 23 stops, too many.
  Escher_Properties *set = Escher_Properties_allocate(0);
  std::vector<uint32_t> colours;
  // Each shade colour is a pair of words, the colour and then its 16.16 position, which is why the
  // array below is added with 8-byte elements. Positions run from 0 to 0xB000.
  for (uint32_t i = 0; i < 12; i++) colours.push_back(0x000000FF), colours.push_back(i * 0x1000);
  ASSERT_EQ(Escher_Properties_addPropertyNumber(set, 0x183, 0x00FF00), 0);
  ASSERT_EQ(Escher_Properties_addPropertyNumber(set, 0x18C, 50), 0);
  ASSERT_EQ(Escher_Properties_addPropertyNumber(set, 0x196, 136), 0);
  ASSERT_EQ(Escher_Properties_addPropertyArray(set, 0x197, 12, 8, colours.data()), 0);
  Escher_FillDescription d = {};
  d.fillType = 7;
  ASSERT_EQ(Escher_readGradient(&d, set), 0);
  EXPECT_EQ(d.stopCount, 12);
  EXPECT_EQ(rgbOf(d.second), 0x00FF00u);
  EXPECT_EQ(d.stops[0].color.r, 0xFF);
  Edr_Style_Gradient *g = nullptr;
  // Mirroring twelve stops about a shared middle one gives 2 * 12 - 1 = 23. Too many stops is not
  // an error: the call returns 0 and leaves the gradient null, so a caller must test the pointer
  // as well as the result. The description's stops are taken over even then.
  EXPECT_EQ(Escher_makeGradient(&d, &g), 0);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(d.stops, nullptr) << "consumed";
  // Shade colours of another element size are not read.
  Escher_Properties_destroy(set);
  set = Escher_Properties_allocate(0);
  ASSERT_EQ(Escher_Properties_addPropertyNumber(set, 0x196, 136), 0);
  ASSERT_EQ(Escher_Properties_addPropertyArray(set, 0x197, 3, 4, colours.data()), 0);
  // Plain assignment releases nothing; it loses no memory here because the call above already took
  // the stops and left the pointer null.
  d = {};
  d.fillType = 7;
  ASSERT_EQ(Escher_readGradient(&d, set), 0);
  EXPECT_EQ(d.stops, nullptr);
  Escher_Properties_destroy(set);
  EXPECT_EQ(Escher_readGradient(nullptr, set), 16);
  // Fill type 4 has no gradient.
  d = {};
  d.fillType = 4;
  EXPECT_EQ(Escher_makeGradient(&d, &g), 0);
  EXPECT_EQ(g, nullptr);
}

// The call succeeds with a null description when the shape has no fill type, and refuses a drawing
// of two shapes. Opacity 0x8000, half in 16.16, becomes alpha 0x80.
TEST(EscherGradient, ADrawingOfOneShapeGivesItsFill) {
  Escher_Drawing drawing = {};
  Escher_Shape *shape = Escher_Drawing_addShape(&drawing);
  ASSERT_NE(shape, nullptr);
  shape->properties = Escher_Properties_allocate(0);
  Escher_FillDescription *d = nullptr;
  EXPECT_EQ(Escher_getGradient(&d, &drawing), 0);
  EXPECT_EQ(d, nullptr) << "no fill type";
  ASSERT_EQ(Escher_Properties_addPropertyNumber(shape->properties, 0x180, 7), 0);
  ASSERT_EQ(Escher_Properties_addPropertyNumber(shape->properties, 0x181, 0x0000FF), 0);
  ASSERT_EQ(Escher_Properties_addPropertyNumber(shape->properties, 0x182, 0x8000), 0);
  ASSERT_EQ(Escher_Properties_addPropertyNumber(shape->properties, 0x183, 0xFF0000), 0);
  ASSERT_EQ(Escher_getGradient(&d, &drawing), 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->fillType, 7);
  EXPECT_EQ(rgbOf(d->first), 0xFF0000u);
  EXPECT_EQ(d->first.color.a, 0x80);
  EXPECT_EQ(rgbOf(d->second), 0x0000FFu);
  EXPECT_EQ(d->fillBackColor, 0xFF0000u) << "the raw word is kept";
  Escher_FillDescription_destroy(d);
  ASSERT_NE(Escher_Drawing_addShape(&drawing), nullptr);
  EXPECT_EQ(Escher_getGradient(&d, &drawing), Error_BadArgument);
  // Reached through the drawing rather than the earlier shape pointer, so nothing depends on the
  // array staying in place when the second shape was added.
  Escher_Properties_destroy(drawing.shapes[0].properties);
  Pal_Mem_free(drawing.shapes);
}

TEST(EscherGradient, OneColourFillsDarkenAndLighten) {
  struct Case {
    // The second byte of the modifier picks darken (1) or lighten (2) and the third is the amount.
    // Lightening scales the gap to white: red 200 is 55 short of 255, 128 keeps 27 of that, and
    // 255 - 27 = 228, or 0xE4.
    uint32_t modifier, expected;
  } cases[] = {{0x00800100, 0x643219},  // darken by 128: (200, 100, 50) -> (100, 50, 25)
               {0x00000200, 0xFFFFFF},  // lighten by 0: white
               {0x00800200, 0xE4B299}}; // lighten by 128: half way to white
  for (const Case &c : cases) {
    Escher_FillDescription d = {};
    d.fillType = 7;
    d.focus = 100;
    d.angleIndex = 2;
    d.shadeType = 8;
    d.modifier = c.modifier;
    d.first = rgb(0xC86432);
    // Black appears in none of the expected values, so a match shows that the end stop was derived
    // from the first colour and not taken from here.
    d.second = rgb(0);
    Edr_Style_Gradient *g = nullptr;
    ASSERT_EQ(Escher_makeGradient(&d, &g), 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(rgbOf(g->stops[1]), c.expected) << std::hex << c.modifier;
    Edr_Style_Gradient_destroy(g);
  }
}

// Elements alternate dash and gap and scale with the line width. Style 6 with flat caps is 4
// widths on and 3 off; round caps stick out half a width at each end, so the dash shrinks to 3 and
// the gap grows to 4, keeping the repeat at 7.
TEST(EscherDash, PatternsFollowTheStyleAndTheCaps) {
  struct Case {
    int style, cap;
    int32_t width;
    std::vector<int32_t> expected;
  } cases[] = {{6, Escher_Cap_Flat, 1000, {4000, 3000}},
               {6, Escher_Cap_Round, 1000, {3000, 4000}},
               {2, Escher_Cap_Square, 50, {65, 35}},
               {0, Escher_Cap_Flat, 10, {30, 10}},
               {10, Escher_Cap_Flat, 1, {8, 3, 1, 3, 1, 3}},
               {4, Escher_Cap_Flat, 0, {1, 1, 1, 1, 1, 1}}}; // no element below one unit
  for (const Case &c : cases) {
    int32_t *p = Escher_makeDashPattern(c.style, c.cap, c.width);
    ASSERT_NE(p, nullptr);
    std::vector<int32_t> got;
    // The pattern ends with -1. The longest expected one has six elements, so room for a seventh
    // lets an overlong pattern show up as a mismatch. The caller frees the array.
    for (int i = 0; p[i] != -1 && i < 7; i++) got.push_back(p[i]);
    EXPECT_EQ(got, c.expected) << c.style << " " << c.width;
    Pal_Mem_free(p);
  }
}

// At width 10000 the flat style 6 pattern repeats every 40000 + 30000 = 70000, and the line is 16
// times 70000 long. Width 0 must still give a path with something in it. The source path is reused
// for both widths and stays the caller's to destroy, as does each dashed result.
TEST(EscherDash, DashingAPathCutsItIntoDashes) {
  Wasp_Path *line = nullptr;
  ASSERT_EQ(Wasp_Path_create(&line, 0x10000), 0);
  ASSERT_EQ(Wasp_Path_moveTo(line, 0, 0), 0);
  ASSERT_EQ(Wasp_Path_lineTo(line, 70000 * 16, 0), 0);
  for (int32_t width : {10000, 0}) {
    Wasp_Path *dashed = nullptr;
    ASSERT_EQ(Escher_dashPath(nullptr, line, 6, Escher_Cap_Flat, width, &dashed), 0);
    ASSERT_NE(dashed, nullptr);
    EXPECT_FALSE(Wasp_Path_isEmpty(dashed)) << width;
    Wasp_Path_destroy(dashed);
  }
  Wasp_Path_destroy(line);
}

} // namespace
