// The formula printer: a stack of text fragments, one per operand, which
// operators and functions combine. Spacing tokens are held until the token
// they stand before takes them: plain spacing goes before the next operand,
// operator or function name; spacing before "(" and ")" replaces the
// parenthesis of the next tParen or call.
#include "libraries/formula/ssheet_printer.h"

#include <float.h>
#include <stddef.h>
#include <string.h>

#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The printer owns the fragments on the stack and the three spacing strings, which release frees.
// The tokens, the names and the sheet data belong to the caller or the language.
struct Printer {
  const uint8_t *tokens;
  // length covers the tokens; total also covers the array data that follows them.
  uint32_t length, total;
  // The last valid column and row index; a negative limit turns clamping off.
  int32_t columnLimit, rowLimit;
  const char *const *names;
  // Starts right after the tokens. Each printed array constant moves it past its own data, so the
  // data must lie in token order.
  uint32_t arrayPos; // next array's data
  char **stack;
  int count, cap;
  char *space;      // plain spacing for the next token (null: none)
  char *openParen;  // spacing and "(" for the next tParen or call
  char *closeParen; // spacing and ")"
  SSheet_SheetName sheetName; // names of other sheets, or null
  void *sheetData;
};

const char Empty[] = "";

const char *orEmpty(const char *s) { return s != nullptr ? s : Empty; }

// Takes ownership of fragment even when it fails. A null fragment counts as out of memory, so
// callers can pass the result of a concatenation without testing it.
int push(Printer *p, char *fragment) {
  if (fragment == nullptr) return Error_OutOfMemory;
  if (p->count == p->cap) {
    // The new block goes into s first: if growing fails, p->stack still points to the old one and
    // release can free it.
    char **s = (char **)Pal_Mem_realloc(p->stack, (size_t)(p->cap + 10) * sizeof(char *));
    if (s == nullptr) {
      Pal_Mem_free(fragment);
      return Error_OutOfMemory;
    }
    p->stack = s;
    p->cap += 10;
  }
  p->stack[p->count++] = fragment;
  return 0;
}

// Moves the string out of its slot, so that pending spacing is used once and has a single owner.
char *take(char **slot) {
  char *s = *slot;
  *slot = nullptr;
  return s;
}

// Pushes an operand with the plain spacing before it.
int pushOperand(Printer *p, const char *text) {
  // The text is copied, so the caller keeps its own string and frees it if need be.
  char *space = take(&p->space);
  char *fragment = Ustring_strconcat(orEmpty(space), text, nullptr);
  Pal_Mem_free(space);
  return push(p, fragment);
}

// Appends spacing (count characters) to *slot, followed by a bracket once.
int addSpacing(char **slot, char ch, int count, char bracket) {
  size_t old = *slot != nullptr ? Pal_strlen(*slot) : 0;
  // Several spacing tokens may come before one parenthesis. The bracket already at the end is
  // taken off and put back after the new characters: two spaces and "(" plus one newline become
  // two spaces, newline, "(".
  int hadBracket = old > 0 && bracket != 0 && (*slot)[old - 1] == bracket;
  if (hadBracket) old--;
  // The two extra bytes hold the bracket and the terminator.
  char *s = (char *)Pal_Mem_malloc(old + (size_t)count + 2);
  if (s == nullptr) return Error_OutOfMemory;
  if (old > 0) memcpy(s, *slot, old);
  memset(s + old, ch, (size_t)count);
  size_t n = old + (size_t)count;
  if (bracket != 0) s[n++] = bracket;
  s[n] = '\0';
  // Freed after the new string is complete, so a failed allocation leaves the slot as it was.
  Pal_Mem_free(*slot);
  *slot = s;
  return 0;
}

// Decodes one corner of a reference. The low bits of word hold the column, and a set bit 0x4000 or
// 0x8000 makes the column or the row relative: 0xC002 is column 2 with both relative, 0x0002 the
// same column with both absolute.
int printCell(Printer *p, const uint8_t *row, const uint8_t *word, int32_t *column, int32_t *rowOut,
              int32_t *colAbs, int32_t *rowAbs) {
  uint32_t r = SSheet_read24(row), w = SSheet_read16(word);
  // On a sheet whose last row is 65535 only the low 16 bits count; likewise the column below uses
  // 8 bits when the limit is 255.
  if (p->rowLimit == 0xFFFF) r &= 0xFFFF;
  int32_t c = p->columnLimit == 255 ? (int32_t)(w & 0xFF) : (int32_t)(w & 0x3FFF);
  // Indexes past the sheet are pulled back to its last row or column.
  if (p->rowLimit >= 0 && (int32_t)r > p->rowLimit) r = (uint32_t)p->rowLimit;
  if (p->columnLimit >= 0 && c > p->columnLimit) c = p->columnLimit;
  *column = c;
  *rowOut = (int32_t)r;
  *colAbs = !(w & 0x4000);
  *rowAbs = !(w & 0x8000);
  return 0;
}

// After the code byte come three bytes of row and the two-byte column word.
int printRef(Printer *p, const uint8_t *t) {
  SSheet_CellRange r{};
  printCell(p, t + 1, t + 4, &r.firstColumn, &r.firstRow, &r.firstColumnAbsolute, &r.firstRowAbsolute);
  char text[SSheet_Utils_MaxCellRef];
  SSheet_Utils_getCellRefString(r.firstColumn, r.firstRow, r.firstColumnAbsolute, r.firstRowAbsolute, text);
  return pushOperand(p, text);
}

int printArea(Printer *p, const uint8_t *t) {
  SSheet_CellRange r{};
  r.kind = SSheet_CellRange_Area;
  // An area stores both rows first and then both column words, so the corners are read from
  // offsets 1 and 7, and 4 and 9.
  printCell(p, t + 1, t + 7, &r.firstColumn, &r.firstRow, &r.firstColumnAbsolute, &r.firstRowAbsolute);
  printCell(p, t + 4, t + 9, &r.lastColumn, &r.lastRow, &r.lastColumnAbsolute, &r.lastRowAbsolute);
  // An area over the full width prints as whole rows. This is tested before the columns, so an
  // area that covers the entire sheet prints as rows too.
  if (r.firstColumn == 0 && r.lastColumn == p->columnLimit) r.kind = SSheet_CellRange_Rows;
  else if (r.firstRow == 0 && r.lastRow == p->rowLimit) r.kind = SSheet_CellRange_Columns;
  char text[SSheet_Utils_MaxRangeRef];
  SSheet_Utils_getCompleteRefString(&r, text);
  return pushOperand(p, text);
}

// Whether a sheet name is written inside quotes: any character beyond
// letters, digits, "_" and ".", a leading digit, or a name that reads as a
// cell (up to three letters, then digits).
int needsQuotes(const char *name) {
  if (name[0] == 0 || (name[0] >= '0' && name[0] <= '9')) return 1;
  int letters = 0, digits = 0, other = 0;
  for (const char *q = name; *q != 0; q++) {
    char ch = *q;
    int letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    int digit = ch >= '0' && ch <= '9';
    // This also catches the bytes of UTF-8 characters beyond ASCII.
    if (!letter && !digit && ch != '_' && ch != '.') return 1;
    // Letters count while nothing else has come before them. In "A1B" the B goes to other, so the
    // name does not read as a cell.
    if (letter && digits == 0 && other == 0) letters++;
    else if (digit && other == 0) digits++;
    else other++;
  }
  // "AB12" has two letters and then digits, so it is quoted; "Sheet1" has five letters and is not.
  return other == 0 && digits > 0 && letters <= 3;
}

// A reference to another sheet: the sheet's name, "!", the cell or area;
// "#REF!" for a sheet that is not there.
int printOtherSheet(Printer *p, const uint8_t *t, uint8_t code) {
  if (p->sheetName == nullptr) return SSheet_Err_Syntax; // no names to print with
  const char *name = p->sheetName != nullptr ? p->sheetName(p->sheetData, (int)SSheet_read16(t + 1)) : nullptr;
  int err = 0;
  if (name == nullptr || code == SSheet_tRefErr3d || code == SSheet_tAreaErr3d) {
    err = pushOperand(p, "#REF!");
  } else {
    // The token without its sheet field prints as its own-sheet form.
    uint8_t plain[11];
    // A cell takes 3 + 2 bytes, an area 3 + 3 + 2 + 2; with the code byte the larger form fills
    // plain exactly.
    size_t rest = code == SSheet_tRef3d ? 5 : 10;
    plain[0] = code == SSheet_tRef3d ? SSheet_tRef : SSheet_tArea;
    // The cell fields start after the code byte and the two-byte sheet index.
    memcpy(plain + 1, t + 3, rest);
    err = code == SSheet_tRef3d ? printRef(p, plain) : printArea(p, plain);
  }
  // "#REF!" stands alone and gets no sheet name in front.
  if (err != 0 || name == nullptr || code == SSheet_tRefErr3d || code == SSheet_tAreaErr3d) return err;
  // The sheet name goes between the spacing and the reference.
  char *ref = p->stack[p->count - 1];
  // printRef and printArea have already put the pending spacing before the reference. Its length
  // is measured so that " A1" becomes " Sheet1!A1" and not "Sheet1! A1".
  size_t spacing = 0;
  while (ref[spacing] == ' ' || ref[spacing] == '\r' || ref[spacing] == '\n') spacing++;
  size_t n = Pal_strlen(name);
  // Room for a name made of apostrophes alone, each doubled, plus two quotes, "!" and the
  // terminator.
  char *prefix = (char *)Pal_Mem_malloc(2 * n + 4);
  if (prefix == nullptr) return Error_OutOfMemory;
  size_t k = 0;
  int quote = needsQuotes(name);
  if (quote) prefix[k++] = '\'';
  for (size_t i = 0; i < n; i++) {
    prefix[k++] = name[i];
    // An apostrophe inside the name is doubled: It's becomes 'It''s'.
    if (name[i] == '\'') prefix[k++] = '\'';
  }
  if (quote) prefix[k++] = '\'';
  prefix[k++] = '!';
  prefix[k] = 0;
  char *joined = (char *)Pal_Mem_malloc(Pal_strlen(ref) + k + 1);
  if (joined == nullptr) {
    Pal_Mem_free(prefix);
    return Error_OutOfMemory;
  }
  memcpy(joined, ref, spacing);
  memcpy(joined + spacing, prefix, k);
  strcpy(joined + spacing + k, ref + spacing);
  Pal_Mem_free(prefix);
  // Until this point the stack still owns ref, so the failure paths above free the prefix and
  // leave ref to release.
  Pal_Mem_free(ref);
  p->stack[p->count - 1] = joined;
  return 0;
}

// The quoted text of count characters at s (wide: UTF-16); null when out
// of memory.
char *quoted(const uint8_t *s, uint32_t count, int wide) {
  // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for its two
  // units. The three bytes added below are the quotes and the terminator.
  size_t size = wide ? count * 3 : count;
  char *out = (char *)Pal_Mem_malloc(size + 3);
  if (out == nullptr) return nullptr;
  char *q = out;
  *q++ = '"';
  if (!wide) {
    memcpy(q, s, count);
    q += count;
  } else {
    for (uint32_t i = 0; i < count; i++) {
      uint32_t cp = SSheet_read16(s + 2 * i);
      if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count) {
        uint32_t lo = SSheet_read16(s + 2 * i + 2);
        if (lo >= 0xDC00 && lo < 0xE000) {
          // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          i++;
        }
      }
      // A surrogate without its partner has no UTF-8 form and becomes the replacement character.
      if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
      q = Ustring_putUtf8(q, cp);
    }
  }
  *q++ = '"';
  *q = '\0';
  return out;
}

// A number with the fewest significant digits from 15 on that the compiler
// reads back as the same double: a formula printed for saving or editing
// and compiled again keeps its constants. Numbers below the smallest
// normal double, which spreadsheets hold as 0 and which do not read back
// exactly, print as 0.
int printNumber(char *buffer, size_t size, double value) {
  if (value != 0 && value > -DBL_MIN && value < DBL_MIN) value = 0;
  // 0.1 reads back from 15 digits and prints as 0.1, while the sum of 0.1 and 0.2 needs 17.
  for (int digits = 15; digits <= 17; digits++) {
    int n = usnprintfchar(buffer, size, "%.*g", digits, value);
    if (Pal_strtod(buffer, nullptr) == value) return n;
  }
  // A value no text reads back as exactly (the reader rounds the last bit
  // apart at the ends of the range): 15 digits, which read back as a value
  // printed the same.
  return usnprintfchar(buffer, size, "%.15g", value);
}

double readDouble(const uint8_t *s) {
  uint64_t bits = 0;
  // The bytes are stored lowest first. Putting them together by shifts gives the same bits on any
  // host and needs no alignment.
  for (int i = 7; i >= 0; i--) bits = bits << 8 | s[i];
  double v;
  memcpy(&v, &bits, 8);
  return v;
}

// An array constant from the array data.
int printArray(Printer *p) {
  const uint8_t *d = p->tokens;
  uint32_t at = p->arrayPos, total = p->total;
  if (at + 3 > total) return SSheet_Err_Syntax;
  // The header holds both sizes less one: a column byte of 2 means 3 columns.
  uint32_t columns = d[at] + 1u, rows = SSheet_read16(d + at + 1) + 1u;
  at += 3;
  char *text = Ustring_strdup("{");
  // When memory runs out text becomes null, which ends both loops; the test after them reports it.
  for (uint32_t r = 0; text != nullptr && r < rows; r++) {
    for (uint32_t c = 0; text != nullptr && c < columns; c++) {
      if (at >= total) {
        Pal_Mem_free(text);
        return SSheet_Err_Syntax;
      }
      uint8_t type = d[at++];
      char *value = nullptr;
      char number[40];
      // A string starts with a two-byte count and a flag byte; the other types take eight bytes.
      // The size is checked before the value is read.
      uint32_t need = type == SSheet_ArrayValue_String ? 3 : 8;
      if (at + need > total) {
        Pal_Mem_free(text);
        return SSheet_Err_Syntax;
      }
      switch (type) {
      case SSheet_ArrayValue_Number:
        printNumber(number, sizeof number, readDouble(d + at));
        value = Ustring_strdup(number);
        at += 8;
        break;
      case SSheet_ArrayValue_String: {
        uint32_t count = SSheet_read16(d + at);
        int wide = d[at + 2] & 1;
        at += 3;
        uint32_t bytes = wide ? count * 2 : count;
        // The characters need a check of their own, since their number is known only after the
        // header is read.
        if (at + bytes > total) {
          Pal_Mem_free(text);
          return SSheet_Err_Syntax;
        }
        value = quoted(d + at, count, wide);
        at += bytes;
        break;
      }
      case SSheet_ArrayValue_Bool:
        value = Ustring_strdup(SSheet_getBooleanText(d[at], p->names));
        // The value is in the first of the eight bytes, but all eight are stepped over; errors
        // work the same way.
        at += 8;
        break;
      case SSheet_ArrayValue_Error:
        value = Ustring_strdup(SSheet_Error_getBoolErr(d[at])->text);
        at += 8;
        break;
      default:
        Pal_Mem_free(text);
        return SSheet_Err_Syntax;
      }
      // Commas part columns and semicolons part rows, and the last value closes the brace: two
      // rows of two print as {1,2;3,4}.
      const char *sep = c + 1 < columns ? "," : r + 1 < rows ? ";" : "}";
      char *joined = value != nullptr ? Ustring_strconcat(text, value, sep, nullptr) : nullptr;
      Pal_Mem_free(value);
      Pal_Mem_free(text);
      text = joined;
    }
  }
  if (text == nullptr) return Error_OutOfMemory;
  p->arrayPos = at;
  int err = pushOperand(p, text);
  Pal_Mem_free(text);
  return err;
}

// The right operand was pushed last, so it comes off first. Popping lowers count, so release can't
// free the two operands again after they are freed here.
int binary(Printer *p, const char *op) {
  if (p->count < 2) return SSheet_Err_Syntax;
  char *right = p->stack[--p->count];
  char *left = p->stack[--p->count];
  char *space = take(&p->space);
  // Held spacing stands before the operator: "A1", one space, "+" and "B1" give "A1 +B1".
  char *joined = Ustring_strconcat(left, orEmpty(space), op, right, nullptr);
  Pal_Mem_free(space);
  Pal_Mem_free(left);
  Pal_Mem_free(right);
  return push(p, joined);
}

// A null after means a prefix operator, as in "-5"; otherwise the sign follows the operand, as in
// "5%", and the spacing goes between them.
int unary(Printer *p, const char *before, const char *after) {
  if (p->count < 1) return SSheet_Err_Syntax;
  char *operand = p->stack[--p->count];
  char *space = take(&p->space);
  char *joined = after == nullptr ? Ustring_strconcat(orEmpty(space), before, operand, nullptr)
                                  : Ustring_strconcat(operand, orEmpty(space), after, nullptr);
  Pal_Mem_free(space);
  Pal_Mem_free(operand);
  return push(p, joined);
}

int paren(Printer *p) {
  if (p->count < 1) return SSheet_Err_Syntax;
  char *operand = p->stack[--p->count];
  char *space = take(&p->space), *open = take(&p->openParen), *close = take(&p->closeParen);
  // The held strings already contain their parenthesis, so they replace the plain one.
  char *joined = Ustring_strconcat(orEmpty(space), open != nullptr ? open : "(", operand,
                                   close != nullptr ? close : ")", nullptr);
  Pal_Mem_free(space);
  Pal_Mem_free(open);
  Pal_Mem_free(close);
  Pal_Mem_free(operand);
  return push(p, joined);
}

// A call of a function number with count arguments from the stack.
int call(Printer *p, int function, int count) {
  int index = SSheet_funcIdToNameIndex(function);
  if (index < 0) return SSheet_Err_NoName;
  if ((function == 8 || function == 9) && count == 1 && p->count == 0) count = 0; // ROW(), COLUMN()
  if (count > p->count) return SSheet_Err_Syntax;
  // Spacing before "(" of a call stands before its name.
  char *space = take(&p->space), *open = take(&p->openParen), *close = take(&p->closeParen);
  // Cuts off the "(" that addSpacing put last, which leaves the spacing alone.
  if (open != nullptr) open[Pal_strlen(open) - 1] = '\0';
  char *text = Ustring_strconcat(orEmpty(open), orEmpty(space), p->names[index], "(", nullptr);
  Pal_Mem_free(space);
  Pal_Mem_free(open);
  // The arguments are the top count fragments, already in the order they were written.
  int first = p->count - count;
  for (int i = first; text != nullptr && i < p->count; i++) {
    // A missing argument is an empty fragment, so it leaves two commas side by side.
    char *joined = Ustring_strconcat(text, p->stack[i], i + 1 < p->count ? "," : "", nullptr);
    Pal_Mem_free(text);
    text = joined;
  }
  // Runs even when the joining failed, so that the arguments are freed either way before count
  // drops.
  for (int i = first; i < p->count; i++) Pal_Mem_free(p->stack[i]);
  p->count = first;
  char *joined = text != nullptr ? Ustring_strconcat(text, close != nullptr ? close : ")", nullptr) : nullptr;
  Pal_Mem_free(text);
  Pal_Mem_free(close);
  return push(p, joined);
}

int attribute(Printer *p, const uint8_t *t) {
  switch (t[1]) {
  case SSheet_Attr_Volatile: case SSheet_Attr_If: case SSheet_Attr_Skip: case SSheet_Attr_Choose:
    // These tokens print nothing and leave the stack and any held spacing alone.
    return 0;
  case SSheet_Attr_Sum:
    // A sum of one argument is stored as an attribute and prints as an ordinary call.
    return call(p, 4, 1);
  case SSheet_Attr_Space: {
    // Kinds 0 and 1 are plain spacing, 2 and 3 stand before "(", 4 and 5 before ")". Odd kinds are
    // newlines: kind 3 with count 2 holds two newlines and "(".
    int kind = t[2], count = t[3];
    if (kind > 5) return SSheet_Err_Syntax;
    if (count == 0) return 0;
    char ch = (kind & 1) ? '\n' : ' ';
    if (kind < 2) return addSpacing(&p->space, ch, count, 0);
    if (kind < 4) return addSpacing(&p->openParen, ch, count, '(');
    return addSpacing(&p->closeParen, ch, count, ')');
  }
  default:
    return SSheet_Err_Syntax;
  }
}

int printToken(Printer *p, const uint8_t *t, uint8_t code) {
  // Indexed by the distance from SSheet_tAdd, so the order must match the twelve consecutive token
  // codes.
  static const char *const BinaryText[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
  char number[40];
  switch (code) {
  case SSheet_tAdd: case SSheet_tSub: case SSheet_tMul: case SSheet_tDiv: case SSheet_tPower: case SSheet_tConcat:
  case SSheet_tLT: case SSheet_tLE: case SSheet_tEQ: case SSheet_tGE: case SSheet_tGT: case SSheet_tNE:
    return binary(p, BinaryText[code - SSheet_tAdd]);
  case SSheet_tUnion:
    return binary(p, ",");
  case SSheet_tIsect:
    return binary(p, " ");
  case SSheet_tUplus:
    return unary(p, "+", nullptr);
  case SSheet_tUminus:
    return unary(p, "-", nullptr);
  case SSheet_tPercent:
    return unary(p, nullptr, "%");
  case SSheet_tParen:
    return paren(p);
  case SSheet_tMissArg:
    // The empty fragment keeps the argument count of the call right, and carries any held spacing.
    return pushOperand(p, "");
  case SSheet_tStr: {
    // The count is in byte 1, the wide flag in byte 2, and the characters follow.
    char *text = quoted(t + 3, t[1], t[2] & 1);
    if (text == nullptr) return Error_OutOfMemory;
    int err = pushOperand(p, text);
    Pal_Mem_free(text);
    return err;
  }
  case SSheet_tAttr:
    return attribute(p, t);
  case SSheet_tBool:
    return pushOperand(p, SSheet_getBooleanText(t[1], p->names));
  case SSheet_tInt:
    usnprintfchar(number, sizeof number, "%d", (int)SSheet_read16(t + 1));
    return pushOperand(p, number);
  case SSheet_tNum:
    printNumber(number, sizeof number, readDouble(t + 1));
    return pushOperand(p, number);
  case SSheet_tArray:
    return printArray(p);
  case SSheet_tFunc: {
    uint32_t function = SSheet_read16(t + 1);
    if (function & 0x8000) return SSheet_Err_Syntax;
    // This token carries no argument count, so it comes from the function table; a negative answer
    // means there is none to use.
    int count = SSheet_getFixedArgCount((int)function);
    if (count < 0) return SSheet_Err_Syntax;
    return call(p, (int)function, count);
  }
  case SSheet_tFuncVar: {
    uint32_t function = SSheet_read16(t + 2);
    if (function & 0x8000) return SSheet_Err_Syntax;
    // The low seven bits of the byte are the argument count.
    return call(p, (int)function, t[1] & 0x7F);
  }
  case SSheet_tRef:
    return printRef(p, t);
  case SSheet_tArea:
    return printArea(p, t);
  case SSheet_tRefErr: case SSheet_tAreaErr:
    return pushOperand(p, "#REF!");
  case SSheet_tRef3d: case SSheet_tArea3d: case SSheet_tRefErr3d: case SSheet_tAreaErr3d:
    return printOtherSheet(p, t, code);
  case SSheet_tExp: case SSheet_tMemArea:
    // Nothing is pushed, so a formula made of such a token alone ends with an empty stack and a
    // syntax error.
    return 0;
  default:
    return SSheet_Err_Syntax;
  }
}

// Frees what the printer still owns. A result handed to the caller must have left the stack by
// then.
void release(Printer *p) {
  for (int i = 0; i < p->count; i++) Pal_Mem_free(p->stack[i]);
  Pal_Mem_free(p->stack);
  Pal_Mem_free(p->space);
  Pal_Mem_free(p->openParen);
  Pal_Mem_free(p->closeParen);
}

} // namespace

// Without a sheet name callback, a formula that refers to another sheet fails with a syntax error.
int SSheet_convertBytecodeToFormula(const uint8_t *tokens, uint32_t tokenLength, uint32_t totalLength,
                                    int32_t columnLimit, int32_t rowLimit, char **text,
                                    Kelda_Context *context) {
  return SSheet_printFormulaWithSheets(tokens, tokenLength, totalLength, columnLimit, rowLimit, nullptr, nullptr, text,
                                       context);
}

int SSheet_printFormulaWithSheets(const uint8_t *tokens, uint32_t tokenLength, uint32_t totalLength,
                                  int32_t columnLimit, int32_t rowLimit, SSheet_SheetName sheetName, void *data,
                                  char **text, Kelda_Context *context) {
  if (text == nullptr) return Error_MissingArgument;
  // An empty formula succeeds without touching *text, so the caller must set it beforehand.
  if (tokenLength == 0) return 0;
  if (tokens == nullptr) return Error_MissingArgument;
  SSheet_Language *language = SSheet_getLanguage(context);
  if (language == nullptr || language->names[0] == nullptr) return Error_BadArgument;
  // A total shorter than the tokens means there is no array data; an array constant then fails its
  // bounds check.
  if (totalLength < tokenLength) totalLength = tokenLength;
  Printer p = {};
  p.tokens = tokens;
  p.length = tokenLength;
  p.total = totalLength;
  p.columnLimit = columnLimit;
  p.rowLimit = rowLimit;
  p.names = language->names;
  p.arrayPos = tokenLength;
  p.sheetName = sheetName;
  p.sheetData = data;
  int err = 0;
  uint32_t pos = 0;
  // Tokens are in postfix order: A1, B1 and tAdd push "A1" and "B1" and then join them to "A1+B1".
  while (err == 0 && pos < tokenLength) {
    const uint8_t *t = tokens + pos;
    uint32_t size = SSheet_tokenSize(t, tokenLength - pos);
    // A size of 0 would keep pos in place and the loop would never end.
    if (size == 0) {
      err = SSheet_Err_Syntax;
      break;
    }
    err = printToken(&p, t, SSheet_getTokenCode(*t));
    pos += size;
  }
  // A complete formula leaves exactly one fragment; more or fewer means operands and operators did
  // not match.
  if (err == 0 && p.count != 1) err = SSheet_Err_Syntax;
  // Plain spacing at the end has no token to stand before, so it is added after the text.
  if (err == 0 && p.space != nullptr) {
    char *joined = Ustring_strconcat(p.stack[0], p.space, nullptr);
    if (joined == nullptr) err = Error_OutOfMemory;
    else {
      Pal_Mem_free(p.stack[0]);
      p.stack[0] = joined;
    }
  }
  if (err == 0) {
    *text = p.stack[0];
    // The result now belongs to the caller; with count at 0, release frees the stack array but not
    // the text.
    p.count = 0;
  }
  release(&p);
  return err;
}
