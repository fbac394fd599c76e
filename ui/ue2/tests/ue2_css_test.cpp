// Style declaration lookups: names found only as whole property names,
// values trimmed and ended at ";", and the bold test.
#include "ui/ue2/base/ue2_css.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/component/ue2/ue2_mem.h"

namespace {

std::string value(const char *text, const char *name) {
  char *v = UE2Css_getPropValue(text, name);
  std::string out = v != nullptr ? v : "(null)";
  UE2Mem_free(v);
  return out;
}

TEST(UE2Css, ValuesAreFoundOnlyUnderTheirWholeName) {
  struct {
    const char *text, *name, *expected;
  } cases[] = {
      {"font-weight:bold", "font-weight", "bold"},                    // no blank, no final ";"
      {"color: red; font-weight: 700 ;", "font-weight", "700"},       // trailing blank trimmed
      {"x-font-weight: bold; font-weight: normal", "font-weight", "normal"},
      {"xfont-weight: bold", "font-weight", "(null)"},                // a longer name only
      {"a: 1;\tfont-size :\n 12pt\r;", "font-size", "12pt"},
      {"color: red; font-weight", "font-weight", "(null)"},           // the name ends the text
      {"font-weight:   ; color: red", "font-weight", "(null)"},       // only blanks
      {"font-weightx: 1; font-weight: 2", "font-weight", "2"},
      {"color: red", "font-weight", "(null)"},
      {nullptr, "color", "(null)"},
      {"color: red", nullptr, "(null)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(value(c.text, c.name), c.expected) << (c.text != nullptr ? c.text : "null");
}

TEST(UE2Css, FindPointsIntoTheCallersText) {
  const char *text = "color: red; size: 3";
  const char *v = UE2Css_findPropValue(text, "color");
  ASSERT_EQ(v, text + 7);
  EXPECT_STREQ(v, "red; size: 3");
  EXPECT_EQ(UE2Css_findPropValue(text, "weight"), nullptr);
}

TEST(UE2Css, BoldIsBoldOrSevenToNineHundred) {
  struct {
    const char *text;
    int bold;
  } cases[] = {
      {"font-weight: bold", 1}, {"font-weight: 700 ;", 1}, {"font-weight:800", 1}, {"font-weight: 900", 1},
      {"font-weight: 600", 0},  {"font-weight: Bold", 0},  {"font-weight: 7000", 0}, {"font-weight: 750", 0},
      {"x-font-weight: bold", 0}, {"font-weight: bolder", 0}, {"", 0}, {nullptr, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(UE2Css_isBold(c.text), c.bold) << (c.text != nullptr ? c.text : "null");
}

} // namespace
