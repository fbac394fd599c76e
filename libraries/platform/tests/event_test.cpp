/*
 * Exercises the event queue: order, merging of equal events, handler registration, freezing,
 * copying and behaviour when memory runs out. Handlers append to one shared list and the destroy
 * function counts, so a test can compare what was delivered with what was disposed of. Thread
 * priorities steer the timing: a body run at 6 stays ahead of the processor at 4, so its events
 * are all queued before the first is handled. Besides the main system, secondary ones are drained
 * by their owner or by a worker job.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"

namespace {

std::vector<long> seen;
int destroyed;

// Runs once for an event whether it was delivered, merged, refused or found no handler. The
// payload is a number, so there is nothing else to free.
void countDestroy(Event *, void *) { destroyed++; }

// Same payload value: the new event adds nothing.
int samePayload(Event *newEvent, Event *queued) { return newEvent->payload == queued->payload; }

// The zeroed record leaves coalesce null unless it is asked for. The dispatch takes over the
// event, on failure too, so callers do not free it.
Event *makeEvent(Kelda_Context *ctx, int type, long value, bool coalesce = false) {
  Event *e = (Event *)Event_Mem_calloc(ctx, 1, sizeof *e);
  if (e == nullptr) return nullptr;
  e->type = type;
  e->payload = (void *)value;
  e->destroy = countDestroy;
  if (coalesce) e->coalesce = samePayload;
  return e;
}

// Records data * 1000 + payload.
void recorder(Kelda_Context *, Event *e, void *data, int *) {
  // For example, 9002 means that the registration with data 9 received payload 2.
  seen.push_back((long)data * 1000 + (long)e->payload);
}

void releasing(Kelda_Context *, Event *e, void *data, int *release) {
  seen.push_back((long)data * 1000 + (long)e->payload);
  *release = 1;
}

class Events : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    seen.clear();
    destroyed = 0;
  }
  void dispatch(int type, long value, bool coalesce = false) {
    ASSERT_EQ(Event_dispatch(ctx->events, makeEvent(ctx, type, value, coalesce)), 0);
  }
};

TEST_F(Events, DeliveredInOrderWithCoalescingOfQueuedEvents) {
  startEvents();
  run([&] { ASSERT_EQ(Event_registerHandler(ctx, ctx->events, 5, recorder, (void *)1), 0); });
  // Dispatched from above the processor's priority: all are queued first.
  run([&] {
    dispatch(5, 1, true);
    dispatch(5, 2, true);
    dispatch(5, 1, true); // merged into the queued 1
    dispatch(5, 3);
    dispatch(5, 2);       // no coalesce function: appended
  }, 6);
  EXPECT_EQ(seen, (std::vector<long>{1001, 1002, 1003, 1002}));
  // Five were dispatched and four delivered: the merged one is destroyed as well, without reaching
  // a handler.
  EXPECT_EQ(destroyed, 5);
  run([&] { EXPECT_EQ(Event_deregisterHandler(ctx->events, 5, recorder, (void *)1), 0); });
}

Kelda_Context *engine;
int redispatched;

// Dispatches an equal event while the first is being handled.
void redispatching(Kelda_Context *, Event *e, void *, int *) {
  seen.push_back((long)e->payload);
  // The counter lets only the first call dispatch again; otherwise each delivery would cause
  // another without end.
  if (redispatched++ == 0) Event_dispatch(engine->events, makeEvent(engine, 2, 7, true));
}

TEST_F(Events, TheEventBeingHandledIsNeverOfferedForCoalescing) {
  startEvents();
  engine = ctx;
  redispatched = 0;
  run([&] { ASSERT_EQ(Event_registerHandler(ctx, ctx->events, 2, redispatching, nullptr), 0); });
  run([&] { dispatch(2, 7, true); });
  // Had the second event been merged into the one already being handled, it would have been lost
  // and the list would hold a single 7.
  EXPECT_EQ(seen, (std::vector<long>{7, 7}));
  run([&] { EXPECT_EQ(Event_deregisterHandler(ctx->events, 2, redispatching, nullptr), 0); });
}

TEST_F(Events, HandlersInRegistrationOrderAndTheDefaultOnlyWhenNoneMatched) {
  startEvents();
  run([&] {
    Event_Context *ec = ctx->events;
    ASSERT_EQ(Event_registerHandler(ctx, ec, 4, recorder, (void *)1), 0);
    ASSERT_EQ(Event_registerHandler(ctx, ec, 4, recorder, (void *)2), 0);
    ASSERT_EQ(Event_registerDefaultHandler(ec, 4, recorder, (void *)9), 0);
    ASSERT_EQ(Event_registerDefaultHandler(ec, 6, recorder, (void *)9), 0);
    // A type has one default slot, so a second registration is refused even though its data
    // differs.
    EXPECT_EQ(Event_registerDefaultHandler(ec, 6, recorder, (void *)8), Event_Error_SlotTaken);
    dispatch(4, 1);
    dispatch(6, 2);
    dispatch(8, 3); // neither: destroyed unseen
  }, 6);
  // Type 4 reaches data 1 and then 2 and skips its default; type 6 has only the default, hence
  // 9002.
  EXPECT_EQ(seen, (std::vector<long>{1001, 2001, 9002}));
  EXPECT_EQ(destroyed, 3);
  run([&] {
    Event_Context *ec = ctx->events;
    EXPECT_EQ(Event_deregisterHandler(ec, 4, recorder, (void *)1), 0);
    // A registration is matched by its data as well as its function, so data 1 is gone while data
    // 2 remains. In the same way the default with data 9 is not found under 8.
    EXPECT_EQ(Event_deregisterHandler(ec, 4, recorder, (void *)1), Event_Error_NotRegistered);
    EXPECT_EQ(Event_deregisterHandler(ec, 4, recorder, (void *)2), 0);
    EXPECT_EQ(Event_deregisterDefaultHandler(ec, 4, recorder, (void *)8), Event_Error_NotRegistered);
    EXPECT_EQ(Event_deregisterDefaultHandler(ec, 4, recorder, (void *)9), 0);
    EXPECT_EQ(Event_deregisterDefaultHandler(ec, 6, recorder, (void *)9), 0);
    EXPECT_EQ(Event_registerDefaultHandler(ec, 6, recorder, (void *)8), 0);
    EXPECT_EQ(Event_deregisterDefaultHandler(ec, 6, recorder, (void *)8), 0);
  });
}

TEST_F(Events, AHandlerThatSetsReleaseIsCalledOnceAndAReleasedDefaultMayBeReplaced) {
  startEvents();
  run([&] {
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, 1, releasing, (void *)1), 0);
    ASSERT_EQ(Event_registerDefaultHandler(ctx->events, 0, releasing, (void *)5), 0);
  });
  // At priority 6 all four events are queued before delivery starts, so event 2 is already waiting
  // when the first call releases the handler.
  run([&] {
    dispatch(1, 1);
    dispatch(1, 2);
    dispatch(0, 3);
    dispatch(0, 4); // a released default handler still receives its type
  }, 6);
  // After its release the handler is gone, so event 2 finds no handler.
  EXPECT_EQ(seen, (std::vector<long>{1001, 5003, 5004}));
  run([&] {
    EXPECT_EQ(Event_deregisterHandler(ctx->events, 1, releasing, (void *)1), Event_Error_NotRegistered);
    // The slot counts as free after the release, so a new default is accepted without
    // deregistering the old one.
    EXPECT_EQ(Event_registerDefaultHandler(ctx->events, 0, recorder, (void *)6), 0);
    EXPECT_EQ(Event_deregisterDefaultHandler(ctx->events, 0, recorder, (void *)6), 0);
  });
}

Pal_Thread_Semaphore handlerGo;
int handlerCalls;
int deregisterReturned;

// Leaves a mark on entry and another after the wait, so the list shows whether the deregistration
// returned in between.
void slowHandler(Kelda_Context *, Event *, void *, int *) {
  handlerCalls++;
  seen.push_back(1);
  Pal_Thread_semaphoreWait(&handlerGo);
  seen.push_back(2);
}

TEST_F(Events, DeregistrationWaitsForARunningHandler) {
  startEvents();
  handlerCalls = 0;
  deregisterReturned = 0;
  run([&] {
    // The count starts at zero, so the handler blocks until the test signals.
    Pal_Thread_semaphoreInit(ctx, &handlerGo, 0, 1);
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, 3, slowHandler, nullptr), 0);
  });
  // The processor (priority 4) enters the handler and waits there.
  run([&] { dispatch(3, 1); });
  ASSERT_EQ(seen, (std::vector<long>{1}));
  run([&] {
    start([&] {
      EXPECT_EQ(Event_deregisterHandler(ctx->events, 3, slowHandler, nullptr), 0);
      seen.push_back(3);
    }, 5);
    // Gives the deregistering thread the chance to run up to its wait; without this the check
    // below would prove nothing.
    Pal_Thread_yield(ctx);
    EXPECT_EQ(seen, (std::vector<long>{1})); // the deregistration is still waiting
    Pal_Thread_semaphoreSignal(&handlerGo);
  });
  EXPECT_EQ(seen, (std::vector<long>{1, 2, 3}));
  run([&] { dispatch(3, 2); });
  // The second event finds no handler. A further call would also have blocked on the semaphore,
  // which nobody signals again.
  EXPECT_EQ(handlerCalls, 1);
}

TEST_F(Events, FrozenSystemRefusesAndDestroys) {
  startEvents();
  run([&] {
    Event_freeze(ctx->events);
    // A refused event is consumed too: the dispatch destroys it, so the caller may not touch it
    // afterwards.
    EXPECT_EQ(Event_dispatch(ctx->events, makeEvent(ctx, 1, 1)), Event_Error_Frozen);
    EXPECT_EQ(destroyed, 1);
  });
}

TEST_F(Events, PolledSystemRunsOnlyWhenTheOwnerDrainsIt) {
  startEvents();
  Event_Context *polled = nullptr;
  run([&] {
    // The secondary system exists beside the main one, and with this flag no thread drains it.
    ASSERT_EQ(Event_initialiseWithOptions(ctx, &polled, Event_Flag_Polled), 0);
    ASSERT_EQ(Event_registerHandler(ctx, polled, 5, recorder, nullptr), 0);
    ASSERT_EQ(Event_dispatch(polled, makeEvent(ctx, 5, 1)), 0);
    ASSERT_EQ(Event_dispatch(polled, makeEvent(ctx, 5, 2)), 0);
  });
  EXPECT_TRUE(seen.empty());
  run([&] {
    // In a polled system this call does the delivery itself, so the list is filled by the time it
    // returns.
    Event_waitQueueEmpty(polled);
    EXPECT_EQ(seen, (std::vector<long>{1, 2}));
    EXPECT_EQ(Event_deregisterHandler(polled, 5, recorder, nullptr), 0);
    Event_finalise(&polled);
    EXPECT_EQ(polled, nullptr);
  });
}

TEST_F(Events, OnDemandSystemIsDrainedByAWorkerJob) {
  // Without workers the dispatch to an on-demand system fails, as the next test shows.
  startWorkers();
  startEvents();
  Event_Context *onDemand = nullptr;
  run([&] {
    ASSERT_EQ(Event_initialise(ctx, &onDemand), 0);
    ASSERT_EQ(Event_registerHandler(ctx, onDemand, 5, recorder, nullptr), 0);
    for (long i = 1; i <= 3; i++) ASSERT_EQ(Event_dispatch(onDemand, makeEvent(ctx, 5, i)), 0);
    Event_waitQueueEmpty(onDemand);
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(Event_deregisterHandler(onDemand, 5, recorder, nullptr), 0);
    Event_finalise(&onDemand);
  });
  EXPECT_EQ(destroyed, 3);
}

TEST_F(Events, OnDemandWithoutAPoolLosesTheEvent) {
  startEvents();
  Event_Context *onDemand = nullptr;
  run([&] {
    ASSERT_EQ(Event_initialise(ctx, &onDemand), 0);
    // The event could be queued but nobody would drain it, so the dispatch reports the worker
    // error, destroys the event and marks this system as having lost one.
    EXPECT_EQ(Event_dispatch(onDemand, makeEvent(ctx, 5, 1)), Worker_Error_Stopping);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(onDemand->lostEvent, 1);
    Event_finalise(&onDemand);
  });
}

TEST_F(Events, CopyGivesTwoWordPayloadsTheirOwnCopy) {
  startEvents();
  run([&] {
    Event *e = (Event *)Event_Mem_calloc(ctx, 1, sizeof *e);
    e->type = Event_Type_Authentication;
    void **words = (void **)Event_Mem_malloc(ctx, 2 * sizeof(void *));
    words[0] = (void *)11;
    words[1] = (void *)22;
    e->payload = words;
    // A non-null start value makes sure that the copy call really stores its result.
    Event *copy = (Event *)1;
    ASSERT_EQ(Event_copyEvent(e, &copy), 0);
    ASSERT_NE(copy->payload, e->payload);
    EXPECT_EQ(((void **)copy->payload)[1], (void *)22);
    // The original goes first; if the two shared a payload, destroying the copy would free it a
    // second time.
    Event_destroyEvent(e);
    Event_destroyEvent(copy);
  });
}

// A failure to get event memory marks the event lost; the processor then
// aborts the engine and the host's call gets control back.
TEST_F(Events, LostEventAbortsTheEngine) {
  startEvents();
  Event_Context *ec = ctx->events;
  bool aborted = run([&] {
    Pal_Mem_Test_failAllocation(1, 1);
    EXPECT_EQ(Event_Mem_malloc(ctx, 4000), nullptr); // too big for the pool
    EXPECT_EQ(ec->lostEvent, 1);
    // This small event still fits in the pool, so its dispatch succeeds and makes the processor
    // look at the lost mark.
    dispatch(5, 1); // wakes the processor
    seen.push_back(1);
  });
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(core->aborted);
  // The engine is abandoned: release what the event system holds (its
  // queue lies in its pool).
  ShutdownCallbacks_deregister(ctx, &ec->shutdownId);
  ShutdownCallbacks_finalise(ctx);
  // The pool is reached through the context, so it must be freed before the context itself.
  Pal_Mem_free(ec->pool);
  Pal_Mem_free(ec);
  // Cleared so that the fixture's teardown does not find a pointer to freed memory.
  ctx->events = nullptr;
}

} // namespace

namespace {

Kelda_Context *failing;

// Creates and removes both systems and returns the first error. The secondary goes before the main
// one, and its finalise also runs when its creation failed, so it must cope with whatever that
// left in the pointer.
int bringUpEvents(void *) {
  int r = Event_initialise(failing, &failing->events);
  if (r == 0) {
    Event_Context *secondary = nullptr;
    r = Event_initialiseWithOptions(failing, &secondary, Event_Flag_Polled);
    Event_finalise(&secondary);
    Event_finalise(&failing->events);
  }
  // Both clean-up steps run on success and on failure, because the caller compares what each
  // attempt leaves behind.
  ShutdownCallbacks_flush(failing); // drop the retired registrations
  Pal_Thread_yield(failing); // frees the records of the joined threads
  return r;
}

TEST_F(Events, CreationSurvivesEveryAllocationFailure) {
  failing = ctx;
  // The function is repeated with allocations made to fail, so it must leave the context ready for
  // another attempt every time.
  expectEveryFailureClean(bringUpEvents, 4);
  EXPECT_EQ(ctx->events, nullptr);
}

} // namespace
