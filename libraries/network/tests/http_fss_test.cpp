// The http file service end to end: File_open of loopback URLs through the
// network manager's fetch threads, the HTTP client and the keep-alive pool.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/files/file.h"
#include "libraries/files/files_slot.h"
#include "libraries/network/network_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/network/netman.h"
#include "libraries/network/http_veneer.h"
#include "libraries/network/multipart.h"
#include "libraries/network/redirect_policy.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/network/network_fss.h"
#include "libraries/network/server_db.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/platform/thread/pal_thread_model.h"
#include "libraries/files/cache/cache_fss.h"

namespace {

class HttpFssTest : public SoftThreads {
 protected:
  void SetUp() override {
    SoftThreads::SetUp();
    ASSERT_EQ(Tcp_initialise(ctx), 0);
    savedProperties = ctx->properties;
    savedFs = Files_slot(ctx)->fileSystem;
    Files_slot(ctx)->fileSystem = nullptr;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"httpfsstest");
    ASSERT_NE(ctx->properties, nullptr);
    go([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_NE(Network_slot(ctx)->netMan, nullptr);
      ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
    });
  }
  void TearDown() override {
    go([this] { Fs_finalise(ctx, Fs_Systems_registerLegacy); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Pal_Thread_threadsExist(s) && std::chrono::steady_clock::now() < deadline) enter();
    Files_slot(ctx)->fileSystem = savedFs;
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = savedProperties;
    Tcp_finalise(ctx);
    EXPECT_EQ(Tablet_Tcp_waitForConnectionsClosed(30000), 1);
    SoftThreads::TearDown();
  }
  // Runs body on a soft thread of the priority until it returns (the fetch
  // threads stay).
  void go(std::function<void()> body, unsigned priority = 5) {
    job = std::move(body);
    done = false;
    Pal_Thread *t = spawn(priority, [](void *data) {
      auto *self = (HttpFssTest *)data;
      self->job();
      self->done = true;
    }, this);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(Pal_Thread_detach(t), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    ASSERT_TRUE(done);
  }
  struct Read {
    int openErr = -1;
    int err = -1;
    int status = 0;
    std::string body;
  };
  // File_open, File_read to the end, the status, File_close.
  Read readUrl(const std::string &text, uint32_t mode = File_Mode_Read) {
    Read r;
    go([&] {
      Url *url = Url_createFromUtf8(text.c_str());
      File *file = nullptr;
      r.openErr = File_open(url, mode, &file, nullptr, ctx);
      Url_destroy(url);
      if (r.openErr != 0) return;
      r.err = readToEnd(file, &r.body);
      void *value = nullptr;
      if (File_getInfo(file, File_Info_HttpStatus, &value) == 0) r.status = *(int *)value;
      EXPECT_EQ(File_close(file), 0);
    });
    return r;
  }
  // File_read to the end (or the first error) into body.
  static int readToEnd(File *file, std::string *body) {
    for (;;) {
      const unsigned char *data = nullptr;
      size_t n = 0;
      int err = File_read(file, 4096, &data, &n);
      if (err != 0) return err;
      body->append((const char *)data, n);
      File_readDone(file, n);
      if (n == 0) return 0;
    }
  }
  std::function<void()> job;
  std::atomic<bool> done{false};
  Pal_Properties *savedProperties = nullptr;
  Fs *savedFs = nullptr;
};

std::string chunked(const std::string &body) {
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunksOf(body, 5000);
}

// The fetch threads: none while nothing is fetched, the configured number
// from the first fetch on.
TEST_F(HttpFssTest, TheFetchThreadsStartWithTheFirstFetch) {
  auto fetchThreads = [this] {
    int n = 0;
    for (Pal_Thread *t = s->allThreads; t != nullptr; t = t->allNext)
      if (t->name != nullptr && strcmp(t->name, "NetMan") == 0) n++;
    return n;
  };
  go([&] {
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_maxSockets", 2, 0);
    ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
  });
  EXPECT_EQ(fetchThreads(), 0);
  ScriptServer server([](const std::string &, int, int) { return reply(ok("here")); });
  EXPECT_EQ(readUrl(server.url("/a")).body, "here");
  EXPECT_EQ(fetchThreads(), 2);
  EXPECT_EQ(readUrl(server.url("/b")).body, "here");
  EXPECT_EQ(fetchThreads(), 2);
}

TEST_F(HttpFssTest, FileOpenReadsBodiesRedirectsAndStatus) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)('A' + i % 23);
  ScriptServer server([&](const std::string &request, int, int) {
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    if (path == "/big") return reply(chunked(big));
    if (path == "/old") return reply("HTTP/1.1 301 Moved\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n");
    if (path == "/new") return reply(ok("moved here"));
    return reply("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing");
  });
  Read r = readUrl(server.url("/big"));
  EXPECT_EQ(r.openErr, 0);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body == big);
  r = readUrl(server.url("/old"));
  EXPECT_EQ(r.body, "moved here");
  EXPECT_EQ(r.status, 200);
  r = readUrl(server.url("/gone"));
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "missing");
  // A refused port ends the read with the TCP layer's code.
  int closedPort = 0;
  {
    ScriptServer gone([](const std::string &, int, int) { return reply(""); });
    closedPort = gone.port;
  }
  r = readUrl("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
  EXPECT_EQ(r.openErr, 0);
  EXPECT_NE(r.err, 0);
}

TEST_F(HttpFssTest, OfflineShutdownAndReenable) {
  ScriptServer server([](const std::string &, int, int) { return reply(ok("up")); });
  // A host that cannot bring the network up fails the open before any
  // connection is tried.
  Tablet_Tcp_setNetworkReady(0);
  EXPECT_EQ(readUrl(server.url("/a")).openErr, Tcp_Err_Prepare);
  Tablet_Tcp_setNetworkReady(1);
  EXPECT_EQ(server.accepted(), 0);
  go([&] { Fs_HttpFss_setOfflineMode(ctx, 1); });
  EXPECT_EQ(readUrl(server.url("/a")).openErr, 827);
  go([&] { Fs_HttpFss_setOfflineMode(ctx, 0); });
  go([&] { Fs_HttpFss_shutdownWorkers(ctx); });
  EXPECT_EQ(readUrl(server.url("/a")).openErr, NetMan_Err_Stopped);
  go([&] { Fs_HttpFss_reenableLoading(ctx); });
  EXPECT_EQ(readUrl(server.url("/a")).body, "up");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpFssTest, ListingsGiveTheLinksOfThePage) {
  std::string page = "<html><body><a href=\"?C=N;O=D\">Name</a> <A HREF=\"?C=M;O=A\">Date</A>\n";
  for (int i = 0; i < 40; i++) page += "<a href=\"file" + std::to_string(i) + ".doc\">file</a>" + std::string(i * 7, ' ') + "\n";
  page += "<a href=\"\">empty</a><A HREF=\"last/\">last</A></body></html>";
  ScriptServer server([&](const std::string &, int, int) { return reply(ok(page)); });
  std::vector<std::string> names;
  go([&] {
    Url *url = Url_createFromUtf8(server.url("/dir/").c_str());
    File *file = nullptr;
    ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
    Url_destroy(url);
    for (int i = 0; i < 100; i++) {
      const uint16_t *name = nullptr;
      ASSERT_EQ(HttpFss_enumerateDirectory(file, &name), 0);
      if (name == nullptr) break;
      std::string s;
      for (const uint16_t *p = name; *p != 0; p++) s += (char)*p;
      names.push_back(s);
    }
    File_close(file);
  });
  ASSERT_EQ(names.size(), 41u);
  EXPECT_EQ(names[0], "file0.doc");
  EXPECT_EQ(names[39], "file39.doc");
  EXPECT_EQ(names[40], "last/");
}

TEST_F(HttpFssTest, ASlowReaderKeepsTheBodyOutOfMemory) {
  const size_t size = 50u << 20;
  std::string big(size, 'z');
  for (size_t i = 0; i < size; i += 4093) big[i] = (char)(i / 4093);
  ScriptServer server([&](const std::string &, int, int) { return reply(ok(big)); });
  size_t total = 0, peak = 0;
  bool same = true;
  go([&] {
    Url *url = Url_createFromUtf8(server.url("/big").c_str());
    File *file = nullptr;
    ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
    Url_destroy(url);
    for (;;) {
      const unsigned char *data = nullptr;
      size_t n = 0;
      ASSERT_EQ(File_read(file, 4096, &data, &n), 0);
      same = same && memcmp(data, big.data() + total, n) == 0;
      total += n;
      File_readDone(file, n);
      Pal_Thread_yield(ctx);
      if (n == 0) break;
    }
    size_t unread = 0;
    NetMan_bufferUse(HttpFss_fetchOf(file), &unread, &peak);
    File_close(file);
  });
  EXPECT_EQ(total, size);
  EXPECT_TRUE(same);
  EXPECT_LE(peak, (size_t)NetMan_UnreadLimit + 4096);
}

TEST_F(HttpFssTest, AClosedFileIsDrainedOnlyWhenThatIsCheap) {
  std::string big(1 << 20, 'b');
  ScriptServer server([&](const std::string &request, int, int) {
    return reply(ok(request.find("/small") != std::string::npos ? std::string(1000, 's') : big));
  });
  auto readSomeAndClose = [&](const std::string &path) {
    go([&] {
      Url *url = Url_createFromUtf8(server.url(path).c_str());
      File *file = nullptr;
      ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(url);
      const unsigned char *data = nullptr;
      size_t n = 0;
      ASSERT_EQ(File_read(file, 10, &data, &n), 0);
      File_readDone(file, n);
      File_close(file);
    });
  };
  // The small rest is read to the end and its connection kept.
  readSomeAndClose("/small");
  EXPECT_EQ(readUrl(server.url("/small")).body.size(), 1000u);
  EXPECT_EQ(server.accepted(), 1);
  // A large rest is abandoned with its connection.
  readSomeAndClose("/big");
  EXPECT_EQ(readUrl(server.url("/small")).body.size(), 1000u);
  EXPECT_EQ(server.accepted(), 2);
}

TEST_F(HttpFssTest, SuggestedFileNamesLoseTheirFolders) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"report.doc", u"report.doc"}, {u"../../etc/passwd", u"passwd"}, {u"a\\b\\c.txt", u"c.txt"},
               {u"..", u""}, {u"x\u0001y\u007Fz", u"xyz"}, {u"dir/", u""}};
  for (const Case &c : cases) {
    uint16_t *out = HttpFss_safeFileName((const uint16_t *)c.in.c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(std::u16string((const char16_t *)out) == c.out);
    Pal_Mem_free(out);
  }
}

struct Events {
  std::vector<int> kinds;
  std::vector<int> newContent;
  std::vector<int> privateData;
  std::vector<std::string> redirects;
  std::string body;
  int error = 0;
  Pal_Thread_Semaphore *finished = nullptr;
};

int recordEvent(void *, int event, void *data, HttpFss_FetchEvent *record) {
  auto *e = (Events *)data;
  e->kinds.push_back(event);
  if (event == HttpFss_Event_ResponseStart) {
    e->newContent.push_back(record->newContent);
    e->privateData.push_back(record->privateData);
    if (record->redirectTarget != nullptr) {
      char *t = Url_toUtf8String(record->redirectTarget, Url_Path);
      e->redirects.push_back(t);
      Pal_Mem_free(t);
    }
  }
  if (event == HttpFss_Event_Data) e->body.append((const char *)record->data, record->count);
  if (event == HttpFss_Event_Error) e->error = record->error;
  if (event == HttpFss_Event_Complete || event == HttpFss_Event_Error) Pal_Thread_semaphoreSignal(e->finished);
  return 1;
}

TEST_F(HttpFssTest, AsynchronousFetchesReportEachStep) {
  ScriptServer server([](const std::string &request, int, int) {
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    if (path == "/etag" && request.find("If-None-Match: \"v1\"") != std::string::npos)
      return reply("HTTP/1.1 304 Not Modified\r\n\r\n");
    if (path == "/from") return reply("HTTP/1.1 302 Found\r\nLocation: /to\r\nContent-Length: 0\r\n\r\n");
    if (path == "/private") return reply(ok("p", "Cache-Control: private, max-age=60\r\n"));
    if (path == "/auth") {
      if (request.find("Authorization: Basic") == std::string::npos)
        return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n");
      return reply(ok("a"));
    }
    return reply(ok("body of " + path, "ETag: \"v1\"\r\n"));
  });
  auto fetch = [&](const std::string &url, const char *tag) {
    Events e;
    go([&] {
      Pal_Thread_Semaphore finished;
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 1), 0);
      e.finished = &finished;
      Url *u = Url_createFromUtf8(url.c_str());
      File *file = nullptr;
      ASSERT_EQ(HttpFss_openAsync(ctx, u, 0, 1, 31, recordEvent, &e, tag != nullptr ? 1 : 0xFFFFFFFFu, tag, nullptr,
                                  &file),
                0);
      Url_destroy(u);
      Pal_Thread_semaphoreWait(&finished);
      File_close(file);
      Pal_Thread_semaphoreDestroy(&finished);
    });
    return e;
  };
  Events plain = fetch(server.url("/doc"), nullptr);
  EXPECT_EQ(plain.body, "body of /doc");
  ASSERT_GE(plain.kinds.size(), 3u);
  EXPECT_EQ(plain.kinds.front(), HttpFss_Event_ResponseStart);
  EXPECT_EQ(plain.kinds.back(), HttpFss_Event_Complete);
  EXPECT_EQ(plain.newContent, std::vector<int>{1});
  EXPECT_EQ(plain.privateData, std::vector<int>{0});

  Events revalidated = fetch(server.url("/etag"), "\"v1\"");
  EXPECT_EQ(revalidated.newContent, std::vector<int>{0});
  EXPECT_EQ(revalidated.kinds.back(), HttpFss_Event_Complete);

  Events moved = fetch(server.url("/from"), nullptr);
  EXPECT_EQ(moved.redirects, std::vector<std::string>{"/to"});
  EXPECT_EQ(moved.body, "body of /to");

  EXPECT_EQ(fetch(server.url("/private"), nullptr).privateData, std::vector<int>{1});
  Events authorised = fetch(server.url("/auth", "u:p@"), nullptr);
  EXPECT_EQ(authorised.body, "a");
  EXPECT_EQ(authorised.privateData.back(), 1);

  int closedPort = 0;
  {
    ScriptServer gone([](const std::string &, int, int) { return reply(""); });
    closedPort = gone.port;
  }
  Events failed = fetch("http://127.0.0.1:" + std::to_string(closedPort) + "/x", nullptr);
  EXPECT_EQ(failed.kinds.back(), HttpFss_Event_Error);
  EXPECT_NE(failed.error, 0);
}

// A fetch's first event may reach its file before the open that started
// it has returned: once the fetch threads wait (the first fetch made them)
// and the opener is less urgent than they are, the answer may be read
// before the opener runs again. The file answers its questions then.
TEST_F(HttpFssTest, TheFirstEventFindsItsFileOpen) {
  ScriptServer server([](const std::string &request, int, int) {
    return reply(ok("body of " + request.substr(4, request.find(' ', 4) - 4)));
  });
  struct Seen {
    int statusErr = -1;
    int status = 0;
    std::string body;
    Pal_Thread_Semaphore *finished = nullptr;
  };
  auto event = [](void *, int event, void *data, HttpFss_FetchEvent *record) -> int {
    auto *s = (Seen *)data;
    if (event == HttpFss_Event_ResponseStart) {
      void *value = nullptr;
      s->statusErr = File_getInfo(record->response, File_Info_HttpStatus, &value);
      if (s->statusErr == 0 && value != nullptr) s->status = *(int *)value;
    }
    if (event == HttpFss_Event_Data) s->body.append((const char *)record->data, record->count);
    if (event == HttpFss_Event_Complete || event == HttpFss_Event_Error) Pal_Thread_semaphoreSignal(s->finished);
    return 1;
  };
  auto fetch = [&](const std::string &path, unsigned priority) {
    Seen seen;
    go(
        [&] {
          Pal_Thread_Semaphore finished;
          ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 1), 0);
          seen.finished = &finished;
          Url *u = Url_createFromUtf8(server.url(path).c_str());
          File *file = nullptr;
          ASSERT_EQ(HttpFss_openAsync(ctx, u, 0, 1, 31, event, &seen, 0xFFFFFFFFu, nullptr, nullptr, &file), 0);
          Url_destroy(u);
          Pal_Thread_semaphoreWait(&finished);
          File_close(file);
          Pal_Thread_semaphoreDestroy(&finished);
        },
        priority);
    return seen;
  };
  // A few times over: the connection is kept after the first fetches, and
  // the answers come back at once.
  int failed = 0;
  for (int i = 0; i < 40 && failed < 3; i++) {
    std::string path = "/" + std::to_string(i);
    SCOPED_TRACE(path);
    Seen seen = fetch(path, 1);
    EXPECT_EQ(seen.statusErr, 0);
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body, "body of " + path);
    failed += seen.statusErr != 0;
  }
}

// Several fetches to a server known to keep connections open share one
// pipelined connection; a server that closes after every answer makes the
// chain try again on new connections, give up pipelining and remember
// that; every fetch still ends with its body.
TEST_F(HttpFssTest, FetchesToAKnownServerArePipelined) {
  struct Case {
    const char *name;
    bool closesAfterEach;
  } cases[] = {{"keeps the connection", false}, {"closes after each answer", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool closes = c.closesAfterEach;
    // The first fetch on each kept connection is answered slowly until the
    // next request comes, so that one written ahead of the answers is seen
    // as such however the threads are scheduled (a loaded machine).
    std::set<int> cued;
    std::mutex cueing; // each connection's handler runs on its own thread
    ScriptServer server([closes, &cued, &cueing](const std::string &request, int connection, int) {
      std::string path = request.substr(4, request.find(' ', 4) - 4);
      ScriptReply r = reply(ok("body of " + path), closes);
      std::lock_guard<std::mutex> hold(cueing);
      if (!closes && path.compare(0, 4, "/doc") == 0 && cued.insert(connection).second) {
        r.untilNext = true;
        r.dripMs = 500;
      }
      return r;
    });
    // The first answer records the server as keeping connections open.
    Read first = readUrl(server.url("/first"));
    ASSERT_EQ(first.body, "body of /first");
    const int Count = 8;
    std::vector<Events> events(Count);
    go([&] {
      Pal_Thread_Semaphore finished;
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, Count), 0);
      std::vector<File *> files(Count, nullptr);
      for (int i = 0; i < Count; i++) {
        events[i].finished = &finished;
        Url *u = Url_createFromUtf8(server.url("/doc" + std::to_string(i)).c_str());
        ASSERT_EQ(HttpFss_openAsync(ctx, u, 0, 1, 31, recordEvent, &events[i], 0xFFFFFFFFu, nullptr, nullptr,
                                    &files[i]),
                  0);
        Url_destroy(u);
      }
      for (int i = 0; i < Count; i++) Pal_Thread_semaphoreWait(&finished);
      for (File *f : files) File_close(f);
      Pal_Thread_semaphoreDestroy(&finished);
    });
    for (int i = 0; i < Count; i++) {
      EXPECT_EQ(events[i].body, "body of /doc" + std::to_string(i)) << i;
      EXPECT_EQ(events[i].error, 0) << i;
    }
    uint32_t props[2] = {};
    go([&] { HttpVeneer_getServerProperties(ctx, "127.0.0.1", server.port, props); });
    if (!closes) {
      EXPECT_GT(server.pipelined(), 0);
      // Two chains at most (two connections a server), each on one connection.
      EXPECT_LE(server.accepted(), 2);
      EXPECT_EQ(props[1] & ServerDb_PipelineFailed, 0u);
    } else {
      EXPECT_NE(props[1] & ServerDb_PipelineFailed, 0u);
    }
  }
}

// A fetch of a pipelined chain whose answer breaks off inside its head ends
// and its chain goes; asking the file for its status afterwards must not
// reach the chain that is gone.
TEST_F(HttpFssTest, AFetchThatLeftItsChainAsksNothingOfIt) {
  ScriptServer server([](const std::string &request, int, int) {
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    // A head that breaks off in a length with NULs in it.
    static const char Cut[] = "HTTP/1.1 304 Found\r\nContent-Length: \x01\0\0=0.0.1:1/x\r\n\r\n";
    if (path == "/cut") return reply(std::string(Cut, sizeof Cut - 1), true);
    return reply(ok("body of " + path));
  });
  // The first answer records the server as keeping connections open.
  ASSERT_EQ(readUrl(server.url("/first")).body, "body of /first");
  Events e;
  go([&] {
    Pal_Thread_Semaphore finished;
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 1), 0);
    e.finished = &finished;
    Url *u = Url_createFromUtf8(server.url("/cut").c_str());
    File *file = nullptr;
    ASSERT_EQ(HttpFss_openAsync(ctx, u, 0, 1, 31, recordEvent, &e, 0xFFFFFFFFu, nullptr, nullptr, &file), 0);
    Url_destroy(u);
    Pal_Thread_semaphoreWait(&finished);
    void *value = nullptr;
    File_getInfo(file, File_Info_HttpStatus, &value);
    File_close(file);
    Pal_Thread_semaphoreDestroy(&finished);
  });
  ASSERT_FALSE(e.kinds.empty());
  EXPECT_TRUE(e.kinds.back() == HttpFss_Event_Complete || e.kinds.back() == HttpFss_Event_Error) << e.kinds.back();
}

// A file whose fetch has ended answers questions about its answer from what
// the fetch kept. Here the answer's head breaks off in an unreadable length,
// so the fetch ends without a head to keep; the status it read is still
// given, and no question sends the request again (which would also wait on
// the server).
TEST_F(HttpFssTest, AFinishedFileAnswersWithoutAskingTheServerAgain) {
  ScriptServer server([](const std::string &, int, int) {
    static const char Cut[] = "HTTP/1.1 304 Found\r\nContent-Length: \x01\0\0=0.0.1:1/x\r\n\r\n";
    return reply(std::string(Cut, sizeof Cut - 1), true);
  });
  Events e;
  int status = -1;
  go([&] {
    Pal_Thread_Semaphore finished;
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 1), 0);
    e.finished = &finished;
    Url *u = Url_createFromUtf8(server.url("/cut").c_str());
    File *file = nullptr;
    ASSERT_EQ(HttpFss_openAsync(ctx, u, 0, 1, 31, recordEvent, &e, 0xFFFFFFFFu, nullptr, nullptr, &file), 0);
    Url_destroy(u);
    Pal_Thread_semaphoreWait(&finished);
    void *value = nullptr;
    EXPECT_EQ(File_getInfo(file, File_Info_HttpStatus, &value), 0);
    if (value != nullptr) status = *(int *)value;
    const char *header = nullptr, *all = nullptr;
    File_getHeader(file, "Content-Length:", &header);
    File_getAllHeaders(file, &all);
    File_close(file);
    Pal_Thread_semaphoreDestroy(&finished);
  });
  ASSERT_FALSE(e.kinds.empty());
  EXPECT_EQ(e.kinds.back(), HttpFss_Event_Complete);
  EXPECT_EQ(status, 304);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.accepted(), 1);
}

// Answers yes to a redirect of a POST; counts the uploaded files announced.
int postRedirectsAsked = 0;
std::vector<std::string> filesSent;
void confirmPostRedirect(Kelda_Context *, Event *e, void *, int *) {
  auto *c = (ConfirmEvent *)e->payload;
  if (c->kind != Redirect_ConfirmKind) return;
  postRedirectsAsked++;
  *c->answer = 1;
}
void watchUploads(Kelda_Context *, Event *e, void *, int *) {
  auto *n = (NotifyEvent *)e->payload;
  if (n->kind != 6) return;
  std::string name;
  if (n->word[2] != nullptr) name = (const char *)n->word[2];
  filesSent.push_back(std::to_string((intptr_t)n->word[1]) + " " + name);
}

// Uploads: the files of a multipart body are streamed into their places
// (never read into memory whole), the length announced counts them, a file
// that cannot be opened is left out, and a body over the upload limit is
// refused before anything is sent. A redirect of a POST is followed only
// when the host says yes: 307 and 308 send the same method and body again;
// 301, 302 and 303 make the next request a GET.
TEST_F(HttpFssTest, UploadsStreamTheirFilesAndRedirectsKeepOrDropTheBody) {
  std::string big(100000, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7 + i / 4096);
  char dir[] = "/tmp/kelda-upload-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string bigPath = std::string(dir) + "/big.bin", smallPath = std::string(dir) + "/small.txt";
  FILE *f = fopen(bigPath.c_str(), "wb");
  fwrite(big.data(), 1, big.size(), f);
  fclose(f);
  f = fopen(smallPath.c_str(), "wb");
  fputs("small file", f);
  fclose(f);
  const char *savedDirectory = getenv("KELDA_DIRECTORY");
  std::string keptDirectory = savedDirectory != nullptr ? savedDirectory : "";
  setenv("KELDA_DIRECTORY", dir, 1);
  std::string bigUrl = "file:///big.bin", smallUrl = "file:///small.txt";
  std::u16string bigWide(bigUrl.begin(), bigUrl.end()), smallWide(smallUrl.begin(), smallUrl.end());
  std::u16string missingWide = bigWide + u".missing";

  ScriptServer server([](const std::string &request, int, int) {
    std::string path = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) - request.find(' ') - 1);
    for (int status : {301, 302, 303, 307, 308})
      if (path == "/to" + std::to_string(status))
        return reply("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: /landed\r\nContent-Length: 0\r\n\r\n");
    return reply(ok("stored"));
  });
  struct Sent {
    int err = -1;
    std::string body;
  };
  auto post = [&](const std::string &path, const std::u16string &second, uint32_t maxUpload) {
    Sent r;
    go([&] {
      Pal_Properties_setInt(ctx, ctx->properties, "Quarel_MaxUploadSize", maxUpload, 0);
      Url *u = Url_createFromUtf8(server.url(path).c_str());
      Multipart_Part two = {(const uint16_t *)second.c_str(), (const uint16_t *)u"b.txt", (const uint16_t *)u"b",
                            nullptr, nullptr};
      Multipart_Part one = {(const uint16_t *)bigWide.c_str(), (const uint16_t *)u"a.bin", (const uint16_t *)u"a",
                            nullptr, &two};
      ASSERT_EQ(Multipart_addPostFiles(ctx, u, 1, nullptr, &one), 0);
      Url_setMethod(u, 1);
      HttpVeneerRequest *req = nullptr;
      uint32_t granted = 0;
      ASSERT_EQ(HttpVeneer_open(&req, u, 1, &granted, ctx), 0);
      for (;;) {
        char buf[256];
        size_t n = sizeof buf;
        r.err = HttpVeneer_read(req, buf, &n, nullptr);
        r.body.append(buf, n);
        if (n == 0 || r.err != 0) break;
      }
      HttpVeneer_close(req);
      Url_destroy(u);
    });
    return r;
  };
  auto bodyOf = [](const std::string &request) { return request.substr(request.find("\r\n\r\n") + 4); };
  auto lengthOf = [](const std::string &request) {
    size_t at = request.find("Content-Length: ");
    return at == std::string::npos ? std::string("<none>") : request.substr(at + 16, request.find("\r\n", at) - at - 16);
  };

  postRedirectsAsked = 0;
  filesSent.clear();
  ASSERT_EQ(ShutdownCallbacks_initialise(ctx), 0);
  go([&] {
    ASSERT_EQ(Event_initialise(ctx, &ctx->events), 0);
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Confirmation, confirmPostRedirect, nullptr), 0);
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Notify, watchUploads, nullptr), 0);
  });
  Sent r = post("/form", smallWide, 0);
  EXPECT_EQ(r.err, 0);
  // Notifications reach their handlers on the event thread.
  auto announced = [&](size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (filesSent.size() < count && std::chrono::steady_clock::now() < deadline) go([&] { Pal_Thread_yield(ctx); });
    return filesSent;
  };
  EXPECT_EQ(announced(2), (std::vector<std::string>{"1 file:///big.bin", "1 file:///small.txt"}));
  EXPECT_EQ(r.body, "stored");
  ASSERT_EQ(server.requests().size(), 1u);
  std::string first = server.requests()[0];
  std::string body = bodyOf(first);
  EXPECT_EQ(lengthOf(first), std::to_string(body.size()));
  EXPECT_NE(body.find("\r\n\r\n" + big + "\r\n--"), std::string::npos);
  EXPECT_NE(body.find("\r\n\r\nsmall file\r\n--"), std::string::npos);

  // A file that cannot be opened is left out; the length still matches.
  r = post("/form", missingWide, 0);
  EXPECT_EQ(r.err, 0);
  std::string without = server.requests().back();
  EXPECT_EQ(lengthOf(without), std::to_string(bodyOf(without).size()));
  EXPECT_EQ(bodyOf(without).size(), body.size() - strlen("small file"));

  // Over the upload limit: nothing reaches the server.
  size_t before = server.requests().size();
  filesSent.clear();
  EXPECT_EQ(post("/form", smallWide, 1000).err, Http_Err_BodyTooLarge);
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_EQ(announced(1), std::vector<std::string>{"0 "});

  struct Case {
    int status;
    const char *method;
    bool keepsBody;
  } cases[] = {{307, "POST", true}, {308, "POST", true}, {303, "GET", false}, {302, "GET", false}, {301, "GET", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    before = server.requests().size();
    r = post("/to" + std::to_string(c.status), smallWide, 0);
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(r.body, "stored");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), before + 2);
    const std::string &landed = seen.back();
    EXPECT_EQ(landed.substr(0, landed.find(' ')), c.method);
    EXPECT_EQ(landed.substr(landed.find(' ') + 1, 8), "/landed ");
    if (c.keepsBody) {
      EXPECT_EQ(bodyOf(landed), bodyOf(seen[before]));
      EXPECT_EQ(headerOf(landed, "Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    } else {
      EXPECT_EQ(bodyOf(landed), "");
      EXPECT_EQ(lengthOf(landed), "<none>");
    }
  }
  EXPECT_EQ(postRedirectsAsked, 5); // every redirect of a POST asks
  go([&] {
    Event_deregisterHandler(ctx->events, Event_Type_Confirmation, confirmPostRedirect, nullptr);
    Event_deregisterHandler(ctx->events, Event_Type_Notify, watchUploads, nullptr);
    Event_finalise(&ctx->events);
    ShutdownCallbacks_finalise(ctx);
  });
  if (savedDirectory != nullptr) setenv("KELDA_DIRECTORY", keptDirectory.c_str(), 1);
  else unsetenv("KELDA_DIRECTORY");
  std::string cleanup = std::string("rm -rf ") + dir;
  EXPECT_EQ(system(cleanup.c_str()), 0);
}

// A server that holds its answers until the gate opens, counting the
// requests it is answering at once.
struct GatedServer {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  int inFlight = 0, maxInFlight = 0;
  ScriptServer server{[this](const std::string &request, int, int) {
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    std::unique_lock<std::mutex> g(lock);
    maxInFlight = std::max(maxInFlight, ++inFlight);
    if (path != "/first") opened.wait(g, [this] { return open; });
    inFlight--;
    return reply(ok("body of " + path));
  }};
  void release() {
    std::lock_guard<std::mutex> g(lock);
    open = true;
    opened.notify_all();
  }
  ~GatedServer() { release(); }
};

// Fetches queued behind a busy connection are sent highest priority first
// (equal priorities in the order opened); a server gets no more connections
// than its limit, however many fetches wait for it.
TEST_F(HttpFssTest, QueuedFetchesGoByPriorityWithinTheConnectionLimit) {
  struct Case {
    const char *name;
    int perServer;
    std::vector<unsigned> priorities; // of the fetches after the first
    std::vector<int> order;           // of those fetches, as the server sees them
  } cases[] = {
      {"one connection", 1, {1, 5, 3, 5, 0}, {1, 3, 2, 0, 4}},
      {"two connections", 2, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    go([&] {
      Pal_Properties_setInt(ctx, ctx->properties, "Quarel_maxSocketsPerServer", (uint32_t)c.perServer, 0);
      Pal_Properties_setInt(ctx, ctx->properties, "Quarel_enablePipelining", 0, 0);
      ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
    });
    GatedServer gated;
    ScriptServer &server = gated.server;
    // Known to the server database, so that later fetches share chains.
    ASSERT_EQ(readUrl(server.url("/first")).body, "body of /first");
    const int count = (int)c.priorities.size() + 1;
    std::vector<Events> events(count);
    Pal_Thread_Semaphore finished;
    std::vector<File *> files(count, nullptr);
    auto open = [&](int i) {
      events[i].finished = &finished;
      Url *u = Url_createFromUtf8(server.url("/f" + std::to_string(i)).c_str());
      ASSERT_EQ(HttpFss_openAsync(ctx, u, i == 0 ? 0 : c.priorities[i - 1], 1, 31, recordEvent, &events[i],
                                  0xFFFFFFFFu, nullptr, nullptr, &files[i]),
                0);
      Url_destroy(u);
    };
    go([&] {
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, count), 0);
      open(0);
    });
    // The first is on the wire before the others queue behind it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server.requests().size() < 2 && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    go([&] {
      for (int i = 1; i < count; i++) open(i);
      gated.release();
      for (int i = 0; i < count; i++) Pal_Thread_semaphoreWait(&finished);
      for (File *f : files) File_close(f);
      Pal_Thread_semaphoreDestroy(&finished);
    });
    for (int i = 0; i < count; i++) EXPECT_EQ(events[i].body, "body of /f" + std::to_string(i)) << i;
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), (size_t)count + 1);
    EXPECT_EQ(seen[1].substr(0, 8), "GET /f0 ");
    if (!c.order.empty()) {
      std::string expected, got;
      for (int i : c.order) expected += "/f" + std::to_string(i + 1) + " ";
      for (size_t i = 2; i < seen.size(); i++) got += seen[i].substr(4, seen[i].find(' ', 4) - 4) + " ";
      EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(server.accepted(), c.perServer);
    EXPECT_LE(gated.maxInFlight, c.perServer);
  }
  go([&] {
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_maxSocketsPerServer", 2, 0);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_enablePipelining", 1, 0);
    ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
  });
}

// The file cache over the real http service: a fresh answer is read once,
// a stale one revalidated (304), a redirect remembered, an error reported,
// the offline mode answered from the cache; answers that were authorised
// or private are kept in memory only, never in the persistent store.
TEST_F(HttpFssTest, TheFileCacheReadsThroughTheHttpService) {
  char dir[] = "/tmp/kelda-httpcache-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const char *savedDirectory = getenv("KELDA_DIRECTORY");
  std::string keptDirectory = savedDirectory != nullptr ? savedDirectory : "";
  setenv("KELDA_DIRECTORY", dir, 1);
  go([&] {
    CacheFss_Cache *cache = CacheFss_get(ctx);
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->openAsync, nullptr); // the http service itself
    CacheFss_configure(ctx);
    cache->policy->memory.maxBytes = 1 << 20;
    cache->policy->persistent.maxBytes = 1 << 20;
  });
  ScriptServer server([](const std::string &request, int, int) {
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    const std::string fresh = "Cache-Control: max-age=600\r\n";
    if (path == "/etag") {
      if (headerOf(request, "If-None-Match") == "\"v1\"") return reply("HTTP/1.1 304 Not Modified\r\n\r\n");
      return reply(ok("tagged body", "ETag: \"v1\"\r\nCache-Control: max-age=0\r\n"));
    }
    if (path == "/old") return reply("HTTP/1.1 301 Moved\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n");
    if (path == "/private") return reply(ok("mine", "Cache-Control: private, max-age=600\r\n"));
    if (path.rfind("/dir/", 0) == 0) {
      if (headerOf(request, "Authorization") == "<none>")
        return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"d\"\r\nContent-Length: 0\r\n\r\n");
      return reply(ok("for members " + path, fresh));
    }
    return reply(ok("body of " + path, fresh));
  });
  struct Result {
    int openErr = -1, readErr = -1;
    std::string body;
  };
  auto cached = [&](const std::string &url) {
    Result r;
    go([&] {
      Url *u = Url_createFromUtf8(url.c_str());
      File *f = nullptr;
      r.openErr = File_openCached(u, File_Mode_Read, &f, nullptr, ctx, nullptr, nullptr, 0);
      Url_destroy(u);
      if (r.openErr != 0) return;
      r.readErr = readToEnd(f, &r.body);
      File_close(f);
    });
    return r;
  };
  // 0 not cached, 1 in memory only, 2 also in the persistent store.
  auto where = [&](const std::string &url) {
    int place = 0;
    go([&] {
      Url *u = Url_createFromUtf8(url.c_str());
      CacheFss_Entry *e = CacheFss_Cache_findEntry(CacheFss_get(ctx), u);
      Url_destroy(u);
      if (e == nullptr) return;
      place = 1;
      for (auto &slot : e->slots)
        if (slot.subCache == &CacheFss_get(ctx)->policy->persistent) place = 2;
    });
    return place;
  };
  auto requestsFor = [&](const std::string &path) {
    int n = 0;
    for (const std::string &r : server.requests()) n += r.rfind("GET " + path + " ", 0) == 0;
    return n;
  };

  EXPECT_EQ(cached(server.url("/doc")).body, "body of /doc");
  EXPECT_EQ(cached(server.url("/doc")).body, "body of /doc");
  EXPECT_EQ(requestsFor("/doc"), 1);
  EXPECT_EQ(where(server.url("/doc")), 2);

  EXPECT_EQ(cached(server.url("/etag")).body, "tagged body");
  Result revalidated = cached(server.url("/etag"));
  EXPECT_EQ(revalidated.readErr, 0);
  EXPECT_EQ(revalidated.body, "tagged body");
  EXPECT_EQ(requestsFor("/etag"), 2);
  EXPECT_EQ(headerOf(server.requests().back(), "If-None-Match"), "\"v1\"");

  EXPECT_EQ(cached(server.url("/old")).body, "body of /new");
  EXPECT_EQ(cached(server.url("/old")).body, "body of /new");
  EXPECT_EQ(requestsFor("/old"), 1);
  EXPECT_EQ(requestsFor("/new"), 1);

  EXPECT_EQ(cached(server.url("/private")).body, "mine");
  EXPECT_EQ(where(server.url("/private")), 1);
  // Credentials given in the address, then sent ahead under the same
  // directory without them: neither answer reaches the persistent store.
  EXPECT_EQ(cached(server.url("/dir/a", "u:p@")).body, "for members /dir/a");
  EXPECT_EQ(cached(server.url("/dir/b")).body, "for members /dir/b");
  EXPECT_EQ(headerOf(server.requests().back(), "Authorization"), "Basic dTpw");
  EXPECT_EQ(where(server.url("/dir/b")), 1);

  int closedPort = 0;
  {
    ScriptServer gone([](const std::string &, int, int) { return reply(""); });
    closedPort = gone.port;
  }
  Result failed = cached("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
  EXPECT_TRUE(failed.openErr != 0 || failed.readErr != 0);
  EXPECT_EQ(failed.body, "");

  size_t before = server.requests().size();
  go([&] { Fs_HttpFss_setOfflineMode(ctx, 1); });
  EXPECT_EQ(cached(server.url("/doc")).body, "body of /doc");
  EXPECT_EQ(cached(server.url("/never")).openErr, Http_Err_Offline);
  go([&] { Fs_HttpFss_setOfflineMode(ctx, 0); });
  EXPECT_EQ(server.requests().size(), before);

  go([&] { CacheFss_clearCache(ctx); });
  if (savedDirectory != nullptr) setenv("KELDA_DIRECTORY", keptDirectory.c_str(), 1);
  else unsetenv("KELDA_DIRECTORY");
  std::string cleanup = std::string("rm -rf ") + dir;
  EXPECT_EQ(system(cleanup.c_str()), 0);
}

} // namespace
