// Dialog popups over real controls: the buttons and result codes of every
// dialog type, the layout of the button row (slots, a button wider than its
// slot, a dialog without buttons) and the centring in the parent; the
// replace dialog's fields, its read-only search text and its layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/popups/dialog_popup.h"
#include "app/blades/tests/blades_fixture.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/text/ue2_textfield.h"

using namespace bladestest;

namespace {

// Result codes in the order of the taps, filled by onButton. The vector is file-wide and outlives
// a test, so SetUp empties it, and the table of types empties it again before tapping through the
// next dialog.
std::vector<int> results;
void onButton(DialogPopup *, int result, void *) { results.push_back(result); }

// A small dialog theme: margins (10, 8), a button row 60 high, buttons of
// 80 × 40 and the replace dialog's
// labels, fields and margin.
const char *const Model = R"(#metadata {
 name: dialogs;
}
panel.dialogpopupBorder {
 x: 4;
 y: 4;
 width: 8;
 height: 8;
}
panel.optionspopupMargin {
 width: 0;
 height: 0;
}
.dialogPopupButtonPanel-margin {
 x: 10;
 y: 8;
}
.dialogPopupButtonPanel {
 height: 60;
}
.dialogPopupButton {
 width: 80;
 height: 40;
}
background.dialogPopupButtonPositiveBackground {
 colour: 0x00AA00;
}
background.dialogPopupButtonNegativeBackground {
 colour: 0xAA0000;
}
.dialog-popup-replace-label {
 height: 20;
}
.dialog-popup-rplace-textfield-search {
 height: 30;
}
.dialog-popup-replace-textfield-replace {
 height: 32;
}
.dialog-popup-replace-textfield-dummyMargin {
 x: 6;
 y: 12;
}
)";

// Joins two numbers as "a,b" without a space, so one comparison covers both and a failure prints
// both. The strings in the expectation tables must use exactly this form.
std::string pair(int32_t a, int32_t b) { return std::to_string(a) + "," + std::to_string(b); }

// Holds two kinds of dialog with different ownership: dialog is a record inside the fixture that
// DialogPopup_init fills, while replace is allocated by ReplaceDialogPopup_create. TearDown
// destroys both whichever one the test used, so the destroy functions also get a zeroed record or
// a null pointer.
class DialogPopupTest : public BladesTest {
protected:
  void SetUp() override {
    BladesTest::SetUp();
    results.clear();
    write("app/dialogs.model", Model);
    // Strings are found by Id, not by section name. Id 72 becomes the heading "Replace all" that
    // the replace dialog's test reads back.
    write("res/en-gb/string-table.src", "MaxStringId = 100\n[a]\nId = 54\nValue = \"With\"\n[b]\nId = 72\n"
                                         "Value = \"Replace all\"\n[c]\nId = 86\nValue = \"Replace\"\n");
    run([&] {
      ASSERT_EQ(number(UE2Application_loadModel(app, "file:///app/dialogs.model")), 0);
      ASSERT_EQ(number(UE2Application_setResourcePath(app, "file:///res")), 0);
    });
  }
  void TearDown() override {
    run([&] {
      DialogPopup_destroy(&dialog);
      ReplaceDialogPopup_destroy(replace);
    });
    BladesTest::TearDown();
  }
  // Builds a plain dialog of the given type in the fixture's record. The previous dialog is
  // destroyed first, so a loop over types can call this repeatedly. Without show or hide
  // animations the places can be read straight after a resize.
  void make(int type) {
    run([&] {
      DialogPopup_destroy(&dialog);
      // Clears what the last type left, such as button pointers and specs, so that the checks see
      // just what this init wrote.
      dialog = DialogPopup{};
      ASSERT_EQ(text(DialogPopup_init(&dialog, app, "dialog", parent, BasePopup_ArrowNone, nullptr, 0, 0, type,
                                      BasePopup_AnimNone, BasePopup_AnimNone, nullptr)),
                "");
      ASSERT_EQ(text(DialogPopup_setOnButtonSelectedHandler(&dialog, onButton, nullptr)), "");
    });
  }
  // Position of a control as text, or its dimensions when size is true. The void pointer spares a
  // cast for panels, labels and fields, but c must be a UE2 control because it is cast to one
  // unchecked.
  std::string where(void *c, bool size = false) {
    int32_t a = 0, b = 0;
    run([&] {
      UE2Error_destroy(size ? UE2Control_getDimensions((UE2Control *)c, &a, &b)
                            : UE2Control_getPosition((UE2Control *)c, &a, &b));
    });
    return pair(a, b);
  }
  // Calls the select handler directly with the button as its source, so no pointer event or hit
  // test is involved. i must be below buttonCount.
  void tap(int i) {
    run([&] { DialogPopup_buttonSelectHandler((uintptr_t)app, (uintptr_t)dialog.buttons[i], &dialog); });
  }

  DialogPopup dialog = {};
  ReplaceDialogPopup *replace = nullptr;
};

// Runs through the types and compares count, ids, backgrounds and results. Types 3 and 4, 5 and 6,
// 7 and 8 are mirrored pairs: the same two results in opposite order, each keeping its background.
TEST_F(DialogPopupTest, EachTypeHasItsButtonsAndResults) {
  const struct {
    int type;
    std::vector<int> results; // left to right
    const char *backgrounds;  // + positive, - negative
  } cases[] = {
      {1, {1}, "+"},        {2, {2}, "-"},        {3, {1, 2}, "+-"},     {4, {2, 1}, "-+"},
      {5, {3, 4}, "+-"},    {6, {4, 3}, "-+"},    {7, {5, 2}, "+-"},     {8, {2, 5}, "-+"},
      {9, {3, 4, 2}, "+--"}, {10, {}, ""},        {0, {}, ""},           {42, {}, ""},
  };
  for (const auto &c : cases) {
    make(c.type);
    EXPECT_EQ(dialog.buttonCount, (int)c.results.size()) << c.type;
    // A missing panel belongs to type 10 alone. The unknown types 0 and 42 have no buttons either,
    // but still get a panel for the row.
    EXPECT_EQ(dialog.buttonPanel == nullptr, c.type == 10) << c.type;
    results.clear();
    std::string backgrounds;
    for (int i = 0; i < dialog.buttonCount; i++) {
      int32_t id = 0;
      run([&] { UE2Error_destroy(UE2Button_getID(dialog.buttons[i], &id)); });
      // Ids count up from 2 by place and are independent of the result: type 9 has ids 2, 3, 4 but
      // reports 3, 4, 2.
      EXPECT_EQ(id, 2 + i) << c.type;
      backgrounds += std::string(dialog.buttonSpecs[i].backgroundName) == "dialogPopupButtonPositiveBackground" ? "+" : "-";
      tap(i);
    }
    EXPECT_EQ(results, c.results) << c.type;
    EXPECT_EQ(backgrounds, c.backgrounds) << c.type;
    // Free records keep -1 and the dialog stays up after a choice.
    for (int i = 0; i < 3; i++) EXPECT_EQ(dialog.buttonSpecs[i].reserved, c.type == 10 ? 0 : -1) << c.type;
  }
}

// The row is the content's width less a margin of 10 on both sides: 300 - 20 = 280. Two buttons
// get slots of 140, so one 80 wide starts at (140 - 80) / 2 = 30 and the next at 140 + 30 = 170.
// With three, a slot is 280 / 3 = 93, and (93 - 120) / 2 rounds down to -14. Vertically (60 - 40)
// / 2 gives 10.
TEST_F(DialogPopupTest, ButtonsSitInEqualSlotsUnderTheContent) {
  const struct {
    int type;
    const char *dialogSize, *rowAt, *rowSize;
    std::vector<std::string> buttonsAt;
  } cases[] = {
      // Content 300 × 100: the row is 280 wide at (10, 100), the dialog
      // 100 + 60 + 8 high.
      {3, "300,168", "10,100", "280,60", {"30,10", "170,10"}},
      // Three slots of 93 for buttons of 120: each starts 14 before its slot.
      {9, "300,168", "10,100", "280,60", {"-14,10", "79,10", "172,10"}},
      // No button panel: the content and the margin.
      {10, "300,108", "", "", {}},
      // A type with an empty row.
      {77, "300,168", "10,100", "280,60", {}},
  };
  for (const auto &c : cases) {
    make(c.type);
    // The buttons are widened after make and before the resize, which reads their current size
    // when it places them.
    if (c.type == 9)
      for (int i = 0; i < 3; i++) {
        run([&] {
          ASSERT_EQ(text(UE2Control_setDimensions((UE2Control *)dialog.buttons[i], 120, 40)), "");
        });
      }
    // The order matters: the resize derives the row and the dialog's height from the content size
    // set just before.
    run([&] {
      ASSERT_EQ(text(DialogPopup_setContentDimensions(&dialog, 300, 100)), "");
      ASSERT_EQ(text(DialogPopup_resize(&dialog)), "");
    });
    EXPECT_EQ(where(dialog.dialogPanel, true), c.dialogSize) << c.type;
    if (dialog.buttonPanel != nullptr) {
      EXPECT_EQ(where(dialog.buttonPanel), c.rowAt) << c.type;
      EXPECT_EQ(where(dialog.buttonPanel, true), c.rowSize) << c.type;
    }
    for (size_t i = 0; i < c.buttonsAt.size(); i++) EXPECT_EQ(where(dialog.buttons[i]), c.buttonsAt[i]) << c.type;
    // Centred in the 600 × 800 parent.
    int32_t w = 0, h = 0, x = 0, y = 0;
    run([&] {
      ASSERT_EQ(text(DialogPopup_getDimensions(&dialog, &w, &h)), "");
      ASSERT_EQ(text(DialogPopup_getPosition(&dialog, &x, &y)), "");
    });
    // The position is that of the outer frame. Its width w includes the border and so exceeds the
    // 300 of dialogPanel, which is why the centre is worked out from w and h instead of the
    // content.
    EXPECT_EQ(pair(x, y), pair((600 - w) / 2, (800 - h) / 2)) << c.type;
    EXPECT_GT(w, 300) << c.type;
  }
}

// A content width of 12 less two margins of 10 would be -8. The row's width stops at 0 and its
// height stays 60.
TEST_F(DialogPopupTest, ANarrowDialogGivesAnEmptyRowNotANegativeOne) {
  make(3);
  run([&] {
    ASSERT_EQ(text(DialogPopup_setContentDimensions(&dialog, 12, 10)), "");
    ASSERT_EQ(text(DialogPopup_resize(&dialog)), "");
  });
  EXPECT_EQ(where(dialog.buttonPanel, true), "0,60");
}

TEST_F(DialogPopupTest, MissingArgumentsAreNamed) {
  int32_t a = 0;
  run([&] {
    EXPECT_EQ(text(DialogPopup_resize(nullptr)), "DialogPopup_resize invalid params");
    // The texts are compared word for word, and the name inside one need not be that of the
    // function called, as here.
    EXPECT_EQ(text(DialogPopup_addControl(nullptr, nullptr)), "DialogPopup_addControlToContentPanel invalid params");
    EXPECT_EQ(text(DialogPopup_getContentDimensions(nullptr, &a, &a)),
              "DialogPopup_getContentDimensions invalid params");
    EXPECT_EQ(text(DialogPopup_setOnButtonSelectedHandler(nullptr, onButton, nullptr)),
              "DialogPopup_setOnButtonSelectedHandler invalid params");
    EXPECT_EQ(text(DialogPopup_getDimensions(nullptr, &a, &a)), "DialogPopup_getDimensions invalid params");
    // Starts as a non-null value so that the null below shows create cleared its output on
    // failure. The address itself has no meaning.
    ReplaceDialogPopup *out = (ReplaceDialogPopup *)&a;
    EXPECT_EQ(text(ReplaceDialogPopup_create(app, nullptr, nullptr, nullptr, 1, 0, &out)),
              "ReplaceDialogPopup_create invalid params");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(text(ReplaceDialogPopup_getPosition(nullptr, &a, &a)),
              "ReplaceDialogDialogPopup_getPosition invalid params");
    EXPECT_EQ(text(ReplaceDialogPopup_enableEditSearchString(nullptr, 1)),
              "ReplaceDialogPopup_enableEditSearchString invalid params");
    EXPECT_EQ(ReplaceDialogPopup_isReplaceAll(nullptr), 0);
  });
}

TEST_F(DialogPopupTest, ReplaceDialogSearchIsReadOnlyUntilEnabledAndAnswersCancelAndReplace) {
  run([&] {
    ASSERT_EQ(text(ReplaceDialogPopup_create(app, parent, nullptr, nullptr, 0, 1, &replace)), "");
    ASSERT_EQ(text(ReplaceDialogPopup_setOnButtonSelectedHandler(replace, onButton, nullptr)), "");
  });
  // Type 8 is the pair with results 2, 5 in the table of types, which is where the order checked
  // at the end comes from.
  EXPECT_EQ(replace->dialog.dialogType, 8);
  EXPECT_EQ(replace->dialog.base.showKind, BasePopup_AnimSlide);
  EXPECT_EQ(replace->dialog.base.modal, 1);
  EXPECT_EQ(ReplaceDialogPopup_isReplaceAll(replace), 1);
  char *heading = nullptr;
  // The label hands out a string that the caller must release with UE2Mem_free, here after the
  // comparison.
  run([&] { UE2Error_destroy(UE2Label_getText(replace->topLabel, &heading)); });
  EXPECT_STREQ(heading, "Replace all");
  UE2Mem_free(heading);
  // Read only until enabled.
  int32_t mode = -1;
  // Mode 0 is the read-only state and 2 the editable one. The replace field has 2 without being
  // enabled.
  run([&] { UE2Error_destroy(UE2TextField_getEditMode(replace->searchField, &mode)); });
  EXPECT_EQ(mode, 0);
  run([&] {
    ASSERT_EQ(text(ReplaceDialogPopup_enableEditSearchString(replace, 1)), "");
    UE2Error_destroy(UE2TextField_getEditMode(replace->searchField, &mode));
  });
  EXPECT_EQ(mode, 2);
  run([&] { UE2Error_destroy(UE2TextField_getEditMode(replace->replaceField, &mode)); });
  EXPECT_EQ(mode, 2);

  // Cancel on the left, replace on the right.
  DialogPopup *d = &replace->dialog;
  // The helper tap works on the fixture's own record, so the buttons of the embedded dialog are
  // selected here by hand.
  run([&] {
    DialogPopup_buttonSelectHandler((uintptr_t)app, (uintptr_t)d->buttons[0], d);
    DialogPopup_buttonSelectHandler((uintptr_t)app, (uintptr_t)d->buttons[1], d);
  });
  EXPECT_EQ(results, (std::vector<int>{2, 5}));
}

// The rows stack without gaps: label 0 to 20, search field to 50, label to 70, replace field to
// 102. Fields are inset by 6 on both sides, 400 - 12 = 388 wide, while labels start at 0.
TEST_F(DialogPopupTest, ReplaceDialogStacksLabelsAndFields) {
  run([&] {
    ASSERT_EQ(text(ReplaceDialogPopup_create(app, parent, nullptr, nullptr, 1, 0, &replace)), "");
    // Just the width of 400 survives: the resize replaces the height of 10 with what the rows
    // need.
    ASSERT_EQ(text(DialogPopup_setContentDimensions(&replace->dialog, 400, 10)), "");
    ASSERT_EQ(text(ReplaceDialogPopup_resize(replace)), "");
  });
  EXPECT_EQ(ReplaceDialogPopup_isReplaceAll(replace), 0);
  // Margin (6, 12): labels 20, search field 30, replace field 32.
  EXPECT_EQ(where(replace->topLabel), "0,0");
  EXPECT_EQ(where(replace->searchField), "6,20");
  EXPECT_EQ(where(replace->searchField, true), "388,30");
  EXPECT_EQ(where(replace->replaceLabel), "0,50");
  EXPECT_EQ(where(replace->replaceField), "6,70");
  EXPECT_EQ(where(replace->replaceField, true), "388,32");
  // 102 for the rows and the margin's 12 below them make 114; the dialog then adds the button row
  // and bottom margin, 114 + 60 + 8 = 182.
  EXPECT_EQ(where(replace->dialog.contentPanel, true), "400,114");
  EXPECT_EQ(where(replace->dialog.dialogPanel, true), "400,182");
}

} // namespace
