// The readers' toolkit: the element stack, the text buffer, relationship
// types, references and boolean attributes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/excel/compact_table.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"

namespace {

// Nine pushes go into a stack that holds eight codes, and nine pops then unwind it. After the
// eighth pop the peek gives 0 where code 1 used to be, and the ninth pop brings top back to -1,
// its value for an empty stack. An empty stack peeks as 0, so 0 cannot serve as a real element
// code.
TEST(SsmlUtils, ElementStackKeepsTheLastEightCodes) {
  Ssml_ElementStack s = {{0}, -1};
  EXPECT_EQ(Ssml_Utils_peekElement(&s), 0);
  for (uint8_t code = 1; code <= 9; code++) Ssml_Utils_pushElement(&s, code);
  EXPECT_EQ(Ssml_Utils_peekElement(&s), 9);
  EXPECT_EQ(Ssml_Utils_peekParent(&s), 8);
  // The ninth push overwrote code 1.
  const uint8_t after[] = {8, 7, 6, 5, 4, 3, 2, 0, 0};
  for (uint8_t expected : after) {
    Ssml_Utils_popElement(&s);
    EXPECT_EQ(Ssml_Utils_peekElement(&s), expected);
  }
  EXPECT_EQ(s.top, -1);
}

TEST(SsmlUtils, TextBufferMovesToTheHeapPastTwentyFourBytes) {
  Ssml_TextBuffer b = {};
  // A length of -1 takes the text up to its terminator. These 23 characters and the terminator
  // fill 24 bytes, the most that stays in inlineArea.
  ASSERT_EQ(Ssml_Utils_createOrAppendChar("abcdefghijklmnopqrstuvw", -1, &b), 0); // 23 bytes
  EXPECT_EQ(b.text, b.inlineArea);
  EXPECT_EQ(b.heap, nullptr);
  // The length of 1 takes just the x of "xyz". That makes 24 characters and a terminator, 25
  // bytes, so the whole text moves to the heap.
  ASSERT_EQ(Ssml_Utils_createOrAppendChar("xyz", 1, &b), 0);
  ASSERT_NE(b.heap, nullptr);
  EXPECT_STREQ(b.text, "abcdefghijklmnopqrstuvwx");
  char *out = nullptr;
  // Claiming passes ownership to the caller, who must release the result with Pal_Mem_free. It
  // also resets the buffer's text to null, so the same buffer can be filled again below.
  ASSERT_EQ(Ssml_Utils_claimTempBuffer(&b, &out), 0);
  EXPECT_STREQ(out, "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(b.text, nullptr);
  Pal_Mem_free(out);
  // Inline text is handed over as a copy; an empty buffer gives none.
  ASSERT_EQ(Ssml_Utils_createOrAppendChar("ab", -1, &b), 0);
  ASSERT_EQ(Ssml_Utils_claimTempBuffer(&b, &out), 0);
  EXPECT_STREQ(out, "ab");
  Pal_Mem_free(out);
  // The previous claim emptied the buffer. Claiming it again still succeeds, so a caller has to
  // look for a null result and not just at the return code.
  ASSERT_EQ(Ssml_Utils_claimTempBuffer(&b, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Ssml_Utils_createOrAppendChar(nullptr, 1, &b), Error_MissingArgument);
}

// The type is found from the full URI, namespace included. Anything not recognised gives 14, and
// so does a null URI, so callers get a number and not an error.
TEST(SsmlUtils, RelationshipTypes) {
  const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const struct {
    std::string uri;
    int type;
  } cases[] = {
      {base + "worksheet", 13}, {base + "chartsheet", 2}, {base + "dialogsheet", 4}, {base + "styles", 9},
      {base + "sharedStrings", 8}, {base + "vmlDrawing", 11}, {base + "hyperlink", 6},
      {base, 14}, {base + "theme", 14}, // the bare namespace, and a type of no number
      {"http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", 14}, // another namespace
  };
  for (const auto &c : cases) EXPECT_EQ(Ssml_Rels_getType(U16(c.uri.c_str())), c.type) << c.uri;
  EXPECT_EQ(Ssml_Rels_getType(nullptr), 14);
}

// Columns and rows come back zero-based, column before row: $C$7 is column 2, row 6. A single cell
// is its own last cell. A whole column runs to row 0xFFFFF (1048575) and a whole row to column
// 0x3FFF (16383), the sheet's last ones.
TEST(SsmlUtils, References) {
  const struct {
    const char *text;
    int err;
    int32_t fc, fr, lc, lr;
  } cases[] = {
      {"$C$7", 0, 2, 6, 2, 6},
      {"A:A", 0, 0, 0, 0, 0xFFFFF},
      {"3:5", 0, 0, 2, 0x3FFF, 4},
      {"B2:D4", 0, 1, 1, 3, 3},
      {"Sheet", Ssml_Err_BadReference, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    int32_t fc = -1, fr = -1, lc = -1, lr = -1;
    ASSERT_EQ(Ssml_Utils_resolveRefs(c.text, &fc, &fr, &lc, &lr, nullptr), c.err) << c.text;
    // After a failure the outputs are not checked, so callers should not rely on what they hold
    // then.
    if (c.err != 0) continue;
    EXPECT_EQ(fc, c.fc) << c.text;
    EXPECT_EQ(fr, c.fr) << c.text;
    EXPECT_EQ(lc, c.lc) << c.text;
    EXPECT_EQ(lr, c.lr) << c.text;
  }
  int32_t fc = 0;
  // A null text returns Error_MissingArgument, which keeps it apart from a text that is present
  // but is no reference.
  EXPECT_EQ(Ssml_Utils_resolveRefs(nullptr, &fc, nullptr, nullptr, nullptr, nullptr), Error_MissingArgument);
}

// The second argument is the default for text that is null or not a known boolean. The value 7 is
// used because it can be mistaken for neither 0 nor 1.
TEST(SsmlUtils, BooleansReadOneWay) {
  const struct {
    const char *text;
    int value;
  } cases[] = {{"1", 1}, {"true", 1}, {"0", 0}, {"false", 0}, {"yes", 7}, {nullptr, 7}};
  for (const auto &c : cases) EXPECT_EQ(Ssml_Utils_readBool(c.text, 7), c.value) << (c.text ? c.text : "null");
}

TEST(SsmlUtils, DefinedNameMarkers) {
  // This has to be a writable array, because the markers are replaced in place further down.
  char text[] = "SUM(a!$A$1,b!!REF!)";
  const char *first = Ssml_AttachedObj_nextCellRef(text, strlen(text), 0);
  ASSERT_NE(first, nullptr);
  // Offset 6 is the $ just after "a!", so the result points at the cell reference itself, past the
  // sheet name and its exclamation mark.
  EXPECT_EQ(first - text, 6);
  // Without the flag the marker is no reference; with it, it is.
  EXPECT_EQ(Ssml_AttachedObj_nextCellRef(first, strlen(first), 0), nullptr);
  EXPECT_NE(Ssml_AttachedObj_nextCellRef(first, strlen(first), 1), nullptr);
  // The replacement keeps the length: in "b!!REF!" the second exclamation mark, at offset 13,
  // becomes #.
  Ssml_AttachedObj_replaceCellRefMarkers(text, strlen(text));
  EXPECT_STREQ(text, "SUM(a!$A$1,b!#REF!)");
  EXPECT_EQ(Ssml_AttachedObj_nextCellRef(nullptr, 4, 0), nullptr);
}

} // namespace

namespace {

TEST(SsmlCells, RowInformationWithDuplicates) {
  // Row 3 twice: the list is longer than its highest row says; the last
  // record stands for rows 9 to 12.
  Ssml_RowInfo rows[] = {{0, 0, 5, 1, 0, 0, 0, 0, 0}, {3, 0, 6, 0, 0, 0, 0, 0, 0}, {3, 0, 6, 0, 0, 0, 0, 0, 0},
                         {4, 0, 7, 1, 0, 0, 0, 0, 0}, {9, 0, 8, 1, 0, 0, 0, 0, 3}};
  Ssml_Sheet sheet = {};
  sheet.rows = rows;
  sheet.rowCount = 5;
  const struct {
    int32_t row;
    int found;
    int32_t style;
    int custom;
  } cases[] = {{0, 1, 5, 1},  {3, 1, 6, 0},  {4, 1, 7, 1}, {9, 1, 8, 1}, {11, 1, 8, 1},
               {12, 1, 8, 1}, {13, 0, 0, 0}, {1, 0, 0, 0}, {8, 0, 0, 0}, {100, 0, 0, 0}};
  // Both lookups must agree on the record. Row 3 shows that a record can be found and its style
  // given while the custom format flag is 0. Row 11 falls in the last record, which starts at 9
  // and covers 3 further rows, so 13 is the first row past it.
  for (const auto &c : cases) {
    Ssml_RowInfo *info = Ssml_Utils_getRowInfo(nullptr, &sheet, c.row);
    EXPECT_EQ(info != nullptr, c.found != 0) << c.row;
    int32_t style = -1;
    Ssml_RowInfo *record = nullptr;
    EXPECT_EQ(Ssml_Utils_rowHasCustomFormat(nullptr, &sheet, c.row, &style, &record), c.custom) << c.row;
    if (c.found) {
      EXPECT_EQ(style, c.style) << c.row;
    }
    // For a row with no record both pointers are null, so this also checks that the output is not
    // left pointing at something else.
    EXPECT_EQ(record, info);
  }
  // A list of one record bounds the search at its count.
  sheet.rowCount = 1;
  EXPECT_EQ(Ssml_Utils_getRowInfo(nullptr, &sheet, 5), nullptr);
  EXPECT_NE(Ssml_Utils_getRowInfo(nullptr, &sheet, 0), nullptr);
}

// Each record covers its first to last column inclusive: column 5 still belongs to {2, 5} and
// takes style 4, while 6 falls in the gap before 9.
TEST(SsmlCells, ColumnSpans) {
  Ssml_ColumnInfo cols[] = {{0, 0, 2048, 3, 0, 0, 0, 0}, {2, 5, 2048, 4, 0, 0, 0, 0}, {9, 9, 2048, 5, 0, 0, 0, 0}};
  Ssml_Sheet sheet = {};
  sheet.columns = cols;
  sheet.columnCount = 3;
  const struct {
    int32_t column;
    int has;
    int32_t style;
  } cases[] = {{0, 1, 3}, {1, 0, 0}, {2, 1, 4}, {5, 1, 4}, {6, 0, 0}, {9, 1, 5}, {200, 0, 0}};
  for (const auto &c : cases) {
    int32_t style = -1;
    EXPECT_EQ(Ssml_Utils_columnHasCustomFormat(nullptr, &sheet, c.column, &style), c.has) << c.column;
    if (c.has) {
      EXPECT_EQ(style, c.style) << c.column;
    }
  }
}

TEST(SsmlCells, CellSearches) {
  CompactTable_CellData cells[6] = {};
  // Row and column pairs in ascending order, by row and then by column. Keep that order when
  // adding cells, since the expected indexes below are positions in this list.
  const int32_t at[6][2] = {{1, 0}, {1, 4}, {3, 2}, {3, 3}, {3, 7}, {8, 1}};
  for (int i = 0; i < 6; i++) cells[i].row = at[i][0], cells[i].column = at[i][1];
  CompactTable_CellStore store = {};
  store.flat = cells;
  store.count = 6;
  const struct {
    int32_t row;
    int first, last; // indexes, -1 none
  } rows[] = {{1, 0, 1}, {3, 2, 4}, {8, 5, 5}, {0, -1, -1}, {2, -1, -1}, {9, -1, -1}};
  for (const auto &r : rows) {
    CompactTable_CellData *last = nullptr;
    // With the last-cell output given, the row must match exactly: row 3 gives cells 2 to 4, and
    // row 2, which has no cells, gives null.
    CompactTable_CellData *first = Ssml_Utils_findFirstCellInRow(nullptr, &store, r.row, &last);
    EXPECT_EQ(first, r.first < 0 ? nullptr : &cells[r.first]) << r.row;
    if (r.first >= 0) {
      EXPECT_EQ(last, &cells[r.last]) << r.row;
    }
  }
  // Without the last-cell output: the first cell not before the row.
  EXPECT_EQ(Ssml_Utils_findFirstCellInRow(nullptr, &store, 2, nullptr), &cells[2]);
  EXPECT_EQ(Ssml_Utils_findFirstCellInRow(nullptr, &store, 9, nullptr), nullptr);
  const struct {
    int32_t row, column;
    int exists;
    int32_t index;
  } probes[] = {{3, 3, 1, 3}, {3, 7, 1, 4}, {1, 0, 1, 0}, {3, 4, 0, 0}, {8, 0, 0, 0}, {0, 0, 0, 0}};
  for (const auto &p : probes) {
    int32_t index = -1;
    // The function takes the column before the row, the reverse of the probe table's order.
    EXPECT_EQ(Ssml_Utils_cellExists(nullptr, &store, p.column, p.row, &index), p.exists) << p.row << "," << p.column;
    if (p.exists) {
      EXPECT_EQ(index, p.index);
    }
  }
}

TEST(SsmlCells, CellTypes) {
  const struct {
    const char *text;
    int32_t valueType, kind;
  } reads[] = {{"s", 5, 128}, {"n", 3, 1}, {"inlineStr", 5, 1}, {"str", 5, 1},
               {"b", 1, 1},   {"e", 4, 1}, {"date", 8, 0}};
  for (const auto &r : reads) {
    CompactTable_CellData cell = {};
    int32_t type = 0;
    // A non-null text selects reading: the value type and the cell's kind are set from it. No
    // table is needed in this direction. The texts "s", "inlineStr" and "str" all give value type
    // 5, and the kind 128 sets "s" apart.
    ASSERT_EQ(Ssml_Utils_getCellType(nullptr, r.text, &type, &cell, nullptr, nullptr), 0);
    EXPECT_EQ(type, r.valueType) << r.text;
    EXPECT_EQ(cell.type, r.kind) << r.text;
  }
  // Writing: a string cell is an inline string, unless it is a formula's
  // result or lies in an array formula's range.
  CompactTable table = {};
  // The list's callback does nothing because the formulas added below are local variables and must
  // not be freed.
  ASSERT_EQ(ArrayListPtr_create(4, 4, [](void *) {}, &table.formulas), 0);
  // Opposite corners of the array range, row first: rows 5 to 6 and columns 1 to 2. Cell (6, 2) is
  // therefore inside it although no formula is stored at that position.
  CompactTable_CellAddress range[2] = {{5, 1}, {6, 2}};
  CompactTable_Formula own = {}, array = {};
  own.row = 0, own.column = 0;
  array.row = 5, array.column = 1, array.kind = 1, array.range = range;
  ArrayListPtr_add(table.formulas, &own);
  ArrayListPtr_add(table.formulas, &array);
  const struct {
    int32_t row, column, valueType, kind;
    const char *text;
    int formula;
  } writes[] = {{2, 2, 5, 1, "inlineStr", 0}, {0, 0, 5, 1, "str", 1}, {6, 2, 5, 1, "str", 1},
                {2, 2, 5, 128, "s", 0},       {2, 2, 3, 1, "n", 0},   {6, 1, 2, 1, "str", 1}};
  for (const auto &w : writes) {
    CompactTable_CellData cell = {};
    cell.row = w.row, cell.column = w.column, cell.type = w.kind;
    int32_t type = w.valueType;
    const Ssml_CellType *entry = nullptr;
    int formula = -1;
    // A null text selects writing: the entry is chosen from the value type, the cell's kind and
    // the table's formulas. Cell (6, 1) has value type 2 and still gives "str", because it lies in
    // the array range.
    ASSERT_EQ(Ssml_Utils_getCellType(&table, nullptr, &type, &cell, &entry, &formula), 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->text, w.text) << w.row << "," << w.column;
    EXPECT_EQ(formula, w.formula) << w.row << "," << w.column;
  }
  CompactTable_CellData cell = {};
  int32_t type = 5;
  const Ssml_CellType *entry = nullptr;
  int formula = 0;
  // Writing needs the table to look for formulas, so a null one is an error here, unlike in the
  // reads above.
  EXPECT_EQ(Ssml_Utils_getCellType(nullptr, nullptr, &type, &cell, &entry, &formula), Error_MissingArgument);
  ArrayListPtr_destroy(&table.formulas);
}

} // namespace

// A cell's number text read as strtod reads it, bit for bit: decimals of
// every length of whole and fractional digits (the short ones are read
// without strtod), signed, with leading and trailing zeros, and the forms
// beside them (exponents, long digit strings, whole numbers).
TEST(SsmlUtils, NumberTextsReadAsStrtodReadsThem) {
  std::vector<std::string> texts = {"7.5", "0.01", "-0.0", "0.0", "-7.25", "00012.500", "1.", ".5", "0.1",
                                    "0.3", "2.675", "1.005", "9007199254740.993", "123456789.123456",
                                    "999999999.999999", "1e5", "-2.5E-3", "12345678901", "42"};
  // A fixed seed makes each run produce the same texts, so a failure can be repeated. The unsigned
  // arithmetic wraps, which is well defined.
  uint32_t seed = 7;
  for (int i = 0; i < 20000; i++) {
    seed = seed * 1103515245u + 12345u;
    // One to nine digits on each side of the point, so 2 to 18 digits in all.
    int whole = 1 + (int)(seed >> 8) % 9, places = 1 + (int)(seed >> 16) % 9;
    std::string t = (seed & 1) ? "-" : "";
    for (int k = 0; k < whole + places; k++) {
      seed = seed * 1103515245u + 12345u;
      // The point goes in before digit number whole: with whole 2 and places 1 it follows digits 0
      // and 1 and precedes digit 2.
      if (k == whole) t += '.';
      t += (char)('0' + (seed >> 12) % 10);
    }
    texts.push_back(t);
  }
  for (const std::string &t : texts) {
    int32_t kind = CompactTable_Value_Int, integer = 0;
    double number = 0;
    Ssml_readNumberText(t.c_str(), &kind, &integer, &number);
    double got = kind == CompactTable_Value_Int ? (double)integer : number;
    double want = strtod(t.c_str(), nullptr);
    // Comparing bytes catches what == would let through: -0.0 equals 0.0 but differs in its sign
    // bit.
    EXPECT_EQ(memcmp(&got, &want, sizeof got), 0) << t << ": " << got << " against " << want;
    // Text with a point or an exponent must come back as a double even when its value is whole, as
    // with "1." or "1e5". For plain digits either kind passes if the value is right.
    if (t.find_first_of(".eE") != std::string::npos) EXPECT_EQ(kind, CompactTable_Value_Double) << t;
  }
}
