// Reading .docx documents through the .docx reader: a generated document of
// about 155 pages (made with python-docx) and the corpus set translated into
// documents, beside expat alone walking the same XML parts (inflated
// beforehand: the floor of any reader) and beside python-docx loading the
// same packages (timed inside Python, reported as manual time). Counter: the
// engine's bytes held by the translated generated document, which must stay
// under the engine's 64 MiB cap.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <expat.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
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

// Times three readers over one shared list of packages: the engine's, bare expat, and python-docx
// in a child process. The first call of setUp does all the preparation: it writes the scripts,
// gathers the packages, inflates their parts and translates each package once on a soft thread.
// That trial sets ok, and the timed loops pass over packages without it, so the readers are
// compared on the same work. Index 0 is the generated document and the rest are the corpus; the
// half-open ranges 0 to 1 and 1 to size pick between them.
struct Package {
  std::string name;
  std::vector<std::string> parts; // the package's XML parts, inflated
  bool ok = false;                // translated cleanly once
};

std::string folder;
std::vector<Package> packages; // [0] the generated document, then the corpus
size_t generatedBytes = 0;

// The exit status is dropped and a failed start gives an empty string, so callers judge by the
// text returned or by the files left behind.
std::string shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  while (fgets(line, sizeof line, p) != nullptr) out += line;
  pclose(p);
  return out;
}

// Writes each XML part of a package as its own file under a folder.
const char *kInflate = "import zipfile,sys,os\n"
                       "z=zipfile.ZipFile(sys.argv[1]); os.makedirs(sys.argv[2], exist_ok=True)\n"
                       "for i,n in enumerate(z.namelist()):\n"
                       "  if n.endswith('.xml') or n.endswith('.rels'):\n"
                       "    open(os.path.join(sys.argv[2], '%d.xml' % i), 'wb').write(z.read(n))\n";

// python-docx loading a package: seconds per load.
const char *kPythonLoad = "import docx,sys,time\n"
                          "n=int(sys.argv[2]); t=time.perf_counter()\n"
                          "for i in range(n): docx.Document(sys.argv[1])\n"
                          "print((time.perf_counter()-t)/n)\n";

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void removeFolder() {
  if (!folder.empty()) shell("rm -rf '" + folder + "'");
}

bool translateOne(Package &p, size_t *bytes) {
  // Read before Edr_create so that the empty document is counted too.
  size_t before = Pal_Mem_Test_allocatedBytes();
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return false;
  bool ok = false;
  Url *url = workingFileUrl(p.name);
  File *file = nullptr;
  if (Edr_setSourceUrl(doc, url) == 0 && File_open(url, File_Mode_Read, &file, nullptr, engine) == 0) {
    Ooxml_Context *ooxml = nullptr;
    if (Ooxml_Context_create(engine, file, doc, root, &ooxml) == 0) {
      ok = Wordml_translateDoc(ooxml) == 0;
      // The context was made on the open file, so it is destroyed before the file is closed.
      Ooxml_Context_destroy(ooxml);
    }
    File_close(file);
  }
  Url_destroy(url);
  // Read after the context, file and URL are gone but while the document still stands, so the
  // difference is what remains held after translation, not the peak reached during it.
  if (bytes != nullptr) *bytes = Pal_Mem_Test_allocatedBytes() - before;
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  return ok;
}

// An early return leaves each ok false, which setUp then reports as failure. Only package 0 has
// its bytes measured, here and not in the timed runs.
void startEngine(void *) {
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerFileFss) != 0) return;
  for (size_t i = 0; i < packages.size(); i++) packages[i].ok = translateOne(packages[i], i == 0 ? &generatedBytes : nullptr);
}

bool setUp() {
  static bool done = false, ok = false;
  if (done) return ok;
  // Set before the work starts, so a failed set-up is not tried again: ok stays false and later
  // benchmarks skip at once.
  done = true;
  if (!engineUp()) return false;
  if (shell("/usr/bin/python3 -c 'import docx; print(1)' 2>/dev/null") != "1\n") return false;
  char tmp[] = "/tmp/bench-docx-read-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  folder = tmp;
  atexit(removeFolder);
  // Has to be in place before startEngine registers the file system and opens packages by bare
  // name.
  setenv("KELDA_DIRECTORY", tmp, 1);
  for (auto [name, text] : {std::pair{"generate.py", kGenerate}, {"inflate.py", kInflate}, {"load.py", kPythonLoad}}) {
    FILE *f = fopen((folder + "/" + name).c_str(), "w");
    if (f == nullptr) return false;
    fputs(text, f);
    fclose(f);
  }
  // The result is not checked here. If no file is written, its translation fails in startEngine
  // and packages[0].ok stays false.
  shell("/usr/bin/python3 '" + folder + "/generate.py' '" + folder + "/generated.docx'");
  packages.emplace_back();
  packages.back().name = "generated.docx";
  std::string corpus = std::string(KELDA_CORPUS_DIR) + "/docx";
  if (DIR *d = opendir(corpus.c_str())) {
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.substr(n.size() - 5) == ".docx") names.push_back(n);
    }
    closedir(d);
    // Directory order is unspecified; sorting gives the packages the same order on each run.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
      // The prefix keeps a corpus file that is itself called generated.docx from overwriting the
      // generated one.
      shell("cp '" + corpus + "/" + n + "' '" + folder + "/c-" + n + "'");
      packages.emplace_back();
      packages.back().name = "c-" + n;
    }
  }
  for (size_t i = 0; i < packages.size(); i++) {
    // One folder per package. The script names each part by its position in the archive, so parts
    // with the same base name in different archive folders do not collide.
    std::string parts = folder + "/parts" + std::to_string(i);
    shell("/usr/bin/python3 '" + folder + "/inflate.py' '" + folder + "/" + packages[i].name + "' '" + parts +
          "' 2>/dev/null");
    if (DIR *d = opendir(parts.c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') packages[i].parts.push_back(slurp(parts + "/" + e->d_name));
      closedir(d);
    }
  }
  onSoftThread(startEngine, nullptr);
  // Only the generated document must translate; a corpus package that fails is just left out of
  // the timings.
  ok = packages[0].ok;
  return ok;
}

struct ReadRun {
  size_t first, last;
  int failures;
};

void translateSome(void *data) {
  ReadRun *run = (ReadRun *)data;
  // Packages that failed the trial are skipped, so a failure counted here is one that translated
  // before and now does not.
  for (size_t i = run->first; i < run->last; i++)
    if (packages[i].ok && !translateOne(packages[i], nullptr)) run->failures++;
}

void engineRead(benchmark::State &state, size_t first, size_t last) {
  for (auto _ : state) {
    ReadRun run = {first, last, 0};
    onSoftThread(translateSome, &run);
    if (run.failures != 0) state.SkipWithError("a translation failed");
  }
}

void BM_DocxReadGenerated(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("python-docx absent or the generated document did not translate");
    return;
  }
  engineRead(state, 0, 1);
  state.counters["document_bytes"] = (double)generatedBytes;
  state.counters["under_cap"] = generatedBytes < 64u * 1024 * 1024 ? 1 : 0;
}

void BM_DocxReadCorpus(benchmark::State &state) {
  if (!setUp() || packages.size() < 2) {
    state.SkipWithError("corpus absent");
    return;
  }
  int translated = 0;
  // Each ok adds 0 or 1, so the counter shows how many corpus packages the timings really cover.
  for (size_t i = 1; i < packages.size(); i++) translated += packages[i].ok;
  engineRead(state, 1, packages.size());
  state.counters["packages_translated"] = translated;
}

// The floor: expat alone on every XML part of the same packages, elements
// and text counted.
void expatWalk(benchmark::State &state, size_t first, size_t last) {
  long events = 0;
  for (auto _ : state) {
    // Reset for each pass, so the counter gives the events of one pass and does not grow with the
    // iteration count.
    events = 0;
    for (size_t i = first; i < last; i++) {
      if (!packages[i].ok) continue;
      for (const std::string &xml : packages[i].parts) {
        // A parser is finished once it has been given its final buffer, so each part gets a new
        // one.
        XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
        XML_SetUserData(parser, &events);
        XML_SetElementHandler(
            parser, [](void *d, const XML_Char *, const XML_Char **) { ++*(long *)d; },
            [](void *d, const XML_Char *) { ++*(long *)d; });
        // Expat may deliver one run of text in several calls, so this counts calls, not text
        // nodes. A part holding only <a>hi</a> gives three events: start, text and end.
        XML_SetCharacterDataHandler(parser, [](void *d, const XML_Char *, int) { ++*(long *)d; });
        XML_Parse(parser, xml.data(), (int)xml.size(), 1);
        XML_ParserFree(parser);
      }
    }
    benchmark::DoNotOptimize(events);
  }
  state.counters["events"] = (double)events;
}

void BM_ExpatWalkGenerated(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("python-docx absent");
    return;
  }
  expatWalk(state, 0, 1);
}

void BM_ExpatWalkCorpus(benchmark::State &state) {
  if (!setUp() || packages.size() < 2) {
    state.SkipWithError("corpus absent");
    return;
  }
  expatWalk(state, 1, packages.size());
}

// python-docx loading the same packages, timed inside Python.
void pythonLoad(benchmark::State &state, size_t first, size_t last) {
  for (auto _ : state) {
    double seconds = 0;
    for (size_t i = first; i < last; i++) {
      if (!packages[i].ok) continue;
      // The script loads the package 3 times and prints the mean, so 1.5 seconds in all comes back
      // as 0.5. Its clock starts after the imports, which keeps interpreter start-up out of the
      // figure. Empty output adds 0.
      std::string out = shell("/usr/bin/python3 '" + folder + "/load.py' '" + folder + "/" + packages[i].name +
                              "' 3 2>/dev/null");
      seconds += atof(out.c_str());
    }
    state.SetIterationTime(seconds);
  }
}

void BM_PythonDocxLoadGenerated(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("python-docx absent");
    return;
  }
  pythonLoad(state, 0, 1);
}

void BM_PythonDocxLoadCorpus(benchmark::State &state) {
  if (!setUp() || packages.size() < 2) {
    state.SkipWithError("corpus absent");
    return;
  }
  pythonLoad(state, 1, packages.size());
}

BENCHMARK(BM_DocxReadGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatWalkGenerated)->Unit(benchmark::kMillisecond);
// The count is fixed because the manual time leaves out the cost of launching Python; left to
// itself the library would add iterations by the reported time alone. Three iterations make nine
// loads.
BENCHMARK(BM_PythonDocxLoadGenerated)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DocxReadCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatWalkCorpus)->Unit(benchmark::kMillisecond);
// One pass is enough here, as each package is still loaded three times within it.
BENCHMARK(BM_PythonDocxLoadCorpus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
