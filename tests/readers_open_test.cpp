// Readers' documents opened through the application, as a person opens
// them, and checked on the screen they give: Japanese PDF text drawn
// through the viewer's CMaps, a Word file's footer at the foot of its
// page, a text opened by its HTTP address. Every corpus file of every
// format opens in tests/file_viewer_corpus_test.cpp, with the files the
// readers refuse by their rules.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "libraries/network/tests/http_server.h"
#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// The dark pixels of each band of rows with ink on the first page the
// screen shows, from row `from` down: the page's paper is found at
// mid-height, its rows down the column just inside its left edge. Empty
// when no page shows at mid-height.
std::vector<int> inkBands(const OpenHarness_Image &page, int from) {
  std::vector<int> bands;
  int x0 = 0, y = page.height / 2;
  while (x0 < page.width && page.at(x0, y) != 0xFFFFFFu) x0++;
  // The page's right edge: the last white pixel of the row (text on the row
  // lies between the two edges).
  int x1 = page.width;
  while (x1 > x0 && page.at(x1 - 1, y) != 0xFFFFFFu) x1--;
  if (x1 - x0 < page.width / 4) return bands;
  bool inBand = false, seenPage = false;
  for (int row = from; row < page.height; row++) {
    if (page.at(x0 + 1, row) != 0xFFFFFFu) {
      if (seenPage) break; // the foot of the page
      continue;
    }
    seenPage = true;
    int ink = 0;
    for (int x = x0 + 2; x < x1 - 2; x++) ink += (page.at(x, row) & 0xFF) < 128;
    if (ink > 0 && !inBand) bands.push_back(0);
    if (ink > 0) bands.back() += ink;
    inBand = ink > 0;
  }
  return bands;
}

// Japanese PDF text in fonts the files do not embed draws through the
// binary CMaps the viewer's own settings name: the last line of text on
// the first page holds the ink of several ideographs, not of one "?".
TEST(ReadersOpenPdf, JapaneseTextDrawsThroughTheViewersCMaps) {
  for (const char *name : {"noembed-sjis.pdf", "90ms_rksj_h_sample.pdf"}) {
    fs::path path = fs::path(KELDA_CORPUS_DIR) / "pdf" / name;
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
    // The first lines sit where the top bar and the file's name show first.
    OpenHarness_Options options;
    options.width = 768;
    options.height = 1024;
    options.clearScreen = true;
    OpenHarness_Result r = OpenHarness_open(path.string(), options);
    ASSERT_TRUE(r.ran) << name << "\n" << r.output;
    EXPECT_EQ(r.loadCode, 0) << name;
    EXPECT_TRUE(r.clean) << name << ": " << r.findings;
    OpenHarness_Image page;
    ASSERT_TRUE(OpenHarness_readPng(r.png, &page)) << name;
    std::vector<int> bands = inkBands(page, 0);
    ASSERT_FALSE(bands.empty()) << name;
    EXPECT_GT(bands.back(), 200) << name;
  }
}

// A page whose content hands a colour operator a reference ("1 8 R G", a
// file of about 300 bytes): the viewer shows the page as far as its content
// went (blue all over; the red paint after the fault is never drawn) and
// reports the damaged content as the load's error, with no sanitizer report
// and all engine memory returned.
TEST(ReadersOpenPdf, AReferenceWhereAColourIsAskedShowsThePage) {
  const std::string content = "0 0 1 rg 0 0 612 792 re f 1 8 R G 1 0 0 rg 0 0 612 792 re f";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string bytes = "%PDF-1.4\n", xref;
  for (size_t i = 0; i < objects.size(); i++) {
    char line[24];
    snprintf(line, sizeof line, "%010zu 00000 n \n", bytes.size());
    xref += line;
    bytes += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t at = bytes.size();
  bytes += "xref\n0 5\n0000000000 65535 f \n" + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
  char folder[] = "/tmp/kelda_colour_ref_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/reference-colour.pdf";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  OpenHarness_Result r = OpenHarness_open(path);
  unlink(path.c_str());
  rmdir(folder);
  ASSERT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0x10004) << r.output; // "could not be opened", over the page
  EXPECT_TRUE(r.clean) << r.findings;
  OpenHarness_Image page;
  ASSERT_TRUE(OpenHarness_readPng(r.png, &page));
  // The page is blue where it shows (dimmed while the error shows over it);
  // the red paint after the fault is never drawn.
  int blue = 0, red = 0;
  for (int y = 0; y < page.height; y++)
    for (int x = 0; x < page.width; x++) {
      uint32_t c = page.at(x, y);
      uint32_t r = c >> 16, g = c >> 8 & 0xFF, b = c & 0xFF;
      blue += b > 128 && r < 48 && g < 48;
      red += r > 128 && g < 48 && b < 48;
    }
  EXPECT_GT(blue, page.width * page.height / 8);
  EXPECT_EQ(red, 0);
}

// A Word file's footer is drawn at the foot of its first page, below the
// page's body text: on a portrait screen, where the page fitted to its
// width shows whole, the lowest eighth of the page (where the body text of
// these files never reaches) holds dark text.
TEST(ReadersOpenWord, FootersDrawAtTheFootOfTheFirstPage) {
  for (const char *name : {"FancyFoot.doc", "HeaderFooterUnicode.doc"}) {
    fs::path path = fs::path(KELDA_CORPUS_DIR) / "doc" / name;
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    OpenHarness_Options options;
    options.width = 768;
    options.height = 1024;
    OpenHarness_Result r = OpenHarness_open(path.string(), options);
    ASSERT_TRUE(r.ran) << r.output;
    ASSERT_EQ(r.loadCode, 0) << name << "\n" << r.output;
    EXPECT_TRUE(r.clean) << r.findings;
    OpenHarness_Image page;
    ASSERT_TRUE(OpenHarness_readPng(r.png, &page)) << name;
    // The page's bottom edge: the first row that is no longer white paper,
    // looking down the page's left margin from a quarter of the way down
    // (below the top bar and the file's name).
    int top = page.height / 4, x = 0;
    while (x < page.width / 4 && page.at(x, top) != 0xFFFFFFu) x++;
    ASSERT_LT(x, page.width / 4) << name << ": no paper at the left of row " << top;
    x += 4;
    int bottom = top;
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
  // Ink on the page below the top bar and the file's name.
  int dark = 0;
  for (int band : inkBands(page, page.height / 4)) dark += band;
  EXPECT_GT(dark, 200);
}

} // namespace
