// Dirty-region bookkeeping of a pan: each step the newly exposed strips are
// added to a region list and the area a block copy already moved is excised,
// as a compositing manager does when a document pans. Beside it: pixman's
// region union and subtract over the same boxes. The list runs in combine
// mode with the managers' slack of 160000 pixels and without it.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "libraries/display/region/region.h"

namespace {

struct Step {
  BoundingBox add[3];
  BoundingBox cut;
};

// A 1024 × 600 window panned by random small steps: the exposed right or
// left strip, the exposed top or bottom strip, one damaged box, and the
// moved area cut out.
std::vector<Step> panWorkload() {
  const int W = 1024, H = 600;
  std::mt19937 rng(16);
  std::vector<Step> steps;
  for (int i = 0; i < 256; i++) {
    int dx = (int)(rng() % 33) - 16, dy = (int)(rng() % 33) - 16;
    Step s;
    s.add[0] = dx >= 0 ? BoundingBox{0, 0, dx + 1, H} : BoundingBox{W + dx - 1, 0, W, H};
    s.add[1] = dy >= 0 ? BoundingBox{0, 0, W, dy + 1} : BoundingBox{0, H + dy - 1, W, H};
    int x = (int)(rng() % (W - 64)), y = (int)(rng() % (H - 64));
    s.add[2] = BoundingBox{x, y, x + 1 + (int)(rng() % 63), y + 1 + (int)(rng() % 63)};
    s.cut = BoundingBox{dx > 0 ? dx + 1 : 0, dy > 0 ? dy + 1 : 0, W + (dx < 0 ? dx - 1 : 0),
                        H + (dy < 0 ? dy - 1 : 0)};
    steps.push_back(s);
  }
  return steps;
}

void BM_RegionList(benchmark::State &state) {
  std::vector<Step> steps = panWorkload();
  int flags = (int)state.range(0);
  DispKit_RegionList *list = DispKit_RegionList_create(64, flags);
  DispKit_RegionList_setCombineLimit(list, flags ? 160000 : 0);
  for (auto _ : state) {
    for (const Step &s : steps) {
      for (const BoundingBox &b : s.add)
        DispKit_RegionList_add(list, &b);
      DispKit_RegionList_excise(list, &s.cut);
    }
    benchmark::DoNotOptimize(list->first);
    DispKit_RegionList_empty(list);
  }
  DispKit_RegionList_destroy(list);
  state.SetItemsProcessed(state.iterations() * (int64_t)steps.size());
}
BENCHMARK(BM_RegionList)->Arg(0)->Arg(1);

void BM_PixmanRegion(benchmark::State &state) {
  std::vector<Step> steps = panWorkload();
  pixman_region32_t region;
  pixman_region32_init(&region);
  for (auto _ : state) {
    for (const Step &s : steps) {
      for (const BoundingBox &b : s.add)
        pixman_region32_union_rect(&region, &region, b.x0, b.y0, (unsigned)(b.x1 - b.x0),
                                   (unsigned)(b.y1 - b.y0));
      pixman_region32_t cut;
      pixman_region32_init_rect(&cut, s.cut.x0, s.cut.y0, (unsigned)(s.cut.x1 - s.cut.x0),
                                (unsigned)(s.cut.y1 - s.cut.y0));
      pixman_region32_subtract(&region, &region, &cut);
      pixman_region32_fini(&cut);
    }
    benchmark::DoNotOptimize(pixman_region32_n_rects(&region));
    pixman_region32_clear(&region);
  }
  pixman_region32_fini(&region);
  state.SetItemsProcessed(state.iterations() * (int64_t)steps.size());
}
BENCHMARK(BM_PixmanRegion);

} // namespace
