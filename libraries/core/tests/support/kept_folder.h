// Fixtures made once for every test of a run: a folder kept in the tests'
// temporary folder (TEST_TMPDIR, which `make test` gives every program),
// named after the text of what makes it, so that a changed tool makes it
// anew. The first process to ask makes it while the others wait on a lock.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

// The folder named prefix followed by a hash of key in the tests' temporary
// folder, made by make (given an empty working folder beside it, true when
// it made all it should) unless an earlier call made it. An empty path
// where there is no temporary folder, the lock cannot be had or make
// failed: the caller then makes its fixtures itself.
inline std::filesystem::path KeldaTest_keptFolder(const std::string &prefix, const std::string &key,
                                                  const std::function<bool(const std::filesystem::path &)> &make) {
  namespace fs = std::filesystem;
  const char *tmp = getenv("TEST_TMPDIR");
  if (tmp == nullptr || tmp[0] == 0) return {};
  char hash[17];
  snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(key));
  const fs::path made = fs::path(tmp) / (prefix + hash);
  int lock = open((made.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock < 0) return {};
  if (flock(lock, LOCK_EX) != 0) {
    close(lock);
    return {};
  }
  std::error_code ignored;
  if (!fs::exists(made / "complete")) {
    const fs::path work = made.string() + ".work";
    fs::remove_all(work, ignored);
    fs::create_directories(work, ignored);
    if (make(work)) {
      std::ofstream(work / "complete") << "made\n";
      fs::rename(work, made, ignored);
    }
    fs::remove_all(work, ignored);
  }
  flock(lock, LOCK_UN);
  close(lock);
  return fs::exists(made / "complete") ? made : fs::path();
}
