// Sliders and scrollbars: value to thumb position along the line (with the
// easing profiles), snapping, the range setters with their saturation,
// clicks, arrow keys and thumb drags with the value-changed events.
#include <gtest/gtest.h>

#include <limits.h>

#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/panels/slider.h"
#include "ui/controls/tests/widgets_fixture.h"

namespace {

class SliderTest : public WidgetsTest {
protected:
  UIControl_Control *slider(int w = 200, int h = 20) {
    openWidgets();
    UIControl_Slider *s = nullptr;
    EXPECT_EQ(UIControl_Slider_create(uc, &s), 0);
    UIControl_Control *c = (UIControl_Control *)s;
    put(c, 10, 10, w, h);
    track = leaf(0x404040, 0, 0, w, h);
    thumb = leaf(0xC0C0C0, 0, 0, 10, 10);
    EXPECT_EQ(UIControl_Container_add(c, track), 0);
    EXPECT_EQ(UIControl_Container_add(c, thumb), 0);
    UIControl_Control_setDimensions(thumb, 10, 10);
    return c;
  }
  void centre(int32_t *x, int32_t *y) {
    *x = thumb->x + thumb->width / 2;
    *y = thumb->y + thumb->height / 2;
  }
  UIControl_Control *track = nullptr, *thumb = nullptr;
};

TEST_F(SliderTest, ValuesPlaceTheThumbCentreOnTheLineThroughTheProfile) {
  UIControl_Control *s = slider();
  ASSERT_EQ(UIControl_SliderBase_setMax(s, 100), 0);
  ASSERT_EQ(UIControl_Slider_setSnap(s, 0), 0);
  ASSERT_EQ(UIControl_SliderBase_setValue(s, 50), 0);
  int32_t x, y;
  centre(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 10);
  struct Case {
    int type, option;
    int32_t x; // thumb centre for value 50 of 0..100 on 200 pixels
  } cases[] = {{0, 0, 100}, {1, 0, 50}, {1, 2, 150}, {1, 1, 100}, {2, 0, 25}, {3, 0, 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.option);
    UIControl_SliderBase_setProfileType(s, c.type);
    UIControl_SliderBase_setProfileOption(s, c.option);
    UIControl_SliderBase_setValue(s, 0);
    UIControl_SliderBase_setValue(s, 50);
    centre(&x, &y);
    EXPECT_EQ(x, c.x);
    // The point maps back to the value within the profile's rounding.
    EXPECT_NEAR(UIControl_SliderBase_getValueFromPoint(s, x, y), 50, 2);
  }
  // Exactly one point: the value is stored, the thumb stays, and a point
  // stands for the current value.
  UIControl_SliderBase_setProfileType(s, 0);
  ASSERT_EQ(UIControl_SliderBase_addPoint(s, 0, 0), 0);
  centre(&x, &y);
  ASSERT_EQ(UIControl_SliderBase_setValue(s, 80), 0);
  int32_t x2, y2;
  centre(&x2, &y2);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(UIControl_SliderBase_getValue(s), 80);
  EXPECT_EQ(UIControl_SliderBase_getValueFromPoint(s, 10, 10), 80);
  // Two points that coincide: a line of length 0 gives its start.
  ASSERT_EQ(UIControl_SliderBase_addPoint(s, 0, 0), 0);
  EXPECT_EQ(UIControl_SliderBase_getValueFromPoint(s, 150, 10), 0);
}

TEST(SliderSnap, SnapRoundsHalfUpInSixtyFourBits) {
  struct Case {
    int32_t value, step, want;
  } cases[] = {{14, 10, 10},  {15, 10, 20},  {-14, 10, -10}, {-15, 10, -10}, {-16, 10, -20},
               {0, 7, 0},     {INT32_MAX, 10, INT32_MAX},    {INT32_MIN, 10, INT32_MIN}, // -2147483650 saturates
               {5, 1, 5}};
  for (const Case &c : cases)
    EXPECT_EQ(UIControl_Slider_Internal_snap(c.value, c.step), c.want) << c.value << " step " << c.step;
}

TEST_F(SliderTest, RangeSettersKeepTheValueInsideAndSaturate) {
  UIControl_Control *s = slider();
  UIControl_SliderBase_setStep(s, 10);
  UIControl_SliderBase_setMin(s, 0);
  UIControl_SliderBase_setMax(s, 100);
  UIControl_SliderBase_setValue(s, 60);
  ASSERT_EQ(UIControl_SliderBase_setMax(s, -20), 0);
  EXPECT_EQ(UIControl_SliderBase_getMin(s), -30);
  EXPECT_EQ(UIControl_SliderBase_getValue(s), -30);
  ASSERT_EQ(UIControl_SliderBase_setMax(s, INT32_MIN + 5), 0);
  EXPECT_EQ(UIControl_SliderBase_getMin(s), INT32_MIN); // saturated, not wrapped
  ASSERT_EQ(UIControl_SliderBase_setMin(s, INT32_MAX - 3), 0);
  EXPECT_EQ(UIControl_SliderBase_getMax(s), INT32_MAX);
  UIControl_SliderBase_setStep(s, 0);
  EXPECT_EQ(UIControl_SliderBase_getStep(s), 1);
  // Min equal to max: setting a value changes nothing.
  UIControl_SliderBase_setMin(s, 5);
  UIControl_SliderBase_setMax(s, 5);
  int32_t before = UIControl_SliderBase_getValue(s);
  EXPECT_EQ(UIControl_SliderBase_setValue(s, 99), 0);
  EXPECT_EQ(UIControl_SliderBase_getValue(s), before);
  // Arrow steps at the int32 end do not wrap.
  UIControl_Slider_setSnap(s, 0);
  UIControl_SliderBase_setStep(s, 100);
  UIControl_SliderBase_setMin(s, INT32_MAX - 150);
  UIControl_SliderBase_setMax(s, INT32_MAX);
  UIControl_SliderBase_setValue(s, INT32_MAX - 10);
  UIControl_UIEvent up = {UIControl_UIEvent_Key, 0, {0xFFFF01, 0, 0, 0}};
  UIControl_Control_processUIEvent(s, &up, 2);
  EXPECT_EQ(UIControl_SliderBase_getValue(s), INT32_MAX);
}

TEST_F(SliderTest, KeysClicksAndDragsFireValueChanges) {
  UIControl_Control *s = slider();
  UIControl_SliderBase_setStep(s, 10);
  UIControl_SliderBase_setMax(s, 100);
  UIControl_SliderBase_setValue(s, 50);
  EventLog log;
  log.answer = 0;
  log.listen(s, 0x85, 0, 0x40000);
  UIControl_UIEvent up = {UIControl_UIEvent_Key, 0, {0xFFFF01, 0, 0, 0}};
  UIControl_UIEvent right = {UIControl_UIEvent_Key, 0, {0xFFFF04, 0, 0, 0}};
  UIControl_UIEvent down = {UIControl_UIEvent_Key, 0, {0xFFFF02, 0, 0, 0}};
  UIControl_UIEvent left = {UIControl_UIEvent_Key, 0, {0xFFFF03, 0, 0, 0}};
  UIControl_Control_processUIEvent(s, &up, 2);
  UIControl_Control_processUIEvent(s, &right, 2);
  UIControl_Control_processUIEvent(s, &down, 2);
  UIControl_Control_processUIEvent(s, &left, 2);
  ASSERT_EQ(log.events.size(), 4u);
  EXPECT_EQ(log.events[0].d0, 60);
  EXPECT_EQ(log.events[1].d0, 70);
  EXPECT_EQ(log.events[3].d0, 50);
  EXPECT_EQ(log.events[3].d1, 1);
  // A click at three tenths of the way (the slider sits at x 10 on screen).
  log.events.clear();
  UIControl_UIEvent click = {UIControl_UIEvent_Pointer, 2, {1, 10 + 60, 20, 0}};
  UIControl_Control_processUIEvent(s, &click, 2);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].d0, 30);
  // From 30 (centre x 59), a thumb dragged down and to the right stays on the centre line; the
  // release snaps and reports kind 8 even without a change.
  log.events.clear();
  int32_t x, y;
  UIControl_Event start = {1, 0x10000, 0, {thumb->x, thumb->y}};
  UIControl_Event drag = {1, 0x20000, 0, {thumb->x + 27, thumb->y + 30}};
  s->object.vtable->control.onEventhandler(s, thumb, &start);
  s->object.vtable->control.onEventhandler(s, thumb, &drag);
  centre(&x, &y);
  EXPECT_EQ(x, 86);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(UIControl_SliderBase_getValue(s), 43);
  UIControl_Event end = {1, 0x40000, 0, {thumb->x, thumb->y}};
  s->object.vtable->control.onEventhandler(s, thumb, &end);
  EXPECT_EQ(UIControl_SliderBase_getValue(s), 40);
  ASSERT_GE(log.events.size(), 2u);
  EXPECT_EQ(log.events.front().d1, 4);
  EXPECT_EQ(log.events.back().d0, 40);
  EXPECT_EQ(log.events.back().d1, 8);
  size_t n = log.events.size();
  s->object.vtable->control.onEventhandler(s, thumb, &start);
  s->object.vtable->control.onEventhandler(s, thumb, &end);
  EXPECT_EQ(log.events.size(), n + 1); // kind 8 again, value unchanged
}

TEST_F(SliderTest, ScrollbarsKeepTheValueButNotTheThumb) {
  openWidgets();
  UIControl_Scrollbar *sb = nullptr;
  ASSERT_EQ(UIControl_Scrollbar_create(uc, &sb), 0);
  UIControl_Control *s = (UIControl_Control *)sb;
  put(s, 0, 0, 20, 200);
  UIControl_Control *t = leaf(0xC0C0C0, 0, 0, 20, 30);
  UIControl_Container_add(s, leaf(0x404040, 0, 0, 20, 200));
  UIControl_Container_add(s, t);
  UIControl_SliderBase_setMax(s, 1000);
  ASSERT_EQ(UIControl_SliderBase_setValue(s, 500), 0);
  EXPECT_EQ(UIControl_SliderBase_getValue(s), 500);
  EXPECT_EQ(t->y, 0);
  EXPECT_EQ(UIControl_Scrollbar_setPageStep(s, 50), 0);
  EXPECT_EQ(UIControl_Scrollbar_getPageStep(s), 50);
  EXPECT_EQ(UIControl_Slider_setSnap(s, 1), 8); // not a slider
}

} // namespace
