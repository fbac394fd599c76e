// The content sniffers and the plain-text reader: recognition, decoding
// against iconv, pagination and pages on demand (and their pages laid out),
// links and paragraphs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/core/tests/support/test_fonts.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/codepages/encoding_detect.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"
#include "libraries/text/da_common.h"
#include "libraries/text/tests/text_fixture.h"
#include "libraries/text/txt_reader.h"

namespace fs = std::filesystem;
using namespace texttest;

namespace {

TEST(TextSniff, PdfAndText) {
  std::string pdfLate(500, 'a');
  pdfLate += "%PDF-1.4\n";
  std::string bomPdf = "\xEF\xBB\xBFhello %PDF-1.5 there";
  std::string wide("\xFF\xFE", 2);
  wide += std::string(20, '\0');
  struct Case {
    const char *name;
    std::string data;
    int pdf, text;
  } cases[] = {
      {"marker at 500", pdfLate, 1, 0},
      {"marker with a letter", std::string(500, 'a') + "%PDF-x.4 ", 0, 1},
      {"PostScript marker", "%!PS-Adobe-3.0 PDF-1.3\n", 1, 0},
      {"PostScript marker with #", "%!PS-Adobe-#.# PDF-#.#", 1, 0},
      {"mark then PDF", bomPdf, 1, 0},
      {"UTF-16 mark and zeros", wide, 0, 1},
      {"two-byte mark alone", "\xFE\xFF", 0, 1},
      {"empty", "", 0, 1},
      {"bell", "plain words\x07", 0, 0},
      {"escape", "plain words\x1B", 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t *d = (const uint8_t *)c.data.data();
    EXPECT_EQ(DA_Common_isPdfData(nullptr, d, c.data.size()), c.pdf);
    EXPECT_EQ(DA_Common_isTextData(nullptr, d, c.data.size()), c.text);
  }
}

class TextReader : public WholeEngineTest {
protected:
  // Translates bytes as the agent does into a new document; paged makes
  // the document load on demand, its pages then all found as the page
  // processor finds them unless firstPass. The document is kept for the
  // body.
  void translate(const std::string &bytes, bool paged, std::function<void(Edr *)> body, int *result = nullptr,
                 bool firstPass = false) {
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      doc->pageOnDemand = paged ? 1 : 0;
      File *f = memFile(ctx, bytes);
      int err = DA_Txt_translate(ctx, nullptr, nullptr, f, doc, root);
      if (result != nullptr) *result = err;
      else EXPECT_EQ(err, 0);
      int more = 0;
      if (err == 0 && paged && !firstPass) EXPECT_EQ(DA_Txt_findPages(doc, INT32_MAX, &more), 0);
      EXPECT_EQ(more, 0);
      body(doc);
      DA_Txt_finaliseContext(doc);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
  }
  int score(const std::string &bytes, uint32_t *type) {
    int s = -1;
    run([&] {
      File *f = memFile(ctx, bytes);
      EXPECT_EQ(DA_Txt_evaluateContent(ctx, nullptr, f, &s, type), 0);
      File_close(f);
    });
    return s;
  }
};

// Decoding compared without line ends and with no-break spaces as spaces:
// the reader stores line ends as LF and marks line-leading spaces.
std::u16string comparable(const std::u16string &s) {
  std::u16string r;
  for (char16_t u : s) {
    if (u == u'\r' || u == u'\n') continue;
    r += u == u'\u00A0' ? u' ' : u == 0 ? u' ' : u;
  }
  if (!r.empty() && r[0] == u'\uFEFF') r.erase(0, 1);
  return r;
}

const char *iconvName(int encoding) {
  switch (encoding) {
  case Uconv_Encoding_Latin1: return "ISO-8859-1";
  case Uconv_Encoding_Utf8: return "UTF-8";
  case Uconv_Encoding_Utf16: case Uconv_Encoding_Utf16LE: return "UTF-16LE";
  case Uconv_Encoding_Utf16BE: return "UTF-16BE";
  case Uconv_Encoding_Cp1252: return "WINDOWS-1252";
  case 10: return "WINDOWS-1251";
  case 14: return "WINDOWS-1255";
  case 21: return "ISO-8859-7";
  case 22: return "ISO-8859-8";
  case Uconv_Encoding_Tis620: return "TIS-620";
  case Uconv_Encoding_Koi8r: return "KOI8-R";
  case Uconv_Encoding_Cp949: return "CP949";
  case Uconv_Encoding_ShiftJis: return "CP932";
  case Uconv_Encoding_Iso2022Jp: return "ISO-2022-JP";
  case Uconv_Encoding_EucJp: return "EUC-JP";
  case Uconv_Encoding_Big5: return "BIG5";
  case Uconv_Encoding_Gb: return "GB18030";
  default: return nullptr;
  }
}

std::vector<fs::path> corpusTexts() {
  std::vector<fs::path> files;
  fs::path dir = fs::path(KELDA_CORPUS_DIR) / "txt";
  if (!fs::exists(dir)) return files;
  for (auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(TextReader, CorpusTextsAreText) {
  std::vector<fs::path> files = corpusTexts();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  // Refused by the sniffer's rules: unmarked UTF-16 and UTF-32 hold NULs;
  // in the others the detector keeps no multibyte encoding and the byte
  // test refuses C1 bytes: the euro sign and quotes of Windows-1252 and the
  // box-drawing bytes of KOI8-R.
  const std::vector<std::string> refused = {"nobom-utf16le.txt", "utf-16le.txt", "utf-32.be", "_ude_1.txt",
                                            "windows-1252_uchardet.txt", "sample-russian.txt"};
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    uint32_t type = 0;
    int s = score(readFile(p), &type);
    bool refuse = std::find(refused.begin(), refused.end(), name) != refused.end();
    EXPECT_EQ(s, refuse ? 0 : 50) << name;
    if (!refuse) {
      EXPECT_EQ(type, 29u) << name;
    }
  }
  std::string pdf = readFile(fs::path(KELDA_CORPUS_DIR) / "pdf" / "hello.pdf");
  if (!pdf.empty()) {
    uint32_t type = 0;
    EXPECT_EQ(score(pdf, &type), 0);
  }
}

// Each corpus text decodes as iconv decodes it in the encoding the
// detector chose.
TEST_F(TextReader, CorpusTextsDecodeAsIconv) {
  std::vector<fs::path> files = corpusTexts();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  int compared = 0;
  for (const fs::path &p : files) {
    std::string name = p.filename().string(), bytes = readFile(p);
    int encoding = -1;
    run([&] {
      size_t n = std::min<size_t>(bytes.size(), Txt_ChunkSize);
      EXPECT_EQ(EncodingDetector_getBestEncoding(ctx, (const uint8_t *)bytes.data(), n, Uconv_Encoding_Cp1252,
                                                 &encoding, nullptr),
                0);
    });
    // The detector knows no single-byte families: it keeps its default
    // (Windows-1252) for these, which iconv cannot decode (bytes Windows-1252
    // leaves undefined). Their MANIFEST encodings: KOI8-R, UTF-16LE without a
    // mark, UTF-32BE.
    static const char *const differs[] = {"sample-russian.txt", "utf-16le.txt", "utf-32.be"};
    if (std::find(std::begin(differs), std::end(differs), name) != std::end(differs)) {
      EXPECT_EQ(encoding, Uconv_Encoding_Cp1252) << name;
      continue;
    }
    const char *iconvEncoding = iconvName(encoding);
    std::u16string reference;
    std::string body = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    if (iconvEncoding == nullptr || !iconvDecode(body, iconvEncoding, reference)) {
      ADD_FAILURE() << name << ": iconv cannot decode it as " << encoding;
      continue;
    }
    translate(bytes, false, [&](Edr *doc) {
      EXPECT_EQ(comparable(sectionText(doc, 0)), comparable(reference)) << name << " as " << iconvEncoding;
    });
    compared++;
  }
  EXPECT_EQ(compared, (int)files.size() - 3);
}

TEST_F(TextReader, PaginationAndPagesOnDemand) {
  struct Case {
    const char *name;
    std::string text;
    int pages;
  };
  std::string lines;
  for (int i = 0; i < 200; i++) lines += "line " + std::to_string(i) + "\n";
  std::string wrapped;
  for (int i = 0; i < 40; i++) wrapped += std::string(200, 'x') + "\n"; // three lines each
  std::string crlf;
  for (int i = 0; i < 70; i++) crlf += "row\r\n";
  // The 66th line begins at the space after 85 x's: page 2 starts inside
  // a wrapped line, where the space is no line's first.
  std::string midLine;
  for (int i = 0; i < 65; i++) midLine += "abc\n";
  midLine += std::string(85, 'x') + " tail\n";
  Case cases[] = {
      {"65 lines", std::string(65 * 4, '.').replace(0, 0, "") , 1},
      {"200 lines", lines, 4},
      {"long lines wrap", wrapped, 2},
      {"carriage returns are not lines", crlf, 2},
      {"page starts inside a wrapped line", midLine, 2},
  };
  cases[0].text.clear();
  for (int i = 0; i < 65; i++) cases[0].text += "abc\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string onePass;
    translate(c.text, false, [&](Edr *single) { onePass = sectionText(single, 0); });
    translate(c.text, true, [&](Edr *doc) {
      Txt_Context *tc = (Txt_Context *)Edr_getAgentContext(doc);
      ASSERT_NE(tc, nullptr);
      EXPECT_EQ(tc->pageCount, c.pages);
      EXPECT_EQ(sectionCount(doc), c.pages);
      for (int p = 1; p < c.pages; p++) EXPECT_EQ(DA_Txt_translatePage(doc, p), 0);
      EXPECT_EQ(DA_Txt_translatePage(doc, c.pages), Error_BadArgument);
      std::u16string all;
      for (int p = 0; p < c.pages; p++) all += sectionText(doc, p);
      EXPECT_EQ(all, onePass);
    });
  }
  // Only a line's first space is marked, also where a chunk boundary or
  // an undecided link splits the line.
  for (std::string text : {std::string(Txt_ChunkSize, 'x') + " y\n  z", std::string(Txt_ChunkSize - 3, 'x') + "htt p"}) {
    translate(text, false, [&](Edr *doc) {
      EXPECT_EQ(sectionText(doc, 0), asStored(std::u16string(text.begin(), text.end())));
    });
  }
  // The 66th line feed starts page 2 with that line feed.
  translate(cases[0].text + "abc\n", true, [&](Edr *doc) {
    ASSERT_EQ(DA_Txt_translatePage(doc, 1), 0);
    EXPECT_EQ(sectionText(doc, 1), u"\n");
  });
}

// A document read on demand is read only as far as its first page ends
// before its load goes on; the page processor then finds the others as it
// asks: a few at a time, each whole page a placeholder that can be built,
// and at the end the last page with its end. The pages found so are those
// a pass over the whole text finds, with the same text.
TEST_F(TextReader, AFirstPassReadsAsFarAsItsFirstPageAndFindsTheRestWhenAsked) {
  std::string text;
  for (int i = 1; i <= 300 * 66 - 20; i++) text += "line " + std::to_string(i) + "\n";
  std::u16string onePass;
  translate(text, false, [&](Edr *single) { onePass = sectionText(single, 0); });
  translate(
      text, true,
      [&](Edr *doc) {
        Txt_Context *tc = (Txt_Context *)Edr_getAgentContext(doc);
        ASSERT_NE(tc, nullptr);
        // One loan read: the first page is built, the pages the loan ends
        // are placeholders, and the last page it starts is not whole yet.
        EXPECT_EQ(tc->scanOffset, (uint64_t)Txt_ChunkSize);
        EXPECT_LT(tc->pageCount, 10);
        EXPECT_EQ(sectionCount(doc), tc->pageCount - 1);
        EXPECT_EQ(Edr_getPlaceHolderState(doc, 0), 0);
        EXPECT_EQ(DA_Txt_translatePage(doc, tc->pageCount - 1), Error_BadArgument);
        int more = 0, wanted = sectionCount(doc) + 3;
        ASSERT_EQ(DA_Txt_findPages(doc, wanted, &more), 0);
        EXPECT_EQ(more, 1);
        EXPECT_GE(sectionCount(doc), wanted);
        const int early = sectionCount(doc);
        EXPECT_LT(early, 20);
        for (int p = 1; p < early; p++) {
          EXPECT_EQ(Edr_getPlaceHolderState(doc, p), 1) << p;
          EXPECT_EQ(DA_Txt_translatePage(doc, p), 0) << p;
        }
        ASSERT_EQ(DA_Txt_findPages(doc, INT32_MAX, &more), 0);
        EXPECT_EQ(more, 0);
        EXPECT_EQ(tc->pageCount, 300);
        ASSERT_EQ(sectionCount(doc), 300);
        EXPECT_EQ(Edr_getPlaceHolderState(doc, 299), 1);
        EXPECT_EQ(tc->pages[300].offset, (uint64_t)text.size());
        // Asked again, nothing is left to find.
        ASSERT_EQ(DA_Txt_findPages(doc, INT32_MAX, &more), 0);
        EXPECT_EQ(more, 0);
        EXPECT_EQ(sectionCount(doc), 300);
        std::u16string all;
        for (int p = 0; p < 300; p++) {
          if (p >= early) EXPECT_EQ(DA_Txt_translatePage(doc, p), 0) << p;
          all += sectionText(doc, p);
        }
        EXPECT_TRUE(all == onePass) << "the pages' text differs from the text read whole";
        EXPECT_EQ(DA_Txt_translatePage(doc, 300), Error_BadArgument);
      },
      nullptr, true);
  // A failure while pages are found ends the pass: later calls give the
  // same error and leave the pages found (each whole, and built) as they are.
  translate(
      text, true,
      [&](Edr *doc) {
        int more = 0;
        ASSERT_EQ(DA_Txt_findPages(doc, 6, &more), 0);
        const int before = sectionCount(doc);
        Pal_Mem_Test_failAllocation(40, 0);
        int err = DA_Txt_findPages(doc, INT32_MAX, &more);
        Pal_Mem_Test_disarm();
        EXPECT_EQ(err, Error_OutOfMemory);
        EXPECT_EQ(more, 0);
        const int held = sectionCount(doc);
        EXPECT_GE(held, before);
        EXPECT_LT(held, 300);
        EXPECT_EQ(DA_Txt_findPages(doc, INT32_MAX, &more), Error_OutOfMemory);
        EXPECT_EQ(more, 0);
        EXPECT_EQ(sectionCount(doc), held);
        for (int p = 1; p < held; p++) EXPECT_EQ(DA_Txt_translatePage(doc, p), 0) << p;
      },
      nullptr, true);
  // A text of one page is whole after the first pass.
  translate(
      "one short page\n", true,
      [&](Edr *doc) {
        int more = 1;
        EXPECT_EQ(DA_Txt_findPages(doc, 4, &more), 0);
        EXPECT_EQ(more, 0);
        EXPECT_EQ(sectionCount(doc), 1);
        EXPECT_EQ(sectionText(doc, 0), u"one short page\n");
      },
      nullptr, true);
}

// Laid out, each of the reader's pages is one page: 300 numbered lines make
// five pages of 66 lines (the last of 36), the second beginning at line 67,
// however many lines of the font fit the page's height. Before a page is
// read it is a page of the page's height.
TEST_F(TextReader, LaidOutPagesHoldWholePages) {
  std::string text;
  for (int i = 1; i <= 300; i++) text += "line " + std::to_string(i) + "\n";
  translate(text, true, [&](Edr *doc) {
    for (const char *set : {"liberation2", "dejavu"}) {
      if (access(KeldaTest_fontFolder(set).c_str(), R_OK) != 0) continue;
      uint16_t *wide = ustrdupchar(KeldaTest_fontFolderUrl(set).c_str());
      Url *u = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      EXPECT_EQ(Font_installFonts(ctx, u), 0) << set;
      Url_destroy(u);
    }
    ASSERT_EQ(sectionCount(doc), 5);
    // Pages not read yet are pages of the page's height, 12 inches.
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(FlowPages_count(doc), 5);
    for (int p = 1; p < 5; p++) {
      BoundingBox box = FlowPages_box(doc, p);
      EXPECT_EQ(box.y1 - box.y0, 0xC0000) << p;
    }
    for (int p = 1; p < 5; p++) ASSERT_EQ(DA_Txt_translatePage(doc, p), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_EQ(FlowPages_count(doc), 5);
    std::vector<std::string> firsts, lasts;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t index, Edr_Layout_StaticObject *o) {
      if (o->kind != LayoutObject_Text) return;
      std::string t = FlowPages_text(o);
      if (t.compare(0, 5, "line ") != 0) return;
      if ((int32_t)firsts.size() <= index) firsts.resize((size_t)index + 1), lasts.resize((size_t)index + 1);
      if (firsts[(size_t)index].empty()) firsts[(size_t)index] = t;
      lasts[(size_t)index] = t;
    });
    EXPECT_EQ(firsts, (std::vector<std::string>{"line 1", "line 67", "line 133", "line 199", "line 265"}));
    EXPECT_EQ(lasts, (std::vector<std::string>{"line 66", "line 132", "line 198", "line 264", "line 300"}));
  });
}

// A stateful encoding split across pages: each page restarts with the
// decoder state of its chunk.
TEST_F(TextReader, Iso2022JpAcrossPages) {
  // Lines of 87 bytes: loans of 4096 bytes start inside the shifted run of
  // a line, where the decoder's state matters.
  std::string text;
  for (int line = 0; line < 300; line++) {
    text += "\x1B$B";
    for (int k = 0; k < 40; k++) text += "\x30\x21";
    text += "\x1B(B\n";
  }
  text += "end\n";
  std::u16string reference;
  ASSERT_TRUE(iconvDecode(text, "ISO-2022-JP", reference));
  run([&] { Pal_Properties_setString(ctx, ctx->properties, "DefaultCharacterSet", (const uint16_t *)u"ISO-2022-JP", 0); });
  run([&] { Pal_Properties_setInt(ctx, ctx->properties, "EnableAutoDetect", 0, 0); });
  translate(text, true, [&](Edr *doc) {
    Txt_Context *tc = (Txt_Context *)Edr_getAgentContext(doc);
    ASSERT_NE(tc, nullptr);
    ASSERT_GE(tc->pageCount, 4);
    std::u16string all = sectionText(doc, 0);
    for (int p = 1; p < tc->pageCount; p++) {
      ASSERT_EQ(DA_Txt_translatePage(doc, p), 0);
      all += sectionText(doc, p);
    }
    EXPECT_EQ(comparable(all), comparable(reference));
  });
}

// ISO-2022-KR text without a declared charset: its designation picks its
// decoder, and the text reads as iconv reads it, not as escapes.
TEST_F(TextReader, Iso2022KrIsDetected) {
  std::string text = "\x1B$)C";
  for (int line = 0; line < 3; line++) text += "Line \x0E\x30\x21\x31\x32\x0F end\n";
  std::u16string reference;
  ASSERT_TRUE(iconvDecode(text, "ISO-2022-KR", reference));
  translate(text, false, [&](Edr *doc) {
    std::u16string got = sectionText(doc, 0);
    EXPECT_EQ(comparable(got), comparable(reference));
    EXPECT_NE(got.find(u"\uAC00"), std::u16string::npos);
  });
}

TEST_F(TextReader, Links) {
  struct Case {
    const char *name;
    std::string text;
    std::u16string marked;
  } cases[] = {
      {"capital scheme", "see HTTPS://example.com/a?b=c word", u"see [HTTPS://example.com/a?b=c] word"},
      {"number sign ends it", "at http://x.org/p#frag", u"at [http://x.org/p]#frag"},
      {"unfinished prefix at the end", "text ending http:/", u"text ending http:/"},
      {"link at the end", "go http://a.b", u"go [http://a.b]"},
      {"not a link", "the hat is hot", u"the hat is hot"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    translate(c.text, false, [&](Edr *doc) { EXPECT_EQ(sectionText(doc, 0, true), c.marked); });
  }
  // A link split over two loans stays one link.
  std::string split(Txt_ChunkSize - 5, 'a');
  split += " http://example.org/long/path end";
  translate(split, false, [&](Edr *doc) {
    std::u16string t = sectionText(doc, 0, true);
    EXPECT_NE(t.find(u"[http://example.org/long/path]"), std::u16string::npos);
  });
  // The link group carries the hyperlink.
  translate("x http://h.org/ y", false, [&](Edr *doc) {
    Edr_Obj page = Edr_getGroupData(doc->root)->first;
    Edr_Obj link = nullptr;
    for (Edr_Obj o = Edr_getGroupData(page)->first; o != nullptr; o = o->next)
      if (Edr_getObjectType(o) == Edr_ObjectType_Group) link = o;
    ASSERT_NE(link, nullptr);
    ASSERT_NE(Edr_getGroupData(link)->optional, nullptr);
    EXPECT_NE(Edr_getGroupData(link)->optional->hyperlink, nullptr);
  });
}

TEST_F(TextReader, ParagraphsAndSpecialUnits) {
  run([&] { Pal_Properties_setInt(ctx, ctx->properties, "OptimiseTextDaForTessalin", 1, 0); });
  std::string text = std::string(100, 'a') + "\n" + std::string(10, 'b') + "\n" + std::string(200, 'c') + "\nd";
  translate(text, false, [&](Edr *doc) {
    std::u16string marked = sectionText(doc, 0, true);
    std::u16string expect = std::u16string(100, u'a') + u"\n" + std::u16string(10, u'b') + u"\n" +
                            std::u16string(200, u'c') + u"|d|";
    EXPECT_EQ(marked, expect);
  });
  run([&] { Pal_Properties_setInt(ctx, ctx->properties, "OptimiseTextDaForTessalin", 0, 0); });
  translate(std::string(" a\0b\n\0  c", 9) , false, [&](Edr *doc) {
    EXPECT_EQ(sectionText(doc, 0), u"\u00A0a b\n\u00A0  c");
  });
}

TEST_F(TextReader, EdgesOfTheFile) {
  translate("", false, [&](Edr *doc) {
    EXPECT_EQ(sectionCount(doc), 1);
    EXPECT_EQ(sectionText(doc, 0), u"");
  });
  translate("\xEF\xBB\xBFmarked", false, [&](Edr *doc) { EXPECT_EQ(sectionText(doc, 0), u"marked"); });
  // A UTF-8 file ending inside a character ends with U+FFFD.
  translate("abc\xE2\x82", false, [&](Edr *doc) { EXPECT_EQ(sectionText(doc, 0), u"abc\uFFFD"); });
  int32_t type = 0;
  translate("plain", false, [&](Edr *doc) {
    Edr_getDocType(doc, &type);
    EXPECT_TRUE(Edr_Class_test(doc, Edr_Class_Reflowable | Edr_Class_Paged | Edr_Class_Atomic));
  });
  EXPECT_EQ(type, 307);
}

TEST(TextAgent, MimeTypes) {
  int s = -1;
  EXPECT_EQ(DA_Txt_evaluateMimeType(nullptr, nullptr, (const uint16_t *)u"Text/Plain", &s), 0);
  EXPECT_EQ(s, 100);
  EXPECT_EQ(DA_Txt_evaluateMimeType(nullptr, nullptr, (const uint16_t *)u"text/html", &s), 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(DA_Txt_translatePage(nullptr, 0), Error_MissingArgument);
  EXPECT_EQ(Txt_Parse_translatePage(nullptr, 0), Error_BadArgument);
}

} // namespace
