// The UE2 news-feed API over loopback: every corpus Atom feed gives
// feedparser's entries (titles, ids, updated times, last links) through
// the handlers on the command thread; a null handler stops both; stale and
// bad handles are refused.
#include "ui/component/ue2/ue2_newsfeed.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "libraries/network/tests/http_server.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/component/tests/net_app_fixture.h"

namespace {

// Reads the number and destroys the error, so a refused call leaks nothing. Null counts as 0.
int number(UE2Error *e) {
  if (e == nullptr) return 0;
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return n;
}

// Puts a text on one line of tab-separated fields. Tabs and line ends are written as escapes, and
// so is the backslash, so a real tab and the two characters \t stay different. Null becomes "-",
// which sets it apart from an empty text. The result has to match the reference script's lines
// character by character.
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

// Collects the reports of one feed. The handlers add lines while the test polls count, so both
// vectors are guarded by the lock; feed is set by make before the handlers are registered.
struct Lines {
  std::mutex lock;
  std::vector<std::string> meta, entries;
  UE2Newsfeed *feed = nullptr;
  size_t count() {
    std::lock_guard<std::mutex> g(lock);
    return meta.size() + entries.size();
  }
};

// The arguments come as plain integers and are cast back to the types they carry. The texts are
// copied into a line during the call, so no pointer from the report is kept.
void onMeta(uintptr_t, uintptr_t feed, uintptr_t title, uintptr_t id, uintptr_t, void *data) {
  Lines *l = (Lines *)data;
  EXPECT_EQ((UE2Newsfeed *)feed, l->feed);
  std::lock_guard<std::mutex> g(l->lock);
  l->meta.push_back(esc((const char *)title) + "\t" + esc((const char *)id));
}

void onEntry(uintptr_t, uintptr_t, uintptr_t title, uintptr_t id, uintptr_t updated, uintptr_t link, uintptr_t,
             uintptr_t, uintptr_t, void *data) {
  Lines *l = (Lines *)data;
  std::lock_guard<std::mutex> g(l->lock);
  // One line per entry: title, id, updated time and link. An entry without a time gives 0.
  l->entries.push_back(esc((const char *)title) + "\t" + esc((const char *)id) + "\t" +
                       std::to_string((int64_t)updated) + "\t" + esc((const char *)link));
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// feedparser's entries, one line each; "" for a file that is no Atom 1.0 feed.
std::string reference(const std::string &script, const std::string &path, const std::string &url) {
  // The script's error output is folded into the result, so a script that breaks shows up as a
  // mismatch and not as a feed without entries.
  std::string command = "/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) + script + " '" + path + "' '" + url + "' 2>&1";
  FILE *p = popen(command.c_str(), "r");
  std::string out;
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class UE2NewsfeedTest : public NetAppTest {
protected:
  // Both handlers share one Lines, which has to outlive the feed. An ASSERT inside the lambda
  // leaves only the lambda, so after a failed create this returns null.
  UE2Newsfeed *make(Lines *lines) {
    UE2Newsfeed *f = nullptr;
    run([&] {
      ASSERT_EQ(UE2Newsfeed_create(app, &f), nullptr);
      lines->feed = f;
      EXPECT_EQ(UE2Newsfeed_setOnMetaDataHandler(f, onMeta, lines), nullptr);
      EXPECT_EQ(UE2Newsfeed_setOnEntryDataHandler(f, onEntry, lines), nullptr);
    });
    return f;
  }
};

TEST_F(UE2NewsfeedTest, CorpusFeedsGiveFeedparsersEntries) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/atom";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no corpus";
  // The expected lines come from feedparser, so without it there is nothing to compare with and
  // the test is skipped.
  if (system("/usr/bin/python3 -c 'import feedparser' 2>/dev/null") != 0) GTEST_SKIP() << "no feedparser";
  // The server's reply reads this through a reference, so it is replaced only between feeds, after
  // the previous one has been reported. It is declared before the server so that it also outlives
  // it.
  std::string served;
  ScriptServer server([&](const std::string &, int, int) {
    ScriptReply r;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: application/atom+xml\r\nContent-Length: " +
              std::to_string(served.size()) + "\r\n\r\n" + served;
    r.close = true;
    return r;
  });
  int compared = 0;
  for (const auto &item : std::filesystem::directory_iterator(folder)) {
    std::string path = item.path().string(), name = item.path().filename().string();
    served = readFile(path);
    // The reader and the script get the same address, because relative links are resolved against
    // it.
    std::string url = server.url("/feeds/" + name);
    std::string expected = reference("/ui/component/tests/feed_reference.py", path, url);
    // Feeds the reader reports nothing of (not Atom 1.0) are its own tests'.
    if (reference("/libraries/network/tests/atom_reference.py", path, url).empty()) {
      EXPECT_EQ(expected, "") << name;
      continue;
    }
    size_t entries = 0;
    // Each entry is one line and line ends within texts are escaped, so the newlines count the
    // entries.
    for (char c : expected) entries += c == '\n';
    Lines lines;
    UE2Newsfeed *f = make(&lines);
    run([&] { EXPECT_EQ(UE2Newsfeed_read(f, url.c_str()), nullptr); });
    // The extra one is the feed's metadata report. Waiting for "at least" lets surplus reports
    // through to the exact comparisons below, and drain gives late ones time to come in.
    EXPECT_TRUE(until([&] { return lines.count() >= entries + 1; })) << name;
    drain();
    std::string got;
    for (const std::string &l : lines.entries) got += l + "\n";
    EXPECT_EQ(lines.meta.size(), 1u) << name;
    EXPECT_EQ(got, expected) << name;
    compared++;
    // The handlers point at this round's Lines, so the feed must go before the next round.
    run([&] { UE2Newsfeed_destroy(f); });
  }
  // Fails if every file was passed over, which would otherwise look like success.
  EXPECT_GT(compared, 0);
}

TEST_F(UE2NewsfeedTest, ANullHandlerStopsBothAndStaleHandlesAreRefused) {
  std::string body = "<feed xmlns='http://www.w3.org/2005/Atom'><title>T</title><id>urn:f</id>"
                     "<entry><title>E1</title><id>urn:1</id></entry>"
                     "<entry><title>E2</title><id>urn:2</id><link href='/two'/></entry></feed>";
  ScriptServer server([&](const std::string &, int, int) {
    ScriptReply r;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    r.close = true;
    return r;
  });
  Lines lines;
  UE2Newsfeed *f = make(&lines);
  std::string url = server.url("/f.xml");
  run([&] { EXPECT_EQ(UE2Newsfeed_read(f, url.c_str()), nullptr); });
  // One metadata report and two entries.
  ASSERT_TRUE(until([&] { return lines.count() == 3; }));
  drain();
  EXPECT_EQ(lines.meta[0], "T\turn:f");
  EXPECT_EQ(lines.entries[0], "E1\turn:1\t0\t-"); // no link: null
  // The href '/two' is relative and arrives resolved against the feed's address.
  EXPECT_EQ(lines.entries[1], "E2\turn:2\t0\t" + server.url("/two"));

  // Taking one handler off takes the sink off the reader: neither runs.
  run([&] {
    EXPECT_EQ(UE2Newsfeed_setOnEntryDataHandler(f, nullptr, nullptr), nullptr);
    // Both requests still succeed; they just have nobody to report to, so the count stays at 3.
    EXPECT_EQ(UE2Newsfeed_requestMetaData(f), nullptr);
    EXPECT_EQ(UE2Newsfeed_requestEntryData(f), nullptr);
  });
  drain();
  EXPECT_EQ(lines.count(), 3u);
  // Setting one again brings both back (the other's handler was kept).
  run([&] {
    EXPECT_EQ(UE2Newsfeed_setOnEntryDataHandler(f, onEntry, &lines), nullptr);
    EXPECT_EQ(UE2Newsfeed_requestMetaData(f), nullptr);
    EXPECT_EQ(UE2Newsfeed_requestEntryData(f), nullptr);
  });
  drain();
  // The feed already read is reported once more, metadata and both entries: 3 + 3 = 6.
  EXPECT_EQ(lines.count(), 6u);

  run([&] {
    UE2Application *saved = f->application;
    // A handle without its application plays the stale one. The pointer is put back before f is
    // used and destroyed below.
    f->application = nullptr;
    EXPECT_EQ(number(UE2Newsfeed_read(f, url.c_str())), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Newsfeed_setOnMetaDataHandler(f, onMeta, &lines)), UE2Error_InvalidHandle);
    f->application = saved;
    EXPECT_EQ(number(UE2Newsfeed_read(nullptr, url.c_str())), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Newsfeed_read(f, nullptr)), 8);
    UE2Newsfeed *none = (UE2Newsfeed *)1;
    EXPECT_EQ(number(UE2Newsfeed_create(nullptr, &none)), UE2Error_BadArgument);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(UE2Newsfeed_beginPropertyCache(f), nullptr);
    EXPECT_EQ(UE2Newsfeed_endPropertyCache(f), nullptr);
    UE2Newsfeed_destroy(f);
    UE2Newsfeed_destroy(nullptr);
  });
}

// Has the shape of a metadata handler and fails the test if it is ever called.
void mustNotRun(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) { ADD_FAILURE() << "ran"; }

TEST_F(UE2NewsfeedTest, TextsOfDroppedReportsAreFreed) {
  auto dropOneReport = [&] {
    run([&] {
      INewsfeedEventClass *sink = INewsfeedEventClass_new(ctx);
      ASSERT_NE(sink, nullptr);
      sink->newsfeed = sink; // any handle: the sink reports only with one
      // The record holds handlers under one general type, so the function is cast to its real
      // signature first and then to that type.
      sink->records[INewsfeedEvent_MetaData].handler = (UE2Event_Fn)(UE2Newsfeed_MetaDataHandler)mustNotRun;
      INewsfeedEvent_Methods *m = (INewsfeedEvent_Methods *)sink->base.methodTable;
      Comp_lock(ctx);
      // Called straight on the sink in place of a reader. It queues a call that carries the two
      // texts, and these are what must not be left behind.
      m->onMetaData(&sink->base, "a title long enough to notice", "urn:id", 5);
      Comp_unlock(ctx);
      UE2Event_SyncData_destroy(&sink->guard); // the handle goes before the call runs
      IUnknown_release(sink);
    }, 6);
    // The queued call gets its turn here, finds the handle gone and has to free its texts without
    // running the handler.
    drain();
  };
  // The first report sets up what the event thread keeps for its life;
  // the second must give back everything it took.
  dropOneReport();
  size_t before = Pal_Mem_Test_allocatedBytes();
  dropOneReport();
  // Exact equality: the sink, the queued call and both texts have all been given back.
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}

} // namespace
