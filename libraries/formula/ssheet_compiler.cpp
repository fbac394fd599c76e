// The formula compiler.
#include "libraries/formula/ssheet_compiler.h"

#include <stddef.h>
#include <string.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

// What the previous element was.
enum State {
  Start,
  Number,
  Reference,
  Operator,
  Sign,
  Percent,
  String,
  Boolean,
  Array,
  FunctionName,
  CallOpen,
  Open,
  Separator,
  Close,
  // Spaced and LineBreak are put into Compiler.state by afterSpacing and are not passed to
  // setState, so Compiler.element still names what stood before the spacing.
  Spaced,
  LineBreak
};

// Element kinds that may follow.
enum : uint32_t {
  Nu = 1 << 0,  // number
  Re = 1 << 1,  // reference or "#" literal
  Op = 1 << 2,  // binary operator
  Fn = 1 << 3,  // function name
  Cl = 1 << 4,  // ")"
  Gr = 1 << 5,  // "(" grouping
  Se = 1 << 6,  // ","
  St = 1 << 7,  // string literal
  Bo = 1 << 8,  // boolean word
  Ar = 1 << 9,  // "{"
  Ca = 1 << 10, // "(" of a call
  All = 0x7FF
};

// IfCall is split from Call because its separators also write jump attributes that have to be
// patched later.
enum GroupKind { Call = 1, Paren = 2, IfCall = 3 };

// Both values lie below the precedence of every binary operator, so the popping loop in
// compileOperator stops at a sign or a marker. They differ so that writeSigns can take signs alone
// and flushToMarker can stop at a marker.
enum { PrecSign = -2, PrecMarker = -1 };

// An operator held back until its right operand has been written, together with the spacing that
// stood before it. The siding is the stack of a shunting-yard conversion: "1+2*3" writes 1, 2, 3
// and then takes "*" and "+" off the siding. A marker wagon writes no token of its own and fences
// off what was waiting outside a parenthesis or call.
struct Wagon {
  uint8_t token;
  uint8_t breaks, spaces;
  uint8_t kind; // 0 operator, sign or call marker; 2 parenthesis marker
  int8_t precedence;
};

// One open parenthesis or call. Groups and marker wagons are pushed together by openGroup and
// popped together by closeCall or closeParen, so the innermost group belongs to the topmost
// marker.
struct Group {
  int kind;
  int function; // 0 for a parenthesis
  int separators;
  int argPresent;
  int attrPos; // position of the last IF or skip attribute (IF calls), or -1
};

// The working state of one conversion. Positions in the output are held as offsets rather than
// pointers, because the token buffer can move whenever it grows.
struct Compiler {
  const char *text; // upper-cased copy
  int length;
  int pos;
  SSheet_Bytecode *out;
  const char *const *names;
  Wagon *siding;
  int sidingCount, sidingCap;
  Group *groups;
  int groupCount, groupCap;
  // The two differ after spacing: state decides whether spaces are written before an operand,
  // while element tells a binary "-" from a sign. In "A1 -B1" the spaces leave element at
  // Reference, so the "-" subtracts.
  State state;   // the previous element, or the spacing state after it
  State element; // the previous element itself
  // A mask of the kinds above, replaced as a whole by setState and afterSpacing.
  uint32_t allowed;
  int spaces, breaks; // pending spacing
  // Added to the token code of the next reference. Operators and signs set it to value, and
  // function names and separators set it to what the coming argument expects.
  uint8_t refClass;   // 0x00 reference, 0x20 value, 0x40 array
  int columnOffset, rowOffset;
  int noNumber; // digits at this position are a row reference
  SSheet_SheetLookup sheetLookup; // names of other sheets, or null
  void *sheetData;
};

// The siding and the group stack both grow by this many entries at a time.
const int StackStep = 20;

/* ---- output -------------------------------------------------------------------------- */

int reserve(SSheet_Bytecode *b, uint32_t extra) {
  uint32_t need = (uint32_t)b->length + extra;
  if (need > 0xFFFF) return SSheet_Err_Syntax;
  if (need <= b->capacity) return 0;
  uint32_t capacity = b->capacity < 64 ? 64 : b->capacity;
  while (capacity < need) capacity *= 2;
  uint8_t *tokens = (uint8_t *)Pal_Mem_realloc(b->tokens, capacity);
  if (tokens == nullptr) return Error_OutOfMemory;
  b->tokens = tokens;
  b->capacity = capacity;
  return 0;
}

// Each call moves lastToken to the start of the bytes it adds. A token written in several pieces
// must therefore have lastToken put back by its writer, as compileString does.
int append(SSheet_Bytecode *b, const uint8_t *bytes, uint32_t n) {
  int err = reserve(b, n);
  if (err != 0) return err;
  memcpy(b->tokens + b->length, bytes, n);
  b->lastToken = b->length;
  b->length = (uint16_t)(b->length + n);
  return 0;
}

int emit(Compiler *c, const uint8_t *bytes, uint32_t n) { return append(c->out, bytes, n); }

// An attribute is four bytes: the token, its type and a 16-bit datum, low byte first. The datum
// starts at offset 2, which is where the IF jumps are patched later.
int emitAttr(Compiler *c, uint8_t type, uint32_t data) {
  uint8_t t[4] = {SSheet_tAttr, type, (uint8_t)data, (uint8_t)(data >> 8)};
  return emit(c, t, 4);
}

// Spacing tokens of the given kinds (base 0, 2 or 4): line breaks first,
// then spaces, as they stood in the text.
int emitSpacing(Compiler *c, int base, int breaks, int spaces) {
  // The low byte of the datum is the kind and the high byte the count: two line breaks at base 4
  // give 0x0205, three spaces at base 0 give 0x0300. The counts must fit in a byte, which compile
  // ensures by stopping at 255.
  int err = 0;
  if (breaks > 0) err = emitAttr(c, SSheet_Attr_Space, (uint32_t)(base + 1) | (uint32_t)breaks << 8);
  if (err == 0 && spaces > 0) err = emitAttr(c, SSheet_Attr_Space, (uint32_t)base | (uint32_t)spaces << 8);
  return err;
}

// The counts are cleared even when writing fails, so the same spacing is not written twice.
int emitPending(Compiler *c, int base) {
  int err = emitSpacing(c, base, c->breaks, c->spaces);
  c->breaks = c->spaces = 0;
  return err;
}

// Spacing before a reference, list, string, boolean or array: written only
// after spaces in the Spaced state, else kept for the next operator.
int emitOperandSpacing(Compiler *c) {
  if (c->spaces > 0 && c->state == Spaced) return emitPending(c, 0);
  return 0;
}

/* ---- stacks ----------------------------------------------------------------------------- */

int pushWagon(Compiler *c, Wagon w) {
  if (c->sidingCount == c->sidingCap) {
    Wagon *s = (Wagon *)Pal_Mem_realloc(c->siding, (size_t)(c->sidingCap + StackStep) * sizeof(Wagon));
    if (s == nullptr) return Error_OutOfMemory;
    c->siding = s;
    c->sidingCap += StackStep;
  }
  c->siding[c->sidingCount++] = w;
  return 0;
}

// The spacing goes directly before the operator's own token, although the operands between them in
// the text have been written already.
int writeWagon(Compiler *c, const Wagon &w) {
  int err = emitSpacing(c, 0, w.breaks, w.spaces);
  if (err == 0) err = emit(c, &w.token, 1);
  return err;
}

// Writes out the wagons above the innermost marker (or all when none).
int flushToMarker(Compiler *c) {
  while (c->sidingCount > 0 && c->siding[c->sidingCount - 1].precedence != PrecMarker) {
    int err = writeWagon(c, c->siding[--c->sidingCount]);
    if (err != 0) return err;
  }
  return 0;
}

// The signs waiting on top of the siding apply to the operand just written.
int writeSigns(Compiler *c) {
  while (c->sidingCount > 0 && c->siding[c->sidingCount - 1].precedence == PrecSign) {
    int err = writeWagon(c, c->siding[--c->sidingCount]);
    if (err != 0) return err;
  }
  return 0;
}

// As with wagons, a Group pointer from innermost is stale after a push.
int pushGroup(Compiler *c, Group g) {
  if (c->groupCount == c->groupCap) {
    Group *s = (Group *)Pal_Mem_realloc(c->groups, (size_t)(c->groupCap + StackStep) * sizeof(Group));
    if (s == nullptr) return Error_OutOfMemory;
    c->groups = s;
    c->groupCap += StackStep;
  }
  c->groups[c->groupCount++] = g;
  return 0;
}

Group *innermost(Compiler *c) { return c->groupCount > 0 ? &c->groups[c->groupCount - 1] : nullptr; }

void markArgument(Compiler *c) {
  if (Group *g = innermost(c)) g->argPresent = 1;
}

// The class a function expects of the argument at a position (0 first).
int expectedClass(int function, int position) {
  const SSheet_Signature *sig = SSheet_getSignature(function);
  if (sig == nullptr) return 1;
  int shift = position == 0 ? 4 : position == 1 ? 2 : 0;
  int cls = (sig->flags >> shift) & 3;
  return cls == 0 ? 1 : cls;
}

// Class 1 becomes 0x00, 2 becomes 0x20 and 3 becomes 0x40, the same offsets that refClass holds.
uint8_t classOffset(int cls) { return (uint8_t)((cls - 1) * 0x20); }

/* ---- states -------------------------------------------------------------------------------- */

int inCall(Compiler *c) {
  Group *g = innermost(c);
  return g != nullptr && g->kind != Paren;
}

// Call this after the stacks are up to date: the Close case looks at the innermost group, which
// must already be the one around the group just closed.
void setState(Compiler *c, State s) {
  c->state = c->element = s;
  switch (s) {
  case Start:
    c->allowed = Nu | Re | Fn | Gr | Se | St | Bo | Ar | Ca;
    break;
  case Number: case Reference: case Percent: case String: case Boolean: case Array:
    c->allowed = Op | Cl | Se;
    break;
  case Operator: case Sign:
    c->allowed = Nu | Re | Fn | Gr | St | Bo | Ar | Ca;
    break;
  case FunctionName:
    c->allowed = Ca;
    break;
  case CallOpen: case Open: case Separator:
    c->allowed = Nu | Re | Fn | Cl | Gr | Se | St | Bo | Ar | Ca;
    break;
  case Close:
    c->allowed = Op | Cl | Ar | (inCall(c) ? (uint32_t)(Re | Se) : 0u);
    break;
  default:
    c->allowed = All;
  }
}

// Spaces (lineBreaks 0) or line breaks after the current state.
void afterSpacing(Compiler *c, int lineBreaks) {
  State s = c->state;
  // Spaces that are followed by a line break are dropped in this state, leaving the break to be
  // recorded.
  if (lineBreaks && s == Spaced) c->spaces = 0;
  State next = s;
  switch (s) {
  case Close:
    c->allowed = Re | Op | Cl | Gr | Se | St | Bo | Ar;
    break;
  case Reference: case Boolean:
    c->allowed = lineBreaks ? Op | Cl | Se : Op | Cl | Gr | Se;
    break;
  case Operator:
    c->allowed = Nu | Re | Fn | Gr | St | Bo | Ar | Ca;
    break;
  case Number:
    c->allowed = Op | Cl | (inCall(c) ? (uint32_t)Se : 0u);
    break;
  case Separator: case Open: case Sign:
    c->allowed = Nu | Re | Fn | Cl | Gr | Se | St | Bo | Ar;
    break;
  default:
    c->allowed = All;
    next = Spaced;
  }
  c->state = lineBreaks ? LineBreak : next;
}

// Decides whether "+" or "-" is a binary operator, and whether "%" has something to apply to.
int isOperandElement(State s) {
  return s == Number || s == Reference || s == Close || s == Percent || s == String || s == Boolean ||
         s == Array;
}

/* ---- cell references ------------------------------------------------------------------------ */

struct Corner {
  // Column and row count from 0, and each is meaningful only when its has-flag is set. The
  // absolute flags record a "$".
  int hasColumn, column, columnAbsolute;
  int hasRow, row, rowAbsolute;
};

int isLetter(char ch) { return ch >= 'A' && ch <= 'Z'; }
int isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// One corner at p: "$"? column letters (A to the last column) "$"? row digits, either part
// optional. Gives the bytes read, 0 when there is no corner.
int readCorner(const Compiler *c, int p, Corner *k) {
  // A result of 0 means the text is something else, such as a name, and is not an error in itself.
  // The caller decides what to try next.
  const char *t = c->text;
  int n = c->length, q = p;
  *k = Corner{};
  int absolute = q < n && t[q] == '$';
  if (absolute) q++;
  if (q < n && isLetter(t[q])) {
    int letters = 1;
    while (q + letters < n && isLetter(t[q + letters])) letters++;
    if (letters > 3) return 0;
    int column = 0;
    // Letters are base-26 digits that run from 1 to 26, with no zero: "AB" is 1*26 + 2 = 28, and
    // the decrement below makes it column 27 counted from 0.
    for (int i = 0; i < letters; i++) column = column * 26 + (t[q + i] - 'A' + 1);
    column--;
    // Past the sheet's last column (IV, or XFD) the letters are a name.
    if (column > c->out->columnLimit) return 0;
    k->hasColumn = 1;
    k->column = column;
    k->columnAbsolute = absolute;
    q += letters;
    absolute = q < n && t[q] == '$';
    if (absolute) q++;
  } else if (absolute && !(q < n && isDigit(t[q]))) {
    return 0;
  }
  // Without letters, the "$" read at the start belongs to the row, so "$5" is an absolute row.
  // With letters, absolute was read again after them.
  if (q < n && isDigit(t[q])) {
    int32_t value = 0;
    while (q < n && isDigit(t[q])) {
      value = value * 10 + (t[q] - '0');
      // Tested at each digit, so a long run of digits is given up as soon as it passes the last
      // row instead of being accumulated to its end.
      if (value > SSheet_Utils_MaxRow + 1) return 0; // past the last row: not a row
      q++;
    }
    // Rows are numbered from 1 in the text, so "A0" is not a cell.
    if (value < 1) return 0;
    k->hasRow = 1;
    k->row = value - 1;
    k->rowAbsolute = absolute;
  } else if (absolute) {
    return 0; // a "$" with nothing after it
  }
  if (!k->hasColumn && !k->hasRow) return 0;
  // The corner must end the word. "A1B" and "A1_X" are names, and in "A1!B2" the A1 is a sheet
  // name, which is left to readSheetPrefix.
  if (q < n && (isLetter(t[q]) || isDigit(t[q]) || t[q] == '_' || t[q] == '.' || t[q] == '!')) return 0;
  return q - p;
}

// Passes over blanks but not line breaks.
int skipSpaces(const Compiler *c, int p) {
  while (p < c->length && c->text[p] == ' ') p++;
  return p;
}

// A parsed reference before offsets: one cell or an area (whole columns and
// whole rows as areas).
struct Ref {
  // When area is 0 only corner a counts. For whole columns the rows of both corners are unset, and
  // for whole rows the columns are; emitRef fills them in.
  int area;
  int wholeColumns, wholeRows;
  Corner a, b;
};

// Reads a cell or area at p; the bytes read, or 0.
int readRef(const Compiler *c, int p, Ref *r) {
  *r = Ref{};
  // Spaces are allowed around the colon. For a single cell the result is n1 alone, so spaces after
  // it stay in the text, where they may turn out to be an intersection.
  int n1 = readCorner(c, p, &r->a);
  if (n1 == 0) return 0;
  int q = skipSpaces(c, p + n1);
  int colon = q < c->length && c->text[q] == ':';
  // A full cell can stand alone, but a bare column or row counts only as half of an area: "A:C"
  // and "1:3" are references, "A" and "3" are not.
  if (r->a.hasColumn && r->a.hasRow) {
    if (!colon) return n1;
  } else if (!colon) {
    return 0;
  }
  q = skipSpaces(c, q + 1);
  int n2 = readCorner(c, q, &r->b);
  if (n2 == 0) return 0;
  // Both corners need the same parts, so "A1:B" is refused.
  if (r->a.hasColumn != r->b.hasColumn || r->a.hasRow != r->b.hasRow) return 0;
  r->area = 1;
  r->wholeColumns = !r->a.hasRow;
  r->wholeRows = !r->a.hasColumn;
  return q + n2 - p;
}

// Applies the offsets and limits to one part; 0 when it falls off the sheet.
int place(int value, int relative, int offset, int limit, int *out) {
  long v = value;
  if (relative) v += offset;
  if (v < 0 || v > limit) return 0;
  *out = (int)v;
  return 1;
}

// Writes a reference with the formula's offsets applied. A cell takes 6 bytes: token, 24-bit row,
// and a 16-bit word with the column in the low 14 bits, 0x4000 for a relative column and 0x8000
// for a relative row. An area takes 11, with two rows and then two such words. Without offsets,
// C$5 has row 4 and the word 0x4002.
int emitRef(Compiler *c, const Ref &r, uint8_t cls) {
  int colLimit = c->out->columnLimit, rowLimit = c->out->rowLimit;
  Corner a = r.a, b = r.b;
  // The missing parts span the sheet up to the limits of this output. They are flagged relative,
  // yet place is told not to shift them.
  if (r.wholeColumns) {
    a.row = 0, b.row = rowLimit;
    a.rowAbsolute = b.rowAbsolute = 0;
  }
  if (r.wholeRows) {
    a.column = 0, b.column = colLimit;
    a.columnAbsolute = b.columnAbsolute = 0;
  }
  // The reference as typed must fit the output's own limits, otherwise the formula is refused.
  // Falling off the sheet through an offset is treated differently below.
  if (a.column > colLimit || a.row > rowLimit || (r.area && (b.column > colLimit || b.row > rowLimit)))
    return SSheet_Err_Syntax;
  int ok = 1, c1 = a.column, r1 = a.row, c2 = b.column, r2 = b.row;
  // Whole-row and whole-column spans keep their full extent.
  ok &= place(a.column, !a.columnAbsolute && !r.wholeRows, c->columnOffset, colLimit, &c1);
  ok &= place(a.row, !a.rowAbsolute && !r.wholeColumns, c->rowOffset, rowLimit, &r1);
  if (r.area) {
    ok &= place(b.column, !b.columnAbsolute && !r.wholeRows, c->columnOffset, colLimit, &c2);
    ok &= place(b.row, !b.rowAbsolute && !r.wholeColumns, c->rowOffset, rowLimit, &r2);
  }
  // An offset that moves a part off the sheet gives an error token of the same size and class,
  // with its other bytes zero, and the formula still compiles.
  if (!ok) {
    uint8_t t[11] = {(uint8_t)((r.area ? SSheet_tAreaErr : SSheet_tRefErr) + cls)};
    return emit(c, t, r.area ? 11 : 6);
  }
  uint32_t w1 = (uint32_t)c1 | (a.columnAbsolute ? 0 : 0x4000u) | (a.rowAbsolute ? 0 : 0x8000u);
  if (!r.area) {
    uint8_t t[6] = {(uint8_t)(SSheet_tRef + cls)};
    SSheet_write24(t + 1, (uint32_t)r1);
    SSheet_write16(t + 4, w1);
    return emit(c, t, 6);
  }
  uint32_t w2 = (uint32_t)c2 | (b.columnAbsolute ? 0 : 0x4000u) | (b.rowAbsolute ? 0 : 0x8000u);
  // Rows and columns each ascending, the flags moving with their values.
  uint32_t rowFlag1 = w1 & 0x8000, rowFlag2 = w2 & 0x8000;
  // "A$5:B1" is written as A1:B$5: the rows swap and the 0x8000 flags go with them, while the
  // columns and their flags stay in place.
  if (r1 > r2) {
    int t = r1;
    r1 = r2, r2 = t;
    w1 = (w1 & ~0x8000u) | rowFlag2;
    w2 = (w2 & ~0x8000u) | rowFlag1;
  }
  // Swaps the low 15 bits, which are the column and its 0x4000 flag. Bit 15 stays, because it
  // describes the row already put in order above.
  if ((w1 & 0x3FFF) > (w2 & 0x3FFF)) {
    uint32_t m1 = w1 & 0x7FFF, m2 = w2 & 0x7FFF;
    w1 = (w1 & 0x8000) | m2;
    w2 = (w2 & 0x8000) | m1;
  }
  uint8_t t[11] = {(uint8_t)(SSheet_tArea + cls)};
  SSheet_write24(t + 1, (uint32_t)r1);
  SSheet_write24(t + 4, (uint32_t)r2);
  SSheet_write16(t + 7, w1);
  SSheet_write16(t + 9, w2);
  return emit(c, t, 11);
}

/* ---- reference lists ---------------------------------------------------------------------- */

enum ListItemKind { ItemRef, ItemIsect, ItemUnion, ItemOpen, ItemClose };

// Operators and parentheses are fully described by their kind. A reference is stored as a
// position, and emitList parses it again from there.
struct ListItem {
  uint8_t kind;
  uint16_t pos; // ItemRef: where the reference starts
};

// Bounds both the item array and the operator stack in emitList. That stack takes at most one
// entry per item, so it cannot outgrow this size.
enum { MaxListItems = 1024 };

// Tells a space that means intersection from one that merely precedes an operator or the end of
// the text.
int startsRef(const Compiler *c, int p) {
  if (p >= c->length) return 0;
  char ch = c->text[p];
  return ch == '$' || ch == '(' || isLetter(ch) || isDigit(ch);
}

// Scans a reference list at the position without writing. The item count
// (0 when the text there is not a list) and *end where the list stops.
int scanList(const Compiler *c, ListItem *items, int *end) {
  // The loop alternates between expecting an operand and expecting what follows one. "(A1,B2)"
  // gives five items: open, reference, union, reference, close. Nothing is written and c->pos does
  // not move, so a failed scan leaves the caller free to try another reading.
  int p = c->pos, count = 0, depth = 0, refs = 0, expectOperand = 1;
  for (;;) {
    if (count >= MaxListItems - 1) return 0;
    if (expectOperand) {
      p = skipSpaces(c, p);
      if (p < c->length && c->text[p] == '(') {
        items[count++] = ListItem{ItemOpen, (uint16_t)p};
        depth++;
        p++;
        continue;
      }
      Ref r;
      int n = readRef(c, p, &r);
      // One operand that is not a reference ends the attempt, so "(A1,2)" is not a list.
      if (n == 0) return 0;
      items[count++] = ListItem{ItemRef, (uint16_t)p};
      refs++;
      p += n;
      expectOperand = 0;
      continue;
    }
    int q = skipSpaces(c, p);
    char ch = q < c->length ? c->text[q] : '\0';
    // A comma is a union only inside the list's own parentheses. At depth 0 it separates the
    // arguments of a surrounding call and ends the list.
    if (ch == ',' && depth > 0) {
      items[count++] = ListItem{ItemUnion, (uint16_t)q};
      p = q + 1;
      expectOperand = 1;
    } else if (ch == ')' && depth > 0) {
      items[count++] = ListItem{ItemClose, (uint16_t)q};
      depth--;
      p = q + 1;
    } else if (q > p && ch != ')' && ch != ',' && startsRef(c, q)) {
      items[count++] = ListItem{ItemIsect, (uint16_t)p};
      p = q;
      expectOperand = 1;
    } else {
      break;
    }
  }
  // A lone reference, as in "(A1)", is left to the ordinary parenthesis code, and unclosed
  // parentheses are no list. The end is taken before trailing spaces, so compile still sees those.
  if (refs < 2 || depth != 0) return 0;
  *end = p;
  return count;
}

// Intersection binds tighter than union.
int listOpPrecedence(int kind) { return kind == ItemIsect ? 2 : 1; }

int emitList(Compiler *c, const ListItem *items, int count) {
  // The size of the sub-expression counted in the stored file's sizes.
  uint32_t size = 0;
  // A cell counts 5 and an area 9, less than the 6 and 11 bytes emitRef writes. "(A1,B2)" counts 5
  // + 1 + 5 + 1 = 12, while its tokens take 14 bytes.
  for (int i = 0; i < count; i++) {
    if (items[i].kind == ItemRef) {
      Ref r;
      readRef(c, items[i].pos, &r);
      size += r.area ? 9 : 5;
    } else if (items[i].kind != ItemOpen) {
      size += 1; // an operator or the tParen a closing parenthesis gives
    }
  }
  uint8_t mem[7] = {SSheet_tMemArea, 0, 0, 0, 0};
  SSheet_write16(mem + 5, size);
  int err = emit(c, mem, 7);
  // A second, smaller shunting yard that holds list operators and opening parentheses. It is
  // separate from the siding, so operators waiting outside the list are not disturbed.
  uint8_t ops[MaxListItems];
  int top = 0;
  for (int i = 0; err == 0 && i < count; i++) {
    const ListItem &it = items[i];
    switch (it.kind) {
    case ItemRef: {
      Ref r;
      readRef(c, it.pos, &r);
      // Members of a list keep reference class whatever refClass says, since union and
      // intersection work on references rather than values.
      err = emitRef(c, r, 0x00);
      break;
    }
    case ItemOpen:
      ops[top++] = ItemOpen;
      break;
    case ItemClose:
      while (err == 0 && top > 0 && ops[top - 1] != ItemOpen) {
        uint8_t t = ops[--top] == ItemIsect ? SSheet_tIsect : SSheet_tUnion;
        err = emit(c, &t, 1);
      }
      // An opening item is certain to be here when the loop succeeded, because scanList accepts
      // only balanced parentheses.
      top--; // the opening parenthesis
      if (err == 0) {
        uint8_t t = SSheet_tParen;
        err = emit(c, &t, 1);
      }
      break;
    default:
      // Equal precedence is taken off too, which groups from the left: "(A1,B1,C1)" joins A1 and
      // B1 first.
      while (err == 0 && top > 0 && ops[top - 1] != ItemOpen &&
             listOpPrecedence(ops[top - 1]) >= listOpPrecedence(it.kind)) {
        uint8_t t = ops[--top] == ItemIsect ? SSheet_tIsect : SSheet_tUnion;
        err = emit(c, &t, 1);
      }
      ops[top++] = it.kind;
    }
  }
  while (err == 0 && top > 0) {
    uint8_t t = ops[--top] == ItemIsect ? SSheet_tIsect : SSheet_tUnion;
    err = emit(c, &t, 1);
  }
  return err;
}

// A reference list at the position, if there is one: written, *found set.
int tryList(Compiler *c, int *found) {
  *found = 0;
  // When a list is found, the position moves past it and the caller still has to call operandDone.
  // When none is found, position and pending spacing are unchanged.
  ListItem *items = (ListItem *)Pal_Mem_malloc(MaxListItems * sizeof(ListItem));
  if (items == nullptr) return Error_OutOfMemory;
  int end = 0;
  int count = scanList(c, items, &end);
  int err = 0;
  if (count > 0) {
    *found = 1;
    // Spacing before a list's own "(" has no place in its tokens: dropped.
    if (items[0].kind == ItemOpen) c->spaces = c->breaks = 0;
    err = emitOperandSpacing(c);
    if (err == 0) err = emitList(c, items, count);
    c->pos = end;
  }
  Pal_Mem_free(items);
  return err;
}

/* ---- operands ------------------------------------------------------------------------------------ */

// Marks an operand written: the waiting signs apply, the group has an
// argument.
int operandDone(Compiler *c, State s) {
  markArgument(c);
  int err = writeSigns(c);
  setState(c, s);
  return err;
}

int compileNumber(Compiler *c) {
  const char *t = c->text;
  int p = c->pos, n = c->length, dots = 0;
  // Accepts digits with at most one point, so "1.2.3" is refused.
  while (p < n && (isDigit(t[p]) || t[p] == '.')) {
    if (t[p] == '.' && ++dots > 1) return SSheet_Err_Syntax;
    p++;
  }
  // Testing the capital is enough because the text was upper-cased. An "E" without digits after it
  // is not consumed and is left for the next step.
  if (p < n && t[p] == 'E') {
    int q = p + 1;
    if (q < n && (t[q] == '+' || t[q] == '-')) q++;
    if (q < n && isDigit(t[q])) {
      while (q < n && isDigit(t[q])) q++;
      p = q;
    }
  }
  // In "1:3" the position is left unmoved. compile sees that and goes on to read the same digits
  // as a reference.
  if (p < n && t[p] == ':') {
    c->noNumber = 1; // the digits start a row reference
    return 0;
  }
  char digits[SSheet_MaxFormulaText + 1];
  memcpy(digits, t + c->pos, (size_t)(p - c->pos));
  digits[p - c->pos] = '\0';
  double value = Pal_strtod(digits, nullptr);
  // Written as a negated comparison so that infinity fails it as well.
  if (!(value <= 1.7976931348623157e308)) return SSheet_Err_Syntax; // too large to keep
  int err = 0;
  // Folds a minus that touches the number into the value: "-5" becomes one token for -5. With a
  // space between them the minus stays a separate token. The precedence test leaves out the first
  // sign of a leading "--", which waits as an ordinary operator.
  if (c->element == Sign && c->pos > 0 && c->sidingCount > 0 &&
      c->siding[c->sidingCount - 1].precedence == PrecSign) {
    const Wagon &w = c->siding[c->sidingCount - 1];
    char before = t[c->pos - 1];
    // A minus joins a non-zero number. Signs before zero, and plus signs,
    // stay signs, so that the text prints back as typed.
    if (before == '-' && w.token == SSheet_tUminus && value != 0) {
      // Lowering the count frees nothing, so w can still be read on the next line. Its spacing
      // must be written here, since writeWagon will no longer see it.
      c->sidingCount--;
      err = emitSpacing(c, 0, w.breaks, w.spaces);
      value = -value;
    }
  }
  if (err == 0) err = emitPending(c, 0);
  if (err != 0) return err;
  c->pos = p;
  // The range is tested first so that the cast is defined. Whole numbers from 0 to 65535 take the
  // 3-byte token; 65536, 1.5 and -5 take the 9-byte one.
  if (value >= 0 && value < 65536 && value == (double)(int32_t)value) {
    uint8_t tok[3] = {SSheet_tInt};
    SSheet_write16(tok + 1, (uint32_t)value);
    err = emit(c, tok, 3);
  } else {
    uint8_t tok[9] = {SSheet_tNum};
    uint64_t bits;
    memcpy(&bits, &value, 8);
    // The bits go out low byte first, whatever the byte order of the machine.
    for (int i = 0; i < 8; i++) tok[1 + i] = (uint8_t)(bits >> (8 * i));
    err = emit(c, tok, 9);
  }
  if (err == 0) err = operandDone(c, Number);
  return err;
}

// Reads a quoted literal at the position: *start and *count bytes of its
// inside (doubled quotes kept), the position after it. 0 when unterminated.
int readQuoted(const Compiler *c, int p, int *start, int *count) {
  int q = p + 1;
  for (;;) {
    if (q >= c->length) return 0;
    if (c->text[q] == '"') {
      // A doubled quote stands for one quote inside the literal and does not end it.
      if (q + 1 < c->length && c->text[q + 1] == '"') {
        q += 2;
        continue;
      }
      break;
    }
    q++;
  }
  *start = p + 1;
  *count = q - (p + 1);
  return q + 1;
}

// The characters of a literal: 8-bit when all ASCII (*wide 0), else UTF-16
// in *units. The unit count, or -1 when out of memory.
int literalUnits(const char *s, int n, uint16_t **units, int *wide) {
  *units = nullptr;
  *wide = 0;
  for (int i = 0; i < n; i++)
    if ((uint8_t)s[i] >= 0x80) *wide = 1;
  if (!*wide) return n;
  char *copy = Ustring_strndup(s, (size_t)n);
  if (copy == nullptr) return -1;
  size_t count = Ustring_getLengthOfUtf8AsUnicode(copy);
  *units = (uint16_t *)Pal_Mem_malloc(count * sizeof(uint16_t));
  if (*units != nullptr) Ustring_copyUtf8ToUnicode(*units, copy);
  Pal_Mem_free(copy);
  // The length counts the terminator, which the result leaves out. The units belong to the caller,
  // which frees them.
  return *units == nullptr ? -1 : (int)count - 1;
}

int appendChars(SSheet_Bytecode *b, const char *s, const uint16_t *units, int count, int wide) {
  if (!wide) return append(b, (const uint8_t *)s, (uint32_t)count);
  // Reserving the whole size first means the appends in the loop find their room and cannot stop
  // halfway through the characters.
  int err = reserve(b, (uint32_t)count * 2);
  for (int i = 0; err == 0 && i < count; i++) {
    uint8_t u[2] = {(uint8_t)units[i], (uint8_t)(units[i] >> 8)};
    err = append(b, u, 2);
  }
  return err;
}

int compileString(Compiler *c) {
  int start, n;
  int next = readQuoted(c, c->pos, &start, &n);
  if (next == 0) return SSheet_Err_Syntax;
  uint16_t *units;
  int wide;
  int count = literalUnits(c->text + start, n, &units, &wide);
  if (count < 0) return Error_OutOfMemory;
  // For wide text this counts UTF-16 units, not bytes. A doubled quote counts as two, since both
  // are kept.
  if (count > 255) {
    Pal_Mem_free(units);
    return SSheet_Err_Syntax; // the count is 8 bits
  }
  int err = emitOperandSpacing(c);
  uint8_t head[3] = {SSheet_tStr, (uint8_t)count, (uint8_t)(wide ? 1 : 0)};
  if (err == 0) err = emit(c, head, 3);
  // The characters that follow are separate appends that would leave lastToken inside the string,
  // so the token's start is saved here and restored below.
  uint16_t tokenAt = c->out->lastToken;
  if (err == 0) err = appendChars(c->out, c->text + start, units, count, wide);
  c->out->lastToken = tokenAt;
  Pal_Mem_free(units);
  c->pos = next;
  if (err == 0) err = operandDone(c, String);
  return err;
}

/* ---- array constants -------------------------------------------------------------------------- */

int compileArray(Compiler *c) {
  SSheet_Bytecode *data = c->out->arrayData;
  if (data == nullptr) return SSheet_Err_Syntax;
  // The dimensions come before the values but are known only at the closing brace, so three bytes
  // are reserved. Their offset is kept because the appends may move the buffer.
  uint32_t dims = data->length;
  uint8_t reserved[3] = {0, 0, 0};
  int err = append(data, reserved, 3);
  int p = c->pos + 1, columns = 0, rows = 0, inRow = 0;
  for (; err == 0;) {
    p = skipSpaces(c, p);
    if (p >= c->length) return SSheet_Err_Syntax;
    const char *t = c->text + p;
    int flag;
    int used;
    if (*t == '"') {
      int start, n;
      int next = readQuoted(c, p, &start, &n);
      if (next == 0) return SSheet_Err_Syntax;
      uint16_t *units;
      int wide;
      int count = literalUnits(c->text + start, n, &units, &wide);
      if (count < 0) return Error_OutOfMemory;
      if (count > 0xFFFF) {
        Pal_Mem_free(units);
        return SSheet_Err_Syntax;
      }
      uint8_t head[4] = {SSheet_ArrayValue_String, (uint8_t)count, (uint8_t)(count >> 8), (uint8_t)(wide ? 1 : 0)};
      err = append(data, head, 4);
      if (err == 0) err = appendChars(data, c->text + start, units, count, wide);
      Pal_Mem_free(units);
      p = next;
    } else if (*t == '#') {
      // The array starts zeroed and takes at most 15 characters, so the literal is always
      // terminated.
      char literal[16] = {};
      int n = 0;
      while (p + n < c->length && n < 15 && t[n] != ',' && t[n] != ';' && t[n] != '}' && t[n] != ' ') {
        literal[n] = t[n];
        n++;
      }
      int code = SSheet_Error_getBoolErrCode(literal);
      // Error, boolean and number values all take 9 bytes, with the unused ones zero. Strings vary
      // in length.
      uint8_t v[9] = {SSheet_ArrayValue_Error, (uint8_t)code};
      err = append(data, v, 9);
      p += n;
    } else if ((used = SSheet_boolFromUtf8(&flag, c->names, t)) > 0) {
      uint8_t v[9] = {SSheet_ArrayValue_Bool, (uint8_t)flag};
      err = append(data, v, 9);
      p += used;
    } else if (isDigit(*t) || (*t == '.' && p + 1 < c->length && isDigit(t[1]))) {
      int q = p, dots = 0;
      while (q < c->length && (isDigit(c->text[q]) || c->text[q] == '.')) {
        if (c->text[q] == '.' && ++dots > 1) return SSheet_Err_Syntax;
        q++;
      }
      if (q < c->length && c->text[q] == 'E') {
        int e = q + 1;
        if (e < c->length && (c->text[e] == '+' || c->text[e] == '-')) e++;
        if (e < c->length && isDigit(c->text[e])) {
          while (e < c->length && isDigit(c->text[e])) e++;
          q = e;
        }
      }
      char digits[SSheet_MaxFormulaText + 1];
      memcpy(digits, t, (size_t)(q - p));
      digits[q - p] = '\0';
      double value = Pal_strtod(digits, nullptr);
      if (!(value <= 1.7976931348623157e308)) return SSheet_Err_Syntax;
      uint64_t bits;
      memcpy(&bits, &value, 8);
      uint8_t v[9] = {SSheet_ArrayValue_Number};
      for (int i = 0; i < 8; i++) v[1 + i] = (uint8_t)(bits >> (8 * i));
      err = append(data, v, 9);
      p = q;
    } else {
      return SSheet_Err_Syntax;
    }
    if (err != 0) break;
    inRow++;
    p = skipSpaces(c, p);
    char ch = p < c->length ? c->text[p] : '\0';
    if (ch == ',') {
      p++;
      continue;
    }
    if (ch != ';' && ch != '}') return SSheet_Err_Syntax;
    // The first row sets the width and later rows must match it, so "{1,2;3}" is refused.
    if (rows == 0) columns = inRow;
    else if (inRow != columns) return SSheet_Err_Syntax;
    rows++;
    inRow = 0;
    // These are the largest sizes that fit once one is subtracted: 255 in a byte and 65535 in two.
    // "{1,2;3,4}" stores 1 and 1.
    if (columns > 256 || rows > 65536) return SSheet_Err_Syntax;
    p++;
    if (ch == '}') break;
  }
  if (err != 0) return err;
  data->tokens[dims] = (uint8_t)(columns - 1);
  SSheet_write16(data->tokens + dims + 1, (uint32_t)(rows - 1));
  err = emitOperandSpacing(c);
  // The token byte depends on whether the innermost group is a call: 0x60 inside one, 0x40
  // elsewhere.
  uint8_t tok[8] = {(uint8_t)(inCall(c) ? 0x60 : 0x40), (uint8_t)(columns - 1)};
  SSheet_write16(tok + 2, (uint32_t)(rows - 1));
  if (err == 0) err = emit(c, tok, 8);
  c->pos = p;
  if (err == 0) err = operandDone(c, Array);
  return err;
}

/* ---- operators, groups ----------------------------------------------------------------------- */

int compileOperator(Compiler *c) {
  const char *t = c->text + c->pos;
  uint8_t token;
  int precedence, n = 1;
  switch (t[0]) {
  case '+': token = SSheet_tAdd, precedence = 6; break;
  case '-': token = SSheet_tSub, precedence = 6; break;
  case '*': token = SSheet_tMul, precedence = 8; break;
  case '/': token = SSheet_tDiv, precedence = 8; break;
  case '^': token = SSheet_tPower, precedence = 9; break;
  case '&': token = SSheet_tConcat, precedence = 5; break;
  case '=': token = SSheet_tEQ, precedence = 4; break;
  case '<':
    precedence = 4;
    if (c->pos + 1 < c->length && t[1] == '=') token = SSheet_tLE, n = 2;
    else if (c->pos + 1 < c->length && t[1] == '>') token = SSheet_tNE, n = 2;
    else token = SSheet_tLT;
    break;
  default: // '>'
    precedence = 4;
    if (c->pos + 1 < c->length && t[1] == '=') token = SSheet_tGE, n = 2;
    else token = SSheet_tGT;
  }
  // A reference that an operator takes is a value.
  if (c->element == Reference && c->out->length > 0) {
    uint8_t *last = c->out->tokens + c->out->lastToken;
    if (*last == SSheet_tRef || *last == SSheet_tArea || *last == SSheet_tRef3d || *last == SSheet_tArea3d)
      *last = (uint8_t)(*last + 0x20);
  }
  // Taking equal precedence off the siding groups from the left: "8-3-2" writes 8, 3, minus, 2,
  // minus. The same holds for "^", so "2^3^2" is (2^3)^2.
  while (c->sidingCount > 0 && c->siding[c->sidingCount - 1].precedence >= precedence) {
    int err = writeWagon(c, c->siding[--c->sidingCount]);
    if (err != 0) return err;
  }
  Wagon w = {token, (uint8_t)c->breaks, (uint8_t)c->spaces, 0, (int8_t)precedence};
  c->breaks = c->spaces = 0;
  c->pos += n;
  c->refClass = 0x20;
  setState(c, Operator);
  return pushWagon(c, w);
}

int compileSign(Compiler *c) {
  char ch = c->text[c->pos];
  int precedence = PrecSign;
  // The first sign of a leading "--" waits with the precedence of addition. "--2*3" writes -2, 3,
  // the product and then the outer minus, so that sign applies to the whole product.
  if (c->pos == 0 && ch == '-' && c->length > 1 && c->text[1] == '-') precedence = 6;
  Wagon w = {(uint8_t)(ch == '-' ? SSheet_tUminus : SSheet_tUplus), (uint8_t)c->breaks, (uint8_t)c->spaces, 0,
             (int8_t)precedence};
  c->breaks = c->spaces = 0;
  c->pos++;
  c->refClass = 0x20;
  setState(c, Sign);
  return pushWagon(c, w);
}

// The argument is marked before the new group is pushed, because the parenthesis or call is an
// argument of the group around it. The pending spacing travels on the marker and is written when
// the group closes.
int openGroup(Compiler *c, int kind, int function, uint8_t markerKind) {
  Wagon w = {0, (uint8_t)c->breaks, (uint8_t)c->spaces, markerKind, PrecMarker};
  c->breaks = c->spaces = 0;
  markArgument(c);
  int err = pushWagon(c, w);
  if (err == 0) err = pushGroup(c, Group{kind, function, 0, 0, -1});
  return err;
}

// Advances over the name alone. FunctionName then allows nothing but "(", which compile consumes.
// The implied format is overwritten by each call, so the function named last in the text decides
// it.
int compileFunctionName(Compiler *c, int function) {
  int index = SSheet_funcIdToNameIndex(function);
  int err = openGroup(c, function == 1 ? IfCall : Call, function, 0);
  if (err != 0) return err;
  c->pos += (int)Pal_strlen(c->names[index]);
  c->out->impliedFormat = SSheet_getFuncFormat(function);
  c->refClass = classOffset(expectedClass(function, 0));
  setState(c, FunctionName);
  return 0;
}

int compileSeparator(Compiler *c) {
  Group *g = innermost(c);
  if (g->kind == Paren) return SSheet_Err_Syntax; // "," only separates arguments and list members
  int err = 0;
  // An empty place, as in "F(,1)", still needs a token so that the argument count matches the
  // values written.
  if (!g->argPresent && c->element != Close) {
    uint8_t t = SSheet_tMissArg;
    err = emitPending(c, 0);
    if (err == 0) err = emit(c, &t, 1);
  }
  // Operators of the finished argument have to be out before a jump attribute or the next argument
  // follows.
  if (err == 0) err = flushToMarker(c);
  if (err != 0) return err;
  if (g->kind == IfCall) {
    // After the condition, the IF attribute is written with an empty jump, and its offset is
    // remembered until the target is known.
    if (g->separators == 0) {
      g->attrPos = c->out->length;
      err = emitAttr(c, SSheet_Attr_If, 0);
    } else if (g->separators == 1 && g->attrPos >= 0) {
      // The IF jump lands after the skip about to be written.
      SSheet_write16(c->out->tokens + g->attrPos + 2, (uint32_t)(c->out->length + 4 - (g->attrPos + 4)));
      g->attrPos = c->out->length;
      err = emitAttr(c, SSheet_Attr_Skip, 0);
    }
    if (err != 0) return err;
  }
  g->separators++;
  g->argPresent = 0;
  c->breaks = c->spaces = 0;
  // separators was raised above, so it is the position of the argument now starting.
  c->refClass = classOffset(expectedClass(g->function, g->separators));
  c->pos++;
  setState(c, Separator);
  return 0;
}

int closeCall(Compiler *c) {
  // A copy, because the group is popped before its fields are last used.
  Group g = c->groups[c->groupCount - 1];
  const SSheet_Signature *sig = SSheet_getSignature(g.function);
  if (sig == nullptr) return SSheet_Err_Syntax;
  if (c->element == CallOpen && sig->minArgs > 0) return SSheet_Err_Syntax;
  if (g.argPresent && sig->maxArgs == 0) return SSheet_Err_Syntax;
  int err = 0;
  // A trailing comma, as in "F(1,)", leaves a last argument that is written as missing and counted
  // as the second one.
  if (!g.argPresent && g.separators > 0 && sig->minArgs > 0) {
    uint8_t t = SSheet_tMissArg;
    err = emitPending(c, 0);
    if (err == 0) err = flushToMarker(c);
    if (err == 0) err = emit(c, &t, 1);
    if (err != 0) return err;
  }
  int count = (g.separators > 0 || g.argPresent) ? g.separators + 1 : 0;
  if (count < sig->minArgs || count > sig->maxArgs || (g.separators > 0 && g.separators >= sig->maxArgs))
    return SSheet_Err_Syntax;
  // This is the spacing before ")". The spacing before the function name is on the marker and
  // follows once the marker is popped.
  err = emitPending(c, 4);
  if (err == 0) err = flushToMarker(c);
  if (err != 0) return err;
  Wagon marker = c->siding[--c->sidingCount];
  c->groupCount--;
  err = emitSpacing(c, 0, marker.breaks, marker.spaces);
  if (err == 0 && g.function == 1) {
    err = emitAttr(c, SSheet_Attr_Skip, 3);
    // IF(A1,1,2) from an empty output has its first skip at 13-17, the final skip at 20-24 and the
    // function token at 24-28. The first skip gets 24 + 4 - 17 - 1 = 10. In IF(A1,1) attrPos still
    // names the IF attribute at 6-10; the function starts at 17 and the jump is 7.
    if (err == 0 && g.attrPos >= 0) {
      uint8_t *attr = c->out->tokens + g.attrPos;
      uint32_t attrEnd = (uint32_t)g.attrPos + 4, funcStart = c->out->length;
      // Skip: to the end of the IF token, less 1. IF (two arguments): onto
      // the function token, after the final skip.
      uint32_t data = attr[1] == SSheet_Attr_Skip ? funcStart + 4 - attrEnd - 1 : funcStart - attrEnd;
      SSheet_write16(attr + 2, data);
    }
  }
  if (err == 0 && (g.function == 74 || g.function == 221) && count == 0) {
    err = emitAttr(c, SSheet_Attr_Volatile, 0);
    c->out->isVolatile = 1;
  }
  if (err != 0) return err;
  // This function with one argument is written as an attribute in place of a function token, and
  // isBalanced counts it as taking one value and giving one.
  if (g.function == 4 && count == 1) {
    err = emitAttr(c, SSheet_Attr_Sum, 0);
  } else if (sig->minArgs == sig->maxArgs) {
    uint8_t t[3] = {SSheet_tFunc + 0x20};
    SSheet_write16(t + 1, (uint32_t)g.function);
    err = emit(c, t, 3);
  } else {
    uint8_t cls = 0x20;
    // The group was popped above, so the top of the stack is now the surrounding one. A result
    // with this flag takes the class that group expects at its current position.
    if ((sig->flags & 0x40) && c->groupCount > 0) {
      const Group &outer = c->groups[c->groupCount - 1];
      cls = classOffset(expectedClass(outer.kind == Paren ? 0 : outer.function, outer.separators));
    }
    uint8_t t[4] = {(uint8_t)(SSheet_tFuncVar + cls), (uint8_t)count};
    SSheet_write16(t + 2, (uint32_t)g.function);
    err = emit(c, t, 4);
  }
  return err;
}

int closeParen(Compiler *c) {
  if (!innermost(c)->argPresent) return SSheet_Err_Syntax; // "()" holds nothing
  int err = flushToMarker(c);
  if (err != 0) return err;
  // The marker is on top after the flush. Its spacing stood before "(" and is written with base 2,
  // while the pending spacing stood before ")" and gets base 4.
  Wagon marker = c->siding[--c->sidingCount];
  c->groupCount--;
  err = emitSpacing(c, 2, marker.breaks, marker.spaces);
  if (err == 0) err = emitPending(c, 4);
  uint8_t t = SSheet_tParen;
  if (err == 0) err = emit(c, &t, 1);
  return err;
}

int closeGroup(Compiler *c) {
  int err = innermost(c)->kind == Paren ? closeParen(c) : closeCall(c);
  if (err != 0) return err;
  c->pos++;
  // Removing the marker may uncover signs that stood before the group. In "-(1+2)" the minus is
  // written here, after the parenthesis token.
  err = writeSigns(c);
  setState(c, Close);
  return err;
}

/* ---- references to other sheets --------------------------------------------------------------- */

int sheetNameChar(char ch) {
  return isLetter(ch) || isDigit(ch) || ch == '_' || ch == '.' || (unsigned char)ch >= 0x80;
}

// A sheet name and its "!" at p: NAME! or 'NAME' ('' for a quote). The
// bytes read (0 when there is none) and the name (engine-allocated, the
// caller frees it) in *name.
int readSheetPrefix(const Compiler *c, int p, char **name, int *error) {
  *name = nullptr;
  *error = 0;
  const char *t = c->text;
  int q = p;
  // The first pass counts the name's bytes with a doubled quote as one, and the second copies
  // them. For 'IT''S'! the name IT'S has 4 bytes and the result is 8, the whole prefix.
  if (q < c->length && t[q] == '\'') {
    int start = ++q, units = 0;
    for (; q < c->length; q++) {
      if (t[q] != '\'') {
        units++;
        continue;
      }
      if (q + 1 < c->length && t[q + 1] == '\'') {
        units++, q++;
        continue;
      }
      break;
    }
    if (q >= c->length || q + 1 >= c->length || t[q + 1] != '!' || units == 0) return 0;
    char *out = (char *)Pal_Mem_malloc((size_t)units + 1);
    if (out == nullptr) {
      *error = Error_OutOfMemory;
      return 0;
    }
    int k = 0;
    for (int i = start; i < q; i++) {
      out[k++] = t[i];
      if (t[i] == '\'') i++;
    }
    out[k] = 0;
    *name = out;
    return q + 2 - p;
  }
  while (q < c->length && sheetNameChar(t[q])) q++;
  if (q == p || q >= c->length || t[q] != '!') return 0;
  *name = Ustring_strndup(t + p, (size_t)(q - p));
  if (*name == nullptr) *error = Error_OutOfMemory;
  return *name != nullptr ? q + 1 - p : 0;
}

// Makes the reference token just written one of another sheet: the sheet
// field goes in after the token byte.
int qualifyLastRef(Compiler *c, int sheet) {
  SSheet_Bytecode *b = c->out;
  uint32_t at = b->lastToken;
  uint8_t code = SSheet_getTokenCode(b->tokens[at]);
  uint8_t cls = (uint8_t)(b->tokens[at] - code);
  uint8_t target = code == SSheet_tRef      ? SSheet_tRef3d
                   : code == SSheet_tArea   ? SSheet_tArea3d
                   : code == SSheet_tRefErr ? SSheet_tRefErr3d
                                            : SSheet_tAreaErr3d;
  // Room is made before the addresses below are formed, since reserve may move the buffer.
  // lastToken stays valid, so a following operator can still raise the class.
  int err = reserve(b, 2);
  if (err != 0) return err;
  memmove(b->tokens + at + 3, b->tokens + at + 1, b->length - at - 1);
  b->tokens[at] = (uint8_t)(target + cls);
  SSheet_write16(b->tokens + at + 1, (uint32_t)sheet);
  b->length = (uint16_t)(b->length + 2);
  return 0;
}

// A reference qualified by a sheet name at the current position. *found 0
// when the text there is no sheet name; a sheet the lookup does not know
// makes the formula one this compiler does not accept.
int tryOtherSheet(Compiler *c, int *found) {
  *found = 0;
  char *name = nullptr;
  int error = 0;
  int n = readSheetPrefix(c, c->pos, &name, &error);
  if (error != 0) return error;
  if (n == 0) return 0;
  // The name is already upper-cased, even in single quotes, because SSheet_formulaToUpper spares
  // only double-quoted text. Without a lookup every sheet is unknown.
  int sheet = c->sheetLookup != nullptr ? c->sheetLookup(c->sheetData, name) : -1;
  Pal_Mem_free(name);
  if (sheet < 0 || sheet > 0xFFFF) return SSheet_Err_Syntax;
  Ref r;
  int m = readRef(c, c->pos + n, &r);
  // Once a sheet name and "!" have been read, no other reading is tried, so a missing reference is
  // an error here.
  if (m == 0) return SSheet_Err_Syntax;
  *found = 1;
  int err = emitOperandSpacing(c);
  if (err == 0) err = emitRef(c, r, c->refClass);
  if (err == 0) err = qualifyLastRef(c, sheet);
  c->pos += n + m;
  if (err == 0) err = operandDone(c, Reference);
  return err;
}

/* ---- the checks after compiling ---------------------------------------------------------------- */

// Whether every operator finds its operands and one value remains.
int isBalanced(const SSheet_Bytecode *b) {
  // Replays the tokens while counting values. For "1+2" the depth goes 1, 2 and then back to 1 at
  // the operator. Too few values for an operator, or a final depth other than 1, fails the
  // formula.
  long depth = 0;
  const uint8_t *p = b->tokens, *end = b->tokens + b->length;
  while (p < end) {
    uint8_t code = SSheet_getTokenCode(*p);
    int pops = 0, pushes = 0;
    if (code >= SSheet_tAdd && code <= SSheet_tRange) pops = 2, pushes = 1;
    else if (code >= SSheet_tUplus && code <= SSheet_tParen) pops = 1, pushes = 1;
    else if (code == SSheet_tFunc) {
      pops = SSheet_getFixedArgCount((int)SSheet_read16(p + 1));
      pushes = 1;
    } else if (code == SSheet_tFuncVar) {
      pops = p[1] & 0x7F;
      pushes = 1;
    } else if (code == SSheet_tAttr) {
      // Other attributes are spacing, jumps and marks, which neither take nor give a value.
      if (p[1] == SSheet_Attr_Sum) pops = 1, pushes = 1;
    } else if (code != SSheet_tMemArea) {
      pushes = 1;
    }
    if (pops < 0 || depth < pops) return 0;
    depth += pushes - pops;
    uint32_t size = SSheet_tokenSize(p, (uint32_t)(end - p));
    if (size == 0) return 0;
    p += size;
  }
  return depth == 1;
}

// Reads one element per turn and tries the readings in a fixed order, each guarded by allowed. The
// order matters where texts overlap: binary operators before signs, lists before plain
// parentheses, and function names and sheet names before cells.
int compile(Compiler *c) {
  int err = 0;
  setState(c, Start);
  while (err == 0 && c->pos < c->length) {
    const char *t = c->text + c->pos;
    char ch = *t;
    if (ch == ' ') {
      while (c->pos < c->length && c->text[c->pos] == ' ') {
        if (c->spaces < 255) c->spaces++;
        c->pos++;
      }
      afterSpacing(c, 0);
      continue;
    }
    if (ch == '\r' || ch == '\n') {
      while (c->pos < c->length && (c->text[c->pos] == '\r' || c->text[c->pos] == '\n')) {
        // A CR LF pair counts as one line break.
        int crlf = c->text[c->pos] == '\r' && c->pos + 1 < c->length && c->text[c->pos + 1] == '\n';
        if (c->breaks < 255) c->breaks++;
        c->pos += crlf ? 2 : 1;
      }
      afterSpacing(c, 1);
      continue;
    }
    int digitStart = (ch >= '0' && ch <= '9') || (ch == '.' && c->pos + 1 < c->length && isDigit(t[1]));
    if (digitStart && (c->allowed & Nu) && !c->noNumber) {
      int before = c->pos;
      err = compileNumber(c);
      // An unchanged position means the digits belong to a row reference, and the tests below get
      // to read them.
      if (err != 0 || c->pos != before) continue;
    }
    c->noNumber = 0;
    if (ch == '#' && (c->allowed & Re)) {
      if (c->length - c->pos < 5 || memcmp(t, "#REF!", 5) != 0) return SSheet_Err_Syntax;
      uint8_t tok[6] = {(uint8_t)(SSheet_tRefErr + c->refClass)};
      err = emitPending(c, 0);
      if (err == 0) err = emit(c, tok, 6);
      c->pos += 5;
      if (err == 0) err = operandDone(c, Reference);
      continue;
    }
    // After spacing, allowed may admit both operators and operands. The element before the spacing
    // settles which is meant, so this test must come before the one for signs.
    if ((ch == '+' || ch == '-' || ch == '*' || ch == '/' || ch == '^' || ch == '&' || ch == '=' || ch == '<' ||
         ch == '>') &&
        (c->allowed & Op) && isOperandElement(c->element)) {
      err = compileOperator(c);
      continue;
    }
    if ((ch == '+' || ch == '-') && (c->allowed & Nu)) {
      err = compileSign(c);
      continue;
    }
    // The percent is postfix and written at once, so it applies before operators still on the
    // siding: "2*5%" writes 2, 5, percent and then the product.
    if (ch == '%') {
      if (!isOperandElement(c->element)) return SSheet_Err_Syntax;
      uint8_t tok = SSheet_tPercent;
      c->breaks = c->spaces = 0;
      err = emit(c, &tok, 1);
      c->pos++;
      c->refClass = 0x20;
      setState(c, Percent);
      continue;
    }
    if (ch == '(' && (c->allowed & (Gr | Ca))) {
      if (c->element == FunctionName) {
        c->pos++;
        setState(c, CallOpen);
        continue;
      }
      int found;
      // Tried before an ordinary group because "(A1,B1)" is a union, whereas a comma inside a
      // plain parenthesis is refused by compileSeparator.
      err = tryList(c, &found);
      if (err == 0 && found) {
        err = operandDone(c, Reference);
        continue;
      }
      if (err == 0 && !(c->allowed & Gr)) return SSheet_Err_Syntax;
      if (err == 0) err = openGroup(c, Paren, 0, 2);
      c->pos++;
      setState(c, Open);
      continue;
    }
    // A sign needs its operand before any "," or ")".
    if ((ch == ',' || ch == ')') && (c->element == Sign || c->element == Operator)) return SSheet_Err_Syntax;
    if (ch == ',' && (c->allowed & Se) && c->groupCount > 0) {
      err = compileSeparator(c);
      continue;
    }
    if (ch == ')' && (c->allowed & Cl) && c->groupCount > 0) {
      err = closeGroup(c);
      continue;
    }
    if (ch == '{' && (c->allowed & Ar)) {
      err = compileArray(c);
      continue;
    }
    int function, flag, used;
    if ((c->allowed & Fn) && (function = SSheet_isFunction(t, c->names)) >= 0) {
      err = compileFunctionName(c, function);
      continue;
    }
    // A boolean word directly followed by "(" is not taken as a literal.
    if ((c->allowed & Bo) && (used = SSheet_boolFromUtf8(&flag, c->names, t)) > 0 &&
        !(c->pos + used < c->length && t[used] == '(')) {
      uint8_t tok[2] = {SSheet_tBool, (uint8_t)flag};
      err = emitOperandSpacing(c);
      if (err == 0) err = emit(c, tok, 2);
      c->pos += used;
      if (err == 0) err = operandDone(c, Boolean);
      continue;
    }
    if (ch == '"' && (c->allowed & St)) {
      err = compileString(c);
      continue;
    }
    if ((c->allowed & Re) && (ch == '\'' || sheetNameChar(ch))) {
      // This has to come before the list and cell readings, which do not accept a corner followed
      // by "!".
      int found = 0;
      err = tryOtherSheet(c, &found);
      if (err != 0 || found) continue;
    }
    if (c->allowed & Re) {
      int found;
      err = tryList(c, &found);
      if (err == 0 && found) {
        err = operandDone(c, Reference);
        continue;
      }
      Ref r;
      int n = err == 0 ? readRef(c, c->pos, &r) : 0;
      if (err == 0 && n == 0) return SSheet_Err_Syntax;
      if (err == 0) err = emitOperandSpacing(c);
      if (err == 0) err = emitRef(c, r, c->refClass);
      c->pos += n;
      if (err == 0) err = operandDone(c, Reference);
      continue;
    }
    return SSheet_Err_Syntax;
  }
  if (err != 0) return err;
  // A trailing operator or sign has no operand, and an open group has no ")".
  if (c->element == Operator || c->element == Sign || c->groupCount > 0) return SSheet_Err_Syntax;
  while (err == 0 && c->sidingCount > 0) err = writeWagon(c, c->siding[--c->sidingCount]);
  if (err == 0 && !isBalanced(c->out)) err = SSheet_Err_Syntax;
  return err;
}

} // namespace

// Replaces *text with an upper-cased copy and frees the old one. It returns 0 only when memory
// runs out, and then *text is untouched and still belongs to the caller.
int SSheet_formulaToUpper(char **text) {
  if (text == nullptr || *text == nullptr) return 1;
  size_t n = Pal_strlen(*text);
  // Upper-casing within the 2-byte range keeps every character's length,
  // but invalid sequences widen to U+FFFD: room for three bytes each.
  char *out = (char *)Pal_Mem_malloc(n * 3 + 1);
  if (out == nullptr) return 0;
  const char *p = *text, *end = *text + n;
  char *q = out;
  int quoted = 0;
  while (p < end) {
    uint32_t cp;
    const char *next = Ustring_getUtf32FromUtf8(p, &cp);
    // A doubled quote flips this twice, so the text stays inside its literal.
    if (cp == '"') quoted = !quoted;
    if (!quoted && cp < 0x180) cp = Pal_toupper(cp);
    // An undecodable sequence of several bytes is copied as it stood. A single bad byte is written
    // as U+FFFD, which is what needs the extra room.
    if (next - p == 1 || cp != 0xFFFD) {
      q = Ustring_putUtf8(q, cp);
    } else {
      memcpy(q, p, (size_t)(next - p));
      q += next - p;
    }
    p = next;
  }
  *q = '\0';
  Pal_Mem_free(*text);
  *text = out;
  return 1;
}

// Gives the function id, or -1. The text must be upper-cased like the names. Requiring "("
// directly after the name keeps SUM from matching at the start of "SUMIF(".
int SSheet_isFunction(const char *text, const char *const *names) {
  if (text == nullptr || names == nullptr) return -1;
  for (int i = 0; i < SSheet_NameCount; i++) {
    const char *name = names[i];
    if (name == nullptr || name[0] == 0) continue;
    // The name, then "(": compared byte by byte, most names part at the first.
    size_t n = 0;
    while (name[n] != 0 && text[n] == name[n]) n++;
    if (name[n] == 0 && text[n] == '(') return SSheet_nameIndexToFuncId(i);
  }
  return -1;
}

// Without a lookup, a formula that refers to another sheet is refused.
int SSheet_convertFormulaToBytecode(const SSheet_FormulaText *source, SSheet_Bytecode *output) {
  return SSheet_convertFormulaWithSheets(source, nullptr, nullptr, output);
}

// Converts a private upper-cased copy of the source, so the caller's text is not changed. If
// compiling fails, the output's tokens are freed and its sizes zeroed; the earlier returns leave
// the output untouched.
int SSheet_convertFormulaWithSheets(const SSheet_FormulaText *source, SSheet_SheetLookup lookup, void *data,
                                    SSheet_Bytecode *output) {
  if (source == nullptr || output == nullptr || source->context == nullptr) return Error_MissingArgument;
  SSheet_Language *language = SSheet_getLanguage(source->context);
  if (language == nullptr || language->names[0] == nullptr) return Error_BadArgument;
  if (source->text == nullptr || source->length < 0) return Error_MissingArgument;
  if (source->length > SSheet_MaxFormulaText) return SSheet_Err_Syntax;
  char *text = Ustring_strndup(source->text, (size_t)source->length);
  if (text == nullptr) return Error_OutOfMemory;
  if (!SSheet_formulaToUpper(&text)) {
    Pal_Mem_free(text);
    return Error_OutOfMemory;
  }
  Compiler c = {};
  c.text = text;
  // Measured again because upper-casing can lengthen invalid text. The limit is checked a second
  // time below, since compileNumber copies digits into a buffer of that size.
  c.length = (int)Pal_strlen(text);
  c.out = output;
  c.names = language->names;
  // A reference outside every function and operator is taken as a value.
  c.refClass = 0x20;
  c.columnOffset = source->columnOffset;
  c.rowOffset = source->rowOffset;
  c.sheetLookup = lookup;
  c.sheetData = data;
  int err = c.length > SSheet_MaxFormulaText ? SSheet_Err_Syntax : compile(&c);
  Pal_Mem_free(c.siding);
  Pal_Mem_free(c.groups);
  Pal_Mem_free(text);
  if (err != 0) {
    Pal_Mem_free(output->tokens);
    output->tokens = nullptr;
    output->length = 0;
    output->capacity = 0;
    output->lastToken = 0;
  }
  return err;
}
