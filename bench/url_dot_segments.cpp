// Removing dot segments from a path made of one piece repeated n times
// ("a/../" or "./", as a hostile relationship target writes it): the time
// per unit of the path must not grow with n.
#include <benchmark/benchmark.h>

#include <string>

#include "libraries/files/url.h"

namespace {

void run(benchmark::State &state, const char16_t *piece) {
  const int n = (int)state.range(0);
  std::u16string path = u"/word/";
  for (int i = 0; i < n; i++) path += piece;
  path += u"media/image1.png";
  for (auto _ : state) {
    std::u16string copy = path;
    Url_removeDotSegments(reinterpret_cast<uint16_t *>(copy.data()));
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)path.size());
}

void BM_DotSegmentsUp(benchmark::State &state) { run(state, u"a/../"); }
void BM_DotSegmentsHere(benchmark::State &state) { run(state, u"./"); }

} // namespace

BENCHMARK(BM_DotSegmentsUp)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DotSegmentsHere)->Arg(10000)->Arg(50000)->Arg(300000)->Unit(benchmark::kMillisecond);
