// Typed text into a cell: what each entry becomes and the format it takes.
#include <gtest/gtest.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/tests/cell_edit_fixture.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/arraylist.h"

using celledit::narrow;
using celledit::Sheet;

namespace {

// Types text into cells and checks the stored value, its type and its format id, then repeats
// edits while allocations fail. The helper type sends an entry through the same call that the
// product code offers for editing, and held or formulaAndValue turns the resulting cell into one
// string that can be compared. Currency entries depend on the property store in the context, so
// the tests that need a symbol set it first. The failure tests check that the table structure
// stays valid and that an edit is either wholly done or not done, apart from a formula's value
// that is still to be calculated.
Kelda_Context *context() {
  Kelda_Context *ctx = KeldaTest_context();
  SSheet_initialise(ctx);
  return ctx;
}

// Each byte becomes one UTF-16 unit. The cast through unsigned char stops a byte of 0x80 or more
// from being sign-extended; UTF-8 sequences are not decoded.
std::u16string wide(const char *s) {
  std::u16string out;
  for (; *s != 0; s++) out += (char16_t)(unsigned char)*s;
  return out;
}

// Returns the error code instead of asserting, because the out-of-memory test expects some of
// these calls to fail.
int type(Sheet &s, int r, int c, const std::u16string &text) {
  CompactTable_CellAddress a = {r, c};
  return CompactTable_setCellContent(context(), s.t, &a, 0, 0, (const uint16_t *)text.c_str(), 0);
}

bool hasFormula(Sheet &s, int r, int c) {
  for (int i = 0; i < ArrayListPtr_size(s.t->formulas); i++) {
    void *e = nullptr;
    ArrayListPtr_get(s.t->formulas, i, &e);
    auto *f = (CompactTable_Formula *)e;
    if (f->row == r && f->column == c) return true;
  }
  return false;
}

// What a cell holds, as "formula", "text <t>", "INT <v> <fmt>", "DOUBLE
// <v> <fmt>", "BOOL <v>".
std::string held(Sheet &s, int r, int c) {
  // Formulas are looked up first, so a formula cell is reported as such whatever calculated value
  // it also holds.
  if (hasFormula(s, r, c)) return "formula";
  CompactTable_CellFormat *f = s.value(r, c);
  if (f == nullptr) return "none";
  char buffer[64];
  switch (f->type) {
  case CompactTable_Value_String:
    return "text " + narrow(f->value.string.text);
  case CompactTable_Value_Int:
    snprintf(buffer, sizeof buffer, "INT %d %d", f->value.integer, f->ifmt);
    return buffer;
  case CompactTable_Value_Double:
    snprintf(buffer, sizeof buffer, "DOUBLE %g %d", f->value.number, f->ifmt);
    return buffer;
  case CompactTable_Value_Bool:
    snprintf(buffer, sizeof buffer, "BOOL %d", f->value.integer);
    return buffer;
  case CompactTable_Value_Empty:
    return "EMPTY";
  }
  return "?";
}

void setCurrency(const char16_t *symbol) {
  Kelda_Context *ctx = context();
  if (ctx->properties == nullptr) return; // "$" without a store
  Pal_Properties_setString(ctx, ctx->properties, "CurrencySymbol", (const uint16_t *)symbol, 0);
}

} // namespace

// The cases fix the borders between kinds. A whole result becomes INT, as 1.5e3 does with 1500,
// but 70000 and 0 stay DOUBLE. A percentage is divided by 100, so "12.5 %" is 0.125. "1 10/16" is
// 1 + 0.625 = 1.625 and takes format 13 for its two-digit fraction, where "1 1/2" takes 12. Commas
// must part off groups of three, one sign is allowed, and a zero denominator leaves the entry as
// text.
TEST(CellEntry, TypedTextBecomesTheValueAndFormatItStandsFor) {
  struct Case {
    const char *typed;
    const char *result;
  } cases[] = {
      {"=1+2", "formula"},         {"=", "text ="},
      {"==1", "text ==1"},         {"--5", "formula"},
      {"-5", "INT -5 0"},          {"$1,234.50", "DOUBLE 1234.5 8"},
      {"-$5", "INT -5 6"},         {"$-5", "INT -5 6"},
      {"-$-5", "text -$-5"},       {"12.5 %", "DOUBLE 0.125 10"},
      {"1 1/2", "DOUBLE 1.5 12"},  {"-1 1/2", "DOUBLE -1.5 12"},
      {"1 10/16", "DOUBLE 1.625 13"}, {"1 1/0", "text 1 1/0"},
      {"1.5e3", "INT 1500 11"},    {"1,234", "INT 1234 3"},
      {"1,23", "text 1,23"},       {"12,3456", "text 12,3456"},
      {",5", "text ,5"},           {"70000", "DOUBLE 70000 0"},
      {"0", "DOUBLE 0 0"},         {"1,234.5", "DOUBLE 1234.5 4"},
      {"12 apples", "text 12 apples"}, {"true", "BOOL 1"},
      {"   ", "text    "},       {"", "EMPTY"},
  };
  setCurrency(u"$");
  int row = 0;
  for (const Case &c : cases) {
    // A new sheet for each entry keeps the format left by one case from deciding the next.
    Sheet s;
    ASSERT_EQ(type(s, row, 1, wide(c.typed)), 0) << c.typed;
    EXPECT_EQ(held(s, row, 1), c.result) << c.typed;
    EXPECT_EQ(CompactTable_validateTableStructure(s.t), 0) << c.typed;
  }
}

// A property store of its own, with the currency symbol "\u20ac".
TEST(CellEntry, TheCurrencySymbolFollowsTheSetting) {
  Kelda_Context *ctx = context();
  Pal_Properties *saved = ctx->properties;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"celledittest");
  ASSERT_NE(ctx->properties, nullptr);
  // setCurrency writes to whichever store the context holds, so the swap above has to come first.
  setCurrency(u"\u20ac");
  {
    Sheet s;
    EXPECT_EQ(type(s, 1, 1, u"\u20ac1,234.50"), 0);
    EXPECT_EQ(held(s, 1, 1), "DOUBLE 1234.5 8");
    // A sign before the symbol and a space after it are both accepted.
    EXPECT_EQ(type(s, 2, 1, u"-\u20ac 5"), 0);
    EXPECT_EQ(held(s, 2, 1), "INT -5 6");
    // With another symbol set, the dollar sign is an ordinary character and the entry is text.
    EXPECT_EQ(type(s, 3, 1, u"$5"), 0);
    EXPECT_EQ(held(s, 3, 1), "text $5");
  }
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = saved;
}

TEST(CellEntry, AnApostropheKeepsTheTextAndMarksOnlyThatCell) {
  Sheet s;
  ASSERT_EQ(type(s, 1, 1, u"5"), 0);
  ASSERT_EQ(type(s, 2, 1, u"'123"), 0);
  EXPECT_EQ(held(s, 2, 1), "text 123");
  EXPECT_EQ(s.xf(2, 1).editFlags & 4, 4);
  // The mark sits in the cell's format record, so the neighbour is checked to show that its own
  // record was not marked along with it.
  EXPECT_EQ(s.xf(1, 1).editFlags & 4, 0);
  ASSERT_EQ(type(s, 3, 1, u"'true"), 0); // never a boolean
  EXPECT_EQ(held(s, 3, 1), "text true");
}

TEST(CellEntry, TheCellsFormatDecidesUnlessItIsGeneral) {
  Sheet s;
  // A cell with format 2 keeps it; General switches to the percentage.
  ASSERT_EQ(type(s, 1, 1, u"2.5"), 0);
  // Changes the stored record directly, so the next entry meets a cell that already has a format
  // other than General.
  s.value(1, 1)->ifmt = 2;
  ASSERT_EQ(type(s, 1, 1, u"50%"), 0);
  EXPECT_EQ(held(s, 1, 1), "DOUBLE 0.5 2");
  ASSERT_EQ(type(s, 2, 1, u"50%"), 0);
  EXPECT_EQ(held(s, 2, 1), "DOUBLE 0.5 9");
  // Text format: everything but a formula is text.
  s.value(2, 1)->ifmt = 49;
  ASSERT_EQ(type(s, 2, 1, u"12"), 0);
  EXPECT_EQ(held(s, 2, 1), "text 12");
  ASSERT_EQ(type(s, 2, 1, u"=1"), 0);
  EXPECT_EQ(held(s, 2, 1), "formula");
}

TEST(CellEntry, AValueOverAFormulaDeletesIt) {
  Sheet s;
  ASSERT_EQ(type(s, 1, 1, u"=SUM(A1:A3)"), 0);
  ASSERT_TRUE(hasFormula(s, 1, 1));
  ASSERT_EQ(type(s, 1, 1, u"7"), 0);
  EXPECT_FALSE(hasFormula(s, 1, 1));
  EXPECT_EQ(held(s, 1, 1), "INT 7 0");
  // Typing into a merged cell lands in the area's first cell.
  CompactTable_MergeArea m = {2, 4, 3, 5};
  // The area covers columns 2 to 3 and rows 4 to 5, so an entry at row 5, column 3 must arrive at
  // row 4, column 2.
  ASSERT_EQ(CompactTable_addMergeArea(context(), s.t, &m, 1), 0);
  ASSERT_EQ(type(s, 5, 3, u"9"), 0);
  EXPECT_EQ(held(s, 4, 2), "INT 9 0");
}

TEST(CellEntry, FormatStringsAreFoundOrStoredFrom164) {
  Sheet s;
  Kelda_Context *ctx = context();
  int id = -1;
  ASSERT_EQ(lookupOrCreateFormatID(ctx, (const uint16_t *)u"0.00", s.wb, &id), 0);
  EXPECT_EQ(id, 2);
  ASSERT_EQ(lookupOrCreateFormatID(ctx, (const uint16_t *)u"0.000", s.wb, &id), 0);
  EXPECT_EQ(id, 164);
  // The same string a second time finds its entry and must not use up another id.
  ASSERT_EQ(lookupOrCreateFormatID(ctx, (const uint16_t *)u"0.000", s.wb, &id), 0);
  EXPECT_EQ(id, 164);
  EXPECT_EQ(lookupOrCreateFormatID(ctx, (const uint16_t *)u"0\ufffd", s.wb, &id), 8);
  // A null string is no error: it means General, id 0, and replaces the 164 still in id.
  EXPECT_EQ(lookupOrCreateFormatID(ctx, nullptr, s.wb, &id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(lookupOrCreateFormatID(nullptr, (const uint16_t *)u"x", s.wb, &id), 16);
}

namespace {
// The work repeated under failing allocations. Each step runs only while err is 0, but the
// structure check and the release at the end are reached on every path, so a failure halfway still
// frees the sheet.
int entryWork(void *) {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  int err = celledit::makeSheet(&wb, &t, 10, 4);
  const char16_t *typed[] = {u"12", u"$1.50", u"=1+2", u"text", u"'7", u"1 1/2", u"3"};
  for (int i = 0; err == 0 && i < 7; i++) {
    // Seven entries share three rows, so cells are overwritten too: row 2 first gets the formula
    // =1+2 (i = 2) and then 1 1/2 (i = 5), which has to remove the formula.
    CompactTable_CellAddress a = {i % 3, 1};
    err = CompactTable_setCellContent(context(), t, &a, 0, 0, (const uint16_t *)typed[i], 0);
  }
  for (int r = 0; err == 0 && r < 3; r++) {
    CompactTable_CellAddress a = {r, 1};
    uint16_t *text = nullptr;
    err = CompactTable_getCellContent(context(), t, &a, &text);
    Pal_Mem_free(text);
  }
  CompactTable_MergeArea m = {1, 0, 2, 1};
  if (err == 0) err = CompactTable_addMergeArea(context(), t, &m, 0);
  // Row 1, column 2 lies inside the area just merged, but is not its first cell.
  CompactTable_CellAddress a = {1, 2};
  if (err == 0) err = CompactTable_setCellFormatString(context(), t, &a, (const uint16_t *)u"0.0");
  // Replaces any earlier code, so a damaged table cannot pass for an ordinary out-of-memory error.
  if (t != nullptr && CompactTable_validateTableStructure(t) != 0) err = 99;
  celledit::freeSheet(wb, t);
  return err;
}
} // namespace

TEST(CellEntry, EveryAllocationFailureIsCleanAndLeakFree) {
  context();
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(entryWork, nullptr, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  // Guards against an empty pass in which hardly any allocation was reached.
  EXPECT_GT(r.runs, 20u);
}

namespace {

// The cell's formula code (hex, "-" for none), shown text, quote mark and
// value, as one text.
std::string formulaAndValue(Sheet &s, int r, int c) {
  std::string out = "-";
  CompactTable_CellAddress a = {r, c};
  const CompactTable_Formula *f = CompactTable_findCellFormula(s.t, &a);
  if (f != nullptr) {
    // A formula without code then gives an empty string, which stays distinct from "-" for no
    // formula.
    out.clear();
    char byte[4];
    for (uint32_t i = 0; i < f->totalLength && f->bytecode != nullptr; i++) {
      snprintf(byte, sizeof byte, "%02x", ((const uint8_t *)f->bytecode)[i]);
      out += byte;
    }
  }
  const CompactTable_CellData *cell = s.cell(r, c);
  out += " shown " + (cell != nullptr && cell->text != nullptr ? narrow(cell->text) : std::string("-"));
  if (cell != nullptr && (s.xf(r, c).editFlags & 4) != 0) out += " quoted";
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *v = CompactTable_getCellValue(s.t, &a, &scratch);
  char buffer[64] = "none";
  if (v != nullptr && v->type == CompactTable_Value_String)
    return out + " text " + narrow(v->value.string.text);
  // The type number goes in front, so the integer 1 and the boolean true do not compare equal.
  if (v != nullptr && (v->type == CompactTable_Value_Int || v->type == CompactTable_Value_Bool))
    snprintf(buffer, sizeof buffer, "%d %d", v->type, v->value.integer);
  else if (v != nullptr && v->type == CompactTable_Value_Double)
    snprintf(buffer, sizeof buffer, "%d %g", v->type, v->value.number);
  else if (v != nullptr)
    snprintf(buffer, sizeof buffer, "%d", v->type);
  return out + " " + buffer;
}

} // namespace

// Typing over a formula cell while memory runs out, allocations failing from
// each one in turn: a failed edit leaves the formula and its value, one done
// holds the typed content alone.
TEST(CellEntry, AnEditOverAFormulaThatRunsOutOfMemoryLeavesTheCellAsItWas) {
  const char16_t *typed[] = {u"7", u"2.5", u"hello", u"'8", u"=4*5", u""};
  for (const char16_t *text : typed) {
    std::string done, before;
    {
      Sheet s;
      ASSERT_EQ(type(s, 1, 1, u"=2+3"), 0);
      before = formulaAndValue(s, 1, 1);
      ASSERT_EQ(type(s, 1, 1, text), 0);
      done = formulaAndValue(s, 1, 1);
    }
    // If both states looked alike, the checks below could not tell an undone edit from a finished
    // one.
    ASSERT_NE(before, done);
    bool succeeded = false;
    // Moves the first failing allocation one further each round until the edit no longer reaches
    // it. The bound of 2000 only stops a loop that would not end.
    for (unsigned long n = 1; !succeeded && n < 2000; n++) {
      Sheet s;
      ASSERT_EQ(type(s, 1, 1, u"=2+3"), 0);
      ASSERT_EQ(formulaAndValue(s, 1, 1), before);
      // Failures are armed for this one edit and disarmed before the cell is read, so neither
      // building the sheet nor describing it can fail.
      Pal_Mem_Test_failAllocation(n, 0);
      int err = type(s, 1, 1, text);
      unsigned long failed = Pal_Mem_Test_failuresInjected();
      Pal_Mem_Test_disarm();
      std::string now = formulaAndValue(s, 1, 1);
      SCOPED_TRACE(narrow((const uint16_t *)text) + ", allocations failing from " + std::to_string(n));
      EXPECT_EQ(CompactTable_validateTableStructure(s.t), 0);
      if (failed == 0) {
        EXPECT_EQ(err, 0);
        succeeded = true;
      }
      // An error with the old content intact is a proper refusal. Anything else, including success
      // despite an injected failure, has to match the finished edit.
      if (err != 0 && now == before) continue;
      // Else done whole; a typed formula whose recalculation ran out of
      // memory may not have its value yet.
      if (err != 0 && text[0] == '=')
        EXPECT_EQ(now.substr(0, now.find(" ")), done.substr(0, done.find(" "))) << now;
      else
        EXPECT_EQ(now, done);
    }
    EXPECT_TRUE(succeeded);
  }
}
