// The radio group, the text alignment and text style controls and the
// label slider over real controls and the stand-in document: touches,
// selection, layout, the declarations sent and the slider's value curve.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "app/blades/controls/label_slider.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/controls/text_align.h"
#include "app/blades/tests/format_fixture.h"
#include "libraries/platform/print/pal_debug.h"
#include "ui/component/application.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_slider.h"

using formattest::FormatTest;
using widgettest::text;

namespace {

// Ids land here in call order with repeats kept, so a second call for the same option would show.
// The vector sits outside the fixture because onChoice is a plain function with nothing captured;
// SetUp clears it, or one test's choices would count in the next.
std::vector<int32_t> chosen;
void onChoice(RadioGroup *, int32_t id, void *) { chosen.push_back(id); }

// Holds one group, which the tests build through make() and TearDown destroys. A test that
// destroys the group itself must set the pointer to null afterwards, or TearDown would destroy it
// a second time.
class RadioGroupTest : public FormatTest {
protected:
  void SetUp() override {
    FormatTest::SetUp();
    chosen.clear();
  }
  void TearDown() override {
    run([&] { UE2Error_destroy(RadioGroup_destroy(group)); });
    FormatTest::TearDown();
  }
  // Option i gets the id 10 + i, so make(1, 3) gives ids 10, 11 and 12. Keeping ids apart from
  // indexes shows whether a result is one or the other. An ASSERT that fails in here leaves the
  // lambda, not the test, which then goes on with whatever was made.
  void make(int32_t separators, int options) {
    run([&] {
      ASSERT_EQ(text(RadioGroup_create(app, separators, onChoice, nullptr, &group)), "");
      for (int i = 0; i < options; i++) ASSERT_EQ(text(RadioGroup_addOption(group, "opt-a", "opt-a-pressed", 10 + i)), "");
      ASSERT_EQ(text(RadioGroup_addToPanel(panel, group)), "");
      ASSERT_EQ(text(RadioGroup_setPosition(group, 0, 0)), "");
    });
  }
  // A press and a release on option i's button; the release at (x, y).
  void touch(int i, int32_t x, int32_t y) {
    // The event travels as an integer holding the address of this local. That works because run
    // has finished with the lambda before touch returns.
    ControlEvent_Pointer p = at(x, y);
    uintptr_t button = (uintptr_t)group->options[i].button;
    run([&] {
      // The event names the button directly, whatever the point is. A point outside the button
      // therefore still reaches the handler, which has to compare the coordinates itself.
      RadioGroup_onMouse(0, button, 4, (uintptr_t)&p, group);
      RadioGroup_onMouse(0, button, 8, (uintptr_t)&p, group);
    });
  }
  // Both pictures are checked, since a group that showed the selected one without hiding the other
  // would look wrong. A false result says that one of the two conditions fails, not which.
  bool shownSelected(int i) { return visible(group->options[i].selected) == 1 && visible(group->options[i].unselected) == 0; }
  RadioGroup *group = nullptr;
};

TEST_F(RadioGroupTest, TouchesSelectOnceAndOnlyInside) {
  make(1, 3);
  // Separator 4 (first) or 2, state images 30: buttons at 0, 34, 66.
  EXPECT_EQ(xOf(group->options[1].button), 34);
  // A button begins where the one before it ends and takes in its own separator, with the picture
  // behind that. Option 1 starts at 4 + 30 = 34, option 2 at 34 + 2 + 30 = 66, and its picture at
  // 66 + 2 = 68.
  EXPECT_EQ(xOf(group->options[2].unselected), 68);
  // x = 40 lies between 34 and 66, inside option 1, whose id is 11.
  touch(1, 40, 10);
  ASSERT_EQ(chosen, std::vector<int32_t>{11});
  EXPECT_TRUE(shownSelected(1));
  touch(1, 40, 10); // already selected: no call
  EXPECT_EQ(chosen.size(), 1u);
  touch(2, 300, 10); // released outside
  EXPECT_EQ(chosen.size(), 1u);
  EXPECT_TRUE(shownSelected(1));
  EXPECT_FALSE(shownSelected(2));
  // The ids are 10 to 12, so 99 must be refused with an error, while 12 moves the selection to
  // index 2.
  run([&] {
    EXPECT_EQ(text(RadioGroup_selectOption(group, 99)), "RadioGroup_selectOption resultId not in group");
    EXPECT_EQ(text(RadioGroup_selectOption(group, 12)), "");
  });
  EXPECT_TRUE(shownSelected(2));
  EXPECT_FALSE(shownSelected(1));
  EXPECT_EQ(chosen.size(), 1u); // selecting by id calls nobody
}

TEST_F(RadioGroupTest, DisablingDimsAndIgnoresTouches) {
  make(0, 2);
  uint8_t alpha = 0;
  run([&] {
    ASSERT_EQ(text(RadioGroup_enable(group, 0)), "");
    UE2Error_destroy(UE2Control_getAlpha((UE2Control *)group->options[1].selected, &alpha));
  });
  EXPECT_EQ(alpha, 63);
  // The same touch selects option 0 once the group is enabled again below, so the empty list here
  // comes from disabling and not from a point that misses.
  touch(0, 5, 5);
  EXPECT_TRUE(chosen.empty());
  run([&] {
    ASSERT_EQ(text(RadioGroup_enable(group, 1)), "");
    // Enabling a group that is already enabled must succeed as well and leave the pictures at full
    // opacity, 255.
    ASSERT_EQ(text(RadioGroup_enable(group, 1)), "");
    UE2Error_destroy(UE2Control_getAlpha((UE2Control *)group->options[0].unselected, &alpha));
  });
  EXPECT_EQ(alpha, 255);
  touch(0, 5, 5);
  EXPECT_EQ(chosen, std::vector<int32_t>{10});
}

// Nine options in three columns fill three rows. Option i lands in row i / 3 and column i % 3, so
// option 4 is in the second row at y = 30 and option 3 starts that row at x = 0. The width
// expected is 6 + 34 + 64 = 104.
TEST_F(RadioGroupTest, ColumnsMakeRowsAndTheEndImageCountsInTheFirstRow) {
  make(1, 9);
  int32_t w = 0, h = 0;
  run([&] {
    ASSERT_EQ(text(RadioGroup_setColumnCount(group, 3)), "");
    ASSERT_EQ(text(RadioGroup_getDimensions(group, &w, &h)), "");
  });
  // First row: end 6 + (4 + 30) + 2 × (2 + 30); three rows of 30.
  EXPECT_EQ(w, 6 + 34 + 64);
  EXPECT_EQ(h, 90);
  run([&] { ASSERT_EQ(text(RadioGroup_setPosition(group, 0, 0)), ""); });
  EXPECT_EQ(yOf(group->options[4].button), 30);
  EXPECT_EQ(xOf(group->options[3].button), 0);
}

// Destroy must release everything even when redraw cannot be held.
IErrorClass *refuse(IApplicationClass *a) { return IError_createError(a->base.context, 9); }

TEST_F(RadioGroupTest, DestroyRunsWhenRedrawCannotBeSuspended) {
  auto build = [&] {
    ASSERT_EQ(text(RadioGroup_create(app, 1, onChoice, nullptr, &group)), "");
    for (int i = 0; i < 4; i++) ASSERT_EQ(text(RadioGroup_addOption(group, "opt-a", "opt-a-pressed", i)), "");
  };
  int before = 0, after = 0;
  run([&] {
    // One group made and destroyed first, so that what the controls cache
    // for their kind is already there.
    build();
    EXPECT_EQ(text(RadioGroup_destroy(group)), "");
    // Measured after the first group has gone and just before the second is built, so the
    // difference covers exactly one build and one destroy.
    before = Pal_Mem_getFreeSpace(0);
    build();
    IApplication_Methods *m = IApplication_methods(app->application);
    auto saved = m->suspendRedraw;
    // The method table belongs to the application, so the replacement affects every caller of
    // suspendRedraw until the saved pointer is put back. The refusal also creates an error object,
    // and the memory comparison would show it if destroy failed to release it.
    m->suspendRedraw = refuse;
    EXPECT_EQ(text(RadioGroup_destroy(group)), "");
    m->suspendRedraw = saved;
    // The group is already destroyed; a null pointer keeps TearDown from destroying it again.
    group = nullptr;
    after = Pal_Mem_getFreeSpace(0);
  });
  // Everything the group held was given back.
  EXPECT_EQ(after, before);
}

// ---- text alignment and styles -------------------------------------------------------------

class TextControlsTest : public FormatTest {};

TEST_F(TextControlsTest, AlignmentCodesAndJustifyKeepsTheShownOption) {
  const struct {
    const char *style;
    int32_t code;
  } codes[] = {{"text-align:right", 3},   {"text-align:center", 2}, {"text-align:left", 1},
               {"text-align:justify", 4}, {"text-align:start", 0},  {"color:#000000", 0}};
  run([&] {
    for (auto &c : codes) {
      // 0 is a real answer here, for "start" and for a style without alignment, so the variable
      // starts at -1 to show a call that succeeds without writing.
      int32_t code = -1;
      EXPECT_EQ(text(TextAlign_getControlsAlign(app, c.style, &code)), "");
      EXPECT_EQ(code, c.code) << c.style;
    }
  });
  TextAlign *align = nullptr;
  run([&] {
    ASSERT_EQ(text(TextAlign_create(app, 0, &align)), "");
    // Starts as a non-null value, so the check below proves that a refused create clears its out
    // parameter.
    TextAlign *bad = (TextAlign *)1;
    EXPECT_EQ(text(TextAlign_create(app, 3, &bad)), "TextAlign_create invalid params");
    EXPECT_EQ(bad, nullptr);
    ASSERT_EQ(text(TextAlign_addToPanel(panel, align)), "");
    state.style["text-align"] = "center";
    ASSERT_EQ(text(TextAlign_setControls(align, nullptr)), ""); // asks the document
  });
  EXPECT_EQ(state.asked.back(), "text-align");
  // Option indexes count from 0 and alignment codes from 1: centre is code 2 but index 1, and
  // right is code 3 but index 2.
  EXPECT_EQ(align->group->selectedIndex, 1);
  // Justify, or no alignment at all, shows no option: the shown one stays,
  // and that is no failure to report.
  std::string reported;
  for (const char *value : {"justify", "start"}) {
    run([&] {
      state.style["text-align"] = value;
      // The capture gets the string through its data pointer because a lambda converted to a
      // function pointer can't capture. It is switched off straight after the call, so output from
      // elsewhere isn't collected.
      Pal_Debug_setCapture([](const char *t, void *data) { *(std::string *)data += t; }, &reported);
      // The error is kept until the capture is off. Asserting on the call directly could leave the
      // lambda with the capture still pointing at a local string.
      UE2Error *e = TextAlign_setControls(align, nullptr);
      Pal_Debug_setCapture(nullptr, nullptr);
      ASSERT_EQ(text(e), "");
    });
    EXPECT_EQ(align->group->selectedIndex, 1) << value;
  }
  EXPECT_EQ(reported, "");
  // A touch on "right" sends its declaration.
  ControlEvent_Pointer p = at(xOf(align->group->options[2].button) + 5, 5);
  // A release alone, without the press, is enough to choose the option when its point is inside
  // the button.
  run([&] {
    RadioGroup_onMouse(0, (uintptr_t)align->group->options[2].button, 8, (uintptr_t)&p, align->group);
  });
  ASSERT_EQ(state.sent, std::vector<std::string>{"text-align:right"});
  EXPECT_EQ(state.style["text-align"], "right");
  run([&] { UE2Error_destroy(TextAlign_destroy(align)); });
}

TEST_F(TextControlsTest, TogglesShowTheSelectionAndSendTheOppositeDeclaration) {
  TextStyles *styles = nullptr;
  run([&] {
    ASSERT_EQ(text(TextStyles_create(app, 0, &styles)), "");
    ASSERT_EQ(text(TextStyles_addToPanel(panel, styles)), "");
    state.style["font-weight"] = "bold";
    state.style["-kelda-underline"] = "underline";
    ASSERT_EQ(text(TextStyles_setControls(styles, nullptr)), "");
  });
  // One query asks for all three properties together, in this order.
  EXPECT_EQ(state.asked.back(), "font-weight,font-style,-kelda-underline");
  EXPECT_EQ(styles->boldState, 1);
  EXPECT_EQ(styles->italicState, 0);
  EXPECT_EQ(styles->underlineState, 1);
  // Blade look: centred in 60-wide cells; panel 3 cells wide.
  EXPECT_EQ(xOf(styles->bold), (60 - 24) / 2);
  // The third cell starts at 2 × 60 = 120 and the 22-wide picture is inset by 19, which puts it at
  // 139. Bold, 24 wide in the first cell, sits at 18.
  EXPECT_EQ(xOf(styles->underline), 120 + (60 - 22) / 2);
  EXPECT_EQ(width(styles->panel), 180);
  auto touch = [&](UE2Image *image, int32_t x, int32_t y) {
    ControlEvent_Pointer p = at(x, y);
    run([&] {
      TextStyles_onMouse(0, (uintptr_t)image, 4, (uintptr_t)&p, styles);
      TextStyles_onMouse(0, (uintptr_t)image, 8, (uintptr_t)&p, styles);
    });
  };
  touch(styles->bold, xOf(styles->bold) + 2, 2);
  touch(styles->italic, 500, 2); // ends outside: nothing
  touch(styles->underline, xOf(styles->underline) + 2, 2);
  touch(styles->italic, xOf(styles->italic) + 2, 2);
  // Bold and underline were on, so their touches send the declarations that turn them off; italic
  // was off and is turned on. The italic touch that ended outside would have appeared as an entry
  // between the first two.
  const std::vector<std::string> sent = {"font-weight:400", "-kelda-underline: none", "font-style:italic"};
  EXPECT_EQ(state.sent, sent);
  EXPECT_EQ(styles->boldState, 0);
  EXPECT_EQ(styles->italicState, 1);
  run([&] { UE2Error_destroy(TextStyles_destroy(styles)); });
  // Compact look: packed edge to edge.
  run([&] { ASSERT_EQ(text(TextStyles_create(app, 1, &styles)), ""); });
  // Without cells each picture starts where the last one ends: 24, then 24 + 20 = 44, and 44 + 22
  // = 66 for the whole panel.
  EXPECT_EQ(xOf(styles->italic), 24);
  EXPECT_EQ(xOf(styles->underline), 44);
  EXPECT_EQ(width(styles->panel), 66);
  run([&] { UE2Error_destroy(TextStyles_destroy(styles)); });
}

// ---- label slider ---------------------------------------------------------------------------

struct Heard {
  std::string what;
  int32_t value;
};
std::vector<Heard> heard;
// The comma expression records the call and then yields null, which tells the slider that the
// handler had no error. The same holds for the two handlers below.
UE2Error *heardChange(LabelSlider *, int32_t v, void *) { return heard.push_back({"changed", v}), nullptr; }
UE2Error *heardEnd(LabelSlider *, int32_t v, void *) { return heard.push_back({"end", v}), nullptr; }
UE2Error *heardClick(LabelSlider *, int32_t v, void *) { return heard.push_back({"click", v}), nullptr; }

class LabelSliderTest : public FormatTest {
protected:
  void SetUp() override {
    FormatTest::SetUp();
    heard.clear();
  }
  void TearDown() override {
    run([&] { LabelSlider_destroy(slider); });
    FormatTest::TearDown();
  }
  std::string label() {
    char *t = nullptr;
    run([&] { UE2Error_destroy(UE2Label_getText(slider->label, &t)); });
    std::string s = t != nullptr ? t : "";
    // The label's text is handed over to the caller, so it is copied into the string first and
    // freed afterwards.
    UE2Mem_free(t);
    return s;
  }
  LabelSlider *slider = nullptr;
};

TEST_F(LabelSliderTest, PowerCurveRoundsToTheStepOfItsBand) {
  run([&] {
    ASSERT_EQ(text(LabelSlider_create(app, panel, 1, 300, 1, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 1, &slider)), "");
    ASSERT_EQ(text(LabelSlider_setLogarithmicProperty(slider, 2.5, 50, 2, 100, 5)), "");
  });
  // Values up to 50 stay as they are, those above 50 go to a multiple of 2 and those above 100 to
  // a multiple of 5. 57 lies midway between 56 and 58 and goes down, while 103 is nearer to 105
  // than to 100.
  const int32_t rounding[][2] = {{57, 56},  {103, 105}, {102, 100}, {40, 40}, {50, 50},
                                 {51, 50},  {100, 100}, {101, 100}, {104, 105}};
  for (auto &r : rounding) EXPECT_EQ(LabelSlider_roundToBand(slider, r[0]), r[1]) << r[0];
  // Through the slider: the value reported is the curve's, rounded.
  run([&] {
    ASSERT_EQ(text(LabelSlider_setOnValueChangedHandler(slider, heardChange, nullptr)), "");
    LabelSlider_onValueChanged(0, 0, 150, 0, slider);
  });
  // The position becomes a fraction of the range, is raised to the exponent and is scaled back:
  // (149 / 299)^2.5 × 299 is about 52.4, cut to 52, plus the minimum 1 gives 53. That is odd and
  // above 50, so the rounding to 2 has something to do.
  int32_t raw = 1 + (int32_t)(299 * pow(149.0 / 299, 2.5));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].value, LabelSlider_roundToBand(slider, raw));
  // And back: a value lands at the position the inverse curve gives.
  int32_t position = -1;
  run([&] {
    ASSERT_EQ(text(LabelSlider_setValue(slider, 103)), "");
    UE2Error_destroy(UE2Slider_getValue(slider->slider, &position));
  });
  // (102 / 299)^0.4 × 299 is about 194.5, so the position is 195. Rounding 103 to 105 first would
  // give 196, so this also shows that setting a value doesn't round it to its band.
  EXPECT_EQ(position, 1 + (int32_t)(299 * pow(102.0 / 299, 1 / 2.5)));
}

TEST_F(LabelSliderTest, BadRangesAreRefused) {
  run([&] {
    LabelSlider *out = (LabelSlider *)1;
    // The rows are an empty range, a reversed one, a zero step and a negative step.
    const int32_t ranges[][3] = {{5, 5, 1}, {9, 1, 1}, {0, 10, 0}, {0, 10, -2}};
    for (auto &r : ranges) {
      EXPECT_EQ(text(LabelSlider_create(app, panel, r[0], r[1], r[2], 0, 1, 0, nullptr, nullptr, 0, 0, 0, 1, &out)),
                "LabelSlider_create invalid params");
      EXPECT_EQ(out, nullptr);
    }
    ASSERT_EQ(text(LabelSlider_create(app, panel, 0, 10, 1, 0, 1, 0, nullptr, nullptr, 0, 0, 0, 1, &slider)), "");
    // NAN compares false with everything, so a test for x <= 0 alone would let it through;
    // INFINITY passes such a test too.
    const double exponents[] = {0, -1, NAN, INFINITY};
    for (double x : exponents)
      EXPECT_EQ(text(LabelSlider_setLogarithmicProperty(slider, x, 5, 1, 8, 2)),
                "LabelSlider_setLogarithmicProperty invalid params")
          << x;
    // A step of 0 is refused in either band, first here and second in the next call, because a
    // value can't be rounded to multiples of 0.
    EXPECT_EQ(text(LabelSlider_setLogarithmicProperty(slider, 2, 5, 0, 8, 2)),
              "LabelSlider_setLogarithmicProperty invalid params");
    EXPECT_EQ(text(LabelSlider_setLogarithmicProperty(slider, 2, 5, 1, 8, 0)),
              "LabelSlider_setLogarithmicProperty invalid params");
    // A refused call keeps the last good values.
    EXPECT_EQ(slider->exponent, 1.0);
  });
}

TEST_F(LabelSliderTest, LabelShowsTheValueWithItsUnitAndDragEndsReportTwice) {
  run([&] {
    // The value 25 with a divisor of 10 is shown as 2.5.
    ASSERT_EQ(text(LabelSlider_create(app, panel, 0, 300, 1, 25, 10, 0, nullptr, "cm", 0, 0, 0, 0, &slider)), "");
  });
  EXPECT_EQ(label(), "2.5cm");
  run([&] {
    ASSERT_EQ(text(LabelSlider_setOnValueChangedHandler(slider, heardChange, nullptr)), "");
    ASSERT_EQ(text(LabelSlider_setOnMouseDragEndHandler(slider, heardEnd, nullptr)), "");
    ASSERT_EQ(text(LabelSlider_setOnMouseClickedHandler(slider, heardClick, nullptr)), "");
    // The first call ends a drag (8) and the second is a click (1). Both report the change before
    // their own event. Handlers hear the undivided value, 40, while the label shows 41 / 10 after
    // the second call.
    LabelSlider_onValueChanged(0, 0, 40, 8, slider);
    LabelSlider_onValueChanged(0, 0, 41, 1, slider);
  });
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].what + heard[1].what + heard[2].what + heard[3].what, "changedendchangedclick");
  EXPECT_EQ(heard[1].value, 40);
  EXPECT_EQ(label(), "4.1cm");
  run([&] { LabelSlider_destroy(slider); });
  // Cleared before the next create, so that TearDown doesn't meet the destroyed slider if that
  // create fails.
  slider = nullptr;
  run([&] {
    ASSERT_EQ(text(LabelSlider_create(app, panel, 0, 100, 1, 100, 1, 0, nullptr, "%", 2, 0, 0, 0, &slider)), "");
  });
  EXPECT_EQ(label(), "100%");
  // Label above: the slider takes the panel's whole width.
  EXPECT_EQ(width(slider->slider), 200);
  run([&] { ASSERT_EQ(text(LabelSlider_setLabelPosition(slider, 0)), ""); });
  // With the label beside it, the slider gives up exactly the label's width from the panel's 200.
  EXPECT_EQ(width(slider->slider), 200 - width(slider->label));
  run([&] {
    // The path is checked while the slider is laid out, so the error carries the name of
    // LabelSlider_resize and the setter passes it on.
    EXPECT_EQ(text(LabelSlider_setTracePath(slider, 7)), "LabelSlider_resize invalid LabelSlider_TracePath");
  });
}

} // namespace
