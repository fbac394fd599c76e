// Encoding detection over small fixtures and the corpus's text files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/codepages/encoding_detect.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"

namespace {

using Bytes = std::string;

// Gives each test its own converter state inside a context it did not create, then puts the
// earlier state back. Tests start without the CJK maps and call installMaps when they need them.
class Detect : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  Uconv_State *saved = nullptr;

  void SetUp() override {
    saved = ctx->uconv;
    // The old pointer is parked in saved first, so initialising starts from an empty slot and
    // cannot touch the earlier state.
    ctx->uconv = nullptr;
    ASSERT_EQ(Uconv_initialise(ctx), 0);
  }

  void TearDown() override {
    // Must run before the restore: it works on whatever ctx->uconv holds, which after the next
    // line would be the saved state instead of the one made in SetUp.
    Uconv_finalise(ctx);
    ctx->uconv = saved;
  }

  void installMaps() { ASSERT_EQ(UconvCjk_installMaps(ctx), 0); }

  int detect(const Bytes &bytes, int def, int *found = nullptr) {
    // Starts at a value no table row expects, so a call that leaves the output unwritten fails the
    // comparison.
    int encoding = -1;
    EXPECT_EQ(EncodingDetector_getBestEncoding(ctx, (const unsigned char *)bytes.data(),
                                               bytes.size(), def, &encoding, found),
              0);
    return encoding;
  }
};

// One detection: the input, the default the caller passes, and the encoding and found flag that
// must come back. In the tables a found of 0 goes with the default returned unchanged, but the
// reverse does not hold: plain ASCII under 11 gives 11 with found 1.
struct Case {
  const char *name;
  // Inputs with embedded zero bytes are built with an explicit length, since construction from a
  // bare literal would stop at the first zero.
  Bytes bytes;
  int def;
  int encoding;
  int found;
};

const int kNone = EncodingDetector_NoEncoding;

TEST_F(Detect, FamiliesWithoutCjkMaps) {
  // Shows what is recognised before any CJK map is installed. C3 A9 is a complete two-byte UTF-8
  // character, so it wins over default 11. A UTF-16 mark is not enough alone: a leftover single
  // byte, or the unit DC00 (bytes 00 DC) with no high surrogate before it, makes the answer fall
  // back to the default. The 82 A0 pair finds no family here, though the same bytes begin a match
  // once the maps are in.
  const Case cases[] = {
      {"plain ASCII keeps the default", "Hello, world.\r\n", 11, 11, 1},
      {"copyright sign", "\xA9 2024 text", 11, 11, 1},
      {"empty", "", 11, 11, 1},
      {"UTF-8", "caf\xC3\xA9", 11, 1, 1},
      {"UTF-8 with a trailing zero", Bytes("caf\xC3\xA9\0", 6), kNone, 1, 1},
      {"UTF-8 four-byte character", "smile \xF0\x9F\x98\x80 ok", kNone, 1, 1},
      {"bytes above F4 are not UTF-8", "x \xF5\x80\x80\x80", kNone, kNone, 0},
      {"UTF-16LE mark", Bytes("\xFF\xFE\x3C\x00\x68\x00", 6), kNone, 4, 1},
      {"UTF-16BE mark", Bytes("\xFE\xFF\x00\x3C", 4), kNone, 3, 1},
      {"UTF-16LE mark, odd rest", Bytes("\xFF\xFE\x3C\x00\x68", 5), 11, 11, 0},
      {"unpaired surrogate", Bytes("\xFF\xFE\x00\xDC", 4), kNone, kNone, 0},
      {"UTF-16LE HTML without mark",
       Bytes(" \0 \0<\0H\0T\0M\0L\0>\0", 16), kNone, 4, 1},
      {"UTF-16BE doctype", Bytes("\0<\0!\0D\0O\0C\0T\0Y\0P\0E\0 ", 20), kNone, 3, 1},
      {"Shift-JIS unsupported", "\x82\xA0", kNone, kNone, 0},
      {"ISO-2022-KR without the Korean map", "\x1B$)C\x0E!!", 35, 35, 0},
  };
  for (const Case &c : cases) {
    // Preset to neither 0 nor 1, so a flag that was never written cannot pass for an answer.
    int found = -1;
    EXPECT_EQ(detect(c.bytes, c.def, &found), c.encoding) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST_F(Detect, FamiliesWithCjkMaps) {
  installMaps();
  // Many byte pairs are valid in several of these encodings, so the order of trial and the default
  // decide. B0 A1 under default 34 gives 36, although both bytes could also be half-width katakana
  // in Shift-JIS. A4 A2 B0 A1 gives 33 under default 11 but 36 under 34. The ISO-2022 rows are
  // told apart by their designation: ESC $ ) C means Korean, while ESC $ ) A leaves the default
  // with found 0.
  const Case cases[] = {
      {"EUC-JP before Shift-JIS", "\xB0\xA1", 34, 36, 1},
      {"ISO-2022-JP", "\x1B$B0!\x1B(B", 34, 35, 1},
      // Its designation, then shifted pairs between ASCII lines.
      {"ISO-2022-KR", "\x1B$)C" "Hi\x0E\x30\x21\x0F\r\n", 11, Uconv_Encoding_Iso2022kr, 1},
      {"ISO-2022-KR under a Japanese default", "\x1B$)C\x0E\x30\x21\x0F", 34, Uconv_Encoding_Iso2022kr, 1},
      {"ISO-2022-KR under a Korean default", "\x1B$)C\x0E\x30\x21\x0F", 33, Uconv_Encoding_Iso2022kr, 1},
      {"ISO-2022-CN is not taken for Korean", "\x1B$)A\x0E\x30\x21\x0F", 33, 33, 0},
      {"Shift-JIS", "\x82\xA0\x82\xA2", 34, 34, 1},
      {"EUC-KR in the Korean family", "\xB0\xA1\xB0\xA2", 33, 33, 1},
      // Kana and kanji are valid EUC-KR pairs too, and EUC-KR comes first
      // unless the default is Japanese; half-width katakana rule it out.
      {"EUC-JP pairs under a Western default", "\xA4\xA2\xB0\xA1", 11, 33, 1},
      {"EUC-JP pairs under a Japanese default", "\xA4\xA2\xB0\xA1", 34, 36, 1},
      {"EUC-JP half-width katakana", "\x8E\xB1\xB0\xA1", 11, 36, 1},
      {"code page 949 pair", "\x81\x41", 33, 33, 1},
      {"GBK four-byte sequence", "\x81\x30\x81\x30", 38, 38, 1},
      {"Big5 with a low trail byte", "\xA4\x40", 37, 37, 1},
  };
  for (const Case &c : cases) {
    int found = -1;
    EXPECT_EQ(detect(c.bytes, c.def, &found), c.encoding) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST_F(Detect, StateCarriesAcrossFeeds) {
  EncodingDetector *d = nullptr;
  ASSERT_EQ(EncodingDetector_create(ctx, &d), 0);
  // E2 82 AC is one three-byte character, cut after its second byte. The detector has to remember
  // that one continuation byte is still due when the next feed opens with AC.
  const unsigned char a[] = {'x', 0xE2, 0x82};
  const unsigned char b[] = {0xAC, 'y'};
  EncodingDetector_feed(d, a, sizeof a);
  EncodingDetector_feed(d, b, sizeof b);
  int found = 0;
  EXPECT_EQ(EncodingDetector_bestEncoding(d, kNone, &found), 1);
  EXPECT_EQ(found, 1);
  // A cleared flag never comes back.
  const unsigned char bad[] = {0xFF};
  // FF can never occur in UTF-8. The lone y fed afterwards is harmless text, yet the answer must
  // stay at kNone.
  EncodingDetector_feed(d, bad, 1);
  EncodingDetector_feed(d, b + 1, 1);
  EXPECT_EQ(EncodingDetector_bestEncoding(d, kNone, &found), kNone);
  EXPECT_EQ(found, 0);
  EncodingDetector_destroy(d);
  EncodingDetector_destroy(nullptr);
}

// UTF-16 fed in pieces of every size keeps the decision of its mark (or
// pattern) and still checks the units and pairs that straddle the pieces.
TEST_F(Detect, Utf16DecisionHoldsAcrossFeeds) {
  const struct {
    const char *name;
    // The marks are separate literals before a letter such as a, because a hex escape would
    // otherwise swallow that letter as another digit. 3D D8 00 DE is the surrogate pair D83D DE00
    // in little-endian order; in the broken row z follows D83D in place of a low surrogate.
    Bytes bytes;
    int encoding;
  } cases[] = {
      {"little-endian mark", Bytes("\xFF\xFE<\0h\0\x3D\xD8\x00\xDEx\0", 12), 4},
      {"big-endian mark", Bytes("\xFE\xFF\0<\0h\xD8\x3D\xDE\x00\0x", 12), 3},
      {"doctype without mark", Bytes("\0<\0!\0D\0O\0C\0T\0Y\0P\0E\0 \0h", 22), 3},
      {"broken pair in a later piece", Bytes("\xFF\xFE" "a\0b\0\x3D\xD8" "z\0", 10), kNone},
      {"odd end", Bytes("\xFF\xFE" "a\0b\0c", 7), kNone},
  };
  for (const auto &c : cases) {
    // From single bytes, which split even the mark, up to the whole text in one feed.
    for (size_t piece = 1; piece <= c.bytes.size(); piece++) {
      EncodingDetector *d = nullptr;
      ASSERT_EQ(EncodingDetector_create(ctx, &d), 0);
      for (size_t at = 0; at < c.bytes.size(); at += piece) {
        // The last piece may be shorter: 12 bytes in pieces of 5 are fed as 5, 5 and 2.
        size_t n = c.bytes.size() - at < piece ? c.bytes.size() - at : piece;
        EncodingDetector_feed(d, (const unsigned char *)c.bytes.data() + at, n);
      }
      // The odd-end row can be settled only here, because until the question is asked another feed
      // could still supply the missing byte.
      EXPECT_EQ(EncodingDetector_bestEncoding(d, kNone, nullptr), c.encoding)
          << c.name << ", pieces of " << piece;
      EncodingDetector_destroy(d);
    }
  }
}

// ISO-2022-KR text detected and read through its decoder: the shifted
// pair 30 21 is KS X 1001's first hangul syllable.
TEST_F(Detect, Iso2022KrReadsAsKorean) {
  installMaps();
  const unsigned char text[] = {0x1B, '$', ')', 'C', 'a', 0x0E, 0x30, 0x21, 0x0F, 'b'};
  int encoding = -1;
  ASSERT_EQ(EncodingDetector_getBestEncoding(ctx, text, sizeof text, 11, &encoding, nullptr), 0);
  ASSERT_EQ(encoding, Uconv_Encoding_Iso2022kr);
  EXPECT_NE(Uconv_getFilter(encoding, 2, nullptr, nullptr), nullptr);
  // The filter chosen from the bytes must be the very function that the detected number gives, so
  // detection and reading cannot drift apart.
  EXPECT_EQ(EncodingDetect_getBestFilter(ctx, nullptr, text, sizeof text, 11),
            Uconv_getFilter(encoding, 2, nullptr, nullptr));
  uint16_t *u = nullptr;
  ASSERT_EQ(Uconv_toUnicodeN(text, sizeof text, &u, encoding, ctx), 0);
  // Ten bytes give three characters: the designation and the two shift bytes leave nothing behind.
  // The string is built up to a zero unit, so this also relies on the decoder ending its output
  // with one.
  EXPECT_EQ(std::u16string((const char16_t *)u), std::u16string(u"a\uAC00b"));
  // The decoded text was allocated for the caller, who gives it back.
  Pal_Mem_free(u);
}

TEST_F(Detect, FiltersFollowTheDetectedEncoding) {
  const unsigned char utf8[] = {'c', 0xC3, 0xA9};
  EXPECT_EQ(EncodingDetect_getBestFilter(ctx, nullptr, utf8, sizeof utf8, 11),
            Uconv_getFilter(1, 2, nullptr, nullptr));
  const unsigned char ascii[] = {'a', 'b'};
  // Pure ASCII with no default names no encoding, and the identity filter is the answer. With
  // default 11 the same two bytes get the filter of 11.
  EXPECT_EQ(EncodingDetect_getBestFilter(ctx, nullptr, ascii, sizeof ascii, kNone),
            Uconv_filterIdentity);
  EXPECT_EQ(EncodingDetect_getBestFilter(ctx, nullptr, ascii, sizeof ascii, 11),
            Uconv_getFilter(11, 2, nullptr, nullptr));
}

// The piece of work repeated under failing allocations. It returns the status alone, so the
// encoding may stay unset. The converter state already exists from SetUp and is not part of what
// is made to fail.
int detectWorkload(void *data) {
  Kelda_Context *ctx = (Kelda_Context *)data;
  int encoding;
  const unsigned char bytes[] = {0xC3, 0xA9};
  return EncodingDetector_getBestEncoding(ctx, bytes, sizeof bytes, 11, &encoding, nullptr);
}

TEST_F(Detect, CreationSurvivesEveryAllocationFailure) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(detectWorkload, ctx, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

// A file that cannot be opened reads as an empty string, which the caller uses as its sign of
// absence. Binary mode keeps line ends and zero bytes as they are.
Bytes readCorpus(const std::string &name) {
  std::ifstream f(std::string(KELDA_CORPUS_DIR) + "/txt/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The corpus's text files: each with the default a caller of its language
// would pass (its locale's encoding) and the encoding the families name.
TEST_F(Detect, CorpusTextFiles) {
  // One probe file stands for the whole corpus: without it the test is skipped, but once it is
  // there a missing later file is a failure.
  if (readCorpus("ascii.txt").empty()) GTEST_SKIP() << "no corpus";
  installMaps();
  // Rows may repeat a file under another default to show whether the default matters. The found
  // flag is not requested here, so a row whose expected value equals its default does not say
  // whether the encoding was recognised or merely kept.
  struct {
    const char *file;
    int def;
    int expected;
  } files[] = {
      {"ascii.txt", 11, 11},
      {"utf-8.txt", 34, 1},
      {"_ude_3.txt", 11, 1},
      {"_ude_he2.txt", 14, 1},
      {"sample-english.bom.txt", 11, 1},
      {"bom-utf-16-le.srt", 11, 4},
      {"utf-16.le", 33, 4},
      {"plane1-utf-16le.html", 11, 4},
      {"shift_jis.txt", 34, 34},
      {"_ude_2.txt", 34, 34},
      {"iso-2022-jp.txt", 34, 35},
      {"_ude_euc2.txt", 33, 33},
      {"ricanet.com.xml", 33, 33},
      {"big5.txt", 37, 37},
      // Every pair of this text is valid Big5 too, and Big5 comes first.
      {"_chromium_gb18030_with_no_encoding_specified.html.xml", 38, 38},
      {"gb18030.txt", 38, 37},
      // Outside the families: the caller's default stays.
      {"koi8-r.txt", 25, 25},
      {"sample-russian.txt", 25, 25},
      {"tis-620.txt", 24, 24},
      {"windows-1252_uchardet.txt", 11, 11},
      {"_ude_1.txt", 11, 11},
      {"utf-32.be", 11, 11},
      {"nobom-utf16le.txt", 11, 11},
      {"utf-16le.txt", 34, 34},
      // EUC-JP feeds: their half-width katakana (8E) rule EUC-KR out, so
      // they read as EUC-JP whatever the default.
      {"../atom/atom.ycf.nanet.co.jp.xml", 34, 36},
      {"../atom/overcube.com.atom.xml", 34, 36},
      {"../atom/atom.ycf.nanet.co.jp.xml", 11, 36},
      {"../atom/overcube.com.atom.xml", 11, 36},
  };
  for (const auto &f : files) {
    Bytes bytes = readCorpus(f.file);
    // Empty input yields the default, so an unreadable koi8-r.txt would pass as 25 without this
    // check.
    ASSERT_FALSE(bytes.empty()) << f.file;
    EXPECT_EQ(detect(bytes, f.def), f.expected) << f.file;
  }
}

} // namespace
