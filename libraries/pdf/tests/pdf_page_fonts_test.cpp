// The page font manager over a real document and embedded fonts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/pdf/pdf_page_fonts.h"
#include "libraries/pdf/tests/pdf_fixture.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustrdict.h"

// (A named namespace keeps this file out of the test batches.)
namespace pdfpagefonts {

using namespace pdftest;

const char *const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class PdfPageFonts : public EdrTest {};

TEST_F(PdfPageFonts, FontsStayDeclaredWhileAPageUsesThem) {
  std::ifstream in(kSans, std::ios::binary);
  std::vector<char> program((std::istreambuf_iterator<char>(in)), {});
  if (program.empty()) GTEST_SKIP() << "no DejaVu Sans";
  Built b = buildPdf({catalog, "<< /Type /Font /Subtype /TrueType >>", "<< /Type /Font /Subtype /TrueType >>",
                      "<< /Type /Font /Subtype /TrueType >>"});
  bool ownFonts = false;
  run([&] {
    // The embedded-font set (without a font folder) over the file services.
    ownFonts = Fonts_slot(ctx)->fonts == nullptr;
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    ASSERT_EQ(Font_initialise_pre(ctx), 0);
  });
  withDoc([&](Edr *&doc, Edr_Obj) {
    // As the reader's agent does: the document's names start from the seeds.
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(b.bytes, &pdf, ctx, doc), 0);
    Font_Embedded *fonts[5] = {};
    for (Font_Embedded *&f : fonts)
      ASSERT_EQ(Font_Embedded_TrueType_getFont(ctx, program.data(), program.size(), (Font_Object **)&f, 62, 0), 0);
    int err = 0;
    PDFObject *a = resolve(pdf, 2, &err), *c = resolve(pdf, 4, &err);
    PDFPageManager *m = (PDFPageManager *)pdf->pageManager;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->currentPage, -1);

    // The whole-document pass declares and records nothing.
    ASSERT_EQ(PDFPageManager_addFont(pdf, a, fonts[0]), 0);
    EXPECT_EQ(doc->embeddedFontCount, 1);
    EXPECT_EQ(ArrayListPtr_size(m->entries), 0);
    PDFPageManager_removePage(pdf, 1);
    EXPECT_EQ(doc->embeddedFontCount, 1);

    // Font 3 is used by pages 3 and 4 and holds two fonts.
    PDFObject *fontDict = resolve(pdf, 3, &err);
    PDFPageManager_setCurrentPage(pdf, 3);
    ASSERT_EQ(PDFPageManager_addFont(pdf, fontDict, fonts[1]), 0);
    ASSERT_EQ(PDFPageManager_addFontPageRef(pdf, fontDict), 0);
    ASSERT_EQ(PDFPageManager_addFontPageRef(pdf, fontDict), 0); // recorded once
    PDFPageManager_setCurrentPage(pdf, 4);
    ASSERT_EQ(PDFPageManager_addFontPageRef(pdf, fontDict), 0);
    ASSERT_EQ(PDFPageManager_addFont(pdf, fontDict, fonts[2]), 0);
    // A font selected on no page: dropped by any page's clean-up.
    PDFPageManager_setCurrentPage(pdf, 5);
    ASSERT_EQ(PDFPageManager_addFont(pdf, c, fonts[3]), 0);
    // A direct dictionary is declared without being recorded.
    PDFObject direct;
    memset(&direct, 0, sizeof direct);
    direct.kind = PDFObject_Dictionary;
    ASSERT_EQ(PDFPageManager_addFont(pdf, &direct, fonts[4]), 0);
    EXPECT_EQ(PDFPageManager_addFontPageRef(pdf, &direct), 0);
    EXPECT_EQ(doc->embeddedFontCount, 5);
    ASSERT_EQ(ArrayListPtr_size(m->entries), 2);

    PDFPageManager_removePage(pdf, 3);
    EXPECT_EQ(doc->embeddedFontCount, 4); // the font of no page went
    EXPECT_EQ(ArrayListPtr_size(m->entries), 1);
    EXPECT_NE(PDFFile_findEntry(pdf, 3, 0)->cached, nullptr);
    PDFPageManager_removePage(pdf, 4);
    EXPECT_EQ(doc->embeddedFontCount, 2); // both fonts of the last page's entry
    EXPECT_EQ(ArrayListPtr_size(m->entries), 0);
    EXPECT_EQ(PDFFile_findEntry(pdf, 3, 0)->cached, nullptr); // reloaded on next use
    EXPECT_NE(resolve(pdf, 3, &err), nullptr);
    PDFFile_Close(pdf, doc);
  });
  run([&] {
    if (ownFonts) Font_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  });
}

} // namespace pdfpagefonts
