// The list, opacity, cell alignment, cell dimensions and line controls
// over a selection kept by the test: what each shows for the selection's
// style (hostile replies included) and the declarations or table commands
// it sends when touched.
#include <gtest/gtest.h>

#include <string.h>

#include "app/blades/controls/cell_align.h"
#include "app/blades/controls/cell_dimensions_slider.h"
#include "app/blades/controls/label_slider.h"
#include "app/blades/controls/line_selectors.h"
#include "app/blades/controls/list_styles.h"
#include "app/blades/controls/opacity_slider.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/tests/selection_fixture.h"
#include "app/blades/widgets/option_grid.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/text/ue2_label.h"

using namespace selectiontest;

namespace {

// The tests compare whole logs of what was asked, sent or done to the table, so an extra, missing
// or reordered entry fails just as a wrong one does.
typedef std::vector<std::string> Lines;

// The option id a radio group shows as selected, -1 for none.
int32_t selectedId(RadioGroup *g) { return g->selectedIndex < 0 ? -1 : g->options[g->selectedIndex].optionId; }

// An id the grid does not hold also gives false, so a false result alone does not prove that the
// option exists. The indent test therefore sees each of its two options enabled as well as
// disabled.
bool optionEnabled(OptionGrid *grid, int id) {
  for (unsigned i = 0; i < grid->count; i++)
    if (grid->options[i].optionId == id) return grid->options[i].enabled != 0;
  return false;
}

// The text is handed out in a buffer that the caller frees, so it is copied before UE2Mem_free. t
// starts as null, so a label that yields no text reads as "". The error is only destroyed, not
// reported.
std::string labelOf(LabelSlider *s) {
  char *t = nullptr;
  UE2Error_destroy(UE2Label_getText(s->label, &t));
  std::string r = t != nullptr ? t : "";
  UE2Mem_free(t);
  return r;
}

// The ids keep the spinner's own order, so comparing them also checks where an added option was
// inserted.
std::vector<int32_t> optionIds(Spinner *s) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < s->count; i++) ids.push_back(s->options[i].optionId);
  return ids;
}

// current is an index, negative when nothing is selected, and the id found there is what the tests
// compare. In the thickness spinner the id is the width itself, such as 25400; in the line type
// spinner it is a row number.
int32_t currentId(Spinner *s) { return s->current < 0 ? -1 : s->options[s->current].optionId; }

// Adds nothing to the fixture and only gives these tests their suite name. Googletest builds a new
// fixture object for each test, so members changed in one test do not carry over into the next.
class FormatControlsTest : public SelectionTest {};

// The kind code is also the option id in the radio group: decimal reads as 1 and then selects
// option 1, and pressing options 2, 0 and 1 sends disc, none and decimal.
TEST_F(FormatControlsTest, ListStylesReadTheKindAndSendIt) {
  struct Case {
    const char *reply;
    int code;
  } cases[] = {
      {"list-style-type:decimal", 1},
      {"list-style-type:disc", 2},
      {"list-style-type:none", 0},
      {"a:disc;list-style-type:none", 0}, // ":none" wins over ":disc"
      {"list-style-type:square", 0},
  };
  run([&] {
    for (const Case &c : cases) {
      // No case expects -1, so a call that leaves the code unwritten cannot pass for kind 0.
      int code = -1;
      EXPECT_EQ(text(ListStyles_getControlsStyle(app, c.reply, &code)), "");
      EXPECT_EQ(code, c.code) << c.reply;
    }
    // From the selection, and an empty reply.
    int code = -1;
    // With null in place of a style text the value is read from the selection, here doc.style.
    doc.style["list-style-type"] = "disc";
    EXPECT_EQ(text(ListStyles_getControlsStyle(app, nullptr, &code)), "");
    EXPECT_EQ(code, 2);
    doc.style.clear();
    EXPECT_EQ(text(ListStyles_getControlsStyle(app, nullptr, &code)), "");
    EXPECT_EQ(code, 0);
    // An empty text means success throughout these tests, so this expects the failed query to be
    // returned. AlignGroup_setControls behaves differently and drops such an error.
    doc.failQuery = 1;
    EXPECT_NE(text(ListStyles_getControlsStyle(app, nullptr, &code)), "");
    // Must be reset here, because ListStyles_setControls below reads the selection again and is
    // expected to succeed.
    doc.failQuery = 0;

    ListStyles *ls = nullptr;
    EXPECT_EQ(text(ListStyles_create(app, 3, &ls)), "ListStyles_create invalid params");
    ASSERT_EQ(text(ListStyles_create(app, 0, &ls)), "");
    doc.style["list-style-type"] = "decimal";
    EXPECT_EQ(text(ListStyles_setControls(ls, nullptr)), "");
    EXPECT_EQ(selectedId(ls->radioGroup), 1);
    // The handler is called directly with the group's own userData. Option 1 is selected
    // beforehand, so in the order 2, 0, 1 each call names a different option from the one before.
    for (int id : {2, 0, 1}) ls->radioGroup->handler(ls->radioGroup, id, ls->radioGroup->userData);
    EXPECT_EQ(doc.sent, (Lines{"list-style-type:disc", "list-style-type:none", "list-style-type:decimal"}));
    EXPECT_EQ(text(ListStyles_enable(nullptr, 1)), "ListStyles_enable invalid params");
    ListStyles_destroy(ls);
    ListStyles_destroy(nullptr);
  });
}

// Decrease is available above level 0 and Increase below the maximum. With a maximum of 2, level 0
// allows only Increase and level 2 only Decrease.
TEST_F(FormatControlsTest, ListIndentEnablesByLevelAndReadsBackAfterAChange) {
  run([&] {
    doc.style["-kelda-indent-current"] = "0";
    doc.style["-kelda-indent-max"] = "2";
    ListIndent *li = nullptr;
    ASSERT_EQ(text(ListIndent_create(app, 0, &li)), "");
    // Disabling reads nothing.
    EXPECT_EQ(text(ListIndent_enable(li, 0)), "");
    EXPECT_TRUE(doc.asked.empty());
    EXPECT_FALSE(optionEnabled(li->optionGrid, ListIndent_Increase));
    EXPECT_EQ(text(ListIndent_enable(li, 1)), "");
    // The level and the maximum are asked for in two separate queries, which is why the count
    // further down grows by one when only the level is read.
    EXPECT_EQ(doc.asked, (Lines{"-kelda-indent-current", "-kelda-indent-max"}));
    EXPECT_FALSE(optionEnabled(li->optionGrid, ListIndent_Decrease));
    EXPECT_TRUE(optionEnabled(li->optionGrid, ListIndent_Increase));
    // Two raises reach the maximum; only the current level is read again.
    OptionGrid *g = li->optionGrid;
    // A raise sends the current level plus one. The second call can send 2 only if the first has
    // already moved the level from 0 to 1.
    g->selectCallback(g, ListIndent_Increase, g->userData);
    g->selectCallback(g, ListIndent_Increase, g->userData);
    EXPECT_EQ(doc.sent, (Lines{"-kelda-indent-current:1", "-kelda-indent-current:2"}));
    EXPECT_EQ(li->currentLevel, 2);
    EXPECT_TRUE(optionEnabled(g, ListIndent_Decrease));
    EXPECT_FALSE(optionEnabled(g, ListIndent_Increase));
    // Two queries came from enabling, and each of the two raises added one for the current level.
    EXPECT_EQ(doc.asked.size(), 4u);
    // A reply without a colon reads as level 0.
    doc.noReply = true;
    // Set to a value no reply gives, so the 0 expected below must have been written by the call
    // and is not left over.
    li->currentLevel = -1;
    EXPECT_EQ(text(ListIndent_setControls(li, nullptr)), "");
    EXPECT_EQ(li->currentLevel, 0);
    ListIndent_destroy(li);
  });
}

// A value of 65536 is 100 %, and the result is a multiple of 5 held between 0 and 100. 46860 is
// about 71.5 %, rounds to 72 and snaps down to 70; 47515 is about 72.5 %, rounds to 73 and snaps
// up to 75. The word none counts as fully opaque in either case.
TEST_F(FormatControlsTest, OpacityPercentagesAreSnappedAndBounded) {
  struct Case {
    const char *value;
    int32_t percent;
  } cases[] = {
      {"32768", 50},       {"45875", 70},       {"none", 100},       {"NONE", 100},
      {"46860", 70},       // 72 % shown as 70
      {"47515", 75},       // 73 % shown as 75
      {"0", 0},            {"-65536", 0},
      {"2147483648", 100}, // 2^31: computed in 64 bits, never wraps
      {"99999999999999999999999", 100},
      {"-99999999999999999999999", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(OpacitySlider_percentFromValue(c.value), c.percent) << c.value;
}

TEST_F(FormatControlsTest, OpacitySliderShowsItsTargetAndSendsPercentages) {
  run([&] {
    OpacitySlider *fill = nullptr, *line = nullptr;
    ASSERT_EQ(text(OpacitySlider_create(app, nullptr, 1, 0, nullptr)),
              "OpacitySlider_create invalid params");
    UE2Panel *parent = nullptr;
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 1, 0, 0, &parent)), "");
    ASSERT_EQ(text(UE2Control_setDimensions((UE2Control *)parent, 200, 40)), "");
    ASSERT_EQ(text(OpacitySlider_create(app, parent, 1, OpacitySlider_Fill, &fill)), "");
    ASSERT_EQ(text(OpacitySlider_create(app, parent, 1, OpacitySlider_Line, &line)), "");
    doc.style["fill-opacity"] = "32768";
    // This is far above the 65536 of full opacity, so the line slider has to show 100.
    doc.style["line-opacity"] = "2147483648";
    EXPECT_EQ(text(OpacitySlider_setFromSelection(fill, nullptr)), "");
    EXPECT_EQ(text(OpacitySlider_setFromSelection(line, nullptr)), "");
    uint8_t p = 0;
    EXPECT_EQ(text(OpacitySlider_getOpacity(fill, &p)), "");
    EXPECT_EQ(p, 50);
    EXPECT_EQ(text(OpacitySlider_getOpacity(line, &p)), "");
    EXPECT_EQ(p, 100);
    EXPECT_EQ(labelOf(fill->labelSlider), "50%");
    // Either slider asks for both properties in one query and takes its own from the reply, so the
    // two entries are equal although one slider shows 50 and the other 100.
    EXPECT_EQ(doc.asked, (Lines{"fill-opacity,line-opacity", "fill-opacity,line-opacity"}));
    // Showing sends nothing; moving the slider sends the percentage.
    EXPECT_TRUE(doc.sent.empty());
    // Reading and writing use different units: 32768 was read as 50 %, while a slider value of 35
    // is sent as the text 35%.
    fill->labelSlider->valueChanged(fill->labelSlider, 35, fill->labelSlider->valueChangedData);
    line->labelSlider->valueChanged(line->labelSlider, 100, line->labelSlider->valueChangedData);
    EXPECT_EQ(doc.sent, (Lines{"fill-opacity:35%", "line-opacity:100%"}));
    // A style text given is read instead of the selection; one without the
    // property changes nothing.
    EXPECT_EQ(text(OpacitySlider_setFromSelection(fill, "fill-opacity:none")), "");
    EXPECT_EQ(text(OpacitySlider_setFromSelection(fill, "line-opacity:0")), "");
    EXPECT_EQ(text(OpacitySlider_getOpacity(fill, &p)), "");
    // The 100 comes from "none" in the first text; the second text names only the line's property,
    // so its 0 must not reach the fill slider.
    EXPECT_EQ(p, 100);
    // Still the two queries from before: a style text passed in replaces the query altogether.
    EXPECT_EQ(doc.asked.size(), 2u);
    EXPECT_EQ(text(OpacitySlider_getOpacity(fill, nullptr)), "OpacitySlider_getOpacity invalid params");
    OpacitySlider_destroy(fill);
    OpacitySlider_destroy(line);
    UE2Panel_destroy(parent);
  });
}

// The grid ids tested fit 6 + 3 * row + column, counted from 0: right and bottom is 6 + 3 * 2 + 2
// = 14, and the centre is 6 + 3 + 1 = 10. A missing property falls back to the first row or
// column, so an empty style gives 6.
TEST_F(FormatControlsTest, AlignmentsMapBothWays) {
  struct Case {
    int32_t type;
    const char *style;
    int32_t id;
  } cases[] = {
      {AlignGroup_Grid, "text-align:right;-kelda-textbox-vertical-align:bottom", 14},
      {AlignGroup_Grid, "", 6},
      {AlignGroup_Grid, "text-align:center;-kelda-textbox-vertical-align:center", 10},
      {AlignGroup_Horizontal, "text-align:general", 0},
      {AlignGroup_Horizontal, "text-align:centerContinuous", 1},
      {AlignGroup_Vertical, "-kelda-textbox-vertical-align:bottom", 5},
      {AlignGroup_Vertical, "text-align:right", 3},
  };
  for (const Case &c : cases) EXPECT_EQ(AlignGroup_optionForStyle(c.type, c.style), c.id) << c.style;

  run([&] {
    AlignGroup *grid = nullptr, *h = nullptr;
    // Starts as a non-null value that is never dereferenced, to show that create itself writes
    // null for an unknown type. Unlike ListStyles_create, it reports success in that case, so
    // callers have to check the pointer.
    AlignGroup *none = (AlignGroup *)1;
    EXPECT_EQ(text(AlignGroup_create(app, 3, &none)), "");
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(text(AlignGroup_create(app, AlignGroup_Grid, &grid)), "");
    ASSERT_EQ(text(AlignGroup_create(app, AlignGroup_Horizontal, &h)), "");
    EXPECT_EQ(grid->radioGroup->count, 9);
    doc.style["text-align"] = "right";
    doc.style["-kelda-textbox-vertical-align"] = "bottom";
    EXPECT_EQ(text(AlignGroup_setControls(grid, nullptr)), "");
    EXPECT_EQ(selectedId(grid->radioGroup), 14);
    // The grid needs both alignments and gets them with a single query.
    EXPECT_EQ(doc.asked, (Lines{"text-align,-kelda-textbox-vertical-align"}));
    // A failing query is dropped and changes nothing.
    doc.failQuery = 1;
    EXPECT_EQ(text(AlignGroup_setControls(h, nullptr)), "");
    doc.failQuery = 0;
    // A grid id sends both parts, horizontal first; a plain id one.
    RadioGroup *g = grid->radioGroup;
    g->handler(g, 10, g->userData);
    h->radioGroup->handler(h->radioGroup, 2, h->radioGroup->userData);
    EXPECT_EQ(doc.sent, (Lines{"text-align:center", "-kelda-textbox-vertical-align:center", "text-align:right"}));
    // When the first part fails the second is not sent.
    doc.sent.clear();
    // A declaration that fails is still logged, so the single entry below is the failed horizontal
    // part of id 12.
    doc.failSet = 1;
    g->handler(g, 12, g->userData);
    EXPECT_EQ(doc.sent, (Lines{"text-align:left"}));
    AlignGroup_destroy(grid);
    AlignGroup_destroy(h);
  });
}

// The command follows the state held in merged: a touch at 1 sends unmerge and one at 0 sends
// merge, and the state flips afterwards in both cases.
TEST_F(FormatControlsTest, CellMergeFlipsOnARelease) {
  run([&] {
    CellMerge *m = nullptr;
    ASSERT_EQ(text(CellMerge_create(app, &m)), "");
    int32_t w = 0, h = 0;
    EXPECT_EQ(text(CellMerge_getDimensions(m, &w, &h)), "");
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 44);
    doc.style["-kelda-cell-merged"] = "merged";
    EXPECT_EQ(text(CellMerge_setControls(m, nullptr)), "");
    EXPECT_EQ(m->merged, 1);
    // A missing property keeps the state.
    EXPECT_EQ(text(CellMerge_setControls(m, "text-align:left")), "");
    EXPECT_EQ(m->merged, 1);
    ControlEvent_Pointer inside = {{10, 10, 0, 0, 0, 0, 0}}, outside = {{500, 500, 0, 0, 0, 0, 0}};
    // One touch is events 4 and 8 at the same point. The point (10, 10) lies within the 48 by 44
    // button and counts; (500, 500) lies outside and must send nothing.
    auto touch = [&](ControlEvent_Pointer &p) {
      CellMerge_mouseHandler((uintptr_t)app, (uintptr_t)m->button, 4, (uintptr_t)&p, m);
      CellMerge_mouseHandler((uintptr_t)app, (uintptr_t)m->button, 8, (uintptr_t)&p, m);
    };
    touch(outside);
    EXPECT_TRUE(doc.table.empty());
    touch(inside);
    EXPECT_EQ(m->merged, 0);
    touch(inside);
    EXPECT_EQ(m->merged, 1);
    EXPECT_EQ(doc.table, (Lines{"unmerge", "merge"}));
    // A failing merge still flips the state.
    doc.failMerge = 1;
    touch(inside);
    EXPECT_EQ(m->merged, 0);
    CellMerge_destroy(m);
  });
}

TEST_F(FormatControlsTest, SizeGroupsReportTheirIds) {
  struct Heard {
    std::vector<int32_t> ids;
  } heard;
  run([&] {
    SizeGroup *side = nullptr, *stacked = nullptr;
    ASSERT_EQ(text(SizeGroup_create(app, SizeGroup_SideBySide, &side)), "");
    ASSERT_EQ(text(SizeGroup_create(app, SizeGroup_Stacked, &stacked)), "");
    // Without captures the lambda converts to a plain function pointer, so the record reaches it
    // through the data argument. heard is declared outside the run body and therefore outlives
    // both groups.
    auto handler = [](SizeGroup *, int32_t id, void *data) { ((Heard *)data)->ids.push_back(id); };
    EXPECT_EQ(text(SizeGroup_setOnClickHandler(side, handler, &heard)), "");
    EXPECT_EQ(text(SizeGroup_setOnClickHandler(stacked, handler, &heard)), "");
    for (SizeGroup *g : {side, stacked})
      for (unsigned i = 0; i < g->optionGrid->count; i++)
        g->optionGrid->selectCallback(g->optionGrid, g->optionGrid->options[i].optionId, g->optionGrid->userData);
    // The two layouts share no id, so one handler can serve both groups and still tell their
    // buttons apart.
    EXPECT_EQ(heard.ids, (std::vector<int32_t>{69, 70, 71, 72}));
    SizeGroup_destroy(side);
    SizeGroup_destroy(stacked);
    AlignControls *ac = nullptr;
    ASSERT_EQ(text(AlignControls_create(app, &ac)), "");
    int32_t gw = 0, gh = 0;
    EXPECT_EQ(text(AlignGroup_getDimensions(ac->alignGroup, &gw, &gh)), "");
    // The merge button stands 6 to the right of the grid and level with its top.
    EXPECT_EQ(position(ac->cellMerge->panel), std::make_pair(gw + 6, 0));
    // As high as the grid is wide, and as the merge button with the two
    // size buttons stacked under it.
    int32_t mw = 0, mh = 0, sw = 0, sh = 0;
    EXPECT_EQ(text(CellMerge_getDimensions(ac->cellMerge, &mw, &mh)), "");
    EXPECT_EQ(text(SizeGroup_getDimensions(ac->sizeGroup, &sw, &sh)), "");
    EXPECT_EQ(height(ac->panel), mh + sh > gw ? mh + sh : gw);
    AlignControls_destroy(ac);
  });
}

// Sizes are in 65536ths of an inch, and one inch is 25.4 tenths of a centimetre. Reading cannot
// simply truncate, since 2580 is 0.99994 tenths and must show 1. Writing does cut down: 25 tenths
// are 64503.9 and give 64503. A size read and written back may therefore change, as 65536 becomes
// 64503.
TEST_F(FormatControlsTest, CellSizesConvertBetweenInchesAndTenthsOfACentimetre) {
  struct Case {
    int32_t size;
    int32_t tenths;
  } cases[] = {
      {65536, 25},      // 1 inch shows 2.5 cm
      {0, 0},           {-65536, 0},
      {INT32_MAX, 300}, // held to 30 cm before it becomes unsigned
      {774064, 300},    // just below 30 cm
      {2580, 1},        // 0.1 cm
  };
  for (const Case &c : cases) EXPECT_EQ(CellDimensionsSlider_tenthsFromSize(c.size), c.tenths) << c.size;
  EXPECT_EQ(CellDimensionsSlider_sizeFromTenths(25), 64503);
  EXPECT_EQ(CellDimensionsSlider_sizeFromTenths(300), 774047);
  EXPECT_EQ(CellDimensionsSlider_sizeFromTenths(1000000), 774047);
}

TEST_F(FormatControlsTest, CellDimensionsShowAndWriteTheSelectedSize) {
  run([&] {
    CellDimensionsSlider *w = nullptr, *h = nullptr;
    EXPECT_EQ(text(CellDimensionsSlider_create(app, 0, nullptr)), "CellDimensionsSlider_create invalid params");
    ASSERT_EQ(text(CellDimensionsSlider_create(app, CellDimensionsSlider_Width, &w)), "");
    ASSERT_EQ(text(CellDimensionsSlider_create(app, CellDimensionsSlider_Height, &h)), "");
    // The width slider reads the column size and the height slider the row size, so different
    // values show that the two are not mixed up.
    doc.columnSize = 65536;
    doc.rowSize = INT32_MAX;
    EXPECT_EQ(text(CellDimensionsSlider_setSlider(w)), "");
    EXPECT_EQ(text(CellDimensionsSlider_setSlider(h)), "");
    int32_t v = 0;
    EXPECT_EQ(text(LabelSlider_getValue(w->labelSlider, &v)), "");
    EXPECT_EQ(v, 25);
    EXPECT_EQ(labelOf(w->labelSlider), "2.5cm");
    EXPECT_EQ(text(LabelSlider_getValue(h->labelSlider, &v)), "");
    EXPECT_EQ(v, 300);
    // Releasing or tapping writes; moving only changes the label.
    LabelSlider *s = w->labelSlider;
    // The size written comes from the tenths passed in, not from the size read earlier, so 25
    // gives 64503 although the column was 65536.
    s->dragEnd(s, 25, s->dragEndData);
    h->labelSlider->clicked(h->labelSlider, 300, h->labelSlider->clickedData);
    EXPECT_EQ(doc.table, (Lines{"column 64503", "row 774047"}));
    // A failing read is returned.
    doc.failQuery = 1;
    EXPECT_NE(text(CellDimensionsSlider_setSlider(w)), "");
    // Laid out with no room, the slider's track has no width to divide by.
    EXPECT_EQ(text(CellDimensionsSlider_setDimensions(w, 0, 0)), "");
    EXPECT_EQ(text(CellDimensionsSlider_setDimensions(w, 300, 60)), "");
    // The track is 20 narrower than its control, so a control laid out at width 0, as above,
    // leaves it no width at all.
    EXPECT_EQ(width(w->track), 300 - 20);
    EXPECT_EQ(text(CellDimensionsSlider_setPosition(nullptr, 0, 0)), "CellDimensionsSlider_setPosition invalid params");
    CellDimensionsSlider_destroy(w);
    CellDimensionsSlider_destroy(h);
  });
}

TEST_F(FormatControlsTest, ThicknessTablesLabelsAndDeclarations) {
  const char *labels[9] = {"0.25 pt", "0.5 pt", "0.75 pt", "1 pt", "1.5 pt", "2.25 pt", "3 pt", "4.5 pt", "6 pt"};
  for (int i = 0; i < 9; i++) {
    char label[32];
    LineThickness_label(LineThickness_rows[i].value, label, sizeof label);
    EXPECT_STREQ(label, labels[i]);
    // One point is 12700 units, so 2.25 pt must be 28575. Adding 0.5 makes the cast round instead
    // of truncate.
    EXPECT_EQ(LineThickness_rows[i].value, (int32_t)(12700 * atof(labels[i]) + 0.5));
  }
  // Room for the nine standard rows and one extra value. LineThickness_list is given no array
  // size, so the caller must provide all ten places. rows receives, for each value, the index of
  // the row whose picture it uses.
  int32_t values[10], rows[10];
  // 2 pt stands between 1.5 pt and 2.25 pt with the 2.25 pt picture.
  ASSERT_EQ(LineThickness_list(25400, values, rows), 10);
  // The five values from 0.25 pt to 1.5 pt fill places 0 to 4, so 2 pt takes place 5 and pushes
  // 2.25 pt to place 6.
  EXPECT_EQ(values[5], 25400);
  EXPECT_STREQ(LineThickness_rows[rows[5]].image, "lineThickness-225");
  EXPECT_EQ(values[6], 28575);
  // A standard value is not repeated; none gives the nine rows.
  EXPECT_EQ(LineThickness_list(12700, values, rows), 9);
  EXPECT_EQ(LineThickness_list(0, values, rows), 9);
  // Above 6 pt it comes last with the 6 pt picture.
  ASSERT_EQ(LineThickness_list(90000, values, rows), 10);
  EXPECT_EQ(values[9], 90000);
  EXPECT_STREQ(LineThickness_rows[rows[9]].image, "lineThickness-600");
  struct Case {
    int32_t value;
    const char *declaration;
  } cases[] = {
      {19050, "line-width:1.50pt"},
      {25400, "line-width:2.00pt"},
      {126987300, "line-width:9999.00pt"},
      {1000000000, "line-width:6.00pt"}, // does not fit: the largest row
      {INT32_MAX, "line-width:6.00pt"},
  };
  // 126987300 is exactly 9999 * 12700 and is written as it is. 1000000000 would be about 78740 pt
  // and is replaced by 6 pt, the largest row.
  for (const Case &c : cases) {
    char d[32];
    LineThickness_declaration(c.value, d, sizeof d);
    EXPECT_STREQ(d, c.declaration) << c.value;
  }
  // The line types' codes are each used once.
  std::vector<int> seen(11, 0);
  for (const LineTypeRow &r : LineType_rows) seen[r.code]++;
  EXPECT_EQ(seen, std::vector<int>(11, 1));
  // Row number and code are not the same thing: row 6 carries code 3. The selector has to
  // translate in both directions.
  EXPECT_EQ(LineType_rows[6].code, 3);
  EXPECT_STREQ(LineType_rows[6].image, "lineType-dashDotSys-tile");
}

TEST_F(FormatControlsTest, ThicknessSelectorFollowsTheSelection) {
  run([&] {
    // Set before the selector is created, because creation reads the width and already adds the 2
    // pt option expected below.
    doc.style["line-width"] = "25400";
    LineThicknessSelector *t = nullptr;
    ASSERT_EQ(text(LineThicknessSelector_create(app, &t)), "");
    EXPECT_EQ(t->spinner->userData, t);
    EXPECT_EQ(optionIds(t->spinner),
              (std::vector<int32_t>{3175, 6350, 9525, 12700, 19050, 25400, 28575, 38100, 57150, 76200}));
    EXPECT_EQ(text(LineThicknessSelector_setSpinner(t, 1)), "");
    EXPECT_EQ(currentId(t->spinner), 25400);
    // 1 pt is an option: selected without rebuilding.
    doc.style["line-width"] = "12700";
    EXPECT_EQ(text(LineThicknessSelector_setSpinner(t, 0)), "");
    // Still ten, because the 2 pt option added for the earlier width stays in the list.
    EXPECT_EQ(t->spinner->count, 10);
    EXPECT_EQ(currentId(t->spinner), 12700);
    // None rebuilds the nine rows and selects 1.5 pt.
    doc.style["line-width"] = "None";
    EXPECT_EQ(text(LineThicknessSelector_setSpinner(t, 0)), "");
    EXPECT_EQ(t->spinner->count, 9);
    EXPECT_EQ(currentId(t->spinner), 19050);
    // A hostile width is kept in range and written as the largest row.
    doc.style["line-width"] = "1000000000";
    EXPECT_EQ(text(LineThicknessSelector_setSpinner(t, 0)), "");
    // The option keeps the raw width as its id; only the declaration sent for it is limited to 6
    // pt.
    EXPECT_EQ(currentId(t->spinner), 1000000000);
    // Of the three reasons, Selected and Settled send a declaration and Highlight sends none, so
    // three calls leave two entries.
    t->spinner->callback(app, t->spinner, 1000000000, Spinner_ReasonSelected, t->spinner->userData);
    t->spinner->callback(app, t->spinner, 6350, Spinner_ReasonHighlight, t->spinner->userData);
    t->spinner->callback(app, t->spinner, 6350, Spinner_ReasonSettled, t->spinner->userData);
    EXPECT_EQ(doc.sent, (Lines{"line-width:6.00pt", "line-width:0.50pt"}));
    EXPECT_EQ(t->thickness, 6350);
    LineThicknessSelector_destroy(t);
  });
}

TEST_F(FormatControlsTest, LineTypeAndCappingSelectors) {
  run([&] {
    LineTypeSelector *t = nullptr;
    LineCappingSelector *c = nullptr;
    ASSERT_EQ(text(LineTypeSelector_create(app, &t)), "");
    ASSERT_EQ(text(LineCappingSelector_create(app, &c)), "");
    EXPECT_EQ(t->spinner->userData, t);
    EXPECT_EQ(c->startSpinner->userData, c);
    // A missing property selects nothing; a code no row has selects solid.
    int32_t before = t->spinner->current;
    EXPECT_EQ(text(LineTypeSelector_setSpinner(t, 1)), "");
    EXPECT_EQ(t->spinner->current, before);
    struct Case {
      const char *value;
      int32_t row;
    } cases[] = {{"3", 6}, {"10", 10}, {"none", 0}, {"77", 0}, {"99999999999999", 0}};
    // The ids compared are rows, not codes: code 3 selects row 6. The last value does not fit in
    // 32 bits and must end at row 0 like the unknown 77.
    for (const Case &k : cases) {
      doc.style["line-type"] = k.value;
      EXPECT_EQ(text(LineTypeSelector_setSpinner(t, 1)), "");
      EXPECT_EQ(currentId(t->spinner), k.row) << k.value;
    }
    // The reverse of the first case above: choosing row 6 sends its code, 3.
    t->spinner->callback(app, t->spinner, 6, Spinner_ReasonSelected, t->spinner->userData);
    EXPECT_EQ(doc.sent, (Lines{"line-type:3"}));
    // Caps: the middle options, nothing read and nothing sent.
    doc.asked.clear();
    EXPECT_EQ(text(LineCappingSelector_setSpinners(c, 1)), "");
    EXPECT_EQ(currentId(c->startSpinner), 3);
    EXPECT_EQ(currentId(c->endSpinner), 9);
    c->endSpinner->callback(app, c->endSpinner, 7, Spinner_ReasonSelected, c->endSpinner->userData);
    EXPECT_TRUE(doc.asked.empty());
    // The one entry is the line type sent earlier, so choosing a cap has added nothing.
    EXPECT_EQ(doc.sent.size(), 1u);
    EXPECT_EQ(text(LineCappingSelector_setDimensions(c, 400, 100)), "");
    // The end spinner begins at half of the width of 400.
    EXPECT_EQ(position(c->endSpinner->panel).first, 200);
    LineTypeSelector_destroy(t);
    LineCappingSelector_destroy(c);
  });
}

} // namespace
