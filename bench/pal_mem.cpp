// The engine allocator (Pal_Mem_malloc/Pal_Mem_free over the memory manager
// and the engine heap) beside glibc malloc/free on the same workloads, where
// each step frees a random slot and refills it, so lifetimes are random:
// - mixed: 1024 slots of 16 B to 64 KiB (log-uniform), about 8 MiB live;
// - small: 32768 slots of 16 to 256 bytes (uniform), the sizes document
//   objects have, about 4 MiB live.
//
// Counters of the engine run: the heap's peak overhead over the caller's
// live bytes, as block bytes (headers and rounding) and as host memory held
// (chunks obtained, free space included).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

constexpr size_t kSteps = 1 << 16;

struct Workload {
  size_t slots;
  std::vector<uint32_t> slot;
  std::vector<uint32_t> size;
};

Workload makeWorkload(size_t slots, bool logUniform, double lo, double hi) {
  Workload w;
  w.slots = slots;
  std::mt19937 rng(2026);
  std::uniform_int_distribution<uint32_t> pick(0, (uint32_t)slots - 1);
  std::uniform_real_distribution<double> sizeDist(logUniform ? log(lo) : lo, logUniform ? log(hi) : hi + 1);
  for (size_t i = 0; i < kSteps; i++) {
    w.slot.push_back(pick(rng));
    double s = sizeDist(rng);
    w.size.push_back((uint32_t)(logUniform ? exp(s) : s));
  }
  return w;
}

const Workload &mixed() {
  static Workload w = makeWorkload(1024, true, 16.0, 65536.0);
  return w;
}

const Workload &small() {
  static Workload w = makeWorkload(32768, false, 16.0, 256.0);
  return w;
}

struct Allocator {
  void *(*alloc)(size_t);
  void (*release)(void *);
};

// Replays the workload once from empty slots, measuring peaks.
void measureOverhead(benchmark::State &state, const Workload &w) {
  std::vector<void *> slots(w.slots, nullptr);
  std::vector<uint32_t> sizes(w.slots, 0);
  size_t live = 0, peakLive = 0, peakBlocks = 0, peakHost = 0;
  size_t baseBlocks = Heap_getAllocCount();
  size_t steps = kSteps > w.slots * 2 ? kSteps : w.slots * 2;
  for (size_t i = 0; i < steps; i++) {
    // Every slot is filled once before the random replacements begin.
    uint32_t s = i < w.slots ? (uint32_t)i : w.slot[i % kSteps];
    Pal_Mem_free(slots[s]);
    live -= sizes[s];
    slots[s] = Pal_Mem_malloc(w.size[i % kSteps]);
    sizes[s] = w.size[i % kSteps];
    live += sizes[s];
    if (live > peakLive) peakLive = live;
    size_t blocks = Heap_getAllocCount() - baseBlocks;
    if (blocks > peakBlocks) peakBlocks = blocks;
    if (Heap_getTotalObtained() > peakHost) peakHost = Heap_getTotalObtained();
  }
  for (void *p : slots) Pal_Mem_free(p);
  state.counters["peak_live_MiB"] = peakLive / 1048576.0;
  state.counters["peak_block_overhead_pct"] = 100.0 * ((double)peakBlocks - (double)peakLive) / (double)peakLive;
  state.counters["peak_host_MiB"] = peakHost / 1048576.0;
  state.counters["peak_host_overhead_pct"] = 100.0 * ((double)peakHost - (double)peakLive) / (double)peakLive;
}

void run(benchmark::State &state, const Allocator &a, const Workload &w) {
  std::vector<void *> slots(w.slots, nullptr);
  for (size_t s = 0; s < w.slots; s++) slots[s] = a.alloc(w.size[s % kSteps]);
  size_t i = 0;
  for (auto _ : state) {
    uint32_t s = w.slot[i];
    a.release(slots[s]);
    void *p = a.alloc(w.size[i]);
    if (p == nullptr) {
      state.SkipWithError("allocation failed");
      break;
    }
    *(volatile char *)p = 1;
    slots[s] = p;
    i = (i + 1) & (kSteps - 1);
  }
  state.SetItemsProcessed(state.iterations());
  for (void *p : slots) a.release(p);
}

void BM_PalMem_Mixed(benchmark::State &state) {
  measureOverhead(state, mixed());
  run(state, Allocator{Pal_Mem_malloc, Pal_Mem_free}, mixed());
}

void BM_Glibc_Mixed(benchmark::State &state) { run(state, Allocator{malloc, free}, mixed()); }

void BM_PalMem_Small(benchmark::State &state) {
  measureOverhead(state, small());
  run(state, Allocator{Pal_Mem_malloc, Pal_Mem_free}, small());
}

void BM_Glibc_Small(benchmark::State &state) { run(state, Allocator{malloc, free}, small()); }

} // namespace

BENCHMARK(BM_PalMem_Mixed);
BENCHMARK(BM_Glibc_Mixed);
BENCHMARK(BM_PalMem_Small);
BENCHMARK(BM_Glibc_Small);
