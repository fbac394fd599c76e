// The math-path handle over real math paths made by the real control
// manager: display range and depth pairs (checks, batches, what the laid
// out children show), base matrices, the two-ended function path's drag
// limits, and the flush that hands the batch to the control in one call.
#include <gtest/gtest.h>

#include <string.h>

#include "ui/animation/interaction/ravivur_selection.h"
#include "ui/controls/base/control.h"
#include "ui/controls/panels/mathpath.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_mathpath.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

class UE2MathPathTest : public UE2RealTest {
protected:
  void TearDown() override {
    run([&] { UE2Event_queueWaitEmpty(ctx); });
    UE2RealTest::TearDown();
  }
  // A 300×300 path with n 50×50 labels (IDs 100, 101, …).
  UE2MathPath *make(int n) {
    UE2MathPath *p = nullptr;
    EXPECT_EQ(number(UE2MathPath_create(app, nullptr, 9, 0, 0, &p)), 0);
    if (p == nullptr) return nullptr;
    EXPECT_EQ(number(UE2MathPath_setDimensions(p, 300, 300)), 0);
    for (int i = 0; i < n; i++) {
      UE2Label *l = nullptr;
      EXPECT_EQ(number(UE2Label_create(app, nullptr, 100 + i, 0, 0, &l)), 0);
      EXPECT_EQ(number(UE2Label_setDimensions(l, 50, 50)), 0);
      EXPECT_EQ(number(UE2MathPath_addControl(p, &l->control)), 0);
      UE2Label_destroy(l);
    }
    return p;
  }
  UE2Control *child(UE2MathPath *p, int i) {
    UE2Control *c = nullptr;
    EXPECT_EQ(number(UE2MathPath_getControlByIndex(p, i, &c)), 0);
    UE2Control_destroy(c); // the path's list keeps it
    return c;
  }
  UIControl_Control *impl(UE2Control *h) { return GetControlImpl((IControlBaseClass *)h->controlInterface); }
  // Which children the laid-out path shows, as a string of 0 and 1.
  std::string shown(UE2MathPath *p, int n) {
    EXPECT_EQ(number(UE2MathPath_update(p)), 0);
    std::string s;
    for (int i = 0; i < n; i++) {
      int32_t v = -1;
      EXPECT_EQ(number(UE2Control_getVisible(child(p, i), &v)), 0);
      s += v ? '1' : '0';
    }
    return s;
  }
};

TEST_F(UE2MathPathTest, PairsAndMatrices) {
  run([&] {
    UE2MathPath *p = make(0);
    ASSERT_NE(p, nullptr);
    UE2Panel *panel = nullptr;
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 8, 0, 0, &panel)), 0);
    typedef UE2Error *(*Get)(UE2MathPath *, int32_t *, int32_t *);
    typedef UE2Error *(*Set)(UE2MathPath *, int32_t, int32_t);
    struct Pair {
      Set set;
      Get get;
      int32_t fresh[2];
    } pairs[] = {{UE2MathPath_setDisplayRange, UE2MathPath_getDisplayRange, {0, -1}},
                 {UE2MathPath_setDepthProperties, UE2MathPath_getDepthProperties, {0, 0}}};
    for (const Pair &pair : pairs) {
      int32_t a = 77, b = 77;
      EXPECT_EQ(number(pair.get(p, &a, &b)), 0);
      EXPECT_EQ(a, pair.fresh[0]);
      EXPECT_EQ(b, pair.fresh[1]);
      a = b = 77;
      EXPECT_EQ(number(pair.get(p, &a, nullptr)), UE2Error_BadArgument);
      EXPECT_EQ(number(pair.get(p, nullptr, &b)), UE2Error_BadArgument);
      EXPECT_EQ(a, 77); // nothing stored
      EXPECT_EQ(b, 77);
      EXPECT_EQ(number(pair.get(nullptr, &a, &b)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(pair.get((UE2MathPath *)panel, &a, &b)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(pair.set(nullptr, 1, 2)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(pair.set((UE2MathPath *)panel, 1, 2)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(pair.set(p, -3, 0x8000)), 0);
      EXPECT_EQ(number(pair.get(p, &a, &b)), 0);
      EXPECT_EQ(a, -3);
      EXPECT_EQ(b, 0x8000);
    }
    EXPECT_EQ(number(UE2MathPath_pauseAnimation(p)), 0);
    EXPECT_EQ(number(UE2MathPath_resumeAnimation(p)), 0);
    EXPECT_EQ(number(UE2MathPath_pauseAnimation(nullptr)), UE2Error_InvalidHandle);

    // The identity whatever happens, and a type-2 path fills in nothing.
    int32_t identity[16] = {}, m[16];
    for (int i = 0; i < 16; i += 5) identity[i] = 0x10000;
    typedef UE2Error *(*Matrix)(UE2MathPath *, int32_t *);
    for (Matrix get : {UE2MathPath_get3dBaseMatrixNormal, UE2MathPath_get3dBaseMatrixSelectedFillView}) {
      memset(m, 0x55, sizeof m);
      EXPECT_EQ(number(get(nullptr, m)), UE2Error_InvalidHandle);
      EXPECT_EQ(memcmp(m, identity, sizeof m), 0);
      EXPECT_EQ(number(get(p, nullptr)), UE2Error_BadArgument);
      memset(m, 0x55, sizeof m);
      EXPECT_EQ(number(get(p, m)), 0);
      EXPECT_EQ(memcmp(m, identity, sizeof m), 0);
    }
    UE2Panel_destroy(panel);
    UE2MathPath_destroy(p);
  });
}

// (0, 0) shows the current child only, (0, -1) all; a range is offsets from
// the current child and wraps round a wrapping path.
TEST_F(UE2MathPathTest, TheDisplayRangeChoosesTheShownChildren) {
  run([&] {
    UE2MathPath *p = make(7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(shown(p, 7), "1111111");
    EXPECT_EQ(number(UE2MathPath_setDisplayRange(p, 0, 0)), 0);
    EXPECT_EQ(shown(p, 7), "1000000");
    EXPECT_EQ(number(UE2MathPath_setDisplayRange(p, -2, 2)), 0);
    EXPECT_EQ(shown(p, 7), "1110011");
    EXPECT_EQ(number(UE2MathPath_setDisplayRange(p, 0, -1)), 0);
    EXPECT_EQ(shown(p, 7), "1111111");
    UE2MathPath_destroy(p);
  });
}

// On a ring of four the first child is in front and the second at depth
// 0.5. Scale
// and alpha come from 16.16 products rounded to the nearest: with depth
// values just above 0.5, depth 0.5 gives 0x4000.8 → 0x4001, so scale 0xBFFF
// and alpha 255 × (1 - 0x4001 / 0x10000) = 191.25 → 191.
TEST_F(UE2MathPathTest, DepthScalesAndFadesWithRoundedProducts) {
  struct Case {
    int32_t depthScale, depthAlpha;
    int child;
    int32_t scale;
    uint8_t alpha;
  } cases[] = {
      {0x8001, 0x8001, 0, 0x10000, 255},  // in front
      {0x8001, 0x8001, 1, 0xBFFF, 191},
      {-0x8000, 0x20000, 1, 0x14000, 0},  // a negative scale grows; alpha stops at 0
      {0x30000, 0, 1, 0, 255},            // scale stops at 0
  };
  run([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.depthScale << " " << c.depthAlpha << " child " << c.child);
      UE2MathPath *p = make(4);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(number(UE2MathPath_setDepthProperties(p, c.depthScale, c.depthAlpha)), 0);
      EXPECT_EQ(number(UE2MathPath_update(p)), 0);
      uint8_t alpha = 0;
      EXPECT_EQ(number(UE2Control_getAlpha(child(p, c.child), &alpha)), 0);
      EXPECT_EQ(alpha, c.alpha);
      EXPECT_EQ(impl(child(p, c.child))->scaleX, c.scale);
      UE2MathPath_destroy(p);
    }
  });
}

// A two-ended function path with margins of one step may be dragged one
// child (256 position units) beyond each end; getType answers as the
// control does.
TEST_F(UE2MathPathTest, ATwoEndedFunctionPathDragsOneChildPastEachEnd) {
  run([&] {
    UE2MathPath *p = make(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(number(UE2MathPath_setType(p, 0x4000000A)), 0);
    EXPECT_EQ(number(UE2MathPath_setDragMargins(p, 0x10000, 0x10000)), 0);
    Ravivur_Selection *s = ((UIControl_Panel_MathPath *)impl(&p->panel.control))->controller;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lower, s->first - 256);
    EXPECT_EQ(s->upper, s->last + 256);
    EXPECT_EQ(s->last - s->first, 4 * 256);
    int32_t v = 0;
    EXPECT_EQ(number(UE2MathPath_getType(p, &v)), 0);
    EXPECT_EQ(v, 0x40000001);
    // Input settings reach a function path; a flat path keeps (0, 1.0).
    int32_t mode = -1, factor = 0;
    EXPECT_EQ(number(UE2MathPath_setInputSettings(p, 0, -19660)), 0);
    EXPECT_EQ(number(UE2MathPath_getInputSettings(p, &mode, &factor)), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(factor, -19660);
    EXPECT_EQ(number(UE2MathPath_setType(p, 2)), 0);
    EXPECT_EQ(number(UE2MathPath_setInputSettings(p, 0, -19660)), 0);
    EXPECT_EQ(number(UE2MathPath_getInputSettings(p, &mode, &factor)), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(factor, 0x10000);
    UE2MathPath_destroy(p);
  });
}

// The flush: one update call with each value in its place, display range
// first; the getters read the batch back until then.
std::vector<std::string> updates;
IErrorClass *(*realUpdate)(IControlObj *, const int32_t *, const uint32_t *, int32_t, int32_t, int32_t, int32_t,
                           intptr_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                           int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t);
IErrorClass *recordUpdate(IControlObj *self, const int32_t *values, const uint32_t *dirty, int32_t originX,
                          int32_t originY, int32_t visible, int32_t enabled, intptr_t data, int32_t caching,
                          int32_t clipping, int32_t extent, int32_t mode3d, int32_t zBuffer, int32_t focusMode,
                          int32_t first, int32_t last, int32_t type, int32_t highlight, int32_t style,
                          int32_t depthScale, int32_t depthAlpha, uint32_t flags, int32_t inputMode,
                          int32_t inputFactor) {
  updates.push_back("range " + S(first) + " " + S(last) + " type " + S(type) + " highlight " + S(highlight) +
                    " style " + S(style) + " depth " + S(depthScale) + " " + S(depthAlpha) + " input " +
                    S(inputMode) + " " + S(inputFactor) + " clipping " + S(clipping) + " flags " + S(flags));
  return realUpdate(self, values, dirty, originX, originY, visible, enabled, data, caching, clipping, extent, mode3d,
                    zBuffer, focusMode, first, last, type, highlight, style, depthScale, depthAlpha, flags,
                    inputMode, inputFactor);
}

TEST_F(UE2MathPathTest, TheFlushHandsTheBatchOverInOneCall) {
  run([&] {
    UE2MathPath *p = make(6);
    ASSERT_NE(p, nullptr);
    IUnknownBaseClass *o = p->panel.control.controlInterface;
    // The control's own table with the update recorded.
    IControlMathPath_Methods table = *(const IControlMathPath_Methods *)o->methodTable;
    IUnknown_Methods *own = o->methodTable;
    realUpdate = table.updateMathPath;
    table.updateMathPath = recordUpdate;
    o->methodTable = (IUnknown_Methods *)&table;
    updates.clear();

    ASSERT_EQ(number(UE2MathPath_beginPropertyCache(p)), 0);
    EXPECT_EQ(number(UE2MathPath_setHighlight(p, 4)), 0);
    EXPECT_EQ(number(UE2MathPath_setDisplayRange(p, -1, 1)), 0);
    EXPECT_EQ(number(UE2MathPath_setType(p, 7)), 0);
    EXPECT_EQ(number(UE2MathPath_setDepthProperties(p, 0x4000, 0x2000)), 0);
    EXPECT_EQ(number(UE2MathPath_setClipping(p, 1)), 0);
    int32_t a = 0, b = 0;
    EXPECT_EQ(number(UE2MathPath_getDisplayRange(p, &a, &b)), 0);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(number(UE2MathPath_getDepthProperties(p, &a, &b)), 0);
    EXPECT_EQ(a, 0x4000);
    EXPECT_EQ(b, 0x2000);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(number(UE2MathPath_endPropertyCache(p)), 0);
    EXPECT_EQ(updates, (Lines{"range -1 1 type 7 highlight 4 style 0 depth 16384 8192 input 0 0 clipping 1 flags " +
                              S(0x100 | 0x8000 | 0x10000 | 0x20000 | 0x80000)}));
    int32_t v = 0;
    EXPECT_EQ(number(UE2MathPath_getType(p, &v)), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(number(UE2MathPath_getHighlight(p, &v)), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(number(UE2MathPath_getDisplayRange(p, &a, &b)), 0);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 1);

    // Ended through the panel's member, an empty batch still makes the call;
    // a bad type is reported and the batch is gone all the same.
    updates.clear();
    ASSERT_EQ(number(UE2Control_beginPropertyCache(&p->panel.control)), 0);
    EXPECT_EQ(number(UE2Panel_endPropertyCache(&p->panel)), 0);
    ASSERT_EQ(number(UE2MathPath_beginPropertyCache(p)), 0);
    EXPECT_EQ(number(UE2MathPath_setType(p, 11)), 0);
    EXPECT_EQ(number(UE2MathPath_setDisplayRange(p, 0, 0)), 0);
    EXPECT_EQ(number(UE2MathPath_endPropertyCache(p)), 8);
    EXPECT_EQ(p->panel.control.propertyCache, nullptr);
    EXPECT_EQ(updates.size(), 2u);
    EXPECT_EQ(number(UE2MathPath_getDisplayRange(p, &a, &b)), 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(number(UE2MathPath_endPropertyCache(p)), 0); // none open
    EXPECT_EQ(number(UE2MathPath_endPropertyCache(nullptr)), UE2Error_InvalidHandle);
    o->methodTable = own;
    UE2MathPath_destroy(p);
  });
}

} // namespace
