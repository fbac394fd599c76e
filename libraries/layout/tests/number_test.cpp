/*
 * Checks list-number formatting and parsing, nested list counters, word boundaries and margin
 * collapsing against fixed expected results. Number texts go through fmt, which measures first and
 * then writes, so a length that differs between the two calls fails the running test. The tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "libraries/layout/layout_state.h"
#include "libraries/layout/layout_utils.h"
#include "libraries/layout/number.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// The call with a null buffer only measures; the second writes into a string of just that length.
// For 1994 in lower roman the length is 7, for mcmxciv.
std::u16string fmt(int32_t n, int32_t style) {
  int32_t len = Number_num2string(n, style, nullptr);
  std::u16string s((size_t)len, u'\0');
  EXPECT_EQ(Number_num2string(n, style, (uint16_t *)s.data()), len);
  return s;
}

std::u16string repeat(char16_t c, int n) { return std::u16string((size_t)n, c); }

TEST(Number, Formats) {
  struct Case {
    int32_t n, style;
    std::u16string text;
  };
  // Letters repeat instead of counting in base 26: 53 is 2 * 26 + 1, so A is written three times,
  // and 702 is 26 * 27, so z comes 27 times. Circled numbers turn to decimal after 15, Ganada
  // starts over after 14, and the style 9999 gives decimal.
  const Case cases[] = {
      {1994, Edr_StyleV_LowerRoman, u"mcmxciv"},
      {3999, Edr_StyleV_RomanLcPeriod, u"mmmcmxcix"},
      {4000, Edr_StyleV_LowerRoman, u"mmmm"},
      {5000, Edr_StyleV_UpperRoman, u"MMMMM"},
      {26, Edr_StyleV_LowerAlpha, u"z"},
      {27, Edr_StyleV_LowerAlpha, u"aa"},
      {53, Edr_StyleV_UpperLatin, u"AAA"},
      {702, Edr_StyleV_LowerAlpha, repeat(u'z', 27)},
      {15, Edr_StyleV_CircleNumber, u"\u246e"},
      {16, Edr_StyleV_CircleNumber, u"16"},
      {0, Edr_StyleV_CircleNumber, u""},
      {1, Edr_StyleV_KoreanGanada, u"\uac00"},
      {15, Edr_StyleV_KoreanGanada, u"\uac00"},
      {14, Edr_StyleV_KoreanChosung, u"\u314e"},
      {12, Edr_StyleV_CjkIdeographic, u"\u5341\u4e8c"},
      {20, Edr_StyleV_CjkIdeographic, u"\u4e8c\u5341"},
      {305, Edr_StyleV_CjkIdeographic, u"\u4e09\u767e\u4e94"},
      {12345, Edr_StyleV_CjkIdeographic, u"\u4e00\u4e07\u4e8c\u5343\u4e09\u767e\u56db\u5341\u4e94"},
      {0, Edr_StyleV_CjkIdeographic, u"0"},
      {7, Edr_StyleV_DecimalLeadingZero, u"07"},
      {0, Edr_StyleV_Decimal, u"0"},
      {1000000000, Edr_StyleV_Decimal, u"1000000000"},
      {2147483647, 9999, u"2147483647"},
  };
  for (const Case &c : cases) EXPECT_EQ(fmt(c.n, c.style), c.text) << c.n << " in " << c.style;
}

TEST(Number, HugeValuesStayShortInEveryStyle) {
  // Written as repeated letters, 2147483647 would need more than 82 million of them, so a length
  // bound is checked in place of texts.
  const int32_t values[] = {1000000000, 2147483647};
  for (int32_t v : values)
    for (int32_t style = 0; style < Edr_Style_ValueLimit; style++)
      EXPECT_LE(Number_num2string(v, style, nullptr), 64) << v << " in " << style;
  // Letters and roman fall back to decimal.
  EXPECT_EQ(fmt(2147483647, Edr_StyleV_LowerAlpha), u"2147483647");
  // In roman this would be 65 times m, one more than the 64 units allowed above.
  EXPECT_EQ(fmt(65000, Edr_StyleV_LowerRoman), u"65000");
}

TEST(Number, ReadsBack) {
  auto read = [](int32_t style, const char16_t *t) {
    return Number_string2num(style, (const uint16_t *)t);
  };
  EXPECT_EQ(read(Edr_StyleV_LowerRoman, u"iv"), 4);
  EXPECT_EQ(read(Edr_StyleV_LowerRoman, u"mcm"), 1900);
  EXPECT_EQ(read(Edr_StyleV_UpperRoman, u"MCMXCIV"), 1994);
  EXPECT_EQ(read(Edr_StyleV_LowerAlpha, u"aa"), 27);
  EXPECT_EQ(read(Edr_StyleV_UpperAlpha, u"Z"), 26);
  EXPECT_EQ(read(Edr_StyleV_Decimal, u"123"), 123);
  EXPECT_EQ(Number_string2num(Edr_StyleV_Decimal, nullptr), 0);
  // Round trips.
  const int32_t styles[] = {Edr_StyleV_LowerRoman, Edr_StyleV_UpperRoman, Edr_StyleV_LowerAlpha,
                            Edr_StyleV_UpperLatin, Edr_StyleV_Decimal};
  // The range ends where letters are still repeated: 1597, the last n, is 61 * 26 + 11, so k 62
  // times, within the 64 units.
  for (int32_t style : styles)
    for (int32_t n = 1; n <= 1600; n += 7) {
      std::u16string s = fmt(n, style);
      EXPECT_EQ(read(style, s.c_str()), n) << n << " in " << style;
    }
}

TEST(Counters, MarkerTexts) {
  Layout_State *s = Layout_State_createFirstState(nullptr);
  ASSERT_NE(s, nullptr);
  Layout_CounterFrame inner;
  // These two raise the outer level to 2. The pushed level counts from 0, and the outer 2 shows
  // again after the pop.
  Layout_Counter_increment(s);
  Layout_Counter_increment(s);
  Layout_Counter_push(&inner, s);
  for (int i = 0; i < 3; i++) Layout_Counter_increment(s);
  EXPECT_EQ(Layout_Counter_getCounter(s), 3);

  auto text = [&](int32_t style) {
    uint16_t *t = Layout_Counter_getText(s, style);
    std::u16string r((const char16_t *)t);
    Pal_Mem_free(t);
    return r;
  };
  EXPECT_EQ(text(Edr_StyleV_Decimal), u"3. ");
  // With paginated set, the marker lists the levels from the outermost in, each with its own
  // suffix, and a single space ends it.
  s->pageSequence->paginated = 1;
  EXPECT_EQ(text(Edr_StyleV_Decimal), u"2.3. ");
  EXPECT_EQ(text(Edr_StyleV_RomanLcParenR), u"ii)iii) ");
  Layout_Counter_pop(s);
  EXPECT_EQ(Layout_Counter_getCounter(s), 2);
  Layout_CounterFrame empty;
  Layout_Counter_push(&empty, s);
  Layout_Counter_pop(s);
  Layout_Counter_pop(s);
  Layout_Counter_pop(s); // an empty stack stays empty
  EXPECT_EQ(text(Edr_StyleV_Decimal), u" ");
  Layout_State_destroy(s);
}

TEST(WordBoundary, NextAndPrevious) {
  struct Next {
    const char16_t *text;
    int32_t from, to;
    int result;
  };
  // Offsets count UTF-16 units. A start already on a boundary stays put, as in the first row; with
  // no boundary the result is 0 and the offset ends at the text's end, 4 for word.
  const Next next[] = {
      {u"\u4e00\u4e8c", 1, 1, 1},          // an ideograph is a unit of its own
      {u"word next", 0, 4, 1},
      {u"word", 0, 4, 0},
      {u"\u0e01\u0e48\u0e49x", 1, 3, 1}, // a Thai consonant keeps its two marks
      {u"ab\u4e00", 0, 2, 1},
  };
  for (const Next &c : next) {
    int32_t pos = c.from;
    EXPECT_EQ(Text_WordBoundary_findNext((const uint16_t *)c.text, &pos), c.result) << (int)c.from;
    EXPECT_EQ(pos, c.to);
  }
  struct Prev {
    const char16_t *text;
    int32_t from, to;
    int result;
  };
  const Prev prev[] = {
      {u"well-known", 7, 5, 1},       // just after the hyphen
      {u"two words", 3, 3, 1},        // at a space
      {u"word", 2, 2, 0},             // back to the start: none
      {u"\u0e01\u0e48\u0e49", 2, 0, 1}, // not between the marks
      {u"x\u4e00ab", 3, 2, 1},
  };
  for (const Prev &c : prev) {
    int32_t pos = c.from;
    EXPECT_EQ(Text_WordBoundary_findPrevious((const uint16_t *)c.text, &pos), c.result)
        << c.from;
    // Unlike in the forward search, the offset is compared only when a boundary was found.
    if (c.result) {
      EXPECT_EQ(pos, c.to);
    }
  }
}

TEST(Margins, Collapse) {
  Margin m;
  Margin_init(&m);
  Margin_collapse(&m, 10);
  Margin_collapse(&m, 20);
  Margin_collapse(&m, -5);
  EXPECT_EQ(Margin_value(&m), 15);
  // The value is the largest positive margin plus the most negative one, not below 0: 20 - 5 gave
  // 15, and 20 - 30 gives 0.
  Margin_collapse(&m, -30);
  EXPECT_EQ(Margin_value(&m), 0);
  Margin_interrupt(&m);
  EXPECT_EQ(Margin_value(&m), 0);
  EXPECT_EQ(Margin_getInterruptions(&m), 1);
}

} // namespace
