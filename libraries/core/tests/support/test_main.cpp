#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"

extern char **environ;

namespace {

// Many cases run in one process, so a case that changes the environment
// (HOME, LANG, the engine's folders) must not change what later cases see:
// after each case the variables are put back as they were at start.
class EnvironmentRestorer : public ::testing::EmptyTestEventListener {
public:
  EnvironmentRestorer() {
    for (char **e = environ; *e != nullptr; e++) saved_.emplace_back(*e);
  }

  void OnTestEnd(const ::testing::TestInfo &) override {
    std::vector<std::string> extra;
    for (char **e = environ; *e != nullptr; e++) {
      if (!isSaved(*e)) extra.emplace_back(*e);
    }
    for (const std::string &entry : extra) {
      std::string name = entry.substr(0, entry.find('='));
      if (savedValue(name) == nullptr) unsetenv(name.c_str());
    }
    for (const std::string &entry : saved_) {
      size_t eq = entry.find('=');
      if (eq == std::string::npos) continue;
      std::string name = entry.substr(0, eq);
      const char *now = getenv(name.c_str());
      if (now == nullptr || strcmp(now, entry.c_str() + eq + 1) != 0) {
        setenv(name.c_str(), entry.c_str() + eq + 1, 1);
      }
    }
  }

private:
  bool isSaved(const char *entry) const {
    for (const std::string &s : saved_) {
      if (s == entry) return true;
    }
    return false;
  }

  const std::string *savedValue(const std::string &name) const {
    for (const std::string &s : saved_) {
      if (s.size() > name.size() && s.compare(0, name.size(), name) == 0 &&
          s[name.size()] == '=') {
        return &s;
      }
    }
    return nullptr;
  }

  std::vector<std::string> saved_;
};

}  // namespace

int main(int argc, char **argv) {
  // What the tests write (pictures to look at, files for the tools) goes
  // under ::testing::TempDir(): the folder TEST_TMPDIR names (ctest's run
  // sets it), else a private folder made here and removed once the tests
  // have run, never /tmp itself. Set before the environment is saved, so
  // every case sees it.
  std::string privateFolder;
  const char *given = getenv("TEST_TMPDIR");
  if (given == nullptr || given[0] == '\0') {
    char folder[] = "/tmp/kelda-tests-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      privateFolder = folder;
      setenv("TEST_TMPDIR", folder, 1);
    }
  }
  // The reference tools the cases run (ImageMagick, tesseract) split their
  // work over OpenMP workers, which spin for seconds on a loaded machine
  // where one thread does the job in a fraction of a second.
  setenv("OMP_THREAD_LIMIT", "1", 0);
  setenv("MAGICK_THREAD_LIMIT", "1", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentRestorer);
  if (KeldaTest_startEngine() != 0) {
    fprintf(stderr, "test engine could not start\n");
    if (!privateFolder.empty()) rmdir(privateFolder.c_str());
    return 1;
  }
  int result = RUN_ALL_TESTS();
  if (!privateFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(privateFolder, ignored);
  }
  return result;
}
