// Pal_qsort on a million ints in orders met in use and orders that defeat
// simple pivot choices, beside the C library's qsort on the same data. The
// time per item should stay near log n for every order: a quicksort with a
// middle pivot went quadratic on two sorted runs and on the organ pipe.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "libraries/platform/runtime/pal_stdlib.h"

namespace {

int compareInts(const void *a, const void *b) {
  int x = *(const int *)a, y = *(const int *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

struct Order {
  const char *name;
  void (*fill)(int *v, int n);
};

const Order orders[] = {
    {"sorted", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = i; }},
    {"reversed", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = n - i; }},
    {"two_sorted_runs", [](int *v, int n) {
       for (int i = 0; i < n; i++) v[i] = i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1;
     }},
    {"organ_pipe", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = i < n / 2 ? i : n - i; }},
    {"all_equal", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = 7; }},
    {"few_distinct", [](int *v, int n) {
       std::mt19937 rng(7);
       for (int i = 0; i < n; i++) v[i] = (int)(rng() % 4);
     }},
    {"sawtooth", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = i % 1000; }},
    {"random", [](int *v, int n) {
       std::mt19937 rng(42);
       for (int i = 0; i < n; i++) v[i] = (int)(rng() % 1000000000);
     }},
    {"median_of_3_killer", [](int *v, int n) {
       int k = n / 2;
       for (int i = 1; i <= k; i++) {
         if (i % 2 == 1) {
           v[i - 1] = i;
           v[i] = k + i;
         }
         v[k + i - 1] = 2 * i;
       }
     }},
};

template <bool Ours> void BM_Sort(benchmark::State &state) {
  const Order &order = orders[state.range(0)];
  const int n = (int)state.range(1);
  std::vector<int> source(n), work(n);
  order.fill(source.data(), n);
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(work.data(), source.data(), (size_t)n * sizeof(int));
    state.ResumeTiming();
    if (Ours)
      Pal_qsort(work.data(), (size_t)n, sizeof(int), compareInts);
    else
      qsort(work.data(), (size_t)n, sizeof(int), compareInts);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetLabel(order.name);
  state.SetItemsProcessed(state.iterations() * n);
}

void orderArgs(benchmark::internal::Benchmark *b) {
  for (int k = 0; k < (int)(sizeof orders / sizeof orders[0]); k++) b->Args({k, 1000000});
}

void BM_PalQsort(benchmark::State &state) { BM_Sort<true>(state); }
void BM_CLibraryQsort(benchmark::State &state) { BM_Sort<false>(state); }

BENCHMARK(BM_PalQsort)->Apply(orderArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CLibraryQsort)->Apply(orderArgs)->Unit(benchmark::kMillisecond);

} // namespace
