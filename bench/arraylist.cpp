// Filling a growable array with n pointers: the engine's ArrayListPtr (with
// the small step callers usually pass) beside std::vector's push_back.
// Filling must stay linear in n: the time per item should not grow with n.
#include <benchmark/benchmark.h>

#include <vector>

#include "libraries/strings/containers/arraylist.h"

namespace {

// Compares growth from empty for pointers and for 16-byte records, each in the engine's list and
// in std::vector. Every iteration builds, fills and releases a fresh container, so regrowth and
// release are part of the time. The stored pointers are only numbers, so the callback given to the
// pointer list has nothing to free.
void keep(void *) {}

void BM_ArrayListPtrAdd(benchmark::State &state) {
  const int n = (int)state.range(0);
  for (auto _ : state) {
    ArrayListPtr *l = nullptr;
    ArrayListPtr_create(0, 16, keep, &l);
    // Counting from 1 keeps null out of the list.
    for (int i = 0; i < n; i++) ArrayListPtr_add(l, (void *)(intptr_t)(i + 1));
    benchmark::DoNotOptimize(l->storage);
    ArrayListPtr_destroy(&l);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_VectorPushBack(benchmark::State &state) {
  const int n = (int)state.range(0);
  for (auto _ : state) {
    std::vector<void *> v;
    for (int i = 0; i < n; i++) v.push_back((void *)(intptr_t)(i + 1));
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ArrayListStructAllocate(benchmark::State &state) {
  const int n = (int)state.range(0);
  for (auto _ : state) {
    ArrayListStruct *l = nullptr;
    ArrayListStruct_create(0, 16, 16, nullptr, &l);
    for (int i = 0; i < n; i++) {
      void *slot = nullptr;
      // The list hands back the address of a new slot and the caller writes into it; only the
      // first int is set here, while the vector version copies a full record.
      ArrayListStruct_allocate(l, &slot);
      *(int *)slot = i;
    }
    benchmark::DoNotOptimize(l->storage);
    ArrayListStruct_destroy(&l);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

struct Record16 {
  int value[4];
};

void BM_VectorPushBackRecord(benchmark::State &state) {
  const int n = (int)state.range(0);
  for (auto _ : state) {
    std::vector<Record16> v;
    for (int i = 0; i < n; i++) v.push_back(Record16{{i, 0, 0, 0}});
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// The sizes are 1000, 10000, 100000 and 1000000, the same for all four, so items per second can be
// compared across sizes.
BENCHMARK(BM_ArrayListPtrAdd)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_VectorPushBack)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_ArrayListStructAllocate)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_VectorPushBackRecord)->RangeMultiplier(10)->Range(1000, 1000000);
