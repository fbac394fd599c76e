// A cell's content given back in the form it would be typed: the formula
// with its "=", a number in a plain re-enterable format, or the text.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "libraries/excel/numfmt/number_format.h"
#include "libraries/excel/formula_list.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_printer.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Turns a stored cell back into text that could be typed again, and reads or changes its number
// format. CompactTable_getCellContent tries the formula first, then a numeric value, and falls
// back on the cell's text. For numbers, CompactTable_findFormat supplies the format id, from which
// an editing format is chosen for formatForEditing to apply. CompactTable_setCellFormatString
// builds on this: it reads the content and enters it again under the new format id through
// parseEnteredText. The functions return 0 on success and a nonzero code on failure.
const double Tiny = 2.220446049250313e-16; // 2^-52

// The cell's formula: its record, or for a cell of a run one made into
// *made with its code in *code (the caller's to free), the run left as it
// is. Null for none; 1 in *failed when memory runs out.
const CompactTable_Formula *formulaAt(const CompactTable *sheet, const CompactTable_CellAddress *at,
                                      CompactTable_Formula *made, uint8_t **code, int *failed) {
  *code = nullptr;
  *failed = 0;
  const CompactTable_FormulaRun *run = CompactTable_findFormulaRun(sheet, at->row, at->column);
  if (run == nullptr) return CompactTable_findCellFormula(sheet, at);
  *code = (uint8_t *)Pal_Mem_malloc(run->model->totalLength > 0 ? run->model->totalLength : 1);
  if (*code == nullptr) {
    *failed = 1;
    return nullptr;
  }
  // The record in *made has its bytes in *code, so the caller may free *code only when it is done
  // with the returned formula.
  CompactTable_FormulaRun_formulaAt(run, at->row, made, *code);
  return made;
}

uint16_t *widenWithEquals(const char *utf8) {
  size_t units = Ustring_getLengthOfUtf8AsUnicode(utf8);
  auto *out = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  out[0] = '=';
  Ustring_copyUtf8ToUnicode(out + 1, utf8);
  return out;
}

// A null code contains nothing, so a format string that was not found can be passed straight in.
bool contains(const uint16_t *code, const char *part) {
  if (code == nullptr) return false;
  size_t n = strlen(part);
  for (; *code != 0; code++)
    if (ustrncmpchar(code, part, n) == 0) return true;
  return false;
}

// Formats the value with the built-in code of the editing format.
int formatForEditing(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellFormat *f, int editing,
                     uint16_t **text) {
  DataFormatRequest rq = {};
  rq.kind = f->type;
  // The request points into f instead of copying the value, and kind tells the formatter which
  // member it points at, so the two must be chosen together.
  rq.value = f->type == CompactTable_Value_Double ? (const void *)&f->value.number : (const void *)&f->value.integer;
  rq.context = ctx;
  rq.columnWidth = 65;
  rq.locale = Pal_getLocale();
  rq.bufferSize = sheet->workbook != nullptr ? sheet->workbook->textLimit : 0x8000;
  // Bit 2 of the sheet's flags is the 1904 date system, as in recogniseNotation; without it a
  // serial would print as a different day.
  rq.displayFlags = (sheet->displayFlags & 2) | 1;
  uint16_t *code = nullptr;
  // Many display formats collapse into a few editing ones: the date ids give 14, the time ids 21,
  // and 46 stays as it is. Whatever is left, such as 9 or 10 for percentages, is written with
  // format 0, so 0.5 shown as 50% is edited as 0.5.
  if ((editing >= 14 && editing <= 17) || editing == 30 || editing == 31 || (editing >= 55 && editing <= 58)) {
    rq.formatIndex = 14;
    rq.displayFlags &= ~1;
  } else if ((editing >= 18 && editing <= 21) || editing == 45 || editing == 47) {
    rq.formatIndex = 21;
  } else if (editing == 22) {
    code = ctx != nullptr ? Pal_Properties_getString(ctx, ctx->properties, "Quarel_excelLocaleDateAndTime", nullptr)
                          : nullptr;
    if (code == nullptr) return 1;
    // Seconds are added when the locale's pattern has none, since a time would otherwise lose them
    // on being edited: "h:mm" becomes "h:mm:ss".
    if (!contains(code, ":ss")) {
      uint16_t *longer = Ustring_appendChar(code, ":ss");
      if (longer == nullptr) {
        Pal_Mem_free(code);
        return 1;
      }
      code = longer;
    }
    // Format 164 lies past the built-in ids, so the pattern itself travels in formatCode. It must
    // stay allocated until the decode call below has returned.
    rq.formatIndex = 164;
    rq.formatCode = code;
    rq.columnWidth = -1;
  } else if (editing == 46) {
    rq.formatIndex = 46;
  } else {
    rq.formatIndex = 0;
    rq.columnWidth = -1;
  }
  DataFormatResult result = {};
  int err = CompactTable_decodeXLSDataFormat(&rq, &result);
  Pal_Mem_free(code);
  if (err != 0) return err;
  *text = result.text;
  return 0;
}

// The texts of the cell's runs joined, with "'" first for a quoted cell.
int cellText(CompactTable *sheet, const CompactTable_CellAddress *at, uint16_t **text) {
  CompactTable_CellData *cell = CompactTable_getCellContainingAddress(sheet, at, 0);
  if (cell == nullptr) return 0;
  int err = CompactTable_showCellText(sheet, cell);
  if (err != 0) return err;
  const CompactTable_Workbook *wb = sheet->workbook;
  // The index is checked against xfCount before the XF is read. Bit 4 of editFlags is the quote
  // mark that parseEnteredText sets for text typed after an apostrophe.
  bool quoted = wb != nullptr && cell->xfIndex < wb->xfCount && (wb->xfs[cell->xfIndex].editFlags & 4) != 0;
  size_t length = quoted ? 1 : 0;
  // First pass: add up the lengths, so that one allocation holds all runs. The second pass below
  // must walk the same runs and skip the same null texts, or it would overrun the buffer.
  for (const CompactTable_CellData *r = cell; r != nullptr; r = CompactTable_CellData_nextRun(r))
    length += r->text != nullptr ? (size_t)ustrlen(r->text) : 0;
  // With no text at all, *text stays null and the result is still 0. Callers must therefore take a
  // null text as an empty cell, not as an error.
  if (length == 0 && cell->text == nullptr) return 0;
  auto *out = (uint16_t *)Pal_Mem_malloc((length + 1) * sizeof(uint16_t));
  if (out == nullptr) return 1;
  size_t k = 0;
  if (quoted) out[k++] = '\'';
  for (const CompactTable_CellData *r = cell; r != nullptr; r = CompactTable_CellData_nextRun(r))
    for (const uint16_t *p = r->text; p != nullptr && *p != 0; p++) out[k++] = *p;
  out[k] = 0;
  *text = out;
  return 0;
}

} // namespace

// Finds the format id from the cell's value if it has one, else from its XF. Each output may be
// null when it is not wanted; a code string is a copy for the caller to free. A cell with neither
// a value nor a usable XF gives 0 with the outputs left at their defaults.
int CompactTable_findFormat(Kelda_Context *, CompactTable *sheet, const CompactTable_CellAddress *address,
                            CompactTable_CellFormat **format, uint16_t **code, int *index) {
  if (format != nullptr) *format = nullptr;
  if (code != nullptr) *code = nullptr;
  if (index != nullptr) *index = 0;
  if (sheet == nullptr || address == nullptr) return 16;
  // The value may be unpacked into sheet->heldValue, so the pointer handed out in *format can be
  // overwritten by the next call for this sheet.
  CompactTable_CellFormat *f = CompactTable_getCellValue(sheet, address, &sheet->heldValue);
  int id = -1;
  if (f != nullptr) {
    id = f->ifmt;
  } else {
    const CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, address, 0);
    if (cell == nullptr || sheet->workbook == nullptr || cell->xfIndex >= sheet->workbook->xfCount) return 0;
    id = sheet->workbook->xfs[cell->xfIndex].ifmt;
  }
  if (format != nullptr) *format = f;
  if (index != nullptr) *index = id;
  // The string is looked up only on request, so a caller that wants just the id does not fail when
  // the id has no string.
  if (code != nullptr) {
    const uint16_t *stored = CompactTable_Workbook_getFormatStringByIndex(sheet->workbook, id);
    if (stored == nullptr) return 1;
    *code = ustrdup(stored);
    if (*code == nullptr) return 1;
  }
  return 0;
}

// Unlike CompactTable_findFormat this looks at the XF alone and ignores the value's own format id.
// A cell without an XF gets the string of format 0. The copy in *code is the caller's to free.
int CompactTable_getCellFormatString(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                     uint16_t **code) {
  if (code != nullptr) *code = nullptr;
  if (sheet == nullptr || address == nullptr || code == nullptr || sheet->workbook == nullptr) return 16;
  const CompactTable_XF *xf = CompactTable_getXfAtAddress(sheet, address);
  int id = xf != nullptr ? xf->ifmt : 0;
  const uint16_t *stored = CompactTable_Workbook_getFormatStringByIndex(sheet->workbook, id);
  (void)ctx;
  if (stored == nullptr) return 1;
  *code = ustrdup(stored);
  return *code == nullptr ? 1 : 0;
}

// Gives the editable text in *text, for the caller to free. The address is updated in place to
// that of the cell containing it, so a caller that needs its own address kept must pass a copy, as
// CompactTable_setCellFormatString does.
int CompactTable_getCellContent(Kelda_Context *ctx, CompactTable *sheet, CompactTable_CellAddress *address,
                                uint16_t **text) {
  if (text != nullptr) *text = nullptr;
  if (sheet == nullptr || address == nullptr || text == nullptr) return 16;
  CompactTable_getAddressOfCellContainingAddress(sheet, address, address, nullptr);

  CompactTable_Formula made;
  uint8_t *code = nullptr;
  int failed = 0;
  const CompactTable_Formula *formula = formulaAt(sheet, address, &made, &code, &failed);
  if (failed) return 1;
  if (formula != nullptr && formula->tokenLength != 0) {
    // A token length of 1 marks a formula that did not parse: parseEnteredTextHelper stored its
    // UTF-8 text in place of tokens, so it only needs its "=" back.
    if (formula->tokenLength == 1) {
      *text = widenWithEquals((const char *)formula->bytecode);
      Pal_Mem_free(code);
      return *text == nullptr ? 1 : 0;
    }
    CompactTable_Workbook *wb = sheet->workbook;
    char *printed = nullptr;
    CompactTable_SheetNames names = {wb, nullptr};
    int err = SSheet_printFormulaWithSheets((const uint8_t *)formula->bytecode, formula->tokenLength,
                                            formula->totalLength, wb != nullptr ? wb->lastColumn : 0xFF,
                                            wb != nullptr ? wb->lastRow : 0xFFFF, CompactTable_SheetNames_get, &names,
                                            &printed, ctx);
    Pal_Mem_free(names.name);
    // The formula's bytes may lie in code, so it is freed only after printing.
    Pal_Mem_free(code);
    if (err != 0) return err;
    *text = widenWithEquals(printed != nullptr ? printed : "");
    Pal_Mem_free(printed);
    return *text == nullptr ? 1 : 0;
  }
  Pal_Mem_free(code);

  if (sheet->workbook != nullptr) {
    CompactTable_CellFormat *f = nullptr;
    int index = 0;
    int err = CompactTable_findFormat(ctx, sheet, address, &f, nullptr, &index);
    if (err != 0) return err;
    const uint16_t *code = CompactTable_Workbook_getFormatStringByIndex(sheet->workbook, index);
    int dateTime = 0;
    if (code != nullptr && CompactTable_isDTFormat(&dateTime, code) != 0) return 1;
    bool number = f != nullptr && (f->type == CompactTable_Value_Int || f->type == CompactTable_Value_Double);
    int editing = index;
    if (dateTime && f != nullptr) {
      double v = f->type == CompactTable_Value_Int ? f->value.integer
                 : f->type == CompactTable_Value_Double ? f->value.number
                                                       : 0;
      // A format with elapsed hours or fractions of a second is edited as date and time from 1 up
      // and as 46 below: 1.5 gives 22, 0.75 gives 46.
      if (contains(code, "[h]") || contains(code, ".0")) {
        editing = v >= 1 ? 22 : 46;
      } else {
        double whole = floor(v);
        // Other date formats go by the value, not by what they display: 0.5 has no day part and
        // gives the time format 21, 45000 has no time part and gives the date format 14, and
        // 45000.5 gives 22. So a time hidden by a date-only format still appears for editing.
        editing = fabs(whole) < Tiny ? 21 : fabs(v - whole) < Tiny ? 14 : 22;
      }
    }
    // A custom format that is not a date has no editing form of its own: integers are printed
    // directly and other numbers use format 0.
    if (number && !dateTime && index > 163) {
      if (f->type == CompactTable_Value_Int) {
        char digits[16];
        snprintf(digits, sizeof digits, "%d", (int)f->value.integer);
        *text = ustrdupchar(digits);
        return *text == nullptr ? 1 : 0;
      }
      editing = 0;
    }
    if (number) return formatForEditing(ctx, sheet, f, editing, text);
  }
  // Reached for text and other non-numeric values, for empty cells, and for any cell without a
  // formula when the sheet has no workbook.
  return cellText(sheet, address, text);
}

// Changes the format by typing the cell's content in again, so the value is classified afresh
// under the new id and formulas are recompiled. A null format means id 0.
int CompactTable_setCellFormatString(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                     const uint16_t *format) {
  if (sheet == nullptr || address == nullptr) return 16;
  int id = 0;
  int err = lookupOrCreateFormatID(ctx, format, sheet->workbook, &id);
  if (err != 0) return err;
  CompactTable_CellAddress first = *address;
  uint16_t *text = nullptr;
  err = CompactTable_getCellContent(ctx, sheet, &first, &text);
  if (err != 0) return err;
  // An empty cell still takes the format, through an empty entry.
  err = parseEnteredText(ctx, sheet, &first, 0, 0, id, text != nullptr ? text : (const uint16_t *)u"", nullptr, 1);
  Pal_Mem_free(text);
  return err;
}
