// Saving the corpus's largest savable .xls through the workbook writer,
// beside copying every stream of the same file through the compound-file
// writer alone (what a save costs at least); and the same for the corpus
// workbook with a chart, whose chart records are written from the
// document's chart model.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench/bench_support.h"
#include "bench/xls_corpus.h"
#include "bench/compound_copy.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/files/file_fss.h"
#include "libraries/streams/ole/ole.h"

namespace {

// A non-empty dir marks that setting up was tried. ok holds the outcome of the latest step, be it
// the load, a save or a copy. doc stays loaded between iterations, so each save starts from the
// same document in memory.
struct Loaded {
  std::string dir, source;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  bool ok = false;
};

Loaded largest, charted;

void load(void *data) {
  Loaded &loaded = *(Loaded *)data;
  // Becomes true after all three parts of the start have succeeded, so the second workbook's load
  // skips them. An early return leaves ok false.
  static bool started = false;
  if (!started && (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0 ||
                   Fs_initialise(engine, Fs_Systems_registerFileFss) != 0))
    return;
  // Dates are shown in the locale's formats, as the engine's start sets them.
  if (!started && engine->properties == nullptr)
    engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"bench");
  if (!started && SSheet_setupExcelLocaleDateStrings(engine) != 0) return;
  started = true;
  if (Edr_create(engine, &loaded.doc, &loaded.root) != 0) return;
  Url *url = workingFileUrl(loaded.source.c_str());
  Ole_docFile *file = nullptr;
  // Reading the workbook is not enough: the document must also report itself savable, or the
  // benchmark is skipped.
  if (Edr_setSourceUrl(loaded.doc, url) == 0 && Ole_docFile_open(url, &file, engine) == 0)
    loaded.ok = Excel_translateFile(engine, nullptr, nullptr, file, loaded.doc, loaded.root) == 0 &&
                Edr_isSavable(loaded.doc);
  Ole_docFile_close(&file);
  Url_destroy(url);
}

std::string folder;

// Registered with atexit after folder was constructed, so it runs before that string is destroyed.
// The empty test covers the case that no folder was made.
void removeFolder() {
  if (folder.empty()) return;
  std::string rm = "rm -rf '" + folder + "'";
  if (system(rm.c_str()) != 0) return;
}

// The file copied into the working folder as name and loaded; once.
bool setUp(Loaded &loaded, const std::string &path, const char *name) {
  // A second call for the same workbook, as from the copying benchmark after the saving one, does
  // no work and answers with the ok last stored.
  if (!loaded.dir.empty()) return loaded.ok;
  if (path.empty() || access(path.c_str(), R_OK) != 0 || !engineUp()) return false;
  if (folder.empty()) {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char tmp[] = "/tmp/bench-xls-save-XXXXXX";
    if (mkdtemp(tmp) == nullptr) return false;
    folder = tmp;
    atexit(removeFolder);
    setenv("KELDA_DIRECTORY", tmp, 1);
  }
  // Set before the copy and the load, so that a failure in either is not tried again.
  loaded.dir = folder;
  loaded.source = name;
  std::string cp = "cp '" + path + "' '" + folder + "/" + name + "'";
  if (system(cp.c_str()) != 0) return false;
  onSoftThread(load, &loaded);
  return loaded.ok;
}

bool setUpLargest() { return setUp(largest, largestXls(), "source.xls"); }
// This workbook has a fixed name and its own Loaded, but shares the working folder with the
// largest one, hence the different copy name.
bool setUpCharted() {
  return setUp(charted, std::string(KELDA_CORPUS_DIR) + "/xls/SimpleChart.xls", "chart.xls");
}

// Every iteration writes to the same target name, so the folder does not grow with the number of
// iterations.
void saveOnce(void *data) {
  auto *loaded = (Loaded *)data;
  Url *target = workingFileUrl("saved.xls");
  loaded->ok = Edr_saveAs(engine, loaded->doc, target) == 0;
  Url_destroy(target);
}

// Works from the source file in the working folder and not from the loaded document; loaded
// supplies the name and carries the result back.
void copyOnce(void *data) {
  auto *loaded = (Loaded *)data;
  loaded->ok = copyCompoundFile(loaded->source.c_str(), "copied.xls") == 0;
}

// ready is worked out by the caller before this function is entered, so copying and loading the
// workbook stay out of the timed loop. No manual time is set here: the time covers the whole
// onSoftThread call, for the save and the copy alike.
void run(benchmark::State &state, Loaded &loaded, bool ready, void (*step)(void *)) {
  if (!ready) {
    state.SkipWithError("corpus absent or not savable");
    return;
  }
  for (auto _ : state) {
    onSoftThread(step, &loaded);
    if (!loaded.ok) state.SkipWithError("save failed");
  }
}

// The benchmarks come in pairs on one workbook, a save and then a copy. The copy also goes through
// the full setup, so a workbook that cannot be loaded or saved skips both.
void BM_XlsSave(benchmark::State &state) { run(state, largest, setUpLargest(), saveOnce); }
void BM_OleCopyStreams(benchmark::State &state) { run(state, largest, setUpLargest(), copyOnce); }
void BM_XlsChartSave(benchmark::State &state) { run(state, charted, setUpCharted(), saveOnce); }
void BM_XlsChartOleCopy(benchmark::State &state) { run(state, charted, setUpCharted(), copyOnce); }

BENCHMARK(BM_XlsSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OleCopyStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsChartSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsChartOleCopy)->Unit(benchmark::kMillisecond);

} // namespace
