// The engine in the viewer process refuses to start, with one line, when a
// row of its start list meets exhausted memory, and the process still ends
// cleanly: every host block returned, nothing for the sanitizers; the host's
// font folders are read only once a document needs a font.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The host's font folders are read when the first font is opened, not at
// start: a picture or a file the engine refuses leaves them unread, a
// document with text reads them (the test fonts' four folders) and shows.
TEST(EngineStart, HostFontFoldersAreReadOnlyWhenTextNeedsThem) {
  struct {
    const char *file;
    const char *load;
    bool read;
  } cases[] = {{"png/basi0g08.png", "ViewGlue: load 0 0", false},
               {"pdf/bad1.pdf", "ViewGlue: load 5888 3", false},
               {"docx/Styles.docx", "ViewGlue: load 0 0", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    std::string from = std::string(KELDA_CORPUS_DIR) + "/" + c.file;
    if (access(from.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    char dir[] = "/tmp/kelda-host-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string name = from.substr(from.rfind('/') + 1);
    std::string copy = std::string("cp '") + from + "' '" + dir + "/" + name + "'";
    ASSERT_EQ(system(copy.c_str()), 0);
    std::string script = std::string(dir) + "/script";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("0 wait idle 60000\n0 exit\n", f);
    fclose(f);
    ViewerRun run = ViewerRun_exec(KELDA_VIEW_VIEWER, {"--headless", "--script", script},
                                   {std::string("KELDA_DIRECTORY=") + dir, "KELDA_VIEW_OPEN=" + name});
    EXPECT_TRUE(WIFEXITED(run.status)) << run.out;
    EXPECT_EQ(count(run.out, c.load), 1u) << run.out;
    EXPECT_EQ(count(run.out, "ViewGlue: font folders 0\n"), c.read ? 0u : 1u) << run.out;
    EXPECT_EQ(count(run.out, "ViewGlue: font folders 4\n"), c.read ? 1u : 0u) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    std::string rm = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
  }
}
