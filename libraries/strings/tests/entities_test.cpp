/*
 * Decodes named and numeric character references inside a UTF-16 buffer and checks the text that
 * remains. The tests go through unescape, which hides the in-place call and cuts the string to the
 * reported length; a null table selects the built-in names, and the last test supplies its own.
 */
#include "libraries/strings/text/entities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the text by value because decoding overwrites the buffer.
std::u16string unescape(std::u16string text, const Entities_Table *table = nullptr) {
  size_t n;
  Entities_unescape((uint16_t *)text.data(), text.size(), table, &n);
  return text.substr(0, n);
}

TEST(Entities, Table) {
  // Some names work without a semicolon, but not before a letter: &amp1 decodes and &ampx does
  // not, while &hellip needs the semicolon. Numbers 128 to 159 read as Windows-1252, so 150 gives
  // U+2013; the unassigned 0x81 gives U+FFFD.
  struct {
    std::u16string in, out;
  } table[] = {
      {u"&amp;", u"&"},
      {u"x&amp", u"x&"},
      {u"&ampx", u"&ampx"},
      {u"&amp1", u"&1"},
      {u"&hellip;", u"\u2026"},
      {u"&hellip", u"&hellip"},
      {u"&AMP;", u"&AMP;"},
      {u"&#233;", u"\u00e9"},
      {u"&#xE9;", u"\u00e9"},
      {u"&#XE9", u"\u00e9"},
      {u"&#65 b", u"A b"},
      {u"&#65x", u"&#65x"},
      {u"&#150;", u"\u2013"},
      {u"&#x80;", u"\u20ac"},
      {u"&#x81;", u"\ufffd"},
      {u"&#0;", u"&#0;"},
      {u"a&#x b", u"a b"},
      {u"&#99999999999;", u"?"},
      {u"&#x1003C;", u"\U0001003C"},
      {u"&#128512;", u"\U0001F600"},
      {u"&#xD800;", u"\ufffd"},
      {u"&#x110000;", u"\ufffd"},
      {u"&eacute;t&eacute", u"\u00e9t\u00e9"},
      {u"&lt;b&gt;", u"<b>"},
      {u"no refs", u"no refs"},
  };
  for (const auto &row : table) EXPECT_EQ(unescape(row.in), row.out);
}

TEST(Entities, ZeroUnitsGoOnlyWhenSomethingWasReplaced) {
  std::u16string withZero(u"a\0b", 3);
  EXPECT_EQ(unescape(withZero), withZero);
  // The length 7 counts the zero unit, which disappears along with the replacement.
  EXPECT_EQ(unescape(std::u16string(u"a\0&amp;", 7)), u"a&");
}

TEST(Entities, NumericReferencesCanBeSwitchedOff) {
  static const char names[] = "amp\0";
  static const Entities_Row rows[] = {{0, '&', 1}};
  Entities_Table table = {0, rows, 1, names};
  EXPECT_EQ(unescape(u"&#65;&amp;", &table), u"&#65;&");
  uint16_t unit = 0x85;
  // The return value is the unit as it was; the replacement is written through the pointer.
  EXPECT_EQ(Entities_NonConformingCharacters_replace(&unit), 0x85);
  EXPECT_EQ(unit, 0x2026);
}

} // namespace
