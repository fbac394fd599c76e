// The Atom reader: corpus feeds against xml.etree's reading, what is not
// Atom 1.0, links, times, nesting and size limits, chunked input, and a
// download from a loopback server.
#include "libraries/network/cloud/newsfeed.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/files_slot.h"
#include "libraries/network/netman.h"
#include "libraries/network/network_slot.h"
#include "libraries/network/tcp.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/start/file_registrars.h"
#include "libraries/streams/xml_walk.h"

namespace {

// Feeds Atom documents to the Newsfeed reader and compares what its handler receives, flattened to
// one tab-separated line per record. deliver() pushes bytes straight into the parser, then asks
// for the metadata and the entries. The download fixture fetches a feed over loopback HTTP on soft
// threads and must collect the same lines. Expected lines come from a Python script, from literals
// or from deliver() itself. The callbacks pass text through this function, so tabs and line breaks
// inside a field cannot split a record, and a null field is written as "-".
std::string esc(const char *s) {
  if (s == nullptr) return "-";
  std::string out;
  for (const char *p = s; *p != 0; p++) {
    if (*p == '\\') out += "\\\\";
    else if (*p == '\t') out += "\\t";
    else if (*p == '\n') out += "\\n";
    else if (*p == '\r') out += "\\r";
    else out += *p;
  }
  return out;
}

// Both callbacks get this through the handler's data pointer and append in order of arrival, so
// the lines also show that metadata comes before entries.
struct Collected {
  std::vector<std::string> lines;
};

int onMeta(void *data, const char *title, const char *id, int64_t updated) {
  ((Collected *)data)->lines.push_back("M\t" + esc(title) + "\t" + esc(id) + "\t" + std::to_string(updated));
  return 0;
}

// Writes seven fields after the "E" in parameter order. The reference script's output is compared
// as text, so a change of order or escaping here has to be made there too.
int onEntry(void *data, const char *title, const char *id, int64_t updated, const char *link, const char *type,
            const char *src, const char *content) {
  ((Collected *)data)
      ->lines.push_back("E\t" + esc(title) + "\t" + esc(id) + "\t" + std::to_string(updated) + "\t" + esc(link) + "\t" +
                        esc(type) + "\t" + esc(src) + "\t" + esc(content));
  return 0;
}

// What the reader delivers for bytes fed in chunks of the given size.
std::vector<std::string> deliver(const std::string &bytes, const char *base = "http://127.0.0.1/feeds/f.xml",
                                 size_t chunk = 0, int *parseError = nullptr) {
  Newsfeed *feed = nullptr;
  EXPECT_EQ(Newsfeed_create(KeldaTest_context(), &feed), 0);
  Collected c;
  Newsfeed_Handler h = {onMeta, onEntry, &c};
  Newsfeed_setHandler(feed, &h);
  EXPECT_EQ(Newsfeed_begin(feed, base), 0);
  int err = 0;
  // Zero means everything at once: the step is larger than the input, so the loop runs once and
  // std::min cuts the length to bytes.size().
  if (chunk == 0) chunk = bytes.size() + 1;
  for (size_t at = 0; err == 0 && at < bytes.size(); at += chunk)
    err = Newsfeed_parse(feed, bytes.data() + at, std::min(chunk, bytes.size() - at), 0);
  // The empty call with the last argument 1 marks the end of input, which is where a document that
  // was cut short can be noticed. It is skipped after an error, so the first error is the one
  // reported.
  if (err == 0) err = Newsfeed_parse(feed, nullptr, 0, 1);
  if (parseError != nullptr) *parseError = err;
  // A feed that is not complete is asked for nothing and leaves the list empty. Entries are
  // requested only after the metadata request succeeded.
  if (Newsfeed_complete(feed) && Newsfeed_requestMetaData(feed) == 0) Newsfeed_requestEntryData(feed);
  Newsfeed_destroy(feed);
  return c.lines;
}

// Ends each record with a newline, as the script's output does. No records give an empty string,
// equal to a script that prints nothing.
std::string join(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns what the script prints for one feed, with base as the address that relative links
// resolve against. The arguments are in single quotes so that a space in a path survives the
// shell.
std::string reference(const std::string &path, const std::string &base) {
  std::string command = "/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) +
                        "/libraries/network/tests/atom_reference.py '" + path + "' '" + base + "'";
  FILE *p = popen(command.c_str(), "r");
  std::string out;
  if (p == nullptr) return "(no python)";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The root is left open: a test appends its children and the closing tag itself.
const char Atom[] = "<feed xmlns='http://www.w3.org/2005/Atom'>";

TEST(Newsfeed, CorpusFeedsMatchTheReferenceReading) {
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/atom";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  int atom10 = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    std::string path = entry.path().string(), name = entry.path().filename().string();
    std::string base = "http://127.0.0.1/feeds/" + name;
    std::string bytes = readFile(path);
    std::string expected = reference(path, base);
    std::string whole = join(deliver(bytes, base.c_str()));
    EXPECT_EQ(whole, expected) << name;
    // Pieces of 7 bytes cut tags, entities and multi-byte characters at arbitrary places.
    // Comparing with the whole reading, not the script's, shows that a failure comes from the
    // chunking.
    EXPECT_EQ(join(deliver(bytes, base.c_str(), 7)), whole) << name << " in chunks";
    // Empty output means that the script found nothing to deliver. Counting the others keeps the
    // test from passing when both sides read nothing from every file.
    if (!expected.empty()) atom10++;
  }
  EXPECT_GT(atom10, 0);
}

TEST(Newsfeed, OnlyAtomOneFeedsDeliver) {
  // Each text fails in one way: another format, an older namespace, no namespace, a missing end,
  // or a second element after the root. The last two begin as valid feeds, so nothing may be
  // delivered before the end has been checked.
  const char *const nothing[] = {
      "<rss version='2.0'><channel><title>x</title></channel></rss>",
      "<feed xmlns='http://purl.org/atom/ns#'><title>old</title><entry><title>e</title></entry></feed>",
      "<feed><title>no namespace</title></feed>",
      "<feed xmlns='http://www.w3.org/2005/Atom'><title>cut",
      "<feed xmlns='http://www.w3.org/2005/Atom'><title>a</title></feed><extra/>",
  };
  for (const char *text : nothing) EXPECT_TRUE(deliver(text).empty()) << text;
  std::vector<std::string> got = deliver(std::string(Atom) + "<title>T</title></feed>");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "M\tT\t-\t0");
}

TEST(Newsfeed, EntriesWithLinksTimesAndRepeatedTitles) {
  // The first entry has two titles, of which the later one counts. Its relative addresses resolve
  // against /feeds/f.xml, so ../rel/a.html becomes /rel/a.html and c/x becomes /feeds/c/x.
  std::string feed = std::string(Atom) +
                     "<title>F</title><id>urn:f</id><updated>2012-03-04T05:06:07Z</updated>"
                     "<entry><title>one</title><title>last</title><link href='../rel/a.html'/>"
                     "<updated>2012-03-04</updated><content type='html' src='c/x'>body</content></entry>"
                     "<entry><id>2</id><updated>2012-03-04T05:06:07+01:30</updated></entry>"
                     "<entry><title>  <b>bold</b> tail</title><link href=''/></entry></feed>";
  std::vector<std::string> got = deliver(feed, "http://h.example/feeds/f.xml");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "M\tF\turn:f\t1330837567");
  EXPECT_EQ(got[1], "E\tlast\t-\t1330819200\thttp://h.example/rel/a.html\thtml\thttp://h.example/feeds/c/x\tbody");
  // An offset of +01:30 is ahead of UTC, so 90 minutes, or 5400 seconds, are taken off.
  EXPECT_EQ(got[2], "E\t-\t2\t" + std::to_string(1330837567 - 5400) + "\t-\t-\t-\t-");
  // Only the two spaces before the child element are kept as the title; the text inside and after
  // it is dropped. An empty href counts as no link, not as the base address.
  EXPECT_EQ(got[3], "E\t  \t-\t0\t-\t-\t-\t-");
  struct Case {
    const char *text;
    // An offset of -02:00 adds 7200 seconds, a fraction is dropped, a date alone means midnight
    // UTC and a year alone means its first of January. Text that cannot be read gives 0.
    int64_t time;
  } times[] = {{"2012-03-04T05:06:07Z", 1330837567},  {"2012-03-04T05:06:07-02:00", 1330844767},
               {"2012-03-04T05:06:07.25Z", 1330837567}, {"2012-03-04", 1330819200},
               {"2012", 1325376000},                  {"nonsense", 0},
               {"", 0}};
  for (const Case &c : times) EXPECT_EQ(Newsfeed_makeTime(c.text), c.time) << c.text;
}

TEST(Newsfeed, DeepNestingAndHugeFeedsStopCleanly) {
  std::string deep = Atom;
  // None of these tags is closed, so the depth grows with the input. The reader has to give up
  // with an error rather than follow it down.
  for (int i = 0; i < 100000; i++) deep += "<x>";
  int err = 0;
  EXPECT_TRUE(deliver(deep, nullptr, 4096, &err).empty());
  EXPECT_EQ(err, Xml_Error_NotWellFormed);
  // 256 levels are read.
  std::string ok = Atom;
  for (int i = 0; i < 254; i++) ok += "<x>";
  // All of them are closed again before the title, which is therefore a direct child of the feed
  // and produces the metadata record.
  for (int i = 0; i < 254; i++) ok += "</x>";
  ok += "<title>t</title></feed>";
  EXPECT_EQ(deliver(ok).size(), 1u);
  // A feed over the byte limit: the download stops.
  Newsfeed *feed = nullptr;
  ASSERT_EQ(Newsfeed_create(KeldaTest_context(), &feed), 0);
  ASSERT_EQ(Newsfeed_begin(feed, nullptr), 0);
  // One byte more than the limit, and only spaces, so the size alone causes the error.
  std::string big(Newsfeed_MaxBytes + 1, ' ');
  EXPECT_EQ(Newsfeed_parse(feed, big.data(), big.size(), 0), File_Err_TooLarge);
  EXPECT_FALSE(Newsfeed_complete(feed));
  Newsfeed_destroy(feed);
  EXPECT_EQ(Newsfeed_create(KeldaTest_context(), nullptr), Error_BadArgument);
}

/* ---- from a loopback server --------------------------------------------------------- */

class NewsfeedDownload : public SoftThreads {
 protected:
  void SetUp() override {
    SoftThreads::SetUp();
    ASSERT_EQ(Tcp_initialise(ctx), 0);
    savedProperties = ctx->properties;
    savedFs = Files_slot(ctx)->fileSystem;
    // Cleared so that Fs_initialise below starts without a file system. The old pointer is put
    // back in TearDown.
    Files_slot(ctx)->fileSystem = nullptr;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"newsfeedtest");
    // The file system and the network manager are set up on a soft thread. A failed ASSERT in this
    // lambda leaves only the lambda, so go() still sees the job end and SetUp continues.
    go([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
    });
  }
  void TearDown() override {
    // The file system is finalised first, then the engine is driven until its threads have ended.
    // Only then are the saved pointers restored and TCP shut down, since a running thread could
    // still use them.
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
  // Runs body on a new soft thread and drives the engine from the calling thread until it has
  // finished. Lambdas may capture locals by reference because go() normally returns only after the
  // body is done. There is one job and one done flag, so calls must not be nested.
  void go(std::function<void()> body) {
    job = std::move(body);
    done = false;
    // The thread entry captures nothing and gets the fixture through its data pointer, since it is
    // passed as a plain callback.
    Pal_Thread *t = spawn(5, [](void *data) {
      auto *self = (NewsfeedDownload *)data;
      self->job();
      self->done = true;
    }, this);
    ASSERT_EQ(Pal_Thread_detach(t), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    ASSERT_TRUE(done);
  }
  // Reads url and drives the engine until expected lines arrived.
  std::vector<std::string> download(const std::string &url, size_t expected) {
    // c is filled by the callbacks while the engine runs, so it has to live until the feed is
    // destroyed, which happens before the return.
    Newsfeed *feed = nullptr;
    Collected c;
    go([&] {
      ASSERT_EQ(Newsfeed_create(ctx, &feed), 0);
      Newsfeed_Handler h = {onMeta, onEntry, &c};
      Newsfeed_setHandler(feed, &h);
      EXPECT_EQ(Newsfeed_read(feed, url.c_str()), 0);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // On a timeout the loop ends with fewer lines than expected, and the caller's comparison
    // reports it.
    while (c.lines.size() < expected && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    go([&] { Newsfeed_destroy(feed); });
    return c.lines;
  }
  std::function<void()> job;
  std::atomic<bool> done{false};
  Pal_Properties *savedProperties = nullptr;
  Fs *savedFs = nullptr;
};

// A chunked body of pieces of at most n bytes.
std::string chunked(const std::string &body, size_t n) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/atom+xml\r\nTransfer-Encoding: chunked\r\n\r\n";
  char size[16];
  // Each piece is its length in hex, a line break, the data and another line break. A 13-byte
  // piece starts with "d". The piece of length 0 after the loop ends the body.
  for (size_t at = 0; at < body.size(); at += n) {
    size_t k = std::min(n, body.size() - at);
    snprintf(size, sizeof size, "%zx\r\n", k);
    out += size + body.substr(at, k) + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST_F(NewsfeedDownload, ALoopbackFeedInSmallChunksGivesTheSameRecords) {
  std::string body = std::string("<?xml version='1.0' encoding='utf-8'?>") + Atom +
                     "<title>Loop</title><id>urn:loop</id><updated>2020-01-02T03:04:05Z</updated>";
  // The remainder keeps the day to one digit after the "0": entry 8 is dated 09 and entry 9 is 01
  // again.
  for (int i = 0; i < 20; i++)
    body += "<entry><title>Entry " + std::to_string(i) + "</title><id>urn:e" + std::to_string(i) +
            "</id><link href='/item/" + std::to_string(i) + "'/><updated>2020-01-0" + std::to_string(1 + i % 9) +
            "T00:00:00Z</updated></entry>";
  body += "</feed>";
  ScriptServer server([&](const std::string &, int, int) {
    ScriptReply r;
    r.bytes = chunked(body, 13);
    r.close = true;
    return r;
  });
  std::string url = server.url("/feed.xml");
  // One metadata record and 20 entries make 21.
  std::vector<std::string> got = download(url, 21);
  // The direct reading gets the server's own address as base, so links resolve to the same port on
  // both sides.
  EXPECT_EQ(join(got), join(deliver(body, url.c_str())));
  ASSERT_EQ(got.size(), 21u);
  // Record 0 is the metadata, so record 3 is entry 2. The length is 2 for "E" and the tab plus 7
  // for "Entry 2".
  EXPECT_EQ(got[3].substr(0, 2 + 7), "E\tEntry 2");
  EXPECT_NE(got[3].find("http://127.0.0.1:" + std::to_string(server.port) + "/item/2"), std::string::npos);
}

} // namespace
