// Buffered reads and the keep-alive pool, the pool through the real host
// against a loopback server that records each connection's end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/network/tcp_cache.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/network/tests/host_jobs.h"

namespace {

// A scripted read function: each call hands out the next chunk.
struct Script {
  std::vector<std::string> chunks;
  size_t next = 0;
  int calls = 0;
};
int scriptedRead(void *data, void *destination, int *length) {
  auto *s = (Script *)data;
  s->calls++;
  std::string chunk = s->next < s->chunks.size() ? s->chunks[s->next++] : "";
  if ((int)chunk.size() > *length) chunk.resize((size_t)*length);
  memcpy(destination, chunk.data(), chunk.size());
  *length = (int)chunk.size();
  return 0;
}

TEST(TcpBufferTest, BufferedReadsRefillAndStopAtTheEnd) {
  Script script{{"abcdef", "ghi", ""}};
  TcpBuffer *tb = nullptr;
  ASSERT_EQ(TcpBuffer_createFnBasedConnection(KeldaTest_context(), scriptedRead, &script, 1, 512, &tb), 0);
  char out[16] = {};
  int n = 2;
  ASSERT_EQ(TcpBuffer_read(tb, out, &n), 0);
  EXPECT_EQ(std::string(out, 2), "ab");
  // One byte from the buffer without a call.
  n = 1;
  ASSERT_EQ(TcpBuffer_read(tb, out, &n), 0);
  EXPECT_EQ(out[0], 'c');
  EXPECT_EQ(script.calls, 1);
  // 3 buffered, a refill of 3, then the end: a short count.
  n = 10;
  ASSERT_EQ(TcpBuffer_read(tb, out, &n), 0);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(std::string(out, 6), "defghi");
  n = 0;
  EXPECT_EQ(TcpBuffer_read(tb, out, &n), 0);
  EXPECT_EQ(n, 0);
  // No connection to write to or start TLS on.
  EXPECT_EQ(TcpBuffer_write(tb, "x", 1), Tcp_Err_NoConnection);
  EXPECT_EQ(TcpBuffer_startSsl(tb, "h", 1, nullptr, nullptr), Tcp_Err_NoConnection);
  TcpBuffer_destroyConnection(tb);

  // A buffer asked for with a tiny size still has room to read into.
  Script one{{"xyz"}};
  ASSERT_EQ(TcpBuffer_createFnBasedConnection(KeldaTest_context(), scriptedRead, &one, 1, 0, &tb), 0);
  n = 3;
  ASSERT_EQ(TcpBuffer_read(tb, out, &n), 0);
  EXPECT_EQ(n, 3);
  TcpBuffer_destroyConnection(tb);
  TcpBuffer_destroyConnection(nullptr);
}

// A loopback server: accepts connections, numbers them in order, and
// notes when each one's peer has gone.
class Server {
 public:
  Server() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, (sockaddr *)&a, sizeof a);
    listen(fd, 16);
    getsockname(fd, (sockaddr *)&a, &len);
    port = ntohs(a.sin_port);
    acceptor = std::thread([this] {
      for (;;) {
        int peer = accept(fd, nullptr, nullptr);
        if (peer < 0) return;
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) {
          close(peer);
          return;
        }
        int index = (int)ended.size();
        ended.push_back(false);
        peers.push_back(peer);
        changed.notify_all();
        readers.emplace_back([this, peer, index] {
          char buf[256];
          while (read(peer, buf, sizeof buf) > 0) {
          }
          close(peer);
          std::lock_guard<std::mutex> g(lock);
          ended[(size_t)index] = true;
          changed.notify_all();
        });
      }
    });
  }
  ~Server() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
      for (int peer : peers) shutdown(peer, SHUT_RDWR);
    }
    shutdown(fd, SHUT_RDWR);
    acceptor.join();
    for (auto &t : readers) t.join();
    close(fd);
  }
  // The server ends connection i.
  void end(int i) {
    std::lock_guard<std::mutex> guard(lock);
    shutdown(peers[(size_t)i], SHUT_RDWR);
  }
  int accepted() {
    std::lock_guard<std::mutex> guard(lock);
    return (int)ended.size();
  }
  // Waits until n connections have been accepted (a connect can finish
  // before the accepting thread has counted it); false when not in 30 s.
  bool waitAccepted(int n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(30), [&] { return (int)ended.size() >= n; });
  }
  // Waits until connection i has ended; false when it has not in 30 s.
  bool waitEnded(int i) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(30),
                            [&] { return (int)ended.size() > i && ended[(size_t)i]; });
  }
  bool isEnded(int i) {
    std::lock_guard<std::mutex> guard(lock);
    return (int)ended.size() > i && ended[(size_t)i];
  }
  int port = 0;

 private:
  int fd = -1;
  std::thread acceptor;
  std::vector<std::thread> readers;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<bool> ended;
  std::vector<int> peers;
  bool stopping = false;
};

class TcpCacheTest : public HostJobs {
 protected:
  void SetUp() override {
    HostJobs::SetUp();
    ASSERT_EQ(Tcp_initialise(ctx), 0);
    savedProperties = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"tcpcachetest");
    ASSERT_NE(ctx->properties, nullptr);
    ASSERT_EQ(TcpCache_initialise(ctx), 0);
  }
  void TearDown() override {
    run([this] { TcpCache_finalise(ctx); });
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = savedProperties;
    core->fixedTime = 0;
    Tcp_finalise(ctx);
    EXPECT_EQ(Tablet_Tcp_waitForConnectionsClosed(30000), 1);
    HostJobs::TearDown();
  }
  TcpBuffer *get(Server &server, const char *key, int *isNew, int *err = nullptr) {
    TcpBuffer *tb = nullptr;
    int e = -1;
    run([&] { e = TcpCache_createConnection(ctx, "127.0.0.1", server.port, 0, key, 80, isNew, 0, &tb); });
    if (err != nullptr) *err = e;
    EXPECT_EQ(e, 0);
    return tb;
  }
  void setInt(const char *key, uint32_t value) { Pal_Properties_setInt(ctx, ctx->properties, key, value, 0); }
  Pal_Properties *savedProperties = nullptr;
};

TEST_F(TcpCacheTest, ReuseClosePendingAndEviction) {
  Server server;
  int isNew = -1;
  TcpBuffer *a = get(server, "a.example", &isNew);
  EXPECT_EQ(isNew, 1);
  run([&] { TcpCache_connIdle(ctx, a); });
  TcpBuffer *again = get(server, "a.example", &isNew);
  EXPECT_EQ(again, a);
  EXPECT_EQ(isNew, 0);
  // Another key (case differs) gets its own connection.
  TcpBuffer *other = get(server, "A.example", &isNew);
  EXPECT_NE(other, a);
  EXPECT_EQ(isNew, 1);
  EXPECT_EQ(TcpBuffer_getId(other), 2);

  // Close-pending then released: destroyed, not pooled.
  run([&] {
    TcpCache_connClosePending(ctx, a);
    TcpCache_connIdle(ctx, a);
  });
  EXPECT_TRUE(server.waitEnded(0));
  int entries = 0, idle = 0;
  TcpCache_count(ctx, &entries, &idle);
  EXPECT_EQ(entries, 1);

  // Two sockets at most: with two idle entries a third host evicts the
  // newest idle one (the head), connection 2's sibling.
  setInt("Quarel_maxSockets", 2);
  run([&] { TcpCache_configure(ctx); });
  TcpBuffer *b = get(server, "b.example", &isNew);
  run([&] {
    TcpCache_connIdle(ctx, other);
    TcpCache_connIdle(ctx, b);
  });
  TcpBuffer *c = get(server, "c.example", &isNew);
  EXPECT_EQ(isNew, 1);
  EXPECT_TRUE(server.waitEnded(2));  // b, the newest idle entry
  EXPECT_FALSE(server.isEnded(1));
  run([&] { TcpCache_connDestroy(ctx, c); });
  EXPECT_TRUE(server.waitEnded(3));
  // Releasing something the pool does not hold changes nothing.
  int before = TcpCache_freeSockets(ctx);
  run([&] { TcpCache_connIdle(ctx, c); TcpCache_connDestroy(ctx, c); });
  EXPECT_EQ(TcpCache_freeSockets(ctx), before);
}

TEST_F(TcpCacheTest, ConfigureMovesSlotsByTheDifference) {
  Server server;
  int isNew = 0;
  EXPECT_EQ(TcpCache_freeSockets(ctx), 64);
  TcpBuffer *held = get(server, "a.example", &isNew);
  EXPECT_EQ(TcpCache_freeSockets(ctx), 63);
  // A lower maximum keeps the held slot held: one left, not two.
  setInt("Quarel_maxSockets", 2);
  run([&] { TcpCache_configure(ctx); });
  EXPECT_EQ(TcpCache_freeSockets(ctx), 1);
  setInt("Quarel_maxSockets", 4);
  run([&] { TcpCache_configure(ctx); });
  EXPECT_EQ(TcpCache_freeSockets(ctx), 3);
  run([&] { TcpCache_connIdle(ctx, held); });
  EXPECT_EQ(TcpCache_freeSockets(ctx), 4);
  // Without a pool it succeeds and does nothing.
  Kelda_Context bare = {};
  EXPECT_EQ(TcpCache_configure(&bare), 0);
  int n = 0;
  TcpBuffer *none = nullptr;
  EXPECT_EQ(TcpCache_createConnection(&bare, "127.0.0.1", 1, 0, "k", 1, &n, 0, &none), Error_BadArgument);
}

TEST_F(TcpCacheTest, IdleExpiryAndDeadIdleConnections) {
  Server server;
  int isNew = 0;
  TcpBuffer *idleOne = get(server, "a.example", &isNew);
  TcpBuffer *busy = get(server, "b.example", &isNew);
  run([&] { TcpCache_connIdle(ctx, idleOne); });
  run([&] { TcpCache_expireIdle(ctx); });
  EXPECT_TRUE(server.waitEnded(0));  // the idle one closes
  EXPECT_FALSE(server.isEnded(1));   // the one in use stays
  int alive = 0;
  run([&] { Tcp_checkStatus(TcpBuffer_getConn(busy), &alive); });
  EXPECT_EQ(alive, 1);
  run([&] { TcpCache_connIdle(ctx, busy); });

  // Checked after a long idle time: a connection the peer ended is
  // replaced by a new one.
  setInt("Quarel_tcpIdleCheckStatusTime", 5);
  run([&] { TcpCache_configure(ctx); });
  core->fixedTime = 1000000;
  TcpBuffer *c = get(server, "c.example", &isNew);
  run([&] { TcpCache_connIdle(ctx, c); });
  // The server ends it (its third connection) while it is idle.
  ASSERT_TRUE(server.waitAccepted(3));
  server.end(2);
  ASSERT_TRUE(server.waitEnded(2));
  // The peer's end reaches this side a moment later on a loaded machine.
  int open = 1;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       open && std::chrono::steady_clock::now() < deadline;) {
    run([&] { Tcp_checkStatus(TcpBuffer_getConn(c), &open); });
    if (open) std::this_thread::yield();
  }
  ASSERT_EQ(open, 0);
  core->fixedTime = 1000010;
  TcpBuffer *c2 = get(server, "c.example", &isNew);
  EXPECT_EQ(isNew, 1);
  EXPECT_TRUE(server.waitAccepted(4));
  EXPECT_EQ(server.accepted(), 4);
  // A live one is kept after the check.
  TcpBuffer *b2 = get(server, "b.example", &isNew);
  EXPECT_EQ(b2, busy);
  EXPECT_EQ(isNew, 0);
  run([&] {
    TcpCache_connIdle(ctx, b2);
    TcpCache_connIdle(ctx, c2);
  });
}

}  // namespace
