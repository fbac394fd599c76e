// The control interface object: one table per class, the query rules and
// the animation facet, identity, construction under every allocation
// failure, and the forwarders of the common slots.
#include <string.h>

#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "ui/controls/base/animation_element.h"
#include "ui/interfaces/tests/ctrl_fixture.h"

using namespace ctrltest;

namespace {

// The test copies the label table's bytes, constructs a second label and compares, so a
// constructor that patched the shared table per object would show up. The slot checks then pin
// positions by index, because callers reach these methods by number and a moved entry would send
// them to the wrong function.
TEST_F(CtrlTest, OneTablePerClassUnchangedByConstruction) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass), *b = nullptr;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->base.methodCount, 73);
    // The length copied is that of the interactive table, which suits a label with its 73 methods.
    // A panel's table reports only 65, so the same copy must not be taken from one.
    std::vector<char> before((char *)a->base.methodTable, (char *)a->base.methodTable + sizeof(IControlInteractive_Methods));
    b = make(LabelClass);
    EXPECT_EQ(a->base.methodTable, b->base.methodTable);
    EXPECT_EQ(memcmp(before.data(), a->base.methodTable, before.size()), 0);
    // The slots are where the numbers say.
    void **slots = (void **)a->base.methodTable;
    // A label mixes two layers: slots 9, 52 and 64 keep the base functions, while 51, 54 and 72
    // hold the interactive ones.
    EXPECT_EQ(slots[9], (void *)IControlBaseClass_setProperty);
    EXPECT_EQ(slots[51], (void *)IControlInteractiveClass_registerEventHandler);
    EXPECT_EQ(slots[52], (void *)IControlBaseClass_deregisterEventHandler);
    EXPECT_EQ(slots[54], (void *)IControlInteractiveClass_loadUiModel);
    EXPECT_EQ(slots[64], (void *)IControlBaseClass_hitTest);
    EXPECT_EQ(slots[72], (void *)IControlInteractiveClass_addKeyFilter);
    IControlBaseClass *p = make(PanelClass);
    EXPECT_NE(p->base.methodTable, a->base.methodTable);
    // 65 methods are slots 0 to 64, so a panel's table ends at the hit test slot; slots 65 to 72
    // exist for the label but not for the panel.
    EXPECT_EQ(p->base.methodCount, 65);
    IUnknown_release(a);
    IUnknown_release(b);
    IUnknown_release(p);
    closeAll();
  });
}

TEST_F(CtrlTest, QueryRulesAndTheAnimationFacet) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass);
    ASSERT_NE(a, nullptr);
    struct Case {
      InterfaceID id;
      bool answered;
    } cases[] = {{0, true}, {0x1060000, true}, {LabelId, true}, {0x1060008, true}, {PanelId, false}, {0x1070006, false}};
    for (const Case &c : cases) {
      int count = a->base.refCount;
      IUnknownBaseClass *q = IUnknown_queryInterface(a, c.id);
      EXPECT_EQ(q != nullptr, c.answered) << std::hex << c.id;
      // An answered query hands out one reference, which the caller releases; a refused one must
      // leave the count as it was. The count is read again for each case, so the cases don't
      // depend on each other.
      EXPECT_EQ(a->base.refCount, count + (c.answered ? 1 : 0));
      if (q != nullptr) IUnknown_release(q);
    }
    // 0x100000E twice: one facet, two references on the control.
    IUnknownBaseClass *f1 = IUnknown_queryInterface(a, IAnimationElementClass_ID);
    IUnknownBaseClass *f2 = IUnknown_queryInterface(a, IAnimationElementClass_ID);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1, f2);
    // The two facet references count on the control itself: one from construction plus two queries
    // makes 3. Holding a facet therefore keeps its control alive, and releasing both brings the
    // count back to 1.
    EXPECT_EQ(a->base.refCount, 3);
    EXPECT_NE(IAnimationElement_createAnimatee(f1, nullptr), nullptr);
    IUnknown_release(f1);
    IUnknown_release(f2);
    EXPECT_EQ(a->base.refCount, 1);
    // The base rule alone answers 0 and the generic id only.
    EXPECT_EQ(IControlBaseClass_queryInterface(&a->base, LabelId), nullptr);
    EXPECT_EQ(IControlBaseClass_queryInterface(nullptr, 0), nullptr);
    IUnknown_release(a);
    closeAll();
  });
}

TEST_F(CtrlTest, IdentityAndNullObjects) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass);
    IControlBaseClass_setControlId(a, 42);
    // The two identities are separate: getID returns the number set on this one object,
    // getInterfaceID the id of its class.
    EXPECT_EQ(IControlBaseClass_getID(a), 42);
    EXPECT_EQ(IControlBaseClass_getInterfaceID(a), (InterfaceID)LabelId);
    EXPECT_EQ(IControlBaseClass_getID(nullptr), 0);
    EXPECT_EQ(IControlBaseClass_getInterfaceID(nullptr), 0u);
    EXPECT_EQ(IControlBaseClass_getParent(nullptr), nullptr);
    EXPECT_EQ(IControlBaseClass_setName(a, "x"), nullptr);
    char *n1 = IControlBaseClass_getName(a), *n2 = IControlBaseClass_getName(a);
    EXPECT_STREQ(n1, "Not available outwith KELDA_DEBUG builds");
    // Each call returns its own allocation, which the caller frees with Pal_Mem_free; a shared
    // string would be freed twice here.
    EXPECT_NE(n1, n2);
    Pal_Mem_free(n1);
    Pal_Mem_free(n2);
    EXPECT_EQ(IControlBase_setRunTimeContext(nullptr, runtime), nullptr);
    // The call answers with the control's implementation, or null when there is no object to hold
    // the context.
    EXPECT_EQ(IControlBase_setRunTimeContext(a, runtime), a->data.implementation);
    // User data is pointer-sized.
    intptr_t big = (intptr_t)0x123456789ABCLL;
    // The value needs more than 32 bits: passed through an int32_t it would come back as
    // 0x56789ABC.
    EXPECT_EQ(IControlBase_methods(a)->setData(a, big), nullptr);
    EXPECT_EQ(IControlBase_methods(a)->getData(a), big);
    EXPECT_EQ(number(IControlBaseClass_setData(nullptr, 1)), 8);
    // Without an object the slots answer 8, 0 or null.
    EXPECT_EQ(number(IControlBaseClass_setPosition(nullptr, 1, 2)), 8);
    EXPECT_EQ(IControlBaseClass_getVisible(nullptr), 0);
    EXPECT_EQ(number(IControlBaseClass_initialise(nullptr, uc, nullptr)), 8);
    IControlBaseClass *bare = IControlBaseClass_construct(ctx, &LabelClass);
    EXPECT_EQ(number(IControlBaseClass_initialise(bare, uc, nullptr)), 8); // no run-time context
    IUnknown_release(bare);
    IUnknown_release(a);
    closeAll();
  });
}

TEST_F(CtrlTest, ConstructionUnderEveryFailureLeavesNothing) {
  ImageRig_run([this] {
    openAll();
    // Constructing once beforehand keeps this one-time work out of the measured runs, where memory
    // that stays with the class could count as a leak.
    IUnknown_release(IControlBaseClass_construct(ctx, &LabelClass)); // registers the table
    struct Run {
      Kelda_Context *ctx;
      CtrlRunTimeContext *rt;
      UIControlContext *uc;
    } run{ctx, runtime, uc};
    (void)run.uc;
    Pal_Mem_Test_Report report;
    // The callback captures nothing, so its state arrives through the data pointer. It returns 0
    // when the whole sequence succeeded and 1 when a failed allocation stopped it, having released
    // whatever it got.
    EXPECT_EQ(Pal_Mem_Test_everyFailure(
                  [](void *data) -> int {
                    Run *r = (Run *)data;
                    IControlBaseClass *o = IControlBaseClass_construct(r->ctx, &LabelClass);
                    if (o == nullptr) return 1;
                    IControlBase_setRunTimeContext(o, r->rt);
                    // The implementation's own initialisation is the control
                    // layer's; the object's part ends with the facet.
                    IUnknownBaseClass *facet = IUnknown_queryInterface(o, IAnimationElementClass_ID);
                    // The result is noted before the release, since the facet pointer must not be
                    // relied on afterwards.
                    int ok = facet != nullptr;
                    IUnknown_release(facet);
                    IUnknown_release(o);
                    return ok ? 0 : 1;
                  },
                  &run, 0, &report),
              0)
        << "allocation " << report.failedAt << " fault " << report.fault << " leaked " << report.leakedBytes
        << " result " << report.result;
    closeAll();
  });
}

TEST_F(CtrlTest, GeometryForwardersAndScale) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass, 12, 14, 50, 20);
    const IControlBase_Methods *m = IControlBase_methods(a);
    int32_t x = 0, y = 0;
    EXPECT_EQ(m->getPosition(a, &x, &y), nullptr);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 14);
    EXPECT_EQ(m->getDimensions(a, &x, &y), nullptr);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(number(m->getPosition(a, nullptr, &y)), 8);
    // Scale: percent to 16.16 and back, with the extremes.
    struct Scale {
      int32_t x, y;
      int code;
      // For refused rows these two are not compared; the loop expects 100 instead. Rows 33 and 67
      // catch lost rounding: 67 percent is 43909.12 in 16.16, and truncating both ways would
      // return 66.
      int32_t backX, backY;
    } scales[] = {{150, 100, 0, 150, 100}, {1, 100000, 0, 1, 100000}, {33, 67, 0, 33, 67},
                  {150, 0, 8, 0, 0},       {-1, 100, 8, 0, 0},        {100001, 100, 8, 0, 0},
                  {INT32_MIN, 5, 8, 0, 0}, {100, INT32_MAX, 8, 0, 0}};
    for (const Scale &s : scales) {
      // Resetting to 100 first makes a refusal visible. For {150, 0} the call answers 8 and both
      // axes must still read 100, so a valid x is not applied when y is out of range. Accepted
      // values run from 1 to 100000.
      EXPECT_EQ(number(m->setScale(a, 100, 100)), 0);
      EXPECT_EQ(number(m->setScale(a, s.x, s.y)), s.code) << s.x << " " << s.y;
      int32_t bx = 0, by = 0;
      EXPECT_EQ(m->getScale(a, &bx, &by), nullptr);
      EXPECT_EQ(bx, s.code ? 100 : s.backX) << s.x;
      EXPECT_EQ(by, s.code ? 100 : s.backY) << s.y;
    }
    EXPECT_EQ(number(m->setRotation(a, 90)), 0);
    EXPECT_EQ(m->getRotation(a), 90);
    EXPECT_EQ(number(m->setAlpha(a, 0x180)), 0);
    // Only the low eight bits are kept: 0x180 becomes 0x80 rather than being clamped to 0xFF.
    EXPECT_EQ(m->getAlpha(a), 0x80);
    EXPECT_EQ(m->setFlags(a, 0x83, 0x81), 0);
    EXPECT_EQ(m->getFlags(a) & 0x80u, 0x80u);
    EXPECT_NE(m->getFlags(a) & 0x2u, 0u); // below 0x80 nothing changes
    EXPECT_EQ(number(m->setAcceleratorKey(a, 'k')), 0);
    EXPECT_EQ(m->getAcceleratorKey(a), 'k');
    EXPECT_EQ(number(m->setFocusIndex(a, 3)), 0);
    EXPECT_EQ(m->getFocusIndex(a), 3);
    // Focus needs a displayed control.
    commit();
    EXPECT_EQ(m->getDisplayed(a), 1);
    EXPECT_EQ(number(m->setFocus(a)), 0);
    EXPECT_EQ(number(m->setVisible(a, 0)), 0);
    // Hiding takes effect on the displayed state at once, without another commit, and the next
    // focus request is refused with 0x8E04.
    EXPECT_EQ(m->getDisplayed(a), 0);
    EXPECT_EQ(number(m->setFocus(a)), 0x8E04);
    EXPECT_EQ(number(m->setEnabled(a, 0)), 0);
    EXPECT_EQ(m->getEnabled(a), 0);
    IUnknown_release(a);
    closeAll();
  });
}

// Which of two controls at the same place a point on them hits first.
UIControl_Control *topAt(UnidispClient *root, int x, int y) {
  UnidispHitData *hits = nullptr;
  EXPECT_EQ(UnidispManager_findAt(root, x, y, &hits), 0);
  UIControl_Control *found = nullptr;
  // With nothing under the point the result stays null. Otherwise index 0 is the frontmost hit,
  // and its control is read before the hit list is destroyed.
  if (hits != nullptr && UnidispHitData_getCount(hits) > 0)
    found = UIControl_Control_unidispGetControl(UnidispHitData_getClient(hits, 0));
  UnidispHitData_destroy(hits);
  return found;
}

TEST_F(CtrlTest, RestackingGoesJustAboveOrBelowTheReference) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass, 10, 10, 50, 30);
    IControlBaseClass *b = make(LabelClass, 10, 10, 50, 30);
    UIControl_Control *ca = a->data.implementation, *cb = b->data.implementation;
    const IControlBase_Methods *m = IControlBase_methods(a);
    // With a reference the control lands just in front of it (above) or
    // just behind it (below); with none, below brings it to the front and
    // above sends it to the back.
    struct Case {
      // Only a is ever moved, and the stacking carries over from case to case, so their order
      // matters. The second to fifth cases each reverse the previous result, which a call that did
      // nothing would fail.
      bool below;
      IControlBaseClass *reference;
      UIControl_Control *top;
    } cases[] = {{false, b, ca}, {true, b, cb}, {true, nullptr, ca}, {false, nullptr, cb},
                 {false, b, ca}, {true, nullptr, ca}, {true, b, cb}};
    int step = 0;
    for (const Case &c : cases) {
      // The null reference is passed on explicitly, because taking the base of a null object would
      // dereference it.
      IUnknownBaseClass *other = c.reference != nullptr ? &c.reference->base : nullptr;
      EXPECT_EQ(number(c.below ? m->positionBelow(a, other) : m->positionAbove(a, other)), 0) << step;
      // The new order is committed before the hit test looks at it. Both controls cover x 10 to 60
      // and y 10 to 40, so the point 30, 20 lies on both and only stacking decides the answer.
      commit();
      EXPECT_EQ(topAt(root, 30, 20), c.top) << step;
      step++;
    }
    IUnknown_release(b);
    IUnknown_release(a);
    closeAll();
  });
}

} // namespace
