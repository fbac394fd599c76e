// Hash-table lookups of present keys: the engine's Hashtable beside
// std::unordered_map, with 8-bit string keys and with integer keys.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libraries/strings/containers/hashtable.h"

namespace {

// Times lookups of keys known to be present in the engine's Hashtable and in std::unordered_map.
// Each benchmark fills its table with the same n keys as its partner, storing i + 1 for index i,
// then looks up one key an iteration and moves on with nextIndex. The string_view map refers to
// characters owned by the vector from makeKeys, which must stay alive and unchanged while the map
// is in use.
std::vector<std::string> makeKeys(size_t n) {
  std::vector<std::string> keys;
  // The multiplier scatters the numbers, so neighbouring indices get unlike keys: index 0 gives
  // key/0 and index 1 gives key/54435579.
  for (size_t i = 0; i < n; i++) keys.push_back("key/" + std::to_string(i * 2654435761u % 100000007u));
  return keys;
}

// Lookup order: a fixed stride through the keys, so neither side walks
// memory in insertion order.
inline size_t nextIndex(size_t i, size_t n) { return (i + 7919) % n; }

void BM_HashtableStringLookup(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  auto keys = makeKeys(n);
  Hashtable *t = Hashtable_create(1, Hashtable_hashString, Hashtable_compareString);
  for (size_t i = 0; i < n; i++) Hashtable_insert(t, (void *)keys[i].c_str(), (void *)(i + 1));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Hashtable_search(t, keys[i].c_str()));
    // The stride shares no factor with 1000 or 100000, so all n keys are visited before any
    // repeats. For n = 1000 the walk starts 0, 919, 838.
    i = nextIndex(i, n);
  }
  Hashtable_destroy(t, 0, 0);
}

void BM_UnorderedMapStringLookup(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  auto keys = makeKeys(n);
  std::unordered_map<std::string_view, size_t> m;
  for (size_t i = 0; i < n; i++) m.emplace(keys[i], i + 1);
  size_t i = 0;
  for (auto _ : state) {
    // Building the view from c_str() makes this side measure the key's length on each lookup, work
    // that a bare C string also demands.
    benchmark::DoNotOptimize(m.find(std::string_view(keys[i].c_str())));
    i = nextIndex(i, n);
  }
}

void BM_HashtableIntLookup(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  Hashtable *t = Hashtable_create(1, Hashtable_hashInt, Hashtable_compareInt);
  // The integer itself travels in the pointer: 1, 8, 15 and so on. The + 1 keeps the first key
  // from being a null pointer.
  for (size_t i = 0; i < n; i++) Hashtable_insert(t, (void *)(uintptr_t)(i * 7 + 1), (void *)(i + 1));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Hashtable_search(t, (void *)(uintptr_t)(i * 7 + 1)));
    i = nextIndex(i, n);
  }
  Hashtable_destroy(t, 0, 0);
}

void BM_UnorderedMapIntLookup(benchmark::State &state) {
  size_t n = (size_t)state.range(0);
  std::unordered_map<uint32_t, size_t> m;
  for (size_t i = 0; i < n; i++) m.emplace((uint32_t)(i * 7 + 1), i + 1);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find((uint32_t)(i * 7 + 1)));
    i = nextIndex(i, n);
  }
}

} // namespace

BENCHMARK(BM_HashtableStringLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapStringLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashtableIntLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapIntLookup)->Arg(1000)->Arg(100000);
