// The plain-text reader's first pass over a generated 20 MB text, in UTF-8
// and in Shift-JIS: the encoding detected, every byte decoded and the page
// starts found (the document loads on demand, so only the first page is
// built), beside iconv decoding the same bytes to UTF-16 (the floor).
// The bytes stay outside the engine's heap (a memory file that does not
// own them), so the run keeps within the host's 64 MiB cap; peak_MiB is
// the engine heap's growth during a pass. Times are the
// thread's CPU time; read the ratio of each pair's medians (same run).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/codepages/encoding_detect.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"
#include "libraries/text/txt_reader.h"

namespace {

constexpr size_t kSize = 20u << 20;

std::string convert(const std::string &in, const char *to, const char *from) {
  iconv_t cd = iconv_open(to, from);
  std::string out(in.size() * 4 + 16, '\0');
  char *ip = const_cast<char *>(in.data()), *op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Lines of Japanese prose with ASCII words and an address among them,
// repeated to kSize bytes in UTF-8; the same text in Shift-JIS.
struct Texts {
  std::string utf8, sjis;
  Texts() {
    const std::string line = "日本語の文章です。これは試験用のテキストで、ページ分割と復号の速さを測ります。"
                             " Plain words, 1234 and http://example.com/page ほかに漢字かな交じり文。\n";
    std::string unit;
    for (int i = 0; i < 64; i++) unit += line;
    while (utf8.size() < kSize) utf8 += unit;
    sjis = convert(utf8, "SHIFT_JIS", "UTF-8");
  }
};

Texts &texts() {
  static Texts t;
  return t;
}

bool started;

void bringUp(void *) {
  if (ShutdownCallbacks_initialise(engine) != 0) return;
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerLegacy) != 0 ||
      (engine->uconv == nullptr && Uconv_initialise(engine) != 0) || UconvCjk_installMaps(engine) != 0)
    return;
  if (engine->properties == nullptr)
    engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"benchtext");
  started = engine->properties != nullptr;
}

struct Run {
  const std::string *bytes;
  double seconds;
  int pages;
  int encoding; // what the detector makes of the first chunk
  bool ok;
};

void firstPass(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  double start = threadSeconds();
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  doc->pageOnDemand = 1;
  File *f = nullptr;
  if (File_openMemFss((void *)r->bytes->data(), r->bytes->size(), 0, File_Mode_Read, &f, nullptr, engine) == 0 &&
      DA_Txt_translate(engine, nullptr, nullptr, f, doc, root) == 0) {
    Txt_Context *tc = (Txt_Context *)Edr_getAgentContext(doc);
    // The first pass read on to the end, as the page processor has it.
    int more = 0;
    r->ok = tc != nullptr && DA_Txt_findPages(doc, INT32_MAX, &more) == 0 && more == 0;
    r->pages = tc != nullptr ? tc->pageCount : 0;
    r->ok = r->ok && r->pages > 1;
  }
  int found = 0;
  EncodingDetector_getBestEncoding(engine, (const uint8_t *)r->bytes->data(), Txt_ChunkSize, Uconv_Encoding_Cp1252,
                                   &r->encoding, &found);
  DA_Txt_finaliseContext(doc);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  r->seconds = threadSeconds() - start;
}

const std::string &input(int which) { return which == 0 ? texts().utf8 : texts().sjis; }

void BM_TextFirstPass(benchmark::State &state) {
  const std::string &bytes = input((int)state.range(0));
  if (!engineUp()) {
    state.SkipWithError("no soft threads");
    return;
  }
  if (!started) onSoftThread(bringUp, nullptr);
  if (!started) {
    state.SkipWithError("the engine could not start");
    return;
  }
  Run r = {&bytes, 0, 0, 0, false};
  double peak = 0;
  for (auto _ : state) {
    Heap_resetPeakAlloc();
    size_t before = Heap_getAllocCount();
    onSoftThread(firstPass, &r);
    double grown = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
    if (grown > peak) peak = grown;
    if (!r.ok) {
      state.SkipWithError("the read failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.counters["pages"] = r.pages;
  state.counters["encoding"] = r.encoding;
  state.counters["peak_MiB"] = peak; // the engine heap's growth during a pass
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

// iconv over the same bytes in 64 KiB pieces, a partial character carried
// to the next piece.
void BM_TextIconv(benchmark::State &state) {
  int which = (int)state.range(0);
  const std::string &bytes = input(which);
  std::vector<char> out(1 << 18);
  size_t units = 0;
  for (auto _ : state) {
    double start = threadSeconds();
    iconv_t cd = iconv_open("UTF-16LE", which == 0 ? "UTF-8" : "SHIFT_JIS");
    char *ip = const_cast<char *>(bytes.data());
    size_t left = bytes.size();
    units = 0;
    while (left > 0) {
      size_t il = left < 65536 ? left : 65536, taken = il;
      char *op = out.data();
      size_t ol = out.size();
      if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 && il == taken) break;
      left -= taken - il;
      units += (out.size() - ol) / 2;
    }
    iconv_close(cd);
    benchmark::DoNotOptimize(units);
    state.SetIterationTime(threadSeconds() - start);
  }
  state.counters["units"] = (double)units;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

BENCHMARK(BM_TextFirstPass)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextIconv)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
