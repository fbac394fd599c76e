// Chart cell references: parsing and printing =Sheet!$A$1:$B$2, refreshing
// cached values from the workbook, and moving references when rows or
// columns of a sheet are inserted or deleted.
#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/drawing/chart/edr_chart_internal.h"

#include "libraries/edr/edr_edit_calls.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/excel/cell_edit.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The largest row number a reference may carry (rows 1 to 1,048,576).
const int32_t chartRefMaxRowNumber = 1048576;

int isRefLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int isRefDigit(uint16_t c) { return c >= '0' && c <= '9'; }

// Reads one cell at *p: 1 with the cell, 0 when malformed. The caller has
// checked that the cell part is not empty.
int chartReadCell(const uint16_t **at, int32_t *rowRelative, int32_t *row, int32_t *columnRelative,
                  int32_t *column) {
  // Parsing runs on a local cursor, so *at moves on only after a complete cell. The output fields
  // may already be partly written when 0 comes back, which is why the caller drops the whole
  // reference then.
  const uint16_t *p = *at;
  *columnRelative = 1;
  // A dollar sign makes the part that follows absolute, which is stored as a relative flag of 0.
  // Column and row carry separate flags, so $A1 and A$1 stay distinct when printed again.
  if (*p == '$') {
    *columnRelative = 0;
    p++;
  }
  if (!isRefLetter(*p)) return 0;
  int32_t letters[3];
  int n = 0;
  while (isRefLetter(*p)) {
    // The letters array holds three, so a fourth letter has to fail before it is stored.
    if (n == 3) return 0;
    letters[n++] = *p++;
  }
  if (*p == 0) return 0;
  // Columns are zero based, but the letters form a base 26 number without a zero digit, so every
  // letter except the last counts from 1. A gives 0, AA gives 1 * 26 + 0 = 26, and XFD gives 24 *
  // 676 + 6 * 26 + 3 = 16383. No column limit is applied here: ZZZ reads as 18277, and
  // getColumnLetter refuses it later if it is above the limit.
  if (n == 1)
    *column = letters[0] - 65;
  else if (n == 2)
    *column = (letters[0] - 64) * 26 + (letters[1] - 65);
  else
    *column = (letters[0] - 64) * 676 + (letters[1] - 64) * 26 + (letters[2] - 65);
  *rowRelative = 1;
  if (*p == '$') {
    *rowRelative = 0;
    p++;
  }
  if (!isRefDigit(*p)) return 0;
  // The text counts rows from 1 and the reference stores them from 0, so $A$5 gives row 4. A
  // written row 0 is accepted and also becomes row 0.
  int32_t value = 0;
  while (isRefDigit(*p)) {
    value = value * 10 + (*p++ - '0');
    // Testing after each digit keeps the sum small: it can reach at most 10485769 before it is
    // refused, so a long run of digits cannot overflow.
    if (value > chartRefMaxRowNumber) return 0;
  }
  *row = value > 0 ? value - 1 : 0;
  *at = p;
  return 1;
}

// Appends the column letters; 0 on failure.
int getColumnLetter(int32_t limit, int32_t column, int32_t relative, uint16_t *out, int room) {
  // The limit is the largest zero-based index allowed, not a count. The caller must have put a
  // terminator at out[0], since text is written only at the end of a string. The result is the
  // number of characters added without the terminator, so 0 can stand for failure.
  if (column < 0 || column > limit || room < 6 || out[0] != 0) return 0;
  int n = 0;
  if (!relative) out[n++] = '$';
  // Three letters start at column 702. Taking off 26 first and adding it back after the remainder
  // keeps the rest at 26 or more, so the middle letter is printed too. For 16383, 16357 / 676 = 24
  // gives X and leaves 133 + 26 = 159, then 159 / 26 = 6 gives F and 159 % 26 = 3 gives D.
  if (column > 701) {
    out[n++] = (uint16_t)((column - 26) / 676 + 64);
    column = (column - 26) % 676 + 26;
  }
  if (column > 25) out[n++] = (uint16_t)(column / 26 + 64);
  out[n++] = (uint16_t)(column % 26 + 65);
  out[n] = 0;
  return n;
}

int getRowNumber(int32_t limit, int32_t row, int32_t relative, uint16_t *out, int room) {
  // The contract is that of getColumnLetter. The 13 places cover a dollar sign, the ten digits a
  // 32-bit row can need, and the terminator.
  if (row < 0 || row > limit || room < 13 || out[0] != 0) return 0;
  int n = 0;
  if (!relative) out[n++] = '$';
  char digits[12];
  int d = 0;
  // The sum is made in 64 bits because row + 1 could overflow 32 bits. Digits come out lowest
  // first and are copied back in reverse: row 9 yields 0, then 1, and prints as 10. As row + 1 is
  // at least 1, there is at least one digit.
  for (int64_t v = (int64_t)row + 1; v > 0; v /= 10) digits[d++] = (char)('0' + v % 10);
  while (d > 0) out[n++] = (uint16_t)digits[--d];
  out[n] = 0;
  return n;
}

// 1 when the reference's sheet name is name, or is name in single quotes.
int chartRefSheetMatches(const uint16_t *refName, const uint16_t *name) {
  if (refName == nullptr || name == nullptr) return 0;
  if (ustrcmp(refName, name) == 0) return 1;
  int len = ustrlen(refName);
  int nameLen = ustrlen(name);
  // A quoted name matches if what lies between the quotes has the same length and characters: 'My
  // Data' has 9 characters, and 9 - 2 equals the 7 of My Data. The length tests come first so that
  // the comparison stays inside both strings.
  return len >= 2 && refName[0] == '\'' && refName[len - 1] == '\'' && nameLen == len - 2 &&
         kelda_QEV_ustrncmp(refName + 1, name, (size_t)nameLen) == 0;
}

// Replaces the contents of container with a single entry showing #REF, for references whose target
// was deleted. The new entry is built apart, so the old values survive a failure.
int chartSetRefEntry(Edr_Chart_ValuesContainer *container) {
  static const uint16_t ref[] = {'#', 'R', 'E', 'F', 0};
  Edr_Chart_ValuesContainer fresh;
  Edr_Chart_ValuesContainer_initialise(&fresh);
  int err = Edr_Chart_ValuesContainer_setSize(&fresh, 1);
  Edr_Chart_ValueEntry e = {1, 1.0, ustrdup(ref), 1};
  if (err == 0 && e.text == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = Edr_Chart_ValuesContainer_appendValue(&e, &fresh);
  // Appending is the last step that can fail, so on this path the entry is not in fresh, and its
  // text has to be released separately.
  if (err != 0) {
    Pal_Mem_free((void *)e.text);
    Edr_Chart_ValuesContainer_finalise(&fresh);
    return err;
  }
  // The plain assignment hands the entry array over to container. After it fresh must not be
  // finalised, or the array would be freed twice.
  Edr_Chart_ValuesContainer_finalise(container);
  *container = fresh;
  return 0;
}

// The entry of one cell.
int chartCellEntry(CompactTable *table, int32_t row, int32_t column, Edr_Chart_ValueEntry *e) {
  // The entry is cleared before anything can fail, because Edr_Chart_Reference_modifyValues reads
  // ownsText even after an error. An early return therefore leaves an empty entry that owns
  // nothing.
  CompactTable_CellFormat *value = nullptr;
  const uint16_t *text = nullptr;
  *e = Edr_Chart_ValueEntry{0, 0.0, nullptr, 0};
  // A number not shown yet gets a text of the entry's own.
  CompactTable_CellAddress at = {row, column};
  const CompactTable_CellData *cell = CompactTable_getCellAtAddress(table, &at, 0);
  if (cell != nullptr && cell->type == CompactTable_CellType_Number) {
    uint16_t *made = nullptr;
    int err = CompactTable_numberCellText(table, cell, &made);
    if (err != 0) return err;
    CompactTable_CellFormat held;
    // The value is fetched after the text was made. If there is none, the made text has no entry
    // to belong to and is freed, and the cell counts as empty.
    value = CompactTable_getCellValue(table, &at, &held);
    if (value == nullptr) {
      Pal_Mem_free(made);
      return 0;
    }
    // A truth value or error counts as a number of 0, as below.
    double number = value->type == CompactTable_Value_Int      ? (double)value->value.integer
                    : value->type == CompactTable_Value_Double ? value->value.number
                                                               : 0.0;
    *e = Edr_Chart_ValueEntry{1, number, made, 1};
    return 0;
  }
  // This text is stored with ownsText 0, so the container does not free it and the entry must not
  // outlive the table's text.
  CompactTable_getFormattedCellValue(table, row, column, nullptr, &text, nullptr);
  CompactTable_CellFormat scratch;
  value = CompactTable_getCellValue(table, &at, &scratch);
  if (value == nullptr) {
    e->text = text;
    return 0;
  }
  switch (value->type) {
  case CompactTable_Value_Int:
    *e = Edr_Chart_ValueEntry{1, (double)value->value.integer, text, 0};
    break;
  case CompactTable_Value_Double:
    *e = Edr_Chart_ValueEntry{1, value->value.number, text, 0};
    break;
  case CompactTable_Value_String: {
    // A string uses its raw text instead of the formatted one. Text held directly in the value
    // comes first, then the workbook's shared strings by index, with the index checked against the
    // table. If neither gives a text, the entry stays without one.
    const uint16_t *s = value->value.string.text;
    const CompactTable_Workbook *wb = table->workbook;
    if (s == nullptr && wb != nullptr && value->sharedString >= 0 && value->sharedString < wb->sharedStringCount)
      s = wb->sharedStrings[value->sharedString].text;
    e->text = s;
    break;
  }
  default: // booleans, errors, arrays and kinds without a rule of their own
    e->isNumber = 1;
    break;
  }
  return 0;
}

} // namespace

/* ---- value containers ---- */

void Edr_Chart_ValuesContainer_initialise(Edr_Chart_ValuesContainer *container) {
  // Nothing is released here, so calling this on a container that still holds entries would leak
  // them.
  if (container == nullptr) return;
  container->capacity = 0;
  container->count = 0;
  container->entries = nullptr;
}

void Edr_Chart_ValuesContainer_finalise(Edr_Chart_ValuesContainer *container) {
  if (container == nullptr) return;
  // Entries mix owned and borrowed texts, and only those marked ownsText may be freed. The
  // container is reset at the end, so it can be finalised again or reused.
  for (int32_t i = 0; i < container->count; i++)
    if (container->entries[i].ownsText) Pal_Mem_free((void *)container->entries[i].text);
  Pal_Mem_free(container->entries);
  Edr_Chart_ValuesContainer_initialise(container);
}

int Edr_Chart_ValuesContainer_setSize(Edr_Chart_ValuesContainer *container, int32_t size) {
  if (container == nullptr) return Error_MissingArgument;
  // This sets room, not the number of entries, and does not shrink: a size at or below the present
  // capacity is a success that changes nothing.
  if (size <= container->capacity) return 0;
  // The result goes into a separate pointer so that the old array stays reachable, and still
  // belongs to the container, when memory runs out.
  Edr_Chart_ValueEntry *e =
      (Edr_Chart_ValueEntry *)Pal_Mem_realloc(container->entries, (size_t)size * sizeof(Edr_Chart_ValueEntry));
  if (e == nullptr) return Error_OutOfMemory;
  container->entries = e;
  container->capacity = size;
  return 0;
}

int Edr_Chart_ValuesContainer_appendValue(const Edr_Chart_ValueEntry *entry, Edr_Chart_ValuesContainer *container) {
  if (entry == nullptr || container == nullptr) return Error_MissingArgument;
  // Appending does not grow the array; setSize must have made room first. On success the text
  // pointer and its ownership pass to the container, while on failure they stay with the caller.
  if (container->count >= container->capacity) return Error_BadArgument;
  container->entries[container->count++] = *entry;
  return 0;
}

/* ---- references ---- */

void Edr_Chart_Reference_initialise(Edr_Chart_Reference *reference) {
  if (reference == nullptr) return;
  *reference = Edr_Chart_Reference{};
  // Both limits are the largest zero-based index, so the row limit is 1048576 - 1 = 1048575 and
  // column 16383 is XFD.
  reference->rowLimit = chartRefMaxRowNumber - 1;
  reference->columnLimit = 16383;
}

void Edr_Chart_Reference_finalise(Edr_Chart_Reference *reference) {
  if (reference == nullptr) return;
  // The name is freed only in name mode. The limits and coordinates are left as they were, and a
  // second call does no harm because the mode and pointer are reset.
  if (reference->sheetMode == Edr_Chart_RefSheet_Name) Pal_Mem_free(reference->sheetName);
  reference->sheetName = nullptr;
  reference->sheetMode = 0;
  reference->kind = 0;
}

int Edr_Chart_Reference_createFromString(const uint16_t *text, Edr_Chart_Reference *reference) {
  if (text == nullptr || reference == nullptr) return Error_MissingArgument;
  // Any earlier name is released first, so a reference can be reused, but it must have been
  // initialised once or this would free a stray pointer.
  Edr_Chart_Reference_finalise(reference);
  if (text[0] != '=') return Error_BadArgument;
  // The mode is set before the name exists so that the error paths below can release the name
  // through finalise.
  reference->sheetMode = Edr_Chart_RefSheet_Name;
  const uint16_t *bang = ustrchr(text + 1, '!');
  if (bang == nullptr) {
    Edr_Chart_Reference_finalise(reference);
    return Error_BadArgument;
  }
  // The name is kept as written, quotes included, so that it prints back unchanged. In
  // =Sheet1!$A$1 the exclamation mark is at index 7, and 7 - 1 = 6 characters are copied.
  reference->sheetName = ustrndup(text + 1, (size_t)(bang - text - 1));
  if (reference->sheetName == nullptr) {
    Edr_Chart_Reference_finalise(reference);
    return Error_OutOfMemory;
  }
  const uint16_t *p = bang + 1;
  int invalid = 0;
  // A # right after the exclamation mark flags a broken reference, but the coordinates behind it
  // are still read: =Sheet1!#$A$1 becomes a bad cell at A1.
  if (*p == '#') {
    invalid = 1;
    p++;
  }
  Edr_Chart_Reference *r = reference;
  // With no cell at all the reference means the absolute cell A1.
  if (*p == 0) {
    r->firstRowRelative = r->firstColumnRelative = 0;
    r->firstRow = r->firstColumn = 0;
    r->kind = invalid ? Edr_Chart_RefKind_BadCell : Edr_Chart_RefKind_Cell;
    return 0;
  }
  if (!chartReadCell(&p, &r->firstRowRelative, &r->firstRow, &r->firstColumnRelative, &r->firstColumn)) {
    Edr_Chart_Reference_finalise(reference);
    return Error_BadArgument;
  }
  if (*p == 0) {
    r->kind = invalid ? Edr_Chart_RefKind_BadCell : Edr_Chart_RefKind_Cell;
    return 0;
  }
  if (*p != ':') {
    Edr_Chart_Reference_finalise(reference);
    return Error_BadArgument;
  }
  p++;
  // A colon with nothing after it gives an area whose corners are both the first cell. Otherwise
  // the second cell must use up the whole text. The corners are not put in order here;
  // modifyValues does that.
  if (*p == 0) {
    r->lastRowRelative = r->firstRowRelative;
    r->lastRow = r->firstRow;
    r->lastColumnRelative = r->firstColumnRelative;
    r->lastColumn = r->firstColumn;
  } else if (!chartReadCell(&p, &r->lastRowRelative, &r->lastRow, &r->lastColumnRelative, &r->lastColumn) ||
             *p != 0) {
    Edr_Chart_Reference_finalise(reference);
    return Error_BadArgument;
  }
  r->kind = invalid ? Edr_Chart_RefKind_BadArea : Edr_Chart_RefKind_Area;
  return 0;
}

int Edr_Chart_Reference_convertToString(const Edr_Chart_Reference *reference, uint16_t **text) {
  if (reference == nullptr || text == nullptr) return Error_MissingArgument;
  *text = nullptr;
  const Edr_Chart_Reference *r = reference;
  // This test and the one for the # below depend on the order of the enum: the two bad kinds must
  // come after Cell and Area.
  if (r->kind < Edr_Chart_RefKind_Cell || r->kind > Edr_Chart_RefKind_BadArea) return Error_BadArgument;
  // A reference that still holds a sheet index cannot be printed; Edr_Chart_Reference_resolveSheet
  // must turn it into a name first.
  if (r->sheetMode != Edr_Chart_RefSheet_Name || r->sheetName == nullptr) return Error_BadArgument;
  uint16_t cell[30] = {'!'};
  int n = 1;
  if (r->kind >= Edr_Chart_RefKind_BadCell) cell[n++] = '#';
  int area = r->kind == Edr_Chart_RefKind_Area || r->kind == Edr_Chart_RefKind_BadArea;
  int k;
  cell[n] = 0;
  if ((k = getColumnLetter(r->columnLimit, r->firstColumn, r->firstColumnRelative, cell + n, 30 - n)) == 0)
    return Error_BadArgument;
  n += k;
  if ((k = getRowNumber(r->rowLimit, r->firstRow, r->firstRowRelative, cell + n, 30 - n)) == 0)
    return Error_BadArgument;
  n += k;
  if (area) {
    cell[n++] = ':';
    cell[n] = 0;
    if ((k = getColumnLetter(r->columnLimit, r->lastColumn, r->lastColumnRelative, cell + n, 30 - n)) == 0)
      return Error_BadArgument;
    n += k;
    if ((k = getRowNumber(r->rowLimit, r->lastRow, r->lastRowRelative, cell + n, 30 - n)) == 0)
      return Error_BadArgument;
    n += k;
  }
  int nameLength = ustrlen(r->sheetName);
  // The 2 extra places are for the equals sign and the terminator. For Sheet1 and !$A$1 that is 6
  // + 5 + 2 = 13. The caller frees the text.
  uint16_t *out = (uint16_t *)Pal_Mem_malloc(((size_t)nameLength + (size_t)n + 2) * sizeof(uint16_t));
  if (out == nullptr) return Error_OutOfMemory;
  out[0] = '=';
  for (int i = 0; i < nameLength; i++) out[1 + i] = r->sheetName[i];
  for (int i = 0; i <= n; i++) out[1 + nameLength + i] = cell[i];
  *text = out;
  return 0;
}

int Edr_Chart_Reference_resolveSheet(Edr_Chart_Reference *reference, const CompactTable_Workbook *workbook) {
  if (reference == nullptr || workbook == nullptr) return Error_MissingArgument;
  if (reference->sheetMode != Edr_Chart_RefSheet_Index) return 0;
  const CompactTable_Worksheet *sheet = workbook->sheets;
  for (int32_t i = 0; sheet != nullptr && i < reference->sheetIndex; i++) sheet = sheet->next;
  // A negative index skips the walk and would otherwise pick the first sheet, so it is refused
  // along with an index past the end.
  if (reference->sheetIndex < 0 || sheet == nullptr || sheet->name == nullptr) return Error_BadArgument;
  const uint16_t *name = sheet->name;
  // A name goes unquoted if it is not empty, does not start with a digit and holds only letters,
  // digits, underscores, dots or characters from 0x80 up. Sheet1 stays as it is, while Q1 Sales
  // gets quotes because of the space.
  int length = ustrlen(name), plain = length > 0 && !isRefDigit(name[0]), quotes = 0;
  for (int i = 0; i < length; i++) {
    uint16_t c = name[i];
    if (!(isRefLetter(c) || isRefDigit(c) || c == '_' || c == '.' || c >= 0x80)) plain = 0;
    if (c == '\'') quotes++;
  }
  // The 3 covers two outer quotes and the terminator, and each inner quote needs one place more
  // because it is doubled. It's becomes 'It''s', which takes 4 + 1 + 3 = 8 places.
  size_t size = (size_t)length + (size_t)quotes + (plain ? 1 : 3);
  uint16_t *out = (uint16_t *)Pal_Mem_malloc(size * sizeof(uint16_t));
  if (out == nullptr) return Error_OutOfMemory;
  int n = 0;
  if (!plain) out[n++] = '\'';
  for (int i = 0; i < length; i++) {
    if (name[i] == '\'') out[n++] = '\'';
    out[n++] = name[i];
  }
  if (!plain) out[n++] = '\'';
  out[n] = 0;
  reference->sheetName = out;
  reference->sheetMode = Edr_Chart_RefSheet_Name;
  return 0;
}

int Edr_Chart_Reference_captureFromEdr(Edr *doc, Edr_Obj object, const uint16_t **text, void **privData) {
  // The caller must pass *text as null. The pointer handed back belongs to the text object and
  // must not be freed.
  if (doc == nullptr || object == nullptr || text == nullptr || *text != nullptr) return Error_MissingArgument;
  if (Edr_getObjectType(object) != Edr_ObjectType_Group) return Error_BadArgument;
  Edr_Obj child = Edr_getFirstObjectInGroup(object);
  // A group without children is a success that leaves *text null, so callers have to test the text
  // as well as the result.
  if (child == nullptr) return 0;
  if (Edr_getObjectType(child) != Edr_ObjectType_Text) return Error_BadArgument;
  *text = Edr_getTextData(child)->chars;
  if (privData != nullptr) Edr_Internal_Obj_getPrivData(doc, object, privData);
  return 0;
}

int Edr_Chart_Reference_modifyValues(const uint16_t *text, CompactTable_Workbook *workbook,
                                     Edr_Chart_ValuesContainer *container) {
  if (text == nullptr) return 0;
  if (workbook == nullptr || container == nullptr) return Error_MissingArgument;
  Edr_Chart_Reference ref;
  Edr_Chart_Reference_initialise(&ref);
  int err = Edr_Chart_Reference_createFromString(text, &ref);
  // Text that cannot be parsed is not an error for the refresh: the cached values simply stay.
  // Running out of memory is treated likewise, after it has been marked as ignored.
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return 0;
  }
  if (ref.kind == Edr_Chart_RefKind_BadCell || ref.kind == Edr_Chart_RefKind_BadArea) {
    Edr_Chart_Reference_finalise(&ref);
    return chartSetRefEntry(container);
  }
  const CompactTable_Worksheet *sheet = workbook->sheets;
  while (sheet != nullptr && !chartRefSheetMatches(ref.sheetName, sheet->name)) sheet = sheet->next;
  int single = ref.kind == Edr_Chart_RefKind_Cell;
  int32_t firstRow = ref.firstRow, firstColumn = ref.firstColumn;
  int32_t lastRow = single ? ref.firstRow : ref.lastRow, lastColumn = single ? ref.firstColumn : ref.lastColumn;
  // The name is needed only for the sheet search, so it is released here and the later returns
  // need no cleanup for it.
  Edr_Chart_Reference_finalise(&ref);
  if (sheet == nullptr || sheet->kind != CompactTable_SheetKind_Worksheet) return 0;
  CompactTable *table = (CompactTable *)sheet->content;
  if (table == nullptr) return Error_MissingArgument;

  // Cells past the sheet's used extent are empty: walk only the used part,
  // and at most a bounded number of entries.
  if (lastRow < firstRow) {
    int32_t t = lastRow;
    lastRow = firstRow;
    firstRow = t;
  }
  if (lastColumn < firstColumn) {
    int32_t t = lastColumn;
    lastColumn = firstColumn;
    firstColumn = t;
  }
  int32_t rowCount = table->sizes != nullptr ? table->sizes->rowCount : workbook->lastRow + 1;
  int32_t columnCount = table->sizes != nullptr ? table->sizes->columnCount : workbook->lastColumn + 1;
  if (lastRow > rowCount - 1) lastRow = rowCount - 1;
  if (lastColumn > columnCount - 1) lastColumn = columnCount - 1;
  // The count is kept in 64 bits because a full sheet, 1048576 * 16384 cells, does not fit in 32.
  // If the range lies wholly outside the used part, the count stays 0 and the container ends up
  // empty.
  int64_t cells = 0;
  if (lastRow >= firstRow && lastColumn >= firstColumn)
    cells = ((int64_t)lastRow - firstRow + 1) * ((int64_t)lastColumn - firstColumn + 1);
  if (cells > Edr_Chart_MaxRefreshEntries) cells = Edr_Chart_MaxRefreshEntries;

  Edr_Chart_ValuesContainer fresh;
  Edr_Chart_ValuesContainer_initialise(&fresh);
  if (cells > 0) err = Edr_Chart_ValuesContainer_setSize(&fresh, (int32_t)cells);
  // Cells are taken row by row, so A1:B2 gives A1, B1, A2, B2. Both loops test the count because
  // the cap can be reached in the middle of a row.
  for (int32_t row = firstRow; err == 0 && fresh.count < cells && row <= lastRow; row++)
    for (int32_t column = firstColumn; err == 0 && fresh.count < cells && column <= lastColumn; column++) {
      Edr_Chart_ValueEntry e;
      err = chartCellEntry(table, row, column, &e);
      if (err == 0) err = Edr_Chart_ValuesContainer_appendValue(&e, &fresh);
      if (err != 0 && e.ownsText) Pal_Mem_free((void *)e.text);
    }
  if (err != 0) {
    Edr_Chart_ValuesContainer_finalise(&fresh);
    return err;
  }
  Edr_Chart_ValuesContainer_finalise(container);
  *container = fresh;
  return 0;
}

int Edr_Chart_Reference_updateTableStructure(Edr_Chart_Reference *reference, const uint16_t *sheetName,
                                             const Edr_Chart_Limits *limits, int change, int32_t first,
                                             int32_t count) {
  if (reference == nullptr || sheetName == nullptr || limits == nullptr) return Error_BadArgument;
  if (reference->sheetMode != Edr_Chart_RefSheet_Name || !chartRefSheetMatches(reference->sheetName, sheetName))
    return 0;
  Edr_Chart_Reference *r = reference;
  if (r->kind == Edr_Chart_RefKind_BadCell || r->kind == Edr_Chart_RefKind_BadArea) return 0;
  if (r->kind != Edr_Chart_RefKind_Cell && r->kind != Edr_Chart_RefKind_Area) return Error_BadArgument;
  CompactTable_CellAddress lim = {limits->rowLimit, limits->columnLimit};
  CompactTable_CellAddress a = {r->firstRow, r->firstColumn};
  CompactTable_CellAddress b = {r->lastRow, r->lastColumn};
  int area = r->kind == Edr_Chart_RefKind_Area, keep = 1;
  // A single cell passes no second corner, so its unused last fields stay untouched. The call
  // clears keep when the target is gone.
  int err = CompactTable_CellAddress_adjustRange(&a, area ? &b : nullptr, &lim, change, first, count, &keep);
  if (err != 0) return err;
  r->firstRow = a.row;
  r->firstColumn = a.column;
  if (area) {
    r->lastRow = b.row;
    r->lastColumn = b.column;
  }
  // The coordinates are kept and only the kind changes, so the reference still prints, now with a
  // # after the exclamation mark.
  if (!keep) r->kind = area ? Edr_Chart_RefKind_BadArea : Edr_Chart_RefKind_BadCell;
  return 0;
}

int Edr_Chart_updateTableStructure(Edr *doc, const uint16_t *sheetName, const Edr_Chart_Limits *limits, int change,
                                   int32_t first, int32_t count) {
  if (doc == nullptr || sheetName == nullptr || limits == nullptr) return Error_MissingArgument;
  Edr_Chart_Index *list = nullptr;
  int err = Edr_Chart_indexGroups(doc, &list, Edr_Chart_Object_Reference);
  for (Edr_Chart_Index *n = list; err == 0 && n != nullptr; n = n->next) {
    const uint16_t *text = nullptr;
    // Reference groups without formula text are passed over, not treated as errors.
    if (Edr_Chart_Reference_captureFromEdr(doc, n->group, &text, nullptr) != 0 || text == nullptr || text[0] != '=')
      continue;
    Edr_Chart_Reference ref;
    Edr_Chart_Reference_initialise(&ref);
    err = Edr_Chart_Reference_createFromString(text, &ref);
    if (err == 0) err = Edr_Chart_Reference_updateTableStructure(&ref, sheetName, limits, change, first, count);
    // The caller's limits replace the defaults before printing, so a reference that no longer fits
    // the sheet is refused by convertToString.
    ref.rowLimit = limits->rowLimit;
    ref.columnLimit = limits->columnLimit;
    uint16_t *printed = nullptr;
    if (err == 0) err = Edr_Chart_Reference_convertToString(&ref, &printed);
    Edr_Chart_Reference_finalise(&ref);
    Edr_Obj textObject = Edr_getFirstObjectInGroup(n->group);
    if (err == 0 && (textObject == nullptr || Edr_getObjectType(textObject) != Edr_ObjectType_Text))
      err = Error_BadArgument;
    // Only text that differs is written back. That can happen without a move, since printing
    // completes short forms: =Sheet1!$A$1: becomes =Sheet1!$A$1:$A$1.
    if (err == 0 && ustrcmp(printed, text) != 0) {
      int32_t length = ustrlen(printed);
      // The change is reported before the text is set, while the object still holds its old text.
      // If reporting fails, the document text is left alone.
      err = Edr_Hooks_changeSetReplaceText(doc, textObject, printed, length);
      if (err == 0) err = Edr_Obj_setText(doc, textObject, printed, length);
    }
    Pal_Mem_free(printed);
  }
  // The list is released on errors too, as indexGroups can hand back a partial list together with
  // an error.
  Edr_Chart_destroyIndex(&list);
  return err;
}
