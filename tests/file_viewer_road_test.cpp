// The file viewer's road through the engine's start list, in the viewer
// process: every engine row starts exactly once or is one the road leaves
// out, and once the application has started its events are held by its own
// handlers, the image system takes the screen's larger side as its
// subsample threshold and the application's client finds the URL engine;
// under X11 the GPU layer is up and enabled.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

class FileViewerRoad : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(dir), nullptr);
    script = std::string(dir) + "/script";
    std::ofstream(script) << "0 wait idle 60000\n0 exit\n";
  }
  void TearDown() override {
    std::string rm = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
  }
  // The viewer started with the build's theme packages, on its home screen:
  // nothing a document's opening does comes in between.
  ViewerRun start(const std::vector<std::string> &args, const std::vector<std::string> &extra) {
    std::vector<std::string> env = extra, all = args;
    env.push_back(std::string("KELDA_DIRECTORY=") + dir);
    env.push_back(std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR);
    env.push_back("KELDA_START_ROWS=1");
    for (const std::string &a : {std::string("--script"), script}) all.push_back(a);
    return ViewerRun_exec(KELDA_START_VIEWER, all, env);
  }
  char dir[40] = "/tmp/kelda-fvroad-XXXXXX";
  std::string script;
};

std::string lineAfter(const std::string &text, const std::string &prefix) {
  size_t at = text.find(prefix);
  if (at == std::string::npos) return "<none>";
  at += prefix.size();
  return text.substr(at, text.find('\n', at) - at);
}

TEST_F(FileViewerRoad, EveryEngineRowStartsOnceOrIsLeftOutAndTheApplicationHoldsItsEvents) {
  ViewerRun run = start({"--headless"}, {});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  std::map<std::string, std::string> rows; // name: on or off
  std::map<std::string, int> started;
  std::smatch m;
  const std::regex listed(R"(Row: list (\S+) (on|off)\n)"), start(R"(Row: start (\S+)\n)");
  for (auto i = std::sregex_iterator(run.out.begin(), run.out.end(), listed); i != std::sregex_iterator(); ++i)
    rows[(*i)[1]] = (*i)[2];
  for (auto i = std::sregex_iterator(run.out.begin(), run.out.end(), start); i != std::sregex_iterator(); ++i)
    started[(*i)[1]]++;
  ASSERT_GT(rows.size(), 40u) << run.out;
  // The rows the viewer used to pass over are on its road now.
  for (const char *row : {"History", "HistoryDb", "Navigator", "Db", "FileCache", "Mimeout", "ScreenModule",
                          "ImageFormats", "Gpu", "Worker", "Wasp"})
    EXPECT_EQ(rows[row], "on") << row;
  for (const auto &[row, road] : rows) EXPECT_EQ(started[row], road == "on" ? 1 : 0) << row;
  // The application started and holds its own handlers of the events it
  // takes; the others have none.
  const char *held[] = {"none", "none", "none", "none", "UE2FileViewerApp_onResize", "none", "none",
                        "UE2FileViewerApp_onDeactivate", "UE2FileViewerApp_onActivate",
                        "UE2FileViewerApp_onKeyboardVisible", "UE2FileViewerApp_onActiveRectangle"};
  for (int i = 0; i < (int)(sizeof held / sizeof held[0]); i++)
    EXPECT_EQ(lineAfter(run.out, "Start: app event " + std::to_string(i) + " "), held[i]) << i << run.out;
  // The image system reads the threshold the product set.
  ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(Start: subsample (-?\d+) side (\d+)\n)"))) << run.out;
  EXPECT_GT(std::stoi(m[2]), 0);
  EXPECT_EQ(m[1], m[2]);
  // The URL engine component is there for the application's URLs.
  EXPECT_EQ(lineAfter(run.out, "Start: url engine "), "1");
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
}

TEST_F(FileViewerRoad, UnderX11TheGpuLayerIsUpAndEnabled) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("1024x768x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  ViewerRun run = start({}, {"DISPLAY=" + display});
  XvfbServer_stop(server);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(lineAfter(run.out, "Start: gpu up "), "1 enabled 1") << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
}

} // namespace
