// Reading number-format codes back to their choices: the format manager's
// FormatManager_flagsFromString over every built-in code beside a plain
// baseline of one hash-table lookup per code. The manager's search must not
// grow with the table: its time per code should stay within a small factor
// of the hash lookup's, not the hundreds of comparisons of a linear scan.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/blades/blades/format_manager.h"

namespace {

std::vector<std::string> codes() {
  std::vector<std::string> all;
  for (int i = 0; i < FormatManager_tableSize(); i++) all.push_back(FormatManager_tableEntry(i, nullptr));
  return all;
}

void BM_FormatManagerFlagsFromString(benchmark::State &state) {
  std::vector<std::string> all = codes();
  char date[] = "dd/mm/yyyy", dateTime[] = "dd/mm/yyyy hh:mm";
  FormatManager manager = {date, dateTime};
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string &code : all) sum += FormatManager_flagsFromString(&manager, code.c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)all.size());
}

void BM_HashLookup(benchmark::State &state) {
  std::vector<std::string> all = codes();
  std::unordered_map<std::string, uint32_t> index;
  for (int i = (int)all.size() - 1; i >= 0; i--) {
    uint32_t flags = 0;
    FormatManager_tableEntry(i, &flags);
    index[all[i]] = flags;
  }
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string &code : all) sum += index.find(code)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)all.size());
}

BENCHMARK(BM_FormatManagerFlagsFromString);
BENCHMARK(BM_HashLookup);

} // namespace
