// The corpus's largest .xls that the reader loads and the writer saves.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace {

inline std::string largestXls() {
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/xls", best;
  off_t size = 0;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return best;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name, path = dir + "/" + name;
    struct stat st;
    // Files the reader refuses or cannot save are not candidates.
    if (name.size() < 5 || name.substr(name.size() - 4) != ".xls" || name.find("EXCEL") != std::string::npos ||
        name.find("encrypt") != std::string::npos || name.find("password") != std::string::npos ||
        name.find("fuzz") != std::string::npos)
      continue;
    if (stat(path.c_str(), &st) == 0 && st.st_size > size) size = st.st_size, best = path;
  }
  closedir(d);
  return best;
}

} // namespace
