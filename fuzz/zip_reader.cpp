// Opens arbitrary bytes as a ZIP archive (a memory block reached through
// the local file service), lists every entry and reads each one by name,
// in small and large chunks.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/zip.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int error = KeldaTest_startEngine();
  if (error == 0) error = Fs_initialise(KeldaTest_context(), Fs_Systems_registerFileFss);
  return error;
}

static void readEntry(Zip_File *zip, const uint16_t *name, size_t chunk) {
  Zip_Zipped_File *zf;
  if (Zip_Zipped_File_open(zip, name, &zf) != 0) return;
  static unsigned char buffer[8192];
  size_t total = 0, got;
  // The declared size bounds the output; stop early on a large one anyway.
  while (Zip_Zipped_File_read(zf, buffer, chunk, &got) == 0 && got > 0 && total < (1u << 20))
    total += got;
  Zip_Zipped_File_rewind(zf);
  Zip_Zipped_File_read(zf, buffer, 3, &got);
  Zip_Zipped_File_close(zf);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  // Engine memory is not seen by the leak sanitizer: check it here. The
  // first input may leave the file service's lasting tables behind.
  static size_t baseline = 0;
  size_t before = Pal_Mem_Test_allocatedBytes();
  uint32_t id;
  if (FileVeneer_registerBlock(ctx, (void *)data, (uint32_t)size, (uint32_t)size, nullptr, &id) != 0)
    return 0;
  char text[64];
  snprintf(text, sizeof text, "file://root/RAM:%x/.zip", id);
  uint16_t *wide = ustrdupchar(text);
  Url *url = wide != nullptr ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  File *file = nullptr;
  if (url != nullptr && File_open(url, File_Mode_Read, &file, nullptr, ctx) == 0) {
    Zip_File *zip;
    if (Zip_File_open(ctx, file, &zip) == 0) {
      Zip_Entry *entry;
      int n = 0;
      while (Zip_File_readDir(zip, &entry) == 0 && entry != nullptr && n++ < 64) {
        uint16_t *name = ustrdup(entry->name);
        if (name == nullptr) break;
        readEntry(zip, name, 1 + (n * 37) % 700);
        readEntry(zip, name, 8192);
        Pal_Mem_free(name);
      }
      Zip_File_close(zip);
    }
    File_close(file);
  }
  Url_destroy(url);
  FileVeneer_withdrawBlock(ctx, id);
  size_t after = Pal_Mem_Test_allocatedBytes();
  if (baseline == 0) baseline = after > before ? after : before;
  if (after > baseline) {
    fprintf(stderr, "engine memory grew from %zu to %zu bytes\n", baseline, after);
    abort();
  }
  return 0;
}
