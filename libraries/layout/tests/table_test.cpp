// Tables in flow layout: grids, column widths, row heights and cell boxes
// of documents made with the model's constructors, laid out with the
// installed Liberation fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_table.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

class Table : public FlowTest {};

// A table builder over FlowDoc.
struct T {
  FlowDoc &b;
  // A group with the declarations and the display value (the style sheets
  // read table displays as blocks of their own context).
  Edr_Obj group(Edr_Obj parent, int32_t display, const std::string &css) {
    return b.displayBlock(parent, display, css.c_str());
  }
  Edr_Obj table(Edr_Obj parent, const std::string &css = "") {
    return group(parent, Edr_StyleV_Table, css);
  }
  Edr_Obj row(Edr_Obj table, const std::string &css = "") {
    return group(table, Edr_StyleV_TableRow, css);
  }
  Edr_Obj cell(Edr_Obj row, const char *text, const std::string &css = "", int colSpan = 1,
               int rowSpan = 1) {
    Edr_Obj c = group(row, Edr_StyleV_TableCell, css);
    if (colSpan != 1) b.number(c, Edr_StyleP_KeldaTableColSpan, colSpan);
    if (rowSpan != 1) b.number(c, Edr_StyleP_KeldaTableRowSpan, rowSpan);
    if (text != nullptr) b.text(c, text);
    return c;
  }
};

// The golden tables: one section per table, each dumped as laid out.
TEST_F(Table, GoldenTables) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    const char *page = "width:6in; height:9in; font-family:Liberation Sans; font-size:12pt";
    const char *line = "border:1pt solid #000000";
    // Row and column spans.
    Edr_Obj s = b.section(page);
    Edr_Obj tb = t.table(s, line);
    Edr_Obj r = t.row(tb);
    t.cell(r, "spans two columns", line, 2);
    t.cell(r, "spans three rows and is tall enough to need more than they have", line, 1, 3);
    r = t.row(tb);
    t.cell(r, "a", line);
    t.cell(r, "b", line);
    r = t.row(tb);
    t.cell(r, "c", line, 1, 2);
    t.cell(r, "d", line);
    r = t.row(tb);
    t.cell(r, "e", line);
    t.cell(r, "f", line);
    // Percentages: 60 % and 60 % give 60 % and 40 %.
    s = b.section(page);
    tb = t.table(s, "width:5in;" + std::string(line));
    r = t.row(tb);
    t.cell(r, "sixty", "width:60%;" + std::string(line));
    t.cell(r, "sixty too", "width:60%;" + std::string(line));
    // Fixed layout: the second row does not change the columns.
    s = b.section(page);
    tb = t.table(s, "table-layout:fixed; width:4in;" + std::string(line));
    r = t.row(tb);
    t.cell(r, "one inch", "width:1in;" + std::string(line));
    t.cell(r, "the rest", line);
    r = t.row(tb);
    t.cell(r, "a much longer second-row text that wraps", "width:3in;" + std::string(line));
    t.cell(r, "x", line);
    // Auto columns growing in proportion to their room, and a spanning
    // cell raising the minimums of the columns it spans.
    s = b.section("width:3in; height:9in; font-family:Liberation Sans; font-size:12pt");
    tb = t.table(s, line);
    r = t.row(tb);
    t.cell(r, "short words here", line);
    t.cell(r, "a few more words in this column than the other", line);
    r = t.row(tb);
    t.cell(r, "Supercalifragilisticexpialidocious", line, 2);
    // A nested table, a caption on top and one at the bottom.
    s = b.section(page);
    tb = t.table(s, line);
    Edr_Obj cap = t.group(tb, Edr_StyleV_TableCaption, "");
    b.text(cap, "Caption on top");
    r = t.row(tb);
    Edr_Obj outer = t.cell(r, nullptr, line);
    b.para(outer, nullptr, "outer");
    Edr_Obj inner = t.table(outer, "border:2pt solid #ff0000");
    Edr_Obj ir = t.row(inner);
    t.cell(ir, "in 1", line);
    t.cell(ir, "in 2", line);
    t.cell(r, "beside", line);
    tb = t.table(s, line);
    cap = t.group(tb, Edr_StyleV_TableCaption, "vertical-align:bottom");
    b.text(cap, "Caption below");
    r = t.row(tb);
    t.cell(r, "body", line);
    // Right to left, and Height 4 in with an explicit row.
    s = b.section(page);
    tb = t.table(s, "direction:rtl;" + std::string(line));
    r = t.row(tb);
    t.cell(r, "first", line);
    t.cell(r, "second", line);
    t.cell(r, "third", line);
    tb = t.table(s, "height:4in;" + std::string(line));
    r = t.row(tb);
    t.cell(r, "explicit 1 in", "height:1in;" + std::string(line));
    r = t.row(tb);
    t.cell(r, "auto", line);
    r = t.row(tb);
    t.cell(r, "auto", line);
    // Middle and Baseline cells beside a tall one, and an empty table.
    s = b.section(page);
    tb = t.table(s, line);
    r = t.row(tb);
    t.cell(r, "tall cell with enough words to wrap over several lines in its narrow column",
           "width:1in;" + std::string(line));
    t.cell(r, "middle", "vertical-align:middle;" + std::string(line));
    t.cell(r, "baseline", "vertical-align:baseline;" + std::string(line));
    t.cell(r, "bottom", "vertical-align:bottom;" + std::string(line));
    t.table(s, line);
    b.para(s, nullptr, "After the empty table.");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::string dump = FlowDump_pages(doc);
    FlowDraw_pagesIfAsked(ctx, doc, "golden");
    std::string path = std::string(KELDA_SOURCE_DIR) + "/libraries/layout/tests/data/golden_tables.txt";
    if (getenv("KELDA_UPDATE_GOLDEN") != nullptr) std::ofstream(path) << dump;
    std::ifstream in(path);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(dump, want.str());
  });
}

// Runs fn on a layout state of its own over an 8-inch bottomless area,
// with the style of object under the section's.
void withState(Kelda_Context *ctx, Edr *doc, Edr_Obj section, Edr_Obj object,
               const std::function<void(Layout_State *, Edr_Style_Context *)> &fn) {
  Edr_readLockDocument(doc);
  int changed = 0;
  Edr_StyleSheets_lock(doc, &changed);
  Layout_Context *lc = Edr_getLayoutContext(doc);
  EXPECT_EQ(Layout_openDoc(lc, doc), 0);
  Edr_Style_Context *sectionStyle = nullptr, *style = nullptr;
  EXPECT_EQ(Edr_Style_Context_create(doc, &sectionStyle, nullptr, section), 0);
  EXPECT_EQ(Edr_Style_Context_create(doc, &style, sectionStyle, object), 0);
  Layout_State *s = Layout_State_createFirstState(doc);
  s->ctx = ctx;
  s->layoutContext = lc;
  s->processBlock = Layout_processBlockOriginal;
  s->area = BoundingBox{0, (int32_t)0x80000000, 8 * 65536, 0};
  s->positionedBox = s->area;
  s->containingWidth = 8 * 65536;
  fn(s, style);
  Layout_Counter_pop(s);
  Layout_State_destroy(s);
  Edr_Style_Context_destroy(style);
  Edr_Style_Context_destroy(sectionStyle);
  Layout_closeDoc(lc);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockDocument(doc);
}

struct Measured {
  int32_t rows = 0, columns = 0, minimum = 0, maximum = 0;
  std::vector<int32_t> widths;
};

Measured measure(Kelda_Context *ctx, Edr *doc, Edr_Obj section, Edr_Obj table, int32_t area) {
  Measured m;
  m.widths.assign(8, 0);
  withState(ctx, doc, section, table, [&](Layout_State *s, Edr_Style_Context *style) {
    EXPECT_EQ(Layout_Table_measure(s, table, style, area, &m.rows, &m.columns, &m.minimum,
                                   &m.maximum, m.widths.data(), 8),
              0);
  });
  return m;
}

const int32_t In = 65536;

TEST_F(Table, GridsAndColumnWidths) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("font-family:Liberation Sans; font-size:12pt");
    // 60 % and 60 %: the second column keeps what is left, 40 %.
    Edr_Obj sixty = t.table(s);
    Edr_Obj r = t.row(sixty);
    t.cell(r, "a", "width:60%");
    t.cell(r, "b", "width:60%");
    Measured m = measure(ctx, doc, s, sixty, 5 * In);
    EXPECT_EQ(m.columns, 2);
    EXPECT_NEAR(m.widths[0], 3 * In, 2);
    EXPECT_NEAR(m.widths[1], 2 * In, 2);
    // Width 50 % of 6 inches: the columns share 3 inches.
    Edr_Obj half = t.table(s, "width:50%; border:1pt solid #000000");
    r = t.row(half);
    t.cell(r, "a");
    t.cell(r, "b");
    m = measure(ctx, doc, s, half, 6 * In);
    EXPECT_NEAR(m.widths[0] + m.widths[1] + 2 * FlowPt(1), 3 * In, 2);
    // A row span makes the next row's first cell land in column 1; spans
    // of a million are capped at 1,000 columns and 65,534 rows.
    Edr_Obj spans = t.table(s);
    r = t.row(spans);
    t.cell(r, "a", "", 1, 2);
    t.cell(r, "b");
    r = t.row(spans);
    t.cell(r, "c", "width:1in");
    m = measure(ctx, doc, s, spans, 6 * In);
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.columns, 2);
    EXPECT_GE(m.widths[1], In);
    Edr_Obj huge = t.table(s);
    r = t.row(huge);
    t.cell(r, "wide", "", 1000000, 1000000);
    t.cell(r, "beyond");
    m = measure(ctx, doc, s, huge, 6 * In);
    EXPECT_EQ(m.columns, 1000);
    EXPECT_EQ(m.rows, 65534);
    // Spans given as lengths: 2.0 inches counts as 2; a negative as 1.
    Edr_Obj lengths = t.table(s);
    r = t.row(lengths);
    Edr_Obj c = t.cell(r, "two");
    b.length(c, Edr_StyleP_KeldaTableColSpan, 2 * In);
    c = t.cell(r, "one");
    b.number(c, Edr_StyleP_KeldaTableColSpan, -4);
    m = measure(ctx, doc, s, lengths, 6 * In);
    EXPECT_EQ(m.columns, 3);
    // Fixed layout: a wider second row leaves the columns alone.
    Edr_Obj fixed = t.table(s, "table-layout:fixed; width:4in");
    r = t.row(fixed);
    t.cell(r, "a", "width:1in");
    t.cell(r, "b");
    r = t.row(fixed);
    t.cell(r, "a much longer text", "width:3in");
    m = measure(ctx, doc, s, fixed, 6 * In);
    EXPECT_NEAR(m.widths[0], In, 2);
    EXPECT_NEAR(m.widths[1], 3 * In, 2);
    // Auto columns with maximums of about 1 and 3 inches in a 2-inch area
    // grow from their minimums toward their maximums in proportion.
    Edr_Obj grow = t.table(s);
    r = t.row(grow);
    t.cell(r, "aaaa aaaa aaaa aaaa aaaa");
    t.cell(r, "bbbb bbbb bbbb bbbb bbbb bbbb bbbb bbbb bbbb bbbb bbbb bbbb bbbb bbbb bbbb");
    m = measure(ctx, doc, s, grow, 2 * In);
    EXPECT_NEAR(m.widths[0] + m.widths[1], 2 * In, 2);
    EXPECT_GT(m.widths[1], 2 * m.widths[0]);
    // No columns: nothing to lay out.
    Edr_Obj empty = t.table(s);
    m = measure(ctx, doc, s, empty, 6 * In);
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.columns, 0);
  });
}

TEST_F(Table, MinimumAndMaximumWidths) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("font-family:Liberation Sans; font-size:12pt");
    auto widths = [&](Edr_Obj block) {
      std::pair<int32_t, int32_t> out;
      withState(ctx, doc, s, block, [&](Layout_State *st, Edr_Style_Context *style) {
        EXPECT_EQ(Layout_ObjData_getMinMaxWidths(st, block, style, &out.first, &out.second), 0);
      });
      return out;
    };
    auto longWord = widths(b.para(s, nullptr, "defghi"));
    auto both = widths(b.para(s, nullptr, "abc defghi"));
    auto nowrap = widths(b.para(s, "white-space:nowrap", "abc defghi"));
    ASSERT_GT(longWord.first, 0);
    // Normal white space: the longest word and the whole text.
    EXPECT_EQ(both.first, longWord.first);
    EXPECT_GT(both.second, longWord.second);
    // Nowrap: both are the whole text.
    EXPECT_EQ(nowrap.first, both.second);
    EXPECT_EQ(nowrap.second, both.second);
    // Nowrap in a cell of a fixed width: the longest word again, raised to
    // the cell's width.
    Edr_Obj tb = t.table(s);
    Edr_Obj cell = t.cell(t.row(tb), "abc defghi", "white-space:nowrap; width:0.1in");
    EXPECT_EQ(widths(cell).first, longWord.first);
    cell = t.cell(t.row(tb), "abc defghi", "white-space:nowrap; width:2in");
    EXPECT_EQ(widths(cell).first, 2 * In);
    // A block of 2 inches that hides its overflow counts 2 inches.
    Edr_Obj outer = b.block(s);
    b.para(outer, "width:2in; overflow:hidden", "a very long text that would be much wider than two inches");
    EXPECT_EQ(widths(outer), std::make_pair(2 * In, 2 * In));
    // Two texts with no white space at their seam form one word.
    Edr_Obj seam = b.block(s);
    b.text(b.span(seam), "abc");
    b.text(b.span(seam), "defghi");
    auto joined = widths(seam);
    EXPECT_GT(joined.first, longWord.first);
    EXPECT_NEAR(joined.first, joined.second, 2);
    // Only white space adds nothing; trailing white space does not widen.
    EXPECT_EQ(widths(b.para(s, nullptr, "   ")), std::make_pair(0, 0));
    EXPECT_EQ(widths(b.para(s, nullptr, "defghi   ")), longWord);
    // An absolute block adds nothing; a nested table its own widths, with
    // a line break before and after.
    Edr_Obj abs = b.block(s);
    b.para(abs, "position:absolute", "a very long absolutely positioned text");
    b.text(abs, "defghi");
    EXPECT_EQ(widths(abs), longWord);
    Edr_Obj nest = b.block(s);
    b.text(nest, "defghi");
    Edr_Obj inner = t.table(nest, "width:3in");
    t.cell(t.row(inner), "x");
    b.text(nest, "defghi");
    EXPECT_EQ(widths(nest), std::make_pair(3 * In, 3 * In));
  });
}

// Length lists: growth, single- and multi-column constraints and how the
// constraints of spanning cells are spread.
TEST(TableLengthList, ConstraintsAreKeptAndSpreadOverTheirColumns) {
  Layout_LengthList *l = Layout_LengthList_create();
  ASSERT_NE(l, nullptr);
  // Growth: exactly to the index asked for, never below one entry; the
  // count is not changed.
  EXPECT_EQ(Layout_LengthList_ensureSafeIndex(l, 0), 0);
  EXPECT_EQ(l->capacity, 1);
  EXPECT_EQ(Layout_LengthList_ensureSafeIndex(l, 4), 0);
  EXPECT_EQ(l->capacity, 5);
  EXPECT_EQ(Layout_LengthList_ensureSafeIndex(l, 2), 0);
  EXPECT_EQ(l->capacity, 5);
  EXPECT_EQ(l->count, 0);
  // One column: the wider width and the latest percentage; a cancelled
  // fixed width (-1) stays cancelled.
  EXPECT_EQ(Layout_LengthList_addConstraint(l, 3, 10, 1, 1), 0);
  EXPECT_EQ(Layout_LengthList_addConstraint(l, 2, 20, 1, 1), 0);
  EXPECT_EQ(l->count, 2);
  EXPECT_EQ(l->entries[1].value, 3);
  EXPECT_EQ(l->entries[1].percent, 20);
  l->entries[0].value = -1;
  EXPECT_EQ(Layout_LengthList_addConstraint(l, 9, 0, 0, 1), 0);
  EXPECT_EQ(l->entries[0].value, -1);
  // Several columns: kept at the last one, narrowest first, one per span.
  EXPECT_EQ(Layout_LengthList_addConstraint(l, 5, 0, 0, 3), 0);
  EXPECT_EQ(Layout_LengthList_addConstraint(l, 4, 30, 1, 2), 0);
  EXPECT_EQ(Layout_LengthList_addConstraint(l, 7, 10, 0, 3), 0);
  EXPECT_EQ(l->count, 3);
  const Layout_LengthConstraint *c = l->entries[2].constraints;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->span, 2);
  ASSERT_NE(c->next, nullptr);
  EXPECT_EQ(c->next->span, 3);
  EXPECT_EQ(c->next->width, 7);
  EXPECT_EQ(c->next->percent, 10);
  EXPECT_EQ(c->next->next, nullptr);
  Layout_LengthList_deleteConstraints(l);
  EXPECT_EQ(l->entries[2].constraints, nullptr);
  Layout_LengthList_destroy(l);
  Layout_LengthList_destroy(nullptr);

  // Spreading over three columns: minimums, maximums, fixed widths before
  // and the constraint (minimum list, width, percent) spanning them all.
  struct Case {
    const char *what;
    std::vector<int32_t> mins, maxes, fixed;
    int32_t width, percent;
    std::vector<int32_t> wantMins, wantPercents;
  } cases[] = {
      // 4 more than the 6 the columns have, by their preferred widths 2:4:6
      // (truncated to 0, 1, 2); the 1 left over goes to the first column.
      {"proportional", {1, 2, 3}, {2, 4, 6}, {0, 0, 0}, 10, 0, {2, 3, 5}, {0, 0, 0}},
      // The maximums follow the minimums the spreading raised.
      {"maximums", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 9, 0, {3, 3, 3}, {0, 0, 0}},
      // An empty column takes the whole excess.
      {"empty", {0, 2, 3}, {0, 4, 6}, {0, 0, 0}, 9, 0, {4, 2, 3}, {0, 0, 0}},
      // Empty columns (a fixed width counts as the first's) share the
      // excess; what they leave goes to the first column.
      {"fixed and empty", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 9, 0, {1, 4, 4}, {0, 0, 0}},
      // The percentage goes to the columns by their preferred widths.
      {"percent", {1, 1, 1}, {1, 1, 2}, {0, 0, 0}, 0, 40, {1, 1, 1}, {10, 10, 20}},
  };
  for (const Case &k : cases) {
    Layout_LengthList *lists[3] = {Layout_LengthList_create(), Layout_LengthList_create(),
                                   Layout_LengthList_create()};
    const std::vector<int32_t> *values[3] = {&k.mins, &k.maxes, &k.fixed};
    for (int i = 0; i < 3; i++)
      for (int32_t col = 0; col < 3; col++)
        ASSERT_EQ(Layout_LengthList_addConstraint(lists[i], (*values[i])[col], 0, col, 1), 0);
    ASSERT_EQ(Layout_LengthList_addConstraint(lists[0], k.width, k.percent, 0, 3), 0);
    Layout_LengthList_processConstraints(lists[0], lists[1], lists[2]);
    for (int32_t col = 0; col < 3; col++) {
      EXPECT_EQ(lists[0]->entries[col].value, k.wantMins[col]) << k.what << " column " << col;
      EXPECT_EQ(lists[0]->entries[col].percent, k.wantPercents[col]) << k.what << " column " << col;
    }
    if (std::string(k.what) == "maximums") {
      for (int32_t col = 0; col < 3; col++) EXPECT_EQ(lists[1]->entries[col].value, 3) << col;
    }
    EXPECT_EQ(lists[0]->entries[2].constraints, nullptr) << k.what;
    for (Layout_LengthList *l : lists) Layout_LengthList_destroy(l);
  }
}

// The running widths: a word ends at a break unless white space is nowrap
// outside a fixed cell; margins count in both widths.
TEST(TableWidthsState, BreaksAndMargins) {
  struct {
    int32_t whiteSpace;
    int fixedCell;
    int32_t wantMinimum;
  } cases[] = {{Edr_StyleV_Normal, 0, 3}, {Edr_StyleV_Nowrap, 0, 5}, {Edr_StyleV_Nowrap, 1, 3}};
  for (auto &k : cases) {
    WidthsState w = {};
    w.whiteSpace = k.whiteSpace;
    w.fixedCell = k.fixedCell;
    WidthsState_alterMargin(&w, 1);
    WidthsState_continueWord(&w, 2);
    WidthsState_continueLine(&w, 2);
    WidthsState_allowBreak(&w);
    WidthsState_continueWord(&w, 2);
    WidthsState_continueLine(&w, 2);
    EXPECT_EQ(w.minimum, k.wantMinimum) << k.whiteSpace << " " << k.fixedCell;
    EXPECT_EQ(w.maximum, 5);
    WidthsState_forceBreak(&w);
    EXPECT_EQ(w.word + w.line, 0);
  }
}

// What a cell's content sees of its table and of itself while it is laid
// out: the table's data with its column widths, and the cell's own data.
struct CellSight {
  Edr_Obj table = nullptr, cell = nullptr;
  int32_t columns = -1, firstWidth = -1;
};
CellSight cellSight;
int spyBlock(Layout_State **state, Edr_Style_Context *style, Edr_Obj object, Margin *margin) {
  Layout_TableData *t = Layout_getTableData(*state);
  Layout_CellData *c = Layout_getCellData(*state);
  if (t != nullptr && c != nullptr && cellSight.cell == nullptr) {
    cellSight.table = t->table;
    cellSight.cell = c->cell;
    if (t->columnWidths != nullptr) {
      cellSight.columns = t->columnWidths->count;
      cellSight.firstWidth = t->columnWidths->entries[0].value;
    }
  }
  return Layout_processBlockOriginal(state, style, object, margin);
}

// The stages of a table under their own names keep what they find on the
// table's objects; the results agree with one pass of the engine.
TEST_F(Table, TheStagesKeepTheirResultsOnTheTable) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("font-family:Liberation Sans; font-size:12pt");
    Edr_Obj tb = t.table(s, "border:1pt solid #000000");
    Edr_Obj r0 = t.row(tb);
    Edr_Obj spanning = t.cell(r0, "a", "", 1, 2);
    t.cell(r0, "bb bbbb", "height:1in");
    Edr_Obj r1 = t.row(tb);
    Edr_Obj moved = t.cell(r1, "c");
    Measured m = measure(ctx, doc, s, tb, 5 * In);
    withState(ctx, doc, s, tb, [&](Layout_State *st, Edr_Style_Context *style) {
      // The grid: counts on the table, places on the cells; a row span
      // moves the next row's first cell to column 1.
      ASSERT_EQ(Elt_buildBasicTable(st, tb, style), 0);
      auto data = [&](Edr_Obj o) { return (Layout_ObjData *)Edr_getObjectLayoutData(doc, o); };
      ASSERT_NE(data(tb), nullptr);
      EXPECT_EQ(data(tb)->row, 2);
      EXPECT_EQ(data(tb)->column, 2);
      EXPECT_EQ(data(tb)->widths, nullptr);
      ASSERT_NE(data(moved), nullptr);
      EXPECT_EQ(data(moved)->row, 1);
      EXPECT_EQ(data(moved)->column, 1);
      EXPECT_EQ(data(spanning)->rowSpan, 2);
      // The constraints: one entry per column, the table's widths those of
      // the engine; the preprocessing keeps them.
      ASSERT_EQ(Edr_Layout_Table_preprocessTable(st, tb, style), 0);
      Layout_LengthList *minimum = data(tb)->minimum;
      ASSERT_NE(minimum, nullptr);
      EXPECT_EQ(minimum->count, 2);
      EXPECT_EQ(data(tb)->minimumWidth, m.minimum);
      EXPECT_EQ(data(tb)->maximumWidth, m.maximum);
      ASSERT_EQ(Edr_Layout_Table_preprocessTable(st, tb, style), 0);
      EXPECT_EQ(data(tb)->minimum, minimum) << "cached";
      ASSERT_EQ(Elt_calculateTableWidths(st, tb, style), 0);
      EXPECT_NE(data(tb)->minimum, nullptr);
      // Fitting into 5 inches.
      Layout_LengthList *cols = Layout_LengthList_create(), *rows = Layout_LengthList_create(),
                        *explicitRows = Layout_LengthList_create();
      BoundingBox area = {0, (int32_t)0x80000000, 5 * In, 0};
      int32_t width = 0;
      ASSERT_EQ(Elt_fitTableWidths(st, tb, style, &area, cols, &width), 0);
      ASSERT_EQ(cols->count, 2);
      EXPECT_EQ(cols->entries[0].value, m.widths[0]);
      EXPECT_EQ(cols->entries[1].value, m.widths[1]);
      // Rows: the explicit inch, and a table height of borders and rows.
      int32_t height = 0, rowCount = 0;
      Layout_State *at = st;
      cellSight = CellSight{};
      st->processBlock = spyBlock;
      ASSERT_EQ(Elt_calculateTableHeights(&at, tb, style, cols, explicitRows, rows, &height, &rowCount), 0);
      st->processBlock = Layout_processBlockOriginal;
      EXPECT_EQ(cellSight.table, tb);
      EXPECT_EQ(cellSight.cell, spanning) << "the first cell";
      EXPECT_EQ(cellSight.columns, 2);
      EXPECT_EQ(cellSight.firstWidth, m.widths[0]);
      EXPECT_EQ(Layout_getTableData(st), nullptr) << "only while a cell is laid out";
      EXPECT_EQ(Layout_getCellData(st), nullptr);
      EXPECT_EQ(rowCount, 2);
      EXPECT_EQ(explicitRows->entries[0].value, In);
      EXPECT_GE(rows->entries[0].value, In);
      EXPECT_GT(height, rows->entries[0].value + rows->entries[1].value);
      // Laid out at the top of an area of its own: as wide as fitted, as
      // high as its rows.
      Packer *packer = nullptr;
      BoundingBox page = {0, -10 * In, 5 * In, 0};
      ASSERT_EQ(Packer_create(&page, &packer), 0);
      st->packer = packer;
      st->list = Edr_Layout_List_create();
      BoundingBox result = {};
      ASSERT_EQ(Edr_Layout_Table_layoutTable(&at, tb, style, &page, &result), 0);
      EXPECT_EQ(result.x1 - result.x0, width);
      EXPECT_EQ(result.y1, 0);
      EXPECT_EQ(result.y1 - result.y0, height);
      EXPECT_TRUE(Edr_Layout_List_hasContent(st->list));
      Edr_Layout_List_destroyContent(st->list);
      Edr_Layout_List_destroy(st->list);
      st->list = nullptr;
      st->packer = nullptr;
      Packer_destroy(packer);
      for (Layout_LengthList *l : {cols, rows, explicitRows}) Layout_LengthList_destroy(l);
      // A cell's widths stored on it.
      ASSERT_EQ(Layout_ObjData_setMinMaxWidths(st, moved, style), 0);
      EXPECT_GT(data(moved)->maximumWidth, 0);
      // Dropping the cache removes the data of every group of the table.
      Elt_dropCache(st, tb);
      EXPECT_EQ(data(tb), nullptr);
      EXPECT_EQ(data(moved), nullptr);
      EXPECT_EQ(data(r1), nullptr);
    });
  });
}

// The text of each page, one string per page.
std::vector<std::string> pageTexts(Edr *doc) {
  std::vector<std::string> out;
  std::string all = FlowDump_text(doc);
  size_t pos = 0, next;
  while ((next = all.find("\n--\n", pos)) != std::string::npos) {
    out.push_back(all.substr(pos, next - pos));
    pos = next + 4;
  }
  return out;
}

TEST_F(Table, RowsContinueOnTheNextPage) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("width:4in; height:2in; font-family:Liberation Sans; font-size:12pt");
    b.para(s, nullptr, "Above.");
    Edr_Obj tb = t.table(s, "border:1pt solid #000000");
    for (int i = 0; i < 12; i++) {
      Edr_Obj r = t.row(tb);
      std::string n = std::to_string(i);
      t.cell(r, ("r" + n + "a").c_str(), "border:1pt solid #000000");
      t.cell(r, ("r" + n + "b" + (i == 5 ? " with more words that wrap over lines" : "")).c_str(),
             "width:1in; border:1pt solid #000000");
      t.cell(r, ("r" + n + "c").c_str(), "border:1pt solid #000000");
    }
    b.para(s, nullptr, "Below.");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "pages");
    std::vector<std::string> texts = pageTexts(doc);
    ASSERT_GE(texts.size(), 3u);
    // Every row has its three cells on one page, and rows keep their order.
    int last = -1;
    for (int i = 0; i < 12; i++) {
      std::string n = "r" + std::to_string(i);
      int page = -1;
      for (size_t p = 0; p < texts.size(); p++)
        if (texts[p].find(n + "a") != std::string::npos) page = (int)p;
      ASSERT_GE(page, 0) << n;
      EXPECT_NE(texts[page].find(n + "b"), std::string::npos) << n;
      EXPECT_NE(texts[page].find(n + "c"), std::string::npos) << n;
      EXPECT_GE(page, last);
      last = page;
    }
    EXPECT_NE(texts.back().find("Below."), std::string::npos);
    // Each page holds a part of the table with its own box within the page.
    for (int32_t i = 0; i + 1 < (int32_t)texts.size(); i++) {
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, i, Edr_Layout_Lock_Read), 0);
      int boxes = 0;
      for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
        if (c->kind != Layout_Container_Objects) continue;
        for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
          if (o->kind == LayoutObject_Box && o->source == tb) {
            boxes++;
            EXPECT_GE(o->box.y0 + o->dy, -2 * In) << i;
          }
      }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
      EXPECT_EQ(boxes, 1) << i;
    }
  });
}

TEST_F(Table, ARowTallerThanAPageIsSplit) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("width:4in; height:2in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj tb = t.table(s, "border:1pt solid #000000");
    Edr_Obj r = t.row(tb);
    Edr_Obj tall = t.cell(r, nullptr, "border:1pt solid #000000");
    for (int i = 0; i < 30; i++) b.para(tall, nullptr, ("line" + std::to_string(i)).c_str());
    t.cell(r, "beside", "border:1pt solid #000000");
    b.para(s, nullptr, "After.");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "split");
    std::vector<std::string> texts = pageTexts(doc);
    ASSERT_GE(texts.size(), 3u);
    // Every line once, in order, and nothing below a page's bottom.
    std::string all;
    for (const std::string &p : texts) all += p + "\n";
    size_t at = 0;
    for (int i = 0; i < 30; i++) {
      std::string line = "line" + std::to_string(i) + "\n";
      size_t found = all.find(line, at);
      ASSERT_NE(found, std::string::npos) << i;
      EXPECT_EQ(all.find(line, found + 1), std::string::npos) << i;
      at = found;
    }
    EXPECT_NE(texts.back().find("After."), std::string::npos);
    int32_t count = 0;
    Edr_Layout_countPages(doc, &count);
    for (int32_t i = 0; i < count; i++) {
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, i, Edr_Layout_Lock_Read), 0);
      for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
        if (c->kind != Layout_Container_Objects) continue;
        for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
          EXPECT_GE(o->box.y0 + o->dy, -2 * In - 2) << i;
      }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    }
  });
}

// A run of rows held together by a cell spanning them, taller than a page:
// split like a single row, every line once and in order, nothing below a
// page's bottom, the cells of the later row where their row continues.
TEST_F(Table, ARunOfSpannedRowsTallerThanAPageIsSplit) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("width:4in; height:2in; font-family:Liberation Sans; font-size:12pt");
    b.para(s, nullptr, "Above.");
    Edr_Obj tb = t.table(s, "border:1pt solid #000000");
    Edr_Obj r1 = t.row(tb);
    Edr_Obj tall = t.cell(r1, nullptr, "border:1pt solid #000000", 1, 3);
    for (int i = 0; i < 30; i++) b.para(tall, nullptr, ("line" + std::to_string(i)).c_str());
    t.cell(r1, "first", "border:1pt solid #000000");
    t.cell(t.row(tb), "second", "border:1pt solid #000000");
    Edr_Obj third = t.cell(t.row(tb), nullptr, "border:1pt solid #000000");
    for (int i = 0; i < 12; i++) b.para(third, nullptr, ("third" + std::to_string(i)).c_str());
    b.para(s, nullptr, "After.");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "spanned");
    std::vector<std::string> texts = pageTexts(doc);
    ASSERT_GE(texts.size(), 3u);
    std::string all;
    for (const std::string &p : texts) all += p + "\n";
    std::vector<std::string> want = {"Above.", "first", "second"};
    for (int i = 0; i < 30; i++) want.push_back("line" + std::to_string(i));
    for (int i = 0; i < 12; i++) want.push_back("third" + std::to_string(i));
    want.push_back("After.");
    size_t lineAt = 0;
    for (const std::string &w : want) {
      size_t found = all.find(w + "\n");
      ASSERT_NE(found, std::string::npos) << w;
      EXPECT_EQ(all.find(w + "\n", found + 1), std::string::npos) << w;
      if (w.rfind("line", 0) == 0 || w.rfind("third", 0) == 0) {
        if (w == "third0") lineAt = 0; // the two cells run side by side
        EXPECT_GE(found, lineAt) << w;
        lineAt = found;
      }
    }
    EXPECT_NE(texts.back().find("After."), std::string::npos);
    int32_t count = 0;
    Edr_Layout_countPages(doc, &count);
    for (int32_t i = 0; i < count; i++) {
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, i, Edr_Layout_Lock_Read), 0);
      for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
        if (c->kind != Layout_Container_Objects) continue;
        for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
          EXPECT_GE(o->box.y0 + o->dy, -2 * In - 2) << i;
      }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    }
  });
}

// A table after other content whose first run of rows (held together by a
// row span) does not fit below it moves whole to the next page, one that
// fits starts below the content, and one at a page's top stays there; in
// each the rows continue over the pages. Every page comes out as it does
// when the table has a height of its own too small to share out (which
// settles the heights from all its cells before the first run is placed).
TEST_F(Table, TablesAfterContentPlaceTheirFirstRowsAsWhenAllCellsAreSettledFirst) {
  const struct {
    int above; // lines of text before the table
    bool moves;
  } cases[] = {{7, true}, {2, false}, {0, false}};
  for (const auto &k : cases) {
    std::string dumps[2];
    for (int road = 0; road < 2; road++) {
      withFlowDoc([&](Edr *&doc, Edr_Obj root) {
        FlowDoc b(doc, root);
        T t{b};
        Edr_Obj s = b.section("width:4in; height:2in; font-family:Liberation Sans; font-size:12pt");
        for (int i = 0; i < k.above; i++) b.para(s, nullptr, ("above" + std::to_string(i)).c_str());
        const std::string line = "border:1pt solid #000000";
        Edr_Obj tb = t.table(s, line + (road == 1 ? "; height:1pt" : ""));
        Edr_Obj r = t.row(tb);
        t.cell(r, "spans the first two rows with words enough to wrap over lines", "width:1in;" + line, 1, 2);
        t.cell(r, "r0", line);
        t.cell(t.row(tb), "r1", line);
        for (int i = 2; i < 14; i++) {
          r = t.row(tb);
          std::string n = "r" + std::to_string(i);
          t.cell(r, (n + "a").c_str(), line);
          t.cell(r, (n + "b" + (i == 6 ? " with more words that wrap" : "")).c_str(), line);
        }
        b.para(s, nullptr, "Below.");
        ASSERT_EQ(FlowDoc_layout(doc), 0);
        dumps[road] = FlowDump_pages(doc);
        std::vector<std::string> texts = pageTexts(doc);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0].find("r0") == std::string::npos, k.moves) << k.above;
        EXPECT_NE(texts.back().find("Below."), std::string::npos) << k.above;
      });
    }
    EXPECT_FALSE(dumps[0].empty());
    EXPECT_EQ(dumps[0], dumps[1]) << k.above << " lines above";
  }
}

// A caption below the table that does not fit under the last rows starts
// the next page instead of running past the bottom.
TEST_F(Table, ACaptionBelowThatDoesNotFitGoesToTheNextPage) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("width:4in; height:2in; font-family:Liberation Sans; font-size:12pt");
    b.para(s, nullptr, "Above.");
    Edr_Obj tb = t.table(s);
    Edr_Obj cap = t.group(tb, Edr_StyleV_TableCaption, "vertical-align:bottom");
    b.text(cap, "caption");
    t.cell(t.row(tb), "cell", "height:1.7in");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<std::string> texts = pageTexts(doc);
    ASSERT_EQ(texts.size(), 2u) << FlowDump_pages(doc);
    EXPECT_NE(texts[0].find("cell"), std::string::npos);
    EXPECT_EQ(texts[1], "caption");
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
        EXPECT_GE(o->box.y0 + o->dy, -2 * In - 2);
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  });
}

// In the flow mode a table wider than the view (in a section without pages)
// is cut into strips of columns laid out one below the other, each within
// the view, with a gap of 1/64 of a strip's height between them.
TEST_F(Table, InTheFlowModeAWideTableIsCutIntoStripsOfColumns) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    b.type(302);
    // A document group holding an empty head and the body, which is laid out.
    Edr_Obj html = b.block(b.section(), "font-family:Liberation Sans; font-size:12pt");
    b.block(html, "display:none");
    Edr_Obj s = b.block(html);
    Edr_Obj tb = t.table(s, "border:1pt solid #000000");
    for (int r = 0; r < 2; r++) {
      Edr_Obj row = t.row(tb);
      for (int c = 0; c < 10; c++)
        t.cell(row, ("Cell" + std::to_string(r) + "x" + std::to_string(c) + "wide").c_str(),
               "border:1pt solid #000000");
    }
    b.para(s, nullptr, "After.");
    FlowDoc_markChanged(doc);
    Edr_Internal_Class_set(doc, Edr_Class_Reflowable);
    EXPECT_EQ(FlowDoc_layoutInFlowMode(ctx, doc, 1, 6 * In), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "strips");
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    struct Run {
      std::string text;
      int32_t x0, x1, y;
    };
    std::vector<Run> runs;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
        if (o->kind != LayoutObject_Text) continue;
        auto *tp = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
        std::string text;
        for (int32_t i = 0; i < tp->length; i++) text += (char)tp->text[i];
        runs.push_back({text, o->box.x0 + o->dx, o->box.x1 + o->dx, o->box.y1 + o->dy});
      }
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    auto at = [&](const std::string &text) -> const Run * {
      for (const Run &r : runs)
        if (r.text == text) return &r;
      return nullptr;
    };
    int strips = 1;
    for (int c = 0; c < 10; c++) {
      const Run *a = at("Cell0x" + std::to_string(c) + "wide");
      const Run *z = at("Cell1x" + std::to_string(c) + "wide");
      ASSERT_NE(a, nullptr) << c;
      ASSERT_NE(z, nullptr) << c;
      EXPECT_LE(a->x1, 6 * In) << c << " inside the view";
      EXPECT_LT(z->y, a->y) << "the second row below the first";
      if (c == 0) continue;
      const Run *left = at("Cell0x" + std::to_string(c - 1) + "wide");
      const Run *below = at("Cell1x" + std::to_string(c - 1) + "wide");
      if (a->x0 < left->x0) {
        strips++;
        EXPECT_LT(a->y, below->y - FlowPt(12)) << c << " the next strip below the last";
      } else {
        EXPECT_EQ(a->y, left->y) << c << " the same strip, the same row";
      }
    }
    EXPECT_GE(strips, 2);
    ASSERT_NE(at("After."), nullptr);
    EXPECT_LT(at("After.")->y, at("Cell1x9wide")->y);
  });
}

// Everything laid out, page by page, with its box on the page.
struct Placed {
  int32_t page;
  Edr_Obj source;
  const LayoutObject_Ops *kind;
  BoundingBox box;
  std::string text;
};

std::vector<Placed> placedObjects(Edr *doc) {
  std::vector<Placed> out;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t i, Edr_Layout_StaticObject *o) {
    out.push_back({i, o->source, o->kind,
                   {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy},
                   o->kind == LayoutObject_Text ? FlowPages_text(o) : ""});
  });
  return out;
}

// The box object drawn for source on page (page -1: any page).
const Placed *boxOf(const std::vector<Placed> &all, Edr_Obj source, int32_t page = -1) {
  for (const Placed &p : all)
    if (p.kind == LayoutObject_Box && p.source == source && (page < 0 || p.page == page)) return &p;
  return nullptr;
}

const Placed *textOf(const std::vector<Placed> &all, const std::string &text) {
  for (const Placed &p : all)
    if (p.kind == LayoutObject_Text && p.text == text) return &p;
  return nullptr;
}

// A row split over pages: every part of a cell is aligned within the part
// of the cell on its own page. Cell B (12 lines) beside cell A (30 lines)
// fills the first page; its last lines go on to the second page, in a part
// of the row as tall as A's part there, where they sit at the top, in the
// middle or at the bottom. Baseline is the row's alignment, and in pages
// Baseline itself keeps to the top.
TEST_F(Table, SplitCellsAreAlignedInEachOfTheirParts) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    const char *line = "border:1pt solid #000000";
    enum { Top, Middle, Bottom };
    struct Case {
      const char *row, *cell;
      int want;
    } cases[] = {
        {"", "", Top},
        {"", "vertical-align:middle;", Middle},
        {"", "vertical-align:bottom;", Bottom},
        {"", "vertical-align:baseline;", Top},
        {"vertical-align:middle", "vertical-align:baseline;", Middle},
        {"vertical-align:bottom", "vertical-align:top;", Top},
    };
    std::vector<Edr_Obj> cells;
    for (size_t k = 0; k < std::size(cases); k++) {
      Edr_Obj s = b.section("width:4in; height:2in; font-family:Liberation Sans; font-size:12pt");
      Edr_Obj r = t.row(t.table(s, line), cases[k].row);
      Edr_Obj a = t.cell(r, nullptr, line);
      for (int i = 0; i < 30; i++) b.para(a, nullptr, ("a" + std::to_string(i)).c_str());
      Edr_Obj c = t.cell(r, nullptr, std::string(cases[k].cell) + line);
      for (int i = 0; i < 12; i++)
        b.para(c, nullptr, ("k" + std::to_string(k) + "b" + std::to_string(i)).c_str());
      cells.push_back(c);
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "splitalign");
    std::vector<Placed> all = placedObjects(doc);
    for (size_t k = 0; k < std::size(cases); k++) {
      std::string prefix = "k" + std::to_string(k) + "b";
      const Placed *last = textOf(all, prefix + "11");
      const Placed *first = textOf(all, prefix + "0");
      ASSERT_NE(last, nullptr) << k;
      ASSERT_NE(first, nullptr) << k;
      ASSERT_GT(last->page, first->page) << k << " the cell goes on to the next page";
      const Placed *box = boxOf(all, cells[k], last->page);
      ASSERT_NE(box, nullptr) << k;
      // The cell's lines on that page.
      int32_t top = INT32_MIN, bottom = INT32_MAX;
      for (const Placed &p : all) {
        if (p.page != last->page || p.kind != LayoutObject_Text || p.text.rfind(prefix, 0) != 0)
          continue;
        top = std::max(top, p.box.y1);
        bottom = std::min(bottom, p.box.y0);
      }
      int32_t above = box->box.y1 - top, below = bottom - box->box.y0;
      ASSERT_GT(box->box.y1 - box->box.y0, 4 * (top - bottom)) << k << " a tall part, few lines";
      switch (cases[k].want) {
      case Top:
        EXPECT_LT(above, FlowPt(6)) << k;
        break;
      case Middle:
        EXPECT_NEAR(above, below, FlowPt(6)) << k;
        break;
      case Bottom:
        EXPECT_LT(below, FlowPt(6)) << k;
        break;
      }
    }
  });
}

// Floats in a cell are inside it: the cell's row is as tall as the float,
// and the next row starts below it. A column break in a cell (whose area
// has no bottom and no next column) only ends the line: nothing after it
// is lost and the row stays as tall as its content.
TEST_F(Table, FloatsAndBreaksInACellStayInsideIt) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
    const char *line = "border:1pt solid #000000";
    Edr_Obj tb = t.table(s, line);
    Edr_Obj c = t.cell(t.row(tb), nullptr, line);
    Edr_Obj p = b.para(c, nullptr, "beside ");
    Edr_Obj f = b.block(p, "float:left; width:1in; height:1.5in; border:1pt solid #ff0000");
    b.text(f, "floated");
    b.text(p, "the float");
    t.cell(t.row(tb), "next row", line);
    Edr_Obj broken = t.cell(t.row(tb), nullptr, line);
    b.para(broken, nullptr, "before the break");
    b.breakAfter(broken, Edr_StyleV_BreakColumn);
    b.para(broken, nullptr, "after the break");
    t.cell(t.row(tb), "last row", line);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "cellfloat");
    std::vector<Placed> all = placedObjects(doc);
    const Placed *floatBox = boxOf(all, f), *cellBox = boxOf(all, c), *next = textOf(all, "next row");
    ASSERT_NE(floatBox, nullptr);
    ASSERT_NE(cellBox, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_NEAR(floatBox->box.y1 - floatBox->box.y0, 3 * In / 2, FlowPt(3));
    EXPECT_GE(floatBox->box.y0, cellBox->box.y0) << "the float inside its cell";
    EXPECT_LE(floatBox->box.y1, cellBox->box.y1);
    EXPECT_LT(next->box.y1, floatBox->box.y0) << "the next row below the float";
    const Placed *before = textOf(all, "before the break"), *after = textOf(all, "after the break");
    const Placed *lastRow = textOf(all, "last row");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(lastRow, nullptr);
    EXPECT_LT(after->box.y1, before->box.y0 + 2);
    EXPECT_LT(lastRow->box.y1, after->box.y0);
    EXPECT_GT(lastRow->box.y0, next->box.y0 - In);
  });
}

// Word tables place each cell after the cells before it in its row, as
// wide as it says: rows of different cell widths keep their own edges,
// a row's left margin moves its cells, and a vertically merged cell (not
// in the grid) still takes its width.
TEST_F(Table, WordTablesPlaceCellsByTheirRunningLeftOffset) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    b.type(301);
    Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj tb = t.table(s, "border-collapse:collapse");
    b.keyword(tb, Edr_StyleP_TableLayout, Edr_StyleV_KeldaWordTableLayout);
    const char *line = "border:1pt solid #000000;";
    Edr_Obj r = t.row(tb, "margin-left:0.5in");
    Edr_Obj a = t.cell(r, "a", std::string(line) + "width:2in");
    Edr_Obj bb = t.cell(r, "b", std::string(line) + "width:1in");
    r = t.row(tb);
    Edr_Obj p = t.cell(r, "p", std::string(line) + "width:1in", 1, 2);
    Edr_Obj q = t.cell(r, "q", std::string(line) + "width:2in");
    r = t.row(tb);
    Edr_Obj merged = t.cell(r, nullptr, std::string(line) + "width:1in");
    b.keyword(merged, Edr_StyleP_KeldaTableCellVerticalMerging, Edr_StyleV_VerticallyMergedCell);
    Edr_Obj z = t.cell(r, "z", std::string(line) + "width:2in");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "wordtable");
    std::vector<Placed> all = placedObjects(doc);
    struct Want {
      Edr_Obj cell;
      int32_t left, width; // from p's left edge
    } wants[] = {{a, In / 2, 2 * In}, {bb, 5 * In / 2, In}, {p, 0, In}, {q, In, 2 * In}, {z, In, 2 * In}};
    const Placed *origin = boxOf(all, p);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(boxOf(all, merged), nullptr);
    for (const Want &w : wants) {
      const Placed *box = boxOf(all, w.cell);
      ASSERT_NE(box, nullptr);
      EXPECT_NEAR(box->box.x0 - origin->box.x0, w.left, 2) << (int)(&w - wants);
      EXPECT_NEAR(box->box.x1 - box->box.x0, w.width, 2) << (int)(&w - wants);
    }
  });
}

// A Word table cell whose top and bottom borders are alike (stroke and
// width) reaches up by its top border over the row's top edge, its content
// with it; any other cell, or any cell of another table layout, starts at
// the row's top. The bottom stays where the row ends.
TEST_F(Table, WordCellsWithMatchingBordersReachUpByTheirTopBorder) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    b.type(301);
    Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
    struct Case {
      int word;
      const char *bottom;
      int32_t grows;
    } cases[] = {
        {1, "border-bottom:3pt solid #000000", FlowPt(3)},
        {1, "border-bottom:2pt solid #000000", 0},
        {1, "border-bottom:3pt dotted #000000", 0},
        {1, "border-bottom:none", 0},
        {0, "border-bottom:3pt solid #000000", 0},
    };
    std::vector<Edr_Obj> tables, cells;
    for (size_t k = 0; k < std::size(cases); k++) {
      Edr_Obj tb = t.table(s, "border-collapse:collapse; margin-bottom:0.5in");
      if (cases[k].word) b.keyword(tb, Edr_StyleP_TableLayout, Edr_StyleV_KeldaWordTableLayout);
      std::string css = "width:2in; border-top:3pt solid #000000; " + std::string(cases[k].bottom);
      cells.push_back(t.cell(t.row(tb), ("cell" + std::to_string(k)).c_str(), css));
      tables.push_back(tb);
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "wordborders");
    std::vector<Placed> all = placedObjects(doc);
    int32_t textGap = INT32_MIN;
    for (size_t k = 0; k < std::size(cases); k++) {
      const Placed *table = boxOf(all, tables[k]), *cell = boxOf(all, cells[k]);
      const Placed *text = textOf(all, "cell" + std::to_string(k));
      ASSERT_NE(table, nullptr) << k;
      ASSERT_NE(cell, nullptr) << k;
      ASSERT_NE(text, nullptr) << k;
      EXPECT_NEAR(cell->box.y1 - table->box.y1, cases[k].grows, 1) << k;
      EXPECT_EQ(cell->box.y0, table->box.y0) << k;
      if (textGap == INT32_MIN) textGap = cell->box.y1 - text->box.y1;
      EXPECT_EQ(cell->box.y1 - text->box.y1, textGap) << k << " the content moves with the top";
    }
  });
}

// Cells of equal borders point their boxes at one set of sides, kept once
// in the document's layout: each box a shorter record, its sides read as
// they were drawn. A cell of other borders gets a set of its own, and a box
// given its sides back (a copy) can change them without the others seeing.
TEST_F(Table, CellsOfEqualBordersShareTheirBoxesSides) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj tb = t.table(s, "border-collapse:collapse");
    std::vector<Edr_Obj> equal;
    Edr_Obj other = nullptr, plain = nullptr;
    for (int r = 0; r < 3; r++) {
      Edr_Obj row = t.row(tb);
      for (int c = 0; c < 3; c++) {
        if (r == 2 && c == 1)
          other = t.cell(row, "other", "border:2pt solid #FF0000");
        else if (r == 2 && c == 2)
          plain = t.cell(row, "plain", "");
        else
          equal.push_back(t.cell(row, "cell", "border:1pt solid #000000"));
      }
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::map<Edr_Obj, Edr_Layout_StaticObject *> boxes;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_Box && o->source != nullptr) boxes[o->source] = o;
    });
    auto part = [&](Edr_Obj cell) {
      EXPECT_EQ(boxes.count(cell), 1u);
      return boxes.count(cell) ? (Layout_BoxPart *)Edr_Layout_StaticObject_part(boxes[cell]) : nullptr;
    };
    const size_t shorter = sizeof(Edr_Layout_StaticObject) + offsetof(Layout_BoxPart, sides);
    const Layout_BorderSide *first = nullptr;
    for (Edr_Obj cell : equal) {
      Layout_BoxPart *p = part(cell);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(p->missingSides, Layout_BoxPart_SharedSides);
      EXPECT_EQ(Edr_Layout_StaticObject_getBaseSize(boxes[cell]), shorter);
      EXPECT_EQ(Layout_BoxPart_container(p), nullptr);
      if (first == nullptr) first = p->sharedSides;
      EXPECT_EQ(p->sharedSides, first) << "one set for equal cells";
      for (int side = 0; side < 4; side++) {
        EXPECT_NE(Layout_BoxPart_side(p, side)->stroke, 0) << side;
        EXPECT_EQ(Layout_BoxPart_side(p, side)->colour.r, 0) << side;
      }
      EXPECT_EQ(Layout_BoxPart_side(p, Layout_Side_Diag1)->stroke, 0);
    }
    Layout_BoxPart *o = part(other);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->missingSides, Layout_BoxPart_SharedSides);
    EXPECT_NE(o->sharedSides, first);
    EXPECT_EQ(Layout_BoxPart_side(o, Layout_Side_Top)->colour.r, 255);
    EXPECT_GT(Layout_BoxPart_side(o, Layout_Side_Top)->width, Layout_BoxPart_side(part(equal[0]), Layout_Side_Top)->width);
    if (boxes.count(plain)) EXPECT_NE(((Layout_BoxPart *)Edr_Layout_StaticObject_part(boxes[plain]))->missingSides,
                                      Layout_BoxPart_SharedSides) << "a box of no sides keeps its short record";

    // A copy of an equal cell's box, given sides of its own and changed.
    Edr_Layout_StaticObject *copy = Edr_Layout_StaticObject_createBox(0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(Edr_Layout_StaticObject_shareBoxSides(&copy, first), 0);
    ASSERT_EQ(Edr_Layout_StaticObject_giveBoxSides(&copy), 0);
    auto *cp = (Layout_BoxPart *)Edr_Layout_StaticObject_part(copy);
    EXPECT_EQ(cp->missingSides, 0);
    EXPECT_EQ(Layout_BoxPart_container(cp), nullptr);
    EXPECT_EQ(cp->sides[Layout_Side_Left].width, first[Layout_Side_Left].width);
    cp->sides[Layout_Side_Left].stroke = 0;
    cp->sides[Layout_Side_Left].width = 0;
    for (Edr_Obj cell : equal) EXPECT_NE(Layout_BoxPart_side(part(cell), Layout_Side_Left)->width, 0);
    Edr_Layout_StaticObject_destroy(copy);
  });
}

TEST_F(Table, EveryAllocationFailureEndsCleanly) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("width:3in; height:1.5in; font-size:12pt");
    Edr_Obj list = b.block(s, "list-style-type:decimal");
    b.para(list, "display:list-item", "item");
    Edr_Obj tb = t.table(s, "border:1pt solid #000000");
    Edr_Obj cap = t.group(tb, Edr_StyleV_TableCaption, "");
    b.text(cap, "caption");
    for (int i = 0; i < 4; i++) {
      Edr_Obj r = t.row(tb);
      Edr_Obj c = t.cell(r, "a cell", "border:1pt solid #000000", 1, i == 0 ? 2 : 1);
      // The first two rows, held together, are taller than a page: split.
      if (i == 0)
        for (int k = 0; k < 8; k++) b.para(c, nullptr, "line");
      t.cell(r, "another cell", "border:1pt solid #000000");
    }
    b.para(s, nullptr, "after");
    // Without a caption, below text, a first run of rows too tall for the
    // rest of the page: the table moves on once that run is laid out.
    b.para(s, nullptr, "before");
    tb = t.table(s, "border:1pt solid #000000");
    for (int i = 0; i < 4; i++) {
      Edr_Obj r = t.row(tb);
      Edr_Obj c = t.cell(r, "first", "border:1pt solid #000000", 1, i == 0 ? 2 : 1);
      if (i == 0)
        for (int k = 0; k < 4; k++) b.para(c, nullptr, "line");
      t.cell(r, "second", "border:1pt solid #000000");
    }
    FlowDoc_expectEveryFailureEndsCleanly(doc, 100);
  });
}

TEST_F(Table, CellsPastTheLastColumnAreDroppedWithTheirStyles) {
  // A first cell spanning the whole grid leaves no column for the next
  // ones: they are dropped, and a document laid out and closed keeps no
  // memory behind.
  auto once = [&] {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      T t{b};
      Edr_Obj s = b.section("width:3in; height:3in; font-size:12pt");
      Edr_Obj tb = t.table(s);
      Edr_Obj r = t.row(tb);
      t.cell(r, "wide", "", 1000);
      for (int i = 0; i < 40; i++) t.cell(r, "past the grid");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
    });
  };
  once();
  once();
  size_t blocks = Pal_Mem_Test_allocatedBlocks();
  once();
  EXPECT_EQ(Pal_Mem_Test_allocatedBlocks(), blocks);
}

TEST_F(Table, DeeplyNestedTablesAreCutOff) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section();
    Edr_Obj g = s;
    for (int i = 0; i < 3000; i++) g = t.cell(t.row(t.table(g)), nullptr);
    b.text(g, "deep");
    EXPECT_EQ(FlowDoc_layout(doc), Layout_Status_StackExhausted);
    EXPECT_TRUE(Edr_isObjectChanged(s));
  });
}

} // namespace

namespace {

// A long table (more cells than a table holds whole while it is laid out,
// over several blocks of its cells) over pages of a few rows: short rows,
// runs of rows a row span holds together (one across the first blocks'
// end), a row taller than a page, a last row; then a paragraph.
void buildLongTable(FlowDoc &b) {
  T t{b};
  const char *line = "border:1pt solid #000000";
  Edr_Obj s = b.section("width:4in; height:2in; font-family:Liberation Sans; font-size:10pt");
  b.para(s, nullptr, "before the table");
  Edr_Obj tb = t.table(s, line);
  std::string tall;
  for (int i = 0; i < 24; i++) tall += i ? "\nline" : "line";
  for (int r = 0; r < 600; r++) {
    Edr_Obj row = t.row(tb);
    std::string name = "r" + std::to_string(r);
    if (r == 70 || r == 255) {
      t.cell(row, (name + "c0 spans").c_str(), line, 1, 3);
    } else if (r != 71 && r != 72 && r != 256 && r != 257) {
      t.cell(row, (name + "c0").c_str(), line);
    }
    if (r == 100)
      t.cell(row, tall.c_str(), "white-space:pre;" + std::string(line));
    else
      t.cell(row, (name == "r599" ? std::string("LASTROW") : name + "c1").c_str(), line);
  }
  b.para(s, nullptr, "after the table");
}

// Every object of every page: page, kind, place and text.
std::string dumpPages(Edr *doc) {
  std::ostringstream out;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *page, int32_t, Edr_Layout_StaticObject *o) {
    out << page->page << ' ' << (o->kind == LayoutObject_Text ? 't' : o->kind == LayoutObject_Box ? 'b' : 'o')
        << ' ' << o->box.x0 + o->dx << ',' << o->box.y0 + o->dy << ',' << o->box.x1 + o->dx << ','
        << o->box.y1 + o->dy;
    if (o->kind == LayoutObject_Text) out << ' ' << FlowPages_text(o);
    out << '\n';
  });
  return out.str();
}

int handedOver = 0, stopAtPage = 0;
int countHandedOver(void *owner, void *, void *, void *, void *, void *, void *) {
  if (++handedOver == stopAtPage) Pal_Thread_shutdown((Pal_Thread *)owner);
  return 0;
}

} // namespace

// A long table is laid out a few runs of rows at a time and places what the
// one pass places, page for page: row spans, a split row and the text after
// it included.
TEST_F(Table, ALongTableStreamedPlacesWhatTheOnePassPlaces) {
  std::string streamed, onePass;
  int32_t pages = 0;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    buildLongTable(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    streamed = dumpPages(doc);
    pages = FlowPages_count(doc);
  });
  ASSERT_EQ(Layout_Table_Test_setStreamedCells(ctx, INT32_MAX), 0);
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    buildLongTable(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    onePass = dumpPages(doc);
  });
  ASSERT_EQ(Layout_Table_Test_setStreamedCells(ctx, 256), 0);
  EXPECT_GT(pages, 40);
  EXPECT_NE(streamed.find("LASTROW"), std::string::npos);
  EXPECT_NE(streamed.find("after the table"), std::string::npos);
  EXPECT_EQ(streamed, onePass);
}

// The pages a long table fills each start at one of its rows, and a
// layout begun there makes the page again: each page laid out again on its
// own, from its start or the nearest one before it (a split row's rest has
// none), places what the whole layout placed, row spans, the split row and
// the text after the table included.
TEST_F(Table, PagesThatBeginInsideALongTableAreLaidOutAgainFromTheirRow) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    buildLongTable(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    const std::string whole = dumpPages(doc);
    const int32_t pages = FlowPages_count(doc);
    ASSERT_GT(pages, 40);
    int32_t own = 0;
    for (int32_t page = pages - 1; page >= 1; page--) {
      SCOPED_TRACE("page " + std::to_string(page));
      int32_t first = -1, before = 0, after = 0, total = 0, most = 0;
      Edr_Layout_StartPosition start;
      ASSERT_EQ(Edr_Layout_getRestart(doc, 0, page, &first, &start), 0);
      own += first == page;
      Layout_relaidPages(doc, &before, &total, &most);
      Layout_Mutation again = {0, page, 0, 0, 0};
      ASSERT_EQ(Layout_Mutation_apply(doc, &again), 4);
      Layout_relaidPages(doc, &after, &total, &most);
      EXPECT_EQ(after - before, page - first + 1);
      ASSERT_EQ(dumpPages(doc), whole);
    }
    EXPECT_GE(own, pages - 4);
  });
}

// The pages a long table fills are handed over as the table moves on: the
// first is shown before the table's last rows are laid out.
TEST_F(Table, ALongTablesFirstPageIsHandedOverBeforeTheTableEnds) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    buildLongTable(b);
    Pal_Thread *self = Pal_Thread_self(ctx);
    handedOver = 0;
    stopAtPage = 1;
    ASSERT_EQ(Edr_Display_registerUpdateFns(doc, self, countHandedOver, nullptr, nullptr, nullptr), 0);
    doc->autoDisplay = 1;
    int err = FlowDoc_layout(doc);
    Pal_Thread_cancelShutdown(ctx);
    doc->autoDisplay = 0;
    Edr_Display_deregisterUpdateFns(doc, self, countHandedOver, nullptr, nullptr, nullptr);
    EXPECT_EQ(err, 51);
    std::string dump = dumpPages(doc);
    EXPECT_NE(dump.find("r0c1"), std::string::npos);
    EXPECT_EQ(dump.find("LASTROW"), std::string::npos) << "the table's last row was laid out first";
  });
}

// Every allocation failure while a table is streamed (its cells laid out a
// few rows at a time, its pages finished as it moves on), and while a page
// that starts inside it is laid out again from its row, ends in an error
// with nothing kept.
TEST_F(Table, EveryAllocationFailureWhileATableIsStreamedEndsCleanly) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    const char *line = "border:1pt solid #000000";
    Edr_Obj s = b.section("width:3in; height:1in; font-family:Liberation Sans; font-size:10pt");
    Edr_Obj tb = t.table(s, line);
    for (int r = 0; r < 8; r++) {
      Edr_Obj row = t.row(tb);
      if (r == 2) t.cell(row, "spans", line, 1, 2);
      if (r != 3) t.cell(row, "a", line);
      t.cell(row, r == 5 ? "one\ntwo\nthree\nfour\nfive\nsix\nseven" : "b", "white-space:pre;" + std::string(line));
    }
    ASSERT_EQ(Layout_Table_Test_setStreamedCells(ctx, 0), 0);
    FlowDoc_expectEveryFailureEndsCleanly(doc, 100);
    // A page that starts inside the table laid out again from its row.
    ASSERT_EQ(FlowDoc_relayout(doc), 0);
    struct Restart {
      Edr *doc;
      int32_t page;
    } restart = {doc, 1};
    int32_t first = -1;
    Edr_Layout_StartPosition start;
    ASSERT_EQ(Edr_Layout_getRestart(doc, 0, restart.page, &first, &start), 0);
    ASSERT_EQ(first, restart.page);
    FlowDoc_expectEveryFailureEndsCleanly(doc, 20, [](void *data) {
      auto *r = (Restart *)data;
      Layout_Mutation again = {0, r->page, 0, 0, 0};
      return Layout_Mutation_apply(r->doc, &again) == 4 ? 0 : 1;
    }, &restart);
    ASSERT_EQ(Layout_Table_Test_setStreamedCells(ctx, 256), 0);
  });
}
