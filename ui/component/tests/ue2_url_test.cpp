// URL objects, URL requests and the UE2 URL API: the parts of a URL, the
// scheme numbers, POST headers, the object left without its Url, and
// fetches from a loopback server (status bits in order, lengths,
// redirects, headers, polling, cancelling), with curl as the reference for
// status, headers and body.
#include "ui/component/ue2/ue2_url.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/files/fs_network.h"
#include "libraries/files/url.h"
#include "libraries/network/tests/http_server.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/component/component_slot.h"
#include "ui/component/event_classes.h"
#include "ui/component/tests/net_app_fixture.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/url_engine.h"

namespace {

// Destroys the error after reading its number; null gives 0, so a result can be compared directly
// with the expected code.
int number(UE2Error *e) {
  if (e == nullptr) return 0;
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return n;
}

// The same for the component errors, which are reference counted: the caller's reference is
// released here.
int code(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

// Frees the text after copying it. "(null)" keeps a null apart from an empty text, a difference
// several tests rely on.
std::string take(char *text) {
  std::string out = text != nullptr ? text : "(null)";
  Pal_Mem_free(text);
  return out;
}

/* ---- URL objects --------------------------------------------------------------------------- */

class UrlObject : public NetAppTest {
protected:
  // The caller gets the object's only reference and must release it.
  IUrlClass *make(const char *text) {
    IUrlClass *u = IUrlClass_create(ctx, text);
    EXPECT_NE(u, nullptr);
    return u;
  }
  // The method table is stored in the object itself, so it is gone once the last reference is
  // released.
  static IUrl_Methods *m(IUrlClass *u) { return &u->table; }
};

TEST_F(UrlObject, SchemesMapToTheirApplicationNumbers) {
  // 0x10000 is the shared answer for schemes without a number of their own: dropbox and boxdotnet
  // get the same as gopher.
  struct {
    const char *text;
    int32_t scheme;
  } cases[] = {{"http://h/", 5},         {"https://h/", 6},      {"file:///x", 3},  {"mailto:a@b", 8},
               {"res://x/y", 13},        {"pop://h/", 18},       {"sqlite://x", 16}, {"dropbox://x/y", 0x10000},
               {"boxdotnet://x", 0x10000}, {"gopher://x", 0x10000}};
  for (const auto &c : cases) {
    IUrlClass *u = make(c.text);
    EXPECT_EQ(m(u)->getScheme(u), c.scheme) << c.text;
    IUnknown_release(u);
  }
}

TEST_F(UrlObject, PartsChangeOneAtATime) {
  IUrlClass *u = make("http://ann:pw@host.example:80/a/b?q=1");
  EXPECT_EQ(m(u)->getAutoRedirect(u), 0);
  EXPECT_EQ(m(u)->getTimeout(u), 30000);
  EXPECT_EQ(code(m(u)->setPort(u, 8080)), 0);
  uint16_t port = 0;
  EXPECT_EQ(code(m(u)->getPort(u, &port)), 0);
  EXPECT_EQ(port, 8080);
  EXPECT_EQ(take(m(u)->getHostName(u)), "host.example");
  EXPECT_EQ(take(m(u)->getUserName(u)), "ann");
  EXPECT_EQ(take(m(u)->getPassword(u)), "pw");
  EXPECT_EQ(take(m(u)->getPath(u)), "/a/b");
  EXPECT_EQ(take(m(u)->getQueryString(u)), "q=1");
  EXPECT_EQ(take(m(u)->getLocation(u)), "http://ann:pw@host.example:8080/a/b?q=1");
  // Each setter replaces its own part and keeps the others: the port set to 8080 above survives
  // the change of scheme, and so do user and password. The path is given with its slash, the query
  // without its question mark.
  EXPECT_EQ(code(m(u)->setHostName(u, "other")), 0);
  EXPECT_EQ(code(m(u)->setPath(u, "/c")), 0);
  EXPECT_EQ(code(m(u)->setQueryString(u, "r=2")), 0);
  EXPECT_EQ(code(m(u)->setScheme(u, "https")), 0);
  EXPECT_EQ(take(m(u)->getLocation(u)), "https://ann:pw@other:8080/c?r=2");
  IUnknown_release(u);

  // A URL without a host or query gives empty texts, not null.
  u = make("file:///x/y");
  EXPECT_EQ(take(m(u)->getHostName(u)), "");
  EXPECT_EQ(take(m(u)->getQueryString(u)), "");
  EXPECT_EQ(take(m(u)->getUserName(u)), "");
  IUnknown_release(u);
}

// The canonical form resolves the path's dot segments and leaves the rest,
// a query holding "/./" included, as it was.
TEST_F(UrlObject, TheCanonicalFormResolvesThePathsDotSegments) {
  struct {
    const char *text, *canonical;
  } cases[] = {{"file://localhost/sub/./notes.txt", "file://localhost/sub/notes.txt"},
               {"file://localhost/a/b/../c/./d.txt", "file://localhost/a/c/d.txt"},
               {"http://host/a/./b?q=/./x", "http://host/a/b?q=/./x"},
               {"file://localhost/plain/name%20x.txt", "file://localhost/plain/name%20x.txt"}};
  for (const auto &c : cases) {
    IUrlClass *u = make(c.text);
    // Changes the object in place. In /a/b/../c/./d.txt the ".." removes b and the "." drops out,
    // giving /a/c/d.txt; the escape %20 is not decoded.
    EXPECT_EQ(code(m(u)->toCanonicalForm(u)), 0) << c.text;
    EXPECT_EQ(take(m(u)->getLocation(u)), c.canonical);
    IUnknown_release(u);
  }
}

TEST_F(UrlObject, PostHeadersReplaceEarlierOnesAndMergeLaterOnes) {
  const char body[] = "k=v";
  IUrlClass *u = make("http://h/p");
  EXPECT_EQ(code(m(u)->addRequestHeader(u, "A: 1\r\n")), 0);
  // The length 3 leaves out the array's terminator. Post data brings its own header text, which
  // replaces the A header added before it and switches the method to 1.
  EXPECT_EQ(code(m(u)->setPostData(u, "B: 2\r\n", body, 3)), 0);
  EXPECT_STREQ(Url_getHeader(u->url), "B: 2\r\n");
  EXPECT_EQ(Url_getMethod(u->url), 1);
  IUnknown_release(u);

  u = make("http://h/p");
  EXPECT_EQ(code(m(u)->setPostData(u, "B: 2\r\n", body, 3)), 0);
  // In this order both headers are kept. Only their presence is checked, not which comes first.
  EXPECT_EQ(code(m(u)->addRequestHeader(u, "A: 1\r\n")), 0);
  std::string headers = Url_getHeader(u->url);
  EXPECT_NE(headers.find("A: 1\r\n"), std::string::npos);
  EXPECT_NE(headers.find("B: 2\r\n"), std::string::npos);
  const char *h = nullptr;
  const unsigned char *b = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(Url_getPostBuffer(u->url, nullptr, &h, &b, &length), 1);
  // Built from pointer and length, as the buffer is not relied on to end with a NUL.
  EXPECT_EQ(std::string((const char *)b, length), "k=v");
  IUnknown_release(u);
}

TEST_F(UrlObject, AnObjectWithoutItsUrlAnswersNullAndError1) {
  // Unlike IUrlClass_create, this makes the object without a Url inside, so getters have nothing
  // to read and setters nothing to change.
  IUrlClass *u = IUrlClass_new(ctx);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(m(u)->getHostName(u), nullptr);
  EXPECT_EQ(m(u)->getLocation(u), nullptr);
  EXPECT_EQ(m(u)->getPath(u), nullptr);
  EXPECT_EQ(m(u)->getScheme(u), 0x10000);
  EXPECT_EQ(code(m(u)->setHostName(u, "h")), Error_OutOfMemory);
  EXPECT_EQ(code(m(u)->setPath(u, "/p")), Error_OutOfMemory);
  EXPECT_EQ(code(m(u)->setPort(u, 1)), Error_OutOfMemory);
  EXPECT_EQ(code(m(u)->setPostData(u, "A: 1\r\n", "x", 1)), Error_OutOfMemory);
  EXPECT_EQ(code(m(u)->addRequestHeader(u, "A: 1\r\n")), Error_OutOfMemory);
  // Not null, so the check below shows that the failing request clears it.
  IUrlRequestClass *r = (IUrlRequestClass *)1;
  EXPECT_EQ(code(m(u)->request(u, &r)), Error_OutOfMemory);
  EXPECT_EQ(r, nullptr);
  // setLocation gives it a Url again.
  EXPECT_EQ(code(m(u)->setLocation(u, "http://back/")), 0);
  EXPECT_EQ(take(m(u)->getHostName(u)), "back");
  IUnknown_release(u);
}

TEST_F(UrlObject, TheEngineIsAComponentThatMakesUrls) {
  // The engine's methods are called directly here, so the test takes the component lock around
  // them itself.
  Comp_lock(ctx);
  IUrlEngine_Methods *e = (IUrlEngine_Methods *)urlEngine->base.methodTable;
  EXPECT_EQ(take(e->getName(&urlEngine->base)), "Url Engine");
  EXPECT_EQ(e->getID(&urlEngine->base), (InterfaceID)IUrlEngineClass_ID);
  // A successful query adds a reference, which is released two lines down; for an interface the
  // engine does not have, the answer is null and there is nothing to release.
  IUnknownBaseClass *c = IUnknown_queryInterface(urlEngine, IComponent_ID);
  EXPECT_EQ(c, &urlEngine->base);
  IUnknown_release(c);
  EXPECT_EQ(IUnknown_queryInterface(urlEngine, IUrlClass_ID), nullptr);
  EXPECT_EQ(code(e->createUrl(urlEngine, "http://x/", nullptr)), Error_BadArgument);
  IUrlClass *u = nullptr;
  EXPECT_EQ(code(e->createUrl(urlEngine, "http://x/", &u)), 0);
  ASSERT_NE(u, nullptr);
  // The URL object's table is its own, not one the registry keeps.
  EXPECT_EQ((void *)u->base.methodTable, (void *)&u->table);
  EXPECT_EQ(VTableManager_get(Component_slot(ctx)->methodTables, IUrlClass_ID), nullptr);
  IUnknown_release(u);
  Comp_unlock(ctx);
}

TEST_F(UrlObject, NullHandlesAnswerNullWithTheirDefaults) {
  // Simple reads on a null handle count as success and give a default: 0x10000 for the scheme, -2
  // for the response, null for a text. The start values differ from these, so each default must
  // have been written by the call.
  int32_t scheme = 0, response = 0;
  EXPECT_EQ(UE2Url_getScheme(nullptr, &scheme), nullptr);
  EXPECT_EQ(scheme, 0x10000);
  EXPECT_EQ(UE2UrlRequest_getResponse(nullptr, &response), nullptr);
  EXPECT_EQ(response, -2);
  char *text = (char *)1;
  EXPECT_EQ(UE2Url_getLocation(nullptr, &text), nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(UE2UrlRequest_cancel(nullptr), nullptr);
  UE2UrlRequest_destroy(nullptr);
  UE2Url_destroy(nullptr);
  UE2Url *u = (UE2Url *)1;
  // Calls that would make a new object do report an error, and they clear their out value as well.
  EXPECT_EQ(number(UE2Url_create(nullptr, "http://x/", &u)), UE2Error_BadArgument);
  EXPECT_EQ(u, nullptr);
  UE2UrlRequest *r = (UE2UrlRequest *)1;
  EXPECT_EQ(number(UE2Url_request(nullptr, nullptr, nullptr, &r)), UE2Error_InvalidHandle);
  EXPECT_EQ(r, nullptr);
}

/* ---- the download callback, step by step ------------------------------------------------------ */

struct Seen {
  // One row per report: status bits, response code, content length, bytes received so far.
  std::vector<std::vector<int32_t>> steps;
};
// Stands in for a sink's status method. The sink's owner field holds the test's Seen here and not
// a component, so it may only be cast back to Seen.
uintptr_t recordStep(IControlEventClass *sink, int32_t status, int32_t response, int32_t length, int32_t received) {
  ((Seen *)((IUnknownSink *)sink)->owner)->steps.push_back({status, response, length, received});
  return 0;
}

// Runs a request through its download callback without a network. SetUp builds the state a running
// fetch would have, including the reference it holds, and a sink that records each report. The
// tests then play the fetch by calling step with event kinds and records of their own.
class RequestSteps : public NetAppTest {
protected:
  void SetUp() override {
    NetAppTest::SetUp();
    request = IUrlRequestClass_new(ctx);
    ASSERT_NE(request, nullptr);
    // -1 means not known yet, for the code and the length alike; it shows up as such in the
    // expected rows.
    request->responseCode = -1;
    request->contentLength = -1;
    // Together with the one from IUrlRequestClass_new this makes 2. The tests watch it fall to 1
    // when the fetch ends or is cancelled.
    IUnknownBaseClass_addRef(&request->base); // as a running fetch holds
    sink = IUnknownSink_new(ctx, sizeof(IUnknownSink), 0x10F7020, 4, nullptr, nullptr, 0);
    ASSERT_NE(sink, nullptr);
    sink->owner = (IUnknownBaseClass *)&seen;
    ((void **)sink->base.methodTable)[3] = (void *)recordStep;
    // With the base class's versions the sink's references are counted in its own base.refCount,
    // which the registration test reads.
    sink->base.methodTable->addRef = IUnknownBaseClass_addRef;
    sink->base.methodTable->release = IUnknownBaseClass_release;
    Comp_lock(ctx);
    // The request takes its own reference to the sink, so the sink now stands at 2.
    EXPECT_EQ(request->table.registerForEvents(request, &sink->base, 1), nullptr);
    Comp_unlock(ctx);
  }
  void TearDown() override {
    Comp_lock(ctx);
    // Gives back just the references the test made itself; the one standing for the fetch is
    // dropped by the request at its end or on cancel.
    IUnknownBaseClass_release(&sink->base);
    IUnknownBaseClass_release(&request->base);
    Comp_unlock(ctx);
    NetAppTest::TearDown();
  }
  // The result tells a fetch whether to go on: 1 for more, 0 to stop.
  int step(uint32_t kind, HttpFss_FetchEvent *record) {
    return IUrlRequestClass_downloadCallback(request, kind, record);
  }
  IUrlRequestClass *request = nullptr;
  IUnknownSink *sink = nullptr;
  Seen seen;
};

TEST_F(RequestSteps, EmptyBlocksReportDataAndLateCallbacksAreIgnored) {
  HttpFss_FetchEvent data = {};
  data.data = (const unsigned char *)"abcdef";
  data.count = 6;
  HttpFss_FetchEvent empty = {};
  EXPECT_EQ(step(4, &data), 1);
  // A block without bytes still makes a report, with the received count unchanged: the rows end in
  // 6, 6 and 12. Their status 0x13 is 0x1, 0x2 and the data bit 0x10.
  EXPECT_EQ(step(4, &empty), 1);
  EXPECT_EQ(step(99, &empty), 1); // unknown kinds report nothing
  EXPECT_EQ(step(4, &data), 1);
  ASSERT_EQ(seen.steps.size(), 3u);
  EXPECT_EQ(seen.steps[0], (std::vector<int32_t>{0x13, -1, -1, 6}));
  EXPECT_EQ(seen.steps[1], (std::vector<int32_t>{0x13, -1, -1, 6}));
  EXPECT_EQ(seen.steps[2], (std::vector<int32_t>{0x13, -1, -1, 12}));
  EXPECT_EQ(request->base.refCount, 2);
  // Kind 8 ends the fetch and adds bit 0x20 to the status: 0x13 becomes 0x33.
  EXPECT_EQ(step(8, &empty), 0);
  EXPECT_EQ(seen.steps.back()[0], 0x33);
  EXPECT_EQ(request->state & (IUrlRequest_EndReported | IUrlRequest_Finished), 6u);
  EXPECT_EQ(request->base.refCount, 1); // the fetch's reference went once
  // After the end a callback is answered with 0 and changes nothing: no fifth report, no bytes
  // added to the body, and no second release of the fetch's reference.
  EXPECT_EQ(step(4, &data), 0);
  EXPECT_EQ(step(16, &empty), 0);
  EXPECT_EQ(seen.steps.size(), 4u);
  EXPECT_EQ(request->base.refCount, 1);
  // The request's table is called directly, so the lock has to be held.
  Comp_lock(ctx);
  char *body = request->table.getResponseData(request);
  Comp_unlock(ctx);
  EXPECT_EQ(take(body), "abcdefabcdef");
}

TEST_F(RequestSteps, ABodyThatCannotGrowEndsTheFetchAsFailed) {
  HttpFss_FetchEvent data = {};
  data.data = (const unsigned char *)"abcdef";
  data.count = 6;
  EXPECT_EQ(step(4, &data), 1);
  // Adding the 6 new bytes would wrap around to 2, so a size computed without a check would look
  // small enough.
  request->received = SIZE_MAX - 3; // a count the buffer could never reach
  EXPECT_EQ(step(4, &data), 0);
  // 0x73 is the 0x33 of a normal end with the failure bit 0x40 added.
  EXPECT_EQ(seen.steps.back()[0], 0x73);
  EXPECT_EQ(request->state & IUrlRequest_Finished, (uint32_t)IUrlRequest_Finished);
  request->received = 6; // the data so far is kept
  Comp_lock(ctx);
  EXPECT_EQ(take(request->table.getResponseData(request)), "abcdef");
  Comp_unlock(ctx);
}

TEST_F(RequestSteps, ARedirectIsRefusedWithoutAutoRedirect) {
  Url *target = Url_createFromUtf8("http://elsewhere/");
  HttpFss_FetchEvent headers = {};
  headers.redirectTarget = target;
  headers.redirectStatus = 302;
  // Kind 2 brings the headers. The refusal goes through the record's stop field while the result
  // stays 1, and the redirect's own code 302 is still reported, with status 0x7.
  EXPECT_EQ(step(2, &headers), 1);
  EXPECT_EQ(headers.stop, 1);
  EXPECT_EQ(seen.steps.back(), (std::vector<int32_t>{0x7, 302, -1, 0}));
  request->autoRedirect = 1;
  // The record is used again, so the old refusal has to be cleared to see that this call leaves
  // stop alone.
  headers.stop = 0;
  EXPECT_EQ(step(2, &headers), 1);
  EXPECT_EQ(headers.stop, 0);
  HttpFss_FetchEvent failed = {};
  // Kind 16 is the failure: 0x7 gains the ended bit 0x20 and the failed bit 0x40, which makes
  // 0x67.
  EXPECT_EQ(step(16, &failed), 0);
  EXPECT_EQ(seen.steps.back()[0], 0x67);
  // The callback does not take the target over; the test made it and destroys it.
  Url_destroy(target);
}

TEST_F(RequestSteps, CancelDropsTheFetchsReferenceOnce) {
  Comp_lock(ctx);
  // Starts non-null to show that cancel writes null when the request has no file to hand back.
  File *file = (File *)1;
  request->table.cancel(request, &file);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(request->base.refCount, 1);
  // A second cancel must not release again: the count is already 1, and that last reference is the
  // test's own.
  request->table.cancel(request, &file);
  EXPECT_EQ(request->base.refCount, 1);
  Comp_unlock(ctx);
  HttpFss_FetchEvent done = {};
  // An end arriving after the cancel is answered with 0 and reported to nobody, so steps stays
  // empty.
  EXPECT_EQ(step(8, &done), 0);
  EXPECT_EQ(request->base.refCount, 1);
  EXPECT_TRUE(seen.steps.empty());
}

TEST_F(RequestSteps, SinksRegisterOnceAndOnlyTheirOwnComesOff) {
  Comp_lock(ctx);
  // One reference from the test and one from the request. Registering the same sink again succeeds
  // without taking a third.
  EXPECT_EQ(sink->base.refCount, 2);
  EXPECT_EQ(request->table.registerForEvents(request, &sink->base, 1), nullptr);
  EXPECT_EQ(sink->base.refCount, 2);
  IUnknownSink *other = IUnknownSink_new(ctx, sizeof(IUnknownSink), 0x10F7021, 4, nullptr, nullptr, 0);
  other->base.methodTable->addRef = IUnknownBaseClass_addRef;
  other->base.methodTable->release = IUnknownBaseClass_release;
  // The last argument 0 asks for removal. A sink that is not the registered one is refused, and
  // the registered one stays in place.
  EXPECT_EQ(code(request->table.registerForEvents(request, &other->base, 0)), Error_BadArgument);
  EXPECT_EQ(code(request->table.registerForEvents(request, nullptr, 1)), Error_BadArgument);
  EXPECT_EQ(request->sink, &sink->base);
  // Registering another sink replaces the first, whose reference the request gives back at once,
  // so its count drops to 1.
  EXPECT_EQ(request->table.registerForEvents(request, &other->base, 1), nullptr);
  EXPECT_EQ(sink->base.refCount, 1);
  EXPECT_EQ(request->table.registerForEvents(request, &other->base, 0), nullptr);
  EXPECT_EQ(other->base.refCount, 1);
  IUnknownBaseClass_release(&other->base);
  // An empty body is one NUL byte.
  char *body = request->table.getResponseData(request);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body[0], 0);
  Pal_Mem_free(body);
  // No fetch has opened a file here, so there is neither a header nor a response text to give;
  // both answers are null.
  EXPECT_EQ(request->table.getResponseHeader(request, "A", 0), nullptr); // no file
  EXPECT_EQ(request->table.getResponseString(request), nullptr);
  Comp_unlock(ctx);
}

/* ---- fetching from a loopback server ----------------------------------------------------------- */

struct Progress {
  std::mutex lock;
  std::vector<std::vector<int32_t>> steps;
  UE2UrlRequest *request = nullptr;
  void add(std::vector<int32_t> s) {
    std::lock_guard<std::mutex> g(lock);
    steps.push_back(std::move(s));
  }
  // Bit 0x20 marks the end, whether the fetch succeeded or failed; bit 0x40 tells the two apart.
  bool ended() {
    std::lock_guard<std::mutex> g(lock);
    return !steps.empty() && (steps.back()[0] & 0x20) != 0;
  }
};

void onProgress(uintptr_t, uintptr_t request, uintptr_t status, uintptr_t response, uintptr_t length,
                uintptr_t received, void *data) {
  Progress *p = (Progress *)data;
  EXPECT_EQ((UE2UrlRequest *)request, p->request);
  p->add({(int32_t)status, (int32_t)response, (int32_t)length, (int32_t)received});
}

std::string curl(const std::string &url) {
  // With -D - curl writes the headers to the same output in front of the body, so one text holds
  // both, split by the empty line. If curl cannot be run the result is "", and the comparison is
  // left out.
  FILE *p = popen(("curl -sD - '" + url + "' 2>/dev/null").c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class UrlFetch : public NetAppTest {
protected:
  // Requests url with the handler (or none); the handle.
  UE2UrlRequest *fetch(const std::string &url, Progress *progress, int32_t autoRedirect = 0) {
    // Stays null if the URL cannot be made, since the ASSERT leaves only the lambda. Otherwise the
    // caller owns the handle and must destroy it, and progress has to live until then.
    UE2UrlRequest *r = nullptr;
    run([&] {
      UE2Url *u = nullptr;
      ASSERT_EQ(UE2Url_create(app, url.c_str(), &u), nullptr);
      EXPECT_EQ(UE2Url_setAutoRedirect(u, autoRedirect), nullptr);
      // The component lock holds the fetch's steps off until the handler is
      // registered and the handle known: a loopback fetch may otherwise end
      // before, and its steps are lost by design.
      Comp_lock(ctx);
      EXPECT_EQ(UE2Url_request(u, progress != nullptr ? onProgress : nullptr, progress, &r), nullptr);
      if (progress != nullptr) progress->request = r;
      Comp_unlock(ctx);
      UE2Url_destroy(u); // the request lives on without it
    });
    return r;
  }
  std::string body(UE2UrlRequest *r) {
    // Read as a C string, so a body holding a NUL would be cut there; the pages served here have
    // none.
    char *data = nullptr;
    std::string out;
    run([&] {
      EXPECT_EQ(UE2UrlRequest_getResponseData(r, &data), nullptr);
      out = data != nullptr ? data : "(null)";
      UE2Mem_free(data);
    });
    return out;
  }
  // name is the start of a header line, colon and space included, and the value is what follows
  // it. index counts the matching lines from 0: with two X-Part lines, "X-Part: " and 1 give
  // "two".
  std::string header(UE2UrlRequest *r, const char *name, int index) {
    char *value = nullptr;
    std::string out;
    run([&] {
      EXPECT_EQ(UE2UrlRequest_getResponseHeader(r, name, index, &value), nullptr);
      out = value != nullptr ? value : "(null)";
      UE2Mem_free(value);
    });
    return out;
  }
  int32_t response(UE2UrlRequest *r) {
    int32_t c = 0;
    run([&] { UE2UrlRequest_getResponse(r, &c); });
    return c;
  }
  void destroy(UE2UrlRequest *r) {
    run([&] { UE2UrlRequest_destroy(r); });
  }
};

const std::string Page = "<html><body>loopback page</body></html>\n";

// Answers any request with the page. X-Part appears twice so that lookup by index has something to
// choose from.
ScriptReply pageReply(const std::string &, int, int) {
  ScriptReply r;
  r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Part: one\r\nX-Part: two\r\nContent-Length: " +
            std::to_string(Page.size()) + "\r\n\r\n" + Page;
  r.close = true;
  return r;
}

TEST_F(UrlFetch, APageArrivesWithCumulativeStatusHeadersAndBody) {
  ScriptServer server(pageReply);
  std::string url = server.url("/page.html");
  Progress progress;
  UE2UrlRequest *r = fetch(url, &progress);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(until([&] { return progress.ended(); }));
  drain();
  ASSERT_FALSE(progress.steps.empty());
  uint32_t before = 0;
  for (const auto &s : progress.steps) {
    // Each status must still hold the bits of the one before it: 0x7 may be followed by 0x17, but
    // not by 0x13.
    EXPECT_EQ((uint32_t)s[0] & before, before) << "bits only accumulate";
    before = (uint32_t)s[0];
  }
  const auto &last = progress.steps.back();
  // 0x3F has the six bits from 0x1 to 0x20 set and the failure bit 0x40 clear.
  EXPECT_EQ(last[0], 0x3F) << "started, headers, length, data, ended";
  EXPECT_EQ(last[1], 200);
  EXPECT_EQ(last[2], (int32_t)Page.size());
  EXPECT_EQ(last[3], (int32_t)Page.size());

  // curl's reading of the same server is the reference.
  std::string reference = curl(url);
  if (!reference.empty()) {
    // "HTTP/1.1 " has 9 characters and the code 3, hence 12.
    EXPECT_EQ(reference.substr(0, 12), "HTTP/1.1 " + std::to_string(response(r)));
    // The 4 steps over the empty line that ends the headers.
    EXPECT_EQ(reference.substr(reference.find("\r\n\r\n") + 4), body(r));
    EXPECT_NE(reference.find("X-Part: " + header(r, "X-Part: ", 1) + "\r\n"), std::string::npos);
  }
  EXPECT_EQ(body(r), Page);
  char *text = nullptr;
  run([&] { EXPECT_EQ(UE2UrlRequest_getResponseString(r, &text), nullptr); });
  EXPECT_EQ(take(text), Page);
  size_t length = 0;
  char *data = nullptr;
  run([&] { EXPECT_EQ(UE2UrlRequest_getCountedResponseData(r, &length, &data), nullptr); });
  EXPECT_EQ(length, Page.size());
  Pal_Mem_free(data);
  // Headers by name (case-sensitive) and index.
  EXPECT_EQ(header(r, "X-Part: ", 0), "one");
  EXPECT_EQ(header(r, "X-Part: ", 1), "two");
  EXPECT_EQ(header(r, "X-Part: ", 2), "(null)");
  EXPECT_EQ(header(r, "x-part: ", 0), "(null)");
  EXPECT_EQ(header(r, "Content-Type: ", 0), "text/html");
  EXPECT_EQ(header(r, "Content-Type: text/html; and more", 0), "(null)"); // longer than the line
  // An empty name is the start of any line, so it finds one.
  EXPECT_EQ(header(r, "", 0).empty(), false);
  destroy(r);
}

TEST_F(UrlFetch, LengthsRedirectsAndPolling) {
  ScriptServer server([](const std::string &request, int, int) {
    ScriptReply r;
    r.close = true;
    // The /nul reply is built with its length, 69, because a plain C string would end at the NUL
    // after "X-B: 2" and lose the rest of the headers.
    if (request.find("GET /empty") == 0) r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    else if (request.find("GET /nul") == 0)
      r.bytes = std::string("HTTP/1.1 200 OK\r\nX-A: 1\r\nX-B: 2\0hidden\r\nX-C: 3\r\nContent-Length: 0\r\n\r\n", 69);
    else if (request.find("GET /moved") == 0)
      r.bytes = "HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 5\r\n\r\nmoved";
    else return pageReply(request, 0, 0);
    return r;
  });

  // A length of 0 is reported as -1 with bit 0x8.
  Progress empty;
  UE2UrlRequest *r = fetch(server.url("/empty"), &empty);
  ASSERT_TRUE(until([&] { return empty.ended(); }));
  drain();
  // Of the failed, ended and length bits (0x40, 0x20, 0x8), the last two are set: an empty body is
  // a success.
  EXPECT_EQ(empty.steps.back()[0] & 0x68, 0x28);
  EXPECT_EQ(empty.steps.back()[2], -1);
  EXPECT_EQ(body(r), "");
  destroy(r);

  // Header text ends at a NUL: the lines after it are not found.
  Progress nul;
  r = fetch(server.url("/nul"), &nul);
  ASSERT_TRUE(until([&] { return nul.ended(); }));
  drain();
  EXPECT_EQ(header(r, "X-A: ", 0), "1");
  EXPECT_EQ(header(r, "X-B: ", 0), "2");
  EXPECT_EQ(header(r, "X-C: ", 0), "(null)");
  destroy(r);

  // Without auto redirect the fetch ends at the redirect, without a body.
  Progress moved;
  r = fetch(server.url("/moved"), &moved);
  ASSERT_TRUE(until([&] { return moved.ended(); }));
  drain();
  // Stopping at the redirect is a normal end: bit 0x20 without 0x40. The reply's five body bytes
  // are not counted as received.
  EXPECT_EQ(moved.steps.back()[0] & 0x60, 0x20);
  EXPECT_EQ(moved.steps.back()[1], 302);
  EXPECT_EQ(moved.steps.back()[3], 0);
  EXPECT_EQ(response(r), 302);
  destroy(r);

  // With it, the page at the target.
  Progress followed;
  // The target /page matches none of the special cases of the server, so pageReply answers it.
  r = fetch(server.url("/moved"), &followed, 1);
  ASSERT_TRUE(until([&] { return followed.ended(); }));
  EXPECT_EQ(response(r), 200);
  EXPECT_EQ(body(r), Page);
  destroy(r);

  // No handler: the response is polled, and nothing is called.
  r = fetch(server.url("/page"), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(until([&] {
    bool done = false;
    // The state is read inside run, like the other uses of the request, while the waiting happens
    // outside.
    run([&] { done = (r->request->state & IUrlRequest_Finished) != 0; });
    return done;
  }));
  EXPECT_EQ(response(r), 200);
  EXPECT_EQ(body(r), Page);
  destroy(r);
}

TEST_F(UrlFetch, CancelStopsAStalledFetchAndQueuedCallsAreDropped) {
  ScriptServer server([](const std::string &, int, int) {
    ScriptReply r;
    // An announced length far past the memory cap: only reported, the
    // body grows with what comes.
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n" + std::string(200000, 'p');
    r.close = false; // the rest never comes
    return r;
  });
  Progress progress;
  UE2UrlRequest *r = fetch(server.url("/slow"), &progress);
  // Waits for the data bit 0x10, so that the cancel falls in the middle of the body.
  ASSERT_TRUE(until([&] {
    std::lock_guard<std::mutex> g(progress.lock);
    return !progress.steps.empty() && (progress.steps.back()[0] & 0x10) != 0;
  }));
  {
    std::lock_guard<std::mutex> g(progress.lock);
    // The length bit is set and the failure bit is not, although the announced length is huge;
    // 2000000000 still fits an int32_t.
    EXPECT_EQ(progress.steps.back()[0] & 0x48, 0x8);
    EXPECT_EQ(progress.steps.back()[2], 2000000000);
  }
  run([&] {
    EXPECT_EQ(UE2UrlRequest_cancel(r), nullptr);
    EXPECT_EQ(r->request->base.refCount, 1); // only the handle's
    EXPECT_EQ(UE2UrlRequest_cancel(r), nullptr);
  });
  // The bytes that came before the cancel can still be read. How many is a matter of timing, so
  // only their content and a size above 0 are checked.
  std::string partial = body(r);
  EXPECT_GT(partial.size(), 0u);
  EXPECT_EQ(partial, std::string(partial.size(), 'p'));
  size_t seen = 0;
  {
    std::lock_guard<std::mutex> g(progress.lock);
    seen = progress.steps.size();
  }
  // A call queued and not yet run when the handle goes never runs (this
  // thread outranks the command thread).
  run([&] {
    IControlEventClass *sink = r->sink;
    ((IUrlRequestEvent_StatusFn)sink->table[3])(sink, 0x3, 200, -1, 0);
    UE2UrlRequest_destroy(r);
  }, 6);
  drain();
  std::lock_guard<std::mutex> g(progress.lock);
  EXPECT_EQ(progress.steps.size(), seen);
}

// Many fetches in one engine, of replies that redirect, end early or are
// damaged: what the engine keeps between them stays bounded.
TEST_F(UrlFetch, ManyDamagedAndRedirectingRepliesLeaveNothingBehind) {
  static const char *const Replies[] = {
      "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/x\r\n\r\n",
      "HTTP/1.1 307 Temp\r\nLocation: /again?x=2\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc",
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n",
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=b; path=/\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nhi",
      "garbage\r\n\r\n",
      "HTTP/1.0 200 OK\r\nCache-Control: max-age=1000\r\n\r\n<html>",
  };
  // Counted by the server's handler, which may run on another thread than the test; the count
  // picks the replies in turn.
  std::atomic<int> served{0};
  ScriptServer server([&](const std::string &, int, int) {
    ScriptReply r;
    r.bytes = Replies[served++ % (sizeof Replies / sizeof *Replies)];
    r.close = true;
    return r;
  });
  // Each round finishes one fetch completely, with its reports drained and its handle destroyed,
  // before its Progress goes out of scope. The cancel comes after the end on purpose: it must be
  // accepted there too.
  auto batch = [&](int count) {
    for (int i = 0; i < count; i++) {
      Progress progress;
      UE2UrlRequest *r = fetch(server.url("/fuzz/doc?x=1"), &progress);
      ASSERT_NE(r, nullptr);
      ASSERT_TRUE(until([&] { return progress.ended(); }));
      drain();
      run([&] { EXPECT_EQ(UE2UrlRequest_cancel(r), nullptr); });
      destroy(r);
    }
  };
  // The engine's sockets to the server still open (the server keeps its
  // own ends until it goes): rows of /proc/net/tcp whose remote port is the
  // server's and that still have an inode.
  auto engineSockets = [&] {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // Skips the row of column headings.
    std::getline(table, line);
    size_t n = 0;
    char remote[16];
    // The table writes ports as four hexadecimal digits in capitals: 8080 would be ":1F90".
    snprintf(remote, sizeof remote, ":%04X", server.port);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, peer, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> peer >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      // The port is looked for at the end of the remote address, so the server's own ends, which
      // have it as their local port, are not counted. A row with inode 0 no longer belongs to an
      // open socket.
      if (peer.size() > 5 && peer.compare(peer.size() - 5, 5, remote) == 0 && inode != "0") n++;
    }
    return n;
  };
  // Forty replies are five rounds of the eight, enough for what the engine sets up once and keeps
  // to be in place before the totals are taken.
  batch(40);
  size_t bytes = Pal_Mem_Test_allocatedBytes(), sockets = engineSockets();
  batch(160);
  // 16 KiB over 160 fetches is about 102 bytes each, so even a small block left behind by every
  // fetch would go over the limit.
  EXPECT_LT(Pal_Mem_Test_allocatedBytes(), bytes + 16 * 1024);
  EXPECT_LE(engineSockets(), sockets + 2);
}

} // namespace
