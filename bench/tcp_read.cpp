// Reading 50 MB from a loopback server through the engine's TCP layer
// (Tcp_readSome on a soft thread, each read handed to the host's TCP
// service and waited on) beside a plain recv loop on the same kind of
// server: the floor.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/network/tcp.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

// 52,428,800 bytes. The server, the short-read check and the throughput figures all use this one
// value.
const long Total = 50L << 20;

// A server that sends Total bytes to the first client and closes.
struct Server {
  int fd = -1, port = 0;
  std::thread thread;
  // The port is left at 0 so the system picks a free one, which getsockname reads back. Listening
  // starts before the thread does, so a client may connect before accept is reached.
  bool start() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, (sockaddr *)&a, &len) != 0)
      return false;
    port = ntohs(a.sin_port);
    thread = std::thread([this] {
      int c = accept(fd, nullptr, nullptr);
      std::string block(1 << 16, 'x');
      for (long sent = 0; c >= 0 && sent < Total;) {
        // send may take less than it is given, so the count goes up by n, and the minimum keeps
        // the last block from passing Total. MSG_NOSIGNAL turns a client that has gone away into
        // an error return instead of a SIGPIPE.
        ssize_t n = send(c, block.data(), (size_t)std::min<long>((long)block.size(), Total - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      // Closing ends the stream, which both readers take as the end of the data.
      if (c >= 0) close(c);
    });
    return true;
  }
  ~Server() {
    // The thread uses fd and this object, so it is joined before either goes.
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
  }
};

struct Job {
  int port, size;
  long received;
  int err;
  std::atomic<bool> done;
};

void readAll(void *data) {
  Job *job = (Job *)data;
  Kelda_Context *ctx = KeldaTest_context();
  TcpConnection *c = nullptr;
  job->err = Tcp_createConnection(ctx, "127.0.0.1", job->port, 0, &c);
  std::string buffer((size_t)job->size, 0);
  while (job->err == 0) {
    // n carries the buffer size in and the byte count out, so it is set again before every read.
    int n = job->size;
    job->err = Tcp_readSome(c, buffer.data(), &n);
    if (job->err != 0 || n == 0) break;
    job->received += n;
  }
  if (c != nullptr) Tcp_destroyConnection(c);
  // Must be the last use of job: it lives on the benchmark's stack and may be gone once done is
  // seen.
  job->done = true;
}

// The outcome is kept, so a failed start is not tried again for the next read size.
bool tcpUp() {
  static int state = 0; // 1 up, -1 failed
  if (state == 0) state = KeldaTest_startSoftThreads() == 0 && Tcp_initialise(KeldaTest_context()) == 0 ? 1 : -1;
  return state == 1;
}

void BM_TcpReadSome(benchmark::State &state) {
  if (!tcpUp()) {
    state.SkipWithError("soft threads or TCP could not start");
    return;
  }
  for (auto _ : state) {
    Server server;
    if (!server.start()) {
      state.SkipWithError("no loopback server");
      return;
    }
    Job job = {server.port, (int)state.range(0), 0, 0, {false}};
    Pal_Thread *t = nullptr;
    Pal_Thread_create(KeldaTest_context(), &t, 5, readAll, &job, "reader", 0);
    Pal_Thread_detach(t);
    // An idle scheduler does not mean the reader has finished, as it may be waiting on the host's
    // TCP service, so the scheduler is run again until done is set.
    while (!job.done) {
      KeldaTest_runSchedulerToIdle();
      std::this_thread::yield();
    }
    // Also catches a failed connection or read, since either leaves the count short.
    if (job.received != Total) {
      state.SkipWithError("short read");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * Total);
}
// Read sizes of 4 KiB and 64 KiB, in wall time because much of the work happens on other threads.
BENCHMARK(BM_TcpReadSome)->Arg(4 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Connection set-up and the server's start and join fall inside the timed loop here as in
// BM_TcpReadSome, so the two compare like for like.
void BM_PlainRecv(benchmark::State &state) {
  for (auto _ : state) {
    Server server;
    if (!server.start()) {
      state.SkipWithError("no loopback server");
      return;
    }
    int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)server.port);
    if (connect(c, (sockaddr *)&a, sizeof a) != 0) {
      close(c);
      state.SkipWithError("connect failed");
      return;
    }
    std::string buffer((size_t)state.range(0), 0);
    long received = 0;
    ssize_t n;
    while ((n = recv(c, buffer.data(), buffer.size(), 0)) > 0) received += n;
    close(c);
    benchmark::DoNotOptimize(received);
  }
  state.SetBytesProcessed(state.iterations() * Total);
}
BENCHMARK(BM_PlainRecv)->Arg(4 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
