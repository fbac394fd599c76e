// Saving the corpus's largest presentations through the .ppt saver, beside
// copying every stream of the same file through the compound-file reader
// and writer alone (what a save costs at least).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench/bench_support.h"
#include "bench/compound_copy.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/core/agent_list.h"
#include "libraries/files/file.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/files/file_fss.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// Loads the largest suitable .ppt of the corpus once, then times saving that document and,
// separately, copying the same file's streams. The first benchmark to call setUp picks the file,
// copies it to a temporary folder and runs load through onSoftThread; later calls reuse the
// outcome. The document, its paths and the success flag live in one global, which must be filled
// before saveOnce or copyOnce runs. The folder is deleted when the process exits.
struct Loaded {
  std::string dir, source;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  bool ok = false;
};

Loaded loaded;

// Returns an empty string when the folder cannot be opened or holds no suitable file, which setUp
// treats as an absent corpus. Among files of equal size the first one listed wins, because the
// comparison is strict.
std::string largestPpt() {
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/ppt", best;
  off_t size = 0;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return best;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name, path = dir + "/" + name;
    struct stat st;
    // Files the reader refuses are not candidates.
    if (name.size() < 5 || name.substr(name.size() - 4) != ".ppt" || name == "PPT95.ppt" ||
        name.find("ncrypt") != std::string::npos || name.find("Password") != std::string::npos ||
        name.find("fuzz") != std::string::npos)
      continue;
    if (stat(path.c_str(), &st) == 0 && st.st_size > size) size = st.st_size, best = path;
  }
  closedir(d);
  return best;
}


// Each step runs only while err is still zero, so the first failure carries through to the end.
// The document counts as loaded only if the engine also says it can be saved.
void load(void *) {
  int err = Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr);
  if (err == 0) err = Fs_initialise(engine, Fs_Systems_registerFileFss);
  // The reader's code-page filters (symbol fonts) and pictures.
  if (err == 0) err = Uconv_initialise(engine);
  if (err == 0) err = Image_initialise(engine, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5);
  if (err == 0) err = Image_Formats_initialise(engine);
  if (err == 0) err = Edr_create(engine, &loaded.doc, &loaded.root);
  Url *url = workingFileUrl("source.ppt");
  File *file = nullptr;
  DocumentAgent agent = {};
  if (err == 0) err = Edr_setSourceUrl(loaded.doc, url);
  if (err == 0) err = DA_Ppt_initialise(engine, &agent);
  if (err == 0) err = File_open(url, File_Mode_Read, &file, nullptr, engine);
  if (err == 0) err = agent.translate(engine, &agent, nullptr, file, loaded.doc, loaded.root);
  loaded.ok = err == 0 && Edr_isSavable(loaded.doc);
  Url_destroy(url);
}

void removeFolder() {
  // An empty path means no folder was made, so there is nothing to delete.
  if (loaded.dir.empty()) return;
  std::string rm = "rm -rf '" + loaded.dir + "'";
  if (system(rm.c_str()) != 0) return;
}

bool setUp() {
  static bool done = false;
  if (done) return loaded.ok;
  // Set before the work starts, so a failed setup is not repeated: later calls return loaded.ok,
  // which is still false.
  done = true;
  std::string largest = largestPpt();
  if (largest.empty() || !engineUp()) return false;
  // mkdtemp overwrites the X characters in place, so this has to be a writable array.
  char tmp[] = "/tmp/bench-ppt-save-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  loaded.dir = tmp;
  // Registered as soon as the folder exists, so a later failure here still cleans up. The handler
  // runs before the global it reads is destroyed, because that object was constructed earlier.
  atexit(removeFolder);
  loaded.source = loaded.dir + "/source.ppt";
  setenv("KELDA_DIRECTORY", tmp, 1);
  // The name source.ppt has to match the one used by load and copyOnce. The quotes keep spaces in
  // a corpus file name from splitting the command.
  std::string cp = "cp '" + largest + "' '" + loaded.source + "'";
  if (system(cp.c_str()) != 0) return false;
  onSoftThread(load, nullptr);
  return loaded.ok;
}

// Every iteration saves the same loaded document to the same target name.
void saveOnce(void *result) {
  Url *target = workingFileUrl("saved.ppt");
  *(int *)result = Edr_saveAs(engine, loaded.doc, target);
  Url_destroy(target);
}

void copyOnce(void *result) { *(int *)result = copyCompoundFile("source.ppt", "copied.ppt"); }

void BM_PptSave(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("corpus absent or not savable");
    return;
  }
  for (auto _ : state) {
    int result = -1;
    // No manual time is set, so the measurement covers the whole loop body, including the
    // hand-over to onSoftThread.
    onSoftThread(saveOnce, &result);
    if (result != 0) {
      state.SkipWithError("save failed");
      break;
    }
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

BENCHMARK(BM_PptSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OleCopyStreams)->Unit(benchmark::kMillisecond);

} // namespace
