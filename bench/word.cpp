// Translating the largest corpus .doc (Bug50955.doc, a 600 KB Word 95 file)
// into a new document through the Word agent, beside antiword (a test-only
// peer scripts/setup installs) turning the same file into text, timed in the
// same program. The engine's figure carries its peak heap use.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "libraries/core/agent_list.h"
#include "libraries/core/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/files/file.h"
#include "libraries/files/file_registrars.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/word/word_reader.h"

extern char **environ;

namespace {

const char *const Largest = "Bug50955.doc";

std::string path() { return std::string(KELDA_CORPUS_DIR) + "/doc/" + Largest; }

bool setUp() {
  static bool up = setenv("KELDA_DIRECTORY", (std::string(KELDA_CORPUS_DIR) + "/doc").c_str(), 1) == 0 &&
                   engineUp() && Fs_initialise(engine, Fs_Systems_registerLegacy) == 0 &&
                   ShutdownCallbacks_initialise(engine) == 0;
  return up;
}

struct Job {
  int result;
};

void translate(void *data) {
  Job *job = (Job *)data;
  job->result = translateWithAgent(std::string("file://localhost/") + Largest, MSWord_initialise);
}

void BM_TranslateLargestDoc(benchmark::State &state) {
  if (!setUp()) return state.SkipWithError("engine did not start");
  std::ifstream f(path(), std::ios::binary);
  if (!f) return state.SkipWithError("no corpus");
  f.seekg(0, std::ios::end);
  int64_t bytes = (int64_t)f.tellg();
  Heap_resetPeakAlloc();
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    Job job = {-1};
    auto start = Clock::now();
    onSoftThread(translate, &job);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
}

// antiword writing the file's text to /dev/null, the process's whole life.
void BM_AntiwordLargestDoc(benchmark::State &state) {
  if (access("/usr/bin/antiword", X_OK) != 0) return state.SkipWithError("antiword is not installed");
  std::string file = path();
  if (access(file.c_str(), R_OK) != 0) return state.SkipWithError("no corpus");
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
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
    waitpid(pid, &status, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    posix_spawn_file_actions_destroy(&actions);
  }
}

} // namespace

BENCHMARK(BM_TranslateLargestDoc)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AntiwordLargestDoc)->UseManualTime()->Unit(benchmark::kMillisecond);
