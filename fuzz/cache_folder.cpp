// Fuzzes the cache's index loading in a real cache folder: random index
// records are read back against data files the target makes. Whatever the
// records say, no file outside the folder is touched and the cache clears
// cleanly.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/cache/cache_fss.h"
#include "libraries/files/cache/cache_index.h"
#include "libraries/files/file_cache_index.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/platform/kelda_context.h"

namespace {

std::string dir;

void put(const std::string &path, const void *bytes, size_t n) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) __builtin_trap();
  fwrite(bytes, 1, n, f);
  fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  dir = FuzzTempDir_make("kelda_fuzz_cache_");
  if (dir.empty()) return 1;
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  mkdir((dir + "/cache").c_str(), 0700);
  put(dir + "/victim.dat", "victim", 6);
  return Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 15) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  CacheFss_Cache *cache = CacheFss_get(ctx);
  cache->policy->persistent.maxBytes = 1 << 20;
  // Data files the records may name: two of the generated form, of known
  // lengths, and one plainly outside that form.
  put(dir + "/cache/1.dat", "1234567", 7);
  put(dir + "/cache/abcdef01.dat", "", 0);
  put(dir + "/cache/x.dat", "x", 1);
  FuzzBytes in{data, size};
  uint8_t choice = in.byte();
  std::string image(CacheFss_Index_HeaderSize, 0);
  CacheFss_Index_writeHeader((uint8_t *)&image[0]);
  if (choice >= 240) image.clear();
  image.append((const char *)in.p, in.n);
  unlink((dir + "/cache/index-bak.dat").c_str());
  put(dir + "/cache/index.dat", image.data(), image.size());
  (void)Fs_loadCache(ctx);
  CacheFss_clearCache(ctx);
  struct stat st;
  if (stat((dir + "/victim.dat").c_str(), &st) != 0 || st.st_size != 6) __builtin_trap();
  if (stat((dir + "/cache/x.dat").c_str(), &st) != 0) __builtin_trap();
  if (cache->head != nullptr || cache->policy->persistent.totalBytes != 0) __builtin_trap();
  return 0;
}
