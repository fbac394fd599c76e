/*
 * Pins down character classes, case mappings and string routines with tables of exact results.
 * Classes cover one byte, while case mapping reaches beyond it, up to code 383. The comparisons
 * are expected to give exactly -1, 0 or 1. The tokeniser remembers its place between calls, so the
 * calls in its test depend on their order.
 */
#include "libraries/platform/runtime/pal_string.h"

#include <gtest/gtest.h>

namespace {

TEST(PalCType, ClassesOfRepresentativeCharacters) {
  // The whole bit set is compared, so a surplus class fails as surely as a missing one. Tab is
  // Space but not Blank, and 0xD7 and 0xF7 are punctuation in the midst of letters.
  struct {
    int c;
    unsigned bits;
  } table[] = {
      {'A', CType_Upper | CType_HexDigit},
      {'F', CType_Upper | CType_HexDigit},
      {'G', CType_Upper},
      {'Z', CType_Upper},
      {'a', CType_Lower | CType_HexDigit},
      {'g', CType_Lower},
      {'0', CType_Digit | CType_HexDigit},
      {'9', CType_Digit | CType_HexDigit},
      {' ', CType_Blank | CType_Space},
      {'\t', CType_Space | CType_Control},
      {'\r', CType_Space | CType_Control},
      {0x08, CType_Control},
      {0x00, CType_Control},
      {0x7F, CType_Control},
      {0x9F, CType_Control},
      {'!', CType_Punct},
      {'/', CType_Punct},
      {':', CType_Punct},
      {'@', CType_Punct},
      {'[', CType_Punct},
      {'`', CType_Punct},
      {'{', CType_Punct},
      {'~', CType_Punct},
      {0xA0, CType_Blank | CType_Space},
      {0xA1, CType_Punct},
      {0xBF, CType_Punct},
      {0xC0, CType_Upper},
      {0xD7, CType_Punct},
      {0xDE, CType_Upper},
      {0xDF, CType_Lower},
      {0xF7, CType_Punct},
      {0xFF, CType_Lower},
  };
  for (const auto &row : table) EXPECT_EQ(Pal_ctype(row.c), row.bits) << row.c;
}

TEST(PalCType, SignedAndUnsignedBytesAgree) {
  // Subtracting 256 gives the value the same byte has as a signed char: 0xE9 is 233 or -23. Both
  // must find the same class, so a plain char can be passed.
  for (int c = 128; c < 256; c++) EXPECT_EQ(Pal_ctype(c - 256), Pal_ctype(c)) << c;
  EXPECT_EQ(Pal_ctype((signed char)0xE9), (unsigned)CType_Lower);
  // Every letter has one case bit, and hex only for a-f / A-F.
  for (int c = 0; c < 256; c++) {
    unsigned k = Pal_ctype(c);
    if (k & (CType_Upper | CType_Lower)) {
      EXPECT_NE(k & (CType_Upper | CType_Lower), (unsigned)(CType_Upper | CType_Lower)) << c;
      // With the case and hex bits masked out nothing may remain, so no letter is also a digit,
      // space or punctuation.
      EXPECT_EQ(k & ~(unsigned)(CType_Upper | CType_Lower | CType_HexDigit), 0u) << c;
    }
  }
}

TEST(PalCase, MappingTable) {
  // Upper case is even at 256 and 330 but odd at 313 and 377, so one parity rule cannot serve the
  // whole range. Some mappings go one way only: 305 rises to 73 (I), and 383 to 83 (S). Codes
  // without a mapping, up to the largest unsigned value, come back unchanged.
  struct {
    unsigned c, lower, upper;
  } table[] = {
      {'A', 'a', 'A'},   {'z', 'z', 'Z'},   {'@', '@', '@'},   {0xC9, 0xE9, 0xC9},
      {0xE9, 0xE9, 0xC9}, {215, 215, 215},  {247, 247, 247},   {181, 181, 181},
      {223, 223, 223},   {255, 255, 376},   {256, 257, 256},   {257, 257, 256},
      {303, 303, 302},   {304, 105, 304},   {305, 305, 73},    {312, 312, 312},
      {313, 314, 313},   {314, 314, 313},   {329, 329, 329},   {330, 331, 330},
      {375, 375, 374},   {376, 255, 376},   {377, 378, 377},   {382, 382, 381},
      {383, 383, 83},    {0x3A3, 0x3A3, 0x3A3}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const auto &row : table) {
    EXPECT_EQ(Pal_tolower(row.c), row.lower) << row.c;
    EXPECT_EQ(Pal_toupper(row.c), row.upper) << row.c;
  }
}

TEST(PalString, ComparisonsUseTheirOwnByteOrder) {
  // In the first row 0x61 is below 0xE9 as unsigned bytes, giving -1, but above it when 0xE9 is
  // read as -23, giving 1.
  struct {
    const char *a, *b;
    int cmp, casecmp;
  } table[] = {
      {"a", "\xE9", -1, 1}, // unsigned order, but signed when folding
      {"ABC", "abc", -1, 0},
      {"ab", "abc", -1, -1},
      {"abc", "ab", 1, 1},
      {"", "", 0, 0},
      {"same", "same", 0, 0},
      {"\xC9", "\xE9", -1, -1}, // bytes above 0x7F are not folded
  };
  for (const auto &row : table) {
    EXPECT_EQ(Pal_strcmp(row.a, row.b), row.cmp) << row.a << " " << row.b;
    EXPECT_EQ(Pal_strcasecmp(row.a, row.b), row.casecmp) << row.a << " " << row.b;
  }
  EXPECT_EQ(Pal_strncmp("abc", "abd", 2), 0);
  EXPECT_EQ(Pal_strncmp("abc", "abd", 3), -1);
  EXPECT_EQ(Pal_strncmp("abd", "abc", 3), 1);
  EXPECT_EQ(Pal_strncmp("x", "y", 0), 0);
  EXPECT_EQ(Pal_strncmp("ab", "ab", 10), 0);
  // The bounded comparison is unsigned too: 0xE9 ranks above b.
  EXPECT_EQ(Pal_strncmp("a\xE9", "ab", 2), 1);
}

TEST(PalString, SearchFunctions) {
  const char *s = "hello";
  EXPECT_EQ(Pal_strchr(s, 'l'), s + 2);
  // The terminator can be searched for like any other character.
  EXPECT_EQ(Pal_strchr(s, 0), s + 5);
  EXPECT_EQ(Pal_strchr(s, 'z'), nullptr);
  EXPECT_EQ(Pal_strchr(nullptr, 'a'), nullptr);
  const char *high = "x\xE9";
  // Where char is signed the stored byte reads as -23, so comparing it with the int 233 would miss
  // it.
  EXPECT_EQ(Pal_strchr(high, 0xE9), high + 1) << "c is taken as a char";
  EXPECT_EQ(Pal_strstr(s, "ll"), s + 2);
  EXPECT_EQ(Pal_strstr(s, ""), s);
  EXPECT_EQ(Pal_strstr(s, "lo!"), nullptr);
  EXPECT_EQ(Pal_strstr(nullptr, "a"), nullptr);
  EXPECT_EQ(Pal_strstr(s, nullptr), nullptr);
  EXPECT_EQ(Pal_strrchr(s, 'l'), s + 3);
  EXPECT_EQ(Pal_strlen(s), 5u);
}

TEST(PalString, StrtokKeepsItsPositionInTheCore) {
  // A writable array is needed, since tokens are cut in place. Runs of separators count as one,
  // and those at either end yield no empty token.
  char text[] = ",,a,,b,";
  EXPECT_STREQ(Pal_strtok(text, ","), "a");
  EXPECT_STREQ(Pal_strtok(nullptr, ","), "b");
  EXPECT_EQ(Pal_strtok(nullptr, ","), nullptr);
  // Once the text is used up, further calls keep returning null.
  EXPECT_EQ(Pal_strtok(nullptr, ","), nullptr);

  char words[] = "one two  three";
  EXPECT_STREQ(Pal_strtok(words, " "), "one");
  EXPECT_STREQ(Pal_strtok(nullptr, " "), "two");
  EXPECT_STREQ(Pal_strtok(nullptr, " "), "three");
  EXPECT_EQ(Pal_strtok(nullptr, " "), nullptr);

  char none[] = ";;;";
  EXPECT_EQ(Pal_strtok(none, ";"), nullptr);
}

} // namespace
