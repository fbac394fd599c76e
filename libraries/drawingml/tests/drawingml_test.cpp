// Colours, the drawing builder, shape properties, drawing contexts, date
// fields and keyword maps of the DrawingML layer, without a document.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_color.h"
#include "libraries/drawingml/drawingml_escher.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/drawingml/tests/drawingml_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// A theme record with a palette set by hand: dk1 black ... accent1 blue.
struct HandTheme {
  // The theme and its palette live in one object: theme.colours is pointed at the array below, so
  // a HandTheme must outlive every context it is handed to, and a copied one would still point
  // into the original's array.
  Drawingml_Theme theme;
  Drawingml_ThemeColour colours[12];
  HandTheme() {
    memset(&theme, 0, sizeof theme);
    const char *names[12] = {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2",
                             "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};
    // Each slot gets its own colour so that a wrong index shows up as a wrong value: slot 9
    // (accent6) becomes 90, 180, 45. The largest product, 11 * 20 = 220, still fits a byte.
    for (int i = 0; i < 12; i++) {
      colours[i].tag = Drawingml_tagOf(Ooxml_Slot_DrawingMain, names[i]);
      colours[i].colour = {(uint8_t)(i * 10), (uint8_t)(i * 20), (uint8_t)(i * 5), 255};
    }
    // Slot 4 is accent1, the colour the transform and palette tests look for, so it gets a blue
    // unlike the computed pattern.
    colours[4].colour = {0x44, 0x72, 0xC4, 255};
    // The theme borrows this array. A test that calls Drawingml_Theme_finalise has to detach it
    // first.
    theme.colours = colours;
    theme.colourCount = 12;
  }
};

// The colour readers are passed the fill element and look for the colour among its children, so a
// bare colour element needs this wrapper. It also carries the namespace declarations that the
// prefixes rely on.
std::string solid(const std::string &inner) { return "<a:solidFill " DML_NS ">" + inner + "</a:solidFill>"; }

// Each case goes through two steps: the element is read into a style property, then the property
// is resolved to red, green, blue and alpha. Expected values show truncation and clamping: 50000
// of 100000 gives 127 from 127.5, 900000 gives 255 and -5 gives 0. Hex digits and preset names
// match in either case, but a preset must use the short form: DKBLUE is known, darkBlue is not.
TEST(DrawingmlColour, ElementsGiveTheirColours) {
  // For rows with an error code the four colour numbers are fillers that are never compared.
  const struct {
    const char *xml;
    int err;
    uint8_t r, g, b, a;
  } cases[] = {
      {"<a:srgbClr val=\"FF8000\"/>", 0, 255, 128, 0, 255},
      {"<a:srgbClr val=\"ff8000\"/>", 0, 255, 128, 0, 255},
      {"<a:srgbClr val=\"FF80\"/>", Drawingml_Error_BadColour, 0, 0, 0, 0},
      {"<a:srgbClr val=\"FF80001\"/>", Drawingml_Error_BadColour, 0, 0, 0, 0},
      {"<a:srgbClr val=\"GG0000\"/>", Drawingml_Error_BadColour, 0, 0, 0, 0},
      {"<a:prstClr val=\"DKBLUE\"/>", 0, 0, 0, 139, 255},
      {"<a:prstClr val=\"ltGoldenrodYellow\"/>", 0, 250, 250, 210, 255},
      {"<a:prstClr val=\"dkSeaGreen\"/>", 0, 143, 188, 139, 255},
      {"<a:prstClr val=\"darkBlue\"/>", Drawingml_Error_BadColour, 0, 0, 0, 0},
      {"<a:scrgbClr r=\"100000\" g=\"50000\" b=\"0\"/>", 0, 255, 127, 0, 255},
      {"<a:scrgbClr r=\"900000\" g=\"-5\" b=\"100000\"/>", 0, 255, 0, 255, 255},
      {"<a:scrgbClr r=\"1\" g=\"2\"/>", Drawingml_Error_BadColour, 0, 0, 0, 0},
      {"<a:sysClr val=\"windowText\" lastClr=\"102030\"/>", 0, 0x10, 0x20, 0x30, 255},
      {"<a:sysClr val=\"windowText\"/>", Drawingml_Error_BadColour, 0, 0, 0, 0},
      {"<a:hslClr hue=\"0\" sat=\"100000\" lum=\"50000\"/>", 0, 255, 0, 0, 255},
      {"<a:srgbClr val=\"FF0000\"><a:alpha/></a:srgbClr>", 0, 255, 0, 0, 0},
      {"<a:srgbClr val=\"FF0000\"><a:hueMod val=\"100000\"/></a:srgbClr>", 0, 255, 0, 0, 255},
      {"<a:srgbClr val=\"808080\"><a:inv/></a:srgbClr>", 0, 127, 127, 127, 255},
  };
  HandTheme t;
  for (const auto &c : cases) {
    Dom dom(solid(c.xml));
    // An XML mistake in the table would otherwise look like a colour error, so parsing is checked
    // first.
    ASSERT_EQ(dom.error, 0) << c.xml;
    Edr_Style_Property p;
    EXPECT_EQ(Drawingml_Color_getColor(&p, dom.root(), Edr_StyleP_Color, &t.theme), c.err) << c.xml;
    // A refused colour leaves nothing to resolve, so the steps below run for accepted colours
    // alone.
    if (c.err != 0) continue;
    Edr_Style_Color got;
    ASSERT_EQ(Drawingml_Color_getColorFromProp(&got, &p, &t.theme), 0) << c.xml;
    EXPECT_EQ(got.r, c.r) << c.xml;
    EXPECT_EQ(got.g, c.g) << c.xml;
    EXPECT_EQ(got.b, c.b) << c.xml;
    EXPECT_EQ(got.a, c.a) << c.xml;
    // The property may own a list of colour transforms, which this call releases before the next
    // case declares a new one.
    Edr_Style_destroyProperty(&p);
  }
}

// A scheme colour is stored as a reference plus a list of transforms, and the theme is consulted
// again when the property is resolved. The test checks the stored form first and the resolved
// colour second.
TEST(DrawingmlColour, SchemeColoursKeepTheirTransformsUntilResolved) {
  HandTheme t;
  Dom dom(solid("<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/><a:alpha val=\"50000\"/></a:schemeClr>"));
  Edr_Style_Property p;
  ASSERT_EQ(Drawingml_Color_getColor(&p, dom.root(), Edr_StyleP_Color, &t.theme), 0);
  ASSERT_EQ(p.valueCode, Edr_StyleV__ColorIndex);
  // The low 16 bits hold the palette index, and accent1 is entry 4. The mask leaves the higher
  // bits out of the comparison.
  EXPECT_EQ(p.value.u & 0xFFFF, 4u);
  // The transforms hang off the property's extra pointer as a linked list in document order,
  // lumMod before alpha.
  const Edr_Style_ColorTransform *x = (const Edr_Style_ColorTransform *)p.extra.p;
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->kind, Edr_Style_CT_LumMod);
  ASSERT_NE(x->next, nullptr);
  EXPECT_EQ(x->next->kind, Edr_Style_CT_Alpha);
  Edr_Style_Color c;
  ASSERT_EQ(Drawingml_Color_getColorFromProp(&c, &p, &t.theme), 0);
  // The expected colour is built by applying the same two transforms to accent1 in the same order,
  // so this checks that resolving walks the list rather than checking the luminance arithmetic
  // itself.
  Edr_Style_Color expect = {0x44, 0x72, 0xC4, 255};
  Edr_Style_Color_transform(&expect, Edr_Style_CT_LumMod, 75000);
  Edr_Style_Color_transform(&expect, Edr_Style_CT_Alpha, 50000);
  EXPECT_TRUE(Edr_Style_Color_equal(&c, &expect));
  // Half of 255 is 127.5, which is cut to 127.
  EXPECT_EQ(c.a, 127);
  // The property is reused below, so its transform list has to be released before it is
  // overwritten.
  Edr_Style_destroyProperty(&p);
  // Without colour children the property stays None; null arguments.
  Dom empty("<a:solidFill " DML_NS "/>");
  // A fill without a colour is no error: the call returns 0 and the value code alone tells that
  // nothing was set. Callers have to check that code before they resolve the property.
  ASSERT_EQ(Drawingml_Color_getColor(&p, empty.root(), Edr_StyleP_Color, &t.theme), 0);
  EXPECT_EQ(p.valueCode, 0);
  EXPECT_EQ(Drawingml_Color_getColor(&p, empty.root(), Edr_StyleP_Color, nullptr), Drawingml_Error_NullArgument);
  // Resolving a property that holds no colour is an error, unlike reading an empty fill.
  EXPECT_EQ(Drawingml_Color_getColorFromProp(&c, &p, &t.theme), Error_BadArgument);
  EXPECT_EQ(Drawingml_Color_getColorFromProp(nullptr, &p, &t.theme), Error_MissingArgument);
}

// The raw form needs no theme: it keeps the scheme name as text. That suits phClr, whose actual
// colour depends on where the theme's fill is used.
TEST(DrawingmlColour, RawColoursKeepSchemeNamesAndTransforms) {
  Dom dom(solid("<a:schemeClr val=\"phClr\"><a:tint val=\"40000\"/><a:satMod val=\"350000\"/></a:schemeClr>"));
  Drawingml_RawColor raw = {};
  ASSERT_EQ(Drawingml_Color_getRawColor(&raw, dom.root()), 0);
  ASSERT_NE(raw.schemeName, nullptr);
  EXPECT_STREQ(raw.schemeName, "phClr");
  ASSERT_NE(raw.transforms, nullptr);
  EXPECT_EQ(raw.transforms->kind, Edr_Style_CT_Tint);
  // Transform values stay in the file's unit, thousandths of a percent, so 40000 means 40 %.
  EXPECT_EQ(raw.transforms->value, 40000);
  ASSERT_NE(raw.transforms->next, nullptr);
  EXPECT_EQ(raw.transforms->next->kind, Edr_Style_CT_SatMod);
  // The raw colour owns its name and transform list. Destroying it also clears the name pointer,
  // which lets the same variable be filled again below.
  Drawingml_Color_destroyRawColor(&raw);
  EXPECT_EQ(raw.schemeName, nullptr);
  // A scheme colour without its val attribute names nothing and is refused, with no transform list
  // left attached to the result.
  Dom bad(solid("<a:schemeClr/>"));
  EXPECT_EQ(Drawingml_Color_getRawColor(&raw, bad.root()), Drawingml_Error_BadColour);
  EXPECT_EQ(raw.transforms, nullptr);
}

// Hue offsets count in 60000ths of a degree, so 21600000 is a full turn and 7200000 is 120
// degrees. Red turned by 480 degrees has to land where 120 degrees does, on green.
TEST(DrawingmlColour, HueTransformsWrapAndModulateByPercent) {
  Edr_Style_Color c = {255, 0, 0, 255};
  Edr_Style_Color_transform(&c, Edr_Style_CT_HueMod, 100000); // 100 %: unchanged
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 0);
  Edr_Style_Color_transform(&c, Edr_Style_CT_HueOff, 21600000 + 7200000); // a turn and 120 degrees
  // The colour goes through hue, saturation and luminance and back, so one step of rounding is
  // allowed on each channel.
  EXPECT_LE(c.r, 1);
  EXPECT_GE(c.g, 254);
}

/* ---- themes without a package ---- */

TEST(DrawingmlTheme, ColourMapsAndNames) {
  // With no map set, the built-in aliases apply: bg1 stands for lt1 (entry 1) and bg2 for lt2
  // (entry 3). The placeholder phClr gives 0.
  HandTheme t;
  EXPECT_EQ(Drawingml_Theme_name2index(&t.theme, "bg1"), 1);
  EXPECT_EQ(Drawingml_Theme_name2index(&t.theme, "bg2"), 3);
  EXPECT_EQ(Drawingml_Theme_name2index(&t.theme, "phClr"), 0);
  EXPECT_EQ(Drawingml_Theme_name2index(&t.theme, "accent6"), 9);
  // This map sends bg2 to dk2 instead of the default lt2, so its index moves from 3 to 2, while
  // bg1 keeps the same target as before.
  Dom map("<p:clrMap " DML_NS " bg1=\"lt1\" tx1=\"dk1\" bg2=\"dk2\"/>");
  ASSERT_EQ(Drawingml_Theme_setPpmlColorPalleteMap(&t.theme, map.root()), 0);
  EXPECT_EQ(Drawingml_Theme_name2index(&t.theme, "bg1"), 1);
  EXPECT_EQ(Drawingml_Theme_name2index(&t.theme, "bg2"), 2);
  // The tree holds a single p:clrMap element, so find returns null and the call gets a null node.
  EXPECT_EQ(Drawingml_Theme_setPpmlColorPalleteMap(&t.theme, map.find("clrScheme")), Drawingml_Error_NullArgument);
  // Name and value pairs ending in null, the layout in which expat hands over attributes. Word
  // spells both sides differently, so w:t1 has to become tx1 and dark1 has to become dk1.
  const char *word[] = {"w:bg1", "light1", "w:t1", "dark1", "w:accent1", "accent1", nullptr};
  ASSERT_EQ(Drawingml_Theme_setWordmlColorPaletteMap(&t.theme, Drawingml_tags()->W_clrSchemeMapping, word), 0);
  // Three entries are the three Word pairs alone, so the new map takes the place of the
  // presentation map set above.
  ASSERT_EQ(t.theme.mapCount, 3);
  EXPECT_STREQ(t.theme.map[0].scheme, "bg1");
  EXPECT_STREQ(t.theme.map[0].mapped, "lt1");
  EXPECT_STREQ(t.theme.map[1].mapped, "dk1");
  EXPECT_EQ(Drawingml_Theme_name2index(&t.theme, "tx1"), 0);
  // The tag is checked before the attributes count: the same pairs on another element are refused.
  EXPECT_EQ(Drawingml_Theme_setWordmlColorPaletteMap(&t.theme, Drawingml_tags()->A_clrScheme, word),
            Drawingml_Error_NullArgument);
  Edr_Style_Color c;
  // Valid indexes are 0 to 11, so 12 is the first one past the end.
  EXPECT_EQ(Drawingml_Theme_getColourByIndex(&t.theme, 12, &c), Drawingml_Error_NoColour);
  ASSERT_EQ(Drawingml_Theme_getColourByName(&t.theme, "accent1", &c), 0);
  EXPECT_EQ(c.b, 0xC4);
  // A missing theme is not an error here: the call succeeds and fills in an opaque colour, so
  // contexts without a theme can still resolve an index.
  ASSERT_EQ(Drawingml_Theme_getColourByIndex(nullptr, 3, &c), 0);
  EXPECT_EQ(c.a, 255);
  EXPECT_EQ(c.r, 0);
  Edr_Style_Property palette;
  // The palette property must start out cleared, since it is declared without a value.
  Edr_Style_clearProperty(&palette);
  ASSERT_EQ(Drawingml_Theme_setupPalette(&t.theme, &palette), 0);
  ASSERT_NE(Edr_Style_getPropertyPalette(&palette), nullptr);
  EXPECT_EQ(Edr_Style_getPropertyPalette(&palette)->colors[4].b, 0xC4);
  Edr_Style_destroyProperty(&palette);
  // A palette needs all twelve colours, so one fewer is refused. The count is put back straight
  // afterwards.
  t.theme.colourCount = 11;
  EXPECT_EQ(Drawingml_Theme_setupPalette(&t.theme, &palette), Ooxml_Error_Parse);
  t.theme.colourCount = 12;
  // Only the maps were allocated by the calls.
  t.theme.colours = nullptr, t.theme.colourCount = 0;
  // The colour pointer and count were cleared just before, because the array is part of the
  // fixture and was never allocated on its own.
  Drawingml_Theme_finalise(&t.theme);
}

/* ---- the drawing builder ---- */

struct Builder {
  // Property calls act on the last shape added and fail when there is none, so the fixture adds
  // one shape up front. Its helpers look that shape up anew at each call and therefore follow
  // along when a test adds more.
  Drawingml_EscherDrawing *d = nullptr;
  Builder() {
    EXPECT_TRUE(Drawingml_Escher_createDrawing(&d, nullptr));
    EXPECT_TRUE(Drawingml_Escher_addShape(d));
  }
  ~Builder() { Drawingml_Escher_destroyDrawing(&d); }
  Escher_Shape *s() { return Drawingml_Escher_lastShape(d); }
  // An absent property reads as 0xDEADBEEF, so that a test can tell "never set" from a stored 0.
  uint32_t prop(uint32_t id) {
    Escher_Property *p = Drawingml_Escher_getShapeProperty(d, id);
    return p != nullptr ? p->value.number : 0xDEADBEEF;
  }
  // Returns null when the property is absent. The array stays with the drawing, and tests only
  // read it.
  const Escher_PropArray *array(uint32_t id) {
    Escher_Property *p = Drawingml_Escher_getShapeProperty(d, id);
    return p != nullptr ? p->value.array : nullptr;
  }
};

// Outside a group, EMU become 16.16 inches: 914400 EMU is one inch, 0x10000. Inside a group, a
// position becomes a 16.16 fraction of the group's own coordinate range, whatever its units are.
TEST(DrawingmlEscher, PositionsInAndOutsideGroups) {
  Builder b;
  Drawingml_Escher_setShapePosition(b.d, 914400, 457200, 1828800, 914400);
  EXPECT_EQ(b.s()->x, 0x10000);
  EXPECT_EQ(b.s()->y, 0x8000);
  EXPECT_EQ(b.s()->width, 0x20000);
  EXPECT_EQ(b.s()->height, 0x10000);
  // This turns the last shape into a group with a 1000 by 1000 range. The shape added next is its
  // child, at depth 1, and 250 of 1000 becomes 0x4000.
  ASSERT_TRUE(Drawingml_Escher_setGroupDimension(b.d, 0, 0, 1000, 1000));
  ASSERT_TRUE(Drawingml_Escher_addShape(b.d));
  EXPECT_EQ(b.s()->groupDepth, 1);
  Drawingml_Escher_setShapePosition(b.d, 250, 500, 500, 250);
  EXPECT_EQ(b.s()->x, 0x4000);
  EXPECT_EQ(b.s()->y, 0x8000);
  EXPECT_EQ(b.s()->width, 0x8000);
  EXPECT_EQ(b.s()->height, 0x4000);
  // The rotation has to be stored before the position is set again, because the position call
  // reads it. At 90 degrees width and height swap about the centre: the box 0.25, 0.5, 0.5 by 0.25
  // has its centre at 0.5, 0.625, so the swapped box starts at 0.375, 0.375, which is 0x6000
  // twice.
  ASSERT_TRUE(Drawingml_Escher_addShapeProperty(b.d, Drawingml_Prop_rotation, 90 << 16));
  Drawingml_Escher_setShapePosition(b.d, 250, 500, 500, 250);
  EXPECT_EQ(b.s()->x, 0x6000);
  EXPECT_EQ(b.s()->y, 0x6000);
  EXPECT_EQ(b.s()->width, 0x4000);
  EXPECT_EQ(b.s()->height, 0x8000);
  // Extreme numbers saturate; an extent of 0 gives 0.
  Drawingml_Escher_setShapePosition(b.d, INT64_C(1) << 40, 0, 0, 0);
  EXPECT_EQ(b.s()->x, INT32_MAX);
  // Closing the group puts the next shape beside it rather than inside it.
  Drawingml_Escher_closeGroup(b.d);
  ASSERT_TRUE(Drawingml_Escher_addShape(b.d));
  // A group without extent would mean a division by zero for its children, so their coordinates
  // come out as 0.
  ASSERT_TRUE(Drawingml_Escher_setGroupDimension(b.d, 0, 0, 0, 0));
  ASSERT_TRUE(Drawingml_Escher_addShape(b.d));
  Drawingml_Escher_setShapePosition(b.d, 5, 5, 5, 5);
  EXPECT_EQ(b.s()->x, 0);
}

// Each round makes the last shape a group and adds a child, which the next round opens in turn, so
// the nesting grows by one level per round until the builder refuses.
TEST(DrawingmlEscher, GroupsStopAtTheirDepthLimit) {
  Builder b;
  int opened = 0;
  // The bound of 100 ends the loop should the builder never refuse. The comparison below would
  // then fail instead of the test hanging.
  while (Drawingml_Escher_setGroupDimension(b.d, 0, 0, 10, 10) && opened < 100) {
    opened++;
    ASSERT_TRUE(Drawingml_Escher_addShape(b.d));
  }
  EXPECT_EQ(opened, Drawingml_MaxGroupDepth);
}

// A single flip mirrors the rotation: 30 degrees becomes 360 - 30 = 330. Both flips together give
// -330, which is the same angle as the original 30.
TEST(DrawingmlEscher, FlipsTurnTheRotation) {
  const struct {
    int flipH, flipV;
    int32_t expect;
  } cases[] = {{1, 0, 330 << 16}, {0, 1, 330 << 16}, {1, 1, -(330 << 16)}, {0, 0, 30 << 16}};
  for (const auto &c : cases) {
    Builder b;
    // The rotation comes first because the transformation call rewrites the value already stored.
    ASSERT_TRUE(Drawingml_Escher_addShapeProperty(b.d, Drawingml_Prop_rotation, 30 << 16));
    // The vertical flip is the first argument and the horizontal one the second, the reverse of
    // the order in the table.
    ASSERT_TRUE(Drawingml_Escher_setShapeTransformation(b.d, c.flipV, c.flipH));
    // Rotations are signed 16.16 degrees kept in an unsigned field, so the negative case needs the
    // cast.
    EXPECT_EQ((int32_t)b.prop(Drawingml_Prop_rotation), c.expect) << c.flipH << c.flipV;
    EXPECT_EQ((b.s()->flags & Escher_ShapeFlag_FlipH) != 0, c.flipH != 0);
  }
}

// One move and 257 lines followed by close and end. Successive lines share one segment entry that
// counts them, and an entry holds at most 255, so the lines need two: 255 and 2. Together with
// move, close and end that makes five.
TEST(DrawingmlEscher, FreeFormSegmentsMergeAndPointsClamp) {
  Builder b;
  // A path without width or height has no scale, so it is refused before any point is added.
  EXPECT_FALSE(Drawingml_Escher_FreeForm_setGeometry(b.d, 0, 0));
  ASSERT_TRUE(Drawingml_Escher_FreeForm_setGeometry(b.d, 100, 200));
  ASSERT_TRUE(Drawingml_Escher_FreeForm_moveTo(b.d, 0, 0));
  for (int i = 0; i < 256; i++) ASSERT_TRUE(Drawingml_Escher_FreeForm_lineTo(b.d, 50, 100));
  ASSERT_TRUE(Drawingml_Escher_FreeForm_lineTo(b.d, INT32_MAX, INT32_MAX));
  ASSERT_TRUE(Drawingml_Escher_FreeForm_close(b.d));
  ASSERT_TRUE(Drawingml_Escher_FreeForm_end(b.d));
  const Escher_PropArray *seg = b.array(Drawingml_Prop_pSegmentInfo);
  ASSERT_NE(seg, nullptr);
  // Segment entries are two bytes each, low byte first: the even offsets hold the count and the
  // odd ones the kind of segment.
  const unsigned char *e = Escher_PropArray_data(seg);
  ASSERT_EQ(seg->count, 5u);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[1], 64);
  EXPECT_EQ(e[2], 255);
  EXPECT_EQ(e[3], 0);
  EXPECT_EQ(e[4], 2);
  EXPECT_EQ(e[5], 0);
  EXPECT_EQ(e[7], 96);
  EXPECT_EQ(e[9], 128);
  const Escher_PropArray *v = b.array(Drawingml_Prop_pVertices);
  ASSERT_NE(v, nullptr);
  // One vertex for the move and one for each of the 257 lines. Close and end add none.
  ASSERT_EQ(v->count, 258u);
  // A vertex takes four bytes, two for x and two for y, so adding 4 skips the starting point.
  // Coordinates are scaled to a range of 21600: 50 of 100 and 100 of 200 both give 10800.
  const unsigned char *pt = Escher_PropArray_data(v) + 4;
  EXPECT_EQ(pt[0] | pt[1] << 8, 10800);
  EXPECT_EQ(pt[2] | pt[3] << 8, 10800);
  // Vertex 257 is the last one. Its huge coordinate is held at the largest 16-bit value instead of
  // wrapping round.
  pt = Escher_PropArray_data(v) + 257 * 4;
  EXPECT_EQ(pt[0] | pt[1] << 8, 0xFFFF);
  EXPECT_EQ(b.prop(Drawingml_Prop_fillBooleans), (uint32_t)Drawingml_Fill_On);
}

TEST(DrawingmlEscher, GradientStopsSortAndClamp) {
  Builder b;
  ASSERT_TRUE(Drawingml_Escher_Gradient_create(b.d));
  const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
  ASSERT_TRUE(Drawingml_Escher_Gradient_setStop(b.d, red, 50000));
  ASSERT_TRUE(Drawingml_Escher_Gradient_setStop(b.d, green, 0));
  ASSERT_TRUE(Drawingml_Escher_Gradient_setStop(b.d, blue, 50000));
  ASSERT_TRUE(Drawingml_Escher_Gradient_setStop(b.d, red, 120000));
  ASSERT_TRUE(Drawingml_Escher_Gradient_setStop(b.d, blue, -5));
  const Escher_PropArray *a = b.array(Drawingml_Prop_fillShadeColors);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 5u);
  const unsigned char *s = Escher_PropArray_data(a);
  int32_t pos[5];
  // A stop takes eight bytes: four for the colour, then a 32-bit position. memcpy reads the number
  // without relying on the alignment of the byte array.
  for (int i = 0; i < 5; i++) memcpy(&pos[i], s + i * 8 + 4, 4);
  EXPECT_EQ(pos[0], 0);
  EXPECT_EQ(pos[1], 0);
  EXPECT_EQ(pos[2], 0x8000);
  EXPECT_EQ(pos[3], 0x8000);
  EXPECT_EQ(pos[4], 0x10000);
  EXPECT_EQ(s[1], 255);          // green first (arrived before the clamped blue)
  EXPECT_EQ(s[8 + 2], 255);      // then the clamped blue
  EXPECT_EQ(s[16 + 0], 255);     // the first 50 % stop, red
  EXPECT_EQ(s[24 + 2], 255);     // the second, blue
  // Each fill call below replaces the type and target rectangle left by the one before, while the
  // five stops stay.
  ASSERT_TRUE(Drawingml_Escher_Gradient_setRectFill(b.d, 50000, 50000, 50000, 50000));
  EXPECT_EQ(b.prop(Drawingml_Prop_fillType), 12u);
  EXPECT_EQ(b.prop(Drawingml_Prop_fillToBottom), 0x8000u);
  ASSERT_TRUE(Drawingml_Escher_Gradient_setRadialFill(b.d, 0, 0, 100000, 0));
  EXPECT_EQ(b.prop(Drawingml_Prop_fillType), 13u);
  EXPECT_EQ(b.prop(Drawingml_Prop_fillToBottom), 0x10000u);
  EXPECT_EQ(b.prop(Drawingml_Prop_fillToRight), 0x10000u);
  Edr_Style_Gradient *g = nullptr;
  // The angle is in 60000ths of a degree, so this is 90 degrees.
  ASSERT_TRUE(Drawingml_Escher_Gradient_setLinearFill(b.d, 5400000));
  // This hands out a separate gradient that the caller has to destroy, unlike the arrays read
  // straight from the drawing.
  ASSERT_EQ(Drawingml_Escher_getGradient(&g, b.d), 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->count, 5);
  Edr_Style_Gradient_destroy(g);
}

// A new drawing has no shape for a property to go to. Builder calls report that as false, the text
// call with an error code, and emitting such a drawing counts as success with nothing done.
TEST(DrawingmlEscher, EmptyDrawingsRefuseEveryOperation) {
  Drawingml_EscherDrawing *d = nullptr;
  ASSERT_TRUE(Drawingml_Escher_createDrawing(&d, nullptr));
  EXPECT_FALSE(Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillType, 10));
  EXPECT_FALSE(Drawingml_Escher_setShapeTransformation(d, 1, 1));
  EXPECT_EQ(Drawingml_Escher_setShapeText(d, nullptr, 0, nullptr, 0, 0, 0), Drawingml_Error_BadArgument);
  EXPECT_EQ(Drawingml_Escher_emitDrawing(d, nullptr, nullptr), 0);
  // Destroying clears the caller's pointer, and a null argument is accepted, so cleanup code needs
  // no checks of its own.
  Drawingml_Escher_destroyDrawing(&d);
  EXPECT_EQ(d, nullptr);
  Drawingml_Escher_destroyDrawing(nullptr);
}

/* ---- shape properties through a context ---- */

struct Walked {
  // The context keeps using the OOXML context and the prefix table, so they have to outlive it.
  // They do: the destructor body ends the context before any member is destroyed.
  BareOoxml bare;
  Drawingml_AutoShape *c = nullptr;
  Builder b;
  int feed = -1;
  explicit Walked(const std::string &xml) {
    // A context is refused without a document object, so some non-null address has to be passed.
    EXPECT_TRUE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, (Edr_Object *)&bare, nullptr));
    // The result is kept rather than checked here, so that tests can assert on it themselves.
    feed = FeedContext(c, xml);
    Drawingml_AutoShape_setDataComplete(c);
    // The walk follows the pointer handed back by each call, not the node list itself, because one
    // call may deal with a whole subtree. Starting next at null ends the loop when a call names no
    // successor.
    NodeMngr_Node *n = c->parser.manager.first;
    while (n != nullptr) {
      NodeMngr_Node *next = nullptr;
      Drawingml_getShapeProperties(c, n, b.d, &next);
      n = next;
    }
  }
  ~Walked() { Drawingml_AutoShape_destroyContext(&c); }
};

// The second argument goes beside p:spPr, where the text body, picture fill and style belong.
std::string sp(const std::string &spPr, const std::string &rest = "") {
  return "<p:sp " DML_NS "><p:spPr>" + spPr + "</p:spPr>" + rest + "</p:sp>";
}

// Preset names match in either case, as RECT shows. An unknown name falls back to type 187, the
// same as custom geometry, with its fill switched off. Open figures such as arc and leftBracket
// also have their fill switched off, while the closed ones leave the property unset.
TEST(DrawingmlShapeProperties, PresetsAndTheirFill) {
  const struct {
    const char *prst;
    uint32_t type, fill;
  } cases[] = {{"RECT", 142, 0xDEADBEEF}, {"arc", 18, Drawingml_Fill_Off}, {"noSuchShape", 187, Drawingml_Fill_Off},
               {"leftBracket", 111, Drawingml_Fill_Off}, {"wedgeRoundRectCallout", 186, 0xDEADBEEF}};
  for (const auto &c : cases) {
    Walked w(sp(std::string("<a:prstGeom prst=\"") + c.prst + "\"/>"));
    ASSERT_EQ(w.feed, 0);
    EXPECT_EQ(w.b.s()->shapeType, c.type) << c.prst;
    EXPECT_EQ(w.b.prop(Drawingml_Prop_fillBooleans), c.fill) << c.prst;
  }
}

// One shape carries most of the properties at once, so the checks also show that none of them
// overwrites another. The smaller shapes after it cover cropping, a line without fill and an
// unknown dash.
TEST(DrawingmlShapeProperties, TransformCropLineAndText) {
  Walked w(sp("<a:xfrm rot=\"1800000\" flipH=\"true\"><a:off x=\"914400\" y=\"0\"/><a:ext cx=\"914400\" cy=\"457200\"/>"
              "</a:xfrm><a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val  25000\"/>"
              "<a:gd name=\"adj2\" fmla=\"*/ 1 2 3\"/></a:avLst></a:prstGeom>"
              "<a:ln w=\"12700\" cap=\"sq\"><a:prstDash val=\"lgDashDotDot\"/><a:miter/>"
              "<a:headEnd type=\"triangle\" w=\"lg\" len=\"sm\"/><a:tailEnd type=\"none\"/></a:ln>",
              "<p:txBody><a:bodyPr anchor=\"ctr\" lIns=\"0\" wrap=\"none\" vert=\"vert270\">"
              "<a:normAutofit fontScale=\"62500\" lnSpcReduction=\"20000\"/></a:bodyPr></p:txBody>"));
  ASSERT_EQ(w.feed, 0);
  // 1800000 / 60000 is 30 degrees, and the horizontal flip turns that into 330.
  EXPECT_EQ((int32_t)w.b.prop(Drawingml_Prop_rotation), 330 << 16);
  EXPECT_TRUE(w.b.s()->flags & Escher_ShapeFlag_FlipH);
  EXPECT_EQ(w.b.s()->x, 0x10000);
  EXPECT_EQ(w.b.s()->height, 0x8000);
  EXPECT_EQ(w.b.prop(327), 25000u); // roundRect's adj
  // The second guide is a formula and not a plain "val" constant, so no adjustment is stored for
  // it.
  EXPECT_EQ(w.b.prop(328), 0xDEADBEEFu);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineWidth), 12700u);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineEndCapStyle), 1u);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineDashing), 10u);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineJoinStyle), 2u);
  // The head end of a line is its start here, and the tail end is its end.
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineStartArrowhead), 5u);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineStartArrowWidth), 2u);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineStartArrowLength), 0u);
  // An arrowhead of type none is stored as 0 rather than left out, so it can override a default.
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineEndArrowhead), 0u);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_anchorText), 2u);
  // An inset of 0 has to be stored too, since an absent one would mean the default margin.
  EXPECT_EQ(w.b.prop(Drawingml_Prop_dxTextLeft), 0u);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_WrapText), (uint32_t)Drawingml_WrapText_None);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_txflTextFlow), 2u);
  // Scales are percentages in 16.16, so 62500 becomes 62.5 * 65536. The line spacing is stored as
  // what remains after the reduction: 100 - 20 = 80 percent.
  EXPECT_EQ(w.b.prop(Drawingml_Prop_scaleText), (uint32_t)(62.5 * 65536));
  EXPECT_EQ(w.b.prop(Drawingml_Prop_lineSpacing), (uint32_t)(80 * 65536));

  // Both spellings of a percentage, 25000 and 25%, mean a quarter: 65536 / 4 = 16384.
  Walked crop(sp("", "<p:blipFill><a:blip/><a:srcRect l=\"25000\" r=\"25%\"/></p:blipFill>"));
  EXPECT_EQ(crop.b.prop(Drawingml_Prop_cropFromLeft), 16384u);
  EXPECT_EQ(crop.b.prop(Drawingml_Prop_cropFromRight), 16384u);
  // A line without fill is switched off and its width is not stored, even though the attribute is
  // present.
  Walked noLine(sp("<a:ln w=\"5000\"><a:noFill/></a:ln>"));
  EXPECT_EQ(noLine.b.prop(Drawingml_Prop_lineBooleans), (uint32_t)Drawingml_Line_Off);
  EXPECT_EQ(noLine.b.prop(Drawingml_Prop_lineWidth), 0xDEADBEEFu);
  // An unknown dash name still gives a dashed line, style 1, and not a solid one.
  Walked dashes(sp("<a:ln><a:prstDash val=\"wavy\"/></a:ln>"));
  EXPECT_EQ(dashes.b.prop(Drawingml_Prop_lineDashing), 1u);
}

// a:tile makes a picture fill a texture, with its scale (16.16) and
// offset (EMU); a stretched picture is no texture.
TEST(DrawingmlShapeProperties, TiledPictureFillsAreTextures) {
  // The scales are 16.16 factors: 50000 is half, 0x8000, and 200000 is double, 0x20000. The
  // offsets are passed on unchanged and may be negative.
  Walked tile(sp("<a:blipFill><a:blip/><a:tile tx=\"12700\" ty=\"-5\" sx=\"50000\" sy=\"200000\"/></a:blipFill>"));
  EXPECT_EQ(tile.b.prop(Drawingml_Prop_fillType), 2u);
  EXPECT_EQ(tile.b.prop(Drawingml_Prop_fillWidth), 0x8000u);
  EXPECT_EQ(tile.b.prop(Drawingml_Prop_fillHeight), 0x20000u);
  EXPECT_EQ(tile.b.prop(Drawingml_Prop_fillOriginX), 12700u);
  EXPECT_EQ((int32_t)tile.b.prop(Drawingml_Prop_fillOriginY), -5);
  // The tile element alone makes the fill a texture. Scales that are not given stay unset.
  Walked bare(sp("", "<p:blipFill><a:blip/><a:tile/></p:blipFill>"));
  EXPECT_EQ(bare.b.prop(Drawingml_Prop_fillType), 2u);
  EXPECT_EQ(bare.b.prop(Drawingml_Prop_fillWidth), 0xDEADBEEFu);
  Walked stretch(sp("", "<p:blipFill><a:blip/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"));
  EXPECT_EQ(stretch.b.prop(Drawingml_Prop_fillType), 0xDEADBEEFu);
}

// The shared text stops inside an open path, so that each case can finish it with or without
// a:close. That one element decides whether the shape is filled.
TEST(DrawingmlShapeProperties, CustomGeometryFillsOnlyWhenClosed) {
  const std::string open = "<a:custGeom><a:pathLst><a:path w=\"100\" h=\"100\"><a:moveTo><a:pt x=\"0\" y=\"0\"/>"
                           "</a:moveTo><a:lnTo><a:pt x=\"100\" y=\"-5\"/></a:lnTo><a:arcTo wR=\"5\" hR=\"5\" "
                           "stAng=\"0\" swAng=\"5400000\"/><a:quadBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/>"
                           "</a:quadBezTo><a:cubicBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/><a:pt x=\"3\" "
                           "y=\"3\"/></a:cubicBezTo>";
  Walked w(sp(open + "</a:path></a:pathLst></a:custGeom>"));
  EXPECT_EQ(w.b.s()->shapeType, 187u);
  EXPECT_EQ(w.b.prop(Drawingml_Prop_fillBooleans), (uint32_t)Drawingml_Fill_Off);
  const Escher_PropArray *v = w.b.array(Drawingml_Prop_pVertices);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->count, 5u); // move, line and the cubic's three points; arcs and quadratics are passed over
  const unsigned char *p = Escher_PropArray_data(v) + 4;
  EXPECT_EQ(p[2] | p[3] << 8, 0); // a negative y reads as 0
  Walked closed(sp(open + "<a:close/></a:path></a:pathLst></a:custGeom>"));
  EXPECT_EQ(closed.b.prop(Drawingml_Prop_fillBooleans), (uint32_t)Drawingml_Fill_On);
  // A path that is not to be stroked adds no vertices at all.
  Walked noStroke(sp("<a:custGeom><a:pathLst><a:path w=\"10\" h=\"10\" stroke=\"0\"><a:moveTo><a:pt x=\"1\" "
                     "y=\"1\"/></a:moveTo></a:path></a:pathLst></a:custGeom>"));
  EXPECT_EQ(noStroke.b.array(Drawingml_Prop_pVertices), nullptr);
}

// The colour of a style reference counts only together with its index. An index of 0 means no
// fill, so the fill colour stays unset in both runs although one is given.
TEST(DrawingmlShapeProperties, StyleReferencesNeedTheirIndex) {
  HandTheme t;
  const std::string style = "<p:style><a:lnRef idx=\"1\"><a:srgbClr val=\"112233\"/></a:lnRef><a:fillRef idx=\"0\">"
                            "<a:srgbClr val=\"445566\"/></a:fillRef><a:fontRef idx=\"minor\"><a:srgbClr "
                            "val=\"778899\"/></a:fontRef></p:style>";
  struct Run {
    Walked *w;
  };
  BareOoxml bare;
  for (int missing = 0; missing < 2; missing++) {
    std::string s = style;
    // Cuts out the eight characters of the line reference's index, the leading space included.
    if (missing) s.replace(s.find(" idx=\"1\""), 8, "");
    Drawingml_AutoShape *c = nullptr;
    ASSERT_TRUE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, (Edr_Object *)&bare, &t.theme));
    ASSERT_EQ(FeedContext(c, sp("", s)), 0);
    Builder b;
    NodeMngr_Node *next = nullptr;
    // One call on the root element covers the whole shape, its style included, so there is no loop
    // here.
    Drawingml_getShapeProperties(c, c->parser.manager.first, b.d, &next);
    EXPECT_EQ(Drawingml_Escher_getShapeProperty(b.d, Drawingml_Prop_fillColor), nullptr);
    EXPECT_EQ(Drawingml_Escher_getShapeProperty(b.d, Drawingml_Prop_lineColor) != nullptr, missing == 0);
    // The font reference keeps its index in both runs. It loses its colour in the second because
    // it comes after the broken line reference, which ends the reading of the style.
    EXPECT_EQ(Drawingml_Escher_getShapeProperty(b.d, Drawingml_Prop_fontColor) != nullptr, missing == 0);
    Drawingml_AutoShape_destroyContext(&c);
  }
}

// A gradient stop whose scheme colour the theme cannot resolve drops the
// gradient and frees the stop's colour transforms.
TEST(DrawingmlShapeProperties, UnresolvedGradientStopsFreeTheirColours) {
  HandTheme t;
  t.theme.colourCount = 2; // dk1 and lt1 only: accent1 has no colour
  BareOoxml bare;
  // A walk creates and releases everything it uses, so allocated memory should be level after it.
  // An ASSERT in here returns from the lambda alone, not from the test.
  auto walk = [&](const char *stops) {
    Drawingml_AutoShape *c = nullptr;
    ASSERT_TRUE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, (Edr_Object *)&bare, &t.theme));
    ASSERT_EQ(FeedContext(c, sp(std::string("<a:gradFill><a:gsLst>") + stops + "</a:gsLst><a:lin ang=\"0\"/></a:gradFill>")), 0);
    {
      // The inner block ends the drawing before its context is destroyed.
      Builder b;
      NodeMngr_Node *next = nullptr;
      Drawingml_getShapeProperties(c, c->parser.manager.first, b.d, &next);
    }
    Drawingml_AutoShape_destroyContext(&c);
  };
  // The first case fails on its first stop. The second fails after a good stop was taken, so the
  // gradient is already partly built when it is dropped.
  const char *const cases[] = {
      "<a:gs pos=\"0\"><a:schemeClr val=\"accent1\"><a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/></a:schemeClr></a:gs>",
      "<a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"accent2\">"
      "<a:tint val=\"5000\"/></a:schemeClr></a:gs>",
  };
  for (const char *stops : cases) {
    walk(stops); // the first walk may fill lasting tables
    // Measured after the warm-up walk, so that any growth from here on comes from the second walk
    // alone.
    size_t before = Pal_Mem_Test_allocatedBytes();
    walk(stops);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before) << stops;
  }
}

// A circle path fills with a radial gradient about the fill-to rectangle's
// centre, a rectangle path with a square one (a circle path drew as a
// square gradient, and a rectangle path as a radial one).
TEST(DrawingmlShapeProperties, PathGradientsTakeTheirShapes) {
  HandTheme t;
  BareOoxml bare;
  const struct {
    const char *path;
    int shape;
  } cases[] = {{"circle", Edr_Style_Gradient_Radial}, {"rect", Edr_Style_Gradient_Square}};
  for (const auto &k : cases) {
    Drawingml_AutoShape *c = nullptr;
    ASSERT_TRUE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, (Edr_Object *)&bare, &t.theme));
    ASSERT_EQ(FeedContext(c, sp(std::string("<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FFFFFF\"/></a:gs>"
                                            "<a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst>"
                                            "<a:path path=\"") +
                                k.path +
                                "\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>"
                                "</a:gradFill>")),
              0);
    // The root is p:sp and its first child is p:spPr, the element whose gradient is wanted.
    NodeMngr_Node *spPr = c->parser.manager.first->children[0];
    Edr_Style_Gradient *g = nullptr;
    ASSERT_EQ(Drawingml_Autoshape_getGradientFill(&g, &bare.ooxml, spPr, &t.theme), 0) << k.path;
    ASSERT_NE(g, nullptr) << k.path;
    EXPECT_EQ(g->shape, k.shape) << k.path;
    if (k.shape == Edr_Style_Gradient_Radial) {
      // For a radial gradient the first two numbers are its centre, in 16.16 fractions of the
      // shape. Insets of 50 % on all sides shrink the target to the midpoint, 0x8000.
      EXPECT_EQ(g->geometry[0], 0x8000);
      EXPECT_EQ(g->geometry[1], 0x8000);
    }
    ASSERT_EQ(g->count, 2) << k.path;
    EXPECT_EQ(g->stops[0].color.r, 255) << k.path; // white at the centre
    EXPECT_EQ(g->stops[1].color.r, 0) << k.path;
    // The gradient belongs to the caller and is released separately from the context.
    Edr_Style_Gradient_destroy(g);
    Drawingml_AutoShape_destroyContext(&c);
  }
}

/* ---- contexts ---- */

TEST(DrawingmlContext, StatesRefuseOutOfOrderEvents) {
  BareOoxml bare;
  Drawingml_AutoShape *c = nullptr;
  EXPECT_FALSE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, nullptr, nullptr));
  ASSERT_TRUE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, (Edr_Object *)&bare, nullptr));
  // An end element before any start is refused, and the refusal leaves the state as it was, so the
  // context can still be fed below.
  EXPECT_EQ(Drawingml_AutoShape_addEndElement(c), Drawingml_Error_BadState);
  EXPECT_EQ(c->state, Drawingml_State_New);
  // The return value tells whether a whole drawing has been read: 0 before any element, 1 once the
  // root has been closed.
  EXPECT_EQ(Drawingml_AutoShape_setDataComplete(c), 0);
  ASSERT_EQ(FeedContext(c, "<a:graphic " DML_NS "><a:graphicData uri=\"http://schemas.openxmlformats.org/"
                           "drawingml/2006/chart\"><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/"
                           "2006/chart\" r:id=\"rId3\"/></a:graphicData></a:graphic>"),
            0);
  EXPECT_EQ(Drawingml_AutoShape_setDataComplete(c), 1);
  static const char *const none[] = {nullptr};
  // After completion the tree is fixed and further elements are refused.
  EXPECT_EQ(Drawingml_AutoShape_addStartElement(c, "a:sp", (const char **)none), Drawingml_Error_BadState);
  // The type is the uri of graphicData. The call takes an array of contexts with its length, so a
  // single context is passed by address with 1, and a length of 0 gives null.
  EXPECT_STREQ(Drawingml_AutoShape_getDrawingType(&c, 1), "http://schemas.openxmlformats.org/drawingml/2006/chart");
  EXPECT_EQ(Drawingml_AutoShape_getDrawingType(&c, 0), nullptr);
  EXPECT_EQ(Drawingml_AutoShape_setPageNumber(c, 0), Drawingml_Error_BadArgument);
  EXPECT_EQ(Drawingml_AutoShape_registerServiceHandler(c, 2, nullptr, nullptr), Drawingml_Error_BadArgument);
  EXPECT_EQ(Drawingml_AutoShape_setBoundingBox(c, nullptr), Error_MissingArgument);
  // Events without a context give an error code, so a caller can pass the result on unchecked.
  EXPECT_EQ(Drawingml_AutoShape_addStartElement(nullptr, "a:sp", (const char **)none), Drawingml_Error_BadArgument);
  Drawingml_AutoShape_destroyContext(&c);
  EXPECT_EQ(c, nullptr);
}

// A group and the shape inside it both have a transform. Only the outer one places the drawing on
// its sheet, while the inner one counts in the group's own coordinates and must stay as it is.
TEST(DrawingmlContext, SetXfrmRewritesTopLevelTransformsOnly) {
  BareOoxml bare;
  Drawingml_AutoShape *c = nullptr;
  ASSERT_TRUE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, (Edr_Object *)&bare, nullptr));
  ASSERT_EQ(FeedContext(c, "<xdr:grpSp " DML_NS "><xdr:grpSpPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" "
                           "cy=\"4\"/></a:xfrm></xdr:grpSpPr><xdr:sp><xdr:spPr><a:xfrm><a:off x=\"5\" y=\"6\"/>"
                           "<a:ext cx=\"7\" cy=\"8\"/></a:xfrm></xdr:spPr></xdr:sp></xdr:grpSp>"),
            0);
  // The box is left, top, right and bottom in 16.16 inches, while the XML wants a corner and a
  // size in EMU. The width is 0x40000 - 0x10000, three inches or 2743200, and the height is
  // 0x38000 - 0x20000, one and a half inches or 1371600.
  const int32_t box[4] = {0x10000, 0x20000, 0x40000, 0x38000};
  ASSERT_EQ(Drawingml_AutoShape_setXfrm(c, box), 0);
  // The parser collects the transforms in document order, so the group's comes first.
  NodeMngr_Node *first = (NodeMngr_Node *)c->parser.collected.items[0];
  NodeMngr_Node *second = (NodeMngr_Node *)c->parser.collected.items[1];
  EXPECT_STREQ(Drawingml_attr(first->children[0], "x"), "914400");
  EXPECT_STREQ(Drawingml_attr(first->children[0], "y"), "1828800");
  EXPECT_STREQ(Drawingml_attr(first->children[1], "cx"), "2743200");
  EXPECT_STREQ(Drawingml_attr(first->children[1], "cy"), "1371600");
  EXPECT_STREQ(Drawingml_attr(second->children[0], "x"), "5");
  // The position may be negative: -0x8000 is half an inch to the left, -457200.
  const int32_t left[4] = {-0x8000, 0, 0, 0};
  ASSERT_EQ(Drawingml_AutoShape_setXfrm(c, left), 0);
  EXPECT_STREQ(Drawingml_attr(first->children[0], "x"), "-457200");
  Drawingml_AutoShape_destroyContext(&c);
}

TEST(DrawingmlContext, HostileDrawingsEndWithACode) {
  BareOoxml bare;
  Drawingml_AutoShape *c = nullptr;
  // Too many elements: refused with 1 once past the budget.
  ASSERT_TRUE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, (Edr_Object *)&bare, nullptr));
  std::string many = "<p:sp " DML_NS ">";
  // Together with the root this is one element more than the budget allows.
  for (int i = 0; i < Drawingml_AutoShape_MaxNodes; i++) many += "<a:t/>";
  many += "</p:sp>";
  // FeedContext keeps the first error and ignores the events after it, so the code seen here is
  // that of the element that went over the limit.
  EXPECT_EQ(FeedContext(c, many), Error_OutOfMemory);
  Drawingml_AutoShape_destroyContext(&c);
  // A document type is refused before anything is declared.
  ASSERT_TRUE(Drawingml_AutoShape_createContext(&c, &bare.ooxml, bare.prefixes, nullptr, (Edr_Object *)&bare, nullptr));
  EXPECT_EQ(FeedContext(c, "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><p:sp " DML_NS ">&a;</p:sp>"), Ooxml_Error_Parse);
  Drawingml_AutoShape_destroyContext(&c);
}

/* ---- date fields ---- */

std::u16string dateText(const char *type, const char *lang, int y, int mo, int d, int wd, int h, int mi, int s) {
  // Builds a field element with its cached text "x". Without a language there is no a:rPr at all,
  // which selects the default formats.
  std::string xml = std::string("<a:fld " DML_NS " type=\"") + type + "\">" +
                    (lang != nullptr ? std::string("<a:rPr lang=\"") + lang + "\"/>" : "") + "<a:t>x</a:t></a:fld>";
  Dom dom(xml);
  Pal_tm tm = {};
  // The time record counts years from 1900 and months from 0. The weekday, with Sunday as 0, is
  // not worked out from the date, so callers have to pass the right one.
  tm.year = y - 1900, tm.mon = mo - 1, tm.mday = d, tm.wday = wd, tm.hour = h, tm.min = mi, tm.sec = s;
  uint16_t *out = nullptr;
  std::u16string r;
  // A result other than 1 leaves the text empty, which is how callers recognise a type without a
  // format.
  if (DrawingML_getDateFormat(dom.root(), &tm, type, &out) == 1)
    for (uint16_t *u = out; *u != 0; u++) r += (char16_t)*u;
  // The text is allocated for the caller. The pointer starts as null, and it is released on both
  // paths.
  Pal_Mem_free(out);
  return r;
}

TEST(DrawingmlDate, FormatsByNumberAndLanguage) {
  // Single-digit days and hours are padded with a space, which explains the leading blanks and the
  // double space before 3:04. Japanese years count from the start of the era: 2013 - 1988 = 25.
  const struct {
    const char *type, *lang;
    std::u16string expect;
  } cases[] = {
      {"datetime1", nullptr, u"05/07/2013"},
      {"datetime2", "en-US", u"Tuesday, May 07, 2013"},
      {"datetime5", nullptr, u" 7-May-13"},
      {"datetime8", nullptr, u"05/07/2013  3:04 PM"},
      {"datetime13", nullptr, u" 3:04:05 PM"},
      {"datetime14", nullptr, u"05/07/2013"},
      {"datetime3", "ja-JP", u"平成  25年 5月 7日"},
      {"datetime12", "ja-JP", u"15時04分"},
      {"datetime2", "ja-JP", u"2013年 5月 7日(火)"},
      {"datetime3", "zh-CN", u"2013年 5月 7日星期二"},
      {"datetime4", "zh-CN", u"2013年 5月 7日"},
      {"datetime12", "zh-CN", u"下午 3时 4分"},
  };
  for (const auto &c : cases) {
    std::u16string got = dateText(c.type, c.lang, 2013, 5, 7, 2, 15, 4, 5);
    // 時 is the hour unit in both Asian columns.
    std::u16string expect = c.expect;
    // Applied to the expected text alone, so a row may be written with either form of the
    // character.
    for (char16_t &u : expect)
      if (u == u'时') u = u'時';
    EXPECT_TRUE(got == expect) << c.type << " " << (c.lang ? c.lang : "");
  }
  // The twelve-hour clock has no hour 0: noon is 12 PM, and five past midnight is 12:05 AM.
  EXPECT_TRUE(dateText("datetime12", nullptr, 2013, 5, 7, 2, 12, 30, 0) == u"12:30 PM");
  EXPECT_TRUE(dateText("datetime12", nullptr, 2013, 5, 7, 2, 0, 5, 0) == u"12:05 AM");
  // The era changes on 1 May 2019, so the day before is still year 31 of the old one (2019 -
  // 1988), and that day itself is in year 1 of the new one.
  EXPECT_TRUE(dateText("datetime6", "ja-JP", 2019, 5, 1, 3, 0, 0, 0) == u"令和   1年 5月");
  EXPECT_TRUE(dateText("datetime6", "ja-JP", 2019, 4, 30, 2, 0, 0, 0) == u"平成  31年 4月");
  // The type needs its number: plain "datetime" has no format.
  EXPECT_TRUE(dateText("datetime", nullptr, 2013, 5, 7, 2, 0, 0, 0).empty());
}

/* ---- keyword maps ---- */

TEST(DrawingmlEnums, KeywordsMapBothWays) {
  // Keywords are looked up per property and match exactly, letter case included, unlike preset
  // shape names. Towards the style values 0 means no match, and towards keywords null does.
  EXPECT_EQ(Drawingml_Enums_toEdr(Edr_StyleP_KeldaUnderlineType, "sng"), Edr_StyleV_Underline);
  EXPECT_EQ(Drawingml_Enums_toEdr(Edr_StyleP_KeldaUnderlineType, "Sng"), 0);
  EXPECT_EQ(Drawingml_Enums_toEdr(Edr_StyleP_ListStyleType, "arabicPeriod"), Edr_StyleV_ArabicPeriod);
  // A keyword of one property is not found under another, and colours have no keyword map at all.
  EXPECT_EQ(Drawingml_Enums_toEdr(Edr_StyleP_Color, "sng"), 0);
  EXPECT_STREQ(Drawingml_Enums_fromEdr(Edr_StyleP_ListStyleType, Edr_StyleV_RomanUcPeriod), "romanUcPeriod");
  EXPECT_STREQ(Drawingml_Enums_fromEdr(Edr_StyleP_KeldaUnderlineType, Edr_StyleV_None), "none");
  // Bold is a style value but not a list style, so there is no keyword for it.
  EXPECT_EQ(Drawingml_Enums_fromEdr(Edr_StyleP_ListStyleType, Edr_StyleV_Bold), nullptr);
}

TEST(DrawingmlTags, NamesResolveThroughTheSharedTables) {
  const Drawingml_Tags *t = Drawingml_tags();
  EXPECT_EQ(Ooxml_TagId_slot(t->A_srgbClr), (uint32_t)Ooxml_Slot_DrawingMain);
  EXPECT_STREQ(Drawingml_tagName(t->A_prstGeom), "prstGeom");
  EXPECT_STREQ(Drawingml_tagName(t->P_txBody), "txBody");
  EXPECT_STREQ(Drawingml_tagName(t->LC_lockedCanvas), "lockedCanvas");
  // Unknown names give a fixed tag, so callers can compare it without checking for an error first.
  EXPECT_EQ(Drawingml_tagOf(Ooxml_Slot_DrawingMain, "noSuchName"), Ooxml_TagId_Unknown);
}

// Every name of every slot's table finds its own slot and place, and only
// there: a name of another slot's table, or a name one letter longer or
// shorter, is found when that slot's table holds it and unknown otherwise.
TEST(DrawingmlTags, EveryNameOfEveryTableFindsItsOwnPlace) {
  // A plain search through the table, used as the yardstick for the real lookup. It takes the
  // first match, so a name listed twice in one table would show up as a difference.
  auto holds = [](int slot, const std::string &name) -> int64_t {
    const Ooxml_NameTable &t = Ooxml_nameTables[slot];
    for (uint32_t i = 0; i < t.count; i++)
      if (name == t.names[i]) return Ooxml_TagId_make(slot, i);
    return Ooxml_TagId_Unknown;
  };
  int checked = 0;
  for (int slot = 0; slot < Ooxml_Slot_Count; slot++) {
    const Ooxml_NameTable &t = Ooxml_nameTables[slot];
    for (uint32_t i = 0; i < t.count; i++) {
      ASSERT_EQ(Drawingml_tagOf(slot, t.names[i]), Ooxml_TagId_make(slot, i)) << slot << " " << t.names[i];
      std::string name = t.names[i];
      // Near misses catch a lookup that compares only a prefix or a hash. Some of them are real
      // names themselves, so the expected result comes from the yardstick and is not assumed to be
      // unknown.
      for (const std::string &other : {name + "x", name.substr(0, name.size() - 1)})
        EXPECT_EQ(Drawingml_tagOf(slot, other.c_str()), holds(slot, other)) << slot << " " << other;
      // The same name is tried in the table seven slots on, wrapping round after the last. Common
      // names occur in several tables, so it may be found there, but at that table's own place.
      int elsewhere = (slot + 7) % Ooxml_Slot_Count;
      EXPECT_EQ(Drawingml_tagOf(elsewhere, t.names[i]), holds(elsewhere, name)) << elsewhere << " " << name;
      checked++;
    }
  }
  // Empty tables would let the loops pass without checking anything, so a minimum number of names
  // is required.
  EXPECT_GT(checked, 1000);
  // Slots just outside the range at either end, and an empty name, give the unknown tag instead of
  // reading beyond the tables.
  EXPECT_EQ(Drawingml_tagOf(-1, "sp"), Ooxml_TagId_Unknown);
  EXPECT_EQ(Drawingml_tagOf(Ooxml_Slot_Count, "sp"), Ooxml_TagId_Unknown);
  EXPECT_EQ(Drawingml_tagOf(Ooxml_Slot_DrawingMain, ""), Ooxml_TagId_Unknown);
}

} // namespace

