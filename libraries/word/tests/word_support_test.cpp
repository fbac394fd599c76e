// Word colours, border line styles and shading colours.
#include <gtest/gtest.h>

#include "libraries/styles/edr_style_ids.h"
#include "libraries/word/word_support.h"

namespace {

// Checks the lookups that turn Word's colour indexes, border types and shading patterns into
// packed colours and style values, and for borders the way back too. Expected colours are packed
// here with red in the low byte and alpha in the top one, opaque unless a test says otherwise.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

TEST(WordSupport, ColourIndexesAndLineStyles) {
  EXPECT_EQ(MSWord_Edr_Support_getColor(0), rgba(0, 0, 0));
  EXPECT_EQ(MSWord_Edr_Support_getColor(6), rgba(255, 0, 0));
  EXPECT_EQ(MSWord_Edr_Support_getColor(16), rgba(192, 192, 192));
  EXPECT_EQ(MSWord_Edr_Support_getColor(17) >> 24, 0u); // transparent
  EXPECT_EQ(MSWord_Edr_Support_getColor(18), rgba(0, 0, 0));
  EXPECT_EQ(MSWord_Edr_Support_getLineStyle(1), Edr_StyleV_Solid);
  EXPECT_EQ(MSWord_Edr_Support_getLineStyle(3), Edr_StyleV_Double);
  EXPECT_EQ(MSWord_Edr_Support_getLineStyle(25), Edr_StyleV_Inset);
  EXPECT_EQ(MSWord_Edr_Support_getLineStyle(26), Edr_StyleV_None); // unknown types draw no line
  // The way back gives the border type in the high byte: Double came from type 3 and returns
  // 0x0300. A value that is no line style, such as Left, gives 0.
  EXPECT_EQ(MSWord_Edr_Support_getBorderStyle(Edr_StyleV_Dashed), 0x0700);
  EXPECT_EQ(MSWord_Edr_Support_getBorderStyle(Edr_StyleV_Solid), 0x0100);
  EXPECT_EQ(MSWord_Edr_Support_getBorderStyle(Edr_StyleV_Double), 0x0300);
  EXPECT_EQ(MSWord_Edr_Support_getBorderStyle(Edr_StyleV_Left), 0);
}

TEST(WordSupport, ShadingColours) {
  int f = 0, b = 0;
  // Shares are in tenths of a percent, and foreground and background add up to 1000.
  MSWord_Edr_Support_getShadingPercent(8, &f, &b);
  EXPECT_EQ(f, 500);
  EXPECT_EQ(b, 500);
  MSWord_Edr_Support_getShadingPercent(14, &f, &b);
  EXPECT_EQ(f, 400);
  EXPECT_EQ(b, 600);
  MSWord_Edr_Support_getShadingPercent(63, &f, &b);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(b, 1000);
  // Mixing red and white at 50% truncates each half, so red becomes 127 + 127 = 254; the grey fits
  // the mean, 508 / 3 = 169. With ipat 63 the result is white though both colours are red, so no
  // mixing takes place.
  struct Case {
    const char *what;
    WordSHD80 shd80;
    bool has80;
    WordSHD shd;
    bool has2000;
    int colourMode;
    uint32_t colour;
  } cases[] = {
      {"50% red on white", {6, 8, 8}, true, {}, false, 1, rgba(254, 127, 127)},
      {"50% red on white as grey", {6, 8, 8}, true, {}, false, 0, rgba(169, 169, 169)},
      {"all zero is transparent white", {0, 0, 0}, true, {}, false, 1, rgba(255, 255, 255, 0)},
      {"solid red", {6, 0, 1}, true, {}, false, 1, rgba(255, 0, 0)},
      {"clear, white on black", {8, 1, 0}, true, {}, false, 1, rgba(255, 255, 255)},
      {"ipat 63 is none", {6, 6, 63}, true, {}, false, 1, rgba(255, 255, 255)},
      {"Word 2000 clear with background", {}, false, {{0, 0, 0, 0xFF}, {0x12, 0x34, 0x56, 0}, 0}, true, 1,
       rgba(0x12, 0x34, 0x56)},
      {"Word 2000 all zero is none", {}, false, {{0, 0, 0, 0}, {0, 0, 0, 0}, 0}, true, 1, rgba(255, 255, 255)},
      {"nothing given", {}, false, {}, false, 1, rgba(255, 255, 255)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MSWord_Edr_Support_getTextShadingColor(c.has80 ? &c.shd80 : nullptr, c.has2000 ? &c.shd : nullptr,
                                                     c.colourMode),
              c.colour)
        << c.what;
}

} // namespace
