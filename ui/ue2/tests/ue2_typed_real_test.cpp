// The typed text and toggle handles over real controls made by the real
// control manager: check states and their events (taps, setState, a radio
// group), state images, text parameters and fonts read, changed and set
// back, and a label's batch.
#include <gtest/gtest.h>

#include "ui/controls/base/control.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/ue2/text/ue2_checkbox.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_radiobutton.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

class UE2TypedRealTest : public UE2RealTest {
protected:
  void TearDown() override {
    // Events the taps queued are delivered before the manager goes.
    run([&] { UE2Event_queueWaitEmpty(ctx); });
    UE2RealTest::TearDown();
  }
  // A click on the control, as the pointer layer delivers one.
  void tap(UE2Control *h) {
    Comp_lock(ctx);
    UIControl_UIEvent click = {2, 2, {1, 5, 5, 0}};
    UIControl_Control_processUIEvent(GetControlImpl((IControlBaseClass *)h->controlInterface), &click, 0);
    Comp_unlock(ctx);
  }
};

void onState(uintptr_t, uintptr_t control, uintptr_t state, void *) {
  int32_t id = 0;
  UE2Error_destroy(UE2Control_getID((UE2Control *)control, &id));
  note("state id=" + S(id) + " " + S((int64_t)state));
}

TEST_F(UE2TypedRealTest, CheckBoxStatesAndTheirEvents) {
  run([&] {
    int32_t v = 0;
    EXPECT_EQ(number(UE2CheckBox_getState(nullptr, &v)), UE2Error_InvalidHandle);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(number(UE2RadioButton_getState(nullptr, &v)), UE2Error_InvalidHandle);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(number(UE2CheckBox_getCheckAlignment(nullptr, &v)), UE2Error_InvalidHandle);
    EXPECT_EQ(v, 5);

    UE2CheckBox *box = nullptr;
    ASSERT_EQ(number(UE2CheckBox_create(app, nullptr, 12, 0, 0, &box)), 0);
    EXPECT_EQ(number(UE2CheckBox_getState(box, &v)), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(number(UE2CheckBox_getCheckAlignment(box, &v)), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(number(UE2CheckBox_getState(box, nullptr)), UE2Error_BadArgument);
    ASSERT_EQ(number(UE2CheckBox_setOnCheckStateChangedHandler(box, onState, nullptr)), 0);
    tap(&box->control); // 3 goes to 2
    EXPECT_EQ(number(UE2CheckBox_setState(box, 2)), 0); // the state it has: no event
    EXPECT_EQ(number(UE2CheckBox_setState(box, 7)), 0); // no image, an event all the same
    EXPECT_EQ(number(UE2CheckBox_getState(box, &v)), 0);
    EXPECT_EQ(v, 7);
    // In a batch the state reads back at once and reaches the control at
    // the end, with its event.
    ASSERT_EQ(number(UE2CheckBox_beginPropertyCache(box)), 0);
    EXPECT_EQ(number(UE2CheckBox_setState(box, 1)), 0);
    EXPECT_EQ(number(UE2CheckBox_getState(box, &v)), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(((const IControlCheckBox_Methods *)box->control.controlInterface->methodTable)
                  ->getState((IControlObj *)box->control.controlInterface),
              7);
    EXPECT_EQ(number(UE2CheckBox_endPropertyCache(box)), 0);
    // State images: states outside 1..3 are refused; a state without an
    // image has none.
    char *path = (char *)"x";
    EXPECT_EQ(number(UE2CheckBox_getImagePath(box, 1, &path)), 0);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(number(UE2CheckBox_setImagePath(box, 4, "a.png")), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2CheckBox_setImagePath(box, 0, "a.png")), UE2Error_BadArgument);
    UE2CheckBox_destroy(box);
  });
  drain();
  EXPECT_EQ(take(), (Lines{"state id=12 2", "state id=12 7", "state id=12 1"}));
}

// Tapping an unchecked radio button among three in one panel checks it and
// unchecks the checked one: the tapped button's event first. Tapping it
// again changes nothing; setState changes only its own button.
TEST_F(UE2TypedRealTest, ARadioGroup) {
  UE2Panel *panel = nullptr;
  UE2RadioButton *r[3] = {};
  run([&] {
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 1, 0, 0, &panel)), 0);
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(number(UE2RadioButton_create(app, nullptr, 20 + i, 0, 30 * i, &r[i])), 0);
      ASSERT_EQ(number(UE2Panel_addControl(panel, &r[i]->control)), 0);
      ASSERT_EQ(number(UE2RadioButton_setOnCheckStateChangedHandler(r[i], onState, nullptr)), 0);
    }
    int32_t v = 0;
    EXPECT_EQ(number(UE2RadioButton_getState(r[0], &v)), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(number(UE2RadioButton_setImagePath(r[0], 3, "a.png")), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2RadioButton_setState(r[0], 1)), 0);
  });
  drain();
  take();
  run([&] { tap(&r[2]->control); });
  drain();
  EXPECT_EQ(take(), (Lines{"state id=22 1", "state id=20 2"}));
  run([&] {
    tap(&r[2]->control);
    EXPECT_EQ(number(UE2RadioButton_setState(r[1], 1)), 0); // r[2] stays checked
    int32_t states[3];
    for (int i = 0; i < 3; i++) EXPECT_EQ(number(UE2RadioButton_getState(r[i], &states[i])), 0);
    EXPECT_EQ(states[0] * 100 + states[1] * 10 + states[2], 211);
    for (UE2RadioButton *b : r) UE2RadioButton_destroy(b);
    UE2Panel_destroy(panel);
  });
  drain();
  EXPECT_EQ(take(), (Lines{"state id=21 1"}));
}

// A label's colour changed through its text-parameter element keeps the
// other values; a batch of text, font and text parameters lands in one end.
TEST_F(UE2TypedRealTest, LabelTextFontAndParameters) {
  run([&] {
    UE2Label *label = nullptr;
    ASSERT_EQ(number(UE2Label_create(app, nullptr, 3, 0, 0, &label)), 0);
    UE2TextParams *params = nullptr;
    ASSERT_EQ(number(UE2Label_getTextParams(label, &params)), 0);
    EXPECT_EQ(number(UE2TextParams_setAlignment(params, 7)), 0);
    EXPECT_EQ(number(UE2Label_setTextParams(label, params)), 0);
    EXPECT_EQ(number(UE2TextParams_setColour(params, 0x000000)), 0);
    EXPECT_EQ(number(UE2Label_setTextParams(label, params)), 0);
    UE2TextParams_destroy(params);
    params = nullptr;
    ASSERT_EQ(number(UE2Label_getTextParams(label, &params)), 0);
    uint32_t colour = 1;
    int32_t alignment = 0, truncation = 0;
    uint8_t alpha = 0;
    EXPECT_EQ(number(UE2TextParams_getColour(params, &colour)), 0);
    EXPECT_EQ(number(UE2TextParams_getAlignment(params, &alignment)), 0);
    EXPECT_EQ(number(UE2TextParams_getAlpha(params, &alpha)), 0);
    EXPECT_EQ(number(UE2TextParams_getTruncation(params, &truncation)), 0);
    EXPECT_EQ(colour, 0u);
    EXPECT_EQ(alignment, 7);
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(truncation, 1);
    UE2TextParams_destroy(params);

    // One batch: text, font (by tag list and by element) and parameters.
    UE2Font *font = nullptr;
    ASSERT_EQ(number(UE2Label_beginPropertyCache(label)), 0);
    EXPECT_EQ(number(UE2Label_setText(label, "Batched")), 0);
    EXPECT_EQ(number(UE2Label_setFontProperties(label, 2, 32, 4, 6, 0)), 0);
    EXPECT_EQ(number(UE2Label_setTextProperties(label, 1, 0x00FF00, 3, 9, 0)), 0);
    EXPECT_EQ(number(UE2Label_setAutoSize(label, 1)), 0);
    ASSERT_EQ(number(UE2Label_getFont(label, &font)), 0);
    uint16_t size = 0;
    EXPECT_EQ(number(UE2Font_getSize(font, &size)), 0); // the pending size
    EXPECT_EQ(size, 32);
    EXPECT_EQ(number(UE2Label_endPropertyCache(label)), 0);
    UE2Font_destroy(font);
    char *text = nullptr;
    EXPECT_EQ(number(UE2Label_getText(label, &text)), 0);
    EXPECT_STREQ(text, "Batched");
    Pal_Mem_free(text);
    font = nullptr;
    ASSERT_EQ(number(UE2Label_getFont(label, &font)), 0);
    int32_t weight = 0;
    EXPECT_EQ(number(UE2Font_getSize(font, &size)), 0);
    EXPECT_EQ(number(UE2Font_getWeight(font, &weight)), 0);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(weight, 6);
    UE2Font_destroy(font);
    int32_t autoSize = 0, ascender = 0;
    EXPECT_EQ(number(UE2Label_getAutoSize(label, &autoSize)), 0);
    EXPECT_EQ(autoSize, 1);
    EXPECT_EQ(number(UE2Label_getAscenderHeight(label, &ascender)), 0);
    EXPECT_GE(ascender, 0);
    // A handle destroyed with a batch open never applies it (and frees it).
    ASSERT_EQ(number(UE2Label_beginPropertyCache(label)), 0);
    EXPECT_EQ(number(UE2Label_setText(label, "never")), 0);
    EXPECT_EQ(number(UE2Label_setFontProperties(label, 1, "DejaVu Sans", 0)), 0);
    UE2Label_destroy(label);
  });
}

} // namespace
