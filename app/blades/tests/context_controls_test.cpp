// The name panel and the context controls: the frame that titles one
// section of the context popup, and the popup's first page of format
// buttons by kind of selection, with the bold/italic/underline strip that
// moves from row to row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/blades/controls/context_controls.h"
#include "app/blades/controls/name_panel.h"
#include "app/blades/controls/text_align.h"
#include "app/blades/tests/selection_fixture.h"
#include "app/blades/widgets/option_grid.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace selectiontest;

namespace {

// Icons and buttons of distinct sizes, so that a test sees which picture
// is shown by its size.
const char *ContextModel = R"(
panel.namePanel {
 width: 10;
 height: 10;
}
label.namePanel {
 width: 80;
 height: 16;
}
image.contextual.mini-colour {
 width: 20;
 height: 18;
}
image.contextual.mini-font {
 width: 24;
 height: 22;
}
image.contextual.mini-align {
 width: 26;
 height: 18;
}
panel.contextControls {
 width: 10;
 height: 10;
}
panel.textStyles {
 width: 10;
 height: 10;
}
image.blade-properties-bold {
 width: 24;
 height: 40;
}
image.blade-properties-italic {
 width: 20;
 height: 40;
}
image.blade-properties-underline {
 width: 22;
 height: 40;
}
image.blade-actions-font {
 width: 40;
 height: 40;
}
image.blade-actions-text-colour {
 width: 40;
 height: 40;
}
image.blade-actions-background-colour {
 width: 40;
 height: 40;
}
image.blade-actions-alignment {
 width: 40;
 height: 40;
}
image.blade-actions-insert-row-column {
 width: 40;
 height: 40;
}
image.blade-actions-cell-format {
 width: 40;
 height: 40;
}
image.blade-actions-line-type {
 width: 40;
 height: 40;
}
image.blade-actions-line-colour {
 width: 40;
 height: 40;
}
image.blade-actions-line-thickness {
 width: 40;
 height: 40;
}
image.blade-actions-shape-colour {
 width: 40;
 height: 40;
}
image.blade-actions-shape-arrange {
 width: 40;
 height: 40;
}
image.blade-properties-align-left-active {
 width: 30;
 height: 40;
}
image.blade-properties-align-centre-active {
 width: 31;
 height: 40;
}
image.blade-properties-align-right-active {
 width: 32;
 height: 40;
}
image.blade-properties-list-none-active {
 width: 33;
 height: 40;
}
image.blade-properties-list-number-active {
 width: 34;
 height: 40;
}
image.blade-properties-list-bullet-active {
 width: 35;
 height: 40;
}
)";

// The separator gap of the widget model.
const int32_t G = 6;

// Owns at most one name panel and one set of context controls, and destroys both after the test.
// Most checks compare sizes: the model gives the pictures different widths, so a width tells which
// picture is showing.
class ContextControlsTest : public SelectionTest {
protected:
  void SetUp() override {
    SelectionTest::SetUp();
    // The model is the widget fixture's with the format entries and this file's appended. Both
    // files must be on disk before the run below loads them.
    write("blades/context.model", std::string(widgettest::Model) + FormatModel + ContextModel);
    // These are the titles that the section tests expect. The ids are the ones the name panel
    // looks up by kind, so an id changed here without the panel would break the title checks.
    write("blades/en-gb/string-table.src", "MaxStringId = 200\n[a]\nId = 81\nValue = \"Text colour\"\n"
                                           "[b]\nId = 82\nValue = \"Highlight\"\n[c]\nId = 69\nValue = \"Line colour\"\n"
                                           "[d]\nId = 111\nValue = \"Fill colour\"\n[e]\nId = 88\nValue = \"Font\"\n"
                                           "[f]\nId = 90\nValue = \"Alignment\"\n");
    run([&] {
      ASSERT_EQ(UE2Application_loadModel(app, "context.model"), nullptr);
      ASSERT_EQ(UE2Application_setResourcePath(app, "file:///blades/"), nullptr);
    });
  }
  void TearDown() override {
    run([&] {
      // A test usually makes one of the two, so the other pointer is null here. Both destroy
      // functions accept that, as the argument tests check.
      NamePanel_destroy(names);
      ContextControls_destroy(controls);
    });
    SelectionTest::TearDown();
  }
  // A plain panel of a given size, as a section's control.
  UE2Control *section(int32_t w, int32_t h) {
    // The caller receives the one reference to this control. NamePanel_setContents takes it over
    // when it succeeds; after a refused call it is still the caller's to destroy.
    UE2Panel *p = nullptr;
    EXPECT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &p)), "");
    EXPECT_EQ(text(UE2Control_setDimensions(&p->control, w, h)), "");
    return &p->control;
  }
  // Must run on the engine's thread, inside run, like the other helpers that read controls. The
  // text is copied before it is freed, and a null text reads as an empty string.
  static std::string title(NamePanel *n) {
    char *t = nullptr;
    UE2Error_destroy(UE2Label_getText(n->title, &t));
    std::string s = t != nullptr ? t : "";
    Pal_Mem_free(t);
    return s;
  }
  static void onButton(ContextControls *, int optionId, void *data) {
    ((std::vector<int> *)data)->push_back(optionId);
  }
  void makeControls() {
    // The address of taps goes along as the callback's data, so the vector has to outlive the
    // controls. TearDown destroys them while the fixture, and so the vector, still exists.
    run([&] { ASSERT_EQ(text(ContextControls_create(app, onButton, &taps, &controls)), ""); });
  }
  // The pointer leads into the grid's own array, so it is good just as long as that row exists; a
  // change of type destroys the row. A null grid or an unknown id gives null.
  static GridOption *option(OptionGrid *grid, int id) {
    for (unsigned i = 0; grid != nullptr && i < grid->count; i++)
      if (grid->options[i].optionId == id) return &grid->options[i];
    return nullptr;
  }
  static std::vector<int> ids(OptionGrid *grid) {
    std::vector<int> v;
    // Ids come out in the order the row shows them, so comparing with a list checks order as well
    // as content. A null grid gives an empty list.
    for (unsigned i = 0; grid != nullptr && i < grid->count; i++) v.push_back(grid->options[i].optionId);
    return v;
  }
  // The strip sits in the row's first option panel.
  static bool stripIn(ContextControls *c, OptionGrid *row) {
    UE2Control *strip = nullptr, *parent = nullptr;
    // The strip is borrowed from the text styles and isn't released here, whereas getParent hands
    // out a reference that has to be destroyed below.
    UE2Error_destroy(TextStyles_getControl(c->textStyles, &strip));
    UE2Error_destroy(UE2Control_getParent(strip, &parent));
    // Compared through UE2Control_equals rather than by pointer, because the parent is obtained as
    // a separate reference. The child count then checks the same link from the panel's side.
    bool in = parent != nullptr && UE2Control_equals(parent, &row->options[0].panel->control);
    UE2Control_destroy(parent);
    int32_t n = -1;
    UE2Error_destroy(UE2Panel_getControlCount(row->options[0].panel, &n));
    return in && n >= 1;
  }

  NamePanel *names = nullptr;
  ContextControls *controls = nullptr;
  std::vector<int> taps;
};

TEST_F(ContextControlsTest, NamePanelChecksItsArguments) {
  run([&] {
    // A non-null start value makes the clearing of the out parameter visible when create refuses
    // its arguments.
    NamePanel *out = (NamePanel *)1;
    EXPECT_EQ(text(NamePanel_create(nullptr, &out)), "NamePanel_create invalid params");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(text(NamePanel_create(app, nullptr)), "NamePanel_create invalid params");
    ASSERT_EQ(text(NamePanel_create(app, &names)), "");
    int32_t kind = -1;
    EXPECT_EQ(text(NamePanel_getType(names, &kind)), "");
    // A new panel has no section yet: its kind is NamePanel_None and there is no icon until
    // contents are set.
    EXPECT_EQ(kind, NamePanel_None);
    EXPECT_EQ(names->icon, nullptr);
    // Kinds start at 0 and stop below NamePanel_None, so these values lie just under and over the
    // range.
    for (int32_t bad : {-1, 15, 16}) {
      UE2Control *c = section(10, 10);
      EXPECT_EQ(text(NamePanel_setContents(names, bad, c)), "NamePanel_setContents invalid params") << bad;
      // A refused call doesn't take the control over, so the test still has to release it. Each
      // round makes a control of its own for that reason.
      UE2Control_destroy(c);
    }
    // The kind is valid here, so the refusal can come from the null control alone.
    EXPECT_EQ(text(NamePanel_setContents(names, 1, nullptr)), "NamePanel_setContents invalid params");
    EXPECT_EQ(text(NamePanel_setContents(nullptr, 1, nullptr)), "NamePanel_setContents invalid params");
    EXPECT_EQ(text(NamePanel_getType(nullptr, &kind)), "NamePanel_getType invalid params");
    EXPECT_EQ(text(NamePanel_getControl(nullptr, nullptr)), "NamePanel_getControl invalid params");
    NamePanel_destroy(nullptr);
  });
}

TEST_F(ContextControlsTest, NamePanelLaysIconTitleAndControlOut) {
  run([&] {
    ASSERT_EQ(text(NamePanel_create(app, &names)), "");
    UE2Control *first = section(200, 100);
    ASSERT_EQ(text(NamePanel_setContents(names, NamePanel_Font, first)), "");
    // Font icon 24 × 22, gap 6 × 6.
    EXPECT_EQ(title(names), "Font");
    EXPECT_EQ(position(names->icon), std::make_pair(G, G));
    EXPECT_EQ(position(names->title), std::make_pair(24 + 2 * G, G));
    // The title takes the rest of the content's width: 200 - 24 - 6 = 170. Starting at x = 36 it
    // ends at 206, in line with the right edge of the content, which starts at 6 and is 200 wide.
    EXPECT_EQ(width(names->title), 200 - 24 - G);
    EXPECT_EQ(height(names->title), 22);
    // The content starts below the icon with a gap above and below the icon: 22 + 12 = 34.
    EXPECT_EQ(position(first), std::make_pair(G, 22 + 2 * G));
    UE2Control *panel = nullptr;
    ASSERT_EQ(text(NamePanel_getControl(names, &panel)), "");
    EXPECT_EQ(width(panel), 200 + 2 * G);
    // Three gaps are stacked, above the icon, between icon and content, and below the content: 22
    // + 18 + 100 = 140. The width has a gap on either side, 212.
    EXPECT_EQ(height(panel), 22 + 3 * G + 100);
    int32_t n = -1;
    EXPECT_EQ(text(UE2Panel_getControlCount(names->panel, &n)), "");
    // Icon, title and content.
    EXPECT_EQ(n, 3);
    // NamePanel_getControl gives out a reference of its own, so it is released here while the name
    // panel keeps its panel.
    UE2Control_destroy(panel);
  });
}

TEST_F(ContextControlsTest, NamePanelReplacesOnlyWhatChanged) {
  run([&] {
    ASSERT_EQ(text(NamePanel_create(app, &names)), "");
    UE2Control *first = section(200, 100), *second = section(120, 60);
    UE2Control_addRef(first); // the test's own look at it afterwards
    ASSERT_EQ(text(NamePanel_setContents(names, NamePanel_TextColour, first)), "");
    // Kept to compare addresses later: the same address after the second call shows that the icon
    // wasn't rebuilt.
    UE2Image *icon = names->icon;
    // The same kind with another control: icon and title stay, the control
    // is swapped and the panel's reference to the first is dropped.
    ASSERT_EQ(text(NamePanel_setContents(names, NamePanel_TextColour, second)), "");
    EXPECT_EQ(names->icon, icon);
    EXPECT_EQ(names->content, second);
    // The one reference left is the test's own from addRef. A count of 2 would mean that the panel
    // still held the old control.
    EXPECT_EQ(UE2Control_getRefCount(first), 1);
    UE2Control *parent = nullptr;
    EXPECT_EQ(text(UE2Control_getParent(first, &parent)), "");
    EXPECT_EQ(parent, nullptr);
    UE2Control_destroy(first);
    int32_t n = -1;
    EXPECT_EQ(text(UE2Panel_getControlCount(names->panel, &n)), "");
    // Still three, so the old control was taken out of the panel and not just covered by the new
    // one.
    EXPECT_EQ(n, 3);
    // The control already shown, handed in again with a new reference:
    // that reference is dropped and the panel only lays out again.
    int32_t refs = UE2Control_getRefCount(second);
    UE2Control_addRef(second);
    // The width changes from 120 to 150 without the name panel being told. Its new width, 150 + 12
    // = 162, can come only from laying out again, even though kind and control are the same.
    EXPECT_EQ(text(UE2Control_setDimensions(second, 150, 60)), "");
    ASSERT_EQ(text(NamePanel_setContents(names, NamePanel_TextColour, second)), "");
    // refs was read before the extra addRef, so an equal count means that the extra reference was
    // dropped. One more would be a leak, and one less would leave the panel with a control it no
    // longer holds.
    EXPECT_EQ(UE2Control_getRefCount(second), refs);
    EXPECT_EQ(names->content, second);
    EXPECT_EQ(width(names->panel), 150 + 2 * G);
  });
}

TEST_F(ContextControlsTest, ColourSectionsShareTheIconAndDifferInTitle) {
  struct Case {
    int32_t kind;
    const char *title;
  };
  // One panel goes through all the kinds in turn, so every step has to replace the title of the
  // step before, and the last one the icon as well.
  const Case cases[] = {{NamePanel_BackgroundColour, "Highlight"},
                        {NamePanel_TextColour, "Text colour"},
                        {NamePanel_LineColour, "Line colour"},
                        {NamePanel_FillColour, "Fill colour"},
                        {NamePanel_CellAlign, "Alignment"}};
  run([&] {
    ASSERT_EQ(text(NamePanel_create(app, &names)), "");
    for (const Case &c : cases) {
      // Every round hands over a fresh section, and the panel drops the one it held before.
      ASSERT_EQ(text(NamePanel_setContents(names, c.kind, section(100, 50))), "") << c.kind;
      int32_t kind = -1;
      EXPECT_EQ(text(NamePanel_getType(names, &kind)), "");
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(title(names), c.title) << c.kind;
      // The colour icon is 20 wide, the alignment icon 26.
      EXPECT_EQ(width(names->icon), c.kind == NamePanel_CellAlign ? 26 : 20) << c.kind;
    }
  });
}

TEST_F(ContextControlsTest, ContextControlsCheckTheirArguments) {
  run([&] {
    ContextControls *out = (ContextControls *)1;
    EXPECT_EQ(text(ContextControls_create(nullptr, onButton, nullptr, &out)), "ContextControls_create invalid params");
    EXPECT_EQ(out, nullptr);
    // A callback is required, since a tap would have nowhere to go without one; its data may be
    // null.
    EXPECT_EQ(text(ContextControls_create(app, nullptr, nullptr, &out)), "ContextControls_create invalid params");
    EXPECT_EQ(text(ContextControls_create(app, onButton, nullptr, nullptr)), "ContextControls_create invalid params");
    ASSERT_EQ(text(ContextControls_create(app, onButton, &taps, &controls)), "");
    // Types run from 0 to 3, so these are the nearest values outside.
    for (int32_t bad : {-1, 4})
      EXPECT_EQ(text(ContextControls_setType(controls, bad)), "ContextControl_setType invalid params") << bad;
    EXPECT_EQ(text(ContextControls_setType(nullptr, 0)), "ContextControl_setType invalid params");
    EXPECT_EQ(text(ContextControls_getControl(nullptr, nullptr)), "ContextControls_getControl invalid params");
    EXPECT_EQ(text(ContextControls_setControls(nullptr, nullptr)), "ContextControls_setControls invalid params");
    ContextControls_destroy(nullptr);
    // Before a type is set: no row, a panel of two gaps by nothing.
    EXPECT_EQ(controls->type, ContextControls_NoType);
    EXPECT_EQ(width(controls->panel), 2 * G);
    EXPECT_EQ(height(controls->panel), 0);
    // With no type set there is no row to update, and that counts as success.
    EXPECT_EQ(text(ContextControls_setControls(controls, nullptr)), "");
  });
}

TEST_F(ContextControlsTest, EachTypeBuildsItsRowAndTheStripMovesAlong) {
  makeControls();
  run([&] {
    ASSERT_EQ(text(ContextControls_setType(controls, ContextControls_Text)), "");
    // Kept so that setting the same type again can be told from a rebuild: an unchanged address
    // means the row was left alone.
    OptionGrid *text0 = controls->textRow;
    ASSERT_NE(text0, nullptr);
    // The first option, id 0, is the place for the bold/italic/underline strip and no button of
    // its own. That is why stripIn looks at options[0].
    EXPECT_EQ(ids(text0), (std::vector<int>{0, 131, 130, 129, 39, 40}));
    EXPECT_TRUE(stripIn(controls, text0));
    // The current type again changes nothing.
    EXPECT_EQ(text(ContextControls_setType(controls, ContextControls_Text)), "");
    EXPECT_EQ(controls->textRow, text0);

    ASSERT_EQ(text(ContextControls_setType(controls, ContextControls_Cells)), "");
    // One row exists at a time: the row of the old type is destroyed and its pointer cleared when
    // the new one is built.
    EXPECT_EQ(controls->textRow, nullptr);
    ASSERT_NE(controls->cellsRow, nullptr);
    EXPECT_EQ(ids(controls->cellsRow), (std::vector<int>{0, 131, 130, 129, 42, 26, 25}));
    EXPECT_TRUE(stripIn(controls, controls->cellsRow));
    int32_t n = -1;
    EXPECT_EQ(text(UE2Panel_getControlCount(controls->panel, &n)), "");
    // Just the new row. A count of 2 would mean that the old row had stayed in the panel.
    EXPECT_EQ(n, 1);

    ASSERT_EQ(text(ContextControls_setType(controls, ContextControls_SlideText)), "");
    EXPECT_EQ(controls->cellsRow, nullptr);
    // This row has neither the background colour's 129 nor the list's 40, which the text row does
    // have.
    EXPECT_EQ(ids(controls->slideTextRow), (std::vector<int>{0, 131, 130, 39}));
    EXPECT_TRUE(stripIn(controls, controls->slideTextRow));

    ASSERT_EQ(text(ContextControls_setType(controls, ContextControls_Text)), "");
    // Going back to an earlier type builds its row anew. The strip is one object that has to leave
    // a row before the row is destroyed, or it would go with it.
    EXPECT_EQ(controls->slideTextRow, nullptr);
    EXPECT_TRUE(stripIn(controls, controls->textRow));
    // The strip still answers its own taps in its new row.
    TextStyles_toggle(controls->textStyles, 1);
    // Bold was off, so toggling it sends the weight that turns it on. This shows that the strip
    // kept its state and handler through three moves.
    EXPECT_EQ(doc.sent, (std::vector<std::string>{"font-weight:700"}));
  });
}

TEST_F(ContextControlsTest, RowsSitAfterAGapAndTheShapeRowAGapLower) {
  makeControls();
  run([&] {
    ASSERT_EQ(text(ContextControls_setType(controls, ContextControls_Text)), "");
    int32_t rw = 0, rh = 0;
    ASSERT_EQ(text(OptionGrid_getDimensions(controls->textRow, &rw, &rh)), "");
    // A row of zero width would satisfy the comparisons below without showing anything, so that is
    // ruled out first.
    EXPECT_GT(rw, 0);
    int32_t x = -1, y = -1;
    EXPECT_EQ(text(OptionGrid_getPosition(controls->textRow, &x, &y)), "");
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(G, 0));
    // Sizes are taken from the row rather than written as numbers. There is a gap of 6 on the left
    // and right, and none above or below this row.
    EXPECT_EQ(width(controls->panel), rw + 2 * G);
    EXPECT_EQ(height(controls->panel), rh);

    ASSERT_EQ(text(ContextControls_setType(controls, ContextControls_Shape)), "");
    ASSERT_NE(controls->shapeRow, nullptr);
    EXPECT_EQ(ids(controls->shapeRow), (std::vector<int>{34, 36, 35, 37, 38}));
    ASSERT_EQ(text(OptionGrid_getDimensions(controls->shapeRow, &rw, &rh)), "");
    EXPECT_EQ(text(OptionGrid_getPosition(controls->shapeRow, &x, &y)), "");
    // The shape row has no strip and starts a gap lower, so the height grows by two gaps as well,
    // 12 in all.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(G, G));
    EXPECT_EQ(width(controls->panel), rw + 2 * G);
    EXPECT_EQ(height(controls->panel), rh + 2 * G);
    // The strip is in no row now and stays whole.
    UE2Control *strip = nullptr, *parent = nullptr;
    EXPECT_EQ(text(TextStyles_getControl(controls->textStyles, &strip)), "");
    EXPECT_EQ(text(UE2Control_getParent(strip, &parent)), "");
    // The strip was taken out before the text row went, and the shape row has no place for it. It
    // waits without a parent until a row with option 0 is built.
    EXPECT_EQ(parent, nullptr);
  });
}

TEST_F(ContextControlsTest, OnlySectionButtonsReachTheOwner) {
  makeControls();
  run([&] {
    ASSERT_EQ(text(ContextControls_setType(controls, ContextControls_Cells)), "");
    OptionGrid *row = controls->cellsRow;
    // The callback is called directly, so ids that this row doesn't contain, such as 33 and 40,
    // can be tried too. The list probes both sides of the limits: 32 is dropped and 33 passes, 40
    // passes and 41 is dropped, 128 is dropped and 129 passes, 131 passes and 132 is dropped.
    for (int id : {0, 1, 25, 26, 32, 33, 40, 41, 42, 43, 128, 129, 131, 132}) row->selectCallback(row, id, row->userData);
    EXPECT_EQ(taps, (std::vector<int>{25, 26, 33, 40, 42, 129, 131}));
  });
}

// The order of the cases matters. A justified selection has no picture of its own, so its expected
// width is the one left by the case before it: 32 from "right", in the text row and again in the
// slide text row. A missing list style must show the same picture as "none", 33 wide, and -1 marks
// a row without a list button.
TEST_F(ContextControlsTest, ButtonsFollowTheSelectionsAlignmentAndList) {
  struct Case {
    int32_t type;
    const char *align, *list;
    int32_t alignWidth, listWidth; // the picture shown, by its width
  };
  // Left 30, centre 31, right 32; none 33, numbered 34, bulleted 35.
  const Case cases[] = {
      {ContextControls_Text, "center", "decimal", 31, 34},
      {ContextControls_Text, "right", "disc", 32, 35},
      {ContextControls_Text, "justify", "none", 32, 33}, // justified keeps the last picture
      {ContextControls_Text, "left", nullptr, 30, 33},
      {ContextControls_SlideText, "right", "disc", 32, -1},
      {ContextControls_SlideText, "justify", "disc", 32, -1},
  };
  makeControls();
  run([&] {
    for (const Case &c : cases) {
      // For consecutive cases of one type this changes nothing, so the row and the picture it
      // shows are carried over. The justified cases depend on that.
      ASSERT_EQ(text(ContextControls_setType(controls, c.type)), "");
      // Cleared so that the case without a list style doesn't read the one from the case before.
      doc.style.clear();
      doc.style["text-align"] = c.align;
      if (c.list != nullptr) doc.style["list-style-type"] = c.list;
      doc.style["font-weight"] = "700";
      EXPECT_EQ(text(ContextControls_setControls(controls, nullptr)), "") << c.align;
      OptionGrid *row = c.type == ContextControls_Text ? controls->textRow : controls->slideTextRow;
      EXPECT_EQ(width(option(row, 39)->image), c.alignWidth) << c.align;
      // The slide text row has no option 40, so looking it up there would give null; the check is
      // skipped for it.
      if (c.listWidth > 0) EXPECT_EQ(width(option(row, 40)->image), c.listWidth) << c.list;
      // The weight comes as a number here and must count as bold just as the word does.
      EXPECT_EQ(controls->textStyles->boldState, 1);
    }
    // A style given by the caller is read for the buttons.
    ASSERT_EQ(text(ContextControls_setType(controls, ContextControls_Text)), "");
    // The document still holds "justify" and "disc" from the last case, so the centred picture can
    // come only from the style passed in.
    EXPECT_EQ(text(ContextControls_setControls(controls, "text-align:center;list-style-type:none")), "");
    EXPECT_EQ(width(option(controls->textRow, 39)->image), 31);
    // A failing selection is reported.
    doc.failQuery = 1;
    EXPECT_NE(text(ContextControls_setControls(controls, nullptr)), "");
  });
}

TEST_F(ContextControlsTest, TheViewersModelHoldsEverySectionAndRow) {
  auto slurp = [](const std::filesystem::path &p) {
    // A file that can't be opened reads as an empty string, with no error at this point.
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // This is the application's own model in the source tree, not the one written in SetUp. A
  // section or row added to the controls without its model entry is meant to show up here.
  const std::filesystem::path model = std::filesystem::path(KELDA_SOURCE_DIR) / "app/fileviewer/resources/model";
  write("fvmodel/fileviewer.model", slurp(model / "fileviewer.model"));
  write("fvmodel/en-gb/string-table.src", slurp(model / "en-gb/string-table.src"));
  run([&] {
    // The model is named without a directory, so the resource path has to point at the copied
    // files before it is loaded.
    ASSERT_EQ(text(UE2Application_setResourcePath(app, "file:///fvmodel/")), "");
    ASSERT_EQ(text(UE2Application_loadModel(app, "fileviewer.model")), "");
    ASSERT_EQ(text(NamePanel_create(app, &names)), "");
    // Goes through every kind below NamePanel_None, so a new kind is covered without a change
    // here. It needs a title in the string table and an icon with a width in the model.
    for (int32_t kind = 0; kind < NamePanel_None; kind++) {
      EXPECT_EQ(text(NamePanel_setContents(names, kind, section(300, 150))), "") << kind;
      EXPECT_NE(title(names), "") << kind;
      EXPECT_GT(width(names->icon), 0) << kind;
    }
    ASSERT_EQ(text(ContextControls_create(app, onButton, &taps, &controls)), "");
    // 0 comes again at the end so that the first row is also built after the others have replaced
    // it.
    for (int32_t type : {0, 1, 2, 3, 0}) {
      EXPECT_EQ(text(ContextControls_setType(controls, type)), "") << type;
      EXPECT_GT(width(controls->panel), 0) << type;
    }
  });
}

} // namespace

// Every panel a blade is built from lets the blade's dark background show
// through: a panel without a clear background of its own draws the model's
// default fill over it.
TEST_F(ContextControlsTest, TheViewersBladePanelsAreClearOverTheBladeBackground) {
  auto slurp = [](const std::filesystem::path &p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::filesystem::path model = std::filesystem::path(KELDA_SOURCE_DIR) / "app/fileviewer/resources/model";
  write("fvmodel/fileviewer.model", slurp(model / "fileviewer.model"));
  write("fvmodel/en-gb/string-table.src", slurp(model / "en-gb/string-table.src"));
  // These model entries are listed by hand, so a new blade panel has to be added here to be
  // checked.
  const char *const names[] = {"blade.one-line",      "blade.two-line",         "blade.three-line",
                               "blade.option",        "blade.listStyles",       "blade.cellDimensions",
                               "blade.colourPicker",  "blade.colourPicker.opacitySlider",
                               "blade.formatting",    "blade.spreadsheetTextFormat"};
  run([&] {
    ASSERT_EQ(text(UE2Application_setResourcePath(app, "file:///fvmodel/")), "");
    ASSERT_EQ(text(UE2Application_loadModel(app, "fileviewer.model")), "");
    for (const char *name : names) {
      UE2Panel *panel = nullptr;
      ASSERT_EQ(text(UE2Panel_create(app, name, 0, 0, 0, &panel)), "") << name;
      UE2Background *background = nullptr;
      ASSERT_EQ(text(UE2Control_getBackground(&panel->control, &background)), "") << name;
      // Starts opaque, so a call that left the value unwritten would fail the comparison with 0.
      uint8_t alpha = 255;
      ASSERT_NE(background, nullptr) << name;
      EXPECT_EQ(text(UE2Background_getColourAlpha(background, &alpha)), "") << name;
      EXPECT_EQ(alpha, 0) << name;
      // getBackground hands out a reference, which is released before the panel it came from.
      UE2Background_destroy(background);
      UE2Panel_destroy(panel);
    }
  });
}
