// Tables in flow layout: grids, column widths, row heights and cell boxes
// of documents made with the model's constructors, laid out with the
// installed Liberation fonts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/edr/edr_display.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_table.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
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
    Edr_Obj g = b.block(parent, css.c_str());
    b.keyword(g, Edr_StyleP_Display, display);
    return g;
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

void drawPages(Kelda_Context *ctx, Edr *doc, const char *name) {
  const char *png = getenv("KELDA_FLOW_PNG");
  if (png == nullptr) return;
  int32_t count = 0;
  Edr_Layout_countPages(doc, &count);
  for (int32_t i = 0; i < count; i++)
    EXPECT_EQ(FlowDraw_page(ctx, doc, i, (std::string(png) + name + std::to_string(i) + ".png").c_str()), 0);
}

TEST_F(Table, Explore) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    T t{b};
    Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
    b.para(s, nullptr, "Before the table.");
    Edr_Obj tb = t.table(s, "border:1pt solid #000000");
    Edr_Obj r = t.row(tb);
    t.cell(r, "one two", "border:1pt solid #ff0000", 2);
    t.cell(r, "spanning rows", "border:1pt solid #0000ff", 1, 2);
    r = t.row(tb);
    t.cell(r, "a", "border:1pt solid #000000");
    t.cell(r, "b c d e", "border:1pt solid #000000");
    b.para(s, nullptr, "After the table.");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    printf("%s\n", FlowDump_pages(doc).c_str());
    drawPages(ctx, doc, "explore");
  });
}

} // namespace
