// UE2 move, property, morph, delay and parallel handles, and the
// composition helpers, over a running animation engine stepped by the
// test's clock.
#include "ui/animation/tests/ue2_animation_fixture.h"

#include <string.h>

#include "libraries/strings/containers/collection.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

class UE2Kinds : public UE2AnimationTest {
protected:
  // Reads what the engine last wrote to the control's recording animatee, or the value the test
  // put there if nothing has been written yet.
  int32_t value(UE2Control *c, uint32_t property) { return animateeOf(c).values[property]; }
  // A control at (0, 0) with the alpha given.
  UE2Control *placed(int32_t alpha) {
    // The known start matters for the moves: with X at 0, any value above 0 shows that the
    // animation has begun.
    UE2Control *c = control(alpha);
    animateeOf(c).values[Animatee_X] = 0;
    animateeOf(c).values[Animatee_Y] = 0;
    return c;
  }
};

TEST_F(UE2Kinds, AMoveRunsToItsTargetAndReportsFromTheCommandThread) {
  UE2Control *box = placed(255);
  UE2Animation *move = nullptr;
  run([&] {
    // The same call as the next one but without a place for the handle. It must fail and start
    // nothing: a second move would show up below as a second report.
    EXPECT_EQ(number(UE2MoveAnimation_run(&app, nullptr, 100, box, 120, 90, 0, 0, handler, (void *)5, nullptr)),
              UE2Error_BadArgument);
    ASSERT_EQ(number(UE2MoveAnimation_run(&app, nullptr, 100, box, 120, 90, 0, 0, handler, (void *)5, &move)), 0);
    int32_t x = 0, y = 0;
    EXPECT_EQ(number(UE2MoveAnimation_getPosition(move, 0, &x, &y)), 0);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 90);
    EXPECT_EQ(number(UE2MoveAnimation_getPosition(move, 0, &x, nullptr)), UE2Error_BadArgument);
    // Positions count from 0 and the run function added a single target, so index 1 is already
    // past the end.
    EXPECT_EQ(number(UE2MoveAnimation_getPosition(move, 1, &x, &y)), 19); // no such position
  });
  // 50 of the 100 ms have passed: the box has left 0, but nothing may be reported yet.
  at(1050);
  drain();
  EXPECT_TRUE(seen.empty());
  EXPECT_GT(value(box, Animatee_X), 0);
  at(1100);
  drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].handle, (uintptr_t)move);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  EXPECT_EQ(seen[0].user, (void *)5);
  // The engine's own thread must not call the handler; the report is handed over to another thread
  // first.
  EXPECT_NE(seen[0].thread, "Conductor");
  EXPECT_EQ(value(box, Animatee_X), 120);
  EXPECT_EQ(value(box, Animatee_Y), 90);
  run([&] { UE2Animation_destroy(move); });
}

TEST_F(UE2Kinds, APropertyAnimationFadesAndStopsOnRequest) {
  UE2Control *label = control(255);
  UE2Animation *fade = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2PropertyAnimation_create(&app, nullptr, &fade)), 0);
    EXPECT_EQ(number(UE2PropertyAnimation_addControl(fade, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2PropertyAnimation_addControl(fade, label)), 0);
    // This range is there to be overwritten. Adding the same property again keeps one entry, so
    // the query below gives 255 and 0, not 0 and 99.
    EXPECT_EQ(number(UE2PropertyAnimation_addProperty(fade, Animatee_Alpha, 0, 99)), 0);
    EXPECT_EQ(number(UE2PropertyAnimation_addProperty(fade, Animatee_Alpha, 255, 0)), 0); // replaces
    int32_t from = -1, to = -1;
    EXPECT_EQ(number(UE2PropertyAnimation_getProperty(fade, Animatee_Alpha, &from, &to)), 0);
    EXPECT_EQ(from, 255);
    EXPECT_EQ(to, 0);
    EXPECT_EQ(number(UE2PropertyAnimation_getProperty(fade, Animatee_Alpha, &from, nullptr)), UE2Error_BadArgument);
    int32_t start[16], end[16], gotStart[16] = {}, gotEnd[16] = {};
    // Start holds 0 to 15 and end 100 to 115, so no value occurs twice and swapped matrices or
    // shifted elements would fail the comparison.
    for (int i = 0; i < 16; i++) start[i] = i, end[i] = 100 + i;
    EXPECT_EQ(number(UE2PropertyAnimation_addPropertyMatrix3d(fade, 84, start, end)), 0);
    EXPECT_EQ(number(UE2PropertyAnimation_getPropertyMatrix3d(fade, 84, gotStart, gotEnd)), 0);
    EXPECT_EQ(memcmp(start, gotStart, sizeof start), 0);
    EXPECT_EQ(memcmp(end, gotEnd, sizeof end), 0);
    EXPECT_EQ(number(UE2PropertyAnimation_getPropertyMatrix3d(fade, 84, nullptr, gotEnd)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2PropertyAnimation_setType(fade, 1, 8)), 0);
    int32_t form = -1, curve = -1;
    EXPECT_EQ(number(UE2PropertyAnimation_getType(fade, &form, &curve)), 0);
    EXPECT_EQ(form, 1);
    EXPECT_EQ(curve, 8);
    EXPECT_EQ(number(UE2PropertyAnimation_setDuration(fade, 200)), 0);
    EXPECT_EQ(number(UE2PropertyAnimation_setMinFrameInterval(fade, 40)), 0);
    uint32_t ms = 0;
    int32_t interval = 0;
    EXPECT_EQ(number(UE2PropertyAnimation_getDuration(fade, &ms)), 0);
    EXPECT_EQ(number(UE2PropertyAnimation_getMinFrameInterval(fade, &interval)), 0);
    EXPECT_EQ(ms, 200u);
    EXPECT_EQ(interval, 40);
    EXPECT_EQ(number(UE2PropertyAnimation_getDuration(fade, nullptr)), UE2Error_BadArgument);
    // A handle without application is not one: UE2Error_InvalidHandle, and 0 written.
    UE2Animation orphan = *fade;
    orphan.application = nullptr;
    // A value other than 0, so that the 0 checked below must have been written by the failing
    // call.
    ms = 7;
    EXPECT_EQ(number(UE2PropertyAnimation_getDuration(&orphan, &ms)), UE2Error_InvalidHandle);
    EXPECT_EQ(ms, 0u);
    // The copy shares fade's animation. Had the 5 ms been accepted, the fade would be over long
    // before 1100, and the stop there would no longer find alpha between its two ends.
    EXPECT_EQ(number(UE2PropertyAnimation_setDuration(&orphan, 5)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2PropertyAnimation_start(fade, handler, nullptr)), 0);
  });
  at(1100);
  // Stopped at 100 of 200 ms. The one report must be the stop, without a finish after it, and
  // alpha stays where the fade had brought it. The curve need not be linear, so the checks ask for
  // a value strictly between 0 and 255, not for the middle.
  run([&] { EXPECT_EQ(number(UE2Animation_stop(fade)), 0); });
  drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Stopped);
  int32_t halfway = value(label, Animatee_Alpha);
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 255);
  run([&] { UE2Animation_destroy(fade); });
}

TEST_F(UE2Kinds, ParallelAndDelayCompose) {
  UE2Control *a = control(0), *b = control(0);
  UE2Animation *first = nullptr, *second = nullptr, *alone = nullptr, *again = nullptr, *both = nullptr,
               *wait = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2PropertyAnimation_create(&app, nullptr, &first)), 0);
    UE2PropertyAnimation_addControl(first, a);
    UE2PropertyAnimation_addProperty(first, Animatee_Alpha, 0, 100);
    UE2PropertyAnimation_setDuration(first, 100);
    ASSERT_EQ(number(UE2PropertyAnimation_create(&app, nullptr, &second)), 0);
    UE2PropertyAnimation_addControl(second, b);
    UE2PropertyAnimation_addProperty(second, Animatee_Alpha, 0, 200);
    UE2PropertyAnimation_setDuration(second, 50);
    // At least one side must be given, and a place for the result as well. With one side null the
    // composition still succeeds, whichever side it is.
    EXPECT_EQ(number(UE2Animation_composeParallel(nullptr, nullptr, &alone)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Animation_composeParallel(first, nullptr, nullptr)), UE2Error_BadArgument);
    ASSERT_EQ(number(UE2Animation_composeParallel(first, nullptr, &alone)), 0);
    ASSERT_EQ(number(UE2Animation_composeParallel(nullptr, first, &again)), 0);
    // Equality goes by the animation behind the handles: composing first with nothing, from either
    // side, gives a handle equal to first, while a composite of two has an animation of its own.
    EXPECT_TRUE(UE2Animation_equals(alone, again));
    EXPECT_TRUE(UE2Animation_equals(alone, first));
    EXPECT_FALSE(UE2Animation_equals(alone, nullptr));
    EXPECT_FALSE(UE2Animation_equals(first, second));
    ASSERT_EQ(number(UE2Animation_composeParallel(first, second, &both)), 0);
    EXPECT_FALSE(UE2Animation_equals(both, first));
    UE2Animation_destroy(first); // the composites keep its animation
    UE2Animation_destroy(again);
    EXPECT_EQ(number(UE2Animation_createDelay(nullptr, 30, &wait)), UE2Error_BadArgument);
    ASSERT_EQ(number(UE2Animation_createDelay(&app, 30, &wait)), 0);
    // Both start at 1000 and share one handler, so the user values 1 and 2 tell their reports
    // apart.
    EXPECT_EQ(number(UE2Animation_start(wait, handler, (void *)1)), 0);
    EXPECT_EQ(number(UE2Animation_start(both, handler, (void *)2)), 0);
  });
  at(1030);
  drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].user, (void *)1); // the delay
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  // The 50 ms half ended at 1050 and stands at its target of 200; the 100 ms half has run for 60
  // ms and is still below 100.
  at(1060);
  drain();
  EXPECT_EQ(value(b, Animatee_Alpha), 200);
  EXPECT_LT(value(a, Animatee_Alpha), 100);
  EXPECT_EQ(seen.size(), 1u); // the parallel waits for its longer half
  at(1100);
  drain();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].user, (void *)2);
  EXPECT_EQ(value(a, Animatee_Alpha), 100);
  // The handle made from first alone still plays first's animation.
  seen.clear();
  // Started at 1100 with first's duration of 100 ms, so it ends at 1200, although the handle first
  // was destroyed long ago.
  run([&] { EXPECT_EQ(number(UE2Animation_start(alone, handler, (void *)3)), 0); });
  at(1200);
  drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].user, (void *)3);
  run([&] {
    // The handles first and again are not in this list because they were destroyed right after the
    // composing.
    for (UE2Animation *h : {second, alone, both, wait}) UE2Animation_destroy(h);
  });
}

// A handler that destroys the handle it is called for hears nothing more.
std::vector<UE2Animation *> *destroyed;
// The call is recorded before the handle goes. Afterwards the pointer is kept just as a value to
// compare and is not followed again.
void destroyingHandler(uintptr_t app, uintptr_t handle, uintptr_t event, void *user) {
  handler(app, handle, event, user);
  UE2Animation_destroy((UE2Animation *)handle);
  destroyed->push_back((UE2Animation *)handle);
}

TEST_F(UE2Kinds, AHandlerMayDestroyItsHandle) {
  std::vector<UE2Animation *> gone;
  // Must be set before anything starts, since destroyingHandler writes through this pointer.
  destroyed = &gone;
  UE2Control *box = placed(0);
  UE2Animation *finished = nullptr, *stopped = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2MoveAnimation_run(&app, nullptr, 50, box, 10, 10, 0, 0, destroyingHandler, nullptr,
                                          &finished)),
              0);
    ASSERT_EQ(number(UE2Animation_createDelay(&app, 500, &stopped)), 0);
    EXPECT_EQ(number(UE2Animation_start(stopped, destroyingHandler, nullptr)), 0);
  });
  // The 50 ms move ends here by itself, while the delay has 450 ms left and is ended by the stop.
  // So both ways of ending reach a handler that destroys its handle, the finished one first.
  at(1050);
  run([&] { UE2Animation_stop(stopped); });
  drain();
  EXPECT_EQ(gone, (std::vector<UE2Animation *>{finished, stopped}));
  // Past 1500, when the delay would have run out had it not been stopped. The count must stay at
  // two.
  at(1600);
  drain();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UE2Kinds, RunFunctionsLeaveNothingBehindWhenAStepFails) {
  // Not null on purpose: the null found after the failed call shows that the function cleared the
  // result itself. It is set again before the second call for the same reason.
  UE2Animation *h = (UE2Animation *)1;
  UE2Control *panel = control(0);
  run([&] {
    // No control: adding the element fails; the handle made is destroyed.
    EXPECT_EQ(number(UE2MoveAnimation_run(&app, nullptr, 50, nullptr, 1, 1, 0, 0, handler, nullptr, &h)), 8);
    EXPECT_EQ(h, nullptr);
    h = (UE2Animation *)1;
    EXPECT_EQ(number(UE2MorphAnimation_run(&app, nullptr, 50, 0, panel, nullptr, 0, 0, handler, nullptr, &h)),
              UE2Error_BadArgument);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(number(UE2MoveAnimation_create(&app, nullptr, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2MoveAnimation_addPosition(nullptr, 1, 1)), UE2Error_BadArgument);
  });
}

// Panels as the morph sees them: handles with a client list over
// elements that report the panel id.
struct Panels {
  UE2Panel initial{}, final_{};
  UE2Control child1{}, child2{};
};
InterfaceID panelId(IControlObj *) { return UE2Control_PanelID; }
void fillPanel(void *table) {
  // Fills the whole table first and replaces one slot after it; the other way round the panel id
  // would be lost.
  TestElement_fill(table);
  ((IControlBase_Methods *)table)->getInterfaceID = panelId;
}
IUnknownBaseClass *panelElement(Kelda_Context *ctx, RecordingAnimatee *animatee) {
  // The table is made with the panel's slot count while the object itself is a TestElement, so
  // TestElement's functions can work on it. The caller gets the object with one reference to
  // release.
  TestElement *e = (TestElement *)IUnknownBaseClass_new(ctx, sizeof(TestElement), 0x1060111, IControlPanel_SlotCount,
                                                        fillPanel, TestElement_destroy);
  // Borrowed, not owned: the animatee must outlive the element. Here it sits in the fixture's
  // list.
  e->animatee = animatee;
  e->facet = IAnimationElementClass_create(ctx, &e->base, nullptr);
  // Replaces the method in this facet, so that the engine gets the recording animatee when it asks
  // the element for one.
  e->facet->methods.createAnimatee = TestElement_giveAnimatee;
  return &e->base;
}

TEST_F(UE2Kinds, AMorphHoldsItsPanelsAndMovesTheChildrenWhenItStarts) {
  UE2Control *a = control(0), *b = control(0), *c = control(0);
  Panels p;
  // The copy brings a's client, application and count of 1, but also a's element without a
  // reference of its own. That pointer is replaced below before anything uses it, so a's element
  // is still released once, through a.
  p.initial.control = *a;
  p.final_.control = *b;
  UE2Control *initial = &p.initial.control, *final_ = &p.final_.control;
  run([&] {
    Comp_lock(ctx);
    initial->controlInterface = panelElement(ctx, &animateeOf(a));
    final_->controlInterface = panelElement(ctx, &animateeOf(b));
    Comp_unlock(ctx);
    p.initial.childList = Collection_create(ctx);
    p.final_.childList = Collection_create(ctx);
    Collection_add(p.initial.childList, &p.child1);
    Collection_add(p.initial.childList, &p.child2);
    // Adding to the collection does not set the parent, so the test does it by hand. The start
    // must later change both the lists and the parents.
    p.child1.parent = p.child2.parent = initial;
    UE2Animation *morph = nullptr;
    ASSERT_EQ(number(UE2MorphAnimation_create(&app, nullptr, &morph)), 0);
    EXPECT_EQ(number(UE2MorphAnimation_setInitialPanel(morph, nullptr)), UE2Error_BadArgument);
    // Setting the initial panel twice holds only the second.
    EXPECT_EQ(number(UE2MorphAnimation_setInitialPanel(morph, c)), 0);
    // One reference is the test's and one the morph's. Setting another initial panel must give c
    // back, down to 1, and take initial up to 2.
    EXPECT_EQ(c->refCount, 2);
    // The result is not checked, just destroyed, because this second call may report an error from
    // the animation while the handle still changes panels.
    UE2Error_destroy(UE2MorphAnimation_setInitialPanel(morph, initial)); // the animation keeps its first
    EXPECT_EQ(c->refCount, 1);
    EXPECT_EQ(initial->refCount, 2);
    EXPECT_EQ(number(UE2MorphAnimation_setFinalPanel(morph, final_)), 0);
    EXPECT_EQ(final_->refCount, 2);
    EXPECT_EQ(number(UE2MorphAnimation_setDelay(morph, 25)), 0);
    int32_t delay = 0;
    EXPECT_EQ(number(UE2MorphAnimation_getDelay(morph, &delay)), 0);
    EXPECT_EQ(delay, 25);
    EXPECT_EQ(number(UE2MorphAnimation_start(morph, handler, nullptr)), 0);
    // Checked without moving the clock: the children change lists within the start call itself, in
    // their old order, in spite of the delay of 25.
    EXPECT_EQ(Collection_getCount(p.initial.childList), 0);
    ASSERT_EQ(Collection_getCount(p.final_.childList), 2);
    EXPECT_EQ(Collection_get(p.final_.childList, 0), &p.child1);
    EXPECT_EQ(p.child2.parent, final_);
    // A second holder's reference keeps everything until the last destroy.
    morph->refCount++;
    IUnknownBaseClass *animation = morph->interface;
    int32_t count = animation->refCount;
    UE2MorphAnimation_destroy(morph);
    EXPECT_EQ(morph->interface, animation);
    EXPECT_EQ(animation->refCount, count);
    EXPECT_EQ(final_->refCount, 2);
    // Stopped while the handle is still valid; the destroy after it is the last one and gives both
    // panels back, from 2 to 1.
    UE2Animation_stop(morph);
    UE2MorphAnimation_destroy(morph);
    EXPECT_EQ(initial->refCount, 1);
    EXPECT_EQ(final_->refCount, 1);
    Collection_destroy(p.initial.childList);
    Collection_destroy(p.final_.childList);
    // These two elements belong to the copies in p, which are not in the fixture's controls, so
    // TearDown would not release them.
    Comp_lock(ctx);
    IUnknown_release(initial->controlInterface);
    IUnknown_release(final_->controlInterface);
    Comp_unlock(ctx);
  });
  // Lets the report of the stop go through before p, which lives in this function, goes away.
  drain();
}

TEST_F(UE2Kinds, HelpersChainFromAnEmptyVariable) {
  UE2Control *a = placed(0), *b = placed(0), *c = placed(0);
  UE2Animation *chain = nullptr;
  run([&] {
    UE2Animation *none = nullptr;
    char *text = nullptr;
    // The variable to extend may be empty, but the one to append must hold an animation. The text
    // is compared while its error still exists.
    UE2Error *e = AnimHelper_appendAnim(&chain, &none);
    UE2Error_getError(e, &text);
    EXPECT_STREQ(text, "AnimHelper_appendAnim invalid parameters");
    UE2Error_destroy(e);
    e = AnimHelper_addPropertyAnim(&app, nullptr, 0, 0, 0, 0, 0, 0, 0, &chain);
    UE2Error_getError(e, &text);
    EXPECT_STREQ(text, "AnimHelper_addPropertyAnim invalid parameters");
    UE2Error_destroy(e);
    EXPECT_EQ(number(AnimHelper_concurrentAnim(nullptr, &none)), UE2Error_BadArgument);
    EXPECT_EQ(number(AnimHelper_prefixAnim(&chain, nullptr)), UE2Error_BadArgument);
    // a's fade, then b's after it, with c's alongside the whole, and a
    // last x move of a in front of everything.
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, a, Animatee_Alpha, 0, 100, 0, 0, 100, 1, &chain)), 0);
    // Joined to nothing, the first animation becomes the chain itself.
    ASSERT_NE(chain, nullptr);
    // The last argument says how to join: 1 after the chain, 2 alongside it, 0 in front. Each
    // applies to all that was built so far, so the times become: a's x 1000 to 1100, a's fade 1100
    // to 1200, b's fade 1200 to 1300, c's fade 1100 to 1400.
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, b, Animatee_Alpha, 0, 100, 0, 0, 100, 1, &chain)), 0);
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, c, Animatee_Alpha, 0, 100, 0, 0, 300, 2, &chain)), 0);
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, a, Animatee_X, 0, 50, 0, 0, 100, 0, &chain)), 0);
    UE2Animation *kept = chain;
    // Mode 7 is not a known one, yet the call returns no error. The check at the end that a's Y is
    // still 0 shows that this animation never ran.
    EXPECT_EQ(number(AnimHelper_addPropertyAnim(&app, a, Animatee_Y, 0, 50, 0, 0, 100, 7, &chain)), 0);
    EXPECT_EQ(chain, kept); // an unknown mode joins nothing
    EXPECT_EQ(number(UE2Animation_start(chain, handler, nullptr)), 0);
  });
  at(1100); // the x move ends; a's fade begins
  drain();
  EXPECT_EQ(value(a, Animatee_X), 50);
  EXPECT_EQ(value(b, Animatee_Alpha), 0);
  at(1200); // a's fade ends; b's begins
  at(1300); // b's fade ends
  drain();
  EXPECT_EQ(value(a, Animatee_Alpha), 100);
  EXPECT_EQ(value(b, Animatee_Alpha), 100);
  EXPECT_LT(value(c, Animatee_Alpha), 100); // c runs for 300 ms from the start of its parallel
  EXPECT_TRUE(seen.empty());
  // The x move's 100 ms plus c's 300 ms: the parallel part lasts as long as its longest member,
  // and the chain reports once for all its parts.
  at(1400);
  drain();
  EXPECT_EQ(value(c, Animatee_Alpha), 100);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(value(a, Animatee_Y), 0);
  run([&] { UE2Animation_destroy(chain); });
}

} // namespace

namespace {

// A choreography of stages in sequence, each stage a parallel composite,
// the last one with a step of no duration and followed by two steps on the
// same control: the sequence reports its own end once, when its last step
// has run.
TEST_F(UE2Kinds, ASequenceOfParallelStagesReportsItsEndOnce) {
  UE2Control *a = placed(255), *b = placed(255);
  UE2Animation *A = nullptr, *C = nullptr, *out = nullptr, *back = nullptr;
  run([&] {
    // A starts empty and both steps join with mode 2, so they form one stage of 300 ms. C is built
    // the same way and lasts 200 ms, as its second step takes no time.
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, b, Animatee_X, 0, 100, 0, 4, 300, 2, &A)), 0);
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, b, Animatee_Alpha, 0, 255, 0, 12, 300, 2, &A)), 0);
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, a, Animatee_Y, 0, 100, 0, 4, 200, 2, &C)), 0);
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, a, Animatee_Alpha, 0, 255, 0, 12, 0, 2, &C)), 0);
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, a, Animatee_Y, 100, 95, 1, 16, 50, 2, &out)), 0);
    ASSERT_EQ(number(AnimHelper_addPropertyAnim(&app, a, Animatee_Y, 95, 100, 1, 0, 50, 2, &back)), 0);
    // Joined from the tail forwards: out takes back, C takes out, A takes C. Afterwards A stands
    // for all 600 ms, and it is the one handle started and destroyed.
    ASSERT_EQ(number(AnimHelper_appendAnim(&out, &back)), 0);
    ASSERT_EQ(number(AnimHelper_appendAnim(&C, &out)), 0);
    ASSERT_EQ(number(AnimHelper_appendAnim(&A, &C)), 0);
    EXPECT_EQ(number(UE2Animation_start(A, handler, (void *)1)), 0);
  });
  // Steps of 16 ms, the last at 1576. By then the final step, due from 1550 to 1600, is about half
  // way from 95 to 100, so Y is not yet 100 and the sequence has not reported.
  for (uint32_t t = 1000; t < 1590; t += 16) at(t);
  drain();
  EXPECT_TRUE(seen.empty()); // 300 + 200 + 50 + 50 ms
  EXPECT_EQ(value(b, Animatee_X), 100);
  EXPECT_NE(value(a, Animatee_Y), 100);
  // Passes 1600 at the step to 1606 and goes on to 1990, which leaves time for a second report to
  // show up if there were one.
  for (uint32_t t = 1590; t <= 2000; t += 16) at(t);
  drain();
  EXPECT_EQ(value(a, Animatee_Y), 100);
  // The step without duration runs from 0 to 255 and must still land on its end value, not leave
  // the control at 0.
  EXPECT_EQ(value(a, Animatee_Alpha), 255);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].handle, (uintptr_t)A);
  EXPECT_EQ(seen[0].event, (uintptr_t)Animation_Finished);
  run([&] { UE2Animation_destroy(A); });
}

} // namespace
