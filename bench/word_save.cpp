// Saving the corpus's largest .doc (Bug50955.doc) with the .doc writer,
// beside copying every stream and storage of the same file through the
// compound-file writer alone: the ratio is what walking the document and
// writing its text, formatting and tables costs over the bytes' copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/word/export/word_export_save.h"
#include "libraries/word/word_reader.h"

namespace {

namespace fs = std::filesystem;

// The one name serves as corpus file, working copy, URL and label, so both benchmarks below work
// on the same document.
const char *const Source = "Bug50955.doc";

// The process id keeps two runs at the same time out of each other's folder. The path is built
// again on each call and comes out the same throughout the process.
fs::path folder() { return fs::temp_directory_path() / ("kelda_bench_word_save_" + std::to_string(getpid())); }

// The copied source and the outputs go when the program ends.
struct Cleanup {
  // Runs as a static destructor at normal exit. With an error_code, remove_all reports a failure
  // in ec instead of throwing, and a folder that was never made is no error.
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(folder(), ec);
  }
} cleanup;

// Both benchmarks call this. The static is initialised on the first call, so the copying and the
// engine's start happen once and a failure is remembered, not tried again.
bool setUp() {
  static bool up = [] {
    fs::create_directories(folder());
    std::error_code ec;
    fs::copy_file(fs::path(KELDA_CORPUS_DIR) / "doc" / Source, folder() / Source, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    return setenv("KELDA_DIRECTORY", folder().c_str(), 1) == 0 && engineUp() &&
           Fs_initialise(engine, Fs_Systems_registerLegacy) == 0 && ShutdownCallbacks_initialise(engine) == 0;
  }();
  return up;
}

// The result starts at -1 so that a step that is never reached counts as a failure: if the
// document does not load, saveLoaded is not called and the benchmark reports "failed: -1".
struct Job {
  double seconds = 0;
  int result = -1;
};

// Called with the loaded document. The clock runs around Export_save alone, so neither the reading
// of the source nor the making of the URLs is in the reported time.
int saveLoaded(Edr *doc, void *data) {
  Job *job = (Job *)data;
  Url *source = privateUrl(std::string("file://localhost/") + Source);
  Url *target = privateUrl("file://localhost/saved.doc");
  Edr_setSourceUrl(doc, source);
  auto start = Clock::now();
  job->result = Export_save(engine, doc, target);
  job->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Url_destroy(source);
  Url_destroy(target);
  return job->result;
}

// The outcome travels back through the Job behind data, which saveLoaded fills in.
void save(void *data) {
  translateWithAgent(std::string("file://localhost/") + Source, MSWord_initialise, saveLoaded, data);
}

void BM_SaveDoc(benchmark::State &state) {
  state.SetLabel(Source);
  if (!setUp()) return state.SkipWithError("no corpus or engine");
  for (auto _ : state) {
    // A new Job for each iteration, so that an earlier success cannot stand in for a save that did
    // not run.
    Job job;
    onSoftThread(save, &job);
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
    state.SetIterationTime(job.seconds);
  }
}
BENCHMARK(BM_SaveDoc)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every root stream and storage of the source copied into a new file.
void copy(void *data) {
  // Once err is set, the remaining copying steps are skipped, while the closing, the timing and
  // the freeing of the URLs at the end still run.
  Job *job = (Job *)data;
  Url *source = privateUrl(std::string("file://localhost/") + Source);
  Url *target = privateUrl("file://localhost/copied.doc");
  auto start = Clock::now();
  Ole_docFile *in = nullptr, *out = nullptr;
  int err = Ole_docFile_open(source, &in, engine);
  if (err == 0) err = Ole_docFile_create(target, &out, engine);
  uint32_t id = 0;
  if (err == 0) err = Ole_entry_first(in, 0, &id);
  // Static, so the 4 KiB are not taken from the soft thread's stack.
  static uint8_t buffer[4096];
  while (err == 0) {
    const uint16_t *name = nullptr;
    uint32_t type = 0;
    Ole_entry_readName(in, id, &name);
    Ole_entry_readType(in, id, &type);
    if (type == Ole_Type_Stream) {
      Ole_stream *from = nullptr, *to = nullptr;
      err = Ole_stream_open(in, &from, id);
      if (err == 0) err = Ole_stream_createByName(out, &to, 0, name);
      uint32_t got = 0;
      while (err == 0 && Ole_stream_readBlock(from, sizeof buffer, &got, buffer) == 0 && got > 0)
        err = Ole_stream_writeGeneric(to, buffer, got);
      // The loop also ends when a read returns non-zero, and bytes counted in got are then still
      // unwritten. Of a stream of 10,000 bytes, two blocks of 4,096 go through the loop; if the
      // read of the last 1,808 returns non-zero, they are written here.
      if (err == 0 && got > 0) err = Ole_stream_writeGeneric(to, buffer, got);
      if (from != nullptr) Ole_stream_close(&from);
      if (to != nullptr) Ole_stream_close(&to);
    } else if (type == Ole_Type_Storage) {
      uint32_t made = 0;
      err = Ole_entry_createDirectory(out, 0, name, nullptr, &made);
      // The storage was made empty in the root; its contents are copied under the new entry's id.
      if (err == 0) err = copyOleDirectory(in, id, out, made);
    }
    if (err == 0) err = Ole_entry_next(in, 0, &id);
  }
  // Running out of entries is how the walk normally ends, so this one code becomes success; others
  // stay as failures.
  if (err == Ole_Err_NoMoreChildren) err = 0;
  if (out != nullptr) {
    // Synced after a complete copy alone, but closed either way. Both fall inside the measured
    // time, as the writing of the file belongs to the cost.
    if (err == 0) err = Ole_docFile_sync(out);
    Ole_docFile_close(&out);
  }
  if (in != nullptr) Ole_docFile_close(&in);
  job->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  job->result = err;
  Url_destroy(source);
  Url_destroy(target);
}

void BM_CopyStreams(benchmark::State &state) {
  state.SetLabel(Source);
  if (!setUp()) return state.SkipWithError("no corpus or engine");
  for (auto _ : state) {
    Job job;
    onSoftThread(copy, &job);
    if (job.result != 0) return state.SkipWithError(("failed: " + std::to_string(job.result)).c_str());
    state.SetIterationTime(job.seconds);
  }
}
BENCHMARK(BM_CopyStreams)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
