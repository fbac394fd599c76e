// A cell's content as text to edit.
#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/excel/tests/cell_edit_fixture.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

using celledit::narrow;
using celledit::Sheet;

// Puts content into cells as typed text or as ready-made number records, then reads back the text
// offered for editing and compares the two. The fixture swaps a property store of its own into the
// test context before the date strings are set up, so the date settings used here stay out of the
// saved store, which TearDown puts back. Text goes in through type, numbers with a chosen format
// through number, and content reads either one back.
class CellContent : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  Pal_Properties *saved = nullptr;
  Sheet s;
  void SetUp() override {
    SSheet_initialise(ctx);
    saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"celledittest");
    ASSERT_NE(ctx->properties, nullptr);
    SSheet_setupExcelLocaleDateStrings(ctx);
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateAndTime", (const uint16_t *)u"m/d/yyyy h:mm",
                             0);
  }
  void TearDown() override {
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
  }
  void type(int r, int c, const char16_t *text) {
    CompactTable_CellAddress a = {r, c};
    ASSERT_EQ(CompactTable_setCellContent(ctx, s.t, &a, 0, 0, (const uint16_t *)text, 0), 0);
  }
  // Skips the text parser, so a value can be paired with a format id that typing would not pick. A
  // given code is first stored in the workbook under that id.
  void number(int r, int c, double v, int ifmt, const char *code = nullptr) {
    if (code != nullptr) CompactTable_Workbook_setFormatString(s.wb, ifmt, ustrdupchar(code));
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, r, c, nullptr);
    f->value.number = v;
    f->ifmt = (uint16_t)ifmt;
    f->xf = 15;
    ASSERT_EQ(CompactTable_setCellFormat(ctx, s.t, f, 0, nullptr, 0), 0);
  }
  // The call can rewrite the address, so it gets a local copy and moved receives the outcome. An
  // error and a null text get words of their own, which keeps an empty cell apart from a failure.
  std::string content(int r, int c, CompactTable_CellAddress *moved = nullptr) {
    CompactTable_CellAddress a = {r, c};
    uint16_t *text = nullptr;
    int err = CompactTable_getCellContent(ctx, s.t, &a, &text);
    if (moved != nullptr) *moved = a;
    std::string out = err != 0 ? "error" : text == nullptr ? "null" : narrow(text);
    Pal_Mem_free(text);
    return out;
  }
};

TEST_F(CellContent, FormulasNumbersAndTextComeBackAsTyped) {
  type(1, 3, u"=SUM(A1:B2)+1");
  EXPECT_EQ(content(1, 3), "=SUM(A1:B2)+1");
  type(2, 1, u"'123");
  EXPECT_EQ(content(2, 1), "'123");
  type(3, 1, u"plain");
  EXPECT_EQ(content(3, 1), "plain");
  type(4, 1, u"$1,234.50");
  EXPECT_EQ(content(4, 1), "1234.5");
  // Editing shows the stored value, not the display: the format has one decimal and a unit, yet
  // 2.25 comes back whole.
  number(5, 1, 2.25, 170, "0.0\"kg\"");
  EXPECT_EQ(content(5, 1), "2.25");
  EXPECT_EQ(content(9, 9), "null");
}

TEST_F(CellContent, DatesAndTimesTakeAnEditingFormat) {
  // Serial 1 is 1 January 1900 and the fraction .5 is noon.
  number(1, 1, 1.5, 22, "m/d/yy h:mm");
  EXPECT_EQ(content(1, 1), "1/1/1900 12:00:00");
  number(2, 1, 0.25, 20, "h:mm");
  EXPECT_EQ(content(2, 1), "6:00:00"); // time only: 21
  number(3, 1, 45000, 14, "m/d/yy");
  EXPECT_EQ(content(3, 1), "15/03/2023"); // date only: the short date 14
  number(4, 1, 0.5, 46, "[h]:mm:ss");
  EXPECT_EQ(content(4, 1), "12:00:00");
}

TEST_F(CellContent, AMergedCellGivesTheFirstCellsContent) {
  type(2, 1, u"head");
  CompactTable_MergeArea m = {1, 2, 3, 4};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &m, 0), 0);
  CompactTable_CellAddress moved;
  // The area runs from column 1, row 2 to column 3, row 4, so this asks at its far corner. The
  // address comes back as row 2, column 1, checked below as 2 * 100 + 1 = 201.
  EXPECT_EQ(content(4, 3, &moved), "head");
  EXPECT_EQ(moved.row * 100 + moved.column, 201);
}

TEST_F(CellContent, ANewFormatStringKeepsTheNumberAndChangesItsDisplay) {
  type(1, 1, u"1234.5");
  CompactTable_CellAddress a = {1, 1};
  ASSERT_EQ(CompactTable_setCellFormatString(ctx, s.t, &a, (const uint16_t *)u"0.000"), 0);
  CompactTable_CellFormat *f = s.value(1, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->value.number, 1234.5);
  EXPECT_EQ(f->ifmt, 164);
  EXPECT_EQ(narrow(s.cell(1, 1)->text), "1234.500");
  EXPECT_EQ(CompactTable_validateTableStructure(s.t), 0);

  // Asking only: the record comes back, the cell stays as it is.
  CompactTable_CellFormat *asked = nullptr;
  // The string gets the id after 164 even though the cell keeps its own format. The record is the
  // caller's to free.
  ASSERT_EQ(CompactTable_getCellFormatFromString(ctx, s.t, &a, (const uint16_t *)u"0%", &asked), 0);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->type, CompactTable_Value_Double);
  EXPECT_EQ(asked->value.number, 1234.5);
  EXPECT_EQ(asked->ifmt, 165);
  Pal_Mem_free(asked);
  EXPECT_EQ(s.value(1, 1)->ifmt, 164);
}
