// Saving the corpus's largest savable .xls through the workbook writer,
// beside copying every stream of the same file through the compound-file
// writer alone (what a save costs at least).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench/bench_support.h"
#include "bench/compound_copy.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/edr/edr_translation.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/files/file_fss.h"
#include "libraries/word/ole/ole.h"

namespace {

struct Loaded {
  std::string dir, source;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  bool ok = false;
};

Loaded loaded;

std::string largestXls() {
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/xls", best;
  off_t size = 0;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return best;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name, path = dir + "/" + name;
    struct stat st;
    // Files the reader refuses or cannot save are not candidates.
    if (name.size() < 5 || name.substr(name.size() - 4) != ".xls" || name.find("EXCEL") != std::string::npos ||
        name.find("encrypt") != std::string::npos || name.find("password") != std::string::npos ||
        name.find("fuzz") != std::string::npos)
      continue;
    if (stat(path.c_str(), &st) == 0 && st.st_size > size) size = st.st_size, best = path;
  }
  closedir(d);
  return best;
}


void load(void *) {
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerFileFss) != 0) return;
  if (Edr_create(engine, &loaded.doc, &loaded.root) != 0) return;
  Url *url = workingFileUrl("source.xls");
  Ole_docFile *file = nullptr;
  if (Edr_setSourceUrl(loaded.doc, url) == 0 && Ole_docFile_open(url, &file, engine) == 0)
    loaded.ok = Excel_translateFile(engine, nullptr, nullptr, file, loaded.doc, loaded.root) == 0 &&
                Edr_isSavable(loaded.doc);
  Ole_docFile_close(&file);
  Url_destroy(url);
}

void removeFolder() {
  if (loaded.dir.empty()) return;
  std::string rm = "rm -rf '" + loaded.dir + "'";
  if (system(rm.c_str()) != 0) return;
}

bool setUp() {
  static bool done = false;
  if (done) return loaded.ok;
  done = true;
  std::string largest = largestXls();
  if (largest.empty() || !engineUp()) return false;
  char tmp[] = "/tmp/bench-xls-save-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  loaded.dir = tmp;
  atexit(removeFolder);
  loaded.source = loaded.dir + "/source.xls";
  setenv("KELDA_DIRECTORY", tmp, 1);
  std::string cp = "cp '" + largest + "' '" + loaded.source + "'";
  if (system(cp.c_str()) != 0) return false;
  onSoftThread(load, nullptr);
  return loaded.ok;
}

void saveOnce(void *result) {
  Url *target = workingFileUrl("saved.xls");
  *(int *)result = Edr_saveAs(engine, loaded.doc, target);
  Url_destroy(target);
}

void copyOnce(void *result) { *(int *)result = copyCompoundFile("source.xls", "copied.xls"); }

void BM_XlsSave(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("corpus absent or not savable");
    return;
  }
  for (auto _ : state) {
    int result = -1;
    onSoftThread(saveOnce, &result);
    if (result != 0) state.SkipWithError("save failed");
  }
}

void BM_OleCopyStreams(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("corpus absent or not savable");
    return;
  }
  for (auto _ : state) {
    int result = -1;
    onSoftThread(copyOnce, &result);
    if (result != 0) state.SkipWithError("copy failed");
  }
}

BENCHMARK(BM_XlsSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OleCopyStreams)->Unit(benchmark::kMillisecond);

} // namespace
