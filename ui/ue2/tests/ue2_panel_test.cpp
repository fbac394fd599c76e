// Container handles over real controls: creation and the container test,
// the client child list kept in step with the engine's children through
// add, remove, lookups, collections and transfers, references that
// balance, destruction that lets go of every child, and the window.
#include <gtest/gtest.h>

#include <random>

#include "libraries/strings/containers/collection.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/base/ue2_members.h"

using namespace ue2test;

namespace {

class UE2PanelTest : public UE2RealTest {
protected:
  UE2Panel *panel(int32_t id = 1) {
    UE2Panel *p = nullptr;
    EXPECT_EQ(number(UE2Panel_create(app, nullptr, id, 0, 0, &p)), 0);
    return p;
  }
  UE2Button *button(int32_t id) {
    UE2Button *b = nullptr;
    EXPECT_EQ(number(UE2Button_create(app, nullptr, id, 0, 0, &b)), 0);
    return b;
  }
  static UE2Control *C(void *h) { return UE2Control_from(h); }
  static int count(UE2Panel *p) { return p->childList != nullptr ? Collection_getCount(p->childList) : -1; }
  static UE2Control *entry(UE2Panel *p, int i) { return (UE2Control *)Collection_get(p->childList, i); }
  // The engine's children, as interface objects, against the client list.
  static void expectInStep(UE2Panel *p) {
    int32_t n = -1;
    EXPECT_EQ(number(UE2Panel_getControlCount(p, &n)), 0);
    ASSERT_EQ(n, count(p));
    const IControlPanelClass *o = (const IControlPanelClass *)C(p)->controlInterface;
    for (int i = 0; i < n; i++) {
      UE2Control *h = entry(p, i);
      EXPECT_EQ(Collection_get(o->children, i), h != nullptr ? h->controlInterface : nullptr) << i;
      if (h != nullptr) EXPECT_EQ(h->parent, C(p)) << i;
    }
  }
};

TEST_F(UE2PanelTest, ChildrenAreTheApplicationsHandles) {
  run([&] {
    UE2Panel *p = panel();
    UE2Button *a = button(11), *b = button(12);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count(p), 0);
    EXPECT_EQ(number(UE2Panel_addControl(p, C(a))), 0);
    EXPECT_EQ(number(UE2Panel_addControl(p, C(b))), 0);
    EXPECT_EQ(UE2Control_getRefCount(C(a)), 2);
    EXPECT_EQ(C(a)->parent, C(p));
    expectInStep(p);
    UE2Control *found = nullptr;
    EXPECT_EQ(number(UE2Panel_getControl(p, 12, &found)), 0);
    EXPECT_EQ(found, C(b));
    EXPECT_EQ(UE2Control_getRefCount(C(b)), 3);
    UE2Control_destroy(found);
    EXPECT_EQ(number(UE2Panel_getControl(p, 99, &found)), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(number(UE2Panel_getControlByIndex(p, 0, &found)), 0);
    EXPECT_EQ(found, C(a));
    UE2Control_destroy(found);
    EXPECT_EQ(number(UE2Panel_getControlByIndex(p, 2, &found)), 8); // one past the end
    // A child already placed is refused by another container; both lists stay.
    UE2Panel *q = panel(2);
    EXPECT_NE(number(UE2Panel_addControl(q, C(a))), 0);
    EXPECT_EQ(count(q), 0);
    EXPECT_EQ(count(p), 2);
    EXPECT_EQ(UE2Control_getRefCount(C(a)), 2);
    // Removing a control that is no child changes nothing.
    UE2Button *stranger = button(13);
    EXPECT_EQ(number(UE2Panel_removeControl(p, C(stranger))), 0);
    EXPECT_EQ(number(UE2Panel_removeControl(p, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Panel_removeControl(p, C(a))), 0);
    EXPECT_EQ(C(a)->parent, nullptr);
    EXPECT_EQ(UE2Control_getRefCount(C(a)), 1);
    expectInStep(p);
    // Moved over: out of q's list when it joins p's.
    EXPECT_EQ(number(UE2Panel_addControl(q, C(a))), 0);
    EXPECT_EQ(number(UE2Panel_removeControl(q, C(a))), 0);
    // The container's last reference lets go of b; a handle the
    // application dropped goes with the list's reference.
    EXPECT_EQ(number(UE2Panel_addControl(p, C(stranger))), 0);
    UE2Button_destroy(stranger);
    UE2Control_addRef(C(p));
    UE2Panel_destroy(p); // two references: one goes, the children stay
    EXPECT_EQ(C(b)->parent, C(p));
    UE2Panel_destroy(p);
    EXPECT_EQ(C(b)->parent, nullptr);
    EXPECT_EQ(UE2Control_getRefCount(C(b)), 1);
    UE2Panel_destroy(q);
    UE2Button_destroy(a);
    UE2Button_destroy(b);
    UE2Panel_destroy(nullptr);
  });
}

// Each container type answers the panel's test; the window's test takes
// panels and windows; nothing else passes, and a reference is added only
// with the answer.
TEST_F(UE2PanelTest, ContainerTests) {
  run([&] {
    UE2Panel *p = panel();
    UE2Window *w = nullptr;
    UE2Grid *g = nullptr;
    UE2MathPath *m = nullptr;
    UE2TransitionList *t = nullptr;
    UE2Slider *s = nullptr;
    ASSERT_EQ(number(UE2Window_create(app, nullptr, 2, 0, 0, &w)), 0);
    ASSERT_EQ(number(UE2Grid_create(app, nullptr, 3, 0, 0, &g)), 0);
    ASSERT_EQ(number(UE2MathPath_create(app, nullptr, 4, 0, 0, &m)), 0);
    ASSERT_EQ(number(UE2TransitionList_create(app, nullptr, 5, 0, 0, &t)), 0);
    ASSERT_EQ(number(UE2Slider_create(app, nullptr, 6, 0, 0, &s)), 0);
    UE2Button *b = button(7);
    struct Row {
      UE2Control *h;
      bool container, window;
    } rows[] = {{C(p), true, true}, {C(w), true, true},  {C(g), true, false}, {C(m), true, false},
                {C(t), true, false}, {C(s), true, false}, {C(b), false, false}, {nullptr, false, false}};
    for (const Row &r : rows) {
      int32_t before = UE2Control_getRefCount(r.h);
      EXPECT_EQ(UE2Panel_fromControl(r.h, 1) != nullptr, r.container);
      EXPECT_EQ(UE2Control_getRefCount(r.h), before + (r.container ? 1 : 0));
      if (r.container) UE2Control_destroy(r.h);
      EXPECT_EQ(UE2Window_fromControl(r.h, 0) != nullptr, r.window);
    }
    // A panel slot on a button: refused, the object is not asked.
    EXPECT_EQ(number(UE2Window_show((UE2Window *)b)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Panel_update((UE2Panel *)b)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Window_show(nullptr)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Window_addControl(nullptr, C(b))), UE2Error_InvalidHandle);
    // The window's members act on any container as the panel's do.
    EXPECT_EQ(number(UE2Window_addControl((UE2Window *)g, C(b))), 0);
    EXPECT_EQ(C(b)->parent, C(g));
    EXPECT_EQ(number(UE2Window_show(w)), 0);
    EXPECT_EQ(number(UE2Window_hide(w)), 0);
    // Property numbers for children stop below 54.
    EXPECT_EQ(number(UE2Panel_setChildProperty(p, 54, 1)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Panel_setChildProperty(p, 53, 1)), 0);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_EQ(number(UE2Panel_getCombinedChildExtent(p, &x0, &y0, &x1, &y1)), 0);
    EXPECT_EQ(x0, 0x7FFFFFFF);
    EXPECT_EQ(x1, (int32_t)0x80000000);
    int32_t matrix[16];
    EXPECT_EQ(number(UE2Panel_get2dEquivCameraViewMatrix(nullptr, 45, 100, matrix)), UE2Error_InvalidHandle);
    EXPECT_EQ(matrix[0], 0x10000);
    EXPECT_EQ(matrix[15], 0x10000);
    EXPECT_EQ(matrix[1], 0);
    EXPECT_EQ(number(UE2Panel_setDefaultFocus(p, nullptr)), UE2Error_InvalidHandle);
    for (UE2Control *h : {C(b), C(p), C(w), C(g), C(m), C(t), C(s)}) UE2Control_destroy(h);
  });
}

// Through a handle made for an existing object nothing is mirrored: the
// child has no parent handle and lookups make new handles.
TEST_F(UE2PanelTest, WrappedContainersMirrorNothing) {
  run([&] {
    UE2Panel *p = panel();
    UE2Panel *wrapped = UE2Panel_fromInterface(app, C(p)->controlInterface);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->childList, nullptr);
    UE2Button *b = button(21);
    EXPECT_EQ(number(UE2Panel_addControl(wrapped, C(b))), 0);
    EXPECT_EQ(C(b)->parent, nullptr);
    EXPECT_EQ(UE2Control_getRefCount(C(b)), 1);
    UE2Control *one = nullptr, *two = nullptr;
    EXPECT_EQ(number(UE2Panel_getControl(wrapped, 21, &one)), 0);
    EXPECT_EQ(number(UE2Panel_getControl(wrapped, 21, &two)), 0);
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, C(b));
    EXPECT_NE(one, two);
    EXPECT_TRUE(UE2Control_equals(one, two));
    EXPECT_NE(UE2Button_fromControl(one, 0), nullptr); // a button handle, from the feature table
    UE2Control_destroy(one);
    UE2Control_destroy(two);
    // transferAllControls needs two lists.
    EXPECT_EQ(number(UE2Panel_transferAllControls(wrapped, p)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Panel_transferAllControls((UE2Panel *)b, p)), UE2Error_InvalidHandle);
    UE2Panel_destroy(wrapped);
    EXPECT_EQ(UE2Control_getRefCount(C(b)), 1);
    UE2Panel_destroy(p);
    UE2Button_destroy(b);
  });
}

TEST_F(UE2PanelTest, TransferMovesHandlesAndTheirReferences) {
  run([&] {
    UE2Panel *from = panel(1), *to = panel(2);
    UE2Button *a = button(31), *b = button(32), *c = button(33);
    for (UE2Button *x : {a, b}) EXPECT_EQ(number(UE2Panel_addControl(from, C(x))), 0);
    EXPECT_EQ(number(UE2Panel_addControl(to, C(c))), 0);
    // The engine moves the children itself; the lists follow.
    IControlBaseClass *fo = (IControlBaseClass *)C(from)->controlInterface;
    IControlBaseClass *too = (IControlBaseClass *)C(to)->controlInterface;
    for (UE2Button *x : {a, b}) {
      IUnknown_release(((const IControlPanel_Methods *)fo->base.methodTable)->removeControl(fo, C(x)->controlInterface));
      IUnknown_release(((const IControlPanel_Methods *)too->base.methodTable)->addControl(too, C(x)->controlInterface));
    }
    EXPECT_EQ(number(UE2Panel_transferAllControls(from, to)), 0);
    EXPECT_EQ(count(from), 0);
    ASSERT_EQ(count(to), 3);
    EXPECT_EQ(entry(to, 1), C(a));
    EXPECT_EQ(entry(to, 2), C(b));
    EXPECT_EQ(C(a)->parent, C(to));
    EXPECT_EQ(UE2Control_getRefCount(C(a)), 2);
    expectInStep(to);
    UE2Panel_destroy(from);
    UE2Panel_destroy(to);
    for (UE2Button *x : {a, b, c}) {
      EXPECT_EQ(UE2Control_getRefCount(C(x)), 1);
      UE2Button_destroy(x);
    }
  });
}

TEST_F(UE2PanelTest, CollectionsMirrorEveryChange) {
  run([&] {
    UE2Panel *p = panel();
    UE2Button *b[4];
    for (int i = 0; i < 4; i++) b[i] = button(40 + i);
    for (int i = 0; i < 3; i++) EXPECT_EQ(number(UE2Panel_addControl(p, C(b[i]))), 0);
    UE2ControlCollection *c = nullptr, *again = nullptr;
    ASSERT_EQ(number(UE2Panel_getControls(p, &c)), 0);
    ASSERT_EQ(number(UE2Panel_getControls(p, &again)), 0);
    EXPECT_EQ(c, again);
    EXPECT_EQ(c->refCount, 2);
    UE2ControlCollection_destroy(again);
    EXPECT_EQ(UE2ControlCollection_getCount(c), 3);
    // Insert first, in both lists.
    EXPECT_EQ(number(UE2ControlCollection_insertAt(c, 0, C(b[3]))), 0);
    EXPECT_EQ(UE2ControlCollection_getIndex(c, C(b[3])), 0);
    EXPECT_EQ(entry(p, 0), C(b[3]));
    expectInStep(p);
    // An existing child is refused; nothing changes.
    EXPECT_EQ(number(UE2ControlCollection_add(c, C(b[0]))), 8);
    EXPECT_EQ(count(p), 4);
    // Two reads of one place: two handles for one control.
    UE2Control *r1 = UE2ControlCollection_getByIndex(c, 1), *r2 = UE2ControlCollection_getByIndex(c, 1);
    EXPECT_NE(r1, r2);
    EXPECT_TRUE(UE2Control_equals(r1, r2));
    EXPECT_NE(r1, C(b[0]));
    UE2Control_destroy(r1);
    UE2Control_destroy(r2);
    EXPECT_EQ(UE2ControlCollection_swapByIndex(c, 0, 5), 0);
    EXPECT_EQ(UE2ControlCollection_swapByIndex(c, 0, 3), 1);
    expectInStep(p);
    // removeByIndex hands the very handle over with the list's reference.
    UE2Control *gone = UE2ControlCollection_removeByIndex(c, 0);
    EXPECT_EQ(gone, C(b[2]));
    EXPECT_EQ(gone->parent, nullptr);
    EXPECT_EQ(UE2Control_getRefCount(gone), 2);
    UE2Control_destroy(gone);
    expectInStep(p);
    // Replaced: the handle there lets go, the new one joins; a child is
    // refused in another place.
    UE2Control *was = entry(p, 1);
    EXPECT_EQ(UE2ControlCollection_setByIndex(c, 1, C(b[2])), 1);
    EXPECT_EQ(entry(p, 1), C(b[2]));
    EXPECT_EQ(was->parent, nullptr);
    EXPECT_EQ(UE2Control_getRefCount(was), 1);
    EXPECT_EQ(UE2ControlCollection_setByIndex(c, 0, C(b[2])), 0);
    expectInStep(p);
    EXPECT_EQ(number(UE2ControlCollection_add(c, was)), 0);
    expectInStep(p);
    // insertAfter the last child appends.
    EXPECT_EQ(number(UE2ControlCollection_remove(c, C(b[0]))), 0);
    EXPECT_EQ(number(UE2ControlCollection_insertAfter(c, entry(p, count(p) - 1), C(b[0]))), 0);
    EXPECT_EQ(entry(p, count(p) - 1), C(b[0]));
    expectInStep(p);
    // The collection keeps the container alive.
    UE2Panel_destroy(p);
    EXPECT_EQ(C(p)->refCount, 1);
    EXPECT_EQ(number(UE2ControlCollection_insertAt(c, -1, C(b[2]))), UE2Error_BadArgument);
    UE2ControlCollection_removeAll(c);
    EXPECT_EQ(count(p), 0);
    for (UE2Button *x : b) EXPECT_EQ(UE2Control_getRefCount(C(x)), 1);
    UE2ControlCollection_destroy(c); // and the container with it
    for (UE2Button *x : b) {
      EXPECT_EQ(x->control.parent, nullptr);
      UE2Button_destroy(x);
    }
  });
}

// A seeded run of adds, removes, moves, transfers and collection calls
// over three panels: every client list stays equal to its container's
// children and every handle's count is one plus its list's.
TEST_F(UE2PanelTest, ASeededRunKeepsTheListsInStep) {
  run([&] {
    std::mt19937 random(1234);
    UE2Panel *p[3];
    for (int i = 0; i < 3; i++) p[i] = panel(i + 1);
    std::vector<UE2Button *> b;
    for (int i = 0; i < 8; i++) b.push_back(button(100 + i));
    for (int step = 0; step < 400; step++) {
      UE2Panel *q = p[random() % 3];
      UE2Button *x = b[random() % b.size()];
      UE2ControlCollection *c = nullptr;
      switch (random() % 7) {
      case 0: UE2Error_destroy(UE2Panel_addControl(q, C(x))); break;
      case 1: UE2Error_destroy(UE2Panel_removeControl(q, C(x))); break;
      case 2:
        if (C(x)->parent != nullptr) UE2Error_destroy(UE2Panel_removeControl((UE2Panel *)C(x)->parent, C(x)));
        UE2Error_destroy(UE2Panel_addControl(q, C(x)));
        break;
      case 3:
        ASSERT_EQ(number(UE2Panel_getControls(q, &c)), 0);
        UE2Error_destroy(UE2ControlCollection_insertAt(c, (int32_t)(random() % 3), C(x)));
        UE2ControlCollection_destroy(c);
        break;
      case 4:
        ASSERT_EQ(number(UE2Panel_getControls(q, &c)), 0);
        UE2Control_destroy(UE2ControlCollection_removeByIndex(c, (int32_t)(random() % 3)));
        UE2ControlCollection_destroy(c);
        break;
      case 5:
        ASSERT_EQ(number(UE2Panel_getControls(q, &c)), 0);
        UE2ControlCollection_swapByIndex(c, (int32_t)(random() % 3), (int32_t)(random() % 3));
        if (random() % 4 == 0) UE2ControlCollection_setByIndex(c, (int32_t)(random() % 2), nullptr);
        UE2ControlCollection_destroy(c);
        break;
      default: {
        UE2Control *got = nullptr;
        UE2Error_destroy(UE2Panel_getControlByIndex(q, (int32_t)(random() % 3), &got));
        UE2Control_destroy(got);
      }
      }
      for (UE2Panel *r : p) expectInStep(r);
      for (UE2Button *y : b) EXPECT_EQ(UE2Control_getRefCount(C(y)), C(y)->parent != nullptr ? 2 : 1) << step;
      if (HasFailure()) break;
    }
    for (UE2Panel *r : p) UE2Panel_destroy(r);
    for (UE2Button *y : b) {
      EXPECT_EQ(UE2Control_getRefCount(C(y)), 1);
      UE2Button_destroy(y);
    }
  });
}

} // namespace
