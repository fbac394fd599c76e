/*
 * Tests conversion between UTF-8, UTF-16 and single code points, including a round trip over all
 * code points a zero-terminated string can hold. Malformed input is not reported as an error: it
 * decodes to U+FFFD and reading goes on. The sizing calls and the copying calls are checked
 * against each other, since buffers are allocated from the first and filled by the second.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

const uint16_t *U(const char16_t *s) { return reinterpret_cast<const uint16_t *>(s); }

TEST(UstringUnicode, DecodesUtf8Strictly) {
  struct {
    const char *bytes;
    uint32_t cp;
    int consumed;
  } cases[] = {
      {"", 0, 1},
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC3\x41", 0xFFFD, 1},          // missing continuation: lead only
      {"\xE2\x82", 0xFFFD, 1},          // cut by the terminator
      {"\x80", 0xFFFD, 1},              // stray continuation
      {"\xBF", 0xFFFD, 1},
      {"\xFF", 0xFFFD, 1},
      {"\xF8\x88\x80\x80\x80", 0xFFFD, 1},
      {"\xED\xA0\x80", 0xFFFD, 3},      // encoded surrogate
      {"\xC0\xAF", 0xFFFD, 2},          // overlong "/"
      {"\xC0\xAE", 0xFFFD, 2},          // overlong "."
      {"\xE0\x80\xAF", 0xFFFD, 3},      // overlong "/" in three bytes
      {"\xF0\x80\x80\xAF", 0xFFFD, 4},  // overlong "/" in four bytes
      {"\xC1\xBF", 0xFFFD, 2},
      {"\xF4\x90\x80\x80", 0xFFFD, 4},  // above U+10FFFF
  };
  for (auto &c : cases) {
    uint32_t cp = 1234;
    const char *end = Ustring_getUtf32FromUtf8(c.bytes, &cp);
    EXPECT_EQ(cp, c.cp) << c.bytes;
    // A sequence broken off early uses up one byte, so C3 41 still yields the A on the next call.
    // One that is complete but forbidden is used up whole: C0 AF would be 0x2F in two bytes and
    // gives a single U+FFFD. The empty string moves past its terminator, so a caller must stop at
    // 0.
    EXPECT_EQ(end - c.bytes, c.consumed) << c.bytes;
  }
}

TEST(UstringUnicode, ReadsAndWritesUtf16CodePoints) {
  const uint16_t pair[] = {0xD83D, 0xDE00, 0};
  const uint16_t *cur = pair;
  uint32_t cp = 0;
  EXPECT_EQ(Ustring_getUtf32(&cur, &cp, nullptr), 0);
  // The pair combines as 0x10000 + 0x3D * 0x400 + 0x200.
  EXPECT_EQ(cp, 0x1F600u);
  EXPECT_EQ(cur, pair + 2);

  const uint16_t broken[] = {0xD83D, 0x0041, 0};
  cur = broken;
  EXPECT_EQ(Ustring_getUtf32(&cur, &cp, nullptr), 0);
  EXPECT_EQ(cp, 0xFFFDu);
  // The unpaired high surrogate alone is used up, so the A after it is kept.
  EXPECT_EQ(cur, broken + 1);
  Ustring_getUtf32(&cur, &cp, nullptr);
  EXPECT_EQ(cp, 0x41u);

  cur = pair;
  // A result of 1 means nothing was read and the cursor stayed; the null end used above sets no
  // bound.
  EXPECT_EQ(Ustring_getUtf32(&cur, &cp, pair + 1), 1);  // split pair
  EXPECT_EQ(cur, pair);
  EXPECT_EQ(Ustring_getUtf32(&cur, &cp, pair), 1);

  const uint16_t lone[] = {0xDC00, 0};
  cur = lone;
  Ustring_getUtf32(&cur, &cp, nullptr);
  EXPECT_EQ(cp, 0xFFFDu);
  EXPECT_EQ(cur, lone + 1);

  struct {
    uint32_t in;
    std::vector<uint16_t> out;
  } puts[] = {
      {0x41, {0x41}},           {0xD800, {0xFFFD}},         {0xDFFF, {0xFFFD}},
      {0x10FFFE, {0xDBFF, 0xDFFE}}, {0x10FFFF, {0xDBFF, 0xDFFF}}, {0x110000, {0xFFFD}},
  };
  for (auto &p : puts) {
    uint16_t out[4] = {};
    uint16_t *w = out;
    EXPECT_EQ(Ustring_putUtf32(&w, p.in, out + 4), 0);
    // For 0x10FFFE the offset 0xFFFFE splits into 0x3FF and 0x3FE, giving DBFF DFFE.
    EXPECT_EQ(std::vector<uint16_t>(out, w), p.out) << std::hex << p.in;
  }
  uint16_t one[1];
  uint16_t *w = one;
  // A pair with room for one unit is refused and the cursor stays, so no half pair is counted as
  // written.
  EXPECT_EQ(Ustring_putUtf32(&w, 0x1F600, one + 1), 1);
  EXPECT_EQ(w, one);
  EXPECT_EQ(Ustring_putUtf32(&w, 'a', one), 1);
}

TEST(UstringUnicode, RoundTripsEveryCodePoint) {
  // UTF-16 buffer of every scalar value, then UTF-8 and back.
  std::vector<uint16_t> all;
  all.reserve(0x110000 * 2);
  // Starts at 1 because 0 is the terminator, and skips surrogates because they would come back as
  // U+FFFD and break the comparison.
  for (uint32_t c = 1; c <= 0x10FFFF; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    uint16_t two[2];
    uint16_t *w = two;
    ASSERT_EQ(Ustring_putUtf32(&w, c, two + 2), 0);
    all.insert(all.end(), two, w);
  }
  all.push_back(0);
  size_t u8size = 0, u16size = 0;
  Ustring_calculateUtf8AndUnicodeSizes(all.data(), &u8size, &u16size);
  // Both sizes are in bytes and include the terminator, hence two per unit of all.
  EXPECT_EQ(u16size, 2 * all.size());
  std::vector<char> u8(u8size);
  char *end8 = Ustring_copyUnicodeToUtf8(u8.data(), all.data());
  // The returned end is past the terminator, so appending there would leave a zero in between.
  EXPECT_EQ((size_t)(end8 - u8.data()), u8size);
  EXPECT_EQ(Ustring_getLengthOfUtf8AsUnicode(u8.data()), all.size());
  std::vector<uint16_t> back(all.size());
  uint16_t *end16 = Ustring_copyUtf8ToUnicode(back.data(), u8.data());
  EXPECT_EQ((size_t)(end16 - back.data()), all.size());
  EXPECT_TRUE(back == all);

  // And code point by code point through both decoders.
  const uint16_t *r = all.data();
  const char *p = u8.data();
  for (uint32_t c = 1; c <= 0x10FFFF; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    uint32_t a = 0, b = 0;
    Ustring_getUtf32(&r, &a, nullptr);
    p = Ustring_getUtf32FromUtf8(p, &b);
    // ASSERT stops at the first mismatch; after one, the two cursors could be out of step for the
    // rest of the loop.
    ASSERT_EQ(a, c);
    ASSERT_EQ(b, c);
  }
}

TEST(UstringUnicode, InvalidUtf8BecomesReplacementAndGoesOn) {
  struct {
    const char *in;
    std::u16string out;
  } cases[] = {
      {"\x61\xC3\x28\x62", u"a\uFFFD(b"},
      {"caf\xE9", u"caf\uFFFD"},
      {"\xC0\xAF..\xC0\xAE", u"\uFFFD..\uFFFD"},
      {"\xED\xA0\x80x", u"\uFFFDx"},
      {"\x80\xBFz", u"\uFFFD\uFFFDz"},
      {"", u""},
  };
  for (auto &c : cases) {
    size_t n = Ustring_getLengthOfUtf8AsUnicode(c.in);
    EXPECT_EQ(n, c.out.size() + 1) << c.in;
    std::vector<uint16_t> buf(n + 1, 0x7777);
    uint16_t *end = Ustring_copyUtf8ToUnicode(buf.data(), c.in);
    EXPECT_EQ((size_t)(end - buf.data()), n);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buf.data())), c.out);
  }
}

TEST(UstringUnicode, BoundedUtf8EncodingAndSizes) {
  const uint16_t *text = U(u"ab\u20AC");
  char dst[8];
  memset(dst, 0x55, sizeof dst);
  const uint16_t *cur = text;
  char *end = Ustring_copyUnicodeToUtf8N(dst, 4, &cur, nullptr);
  // With its terminator ab takes three bytes and the euro sign three more, so at 4 the sign is
  // left out whole. At 6 the same text fits exactly.
  EXPECT_EQ(end, dst + 3);
  EXPECT_STREQ(dst, "ab");
  EXPECT_EQ(cur, text + 2);  // left on the euro sign
  cur = text;
  end = Ustring_copyUnicodeToUtf8N(dst, 6, &cur, nullptr);
  EXPECT_STREQ(dst, "ab\xE2\x82\xAC");
  EXPECT_EQ(cur, text + 3);

  // A high surrogate split at end becomes U+FFFD.
  const uint16_t split[] = {'x', 0xD83D, 0xDE00, 0};
  cur = split;
  // Unlike Ustring_getUtf32, which refuses a split pair and stays put, this call moves past the
  // half.
  Ustring_copyUnicodeToUtf8N(dst, 8, &cur, split + 2);
  EXPECT_STREQ(dst, "x\xEF\xBF\xBD");
  EXPECT_EQ(cur, split + 2);

  size_t a = 0, b = 0;
  Ustring_calculateUtf8AndUnicodeSizes(U(u""), &a, &b);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  const uint16_t lone[] = {0xDC00, 'a', 0};
  Ustring_calculateUtf8AndUnicodeSizes(lone, &a, &b);
  EXPECT_EQ(a, 5u);  // U+FFFD (3) + 'a' + terminator
  EXPECT_EQ(b, 6u);
}

}  // namespace
