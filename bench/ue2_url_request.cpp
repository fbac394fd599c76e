// A 10 MB body from a loopback HTTP server through an application's URL
// request (UE2Url_request: the URL engine's request object collecting the
// body, its progress reported to the application's handler on the UE2
// command thread) beside File_open and File_read of the same URL on a soft
// thread (the file API the request is built on). The ratio of the two
// times is the cost of the application API; the peak of engine bytes while
// each runs is reported as a counter.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/network/netman.h"
#include "libraries/network/network_slot.h"
#include "libraries/network/tcp.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ue2/ue2_url.h"
#include "ui/component/url_engine.h"

namespace {

// Both benchmarks bring up the engine and the server before their timed loops, and each is started
// once per process. Work for an engine thread goes through runSoft, which keeps the scheduler
// turning until the job sets an atomic flag. The job's data lives on the caller's stack, so that
// flag has to be the last thing the job touches. Total is 10 x 1,048,576 = 10,485,760 bytes, and a
// fetch or read that brings any other count ends the benchmark with an error.
const size_t Total = 10u << 20;

// Answers every request with the same 10 MB body.
struct Server {
  int fd = -1, port = 0;
  std::string answer;
  Server() {
    std::string body(Total, '\0');
    // The fixed seed gives the same body in each run. The upper bits are used because the low bits
    // of such a generator repeat quickly. The first step gives x = 1103527590, x >> 16 = 16838,
    // and 16838 % 18 = 8, so the body begins with "i".
    uint32_t x = 1;
    for (size_t i = 0; i < Total; i++) {
      x = x * 1103515245u + 12345u;
      body[i] = (char)("abcdefghij klmnop\n"[(x >> 16) % 18]);
    }
    answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(Total) +
             "\r\n\r\n" + body;
    // The answer is complete and the socket is listening before the accept thread starts, because
    // the serving threads read both without a lock.
    fd = listenLoopback(&port);
    std::thread([this] {
      for (;;) {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        std::thread([this, c] { serve(c); }).detach();
      }
    }).detach();
  }
  // Serves one connection for as long as the client keeps it open, answering one request after
  // another. A request is taken to end at its blank line, so one with a body would not be
  // understood.
  void serve(int c) {
    std::string request;
    char buf[4096];
    for (;;) {
      size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos) {
        // Removes just the answered request. Bytes of a following one that have already arrived
        // stay in the buffer and are looked at before the next recv.
        request.erase(0, end + 4);
        for (size_t sent = 0; sent < answer.size();) {
          // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
          // by the client into an error return, where SIGPIPE would end the whole process.
          ssize_t n = send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) {
            close(c);
            return;
          }
          sent += (size_t)n;
        }
        continue;
      }
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, (size_t)n);
    }
    close(c);
  }
};

Server &server() {
  static Server s;
  return s;
}

std::string url() { return "http://127.0.0.1:" + std::to_string(server().port) + "/body"; }

// Set by engineUp, which must therefore run before runSoft or any job that uses it.
Kelda_Context *ctx;

// Runs fn on an engine thread and returns when *done is true. The thread is detached, so the flag
// is the sole sign that it has finished: an fn that returned without setting it would leave this
// loop running for ever.
void runSoft(void (*fn)(void *), void *data, std::atomic<bool> *done) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(ctx, &t, 5, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  while (!*done) {
    KeldaTest_runSchedulerToIdle();
    std::this_thread::yield();
  }
}

// The network, the UE2 command thread, the component manager with the
// application manager and the URL engine, one client and one application.
struct Engine {
  // 0 means not yet tried. A failed start stays at -1 and is not tried again, so the later
  // benchmark is skipped as well.
  int state = 0; // 1 up, -1 failed
  IComponentMgrClass *components = nullptr;
  IApplicationMgrClass *manager = nullptr;
  IUrlEngineClass *urlEngine = nullptr;
  UE2ClientContext *client = nullptr;
  UE2Application *app = nullptr;
};

Engine &engineUp() {
  static Engine e;
  if (e.state != 0) return e;
  // Marked as failed in advance, so that the early return below needs no handling of its own.
  e.state = -1;
  ctx = KeldaTest_context();
  if (KeldaTest_startSoftThreads() != 0 || Tcp_initialise(ctx) != 0 || VTableManager_initialise(ctx) != 0) return e;
  struct Start {
    Engine *e;
    int err = -1;
    std::atomic<bool> done{false};
  } start{&e};
  runSoft(
      [](void *data) {
        Start *s = (Start *)data;
        Engine *e = s->e;
        // Each step runs only while err is 0, so the first failure is kept and the later steps are
        // passed over.
        s->err = Fs_initialise(ctx, Fs_Systems_registerLegacy);
        if (s->err == 0) s->err = NetMan_configure(Network_slot(ctx)->netMan);
        if (s->err == 0) s->err = UE2Event_initialise(ctx);
        if (s->err == 0) s->err = ComponentManager_create(ctx, 0, &e->components);
        if (s->err == 0) s->err = ApplicationManager_create(ctx, &e->manager);
        if (s->err == 0) s->err = UrlEngine_create(ctx, &e->urlEngine);
        if (s->err == 0) {
          Comp_lock(ctx);
          // Success is told in different ways here: a null result from the registrations and
          // UE2Application_create, 1 from UE2Client_initialiseLocal, 0 from the steps above. All
          // are folded into err.
          if (ComponentManager_registerComponent(e->components, &e->manager->base) != nullptr ||
              ComponentManager_registerComponent(e->components, &e->urlEngine->base) != nullptr)
            s->err = 1;
          Comp_unlock(ctx);
        }
        if (s->err == 0) e->client = UE2Client_initialise();
        if (s->err == 0 && (e->client == nullptr ||
                            UE2Client_initialiseLocal(ctx, e->components, e->client, nullptr, nullptr, nullptr,
                                                      nullptr) != 1))
          s->err = 1;
        if (s->err == 0 && UE2Application_create(e->client, "bench", 31, &e->app) != nullptr) s->err = 1;
        s->done = true;
      },
      &start, &start.done);
  if (start.err == 0) e.state = 1;
  return e;
}

// Raises the peak to the present byte count if that is higher. A failed exchange reloads was, so
// with now = 50 and was = 40, another thread storing 60 ends the loop and 60 stands.
unsigned long sample(std::atomic<unsigned long> *peak) {
  unsigned long now = (unsigned long)Pal_Mem_Test_allocatedBytes();
  unsigned long was = peak->load();
  while (now > was && !peak->compare_exchange_weak(was, now)) {
  }
  return now;
}

/* ---- through the application's URL request ---- */

struct Fetch {
  UE2UrlRequest *request = nullptr;
  std::atomic<int32_t> status{0};
  std::atomic<int32_t> received{0};
  std::atomic<unsigned long> peak{0};
  std::atomic<bool> started{false};
  std::atomic<bool> destroyed{false};
};

void onProgress(uintptr_t, uintptr_t, uintptr_t status, uintptr_t, uintptr_t, uintptr_t received, void *data) {
  Fetch *f = (Fetch *)data;
  sample(&f->peak);
  f->received = (int32_t)received;
  // Stored after received, because the benchmark reads the count as soon as it sees the Ended bit
  // here.
  f->status = (int32_t)status;
}

void startFetch(void *data) {
  Fetch *f = (Fetch *)data;
  UE2Url *u = nullptr;
  if (UE2Url_create(engineUp().app, url().c_str(), &u) == nullptr) {
    // Held so that no step of a quick fetch comes before the handler.
    Comp_lock(ctx);
    UE2Url_request(u, onProgress, f, &f->request);
    Comp_unlock(ctx);
    UE2Url_destroy(u);
  }
  // Without a request no handler will ever report an end, so it is set here. Otherwise the
  // benchmark would wait for ever; the Failed bit makes it report a short fetch.
  if (f->request == nullptr) f->status = IUrlRequest_Ended | IUrlRequest_Failed;
  f->started = true;
}

void endFetch(void *data) {
  Fetch *f = (Fetch *)data;
  UE2UrlRequest_destroy(f->request);
  f->destroyed = true;
}

void BM_UE2UrlRequest(benchmark::State &state) {
  if (engineUp().state != 1) {
    state.SkipWithError("the engine's network and UE2 client could not start");
    return;
  }
  // Called for its effect, so that building the body is not timed.
  server();
  unsigned long base = (unsigned long)Pal_Mem_Test_allocatedBytes(), peak = 0;
  for (auto _ : state) {
    Fetch f;
    runSoft(startFetch, &f, &f.started);
    while (!(f.status & IUrlRequest_Ended)) {
      KeldaTest_runSchedulerToIdle();
      std::this_thread::yield();
    }
    bool whole = !(f.status & IUrlRequest_Failed) && (size_t)f.received == Total;
    peak = std::max(peak, f.peak.load());
    // The request holds a pointer to f as its handler's data, so it is destroyed before f goes out
    // of scope, and before the early return for a short fetch.
    runSoft(endFetch, &f, &f.destroyed);
    if (!whole) {
      state.SkipWithError("short fetch");
      return;
    }
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * Total));
  // The subtraction is unsigned; taking the smaller of peak and base gives 0 where the peak lies
  // below the base, not a huge wrapped number.
  state.counters["peakMiB"] = (double)(peak - std::min(peak, base)) / (1 << 20);
}
// The transfer happens on other threads, so elapsed time is measured, not the CPU time of the
// benchmark's thread.
BENCHMARK(BM_UE2UrlRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

/* ---- through the file API ---- */

struct Job {
  size_t received = 0;
  std::atomic<unsigned long> peak{0};
  int err = 0;
  std::atomic<bool> done{false};
};

// Reads to the end, counting the bytes without looking at them. A failed open skips the loop and
// leaves its error in job->err for the benchmark to check.
void fileRead(void *data) {
  Job *job = (Job *)data;
  Url *u = Url_createFromUtf8(url().c_str());
  File *file = nullptr;
  job->err = File_open(u, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(u);
  while (job->err == 0) {
    const unsigned char *bytes = nullptr;
    size_t n = 0;
    job->err = File_read(file, 4096, &bytes, &n);
    if (job->err != 0) break;
    // Tells the file that the n bytes lent by File_read are finished with. This is done for the
    // empty read at the end too, before the loop is left.
    File_readDone(file, n);
    job->received += n;
    sample(&job->peak);
    if (n == 0) break;
  }
  File_close(file);
  job->done = true;
}

void BM_FileRead(benchmark::State &state) {
  if (engineUp().state != 1) {
    state.SkipWithError("the engine's network could not start");
    return;
  }
  server();
  unsigned long base = (unsigned long)Pal_Mem_Test_allocatedBytes(), peak = 0;
  for (auto _ : state) {
    Job job;
    runSoft(fileRead, &job, &job.done);
    if (job.err != 0 || job.received != Total) {
      state.SkipWithError("short read");
      return;
    }
    peak = std::max(peak, job.peak.load());
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * Total));
  state.counters["peakMiB"] = (double)(peak - std::min(peak, base)) / (1 << 20);
}
BENCHMARK(BM_FileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
