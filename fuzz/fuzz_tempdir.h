// A private temporary folder for a fuzz target that works on real files:
// made once at start-up and removed, with everything in it, when the run
// ends (libFuzzer leaves through exit()).
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace fuzz_tempdir {

inline std::string &path() {
  static std::string dir;
  return dir;
}

inline int removeEntry(const char *name, const struct stat *, int, struct FTW *) { return remove(name); }

inline void removeAll() {
  if (!path().empty()) nftw(path().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace fuzz_tempdir

// Makes the folder from a mkdtemp template (…XXXXXX); its path, or an
// empty string when it cannot be made.
inline std::string FuzzTempDir_make(const char *prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  if (mkdtemp(&tmpl[0]) == nullptr) return std::string();
  fuzz_tempdir::path() = tmpl;
  atexit(fuzz_tempdir::removeAll);
  return tmpl;
}
