// Search over a laid-out sheet: the cells' text is found from the sheet's
// cell records on every page of a tall sheet (the text objects of the
// cells are made only for what is drawn), numbers as their format shows
// them, and a hit names its cell and the cell's box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_search.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/sheet_build.h"
#include "libraries/excel/sheet_cells.h"
#include "libraries/excel/workbook.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

class SheetSearch : public FlowTest {};

std::vector<Layout_SearchResultInfo> sheetReports;
void recordSheet(void *, int, const Layout_SearchResultInfo *info) {
  if (info->kind != Layout_Search_Progress) sheetReports.push_back(*info);
}

struct Hit {
  Layout_SearchResultInfo info = {};
  int32_t row = -1, column = -1;
  // Found again from its document position as after a relayout: the page
  // and the cell (its index in the sheet) of the first unit.
  int32_t againPage = -1, againCell = -1, cell = -1;
};

// One forward run from the top of the first page for text.
Hit find(Edr *doc, const char16_t *text) {
  Hit hit;
  sheetReports.clear();
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  EXPECT_EQ(Layout_searchStart(doc, (const uint16_t *)text, 0, 0, 0x7FFFFFFF, 0, 0, 0), 0);
  Layout_searchForward(doc, nullptr, recordSheet);
  Layout_SearchResult *current = nullptr;
  Layout_searchCancel(doc, &current);
  if (current != nullptr) {
    hit.row = current->start.row;
    hit.column = current->start.column;
    hit.cell = current->startDisplay.substring;
    current->updateId = Edr_Internal_getVisualData(doc)->updateId + 1;
    current->startDisplay = Layout_DisplayPosition{};
    EXPECT_EQ(Layout_convertEdrResultToDisplayList(doc, current), 0);
    hit.againPage = current->startDisplay.pageNumber;
    hit.againCell = current->startDisplay.substring;
    Layout_destroySearchResult(current);
  }
  Layout_searchDestroy(doc);
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  EXPECT_EQ(sheetReports.size(), 1u);
  if (!sheetReports.empty()) hit.info = sheetReports[0];
  return hit;
}

TEST_F(SheetSearch, CellTextIsFoundOnEveryPageOfATallSheet) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  const int32_t Rows = 600, Columns = 3, RowHeight = 70000, LateRow = 550;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Liberation Sans; font-size:10pt");
    b.length(s, Edr_StyleP_MarginTop, 49152);
    b.length(s, Edr_StyleP_MarginBottom, 49152);
    b.keyword(s, Edr_StyleP_Height, Edr_StyleV_None);
    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable_XF xf = {};
    xf.grbit2 = 1;
    int index = -1;
    ASSERT_EQ(CompactTable_Workbook_appendXF(wb, &xf, &index), 0);
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(Rows, Columns, 5060);
    CompactTable *t = nullptr;
    ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
    ASSERT_EQ(CompactTable_Workbook_addTable(wb, t, (const uint16_t *)u"Tall", nullptr), 0);
    // The last row is hidden.
    for (int32_t r = 0; r < Rows; r++) t->sizes->rowBottoms[r] = (int64_t)(r + 1 < Rows ? r + 1 : r) * RowHeight;
    t->sizes->totalHeight = (int64_t)(Rows - 1) * RowHeight;
    auto cellAt = [&](int32_t row, int32_t column) {
      CompactTable_CellAddress at = {row, column};
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 1);
      cell->xfIndex = 0;
      return cell;
    };
    auto inlineText = [&](int32_t row, int32_t column, const char *text) {
      CompactTable_CellData *cell = cellAt(row, column);
      cell->type = CompactTable_CellType_Unicode;
      cell->text = ustrdupchar(text);
      ASSERT_EQ(CompactTable_getRuleIndex(t, nullptr, CompactTable_Value_String, nullptr, cell, 0), 0);
    };
    for (int32_t r = 0; r < Rows; r++) inlineText(r, 0, ("r" + std::to_string(r)).c_str());
    inlineText(LateRow, 2, "Zebra crossing");
    inlineText(Rows - 1, 1, "Mango");
    // A shared string.
    CompactTable_SharedString entry = {};
    entry.text = ustrdupchar("Banana split");
    int32_t shared = -1;
    ASSERT_EQ(CompactTable_SharedStrings_addString(wb, &entry, &shared), 0);
    CompactTable_CellData *bananaCell = cellAt(1, 1);
    bananaCell->type = CompactTable_CellType_SharedString;
    bananaCell->sharedString = shared;
    bananaCell->text = wb->sharedStrings[shared].text;
    ASSERT_EQ(CompactTable_getRuleIndex(t, nullptr, CompactTable_Value_String, nullptr, bananaCell, 0), 0);
    // A number shown with thousands and two decimals, its text not yet made.
    CompactTable_CellFormat *value = CompactTable_createCellFormat(CompactTable_Value_Double, 2, 2, nullptr);
    ASSERT_NE(value, nullptr);
    value->value.number = 1234.5;
    value->ifmt = 164;
    ASSERT_EQ(CompactTable_Workbook_setFormatString(wb, 164, ustrdupchar("#,##0.00")), 0);
    int changed = 0;
    ASSERT_EQ(CompactTable_appendFormat(&t->cellFormats, value, &changed), 0);
    CompactTable_CellData *number = cellAt(2, 2);
    number->type = CompactTable_CellType_Number;
    number->text = nullptr;
    ASSERT_EQ(CompactTable_getRuleIndex(t, nullptr, CompactTable_Value_Double, nullptr, number, 0), 0);
    uint16_t *shown = nullptr;
    ASSERT_EQ(CompactTable_numberCellText(t, number, &shown), 0);
    ASSERT_NE(shown, nullptr);
    std::string shownText;
    for (const uint16_t *p = shown; *p != 0; p++) shownText += (char)*p;
    Pal_Mem_free(shown);
    ASSERT_EQ(shownText, "1,234.50");

    ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
    ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    const int32_t count = FlowPages_count(doc);
    ASSERT_GE(count, 3); // the sheet goes on over pages
    std::vector<Edr_Layout_StaticObject *> cells(count, nullptr);
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t i, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_SheetCells) cells[i] = o;
    });
    int32_t latePage = -1;
    for (int32_t i = 0; i < count; i++) {
      int32_t first = 0, last = -1;
      if (cells[i] != nullptr && Layout_SheetCells_pageRows(cells[i], &first, &last) && first <= LateRow &&
          LateRow <= last)
        latePage = i;
    }
    ASSERT_GT(latePage, 0);
    int numberType = number->type;

    // The box of a cell on page i: its column's edges, its row's from the
    // page's first row down.
    auto boxOf = [&](int32_t page, int32_t row, int32_t column) {
      Edr_Layout_StaticObject *o = cells[page];
      int32_t first = 0, last = -1;
      Layout_SheetCells_pageRows(o, &first, &last);
      int32_t left = 0;
      for (int32_t c = 0; c < column; c++) left += t->sizes->columnWidths[c];
      int32_t top = (row - first) * RowHeight;
      return BoundingBox{o->dx + left, o->dy - top - RowHeight, o->dx + left + t->sizes->columnWidths[column],
                         o->dy - top};
    };
    const struct {
      const char16_t *text;
      int32_t page, row, column;
    } cases[] = {
        {u"banana", 0, 1, 1},         // a shared string, folded
        {u"r7", 0, 7, 0},             // an inline string
        {u"1,234.50", 0, 2, 2},       // a number as its format shows it
        {u"zebra cross", -1, LateRow, 2}, // a cell on a later page
    };
    for (const auto &k : cases) {
      SCOPED_TRACE(std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text)));
      Hit hit = find(doc, k.text);
      ASSERT_EQ(hit.info.kind, Layout_Search_Found);
      int32_t page = k.page < 0 ? latePage : k.page;
      EXPECT_EQ(hit.info.page, page);
      EXPECT_EQ(hit.row, k.row);
      EXPECT_EQ(hit.column, k.column);
      EXPECT_EQ(hit.againPage, page);
      EXPECT_EQ(hit.againCell, hit.cell);
      BoundingBox want = boxOf(page, k.row, k.column);
      EXPECT_EQ(hit.info.box.x0, want.x0);
      EXPECT_EQ(hit.info.box.x1, want.x1);
      EXPECT_EQ(hit.info.box.y0, want.y0);
      EXPECT_EQ(hit.info.box.y1, want.y1);
    }
    // Words in no cell, words split over two cells, a number's value
    // unlike its shown text and a hidden row's text are not found.
    for (const char16_t *missing : {u"Quokka", u"r7r8", u"1234.5", u"Mango"})
      EXPECT_NE(find(doc, missing).info.kind, Layout_Search_Found);
    // The number's text was made for the search only: the cell is as it was.
    EXPECT_EQ(number->type, numberType);
  });
}

} // namespace
