// Cell-reference texts, error literals and wildcard matching.
#include "libraries/formula/ssheet_utils.h"

#include <stddef.h>

#include "libraries/platform/print/str_format.h"
#include "libraries/strings/text/ustring.h"

// Turns cell references between text and zero-based indexes, looks up error literals and matches
// wildcard patterns. Reading builds up from a column or row part to a corner and then to a range;
// writing goes the same way back, and an index outside the sheet gives "#REF!" as the whole
// result. The readers return 1 or 0 and pass back where they stopped, so text after a reference is
// left to the caller. The error lookups share this table and treat entry 0 as the answer when
// nothing else fits. The wildcard matcher stands apart and works by repeated attempts.
const SSheet_BoolErr SSheet_boolerrs[7] = {
    {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
    {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},
};

namespace {

// The order in which texts are matched against the literals ("#NULL!" is
// what remains).
const int MatchOrder[6] = {6, 5, 4, 3, 2, 1};

const char RefError[] = "#REF!";

// Copies six bytes, terminator included, but returns the text length 5 like the other writers.
int copyRefError(char *out) {
  for (int i = 0; i < 6; i++) out[i] = RefError[i];
  return 5;
}

} // namespace

// An unknown code gives the "#NULL!" entry, so the result is not null.
const SSheet_BoolErr *SSheet_Error_getBoolErr(int code) {
  for (const SSheet_BoolErr &e : SSheet_boolerrs)
    if (e.code == code) return &e;
  return &SSheet_boolerrs[0];
}

// Compares only as far as the literal goes: "#REF!+1" still gives 0x17. Null gives 255, which is
// no code in the table.
int SSheet_Error_getBoolErrCode(const char *text) {
  if (text == nullptr) return 255;
  for (int i : MatchOrder) {
    const char *lit = SSheet_boolerrs[i].text;
    int n = 0;
    while (lit[n] != '\0' && text[n] == lit[n]) n++;
    if (lit[n] == '\0') return SSheet_boolerrs[i].code;
  }
  return SSheet_boolerrs[0].code;
}

// Unlike the lookup by char text, this one needs the whole text to equal the literal.
const SSheet_BoolErr *SSheet_Error_getBoolErrFromString(const uint16_t *text) {
  if (text == nullptr) return nullptr;
  for (int i : MatchOrder)
    if (ustrcmpchar(text, SSheet_boolerrs[i].text) == 0) return &SSheet_boolerrs[i];
  return &SSheet_boolerrs[0];
}

int SSheet_Utils_isCell(const char *text) {
  if (text == nullptr) return 0;
  char c = text[0];
  return c == '$' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// *absolute is set when a "$" is read but not cleared when there is none, so the caller must zero
// it first. *column and *end change only on success.
int SSheet_Utils_getColumnIndex(const char *text, int32_t *column, int32_t *absolute, const char **end) {
  if (text == nullptr || column == nullptr || absolute == nullptr || end == nullptr) return 0;
  const char *p = text;
  if (*p == '$') {
    *absolute = 1;
    p++;
  }
  int32_t value = 0;
  const char *start = p;
  for (;; p++) {
    int c = *p;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c < 'A' || c > 'Z') break;
    // Letters are digits 1 to 26 in base 26: "AB" goes 1, then 1 * 26 + 2 = 28, index 27. Testing
    // the limit at each letter also keeps a long run from overflowing.
    value = value * 26 + (c - 'A' + 1);
    if (value > SSheet_Utils_MaxColumn + 1) return 0; // past XFD: not a column
  }
  // A "$" without letters may belong to a row, as in "$5", so the flag is taken back before
  // readCorner tries the row.
  if (p == start) {
    *absolute = 0;
    return 0;
  }
  *column = value - 1;
  *end = p;
  return 1;
}

// Same contract as the column reader. "0" succeeds with row -1, so callers have to reject negative
// rows.
int SSheet_Utils_getRowIndex(const char *text, int32_t *row, int32_t *absolute, const char **end) {
  if (text == nullptr || row == nullptr || absolute == nullptr || end == nullptr) return 0;
  const char *p = text;
  if (*p == '$') {
    *absolute = 1;
    p++;
  }
  int32_t value = 0;
  const char *start = p;
  for (; *p >= '0' && *p <= '9'; p++) {
    value = value * 10 + (*p - '0');
    if (value > SSheet_Utils_MaxRow + 1) return 0; // past the last row: not a row
  }
  if (p == start) {
    *absolute = 0;
    return 0;
  }
  *row = value - 1;
  *end = p;
  return 1;
}

namespace {

// One corner: a cell, a column alone or a row alone. kind 0 cell, 1
// column, 2 row.
int readCorner(const char *text, int32_t *column, int32_t *row, int32_t *colAbs, int32_t *rowAbs,
               int *kind, const char **end) {
  const char *p = text;
  *colAbs = *rowAbs = 0;
  if (SSheet_Utils_getColumnIndex(p, column, colAbs, &p)) {
    // A separate end pointer leaves p just after the letters in case no row follows.
    const char *q;
    if (SSheet_Utils_getRowIndex(p, row, rowAbs, &q)) {
      if (*row < 0) return 0;
      *kind = 0;
      *end = q;
      return 1;
    }
    *kind = 1;
    *end = p;
    return 1;
  }
  if (SSheet_Utils_getRowIndex(text, row, rowAbs, &p)) {
    if (*row < 0) return 0;
    *kind = 2;
    *end = p;
    return 1;
  }
  return 0;
}

void order(int32_t *a, int32_t *b) {
  if (*a > *b) {
    int32_t t = *a;
    *a = *b;
    *b = t;
  }
}

} // namespace

// *range is zeroed first, so a failure after that leaves it empty rather than half filled.
int SSheet_Utils_resolveRef(const char *text, SSheet_CellRange *range, const char **end) {
  if (range == nullptr) return 0;
  *range = SSheet_CellRange{};
  if (text == nullptr || end == nullptr) return 0;
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0, ca1, ra1, ca2, ra2;
  int k1, k2;
  const char *p;
  if (!readCorner(text, &c1, &r1, &ca1, &ra1, &k1, &p)) return 0;
  // Without a colon only a full cell counts: "A" or "5" alone fails, while "A:A" and "5:5" are
  // ranges.
  if (*p != ':') {
    if (k1 != 0) return 0;
    *range = SSheet_CellRange{SSheet_CellRange_Cell, c1, r1, c1, r1, ca1, ra1, ca1, ra1};
    *end = p;
    return 1;
  }
  // Both corners must be of one kind, so "A1:B" fails.
  if (!readCorner(p + 1, &c2, &r2, &ca2, &ra2, &k2, &p) || k1 != k2) return 0;
  SSheet_CellRange r{};
  if (k1 == 0) {
    r = SSheet_CellRange{SSheet_CellRange_Area, c1, r1, c2, r2, ca1, ra1, ca2, ra2};
  } else if (k1 == 1) {
    r = SSheet_CellRange{SSheet_CellRange_Columns, c1, 0, c2, SSheet_Utils_MaxRow, ca1, 0, ca2, 0};
  } else {
    r = SSheet_CellRange{SSheet_CellRange_Rows, 0, r1, SSheet_Utils_MaxColumn, r2, 0, ra1, 0, ra2};
  }
  // Corners may come in any order: "B3:A1" gives columns 0 to 1 and rows 0 to 2.
  order(&r.firstColumn, &r.lastColumn);
  order(&r.firstRow, &r.lastRow);
  *range = r;
  *end = p;
  return 1;
}

int SSheet_Utils_getColumnRefString(int column, int absolute, char *out) {
  if (out == nullptr) return 0;
  if (column < 0 || column > SSheet_Utils_MaxColumn) return copyRefError(out);
  int n = 0;
  if (absolute) out[n++] = '$';
  int c = column;
  // 701 is "ZZ", the last two-letter column. Taking off 26 first leaves a remainder of 26 to 701,
  // so the second letter is written too: 702 gives 1 and 26, "AAA"; 16383 gives 24 and 159, "XFD".
  if (c > 701) {
    out[n++] = (char)((c - 26) / 676 + 'A' - 1);
    c = (c - 26) % 676 + 26;
  }
  if (c > 25) out[n++] = (char)(c / 26 + 'A' - 1);
  out[n++] = (char)(c % 26 + 'A');
  out[n] = '\0';
  return n;
}

int SSheet_Utils_getCellRefString(int column, int row, int columnAbsolute, int rowAbsolute, char *out) {
  if (out == nullptr) return 0;
  // Checked before anything is written, or row digits would follow a "#REF!" from the column
  // writer.
  if (column < 0 || column > SSheet_Utils_MaxColumn || row < 0 || row > SSheet_Utils_MaxRow)
    return copyRefError(out);
  int n = SSheet_Utils_getColumnRefString(column, columnAbsolute, out);
  n += usnprintfchar(out + n, SSheet_Utils_MaxCellRef - n, rowAbsolute ? "$%d" : "%d", row + 1);
  return n;
}

int SSheet_Utils_getCompleteRefString(const SSheet_CellRange *range, char *out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  if (range == nullptr) return 0;
  SSheet_CellRange r = *range;
  // Works on a copy, so the caller's range stays as it was. Once ordered, testing the low end
  // against 0 and the high end against the maximum covers both corners.
  order(&r.firstColumn, &r.lastColumn);
  order(&r.firstRow, &r.lastRow);
  int columnsUsed = r.kind != SSheet_CellRange_Rows, rowsUsed = r.kind != SSheet_CellRange_Columns;
  if ((columnsUsed && (r.firstColumn < 0 || r.lastColumn > SSheet_Utils_MaxColumn)) ||
      (rowsUsed && (r.firstRow < 0 || r.lastRow > SSheet_Utils_MaxRow)))
    return copyRefError(out);
  int n = 0;
  switch (r.kind) {
  case SSheet_CellRange_Cell:
    return SSheet_Utils_getCellRefString(r.firstColumn, r.firstRow, r.firstColumnAbsolute,
                                         r.firstRowAbsolute, out);
  case SSheet_CellRange_Columns:
    n = SSheet_Utils_getColumnRefString(r.firstColumn, r.firstColumnAbsolute, out);
    out[n++] = ':';
    n += SSheet_Utils_getColumnRefString(r.lastColumn, r.lastColumnAbsolute, out + n);
    return n;
  case SSheet_CellRange_Rows:
    return usnprintfchar(out, SSheet_Utils_MaxRangeRef, "%s%d:%s%d", r.firstRowAbsolute ? "$" : "",
                         r.firstRow + 1, r.lastRowAbsolute ? "$" : "", r.lastRow + 1);
  default:
    n = SSheet_Utils_getCellRefString(r.firstColumn, r.firstRow, r.firstColumnAbsolute, r.firstRowAbsolute,
                                      out);
    out[n++] = ':';
    n += SSheet_Utils_getCellRefString(r.lastColumn, r.lastRow, r.lastColumnAbsolute, r.lastRowAbsolute,
                                       out + n);
    return n;
  }
}

/* ---- wildcard matching ---------------------------------------------------------------- */

namespace {

int isSpecial(uint16_t c) { return c == '*' || c == '?' || c == '~'; }

// First exact occurrence of run (n units) in text at or after from, or null.
const uint16_t *findRun(const uint16_t *text, const uint16_t *run, int n) {
  for (const uint16_t *t = text; *t != 0; t++) {
    int i = 0;
    while (i < n && t[i] == run[i]) i++;
    if (i == n) return t;
  }
  return nullptr;
}

// One attempt from (p, t); on a mismatch *retryP / *retryT hold the retry
// point when a run could be found later in the text.
int matchOnce(const uint16_t *p, const uint16_t *t, const uint16_t **retryP, const uint16_t **retryT) {
  *retryP = *retryT = nullptr;
  // Lets a pattern match its own text literally, escapes included: "~*" matches "~*" here, though
  // as an escape it stands for "*" alone.
  if (ustrlen(p) == ustrlen(t) && ustrcasecmp(p, t) == 0) return 1;
  int star = 0, questions = 0;
  const uint16_t *starP = nullptr;
  uint16_t run[256];
  while (*p != 0) {
    uint16_t c = *p;
    if (c == '?') {
      // After a star the "?" is only counted; its unit is taken once the next run, star or pattern
      // end is reached.
      if (star) {
        questions++;
      } else {
        if (*t == 0) return 0;
        t++;
      }
      p++;
      continue;
    }
    if (c == '*') {
      for (; questions > 0; questions--, t++)
        if (*t == 0) return 0;
      star = 1;
      starP = p;
      p++;
      continue;
    }
    if (!star) {
      if (c == '~') {
        if (isSpecial(p[1])) {
          if (*t != p[1]) return 0;
          t++;
          p += 2;
          continue;
        }
        if (*t != '~') return 0; // a "~" before an ordinary character stands for itself
        t++;
        p++;
        continue;
      }
      // Case is ignored here, but not in a run searched after a star.
      if (*t == 0 || utoupper(*t) != utoupper(c)) return 0;
      t++;
      p++;
      continue;
    }
    // A literal run after a star, searched exactly; escapes inside it
    // stand for their character.
    int n = 0;
    while (*p != 0 && *p != '*' && *p != '?' && n < (int)(sizeof run / sizeof run[0])) {
      if (*p == '~' && isSpecial(p[1])) p++;
      else if (*p == '~') {
        run[n++] = *p++;
        continue;
      }
      run[n++] = *p++;
    }
    const uint16_t *from = t;
    for (int i = 0; i < questions; i++, from++)
      if (*from == 0) return 0;
    const uint16_t *found = findRun(from, run, n);
    if (found == nullptr) return 0;
    // The first occurrence may be the wrong one: "*ab" on "abcab" finds 0 and then fails at "c",
    // but a retry from position 1 finds 3 and matches. If this run has no later occurrence, an
    // earlier run's retry point stays.
    if (findRun(found + 1, run, n) != nullptr) {
      *retryP = starP;
      *retryT = found + 1;
    }
    t = found + n;
    star = 0;
    questions = 0;
  }
  // A closing star takes the rest of the text, provided enough units remain for the counted "?".
  if (star) {
    for (; questions > 0; questions--, t++)
      if (*t == 0) return 0;
    return 1;
  }
  return *t == 0;
}

} // namespace

// An empty pattern or text does not match, not even "*" against an empty text.
int SSheet_Utils_ustrcasecmpWildcard(const uint16_t *pattern, const uint16_t *text) {
  if (pattern == nullptr || text == nullptr || *pattern == 0 || *text == 0) return 0;
  const uint16_t *p = pattern, *t = text;
  // Each retry starts further along the text than the attempt before it, so the loop ends.
  for (;;) {
    const uint16_t *rp, *rt;
    if (matchOnce(p, t, &rp, &rt)) return 1;
    if (rp == nullptr) return 0;
    p = rp;
    t = rt;
  }
}
