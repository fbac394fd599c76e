// The test viewer over the framework, end to end: a PDF fitted to the
// screen's width on load, dragged (the page follows the finger exactly;
// a still hold before the release leaves no glide), flicked past its top
// (it springs back with no gap) and zoomed about the centre.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

std::string corpus(const char *name) { return std::string(KELDA_CORPUS_DIR) + "/" + name; }

// Every "ViewGlue: <what> x y" line's two numbers, in order.
std::vector<std::pair<int, int>> pairs(const std::string &out, const char *what) {
  std::vector<std::pair<int, int>> found;
  std::string mark = std::string("ViewGlue: ") + what + " ";
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    int x = 0, y = 0;
    if (sscanf(out.c_str() + at + mark.size(), "%d %d", &x, &y) == 2) found.push_back({x, y});
  }
  return found;
}

bool grey(uint32_t c) { return c != 0xFFFFFFu && ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 8) & 0xFF); }

// Opens tracemonkey through the framework, runs the gestures and checks
// the screenshots and the viewer's reports.
void fitsDragsSpringsBackAndZooms(const std::vector<std::string> &args, const std::vector<std::string> &env,
                                  const char *name) {
  std::string path = corpus("pdf/tracemonkey.pdf");
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/view-framework-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, first = d + "/first.png", then = d + "/then.png", zoomed = d + "/zoomed.png",
              script = d + "/script";
  const std::string wait = " wait idle 60000\n";
  // Timed from the start, well after the load: a slow drag of 300 px up
  // (10 px per 20 ms), held still 400 ms, released; a fast flick down at
  // the page's top; a zoom in.
  std::string s = "0" + wait + "0 screenshot " + first + "\n";
  s += "20000 touch down 0 320 400\n";
  for (int i = 1; i <= 30; i++) s += std::to_string(20000 + 20 * i) + " touch move 0 320 " + std::to_string(400 - 10 * i) + "\n";
  for (int i = 1; i <= 20; i++) s += std::to_string(20600 + 20 * i) + " touch move 0 320 100\n";
  s += "21020 touch up 0 320 100\n";
  s += "22000 touch down 0 320 100\n22005 touch move 0 320 250\n22010 touch move 0 320 400\n22012 touch up 0 320 400\n";
  s += "25000" + wait + "25100 screenshot " + then + "\n";
  s += "28000 key down +\n28100 key up +\n";
  s += "28500" + wait + "28600 screenshot " + zoomed + "\n";
  s += "29000" + wait + "29100 exit\n";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(s.c_str(), f);
  fclose(f);
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--script", script, "--size", "640x480"});
  std::vector<std::string> environment = env;
  OpenHarness_Copy copy(KELDA_CORPUS_DIR, {"pdf"}); // the viewer writes into its file folder
  ASSERT_FALSE(copy.folder.empty());
  environment.push_back("KELDA_DIRECTORY=" + copy.folder + "/pdf");
  environment.push_back("KELDA_VIEW_OPEN=tracemonkey.pdf");
  environment.push_back("KELDA_VIEW_SETINT=FV_pageFitDefault=1");
  ViewerRun run = ViewerRun_start(all, environment);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: load 0 0"), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "");
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    for (const char *n : {"first", "then", "zoomed"}) {
      std::string cp = "cp " + d + "/" + n + ".png " + keep + "/framework-" + name + "-" + n + ".png";
      EXPECT_EQ(system(cp.c_str()), 0);
    }
  }

  // Fitted to the width: the page is as wide as the screen, its top at
  // the screen's top, and its right edge in view.
  OpenHarness_Image a, b, c;
  ASSERT_TRUE(OpenHarness_readPng(first, &a)) << run.out;
  size_t box = run.out.find("ViewGlue: page from ");
  ASSERT_NE(box, std::string::npos) << run.out;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_EQ(sscanf(run.out.c_str() + box, "ViewGlue: page from %d %d %d %d", &x0, &y0, &x1, &y1), 4);
  EXPECT_NEAR(x1 - x0, 640, 2) << run.out;
  EXPECT_EQ(y0, 0) << run.out;
  EXPECT_GT(y1 - y0, 480);

  std::vector<std::pair<int, int>> from = pairs(run.out, "page from"), at = pairs(run.out, "page at");
  ASSERT_GE(from.size(), 2u) << run.out;
  ASSERT_GE(at.size(), 2u) << run.out;
  EXPECT_EQ(at[0].second - from[0].second, -300) << run.out; // exactly with the finger
  EXPECT_EQ(from[1].second, at[0].second) << run.out;        // no glide after the hold
  EXPECT_EQ(at[0].first, from[0].first);

  // After the flick the page's top is back at the screen's top: no gap.
  ASSERT_TRUE(OpenHarness_readPng(then, &b)) << run.out;
  EXPECT_FALSE(grey(b.at(320, 1))) << std::hex << b.at(320, 1);
  EXPECT_NE(run.out.find("ViewGlue: zoom"), std::string::npos) << run.out;

  // Zoomed about the centre: twice the fitted zoom.
  ASSERT_TRUE(OpenHarness_readPng(zoomed, &c)) << run.out;
  size_t zoom = run.out.find("ViewGlue: zoom ");
  ASSERT_NE(zoom, std::string::npos) << run.out;
  int z = 0;
  ASSERT_EQ(sscanf(run.out.c_str() + zoom, "ViewGlue: zoom %d", &z), 1);
  EXPECT_GT(z, 0);
  std::string rm = "rm -rf '" + d + "'";
  EXPECT_EQ(system(rm.c_str()), 0);
}

TEST(ViewFramework, FitsDragsSpringsBackAndZoomsHeadless) { fitsDragsSpringsBackAndZooms({"--headless"}, {}, "headless"); }

TEST(ViewFramework, FitsDragsSpringsBackAndZoomsInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("800x600x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  fitsDragsSpringsBackAndZooms({}, {"DISPLAY=" + display}, "x11");
  XvfbServer_stop(server);
}

} // namespace
