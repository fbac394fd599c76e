// The formatting blade and the spreadsheet text format blade: their
// options by kind of document, their one- and two-row layouts, the colour,
// font and list sub-blades they open and close through the blade manager,
// their refresh from the selection, and destruction that always takes the
// blade off the manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/format_blades.h"
#include "app/blades/blades/text_format_blades.h"
#include "app/blades/controls/colour_picker.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/controls/text_align.h"
#include "app/blades/tests/selection_fixture.h"
#include "app/blades/widgets/option_grid.h"
#include "libraries/platform/memory/heap.h"
#include "ui/component/application.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace selectiontest;

namespace {

// The blades' own entries; the grid is wide (150 × 90 an option), the
// strip 3 × 60 (narrow options) wide, the alignment three 30-wide options
// between 4- and 6-wide ends with 2-wide separators.
const char *TextBladesModel = R"(
blade.formatting {
 width: 10;
 height: 90;
}
blade.spreadsheetTextFormat {
 width: 10;
 height: 90;
}
image.blade-actions-separator {
 width: 4;
 height: 50;
}
panel.textStyles {
 width: 10;
 height: 10;
}
image.blade-properties-bold {
 width: 24;
 height: 20;
}
image.blade-properties-italic {
 width: 20;
 height: 20;
}
image.blade-properties-underline {
 width: 22;
 height: 20;
}
image.blade-radio-left {
 width: 4;
 height: 30;
}
image.blade-radio-separator {
 width: 2;
 height: 30;
}
image.blade-radio-right {
 width: 6;
 height: 30;
}
image.blade-properties-align-left {
 width: 30;
 height: 30;
}
image.blade-properties-align-centre {
 width: 30;
 height: 30;
}
image.blade-properties-align-right {
 width: 30;
 height: 30;
}
)";

// Does nothing: creation refuses a missing dismiss callback, so the tests need some function to
// pass.
void dismissed(Blade *, void *) {}

// Put in place of the application's suspendRedraw method by the last test. It hands back a new
// error on each call, so whoever calls it also has to destroy that error.
IErrorClass *refuseSuspend(IApplicationClass *a) { return IError_createError(((IUnknownBaseClass *)a)->context, 0x77); }

// Adds a parent panel and a blade manager to the base fixture, and places the manager in the
// record that the blades get as owner data. Tests drive blades through callbacks and hooks and
// read the results from their fields.
class TextFormatBladesTest : public SelectionTest {
protected:
  void SetUp() override {
    SelectionTest::SetUp();
    // The base SetUp has already loaded format.model; this text repeats its entries ahead of the
    // text blades' own, so one file holds all the sizes used here.
    write("blades/text.model", std::string(widgettest::Model) + FormatModel + TextBladesModel);
    run([&] {
      ASSERT_EQ(UE2Application_loadModel(app, "text.model"), nullptr);
      ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &parent)), "");
      ASSERT_EQ(text(BladeManager_create(app, parent, nullptr, &manager)), "");
      // The tests pass &record as owner data, so this has to be set before an option is tapped:
      // the sub-blades open on this manager.
      record.blades.bladeManager = manager;
    });
  }
  void TearDown() override {
    run([&] {
      // The blades go first, while the manager and the record's pointer to it are still in place,
      // since destroying a blade takes it off the manager. The manager goes next, then its panel,
      // and the base TearDown destroys the file viewer last. Either blade may be null if the test
      // made none.
      FormattingBlade_destroy(formatting);
      SpreadsheetTextFormatBlade_destroy(sheet);
      record.blades.bladeManager = nullptr;
      BladeManager_destroy(manager);
      UE2Panel_destroy(parent);
    });
    SelectionTest::TearDown();
  }
  void makeFormatting() {
    // A failed ASSERT in here returns from the lambda alone, so the calling test still runs on.
    run([&] { ASSERT_EQ(text(FormattingBlade_create(app, nullptr, dismissed, &record, &formatting)), ""); });
  }
  // A tap on an option of the blade's grid.
  static void tap(BaseFormatBlade *b, int optionId) {
    // Calls the grid's callback directly, with no pointer events and no look at the option's
    // enabled flag. It has finished on return, so a test can check the outcome straight away.
    b->optionGrid->selectCallback(b->optionGrid, optionId, b->optionGrid->userData);
  }
  // Runs every slide to its end.
  void settle() {
    // The time keeps growing across calls, 3000 then 5000, so a second settle in the same test
    // also ends slides that began after the first.
    now += 2000;
    at(now);
    run([] {});
  }
  // Keeps the grid's own order, so comparing with a list checks the order of the options as well
  // as which ones are there.
  static std::vector<int> ids(OptionGrid *grid) {
    std::vector<int> v;
    for (unsigned i = 0; i < grid->count; i++) v.push_back(grid->options[i].optionId);
    return v;
  }
  // Gives -1 for an option that is absent, which keeps a missing option apart from a greyed one
  // (0).
  static int enabled(OptionGrid *grid, int id) {
    for (unsigned i = 0; i < grid->count; i++)
      if (grid->options[i].optionId == id) return grid->options[i].enabled;
    return -1;
  }
  std::pair<int32_t, int32_t> gridAt(OptionGrid *grid) {
    // Any error is dropped; if the call fails without writing, the result is (-1, -1), which
    // matches none of the expected places, as those all have x = 0.
    int32_t x = -1, y = -1;
    UE2Error_destroy(OptionGrid_getPosition(grid, &x, &y));
    return {x, y};
  }

  UE2Panel *parent = nullptr;
  BladeManager *manager = nullptr;
  // Null until a test creates them. A test that keeps its blade in a local variable must destroy
  // it itself.
  FormattingBlade *formatting = nullptr;
  SpreadsheetTextFormatBlade *sheet = nullptr;
  // Milliseconds are not checked against a real clock; settle() alone moves this on.
  uint32_t now = 1000;
};

TEST_F(TextFormatBladesTest, CreationChecksItsArguments) {
  run([&] {
    // Both pointers start as 1, so the null checks below show that a refused creation clears its
    // output instead of leaving it as it was.
    FormattingBlade *f = (FormattingBlade *)1;
    SpreadsheetTextFormatBlade *s = (SpreadsheetTextFormatBlade *)1;
    EXPECT_EQ(text(FormattingBlade_create(nullptr, nullptr, dismissed, nullptr, &f)),
              "FormattingBlade_create invalid params");
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(text(FormattingBlade_create(app, nullptr, nullptr, nullptr, &f)), "FormattingBlade_create invalid params");
    // Here the output pointer itself is missing, so the refusal has nowhere to write and is seen
    // in the error alone.
    EXPECT_EQ(text(FormattingBlade_create(app, nullptr, dismissed, nullptr, nullptr)),
              "FormattingBlade_create invalid params");
    EXPECT_EQ(text(SpreadsheetTextFormatBlade_create(nullptr, nullptr, dismissed, nullptr, &s)),
              "SpreadsheetTextFormatBlade_create invalid params");
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(text(SpreadsheetTextFormatBlade_create(app, nullptr, nullptr, nullptr, &s)),
              "SpreadsheetTextFormatBlade_create invalid params");
    BaseFormatBlade base = {};
    // Each of the two calls leaves out one required argument: first the dismiss callback, then the
    // blade to initialise.
    EXPECT_EQ(text(BaseFormatBlade_initialise(app, "b", "blade.one-line", nullptr, nullptr, &base, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, 0)),
              "BaseFormatBlade_initialise invalid params");
    EXPECT_EQ(text(BaseFormatBlade_initialise(app, "b", "blade.one-line", nullptr, dismissed, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, 0)),
              "BaseFormatBlade_initialise invalid params");
    EXPECT_EQ(text(BaseFormatBlade_resize(nullptr)), "BaseFormatBlade_resize invalid params");
    EXPECT_EQ(text(FormattingBlade_updateSelection(nullptr)), "FormattingBlade_updateSelection invalid params");
    EXPECT_EQ(text(SpreadsheetTextFormatBlade_updateSelection(nullptr)),
              "SpreadsheetTextFormatBlade_updateSelection invalid params");
    // Destroying null has to be harmless: TearDown does it after each test that made no blade of
    // that kind.
    FormattingBlade_destroy(nullptr);
    SpreadsheetTextFormatBlade_destroy(nullptr);
    BaseFormatBlade_destroy(nullptr);
  });
}

TEST_F(TextFormatBladesTest, PresentationsLeaveOutTheBackgroundAndGreyTheList) {
  struct Case {
    int fileType;
    std::vector<int> ids;
    int listEnabled;
  };
  // Type 10 differs from the other two in both respects: it has no option 7, and option 11 is
  // present but greyed.
  const Case cases[] = {{10, {6, 11, 8}, 0}, {8, {6, 7, 11, 8}, 1}, {0, {6, 7, 11, 8}, 1}};
  for (const Case &c : cases) {
    // Set ahead of creation, because the options are compared straight after it with no refresh
    // between.
    record.blades.fileType = c.fileType;
    run([&] {
      FormattingBlade *f = nullptr;
      ASSERT_EQ(text(FormattingBlade_create(app, nullptr, dismissed, &record, &f)), "");
      EXPECT_STREQ(f->base.base.name, "Formatting Blade");
      EXPECT_EQ(ids(f->base.optionGrid), c.ids) << c.fileType;
      EXPECT_EQ(enabled(f->base.optionGrid, 11), c.listEnabled) << c.fileType;
      // Each round's blade is local and destroyed here, so the fixture's field stays null and
      // TearDown does not destroy it again.
      FormattingBlade_destroy(f);
    });
  }
  run([&] {
    ASSERT_EQ(text(SpreadsheetTextFormatBlade_create(app, nullptr, dismissed, &record, &sheet)), "");
    EXPECT_STREQ(sheet->base.base.name, "Spreadsheet Text Format Blade");
    // The spreadsheet blade has no option 11, so it offers no list styles at all, greyed or not.
    EXPECT_EQ(ids(sheet->base.optionGrid), (std::vector<int>{6, 7, 8}));
  });
}

TEST_F(TextFormatBladesTest, FormattingBladeTakesTwoRowsJustBelowTheOneRowWidth) {
  makeFormatting();
  run([&] {
    BaseFormatBlade *b = &formatting->base;
    int32_t sw = 0, sh = 0, tw = 0, th = 0, aw = 0, ah = 0, gw = 0, gh = 0;
    ASSERT_EQ(text(UE2Image_getDimensions(formatting->separator, &sw, &sh)), "");
    ASSERT_EQ(text(TextStyles_getDimensions(b->textStyles, &tw, &th)), "");
    ASSERT_EQ(text(TextAlign_getDimensions(formatting->textAlign, &aw, &ah)), "");
    // Brings the grid back to its natural size before measuring; a width stretched by layout would
    // make the threshold below wrong.
    ASSERT_EQ(text(OptionGrid_resetDimensions(b->optionGrid)), "");
    ASSERT_EQ(text(OptionGrid_getDimensions(b->optionGrid, &gw, &gh)), "");
    const int32_t gap = b->base.insetY;
    // The least width for one row. With the sizes given at the model: 600 for the grid, 2 × 4 for
    // separators, 104 for the alignment (3 × 30 + 2 × 2 + 4 + 6) and 180 for the strip, which is
    // 892 plus three gaps.
    const int32_t fits = gw + 2 * sw + aw + tw + 3 * gap;
    EXPECT_EQ(gw, 4 * 150);

    // Wide enough: one row of blade.one-line height.
    ASSERT_EQ(text(Blade_resize(&b->base, fits, 800)), "");
    int32_t h = b->base.height;
    EXPECT_EQ(h, 90);
    EXPECT_EQ(gridAt(b->optionGrid), std::make_pair(0, (h - gh) / 2));
    // The row is placed from the right edge: strip, separator, a gap, then the alignment, while
    // the grid starts at 0. The separator stands on the bottom edge (90 - 50 = 40); the others are
    // centred vertically.
    EXPECT_EQ(position(b->textStyles->panel), std::make_pair(fits - tw, (h - th) / 2));
    EXPECT_EQ(position(formatting->separator), std::make_pair(fits - tw - sw, h - sh));
    // The alignment group's place is its first button's.
    void *align = formatting->textAlign->group->options[0].button;
    EXPECT_EQ(position(align), std::make_pair(fits - tw - sw - gap - aw, (h - ah) / 2));

    // One pixel short: two rows, the grid across the bottom, the strip and
    // the alignment centred in the halves of the row above.
    const int32_t W = fits - 1;
    ASSERT_EQ(text(Blade_resize(&b->base, W, 800)), "");
    h = b->base.height;
    EXPECT_EQ(h, 170);
    EXPECT_EQ(gridAt(b->optionGrid), std::make_pair(0, h - gh));
    int32_t w2 = 0, h2 = 0;
    ASSERT_EQ(text(OptionGrid_getDimensions(b->optionGrid, &w2, &h2)), "");
    // Four options of whole-pixel width can leave at most 3 pixels over: a width of 603 would give
    // 4 × 150 = 600. Hence the lower bound of W - 4.
    EXPECT_LE(w2, W); // the grid spreads its options across the width, in whole pixels each
    EXPECT_GT(w2, W - 4);
    EXPECT_EQ(position(formatting->separator), std::make_pair(W / 2, (gh - sh) / 2));
    // The halves are W / 2 rounded down, and the vertical centring is within the grid's height gh,
    // not within h - gh.
    EXPECT_EQ(position(b->textStyles->panel), std::make_pair((W / 2 - tw) / 2, (gh - th) / 2));
    EXPECT_EQ(position(align), std::make_pair(W / 2 + (W / 2 - aw) / 2, (gh - ah) / 2));
  });
}

TEST_F(TextFormatBladesTest, SpreadsheetBladeFallsBackToTheBaseLayoutWhenNarrow) {
  run([&] {
    ASSERT_EQ(text(SpreadsheetTextFormatBlade_create(app, nullptr, dismissed, &record, &sheet)), "");
    BaseFormatBlade *b = &sheet->base;
    int32_t tw = 0, th = 0, gw = 0, gh = 0;
    ASSERT_EQ(text(TextStyles_getDimensions(b->textStyles, &tw, &th)), "");
    ASSERT_EQ(text(OptionGrid_resetDimensions(b->optionGrid)), "");
    ASSERT_EQ(text(OptionGrid_getDimensions(b->optionGrid, &gw, &gh)), "");
    // Side by side at exactly their widths.
    ASSERT_EQ(text(Blade_resize(&b->base, gw + tw, 800)), "");
    EXPECT_EQ(b->base.height, 90);
    EXPECT_EQ(position(b->textStyles->panel), std::make_pair(gw, (90 - th) / 2));
    // A narrow portrait screen: the two-row height, the grid filling the
    // bottom "blade.option" row (90 high), the strip centred in the left
    // half of the row above.
    const int32_t W = gw + tw - 1;
    // At 629 the two-row layout takes over. Each option gets 629 / 3 = 209, so the grid is 627
    // wide, within the 2 pixels that three options can lose. The strip's x is (314 - 180) / 2 =
    // 67.
    ASSERT_EQ(text(Blade_resize(&b->base, W, 800)), "");
    EXPECT_EQ(b->base.height, 170);
    int32_t w2 = 0, h2 = 0;
    ASSERT_EQ(text(OptionGrid_getDimensions(b->optionGrid, &w2, &h2)), "");
    EXPECT_EQ(h2, 90);
    EXPECT_LE(w2, W);
    EXPECT_GT(w2, W - 3);
    EXPECT_EQ(gridAt(b->optionGrid), std::make_pair(0, 170 - 90));
    EXPECT_EQ(position(b->textStyles->panel), std::make_pair((W / 2 - tw) / 2, (90 - th) / 2));
  });
}

TEST_F(TextFormatBladesTest, ColourTapsMakeAPickerPerDismissal) {
  makeFormatting();
  BaseFormatBlade *b = &formatting->base;
  run([&] {
    tap(b, BaseFormatBlade_TextColour);
    ASSERT_NE(b->colourPickerBlade, nullptr);
    EXPECT_EQ(b->colourMode, 1);
    EXPECT_EQ(b->colourPickerBlade->picker->target, ColourPicker_Text);
    EXPECT_TRUE(BladeManager_isShowing(manager, &b->colourPickerBlade->base));
    // The background colour while the text picker shows: the mode changes,
    // the picker on show does not.
    ColourPickerBlade *first = b->colourPickerBlade;
    // The tap records the new mode but makes no second picker while the field still holds one, so
    // the mode and the picker's target can differ for a while.
    tap(b, BaseFormatBlade_BackgroundColour);
    EXPECT_EQ(b->colourMode, 2);
    EXPECT_EQ(b->colourPickerBlade, first);
    EXPECT_EQ(first->picker->target, ColourPicker_Text);
    // Dismissed, it goes once it has slid out.
    first->base.dismissCallback(&first->base, first->base.ownerData);
  });
  settle();
  run([&] {
    // The cleared field is what lets the next tap make a new picker, this time with the background
    // as its target.
    EXPECT_EQ(b->colourPickerBlade, nullptr);
    EXPECT_EQ(BladeManager_getNumHiding(manager), 0);
    tap(b, BaseFormatBlade_BackgroundColour);
    ASSERT_NE(b->colourPickerBlade, nullptr);
    EXPECT_EQ(b->colourPickerBlade->picker->target, ColourPicker_Background);
    EXPECT_EQ(b->colourPickerBlade->base.screenWidth, b->base.screenWidth);
  });
}

TEST_F(TextFormatBladesTest, FontBladeIsMadeOnceAndKept) {
  makeFormatting();
  BaseFormatBlade *b = &formatting->base;
  run([&] {
    tap(b, BaseFormatBlade_Font);
    FontNameSizeBlade *font = b->fontNameSizeBlade;
    ASSERT_NE(font, nullptr);
    tap(b, BaseFormatBlade_Font);
    EXPECT_EQ(b->fontNameSizeBlade, font);
    // One, because the second tap adds no further entry and the formatting blade itself was never
    // shown on the manager.
    EXPECT_EQ(BladeManager_getNumShowing(manager), 1);
    font->base.dismissCallback(&font->base, font->base.ownerData);
  });
  settle();
  run([&] {
    // Unlike the colour picker, the font blade outlives its dismissal: it leaves the manager but
    // the field keeps it, and the next tap shows the same object.
    ASSERT_NE(b->fontNameSizeBlade, nullptr);
    EXPECT_FALSE(BladeManager_isShowing(manager, &b->fontNameSizeBlade->base));
    FontNameSizeBlade *font = b->fontNameSizeBlade;
    tap(b, BaseFormatBlade_Font);
    EXPECT_EQ(b->fontNameSizeBlade, font);
    EXPECT_TRUE(BladeManager_isShowing(manager, &font->base));
  });
}

TEST_F(TextFormatBladesTest, ListStylesBladeIsMadeAfreshAfterEachDismissal) {
  makeFormatting();
  // The second round shows that the field cleared by the first dismissal lets a tap create the
  // blade again.
  for (int round = 0; round < 2; round++) {
    run([&] {
      tap(&formatting->base, FormattingBlade_ListStyle);
      ASSERT_NE(formatting->listStylesBlade, nullptr);
      EXPECT_TRUE(BladeManager_isShowing(manager, &formatting->listStylesBlade->base));
      Blade *list = &formatting->listStylesBlade->base;
      list->dismissCallback(list, list->ownerData);
    });
    settle();
    run([&] { EXPECT_EQ(formatting->listStylesBlade, nullptr) << round; });
  }
  // Other options of the kind do nothing.
  run([&] {
    tap(&formatting->base, 12);
    EXPECT_EQ(BladeManager_getNumShowing(manager), 0);
  });
}

TEST_F(TextFormatBladesTest, AHiddenCallbackLeavesBladesItDoesNotHold) {
  // Dismissing the picker slides out the list blade above it too, with the
  // picker's hidden callback: that one must not destroy the list blade,
  // which its own field still holds.
  makeFormatting();
  BaseFormatBlade *b = &formatting->base;
  run([&] {
    tap(b, BaseFormatBlade_TextColour);
    tap(b, FormattingBlade_ListStyle);
    ASSERT_EQ(BladeManager_getNumShowing(manager), 2);
    Blade *picker = &b->colourPickerBlade->base;
    // Only the picker is dismissed here. If the list blade were dismissed through its own
    // callback, it would be destroyed and its field cleared, as in the test before.
    picker->dismissCallback(picker, picker->ownerData);
  });
  settle();
  run([&] {
    EXPECT_EQ(b->colourPickerBlade, nullptr);
    // The list blade is hidden but not destroyed, so its owner's field must still point to a live
    // blade.
    ASSERT_NE(formatting->listStylesBlade, nullptr);
    EXPECT_EQ(BladeManager_getNumShowing(manager), 0);
    // The list blade is still whole: tapped again, it shows.
    tap(b, FormattingBlade_ListStyle);
    EXPECT_TRUE(BladeManager_isShowing(manager, &formatting->listStylesBlade->base));
  });
}

TEST_F(TextFormatBladesTest, RefreshShowsTheSelectionInTheStripAlignmentAndPicker) {
  makeFormatting();
  BaseFormatBlade *b = &formatting->base;
  run([&] {
    // No answer from the document: nothing changes, no error.
    doc.noReply = true;
    // Set by hand to a value the document never gave, so a refresh that wrote to the strip without
    // an answer would show.
    b->textStyles->boldState = 1;
    EXPECT_EQ(text(BaseFormatBlade_setControls(b)), "");
    EXPECT_EQ(text(FormattingBlade_updateSelection(formatting)), "");
    EXPECT_EQ(b->textStyles->boldState, 1);
    doc.noReply = false;

    // Opens a picker so that the refresh has one to update; its colour is checked below.
    tap(b, BaseFormatBlade_TextColour);
    // Underline and background are left out on purpose: an absent underline has to read as off.
    doc.style = {{"font-weight", "700"}, {"font-style", "italic"}, {"text-align", "right"}, {"color", "#FF0000"}};
    // Forgets earlier questions, so that asked[0] is the one this refresh sends.
    doc.asked.clear();
    EXPECT_EQ(text(FormattingBlade_updateSelection(formatting)), "");
    EXPECT_EQ(b->textStyles->boldState, 1);
    EXPECT_EQ(b->textStyles->italicState, 1);
    EXPECT_EQ(b->textStyles->underlineState, 0);
    RadioGroup *group = formatting->textAlign->group;
    EXPECT_EQ(group->options[group->selectedIndex].optionId, TextAlign_Right);
    EXPECT_EQ(b->colourPickerBlade->picker->selectedColour, 0xFF0000);
    ASSERT_FALSE(doc.asked.empty());
    // All six properties go in a single question, and the text is compared whole, so changing
    // their order or adding one means changing this line.
    EXPECT_EQ(doc.asked[0], "text-align,color,font-style,font-weight,-kelda-underline,background-color");
    // The show hook is the same refresh.
    doc.style["font-weight"] = "400";
    EXPECT_EQ(text(b->base.showHook(&b->base)), "");
    EXPECT_EQ(b->textStyles->boldState, 0);
    // A failing document is reported.
    doc.failQuery = 1;
    // A failed query comes back as an error, whereas the missing reply above was passed over
    // without one.
    EXPECT_NE(text(FormattingBlade_updateSelection(formatting)), "");
    doc.failQuery = 0;

    // Without owner data there is nobody to ask.
    ASSERT_EQ(text(SpreadsheetTextFormatBlade_create(app, nullptr, dismissed, nullptr, &sheet)), "");
    doc.asked.clear();
    EXPECT_EQ(text(SpreadsheetTextFormatBlade_updateSelection(sheet)), "");
    EXPECT_TRUE(doc.asked.empty());
  });
}

TEST_F(TextFormatBladesTest, DestroyTakesTheBladeOffTheManagerWhenRedrawCannotBeHeld) {
  run([&] {
    // Makes both blades, shows them, opens the three sub-blades and destroys the owners. The
    // sub-blades are never dismissed, so destroying the formatting blade has to take them off the
    // manager too.
    auto cycle = [&](bool refuse) {
      FormattingBlade *f = nullptr;
      SpreadsheetTextFormatBlade *s = nullptr;
      ASSERT_EQ(text(FormattingBlade_create(app, nullptr, dismissed, &record, &f)), "");
      ASSERT_EQ(text(SpreadsheetTextFormatBlade_create(app, nullptr, dismissed, &record, &s)), "");
      ASSERT_EQ(text(BladeManager_showBlade(manager, &f->base.base)), "");
      tap(&f->base, BaseFormatBlade_TextColour);
      tap(&f->base, BaseFormatBlade_Font);
      tap(&f->base, FormattingBlade_ListStyle);
      ASSERT_EQ(text(BladeManager_showBlade(manager, &s->base.base)), "");
      IApplication_Methods *m = IApplication_methods((IApplicationClass *)app->application);
      auto saved = m->suspendRedraw;
      // Swapped after everything is shown, so that the refusal meets the destruction and not the
      // setup.
      if (refuse) m->suspendRedraw = refuseSuspend;
      FormattingBlade_destroy(f);
      SpreadsheetTextFormatBlade_destroy(s);
      // Put back at once, since the method belongs to the application and later calls, TearDown's
      // among them, would otherwise be refused.
      m->suspendRedraw = saved;
      // Both counts matter: a blade that was merely sent sliding out would still be counted as
      // hiding.
      EXPECT_EQ(BladeManager_getNumShowing(manager), 0);
      EXPECT_EQ(BladeManager_getNumHiding(manager), 0);
    };
    cycle(false); // the caches the controls fill on first use
    size_t before = Heap_getAllocCount();
    cycle(true);
    // An equal count means the refused cycle freed all it allocated, including the error objects
    // made by refuseSuspend.
    EXPECT_EQ(Heap_getAllocCount(), before);
  });
}

} // namespace
