// The hash the host takes of each frame it shows (TabletPlatform_hashPixels):
// a memory screen's rows one by one, as it tells which rows of a frame
// changed, and a window's frame whole, as a wait's answer reads it back.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <vector>

#include "apps/tablet-alien/platform/tablet_platform.h"

namespace {

// A 1024 x 768 frame of 16-bit pixels (the memory screen's), or of 32-bit
// ones (a window's read back).
std::vector<unsigned char> frame(int bytesPerPixel) {
  std::vector<unsigned char> f((size_t)1024 * 768 * bytesPerPixel);
  for (size_t i = 0; i < f.size(); i++) f[i] = (unsigned char)(i * 7 + (i >> 9));
  return f;
}

void BM_FrameHash_EachRowOfAScreen(benchmark::State &st) {
  const std::vector<unsigned char> f = frame(2);
  const int rowBytes = 1024 * 2;
  for (auto _ : st) {
    uint64_t h = 0;
    for (int y = 0; y < 768; y++) h ^= TabletPlatform_hashPixels(f.data() + (size_t)y * rowBytes, rowBytes, 1, rowBytes);
    benchmark::DoNotOptimize(h);
  }
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)f.size());
}
BENCHMARK(BM_FrameHash_EachRowOfAScreen);

void BM_FrameHash_AWholeWindowFrame(benchmark::State &st) {
  const std::vector<unsigned char> f = frame(4);
  for (auto _ : st) benchmark::DoNotOptimize(TabletPlatform_hashPixels(f.data(), 1024 * 4, 768, 1024 * 4));
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)f.size());
}
BENCHMARK(BM_FrameHash_AWholeWindowFrame);

} // namespace
