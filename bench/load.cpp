// Loading a document end to end: from the start of the translation run to
// the event that says the load is complete, for the corpus's largest text
// through the plain-text agent of the tests, beside reading the same file
// through the file layer alone (the floor). A generated 10 MB text is
// loaded once and the engine heap's peak is reported.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "libraries/core/agent_list.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/edr/loading/cde_load.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/thread/pal_thread.h"

namespace fs = std::filesystem;

namespace {

bool ready;
std::string largest; // name under the corpus's txt folder
std::string folder;  // the local file service's root
Clock::time_point completed;
Edr *waitingFor;
bool complete;
Pal_Thread_Semaphore done; // signalled by the completion event

void listen(Kelda_Context *, Event *e, void *, int *) {
  auto *p = (Edr_InfoEvent *)e->payload;
  if ((p->kind == 15 || p->kind == 16) && p->doc == waitingFor) {
    completed = Clock::now();
    complete = p->kind == 15;
    Pal_Thread_semaphoreSignal(&done);
  }
}

int shown(void *, void *, void *, void *, void *, void *, void *) { return 0; }

// The engine through its own start list, with the tests' text agent and a
// listener on top.
void bringUp(void *) {
  int step = 0;
  // The whole engine registers the agents, the plain-text one among them.
  int err = KeldaTest_startWholeEngine(engine, Fs_Systems_registerLegacy, (const uint16_t *)u"file:///none/");
  if (err == 0 && ++step) err = Pal_Thread_semaphoreInit(engine, &done, 0, 1);
  if (err == 0 && ++step) err = Event_registerHandler(engine, engine->events, Event_Type_Information, listen, nullptr);
  if (err != 0) fprintf(stderr, "bring-up step %d failed with %d\n", step, err);
  ready = err == 0;
}

struct Run {
  std::string path;
  double seconds;
  bool ok;
  size_t bytes;
};

void loadOnce(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Edr_Display_registerUpdateFns(doc, nullptr, (Edr_Display_DocumentUpdateFn)shown, nullptr, nullptr, nullptr);
  waitingFor = doc;
  complete = false;
  completed = Clock::time_point();
  Url *url = Url_createFromUtf8(("file://localhost/" + r->path).c_str());
  auto start = Clock::now();
  int err = Cde_loadDoc(engine, doc, url, nullptr, 0);
  Edr_Obj_releaseHandle(doc, root);
  if (err == 0) Pal_Thread_semaphoreWait(&done);
  r->seconds = std::chrono::duration<double>(completed - start).count();
  r->ok = err == 0 && complete;
  waitingFor = nullptr;
  Edr_destroy(doc);
}

void readOnce(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  r->bytes = 0;
  Url *url = Url_createFromUtf8(("file://localhost/" + r->path).c_str());
  auto start = Clock::now();
  File *file = nullptr;
  uint32_t granted = 0;
  if (File_open(url, 0x2000011, &file, &granted, engine) == 0) {
    for (;;) {
      const unsigned char *bytes = nullptr;
      size_t length = 0;
      if (File_read(file, 4096, &bytes, &length) != 0 || length == 0) break;
      r->bytes += length;
      File_readDone(file, length);
    }
    File_close(file);
    r->ok = true;
  }
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Url_destroy(url);
}

bool setUp(benchmark::State &state) {
  if (engine == nullptr) {
    fs::path txt = fs::path(KELDA_CORPUS_DIR) / "txt";
    if (!fs::exists(txt)) {
      state.SkipWithError("no corpus");
      return false;
    }
    uintmax_t best = 0;
    for (auto &e : fs::directory_iterator(txt))
      if (e.is_regular_file() && e.file_size() > best) {
        best = e.file_size();
        largest = e.path().filename().string();
      }
    char tmpl[] = "/tmp/kelda-bench-load-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    folder = tmpl;
    fs::copy(fs::absolute(txt), folder + "/txt", fs::copy_options::recursive);
    std::ofstream big(folder + "/big.txt");
    std::string line = "The quick brown fox jumps over the lazy dog, again and again and again.\n";
    for (size_t written = 0; written < 10u * 1024 * 1024; written += line.size()) big << line;
    big.close();
    setenv("KELDA_DIRECTORY", folder.c_str(), 1);
    if (!engineUp()) {
      state.SkipWithError("soft threads could not start");
      return false;
    }
    onSoftThread(bringUp, nullptr);
  }
  if (!ready) state.SkipWithError("the engine could not be brought up");
  return ready;
}

void measure(benchmark::State &state, void (*fn)(void *)) {
  if (!setUp(state)) return;
  Run r{"txt/" + largest, 0, false, 0};
  for (auto _ : state) {
    onSoftThread(fn, &r);
    if (!r.ok) {
      state.SkipWithError("the load did not complete");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.SetLabel(largest);
}

void BM_LoadLargestCorpusText(benchmark::State &state) { measure(state, loadOnce); }
void BM_ReadLargestCorpusText(benchmark::State &state) { measure(state, readOnce); }

// One load of 10 MB of text; the engine heap's peak during it as a counter.
void BM_LoadGenerated10MB(benchmark::State &state) {
  if (!setUp(state)) return;
  Run r{"big.txt", 0, false, 0};
  for (auto _ : state) {
    Heap_resetPeakAlloc();
    size_t before = Heap_getAllocCount();
    onSoftThread(loadOnce, &r);
    if (!r.ok) {
      state.SkipWithError("the load did not complete");
      return;
    }
    state.SetIterationTime(r.seconds);
    state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
  }
}

BENCHMARK(BM_LoadLargestCorpusText)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargestCorpusText)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGenerated10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
