// The .doc writer's formatting pages: 100,000 runs and 20,000 paragraphs
// (lists of 3 to 60 bytes, one in four equal to the one before) added to
// character and paragraph pages and their bin tables, beside storing the
// same bytes in 512-byte pages with plain copies written out the same way.
// The ratio is what sharing, the fit tests and the moving arrays cost.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/export/word_export_tables.h"

namespace {

Kelda_Context *context() {
  Kelda_Context *ctx = KeldaTest_context();
  static bool fs = Fs_initialise(ctx, Fs_Systems_registerFileFss) == 0;
  (void)fs;
  return ctx;
}

struct Entry {
  bool paragraph;
  std::vector<uint8_t> list;
};

// 120,000 entries: a paragraph after every five runs.
const std::vector<Entry> &entries() {
  static std::vector<Entry> all;
  if (!all.empty()) return all;
  std::mt19937 rng(7);
  std::vector<uint8_t> lastRun, lastPara;
  for (int i = 0; i < 120000; i++) {
    Entry e;
    e.paragraph = i % 6 == 5;
    std::vector<uint8_t> &last = e.paragraph ? lastPara : lastRun;
    if (!last.empty() && rng() % 4 == 0) {
      e.list = last;
    } else {
      uint32_t n = 3 * (1 + rng() % 20);
      if (e.paragraph) e.list = {0, 0};
      while (e.list.size() + 3 <= n) e.list.insert(e.list.end(), {0x35, 0x08, (uint8_t)rng()});
      if (e.paragraph && e.list.size() % 2 == 0) e.list.insert(e.list.end(), {0x03, 0x24, 1});
    }
    last = e.list;
    all.push_back(std::move(e));
  }
  return all;
}

struct Output {
  Ole_docFile *doc = nullptr;
  Ole_stream *stream = nullptr;
  std::string path;
  Output() {
    path = "/tmp/kelda_bench_word_pages_" + std::to_string(getpid()) + ".doc";
    uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
    Url *url = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    if (Ole_docFile_create(url, &doc, context()) == 0) {
      uint16_t name[] = {'W', 'o', 'r', 'd', 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', 0};
      Ole_stream_createByName(doc, &stream, 0, name);
    }
    Url_destroy(url);
  }
  ~Output() {
    if (stream != nullptr) Ole_stream_close(&stream);
    if (doc != nullptr) Ole_docFile_close(&doc);
    remove(path.c_str());
  }
};

void BM_FormattingPages(benchmark::State &state) {
  const std::vector<Entry> &all = entries();
  Output out;
  if (out.stream == nullptr) {
    state.SkipWithError("no output stream");
    return;
  }
  static const uint8_t phe[12] = {};
  for (auto _ : state) {
    MSWord_ExportContext c = {};
    c.wordStream = out.stream;
    c.fib.fcMac = 0x400;
    Export_Bte_create(&c, &c.chpxBte);
    Export_Bte_create(&c, &c.papxBte);
    uint32_t fcRun = 0x400, fcPara = 0x400;
    for (const Entry &e : all) {
      if (e.paragraph) {
        MSWord_ExpMgr_FKP_addPAPX(&c, fcPara, fcPara + 30, phe, (uint32_t)e.list.size(), e.list.data());
        Export_Bte_addEntry(c.papxBte, fcPara, fcPara + 30, c.papxPage);
        fcPara += 30;
      } else {
        MSWord_ExpMgr_FKP_addCHPX(&c, fcRun, fcRun + 6, (uint32_t)e.list.size(), e.list.data());
        Export_Bte_addEntry(c.chpxBte, fcRun, fcRun + 6, c.chpxPage);
        fcRun += 6;
      }
    }
    MSWord_ExpMgr_FKP_writeChpxBufferToStream(&c);
    MSWord_ExpMgr_FKP_writePapxBufferToStream(&c);
    state.counters["pages"] = c.fib.cpnBteChp + c.fib.cpnBtePap;
    MSWord_ExportContext_finaliseTables(&c);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)all.size());
}
BENCHMARK(BM_FormattingPages)->Unit(benchmark::kMillisecond);

// The same lists copied one after the other into pages of their kind, each
// page written out when the next list does not fit: no sharing, no offsets.
void BM_PlainPageCopies(benchmark::State &state) {
  const std::vector<Entry> &all = entries();
  Output out;
  if (out.stream == nullptr) {
    state.SkipWithError("no output stream");
    return;
  }
  for (auto _ : state) {
    uint8_t pages[2][512];
    uint32_t used[2] = {0, 0}, pageNumber = 2, count = 0;
    for (const Entry &e : all) {
      int k = e.paragraph;
      uint32_t n = (uint32_t)e.list.size();
      if (used[k] + n + 1 > 511) {
        Ole_stream_seekX(out.stream, (int64_t)pageNumber++ * 512, 0);
        Ole_stream_writeGeneric(out.stream, pages[k], 512);
        used[k] = 0;
        count++;
      }
      pages[k][used[k]] = (uint8_t)n;
      memcpy(pages[k] + used[k] + 1, e.list.data(), n);
      used[k] += n + 1;
    }
    state.counters["pages"] = count;
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)all.size());
}
BENCHMARK(BM_PlainPageCopies)->Unit(benchmark::kMillisecond);

} // namespace
