// The caching file system with the asynchronous source, driven by a
// scripted stand-in for the HTTP service: a soft thread that pushes
// response-start, data, complete and error events with response files,
// redirects and status codes, while a reader soft thread reads through the
// cache.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/files/cache/cache_fss.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/tests/soft_thread_harness.h"

namespace {

// Slot of the engine's service table that SetUp fills with the script functions below. makeFile
// stamps it on each File it makes, which is how calls on those files reach scriptClose,
// scriptGetInfo and the header functions.
const uint32_t kScriptSlot = 12;

// A response as the script's response file reports it.
struct Response {
  int status = 200;
  uint64_t length = 0; // 0: none announced
  std::string headers; // "Name: value\r\n" lines
  std::string etag;
  std::string url; // the final address
  uint32_t securityState = 0; // item 64; nonzero: item 128 is offered
};

// The certificate the script's secure responses report.
const uint16_t kSubject[] = {'C', 'N', '=', 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0};
const uint16_t kIssuer[] = {'C', 'A', 0};

// One event for scriptThread to deliver. Only the fields belonging to the event are read. A
// redirect and a final response share event 2, and a non-empty redirectTo makes it a redirect, in
// which case response and newContent are ignored.
struct Step {
  int event = 0;
  Response response;         // event 2, final response
  int newContent = 1;        // event 2
  std::string redirectTo;    // event 2: a redirect when set
  std::string redirectFrom;  // event 2
  int redirectStatus = 0;    // event 2
  std::string data;          // event 4
  int error = 0;             // event 16
};

// What one run saw.
struct ScriptRun {
  std::vector<Step> steps;
  int openAnswer = 0; // the opener's own answer (827: offline)
  int opens = 0;
  std::string validatorTag;
  uint32_t validatorTime = 0;
  // Also set when the fetch's file was closed first, and then it is the first step that was not
  // delivered. A run that plays to its end leaves the value alone, and only SetUp puts it back to
  // -1.
  int stoppedAt = -1; // step whose callback answered 0
  int fetchFileCloses = 0;
  bool cancelled = false; // the fetch's file was closed: no more events
  // Starts true so that a read served from the cache, or an open refused by openAnswer, passes the
  // check in read() although no script thread ran.
  bool scriptDone = true;
};

// Global because the service functions receive only a File. SetUp replaces it for each test, but
// several reads within one test share its counters.
ScriptRun run;
Kelda_Context *engine;

// ---- The script's response files.

struct ResponseFile {
  Response r;
  // length and status are repeated outside r because scriptGetInfo hands out their addresses and
  // the caller reads them as uint64_t and int32_t.
  uint64_t length;
  int32_t status;
  // Filled when item 128 is asked for, and kept here so that the pointer handed out lives as long
  // as the file.
  CacheFss_SecurityInfo security;
};

int scriptClose(File *file) {
  ResponseFile *rf = (ResponseFile *)file->serviceHandle;
  // A null handle marks the file that scriptOpenAsync returned for the fetch itself; response
  // files carry a ResponseFile. Closing the fetch's file also happens once after a finished
  // download, when no step is left to notice the flag.
  if (rf == nullptr) {
    run.fetchFileCloses++;
    run.cancelled = true;
  }
  delete rf;
  return 0;
}

// Answers with pointers into the ResponseFile, so a value is good only until scriptClose deletes
// it. Response files alone have the handle this needs.
int scriptGetInfo(File *file, uint32_t item, void **value) {
  *value = nullptr;
  ResponseFile *rf = (ResponseFile *)file->serviceHandle;
  switch (item) {
  case File_Info_Length:
    // A length of 0 is reported as an unknown item rather than as an empty body, so the cache has
    // to take the size from what arrives before the complete event.
    if (rf->r.length == 0) return File_Err_UnknownItem;
    *value = &rf->length;
    return 0;
  case File_Info_HttpStatus:
    *value = &rf->status;
    return 0;
  // A missing tag is a success with a null value, unlike a missing length, which is an error.
  case File_Info_EntityTag:
    *value = rf->r.etag.empty() ? nullptr : (void *)rf->r.etag.c_str();
    return 0;
  case 64:
    *value = &rf->r.securityState;
    return 0;
  case 128:
    if (rf->r.securityState == 0) return File_Err_UnknownItem;
    // Two strings are set and two are null. readerThread turns the null ones into empty strings,
    // giving the four values the certificate test compares.
    rf->security = CacheFss_SecurityInfo{{(uint16_t *)kSubject, (uint16_t *)kIssuer, nullptr, nullptr}, 0, {7, 9}};
    *value = &rf->security;
    return 0;
  default:
    return File_Err_UnknownItem;
  }
}

// Returns a pointer into the header text just behind the name, not a separate string: the value
// runs on past its line end into the following lines. A header that is not there gives null and
// still answers 0.
int scriptGetHeader(File *file, const char *name, const char **value) {
  ResponseFile *rf = (ResponseFile *)file->serviceHandle;
  *value = nullptr;
  const std::string &h = rf->r.headers;
  const char *line = Fs_httpHeaderScan(h.c_str(), h.size(), name, strlen(name));
  if (line != nullptr) *value = line + strlen(name);
  return 0;
}

int scriptGetAllHeaders(File *file, const char **text) {
  *text = ((ResponseFile *)file->serviceHandle)->r.headers.c_str();
  return 0;
}

// An empty url makes a File without a Url, as the fetch's own file has. The file takes over rf,
// which scriptClose deletes later, so the caller must close the file and not free rf.
File *makeFile(const std::string &url, ResponseFile *rf) {
  Url *u = url.empty() ? nullptr : UrlOf(url.c_str());
  File *f = nullptr;
  EXPECT_EQ(fs_createFcb(u, &f), 0);
  Url_destroy(u);
  f->context = engine;
  f->slot = kScriptSlot;
  f->serviceHandle = rf;
  return f;
}

// ---- The scripted fetch.

struct Fetch {
  HttpFss_FetchCallback callback;
  void *data;
};

// Plays run.steps in order. For each step it yields, looks for a cancellation, builds the event
// record, calls the cache's callback and then releases whatever it lent. It owns the Fetch passed
// to it and deletes it at the end.
void scriptThread(void *p) {
  Fetch *fetch = (Fetch *)p;
  for (size_t i = 0; i < run.steps.size(); i++) {
    // Gives the reader a turn between events, in which it may read or close. The cancellation
    // check has to come after this, or a close made during the turn would be missed and one more
    // event sent.
    Pal_Thread_yield(engine);
    if (run.cancelled) {
      run.stoppedAt = (int)i;
      break;
    }
    Step &s = run.steps[i];
    HttpFss_FetchEvent record;
    // The fields a step does not set must be zero, above all stop, which is tested after the
    // callback. A complete event is sent with nothing but zeros.
    memset(&record, 0, sizeof record);
    Url *target = nullptr, *from = nullptr;
    File *response = nullptr;
    if (s.event == HttpFss_Event_ResponseStart) {
      if (!s.redirectTo.empty()) {
        target = UrlOf(s.redirectTo.c_str());
        from = UrlOf(s.redirectFrom.c_str());
        record.redirectTarget = target;
        record.redirectFrom = from;
        record.redirectStatus = s.redirectStatus;
      } else {
        ResponseFile *rf = new ResponseFile{s.response, s.response.length, s.response.status, {}};
        response = makeFile(s.response.url, rf);
        record.response = response;
        record.newContent = s.newContent;
      }
    } else if (s.event == HttpFss_Event_Data) {
      // The bytes are lent from the step's own string. They stay in place because read() sets
      // run.steps before the reader is spawned and not again while threads run.
      record.data = (const unsigned char *)s.data.data();
      record.count = s.data.size();
    } else if (s.event == HttpFss_Event_Error) {
      record.error = s.error;
    }
    int more = fetch->callback(nullptr, s.event, fetch->data, &record);
    // The response file and both Urls live only for the duration of the callback, so the cache
    // must have taken what it wants from them by the time it returns.
    if (response != nullptr) File_close(response);
    Url_destroy(target);
    Url_destroy(from);
    // The callback can end the fetch in two ways, by setting stop in the record or by answering 0.
    if (record.stop || !more) {
      run.stoppedAt = (int)i;
      break;
    }
  }
  run.scriptDone = true;
  delete fetch;
}

// The source the cache calls in place of the network. It notes the validators it was given, starts
// scriptThread for the events and returns a File with a null handle, whose close cancels the
// script.
int scriptOpenAsync(Kelda_Context *context, const Url *, int, uint32_t, uint32_t, HttpFss_FetchCallback callback,
                    void *data, uint32_t validatorTime, const char *validatorTag, HttpFss_ProgressCallback,
                    File **file) {
  // Counted before the offline answer, so refused opens are included. Tests compare this number to
  // prove that a read was served without asking the source.
  run.opens++;
  run.validatorTime = validatorTime;
  run.validatorTag = validatorTag != nullptr ? validatorTag : "";
  *file = nullptr;
  if (run.openAnswer != 0) return run.openAnswer;
  // Both flags are set before the thread exists. A cancelled flag left by the previous fetch's
  // close would otherwise stop this script at step 0.
  run.scriptDone = false;
  run.cancelled = false;
  Pal_Thread *t = nullptr;
  int err = Pal_Thread_create(context, &t, 1, scriptThread, new Fetch{callback, data}, "script", 0);
  if (err != 0) return err;
  // Nobody joins the thread; its end is seen through run.scriptDone.
  Pal_Thread_detach(t);
  *file = makeFile("", nullptr);
  return 0;
}

// ---- Readers.

struct Reader {
  std::string url;
  uint32_t mode = File_Mode_Read;
  // Both errors start at -1 so that a reader that never ran is not taken for a success. When the
  // open fails, readErr keeps that value.
  int openErr = -1;
  int readErr = -1;
  std::string bytes;
  // When set, the reader makes a single read of at most this many bytes and does not go on to the
  // end.
  size_t readLimit = 0; // 0: all
  uint32_t status = 0;
  uint64_t knownLength = 0;
  bool closeEarly = false;
  uint32_t securityState = 0;
  std::vector<std::u16string> certificate; // item 128's strings; empty: none
  uint32_t certificateWords[2] = {};
};

void readerThread(void *p) {
  Reader *r = (Reader *)p;
  Url *url = UrlOf(r->url.c_str());
  File *f = nullptr;
  r->openErr = File_openCached(url, r->mode, &f, nullptr, engine, nullptr, nullptr, 0);
  Url_destroy(url);
  if (r->openErr != 0) return;
  r->readErr = 0;
  for (;;) {
    const unsigned char *data;
    size_t n;
    size_t ask = r->readLimit != 0 ? r->readLimit : 4096;
    r->readErr = File_read(f, ask, &data, &n);
    if (r->readErr != 0) break;
    // A read may lend more than was asked for. Cutting n keeps a limited read exact, such as the
    // ten bytes of the early-close test.
    if (n > ask) n = ask;
    r->bytes.append((const char *)data, n);
    // Each loan must be returned before the next read, which would otherwise answer
    // File_Err_LoanOut. That holds for the empty read at the end too, so the loop is left only
    // after this call.
    File_readDone(f, n);
    if (n == 0 || r->readLimit != 0) break;
  }
  if (!r->closeEarly) {
    // Asked before the close because the answers point at data reached through the open file.
    // Items that fail leave the Reader's defaults in place.
    void *value = nullptr;
    if (File_getInfo(f, File_Info_KnownLength, &value) == 0) r->knownLength = *(uint64_t *)value;
    r->status = File_NonBlock_status(f);
    if (File_getInfo(f, 64, &value) == 0 && value != nullptr) r->securityState = *(uint32_t *)value;
    if (File_getInfo(f, 128, &value) == 0 && value != nullptr) {
      const CacheFss_SecurityInfo *info = (const CacheFss_SecurityInfo *)value;
      for (const uint16_t *text : info->strings)
        r->certificate.push_back(text != nullptr ? std::u16string((const char16_t *)text) : u"");
      r->certificateWords[0] = info->words[0];
      r->certificateWords[1] = info->words[1];
    }
  }
  // With closeEarly this happens while the script still has steps to send, and it is what makes
  // the cache give up the download.
  File_close(f);
}

Step start(Response r, int newContent = 1) {
  Step s;
  s.event = HttpFss_Event_ResponseStart;
  s.response = r;
  s.newContent = newContent;
  return s;
}
Step redirect(const std::string &from, const std::string &to, int status) {
  Step s;
  s.event = HttpFss_Event_ResponseStart;
  s.redirectFrom = from;
  s.redirectTo = to;
  s.redirectStatus = status;
  return s;
}
Step chunk(const std::string &bytes) {
  Step s;
  s.event = HttpFss_Event_Data;
  s.data = bytes;
  return s;
}
Step complete() {
  Step s;
  s.event = HttpFss_Event_Complete;
  return s;
}
Step error(int code) {
  Step s;
  s.event = HttpFss_Event_Error;
  s.error = code;
  return s;
}

// A pattern with a period of 23: seed 'a' gives a to w, and byte 23 is a again. Since 1000 % 23 is
// 11, a chunk of 1000 bytes that is lost or repeated shifts the pattern and shows up in a
// comparison.
std::string bytesOf(size_t n, char seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = (char)(seed + i % 23);
  return s;
}

class CacheAsync : public SoftThreads {
protected:
  std::string dir;
  // TearDown runs even when an assertion in SetUp failed, and may then shut down only an engine
  // that was started.
  bool installed = false;

  void SetUp() override {
    SoftThreads::SetUp();
    engine = ctx;
    run = ScriptRun{};
    char tmpl[] = "/tmp/kelda_cachea_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    installed = true;
    // The table belongs to the engine, so the slot can be filled only after Fs_initialise.
    // TearDown empties it again before Fs_finalise.
    Fss &s = Fs_get(ctx)->services[kScriptSlot];
    s.name = "Script";
    s.close = scriptClose;
    s.getInfo = scriptGetInfo;
    s.getHeader = scriptGetHeader;
    s.getAllHeaders = scriptGetAllHeaders;
    cache()->openAsync = scriptOpenAsync;
    CacheFss_configure(ctx); // redirections remembered by default
    // Without a limit the policy drops an entry as soon as no file uses it, and the tests that
    // open an address twice would find nothing.
    cache()->policy->memory.maxBytes = 1 << 20;
  }
  void TearDown() override {
    if (installed) {
      Fs_get(ctx)->services[kScriptSlot] = Fss{};
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    }
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
    SoftThreads::TearDown();
  }
  CacheFss_Cache *cache() { return CacheFss_get(ctx); }

  // Runs one reader against one script. The steps must be in place before the spawn, since the
  // reader's open starts the fetch, and the results in r and run are complete once enter() has
  // returned.
  void read(Reader &r, std::vector<Step> steps) {
    run.steps = steps;
    Pal_Thread_detach(spawn(1, readerThread, &r, "reader"));
    ASSERT_FALSE(enter());
    EXPECT_TRUE(run.scriptDone);
  }

  // The entry is borrowed: callers compare or inspect it and do not release it. Null means that a
  // lookup finds nothing for the address.
  CacheFss_Entry *find(const char *text) {
    Url *url = UrlOf(text);
    CacheFss_Entry *e = CacheFss_Cache_findEntry(cache(), url);
    Url_destroy(url);
    return e;
  }
};

const char kA[] = "http://example.test/a";

TEST_F(CacheAsync, ResponsesWithAndWithoutALengthAreReadWhileTheyArrive) {
  std::string body = bytesOf(3000, 'a');
  struct Case {
    uint64_t length;
  } cases[] = {{3000}, {0}};
  for (const Case &c : cases) {
    // Without clearing, the second case would be served from the first one's fresh entry and never
    // fetch. The close counter needs its own reset because run lasts for the whole test.
    CacheFss_clearCache(ctx);
    run.fetchFileCloses = 0;
    Response resp;
    resp.length = c.length;
    resp.url = kA;
    resp.headers = "Cache-Control: max-age=600\r\n";
    Reader r;
    r.url = kA;
    read(r, {start(resp), chunk(body.substr(0, 1000)), chunk(body.substr(1000)), complete()});
    EXPECT_EQ(r.openErr, 0);
    EXPECT_EQ(r.readErr, 0);
    EXPECT_EQ(r.bytes, body) << c.length;
    // Holds in the case with no announced length as well, where 3000 is known only from the 1000
    // and 2000 bytes that arrived before the complete event.
    EXPECT_EQ(r.knownLength, 3000u);
    EXPECT_EQ(r.status, 15u); // opened, headers, data, complete
    EXPECT_EQ(run.fetchFileCloses, 1);
    ASSERT_NE(find(kA), nullptr) << c.length;
  }
  // Fresh for ten minutes: a second open reads without any fetch.
  int opens = run.opens;
  Reader again;
  again.url = kA;
  read(again, {});
  EXPECT_EQ(again.bytes, body);
  EXPECT_EQ(run.opens, opens);
}

// A secure response's certificate is kept with the entry: a reader of the
// download and a later reader of the cached copy both see it.
TEST_F(CacheAsync, ASecureResponseKeepsItsCertificate) {
  const char *url = "https://example.test/secure";
  std::string body = bytesOf(500, 's');
  Response resp;
  resp.length = 500;
  resp.url = url;
  resp.headers = "Cache-Control: max-age=600\r\n";
  resp.securityState = 3;
  Reader r;
  r.url = url;
  read(r, {start(resp), chunk(body), complete()});
  ASSERT_EQ(r.bytes, body);
  int opens = run.opens;
  Reader again;
  again.url = url;
  read(again, {});
  EXPECT_EQ(run.opens, opens); // served from the cache
  const std::vector<std::u16string> expected = {u"CN=example", u"CA", u"", u""};
  for (const Reader *reader : {&r, &again}) {
    EXPECT_EQ(reader->securityState, 3u);
    EXPECT_EQ(reader->certificate, expected);
    EXPECT_EQ(reader->certificateWords[0], 7u);
    EXPECT_EQ(reader->certificateWords[1], 9u);
  }
}

TEST_F(CacheAsync, ANotModifiedAnswerMovesTheReadersToTheOlderEntryAndRefreshesItsDates) {
  std::string body = bytesOf(2000, 'k');
  Response first;
  first.length = 2000;
  first.url = kA;
  first.etag = "W/ \"v1\"";
  // A lifetime of 0 makes the kept entry stale at once, so the second open has to revalidate it
  // and sends the tag.
  first.headers = "Cache-Control: max-age=0\r\n";
  Reader r1;
  r1.url = kA;
  read(r1, {start(first), chunk(body), complete()});
  ASSERT_EQ(r1.bytes, body);
  CacheFss_Entry *older = find(kA);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->maxAge, 0);

  Response notModified;
  notModified.status = 304;
  notModified.url = kA;
  notModified.headers = "Cache-Control: max-age=3600\r\n";
  Reader r2;
  r2.url = kA;
  // The script sends neither data nor a complete event. All 2000 bytes the reader gets come from
  // the older entry.
  read(r2, {start(notModified, 0)});
  EXPECT_EQ(run.validatorTag, "\"v1\""); // the weak marker is not sent back
  EXPECT_EQ(r2.openErr, 0);
  EXPECT_EQ(r2.bytes, body);
  // The same entry object is found again, so the answer updated it in place and did not replace
  // it.
  EXPECT_EQ(find(kA), older);
  EXPECT_EQ(older->maxAge, 3600);
}

TEST_F(CacheAsync, RedirectsWith301And302AreRememberedForLaterOpens) {
  struct Case {
    int status;
    bool remembered;
  } cases[] = {{301, true}, {302, true}, {303, false}, {307, false}};
  for (const Case &c : cases) {
    CacheFss_clearCache(ctx);
    std::string body = bytesOf(100, 'r');
    Response final;
    final.length = 100;
    final.url = "http://example.test/final";
    final.headers = "Cache-Control: max-age=600\r\n";
    Reader r;
    r.url = "http://example.test/old";
    read(r, {redirect("http://example.test/old", "http://example.test/final", c.status), start(final), chunk(body),
             complete()});
    EXPECT_EQ(r.bytes, body) << c.status;
    EXPECT_NE(find("http://example.test/final"), nullptr) << c.status;
    EXPECT_EQ(find("http://example.test/old") != nullptr, c.remembered) << c.status;
  }
  // A redirect to a fresh cached copy stops the fetch and serves it.
  Reader r;
  r.url = "http://example.test/elsewhere";
  // Relies on the copy of the final address left by the last case of the loop. The cache refuses
  // the fetch at the redirect, step 0, so the data step is never delivered.
  read(r, {redirect("http://example.test/elsewhere", "http://example.test/final", 301), chunk("never")});
  EXPECT_EQ(r.bytes, bytesOf(100, 'r'));
  EXPECT_EQ(run.stoppedAt, 0);
  EXPECT_NE(find("http://example.test/elsewhere"), nullptr);
}

TEST_F(CacheAsync, AnErrorEventEndsTheFetchWithItsCode) {
  struct Case {
    int code;
    int expected;
  } cases[] = {{0, CacheFss_Err_FetchFailed}, {1234, 1234}};
  for (const Case &c : cases) {
    Response resp;
    resp.url = kA;
    Reader r;
    r.url = kA;
    read(r, {start(resp), chunk("abc"), error(c.code)});
    // The open has succeeded by the time the error arrives, because the response start came first.
    // The code therefore reaches the reader through its read, with 0 replaced by
    // CacheFss_Err_FetchFailed.
    EXPECT_EQ(r.openErr, 0);
    EXPECT_EQ(r.readErr, c.expected);
    EXPECT_EQ(find(kA), nullptr);
  }
}

TEST_F(CacheAsync, AnOfflineRevalidationFallsBackToTheCachedCopy) {
  std::string body = bytesOf(500, 'o');
  Response first;
  first.length = 500;
  first.url = kA;
  first.headers = "Cache-Control: max-age=0\r\nLast-Modified: Tue, 15 Nov 1994 12:45:26 GMT\r\n";
  Reader r1;
  r1.url = kA;
  read(r1, {start(first), chunk(body), complete()});
  ASSERT_EQ(r1.bytes, body);
  // Offline as the open answers it, and as an error event of the fetch.
  for (bool asEvent : {false, true}) {
    // In the event case the open must succeed, so that the script runs and delivers the error as
    // its first step.
    run.openAnswer = asEvent ? 0 : File_Err_Offline;
    Reader r;
    r.url = kA;
    read(r, asEvent ? std::vector<Step>{error(File_Err_Offline)} : std::vector<Step>{});
    EXPECT_EQ(r.openErr, 0) << asEvent;
    EXPECT_EQ(r.readErr, 0) << asEvent;
    EXPECT_EQ(r.bytes, body) << asEvent;
  }
  // Without a cached copy the offline answer stands.
  run.openAnswer = File_Err_Offline;
  Reader none;
  none.url = "http://example.test/never";
  read(none, {});
  EXPECT_EQ(none.openErr, File_Err_Offline);
}

TEST_F(CacheAsync, CacheOnlyRequestsWithoutACachedCopyAnswer844) {
  Url *url = UrlOf(kA);
  Url_setCacheRule(url, 5);
  File *f = nullptr;
  EXPECT_EQ(File_openCached(url, File_Mode_Read, &f, nullptr, ctx, nullptr, nullptr, 0), CacheFss_Err_NotCached);
  EXPECT_EQ(f, nullptr);
  // The request is answered without calling the source at all.
  EXPECT_EQ(run.opens, 0);
  Url_destroy(url);
}

TEST_F(CacheAsync, ClosingTheLastFileOfAnUnfinishedDownloadDiscardsIt) {
  Response resp;
  resp.length = 5000;
  resp.url = kA;
  Reader r;
  r.url = kA;
  r.readLimit = 10;
  r.closeEarly = true;
  std::string body = bytesOf(5000, 'u');
  read(r, {start(resp), chunk(body.substr(0, 2000)), chunk(body.substr(2000, 2000)), chunk(body.substr(4000)),
           complete()});
  EXPECT_EQ(r.bytes, body.substr(0, 10));
  // Step 0 has to be accepted for the open to succeed, and step 4 is the complete event. A stop
  // from 1 to 3 therefore means the download was given up among its three data steps.
  EXPECT_GE(run.stoppedAt, 1); // later events were refused
  EXPECT_LT(run.stoppedAt, 4);
  EXPECT_EQ(run.fetchFileCloses, 1);
  EXPECT_EQ(find(kA), nullptr);
}

} // namespace

namespace {

std::vector<std::string> tempNames;

// Draws 20 names and yields after each success, so that the two threads take turns on the same
// random sequence. A failure is recorded as "error", which keeps the total at 40 and lets the test
// count failures.
void tempThread(void *) {
  for (int i = 0; i < 20; i++) {
    Url *url = nullptr;
    if (File_getTempUrl(engine, (const uint16_t *)u"/", (const uint16_t *)u"t", &url) != 0) {
      tempNames.push_back("error");
      continue;
    }
    char *text = Url_toUtf8String(url, Url_All);
    tempNames.push_back(text);
    Pal_Mem_free(text);
    Url_destroy(url);
    Pal_Thread_yield(engine);
  }
}

TEST_F(CacheAsync, TwoSoftThreadsNeverGetTheSameTemporaryName) {
  tempNames.clear();
  Pal_srand(7);
  Pal_Thread_detach(spawn(1, tempThread, nullptr, "one"));
  Pal_Thread_detach(spawn(1, tempThread, nullptr, "two"));
  ASSERT_FALSE(enter());
  ASSERT_EQ(tempNames.size(), 40u);
  std::vector<std::string> sorted = tempNames;
  std::sort(sorted.begin(), sorted.end());
  // std::unique finds only neighbouring duplicates, hence the sort before it. It returns the end
  // exactly when all 40 names differ.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(std::count(sorted.begin(), sorted.end(), "error"), 0);
}

} // namespace
