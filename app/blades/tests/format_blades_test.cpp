// The single-control format blades: their checks, their heights and the
// places of their controls on screens of several shapes, their refresh from
// the selection, and destruction that always completes.
#include <gtest/gtest.h>

#include "app/blades/blades/format_blades.h"
#include "app/blades/controls/cell_align.h"
#include "app/blades/controls/cell_dimensions_slider.h"
#include "app/blades/controls/label_slider.h"
#include "app/blades/controls/font_name_size.h"
#include "app/blades/controls/line_selectors.h"
#include "app/blades/controls/list_styles.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/controls/opacity_slider.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/tests/selection_fixture.h"
#include "app/blades/widgets/option_grid.h"
#include "libraries/platform/memory/heap.h"
#include "ui/component/application.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace selectiontest;

namespace {

// Adds nothing to the selection fixture; the type only groups these tests under a name of their
// own.
class FormatBladesTest : public SelectionTest {};

// Create refuses a missing application as well as a missing place for its result, with the
// function's name in the message. Destroy has no error to return and takes null quietly.
TEST_F(FormatBladesTest, CreationChecksItsArguments) {
  run([&] {
    LineCappingBlade *lc = nullptr;
    LineTypeBlade *lt = nullptr;
    LineThicknessBlade *lw = nullptr;
    FontNameSizeBlade *fn = nullptr;
    OpacitySliderBlade *op = nullptr;
    ColourPickerBlade *cp = nullptr;
    AlignBlade *al = nullptr;
    CellDimensionsBlade *cd = nullptr;
    ListStylesBlade *ls = nullptr;
    EXPECT_EQ(text(LineCappingBlade_create(nullptr, nullptr, nullptr, nullptr, &lc)), "LineCappingBlade_create invalid params");
    EXPECT_EQ(text(LineTypeBlade_create(nullptr, nullptr, nullptr, nullptr, &lt)), "LineTypeBlade_create invalid params");
    EXPECT_EQ(text(LineThicknessBlade_create(nullptr, nullptr, nullptr, nullptr, &lw)),
              "LineThicknessBlade_create invalid params");
    EXPECT_EQ(text(FontNameSizeBlade_create(nullptr, nullptr, nullptr, nullptr, &fn)),
              "FontNameSizeBlade_create invalid params");
    // Here the application is valid and the pointer for the result is missing, the other half of
    // the check.
    EXPECT_EQ(text(OpacitySliderBlade_create(app, nullptr, nullptr, 0, nullptr, nullptr)),
              "OpacitySliderBlade_create invalid params");
    EXPECT_EQ(text(ColourPickerBlade_create(app, nullptr, nullptr, 0, nullptr, nullptr, nullptr)),
              "ColourPickerBlade_create invalid params");
    EXPECT_EQ(text(AlignBlade_create(nullptr, nullptr, nullptr, nullptr, &al)), "AlignBlade_create invalid params");
    EXPECT_EQ(text(CellDimensionsBlade_create(app, nullptr, nullptr, nullptr, nullptr)),
              "CellDimensionsBlade_create invalid params");
    EXPECT_EQ(text(ListStylesBlade_create(nullptr, nullptr, nullptr, nullptr, &ls)), "ListStylesBlade_create invalid params");
    EXPECT_EQ(lc, nullptr);
    // The functions that take a finished blade check it in the same way and name themselves in the
    // error.
    EXPECT_EQ(text(OpacitySliderBlade_setFocus(nullptr)), "OpacitySliderBlade_setFocus invalid params");
    EXPECT_EQ(text(ColourPickerBlade_setControls(nullptr, nullptr)), "ColourPickerBlade_setControls invalid params");
    EXPECT_EQ(text(CellDimensionsBlade_updateSelection(nullptr)), "CellDimensionsBlade_updateSelection invalid params");
    // Every kind builds, shows from the selection and goes again.
    ASSERT_EQ(text(LineCappingBlade_create(app, nullptr, nullptr, nullptr, &lc)), "");
    ASSERT_EQ(text(LineTypeBlade_create(app, nullptr, nullptr, nullptr, &lt)), "");
    ASSERT_EQ(text(LineThicknessBlade_create(app, nullptr, nullptr, nullptr, &lw)), "");
    ASSERT_EQ(text(FontNameSizeBlade_create(app, nullptr, nullptr, nullptr, &fn)), "");
    ASSERT_EQ(text(OpacitySliderBlade_create(app, nullptr, nullptr, 0, nullptr, &op)), "");
    ASSERT_EQ(text(ColourPickerBlade_create(app, nullptr, nullptr, 2, nullptr, nullptr, &cp)), "");
    ASSERT_EQ(text(AlignBlade_create(app, nullptr, nullptr, nullptr, &al)), "");
    ASSERT_EQ(text(CellDimensionsBlade_create(app, nullptr, nullptr, nullptr, &cd)), "");
    ASSERT_EQ(text(ListStylesBlade_create(app, nullptr, nullptr, nullptr, &ls)), "");
    EXPECT_STREQ(fn->base.name, "Font Name Size Blade");
    EXPECT_STREQ(cd->base.name, "Cell Dimensions Blade");
    // Each blade holds a Blade as its member base, so nine different types can go through one list
    // and one hook signature.
    for (Blade *b : {&lc->base, &lt->base, &lw->base, &fn->base, &op->base, &cp->base, &al->base, &cd->base, &ls->base})
      EXPECT_EQ(text(b->showHook(b)), "") << b->name;
    LineCappingBlade_destroy(lc);
    LineTypeBlade_destroy(lt);
    LineThicknessBlade_destroy(lw);
    FontNameSizeBlade_destroy(fn);
    OpacitySliderBlade_destroy(op);
    ColourPickerBlade_destroy(cp);
    AlignBlade_destroy(al);
    CellDimensionsBlade_destroy(cd);
    ListStylesBlade_destroy(ls);
    LineCappingBlade_destroy(nullptr);
    ColourPickerBlade_destroy(nullptr);
  });
}

// The blade's height follows the shape of its screen, not the screen's size: 170 for two rows when
// it is wider than high, 250 for three when it is higher than wide.
TEST_F(FormatBladesTest, LineBladesTakeThreeRowsInPortrait) {
  run([&] {
    // The screen is landscape: two rows.
    LineThicknessBlade *b = nullptr;
    ASSERT_EQ(text(LineThicknessBlade_create(app, nullptr, nullptr, nullptr, &b)), "");
    EXPECT_EQ(b->base.height, 170);
    const int32_t I = b->base.insetX;
    UE2Control *selector = nullptr;
    EXPECT_EQ(text(LineThicknessSelector_getControl(b->selector, &selector)), "");
    // The fixture's screen is 160 wide, and the selector gets what the inset leaves on both sides.
    EXPECT_EQ(width(selector), 160 - 2 * I);
    // Turned to portrait it grows, its selector inset on every side.
    EXPECT_EQ(text(Blade_resize(&b->base, 120, 160)), "");
    EXPECT_EQ(b->base.height, 250);
    EXPECT_EQ(position(selector), std::make_pair(I, I));
    EXPECT_EQ(width(selector), 120 - 2 * I);
    EXPECT_EQ(height(selector), 250 - 2 * I);
    // A second portrait size keeps the height.
    EXPECT_EQ(text(Blade_resize(&b->base, 100, 170)), "");
    EXPECT_EQ(b->base.height, 250);
    LineThicknessBlade_destroy(b);
  });
}

// The number of rows follows from the width and decides the height. A resize therefore has two
// cases: a new row count changes the height, while the same count still has to pass on the new
// width.
TEST_F(FormatBladesTest, ColourPickerBladeSizesForItsRows) {
  run([&] {
    ColourPickerBlade *plain = nullptr, *withOpacity = nullptr;
    // With 0 as the fourth argument the blade has no opacity part, and both its pointers stay
    // null; code that uses them must allow for that. With 2, further down, both exist.
    ASSERT_EQ(text(ColourPickerBlade_create(app, nullptr, nullptr, 0, nullptr, nullptr, &plain)), "");
    EXPECT_EQ(plain->opacityPanel, nullptr);
    EXPECT_EQ(plain->opacitySlider, nullptr);
    UE2Control *picker = nullptr;
    EXPECT_EQ(text(ColourPicker_getControl(plain->picker, &picker)), "");
    EXPECT_EQ(position(picker).second, 0);
    // 18 swatches 40 wide with 4 between: 3 a row at 160, 13 at 600.
    EXPECT_EQ(plain->rows, 6);
    EXPECT_EQ(plain->base.height, 190);
    EXPECT_EQ(text(Blade_resize(&plain->base, 600, 400)), "");
    // At 600, 13 columns take 13 * 40 + 12 * 4 = 568 and a 14th would need 612, so 18 swatches
    // make 2 rows.
    EXPECT_EQ(plain->rows, 2);
    EXPECT_EQ(plain->base.height, 130);
    // The same row count keeps the height, re-laid for the width.
    EXPECT_EQ(text(Blade_resize(&plain->base, 590, 400)), "");
    EXPECT_EQ(plain->base.height, 130);
    EXPECT_EQ(plain->base.screenWidth, 590);

    ASSERT_EQ(text(ColourPickerBlade_create(app, nullptr, nullptr, 2, nullptr, nullptr, &withOpacity)), "");
    ASSERT_NE(withOpacity->opacitySlider, nullptr);
    EXPECT_EQ(withOpacity->opacitySlider->target, 1);
    // The width is 160 again, so the picker needs the same 190 for its 6 rows. The opacity panel
    // adds 50 on top, which is also where the picker now starts.
    EXPECT_EQ(withOpacity->base.height, 190 + 50);
    EXPECT_EQ(width(withOpacity->opacityPanel), 160 - 6);
    EXPECT_EQ(text(ColourPicker_getControl(withOpacity->picker, &picker)), "");
    EXPECT_EQ(position(picker).second, 50);
    // Its refresh reaches both controls.
    doc.style["line-opacity"] = "32768";
    doc.asked.clear();
    EXPECT_EQ(text(ColourPickerBlade_setControls(withOpacity, nullptr)), "");
    // The document gives opacity as a fraction of 65536 and the slider holds a percentage: 32768
    // is half, so 50.
    EXPECT_EQ(withOpacity->opacitySlider->opacity, 50);
    ColourPickerBlade_destroy(plain);
    ColourPickerBlade_destroy(withOpacity);
  });
}

// Three controls in a row have four gaps around them. Each gap is the blade's inset while there is
// room, and a quarter of the space left over when there is not.
TEST_F(FormatBladesTest, AlignBladeGapShrinksOnANarrowScreen) {
  run([&] {
    AlignBlade *b = nullptr;
    ASSERT_EQ(text(AlignBlade_create(app, nullptr, nullptr, nullptr, &b)), "");
    // The widths are read from the controls themselves, so the screens built from them below stay
    // just wide enough and just too narrow if a control changes size.
    int32_t a0 = 0, a1 = 0, m = 0, h = 0;
    EXPECT_EQ(text(AlignGroup_getDimensions(b->horizontal, &a0, &h)), "");
    EXPECT_EQ(text(AlignGroup_getDimensions(b->vertical, &a1, &h)), "");
    EXPECT_EQ(text(CellMerge_getDimensions(b->cellMerge, &m, &h)), "");
    const int32_t I = b->base.insetX;
    const int32_t wide = a0 + a1 + m + 4 * I + 100, narrow = a0 + a1 + m + 2 * I;
    EXPECT_EQ(text(Blade_resize(&b->base, wide, 800)), "");
    EXPECT_EQ(position(b->cellMerge->panel).first, wide - I - m);
    EXPECT_EQ(text(Blade_resize(&b->base, narrow, 800)), "");
    int32_t d = (narrow - a0 - a1 - m) / 4;
    // With an inset of 0 the gap is 0 too, and 0 < 0 would fail, so the limit is 1 in that case.
    EXPECT_LT(d, I == 0 ? 1 : I);
    // The gap at the right edge shrinks along with the others, so the merge button stays inside
    // the screen.
    EXPECT_EQ(position(b->cellMerge->panel).first, narrow - d - m);
    // Showing reads the selection into both groups and the merge button.
    doc.style["text-align"] = "center";
    doc.style["-kelda-textbox-vertical-align"] = "bottom";
    doc.style["-kelda-cell-merged"] = "merged";
    EXPECT_EQ(text(b->base.showHook(&b->base)), "");
    EXPECT_EQ(b->cellMerge->merged, 1);
    AlignBlade_destroy(b);
  });
}

// The two sliders are placed from opposite ends of the blade: the width slider one inset from the
// top, the height slider one inset from the bottom.
TEST_F(FormatBladesTest, CellDimensionsBladeShowsTheSelectedSizes) {
  run([&] {
    CellDimensionsBlade *b = nullptr;
    ASSERT_EQ(text(CellDimensionsBlade_create(app, nullptr, nullptr, nullptr, &b)), "");
    EXPECT_EQ(b->base.height, 160);
    UE2Control *w = nullptr, *h = nullptr;
    EXPECT_EQ(text(CellDimensionsSlider_getControl(b->width, &w)), "");
    EXPECT_EQ(text(CellDimensionsSlider_getControl(b->height, &h)), "");
    const int32_t I = b->base.insetX;
    EXPECT_EQ(position(w), std::make_pair(I, I));
    // The y is counted up from the bottom: 160 less the inset less 60 for the slider.
    EXPECT_EQ(position(h), std::make_pair(I, 160 - I - 60));
    EXPECT_EQ(width(h), 160 - 2 * I);
    doc.columnSize = 65536;
    doc.rowSize = 2 * 65536;
    EXPECT_EQ(text(CellDimensionsBlade_updateSelection(b)), "");
    int32_t v = 0;
    EXPECT_EQ(text(LabelSlider_getValue(b->width->labelSlider, &v)), "");
    EXPECT_EQ(v, 25);
    EXPECT_EQ(text(LabelSlider_getValue(b->height->labelSlider, &v)), "");
    // Twice the size shows 51, not 2 * 25 = 50, so the fraction is kept through the scaling and
    // dropped only at the end.
    EXPECT_EQ(v, 51);
    CellDimensionsBlade_destroy(b);
  });
}

TEST_F(FormatBladesTest, FontBladeEndsItsEditsBeforeTheOwnerHearsOfTheDismiss) {
  run([&] {
    FontNameSizeBlade *b = nullptr;
    // The lambda captures nothing, so it converts to the plain function pointer that create
    // expects. It writes to the same table as the document's start and stop, which puts all three
    // events in one order.
    auto owner = [](Blade *, void *data) { doc.table.push_back(std::string("owner ") + (const char *)data); };
    static const char ownerData[] = "data";
    ASSERT_EQ(text(FontNameSizeBlade_create(app, nullptr, owner, (void *)ownerData, &b)), "");
    // Two changes in one transaction; the dismiss closes it, then tells the owner.
    Spinner *sizes = b->control->sizes;
    sizes->callback(app, sizes, 120, Spinner_ReasonSelected, sizes->userData);
    sizes->callback(app, sizes, 140, Spinner_ReasonSelected, sizes->userData);
    // The blade's own handler sits in dismissCallback and calls the owner's callback in turn,
    // passing on the stored ownerData.
    b->base.dismissCallback(&b->base, b->base.ownerData);
    // The whole list is compared, so a second start, a missing stop or an owner told before the
    // stop would each fail.
    EXPECT_EQ(doc.table, (std::vector<std::string>{"start", "stop", "owner data"}));
    EXPECT_EQ(doc.sent.size(), 2u);
    FontNameSizeBlade_destroy(b);
  });
}

TEST_F(FormatBladesTest, FontBladesFirstLayoutGivesTheSizeWheelTheFamilyWheelsHeight) {
  run([&] {
    FontNameSizeBlade *b = nullptr;
    ASSERT_EQ(text(FontNameSizeBlade_create(app, nullptr, nullptr, nullptr, &b)), "");
    // Laid out at creation: the wheels share the blade's height and the
    // size wheel is as wide as that, not as the family wheel was high when
    // it was made; a second layout changes nothing.
    int32_t h = height(b->control->families->panel);
    EXPECT_EQ(height(b->control->sizes->panel), h);
    EXPECT_EQ(width(b->control->sizes->panel), h);
    ASSERT_EQ(text(Blade_resize(&b->base, 160, 120)), "");
    // Were the width still behind the height after the first layout, this second one would move
    // it.
    EXPECT_EQ(width(b->control->sizes->panel), h);
    EXPECT_EQ(height(b->control->families->panel), h);
    FontNameSizeBlade_destroy(b);
  });
}

TEST_F(FormatBladesTest, ListStylesBladePlacesItsPairAcrossTheMiddle) {
  run([&] {
    ListStylesBlade *b = nullptr;
    ASSERT_EQ(text(ListStylesBlade_create(app, nullptr, nullptr, nullptr, &b)), "");
    EXPECT_EQ(b->base.height, 100);
    int32_t sw = 0, sh = 0, iw = 0, ih = 0;
    EXPECT_EQ(text(ListStyles_getDimensions(b->listStyles, &sw, &sh)), "");
    EXPECT_EQ(text(ListIndent_getDimensions(b->listIndent, &iw, &ih)), "");
    const int32_t I = b->base.insetX;
    UE2Control *grid = nullptr;
    EXPECT_EQ(text(OptionGrid_getControl(b->listIndent->optionGrid, &grid)), "");
    // From the left come one inset, the list styles and a second inset, then the indent buttons,
    // which are centred in the blade's height of 100.
    EXPECT_EQ(position(grid), std::make_pair(2 * I + sw, (100 - ih) / 2));
    // Showing reads the list kind and both levels.
    doc.style["list-style-type"] = "disc";
    doc.style["-kelda-indent-current"] = "1";
    doc.style["-kelda-indent-max"] = "1";
    EXPECT_EQ(text(b->base.showHook(&b->base)), "");
    // selectedIndex is a position in the options, so the test goes through it to the option's id,
    // which does not depend on the order of the buttons.
    EXPECT_EQ(b->listStyles->radioGroup->options[b->listStyles->radioGroup->selectedIndex].optionId, 2);
    EXPECT_EQ(b->listIndent->currentLevel, 1);
    ListStylesBlade_destroy(b);
  });
}

// Stands in for the application's suspendRedraw method, so it must keep that method's signature.
// It makes a new error on each call, in the context taken from the object's base class.
IErrorClass *refuseSuspend(IApplicationClass *a) { return IError_createError(((IUnknownBaseClass *)a)->context, 0x77); }

// Destroy returns nothing, so a refusal to hold the redraw cannot be reported and must not cut the
// clean-up short. The allocation count shows whether it did.
TEST_F(FormatBladesTest, DestroyCompletesWhenRedrawCannotBeHeld) {
  run([&] {
    // One round creates three blades and destroys them again. It runs first with the normal method
    // and then with the refusing one, so creation has to succeed under both.
    auto cycle = [&] {
      OpacitySliderBlade *op = nullptr;
      ListStylesBlade *ls = nullptr;
      CellDimensionsBlade *cd = nullptr;
      ASSERT_EQ(text(OpacitySliderBlade_create(app, nullptr, nullptr, 1, nullptr, &op)), "");
      ASSERT_EQ(text(ListStylesBlade_create(app, nullptr, nullptr, nullptr, &ls)), "");
      ASSERT_EQ(text(CellDimensionsBlade_create(app, nullptr, nullptr, nullptr, &cd)), "");
      OpacitySliderBlade_destroy(op);
      ListStylesBlade_destroy(ls);
      CellDimensionsBlade_destroy(cd);
    };
    cycle(); // the caches the controls fill on first use
    // Taken after the first round: counted earlier, what the controls keep after first use would
    // look like a leak.
    size_t before = Heap_getAllocCount();
    IApplication_Methods *m = IApplication_methods((IApplicationClass *)app->application);
    // The replacement goes into the application's method table, so it acts on all calls made
    // through that table until the saved pointer is put back. That happens before the lambda ends,
    // ahead of the fixture's own teardown.
    auto saved = m->suspendRedraw;
    m->suspendRedraw = refuseSuspend;
    // Proves that the replacement is really reached; without this the second round could pass
    // while redraw was being held as usual.
    EXPECT_NE(text(UE2Application_suspendRedraw(app)), "");
    cycle();
    m->suspendRedraw = saved;
    EXPECT_EQ(Heap_getAllocCount(), before);
  });
}

} // namespace
