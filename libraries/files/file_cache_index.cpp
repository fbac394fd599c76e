#include "libraries/files/file_cache_index.h"

int Fs_configure(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}

int Fs_loadCache(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}

int Fs_saveCache(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}
