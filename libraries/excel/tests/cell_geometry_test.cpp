// Row heights, column widths, cell rectangles and points.
#include "libraries/excel/tests/cell_edit_fixture.h"

using celledit::Sheet;

TEST(CellGeometry, RowHeightsMoveTheRowsBelow) {
  Sheet s;
  int32_t h = CompactTable_getRowHeight(s.t, 3);
  int64_t below = s.t->sizes->rowBottoms[10], total = s.t->sizes->totalHeight;
  CompactTable_setRowHeight(nullptr, s.t, 3, h + 5000);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), h + 5000);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 4), h);
  EXPECT_EQ(s.t->sizes->rowBottoms[10], below + 5000);
  EXPECT_EQ(s.t->sizes->totalHeight, total + 5000);
  CompactTable_setRowHeight(nullptr, s.t, 50, 1); // outside: ignored
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 50), 0);
  EXPECT_EQ(CompactTable_getRowHeight(nullptr, 0), 0);

  // Reordering swaps heights; an order entry outside the range changes nothing.
  const int32_t bad[3] = {0, 3, 1};
  EXPECT_EQ(CompactTable_reorderRowHeights(nullptr, s.t, bad, 2, 3), 8);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), h + 5000);
  const int32_t swap[3] = {2, 1, 0};
  ASSERT_EQ(CompactTable_reorderRowHeights(nullptr, s.t, swap, 2, 3), 0);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), h + 5000);
  const int32_t move[3] = {1, 0, 2};
  ASSERT_EQ(CompactTable_reorderRowHeights(nullptr, s.t, move, 2, 3), 0);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 2), h + 5000);
  EXPECT_EQ(CompactTable_getRowHeight(s.t, 3), h);
  EXPECT_EQ(CompactTable_reorderRowHeights(nullptr, s.t, move, 48, 3), 8);
  EXPECT_EQ(CompactTable_reorderRowHeights(nullptr, nullptr, move, 0, 3), 16);
}

TEST(CellGeometry, ColumnWidthsConvertInSixtyFourBits) {
  Sheet s;
  // 8 characters of 7000: 56000 units, 0.85 inch.
  EXPECT_EQ(CompactTable_getInchesFromColw(s.t, 0), 56000);
  // A large width whose w x 100 passes 32 bits reads the same as computed wide.
  s.t->sizes->columnChars[1] = 0xFF00;
  int64_t w = (int64_t)0xFF00 * 7000 / 256;
  int64_t t = 0xFFFF - ((w * 100) % 65536);
  EXPECT_EQ(CompactTable_getInchesFromColw(s.t, 1), t <= 6553 ? w + (t + 99) / 100 : w);
  // Just short of a hundredth: rounded up to it.
  s.t->sizes->charWidth = 65536;
  s.t->sizes->columnChars[2] = 2; // 512 units: 512 x 100 mod 65536 = 51200
  EXPECT_EQ(CompactTable_getInchesFromColw(s.t, 2), 512);
  s.t->sizes->charWidth = 7000;
  CompactTable_setColwFromInches(nullptr, s.t, 3, 70000);
  EXPECT_EQ(s.t->sizes->columnChars[3], 70000 * 256 / 7000);
  EXPECT_EQ(s.t->sizes->columnWidths[3], 70000 * 256 / 7000 * 7000 / 256 + 3494);
  CompactTable_setColwFromInches(nullptr, s.t, 3, -5);
  EXPECT_EQ(s.t->sizes->columnChars[3], 0);
  CompactTable_setColwFromInches(nullptr, s.t, 3, INT64_C(1) << 40); // capped, never wrapped
  EXPECT_EQ(s.t->sizes->columnChars[3], (uint16_t)((0xFF000000LL / 7000) * 256 / 7000));
  EXPECT_EQ(CompactTable_getInchesFromColw(s.t, 10), 0);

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
  ASSERT_EQ(CompactTable_getCellBounds(s.t, 2, 3, &range, &box), 0);
  EXPECT_EQ(range.firstColumn, 1);
  EXPECT_EQ(range.lastRow, 3);
  EXPECT_EQ(box.x0, z->columnWidths[0]);
  EXPECT_EQ(box.x1, z->columnWidths[0] + z->columnWidths[1] + z->columnWidths[2]);
  EXPECT_EQ(box.y0, -z->rowBottoms[3]);
  EXPECT_EQ(box.y1, -z->rowBottoms[1]);

  CompactTable_Point p = {box.x0 + 10, -box.y0 - 10};
  CompactTable_CellAddress first, last;
  ASSERT_EQ(CompactTable_getCellAtPoint(s.t, &p, &first, &last), 0);
  EXPECT_EQ(first.row * 100 + first.column, 201);
  EXPECT_EQ(last.row * 100 + last.column, 302);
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
  ASSERT_EQ(CompactTable_getFormattedCellValue(s.t, 7, 7, &got, &text, &xf), 0);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(xf, 15);
  EXPECT_EQ(CompactTable_getFormattedCellValue(nullptr, 0, 0, &got, &text, &xf), 16);
}
