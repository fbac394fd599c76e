// The cell format blade: what it shows for the selected cells' code, the
// codes it applies as categories and details are chosen, the sub-blade it
// slides up and lays out, the typed custom code, and destruction that
// leaves no blade behind on the manager.
#include <gtest/gtest.h>

#include "app/blades/blades/cell_format_blade.h"
#include "app/blades/blades/format_manager.h"
#include "app/blades/tests/cell_format_fixture.h"

using namespace cellformattest;

namespace {

// A test that destroys its blade itself must set blade to null afterwards, because TearDown
// destroys whatever the pointer still holds.
class CellFormatBladeTest : public CellFormatTest {
protected:
  void SetUp() override {
    CellFormatTest::SetUp();
    // An ASSERT inside a lambda returns from that lambda, not from SetUp, so a failed create is
    // recorded as a failure but SetUp itself carries on.
    run([&] { ASSERT_EQ(text(CellFormatBlade_create(app, nullptr, nullptr, nullptr, &blade)), ""); });
  }
  void TearDown() override {
    // The blade goes before the base TearDown, while the application and blade manager it was made
    // with still stand. The pointer is null here after tests that destroyed the blade early, so
    // destroy has to accept null.
    run([&] { CellFormatBlade_destroy(blade); });
    CellFormatTest::TearDown();
  }
  std::string show() { return on([&] { return CellFormatBlade_setFormatDetails(blade); }); }
  // Selects the entry, then raises the choice for it, as two steps. The selection's error is
  // thrown away, so an id the spinner does not hold shows up only in the expectations that follow.
  void pick(Spinner *s, int32_t id) {
    run([&] {
      UE2Error_destroy(Spinner_setSelectionById(s, id, 1));
      choose(s, id);
    });
  }
  // Gives false while no sub-blade has been made; the null test must come first, since the second
  // operand takes the address of a member of it.
  bool subShowing() {
    int showing = 0;
    run([&] { showing = blade->subBlade != nullptr && BladeManager_isShowing(record.blades.bladeManager, &blade->subBlade->base); });
    return showing != 0;
  }
  CellFormatBlade *blade = nullptr;
};

// In the table, -1 means the detail is not checked, not that its spinner is missing. For example
// "0.00%" expects category 4 and first detail 2, its two decimals, and leaves the other two
// spinners unexamined.
TEST_F(CellFormatBladeTest, ShowingReadsTheCellAndAppliesNothing) {
  struct Case {
    const char *code;
    int32_t category, detail1, detail2, detail3;
  } cases[] = {
      {"0.00%", 4, 2, -1, -1},
      {"0.00E+00", 5, 2, -1, -1},
      {"#,##0.0_ ;\\-#,##0.0\\ ", 2, 2, 1, 1},
      {"[$$-1004]#,##0;[Red][$$-409]#,##0", 6, 10, 1, 0},
      {"m/d;@", 8, 2, 0, -1},
      {"d/m/yyyy", 8, 3, 1, -1}, // the device's own date code
      {"General", 0, -1, -1, -1},
      {"0.0\" kg\"", 10, -1, -1, -1},
  };
  for (const Case &k : cases) {
    sheet.code = k.code;
    ASSERT_EQ(show(), "") << k.code;
    EXPECT_EQ(blade->currentCategory, k.category) << k.code;
    EXPECT_EQ(current(blade->categorySpinner), k.category) << k.code;
    const int32_t details[3] = {k.detail1, k.detail2, k.detail3};
    for (int i = 0; i < 3; i++) {
      if (details[i] < 0) continue;
      EXPECT_EQ(current(blade->detailSpinners[i]), details[i]) << k.code << " detail " << i + 1;
    }
    // The cell's code is kept character for character, even where the spinners show it as a
    // category and details.
    EXPECT_STREQ(blade->currentCode, k.code);
  }
  EXPECT_EQ(captions(blade->categorySpinner).size(), 11u);
  // Showing moves the spinners' selections for eight codes in turn, and none of those moves may
  // write a format back to the cells.
  EXPECT_TRUE(sheet.applied.empty());
}

// The nine picks must give exactly nine applied codes, in order: choosing a category applies its
// default at once, and each detail then applies its own. So currency gives the £ code first, and
// its detail 1 then gives the $ code.
TEST_F(CellFormatBladeTest, ChoosingCategoriesAndDetailsApplies) {
  ASSERT_EQ(show(), "");
  // Currency: its default code, and three detail spinners in the sub-blade.
  pick(blade->categorySpinner, 6);
  EXPECT_TRUE(subShowing());
  EXPECT_NE(blade->subBlade->spinners[2], nullptr);
  EXPECT_EQ(captions(blade->detailSpinners[2]), (std::vector<std::string>{"S354", "S356"}));
  pick(blade->detailSpinners[0], 1);
  // Date: country key 2 refills the codes with its 15 dates.
  pick(blade->categorySpinner, 8);
  pick(blade->detailSpinners[0], 2);
  EXPECT_EQ(captions(blade->detailSpinners[1]).size(), 15u);
  // Date uses two spinners, so the third slot that currency filled has to be cleared when the
  // category changes.
  EXPECT_EQ(blade->subBlade->spinners[2], nullptr);
  // Percentage shows its decimals with the sign.
  pick(blade->categorySpinner, 4);
  EXPECT_EQ(captions(blade->detailSpinners[0])[2], "S356%");
  pick(blade->detailSpinners[0], 2);
  // Scientific: the one spinner gives the decimal places.
  pick(blade->categorySpinner, 5);
  pick(blade->detailSpinners[0], 3);
  // General has no details: the sub-blade is not shown again.
  pick(blade->categorySpinner, 0);
  EXPECT_EQ(sheet.applied, (std::vector<std::string>{"[$£-809]#,##0", "[$$-409]#,##0", "yyyy\\-mm\\-dd;@", "m/d;@",
                                                      "0%", "0.00%", "0.E+00", "0.000E+00", "General"}));
  EXPECT_STREQ(blade->currentCode, "General");
}

TEST_F(CellFormatBladeTest, CustomAsksForACodeAndAppliesOnlyANewOne) {
  // This code matches none of the built-in categories, so the blade shows it as custom, category
  // 10.
  sheet.code = "0.0\" kg\"";
  ASSERT_EQ(show(), "");
  // The same code as the cell's: nothing applied.
  sheet.entry = "0.0\" kg\"";
  pick(blade->categorySpinner, 10);
  // The prompt is offered the current code as its starting text. Picking custom again while it is
  // already selected asks again, which the later steps rely on.
  EXPECT_EQ(sheet.prompts, std::vector<std::string>{"0.0\" kg\"|S213"});
  EXPECT_TRUE(sheet.applied.empty());
  // Too long, badly formed or cancelled: nothing either.
  for (std::string bad : {std::string(256, '#'), std::string("\xe2\x82")}) {
    sheet.entry = bad;
    pick(blade->categorySpinner, 10);
  }
  sheet.entryCancelled = true;
  pick(blade->categorySpinner, 10);
  EXPECT_TRUE(sheet.applied.empty());
  // A refused or cancelled entry must leave the stored code as it was, since the next prompt and
  // comparison start from it.
  EXPECT_STREQ(blade->currentCode, "0.0\" kg\"");
  sheet.entryCancelled = false;
  sheet.entry = "0.00\" kg\"";
  pick(blade->categorySpinner, 10);
  EXPECT_EQ(sheet.applied, std::vector<std::string>{"0.00\" kg\""});
  EXPECT_STREQ(blade->currentCode, "0.00\" kg\"");
}

TEST_F(CellFormatBladeTest, SubBladeSharesTheWidthBetweenItsSpinners) {
  ASSERT_EQ(show(), "");
  pick(blade->categorySpinner, 7); // accounting: two spinners
  CellFormatSubBlade *sub = blade->subBlade;
  ASSERT_NE(sub, nullptr);
  run([&] {
    ASSERT_EQ(text(Blade_resize(&sub->base, 600, 400)), "");
    // Two spinners leave three gaps: left, middle and right. With a gap of 10, half is 300 - 15 =
    // 285, the second spinner starts at 305, and 10 + 285 + 10 + 285 + 10 fills the 600.
    const int32_t gap = sub->base.insetY, half = 600 / 2 - (3 * gap) / 2;
    EXPECT_EQ(width(sub->spinners[0]->panel), half);
    EXPECT_EQ(width(sub->spinners[1]->panel), half);
    // The spinner sits 18 below the top gap, leaving room for its label, which starts at the gap
    // itself.
    EXPECT_EQ(position(sub->spinners[0]->panel), std::make_pair(gap, gap + 18));
    EXPECT_EQ(position(sub->spinners[1]->panel), std::make_pair(gap + half + gap, gap + 18));
    EXPECT_EQ(position(sub->labels[1]), std::make_pair(gap + half + gap, gap));
    EXPECT_EQ(width(sub->labels[1]), half);
  });
  // Three spinners share what is left beyond their minimum widths.
  pick(blade->categorySpinner, 6);
  // The sub pointer was taken before this pick, so the test also depends on the blade refilling
  // the same sub-blade rather than making another.
  run([&] {
    ASSERT_EQ(text(Blade_resize(&sub->base, 600, 400)), "");
    const int32_t gap = sub->base.insetY;
    int32_t w[3] = {0, 0, 0}, h = 0;
    for (int i = 0; i < 3; i++) UE2Error_destroy(Spinner_getMinimumDimensions(sub->spinners[i], &w[i], &h));
    // Four gaps surround three spinners. With a gap of 10 and minimums of 100, 150 and 80, the 230
    // left over gives 76 each, so the widths are 176, 226 and 156 and the third starts at 432. The
    // division's remainder, 2 here, stays unused at the right.
    const int32_t extra = (600 - w[0] - w[1] - w[2] - 4 * gap) / 3;
    for (int i = 0; i < 3; i++) EXPECT_EQ(width(sub->spinners[i]->panel), w[i] + extra) << i;
    EXPECT_EQ(position(sub->spinners[2]->panel).first, gap + w[0] + extra + gap + w[1] + extra + gap);
  });
}

// A sub-blade with no spinners is a valid state: resizing it and setting six nulls both succeed,
// and only a null sub-blade is an error.
TEST_F(CellFormatBladeTest, SubBladeWithoutSpinnersLaysOutNothing) {
  run([&] {
    CellFormatSubBlade *sub = nullptr;
    ASSERT_EQ(text(CellFormatSubBlade_create(app, nullptr, nullptr, nullptr, &sub)), "");
    EXPECT_EQ(text(Blade_resize(&sub->base, 600, 400)), "");
    EXPECT_EQ(text(CellFormatSubBlade_setSpinners(sub, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)), "");
    EXPECT_EQ(text(CellFormatSubBlade_setSpinners(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
              "CellFormatSubBlade_setControl invalid params");
    EXPECT_STREQ(sub->base.name, "Control Blade");
    CellFormatSubBlade_destroy(sub);
    CellFormatSubBlade_destroy(nullptr);
  });
}

TEST_F(CellFormatBladeTest, DestroyTakesBothBladesOffTheManager) {
  ASSERT_EQ(show(), "");
  run([&] { ASSERT_EQ(text(BladeManager_showBlade(record.blades.bladeManager, &blade->base)), ""); });
  // Picking a category with details brings up the sub-blade beside the main one, which makes the
  // count of two below.
  pick(blade->categorySpinner, 2);
  ASSERT_TRUE(subShowing());
  run([&] {
    EXPECT_EQ(BladeManager_getNumShowing(record.blades.bladeManager), 2);
    // Destroying the main blade must also take its sub-blade off the manager, or the manager would
    // go on holding pointers to freed blades.
    CellFormatBlade_destroy(blade);
    blade = nullptr;
    EXPECT_EQ(BladeManager_getNumShowing(record.blades.bladeManager), 0);
  });
}

TEST_F(CellFormatBladeTest, AnEntryStillOpenForgetsAFreedBlade) {
  // Without a host callback nothing answers the request for text, so the entry stays open with its
  // callback and user data still set.
  record.hostCallbacks[UE2FileViewerApp_StringRequest] = {nullptr, nullptr};
  ASSERT_EQ(show(), "");
  pick(blade->categorySpinner, 10);
  ASSERT_NE(record.blades.textEntryCallback, nullptr);
  // The open entry holds the bare blade pointer, so destroying the blade has to clear the callback
  // before it can be called with freed memory.
  EXPECT_EQ(record.blades.textEntryUserData, blade);
  run([&] { CellFormatBlade_destroy(blade); });
  blade = nullptr;
  EXPECT_EQ(record.blades.textEntryCallback, nullptr);
}

TEST_F(CellFormatBladeTest, ArgumentsAndAnUnreadableSelection) {
  run([&] {
    // Starting from a non-null junk pointer proves that a failed create writes null to its output
    // instead of leaving it untouched.
    CellFormatBlade *b = (CellFormatBlade *)1;
    EXPECT_EQ(text(CellFormatBlade_create(nullptr, nullptr, nullptr, nullptr, &b)), "CellFormatBlade_create invalid params");
    EXPECT_EQ(b, nullptr);
    CellFormatSubBlade *s = nullptr;
    EXPECT_EQ(text(CellFormatSubBlade_create(nullptr, nullptr, nullptr, nullptr, &s)),
              "CellFormatSubBlade_create invalid params");
    EXPECT_EQ(text(CellFormatBlade_setFormatDetails(nullptr)), "CellFormatBlade_setFormatDetails invalid params");
    EXPECT_STREQ(blade->base.name, "Cell Format Blade");
    // Until a cell has been read, the category is -1, which is distinct from General's 0.
    EXPECT_EQ(blade->currentCategory, -1);
  });
  sheet.code = "0.0";
  ASSERT_EQ(show(), "");
  // After one good read, a failing one must report its error and leave the earlier code and
  // category in place, not half replaced.
  sheet.failRead = 1;
  EXPECT_NE(show(), "");
  EXPECT_STREQ(blade->currentCode, "0.0");
  EXPECT_EQ(blade->currentCategory, 2);
}

} // namespace
