// The test certificates of tls_certs.sh (an authority and the server pairs
// its tests present), made once for the whole program, since their six RSA
// keys take most of a second, and copied into each folder that asks.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "libraries/core/tests/support/test_folder.h"

// Puts the test certificates into folder (which exists), the files of one
// making for the whole program: 0, or nonzero when they could not be made
// or copied.
inline int KeldaTest_putTestCertificates(const std::string &folder) {
  struct Made {
    std::string folder;
    bool made = false;
    Made() : folder(KeldaTest_makeFolder("certs")) {
      made = !folder.empty() &&
             system(("sh " KELDA_SOURCE_DIR "/libraries/network/tests/tls_certs.sh '" + folder + "'").c_str()) == 0;
    }
    ~Made() {
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
  };
  static Made once;
  if (!once.made) return 1;
  std::error_code failed;
  for (const auto &entry : std::filesystem::directory_iterator(once.folder, failed)) {
    std::filesystem::copy_file(entry.path(), std::filesystem::path(folder) / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) return 1;
  }
  return failed ? 1 : 0;
}
