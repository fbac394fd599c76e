// The file viewer's host started in the viewer process: its bring-up runs
// step by step; a step made to fail prints its message, tells the host
// init-failed once, runs the whole shutdown and the process ends cleanly
// with every engine block returned.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace {

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

struct Case {
  int step;
  const char *message; // null: the step prints none
};

class FileViewerStart : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(dir), nullptr);
    script = std::string(dir) + "/script";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("2500 exit\n", f);
    fclose(f);
  }
  void TearDown() override {
    std::string rm = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
  }
  ViewerRun start(const std::vector<std::string> &extra) {
    std::vector<std::string> env = extra;
    env.push_back(std::string("KELDA_DIRECTORY=") + dir);
    return ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", script}, env);
  }
  char dir[40] = "/tmp/kelda-fvstart-XXXXXX";
  std::string script;
};

TEST_F(FileViewerStart, EveryStepRunsInOrderThenTheShutdownInItsThreeBlocks) {
  ViewerRun run = start({"KELDA_START_TRACE=1"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  size_t last = 0;
  for (int n = 1; n <= 50; n++) {
    size_t at = run.out.find("Start: step " + std::to_string(n) + "\n");
    ASSERT_NE(at, std::string::npos) << n << run.out;
    EXPECT_GT(at, last) << n;
    last = at;
  }
  // Without the application's theme packages (no read-only resource
  // directory) the client cannot start (step 50): the
  // start fails quietly, once, and everything goes down again.
  EXPECT_EQ(count(run.out, "Start: init-failed"), 1u) << run.out;
  EXPECT_EQ(count(run.out, "Start: init-complete"), 0u) << run.out;
  for (int n = 1; n <= 3; n++) EXPECT_EQ(count(run.out, "Start: shutdown " + std::to_string(n) + "\n"), 1u) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
}

TEST_F(FileViewerStart, WithTheBuildsThemePackagesTheApplicationStartsAndShutsDownCleanly) {
  ViewerRun run = start({"KELDA_START_TRACE=1", std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(count(run.out, "Start: init-complete"), 1u) << run.out;
  EXPECT_EQ(count(run.out, "Start: init-failed"), 0u) << run.out;
  size_t complete = run.out.find("Start: init-complete");
  size_t shutdown = run.out.find("Start: shutdown 1\n");
  ASSERT_NE(shutdown, std::string::npos) << run.out;
  EXPECT_GT(shutdown, complete);
  for (int n = 1; n <= 3; n++) EXPECT_EQ(count(run.out, "Start: shutdown " + std::to_string(n) + "\n"), 1u) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
}

// The splash covers the window while the application starts (the 1024 ×
// 768 picture: its page in the middle, the deep blue field around it and
// the version at the bottom left), then goes once its hold has ended,
// leaving the application's own screen; headless and in a real window
// alike.
void checkSplash(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &folder,
                 const std::string &what) {
  std::string splashScript = folder + "/splash-script";
  FILE *f = fopen(splashScript.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The first wait ends once the splash shows; the second once it has gone.
  fprintf(f, "0 wait idle 60000\n0 screenshot %s/splash.png\n0 wait idle 60000\n0 screenshot %s/after.png\n0 exit\n",
          folder.c_str(), folder.c_str());
  fclose(f);
  std::vector<std::string> arguments = args, all = env;
  for (const std::string &a : {std::string("--script"), splashScript, std::string("--size"), std::string("1024x768")})
    arguments.push_back(a);
  all.push_back("KELDA_DIRECTORY=" + folder);
  all.push_back(std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR);
  all.push_back("KELDA_START_SPLASH_IDLE=1");
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, arguments, all);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image splash, after;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/splash.png", &splash)) << what;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/after.png", &after)) << what;
  const uint32_t Deep = 0x102040, Page = 0xF0F4FA;
  EXPECT_TRUE(OpenHarness_nearColour(splash.at(100, 100), Deep)) << what << std::hex << splash.at(100, 100);
  EXPECT_TRUE(OpenHarness_nearColour(splash.at(512, 480), Page)) << what << std::hex << splash.at(512, 480);
  // The version's light text over the field, bottom left.
  int light = 0;
  for (int y = 720; y < 760; y++)
    for (int x = 10; x < 200; x++) light += (splash.at(x, y) >> 8 & 0xFF) > 0x90;
  EXPECT_GT(light, 20) << what;
  // Neither the field nor the page is left once the splash has gone.
  for (int x : {100, 900}) EXPECT_FALSE(OpenHarness_nearColour(after.at(x, 100), Deep)) << what << x;
  EXPECT_FALSE(OpenHarness_nearColour(after.at(512, 480), Page)) << what << std::hex << after.at(512, 480);
}

TEST_F(FileViewerStart, TheSplashShowsWhileTheApplicationStartsThenGoes) {
  checkSplash({"--headless"}, {}, dir, "headless");
}

TEST_F(FileViewerStart, TheSplashShowsInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("1024x768x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  checkSplash({}, {"DISPLAY=" + display}, dir, "x11");
  XvfbServer_stop(server);
}

TEST_F(FileViewerStart, ARunningHostSaysInitCompleteOnceAndShutsDownOnTheShutdownEvent) {
  ViewerRun run = start({"KELDA_START_PLAIN=1", "KELDA_START_TRACE=1"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(count(run.out, "Start: new application"), 1u) << run.out;
  EXPECT_EQ(count(run.out, "Start: init-complete"), 1u) << run.out;
  EXPECT_EQ(count(run.out, "Start: init-failed"), 0u) << run.out;
  // The shutdown runs once, after the start completed.
  size_t complete = run.out.find("Start: init-complete");
  size_t shutdown = run.out.find("Start: shutdown 1\n");
  ASSERT_NE(shutdown, std::string::npos) << run.out;
  EXPECT_GT(shutdown, complete);
  EXPECT_EQ(count(run.out, "Start: shutdown 3\n"), 1u) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
}

TEST_F(FileViewerStart, AFailingStepPrintsItsMessageFailsOnceAndShutsDownCleanly) {
  const Case cases[] = {
      {1, "VTableManager_initialise failed"},
      {2, "** Foundation_initialise failed"},
      {8, "** appInitFn failed"},
      {12, "** Image_initialise failed"},
      {18, "** Gpu_initialise failed"},
      {24, "** Unable to initialise Component Manager"},
      {27, "** Unable to initialise Tiling"},
      {30, "** Unable to initialise Application Manager"},
      {33, "** Unable to initialise Newsfeed Engine"},
      {39, nullptr},
      {41, "** Unable to initialise Control Manager"},
      {44, "** Unable to initialise Locking_Comp"},
      {46, "** DispmanInput_create failed"},
      {47, "** Conductor_registerUpdateInterface failed"},
  };
  // A few processes at a time: each starts and ends an engine.
  const size_t batch = 4;
  for (size_t first = 0; first < sizeof cases / sizeof cases[0]; first += batch) {
    std::vector<std::future<ViewerRun>> runs;
    size_t end = std::min(first + batch, sizeof cases / sizeof cases[0]);
    for (size_t i = first; i < end; i++)
      runs.push_back(std::async(std::launch::async, [this, &cases, i] {
        return start({"KELDA_START_FAIL_STEP=" + std::to_string(cases[i].step), "KELDA_START_FAIL_CODE=8"});
      }));
    for (size_t i = first; i < end; i++) {
      ViewerRun run = runs[i - first].get();
      SCOPED_TRACE(cases[i].step);
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
      if (cases[i].message != nullptr) EXPECT_EQ(count(run.out, std::string(cases[i].message) + "\n"), 1u) << run.out;
      EXPECT_EQ(count(run.out, "Start: init-failed"), 1u) << run.out;
      // Only a failing foundation reports its own code.
      EXPECT_EQ(count(run.out, "** Foundation Error_Num was: 8"), cases[i].step == 2 ? 1u : 0u) << run.out;
      EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    }
  }
}

// A motion that a timer starts a moment after the screen has come to rest
// (the test build's delay of 800 ms after the document is first shown, of
// which the application keeps no record, as a slide waiting its turn has)
// holds the wait for idle until the delay has run: the wait's idle answer
// comes after the delay's end.
TEST(FileViewerSettle, AWaitForIdleEndsAfterADelayBeforeAMotion) {
  char dir[] = "/tmp/kelda-fvsettle-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::filesystem::path folder = dir;
  std::ofstream(folder / "note.txt") << "A short note.\n";
  ViewerScript s("wait idle 60000");
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "note.txt"},
                                 {"KELDA_DIRECTORY=" + folder.string(), "KELDA_START_DELAYED_SLIDE=800",
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  size_t started = run.out.find("Start: delayed slide started"), ended = run.out.find("Start: delayed slide ended");
  size_t idle = run.out.find("tablet-platform: idle");
  ASSERT_NE(started, std::string::npos) << run.out;
  ASSERT_NE(idle, std::string::npos) << run.out;
  EXPECT_LT(started, idle) << run.out;
  EXPECT_LT(ended, idle) << run.out;
  KeldaTest_dropFolder(folder);
}

// Once the screen has settled, a wait for idle asks the application whether
// anything is still to come rather than having it draw the whole screen at
// each question: over a document that holds still, each wait after the
// first draws at most the one frame it takes once it has settled (and a
// screenshot still draws and writes its own).
TEST(FileViewerSettle, AWaitOverAScreenThatHoldsDrawsOneFrameAfterItSettled) {
  char dir[] = "/tmp/kelda-fvframes-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::filesystem::path folder = dir;
  std::ofstream(folder / "note.txt") << "A short note.\n";
  const int Waits = 4;
  ViewerScript s("wait idle 60000");
  for (int i = 1; i < Waits; i++) s.at(0, "wait idle 60000");
  s.at(0, "screenshot " + (folder / "held.png").string());
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "note.txt"},
                                 {"KELDA_DIRECTORY=" + folder.string(), "KELDA_START_FRAME_COST=1",
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // The frames shown so far, as each wait's idle answer tells them.
  std::vector<long> frames;
  const std::string Idle = "Start: idle ";
  for (size_t at = run.out.find(Idle); at != std::string::npos; at = run.out.find(Idle, at + 1))
    frames.push_back(atol(run.out.c_str() + at + Idle.size()));
  ASSERT_EQ(frames.size(), (size_t)Waits) << run.out;
  EXPECT_GT(frames[0], 0) << run.out;
  for (int i = 1; i < Waits; i++) EXPECT_LE(frames[i] - frames[i - 1], 1) << "wait " << i << "\n" << run.out;
  OpenHarness_Image held;
  EXPECT_TRUE(OpenHarness_readPng((folder / "held.png").string(), &held) && held.width > 0) << run.out;
  KeldaTest_dropFolder(folder);
}

} // namespace
