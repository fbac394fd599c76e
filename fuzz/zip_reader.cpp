// Opens arbitrary bytes as a ZIP archive (a memory block reached through
// the local file service), lists every entry and reads each one by name,
// in small and large chunks.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/files/file.h"
#include "libraries/streams/zip.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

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
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".zip") != 0) return 0;
  Kelda_Context *ctx = block.ctx;
  File *file = nullptr;
  if (block.url != nullptr && File_open(block.url, File_Mode_Read, &file, nullptr, ctx) == 0) {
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
  FuzzBlock_close(&block);
  return 0;
}
