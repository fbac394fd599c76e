// Formulas compiled from text and evaluated over a typed sheet: operators,
// comparisons, IF, areas, arrays, errors, functions without a handler,
// SUMIF and COUNTIF, unions and intersections, and the maths and logic
// families.
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <limits>

#include <math.h>

#include "libraries/formula/ssheet_functions.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/formula/tests/eval_test_support.h"
#include "libraries/core/tests/support/test_support.h"

using evaltest::EvalSheet;

namespace {

struct Case {
  const char *formula;
  const char *want;
};

// The sheet every table runs over.
struct Fixture : EvalSheet {
  Fixture() {
    const char *typed[][2] = {
        {"A1", "1"},      {"A2", "2"},       {"A3", "3"},       {"A4", "x"},      {"A5", "TRUE"},
        {"B1", "abc"},    {"B2", "ABC"},     {"B3", "'5"},      {"C1", "4"},      {"C3", "6"},
        {"D1", "1"},      {"D2", "2"},       {"D3", "3"},       {"D4", "x"},      {"E1", "10"},
        {"E2", "20"},     {"E3", "30"},      {"E4", "40"},      {"F1", "apple"},  {"F2", "Avocado"},
        {"F3", "berry"},  {"G1", "1"},       {"G2", "2"},       {"G3", "4"},      {"H1", "5%"},
        {"H2", "10%"},    {"H3", "20%"},     {"I1", "TRUE"},    {"I2", "FALSE"},  {"J1", "1"},
        {"K1", "2"},      {"J2", "3"},       {"K2", "4"},       {"J3", "2"},      {"J4", "2"},
    };
    for (auto &t : typed) EXPECT_EQ(type(t[0], t[1]), 0) << t[0];
    error(1, 2, SSheet_ErrVal_Div0); // C2
  }
  void check(const Case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) EXPECT_EQ(eval(cases[i].formula), cases[i].want) << "=" << cases[i].formula;
  }
};

} // namespace

TEST(Evaluator, OperatorsAndComparisons) {
  Fixture f;
  static const Case cases[] = {
      {"1+2", "num 3"},
      {"2*3-1", "num 5"},
      {"7/2", "num 3.5"},
      {"2^10", "num 1024"},
      {"1/0", "code 0x6706"},
      {"A1/D9", "code 0x6706"},
      {"-A1", "num -1"},
      {"-B3", "str 5"}, // a text operand of a unary minus is left as it is
      {"-5%", "num -0.05"},
      {"A1+B3", "num 6"}, // texts that read as numbers take part
      {"A1+B1", "code 0x6701"},
      {"A1+D9", "num 1"},
      {"A5+1", "num 2"},
      {"POWER(0,-1)", "code 0x6703"}, // no infinite number reaches a cell
      {"1<\"a\"", "bool TRUE"},
      {"\"a\"<TRUE", "bool TRUE"},
      {"TRUE<1", "bool FALSE"},
      {"D9<-5", "bool TRUE"},
      {"\"abc\"=\"ABC\"", "bool TRUE"},
      {"B1=B2", "bool TRUE"},
      {"D9=\"\"", "bool TRUE"},
      {"D9=0", "bool FALSE"},
      {"0.1+0.2=0.3", "bool TRUE"},
      {"2>=2", "bool TRUE"},
      {"2<>2", "bool FALSE"},
      {"\"b\">\"A\"", "bool TRUE"},
      // "&" joins texts: below the arithmetic, above the comparisons.
      {"\"a\"&1+2", "str a3"},
      {"1+2&3", "str 33"},
      {"A1&B1=\"1abc\"", "bool TRUE"},
      {"A5&D9&2.5", "str TRUE2.5"},
      {"D9&\"\"", "str "},
      {"0.1+0.2&\"\"", "str 0.3"},
      {"1/0&\"a\"", "code 0x6706"},
      {"\"a\"&A1:A2", "code 0x6701"},
  };
  f.check(cases, sizeof cases / sizeof *cases);
}

TEST(Evaluator, IfAndErrors) {
  Fixture f;
  static const Case cases[] = {
      {"IF(0,1)", "bool FALSE"}, // the false jump lands on IF's own function token
      {"IF(1>2,1)", "bool FALSE"},
      {"IF(1,2,3)", "int 2"},
      {"IF(0,2,3)", "int 3"},
      {"IF(D9,1,2)", "int 2"},
      {"IF(\"x\",1,2)", "code 0x6701"},
      {"IF(C2,1,2)", "code 0x6706"},
      {"IF(A1=1,IF(A2=3,10,20),30)", "int 20"},
      {"IF(A1=2,10,IF(A2=2,20,30))+1", "num 21"},
      {"SUM(C1:C3)", "code 0x6706"}, // an error cell stops SUM
      {"C2", "code 0x6706"},
      {"ABS(A1:A2)", "code 0x6701"}, // no areas for ABS
      {"ABS(F4:F5)", "code 0x6701"}, // two empty slots exceed its maximum
      {"A1+A1:A2", "code 0x6701"},
  };
  f.check(cases, sizeof cases / sizeof *cases);
}

TEST(Evaluator, AreasArraysAndFunctionsWithoutHandler) {
  Fixture f;
  static const Case cases[] = {
      {"SUM(A1:A3)", "num 6"},
      {"SUM(A1:A5)", "num 6"}, // text and boolean cells are passed over
      {"SUM(A1:A1)", "num 1"},
      {"SUM(D1:K4)", "num 127.35"},
      // Areas whose first corner lies below and right of held cells: each
      // column of the area finds all of its own.
      {"SUM(D2:E3)", "num 55"},
      {"SUM(E2:G3)", "num 56"},
      {"SUM(J2:K4)", "num 11"},
      {"SUM(A1,A2,5)", "num 8"},
      {"PRODUCT(D1:D4)", "num 6"},
      {"PRODUCT(B1)", "num 0"},
      {"SUM({1,2;3,4})", "num 10"},
      {"SUM({1,\"a\",TRUE})", "num 1"},
      {"{5,6}+1", "num 6"},
      // The consuming function decides whether a reference is an address:
      // SUM gets values even though ROWS follows, and ROWS counts its own.
      {"SUM(A1:A3)+ROWS(B1:B2)", "num 8"},
      {"A1*ROW()", "num 46"},
  };
  f.check(cases, sizeof cases / sizeof *cases);
  // ISNA(A1)+1 as a binary workbook stores it: ISNA has no handler, counts
  // as 1 and the call is counted.
  CompactTable_Formula record = {};
  int unhandled = 0;
  EXPECT_EQ(f.evalTokens({0x24, 0, 0, 0, 0, 0, 0x41, 2, 0, 0x1E, 1, 0, 0x03}, 13, &record, nullptr, nullptr, &unhandled),
            "num 2");
  EXPECT_EQ(unhandled, 1);
}

TEST(Evaluator, ConditionalSumsAndCounts) {
  Fixture f;
  static const Case cases[] = {
      {"COUNTIF(D1:D4,\">2\")", "int 1"},
      {"COUNTIF(D1:D6,\"\")", "int 2"}, // D5 and D6, past the used rows
      {"COUNTIF(D1:D6,\"<>\")", "int 4"},
      {"COUNTIF(I1:I3,\"TRUE\")", "int 1"},
      {"COUNTIF(D1:D4,2)", "int 1"},
      {"COUNTIF(D1:D4,\"x\")", "int 1"},
      {"COUNTIF(F1:F3,\"a*\")", "int 2"},
      {"SUMIF(F1:F3,\"a*\",G1:G3)", "num 3"},
      {"SUMIF(H1:H3,\">=10%\")", "num 0.3"},
      {"SUMIF(D1:D4,\">1\")", "num 5"},
      {"SUMIF(D1:D4,\"<=2\",E1:E4)", "num 30"},
      {"COUNTIF(A1,5)", "code 0x6701"}, // no area at all
      {"SUMIF(C1:C3,\">0\")", "num 10"}, // the error cell does not meet the criterion
      {"SUMIF(D1:D3,\">0\",C1:C3)", "code 0x6706"},
  };
  f.check(cases, sizeof cases / sizeof *cases);
  int format = -1;
  f.eval("SUMIF(H1:H3,\">0\")", &format);
  EXPECT_EQ(format, 0);
}

TEST(Evaluator, ReferenceExpressions) {
  Fixture f;
  ASSERT_EQ(f.type("L3", "100"), 0);
  static const Case cases[] = {
      {"SUM((J1:K2,L3))", "num 110"},
      {"SUM(J1:K2 K2:L3)", "num 4"},
      {"SUM(J1:J2 L1:L2)", "code 0x6704"},
      {"SUM((J1,K1,J2))", "num 6"},
  };
  f.check(cases, sizeof cases / sizeof *cases);
}

TEST(Evaluator, ResultFormats) {
  Fixture f;
  ASSERT_EQ(f.type("A11", "43831"), 0);
  f.s.value(10, 0)->ifmt = 14;
  int format = -1;
  EXPECT_EQ(f.eval("A11", &format), "int 43831");
  EXPECT_EQ(format, 0); // a date read by reference alone is shown as a number
  f.eval("DATE(2020,1,1)", &format);
  EXPECT_EQ(format, 14); // the function's format, also without a handler
  f.eval("TODAY()+1", &format);
  EXPECT_EQ(format, 0);
  f.eval("IF(1,A11,0)", &format);
  EXPECT_EQ(format, 0);
}

namespace {

struct Civil {
  int y, mo, d, h, mi, s;
};

int64_t utcSeconds(const Civil &c) { return KeldaTest_utcSeconds(c.y, c.mo, c.d, c.h, c.mi, c.s); }

} // namespace

// TODAY and NOW give the local date and the local date and time of the
// engine's clock in the zone the host runs in, daylight saving included,
// on each side of midnight and of New Year. The serial of a local civil
// time is its days since 1899-12-30 and the fraction of its day.
TEST(Evaluator, TodayAndNowGiveTheLocalDateAndTime) {
  struct {
    const char *zone;
    Civil utc, local;
  } cases[] = {
      {"Asia/Seoul", {2027, 1, 1, 20, 0, 0}, {2027, 1, 2, 5, 0, 0}},
      {"Asia/Seoul", {2026, 12, 31, 14, 59, 30}, {2026, 12, 31, 23, 59, 30}},
      {"Asia/Seoul", {2026, 12, 31, 15, 0, 0}, {2027, 1, 1, 0, 0, 0}},
      {"America/New_York", {2027, 1, 2, 2, 0, 0}, {2027, 1, 1, 21, 0, 0}},
      {"America/New_York", {2027, 1, 1, 4, 59, 0}, {2026, 12, 31, 23, 59, 0}},
      {"America/New_York", {2026, 7, 1, 3, 30, 0}, {2026, 6, 30, 23, 30, 0}}, // daylight saving
      {"Asia/Kolkata", {2026, 12, 31, 18, 29, 0}, {2026, 12, 31, 23, 59, 0}},
      {"Asia/Kolkata", {2026, 12, 31, 18, 30, 0}, {2027, 1, 1, 0, 0, 0}},
      {"UTC", {2026, 12, 31, 23, 59, 59}, {2026, 12, 31, 23, 59, 59}},
      {"UTC", {2027, 1, 1, 0, 0, 0}, {2027, 1, 1, 0, 0, 0}},
  };
  Fixture f;
  Quarel_Context *core = KeldaTest_core();
  uint32_t saved = core->fixedTime;
  for (const auto &c : cases) {
    const Civil &l = c.local;
    uint32_t instant = (uint32_t)utcSeconds(c.utc);
    KeldaTest_setTimeZone(c.zone, instant);
    core->fixedTime = instant;
    int64_t local = utcSeconds(l);
    int64_t day = local / 86400 + 25569;
    double serial = (double)local / 86400.0 + 25569;
    std::string at = std::string(c.zone) + " at " + std::to_string(instant);
    EXPECT_EQ(f.eval("TODAY()"), "int " + std::to_string(day)) << at;
    std::string now = f.eval("NOW()");
    ASSERT_EQ(now.rfind("num ", 0), 0u) << now << " " << at;
    EXPECT_NEAR(strtod(now.c_str() + 4, nullptr), serial, 1e-8) << at;
  }
  core->fixedTime = saved;
  KeldaTest_setTimeZone(nullptr, (uint32_t)time(nullptr));
}

TEST(Evaluator, LogicalAndInformation) {
  Fixture f;
  static const Case cases[] = {
      {"AND(1,2)", "bool TRUE"},
      {"AND(1,0)", "bool FALSE"},
      {"AND(1,)", "bool FALSE"},
      {"AND(\"x\")", "code 0x6701"},
      {"AND(B1)", "code 0x6701"}, // only ignored values
      {"AND(A1:A4)", "bool TRUE"},
      {"AND(A1,B1)", "bool TRUE"},
      {"OR(0,\"x\")", "bool FALSE"},
      {"OR(D6:D7)", "code 0x6701"},
      {"OR(0,A1)", "bool TRUE"},
      {"NOT(\"0\")", "bool TRUE"},
      {"NOT(\"x\")", "code 0x6701"},
      {"NOT(D9)", "bool TRUE"},
      {"NOT(2)", "bool FALSE"},
      {"ISBLANK(D9)", "bool TRUE"},
      {"ISBLANK(B1)", "bool FALSE"},
      {"TRUE()", "bool TRUE"},
      {"FALSE()", "bool FALSE"},
  };
  f.check(cases, sizeof cases / sizeof *cases);
}

TEST(Evaluator, IsBlankOfAnAreaReadsTheFormulasRow) {
  Fixture f;
  ASSERT_EQ(f.type("N1", "1"), 0);
  ASSERT_EQ(f.type("N2", "1"), 0);
  // In row 2 the slot it would read lies past the three of N1:N3.
  EXPECT_EQ(f.eval("ISBLANK(N1:N3)", nullptr, 2, 9), "bool FALSE");
  EXPECT_EQ(f.eval("ISBLANK(N1:N8)", nullptr, 1, 9), "bool TRUE"); // N5
  EXPECT_EQ(f.eval("ISBLANK(N1:N8)", nullptr, 40, 9), "bool FALSE");
}

TEST(Evaluator, OnlyThirtyFunctionNumbersAreRecorded) {
  EvalSheet e;
  formula_test::Bytes tokens = {0x1E, 1, 0};
  for (int i = 0; i < 31; i++) tokens.insert(tokens.end(), {0x41, (uint8_t)(i == 30 ? 25 : 24), 0});
  SSheet_ParserContext pc;
  SSheet_setupParserContext(&pc, tokens.data(), (int)tokens.size(), (int)tokens.size(), e.s.t, e.ctx, nullptr,
                            nullptr);
  SSheet_Value v = {};
  EXPECT_EQ(SSheet_formulaParser(&pc, &v), 0);
  EXPECT_EQ(pc.functionCount, 30);
  EXPECT_EQ(pc.functions[29], 24);
}

TEST(Evaluator, MathsAndEngineering) {
  Fixture f;
  static const Case cases[] = {
      {"ROUND(2.5,0)", "num 3"},
      {"ROUND(-2.5,0)", "num -3"},
      {"ROUND(1.25,1)", "num 1.3"},
      {"ROUND(1234.5,-2)", "num 1200"},
      {"ROUND(1,21)", "code 0x6703"},
      {"ROUND(1,1E+10)", "code 0x6703"},
      {"ROUNDUP(-1.1,0)", "num -2"},
      {"ROUNDDOWN(-1.9,0)", "num -1"},
      {"EVEN(-1)", "num -2"},
      {"EVEN(1.5)", "num 2"},
      {"EVEN(3000000001)", "num 3000000002"}, // parity beyond 32 bits
      {"ODD(0)", "num 1"},
      {"ODD(-2)", "num -3"},
      {"ODD(-0.5)", "num -1"},
      {"TRUNC(1.99)", "num 1"},
      {"TRUNC(-1.99,1)", "num -1.9"},
      {"FLOOR(-2.5,2)", "code 0x6703"},
      {"FLOOR(7,2)", "num 6"},
      {"CEILING(2.5,0)", "num 0"},
      {"CEILING(2.1,0.5)", "num 2.5"},
      {"LOG(8,2)", "num 3"},
      {"LOG(8,1)", "code 0x6706"},
      {"LOG(100)", "num 2"},
      {"LN(0)", "code 0x6703"},
      {"SQRT(-1)", "code 0x6703"},
      {"SQRT(\"4\")", "code 0x6701"},
      {"EXP(\"0\")", "num 1"},
      {"MOD(-1,3)", "num 2"},
      {"MOD(1,-3)", "num -2"},
      {"MOD(1,0)", "code 0x6706"},
      {"QUOTIENT(7,-2)", "num -3"},
      {"INT(-1.5)", "num -2"},
      {"SIGN(-3)", "num -1"},
      {"ABS(-2)", "num 2"},
      {"COMBIN(5,0)", "code 0x6701"},
      {"COMBIN(5,5)", "num 1"},
      {"COMBIN(10,3)", "num 120"},
      {"COMBIN(2000,1000)", "code 0x6703"},
      {"FACT(5)", "num 120"},
      {"FACT(171)", "code 0x6703"},
      {"FACT(1E+300)", "code 0x6703"},
      {"FACTDOUBLE(7)", "num 105"},
      {"ATAN2(-1,0)", "num 3.14159265358979"}, // the angle of the point (-1, 0)
      {"ATAN2(0,1)", "num 1.5707963267949"},
      {"ATAN2(0,0)", "code 0x6706"},
      {"DEGREES(PI())", "num 180"},
      {"RADIANS(180)", "num 3.14159265358979"},
      {"TANH(1000)", "num 1"},
      {"ACOSH(1)", "code 0x6701"},
      {"ATANH(2)", "code 0x6701"},
      {"ROMAN(3999)", "str MMMCMXCIX"},
      {"ROMAN(1999)", "str MCMXCIX"},
      {"ROMAN(4)", "str IV"},
      {"ROMAN(0.5)", "str "},
      {"ROMAN(4000)", "code 0x6703"},
      {"ROMAN(0)", "code 0x6703"},
      {"HEX2DEC(\"FF\")", "int 255"},
      {"HEX2DEC(10)", "int 16"},
      {"BIN2DEC(101)", "int 5"},
      {"OCT2DEC(17)", "int 15"},
      {"DEC2HEX(-1)", "str FFFFFFFF"},
      {"DEC2OCT(8)", "str 10"},
      {"DEC2BIN(-1)", "str 1111111111"},
      {"DEC2BIN(0)", "str 0"},
      {"DEC2BIN(600)", "code 0x6701"},
      {"DEC2HEX(1E+20)", "code 0x6703"},
      {"HEX2BIN(\"F\")", "str 1111"},
      {"DELTA(1,5)", "int 1"},
      {"DELTA(5,1)", "int 0"},
      {"GESTEP(5,4)", "int 1"},
      {"RANK(2,J1:K2)", "int 3"},
      {"RANK(2,J1:J4)", "int 2"},  // 3 first, then the two 2s share
      {"RANK(2,J1:J4,1)", "int 2"}, // 1 first, then the 2s
      {"RANK(5,J1:J4)", "code 0x6705"},
  };
  f.check(cases, sizeof cases / sizeof *cases);
  for (int i = 0; i < 200; i++) {
    std::string r = f.eval("RANDBETWEEN(1,10)");
    double v = atof(r.c_str() + 4);
    ASSERT_TRUE(v >= 1 && v < 10) << r;
  }
}

TEST(Evaluator, Statistics) {
  EvalSheet e;
  const char *typed[][2] = {{"A1", "1"}, {"A2", "'2"}, {"B1", "5"}, {"B2", ""}, {"C1", "x"}, {"C2", "'3"},
                            {"D1", "1"}, {"D2", "2"}, {"D3", "2"}, {"D4", "3"}, {"D5", "3"}};
  for (auto &t : typed) ASSERT_EQ(e.type(t[0], t[1]), 0) << t[0];
  // B2 holds an empty text.
  CompactTable_CellFormat *empty = CompactTable_createCellFormat(CompactTable_Value_String, 1, 1, (const uint16_t *)u"");
  ASSERT_EQ(CompactTable_setCellFormat(e.ctx, e.s.t, empty, 0, nullptr, 0), 0);
  static const Case cases[] = {
      {"COUNT(1,\"2\",\"x\",TRUE)", "int 2"},
      {"COUNT(A1:A3)", "int 1"}, // the quoted "2" and the empty cell do not count
      {"COUNT(1,)", "int 2"},
      {"COUNT(A1:A2,1/0)", "code 0x6706"},
      {"COUNTA(E1:E3)", "int 0"},
      {"COUNTA(A1:A3)", "int 2"},
      {"COUNTA({1,2})", "int 3"},
      {"COUNTBLANK(B1:B4)", "int 3"},
      {"COUNTBLANK(Z1:Z65536)", "int 65536"},
      {"AVERAGE(E1:E3)", "code 0x6706"},
      {"AVERAGE(2,\"4\")", "num 3"},
      {"AVERAGE(D1:D5)", "num 2.2"},
      {"MIN(C1)", "num 0"},
      {"MIN(C1:C2)", "num 3"}, // a text that reads as a number takes part
      {"MAX(-1,-5)", "num -1"},
      {"MEDIAN(3,1,2,10)", "num 2.5"},
      {"MEDIAN(5)", "num 5"},
      {"MODE(1,2,2,3,3)", "num 2"},
      {"MODE(4,5,6)", "num 4"},
      {"VAR(2,4)", "num 2"},
      {"VARP(2,4)", "num 1"},
      {"STDEV(1)", "code 0x6706"},
      {"STDEV(D1:D5)", "num 0.836660026534076"},
      {"STDEVP(A2,C2)", "code 0x6706"},
      {"STDEVP(2,4)", "num 1"},
      {"SUM(D1:D5)/COUNT(D1:D5)", "num 2.2"},
  };
  for (const Case &c : cases) EXPECT_EQ(e.eval(c.formula), c.want) << "=" << c.formula;
}

TEST(Evaluator, EvaluationFreesAllItAllocates) {
  Fixture f;
  const char *formulas[] = {"B1", "IF(1,B1,B2)", "\"a\"=B1", "SUM({1,\"a\";TRUE,#N/A})", "SUM((J1:K2,A1))",
                            "SUM(J1:K2 K2:L3)", "COUNTIF(F1:F3,\"a*\")", "SUMIF(D1:D4,\">1\",E1:E4)", "ROMAN(12)",
                            "DEC2BIN(5)&\"x\"", "ABS(A1:A2)", "MEDIAN(A1:E4)", "AND(\"x\")", "SUM(C1:C3)",
                            "{\"x\",\"y\"}"};
  for (int pass = 0; pass < 2; pass++) {
    size_t before = Pal_Mem_Test_allocatedBytes();
    for (const char *text : formulas) f.eval(text);
    if (pass == 1) {
      EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    }
  }
}

TEST(Evaluator, LookupAndReference) {
  EvalSheet e;
  const char *typed[][2] = {{"A1", "1"}, {"A2", "3"}, {"A3", "2"}, {"B1", "one"}, {"B2", "three"}, {"B3", "two"},
                            {"E1", "1"}, {"F1", "2"}, {"G1", "3"}, {"E2", "4"},   {"F2", "5"},     {"G2", "6"},
                            {"E3", "7"}, {"F3", "8"}, {"G3", "9"}, {"H1", "a"},   {"H2", "b"},     {"I1", "x"},
                            {"I2", "y"}};
  for (auto &t : typed) ASSERT_EQ(e.type(t[0], t[1]), 0) << t[0];
  EXPECT_EQ(e.eval("ROW()", nullptr, 4, 2), "int 5");
  EXPECT_EQ(e.eval("COLUMN()", nullptr, 4, 2), "int 3");
  static const Case cases[] = {
      {"ROW(B7)", "int 7"},
      {"COLUMN(B7:D9)", "int 2"},
      {"ROWS(A1:B3)", "int 3"},
      {"COLUMNS(A1:B3)", "int 2"},
      {"ROWS({1,2;3,4})", "int 2"},
      {"AREAS((A1,B1,C1))", "int 3"},
      {"OFFSET(A1,-1,0)", "code 0x6702"},
      {"OFFSET(A1,0,0,0,1)", "code 0x6702"},
      {"SUM(OFFSET(E1,1,1,2,2))", "num 28"},
      {"OFFSET(A1,65535,0)", "ref r65535c0:r65535c0"}, // the last row
      {"OFFSET(A1,65536,0)", "code 0x6702"},
      {"OFFSET(A1,65535,0,2,1)", "code 0x6702"}, // its far corner past the last row
      {"OFFSET(A1,1E+10,0)", "code 0x6701"},
      {"VLOOKUP(2,A1:B3,2)", "str two"},
      {"VLOOKUP(2.5,A1:B3,2)", "str two"},
      {"VLOOKUP(0,A1:B3,2)", "code 0x6705"},
      {"VLOOKUP(2.5,A1:B3,2,FALSE)", "code 0x6705"},
      {"VLOOKUP(2,A1:B3,3)", "code 0x6701"},
      {"VLOOKUP(\"B\",H1:I2,2)", "str y"},
      {"SUM(E1:E2)+VLOOKUP(2,A1:B3,2)", "code 0x6701"},
      {"HLOOKUP(3,E1:G3,2)", "int 6"},
      {"HLOOKUP(2.5,E1:G3,3)", "int 8"},
      {"LOOKUP(2,A1:A3,B1:B3)", "str two"},
      // One area: its first column searched and its last column's cell
      // given, or its first row and last row where it is wider than tall.
      {"LOOKUP(4,E1:F3)", "int 5"},
      {"LOOKUP(8,E1:F3)", "int 8"},
      {"LOOKUP(5,E1:G2)", "int 6"},
      {"LOOKUP(2,E1:G3)", "int 3"},
      {"LOOKUP(2.5,E1:G1)", "int 2"},
      {"LOOKUP(9,E1:E3)", "int 7"},
      {"LOOKUP(\"B\",H1:I2)", "str y"},
      {"LOOKUP(0,E1:G3)", "code 0x6705"},
      {"CHOOSE(2,\"x\",\"y\")", "str y"},
      {"CHOOSE(3,\"x\",\"y\")", "code 0x6701"},
      {"CHOOSE(1.9,\"x\",\"y\")", "str x"},
      {"CHOOSE(1E+10,\"x\",\"y\")", "code 0x6703"},
      {"ADDRESS(2,3)", "str $C$2"},
      {"ADDRESS(2,3,1,FALSE)", "str R2C3"},
      {"ADDRESS(2,3,1,TRUE,\"My Sheet\")", "str 'My Sheet'!$C$2"},
      {"ADDRESS(2,3,1,TRUE,\"Data\")", "str Data!$C$2"},
      {"ADDRESS(0,3)", "code 0x6701"},
      {"ADDRESS(65537,3)", "code 0x6701"},
  };
  for (const Case &c : cases) EXPECT_EQ(e.eval(c.formula), c.want) << "=" << c.formula;
  // VLOOKUP given two arguments where a file holds them: its index slot
  // is not there.
  CompactTable_Formula record = {};
  EXPECT_EQ(e.evalTokens({0x1E, 2, 0, 0x25, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0x42, 2, 102, 0}, 18, &record),
            "code 0x6701");
}

TEST(Evaluator, DatesAndTimes) {
  EvalSheet e;
  static const Case cases[] = {
      {"DATE(1900,1,1)", "int 1"},
      {"DATE(1900,3,1)", "int 61"},
      {"DATE(2010,3,12)", "int 40249"},
      {"DATE(2000,-12,1)", "int 36130"}, // 1 December 1998
      {"DATE(2010,1,0)", "int 40178"},   // 31 December 2009
      {"DATE(10000,1,1)", "code 0x6703"},
      {"DATE(1E+20,1,1)", "code 0x6703"},
      {"DATE(\"2010\",\"3\",12)", "int 40249"},
      {"YEAR(60)", "int 1900"},
      {"MONTH(60)", "int 2"},
      {"DAY(60)", "int 29"},
      {"DAY(0)", "int 0"},
      {"YEAR(40249)", "int 2010"},
      {"MONTH(40249)", "int 3"},
      {"DAY(40249)", "int 12"},
      {"DAY(61)", "int 1"},
      {"YEAR(-1)", "code 0x6703"},
      {"YEAR(2958466)", "code 0x6703"},
      {"HOUR(0.75)", "int 18"},
      {"MINUTE(0.5+1/1440)", "int 1"},
      {"SECOND(1/86400*1.5)", "int 2"},
      {"HOUR(0.9999999)", "int 0"},
      {"TIME(25,0,0)", "num 0.0416666666666667"},
      {"TIME(0,-1,0)", "code 0x6703"},
      {"TIME(1E+20,0,0)", "code 0x6703"},
      {"DATEVALUE(5)", "code 0x6701"},
      {"TIMEVALUE(\"6:00\")", "num 0.25"},
  };
  for (const Case &c : cases) EXPECT_EQ(e.eval(c.formula), c.want) << "=" << c.formula;
  // A stored formula can hand a date function a NaN (a number token with
  // its bits, or an array constant holding one): no serial, so #NUM!.
  {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    unsigned char bits[8];
    memcpy(bits, &nan, 8);
    // YEAR, MONTH, DAY, HOUR, MINUTE and SECOND.
    for (int function : {69, 68, 67, 71, 72, 73}) {
      formula_test::Bytes number = {0x1F, bits[0], bits[1], bits[2], bits[3], bits[4], bits[5], bits[6], bits[7],
                                    0x41, (unsigned char)function, 0};
      CompactTable_Formula record = {};
      EXPECT_EQ(e.evalTokens(number, (int)number.size(), &record), "code 0x6703") << function;
      // {NaN} as an array constant: its values follow the tokens.
      formula_test::Bytes array = {0x60, 0, 0, 0, 0, 0, 0, 0, 0x41, (unsigned char)function, 0,
                                   0, 0, 0, 1, bits[0], bits[1], bits[2], bits[3], bits[4], bits[5], bits[6], bits[7]};
      EXPECT_EQ(e.evalTokens(array, 11, &record), "code 0x6703") << function;
    }
  }
  // The 1904 system: its day 0 is in 1904; DATE refuses the years before.
  e.s.t->displayFlags |= 2;
  EXPECT_EQ(e.eval("YEAR(0)"), "int 1904");
  EXPECT_EQ(e.eval("YEAR(1)"), "int 1904");
  EXPECT_EQ(e.eval("DATE(1902,1,1)"), "code 0x6703");
  e.s.t->displayFlags &= ~2;
  // TODAY and NOW read the engine's clock.
  std::string today = e.eval("TODAY()"), now = e.eval("NOW()");
  ASSERT_EQ(today.rfind("int ", 0), 0u);
  EXPECT_GE(atoi(today.c_str() + 4), 25569);
  EXPECT_LE(atof(now.c_str() + 4) - atoi(today.c_str() + 4), 1.0);
}

TEST(Evaluator, Financial) {
  EvalSheet e;
  const char *typed[][2] = {{"A1", "-100"}, {"A2", "110"}, {"B1", "100"}, {"B2", "110"},
                            {"C1", "-100"}, {"C2", "x"},   {"C3", "110"}};
  for (auto &t : typed) ASSERT_EQ(e.type(t[0], t[1]), 0) << t[0];
  static const Case cases[] = {
      {"SLN(1000,100,0)", "code 0x6706"},
      {"SLN(1000,100,9)", "num 100"},
      {"SYD(1000,100,9,1)", "num 180"},
      {"SYD(1000,100,9,10)", "code 0x6703"},
      {"DDB(1000,100,5,1)", "num 400"},
      {"DDB(1000,100,5,6)", "code 0x6703"},
      {"DDB(1000,100,5,1,5)", "num 900"},
      {"DDB(1000,100,5,2,5)", "num 0"},
      {"NPV(0.1,110)", "num 100"},
      {"NPV(-1,5)", "code 0x6706"},
      {"PMT(0,10,1000)", "num -100"},
      {"FV(0,10,-100)", "num 1000"},
      {"PV(0,10,-100)", "num 1000"},
      {"NPER(0,0,1000)", "code 0x6706"},
      {"NPER(0.1,0,1000)", "code 0x6703"},
      {"ROUND(RATE(10,0,-1000,2000),4)", "num 0.0718"},
      {"RATE(0,0,-1000,2000)", "code 0x6703"},
      {"IRR(A1:A2)", "num 0.1"},
      {"IRR(B1:B2)", "code 0x6703"},
      {"IRR(C1:C3)", "num 0.1"}, // the text is skipped
      {"ROUND(IRR(A1:A2,0.5),9)", "num 0.1"},
      {"PMT(0.1,2,1000,0,2)=PMT(0.1,2,1000,0,1)", "bool TRUE"},
      {"ROUND(PMT(0.05,10,1000),6)", "num -129.504575"},
      {"ROUND(FV(0.05,10,-100,0,1),6)", "num 1320.678716"},
      {"ROUND(PV(0.05,10,-100),6)", "num 772.173493"},
      {"ROUND(NPER(0.05,-100,1000),6)", "num 14.206699"},
  };
  for (const Case &c : cases) EXPECT_EQ(e.eval(c.formula), c.want) << "=" << c.formula;
}

// NPV, IRR and RANK read an area's cells in order as they walk it: the
// same values as the cells given one by one (a union's), wherever the area
// stands among the arguments, with an error cell ending the call. A rate,
// flows and guesses in A1:A4 (0.1, -100, 110, 5), cash flows in B1:B2,
// text in C1, an error among numbers in D1:D3.
TEST(Evaluator, NpvIrrAndRankReadTheirAreasCellByCell) {
  EvalSheet e;
  const char *typed[][2] = {{"A1", "0.1"}, {"A2", "-100"}, {"A3", "110"}, {"A4", "5"}, {"B1", "-100"},
                            {"B2", "110"}, {"C1", "x"},    {"D1", "2"},   {"D3", "3"}};
  for (auto &t : typed) ASSERT_EQ(e.type(t[0], t[1]), 0) << t[0];
  e.error(1, 3, SSheet_ErrVal_Div0);
  static const Case cases[] = {
      {"NPV(A1:A3,A4)", "NPV(A1,A2,A3,A4)"}, // the rate is the area's first cell
      {"NPV(A1,A2:A3)", "num -1.4210854715202e-14"},
      {"NPV(0.1,A2:A4)", "num 3.75657400450787"},
      {"NPV(0.1,(A2:A3,A4))", "num 3.75657400450787"},
      {"NPV(0.1,A2:B3)", "NPV(0.1,(A2:A3,B2:B3))"},
      {"NPV(C1:C2,A2:A3)", "code 0x6701"}, // a rate of text
      {"NPV(C1,D1:D3)", "code 0x6706"},    // the error first
      {"NPV(0.1,D1:D3)", "code 0x6706"},
      {"NPV(-1,A2:A3)", "code 0x6706"},
      {"IRR(B1:B2)", "num 0.1"},
      {"IRR(A2:A3)", "num 0.1"},
      {"IRR(B1:B3,0.5)", "num 0.0999999999991939"},
      {"IRR(A2:B3)", "IRR((A2:A3,B2:B3))"},
      {"IRR(B1)", "code 0x6701"},         // one value
      {"IRR(D1:D3)", "code 0x6706"},
      {"IRR(A3:A4)", "code 0x6703"},      // no change of sign
      {"RANK(B1:B2,A2)", "int 2"},        // the number is the area's first cell
      {"RANK(110,A1:B3)", "int 1"},
      {"RANK(110,A1:B3,1)", "int 4"},
      {"RANK(-100,A1:B3)", "int 4"},      // the two equal share a rank
      {"RANK(-100,A1:B3,1)", "int 1"},
      {"RANK(7,A1:B3)", "code 0x6705"},
      {"RANK(A2,C1)", "code 0x6705"},     // no number to rank among
      {"RANK(C1:C2,A1:A3)", "code 0x6701"},
      {"RANK(2,D1:D3)", "code 0x6706"},
  };
  for (const Case &c : cases) {
    // A formula as the answer: the value it gives.
    std::string want = strncmp(c.want, "NPV", 3) == 0 || strncmp(c.want, "IRR", 3) == 0 ? e.eval(c.want) : c.want;
    EXPECT_EQ(e.eval(c.formula), want) << "=" << c.formula;
  }
}

TEST(Evaluator, Text) {
  EvalSheet e;
  ASSERT_EQ(e.type("A1", "1234.5"), 0);
  ASSERT_EQ(e.type("A2", "abc"), 0);
  static const Case cases[] = {
      {"CODE(\"\")", "int 0"},
      {"CODE(\"A\")", "int 65"},
      {"CODE(5)", "code 0x6701"},
      {"CHAR(65)", "str A"},
      {"CHAR(65.5)", "code 0x6701"},
      {"T(\"x\")", "str x"},
      {"T(5)", "str "},
      {"LEN(0.1)", "int 3"},
      {"LEN(1E+21)", "int 5"},
      {"LEN(123)", "int 3"},
      {"LEN(1/3)", "int 17"},
      {"LEN(TRUE)", "int 4"},
      {"LEN(\"abc\")", "int 3"},
      {"UPPER(\"aBc\")", "str ABC"},
      {"LOWER(\"aBc\")", "str abc"},
      {"UPPER(5)", "int 5"},
      {"LOWER(TRUE)", "str true"},
      {"PROPER(\"hello world\")", "str Hello World"},
      {"PROPER(\"o'neil\")", "str O'Neil"},
      {"PROPER(\"1st\")", "str 1St"},
      {"TRIM(\"  a   b  \")", "str a b"},
      {"EXACT(\"a\",\"A\")", "bool FALSE"},
      {"EXACT(\"a\",\"a\")", "bool TRUE"},
      {"CONCATENATE(\"a\",\"b\",\"c\")", "str abc"},
      {"CONCATENATE(\"a\",1)", "code 0x6701"},
      {"LEFT(A1,2)", "str 12"},
      {"RIGHT(A2,5)", "str abc"},
      {"LEFT(A2)", "str a"},
      {"LEFT(A2,2.5)", "code 0x6701"}, // a count that is no integer
      {"LEFT(A2,-1)", "code 0x6701"},
      {"MID(\"abcdef\",3,2)", "str cd"},
      {"MID(\"abc\",5,1)", "str "},
      {"MID(\"abc\",0,1)", "code 0x6701"},
      {"REPLACE(\"abcdef\",2,3,\"X\")", "str aXef"},
      {"REPLACE(\"abc\",9,1,\"X\")", "str abc"},
      {"REPLACE(\"abc\",0,1,\"X\")", "code 0x6701"},
      {"SUBSTITUTE(\"aXa\",\"a\",\"b\")", "str bXb"},
      {"SUBSTITUTE(\"aXa\",\"a\",\"b\",1)", "str bXa"},
      {"SUBSTITUTE(\"aXa\",\"a\",\"b\",2.7)", "str aXb"},
      {"SUBSTITUTE(\"ab\",\"a\",\"xyz\")", "str xyzb"},
      {"SUBSTITUTE(\"ab\",\"\",\"x\")", "str ab"},
      {"REPT(\"ab\",3)", "str ababab"},
      {"REPT(\"ab\",0)", "str "},
      {"REPT(REPT(\"x\",10000),10000)", "code 0x6701"},
      {"FIND(\"b\",\"abcb\",3)", "int 4"},
      {"SEARCH(\"B\",\"abc\")", "int 2"},
      {"FIND(\"B\",\"abc\")", "code 0x6701"},
      {"FIND(\"a\",\"abc\",4)", "code 0x6701"},
      {"FIXED(1234.567)", "str 1234.57"},
      {"FIXED(1234.567,0)", "str 1235"},
      {"FIXED(1234.567,-2)", "str 1200"},
      {"FIXED(-0.5,0)", "str -1"}, // halves away from zero
      {"FIXED(-0.001,2)", "str 0.00"},
      {"FIND(\"c\",\"abcabc\",4)", "int 6"},
      {"FIXED(1E+300,2)", "code 0x6701"},
      {"DOLLAR(-5)", "str -$5.00"},
      {"DOLLAR(1234.5,1)", "str $1234.5"},
  };
  for (const Case &c : cases) EXPECT_EQ(e.eval(c.formula), c.want) << "=" << c.formula;
  // CLEAN drops a tab and an accented letter.
  ASSERT_EQ(e.type("A3", "a\tb\xe9" "c"), 0);
  EXPECT_EQ(e.eval("CLEAN(A3)"), "str abc");
  char buffer[32];
  SSheet_Text_numberText(1.5e-16, buffer);
  EXPECT_STREQ(buffer, "1.5E-16");
  SSheet_Text_numberText(-1e21, buffer);
  EXPECT_STREQ(buffer, "-1E+21");
  SSheet_Text_numberText(123456789012345678.0, buffer);
  EXPECT_STREQ(buffer, "123456789012346000");
}

TEST(FormulaValues, CompareAndConvert) {
  SSheet_Value a = {}, b = {};
  a.kind = SSheet_Kind_Integer;
  a.u.integer = 1;
  b.kind = SSheet_Kind_Number;
  b.u.number = 1 + 1e-16;
  EXPECT_EQ(SSheet_Value_compare(&a, &b), 0);
  b.u.number = 1 + 1e-15;
  EXPECT_EQ(SSheet_Value_compare(&a, &b), 2);
  SSheet_Value t = {}, f = {};
  t.kind = f.kind = SSheet_Kind_Boolean;
  t.u.boolean = 1;
  EXPECT_EQ(SSheet_Value_compare(&t, &f), -1);
  SSheet_Value s1 = {}, s2 = {};
  s1.kind = s2.kind = SSheet_Kind_String;
  s1.u.string.text = (uint16_t *)u"abc";
  s2.u.string.text = (uint16_t *)u"ABC";
  EXPECT_EQ(SSheet_Value_compare(&s1, &s2), 0);
  EXPECT_EQ(SSheet_Value_compare(&a, &s1), -1);

  EXPECT_EQ(SSheet_Value_getValue(&t), 1.0);
  EXPECT_EQ(SSheet_Value_getValue(&s1), 0.0);
  SSheet_Value elements[2] = {};
  elements[0].kind = elements[1].kind = SSheet_Kind_Integer;
  elements[0].u.integer = 5;
  elements[1].u.integer = 6;
  SSheet_Value array = {};
  array.kind = SSheet_Kind_Array;
  array.u.array.columns = 2;
  array.u.array.rows = 1;
  array.u.array.elements = elements;
  EXPECT_EQ(SSheet_Value_getValue(&array), 5.0);

  SSheet_Value n = {};
  n.kind = SSheet_Kind_Number;
  n.u.number = 2.5;
  uint16_t *text = SSheet_Value_getText(&n);
  EXPECT_EQ(celledit::narrow(text), "2.500000");
  Pal_Mem_free(text);
  n.u.number = 1e300; // longer than 31 characters: no text, no overrun
  EXPECT_EQ(SSheet_Value_getText(&n), nullptr);
  text = SSheet_Value_getText(&t);
  EXPECT_EQ(celledit::narrow(text), "TRUE");
  Pal_Mem_free(text);

  struct {
    const char16_t *text;
    int is;
    double value;
  } numbers[] = {{u"1,234.5", 1, 1234.5}, {u"1,23", 1, 123}, {u"12 ", 1, 12}, {u"-", 1, 0}, {u".", 1, 0},
                 {u" +7e2", 1, 700},      {u"1.2.3", 0, 0},  {u"1,2,3", 0, 0}, {u"12a", 0, 0}, {u"", 0, 0},
                 {u"1,234,567", 1, 1234567}};
  for (auto &c : numbers) {
    double d = -1;
    EXPECT_EQ(SSheet_parseStringForNumber((const uint16_t *)c.text, &d), c.is) << (const char *)nullptr;
    if (c.is) {
      EXPECT_EQ(d, c.value);
    }
  }
}

TEST(FormulaValues, FunctionLimitsAndMathsCodes) {
  SSheet_Value slots[3] = {};
  for (auto &s : slots) s.kind = SSheet_Kind_Integer;
  SSheet_FunctionCall call;
  SSheet_Value out = {};
  // SUM without slots is refused by its minimum; ROUND with three slots by
  // its maximum; ROWS keeps all its slots (its maximum is not checked).
  SSheet_evalInitialise(&call, nullptr, 4, 0, 0, nullptr, nullptr, nullptr, nullptr, 255, 65535);
  EXPECT_EQ(SSheet_evaluateFunction(&call, &out), 0x6701);
  SSheet_evalInitialise(&call, nullptr, 27, 3, 0, slots, nullptr, nullptr, nullptr, 255, 65535);
  EXPECT_EQ(SSheet_evaluateFunction(&call, &out), 0x6701);
  EXPECT_EQ(SSheet_evaluateFunction(&call, nullptr), 1);
  SSheet_evalInitialise(&call, nullptr, 2, 1, 0, slots, nullptr, nullptr, nullptr, 255, 65535);
  EXPECT_EQ(SSheet_evaluateFunction(&call, &out), 0x6700); // ISNA: no handler
  double r = 0;
  EXPECT_EQ(Math_Misc_logBase(8, 1, &r), 0x6A00);
  EXPECT_EQ(Math_Misc_round(1, 21, 0, &r), 0x6A03);
}

TEST(Evaluator, DamagedTokensEndWithACode) {
  EvalSheet e;
  CompactTable_Formula record = {};
  struct {
    formula_test::Bytes tokens;
    int tokenLength;
    const char *want;
  } cases[] = {
      // IF whose false jump leaves the formula.
      {{0x1E, 0, 0, 0x19, 0x02, 0xFF, 0x7F, 0x1E, 1, 0}, 10, "code 0x6700"},
      // A skip that jumps backwards.
      {{0x1E, 1, 0, 0x19, 0x08, 0x00, 0x00}, 7, "code 0x6700"},
      // An array constant claiming 256 x 65,536 elements in a few bytes.
      {{0x20, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 8, "code 0x6701"},
      // An array constant without array data.
      {{0x20, 0, 0, 0, 0, 0, 0, 0}, 8, "code 0x6701"},
      // Array constants whose data ends early: two elements whose first
      // (a number) takes every byte left, or leaves a text cut in its
      // header; a one-cell array whose number is cut short.
      {{0x20, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 8, "code 0x6701"},
      {{0x20, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x02, 1, 0}, 8, "code 0x6701"},
      {{0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0xF0}, 8, "code 0x6701"},
      // Whole, the same constants give their first element.
      {{0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 8, "num 1"},
      // A reference expression longer than the tokens.
      {{0x26, 0, 0, 0, 0, 0x40, 0}, 7, "code 0x6700"},
      // A token cut short, an unknown token, a macro function.
      {{0x1F, 0, 0}, 3, "code 0x6700"},
      {{0x01, 0, 0, 0, 0, 0}, 6, "code 0x6700"},
      {{0x1E, 1, 0, 0x22, 1, 0x04, 0x80}, 7, "code 0x6700"},
      // Too few operands for an operator.
      {{0x1E, 1, 0, 0x03}, 4, "code 0x6701"},
      // The skips closing CHOOSE's arguments move nothing: every argument
      // is on the stack when CHOOSE picks its second.
      {{0x1E, 2, 0, 0x19, 0x04, 2, 0, 6, 0, 13, 0, 20, 0, 0x1E, 10, 0, 0x19, 0x08, 10, 0, 0x1E, 20, 0, 0x19, 0x08,
        3, 0, 0x42, 3, 100, 0},
       31, "int 20"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(e.evalTokens(c.tokens, c.tokenLength, &record), c.want);
  }
}
