/*
 * Exercises the basic UTF-16 string calls, from length and copying to comparison, case, search,
 * duplication and reversal. The cases concentrate on how near-identical calls differ: what a bound
 * counts, whether 8-bit text is read as signed or unsigned bytes, how far case folding reaches,
 * and what null or empty input gives. Heap results are released with Pal_Mem_free once their
 * contents are checked.
 */
#include "libraries/strings/text/ustring.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "libraries/platform/memory/pal_mem.h"

namespace {

const uint16_t *U(const char16_t *s) { return reinterpret_cast<const uint16_t *>(s); }
// Null becomes a visible text, since building a std::u16string from a null pointer is undefined.
std::u16string S(const uint16_t *s) {
  return s ? std::u16string(reinterpret_cast<const char16_t *>(s)) : std::u16string(u"<null>");
}
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Ustring, LengthCopyAndConcatenation) {
  EXPECT_EQ(ustrlen(nullptr), 0);
  // Starting at an address that is 2 mod 4.
  alignas(4) uint16_t buf[8] = {0xFFFF, 'a', 'b', 0, 'x', 0, 0, 0};
  // The 0xFFFF before the start must not be counted. Moving the terminator down gives lengths 2, 1
  // and 0 from the same address.
  EXPECT_EQ(ustrlen(buf + 1), 2);
  buf[2] = 0;
  EXPECT_EQ(ustrlen(buf + 1), 1);
  buf[1] = 0;
  EXPECT_EQ(ustrlen(buf + 1), 0);

  uint16_t d[6];
  for (auto &u : d) u = 0x7777;
  kelda_QEV_ustrncpy(d, U(u"abc"), 2);
  EXPECT_EQ(d[0], 'a');
  EXPECT_EQ(d[1], 'b');
  EXPECT_EQ(d[2], 0x7777);  // no terminator after n units
  kelda_QEV_ustrncpy(d, U(u"abc"), 5);
  EXPECT_EQ(S(d), u"abc");
  EXPECT_EQ(d[4], 0x7777);  // never pads

  uint16_t w[8];
  // Bytes are widened as unsigned, so E9 becomes 0x00E9 and not 0xFFE9.
  ustrncpychar(w, "\xE9z", 8);
  EXPECT_EQ(w[0], 0xE9);
  EXPECT_EQ(S(w), u"\u00E9z");

  uint16_t cat[16] = {'a', 0};
  // A null source returns null and leaves the target alone, which the next line relies on to get
  // abc.
  EXPECT_EQ(kelda_QEV_ustrcat(cat, nullptr), nullptr);
  EXPECT_EQ(S(kelda_QEV_ustrcat(cat, U(u"bc"))), u"abc");
  EXPECT_EQ(ustrncat(nullptr, U(u"x"), 0), nullptr);
  EXPECT_EQ(ustrncat(cat, nullptr, 1), nullptr);
  EXPECT_EQ(S(ustrncat(cat, U(u"defg"), 2)), u"abcde");

  uint16_t *s = Ustring_append(nullptr, U(u"ab"));
  ASSERT_NE(s, nullptr);
  // The old string is still owned after this null result and must be freed, so assigning the
  // result straight to s would lose it. Ustring_appendChar differs: it hands back s for a null
  // source.
  EXPECT_EQ(Ustring_append(s, nullptr), nullptr);
  EXPECT_EQ(S(s), u"ab");  // still valid
  s = Ustring_append(s, U(u"cd"));
  EXPECT_EQ(Ustring_appendChar(s, nullptr), s);
  s = Ustring_appendChar(s, "e\xFF");
  EXPECT_EQ(S(s), u"abcde\u00FF");
  Pal_Mem_free(s);

  // The list ends at the null pointer, not at the empty second piece.
  uint16_t *c = ustrconcat(U(u"a"), U(u""), U(u"bc"), U(u"d"), (const uint16_t *)nullptr);
  EXPECT_EQ(S(c), u"abcd");
  Pal_Mem_free(c);
  EXPECT_EQ(ustrconcat(nullptr), nullptr);
  char *c8 = Ustring_strconcat("x", "yz", "", (const char *)nullptr);
  EXPECT_STREQ(c8, "xyz");
  Pal_Mem_free(c8);

  const uint16_t *parts[] = {U(u"a"), U(u"bb"), U(u"c")};
  uint16_t *j = Ustring_concatStrings(parts, U(u", "), 3);
  EXPECT_EQ(S(j), u"a, bb, c");
  Pal_Mem_free(j);
  // A count of 0 gives an allocated empty string rather than null, so it still has to be freed.
  j = Ustring_concatStrings(parts, U(u", "), 0);
  EXPECT_EQ(S(j), u"");
  Pal_Mem_free(j);
}

TEST(Ustring, Comparisons) {
  EXPECT_EQ(ustrcmp(nullptr, U(u"a")), -1);
  EXPECT_EQ(ustrcmp(U(u"abc"), U(u"abc")), 0);
  // The result is the difference at the first mismatch, here the terminator against c, 0 - 99.
  EXPECT_EQ(ustrcmp(U(u"ab"), U(u"abc")), -'c');
  EXPECT_EQ(ustrcmp(U(u"\uFFFF"), U(u"a")), 0xFFFF - 'a');  // unsigned units
  EXPECT_EQ(kelda_QEV_ustrncmp(nullptr, nullptr, 0), 0);
  EXPECT_EQ(kelda_QEV_ustrncmp(nullptr, U(u"a"), 1), -1);
  EXPECT_EQ(kelda_QEV_ustrncmp(U(u"abx"), U(u"aby"), 2), 0);

  // Units against signed bytes: U+00E9 never equals the byte E9.
  EXPECT_GT(ustrcmpchar(U(u"\u00E9"), "\xE9"), 0);
  EXPECT_EQ(ustrcmpchar(U(u"abc"), "abc"), 0);
  EXPECT_EQ(ustrcmpchar(U(u"a"), nullptr), -1);
  EXPECT_EQ(ustrncmpchar(U(u"abX"), "abY", 2), 0);
  EXPECT_EQ(ustrncmpchar(nullptr, "a", 0), 0);

  EXPECT_EQ(ustrcmputf8(U(u"caf\u00E9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80"), 0);
  EXPECT_EQ(ustrcmputf8(U(u"a"), "ab"), -'b');
  // Compared by code point: 0x1F600 is above 0xFFFF, whereas its first UTF-16 unit, 0xD83D, would
  // sort below it.
  EXPECT_EQ(ustrcmputf8(U(u"\U0001F600"), "\xEF\xBF\xBF"), 0x1F600 - 0xFFFF);
  EXPECT_EQ(ustrcmputf8(nullptr, "a"), -1);
  EXPECT_EQ(ustrncmputf8(U(u"abX"), "abY", 2), 0);
  EXPECT_NE(ustrncmputf8(U(u"abX"), "abY", 0), 0);  // 0: whole strings

  EXPECT_EQ(Ustring_cmpHead(U(u"abcd"), U(u"abxy")), 2);
  EXPECT_EQ(Ustring_cmpHead(U(u"abcd"), U(u"")), 0);
  EXPECT_EQ(Ustring_cmpHead(U(u"abcd"), U(u"zz")), 0);
}

TEST(Ustring, CaseInsensitiveComparisons) {
  EXPECT_EQ(ustrcasecmp(U(u"Hello \u00C9"), U(u"hELLO \u00E9")), 0);
  EXPECT_EQ(ustrcasecmp(U(u"\u0391"), U(u"\u03B1")), 0x391 - 0x3B1);  // not folded above 383
  EXPECT_EQ(ustrncasecmp(U(u"ABx"), U(u"aby"), 2), 0);
  // Raw difference vs folded difference.
  EXPECT_EQ(ustrcasecmpchar(U(u"a"), "B"), 97 - 66);
  // The same pair gives 31 from the call above and -1 from this one, so the two cannot share one
  // sort order.
  EXPECT_EQ(ustrncasecmpchar(U(u"a"), "B", 1), 97 - 98);
  EXPECT_EQ(ustrcasecmpchar(U(u"ABC"), "abc"), 0);
  EXPECT_GT(ustrcasecmpchar(U(u"\u00E9"), "\xC9"), 0);  // byte is negative
  EXPECT_EQ(sign(Ustring_strcasecmp("b", "AA")), -1);
  EXPECT_EQ(Ustring_strcasecmp("ab", "AB"), 0);
  EXPECT_EQ(Ustring_strncasecmp("ABcd", "abCX", 3), 0);
  EXPECT_LT(Ustring_strncasecmp("\xE9", "a", 1), 0);  // signed bytes sort low
}

TEST(Ustring, CaseConversion) {
  uint16_t s[32];
  kelda_QEV_ustrcpy(s, U(u"Ab\u00C9\u0178\u0391z"));
  ustrtolower(s);
  EXPECT_EQ(S(s), u"ab\u00E9\u00FF\u0391z");
  ustrtoupper(s);
  EXPECT_EQ(S(s), u"AB\u00C9\u0178\u0391Z");
  EXPECT_EQ(utolower('Q'), 'q');
  EXPECT_EQ(utolower(0xC9), 0xC9);  // only ASCII
  EXPECT_EQ(utoupper(0xE9), 0xE9);

  struct {
    const char16_t *in, *out;
  } caps[] = {
      {u"don't stop", u"Don't Stop"},
      {u"it\u2019s", u"It\u2019s"},
      {u"a\u00E9b", u"A\u00E9B"},
      {u"x1y-z", u"X1y-Z"},
  };
  // An apostrophe or a digit continues a word, so the t of don't and the y of x1y stay small. A
  // hyphen ends it, and so does U+00E9, which is why the b in the third row becomes B.
  for (auto &c : caps) {
    kelda_QEV_ustrcpy(s, U(c.in));
    ustrtocapitalize(s);
    EXPECT_EQ(S(s), c.out);
  }
  EXPECT_TRUE(uisupper('A'));
  EXPECT_FALSE(uisupper(0xC9));
  EXPECT_TRUE(uislower('z'));
  EXPECT_FALSE(uislower(0xE9));
}

TEST(Ustring, Searching) {
  const uint16_t *h = U(u"abcabc");
  EXPECT_EQ(ustrchr(h, 'b'), h + 1);
  EXPECT_EQ(ustrrchr(h, 'b'), h + 4);
  // Searching for 0 finds nothing, unlike strchr, which returns the terminator.
  EXPECT_EQ(ustrchr(h, 0), nullptr);
  EXPECT_EQ(ustrrchr(h, 0), nullptr);
  EXPECT_EQ(ustrnchr(h, 'c', 2), nullptr);
  EXPECT_EQ(ustrnchr(h, 'c', 3), h + 2);
  EXPECT_EQ(ustrstr(h, U(u"")), h);
  EXPECT_EQ(ustrstr(h, U(u"ca")), h + 2);
  EXPECT_EQ(ustrstr(h, U(u"cx")), nullptr);
  EXPECT_EQ(ustrstrchar(h, ""), h);
  const uint16_t *lat = U(u"x\u00E9y");
  EXPECT_EQ(ustrstrchar(lat, "\xE9y"), lat + 1);  // needle widened
  EXPECT_EQ(ustrcasestrchar(lat, "\xC9"), nullptr);  // needle signed
  const uint16_t *mixed = U(u"xABc");
  EXPECT_EQ(ustrcasestrchar(mixed, "bC"), mixed + 2);
  EXPECT_EQ(ustrcasestrchar(U(u""), "a"), nullptr);
  EXPECT_EQ(ustrcasestrchar(h, ""), h);
  const char *hay = "Content-Type: text";
  EXPECT_EQ(Ustring_stristr(hay, "TYPE"), hay + 8);
  EXPECT_EQ(Ustring_stristr(hay, ""), hay);
  EXPECT_EQ(Ustring_stristr(hay, "zz"), nullptr);
  // The earliest hit in the text wins, whatever the order of the set: the hyphen at 7 comes before
  // the colon at 12.
  EXPECT_EQ(Ustring_strpbrk(hay, ":-"), hay + 7);
  EXPECT_EQ(Ustring_strpbrk(hay, ""), nullptr);
}

TEST(Ustring, Duplication) {
  EXPECT_EQ(ustrdup(nullptr), nullptr);
  EXPECT_EQ(ustrdupchar(nullptr), nullptr);
  struct {
    // Allocated while the table is built and freed by the loop below.
    uint16_t *got;
    const char16_t *want;
  } cases[] = {
      {ustrdup(U(u"abc")), u"abc"},       {ustrndup(U(u"abc"), 2), u"ab"},
      {ustrndup(U(u"abc"), 9), u"abc"},   {ustrdupchar("\xE9!"), u"\u00E9!"},
      {ustrndupchar("abc", 0), u""},      {ustrndupchar("abc", 2), u"ab"},
      {Ustring_dupLatin1ToUnicode("\xE9"), u"\u00E9"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(S(c.got), c.want);
    Pal_Mem_free(c.got);
  }
  char *a = Ustring_strdup("hello");
  char *b = Ustring_strndup("hello", 3);
  const uint16_t raw[] = {'a', 0, 0x141, 'b'};
  // The count decides the length, so the embedded zero is copied and the check needs memcmp over 5
  // bytes, terminator included. Here 0x141 is cut to 0x41, while Ustring_dupUnicodeToLatin1 puts a
  // question mark for U+20AC.
  char *c = Ustring_strndup_u(raw, 4);
  char *d = Ustring_dupUnicodeToLatin1(U(u"\u20AC\u00E9"));
  EXPECT_STREQ(a, "hello");
  EXPECT_STREQ(b, "hel");
  EXPECT_EQ(memcmp(c, "a\0\x41" "b", 5), 0);  // does not stop at 0; low 8 bits
  EXPECT_STREQ(d, "?\xE9");
  Pal_Mem_free(a);
  Pal_Mem_free(b);
  Pal_Mem_free(c);
  Pal_Mem_free(d);
}

TEST(Ustring, Reverse) {
  uint16_t s[8];
  kelda_QEV_ustrcpy(s, U(u"abcde"));
  EXPECT_EQ(S(ustrnreverse(s, 3)), u"cbade");
  EXPECT_EQ(S(ustrreverse(s)), u"edabc");
}

}  // namespace
