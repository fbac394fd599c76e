// Value parsers of the simple types and the colour utilities.
#include <gtest/gtest.h>

#include "libraries/ooxml/ooxml_values.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Each row calls one parser through a function pointer and fixes the number it answers. Matching
// is by exact case for shading: "pct12" gives 8 but "PCT12" falls to 38, the answer for an unknown
// value. That fallback differs per type (4 for jc, 17 for themeColor, 0 for theme), and merge
// answers 0 both for "continue" and for an unknown word, so a caller can't tell those two apart.
TEST(Values, EnumerationsAnswerTheirValuesAndUnknownValues) {
  const struct {
    int (*parse)(const char *);
    const char *value;
    int expected;
  } cases[] = {
      {Schema_ParseSt_shadingPattern, "pct12", 8},     {Schema_ParseSt_shadingPattern, "vertStripe", 37},
      {Schema_ParseSt_shadingPattern, "PCT12", 38},    {Schema_ParseSt_borderStyle, "nil", 25},
      {Schema_ParseSt_borderStyle, "none", 25},        {Schema_ParseSt_borderStyle, "inset", 24},
      {Schema_ParseSt_jc, "both", 3},                  {Schema_ParseSt_jc, "justify", 4},
      {Schema_ParseSt_theme, "minorHAnsi", 132},       {Schema_ParseSt_theme, "majorAscii", 9},
      {Schema_ParseSt_theme, "other", 0},              {Schema_ParseSt_merge, "restart", 1},
      {Schema_ParseSt_merge, "continue", 0},           {Schema_ParseSt_merge, "x", 0},
      {Schema_ParseSt_tblLayoutType, "fixed", 1},      {Schema_ParseSt_tblLayoutType, "x", 0},
      {Schema_ParseSt_themeColor, "text2", 16},        {Schema_ParseSt_themeColor, "", 17},
      {Schema_ParseSt_underline, "words", 17},         {Schema_ParseSt_highlightColor, "yellow", 16},
      {Schema_ParseSt_tblStyleOverrideType, "swCell", 12}, {Schema_ParseSt_numberFormat, "thaiNumbers", 8},
      {Schema_ParseSt_hAnchor, nullptr, 3},            {Schema_ParseSt_levelSuffix, "nothing", 2},
  };
  for (const auto &c : cases) EXPECT_EQ(c.parse(c.value), c.expected) << (c.value ? c.value : "(null)");
}

// On/off values are true unless they are exactly "off", "false" or "0", so "False", "no" and the
// empty string all read as 1.
TEST(Values, FlagsNumbersAndColours) {
  for (const char *f : {"off", "false", "0"}) EXPECT_EQ(Schema_ParseSt_onOff(f), 0) << f;
  for (const char *t : {"False", "no", "1", "true", "on", ""}) EXPECT_EQ(Schema_ParseSt_onOff(t), 1) << t;
  // The first of the twelve binary digits is the highest bit, 2 to the power 11 = 2048.
  EXPECT_EQ(Schema_ParseSt_cnfStyle("100000000000"), 2048u);
  // Eleven digits are not read as a smaller number: the answer is 0, not 1024.
  EXPECT_EQ(Schema_ParseSt_cnfStyle("10000000000"), 0u);
  EXPECT_EQ(Schema_ParseSt_cnfStyle("000000000021"), 0u); // stops at "2"
  EXPECT_EQ(Schema_ParseSt_cnfStyle(nullptr), 0u);
  // Reading takes both letter cases and ends at the first character that is no hex digit, here
  // "z".
  EXPECT_EQ(Schema_ParseSt_shortHexNumber("1A2bz"), 0x1A2Bu);
  // Both start values differ from the expected results, so the checks below prove that the parser
  // wrote them.
  int isAuto = -1;
  uint32_t colour = 1;
  ASSERT_EQ(Schema_ParseSt_hexColor("AUTO", &isAuto, &colour), 0);
  EXPECT_EQ(isAuto, 1);
  EXPECT_EQ(colour, 0u);
  ASSERT_EQ(Schema_ParseSt_hexColor("FF0000", &isAuto, &colour), 0);
  EXPECT_EQ(isAuto, 0);
  EXPECT_EQ(colour, 0xFF0000u);
  // Both outputs are required; a null one is answered with 16.
  EXPECT_EQ(Schema_ParseSt_hexColor("FF0000", nullptr, &colour), 16);
  // The bytes 11 22 33 come back in reverse order, below a top byte of 0xFE.
  EXPECT_EQ(Ooxml_Util_rgbToBgrColour("112233"), 0xFE332211u);
}

// Results count 65536 to the inch: 1440 twips give 65536, and 24 half points are 12 points, 12 /
// 72 * 65536 = 10922.67, cut to 10922. The two signed parsers round negatives differently: -1 twip
// is -45.5 and gives -45, while -1 eighth of a point is -113.8 and gives -114. Too large an input
// stops at INT32_MAX.
TEST(Values, MeasuresConvertWithoutWrapping) {
  const struct {
    int32_t (*parse)(const char *);
    const char *value;
    int32_t expected;
  } cases[] = {
      {Schema_ParseSt_signedTwipsMeasure, "1440", 65536},
      {Schema_ParseSt_signedTwipsMeasure, "-720", -32768},
      {Schema_ParseSt_signedTwipsMeasure, "32768", 1491308}, // beyond 16 bits: no wrap
      {Schema_ParseSt_signedTwipsMeasure, "-1", -45},         // toward zero
      {Schema_ParseSt_signedTwipsMeasure, "0x5A0", 65536},
      {Schema_ParseSt_signedTwipsMeasure, "99999999999", INT32_MAX},
      {Schema_ParseSt_pointMeasure, "720", 655360},
      {Schema_ParseSt_hpsMeasure, "24", 10922},
      {Schema_ParseSt_eighthPointMeasure, "8", 910}, // one point
      {Schema_ParseSt_eighthPointMeasure, "-1", -114},        // toward minus infinity
      {Schema_ParseSt_pointMeasure, nullptr, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(c.parse(c.value), c.expected) << (c.value ? c.value : "(null)");
}

// Hue runs over 0 to 255, with green at a third (85) and blue at two thirds (170). The way back is
// not exact: lightness 127 is 255 / 2 cut down, and doubling it gives 254, so full red returns as
// 254.
TEST(Values, HlsConversionsRoundTrip) {
  const struct {
    uint8_t rgb[3];
    uint8_t hls[3];
    uint8_t back[3];
  } cases[] = {
      {{255, 0, 0}, {255, 127, 255}, {254, 0, 0}},
      {{0, 255, 0}, {85, 127, 255}, {0, 254, 0}},
      {{0, 0, 255}, {170, 127, 255}, {0, 0, 254}},
      {{128, 128, 128}, {0, 128, 0}, {128, 128, 128}},
  };
  for (const auto &c : cases) {
    // The result is a new block in the order hue, lightness, saturation, which the caller frees
    // with Pal_Mem_free.
    uint8_t *hls = Ooxml_Util_rgb2hls(c.rgb);
    ASSERT_NE(hls, nullptr);
    EXPECT_EQ(hls[0], c.hls[0]);
    EXPECT_EQ(hls[1], c.hls[1]);
    EXPECT_EQ(hls[2], c.hls[2]);
    uint8_t rgb[3] = {1, 2, 3};
    Ooxml_Util_hls2rgb(hls[0], hls[1], hls[2], rgb);
    EXPECT_EQ(rgb[0], c.back[0]);
    EXPECT_EQ(rgb[1], c.back[1]);
    EXPECT_EQ(rgb[2], c.back[2]);
    Pal_Mem_free(hls);
  }
}

// A positive tint moves each channel towards 255 and a negative one towards 0: 0 with 0.5 gives
// 127 (127.5 cut down), 200 with -0.5 gives 100. An empty tint changes nothing.
TEST(Values, TintsAndAlpha) {
  const struct {
    uint8_t rgb[3];
    const char *tint;
    uint8_t expected[3];
  } cases[] = {
      {{0, 0, 0}, "0.5", {127, 127, 127}}, {{10, 20, 30}, "1", {255, 255, 255}},
      {{10, 20, 30}, "-1", {0, 0, 0}},     {{10, 20, 30}, "0", {10, 20, 30}},
      {{10, 20, 30}, "", {10, 20, 30}},    {{200, 200, 200}, "-0.5", {100, 100, 100}},
  };
  for (const auto &c : cases) {
    // The tint is applied in place, so each row works on a copy.
    uint8_t rgb[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
    ASSERT_EQ(Ooxml_Util_Colour_addTint(rgb, c.tint), 0) << c.tint;
    EXPECT_EQ(rgb[0], c.expected[0]) << c.tint;
    EXPECT_EQ(rgb[1], c.expected[1]) << c.tint;
    EXPECT_EQ(rgb[2], c.expected[2]) << c.tint;
  }
  EXPECT_EQ(Ooxml_Util_Colour_addTint(nullptr, "0.5"), 16);
  uint8_t rgba[4] = {0, 0, 0, 0};
  // Alpha is given in 100000ths: 50000 is half of 255, cut to 127. Here 1 means success and 0
  // failure, the reverse of addTint, which answers 0 on success.
  EXPECT_EQ(Ooxml_Util_Colour_addAlpha(rgba, "50000"), 1);
  EXPECT_EQ(rgba[3], 127);
  EXPECT_EQ(Ooxml_Util_Colour_addAlpha(rgba, "100000"), 1);
  EXPECT_EQ(rgba[3], 255);
  EXPECT_EQ(Ooxml_Util_Colour_addAlpha(nullptr, "1"), 0);
}

// A result of 0 means the names match. They are compared from the end over the shorter length,
// which drops a prefix such as "r:" but also makes "bed" match "embed" and an empty name match
// "link".
TEST(Values, NameHelpers) {
  EXPECT_EQ(Ooxml_Util_compareElementName("r:embed", "embed"), 0);
  EXPECT_EQ(Ooxml_Util_compareElementName("embed", "bed"), 0);
  EXPECT_EQ(Ooxml_Util_compareElementName("embed", "link"), 1);
  EXPECT_EQ(Ooxml_Util_compareElementName("", "link"), 0);
  // The list is a run of zero-terminated strings closed by an empty one. The answer is the
  // position counted from 1, ignoring case, and 0 when the word is not found.
  EXPECT_EQ(Ooxml_Util_findStr("Major", "minor\0major\0"), 2);
  EXPECT_EQ(Ooxml_Util_findStr("other", "minor\0major\0"), 0);
  EXPECT_EQ(Ooxml_Util_findStr(nullptr, "minor\0"), 0);
}

} // namespace
