/*
 * Tests text helpers for escaping, trimming, extraction, replacement, string lists and the debug
 * dump. Heap results go through T or T8, which copy the text and release the original, so each may
 * be used once per result. Other helpers edit a buffer in place, return a pointer to existing
 * text, or report counts and offsets.
 */
#include "libraries/strings/text/ustring_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "libraries/strings/tests/text_literals.h"

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Takes ownership of an engine string.
std::u16string T(uint16_t *s) {
  std::u16string u = s ? std::u16string((const char16_t *)s) : u"<null>";
  Pal_Mem_free(s);
  return u;
}
std::string T8(char *s) {
  // Null gets a text of its own, which keeps it apart from an empty result. Pal_Mem_free is then
  // called with null too.
  std::string r = s ? s : "<null>";
  Pal_Mem_free(s);
  return r;
}

TEST(TextUtilities, Escapes) {
  EXPECT_EQ(U("a%20b"), T(Ustring_dupEscape(P(U("a b")), ' ')));
  EXPECT_EQ(U("a%26b%3Dc"), T(Ustring_dupEscapeMultiple(P(U("a&b=c")), P(U("&=")))));
  EXPECT_EQ(nullptr, Ustring_dupEscape(nullptr, ' '));
  EXPECT_EQ(nullptr, Ustring_dupEscapeMultiple(P(U("a")), nullptr));
  std::u16string s = U("%41%4a%00%zz%4");
  uint16_t buf[32];
  // Unescaping writes over its argument, so it gets a writable copy, terminator included. %00
  // stays as text, since a decoded zero would end the string early; %zz and the cut-off %4 lack
  // two hex digits.
  memcpy(buf, s.c_str(), (s.size() + 1) * 2);
  Ustring_unEscape(buf);
  EXPECT_EQ(U("AJ%00%zz%4"), std::u16string((const char16_t *)buf));
  const unsigned char bytes[] = {0x0A, 0xFF};
  Ustring_escapeBytesToUnicode(bytes, buf, 2);
  EXPECT_EQ(U("0aff"), std::u16string((const char16_t *)buf));
  char text[] = "a\\tb\\\\q\\c\\";
  // Known escapes are decoded, while the unknown \c and the lone backslash at the end stay as they
  // are.
  Ustring_Backslash_unescape(text);
  EXPECT_STREQ("a\tb\\q\\c\\", text);
}

TEST(TextUtilities, WhiteSpace) {
  char a[] = " \"x\" ", b[] = "\"x'", c[] = "\"", d[] = "  ' y '  ";
  // Quotes go only as a matching pair, with blanks removed outside and inside them.
  EXPECT_STREQ("x", Ustring_charTrimQuotePairs(a));
  EXPECT_STREQ("\"x'", Ustring_charTrimQuotePairs(b));
  EXPECT_STREQ("\"", Ustring_charTrimQuotePairs(c));
  EXPECT_STREQ("y", Ustring_charTrimQuotePairs(d));
  char e[] = "\xA0 pad\t\xA0";
  EXPECT_STREQ("pad", Ustring_charTrimWhitespace(e));  // A0 counts in 8-bit text
  EXPECT_EQ("b c", T8(Ustring_charStrndupTrimWhitespace("  b c  zz", 6)));
  EXPECT_EQ("", T8(Ustring_charStrdupTrimWhitespace(" \t ")));
  EXPECT_EQ(U("q r"), T(Ustring_strdupTrimWhitespace(P(U("\r\nq r ")))));
  // Runs inside the text shrink to one space and those at the ends vanish. The limit counts source
  // units, so 2 keeps ab of abc.
  EXPECT_EQ(U("a b"), T(Ustring_strndupStripWhitespace(P(U("  a \t\n b  ")), 11)));
  EXPECT_EQ(U(""), T(Ustring_strndupStripWhitespace(P(U("abc")), 0)));
  EXPECT_EQ(U("ab"), T(Ustring_strndupStripWhitespace(P(U("abc")), 2)));
  EXPECT_EQ(2, Ustring_getSpaceCount("  \na"));
  EXPECT_EQ(3, Ustring_getNewLineCount("\n\r\nx"));
  int spaces = -1, count = -1;
  EXPECT_EQ(4, Ustring_getWhitespaceCount(" \r \nx", &spaces));
  EXPECT_EQ(2, spaces);
  EXPECT_EQ('x', Ustring_getNextCharAfterWhitespace(" \r \nx", &count));
  EXPECT_EQ(4, count);
  EXPECT_EQ(1, Ustring_isOnlyWhitespace(""));
  EXPECT_EQ(1, Ustring_isOnlyWhitespace(" \r\n"));
  // A tab does not count here, although the trim functions remove it.
  EXPECT_EQ(0, Ustring_isOnlyWhitespace(" \t"));
  std::u16string gap = U("a  b");
  // Compressed offsets count a run of blanks as one, so b is at 3 in the raw text and at 2
  // compressed. An offset past the end maps to 3, the last index. With length 0, one direction
  // gives -1 and the other returns the offset unchanged.
  EXPECT_EQ(2, Ustring_getOffsetCompressed(P(gap), 4, 3));
  EXPECT_EQ(3, Ustring_getOffsetUncompressed(P(gap), 4, 2));
  EXPECT_EQ(1, Ustring_getOffsetUncompressed(P(gap), 4, 1));
  EXPECT_EQ(3, Ustring_getOffsetUncompressed(P(gap), 4, 7));
  EXPECT_EQ(-1, Ustring_getOffsetUncompressed(P(gap), 0, 1));
  EXPECT_EQ(5, Ustring_getOffsetCompressed(P(gap), 0, 5));
}

TEST(TextUtilities, ExtractionCountingReplacement) {
  int so = 0, eo = 0;
  uint16_t *copy = nullptr;
  std::u16string kv = U("key=value&x");
  EXPECT_EQ(1, Ustring_extract(P(kv), P(U("=")), P(U("&")), &so, &eo, &copy));
  EXPECT_EQ(4, so);
  EXPECT_EQ(9, eo);
  EXPECT_EQ(U("value"), T(copy));
  // The variable copy still holds the pointer freed above, so a failed search has to reset it
  // along with both offsets.
  EXPECT_EQ(0, Ustring_extract(P(kv), P(U("#")), nullptr, &so, &eo, &copy));
  EXPECT_EQ(-1, so);
  EXPECT_EQ(-1, eo);
  EXPECT_EQ(nullptr, copy);
  EXPECT_EQ(0, Ustring_extract(P(kv), nullptr, nullptr, nullptr, nullptr, nullptr));
  char *c8 = nullptr;
  EXPECT_EQ(1, Ustring_strextract("a:b;c", nullptr, ";", &so, &eo, &c8));
  EXPECT_EQ("a:b", T8(c8));

  EXPECT_EQ(3, Ustring_elements(P(U("a,b,c")), P(U(","))));
  EXPECT_EQ(1, Ustring_elements(P(U("abc")), P(U(","))));
  EXPECT_EQ(0, Ustring_elements(P(U("abc")), P(U(""))));
  // Matches do not overlap: aaa holds one aa from the left, and one separator makes two elements.
  // Replacement works the same way, leaving the last a.
  EXPECT_EQ(2, Ustring_strElements("aaa", "aa"));
  EXPECT_EQ(U("bbbbbb"), T(Ustring_replace(P(U("aaa")), P(U("a")), P(U("bb")))));
  EXPECT_EQ(U("ba"), T(Ustring_replace(P(U("aaa")), P(U("aa")), P(U("b")))));
  EXPECT_EQ("x--y--", T8(Ustring_strReplace("x,y,", ",", "--")));
  EXPECT_EQ(nullptr, Ustring_strReplace("x", "", "y"));

  const char *style = "font-size: 12pt; color : red ;";
  EXPECT_EQ("red", T8(Ustring_cssExtract(style, "color")));
  // A name must match whole, so size is not found inside font-size.
  EXPECT_EQ("<null>", T8(Ustring_cssExtract(style, "size")));
  EXPECT_EQ("12pt", T8(Ustring_cssExtract(style, "font-size")));
  EXPECT_EQ("<null>", T8(Ustring_cssExtract("a:;", "a")));
  EXPECT_EQ("<null>", T8(Ustring_cssExtract("x color", "color")));

  const uint16_t in[] = {'\r', '\n', '\n', '\r', 0};
  uint16_t out[6];
  // The length includes the terminator, so the zero is treated as content and becomes U+FFFD. CR
  // LF gives one line feed and so does a lone CR, which makes four units from five.
  EXPECT_EQ(4, Ustring_normalise(out, in, 5));
  EXPECT_EQ((std::u16string{u'\n', u'\n', u'\n', 0xFFFD}), std::u16string((const char16_t *)out));
}

TEST(TextUtilities, ListsMarksAndTallText) {
  // Each entry ends with a zero, and the literal's own terminator adds the empty entry that closes
  // the list. Index 3 lands there and gives null, not an empty text.
  const char list[] = "red\0green\0blue\0";
  EXPECT_EQ(1, Ustring_findString(list, "green"));
  EXPECT_EQ(-1, Ustring_findString(list, "gre"));
  EXPECT_EQ(-1, Ustring_findString(list, ""));
  EXPECT_STREQ("blue", Ustring_nthString(list, 2));
  EXPECT_EQ(nullptr, Ustring_nthString(list, 3));
  EXPECT_EQ(nullptr, Ustring_nthString(list, -1));
  EXPECT_EQ(u"\u2192", std::u16string((const char16_t *)Ustring_replacementFormattingCharacter(9)));
  EXPECT_EQ(u"\u00B7\u00B7\u00B7PageBreak\u00B7\u00B7\u00B7",
            std::u16string((const char16_t *)Ustring_replacementFormattingCharacter(12)));
  EXPECT_EQ(u"\u00B6", std::u16string((const char16_t *)Ustring_replacementFormattingCharacter(0x2029)));
  EXPECT_EQ(nullptr, Ustring_replacementFormattingCharacter('a'));
  const uint16_t hangul[] = {'a', 0xAC00, 0};
  EXPECT_EQ(0, Ustring_hasTallCharacters(hangul, 1));
  EXPECT_EQ(1, Ustring_hasTallCharacters(hangul, 2));
  EXPECT_EQ(0, Ustring_hasTallCharacters(nullptr, 2));
}

TEST(TextUtilities, Dump) {
  std::string seen;
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &seen);
  const uint16_t text[] = {'a', '{', 'b', 0x20AC, ' ', '\n', 'x', 0};
  // Braces mark escapes, so a literal brace is written {7B}. The third argument names one more
  // character to escape, which turns x into {78}.
  Ustring_dump(1, text, 'x');
  Ustring_dump(1, nullptr, 0);
  // Must come before seen goes out of scope, since the capture was given its address.
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ("a{7B}b{20AC} {0A}{78}(null)", seen);
}

}  // namespace
