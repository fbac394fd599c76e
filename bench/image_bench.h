// Support shared by the image decoder benchmarks: reading corpus files,
// running work on a soft thread and bringing up the image framework.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libraries/images/image.h"
#include "libraries/images/images_slot.h"

namespace {

inline std::vector<uint8_t> readCorpus(const char *name) {
  std::vector<uint8_t> bytes;
  FILE *f = fopen((std::string(KELDA_CORPUS_DIR) + "/" + name).c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

// Starts the soft threads and, once per program, the image framework
// (without workers) and the decoders registerDecoders adds, both on a soft
// thread. False when any of it failed.
inline bool upImages(bool (*registerDecoders)()) {
  if (!engineUp()) return false;
  static bool registered;
  if (registered) return true;
  struct Job {
    bool (*registerDecoders)();
  } job{registerDecoders};
  onSoftThread(
      [](void *data) {
        if (Images_slot(engine)->images == nullptr && Image_initialise(engine, nullptr, Image_Start_NoWorkers, 5) != 0) return;
        registered = ((Job *)data)->registerDecoders();
      },
      &job);
  return registered;
}

} // namespace
