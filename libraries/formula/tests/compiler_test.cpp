// The compiler's output byte for byte, and compile-print round trips.
#include <gtest/gtest.h>

#include <string.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/platform/error.h"

using namespace formula_test;

namespace {

// Compiles formula text to token bytes and compares them with hand-written sequences, then prints
// tokens back to text and compiles that again. The helpers num, ref and cat build the expected
// bytes: num gives the token 0x1F and the eight raw bytes of a double, and ref a single-cell
// reference. Values of array constants are kept apart from the tokens, so printing needs both
// parts. Other tests cover refused input, shifted references and the flags that go with a compiled
// formula.
Bytes num(double v) {
  Bytes b = {0x1F};
  uint8_t raw[8];
  memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// tRef of a relative cell in the given class.
Bytes ref(uint8_t token, int row, int column) {
  // Row in three bytes, low byte first, then the column in two. 0xC0 in the last byte marks row
  // and column as relative: B1 with token 0x24 gives 24 00 00 00 01 C0, while $A$1 has 0 there.
  return {token, (uint8_t)row, (uint8_t)(row >> 8), (uint8_t)(row >> 16), (uint8_t)column,
          (uint8_t)(0xC0 | (column >> 8))};
}

} // namespace

// Jump distances are the easiest bytes to get wrong. In IF(A1>0,1,2) the first jump is 7: the 3
// bytes of the value 1 and the 4 of the jump after it, landing on the value 2. The jumps to the
// end count one less than the bytes they pass: 3 + 4 + 4 - 1 = 10, and 4 - 1 = 3 for the last.
// Integers after 0x1E have two bytes, so 65536 is stored as a double. In -2^2 the minus belongs to
// the number, so -2 is what gets raised.
TEST(Compiler, OutputsByteForByte) {
  struct Case {
    const char *text;
    Bytes want;
  } cases[] = {
      {"SUM(A1)", cat({ref(0x24, 0, 0), {0x19, 0x10, 0, 0}})},
      {"SUM(A1,B1)", cat({ref(0x24, 0, 0), ref(0x24, 0, 1), {0x42, 2, 4, 0}})},
      {"SUM(A1+B1)", cat({ref(0x44, 0, 0), ref(0x44, 0, 1), {0x03, 0x19, 0x10, 0, 0}})},
      {"IF(A1>0,1,2)", cat({ref(0x44, 0, 0),
                            {0x1E, 0, 0, 0x0D, 0x19, 0x02, 7, 0, 0x1E, 1, 0, 0x19, 0x08, 10, 0, 0x1E, 2, 0,
                             0x19, 0x08, 3, 0, 0x42, 3, 1, 0}})},
      // Two arguments: the IF jump lands on the function token.
      {"IF(0,1)", {0x1E, 0, 0, 0x19, 0x02, 7, 0, 0x1E, 1, 0, 0x19, 0x08, 3, 0, 0x42, 2, 1, 0}},
      {"-2^2", cat({num(-2), {0x1E, 2, 0, 0x07}})},
      {"--1", cat({num(-1), {0x13}})},
      {"-0", {0x1E, 0, 0, 0x13}}, // keeps its sign, so that it prints as typed
      {"+0", {0x1E, 0, 0, 0x12}},
      {"ROUND(1,)", {0x1E, 1, 0, 0x16, 0x41, 27, 0}},
      {"ROW()", {0x42, 0, 8, 0}},
      {"1+ROW()", {0x1E, 1, 0, 0x42, 0, 8, 0, 0x03}},
      {"TODAY()", {0x19, 0x01, 0, 0, 0x41, 221, 0}},
      {"sum(a1)", cat({ref(0x24, 0, 0), {0x19, 0x10, 0, 0}})},
      {"true", {0x1D, 1}},
      {"\"aB\"", {0x17, 2, 0, 'a', 'B'}},
      {"\"\xC3\xA9\"", {0x17, 1, 1, 0xE9, 0}},
      {"\"a\"\"b\"", {0x17, 4, 0, 'a', '"', '"', 'b'}},
      {"#REF!", {0x4A, 0, 0, 0, 0, 0}},
      {"$B$2:A1", {0x45, 0, 0, 0, 1, 0, 0, 0x00, 0xC0, 0x01, 0x00}}, // ordered: A1:$B$2
      {"A:C", {0x45, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0x00, 0xC0, 0x02, 0xC0}},
      {"1.5", num(1.5)},
      {"1+2&3=4", {0x1E, 1, 0, 0x1E, 2, 0, 0x03, 0x1E, 3, 0, 0x08, 0x1E, 4, 0, 0x0B}},
      {"65536", num(65536)},
      {"(1)", {0x1E, 1, 0, 0x15}},
      {" (1)", {0x1E, 1, 0, 0x19, 0x40, 2, 1, 0x15}},
      {"A1 +1", cat({ref(0x44, 0, 0), {0x1E, 1, 0, 0x19, 0x40, 0, 1, 0x03}})},
      {"SUM(A1 B1)", cat({{0x26, 0, 0, 0, 0, 11, 0}, ref(0x24, 0, 0), ref(0x24, 0, 1), {0x0F, 0x19, 0x10, 0, 0}})},
      {"(A1,B1 C1)", cat({{0x26, 0, 0, 0, 0, 18, 0}, ref(0x24, 0, 0), ref(0x24, 0, 1), ref(0x24, 0, 2),
                          {0x0F, 0x10, 0x15}})},
      {"1:3", {0x45, 0, 0, 0, 2, 0, 0, 0x00, 0xC0, 0xFF, 0xFF}},
  };
  for (const Case &c : cases) {
    Compiled f = compile(c.text);
    EXPECT_EQ(f.err, 0) << c.text;
    EXPECT_EQ(f.tokens, c.want) << c.text;
  }
  Compiled today = compile("TODAY()");
  EXPECT_EQ(today.isVolatile, 1);
  // 14 is the built-in short date, suggested by the function itself.
  EXPECT_EQ(today.impliedFormat, 14);
}

TEST(Compiler, ArrayConstants) {
  Compiled f = compile("{1,2;3,4}");
  ASSERT_EQ(f.err, 0);
  EXPECT_EQ(f.tokens, (Bytes{0x40, 1, 1, 0, 0, 0, 0, 0}));
  // Last column index in one byte, then last row index in two, so a 2 by 2 array starts 1, 1, 0.
  Bytes want = {1, 1, 0};
  for (double v : {1.0, 2.0, 3.0, 4.0}) {
    Bytes n = num(v);
    // An array element has the same eight bytes as a number token but a tag of its own, 0x01.
    n[0] = 0x01;
    want.insert(want.end(), n.begin(), n.end());
  }
  EXPECT_EQ(f.array, want);
  Compiled g = compile("SUM({\"a\",TRUE,#N/A})");
  ASSERT_EQ(g.err, 0);
  EXPECT_EQ(g.tokens[0], 0x60); // inside a call
  // Three columns and one row give 2, 0, 0. The string is stored with its length, while the
  // boolean and the error are padded to nine bytes, the size of a number element.
  EXPECT_EQ(g.array, (Bytes{2, 0, 0, 0x02, 1, 0, 0, 'a', 0x04, 1, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x2A, 0, 0, 0, 0, 0,
                            0, 0}));
  EXPECT_EQ(compile("{1,2;3}").err, SSheet_Err_Syntax);
  EXPECT_EQ(compile("{}").err, SSheet_Err_Syntax);
  EXPECT_EQ(compile("{1,2").err, SSheet_Err_Syntax);
}

// Several entries sit just past a limit: XFE1 is one column after XFD, A1048577 one row after the
// last, and 1E999 is too large for a double. The long argument list has 31 entries.
TEST(Compiler, Refusals) {
  std::string longText(1024, '1');
  std::string longString = "\"" + std::string(256, 'x') + "\"";
  const char *tooManyArguments = "SUM(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,"
                                 "30,31)";
  const char *refused[] = {
      tooManyArguments, "SUM()", "PI(1)", "A1&", "&1", "Sheet1!A1", "MYNAME", "XFE1", "A1+", "SUM(1", "1)", "1\t+2",
      "#NAME?", "\"open", "1.2.3", "", "(1,2)", "+", "%", "-%", "A1048577", "ABCD1", "1 2", "ROW(,)",
      "1E999", "{1E999}", " A1 () ", "()", "ROUND(1,- )", "SUM(- ,1)", "(1+\n)",
  };
  for (const char *text : refused) EXPECT_EQ(compile(text).err, SSheet_Err_Syntax) << text;
  EXPECT_EQ(compile(longText).err, SSheet_Err_Syntax);
  EXPECT_EQ(compile(longString).err, SSheet_Err_Syntax); // a string over 255 characters
  EXPECT_EQ(compile("\"" + std::string(255, 'x') + "\"").err, 0);
  // A column outside the caller's limit; past IV the letters name a column
  // of a sheet of 16,384 columns, and a name (refused) on a sheet of 256.
  EXPECT_EQ(compile("C1", 0, 0, 1, 0xFFFF).err, SSheet_Err_Syntax);
  for (const char *text : {"IW1", "ABC1", "XFD1", "SUM(IV1:XFD9)"}) {
    EXPECT_EQ(compile(text, 0, 0, 255, 0xFFFF).err, SSheet_Err_Syntax) << text;
    EXPECT_EQ(compile(text).err, 0) << text;
  }
  // The column word holds the column's fourteen bits.
  EXPECT_EQ(compile("$XFD$7").tokens, (Bytes{0x44, 6, 0, 0, 0xFF, 0x3F}));

  SSheet_Bytecode out = {};
  SSheet_FormulaText source = {nullptr, "1", 1, 0, 0};
  EXPECT_EQ(SSheet_convertFormulaToBytecode(&source, &out), Error_MissingArgument);
  EXPECT_EQ(SSheet_convertFormulaToBytecode(nullptr, &out), Error_MissingArgument);
  Kelda_Context bare{};
  // With a context present the missing-argument check passes, and an empty context is then refused
  // with a different code.
  source.context = &bare;
  EXPECT_EQ(SSheet_convertFormulaToBytecode(&source, &out), Error_BadArgument);
}

TEST(Compiler, OffsetsMoveRelativePartsOnly) {
  // Column offset 2, row offset 3.
  Compiled cell = compile("A1+$A$1", 2, 3);
  ASSERT_EQ(cell.err, 0);
  // A1 moves 3 rows down and 2 columns right to C4, stored as row 3, column 2, while $A$1 stays
  // put.
  EXPECT_EQ(cell.tokens, cat({ref(0x44, 3, 2), {0x44, 0, 0, 0, 0, 0}, {0x03}}));
  // Areas take rows from the row offset and columns from the column offset.
  Compiled area = compile("SUM(A1:B2)", 2, 3);
  ASSERT_EQ(area.err, 0);
  EXPECT_EQ(area.tokens, (Bytes{0x25, 3, 0, 0, 4, 0, 0, 2, 0xC0, 3, 0xC0, 0x19, 0x10, 0, 0}));
  // Moved off the sheet: an error reference of the same size.
  EXPECT_EQ(compile("A1", 0, -1).tokens, (Bytes{0x4A, 0, 0, 0, 0, 0}));
  // One column to the left of A does not exist, so the area turns into its error form, 0x2B in
  // place of 0x25.
  EXPECT_EQ(compile("SUM(A1:B2)", -1, 0).tokens[0], 0x2B);
}

TEST(CompilePrint, TypedTextComesBack) {
  const char *texts[] = {
      "A1+B1", "A1-B1", "A1*B1", "A1/B1", "A1^B1", "A1<B1", "A1<=B1", "A1=B1", "A1>=B1", "A1>B1", "A1<>B1",
      "-A1", "+A1", "2^3%", "(1+2)*3", "SUM(A1)", "SUM(A1,B1)", "SUM(A1:B2)", "$A$1*-2", "A$1+$A1",
      "IF(A1>0,1,2)", "IF(0,1)", "IF(A1,,2)", "ROUND(1,)", "ROW()", "1+ROW()", "COLUMN(B2)", "PI()", "TODAY()",
      "NOW()", "OFFSET(A1,1,1)", "SUM(IF(A1,B1,C1))", "\"text\"", "\"caf\xC3\xA9\"", "\"a\"\"b\"", "TRUE",
      "FALSE", "{1,2;3,4}", "{\"a\",TRUE,#N/A}", "A:C", "1:3", "SUM(A1 B1)", "SUM((A1,B1))", "(A1,B1 C1)",
      "#REF!", "1.5", "0.1", "65536", "MID(\"abc\",1,2)", "DATE(2010,3,12)", " A1", "A1 +1", "A1\n+1",
      "SUM( A1)", "( 1)", "(1 )", " (1)", "SUM(1 )", "1+ SUM(A1)", "1 + SUM(A1)", "AND(TRUE,FALSE)",
      "SUM(1,A1:B2)+C3", "-1", "--1", "SUM(-A1)", "50%", "-0", "--0", "+0", "++0", "A:A+1", "SUM(A:A,B:B)",
      "A1&B1", "\"a\"&1+2", "A1&B1=\"x\"", "(1&2)*3", "A1 &B1",
  };
  for (const char *text : texts) {
    Compiled f = compile(text);
    ASSERT_EQ(f.err, 0) << text;
    std::string printed;
    ASSERT_EQ(print(f.tokens, f.array, &printed), 0) << text;
    EXPECT_EQ(printed, text);
    // Equal tokens show that the printed text means the same, which also covers spaces and
    // parentheses, as they have tokens of their own.
    Compiled again = compile(printed);
    ASSERT_EQ(again.err, 0) << printed;
    EXPECT_EQ(again.tokens, f.tokens) << text;
  }
  // Spacing the compiler keeps elsewhere prints stable under recompiling.
  for (const char *text : {" A1 + B1", "SUM(A1, B1)", "lower(\"MiXed\")", "SUM( (B1 C1,A1),B1 (A1,C1))",
                           " A1 B1"}) {
    Compiled f = compile(text);
    ASSERT_EQ(f.err, 0) << text;
    std::string once, twice;
    ASSERT_EQ(print(f.tokens, f.array, &once), 0) << text;
    Compiled g = compile(once);
    ASSERT_EQ(g.err, 0) << once;
    ASSERT_EQ(print(g.tokens, g.array, &twice), 0);
    // The first print may differ from the typed text, but from then on it must not change. Below,
    // " A1 + B1" loses the space after the plus.
    EXPECT_EQ(once, twice) << text;
  }
  Compiled spaced = compile(" A1 + B1");
  std::string printed;
  print(spaced.tokens, spaced.array, &printed);
  EXPECT_EQ(printed, " A1 +B1");
}
