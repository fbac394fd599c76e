// The framework's loads in the test viewer, headless over corpus files
// (skipped without the corpus): a damaged PDF reaches the application as
// error event 4 of kind 1 and the next file opens in the same slot; a file
// opened while another is still loading takes its place, and the screen
// shows it. A workbook (made with python3-xlsxwriter) opens fitted to the
// room beside its row and column headings, which show once its page is
// laid out: the page whole, centred between the headings and the edge;
// short corpus sheets stay centred to the pixel where their fit put them. A
// long PDF read in one pass counts each page once and shows its first.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

// Runs the test viewer over first, with 'n' opening next at `nextAt` ms.
struct Outcome {
  ViewerRun run;
  std::vector<std::string> lines;
  OpenHarness_Image screen;
};
Outcome openThenNext(const std::string &first, const std::string &next, int nextAt, const std::string &folder) {
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  fprintf(f,
          "%d key down n\n"
          "%d key up n\n"
          "%d wait idle 60000\n"
          "%d screenshot %s/next.png\n"
          "%d exit\n",
          nextAt, nextAt + 20, nextAt + 100, nextAt + 200, folder.c_str(), nextAt + 400);
  fclose(f);
  Outcome r;
  OpenHarness_Copy copy(KELDA_CORPUS_DIR, {"pdf"}); // the viewer writes into its file folder
  r.run = ViewerRun_exec(KELDA_VIEW_VIEWER, {"--headless", "--script", script},
                         {"KELDA_DIRECTORY=" + copy.folder + "/pdf",
                          "KELDA_VIEW_OPEN=" + first, "KELDA_VIEW_NEXT=" + next,
                          // The page as laid out, at 100 % from the top left.
                          "KELDA_VIEW_NO_GLIDE=1", "KELDA_VIEW_SETINT=FV_InitialZoom=6553600;FitSmallImages=0"});
  r.lines = OpenHarness_linesWith(r.run.out, {"ViewGlue: load", "ViewGlue: next", "ViewGlue: event"});
  OpenHarness_readPng(folder + "/next.png", &r.screen);
  return r;
}

// Dark pixels in the screen's top half: a page with text drawn, not a blank one.
int inked(const OpenHarness_Image &image) {
  int n = 0;
  for (int y = 0; y < image.height / 2; y++)
    for (int x = 0; x < image.width; x++) {
      uint32_t c = image.at(x, y);
      if (((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 100) n++;
    }
  return n;
}

class FrameworkLoads : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(fs::path(KELDA_CORPUS_DIR) / "pdf" / "bad1.pdf")) GTEST_SKIP() << "no corpus";
    char dir[] = "/tmp/framework-loads-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override {
    if (!folder.empty()) fs::remove_all(folder);
  }
  std::string folder;
};

TEST_F(FrameworkLoads, ADamagedPdfIsErrorFourKindOneAndTheNextFileOpens) {
  // 'n' once the first load has failed.
  Outcome r = openThenNext("bad1.pdf", "mixedfonts.pdf", 3000, folder);
  ASSERT_TRUE(WIFEXITED(r.run.status)) << r.run.out;
  EXPECT_EQ(WEXITSTATUS(r.run.status), 0) << r.run.out; // the last load loaded
  ASSERT_GE(r.lines.size(), 3u) << r.run.out;
  EXPECT_EQ(r.lines[0], "ViewGlue: event 4 1 0");
  EXPECT_EQ(r.lines[r.lines.size() - 2], "ViewGlue: next 0");
  EXPECT_EQ(r.lines.back(), "ViewGlue: load 0 0");
  EXPECT_EQ(OpenHarness_count(r.run.out, "ViewGlue: event 4"), 1) << r.run.out;
  EXPECT_GT(inked(r.screen), 500) << "the next file's page";
}

// A long PDF read in one pass, its first page laid out while the others are
// read and the rest once they are: the page count grows one page at a time
// to the last (no page lost or counted twice between the passes), the load
// ends loaded and the screen holds the first page.
TEST_F(FrameworkLoads, ALongPdfReadInOnePassCountsEachPageOnceAndShowsTheFirst) {
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  fprintf(f, "0 wait idle 60000\n0 screenshot %s/shown.png\n0 exit\n", folder.c_str());
  fclose(f);
  OpenHarness_Copy copy(KELDA_CORPUS_DIR, {"pdf"});
  ViewerRun run = ViewerRun_exec(KELDA_VIEW_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_DIRECTORY=" + copy.folder + "/pdf", "KELDA_VIEW_OPEN=tracemonkey.pdf"});
  ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out;
  std::vector<std::string> counts = OpenHarness_linesWith(run.out, {"ViewGlue: page changed"}), expected;
  for (int i = 1; i <= 14; i++) expected.push_back("ViewGlue: page changed 0 " + std::to_string(i));
  EXPECT_EQ(counts, expected) << run.out;
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"ViewGlue: load"}), std::vector<std::string>{"ViewGlue: load 0 0"});
  OpenHarness_Image shown;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/shown.png", &shown));
  EXPECT_GT(inked(shown), 500);
}

TEST_F(FrameworkLoads, AFileOpenedDuringALoadTakesItsPlace) {
  // 'n' while the first (a long PDF) is still loading.
  Outcome r = openThenNext("tracemonkey.pdf", "mixedfonts.pdf", 1, folder);
  ASSERT_TRUE(WIFEXITED(r.run.status)) << r.run.out;
  EXPECT_EQ(WEXITSTATUS(r.run.status), 0) << r.run.out;
  ASSERT_GE(r.lines.size(), 2u) << r.run.out;
  EXPECT_EQ(r.lines[0], "ViewGlue: next 0");
  EXPECT_EQ(r.lines.back(), "ViewGlue: load 0 0");
  EXPECT_EQ(OpenHarness_count(r.run.out, "ViewGlue: event 4"), 0) << r.run.out;
  // The page shown is the second file's, as pdftoppm draws it at the
  // screen's 170 dots per inch, its top left at the screen's.
  OpenHarness_Image reference;
  std::string command = "pdftoppm -r 170 -f 1 -l 1 -singlefile -png '" +
                        (fs::path(KELDA_CORPUS_DIR) / "pdf" / "mixedfonts.pdf").string() + "' '" + folder +
                        "/reference' 2>/dev/null";
  EXPECT_GT(inked(r.screen), 500);
  if (system(command.c_str()) == 0 && OpenHarness_readPng(folder + "/reference.png", &reference)) {
    auto dark = [](uint32_t c) {
      return c != 0xFFFFFFFFu && ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 128;
    };
    int agree = 0, inkedCells = 0;
    for (int cy = 4; cy + 12 <= r.screen.height; cy += 12)
      for (int cx = 4; cx + 12 <= r.screen.width; cx += 12) {
        bool a = false, b = false;
        for (int y = cy; y < cy + 12; y++)
          for (int x = cx; x < cx + 12; x++) a = a || dark(r.screen.at(x, y)), b = b || dark(reference.at(x, y));
        if (!a && !b) continue;
        inkedCells++;
        agree += a == b;
      }
    EXPECT_GT(agree, inkedCells * 85 / 100) << agree << " of " << inkedCells;
  }
}

// A .docx shown while its part is read ahead (its first section's
// properties found first) looks pixel for pixel as it does read in one
// pass (here a copy whose head holds a comment, which the read-ahead
// refuses), its bold title among it.
TEST(FrameworkDocx, AReadAheadLooksAsReadInOnePass) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "docx" / "drawing.docx";
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/framework-ahead-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  fs::copy_file(source, folder + "/ahead.docx");
  std::string command = "/usr/bin/python3 -c \"import sys, zipfile\n"
                        "src = zipfile.ZipFile(sys.argv[1]); out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
                        "for i in src.infolist():\n"
                        "  d = src.read(i.filename)\n"
                        "  if i.filename == 'word/document.xml': d = d.replace(b'<w:body>', b'<!-- one pass --><w:body>', 1)\n"
                        "  out.writestr(i, d)\n"
                        "out.close()\" " +
                        folder + "/ahead.docx " + folder + "/once.docx >/dev/null 2>&1";
  if (system(command.c_str()) != 0) {
    fs::remove_all(folder);
    GTEST_SKIP() << "no python3";
  }
  OpenHarness_Image shots[2];
  const char *names[2] = {"ahead.docx", "once.docx"};
  for (int i = 0; i < 2; i++) {
    FILE *f = fopen((folder + "/script").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "0 wait idle 60000\n0 screenshot %s/%d.png\n0 exit\n", folder.c_str(), i);
    fclose(f);
    ViewerRun run = ViewerRun_exec(KELDA_VIEW_VIEWER, {"--headless", "--size", "1024x768", "--script", folder + "/script"},
                                   {"KELDA_DIRECTORY=" + folder, std::string("KELDA_VIEW_OPEN=") + names[i]});
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    ASSERT_TRUE(OpenHarness_readPng(folder + "/" + std::to_string(i) + ".png", &shots[i])) << run.out;
  }
  fs::remove_all(folder);
  ASSERT_EQ(shots[0].width, shots[1].width);
  ASSERT_EQ(shots[0].height, shots[1].height);
  int differ = 0;
  for (int y = 0; y < shots[0].height; y++)
    for (int x = 0; x < shots[0].width; x++) differ += shots[0].at(x, y) != shots[1].at(x, y);
  EXPECT_EQ(differ, 0);
}

// The edges of the page's white on a screenshot, across rows and down
// columns of the middle half (-1 without any).
void pageEdges(const OpenHarness_Image &screen, int *left, int *right, int *top, int *bottom) {
  auto white = [&](int x, int y) {
    uint32_t c = screen.at(x, y);
    return (c & 255) > 240 && ((c >> 8) & 255) > 240 && ((c >> 16) & 255) > 240;
  };
  *left = *right = *top = *bottom = -1;
  for (int y = screen.height / 4; y < screen.height * 3 / 4; y += 7)
    for (int x = 0; x < screen.width; x++)
      if (white(x, y)) *right = std::max(*right, x), *left = *left < 0 ? x : std::min(*left, x);
  for (int x = screen.width / 4; x < screen.width * 3 / 4; x += 7)
    for (int y = 0; y < screen.height; y++)
      if (white(x, y)) *bottom = std::max(*bottom, y), *top = *top < 0 ? y : std::min(*top, y);
}

// A short sheet on a landscape screen, fitted to its height: the page lies
// centred in the room right of the row headings (20 pixels), from under the
// column headings to the bottom edge, not as it would lie without them.
TEST(FrameworkSheets, ASheetOpensFittedBesideItsHeadings) {
  char dir[] = "/tmp/framework-sheet-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string command = "/usr/bin/python3 -c \"import sys, xlsxwriter\n"
                        "b = xlsxwriter.Workbook(sys.argv[1])\n"
                        "s = b.add_worksheet('Few')\n"
                        "for r in range(5):\n"
                        "  for c in range(3): s.write(r, c, 'R%dC%d' % (r, c))\n"
                        "b.close()\" " +
                        folder + "/few.xlsx >/dev/null 2>&1";
  if (system(command.c_str()) != 0) {
    fs::remove_all(folder);
    GTEST_SKIP() << "no python3-xlsxwriter";
  }
  FILE *f = fopen((folder + "/script").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "0 wait idle 60000\n0 screenshot %s/open.png\n0 exit\n", folder.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_VIEW_VIEWER, {"--headless", "--size", "1000x800", "--script", folder + "/script"},
                                 {"KELDA_DIRECTORY=" + folder, "KELDA_VIEW_OPEN=few.xlsx"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  OpenHarness_Image screen;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/open.png", &screen)) << run.out;
  fs::remove_all(folder);
  const int headings = 20;
  int left = -1, right = -1, top = -1, bottom = -1;
  pageEdges(screen, &left, &right, &top, &bottom);
  ASSERT_GE(left, headings) << "no page";
  EXPECT_LE(std::abs((left - headings) - (screen.width - 1 - right)), 2) << left << " " << right;
  EXPECT_LE(top - headings, 2) << top;
  EXPECT_GE(bottom, screen.height - 3) << bottom;
}

// Sheets shorter than a portrait screen, fitted whole: the page lies centred
// in the room beside the headings to the pixel, across and down, as the fit
// placed it, and gets there in a few moves (the page's ends here are both
// odd, which the bounds once judged a pixel off and moved, a move each later
// refit undid again: twelve moves in all).
TEST(FrameworkSheets, AShortSheetStaysCentredWhereItsFitPutIt) {
  for (const char *name : {"ragged.xls", "WithConditionalFormatting.xls"}) {
    fs::path source = fs::path(KELDA_CORPUS_DIR) / "xls" / name;
    if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
    char dir[] = "/tmp/framework-short-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = dir;
    fs::copy_file(source, folder + "/" + name);
    FILE *f = fopen((folder + "/script").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "0 wait idle 60000\n0 screenshot %s/open.png\n0 exit\n", folder.c_str());
    fclose(f);
    ViewerRun run = ViewerRun_exec(KELDA_VIEW_VIEWER, {"--headless", "--size", "800x1000", "--script", folder + "/script"},
                                   {"KELDA_DIRECTORY=" + folder, std::string("KELDA_VIEW_OPEN=") + name});
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    OpenHarness_Image screen;
    ASSERT_TRUE(OpenHarness_readPng(folder + "/open.png", &screen)) << run.out;
    fs::remove_all(folder);
    const int headings = 20;
    int left = -1, right = -1, top = -1, bottom = -1;
    pageEdges(screen, &left, &right, &top, &bottom);
    ASSERT_GE(top, headings) << name << ": no page";
    // Fitted to the width, the page spans the room across (its edge
    // lines grey); down, its margins above and below are equal.
    EXPECT_LE(left - headings, 2) << name << " " << left;
    EXPECT_GE(right, screen.width - 3) << name << " " << right;
    EXPECT_GT(top - headings, 50) << name;
    EXPECT_LE(std::abs((top - headings) - (screen.height - 1 - bottom)), 1) << name << " " << top << " " << bottom;
    // Settled in a few moves (the fit, the first page's place, the refit),
    // not in a move there and back at every later update.
    size_t at = run.out.find("ViewGlue: moves ");
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_LE(atoi(run.out.c_str() + at + 16), 5) << name << "\n" << run.out;
  }
}

} // namespace
