// Engine animation records, the UE2 animation event sink and the
// animation element facet.
#include "ui/animation/animation.h"

#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "ui/animation/animation_event.h"
#include "ui/component/tests/registry_fixture.h"
#include "ui/controls/base/animation_element.h"

namespace {

// The animation comes first so that the callbacks can cast the Animation pointer back to the
// Probe.
struct Probe {
  Animation animation;
  std::vector<int> *log; // events seen by the callback, 100 for a stop call
  int destroyed = 0;
  // Makes onEvent give up the owner's reference from inside the callback.
  bool dropOwnerOnEvent = false;
  int stopResult = 0;
};

std::vector<int> events;
// Counts destroy calls over all probes, next to each probe's own count.
int destroyedProbes;

// Counts instead of freeing, since probes live on the test's stack; their fields stay readable
// after the last reference has gone.
void destroyProbe(Animation *a) {
  ((Probe *)a)->destroyed++;
  destroyedProbes++;
}
int startProbe(Animation *, uint32_t) { return 0; }
// Logs 100 plus the reference count at the moment of the call, which shows both that the stop
// function ran and who held the record then.
int stopProbe(Animation *a) {
  Probe *p = (Probe *)a;
  p->log->push_back(100 + p->animation.refCount);
  return p->stopResult;
}
void onEvent(Animation *a, void *user, int event) {
  Probe *p = (Probe *)user;
  EXPECT_EQ(&p->animation, a);
  p->log->push_back(event);
  // Must come after the event is logged, as this may be the last use of the record.
  if (p->dropOwnerOnEvent) Animation_destroy(a);
}

// Gives a record with one reference, the owner's, and no callback yet; the tests register onEvent
// themselves.
void init(Probe &p) {
  p.log = &events;
  Animation_initialise(&p.animation, nullptr, destroyProbe, startProbe, stopProbe);
}

class AnimationRecord : public ::testing::Test {
protected:
  // The log and the counter are globals, so they would otherwise carry over from one test to the
  // next.
  void SetUp() override {
    events.clear();
    destroyedProbes = 0;
  }
};

TEST_F(AnimationRecord, FinishingSetsTheFlagOnlyWithACallback) {
  Probe p;
  init(p);
  EXPECT_EQ(p.animation.refCount, 1);
  // With no callback the event is dropped and finished stays 0, which is why the stop below still
  // reports.
  Animation_event(&p.animation, Animation_Finished); // nobody listening
  EXPECT_EQ(p.animation.finished, 0);
  Animation_registerCallback(&p.animation, onEvent, &p);
  // The callback hears of the stop first and the stop function runs second, with the owner's and
  // the stop's references making 2, logged as 102.
  EXPECT_EQ(Animation_stop(&p.animation), 0); // still reports the stop
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped, 102})); // 102: the stop holds one

  events.clear();
  Animation_event(&p.animation, Animation_Finished);
  EXPECT_EQ(p.animation.finished, 1);
  p.stopResult = 7;
  // The finished flag suppresses the stopped event, but the stop function still runs and its
  // result, 7, is passed back.
  EXPECT_EQ(Animation_stop(&p.animation), 7); // after finishing: no event 3
  EXPECT_EQ(events, (std::vector<int>{Animation_Finished, 102}));

  events.clear();
  Animation_deregisterCallback(&p.animation);
  Animation_event(&p.animation, Animation_Stopped);
  EXPECT_TRUE(events.empty());
  Animation_destroy(&p.animation);
  EXPECT_EQ(p.destroyed, 1);
}

// The count goes 1, 2 as the stop claims its own, 1 as the callback drops the owner's, and 0 when
// the stop lets go. The destroy function therefore runs once, after the stop function.
TEST_F(AnimationRecord, ACallbackDroppingTheLastReferenceDuringStopSurvives) {
  Probe p;
  init(p);
  p.dropOwnerOnEvent = true;
  Animation_registerCallback(&p.animation, onEvent, &p);
  EXPECT_EQ(Animation_stop(&p.animation), 0);
  // The stop function ran on a live record holding the stop's reference.
  EXPECT_EQ(events, (std::vector<int>{Animation_Stopped, 101}));
  EXPECT_EQ(p.destroyed, 1);
}

TEST_F(AnimationRecord, DestroyRunsOnceAndNullIsHarmless) {
  Probe p;
  init(p);
  // Two references now, so the first destroy below merely lowers the count and the second one runs
  // destroyProbe.
  Animation_claimReference(&p.animation);
  Animation_destroy(&p.animation);
  EXPECT_EQ(p.destroyed, 0);
  Animation_destroy(&p.animation);
  EXPECT_EQ(p.destroyed, 1);
  // Null is accepted by destroy, start, startAt and stop; the last three answer 0 for it.
  Animation_destroy(nullptr);
  EXPECT_EQ(Animation_start(nullptr), 0);
  EXPECT_EQ(Animation_startAt(nullptr, 5), 0);
  EXPECT_EQ(Animation_stop(nullptr), 0);
  EXPECT_EQ(destroyedProbes, 1);
}

/* ---- the UE2 event sink -------------------------------------------------------------- */

struct Heard {
  uintptr_t app, handle, event;
  void *user;
};
// The handler is a plain function whose user argument is taken by a test value, so it finds the
// current fixture's list through this global.
std::vector<Heard> *heard;

void handler(uintptr_t app, uintptr_t handle, uintptr_t event, void *user) {
  heard->push_back({app, handle, event, user});
}

class AnimationEventSink : public EngineThreads {
protected:
  // The method tables come up before the event queue, and TearDown takes them down in the opposite
  // order.
  void SetUp() override {
    EngineThreads::SetUp();
    heard = &seen;
    ASSERT_EQ(VTableManager_initialise(ctx), 0);
    run([&] { ASSERT_EQ(UE2Event_initialise(ctx), 0); });
  }
  void TearDown() override {
    run([&] { UE2Event_finalise(ctx); });
    VTableManager_finalise(ctx);
    EngineThreads::TearDown();
  }
  std::vector<Heard> seen;
};

TEST_F(AnimationEventSink, QueuesTheHandlerOnlyWhenHandleAndHandlerAreSet) {
  run([&] {
    IAnimationEventClass *s = IAnimationEventClass_new(ctx);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->base.interfaceId, (InterfaceID)IAnimationEventClass_ID);
    IUnknownBaseClass *q = IUnknown_queryInterface(s, IAnimationEventClass_ID);
    EXPECT_EQ(q, &s->base);
    // The query handed out a reference of its own, which is returned here.
    IUnknown_release(q);
    EXPECT_EQ(IUnknown_queryInterface(s, 0x1234), nullptr);
    // The handles are made-up numbers that are only carried through to the handler and compared
    // there.
    s->application = (void *)0xA0;
    IAnimationEvent_onAnimationStep(&s->base, Animation_Finished); // no handle, no handler
    s->animationHandle = (void *)0xB0;
    IAnimationEvent_onAnimationStep(&s->base, Animation_Finished); // no handler
    s->handler = (UE2Event_Fn)handler;
    s->userData = (void *)0xC0;
    IAnimationEvent_onAnimationStep(&s->base, Animation_Stopped);
    // Waits until the handler has run, so that seen is complete before the sink is released and
    // the checks begin.
    UE2Event_queueWaitEmpty(ctx);
    IUnknown_release(s);
  });
  // One entry for three steps shows that the first two queued nothing; it also guards the seen[0]
  // reads below.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].app, 0xA0u);
  EXPECT_EQ(seen[0].handle, 0xB0u);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Stopped);
  EXPECT_EQ(seen[0].user, (void *)0xC0);
}

// A step is queued while the sync data is locked, then the sync data is destroyed before the lock
// is let go. When the queued call gets its turn it finds the owner gone and skips the handler.
TEST_F(AnimationEventSink, CallsQueuedBeforeTheOwnerWentAreSkipped) {
  run([&] {
    IAnimationEventClass *s = IAnimationEventClass_new(ctx);
    ASSERT_NE(s, nullptr);
    s->animationHandle = (void *)0xB0;
    s->handler = (UE2Event_Fn)handler;
    UE2Event_SyncData_lock(&s->syncData, 1); // holds the command thread off
    IAnimationEvent_onAnimationStep(&s->base, Animation_Finished);
    UE2Event_SyncData_destroy(&s->syncData);
    UE2Event_SyncData_lock(&s->syncData, 0);
    IUnknown_release(s); // the queued call keeps the record alive
    // Without the wait an empty list could merely mean that the call had not come up yet.
    UE2Event_queueWaitEmpty(ctx);
  });
  EXPECT_TRUE(seen.empty());
}

/* ---- the element facet ----------------------------------------------------------------- */

class AnimationElementFacet : public RegistryTest {};

void fillOwner(void *table) { IUnknownBaseClass_fillMethods((IUnknown_Methods *)table); }
bool ownerGone;
void ownerDestructor(IUnknownBaseClass *) { ownerGone = true; }

// References taken through the facet are counted on the owner, while the facet's own count stays
// at 1. The owner starts at 1, and the two successful queries and the addRef raise it to 4.
TEST_F(AnimationElementFacet, ReferencesAreTheOwners) {
  ownerGone = false;
  IUnknownBaseClass *owner = IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x1060100, 3,
                                                   fillOwner, ownerDestructor);
  ASSERT_NE(owner, nullptr);
  IAnimationElementClass *f = IAnimationElementClass_create(ctx, owner, nullptr);
  ASSERT_NE(f, nullptr);
  IUnknownBaseClass *q = IUnknown_queryInterface(f, IAnimationElementClass_ID);
  EXPECT_EQ(q, &f->base);
  EXPECT_EQ(owner->refCount, 2);
  EXPECT_EQ(f->base.refCount, 1);
  // Id 0 is answered with the facet itself, not with the owner, yet the reference still goes to
  // the owner.
  EXPECT_EQ(IUnknown_queryInterface(f, 0), &f->base);
  EXPECT_EQ(owner->refCount, 3);
  // A failed query takes no reference, as the 4 from the next addRef shows.
  EXPECT_EQ(IUnknown_queryInterface(f, 0x1234), nullptr);
  EXPECT_EQ(IUnknown_addRef(f), 4);
  EXPECT_EQ(IUnknown_release(f), 3);
  EXPECT_EQ(IUnknown_release(f), 2);
  EXPECT_EQ(IUnknown_release(f), 1);
  // No control data, or data without a control: no animatee.
  EXPECT_EQ(IAnimationElement_createAnimatee(&f->base, "move"), nullptr);
  IAnimationElement_ControlData data = {nullptr};
  f->controlData = &data;
  EXPECT_EQ(IAnimationElement_createAnimatee(&f->base, "move"), nullptr);
  // Neither failed attempt leaves an animatee behind in the facet.
  EXPECT_EQ(f->animatee, nullptr);
  // The owner's last release goes through the facet.
  EXPECT_EQ(IUnknown_release(f), 0);
  EXPECT_TRUE(ownerGone);
  // The facet outlives its owner on its own count. It is released through the base function,
  // because its interface release would go to the owner, which has already gone.
  IUnknownBaseClass_release(&f->base);

  IAnimationElementClass *orphan = IAnimationElementClass_create(ctx, nullptr, nullptr);
  ASSERT_NE(orphan, nullptr);
  // Without an owner there is nothing to count on, so the facet refuses even its own id and addRef
  // answers 0.
  EXPECT_EQ(IUnknown_queryInterface(orphan, IAnimationElementClass_ID), nullptr);
  EXPECT_EQ(IAnimationElementClass_addRef(&orphan->base), 0);
  IUnknownBaseClass_release(&orphan->base);
}

} // namespace
