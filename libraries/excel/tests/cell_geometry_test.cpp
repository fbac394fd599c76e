// Row heights, column widths, cell rectangles and points.
#include "libraries/excel/tests/cell_edit_fixture.h"

#include "libraries/excel/cell_format.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/core/tests/support/test_fonts.h"

using celledit::Sheet;

// One row's height is held in three places that must agree: the row itself, the running bottoms
// from CompactTable_rowBottom, and totalHeight. A change to row 3 has to reach the last two
// without altering row 4's own height.
TEST(CellGeometry, RowHeightsMoveTheRowsBelow) {
  Sheet s;
  int32_t h = CompactTable_getRowHeight(s.t, 3);
  // Both sums are read before the change, because row 10 lies below row 3 and its bottom must
  // shift by exactly the 5000 added.
  int64_t below = CompactTable_rowBottom(s.t->sizes, 10), total = s.t->sizes->totalHeight;
  CompactTable_setRowHeight(nullptr, s.t, 3, h + 5000);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), h + 5000);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 4), h);
  EXPECT_EQ(CompactTable_rowBottom(s.t->sizes, 10), below + 5000);
  EXPECT_EQ(s.t->sizes->totalHeight, total + 5000);
  CompactTable_setRowHeight(nullptr, s.t, 50, 1); // outside: ignored
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 50), 0);
  EXPECT_EQ(CompactTable_getRowHeight(nullptr, 0), 0);

  // Reordering swaps heights; an order entry outside the range changes nothing.
  const int32_t bad[3] = {0, 3, 1};
  EXPECT_EQ(CompactTable_reorderRowHeights(nullptr, s.t, bad, 2, 3), 8);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), h + 5000);
  // Rows 2, 3 and 4 trade places around the middle one. Row 3 keeps the taller height, since entry
  // 1 still names itself and the outer two rows are equal.
  const int32_t swap[3] = {2, 1, 0};
  ASSERT_EQ(CompactTable_reorderRowHeights(nullptr, s.t, swap, 2, 3), 0);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), h + 5000);
  // Entries count from the start row, so {1, 0, 2} from row 2 exchanges rows 2 and 3 and leaves
  // row 4 alone.
  const int32_t move[3] = {1, 0, 2};
  ASSERT_EQ(CompactTable_reorderRowHeights(nullptr, s.t, move, 2, 3), 0);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 2), h + 5000);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), h);
  // Three rows from 48 would end at row 50, which is already outside the table, so the order is
  // refused although its entries are valid. A null table gives 16 instead of 8.
  EXPECT_EQ(CompactTable_reorderRowHeights(nullptr, s.t, move, 48, 3), 8);
  EXPECT_EQ(CompactTable_reorderRowHeights(nullptr, nullptr, move, 0, 3), 16);
}

TEST(CellGeometry, ColumnWidthsConvertInSixtyFourBits) {
  Sheet s;
  // 8 characters of 7000: 56000 units, 0.85 inch.
  EXPECT_EQ(CompactTable_getInchesFromColw(s.t, 0), 56000);
  // A large width whose w x 100 passes 32 bits reads the same as computed wide.
  s.t->sizes->columnChars[1] = 0xFF00;
  // Only columnChars was changed, and the getter follows it, so it derives the width from
  // columnChars and charWidth and does not read columnWidths. Here w is 1785000; w * 100 leaves
  // 45472 modulo 65536, t is 20063, above 6553, and the result is plain w.
  int64_t w = (int64_t)0xFF00 * 7000 / 256;
  int64_t t = 0xFFFF - ((w * 100) % 65536);
  EXPECT_EQ(CompactTable_getInchesFromColw(s.t, 1), t <= 6553 ? w + (t + 99) / 100 : w);
  // Just short of a hundredth: rounded up to it.
  s.t->sizes->charWidth = 65536;
  s.t->sizes->columnChars[2] = 2; // 512 units: 512 x 100 mod 65536 = 51200
  // The remainder 51200 gives 65535 - 51200 = 14335. That is above the 6553 limit, so nothing is
  // added and 512 comes back as it is.
  EXPECT_EQ(CompactTable_getInchesFromColw(s.t, 2), 512);
  // The expectations below depend on 7000 again, both for the conversions and for the size limits.
  s.t->sizes->charWidth = 7000;
  CompactTable_setColwFromInches(nullptr, s.t, 3, 70000);
  // 70000 units are ten characters of 7000, stored in 256ths: 2560. The stored columnWidths entry
  // is the converted width plus 3494, here 73494, so it is not interchangeable with the value from
  // the getter.
  EXPECT_EQ(s.t->sizes->columnChars[3], 70000 * 256 / 7000);
  EXPECT_EQ(s.t->sizes->columnWidths[3], 70000 * 256 / 7000 * 7000 / 256 + 3494);
  CompactTable_setColwFromInches(nullptr, s.t, 3, -5);
  EXPECT_EQ(s.t->sizes->columnChars[3], 0);
  CompactTable_setColwFromInches(nullptr, s.t, 3, INT64_C(1) << 40); // capped, never wrapped
  // The cap works out as 0xFF000000 / 7000 = 611170, then 611170 * 256 / 7000 = 22351, which fits
  // the 16-bit field. The LL constant keeps the product out of 32-bit arithmetic.
  EXPECT_EQ(s.t->sizes->columnChars[3], (uint16_t)((0xFF000000LL / 7000) * 256 / 7000));
  EXPECT_EQ(CompactTable_getInchesFromColw(s.t, 10), 0);

  // With charWidth 7000, a width of 14000 is exactly two characters and is accepted, while one
  // unit less fails. At the other end, 611171 is one more than the 611170 used as the cap above.
  EXPECT_TRUE(CompactTable_isValidCellSize(s.t, 14000, 10000));
  EXPECT_FALSE(CompactTable_isValidCellSize(s.t, 13999, 10000));
  EXPECT_FALSE(CompactTable_isValidCellSize(s.t, 14000, 372246));
  EXPECT_FALSE(CompactTable_isValidCellSize(s.t, 0xFF000000LL / 7000 + 1, 20000));
}

TEST(CellGeometry, BoundsAndPointsAgreeAcrossMergesAndDirection) {
  Sheet s;
  CompactTable_MergeArea m = {1, 2, 2, 3}; // columns 1-2, rows 2-3
  ASSERT_EQ(CompactTable_addMergeArea(nullptr, s.t, &m, 1), 0);
  CompactTable_CellAddress top = {2, 1}; // the area's cell record
  ASSERT_NE(CompactTable_getCellAtAddress(s.t, &top, 1), nullptr);
  const CompactTable_TableSizes *z = s.t->sizes;
  CompactTable_Box box;
  CompactTable_MergeArea range;
  // The arguments are column then row, the reverse of CompactTable_CellAddress. Column 2, row 3 is
  // the area's last cell, yet range and box cover the whole area.
  ASSERT_EQ(CompactTable_getCellBounds(s.t, 2, 3, &range, &box), 0);
  EXPECT_EQ(range.firstColumn, 1);
  EXPECT_EQ(range.lastRow, 3);
  EXPECT_EQ(box.x0, z->columnWidths[0]);
  EXPECT_EQ(box.x1, z->columnWidths[0] + z->columnWidths[1] + z->columnWidths[2]);
  // Boxes have y growing upwards from the table's top, so lower rows are more negative: y0 is the
  // bottom of row 3 and y1 the bottom of row 1, where row 2 starts.
  EXPECT_EQ(box.y0, -CompactTable_rowBottom(z, 3));
  EXPECT_EQ(box.y1, -CompactTable_rowBottom(z, 1));

  // Points count y downwards, hence the sign change. This one lies 10 units above the bottom of
  // row 3 in column 1, and the hit must widen to the full area: 201 is row 2, column 1 and 302 is
  // row 3, column 2.
  CompactTable_Point p = {box.x0 + 10, -box.y0 - 10};
  CompactTable_CellAddress first, last;
  ASSERT_EQ(CompactTable_getCellAtPoint(s.t, &p, &first, &last), 0);
  EXPECT_EQ(first.row * 100 + first.column, 201);
  EXPECT_EQ(last.row * 100 + last.column, 302);
  // The right edge is exclusive: x equal to totalWidth already misses.
  CompactTable_Point outside = {z->totalWidth, 0};
  EXPECT_EQ(CompactTable_getCellAtPoint(s.t, &outside, &first, &last), 8);
  CompactTable_Point negative = {-1, 0};
  EXPECT_EQ(CompactTable_getCellAtPoint(s.t, &negative, &first, &last), 8);

  // Right to left: the box is mirrored and a mirrored point finds the cell.
  s.t->rightToLeft = 1;
  CompactTable_Box mirrored;
  ASSERT_EQ(CompactTable_getCellBounds(s.t, 1, 2, nullptr, &mirrored), 0);
  EXPECT_EQ(mirrored.x0, z->totalWidth - box.x1);
  EXPECT_EQ(mirrored.x1, z->totalWidth - box.x0);
  CompactTable_Point q = {mirrored.x0 + 10, -box.y0 - 10};
  ASSERT_EQ(CompactTable_getCellAtPoint(s.t, &q, &first, &last), 0);
  // The lookup rewrites the caller's point into left-to-right coordinates, so q cannot be passed
  // again as a mirrored point. Its x is now box.x1 - 10, inside column 2 of the same area.
  EXPECT_EQ(q.x, z->totalWidth - mirrored.x0 - 10);
  EXPECT_EQ(first.row * 100 + first.column, 201);
  EXPECT_EQ(CompactTable_getCellBounds(nullptr, 0, 0, nullptr, &box), 16);
}

TEST(CellGeometry, AFormattedValueComesWithItsCellsTextAndXf) {
  Sheet s;
  CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, 2, 2, nullptr);
  f->value.number = 1.5;
  f->ifmt = 2;
  f->xf = 15;
  ASSERT_EQ(CompactTable_setCellFormat((Kelda_Context *)&s, s.t, f, 0, nullptr, 0), 0);
  CompactTable_CellFormat *got = nullptr;
  const uint16_t *text = nullptr;
  uint16_t xf = 0;
  ASSERT_EQ(CompactTable_getFormattedCellValue(s.t, 2, 2, &got, &text, &xf), 0);
  EXPECT_EQ(got, s.value(2, 2));
  EXPECT_EQ(celledit::narrow(text), "1.50");
  EXPECT_EQ(xf, s.cell(2, 2)->xfIndex);
  // An address without a value is still a success. text holds "1.50" from the previous call, so
  // the null shows that the output is cleared and not merely left untouched.
  ASSERT_EQ(CompactTable_getFormattedCellValue(s.t, 7, 7, &got, &text, &xf), 0);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(xf, 15);
  EXPECT_EQ(CompactTable_getFormattedCellValue(nullptr, 0, 0, &got, &text, &xf), 16);
}

/* ---- fitting to content ---- */

namespace {

// The sheet's workbook gets one cell style rule: the family at the size
// (a length, 1/65536 inch), for every cell.
void giveFont(Sheet &s, const char *family, int32_t size) {
  Edr_StyleRule *r = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&r), 0);
  Edr_Style_Property p;
  Edr_Style_initialiseProperty(&p);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_FontSize, size);
  ASSERT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
  // p is reused for the second property, so it is reset first to drop the font size.
  Edr_Style_initialiseProperty(&p);
  uint16_t *name = ustrdupchar(family);
  Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, name, (int32_t)ustrlen(name));
  ASSERT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
  // The name is released only after the rule has taken the property that was set from it.
  Pal_Mem_free(name);
  auto *rules = (CompactTable_CellRules *)Pal_Mem_calloc(1, sizeof(CompactTable_CellRules));
  rules->rules = (Edr_StyleRule **)Pal_Mem_calloc(1, sizeof(Edr_StyleRule *));
  rules->rules[0] = r;
  rules->count = 1;
  s.wb->cellRules = rules;
}

void putText(Sheet &s, int r, int c, const char *text) {
  CompactTable_CellAddress a = {r, c};
  // The last argument 1 asks for the cell record to be created if needed. A failed ASSERT leaves
  // only this helper, and the calling test carries on.
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(s.t, &a, 1);
  ASSERT_NE(cell, nullptr);
  cell->text = ustrdupchar(text);
  cell->type = CompactTable_CellType_Unicode;
  cell->ruleIndex = 0;
}

} // namespace

TEST(CellGeometry, RowsAndColumnsFitTheirTextsMeasuredWithTheirFonts) {
  Kelda_Context *ctx = formula_test::context();
  // The font engine with the Liberation fonts only.
  bool ownFonts = Fonts_slot(ctx)->fonts == nullptr;
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  uint16_t *dir = ustrdupchar(KeldaTest_fontFolderUrl("liberation2").c_str());
  Url *fonts = Url_createPrivate(dir);
  Pal_Mem_free(dir);
  if (ownFonts) ASSERT_EQ(Font_initialise(ctx, fonts), 0);
  // A failed ASSERT returns from the test at once, so cleanup sits in a destructor. It undoes the
  // set-up in reverse order, and because stop is declared before the Sheet, the sheet is destroyed
  // while fonts and file system are still up.
  struct Stop {
    Kelda_Context *ctx;
    Url *url;
    bool own;
    ~Stop() {
      if (own) Font_finalise(ctx);
      Url_destroy(url);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
    }
  } stop = {ctx, fonts, ownFonts};
  Sheet s;
  EXPECT_EQ(CompactTable_resizeColumnToFitContent(ctx, s.t, 0, 2), 8); // no style rules
  giveFont(s, "Liberation Sans", 9102 * 2); // 20 points
  putText(s, 1, 0, "A rather long text for a narrow column");
  putText(s, 1, 1, "short");
  int32_t defaultHeight = s.t->sizes->defaultRowHeight;

  // The widths measured with the same font stay put across machines: the
  // long text needs several inches, the short one less than the minimum.
  CompactTable_CellAddress a = {1, 0};
  CompactTable_Box box;
  // Success is 1 here, unlike the resize calls, which return 0.
  ASSERT_EQ(getBoundingBoxForCellContents(ctx, s.t, &a, &box), 1);
  EXPECT_GT(box.x1, 4 * 65536);
  EXPECT_LT(box.x1, 7 * 65536);
  EXPECT_GT(box.y1 - box.y0, 18 * 65536 / 72); // about the font size high
  EXPECT_LT(box.y1 - box.y0, 30 * 65536 / 72);

  int32_t narrow = s.t->sizes->columnWidths[0];
  ASSERT_EQ(CompactTable_resizeColumnToFitContent(ctx, s.t, 0, 1), 0); // mode 1 never changes
  EXPECT_EQ(s.t->sizes->columnWidths[0], narrow);
  ASSERT_EQ(CompactTable_resizeColumnToFitContent(ctx, s.t, 0, 2), 0);
  // The fitted width is stored in 256ths of a character, about 27 units each, so rounding can lose
  // a little; the 100 units allow for that.
  EXPECT_GE(CompactTable_getInchesFromColw(s.t, 0), box.x1 - 100);
  int32_t wide = s.t->sizes->columnWidths[0];
  ASSERT_EQ(CompactTable_resizeColumnToFitContent(ctx, s.t, 0, 2), 0); // fits already
  EXPECT_EQ(s.t->sizes->columnWidths[0], wide);

  // The row grows to the 20-point text and, once it holds nothing, shrinks
  // back to the default height in mode 2 only.
  ASSERT_EQ(CompactTable_resizeRowToFitContent(ctx, s.t, 1, 1), 0);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 1), defaultHeight);
  ASSERT_EQ(CompactTable_resizeRowToFitContent(ctx, s.t, 1, 0), 0);
  int32_t tall = CompactTable_getRowHeight(s.t, 1);
  EXPECT_GT(tall, defaultHeight);
  // Only the part of the box below zero adds to the height. With y1 = 16000, a y0 of -4000 gives
  // 20000, but a y0 of 1000 gives 16000.
  EXPECT_EQ(tall, box.y1 - (box.y0 < 0 ? box.y0 : 0));
  // Both texts in row 1 must go, since either one would keep the row tall. The cell records
  // themselves remain.
  for (int c = 0; c < 2; c++) {
    CompactTable_CellData *cell = s.cell(1, c);
    Pal_Mem_free(cell->text);
    cell->text = nullptr;
  }
  ASSERT_EQ(CompactTable_resizeRowToFitContent(ctx, s.t, 1, 0), 0); // mode 0 only grows
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 1), tall);
  ASSERT_EQ(CompactTable_resizeRowToFitContent(ctx, s.t, 1, 2), 0);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 1), defaultHeight);

  // A merged cell in the line leaves it alone.
  putText(s, 3, 2, "A rather long text for a narrow column");
  // The area is columns 2-3 of row 3 and starts at the cell just filled, so the long text would
  // widen column 2 and heighten row 3 if merged cells were measured.
  CompactTable_MergeArea m = {2, 3, 3, 3};
  ASSERT_EQ(CompactTable_addMergeArea(ctx, s.t, &m, 1), 0);
  int32_t before = s.t->sizes->columnWidths[2];
  ASSERT_EQ(CompactTable_resizeColumnToFitContent(ctx, s.t, 2, 2), 0);
  EXPECT_EQ(s.t->sizes->columnWidths[2], before);
  ASSERT_EQ(CompactTable_resizeRowToFitContent(ctx, s.t, 3, 2), 0);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), defaultHeight);

  // A font-size style refits the cell's row.
  putText(s, 5, 4, "x");
  CompactTable_CellAddress at = {5, 4};
  // The cell's rule already gives it the 20-point font, so a refit would make the row taller. The
  // unchanged height therefore shows that a style without a font size triggers no refit.
  ASSERT_EQ(CompactTable_resizeCellForStyle(ctx, s.t, &at, "color: red"), 0);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 5), defaultHeight);
  ASSERT_EQ(CompactTable_resizeCellForStyle(ctx, s.t, &at, "font-size: 20pt"), 0);
  EXPECT_GT(CompactTable_getRowHeight(s.t, 5), defaultHeight);

  EXPECT_EQ(CompactTable_resizeRowToFitContent(ctx, nullptr, 0, 0), 16);
  EXPECT_EQ(CompactTable_resizeRowToFitContent(ctx, s.t, 50, 0), 8);
  EXPECT_EQ(CompactTable_resizeColumnToFitContent(ctx, s.t, -1, 0), 8);
}
