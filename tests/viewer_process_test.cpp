// The viewer process end to end: the host's loop, the engine core and the
// test product, driven headless by event scripts (and once in a real window
// under a private Xvfb). The product writes one trace line per handler call;
// the process must exit with status 0, which it only does when the engine
// shut down with all its memory returned and LeakSanitizer found nothing.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "tests/viewer_run.h"

extern char **environ;

namespace {

struct TracedRun : ViewerRun {
  std::vector<std::string> trace; // the product's lines, settings left out
};

std::string writeTemp(const std::string &text) {
  char path[] = "/tmp/viewer-script-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  return path;
}

// Runs the viewer with args and the environment extra; collects its output
// and the product's trace lines.
TracedRun runViewer(const std::vector<std::string> &args, const std::vector<std::string> &extra) {
  TracedRun run;
  static_cast<ViewerRun &>(run) = ViewerRun_exec(KELDA_VIEWER, args, extra);
  size_t pos = 0;
  while (pos < run.out.size()) {
    size_t end = run.out.find('\n', pos);
    if (end == std::string::npos) end = run.out.size();
    std::string line = run.out.substr(pos, end - pos);
    size_t at = line.find("FileViewer: ");
    if (at != std::string::npos && line.find("configSet") == std::string::npos)
      run.trace.push_back(line.substr(at + 12));
    pos = end + 1;
  }
  return run;
}

bool exitedCleanly(const TracedRun &run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

TEST(ViewerProcess, ScriptedInputReachesTheProductInOrder) {
  // The engine takes a moment to start (seconds on a loaded machine under the
  // sanitizers); the input comes well after, with room between events, as a
  // person's would.
  std::string script = writeTemp(
      "4000 touch down 0 10 20\n"
      "4100 touch move 0 15 25\n"
      "4200 touch up 0 15 25\n"
      "4300 touch down 1 5 5\n"
      "4400 touch up 1 5 5\n"
      "4500 key down 0xF00D\n"
      "4600 key up 0xF00D\n"
      "4700 key down 0xF009\n"
      "4800 key up 0xF009\n"
      "4900 key down 0xF051\n"
      "5000 key up 0xF051\n"
      "5100 rotate 90\n"
      "5200 rotate 270\n"
      "5300 keyboard show\n"
      "5400 keyboard hide\n"
      "6000 exit\n");
  TracedRun run = runViewer({"--headless", "--script", script}, {});
  unlink(script.c_str());
  EXPECT_TRUE(exitedCleanly(run)) << run.out;
  std::vector<std::string> want = {
      "started",
      "pointerDown 32768 10 20",
      "pointerMove 32768 15 25",
      "pointerUp 32768 15 25",
      "pointerDown 32769 5 5",
      "pointerUp 32769 5 5",
      "keyPress 10 0", // return arrives as a line feed
      "keyRelease 10",
      "keyPress 9 0",
      "keyRelease 9",
      "keyPress 1 0", // the left arrow arrives as the engine's key code
      "keyRelease 1",
      "resizeRotate 768 1024 0 0 1", // a quarter turn swaps the size
      "redraw",                     // a half turn only redraws
      "keyboardVisible 1 1",
      "setActiveRectangle 768 683 0 0",
      "keyboardVisible 1 0",
      "setActiveRectangle 768 1024 0 0",
      "shutdownPermission",
      "shutDownEvent",
      "finished",
  };
  EXPECT_EQ(run.trace, want) << run.out;
}

// Input the engine accepted but had not handled when the exit came is
// dropped with the engine's queue; what follows the exit in the burst never
// reaches the engine. Whether the touch just before the exit is handled
// first depends on when the engine thread runs, so both outcomes pass.
TEST(ViewerProcess, ExitInABurstEndsAfterThatEvent) {
  std::string script = writeTemp(
      "4000 touch down 0 1 1\n"
      "5000 touch down 0 2 2\n"
      "5000 exit\n"
      "5000 touch down 0 3 3\n"
      "5000 key down 97\n");
  TracedRun run = runViewer({"--headless", "--script", script}, {});
  unlink(script.c_str());
  EXPECT_TRUE(exitedCleanly(run)) << run.out;
  std::vector<std::string> want = {"started", "pointerDown 32768 1 1", "shutdownPermission",
                                   "shutDownEvent", "finished"};
  std::vector<std::string> seen = run.trace;
  if (seen.size() > 2 && seen[2] == "pointerDown 32768 2 2") seen.erase(seen.begin() + 2);
  EXPECT_EQ(seen, want) << run.out;
}

TEST(ViewerProcess, BadArgumentsEndWithAMessageAndAFailure) {
  TracedRun run = runViewer({"--headless", "--script", "/nonexistent/script"}, {});
  EXPECT_TRUE(WIFEXITED(run.status));
  EXPECT_NE(WEXITSTATUS(run.status), 0);
  EXPECT_NE(run.out.find("tablet-alien: the platform could not start"), std::string::npos)
      << run.out;
}

// A run without a window ends with one line that says so and why it
// stopped; with no display and no script, that is at once.
TEST(ViewerProcess, AHeadlessRunSaysWhyItStopped) {
  std::string script = writeTemp("100 key down 97\n"), exits = writeTemp("100 exit\n");
  struct Case {
    std::vector<std::string> args;
    const char *line;
  } cases[] = {
      {{}, "tablet-alien: ran headless (no DISPLAY is set) and stopped: it was given no event script"},
      {{"--headless", "--script", script},
       "tablet-alien: ran headless (--headless was given) and stopped: its event script ran out"},
      {{"--script", exits}, "tablet-alien: ran headless (no DISPLAY is set) and stopped: its event script asked it to exit"},
  };
  for (const Case &c : cases) {
    TracedRun run = runViewer(c.args, {});
    EXPECT_TRUE(exitedCleanly(run)) << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
  }
  unlink(script.c_str());
  unlink(exits.c_str());
}

// Whether the dynamic loader's list of the objects it mapped
// (LD_DEBUG=files, on standard error) names the library.
bool mapped(const TracedRun &run, const std::string &soname) {
  return run.out.find("file=" + soname + " ") != std::string::npos;
}

const char *const WindowLibraries[] = {"libX11.so.6", "libEGL.so.1", "libGLESv1_CM.so.1"};

// Xlib, EGL and OpenGL ES are loaded when a window is opened: a headless
// run never maps them (a run in a real window does, below).
TEST(ViewerProcess, AHeadlessRunMapsNoWindowLibrary) {
  std::string exits = writeTemp("100 exit\n");
  TracedRun run = runViewer({"--headless", "--script", exits}, {"LD_DEBUG=files"});
  unlink(exits.c_str());
  EXPECT_TRUE(exitedCleanly(run)) << run.out;
  ASSERT_TRUE(mapped(run, "libc.so.6")) << "the loader listed nothing: " << run.out;
  for (const char *soname : WindowLibraries) EXPECT_FALSE(mapped(run, soname)) << soname;
}

// A private Xvfb on a display number it picks; stopped by its process id.
TEST(ViewerProcess, StartsAndExitsInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("640x480x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  std::string script = writeTemp("4000 touch down 0 3 4\n6000 exit\n");
  TracedRun run = runViewer({"--script", script, "--size", "320x240"},
                      {"DISPLAY=" + display, "LD_DEBUG=files"});
  unlink(script.c_str());
  XvfbServer_stop(server);
  EXPECT_TRUE(exitedCleanly(run)) << run.out;
  for (const char *soname : WindowLibraries) EXPECT_TRUE(mapped(run, soname)) << soname;
  // The window's first exposure asks for a redraw.
  std::vector<std::string> want = {"started", "redraw", "pointerDown 32768 3 4",
                                   "shutdownPermission", "shutDownEvent", "finished"};
  EXPECT_EQ(run.trace, want) << run.out;
}

} // namespace
