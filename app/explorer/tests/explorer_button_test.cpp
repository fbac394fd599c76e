// The explorer's buttons over real controls: finding the button and its
// label in a button panel, enabling, roll-over and the release handler.
#include "app/explorer/explorer/explorer_button.h"

#include <gtest/gtest.h>

#include "ui/component/event_classes.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

// Both globals exist because onSelect is a plain function with no test object to write to. They
// outlive a single test, so a test that counts selections has to reset them first.
int selections = 0;
void *selectedExplorer = nullptr;
void onSelect(UE2Application *, UE2Button *, void *explorer) {
  selections++;
  selectedExplorer = explorer;
}

class ExplorerButtonTest : public UE2RealTest {
protected:
  // The handles go before the base teardown, and the event queue is waited on after both destroys,
  // so nothing still queued for the button or panel is left when the base takes the rest down.
  void TearDown() override {
    run([&] {
      UE2Button_destroy(button);
      UE2Panel_destroy(panel);
      UE2Event_queueWaitEmpty(ctx);
    });
    UE2RealTest::TearDown();
  }
  // A 40x40 panel at (20, 20) holding a label (id 2) then a 30x30 button (id 3).
  void build() {
    // The ASSERT macros return from the function they stand in, which is why build returns void.
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 5, 20, 20, &panel)), 0);
    ASSERT_EQ(number(UE2Panel_setDimensions(panel, 40, 40)), 0);
    UE2Label *label = nullptr;
    ASSERT_EQ(number(UE2Label_create(app, nullptr, 2, 0, 0, &label)), 0);
    ASSERT_EQ(number(UE2Panel_addControl(panel, &label->control)), 0);
    // Only the local reference is given up here. The panel keeps the control, since the tests
    // still find the label and the button through it after both local handles are destroyed.
    UE2Label_destroy(label);
    UE2Button *b = nullptr;
    ASSERT_EQ(number(UE2Button_create(app, nullptr, 3, 0, 0, &b)), 0);
    ASSERT_EQ(number(UE2Control_setDimensions(&b->control, 30, 30)), 0);
    ASSERT_EQ(number(UE2Panel_addControl(panel, &b->control)), 0);
    UE2Button_destroy(b);
  }
  int32_t thickness() {
    UE2Border *border = nullptr;
    // -1 is no thickness a test expects, so a getter that fails to write its result shows up. A
    // control with no border object counts as thickness 0.
    int32_t t = -1;
    EXPECT_EQ(number(UE2Control_getBorder(&button->control, &border)), 0);
    if (border == nullptr) return 0;
    EXPECT_EQ(number(UE2Border_getThickness(border, &t)), 0);
    UE2Border_destroy(border);
    return t;
  }
  UE2Panel *panel = nullptr;
  UE2Button *button = nullptr;
};

TEST_F(ExplorerButtonTest, FindsTheButtonAndTheLabelBesideIt) {
  run([&] {
    build();
    ASSERT_EQ(number(VisualExplorer_Button_getButton(panel, &button)), 0);
    ASSERT_NE(button, nullptr);
    int32_t id = 0;
    EXPECT_EQ(number(UE2Control_getID(&button->control, &id)), 0);
    EXPECT_EQ(id, 3);
    UE2Label *label = nullptr;
    EXPECT_EQ(number(VisualExplorer_Button_getLabel(button, &label)), 0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(number(UE2Control_getID(&label->control, &id)), 0);
    EXPECT_EQ(id, 2);
    UE2Label_destroy(label);

    // A panel without a button gives none, without an error.
    UE2Panel *empty = nullptr;
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 6, 0, 0, &empty)), 0);
    // Starts as a non-null value so that the check proves the call wrote null. A pointer that
    // began as null would pass even if it were never touched.
    UE2Button *none = (UE2Button *)1;
    EXPECT_EQ(number(VisualExplorer_Button_getButton(empty, &none)), 0);
    EXPECT_EQ(none, nullptr);
    UE2Panel_destroy(empty);
  });
}

TEST_F(ExplorerButtonTest, DisablingDimsThePanelAndEnablingRestoresIt) {
  run([&] {
    build();
    ASSERT_EQ(number(VisualExplorer_Button_getButton(panel, &button)), 0);
    uint8_t alpha = 0;
    int32_t enabled = -1;
    // The call is given the button, but the effect is read from the panel around it, so the label
    // is dimmed along with the button.
    EXPECT_EQ(number(VisualExplorer_Button_enable(button, 0)), 0);
    EXPECT_EQ(number(UE2Control_getAlpha(&panel->control, &alpha)), 0);
    EXPECT_EQ(number(UE2Control_getEnabled(&panel->control, &enabled)), 0);
    EXPECT_EQ(alpha, 64);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(number(VisualExplorer_Button_enable(button, 1)), 0);
    EXPECT_EQ(number(UE2Control_getAlpha(&panel->control, &alpha)), 0);
    EXPECT_EQ(number(UE2Control_getEnabled(&panel->control, &enabled)), 0);
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(enabled, 1);
  });
}

TEST_F(ExplorerButtonTest, RollOverThenOutLeavesTheBorderAsItWas) {
  run([&] {
    build();
    ASSERT_EQ(number(VisualExplorer_Button_getButton(panel, &button)), 0);
    // The control stores only the address of this local, so the slot has to stay in scope for as
    // long as callbacks are sent to the button.
    VisualExplorerButtonSlot slot = {button, onSelect, 1};
    ASSERT_EQ(number(UE2Control_setData(&button->control, (intptr_t)&slot)), 0);
    // The border starts at thickness 2. Rolling over adds 3 and gives 5, and rolling out takes 3
    // off and gives 2 again. From 1 the same step would give -2, so the result stops at 0.
    ASSERT_EQ(number(UE2Control_setBorderProperties(&button->control, 3, 2, 0)), 0);
    uintptr_t a = (uintptr_t)app, c = (uintptr_t)&button->control;
    VisualExplorer_Button_rolloverCb(a, c, 0, nullptr);
    EXPECT_EQ(thickness(), 5);
    VisualExplorer_Button_rolloutCb(a, c, 0, nullptr);
    EXPECT_EQ(thickness(), 2);
    // A thin border does not go below nothing.
    ASSERT_EQ(number(UE2Control_setBorderProperties(&button->control, 3, 1, 0)), 0);
    VisualExplorer_Button_rolloutCb(a, c, 0, nullptr);
    EXPECT_EQ(thickness(), 0);
    // Without the roll-over flag nothing changes.
    slot.rollover = 0;
    VisualExplorer_Button_rolloverCb(a, c, 0, nullptr);
    EXPECT_EQ(thickness(), 0);
  });
}

TEST_F(ExplorerButtonTest, OnlyAReleaseOnTheButtonSelects) {
  run([&] {
    build();
    ASSERT_EQ(number(VisualExplorer_Button_getButton(panel, &button)), 0);
    VisualExplorerButtonSlot slot = {button, onSelect, 0};
    ASSERT_EQ(number(UE2Control_setData(&button->control, (intptr_t)&slot)), 0);
    // Only the address matters: the handler passes it to onSelect as a void pointer, and the test
    // compares it.
    int explorer = 0;
    ASSERT_EQ(number(VisualExplorer_Button_configure(button, 3, &explorer)), 0);
    uintptr_t a = (uintptr_t)app, c = (uintptr_t)&button->control;
    // With a 30x30 button, the point (5, 5) falls inside it and (100, 100) falls outside.
    ControlEvent_Pointer inside = {{5, 5, 20, 20, 0, 0, 0}};
    ControlEvent_Pointer outside = {{100, 100, 20, 20, 0, 0, 0}};
    selections = 0;
    VisualExplorer_Button_mouseCb(a, c, 4, (uintptr_t)&inside, &explorer); // press
    VisualExplorer_Button_mouseCb(a, c, 8, (uintptr_t)&outside, &explorer);
    EXPECT_EQ(selections, 0);
    // No new press comes before this release, and it still selects: the position of the release
    // decides.
    VisualExplorer_Button_mouseCb(a, c, 8, (uintptr_t)&inside, &explorer);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(selectedExplorer, &explorer);
    // A button without a slot does nothing.
    ASSERT_EQ(number(UE2Control_setData(&button->control, 0)), 0);
    VisualExplorer_Button_mouseCb(a, c, 8, (uintptr_t)&inside, &explorer);
    EXPECT_EQ(selections, 1);
  });
}

} // namespace
