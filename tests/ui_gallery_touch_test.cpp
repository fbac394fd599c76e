// The UI gallery's "touch" screen run headless: a tapped grid cell is
// highlighted, a flung math path and a flung transition list come to rest
// with a child in place, a grid dragged past its start springs back, a
// vertical stroke is recognised, and all of it holds after a quarter turn.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace {

const int Margin = 12;
const uint32_t Panel = 0xE8E8E8, Highlight = 0xFFE040;
const uint32_t GridColours[12] = {0xC03030, 0x30A030, 0x3040C0, 0x9040B0, 0x20A0A0, 0xE08020,
                                  0x804020, 0x607080, 0xC04080, 0x408040, 0x2060A0, 0xA06060};
const uint32_t PathColours[6] = {0xC03030, 0x30A030, 0x3040C0, 0xD0A020, 0x9040B0, 0x20A0A0};
const uint32_t PageColours[4] = {0x4060C0, 0xC06040, 0x40A060, 0x8050A0};

struct Areas {
  int pw, ph;
  int gridX, gridY, pathX, pathY, listX, listY, padX, padY;
};

// The screen's panels, as the gallery places them.
Areas areas(int W, int H) {
  Areas a;
  a.pw = (W - 4 * Margin) / 3;
  a.ph = (H - 3 * Margin) / 2;
  a.gridX = a.gridY = a.pathY = Margin;
  a.pathX = 2 * Margin + a.pw;
  a.listX = Margin;
  a.listY = a.padY = 2 * Margin + a.ph;
  a.padX = 2 * Margin + a.pw;
  return a;
}

// The last number of the last trace line that starts with prefix.
int lastValue(const std::string &out, const std::string &prefix, int field = 0) {
  size_t at = out.rfind(prefix);
  if (at == std::string::npos) return -1000;
  size_t end = out.find('\n', at);
  std::string rest = out.substr(at + prefix.size(), end - at - prefix.size());
  for (int i = 0; i < field; i++) rest = rest.substr(rest.find(' ') + 1);
  return atoi(rest.c_str());
}

// The yellow square of the highlighted grid cell: its centre, found by
// scanning the grid's panel; false when there is none.
bool highlightedCell(const OpenHarness_Image &png, const Areas &a, int *cx, int *cy, int *w, int *h) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int y = a.gridY; y < a.gridY + a.ph; y++)
    for (int x = a.gridX; x < a.gridX + a.pw; x++)
      if (OpenHarness_nearColour(png.at(x, y), Highlight)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return false;
  *cx = (x0 + x1) / 2;
  *cy = (y0 + y1) / 2;
  *w = x1 - x0 + 1;
  *h = y1 - y0 + 1;
  return true;
}

// The probes of one screenshot at rest: one grid cell highlighted, a whole
// 80-pixel box (unless the panel cuts it), its neighbours in their own
// colours 100 pixels on with the panel showing between them; the path's
// front child (the highlighted one) at the panel's centre at full size, 60
// wide, with the panel showing beside it; the list's highlighted page over
// the whole panel. Answers the highlighted cell's centre.
std::pair<int, int> probe(const OpenHarness_Image &png, const char *name, int pathChild, int page) {
  Areas a = areas(png.width, png.height);
  auto expect = [&](int x, int y, uint32_t colour, const std::string &what) {
    EXPECT_TRUE(OpenHarness_nearColour(png.at(x, y), colour))
        << name << " " << what << " at (" << x << ", " << y << "): " << std::hex << png.at(x, y)
        << " want " << colour;
  };
  int hx = 0, hy = 0, w = 0, h = 0;
  EXPECT_TRUE(highlightedCell(png, a, &hx, &hy, &w, &h)) << name;
  EXPECT_EQ(h, 80) << name;
  if (hx + 40 < a.gridX + a.pw) EXPECT_EQ(w, 80) << name;
  // Cell 4 of three columns: 1 and 3, 5 and 7 beside it.
  const struct {
    int dx, dy, index;
  } neighbours[] = {{0, -100, 1}, {-100, 0, 3}, {100, 0, 5}, {0, 100, 7}};
  for (const auto &n : neighbours) {
    int x = hx + n.dx, y = hy + n.dy;
    if (x >= a.gridX + 4 && x < a.gridX + a.pw - 4 && y >= a.gridY + 4 && y < a.gridY + a.ph - 4)
      expect(x, y, GridColours[n.index], "cell " + std::to_string(n.index));
  }
  expect(hx, hy - 50, Panel, "between cells");
  int cx = a.pathX + a.pw / 2, cy = a.pathY + a.ph / 2;
  EXPECT_TRUE(pathChild >= 0 && pathChild < 6) << name << " " << pathChild;
  if (pathChild >= 0 && pathChild < 6)
    for (int dx : {-26, 0, 26}) expect(cx + dx, cy, PathColours[pathChild], "path front child");
  for (int dx : {-36, 36}) expect(cx + dx, cy, Panel, "beside the path's front child");
  EXPECT_TRUE(page >= 0 && page < 4) << name << " " << page;
  if (page >= 0 && page < 4)
    for (int x : {a.listX + 3, a.listX + a.pw / 2, a.listX + a.pw - 4})
      for (int y : {a.listY + 3, a.listY + a.ph - 4}) expect(x, y, PageColours[page], "page");
  return {hx, hy};
}

TEST(UiGalleryTouch, PanelsFollowTheFingerAndSettle) {
  char dir[] = "/tmp/ui-gallery-touch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  Areas a = areas(1024, 768); // the headless window, upright
  std::string s = "0 wait idle 60000\n";
  auto line = [&](int t, const std::string &what, int x, int y) {
    s += std::to_string(t) + " " + what + " 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  };
  // Tap the grid's cell (1, 1).
  line(3000, "touch down", a.gridX + 150, a.gridY + 150);
  line(3040, "touch up", a.gridX + 150, a.gridY + 150);
  s += "3100 wait idle 60000\n3100 screenshot " + folder + "/tapped.png\n";
  // Fling the path and, once the path has come to rest (its fling runs
  // for about 2.6 s), the list to the left: moves that came while the
  // path's frames were drawn could reach the list late and together.
  int py = a.pathY + a.ph / 2;
  line(4000, "touch down", a.pathX + 290, py);
  for (int i = 1; i <= 6; i++) line(4000 + 10 * i, "touch move", a.pathX + 290 - 30 * i, py);
  line(4070, "touch up", a.pathX + 110, py);
  int ly = a.listY + a.ph / 2;
  line(7000, "touch down", a.listX + 300, ly);
  for (int i = 1; i <= 6; i++) line(7000 + 10 * i, "touch move", a.listX + 300 - 40 * i, ly);
  line(7070, "touch up", a.listX + 60, ly);
  s += "7100 wait idle 60000\n7100 screenshot " + folder + "/flung.png\n";
  // Drag the grid down and right, past its start, and let go slowly.
  line(8500, "touch down", a.gridX + 100, a.gridY + 100);
  for (int i = 1; i <= 5; i++) line(8500 + 60 * i, "touch move", a.gridX + 100 + 30 * i, a.gridY + 100 + 30 * i);
  s += "8900 wait idle 60000\n8900 screenshot " + folder + "/held.png\n";
  line(9000, "touch up", a.gridX + 250, a.gridY + 250);
  s += "9100 wait idle 60000\n9100 screenshot " + folder + "/sprung.png\n";
  // A stroke straight down on the pad.
  line(10500, "touch down", a.padX + 300, a.padY + 40);
  for (int i = 1; i <= 12; i++) line(10500 + 15 * i, "touch move", a.padX + 300, a.padY + 40 + 22 * i);
  line(10700, "touch up", a.padX + 300, a.padY + 304);
  s += "10800 wait idle 60000\n10800 screenshot " + folder + "/stroke.png\n";
  s += "10900 rotate 90\n11900 wait idle 60000\n11900 wait idle 60000\n11900 screenshot " + folder +
       "/turned.png\n12000 exit\n";
  fputs(ViewerScript::fromClock(s).text().c_str(), f);
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=touch", "KELDA_GALLERY_TOUCH_EDGES=0,2,6,7,8,10,10,10"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: screen touch"), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "failed"), 0) << run.out;
  for (const char *panel : {"grid", "path", "list", "pad"})
    EXPECT_GE(OpenHarness_count(run.out, std::string("Gallery: touch down ") + panel + "\n"), 1) << run.out;
  // Released in the elastic margin before the start of the scroll range, at
  // rest back at its start, cell 4 still highlighted.
  EXPECT_LT(lastValue(run.out, "Gallery: touch release grid "), 0) << run.out;
  EXPECT_LT(lastValue(run.out, "Gallery: touch release grid ", 1), 0) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "Gallery: touch rest grid 4 0 0\n"), 1) << run.out;
  // The flings moved on.
  int pathChild = lastValue(run.out, "Gallery: touch rest path ");
  int page = lastValue(run.out, "Gallery: touch rest list ");
  EXPECT_NE(pathChild, 0) << run.out;
  EXPECT_NE(page, 0) << run.out;
  // The stroke down is the built-in template 1.
  EXPECT_EQ(lastValue(run.out, "Gallery: touch gesture "), 1) << run.out;
  EXPECT_GE(lastValue(run.out, "Gallery: touch gesture ", 1), 80) << run.out;

  OpenHarness_Image tapped, flung, held, sprung, turned;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/tapped.png", &tapped)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/flung.png", &flung)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/held.png", &held)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/sprung.png", &sprung)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/turned.png", &turned)) << run.out;
  // The tap leaves the grid where it was: the tapped point is in the
  // highlighted box.
  auto tappedCell = probe(tapped, "tapped", 0, 0);
  EXPECT_LT(std::abs(tappedCell.first - (a.gridX + 150)), 40);
  EXPECT_LT(std::abs(tappedCell.second - (a.gridY + 150)), 40);
  probe(flung, "flung", pathChild, page);
  // Held past the start: the content follows the finger down and right,
  // further than the 4 pixels of slack.
  int hx = 0, hy = 0, w = 0, h = 0;
  EXPECT_TRUE(highlightedCell(held, a, &hx, &hy, &w, &h));
  EXPECT_GT(hx - tappedCell.first, 4);
  EXPECT_GT(hy - tappedCell.second, 4);
  // Back where it was before the drag, but for the 4 pixels that the
  // elastic bounds keep beyond a margin that is not 0.
  auto sprungCell = probe(sprung, "sprung", pathChild, page);
  EXPECT_LE(std::abs(sprungCell.first - tappedCell.first), 4);
  EXPECT_LE(std::abs(sprungCell.second - tappedCell.second), 4);
  EXPECT_LT(turned.width, turned.height);
  probe(turned, "turned", pathChild, page);
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
