// Folders a test case writes into (documents, scripts, screenshots): made
// under the program's test folder, ::testing::TempDir() (build/test/tmp
// under `make test`, else a private folder the test main removes), removed
// when the case passes, and kept and named on the output when it fails, or
// when KELDA_OPEN_KEEP is set, for a person to look at.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A new folder in the test folder whose name starts with prefix; "" when
// it cannot be made.
inline std::string KeldaTest_makeFolder(const std::string &prefix) {
  std::string path = ::testing::TempDir() + prefix + "XXXXXX";
  return mkdtemp(path.data()) != nullptr ? path : std::string();
}

// Removes folder with what it holds once the running case has passed;
// keeps it and says where when the case has failed. An empty name is
// nothing.
inline void KeldaTest_dropFolder(const std::filesystem::path &folder) {
  if (folder.empty()) return;
  if (::testing::Test::HasFailure() || getenv("KELDA_OPEN_KEEP") != nullptr) {
    printf("kept for a look: %s\n", folder.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
