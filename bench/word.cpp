// Translating corpus .doc files into a new document through the Word agent,
// beside antiword (a test-only peer scripts/setup installs) turning the same
// file into text, timed in the same program: the largest (Bug50955.doc, a
// 600 KB Word 95 file with metafile pictures) and the picture-heavy ones.
// The engine's figure carries its peak heap use.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "bench/bench_copy.h"
#include "bench/bench_support.h"
#include "libraries/core/agent_list.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/word/word_reader.h"

// The process's environment, passed to posix_spawn below. It must stay outside the unnamed
// namespace, where the same line would declare a different variable.
extern char **environ;

namespace {

const char *const Files[] = {"Bug50955.doc", "testPictures.doc", "word_with_embeded.doc", "PngPicture.doc"};
const int FileCount = (int)(sizeof Files / sizeof Files[0]);

std::string path(int file) { return std::string(KELDA_CORPUS_DIR) + "/doc/" + Files[file]; }

bool setUp() {
  // Runs once, and a failure is remembered too. The folder variable is set before the engine and
  // file system start, and each step runs only if the one before it succeeded.
  static bool up = setenv("KELDA_DIRECTORY", Bench_copyOfFolder(std::string(KELDA_CORPUS_DIR) + "/doc").c_str(), 1) == 0 &&
                   engineUp() && Fs_initialise(engine, Fs_Systems_registerLegacy) == 0 &&
                   ShutdownCallbacks_initialise(engine) == 0;
  return up;
}

// Carries the index into Files to the soft thread and the agent's result back.
struct Job {
  int file;
  int result;
};

void translate(void *data) {
  Job *job = (Job *)data;
  job->result = translateWithAgent(std::string("file://localhost/") + Files[job->file], MSWord_initialise);
}

void BM_TranslateDoc(benchmark::State &state) {
  int file = (int)state.range(0);
  state.SetLabel(Files[file]);
  if (!setUp()) return state.SkipWithError("engine did not start");
  // The file is opened only to prove that it is there and to learn its size for the throughput
  // figure.
  std::ifstream f(path(file), std::ios::binary);
  if (!f) return state.SkipWithError("no corpus");
  f.seekg(0, std::ios::end);
  int64_t bytes = (int64_t)f.tellg();
  // With the peak reset first, the value read next is the base line. A base of 10 MiB and a later
  // peak of 74 MiB are reported as 64, the highest point over all iterations.
  Heap_resetPeakAlloc();
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    // Starting at -1 means a job that never ran counts as failed.
    Job job = {file, -1};
    auto start = Clock::now();
    onSoftThread(translate, &job);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
}

// antiword writing the file's text to /dev/null, the process's whole life.
void BM_AntiwordDoc(benchmark::State &state) {
  state.SetLabel(Files[state.range(0)]);
  if (access("/usr/bin/antiword", X_OK) != 0) return state.SkipWithError("antiword is not installed");
  std::string file = path((int)state.range(0));
  if (access(file.c_str(), R_OK) != 0) return state.SkipWithError("no corpus");
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    // Both output streams go to /dev/null, so neither a terminal nor a pipe slows the process
    // down.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char *argv[] = {(char *)"antiword", (char *)file.c_str(), nullptr};
    auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, "/usr/bin/antiword", &actions, nullptr, argv, environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return state.SkipWithError("antiword did not start");
    }
    // Waiting for the process to end puts its start, work and exit inside the measured time.
    waitpid(pid, &status, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    posix_spawn_file_actions_destroy(&actions);
  }
}

} // namespace

// DenseRange includes its upper end, hence the minus one: four files give 0 to 3. Manual time is
// needed since the work runs on another thread here and in another process below.
BENCHMARK(BM_TranslateDoc)->DenseRange(0, FileCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AntiwordDoc)->DenseRange(0, FileCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
