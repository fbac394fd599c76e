// The engine's TCP connections through the real host service, against
// loopback servers the tests start and stop. Soft threads run the
// operations; the test drives the scheduler until they are done.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/core/core_slot.h"
#include "libraries/core/quarel_api.h"
#include "libraries/network/network_slot.h"
#include "libraries/network/tcp.h"
#include "libraries/network/tests/host_jobs.h"

namespace {

// Exercises connecting, writing, reading, timing out and closing against a peer played by a plain
// thread. SetUp opens a listener on port 0, for which the kernel picks a free port, and each peer
// thread accepts from it while run carries out the client side. Results leave the job in captured
// locals and are checked after run returns and, where a peer matters, after its thread is joined.
// A client may connect before accept is called, since the listener queues it.
int listenLoopback(int *port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, (sockaddr *)&a, &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// Reads until the peer ends the stream; everything read.
std::string readAll(int fd) {
  // A read error ends the loop just as the end of the stream does. Peers also use this to keep
  // their side open until the client destroys its connection.
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  return out;
}

class TcpTest : public HostJobs {
 protected:
  void SetUp() override {
    HostJobs::SetUp();
    ASSERT_EQ(host->quarelContext, core);
    ASSERT_EQ(Tcp_initialise(ctx), 0);
    ASSERT_NE(Core_slot(ctx)->networkHooks, nullptr); // the host's notifications reach the TCP layer through it
    server = listenLoopback(&port);
    ASSERT_GE(server, 0);
  }
  // Finalising the TCP layer must empty both slots that SetUp filled. The wait for the host's
  // connections to close comes before the host itself is taken down.
  void TearDown() override {
    close(server);
    Tcp_finalise(ctx);
    EXPECT_EQ(Network_slot(ctx)->tcp, nullptr);
    EXPECT_EQ(Core_slot(ctx)->networkHooks, nullptr);
    EXPECT_EQ(Tablet_Tcp_waitForConnectionsClosed(30000), 1);
    // Puts back the values that TimeoutsAndBadArguments lowers, so that the next test does not
    // inherit them.
    Tablet_Tcp_setTimeouts(30000, 60, 1000);
    HostJobs::TearDown();
  }
  int server = -1, port = 0;
};

TEST_F(TcpTest, LargeWriteContinuesAndClosedReadKeepsItsCount) {
  // 8 MiB is more than the socket buffers usually take at once, so a single Tcp_write has to
  // continue after partial sends.
  std::string sent(8 << 20, 0);
  // i * 131 alone repeats after 256 bytes; adding i >> 12 shifts the pattern at each 4096, so byte
  // 0 is 0 and byte 4096 is 1. A lost or swapped block then shows up in the comparison.
  for (size_t i = 0; i < sent.size(); i++) sent[i] = (char)(i * 131 + (i >> 12));
  std::string received;
  std::thread peer([&] {
    int fd = accept(server, nullptr, nullptr);
    shutdown(fd, SHUT_WR);  // nothing to say yet: sends 5 bytes below
    received.resize(sent.size());
    size_t got = 0;
    ssize_t n;
    while (got < sent.size() && (n = read(fd, &received[got], sent.size() - got)) > 0) got += (size_t)n;
    // Cut to what arrived, so a short transfer fails the comparison.
    received.resize(got);
    close(fd);
  });
  int err = -1;
  run([&] {
    TcpConnection *c = nullptr;
    err = Tcp_createConnection(ctx, "127.0.0.1", port, 0, &c);
    if (err == 0) err = Tcp_write(c, sent.data(), (int)sent.size());
    Tcp_destroyConnection(c);
  });
  peer.join();
  EXPECT_EQ(err, 0);
  // EXPECT_TRUE keeps a mismatch from printing two 8 MiB strings.
  EXPECT_TRUE(received == sent);

  // The peer sends 5 bytes and closes: a read of 10 keeps the 5.
  std::thread peer2([&] {
    int fd = accept(server, nullptr, nullptr);
    EXPECT_EQ(write(fd, "hello", 5), 5);
    close(fd);
  });
  int readErr = -1, readLength = 0, someErr = -1, someLength = -1;
  char buf[16] = {};
  run([&] {
    TcpConnection *c = nullptr;
    if (Tcp_createConnection(ctx, "127.0.0.1", port, 0, &c) != 0) return;
    readLength = 10;
    // Tcp_read wants the full 10 bytes: the early end is an error, but the length still reports
    // the 5 that came.
    readErr = Tcp_read(c, buf, &readLength);
    someLength = 8;
    // Tcp_readSome reports the same end as success with length 0. It reads behind the first 5
    // bytes, so "hello" stays intact.
    someErr = Tcp_readSome(c, buf + 5, &someLength);
    Tcp_destroyConnection(c);
  });
  peer2.join();
  EXPECT_EQ(readErr, Tcp_Err_Closed);
  EXPECT_EQ(readLength, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(someErr, 0);
  EXPECT_EQ(someLength, 0);
}

TEST_F(TcpTest, TimeoutsAndBadArguments) {
  // Lowered from 60 and 1000 so that the silent peer runs into both timeouts soon.
  Tablet_Tcp_setTimeouts(30000, 2, 20);
  int peerFd = -1;
  std::thread peer([&] { peerFd = accept(server, nullptr, nullptr); });  // silent, never reads
  int readErr = -1, writeErr = 0, alive = -1;
  run([&] {
    TcpConnection *c = nullptr;
    if (Tcp_createConnection(ctx, "127.0.0.1", port, 0, &c) != 0) return;
    char b[4];
    int n = 4;
    readErr = Tcp_readSome(c, b, &n);
    // A receive timeout does not end the connection: the status must still be alive.
    Tcp_checkStatus(c, &alive);
    // Static, to keep 1 MiB off the soft thread's stack.
    static char block[1 << 20];
    // The peer never reads, so the buffers fill and a write times out. The loop stops at that
    // first error, or after 256 MiB.
    for (int i = 0; i < 256 && writeErr == 0; i++) writeErr = Tcp_write(c, block, sizeof block);
    Tcp_destroyConnection(c);
  });
  peer.join();
  close(peerFd);
  EXPECT_EQ(readErr, Tcp_Err_ReceiveTimeout);
  EXPECT_EQ(writeErr, Tcp_Err_SendTimeout);
  EXPECT_EQ(alive, 1);

  int n = 1;
  char b;
  TcpConnection *none = nullptr;
  EXPECT_EQ(Tcp_write(nullptr, "x", 1), Tcp_Err_BadArgument);
  EXPECT_EQ(Tcp_readSome(nullptr, &b, &n), Tcp_Err_BadArgument);
  EXPECT_EQ(Tcp_createConnection(ctx, nullptr, port, 0, &none), Tcp_Err_BadArgument);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Tcp_startSsl(nullptr, "h", 1, nullptr, nullptr), Tcp_Err_BadArgument);
}

// Different statuses may share a code, but QuarelTcpUnknownError and a number with no named status
// do not: the first gives Tcp_Err_Internal, the second Tcp_Err_Unknown. The row's status is
// printed on failure to identify it.
TEST_F(TcpTest, StatusTranslation) {
  struct {
    unsigned status;
    int code;
  } table[] = {{QuarelTcpSuccess, 0},
               {QuarelTcpBusy, Tcp_Err_Socket},
               {QuarelTcpTerminated, Error_Shutdown},
               {QuarelTcpClosed, Tcp_Err_Closed},
               {QuarelTcpMemoryError, Error_OutOfMemory},
               {QuarelTcpStartSslError, Tcp_Err_Ssl},
               {QuarelTcpTxTimeoutError, Tcp_Err_SendTimeout},
               {QuarelTcpRxTimeoutError, Tcp_Err_ReceiveTimeout},
               {QuarelTcpLimitError, Tcp_Err_Network},
               {QuarelTcpRetryOnNewSocket, Tcp_Err_RetryOnNewSocket},
               {QuarelTcpUnknownError, Tcp_Err_Internal},
               {65538, Tcp_Err_Unknown},
               {65573, Tcp_Err_Unknown}};
  for (const auto &row : table) EXPECT_EQ(Tcp_translateStatus(row.status), row.code) << row.status;
}

TEST_F(TcpTest, LateOrRepeatedNotificationsWakeNothing) {
  std::thread peer([&] {
    int fd = accept(server, nullptr, nullptr);
    readAll(fd);
    close(fd);
  });
  // Places the counter just before its wrap: the connect takes 65539, the next number is 1 and not
  // 0, the write takes that, and 2 is next.
  Tcp_setSequence(ctx, 65538);
  EXPECT_EQ(Tcp_peekSequence(ctx), 65539u);
  unsigned afterCreate = 0, afterWrite = 0;
  int err = -1;
  // Kept only as an address to notify with; the record behind it is gone by then.
  void *freed = nullptr;
  run([&] {
    TcpConnection *c = nullptr;
    err = Tcp_createConnection(ctx, "127.0.0.1", port, 0, &c);  // number 65539
    afterCreate = Tcp_peekSequence(ctx);
    if (err == 0) err = Tcp_write(c, "abc", 3);                  // number 1
    afterWrite = Tcp_peekSequence(ctx);
    Tcp_destroyConnection(c);
    freed = c;
  });
  peer.join();
  EXPECT_EQ(err, 0);
  EXPECT_EQ(afterCreate, 1u);
  EXPECT_EQ(afterWrite, 2u);
  // A notification for the freed connection, or one repeated, touches
  // nothing (AddressSanitizer watches the freed record).
  KeldaTest_lockHost();
  // 2 has not been given to a request yet, and 1 belongs to the write that has finished. Both
  // calls must return 0.
  EXPECT_EQ(QuarelTcp_notify(core, 2, freed), 0);
  EXPECT_EQ(QuarelTcp_notify(core, 1, freed), 0);
  KeldaTest_unlockHost();

  // A request in flight is woken by its own number only.
  TcpConnection *c = nullptr;
  std::thread peer2([&] {
    int fd = accept(server, nullptr, nullptr);
    readAll(fd);
    close(fd);
  });
  run([&] { Tcp_createConnection(ctx, "127.0.0.1", port, 0, &c); });
  ASSERT_NE(c, nullptr);
  KeldaTest_lockHost();
  EXPECT_EQ(QuarelTcp_notify(core, Tcp_peekSequence(ctx), c), 0);  // nothing in flight
  KeldaTest_unlockHost();
  run([&] { Tcp_destroyConnection(c); });
  peer2.join();
}

TEST_F(TcpTest, DestroyDuringThreadShutdownCompletes) {
  std::thread peer([&] {
    int fd = accept(server, nullptr, nullptr);
    readAll(fd);
    close(fd);
  });
  int shutdownAfter = 0;
  run([&] {
    TcpConnection *c = nullptr;
    if (Tcp_createConnection(ctx, "127.0.0.1", port, 0, &c) != 0) return;
    // The thread asks for its own shutdown first, so the destroy runs with that request pending.
    // It must still close the connection, and the request must still be there afterwards.
    Pal_Thread_shutdown(Pal_Thread_self(ctx));
    Tcp_destroyConnection(c);
    shutdownAfter = Pal_Thread_testShutdown(ctx);
  });
  peer.join();  // the peer saw the connection end
  EXPECT_NE(shutdownAfter, 0);
}

}  // namespace
