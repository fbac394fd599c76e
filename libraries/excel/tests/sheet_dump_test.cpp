// The sheet dump of a small sheet matches the text kept beside this test,
// and the document's dump prints it for the sheet's object.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "libraries/edr/dump/edr_dump.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/cell_fills.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/table_styles.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Builds a small sheet by hand and checks what the dump and validation code print about it.
// Printed text reaches the tests through one shared string: a test clears it, installs capture as
// the debug printer's sink, runs the code and removes the sink before comparing. smallSheet
// supplies the same content to the three sheet tests, and expected supplies the kept text that two
// of them compare with. The document test puts two such sheets on one workbook, so they share its
// XF list.
std::string captured;
void capture(const char *text, void *) { captured += text; }

// A 3 x 3 sheet: a thick border, a solid fill, a merge, two values, a
// default run, a differential format and a table in column 2 whose style
// fills its header row with it.
CompactTable *smallSheet(CompactTable_Workbook *wb) {
  // The checks in this function are EXPECT because ASSERT returns without a value, which a
  // function returning a pointer cannot do.
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(3, 3, 6000);
  CompactTable *t = nullptr;
  EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
  uint16_t *name = ustrdupchar("Small");
  EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, name, nullptr), 0);
  Pal_Mem_free(name);
  CompactTable_XF plain = {};
  // Registered ahead of the boxed format, so that the boxed one gets an index of its own, kept in
  // xf.
  CompactTable_Workbook_XF_getIndex(wb, &plain, 0);
  CompactTable_XF boxed = {};
  boxed.borderStyle[CompactTable_Border_Right] = CompactTable_Line_Thick;
  boxed.fls = 1;
  boxed.icvFore = CompactTable_OwnColour;
  boxed.rgbFore[0] = 0x12;
  boxed.rgbFore[3] = 0xFF;
  int xf = CompactTable_Workbook_XF_getIndex(wb, &boxed, 0);
  CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, 0, 0, nullptr);
  f->value.number = 2.5;
  f->xf = (uint16_t)xf;
  // The value is not freed here, and f is reused for the next one; the table holds it from now on
  // in its cellFormats list.
  EXPECT_EQ(CompactTable_setCellFormat((Kelda_Context *)wb, t, f, 0, nullptr, 0), 0);
  const uint16_t text[] = {'h', 'i', 0};
  f = CompactTable_createCellFormat(CompactTable_Value_String, 2, 1, text);
  EXPECT_EQ(CompactTable_setCellFormat((Kelda_Context *)wb, t, f, 0, nullptr, 0), 0);
  // Merge areas give the column before the row, so this is columns 1 to 2 of row 1. Addresses and
  // default runs give the row first.
  CompactTable_MergeArea m = {1, 1, 2, 1};
  EXPECT_EQ(CompactTable_addMergeArea(t, &m), 0);
  CompactTable_CellAddress a = {0, 0}, merged = {1, 1};
  // Looked up without creating, so the result is usable only because setting the value above
  // already made the cell. Writing xfIndex here leaves the value's own xf alone, which the
  // validation test relies on.
  CompactTable_getCellAtAddress(t, &a, 0)->xfIndex = (uint16_t)xf;
  CompactTable_getCellAtAddress(t, &merged, 1);
  // Row 2, columns 0 to 2, with XF 0.
  CompactTable_DefaultRun run = {2, 0, 2, 2, 0};
  EXPECT_EQ(CompactTable_addDefaultCellInfo(t, &run), 0);
  EXPECT_EQ(CompactTable_createDxfList(wb, 1, 1), 0);
  CompactTable_Dxf *dxf = CompactTable_addDxf(wb, 1);
  auto *fill = (CompactTable_Fill *)Pal_Mem_calloc(1, sizeof(CompactTable_Fill));
  fill->pattern = 1;
  fill->foregroundIndex = 10;
  dxf->fill = fill;
  CompactTable_TblStyle *style = nullptr;
  EXPECT_EQ(CompactTable_Tbl_addStyle(t, CompactTable_TblStyle_Custom, (const uint16_t *)u"Mine", &style), 0);
  EXPECT_EQ(CompactTable_Tbl_addStyleElement(style, CompactTable_TblElement_HeaderRow, 0, 0), 0);
  CompactTable_CellAddress top = {0, 2}, bottom = {2, 2};
  EXPECT_EQ(CompactTable_Tbl_addInfo(t, (const uint16_t *)u"Mine", CompactTable_TblArea_HeaderRow, &top, &bottom,
                                     nullptr),
            0);
  // Borders are worked out last, once the cells, the merge and the table style are in place.
  EXPECT_EQ(recalculateVerticalBorders(nullptr, t, 0), 0);
  EXPECT_EQ(recalculateHorizontalBorders(nullptr, t, 0), 0);
  return t;
}

// A file that cannot be opened gives an empty string, not an error.
std::string expected() {
  std::ifstream in(std::string(KELDA_TEST_DATA_DIR) + "/small_sheet_dump.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

TEST(SheetDump, ASmallSheetPrintsAsKept) {
  CompactTable_Workbook *wb = nullptr;
  ASSERT_EQ(CompactTable_Workbook_create(1, &wb), 0);
  CompactTable *t = smallSheet(wb);
  captured.clear();
  Pal_Debug_setCapture(capture, nullptr);
  CompactTable_dump(1, t);
  Pal_Debug_setCapture(nullptr, nullptr);
  // With this variable set the kept text is rewritten from the current output. The temporary
  // stream closes at the end of the statement, so the comparison below reads the complete new
  // file.
  if (getenv("KELDA_WRITE_EXPECTED") != nullptr)
    std::ofstream(std::string(KELDA_TEST_DATA_DIR) + "/small_sheet_dump.txt") << captured;
  EXPECT_EQ(captured, expected());
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);

  // 14 still has a name; 15 has none and gets the fallback text.
  EXPECT_STREQ(CompactTable_getStringLineStyle(14), "Grid");
  EXPECT_STREQ(CompactTable_getStringLineStyle(15), "<unknown>");
}

TEST_F(EdrTest, TheDocumentDumpPrintsItsSheets) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(1, &wb), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    // Neither the sheets nor the workbook are destroyed in this test, since they now belong to the
    // document.
    for (int i = 0; i < 2; i++) ASSERT_EQ(Edr_Primitive_compactTable(doc, root, 2, nullptr, smallSheet(wb)), 0);
    captured.clear();
    Pal_Debug_setCapture(capture, nullptr);
    Edr_dump(doc, 1);
    Pal_Debug_setCapture(nullptr, nullptr);
    // The first sheet prints as kept up to the XF list, which the second
    // sheet's XFs extend; the second sheet follows.
    std::string sheet = expected();
    sheet = sheet.substr(0, sheet.find("XF List"));
    size_t first = captured.find(sheet);
    ASSERT_NE(first, std::string::npos) << captured;
    // The search starts behind the first sheet's text, so that sheet's own heading cannot satisfy
    // it.
    EXPECT_NE(captured.find("CompactTable, (3 rows, 3 columns)", first + sheet.size()), std::string::npos);
    EXPECT_NE(captured.find("privData=(CompactTable_Workbook)"), std::string::npos);
  });
}

TEST(SheetDump, ValidationMarksValuesThatDisagreeWithTheirCells) {
  CompactTable_Workbook *wb = nullptr;
  ASSERT_EQ(CompactTable_Workbook_create(1, &wb), 0);
  CompactTable *t = smallSheet(wb);
  EXPECT_EQ(CompactTable_validateTableStructure(t), 1); // the boxed cell's XF was set apart from its value
  CompactTable_CellAddress a = {0, 0};
  // Copies the cell's XF into its value, which removes the one disagreement: the result falls from
  // 1 to 0 and nothing is printed.
  CompactTable_findCellFormat(t->cellFormats, &a)->xf = CompactTable_getCellAtAddress(t, &a, 0)->xfIndex;
  captured.clear();
  Pal_Debug_setCapture(capture, nullptr);
  EXPECT_EQ(CompactTable_validateTableStructure(t), 0);
  EXPECT_EQ(captured, "");
  // A value whose XF shows another format, and a cell that lost its XF.
  CompactTable_findCellFormat(t->cellFormats, &a)->ifmt = 10;
  // Row 2, column 1 holds the string value. Together with the changed ifmt above this makes two
  // disagreements, hence the result 2.
  CompactTable_CellAddress b = {2, 1};
  CompactTable_getCellAtAddress(t, &b, 0)->xfIndex = 1;
  EXPECT_EQ(CompactTable_validateTableStructure(t), 2);
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_NE(captured.find("*Conflict*"), std::string::npos) << captured;
  EXPECT_NE(captured.find("*Mismatch*"), std::string::npos);
  EXPECT_NE(captured.find("Datas:"), std::string::npos);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}
