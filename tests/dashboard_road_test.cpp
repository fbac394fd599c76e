// The dashboard through the host's own entry, headless: the viewer starts on
// it; the folders tile of my documents slides it away and shows the
// explorer on home; pinching the home listing closed goes back to the
// dashboard; turned to portrait, the dashboard stacks its sections for the
// tall screen; its getting-started tile opens that guide, and the dashboard
// goes. Every step waits for the application's idle report before its
// screenshot. On a phone's narrow upright screen every row's tiles fit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/dashboard_road.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Dashboard = 0x1B2430; // the dashboard's panel
const uint32_t Explorer = 0x26292C;  // the explorer's root panel

// The tiles' faces and frames are blues.
bool blueish(uint32_t c) {
  int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  return b > 70 && b > r + 30 && b >= g;
}

// Counts of the dashboard's colour and of tile blues in the band of rows
// [top, bottom).
struct Band {
  int background = 0, blue = 0;
};
Band band(const OpenHarness_Image &image, int top, int bottom) {
  Band b;
  for (int y = top; y < bottom && y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      uint32_t c = image.at(x, y);
      b.background += OpenHarness_nearColour(c, Dashboard);
      b.blue += blueish(c);
    }
  return b;
}

void shot(std::ofstream &out, int *t, const fs::path &png) {
  out << ++*t << " wait idle 30000\n" << *t << " screenshot " << png.string() << "\n";
}

TEST(DashboardRoad, FromTheDashboardToTheExplorerAndBackThenTurned) {
  char dir[] = "/tmp/kelda-dashboard-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir, root = folder / "files";
  fs::create_directories(root / "home" / "Documents");
  fs::create_directories(root / "home" / ".config" / "kelda");
  fs::create_directories(root / "home" / ".local" / "share" / "kelda");
  std::ofstream(root / "home" / "Documents" / "notes.txt") << "Dashboard road notes\n";

  int t = 0;
  std::ofstream script(folder / "script");
  shot(script, &t, folder / "dashboard.png");
  script << DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "explorer.png");
  // Two fingers on the home listing, closing in by 200 pixels.
  script << ++t << " touch down 0 300 500\n" << ++t << " touch down 1 700 500\n";
  for (int x : {650, 550, 500}) script << ++t << " touch move 1 " << x << " 500\n";
  script << ++t << " touch up 1 500 500\n" << ++t << " touch up 0 300 500\n";
  shot(script, &t, folder / "back.png");
  script << ++t << " rotate 90\n";
  shot(script, &t, folder / "portrait.png");
  // The help page's middle tile: getting started.
  script << ++t << " touch down 0 383 405\n" << ++t << " touch up 0 383 405\n";
  shot(script, &t, folder / "guide.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  OpenHarness_Image dashboard, explorer, back, portrait, guide;
  ASSERT_TRUE(OpenHarness_readPng((folder / "dashboard.png").string(), &dashboard)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "explorer.png").string(), &explorer)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "back.png").string(), &back)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "portrait.png").string(), &portrait)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "guide.png").string(), &guide)) << run.out;

  // The dashboard: its panel under everything, the services' tiles in the
  // middle and the shortcuts' row along the bottom.
  Band services = band(dashboard, 330, 460), shortcuts = band(dashboard, 600, 730);
  EXPECT_GT(services.background, 1024 * 130 / 2);
  EXPECT_GT(services.blue, 3000) << "no service tiles";
  EXPECT_GT(shortcuts.blue, 3000) << "no shortcuts";
  // The explorer on home: its own panel, none of the dashboard's tiles.
  EXPECT_EQ(band(explorer, 300, 760).blue, 0);
  EXPECT_TRUE(OpenHarness_nearColour(explorer.at(900, 700), Explorer)) << std::hex << explorer.at(900, 700);
  // Back on the dashboard as it was.
  EXPECT_GT(band(back, 600, 730).blue, 3000) << "the dashboard did not come back";
  EXPECT_EQ(band(back, 600, 730).blue, shortcuts.blue);
  // Portrait: the shortcuts' row along the new bottom, the services above.
  ASSERT_EQ(portrait.width, 768);
  ASSERT_EQ(portrait.height, 1024);
  EXPECT_GT(band(portrait, 860, 990).blue, 3000) << "no shortcuts at the bottom";
  EXPECT_GT(band(portrait, 330, 460).blue, 3000) << "no service tiles";
  EXPECT_GT(band(portrait, 520, 780).background, 768 * 260 * 9 / 10) << "the stacked form's gap is the panel's";
  // The guide is open and the dashboard gone.
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loading file://resource/help.mcf/getting-started.pptx"), 1)
      << run.out;
  EXPECT_LT(band(guide, 330, 990).background, 768 * 660 / 10) << "the dashboard is still there";
  KeldaTest_dropFolder(folder);
}

// The runs of columns that hold tile blue in the band of rows [top,
// bottom): one run per tile in a row, as [first, end) columns.
std::vector<std::pair<int, int>> tileRuns(const OpenHarness_Image &image, int top, int bottom) {
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  for (int x = 0; x <= image.width; x++) {
    bool blue = false;
    for (int y = top; x < image.width && y < bottom && !blue; y++) blue = blueish(image.at(x, y));
    if (blue && start < 0) start = x;
    if (!blue && start >= 0) {
      runs.push_back({start, x});
      start = -1;
    }
  }
  return runs;
}

// On a phone held upright the dashboard stacks its sections; each row of
// three tiles (the help category's actions, my documents' shortcuts) lies
// whole inside the narrow screen.
TEST(DashboardRoad, OnAPhoneEveryRowsTilesLieInsideTheScreen) {
  char dir[] = "/tmp/kelda-dashboard-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir, root = folder / "files";
  fs::create_directories(root / "home" / ".config" / "kelda");
  int t = 0;
  std::ofstream script(folder / "script");
  shot(script, &t, folder / "phone.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run =
      ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--size", "480x800", "--script", (folder / "script").string()},
                     {"HOME=/home", "TZ=UTC", "KELDA_DIRECTORY=" + root.string(),
                      std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image phone;
  ASSERT_TRUE(OpenHarness_readPng((folder / "phone.png").string(), &phone)) << run.out;
  ASSERT_EQ(phone.width, 480);
  // The services' action row under the carousel, my documents' row at the
  // bottom.
  for (auto [top, bottom] : {std::pair{360, 450}, std::pair{650, 750}}) {
    auto runs = tileRuns(phone, top, bottom);
    ASSERT_EQ(runs.size(), 3u) << "row at " << top;
    for (auto [first, end] : runs) {
      EXPECT_GT(first, 0) << "row at " << top;
      EXPECT_LT(end, phone.width - 4) << "row at " << top;
      EXPECT_EQ(end - first, runs[0].second - runs[0].first) << "a tile cut at " << first << ", row at " << top;
    }
  }
  KeldaTest_dropFolder(folder);
}

} // namespace
