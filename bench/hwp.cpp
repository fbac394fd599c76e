// Translating the corpus's HWP files (noori.hwp and basicsReport.hwp) into
// a new document, beside reading the same record streams through the
// compound-file reader and zlib's raw inflate alone (the floor), both
// through the local file service.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_support.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/hwp/hwp.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/streams/ole/ole.h"

namespace {

// Times translating an HWP file into a document against the bare cost of reading and inflating its
// streams. run starts the engine through setUp, gets the file from load, then sends translate or
// readStreams to a soft thread with a fresh Job for each iteration. The bytes kept here serve only
// the throughput figure; the work itself reads the file again through the URL. The heap peak is
// reset once before the loop, so the reported growth spans all iterations.
struct Held {
  std::string bytes;
  std::string url;
};

// The file's bytes (for the throughput figure) and its local URL: the
// corpus folder is the engine's file directory.
Held *load(const char *name) {
  // Loaded files stay in this list for the rest of the program, so callers may keep the pointer
  // and must not delete it. A file that will not open gives null and is not remembered.
  static std::vector<Held *> held;
  for (Held *h : held)
    if (h->url.find(name) != std::string::npos) return h;
  std::ifstream f(std::string(KELDA_CORPUS_DIR) + "/hwp/" + name, std::ios::binary);
  if (!f) return nullptr;
  Held *h = new Held;
  h->bytes.assign((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  h->url = std::string("file://localhost/") + name;
  held.push_back(h);
  return h;
}

bool setUp() {
  // The static initialiser runs this chain once, and && stops at the first failure. The directory
  // variable comes first so that it is in the environment when the engine and the file service
  // start.
  static bool up = setenv("KELDA_DIRECTORY", Bench_copyOfFolder(std::string(KELDA_CORPUS_DIR) + "/hwp").c_str(), 1) == 0 &&
                   engineUp() && Fs_initialise(engine, Fs_Systems_registerLegacy) == 0 &&
                   ShutdownCallbacks_initialise(engine) == 0;
  return up;
}

struct Job {
  Held *held;
  int result;
};

void translate(void *data) {
  Job *job = (Job *)data;
  job->result = translateWithAgent(job->held->url, DA_Hangul_initialise);
}

// Every record stream read whole and inflated: the work under the reader.
void readStreams(void *data) {
  Job *job = (Job *)data;
  job->result = -1;
  Url *url = privateUrl(job->held->url);
  Ole_docFile *ole = nullptr;
  job->result = Ole_docFile_open(url, &ole, engine);
  if (job->result == 0) {
    std::vector<unsigned char> in, out(1 << 16);
    uint32_t body = 0;
    Ole_entry_find(ole, 0, &body, (const uint16_t *)u"BodyText");
    // DocInfo is looked up from the same parent as BodyText, Section0 from the id just found for
    // BodyText.
    struct {
      uint32_t parent;
      const char16_t *name;
    } streams[] = {{0, u"DocInfo"}, {body, u"Section0"}};
    size_t total = 0;
    for (const auto &s : streams) {
      Ole_stream *st = nullptr;
      uint32_t id = 0, size = 0;
      // A stream that cannot be found or opened is skipped; the result fails only if nothing at
      // all was inflated.
      if (Ole_entry_find(ole, s.parent, &id, (const uint16_t *)s.name) != 0) continue;
      Ole_entry_readSize(ole, id, &size);
      if (Ole_stream_open(ole, &st, id) != 0) continue;
      in.resize(size);
      uint32_t got = 0;
      Ole_stream_readBlockFrom(st, 0, size, &got, in.data());
      Ole_stream_close(&st);
      z_stream z = {};
      // Negative window bits tell zlib to expect raw deflate data without header or checksum; 15
      // allows the full 32 KiB window.
      inflateInit2(&z, -15);
      z.next_in = in.data();
      z.avail_in = got;
      int r = Z_OK;
      // The same 64 KiB buffer is overwritten on each pass and only its fill is counted. The loop
      // ends at Z_STREAM_END, or at Z_BUF_ERROR when the input runs out early.
      while (r == Z_OK) {
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        r = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
      }
      inflateEnd(&z);
    }
    job->result = total > 0 ? 0 : 1;
    Ole_docFile_close(&ole);
  }
  Url_destroy(url);
}

void run(benchmark::State &state, const char *name, void (*fn)(void *)) {
  if (!setUp()) return state.SkipWithError("engine did not start");
  Held *h = load(name);
  if (h == nullptr) return state.SkipWithError("no corpus");
  Heap_resetPeakAlloc();
  // Read straight after the reset, this is the base from which the growth is counted.
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    // The result starts at -1, so a job that does not finish cannot pass for a success.
    Job job = {h, -1};
    auto start = Clock::now();
    onSoftThread(fn, &job);
    // The clock runs around onSoftThread, so the cost of the thread is in the figure for both
    // kinds of work.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)h->bytes.size());
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
}

void BM_TranslateNoori(benchmark::State &s) { run(s, "noori.hwp", translate); }
void BM_StreamsNoori(benchmark::State &s) { run(s, "noori.hwp", readStreams); }
void BM_TranslateBasicsReport(benchmark::State &s) { run(s, "basicsReport.hwp", translate); }
void BM_StreamsBasicsReport(benchmark::State &s) { run(s, "basicsReport.hwp", readStreams); }

} // namespace

BENCHMARK(BM_TranslateNoori)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamsNoori)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateBasicsReport)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamsBasicsReport)->UseManualTime()->Unit(benchmark::kMillisecond);
