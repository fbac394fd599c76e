// The engine in the viewer process refuses to start, with one line, when a
// row of its start list meets exhausted memory, and the process still ends
// cleanly: every host block returned, nothing for the sanitizers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(EngineStart, ARowMeetingExhaustedMemoryRefusesTheStart) {
  char dir[] = "/tmp/kelda-start-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = std::string(dir) + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("3000 exit\n", f);
  fclose(f);
  for (const char *row : {"ImagePlaceholder", "Cde"}) {
    SCOPED_TRACE(row);
    ViewerRun run = ViewerRun_start({"--headless", "--script", script},
                                    {std::string("KELDA_VIEW_FAIL_ROW=") + row, std::string("KELDA_DIRECTORY=") + dir});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_EQ(count(run.out, "Kelda_initialise failed"), 1u) << run.out;
    EXPECT_EQ(count(run.out, "FileViewer: started"), 0u) << run.out;
    EXPECT_EQ(count(run.out, "FileViewer: finished"), 1u) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  }
  std::string rm = std::string("rm -rf '") + dir + "'";
  EXPECT_EQ(system(rm.c_str()), 0);
}

} // namespace
