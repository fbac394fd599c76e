/*
 * Checks the markup writer through the exact pieces it hands to its output callback, then the
 * escaping helper and the colour parser on their own. The callback stores each call as one string
 * in a vector, so the expectations fix how output is split into calls as well as its text. Colours
 * are compared as eight hex digits, red first and alpha last.
 */
#include "libraries/streams/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int record(Ml_Writer *, const char *bytes, size_t length, void *user) {
  ((std::vector<std::string> *)user)->push_back(std::string(bytes, length));
  return 0;
}

TEST(MlWriter, ChildlessElementsAreEmptyTags) {
  std::vector<std::string> calls;
  Ml_Writer *w;
  ASSERT_EQ(Ml_Writer_create(&calls, record, &w), 0);
  const char *attrs[] = {"v", "1<2", nullptr};
  ASSERT_EQ(Ml_Writer_startElement(w, "a", nullptr), 0);
  ASSERT_EQ(Ml_Writer_startElement(w, "b", attrs), 0);
  ASSERT_EQ(Ml_Writer_endElement(w), 0);
  ASSERT_EQ(Ml_Writer_endElement(w), 0);
  // A start tag is held back until the next call shows whether the element has a child: starting b
  // releases "<a>", while ending b at once turns it into an empty tag.
  EXPECT_EQ(calls, (std::vector<std::string>{"<a>", "<b v=\"1&lt;2\"/>", "</a>"}));
  EXPECT_EQ(Ml_Writer_endElement(w), 19);

  // A tag longer than any fixed buffer comes out whole.
  std::string longValue(5000, 'x');
  const char *longAttrs[] = {"k", longValue.c_str(), nullptr};
  ASSERT_EQ(Ml_Writer_startElement(w, "big", longAttrs), 0);
  ASSERT_EQ(Ml_Writer_endElement(w), 0);
  EXPECT_EQ(calls.back(), "<big k=\"" + longValue + "\"/>");

  calls.clear();
  Ml_Writer_startElement(w, "x", nullptr);
  Ml_Writer_startElement(w, "y", nullptr);
  Ml_Writer_destroy(w);
  // Starting y released "<x>"; destroying the writer drops the pending y and adds no end tags.
  EXPECT_EQ(calls, (std::vector<std::string>{"<x>"}));
}

TEST(MlWriter, EscapeStopsWhenFull) {
  char out[8];
  // The 8 characters fill the buffer exactly, so no terminator is written.
  EXPECT_EQ(Ml_escape("a'b", 3, out, sizeof out), 8u);
  EXPECT_EQ(std::string(out, 8), "a&apos;b");
  // After 'a' only 3 bytes remain and "&amp;" needs 5, so output stops there instead of splitting
  // the entity.
  EXPECT_EQ(Ml_escape("a&b", 3, out, 4), 1u);
  EXPECT_EQ(Ml_escape("ab", 0, out, 4), 0u);
}

// Ignores the parser's return value, so text that is not a colour shows up as whatever fallback
// was stored in c.
std::string colour(const char16_t *text) {
  uint8_t c[4];
  Markup_getColor((const uint16_t *)text, std::u16string(text).size(), c);
  char buf[16];
  snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c[0], c[1], c[2], c[3]);
  return buf;
}

TEST(MarkupColours, NamesAndDigits) {
  uint8_t c[4];
  for (const char16_t *name : {u"Red", u"RED", u"red"}) {
    ASSERT_EQ(Markup_getStandardColor((const uint16_t *)name, 3, c), 1);
    EXPECT_EQ(c[0], 0xFF);
    EXPECT_EQ(c[1], 0);
  }
  EXPECT_EQ(Markup_getStandardColor((const uint16_t *)u"gre", 3, c), 0);
  EXPECT_EQ(Markup_getStandardColor((const uint16_t *)u"grey", 4, c), 0);
  EXPECT_EQ(Markup_getStandardColor((const uint16_t *)u"1red", 4, c), 0);
  EXPECT_EQ(colour(u"lightgrey"), "D3D3D3FF");
  EXPECT_EQ(colour(u"lightgray"), "D3D3D3FF");
  EXPECT_EQ(colour(u"InfoBackground"), "FFFFE5FF");
  EXPECT_EQ(colour(u"yellowgreen"), "9ACD32FF");
  EXPECT_EQ(colour(u"aliceblue"), "F0F8FFFF");
  EXPECT_EQ(colour(u"#1a2B3c"), "1A2B3CFF");
  // A missing last digit counts as 0, so the pairs are 12, 34 and 50.
  EXPECT_EQ(colour(u"12345"), "123450FF");
  EXPECT_EQ(colour(u"#1234"), "123400FF");
  EXPECT_EQ(colour(u"#abc"), "000000FF");
  // With eight digits the colour comes from the last six, 00 FF 00.
  EXPECT_EQ(colour(u"ff00ff00"), "00FF00FF");
  EXPECT_EQ(Markup_getTwoDigitColor((const uint16_t *)u"zF"), 15);
}

} // namespace
