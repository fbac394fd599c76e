// Opening a PDF and resolving every object of its cross-reference data,
// beside `qpdf --check` on the same file run from this program (a whole
// process, so its time includes start-up; compare the two as a ratio).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/streams/estream.h"

namespace {

// The benchmark argument is an index into this list, so a new file also needs its own Arg on both
// benchmarks below.
const char *kFiles[] = {"TAMReview.pdf", "tracemonkey.pdf"};

std::string pathOf(int index) { return std::string(KELDA_CORPUS_DIR) + "/pdf/" + kFiles[index]; }

// Returns an empty vector when the file cannot be opened; the caller treats an empty file the same
// way.
std::vector<char> readFile(const std::string &path) {
  std::vector<char> v;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return v;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  fclose(f);
  return v;
}

void BM_OpenAndResolve(benchmark::State &state) {
  // Read once before the loop, so disk time is not measured.
  std::vector<char> bytes = readFile(pathOf((int)state.range(0)));
  if (bytes.empty()) {
    state.SkipWithError("no corpus file");
    return;
  }
  int objects = 0;
  for (auto _ : state) {
    PDFFile *pdf = nullptr;
    if (PDFFile_OpenStream(&pdf, nullptr, EStream_fromMemory(bytes.data(), bytes.size()), nullptr) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    // Restarted on each iteration, so the counter covers one pass.
    objects = 0;
    // Walks every section and tries each of its entries, so an object listed in two sections is
    // looked up twice. Entries that fail or yield no object are not counted.
    for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next)
      for (uint32_t i = 0; i < s->count; i++) {
        PDFObject *o = nullptr;
        if (PDFLookup_Entry(pdf, &s->entries[i], &o) == 0 && o != nullptr) objects++;
      }
    // Closing is part of the timed loop.
    PDFFile_Close(pdf, nullptr);
  }
  state.counters["objects"] = objects;
  state.SetLabel(kFiles[state.range(0)]);
}
BENCHMARK(BM_OpenAndResolve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QpdfCheck(benchmark::State &state) {
  // The quotes keep a path with spaces as one argument.
  std::string cmd = "qpdf --check '" + pathOf((int)state.range(0)) + "' > /dev/null 2>&1";
  if (system("qpdf --version > /dev/null 2>&1") != 0) {
    state.SkipWithError("no qpdf");
    return;
  }
  // The exit status is ignored, so a file that qpdf complains about is still timed.
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
  state.SetLabel(kFiles[state.range(0)]);
}
BENCHMARK(BM_QpdfCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
