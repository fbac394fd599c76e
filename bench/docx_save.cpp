// Saving .docx documents through the .docx writer: a generated document of
// about 155 pages (made with python-docx) and the corpus set, beside
// python-docx saving the same documents it has loaded (timed inside Python,
// reported as manual time). Counters: the engine's bytes held by the loaded
// document and by the engine after the saves.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/docx_generated.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/files/file_fss.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// Saves the same set of documents through the engine and through python-docx, so the two times can
// be set side by side. setUp runs its work once: it fills a temporary folder with scripts and
// documents, lists them in docs, then has loadAll translate them on a soft thread, where they stay
// loaded for the benchmarks. The engine benchmarks hand saveSome an index range, and pythonSave
// walks the same ranges. Both sides pass over entries whose ok flag is false, so they cover the
// same documents.
struct Doc {
  std::string name;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  size_t bytes = 0;
  bool ok = false;
};

// Stays empty until mkdtemp has succeeded, which is what removeFolder tests before it deletes
// anything.
std::string folder;
std::vector<Doc> docs; // [0] the generated document, then the corpus

// Gives back what the command printed on standard output. The exit status is dropped, so callers
// judge success by the text, and a command that could not be started looks like one that printed
// nothing.
std::string shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  while (fgets(line, sizeof line, p) != nullptr) out += line;
  pclose(p);
  return out;
}


// Runs on a soft thread after docs is complete and writes its results into the entries. If the
// engine or the file system does not start, every entry keeps ok false and setUp reports failure.
void loadAll(void *) {
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerFileFss) != 0) return;
  for (Doc &d : docs) {
    size_t before = Pal_Mem_Test_allocatedBytes();
    if (Edr_create(engine, &d.doc, &d.root) != 0) continue;
    Url *url = workingFileUrl(d.name);
    File *file = nullptr;
    if (Edr_setSourceUrl(d.doc, url) == 0 && File_open(url, File_Mode_Read, &file, nullptr, engine) == 0) {
      Ooxml_Context *ooxml = nullptr;
      if (Ooxml_Context_create(engine, file, d.doc, d.root, &ooxml) == 0) {
        // The ok flag needs both a clean translation and a document the engine says it can save,
        // so a later save failure counts as a real one.
        d.ok = Wordml_translateDoc(ooxml) == 0 && Edr_isSavable(d.doc);
        Ooxml_Context_destroy(ooxml);
      }
      File_close(file);
    }
    Url_destroy(url);
    // Taken once the context, the file and the URL are gone, so the difference is what the loaded
    // document itself leaves held.
    d.bytes = Pal_Mem_Test_allocatedBytes() - before;
  }
}

void removeFolder() {
  if (!folder.empty()) shell("rm -rf '" + folder + "'");
}

// python-docx saving a document it has loaded: seconds per save.
const char *kPythonSave =
    "import docx,sys,time,io\n"
    "d=docx.Document(sys.argv[1])\n"
    "n=int(sys.argv[2]); t=time.perf_counter()\n"
    "for i in range(n): d.save(io.BytesIO())\n"
    "print((time.perf_counter()-t)/n)\n";

bool setUp() {
  static bool done = false, ok = false;
  if (done) return ok;
  // Set before the work starts, so a failed attempt is remembered and each later benchmark gets
  // the same answer at once.
  done = true;
  if (!engineUp()) return false;
  // Importing docx is the real test here; the printed 1 with its newline shows that the
  // interpreter ran and found the module.
  if (shell("/usr/bin/python3 -c 'import docx; print(1)' 2>/dev/null") != "1\n") return false;
  char tmp[] = "/tmp/bench-docx-save-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  folder = tmp;
  // Registered as soon as the folder exists, so it is also removed when a later step of the set-up
  // fails.
  atexit(removeFolder);
  setenv("KELDA_DIRECTORY", tmp, 1);
  FILE *f = fopen((folder + "/generate.py").c_str(), "w");
  if (f == nullptr) return false;
  fputs(kGenerate, f);
  fclose(f);
  f = fopen((folder + "/save.py").c_str(), "w");
  if (f == nullptr) return false;
  fputs(kPythonSave, f);
  fclose(f);
  shell("/usr/bin/python3 '" + folder + "/generate.py' '" + folder + "/generated.docx'");
  docs.push_back(Doc{"generated.docx"});
  std::string corpus = std::string(KELDA_CORPUS_DIR) + "/docx";
  if (DIR *d = opendir(corpus.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      // The length test comes first because size() - 5 would wrap round for a shorter name. It
      // also drops a bare ".docx" (5 characters), while "a.docx" (6) passes.
      if (n.size() < 6 || n.substr(n.size() - 5) != ".docx") continue;
      shell("cp '" + corpus + "/" + n + "' '" + folder + "/c-" + n + "'");
      // The prefix keeps corpus names apart from the folder's own: a corpus "generated.docx"
      // becomes "c-generated.docx".
      docs.push_back(Doc{"c-" + n});
    }
    closedir(d);
  }
  onSoftThread(loadAll, nullptr);
  // The generated document alone decides; a corpus document that fails to load is just left out of
  // the runs.
  ok = !docs.empty() && docs[0].ok;
  return ok;
}

// A half-open range of docs: {0, 1} is the generated document, {1, docs.size()} the corpus.
struct SaveRun {
  size_t first, last;
  int failures;
};

void saveSome(void *data) {
  SaveRun *run = (SaveRun *)data;
  for (size_t i = run->first; i < run->last; i++) {
    if (!docs[i].ok) continue;
    Url *target = workingFileUrl("saved.docx");
    if (Edr_saveAs(engine, docs[i].doc, target) != 0) run->failures++;
    Url_destroy(target);
  }
}

void BM_DocxSaveGenerated(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("python-docx absent or the generated document did not load");
    return;
  }
  for (auto _ : state) {
    SaveRun run = {0, 1, 0};
    onSoftThread(saveSome, &run);
    if (run.failures != 0) state.SkipWithError("save failed");
  }
  state.counters["document_bytes"] = (double)docs[0].bytes;
  state.counters["engine_bytes_after"] = (double)Pal_Mem_Test_allocatedBytes();
}

void BM_DocxSaveCorpus(benchmark::State &state) {
  if (!setUp() || docs.size() < 2) {
    state.SkipWithError("corpus absent");
    return;
  }
  for (auto _ : state) {
    SaveRun run = {1, docs.size(), 0};
    onSoftThread(saveSome, &run);
    if (run.failures != 0) state.SkipWithError("a save failed");
  }
}

// python-docx's own save of what it loaded, timed inside Python.
void pythonSave(benchmark::State &state, size_t first, size_t last) {
  if (!setUp()) {
    state.SkipWithError("python-docx absent");
    return;
  }
  for (auto _ : state) {
    double seconds = 0;
    for (size_t i = first; i < last; i++) {
      if (!docs[i].ok) continue;
      // The script saves three times into memory and prints the mean, so starting Python and
      // loading the document stay out of the figure.
      std::string out = shell("/usr/bin/python3 '" + folder + "/save.py' '" + folder + "/" + docs[i].name +
                              "' 3 2>/dev/null");
      seconds += atof(out.c_str());
    }
    // The sum of the means stands for one pass over the range: documents of 0.2 s and 0.3 s report
    // 0.5 s.
    state.SetIterationTime(seconds);
  }
}

void BM_PythonDocxSaveGenerated(benchmark::State &state) { pythonSave(state, 0, 1); }
void BM_PythonDocxSaveCorpus(benchmark::State &state) {
  if (!setUp() || docs.size() < 2) {
    state.SkipWithError("corpus absent");
    return;
  }
  pythonSave(state, 1, docs.size());
}

BENCHMARK(BM_DocxSaveGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonDocxSaveGenerated)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DocxSaveCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonDocxSaveCorpus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
