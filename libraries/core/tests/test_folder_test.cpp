// Where the test programs write: the shared main gives every program a
// folder of its own for pictures and files unless ctest names one.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "libraries/core/tests/support/test_folder.h"

namespace fs = std::filesystem;

namespace {

// This program run again, unsharded whatever shard this run is, with the
// environment changed by env's `env` arguments and the given arguments;
// its output, and its status in *status.
std::string runSelf(const std::string &env, const std::string &arguments, int *status) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  FILE *p = popen(("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE " + env + " '" + self +
                   "' " + arguments + " 2>&1")
                      .c_str(),
                  "r");
  std::string out;
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// A file in the program's folder, and the folder's name on the output (the
// outer case runs this one in a child).
TEST(TestFolder, WritesIntoItsFolder) {
  const std::string folder = ::testing::TempDir();
  std::ofstream(folder + "written.txt") << "kept until the program ends\n";
  EXPECT_TRUE(fs::exists(folder + "written.txt")) << folder;
  printf("test folder: %s\n", folder.c_str());
}

// Run without TEST_TMPDIR, the program writes into a private folder, not
// /tmp itself, and removes it with what it holds once its tests have run.
TEST(TestFolder, WithoutTestTmpdirAProgramUsesAndRemovesAFolderOfItsOwn) {
  int status = -1;
  std::string out = runSelf("-u TEST_TMPDIR", "--gtest_filter=TestFolder.WritesIntoItsFolder", &status);
  EXPECT_EQ(status, 0) << out;
  const std::string mark = "test folder: ";
  size_t at = out.find(mark);
  ASSERT_NE(at, std::string::npos) << out;
  std::string folder = out.substr(at + mark.size(), out.find('\n', at) - at - mark.size());
  EXPECT_NE(fs::path(folder).lexically_normal(), fs::path("/tmp/").lexically_normal()) << out;
  EXPECT_FALSE(fs::exists(folder)) << folder;
}

// Two cases with a folder each, run only as the next case's child: one
// fails, one passes.
TEST(TestFolder, DISABLED_FailsWithAFolder) {
  std::string folder = KeldaTest_makeFolder("failed-");
  printf("made: %s\n", folder.c_str());
  std::ofstream(folder + "/shot.png") << "a picture to look at\n";
  ADD_FAILURE() << "failing on purpose";
  KeldaTest_dropFolder(folder);
}

TEST(TestFolder, DISABLED_PassesWithAFolder) {
  std::string folder = KeldaTest_makeFolder("passed-");
  printf("made: %s\n", folder.c_str());
  std::ofstream(folder + "/shot.png") << "a picture to look at\n";
  KeldaTest_dropFolder(folder);
}

// A case's folder is made in the program's test folder; it goes when the
// case passes and stays, named on the output, when the case fails.
TEST(TestFolder, AFailedCaseKeepsItsFolderAndNamesItAPassedOneRemovesIt) {
  const std::string parent = KeldaTest_makeFolder("child-");
  ASSERT_NE(parent, "");
  int status = 0;
  std::string out = runSelf("-u KELDA_OPEN_KEEP TEST_TMPDIR='" + parent + "/'",
                            "--gtest_also_run_disabled_tests --gtest_filter='TestFolder.DISABLED_*'", &status);
  EXPECT_NE(status, 0) << out; // one case failed
  std::string failed, passed;
  for (size_t at = out.find("made: "); at != std::string::npos; at = out.find("made: ", at + 1)) {
    std::string folder = out.substr(at + 6, out.find('\n', at) - at - 6);
    (folder.find("/failed-") != std::string::npos ? failed : passed) = folder;
  }
  ASSERT_NE(failed, "") << out;
  ASSERT_NE(passed, "") << out;
  EXPECT_EQ(fs::path(failed).parent_path(), fs::path(parent)) << out;
  EXPECT_TRUE(fs::exists(failed + "/shot.png")) << out;
  EXPECT_NE(out.find("kept for a look: " + failed), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(passed)) << out;
  KeldaTest_dropFolder(parent);
}

} // namespace
