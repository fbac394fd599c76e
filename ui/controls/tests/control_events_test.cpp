// Event targets: registration, removal, matching and dispatch that
// survives handlers removing themselves or their neighbours.
#include "ui/controls/tests/controls_fixture.h"

namespace {

// Runs event dispatch on a small control and judges it by three things: a log the handlers write
// to, the value the dispatch returns and the control's target list. Simple handlers return
// different bits, so a combined result shows who ran. The editing handler follows a script reached
// through its user pointer and changes the target list in the middle of a dispatch. A target holds
// only a pointer to its log or script, so a test can alter the script between two dispatches.
class Events : public ControlsTest {};

struct Log {
  std::vector<std::string> calls;
};

// Returns 1 where logB returns 2, so a dispatch that reaches both yields 3.
uint32_t logA(void *user, UIControl_Control *, const UIControl_Event *) {
  ((Log *)user)->calls.push_back("A");
  return 1;
}
uint32_t logB(void *user, UIControl_Control *, const UIControl_Event *) {
  ((Log *)user)->calls.push_back("B");
  return 2;
}

// The handler comes before the type mask here, but last in the struct; the defaults accept class 1
// and no sub bits.
UIControl_EventTarget target(void *user, UIControl_EventHandler h, uint32_t type,
                             uint32_t cls = 1, uint32_t sub = 0) {
  return UIControl_EventTarget{user, cls, type, sub, h};
}

TEST_F(Events, RegistrationUsesTheEmbeddedEntryAndWidensRepeats) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
  Log a, b;
  UIControl_EventTarget ta = target(&a, logA, 0x800);
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &ta, 1), 0);
  // The first target sits in the entry inside the control itself.
  EXPECT_EQ(c->eventTargets, &c->embeddedTarget);
  ta.typeMask = 0x1000;
  // The same user and handler again add no second entry; the masks merge, 0x800 | 0x1000 = 0x1800.
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &ta, 1), 0);
  EXPECT_EQ(c->eventTargets->next, nullptr);
  EXPECT_EQ(c->eventTargets->typeMask, 0x1800u);
  EXPECT_EQ(c->eventTypeMask, 0x1800u);
  // Removal of some bits keeps the entry; all 23 type bits remove it.
  ta.typeMask = 0x800;
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &ta, 0), 0);
  EXPECT_EQ(c->eventTargets->typeMask, 0x1000u);
  ta.typeMask = 0x1000;
  // Clearing the last set bit leaves an entry with mask 0 in the list. Only a removal that names
  // all type bits unlinks it, which is why the tests below remove with UIControl_Event_AllTypes.
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &ta, 0), 0);
  ASSERT_NE(c->eventTargets, nullptr);
  EXPECT_EQ(c->eventTargets->typeMask, 0u);
  ta.typeMask = UIControl_Event_AllTypes;
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &ta, 0), 0);
  EXPECT_EQ(c->eventTargets, nullptr);
  UIControl_EventTarget tb = target(&b, logB, 0x800);
  // With the list empty the embedded entry is free again, so a different handler gets it.
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &tb, 1), 0);
  EXPECT_EQ(c->eventTargets, &c->embeddedTarget);
  EXPECT_EQ(UIControl_Control_setEventTarget(nullptr, &tb, 1), 8);
  release(c);
}

TEST_F(Events, AnEventReachesTargetsThatAcceptAllItsBits) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
  Log a, b;
  UIControl_EventTarget ta = target(&a, logA, 0x1800), tb = target(&b, logB, 0x1000);
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &ta, 1), 0);
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &tb, 1), 0);
  // 0x800 lies within 0x1800 but not within 0x1000, so logA alone runs and the result is 1.
  UIControl_Event e = {1, 0x800, 0, {}};
  EXPECT_EQ(UIControl_Control_fireEvent(c, &e), 1u);
  EXPECT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(b.calls.size(), 0u);
  e.cls = 3; // a class bit the targets do not take
  // Class 3 is bits 1 and 2. Sharing bit 1 with the targets is not enough, since every bit has to
  // be accepted.
  EXPECT_EQ(UIControl_Control_fireEvent(c, &e), 0u);
  e = {1, 0x1000, 0, {}};
  EXPECT_EQ(UIControl_Control_fireEvent(c, &e), 3u);
  EXPECT_EQ(UIControl_Control_fireEvent(c, nullptr), 0u);
  release(c);
}

TEST_F(Events, ADisabledControlIgnoresUIEvents) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
  Log a;
  UIControl_EventTarget ta = target(&a, logA, UIControl_Event_KeyDown);
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &ta, 1), 0);
  UIControl_UIEvent key = {UIControl_UIEvent_Key, 0, {'k', 0, 0, 0}};
  // The raw key event reaches the target as a KeyDown event, and the result 1 says it was taken.
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &key, 0), 1);
  UIControl_Control_setEnabled(c, 0);
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &key, 0), 0);
  EXPECT_EQ(a.calls.size(), 1u);
  release(c);
}

// Handlers that change the list while it is walked.
struct Edit {
  UIControl_Control *control;
  // Room for two removals, enough for the handler's own target and its neighbour.
  UIControl_EventTarget remove[2];
  int removes;
  UIControl_EventTarget add;
  int adds;
  // One log shared by all handlers of a test, so it also records the order in which they ran.
  std::vector<std::string> *calls;
  const char *name;
};

// Logs its name, then removes, then adds. The script runs again on every call unless the test
// zeroes the counts.
uint32_t editing(void *user, UIControl_Control *, const UIControl_Event *) {
  Edit *e = (Edit *)user;
  e->calls->push_back(e->name);
  for (int i = 0; i < e->removes; i++)
    UIControl_Control_setEventTarget(e->control, &e->remove[i], 0);
  if (e->adds)
    UIControl_Control_setEventTarget(e->control, &e->add, 1);
  return 0;
}

TEST_F(Events, DispatchSurvivesSelfAndNeighbourRemoval) {
  openScreen();
  // "first" lists the calls of the dispatch during which the list changes, "second" those of the
  // next one, when the script is switched off. A target added behind entry 3 is still reached by
  // the first dispatch.
  const struct {
    const char *what;
    int selfRemove, nextRemove, addAfter;
    std::vector<std::string> first, second;
  } cases[] = {
      {"self", 1, 0, 0, {"1", "2", "3"}, {"2", "3"}},
      {"next", 0, 1, 0, {"1", "3"}, {"1", "3"}},
      {"self and next", 1, 1, 0, {"1", "3"}, {"3"}},
      {"self, then a new one", 1, 1, 1, {"1", "3", "new"}, {"3", "new"}},
  };
  for (const auto &k : cases) {
    UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
    std::vector<std::string> calls;
    Edit e1{c, {}, 0, {}, 0, &calls, "1"}, e2{c, {}, 0, {}, 0, &calls, "2"},
        e3{c, {}, 0, {}, 0, &calls, "3"}, en{c, {}, 0, {}, 0, &calls, "new"};
    UIControl_EventTarget t1 = target(&e1, editing, 0x800), t2 = target(&e2, editing, 0x800),
                          t3 = target(&e3, editing, 0x800), tn = target(&en, editing, 0x800);
    // Copies with the full mask, because removing just 0x800 would leave the entries linked with
    // mask 0.
    UIControl_EventTarget all1 = t1, all2 = t2;
    all1.typeMask = all2.typeMask = UIControl_Event_AllTypes;
    if (k.selfRemove)
      e1.remove[e1.removes++] = all1;
    if (k.nextRemove)
      e1.remove[e1.removes++] = all2;
    if (k.addAfter) {
      e1.add = tn;
      e1.adds = 1;
    }
    // Registration order is call order, and handler 1 takes the embedded entry.
    for (UIControl_EventTarget *t : {&t1, &t2, &t3})
      ASSERT_EQ(UIControl_Control_setEventTarget(c, t, 1), 0);
    UIControl_Event ev = {1, 0x800, 0, {}};
    UIControl_Control_fireEvent(c, &ev);
    EXPECT_EQ(calls, k.first) << k.what;
    calls.clear();
    // Handler 1 is still registered in the "next" case and would otherwise edit the list again.
    e1.removes = e1.adds = 0;
    UIControl_Control_fireEvent(c, &ev);
    EXPECT_EQ(calls, k.second) << k.what;
    release(c);
  }
}

TEST_F(Events, TheEmbeddedEntryIsNotReusedWhileADispatchHoldsIt) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
  std::vector<std::string> calls;
  Edit e1{c, {}, 0, {}, 0, &calls, "1"}, en{c, {}, 0, {}, 0, &calls, "new"};
  UIControl_EventTarget t1 = target(&e1, editing, 0x800), tn = target(&en, editing, 0x800);
  UIControl_EventTarget all1 = t1;
  all1.typeMask = UIControl_Event_AllTypes;
  e1.remove[e1.removes++] = all1;
  e1.add = tn;
  e1.adds = 1;
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &t1, 1), 0);
  UIControl_Event ev = {1, 0x800, 0, {}};
  UIControl_Control_fireEvent(c, &ev);
  // The new target replaces the only entry during the walk and has to wait for the next dispatch,
  // unlike in the table above, where it was reached after entry 3.
  EXPECT_EQ(calls, (std::vector<std::string>{"1"}));
  calls.clear();
  UIControl_Control_fireEvent(c, &ev);
  UIControl_Control_fireEvent(c, &ev);
  EXPECT_EQ(calls, (std::vector<std::string>{"new", "new"}));
  ASSERT_NE(c->eventTargets, nullptr);
  // Back to a count of 1 after three dispatches, so none of them left its hold on the entry
  // behind.
  EXPECT_EQ(c->eventTargets->refCount, 1);
  release(c);
}

TEST_F(Events, FocusEventsAndClickability) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
  EXPECT_FALSE(UIControl_Control_isClickable(c));
  Log a;
  UIControl_EventTarget ta = target(&a, logA, UIControl_Event_Click | UIControl_Event_FocusGained);
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &ta, 1), 0);
  EXPECT_TRUE(UIControl_Control_isClickable(c));
  EXPECT_EQ(UIControl_Control_setFocus(c, 1, 1), 0);
  EXPECT_EQ(a.calls.size(), 1u);
  // The getter hands out a reference of its own, which the test must release as well as its own on
  // the control.
  UIControl_Control *focus = UIControlContext_getFocus(uc);
  EXPECT_EQ(focus, c); // a leaf that takes the event becomes the recorded focus
  release(focus);
  release(c);
  // The recorded focus does not outlive the control: after the last release the context reports
  // none.
  EXPECT_EQ(UIControlContext_getFocus(uc), nullptr);
}

} // namespace
