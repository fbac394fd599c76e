// The UE2 file API: reads and writes of at most 4096 bytes, the
// asynchronous whole-file read and its events, closing during a read, the
// operations on URLs (resource references resolved for delete only), the
// temporary name, and the array sort against the engine's.
#include "ui/component/ue2/ue2_fs.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "libraries/files/fs_network.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "ui/component/tests/net_app_fixture.h"
#include "ui/component/ue2/ue2_mem.h"

namespace {

// Takes the error over: the number is read first, then the object is destroyed, so one expression
// both checks a call and frees its error. Null gives 0, the value the tests read as success.
int number(UE2Error *e) {
  if (e == nullptr) return 0;
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return n;
}

// A file that cannot be opened reads as "", the same as an empty one, so a test that must tell
// them apart asks std::filesystem as well.
std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UE2FsTest : public NetAppTest {
protected:
  // Set in the constructor because gtest runs it before SetUp; the delete test below writes into
  // this folder under dir.
  UE2FsTest() { modelFolder = "model"; }
};

TEST_F(UE2FsTest, ReadsAndWritesMoveAtMost4096Bytes) {
  std::string data(9000, 0);
  // The pattern repeats every 26 bytes, which does not divide 4096, so a block read from the wrong
  // offset shows: the second block starts with 'o' (4096 % 26 = 14), the third with 'c' (8192 % 26
  // = 2).
  for (size_t i = 0; i < data.size(); i++) data[i] = (char)('a' + i % 26);
  std::ofstream(dir + "/data.bin", std::ios::binary) << data;
  run([&] {
    UE2Fs *f = nullptr;
    ASSERT_EQ(UE2Fs_open(client, "file:///data.bin", UE2Fs_ReadOnly, &f), nullptr);
    std::vector<char> buffer(5000);
    // Too large a request is refused whole instead of being cut to 4096, and the position stays
    // put: the next read still starts at byte 0.
    EXPECT_EQ(UE2Fs_read(f, buffer.data(), 5000), 0u);
    EXPECT_EQ(UE2Fs_read(f, buffer.data(), 4096), 4096u);
    EXPECT_EQ(std::string(buffer.data(), 4096), data.substr(0, 4096));
    EXPECT_EQ(UE2Fs_read(f, buffer.data(), 4096), 4096u);
    // 9000 - 2 * 4096 = 808 bytes are left, and the short count is what tells the caller of the
    // end.
    EXPECT_EQ(UE2Fs_read(f, buffer.data(), 4096), 808u);
    EXPECT_EQ(std::string(buffer.data(), 808), data.substr(8192));
    EXPECT_EQ(UE2Fs_write(f, "x", 1), 0u); // read only
    UE2Fs_close(f);

    // A non-null start value shows that the failing open itself stores null.
    UE2Fs *missing = (UE2Fs *)1;
    EXPECT_NE(number(UE2Fs_open(client, "file:///none/such.bin", UE2Fs_ReadOnly, &missing)), 0);
    EXPECT_EQ(missing, nullptr);

    std::ofstream(dir + "/out.bin", std::ios::binary) << "";
    ASSERT_EQ(UE2Fs_open(client, "file:///out.bin", 0, &f), nullptr);
    EXPECT_EQ(UE2Fs_write(f, data.data(), 5000), 0u);
    EXPECT_EQ(UE2Fs_write(f, data.data(), 4096), 4096u);
    EXPECT_EQ(UE2Fs_write(f, data.data() + 4096, 100), 100u);
    UE2Fs_close(f);
    UE2Fs_close(nullptr);
  });
  // 4096 + 100 = 4196 bytes: the refused write of 5000 left nothing in the file. It is read back
  // only after the close.
  EXPECT_EQ(readAll(dir + "/out.bin"), data.substr(0, 4196));
}

TEST_F(UE2FsTest, OperationsOnUrlsAndTheTemporaryName) {
  std::ofstream(dir + "/a.txt") << "alpha";
  std::ofstream(dir + "/model/victim.txt") << "v";
  run([&] {
    int32_t exists = -1;
    EXPECT_EQ(UE2Fs_fileExists(client, "file:///a.txt", &exists), nullptr);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(UE2Fs_copy(client, "file:///a.txt", "file:///b.txt"), nullptr);
    EXPECT_EQ(UE2Fs_rename(client, "file:///b.txt", "file:///c.txt"), nullptr);
    // A missing file is no error for fileExists: the call succeeds and the answer 0 comes through
    // the out value.
    EXPECT_EQ(UE2Fs_fileExists(client, "file:///b.txt", &exists), nullptr);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(UE2Fs_delete(client, "file:///c.txt"), nullptr);
    EXPECT_NE(number(UE2Fs_rename(client, "file:///none.txt", "file:///d.txt")), 0);

    // fileExists takes the text as a URL; delete resolves it as a resource
    // name first, so an absolute path names a file in the engine's folder.
    exists = -1;
    // exists was put back to -1 just before, so the 0 found after the error was written by the
    // failing call.
    EXPECT_EQ(number(UE2Fs_fileExists(client, "res://model/victim.txt", &exists)), 769);
    EXPECT_EQ(exists, 0);
    EXPECT_NE(number(UE2Fs_fileExists(client, "/model/victim.txt", &exists)), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(number(UE2Fs_delete(client, "/model/victim.txt")), 0);

    char *name = nullptr;
    EXPECT_EQ(number(UE2Fs_getTempFilename(client, &name)), 0);
    ASSERT_NE(name, nullptr);
    std::string text = name;
    // The caller owns the returned name, so it is copied into text before being freed.
    UE2Mem_free(name);
    EXPECT_EQ(text.rfind("file://", 0), 0u) << text;
    EXPECT_NE(text.find("/settings/"), std::string::npos) << text;
    EXPECT_EQ(UE2Fs_fileExists(client, text.c_str(), &exists), nullptr);
    // The file is already there when the call returns: it makes the file and does not merely
    // choose a name.
    EXPECT_EQ(exists, 1);
    char *second = nullptr;
    EXPECT_EQ(UE2Fs_getTempFilename(client, &second), nullptr);
    EXPECT_NE(text, second);
    UE2Mem_free(second);
  });
  EXPECT_FALSE(std::filesystem::exists(dir + "/b.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/c.txt"));
  EXPECT_EQ(readAll(dir + "/a.txt"), "alpha");
  EXPECT_FALSE(std::filesystem::exists(dir + "/model/victim.txt"));
}

// What one file's callbacks leave for the test to look at. The lock guards seen, body and final,
// because the test polls them while events may still arrive. file is set before the read starts,
// since onRead compares it without the lock.
struct Events {
  std::mutex lock;
  std::vector<std::string> seen;
  std::string body;
  bool final = false;
  UE2Fs *file = nullptr;
  void add(const std::string &s) {
    std::lock_guard<std::mutex> g(lock);
    seen.push_back(s);
  }
  bool ended() {
    std::lock_guard<std::mutex> g(lock);
    return final;
  }
};

// Records one event as text: its number, followed by done for event 4 or by the error's number for
// event 8, as in "8 782". It owns data and error and frees both at the end, whichever event it
// was.
void onRead(UE2ClientContext *, UE2Fs *file, int32_t event, void *data, size_t length, int32_t done,
            UE2Error *error, void *userData) {
  Events *e = (Events *)userData;
  EXPECT_EQ(file, e->file);
  // The mutex is not recursive, so nothing called from here on may use add or ended, which lock it
  // too.
  std::lock_guard<std::mutex> g(e->lock);
  EXPECT_FALSE(e->final) << "an event after the final one";
  if (event == UE2Fs_Event_Data) e->body.append((const char *)data, length);
  int n = 0;
  if (error != nullptr) UE2Error_getNumber(error, &n);
  e->seen.push_back(std::to_string(event) + (event == 4 ? " " + std::to_string(done) : "") +
                    (event == 8 ? " " + std::to_string(n) : ""));
  if (event == UE2Fs_Event_Done || event == UE2Fs_Event_Error) e->final = true;
  UE2Mem_free(data); // the copies are the callback's
  UE2Error_destroy(error);
}

TEST_F(UE2FsTest, AsynchronousReadsReportStartDataEndAndFailure) {
  std::string body(20000, 'q');
  ScriptServer server([&](const std::string &request, int, int) {
    ScriptReply r;
    r.close = true;
    if (request.find("GET /missing") == 0) r.bytes = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    else r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return r;
  });
  Events events;
  UE2Fs *f = nullptr;
  std::string url = server.url("/whole");
  run([&] {
    ASSERT_EQ(UE2Fs_open(client, url.c_str(), UE2Fs_Asynchronous, &f), nullptr);
    // Must be known before the read below starts the fetch, as every event checks it.
    events.file = f;
    EXPECT_EQ(UE2Fs_setCallback(f, nullptr, &events, onRead), nullptr);
    char buffer[8];
    EXPECT_EQ(UE2Fs_write(f, "x", 1), 0u);
    EXPECT_EQ(UE2Fs_read(f, buffer, sizeof buffer), 0u); // starts the fetch
    EXPECT_EQ(UE2Fs_read(f, buffer, sizeof buffer), 0u); // refused while it runs
  });
  ASSERT_TRUE(until([&] { return events.ended(); }));
  EXPECT_EQ(events.body, body);
  EXPECT_EQ(events.seen.back().substr(0, 1), "4");
  // Over HTTP the first event is 2 and the last is 4; events 1 and 8 are covered by the direct
  // calls further down.
  EXPECT_EQ(events.seen.front(), "2");
  // One request for two reads: the second read did not start a fetch of its own.
  EXPECT_EQ(server.requests().size(), 1u);
  run([&] { UE2Fs_close(f); });

  // A service's start and failure, as it reports them.
  Events direct;
  run([&] {
    ASSERT_EQ(UE2Fs_open(client, "file:///never-opened", UE2Fs_Asynchronous, &f), nullptr);
    direct.file = f;
    UE2Fs_setCallback(f, nullptr, &direct, onRead);
    // No read is started on this file, so the running mark is set by hand and readCallback is
    // called in the place of a fetch.
    f->running = 1;
    HttpFss_FetchEvent record = {};
    // The result is 1 to go on and 0 to stop. Kind 1 becomes event 1, kind 2 passes without an
    // event, and kind 16 becomes event 8 with the record's error, after which kind 8 adds nothing.
    EXPECT_EQ(UE2Fs_readCallback(f, 1, &record), 1);
    EXPECT_EQ(UE2Fs_readCallback(f, 2, &record), 1);
    record.error = 782;
    EXPECT_EQ(UE2Fs_readCallback(f, 16, &record), 0);
    EXPECT_EQ(UE2Fs_readCallback(f, 8, &record), 0); // after the final event: nothing
    UE2Fs_close(f);
  });
  EXPECT_EQ(direct.seen, (std::vector<std::string>{"1", "8 782"}));
}

TEST_F(UE2FsTest, ClosingDuringAReadStopsItsCallbacks) {
  ScriptServer server([](const std::string &, int, int) {
    ScriptReply r;
    // Announces 1000000 bytes but sends 200000, so the fetch is still waiting when the file is
    // closed.
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(200000, 'b');
    r.close = false; // the rest never comes
    return r;
  });
  Events events;
  UE2Fs *f = nullptr;
  std::string url = server.url("/stall");
  run([&] {
    ASSERT_EQ(UE2Fs_open(client, url.c_str(), UE2Fs_Asynchronous, &f), nullptr);
    events.file = f;
    UE2Fs_setCallback(f, nullptr, &events, onRead);
    // In asynchronous mode a read only starts the fetch, so no buffer is needed.
    UE2Fs_read(f, nullptr, 0);
  });
  ASSERT_TRUE(until([&] {
    std::lock_guard<std::mutex> g(events.lock);
    return !events.body.empty();
  }));
  size_t before = 0;
  run([&] {
    std::lock_guard<std::mutex> g(events.lock);
    before = events.seen.size();
  });
  run([&] { UE2Fs_close(f); });
  // onRead compares the file with this, so a callback arriving after the close would fail there
  // too.
  events.file = nullptr;
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_EQ(events.seen.size(), before);
  EXPECT_LE(events.body.size(), 200000u);
  EXPECT_EQ(events.body, std::string(events.body.size(), 'b'));
}

struct Row {
  int32_t key;
  char name[12];
};
int byKey(const void *a, const void *b) {
  // Compared instead of subtracted, since a difference of two int32_t keys can overflow.
  int32_t x = ((const Row *)a)->key, y = ((const Row *)b)->key;
  return x < y ? -1 : x > y ? 1 : 0;
}
// Negating works because byKey gives only -1, 0 or 1.
int descending(const void *a, const void *b) { return -byKey(a, b); }

TEST(UE2Search, SortsAsTheEngineDoes) {
  std::vector<std::vector<Row>> tables = {{}, {{5, "one"}}, {}, {}, {}};
  // 211 is prime and i stays below it, so the 200 keys are all different and well mixed. The other
  // tables are empty, of one row, of three repeated keys, and in falling order from 64 to 1.
  for (int i = 0; i < 200; i++) tables[2].push_back({(i * 7919) % 211, "r"});
  for (int i = 0; i < 50; i++) tables[3].push_back({i % 3, "dup"});
  for (int i = 0; i < 64; i++) tables[4].push_back({64 - i, "rev"});
  for (auto compare : {byKey, descending}) {
    for (const auto &table : tables) {
      std::vector<Row> ours = table, engine = table;
      UE2Search_qsort(ours.data(), ours.size(), sizeof(Row), compare);
      Pal_qsort(engine.data(), engine.size(), sizeof(Row), compare);
      ASSERT_EQ(ours.size(), engine.size());
      for (size_t i = 0; i < ours.size(); i++) {
        // Only keys are compared, so the order of rows with equal keys is left open.
        EXPECT_EQ(ours[i].key, engine[i].key);
        if (i > 0) EXPECT_LE(compare(&ours[i - 1], &ours[i]), 0);
      }
    }
  }
  Row one = {3, "x"};
  UE2Search_qsort(&one, 0, sizeof one, byKey); // count 0 leaves it alone
  EXPECT_EQ(one.key, 3);
}

} // namespace
