// Every corpus text, metafile, HWP and single-image file opened by the viewer
// process as an application opens it (start list, agent table, dispatcher,
// layout, first page drawn): the process ends cleanly for every file and
// the files the readers accept load. The counts per format are printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "libraries/network/tests/http_server.h"
#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// PDF files the reader refuses, with the reason.
bool refusedPdf(const std::string &name) {
  static const char *const pdfs[] = {
      // Encrypted with handlers or revisions the security code refuses (5973),
      // or asking for a password the test cannot give (5980).
      "V4-aes.pdf", "V4.pdf", "bad-encryption-length.pdf", "bug1782186.pdf", "c-r5-in.pdf", "issue6010_1.pdf",
      "r6-user-password.pdf", "secHandler.pdf", "enc-R3,V2,U=view,O=master.pdf", "encrypted-attachment.pdf",
      // Damaged: no header (5888), a broken table or trailer (5971), a page
      // tree whose /Count is not a number (5901).
      "bad1.pdf", "helloworld-bad.pdf", "poppler-742-0-fuzzed.pdf", "xref_command_missing.pdf",
      "GHOSTSCRIPT-698804-1-fuzzed.pdf",
  };
  return std::find(std::begin(pdfs), std::end(pdfs), name) != std::end(pdfs);
}

// Files the readers refuse by their rules, with the reason. Pictures that
// do not decode (the damaged files of the image suites) end with their
// decoder's code and are only listed.
bool refused(const std::string &format, const std::string &name) {
  if (format == "pdf") return refusedPdf(name);
  if (format == "xls") {
    // Encrypted (12808), an Excel 4 file and two damaged samples.
    static const char *const refusedXls[] = {"password.xls", "xor-encryption-abc.xls", "testEXCEL_4.xls",
                                             "poi-fuzz.xls",
                                             "clusterfuzz-testcase-minimized-POIHSSFFuzzer-6137883240824832.xls"};
    return std::find(std::begin(refusedXls), std::end(refusedXls), name) != std::end(refusedXls);
  }
  if (format == "xlsx") {
    // The strict namespaces (no agent claims them), an encrypted package,
    // an entity bomb and two damaged packages.
    static const char *const refusedXlsx[] = {"SampleSS.strict.xlsx", "protected_passtika.xlsx", "poc-xmlbomb.xlsx",
                                              "xlsx-corrupted.xlsx",
                                              "clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx"};
    return std::find(std::begin(refusedXlsx), std::end(refusedXlsx), name) != std::end(refusedXlsx);
  }
  if (format != "txt" && format != "wmf" && format != "emf" && format != "hwp" && format != "doc" && format != "ppt" &&
      format != "docx" && format != "pptx")
    return true;
  // Presentations: two whose main part is macro-enabled, which no agent
  // takes (one named .pptx), a damaged ZIP and a layout without its
  // relationships part.
  if (format == "pptx")
    return name == "act-props.pptm" || name == "keyframes.pptx" || name == "missing_rels_item.pptx" ||
           name.find("clusterfuzz") == 0;
  // OOXML: a part carrying a document type declaration (30214), an
  // encrypted package (a compound file, no agent's), and two damaged ZIPs.
  if (format == "docx") {
    static const char *const refusedDocx[] = {"ExternalEntityInText.docx", "bug53475-password-is-pass.docx",
                                              "clusterfuzz-testcase-minimized-POIXWPFFuzzer-5313273089884160.docx",
                                              "truncated62886.docx"};
    return std::find(std::begin(refusedDocx), std::end(refusedDocx), name) != std::end(refusedDocx);
  }
  // PowerPoint: the two encrypted files (6145), the PowerPoint 95 file and
  // the fuzzer's case with a short "Current User" stream.
  if (format == "ppt") {
    static const char *const refusedPpts[] = {"Password_Protected-hello.ppt", "ppt_with_png_encrypted.ppt", "PPT95.ppt",
                                              "clusterfuzz-testcase-minimized-POIHSLFFuzzer-6614960949821440.ppt"};
    return std::find(std::begin(refusedPpts), std::end(refusedPpts), name) != std::end(refusedPpts);
  }
  // Word: the two encrypted files, the Word 2 file the reader does not
  // take, and the two damaged samples (an error code, or read with losses).
  if (format == "doc") {
    if (name.find('.') == std::string::npos) return true; // the fuzzers' damaged compound files
    static const char *const refusedDocs[] = {"PasswordProtected.doc", "password_tika_binaryrc4.doc", "word2.doc",
                                              "Fuzzed.doc", "clusterfuzz-testcase-minimized-POIHWPFFuzzer-5418937293340672.doc"};
    return std::find(std::begin(refusedDocs), std::end(refusedDocs), name) != std::end(refusedDocs);
  }
  // HWP: versions after 5.0.3 (27906) and the two damaged samples.
  if (format == "hwp") {
    static const char *const readable[] = {"basicsReport.hwp", "blank.hwp", "blank_hwplib.hwp",
                                           "etc.hwp",          "noori.hwp", "ole.hwp"};
    return std::find(std::begin(readable), std::end(readable), name) == std::end(readable);
  }
  // The text sniffer: NULs of unmarked UTF-16 and UTF-32, C1 bytes no
  // detected encoding explains.
  static const char *const texts[] = {"nobom-utf16le.txt", "utf-16le.txt", "utf-32.be", "_ude_1.txt",
                                      "windows-1252_uchardet.txt", "sample-russian.txt"};
  if (format == "txt") return std::find(std::begin(texts), std::end(texts), name) != std::end(texts);
  // Damaged metafiles and pictures end with their error code.
  return name.find("bad") != std::string::npos || name.find("corrupt") != std::string::npos;
}

class ReadersOpen : public ::testing::TestWithParam<const char *> {};

TEST_P(ReadersOpen, EveryCorpusFile) {
  std::string format = GetParam();
  fs::path dir = fs::path(KELDA_CORPUS_DIR) / format;
  if (!fs::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<fs::path> files;
  for (auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int opened = 0, loaded = 0, failed = 0;
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    OpenHarness_Result r = OpenHarness_open(p.string());
    EXPECT_TRUE(r.ran) << name << "\n" << r.output;
    if (!r.ran) continue;
    opened++;
    // A failure shows the viewer's whole output: a rare one may not come back.
    EXPECT_TRUE(r.clean) << name << ": " << r.findings << r.output;
    if (r.loadCode == 0) {
      loaded++;
      EXPECT_FALSE(r.png.empty()) << name << "\n" << r.output;
    } else {
      failed++;
      if (!refused(format, name)) ADD_FAILURE() << name << " failed to load: " << r.loadCode << "\n" << r.output;
      else printf("  %s: %ld\n", name.c_str(), r.loadCode);
    }
  }
  printf("%s: %d files, %d opened, %d loaded, %d refused or damaged\n", format.c_str(), (int)files.size(), opened,
         loaded, failed);
}

// Japanese PDF text in fonts the files do not embed draws through the
// binary CMaps the viewer's own settings name: the last line of text holds
// the ink of several ideographs, not of one "?".
TEST(ReadersOpenPdf, JapaneseTextDrawsThroughTheViewersCMaps) {
  for (const char *name : {"noembed-sjis.pdf", "90ms_rksj_h_sample.pdf"}) {
    fs::path path = fs::path(KELDA_CORPUS_DIR) / "pdf" / name;
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
    OpenHarness_Result r = OpenHarness_open(path.string());
    ASSERT_TRUE(r.ran) << name << "\n" << r.output;
    EXPECT_EQ(r.loadCode, 0) << name;
    EXPECT_TRUE(r.clean) << name << ": " << r.findings;
    OpenHarness_Image page;
    ASSERT_TRUE(OpenHarness_readPng(r.png, &page)) << name;
    // Dark pixels of each band of rows with ink, the page's frame left out.
    std::vector<int> bands;
    bool inBand = false;
    for (int y = 0; y < page.height; y++) {
      int ink = 0;
      for (int x = 5; x < page.width - 5; x++) ink += (page.at(x, y) & 0xFF) < 128;
      if (ink > 0 && !inBand) bands.push_back(0);
      if (ink > 0) bands.back() += ink;
      inBand = ink > 0;
    }
    ASSERT_FALSE(bands.empty()) << name;
    EXPECT_GT(bands.back(), 800) << name;
  }
}

// A Word file's footer is drawn at the foot of its first page, below the
// page's body text: on a screen tall enough to show the whole page, the
// lowest eighth of the page (where the body text of these files never
// reaches) holds dark text.
TEST(ReadersOpenWord, FootersDrawAtTheFootOfTheFirstPage) {
  for (const char *name : {"FancyFoot.doc", "HeaderFooterUnicode.doc"}) {
    fs::path path = fs::path(KELDA_CORPUS_DIR) / "doc" / name;
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    OpenHarness_Options options;
    options.height = 2400;
    OpenHarness_Result r = OpenHarness_open(path.string(), options);
    ASSERT_TRUE(r.ran) << r.output;
    ASSERT_EQ(r.loadCode, 0) << name;
    EXPECT_TRUE(r.clean) << r.findings;
    OpenHarness_Image page;
    ASSERT_TRUE(OpenHarness_readPng(r.png, &page)) << name;
    // The page's bottom edge: the first row below its top that is no longer
    // white paper, looking down the page's left margin.
    const int x = 8;
    int bottom = 20;
    while (bottom < page.height && page.at(x, bottom) == 0xFFFFFFu) bottom++;
    ASSERT_LT(bottom, page.height) << name << ": the page's foot is not on the screen";
    auto dark = [&](int y0, int y1) {
      int n = 0;
      for (int y = y0; y < y1; y++)
        for (int c = 0; c < page.width; c++) {
          uint32_t v = page.at(c, y);
          n += ((v >> 16 & 255) + (v >> 8 & 255) + (v & 255)) < 3 * 100;
        }
      return n;
    };
    EXPECT_GT(bottom, page.height / 2) << name << ": the page ends at row " << bottom;
    EXPECT_GT(dark(bottom - bottom / 8, bottom - 2), 50) << name << ": no footer above row " << bottom;
  }
}

// A text document served by a loopback HTTP server opens by its address:
// the file system reaches it through the http service and the network
// manager, the text agent loads it, and its first page shows ink.
TEST(ReadersOpenHttp, ATextServedOnLoopbackOpensByItsAddress) {
  std::string text;
  for (int i = 0; i < 40; i++) text += "Line " + std::to_string(i) + " of a document fetched over HTTP.\n";
  ScriptServer server([&](const std::string &, int, int) {
    return reply(ok(text, "Content-Type: text/plain; charset=utf-8\r\n"));
  });
  OpenHarness_Result r = OpenHarness_open(server.url("/note.txt"));
  ASSERT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  EXPECT_GE(server.requests().size(), 1u);
  OpenHarness_Image page;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &page));
  int dark = 0;
  for (int y = 0; y < page.height; y++)
    for (int x = 0; x < page.width; x++) {
      uint32_t v = page.at(x, y);
      dark += ((v >> 16 & 255) + (v >> 8 & 255) + (v & 255)) < 3 * 100;
    }
  EXPECT_GT(dark, 200);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadersOpen,
                         ::testing::Values("txt", "wmf", "emf", "hwp", "png", "gif", "jpeg", "bmp", "wbmp", "ico", "pdf", "doc", "ppt",
                                           "docx", "xls", "xlsx", "pptx"));

} // namespace
