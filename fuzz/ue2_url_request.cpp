// A server's reply through the URL request object: the input is what a
// loopback server of this program answers to the request's fetch (the
// whole engine road: the http file service, the network manager, the HTTP
// client and the TCP layer), and the request is then read as an
// application reads it: response code, status text, body (plain and
// counted) and headers asked by name and by index, then cancelled.
//
// The fetch writes its request before it reads, and a function-based
// connection takes no writes, so the reply comes from a real socket on
// 127.0.0.1 that this program opens and closes itself. Redirects are
// never followed (auto redirect off), and a connection to any address off
// the loopback range is refused here and counted.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/network/netman.h"
#include "libraries/network/tcp.h"
#include "libraries/network/tcp_cache.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/iunknown.h"
#include "ui/component/url_engine.h"
#include "libraries/network/network_slot.h"

std::atomic<int> refusedConnects{0};

// Every connect of the process: loopback only.
extern "C" int connect(int fd, const struct sockaddr *address, socklen_t length) {
  bool loopback = false;
  if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in))
    loopback = (ntohl(((const sockaddr_in *)address)->sin_addr.s_addr) >> 24) == 127;
  else if (address != nullptr && address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6))
    loopback = IN6_IS_ADDR_LOOPBACK(&((const sockaddr_in6 *)address)->sin6_addr);
  else if (address != nullptr && address->sa_family == AF_UNIX)
    loopback = true;
  if (!loopback) {
    if (refusedConnects++ == 0) fprintf(stderr, "ue2_url_request: a connection off loopback was refused\n");
    errno = ENETUNREACH;
    return -1;
  }
  return (int)syscall(SYS_connect, fd, address, length);
}

namespace {

// The loopback server: each connection, on a thread of its own, reads one
// request head and gets the current reply, then the connection is closed.
// A connection that sends no head is given up after a few seconds.
struct Server {
  int fd = -1, port = 0;
  std::mutex lock;
  std::string reply;
  std::thread thread;
  Server() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 16) != 0) return;
    getsockname(fd, (sockaddr *)&a, &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] {
      for (;;) {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        timeval limit = {5, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::thread([this, c] { serve(c); }).detach();
      }
    });
    thread.detach();
  }
  void serve(int c) {
    std::string head;
    char buf[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 16)) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, (size_t)n);
    }
    std::string answer;
    {
      std::lock_guard<std::mutex> g(lock);
      answer = reply;
    }
    for (size_t sent = 0; sent < answer.size();) {
      ssize_t n = send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += (size_t)n;
    }
    shutdown(c, SHUT_RDWR);
    close(c);
  }
};

Server *server;
Kelda_Context *ctx;

void runSoft(void (*fn)(void *), void *data, std::atomic<bool> *done) {
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(ctx, &t, 5, fn, data, "fuzz", 0) != 0) {
    fn(data); // no thread: nothing to wait for either
    return;
  }
  Pal_Thread_detach(t);
  while (!*done) {
    KeldaTest_runSchedulerToIdle();
    std::this_thread::yield();
  }
}

struct Run {
  std::string url;
  IUrlRequestClass *request = nullptr;
  IUnknownSink *sink = nullptr;
  std::atomic<bool> ended{false};
  std::atomic<bool> done{false};
  int32_t lastStatus = 0;
};

uintptr_t onStatus(IControlEventClass *sink, int32_t status, int32_t, int32_t, int32_t) {
  Run *run = (Run *)((IUnknownSink *)sink)->owner;
  run->lastStatus = status;
  if (status & IUrlRequest_Ended) run->ended = true;
  return 0;
}

// Makes the request and registers the sink before any step can report.
void startRequest(void *data) {
  Run *run = (Run *)data;
  Url *url = Url_createFromUtf8(run->url.c_str());
  run->sink = IUnknownSink_new(ctx, sizeof(IUnknownSink), 0x10F7020, 4, nullptr, nullptr, 0);
  if (url != nullptr && run->sink != nullptr) {
    run->sink->owner = (IUnknownBaseClass *)run;
    ((void **)run->sink->base.methodTable)[3] = (void *)onStatus;
    run->sink->base.methodTable->addRef = IUnknownBaseClass_addRef;
    run->sink->base.methodTable->release = IUnknownBaseClass_release;
    Comp_lock(ctx);
    run->request = IUrlRequestClass_create(ctx, url, 0, 30000);
    if (run->request != nullptr) run->request->table.registerForEvents(run->request, &run->sink->base, 1);
    // Ended before the sink came: the request says so itself.
    if (run->request == nullptr || (run->request->state & IUrlRequest_Finished)) run->ended = true;
    Comp_unlock(ctx);
  } else {
    run->ended = true;
  }
  Url_destroy(url);
  run->done = true;
}

size_t touch(char *text) {
  size_t n = text != nullptr ? strlen(text) : 0;
  Pal_Mem_free(text);
  return n;
}

// Reads everything an application can, then cancels and lets go.
void readRequest(void *data) {
  Run *run = (Run *)data;
  IUrlRequestClass *r = run->request;
  Comp_lock(ctx);
  if (r != nullptr) {
    IUrlRequest_Methods *m = &r->table;
    (void)m->getResponse(r);
    touch(m->getResponseString(r));
    char *body = m->getResponseData(r);
    size_t length = 0;
    char *counted = nullptr;
    IUnknown_release(m->getCountedResponseData(r, &length, &counted));
    if (body != nullptr && counted != nullptr && (length != r->received || memcmp(body, counted, length) != 0))
      __builtin_trap(); // the two copies of one body differ
    Pal_Mem_free(body);
    Pal_Mem_free(counted);
    static const char *const Names[] = {"Content-Type: ", "Set-Cookie: ", "Location:", "content-length: ", "X"};
    for (const char *name : Names)
      for (int32_t index = -1; index < 3; index++) touch(m->getResponseHeader(r, name, index));
    // By index alone: every line answers the empty name.
    for (int32_t index = 0; index < 64; index++) {
      char *line = m->getResponseHeader(r, "", index);
      if (line == nullptr) break;
      touch(line);
    }
    File *file = nullptr;
    m->cancel(r, &file);
    File_close(file);
    m->registerForEvents(r, &run->sink->base, 0);
    IUnknown_release(&r->base);
  }
  if (run->sink != nullptr) IUnknownBaseClass_release(&run->sink->base);
  Comp_unlock(ctx);
  TcpCache_expireIdle(ctx);
  run->done = true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  ctx = KeldaTest_context();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err == 0) err = Tcp_initialise(ctx);
  if (err == 0) err = VTableManager_initialise(ctx);
  if (err == 0) err = Comp_initialise(ctx);
  if (err != 0) return err;
  struct Start {
    int err = -1;
    std::atomic<bool> done{false};
  } start;
  runSoft(
      [](void *data) {
        Start *s = (Start *)data;
        s->err = Fs_initialise(ctx, Fs_Systems_registerLegacy);
        if (s->err == 0) s->err = NetMan_configure(Network_slot(ctx)->netMan);
        s->done = true;
      },
      &start, &start.done);
  if (start.err != 0) return start.err;
  server = new Server();
  return server->port != 0 ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  {
    std::lock_guard<std::mutex> g(server->lock);
    server->reply.assign((const char *)data, size);
  }
  Run run;
  run.url = "http://127.0.0.1:" + std::to_string(server->port) + "/fuzz/doc?x=1";
  runSoft(startRequest, &run, &run.done);
  while (!run.ended) {
    KeldaTest_runSchedulerToIdle();
    std::this_thread::yield();
  }
  run.done = false;
  runSoft(readRequest, &run, &run.done);
  return 0;
}
