// Formatting words from the context popup through the host's entry,
// headless, on a copy of the corpus's docx/sample.docx on a tablet held
// upright (768 x 1024): a double tap on the first word of a line brings the
// popup above it, held 10 pixels inside the window's left edge; its bold
// toggle makes the word bold. A double tap on a word near the line's end
// brings it back held 10 pixels inside the right edge; its italic toggle
// makes that word italic. The toggles show their key pictures, lit while
// on. The document is saved on the way out and read
// back by python-docx. KELDA_OPEN_KEEP keeps the screenshots for a person
// to look at.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const uint32_t PopupBody = 0xF2F4F7; // the popups' light body
const uint32_t Paper = 0xFFFFFF;

struct Box {
  int l = 0, t = 0, r = 0, b = 0;
};

// The word boxes of the range reports ("FileViewer: selection 1 …"), in
// order.
std::vector<Box> words(const std::string &out) {
  std::vector<Box> all;
  for (const std::string &line : OpenHarness_linesWith(out, {"FileViewer: selection "})) {
    unsigned flags = 0, caps = 0;
    int sx, sy, ex, ey;
    Box b;
    if (sscanf(line.c_str(), "FileViewer: selection %x %x %d %d %d %d box %d %d %d %d", &flags, &caps, &sx, &sy, &ex,
               &ey, &b.l, &b.t, &b.r, &b.b) == 10 &&
        (flags & 3) == 1 && (all.empty() || all.back().l != b.l))
      all.push_back(b);
  }
  return all;
}

TEST(FileViewerContextPopup, WordsFormattedFromThePopupAtBothEdges) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "docx/sample.docx";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvpopup-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  fs::copy_file(source, folder / "sample.docx");
  // The lines after the viewer first settled (the document loaded, the top
  // bar hidden), each dt after the one before.
  ViewerScript events("wait idle 120000");
  auto at = [&](int dt, const std::string &what) { events.at(dt, what); };
  auto tap = [&](int dt, int x, int y) { events.tap(dt, x, y); };
  auto shoot = [&](const char *name) {
    at(1500, "wait idle 60000");
    at(0, "screenshot " + (folder / name).string());
  };
  // "tincidunt", the first word of the second paragraph's third line; the
  // popup's bold toggle is the first of the strip at its left.
  tap(0, 150, 338);
  tap(100, 150, 338);
  shoot("left.png");
  tap(300, 48, 271);
  shoot("bold.png");
  // A tap on the page closes the popup and leaves the word; then
  // "sollicitudin", near the same line's end, and the popup's italic toggle.
  tap(500, 400, 800);
  tap(2000, 590, 338);
  tap(100, 590, 338);
  shoot("right.png");
  tap(300, 364, 271);
  shoot("italic.png");
  // Leaving asks whether to keep the changes: "Save" is the sheet's right
  // button.
  at(0, "exit");
  at(0, "wait idle 20000");
  at(0, "screenshot " + (folder / "ask.png").string());
  tap(0, 682, 986);
  std::string script = (folder / "script").string();
  EXPECT_TRUE(events.write(script));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--size", "768x1024", "--script", script,
                                                      "sample.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  // The two words, on one line, at its start and near its end.
  std::vector<Box> w = words(run.out);
  ASSERT_EQ(w.size(), 2u) << run.out;
  EXPECT_TRUE(w[0].l <= 150 && 150 <= w[0].r && w[0].t <= 338 && 338 <= w[0].b) << run.out;
  EXPECT_TRUE(w[1].l <= 590 && 590 <= w[1].r && w[1].t <= 338 && 338 <= w[1].b) << run.out;
  EXPECT_NE(run.out.find("FileViewer: context popup 270 240 488 76"), std::string::npos) << run.out;

  // Each popup stands above its word, across the row at y 256, 10 pixels
  // inside its edge of the window: its body there, the page outside it.
  OpenHarness_Image left, right;
  ASSERT_TRUE(OpenHarness_readPng((folder / "left.png").string(), &left));
  ASSERT_TRUE(OpenHarness_readPng((folder / "right.png").string(), &right));
  int y = 256;
  ASSERT_LT(y, w[0].t - 16);
  EXPECT_TRUE(OpenHarness_nearColour(left.at(13, y), PopupBody));
  EXPECT_FALSE(OpenHarness_nearColour(left.at(8, y), PopupBody));
  EXPECT_TRUE(OpenHarness_nearColour(right.at(768 - 13, y), PopupBody));
  EXPECT_FALSE(OpenHarness_nearColour(right.at(768 - 8, y), PopupBody));
  // Without a popup the row is paper there.
  EXPECT_TRUE(OpenHarness_nearColour(right.at(13, y), Paper));

  // The bold, italic and underline toggles at the strip's left draw their
  // pictures: a dark key with its light letter, and a yellow key once on
  // (the bold one after its tap, the italic one of the right popup after
  // its tap).
  OpenHarness_Image bold, italic;
  ASSERT_TRUE(OpenHarness_readPng((folder / "bold.png").string(), &bold));
  ASSERT_TRUE(OpenHarness_readPng((folder / "italic.png").string(), &italic));
  auto count = [](const OpenHarness_Image &png, int x0, uint32_t colour) {
    int n = 0;
    for (int yy = 246; yy <= 296; yy++)
      for (int xx = x0; xx < x0 + 54; xx++) n += OpenHarness_nearColour(png.at(xx, yy), colour);
    return n;
  };
  const uint32_t Key = 0x31454A, Letter = 0xEFEFF7, KeyOn = 0xFFCB29;
  const struct {
    const OpenHarness_Image *png;
    const char *name;
    int popupLeft, on; // the toggle shown on, -1 none
  } shots[] = {{&left, "left", 21, -1}, {&bold, "bold", 21, 0}, {&right, "right", 281, -1},
               {&italic, "italic", 281, 1}};
  for (const auto &shot : shots)
    for (int k = 0; k < 3; k++) {
      int x0 = shot.popupLeft + 56 * k;
      if (k == shot.on) {
        EXPECT_GT(count(*shot.png, x0, KeyOn), 54 * 51 / 2) << shot.name << " toggle " << k;
      } else {
        EXPECT_GT(count(*shot.png, x0, Key), 54 * 51 / 2) << shot.name << " toggle " << k;
        EXPECT_GT(count(*shot.png, x0, Letter), 150) << shot.name << " toggle " << k;
      }
    }

  // The words' strokes thicken: more dark pixels in the bold word's box.
  auto ink = [&](const OpenHarness_Image &png, const Box &b) {
    int n = 0;
    for (int yy = b.t; yy <= b.b; yy++)
      for (int xx = b.l; xx <= b.r; xx++) n += ((png.at(xx, yy) & 0xFF) < 0x60);
    return n;
  };
  EXPECT_GT(ink(bold, w[0]), ink(left, w[0]) * 5 / 4);

  // The saved document holds the two runs with their formats.
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  std::string check = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                      "r=[x for p in d.paragraphs for x in p.runs]; "
                      "b=any(x.bold and x.text.strip(' ,')=='tincidunt' for x in r); "
                      "i=any(x.italic and x.text.strip(' ,')=='sollicitudin' for x in r); "
                      "sys.exit(0 if b and i else 3)\" " +
                      (folder / "sample.docx").string();
  EXPECT_EQ(system(check.c_str()), 0);
  KeldaTest_dropFolder(folder);
}

// A cell's Align and Font sections of the popup, on a workbook made here
// (thirty rows of eight labels, python3-xlsxwriter): a tap on a cell brings
// the popup, a tap on one of its buttons the section. The Align section's
// 3 x 3 grid shows a picture on each of its nine buttons, the dark button
// and its light box, or the amber one of the alignment the cell has (a
// sheet's general text sits bottom left), and the buttons beside the grid
// show whole; the Font section's size wheel
// is wide enough for its sizes ("11 pt", the cell's, on its middle row).
TEST(FileViewerContextPopup, TheCellAlignGridAndTheFontSizesShowInFull) {
  char dir[] = "/tmp/kelda-fvalign-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::string make = "/usr/bin/python3 -c \"import sys, xlsxwriter\n"
                     "b = xlsxwriter.Workbook(sys.argv[1])\n"
                     "s = b.add_worksheet()\n"
                     "[s.write(r, c, 'r%dc%d' % (r, c)) for r in range(30) for c in range(8)]\n"
                     "b.close()\" " +
                     (folder / "cells.xlsx").string() + " >/dev/null 2>&1";
  if (system(make.c_str()) != 0) {
    KeldaTest_dropFolder(folder);
    GTEST_SKIP() << "python3-xlsxwriter is not installed";
  }
  // A cell of column A, then the popup's button at x.
  auto section = [&](int x, const std::string &name) {
    ViewerScript events("wait idle 120000");
    events.tap(200, 300, 300);
    events.at(400, "wait idle 30000");
    events.tap(100, x, 225);
    events.settledShot(1500, (folder / (name + ".png")).string());
    events.at(0, "exit");
    std::string script = (folder / "script").string();
    EXPECT_TRUE(events.write(script));
    ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", script, "cells.xlsx"},
                                   {"KELDA_DIRECTORY=" + folder.string(),
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_NE(run.out.find("FileViewer: context popup "), std::string::npos) << run.out;
  };
  section(437, "align");
  section(258, "font");
  OpenHarness_Image align;
  ASSERT_TRUE(OpenHarness_readPng((folder / "align.png").string(), &align));
  const uint32_t Key = 0x31454A, Box = 0xEFEFF7, KeyOn = 0xFFCB29, Mark = 0x213039;
  auto count = [&](int x0, int y0, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y0 + 56; y++)
      for (int x = x0; x < x0 + 56; x++) n += OpenHarness_nearColour(align.at(x, y), colour);
    return n;
  };
  for (int i = 0; i < 9; i++) {
    int x0 = 195 + 56 * (i % 3), y0 = 79 + 56 * (i / 3);
    bool on = i == 6;
    EXPECT_GT(count(x0, y0, on ? KeyOn : Key), 56 * 56 / 2) << "button " << i;
    EXPECT_GT(count(x0, y0, on ? Mark : Box), 150) << "button " << i;
  }
  // Beside the grid the merge button and the two size buttons stand one
  // above the other, taller than the grid: the popup's face still shows
  // under the last one, not cut off at the grid's height.
  const uint32_t Face = 0xF7F7F7;
  int last = -1;
  for (int y = 100; y < 320; y++)
    if (OpenHarness_nearColour(align.at(380, y), Key)) last = y;
  ASSERT_GT(last, 0) << "no buttons beside the grid";
  int under = 0;
  while (last + 1 + under < align.height && align.at(380, last + 1 + under) == Face) under++;
  EXPECT_GE(under, 4) << "the last size button is cut at " << last;
  EXPECT_EQ(OpenHarness_ocr((folder / "font.png").string(), 312, 155, 130, 35, 200), "11 pt");
  KeldaTest_dropFolder(folder);
}

} // namespace
