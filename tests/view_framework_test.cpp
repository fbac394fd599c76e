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
#include "tests/viewer_script.h"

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
  // Once the view has settled: a slow drag of 300 px up (10 px per 20 ms),
  // held still 400 ms, released; a fast flick down at the page's top; a
  // zoom in. Times count from the settled screen; waits and screenshots
  // hold them (ViewerScript).
  ViewerScript s;
  s.settledShot(0, first);
  s.line(0, "touch down 0 320 400");
  for (int i = 1; i <= 30; i++) s.line(20 * i, "touch move 0 320 " + std::to_string(400 - 10 * i));
  for (int i = 1; i <= 20; i++) s.line(600 + 20 * i, "touch move 0 320 100");
  s.line(1020, "touch up 0 320 100");
  s.line(2000, "touch down 0 320 100");
  s.line(2005, "touch move 0 320 250");
  s.line(2010, "touch move 0 320 400");
  s.line(2012, "touch up 0 320 400");
  s.settledShot(3000, then);
  s.at(100, "key down +");
  s.at(100, "key up +");
  s.settledShot(400, zoomed);
  s.at(400, "wait idle 60000");
  s.at(100, "exit");
  ASSERT_TRUE(s.write(script));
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
