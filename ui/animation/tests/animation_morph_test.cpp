// Morph and warp animations: the morph's request to its container, its one
// finished event and its refusals; the warp's mesh checks, a run through
// the warp animator and its end.
#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/animation/tests/recording_animatee.h"
#include "ui/animation/tests/test_element.h"
#include "ui/component/ierror.h"

namespace {

// Reads the error's number and then releases it, so a test can wrap a call in code() without
// leaking the error. A null error, meaning success, gives 0.
int code(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

// Builds a mesh as the grid size followed by one x, y pair per point, row by row, with 0x10000 as
// the far edge. regular(3, 2) gives 3, 2, then 0,0, 0x8000,0, 0x10000,0 and the same three x
// values with y 0x10000. Both counts must be at least 2, since each is divided by one less than
// itself.
std::vector<int32_t> regular(int32_t columns, int32_t rows) {
  std::vector<int32_t> m = {columns, rows};
  for (int32_t i = 0; i < rows; i++)
    for (int32_t j = 0; j < columns; j++) {
      m.push_back((j << 16) / (columns - 1));
      m.push_back((i << 16) / (rows - 1));
    }
  return m;
}

// A container's animatee: copies the morph request it is sent (or refuses).
struct Container {
  // Stays the first member, because message() casts the Animatee pointer it receives straight to a
  // Container.
  Animatee animatee;
  bool accept = true;
  std::vector<IMorphAnimation_Request> requests;
  int stops = 0;
  static int message(Animatee *a, uint32_t word, intptr_t value, int32_t size) {
    Container *c = (Container *)a;
    if (word == IMorphAnimation_StartMessage && size == (int32_t)sizeof(IMorphAnimation_Request)) {
      if (!c->accept) return 0;
      // The request is copied by value, so the test can read its fields and call done after the
      // message has returned.
      c->requests.push_back(*(IMorphAnimation_Request *)value);
      return 1;
    }
    if (word == IMorphAnimation_StopMessage && size == 0) c->stops++;
    return 0;
  }
  // Nothing to free: the container is a local of the test and outlives its last reference count.
  static void destroy(Animatee *) {}
  explicit Container(Kelda_Context *ctx) { Animatee_initialise(&animatee, ctx, message, destroy); }
};

class MorphWarp : public ConductorThreads {
protected:
  void SetUp() override {
    ConductorThreads::SetUp();
    locked([&] {
      // The lambda captures nothing so that it can serve as a plain function pointer; it reaches
      // the events vector through classData.
      sink = IAnimationEventClass_newWith(
          ctx, [](IAnimationEventClass *s, int e) { ((std::vector<int> *)s->classData)->push_back(e); },
          &events);
    });
  }
  // The animations, elements and sink go first, under the lock, while ctx and its threads still
  // exist; the base teardown has to come last.
  void TearDown() override {
    locked([&] {
      for (IUnknownBaseClass *o : owned) IUnknown_release(o);
      IUnknownBaseClass_release(&sink->base);
    });
    ConductorThreads::TearDown();
  }
  // Runs fn through run() with the component lock held. A failing ASSERT inside fn returns from fn
  // alone, so the unlock still happens and the test carries on after the call.
  void locked(std::function<void()> fn) {
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  // An element whose facet hands out animatee (a RecordingAnimatee layout).
  IUnknownBaseClass *element(Animatee *animatee) {
    IUnknownBaseClass *e = TestElement_create(ctx, (RecordingAnimatee *)(void *)animatee);
    // The creation reference is kept here until TearDown releases it.
    owned.push_back(e);
    return e;
  }
  // Prepares a new animation for a test: gives it an element when an animatee is passed, registers
  // the sink for its events and leaves its reference to TearDown.
  IAnimationClass *keep(IAnimationClass *a, Animatee *animatee) {
    EXPECT_NE(a, nullptr);
    if (animatee) EXPECT_EQ(code(IAnimation_addElement(&a->base, element(animatee))), 0);
    EXPECT_EQ(code(IAnimation_registerForEvents(&a->base, &sink->base, 1)), 0);
    owned.push_back(&a->base);
    return a;
  }
  std::vector<int> events;
  IAnimationEventClass *sink = nullptr;
  std::vector<IUnknownBaseClass *> owned;
  // A list, because growing it leaves earlier recorders where they are; elements hold pointers to
  // them.
  std::list<RecordingAnimatee> recorders;
};

// The morph does no stepping of its own here: it hands a request to the container and counts as
// running until the container calls the request's done function.
TEST_F(MorphWarp, AMorphAsksItsContainerAndFinishesOnce) {
  Container container(ctx);
  int control = 0;
  locked([&] {
    IAnimationClass *m = keep(IMorphAnimationClass_create(ctx, nullptr, nullptr), &container.animatee);
    char *name = IAnimation_getName(&m->base);
    EXPECT_STREQ(name, "morph");
    // The name is the caller's to free.
    Pal_Mem_free(name);
    EXPECT_EQ(IAnimation_getMinFrameInterval(&m->base), 0);
    // No initial control: error 8 and no reference taken.
    int32_t refs = m->base.refCount;
    EXPECT_EQ(code(IAnimation_start(&m->base)), 8);
    EXPECT_EQ(m->base.refCount, refs);
    EXPECT_EQ(code(IMorphAnimationClass_setInitialControl(m, nullptr)), 8);
    EXPECT_EQ(code(IMorphAnimationClass_setInitialControl(m, &control)), 0);
    // The initial control can be set once; a second call is refused with 8 even for the same
    // control.
    EXPECT_EQ(code(IMorphAnimationClass_setInitialControl(m, &control)), 8);
    EXPECT_EQ(code(IMorphAnimationClass_setDelay(m, 40)), 0);
    EXPECT_EQ(IMorphAnimationClass_getDelay(m), 40);
    // The two arguments come out joined in the request's profile, 1 | 8 = 9. The returned error is
    // released unread.
    IUnknown_release(IProfiledAnimationClass_setType(m, 1, 8));
    IUnknown_release(IAnimation_setDuration(&m->base, 300));

    // A container that refuses: out of memory, no reference kept.
    container.accept = false;
    EXPECT_EQ(code(IAnimation_start(&m->base)), 1);
    EXPECT_EQ(m->base.refCount, refs);
    container.accept = true;
    EXPECT_EQ(code(IAnimation_start(&m->base)), 0);
    // A running morph holds one reference on itself, given back when done is called.
    EXPECT_EQ(m->base.refCount, refs + 1);
    ASSERT_EQ(container.requests.size(), 1u);
    const IMorphAnimation_Request &r = container.requests[0];
    EXPECT_EQ(r.initialControl, &control);
    EXPECT_EQ(r.profile, 1 | 8);
    EXPECT_EQ(r.duration, 300);
    EXPECT_EQ(r.delay, 40);
    // Stopping passes the stop message on but reports nothing yet; the event waits for done.
    EXPECT_EQ(code(IAnimation_stop(&m->base)), 0);
    EXPECT_EQ(container.stops, 1);
    EXPECT_TRUE(events.empty());
    // The container's answer ends the run: it raises the one finished event, 2, and drops the
    // run's reference.
    r.done(r.user, 0, 0);
    EXPECT_EQ(events, std::vector<int>{2});
    EXPECT_EQ(m->base.refCount, refs);
  });
}

TEST_F(MorphWarp, AWarpNeedsMeshesOfOneGridAndRunsToItsEnd) {
  RecordingAnimatee &target = recorders.emplace_back(ctx);
  std::vector<int32_t> start = regular(3, 2), end = regular(3, 2), other = regular(2, 2);
  // Index 2 is the x of the first point, after the two grid counts. It moves from 0 to 0x1000, so
  // the two meshes differ while their grids agree.
  end[2] += 0x1000;
  IAnimationClass *w = nullptr;
  locked([&] {
    w = keep(IWarpAnimationClass_create(ctx), &target.animatee);
    EXPECT_EQ(IAnimation_getDuration(&w->base), 200u);
    EXPECT_EQ(code(IAnimation_start(&w->base)), 8); // no meshes
    EXPECT_EQ(code(IWarpAnimationClass_setStartMesh(w, start.data())), 0);
    // A mesh is accepted without comparing it to the other one; the grids are compared in start.
    EXPECT_EQ(code(IWarpAnimationClass_setEndMesh(w, other.data())), 0);
    EXPECT_EQ(code(IAnimation_start(&w->base)), 8); // grids differ
    EXPECT_TRUE(target.messages.empty());
    EXPECT_EQ(code(IWarpAnimationClass_setEndMesh(w, end.data())), 0);
    EXPECT_EQ(code(IAnimation_start(&w->base)), 0);
  });
  // The test clock begins at 1000, so this is half way through the 200 ms run, and 1300 lies past
  // its end at 1200.
  at(1100);
  at(1300);
  locked([&] {
    ASSERT_FALSE(target.messages.empty());
    // The mask strips the flag bits that share the word with the property number.
    EXPECT_EQ(target.messages.back().word & Animatee_PropertyMask, 61u);
    EXPECT_EQ(events.back(), 2);
    // Started again and stopped: event 3.
    events.clear();
    EXPECT_EQ(code(IAnimation_start(&w->base)), 0);
    EXPECT_EQ(code(IAnimation_stop(&w->base)), 0);
  });
  at(1400);
  EXPECT_EQ(events, std::vector<int>{3});
}

} // namespace
