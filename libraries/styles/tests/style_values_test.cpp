// Typed style values: colour transforms, standard colours, gradients,
// palettes, tab stops, columns, and the debug dump of properties.
#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_dump.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Writes the channels as decimal text such as "127,0,0,255", so that a failed comparison shows the
// four values at once.
std::string rgba(const Edr_Style_Color &c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

TEST(StyleValues, ColourTransformsFollowTheArithmeticAndHueWraps) {
  // Hue amounts count 60000 to the degree: 21600000 is the full circle, so third is 7200000, or
  // 120 degrees.
  const int32_t third = 21600000 / 3;
  // Colours are packed as 0xRRGGBBAA, and percentages are scaled so that 100000 is 100 %. LumMod
  // 50000 halves the lightness of red from 0.5 to 0.25, which leaves 127 in the red channel. The
  // row with kind 99 pins down that an unknown transform leaves the colour as it was.
  struct Case {
    uint32_t from;
    int32_t kind, amount;
    const char *expected;
  } cases[] = {
      {0xFF0000FF, Edr_Style_CT_LumMod, 50000, "127,0,0,255"},
      {0xFF0000FF, Edr_Style_CT_Complement, 0, "0,255,255,255"},
      // Tints and shades mix with white and black in linear light: a 75 %
      // tint of black is mid grey, a 30 % shade of mid blue keeps some blue.
      {0xFF0000FF, Edr_Style_CT_Tint, 50000, "255,188,188,255"},
      {0x000000FF, Edr_Style_CT_Tint, 75000, "137,137,137,255"},
      {0x4F81BDFF, Edr_Style_CT_Shade, 30000, "42,73,109,255"},
      {0x4F81BDFF, Edr_Style_CT_Shade, 100000, "79,129,189,255"},
      {0xFF0000FF, Edr_Style_CT_AlphaOff, -50000, "255,0,0,128"},
      {0xFF0000FF, Edr_Style_CT_HueOff, third, "0,255,0,255"},
      // Across 360 degrees the hue goes round: blue + 240 degrees is green.
      {0x0000FFFF, Edr_Style_CT_HueOff, 2 * third, "0,255,0,255"},
      {0x00FF00FF, Edr_Style_CT_HueOff, -2 * third, "0,0,255,255"},
      {0x336699FF, Edr_Style_CT_Inverse, 0, "204,153,102,255"},
      {0x336699FF, Edr_Style_CT_Gray, 0, "102,102,102,255"},
      {0x336699FF, Edr_Style_CT_Red, 100000, "255,102,153,255"},
      {0x336699FF, Edr_Style_CT_Gamma, 50000, "51,102,153,255"},
      {0x336699FF, 99, 50000, "51,102,153,255"},
      // Grey has hue 0: half saturation makes it a dull red.
      {0x808080FF, Edr_Style_CT_SatOff, 50000, "191,64,64,255"},
  };
  for (const Case &c : cases) {
    Edr_Style_Color col;
    // The colour is unpacked afresh for each row because the transform works in place: 0x336699FF
    // becomes 51,102,153,255 before the arithmetic starts.
    Edr_Style_Color_setRgba(&col, c.from);
    Edr_Style_Color_transform(&col, c.kind, c.amount);
    EXPECT_EQ(rgba(col), c.expected) << Edr_Style_ColorTransform_name(c.kind) << " on " << std::hex << c.from;
  }
  // A _Color property applies a transform at once.
  Edr_Style_Property p;
  // p is uninitialised stack memory at this point, so it is cleared before a setter works on it.
  Edr_Style_clearProperty(&p);
  const uint8_t red[4] = {255, 0, 0, 255};
  Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, red);
  EXPECT_EQ(Edr_Style_addColorTransform(&p, Edr_Style_CT_Inverse, 0), 0);
  // A colour property keeps its value inline in the bytes of the union, so the transformed colour
  // can be read straight from there.
  EXPECT_EQ(rgba(*(const Edr_Style_Color *)p.value.bytes), "0,255,255,255");
  // The null extra pointer shows that the transform left nothing attached to the property for
  // later.
  EXPECT_EQ(p.extra.p, nullptr);
}

TEST(StyleValues, StandardColoursGradientLimitsAndRecordEquality) {
  Edr_Style_Color c;
  Edr_Style_setStandardColor(&c, 10);
  EXPECT_EQ(rgba(c), "255,165,0,255");
  // The lookup works in reverse too: the channels 255,165,0 lead back to index 10.
  EXPECT_EQ(Edr_Style_getStandardColor(&c), 10);
  Edr_Style_Color_setRgba(&c, 0x010203FF);
  // 17 is the answer when no standard colour matches, here for 1,2,3, and a null colour gets the
  // same answer.
  EXPECT_EQ(Edr_Style_getStandardColor(&c), 17);
  EXPECT_EQ(Edr_Style_getStandardColor(nullptr), 17);
  // Used as an input, 17 clears the four channels, alpha included, instead of choosing a visible
  // colour.
  Edr_Style_setStandardColor(&c, 17);
  EXPECT_EQ(Edr_Style_Color_getRgba(&c), 0u) << "transparent";

  Edr_Style_Gradient *g = nullptr;
  // The two counts just outside the permitted range of 2 to 20 stops are refused; the creations
  // below take both ends of that range.
  for (int32_t n : {1, 21}) EXPECT_EQ(Edr_Style_Gradient_create(&g, n), Edr_Style_Error_GradientStops) << n;
  ASSERT_EQ(Edr_Style_Gradient_create(&g, 2), 0);
  Edr_Style_Gradient_destroy(g);
  ASSERT_EQ(Edr_Style_Gradient_create(&g, 20), 0);
  Edr_Style_GradientStop stop = {};
  // Positions are 16.16 fixed point, so 0x18000 is 1.5, deliberately past the end of the gradient
  // at 1.0 (0x10000).
  stop.position = 0x18000;
  // With 20 stops the valid indexes are 0 to 19, so 20 and -1 lie one step outside at either end.
  EXPECT_EQ(Edr_Style_GradientStops_fill(g, 20, &stop), Edr_Style_Error_GradientIndex);
  EXPECT_EQ(Edr_Style_GradientStops_fill(g, -1, &stop), Edr_Style_Error_GradientIndex);
  ASSERT_EQ(Edr_Style_GradientStops_fill(g, 19, &stop), 0);
  // The fill accepted the stop but clamped its position from 1.5 to 1.0.
  EXPECT_EQ(g->stops[19].position, 0x10000);
  Edr_Style_Gradient *copy = nullptr;
  ASSERT_EQ(Edr_Style_Gradient_copy(&copy, g), 0);
  EXPECT_EQ(Edr_Style_Gradient_compare(copy, g), 0);
  // Changing a stop in the copy must not reach g. If both shared one stop array, the comparison
  // below would still give 0.
  copy->stops[3].kind = 1;
  EXPECT_GT(Edr_Style_Gradient_compare(copy, g), 0) << "a plain stop orders before an index stop";
  copy->stops[3].kind = 0;
  Edr_Style_Gradient_destroy(copy);
  Edr_Style_Gradient_destroy(g);

  Edr_Style_Palette *a = nullptr, *b = nullptr;
  ASSERT_EQ(Edr_Style_Palette_create(&a, 2), 0);
  ASSERT_EQ(Edr_Style_Palette_create(&b, 2), 0);
  // Alpha 0 is chosen because a palette stores opaque colours: the fill keeps 1,2,3 but puts 255
  // in place of the alpha, as checked below.
  Edr_Style_Color seeThrough = {1, 2, 3, 0};
  Edr_Style_Palette_fill(a, 0, &seeThrough);
  Edr_Style_Palette_fill(b, 0, &seeThrough);
  Edr_Style_Palette_fill(a, 2, &seeThrough); // outside: ignored
  EXPECT_EQ(a->colors[0].a, 255);
  // Only a was given the fill at index 2, so equality also shows that it changed nothing that the
  // comparison looks at.
  EXPECT_TRUE(Edr_Style_Palette_equal(a, b));
  // The call receives the address of the pointer and is thus able to replace the palette, so a
  // must be read again afterwards and not through an older alias.
  Edr_Style_Palette_SetName(&a, "Office");
  EXPECT_LT(Edr_Style_Palette_compare(b, a), 0) << "an unnamed palette orders first";
  Edr_Style_Palette_SetName(&b, "Office");
  EXPECT_TRUE(Edr_Style_Palette_equal(a, b));
  Edr_Style_Palette_destroy(a);
  Edr_Style_Palette_destroy(b);

  Edr_Style_Columns *x = nullptr, *y = nullptr;
  ASSERT_EQ(Edr_Style_Columns_create(&x, 2, Edr_Style_Columns_EqualSpacing, 0x10000), 0);
  ASSERT_EQ(Edr_Style_Columns_create(&y, 2, Edr_Style_Columns_EqualSpacing, 0x10000), 0);
  Edr_Style_Column col = {0x8000, 0x1000};
  Edr_Style_Columns_fill(x, 1, &col);
  Edr_Style_Columns_fill(y, 1, &col);
  EXPECT_TRUE(Edr_Style_Columns_equal(x, y));
  // Just the spacing of column 1 changes, from 0x1000 to 0x2000. Equality therefore has to look at
  // the single columns even when the set was created with equal spacing.
  col.spacing = 0x2000;
  Edr_Style_Columns_fill(y, 1, &col);
  EXPECT_FALSE(Edr_Style_Columns_equal(x, y)) << "one column's spacing differs";
  Edr_Style_Column out;
  // out is uninitialised and index 5 is beyond the two columns, so the zero width below must have
  // been written by the call.
  Edr_Style_Columns_getColumn(y, 5, &out);
  EXPECT_EQ(out.width, 0);
  Edr_Style_Columns_destroy(x);
  Edr_Style_Columns_destroy(y);

  Edr_Style_Tabstops *t = nullptr;
  ASSERT_EQ(Edr_Style_Tabstops_create(&t, 1), 0);
  t->stops[0].flags = 0xC0; // bits the fill leaves alone
  // The fill replaces the low six flag bits and keeps the top two. Starting from 0xC0, filling
  // with 0xFF gives 0xFF; filling with 3 then clears the other low bits and gives 0xC3.
  Edr_Style_Tabstop e = {0x10000, 0xFF, {0, 0, 0}};
  Edr_Style_Tabstops_fill(t, 0, &e);
  EXPECT_EQ(t->stops[0].flags, 0xFF);
  e.flags = 3;
  Edr_Style_Tabstops_fill(t, 0, &e);
  EXPECT_EQ(t->stops[0].flags, 0xC3);
  Edr_Style_Tabstops_destroy(t);
}

std::string captured;
// Appends instead of assigning, so that a dump which arrives in several pieces is still collected
// whole.
void capture(const char *text, void *) { captured += text; }

TEST(StyleValues, DumpsPrintEveryKindInItsFixedForm) {
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
  Edr_StyleRule_addSelector(rule, Edr_Selector_Child, Edr_Pseudo_FirstChild, 0);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, Edr_StyleP_Orphans, 26);
  // The expected text has "(Important)" on Orphans alone, so the setter that next reuses p must
  // reset the flags.
  p.flags = Edr_Style_Flag_Important;
  Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_Block);
  Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, 0x18000);
  Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_Marquee *m = nullptr;
  Edr_Style_Marquee_create(&m);
  // Direction 2 prints as "up". It differs from the default, which lets the lookup further down
  // tell this marquee from a newly made one.
  m->direction = 2;
  Edr_Style_setPropertyMarquee(&p, m);
  Edr_StyleRule_addProperty(rule, &p);
  // The rule has its own copy of the marquee by now: the property is destroyed here, yet the dump
  // below still prints it.
  Edr_Style_destroyProperty(&p);
  Edr_Style_LineHeight *lh = nullptr;
  // In 16.16 fixed point 0x10000 is 1.0 and 0x320000 is 50.0, the two numbers in the
  // KeldaLineHeight line of the dump.
  Edr_Style_LineHeight_create(&lh, Edr_Style_LineHeight_AtLeast, 0x10000, 0x320000);
  Edr_Style_setPropertyLineHeight(&p, Edr_StyleP_KeldaLineHeight, lh);
  Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_destroyProperty(&p);

  captured.clear();
  Pal_Debug_setCapture(capture, nullptr);
  Edr_Style_dumpRule(nullptr, rule, 0, 1, 1);
  // The capture is removed as soon as the dump ends, so that later debug output does not land in
  // captured.
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(captured,
            ">:first-child: \n"
            "    (Important) Orphans = (num = 26 <0x1a>),\n"
            "    Display = Block,\n"
            "    Width = (len = 1.500000),\n"
            "    KeldaMarquee = behavior=scroll, direction=up, scroll amount=6, scroll delay=85, loop=0 ,\n"
            "    KeldaLineHeight = (Type = At least (1.000000), leading = (percent = 50.000000) )\n");

  // The marquee property is found, or made once with the defaults.
  Edr_PropertyNode *node = nullptr;
  ASSERT_EQ(Edr_StyleRule_ensureMarqueeProperty(rule, &node), 0);
  EXPECT_EQ(((Edr_Style_Marquee *)node->property.value.p)->direction, 2);
  Edr_StyleRule *empty = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&empty), 0);
  ASSERT_EQ(Edr_StyleRule_ensureMarqueeProperty(empty, &node), 0);
  Edr_PropertyNode *again = nullptr;
  ASSERT_EQ(Edr_StyleRule_ensureMarqueeProperty(empty, &again), 0);
  // The second call finds the node made by the first, so repeated calls do not pile up marquee
  // properties.
  EXPECT_EQ(again, node);
  EXPECT_EQ(((Edr_Style_Marquee *)node->property.value.p)->scrollDelay, 85);
  Edr_StyleRule_destroy(empty);
  Edr_StyleRule_destroy(rule);
}

} // namespace
