// The UI gallery's "selectors" screen run headless, its selectors and its
// slider driven through their UE2 handles: a drag scrolls the grid by whole
// rows and moves its scrollbar's thumb, a slow drag turns the math path by
// one cell, "Next" pages the transition list past its last page, the
// slider's thumb is dragged, stepped with the Right key and dragged against
// its end. A second run gives the path and the list a settle animation and
// stops the list wrapping. The trace follows every handler; the screenshots
// after "wait idle" show where each control came to rest.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

// Colours and places of gallery_selectors.cpp.
const uint32_t Track = 0x37474F, Thumb = 0xFFB300, Window = 0x263238;
const uint32_t PathColours[7] = {0xE53935, 0xFB8C00, 0xFDD835, 0x43A047, 0x1E88E5, 0x5E35B1, 0xD81B60};
const uint32_t PageColours[4] = {0x00897B, 0x8E24AA, 0xF4511E, 0x3949AB};

std::vector<std::string> selectorLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: selectors "});
  for (std::string &line : lines) line.erase(0, line.find("Gallery: selectors ") + 19);
  return lines;
}

// Each of want in order among lines; reports the first one missing.
void expectInOrder(const std::vector<std::string> &lines, const std::vector<std::string> &want,
                   const std::string &out) {
  size_t at = 0;
  for (const std::string &w : want) {
    size_t found = at;
    while (found < lines.size() && lines[found] != w) found++;
    EXPECT_LT(found, lines.size()) << "missing or out of order: " << w << "\n" << out;
    if (found < lines.size()) at = found + 1;
  }
}

// The last line starting with prefix, without it; empty when none.
std::string last(const std::vector<std::string> &lines, const std::string &prefix) {
  for (size_t i = lines.size(); i-- > 0;)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return lines[i].substr(prefix.size());
  return "";
}

struct SelectorsRun {
  std::string folder, out;
  std::vector<std::string> lines;
  int status = 0;
};

SelectorsRun runScript(const std::string &name, const std::string &body, std::vector<std::string> env) {
  SelectorsRun r;
  char dir[] = "/tmp/ui-gallery-selectors-XXXXXX";
  if (mkdtemp(dir) == nullptr) return r;
  r.folder = dir;
  std::string script = body;
  for (size_t at = 0; (at = script.find("$D", at)) != std::string::npos;) script.replace(at, 2, r.folder);
  std::string path = r.folder + "/" + name;
  FILE *f = fopen(path.c_str(), "w");
  if (f == nullptr) return r;
  fputs(script.c_str(), f);
  fclose(f);
  env.push_back("KELDA_GALLERY=selectors");
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", path}, env);
  r.status = run.status;
  r.out = run.out;
  r.lines = selectorLines(run.out);
  return r;
}

void expectCleanExit(const SelectorsRun &r) {
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(r.out.find("Sanitizer"), std::string::npos) << r.out;
  for (const std::string &line : r.lines) EXPECT_EQ(line.find("failed"), std::string::npos) << line;
  EXPECT_EQ(r.out.find("AlienError"), std::string::npos) << r.out;
}

// The scrollbar's thumb in the column x = 232: first row and height.
void thumbOf(const OpenHarness_Image &im, int *top, int *height) {
  *top = -1;
  *height = 0;
  for (int y = 20; y < 320; y++)
    if (near(im.at(232, y), Thumb)) {
      if (*top < 0) *top = y;
      (*height)++;
    }
}

// How many of the path's cells show inside the path's box.
int cellsShown(const OpenHarness_Image &im) {
  int shown = 0;
  for (uint32_t colour : PathColours) {
    bool seen = false;
    for (int y = 22; y < 238 && !seen; y += 2)
      for (int x = 272; x < 628 && !seen; x += 2) seen = near(im.at(x, y), colour);
    shown += seen;
  }
  return shown;
}

// Drags (touch id 0) from (x0, y0) to (x1, y1) over four moves from time t;
// held still before the release when slow, so that nothing is flung.
std::string drag(int t, int x0, int y0, int x1, int y1, bool slow) {
  std::string s;
  auto at = [&](int dt, const char *what, int x, int y) {
    s += std::to_string(t + dt) + " touch " + what + " 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  };
  at(0, "down", x0, y0);
  for (int i = 1; i <= 3; i++) at(100 * i, "move", x0 + (x1 - x0) * i / 3, y0 + (y1 - y0) * i / 3);
  if (slow) at(700, "move", x1, y1);
  at(slow ? 800 : 400, "up", x1, y1);
  return s;
}

std::string taps(int t, int n, int x, int y) {
  std::string s;
  for (int i = 0; i < n; i++) {
    std::string at = std::to_string(t + 300 * i);
    std::string up = std::to_string(t + 300 * i + 50);
    s += at + " touch down 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
    s += up + " touch up 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }
  return s;
}

TEST(UiGallerySelectors, SelectorsAndSliderThroughTheirHandles) {
  // Grid 20,20 200×300 (rows 40 high), its scrollbar 224,20 16×300; path
  // 270,20 360×220; pages 670,20 300×200, "Next" 830,225 140×50; slider
  // 270,400 400×40 (0 to 100, thumb 40 wide at 25: centred on x 370).
  std::string script = "4000 wait idle 1500\n"
                       "4000 screenshot $D/start.png\n" +
                       drag(5000, 120, 280, 120, 180, false) +
                       "6000 wait idle 1500\n"
                       "6000 screenshot $D/grid.png\n" +
                       drag(6500, 450, 200, 450, 60, true) +
                       "7500 wait idle 1500\n"
                       "7500 screenshot $D/path.png\n" +
                       taps(8000, 3, 900, 250) +
                       "9000 wait idle 1500\n"
                       "9000 screenshot $D/last.png\n" +
                       taps(9300, 1, 900, 250) +
                       "9800 wait idle 1500\n"
                       "9800 screenshot $D/wrapped.png\n" +
                       drag(10000, 370, 420, 490, 420, false) +
                       "11000 wait idle 1500\n"
                       "11000 screenshot $D/slid.png\n"
                       "11500 key down 61523\n"
                       "11600 key up 61523\n"
                       "12000 wait idle 1500\n"
                       "12000 screenshot $D/stepped.png\n" +
                       drag(12500, 510, 420, 750, 420, false) +
                       "13500 wait idle 1500\n"
                       "13500 screenshot $D/clamped.png\n"
                       "14000 exit\n";
  SelectorsRun r = runScript("script", script, {});
  ASSERT_FALSE(r.folder.empty());
  expectCleanExit(r);

  // The scrollbar's thumb: slider height × grid height ÷ (grid height +
  // range), the range as the grid reports it.
  std::string ready = last(r.lines, "ready range=");
  ASSERT_FALSE(ready.empty()) << r.out;
  int range = atoi(ready.c_str()), thumb = atoi(ready.substr(ready.find("thumb=") + 6).c_str());
  EXPECT_GT(range, 0);
  EXPECT_NEAR(thumb, 300.0 * 300.0 / (300.0 + range), 1.0);

  // The grid: a drag of 100 px up settles on a whole row; the rows move up
  // by as many rows as the highlight moved down.
  std::string highlighted = last(r.lines, "grid highlighted ");
  int rows = atoi(highlighted.c_str());
  EXPECT_TRUE(rows == 2 || rows == 3) << highlighted;
  expectInOrder(r.lines, {"ready range=" + ready, "grid scroll 0", "grid highlighted " + highlighted, "grid scroll 2"},
                r.out);
  // The path turns by one: one highlight change, to 1.
  expectInOrder(r.lines, {"path scroll 0", "path highlighted 1 id=201", "path scroll 2"}, r.out);
  EXPECT_EQ(last(r.lines, "path highlighted "), "1 id=201");
  // Three taps on "Next" reach the last page; a fourth wraps to the first.
  expectInOrder(r.lines, {"button next", "button next", "button next", "page 3", "button next", "page 0"}, r.out);
  EXPECT_EQ(last(r.lines, "page "), "0");
  // The thumb dragged 120 px: 30 of 100 further, reported while dragged and
  // at the release; Right steps by 5; a drag past the end stops at 100.
  expectInOrder(r.lines,
                {"value v=55 phase=4", "value v=55 phase=8", "value v=60 phase=1", "value v=100 phase=8"}, r.out);
  EXPECT_EQ(last(r.lines, "value v=").substr(0, 3), "100");

  OpenHarness_Image start, grid, path, lastPage, wrapped, slid, stepped, clamped;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/start.png", &start)) << r.out;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/grid.png", &grid));
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/path.png", &path));
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/last.png", &lastPage));
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/wrapped.png", &wrapped));
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/slid.png", &slid));
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/stepped.png", &stepped));
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/clamped.png", &clamped));

  int top = 0, height = 0, movedTop = 0, movedHeight = 0;
  thumbOf(start, &top, &height);
  thumbOf(grid, &movedTop, &movedHeight);
  EXPECT_EQ(top, 20);
  EXPECT_NEAR(height, thumb, 1);
  EXPECT_NEAR(movedHeight, thumb, 1);
  EXPECT_GT(movedTop, top);
  // The grid's rows after the drag are the rows before it, shifted up by
  // whole rows: compare the labels' column over the rows both show.
  int shift = 40 * rows, same = 0, count = 0;
  for (int y = 20 + shift; y < 320; y += 2)
    for (int x = 24; x < 216; x += 4) {
      count++;
      same += near(grid.at(x, y - shift), start.at(x, y));
    }
  EXPECT_GT(same * 100, count * 97) << same << " of " << count;
  EXPECT_FALSE(near(grid.at(120, 170), start.at(120, 170)) && near(grid.at(120, 60), start.at(120, 60)));

  // Five of the seven cells show, before and after the turn.
  EXPECT_EQ(cellsShown(start), 5);
  EXPECT_EQ(cellsShown(path), 5);
  EXPECT_NE(path.at(450, 75), start.at(450, 75)); // another cell at the front

  EXPECT_TRUE(near(start.at(700, 50), PageColours[0]));
  EXPECT_TRUE(near(lastPage.at(700, 50), PageColours[3]));
  EXPECT_TRUE(near(wrapped.at(700, 50), PageColours[0]));

  EXPECT_TRUE(near(start.at(370, 420), Thumb));
  EXPECT_TRUE(near(slid.at(490, 420), Thumb));
  EXPECT_TRUE(near(slid.at(370, 420), Track));
  EXPECT_TRUE(near(stepped.at(510, 420), Thumb));
  EXPECT_TRUE(near(stepped.at(470, 420), Track));
  EXPECT_TRUE(near(clamped.at(660, 420), Thumb));
  EXPECT_TRUE(near(clamped.at(620, 420), Track));
  EXPECT_TRUE(near(clamped.at(690, 420), Window)); // not past the track's end

  // The canvas, drawn in its model coordinates from its top left (700,360).
  EXPECT_TRUE(near(start.at(700 + 80, 360 + 60), 0xE53935));
  EXPECT_TRUE(near(start.at(700 + 24, 360 + 245), 0x43A047));
  EXPECT_TRUE(near(start.at(700 + 276, 360 + 245), 0xFDD835));

  std::string cleanup = "rm -rf '" + r.folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
  else printf("screens kept in %s\n", r.folder.c_str());
}

// With a settle animation the path reports rest (scroll 2) only once it has
// glided onto the next cell; a list that does not wrap stays on its last
// page.
TEST(UiGallerySelectors, SettlingPathAndAListThatDoesNotWrap) {
  std::string script = "4000 wait idle 1500\n" + drag(5000, 450, 200, 450, 60, true) +
                       "6000 wait idle 3000\n"
                       "6000 screenshot $D/path.png\n" +
                       taps(6500, 4, 900, 250) +
                       "8000 wait idle 3000\n"
                       "8000 screenshot $D/pages.png\n"
                       "9000 exit\n";
  SelectorsRun r = runScript("settle", script, {"KELDA_GALLERY_SELECTORS_SETTLE=300", "KELDA_GALLERY_SELECTORS_WRAP=0"});
  ASSERT_FALSE(r.folder.empty());
  expectCleanExit(r);
  expectInOrder(r.lines, {"path scroll 0", "path highlighted 1 id=201", "path scroll 2", "button next"}, r.out);
  EXPECT_EQ(last(r.lines, "page "), "3");
  OpenHarness_Image path, pages;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/path.png", &path)) << r.out;
  ASSERT_TRUE(OpenHarness_readPng(r.folder + "/pages.png", &pages));
  EXPECT_EQ(cellsShown(path), 5);
  EXPECT_TRUE(near(path.at(450, 75), PathColours[1])); // cell 2 at the front
  EXPECT_TRUE(near(pages.at(700, 50), PageColours[3]));
  std::string cleanup = "rm -rf '" + r.folder + "'";
  if (!HasFailure()) EXPECT_EQ(system(cleanup.c_str()), 0);
  else printf("screens kept in %s\n", r.folder.c_str());
}

} // namespace
