/*
 * Tests how confirmation, notification and authentication events travel from a sender to a handler
 * and back. A test registers a handler, dispatches from a soft thread and then checks the return
 * code, the answer and what the handler recorded in the file's variables, which SetUp resets. A
 * confirmation holds its sender until the last copy of the event is destroyed or the sender is
 * shut down, while the other two kinds are followed by a wait for the queue to empty. Allocated
 * bytes are compared around the work, so a text or event left behind fails the test.
 */
#include "libraries/platform/event/event_notify.h"

#include <gtest/gtest.h>

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/strings/text/ustring.h"

namespace {

Event *kept;        // a copy a handler keeps to answer later
int handled;        // handler calls
int answerToGive;
const char *textToGive;
NotifyEvent seenNotify;
// Pointers the sender passed, by word index; entries left null are not compared.
const void *senderTexts[6];

// The payload's answer pointer leads to storage kept for the exchange, not to the sender's
// variable, so writing stays valid after the sender has gone. For kind 4 the handler stores
// through word 0 unchecked, so the payload must carry a slot even when the sender gave none.
void answering(Kelda_Context *, Event *e, void *, int *) {
  handled++;
  ConfirmEvent *c = (ConfirmEvent *)e->payload;
  *c->answer = answerToGive;
  if (textToGive != nullptr && c->kind == 4) *(char **)c->word[0] = Ustring_strdup(textToGive);
}

// The copy outlives this call, so the test that uses it has to pass it to Event_destroyEvent;
// until then the confirmation stays open.
void keeping(Kelda_Context *, Event *e, void *, int *) {
  handled++;
  ASSERT_EQ(Event_copyEvent(e, &kept), 0);
}

void watching(Kelda_Context *, Event *e, void *, int *) {
  handled++;
  // This copies the record but not its texts, so pointers to the event's own copies may be dead
  // once the handler returns. The test later only compares those with null, and reads as a string
  // just word[4], which is the sender's literal.
  seenNotify = *(NotifyEvent *)e->payload;
  // The event's texts are its own copies.
  for (int i = 0; i < 6; i++) {
    if (seenNotify.word[i] != nullptr && senderTexts[i] != nullptr) {
      EXPECT_NE(seenNotify.word[i], senderTexts[i]) << i;
    }
  }
}

class EventDispatchers : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    startEvents();
    kept = nullptr;
    handled = 0;
    answerToGive = 0;
    textToGive = nullptr;
    memset(&seenNotify, 0, sizeof seenNotify);
    memset(senderTexts, 0, sizeof senderTexts);
    // Measured after the event system is up, so its own memory is not counted as left behind.
    before = Pal_Mem_Test_allocatedBytes();
  }
  void TearDown() override {
    // The comparison comes before the base class takes the engine down, which would change the
    // count.
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    EngineThreads::TearDown();
  }
  void handle(int type, Event_HandlerFn fn) {
    run([&] { ASSERT_EQ(Event_registerHandler(ctx, ctx->events, type, fn, nullptr), 0); });
    before = Pal_Mem_Test_allocatedBytes(); // the event system keeps its handler records
  }
  // The bytes are checked before deregistration, so a leak from the dispatches shows up here and
  // is not hidden by the change in handler records.
  void unhandle(int type, Event_HandlerFn fn) {
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    run([&] { Event_deregisterHandler(ctx->events, type, fn, nullptr); });
    before = Pal_Mem_Test_allocatedBytes();
  }
  size_t before = 0;
};

TEST_F(EventDispatchers, AConfirmationReturnsTheHandlersAnswer) {
  handle(Event_Type_Confirmation, answering);
  answerToGive = 7;
  // Starting rc at -1 shows that the dispatch really returned 0 and was not skipped.
  int answer = 0, rc = -1;
  run([&] {
    ConfirmEvent c = {};
    c.kind = 3;
    c.answer = &answer;
    rc = Event_dispatchConfirm(ctx->events, &c);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(handled, 1);
  unhandle(Event_Type_Confirmation, answering);
}

// With no handler the event is simply destroyed, which releases the sender. The answer starts from
// the sender's own value, so 5 comes back unchanged.
TEST_F(EventDispatchers, AnUnhandledConfirmationKeepsTheInitialAnswer) {
  int answer = 5, rc = -1;
  run([&] {
    ConfirmEvent c = {};
    c.kind = 0;
    c.answer = &answer;
    c.word[2] = (void *)"title"; // word 6, duplicated and freed again
    rc = Event_dispatchConfirm(ctx->events, &c);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(answer, 5);
}

TEST_F(EventDispatchers, AKeptCopyHoldsTheSenderUntilItIsDestroyed) {
  handle(Event_Type_Confirmation, keeping);
  int answer = 0, rc = -1;
  bool returned = false;
  // The dispatch blocks while a copy exists, so the sender gets its own soft thread, and enter
  // lets the threads run until it waits.
  start([&] {
    ConfirmEvent c = {};
    c.kind = 1;
    c.answer = &answer;
    c.word[0] = (void *)"user";
    c.word[1] = (void *)"question";
    rc = Event_dispatchConfirm(ctx->events, &c);
    returned = true;
  });
  enter();
  ASSERT_EQ(handled, 1);
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(returned); // the copy is still out
  run([&] {
    ConfirmEvent *c = (ConfirmEvent *)kept->payload;
    EXPECT_STREQ((const char *)c->word[1], "question");
    *c->answer = 3;
    // Destroying the last copy wakes the sender, which then takes the answer, so the answer must
    // be written first. The payload goes with the copy and may not be used afterwards.
    Event_destroyEvent(kept);
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(answer, 3);
  unhandle(Event_Type_Confirmation, keeping);
}

TEST_F(EventDispatchers, AResultTextReachesTheSendersSlotOrIsFreed) {
  handle(Event_Type_Confirmation, answering);
  textToGive = "secret";
  char *result = nullptr;
  int answer = 0, rc = -1;
  run([&] {
    ConfirmEvent c = {};
    c.kind = 4;
    c.answer = &answer;
    c.word[0] = &result;
    rc = Event_dispatchConfirm(ctx->events, &c);
  });
  EXPECT_EQ(rc, 0);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "secret");
  // The text handed over through the slot belongs to the sender, who has to free it.
  Pal_Mem_free(result);
  // The handler still duplicates "secret" here, and the byte check in unhandle shows that the
  // undelivered text was released.
  run([&] {
    ConfirmEvent c = {};
    c.kind = 4;
    c.answer = &answer;
    rc = Event_dispatchConfirm(ctx->events, &c); // no slot: freed with the rendezvous
  });
  EXPECT_EQ(rc, 0);
  unhandle(Event_Type_Confirmation, answering);
}

// Kind 1 needs both word 0 and word 1. With the second missing the dispatch returns 16 at once,
// and TearDown checks that no copy of the first text remains.
TEST_F(EventDispatchers, AConfirmationWithoutItsRequiredTextsIsRefused) {
  int answer = 0, rc = -1;
  run([&] {
    ConfirmEvent c = {};
    c.kind = 1;
    c.answer = &answer;
    c.word[0] = (void *)"only one";
    rc = Event_dispatchConfirm(ctx->events, &c);
  });
  EXPECT_EQ(rc, 16);
}

TEST_F(EventDispatchers, ASenderAskedToShutDownStopsWaiting) {
  handle(Event_Type_Confirmation, keeping);
  int answer = 4, rc = -1;
  Pal_Thread *sender = nullptr;
  start([&] {
    sender = Pal_Thread_self(ctx);
    ConfirmEvent c = {};
    c.kind = 3;
    c.answer = &answer;
    rc = Event_dispatchConfirm(ctx->events, &c);
  });
  enter();
  ASSERT_NE(kept, nullptr);
  // The shutdown ends the wait with 51 although the copy is still out, so from here the kept event
  // alone holds the shared storage.
  run([&] { Pal_Thread_shutdown(sender); });
  EXPECT_EQ(rc, 51);
  run([&] {
    *((ConfirmEvent *)kept->payload)->answer = 9; // too late: nobody reads it
    Event_destroyEvent(kept); // the last reference tears the rendezvous down
  });
  EXPECT_EQ(answer, 4);
  unhandle(Event_Type_Confirmation, keeping);
}

TEST_F(EventDispatchers, NotifyEventsCopyOnlyTheKindsTexts) {
  handle(Event_Type_Notify, watching);
  int rc = -1;
  run([&] {
    NotifyEvent n = {};
    n.kind = 2;
    n.word[2] = (void *)"status"; // word 3; word 2 stays null
    n.word[4] = (void *)"not a text of kind 2";
    // Recorded so that the handler can check that it received a copy at another address.
    senderTexts[2] = n.word[2];
    rc = Event_dispatchNotify(ctx->events, &n);
    // The dispatch does not wait for the handler, so the queue must drain before the results are
    // read.
    Event_waitQueueEmpty(ctx->events);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(seenNotify.kind, 2);
  EXPECT_EQ(seenNotify.word[1], nullptr);
  EXPECT_NE(seenNotify.word[2], nullptr);
  EXPECT_STREQ((const char *)seenNotify.word[4], "not a text of kind 2"); // passed as it is
  unhandle(Event_Type_Notify, watching);
}

int failingCopy(Event *, Event *) { return 0x4444; }
int authCalls;
void authSeen(Kelda_Context *, Event *, void *, int *) { authCalls++; }

TEST_F(EventDispatchers, AFailingAuthenticationCopyDispatchesNothing) {
  authCalls = 0;
  handle(Event_Type_Authentication, authSeen);
  int rc = -1;
  run([&] {
    // The words are plain numbers, not addresses, so nothing on the way may dereference them.
    void *words[2] = {(void *)1, (void *)2};
    rc = Event_dispatchAuth(ctx->events, words, nullptr, failingCopy);
    Event_waitQueueEmpty(ctx->events);
  });
  // The copy function's code comes back unchanged, and the drained queue with no call shows that
  // nothing was queued.
  EXPECT_EQ(rc, 0x4444);
  EXPECT_EQ(authCalls, 0);
  // Without a copy function the dispatch goes ahead, which also shows that the earlier failure
  // left the event system usable.
  run([&] {
    void *words[2] = {(void *)1, (void *)2};
    rc = Event_dispatchAuth(ctx->events, words, nullptr, nullptr);
    Event_waitQueueEmpty(ctx->events);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(authCalls, 1);
  unhandle(Event_Type_Authentication, authSeen);
}

} // namespace
