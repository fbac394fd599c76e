// PDF export of laid-out documents built in code: the file's skeleton, the
// number format, content streams of paths, boxes and text, and fonts
// embedded as TrueType subsets. Written files are checked with qpdf and read
// back with poppler's tools when they are installed.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/core/tests/support/test_folder.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_thumbnail.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_visual_data.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/excel/compact_table.h"
#include "libraries/export/pdf_export.h"
#include "libraries/export/pdf_export_context.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/images/image.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/renderer.h"
#include "libraries/render/text_path_renderer.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string shell(const std::string &cmd) { return KeldaTest_runTool(cmd); }

bool have(const char *tool) { return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST(PdfNumbers, RealsArePlainDecimalsWithSixSignificantDigits) {
  const struct {
    double v;
    const char *text;
  } cases[] = {{612, "612"},           {0.5, "0.5"},         {1.0 / 3, "0.333333"},
               {-1.5, "-1.5"},         {1.0 / 65536, "0.0000152588"}, {1000000, "1000000"},
               {-1e-12, "0"},      {128.0 / 255, "0.501961"}, {0, "0"},
               {9.9999999, "10"}};
  for (const auto &c : cases) {
    char out[32];
    PdfExport_formatReal(c.v, out);
    EXPECT_STREQ(out, c.text) << c.v;
  }
}

class PdfExportTest : public VisualTest {
protected:
  // The export's target in a folder of the case's own, so that a
  // temporary file an export leaves when memory runs out goes with it.
  std::string folder, path;
  void SetUp() override {
    VisualTest::SetUp();
    folder = KeldaTest_makeFolder("kelda_pdf_");
    ASSERT_NE(folder, "");
    path = folder + "/out.pdf";
  }
  void TearDown() override {
    KeldaTest_dropFolder(folder);
    VisualTest::TearDown();
  }
  int exportDoc(Edr *doc, const int32_t *pages = nullptr, int count = 0, int mode = 0) {
    EXPECT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    Url *u = privateUrl("file://root" + path);
    int err = PdfExport_export(doc, u, mode, (intptr_t)pages, count);
    Url_destroy(u);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    return err;
  }
  void expectClean() {
    if (!have("qpdf")) return;
    std::string out = shell("qpdf --check " + path + " 2>&1");
    EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  }
  // The uncompressed content of the file (qpdf's QDF form).
  std::string qdf() {
    if (!have("qpdf")) return "";
    return shell("qpdf --qdf --object-streams=disable " + path + " -");
  }
};

int exportResult = -1;
Pal_Thread_Semaphore exportDone;
void exported(void *, int *result) {
  exportResult = *result;
  Pal_Thread_semaphoreSignal(&exportDone);
}

TEST_F(PdfExportTest, ThroughTheSaveJobTheCallbackReportsDone) {
  startWorkers();
  exportResult = -1;
  run([&] {
    EXPECT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    Pal_Thread_semaphoreInit(ctx, &exportDone, 0, 1);
    {
      VisualDoc d(ctx);
      d.page(0, 0, 5, 5);
      d.commit();
      Url *u = privateUrl("file://root" + path);
      ASSERT_EQ(Edr_export(d.doc, u, 0, 0, 0, nullptr, exported), 0);
      Url_destroy(u);
      Pal_Thread_semaphoreWait(&exportDone);
    }
    Pal_Thread_semaphoreDestroy(&exportDone);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  });
  EXPECT_EQ(exportResult, (int)Edr_Save_Done);
  EXPECT_NE(slurp(path).find("/MediaBox [0 0 360 360]"), std::string::npos);
  expectClean();
}

TEST_F(PdfExportTest, NothingLaidOutWritesNoFile) {
  run([&] {
    VisualDoc d(ctx);
    unlink(path.c_str());
    EXPECT_EQ(exportDoc(d.doc), 4097);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
  });
}

TEST_F(PdfExportTest, SkeletonOfAnEmptyPage) {
  run([&] {
    VisualDoc d(ctx);
    d.page(0, 0);
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
  });
  std::string f = slurp(path);
  ASSERT_GE(f.size(), 9u);
  EXPECT_EQ(f.substr(0, 9), "%PDF-1.4\n");
  EXPECT_EQ(f.substr(f.size() - 5), "%%EOF");
  EXPECT_NE(f.find("1 0 obj\n<<\n/Type /Catalog\n/Outlines 2 0 R\n/Pages 4 0 R\n>>\n\nendobj\n"),
            std::string::npos);
  EXPECT_NE(f.find("/MediaBox [0 0 612 792]"), std::string::npos);
  EXPECT_NE(f.find("xref\n0 7\n0000000000 65535 f\r\n"), std::string::npos);
  EXPECT_NE(f.find("trailer\n<< /Size 7\n/Root 1 0 R\n>>\nstartxref\n"), std::string::npos);
  expectClean();
  std::string q = qdf();
  if (!q.empty()) {
    EXPECT_NE(q.find("stream\nq\nQ\nendstream"), std::string::npos) << q;
  }
}

TEST_F(PdfExportTest, PageListPicksPagesAndAnUnlistedListGivesNoKids) {
  run([&] {
    VisualDoc d(ctx);
    d.page(0, 0, 8.5, 11);
    d.page(0, 1, 5, 4);
    d.page(0, 2, 8.5, 11);
    d.commit();
    const int32_t second[] = {2};
    ASSERT_EQ(exportDoc(d.doc, second, 1), 0);
  });
  std::string f = slurp(path);
  EXPECT_NE(f.find("/Count 1\n"), std::string::npos);
  EXPECT_NE(f.find("/MediaBox [0 0 360 288]"), std::string::npos);
  expectClean();
  run([&] {
    VisualDoc d(ctx);
    d.page(0, 0);
    d.commit();
    const int32_t none[] = {7};
    ASSERT_EQ(exportDoc(d.doc, none, 1), 0);
  });
  f = slurp(path);
  EXPECT_NE(f.find("<<\n/Type /Pages\n/Count 0\n>>"), std::string::npos);
  expectClean();
}

// The stand-in layout of the pages given back below: making the page again
// gives it back the objects kept aside, or fails.
struct GivenBack {
  Edr_Layout_Page *page;
  void *content;
  int works, asked;
} givenBack;

const Edr_DocManager_LayoutFns restoringLayout = {
    .walk = [](Edr *, const Layout_RestartRequest *) { return 0; },
    .applyMutation =
        [](Edr *doc, const Layout_Mutation *m) {
          givenBack.asked++;
          if (!givenBack.works || m->section != givenBack.page->section || m->page != givenBack.page->page) return 1;
          EXPECT_EQ(Edr_writeLockVisualData(doc), 0);
          givenBack.page->root->content = givenBack.content;
          givenBack.page->evicted = 0;
          Edr_writeUnlockVisualData(doc);
          return 4;
        },
    .releaseMutation = [](Edr *) {},
    .isLaidOut = [](Edr *) { return 1; },
    .pruneSections = [](Edr *, int32_t) { return 0; },
};

// A page whose content was given back is laid out again before it is
// written, and its text comes back; one that cannot be made again fails the
// export (out of memory) rather than being written empty, and a list
// without it is written.
TEST_F(PdfExportTest, APageGivenBackIsLaidOutAgainOrFailsTheExportUnlessLeftOut) {
  bool fonts = false;
  int32_t count[2] = {-1, -1};
  std::string text[2];
  run([&] { ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &restoringLayout), 0); });
  run([&] {
    MonoFont mono(ctx);
    if (mono.font == nullptr) return;
    fonts = true;
    VisualDoc d(ctx);
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    Edr_Obj t = d.text(d.group(d.section()), "FARPAGE");
    d.page(0, 0, 5, 4);
    Layout_Container *r = d.page(0, 1, 5, 4);
    Edr_Layout_StaticObject *a = d.run(r, t, boxAt(0.5, 0.5, 3, 0.2));
    a->dx = in(0.5);
    a->dy = -in(1);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = &attrs;
    d.commit();
    Edr_Layout_Page *second = d.visual()->pages->next;
    ASSERT_NE(second, nullptr);
    for (int works : {1, 0}) {
      givenBack = {second, second->root->content, works, 0};
      second->root->content = nullptr;
      second->evicted = 1;
      if (works) {
        EXPECT_EQ(exportDoc(d.doc), 0);
        EXPECT_EQ(second->evicted, 0);
        text[0] = shell("pdftotext -f 2 -l 2 " + path + " -");
      } else {
        EXPECT_EQ(exportDoc(d.doc), PdfExport_Err_NoMemory);
        const int32_t first[] = {1};
        EXPECT_EQ(exportDoc(d.doc, first, 1), 0);
        second->root->content = givenBack.content;
        second->evicted = 0;
      }
      EXPECT_EQ(givenBack.asked, 1) << "works " << works;
      std::string f = slurp(path);
      count[works] = f.find("/Count 2\n") != std::string::npos ? 2 : f.find("/Count 1\n") != std::string::npos ? 1 : 0;
      if (works) expectClean();
    }
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = nullptr;
  });
  run([&] { Edr_DocManager_setLayoutFns(ctx, nullptr); });
  if (!fonts) GTEST_SKIP() << "Liberation fonts are not installed";
  EXPECT_EQ(count[1], 2);
  EXPECT_EQ(count[0], 1);
  expectClean();
  if (have("pdftotext")) EXPECT_NE(text[0].find("FARPAGE"), std::string::npos) << text[0];
}

// A hidden first section (a workbook whose first sheets are hidden) lays
// out no page: the pages of the sections after it are written, and page 1
// of a list is the first laid-out page.
TEST_F(PdfExportTest, PagesAfterAFirstSectionWithNoPageAreWritten) {
  for (bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "page list {1}" : "every page");
    run([&] {
      VisualDoc d(ctx);
      d.page(2, 0, 5, 4);
      d.page(3, 0, 8.5, 11);
      d.commit();
      const int32_t first[] = {1};
      ASSERT_EQ(exportDoc(d.doc, listed ? first : nullptr, listed ? 1 : 0), 0);
    });
    std::string f = slurp(path);
    EXPECT_NE(f.find(listed ? "/Count 1\n" : "/Count 2\n"), std::string::npos);
    EXPECT_NE(f.find("/MediaBox [0 0 360 288]"), std::string::npos);
    EXPECT_EQ(f.find("/MediaBox [0 0 612 792]") != std::string::npos, !listed);
    expectClean();
  }
}

TEST_F(PdfExportTest, PathsBoxesAndTransparency) {
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 4, 4);
    Edr_Obj s = d.section();
    // A half-transparent red square, twice: one transparency state.
    for (int i = 0; i < 2; i++) {
      Edr_Layout_StaticObject *o = d.shape(r, s, boxAt(0.5 + i, 0.5, 1, 1));
      ((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->fillKind = Layout_Fill_Colour;
      ((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->fill.colour = {255, 0, 0, 128};
    }
    // A hidden one leaves no trace.
    Edr_Layout_StaticObject *h = d.shape(r, s, boxAt(2, 2, 1, 1), true);
    ((Layout_PathPart *)Edr_Layout_StaticObject_part(h))->fillKind = Layout_Fill_Colour;
    ((Layout_PathPart *)Edr_Layout_StaticObject_part(h))->fill.colour = {0, 255, 0, 255};
    h->flags1 |= Layout_Flag1_Hidden;
    // A box without a background, with a blue top border of 9 points.
    Edr_Layout_StaticObject *b = d.block(r, s, boxAt(0.5, 2, 2, 1));
    Layout_BoxPart *bp = (Layout_BoxPart *)Edr_Layout_StaticObject_part(b);
    bp->sides[Layout_Side_Top] = {1, {0, 0, 255, 255}, in(0.125)};
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
  });
  expectClean();
  std::string q = qdf();
  if (q.empty()) return;
  EXPECT_NE(q.find("/ca 0.501961"), std::string::npos);
  EXPECT_EQ(q.find("/Type /ExtGState", q.find("/Type /ExtGState") + 1), std::string::npos)
      << "equal transparency states are one object";
  EXPECT_NE(q.find("1 0 0 rg\n36 180 m\n"), std::string::npos) << q;
  EXPECT_EQ(q.find("0 1 0 rg"), std::string::npos) << "hidden objects are not written";
  EXPECT_NE(q.find("0 0 1 RG\n9 w\n2 j\n36 144 m\n180 144 l\nS\n"), std::string::npos) << q;
}

// A path of many pieces (a dotted leader's forty dots) is written whole,
// however many words it holds.
TEST_F(PdfExportTest, PathsOfManyPiecesAreWrittenWhole) {
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 4, 4);
    Edr_Obj s = d.section();
    Edr_Layout_StaticObject *o = d.shape(r, s, boxAt(0.5, 0.5, 0.05, 0.05));
    Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
    for (int i = 1; i < 40; i++) {
      BoundingBox dot = boxAt(0.5 + i * 0.075, 0.5, 0.05, 0.05);
      ASSERT_EQ(Wasp_Path_box(p->path, &dot), 0);
    }
    p->fillKind = Layout_Fill_Colour;
    p->fill.colour = {0, 0, 255, 255};
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
  });
  expectClean();
  std::string q = qdf();
  if (q.empty()) return;
  size_t dots = 0;
  for (size_t at = q.find(" re\n"); at != std::string::npos; at = q.find(" re\n", at + 1)) dots++;
  for (size_t at = q.find(" m\n"); at != std::string::npos; at = q.find(" m\n", at + 1)) dots++;
  EXPECT_EQ(dots, 40u) << q;
}

TEST_F(PdfExportTest, TextIsWrittenInAnEmbeddedSubset) {
  if (!have("pdffonts") || !have("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
  bool fonts = false;
  run([&] {
    MonoFont mono(ctx);
    if (mono.font == nullptr) return;
    fonts = true;
    VisualDoc d(ctx);
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    Edr_Obj s = d.section();
    Edr_Obj t1 = d.text(d.group(s), "Hello (PDF) world");
    Layout_Container *r = d.page(0, 0, 6, 3);
    Edr_Layout_StaticObject *a = d.run(r, t1, boxAt(0.5, 0.5, 3, 0.2));
    a->dx = in(0.5);
    a->dy = -in(1);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = &attrs;
    // Text beyond Latin-1 goes out as glyph ids of a composite font.
    std::u16string wide = u"\u010d\u0161 ok";
    Edr_Layout_StaticObject *b = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
    Layout_TextPart *bt = (Layout_TextPart *)Edr_Layout_StaticObject_part(b);
    bt->length = (int32_t)wide.size();
    bt->text = (uint16_t *)wide.data();
    bt->attrs = &attrs;
    b->dx = in(0.5);
    b->dy = -in(2);
    VisualDoc::append(r, b);
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)r->content; o; o = o->next)
      ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->attrs = nullptr;
  });
  if (!fonts) GTEST_SKIP() << "Liberation fonts are not installed";
  expectClean();
  std::string f = shell("pdffonts " + path + " 2>&1");
  EXPECT_NE(f.find("TrueType"), std::string::npos) << f;
  EXPECT_NE(f.find("CID TrueType"), std::string::npos) << f;
  // The page names the simple font and the composite one, not the
  // composite's descendant: two fonts and no complaint.
  EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 4) << f;
  EXPECT_EQ(f.find("Warning"), std::string::npos) << f;
  EXPECT_NE(f.find("yes yes yes"), std::string::npos) << "embedded subsets with ToUnicode: " << f;
  std::string text = shell("pdftotext -layout " + path + " -");
  EXPECT_NE(text.find("Hello (PDF) world"), std::string::npos) << text;
  EXPECT_NE(text.find("\xc4\x8d\xc5\xa1 ok"), std::string::npos) << text;
  if (have("pdftoppm")) {
    shell("pdftoppm -r 96 -png -singlefile " + path + " " + ::testing::TempDir() + "kelda_pdf_text");
    EXPECT_EQ(access((::testing::TempDir() + "kelda_pdf_text.png").c_str(), R_OK), 0);
  }
}

// Underlines are drawn as the screen draws them: filled bars under the
// text (12-point Liberation Mono, a tenth of an inch a character, from
// (36, 216)), along the run or along each word, one or two.
TEST_F(PdfExportTest, UnderlinesAreWrittenUnderTheText) {
  struct Bar {
    double x0, x1, y0, y1;
  };
  const struct {
    int count, spaces;
    std::vector<std::pair<double, double>> spans; // x0, x1 of each bar
  } cases[] = {{1, 1, {{36, 108}}},
               {1, 0, {{36, 72}, {79.2, 108}}},
               {2, 1, {{36, 108}, {36, 108}}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count * 10 + c.spaces);
    bool fonts = false;
    run([&] {
      MonoFont mono(ctx);
      if (mono.font == nullptr) return;
      fonts = true;
      VisualDoc d(ctx);
      Layout_TextAttrs attrs = {};
      attrs.font = mono.font;
      attrs.fontSize = 12 << 16;
      attrs.decoration = Layout_Text_Underline;
      attrs.underlineCount = c.count;
      attrs.underlineSpaces = c.spaces;
      Edr_Obj t = d.text(d.group(d.section()), "Under line");
      Layout_Container *r = d.page(0, 0, 4, 4);
      Edr_Layout_StaticObject *a = d.run(r, t, boxAt(0.5, 0.5, 3, 0.2));
      a->dx = in(0.5);
      a->dy = -in(1);
      ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = &attrs;
      d.commit();
      ASSERT_EQ(exportDoc(d.doc), 0);
      ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = nullptr;
    });
    if (!fonts) GTEST_SKIP() << "Liberation fonts are not installed";
    std::string q = qdf();
    if (q.empty()) return;
    size_t et = q.find("ET\n");
    ASSERT_NE(et, std::string::npos) << q;
    size_t end = q.find("f\n", et);
    ASSERT_NE(end, std::string::npos) << "no bars after the text: " << q;
    // Each bar: a move and three lines.
    std::vector<Bar> bars;
    std::istringstream in(q.substr(et + 3, end - et - 3));
    std::string line;
    while (std::getline(in, line)) {
      double x = 0, y = 0;
      char op = 0;
      if (sscanf(line.c_str(), "%lf %lf %c", &x, &y, &op) != 3) continue;
      if (op == 'm') bars.push_back({x, x, y, y});
      if (op == 'l' && !bars.empty()) {
        Bar &b = bars.back();
        b = {std::min(b.x0, x), std::max(b.x1, x), std::min(b.y0, y), std::max(b.y1, y)};
      }
    }
    ASSERT_EQ(bars.size(), c.spans.size()) << q.substr(et, end - et);
    for (size_t i = 0; i < bars.size(); i++) {
      EXPECT_NEAR(bars[i].x0, c.spans[i].first, 0.05) << i;
      EXPECT_NEAR(bars[i].x1, c.spans[i].second, 0.05) << i;
      EXPECT_LT(bars[i].y1, 216) << "under the baseline";
      EXPECT_GT(bars[i].y0, 212) << "close under it";
      EXPECT_GT(bars[i].y1 - bars[i].y0, 0.1) << "a visible thickness";
    }
    if (c.count == 2) EXPECT_LT(bars[1].y1, bars[0].y0) << "the second line below the first";
  }
}

// A document's own font lays its codes out as the text and turns them into
// Unicode through its translator: such a run is written by glyph ids whose
// ToUnicode map gives back the translated text, not the codes.
int shiftToLower(void *, uint16_t *codes, int count) {
  for (int i = 0; i < count; i++)
    if (codes[i] >= 'A' && codes[i] <= 'Z') codes[i] = (uint16_t)(codes[i] + 'a' - 'A');
  return 0;
}

TEST_F(PdfExportTest, ADocumentsOwnFontGivesBackItsTextThroughToUnicode) {
  bool fonts = false;
  run([&] {
    MonoFont mono(ctx);
    if (mono.font == nullptr) return;
    fonts = true;
    Font_Object *object = Font_getFontObject(mono.font, 0);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(Font_setTextTranslator(ctx, object, nullptr, shiftToLower, nullptr), 0);
    VisualDoc d(ctx);
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    Edr_Obj t = d.text(d.group(d.section()), "CODES");
    Layout_Container *r = d.page(0, 0, 4, 2);
    Edr_Layout_StaticObject *a = d.run(r, t, boxAt(0.5, 0.5, 3, 0.2));
    a->dx = in(0.5);
    a->dy = -in(1);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = &attrs;
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = nullptr;
    ASSERT_EQ(Font_setTextTranslator(ctx, object, nullptr, nullptr, nullptr), 0);
  });
  if (!fonts) GTEST_SKIP() << "Liberation fonts are not installed";
  expectClean();
  std::string q = qdf();
  if (!q.empty()) {
    EXPECT_NE(q.find("/Encoding /Identity-H"), std::string::npos) << q;
    EXPECT_NE(q.find("beginbfchar"), std::string::npos) << q;
    EXPECT_EQ(q.find("(CODES) Tj"), std::string::npos) << q;
  }
  if (have("pdftotext")) {
    std::string text = shell("pdftotext " + path + " -");
    EXPECT_NE(text.find("codes"), std::string::npos) << text;
  }
}

// Engraved text and outline shadows are written twice: a grey pass offset
// by a fraction of the size, then the text in its own colour.
TEST_F(PdfExportTest, TextEffectsWriteAGreyPassFirst) {
  // The text's origin is (36, 216) points; 12-point text: the grey pass
  // lies a twenty-fourth (0.5 pt) or a thirty-sixth (1/3 pt) of the size
  // away, right and down, or left and up for 0x800 alone.
  const struct {
    uint32_t flags;
    const char *grey; // null: a single pass
    double dx, dy;    // of the grey pass, points
  } cases[] = {{0, nullptr, 0, 0},
               {0x2000, "0.752941 0.752941 0.752941 rg", 0.5, -0.5},
               {0x400, "0.501961 0.501961 0.501961 rg", 1.0 / 3, -1.0 / 3},
               {0x800, "0.501961 0.501961 0.501961 rg", -1.0 / 3, 1.0 / 3}};
  for (const auto &c : cases) {
    bool fonts = false;
    run([&] {
      MonoFont mono(ctx);
      if (mono.font == nullptr) return;
      fonts = true;
      VisualDoc d(ctx);
      Layout_TextAttrs attrs = {};
      attrs.font = mono.font;
      attrs.fontSize = 12 << 16;
      attrs.decoration = c.flags;
      Edr_Obj t = d.text(d.group(d.section()), "Raised");
      Layout_Container *r = d.page(0, 0, 4, 4);
      Edr_Layout_StaticObject *a = d.run(r, t, boxAt(0.5, 0.5, 3, 0.2));
      a->dx = in(0.5);
      a->dy = -in(1);
      ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = &attrs;
      d.commit();
      ASSERT_EQ(exportDoc(d.doc), 0);
      ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = nullptr;
    });
    if (!fonts) GTEST_SKIP() << "Liberation fonts are not installed";
    std::string q = qdf();
    if (q.empty()) return;
    size_t first = q.find("BT\n"), second = q.find("BT\n", first + 1);
    if (c.grey == nullptr) {
      EXPECT_EQ(second, std::string::npos) << c.flags << q;
      continue;
    }
    ASSERT_NE(second, std::string::npos) << c.flags << q;
    EXPECT_LT(q.find(c.grey), second) << c.flags << q;
    // The text matrices of the two passes: "1 0 0 1 x y Tm".
    double x[2] = {0, 0}, y[2] = {0, 0};
    size_t at[2] = {first, second};
    for (int i = 0; i < 2; i++) {
      size_t m = q.find("1 0 0 1 ", at[i]);
      ASSERT_NE(m, std::string::npos) << q;
      ASSERT_EQ(sscanf(q.c_str() + m, "1 0 0 1 %lf %lf Tm", &x[i], &y[i]), 2) << q.substr(m, 40);
    }
    EXPECT_NEAR(x[1], 36, 0.01) << c.flags;
    EXPECT_NEAR(y[1], 216, 0.01) << c.flags;
    EXPECT_NEAR(x[0] - x[1], c.dx, 0.01) << c.flags;
    EXPECT_NEAR(y[0] - y[1], c.dy, 0.01) << c.flags;
    EXPECT_NE(q.find("0 0 0 rg", second), std::string::npos) << c.flags << q;
  }
}

// The compact forms of paths, sheets and text that the PDF, metafile and
// sheet layouts hand over are written as plain paths and text.
TEST_F(PdfExportTest, CompactPathsSheetsAndTextAreWritten) {
  if (!have("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
  bool fonts = false;
  run([&] {
    MonoFont mono(ctx);
    if (mono.font == nullptr) return;
    fonts = true;
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 4, 4);

    // A compact path: a red filled square, then the same square stroked
    // half-transparent blue (the fill carries over, so it is cleared).
    CompactPath_Builder builder;
    CompactPath_initialise(&builder);
    BoundingBox sq = boxAt(0.5, 0.5, 1, 1);
    CompactPath_Attrs a = CompactPath_defaultAttrs;
    a.fillColour = 0xFF0000FFu;
    a.strokeColour = 0;
    for (int i = 0; i < 2; i++) {
      Wasp_Path *p = nullptr;
      ASSERT_EQ(Wasp_Path_create(&p, 0x10000), 0);
      ASSERT_EQ(Wasp_Path_box(p, &sq), 0);
      ASSERT_EQ(CompactPath_addPath(&builder, p, &a), 0);
      Wasp_Path_destroy(p);
      a.fillColour = 0;
      a.strokeColour = 0x80FF0000u;
      a.width = in(0.125);
    }
    int32_t *block = (int32_t *)Pal_Mem_calloc(builder.used + CompactPath_BlockHead, 4);
    memcpy(block + CompactPath_BlockHead, builder.words, builder.used * 4);
    block[4] = (int32_t)builder.used;
    block[5] = 1;
    CompactPath_finalise(&builder);
    Edr_Layout_StaticObject *cp = Edr_Layout_StaticObject_create(LayoutObject_CompactPath, 0);
    ((Layout_CompactPathPart *)Edr_Layout_StaticObject_part(cp))->block = block;
    VisualDoc::append(r, cp);

    // A sheet: one green cell fill and one yellow horizontal border.
    Edr_Layout_StaticObject *ct = Edr_Layout_StaticObject_create(LayoutObject_CompactTable, 0);
    Layout_CompactTablePart *tp = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(ct);
    auto *bg = (Layout_CompactTable_Background *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Background));
    bg->count = 1;
    bg->fills = (Layout_CompactTable_Fill *)Pal_Mem_calloc(1, sizeof *bg->fills);
    BoundingBox cell = boxAt(2, 0.5, 1, 0.5);
    *bg->fills = {{0, 255, 0, 255},
                  {{cell.x0, cell.y0}, {cell.x1, cell.y0}, {cell.x1, cell.y1}, {cell.x0, cell.y1}}};
    tp->background = bg;
    auto *borders = (Layout_CompactTable_Borders *)Pal_Mem_calloc(1, sizeof(Layout_CompactTable_Borders));
    borders->horizontalCount = 1;
    borders->horizontal =
        (Layout_CompactTable_HorizontalSegment *)Pal_Mem_calloc(1, sizeof *borders->horizontal);
    *borders->horizontal = {{255, 255, 0, 255}, cell.x0, cell.x1, cell.y0, in(1.0 / 36), 0};
    tp->borders = borders;
    VisualDoc::append(r, ct);

    // Compact text: two runs of one style at their own positions.
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    CompactText_Builder tb;
    CompactText_initialise(&tb);
    const uint16_t alpha[] = {'A', 'l', 'p', 'h', 'a'}, beta[] = {'B', 'e', 't', 'a'};
    ASSERT_EQ(CompactText_stringUnicodeXY(&tb, 0, 0, alpha, 5), 0);
    ASSERT_EQ(CompactText_stringUnicodeXY(&tb, 0, in(1), beta, 4), 0);
    CompactText_ready(&tb);
    Edr_Layout_StaticObject *tx = Edr_Layout_StaticObject_create(LayoutObject_CompactText, 0);
    Layout_CompactTextPart *xp = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(tx);
    xp->attrs = &attrs;
    xp->data = tb.buffer;
    xp->length = tb.B;
    tx->dx = in(0.5);
    tx->dy = -in(2.5);
    VisualDoc::append(r, tx);

    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
    xp->attrs = nullptr;
    xp->data = nullptr;
    CompactText_finalise(&tb);
    Pal_Mem_free(block);
    ((Layout_CompactPathPart *)Edr_Layout_StaticObject_part(cp))->block = nullptr;
  });
  if (!fonts) GTEST_SKIP() << "Liberation fonts are not installed";
  expectClean();
  std::string q = qdf();
  if (!q.empty()) {
    EXPECT_NE(q.find("1 0 0 rg\n36 180 m\n"), std::string::npos) << q;
    EXPECT_NE(q.find("0 0 1 RG\n9 w\n"), std::string::npos) << q;
    EXPECT_NE(q.find("/CA 0.501961"), std::string::npos) << q;
    EXPECT_NE(q.find("0 1 0 rg\n144 216 m\n"), std::string::npos) << q;
    EXPECT_NE(q.find("1 1 0 rg\n"), std::string::npos) << q;
  }
  std::string text = shell("pdftotext -layout " + path + " -");
  EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
  EXPECT_NE(text.find("Beta"), std::string::npos) << text;
  EXPECT_LT(text.find("Alpha"), text.find("Beta")) << "the second run is lower: " << text;
}

// A 4 × 4 picture: red left half, blue right half; its alpha plane is
// opaque on top and clear below.
Image_Handle *halves(Kelda_Context *ctx) {
  Wasp_Bitmap *b = nullptr, *a = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, 4, 4, Pixel_Format_b5g6r5, 96 << 16), 0);
  EXPECT_EQ(Wasp_Bitmap_create(&a, 4, 4, Pixel_Format_g8, 96 << 16), 0);
  for (int r = 0; r < 4; r++) {
    uint16_t *row = (uint16_t *)(b->pixels + (ptrdiff_t)r * b->stride);
    uint8_t *arow = a->pixels + (ptrdiff_t)r * a->stride;
    for (int c = 0; c < 4; c++) {
      row[c] = c < 2 ? (uint16_t)(31 << 11) : (uint16_t)31;
      arow[c] = r < 2 ? 255 : 0;
    }
  }
  Image_Handle *h = nullptr;
  EXPECT_EQ(Image_createFromWaspBitmap(ctx, b, a, nullptr, nullptr, &h), 0);
  return h;
}

TEST_F(PdfExportTest, PicturesWithAlphaGetASoftMaskAndArePlacedOnce) {
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 3, 2);
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    Image_Handle *img = halves(ctx);
    ASSERT_NE(img, nullptr);
    for (int i = 0; i < 2; i++) {
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
      ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->image = img;
      o->box = boxAt(0.25 + 1.5 * i, 0.5, 1, 1);
      VisualDoc::append(r, o);
    }
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)r->content; o; o = o->next)
      ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->image = nullptr;
    Image_destroy(img);
    Image_finalise(ctx);
  });
  expectClean();
  std::string q = qdf();
  if (q.empty()) return;
  EXPECT_NE(q.find("/ColorSpace /DeviceGray"), std::string::npos);
  EXPECT_NE(q.find("/SMask"), std::string::npos);
  size_t first = q.find("/Subtype /Image");
  ASSERT_NE(first, std::string::npos);
  size_t second = q.find("/Subtype /Image", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(q.find("/Subtype /Image", second + 1), std::string::npos) << "one pair for both";
  EXPECT_NE(q.find("72 0 0 72 18 36 cm\n"), std::string::npos) << q;
  if (!have("pdftoppm")) return;
  shell("pdftoppm -r 96 -png -singlefile " + path + " " + ::testing::TempDir() + "kelda_pdf_image");
  EXPECT_EQ(access((::testing::TempDir() + "kelda_pdf_image.png").c_str(), R_OK), 0);
}

TEST_F(PdfExportTest, StrokeCapsAndClips) {
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 4, 2);
    Edr_Obj s = d.section();
    Edr_Layout_StaticObject *o = d.shape(r, s, boxAt(1, 1, 2, 0));
    Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
    Wasp_Path_clear(p->path);
    ASSERT_EQ(Wasp_Path_moveTo(p->path, in(1), -in(1)), 0);
    ASSERT_EQ(Wasp_Path_lineTo(p->path, in(3), -in(1)), 0);
    // A quadratic piece is written as its exact cubic.
    ASSERT_EQ(Wasp_Path_quadraticTo(p->path, in(3.5), -in(1), in(3.5), -in(1.5)), 0);
    p->fillKind = Layout_Fill_Colour;
    p->fill.colour = {0, 128, 0, 255};
    Renderer_PathStyle *st = (Renderer_PathStyle *)p->attrs;
    st->kind = Renderer_PathStyle_Stroke;
    static const int32_t dash[] = {in(0.25), in(0.125), -1};
    st->stroke = {WASP_STROKE_FLAGS(3, Wasp_Stroke_Cap_Round, Wasp_Stroke_Cap_Square), in(0.25),
                  0, 0, 0, dash};
    Edr_Layout_Clip clip = {};
    Wasp_Path *cp = nullptr;
    ASSERT_EQ(Wasp_Path_create(&cp, 0x10000), 0);
    BoundingBox cb = boxAt(0, 0, 3.25, 2);
    ASSERT_EQ(Wasp_Path_box(cp, &cb), 0);
    clip.path = cp;
    clip.winding = 1;
    r->clips = &clip;
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
    r->clips = nullptr;
    Wasp_Path_destroy(cp);
  });
  expectClean();
  std::string q = qdf();
  if (q.empty()) return;
  EXPECT_NE(q.find("W* n\n"), std::string::npos) << q;
  EXPECT_NE(q.find("[18 9 ] 0 d\n0 j\n72 72 m\n216 72 l\n"), std::string::npos)
      << "join 3 is written as 0: " << q;
  EXPECT_NE(q.find(" c\nS\n"), std::string::npos) << "the quadratic is kept as a cubic";
  size_t s = q.find("S\n");
  ASSERT_NE(s, std::string::npos);
  size_t f1 = q.find("f\n", s), f2 = f1 == std::string::npos ? f1 : q.find("f\n", f1 + 1);
  EXPECT_NE(f2, std::string::npos) << "two filled caps after the stroke: " << q;
  if (!have("pdftoppm")) return;
  shell("pdftoppm -r 96 -png -singlefile " + path + " " + ::testing::TempDir() + "kelda_pdf_caps");
}

// An RGB image, rows from the top, three bytes a pixel.
struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  const uint8_t *at(int x, int y) const { return &px[3 * ((size_t)y * w + x)]; }
};
bool popplerRgb(const std::string &pdf, const std::string &suffix, Rgb *out);

// Linear and radial gradients become shadings; a square one (which
// follows its box) is written as the picture the screen draws: its centre
// and its corners in the ramp's two ends, half way between them half way
// along the ramp.
TEST_F(PdfExportTest, GradientsBecomeShadingPatterns) {
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 5, 2);
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    Edr_Obj s = d.section();
    std::vector<Gradient_Fill *> fills;
    const int kinds[3] = {Gradient_Style_Linear, Gradient_Style_Radial, Gradient_Style_Rectangular};
    for (int i = 0; i < 3; i++) {
      Gradient_Style *gs = nullptr;
      ASSERT_EQ(Gradient_Style_create(&gs, 2), 0);
      gs->kind = kinds[i];
      gs->geometry[2] = gs->geometry[3] = 0x10000;
      if (kinds[i] == Gradient_Style_Radial)
        gs->geometry[0] = gs->geometry[1] = gs->geometry[2] = 0x8000; // centred, half the box
      if (kinds[i] == Gradient_Style_Rectangular)
        gs->geometry[0] = gs->geometry[1] = gs->geometry[2] = gs->geometry[3] = 0x8000; // from the centre
      Gradient_Stop a = {0, Gradient_stopColour(255, 0, 0, 255)};
      Gradient_Stop b = {0x10000, Gradient_stopColour(0, 0, 255, 255)};
      Gradient_StyleStops_fill(gs, 0, &a);
      Gradient_StyleStops_fill(gs, 1, &b);
      BoundingBox box = boxAt(0.25 + 1.5 * i, 0.5, 1, 1);
      Gradient_Fill *f = nullptr;
      ASSERT_EQ(Gradient_Fill_create(&f, gs, &box), 0);
      Gradient_Style_destroy(gs);
      fills.push_back(f);
      Edr_Layout_StaticObject *o = d.shape(r, s, box);
      Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      p->fillKind = Layout_Fill_Gradient;
      p->fill.gradient = f;
    }
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)r->content; o; o = o->next)
      ((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->fillKind = 0;
    for (Gradient_Fill *f : fills) Gradient_Fill_destroy(f);
    Image_finalise(ctx);
  });
  expectClean();
  std::string q = qdf();
  if (q.empty()) return;
  EXPECT_NE(q.find("/ShadingType 2"), std::string::npos);
  EXPECT_NE(q.find("/ShadingType 3"), std::string::npos);
  EXPECT_NE(slurp(path).find("/Extend [true true]\n"), std::string::npos);
  EXPECT_EQ(q.find("/ShadingType 0"), std::string::npos);
  EXPECT_NE(q.find("/Pattern cs\n/P"), std::string::npos);
  EXPECT_NE(q.find("/Subtype /Image"), std::string::npos) << "the square gradient as a picture";
  if (!have("pdftoppm")) return;
  shell("pdftoppm -r 96 -png -singlefile " + path + " " + ::testing::TempDir() + "kelda_pdf_gradient");
  Rgb page;
  ASSERT_TRUE(popplerRgb(path, "-square", &page));
  // The third box: 1 inch from 3.25 inches across, 0.5 up a 2-inch page
  // (96 pixels to the inch, rows from the top).
  auto at = [&](double x, double y) { return page.at((int)(x * 96), (int)((2 - y) * 96)); };
  const uint8_t *centre = at(3.75, 1.0), *corner = at(3.27, 0.52), *between = at(3.51, 0.76);
  EXPECT_GT(corner[0] + 0, 200) << "red at the corner";
  EXPECT_LT(corner[2] + 0, 60);
  EXPECT_GT(centre[2] + 0, 200) << "blue at the centre";
  EXPECT_LT(centre[0] + 0, 60);
  EXPECT_TRUE(between[0] > 60 && between[0] < 200 && between[2] > 60 && between[2] < 200)
      << "half way: " << (int)between[0] << " " << (int)between[2];
}

// A gradient whose stops are all half transparent fills half transparent,
// as the screen draws it; an opaque one sets no transparency.
TEST_F(PdfExportTest, ASeeThroughGradientKeepsItsTransparency) {
  for (int alpha : {128, 255}) {
    SCOPED_TRACE(alpha);
    Gradient_Fill *f = nullptr;
    run([&] {
      VisualDoc d(ctx);
      Layout_Container *r = d.page(0, 0, 2, 2);
      Edr_Obj s = d.section();
      Gradient_Style *gs = nullptr;
      ASSERT_EQ(Gradient_Style_create(&gs, 2), 0);
      gs->kind = Gradient_Style_Linear;
      gs->geometry[2] = 0x10000;
      Gradient_Stop a = {0, Gradient_stopColour(0, 0, 0, (uint32_t)alpha)};
      Gradient_Stop b = {0x10000, Gradient_stopColour(64, 64, 64, (uint32_t)alpha)};
      Gradient_StyleStops_fill(gs, 0, &a);
      Gradient_StyleStops_fill(gs, 1, &b);
      BoundingBox box = boxAt(0.5, 0.5, 1, 1);
      ASSERT_EQ(Gradient_Fill_create(&f, gs, &box), 0);
      Gradient_Style_destroy(gs);
      Edr_Layout_StaticObject *o = d.shape(r, s, box);
      Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      p->fillKind = Layout_Fill_Gradient;
      p->fill.gradient = f;
      d.commit();
      ASSERT_EQ(exportDoc(d.doc), 0);
      p->fillKind = 0;
      Gradient_Fill_destroy(f);
    });
    expectClean();
    std::string q = qdf();
    if (q.empty()) return;
    EXPECT_NE(q.find("/ShadingType 2"), std::string::npos);
    EXPECT_EQ(q.find("/ca 0.501961") != std::string::npos, alpha == 128);
  }
}


// Reads a binary PPM (P6, maximum 255) as pdftoppm writes it.
bool readPpm(const std::string &file, Rgb *out) {
  std::ifstream f(file, std::ios::binary);
  std::string magic;
  int max = 0;
  if (!(f >> magic >> out->w >> out->h >> max) || magic != "P6" || max != 255) return false;
  f.get();
  out->px.resize((size_t)out->w * out->h * 3);
  return (bool)f.read((char *)out->px.data(), (std::streamsize)out->px.size());
}

// poppler's drawing of the exported file at 96 dots per inch, through a
// PPM beside it named with suffix (removed once read).
bool popplerRgb(const std::string &pdf, const std::string &suffix, Rgb *out) {
  std::string base = pdf + suffix;
  shell("pdftoppm -r 96 -singlefile " + pdf + " " + base);
  bool read = readPpm(base + ".ppm", out);
  unlink((base + ".ppm").c_str());
  return read;
}

// The two drawings agree, channel by channel within 40, at the points of
// row y the inches name.
void expectRowNear(const Rgb &pdf, const Rgb &engine, int y, std::initializer_list<double> inches) {
  for (double inch : inches) {
    const int x = (int)(inch * 96);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(pdf.at(x, y)[k], engine.at(x, y)[k], 40) << inch << " inch, channel " << k;
  }
}

// The drawing the engine's own pictures need: the rasteriser, the renderers
// and the images, drawing thumbnails at 96 dots per inch of any size.
bool startDrawing(Kelda_Context *ctx) {
  if (Wasp_initialise(ctx) != 0 || Renderer_initialiseCore(ctx) != 0 ||
      Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5) != 0)
    return false;
  Edr_slot(ctx)->cde->thumbResolution = 96;
  Edr_slot(ctx)->cde->thumbMinSize = Edr_slot(ctx)->cde->thumbMaxSize = 0;
  return true;
}

void stopDrawing(Kelda_Context *ctx) {
  Image_finalise(ctx);
  Edr_Renderer_finalise(ctx);
  Wasp_finalise(ctx);
}

void writePpm(const std::string &file, const Rgb &img) {
  std::ofstream f(file, std::ios::binary);
  f << "P6\n" << img.w << " " << img.h << "\n255\n";
  f.write((const char *)img.px.data(), (std::streamsize)img.px.size());
}

// A page of every kind of object the export writes, drawn by the engine's
// own renderer and by poppler from the exported file at 96 dots per inch:
// the two pictures agree but for the edges of shapes and glyphs, which each
// side anti-aliases its own way.
TEST_F(PdfExportTest, PopplerDrawsTheExportedPageAsTheEngineDoes) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
  Rgb engine;
  bool fonts = false;
  run([&] {
    ASSERT_TRUE(startDrawing(ctx));
    Image_Handle *img = halves(ctx);
    {
      MonoFont mono(ctx);
      fonts = mono.font != nullptr;
      VisualDoc d(ctx);
      Edr_Obj s = d.section();
      Edr_Obj t = d.text(d.group(s), "Side by side");
      Layout_Container *r = d.page(0, 0, 4, 3);
      r->background = Layout_Colour{255, 255, 255, 255};
      // A red square under a half-transparent blue one.
      Edr_Layout_StaticObject *o = d.shape(r, s, boxAt(0.25, 0.25, 1, 1));
      Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      p->fillKind = Layout_Fill_Colour;
      p->fill.colour = {255, 0, 0, 255};
      o = d.shape(r, s, boxAt(0.75, 0.75, 1, 1));
      p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      p->fillKind = Layout_Fill_Colour;
      p->fill.colour = {0, 0, 255, 128};
      // A thick green stroke with a round start and a square end.
      o = d.shape(r, s, boxAt(2, 0.5, 1.5, 0));
      o->box = boxAt(2, 0.375, 1.625, 0.25); // the stroke's extent, for drawing
      p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      Wasp_Path_clear(p->path);
      ASSERT_EQ(Wasp_Path_moveTo(p->path, in(2.25), -in(0.5)), 0);
      ASSERT_EQ(Wasp_Path_lineTo(p->path, in(3.5), -in(0.5)), 0);
      p->fillKind = Layout_Fill_Colour;
      p->fill.colour = {0, 160, 0, 255};
      Renderer_PathStyle *st = (Renderer_PathStyle *)p->attrs;
      st->kind = Renderer_PathStyle_Stroke;
      st->stroke = {WASP_STROKE_FLAGS(0, Wasp_Stroke_Cap_Round, Wasp_Stroke_Cap_Square),
                    in(0.125), 0, 0, 0, nullptr};
      // A box with a yellow background and a black top border.
      o = d.block(r, s, boxAt(2, 1, 1.5, 0.5));
      Layout_BoxPart *bp = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
      bp->fillKind = Layout_Fill_Colour;
      bp->fill.colour = {255, 220, 0, 255};
      bp->sides[Layout_Side_Top] = {Renderer_Border_Solid, {0, 0, 0, 255}, in(1.0 / 24)};
      // The picture of two halves, its lower half clear.
      o = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
      ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->image = img;
      Layout_ImageUrlPart *ip = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
      ip->tint = {255, 255, 255, 255};
      ip->width = ip->height = ip->resolution = 4; // four pixels an inch: an inch square
      o->box = BoundingBox{0, 0, in(1), in(1)}; // about its origin, its lower left corner
      o->dx = in(0.25);
      o->dy = -in(2.75);
      VisualDoc::append(r, o);
      // A line of text.
      Layout_TextAttrs attrs = {};
      attrs.font = mono.font;
      attrs.fontSize = 18 << 16;
      Edr_Layout_StaticObject *a = nullptr;
      if (fonts) {
        a = d.run(r, t, BoundingBox{0, -in(0.1), in(2.5), in(0.3)}); // about its origin
        a->dx = in(1.5);
        a->dy = -in(2.5);
        ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = &attrs;
        ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->colour = {0, 0, 0, 255};
      }
      d.commit();
      ASSERT_EQ(exportDoc(d.doc), 0);
      Wasp_Bitmap *b = nullptr;
      ASSERT_EQ(Edr_Visual_thumbnailPage(d.doc, 0, 0, 0, 1, &b), 0);
      ASSERT_NE(b, nullptr);
      engine.w = b->width;
      engine.h = b->height;
      engine.px.resize((size_t)b->width * b->height * 3);
      for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width; x++) {
          const uint8_t *row = b->pixels + (ptrdiff_t)y * b->stride;
          uint16_t v = (uint16_t)(row[x * 2] | row[x * 2 + 1] << 8);
          uint8_t *q = &engine.px[3 * ((size_t)y * b->width + x)];
          q[0] = (uint8_t)((v >> 11) << 3 | (v >> 13));
          q[1] = (uint8_t)(((v >> 5) & 63) << 2 | ((v >> 9) & 3));
          q[2] = (uint8_t)((v & 31) << 3 | ((v >> 2) & 7));
        }
      Wasp_Bitmap_destroy(b);
      if (a != nullptr) ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = nullptr;
      for (Edr_Layout_StaticObject *k = (Edr_Layout_StaticObject *)r->content; k; k = k->next)
        if (k->kind == LayoutObject_ImageUrl)
          ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(k))->image = nullptr;
    }
    Image_destroy(img);
    stopDrawing(ctx);
  });
  expectClean();
  Rgb pdf;
  ASSERT_TRUE(popplerRgb(path, "_poppler", &pdf));
  ASSERT_EQ(pdf.w, engine.w);
  ASSERT_EQ(pdf.h, engine.h);
  // A pixel differs when a channel is more than 48 apart. What differs is
  // edges: glyphs and the picture's scaling are smoothed differently, and
  // the screen draws a box's border inside its edge where the file centres
  // it on the edge. The page measured 2.0%; the tolerance is 4%.
  Rgb diff = engine;
  long differing = 0;
  for (int y = 0; y < pdf.h; y++)
    for (int x = 0; x < pdf.w; x++) {
      int worst = 0;
      for (int c = 0; c < 3; c++) worst = std::max(worst, abs(pdf.at(x, y)[c] - engine.at(x, y)[c]));
      uint8_t *q = &diff.px[3 * ((size_t)y * diff.w + x)];
      q[0] = q[1] = q[2] = (uint8_t)(255 - std::min(255, worst * 4));
      if (worst > 48) differing++;
    }
  long total = (long)pdf.w * pdf.h;
  const char *keep = getenv("KELDA_VIEW_PNG");
  std::string dir = keep != nullptr ? std::string(keep) : ::testing::TempDir();
  if (differing * 25 > total || keep != nullptr) {
    writePpm(dir + "/export_compare_engine.ppm", engine);
    writePpm(dir + "/export_compare_poppler.ppm", pdf);
    writePpm(dir + "/export_compare_diff.ppm", diff);
  }
  EXPECT_LE(differing * 25, total) << differing << " of " << total
                                   << " pixels differ; pictures in " << dir;
  RecordProperty("differing_pixels", (int)differing);
}

// The engine's own drawing of a document's first page at 96 dots per inch.
bool engineRgb(Edr *doc, Rgb *out) {
  Wasp_Bitmap *b = nullptr;
  if (Edr_Visual_thumbnailPage(doc, 0, 0, 0, 1, &b) != 0 || b == nullptr) return false;
  out->w = b->width;
  out->h = b->height;
  out->px.resize((size_t)b->width * b->height * 3);
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) {
      uint16_t v = ((const uint16_t *)(b->pixels + (ptrdiff_t)y * b->stride))[x];
      uint8_t *q = &out->px[3 * ((size_t)y * b->width + x)];
      q[0] = (uint8_t)((v >> 11) << 3), q[1] = (uint8_t)(((v >> 5) & 63) << 2), q[2] = (uint8_t)((v & 31) << 3);
    }
  Wasp_Bitmap_destroy(b);
  return true;
}

// A radial gradient fading from opaque red at its centre to clear at its
// edge (a glow) is written as the screen draws it: the centre red, the
// fading ring pink, as poppler draws the file.
// A glow fading out from its centre is written as the screen draws it, not
// as one flat colour, also off its shape's centre in a shape turned (as
// in a turned group) about its own.
TEST_F(PdfExportTest, AGlowFadesOutInTheFileAsOnTheScreen) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
  const struct {
    const char *what;
    int32_t x, radius; // the centre across the box and the radius, 16.16 fractions of it
    bool turned;
  } cases[] = {{"centred", 0x8000, 0x8000, false}, {"off the centre, turned", 0x4000, 0x6000, true}};
  for (const auto &c : cases) {
  SCOPED_TRACE(c.what);
  Rgb engine;
  run([&] {
    ASSERT_TRUE(startDrawing(ctx));
    Gradient_Fill *f = nullptr;
    {
      VisualDoc d(ctx);
      Edr_Obj s = d.section();
      Layout_Container *r = d.page(0, 0, 3, 3);
      r->background = Layout_Colour{255, 255, 255, 255};
      Gradient_Style *gs = nullptr;
      ASSERT_EQ(Gradient_Style_create(&gs, 2), 0);
      gs->kind = Gradient_Style_Radial;
      gs->geometry[0] = c.x;
      gs->geometry[1] = 0x8000;
      gs->geometry[2] = c.radius;
      gs->geometry[3] = 0x10000;
      Gradient_Stop a = {0, Gradient_stopColour(255, 0, 0, 255)};
      Gradient_Stop b = {0x10000, Gradient_stopColour(255, 0, 0, 0)};
      Gradient_StyleStops_fill(gs, 0, &a);
      Gradient_StyleStops_fill(gs, 1, &b);
      BoundingBox box = boxAt(0.5, 0.5, 2, 2);
      ASSERT_EQ(Gradient_Fill_create(&f, gs, &box), 0);
      Gradient_Style_destroy(gs);
      Edr_Layout_StaticObject *o = d.shape(r, s, box);
      Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      p->fillKind = Layout_Fill_Gradient;
      p->fill.gradient = f;
      if (c.turned) {
        // A quarter turn about the box's centre.
        const int32_t cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
        Wasp_Transform turn = {0, 0x10000, -0x10000, 0, cx + cy, cy - cx};
        ASSERT_EQ(Wasp_Transform_dup(&turn, &o->transform), 0);
        ASSERT_EQ(Wasp_Path_getBoundingBox(nullptr, p->path, o->transform, &o->box), 0);
      }
      d.commit();
      ASSERT_EQ(exportDoc(d.doc), 0);
      ASSERT_TRUE(engineRgb(d.doc, &engine));
      p->fillKind = 0;
    }
    Gradient_Fill_destroy(f);
    stopDrawing(ctx);
  });
  expectClean();
  Rgb pdf;
  ASSERT_TRUE(popplerRgb(path, "_glow", &pdf));
  ASSERT_EQ(pdf.w, engine.w);
  ASSERT_EQ(pdf.h, engine.h);
  // Along the middle row: the centre (1.5 inch), three quarters of the way
  // out (2.25 inch), and beyond the circle (2.45 inch); along a diagonal
  // too.
  const int y = pdf.h / 2;
  for (int row : {y - 48, y, y + 48}) expectRowNear(pdf, engine, row, {1.0, 1.5, 2.0, 2.25, 2.45});
  if (!c.turned) {
    EXPECT_LT(engine.at(144, y)[1], 60) << "red at the centre";
    EXPECT_GT(engine.at(216, y)[1], 120) << "pink where it fades";
  }
  }
}

// A line drawn in a gradient (red at its left end, blue at its right) is
// written in it, as the screen draws it.
TEST_F(PdfExportTest, ALineInAGradientIsWrittenInIt) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
  Rgb engine;
  run([&] {
    ASSERT_TRUE(startDrawing(ctx));
    Gradient_Fill *f = nullptr;
    {
      VisualDoc d(ctx);
      Edr_Obj s = d.section();
      Layout_Container *r = d.page(0, 0, 4, 2);
      r->background = Layout_Colour{255, 255, 255, 255};
      Gradient_Style *gs = nullptr;
      ASSERT_EQ(Gradient_Style_create(&gs, 2), 0);
      gs->kind = Gradient_Style_Linear;
      gs->geometry[2] = 0x10000;
      Gradient_Stop a = {0, Gradient_stopColour(255, 0, 0, 255)};
      Gradient_Stop b = {0x10000, Gradient_stopColour(0, 0, 255, 255)};
      Gradient_StyleStops_fill(gs, 0, &a);
      Gradient_StyleStops_fill(gs, 1, &b);
      BoundingBox box = boxAt(0.5, 0.875, 3, 0.25);
      ASSERT_EQ(Gradient_Fill_create(&f, gs, &box), 0);
      Gradient_Style_destroy(gs);
      Edr_Layout_StaticObject *o = d.shape(r, s, box);
      Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      Wasp_Path_clear(p->path);
      ASSERT_EQ(Wasp_Path_moveTo(p->path, in(0.5), -in(1)), 0);
      ASSERT_EQ(Wasp_Path_lineTo(p->path, in(3.5), -in(1)), 0);
      Renderer_PathStyle *st = (Renderer_PathStyle *)p->attrs;
      st->kind = Renderer_PathStyle_Stroke;
      st->stroke = {WASP_STROKE_FLAGS(0, 0, 0), in(0.25), 0, 0, 0, nullptr};
      p->fillKind = Layout_Fill_Gradient;
      p->fill.gradient = f;
      d.commit();
      ASSERT_EQ(exportDoc(d.doc), 0);
      ASSERT_TRUE(engineRgb(d.doc, &engine));
      p->fillKind = 0;
    }
    Gradient_Fill_destroy(f);
    stopDrawing(ctx);
  });
  expectClean();
  Rgb pdf;
  ASSERT_TRUE(popplerRgb(path, "_line", &pdf));
  ASSERT_EQ(pdf.w, engine.w);
  ASSERT_EQ(pdf.h, engine.h);
  const int y = 96; // one inch down, the line's middle
  expectRowNear(pdf, engine, y, {0.8, 2.0, 3.2});
  EXPECT_GT(engine.at(77, y)[0], 180) << "red at the left";
  EXPECT_GT(engine.at(307, y)[2], 180) << "blue at the right";
}

// A picture turned with its shape (a path filled by the picture stretched
// over it, under a 30 degree turn) is written where the screen draws it:
// poppler and the engine find about as many red and blue pixels.
// A picture turned with its shape, stretched over it or placed on a box of
// its own (a picture cut outside its edges lies on its whole box, which
// the shape clips), is written as the screen draws it.
TEST_F(PdfExportTest, APictureTurnedWithItsShapeIsWritten) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler-utils are not installed";
  const struct {
    const char *what;
    int kind;
    BoundingBox box; // the placed picture's, about the shape (0, 0)-(1.5, 1) inches
  } cases[] = {
      {"stretched", Layout_Fill_Stretched, {0, 0, 0, 0}},
      {"placed on a box larger than the shape", Layout_Fill_Image, {-in(0.25), -in(0.5), in(1.25), in(1)}},
  };
  for (const auto &c : cases) {
  SCOPED_TRACE(c.what);
  Rgb engine;
  run([&] {
    ASSERT_TRUE(startDrawing(ctx));
    // An opaque 4 x 4 picture: red left half, blue right half.
    Wasp_Bitmap *bm = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&bm, 4, 4, Pixel_Format_b5g6r5, 96 << 16), 0);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++)
        ((uint16_t *)(bm->pixels + (ptrdiff_t)y * bm->stride))[x] = x < 2 ? (uint16_t)(31 << 11) : (uint16_t)31;
    Image_Handle *img = nullptr;
    ASSERT_EQ(Image_createFromWaspBitmap(ctx, bm, nullptr, nullptr, nullptr, &img), 0);
    Layout_ImageFill *fill = (Layout_ImageFill *)Pal_Mem_calloc(1, sizeof(Layout_ImageFill));
    fill->image = img;
    fill->width = fill->height = 4;
    fill->resolution = 96;
    fill->tint = Layout_Colour{255, 255, 255, 255};
    fill->imageBox = c.box;
    {
      VisualDoc d(ctx);
      Edr_Obj s = d.section();
      Layout_Container *r = d.page(0, 0, 3, 3);
      r->background = Layout_Colour{255, 255, 255, 255};
      Edr_Layout_StaticObject *o = d.shape(r, s, BoundingBox{0, 0, in(1.5), in(1)});
      Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      p->fillKind = c.kind;
      p->fill.imageFill = fill;
      Wasp_Transform turn = {0x10000, 0, 0, 0x10000, 0, 0};
      Wasp_Transform_rotate(&turn, 30 << 16);
      ASSERT_EQ(Wasp_Transform_dup(&turn, &o->transform), 0);
      ASSERT_EQ(Wasp_Path_getBoundingBox(nullptr, p->path, o->transform, &o->box), 0);
      o->dx = in(1);
      o->dy = -in(2.25);
      d.commit();
      ASSERT_EQ(exportDoc(d.doc), 0);
      ASSERT_TRUE(engineRgb(d.doc, &engine));
      p->fillKind = Layout_Fill_None;
      p->fill.imageFill = nullptr;
    }
    Pal_Mem_free(fill);
    Image_destroy(img);
    stopDrawing(ctx);
  });
  expectClean();
  Rgb pdf;
  ASSERT_TRUE(popplerRgb(path, "_turned", &pdf));
  ASSERT_EQ(pdf.w, engine.w);
  ASSERT_EQ(pdf.h, engine.h);
  // The count of red (channel 0) or blue (2) pixels and their centre.
  struct Found {
    long n = 0;
    double x = 0, y = 0;
  };
  auto find = [](const Rgb &img, int channel) {
    Found f;
    for (int y = 0; y < img.h; y++)
      for (int x = 0; x < img.w; x++) {
        const uint8_t *c = img.at(x, y);
        if (c[channel] > 200 && c[1] < 60 && c[2 - channel] < 60) f.n++, f.x += x, f.y += y;
      }
    if (f.n > 0) f.x /= (double)f.n, f.y /= (double)f.n;
    return f;
  };
  for (int channel : {0, 2}) {
    Found want = find(engine, channel), got = find(pdf, channel);
    EXPECT_GT(want.n, 1000) << channel;
    EXPECT_NEAR((double)got.n, (double)want.n, 0.1 * (double)want.n) << channel;
    EXPECT_NEAR(got.x, want.x, 3) << channel;
    EXPECT_NEAR(got.y, want.y, 3) << channel;
  }
  }
}

// Slides and drawings lay their shapes out in nested containers: each is
// written where the screen draws it, with its background under its
// objects. The page is not empty and its words come back.
TEST_F(PdfExportTest, NestedContainersOfSlidesAreWritten) {
  bool fonts = false;
  run([&] {
    MonoFont mono(ctx);
    if (mono.font == nullptr) return;
    fonts = true;
    VisualDoc d(ctx);
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    Edr_Obj s = d.section();
    Edr_Obj t = d.text(d.group(s), "Slide words");
    Layout_Container *r = d.page(0, 0, 4, 3);
    // root -> nested -> nested -> a shape's container of objects.
    Layout_Container *outer = d.container(r, boxAt(0, 0, 4, 3));
    outer->kind = Layout_Container_Nested;
    Layout_Container *inner = nullptr, *shape = nullptr;
    ASSERT_EQ(Layout_Container_create(&inner, r, nullptr), 0);
    inner->kind = Layout_Container_Nested;
    outer->content = inner;
    ASSERT_EQ(Layout_Container_create(&shape, r, nullptr), 0);
    shape->box = boxAt(0.5, 0.5, 3, 1);
    shape->background = {0, 0, 255, 255};
    inner->content = shape;
    Edr_Layout_StaticObject *a = d.run(shape, t, boxAt(0.5, 0.5, 3, 0.2));
    a->dx = in(0.5);
    a->dy = -in(1);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = &attrs;
    d.commit();
    ASSERT_EQ(exportDoc(d.doc), 0);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(a))->attrs = nullptr;
  });
  if (!fonts) GTEST_SKIP() << "Liberation fonts are not installed";
  expectClean();
  std::string q = qdf();
  if (!q.empty()) {
    // The background over the box (36, 108)-(252, 180), then the text.
    size_t fill = q.find("0 0 1 rg\n36 108 m\n");
    EXPECT_NE(fill, std::string::npos) << q;
    EXPECT_LT(fill, q.find("BT\n")) << q;
  }
  if (have("pdftotext")) {
    std::string text = shell("pdftotext " + path + " -");
    EXPECT_NE(text.find("Slide words"), std::string::npos) << text;
  }
  if (have("pdftoppm")) {
    shell("pdftoppm -r 24 -singlefile " + path + " " + ::testing::TempDir() + "kelda_pdf_nested");
    Rgb page;
    ASSERT_TRUE(readPpm(::testing::TempDir() + "kelda_pdf_nested.ppm", &page));
    unlink((::testing::TempDir() + "kelda_pdf_nested.ppm").c_str());
    int blue = 0;
    for (int y = 0; y < page.h; y++)
      for (int x = 0; x < page.w; x++) blue += page.at(x, y)[2] > 200 && page.at(x, y)[0] < 60;
    EXPECT_GT(blue, 100) << "the shape's background is drawn";
  }
}

TEST_F(PdfExportTest, PictureModeMakesAPagePerPictureWithNotes) {
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 8.5, 11);
    Edr_Obj s = d.section();
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    Image_Handle *img = halves(ctx);
    ASSERT_NE(img, nullptr);
    Edr_Obj before = d.text(d.group(s), "lost");
    d.run(r, before, boxAt(0, 0, 1, 0.2));
    const double sizes[2][2] = {{2, 1}, {1, 3}};
    for (int i = 0; i < 2; i++) {
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
      ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->image = img;
      o->box = boxAt(0, 4 * i, sizes[i][0], sizes[i][1]);
      VisualDoc::append(r, o);
    }
    // A note after the second picture, with a parenthesis and a line break.
    Edr_Obj note = d.text(d.group(s), "a(b\rc");
    Edr_Layout_StaticObject *n = d.run(r, note, BoundingBox{in(0.5), -in(1), in(1), -in(0.5)});
    (void)n;
    d.commit();
    ASSERT_EQ(exportDoc(d.doc, nullptr, 0, 1), 0);
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)r->content; o; o = o->next)
      if (o->kind == LayoutObject_ImageUrl)
        ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->image = nullptr;
    Image_destroy(img);
    Image_finalise(ctx);
  });
  expectClean();
  std::string f = slurp(path);
  EXPECT_NE(f.find("/MediaBox [0 0 144 72]"), std::string::npos);
  EXPECT_NE(f.find("/MediaBox [0 0 72 216]"), std::string::npos);
  EXPECT_NE(f.find("/Count 2\n"), std::string::npos);
  EXPECT_EQ(f.find("/SMask"), std::string::npos) << "pictures get no soft mask in this mode";
  static const char lost[] = "\0l\0o\0s\0t";
  EXPECT_EQ(f.find(std::string(lost, sizeof lost - 1)), std::string::npos)
      << "text before the first picture";
  // The note: UTF-16BE with its mark, ( escaped, the line break (the
  // document keeps it as LF) escaped so it reads back unchanged; a
  // quarter-inch square at the text's top-left corner.
  static const char contents[] = "/Contents (\xfe\xff\0a\0\\(\0b\0\\n\0c)\n/F 28\n";
  EXPECT_NE(f.find(std::string(contents, sizeof contents - 1)), std::string::npos)
      << f.substr(f.find("/Type /Annot"), 120);
  EXPECT_NE(f.find("/Subtype /Text\n"), std::string::npos);
  EXPECT_NE(f.find("/Rect [36 162 54 180]"), std::string::npos) << f.substr(f.find("/Annot"), 200);
}

// Attachments: marked pictures embed the file they name, on the current
// page as file-attachment annotations or, before the first picture, in the
// document's name tree; a marked picture naming a file outside the
// document's folder is passed over.
TEST_F(PdfExportTest, AttachmentsEmbedOnlyFilesBesideTheDocument) {
  char tmpl[] = "/tmp/kelda_pdf_att_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::ofstream(dir + "/r(1).txt") << std::string(8192, 'x');
  std::ofstream(dir + "/empty.txt");
  std::ofstream(dir + "/b.txt") << "bee";
  std::ofstream("/tmp/kelda_pdf_secret.txt") << "secret";
  run([&] {
    VisualDoc d(ctx);
    EXPECT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    Url *src = privateUrl("file://root" + dir + "/doc.txt");
    ASSERT_EQ(Edr_setSourceUrl(d.doc, src), 0);
    Url_destroy(src);
    Layout_Container *r = d.page(0, 0, 8.5, 11);
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    std::vector<Image_Handle *> images;
    auto picture = [&](Image_Handle *h, double w) {
      images.push_back(h);
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
      ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->image = h;
      o->box = boxAt(0, 0, w, 1);
      VisualDoc::append(r, o);
    };
    auto marked = [&](const std::string &file) {
      Url *u = privateUrl("file://root" + file);
      Image_Handle *h = nullptr;
      EXPECT_EQ(Image_create(ctx, u, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, &h), 0);
      Url_destroy(u);
      picture(h, 1);
    };
    marked(dir + "/b-quarel-attachment-.txt");           // before any picture: name tree
    marked(dir + "/-quarel-attachment-empty.txt");       // also there, sorted before b.txt
    picture(halves(ctx), 2);                              // the page
    marked(dir + "/r(1)-quarel-attachment-.txt");         // first annotation
    marked(dir + "/../-quarel-attachment-kelda_pdf_secret.txt"); // outside: passed over
    marked(dir + "/e-quarel-attachment-mpty.txt");        // second annotation
    d.commit();
    ASSERT_EQ(exportDoc(d.doc, nullptr, 0, 1), 0);
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)r->content; o; o = o->next)
      ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->image = nullptr;
    for (Image_Handle *h : images) Image_destroy(h);
    Image_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  });
  expectClean();
  std::string f = slurp(path);
  EXPECT_NE(f.find("/Names [(b.txt) "), std::string::npos) << f;
  ASSERT_NE(f.find("0 R\n(empty.txt) "), std::string::npos) << "keys sorted: b.txt, empty.txt";
  EXPECT_NE(f.find("/EmbeddedFiles "), std::string::npos);
  EXPECT_NE(f.find("/F (r\\(1\\).txt)"), std::string::npos);
  EXPECT_NE(f.find("/Length 0000000000008192\n"), std::string::npos);
  EXPECT_NE(f.find("/Length 0000000000000000\n"), std::string::npos);
  EXPECT_NE(f.find("/Rect [0 0 18 18]"), std::string::npos);
  EXPECT_NE(f.find("/Rect [72 0 90 18]"), std::string::npos);
  EXPECT_EQ(f.find("secret"), std::string::npos) << "a file outside the folder is not copied";
  EXPECT_EQ(f.find("/Rect [144 0"), std::string::npos);
  unlink((dir + "/r(1).txt").c_str());
  unlink((dir + "/empty.txt").c_str());
  unlink((dir + "/b.txt").c_str());
  rmdir(dir.c_str());
  unlink("/tmp/kelda_pdf_secret.txt");
}

struct SmallExport {
  Edr *doc;
  Url *url;
};
int exportWorkload(void *data) {
  SmallExport *x = (SmallExport *)data;
  return PdfExport_export(x->doc, x->url, 0, 0, 0);
}

TEST_F(PdfExportTest, EveryAllocationFailureEndsCleanly) {
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 3, 3);
    Edr_Obj s = d.section();
    Edr_Layout_StaticObject *o = d.shape(r, s, boxAt(0.5, 0.5, 1, 1), true);
    ((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->fillKind = Layout_Fill_Colour;
    ((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->fill.colour = {10, 20, 30, 100};
    Edr_Layout_StaticObject *b = d.block(r, s, boxAt(1, 1, 1, 1));
    Layout_BoxPart *bp = (Layout_BoxPart *)Edr_Layout_StaticObject_part(b);
    bp->fillKind = Layout_Fill_Colour;
    bp->fill.colour = {200, 200, 0, 255};
    bp->sides[Layout_Side_Left] = {1, {0, 0, 0, 128}, in(0.05)};
    d.commit();
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    SmallExport x = {d.doc, privateUrl("file://root" + path)};
    Pal_Mem_Test_Report rep = {};
    EXPECT_EQ(Pal_Mem_Test_everyFailure(exportWorkload, &x, Pal_Mem_Test_AllowRecovery, &rep), 0)
        << "allocation " << rep.failedAt << " fault " << rep.fault << " result " << rep.result;
    EXPECT_GT(rep.allocations, 10u);
    Url_destroy(x.url);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  });
  expectClean();
}

// A hundred letter-size pages of forty text lines and a box each, through
// the save job: every page is written with its own text, and the engine's
// peak stays far below the host's 64 MiB cap.
TEST_F(PdfExportTest, AHundredPagesOfTextStayWithinTheMemoryCap) {
  if (!have("pdfinfo") || !have("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
  startWorkers();
  exportResult = -1;
  bool fonts = false;
  size_t peak = 0;
  run([&] {
    MonoFont mono(ctx);
    if (mono.font == nullptr) return;
    fonts = true;
    EXPECT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    Pal_Thread_semaphoreInit(ctx, &exportDone, 0, 1);
    Layout_TextAttrs attrs = {};
    attrs.font = mono.font;
    attrs.fontSize = 10 << 16;
    {
      VisualDoc d(ctx);
      Edr_Obj s = d.section();
      std::vector<Layout_Container *> pages;
      const int Lines = 40;
      for (int p = 0; p < 100; p++) {
        std::string text;
        for (int l = 0; l < Lines; l++) {
          char line[64];
          snprintf(line, sizeof line, "Page %03d line %02d: the quick brown fox jumps over", p + 1, l + 1);
          text += line;
        }
        int lineLength = (int)text.size() / Lines;
        Edr_Obj t = d.text(d.group(s), text);
        Layout_Container *r = d.page(0, p, 8.5, 11);
        pages.push_back(r);
        d.block(r, s, boxAt(0.5, 0.5, 7.5, 0.1));
        for (int l = 0; l < Lines; l++) {
          Edr_Layout_StaticObject *o = d.run(r, t, l * lineLength, lineLength, boxAt(0.75, 1 + l * 0.2, 6, 0.18));
          o->dx = in(0.75);
          o->dy = -in(1 + l * 0.2 + 0.15);
          ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->attrs = &attrs;
        }
      }
      d.commit();
      Url *u = privateUrl("file://root" + path);
      Heap_resetPeakAlloc();
      size_t before = Heap_getPeakAlloc();
      ASSERT_EQ(Edr_export(d.doc, u, 0, 0, 0, nullptr, exported), 0);
      Url_destroy(u);
      Pal_Thread_semaphoreWait(&exportDone);
      peak = Heap_getPeakAlloc() - before;
      for (Layout_Container *r : pages)
        for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)r->content; o; o = o->next)
          if (o->kind == LayoutObject_Text) ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->attrs = nullptr;
    }
    Pal_Thread_semaphoreDestroy(&exportDone);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  });
  if (!fonts) GTEST_SKIP() << "Liberation fonts are not installed";
  EXPECT_EQ(exportResult, (int)Edr_Save_Done);
  printf("  100 pages: %ld bytes, engine peak %.2f MiB\n", (long)slurp(path).size(), peak / 1048576.0);
  EXPECT_LT(peak, (size_t)64 << 20);
  expectClean();
  std::string info = shell("pdfinfo " + path);
  size_t at = info.find("Pages:");
  EXPECT_EQ(at == std::string::npos ? -1 : atoi(info.c_str() + at + 6), 100) << info;
  std::string last = shell("pdftotext -f 100 -l 100 " + path + " -");
  EXPECT_NE(last.find("Page 100 line 40: the quick brown fox"), std::string::npos) << last;
  EXPECT_EQ(last.find("Page 099"), std::string::npos) << last;
  if (const char *keep = getenv("KELDA_VIEW_PNG"))
    shell("pdftoppm -r 96 -png -f 100 -l 100 -singlefile " + path + " " + keep + "/hundred_pages_last");
}

// A shutdown asked of the exporting thread ends the export with 51 and
// writes no file; once withdrawn, the same document exports. Through the
// save job, a cancel straight after the start reports the job cancelled.
TEST_F(PdfExportTest, AShutdownEndsTheExportWith51) {
  startWorkers();
  exportResult = -1;
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *r = d.page(0, 0, 3, 3);
    Edr_Obj s = d.section();
    // Enough objects that the walk looks for a shutdown part-way.
    for (int i = 0; i < 300; i++) d.block(r, s, boxAt(0.01 * i, 0.5, 0.5, 0.5));
    d.commit();
    unlink(path.c_str());
    Pal_Thread_shutdown(Pal_Thread_self(ctx));
    EXPECT_EQ(exportDoc(d.doc), 51);
    Pal_Thread_cancelShutdown(ctx);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file after a shutdown";
    EXPECT_EQ(exportDoc(d.doc), 0);

    EXPECT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    Pal_Thread_semaphoreInit(ctx, &exportDone, 0, 1);
    Url *u = privateUrl("file://root" + path);
    ASSERT_EQ(Edr_export(d.doc, u, 0, 0, 0, nullptr, exported), 0);
    Url_destroy(u);
    EXPECT_EQ(Edr_cancelSave(d.doc), 0);
    Pal_Thread_semaphoreWait(&exportDone);
    Pal_Thread_semaphoreDestroy(&exportDone);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  });
  EXPECT_EQ(exportResult, (int)Edr_Save_Cancelled);
}

} // namespace

namespace {

std::string fileText(const std::string &name) {
  std::string out;
  if (FILE *f = fopen(name.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
  }
  return out;
}

// A save that fails part-way leaves the file already at the target as it
// was and no temporary behind; the next save replaces it whole.
TEST_F(PdfExportTest, AFailedSaveKeepsTheFileAlreadyThere) {
  char tmpl[] = "/tmp/kelda_pdfkeep_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, target = dir + "/out.pdf";
  {
    FILE *f = fopen(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("an earlier export", f);
    fclose(f);
  }
  run([&] {
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    PdfExportContext *pc = PdfExportContext_create(ctx);
    ASSERT_NE(pc, nullptr);
    // Enough objects that the save looks for a shutdown part-way.
    for (int alpha = 0; alpha < 200; alpha++) {
      PdfExportEntry *gs = nullptr;
      uint32_t n = 0;
      ASSERT_EQ(PdfExportContext_createEntry(pc, PdfExport_ExtGState, &gs), 0);
      ASSERT_EQ(PdfExportExtGState_setFillAlpha(pc, gs, alpha), 0);
      ASSERT_EQ(PdfExportContext_addEntry(pc, gs, &n), 0);
    }
    Url *u = privateUrl("file://root" + target);
    Pal_Thread_shutdown(Pal_Thread_self(ctx));
    EXPECT_EQ(PdfExportContext_save(pc, u), 51);
    Pal_Thread_cancelShutdown(ctx);
    EXPECT_EQ(fileText(target), "an earlier export");
    EXPECT_EQ(PdfExportContext_save(pc, u), 0);
    EXPECT_EQ(fileText(target).substr(0, 9), "%PDF-1.4\n");
    Url_destroy(u);
    PdfExportContext_destroy(pc);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  });
  EXPECT_EQ(shell("ls " + dir), "out.pdf\n");
  shell("rm -rf " + dir);
}

} // namespace
