// Reading every drawing group and drawing of the corpus's .doc, .xls and
// .ppt files with the drawing record reader (property tables decoded, host
// records kept), beside a bare walk over the same bytes that only decodes
// record headers and descends into containers: the floor any reader of
// these records pays. The records are found by the tests' independent
// walker (python3-olefile) and held in memory.
//
// Measured on a shared, loaded machine: 99 groups and drawings, 358 KB,
// read in 0.68 ms against 0.051 ms for the header walk: about 13 times the
// floor, the difference being the shape records' and property tables'
// allocations and copies.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libraries/drawing/escher/escher_drawing.h"

namespace {

struct Segment {
  bool group;
  std::vector<unsigned char> bytes;
};

std::vector<Segment> load() {
  std::vector<Segment> out;
  std::string files;
  for (const char *folder : {"doc", "xls", "ppt"}) {
    std::string dir = std::string(KELDA_CORPUS_DIR) + "/" + folder;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) continue;
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') files += " '" + dir + "/" + e->d_name + "'";
    closedir(d);
  }
  char dir[] = "/tmp/escher_bench_XXXXXX";
  if (files.empty() || mkdtemp(dir) == nullptr) return out;
  std::string command = std::string("/usr/bin/python3 ") + KELDA_SOURCE_DIR +
                        "/libraries/powerpoint/tests/escher_walker.py " + dir + files;
  FILE *p = popen(command.c_str(), "r");
  char line[65536];
  while (p != nullptr && fgets(line, sizeof line, p) != nullptr) {
    std::istringstream in(line);
    std::string kind;
    int n = 0;
    in >> kind >> n;
    std::string bin = std::string(dir) + "/" + std::to_string(n) + ".bin";
    std::ifstream f(bin, std::ios::binary);
    out.push_back({kind == "dgg", std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {})});
    unlink(bin.c_str());
  }
  if (p != nullptr) pclose(p);
  rmdir(dir);
  return out;
}

const std::vector<Segment> &segments() {
  static std::vector<Segment> s = load();
  return s;
}

size_t totalBytes() {
  size_t n = 0;
  for (const Segment &s : segments()) n += s.bytes.size();
  return n;
}

// Headers only: every record of a span, descending into containers.
size_t walkHeaders(const unsigned char *p, size_t length, int depth) {
  size_t records = 0, at = 0;
  while (at + 8 <= length) {
    Escher_RecordHeader h;
    Escher_translateRecordHeader(p + at, &h);
    if (h.length > length - at - 8) break;
    records++;
    if (h.version == 0xF && depth < 64) records += walkHeaders(p + at + 8, h.length, depth + 1);
    at += 8 + h.length;
  }
  return records;
}

void BM_HeaderWalk(benchmark::State &state) {
  if (segments().empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  for (auto _ : state)
    for (const Segment &s : segments()) benchmark::DoNotOptimize(walkHeaders(s.bytes.data(), s.bytes.size(), 0));
  state.SetBytesProcessed((int64_t)(state.iterations() * totalBytes()));
}
BENCHMARK(BM_HeaderWalk)->Unit(benchmark::kMicrosecond);

void BM_ReadDrawingRecords(benchmark::State &state) {
  if (segments().empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  for (auto _ : state) {
    for (const Segment &s : segments()) {
      Escher *e = nullptr;
      if (Escher_createFromMemory(nullptr, nullptr, s.bytes.data(), (uint32_t)s.bytes.size(), &e, nullptr, nullptr,
                                  nullptr) != 0)
        continue;
      if (!s.group) {
        Escher_stream_seek(&e->main, 0, 0);
        Escher_Drawing *d = nullptr;
        if (Escher_readDrawing(e, &d) == 0) {
          benchmark::DoNotOptimize(d);
          Escher_Drawing_destroy(d);
        }
      }
      Escher_destroy(e);
    }
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * totalBytes()));
}
BENCHMARK(BM_ReadDrawingRecords)->Unit(benchmark::kMicrosecond);

} // namespace
