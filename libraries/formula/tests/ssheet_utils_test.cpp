// Reference texts, error literals, wildcards and the language record.
#include <gtest/gtest.h>

#include <string>

#include "libraries/formula/formula_slot.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/platform/error.h"

using namespace formula_test;

namespace {

// Turns each char into one UTF-16 unit, which is right for ASCII only. Callers keep the result in
// a named string, since the pointer from c_str() dies with it.
std::u16string u(const char *s) { return std::u16string(s, s + strlen(s)); }

} // namespace

TEST(CellRefs, ColumnLetters) {
  // Columns count from 0 and the letters have no zero digit: ZZ is 26*26+26-1 = 701, so 702 starts
  // the three-letter names. XFD, 16383, is the last column; an index outside the range gives
  // "#REF!", whose length is returned like that of any other text.
  struct Case {
    int column, absolute;
    const char *want;
  } cases[] = {{0, 0, "A"},      {25, 0, "Z"},      {26, 0, "AA"},        {701, 0, "ZZ"},
               {702, 0, "AAA"},  {16383, 1, "$XFD"}, {16384, 0, "#REF!"}, {-1, 0, "#REF!"}};
  for (const Case &c : cases) {
    char out[SSheet_Utils_MaxColumnRef];
    EXPECT_EQ(SSheet_Utils_getColumnRefString(c.column, c.absolute, out), (int)strlen(c.want)) << c.column;
    EXPECT_STREQ(out, c.want) << c.column;
  }
}

TEST(CellRefs, CellAndRangeTexts) {
  char cell[SSheet_Utils_MaxCellRef];
  // The column comes before the row, and both count from 0, so (2, 6) is C7. The return value is
  // the text's length without the terminator.
  EXPECT_EQ(SSheet_Utils_getCellRefString(2, 6, 1, 1, cell), 4);
  EXPECT_STREQ(cell, "$C$7");
  SSheet_Utils_getCellRefString(16383, 1048575, 1, 1, cell);
  EXPECT_STREQ(cell, "$XFD$1048576"); // the longest cell text fits its buffer
  EXPECT_EQ(SSheet_Utils_getCellRefString(16384, 0, 0, 0, cell), 5);
  EXPECT_STREQ(cell, "#REF!");
  EXPECT_EQ(SSheet_Utils_getCellRefString(0, 1048576, 0, 0, cell), 5);

  // After the kind come first column, first row, last column and last row, then the absolute
  // flags, starting with the first column's and the first row's. One corner off the grid turns the
  // whole text into "#REF!". The longest range is two texts of 12 characters and a colon, 25 in
  // all, plus the terminator.
  struct Case {
    SSheet_CellRange range;
    const char *want;
  } cases[] = {
      {{SSheet_CellRange_Area, 1, 2, 0, 0, 0, 0, 0, 0}, "A1:B3"},
      {{SSheet_CellRange_Columns, 0, 0, 2, 0xFFFFF, 1, 0, 0, 0}, "$A:C"},
      {{SSheet_CellRange_Rows, 0, 0, 0x3FFF, 2, 0, 1, 0, 0}, "$1:3"},
      {{SSheet_CellRange_Area, 16383, 1048575, 16383, 1048575, 1, 1, 1, 1}, "$XFD$1048576:$XFD$1048576"},
      {{SSheet_CellRange_Area, 0, 0, 16384, 0, 0, 0, 0, 0}, "#REF!"},
  };
  for (const Case &c : cases) {
    char out[SSheet_Utils_MaxRangeRef];
    EXPECT_EQ(SSheet_Utils_getCompleteRefString(&c.range, out), (int)strlen(c.want));
    EXPECT_STREQ(out, c.want);
  }
}

TEST(CellRefs, ResolveRef) {
  // The corners come back in ascending order while the flags keep the order of the text: "$B$3:A1"
  // gives columns 0 to 1, rows 0 to 2 and the flags 1, 1, 0, 0. Reading stops behind the
  // reference, so "xfd1048576+1" uses 10 characters and leaves "+1". A broken second half, as in
  // "A1:B", refuses the whole text instead of yielding A1.
  struct Case {
    const char *text;
    int ok;
    SSheet_CellRange want;
    int used;
  } cases[] = {
      {"$B$3:A1", 1, {SSheet_CellRange_Area, 0, 0, 1, 2, 1, 1, 0, 0}, 7},
      {"C:A", 1, {SSheet_CellRange_Columns, 0, 0, 2, 0xFFFFF, 0, 0, 0, 0}, 3},
      {"3:1", 1, {SSheet_CellRange_Rows, 0, 0, 0x3FFF, 2, 0, 0, 0, 0}, 3},
      {"xfd1048576+1", 1, {SSheet_CellRange_Cell, 16383, 1048575, 16383, 1048575, 0, 0, 0, 0}, 10},
      {"XFE1", 0, {}, 0},       // past the last column
      {"A1048577", 0, {}, 0},   // past the last row
      {"A0", 0, {}, 0},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", 0, {}, 0}, // no overflow
      {"A1:B", 0, {}, 0},
      {"", 0, {}, 0},
  };
  for (const Case &c : cases) {
    SSheet_CellRange r;
    const char *end = nullptr;
    EXPECT_EQ(SSheet_Utils_resolveRef(c.text, &r, &end), c.ok) << c.text;
    if (!c.ok) continue;
    // The range starts uninitialised and is compared byte by byte, so resolveRef has to write
    // every field, flags included. Padding added to the struct would be compared as well.
    EXPECT_EQ(memcmp(&r, &c.want, sizeof r), 0) << c.text << " kind " << r.kind << " " << r.firstColumn << ","
                                                 << r.firstRow << " " << r.lastColumn << "," << r.lastRow;
    EXPECT_EQ(end - c.text, c.used) << c.text;
  }
  // Both outputs start at values that a correct answer would not leave, so absolute reading 0
  // afterwards shows that the call wrote it.
  int32_t column = -1, absolute = 1;
  const char *end;
  EXPECT_EQ(SSheet_Utils_getColumnIndex("$1", &column, &absolute, &end), 0);
  EXPECT_EQ(absolute, 0); // a "$" without letters
  // isCell does not stand in for resolveRef: it accepts "$A", which has no row, and rejects
  // lower-case "a1", though resolveRef reads lower-case letters.
  EXPECT_EQ(SSheet_Utils_isCell("$A"), 1);
  EXPECT_EQ(SSheet_Utils_isCell("a1"), 0);
}

TEST(ErrorLiterals, Lookups) {
  // This lookup matches the start of the text, so whatever follows the literal is ignored. An
  // unknown literal gives 0 and a null pointer 255.
  EXPECT_EQ(SSheet_Error_getBoolErrCode("#DIV/0!xyz"), 7);
  EXPECT_EQ(SSheet_Error_getBoolErrCode("#NOPE"), 0);
  EXPECT_EQ(SSheet_Error_getBoolErrCode("#N/A"), 0x2A);
  EXPECT_EQ(SSheet_Error_getBoolErrCode(nullptr), 255);
  EXPECT_STREQ(SSheet_Error_getBoolErr(0x24)->text, "#NUM!");
  EXPECT_STREQ(SSheet_Error_getBoolErr(99)->text, "#NULL!");
  // Here the whole text must match, case included. Anything unknown falls back to the "#NULL!"
  // entry, so that entry does not prove the text said so; only a null pointer gives null.
  std::u16string na = u("#N/A"), lower = u("#n/a"), longer = u("#N/A!");
  EXPECT_STREQ(SSheet_Error_getBoolErrFromString((const uint16_t *)na.c_str())->text, "#N/A");
  EXPECT_STREQ(SSheet_Error_getBoolErrFromString((const uint16_t *)lower.c_str())->text, "#NULL!");
  EXPECT_STREQ(SSheet_Error_getBoolErrFromString((const uint16_t *)longer.c_str())->text, "#NULL!");
  EXPECT_EQ(SSheet_Error_getBoolErrFromString(nullptr), nullptr);
}

TEST(Wildcards, Matching) {
  // Case is ignored up to the first "*" and counts after it. A first hit must not end the search:
  // "*aa" on "aaa" fits at offset 0 but leaves an "a" over, so offset 1 has to be tried. An empty
  // pattern matches nothing, not even empty text, and "~" makes the next wildcard literal.
  struct Case {
    const char *pattern, *text;
    int want;
  } cases[] = {
      {"A*C", "abbC", 1},   {"a*c", "ABBC", 0},  // the run after "*" is exact
      {"a?c", "ac", 0},     {"a?c", "ABC", 1},   {"*", "anything", 1},
      {"", "", 0},          {"x", "", 0},        {"abc", "ABC", 1},
      {"*ab", "xabab", 1},  {"*aa", "aaa", 1},   {"a*b*c", "aXbYc", 1},
      {"a*b", "aXbY", 0},   {"~*", "*", 1},      {"~*", "x", 0},
      {"a~?", "a?", 1},     {"*?", "", 0},       {"*?", "x", 1},
      {"??", "x", 0},       {"a*", "A", 1},
  };
  for (const Case &c : cases) {
    std::u16string p = u(c.pattern), t = u(c.text);
    EXPECT_EQ(SSheet_Utils_ustrcasecmpWildcard((const uint16_t *)p.c_str(), (const uint16_t *)t.c_str()), c.want)
        << c.pattern << " / " << c.text;
  }
  EXPECT_EQ(SSheet_Utils_ustrcasecmpWildcard(nullptr, (const uint16_t *)u"a"), 0);
}

TEST(Language, RegisterLocalisations) {
  Kelda_Context *ctx = context();
  SSheet_Language *language = SSheet_getLanguage(ctx);
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(SSheet_initialise(ctx), 0); // a second start keeps the record
  EXPECT_EQ(SSheet_getLanguage(ctx), language);

  const char *names[SSheet_NameCount];
  for (int i = 0; i < SSheet_NameCount; i++) names[i] = SSheet_functionNamesDefaults[i];
  // A refused call must leave the registered names as they were, which the check of entry 5
  // confirms after a wrong count, an empty name, a null name and a null array.
  EXPECT_EQ(SSheet_registerLocalisations(ctx, names, 133), SSheet_Err_NameCount);
  names[5] = "";
  EXPECT_EQ(SSheet_registerLocalisations(ctx, names, SSheet_NameCount), SSheet_Err_BadNames);
  names[5] = nullptr;
  EXPECT_EQ(SSheet_registerLocalisations(ctx, names, SSheet_NameCount), SSheet_Err_BadNames);
  EXPECT_EQ(SSheet_registerLocalisations(ctx, nullptr, SSheet_NameCount), SSheet_Err_BadNames);
  EXPECT_STREQ(language->names[5], "PMT"); // the old names stay
  // Entry 5 is still null here, so this answer shows that the context is checked before the names.
  EXPECT_EQ(SSheet_registerLocalisations(nullptr, names, SSheet_NameCount), Error_MissingArgument);

  // Localised names and booleans reach the compiler and the printer.
  for (int i = 0; i < SSheet_NameCount; i++) names[i] = SSheet_functionNamesDefaults[i];
  names[SSheet_Name_Sum] = "SUMME";
  names[SSheet_Name_True] = "WAHR";
  names[SSheet_Name_False] = "FALSCH";
  ASSERT_EQ(SSheet_registerLocalisations(ctx, names, SSheet_NameCount), 0);
  // Names are typed in any case and printed in the registered spelling.
  Compiled f = compile("summe(1,wahr)");
  std::string text;
  EXPECT_EQ(f.err, 0);
  EXPECT_EQ(print(f.tokens, f.array, &text), 0);
  EXPECT_EQ(text, "SUMME(1,WAHR)");
  int flag = -1;
  std::u16string falsch = u("falsch!");
  // The return value is the number of characters read, 6 for "falsch" without the "!", while the
  // truth value goes into flag.
  EXPECT_EQ(SSheet_boolFromUnicode(&flag, language, (const uint16_t *)falsch.c_str()), 6);
  EXPECT_EQ(flag, 0);
  // Registered names replace the earlier ones, so SUM is unknown while SUMME is in force.
  EXPECT_EQ(compile("SUM(1)").err, SSheet_Err_Syntax);
  // The compile helper takes no context and still sees these names, so they are shared; without
  // this reset later tests would compile against the German ones. The checks since the
  // registration are EXPECTs, so a failed one still gets here.
  ASSERT_EQ(SSheet_registerLocalisations(ctx, SSheet_functionNamesDefaults, SSheet_NameCount), 0);
  EXPECT_EQ(SSheet_boolFromUtf8(&flag, language->names, "TRUE)"), 4);
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(SSheet_getBooleanText(0, language->names), "FALSE");
}

TEST(Language, StartAndStopOnAFreshContext) {
  // A context of its own keeps SSheet_finalise from taking the language record away from the
  // shared one.
  Kelda_Context ctx{};
  EXPECT_EQ(SSheet_initialise(&ctx), 0);
  ASSERT_NE(Formula_slot(&ctx)->ssheetLanguage, nullptr);
  EXPECT_STREQ(Formula_slot(&ctx)->ssheetLanguage->names[SSheet_Name_Sum], "SUM");
  SSheet_finalise(&ctx);
  EXPECT_EQ(Formula_slot(&ctx)->ssheetLanguage, nullptr);
  SSheet_finalise(&ctx); // nothing to do
  // A context without a language record still gets 0 here, unlike a null context, which gets
  // Error_MissingArgument.
  EXPECT_EQ(SSheet_registerLocalisations(&ctx, SSheet_functionNamesDefaults, SSheet_NameCount), 0);
}
