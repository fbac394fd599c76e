// The file viewer's touch and chrome through the host's entry, headless, on
// the corpus's tracemonkey.pdf: a drag moves the page by as much as the
// finger went, a pinch scales the view about the fingers' centre, a
// press-and-hold shows the zoom indicator, zooming far out sets the pages
// in columns and springs back to whole pages, and a turn of the screen
// re-lays the chrome; plus and minus zoom about the view's centre and Page
// Down and Page Up turn the pages. Each run waits for the application's own report that
// it has settled (which includes the top bar's hiding itself after the
// load); the screenshots are kept with KELDA_OPEN_KEEP for a person to look
// at.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Surround = 0x3C3F41; // the document view's colour around the pages
const uint32_t TopBar = 0x1E2833;   // the top bar's strip
const int TopBarHeight = 56;

double grey(uint32_t c) { return 0.299 * (c >> 16 & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c & 0xFF); }

bool clean(const ViewerRun &run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0 || y1 < y0; }
  int width() const { return x1 - x0 + 1; }
};

// The box of what is not surround in rows y0 to y1.
Box contentBox(const OpenHarness_Image &image, int y0, int y1) {
  Box b;
  for (int y = y0; y <= y1; y++)
    for (int x = 0; x < image.width; x++)
      if (!OpenHarness_nearColour(image.at(x, y), Surround)) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

// The run of what is not surround along row y through x: the page there.
Box pageAcross(const OpenHarness_Image &image, int x, int y) {
  Box b;
  auto surround = [&](int px) { return OpenHarness_nearColour(image.at(px, y), Surround); };
  // The surround begins where eight pixels in a row have its colour: a dark
  // glyph on the page may have it for a pixel or two.
  auto edge = [&](int px, int step) {
    for (int k = 0; k < 8; k++, px += step)
      if (px < 0 || px >= image.width) return true;
      else if (!surround(px)) return false;
    return true;
  };
  if (surround(x)) return b;
  b.x0 = b.x1 = x, b.y0 = b.y1 = y;
  while (b.x0 > 0 && !edge(b.x0 - 1, -1)) b.x0--;
  while (b.x1 + 1 < image.width && !edge(b.x1 + 1, 1)) b.x1++;
  return b;
}

// The runs of blank paper at least a fifth of the screen wide along row
// y (in the pages' top margin): how many pages stand side by side there
// (their outlines part them).
int pagesAcross(const OpenHarness_Image &image, int y) {
  int runs = 0, length = 0;
  for (int x = 0; x <= image.width; x++) {
    if (x < image.width && OpenHarness_nearColour(image.at(x, y), 0xFFFFFF)) {
      length++;
      continue;
    }
    if (length >= image.width / 5) runs++;
    length = 0;
  }
  return runs;
}

// Pearson's correlation of grey levels between after(x, y) and
// before(cx + (x - cx) / scale, cy + (y - cy) / scale + dy) over the
// sampled points of region that land inside both pictures.
double match(const OpenHarness_Image &before, const OpenHarness_Image &after, double scale, int dy, int cx, int cy,
             int x0, int y0, int x1, int y1) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  long n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      int bx = (int)std::lround(cx + (x - cx) / scale), by = (int)std::lround(cy + (y - cy) / scale) + dy;
      if (bx < 0 || by < 0 || bx >= before.width || by >= before.height) continue;
      double p = grey(after.at(x, y)), q = grey(before.at(bx, by));
      sa += p, sb += q, saa += p * p, sbb += q * q, sab += p * q;
      n++;
    }
  if (n < 100) return 0;
  double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0;
}

// The picture's grey levels averaged over squares of 2r + 1 pixels: text
// drawn afresh at another zoom still matches the scaled picture there.
OpenHarness_Image blurred(const OpenHarness_Image &image, int r) {
  const int W = image.width, H = image.height;
  std::vector<double> sum((size_t)(W + 1) * (H + 1), 0.0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      sum[(size_t)(y + 1) * (W + 1) + x + 1] = grey(image.at(x, y)) + sum[(size_t)y * (W + 1) + x + 1] +
                                                sum[(size_t)(y + 1) * (W + 1) + x] - sum[(size_t)y * (W + 1) + x];
  OpenHarness_Image out;
  out.width = W, out.height = H;
  out.rgb.resize((size_t)W * H * 3);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      int x0 = std::max(0, x - r), y0 = std::max(0, y - r), x1 = std::min(W, x + r + 1), y1 = std::min(H, y + r + 1);
      double total = sum[(size_t)y1 * (W + 1) + x1] - sum[(size_t)y0 * (W + 1) + x1] - sum[(size_t)y1 * (W + 1) + x0] +
                     sum[(size_t)y0 * (W + 1) + x0];
      uint8_t g = (uint8_t)std::lround(total / ((x1 - x0) * (y1 - y0)));
      for (int c = 0; c < 3; c++) out.rgb[((size_t)y * W + x) * 3 + c] = g;
    }
  return out;
}

// A line of a gesture at ms after the viewer first settled (the paper
// loaded and the top bar hidden): the moves keep the time between them
// that a finger takes.
std::string at(int ms, const std::string &what) { return std::to_string(ms) + " " + what; }

// The zooms the viewer reported at the end of its zooms, in order.
std::vector<long> zooms(const std::string &out) {
  std::vector<long> z;
  for (const std::string &line : OpenHarness_linesWith(out, {"FileViewer: zoom "}))
    z.push_back(strtol(line.c_str() + sizeof "FileViewer: zoom " - 1, nullptr, 16));
  return z;
}

class FileViewerTouch : public ::testing::Test {
protected:
  void SetUp() override {
    corpus = KELDA_CORPUS_DIR;
    if (access((corpus / "pdf/tracemonkey.pdf").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    char dir[] = "/tmp/kelda-fvtouch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  // Runs the viewer on the paper: the first settled screen ("shown.png"),
  // then the lines ("%s" stands for the test's folder), each at its time
  // after that screenshot, then a wait for the viewer to settle and the end.
  // With display set the viewer opens a real window on that X display
  // instead of running headless: there every frame, the paper's load's
  // among them, goes through the X server, which shares a loaded machine's
  // cores with the viewer, so the first wait may last minutes.
  ViewerRun run(const std::vector<std::string> &lines, const std::string &display = "") {
    std::string script = (folder / "script").string();
    ViewerScript s;
    s.settledShot(0, folder.string() + "/shown.png", display.empty() ? 120000 : 480000);
    for (std::string line : lines) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      size_t blank = line.find(' ');
      s.line(atoi(line.substr(0, blank).c_str()), line.substr(blank + 1));
    }
    s.at(0, "wait idle 60000");
    s.at(0, "exit");
    EXPECT_TRUE(s.write(script));
    std::vector<std::string> args = {"--script", script, "pdf/tracemonkey.pdf"};
    // The viewer writes into its file folder: it reads a copy of the paper.
    OpenHarness_Copy copy(corpus.string(), {"pdf"});
    std::vector<std::string> env = {"KELDA_DIRECTORY=" + copy.folder,
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
    if (display.empty())
      args.insert(args.begin(), "--headless");
    else
      env.push_back("DISPLAY=" + display);
    return ViewerRun_exec(KELDA_START_VIEWER, args, env);
  }
  OpenHarness_Image shot(const char *name) {
    OpenHarness_Image image;
    EXPECT_TRUE(OpenHarness_readPng((folder / name).string(), &image)) << name;
    return image;
  }
  fs::path corpus, folder;
};

// A finger moves the page up by 300 pixels and rests before it lifts: what
// showed 300 pixels below now shows here (the pan's own easing after the
// lift may add a few). The right edge and the strip under the top bar are
// left out (the scrollbar and the lozenges live there). The first move
// follows the press at once, so that however late the viewer takes it, it
// comes before the press's hold time is up; the rest lasts from the moment
// the viewer has taken every move and the page has stopped, so that a late
// move cannot make the lift a fling.
class FileViewerTouchDrag : public FileViewerTouch {
protected:
  void checkDragOf300Pixels(const std::string &display);
};

void FileViewerTouchDrag::checkDragOf300Pixels(const std::string &display) {
  ViewerRun r = run({at(0, "touch down 0 400 650"), at(0, "touch move 0 400 550"), at(100, "touch move 0 400 450"),
                     at(200, "touch move 0 400 350"), at(200, "wait idle 120000"), at(1400, "touch up 0 400 350"),
                     at(1400, "wait idle 120000"), at(1400, "screenshot %s/dragged.png")},
                    display);
  ASSERT_TRUE(clean(r)) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  OpenHarness_Image before = shot("shown.png"), after = shot("dragged.png");
  ASSERT_EQ(before.width, after.width);
  const int W = after.width, H = after.height;
  int best = 0;
  double bestScore = -1;
  for (int dy = 200; dy <= 400; dy++) {
    double score = match(before, after, 1.0, dy, 0, 0, 0, TopBarHeight + 40, W - 40, H - 300);
    if (score > bestScore) bestScore = score, best = dy;
  }
  EXPECT_NEAR(best, 300, 6) << "correlation " << bestScore;
  EXPECT_GT(bestScore, 0.95);
}

TEST_F(FileViewerTouchDrag, ADragOf300PixelsMovesThePage300Pixels) { checkDragOf300Pixels(""); }

// The same drag through a real window on an X server: the host's pointer
// events take the place of the script's touches.
TEST_F(FileViewerTouchDrag, ADragOf300PixelsMovesThePage300PixelsInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("1024x768x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  checkDragOf300Pixels(display);
  XvfbServer_stop(server);
}

// Two fingers 100 pixels apart about (512, 420) move to 200 apart: the
// view grows by the zoom the viewer reports, about the fingers' centre,
// and stays so once they lift (it is above the whole page).
TEST_F(FileViewerTouch, APinchFrom100To200PixelsGrowsTheViewAboutItsCentre) {
  std::vector<std::string> lines = {at(0, "touch down 0 462 420"), at(50, "touch down 1 562 420")};
  for (int i = 1, d = 60; d <= 100; i++, d += 10) {
    lines.push_back(at(100 * i, "touch move 0 " + std::to_string(512 - d) + " 420"));
    lines.push_back(at(100 * i + 10, "touch move 1 " + std::to_string(512 + d) + " 420"));
  }
  lines.insert(lines.end(), {at(900, "touch up 0 412 420"), at(950, "touch up 1 612 420"), at(950, "wait idle 60000"),
                             at(950, "screenshot %s/pinched.png")});
  ViewerRun r = run(lines);
  ASSERT_TRUE(clean(r)) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  // The zoom the pinch ended at over the one the page was shown at. The
  // open reports 100% and then the fit, below it; a pinch that pauses (a
  // loaded machine delays the moves) ends its zoom more than once on the
  // way, each end above the fit. So the fit is the smallest zoom reported.
  std::vector<long> z = zooms(r.out);
  ASSERT_GE(z.size(), 2u) << r.out;
  const long shown = *std::min_element(z.begin(), z.end());
  const double ratio = (double)z.back() / shown;
  EXPECT_GT(ratio, 1.3) << r.out;
  OpenHarness_Image before = shot("shown.png"), after = shot("pinched.png");
  // The page's columns of paper across the row of the fingers.
  Box page = pageAcross(before, 512, 420), grown = pageAcross(after, 512, 420);
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(grown.empty());
  EXPECT_NEAR((double)grown.width() / page.width(), ratio, 0.03);
  EXPECT_NEAR((grown.x0 + grown.x1) / 2.0, 512 + ((page.x0 + page.x1) / 2.0 - 512) * ratio, 6);
}

// Two fingers 200 pixels apart closing to 100 take the view below the
// whole pages: the pages stand in two columns and, the fingers lifted, the
// view springs back to the two pages' whole width.
TEST_F(FileViewerTouch, APinchBelowTheWholePagesSpringsBackToThem) {
  std::vector<std::string> lines = {at(0, "touch down 0 412 420"), at(50, "touch down 1 612 420")};
  for (int i = 1, d = 90; d >= 50; i++, d -= 10) {
    lines.push_back(at(100 * i, "touch move 0 " + std::to_string(512 - d) + " 420"));
    lines.push_back(at(100 * i + 10, "touch move 1 " + std::to_string(512 + d) + " 420"));
  }
  lines.insert(lines.end(), {at(900, "touch up 0 462 420"), at(950, "touch up 1 562 420"), at(950, "wait idle 60000"),
                             at(950, "screenshot %s/sprung.png")});
  ViewerRun r = run(lines);
  ASSERT_TRUE(clean(r)) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_NE(r.out.find("FileViewer: columns 2"), std::string::npos) << r.out;
  std::vector<std::string> sprang = OpenHarness_linesWith(r.out, {"FileViewer: spring back "});
  ASSERT_EQ(sprang.size(), 1u) << r.out;
  unsigned from = 0, to = 0;
  ASSERT_EQ(sscanf(sprang[0].c_str(), "FileViewer: spring back %x to %x", &from, &to), 2);
  EXPECT_LT(from, to);
  std::vector<long> z = zooms(r.out);
  ASSERT_FALSE(z.empty());
  EXPECT_EQ(z.back(), (long)to);
  OpenHarness_Image sprung = shot("sprung.png");
  Box pages = contentBox(sprung, 0, sprung.height - 1);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pagesAcross(sprung, pages.y0 + 12), 2);
  EXPECT_GE(pages.width(), sprung.width * 9 / 10);
}

// A finger held still shows the zoom indicator beside it; dragged down it
// zooms out until the pages stand in columns; released below the whole
// pages, the view springs back to them (still in columns).
TEST_F(FileViewerTouch, AHoldShowsTheZoomIndicatorAndFarOutThePagesStandInColumns) {
  std::vector<std::string> lines = {at(0, "touch down 0 600 300"), at(1500, "screenshot %s/held.png")};
  for (int i = 1; i <= 8; i++) lines.push_back(at(1500 + 100 * i, "touch move 0 600 " + std::to_string(300 + 50 * i)));
  lines.insert(lines.end(), {at(2400, "screenshot %s/out.png"), at(2600, "touch up 0 600 700"),
                             at(2600, "wait idle 60000"), at(2600, "screenshot %s/columns.png")});
  ViewerRun r = run(lines);
  ASSERT_TRUE(clean(r)) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_NE(r.out.find("FileViewer: zoom indicator shown"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FileViewer: columns 2"), std::string::npos) << r.out;
  OpenHarness_Image held = shot("held.png"), columns = shot("columns.png");
  // The indicator's blue arrows stand beside the finger.
  int blue = 0;
  for (int y = 100; y < 500; y++)
    for (int x = 400; x < 800; x++)
      if (OpenHarness_nearColour(held.at(x, y), 0x2E7DD2)) blue++;
  EXPECT_GT(blue, 2 * 40 * 26) << "no zoom indicator beside the finger";
  // Two or three pages side by side, across their top margin.
  Box pages = contentBox(columns, 0, columns.height - 1);
  ASSERT_FALSE(pages.empty());
  int across = pagesAcross(columns, pages.y0 + 12);
  EXPECT_GE(across, 2);
  EXPECT_LE(across, 3);
}

// Plus zooms in about the view's centre: the zoom grows by the key's step
// and what showed at the centre stays there; minus zooms out again. Page
// Down shows the second page and Page Up the first again, where it was.
TEST_F(FileViewerTouch, ZoomKeysZoomAboutTheCentreAndPageKeysTurnThePages) {
  auto press = [](int ms, const std::string &key, const char *shot) {
    return std::vector<std::string>{at(ms, "key down " + key), at(ms + 100, "key up " + key),
                                    at(ms + 100, "wait idle 60000"), at(ms + 100, std::string("screenshot %s/") + shot)};
  };
  std::vector<std::string> lines;
  for (auto step : {press(0, "+", "in.png"), press(1000, "-", "out.png"), press(2000, "0xF056", "down.png"),
                    press(3000, "0xF055", "up.png")})
    lines.insert(lines.end(), step.begin(), step.end());
  ViewerRun r = run(lines);
  ASSERT_TRUE(clean(r)) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  // The zoom the page was shown at, the one plus came to and minus's.
  std::vector<long> z = zooms(r.out);
  ASSERT_GE(z.size(), 3u) << r.out;
  const long shown = z[z.size() - 3], in = z[z.size() - 2], out = z.back();
  const double ratio = (double)in / shown;
  EXPECT_GT(ratio, 1.3) << r.out;
  EXPECT_LT(out, in) << r.out;
  // The point the zoom kept in place: the centre whose scaling about it
  // best maps the shown page onto the zoomed one.
  OpenHarness_Image after = shot("in.png");
  OpenHarness_Image before = blurred(shot("shown.png"), 4), grown = blurred(after, 4);
  const int W = after.width, H = after.height;
  int cx = 0, cy = 0;
  double best = -1;
  for (int y = H / 2 - 12; y <= H / 2 + 12; y += 2)
    for (int x = W / 2 - 12; x <= W / 2 + 12; x += 2) {
      double score = match(before, grown, ratio, 0, x, y, W / 4, H / 4, W * 3 / 4, H * 3 / 4);
      if (score > best) best = score, cx = x, cy = y;
    }
  EXPECT_GT(best, 0.85) << cx << " " << cy;
  EXPECT_NEAR(cx, W / 2, 4);
  EXPECT_NEAR(cy, H / 2, 4);
  // Zoomed out, the page is narrower than zoomed in.
  EXPECT_LT(pageAcross(shot("out.png"), W / 2, H / 2).width(), pageAcross(after, W / 2, H / 2).width());
  // The pages the viewer reported last: the second, then the first.
  std::vector<std::string> pages = OpenHarness_linesWith(r.out, {"FileViewer: page "});
  ASSERT_GE(pages.size(), 2u) << r.out;
  EXPECT_EQ(pages[pages.size() - 2], "FileViewer: page 2/14") << r.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 1/14") << r.out;
  // Below the top bar's strip the first page fills the middle column; Page
  // Down turns to the second, which stands where the first stood (no gap
  // crosses the middle, the page's top margin at the strip, as wide), and
  // Page Up brings back the screen Page Down left.
  auto gapAcrossTheMiddle = [](const OpenHarness_Image &image) {
    int run = 0;
    for (int y = TopBarHeight + 8; y < image.height && run < 4; y++)
      run = OpenHarness_nearColour(image.at(image.width / 2, y), Surround) ? run + 1 : 0;
    return run >= 4;
  };
  OpenHarness_Image zoomedOut = shot("out.png"), down = shot("down.png"), up = shot("up.png");
  EXPECT_FALSE(gapAcrossTheMiddle(zoomedOut));
  EXPECT_FALSE(gapAcrossTheMiddle(down));
  Box first = pageAcross(zoomedOut, W / 2, TopBarHeight + 4), second = pageAcross(down, W / 2, TopBarHeight + 4);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NEAR(second.x0, first.x0, 2);
  EXPECT_NEAR(second.x1, first.x1, 2);
  // Another page: its type lies elsewhere than the first's.
  EXPECT_LT(match(zoomedOut, down, 1.0, 0, 0, 0, first.x0 + 8, TopBarHeight + 40, first.x1 - 8, H - 40), 0.6)
      << "the same page";
  EXPECT_GT(match(zoomedOut, up, 1.0, 0, 0, 0, 0, TopBarHeight + 40, W - 40, H - 40), 0.95);
}

// The hidden top bar comes back with a tap on its strip; turned, the
// screen has the other shape and the bar and the page are laid out again
// across the new width.
TEST_F(FileViewerTouch, ATurnReLaysEveryControl) {
  ViewerRun r = run({at(0, "touch down 0 300 20"), at(80, "touch up 0 300 20"), at(80, "wait idle 60000"),
                     at(80, "screenshot %s/bar.png"), at(80, "rotate 90"), at(80, "wait idle 60000"),
                     at(80, "screenshot %s/turned.png")});
  ASSERT_TRUE(clean(r)) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  OpenHarness_Image bar = shot("bar.png"), turned = shot("turned.png");
  ASSERT_GT(bar.width, bar.height);
  ASSERT_LT(turned.width, turned.height) << "the screen did not turn";
  for (const OpenHarness_Image *image : {&bar, &turned}) {
    // The bar across the whole width at the top, the page under it and
    // centred.
    for (int x : {2, image->width / 2, image->width - 3})
      EXPECT_TRUE(OpenHarness_nearColour(image->at(x, TopBarHeight - 6), TopBar)) << x << " of " << image->width;
    Box page = pageAcross(*image, image->width / 2, TopBarHeight + 4); // the page's blank top margin
    ASSERT_FALSE(page.empty());
    EXPECT_NEAR(page.x0, image->width - 1 - page.x1, 4);
  }
  // The pages go on down the taller screen.
  EXPECT_FALSE(contentBox(turned, bar.height, turned.height - 1).empty());
}

// With the top bar brought back, a drag shorter than the bar is tall
// leaves it up; a long one takes it away while the finger still moves.
TEST_F(FileViewerTouch, ALongDragHidesTheTopBarAShortOneLeavesIt) {
  ViewerRun r =
      run({at(0, "touch down 0 300 20"), at(80, "touch up 0 300 20"), at(80, "wait idle 60000"),
           at(580, "touch down 0 400 500"), at(680, "touch move 0 400 470"), at(780, "touch move 0 400 440"),
           at(1980, "touch up 0 400 440"), at(1980, "wait idle 60000"), at(1980, "screenshot %s/short.png"),
           at(2480, "touch down 0 400 650"), at(2580, "touch move 0 400 550"), at(2680, "touch move 0 400 450"),
           at(2780, "touch move 0 400 350"), at(3280, "screenshot %s/moving.png"), at(3980, "touch up 0 400 350"),
           at(3980, "wait idle 60000"), at(3980, "screenshot %s/long.png")});
  ASSERT_TRUE(clean(r)) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  auto barShown = [](const OpenHarness_Image &image) {
    int n = 0;
    for (int x : {2, image.width / 2, image.width - 3}) n += OpenHarness_nearColour(image.at(x, TopBarHeight - 6), TopBar);
    return n == 3;
  };
  OpenHarness_Image before = shot("shown.png"), after = shot("short.png");
  // The short drag moved the page, by less than the bar is tall.
  int best = 0;
  double bestScore = -1;
  for (int dy = 0; dy <= 120; dy++) {
    double score = match(before, after, 1.0, dy, 0, 0, 0, TopBarHeight + 40, after.width - 40, after.height - 200);
    if (score > bestScore) bestScore = score, best = dy;
  }
  EXPECT_NEAR(best, 60, 10) << "correlation " << bestScore;
  EXPECT_TRUE(barShown(after));
  EXPECT_FALSE(barShown(shot("moving.png")));
  EXPECT_FALSE(barShown(shot("long.png")));
}

} // namespace

// A double tap on a document that cannot be edited brings the warning strip
// over the top of the screen: its message and nothing else (no empty
// button), and a tap anywhere on the strip answers it and takes it away.
TEST_F(FileViewerTouch, TheNotEditableWarningShowsItsMessageAndATapOnTheStripHidesIt) {
  ViewerRun r = run({at(0, "touch down 0 500 400"), at(50, "touch up 0 500 400"), at(150, "touch down 0 500 400"),
                     at(200, "touch up 0 500 400"), at(1500, "screenshot %s/warning.png"),
                     at(2000, "touch down 0 600 40"), at(2050, "touch up 0 600 40"),
                     at(3000, "screenshot %s/answered.png")});
  ASSERT_TRUE(clean(r)) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  const uint32_t Strip = 0xFFF3C4;
  OpenHarness_Image warning = shot("warning.png");
  for (int x : {100, 600, 930}) EXPECT_TRUE(OpenHarness_nearColour(warning.at(x, 40), Strip)) << x;
  int ink = 0;
  for (int y = 18; y < 38; y++)
    for (int x = 40; x < 280; x++) ink += (warning.at(x, y) & 0xFF) < 0x80;
  EXPECT_GT(ink, 100) << "the message's letters";
  OpenHarness_Image answered = shot("answered.png");
  EXPECT_FALSE(OpenHarness_nearColour(answered.at(600, 40), Strip));
}

namespace {

// Runs the viewer with the environment, handing each line of its output to
// onLine as it comes. The output and the wait status.
ViewerRun runReading(const std::vector<std::string> &args, const std::vector<std::string> &env,
                     const std::function<void(const std::string &)> &onLine) {
  return ViewerRun_exec(KELDA_START_VIEWER, args, env, onLine);
}

// How far up the type moved from before to after: the shift in [0, limit]
// under which the most pixels of rows top..bottom of before, columns
// [x0, x1), agree with after on being ink or not.
int shiftUp(const OpenHarness_Image &before, const OpenHarness_Image &after, int x0, int x1, int top, int bottom,
            int limit) {
  auto ink = [](uint32_t c) { return (c & 0xFF) < 120; };
  int best = -1;
  long fewest = -1;
  for (int d = 0; d <= limit; d++) {
    long differ = 0;
    for (int y = top; y < bottom; y++)
      for (int x = x0; x < x1; x++) differ += y - d < 0 || ink(before.at(x, y)) != ink(after.at(x, y - d));
    if (fewest < 0 || differ < fewest) fewest = differ, best = d;
  }
  return best;
}

// A real window made wider and lower (still landscape) is followed: the
// host's frame takes the new size and the page is laid out in the middle
// of it. A notch of the wheel over the page then scrolls it as a drag of
// the notch's distance would, and no further (no glide on, no zoom); two
// notches more take it twice as far again, still on the first page.
TEST(FileViewerWindow, ARealWindowFollowsAResizeAndTheWheelScrolls) {
  if (!XvfbServer_available() || access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "Xvfb or xdotool missing";
  char dir[] = "/tmp/kelda-fvwindow-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::string text;
  // Lines of unlike lengths, so that no shift by a few lines looks alike.
  for (int i = 1; i <= 300; i++) {
    text += "Line " + std::to_string(i);
    for (int w = 0; w < i * 7 % 11; w++) text += " of text";
    text += "\n";
  }
  std::ofstream(folder / "long.txt") << text;
  fs::create_directories(folder / "home");
  ViewerScript s;
  s.settledShot(0, (folder / "shown.png").string(), 480000);
  // Time for the window's new size to arrive once the document is in, and
  // then for the wheel, once the page has been laid out at that size.
  s.settledShot(3000, (folder / "resized.png").string(), 120000);
  s.settledShot(3000, (folder / "notch.png").string(), 120000);
  s.settledShot(3000, (folder / "notches.png").string(), 120000);
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  std::string display, error;
  pid_t server = XvfbServer_start("1280x1024x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  const std::string x = "export DISPLAY=" + display + "; W=$(xdotool search --sync --name Viewer | head -1); ";
  std::atomic<bool> resized{false}, wheeled{false};
  std::thread wheel;
  int stage = 0;
  ViewerRun run = runReading(
      {"--script", (folder / "script").string(), "long.txt"},
      {"DISPLAY=" + display, "HOME=/home", "KELDA_DIRECTORY=" + folder.string(),
       std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR},
      [&](const std::string &line) {
        if (stage == 0 && line.find("FileViewer: loaded") != std::string::npos) {
          stage = 1;
          resized = system((x + "xdotool windowsize --sync $W 1200 700").c_str()) == 0;
          // The wheel over the page once the screen at the new size is
          // written: a refit still under way would put the view back.
          wheel = std::thread([&] {
            auto shown = [&](const char *name) {
              fs::path shot = folder / name;
              for (int i = 0; i < 1200 && !fs::exists(shot); i++) usleep(50000);
              return fs::exists(shot);
            };
            wheeled = shown("resized.png") &&
                      system((x + "xdotool mousemove --window $W 600 400 click 5").c_str()) == 0 &&
                      shown("notch.png") && system((x + "xdotool click 5 click 5").c_str()) == 0;
          });
        }
      });
  if (wheel.joinable()) wheel.join();
  XvfbServer_stop(server);
  EXPECT_TRUE(resized);
  EXPECT_TRUE(wheeled);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  OpenHarness_Image after;
  ASSERT_TRUE(OpenHarness_readPng((folder / "resized.png").string(), &after)) << run.out;
  EXPECT_EQ(after.width, 1200);
  EXPECT_EQ(after.height, 700);
  // The page's white stands in the middle of the new width.
  int left = -1, right = -1;
  for (int x = 0; x < after.width; x++)
    if (after.at(x, 300) == 0xFFFFFF) {
      if (left < 0) left = x;
      right = x;
    }
  EXPECT_NEAR((left + right) / 2, after.width / 2, 4) << left << " " << right;
  ASSERT_LT(left + 40, right);
  // The type moved up by a notch's 48 pixels, then by three; the page as
  // wide as before.
  OpenHarness_Image notch, notches;
  ASSERT_TRUE(OpenHarness_readPng((folder / "notch.png").string(), &notch)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "notches.png").string(), &notches)) << run.out;
  EXPECT_NEAR(shiftUp(after, notch, left, right, 300, 600, 300), 48, 4);
  EXPECT_NEAR(shiftUp(after, notches, left, right, 300, 600, 300), 144, 8);
  EXPECT_EQ(notches.at(left, 300), 0xFFFFFFu);
  EXPECT_NE(notches.at(left - 4, 300), 0xFFFFFFu);
  EXPECT_EQ(notches.at(right, 300), 0xFFFFFFu);
  std::vector<std::string> pages = OpenHarness_linesWith(run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << run.out;
  EXPECT_EQ(pages.back().substr(0, 19), "FileViewer: page 1/") << run.out;
  KeldaTest_dropFolder(folder);
}

} // namespace

