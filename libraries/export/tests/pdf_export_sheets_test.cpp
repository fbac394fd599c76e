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

#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/export/pdf_export.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/word/ole/ole.h"

namespace {

std::string shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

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
// 2 very hidden, text of A1): a font, the 16 cell formats every workbook
// has, the sheet records, then each sheet with its one cell.
struct Sheet {
  const char *name;
  uint8_t visibility;
  const char *a1;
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
    Bytes label;
    put16(label, 0), put16(label, 0), put16(label, 15), put16(label, (uint32_t)strlen(sheets[i].a1));
    label.push_back(0);
    text(label, sheets[i].a1);
    record(s, 0x0204, label);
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
