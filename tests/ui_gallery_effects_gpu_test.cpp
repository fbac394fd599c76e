// The UI gallery's effect screens drawn through the GPU layer in a real
// window (a private Xvfb with the software GL driver) and compared with the
// software picture of the same screen drawn headless: the screens must
// really go through the GPU (the layer's draw count grows frame by frame)
// where GL is there, and keep to software where it is not.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "tests/gallery_effects3d.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

int channelDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 24; s += 8) m = std::max(m, abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)));
  return m;
}

// Whether the software picture is flat within reach of (x, y): GL does not
// smooth the edges of what it draws, the software rasteriser does (and maps
// a plane in perspective piecewise), so only pixels away from every edge
// are compared.
bool flatAround(const OpenHarness_Image &png, int x, int y, int reach) {
  uint32_t centre = png.at(x, y);
  for (int dy = -reach; dy <= reach; dy++)
    for (int dx = -reach; dx <= reach; dx++) {
      int u = x + dx, v = y + dy;
      if (u < 0 || v < 0 || u >= png.width || v >= png.height) return false;
      if (channelDiff(png.at(u, v), centre) > 8) return false;
    }
  return true;
}

// Largest channel difference allowed on flat parts: the software picture
// is a 16-bit screen (8 levels of rounding), and the two blend a faded box
// with slightly different scales.
const int Tolerance = 20;

// The draw counts of the "<screen> gpu <n>" lines, in order.
std::vector<long> drawCounts(const std::string &out, const std::string &screen) {
  std::vector<long> counts;
  std::string marker = "Gallery: " + screen + " gpu ";
  for (const std::string &line : OpenHarness_linesWith(out, {marker}))
    counts.push_back(strtol(line.c_str() + line.find(marker) + marker.size(), nullptr, 10));
  return counts;
}

struct Shot {
  ViewerRun run;
  OpenHarness_Image png;
  bool read = false;
};

Shot shoot(const std::string &folder, const std::string &screen, const std::string &name,
           const std::vector<std::string> &args, const std::vector<std::string> &env) {
  std::string script = folder + "/" + name + ".script";
  FILE *f = fopen(script.c_str(), "w");
  if (f == nullptr) return {};
  fprintf(f,
          "2900 wait idle 30000\n"
          "+100 screenshot %s/%s.png\n"
          "+500 exit\n",
          folder.c_str(), name.c_str());
  fclose(f);
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--size", "800x480", "--script", script});
  std::vector<std::string> environment = env;
  environment.push_back("KELDA_GALLERY=" + screen);
  Shot shot;
  shot.run = ViewerRun_exec(KELDA_GALLERY_VIEWER, all, environment);
  shot.read = OpenHarness_readPng(folder + "/" + name + ".png", &shot.png);
  return shot;
}

// A part of the screen the two roads draw differently on purpose.
struct Skip {
  int x0, y0, x1, y1;
};

// Runs the screen headless and in the window, checks which road each took
// and compares the two pictures away from edges (within reach) and skips.
// The GPU picture is left in *shot for further checks.
void compareRoads(const std::string &screen, int reach, const std::vector<Skip> &skips, OpenHarness_Image *shot) {
  SCOPED_TRACE(screen);
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string pattern = "/tmp/ui-gallery-gpu-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string folder = dir.data();

  Shot software = shoot(folder, screen, "software", {"--headless"}, {});
  ASSERT_TRUE(WIFEXITED(software.run.status) && WEXITSTATUS(software.run.status) == 0) << software.run.out;
  ASSERT_TRUE(software.read) << software.run.out;
  // Without GL the screen keeps to software: no frame reports GPU draws.
  EXPECT_TRUE(drawCounts(software.run.out, screen).empty()) << software.run.out;

  std::string display, error;
  pid_t server = XvfbServer_start("1024x768x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  Shot gpu = shoot(folder, screen, "gpu", {}, {"DISPLAY=" + display});
  XvfbServer_stop(server);
  if (gpu.run.out.find("GL context could not be made") != std::string::npos)
    GTEST_SKIP() << "no GL under Xvfb: " << gpu.run.out;
  ASSERT_TRUE(WIFEXITED(gpu.run.status) && WEXITSTATUS(gpu.run.status) == 0) << gpu.run.out;
  EXPECT_EQ(gpu.run.out.find("Sanitizer"), std::string::npos) << gpu.run.out;
  ASSERT_TRUE(gpu.read) << gpu.run.out;
  // The frames went through the GPU layer, each adding draws.
  std::vector<long> counts = drawCounts(gpu.run.out, screen);
  ASSERT_GE(counts.size(), 2u) << gpu.run.out;
  for (size_t i = 1; i < counts.size(); i++) EXPECT_GT(counts[i], counts[i - 1]) << gpu.run.out;

  ASSERT_EQ(gpu.png.width, software.png.width);
  ASSERT_EQ(gpu.png.height, software.png.height);
  int compared = 0, bad = 0;
  for (int y = 0; y < software.png.height; y++)
    for (int x = 0; x < software.png.width; x++) {
      bool skipped = false;
      for (const Skip &k : skips) skipped = skipped || (x >= k.x0 && x < k.x1 && y >= k.y0 && y < k.y1);
      if (skipped || !flatAround(software.png, x, y, reach)) continue;
      compared++;
      uint32_t want = software.png.at(x, y), got = gpu.png.at(x, y);
      if (channelDiff(got, want) > Tolerance && bad++ < 20)
        ADD_FAILURE() << x << "," << y << " gpu " << std::hex << got << " software " << want;
    }
  EXPECT_GT(compared, software.png.width * software.png.height * 7 / 10);
  EXPECT_EQ(bad, 0);
  *shot = gpu.png;
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

TEST(UiGalleryEffectsGpu, EffectsDrawnOnTheGpuMatchTheSoftwarePicture) {
  OpenHarness_Image shot;
  compareRoads("effects", 2, {}, &shot);
}

// The cached, turned, tipped and warped boxes: the 3D planes are drawn
// through the GPU camera. The reflection fades under a black overlay on
// the GPU (into the background in software), so it is compared apart: it
// shows the mirrored red half, darkening downwards.
TEST(UiGalleryEffectsGpu, Effects3DDrawnOnTheGpuMatchTheSoftwarePicture) {
  Point cells[GalleryEffects3D_Cells];
  GalleryEffects3D_layout(800, 480, cells);
  const int W = GalleryEffects_BoxW, H = GalleryEffects_BoxH;
  Point t = cells[GalleryEffects3D_Tilted];
  OpenHarness_Image shot;
  compareRoads("effects3d", 4, {{t.x - 40, t.y + H - 10, t.x + W + 40, 480}}, &shot);
  if (shot.width != 800 || shot.height != 480) return;
  uint32_t near = shot.at(t.x + W / 2 - 40, t.y + H + 40), far = shot.at(t.x + W / 2 - 40, t.y + H + 110);
  auto redness = [](uint32_t c) { return (int)(c >> 16 & 0xFF) - (int)(c >> 8 & 0xFF); };
  EXPECT_GT(redness(near), 30) << std::hex << near;
  EXPECT_LT(redness(far), redness(near)) << std::hex << far;
  EXPECT_LT(far & 0xFF, 0x60u) << std::hex << far; // darker than the grey around
}

} // namespace
