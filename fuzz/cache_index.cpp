// Fuzzes the cache's persistent index reader with untrusted bytes: every
// record it accepts is written back and must read again to the same fields
// and chunks.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/cache/cache_index.h"
#include "libraries/platform/memory/pal_mem.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

int sameRecord(void *user, const CacheFss_IndexRecord *again) {
  const CacheFss_IndexRecord *r = (const CacheFss_IndexRecord *)user;
  if (again->date != r->date || again->size != r->size || again->dataLength != r->dataLength ||
      again->noCache != r->noCache || again->status != r->status || again->age != r->age)
    __builtin_trap();
  for (int i = 0; i < CacheFss_Index_ChunkCount; i++) {
    if (again->chunkLength[i] != r->chunkLength[i]) __builtin_trap();
    if (r->chunkLength[i] != 0 && memcmp(again->chunk[i], r->chunk[i], r->chunkLength[i]) != 0)
      __builtin_trap();
  }
  return 0;
}

int rewrite(void *, const CacheFss_IndexRecord *r) {
  size_t size = 0;
  if (CacheFss_Index_recordSize(r, &size) != 0) return 0; // chunk longer than one loan
  size_t total = CacheFss_Index_HeaderSize + size;
  uint8_t *image = (uint8_t *)Pal_Mem_malloc(total);
  if (image == nullptr) return 0;
  CacheFss_Index_writeHeader(image);
  size_t written = 0;
  if (CacheFss_Index_encodeRecord(r, image + CacheFss_Index_HeaderSize, size, &written) != 0 ||
      written != size)
    __builtin_trap();
  if (CacheFss_Index_parse(image, total, sameRecord, (void *)r) != 0) __builtin_trap();
  Pal_Mem_free(image);
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  // The first byte picks a header: mostly the valid one, so the records are
  // reached; otherwise the input's own bytes.
  FuzzBytes in{data, size};
  uint8_t choice = in.byte();
  size_t total = in.n + CacheFss_Index_HeaderSize;
  uint8_t *image = (uint8_t *)Pal_Mem_malloc(total + 1);
  if (image == nullptr) return 0;
  if (choice < 224) {
    CacheFss_Index_writeHeader(image);
    memcpy(image + CacheFss_Index_HeaderSize, in.p, in.n);
  } else {
    memcpy(image, in.p, in.n);
    total = in.n;
  }
  CacheFss_Index_parse(image, total, rewrite, nullptr);
  Pal_Mem_free(image);
  return 0;
}
