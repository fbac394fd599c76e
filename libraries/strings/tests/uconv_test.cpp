/*
 * Converts text between byte encodings and UTF-16 and compares the results with iconv or with
 * values written out by hand. Most tests go through decode and encode, which wrap the whole-string
 * functions; the filter tests call the streaming functions directly and look at bytes consumed,
 * bytes produced and carried state. The fixtures give each test a fresh converter state in the
 * shared context and put the previous one back afterwards. Tests that need double-byte tables use
 * UconvCjkTest, which installs the maps after that state exists. Corpus tests skip when their
 * texts are absent.
 */
#include "libraries/strings/codepages/uconv.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv_cjk.h"

namespace {

using Units = std::vector<uint16_t>;
using Bytes = std::string;

// UTF-16 from iconv; ok is false when iconv refuses the input.
Units iconvDecode(const char *from, const Bytes &in, bool *ok) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would show up as an
  // extra unit.
  iconv_t cd = iconv_open("UTF-16LE", from);
  EXPECT_NE((iconv_t)-1, cd) << from;
  std::vector<char> out(in.size() * 4 + 16);
  char *ip = const_cast<char *>(in.data());
  size_t il = in.size();
  char *op = out.data();
  size_t ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  *ok = r != (size_t)-1 && il == 0;
  // A call without input flushes what the converter holds back. For code pages with combining
  // marks, such as WINDOWS-1255 and WINDOWS-1258, a base letter may be withheld until the next
  // byte is known, and a one-byte input would otherwise come back empty.
  iconv(cd, nullptr, nullptr, &op, &ol);
  iconv_close(cd);
  Units u;
  // Units are put together from low and high byte, so the result does not depend on the host's
  // byte order; the unsigned casts prevent sign extension.
  for (char *p = out.data(); p + 1 < op; p += 2)
    u.push_back((uint16_t)((unsigned char)p[0] | (unsigned char)p[1] << 8));
  return u;
}

// Reads the result up to its first zero unit, so a NUL in the input ends the comparison there. A
// null result and an empty string both come back as no units; pass err to tell them apart.
Units decode(const Bytes &in, int encoding, int *err = nullptr) {
  uint16_t *out = nullptr;
  int e = Uconv_toUnicodeN(in.data(), in.size(), &out, encoding, KeldaTest_context());
  if (err != nullptr) *err = e;
  Units u;
  for (uint16_t *p = out; p != nullptr && *p != 0; ++p) u.push_back(*p);
  Pal_Mem_free(out);
  return u;
}

// The result is taken as a C string and ends at the first zero byte, so this helper does not suit
// a target such as UTF-16.
Bytes encode(const Units &in, int encoding, int *err = nullptr) {
  char *out = nullptr;
  int e = Uconv_fromUnicodeN(in.data(), in.size(), &out, encoding, KeldaTest_context());
  if (err != nullptr) *err = e;
  Bytes b = out != nullptr ? Bytes(out) : Bytes();
  Pal_Mem_free(out);
  return b;
}

// A file that cannot be opened gives an empty string, which CorpusTextMatchesIconv takes as a
// reason to skip. Binary mode keeps line endings as stored.
Bytes readCorpus(const char *name) {
  std::ifstream f(std::string(KELDA_CORPUS_DIR) + "/txt/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The context is shared by the whole test program, so its converter state is set aside, not
// finalised, and restored in TearDown. Each test thus starts without maps or other leftovers.
class UconvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = KeldaTest_context()->uconv;
    KeldaTest_context()->uconv = nullptr;
    ASSERT_EQ(0, Uconv_initialise(KeldaTest_context()));
  }
  void TearDown() override {
    Uconv_finalise(KeldaTest_context());
    // Checked before the old state goes back in, because the assignment below would hide a pointer
    // left behind.
    EXPECT_EQ(nullptr, KeldaTest_context()->uconv);
    KeldaTest_context()->uconv = saved;
  }
  Uconv_State *saved = nullptr;
};

class UconvCjkTest : public UconvTest {
 protected:
  void SetUp() override {
    // Must come first: the base replaces the state in the context, and the maps have to go into
    // the new one.
    UconvTest::SetUp();
    ASSERT_EQ(0, UconvCjk_installMaps(KeldaTest_context()));
  }
};

TEST_F(UconvTest, SingleByteCodePagesMatchIconvAndRoundTrip) {
  struct {
    int encoding;
    const char *iconvName;
  } pages[] = {{6, "IBM437"},       {7, "IBM866"},       {8, "WINDOWS-874"},
               {9, "WINDOWS-1250"}, {10, "WINDOWS-1251"}, {11, "WINDOWS-1252"},
               {12, "WINDOWS-1253"}, {13, "WINDOWS-1254"}, {14, "WINDOWS-1255"},
               {15, "WINDOWS-1256"}, {16, "WINDOWS-1257"}, {17, "WINDOWS-1258"},
               {18, "ISO-8859-2"},  {19, "ISO-8859-5"},  {20, "ISO-8859-6"},
               {21, "ISO-8859-7"},  {22, "ISO-8859-8"},  {23, "ISO-8859-9"},
               {24, "TIS-620"},     {25, "KOI8-R"},      {26, "KOI8-U"}};
  for (const auto &page : pages) {
    Units all;
    // Byte 0 is left out because decode treats a zero unit as the end.
    for (int b = 1; b < 256; ++b) {
      Bytes one(1, (char)b);
      Units ours = decode(one, page.encoding);
      ASSERT_EQ(1u, ours.size()) << page.iconvName << " byte " << b;
      all.push_back(ours[0]);
      bool ok;
      Units ref = iconvDecode(page.iconvName, one, &ok);
      if (page.encoding == 24 && b >= 0x80 && b <= 0xA0) {
        EXPECT_EQ(b, ours[0]);  // TIS-620 as laid out in ISO/IEC 8859-11
      } else if (!ok || ref.size() != 1) {
        EXPECT_EQ(0xFFFD, ours[0]) << page.iconvName << " byte " << b;
      } else {
        EXPECT_EQ(ref[0], ours[0]) << page.iconvName << " byte " << b;
      }
    }
    // Every assigned unit encodes back to a byte that decodes to it again,
    // and to the same byte wherever the unit occurs once.
    for (int b = 1; b < 256; ++b) {
      // The list starts with byte 1, so byte b is found at b - 1.
      uint16_t u = all[b - 1];
      if (u == 0xFFFD) continue;
      Bytes back = encode(Units{u}, page.encoding);
      ASSERT_EQ(1u, back.size());
      EXPECT_EQ(u, decode(back, page.encoding)[0]) << page.iconvName << " byte " << b;
      if (std::count(all.begin(), all.end(), u) == 1) {
        EXPECT_EQ(b, (unsigned char)back[0]) << page.iconvName;
      }
    }
  }
}

// These expectations are spelled out, not taken from iconv. Positions without a character, such as
// F0 in encoding 29, give U+FFFD.
TEST_F(UconvTest, FontEncodings) {
  EXPECT_EQ(Units{0x20AC}, decode("\xA0", 29));
  EXPECT_EQ(Units{0x0394}, decode("D", 29));  // Greek, not the increment sign
  EXPECT_EQ(Units{0x03A9}, decode("W", 29));
  EXPECT_EQ(Units{0x03BC}, decode("m", 29));
  EXPECT_EQ(Units{0xFFFD}, decode("\xF0", 29));
  EXPECT_EQ(Units{0x2701}, decode("\x23", 30));
  EXPECT_EQ(Units{0x2466}, decode("\x87", 30));
  EXPECT_EQ(Units{0x2766}, decode("\xD0", 30));
  EXPECT_EQ(Units{0xFFFD}, decode("\x24", 30));
  EXPECT_EQ(Units{0xF8D7}, decode("\x80", 31));
  EXPECT_EQ(Units{0x2701}, decode("\x21", 31));
  EXPECT_EQ(Units{0xFFFD}, decode("\x90", 31));
  EXPECT_EQ("\xA0", encode(Units{0x20AC}, 29));
  // Encoding 31 decodes whole strings above, yet has no streaming filter to UTF-16, so a caller of
  // Uconv_getFilter must be ready for null.
  EXPECT_EQ(nullptr, Uconv_getFilter(31, 2, nullptr, nullptr));
}

TEST_F(UconvTest, WholeStringEdgeCases) {
  // A non-null start value shows that the call really writes the result pointer.
  uint16_t *out = (uint16_t *)&out;
  // Null input counts as empty text: the result is an allocated string holding the terminator,
  // which the caller frees.
  ASSERT_EQ(0, Uconv_toUnicode(nullptr, &out, 1, nullptr));
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(0, out[0]);
  Pal_Mem_free(out);
  EXPECT_EQ(0x400, Uconv_toUnicodeN("a", 1, &out, 39, nullptr));
  // The failed call must also null the result, which still held the pointer freed above.
  EXPECT_EQ(nullptr, out);

  int err = -1;
  // E9 opens a three-byte UTF-8 sequence that never completes. The cut-off tail is dropped without
  // a U+FFFD and without an error.
  EXPECT_EQ((Units{0x63, 0x61, 0x66}), decode("caf\xE9", 1, &err));
  EXPECT_EQ(0, err);
  // Each malformed sequence gives one U+FFFD as a whole, not one per byte: an overlong NUL here,
  // then an encoded surrogate, then U+110000, just past the last code point.
  EXPECT_EQ(Units{0xFFFD}, decode("\xC0\x80", 1));
  EXPECT_EQ(Units{0xFFFD}, decode("\xED\xA0\x80", 1));
  EXPECT_EQ(Units{0xFFFD}, decode("\xF4\x90\x80\x80", 1));
  // U+1F600 less 0x10000 is 0xF600; its top ten bits, 0x3D, give D83D and its low ten, 0x200, give
  // DE00.
  EXPECT_EQ((Units{0xD83D, 0xDE00}), decode("\xF0\x9F\x98\x80", 1));
  // C3 needs a continuation byte. 41 is none, so C3 alone is replaced and 41 is read again as a
  // letter.
  EXPECT_EQ((Units{0xFFFD, 0x41}), decode("\xC3\x41", 1));
  EXPECT_EQ(Units{0x0E40}, decode("\xE0", 24));
  EXPECT_EQ(Units{0xFFFD}, decode("\xFF", 24));
  EXPECT_EQ(Units{}, decode("abc", 3));

  EXPECT_EQ("?", encode(Units{0x20AC}, 0));
  EXPECT_EQ("\x80", encode(Units{0x20AC}, 11));
  // An unpaired surrogate becomes '?' in a single-byte target but U+FFFD, the bytes EF BF BD, in
  // UTF-8 below.
  EXPECT_EQ("a?", encode(Units{0x61, 0xD800}, 0));
  EXPECT_EQ("\xEF\xBF\xBD" "a", encode(Units{0xDC00, 0x61}, 1));
  EXPECT_EQ("\xF0\x9F\x98\x80", encode(Units{0xD83D, 0xDE00}, 1));
  // Encoding 3 yields empty text and still reports success, so status 0 alone does not prove that
  // anything was converted.
  EXPECT_EQ("", encode(Units{0x41}, 3, &err));
  EXPECT_EQ(0, err);
  char *bytes = nullptr;
  // Unlike the decoding direction, null input is an error here.
  EXPECT_EQ(8, Uconv_fromUnicode(nullptr, &bytes, 1, nullptr));
  EXPECT_EQ(0x400, Uconv_fromUnicodeN(Units{0x41}.data(), 1, &bytes, 40, nullptr));

  ASSERT_EQ(0, Uconv_changeEncoding("caf\xC3\xA9", 1, &bytes, 11, nullptr));
  EXPECT_STREQ("caf\xE9", bytes);
  Pal_Mem_free(bytes);
}

TEST_F(UconvTest, BufferDecodingChecksTheSizeAndCountsBytes) {
  // Four units, eight bytes. The size arguments below are in bytes and must leave room for the
  // terminator.
  uint16_t buf[4];
  // Latin-1 and UTF-16 stop at the buffer, terminating in its last unit.
  ASSERT_EQ(0, Uconv_toUnicodeNBuf("abcdef", 6, buf, sizeof buf, 0, nullptr));
  EXPECT_EQ((Units{'a', 'b', 'c', 0}), Units(buf, buf + 4));
  // For UTF-16 the length is in bytes: 5 bytes are two units and a stray byte.
  ASSERT_EQ(0, Uconv_toUnicodeNBuf("a\0b\0c", 5, buf, sizeof buf, 2, nullptr));
  EXPECT_EQ((Units{'a', 'b', 0}), Units(buf, buf + 3));
  ASSERT_EQ(0, Uconv_toUnicodeNBuf("a\0b\0c\0d\0e\0", 10, buf, sizeof buf, 2, nullptr));
  EXPECT_EQ((Units{'a', 'b', 'c', 0}), Units(buf, buf + 4));
  // Four bytes hold one unit and the terminator. Cutting the text short still returns 0, so the
  // caller is not told of it.
  ASSERT_EQ(0, Uconv_toUnicodeNBuf("xyz", 3, buf, 2 * sizeof buf[0], 11, nullptr));
  EXPECT_EQ((Units{'x', 0}), Units(buf, buf + 2));
  // One byte cannot hold even the terminator, and this does fail.
  EXPECT_EQ(0x402, Uconv_toUnicodeNBuf("x", 1, buf, 1, 0, nullptr));
  // The whole-string form of UTF-16 counts bytes too.
  EXPECT_EQ((Units{0x41, 0x20AC}), decode(Bytes("A\0\xAC\x20", 4), 2));
}

TEST_F(UconvTest, NamesAndFilterTable) {
  int n = -1;
  EXPECT_EQ(0, Uconv_checkEncodingChar("iso-8859-8-i", &n));
  // Several names may lead to one number, so the name read back below differs from the one looked
  // up.
  EXPECT_EQ(22, n);
  EXPECT_STREQ("ISO-8859-8", Uconv_getEncodingName(22));
  EXPECT_STREQ("windows-949", Uconv_getEncodingName(33));
  EXPECT_STREQ("unknown", Uconv_getEncodingName(5));
  const uint16_t utf8[] = {'u', 't', 'f', '-', '8', 0};
  EXPECT_EQ(0, Uconv_checkEncoding(utf8, &n));
  EXPECT_EQ(1, n);
  n = 77;
  EXPECT_EQ(0x400, Uconv_checkEncodingChar("latin1", &n));
  // An unknown name leaves the caller's number alone, so a default set beforehand survives.
  EXPECT_EQ(77, n);
  auto display = [](int e) {
    std::string s;
    for (const uint16_t *p = Uconv_convertLocaleEncodingToString(e); *p; ++p) s += (char)*p;
    return s;
  };
  EXPECT_EQ("WINDOWS-949", display(33));
  EXPECT_EQ("ISO-8859-1", display(0));
  // Display names follow their own table: number 1, which "utf-8" resolves to above, is shown as
  // WINDOWS-1252.
  EXPECT_EQ("WINDOWS-1252", display(1));
  EXPECT_EQ("Shift_JIS", display(34));

  // Starts with a used state so that a reset can be seen. Choosing a filter other than the one
  // passed as current clears the mode; naming the same one keeps it.
  Uconv_FilterState st = {2, 1};
  EXPECT_EQ(Uconv_filterIdentity, Uconv_getFilter(11, 11, &st, nullptr));
  EXPECT_EQ(0u, st.mode);
  EXPECT_EQ(nullptr, Uconv_getFilter(2, 11, nullptr, nullptr));
  st = {2, 1};
  EXPECT_EQ(Uconv_filterIso2022JpToUnicode,
            Uconv_getFilter(35, 2, &st, Uconv_filterIso2022JpToUnicode));
  EXPECT_EQ(2u, st.mode);  // same filter as before: state kept
  EXPECT_EQ(Uconv_filterUnicodeToGb, Uconv_getFilter(2, 38, nullptr, nullptr));

  char out[4];
  size_t c, p;
  // Filling the output exactly counts as full: 0x402 comes back although all 4 bytes were
  // consumed. The code therefore does not mean that input remains.
  EXPECT_EQ(0x402, Uconv_filterIdentity("abcd", 4, out, 4, &c, &p, nullptr, nullptr));
  EXPECT_EQ(4u, c);
  EXPECT_EQ(0, Uconv_filterIdentity("ab", 2, out, 4, &c, &p, nullptr, nullptr));
}

TEST_F(UconvTest, Utf16FiltersKeepPairsAndDropOnlyALeadingMark) {
  uint16_t out[8];
  size_t c, p;
  ASSERT_EQ(0, Uconv_filterUtf16leToUnicode("\xFF\xFE\x41\x00\x3D\xD8\x00\xDE", 8, out,
                                            sizeof out, &c, &p, nullptr, nullptr));
  // The mark is dropped, leaving three units. Produced counts are in bytes, hence the division by
  // 2.
  EXPECT_EQ((Units{0x41, 0xD83D, 0xDE00}), Units(out, out + p / 2));
  ASSERT_EQ(0, Uconv_filterUtf16beToUnicode("\x00\x41\xFE\xFF", 4, out, sizeof out, &c, &p,
                                            nullptr, nullptr));
  EXPECT_EQ((Units{0x41, 0xFEFF}), Units(out, out + p / 2));
  // The last two bytes are a high surrogate whose partner has not arrived. The filter consumes the
  // 2 bytes before it and asks for more input with 0x401.
  EXPECT_EQ(0x401, Uconv_filterUtf16beToUnicode("\x00\x41\xD8\x3D", 4, out, sizeof out, &c,
                                                &p, nullptr, nullptr));
  EXPECT_EQ(2u, c);
}

// Runs a decoding filter over input split into two buffers at every byte,
// carrying unconsumed bytes over as a stream reader does.
Units decodeSplit(Uconv_Filter f, const Bytes &in, size_t cut) {
  Units result;
  Uconv_FilterState st = {0, 0};
  Bytes pending;
  for (int part = 0; part < 2; ++part) {
    pending += part == 0 ? in.substr(0, cut) : in.substr(cut);
    for (;;) {
      std::vector<uint16_t> out(pending.size() + 2);
      size_t c = 0, p = 0;
      int status = f(pending.data(), pending.size(), out.data(), out.size() * 2, &c, &p, &st,
                     KeldaTest_context());
      EXPECT_TRUE(status == 0 || status == 0x401 || status == 0x402) << status;
      result.insert(result.end(), out.begin(), out.begin() + p / 2);
      pending.erase(0, c);
      // 0x402 means the output filled up, so the rest is tried again, unless nothing was consumed,
      // which would loop for ever. With 0 or 0x401 this part is done, and an incomplete tail stays
      // in pending to be joined to the next part.
      if (status != 0x402 || c == 0) break;
    }
  }
  return result;
}

TEST_F(UconvCjkTest, FiltersGiveTheSameResultWhateverTheSplit) {
  Bytes utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xE6\x97\xA5";
  // The literal is split after FE because the following 'a' is a hex digit and would join the
  // escape. The explicit length is needed for the zero bytes inside.
  Bytes utf16le("\xFF\xFE" "a\0\x3D\xD8\x00\xDE\xAC\x20", 10);
  Bytes utf16be("\xD8\x3D\xDE\x00\x00z", 6);
  Bytes sjis = "a\x93\xFA\x96\x7B\xB1z";
  Bytes jis = "a\x1B$B\x46\x7C\x1B(Bz\r\n";
  Bytes gb = "a\x90\x30\x81\x30\xC4\xE3z";
  Bytes kr = "\x1B$)Ca\x0E\x30\x21 \x48\x65\x0Fz\x0E\x21\x21";
  struct {
    Uconv_Filter f;
    const Bytes &in;
  } cases[] = {{Uconv_filterUtf8ToUnicode, utf8},
               {Uconv_filterUtf16leToUnicode, utf16le},
               {Uconv_filterUtf16beToUnicode, utf16be},
               {Uconv_filterShiftJisToUnicode, sjis},
               {Uconv_filterIso2022JpToUnicode, jis},
               {Uconv_filterGbToUnicode, gb},
               {Uconv_filterIso2022krToUnicode, kr}};
  for (const auto &k : cases) {
    // Cutting at the end makes the second part empty, which gives the reference result. The cuts
    // below also fall inside escape sequences, surrogate pairs and multi-byte characters.
    Units whole = decodeSplit(k.f, k.in, k.in.size());
    ASSERT_FALSE(whole.empty());
    for (size_t cut = 0; cut <= k.in.size(); ++cut)
      EXPECT_EQ(whole, decodeSplit(k.f, k.in, cut)) << "cut at " << cut;
  }
}

TEST_F(UconvTest, CjkWithoutMaps) {
  EXPECT_EQ(0, Uconv_isEncodingSupported(34, KeldaTest_context()));
  EXPECT_EQ(1, Uconv_isEncodingSupported(11, KeldaTest_context()));
  // A number that stands for no encoding here is still answered with 1, so this call does not
  // validate numbers.
  EXPECT_EQ(1, Uconv_isEncodingSupported(99, KeldaTest_context()));
  int err = -1;
  // Plain ASCII in Shift-JIS needs no table, so it decodes without maps; the double-byte code 93
  // FA below is what fails. Encoding 37 fails even for ASCII.
  EXPECT_EQ((Units{'a', 'b'}), decode("ab", 34, &err));
  EXPECT_EQ(0, err);
  decode("a\x93\xFA", 34, &err);
  EXPECT_EQ(0x400, err);
  decode("ab", 37, &err);
  EXPECT_EQ(0x400, err);
  encode(Units{0x41}, 38, &err);
  EXPECT_EQ(0x400, err);
  uint16_t out[4];
  size_t c, p;
  // The filter reports the absent map as 0x403, where the whole-string functions return 0x400.
  EXPECT_EQ(0x403, Uconv_filterBig5ToUnicode("a", 1, out, sizeof out, &c, &p, nullptr,
                                             KeldaTest_context()));
}

TEST_F(UconvCjkTest, Iso2022JpAndGb18030Sequences) {
  EXPECT_EQ(1, Uconv_isEncodingSupported(34, KeldaTest_context()));
  // JIS 30 22 is the Shift-JIS code 889F … 88A0: 唖.
  EXPECT_EQ((Units{0x5516, 0x41}), decode("\x1B$B\x30\x22\x1B(B\x41", 35));
  // ESC ( J selects the Roman set, in which 5C is the yen sign. The newline returns to ASCII, so
  // the second 5C is a backslash.
  EXPECT_EQ((Units{0xA5, '\n', 0x5C}), decode("\x1B(J\x5C\n\x5C", 35));
  // 90 30 81 30 is the first four-byte code for the supplementary planes, U+10000, while 81 30 81
  // 30 starts the four-byte range at U+0080.
  EXPECT_EQ((Units{0xD800, 0xDC00}), decode("\x90\x30\x81\x30", 38));
  EXPECT_EQ(Units{0x0080}, decode("\x81\x30\x81\x30", 38));
  EXPECT_EQ("\x90\x30\x81\x30", encode(Units{0xD800, 0xDC00}, 38));
  EXPECT_EQ("\x81\x30\x81\x30", encode(Units{0x0080}, 38));

  uint16_t out[8];
  size_t c = 9, p = 9;
  EXPECT_EQ(0, Uconv_filterGbToUnicode("a\x90\x30\x81\x30", 5, out, sizeof out, &c, &p,
                                       nullptr, KeldaTest_context()));
  EXPECT_EQ(5u, c);
  // Three bytes of a four-byte code are held back: only the 'a' is consumed, and the caller must
  // offer the rest again with more input.
  EXPECT_EQ(0x401, Uconv_filterGbToUnicode("a\x90\x30\x81", 4, out, sizeof out, &c, &p,
                                           nullptr, KeldaTest_context()));
  EXPECT_EQ(1u, c);

  // Encoding ends in ASCII mode when the final flag is set.
  EXPECT_EQ("a\x1B$B\x30\x22\x1B(Bb", encode(Units{0x61, 0x5516, 0x62}, 35));
  EXPECT_EQ("a\x1B$B\x30\x22\x1B(B", encode(Units{0x61, 0x5516}, 35));
  EXPECT_EQ("\x8E\xB1", encode(Units{0xFF71}, 36));
  EXPECT_EQ("\xB0\xA2", encode(Units{0x5516}, 36));
  // 8E introduces one half-width katakana. 8F introduces a three-byte code, and the one here
  // becomes a single U+FFFD.
  EXPECT_EQ((Units{0x5516, 0xFF71, 0xFFFD}), decode("\xB0\xA2\x8E\xB1\x8F\xA1\xA1", 36));

  // Output full: the escape and the character are written whole or not at all.
  const uint16_t in[] = {0x61, 0x5516};
  char buf[8];
  Uconv_FilterState st = {0, 0};
  // 'a' takes one of the 4 bytes. The escape and the character need 3 + 2 = 5, more than the 3
  // left, so the unit stays unconsumed. The mode must stay 0 too, or the retry would leave out the
  // escape.
  EXPECT_EQ(0x402, Uconv_filterUnicodeToIso2022Jp(in, 4, buf, 4, &c, &p, &st,
                                                  KeldaTest_context()));
  EXPECT_EQ(2u, c);
  EXPECT_EQ(1u, p);
  EXPECT_EQ(0u, st.mode);
}

TEST_F(UconvCjkTest, CorpusTextMatchesIconv) {
  struct {
    const char *file;
    int encoding;
    const char *iconvName;
  } files[] = {{"shift_jis.txt", 34, "CP932"},
               {"_ude_2.txt", 34, "CP932"},
               {"iso-2022-jp.txt", 35, "ISO-2022-JP"},
               {"big5.txt", 37, "CP950"},
               {"gb18030.txt", 38, "GB18030"},
               {"_chromium_gb18030_with_no_encoding_specified.html.xml", 38, "GB18030"},
               {"_ude_euc2.txt", 33, "CP949"},
               {"ricanet.com.xml", 33, "CP949"}};
  for (const auto &f : files) {
    Bytes text = readCorpus(f.file);
    if (text.empty()) GTEST_SKIP() << "corpus absent";
    bool ok;
    Units ref = iconvDecode(f.iconvName, text, &ok);
    ASSERT_TRUE(ok) << f.file;
    int err;
    EXPECT_EQ(ref, decode(text, f.encoding, &err)) << f.file;
    EXPECT_EQ(0, err);
  }
  // No EUC-JP file in the corpus: the Shift-JIS text recoded by iconv.
  Bytes sjis = readCorpus("_ude_2.txt");
  iconv_t cd = iconv_open("EUC-JP-MS", "CP932");
  // Twice the size is enough: a one-byte katakana grows to two bytes, and a two-byte character to
  // three at most.
  std::vector<char> euc(sjis.size() * 2);
  char *ip = sjis.data(), *op = euc.data();
  size_t il = sjis.size(), ol = euc.size();
  ASSERT_NE((size_t)-1, iconv(cd, &ip, &il, &op, &ol));
  iconv_close(cd);
  Bytes eucText(euc.data(), op);
  bool ok;
  EXPECT_EQ(iconvDecode("EUC-JP-MS", eucText, &ok), decode(eucText, 36));
}

TEST_F(UconvCjkTest, EveryMappedCodeDecodesAsIconvAndEncodesBack) {
  struct {
    int encoding;
    const char *iconvName;
  } maps[] = {{33, "CP949"}, {34, "CP932"}, {37, "CP950"}, {38, "GB18030"}};
  for (const auto &m : maps) {
    int checked = 0;
    // Every third lead byte keeps the run short: 42 leads with 191 trail bytes each.
    for (int lead = 0x81; lead <= 0xFE; lead += 3) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        Bytes code{(char)lead, (char)trail};
        bool ok;
        Units ref = iconvDecode(m.iconvName, code, &ok);
        // Some byte pairs are really two characters, such as a half-width katakana followed by a
        // letter, and are left out along with those iconv refuses.
        if (!ok || ref.size() != 1) continue;
        Units ours = decode(code, m.encoding);
        ASSERT_EQ(ref, ours) << m.iconvName << " " << lead << " " << trail;
        // The reverse lookup finds a code of the same character.
        EXPECT_EQ(ours, decode(encode(ours, m.encoding), m.encoding));
        ++checked;
      }
    }
    // Guards against a loop that skips nearly everything and so proves nothing.
    EXPECT_GT(checked, 1000) << m.iconvName;
  }
}

// GB18030 two-byte codes go through a directly indexed table: every code,
// mapped or not, decodes as iconv does (U+FFFD where iconv refuses it).
TEST_F(UconvCjkTest, EveryGbTwoByteCodeMatchesIconv) {
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // 7F is not a trail byte in GB18030.
      if (trail == 0x7F) continue;
      Bytes code{(char)lead, (char)trail};
      bool ok;
      Units ref = iconvDecode("GB18030", code, &ok);
      Units ours = decode(code, 38);
      if (ok && ref.size() == 1) {
        ASSERT_EQ(ref, ours) << lead << " " << trail;
        ++mapped;
      } else {
        // An unmapped pair gives one U+FFFD for both bytes together.
        ASSERT_EQ(Units{0xFFFD}, ours) << lead << " " << trail;
      }
    }
  }
  // 126 leads with 190 trails make 23940 codes, so nearly all of them must be mapped.
  EXPECT_GT(mapped, 23000);
}

// Every text of the corpus that is valid GB18030 decodes as iconv decodes it.
TEST_F(UconvCjkTest, EveryCorpusTextDecodesAsGb18030LikeIconv) {
  namespace fs = std::filesystem;
  // The overloads taking an error code report an absent folder through it and do not throw.
  std::error_code ec;
  int compared = 0;
  for (const char *dir : {"txt", "atom"}) {
    fs::path folder = fs::path(KELDA_CORPUS_DIR) / dir;
    if (!fs::is_directory(folder, ec)) continue;
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
      std::ifstream f(entry.path(), std::ios::binary);
      Bytes text(std::istreambuf_iterator<char>(f), {});
      if (text.find('\0') != Bytes::npos) continue;  // decoding stops at a NUL
      bool ok;
      Units ref = iconvDecode("GB18030", text, &ok);
      if (!ok) continue;
      EXPECT_EQ(ref, decode(text, 38)) << entry.path();
      ++compared;
    }
  }
  if (compared == 0) GTEST_SKIP() << "corpus absent";
}

// ISO-2022-KR: the designator is dropped, SO and SI switch between ASCII
// and KS X 1001, as iconv reads it; every pair of the table and random mixed
// text agree.
TEST_F(UconvCjkTest, Iso2022KrMatchesIconv) {
  const Bytes head = "\x1B$)C";
  int checked = 0;
  for (int lead = 0x21; lead <= 0x7E; ++lead) {
    for (int trail = 0x21; trail <= 0x7E; ++trail) {
      Bytes text = head + "a\x0E" + (char)lead + (char)trail + "\x0F" + "b";
      bool ok;
      Units ref = iconvDecode("ISO-2022-KR", text, &ok);
      if (!ok) continue;
      ASSERT_EQ(ref, decode(text, Uconv_Encoding_Iso2022kr)) << lead << " " << trail;
      ++checked;
    }
  }
  // There are 94 x 94 = 8836 pairs; those that iconv refuses are skipped and do not count.
  EXPECT_GT(checked, 8000);
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(2022);
  for (int round = 0; round < 200; ++round) {
    Bytes text = head;
    bool shifted = false;
    for (int i = 0; i < 60; ++i) {
      int pick = (int)(rng() % 6);
      if (pick == 0) {
        text += shifted ? '\x0F' : '\x0E';
        shifted = !shifted;
      } else if (pick == 1) {
        text += " \n"[rng() % 2];
      } else if (shifted) {
        // Gives 0x30 to 0x46: the row's EUC lead byte, B0 to C6, without its high bit. The second
        // byte runs from 0x21 to 0x7E.
        text += (char)(0xB0 + rng() % 0x17 - 0x80);  // Hangul rows
        text += (char)(0x21 + rng() % 0x5E);
      } else {
        text += (char)('A' + rng() % 26);
      }
    }
    // Returns to ASCII so that the text does not end in the shifted state.
    if (shifted) text += '\x0F';
    bool ok;
    Units ref = iconvDecode("ISO-2022-KR", text, &ok);
    if (!ok) continue;
    EXPECT_EQ(ref, decode(text, Uconv_Encoding_Iso2022kr)) << "round " << round;
  }
}

TEST_F(UconvCjkTest, Gb18030FourByteRangesMatchIconv) {
  int checked = 0;
  // The index is split into digits worth 12600, 1260, 10 and 1. For example, 12607 is 1, 0, 0, 7
  // and gives 82 30 81 37. A step of 7 shares no factor with 10, so the last byte still takes all
  // ten values.
  for (uint32_t linear = 0; linear < 39420; linear += 7) {
    Bytes code{(char)(0x81 + linear / 12600), (char)(0x30 + linear % 12600 / 1260),
               (char)(0x81 + linear % 1260 / 10), (char)(0x30 + linear % 10)};
    bool ok;
    Units ref = iconvDecode("GB18030", code, &ok);
    if (!ok) continue;  // the few indices later editions moved to two-byte codes
    ASSERT_EQ(ref, decode(code, 38)) << linear;
    // Four-byte codes must come back as the same bytes, a stricter check than the one for two-byte
    // codes, where an equal character is enough.
    ASSERT_EQ(code, encode(ref, 38)) << linear;
    ++checked;
  }
  EXPECT_GT(checked, 5000);
}

}  // namespace
