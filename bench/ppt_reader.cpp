// Translating the corpus's largest presentations (alterman_security.ppt,
// 42474-2.ppt) and the one full of pictures into a new document, beside
// Debian's catppt extracting the same files' text, run from this program;
// and the layout of every slide of 42474-2.ppt once translated. The
// engine's peak memory of each run is reported.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_copy.h"
#include "bench/bench_support.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/rasteriser/bitmap.h"

// Times the translation of .ppt files by the engine, the layout of the translated slides, and an
// external catppt process on the same files. Engine work is packed into a job struct, run through
// onSoftThread, and its result read back from the struct afterwards. The engine opens files by
// name from a copied folder named in KELDA_DIRECTORY, while the size checks and catppt use the
// corpus itself. The benchmarks report their own measured times, so each registration has to ask
// for manual time.
extern char **environ;

namespace {

std::string corpusPath(const char *name) { return std::string(KELDA_CORPUS_DIR) + "/ppt/" + name; }

bool setUp() {
  // The static initialiser runs the chain once per process and remembers the outcome, so a failed
  // step is not tried again and every later benchmark is skipped too. The && order matters: the
  // directory variable is set before the engine comes up, and the steps after engineUp take the
  // engine as their argument.
  static bool up = setenv("KELDA_DIRECTORY", Bench_copyOfFolder(std::string(KELDA_CORPUS_DIR) + "/ppt").c_str(), 1) == 0 &&
                   engineUp() && Fs_initialise(engine, Fs_Systems_registerLegacy) == 0 &&
                   ShutdownCallbacks_initialise(engine) == 0 &&
                   Image_initialise(engine, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5) == 0 &&
                   Image_Formats_initialise(engine) == 0;
  return up;
}

// Handed to translate as a void pointer, so it must outlive the onSoftThread call; the callers
// keep it on their own stack.
struct Job {
  std::string url;
  int result;
};

void translate(void *data) {
  Job *job = (Job *)data;
  job->result = translateWithAgent(job->url, DA_Ppt_initialise);
}

void BM_Translate(benchmark::State &state, const char *name) {
  if (!setUp()) return state.SkipWithError("engine did not start");
  // Opened at the end so that tellg gives the file size, used for the bytes-per-second figure.
  std::ifstream f(corpusPath(name), std::ios::binary | std::ios::ate);
  if (!f) return state.SkipWithError("no corpus");
  int64_t size = (int64_t)f.tellg();
  Heap_resetPeakAlloc();
  // The baseline is read straight after the reset, so the counter shows growth above it. There is
  // no reset inside the loop, which makes the figure the highest peak over all iterations.
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    // The result starts at -1, so a job that never ran counts as a failure.
    Job job = {std::string("file://localhost/") + name, -1};
    auto start = Clock::now();
    onSoftThread(translate, &job);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * size);
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
}

// The installed Liberation fonts, once (they outlive the document engine's
// starts and stops).
bool fontsUp() {
  static bool up = [] {
    // Fonts are initialised only if the engine's slot holds none yet; the folder is installed in
    // either case.
    if (Fonts_slot(engine)->fonts == nullptr && Font_initialise_pre(engine) != 0) return false;
    Url *url = privateUrl("file://root/usr/share/fonts/truetype/liberation2/");
    int err = Font_installFonts(engine, url);
    Url_destroy(url);
    return err == 0;
  }();
  return up;
}

struct LayoutJob {
  std::string url;
  int result;
  double layoutSeconds; // of the last run
  int pages;
};

// Runs as a callback on the freshly translated document. The read lock is held for the layout walk
// and given up before the pages are counted, and the clock stops before the counting, so counting
// does not add to the reported time.
int layOut(Edr *doc, void *data) {
  LayoutJob *job = (LayoutJob *)data;
  auto start = Clock::now();
  Edr_readLockDocument(doc);
  int err = Layout_walkEdr(doc, nullptr);
  Edr_readUnlockDocument(doc);
  job->layoutSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  Edr_Layout_Page *page = nullptr;
  job->pages = 0;
  // Counts pages by asking for index 0, 1, 2 and so on until one is refused: with three slides,
  // index 3 fails and pages is 3. Each page obtained is released in the same lock mode before the
  // next request.
  while (Edr_Layout_getPageContainer(&page, doc, job->pages, Edr_Layout_Lock_Read) == 0) {
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    job->pages++;
  }
  // The layout's own error is returned; running out of pages is the normal end of the loop and is
  // not reported.
  return err;
}

void translateAndLayOut(void *data) {
  LayoutJob *job = (LayoutJob *)data;
  job->result = translateWithAgent(job->url, DA_Ppt_initialise, layOut, job);
}

// Translation and layout of every slide; the time is the layout's alone.
void BM_LayOutSlides(benchmark::State &state, const char *name) {
  if (!setUp() || !fontsUp()) return state.SkipWithError("engine or fonts did not start");
  std::ifstream f(corpusPath(name), std::ios::binary);
  if (!f) return state.SkipWithError("no corpus");
  LayoutJob job = {std::string("file://localhost/") + name, -1, 0, 0};
  onSoftThread(translateAndLayOut, &job); // warm-up: fonts read on first use
  // Reset after the warm-up, so a peak reached while the fonts were first read is not counted.
  // Translation is still included in the memory figure, though not in the time.
  Heap_resetPeakAlloc();
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    onSoftThread(translateAndLayOut, &job);
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
    state.SetIterationTime(job.layoutSeconds);
  }
  // The count comes from the last run, as layOut starts it from zero each time.
  state.counters["slides"] = job.pages;
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
}

// catppt on the same file, its output thrown away.
void BM_Catppt(benchmark::State &state, const char *name) {
  std::string path = corpusPath(name);
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return state.SkipWithError("no corpus");
  if (access("/usr/bin/catppt", X_OK) != 0) return state.SkipWithError("catppt is not installed");
  int64_t size = (int64_t)f.tellg();
  // One set of redirections for standard output and standard error serves every spawn, so it is
  // destroyed only on leaving the function, on the failing path as well as the normal one.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    char *argv[] = {(char *)"catppt", (char *)path.c_str(), nullptr};
    auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    // posix_spawn returns an error number, zero meaning success, and the || keeps waitpid from
    // running without a child. Waiting inside the timed span makes the figure cover the process
    // from start to exit.
    if (posix_spawn(&pid, "/usr/bin/catppt", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid) {
      posix_spawn_file_actions_destroy(&actions);
      return state.SkipWithError("catppt did not run");
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed((int64_t)state.iterations() * size);
}

} // namespace

// UseManualTime makes the library use the values given to SetIterationTime. Each file's engine and
// catppt runs are registered next to each other so that their results print together.
BENCHMARK_CAPTURE(BM_Translate, alterman, "alterman_security.ppt")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Catppt, alterman, "alterman_security.ppt")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Translate, lns, "42474-2.ppt")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Catppt, lns, "42474-2.ppt")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayOutSlides, lns, "42474-2.ppt")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Translate, pictures, "pictures.ppt")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Catppt, pictures, "pictures.ppt")->UseManualTime()->Unit(benchmark::kMillisecond);
