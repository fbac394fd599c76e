// The token walk, the area walk and the function tables.
#include <gtest/gtest.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/platform/error.h"

using namespace formula_test;

// Checks the token readers on hand-written bytes and one compiled formula, then the area walk and
// the lookup tables for functions. The token tests cover both the bytes stepped over and the
// refusal of input that is cut short. The walk test follows the position as well as the cells,
// since the walk itself moves the position past the token. The table tests probe both ends of the
// index range and functions without a name or signature.
TEST(Bytecode, ErrorCodesLieInTheFormulaBlock) {
  for (int code : {SSheet_Err_Name, SSheet_Err_Circular, SSheet_Err_EditSpansObject, SSheet_Err_EditSpansArray,
                   SSheet_Err_Syntax, SSheet_Err_NoName, SSheet_Err_BadNames, SSheet_Err_NameCount})
    EXPECT_EQ(ERROR_BLOCK(code), ERROR_BLOCK(Error_Formula)) << code;
  EXPECT_EQ(SSheet_Err_NameCount, 0x670D);
}

// Codes from 0x20 up carry a class in bits 0x20 and 0x40, so 0x44 and 0x64 fold to 0x24; 0x19 lies
// below them and stays as it is.
TEST(Bytecode, TokenCodesFoldTheClass) {
  EXPECT_EQ(SSheet_getTokenCode(0x24), 0x24);
  EXPECT_EQ(SSheet_getTokenCode(0x44), 0x24);
  EXPECT_EQ(SSheet_getTokenCode(0x64), 0x24);
  EXPECT_EQ(SSheet_getTokenCode(0x19), 0x19);
}

TEST(Bytecode, TokenWalkSizesAndRefusals) {
  // Sizes include the token byte. The 16-bit string takes 3 bytes of header and 3 characters of 2
  // bytes, 9 in all; CHOOSE with n=2 takes 4 bytes and three 2-byte offsets, 10, leaving the last
  // 2 of its 12 bytes unread.
  struct Case {
    const char *what;
    Bytes bytes;
    int err;
    size_t size; // bytes stepped over on success
  } cases[] = {
      {"value-class tRef", {0x44, 0, 0, 0, 0, 0xC0}, 0, 6},
      {"array-class tRef", {0x64, 0, 0, 0, 0, 0xC0}, 0, 6},
      {"8-bit tStr", {0x17, 3, 0, 'a', 'b', 'c'}, 0, 6},
      {"16-bit tStr", {0x17, 3, 1, 'a', 0, 'b', 0, 'c', 0}, 0, 9},
      {"tAttr CHOOSE n=2", {0x19, 0x04, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 10}, // three offsets
      {"tAttr spacing", {0x19, 0x40, 0, 1}, 0, 4},
      {"tExtended sub-type 10", Bytes(15, 0), 0, 15},
      {"token byte 0x80", {0x80}, SSheet_Err_Name, 0},
      {"tAttr type 3", {0x19, 0x03, 0, 0}, SSheet_Err_Name, 0},
      {"tStr past the end", {0x17, 4, 0, 'a'}, SSheet_Err_Name, 0},
      {"tRef past the end", {0x24, 0, 0}, SSheet_Err_Name, 0},
      {"CHOOSE table past the end", {0x19, 0x04, 9, 0, 0, 0}, SSheet_Err_Name, 0},
  };
  // Index 6 is the tExtended row, built as 15 zeros and given its token and sub-type here. A row
  // inserted above it must move this index too.
  cases[6].bytes[0] = 0x18;
  cases[6].bytes[1] = 10;
  for (const Case &c : cases) {
    const uint8_t *cursor = c.bytes.data();
    EXPECT_EQ(SSheet_nextToken(&cursor, c.bytes.data() + c.bytes.size()), c.err) << c.what;
    // After a refusal the cursor's position is left unchecked.
    if (c.err == 0) {
      EXPECT_EQ((size_t)(cursor - c.bytes.data()), c.size) << c.what;
    }
  }
  const uint8_t one = 0x03;
  // A cursor already at the end gets its own code, so a caller can tell the end of the tokens from
  // a token cut short, which gives SSheet_Err_Name.
  const uint8_t *cursor = &one + 1;
  EXPECT_EQ(SSheet_nextToken(&cursor, &one + 1), SSheet_Err_PastEnd);
  EXPECT_EQ(SSheet_nextToken(nullptr, &one), Error_MissingArgument);
}

TEST(Bytecode, FindCellRefStopsOnReferencesOnly) {
  // Holds a number, an area, a single reference and a text, so the search has to pass over
  // operands and operators between its two finds.
  Compiled f = compile("SUM(1,A1:B2)+C3+\"x\"");
  ASSERT_EQ(f.err, 0);
  uint32_t pos = 0;
  uint8_t base = 0;
  std::vector<uint8_t> seen;
  while (true) {
    ASSERT_EQ(SSheet_findCellRef(f.tokens.data(), (uint32_t)f.tokens.size(), &pos, &base), 0);
    // Running out of references is no error: the search returns 0 with pos at the end.
    if (pos == f.tokens.size()) break;
    seen.push_back(base);
    // pos stands on the token found, so it must be moved past it before the next search.
    pos += SSheet_tokenSize(f.tokens.data() + pos, (uint32_t)(f.tokens.size() - pos));
  }
  EXPECT_EQ(seen, (std::vector<uint8_t>{SSheet_tArea, SSheet_tRef}));
  // A reference cut short is refused, not read past the end.
  Bytes cut = {0x1E, 1, 0, 0x24, 0, 0};
  // The loop left pos at the end of the other token list. In these bytes the search passes the
  // complete 3-byte token 0x1E, then meets 0x24 with only two of its five operand bytes.
  pos = 0;
  EXPECT_EQ(SSheet_findCellRef(cut.data(), (uint32_t)cut.size(), &pos, &base), SSheet_Err_Name);
}

TEST(Bytecode, AreaWalkGoesDownEachColumnInTurn) {
  // Rows 2-3, columns 1-2.
  uint8_t operands[10] = {2, 0, 0, 3, 0, 0, 1, 0xC0, 2, 0xC0};
  SSheet_AreaWalk walk;
  SSheet_CellPos cell;
  // Starts away from 0 to show that the walk adds to the position: 100 becomes 111, one token byte
  // and ten operand bytes.
  uint32_t pos = 100;
  SSheet_extractCellArea(&cell, &walk, operands, &pos, 0);
  // The extraction already yields the first cell, so it is recorded before the loop; each further
  // step yields one more, including the step that clears more.
  std::vector<std::pair<int, int>> cells = {{cell.row, cell.column}};
  while (walk.more) {
    SSheet_getNextAreaPos(&cell, &walk, &pos, 0);
    cells.push_back({cell.row, cell.column});
  }
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {2, 2}, {3, 2}}));
  EXPECT_EQ(pos, 111u);

  // One cell without always-walk is done at once; with it the walk ends on
  // the check-first step.
  uint8_t single[10] = {5, 0, 0, 5, 0, 0, 4, 0, 4, 0};
  pos = 0;
  SSheet_extractCellArea(&cell, &walk, single, &pos, 0);
  EXPECT_EQ(walk.more, 0);
  EXPECT_EQ(pos, 11u);
  pos = 0;
  SSheet_extractCellArea(&cell, &walk, single, &pos, 1);
  EXPECT_EQ(walk.more, 1);
  // This step finds no further cell: it clears more, moves pos past the token and leaves the cell
  // at row 5, column 4.
  SSheet_getNextAreaPos(&cell, &walk, &pos, 1);
  EXPECT_EQ(walk.more, 0);
  EXPECT_EQ(pos, 11u);
  EXPECT_EQ(cell.row, 5);
  EXPECT_EQ(cell.column, 4);
}

TEST(Bytecode, FunctionTables) {
  // 134 is the first index past the table, whose last entry, 133, is checked below.
  EXPECT_EQ(SSheet_nameIndexToFuncId(134), -1);
  EXPECT_EQ(SSheet_nameIndexToFuncId(-1), -1);
  EXPECT_EQ(SSheet_nameIndexToFuncId(0), 74);   // NOW
  EXPECT_EQ(SSheet_nameIndexToFuncId(133), 75); // AREAS
  EXPECT_EQ(SSheet_funcIdToNameIndex(64), -1);  // MATCH has no name
  EXPECT_EQ(SSheet_funcIdToNameIndex(4), 51);   // SUM
  // Every named function has a signature.
  for (int i = 0; i < SSheet_NameCount; i++)
    EXPECT_NE(SSheet_getSignature(SSheet_nameIndexToFuncId(i)), nullptr) << SSheet_functionNamesDefaults[i];
  EXPECT_EQ(SSheet_getSignature(64), nullptr);
  EXPECT_EQ(SSheet_getSignature(398), nullptr);
  // The last row, SUM, has no format of its own and gives -1, which differs from the valid format
  // 0 of function 0.
  struct {
    int function, format;
  } formats[] = {{0, 0}, {11, 8}, {60, 10}, {65, 14}, {66, 18}, {74, 22}, {4, -1}};
  for (auto f : formats) EXPECT_EQ(SSheet_getFuncFormat(f.function), f.format) << f.function;
  // SSheet_evaluateFunction waives the upper slot limit for functions that answer true here.
  EXPECT_TRUE(SSheet_requireAreaInformation(64));
  EXPECT_FALSE(SSheet_requireAreaInformation(4));
  // 0 means exactly no arguments and must stay distinct from -1, a variable count.
  EXPECT_EQ(SSheet_getFixedArgCount(19), 0);  // PI
  EXPECT_EQ(SSheet_getFixedArgCount(65), 3);  // DATE
  EXPECT_EQ(SSheet_getFixedArgCount(4), -1);  // SUM is variable
  // Row and column have separate bits, 0x80 and 0x40; the 0xC0 bytes in the area walk test set
  // both.
  EXPECT_EQ(SSheet_isRowRefRelative(0x80), 1);
  EXPECT_EQ(SSheet_isColRefRelative(0x80), 0);
  EXPECT_EQ(SSheet_isColRefRelative(0x40), 1);
}
