// The input-request class made through the control manager, over a
// recording user-request broker: which event masks register a request
// kind, what the client event object is told of each request, and how
// answers reach the pending request (the wrong kind keeps it; an answer's
// text may be freed by the caller at once).
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/event_classes.h"
#include "ui/controls/text/inputrequest.h"
#include "ui/interfaces/ctrl_inputrequest.h"
#include "ui/interfaces/tests/manager_fixture.h"

namespace {

// The tests play both neighbours of the control. Registering a client goes down to the recording
// broker; a request is then handed directly to the control's request handler, which turns it into
// a call on the client object, and a set...Value call answers it, with the outcome arriving at the
// broker's notify. The control holds one pending request at a time, so the order of arrivals and
// answers decides what each check sees. The broker's records are static and are reset before each
// test.
typedef IControlBaseClass B;

// All state is static because the broker is handed over as plain function pointers, with no object
// of its own to carry it. The two callbacks given to reg are ignored, so no request ever comes
// from here by itself.
struct Broker {
  static std::vector<std::string> calls;
  static std::vector<int> notified;
  static int refs;
  static bool refuse;
  static int reg(Quarel_Context *, QuarelUserRequest_Type type,
                 void (*)(Quarel_Context *, QuarelUserRequest_Request *, void *), void (*)(Quarel_Context *, void *),
                 void *) {
    calls.push_back("register " + std::to_string(type));
    // 1 stands for success and 0 for refusal. The call is recorded before this, so a refused
    // registration still shows up in calls.
    return refuse ? 0 : 1;
  }
  static int dereg(Quarel_Context *, QuarelUserRequest_Type type) {
    calls.push_back("deregister " + std::to_string(type));
    return 1;
  }
  // Claims and releases are only counted. The requests are locals of the tests, so nothing is
  // freed here; the count shows whether the control gives back each claim it takes.
  static void claim(QuarelUserRequest_Request *) { refs++; }
  static void release(QuarelUserRequest_Request *) { refs--; }
  static int notify(Quarel_Context *, QuarelUserRequest_Request *r, void *) {
    // The result is copied at the moment of notification, so a later change to the request doesn't
    // alter what was recorded.
    notified.push_back(r->result);
    return 1;
  }
};
std::vector<std::string> Broker::calls;
std::vector<int> Broker::notified;
int Broker::refs = 0;
bool Broker::refuse = false;
const UIControl_InputRequest_Broker Recording = {Broker::reg, Broker::dereg, Broker::claim, Broker::release,
                                                 Broker::notify};

// A client event object writing each call as a line of its values.
struct Client {
  // Has to stay the first member: put casts the event object pointer back to Client.
  IUnknownBaseClass base;
  IControlEvent_InputRequestMethods table;
  std::vector<std::string> lines;
  // A std::string can't be built from a null pointer, so a missing text is written as "-" and
  // stays distinct from an empty one.
  static std::string str(const char *s) { return s != nullptr ? s : "-"; }
  static void put(IControlEventClass *s, const std::string &line) { ((Client *)s)->lines.push_back(line); }
  void init(Kelda_Context *ctx) {
    base = {};
    base.methodTable = &table.unknown;
    // Three base methods and four event methods. A new event slot in the table needs this count
    // raised with it.
    base.methodCount = 7;
    base.refCount = 1;
    base.interfaceId = IControlInputRequestEventClass_ID;
    base.context = ctx;
    EXPECT_EQ(Pal_Thread_mutexInit(ctx, &base.mutex), 0);
    table.unknown = {IUnknownBaseClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release};
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // of the table. They reach the client only through their first argument.
    table.onAuthentication = [](IControlEventClass *s, uintptr_t zero, int32_t fields, const char *url, int32_t digest,
                                const char *user, const char *password, const char *realm,
                                const char *host) -> uintptr_t {
      put(s, "auth " + std::to_string(zero) + " " + std::to_string(fields) + " " + str(url) + " " +
                 std::to_string(digest) + " " + str(user) + " " + str(password) + " " + str(realm) + " " + str(host));
      return 0;
    };
    table.onString = [](IControlEventClass *s, uintptr_t zero, const char *def, const char *caption, int32_t maximum,
                        int32_t multiline, int32_t secret, int32_t formatType, int32_t required,
                        const char *format) -> uintptr_t {
      put(s, "string " + std::to_string(zero) + " " + str(def) + " " + str(caption) + " " + std::to_string(maximum) +
                 " " + std::to_string(multiline) + " " + std::to_string(secret) + " " + std::to_string(formatType) +
                 " " + std::to_string(required) + " " + str(format));
      return 0;
    };
    table.onPassword = [](IControlEventClass *s, uintptr_t zero, const char *def) -> uintptr_t {
      put(s, "password " + std::to_string(zero) + " " + str(def));
      return 0;
    };
    table.onSearchNextPage = [](IControlEventClass *s, uintptr_t zero, uintptr_t page) -> uintptr_t {
      put(s, "next " + std::to_string(zero) + " " + std::to_string(page));
      return 0;
    };
  }
};

const IControlInputRequest_Methods *M(B *o) { return (const IControlInputRequest_Methods *)o->base.methodTable; }

class InputRequestClass : public ManagerTest {
protected:
  void SetUp() override {
    ManagerTest::SetUp();
    Broker::calls.clear();
    Broker::notified.clear();
    Broker::refs = 0;
    Broker::refuse = false;
    o = make(IControlInputRequestClass_ID);
    ASSERT_NE(o, nullptr);
    impl = (UIControl_InputRequest *)GetControlImpl(o);
    // The broker is replaced before any test can register a handler; a registration made earlier
    // would not be recorded.
    UIControl_InputRequest_Internal_setBroker(&impl->control, &Recording);
    client.init(ctx);
  }
  // The bits are taken one at a time because a combined mask stands for no request kind. The claim
  // count is checked only after the base class has released the control, since a request may still
  // be pending when a test ends, and it has to be given back by then.
  void TearDown() override {
    if (o != nullptr)
      for (uint32_t bit : {1u, 2u, 4u, 8u}) number(M(o)->common.deregisterEventHandler(o, 0, 0, bit, &client.base));
    ManagerTest::TearDown();
    EXPECT_EQ(Broker::refs, 0);
    Pal_Thread_doMutexDestroy(&client.base.mutex);
  }
  int reg(uint32_t high) { return number(M(o)->common.registerEventHandler(o, 0, 0, high, &client.base)); }
  // Does the broker's part in delivering a request. The weak reference is read at each call and
  // not stored, because the control has it only once a kind has been registered.
  void arrive(QuarelUserRequest_Request *r) {
    UIControl_InputRequest_Internal_onRequest(nullptr, r, impl->weak);
  }
  B *o = nullptr;
  UIControl_InputRequest *impl = nullptr;
  Client client;
};

TEST_F(InputRequestClass, OneEventBitRegistersOneRequestKindAndOthersNone) {
  struct Case {
    uint32_t high;
    const char *call;
  } cases[] = {{1, "register 65537"}, {2, "register 65541"}, {4, "register 65538"}, {8, "register 65562"},
               {6, nullptr},          {3, nullptr}};
  // Each round deregisters what it registered, so the next mask starts from a control without a
  // kind. The masks 6 (2 and 4) and 3 (1 and 2) succeed as registrations but must not reach the
  // broker.
  for (const Case &c : cases) {
    Broker::calls.clear();
    EXPECT_EQ(reg(c.high), 0) << c.high;
    std::vector<std::string> want;
    if (c.call != nullptr) want.push_back(c.call);
    EXPECT_EQ(Broker::calls, want) << c.high;
    Broker::calls.clear();
    EXPECT_EQ(number(M(o)->common.deregisterEventHandler(o, 0, 0, c.high, &client.base)), 0);
    // Swaps the eight letters of "register" and keeps the number: "register 65541" becomes
    // "deregister 65541".
    if (c.call != nullptr) want[0].replace(0, 8, "deregister");
    EXPECT_EQ(Broker::calls, want) << c.high;
  }
  // A mask with a low word registers no kind either.
  Broker::calls.clear();
  // The high word 2 alone would register 65541; the low word 1 beside it is enough to prevent
  // that.
  EXPECT_EQ(number(M(o)->common.registerEventHandler(o, 0, 1, 2, &client.base)), 0);
  EXPECT_TRUE(Broker::calls.empty());
}

TEST_F(InputRequestClass, ABrokerRefusalIsReturnedAndRegistersNothingWithTheControl) {
  Broker::refuse = true;
  // The broker's 0 comes back to the caller as error number 1.
  EXPECT_EQ(reg(2), 1);
  QuarelUserRequest_String s = {};
  QuarelUserRequest_Request q = {nullptr, nullptr, QuarelUserRequest_Type_String, &s, QuarelUserRequest_Result_Error};
  arrive(&q);
  EXPECT_TRUE(client.lines.empty());
  // The refused client saw no request and none is pending, so the answer has nothing to act on and
  // still reports success.
  EXPECT_EQ(number(M(o)->setStringValue(o, 0, "x")), 0);
}

TEST_F(InputRequestClass, EachRequestReachesItsSlotWithZeroFirst) {
  ASSERT_EQ(reg(15), 0); // all four events, no kind
  QuarelUserRequest_Authentication a = {};
  a.fields = QuarelUserRequest_Authentication_UserNameOnly;
  a.url = "http://h/x";
  a.digest = 1;
  a.usernameDefault = "me";
  a.realm = "realm";
  a.host = "h";
  QuarelUserRequest_String s = {};
  s.stringDefault = "def";
  s.caption = "Name";
  s.maxChar = 20;
  s.secret = 1;
  s.format.type = QuarelUserRequest_FormatSpec_None;
  s.format.data.specification = "NNN";
  QuarelUserRequest_Password p = {"pw", nullptr};
  QuarelUserRequest_SearchNextPage n = {7};
  QuarelUserRequest_Request reqs[] = {
      {nullptr, nullptr, QuarelUserRequest_Type_Authentication, &a, QuarelUserRequest_Result_Error},
      {nullptr, nullptr, QuarelUserRequest_Type_String, &s, QuarelUserRequest_Result_Error},
      {nullptr, nullptr, QuarelUserRequest_Type_Document_Password, &p, QuarelUserRequest_Result_Error},
      {nullptr, nullptr, QuarelUserRequest_Type_SearchNextPage, &n, QuarelUserRequest_Result_Error}};
  // The client is now registered twice for the string event, as 15 already includes 2, yet the
  // lines below hold a single string entry.
  ASSERT_EQ(reg(2), 0); // a kind, so that the control has its weak reference
  // Only the string kind was registered with the broker, but the handler is called directly and
  // passes on all four kinds.
  for (QuarelUserRequest_Request &r : reqs) arrive(&r);
  EXPECT_EQ(client.lines, (std::vector<std::string>{
                              "auth 0 65537 http://h/x 1 me - realm h",
                              "string 0 def Name 20 0 1 65536 0 NNN",
                              "password 0 pw",
                              "next 0 7",
                          }));
  // Each new request answered the one before it with its refusal.
  EXPECT_EQ(Broker::notified, std::vector<int>(3, QuarelUserRequest_Result_Rejected));
  // A disabled control tells its client nothing.
  client.lines.clear();
  ASSERT_EQ(number(M(o)->common.setEnabled(o, 0)), 0);
  arrive(&reqs[3]);
  EXPECT_TRUE(client.lines.empty());
  // Disabling only silences the client. The control still holds the request, so an answer is taken
  // and marks it accepted.
  EXPECT_EQ(number(M(o)->setSearchNextPageValue(o, 0, 1)), 0);
  EXPECT_EQ(reqs[3].result, QuarelUserRequest_Result_Accepted);
}

TEST_F(InputRequestClass, AWrongKindAnswerKeepsTheRequestAndAFreedAnswerIsStillRead) {
  ASSERT_EQ(reg(1), 0);
  QuarelUserRequest_Authentication a = {};
  QuarelUserRequest_Request q = {nullptr, nullptr, QuarelUserRequest_Type_Authentication, &a,
                                 QuarelUserRequest_Result_Error};
  arrive(&q);
  // Both calls report success although an authentication request is pending. Success therefore
  // doesn't tell the caller that an answer was used; the checks below look at the broker and the
  // pending request instead.
  EXPECT_EQ(number(M(o)->setStringValue(o, 0, "abc")), 0);
  EXPECT_EQ(number(M(o)->setPasswordValue(o, 0, "abc")), 0);
  EXPECT_TRUE(Broker::notified.empty());
  EXPECT_EQ(impl->current, &q);
  char *user = Ustring_strdup("someone");
  char *password = Ustring_strdup("secret");
  EXPECT_EQ(number(M(o)->setAuthenticationValues(o, 0, user, password)), 0);
  Pal_Mem_free(user); // the application lets go of its strings at once
  Pal_Mem_free(password);
  // The caller's strings are already freed here, so the request has to point to text that the
  // control keeps for itself.
  EXPECT_STREQ(a.username, "someone");
  EXPECT_STREQ(a.password, "secret");
  EXPECT_EQ(Broker::notified, (std::vector<int>{QuarelUserRequest_Result_Accepted}));
  // Nothing pending: every answer succeeds and does nothing.
  EXPECT_EQ(number(M(o)->setAuthenticationValues(o, 0, "x", "y")), 0);
  // Still the one notification from the real answer; the extra call added none.
  EXPECT_EQ(Broker::notified.size(), 1u);
}

TEST_F(InputRequestClass, ItAnswersItsOwnIdsOnlyAndNullObjectsGiveEight) {
  for (InterfaceID id : {(InterfaceID)0, (InterfaceID)IControlBaseClass_ID, (InterfaceID)IControlInputRequestClass_ID}) {
    IUnknownBaseClass *q = IUnknown_queryInterface(&o->base, id);
    EXPECT_EQ(q, &o->base) << std::hex << id;
    IUnknown_release(q);
  }
  for (InterfaceID id : {(InterfaceID)0x100000E, (InterfaceID)IControlInteractiveClass_ID})
    EXPECT_EQ(IUnknown_queryInterface(&o->base, id), nullptr) << std::hex << id;
  EXPECT_EQ(o->base.methodCount, IControlInputRequest_SlotCount);
  EXPECT_EQ(o->data.uiModelType, 1);
  // The functions are called by name here, since a null object has no method table to go through.
  EXPECT_EQ(number(IControlInputRequestClass_setStringValue(nullptr, 0, "x")), 8);
  EXPECT_EQ(number(IControlInputRequestClass_registerEventHandler(nullptr, 0, 0, 2, &client.base)), 8);
  EXPECT_EQ(number(IControlInputRequestClass_initialise(nullptr, nullptr, 0, nullptr)), 8);
}

} // namespace
