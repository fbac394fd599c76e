// The HTTP client against scripted loopback peers: responses, keep-alive,
// redirects, values refused before sending, Basic and Digest, proxies.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/files/url.h"
#include "libraries/network/cookies.h"
#include "libraries/network/http_veneer.h"
#include "libraries/network/tests/host_jobs.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/network/tests/tls_peer.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"

namespace {

// err starts at -1, a value neither success nor one of the expected errors, so a run that stops
// before the open cannot pass for a good fetch.
struct Fetched {
  int err = -1;
  int status = 0;
  std::string body;
};

// Fixture for the tests below: a started client with its own settings and no proxy from the
// environment. Client calls go through run, because the test's own thread must stay free to drive
// the scheduler.
class HttpClientTest : public HostJobs {
 protected:
  void SetUp() override {
    HostJobs::SetUp();
    ASSERT_EQ(Tcp_initialise(ctx), 0);
    // The context's own properties are set aside and a separate set takes their place. Tests write
    // deadlines, proxies and credentials into it, and none of that may reach the next test.
    savedProperties = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"httpclienttest");
    ASSERT_NE(ctx->properties, nullptr);
    // A proxy in the caller's environment would catch the requests meant for the loopback servers,
    // so the three variables are cleared before the client starts.
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    unsetenv("no_proxy");
    run([this] { ASSERT_EQ(HttpVeneer_initialise(ctx), 0); });
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the client goes while its properties and TCP are
    // still there.
    run([this] { HttpVeneer_finalise(ctx); });
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = savedProperties;
    Tcp_finalise(ctx);
    // Runs after both the client and TCP have ended, so a connection still open here, a pooled one
    // included, was left behind by the test.
    EXPECT_EQ(Tablet_Tcp_waitForConnectionsClosed(30000), 1);
    HostJobs::TearDown();
  }
  // Opens, reads to the end and closes; prepare may dress the Url.
  Fetched get(const std::string &url, const std::function<void(Url *)> &prepare = {}, uint32_t flags = 1) {
    // Filled by reference on the soft thread. run returns only after the body has ended, or fails
    // the test, so the result can be read without a lock.
    Fetched r;
    run([&] {
      Url *u = Url_createFromUtf8(url.c_str());
      ASSERT_NE(u, nullptr);
      if (prepare) prepare(u);
      HttpVeneerRequest *req = nullptr;
      uint32_t granted = 0;
      r.err = HttpVeneer_open(&req, u, flags, &granted, ctx);
      // Entered only when the open succeeded. A failed read ends the loop through this condition,
      // and the end of the body through the break.
      while (r.err == 0) {
        char buf[4096];
        // n goes in as the room in buf and comes back as the number of bytes read, so it must be
        // set again for each read.
        size_t n = sizeof buf;
        r.err = HttpVeneer_read(req, buf, &n, nullptr);
        // The bytes are kept before the error is looked at, since a read may bring both: a body
        // cut short is expected to give "abc" together with Tcp_Err_Closed. This relies on n being
        // set on failure too; otherwise 4096 stray bytes would be appended.
        r.body.append(buf, n);
        if (n == 0) break;
      }
      // Asked after failures as well, because a bad body can follow a good status line. The
      // request is closed before the Url it was opened with is destroyed.
      r.status = HttpVeneer_getStatus(req);
      HttpVeneer_close(req);
      Url_destroy(u);
    });
    return r;
  }
  Pal_Properties *savedProperties = nullptr;
};

// Each row is a raw answer, sent byte for byte and followed by a close, with the error and body
// the client must make of it. 808 is the value of Http_Err_Protocol: the negative length ends with
// 808 here and with that name in a later test.
TEST_F(HttpClientTest, ResponsesAsTheServerWritesThem) {
  // Its 26 bytes are the hexadecimal 1a announced by the chunk case. Whoever changes this text
  // must change that chunk size as well.
  std::string body26 = "abcdefghijklmnopqrstuvwxyz";
  std::string big(300000, 'x');
  // The cycling alphabet makes a lost or swapped block visible as a wrong letter, where equal
  // bytes would show only a wrong length. Byte 27, for instance, is 'b', since 27 % 26 is 1.
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)('a' + i % 26);
  std::string zipped = gzipOf(big);
  struct Case {
    const char *name;
    // The complete answer, head and body, with whatever framing errors the case is about.
    std::string answer;
    int err;
    std::string body;
    // Compared only when err is 0; in the failing rows it is not checked.
    int status;
  } cases[] = {
      {"length", ok("hello"), 0, "hello", 200},
      {"chunk extension and trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;x=deadbeef\r\n" + body26 +
           "\r\n5 \r\nABCDE\r\n0\r\nX-Trailer: 1\r\n\r\n",
       0, body26 + "ABCDE", 200},
      {"hex digits both cases", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\nb\r\nabcdefghijk\r\n0\r\n\r\n",
       0, "0123456789abcdefghijk", 200},
      {"40 hex digits with leading zeros",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0000000000000000000000000000000000000003\r\nabc\r\n0\r\n\r\n", 0,
       "abc", 200},
      {"chunk above 2^31-1", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nabc", 808, "", 200},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc", 808, "", 200},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", 808, "", 200},
      {"length past 63 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", 808, "", 200},
      {"two 100s", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n" + ok("after"), 0, "after", 200},
      {"six 100s",
       [] {
         // Two interim answers are accepted in the row above and six are not, so the client's
         // limit lies between two and five. The final 200 is there so that a client without a
         // limit would succeed and fail the test.
         std::string s;
         for (int i = 0; i < 6; i++) s += "HTTP/1.1 100 Continue\r\n\r\n";
         return s + ok("never");
       }(),
       808, "", 0},
      {"1 MB header block", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'h') + "\r\n\r\n", 808, "", 0},
      // An answer that is not HTTP is refused, not shown as the document.
      {"no header block", "plain bytes from an old server", 808, "", 0},
      {"status line in lower case", "http/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", 808, "", 0},
      {"a short answer without a status line", "hi", Tcp_Err_Closed, "", 0},
      {"an unasked switch of protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + ok("shown"), 808, "",
       0},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", 0, "hi", 200},
      {"closed before the blank line", "HTTP/1.1 200 OK\r\nX-A: b\r\n", Tcp_Err_Closed, "", 0},
      {"closed inside the status line", "HTTP/1.1 20", Tcp_Err_Closed, "", 0},
      {"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(zipped.size()) +
                   "\r\n\r\n" + zipped,
       0, big, 200},
      {"gzip with trailing bytes",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(zipped.size() + 600) +
           "\r\n\r\n" + zipped + std::string(600, 'z'),
       834, big, 200},
      {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", Tcp_Err_Closed, "abc", 200},
      {"no status code", "HTTP/1.1 abc\r\n\r\n", 808, "", 0},
      {"status of eleven digits", "HTTP/1.1 99999999999 OK\r\nContent-Length: 2\r\n\r\nhi", 808, "", 0},
      {"status above 599", "HTTP/1.1 999 OK\r\nContent-Length: 2\r\n\r\nhi", 808, "", 0},
      {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nhi", 0, "hi", 200},
      {"bytes after a 204", "HTTP/1.1 204 No Content\r\n\r\n" + std::string(40, 'b'), 0, "", 204},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so a connection spoilt by one answer cannot serve the next. The
    // true makes it close after the answer, which the cases of answers cut short depend on.
    ScriptServer server([&](const std::string &, int, int) { return reply(c.answer, true); });
    Fetched r = get(server.url("/doc"));
    EXPECT_EQ(r.err, c.err);
    // The size is compared on its own and the text only as true or false, so that a failure does
    // not print 300000 letters.
    EXPECT_EQ(r.body.size(), c.body.size());
    EXPECT_TRUE(r.body == c.body);
    if (c.err == 0) {
      EXPECT_EQ(r.status, c.status);
    }
  }
}

// A multipart/byteranges answer with the given parts ({first, last}) of body.
std::string byteranges(const std::string &body, const std::vector<std::pair<int, int>> &parts,
                       const std::string &boundary = "SEP", bool chunkedBody = false) {
  std::string entity;
  // Both ends of a part are inclusive: {10, 14} is sent as "bytes 10-14/26" with the 14 - 10 + 1 =
  // 5 bytes "klmno". For the deliberately reversed {4, 0} the count is -3, which becomes a huge
  // size_t, and substr cuts it at the end of the body.
  for (auto [first, last] : parts)
    entity += "\r\n--" + boundary + "\r\nContent-Type: text/plain\r\nContent-Range: bytes " + std::to_string(first) +
              "-" + std::to_string(last) + "/" + std::to_string(body.size()) + "\r\n\r\n" +
              body.substr((size_t)first, (size_t)(last - first + 1));
  // The two dashes after the boundary mark the end of the parts. Every delimiter brings its own
  // leading line break, which does not belong to the bytes of the part before it.
  entity += "\r\n--" + boundary + "--\r\n";
  std::string head = "HTTP/1.1 206 Partial\r\nContent-Type: multipart/byteranges; boundary=" + boundary + "\r\n";
  // The length covers the whole entity, delimiters and part headers included, not just the bytes
  // of the ranges.
  if (!chunkedBody) return head + "Content-Length: " + std::to_string(entity.size()) + "\r\n\r\n" + entity;
  // Without a length, the chunk framing alone tells where the body ends, and a delimiter or a
  // part's header may be split between two chunks.
  return head + "Transfer-Encoding: chunked\r\n\r\n" + chunksOf(entity, 7);
}

// Whatever shape the server gives its answer, the reader must receive just the bytes asked for, in
// the order asked. Each row fixes those bytes and the number of requests they may cost.
TEST_F(HttpClientTest, SeveralRangesInOneRequest) {
  const std::string body = "abcdefghijklmnopqrstuvwxyz";
  // Each pair is an offset and a length, unlike the first and last of byteranges: {10, 5} means
  // bytes 10 to 14, "klmno". The three together give "abcdeklmnouvwxy".
  const std::vector<HttpVeneer_Range> ascending = {{0, 5}, {10, 5}, {20, 5}};
  struct Case {
    const char *name;
    std::vector<HttpVeneer_Range> ranges;
    std::function<std::string(int)> answer; // by request, counted from 0
    int err;
    // The order is that of the ranges and not of the body: {20, 5} before {0, 5} gives
    // "uvwxyabcde". It is compared only when err is 0.
    std::string bytes;
    size_t requests;
  } cases[] = {
      {"multipart", ascending, [&](int) { return byteranges(body, {{0, 4}, {10, 14}, {20, 24}}); }, 0,
       "abcdeklmnouvwxy", 1},
      {"multipart, chunked", ascending,
       [&](int) { return byteranges(body, {{0, 4}, {10, 14}, {20, 24}}, "q\"", true); }, 0, "abcdeklmnouvwxy", 1},
      {"parts wider than asked", ascending, [&](int) { return byteranges(body, {{0, 7}, {9, 25}}); }, 0,
       "abcdeklmnouvwxy", 1},
      {"one range for all", ascending,
       [&](int) { return "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-24/26\r\nContent-Length: 25\r\n\r\n" + body.substr(0, 25); },
       0, "abcdeklmnouvwxy", 1},
      {"the whole body", ascending, [&](int) { return ok(body); }, 0, "abcdeklmnouvwxy", 1},
      {"a range behind the answer is asked again", {{20, 5}, {0, 5}}, [&](int) { return ok(body); }, 0, "uvwxyabcde", 2},
      {"a part the server left out is asked again", ascending,
       [&](int n) {
         // The first answer leaves out bytes 20 to 24. The second holds them as a plain 206, so a
         // client that asked again for all three ranges would get wrong bytes and fail.
         return n == 0 ? byteranges(body, {{0, 4}, {10, 14}}) : "HTTP/1.1 206 Partial\r\nContent-Range: bytes 20-24/26\r\nContent-Length: 5\r\n\r\nuvwxy";
       },
       0, "abcdeklmnouvwxy", 2},
      {"a part ending before it starts", ascending, [&](int) { return byteranges(body, {{4, 0}}); }, 808, "", 1},
      {"a part starting after the range", ascending, [&](int) { return byteranges(body, {{2, 6}}); }, 808, "", 1},
      {"another boundary", ascending,
       [&](int) {
         // The head goes on naming SEP while the part is introduced by XYZ. The replaced text and
         // its replacement are both five characters, so the Content-Length stays right and only
         // the boundary is wrong. The closing delimiter is not touched, as the search includes the
         // line break.
         std::string a = byteranges(body, {{0, 4}});
         return a.replace(a.find("--SEP\r\n"), 5, "--XYZ");
       },
       808, "", 1},
      {"no boundary", ascending,
       [&](int) { return std::string("HTTP/1.1 206 Partial\r\nContent-Type: multipart/byteranges\r\nContent-Length: 0\r\n\r\n"); },
       808, "", 1},
      {"not satisfiable", ascending,
       [&](int) { return std::string("HTTP/1.1 416 No\r\nContent-Range: bytes */26\r\nContent-Length: 4\r\n\r\nnone"); }, 0, "",
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the requests of this case alone and picks the answer for each; the server's function
    // raises it.
    int asked = 0;
    ScriptServer server([&](const std::string &, int, int) { return reply(c.answer(asked++)); });
    Fetched r;
    // The fixture's get cannot be used here, as the ranges have to be set between the open and the
    // first read.
    run([&] {
      Url *u = Url_createFromUtf8(server.url("/doc").c_str());
      HttpVeneerRequest *req = nullptr;
      uint32_t granted = 0;
      ASSERT_EQ(HttpVeneer_open(&req, u, 1, &granted, ctx), 0);
      // The list only points at the case's vector, which lives until the request is closed.
      HttpVeneer_RangeList list = {(int)c.ranges.size(), c.ranges.data()};
      ASSERT_EQ(HttpVeneer_setInfo(req, 4096, &list), 0);
      for (;;) {
        // Four bytes are fewer than the five of a range, so no range fits into one read and the
        // reader has to keep its place inside a range from call to call.
        char buf[4];
        size_t n = sizeof buf;
        r.err = HttpVeneer_read(req, buf, &n, nullptr);
        r.body.append(buf, n);
        // Unlike in get, the loop has no condition of its own, so both the end and an error must
        // be tested here, after the bytes were kept.
        if (n == 0 || r.err != 0) break;
      }
      HttpVeneer_close(req);
      Url_destroy(u);
    });
    EXPECT_EQ(r.err, c.err);
    if (c.err == 0) {
      EXPECT_EQ(r.body, c.bytes);
    }
    auto seen = server.requests();
    // Fatal on a mismatch, because the checks below index into the list.
    ASSERT_EQ(seen.size(), c.requests);
    // Tied to the name of the first row: renaming that row would silently drop both checks. The
    // last byte is offset + length - 1, so {10, 5} is sent as 10-14. No encoding may be offered,
    // since the offsets count bytes of the plain body.
    if (std::string(c.name) == "multipart") {
      EXPECT_EQ(headerOf(seen[0], "Range"), "bytes=0-4,10-14,20-24");
      EXPECT_EQ(headerOf(seen[0], "Accept-Encoding"), "<none>");
    }
    // The second request names just the range still missing: bytes 0-4 when the list began with
    // offset 20, otherwise the 20-24 that the server left out.
    if (c.requests == 2) {
      EXPECT_EQ(headerOf(seen[1], "Range"), c.ranges[0].offset == 20 ? "bytes=0-4" : "bytes=20-24");
    }
  }
  // Lists that cannot be asked for.
  run([&] {
    // Nobody is expected to listen at this port. The open succeeds all the same, and each list
    // below must be refused for its own contents, not for a failed connection.
    Url *u = Url_createFromUtf8("http://127.0.0.1:1/x");
    HttpVeneerRequest *req = nullptr;
    uint32_t granted = 0;
    ASSERT_EQ(HttpVeneer_open(&req, u, 1, &granted, ctx), 0);
    // Every entry is valid by itself, so it is the count, one above the maximum, that must be
    // refused.
    std::vector<HttpVeneer_Range> many(HttpVeneer_MaxRanges + 1, HttpVeneer_Range{0, 1});
    // In turn: an empty range, a negative offset, a length at the top of the 64-bit range, and too
    // many ranges. All are tried on one request, so a refused list must not stop the next one from
    // being examined.
    const std::vector<std::vector<HttpVeneer_Range>> bad = {{{0, 0}}, {{-1, 5}}, {{0, INT64_MAX}}, many};
    for (const auto &ranges : bad) {
      HttpVeneer_RangeList list = {(int)ranges.size(), ranges.data()};
      EXPECT_EQ(HttpVeneer_setInfo(req, 4096, &list), Http_Err_BadArgument);
    }
    HttpVeneer_close(req);
    Url_destroy(u);
  });
}

TEST_F(HttpClientTest, KeepAliveReuseAndItsEnd) {
  {
    ScriptServer server([](const std::string &, int, int) { return reply(ok("k")); });
    EXPECT_EQ(get(server.url("/a")).body, "k");
    EXPECT_EQ(get(server.url("/b")).body, "k");
    // Two requests over one accepted connection: the first had gone back to the pool and was taken
    // from there.
    EXPECT_EQ(server.accepted(), 1);
  }
  {
    // HTTP/1.0 without a Connection header, and "close" after keep-alive.
    ScriptServer server([](const std::string &, int, int n) {
      return reply(n == 0 ? "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nk"
                          : "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 1\r\n\r\nk");
    });
    EXPECT_EQ(get(server.url("/a")).body, "k");
    EXPECT_EQ(get(server.url("/a")).body, "k");
    // A second connection was needed, so the one that carried the HTTP/1.0 answer was not kept.
    EXPECT_EQ(server.accepted(), 2);
  }
  {
    // The server drops a pooled connection without a word: one resend.
    ScriptServer server([](const std::string &, int, int) { return reply(ok("s"), true); });
    EXPECT_EQ(get(server.url("/a")).body, "s");
    // The pooled connection is found dead only when it is used again. A GET may be repeated, so
    // the caller sees a normal answer and no error.
    Fetched again = get(server.url("/a"));
    EXPECT_EQ(again.err, 0);
    EXPECT_EQ(again.body, "s");
    // One connection for the first request and one for the resend. A third would mean that the
    // client had tried more than once more.
    EXPECT_EQ(server.accepted(), 2);
  }
  {
    // A POST whose body went out is never sent twice.
    ScriptServer server([](const std::string &, int, int) { return reply("", true); });
    // The server takes the request and closes without a byte of answer. The client cannot know
    // whether the form was acted on, so it must report the failure and not try again.
    Fetched r = get(server.url("/form"), [](Url *u) {
      // The body comes from the platform's allocator and is not freed by the test once it has been
      // handed to the Url. The other tests with a POST do the same.
      char *body = (char *)Pal_Mem_malloc(3);
      memcpy(body, "a=b", 3);
      Url_setPostBuffer(u, nullptr, nullptr, (unsigned char *)body, 3);
      Url_setMethod(u, 1);
    });
    EXPECT_EQ(r.err, Http_Err_ConnectionFailed);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// Once a read has ended an exchange and dropped its answer, questions about
// the answer are answered from what it left: the server never sees the
// request (a POST's body included) a second time because of them.
TEST_F(HttpClientTest, QuestionsAfterAFailedReadSendNothingAgain) {
  // readErr is what the first read gives, infoErr what each later question gives. Where a status
  // line had arrived the questions succeed and report its status; where nothing came they fail
  // with the protocol error, not with the read's own error.
  struct Case {
    const char *name;
    bool post;
    std::string answer;
    int readErr;
    int infoErr;
    int status;
  } cases[] = {
      {"GET, unreadable length", false, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: -5\r\n\r\nabc",
       Http_Err_Protocol, 0, 200},
      {"POST, unreadable length", true, "HTTP/1.1 201 Made\r\nContent-Length: x\r\n\r\n", Http_Err_Protocol, 0, 201},
      {"POST, no answer at all", true, "", Http_Err_ConnectionFailed, Http_Err_Protocol, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer server([&](const std::string &, int, int) { return reply(c.answer, true); });
    run([&] {
      Url *u = Url_createFromUtf8(server.url("/form").c_str());
      if (c.post) {
        char *body = (char *)Pal_Mem_malloc(3);
        memcpy(body, "a=b", 3);
        Url_setPostBuffer(u, nullptr, nullptr, (unsigned char *)body, 3);
        Url_setMethod(u, 1);
      }
      HttpVeneerRequest *req = nullptr;
      uint32_t granted = 0;
      ASSERT_EQ(HttpVeneer_open(&req, u, 1, &granted, ctx), 0);
      char buf[64];
      size_t n = sizeof buf;
      EXPECT_EQ(HttpVeneer_read(req, buf, &n, nullptr), c.readErr);
      int64_t length = -7;
      // The pointers start as null, since in the last case the questions fail while the frees
      // below still run. A variable not filled must not hold a stray address.
      uint16_t *mime = nullptr, *charset = nullptr, *name = nullptr;
      int64_t modified = 0;
      char *etag = nullptr, *value = nullptr, *text = nullptr;
      // -1 is no status a server can send, so the comparison below passes only if the call really
      // wrote the value.
      int status = -1, met = -1;
      // The first of four questions. Each could tempt the client to send the request again to get
      // an answer, which is what the counts at the end would show.
      EXPECT_EQ(HttpVeneer_getInfo(req, &length, &mime, &charset, &name, &modified, &etag, &status), c.infoErr);
      if (c.infoErr == 0) {
        EXPECT_EQ(status, c.status);
      }
      EXPECT_EQ(HttpVeneer_getHeader(req, "Content-Type:", &value), c.infoErr);
      EXPECT_EQ(HttpVeneer_getAllHeaders(req, &text), c.infoErr);
      EXPECT_EQ(HttpVeneer_getConditionsMet(req, &met), c.infoErr);
      Pal_Mem_free(mime);
      Pal_Mem_free(charset);
      Pal_Mem_free(name);
      Pal_Mem_free(etag);
      Pal_Mem_free(value);
      Pal_Mem_free(text);
      HttpVeneer_close(req);
      Url_destroy(u);
    });
    // One request for one read and four questions; the single connection also rules out an attempt
    // that was opened and then dropped.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.accepted(), 1);
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithinTheirLimit) {
  // A second server on another port, and so another origin. It is declared first because the other
  // server's function uses its address.
  ScriptServer other([](const std::string &, int, int) { return reply(ok("other")); });
  ScriptServer server([&](const std::string &request, int, int) {
    // Skips the four characters of "GET " and ends at the next blank, so it fits GET requests
    // only.
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    if (path.rfind("/r/", 0) == 0) {
      // "/r/3-8" reads as step 3 of 8: atoi stops at the dash for n, and end starts just after it.
      // The next target is "/r/4-8", and the chain ends when both numbers are equal.
      int n = atoi(path.c_str() + 3);
      int end = atoi(path.c_str() + path.find('-') + 1);
      if (n < end)
        return reply("HTTP/1.1 302 Found\r\nLocation: /r/" + std::to_string(n + 1) + "-" + std::to_string(end) +
                     "\r\nContent-Length: 0\r\n\r\n");
      return reply(ok("done"));
    }
    if (path == "/away") return reply("HTTP/1.1 301 Moved\r\nLocation: " + other.url("/x") + "\r\nContent-Length: 0\r\n\r\n");
    if (path == "/here") return reply("HTTP/1.1 303 See\r\nLocation: /there\r\nContent-Length: 0\r\n\r\n");
    if (path == "/ftp") return reply("HTTP/1.1 302 Found\r\nLocation: ftp://x/y\r\nContent-Length: 0\r\n\r\n");
    return reply(ok("same"));
  });
  // Starting at 0 with end 8 takes eight redirects, which is the most allowed; the chain to 9
  // needs one more and fails.
  Fetched eight = get(server.url("/r/0-8"));
  EXPECT_EQ(eight.err, 0);
  EXPECT_EQ(eight.body, "done");
  EXPECT_EQ(get(server.url("/r/0-9")).err, Http_Err_TooManyRedirects);
  // The scheme of the target decides here: ftp is refused before anything is looked up for it.
  EXPECT_EQ(get(server.url("/ftp")).err, Http_Err_RedirectRefused);

  // Authorization goes with a redirect to the same origin only.
  auto withAuth = [](Url *u) { ASSERT_EQ(Url_addHeaders(u, "Authorization: Bearer t0ken\r\nX-Keep: 1\r\n"), 0); };
  EXPECT_EQ(get(server.url("/away"), withAuth).body, "other");
  ASSERT_EQ(other.requests().size(), 1u);
  // The two servers differ only in their port, and that is enough to drop the credentials. The
  // other added header, checked next, still goes along.
  EXPECT_EQ(headerOf(other.requests()[0], "Authorization"), "<none>");
  EXPECT_EQ(headerOf(other.requests()[0], "X-Keep"), "1");
  EXPECT_EQ(get(server.url("/here"), withAuth).body, "same");
  // The last request seen is the one for /there, so the header was sent again after the redirect.
  EXPECT_EQ(headerOf(server.requests().back(), "Authorization"), "Bearer t0ken");
}

// A bracketed IPv6 literal is the host of an address and of a redirect's
// target: the request goes to ::1 with the literal, brackets and port in
// its Host header, and a redirect to it leaves the first server.
TEST_F(HttpClientTest, AnIpv6LiteralIsTheHost) {
  // The second argument makes this server listen on ::1 rather than on the IPv4 loopback address.
  ScriptServer six([](const std::string &, int, int) { return reply(ok("on six")); }, true);
  ScriptServer four([&](const std::string &, int, int) {
    return reply("HTTP/1.1 302 Found\r\nLocation: " + six.url("/x") + "\r\nContent-Length: 0\r\n\r\n");
  });
  // The port belongs in the Host header because it is not the default one; the brackets keep its
  // colon apart from those of the address.
  const std::string sixHost = "[::1]:" + std::to_string(six.port);
  Fetched direct = get(six.url("/doc.txt"));
  EXPECT_EQ(direct.err, 0);
  EXPECT_EQ(direct.body, "on six");
  ASSERT_EQ(six.requests().size(), 1u);
  EXPECT_EQ(six.requests()[0].substr(0, 17), "GET /doc.txt HTTP");
  EXPECT_EQ(headerOf(six.requests()[0], "Host"), sixHost);
  Fetched moved = get(four.url("/moved"));
  EXPECT_EQ(moved.err, 0);
  EXPECT_EQ(moved.body, "on six");
  EXPECT_EQ(four.requests().size(), 1u);
  // One request from the direct fetch and one from the redirect, which shows that the second fetch
  // really left the first server.
  ASSERT_EQ(six.requests().size(), 2u);
  EXPECT_EQ(six.requests()[1].substr(0, 10), "GET /x HTT");
  EXPECT_EQ(headerOf(six.requests()[1], "Host"), sixHost);
  // A literal not closed, or followed by more than a port, is no host.
  for (const char *bad : {"http://[::1/x", "http://[::1]x/y"}) EXPECT_NE(get(bad).err, 0) << bad;
}

// Answers the client cannot frame or must not follow, over one server:
// lengths that disagree, redirects of a POST (the host is asked, and with
// no one answering refuses), a 308 followed as a 307, and targets whose
// address does not parse. Each ends with its error after one request.
TEST_F(HttpClientTest, AnswersThatCannotBeFramedOrFollowedEndInAnError) {
  ScriptServer server([](const std::string &request, int, int) {
    // Takes the text between the first two blanks, so it works for POST as well as GET, whose
    // names differ in length.
    std::string path = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) - request.find(' ') - 1);
    auto moved = [](const std::string &status, const std::string &location) {
      return reply("HTTP/1.1 " + status + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
    };
    // The body has 11 bytes and its first word 5, so either length would give a believable
    // document. The client must refuse to choose between them.
    if (path == "/two-lengths") return reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 11\r\n\r\nhello world");
    if (path == "/length-list") return reply("HTTP/1.1 200 OK\r\nContent-Length: 5, 11\r\n\r\nhello world");
    // 5 and 005 are the same number, and header names ignore case, so these two lines agree and
    // the answer is accepted.
    if (path == "/same-lengths") return reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 005\r\n\r\nhello");
    // The path carries the status: "/s307" is answered with a 307 to /landed.
    for (const char *status : {"301", "302", "303", "307", "308"})
      if (path == std::string("/s") + status) return moved(status, "/landed");
    if (path == "/word-port") return moved("302", "http://127.0.0.1:abc/landed");
    if (path == "/big-port") return moved("302", "http://127.0.0.1:99999/landed");
    if (path == "/no-host") return moved("302", "http://:80/landed");
    if (path == "/two-ports") return moved("302", "http://127.0.0.1:1:2/landed");
    // Names the method of the request that arrived, so a followed redirect also shows what the
    // client turned it into.
    if (path == "/landed") return reply(ok("landed " + request.substr(0, request.find(' '))));
    return reply(ok("other"));
  });
  // A POST with its own header text and a four-byte body. The header ends in a line break, as it
  // is a complete header line.
  auto post = [](Url *u) {
    char *header = (char *)Pal_Mem_malloc(40);
    strcpy(header, "Content-Type: text/plain\r\n");
    auto *body = (unsigned char *)Pal_Mem_malloc(4);
    memcpy(body, "data", 4);
    Url_setPostBuffer(u, nullptr, header, body, 4);
    Url_setMethod(u, 1);
  };
  struct Case {
    const char *path;
    bool post;
    int err;
    std::string body;
    // Requests seen for this case, the first included: 1 means that nothing was sent to the
    // target, 2 that the redirect was followed.
    size_t requests;
  } cases[] = {
      {"/two-lengths", false, Http_Err_Protocol, "", 1},
      {"/length-list", false, Http_Err_Protocol, "", 1},
      {"/same-lengths", false, 0, "hello", 1},
      {"/s301", true, Http_Err_RedirectRefused, "", 1},
      {"/s302", true, Http_Err_RedirectRefused, "", 1},
      {"/s303", true, Http_Err_RedirectRefused, "", 1},
      {"/s307", true, Http_Err_RedirectRefused, "", 1},
      {"/s308", true, Http_Err_RedirectRefused, "", 1},
      {"/s303", false, 0, "landed GET", 2},
      {"/s308", false, 0, "landed GET", 2},
      {"/word-port", false, Http_Err_RedirectRefused, "", 1},
      {"/big-port", false, Http_Err_RedirectRefused, "", 1},
      {"/no-host", false, Http_Err_RedirectRefused, "", 1},
      {"/two-ports", false, Http_Err_RedirectRefused, "", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.post ? " POST" : " GET"));
    // One server serves all the rows and its list keeps growing, so each case is measured by the
    // difference.
    size_t before = server.requests().size();
    Fetched r = c.post ? get(server.url(c.path), post) : get(server.url(c.path));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(server.requests().size() - before, c.requests);
  }
}

// Every exchange ends by its deadline: a server that sends its answer a
// byte at a time, never pausing long enough for the idle timeout, is cut
// off (its head or its body) with the receive timeout once the deadline
// has passed; an answer that comes in time is not touched by it.
TEST_F(HttpClientTest, ADrippingAnswerEndsAtTheExchangesDeadline) {
  // The deadline is cut down to 1 in this test's own properties, so it passes long before a
  // dripped answer is complete.
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_HTTP_deadline", 1, 0);
  // The padding sits in a header, so the head itself cannot be finished in time and the deadline
  // has to work before any body exists.
  const std::string head = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(4000, 's') + "\r\nContent-Length: 5\r\n\r\nhello";
  const std::string body = std::string(4000, 'b');
  ScriptServer server([&](const std::string &request, int, int) {
    ScriptReply r;
    if (request.rfind("GET /head", 0) == 0) r.bytes = head;
    else if (request.rfind("GET /body", 0) == 0) r.bytes = ok(body);
    else return reply(ok("quick"));
    r.dripMs = 50; // 200 s for the whole answer
    return r;
  });
  Fetched slowHead = get(server.url("/head"));
  EXPECT_EQ(slowHead.err, Tcp_Err_ReceiveTimeout);
  // Nothing of the body may be handed out while the head is incomplete.
  EXPECT_EQ(slowHead.body, "");
  Fetched slowBody = get(server.url("/body"));
  EXPECT_EQ(slowBody.err, Tcp_Err_ReceiveTimeout);
  // How much arrives before the cut depends on timing, so any shorter body passes, an empty one
  // included.
  EXPECT_LT(slowBody.body.size(), body.size());
  Fetched quick = get(server.url("/quick"));
  EXPECT_EQ(quick.err, 0);
  EXPECT_EQ(quick.body, "quick");
}

// An answer whose bytes come slower than the floor (here 1 KB a second,
// against a peer that sends 20 bytes a second) fails when the first window
// ends short, with its own error, long before the exchange's deadline; a
// quick answer on the same settings loads.
TEST_F(HttpClientTest, AnAnswerSlowerThanTheFloorFailsAtItsFirstWindow) {
  // A window of one second that must bring at least 1024 bytes. At one byte every 50 ms only about
  // 20 arrive, far from the limit, so small delays cannot change the outcome.
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_HTTP_floorSeconds", 1, 0);
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_HTTP_floorBytes", 1024, 0);
  const std::string body = std::string(4000, 'b');
  ScriptServer server([&](const std::string &request, int, int) {
    ScriptReply r;
    // The head alone is more than 4000 bytes, so the window ends while it is still being read.
    if (request.rfind("GET /head", 0) == 0) r.bytes = "HTTP/1.1 200 OK\r\nX-Slow: " + body + "\r\n\r\n";
    else if (request.rfind("GET /body", 0) == 0) r.bytes = ok(body);
    else return reply(ok(body));
    r.dripMs = 50;
    return r;
  });
  Fetched slowHead = get(server.url("/head"));
  // A separate error from the receive timeout, so a caller can tell a crawling server from one
  // that ran into the deadline.
  EXPECT_EQ(slowHead.err, Tcp_Err_TooSlow);
  EXPECT_EQ(slowHead.body, "");
  Fetched slowBody = get(server.url("/body"));
  EXPECT_EQ(slowBody.err, Tcp_Err_TooSlow);
  EXPECT_LT(slowBody.body.size(), body.size());
  Fetched quick = get(server.url("/quick"));
  EXPECT_EQ(quick.err, 0);
  // The same 4000 bytes as the slow answer, sent at once: it is the pace and not the size that
  // fails.
  EXPECT_EQ(quick.body, body);
  // Without a floor the same peer runs into the exchange's deadline.
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_HTTP_floorSeconds", 0, 0);
  // With the floor at 0 the deadline is the only limit left, and its error must come back in place
  // of Tcp_Err_TooSlow.
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_HTTP_deadline", 2, 0);
  EXPECT_EQ(get(server.url("/head")).err, Tcp_Err_ReceiveTimeout);
}

// The cookie store is reached: a cookie a server sets goes back to it on
// the next request, and not to another host; a Secure or __Host- cookie
// from a plain address and a cookie for a public suffix are not kept
// (hosts under a public suffix reached through a loopback proxy).
TEST_F(HttpClientTest, CookiesGoBackToTheirServerAndNeverToAPublicSuffix) {
  // The fixture does not start the cookie store, so this test starts it and ends it again before
  // the client is taken down.
  run([&] { ASSERT_EQ(Cookies_initialise(ctx), 0); });
  ScriptServer server([](const std::string &request, int, int) {
    std::string target = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) - request.find(' ') - 1);
    std::string sent = headerOf(request, "Cookie");
    if (target.find("/set") != std::string::npos)
      return reply(ok("set", "Set-Cookie: sid=abc; Path=/\r\nSet-Cookie: sec=1; Secure\r\n"
                             "Set-Cookie: __Host-h=1; Secure; Path=/\r\nSet-Cookie: wide=1; Domain=github.io\r\n"
                             "Set-Cookie: own=1; Domain=a.github.io\r\nSet-Cookie: pub=1; Domain=.blogspot.com\r\n"));
    return reply(ok(sent));
  });
  EXPECT_EQ(get(server.url("/set")).body, "set");
  EXPECT_EQ(get(server.url("/next")).body, "sid=abc");
  run([&] {
    // Asked with an https address on purpose. For a plain address Secure cookies are held back
    // even if they are stored, so only this lookup can show that they were not kept.
    Url *u = Url_createFromUtf8(("https://127.0.0.1:" + std::to_string(server.port) + "/").c_str());
    char *secure = Cookies_lookup(ctx, u, 1, 0, 0);
    EXPECT_STREQ(secure, "sid=abc"); // neither sec nor __Host-h was kept
    Pal_Mem_free(secure);
    Url_destroy(u);
  });

  // The same server now acts as the proxy, so requests for any host name reach it without the name
  // being resolved.
  std::string proxy = "127.0.0.1:" + std::to_string(server.port);
  setenv("http_proxy", proxy.c_str(), 1);
  EXPECT_EQ(get("http://a.github.io/set").body, "set");
  // own is kept because its domain is the host itself; wide names github.io, under which unrelated
  // sites live, and is dropped.
  EXPECT_EQ(get("http://a.github.io/x").body, "sid=abc; own=1");
  // A neighbour under the same suffix gets neither the cookie tied to a.github.io nor the one that
  // asked for the whole suffix.
  EXPECT_EQ(get("http://b.github.io/x").body, "<none>");
  EXPECT_EQ(get("http://c.blogspot.com/set").body, "set");
  EXPECT_EQ(get("http://d.blogspot.com/x").body, "<none>");
  unsetenv("http_proxy");
  run([&] { Cookies_finalise(ctx); });
}

TEST_F(HttpClientTest, LineBreaksInValuesRefuseTheRequestBeforeSending) {
  ScriptServer server([](const std::string &, int, int) { return reply(ok("x")); });
  struct Case {
    const char *name;
    // Dresses the Url with one value that would break out of its header line if it were sent as it
    // stands.
    std::function<void(Url *)> prepare;
  } cases[] = {
      {"header text with a bare line feed", [](Url *u) { Url_addHeaders(u, "X-A: 1\nInjected: 1\r\n"); }},
      {"header text with a blank line", [](Url *u) { Url_addHeaders(u, "X-A: 1\r\n\r\nGET / HTTP/1.1\r\n"); }},
      {"referer", [](Url *u) {
         // Sixteen bytes hold the 15 characters of the text and its terminator exactly; a longer
         // text needs more room.
         char *text = (char *)Pal_Mem_malloc(16);
         strcpy(text, "http://a/\r\nX: 1");
         Url_setReferer(u, text);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get(server.url("/x"), c.prepare).err, Http_Err_Protocol);
  }
  // %0D in the user name stands for a carriage return, so the check has to look at the decoded
  // credentials and not only at the address as written.
  EXPECT_EQ(get(server.url("/x", "us%0Der:pw@")).err, Http_Err_Protocol);
  // Not one connection was made for the refused requests. This has to be checked before the valid
  // request that follows.
  EXPECT_EQ(server.accepted(), 0);
  // Bytes outside the target's character set are escaped, never sent raw.
  EXPECT_EQ(get(server.url("/a%20b/c\"d")).body, "x");
  ASSERT_EQ(server.requests().size(), 1u);
  // %20 stays as it was and is not escaped a second time, while the bare quote becomes %22.
  EXPECT_EQ(server.requests()[0].substr(0, server.requests()[0].find("\r\n")), "GET /a%20b/c%22d HTTP/1.1");
  // The value is empty, so it is the presence of the variable that switches HTTP off. It must be
  // removed again, as SetUp clears only the proxy variables.
  setenv("KELDA_DISABLEHTTP", "", 1);
  EXPECT_EQ(get(server.url("/x")).err, Http_Err_Disabled);
  unsetenv("KELDA_DISABLEHTTP");
}

TEST_F(HttpClientTest, BasicCredentialsGoAheadOnlyUnderTheirDirectory) {
  ScriptServer server([](const std::string &request, int, int) {
    if (headerOf(request, "Authorization") == "Basic dXNlcjpwYXNz")
      return reply(ok("secret"));
    return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 4\r\n\r\ndeny");
  });
  Fetched first = get(server.url("/dir/a", "user:pass@"));
  EXPECT_EQ(first.body, "secret");
  // The first request goes out bare even though the address holds a name and password; the second
  // answers the 401.
  EXPECT_EQ(server.requests().size(), 2u);
  // Sent ahead below the same directory, not elsewhere.
  EXPECT_EQ(get(server.url("/dir/b")).body, "secret");
  EXPECT_EQ(server.requests().size(), 3u);
  // Elsewhere they wait for the challenge of their realm.
  EXPECT_EQ(get(server.url("/other/c")).body, "secret");
  // Three from before and two for this address. Index 3 is the bare attempt and index 4 the answer
  // to its challenge, for which the client uses what it remembers of realm "r".
  ASSERT_EQ(server.requests().size(), 5u);
  EXPECT_EQ(headerOf(server.requests()[3], "Authorization"), "<none>");
  // Another port of the same host never gets them.
  ScriptServer second([](const std::string &request, int, int) {
    return reply(ok(headerOf(request, "Authorization")));
  });
  EXPECT_EQ(get(second.url("/dir/a")).body, "<none>");
  // Looked up by scheme, host and port exactly.
  run([&] {
    char *user = nullptr, *password = nullptr, *realm = nullptr, *cnonce = nullptr;
    EXPECT_EQ(HttpAuth_getCredentialsForUrl(ctx, server.url("/dir/x").c_str(), &user, &password, &realm, &cnonce), 0);
    EXPECT_STREQ(user, "user");
    EXPECT_STREQ(realm, "r");
    Pal_Mem_free(user);
    Pal_Mem_free(password);
    Pal_Mem_free(realm);
    Pal_Mem_free(cnonce);
    std::string https = "https://127.0.0.1:" + std::to_string(server.port) + "/dir/x";
    EXPECT_EQ(HttpAuth_getCredentialsForUrl(ctx, https.c_str(), &user, &password, &realm, &cnonce), 0);
    // No match is not an error: the call gives 0 and a null name. The variable still held the
    // address freed above, so this also shows that the outputs are reset.
    EXPECT_EQ(user, nullptr);
    // This host begins with the same text as the known one, so a comparison by prefix would
    // wrongly match it.
    EXPECT_EQ(HttpAuth_getCredentialsForUrl(ctx, "http://127.0.0.1.evil.net/dir/x", &user, &password, &realm, &cnonce), 0);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(HttpAuth_getCredentialsForUrl(ctx, nullptr, &user, &password, &realm, &cnonce), Error_MissingArgument);
  });
}

// The user's side of the name and password question: what was offered,
// and what to answer (cancel when the name is empty).
struct Answers {
  // One entry for each question, written as user/password/remember; "//0" means that nothing was
  // offered.
  std::vector<std::string> offered;
  std::string user, password;
  int remember = 0;
} answers;

// Keeps the low byte of each 16-bit unit, which is enough for the ASCII texts used here. Null
// gives an empty string.
std::string narrow(const uint16_t *text) {
  std::string out;
  for (; text != nullptr && *text != 0; text++) out += (char)*text;
  return out;
}

// Stands in for the user: it records what was offered and then ends the question exactly once, by
// cancel or by proceed. As a plain function it takes its answers from the global above.
void answerQuestion(Kelda_Context *, Event *event, void *, int *) {
  auto *q = (HttpAuthRequest *)((void **)event->payload)[1];
  answers.offered.push_back(narrow(q->user) + "/" + narrow(q->password) + "/" + std::to_string(q->remember));
  if (answers.user.empty()) {
    q->cancel(q);
    return;
  }
  auto wide = [](const std::string &t) {
    // Two bytes for each character and two for the terminator, which the loop copies as well
    // because it runs up to and including size().
    auto *w = (uint16_t *)Pal_Mem_malloc((t.size() + 1) * 2);
    for (size_t i = 0; i <= t.size(); i++) w[i] = (unsigned char)t.c_str()[i];
    return w;
  };
  // Whatever the answer slots already hold is released before new text is put there.
  Pal_Mem_free(*q->userAnswer);
  Pal_Mem_free(*q->passwordAnswer);
  *q->userAnswer = wide(answers.user);
  *q->passwordAnswer = wide(answers.password);
  // Set before proceed, which hands the finished answer back to the client.
  q->remember = answers.remember;
  q->proceed(q);
}

// Names and passwords the user chose to keep are offered again in a later
// session for the same server and realm only, and are never kept as text.
TEST_F(HttpClientTest, StoredCredentialsAreOfferedAgainAndNeverKeptAsText) {
  ASSERT_EQ(ShutdownCallbacks_initialise(ctx), 0);
  // The event system keeps threads of its own. With this flag set, run would go on waiting for
  // them after each body until its 60 seconds were over.
  waitForAll = false;
  // Restarting the client drops what it remembers in memory, while ctx->properties stays. Whatever
  // is offered afterwards must therefore come from the stored setting.
  auto newSession = [&](bool events) {
    run([&] {
      HttpVeneer_finalise(ctx);
      // The event system is made once and kept by later calls, so the handler is not registered
      // twice.
      if (events && ctx->events == nullptr) {
        ASSERT_EQ(Event_initialise(ctx, &ctx->events), 0);
        ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Authentication, answerQuestion, nullptr), 0);
      } else if (!events && ctx->events != nullptr) {
        // The handler is removed while the event system still exists.
        Event_deregisterHandler(ctx->events, Event_Type_Authentication, answerQuestion, nullptr);
        Event_finalise(&ctx->events);
      }
      ASSERT_EQ(HttpVeneer_initialise(ctx), 0);
    });
  };
  newSession(true);
  answers = Answers{};
  // Accepts any name and password and returns the header's value, so the body shows which answer
  // was used.
  auto guarded = [](const std::string &request, int, int) {
    std::string a = headerOf(request, "Authorization");
    if (a.rfind("Basic ", 0) == 0) return reply(ok("in as " + a.substr(6)));
    return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"files\"\r\nContent-Length: 0\r\n\r\n");
  };
  ScriptServer server(guarded), other(guarded);
  auto stored = [&](const ScriptServer &peer) {
    std::string found;
    run([&] {
      char *user = nullptr, *password = nullptr;
      std::string key = "http://127.0.0.1:" + std::to_string(peer.port);
      // Looks straight into the store, without a request. The realm is passed with its quotes, so
      // its length is 7: five letters and two quotes.
      EXPECT_EQ(httpVeneer_handleStored(ctx, key.c_str(), "\"files\"", 7, &user, &password, 1), 0);
      if (user != nullptr) found = std::string(user) + "/" + password;
      Pal_Mem_free(user);
      Pal_Mem_free(password);
    });
    return found;
  };
  auto setting = [&] {
    std::string text;
    run([&] {
      // The setting as it is kept, for comparing before and after and for searching it for
      // readable secrets.
      uint16_t *value = Pal_Properties_getString(ctx, ctx->properties, "Authentication", nullptr);
      text = narrow(value);
      Pal_Mem_free(value);
    });
    return text;
  };

  answers.user = "alice";
  answers.password = "s3cret-word";
  answers.remember = 1;
  EXPECT_EQ(get(server.url("/a")).body, "in as YWauO6V0rsBmvqK9JQiveqK=");
  // Exactly one question was asked, and since nothing was stored yet it offered nothing.
  EXPECT_EQ(answers.offered, std::vector<std::string>{"//0"});
  EXPECT_EQ(stored(server), "alice/s3cret-word");
  std::string kept = setting();
  ASSERT_FALSE(kept.empty());
  // The setting is also searched in decoded form, because base64 alone would hide the name from a
  // plain search without protecting it.
  std::string raw;
  {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned bits = 0, count = 0;
    for (char ch : kept) {
      // Each character adds six bits, and eight are taken out as soon as they are there. For "QQ",
      // Q is 16: after two characters bits is 16 * 64 + 16 = 1040 and count 12, and 1040 >> 4 is
      // 65, the letter A. Older bits run off the top of the unsigned value, where they are no
      // longer needed.
      size_t v = alphabet.find(ch);
      // Stops at padding or at any other character outside the alphabet.
      if (v == std::string::npos) break;
      bits = (bits << 6) | (unsigned)v;
      count += 6;
      if (count >= 8) {
        count -= 8;
        raw += (char)((bits >> count) & 0xFF);
      }
    }
  }
  // Keeps the search below from passing on nothing: had the decoding stopped early, an empty
  // string would contain no secret either.
  EXPECT_GT(raw.size(), 32u);
  for (const char *secret : {"alice", "s3cret-word", "YWauO6V0rsBmvqK9JQiveqK="}) {
    EXPECT_EQ(kept.find(secret), std::string::npos) << secret;
    EXPECT_EQ(raw.find(secret), std::string::npos) << secret;
  }

  // A later session offers them; the same answers leave the store as it is.
  newSession(true);
  answers.remember = 0;
  EXPECT_EQ(get(server.url("/b")).body, "in as YWauO6V0rsBmvqK9JQiveqK=");
  // The 1 comes from the store, as the test's own remember is already 0 at this point.
  EXPECT_EQ(answers.offered.back(), "alice/s3cret-word/1");
  EXPECT_EQ(setting(), kept);
  // Another port of the same host is another server: nothing offered, and
  // answers not to be remembered are not stored.
  answers.user = "bob";
  EXPECT_EQ(get(other.url("/c")).body, "in as Ym9iOnMzY3JldC13b3Jk");
  EXPECT_EQ(answers.offered.back(), "//0");
  // bob was accepted by the server, but with remember at 0 nothing may be written.
  EXPECT_EQ(stored(other), "");
  EXPECT_EQ(stored(server), "alice/s3cret-word");
  // Under another key the records cannot be read.
  run([&] { Pal_Properties_setString(ctx, ctx->properties, "Quarel_credentialStoreKey", (const uint16_t *)u"another", 0); });
  // A failed reading counts as nothing found, not as an error, and must leave the records alone:
  // the same lookup finds them again two steps later.
  EXPECT_EQ(stored(server), "");
  run([&] { Pal_Properties_setString(ctx, ctx->properties, "Quarel_credentialStoreKey", (const uint16_t *)u"", 0); });
  EXPECT_EQ(stored(server), "alice/s3cret-word");
  // Forgetting every credential empties the store; a cancelled question
  // leaves the 401 as the answer.
  run([&] {
    Url *u = Url_createFromUtf8(server.url("/d").c_str());
    // The open request only serves as the handle for the setting. It is never read, so no name or
    // password is asked for on its account.
    HttpVeneerRequest *req = nullptr;
    uint32_t granted = 0;
    ASSERT_EQ(HttpVeneer_open(&req, u, 1, &granted, ctx), 0);
    EXPECT_EQ(HttpVeneer_setInfo(req, 1024, nullptr), 0);
    HttpVeneer_close(req);
    Url_destroy(u);
  });
  EXPECT_EQ(stored(server), "");
  // Another restart, so that neither memory nor store can supply an answer and the question must
  // be asked.
  newSession(true);
  answers.user = "";
  Fetched refused = get(server.url("/e"));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(answers.offered.back(), "//0");
  // The event system goes before waitForAll is set again; otherwise the run in TearDown would wait
  // for its threads. The shutdown callbacks, set up first, go last.
  newSession(false);
  waitForAll = true;
  ShutdownCallbacks_finalise(ctx);
}

// The server returns the Authorization header as the body, so each computed response can be
// compared with a known one.
TEST_F(HttpClientTest, DigestAnswersMatchKnownResponses) {
  // RFC 2617 3.5, and variants computed independently with Python's hashlib.
  struct Case {
    const char *name;
    std::string challenge;
    const char *method;
    // Decides the request as well: an empty body leaves it a GET, any other makes it a POST.
    std::string body;
    std::string response;
    // The count rises from row to row although each has its own server, because all three use the
    // same nonce. The rows therefore depend on their order.
    std::string nc;
  } cases[] = {
      {"auth",
       "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
       "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
       "GET", "", "6629fae49393a05397450978507c4ef1", "00000001"},
      {"auth-int on a POST",
       "Digest realm=\"testrealm@host.com\", qop=\"auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"", "POST",
       "a=b", "ca1b062767f53dddedf0827b901d6c1a", "00000002"},
      {"MD5-sess",
       "Digest realm=\"testrealm@host.com\", qop=\"auth\", algorithm=MD5-sess, nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"",
       "GET", "", "80bddc3958d9cae9f8123eed843b845a", "00000003"},
  };
  // The client's nonce goes into the hash. With one that changed from run to run, no fixed
  // response could be expected.
  run([&] { HttpVeneer_setTestClientNonce(ctx, "0a4f113b"); });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string challenge = c.challenge;
    ScriptServer server([&](const std::string &request, int, int) {
      std::string a = headerOf(request, "Authorization");
      if (a == "<none>") return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: " + challenge + "\r\nContent-Length: 0\r\n\r\n");
      return reply(ok(a));
    });
    // The password is written with %20 in the address and has to be hashed with real blanks.
    Fetched r = get(server.url("/dir/index.html", "Mufasa:Circle%20Of%20Life@"), [&](Url *u) {
      if (c.body.empty()) return;
      char *body = (char *)Pal_Mem_malloc(c.body.size());
      memcpy(body, c.body.data(), c.body.size());
      Url_setPostBuffer(u, nullptr, nullptr, (unsigned char *)body, (uint32_t)c.body.size());
      Url_setMethod(u, 1);
    });
    EXPECT_NE(r.body.find("response=\"" + c.response + "\""), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("nc=" + c.nc), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("uri=\"/dir/index.html\""), std::string::npos);
  }
  // A challenge with parameters run together, a quoted algorithm, a short nonce.
  struct Bad {
    std::string challenge;
    // 0 means that no particular error is expected: the row only has to come to an end.
    int err;
  } bad[] = {{"Digest realm=\"r\", algorithm=\"MD5\", nonce=\"abc\"", 808},
             {"Digest realm=\"r\", nonce=\"\"", 0},
             {"Digest realm=\"r\", nonce=\"a", 808},
             {"Negotiate abc", 808}};
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.challenge);
    // Always answers 401, even to credentials, so a client that kept trying would never finish.
    ScriptServer server([&](const std::string &, int, int) {
      return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: " + b.challenge + "\r\nContent-Length: 0\r\n\r\n");
    });
    Fetched r = get(server.url("/d", "u:p@"));
    if (b.err != 0) {
      EXPECT_EQ(r.err, b.err);
    }
  }
}

TEST_F(HttpClientTest, DigestStaleNonceResendsWithoutAsking) {
  // Raised by the server's function and read only after the fetch has returned.
  int rounds = 0;
  ScriptServer server([&](const std::string &request, int, int) {
    std::string a = headerOf(request, "Authorization");
    rounds++;
    if (a == "<none>")
      return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n1\"\r\nContent-Length: 0\r\n\r\n");
    if (a.find("nonce=\"n1\"") != std::string::npos)
      return reply("HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n2\", stale=true\r\nContent-Length: 0\r\n\r\n");
    // The third request must still carry the name from the address: a stale nonce means the
    // credentials were right and only the nonce was too old.
    return reply(ok(a.find("username=\"u\"") != std::string::npos ? "fresh" : "wrong"));
  });
  Fetched r = get(server.url("/p", "u:p@"));
  EXPECT_EQ(r.body, "fresh");
  // One bare request, one with n1 and one with n2.
  EXPECT_EQ(rounds, 3);
}

TEST_F(HttpClientTest, PlainProxiesAndTheirExclusions) {
  ScriptServer proxy([](const std::string &request, int, int) {
    // Returns the request line and the Host header, the two places where a request to a proxy can
    // go wrong.
    return reply(ok(request.substr(0, request.find("\r\n")) + "|" + headerOf(request, "Host")));
  });
  std::string address = "127.0.0.1:" + std::to_string(proxy.port);
  setenv("http_proxy", address.c_str(), 1);
  // A proxy gets the whole address in the request line. The port shows in Host because it is not
  // 80; in the next fetch there is none to show.
  EXPECT_EQ(get("http://origin.example:8080/p?q=1").body, "GET http://origin.example:8080/p?q=1 HTTP/1.1|origin.example:8080");
  EXPECT_EQ(get("http://origin.example/p").body, "GET http://origin.example/p HTTP/1.1|origin.example");
  // Excluded hosts go direct (and fail to resolve here); an entry matches any ending.
  setenv("no_proxy", "other.example, .example.org", 1);
  // The entry "other.example" has no leading dot, so it matches the end of "myother.example" too.
  // The entry after it is written with a blank before it, which must not spoil the match.
  EXPECT_NE(get("http://myother.example/p").err, 0);
  EXPECT_NE(get("http://a.example.org/p").err, 0);
  // Still the two requests from before: the excluded hosts failed on their own and not through the
  // proxy.
  EXPECT_EQ(proxy.requests().size(), 2u);
  unsetenv("no_proxy");
  // The properties win over the environment.
  ScriptServer second([](const std::string &request, int, int) {
    return reply(ok("second " + request.substr(0, request.find("\r\n"))));
  });
  std::string secondAddress = "http://127.0.0.1:" + std::to_string(second.port) + "/";
  // Widens character by character, which is right for an address of plain ASCII.
  std::u16string wide(secondAddress.begin(), secondAddress.end());
  // The setting is used together with this switch. Its address is written with scheme and slash,
  // while the variable above had only host and port; both forms must work.
  Pal_Properties_setInt(ctx, ctx->properties, "HttpProxyEnable", 1, 0);
  Pal_Properties_setString(ctx, ctx->properties, "HttpProxy", (const uint16_t *)wide.c_str(), 0);
  EXPECT_EQ(get("http://origin.example/p").body, "second GET http://origin.example/p HTTP/1.1");
  // An empty setting means no proxy at all, even with http_proxy set.
  ScriptServer origin([](const std::string &request, int, int) {
    return reply(ok("direct " + request.substr(0, request.find("\r\n"))));
  });
  Pal_Properties_setString(ctx, ctx->properties, "HttpProxy", (const uint16_t *)u"", 0);
  // The request line holds just the path, the form for talking to the origin itself.
  EXPECT_EQ(get(origin.url("/p")).body, "direct GET /p HTTP/1.1");
  EXPECT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(second.requests().size(), 1u);
  unsetenv("http_proxy");
}

} // namespace

namespace {

// A proxy that opens CONNECT tunnels: with needAuth it first answers 407
// until a Proxy-Authorization line comes; refuse answers 403.
class TunnelProxy {
 public:
  TunnelProxy(bool needAuth, bool refuse) : needAuth(needAuth), refuse(refuse) {
    // Listening begins before the thread starts, so port is valid and connections are taken as
    // soon as the constructor returns.
    fd = listenLoopback(&port);
    acceptor = std::thread([this] {
      for (;;) {
        int peer = accept(fd, nullptr, nullptr);
        // Also the way out: the destructor shuts the listening socket down, which makes accept
        // fail and ends the thread.
        if (peer < 0) return;
        // peers and workers are filled here while requests is filled by the workers; one lock
        // covers them.
        std::lock_guard<std::mutex> g(lock);
        peers.push_back(peer);
        workers.emplace_back([this, peer] { serve(peer); });
      }
    });
  }
  // Shutting the sockets down wakes the threads blocked in read or accept. The acceptor is joined
  // before the workers, since it adds to their list, and descriptors are closed last so that no
  // thread is left using a number that has been given out anew.
  ~TunnelProxy() {
    {
      std::lock_guard<std::mutex> g(lock);
      for (int p : peers) shutdown(p, SHUT_RDWR);
    }
    shutdown(fd, SHUT_RDWR);
    acceptor.join();
    for (auto &t : workers) t.join();
    for (int p : peers) ::close(p);
    ::close(fd);
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> g(lock);
    return requests;
  }
  int port = 0;

 private:
  void serve(int peer) {
    for (;;) {
      // The head is read one byte at a time. What follows it belongs to the tunnel, and a larger
      // read could swallow the first bytes of the TLS exchange.
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && read(peer, &c, 1) == 1) head += c;
      // The client closed the connection without sending another request.
      if (head.empty()) return;
      {
        std::lock_guard<std::mutex> g(lock);
        requests.push_back(head);
      }
      if (refuse) {
        send(peer, "HTTP/1.1 403 No\r\nContent-Length: 0\r\n\r\n");
        // The connection stays open after a refusal, so the client may send its next attempt over
        // it.
        continue;
      }
      if (needAuth && head.find("Proxy-Authorization: Basic dTpw") == std::string::npos) {
        // The three bytes of body have to be read past before the connection can be used for the
        // second attempt.
        send(peer, "HTTP/1.1 407 Who\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 3\r\n\r\nwho");
        continue;
      }
      size_t colon = head.find(':', 8);
      int target = atoi(head.c_str() + colon + 1);
      int up = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons((uint16_t)target);
      if (connect(up, (sockaddr *)&a, sizeof a) != 0) {
        ::close(up);
        return;
      }
      send(peer, "HTTP/1.1 200 Connection established\r\nDate: Tue, 15 Dec 2026 10:00:00 GMT\r\n\r\n");
      // One thread for each direction, since either side may speak at any time.
      std::thread back([peer, up] { pump(up, peer); });
      pump(peer, up);
      // Once the client's side has ended, this wakes the other thread out of its read, so the join
      // cannot hang on an origin that stays silent.
      shutdown(up, SHUT_RDWR);
      back.join();
      ::close(up);
      return;
    }
  }
  // The result is dropped on purpose: a client that has gone shows up at the next read.
  static void send(int fd, const char *text) { (void)!write(fd, text, strlen(text)); }
  static void pump(int from, int to) {
    char buf[16384];
    ssize_t n;
    while ((n = read(from, buf, sizeof buf)) > 0)
      if (write(to, buf, (size_t)n) != n) break;
    // Passes the end of one stream on to the other side, while the opposite direction can still
    // carry data.
    shutdown(to, SHUT_WR);
  }
  bool needAuth, refuse;
  int fd = -1;
  std::thread acceptor;
  std::vector<std::thread> workers;
  std::vector<int> peers;
  std::vector<std::string> requests;
  std::mutex lock;
};

// Adds a set of certificates to the HTTP fixture. They are made once, shared by the tests of this
// suite and removed after the last of them.
class HttpsTest : public HttpClientTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(certs.make()); }
  static void TearDownTestSuite() { certs.remove(); }
  static std::string pair(const char *name) { return certs.pair(name); }
  static TestCertificates certs;
};
TestCertificates HttpsTest::certs;

TEST_F(HttpsTest, CertificatesAreCheckedOnEveryConnection) {
  TlsPeer good({pair("good")});
  // A port of 0 would mean that the peer did not start, and every check after that would fail for
  // the wrong reason.
  ASSERT_GT(good.port, 0);
  Fetched r = get("https://127.0.0.1:" + std::to_string(good.port) + "/ok");
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(r.body, "secure:GET /ok HTTP/1.1|-");
  struct Case {
    const char *name;
    std::vector<std::string> pairs;
  } cases[] = {{"another name", {pair("wrong")}},
               {"expired", {pair("expired")}},
               {"unknown authority", {pair("stranger")}},
               // The address only in the subject's common name: an address
               // is checked against the certificate's address entries alone.
               {"address in the common name only", {pair("cnonly")}},
               // A later visit to a host whose good certificate was seen.
               {"accepted before", {pair("good"), pair("wrong")}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TlsPeer peer(c.pairs);
    ASSERT_GT(peer.port, 0);
    std::string url = "https://127.0.0.1:" + std::to_string(peer.port) + "/x";
    // With two pairs the first visit gets the good certificate and must succeed. The second visit
    // meets the wrong one, so an acceptance remembered by host would show here.
    if (c.pairs.size() > 1) {
      EXPECT_EQ(get(url).err, 0);
    }
    Fetched bad = get(url);
    EXPECT_EQ(bad.err, Tcp_Err_Ssl);
    // The failure must come before any of the peer's answer is handed out.
    EXPECT_EQ(bad.body, "");
  }
}

TEST_F(HttpsTest, TunnelsThroughProxies) {
  TlsPeer origin({pair("good")});
  ASSERT_GT(origin.port, 0);
  std::string url = "https://127.0.0.1:" + std::to_string(origin.port) + "/in";
  {
    // Each proxy lives for its own block. Its destructor cuts the open tunnels, so no connection
    // through it is left for the next block.
    TunnelProxy proxy(false, false);
    setenv("https_proxy", ("127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
    Fetched r = get(url);
    EXPECT_EQ(r.err, 0);
    // The origin sees an ordinary request with just the path, as the proxy only passes bytes
    // along.
    EXPECT_EQ(r.body, "secure:GET /in HTTP/1.1|-");
    ASSERT_EQ(proxy.seen().size(), 1u);
    std::string connect = proxy.seen()[0];
    EXPECT_EQ(connect.substr(0, connect.find("\r\n")), "CONNECT 127.0.0.1:" + std::to_string(origin.port) + " HTTP/1.1");
    // The request line names the port, while the Host header of the CONNECT leaves it out.
    EXPECT_EQ(headerOf(connect, "Host"), "127.0.0.1");
  }
  {
    // 407 first; the credentials go to the proxy, never to the origin.
    TunnelProxy proxy(true, false);
    setenv("https_proxy", ("127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
    Fetched r = get("https://u:p@127.0.0.1:" + std::to_string(origin.port) + "/in");
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(r.body, "secure:GET /in HTTP/1.1|-");
    // A bare CONNECT answered with 407, then one with the credentials.
    EXPECT_EQ(proxy.seen().size(), 2u);
    // Credentials that worked go ahead to that proxy next time.
    EXPECT_EQ(get(url).err, 0);
    // A single further CONNECT, although this address holds no name or password: a bare attempt
    // first would have made it four.
    EXPECT_EQ(proxy.seen().size(), 3u);
  }
  {
    // Another proxy gets none: without credentials the tunnel is refused.
    TunnelProxy proxy(true, false);
    setenv("https_proxy", ("127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
    EXPECT_EQ(get(url).err, Http_Err_TunnelRefused);
    // This proxy differs from the last one only in its port, and the remembered credentials must
    // still be held back.
    EXPECT_EQ(headerOf(proxy.seen()[0], "Proxy-Authorization"), "<none>");
  }
  {
    TunnelProxy proxy(false, true);
    setenv("https_proxy", ("127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
    EXPECT_EQ(get(url).err, Http_Err_TunnelRefused);
  }
  unsetenv("https_proxy");
}

} // namespace
