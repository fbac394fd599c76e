// A translated .docx document laid out and drawn: the pages it makes and,
// with KELDA_DOCX_PNG set to a path prefix, a PNG of each page to look at.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/files/file.h"
#include "libraries/layout/layout.h"
#include "libraries/streams/file_zip.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/render/layout_objects.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

class DocxDraw : public FlowTest {
 protected:
  // Reads the .docx at path into doc under root: the reader's result, or -1
  // when the file does not open.
  int translate(Edr *doc, Edr_Obj root, const std::string &path) {
    uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
    Url *u = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    if (u == nullptr) return -1;
    File *file = nullptr;
    int err = File_open(u, File_Mode_Read, &file, nullptr, ctx);
    Url_destroy(u);
    if (err != 0) return -1;
    Ooxml_Context *ooxml = nullptr;
    if (Ooxml_Context_create(ctx, file, doc, root, &ooxml) != 0) {
      File_close(file);
      return -1;
    }
    err = Wordml_translateDoc(ooxml);
    Ooxml_Context_destroy(ooxml);
    File_close(file);
    return err;
  }
};

TEST_F(DocxDraw, CorpusDocumentsLayOutIntoPages) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  for (const char *name : {"tbl-having-applied-style.docx", "Numbering.docx", "sample.docx"}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/" + name;
      EXPECT_EQ(translate(doc, root, path), 0) << name;
      ASSERT_EQ(FlowDoc_layout(doc), 0) << name;
      int32_t pages = 0;
      Edr_Layout_countPages(doc, &pages);
      EXPECT_GE(pages, 1) << name;
      std::string text = FlowDump_text(doc);
      EXPECT_NE(text.find_first_not_of(" \n-"), std::string::npos) << name;
      const char *png = getenv("KELDA_DOCX_PNG");
      if (png != nullptr)
        for (int32_t i = 0; i < pages && i < 2; i++)
          EXPECT_EQ(FlowDraw_page(ctx, doc, i, (std::string(png) + name + std::to_string(i) + ".png").c_str()), 0);
    });
  }
}

namespace {

// The pages as each layout pass the manager ran left them.
std::vector<std::string> pagesOfPasses;

int layOutAndNote(Edr *doc, const Layout_RestartRequest *request) {
  int err = Layout_walkEdr(doc, request);
  pagesOfPasses.push_back(FlowDump_pages(doc));
  return err;
}

// The lines of the first section's page index in a dump of the pages.
std::string pageOf(const std::string &dump, int index) {
  size_t at = dump.find("page 0." + std::to_string(index) + " ");
  if (at == std::string::npos) return "";
  size_t end = dump.find("\npage ", at);
  return dump.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

} // namespace

// A long table shown while it is read has its first page laid out before
// its last rows are read, and that page is the one the one pass (a
// document not shown while it loads) places; once read, every page is.
// The table has cells merged down (one held open over the first page's
// end), a nested table and cells of two paragraphs; a paragraph follows it.
TEST_F(DocxDraw, ALongTableLaidOutWhileItIsReadPlacesWhatTheOnePassPlaces) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  auto cellOf = [](const std::string &text, const std::string &props = "") {
    return "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/>" + props + "</w:tcPr><w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:tc>";
  };
  const std::string borders = "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/>"
                              "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
                              "</w:tblBorders>";
  auto open = [&](int columns) {
    std::string t = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/>" + borders + "</w:tblPr><w:tblGrid>";
    for (int c = 0; c < columns; c++) t += "<w:gridCol w:w=\"2000\"/>";
    return t + "</w:tblGrid>";
  };
  std::string body = "<w:p><w:r><w:t>before the table</w:t></w:r></w:p>" + open(3);
  const int Rows = 240;
  for (int r = 1; r <= Rows; r++) {
    std::string name = "r" + std::to_string(r);
    std::string merge = r % 9 == 1 ? "<w:vMerge w:val=\"restart\"/>" : r % 9 == 2 ? "<w:vMerge/>" : "";
    if (r >= 20 && r <= 40) merge = r == 20 ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>";
    std::string middle = cellOf(name + "b");
    if (r % 25 == 7)
      middle = "<w:tc>" + open(2) + "<w:tr>" + cellOf("in") + cellOf("side") + "</w:tr></w:tbl><w:p/></w:tc>";
    else if (r % 4 == 0)
      middle = "<w:tc><w:p><w:r><w:t>" + name + "b</w:t></w:r></w:p><w:p><w:r><w:t>more</w:t></w:r></w:p></w:tc>";
    body += "<w:tr>" + cellOf(merge == "<w:vMerge/>" ? "" : name + "a", merge) + middle +
            cellOf(r == Rows ? "LASTROW" : name + "c") + "</w:tr>";
  }
  body += "</w:tbl><w:p><w:r><w:t>after the table</w:t></w:r></w:p><w:sectPr><w:pgSz w:w=\"8000\" w:h=\"8000\"/>"
          "<w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\"/></w:sectPr>";
  char folder[] = "/tmp/kelda-docx-table-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  Spit(dir + "/document.xml", std::string("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                                          "2006/main\"><w:body>") + body + "</w:body></w:document>");
  Spit(dir + "/make.py",
       "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1] + '/t.docx', 'w', zipfile.ZIP_DEFLATED)\n"
       "z.writestr('[Content_Types].xml', '<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>')\n"
       "z.writestr('_rels/.rels', '<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "officeDocument\" Target=\"word/document.xml\"/></Relationships>')\n"
       "z.write(sys.argv[1] + '/document.xml', 'word/document.xml')\nz.close()\n");
  RunCommand("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "'");
  static const Edr_DocManager_LayoutFns layOut = {
      .walk = layOutAndNote,
      .applyMutation = Layout_Mutation_apply,
      .releaseMutation = Layout_Mutation_release,
      .isLaidOut = Edr_Layout_isLaidOut,
      .pruneSections = Edr_Layout_pruneSections,
  };
  // The manager's passes run as jobs of the worker pool.
  run([&] { ASSERT_EQ(Worker_initialise(ctx), 0); });
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &layOut), 0);
  std::string pages[2];
  std::vector<std::string> whileRead;
  for (int shown = 0; shown < 2; shown++) {
    pagesOfPasses.clear();
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      if (!shown) doc->forThumbnail = 1;
      ASSERT_EQ(Edr_Display_registerUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr), 0);
      EXPECT_EQ(translate(doc, root, dir + "/t.docx"), 0);
      if (shown) whileRead = pagesOfPasses;
      Edr_Display_deregisterUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr);
      doc->forThumbnail = 0;
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      pages[shown] = FlowDump_pages(doc);
    });
  }
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, nullptr), 0);
  run([&] { Worker_finalise(ctx); });
  RunCommand("rm -rf '" + dir + "'");
  EXPECT_NE(pages[0].find("LASTROW"), std::string::npos);
  EXPECT_NE(pages[0].find("after the table"), std::string::npos);
  EXPECT_NE(pageOf(pages[0], 3), "") << "the table fills pages";
  EXPECT_TRUE(pages[1] == pages[0]) << "every page is the one pass's";
  ASSERT_FALSE(whileRead.empty()) << "no pass while the table was read";
  EXPECT_EQ(whileRead[0].find("LASTROW"), std::string::npos) << "the first pass came once the table had ended";
  // The pages the first pass finished (all but its last) are the one pass's.
  int finished = 0;
  while (pageOf(whileRead[0], finished + 1) != "") finished++;
  EXPECT_GE(finished, 1);
  for (int i = 0; i < finished; i++)
    EXPECT_EQ(pageOf(whileRead[0], i), pageOf(pages[0], i)) << "page " << i << " shown early is the one pass's";
}

// Documents whose pictures are DrawingML drawings: each picture becomes a
// picture group holding a decoded image, and the pages draw.
TEST_F(DocxDraw, PictureDocumentsDrawTheirImages) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  for (const char *name : {"drawing.docx", "VariousPictures.docx", "having-images.docx", "WithGIF.docx"}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/" + name;
      EXPECT_EQ(translate(doc, root, path), 0) << name;
      ASSERT_EQ(FlowDoc_layout(doc), 0) << name;
      int32_t pages = 0;
      Edr_Layout_countPages(doc, &pages);
      EXPECT_GE(pages, 1) << name;
      const char *png = getenv("KELDA_DOCX_PNG");
      if (png != nullptr) {
        for (int32_t i = 0; i < pages && i < 3; i++)
          EXPECT_EQ(FlowDraw_page(ctx, doc, i, (std::string(png) + name + std::to_string(i) + ".png").c_str()), 0);
      }
    });
  }
}

} // namespace

namespace {

// Colour style objects of the subtree whose colour is rgba (0xRRGGBBAA).
int countColour(Edr_Obj obj, int32_t type, uint32_t rgba) {
  if (Edr_getObjectType(obj) == Edr_ObjectType_Style) {
    const Edr_Style_Property *p = Edr_getStyleData(obj);
    if (p->type != type) return 0;
    Edr_Style_Color c;
    memcpy(&c, Edr_Style_getPropertyColor(p), 4);
    return Edr_Style_Color_getRgba(&c) == rgba ? 1 : 0;
  }
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return 0;
  int n = 0;
  for (Edr_Obj c = Edr_getGroupData(obj)->first; c != nullptr; c = c->next) n += countColour(c, type, rgba);
  return n;
}

// The first group of the subtree whose inline rule has property type.
Edr_Obj findInline(Edr_Obj obj, int32_t type) {
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return nullptr;
  Edr_GroupOptional *o = Edr_getGroupData(obj)->optional;
  if (o != nullptr && Edr_StyleRule_getProperty(o->inlineStyleRule, type) != nullptr) return obj;
  for (Edr_Obj c = Edr_getGroupData(obj)->first; c != nullptr; c = c->next)
    if (Edr_Obj found = findInline(c, type)) return found;
  return nullptr;
}

} // namespace

// VML pictures through the .docx reader: the horizontal rules of
// drawing.docx keep their fill colours, the text box of the calendar
// document holds its text in a box of the shape's size, and its tiled
// page background becomes a fill image of the section.
class DocxVml : public DocxDraw {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    run([&] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerZipFss), 0);
    });
  }
  void TearDown() override {
    run([&] {
      Fs_finalise(ctx, Fs_Systems_registerZipFss);
    });
    FlowTest::TearDown();
  }
};

TEST_F(DocxVml, PicturesAndPageBackgrounds) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  for (const char *name : {"drawing.docx", "bib-chernigovka.netdo.ru_download_docs_17459.docx"}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/" + name;
      EXPECT_EQ(translate(doc, root, path), 0) << name;
      if (std::string(name) == "drawing.docx") {
        EXPECT_EQ(countColour(root, Edr_StyleP_Color, 0xACA899FF), 2);
        EXPECT_EQ(countColour(root, Edr_StyleP_Color, 0xE5E5E5FF), 3);
      } else {
        Edr_Obj box = findInline(root, Edr_StyleP_KeldaTextBoxVerticalAlignment);
        Edr_Obj sized = findInline(root, Edr_StyleP_Width);
        ASSERT_NE(sized, nullptr);
        EXPECT_EQ(box, nullptr); // the host's text box, not a plain-text one
        // 475.45pt less the default insets of 0.1 inch each side.
        const Edr_Style_Property *w = Edr_StyleRule_getProperty(Edr_getGroupData(sized)->optional->inlineStyleRule,
                                                                Edr_StyleP_Width);
        EXPECT_NEAR(Edr_Style_getPropertyLength(w), 475.45 / 72 * 65536 - 2 * 6553, 4);
      }
      ASSERT_EQ(FlowDoc_layout(doc), 0) << name;
      if (std::string(name) != "drawing.docx") EXPECT_NE(FlowDump_text(doc).find("2017"), std::string::npos);
      int32_t pages = 0;
      Edr_Layout_countPages(doc, &pages);
      EXPECT_GE(pages, 1) << name;
      const char *png = getenv("KELDA_DOCX_PNG");
      if (png != nullptr) {
        for (int32_t i = 0; i < pages && i < 2; i++)
          EXPECT_EQ(FlowDraw_page(ctx, doc, i, (std::string(png) + "vml-" + name + std::to_string(i) + ".png").c_str()), 0);
      }
    });
  }
}

namespace {

// The numbers of a document's lists stand where their levels put them: at
// the first line's start, the text after each at the hanging indent, or,
// for a number that reaches past it, at the next default stop (every 708
// twips from the margin here); all in points from the page's left edge.
TEST_F(DocxDraw, ListNumbersStandInTheirHangingIndents) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/Numbering.docx";
    EXPECT_EQ(translate(doc, root, path), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    // Each line's texts with their left edges.
    std::vector<FlowPages_Line> lines = FlowPages_textLines(doc);
    struct Line {
      const char *number;
      double numberX;
      const char *text;
      double textX;
    } want[] = {
        {"1.", 88.85, "Level1", 106.85},       {"a.", 124.85, "Level2", 142.85},
        {"i.", 164.35, "Level3", 178.85}, // right-aligned: it ends at 169.85      {"1.", 70.85, "Level1", 88.85},
        {"1.1.", 88.85, "Level2", 110.45},     {"1.1.1.", 106.85, "  Level3", 141.65},
        {"NEW-1-FORMAT", 70.85, "Level1", 177.05}, {"a)", 88.85, "Level2", 106.85},
        {"3.", 70.85, "Three", 88.85},
    };
    size_t at = 0;
    for (const Line &w : want) {
      SCOPED_TRACE(w.number);
      bool found = false;
      for (; at < lines.size() && !found; at++) {
        double numberX = -1, textX = -1;
        for (const auto &t : lines[at]) {
          if (t.first == w.number) numberX = t.second;
          if (t.first == w.text) textX = t.second;
        }
        if (numberX < 0 || textX < 0) continue;
        found = true;
        EXPECT_NEAR(numberX, w.numberX, 0.05);
        EXPECT_NEAR(textX, w.textX, 0.05);
      }
      EXPECT_TRUE(found) << w.text;
    }
  });
}

const char *kInlineNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";

// Pictures inline in the text of a letter-sized page with one-inch margins.
class DocxInline : public DocxDraw {
protected:
  // Lays out a package whose body holds paragraph (a w:p), a 2 x 2 PNG as
  // relationship rId9 and, when given, the numbering part's w:abstractNum
  // and w:num elements, and returns the pages' dump.
  std::string layOut(const std::string &paragraph, const std::string &numbering = "") {
    char tmpl[] = "/tmp/kelda-docx-inline-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return "";
    std::string dir = tmpl;
    Spit(dir + "/document.xml",
         std::string("<?xml version=\"1.0\"?><w:document ") + kInlineNamespaces + "><w:body>" + paragraph +
             "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
             "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>"
             "</w:body></w:document>");
    Spit(dir + "/numbering.xml",
         std::string("<?xml version=\"1.0\"?><w:numbering ") + kInlineNamespaces + ">" + numbering + "</w:numbering>");
    const std::string script =
        "import sys,zipfile,zlib,struct\n"
        "d=sys.argv[1]\n"
        "def chunk(t,b): return struct.pack('>I',len(b))+t+b+struct.pack('>I',zlib.crc32(t+b))\n"
        "png=b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',2,2,8,2,0,0,0))+"
        "chunk(b'IDAT',zlib.compress(b'\\x00'+b'\\xff\\x00\\x00'*2+b'\\x00'+b'\\x00\\x00\\xff'*2))+chunk(b'IEND',b'')\n"
        "z=zipfile.ZipFile(d+'/p.docx','w',zipfile.ZIP_DEFLATED)\n"
        "z.writestr('[Content_Types].xml','<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-"
        "package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Default "
        "Extension=\"png\" ContentType=\"image/png\"/><Override PartName=\"/word/document.xml\" ContentType="
        "\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override "
        "PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
        "wordprocessingml.numbering+xml\"/></Types>')\n"
        "z.writestr('_rels/.rels','<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>')\n"
        "z.writestr('word/_rels/document.xml.rels','<?xml version=\"1.0\"?><Relationships xmlns=\"http://"
        "schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId9\" Type=\"http://"
        "schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/p.png\"/>"
        "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "numbering\" Target=\"numbering.xml\"/></Relationships>')\n"
        "z.write(d+'/document.xml','word/document.xml')\n"
        "z.write(d+'/numbering.xml','word/numbering.xml')\n"
        "z.writestr('word/media/p.png',png)\n"
        "z.close()\n";
    Spit(dir + "/make.py", script);
    RunCommand("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "'");
    std::string dump;
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      EXPECT_EQ(translate(doc, root, dir + "/p.docx"), 0);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      dump = FlowDump_pages(doc);
    });
    RunCommand("rm -rf '" + dir + "'");
    return dump;
  }
};

// A text run's x, the baseline of its line in a pages' dump (points, y
// upwards from the page top) and, when asked, its width; false when the
// text is not there.
bool runPlace(const std::string &dump, const char *text, double *x, double *y, double *width = nullptr) {
  double line = 1;
  size_t at = 0;
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    std::string l = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? dump.size() : end + 1;
    if (l.rfind(" line ", 0) == 0) line = atof(l.c_str() + 6);
    if (l.rfind("  text ", 0) == 0 && l.find(std::string("\"") + text + "\"") != std::string::npos) {
      *x = atof(l.c_str() + 7);
      *y = line;
      size_t w = l.find(" w ");
      if (width != nullptr) *width = w != std::string::npos ? atof(l.c_str() + w + 3) : 0;
      return true;
    }
  }
  return false;
}

std::string drawingRun(int id) {
  std::string n = std::to_string(id);
  return "<w:r><w:drawing><wp:inline><wp:extent cx=\"3657600\" cy=\"1828800\"/><wp:docPr id=\"" + n +
         "\" name=\"P\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + n + "\" name=\"p\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
         "<a:blip r:embed=\"rId9\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
         "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"3657600\" cy=\"1828800\"/></a:xfrm><a:prstGeom prst=\"rect\"/>"
         "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// Inline DrawingML pictures are pieces of their lines: "Before", two
// pictures four inches wide and two tall, and "After" in a 6.5-inch column
// make two lines, the first as tall as a picture, the second starting with
// the picture that did not fit and going on with "After" beside it.
TEST_F(DocxInline, DrawingsFlowInTheirLines) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  std::string dump = layOut("<w:p><w:r><w:t>Before</w:t></w:r>" + drawingRun(1) + drawingRun(2) +
                            "<w:r><w:t>After</w:t></w:r></w:p>");
  double bx = 0, by = 0, ax = 0, ay = 0;
  ASSERT_TRUE(runPlace(dump, "Before", &bx, &by)) << dump;
  ASSERT_TRUE(runPlace(dump, "After", &ax, &ay)) << dump;
  EXPECT_NEAR(bx, 72, 0.5);
  // The first line holds a two-inch-tall picture: its baseline at least
  // 144pt below the top margin.
  EXPECT_LT(by, -72 - 144);
  // "After" follows the second picture on the next line, 288pt in.
  EXPECT_NEAR(ax, 72 + 288, 1);
  EXPECT_LT(ay, by - 144);
  EXPECT_GT(ay, -792 + 72);
}

// An inline VML shape (no position in its style) is a piece of its line
// too, whether it holds a bitmap or nothing drawable: the text after it
// goes on beside it on the same line.
TEST_F(DocxInline, VmlShapesFlowInTheirLines) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  for (const char *inner : {"<v:imagedata r:id=\"rId9\" o:title=\"\"/>", ""}) {
    std::string dump = layOut(std::string("<w:p><w:r><w:t>Before</w:t></w:r><w:r><w:pict><v:shape id=\"s1\" "
                                          "style=\"width:90pt;height:60pt\">") +
                              inner + "</v:shape></w:pict></w:r><w:r><w:t>After</w:t></w:r></w:p>");
    double bx = 0, by = 0, ax = 0, ay = 0, bw = 0;
    ASSERT_TRUE(runPlace(dump, "Before", &bx, &by, &bw)) << dump;
    ASSERT_TRUE(runPlace(dump, "After", &ax, &ay)) << dump;
    EXPECT_EQ(ay, by) << inner;
    EXPECT_LE(by, -72 - 60) << inner; // the line as tall as the shape
    EXPECT_NEAR(ax, bx + bw + 90, 1) << inner;
  }
}

// A list level's number alignment (w:lvlJc) places its number on the
// first line's start (an inch and a half in from the page's edge here) by
// its start, its middle or its end; the text after its TAB starts at the
// two-inch indent whatever the alignment.
TEST_F(DocxInline, ListNumbersAlignAsTheirLevelsSay) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  std::string numbering, body;
  const char *aligns[] = {"left", "center", "right"};
  for (int i = 0; i < 3; i++) {
    std::string n = std::to_string(i + 1);
    numbering += "<w:abstractNum w:abstractNumId=\"" + n + "\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"" +
                 std::to_string(7 * (i + 1)) + "\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
                 "<w:lvlJc w:val=\"" + aligns[i] + "\"/><w:pPr><w:ind w:left=\"1440\" w:hanging=\"720\"/></w:pPr>"
                 "</w:lvl></w:abstractNum>";
  }
  for (int i = 0; i < 3; i++)
    numbering += "<w:num w:numId=\"" + std::to_string(i + 1) + "\"><w:abstractNumId w:val=\"" +
                 std::to_string(i + 1) + "\"/></w:num>";
  for (int i = 0; i < 3; i++)
    body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(i + 1) +
            "\"/></w:numPr></w:pPr><w:r><w:t>Item" + std::to_string(i) + "</w:t></w:r></w:p>";
  std::string dump = layOut(body, numbering);
  const char *numbers[] = {"7.", "14.", "21."};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(aligns[i]);
    double nx = 0, ny = 0, nw = 0, tx = 0, ty = 0;
    ASSERT_TRUE(runPlace(dump, numbers[i], &nx, &ny, &nw)) << dump;
    ASSERT_TRUE(runPlace(dump, ("Item" + std::to_string(i)).c_str(), &tx, &ty)) << dump;
    EXPECT_GT(nw, 5);
    double at = i == 0 ? nx : i == 1 ? nx + nw / 2 : nx + nw;
    EXPECT_NEAR(at, 108, 0.1) << dump;
    EXPECT_NEAR(tx, 144, 0.1) << dump;
    EXPECT_EQ(ny, ty);
  }
}

} // namespace
