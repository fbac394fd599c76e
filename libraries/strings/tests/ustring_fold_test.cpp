/*
 * Checks the folding that lets a search treat variant characters as equal, first unit by unit and
 * then over a whole string. Each row gives an input unit, a case flag and a locale, with the base
 * unit and the separate mark expected back; the string test shows that mark becoming a unit of its
 * own after the base.
 */
#include "libraries/strings/text/ustring_fold.h"

#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem.h"

namespace {

struct FoldCase {
  uint16_t in;
  int caseSensitive;
  const char *locale;
  uint16_t out;
  uint16_t mark;
};

TEST(SearchFolding, Units) {
  // The case flag also governs small kana: U+30C3 becomes U+30C4 when case is ignored and stays
  // itself otherwise. The yen signs become a backslash under ja-jp but U+00A5 under en-us.
  const FoldCase cases[] = {
      {0xFF21, 0, "en-us", 'A', 0},     {0xFF41, 0, "en-us", 'A', 0},
      {0xFF41, 1, "en-us", 'a', 0},     {0x00A5, 0, "ja-jp", 0x5C, 0},
      {0x00A5, 0, "en-us", 0xA5, 0},    {0xFFE5, 0, "ja-jp", 0x5C, 0},
      {0xFFE5, 0, "en-us", 0xA5, 0},    {0x00E9, 0, "en-us", 0xC9, 0},
      {0x30AC, 0, "", 0x30AB, 0x3099},  {0x30D1, 0, "", 0x30CF, 0x309A},
      {0x30D0, 0, "", 0x30CF, 0x3099},  {0x30F4, 0, "", 0x30A6, 0x3099},
      {0x304C, 0, "", 0x304B, 0x3099},  {0xFF76, 0, "", 0x30AB, 0},
      {0xFF9E, 0, "", 0x3099, 0},       {0x30C3, 0, "", 0x30C4, 0},
      {0x30C3, 1, "", 0x30C3, 0},       {0x3083, 0, "", 0x3084, 0},
      {0x201C, 0, "", 0x22, 0},         {0x201D, 0, "", 0x22, 0},
      {0x3000, 0, "", 0x20, 0},         {0x2212, 0, "", 0x2D, 0},
      {0x2019, 1, "", 0x27, 0},         {0x301C, 0, "", 0x7E, 0},
      {0xFF62, 0, "", 0x300C, 0},       {0xFFE6, 0, "", 0x20A9, 0},
      {0x4E00, 0, "", 0x4E00, 0},       {0x3099, 0, "", 0x3099, 0},       {0x30A2, 0, "", 0x30A2, 0},
  };
  for (const FoldCase &c : cases) {
    // Starts at a value no row expects, so a call that leaves the mark unwritten fails.
    uint16_t mark = 0xFFFF;
    EXPECT_EQ(c.out, Ustring_convertForComparison(c.in, &mark, c.caseSensitive, c.locale))
        << std::hex << c.in;
    EXPECT_EQ(c.mark, mark) << std::hex << c.in;
  }
}

TEST(SearchFolding, StringsAndPredicates) {
  const uint16_t gaki[] = {0x30AC, 0x30AD, 0};
  // Two units grow to three plus the terminator, because U+30AC splits into U+30AB and U+3099.
  uint16_t *folded = Ustring_convertStringForComparison(gaki, 0, "ja-jp");
  ASSERT_NE(nullptr, folded);
  EXPECT_EQ(0x30AB, folded[0]);
  EXPECT_EQ(0x3099, folded[1]);
  EXPECT_EQ(0x30AD, folded[2]);
  EXPECT_EQ(0, folded[3]);
  Pal_Mem_free(folded);

  for (uint16_t u : {0x304B, 0x30AB, 0xFF76, 0x30A6, 0x30CF}) EXPECT_EQ(1, Ustring_accentMayFollow(u)) << u;
  for (uint16_t u : {0x30A2, 0x6B, 0x4E00}) EXPECT_EQ(0, Ustring_accentMayFollow(u)) << u;
  for (uint16_t u : {0x3099, 0x309A, 0xFF9E, 0xFF9F}) EXPECT_EQ(1, Ustring_isAccent(u));
  for (uint16_t u : {0x309B, 0x61, 0x30AB}) EXPECT_EQ(0, Ustring_isAccent(u));
}

}  // namespace
