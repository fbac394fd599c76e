// MD5 and SHA-1 over a 32 MiB buffer, beside md5sum and sha1sum hashing the
// same bytes from a file (the tool's whole run, process start included, is
// timed by hand).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "libraries/streams/md5.h"
#include "libraries/streams/sha1.h"

namespace {

// Two in-process digests and two command-line tools hash the same pseudo-random bytes, which
// buffer() makes once per process and bufferFile() writes out when a tool first needs them. The
// digests run under the library's own timer. runTool times each shell command itself, which is why
// the tool benchmarks are registered with UseManualTime. All four report their rate over Size
// bytes, so the results compare directly.
const size_t Size = 32u << 20;

const std::vector<unsigned char> &buffer() {
  static std::vector<unsigned char> b = [] {
    std::vector<unsigned char> v(Size);
    uint32_t x = 12345;
    for (auto &c : v) {
      // The fixed seed and the wrapping 32-bit arithmetic give the same bytes on each run. Bits 16
      // to 23 are taken because the low bits of such a generator repeat after short periods.
      x = x * 1103515245 + 12345;
      c = (unsigned char)(x >> 16);
    }
    return v;
  }();
  return b;
}

// This must be a writable array, since mkstemp replaces the X's in place; it names the real file
// only after bufferFile() has run.
char fileName[] = "/tmp/kelda_digest_benchXXXXXX";

// The buffer written to a temporary file once; removed at exit.
const char *bufferFile() {
  static bool written = [] {
    int fd = mkstemp(fileName);
    const auto &b = buffer();
    // A short write counts as a failure too, so the tools cannot be timed on a truncated file.
    if (fd < 0 || write(fd, b.data(), b.size()) != (ssize_t)b.size()) abort();
    close(fd);
    atexit([] { unlink(fileName); });
    return true;
  }();
  (void)written;
  return fileName;
}

void BM_Md5(benchmark::State &state) {
  const auto &b = buffer();
  unsigned char d[16];
  for (auto _ : state) {
    Md5_calc(d, b.data(), (int)b.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Size);
}

void BM_Sha1(benchmark::State &state) {
  const auto &b = buffer();
  unsigned char d[20];
  for (auto _ : state) {
    Sha1_hash(nullptr, b.data(), (int)b.size(), d);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Size);
}

void runTool(benchmark::State &state, const char *tool) {
  std::string cmd = std::string(tool) + " " + bufferFile() + " > /dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (system(cmd.c_str()) != 0) state.SkipWithError("tool failed");
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Size);
}

void BM_Md5sumTool(benchmark::State &state) { runTool(state, "md5sum"); }
void BM_Sha1sumTool(benchmark::State &state) { runTool(state, "sha1sum"); }

} // namespace

BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5sumTool)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1sumTool)->UseManualTime()->Unit(benchmark::kMillisecond);
