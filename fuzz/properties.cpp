// Fuzzes the property file reader and the choices-file reader with
// untrusted bytes, and checks that any 16-bit value written to the property
// file reads back as it was set.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "fuzz/fuzz_tempdir.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

// Loads the same input as the property store's own file and as the choices file, then sets a value
// made from it, closes the store and reopens it to compare. Both files lie under one private home
// folder, made once at start; the environment points there before the file services are started.
// Each input overwrites both files, so a value saved by the run before is gone.
static std::string home;

// Opening with "wb" empties the old file, so no tail of a longer earlier input remains. A failed
// open aborts, since the run would otherwise read stale bytes.
static void writeFile(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  fwrite(data, 1, size, f);
  fclose(f);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (KeldaTest_startEngine() != 0) return 1;
  home = FuzzTempDir_make("kelda-fuzz-props-");
  if (home.empty()) return 1;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("KELDA_DIRECTORY", home.c_str(), 1);
  // mkdir makes one level at a time, so the parent comes first; it also fails on an existing
  // folder.
  if (mkdir((home + "/config").c_str(), 0700) != 0 ||
      mkdir((home + "/config/kelda").c_str(), 0700) != 0)
    return 1;
  return Fs_initialise(KeldaTest_context(), Fs_Systems_registerFileFss);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  static const uint16_t kName[] = {'F', 'u', 'z', 'z', 0};
  writeFile(home + "/config/kelda/Fuzz.dat", data, size);
  writeFile(home + "/choices.txt", data, size);

  Pal_Properties *store = Pal_Properties_initialise(ctx, kName);
  if (store == nullptr) return 0;
  static const uint16_t kDir[] = {'f', 'i', 'l', 'e', ':', '/', '/', 'l', 'o', 'c', 'a', 'l',
                                  'h', 'o', 's', 't', '/', 0};
  Pal_Properties_parseChoicesPath(ctx, store, kDir);
  // The input as a value: every unit but 0.
  size_t units = size / 2;
  uint16_t *value = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof *value);
  if (value == nullptr) {
    Pal_Properties_finalise(ctx, store);
    return 0;
  }
  size_t n = 0;
  for (size_t i = 0; i < units; i++) {
    // Low byte first, so 41 00 00 00 42 00 becomes 0x41, 0x42 with n = 2. A zero unit would end
    // the value early, and an odd last byte is dropped.
    uint16_t u = (uint16_t)(data[2 * i] | data[2 * i + 1] << 8);
    if (u != 0) value[n++] = u;
  }
  value[n] = 0;
  Pal_Properties_setString(ctx, store, "fuzzed", value, 1);
  Pal_Properties_finalise(ctx, store);

  store = Pal_Properties_initialise(ctx, kName);
  if (store != nullptr) {
    uint16_t *back = Pal_Properties_getString(ctx, store, "fuzzed", nullptr);
    // Comparing n + 1 units includes the terminator, so a longer value is caught as well. An empty
    // value is not checked.
    if (n != 0 && (back == nullptr || memcmp(back, value, (n + 1) * sizeof *value) != 0))
      __builtin_trap();
    Pal_Mem_free(back);
    Pal_Properties_finalise(ctx, store);
  }
  Pal_Mem_free(value);
  return 0;
}
