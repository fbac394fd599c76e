// A scripted HTTP peer on loopback for the HTTP client's tests: it reads
// each request (headers and a Content-Length body), records it, and sends
// whatever the test's handler answers, closing the connection when the
// handler says so. Started and stopped by the test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdio.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ScriptReply {
  std::string bytes;
  bool close = false;
  bool stall = false; // keep the connection open without answering
  int dripMs = 0;     // a slow peer: one byte at a time, this long apart
  size_t dripBytes = 1; // the bytes sent together in a slow peer's step
  // A cue for a pipelining client, which writes the requests it holds as
  // pieces of an answer come: the head at once, then the body a byte at a
  // time (up to dripMs apart) until the next request on the connection has
  // come whole, then the rest at once.
  bool untilNext = false;
};

// A listening socket on 127.0.0.1 with a port of the system's choosing.
inline int listenLoopback(int *port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, (sockaddr *)&a, sizeof a);
  listen(fd, 16);
  getsockname(fd, (sockaddr *)&a, &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// The same on ::1.
inline int listenLoopback6(int *port) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in6 a = {};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  socklen_t len = sizeof a;
  bind(fd, (sockaddr *)&a, sizeof a);
  listen(fd, 16);
  getsockname(fd, (sockaddr *)&a, &len);
  *port = ntohs(a.sin6_port);
  return fd;
}

// A gzip member of data (zlib's own deflate).
inline std::string gzipOf(const std::string &data) {
  z_stream z = {};
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, (uLong)data.size()), '\0');
  z.next_in = (Bytef *)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef *)out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class ScriptServer {
 public:
  // handler(request, connection index, request index on that connection)
  using Handler = std::function<ScriptReply(const std::string &, int, int)>;
  // On 127.0.0.1, or on ::1 with v6.
  explicit ScriptServer(Handler h, bool v6 = false) : v6(v6), handler(std::move(h)) {
    fd = v6 ? listenLoopback6(&port) : listenLoopback(&port);
    acceptor = std::thread([this] {
      for (;;) {
        int peer = accept(fd, nullptr, nullptr);
        if (peer < 0) return;
        std::lock_guard<std::mutex> g(lock);
        if (stopping) {
          ::close(peer);
          return;
        }
        int index = connections++;
        peers.push_back(peer);
        workers.emplace_back([this, peer, index] { serve(peer, index); });
      }
    });
  }
  ~ScriptServer() {
    {
      std::lock_guard<std::mutex> g(lock);
      stopping = true;
      for (int p : peers) shutdown(p, SHUT_RDWR);
    }
    shutdown(fd, SHUT_RDWR);
    acceptor.join();
    for (auto &t : workers) t.join();
    for (int p : peers) ::close(p);
    ::close(fd);
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> g(lock);
    return seen;
  }
  int accepted() {
    std::lock_guard<std::mutex> g(lock);
    return connections;
  }
  // Requests that were already there, whole, when the answer to the one
  // before had been sent: the client wrote them without waiting (pipelined).
  int pipelined() {
    std::lock_guard<std::mutex> g(lock);
    return aheadOfAnswers;
  }
  std::string url(const std::string &path, const std::string &userInfo = "") const {
    return "http://" + userInfo + (v6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port) + path;
  }
  int port = 0;
  bool v6 = false;

 private:
  void serve(int peer, int index) {
    std::string pending;
    for (int n = 0;; n++) {
      bool waited = false;
      size_t size = 0;
      while ((size = wholeRequest(pending)) == 0) {
        char buf[8192];
        ssize_t got = read(peer, buf, sizeof buf);
        if (got <= 0) return;
        pending.append(buf, (size_t)got);
        waited = true;
      }
      std::string request = pending.substr(0, size);
      pending.erase(0, size);
      {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(request);
        if (n > 0 && !waited) aheadOfAnswers++;
      }
      ScriptReply r = handler(request, index, n);
      if (r.stall) continue;
      size_t off = 0, head = r.bytes.find("\r\n\r\n");
      bool drip = r.dripMs > 0;
      while (off < r.bytes.size()) {
        if (r.untilNext) {
          // Wait for the next request while the body drips, but no longer.
          if (off > head && !waitForRequest(peer, &pending, r.dripMs)) return;
          drip = wholeRequest(pending) == 0;
        } else if (drip) {
          if (off > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.dripMs));
        }
        if (drip) {
          std::lock_guard<std::mutex> g(lock);
          if (stopping) return;
        }
        size_t piece = r.bytes.size() - off;
        if (r.untilNext && off == 0 && head != std::string::npos) piece = head + 4;
        else if (drip) piece = std::min(r.dripBytes, piece);
        ssize_t w = send(peer, r.bytes.data() + off, piece, MSG_NOSIGNAL);
        if (w <= 0) return;
        off += (size_t)w;
      }
      if (r.close) {
        shutdown(peer, SHUT_WR);
        char drain[256];
        while (read(peer, drain, sizeof drain) > 0) {
        }
        return;
      }
    }
  }
  // The size of the whole request pending starts with, 0 while it is not
  // all there.
  static size_t wholeRequest(const std::string &pending) {
    size_t end = pending.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    size_t total = end + 4 + lengthOf(pending.substr(0, end));
    return pending.size() >= total ? total : 0;
  }
  // Reads what comes on peer into pending for up to ms, or until a whole
  // request is there; false when the peer has closed.
  static bool waitForRequest(int peer, std::string *pending, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (wholeRequest(*pending) == 0) {
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return true;
      pollfd p = {peer, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[8192];
      ssize_t got = read(peer, buf, sizeof buf);
      if (got <= 0) return false;
      pending->append(buf, (size_t)got);
    }
    return true;
  }
  static size_t lengthOf(const std::string &head) {
    std::string lower;
    for (char c : head) lower += (char)tolower((unsigned char)c);
    size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return (size_t)strtoull(head.c_str() + at + 17, nullptr, 10);
  }
  Handler handler;
  int fd = -1;
  std::thread acceptor;
  std::vector<std::thread> workers;
  std::vector<int> peers;
  std::vector<std::string> seen;
  std::mutex lock;
  int connections = 0;
  int aheadOfAnswers = 0;
  bool stopping = false;
};

inline ScriptReply reply(const std::string &bytes, bool close = false) {
  ScriptReply r;
  r.bytes = bytes;
  r.close = close;
  return r;
}

inline std::string ok(const std::string &body, const std::string &extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// The value of a header line of a request, "<none>" when absent.
inline std::string headerOf(const std::string &request, const std::string &name) {
  size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "<none>";
  size_t start = at + name.size() + 4;
  return request.substr(start, request.find("\r\n", start) - start);
}

// data in the chunked coding, in chunks of size bytes, with the last chunk.
inline std::string chunksOf(const std::string &data, size_t size) {
  std::string out;
  for (size_t at = 0; at < data.size(); at += size) {
    std::string piece = data.substr(at, size);
    char line[24];
    snprintf(line, sizeof line, "%zx\r\n", piece.size());
    out += line + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}
