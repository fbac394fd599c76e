// Search of a real PDF: tracemonkey.pdf translated and laid out once, then
// a search stepped forward hit by hit over every page to the document's
// end (pages per second), for a word the file holds many times and for one
// it does not hold (a single step over every page); beside it, in the same
// program, `pdftotext` run on the file with a plain case-folding scan of its
// output for the same word (a whole process, so compare the two as ratios).
// Counters: pages, hits.
#include "bench/layout_bench.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>

#include "libraries/docview/visual_search.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_object.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// The word stepped through hit by hit, and one the file does not hold (a
// single step scans every page).
const char *Words[] = {"trace", "zebra"};

std::string pdfPath() { return std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf"; }

struct Run {
  std::string bytes;
  Edr *doc = nullptr;
  int32_t pages = 0;
  int hits = 0;
  int last = 0;
  const char *word = Words[0];
  double seconds = 0;
  bool ok = false;
};

void onResult(void *user, int, const Layout_SearchResultInfo *info) {
  auto *r = (Run *)user;
  if (info->kind == Layout_Search_Progress) return;
  r->last = info->kind;
  if (info->kind == Layout_Search_Found) r->hits++;
}

// Translates and lays out every page of the file into r->doc.
void load(void *data) {
  auto *r = (Run *)data;
  r->ok = false;
  if (!layoutServicesUp()) return;
  static bool images = Image_initialise(engine, nullptr, Image_Start_NoWorkers, 5) == 0;
  if (!images) return;
  Edr_Obj root = nullptr;
  if (!newStyledDocument(&r->doc, &root)) return;
  PDFFile *pdf = nullptr;
  int err = Edr_setStringDictionary(r->doc, Ustrdict_createExt(pdfDictionarySeeds, 1));
  if (err == 0)
    err = PDFFile_OpenStream(&pdf, engine, EStream_fromMemory(r->bytes.data(), r->bytes.size()), r->doc);
  if (err == 0) {
    pdf->parentGroup = root;
    err = PDFFile_Convert(pdf);
    PDFFile_Close(pdf, r->doc);
  }
  Edr_Obj_releaseHandle(r->doc, root);
  if (err == 0) {
    Edr_readLockDocument(r->doc);
    err = Layout_walkEdr(r->doc, nullptr);
    Edr_readUnlockDocument(r->doc);
  }
  if (err == 0) err = Edr_Layout_countPages(r->doc, &r->pages);
  r->ok = err == 0 && r->pages > 0;
}

void unload(void *data) {
  auto *r = (Run *)data;
  Edr_destroy(r->doc);
  r->doc = nullptr;
}

// One search from the first page to the end, a step per hit.
void search(void *data) {
  auto *r = (Run *)data;
  uint16_t word[16] = {0};
  for (int i = 0; r->word[i] != 0 && i < 15; i++) word[i] = (uint16_t)r->word[i];
  r->hits = 0;
  r->last = 0;
  auto start = Clock::now();
  Edr_readLockDocument(r->doc);
  Edr_readLockVisualData(r->doc);
  int err = Layout_searchStart(r->doc, word, 0, 0, 0, 0, 0, 0);
  for (int steps = 0; err == 0 && steps < 100000; steps++) {
    err = Layout_searchForward(r->doc, r, onResult);
    if (r->last != Layout_Search_Found) break;
  }
  Layout_searchDestroy(r->doc);
  Edr_readUnlockVisualData(r->doc);
  Edr_readUnlockDocument(r->doc);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r->ok = err == 0 && (r->last == Layout_Search_End || (r->last == Layout_Search_Nothing && r->hits == 0));
}

void BM_SearchEveryPdfPage(benchmark::State &state) {
  std::ifstream f(pdfPath(), std::ios::binary);
  if (!f || !engineUp()) {
    state.SkipWithError("no corpus file");
    return;
  }
  Run r;
  r.word = Words[state.range(0)];
  r.bytes.assign((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  onSoftThread(load, &r);
  if (!r.ok) {
    onSoftThread(unload, &r);
    state.SkipWithError("the file could not be translated and laid out");
    return;
  }
  for (auto _ : state) {
    onSoftThread(search, &r);
    if (!r.ok) {
      state.SkipWithError("the search did not step to the document's end");
      break;
    }
    state.SetIterationTime(r.seconds);
  }
  onSoftThread(unload, &r);
  state.counters["pages"] = r.pages;
  state.counters["hits"] = r.hits;
  state.counters["pages_per_s"] = benchmark::Counter(r.pages, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(r.word);
}

// pdftotext's text of the whole file, scanned for the word with case folded.
void BM_PdftotextAndScan(benchmark::State &state) {
  if (system("pdftotext -v > /dev/null 2>&1") != 0) {
    state.SkipWithError("no pdftotext");
    return;
  }
  std::string cmd = "pdftotext '" + pdfPath() + "' - 2>/dev/null";
  const char *Word = Words[state.range(0)];
  int hits = 0, pages = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
      state.SkipWithError("pdftotext did not start");
      return;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
    size_t length = strlen(Word);
    hits = 0;
    pages = 1;
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == '\f') pages++;
      size_t k = 0;
      while (k < length && i + k < text.size() && tolower((unsigned char)text[i + k]) == Word[k]) k++;
      hits += k == length;
    }
    benchmark::DoNotOptimize(hits);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  // The text ends with a form feed after its last page.
  state.counters["pages"] = pages - 1;
  state.counters["hits"] = hits;
  state.counters["pages_per_s"] = benchmark::Counter(pages - 1, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(Word);
}

BENCHMARK(BM_SearchEveryPdfPage)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdftotextAndScan)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
