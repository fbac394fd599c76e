// A translated .docx document laid out and drawn: the pages it makes and,
// with KELDA_DOCX_PNG set to a path prefix, a PNG of each page to look at.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "libraries/files/file.h"
#include "libraries/files/file_zip.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/render/layout_objects.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/edr/edr_object.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

class DocxDraw : public FlowTest {};

TEST_F(DocxDraw, CorpusDocumentsLayOutIntoPages) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  for (const char *name : {"tbl-having-applied-style.docx", "Numbering.docx", "sample.docx"}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/" + name;
      uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
      Url *u = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      ASSERT_NE(u, nullptr);
      File *file = nullptr;
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      ASSERT_EQ(Ooxml_Context_create(ctx, file, doc, root, &ooxml), 0);
      EXPECT_EQ(Wordml_translateDoc(ooxml), 0) << name;
      Ooxml_Context_destroy(ooxml);
      File_close(file);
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

// Documents whose pictures are DrawingML drawings: each picture becomes a
// picture group holding a decoded image, and the pages draw.
TEST_F(DocxDraw, PictureDocumentsDrawTheirImages) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  for (const char *name : {"drawing.docx", "VariousPictures.docx", "having-images.docx", "WithGIF.docx"}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/" + name;
      uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
      Url *u = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      ASSERT_NE(u, nullptr);
      File *file = nullptr;
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      ASSERT_EQ(Ooxml_Context_create(ctx, file, doc, root, &ooxml), 0);
      EXPECT_EQ(Wordml_translateDoc(ooxml), 0) << name;
      Ooxml_Context_destroy(ooxml);
      File_close(file);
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
class DocxVml : public FlowTest {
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
      uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
      Url *u = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      ASSERT_NE(u, nullptr);
      File *file = nullptr;
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      ASSERT_EQ(Ooxml_Context_create(ctx, file, doc, root, &ooxml), 0);
      EXPECT_EQ(Wordml_translateDoc(ooxml), 0) << name;
      Ooxml_Context_destroy(ooxml);
      File_close(file);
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
    uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
    Url *u = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    ASSERT_NE(u, nullptr);
    File *file = nullptr;
    ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
    Url_destroy(u);
    Ooxml_Context *ooxml = nullptr;
    ASSERT_EQ(Ooxml_Context_create(ctx, file, doc, root, &ooxml), 0);
    EXPECT_EQ(Wordml_translateDoc(ooxml), 0);
    Ooxml_Context_destroy(ooxml);
    File_close(file);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    // Each line's texts with their left edges.
    std::vector<std::vector<std::pair<std::string, double>>> lines;
    int32_t lineY = 0x7FFFFFFF;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind != LayoutObject_Text || (o->flags1 & Layout_Flag1_Hidden)) return;
      if (lines.empty() || o->dy != lineY) lines.emplace_back();
      lineY = o->dy;
      lines.back().push_back({FlowPages_text(o), (o->dx + o->box.x0) * 72.0 / 65536});
    });
    struct Line {
      const char *number;
      double numberX;
      const char *text;
      double textX;
    } want[] = {
        {"1.", 88.85, "Level1", 106.85},       {"a.", 124.85, "Level2", 142.85},
        {"i.", 169.85, "Level3", 178.85},      {"1.", 70.85, "Level1", 88.85},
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

} // namespace
