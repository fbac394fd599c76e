// Corpus documents of the built readers, opened by the viewer process as an
// application opens them, with their first page exported to PDF through the
// document's save job: the export reports done, the file passes qpdf's
// check without warnings, has one page that poppler reads without a
// complaint, gives back the page's words through pdftotext and holds its
// pictures. With KELDA_VIEW_PNG naming a folder, each exported page is also
// rendered there by pdftoppm for a person to look at.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/open_harness.h"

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

bool have(const char *tool) {
  return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A file, words its first page shows and the pictures on it.
struct Case {
  const char *file;
  const char *words[3];
  int pictures;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.file; }

// The report's Hangul is drawn in a font without it, on the screen as in
// the file, so only its Latin text and numbers come back. A PDF's page and a
// sheet come as compact text, paths and tables.
const Case cases[] = {
    {"txt/ascii.txt", {"This is an ASCII TEST.", "uchardet", nullptr}, 0},
    {"doc/simple-table.doc", {"created using Word 97", "Cell 1,2", "This text is below the table."}, 0},
    {"hwp/basicsReport.hwp", {"200012345", "\xe2\x97\x8b\xe2\x97\x8b\xe2\x97\x8b\xe2\x97\x8b", nullptr}, 1},
    {"pdf/mixedfonts.pdf", {"Font Types", "abcdefghijklmnopqrstuvwxyz", nullptr}, 0},
    // A PDF's embedded font holds its own codes: its text comes back as Unicode.
    {"pdf/vertical.pdf", {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe3\x81\x82\xe3\x81\x84", nullptr}, 0},
    // A slide's shapes lie in nested containers.
    {"ppt/basic_test_ppt_file.ppt", {"This is a test title", "This is a test subtitle", nullptr}, 0},
    {"pptx/SampleShow.pptx", {"Title of the first slide", "This bit is in italic green", nullptr}, 0},
    {"xls/Formate.xls", {"Huber", "Mittag", nullptr}, 0},
    {"png/basi2c08.png", {nullptr}, 1},
};

// Exports source's first page (in mode) through the viewer process to a
// temporary file, checks the load, the process's end and the export, and
// that the file passes qpdf's check and has one page; the file's path
// ("" when the run could not start).
std::string exportOnePage(const std::string &source, int mode) {
  char tmpl[] = "/tmp/kelda_corpus_pdf_XXXXXX";
  int fd = mkstemp(tmpl);
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  close(fd);
  std::string pdf = tmpl;
  OpenHarness_Options options;
  options.exportPdf = pdf;
  options.exportMode = mode;
  OpenHarness_Result r = OpenHarness_open(source, options);
  EXPECT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  EXPECT_EQ(r.exportResult, 0) << r.output;
  std::string check = shell("qpdf --check " + pdf + " 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  std::string info = shell("pdfinfo " + pdf + " 2>&1");
  size_t at = info.find("Pages:");
  EXPECT_EQ(at == std::string::npos ? -1 : atoi(info.c_str() + at + 6), 1) << info;
  return pdf;
}

class PdfExportCorpus : public ::testing::TestWithParam<Case> {};

TEST_P(PdfExportCorpus, FirstPageExportsCleanWithItsWords) {
  const Case &c = GetParam();
  std::string source = std::string(KELDA_CORPUS_DIR) + "/" + c.file;
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus file " << source;
  if (!have("qpdf") || !have("pdfinfo") || !have("pdftotext") || !have("pdfimages"))
    GTEST_SKIP() << "qpdf or poppler-utils missing";
  std::string pdf = exportOnePage(source, 0);
  if (HasFatalFailure() || pdf.empty()) return;
  std::string complaints = shell("pdftotext " + pdf + " /dev/null 2>&1");
  EXPECT_EQ(complaints, "");
  std::string text = shell("pdftotext -layout " + pdf + " - 2>/dev/null");
  // pdftotext's layout mode may widen spaces: compare with runs of spaces as one.
  std::string squeezed;
  for (char ch : text) {
    if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
  }
  for (const char *word : c.words) {
    if (word == nullptr) continue;
    EXPECT_NE(squeezed.find(word), std::string::npos) << word << " in:\n" << text;
  }

  // pdfimages lists two header lines, then a line per picture or mask.
  std::string list = shell("pdfimages -list " + pdf + " 2>&1");
  int pictures = (int)std::count(list.begin(), list.end(), '\n') - 2;
  if (c.pictures > 0) {
    EXPECT_GE(pictures, c.pictures) << list;
  } else {
    EXPECT_EQ(pictures, 0) << list;
  }

  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::string name = std::string(c.file);
    name = name.substr(name.find('/') + 1);
    shell("pdftoppm -r 96 -png -singlefile " + pdf + " " + keep + "/" + name + ".pdf");
  }
  unlink(pdf.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, PdfExportCorpus, ::testing::ValuesIn(cases), [](const auto &info) {
  std::string name;
  for (const char *p = info.param.file; *p; p++) name += isalnum((unsigned char)*p) ? *p : '_';
  return name;
});

// Pictures in picture mode: the page is the picture, written once without
// a soft mask, at the pixel size of its file (read here from the PNG
// header: width and height are the big-endian words at bytes 16 and 20).
class PdfExportPictureMode : public ::testing::TestWithParam<const char *> {};

TEST_P(PdfExportPictureMode, APageOfThePicture) {
  std::string source = std::string(KELDA_CORPUS_DIR) + "/png/" + GetParam();
  FILE *png = fopen(source.c_str(), "rb");
  if (png == nullptr) GTEST_SKIP() << "no corpus file " << source;
  unsigned char head[24] = {};
  size_t got = fread(head, 1, sizeof head, png);
  fclose(png);
  ASSERT_EQ(got, sizeof head);
  auto word = [&](int at) {
    return (long)head[at] << 24 | (long)head[at + 1] << 16 | (long)head[at + 2] << 8 | head[at + 3];
  };
  long width = word(16), height = word(20);
  if (!have("qpdf") || !have("pdfinfo") || !have("pdfimages"))
    GTEST_SKIP() << "qpdf or poppler-utils missing";
  std::string pdf = exportOnePage(source, 1);
  if (pdf.empty()) return;
  // pdfimages: two header lines, then "page num type width height ...".
  std::string list = shell("pdfimages -list " + pdf + " 2>&1");
  EXPECT_EQ((int)std::count(list.begin(), list.end(), '\n') - 2, 1) << list;
  std::string row = list.substr(list.rfind('\n', list.size() - 2) + 1);
  int page = 0, num = 0;
  char type[16] = {};
  long w = 0, h = 0;
  ASSERT_EQ(sscanf(row.c_str(), "%d %d %15s %ld %ld", &page, &num, type, &w, &h), 5) << list;
  EXPECT_STREQ(type, "image");
  EXPECT_EQ(w, width) << list;
  EXPECT_EQ(h, height) << list;
  unlink(pdf.c_str());
}

// Grey, palette, alpha and sixteen-bit pictures, one interlaced.
INSTANTIATE_TEST_SUITE_P(Pictures, PdfExportPictureMode,
                         ::testing::Values("basn0g16.png", "basn3p08.png", "basn6a16.png",
                                           "basi2c08.png", "tbbn3p08.png"),
                         [](const auto &info) {
                           std::string name;
                           for (const char *p = info.param; *p; p++)
                             name += isalnum((unsigned char)*p) ? *p : '_';
                           return name;
                         });

} // namespace
