// Input requests: each kind's event and answer, answers of the wrong kind
// or twice, other kinds, and a request replaced before its answer (which is
// answered Rejected rather than left waiting), through a recording broker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls/text/inputrequest.h"
#include "ui/controls/tests/widgets_fixture.h"

namespace {

// Stands in for the real broker with static functions, because the broker table holds plain
// function pointers and no object to call them on. The records are therefore shared by all tests
// here and must be cleared before each one.
struct FakeBroker {
  static std::vector<std::string> calls;
  static std::vector<int> notified;   // result of each delivered request
  // Claims minus releases, summed over all requests rather than kept for each one.
  static int refs;
  // Answers 1 only when the control passes a terminate callback along with the kind, and 0
  // otherwise.
  static int registerHandler(Quarel_Context *, QuarelUserRequest_Type type,
                             void (*)(Quarel_Context *, QuarelUserRequest_Request *, void *),
                             void (*terminate)(Quarel_Context *, void *), void *) {
    calls.push_back("register " + std::to_string(type));
    return terminate != nullptr;
  }
  static int deRegisterHandler(Quarel_Context *, QuarelUserRequest_Type type) {
    calls.push_back("deregister " + std::to_string(type));
    return 1;
  }
  static void claim(QuarelUserRequest_Request *) { refs++; }
  static void release(QuarelUserRequest_Request *) { refs--; }
  // Copies the result at the moment of the call, so an answer must be written into the request
  // before the broker is notified; a result set later would not show here.
  static int notify(Quarel_Context *, QuarelUserRequest_Request *r, void *) {
    notified.push_back(r->result);
    return 1;
  }
};
std::vector<std::string> FakeBroker::calls;
std::vector<int> FakeBroker::notified;
int FakeBroker::refs = 0;

// The order must match the table's fields. Claim and release share one signature, so swapping them
// would still compile and merely turn the count negative.
const UIControl_InputRequest_Broker Fake = {FakeBroker::registerHandler, FakeBroker::deRegisterHandler,
                                            FakeBroker::claim, FakeBroker::release, FakeBroker::notify};

class InputRequestTest : public WidgetsTest {
protected:
  // The broker is set before any test registers a kind, so that the registrations land in its
  // records. The mask 0xF covers the event bits 0x1, 0x2, 0x4 and 0x8 checked below; an event with
  // sub 0 arrives as well.
  void SetUp() override {
    WidgetsTest::SetUp();
    FakeBroker::calls.clear();
    FakeBroker::notified.clear();
    FakeBroker::refs = 0;
    openWidgets();
    ASSERT_EQ(UIControl_InputRequest_create(uc, &ir), 0);
    c = (UIControl_Control *)ir;
    ASSERT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_InputRequest_Internal_setBroker(c, &Fake);
    log.listen(c, 0x201, 0, 0xF);
  }
  // A test that destroys the control itself sets ir to null, which prevents a second destruction
  // here. The count is read after the destruction, so even a request that was still current must
  // have been released by then.
  void TearDown() override {
    if (ir) {
      UIControl_InputRequest_deregisterHandler(c, 0x10005);
      UIControl_Object_destroy(&c->object);
    }
    EXPECT_EQ(FakeBroker::refs, 0);
    WidgetsTest::TearDown();
  }
  // Plays the broker's delivery by calling the handler directly with the control's weak reference
  // as its data, so kinds that were never registered can arrive too.
  void arrive(QuarelUserRequest_Request *r) { UIControl_InputRequest_Internal_onRequest(nullptr, r, ir->weak); }
  UIControl_InputRequest *ir = nullptr;
  UIControl_Control *c = nullptr;
  EventLog log;
};

TEST_F(InputRequestTest, EachKindFiresItsEventAndTakesItsAnswer) {
  ASSERT_EQ(UIControl_InputRequest_registerHandler(c, 0x10005), 0);
  QuarelUserRequest_String s = {};
  s.stringDefault = "default";
  s.caption = "Enter text";
  QuarelUserRequest_Request text = {nullptr, nullptr, QuarelUserRequest_Type_String, &s,
                                    QuarelUserRequest_Result_Error};
  arrive(&text);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].sub, 0x2u);
  EXPECT_EQ((const char *)log.events[0].d1, std::string("default"));
  EXPECT_EQ(FakeBroker::refs, 1);
  // A password answer does not fit a text request.
  EXPECT_EQ(UIControl_InputRequest_setPasswordValue(c, 0, "pw"), 0);
  // The password setter gave 0 although it answered nothing, so its return value does not show
  // whether an answer was taken. The empty record does, and the request stays current for the
  // string setter.
  EXPECT_TRUE(FakeBroker::notified.empty());
  char typed[] = "answer";
  EXPECT_EQ(UIControl_InputRequest_setStringValue(c, 0, typed), 0);
  typed[0] = 'X'; // the request holds its own copy
  EXPECT_STREQ(s.string, "answer");
  EXPECT_EQ(FakeBroker::notified, (std::vector<int>{QuarelUserRequest_Result_Accepted}));
  EXPECT_EQ(UIControl_InputRequest_setStringValue(c, 0, "again"), 0); // none current
  EXPECT_EQ(FakeBroker::notified.size(), 1u);

  QuarelUserRequest_Password p = {"", nullptr};
  QuarelUserRequest_Request pw = {nullptr, nullptr, QuarelUserRequest_Type_Document_Password, &p,
                                  QuarelUserRequest_Result_Error};
  arrive(&pw);
  EXPECT_EQ(log.events.back().sub, 0x4u);
  EXPECT_EQ(UIControl_InputRequest_setPasswordValue(c, 0, "secret"), 0);
  EXPECT_STREQ(p.password, "secret");

  QuarelUserRequest_Authentication a = {};
  a.realm = "realm";
  QuarelUserRequest_Request auth = {nullptr, nullptr, QuarelUserRequest_Type_Authentication, &a,
                                    QuarelUserRequest_Result_Error};
  arrive(&auth);
  EXPECT_EQ(log.events.back().sub, 0x1u);
  EXPECT_EQ(UIControl_InputRequest_setAuthenticationValues(c, 0, "me", "pw"), 0);
  EXPECT_STREQ(a.username, "me");
  EXPECT_STREQ(a.password, "pw");

  QuarelUserRequest_SearchNextPage n = {3};
  QuarelUserRequest_Request next = {nullptr, nullptr, QuarelUserRequest_Type_SearchNextPage, &n,
                                    QuarelUserRequest_Result_Error};
  arrive(&next);
  EXPECT_EQ(log.events.back().sub, 0x8u);
  // The number 3 travels in d1 itself, whereas the text request put a pointer to its default
  // string there.
  EXPECT_EQ(log.events.back().d1, 3);
  EXPECT_EQ(UIControl_InputRequest_setSearchNextPageValue(c, 0, 0), 0);
  EXPECT_EQ(next.result, QuarelUserRequest_Result_Rejected);

  // Another kind: sub bits 0, nothing kept.
  QuarelUserRequest_Request other = {nullptr, nullptr, QuarelUserRequest_Type_Notify, nullptr,
                                     QuarelUserRequest_Result_Error};
  size_t before = log.events.size();
  arrive(&other);
  ASSERT_EQ(log.events.size(), before + 1);
  EXPECT_EQ(log.events.back().sub, 0u);
  EXPECT_EQ(ir->current, nullptr);
}

TEST_F(InputRequestTest, AReplacedRequestIsAnsweredRejectedNotLeftWaiting) {
  ASSERT_EQ(UIControl_InputRequest_registerHandler(c, 0x10005), 0);
  QuarelUserRequest_String s1 = {}, s2 = {};
  QuarelUserRequest_Request first = {nullptr, nullptr, QuarelUserRequest_Type_String, &s1,
                                     QuarelUserRequest_Result_Error};
  QuarelUserRequest_Request second = {nullptr, nullptr, QuarelUserRequest_Type_String, &s2,
                                      QuarelUserRequest_Result_Error};
  arrive(&first);
  // Arrives while the first request is still current. Two claims and one release leave refs at 1,
  // held for the second request, so the string set below goes to s2 and s1 keeps its null string.
  arrive(&second);
  EXPECT_EQ(first.result, QuarelUserRequest_Result_Rejected);
  EXPECT_EQ(FakeBroker::notified, (std::vector<int>{QuarelUserRequest_Result_Rejected}));
  EXPECT_EQ(FakeBroker::refs, 1);
  EXPECT_EQ(ir->current, &second);
  EXPECT_EQ(UIControl_InputRequest_setStringValue(c, 0, "b"), 0);
  EXPECT_EQ(second.result, QuarelUserRequest_Result_Accepted);
  EXPECT_EQ(s1.string, nullptr);
}

} // namespace

namespace {

// A control that ends with kinds registered gives them back; a request that
// still reaches it once it is gone is answered, not left waiting.
TEST_F(InputRequestTest, AnEndingControlGivesItsKindsBackAndLeavesNoRequestWaiting) {
  ASSERT_EQ(UIControl_InputRequest_registerHandler(c, 0x10005), 0);
  ASSERT_EQ(UIControl_InputRequest_registerHandler(c, 0x1001A), 0);
  ASSERT_EQ(UIControl_InputRequest_registerHandler(c, 0x10005), 0); // the same kind again
  UIControl_Object *late = &c->object;
  UIControl_Object_createWeakRef(late); // a request under way holds the handler's data
  // Drops the register calls, so that the comparison below sees only what the destruction does.
  FakeBroker::calls.clear();
  UIControl_Object_destroy(&c->object);
  ir = nullptr;
  // 0x10005 is 65541 and 0x1001A is 65562. The kinds go back in the order they were registered,
  // and the one registered twice goes back once.
  EXPECT_EQ(FakeBroker::calls, (std::vector<std::string>{"deregister 65541", "deregister 65562"}));
  QuarelUserRequest_String s = {};
  QuarelUserRequest_Request q = {nullptr, nullptr, QuarelUserRequest_Type_String, &s, QuarelUserRequest_Result_Error};
  UIControl_InputRequest_Internal_onRequest(nullptr, &q, late);
  EXPECT_EQ(q.result, QuarelUserRequest_Result_Rejected);
  // Pairs with the weak reference taken above, which has to last until the handler has used late.
  UIControl_Object_destroyWeakRef(late);
}

} // namespace

namespace {

// A request the broker ends while it waits: the control forgets it and gives
// its reference back, so that the request may be freed; a late answer and
// the control's end then touch nothing of it.
TEST_F(InputRequestTest, ARequestTheBrokerEndsIsForgottenAndItsReferenceGivenBack) {
  ASSERT_EQ(UIControl_InputRequest_registerHandler(c, QuarelUserRequest_Type_Document_Password), 0);
  // Request and data are allocated separately, so that the request can be deleted while the
  // control lives and the data remains to show that the late answer wrote nothing.
  auto *data = new QuarelUserRequest_Password{};
  auto *q = new QuarelUserRequest_Request{nullptr, nullptr, QuarelUserRequest_Type_Document_Password, data,
                                          QuarelUserRequest_Result_Error};
  arrive(q);
  ASSERT_EQ(ir->current, q);
  EXPECT_EQ(FakeBroker::refs, 1);
  // Current must be null before the request is deleted, or the late answer and the destruction
  // below would reach freed memory.
  UIControl_InputRequest_Internal_onTerminate(nullptr, ir->weak);
  EXPECT_EQ(ir->current, nullptr);
  EXPECT_EQ(FakeBroker::refs, 0);
  delete q; // the broker frees it with its last reference
  EXPECT_EQ(UIControl_InputRequest_setPasswordValue(c, 0, "late"), 0);
  UIControl_Object_destroy(&c->object);
  ir = nullptr;
  // Neither the termination, the late answer nor the destruction notifies the broker.
  EXPECT_TRUE(FakeBroker::notified.empty());
  EXPECT_EQ(data->password, nullptr);
  delete data;
}

} // namespace
