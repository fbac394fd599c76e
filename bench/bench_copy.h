// Private copies of documents for the benchmarks. The viewer and the engine
// write into their file folder (KELDA_DIRECTORY: settings, thumbnails, saved
// files), so a benchmark never gives them a shared folder such as the
// corpus: it gives them a copy. Each folder is copied once per process (its
// regular files, not its sub-folders, writable by their owner) into a
// temporary folder that is removed when the process exits. Header only.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace bench_copy_detail {

struct Copies {
  std::map<std::string, std::string> roots;                  // a root copied from, its copy
  std::map<std::pair<std::string, std::string>, bool> done;  // (root, folder) copied
  ~Copies() {
    std::error_code ignored;
    for (const auto &r : roots) std::filesystem::remove_all(r.second, ignored);
  }
};

inline Copies &copies() {
  static Copies c;
  return c;
}

} // namespace bench_copy_detail

// The copy of root holding a copy of folder (relative to root, "" for root
// itself); "" when it could not be made.
inline std::string Bench_copyUnder(const std::string &root, const std::string &folder) {
  namespace fs = std::filesystem;
  bench_copy_detail::Copies &c = bench_copy_detail::copies();
  auto found = c.roots.find(root);
  if (found == c.roots.end()) {
    char tmpl[] = "/tmp/kelda-bench-copy-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return "";
    found = c.roots.emplace(root, tmpl).first;
  }
  if (c.done[{root, folder}]) return found->second;
  std::error_code ec;
  fs::path target = fs::path(found->second) / folder;
  fs::create_directories(target, ec);
  if (ec) return "";
  for (const fs::directory_entry &e : fs::directory_iterator(fs::path(root) / folder, ec)) {
    if (!e.is_regular_file()) continue;
    fs::path copy = target / e.path().filename();
    fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) return "";
  }
  if (ec) return "";
  c.done[{root, folder}] = true;
  return found->second;
}

// A copy of folder itself; "" when it could not be made.
inline std::string Bench_copyOfFolder(const std::string &folder) {
  std::filesystem::path f = std::filesystem::path(folder).lexically_normal();
  if (!f.has_filename()) f = f.parent_path();
  std::string root = Bench_copyUnder(f.parent_path().string(), f.filename().string());
  return root.empty() ? root : root + "/" + f.filename().string();
}
