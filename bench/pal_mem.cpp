// The engine allocator (Pal_Mem_malloc/Pal_Mem_free over the memory manager
// and the engine heap) beside glibc malloc/free on the same mixed workload:
// 1024 slots, each step frees a random slot and refills it with a block of
// 16 B to 64 KiB (log-uniform), so lifetimes are random. About 8 MiB live.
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

constexpr size_t kSlots = 1024;
constexpr size_t kSteps = 1 << 16;

struct Workload {
  std::vector<uint32_t> slot;
  std::vector<uint32_t> size;
};

const Workload &workload() {
  static Workload w;
  if (w.slot.empty()) {
    std::mt19937 rng(2026);
    std::uniform_int_distribution<uint32_t> pick(0, kSlots - 1);
    std::uniform_real_distribution<double> logSize(log(16.0), log(65536.0));
    for (size_t i = 0; i < kSteps; i++) {
      w.slot.push_back(pick(rng));
      w.size.push_back((uint32_t)exp(logSize(rng)));
    }
  }
  return w;
}

struct Allocator {
  void *(*alloc)(size_t);
  void (*release)(void *);
};

// Replays the workload once from empty slots, measuring peaks.
void measureOverhead(benchmark::State &state) {
  const Workload &w = workload();
  std::vector<void *> slots(kSlots, nullptr);
  std::vector<uint32_t> sizes(kSlots, 0);
  size_t live = 0, peakLive = 0, peakBlocks = 0, peakHost = 0;
  size_t baseBlocks = Heap_getAllocCount();
  for (size_t i = 0; i < kSteps; i++) {
    uint32_t s = w.slot[i];
    Pal_Mem_free(slots[s]);
    live -= sizes[s];
    slots[s] = Pal_Mem_malloc(w.size[i]);
    sizes[s] = w.size[i];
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

void run(benchmark::State &state, const Allocator &a) {
  const Workload &w = workload();
  std::vector<void *> slots(kSlots, nullptr);
  for (size_t s = 0; s < kSlots; s++) slots[s] = a.alloc(w.size[s]);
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
  measureOverhead(state);
  run(state, Allocator{Pal_Mem_malloc, Pal_Mem_free});
}

void BM_Glibc_Mixed(benchmark::State &state) { run(state, Allocator{malloc, free}); }

} // namespace

BENCHMARK(BM_PalMem_Mixed);
BENCHMARK(BM_Glibc_Mixed);
