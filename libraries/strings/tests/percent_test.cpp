/*
 * Checks percent encoding in two forms: an escaper object built with a set of characters to keep,
 * and a function that picks one of several fixed tables. Small helpers turn each result into a
 * std::string and release the buffer, so the tests compare plain text.
 */
#include "libraries/strings/text/percent.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/memory/pal_mem.h"

namespace {

std::string escape(PercentageEscaper *e, const char *s) {
  String_Buffer b;
  String_Buffer_initialise(&b);
  EXPECT_EQ(PercentageEscaper_escape(e, s, &b), 0);
  // An empty result may leave the string pointer null, which std::string must not be given.
  std::string r = b.string ? b.string : "";
  String_Buffer_free(&b);
  return r;
}

std::string escapeUnicode(PercentageEscaper *e, const char16_t *s) {
  String_Buffer b;
  String_Buffer_initialise(&b);
  EXPECT_EQ(PercentageEscaper_escapeUnicode(e, (const uint16_t *)s, &b), 0);
  std::string r = b.string ? b.string : "";
  String_Buffer_free(&b);
  return r;
}

std::string encode(const char *s, int table) {
  char *out;
  char *r = PecentEncoding_percentEncodeUtf8(s, table, &out);
  // The result comes back twice, as return value and through the out parameter. Both name one
  // block, so it is freed once.
  EXPECT_EQ(r, out);
  std::string result = r ? r : "<null>";
  Pal_Mem_free(r);
  return result;
}

TEST(PercentageEscaper, KeepsItsSetAndEncodesTheRest) {
  PercentageEscaper *e;
  ASSERT_EQ(PercentageEscaper_create("-._~", &e), 0);
  // The tilde survives because it is in the set given at creation; the space and the ampersand are
  // not.
  EXPECT_EQ(escape(e, "a b&c~"), "a%20b%26c~");
  EXPECT_EQ(escape(e, "\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(escape(e, ""), "");
  EXPECT_EQ(escapeUnicode(e, u"\u00e9"), "%C3%A9");
  EXPECT_EQ(escapeUnicode(e, u"\u20ac"), "%E2%82%AC");
  // The two UTF-16 units combine into one code point, which takes four UTF-8 bytes. Encoding each
  // unit alone would give six.
  EXPECT_EQ(escapeUnicode(e, u"\U0001F600"), "%F0%9F%98%80") << "a pair is one character";
  EXPECT_EQ(escapeUnicode(e, u"a b"), "a%20b");
  PercentageEscaper_destroy(&e);
  EXPECT_EQ(e, nullptr);
  // The first call nulled the pointer, so a second one has nothing left to release.
  PercentageEscaper_destroy(&e);
}

TEST(PecentEncoding, TablesForUserInformationAndQueries) {
  EXPECT_EQ(encode("a?b=c&d e", PecentEncoding_TablePartial), "a%3Fb=c%26d e");
  EXPECT_EQ(encode("a_b", PecentEncoding_TableEmail), "a_b");
  // User information may not change the host a URL points to.
  EXPECT_EQ(encode("me@evil.com:pw/x", PecentEncoding_TablePassword), "me%40evil.com%3Apw%2Fx");
  EXPECT_EQ(encode("\xC3\xA9", PecentEncoding_TableEmail), "%C3%A9");
  EXPECT_EQ(encode("", PecentEncoding_TablePartial), "");
  // An unknown table number gives null, both as result and in the out parameter.
  EXPECT_EQ(encode("x", 3), "<null>");
}

} // namespace
