// The user-request broker in a running engine: answers come back from the
// host through its notification (handler slot 28) or from a registered
// handler, and every request's answer function runs exactly once (never
// for a withdrawn one).
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/core_fixture.h"
#include "libraries/core/user_request.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/thread/pal_thread.h"

namespace core_test {
namespace {

struct Heard {
  std::vector<int> results;
  int cleanups = 0;
};

void heard(QuarelUserRequest_Request *request, void *userData, void *) {
  ((Heard *)userData)->results.push_back(request->result);
}
void cleaned(void *, void *userData) { ((Heard *)userData)->cleanups++; }

int brokerEntry(Quarel_Context *core, void *) {
  OsHooks_Handlers table = testHandlers();
  table.userRequestNotify = CommonUserRequest_hostNotify; // as the product does
  OsHooks_registerHandlers(core, &table);
  if (CommonUserRequest_initialise(core) != 1) return 0;
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(core->keldaContext, &t, 4, coreThread, core, "core", 0) != 0) return 0;
  Pal_Thread_detach(t);
  return 1;
}

std::vector<const char *> handled; // which registered handler saw a request
void noTerminate(Quarel_Context *, void *) {}
QuarelUserRequest_Request *kept = nullptr;

void firstHandler(Quarel_Context *, QuarelUserRequest_Request *, void *) { handled.push_back("first"); }
// Answers at once, as an on-screen control would.
void answeringHandler(Quarel_Context *core, QuarelUserRequest_Request *request, void *) {
  handled.push_back("second");
  request->result = QuarelUserRequest_Result_Accepted;
  CommonUserRequest_internalNotify(core, request, nullptr);
}
// Keeps the request to answer later.
void keepingHandler(Quarel_Context *, QuarelUserRequest_Request *request, void *) {
  handled.push_back("keeping");
  CommonUserRequest_claimReference(request);
  kept = request;
}

class BrokerInEngine : public CoreEngine {
protected:
  void SetUp() override {
    handled.clear();
    kept = nullptr;
    start(true, brokerEntry);
    ASSERT_NE(core, nullptr);
    // Non-blocking requests run on workers.
    onCore([&] {
      ASSERT_EQ(ShutdownCallbacks_initialise(ctx), 0);
      ASSERT_EQ(Worker_initialise(ctx), 0);
    });
  }
  void TearDown() override {
    if (core != nullptr) {
      onCore([&] {
        CommonUserRequest_finalise(core);
        ShutdownCallbacks_run(ctx);
        while (ctx->workerPool != nullptr) Worker_finalise(ctx);
        ShutdownCallbacks_finalise(ctx);
      });
    }
    CoreEngine::TearDown();
  }
  // A non-blocking request; with hold set the requester keeps a reference
  // of its own (taken before the worker can run).
  QuarelUserRequest_Request *ask(QuarelUserRequest_Type type, void *data, Heard *h, bool hold = false) {
    QuarelUserRequest_Request *r = nullptr;
    onCore([&] {
      r = CommonUserRequest_requestNonBlock(core, nullptr, type, data, nullptr, cleaned, heard, h);
      if (hold && r != nullptr) CommonUserRequest_claimReference(r);
    });
    drain();
    return r;
  }
};

TEST_F(BrokerInEngine, TheHostsAnswerReachesTheRequesterOnceThroughItsNotification) {
  // The host accepts transitions at once and refuses what it cannot show.
  QuarelUserRequest_Transition transition = {};
  Heard accepted;
  ask(QuarelUserRequest_Type_Transition, &transition, &accepted);
  EXPECT_EQ(accepted.results, std::vector<int>{QuarelUserRequest_Result_Accepted});
  EXPECT_EQ(transition.response, QuarelUserRequest_Transition_Accept);
  EXPECT_EQ(accepted.cleanups, 1);

  QuarelUserRequest_Password password = {};
  Heard refused;
  ask(QuarelUserRequest_Type_Document_Password, &password, &refused);
  EXPECT_EQ(refused.results, std::vector<int>{QuarelUserRequest_Result_Error});
  EXPECT_EQ(refused.cleanups, 1);
}

struct Waiting {
  Quarel_Context *core;
  QuarelUserRequest_Transition transition;
  Heard heard;
  int result = -1;
};

TEST_F(BrokerInEngine, AWaitingRequestIsHandledOnTheCoreThreadAndAnsweredOnce) {
  // Asked from a soft thread other than the core thread, as it must be.
  Waiting w = {core, {}, {}, -1};
  Pal_Thread *t = nullptr;
  ASSERT_EQ(Pal_Thread_create(
                ctx, &t, 3,
                [](void *data) {
                  Waiting *w = (Waiting *)data;
                  w->result = CommonUserRequest_requestWait(w->core, nullptr, QuarelUserRequest_Type_Transition,
                                                            &w->transition, nullptr, cleaned, heard, &w->heard);
                },
                &w, "asker", 0),
            0);
  Pal_Thread_detach(t);
  drain();
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.heard.results, std::vector<int>{QuarelUserRequest_Result_Accepted});
  EXPECT_EQ(w.transition.response, QuarelUserRequest_Transition_Accept);
  EXPECT_EQ(w.heard.cleanups, 1);
}

TEST_F(BrokerInEngine, ALaterHandlerForATypeReplacesTheEarlierOne) {
  onCore([&] {
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_String, firstHandler, noTerminate, nullptr), 1);
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_String, answeringHandler, noTerminate, nullptr),
              1);
  });
  drain();
  QuarelUserRequest_String text = {};
  Heard h;
  ask(QuarelUserRequest_Type_String, &text, &h);
  EXPECT_EQ(handled, std::vector<const char *>{"second"});
  EXPECT_EQ(h.results, std::vector<int>{QuarelUserRequest_Result_Accepted});
  // Without a handler the host is asked again (and refuses strings).
  onCore([&] { ASSERT_EQ(CommonUserRequest_deRegisterHandler(core, QuarelUserRequest_Type_String), 1); });
  drain();
  Heard again;
  ask(QuarelUserRequest_Type_String, &text, &again);
  EXPECT_EQ(handled.size(), 1u);
  EXPECT_EQ(again.results, std::vector<int>{QuarelUserRequest_Result_Error});
}

TEST_F(BrokerInEngine, AWithdrawnRequestIsNeverAnsweredAndCleanedUpOnce) {
  onCore([&] {
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_String, keepingHandler, noTerminate, nullptr),
              1);
  });
  drain();
  QuarelUserRequest_String text = {};
  Heard h;
  QuarelUserRequest_Request *r = ask(QuarelUserRequest_Type_String, &text, &h, true);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(kept, r);
  onCore([&] { CommonUserRequest_requestTerminate(core, r); }); // drops the requester's reference
  drain();
  EXPECT_TRUE(h.results.empty());
  EXPECT_EQ(h.cleanups, 0) << "the handler still holds the request";
  // The handler's late answer goes nowhere; its reference is the last.
  kept->result = QuarelUserRequest_Result_Accepted;
  onCore([&] {
    CommonUserRequest_internalNotify(core, kept, nullptr);
    CommonUserRequest_releaseReference(kept);
  });
  drain();
  EXPECT_TRUE(h.results.empty());
  EXPECT_EQ(h.cleanups, 1);
}

Pal_Thread_Semaphore gate;
// Keeps the core thread until the test opens the gate, then accepts.
void blockingHandler(Quarel_Context *core, QuarelUserRequest_Request *request, void *) {
  handled.push_back("blocking");
  Pal_Thread_semaphoreWait(&gate);
  request->result = QuarelUserRequest_Result_Accepted;
  CommonUserRequest_internalNotify(core, request, nullptr);
}

struct WaitingString {
  Quarel_Context *core;
  QuarelUserRequest_String text;
  Heard heard;
  int result = -1;
};

void askAndWait(void *data) {
  WaitingString *w = (WaitingString *)data;
  w->result = CommonUserRequest_requestWait(w->core, nullptr, QuarelUserRequest_Type_String, &w->text, nullptr,
                                            cleaned, heard, &w->heard);
}

TEST_F(BrokerInEngine, AWaitingRequestWhoseQueuedEventIsDroppedAtShutDownHearsErrorOnce) {
  onCore([&] {
    // This test shuts the engine down itself; nothing else runs on workers.
    ShutdownCallbacks_run(ctx);
    while (ctx->workerPool != nullptr) Worker_finalise(ctx);
    ShutdownCallbacks_finalise(ctx);
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &gate, 0, 1), 0);
    ASSERT_EQ(CommonUserRequest_registerHandler(core, QuarelUserRequest_Type_String, blockingHandler, noTerminate,
                                                nullptr),
              1);
  });
  drain();
  // The first request keeps the core thread in its handler; the second
  // one's event waits in the core queue behind it.
  WaitingString first = {core, {}, {}, -1}, second = {core, {}, {}, -1};
  for (WaitingString *w : {&first, &second}) {
    Pal_Thread *t = nullptr;
    ASSERT_EQ(Pal_Thread_create(ctx, &t, 3, askAndWait, w, "asker", 0), 0);
    Pal_Thread_detach(t);
    drain();
  }
  EXPECT_EQ(handled, std::vector<const char *>{"blocking"});
  EXPECT_EQ(first.result, -1);
  EXPECT_EQ(second.result, -1);
  // Shutting down closes the core queue: the handler's answer can no longer
  // be delivered to the core thread and the queued request is dropped.
  Pal_Thread_semaphoreSignal(&gate);
  ASSERT_EQ(shutDown(), 1);
  EXPECT_EQ(handled.size(), 1u);
  for (WaitingString *w : {&first, &second}) {
    EXPECT_EQ(w->result, 0);
    EXPECT_EQ(w->heard.results, std::vector<int>{QuarelUserRequest_Result_Error});
    EXPECT_EQ(w->heard.cleanups, 1);
  }
}

TEST_F(BrokerInEngine, AWaitingRequestTheHostRefusesAtOnceHearsErrorOnce) {
  // The host refuses what it cannot show (strings) and says so through its
  // notification.
  WaitingString w = {core, {}, {}, -1};
  Pal_Thread *t = nullptr;
  ASSERT_EQ(Pal_Thread_create(ctx, &t, 3, askAndWait, &w, "asker", 0), 0);
  Pal_Thread_detach(t);
  drain();
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.heard.results, std::vector<int>{QuarelUserRequest_Result_Error});
  EXPECT_EQ(w.heard.cleanups, 1);
}

} // namespace
} // namespace core_test
