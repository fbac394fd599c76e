// Where the viewer puts a document and its selection, seen on the screen
// through the host's real entry, headless: a tapped spreadsheet cell's
// selection box lies on that cell, a page fitted at opening starts below the
// top bar, and a sheet chosen from the sheet tabs starts below the column
// header, and each paragraph of a slide's text box starts a line of its
// own. Copies of corpus documents (each test skips itself without them), a
// workbook made by python3-xlsxwriter or a deck made by the project's guide
// writer; with KELDA_VIEW_PNG naming a folder the screenshots are kept there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

struct PlacementRun {
  fs::path folder;
  ViewerRun viewer;
};

fs::path newFolder() {
  char dir[] = "/tmp/kelda-fvplace-XXXXXX";
  return mkdtemp(dir) != nullptr ? fs::path(dir) : fs::path();
}

std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}

// Runs the viewer on the folder's document with the steps ("%s" is the
// folder) on a screen of width × height.
void runViewer(PlacementRun *r, const std::string &document, const std::vector<std::vector<std::string>> &steps, int width,
         int height) {
  std::ofstream script(r->folder / "script");
  script << "0 wait idle 120000\n";
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, r->folder.string());
      script << line << "\n";
    }
  script << "0 exit\n";
  script.close();
  r->viewer = ViewerRun_exec(KELDA_START_VIEWER,
                             {"--headless", "--size", std::to_string(width) + "x" + std::to_string(height),
                              "--script", (r->folder / "script").string(), document},
                             {"KELDA_DIRECTORY=" + r->folder.string(),
                              std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
}

// A copy of a corpus document in a fresh folder; false without the corpus.
bool copyCorpus(const std::string &corpusFile, const std::string &name, PlacementRun *r) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / corpusFile;
  if (access(corpus.c_str(), R_OK) != 0) return false;
  r->folder = newFolder();
  if (r->folder.empty()) return false;
  fs::copy_file(corpus, r->folder / name);
  fs::permissions(r->folder / name, fs::perms::owner_read | fs::perms::owner_write);
  return true;
}

void finish(const PlacementRun &r, const std::string &prefix) {
  if (const char *keep = getenv("KELDA_VIEW_PNG"))
    for (const auto &e : fs::directory_iterator(r.folder))
      if (e.path().extension() == ".png")
        fs::copy_file(e.path(), fs::path(keep) / (prefix + e.path().filename().string()),
                      fs::copy_options::overwrite_existing);
  fs::remove_all(r.folder);
}

void expectClean(const PlacementRun &r) {
  EXPECT_TRUE(WIFEXITED(r.viewer.status) && WEXITSTATUS(r.viewer.status) == 0) << r.viewer.out;
  EXPECT_EQ(OpenHarness_findings(r.viewer.out), "") << r.viewer.out;
}

bool pageWhite(uint32_t c) { return OpenHarness_nearColour(c, 0xFFFFFF); }

// Pixels of the box that are dark like text.
int darkIn(const OpenHarness_Image &image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      uint32_t c = image.at(x, y);
      n += (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF) < 3 * 110;
    }
  return n;
}

// Pixels of the box in the selection's light blue fill.
int selectionFillIn(const OpenHarness_Image &image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      uint32_t c = image.at(x, y);
      int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      n += b > 240 && r < b - 12 && r > 180 && g > 200;
    }
  return n;
}

// A workbook by python3-xlsxwriter: two rows on its first sheet.
bool makeWorkbook(const fs::path &path) {
  std::string command = "/usr/bin/python3 -c \"import sys, xlsxwriter\n"
                        "b = xlsxwriter.Workbook(sys.argv[1])\n"
                        "s = b.add_worksheet()\n"
                        "s.write_string(0, 0, 'North'); s.write_number(0, 1, 12)\n"
                        "s.write_string(1, 0, 'South'); s.write_number(1, 1, 7)\n"
                        "b.close()\" " +
                        path.string() + " >/dev/null 2>&1";
  return system(command.c_str()) == 0 && fs::exists(path);
}

// A deck written by the project's own guide writer (scripts/make_help.py):
// one slide with a title box and a body text box of the given lines, each
// line a paragraph of its own, on white.
bool makeGuideDeck(const fs::path &path, const std::vector<std::string> &lines) {
  std::string list;
  for (const std::string &line : lines) list += (list.empty() ? "'" : ", '") + line + "'";
  std::string command = "/usr/bin/python3 -c \"import sys\nsys.path.insert(0, sys.argv[1])\nimport make_help\n"
                        "make_help.write_pptx(sys.argv[2], [('Lines', [" + list + "])], 'FFFFFF')\" " +
                        std::string(KELDA_SOURCE_DIR) + "/scripts " + path.string() + " >/dev/null 2>&1";
  return system(command.c_str()) == 0 && fs::exists(path);
}

} // namespace

// Each paragraph of a text box starts a line of its own, as an office
// suite shows it: the body box of a guide deck (a text box at 0.75 inch
// from the slide's left and 3 inches from its top, without text styles)
// holds three short paragraphs that would fit on one line together, and
// the slide shows three lines of text there, one under the other, each
// starting at the box's left.
TEST(FileViewerPlacement, EachParagraphOfATextBoxStartsALineOfItsOwn) {
  PlacementRun r;
  r.folder = newFolder();
  ASSERT_FALSE(r.folder.empty());
  if (!makeGuideDeck(r.folder / "lines.pptx", {"North wind", "East wind", "South wind"}))
    GTEST_SKIP() << "the deck could not be written";
  runViewer(&r, "lines.pptx", {{"0 screenshot %s/open.png"}}, 1024, 768);
  expectClean(r);
  OpenHarness_Image open;
  ASSERT_TRUE(OpenHarness_readPng((r.folder / "open.png").string(), &open)) << r.viewer.out;
  // The slide is 864 pixels wide (86.4 to the inch) under the bar: the
  // title ends above y 290, the body box starts at x 65 with its inset
  // inside. Rows of text ink across the slide below the title, grouped
  // into lines.
  struct Line {
    int top, bottom, left;
  };
  std::vector<Line> lines;
  for (int y = 290; y < 640; y++) {
    int left = -1;
    for (int x = 20; x < 850 && left < 0; x++)
      if (darkIn(open, x, y, x, y) > 0) left = x;
    if (left < 0) continue;
    if (!lines.empty() && lines.back().bottom >= y - 2) {
      lines.back().bottom = y;
      lines.back().left = std::min(lines.back().left, left);
    } else {
      lines.push_back({y, y, left});
    }
  }
  ASSERT_EQ(lines.size(), 3u) << "lines of ink below the title";
  for (const Line &l : lines) {
    EXPECT_GT(l.bottom - l.top, 8) << l.top;     // a line of 24-point text, not a stray mark
    EXPECT_NEAR(l.left, lines[0].left, 4) << l.top; // every line starts at the box's left
    EXPECT_NEAR(l.left, 75, 12) << l.top;
  }
  EXPECT_GT(lines[0].top, 300);
  finish(r, "paragraphs-");
}

// On a phone a tap on A1 selects it: the box the view reports, and the
// light blue it is filled with, lie on the cell that holds "North", not on
// an empty cell further down.
TEST(FileViewerPlacement, ATappedCellsSelectionLiesOnTheCell) {
  PlacementRun r;
  r.folder = newFolder();
  ASSERT_FALSE(r.folder.empty());
  if (!makeWorkbook(r.folder / "cells.xlsx")) {
    fs::remove_all(r.folder);
    GTEST_SKIP() << "python3-xlsxwriter is not installed";
  }
  // The sheet opened at half size (its width's fit on the phone would be
  // too small to read) shows A1 at (42..96, 193..209).
  runViewer(&r, "cells.xlsx", {tap(69, 201), {"0 screenshot %s/selected.png"}}, 480, 800);
  expectClean(r);
  std::vector<std::string> reports = OpenHarness_linesWith(r.viewer.out, {"FileViewer: selection 1 "});
  ASSERT_FALSE(reports.empty()) << r.viewer.out;
  int flags = 0, left = 0, top = 0, right = 0, bottom = 0;
  unsigned caps = 0;
  int sx = 0, sy = 0, ex = 0, ey = 0;
  ASSERT_EQ(sscanf(reports.back().c_str(), "FileViewer: selection %d %x %d %d %d %d box %d %d %d %d", &flags, &caps,
                   &sx, &sy, &ex, &ey, &left, &top, &right, &bottom),
            10)
      << reports.back();
  ASSERT_LT(left, right);
  ASSERT_LT(top, bottom);
  EXPECT_LE(top, 201);
  EXPECT_GE(bottom, 201);
  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((r.folder / "selected.png").string(), &shot)) << r.viewer.out;
  // "North" inside the reported box, the box filled around it.
  EXPECT_GT(darkIn(shot, left + 2, top + 2, right - 2, bottom - 2), 15) << reports.back();
  EXPECT_GT(selectionFillIn(shot, left + 2, top + 2, right - 2, bottom - 2), 40) << reports.back();
  // Two rows down lies an empty cell, unselected.
  int rowStep = bottom - top;
  EXPECT_EQ(selectionFillIn(shot, left + 2, top + 2 * rowStep + 2, right - 2, bottom + 2 * rowStep - 2), 0);
  finish(r, "cell-");
}

// A page fitted to a landscape screen fills the document area under the top
// bar: nothing of it lies under the bar, and it reaches the screen's bottom.
TEST(FileViewerPlacement, AFittedFirstPageStartsBelowTheTopBar) {
  PlacementRun r;
  if (!copyCorpus("docx/sample.docx", "sample.docx", &r)) GTEST_SKIP() << "no corpus";
  runViewer(&r, "sample.docx", {{"0 screenshot %s/open.png"}, tap(640, 20), {"0 screenshot %s/bar.png"}}, 1280, 800);
  expectClean(r);
  OpenHarness_Image open, bar;
  ASSERT_TRUE(OpenHarness_readPng((r.folder / "open.png").string(), &open)) << r.viewer.out;
  ASSERT_TRUE(OpenHarness_readPng((r.folder / "bar.png").string(), &bar)) << r.viewer.out;
  // The bar is 56 pixels high; a column through the page's left margin.
  for (const OpenHarness_Image *shot : {&open, &bar}) {
    for (int y : {4, 30, 52}) EXPECT_FALSE(pageWhite(shot->at(380, y))) << "y " << y;
    for (int y : {60, 400, 795}) EXPECT_TRUE(pageWhite(shot->at(380, y))) << "y " << y;
  }
  finish(r, "fitted-");
}

// Choosing the second sheet from the tabs under the bar shows its first rows
// under the column header: row 4, on yellow, lies three rows below it.
TEST(FileViewerPlacement, AChosenSheetStartsBelowTheColumnHeader) {
  PlacementRun r;
  if (!copyCorpus("xlsx/SampleSS.xlsx", "book.xlsx", &r)) GTEST_SKIP() << "no corpus";
  runViewer(&r, "book.xlsx", {tap(640, 20), tap(150, 76), {"0 screenshot %s/second.png"}}, 1280, 800);
  expectClean(r);
  std::vector<std::string> pages = OpenHarness_linesWith(r.viewer.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << r.viewer.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 2/3");
  OpenHarness_Image second;
  ASSERT_TRUE(OpenHarness_readPng((r.folder / "second.png").string(), &second)) << r.viewer.out;
  // The bar (56), the sheet tabs (40) and the column header (20) cover the
  // top 116 pixels; the fitted sheet fills the screen below them.
  const int headerBottom = 116;
  int yellowTop = -1;
  for (int y = 0; y < second.height && yellowTop < 0; y++)
    if (OpenHarness_nearColour(second.at(420, y), 0xFFFF00)) yellowTop = y;
  ASSERT_GE(yellowTop, 0);
  EXPECT_GT(yellowTop, headerBottom + 3 * 15) << "row 4 under the header";
  EXPECT_LT(yellowTop, headerBottom + 3 * 15 + 120);
  EXPECT_TRUE(pageWhite(second.at(650, headerBottom + 4)));
  EXPECT_TRUE(pageWhite(second.at(650, 795)));
  finish(r, "sheets-");
}


// A presentation opens with its slides fitted beside the slide strip, which
// slides in while the deck loads: however the load and the strip's arrival
// fall, the slide ends left of the strip and shows whole, the document
// ground under it.
TEST(FileViewerPlacement, AnOpenedSlideIsFittedBesideTheSlideStrip) {
  PlacementRun r;
  if (!copyCorpus("pptx/shapes.pptx", "shapes.pptx", &r)) GTEST_SKIP() << "no corpus";
  runViewer(&r, "shapes.pptx", {{"0 screenshot %s/open.png"}}, 1024, 768);
  expectClean(r);
  OpenHarness_Image open;
  ASSERT_TRUE(OpenHarness_readPng((r.folder / "open.png").string(), &open)) << r.viewer.out;
  // The strip is 160 pixels wide; a 4:3 slide fitted beside it is 864 wide
  // and 648 high, from the bar's edge at 56 (or a few pixels under it) to
  // about 704, where the ground shows between it and the next slide. Under
  // the strip it would fill the height.
  EXPECT_TRUE(pageWhite(open.at(430, 660)));
  int ground = 0;
  for (int y = 690; y < 720; y++) ground += !pageWhite(open.at(430, y));
  EXPECT_GE(ground, 6);
  std::vector<std::string> zooms = OpenHarness_linesWith(r.viewer.out, {"FileViewer: zoom "});
  ASSERT_FALSE(zooms.empty()) << r.viewer.out;
  EXPECT_EQ(zooms.back(), "FileViewer: zoom 821b") << r.viewer.out;
  finish(r, "strip-");
}
