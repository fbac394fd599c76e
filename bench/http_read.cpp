// 50 MB from a loopback HTTP server through the whole engine road (File_open
// and File_read on a soft thread: the http file service, the network
// manager's fetch thread, the HTTP client, the keep-alive pool and the TCP
// layer) beside libcurl's easy interface fetching the same URLs from the
// same in-program server: plain, chunked and gzip bodies. The engine's
// peak of engine bytes during the read is reported as a counter.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/network/network_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/network/netman.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/network/tcp.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

// Times a 50 MiB body fetched over loopback from a server inside the program, through the engine's
// File calls and through libcurl. server() builds three complete responses on first use, and a
// thread for each connection answers requests with them. The engine side needs engineUp once; then
// runSoft puts engineRead on a soft thread while the calling thread turns the scheduler until the
// Job's done flag is set. Both sides compare the decoded byte count with Total, so a short body
// fails the benchmark instead of looking fast.
const size_t Total = 50u << 20;

std::string makeBody() {
  std::string body(Total, '\0');
  uint32_t x = 1;
  for (size_t i = 0; i < Total; i++) {
    // A linear congruential generator makes the text repeatable. The index comes from the upper
    // bits because the low bits of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    body[i] = (char)("abcdefghij klmnop\n"[(x >> 16) % 18]);
  }
  return body;
}

// Answers every request with the response of its kind: /plain, /chunked, /gzip.
struct Server {
  int fd = -1, port = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::string plain, chunked, gzip;
  Server() {
    std::string body = makeBody();
    plain = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A chunk is its length in hex, the data and a line end: a full one starts with 8000. The body
    // divides evenly into 1600 of them, and the zero-length chunk after the loop ends it.
    for (size_t at = 0; at < body.size(); at += 32768) {
      char line[16];
      size_t n = std::min<size_t>(32768, body.size() - at);
      snprintf(line, sizeof line, "%zx\r\n", n);
      chunked += line + body.substr(at, n) + "\r\n";
    }
    chunked += "0\r\n\r\n";
    std::string z = gzipOf(body);
    // Content-Length counts the compressed bytes, while the benchmarks check the decoded size.
    gzip = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(z.size()) + "\r\n\r\n" + z;
    fd = listenLoopback(&port);
    // The accept thread starts only when the three responses are complete. From then on they are
    // only read, so the connection threads share them without a lock.
    thread = std::thread([this] {
      for (;;) {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0 || stop) return;
        std::thread([this, c] { serve(c); }).detach();
      }
    });
  }
  void serve(int c) {
    std::string request;
    char buf[4096];
    for (;;) {
      // Bytes gather in request until a blank line ends the headers. What follows it stays in the
      // buffer, so a kept connection can bring its next request even in the same recv.
      size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::string line = request.substr(0, request.find("\r\n"));
        request.erase(0, end + 4);
        const std::string &answer = line.find("/chunked") != std::string::npos ? chunked
                                    : line.find("/gzip") != std::string::npos  ? gzip
                                                                               : plain;
        for (size_t sent = 0; sent < answer.size();) {
          // send may take only part of a large answer, so the loop resumes at the count sent.
          // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
          // would end the process.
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
  ~Server() {
    // The order matters: stop is set, shutdown wakes the blocked accept, join waits for that
    // thread, and only then is the descriptor closed, so accept cannot meet a reused number.
    stop = true;
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }
};

Server &server() {
  static Server s;
  return s;
}

struct Job {
  std::string url;
  size_t received = 0;
  unsigned long peak = 0;
  int err = 0;
  std::atomic<bool> done{false};
};

void engineRead(void *data) {
  Job *job = (Job *)data;
  Kelda_Context *ctx = KeldaTest_context();
  Url *url = Url_createFromUtf8(job->url.c_str());
  File *file = nullptr;
  job->err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(url);
  while (job->err == 0) {
    const unsigned char *bytes = nullptr;
    size_t n = 0;
    job->err = File_read(file, 4096, &bytes, &n);
    if (job->err != 0) break;
    File_readDone(file, n);
    job->received += n;
    // Sampled once a read, after File_readDone, so this is the highest sample and a brief rise in
    // between can go unseen.
    unsigned long now = (unsigned long)Pal_Mem_Test_allocatedBytes();
    if (now > job->peak) job->peak = now;
    // A read of zero bytes without an error marks the end of the body.
    if (n == 0) break;
  }
  File_close(file);
  // Must stay the last access to job: the waiting caller may destroy it as soon as the flag is
  // true.
  job->done = true;
}

// Runs fn on a detached soft thread and returns once *done is true. The flag is the only sign of
// completion, so an fn that does not set it on every path leaves this loop turning for good.
void runSoft(void (*fn)(void *), void *data, std::atomic<bool> *done) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(KeldaTest_context(), &t, 5, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  while (!*done) {
    KeldaTest_runSchedulerToIdle();
    std::this_thread::yield();
  }
}

bool engineUp() {
  static int state = 0;
  if (state != 0) return state == 1;
  // Recorded as failed before the attempt, so an early return is remembered and the start is not
  // tried twice.
  state = -1;
  Kelda_Context *ctx = KeldaTest_context();
  if (KeldaTest_startSoftThreads() != 0 || Tcp_initialise(ctx) != 0) return false;
  struct Start {
    int err = -1;
    std::atomic<bool> done{false};
  } start;
  runSoft(
      [](void *data) {
        auto *s = (Start *)data;
        Kelda_Context *c = KeldaTest_context();
        s->err = Fs_initialise(c, Fs_Systems_registerLegacy);
        if (s->err == 0) s->err = NetMan_configure(Network_slot(c)->netMan);
        s->done = true;
      },
      &start, &start.done);
  if (start.err == 0) state = 1;
  return state == 1;
}

const char *const Paths[] = {"/plain", "/chunked", "/gzip"};

void BM_EngineFileRead(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("the engine's network could not start");
    return;
  }
  std::string url = "http://127.0.0.1:" + std::to_string(server().port) + Paths[state.range(0)];
  unsigned long base = (unsigned long)Pal_Mem_Test_allocatedBytes(), peak = 0;
  for (auto _ : state) {
    Job job;
    job.url = url;
    runSoft(engineRead, &job, &job.done);
    if (job.err != 0 || job.received != Total) {
      state.SkipWithError("short read");
      return;
    }
    peak = std::max(peak, job.peak);
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * Total));
  // Memory in use before the first iteration is taken off. The min holds the unsigned difference
  // at zero if the peak lies below that base.
  state.counters["peakMiB"] = (double)(peak - std::min(peak, base)) / (1 << 20);
}
BENCHMARK(BM_EngineFileRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t count(char *, size_t size, size_t n, void *total) {
  *(size_t *)total += size * n;
  // libcurl aborts the transfer if the callback returns anything but the number of bytes offered.
  return size * n;
}

void BM_CurlEasy(benchmark::State &state) {
  std::string url = "http://127.0.0.1:" + std::to_string(server().port) + Paths[state.range(0)];
  // One handle serves all iterations, so libcurl can keep its connection open between them.
  CURL *curl = curl_easy_init();
  for (auto _ : state) {
    size_t total = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, count);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    // libcurl asks for gzip and decodes it, so total counts decoded bytes for /gzip as well.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    if (curl_easy_perform(curl) != CURLE_OK || total != Total) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed((int64_t)(state.iterations() * Total));
}
BENCHMARK(BM_CurlEasy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
