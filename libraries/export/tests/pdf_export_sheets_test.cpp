// A binary workbook whose first sheet is hidden, read by its reader, laid
// out and exported to PDF: the hidden sheet lays out no page, and the
// export writes the visible sheet's page with its text (read back with
// poppler's pdftotext when it is installed).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/export/pdf_export.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/streams/ole/ole.h"

namespace {

std::string shell(const std::string &cmd) { return KeldaTest_runTool(cmd); }

using Bytes = std::vector<uint8_t>;

void put16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void record(Bytes &s, uint16_t type, const Bytes &body) {
  put16(s, type);
  put16(s, (uint32_t)body.size());
  s.insert(s.end(), body.begin(), body.end());
}
void text(Bytes &b, const std::string &t) { b.insert(b.end(), t.begin(), t.end()); }
Bytes bof(uint16_t type) {
  Bytes b;
  put16(b, 0x0600);
  put16(b, type);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  return b;
}

// The "Workbook" stream of sheets (name, visibility 0 visible / 1 hidden /
// 2 very hidden, text of A1 and, when given, of A3): a font, the 16 cell
// formats every workbook has, the sheet records, then each sheet with its
// cells.
struct Sheet {
  const char *name;
  uint8_t visibility;
  const char *a1;
  const char *a3 = nullptr;
};
Bytes workbook(const std::vector<Sheet> &sheets) {
  Bytes s;
  record(s, 0x0809, bof(5));
  Bytes font;
  put16(font, 200), put16(font, 0), put16(font, 0x7FFF), put16(font, 400), put16(font, 0), put32(font, 0);
  font.push_back(5), font.push_back(0);
  text(font, "Arial");
  record(s, 0x0031, font);
  for (int i = 0; i < 16; i++) {
    Bytes xf;
    put16(xf, 0), put16(xf, 0), put16(xf, i < 15 ? 0xFFF5 : 0x0001);
    put16(xf, 0x20), put32(xf, 0), put32(xf, 0), put16(xf, 0), put16(xf, 0x20C0);
    record(s, 0x00E0, xf);
  }
  std::vector<size_t> at;
  for (const Sheet &sh : sheets) {
    Bytes b;
    put32(b, 0); // set below
    b.push_back(sh.visibility), b.push_back(0);
    b.push_back((uint8_t)strlen(sh.name)), b.push_back(0);
    text(b, sh.name);
    at.push_back(s.size() + 4);
    record(s, 0x0085, b);
  }
  record(s, 0x000A, {});
  for (size_t i = 0; i < sheets.size(); i++) {
    uint32_t offset = (uint32_t)s.size();
    for (int k = 0; k < 4; k++) s[at[i] + k] = (uint8_t)(offset >> (8 * k));
    record(s, 0x0809, bof(0x10));
    for (int row : {0, 2}) {
      const char *t = row == 0 ? sheets[i].a1 : sheets[i].a3;
      if (t == nullptr) continue;
      Bytes label;
      put16(label, (uint32_t)row), put16(label, 0), put16(label, 15), put16(label, (uint32_t)strlen(t));
      label.push_back(0);
      text(label, t);
      record(s, 0x0204, label);
    }
    record(s, 0x000A, {});
  }
  return s;
}

class PdfExportSheets : public FlowTest {
protected:
  std::string dir;
  void SetUp() override {
    FlowTest::SetUp();
    char tmpl[] = "/tmp/kelda_pdf_sheets_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    if (!dir.empty()) shell("rm -rf '" + dir + "'");
    FlowTest::TearDown();
  }
};

} // namespace

// Sheet "Secret" hidden, "Shown" visible, "Buried" very hidden: one page,
// of the second section, and its export holds the shown sheet's text only.
TEST_F(PdfExportSheets, AWorkbooksHiddenFirstSheetIsNoPageAndTheVisibleOneExports) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  std::string book = dir + "/hidden.xls", pdf = dir + "/hidden.pdf";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Url *url = privateUrl("file://root" + book);
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Ole_docFile_create(url, &file, ctx), 0);
    Ole_stream *stream = nullptr;
    Bytes bytes = workbook({{"Secret", 1, "HiddenText"}, {"Shown", 0, "VisibleText"}, {"Buried", 2, "BuriedText"}});
    ASSERT_EQ(Ole_stream_createByName(file, &stream, 0, (const uint16_t *)u"Workbook"), 0);
    ASSERT_EQ(Ole_stream_writeGeneric(stream, bytes.data(), (uint32_t)bytes.size()), 0);
    ASSERT_EQ(Ole_docFile_sync(file), 0);
    ASSERT_EQ(Ole_docFile_close(&file), 0);
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Url_destroy(url);
    EXPECT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
    Ole_docFile_close(&file);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    int32_t count = 0, section = -1, page = -1;
    ASSERT_EQ(Edr_Layout_countPages(doc, &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(Edr_Layout_getSectionAndPage(&section, &page, doc, 0), 0);
    EXPECT_EQ(section, 1);
    EXPECT_EQ(page, 0);
    const int32_t first[] = {1};
    Url *target = privateUrl("file://root" + pdf);
    EXPECT_EQ(PdfExport_export(doc, target, 0, (intptr_t)first, 1), 0);
    Url_destroy(target);
  });
  ASSERT_EQ(access(pdf.c_str(), R_OK), 0);
  if (system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils missing";
  std::string got = shell("pdftotext '" + pdf + "' - 2>/dev/null");
  EXPECT_NE(got.find("VisibleText"), std::string::npos) << got;
  EXPECT_EQ(got.find("HiddenText"), std::string::npos) << got;
  EXPECT_EQ(got.find("BuriedText"), std::string::npos) << got;
}

// A1's text runs on across B1 and C1 (A3's fits its cell): the exported
// page, drawn by poppler's pdftoppm, has the grid line right of A down
// row 3 and not through A1's text, as the screen leaves it out; the lines
// elsewhere stay.
TEST_F(PdfExportSheets, GridLinesStopWhereTextSpillsOverThem) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  std::string book = dir + "/spill.xls", pdf = dir + "/spill.pdf";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Url *url = privateUrl("file://root" + book);
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Ole_docFile_create(url, &file, ctx), 0);
    Ole_stream *stream = nullptr;
    Sheet sheet = {"Spill", 0, "AVeryLongHeadingThatRunsOnAcrossTwoMoreCells", "Fits"};
    Bytes bytes = workbook({sheet});
    ASSERT_EQ(Ole_stream_createByName(file, &stream, 0, (const uint16_t *)u"Workbook"), 0);
    ASSERT_EQ(Ole_stream_writeGeneric(stream, bytes.data(), (uint32_t)bytes.size()), 0);
    ASSERT_EQ(Ole_docFile_sync(file), 0);
    ASSERT_EQ(Ole_docFile_close(&file), 0);
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Url_destroy(url);
    EXPECT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
    Ole_docFile_close(&file);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    const int32_t sections[] = {1};
    Url *target = privateUrl("file://root" + pdf);
    EXPECT_EQ(PdfExport_export(doc, target, 0, (intptr_t)sections, 1), 0);
    Url_destroy(target);
  });
  ASSERT_EQ(access(pdf.c_str(), R_OK), 0);
  if (system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils missing";
  std::string png = dir + "/spill";
  ASSERT_EQ(system(("pdftoppm -r 100 -gray -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
  // The grey picture (binary PGM, 8 bits).
  FILE *f = fopen((png + ".pgm").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int w = 0, h = 0, most = 0;
  ASSERT_EQ(fscanf(f, "P5 %d %d %d", &w, &h, &most), 3);
  fgetc(f);
  ASSERT_TRUE(w > 0 && h > 0 && most == 255);
  std::vector<uint8_t> grey((size_t)w * h);
  ASSERT_EQ(fread(grey.data(), 1, grey.size(), f), grey.size());
  fclose(f);
  auto dark = [&](int x, int y) { return grey[(size_t)y * w + x] < 220; };
  // The horizontal grid lines: rows dark across half the page or more.
  std::vector<int> lines;
  for (int y = 0; y < h; y++) {
    int n = 0;
    for (int x = 0; x < w; x++) n += dark(x, y);
    if (n * 2 >= w && (lines.empty() || y > lines.back() + 1)) lines.push_back(y);
  }
  ASSERT_GE(lines.size(), 4u);
  // The vertical lines that cross a row's band from top to bottom (a line
  // under a glyph stays dark all the way down; a glyph alone does not).
  auto whole = [&](int x, int top, int bottom) {
    for (int y = top + 2; y <= bottom - 2; y++)
      if (!dark(x, y)) return false;
    return true;
  };
  std::vector<int> below; // the lines across row 3, by their left column
  for (int x = 0; x < w; x++)
    if (whole(x, lines[2], lines[3]) && (below.empty() || x > below.back() + 2)) below.push_back(x);
  ASSERT_GE(below.size(), 7u);
  std::vector<int> missing; // the indices of those not across row 1
  for (size_t i = 0; i < below.size(); i++)
    if (!whole(below[i], lines[0], lines[1]) && !whole(below[i] + 1, lines[0], lines[1])) missing.push_back((int)i);
  // A1's text runs across the lines right of A, B, C and D; the sheet's
  // edge and the lines beyond the text stay.
  EXPECT_EQ(missing, (std::vector<int>{1, 2, 3, 4}));
}
