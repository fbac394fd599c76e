// A Word document of many paragraphs, opened by the viewer process: it
// loads within the engine's memory cap, its runs' texts held one byte a
// character and the pages far from the screen giving their content back
// while memory runs short (laid out again when they are shown), and End
// shows the last paragraph.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/made_documents.h"
#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// count paragraphs of 24 words each; the last one says LASTPARA in red.
std::string paragraphs(int count) {
  static const char *words[] = {"the",    "quick", "brown", "fox",   "jumps",   "over",  "a",
                                "lazy",   "dog",   "while", "seven", "bold",    "wizards",
                                "quietly", "pack", "their", "boxes", "of",      "liquor", "jugs"};
  std::string body;
  for (int p = 1; p <= count; p++) {
    body += "<w:p><w:r>";
    if (p == count) body += "<w:rPr><w:color w:val=\"FF0000\"/><w:sz w:val=\"40\"/></w:rPr><w:t>LASTPARA";
    else (body += "<w:t xml:space=\"preserve\">").append(std::to_string(p)) += ".";
    for (int w = 0; w < 24; w++) (body += ' ') += words[(p + w) % 20];
    body += "</w:t></w:r></w:p>";
  }
  return body;
}

bool red(uint32_t p) { return (p >> 16) > 160 && ((p >> 8) & 255) < 96 && (p & 255) < 96; }

int redPixels(const std::string &png) {
  OpenHarness_Image image;
  if (!OpenHarness_readPng(png, &image)) return -1;
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) n += red(image.at(x, y));
  return n;
}

// 90,000 paragraphs (some 2,950 pages): every laid-out page kept its
// objects and every character took two bytes, and the engine refused the
// document for the heap (from some 55,000 paragraphs on).
TEST(LongWordBook, OpensWithinTheMemoryCapAndEndShowsItsLastParagraph) {
  char dir[] = "/tmp/kelda-longbook-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/book.docx";
  std::ofstream(path, std::ios::binary) << MadeDocuments_wordPackage(paragraphs(90000));
  OpenHarness_Options options;
  options.width = 800;
  options.height = 600;
  options.waitMs = 240000;
  options.then = "0 key down 0xF057\n0 key up 0xF057\n";
  OpenHarness_Result r = OpenHarness_open(path, options);
  fs::remove_all(dir);
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings << r.output;
  EXPECT_EQ(redPixels(r.png), 0) << "the first screen shows the last paragraph";
  EXPECT_GT(redPixels(r.thenPng), 20) << "End does not show the last paragraph";
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    std::error_code ec;
    fs::copy_file(r.thenPng, fs::path(keep) / "long-book-end.png", fs::copy_options::overwrite_existing, ec);
  }
}

} // namespace
