// The fuzz targets run without the fuzzer: fuzz_replay NAME [PATH...] runs
// target NAME's initialisation once, then its one-input function on each
// file given, or on the first few files (by name) of each folder given, and
// then on a few fixed inputs (empty, single bytes, a run of 0xFF, archive,
// XML and PDF starts, pseudo-random bytes): a seed first, as the fuzzer
// runs them, for the targets whose first input sets what they compare
// later ones with. Exit status 0 when every input
// returned, 2 for an unknown target or an initialisation that failed; a
// fault the sanitizers see ends the run as it would the fuzzer.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/replay_targets.h"

namespace {

// Files of a folder run at most.
const size_t FolderSeeds = 3;

std::vector<std::string> fixedInputs() {
  std::vector<std::string> in = {"", std::string(1, '\0'), "\xFF", std::string(64, '\xFF'),
                                 std::string("PK\x03\x04", 4) + std::string(60, '\0'),
                                 "<?xml version=\"1.0\"?><a b=\"c\"><d/>text</a>", "%PDF-1.4\n1 0 obj<<>>endobj\n"};
  std::string noise;
  uint32_t x = 2463534242u;
  for (int i = 0; i < 1024; i++) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    noise += (char)(x & 0xFF);
  }
  in.push_back(noise);
  return in;
}

bool readFile(const std::string &path, std::string *out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The paths to run for one argument: the file, or a folder's first files.
std::vector<std::string> seedsOf(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) return {path};
  std::vector<std::string> names;
  if (DIR *d = opendir(path.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string p = path + "/" + e->d_name;
      if (e->d_name[0] != '.' && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(p);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  if (names.size() > FolderSeeds) names.resize(FolderSeeds);
  return names;
}

} // namespace

int main(int argc, char **argv) {
  const FuzzReplay_Target *target = nullptr;
  for (size_t i = 0; argc > 1 && i < FuzzReplay_targetCount; i++)
    if (strcmp(FuzzReplay_targets[i].name, argv[1]) == 0) target = &FuzzReplay_targets[i];
  if (target == nullptr) {
    fprintf(stderr, "usage: fuzz_replay NAME [PATH...]: no fuzz target named %s\n", argc > 1 ? argv[1] : "");
    return 2;
  }
  if (target->initialise != nullptr) {
    int err = target->initialise(&argc, &argv);
    if (err != 0) {
      fprintf(stderr, "fuzz_replay: %s did not initialise (%d)\n", target->name, err);
      return 2;
    }
  }
  int runs = 0;
  for (int a = 2; a < argc; a++) {
    for (const std::string &path : seedsOf(argv[a])) {
      std::string data;
      if (!readFile(path, &data)) continue;
      (void)target->testOneInput((const uint8_t *)data.data(), data.size());
      runs++;
    }
  }
  for (const std::string &in : fixedInputs()) {
    (void)target->testOneInput((const uint8_t *)in.data(), in.size());
    runs++;
  }
  printf("fuzz_replay: %s ran %d inputs\n", target->name, runs);
  return 0;
}
