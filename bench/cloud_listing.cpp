// A 10,000-entry folder listing from the cloud stand-in service (loopback,
// TLS, every request signed) through the cloud-storage client and file
// service: the metadata call, the https fetch, the reply map and the entry
// record with its children. Beside it the floor: the JSON parse of the same
// reply text alone. The engine's peak of engine bytes during a listing is
// reported as a counter.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/network/network_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/network/cloud/dropbox.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/network/netman.h"
#include "libraries/network/tcp.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The stand-in service of the network tests, started once by process id.
struct StandIn {
  pid_t pid = -1;
  int port = 0;
  std::string folder;
  // Makes the certificates, starts the server as a child and reads its port from the first line it
  // prints. An early return leaves port at 0, which engineUp takes as failure.
  StandIn() {
    char pattern[] = "/tmp/kelda_cloud_bench_XXXXXX";
    folder = mkdtemp(pattern);
    std::string command = "sh " KELDA_SOURCE_DIR "/libraries/network/tests/tls_certs.sh " + folder;
    if (system(command.c_str()) != 0) return;
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      // The child's standard output becomes the pipe, so the port it prints reaches the parent.
      dup2(out[1], 1);
      close(out[0]);
      std::vector<std::string> args = {"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/network/tests/cloud_server.py",
                                       folder + "/good.pem", folder + "/good.key", "/dev/null", "ckey", "csecret"};
      std::vector<char *> argv;
      // The pointers refer into args, which must stay unchanged until execv; the list ends with a
      // null pointer as execv requires.
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only if execv fails. _exit leaves without running the exit handlers or flushing
      // the output buffers copied from the parent.
      _exit(127);
    }
    // With the parent's write end closed, the read below ends if the child exits without printing
    // a line; otherwise it would wait for ever.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port = atoi(line.c_str());
    Tablet_Tcp_setTrustedCertificates((folder + "/ca.pem").c_str());
  }
  ~StandIn() {
    // The test matters because pid is -1 when no child was started, and kill with -1 signals every
    // process the user may signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::string command = "rm -rf " + folder;
    (void)!system(command.c_str());
  }
};

StandIn &standIn() {
  static StandIn s;
  return s;
}

// Runs fn on an engine thread while the calling thread drives the scheduler until done is set. The
// thread is detached, so done is the sole sign that it has finished; fn must set it as its last
// use of data, which may be a local of the caller.
void runSoft(void (*fn)(void *), void *data, std::atomic<bool> *done) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(KeldaTest_context(), &t, 5, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  while (!*done) {
    KeldaTest_runSchedulerToIdle();
    std::this_thread::yield();
  }
}

struct Job {
  Dropbox *dropbox = nullptr;
  int err = -1;
  int entries = 0;
  unsigned long peak = 0;
  std::string reply;
  std::atomic<bool> done{false};
};

Dropbox *connection;

std::string &replyText() {
  static std::string text;
  return text;
}

void setHost(Kelda_Context *ctx, const char *name, const std::string &value) {
  uint16_t *wide = ustrdupchar(value.c_str());
  Pal_Properties_setString(ctx, ctx->properties, name, wide, 0);
  Pal_Mem_free(wide);
}

// Starts everything once and remembers the outcome: 0 is not tried, 1 is up, -1 is failed. The
// state becomes -1 before the first step, so any early return is remembered and later calls fail
// without trying again.
bool engineUp() {
  static int state = 0;
  if (state != 0) return state == 1;
  state = -1;
  if (standIn().port <= 0) return false;
  Kelda_Context *ctx = KeldaTest_context();
  if (ctx->properties == nullptr) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"cloudbench");
  if (KeldaTest_startSoftThreads() != 0 || Tcp_initialise(ctx) != 0 || ctx->properties == nullptr) {
    fprintf(stderr, "cloud listing: no engine network or properties\n");
    return false;
  }
  std::string host = "127.0.0.1:" + std::to_string(standIn().port);
  // The hosts are set before the start job below creates the connection.
  setHost(ctx, "Cloud_storageApiHost", host);
  setHost(ctx, "Cloud_storageContentHost", host);
  Job start;
  runSoft(
      [](void *data) {
        auto *job = (Job *)data;
        Kelda_Context *c = KeldaTest_context();
        // Fs_initialise takes one registrar, so this one chains two: the cloud file service is
        // registered only if the first registration succeeded.
        auto registrar = [](Kelda_Context *k, int flag) {
          int err = Fs_Systems_registerLegacy(k, flag);
          return err != 0 ? err : Fs_Systems_registerDropboxFss(k, flag);
        };
        job->err = Fs_initialise(c, registrar);
        if (job->err == 0) job->err = NetMan_configure(Network_slot(c)->netMan);
        if (job->err == 0) job->err = Dropbox_create(c, &connection);
        DropboxConfig *config = nullptr;
        std::string port = std::to_string(standIn().port);
        if (job->err == 0)
          job->err = DropboxConfig_create(connection, "ckey", "csecret", "127.0.0.1", "127.0.0.1", port.c_str(),
                                          nullptr, nullptr, &config);
        if (job->err == 0) job->err = Dropbox_authenticateToken(connection, "acctok", "accsecret", config);
        DropboxConfig_destroy(&config);
        // The raw reply, for the floor.
        StringMap *map = nullptr;
        if (job->err == 0)
          job->err = DropboxClient_metadata(connection->client, "", "/big", 10000, nullptr, 1, 0, nullptr, &map);
        const char *raw = map != nullptr ? (const char *)StringMap_get(map, "RESULT") : nullptr;
        // The assignment copies the text, which has to happen before the map holding it is
        // destroyed.
        if (raw != nullptr) job->reply = raw;
        StringMap_destroy(&map);
        job->done = true;
      },
      &start, &start.done);
  // An empty reply counts as a failure even without an error, since the floor would have nothing
  // to parse.
  if (start.err != 0 || start.reply.empty()) {
    fprintf(stderr, "cloud listing: start failed (%d, reply of %zu bytes)\n", start.err, start.reply.size());
    return false;
  }
  replyText() = start.reply;
  state = 1;
  return true;
}

void list(void *data) {
  auto *job = (Job *)data;
  DropboxEntry *entry = nullptr;
  job->err = Dropbox_metadata(connection, "", "/big", 10000, nullptr, 1, &entry);
  // Sampled after the call returns and before the entry is destroyed, so the listing's own records
  // are included.
  unsigned long now = (unsigned long)Pal_Mem_Test_allocatedBytes();
  if (now > job->peak) job->peak = now;
  if (job->err == 0 && entry != nullptr && entry->contents != nullptr)
    job->entries = ArrayListStruct_size(entry->contents);
  DropboxEntry_destroy(&entry);
  job->done = true;
}

void BM_CloudListing(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("the stand-in service or the engine's network could not start");
    return;
  }
  // The base is taken after start-up, so what the engine and connection already hold is left out.
  unsigned long base = (unsigned long)Pal_Mem_Test_allocatedBytes(), peak = 0;
  for (auto _ : state) {
    Job job;
    runSoft(list, &job, &job.done);
    if (job.err != 0 || job.entries != 10000) {
      state.SkipWithError("listing failed");
      return;
    }
    peak = std::max(peak, job.peak);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * 10000));
  // The values are unsigned, so base is capped at peak: a peak of 5 against a base of 8 gives 5 -
  // 5 = 0 instead of wrapping round.
  state.counters["peakMiB"] = (double)(peak - std::min(peak, base)) / (1 << 20);
  state.counters["replyMiB"] = (double)replyText().size() / (1 << 20);
}
BENCHMARK(BM_CloudListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListingParseAlone(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("no reply");
    return;
  }
  JSONParser *parser = nullptr;
  JSONParser_create(&parser);
  // Starting peak at base keeps the difference below from going under zero.
  unsigned long base = (unsigned long)Pal_Mem_Test_allocatedBytes(), peak = base;
  for (auto _ : state) {
    StringMap *map = nullptr;
    if (JSONParser_parse(parser, replyText().c_str(), &map) != 0) {
      state.SkipWithError("parse failed");
      break;
    }
    // Sampled while the parsed map is still held.
    peak = std::max(peak, (unsigned long)Pal_Mem_Test_allocatedBytes());
    StringMap_destroy(&map);
  }
  JSONParser_destroy(&parser);
  state.SetItemsProcessed((int64_t)(state.iterations() * 10000));
  state.counters["peakMiB"] = (double)(peak - base) / (1 << 20);
}
BENCHMARK(BM_ListingParseAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
