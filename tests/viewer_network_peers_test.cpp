// The viewer against loopback servers, through the host's own entry,
// headless, with a settings file of the test's own: a server that sends
// its answer a byte at a time, never pausing long enough for the idle
// timeout, is cut off at the exchange's deadline (a setting, short here)
// and the load ends with its error on screen; an answer that is not a
// success (404, a status of 999, a 204 with bytes after it) fails the load
// the same way; a document opened from the command line fetches no news,
// which is read only once a dashboard shows it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/network/tests/tls_peer.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

double grey(uint32_t c) { return ((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3.0; }

class ViewerPeers : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelda-viewer-peers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    home = folder / "home";
    fs::create_directories(home / ".config" / "kelda");
    fs::create_directories(home / "Documents");
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  // The settings file with these "name=value" lines.
  void properties(const std::vector<std::string> &lines) {
    std::string text = "[default]\r\n";
    for (const std::string &l : lines) text += l + "\r\n";
    ViewerRun_writeUtf16((home / ".config" / "kelda" / "property.dat").string(), text);
  }
  // Runs the viewer on the script's lines, on document when one is given;
  // the first wait ends once the document's load has ended.
  ViewerRun run(const std::string &lines, const std::string &document) {
    std::ofstream(folder / "script") << lines << "0 exit\n";
    std::vector<std::string> args = {"--headless", "--script", (folder / "script").string()};
    if (!document.empty()) args.push_back(document);
    return ViewerRun_exec(KELDA_START_VIEWER, args,
                          {"HOME=" + home.string(), "TZ=UTC", "KELDA_DIRECTORY=/",
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_LOADED_IDLE=1"});
  }
  fs::path folder, home;
};

TEST_F(ViewerPeers, AnAnswerSentByteByByteEndsTheLoadAtItsDeadline) {
  // The whole answer would take 400 s.
  ScriptServer server([](const std::string &, int, int) {
    ScriptReply r;
    r.bytes = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(2000, 's') +
              "\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
    r.dripMs = 200;
    return r;
  });
  properties({"Quarel_HTTP_deadline=3", "News_feedEndpoint=http://127.0.0.1:1/news"});
  const std::string url = server.url("/slow.txt");
  ViewerRun r = run("0 wait idle 60000\n0 screenshot " + (folder / "error.png").string() + "\n", url);
  // The load ended (the wait is far shorter than the answer) with an
  // error, and the viewer says so with its failure status.
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 3) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loading " + url), 1) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded "), 0) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: error "), 1) << r.out;
  EXPECT_EQ(server.requests().size(), 1u);
  // The error sheet: its light face at the bottom, the darkened surround
  // above it.
  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "error.png").string(), &shot)) << r.out;
  EXPECT_GT(grey(shot.at(shot.width / 2, shot.height - 60)), 200.0);
  EXPECT_LT(grey(shot.at(shot.width / 2, 100)), 100.0);
  EXPECT_EQ(OpenHarness_ocr((folder / "error.png").string(), 24, shot.height - 138, 600, 40),
            "The document could not be opened.");
}

// A document is the body of a successful answer: an error page, an
// answer whose status is no status, the bytes after a 204 and answers
// that are not HTTP are refused
// with the error sheet and the failure status, never shown as a document.
TEST_F(ViewerPeers, AnAnswerThatIsNotASuccessFailsTheLoad) {
  ScriptServer server([](const std::string &request, int, int) {
    std::string body = "An error page that reads like a plain document.";
    std::string head = request.find("GET /missing.txt") == 0 ? "HTTP/1.1 404 Not Found"
                       : request.find("GET /odd.txt") == 0    ? "HTTP/1.1 999 OK"
                       : request.find("GET /lower.txt") == 0  ? "http/1.1 200 OK"
                       : request.find("GET /switch.txt") == 0 ? "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n"
                                                                "HTTP/1.1 200 OK"
                                                              : "HTTP/1.1 204 No Content";
    ScriptReply r;
    r.bytes = request.find("GET /empty.txt") == 0
                  ? head + "\r\n\r\n" + std::string(40, 'x')
              : request.find("GET /bare.txt") == 0
                  ? body
                  : head + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body;
    r.close = true;
    return r;
  });
  properties({"News_feedEndpoint=http://127.0.0.1:1/news"});
  // Also answers that are no HTTP: bytes without a status line, a status
  // line in lower case, and a switch of protocols nobody asked for.
  for (const char *path : {"/missing.txt", "/odd.txt", "/empty.txt", "/bare.txt", "/lower.txt", "/switch.txt"}) {
    SCOPED_TRACE(path);
    const std::string url = server.url(path);
    const fs::path shot = folder / (std::string(path + 1) + ".png");
    ViewerRun r = run("0 wait idle 60000\n0 screenshot " + shot.string() + "\n", url);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 3) << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded "), 0) << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: error "), 1) << r.out;
    OpenHarness_Image image;
    ASSERT_TRUE(OpenHarness_readPng(shot.string(), &image)) << r.out;
    EXPECT_EQ(OpenHarness_ocr(shot.string(), 24, image.height - 138, 600, 40), "The document could not be opened.");
  }
}

// A document on an IPv6 loopback server opens by its bracketed address,
// and through a redirect to it from an IPv4 server, which then sees no
// second request.
TEST_F(ViewerPeers, ADocumentOpensFromAnIpv6Address) {
  const std::string text = "A plain document from the IPv6 loopback.";
  ScriptServer six([&](const std::string &, int, int) {
    ScriptReply r;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
              "\r\n\r\n" + text;
    r.close = true;
    return r;
  }, true);
  ScriptServer four([&](const std::string &, int, int) {
    ScriptReply r;
    r.bytes = "HTTP/1.1 302 Found\r\nLocation: " + six.url("/moved.txt") + "\r\nContent-Length: 0\r\n\r\n";
    r.close = true;
    return r;
  });
  properties({"News_feedEndpoint=http://127.0.0.1:1/news"});
  for (const std::string &url : {six.url("/doc.txt"), four.url("/away.txt")}) {
    SCOPED_TRACE(url);
    ViewerRun r = run("0 wait idle 60000\n", url);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded "), 1) << r.out;
  }
  EXPECT_EQ(four.requests().size(), 1u);
  ASSERT_EQ(six.requests().size(), 2u);
  EXPECT_EQ(six.requests()[1].rfind("GET /moved.txt HTTP/1.1\r\n", 0), 0u) << six.requests()[1];
}

// A server that sends a byte every 200 ms, below the floor of 1 KB a
// second set here, loses the load at the first window's end, long before
// the exchange's deadline of 300 s.
TEST_F(ViewerPeers, AnAnswerSlowerThanTheFloorEndsTheLoadEarly) {
  ScriptServer server([](const std::string &, int, int) {
    ScriptReply r;
    r.bytes = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(2000, 's') +
              "\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
    r.dripMs = 200;
    return r;
  });
  properties({"Quarel_HTTP_floorSeconds=2", "Quarel_HTTP_floorBytes=1024", "News_feedEndpoint=http://127.0.0.1:1/news"});
  ViewerRun r = run("0 wait idle 60000\n", server.url("/slow.txt"));
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 3) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded "), 0) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: error "), 1) << r.out;
}

// A document whose answer takes several windows loads when each window
// brings more than the floor: 300 KB at 100 KB a second against a floor of
// 1 KB a second, and a head sent at 1.5 KB a second.
TEST_F(ViewerPeers, AnAnswerAboveTheFloorLoadsHoweverLongItTakes) {
  std::string text;
  for (int line = 0; text.size() < 300000; line++) text += "Line " + std::to_string(line) + " of a long plain document.\n";
  ScriptServer server([&](const std::string &request, int, int) {
    ScriptReply r;
    bool slowHead = request.rfind("GET /head.txt", 0) == 0;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" +
              (slowHead ? "X-Slow: " + std::string(3000, 's') + "\r\n" : std::string()) +
              "Content-Length: " + std::to_string(slowHead ? 5 : text.size()) + "\r\n\r\n" +
              (slowHead ? std::string("hello") : text);
    r.dripBytes = slowHead ? 15 : 1000;
    r.dripMs = 10;
    return r;
  });
  properties({"Quarel_HTTP_floorSeconds=1", "Quarel_HTTP_floorBytes=1024", "News_feedEndpoint=http://127.0.0.1:1/news"});
  for (const char *path : {"/long.txt", "/head.txt"}) {
    SCOPED_TRACE(path);
    ViewerRun r = run("0 wait idle 60000\n", server.url(path));
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded "), 1) << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: error "), 0) << r.out;
  }
}

// The same over TLS: 300 KB at 100 KB a second in windows of 1 s.
TEST_F(ViewerPeers, AnAnswerAboveTheFloorLoadsOverTlsHoweverLongItTakes) {
  const std::string certs = (folder / "certs").string();
  fs::create_directories(certs);
  if (system(("sh " KELDA_SOURCE_DIR "/libraries/network/tests/tls_certs.sh " + certs + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no openssl";
  TlsPeer peer({certs + "/good.pem," + certs + "/good.key", "slow=1000,10,300000"});
  ASSERT_GT(peer.port, 0);
  properties({"Quarel_HTTP_floorSeconds=1", "Quarel_HTTP_floorBytes=1024", "News_feedEndpoint=http://127.0.0.1:1/news"});
  std::ofstream(folder / "script") << "0 wait idle 60000\n0 exit\n";
  ViewerRun r = ViewerRun_exec(KELDA_START_VIEWER,
                               {"--headless", "--script", (folder / "script").string(),
                                "https://127.0.0.1:" + std::to_string(peer.port) + "/long.txt"},
                               {"HOME=" + home.string(), "TZ=UTC", "KELDA_DIRECTORY=/",
                                std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_LOADED_IDLE=1",
                                "KELDA_START_TRUST=" + certs + "/ca.pem"});
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded "), 1) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: error "), 0) << r.out;
}

TEST_F(ViewerPeers, NewsIsFetchedOnlyWhenADashboardShowsIt) {
  ScriptServer news([](const std::string &, int, int) {
    return reply(ok("<?xml version='1.0'?><feed xmlns='http://www.w3.org/2005/Atom'><title>N</title><id>urn:n</id>"
                    "<updated>2024-05-20T10:00:00Z</updated></feed>",
                    "Content-Type: application/atom+xml\r\n"));
  });
  properties({"News_feedEndpoint=" + news.url("/news")});
  std::ofstream(home / "Documents" / "note.txt") << "A note opened from the command line.\n";
  ViewerRun named = run("0 wait idle 60000\n", (home / "Documents" / "note.txt").string());
  EXPECT_TRUE(WIFEXITED(named.status) && WEXITSTATUS(named.status) == 0) << named.out;
  EXPECT_EQ(OpenHarness_count(named.out, "FileViewer: loaded "), 1) << named.out;
  EXPECT_EQ(news.requests().size(), 0u) << ::testing::PrintToString(news.requests());

  // Started without a document, the dashboard shows the news: it is read.
  ViewerRun bare = run("0 wait idle 60000\n", "");
  EXPECT_TRUE(WIFEXITED(bare.status) && WEXITSTATUS(bare.status) == 0) << bare.out;
  ASSERT_GE(news.requests().size(), 1u) << bare.out;
  EXPECT_EQ(news.requests()[0].rfind("GET /news/", 0), 0u) << news.requests()[0];
}

} // namespace
