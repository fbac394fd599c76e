// Playing two corpus metafiles (test-024.emf, santa.wmf) held in memory:
// - into a new document through WMF_parse (the document-model output);
// - through WMF_Core_Parse into callbacks that only drop what they get
//   (the player alone);
// - a bare walk over the records, reading each one's type and length (the
//   floor);
// - the Debian converters on the same file (emf2svg-conv, wmf2svg), when
//   installed: the child's CPU time, process start and SVG writing to
//   /dev/null included, beside the same program asked only for its version.
// Times are CPU time; read the ratio of each file's medians (same run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/image_bench.h"
#include "libraries/images/images_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"
#include "libraries/wmf/wmf.h"

// Times four ways of going through a metafile, plus a converter's start-up alone, and reports
// seconds measured by the code itself. The benchmark's argument, 0 or 1, picks the file and the
// matching converter. For the two players, measure brings the engine up and runs the chosen
// function on a soft thread, with a Run carrying the bytes in and the time, result and output
// count back. The record walk and the converters need no engine, so they run on the calling thread
// or in a child process.
extern char **environ;

namespace {

const char *const kFiles[] = {"emf/test-024.emf", "wmf/santa.wmf"};

const std::vector<uint8_t> &file(int which) {
  static std::vector<uint8_t> emf = readCorpus(kFiles[0]), wmf = readCorpus(kFiles[1]);
  return which == 0 ? emf : wmf;
}

// Set only after the last step of bringUp has succeeded, so a bring-up that stopped early is tried
// again by the next benchmark.
bool started;

void bringUp(void *) {
  if (ShutdownCallbacks_initialise(engine) != 0) return;
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerLegacy) != 0) return;
  // This and the images below are initialised only where their pointer is still null, so one that
  // already exists is kept.
  if (engine->uconv == nullptr && Uconv_initialise(engine) != 0) return;
  if (UconvCjk_installMaps(engine) != 0) return;
  if (Images_slot(engine)->images == nullptr && Image_initialise(engine, nullptr, Image_Start_NoWorkers, 5) != 0) return;
  started = true;
}

bool up(benchmark::State &state, const std::vector<uint8_t> &bytes) {
  if (bytes.empty()) {
    state.SkipWithError("corpus absent");
    return false;
  }
  if (!engineUp()) {
    state.SkipWithError("no soft threads");
    return false;
  }
  if (!started) onSoftThread(bringUp, nullptr);
  if (!started) state.SkipWithError("the engine could not start");
  return started;
}

const int32_t kBox[4] = {0, 0, 21000, -29700};

struct Run {
  const std::vector<uint8_t> *bytes;
  double seconds;
  int result;
  long outputs;
};

void intoDocument(void *data) {
  Run *r = (Run *)data;
  double start = threadSeconds();
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  r->result = Edr_create(engine, &doc, &root);
  if (r->result == 0) {
    r->result = WMF_parse(r->bytes->data(), r->bytes->size(), doc, root, kBox, nullptr, 1, 0);
    // The root handle is given back before its document is destroyed; both steps are inside the
    // timed span, as is Edr_create.
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  r->seconds = threadSeconds() - start;
}

int getContext(void *, Kelda_Context **ctx) {
  *ctx = engine;
  return 0;
}
// Takes over the path it is offered: destroys it and clears the caller's pointer, so that the
// caller is not left with a freed path. A null path is not counted.
int dropPath(void *caller, Wasp_Path **path, const WMF_OutputStyle *) {
  if (*path != nullptr) {
    Wasp_Path_destroy(*path);
    *path = nullptr;
    ((Run *)caller)->outputs++;
  }
  return 0;
}
int dropText(void *caller, const WMF_OutputStyle *, int32_t, int32_t, int32_t, const uint16_t *, int32_t) {
  ((Run *)caller)->outputs++;
  return 0;
}

void intoCallbacks(void *data) {
  Run *r = (Run *)data;
  double start = threadSeconds();
  WmfOutputCallbacks cb = {};
  cb.getContext = getContext;
  cb.createPath = dropPath;
  cb.createText = dropText;
  // Reset on each play, so the counter shows the outputs of one play and not the sum over the
  // iterations.
  r->outputs = 0;
  r->result = WMF_Core_Parse(r->bytes->data(), r->bytes->size(), r, &cb, kBox, nullptr, 1, 0);
  r->seconds = threadSeconds() - start;
}

// Bytes 20 45 4D 46 give 0x464D4520. Each byte is widened before its shift, because 0x80 or more
// shifted left by 24 would not fit an int; reading by bytes also works at unaligned offsets.
uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// Every record's type and length, nothing else: the number of records.
long walkRecords(const std::vector<uint8_t> &b) {
  const uint8_t *p = b.data();
  size_t n = b.size(), at = 0;
  long records = 0;
  uint32_t sum = 0;
  // The signature sits at offset 40, so 44 bytes must be there before it is read; everything else
  // is taken for a WMF.
  if (n >= 44 && le32(p + 40) == 0x464D4520) { // " EMF"
    while (at + 8 <= n) {
      uint32_t type = le32(p + at), size = le32(p + at + 4);
      sum += type;
      records++;
      // Type 14 is the end-of-file record. A size under 8 could not even cover the type and size
      // fields, and 0 would keep the walk on the same record for ever.
      if (size < 8 || type == 14) break;
      at += size;
    }
  } else {
    if (n >= 22 && le32(p) == 0x9AC6CDD7u) at = 22;
    if (at + 18 > n) return 0;
    // The header gives its own length in 16-bit words: 9 words move the walk on by 18 bytes, to
    // offset 40 when a 22-byte placeable header came first.
    at += 2u * le16(p + at + 2);
    while (at + 6 <= n) {
      uint32_t words = le32(p + at);
      uint16_t function = le16(p + at + 4);
      sum += function;
      records++;
      // WMF lengths count 16-bit words, with 3 (6 bytes) for the length and function alone;
      // function 0 ends the file. A record of 5 words advances 10 bytes.
      if (words < 3 || function == 0) break;
      at += 2u * (size_t)words;
    }
  }
  // Keeps the compiler from dropping the reads of the types, whose sum is not used otherwise.
  benchmark::DoNotOptimize(sum);
  return records;
}

void measure(benchmark::State &state, void (*fn)(void *)) {
  const std::vector<uint8_t> &bytes = file((int)state.range(0));
  if (!up(state, bytes)) return;
  Run r = {&bytes, 0, 0, 0};
  for (auto _ : state) {
    onSoftThread(fn, &r);
    if (r.result != 0) {
      state.SkipWithError("the play failed");
      return;
    }
    // The time comes from inside fn, so the switch to the soft thread is left out.
    state.SetIterationTime(r.seconds);
  }
  if (fn == intoCallbacks) state.counters["outputs"] = (double)r.outputs;
}

void BM_MetafileIntoDocument(benchmark::State &s) { measure(s, intoDocument); }
void BM_MetafileIntoCallbacks(benchmark::State &s) { measure(s, intoCallbacks); }

void BM_MetafileRecordWalk(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = file((int)state.range(0));
  if (bytes.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  long records = 0;
  for (auto _ : state) {
    double start = threadSeconds();
    records = walkRecords(bytes);
    state.SetIterationTime(threadSeconds() - start);
  }
  state.counters["records"] = (double)records;
}

// RUSAGE_CHILDREN covers only children that have ended and been waited for, so convert must call
// waitpid before its second reading. The difference of the two readings is one child's user plus
// system time.
double childSeconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Runs the converter for the file (or only for its version) with no output
// kept; false when it is not installed or fails.
bool convert(int which, bool versionOnly, double *seconds) {
  const char *tool = which == 0 ? "/usr/bin/emf2svg-conv" : "/usr/bin/wmf2svg";
  if (access(tool, X_OK) != 0) return false;
  std::string path = std::string(KELDA_CORPUS_DIR) + "/" + kFiles[which];
  std::vector<std::string> args;
  args.push_back(tool);
  if (versionOnly) args.push_back("--version");
  else if (which == 0) args.insert(args.end(), {"-i", path, "-o", "/dev/null"});
  else args.insert(args.end(), {"-o", "/dev/null", path});
  std::vector<char *> argv;
  // The pointers are taken once args is complete, since growing the vector would move its strings;
  // posix_spawn needs the closing null.
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double before = childSeconds();
  pid_t pid = 0;
  int err = posix_spawn(&pid, tool, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  *seconds = childSeconds() - before;
  // The version run counts with any exit code, as long as the program was not ended by a signal.
  return WIFEXITED(status) && (versionOnly || WEXITSTATUS(status) == 0);
}

void converter(benchmark::State &state, bool versionOnly) {
  int which = (int)state.range(0);
  if (file(which).empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  for (auto _ : state) {
    double seconds = 0;
    if (!convert(which, versionOnly, &seconds)) {
      state.SkipWithError("the converter is not installed or failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_MetafileConverter(benchmark::State &s) { converter(s, false); }
void BM_MetafileConverterStart(benchmark::State &s) { converter(s, true); }

BENCHMARK(BM_MetafileIntoDocument)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetafileIntoCallbacks)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetafileRecordWalk)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetafileConverter)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetafileConverterStart)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
