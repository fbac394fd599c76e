// Column blocks in flow layout: how many columns fit, their order, column
// breaks, continuing on the next page and where the block ends.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

class Columns : public FlowTest {};

const int32_t In = 65536;

struct TextRun {
  int32_t page, x, y;
  std::string text;
};

std::vector<TextRun> runs(Edr *doc) {
  std::vector<TextRun> out;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t i, Edr_Layout_StaticObject *o) {
    if (o->kind == LayoutObject_Text)
      out.push_back({i, o->dx + o->box.x0, o->dy, FlowPages_text(o)});
  });
  return out;
}

// Paragraphs "name0" ... of one line each.
void lines(FlowDoc &b, Edr_Obj parent, const char *name, int count) {
  for (int i = 0; i < count; i++) b.para(parent, nullptr, (name + std::to_string(i)).c_str());
}

TEST_F(Columns, ColumnsFillInOrderAndContinueOnTheNextPage) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    // 2, 2 and 2 inches with half-inch gaps in 5 inches: two columns.
    Edr_Obj s = b.section("width:5in; height:1in; font-family:Liberation Sans; font-size:12pt");
    b.para(s, nullptr, "Above");
    Edr_Obj block = b.block(s);
    FlowDoc_columns(b, block, {{2 * In, In / 2}, {2 * In, In / 2}, {2 * In, In / 2}});
    lines(b, block, "w", 10);
    b.para(s, nullptr, "Below");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "columns");
    std::vector<TextRun> r = runs(doc);
    // Four lines of 13.8 points fit under "Above" in the first column.
    ASSERT_NE(FlowPages_find(r, "w0"), nullptr);
    std::vector<int32_t> xs;
    for (int i = 0; i < 10; i++) {
      const TextRun *found = FlowPages_find(r, "w" + std::to_string(i));
      ASSERT_NE(found, nullptr) << i;
      xs.push_back(found->x);
      EXPECT_TRUE(found->x == 0 || found->x == 2 * In + In / 2) << i << " " << found->x;
    }
    EXPECT_EQ(FlowPages_find(r, "w0")->page, 0);
    EXPECT_EQ(FlowPages_find(r, "w0")->x, 0);
    // The second column starts at the top of the column block.
    const TextRun *second = nullptr;
    for (int i = 0; i < 10 && second == nullptr; i++)
      if (xs[i] != 0) second = FlowPages_find(r, "w" + std::to_string(i));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->page, 0);
    EXPECT_EQ(second->y, FlowPages_find(r, "w0")->y);
    // The rest continues in the columns of the next page.
    EXPECT_GT(FlowPages_find(r, "w9")->page, 0);
    // The block takes the rest of its last page: what follows starts on a
    // new page.
    EXPECT_GT(FlowPages_find(r, "Below")->page, FlowPages_find(r, "w9")->page);
    EXPECT_EQ(FlowPages_find(r, "Below")->x, 0);
  });
}

TEST_F(Columns, RightToLeftBreaksManyColumnsAndNone) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    // Right to left: the first column is the rightmost; BreakColumn moves on.
    Edr_Obj s = b.section("width:5in; height:3in; direction:rtl; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj block = b.block(s);
    FlowDoc_columns(b, block, {{2 * In, In}, {2 * In, 0}});
    b.para(block, nullptr, "first");
    b.breakAfter(block, Edr_StyleV_BreakColumn);
    b.para(block, nullptr, "second");
    // More than 100 columns: only 100 are taken.
    s = b.section("width:200in; height:1in; font-family:Liberation Sans; font-size:12pt");
    block = b.block(s);
    std::vector<std::pair<int32_t, int32_t>> many(150, {In, 0});
    FlowDoc_columns(b, block, many);
    for (int i = 0; i < 150; i++) {
      b.para(block, nullptr, ("c" + std::to_string(i)).c_str());
      b.breakAfter(block, Edr_StyleV_BreakColumn);
    }
    // No columns: one column of the whole width.
    s = b.section("width:5in; height:1in; font-family:Liberation Sans; font-size:12pt");
    block = b.block(s);
    FlowDoc_columns(b, block, {});
    b.para(block, nullptr, "whole width");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<TextRun> r = runs(doc);
    const TextRun *first = FlowPages_find(r, "first"), *second = FlowPages_find(r, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->page, second->page);
    EXPECT_GT(first->x, second->x);
    EXPECT_EQ(first->y, second->y);
    EXPECT_LE(first->x, 5 * In);
    EXPECT_GE(first->x, 3 * In);
    // Column 99 is the last on the first page of the second section; the
    // column after it starts the next page at the left.
    const TextRun *c99 = FlowPages_find(r, "c99"), *c100 = FlowPages_find(r, "c100");
    ASSERT_NE(c99, nullptr);
    ASSERT_NE(c100, nullptr);
    EXPECT_EQ(c99->x, 99 * In);
    EXPECT_EQ(c100->page, c99->page + 1);
    EXPECT_EQ(c100->x, 0);
    EXPECT_EQ(FlowPages_find(r, "whole")->x, 0);
  });
}

// Columns wider than the free area beside a float (2 inches, a 2.5-inch
// gap, then 1.5 inches, in the 4 inches right of a 2-inch float) are tried
// again in the next free area: below the float, across the whole 6 inches,
// where both columns fit. Nothing of the first try stays.
TEST_F(Columns, ColumnsThatDoNotFitBesideAFloatGoBelowIt) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:6in; height:4in; font-family:Liberation Sans; font-size:12pt");
    Edr_Obj f = b.block(s, "float:left; width:2in; height:1in");
    b.text(f, "float");
    Edr_Obj block = b.block(s);
    FlowDoc_columns(b, block, {{2 * In, 5 * In / 2}, {3 * In / 2, 0}});
    // Twenty lines: beside the float they would all fit in one column.
    lines(b, block, "w", 20);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "retry");
    std::vector<TextRun> r = runs(doc);
    const TextRun *fl = FlowPages_find(r, "float"), *w0 = FlowPages_find(r, "w0");
    ASSERT_NE(fl, nullptr);
    ASSERT_NE(w0, nullptr);
    EXPECT_EQ(w0->x, 0);
    EXPECT_LE(w0->y, fl->y - In + FlowPt(14)) << "below the float";
    const TextRun *second = nullptr;
    for (int i = 0; i < 20; i++) {
      std::string name = "w" + std::to_string(i);
      int copies = 0;
      for (const TextRun &run : r) copies += run.text == name;
      EXPECT_EQ(copies, 1) << name;
      const TextRun *w = FlowPages_find(r, name);
      ASSERT_NE(w, nullptr) << name;
      EXPECT_EQ(w->page, 0) << name;
      EXPECT_TRUE(w->x == 0 || w->x == 4 * In + In / 2) << name << " " << w->x;
      if (second == nullptr && w->x != 0) second = w;
    }
    ASSERT_NE(second, nullptr) << "the second column is used";
    EXPECT_EQ(second->y, w0->y);
  });
}

// Columns tried again below a float, and continued on the next page:
// every allocation failure ends with an error and leaks nothing.
TEST_F(Columns, EveryAllocationFailureEndsCleanly) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:1.5in; font-size:12pt");
    b.text(b.block(s, "float:left; width:1in; height:0.5in"), "float");
    Edr_Obj block = b.block(s);
    FlowDoc_columns(b, block, {{In, 3 * In / 2}, {In / 2, 0}});
    lines(b, block, "w", 12);
    b.para(s, nullptr, "after");
    FlowDoc_expectEveryFailureEndsCleanly(doc, 100);
  });
}

} // namespace
