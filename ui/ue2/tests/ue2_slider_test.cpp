// The slider handle over real sliders made by the real control manager:
// the value rules (negative ranges, snapping below zero, the int32 ends),
// the presets of the getters, the slider cache and its flush order, the
// profile track and the value-changed phases of keys and thumb drags.
#include <gtest/gtest.h>

#include <limits.h>

#include "ui/controls/base/control.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_slider.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

class UE2SliderTest : public UE2RealTest {
protected:
  void TearDown() override {
    run([&] { UE2Event_queueWaitEmpty(ctx); });
    UE2RealTest::TearDown();
  }
  // A 200×20 slider with a track label (index 0) and a 10×10 thumb
  // button of control ID 1 (index 1).
  UE2Slider *make() {
    UE2Slider *s = nullptr;
    EXPECT_EQ(number(UE2Slider_create(app, nullptr, 7, 0, 0, &s)), 0);
    if (s == nullptr) return nullptr;
    EXPECT_EQ(number(UE2Slider_setDimensions(s, 200, 20)), 0);
    UE2Label *track = nullptr;
    EXPECT_EQ(number(UE2Label_create(app, nullptr, 0, 0, 0, &track)), 0);
    EXPECT_EQ(number(UE2Slider_addControl(s, &track->control)), 0);
    UE2Button *button = nullptr;
    EXPECT_EQ(number(UE2Button_create(app, nullptr, 1, 0, 0, &button)), 0);
    EXPECT_EQ(number(UE2Button_setDimensions(button, 10, 10)), 0);
    EXPECT_EQ(number(UE2Slider_addControl(s, &button->control)), 0);
    thumb = &button->control;
    UE2Label_destroy(track);
    UE2Button_destroy(button); // the slider's list keeps it
    return s;
  }
  UIControl_Control *impl(UE2Control *h) { return GetControlImpl((IControlBaseClass *)h->controlInterface); }
  // The thumb's centre in the slider.
  void centre(int32_t *x, int32_t *y) {
    UIControl_Control *t = impl(thumb);
    *x = t->x + t->width / 2;
    *y = t->y + t->height / 2;
  }
  int32_t value(UE2Slider *s) {
    int32_t v = -999;
    EXPECT_EQ(number(UE2Slider_getValue(s, &v)), 0);
    return v;
  }
  // A thumb event (0x10000 start, 0x20000 move, 0x40000 end) at the thumb's
  // place moved by dx, dy, as the control layer reports it to the slider.
  void thumbEvent(UE2Slider *s, uint32_t type, int32_t dx, int32_t dy) {
    UIControl_Control *c = impl(&s->panel.control), *t = impl(thumb);
    UIControl_Event e = {1, type, 0, {t->x + dx, t->y + dy}};
    Comp_lock(ctx);
    c->object.vtable->control.onEventhandler(c, t, &e);
    Comp_unlock(ctx);
  }
  void key(UE2Slider *s, int32_t code) {
    UIControl_UIEvent e = {UIControl_UIEvent_Key, 0, {code, 0, 0, 0}};
    Comp_lock(ctx);
    UIControl_Control_processUIEvent(impl(&s->panel.control), &e, 2);
    Comp_unlock(ctx);
  }
  // A tap at (x, y) in the slider (placed at the screen's origin).
  void tap(UE2Slider *s, int32_t x, int32_t y) {
    UIControl_UIEvent e = {UIControl_UIEvent_Pointer, 2, {1, x, y, 0}};
    Comp_lock(ctx);
    UIControl_Control_processUIEvent(impl(&s->panel.control), &e, 2);
    Comp_unlock(ctx);
  }
  UE2Control *thumb = nullptr;
};

void onValue(uintptr_t, uintptr_t, uintptr_t value, uintptr_t phase, void *) {
  note("value " + S((int32_t)value) + " phase " + S((int32_t)phase));
}

// Each row starts from a new slider (0..1, value 0, step 1, snap on).
TEST_F(UE2SliderTest, ValueRules) {
  enum Op { Min, Max, Value, Step, Snap };
  struct Case {
    const char *what;
    std::vector<std::pair<Op, int32_t>> ops;
    int32_t min, max, value;
  } cases[] = {
      {"a min above max raises max by the step", {{Max, 20}, {Step, 5}, {Min, 50}}, 50, 55, 50},
      {"a max below min lowers min by the step", {{Step, 5}, {Max, -30}}, -35, -30, -35},
      {"a negative range puts the value at min", {{Min, -100}, {Max, -20}}, -100, -20, -100},
      {"below zero snapping rounds down", {{Min, -100}, {Step, 10}, {Value, -47}}, -100, 1, -50},
      {"below zero halves go up", {{Min, -100}, {Step, 10}, {Value, -45}}, -100, 1, -40},
      {"above zero halves go up", {{Max, 100}, {Step, 10}, {Value, 45}}, 0, 100, 50},
      {"snap off keeps the value", {{Max, 100}, {Step, 10}, {Snap, 0}, {Value, 47}}, 0, 100, 47},
      {"a value is clamped into the range", {{Min, -10}, {Max, 10}, {Value, -500}}, -10, 10, -10},
      {"snapping at the top end saturates", {{Max, INT_MAX}, {Step, 10}, {Value, INT_MAX}}, 0, INT_MAX, INT_MAX},
      {"snapping at the bottom end stays in range",
       {{Min, INT_MIN}, {Step, 7}, {Value, INT_MIN}}, INT_MIN, 1, INT_MIN + 2},
      {"max raised past the top end saturates", {{Min, INT_MAX}}, INT_MAX, INT_MAX, INT_MAX},
      {"min lowered past the bottom end saturates", {{Step, 5}, {Max, INT_MIN}}, INT_MIN, INT_MIN, INT_MIN},
      {"a zero range ignores values", {{Min, INT_MAX}, {Value, 5}}, INT_MAX, INT_MAX, INT_MAX},
  };
  run([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      UE2Slider *s = nullptr;
      ASSERT_EQ(number(UE2Slider_create(app, nullptr, 7, 0, 0, &s)), 0);
      for (auto [op, v] : c.ops) {
        UE2Error *e = op == Min     ? UE2Slider_setMin(s, v)
                      : op == Max   ? UE2Slider_setMax(s, v)
                      : op == Value ? UE2Slider_setValue(s, v)
                      : op == Step  ? UE2Slider_setStep(s, v)
                                    : UE2Slider_setSnap(s, v);
        EXPECT_EQ(number(e), 0);
      }
      int32_t min = 0, max = 0;
      EXPECT_EQ(number(UE2Slider_getMin(s, &min)), 0);
      EXPECT_EQ(number(UE2Slider_getMax(s, &max)), 0);
      EXPECT_EQ(min, c.min);
      EXPECT_EQ(max, c.max);
      EXPECT_EQ(value(s), c.value);
      UE2Slider_destroy(s);
    }
  });
}

// Failing getters leave their preset; a new slider reports snap on and a
// step of 0 reads back as 1. A handle over another container is refused.
TEST_F(UE2SliderTest, PresetsAndRefusals) {
  typedef UE2Error *(*Get)(UE2Slider *, int32_t *);
  struct Getter {
    Get get;
    int32_t preset, fresh;
  } getters[] = {{UE2Slider_getMin, 0, 0},         {UE2Slider_getMax, 1, 1},
                 {UE2Slider_getValue, 0, 0},       {UE2Slider_getStep, 1, 1},
                 {UE2Slider_getSnap, 0, 1},        {UE2Slider_getProfileType, 0, 0},
                 {UE2Slider_getProfileOption, 0, 0}};
  run([&] {
    UE2Slider *s = nullptr;
    ASSERT_EQ(number(UE2Slider_create(app, nullptr, 7, 0, 0, &s)), 0);
    UE2Panel *panel = nullptr;
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 8, 0, 0, &panel)), 0);
    for (const Getter &g : getters) {
      int32_t v = 12345;
      EXPECT_EQ(number(g.get(nullptr, &v)), UE2Error_InvalidHandle);
      EXPECT_EQ(v, g.preset);
      EXPECT_EQ(number(g.get(nullptr, nullptr)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(g.get(s, nullptr)), UE2Error_BadArgument);
      v = 12345;
      EXPECT_EQ(number(g.get((UE2Slider *)panel, &v)), UE2Error_InvalidHandle);
      EXPECT_EQ(v, g.preset);
      EXPECT_EQ(number(g.get(s, &v)), 0);
      EXPECT_EQ(v, g.fresh);
    }
    EXPECT_EQ(number(UE2Slider_setMin(nullptr, 1)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Slider_setMin((UE2Slider *)panel, 1)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Slider_addPoint((UE2Slider *)panel, 0, 0)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Slider_beginPropertyCache((UE2Slider *)panel)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Slider_endPropertyCache(nullptr)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Slider_endPropertyCache(s)), 0); // none open: nothing
    int32_t step = 0;
    EXPECT_EQ(number(UE2Slider_setStep(s, 0)), 0);
    EXPECT_EQ(number(UE2Slider_getStep(s, &step)), 0);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(UE2Slider_fromControl(&panel->control, 0), nullptr);
    EXPECT_EQ(UE2Slider_fromControl(&s->panel.control, 0), s);
    UE2Panel_destroy(panel);
    UE2Slider_destroy(s);
  });
}

TEST_F(UE2SliderTest, ABatchHoldsRawValuesAndFlushesInOrder) {
  run([&] {
    UE2Slider *s = make();
    ASSERT_NE(s, nullptr);
    IControlObj *o = (IControlObj *)s->panel.control.controlInterface;
    const IControlSlider_Methods *m = (const IControlSlider_Methods *)o->base.methodTable;
    auto control = [&](IErrorClass *(*IControlSliderBase_Methods::*get)(IControlObj *, int32_t *)) {
      int32_t v = -999;
      IUnknown_release((m->base.*get)(o, &v));
      return v;
    };
    // Set in the reverse order, they land as given: min, then max, then value.
    int32_t clipping = m->base.panel.getClipping(o);
    ASSERT_EQ(number(UE2Slider_beginPropertyCache(s)), 0);
    EXPECT_EQ(number(UE2Slider_setValue(s, 15)), 0);
    EXPECT_EQ(number(UE2Slider_setMax(s, 20)), 0);
    EXPECT_EQ(number(UE2Slider_setMin(s, 10)), 0);
    EXPECT_EQ(number(UE2Slider_setClipping(s, !clipping)), 0);
    int32_t v = 0;
    EXPECT_EQ(number(UE2Slider_getStep(s, &v)), 0); // not in the batch: the control's
    EXPECT_EQ(v, 1);
    EXPECT_EQ(control(&IControlSliderBase_Methods::getMax), 1);
    EXPECT_EQ(m->base.panel.getClipping(o), clipping);
    EXPECT_EQ(number(UE2Slider_endPropertyCache(s)), 0);
    EXPECT_EQ(control(&IControlSliderBase_Methods::getMin), 10);
    EXPECT_EQ(control(&IControlSliderBase_Methods::getMax), 20);
    EXPECT_EQ(value(s), 15);
    EXPECT_EQ(m->base.panel.getClipping(o), !clipping);
    EXPECT_EQ(s->panel.control.propertyCache, nullptr);

    // Raw until the flush: a value above max, a step of 0, snap off. The
    // value goes in before the step, so 25 stays 25 under a step of 10.
    ASSERT_EQ(number(UE2Slider_beginPropertyCache(s)), 0);
    EXPECT_EQ(number(UE2Slider_setValue(s, 500)), 0);
    EXPECT_EQ(number(UE2Slider_setStep(s, 0)), 0);
    EXPECT_EQ(number(UE2Slider_getValue(s, &v)), 0);
    EXPECT_EQ(v, 500);
    EXPECT_EQ(number(UE2Slider_getStep(s, &v)), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(control(&IControlSliderBase_Methods::getValue), 15);
    EXPECT_EQ(number(UE2Slider_endPropertyCache(s)), 0);
    EXPECT_EQ(value(s), 20);
    EXPECT_EQ(number(UE2Slider_getStep(s, &v)), 0);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(number(UE2Slider_beginPropertyCache(s)), 0);
    EXPECT_EQ(number(UE2Slider_setStep(s, 10)), 0);
    EXPECT_EQ(number(UE2Slider_setValue(s, 13)), 0);
    EXPECT_EQ(number(UE2Slider_setProfileOption(s, 2)), 0);
    EXPECT_EQ(number(UE2Slider_setProfileType(s, 1)), 0);
    EXPECT_EQ(number(UE2Slider_endPropertyCache(s)), 0);
    EXPECT_EQ(value(s), 13);
    EXPECT_EQ(control(&IControlSliderBase_Methods::getProfileType), 1);
    EXPECT_EQ(control(&IControlSliderBase_Methods::getProfileOption), 2);

    // The generic and the panel's batch members open the slider's cache.
    ASSERT_EQ(number(UE2Control_beginPropertyCache(&s->panel.control)), 0);
    EXPECT_EQ(number(UE2Slider_setSnap(s, 0)), 0);
    EXPECT_EQ(number(UE2Control_endPropertyCache(&s->panel.control)), 0);
    EXPECT_EQ(control(&IControlSliderBase_Methods::getMax), 20);
    IUnknown_release(m->getExtra(o, &v));
    EXPECT_EQ(v, 0);
    ASSERT_EQ(number(UE2Panel_beginPropertyCache(&s->panel)), 0);
    EXPECT_EQ(number(UE2Slider_setMin(s, -5)), 0);
    EXPECT_EQ(number(UE2Panel_endPropertyCache(&s->panel)), 0);
    EXPECT_EQ(control(&IControlSliderBase_Methods::getMin), -5);

    // Points skip the cache: one added in a batch is there before the
    // batch's value, which then leaves the thumb where it was.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    centre(&x0, &y0);
    ASSERT_EQ(number(UE2Slider_beginPropertyCache(s)), 0);
    EXPECT_EQ(number(UE2Slider_setValue(s, 0)), 0);
    EXPECT_EQ(number(UE2Slider_addPoint(s, 0, 0)), 0);
    EXPECT_EQ(number(UE2Slider_endPropertyCache(s)), 0);
    EXPECT_EQ(value(s), 0);
    centre(&x1, &y1);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
    // A handle destroyed with a batch open drops it.
    ASSERT_EQ(number(UE2Slider_beginPropertyCache(s)), 0);
    EXPECT_EQ(number(UE2Slider_setMax(s, 1000)), 0);
    UE2Slider_destroy(s);
  });
}

// With no points the track is the centre line along the longer side; two
// points make a segment (also one of no length); one point leaves the thumb
// where it is.
TEST_F(UE2SliderTest, TheTrackPlacesTheThumb) {
  run([&] {
    UE2Slider *s = make();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(number(UE2Slider_setMax(s, 100)), 0);
    int32_t x = 0, y = 0;
    EXPECT_EQ(number(UE2Slider_setValue(s, 25)), 0);
    centre(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(number(UE2Slider_addPoint(s, 0x10000, 0)), 0); // right top
    EXPECT_EQ(number(UE2Slider_addPoint(s, 0, 0x10000)), 0); // left bottom
    EXPECT_EQ(number(UE2Slider_setValue(s, 50)), 0);
    centre(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(number(UE2Slider_setValue(s, 100)), 0);
    centre(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(number(UE2Slider_removePoints(s)), 0);
    EXPECT_EQ(number(UE2Slider_addPoint(s, 0x4000, 0x8000)), 0);
    EXPECT_EQ(number(UE2Slider_setValue(s, 0)), 0);
    EXPECT_EQ(value(s), 0);
    centre(&x, &y);
    EXPECT_EQ(x, 0); // not moved
    EXPECT_EQ(y, 20);
    EXPECT_EQ(number(UE2Slider_addPoint(s, 0x4000, 0x8000)), 0); // a track of no length
    EXPECT_EQ(number(UE2Slider_setValue(s, 70)), 0);
    centre(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 10);
    tap(s, 150, 10);
    EXPECT_EQ(value(s), 0);
    // Points at the int32 ends: the track's arithmetic stays in range.
    EXPECT_EQ(number(UE2Slider_removePoints(s)), 0);
    EXPECT_EQ(number(UE2Slider_addPoint(s, INT_MIN, INT_MIN)), 0);
    EXPECT_EQ(number(UE2Slider_addPoint(s, INT_MAX, INT_MAX)), 0);
    EXPECT_EQ(number(UE2Slider_setValue(s, 50)), 0);
    tap(s, 100, 10);
    EXPECT_EQ(value(s), 50);
    UE2Slider_destroy(s);
  });
}

// Arrow keys step (phase 1, only on a change); a thumb drag follows the
// pointer unsnapped (phase 4) and its release snaps and reports phase 8,
// also without a change. A null handler stops the reports.
TEST_F(UE2SliderTest, ValueChangesReportTheirPhase) {
  UE2Slider *s = nullptr;
  run([&] {
    s = make();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(number(UE2Slider_setMax(s, 100)), 0);
    EXPECT_EQ(number(UE2Slider_setStep(s, 10)), 0);
    EXPECT_EQ(number(UE2Slider_setValue(s, 90)), 0);
    EXPECT_EQ(number(UE2Slider_setOnValueChangedHandler(s, onValue, nullptr)), 0);
    key(s, 0xFFFF04); // right: 100
    key(s, 0xFFFF01); // up: at max already, no report
    key(s, 0xFFFF03); // left: 90
  });
  drain();
  EXPECT_EQ(take(), (Lines{"value 100 phase 1", "value 90 phase 1"}));
  run([&] {
    EXPECT_EQ(number(UE2Slider_setValue(s, 30)), 0);
    thumbEvent(s, 0x10000, 0, 0);
    thumbEvent(s, 0x20000, 27, 30); // along the line only: 57 px of 200
    EXPECT_EQ(value(s), 43);
    thumbEvent(s, 0x40000, 0, 0);
    EXPECT_EQ(value(s), 40);
    thumbEvent(s, 0x10000, 0, 0);
    thumbEvent(s, 0x40000, 0, 0);
  });
  drain();
  EXPECT_EQ(take(), (Lines{"value 43 phase 4", "value 40 phase 8", "value 40 phase 8"}));
  run([&] {
    EXPECT_EQ(number(UE2Slider_setOnValueChangedHandler(s, nullptr, nullptr)), 0);
    key(s, 0xFFFF04);
    EXPECT_EQ(value(s), 50);
    UE2Slider_destroy(s);
  });
  drain();
  EXPECT_EQ(take(), Lines{});
}

// A slider attached to a grid as its scrollbar: the thumb's height is the
// grid's share of its scrolled extent, grid height × slider height /
// (grid height + range), never more than the slider; a grid with nothing to
// scroll, or of no height, keeps the thumb within the slider.
TEST_F(UE2SliderTest, AnAttachedScrollbarsThumbShowsTheGridsShare) {
  struct Case {
    int rows;
    int32_t gridHeight;
  } cases[] = {{10, 100}, {0, 100}, {10, 0}};
  run([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.rows << " rows in " << c.gridHeight << " px");
      UE2Grid *g = nullptr;
      ASSERT_EQ(number(UE2Grid_create(app, nullptr, 30, 0, 0, &g)), 0);
      EXPECT_EQ(number(UE2Grid_setDimensions(g, 100, c.gridHeight)), 0);
      for (int i = 0; i < c.rows; i++) {
        UE2Label *l = nullptr;
        EXPECT_EQ(number(UE2Label_create(app, nullptr, 100 + i, 0, 0, &l)), 0);
        EXPECT_EQ(number(UE2Grid_addControl(g, &l->control)), 0);
        UE2Label_destroy(l);
      }
      EXPECT_EQ(number(UE2Grid_setColumnCount(g, 1)), 0);
      EXPECT_EQ(number(UE2Grid_setRowCount(g, c.rows)), 0);
      EXPECT_EQ(number(UE2Grid_setCellSize(g, 100, 30)), 0);
      EXPECT_EQ(number(UE2Grid_setType(g, 2)), 0);
      UE2Slider *s = make();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(number(UE2Slider_setDimensions(s, 10, 100)), 0);
      EXPECT_EQ(number(UE2Grid_attachSlider(g, s)), 0);
      EXPECT_EQ(number(UE2Grid_update(g)), 0);
      int32_t hr = 0, x = 0, range = 0, y = 0;
      EXPECT_EQ(number(UE2Grid_getScrollDetails(g, &hr, &x, &range, &y)), 0);
      int32_t w = 0, h = 0;
      EXPECT_EQ(number(UE2Control_getDimensions(thumb, &w, &h)), 0);
      int64_t extent = (int64_t)c.gridHeight + range;
      int64_t want = extent <= 0 ? 100 : (int64_t)c.gridHeight * 100 / extent;
      EXPECT_EQ(h, want > 100 ? 100 : want);
      EXPECT_GE(h, 0);
      EXPECT_LE(h, 100);
      if (c.rows == 10 && c.gridHeight == 100) EXPECT_EQ(h, 100 * 100 / 300);
      EXPECT_EQ(number(UE2Grid_attachSlider(g, nullptr)), 0);
      UE2Slider_destroy(s);
      UE2Grid_destroy(g);
    }
  });
}

} // namespace
