// Saving a .doc document through the .doc writer (every story written from
// the document, pictures and the other streams copied from the source),
// beside copying every stream and storage of the same file through the
// compound-file writer alone, which is the least any save must do. The
// document is the largest corpus .doc that loads editable. Counter: the
// save's time over the copy's.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/compound_copy.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/files/file_fss.h"
#include "libraries/word/word_reader.h"

namespace {

std::string folder, chosen;
Edr *doc = nullptr;
Edr_Obj root = nullptr;
double saveSeconds = 0, copySeconds = 0;

std::string shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  while (fgets(line, sizeof line, p) != nullptr) out += line;
  pclose(p);
  return out;
}


void removeFolder() {
  if (!folder.empty()) shell("rm -rf '" + folder + "'");
}

// Loads the corpus .doc files, largest first, until one is savable; it stays
// loaded for the runs.
void loadLargest(void *data) {
  const std::vector<std::string> *names = (const std::vector<std::string> *)data;
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerFileFss) != 0) return;
  for (const std::string &name : *names) {
    DocumentAgent agent = {};
    if (MSWord_initialise(engine, &agent) != 0) return;
    Url *url = workingFileUrl(name);
    File *file = nullptr;
    bool ok = false;
    if (Edr_create(engine, &doc, &root) == 0) {
      if (File_open(url, File_Mode_Read, &file, nullptr, engine) == 0 &&
          agent.translate(engine, &agent, nullptr, file, doc, root) == 0 && Edr_setSourceUrl(doc, url) == 0)
        ok = Edr_isSavable(doc);
      if (!ok) {
        Edr_Obj_releaseHandle(doc, root);
        Edr_destroy(doc);
        doc = nullptr;
      }
    }
    if (agent.finalise != nullptr) agent.finalise(engine, &agent);
    Url_destroy(url);
    if (ok) {
      chosen = name;
      return;
    }
  }
}

bool setUp() {
  static bool done = false;
  if (done) return doc != nullptr;
  done = true;
  if (!engineUp()) return false;
  char tmp[] = "/tmp/bench-doc-save-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  folder = tmp;
  atexit(removeFolder);
  setenv("KELDA_DIRECTORY", tmp, 1);
  std::string corpus = std::string(KELDA_CORPUS_DIR) + "/doc";
  std::string listing = shell("ls -S '" + corpus + "' 2>/dev/null");
  std::vector<std::string> names;
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string n = listing.substr(at, end - at);
    at = end + 1;
    if (n.size() < 5) continue;
    shell("cp '" + corpus + "/" + n + "' '" + folder + "/" + n + "'");
    names.push_back(n);
  }
  onSoftThread(loadLargest, &names);
  return doc != nullptr;
}

void saveOnce(void *data) {
  int *result = (int *)data;
  Url *target = workingFileUrl("saved.doc");
  *result = Edr_saveAs(engine, doc, target);
  Url_destroy(target);
}

void copyOnce(void *data) { *(int *)data = copyCompoundFile(chosen, "copied.doc"); }

// Runs fn on a soft thread once per iteration; *seconds the mean time.
void timed(benchmark::State &state, void (*fn)(void *), double *seconds) {
  if (!setUp()) {
    state.SkipWithError("corpus absent or no .doc loads editable");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    int result = -1;
    auto start = Clock::now();
    onSoftThread(fn, &result);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    if (result != 0) state.SkipWithError("failed");
  }
  *seconds = total / (double)state.iterations();
  state.SetLabel(chosen);
}

void BM_DocCopyStreamsLargest(benchmark::State &state) { timed(state, copyOnce, &copySeconds); }

void BM_DocSaveLargest(benchmark::State &state) {
  timed(state, saveOnce, &saveSeconds);
  if (copySeconds > 0) state.counters["save_over_copy"] = saveSeconds / copySeconds;
}

BENCHMARK(BM_DocCopyStreamsLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocSaveLargest)->Unit(benchmark::kMillisecond);

} // namespace
