// The UI gallery's "dashboard" screen run headless over the packed tablet
// package, in landscape and portrait (the stacked form) and on a short
// landscape screen (side by side): the services and my documents stand
// where the layout put them, and the screenshot shows the carousel's frame
// and the shortcut tiles there, and the news strip's four items along the
// top.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

struct Box {
  int x, y, w, h;
};

// The tiles' faces and the carousel's frame are drawn in blues.
bool blueish(uint32_t c) {
  int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  return b > 70 && b > r + 30 && b >= g;
}

int countBlue(const OpenHarness_Image &image, const Box &b) {
  int n = 0;
  for (int y = b.y; y < b.y + b.h && y < image.height; y++)
    for (int x = b.x; x < b.x + b.w && x < image.width; x++) n += blueish(image.at(x, y));
  return n;
}

TEST(UiGalleryDashboard, BothFormsShowTheServicesAndTheShortcuts) {
  struct Case {
    const char *size;
    int W, H;
    bool stacked;
  } cases[] = {{"1024x768", 1024, 768, true}, {"768x1024", 768, 1024, true}, {"1024x600", 1024, 600, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.size);
    char dir[] = "/tmp/ui-gallery-dashboard-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = dir, shot = folder + "/dashboard-" + k.size + ".png", path = folder + "/script";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "0 wait idle 60000\n+0 screenshot %s\n+100 wait idle 20000\n+100 exit\n", shot.c_str());
    fclose(f);
    ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--size", k.size, "--script", path},
                                   {"KELDA_GALLERY=dashboard", "KELDA_DIRECTORY=" + folder,
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: dashboard "});
    for (std::string &l : lines) l.erase(0, l.find("Gallery: dashboard ") + 19);
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[0], "ready " + std::to_string(k.W) + " " + std::to_string(k.H));
    Box services{}, docs{};
    int scale = 0;
    ASSERT_EQ(sscanf(lines[1].c_str(), "services %d %d %d %d %d", &services.x, &services.y, &services.w, &services.h,
                     &scale),
              5)
        << lines[1];
    ASSERT_EQ(sscanf(lines[2].c_str(), "mydocs %d %d %d %d", &docs.x, &docs.y, &docs.w, &docs.h), 4) << lines[2];
    // Printing is configured; without e-mail or a rate address there is no
    // community page.
    EXPECT_EQ(lines[3], "news 4");
    EXPECT_EQ(lines[4], "categories 1 2 3 4");
    EXPECT_EQ(lines[5], "shown");
    // Under the news strip's band: services, then my documents along the
    // bottom (stacked) or at the right (side by side).
    EXPECT_EQ(services.y, 96);
    EXPECT_EQ(scale, 100);
    if (k.stacked) {
      EXPECT_EQ(services.w, k.W);
      EXPECT_EQ(docs.x, 0);
      EXPECT_EQ(docs.w, k.W);
      EXPECT_EQ(docs.y + docs.h, k.H);
      EXPECT_GE(docs.y, services.y + services.h);
    } else {
      EXPECT_EQ(docs.x + docs.w, k.W);
      EXPECT_EQ(docs.y, 96);
      EXPECT_LE(services.x + services.w, docs.x);
    }

    OpenHarness_Image image;
    ASSERT_TRUE(OpenHarness_readPng(shot, &image)) << run.out;
    EXPECT_EQ(image.width, k.W);
    EXPECT_EQ(image.height, k.H);
    // The shortcut tiles, the carousel and the news items show.
    EXPECT_GT(countBlue(image, docs), docs.w * docs.h / 20) << "no shortcut tiles";
    EXPECT_GT(countBlue(image, {services.x, services.y, services.w, 200}), 2000) << "no carousel";
    EXPECT_GT(countBlue(image, {0, 0, k.W, 90}), k.W * 90 / 4) << "no news items";
    KeldaTest_dropFolder(dir);
  }
}

} // namespace
