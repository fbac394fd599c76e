// Corpus presentations (and a generated deck of 200 slides of text and
// tables) translated by the direct reader as the OOXML agent
// runs it, beside expat alone parsing the same XML parts (theme,
// presentation, masters, layouts, slides) in the reader's 1,024-byte
// pieces: the floor. LibreOffice's headless conversion is the peer when it
// is installed. The engine's peak memory of each load is reported.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_support.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/images/image.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/rasteriser/bitmap.h"

extern char **environ;

namespace {

// The decks' folder, the engine's file folder: copies of the corpus
// presentations (the engine writes into its file folder, so it never gets
// the corpus's own) and a generated deck of 200 slides of text and tables
// (the tests' zipfile script), when python3 is there.
const std::string &deckFolder() {
  static std::string folder = [] {
    std::string f = Bench_copyOfFolder(std::string(KELDA_CORPUS_DIR) + "/pptx");
    if (f.empty()) return f;
    std::string command = "/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) +
                          "/libraries/presentationml/tests/make_text_deck.py' 200 '" + f + "/text-200.pptx'";
    if (system(command.c_str()) != 0) fprintf(stderr, "the deck of 200 slides could not be made\n");
    return f;
  }();
  return folder;
}

std::string corpusPath(const char *name) { return deckFolder() + "/" + name; }

bool setUp() {
  static bool up = setenv("KELDA_DIRECTORY", deckFolder().c_str(), 1) == 0 &&
                   engineUp() && Fs_initialise(engine, Fs_Systems_registerLegacy) == 0 &&
                   ShutdownCallbacks_initialise(engine) == 0 &&
                   Image_initialise(engine, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5) == 0 &&
                   Image_Formats_initialise(engine) == 0;
  return up;
}

struct Job {
  std::string url;
  int result;
  bool dom = false; // the DOM-based reader ("OoxmlDirect" 0) in place of the direct one
};

// As the OOXML agent translates a presentation with "OoxmlDirect" set: the
// package context on the open file, the direct reader into a new document.
void translate(void *data) {
  Job *job = (Job *)data;
  job->result = -1;
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Url *u = privateUrl(job->url);
  File *file = nullptr;
  job->result = File_open(u, File_Mode_Read, &file, nullptr, engine);
  if (job->result == 0) {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    job->result = Edr_create(engine, &doc, &root);
    Ooxml_Context *ooxml = nullptr;
    if (job->result == 0) job->result = Ooxml_Context_create(engine, file, doc, root, &ooxml);
    if (job->result == 0 && job->dom) ooxml->fileType = DA_Ooxml_Pptx;
    if (job->result == 0)
      job->result = job->dom ? Presentationml_Indirect_translateDoc(ooxml) : Presentationml_Direct_translateDoc(ooxml);
    Ooxml_Context_destroy(ooxml);
    if (root != nullptr) Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    File_close(file);
  }
  Url_destroy(u);
  Kelda_Stop_subset(engine, Kelda_StartSubset_DocumentEngine);
}

void translateWith(benchmark::State &state, const char *name, bool dom) {
  if (!setUp()) return state.SkipWithError("engine did not start");
  std::ifstream f(corpusPath(name), std::ios::binary | std::ios::ate);
  if (!f) return state.SkipWithError("no corpus");
  int64_t size = (int64_t)f.tellg();
  Heap_resetPeakAlloc();
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    Job job = {std::string("file://localhost/") + name, -1, dom};
    auto start = Clock::now();
    onSoftThread(translate, &job);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * size);
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
}

void BM_Translate(benchmark::State &state, const char *name) { translateWith(state, name, false); }
void BM_TranslateDom(benchmark::State &state, const char *name) { translateWith(state, name, true); }

// The XML parts the reader streams, inflated once by Python's zipfile.
std::vector<std::string> parts(const char *name) {
  std::vector<std::string> out;
  char tmpl[] = "/tmp/kelda-pptx-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return out;
  std::string folder = tmpl, list = folder + "/parts";
  std::string command = "/usr/bin/python3 -c \"import sys,zipfile,re\n"
                        "z=zipfile.ZipFile(sys.argv[1])\n"
                        "names=[n for n in z.namelist() if re.match(r'ppt/(presentation|theme/|slideMasters/[^_]|"
                        "slideLayouts/[^_]|slides/[^_])', n)]\n"
                        "for i,n in enumerate(names): open(sys.argv[2]+'.%d'%i,'wb').write(z.read(n))\n"
                        "print(len(names))\" '" +
                        corpusPath(name) + "' '" + list + "'";
  FILE *p = popen(command.c_str(), "r");
  int count = 0;
  if (p == nullptr || fscanf(p, "%d", &count) != 1) count = 0;
  if (p != nullptr) pclose(p);
  for (int i = 0; i < count; i++) {
    std::ifstream in(list + "." + std::to_string(i), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string clean = "rm -rf '" + folder + "'";
  if (system(clean.c_str()) != 0) out.clear();
  return out;
}

void XMLCALL noStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL noEnd(void *, const XML_Char *) {}
void XMLCALL noText(void *, const XML_Char *, int) {}

void BM_ExpatAlone(benchmark::State &state, const char *name) {
  std::vector<std::string> xml = parts(name);
  if (xml.empty()) return state.SkipWithError("no corpus");
  int64_t bytes = 0;
  for (const std::string &s : xml) bytes += (int64_t)s.size();
  for (auto _ : state) {
    for (const std::string &s : xml) {
      XML_Parser parser = XML_ParserCreate(nullptr);
      XML_SetElementHandler(parser, noStart, noEnd);
      XML_SetCharacterDataHandler(parser, noText);
      for (size_t at = 0;; at += 1024) {
        size_t n = std::min<size_t>(1024, s.size() - at);
        if (XML_Parse(parser, s.data() + at, (int)n, n < 1024) != XML_STATUS_OK || n < 1024) break;
      }
      XML_ParserFree(parser);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// LibreOffice converting the deck to PDF headless, when installed.
void BM_LibreOffice(benchmark::State &state, const char *name) {
  const char *office = access("/usr/bin/soffice", X_OK) == 0 ? "/usr/bin/soffice" : nullptr;
  if (office == nullptr) return state.SkipWithError("LibreOffice is not installed");
  std::string path = corpusPath(name);
  for (auto _ : state) {
    char *argv[] = {(char *)"soffice", (char *)"--headless", (char *)"--convert-to", (char *)"pdf",
                    (char *)"--outdir", (char *)"/tmp", (char *)path.c_str(), nullptr};
    auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, office, nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid)
      return state.SkipWithError("LibreOffice did not run");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

} // namespace

#define DECK(tag, file)                                                                                              \
  BENCHMARK_CAPTURE(BM_Translate, tag, file)->UseManualTime()->Unit(benchmark::kMillisecond);                       \
  BENCHMARK_CAPTURE(BM_TranslateDom, tag, file)->UseManualTime()->Unit(benchmark::kMillisecond);                    \
  BENCHMARK_CAPTURE(BM_ExpatAlone, tag, file)->Unit(benchmark::kMillisecond);                                       \
  BENCHMARK_CAPTURE(BM_LibreOffice, tag, file)->UseManualTime()->Unit(benchmark::kMillisecond)

DECK(aascu, "aascu.org_workarea_downloadasset.aspx_id=5864.pptx");
DECK(sampleshow, "SampleShow.pptx");
DECK(shapes, "shapes.pptx");
DECK(pictures, "54542_cropped_bitmap.pptx");
DECK(text_tables_200, "text-200.pptx");
