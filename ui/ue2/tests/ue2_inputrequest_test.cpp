// UE2 input requests over the real input-request control, its user-request
// broker replaced by a recording one: handlers registering and giving back
// their request kinds, questions reaching the handlers on the event thread
// with their values, answers given from a handler, the wrong kind of
// answer, wrapping and counting, and a property cache that is never opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls/text/inputrequest.h"
#include "ui/ue2/text/ue2_inputrequest.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

// Runs an input-request handle over its real control, with a table of recording functions in the
// broker's place. SetUp creates the handle and puts the table in, and arrive() then plays the
// broker by handing a request to the control. The handlers leave lines through note(), which a
// test collects with take() after drain(). Registrations and finished requests are gathered in
// brokerCalls and notified instead.
typedef std::vector<std::string> Lines;

// These are globals because the broker's functions are lambdas without captures and cannot reach
// the fixture. SetUp empties them for the next test.
std::vector<std::string> brokerCalls;
std::vector<int> notified;
// The two empty functions leave a request alone, which suits requests that live on a test's stack.
// The last one records the result the request has at the moment it is reported.
const UIControl_InputRequest_Broker Recording = {
    [](Quarel_Context *, QuarelUserRequest_Type type, void (*)(Quarel_Context *, QuarelUserRequest_Request *, void *),
       void (*)(Quarel_Context *, void *), void *) {
      brokerCalls.push_back("register " + std::to_string(type));
      return 1;
    },
    [](Quarel_Context *, QuarelUserRequest_Type type) {
      brokerCalls.push_back("deregister " + std::to_string(type));
      return 1;
    },
    [](QuarelUserRequest_Request *) {}, [](QuarelUserRequest_Request *) {},
    [](Quarel_Context *, QuarelUserRequest_Request *r, void *) {
      notified.push_back(r->result);
      return 1;
    }};

// A null pointer becomes "-", since a std::string must not be built from null.
std::string str(uintptr_t s) { return s != 0 ? (const char *)s : "-"; }

// Answers every string question with "abc" from the handler itself.
void onString(uintptr_t handle, uintptr_t zero, uintptr_t def, uintptr_t caption, uintptr_t maximum, uintptr_t,
              uintptr_t secret, uintptr_t, uintptr_t, uintptr_t, void *userData) {
  note("string " + S((long long)zero) + " " + str(def) + " " + str(caption) + " " + S((long long)maximum) + " " +
       S((long long)secret) + " " + (const char *)userData);
  // The second argument goes back with the answer. The returned error belongs to the caller and is
  // destroyed here.
  UE2Error_destroy(UE2InputRequest_setStringValue((UE2InputRequest *)handle, (intptr_t)zero, "abc"));
}
// Only notes the question and leaves the answer to the test. Asking for the ID shows that the
// handle passed in can be used inside a handler.
void onNextPage(uintptr_t handle, uintptr_t zero, uintptr_t page, void *userData) {
  int32_t id = -1;
  UE2Error_destroy(UE2InputRequest_getID((UE2InputRequest *)handle, &id));
  note("next " + S((long long)zero) + " " + S((long long)page) + " id=" + S(id) + " " + (const char *)userData);
}

class UE2InputRequestTest : public UE2RealTest {
protected:
  void SetUp() override {
    UE2RealTest::SetUp();
    brokerCalls.clear();
    notified.clear();
    run([&] {
      ASSERT_EQ(number(UE2InputRequest_create(app, &ir)), 0);
      impl = (UIControl_InputRequest *)GetControlImpl((IControlBaseClass *)ir->control.controlInterface);
      // The table has to be in place before a handler is set, because setting one already calls
      // the broker.
      UIControl_InputRequest_Internal_setBroker(&impl->control, &Recording);
    });
  }
  void TearDown() override {
    run([&] {
      // The handlers are taken off while the handle still exists. After the destroy the event
      // queue is emptied, so no queued event is left when the base class tears down.
      UE2Error_destroy(UE2InputRequest_setStringHandler(ir, nullptr, nullptr));
      UE2Error_destroy(UE2InputRequest_setSearchNextPageHandler(ir, nullptr, nullptr));
      UE2InputRequest_destroy(ir);
      UE2Event_queueWaitEmpty(ctx);
    });
    UE2RealTest::TearDown();
  }
  // Delivers a request as the broker would, with the control's weak reference as the user data.
  void arrive(QuarelUserRequest_Request *r) { UIControl_InputRequest_Internal_onRequest(nullptr, r, impl->weak); }
  UE2InputRequest *ir = nullptr;
  UIControl_InputRequest *impl = nullptr;
};

TEST_F(UE2InputRequestTest, HandlersTakeAndGiveBackTheirRequestKinds) {
  run([&] {
    // A null handler on a fresh handle still makes the event object.
    EXPECT_EQ(ir->control.eventObject, nullptr);
    EXPECT_EQ(number(UE2InputRequest_setPasswordHandler(ir, nullptr, nullptr)), 0);
    EXPECT_NE(ir->control.eventObject, nullptr);
    // The cast only supplies a pointer that is not null. No authentication request arrives in this
    // test, so the function is never called through it.
    EXPECT_EQ(number(UE2InputRequest_setAuthenticationHandler(ir, (UE2InputRequest_AuthenticationHandler)onNextPage,
                                                              nullptr)),
              0);
    EXPECT_EQ(number(UE2InputRequest_setAuthenticationHandler(ir, nullptr, nullptr)), 0);
    EXPECT_EQ(number(UE2InputRequest_setStringHandler(ir, onString, (void *)"u")), 0);
    EXPECT_EQ(number(UE2InputRequest_setSearchNextPageHandler(ir, onNextPage, (void *)"u")), 0);
    EXPECT_EQ(number(UE2InputRequest_setPasswordHandler((UE2InputRequest *)nullptr, nullptr, nullptr)),
              UE2Error_InvalidHandle);
  });
  // Clearing the password handler deregisters 65538 although nothing was registered for it.
  // Authentication is then taken and given back, and string and search are registered. The call on
  // the null handle leaves no line.
  EXPECT_EQ(brokerCalls, (Lines{"deregister 65538", "register 65537", "deregister 65537", "register 65541",
                                "register 65562"}));
}

TEST_F(UE2InputRequestTest, AQuestionReachesItsHandlerWhichAnswersIt) {
  // The requests are declared outside run() because the handler and the answer still use them
  // after the first run() has returned.
  QuarelUserRequest_String s = {};
  s.stringDefault = "def";
  s.caption = "Name";
  s.maxChar = 12;
  s.secret = 1;
  // The result starts as Error, so the Accepted expected later must come from the answer.
  QuarelUserRequest_Request q = {nullptr, nullptr, QuarelUserRequest_Type_String, &s, QuarelUserRequest_Result_Error};
  QuarelUserRequest_SearchNextPage n = {4};
  QuarelUserRequest_Request next = {nullptr, nullptr, QuarelUserRequest_Type_SearchNextPage, &n,
                                    QuarelUserRequest_Result_Error};
  run([&] {
    ASSERT_EQ(number(UE2InputRequest_setStringHandler(ir, onString, (void *)"u1")), 0);
    ASSERT_EQ(number(UE2InputRequest_setSearchNextPageHandler(ir, onNextPage, (void *)"u2")), 0);
    arrive(&q);
  });
  // The handler runs on the event thread, so its line, the answer and the notification can be read
  // only after this.
  drain();
  EXPECT_EQ(take(), (Lines{"string 0 def Name 12 1 u1"}));
  EXPECT_STREQ(s.string, "abc");
  EXPECT_EQ(notified, (std::vector<int>{QuarelUserRequest_Result_Accepted}));
  run([&] {
    arrive(&next);
    // A string answer does not fit a search question: it stays pending.
    EXPECT_EQ(number(UE2InputRequest_setStringValue(ir, 0, "x")), 0);
    EXPECT_EQ(impl->current, &next);
    // The fitting answer completes the request that the string answer left in place.
    EXPECT_EQ(number(UE2InputRequest_setSearchNextPageValue(ir, 0, 1)), 0);
    EXPECT_EQ(number(UE2InputRequest_setSearchNextPageValue(nullptr, 0, 1)), UE2Error_InvalidHandle);
  });
  drain();
  EXPECT_EQ(take(), (Lines{"next 0 4 id=0 u2"}));
  EXPECT_EQ(next.result, QuarelUserRequest_Result_Accepted);
}

TEST_F(UE2InputRequestTest, WrappingCountingAndNoPropertyCache) {
  run([&] {
    // No cache is opened: a setter reaches the control at once.
    EXPECT_EQ(number(UE2InputRequest_beginPropertyCache(ir)), 0);
    // The call reports success, but no cache exists afterwards.
    EXPECT_EQ(ir->control.propertyCache, nullptr);
    EXPECT_EQ(number(UE2InputRequest_setData(ir, 42)), 0);
    IControlBaseClass *o = (IControlBaseClass *)ir->control.controlInterface;
    // Read from the control itself, without a flush in between.
    EXPECT_EQ(IControlBase_methods(o)->getData(o), 42);
    EXPECT_EQ(number(UE2InputRequest_beginPropertyCache(nullptr)), UE2Error_InvalidHandle);

    UE2Button *button = nullptr;
    ASSERT_EQ(number(UE2Button_create(app, nullptr, 3, 0, 0, &button)), 0);
    // The conversion fails and leaves the button's count at 1. The one below succeeds and takes a
    // reference.
    EXPECT_EQ(UE2InputRequest_fromControl(&button->control, 1), nullptr);
    EXPECT_EQ(UE2Control_getRefCount(&button->control), 1);
    EXPECT_EQ(UE2InputRequest_fromControl(&ir->control, 1), ir);
    EXPECT_EQ(UE2Control_getRefCount(&ir->control), 2);
    UE2InputRequest_destroy(ir); // only lowers the count
    EXPECT_EQ(UE2Control_getRefCount(&ir->control), 1);
    UE2InputRequest *again = UE2InputRequest_fromInterface(app, &o->base);
    ASSERT_NE(again, nullptr);
    UE2Control *generic = UE2Control_fromInterface(app, &o->base);
    // A generic handle over the same control counts as an input request, since the control's
    // interface decides.
    EXPECT_EQ(UE2InputRequest_fromControl(generic, 0), (UE2InputRequest *)generic);
    UE2Control_destroy(generic);
    UE2InputRequest_destroy(again);
    UE2Button_destroy(button);
  });
}

} // namespace
