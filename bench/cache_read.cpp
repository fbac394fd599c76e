// Reading a complete 10 MB memory entry of the cache through File_read,
// beside the memory file service reading the same bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/cache/cache_fss.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

const size_t kSize = 10 << 20;

// Builds the shared block on the first call and hands the same pointer back afterwards. That first
// call also starts the file system, so both benchmarks depend on it running before they open a
// file; as an argument of File_openMemFss it is evaluated in time. KELDA_DIRECTORY is set before
// Fs_initialise.
unsigned char *bytes() {
  static unsigned char *block = nullptr;
  if (block == nullptr) {
    char tmpl[] = "/tmp/kelda-bench-cache-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    setenv("KELDA_DIRECTORY", tmpl, 1);
    if (Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy) != 0) abort();
    block = (unsigned char *)Pal_Mem_malloc(kSize);
    if (block == nullptr) abort();
    // The pattern varies from byte to byte: i = 100 gives 13100 >> 3 = 1637, stored as 101.
    for (size_t i = 0; i < kSize; i++) block[i] = (unsigned char)(i * 131 >> 3);
  }
  return block;
}

// Reads from the current position until a read yields no bytes, and returns the total. A read may
// offer more or fewer than 4096 bytes, so at most 4096 are marked done. With full reads,
// 10,485,760 bytes take 2560 passes and a last empty one.
size_t readAll(File *file) {
  size_t total = 0;
  for (;;) {
    const unsigned char *data;
    size_t length;
    if (File_read(file, 4096, &data, &length) != 0) abort();
    size_t used = length < 4096 ? length : 4096;
    benchmark::DoNotOptimize(data);
    if (File_readDone(file, used) != 0) abort();
    total += used;
    if (length == 0) return total;
  }
}

void BM_CacheEntryThroughFileRead(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  File *source = nullptr;
  if (File_openMemFss(bytes(), kSize, 0, File_Mode_Read, &source, nullptr, ctx) != 0) abort();
  File *file = nullptr;
  if (fs_createFcb(nullptr, &file) != 0) abort();
  file->slot = Fs_Slot_Cache;
  file->context = ctx;
  uint32_t granted = 0;
  if (CacheFss_openFileHandle(file, source, File_Mode_Read, &granted, ctx) != 0) abort();
  file->mode = granted;
  // Buffering happens before the loop, so the timed reads do not include filling the entry.
  if (CacheFss_bufferAll(file) != 0) abort(); // the entry is complete
  for (auto _ : state) {
    if (File_setPos(file, 0) != 0) abort();
    if (readAll(file) != kSize) abort();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
  File_close(file);
}
BENCHMARK(BM_CacheEntryThroughFileRead)->Unit(benchmark::kMillisecond);

void BM_MemoryFileThroughFileRead(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  File *file = nullptr;
  if (File_openMemFss(bytes(), kSize, 0, File_Mode_Read | File_Mode_RandomAccess, &file, nullptr, ctx) != 0) abort();
  for (auto _ : state) {
    if (File_setPos(file, 0) != 0) abort();
    if (readAll(file) != kSize) abort();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
  File_close(file);
}
BENCHMARK(BM_MemoryFileThroughFileRead)->Unit(benchmark::kMillisecond);

} // namespace
