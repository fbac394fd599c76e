// A document on the host screen end to end: the test build of the viewer,
// its engine started by the viewer's own entry through the engine's start
// list, builds a small document through the document model and shows it through
// the display facade and a document view; the event script's drag pans it
// and '+' zooms it; the script's screenshots are read back and compared.
// Runs headless (Mesa surfaceless) and in a real window under a private
// Xvfb.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace {

const int W = 640, H = 480;

using Image = OpenHarness_Image;

bool near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int s = 0; s < 24; s += 8) {
    int d = (int)((a >> s) & 255) - (int)((b >> s) & 255);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// The box of the pixels near colour (x1, y1 exclusive); empty when none.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
Box boxOf(const Image &image, uint32_t colour) {
  Box b;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++)
      if (near(image.at(x, y), colour)) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1);
        b.y1 = std::max(b.y1, y + 1);
      }
  return b;
}

// Writes a picture of w × h RGB pixels as a PNG.
bool writePng(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    fclose(f);
    return false;
  }
  png_init_io(p, f);
  png_set_IHDR(p, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  for (int y = 0; y < h; y++) png_write_row(p, &rgb[(size_t)y * w * 3]);
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return fclose(f) == 0;
}

// The picture on the page: 64 × 64 pixels in four quadrants.
const int PictureSide = 64;
const uint32_t Quadrants[2][2] = {{0xFFFF00, 0xFF00FF}, {0x00FFFF, 0x000000}}; // [row][column]

bool writePicture(const std::string &path) {
  std::vector<uint8_t> rgb((size_t)PictureSide * PictureSide * 3);
  for (int y = 0; y < PictureSide; y++)
    for (int x = 0; x < PictureSide; x++) {
      uint32_t c = Quadrants[y * 2 / PictureSide][x * 2 / PictureSide];
      uint8_t *px = &rgb[((size_t)y * PictureSide + x) * 3];
      px[0] = (uint8_t)(c >> 16);
      px[1] = (uint8_t)(c >> 8);
      px[2] = (uint8_t)c;
    }
  return writePng(path, PictureSide, PictureSide, rgb);
}

// The drag moves by (Dx, Dy); the zoom doubles about the view's centre.
const int Dx = 40, Dy = 60;

// Shows the document, drags, zooms; checks the three screenshots.
void showPanAndZoom(const std::vector<std::string> &args, const std::vector<std::string> &env,
                    const char *name) {
  char dir[] = "/tmp/view-shots-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, first = d + "/first.png", panned = d + "/panned.png",
              zoomed = d + "/zoomed.png", script = d + "/script", picture = d + "/picture.png";
  ASSERT_TRUE(writePicture(picture));
  // One move carries the whole drag, so every frame after it shows the
  // final position whenever the engine gets to it. Each screenshot waits
  // until the engine has no image decode pending and has painted since.
  // The first waits from the start: the engine starting and the picture's
  // decode are both behind it. The times after count from the first
  // screenshot; waits and screenshots hold them (ViewerScript).
  const std::string to = std::to_string(300 + Dx) + " " + std::to_string(200 + Dy);
  ViewerScript events;
  events.settledShot(0, first);
  events.line(0, "touch down 0 300 200");
  events.line(100, "touch move 0 " + to);
  events.line(200, "touch up 0 " + to);
  events.settledShot(1200, panned);
  events.at(1000, "key down +");
  events.at(100, "key up +");
  events.settledShot(800, zoomed);
  events.at(1000, "exit");
  const std::string text = events.text();
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(text.c_str(), f);
  fclose(f);
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--script", script, "--size", std::to_string(W) + "x" + std::to_string(H)});
  std::vector<std::string> environment = env;
  environment.push_back("KELDA_DIRECTORY=" + d);
  environment.push_back("KELDA_VIEW_PICTURE=picture.png");
  ViewerRun run = ViewerRun_start(all, environment);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  // The engine the viewer's entry started has a document engine and the
  // five placeholder pictures; nothing is brought up by hand.
  EXPECT_NE(run.out.find("ViewGlue: engine 1 5"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: shown 640 480 170"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: page at 40 60"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: zoom 131072"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: closed"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("allocations refused"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: picture 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: images idle"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("FileViewer: outOfMemory"), std::string::npos) << run.out;

  Image a, b, c;
  ASSERT_TRUE(OpenHarness_readPng(first, &a)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(panned, &b)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(zoomed, &c)) << run.out;
  ASSERT_EQ(a.width, W);
  ASSERT_EQ(a.height, H);
  // Kept for a person to look at when asked.
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    for (const char *n : {"first", "panned", "zoomed"}) {
      std::string cp = std::string("cp ") + d + "/" + n + ".png " + keep + "/" + name + "-" + n + ".png";
      EXPECT_EQ(system(cp.c_str()), 0);
    }
  }

  // At 170 dpi with the page's top-left corner at the screen's: the band
  // 3 × 0.5 inches, the square 0.5 inch in and below the band, the green
  // block 1.5 inches in below the square, the picture's quadrants (one
  // picture pixel to a screen pixel, decoded in the background) 0.5 inch
  // in below the green block; grey around the page. The picture is scaled
  // with smoothing when zoomed: its quadrants' edges may blur by a pixel
  // more.
  struct Want {
    uint32_t colour;
    int x0, y0, x1, y1;
    int zoomTolerance;
  } blocks[] = {{0xFF0000, 0, 0, 510, 85, 1},
                {0x0000FF, 85, 85, 170, 170, 1},
                {0x00FF00, 255, 170, 425, 212, 1},
                {Quadrants[0][0], 85, 212, 117, 244, 2},
                {Quadrants[0][1], 117, 212, 149, 244, 2},
                {Quadrants[1][0], 85, 244, 117, 276, 2},
                {Quadrants[1][1], 117, 244, 149, 276, 2}};
  for (const Want &w : blocks) {
    Box k = boxOf(a, w.colour);
    ASSERT_FALSE(k.empty()) << std::hex << w.colour;
    EXPECT_LE(abs(k.x0 - w.x0), 1) << std::hex << w.colour;
    EXPECT_LE(abs(k.y0 - w.y0), 1) << std::hex << w.colour;
    EXPECT_LE(abs(k.x1 - w.x1), 1) << std::hex << w.colour;
    EXPECT_LE(abs(k.y1 - w.y1), 1) << std::hex << w.colour;
  }
  EXPECT_TRUE(near(a.at(600, 400), 0x808080)) << std::hex << a.at(600, 400);
  EXPECT_TRUE(near(a.at(400, 300), 0xFFFFFF)) << std::hex << a.at(400, 300);

  // The panned shot is the first moved by (Dx, Dy) over their overlap;
  // what the pan uncovered is the grey background.
  int differ = 0;
  for (int y = 0; y + Dy < H; y++)
    for (int x = 0; x + Dx < W; x++)
      if (!near(b.at(x + Dx, y + Dy), a.at(x, y), 4)) differ++;
  EXPECT_EQ(differ, 0);
  EXPECT_TRUE(near(b.at(Dx / 2, Dy / 2), 0x808080));

  // The zoom doubles every block about the view's centre; a block pushed
  // off the screen is gone.
  const int cx = W / 2, cy = H / 2;
  for (const Want &w : blocks) {
    Box before = boxOf(b, w.colour), after = boxOf(c, w.colour);
    auto scaled = [](int v, int centre) { return centre + 2 * (v - centre); };
    auto clampX = [](int v) { return std::max(0, std::min(W, v)); };
    auto clampY = [](int v) { return std::max(0, std::min(H, v)); };
    Box want = {clampX(scaled(before.x0, cx)), clampY(scaled(before.y0, cy)),
                clampX(scaled(before.x1, cx)), clampY(scaled(before.y1, cy))};
    if (want.x0 >= want.x1 || want.y0 >= want.y1) {
      EXPECT_TRUE(after.empty()) << std::hex << w.colour;
      continue;
    }
    ASSERT_FALSE(after.empty()) << std::hex << w.colour;
    const int t = w.zoomTolerance;
    EXPECT_LE(abs(after.x0 - want.x0), t) << std::hex << w.colour;
    EXPECT_LE(abs(after.y0 - want.y0), t) << std::hex << w.colour;
    EXPECT_LE(abs(after.x1 - want.x1), t) << std::hex << w.colour;
    EXPECT_LE(abs(after.y1 - want.y1), t) << std::hex << w.colour;
  }
  std::string rm = std::string("rm -rf '") + d + "'";
  EXPECT_EQ(system(rm.c_str()), 0);
}

TEST(DocumentView, ShownPannedAndZoomedHeadless) {
  showPanAndZoom({"--headless"}, {}, "headless");
}

TEST(DocumentView, ShownPannedAndZoomedInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("800x600x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  showPanAndZoom({}, {"DISPLAY=" + display}, "x11");
  XvfbServer_stop(server);
}

} // namespace
