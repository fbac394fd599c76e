// The engine's formatted printing and number parsing beside the C library's
// snprintf and strtod on the same inputs.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"

namespace {

// Builds one fixed set of 1,024 ints, doubles and number texts that the engine and C library
// benchmarks share; the constant seed makes every run measure the same values.
struct Inputs {
  std::vector<int> ints;
  std::vector<double> doubles;
  std::vector<std::vector<char>> numberTexts;
  Inputs() {
    uint64_t s = 0x243F6A8885A308D3ULL;
    for (int i = 0; i < 1024; i++) {
      // The three xor-shifts need a nonzero state, since zero would stay zero forever.
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      ints.push_back((int)s);
      // The top 53 bits scaled by 2^-53 give [0, 1), stretched here to [-1e6, 1e6); a fraction of
      // 0.75 becomes 500000.
      double v = (double)(s >> 11) * 0x1p-53 * 2e6 - 1e6;
      doubles.push_back(v);
      char buf[64];
      snprintf(buf, sizeof buf, i % 2 ? "%.6f" : "%.4e", v);
      // Copies the whole buffer, so the terminating NUL goes along and data() can be parsed as a C
      // string.
      numberTexts.emplace_back(buf, buf + sizeof buf);
    }
  }
};

// Built on the first call, which each benchmark makes before its loop, so generation is not timed.
const Inputs &inputs() {
  static Inputs in;
  return in;
}

// With 255 and "abc" this prints "id=255 hex=000000ff text=abc   |".
constexpr const char *kIntFormat = "id=%d hex=%08x text=%-6s|";
constexpr const char *kFloatFormat = "%.3f %e %g";

void BM_Engine_ints(benchmark::State &state) {
  const Inputs &in = inputs();
  char buf[128];
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps index 1024 to 0, so it must stay one less than the power-of-two input count.
    int v = in.ints[i++ & 1023];
    benchmark::DoNotOptimize(usnprintfchar(buf, sizeof buf, kIntFormat, v, v, "abc"));
  }
}
BENCHMARK(BM_Engine_ints);

void BM_Libc_ints(benchmark::State &state) {
  const Inputs &in = inputs();
  char buf[128];
  size_t i = 0;
  for (auto _ : state) {
    int v = in.ints[i++ & 1023];
    benchmark::DoNotOptimize(snprintf(buf, sizeof buf, kIntFormat, v, v, "abc"));
  }
}
BENCHMARK(BM_Libc_ints);

void BM_Engine_floats(benchmark::State &state) {
  const Inputs &in = inputs();
  char buf[256];
  size_t i = 0;
  for (auto _ : state) {
    double v = in.doubles[i++ & 1023];
    benchmark::DoNotOptimize(usnprintfchar(buf, sizeof buf, kFloatFormat, v, v, v));
  }
}
BENCHMARK(BM_Engine_floats);

void BM_Libc_floats(benchmark::State &state) {
  const Inputs &in = inputs();
  char buf[256];
  size_t i = 0;
  for (auto _ : state) {
    double v = in.doubles[i++ & 1023];
    benchmark::DoNotOptimize(snprintf(buf, sizeof buf, kFloatFormat, v, v, v));
  }
}
BENCHMARK(BM_Libc_floats);

void BM_Engine_strtod(benchmark::State &state) {
  const Inputs &in = inputs();
  size_t i = 0;
  // Texts alternate between exponent form (even indexes) and six-decimal form (odd), so both
  // parsers meet both.
  for (auto _ : state) benchmark::DoNotOptimize(Pal_strtod(in.numberTexts[i++ & 1023].data(), nullptr));
}
BENCHMARK(BM_Engine_strtod);

void BM_Libc_strtod(benchmark::State &state) {
  const Inputs &in = inputs();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(strtod(in.numberTexts[i++ & 1023].data(), nullptr));
}
BENCHMARK(BM_Libc_strtod);

}  // namespace
