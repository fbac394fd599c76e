/*
 * Exercises the TCP request interface over real loopback sockets, against in-process peers, a
 * spawned openssl server and a small tunnelling proxy. A test fills a request record and hands it
 * over under the host mutex; the status comes back from the call, or QuarelTcpAccept means it
 * follows once onNotify receives the record's sequence number. Record and buffer have to stay
 * alive until then, unless the request is terminated or its connection destroyed. The list of
 * notified numbers is shared between threads under notifyMutex and emptied for each test. The
 * fixtures build on each other: plain TCP, then TLS with throwaway certificates, then a TLS
 * upgrade inside a tunnel.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "apps/tablet-alien/src/tests/engine_double.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_tcp.h"

extern char **environ;

namespace {

/* ---- notifications ---------------------------------------------------------- */

std::mutex notifyMutex;
// Waiters look for their own number in the list, so each arrival wakes them all and they check
// again.
std::condition_variable notifyCv;
std::vector<unsigned> notified;

int onNotify(Quarel_Context *, unsigned seq, void *) {
  std::lock_guard<std::mutex> guard(notifyMutex);
  notified.push_back(seq);
  notifyCv.notify_all();
  return 1;
}

// Numbers stay in the list until the next SetUp, so a notification that came before the wait still
// counts: the predicate is checked first and the call returns without sleeping. False means 30
// seconds passed without that number.
bool waitNotified(unsigned seq) {
  std::unique_lock<std::mutex> lock(notifyMutex);
  return notifyCv.wait_for(lock, std::chrono::seconds(30), [&] {
    for (unsigned s : notified)
      if (s == seq) return true;
    return false;
  });
}

/* ---- loopback servers ---------------------------------------------------------- */

int listenLoopback(int *port) {
  // Close-on-exec keeps the socket out of the openssl processes the TLS tests spawn, which would
  // otherwise hold the port open.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port asks the kernel for a free one; getsockname then overwrites the same struct
  // with the port really bound, which is how the caller learns it.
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

// A port nothing listens on.
int closedPort(void) {
  // The kernel picks the port and the listener goes away before the return. The number is not
  // reserved afterwards, so callers use it straight away, either to be refused or to start a
  // server on it.
  int port = 0;
  int fd = listenLoopback(&port);
  close(fd);
  return port;
}

/* ---- requests ----------------------------------------------------------------------- */

class AlienTcpTest : public ::testing::Test {
 protected:
  // Emptying the list matters because each test gets a new fixture object whose seq starts at 100
  // again: a 101 left by the previous test would satisfy waitNotified before this test's request
  // 101 had finished.
  void SetUp() override {
    ac = KeldaTest_host();
    KeldaTest_resetEntries();
    KeldaTest_entries()->onTcpNotify = onNotify;
    std::lock_guard<std::mutex> guard(notifyMutex);
    notified.clear();
  }
  void TearDown() override {
    // Every connection's thread ends once its connection is destroyed.
    EXPECT_EQ(Tablet_Tcp_waitForConnectionsClosed(30000), 1);
    // Timeouts and trusted certificates are not tied to one connection, so what a test changed
    // would carry over into the next. They are put back only after the wait above, when no
    // connection still depends on them.
    Tablet_Tcp_setTimeouts(30000, 60, 1000);
    Tablet_Tcp_setTrustedCertificates(nullptr);
    KeldaTest_resetEntries();
  }
  // Hands a request over as the engine does: under the host mutex.
  QuarelTcpReturnStatus request(QuarelTcpRequest *r) {
    // The mutex is held for the call alone. TerminatedRequestIsNeverTouched counts on no outcome
    // being reported while it is held, so waiting for a notification has to happen after the
    // unlock.
    pthread_mutex_lock(&ac->lock);
    QuarelTcpReturnStatus status = AlienTcp_request(r);
    pthread_mutex_unlock(&ac->lock);
    return status;
  }
  // Creates a connection and waits for its outcome.
  QuarelTcpReturnStatus connect(QuarelTcpRequest *r, const char *address, int port, int secure) {
    // Clearing the record makes the connection field null from the start, which RefusedRequests
    // relies on when it checks that a refused create leaves no connection behind.
    memset(r, 0, sizeof *r);
    r->requestSeqNum = ++seq;
    r->requestType = QuarelTcpCreateConnection;
    r->alienContext = ac;
    r->data.create = {address, port, secure};
    QuarelTcpReturnStatus accepted = request(r);
    // Any status but accept is already final, and no notification is awaited for it. A caller of
    // this helper sees one result whichever way it came.
    if (accepted != QuarelTcpAccept) return accepted;
    EXPECT_TRUE(waitNotified(r->requestSeqNum));
    // Read only after the notification, because until then the record belongs to the request in
    // progress.
    return r->requestStatus;
  }
  // Any type other than QuarelTcpWrite is filled in as a read. The transfer may finish inside the
  // call or later; either way the record's count is settled on return, so callers read it from r
  // without knowing which happened.
  QuarelTcpReturnStatus transfer(QuarelTcpRequest *r, AlienTcpConnection *c,
                                 QuarelTcpRequestType type, void *buffer, int length) {
    memset(r, 0, sizeof *r);
    r->requestSeqNum = ++seq;
    r->requestType = type;
    r->connection = c;
    r->alienContext = ac;
    if (type == QuarelTcpWrite)
      r->data.write = {buffer, length, 0};
    else
      r->data.read = {buffer, length, 0};
    QuarelTcpReturnStatus accepted = request(r);
    if (accepted != QuarelTcpAccept) return accepted;
    EXPECT_TRUE(waitNotified(r->requestSeqNum));
    return r->requestStatus;
  }
  // Reads until count bytes came; what came ("<error>" when a read failed).
  std::string readBytes(AlienTcpConnection *c, int count) {
    // Each read asks only for what is still missing, so later bytes stay in the connection: after
    // readBytes(c, 1) takes the "a" of "again", "gain" can still be read. buf limits count to 64.
    // A read of 0 bytes, the end of the stream, also gives "<error>", which keeps the loop from
    // spinning.
    std::string out;
    while ((int)out.size() < count) {
      char buf[64];
      QuarelTcpRequest r;
      if (transfer(&r, c, QuarelTcpRead, buf, count - (int)out.size()) != QuarelTcpSuccess ||
          r.data.read.count <= 0)
        return "<error>";
      out.append(buf, (size_t)r.data.read.count);
    }
    return out;
  }
  // The record lives on this function's stack and nothing waits here, so this suits only requests
  // that are answered within the call, not ones that would return QuarelTcpAccept.
  QuarelTcpReturnStatus simple(AlienTcpConnection *c, QuarelTcpRequestType type) {
    QuarelTcpRequest r = {};
    r.requestSeqNum = ++seq;
    r.requestType = type;
    r.connection = c;
    r.alienContext = ac;
    return request(&r);
  }

  Alien_Context *ac = nullptr;
  // Incremented before use, so a test's first request is 101 and no two share a number;
  // waitNotified could not tell them apart otherwise.
  unsigned seq = 100;
};

TEST_F(AlienTcpTest, PlainConnectionMovesBytes) {
  int port = 0;
  int server = listenLoopback(&port);
  ASSERT_GE(server, 0);
  // Serves one client and ends when its read returns 0 or fails. The join at the end of the test
  // therefore depends on the connection having been destroyed first.
  std::thread echo([server] {
    int peer = accept(server, nullptr, nullptr);
    char buf[256];
    ssize_t n;
    while ((n = read(peer, buf, sizeof buf)) > 0)
      if (write(peer, buf, (size_t)n) != n) break;
    close(peer);
  });

  QuarelTcpRequest create;
  ASSERT_EQ(connect(&create, "127.0.0.1", port, 0), QuarelTcpSuccess);
  AlienTcpConnection *c = create.connection;
  ASSERT_NE(c, nullptr);

  QuarelTcpRequest w;
  char hello[] = "hello";
  ASSERT_EQ(transfer(&w, c, QuarelTcpWrite, hello, 5), QuarelTcpSuccess);
  EXPECT_EQ(w.data.write.count, 5);
  EXPECT_EQ(readBytes(c, 5), "hello");
  char got[16] = {};

  // Bytes already received move in the call: once the first byte of the
  // echo (sent in one piece) has come, the rest is answered at once.
  char again[] = "again";
  ASSERT_EQ(transfer(&w, c, QuarelTcpWrite, again, 5), QuarelTcpSuccess);
  EXPECT_EQ(readBytes(c, 1), "a");
  QuarelTcpRequest now = {};
  now.requestSeqNum = ++seq;
  now.requestType = QuarelTcpRead;
  now.connection = c;
  now.data.read = {got, 4, 0};
  // Success instead of QuarelTcpAccept shows that no wait was needed, so the count is read
  // directly, without waitNotified.
  ASSERT_EQ(request(&now), QuarelTcpSuccess);
  EXPECT_EQ(std::string(got, (size_t)now.data.read.count), "gain");

  // Requests completed at once.
  EXPECT_EQ(simple(c, QuarelTcpCloseConnection), QuarelTcpSuccess);
  // The close request does not finish the connection here: the status check still succeeds and a
  // new read is accepted further down. Only the destroy request ends it.
  EXPECT_EQ(simple(c, QuarelTcpCheckStatus), QuarelTcpSuccess);
  EXPECT_EQ(simple(c, QuarelTcpBenchmarkListen), QuarelTcpReject);
  // An upgrade needs the name to check.
  EXPECT_EQ(simple(c, QuarelTcpStartSsl), QuarelTcpStartSslError);

  // One read or write at a time.
  QuarelTcpRequest pending = {};
  pending.requestSeqNum = ++seq;
  pending.requestType = QuarelTcpRead;
  pending.connection = c;
  // The echo server has nothing left to send back, so this read stays outstanding and keeps the
  // connection occupied for the write that follows.
  pending.data.read = {got, 8, 0};
  ASSERT_EQ(request(&pending), QuarelTcpAccept);
  QuarelTcpRequest busy = {};
  busy.requestSeqNum = ++seq;
  busy.requestType = QuarelTcpWrite;
  busy.connection = c;
  busy.data.write = {hello, 5, 0};
  EXPECT_EQ(request(&busy), QuarelTcpBusy);

  // Destroying with a read outstanding returns at once.
  QuarelTcpRequest destroy = {};
  destroy.requestType = QuarelTcpDestroyConnection;
  destroy.connection = c;
  EXPECT_EQ(request(&destroy), QuarelTcpSuccess);
  // The destroy also clears the pointer in its own record, so the record no longer refers to the
  // connection.
  EXPECT_EQ(destroy.connection, nullptr);
  echo.join();  // the echo server sees the connection end
  close(server);
}

TEST_F(AlienTcpTest, RefusedRequests) {
  EXPECT_EQ(AlienTcp_request(nullptr), QuarelTcpReject);
  EXPECT_EQ(simple(nullptr, QuarelTcpWrite), QuarelTcpNetworkError);
  EXPECT_EQ(simple(nullptr, QuarelTcpDestroyConnection), QuarelTcpNetworkError);
  EXPECT_EQ(simple(nullptr, QuarelTcpInitialise), QuarelTcpSuccess);
  EXPECT_EQ(AlienTcp_initialise(ac), QuarelTcpSuccess);

  // Only a host name or an IP literal, and a port in range.
  struct {
    const char *address;
    int port;
  } bad[] = {{"evil.example/x", 80},     {"user@127.0.0.1", 80}, {"127.0.0.1:25", 80},
             {"", 80},                   {"a..b", 80},           {"host name", 80},
             {"127.0.0.1", 0},           {"127.0.0.1", 65536},   {nullptr, 80}};
  // Each row breaks one rule, and the port rows sit just outside the range of 1 to 65535. The
  // label falls back to "null" because streaming a null char pointer is not allowed.
  for (const auto &row : bad) {
    QuarelTcpRequest r;
    EXPECT_EQ(connect(&r, row.address, row.port, 0), QuarelTcpAddressError)
        << (row.address ? row.address : "null");
    EXPECT_EQ(r.connection, nullptr);
  }

  // Nobody listening: the connect fails and is notified as such.
  QuarelTcpRequest r;
  EXPECT_EQ(connect(&r, "localhost", closedPort(), 0), QuarelTcpCreateConnectionError);
  EXPECT_EQ(r.connection, nullptr);

  // Drops the calls recorded so far, so the single call counted below can only come from
  // AlienNetwork_prepareConnection.
  KeldaTest_resetEntries();
  AlienNetwork_prepareConnection(ac);
  ASSERT_EQ(KeldaTest_callCount(), 1);
  EXPECT_STREQ(KeldaTest_call(0).entry, "QuarelNetwork_connectionReady");
  EXPECT_EQ(KeldaTest_call(0).args[0], QuarelConnection_Ready);
}

TEST_F(AlienTcpTest, ReadTimeOutEndAndReset) {
  // Shortened so that the read from the silent peer gives up quickly.
  Tablet_Tcp_setTimeouts(30000, 3, 50);
  int port = 0;
  int server = listenLoopback(&port);
  ASSERT_GE(server, 0);
  std::mutex m;
  std::condition_variable cv;
  int step = 0;  // 1: close cleanly, 2: reset
  std::thread peer([&] {
    for (int round = 0; round < 2; round++) {
      int fd = accept(server, nullptr, nullptr);
      std::unique_lock<std::mutex> lock(m);
      // Round 0 goes on once step is 1 and round 1 once it is 2. The test sets 2 only after it has
      // seen the first stream end, so round 0 cannot read a 2 and reset the first connection by
      // mistake.
      cv.wait(lock, [&] { return step > round; });
      if (step == 2) {
        // Lingering switched on with a time of 0 makes close send a reset instead of an orderly
        // end, so the other side gets an error and not a read of 0 bytes.
        linger l = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      }
      close(fd);
    }
  });

  char buf[8];
  QuarelTcpRequest create, r;
  ASSERT_EQ(connect(&create, "127.0.0.1", port, 0), QuarelTcpSuccess);
  // The peer says nothing: the read times out, told apart from the end.
  ASSERT_EQ(transfer(&r, create.connection, QuarelTcpRead, buf, sizeof buf),
            QuarelTcpRxTimeoutError);
  // The count is 0 here and at the end of the stream alike, so only the status tells the two
  // apart. After a timeout the connection is still alive, as the status check shows.
  EXPECT_EQ(r.data.read.count, 0);
  EXPECT_EQ(simple(create.connection, QuarelTcpCheckStatus), QuarelTcpSuccess);
  // The peer ends the stream.
  {
    std::lock_guard<std::mutex> guard(m);
    step = 1;
  }
  cv.notify_all();
  // The longer settings return before this read, so that it sees the peer's close and does not run
  // into the short timeout first.
  Tablet_Tcp_setTimeouts(30000, 60, 1000);
  ASSERT_EQ(transfer(&r, create.connection, QuarelTcpRead, buf, sizeof buf), QuarelTcpSuccess);
  EXPECT_EQ(r.data.read.count, 0);
  // The ended stream tells a status check the connection is dead.
  EXPECT_EQ(simple(create.connection, QuarelTcpCheckStatus), QuarelTcpClosed);
  simple(create.connection, QuarelTcpDestroyConnection);

  // The peer resets the connection: a read error.
  QuarelTcpRequest second;
  ASSERT_EQ(connect(&second, "127.0.0.1", port, 0), QuarelTcpSuccess);
  {
    std::lock_guard<std::mutex> guard(m);
    step = 2;
  }
  cv.notify_all();
  // Once the thread is joined the reset has been sent, so the read below meets it and cannot start
  // on a connection that is still open.
  peer.join();
  ASSERT_EQ(transfer(&r, second.connection, QuarelTcpRead, buf, sizeof buf), QuarelTcpReadError);
  // A failed read gives -1, which keeps it apart from the 0 of an ended stream.
  EXPECT_EQ(r.data.read.count, -1);
  simple(second.connection, QuarelTcpDestroyConnection);
  close(server);
}

TEST_F(AlienTcpTest, WriteThatMovesNothingTimesOut) {
  Tablet_Tcp_setTimeouts(30000, 3, 50);
  int port = 0;
  int server = listenLoopback(&port);
  ASSERT_GE(server, 0);
  int peerFd = -1;
  std::thread peer([&] { peerFd = accept(server, nullptr, nullptr); });  // never reads
  QuarelTcpRequest create, w;
  ASSERT_EQ(connect(&create, "127.0.0.1", port, 0), QuarelTcpSuccess);
  // The join makes peerFd visible to this thread. The descriptor stays open and unread until the
  // end: closing it earlier would turn the stall into a connection error.
  peer.join();
  // Writes fill the socket's buffers and then stop moving anything.
  std::string block(1 << 20, 'x');
  QuarelTcpReturnStatus status = QuarelTcpSuccess;
  // At most 256 writes of 1 MiB, so the loop ends even if the data kept flowing. The first status
  // other than success stops it and has to be the timeout with a count of 0, meaning that write
  // moved nothing at all.
  for (int i = 0; i < 256 && status == QuarelTcpSuccess; i++)
    status = transfer(&w, create.connection, QuarelTcpWrite, block.data(), (int)block.size());
  EXPECT_EQ(status, QuarelTcpTxTimeoutError);
  EXPECT_EQ(w.data.write.count, 0);
  simple(create.connection, QuarelTcpDestroyConnection);
  close(peerFd);
  close(server);
}

TEST_F(AlienTcpTest, TerminatedRequestIsNeverTouched) {
  int port = 0;
  int server = listenLoopback(&port);
  ASSERT_GE(server, 0);
  int peerFd = -1;
  std::thread peer([&] { peerFd = accept(server, nullptr, nullptr); });
  QuarelTcpRequest create;
  ASSERT_EQ(connect(&create, "127.0.0.1", port, 0), QuarelTcpSuccess);
  peer.join();
  AlienTcpConnection *c = create.connection;

  // A read the engine gives up on: its record is reused at once.
  auto *abandoned = new QuarelTcpRequest();
  char lost[8];
  abandoned->requestSeqNum = ++seq;
  abandoned->requestType = QuarelTcpRead;
  abandoned->connection = c;
  abandoned->data.read = {lost, sizeof lost, 0};
  // Copied now because the record is gone by the time the list of notifications is searched for
  // this number.
  unsigned abandonedSeq = abandoned->requestSeqNum;
  ASSERT_EQ(request(abandoned), QuarelTcpAccept);
  pthread_mutex_lock(&ac->lock);
  AlienTcp_requestTerminate(abandoned);
  pthread_mutex_unlock(&ac->lock);
  delete abandoned;  // AddressSanitizer reports any later touch

  // The connection goes on: later reads get the peer's bytes (the abandoned
  // read may have taken the first and dropped them).
  Tablet_Tcp_setTimeouts(30000, 3, 50);
  bool received = false;
  // If the abandoned read swallowed the first "x", the first read here times out, which is
  // allowed, and the byte written in the next round arrives. The short timeouts above keep such a
  // lost round cheap.
  for (int i = 0; i < 200 && !received; i++) {
    ASSERT_EQ(write(peerFd, "x", 1), 1);
    char b;
    QuarelTcpRequest r;
    QuarelTcpReturnStatus status = transfer(&r, c, QuarelTcpRead, &b, 1);
    ASSERT_TRUE(status == QuarelTcpSuccess || status == QuarelTcpRxTimeoutError) << status;
    received = status == QuarelTcpSuccess && r.data.read.count == 1 && b == 'x';
  }
  EXPECT_TRUE(received);
  {
    std::lock_guard<std::mutex> guard(notifyMutex);
    for (unsigned s2 : notified) EXPECT_NE(s2, abandonedSeq);
  }

  // A create given up on takes its connection with it. The engine gives it
  // up under the host lock it made it under, before the connect's outcome
  // can be reported (a loopback connect may finish at once).
  auto *create2 = new QuarelTcpRequest();
  create2->requestSeqNum = ++seq;
  create2->requestType = QuarelTcpCreateConnection;
  // No thread accepts this client; the kernel completes the connect from the listen queue, so the
  // outcome could arrive at any moment after the lock is released.
  create2->data.create = {"127.0.0.1", port, 0};
  unsigned createSeq = create2->requestSeqNum;
  pthread_mutex_lock(&ac->lock);
  QuarelTcpReturnStatus created = AlienTcp_request(create2);
  // Terminating applies only to an accepted request; any other status has already finished it.
  if (created == QuarelTcpAccept) AlienTcp_requestTerminate(create2);
  pthread_mutex_unlock(&ac->lock);
  delete create2;
  // Checked only after the unlock and the delete, because a failing ASSERT leaves the function at
  // once and would keep the host mutex locked.
  ASSERT_EQ(created, QuarelTcpAccept);
  simple(c, QuarelTcpDestroyConnection);
  // Waiting for the connections to close proves that the abandoned create's connection went away
  // without a destroy request of its own. It also comes before the search below, so a late
  // notification would already be in the list.
  EXPECT_EQ(Tablet_Tcp_waitForConnectionsClosed(30000), 1);
  std::lock_guard<std::mutex> guard(notifyMutex);
  for (unsigned s2 : notified) EXPECT_NE(s2, createSeq);
  close(peerFd);
  close(server);
}

TEST_F(AlienTcpTest, DestroyDuringConnect) {
  // A peer that takes the connection but never answers the TLS handshake.
  int port = 0;
  int server = listenLoopback(&port);
  ASSERT_GE(server, 0);
  int peerFd = -1;
  std::thread peer([&] { peerFd = accept(server, nullptr, nullptr); });

  QuarelTcpRequest create = {};
  create.requestSeqNum = ++seq;
  create.requestType = QuarelTcpCreateConnection;
  create.data.create = {"127.0.0.1", port, 1};
  ASSERT_EQ(request(&create), QuarelTcpAccept);
  // Once the peer has accepted, the TCP part is over and the create can only be waiting in the TLS
  // handshake, so the destroy lands in the middle of it.
  peer.join();
  ASSERT_GE(peerFd, 0);

  QuarelTcpRequest destroy = {};
  destroy.requestType = QuarelTcpDestroyConnection;
  // An accepted create has already put its connection into the record, before the outcome is
  // known. A null here would give QuarelTcpNetworkError, as RefusedRequests shows.
  destroy.connection = create.connection;
  EXPECT_EQ(request(&destroy), QuarelTcpSuccess);
  memset(&create, 0xEE, sizeof create);  // the engine may reuse its records now

  // The abandoned connect ends: the peer sees the connection close.
  char buf[512];
  pollfd pfd = {peerFd, POLLIN, 0};
  ssize_t n = 1;
  // The client's handshake bytes may come first, so they are read and dropped until read returns
  // 0. A reset would give -1 and fail the check below.
  while (n > 0) {
    ASSERT_EQ(poll(&pfd, 1, 30000), 1);
    n = read(peerFd, buf, sizeof buf);
  }
  EXPECT_EQ(n, 0);
  close(peerFd);
  close(server);
  std::lock_guard<std::mutex> guard(notifyMutex);
  // The create was the only request accepted in this test, and destroying its connection must
  // silence it.
  EXPECT_TRUE(notified.empty());
}

/* ---- TLS ---------------------------------------------------------------------------- */

// Reads fd until text has come by; false when it ends or stays silent.
bool readUntil(int fd, const char *text) {
  // Keeping what was read finds text split over two reads. Bytes that follow text in the same read
  // are dropped, so a later call on fd does not see them. The 30 seconds limit each silence, not
  // the whole wait.
  std::string seen;
  while (seen.find(text) == std::string::npos) {
    pollfd pfd = {fd, POLLIN, 0};
    char buf[256];
    if (poll(&pfd, 1, 30000) != 1) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, (size_t)n);
  }
  return true;
}

// The parent's view of the spawned process: in feeds its standard input and out carries its
// standard output. The value -1 marks what is not open, which stopChild skips.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
};

// Starts openssl's test server on port with the certificate; waits until it
// accepts connections.
bool startTlsServer(const std::string &dir, const char *name, int port, Child *child) {
  int toChild[2], fromChild[2];
  // Close-on-exec keeps the original pipe ends out of the child, while the copies that dup2 makes
  // as descriptors 0 and 1 survive the exec.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::string accept = "127.0.0.1:" + std::to_string(port);
  std::string cert = dir + "/" + name + ".pem", key = dir + "/" + name + ".key";
  // With -naccept 1 the server serves a single connection and exits, so each test needs its own,
  // and readiness is read from its "ACCEPT" line: a trial connection would use up the only one.
  const char *argv[] = {"openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(),
                        "-key", key.c_str(), "-naccept", "1", "-ign_eof", nullptr};
  int rc = posix_spawnp(&child->pid, "openssl", &actions, nullptr, (char **)argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends. If it kept the write end of the output pipe, a dead server
  // would never show as end of file and readUntil would sit out its timeout.
  close(toChild[0]);
  close(fromChild[1]);
  child->in = toChild[1];
  child->out = fromChild[0];
  if (rc != 0) return false;
  return readUntil(child->out, "ACCEPT");
}

// Also right for a server that has already exited by itself: waitpid still has to collect it, or
// it would remain as a zombie.
void stopChild(Child *child) {
  if (child->pid > 0) {
    kill(child->pid, SIGTERM);
    waitpid(child->pid, nullptr, 0);
  }
  if (child->in >= 0) close(child->in);
  if (child->out >= 0) close(child->out);
}

class AlienTlsTest : public AlienTcpTest {
 protected:
  void SetUp() override {
    AlienTcpTest::SetUp();
    char pattern[] = "/tmp/alien-tls-XXXXXX";
    // mkdtemp fills in the X characters inside pattern, so dir can be taken from it only
    // afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // A CA, a certificate for this host and one for another name.
    std::string script =
        "set -e; cd '" + dir + "'\n"
        "key() { echo -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1; }\n"
        "openssl req -x509 $(key) -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA\n"
        "for n in localhost other.example; do\n"
        "  openssl req $(key) -keyout $n.key -out $n.csr -subj /CN=$n\n"
        "  printf 'subjectAltName=DNS:%s\\n' $n > $n.ext\n"
        "  openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out $n.pem -days 2 -extfile $n.ext\n"
        "done\n"
        "openssl req $(key) -keyout expired.key -out expired.csr -subj /CN=localhost\n"
        "openssl x509 -req -in expired.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out expired.pem -days -1 -extfile localhost.ext\n";
    // Because of set -e, bash stops with a nonzero status at the first openssl command that fails,
    // so a 0 from pclose means the whole set was made. The expired certificate has the right name
    // and CA; -days -1 puts its end in the past, leaving the date as its one defect.
    FILE *sh = popen("bash -s >/dev/null 2>&1", "w");
    ASSERT_NE(sh, nullptr);
    fputs(script.c_str(), sh);
    ASSERT_EQ(pclose(sh), 0);
    Tablet_Tcp_setTrustedCertificates((dir + "/ca.pem").c_str());
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    AlienTcpTest::TearDown();
  }
  std::string dir;
};

TEST_F(AlienTlsTest, SecureConnectionMovesBytes) {
  int port = closedPort();
  Child server;
  ASSERT_TRUE(startTlsServer(dir, "localhost", port, &server));

  QuarelTcpRequest create, w;
  // The address does two jobs here: it is where to connect and the name that must appear in the
  // certificate.
  ASSERT_EQ(connect(&create, "localhost", port, 1), QuarelTcpSuccess);
  AlienTcpConnection *c = create.connection;
  // A connection that is already secure answers this at once, even without a host, while the plain
  // one in PlainConnectionMovesBytes got QuarelTcpStartSslError.
  EXPECT_EQ(simple(c, QuarelTcpStartSsl), QuarelTcpSuccess);

  char ping[] = "ping\n";
  ASSERT_EQ(transfer(&w, c, QuarelTcpWrite, ping, 5), QuarelTcpSuccess);
  EXPECT_EQ(w.data.write.count, 5);
  // The server prints what it received and sends what it is given.
  ASSERT_TRUE(readUntil(server.out, "ping"));
  ASSERT_EQ(write(server.in, "pong\n", 5), 5);
  EXPECT_EQ(readBytes(c, 5), "pong\n");
  simple(c, QuarelTcpDestroyConnection);
  stopChild(&server);
}

TEST_F(AlienTlsTest, UntrustedOrMisnamedCertificatesAreRefused) {
  struct {
    const char *certificate;
    bool trustTestCa;
  } table[] = {{"other.example", true}, {"localhost", false}};
  for (const auto &row : table) {
    // Each row fails one check only: a certificate from the trusted CA under another name, then
    // the right name from a CA that is not trusted. The setting is made before connecting so that
    // it applies to that handshake.
    Tablet_Tcp_setTrustedCertificates(row.trustTestCa ? (dir + "/ca.pem").c_str() : nullptr);
    int port = closedPort();
    Child server;
    ASSERT_TRUE(startTlsServer(dir, row.certificate, port, &server));
    QuarelTcpRequest create;
    EXPECT_EQ(connect(&create, "localhost", port, 1), QuarelTcpStartSslError)
        << row.certificate;
    EXPECT_EQ(create.connection, nullptr);
    stopChild(&server);
  }
}

// A CONNECT proxy on loopback: takes one client, opens the tunnel to the
// target port and relays both ways, keeping what the client sent.
class TunnelProxy {
 public:
  explicit TunnelProxy(int targetPort) : target(targetPort) {
    server = listenLoopback(&port);
    // Started in the constructor's body, when lock and seen, though declared after thread, already
    // exist. The port is set by then too, so callers can connect as soon as the object is built.
    thread = std::thread([this] { run(); });
  }
  ~TunnelProxy() {
    // Returns only when run has finished, so a client must have connected and its connection must
    // be destroyed before the proxy goes out of scope; an idle relay otherwise lasts until its
    // 30-second poll runs out.
    thread.join();
    close(server);
  }
  std::string fromClient() {
    std::lock_guard<std::mutex> guard(lock);
    return seen;
  }
  int port = 0;

 private:
  void run() {
    int client = accept(server, nullptr, nullptr);
    std::string head;
    char buf[4096];
    // Bytes that arrive along with the request head are recorded but not forwarded, so a client
    // has to wait for the answer before it starts TLS.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, (size_t)n);
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      seen = head;
    }
    int up = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)target);
    // rfind with position 0 tests for a prefix. The host and port in the CONNECT line are not
    // used: the tunnel leads to target, so a line naming localhost:1 still reaches the test
    // server.
    if (head.rfind("CONNECT ", 0) != 0 || connect(up, (sockaddr *)&a, sizeof a) != 0) {
      close(up);
      close(client);
      return;
    }
    const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    // The array's closing null is left out; sent along, it would reach the client ahead of the
    // first TLS byte.
    if (write(client, ok, sizeof ok - 1) != (ssize_t)(sizeof ok - 1)) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, 30000) <= 0) break;
      // Any event counts, hang-ups included, so the read that follows notices the end and stops
      // the relay.
      if (fds[0].revents) {
        ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0 || write(up, buf, (size_t)n) != n) break;
        std::lock_guard<std::mutex> guard(lock);
        seen.append(buf, (size_t)n);
      }
      if (fds[1].revents) {
        ssize_t n = read(up, buf, sizeof buf);
        if (n <= 0 || write(client, buf, (size_t)n) != n) break;
      }
    }
    close(up);
    close(client);
  }
  int target;
  int server = -1;
  std::thread thread;
  std::mutex lock;
  std::string seen;
};

class AlienTlsUpgradeTest : public AlienTlsTest {
 protected:
  // A plain connection through a tunnel to the TLS server, upgraded with
  // host as the name to check: the upgrade's status.
  int upgrade(TunnelProxy *proxy, const char *host, AlienTcpConnection **out) {
    QuarelTcpRequest create, r;
    EXPECT_EQ(connect(&create, "127.0.0.1", proxy->port, 0), QuarelTcpSuccess);
    // Passed out before the tunnel is set up, so the caller can destroy the connection even when a
    // later step fails.
    AlienTcpConnection *c = create.connection;
    *out = c;
    std::string line = "CONNECT localhost:1 HTTP/1.1\r\nHost: localhost\r\n\r\n";
    EXPECT_EQ(transfer(&r, c, QuarelTcpWrite, line.data(), (int)line.size()), QuarelTcpSuccess);
    std::string answer;
    // Reading single bytes stops exactly at the blank line, leaving whatever follows in the tunnel
    // to the TLS handshake.
    while (answer.find("\r\n\r\n") == std::string::npos) {
      char b;
      if (transfer(&r, c, QuarelTcpRead, &b, 1) != QuarelTcpSuccess || r.data.read.count != 1)
        return -1;
      answer += b;
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u);
    memset(&r, 0, sizeof r);
    r.requestSeqNum = ++seq;
    r.requestType = QuarelTcpStartSsl;
    r.connection = c;
    r.data.startSsl.host = host;
    r.data.startSsl.port = 443;
    QuarelTcpReturnStatus accepted = request(&r);
    if (accepted != QuarelTcpAccept) return accepted;
    EXPECT_TRUE(waitNotified(r.requestSeqNum));
    return r.requestStatus;
  }
};

TEST_F(AlienTlsUpgradeTest, UpgradeThroughTunnelCarriesNoClearText) {
  int port = closedPort();
  Child server;
  ASSERT_TRUE(startTlsServer(dir, "localhost", port, &server));
  TunnelProxy proxy(port);
  AlienTcpConnection *c = nullptr;
  ASSERT_EQ(upgrade(&proxy, "localhost", &c), QuarelTcpSuccess);
  // Asking again on the upgraded connection changes nothing.
  QuarelTcpRequest again = {};
  again.requestSeqNum = ++seq;
  again.requestType = QuarelTcpStartSsl;
  again.connection = c;
  again.data.startSsl.host = "localhost";
  // With a host given, the repeated request is accepted and notified like a first one, so it has
  // to be waited for.
  ASSERT_EQ(request(&again), QuarelTcpAccept);
  ASSERT_TRUE(waitNotified(again.requestSeqNum));
  EXPECT_EQ(again.requestStatus, QuarelTcpSuccess);

  QuarelTcpRequest w;
  char secret[] = "secret-ping\n";
  ASSERT_EQ(transfer(&w, c, QuarelTcpWrite, secret, 12), QuarelTcpSuccess);
  ASSERT_TRUE(readUntil(server.out, "secret-ping"));
  ASSERT_EQ(write(server.in, "secret-pong\n", 12), 12);
  EXPECT_EQ(readBytes(c, 12), "secret-pong\n");
  // The proxy's one thread recorded the ping before it relayed the pong, so once the pong has been
  // read the record includes the encrypted ping.
  std::string sent = proxy.fromClient();
  EXPECT_NE(sent.find("CONNECT localhost:1"), std::string::npos);
  // The proxy keeps only the client's direction, so this checks that the ping did not cross it in
  // clear text.
  EXPECT_EQ(sent.find("secret"), std::string::npos);
  simple(c, QuarelTcpDestroyConnection);
  stopChild(&server);
}

TEST_F(AlienTlsUpgradeTest, FailedChecksGiveTheirBit) {
  struct {
    const char *certificate;
    bool trustTestCa;
    int bit;
  } table[] = {{"other.example", true, QuarelTcpSslCertHost},
               {"localhost", false, QuarelTcpSslCertAuth},
               {"expired", true, QuarelTcpSslCertDate}};
  for (const auto &row : table) {
    Tablet_Tcp_setTrustedCertificates(row.trustTestCa ? (dir + "/ca.pem").c_str() : nullptr);
    int port = closedPort();
    Child server;
    ASSERT_TRUE(startTlsServer(dir, row.certificate, port, &server));
    {
      // The inner scope ends the proxy before the server is stopped; the destroy request just
      // before the brace lets its thread finish and the destructor return.
      TunnelProxy proxy(port);
      AlienTcpConnection *c = nullptr;
      // The status is the error combined with one bit. Each row has a single defect, so an extra
      // bit would fail the comparison as much as a missing one.
      EXPECT_EQ(upgrade(&proxy, "localhost", &c), QuarelTcpStartSslError | row.bit)
          << row.certificate;
      simple(c, QuarelTcpDestroyConnection);
    }
    stopChild(&server);
  }
  // The secure create fails the same way on an expired certificate.
  Tablet_Tcp_setTrustedCertificates((dir + "/ca.pem").c_str());
  int port = closedPort();
  Child server;
  ASSERT_TRUE(startTlsServer(dir, "expired", port, &server));
  QuarelTcpRequest create;
  // Here the plain error is expected with no certificate bit added, unlike the upgrade above for
  // the same certificate.
  EXPECT_EQ(connect(&create, "localhost", port, 1), QuarelTcpStartSslError);
  stopChild(&server);
}

}  // namespace
