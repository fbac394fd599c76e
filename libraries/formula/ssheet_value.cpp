// Formula values, the function map and the call of one function.
#include "libraries/formula/ssheet_value.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/excel/cell_format.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Runs one formula function through the function map and converts between values, texts, cell
// records and error codes. A caller fills a call record with SSheet_evalInitialise, may then set
// its places and reader, and hands it to SSheet_evaluateFunction, which checks the slot count,
// runs the handler and passes its code through SSheet_functionResult. Codes returned by functions
// and error codes held inside values are separate numberings, joined by the first two converters.
// String and array values own heap memory, which SSheet_Value_finalise releases.
const double Epsilon = DBL_EPSILON;

// Direct numbers and booleans do not count here, although SSheet_Value_getValue reads both as
// numbers.
int isNumeric(const SSheet_Value *v) {
  return v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number;
}

int asciiSpace(uint16_t c) { return c == ' ' || (c >= 9 && c <= 13); }
int asciiDigit(uint16_t c) { return c >= '0' && c <= '9'; }

} // namespace

// Unknown input falls back to #VALUE! here but to #NAME? in SSheet_errorValueFromCode, so only the
// seven listed codes survive a round trip.
int SSheet_errorCodeFromValue(int errorValue) {
  switch (errorValue) {
  case SSheet_ErrVal_Null: return SSheet_Err_Null;
  case SSheet_ErrVal_Div0: return SSheet_Err_Div0;
  case SSheet_ErrVal_Value: return SSheet_Err_Value;
  case SSheet_ErrVal_Ref: return SSheet_Err_Ref;
  case SSheet_ErrVal_Name: return SSheet_Err_Name;
  case SSheet_ErrVal_Num: return SSheet_Err_Num;
  case SSheet_ErrVal_NA: return SSheet_Err_NA;
  default: return SSheet_Err_Value;
  }
}

// SSheet_Err_Name has no case of its own and shares the default with all unlisted codes, so a
// #NAME? result does not prove which code came in.
int SSheet_errorValueFromCode(int code) {
  switch (code) {
  case SSheet_Err_Value: return SSheet_ErrVal_Value;
  case SSheet_Err_Ref: return SSheet_ErrVal_Ref;
  case SSheet_Err_Num: return SSheet_ErrVal_Num;
  case SSheet_Err_Null: return SSheet_ErrVal_Null;
  case SSheet_Err_NA: return SSheet_ErrVal_NA;
  case SSheet_Err_Div0: return SSheet_ErrVal_Div0;
  default: return SSheet_ErrVal_Name;
  }
}

// Only pointers are stored, so the slots, areas and formula must outlive the call record.
void SSheet_evalInitialise(SSheet_FunctionCall *call, Kelda_Context *context, int function, int slotCount,
                           int dateWord, SSheet_Value *slots, const SSheet_AreaList *areas,
                           const SSheet_CellPos *edited, const CompactTable_Formula *formula, int maxColumn,
                           int maxRow) {
  call->context = context;
  call->function = function;
  call->slotCount = slotCount;
  call->dateWord = dateWord;
  call->slots = slots;
  call->areas = areas;
  call->edited = edited;
  call->formula = formula;
  call->maxColumn = maxColumn;
  call->maxRow = maxRow;
  // A caller with streamed areas must set these two after this call, which would otherwise wipe
  // them.
  call->places = nullptr;
  call->reader = nullptr;
}

int SSheet_evaluateFunction(const SSheet_FunctionCall *call, SSheet_Value *out) {
  if (call == nullptr || out == nullptr) return 1;
  // Null slots count as none whatever slotCount says, so a function with a minimum of one is
  // refused before its handler could read them.
  int count = call->slots == nullptr ? 0 : call->slotCount;
  // The number is an index into the map, so its range is tested before the entry is touched.
  if (call->function < 0 || call->function >= SSheet_FunctionCount) return SSheet_Err_Name;
  const SSheet_FunctionMapEntry *entry = &SSheet_FunctionMap[call->function];
  if (entry->handler == nullptr) return SSheet_Err_Name;
  if (count < entry->minSlots) return SSheet_Err_Value;
  // Functions that need area information skip the upper limit, because one area may fill many
  // slots and the slot count is then not the argument count. The lower limit still holds for them.
  if (entry->maxSlots != -1 && !SSheet_requireAreaInformation(call->function) && count > entry->maxSlots)
    return SSheet_Err_Value;
  // The initialiser is positional and must follow the field order of SSheet_FunctionArgs.
  // Neighbours such as maxColumn and maxRow share a type, so a swap would compile without
  // complaint.
  SSheet_FunctionArgs args = {call->context, call->slots,   call->areas,    call->edited, call->formula,
                              count,         call->dateWord, call->maxColumn, call->maxRow, call->places,
                              call->reader};
  return SSheet_functionResult(entry->handler(&args, out, entry), out);
}

int SSheet_functionResult(int err, SSheet_Value *out) {
  // A handler may return a value taken from an area argument; the result itself is no longer a
  // cell of that area. The other flags stay.
  out->flags &= (uint8_t)~SSheet_Flag_AreaCell;
  if (err == Math_Err_DivZero) return SSheet_Err_Div0;
  // Relies on the maths codes being consecutive: 0x6A01 to 0x6A05 all become #NUM!, while 0x6A00,
  // division by zero, was taken out just above.
  if (err >= Math_Err_Domain1 && err <= Math_Err_Range2) return SSheet_Err_Num;
  // An overflow or a result outside the domain is no number to store.
  if (err == 0 && (out->kind == SSheet_Kind_Number || out->kind == SSheet_Kind_DirectNumber) &&
      !isfinite(out->u.number))
    return SSheet_Err_Num;
  return err;
}

// Text is not parsed: the string "12" reads as 0, as do empty cells and errors, so a caller that
// must tell them from a real zero has to look at the kind first.
double SSheet_Value_getValue(const SSheet_Value *v) {
  if (v == nullptr) return 0.0;
  switch (v->kind) {
  case SSheet_Kind_Integer: return v->u.integer;
  case SSheet_Kind_Number:
  case SSheet_Kind_DirectNumber: return v->u.number;
  case SSheet_Kind_Boolean: return v->u.boolean ? 1.0 : 0.0;
  // An array stands for its top left element, read by recursion; one without elements gives 0.
  case SSheet_Kind_Array:
    return v->u.array.elements != nullptr && v->u.array.rows > 0 && v->u.array.columns > 0
               ? SSheet_Value_getValue(&v->u.array.elements[0])
               : 0.0;
  default: return 0.0;
  }
}

int SSheet_parametersAreNumbers(const SSheet_Value *a, const SSheet_Value *b) {
  return isNumeric(a) && isNumeric(b);
}

int SSheet_parametersAreEmpty(const SSheet_Value *a, const SSheet_Value *b) {
  // A null text counts as empty too, since SSheet_Value_finalise leaves the string kind in place
  // with a null text.
  auto emptyText = [](const SSheet_Value *v) {
    return v->kind == SSheet_Kind_String && (v->u.string.text == nullptr || v->u.string.text[0] == 0);
  };
  if (a->kind == SSheet_Kind_Empty) return b->kind == SSheet_Kind_Empty || emptyText(b);
  if (a->kind == SSheet_Kind_String)
    return emptyText(a) && (b->kind == SSheet_Kind_Empty || b->kind == SSheet_Kind_String);
  return 0;
}

// An earlier text is overwritten without being freed, and the flags stay as they were. On failure
// the value is a string with a null text.
int SSheet_Value_createEmptyString(SSheet_Value *v) {
  memset(&v->u, 0, sizeof v->u);
  v->kind = SSheet_Kind_String;
  v->u.string.text = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
  return v->u.string.text == nullptr ? 1 : 0;
}

int SSheet_parseStringForNumber(const uint16_t *text, double *out) {
  if (text == nullptr) return 0;
  while (*text != 0 && asciiSpace(*text)) text++;
  if (*text == 0) return 0;
  // Only ASCII can be part of a number; the first other character either
  // starts trailing white space (none: not a number) or ends the scan.
  uint16_t first = text[0];
  if (!asciiDigit(first) && first != '+' && first != '-' && first != '.') return 0;
  // sinceComma is one more than the digits since the last comma, so a full group of three reads 4.
  // In "1,234,567" the second comma finds 4 and passes; in "1,23,456" it finds 3 and the text is
  // refused. The first comma has no group before it to check.
  int sinceComma = 1, point = first == '.', commas = 0, exponent = 0;
  size_t end = 1;
  for (;; end++) {
    uint16_t c = text[end];
    if (c == 0) break;
    if (asciiDigit(c)) {
      sinceComma++;
    } else if (c == ',') {
      if (point || exponent || (commas > 0 && sinceComma != 4)) return 0;
      commas++;
      sinceComma = 1;
    } else if (c == '.') {
      if (point || exponent) return 0;
      point = 1;
      sinceComma++;
    } else if (c == 'e' || c == 'E') {
      if (exponent) return 0;
      exponent = 1;
      // The exponent's sign is stepped over here, because a sign met by the loop itself falls to
      // the last branch and is refused, as in "1-2".
      if (text[end + 1] == '+' || text[end + 1] == '-') end++;
    } else {
      // Only white space may follow the number: "12 " gives 12 with end left at 2, and "12 3" is
      // refused.
      for (size_t k = end; text[k] != 0; k++)
        if (!asciiSpace(text[k])) return 0;
      break;
    }
  }
  // The number is ASCII up to end: copy it without commas and a leading +.
  char small[64];
  // Up to 63 characters and the NUL fit the stack buffer; longer texts take a heap buffer, told
  // apart by the pointer comparison when it is freed.
  char *buffer = end < sizeof small ? small : (char *)Pal_Mem_malloc(end + 1);
  // Out of memory gives the same answer as a text that is no number.
  if (buffer == nullptr) return 0;
  size_t n = 0;
  for (size_t k = 0; k < end; k++) {
    // "+1,234.5" is copied as "1234.5". A leading minus and an exponent's sign are kept.
    if (text[k] == ',' || (k == 0 && text[k] == '+')) continue;
    buffer[n++] = (char)text[k];
  }
  buffer[n] = 0;
  *out = Pal_atof(buffer);
  if (buffer != small) Pal_Mem_free(buffer);
  return 1;
}

// Converts numeric texts in place and leaves the other kinds alone. An empty text is not a number
// and fails with #VALUE!, and slots before the failing one stay converted.
int SSheet_areParamsText(SSheet_Value *slots, int count) {
  for (int i = 0; i < count; i++) {
    if (slots[i].kind != SSheet_Kind_String) continue;
    // The number is parsed into a local because u.number shares its storage with the text pointer
    // still being read.
    double d = 0;
    if (!SSheet_parseStringForNumber(slots[i].u.string.text, &d)) return SSheet_Err_Value;
    // The slot's text belongs to the evaluation's transient texts.
    slots[i].kind = SSheet_Kind_Number;
    slots[i].u.number = d;
  }
  return 0;
}

// Frees what the value owns, not the value record itself, and keeps its kind. The areas and cells
// of a multi-area value are not released here.
void SSheet_Value_finalise(SSheet_Value *v) {
  if (v == nullptr) return;
  if (v->kind == SSheet_Kind_String) {
    Pal_Mem_free(v->u.string.text);
    v->u.string.text = nullptr;
  } else if (v->kind == SSheet_Kind_Array && v->u.array.elements != nullptr) {
    // The dimensions must still match the allocation, and each element needs a valid kind, because
    // the recursion frees by kind.
    int n = v->u.array.rows * v->u.array.columns;
    for (int i = 0; i < n; i++) SSheet_Value_finalise(&v->u.array.elements[i]);
    Pal_Mem_free(v->u.array.elements);
    v->u.array.elements = nullptr;
  }
}

// The flags are not copied, and anything the destination owned before must be released first.
int SSheet_Value_copy(const SSheet_Value *source, SSheet_Value *destination) {
  destination->kind = source->kind;
  switch (source->kind) {
  case SSheet_Kind_Integer:
  case SSheet_Kind_Number:
  case SSheet_Kind_Boolean:
  case SSheet_Kind_Error:
  case SSheet_Kind_DirectNumber: destination->u = source->u; return 0;
  case SSheet_Kind_String:
    destination->u = source->u;
    // The union copy brings the string information along but also the source's pointer. Without a
    // duplicate both values would own one text and finalising them would free it twice.
    destination->u.string.text = source->u.string.text != nullptr ? ustrdup(source->u.string.text) : nullptr;
    return source->u.string.text != nullptr && destination->u.string.text == nullptr ? 1 : 0;
  default: return 0;
  }
}

// Gives a starting value at one end of the kind's range, for a search that replaces it by
// comparison. Kinds without a case stay zeroed.
int SSheet_Value_initialise(SSheet_Value *v, int kind, int high) {
  memset(v, 0, sizeof *v);
  v->kind = kind;
  switch (kind) {
  case SSheet_Kind_Integer: v->u.integer = high ? 2147483647 : -2147483647; break;
  case SSheet_Kind_Number: v->u.number = high ? DBL_MAX : -DBL_MAX; break;
  case SSheet_Kind_String:
    v->u.string.text = (uint16_t *)Pal_Mem_calloc(2, sizeof(uint16_t));
    if (v->u.string.text == nullptr) return 1;
    // The second unit stays 0 from calloc and ends the text; a first unit of 0 would make it
    // empty.
    v->u.string.text[0] = high ? 0xFFFF : 0x0001;
    break;
  default: break;
  }
  return 0;
}

int SSheet_Value_compare(const SSheet_Value *a, const SSheet_Value *b) {
  // Only a is tested; a reference, array or error in b fails the later kind comparison. Smaller is
  // 2, not negative, so the result cannot serve directly as a sort comparator.
  if (a->kind >= SSheet_Kind_Reference) return -1;
  if (isNumeric(a) && isNumeric(b)) {
    double d = SSheet_Value_getValue(a) - SSheet_Value_getValue(b);
    // The tolerance is absolute, about 2.2e-16: 0.1 + 0.2 and 0.3 differ by about 5.6e-17 and are
    // equal. From 2 upwards neighbouring doubles lie further apart than this, so there the test is
    // exact.
    return d > Epsilon ? 1 : d < -Epsilon ? 2 : 0;
  }
  if (a->kind != b->kind) return -1;
  switch (a->kind) {
  case SSheet_Kind_Boolean: return a->u.boolean == b->u.boolean ? 0 : -1;
  case SSheet_Kind_Empty: return 0;
  case SSheet_Kind_String: {
    if (a->u.string.text == nullptr || b->u.string.text == nullptr) return -1;
    // Upper-casing works in place, so it needs copies of the const texts. If a copy fails, the
    // answer is -1, as for values that cannot be compared.
    uint16_t *x = ustrdup(a->u.string.text), *y = ustrdup(b->u.string.text);
    int r = -1;
    if (x != nullptr && y != nullptr) {
      ustrtoupper(x);
      ustrtoupper(y);
      int c = ustrcmp(x, y);
      r = c > 0 ? 1 : c < 0 ? 2 : 0;
    }
    Pal_Mem_free(x);
    Pal_Mem_free(y);
    return r;
  }
  default: return -1;
  }
}

// The caller owns the returned text. Empty, error and direct number values give null.
uint16_t *SSheet_Value_getText(const SSheet_Value *v) {
  if (v == nullptr) return nullptr;
  // Large numbers print with many digits; the buffer holds any double.
  char buffer[400];
  switch (v->kind) {
  case SSheet_Kind_Integer: snprintf(buffer, sizeof buffer, "%d", v->u.integer); break;
  case SSheet_Kind_Number: {
    int n = snprintf(buffer, sizeof buffer, "%f", v->u.number);
    // The text has six decimals, so 2.5 gives "2.500000". More than 31 characters give null: 1e25
    // needs 26 digits, the point and six decimals, 33 in all.
    if (n < 0 || n > 31) return nullptr;
    break;
  }
  case SSheet_Kind_Boolean: return ustrdupchar(v->u.boolean ? "TRUE" : "FALSE");
  case SSheet_Kind_String: return v->u.string.text != nullptr ? ustrdup(v->u.string.text) : nullptr;
  case SSheet_Kind_Array:
    return v->u.array.elements != nullptr && v->u.array.rows > 0 && v->u.array.columns > 0
               ? SSheet_Value_getText(&v->u.array.elements[0])
               : nullptr;
  default: return nullptr;
  }
  return ustrdupchar(buffer);
}

int SSheet_valueFromCellFormat(CompactTable *sheet, const CompactTable_CellFormat *cell, SSheet_Value *out) {
  memset(out, 0, sizeof *out);
  if (cell == nullptr) {
    out->kind = SSheet_Kind_Empty;
    return 0;
  }
  switch (cell->type) {
  case CompactTable_Value_Empty: out->kind = SSheet_Kind_Empty; return 0;
  case CompactTable_Value_Bool:
    out->kind = SSheet_Kind_Boolean;
    // Any nonzero integer becomes 1, because SSheet_Value_compare tests booleans for equal
    // integers.
    out->u.boolean = cell->value.integer != 0;
    return 0;
  case CompactTable_Value_Int:
    out->kind = SSheet_Kind_Integer;
    out->u.integer = cell->value.integer;
    return 0;
  case CompactTable_Value_Double:
    out->kind = SSheet_Kind_Number;
    out->u.number = cell->value.number;
    return 0;
  case CompactTable_Value_Error: {
    out->kind = SSheet_Kind_Error;
    int code = SSheet_Error_getBoolErrCode(cell->value.error);
    // 255 means the cell has no error text and becomes #N/A; a text matching no literal comes back
    // as 0, which is #NULL!.
    out->u.error = code == 255 ? SSheet_ErrVal_NA : code;
    return 0;
  }
  case CompactTable_Value_String: {
    const uint16_t *text = cell->value.string.text;
    CompactTable_Workbook *wb = sheet != nullptr ? sheet->workbook : nullptr;
    // A negative index, one past the table or a missing workbook leaves the cell's own text in
    // use.
    if (cell->sharedString >= 0 && wb != nullptr && cell->sharedString < wb->sharedStringCount)
      text = wb->sharedStrings[cell->sharedString].text;
    out->kind = SSheet_Kind_String;
    out->u.string.text = ustrdup(text != nullptr ? text : (const uint16_t *)u"");
    if (out->u.string.text == nullptr) return 1;
    out->u.string.info[0] = out->u.string.info[1] = 0;
    // The quote prefix is a mark of the cell's own XF.
    CompactTable_CellAddress at = {cell->row, cell->column};
    const CompactTable_CellData *data = sheet != nullptr ? CompactTable_getCellAtAddress(sheet, &at, 0) : nullptr;
    // The format index of the sheet's stored cell wins over the one in the record, which serves
    // when there is no sheet or no such cell.
    uint32_t xf = data != nullptr ? data->xfIndex : cell->xf;
    if (wb != nullptr && xf < wb->xfCount && (wb->xfs[xf].editFlags & 4) != 0) out->flags |= SSheet_Flag_Quoted;
    return 0;
  }
  // The record was zeroed, so it now reads as the integer 0; only the return code shows the
  // failure.
  default: return SSheet_Err_Value;
  }
}

int SSheet_toInt32(double value, int32_t *out) {
  // The open bounds admit fractions that truncate into range: 2147483647.9 gives 2147483647. The
  // negated form also catches NaN, which fails both comparisons. The test must precede the cast,
  // which is undefined for a value that does not fit.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return SSheet_Err_Num;
  *out = (int32_t)value;
  return 0;
}
