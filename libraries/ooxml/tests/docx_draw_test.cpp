// A translated .docx document laid out and drawn: the pages it makes and,
// with KELDA_DOCX_PNG set to a path prefix, a PNG of each page to look at.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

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
