// Cloud listing replies (about 4 MB of generated folder listings) parsed
// into trees by the engine's JSON parser, beside json-c parsing the same
// texts into its own objects: the peer.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "libraries/network/cloud/json_parser.h"

namespace {

// One listing reply of n entries, as a cloud-storage service sends it.
std::string listing(int n, int seed) {
  std::string t = "{\"hash\":\"a1b2c3\",\"thumb_exists\":false,\"bytes\":0,\"path\":\"/Docs\",\"is_dir\":true,"
                  "\"icon\":\"folder\",\"root\":\"dropbox\",\"contents\":[";
  for (int i = 0; i < n; i++) {
    // A reply holds 200 entries, so stepping by 1000 per seed keeps the numbers of different
    // replies apart: seed 1 gives 1000 to 1199, seed 2 starts at 2000.
    int k = seed * 1000 + i;
    t += std::string(i ? "," : "") + "{\"revision\":" + std::to_string(k) + ",\"rev\":\"" + std::to_string(k * 7919) +
         "\",\"thumb_exists\":" + (k % 3 ? "false" : "true") + ",\"bytes\":" + std::to_string(k * 131) +
         ",\"modified\":\"Tue, 15 Dec 2026 09:" + std::to_string(10 + k % 50) +
         ":00 +0000\",\"path\":\"/Docs/Report \\u00e9t\\u00e9 " + std::to_string(k) +
         ".docx\",\"is_dir\":false,\"icon\":\"page_white_word\",\"root\":\"dropbox\",\"mime_type\":"
         "\"application/vnd.openxmlformats-officedocument.wordprocessingml.document\",\"size\":\"" +
         std::to_string(k % 900) + "." + std::to_string(k % 10) + " KB\",\"ratio\":" + std::to_string(k % 97) + ".25}";
  }
  return t + "]}";
}

const std::vector<std::string> &replies() {
  static std::vector<std::string> all;
  if (all.empty()) {
    size_t bytes = 0;
    // Ends with the reply that brings the total to 4,194,304 bytes or more, so the overshoot is
    // less than one reply.
    for (int seed = 0; bytes < (4u << 20); seed++) {
      all.push_back(listing(200, seed));
      bytes += all.back().size();
    }
  }
  return all;
}

size_t totalBytes() {
  size_t n = 0;
  for (auto &r : replies()) n += r.size();
  return n;
}

// One parser, made before the timed loop, serves all the replies. Freeing each tree is timed along
// with parsing it, as in BM_JsonC.
void BM_JsonTree(benchmark::State &state) {
  JSONParser *parser = nullptr;
  if (JSONParser_create(&parser) != 0) {
    state.SkipWithError("no parser");
    return;
  }
  for (auto _ : state) {
    for (auto &r : replies()) {
      StringMap *map = nullptr;
      if (JSONParser_parse(parser, r.c_str(), &map) != 0) {
        state.SkipWithError("parse failed");
        break;
      }
      StringMap_destroy(&map);
    }
  }
  JSONParser_destroy(&parser);
  state.SetBytesProcessed((int64_t)(state.iterations() * totalBytes()));
}
BENCHMARK(BM_JsonTree)->Unit(benchmark::kMillisecond);

void BM_JsonC(benchmark::State &state) {
  for (auto _ : state) {
    for (auto &r : replies()) {
      // json-c makes and frees a tokener of its own inside this call, so that cost is counted for
      // each reply.
      json_object *o = json_tokener_parse(r.c_str());
      if (o == nullptr) {
        state.SkipWithError("json-c parse failed");
        break;
      }
      // Drops the only reference, which frees the whole tree.
      json_object_put(o);
    }
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * totalBytes()));
}
BENCHMARK(BM_JsonC)->Unit(benchmark::kMillisecond);

} // namespace
