// Compact-text streams and compact-path records from outside: the reader,
// extraction and counting, and the record walk, box pass and comparison of
// compact paths. Nothing may read outside the input.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {
int count(const Wasp_Path *, const CompactPath_Attrs *, void *user) {
  (*(int *)user)++;
  return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 16)) return 0;
  // An exactly sized copy, so that the sanitizers see any read past the end.
  std::vector<uint8_t> bytes(data, data + size);
  CompactText_Reader r;
  CompactText_initReadData(&r, bytes.data(), (int32_t)bytes.size());
  uint32_t sum = 0;
  while (CompactText_getNextText(&r) == 0 && r.run != nullptr)
    for (int32_t i = 0; i < r.runLength; i++) sum += r.run[i];
  CompactText_finitReadData(&r);

  // The same bytes as compact-path words behind a block head.
  size_t n = size / 4;
  std::vector<int32_t> block(CompactPath_BlockHead + n, 0);
  if (n > 0) memcpy(block.data() + CompactPath_BlockHead, data, n * 4);
  block[4] = (int32_t)n;
  int paths = 0;
  CompactPath_iterate(block.data(), count, &paths);
  std::vector<int32_t> copy = block;
  CompactPath_cmp(block.data() + CompactPath_BlockHead, copy.data() + CompactPath_BlockHead,
                  (int)n);
  int32_t box[4];
  CompactPath_setBBoxes(KeldaTest_context(), block.data() + CompactPath_BlockHead, (int)n, box);
  return (int)(sum & 0) + (paths & 0);
}
