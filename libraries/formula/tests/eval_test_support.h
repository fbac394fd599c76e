// A sheet to evaluate formulas over: cells typed as a user types them, and
// formula texts compiled and evaluated against it.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "libraries/excel/tests/cell_edit_fixture.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_evaluator.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/strings/containers/arraylist.h"

namespace evaltest {

inline std::u16string wide(const std::string &s) {
  std::u16string out;
  for (unsigned char c : s) out += (char16_t)c;
  return out;
}

// A value as text: "num 3", "int 0", "bool TRUE", "str abc", "empty 1",
// "ref r0c0:r2c0", "err #N/A"; an error code as "code 0x6701".
inline std::string describe(int err, const SSheet_Value &v) {
  char b[128];
  if (err != 0) {
    snprintf(b, sizeof b, "code 0x%x", err);
    return b;
  }
  switch (v.kind) {
  case SSheet_Kind_Integer: snprintf(b, sizeof b, "int %d", v.u.integer); break;
  case SSheet_Kind_Number: snprintf(b, sizeof b, "num %.15g", v.u.number); break;
  case SSheet_Kind_Boolean: return v.u.boolean ? "bool TRUE" : "bool FALSE";
  case SSheet_Kind_String: return "str " + celledit::narrow(v.u.string.text);
  case SSheet_Kind_Empty: snprintf(b, sizeof b, "empty %d", v.u.empty); break;
  case SSheet_Kind_Reference:
    snprintf(b, sizeof b, "ref r%dc%d:r%dc%d", v.u.ref.firstRow, v.u.ref.firstColumn, v.u.ref.lastRow,
             v.u.ref.lastColumn);
    break;
  case SSheet_Kind_MultiArea: snprintf(b, sizeof b, "multi %d", v.u.multi.areaCount); break;
  case SSheet_Kind_Error: return std::string("err ") + SSheet_Error_getBoolErr(v.u.error)->text;
  default: snprintf(b, sizeof b, "kind %d", v.kind); break;
  }
  return b;
}

struct EvalSheet {
  celledit::Sheet s;
  Kelda_Context *ctx = formula_test::context();

  // Types text into the cell named A1-style, as the user would.
  int type(const char *cell, const std::string &text) {
    SSheet_CellRange r;
    const char *end = nullptr;
    if (!SSheet_Utils_resolveRef(cell, &r, &end)) return -1;
    CompactTable_CellAddress a = {r.firstRow, r.firstColumn};
    std::u16string t = wide(text);
    return CompactTable_setCellContent(ctx, s.t, &a, 0, 0, (const uint16_t *)t.c_str(), 0);
  }

  // Puts an error value into the cell.
  void error(int row, int column, int code) {
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Error, row, column, nullptr);
    f->value.error = (char *)SSheet_Error_getBoolErr(code)->text;
    ASSERT_EQ(CompactTable_setCellFormat(ctx, s.t, f, 0, nullptr, 0), 0);
  }

  // The formula text (without "=") compiled and evaluated as if it stood in
  // the cell at (row, column); *format receives the result format.
  std::string eval(const std::string &text, int *format = nullptr, int row = 45, int column = 9,
                   const SSheet_CellPos *edited = nullptr, int *unhandled = nullptr) {
    formula_test::Compiled c = formula_test::compile(text, 0, 0, 255, 0xFFFF);
    if (c.err != 0) return "compile " + std::to_string(c.err);
    formula_test::Bytes all = c.tokens;
    all.insert(all.end(), c.array.begin(), c.array.end());
    CompactTable_Formula record = {};
    record.row = row;
    record.column = column;
    record.bytecode = all.data();
    record.tokenLength = (uint16_t)c.tokens.size();
    record.totalLength = (uint16_t)all.size();
    return evalTokens(all, (int)c.tokens.size(), &record, format, edited, unhandled);
  }

  std::string evalTokens(const formula_test::Bytes &all, int tokenLength, const CompactTable_Formula *record,
                         int *format = nullptr, const SSheet_CellPos *edited = nullptr, int *unhandled = nullptr) {
    SSheet_ParserContext pc;
    SSheet_setupParserContext(&pc, all.data(), tokenLength, (int)all.size(), s.t, ctx, edited, record);
    SSheet_Value v = {};
    int err = SSheet_formulaParser(&pc, &v);
    std::string out = describe(err, v);
    if (v.kind == SSheet_Kind_String) SSheet_Value_finalise(&v);
    if (format != nullptr) *format = pc.resultFormat;
    if (unhandled != nullptr) *unhandled = pc.unhandledCalls;
    return out;
  }

  // The value record of a cell as text ("int 3", "num 2.5", "str x",
  // "bool TRUE", "err #N/A", "none").
  std::string cell(const char *name) {
    SSheet_CellRange r;
    const char *end = nullptr;
    if (!SSheet_Utils_resolveRef(name, &r, &end)) return "bad name";
    const CompactTable_CellFormat *f = s.value(r.firstRow, r.firstColumn);
    if (f == nullptr) return "none";
    SSheet_Value v;
    if (SSheet_valueFromCellFormat(s.t, f, &v) != 0) return "unreadable";
    std::string out = describe(0, v);
    SSheet_Value_finalise(&v);
    return out;
  }
};

} // namespace evaltest
