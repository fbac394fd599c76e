// Saving a corpus presentation unchanged through the .pptx save, beside
// copying every part of its package into a new package with the package
// layer alone: the floor; and the save writing every shape's text and
// geometry anew, as edits would. The engine's peak memory of each save is
// reported.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/presentationml/pptx_save_slide.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Times writing a .pptx file in three ways: an ordinary save, a save that rewrites every shape,
// and a bare copy of the package parts. The corpus files are linked into a temporary folder that
// serves as the engine's file folder, so the output lands beside the links. Every iteration loads
// the deck afresh in work, which runs through onSoftThread, and only the writing part is timed.
// The job struct carries the chosen variant in and the result and seconds out.
const std::string &folder() {
  static std::string f = [] {
    char tmpl[] = "/tmp/kelda-pptx-save-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return std::string("/tmp");
    std::string made = tmpl;
    // The wildcard stands outside the quotes so that the shell expands it, while the folder names
    // stay quoted. Links avoid copying the decks.
    std::string command = "ln -s '" + std::string(KELDA_CORPUS_DIR) + "'/pptx/*.pptx '" + made + "'/ 2>/dev/null";
    if (system(command.c_str()) != 0) return std::string("/tmp");
    return made;
  }();
  return f;
}

bool setUp() {
  // Evaluated once: the first failing step stops the chain, and the stored false makes every
  // benchmark here skip.
  static bool up = setenv("KELDA_DIRECTORY", folder().c_str(), 1) == 0 && engineUp() &&
                   Fs_initialise(engine, Fs_Systems_registerLegacy) == 0 && ShutdownCallbacks_initialise(engine) == 0 &&
                   Image_initialise(engine, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5) == 0 &&
                   Image_Formats_initialise(engine) == 0;
  return up;
}

struct Job {
  std::string name;
  int floor;   // copy the parts only
  int rewrite; // write every shape anew
  int result;
  // Stays at the caller's 0 if the engine subset does not start, since work then returns early.
  double seconds;
};

// Reads the deck (not timed), then saves it, or copies its parts.
void work(void *data) {
  Job *job = (Job *)data;
  job->result = -1;
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Url *source = privateUrl("file://localhost/" + job->name), *target = privateUrl("file://localhost/saved.pptx");
  File *file = nullptr;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  Ooxml_Context *ooxml = nullptr;
  job->result = File_open(source, File_Mode_Read, &file, nullptr, engine);
  if (job->result == 0) job->result = Edr_create(engine, &doc, &root);
  if (job->result == 0) job->result = Ooxml_Context_create(engine, file, doc, root, &ooxml);
  // The copy variant skips the translation, as it needs only the package opened by the context.
  if (job->result == 0 && !job->floor) job->result = Presentationml_Direct_translateDoc(ooxml);
  if (job->result == 0) job->result = Edr_setSourceUrl(doc, source);
  auto start = Clock::now();
  if (job->result == 0 && !job->floor) {
    // The switch is set for this save and put back to 0 afterwards, whatever the result, so that a
    // rewriting run does not affect the runs after it.
    job->result = Pptx_Save_Slide_Test_forceRewrite(engine, job->rewrite);
    if (job->result == 0) job->result = Ppml_Save_callback(engine, doc, target);
    Pptx_Save_Slide_Test_forceRewrite(engine, 0);
  } else if (job->result == 0) {
    File *out = nullptr;
    Opc *package = nullptr;
    uint16_t *names = nullptr;
    job->result = File_open(target, File_Mode_Write, &out, nullptr, engine);
    if (job->result == 0) job->result = Opc_createFromFile(engine, out, Opc_Mode_Write, &package);
    if (job->result == 0) job->result = Opc_getAllPartNames(ooxml->package, &names);
    // The names lie one after another, each ended by a zero, with an empty name closing the list.
    // For "/a" and "/bc" the pointer moves on 3 units, then 4, and then meets the closing zero.
    // The first part that fails to copy ends the loop.
    for (const uint16_t *n = names; job->result == 0 && n != nullptr && *n != 0; n += ustrlen(n) + 1)
      job->result = Opc_copyPart(ooxml->package, package, n);
    Pal_Mem_free(names);
    // Destroying the package can itself fail, so its result counts, but it must not hide an
    // earlier error. The output file is closed only after the package written to it is gone, and
    // both steps are part of the timed span.
    int closed = Opc_destroy(package);
    if (job->result == 0) job->result = closed;
    if (out != nullptr) File_close(out);
  }
  job->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Released in reverse order of dependence: the context first, then the root handle, the document
  // and the file the context was created on. The engine subset stops last, after everything made
  // under it has been released.
  Ooxml_Context_destroy(ooxml);
  if (root != nullptr) Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  if (file != nullptr) File_close(file);
  Url_destroy(source);
  Url_destroy(target);
  Kelda_Stop_subset(engine, Kelda_StartSubset_DocumentEngine);
}

void BM_Save(benchmark::State &state, const char *name, int floor, int rewrite = 0) {
  if (!setUp()) return state.SkipWithError("engine did not start");
  std::ifstream f(folder() + "/" + name, std::ios::binary | std::ios::ate);
  if (!f) return state.SkipWithError("no corpus");
  // The reset comes before the loop, so the peak covers the whole of work in every iteration,
  // loading the deck included.
  Heap_resetPeakAlloc();
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    Job job = {name, floor, rewrite, -1, 0};
    onSoftThread(work, &job);
    state.SetIterationTime(job.seconds);
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
  }
  // Nothing reads from f, so it is still at its end and tellg gives the source file's size. All
  // three variants use that size, which keeps their throughput comparable.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.tellg());
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK_CAPTURE(BM_Save, aascu, "aascu.org_workarea_downloadasset.aspx_id=5864.pptx", 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The last argument selects the bare part copy, the lower bound for the ordinary save above.
BENCHMARK_CAPTURE(BM_Save, aascu_copy_floor, "aascu.org_workarea_downloadasset.aspx_id=5864.pptx", 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Here floor is 0 and rewrite is 1; the other two registrations leave rewrite at its default of 0.
BENCHMARK_CAPTURE(BM_Save, aascu_rewritten, "aascu.org_workarea_downloadasset.aspx_id=5864.pptx", 0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
