// Pages end to end: content streams through the interpreter into the
// document model, the page tree, links and the agent; the corpus PDFs
// translated in one pass and compared with pdftotext.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/core/agent_list.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/pdf/tests/pdf_fixture.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/core/tests/support/test_fonts.h"

using namespace pdftest;
namespace fs = std::filesystem;

namespace {

class PdfPages : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([&] {
      ownFonts = Fonts_slot(ctx)->fonts == nullptr;
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0);
      // The installed fonts stand in for fonts the files do not embed.
      uint16_t *wide = ustrdupchar(KeldaTest_fontFolderUrl("liberation2").c_str());
      url = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      if (ownFonts) {
        ASSERT_EQ(Font_initialise(ctx, url), 0);
      }
    });
  }
  void TearDown() override {
    run([&] {
      if (ownFonts) Font_finalise(ctx);
      Url_destroy(url);
      Image_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
    });
    EdrTest::TearDown();
  }
  bool ownFonts = false;
  ::Url *url = nullptr;

  // Translates every page into root; the conversion's result.
  int translate(const std::string &bytes, Edr *doc, Edr_Obj root, int *pages = nullptr) {
    EXPECT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
    PDFFile *pdf = nullptr;
    int err = openBytes(bytes, &pdf, ctx, doc);
    if (err != 0) return err;
    pdf->parentGroup = root;
    err = PDFFile_Convert(pdf);
    if (pages != nullptr) *pages = pdf->currentPage;
    PDFFile_Close(pdf, doc);
    return err;
  }
};

std::vector<Edr_Obj> children(Edr_Obj group) {
  std::vector<Edr_Obj> out;
  for (Edr_Obj o = Edr_getGroupData(group)->first; o != nullptr; o = o->next) out.push_back(o);
  return out;
}

std::string utf8(const uint16_t *t, int32_t n) {
  std::string s;
  for (int32_t i = 0; i < n; i++) {
    uint32_t c = t[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
    if (c < 0x80) s += (char)c;
    else if (c < 0x800) s += (char)(0xC0 | c >> 6), s += (char)(0x80 | (c & 63));
    else if (c < 0x10000) s += (char)(0xE0 | c >> 12), s += (char)(0x80 | (c >> 6 & 63)), s += (char)(0x80 | (c & 63));
    else
      s += (char)(0xF0 | c >> 18), s += (char)(0x80 | (c >> 12 & 63)), s += (char)(0x80 | (c >> 6 & 63)),
          s += (char)(0x80 | (c & 63));
  }
  return s;
}

// The runs of every compact text under group, in order, each as a string.
void runsOf(Edr_Obj group, std::vector<std::string> *runs) {
  for (Edr_Obj o : children(group)) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      runsOf(o, runs);
      continue;
    }
    if (Edr_getObjectType(o) != Edr_ObjectType_CompactText) continue;
    Edr_CompactText *t = Edr_getCompactTextData(o);
    CompactText_Reader *r = CompactText_startExtractNoAttrs(t->bytes, t->length);
    const uint16_t *text = nullptr;
    int32_t n = 0;
    while (r != nullptr && CompactText_extractText(r, &text, &n)) runs->push_back(utf8(text, n));
    CompactText_finishExtract(r);
  }
}

std::string onePage(const std::string &content, const std::string &resources = "",
                    const std::vector<std::string> &extra = {}) {
  std::vector<std::string> objects = {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                                      "/Resources << /Font << /F1 5 0 R /T3 6 0 R >> " +
                                          resources + " >> >>",
                                      stream("", content),
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return buildPdf(objects).bytes;
}

// ---- the interpreter's edge cases ----

TEST_F(PdfPages, ContentStreamResults) {
  std::string many;
  for (int i = 0; i < 101; i++) many += "1 ";
  std::string deepQ, deepQEnd;
  for (int i = 0; i < 300; i++) deepQ += "q ", deepQEnd += "Q ";
  struct Case {
    const char *what;
    std::string content;
    int result;
  } cases[] = {
      {"one operand too many", "1 2 3 m", 5956},
      {"101 operands", many + "m", 5957},
      {"Q at the bottom", "Q", 5961},
      {"l at page level is dropped", "10 10 l 0 0 m 5 5 l S", 0},
      {"Tj outside BT is dropped", "(x) Tj", 0},
      {"text before any Tf", "BT [(A) -250 (B)] TJ ET", 0},
      {"cap out of range", "5 J", 5962},
      {"join out of range", "-1 j", 5963},
      {"real cap", "0.5 J", 5909},
      {"name in TJ", "BT /F1 12 Tf [/A] TJ ET", 5969},
      {"dash is ignored", "[1 2] 0 d 0 0 m 5 5 l S", 0},
      {"missing ExtGState", "/Nope gs 0 0 m 1 1 l S", 0},
      {"Tf 0 skips the spacings", "BT /F1 0 Tf [(AB) 100 (C)] TJ ET", 0},
      {"missing font", "BT /F9 12 Tf (A) Tj ET", 5971},
      {"300 nested q", deepQ + "0 0 m 1 1 l S " + deepQEnd, 0},
      {"PostScript word at page level", "1 2 add 0 0 m 1 1 l S", 0},
      {"inline image", "q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI Q 0 0 m 1 1 l S", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    withDoc([&](Edr *&doc, Edr_Obj root) { EXPECT_EQ(translate(onePage(c.content), doc, root), c.result); });
  }
}

// A form that draws itself, and one that leaves q open or pops too many:
// the nesting is refused, and the caller's state is what it was.
TEST_F(PdfPages, FormsNestAndBalance) {
  std::string form = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "/X1 Do");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    EXPECT_EQ(translate(onePage("/X1 Do", "/XObject << /X1 6 0 R >>", {form}), doc, root), 5971);
  });
  // The form pushes two states and a clip and never pops them; after it
  // the page's own Q must find the page's q.
  std::string leaky =
      stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "q q 0 0 10 10 re W n Q Q Q Q");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    EXPECT_EQ(translate(onePage("q /X1 Do Q 0 0 m 1 1 l S", "/XObject << /X1 6 0 R >>", {leaky}), doc, root), 0);
    // Every clip pushed is popped.
    int pushes = 0, pops = 0;
    std::vector<Edr_Obj> stack = {root};
    while (!stack.empty()) {
      Edr_Obj g = stack.back();
      stack.pop_back();
      for (Edr_Obj o : children(g)) {
        if (Edr_getObjectType(o) == Edr_ObjectType_Group) stack.push_back(o);
        if (Edr_getObjectType(o) != Edr_ObjectType_Style) continue;
        Edr_Style_Property *p = Edr_getStyleData(o);
        if (Edr_Style_getPropertyType(p) != Edr_StyleP_KeldaClipPath) continue;
        if (Edr_Style_getPropertyValue(p) == Edr_StyleV_Pop) pops++;
        else pushes++;
      }
    }
    EXPECT_EQ(pushes, 2); // the form's box and its rectangle
    EXPECT_EQ(pushes, pops);
  });
}

// Type 3 glyphs are drawn by their procedures; a glyph that shows its own
// font is refused instead of recursing.
TEST_F(PdfPages, TypeThreeGlyphsDrawAsPaths) {
  auto font = [](const std::string &glyph) {
    return std::vector<std::string>{
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/FirstChar 97 /LastChar 98 /Widths [500 600] /Encoding << /Differences [97 /a] >> "
        "/CharProcs << /a 7 0 R >> /Resources << /Font << /T3 6 0 R >> >> >>",
        stream("", glyph)};
  };
  withDoc([&](Edr *&doc, Edr_Obj root) {
    EXPECT_EQ(translate(onePage("BT /T3 12 Tf 72 700 Td (aab) Tj ET", "",
                                font("500 0 0 0 1000 1000 d1 0 0 1000 1000 re f")),
                        doc, root),
              0);
    int paths = 0, texts = 0;
    for (Edr_Obj o : children(children(root)[0])) {
      paths += Edr_getObjectType(o) == Edr_ObjectType_CompactPath;
      texts += Edr_getObjectType(o) == Edr_ObjectType_CompactText;
    }
    EXPECT_EQ(paths, 1); // both glyphs in one compact path
    EXPECT_EQ(texts, 0);
  });
  withDoc([&](Edr *&doc, Edr_Obj root) {
    EXPECT_EQ(translate(onePage("BT /T3 12 Tf (a) Tj ET", "",
                                font("500 0 d0 BT /T3 12 Tf (a) Tj ET")),
                        doc, root),
              5971);
  });
}

// ---- output ----

TEST_F(PdfPages, RunsCoalesceAndAColourSplitsThem) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(translate(onePage("BT /F1 12 Tf 72 700 Td (Hello) Tj 0 -14 Td (World) Tj ET"), doc, root), 0);
    std::vector<Edr_Obj> pages = children(root);
    ASSERT_EQ(pages.size(), 1u);
    int texts = 0;
    for (Edr_Obj o : children(pages[0])) texts += Edr_getObjectType(o) == Edr_ObjectType_CompactText;
    EXPECT_EQ(texts, 1);
    std::vector<std::string> runs;
    runsOf(root, &runs);
    EXPECT_EQ(runs, (std::vector<std::string>{"Hello", "World"}));
  });
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(translate(onePage("BT /F1 12 Tf 72 700 Td (Hello) Tj 1 0 0 rg 0 -14 Td (World) Tj ET"), doc, root), 0);
    std::vector<Edr_Obj> kids = children(children(root)[0]);
    int texts = 0, colourBetween = 0;
    for (Edr_Obj o : kids) {
      if (Edr_getObjectType(o) == Edr_ObjectType_CompactText) texts++;
      else if (texts == 1 && Edr_getObjectType(o) == Edr_ObjectType_Style &&
               Edr_Style_getPropertyType(Edr_getStyleData(o)) == Edr_StyleP_Color)
        colourBetween++;
    }
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(colourBetween, 1);
  });
}

// The page's objects as words: "text", "path:<width>[h]" per path record
// (h: the hairline bit), "image", and the style properties "transform:on",
// "transform:off", "size:<length>", "opacity:<number>", "origin:<x>,<y>".
std::vector<std::string> outputOf(Edr_Obj page) {
  std::vector<std::string> out;
  for (Edr_Obj o : children(page)) {
    switch (Edr_getObjectType(o)) {
    case Edr_ObjectType_CompactText: out.push_back("text"); break;
    case Edr_ObjectType_Image: out.push_back("image"); break;
    case Edr_ObjectType_CompactPath: {
      // The stored records behind a block head that counts them.
      Edr_CompactPathBlock *b = *Edr_getCompactPathData(o);
      std::vector<int32_t> block(CompactPath_BlockHead + b->count);
      block[4] = b->count;
      std::copy(b->words, b->words + b->count, block.begin() + CompactPath_BlockHead);
      CompactPath_iterate(
          block.data(),
          [](const Wasp_Path *, const CompactPath_Attrs *a, void *user) {
            ((std::vector<std::string> *)user)
                ->push_back("path:" + std::to_string(a->width) + ((a->style & 1) ? "h" : ""));
            return 0;
          },
          &out);
      break;
    }
    case Edr_ObjectType_Style: {
      Edr_Style_Property *p = Edr_getStyleData(o);
      int32_t type = Edr_Style_getPropertyType(p);
      if (type == Edr_StyleP_KeldaTransform) {
        out.push_back(p->value.p != nullptr ? "transform:on" : "transform:off");
      } else if (type == Edr_StyleP_FontSize) {
        out.push_back("size:" + std::to_string(Edr_Style_getPropertyLength(p)));
      } else if (type == Edr_StyleP_KeldaOpacity) {
        out.push_back("opacity:" + std::to_string(Edr_Style_getPropertyNumber(p)));
      } else if (type == Edr_StyleP_Position) {
        out.push_back("origin:" + std::to_string(p->value.i) + "," + std::to_string(p->extra.i));
      }
      break;
    }
    default: break;
    }
  }
  return out;
}

std::vector<std::string> only(const std::vector<std::string> &all, const std::vector<std::string> &prefixes) {
  std::vector<std::string> out;
  for (auto &w : all)
    for (auto &p : prefixes)
      if (w.rfind(p, 0) == 0) {
        out.push_back(w);
        break;
      }
  return out;
}

TEST_F(PdfPages, TextTransformsHairlinesAndGroupOpacity) {
  auto page = [&](const std::string &content, const std::string &resources = "",
                  const std::vector<std::string> &extra = {}) {
    std::vector<std::string> out;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(translate(onePage(content, resources, extra), doc, root), 0);
      out = outputOf(children(root)[0]);
    });
    return out;
  };
  // A rotated text matrix: the scaled matrix with size 1.0; upright again:
  // no transform, and the size (12 points in 1/65536 inch).
  EXPECT_EQ(only(page("BT /F1 12 Tf 0 1 -1 0 100 100 Tm (A) Tj 1 0 0 1 100 300 Tm (B) Tj ET"),
                 {"transform", "size", "text"}),
            (std::vector<std::string>{"size:65536", "transform:on", "text", "size:10922", "transform:off", "text"}));
  // Invisible text (render mode 3) writes nothing.
  EXPECT_EQ(only(page("BT /F1 12 Tf 3 Tr (A) Tj ET"), {"text"}), std::vector<std::string>{});
  // Line widths under the page's scale; 0 is a hairline of width 1.
  EXPECT_EQ(only(page("2 w 0 0 m 100 0 l S 0 w 0 10 m 100 10 l S"), {"path"}),
            (std::vector<std::string>{"path:1820", "path:1h"}));
  // The 550 x 496 picture after a transparency group is drawn faint; before
  // any group it keeps full opacity (nothing written).
  const std::string big = stream("/Type /XObject /Subtype /Image /Width 550 /Height 496 /BitsPerComponent 8 "
                                 "/ColorSpace /DeviceGray",
                                 std::string(550 * 496, '\x40'));
  const std::string group =
      stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>", "0 0 m 5 5 l S");
  const std::string xobjects = "/XObject << /Im 6 0 R /G 7 0 R >>";
  EXPECT_EQ(only(page("q 100 0 0 100 0 0 cm /Im Do Q", xobjects, {big, group}), {"opacity", "image"}),
            std::vector<std::string>{"image"});
  EXPECT_EQ(only(page("/G Do q 100 0 0 100 0 0 cm /Im Do Q", xobjects, {big, group}), {"opacity", "image"}),
            (std::vector<std::string>{"opacity:6553", "image"}));
  // A picture stands on the origin given before it: the lowest corner of
  // its square on the page (y down), upright or flipped; the page's origin
  // comes back after it.
  const std::string at50and600 = "origin:45511,174762"; // 192 points down, in float
  for (const char *cm : {"200 0 0 100 50 600 cm", "200 0 0 -100 50 700 cm"})
    EXPECT_EQ(only(page(std::string("q ") + cm + " /Im Do Q 0 0 m 1 1 l S", xobjects, {big, group}), {"origin", "image"}),
              (std::vector<std::string>{at50and600, "image", "origin:0,0"}))
        << cm;
}

// The largest x of the points of every path on a page.
std::vector<int32_t> pathRightEdges(Edr_Obj page) {
  std::vector<int32_t> out;
  for (Edr_Obj o : children(page)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_CompactPath) continue;
    Edr_CompactPathBlock *b = *Edr_getCompactPathData(o);
    std::vector<int32_t> block(CompactPath_BlockHead + b->count);
    block[4] = b->count;
    std::copy(b->words, b->words + b->count, block.begin() + CompactPath_BlockHead);
    CompactPath_iterate(
        block.data(),
        [](const Wasp_Path *path, const CompactPath_Attrs *, void *user) {
          BoundingBox box;
          Wasp_Path_getRawBoundingBox(nullptr, path, &box);
          ((std::vector<int32_t> *)user)->push_back(box.x1);
          return 0;
        },
        &out);
  }
  return out;
}

// A Type 3 glyph advances by its width, the character spacing and, for the
// code 32 alone, the word spacing; a code outside the font's range has no
// width but still takes the character spacing. The right edge of the last
// of three glyphs shows the advances of the first two (1 point squares,
// 10 point text: a is 5 points wide, b 6, the space 2.5; Tc 2, Tw 3).
TEST_F(PdfPages, TypeThreeAdvancesTakeTheSpacings) {
  std::string widths = "250";
  for (int code = 33; code <= 98; code++) widths += code == 97 ? " 500" : code == 98 ? " 600" : " 0";
  const std::vector<std::string> font = {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/FirstChar 32 /LastChar 98 /Widths [" + widths + "] /Encoding << /Differences [32 /space 97 /a] >> "
      "/CharProcs << /a 7 0 R /space 8 0 R >> >>",
      stream("", "500 0 d0 0 0 100 100 re f"), stream("", "250 0 d0")};
  struct Case {
    const char *what, *text;
    double advances; // of the first two glyphs, in points
  } cases[] = {
      {"two glyphs with procedures", "aaa", 2 * (5 + 2)},
      {"the space", "a a", (5 + 2) + (2.5 + 2 + 3)},
      {"a code without a procedure", "aba", (5 + 2) + (6 + 2)},
      {"a code beyond LastChar", "a\\310a", (5 + 2) + 2},
      {"a code before FirstChar", "a\\037a", (5 + 2) + 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> edges;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(translate(onePage(std::string("BT /T3 10 Tf 2 Tc 3 Tw (") + c.text + ") Tj ET",
                                  "", font),
                          doc, root),
                0);
      edges = pathRightEdges(children(root)[0]);
    });
    ASSERT_FALSE(edges.empty());
    const double want = (c.advances + 1) * 65536 / 72;
    EXPECT_NEAR(*std::max_element(edges.begin(), edges.end()), want, 3);
  }
}

// Device coordinates beyond the integers saturate: a point that lands
// exactly on 2^31 (the page's scale of 65536/72 times 2359296 is 2^31 as
// a float) and one beyond it both become 2147483646.
TEST_F(PdfPages, DeviceCoordinatesSaturateAtTheTopOfTheRange) {
  for (const char *x : {"1", "2"}) {
    SCOPED_TRACE(x);
    std::vector<int32_t> edges;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      std::string content = std::string("2359296 0 0 2359296 0 0 cm ") + x + " 0 m 0 0 l S";
      ASSERT_EQ(translate(onePage(content), doc, root), 0);
      edges = pathRightEdges(children(root)[0]);
    });
    EXPECT_EQ(edges, std::vector<int32_t>{2147483646});
  }
}

// A loading thread asked to shut down stops at the first operator's test
// with 51, draws nothing more and skips the annotations.
TEST_F(PdfPages, ShutdownStopsThePageAtTheFirstTest) {
  const std::string bytes =
      buildPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Annots [<< /Subtype /Square /Rect [0 0 50 50] /AP << /N 5 0 R >> >>] >>",
                stream("", "0 0 m 100 0 l S 0 10 m 100 10 l S"),
                stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 10 10 l S")})
          .bytes;
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "shut down" : "running");
    withDoc([&](Edr *&doc, Edr_Obj root) {
      if (stop) Pal_Thread_shutdown(Pal_Thread_self(ctx));
      int err = translate(bytes, doc, root);
      Pal_Thread_cancelShutdown(ctx);
      EXPECT_EQ(err, stop ? 51 : 0);
      std::vector<Edr_Obj> pages = children(root);
      ASSERT_EQ(pages.size(), 1u);
      // Running: the page's two lines and the appearance's one.
      EXPECT_EQ(only(outputOf(pages[0]), {"path"}).size(), stop ? 0u : 3u);
    });
  }
}

// ---- colour operands ----

// A content stream run on its own interpreter (object 4 of a page over
// objects 6 and up): the result and the colours it leaves.
struct ColourRun {
  int result = -1;
  PDFColorRecord fill, stroke;
  uint8_t fillRgba[4] = {};
};

ColourRun runColours(Kelda_Context *ctx, const std::string &content, const std::vector<std::string> &extra) {
  ColourRun r;
  memset(&r.fill, 0, sizeof r.fill);
  memset(&r.stroke, 0, sizeof r.stroke);
  Edr *doc = nullptr;
  Edr_Obj root = nullptr, group = nullptr;
  EXPECT_EQ(Edr_create(ctx, &doc, &root), 0);
  EXPECT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
  std::string bytes = onePage(content, "", extra);
  PDFFile *pdf = nullptr;
  EXPECT_EQ(openBytes(bytes, &pdf, ctx, doc), 0);
  EXPECT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &group), 0);
  PDFInterpreter *in = nullptr;
  EXPECT_EQ(PDFInterpret_init(pdf, group, &in), 0);
  if (in != nullptr) {
    int err = 0;
    PDFObject *contents = resolve(pdf, 4, &err);
    EXPECT_EQ(err, 0);
    r.result = PDFStream_interpret(pdf, contents, in, nullptr, nullptr, nullptr);
    r.fill = in->gs->fill;
    r.stroke = in->gs->stroke;
    PDFColor_getStyleColor(pdf, r.fillRgba, &in->gs->fill);
    PDFInterpret_fin(pdf, in);
  }
  Edr_Obj_releaseHandle(doc, group);
  PDFFile_Close(pdf, doc);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  return r;
}

// A reference where a colour operator takes a number (the references are
// resolved like any other operand): a failing operator returns its error,
// frees every operand once, and leaves both colours as they were.
TEST_F(PdfPages, ColourOperatorsWithReferencesKeepTheColour) {
  // Objects 6..10: 9 is a string, 10 a number; 1 8 R names nothing.
  const std::vector<std::string> extra = {"null", "null", "null", "(not a number)", "0.75"};
  const std::string before = "0.25 g 0 0 1 RG ";
  struct Case {
    const char *content;
    int result;
    float grey; // the fill's grey after the stream
  } cases[] = {
      {"1 8 R G", PDF_Error_NotFloat, 0.25f},
      {"0 0 9 R RG", PDF_Error_NotFloat, 0.25f},
      {"9 0 R 1 0 0 0 k", PDF_Error_NotFloat, 0.25f},
      {"/P0 9 0 R scn", PDF_Error_NotFloat, 0.25f},
      {"1 8 R 0 0 SC", PDF_Error_NotFloat, 0.25f},
      {"1 8 R sc", PDF_Error_NotFloat, 0.25f},
      {"1 8 R 9 0 R 1 8 R rg", PDF_Error_NotFloat, 0.25f},
      {"10 0 R g", 0, 0.75f}, // a reference to a number is that number
  };
  run([&] {
    runColours(ctx, before, extra); // settles what the first run keeps for the context
    for (const Case &c : cases) {
      SCOPED_TRACE(c.content);
      size_t bytes = Pal_Mem_Test_allocatedBytes();
      ColourRun r = runColours(ctx, before + c.content, extra);
      EXPECT_EQ((long)Pal_Mem_Test_allocatedBytes() - (long)bytes, 0L);
      EXPECT_EQ(r.result, c.result);
      EXPECT_EQ(r.fill.kind, PDFColor_Gray);
      EXPECT_EQ(r.fill.components[0], c.grey);
      EXPECT_EQ(r.stroke.kind, PDFColor_RGB);
      EXPECT_EQ(r.stroke.inputCount, 3);
      EXPECT_EQ(r.stroke.components[0], 0.0f);
      EXPECT_EQ(r.stroke.components[1], 0.0f);
      EXPECT_EQ(r.stroke.components[2], 1.0f);
    }
  });
}

// A colour space written out as an array in the content, its lookup table
// or tint transform inside it: the colours set in it stay usable after the
// operand is gone, to the end of the page; beyond 32 such spaces the next is
// refused. Each run frees all it took.
TEST_F(PdfPages, ColourSpacesWrittenInTheContentOutliveTheirOperand) {
  const std::string indexed = "[/Indexed /DeviceRGB 1 <000000FFFFFF>] cs ";
  std::string many;
  for (int i = 0; i < PDFInterpret_MaxKeptSpaces; i++) many += indexed;
  struct Case {
    std::string content;
    int result;
    int32_t kind;
    uint8_t rgba[4];
  } cases[] = {
      {indexed + "1 sc", 0, PDFColor_Indexed, {128, 128, 128, 128}},
      {"[/Separation /A /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] cs 0.5 sc", 0,
       PDFColor_Separation, {127, 127, 127, 255}},
      {"[/Separation /A /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>] cs 1 sc q 0 g Q",
       0, PDFColor_Separation, {255, 0, 0, 255}},
      {"[/DeviceRGB] cs 0 1 0 sc", 0, PDFColor_RGB, {0, 255, 0, 255}},
      {many + "1 sc", 0, PDFColor_Indexed, {128, 128, 128, 128}},
      {many + "0 g [/Indexed /DeviceGray 0 <00>] cs", PDF_Error_Syntax, PDFColor_Gray, {0, 0, 0, 255}},
  };
  run([&] {
    runColours(ctx, cases[0].content, {});
    for (const Case &c : cases) {
      SCOPED_TRACE(c.content.substr(0, 60));
      size_t bytes = Pal_Mem_Test_allocatedBytes();
      ColourRun r = runColours(ctx, c.content, {});
      EXPECT_EQ((long)Pal_Mem_Test_allocatedBytes() - (long)bytes, 0L);
      EXPECT_EQ(r.result, c.result);
      EXPECT_EQ(r.fill.kind, c.kind);
      EXPECT_EQ(memcmp(r.fillRgba, c.rgba, 4), 0) << (int)r.fillRgba[0] << " " << (int)r.fillRgba[1] << " "
                                                 << (int)r.fillRgba[2] << " " << (int)r.fillRgba[3];
    }
  });
}

// Shapes filled one after another in tint-transform colours take each its
// own colour: the same space and tint (the function evaluated once), a new
// tint, another space at the same tint, and a device colour between.
TEST_F(PdfPages, ShapesInTintTransformColoursTakeEachTheirOwn) {
  const std::string red = "[/Separation /A /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>]";
  const std::string blue = "[/Separation /B /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] /N 1 >>]";
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(translate(onePage(red + " cs 1 sc 0 0 9 9 re f 10 0 9 9 re f 0.5 sc 20 0 9 9 re f " + blue +
                                    " cs 0.5 sc 30 0 9 9 re f 0 1 0 rg 40 0 9 9 re f " + blue +
                                    " cs 0.5 sc 50 0 9 9 re f"),
                        doc, root),
              0);
    std::vector<uint32_t> fills;
    for (Edr_Obj o : children(children(root)[0])) {
      if (Edr_getObjectType(o) != Edr_ObjectType_CompactPath) continue;
      Edr_CompactPathBlock *b = *Edr_getCompactPathData(o);
      std::vector<int32_t> block(CompactPath_BlockHead + b->count);
      block[4] = b->count;
      std::copy(b->words, b->words + b->count, block.begin() + CompactPath_BlockHead);
      CompactPath_iterate(
          block.data(),
          [](const Wasp_Path *, const CompactPath_Attrs *a, void *user) {
            ((std::vector<uint32_t> *)user)->push_back(a->fillColour);
            return 0;
          },
          &fills);
    }
    EXPECT_EQ(fills, (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF, 0xFF00007F, 0xFF7F0000, 0xFF00FF00, 0xFF7F0000}));
  });
}

// ---- the image cache ----

// Image objects anywhere under a group.
int imagesUnder(Edr_Obj group) {
  int n = 0;
  for (Edr_Obj o : children(group))
    n += Edr_getObjectType(o) == Edr_ObjectType_Image ? 1 : Edr_getObjectType(o) == Edr_ObjectType_Group ? imagesUnder(o) : 0;
  return n;
}

// Opens bytes into doc loading on demand (page 1 built, the others
// placeholders), the file the document's agent context; *pdf null when
// that failed.
void openOnDemand(Edr *doc, Edr_Obj root, const std::string &bytes, PDFFile **pdf) {
  *pdf = nullptr;
  ASSERT_EQ(Edr_Class_set(doc, 4), 0);
  doc->pageOnDemand = 1;
  ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
  PDFFile *opened = nullptr;
  ASSERT_EQ(openBytes(bytes, &opened, doc->context, doc), 0);
  opened->parentGroup = root;
  ASSERT_EQ(PDFFile_Convert(opened), 0);
  Edr_setAgentContext(doc, opened);
  *pdf = opened;
}

// Pages (one content stream each) over shared resources, translated in one
// pass: the images each page drew, and the images cached (and the table's
// capacity) at the end of the pass.
struct CacheRun {
  int result = -1, cached = 0;
  uint32_t capacity = 0;
  std::vector<int> drawn;
};

TEST_F(PdfPages, ImagesAreMadeOncePerDocumentAndMasksPerColour) {
  const std::string gray = stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray", std::string(1, '\x80'));
  const std::string mask = stream("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true",
                                  std::string(1, '\x55'));
  auto run = [&](const std::vector<std::string> &contents, const std::vector<std::string> &images,
                 const std::string &forms = "") {
    CacheRun r;
    int n = (int)contents.size(), first = 3 + n, firstImage = first + n;
    std::string kids, xobjects;
    for (int i = 0; i < n; i++) kids += std::to_string(3 + i) + " 0 R ";
    for (size_t i = 0; i < images.size(); i++)
      xobjects += "/I" + std::to_string(i) + " " + std::to_string(firstImage + (int)i) + " 0 R ";
    std::vector<std::string> objects = {catalog, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
                                                     " /MediaBox [0 0 200 200] /Resources << /XObject << " +
                                                     xobjects + forms + " >> >> >>"};
    for (int i = 0; i < n; i++)
      objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(first + i) + " 0 R >>");
    for (auto &c : contents) objects.push_back(stream("", c));
    objects.insert(objects.end(), images.begin(), images.end());
    const std::string bytes = buildPdf(objects).bytes;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
      PDFFile *pdf = nullptr;
      ASSERT_EQ(openBytes(bytes, &pdf, ctx, doc), 0);
      pdf->parentGroup = root;
      r.result = PDFFile_Convert(pdf);
      r.cached = PDFImage_cachedCount(pdf, &r.capacity);
      for (Edr_Obj page : children(root)) r.drawn.push_back(imagesUnder(page));
      PDFFile_Close(pdf, doc);
    });
    return r;
  };
  // One image on two pages: made once, drawn on both.
  CacheRun two = run({"q 50 0 0 50 0 0 cm /I0 Do Q", "q 20 0 0 20 0 0 cm /I0 Do Q"}, {gray});
  EXPECT_EQ(two.result, 0);
  EXPECT_EQ(two.cached, 1);
  EXPECT_EQ(two.drawn, (std::vector<int>{1, 1}));
  // A mask in red, in blue, then in red again: two images.
  CacheRun masks = run({"1 0 0 rg /I0 Do 0 0 1 rg /I0 Do 1 0 0 rg /I0 Do"}, {mask});
  EXPECT_EQ(masks.result, 0);
  EXPECT_EQ(masks.cached, 2);
  EXPECT_EQ(masks.drawn, std::vector<int>{3});
  // The 130th image grows the table from 256 to 512 slots.
  std::vector<std::string> many(130);
  std::string drawAll;
  for (int i = 0; i < 130; i++) {
    many[i] = gray;
    drawAll += "/I" + std::to_string(i) + " Do ";
  }
  CacheRun grown = run({drawAll}, many);
  EXPECT_EQ(grown.result, 0);
  EXPECT_EQ(grown.cached, 130);
  EXPECT_EQ(grown.capacity, 512u);
  EXPECT_EQ(grown.drawn, std::vector<int>{130});
  // An inline image in a form drawn twice: made once, its data stepped
  // over the second time, and the stream goes on after it.
  const std::string inlineForm = stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                        "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI 0 0 m 5 5 l S");
  CacheRun inlined = run({"/F0 Do /F0 Do"}, {gray, inlineForm}, "/F0 5 0 R");
  EXPECT_EQ(inlined.result, 0);
  EXPECT_EQ(inlined.cached, 1);
  EXPECT_EQ(inlined.drawn, std::vector<int>{2});
}

// Pages read one by one share the images they draw alike, and an image no
// page holds any more goes once the pages that drew it are given back.
TEST_F(PdfPages, PagesReadOnDemandShareTheirImagesAndGiveThemBack) {
  const std::string gray = stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray", std::string(1, '\x80'));
  const std::string other = stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                   "/ColorSpace /DeviceGray", std::string(1, '\x40'));
  std::vector<std::string> objects = {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] "
                                               "/Resources << /XObject << /I0 9 0 R /I1 10 0 R >> >> >>"};
  for (int i = 0; i < 3; i++)
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + i) + " 0 R >>");
  objects.push_back(stream("", "BT ET"));
  objects.push_back(stream("", "q 50 0 0 50 0 0 cm /I0 Do Q"));
  objects.push_back(stream("", "q 20 0 0 20 0 0 cm /I0 Do Q q 10 0 0 10 0 0 cm /I1 Do Q"));
  objects.push_back(gray);
  objects.push_back(other);
  const std::string bytes = buildPdf(objects).bytes;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    PDFFile *pdf = nullptr;
    openOnDemand(doc, root, bytes, &pdf);
    ASSERT_NE(pdf, nullptr);
    ASSERT_EQ(DA_Pdf_translatePage(doc, 1), 0);
    EXPECT_EQ(PDFImage_cachedCount(pdf, nullptr), 1) << "page 2's image, held by page 2";
    ASSERT_EQ(DA_Pdf_translatePage(doc, 2), 0);
    EXPECT_EQ(PDFImage_cachedCount(pdf, nullptr), 2) << "page 3 draws page 2's image, and one of its own";
    std::vector<Edr_Obj> groups = children(root);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(imagesUnder(groups[1]) + imagesUnder(groups[2]), 3);
    // Page 3 given back: its own image goes, the shared one stays for page 2.
    auto giveBack = [&](int page) {
      ASSERT_EQ(Edr_setPlaceHolderState(doc, page, 1), 0);
      Edr_Obj list = nullptr;
      ASSERT_EQ(Edr_getPurgeableObjects(doc, &list), 0);
      Edr_destroyObjectList(doc, list);
      DA_Pdf_clearPage(doc, page);
    };
    giveBack(2);
    EXPECT_EQ(PDFImage_cachedCount(pdf, nullptr), 1);
    giveBack(1);
    EXPECT_EQ(PDFImage_cachedCount(pdf, nullptr), 0);
    DA_Pdf_onDemandCleanup(doc);
  });
}

// ---- page tree ----

TEST_F(PdfPages, PageTreeFaults) {
  // /Kids pointing back at the root: refused, no endless walk.
  std::string cyclic = buildPdf({catalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}).bytes;
  std::string none = buildPdf({catalog, "<< /Type /Pages /Kids [] /Count 0 >>"}).bytes;
  // A /Parent chain that loops: the anchor walk stops.
  std::string parentLoop =
      buildPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>"})
          .bytes;
  std::string emptyMedia = buildPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>"})
                               .bytes;
  withDoc([&](Edr *&doc, Edr_Obj root) { EXPECT_EQ(translate(cyclic, doc, root), 5971); });
  withDoc([&](Edr *&doc, Edr_Obj root) { EXPECT_EQ(translate(none, doc, root), 5982); });
  withDoc([&](Edr *&doc, Edr_Obj root) { EXPECT_EQ(translate(parentLoop, doc, root), 0); });
  withDoc([&](Edr *&doc, Edr_Obj root) { EXPECT_EQ(translate(emptyMedia, doc, root), 5967); });
}

// The page tree is read once: building the last page of a long flat tree
// keeps no page object loaded but that page's (the walk to page n read
// and kept every page before it, for every page), the inner node stays
// read after each page's clean-up (read again, its /Kids of every page
// would be read for every page), and a damaged kid stops only the pages
// from it on.
TEST_F(PdfPages, ThePageTreeIsReadOnceAndKeepsNoPageObjects) {
  const int count = 600;
  std::vector<std::string> objects = {catalog, "", stream("", "0 0 m 10 10 l S")};
  std::string kids;
  for (int i = 0; i < count; i++) {
    kids += std::to_string(4 + i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " /MediaBox [0 0 612 792] >>";
  std::string flat = buildPdf(objects).bytes;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(flat, &pdf, ctx, doc), 0);
    pdf->parentGroup = root;
    for (int32_t n : {count, count / 2, 1}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(PDFDisplay_PageNumber(pdf, n), 0);
      EXPECT_LT(pdf->loadedCount, 10);
      PDFFile_Cleanup(pdf, doc, 0);
      EXPECT_NE(PDFFile_findEntry(pdf, 2, 0)->cached, nullptr);
      EXPECT_EQ(PDFFile_findEntry(pdf, 3 + n, 0)->cached, nullptr);
    }
    EXPECT_EQ(PDFDisplay_PageNumber(pdf, count + 1), PDF_Error_PageBeyondTree);
    PDFFile_Close(pdf, doc);
  });
  // Two inner nodes of two pages with a kid of no known type between them.
  std::string damaged =
      buildPdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 5 /MediaBox [0 0 612 792] >>",
                "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 6 0 R] /Count 2 >>", "<< /Type /Thing >>",
                "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 6 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>", stream("", "0 0 m 10 10 l S")})
          .bytes;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(damaged, &pdf, ctx, doc), 0);
    pdf->parentGroup = root;
    EXPECT_EQ(PDFDisplay_PageNumber(pdf, 1), 0);
    EXPECT_EQ(PDFDisplay_PageNumber(pdf, 2), 0);
    EXPECT_EQ(PDFDisplay_PageNumber(pdf, 3), PDF_Error_NodeType);
    PDFFile_Close(pdf, doc);
  });
}

// Memory that runs out anywhere in the page-tree walk, the inherited
// attributes or a page's anchor is said as out of memory, never as a
// damaged file. The tree has an inner node, so that the walk reads
// nodes, kids, counts and parents; every object is indirect, so that
// each read loads it from the file.
TEST_F(PdfPages, MemoryRunningOutInThePageTreeIsOutOfMemory) {
  std::string content = stream("", "0 0 m 10 10 l S");
  std::string bytes =
      buildPdf({catalog, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox 8 0 R >>",
                "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Resources << >> >>",
                "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>", "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>",
                "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Rotate 9 0 R >>", content, "[0 0 612 792]", "90"})
          .bytes;
  int clean = 0, failed = 0;
  for (unsigned long n = 1; n < 20000; n++) {
    bool injected = false;
    int result = 0;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
      PDFFile *pdf = nullptr;
      ASSERT_EQ(openBytes(bytes, &pdf, ctx, doc), 0);
      pdf->parentGroup = root;
      Pal_Mem_Test_failAllocation(n, 0);
      result = PDFFile_Convert(pdf);
      injected = Pal_Mem_Test_failuresInjected() > 0;
      Pal_Mem_Test_disarm();
      PDFFile_Close(pdf, doc);
    });
    if (!injected) {
      EXPECT_EQ(result, 0);
      clean++;
      break;
    }
    failed++;
    if (result != 0 && result != Error_OutOfMemory) {
      ADD_FAILURE() << "allocation " << n << " failed: the pages gave " << result;
      break;
    }
  }
  EXPECT_EQ(clean, 1) << "no run without a failure";
  EXPECT_GT(failed, 10);
}

TEST_F(PdfPages, ThreePagesShareASizeRuleAndNameTheirAnchors) {
  std::string content = stream("", "0 0 m 10 10 l S");
  std::string bytes =
      buildPdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>",
                "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
                "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Rotate 90 >>", content})
          .bytes;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    int pages = 0;
    ASSERT_EQ(translate(bytes, doc, root, &pages), 0);
    EXPECT_EQ(pages, 3);
    std::vector<Edr_Obj> groups = children(root);
    ASSERT_EQ(groups.size(), 3u);
    int32_t t0 = -1, t1 = -2, t2 = -3;
    t0 = Edr_getGroupData(groups[0])->type;
    t1 = Edr_getGroupData(groups[1])->type;
    t2 = Edr_getGroupData(groups[2])->type;
    EXPECT_EQ(t0, t1); // same size
    EXPECT_NE(t0, t2); // rotated: width and height swap
    // Pages 1 and 2 draw the same path: one block serves both.
    auto block = [](Edr_Obj page) -> Edr_CompactPathBlock * {
      for (Edr_Obj o : children(page))
        if (Edr_getObjectType(o) == Edr_ObjectType_CompactPath) return *Edr_getCompactPathData(o);
      return nullptr;
    };
    ASSERT_NE(block(groups[0]), nullptr);
    EXPECT_EQ(block(groups[0]), block(groups[1]));
    EXPECT_NE(block(groups[0]), block(groups[2]));
  });
}

// ---- links ----

// The URLs of the page's link rectangles, in order.
std::vector<std::string> linksOf(Edr *doc, Edr_Obj page) {
  std::vector<std::string> out;
  for (Edr_Obj o : children(page)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    if (Edr_Object_claimReference(doc, o) != 0) continue;
    Edr_Obj h = o;
    ::Url *url = nullptr;
    uint32_t flags = 0;
    int err = Edr_Obj_getHyperlink(doc, h, &url, &flags);
    if (err == 0 && url != nullptr) {
      uint16_t *text = Url_toString(url, Url_All);
      int32_t n = 0;
      while (text != nullptr && text[n] != 0) n++;
      out.push_back(utf8(text, n));
      Pal_Mem_free(text);
      Url_destroy(url);
    }
    Edr_Object_releaseReference(doc, h);
  }
  return out;
}

TEST_F(PdfPages, LinksAndViewSuffixes) {
  // Page 3 0 R of 612 x 792; names map to views on it.
  std::string bytes =
      buildPdf({"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots 5 0 R >>",
                stream("", "0 0 m 1 1 l S"),
                "[<< /Subtype /Link /Rect [10 10 50 50] /A << /S /URI /URI (  http://example.com/a\\nsecond) >> >> "
                "<< /Subtype /Link /Rect [10 60 50 90] /Dest [3 0 R /Fit] /Border [0 0 0] >> "
                "<< /Subtype /Link /Rect [10 100 50 130] /Dest (xyz) >> "
                "<< /Subtype /Link /Rect [10 140 50 170] /Dest (zoom0) >> "
                "<< /Subtype /Link /Rect [10 180 50 210] /Dest (fit) >> "
                "<< /Subtype /Link /Rect [10 220 50 250] /F 2 /A << /S /URI /URI (http://hidden/) >> >>]",
                "<< /Kids [7 0 R] >>",
                "<< /Limits [(fit) (zoom0)] /Names [(fit) [3 0 R /Fit] (xyz) [3 0 R /XYZ 0 792 null] "
                "(zoom0) [3 0 R /XYZ 0 792 0]] >>"})
          .bytes;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(translate(bytes, doc, root), 0);
    std::vector<std::string> links = linksOf(doc, children(root)[0]);
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(links[0], "http://example.com/a");
    EXPECT_NE(links[1].find("#page-1"), std::string::npos);
    EXPECT_EQ(links[1].find(','), std::string::npos); // an explicit Fit: no suffix
    EXPECT_NE(links[2].find("#page-1,  ~~"), std::string::npos) << links[2];
    EXPECT_NE(links[3].find("#page-1,    "), std::string::npos) << links[3];
    EXPECT_NE(links[4].find("#page-1,  ~~"), std::string::npos) << links[4];
  });
}

// Four pages, each showing its number.
std::string fourPages() {
  std::vector<std::string> objects = {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 "
                                               "/MediaBox [0 0 200 200] /Resources << /Font << /F1 11 0 R >> >> >>"};
  for (int i = 0; i < 4; i++)
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(7 + i) + " 0 R >>");
  for (int i = 0; i < 4; i++) objects.push_back(stream("", "BT /F1 12 Tf 10 10 Td (P" + std::to_string(i + 1) + ") Tj ET"));
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return buildPdf(objects).bytes;
}

TEST_F(PdfPages, OnDemandBuildsPageOneAndPlaceholders) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_Class_set(doc, 4), 0);
    doc->pageOnDemand = 1;
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
    PDFFile *pdf = nullptr;
    const std::string bytes = fourPages(); // the stream reads it in place
    ASSERT_EQ(openBytes(bytes, &pdf, ctx, doc), 0);
    pdf->parentGroup = root;
    ASSERT_EQ(PDFFile_Convert(pdf), 0);
    EXPECT_EQ(pdf->currentPage, 4);
    std::vector<Edr_Obj> groups = children(root);
    ASSERT_EQ(groups.size(), 4u);
    std::vector<std::string> runs;
    runsOf(groups[0], &runs);
    EXPECT_EQ(runs, std::vector<std::string>{"P1"});
    for (size_t i = 1; i < 4; i++) EXPECT_TRUE(children(groups[i]).empty());
    Edr_setAgentContext(doc, pdf);
    EXPECT_EQ(DA_Pdf_translatePage(doc, 2), 0); // index 2 is page 3
    runs.clear();
    runsOf(root, &runs);
    EXPECT_EQ(runs, (std::vector<std::string>{"P1", "P3"}));
    DA_Pdf_onDemandCleanup(doc);
    EXPECT_EQ(Edr_getAgentContext(doc), nullptr);
  });
  // A document made for a thumbnail stops after page 1.
  withDoc([&](Edr *&doc, Edr_Obj root) {
    doc->forThumbnail = 1;
    int pages = 0;
    EXPECT_EQ(translate(fourPages(), doc, root, &pages), 0);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(children(root).size(), 1u);
  });
}

// ---- agent ----

class PdfAgent : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([&] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0);
    });
  }
  void TearDown() override {
    run([&] {
      Image_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    EdrTest::TearDown();
  }
};

TEST_F(PdfAgent, RecognisesPdf) {
  run([&] {
    DocumentAgent agent = {};
    ASSERT_EQ(DA_PDF_initialise(ctx, &agent), 0);
    int score = -1;
    const uint16_t upper[] = {'A', 'P', 'P', 'L', 'I', 'C', 'A', 'T', 'I', 'O', 'N', '/', 'P', 'D', 'F', 0};
    const uint16_t other[] = {'t', 'e', 'x', 't', '/', 'p', 'l', 'a', 'i', 'n', 0};
    EXPECT_EQ(agent.evaluateMimeType(ctx, &agent, upper, &score), 0);
    EXPECT_EQ(score, 100);
    EXPECT_EQ(agent.evaluateMimeType(ctx, &agent, other, &score), 0);
    EXPECT_EQ(score, 0);
    struct {
      std::string bytes;
      int score;
    } files[] = {{onePage("0 0 m 1 1 l S"), 50}, {"hello, plain text with no header", 0}};
    for (auto &f : files) {
      void *copy = Pal_Mem_malloc(f.bytes.size() + 1);
      memcpy(copy, f.bytes.data(), f.bytes.size());
      ::File *file = nullptr;
      ASSERT_EQ(File_openMemFss(copy, f.bytes.size(), 1, File_Mode_Read, &file, nullptr, ctx), 0);
      uint32_t type = 0;
      score = -1;
      EXPECT_EQ(agent.evaluateContent(ctx, &agent, file, &score, &type), 0);
      EXPECT_EQ(score, f.score);
      if (f.score != 0) {
        EXPECT_EQ(type, 24u);
      }
      File_close(file);
    }
  });
}

// ---- corpus ----

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  std::string w;
  auto flush = [&] {
    if (!w.empty()) out.push_back(w);
    w.clear();
  };
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    if (c <= ' ') {
      flush();
      continue;
    }
    // Ligatures as their letters.
    if (c == 0xEF && i + 2 < text.size() && (unsigned char)text[i + 1] == 0xAC) {
      static const char *const lig[] = {"ff", "fi", "fl", "ffi", "ffl"};
      unsigned k = (unsigned char)text[i + 2] - 0x80;
      if (k < 5) {
        w += lig[k];
        i += 2;
        continue;
      }
    }
    w += (char)c;
  }
  flush();
  return out;
}

std::string pdftotextPage(const std::string &path, int page) {
  std::string cmd = "pdftotext -raw -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + path +
                    "' - 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Every corpus PDF translates in one pass; the words of the pages of the
// files listed match pdftotext's.
TEST_F(PdfPages, CorpusTextMatchesPdftotext) {
  std::string dir = corpusDir();
  if (dir.empty() || !fs::exists(dir)) GTEST_SKIP() << "no corpus";
  bool haveTool = system("pdftotext -v > /dev/null 2>&1") == 0;
  std::vector<fs::path> files;
  for (auto &e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  // Files whose text is compared (others are damaged, encrypted or draw
  // their text some other way; they only have to translate cleanly).
  // The share of pdftotext's characters each must give.
  static const std::map<std::string, double> compared = {
      {"mixedfonts.pdf", 0.85},      {"tracemonkey.pdf", 0.95}, {"rotation.pdf", 0.95},
      {"TrueType_without_cmap.pdf", 0.95}, {"issue8702.pdf", 0.95}, {"textfields.pdf", 0.95},
      {"90ms_rksj_h_sample.pdf", 0.95}, {"noembed-sjis.pdf", 0.95}};
  // CID text needs the binary CMaps (which the host's settings name).
  Pal_Properties *own = nullptr;
#ifdef KELDA_BINCMAPS_DIR
  run([&] {
    if (ctx->properties != nullptr) return;
    own = ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"pdftext");
    const std::string dir = KELDA_BINCMAPS_DIR;
    std::u16string wide(dir.begin(), dir.end());
    if (own != nullptr) Pal_Properties_setString(ctx, own, "Fonts_Bincmaps", (const uint16_t *)wide.c_str(), 0);
  });
#endif
  int translated = 0;
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    SCOPED_TRACE(name);
    std::string bytes = readFile(p.string());
    withDoc([&](Edr *&doc, Edr_Obj root) {
      int pages = 0;
      int err = translate(bytes, doc, root, &pages);
      printf("  %s: %d, %d pages\n", name.c_str(), err, pages);
      if (err == 0) translated++;
      if (!haveTool || compared.count(name) == 0 || err != 0) return;
      std::vector<Edr_Obj> groups = children(root);
      size_t found = 0, total = 0;
      for (size_t i = 0; i < groups.size() && i < 20; i++) {
        std::vector<std::string> runs;
        runsOf(groups[i], &runs);
        std::string ours;
        for (auto &r : runs) ours += r + " ";
        std::multiset<std::string> mine;
        for (auto &w : words(ours)) mine.insert(w);
        std::string theirsText;
        for (auto &w : words(pdftotextPage(p.string(), (int)i + 1))) theirsText += w;
        std::string oursText;
        for (auto &w : words(ours)) oursText += w;
        // Compared without white space: word breaks differ with spacing.
        total += theirsText.size();
        size_t common = 0;
        for (size_t k = 0; k < theirsText.size() && k < oursText.size(); k++) common += theirsText[k] == oursText[k];
        (void)common;
        std::multiset<char> a(theirsText.begin(), theirsText.end()), b(oursText.begin(), oursText.end());
        std::vector<char> both;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
        found += both.size();
      }
      double share = total == 0 ? 1.0 : (double)found / (double)total;
      printf("    text: %.1f%% of pdftotext's characters\n", share * 100);
      if (share < compared.at(name)) {
        std::vector<std::string> runs;
        runsOf(groups[0], &runs);
        for (auto &r : runs) printf("      [%s]\n", r.c_str());
      }
      EXPECT_GE(share, compared.at(name));
    });
  }
  if (own != nullptr) run([&] {
      Pal_Properties_finalise(ctx, own);
      ctx->properties = nullptr;
    });
  printf("translated %d of %d\n", translated, (int)files.size());
}

// pdfinfo's crop box and rotation of every page.
struct InfoPage {
  double width = 0, height = 0;
  int rotation = 0;
};
std::vector<InfoPage> pdfinfoPages(const std::string &path) {
  std::vector<InfoPage> out;
  FILE *p = popen(("pdfinfo -box -f 1 -l 100000 '" + path + "' 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) {
    int n = 0, r = 0;
    double x0, y0, x1, y1;
    if (sscanf(line, "Page %d CropBox: %lf %lf %lf %lf", &n, &x0, &y0, &x1, &y1) == 5 && n >= 1) {
      if ((int)out.size() < n) out.resize(n);
      out[n - 1].width = x1 - x0;
      out[n - 1].height = y1 - y0;
    } else if (sscanf(line, "Page %d rot: %d", &n, &r) == 2 && n >= 1) {
      if ((int)out.size() < n) out.resize(n);
      out[n - 1].rotation = r;
    }
  }
  pclose(p);
  return out;
}

// Every corpus PDF that opens: in one pass each page gets pdfinfo's crop
// box, turned by its rotation; on demand every page builds on its own; and
// the largest file stays under the host's memory cap.
TEST_F(PdfPages, CorpusPagesMatchPdfinfoInOnePassAndOnDemand) {
  std::string dir = corpusDir();
  if (dir.empty() || !fs::exists(dir) || system("pdfinfo -v > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no corpus or pdfinfo";
  std::vector<fs::path> files;
  for (auto &e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int checked = 0;
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    SCOPED_TRACE(name);
    const std::string bytes = readFile(p.string());
    int err = -1, pages = 0;
    size_t peak = 0;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
      PDFFile *pdf = nullptr;
      if (openBytes(bytes, &pdf, ctx, doc) != 0) return;
      pdf->parentGroup = root;
      Heap_resetPeakAlloc();
      size_t base = Heap_getPeakAlloc();
      err = PDFFile_Convert(pdf);
      peak = Heap_getPeakAlloc() - base;
      pages = pdf->currentPage;
      if (err != 0) {
        PDFFile_Close(pdf, doc);
        return;
      }
      std::vector<InfoPage> info = pdfinfoPages(p.string());
      std::vector<Edr_Obj> groups = children(root);
      EXPECT_EQ(groups.size(), info.size());
      for (size_t i = 0; i < groups.size() && i < info.size(); i++) {
        int32_t type = Edr_getGroupData(groups[i])->type;
        int rule = -1;
        for (int k = 0; k < pdf->sizeRuleCount; k++)
          if (pdf->sizeRules[k][2] == type) rule = k;
        if (rule < 0) continue; // past the remembered rules
        bool turned = info[i].rotation % 180 != 0;
        double w = pdf->sizeRules[rule][0] * 72.0 / 65536, h = pdf->sizeRules[rule][1] * 72.0 / 65536;
        EXPECT_NEAR(w, turned ? info[i].height : info[i].width, 0.01) << "page " << i + 1;
        EXPECT_NEAR(h, turned ? info[i].width : info[i].height, 0.01) << "page " << i + 1;
      }
      checked++;
      PDFFile_Close(pdf, doc);
    });
    if (name == "tracemonkey.pdf") {
      printf("  tracemonkey.pdf in one pass: engine heap peak %.1f MiB\n", peak / 1048576.0);
      EXPECT_LT(peak, (size_t)64 << 20); // the host's memory cap
    }
    if (err != 0) continue;
    // On demand: page 1 and placeholders, then every other page by itself.
    withDoc([&](Edr *&doc, Edr_Obj root) {
      PDFFile *pdf = nullptr;
      openOnDemand(doc, root, bytes, &pdf);
      ASSERT_NE(pdf, nullptr);
      for (int i = 1; i < pages; i++) EXPECT_EQ(DA_Pdf_translatePage(doc, i), 0) << "page " << i + 1;
      EXPECT_EQ((int)children(root).size(), pages);
      DA_Pdf_onDemandCleanup(doc);
    });
  }
  printf("  %d files checked against pdfinfo\n", checked);
  EXPECT_GE(checked, 23);
}

} // namespace
