/*
 * Looks glyph names up as 16-bit codes and checks the results, along with single entries of the
 * base encoding tables. A name is searched in a shared sorted table; with a map, a name outside it
 * can get a private code from 0xFD00 up. The map remembers what it handed out, so in those tests
 * the order of the lookups decides the codes.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "libraries/fonts/pdf_glyph_names.h"

TEST(GlyphNames, StandardNamesAndFirstOfDuplicates) {
  struct {
    const char *name;
    uint16_t value;
  } cases[] = {{"space", 0x20}, {"mu", 0xB5},       {"Omega", 0x2126}, {"a1", 0x2701},
               {"Delta", 0x2206}, {"hyphen", 0x2D}, {"a89", 0xF8D7},   {"a206", 0xF8DF},
               {"A", 0x41},     {"Space", 0},       {"", 0}};
  for (auto &c : cases) {
    // Starts at 1 so that a result of 0 proves the call wrote it; an unknown name returns success
    // with code 0.
    uint16_t code = 1;
    EXPECT_EQ(PDF2Unicode_nameToUnicode(nullptr, c.name, 1, &code), 0);
    EXPECT_EQ(code, c.value) << c.name;
  }
  uint16_t code = 1;
  EXPECT_EQ(PDF2Unicode_nameToUnicode(nullptr, nullptr, 1, &code), 0);
  EXPECT_EQ(code, 0);
  // Equal neighbours pass, since a name may stand in the table more than once, but a step down in
  // strcmp order fails.
  for (int i = 1; i < name2unicodeCount; i++)
    ASSERT_LE(strcmp(name2unicode[i - 1].name, name2unicode[i].name), 0) << i;
}

TEST(GlyphNames, PrivateCodesComeFromTheMap) {
  PDF2UnicodeMap *map = nullptr;
  ASSERT_EQ(PDF2UnicodeMap_create(&map), 0);
  uint16_t code = 1;
  // With 0 as the third argument an unknown name gets no code; with 1 the map assigns the next
  // one, which later lookups return under either value.
  EXPECT_EQ(PDF2Unicode_nameToUnicode(map, "uni20AC", 0, &code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(PDF2Unicode_nameToUnicode(map, "uni20AC", 1, &code), 0);
  EXPECT_EQ(code, 0xFD00);
  EXPECT_EQ(PDF2Unicode_nameToUnicode(map, "A.sc", 1, &code), 0);
  EXPECT_EQ(code, 0xFD01);
  EXPECT_EQ(PDF2Unicode_nameToUnicode(map, "uni20AC", 0, &code), 0);
  EXPECT_EQ(code, 0xFD00);
  PDF2UnicodeMap_destroy(map);
  PDF2UnicodeMap_destroy(nullptr);
}

TEST(GlyphNames, BaseEncodings) {
  EXPECT_EQ(std2unicode[0x41], 0x41);
  EXPECT_EQ(std2unicode[0x27], 0x2019);
  EXPECT_EQ(std2unicode[0xA0], 0xA0);
  EXPECT_EQ(std2unicode[0xFB], 0xDF);
  EXPECT_EQ(win2unicode[0x80], 0x20AC);
  EXPECT_EQ(win2unicode[0x81], 0x81);
  EXPECT_EQ(mac2unicode[0x80], 0xC4);
  EXPECT_EQ(mac2unicode[0xDB], 0xA4);
  EXPECT_EQ(mac2unicode[0xF0], 0xF0);
  EXPECT_EQ(zap2unicode[0x21], 0x2701);
  EXPECT_EQ(zap2unicode[0x90], 0);
  EXPECT_EQ(sym2unicode[0x61], 0x3B1);
  EXPECT_EQ(sym2unicode[0x80], 0);
}

TEST(GlyphNames, PrivateCodesStopAfterTheLastInsteadOfWrapping) {
  PDF2UnicodeMap *map = nullptr;
  ASSERT_EQ(PDF2UnicodeMap_create(&map), 0);
  uint16_t code = 0;
  char name[16];
  // 768 codes fill the range exactly: 0xFD00 + 767 is 0xFFFF, the last 16-bit value.
  for (int i = 0; i < 768; i++) {
    snprintf(name, sizeof name, "zz%d", i);
    ASSERT_EQ(PDF2Unicode_nameToUnicode(map, name, 1, &code), 0);
    ASSERT_EQ(code, 0xFD00 + i);
  }
  EXPECT_EQ(PDF2Unicode_nameToUnicode(map, "one.more", 1, &code), 0);
  EXPECT_EQ(code, 0); // no code, rather than one wrapped onto real characters
  // A full map still finds the names it already holds.
  EXPECT_EQ(PDF2Unicode_nameToUnicode(map, "zz0", 1, &code), 0);
  EXPECT_EQ(code, 0xFD00);
  PDF2UnicodeMap_destroy(map);
}
