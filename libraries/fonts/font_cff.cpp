// CFF font sets and Type 2 charstrings.
#include "libraries/fonts/font_cff.h"

#include <string.h>

#include "libraries/fonts/font_forge.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/pdf_glyph_names.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

/* ---- charstrings ---------------------------------------------------------------------------- */

enum { StackSize = 48, MaxSubrDepth = 10 };

// The state of one charstring run, shared by nested subroutine calls: operands, stem count and pen
// carry over from caller to callee and back. x and y are the pen in untransformed glyph units,
// while lastX, lastY and minX are in the transformed units handed to the outline.
struct T2 {
  int32_t stack[StackSize];
  int32_t transient[32];
  int count;
  Font_Outline *outline;
  const CFF_FontDictInfo *info;
  int depth;
  int32_t x, y;
  int32_t minX;
  int32_t width;
  bool widthTaken;
  int stems;
  int32_t lastX, lastY;
  bool composite;
  uint32_t budget; // operators left: subroutine calls cannot make a glyph endless
};

// Keeps coordinates within plus or minus 0x3FFFFFFF, so that the difference of two clamped values,
// at most 0x7FFFFFFE, still fits an int32_t. emit relies on this when it subtracts neighbouring
// points.
int32_t clampCoord(int64_t v) {
  if (v > 0x3FFFFFFF) return 0x3FFFFFFF;
  if (v < -0x3FFFFFFF) return -0x3FFFFFFF;
  return (int32_t)v;
}

// Maps a glyph point through the font matrix, with x' = x*m[0] + y*m[2] + m[4] and y' built the
// same way from the odd entries. Results are cut toward zero: x = 3 with m[0] = 0.5 and no other
// terms gives 1. An identity matrix skips the floating-point work.
void transform(const T2 *s, int32_t x, int32_t y, int32_t *X, int32_t *Y) {
  if (s->info->identity) {
    *X = x;
    *Y = y;
    return;
  }
  const double *m = s->info->matrix;
  *X = clampCoord((int64_t)(x * m[0] + y * m[2] + m[4]));
  *Y = clampCoord((int64_t)(x * m[1] + y * m[3] + m[5]));
}

// Takes absolute points in glyph units (three for a curve, otherwise one), transforms them and
// passes the outline relative steps. Subtracting transformed absolute positions keeps rounding
// from adding up: with a scale of 0.5, three steps of 1 land on 0, 1 and 1, so the deltas are 0, 1
// and 0.
int emit(T2 *s, int cmd, const int32_t *pts) {
  int32_t X[3], Y[3];
  int n = cmd == Font_Outline_Cmd_Curve ? 3 : 1;
  for (int i = 0; i < n; i++) {
    transform(s, pts[2 * i], pts[2 * i + 1], &X[i], &Y[i]);
    // Control points count toward minX as well as end points, so the bearing derived from it can
    // lie left of the drawn curve.
    if (X[i] < s->minX) s->minX = X[i];
  }
  int error;
  if (cmd == Font_Outline_Cmd_Move) error = Font_Outline_Bezier_rMoveTo(s->outline, X[0] - s->lastX, Y[0] - s->lastY);
  else if (cmd == Font_Outline_Cmd_Line)
    error = Font_Outline_Bezier_rLineTo(s->outline, X[0] - s->lastX, Y[0] - s->lastY);
  else
    error = Font_Outline_Bezier_rCurveTo(s->outline, X[0] - s->lastX, Y[0] - s->lastY, X[1] - X[0],
                                         Y[1] - Y[0], X[2] - X[1], Y[2] - Y[1]);
  s->lastX = X[n - 1];
  s->lastY = Y[n - 1];
  return error;
}

// Steps are added to the untransformed pen in 64 bits and clamped before being stored, so a run of
// huge operands cannot overflow it. The pen advances even when emit then fails; run stops at that
// error.
int moveBy(T2 *s, int32_t dx, int32_t dy) {
  s->x = clampCoord((int64_t)s->x + dx);
  s->y = clampCoord((int64_t)s->y + dy);
  int32_t p[2] = {s->x, s->y};
  return emit(s, Font_Outline_Cmd_Move, p);
}
int lineBy(T2 *s, int32_t dx, int32_t dy) {
  s->x = clampCoord((int64_t)s->x + dx);
  s->y = clampCoord((int64_t)s->y + dy);
  int32_t p[2] = {s->x, s->y};
  return emit(s, Font_Outline_Cmd_Line, p);
}
// The three pairs are chained: each is relative to the point before it, not to the pen. From pen
// (0,0), the deltas 10,0 10,5 0,10 give the points (10,0), (20,5) and (20,15), and the last one
// becomes the new pen.
int curveBy(T2 *s, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3) {
  int32_t p[6];
  p[0] = clampCoord((int64_t)s->x + dx1);
  p[1] = clampCoord((int64_t)s->y + dy1);
  p[2] = clampCoord((int64_t)p[0] + dx2);
  p[3] = clampCoord((int64_t)p[1] + dy2);
  p[4] = clampCoord((int64_t)p[2] + dx3);
  p[5] = clampCoord((int64_t)p[3] + dy3);
  s->x = p[4];
  s->y = p[5];
  return emit(s, Font_Outline_Cmd_Curve, p);
}

// The first stack-clearing operator with one operand more than it needs
// carries the width.
void takeWidth(T2 *s, bool extra) {
  // The flag is set even when there is no extra operand, so a later operator cannot be mistaken
  // for the width carrier. With nominalWidthX 500 and the stack 20, 100, 0 before an rmoveto, the
  // width becomes 520 and 100, 0 remain. Callers pass extra as true only with at least one operand
  // on the stack, which keeps count - 1 from going negative.
  if (s->widthTaken) return;
  s->widthTaken = true;
  if (!extra) return;
  s->width = (int32_t)((int64_t)s->info->nominalWidthX + s->stack[0]);
  memmove(s->stack, s->stack + 1, (size_t)(s->count - 1) * sizeof s->stack[0]);
  s->count--;
}

// The offset added to a subroutine operand, chosen by the size of the set, so that small signed
// operands cover the whole set. In a set of 200 the bias is 107: operand -107 calls subroutine 0
// and operand 92 calls subroutine 199.
int32_t bias(int count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// Alternating curves of vhcurveto (vertical first) and hvcurveto.
int alternatingCurves(T2 *s, bool vertical) {
  // Each curve uses four operands and swaps between a vertical and a horizontal start. One operand
  // left over at the end (n % 4 == 1) is the normally zero last delta of the final curve. With n =
  // 9 the curve at i = 4 is the last, since 8 >= 8, and takes a[8]; the one at i = 0 gets 0.
  int n = s->count;
  if (n < 4 || (n % 4 != 0 && n % 4 != 1)) return Error_CFF_Operands;
  int32_t *a = s->stack;
  int i = 0, error = 0;
  while (error == 0 && i + 4 <= n) {
    bool last = i + 4 >= n - 1;
    int32_t extra = last && n % 4 == 1 ? a[n - 1] : 0;
    if (vertical) error = curveBy(s, 0, a[i], a[i + 1], a[i + 2], a[i + 3], extra);
    else error = curveBy(s, a[i], 0, a[i + 1], a[i + 2], extra, a[i + 3]);
    vertical = !vertical;
    i += 4;
  }
  s->count = 0;
  return error;
}

// Interprets one charstring or subroutine body and calls itself for subroutines. It returns 0 when
// the bytes run out, -1 when a return operator ends a subroutine, and otherwise an error code. The
// -1 is a signal between nesting levels, which the calling level turns back into 0.
int run(T2 *s, const uint8_t *b, size_t n) {
  size_t pos = 0;
  int32_t *st = s->stack;
  while (pos < n) {
    uint8_t v = b[pos++];
    // Byte 28 and bytes from 32 up are operands. One byte covers -107 to 107 (byte 139 is 0) and
    // two bytes go on from there: 247,0 is 108 and 250,255 is 1131, while 251,0 is -108 and
    // 254,255 is -1131.
    if (v >= 32 || v == 28) {
      int32_t num;
      if (v == 28) {
        if (n - pos < 2) return Error_CFF_BadCharstring;
        num = (int16_t)(b[pos] << 8 | b[pos + 1]);
        pos += 2;
      } else if (v <= 246) num = v - 139;
      else if (v <= 250) {
        if (pos >= n) return Error_CFF_BadCharstring;
        num = (v - 247) * 256 + b[pos++] + 108;
      } else if (v <= 254) {
        if (pos >= n) return Error_CFF_BadCharstring;
        num = -(v - 251) * 256 - b[pos++] - 108;
      } else {
        // Four bytes hold a 16.16 fixed-point number. The stack holds integers, so the low two
        // bytes are skipped and the fraction is lost; all four must still be consumed to stay in
        // step.
        if (n - pos < 4) return Error_CFF_BadCharstring;
        num = (int16_t)(b[pos] << 8 | b[pos + 1]); // the integer part of 16.16
        pos += 4;
      }
      if (s->count >= StackSize) return Error_CFF_BadCharstring;
      st[s->count++] = num;
      continue;
    }
    int error = 0;
    // c is the operand count before takeWidth may remove one, so cases that call takeWidth must
    // use s->count afterwards, while the others can keep using c.
    int c = s->count;
    // Counts operators, not operands, across all nesting levels of the glyph. The depth limit
    // alone would not bound the work: ten levels that each call the next ten times would reach 10
    // to the power 10 calls.
    if (s->budget == 0) return Error_CFF_Subr;
    s->budget--;
    switch (v) {
    // Stem hints come in pairs, so an odd count means that a width leads them. The hint positions
    // are dropped; the running total is kept because the mask operators below need it to find
    // their length.
    case 1:
    case 3:
    case 18:
    case 23:
      takeWidth(s, s->count % 2 == 1);
      s->stems += s->count / 2;
      s->count = 0;
      break;
    // Operands still waiting here are stems given without an operator of their own and must be
    // counted before the mask is measured. The mask follows in the byte stream with one bit per
    // stem, rounded up, so 9 stems take 2 bytes. Skipping too few would run mask bytes as
    // operators.
    case 19:
    case 20: {
      takeWidth(s, s->count % 2 == 1);
      s->stems += s->count / 2;
      s->count = 0;
      size_t skip = ((size_t)s->stems + 7) / 8;
      if (skip > n - pos) return Error_CFF_BadCharstring;
      pos += skip;
      break;
    }
    // The delta is read from the top of the stack, below which a third operand can only be the
    // width on the first such operator.
    case 21:
      takeWidth(s, c > 2);
      if (s->count < 2) return Error_CFF_Operands;
      error = moveBy(s, st[s->count - 2], st[s->count - 1]);
      s->count = 0;
      break;
    case 22:
    case 4:
      takeWidth(s, c > 1);
      if (s->count < 1) return Error_CFF_Operands;
      error = v == 22 ? moveBy(s, st[s->count - 1], 0) : moveBy(s, 0, st[s->count - 1]);
      s->count = 0;
      break;
    case 5:
      if (c < 2 || c % 2) return Error_CFF_Operands;
      for (int i = 0; error == 0 && i < c; i += 2) error = lineBy(s, st[i], st[i + 1]);
      s->count = 0;
      break;
    // Each operand is one line, alternating between horizontal and vertical; operator 6 starts
    // horizontally. With 6 the operands 10, 20, 30 draw 10 in x, 20 in y and then 30 in x.
    case 6:
    case 7: {
      if (c < 1) return Error_CFF_Operands;
      bool horizontal = v == 6;
      for (int i = 0; error == 0 && i < c; i++, horizontal = !horizontal)
        error = horizontal ? lineBy(s, st[i], 0) : lineBy(s, 0, st[i]);
      s->count = 0;
      break;
    }
    case 8:
      if (c < 6 || c % 6) return Error_CFF_Operands;
      for (int i = 0; error == 0 && i < c; i += 6)
        error = curveBy(s, st[i], st[i + 1], st[i + 2], st[i + 3], st[i + 4], st[i + 5]);
      s->count = 0;
      break;
    // Curves followed by one line: the last two operands are held back for the line. With 14
    // operands the curves start at 0 and 6 and the line uses 12 and 13.
    case 24:
      if (c < 8 || c % 6 != 2) return Error_CFF_Operands;
      for (int i = 0; error == 0 && i + 6 <= c - 2; i += 6)
        error = curveBy(s, st[i], st[i + 1], st[i + 2], st[i + 3], st[i + 4], st[i + 5]);
      if (error == 0) error = lineBy(s, st[c - 2], st[c - 1]);
      s->count = 0;
      break;
    // Lines followed by one curve: the last six operands are held back. With 10 operands there are
    // lines at 0 and 2, and the curve starts at 4.
    case 25:
      if (c < 8 || c % 2) return Error_CFF_Operands;
      for (int i = 0; error == 0 && i < c - 6; i += 2) error = lineBy(s, st[i], st[i + 1]);
      if (error == 0)
        error = curveBy(s, st[c - 6], st[c - 5], st[c - 4], st[c - 3], st[c - 2], st[c - 1]);
      s->count = 0;
      break;
    // Curves that start and end vertically (26) or horizontally (27). An odd operand in front is
    // the sideways delta at the start of the first curve; first is zeroed after that curve, so the
    // following ones start straight.
    case 26:
    case 27: {
      if (c < 4 || (c % 4 != 0 && c % 4 != 1)) return Error_CFF_Operands;
      int i = 0;
      int32_t first = 0;
      if (c % 4 == 1) first = st[i++];
      for (; error == 0 && i + 4 <= c; i += 4) {
        if (v == 26) error = curveBy(s, first, st[i], st[i + 1], st[i + 2], 0, st[i + 3]);
        else error = curveBy(s, st[i], first, st[i + 1], st[i + 2], st[i + 3], 0);
        first = 0;
      }
      s->count = 0;
      break;
    }
    case 30:
    case 31: error = alternatingCurves(s, v == 30); break;
    // Calls a local (10) or global (29) subroutine. Only the index is popped, so operands below it
    // remain for the callee, and whatever the callee leaves stays for the caller. A missing set
    // uses bias 107 merely to form k and is then refused by the null test.
    case 10:
    case 29: {
      if (c < 1) return Error_CFF_Operands;
      const CFF_Subrs *set = v == 10 ? &s->info->local : s->info->global;
      int64_t k = (int64_t)st[--s->count] + (set ? bias(set->count) : 107);
      if (set == nullptr || k < 0 || k >= set->count) return Error_CFF_Subr;
      if (s->depth >= MaxSubrDepth) return Error_CFF_Subr;
      s->depth++;
      error = run(s, set->subrs[k].bytes, set->subrs[k].length);
      // A subroutine may end with a return (-1) or by running out of bytes (0); both resume the
      // caller just after the call.
      if (error == -1) error = 0;
      s->depth--;
      break;
    }
    case 11:
      if (s->depth == 0) return Error_CFF_Return;
      return -1;
    // Four operands besides an optional width describe an accented glyph: dx, dy, base code and
    // accent code. The codes go through std2unicode, so the outline refers to its parts by
    // character. If a code or offset is out of range, the composite is left out and no error
    // results.
    case 14:
      takeWidth(s, c == 1 || c == 5);
      if (s->count == 4) {
        int32_t bchar = st[2], achar = st[3];
        if (bchar >= 0 && bchar <= 255 && achar >= 0 && achar <= 255 && st[0] >= -32768 &&
            st[0] <= 32767 && st[1] >= -32768 && st[1] <= 32767) {
          error = Font_Outline_Bezier_defineComposite(s->outline, std2unicode[bchar], std2unicode[achar],
                                                      st[0], st[1]);
          s->composite = true;
        }
      }
      s->count = 0;
      break;
    case 12: {
      if (pos >= n) return Error_CFF_BadCharstring;
      uint8_t w = b[pos++];
      // top points one past the last operand as it was on entry, so top[-1] is the last one and
      // stays so after s->count is lowered. Each case must check c before reading below top.
      int32_t *top = st + c;
      switch (w) {
      case 0: break;
      case 3:
      case 4:
        if (c < 2) return Error_CFF_Operands;
        top[-2] = w == 3 ? (top[-2] && top[-1]) : (top[-2] || top[-1]);
        s->count--;
        break;
      case 5:
        if (c < 1) return Error_CFF_Operands;
        top[-1] = top[-1] == 0;
        break;
      case 9:
      case 14:
        if (c < 1) return Error_CFF_Operands;
        // Negating INT32_MIN does not fit an int32_t, so both abs and neg replace it with the
        // largest positive value.
        if (top[-1] == INT32_MIN) top[-1] = INT32_MAX;
        else top[-1] = w == 9 ? (top[-1] < 0 ? -top[-1] : top[-1]) : -top[-1];
        break;
      // Add, subtract, multiply and divide run in 64 bits, where even the product of two int32_t
      // values fits, and are clamped afterwards. Division works on integers, so 7 / 2 gives 3.
      case 10:
      case 11:
      case 24:
      case 12: {
        if (c < 2) return Error_CFF_Operands;
        int64_t a = top[-2], bb = top[-1], r;
        if (w == 10) r = a + bb;
        else if (w == 11) r = a - bb;
        else if (w == 24) r = a * bb;
        else r = bb == 0 ? 0 : a / bb; // a zero divisor gives 0
        top[-2] = clampCoord(r);
        s->count--;
        break;
      }
      case 15:
        if (c < 2) return Error_CFF_Operands;
        top[-2] = top[-2] == top[-1];
        s->count--;
        break;
      case 18:
        if (c < 1) return Error_CFF_Operands;
        s->count--;
        break;
      case 20:
        if (c < 2) return Error_CFF_Operands;
        if (top[-1] < 0 || top[-1] > 31) return Error_CFF_Transient;
        s->transient[top[-1]] = top[-2];
        s->count -= 2;
        break;
      // Slots that were not written read as 0, because the whole state is zeroed at the start of a
      // glyph. The slots are shared by the glyph's subroutines.
      case 21:
        if (c < 1) return Error_CFF_Operands;
        if (top[-1] < 0 || top[-1] > 31) return Error_CFF_Transient;
        top[-1] = s->transient[top[-1]];
        break;
      // Chooses between the two lower operands by comparing the two upper ones: 10, 20, 3, 5
      // leaves 10 and 10, 20, 5, 3 leaves 20. The first choice already sits in the slot that
      // becomes the new top, so only the second has to be copied.
      case 22:
        if (c < 4) return Error_CFF_Operands;
        if (top[-2] > top[-1]) top[-4] = top[-3];
        s->count -= 3;
        break;
      // The random operator pushes a constant 1, so interpreting the same charstring again gives
      // the same outline.
      case 23:
        if (c >= StackSize) return Error_CFF_StackOverflow;
        st[s->count++] = 1;
        break;
      case 26:
        if (c < 1) return Error_CFF_Operands;
        break;
      case 27:
        if (c < 1) return Error_CFF_Operands;
        if (c >= StackSize) return Error_CFF_StackOverflow;
        st[s->count] = st[s->count - 1];
        s->count++;
        break;
      case 28: {
        if (c < 2) return Error_CFF_Operands;
        int32_t t = top[-1];
        top[-1] = top[-2];
        top[-2] = t;
        break;
      }
      // Replaces the index on top by a copy of the operand that many places below it: 7, 8, 9, 1
      // becomes 7, 8, 9, 8. A negative index copies the nearest operand (9 here), and an index
      // that is too large is cut to the bottom of the stack.
      case 29: {
        if (c < 2) return Error_CFF_Operands;
        int32_t i = top[-1];
        if (i < 0) i = 0;
        if (i > c - 2) i = c - 2;
        top[-1] = top[-2 - i];
        break;
      }
      // Rotates the count operands below the two arguments by j places toward the top. 1, 2, 3
      // with count 3 and j = 1 becomes 3, 1, 2; with j = -1 the shift becomes 2 and the result is
      // 2, 3, 1. The double modulo keeps the shift non-negative, as C++ remainders follow the sign
      // of j.
      case 30: {
        if (c < 2) return Error_CFF_Operands;
        int32_t count = top[-2], j = top[-1];
        if (count < 0) return Error_CFF_Roll;
        if (count > c - 2) return Error_CFF_Operands;
        s->count -= 2;
        if (count > 0) {
          int32_t *base = st + s->count - count, tmp[StackSize];
          int32_t shift = (int32_t)(((int64_t)j % count + count) % count);
          for (int32_t i = 0; i < count; i++) tmp[(i + shift) % count] = base[i];
          memcpy(base, tmp, (size_t)count * sizeof *tmp);
        }
        break;
      }
      case 34: // hflex
        if (c != 7) return Error_CFF_Operands;
        {
          // The starting height is saved because the second curve must come back to it: once the
          // first curve has moved the pen by st[2], y0 - s->y is the delta that undoes it.
          int32_t y0 = s->y;
          error = curveBy(s, st[0], 0, st[1], st[2], st[3], 0);
          if (error == 0) error = curveBy(s, st[4], 0, st[5], y0 - s->y, st[6], 0);
        }
        s->count = 0;
        break;
      case 35: // flex
        if (c != 13) return Error_CFF_Operands;
        error = curveBy(s, st[0], st[1], st[2], st[3], st[4], st[5]);
        if (error == 0) error = curveBy(s, st[6], st[7], st[8], st[9], st[10], st[11]);
        s->count = 0;
        break;
      case 36: // hflex1
        if (c != 9) return Error_CFF_Operands;
        {
          // The final delta brings the pen back to the starting height. It is measured from the
          // second control point of the second curve, which lies st[7] above the pen, and uses the
          // same clamping as curveBy.
          int32_t y0 = s->y;
          error = curveBy(s, st[0], st[1], st[2], st[3], st[4], 0);
          if (error == 0) error = curveBy(s, st[5], 0, st[6], st[7], st[8], y0 - clampCoord((int64_t)s->y + st[7]));
        }
        s->count = 0;
        break;
      case 37: // flex1
        if (c != 11) return Error_CFF_Operands;
        {
          // The last operand is a single coordinate, and the sum of the first five deltas decides
          // which one. With sums 100 and 5 the flex is horizontal, so st[10] is the last x step
          // and y returns to y0. When both sums are equal in size, st[10] is the y step and x
          // returns to x0.
          int64_t dx = 0, dy = 0;
          for (int i = 0; i < 10; i += 2) {
            dx += st[i];
            dy += st[i + 1];
          }
          int32_t x0 = s->x, y0 = s->y;
          error = curveBy(s, st[0], st[1], st[2], st[3], st[4], st[5]);
          if (error == 0) {
            int32_t x1 = clampCoord((int64_t)s->x + st[6] + st[8]), y1 = clampCoord((int64_t)s->y + st[7] + st[9]);
            bool horizontal = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
            int32_t ex = horizontal ? st[10] : x0 - x1, ey = horizontal ? y0 - y1 : st[10];
            error = curveBy(s, st[6], st[7], st[8], st[9], ex, ey);
          }
        }
        s->count = 0;
        break;
      default: return Error_CFF_BadCharstring;
      }
      break;
    }
    default: return Error_CFF_BadCharstring;
    }
    if (error) return error;
  }
  return 0;
}

} // namespace

// Runs one charstring into the given outline. Bearing and width are written only on success, and
// the outline stays the caller's in either case, possibly holding part of a glyph after an error.
// The width remains defaultWidthX unless the charstring carries its own.
int CFF_Charstring_interpret(Font_Outline *outline, const uint8_t *bytes, size_t length,
                             const CFF_FontDictInfo *info, int32_t *leftSideBearing, int32_t *width) {
  T2 *s = (T2 *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->outline = outline;
  s->info = info;
  // INT32_MAX marks that no point has been emitted yet. Clamped identity coordinates and
  // transformed ones both stay below it, so it cannot be confused with a real bearing.
  s->minX = INT32_MAX;
  s->width = info->defaultWidthX;
  s->budget = 1u << 16;
  int error = run(s, bytes, length);
  if (error == -1) error = Error_CFF_Return;
  if (error == 0) {
    // A glyph without points (or a composite) has bearing 0.
    *leftSideBearing = s->minX == INT32_MAX || s->composite ? 0 : s->minX;
    *width = s->width;
  }
  Pal_Mem_free(s);
  return error;
}

/* ---- INDEXes and DICTs ---------------------------------------------------------------------- */

namespace {

// Reads a big-endian number of up to four bytes without any bounds check; callers must have
// checked the range first.
uint32_t readN(const uint8_t *p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | p[i];
  return v;
}

} // namespace

int CFF_Index_initialise(CFF_Index *x, const uint8_t *data, size_t start, size_t limit) {
  *x = CFF_Index{data, start, limit, -1, 0, 0, 0, start + 2};
  return 0;
}

// Reads a two-byte count, the offset size and count + 1 offsets, and finds where the data ends.
// Stored offsets start at 1, so base is the byte before the data: with start 10, count 2 and
// one-byte offsets, the table is at 13 to 15, base is 15 and offset 1 means byte 16.
int CFF_Index_process(CFF_Index *x) {
  const uint8_t *d = x->data;
  size_t start = x->start, limit = x->limit;
  x->offSize = -1;
  x->count = 0;
  x->end = start + 2;
  if (start + 1 >= limit) return Error_CFF_IndexBounds;
  x->count = readN(d + start, 2);
  // An empty INDEX is just its two count bytes, with no offset size or table. end is already start
  // + 2 and offSize stays -1, which marks the INDEX as having no elements.
  if (x->count == 0) return 0;
  if (start + 2 >= limit) return Error_CFF_IndexCount;
  x->offSize = d[start + 2];
  if (x->offSize < 1 || x->offSize > 4) return Error_CFF_IndexOffSize;
  x->offsets = start + 3;
  size_t table = (size_t)x->offSize * (x->count + 1);
  if (table > limit - x->offsets) return Error_CFF_IndexBounds;
  x->base = start + 2 + table;
  // The last offset gives the end of the data. Only this one is checked here; the others are
  // checked when CFF_Index_index reads an element.
  uint32_t last = readN(d + x->offsets + (size_t)x->offSize * x->count, x->offSize);
  if (last > limit - x->base) return Error_CFF_IndexBounds;
  x->end = x->base + last;
  return 0;
}

uint32_t CFF_Index_count(const CFF_Index *x) { return x->offSize < 0 ? 0 : x->count; }

// The position just after the INDEX, which is how CFF_create finds the next of its consecutive
// INDEXes.
size_t CFF_Index_end(const CFF_Index *x) { return x->end; }

// Gives element i as the half-open range start to end within the data. Reading offset i + 1 is
// valid for the last element because the table has one more offset than there are elements. An
// empty or reversed element is an error, which CFF_interpret takes as a missing glyph.
int CFF_Index_index(const CFF_Index *x, uint32_t i, size_t *start, size_t *end) {
  if (x->offSize < 0 || i >= x->count) return Error_CFF_IndexElement;
  uint32_t a = readN(x->data + x->offsets + (size_t)i * x->offSize, x->offSize);
  uint32_t b = readN(x->data + x->offsets + (size_t)(i + 1) * x->offSize, x->offSize);
  *start = x->base + a;
  *end = x->base + b;
  if (a < 1 || *start >= *end || *end > x->end) return Error_CFF_IndexRange;
  return 0;
}

namespace {

// An INDEX at start of a program of length bytes, processed.
int indexAt(const uint8_t *data, size_t length, size_t start, CFF_Index *x) {
  CFF_Index_initialise(x, data, start, length);
  return CFF_Index_process(x);
}

typedef CFF_DictOperand Operand;
typedef CFF_DictOperands Dict;

} // namespace

int CFF_Dict_initialise(CFF_Dict *dict, const uint8_t *data, size_t start, size_t end, CFF_Dict_Handler handler,
                        void *record) {
  *dict = CFF_Dict{data, start, end, handler, record};
  return 0;
}

// Operands pile up until an operator arrives, which gets them all and clears them. The bytes 248,
// 24, 20 give (248 - 247) * 256 + 24 + 108 = 388 and then operator 20 with that one operand.
// Operands with no operator after them are ignored, and an error from the handler stops the parse.
int CFF_Dict_process(CFF_Dict *dictRecord) {
  const uint8_t *d = dictRecord->data;
  size_t start = dictRecord->start, end = dictRecord->end;
  void *record = dictRecord->record;
  CFF_Dict_Handler handler = dictRecord->handler;
  Dict dict = {};
  size_t pos = start;
  while (pos < end) {
    uint8_t b = d[pos++];
    Operand o = {0, 0, 0};
    if (b >= 32 && b <= 246) o.i = b - 139;
    else if (b >= 247 && b <= 250) {
      if (pos >= end) return Error_CFF_DictData;
      o.i = (b - 247) * 256 + d[pos++] + 108;
    } else if (b >= 251 && b <= 254) {
      if (pos >= end) return Error_CFF_DictData;
      o.i = -(b - 251) * 256 - d[pos++] - 108;
    } else if (b == 28) {
      if (end - pos < 2) return Error_CFF_DictData;
      o.i = (int16_t)readN(d + pos, 2);
      pos += 2;
    } else if (b == 29) {
      if (end - pos < 4) return Error_CFF_DictData;
      o.i = (int32_t)readN(d + pos, 4);
      pos += 4;
    } else if (b == 30) {
      size_t used = 0;
      int e = CFF_readReal(d + pos, end - pos, &o.r, &used);
      if (e) return e;
      o.real = 1;
      pos += used;
    } else {
      int op = b;
      if (b == 12) {
        if (pos >= end) return Error_CFF_DictData;
        // Two-byte operators are moved to 0x100 and up so that they cannot collide with one-byte
        // ones in the handlers' switches.
        op = 0x100 + d[pos++];
      }
      int e = handler(record, op, &dict);
      if (e) return e;
      dict.count = 0;
      continue;
    }
    if (dict.count >= 48) return Error_CFF_DictOperands;
    dict.ops[dict.count++] = o;
  }
  return 0;
}

namespace {

int dictParse(const uint8_t *d, size_t start, size_t end, void *record, CFF_Dict_Handler handler) {
  CFF_Dict dict;
  CFF_Dict_initialise(&dict, d, start, end, handler, record);
  return CFF_Dict_process(&dict);
}

// Accepts exactly one operand and only an integer one, leaving *v alone otherwise. Offsets and
// widths go through here, so a real number in their place fails the DICT.
bool oneInt(const Dict *dict, int32_t *v) {
  if (dict->count != 1 || dict->ops[0].real) return false;
  *v = dict->ops[0].i;
  return true;
}

double value(const Operand &o) { return o.real ? o.r : o.i; }

} // namespace

struct CFF_TopFields {
  // The flags tell an absent operator from a stored 0, which matters because charset and encoding
  // offsets 0, 1 (and 2 for a charset) name predefined tables and not positions.
  bool hasROS, hasCharStrings, hasFDArray, hasFDSelect, hasCharset, hasEncoding, hasMatrix, hasPrivate;
  int32_t registry, ordering, supplement;
  int32_t charStrings, fdArray, fdSelect, charset, encoding;
  int32_t privateSize, privateOffset;
  double matrix[6];
};

namespace {

// Collects the Top DICT operators that the loader needs; a repeated operator overwrites the
// earlier value. Nothing is checked against the data length here, which CFF_TopDict_process does
// afterwards.
int topHandler(void *record, int op, const Dict *dict) {
  CFF_TopFields *t = (CFF_TopFields *)record;
  int32_t v;
  switch (op) {
  case 15:
  case 16:
  case 17:
  case 0x124:
  case 0x125:
    if (!oneInt(dict, &v)) return Error_CFF_DictOperator;
    if (op == 15) t->charset = v, t->hasCharset = true;
    else if (op == 16) t->encoding = v, t->hasEncoding = true;
    else if (op == 17) t->charStrings = v, t->hasCharStrings = true;
    else if (op == 0x124) t->fdArray = v, t->hasFDArray = true;
    else t->fdSelect = v, t->hasFDSelect = true;
    return 0;
  // The Private operator carries the size first and the offset second.
  case 18:
    if (dict->count != 2 || dict->ops[0].real || dict->ops[1].real) return Error_CFF_DictOperator;
    t->privateSize = dict->ops[0].i;
    t->privateOffset = dict->ops[1].i;
    t->hasPrivate = true;
    return 0;
  case 0x107:
    // A matrix with another number of operands is passed over, so the font is then treated as
    // having none.
    if (dict->count == 6) {
      for (int i = 0; i < 6; i++) t->matrix[i] = value(dict->ops[i]);
      t->hasMatrix = true;
    }
    return 0;
  case 0x11E:
    if (dict->count != 3 || dict->ops[0].real || dict->ops[1].real || dict->ops[2].real)
      return Error_CFF_DictOperator;
    t->registry = dict->ops[0].i;
    t->ordering = dict->ops[1].i;
    t->supplement = dict->ops[2].i;
    t->hasROS = true;
    return 0;
  default:
    // Known operators whose values are not used are accepted. An operator outside this list fails
    // the DICT and with it the font.
    if ((op >= 0 && op <= 5) || op == 13 || op == 14 || (op >= 0x100 && op <= 0x106) || op == 0x108 ||
        (op >= 0x114 && op <= 0x117) || (op >= 0x11F && op <= 0x123) || op == 0x126)
      return 0;
    return Error_CFF_TopOperator;
  }
}

} // namespace

struct CFF_PrivateFields {
  bool hasSubrs;
  // subrs is counted from the start of the Private DICT, not from the start of the data. Widths
  // that are not given stay 0, since the record is cleared before parsing.
  int32_t subrs, defaultWidthX, nominalWidthX;
};

namespace {

int privateHandler(void *record, int op, const Dict *dict) {
  CFF_PrivateFields *p = (CFF_PrivateFields *)record;
  int32_t v;
  switch (op) {
  case 19:
  case 20:
  case 21:
    if (!oneInt(dict, &v)) return Error_CFF_DictOperator;
    if (op == 19) p->subrs = v, p->hasSubrs = true;
    else if (op == 20) p->defaultWidthX = v;
    else p->nominalWidthX = v;
    return 0;
  default:
    if ((op >= 6 && op <= 11) || (op >= 0x109 && op <= 0x10F) || (op >= 0x111 && op <= 0x113)) return 0;
    return Error_CFF_PrivateOperator;
  }
}

} // namespace

// Decodes a real stored as decimal digits in half-bytes: A is the point, B and C start a positive
// or negative exponent, E is the minus sign and F ends. E2 A2 5F gives mantissa 225 and scale -2,
// so -2.25, with used = 3.
int CFF_readReal(const uint8_t *p, size_t n, double *out, size_t *used) {
  *out = 0;
  *used = 0;
  uint64_t mantissa = 0;
  int64_t exponent = 0;
  int scale = 0;
  bool negative = false, negExp = false, fraction = false, inExp = false, ended = false, first = true;
  size_t pos = 0;
  while (!ended) {
    if (pos >= n) return Error_CFF_DictData;
    uint8_t byte = p[pos++];
    for (int half = 0; half < 2; half++) {
      int nib = half == 0 ? byte >> 4 : byte & 15;
      if (ended) {
        // When the end mark is in the high half of a byte, the low half must be F as well.
        if (nib != 0xF) return Error_CFF_Real;
        continue;
      }
      if (nib <= 9) {
        if (inExp) {
          exponent = exponent * 10 + nib;
          if (exponent > 0x7FFFFFFF) return Error_CFF_Real;
        } else if (mantissa <= (UINT32_MAX - 9) / 10) {
          mantissa = mantissa * 10 + (uint64_t)nib;
          if (fraction) scale--;
        } else if (!fraction) scale++;
      } else if (nib == 0xA) {
        if (fraction || inExp) return Error_CFF_Real;
        fraction = true;
      } else if (nib == 0xB || nib == 0xC) {
        if (inExp) return Error_CFF_Real;
        inExp = true;
        negExp = nib == 0xC;
      } else if (nib == 0xE) {
        if (!first) return Error_CFF_Real;
        negative = true;
      } else if (nib == 0xF) ended = true;
      first = false;
    }
  }
  *used = pos;
  if (mantissa == 0) return 0;
  // Scale and exponent combine into one power of ten, limited to 60 so that the loops below stay
  // short. Anything under -60 is returned as 0.
  int64_t power = scale + (negExp ? -exponent : exponent);
  if (power > 60) power = 60;
  if (power < -60) {
    *out = 0;
    return 0;
  }
  double v = (double)mantissa;
  for (; power > 0; power--) v *= 10;
  for (; power < 0; power++) v /= 10;
  *out = negative ? -v : v;
  return 0;
}

/* ---- subroutine sets ------------------------------------------------------------------------ */

void CFF_Subrs_initialise(CFF_Subrs *set) { *set = CFF_Subrs{nullptr, 0}; }

// Frees the table only, since the subroutine bytes are part of the font data. The set is left
// empty, so finalising it again does no harm.
void CFF_Subrs_finalise(CFF_Subrs *set) {
  if (set == nullptr) return;
  Pal_Mem_free(set->subrs);
  *set = CFF_Subrs{nullptr, 0};
}

namespace {

// The elements of an INDEX as a subroutine set (read in place). Any
// element error fails the whole set.
int loadSubrs(const CFF_Index *x, CFF_Subrs *set) {
  CFF_Subrs_initialise(set);
  // A font without subroutines is normal, so a missing or empty INDEX gives an empty set and
  // success. Calls into such a set are refused when a charstring makes them.
  if (x == nullptr || CFF_Index_count(x) == 0) return 0;
  set->subrs = (CFF_Subr *)Pal_Mem_calloc(x->count, sizeof *set->subrs);
  if (set->subrs == nullptr) return Error_OutOfMemory;
  set->count = (int)x->count;
  for (uint32_t i = 0; i < x->count; i++) {
    size_t a, b;
    int e = CFF_Index_index(x, i, &a, &b);
    if (e) {
      CFF_Subrs_finalise(set);
      return e;
    }
    // The entries point into the font data, which must therefore outlive the set.
    set->subrs[i] = CFF_Subr{x->data + a, b - a};
  }
  return 0;
}

// Design units per em from a FontMatrix, rounded to nearest: 1000 for a
// matrix whose largest value is not a sensible em fraction.
int32_t designSizeOf(const double m[6]) {
  // The size is the inverse of the largest absolute entry, offsets included: 0.001 gives 1000 and
  // 0.00048828125 gives 2048. Adding 0.5 before the cast does the rounding.
  double a = 0;
  for (int i = 0; i < 6; i++) a = m[i] < 0 ? (-m[i] > a ? -m[i] : a) : (m[i] > a ? m[i] : a);
  if (a <= 0) return 1000;
  double d = 1 / a + 0.5;
  if (d < 1 || d > 65535) return 1000;
  return (int32_t)d;
}

// The largest absolute entry; 0 means that all six are zero, which callers treat as a matrix they
// cannot scale by.
double largest(const double m[6]) {
  double a = 0;
  for (int i = 0; i < 6; i++) a = m[i] < 0 ? (-m[i] > a ? -m[i] : a) : (m[i] > a ? m[i] : a);
  return a;
}

} // namespace

/* ---- charsets, encodings and FDSelect ---------------------------------------------------------- */

int CFF_Charset_initialise(CFF_Charset *c, const uint8_t *data, size_t length, int32_t offset) {
  *c = CFF_Charset{data, length, offset, 0, nullptr};
  return 0;
}

// Builds one value per glyph: a string number for name-keyed fonts or a CID for CID-keyed ones.
// Offsets 0, 1 and 2 select predefined charsets, and larger ones are positions in the data.
// Earlier values are freed first, so after a failure the charset is empty.
int CFF_Charset_process(CFF_Charset *c, uint32_t glyphs) {
  Pal_Mem_free(c->values);
  c->values = nullptr;
  c->glyphCount = 0;
  uint16_t *v = (uint16_t *)Pal_Mem_calloc(glyphs ? glyphs : 1, sizeof *v);
  if (v == nullptr) return Error_OutOfMemory;
  int error = 0;
  int32_t offset = c->offset;
  if (offset == 0) {
    for (uint32_t g = 0; g < glyphs; g++) v[g] = (uint16_t)g;
  } else if (offset == 1 || offset == 2) {
    const uint16_t *t = offset == 1 ? expert_charset : expert_subset_charset;
    uint32_t n = offset == 1 ? 166 : 87;
    // Glyphs beyond the end of the predefined table keep the value 0.
    for (uint32_t g = 0; g < glyphs && g < n; g++) v[g] = t[g];
  } else if (offset < 0 || (size_t)offset >= c->length) {
    error = Error_CFF_CharsetRead;
  } else {
    const uint8_t *d = c->data;
    size_t pos = (size_t)offset, end = c->length;
    uint8_t format = d[pos++];
    // Glyph 0 is not stored in the data and keeps the value 0, so reading starts with glyph 1.
    uint32_t g = 1;
    if (format == 0) {
      for (; g < glyphs && error == 0; g++) {
        if (end - pos < 2) error = Error_CFF_CharsetRead;
        else v[g] = (uint16_t)readN(d + pos, 2), pos += 2;
      }
    } else if (format == 1 || format == 2) {
      size_t need = format == 1 ? 3 : 4;
      while (g < glyphs && error == 0) {
        if (end - pos < need) {
          error = Error_CFF_CharsetRead;
          break;
        }
        uint32_t first = readN(d + pos, 2), left = readN(d + pos + 2, (int)need - 2);
        pos += need;
        // left counts the values after the first, hence k <= left: first 34 with left 2 gives 34,
        // 35 and 36 to three glyphs. A range that runs past the last glyph is cut short without an
        // error.
        for (uint32_t k = 0; k <= left && g < glyphs; k++) v[g++] = (uint16_t)(first + k);
      }
    } else error = Error_CFF_CharsetFormat;
  }
  if (error) {
    Pal_Mem_free(v);
    return error;
  }
  c->values = v;
  c->glyphCount = glyphs;
  return 0;
}

int CFF_Charset_index(const CFF_Charset *c, uint32_t glyph, uint16_t *value) {
  *value = 0;
  if (c->values == nullptr || glyph >= c->glyphCount) return Error_CFF_CharsetGlyph;
  *value = c->values[glyph];
  return 0;
}

void CFF_Charset_finalise(CFF_Charset *c) {
  if (c == nullptr) return;
  Pal_Mem_free(c->values);
  c->values = nullptr;
  c->glyphCount = 0;
}

int CFF_Encoding_initialise(CFF_Encoding *e, const uint8_t *data, size_t length, int32_t offset) {
  *e = CFF_Encoding{data, length, offset, nullptr, 0, nullptr};
  return 0;
}

// Builds the code of each glyph from a custom encoding; code 0 means none. Predefined encodings
// (offsets 0 and 1) leave codes null and are handled in CFF_Encoding_fillArray. The charset is
// kept by pointer, so it must live as long as the encoding is used.
int CFF_Encoding_process(CFF_Encoding *enc, const CFF_Charset *charset, uint32_t glyphs) {
  Pal_Mem_free(enc->codes);
  enc->codes = nullptr;
  enc->charset = charset;
  enc->glyphCount = glyphs;
  int32_t offset = enc->offset;
  if (offset == 0 || offset == 1) return 0;
  if (offset < 0 || (size_t)offset >= enc->length) return Error_CFF_EncodingRead;
  uint8_t *codes = (uint8_t *)Pal_Mem_calloc(glyphs ? glyphs : 1, 1);
  if (codes == nullptr) return Error_OutOfMemory;
  const uint8_t *d = enc->data;
  size_t pos = (size_t)offset, end = enc->length;
  int error = 0;
  uint8_t format = d[pos++] & 0x7F; // supplements are not read
  if (pos >= end) error = Error_CFF_EncodingRead;
  else if (format == 0) {
    uint32_t n = d[pos++];
    // The codes belong to glyphs 1 to n, so n must be less than the glyph count.
    if (n >= glyphs) error = Error_CFF_EncodingCodes;
    else if (end - pos < n) error = Error_CFF_EncodingRead;
    else
      for (uint32_t g = 1; g <= n; g++) codes[g] = d[pos++];
  } else if (format == 1) {
    uint32_t ranges = d[pos++], g = 1;
    for (uint32_t r = 0; r < ranges && error == 0; r++) {
      if (end - pos < 2) {
        error = Error_CFF_EncodingRead;
        break;
      }
      uint32_t first = d[pos], left = d[pos + 1];
      pos += 2;
      // The range fills glyphs g to g + left, so the last of them must exist; unlike a charset
      // range, one that is too long is an error and is not cut. First 65 with left 25 gives codes
      // 65 to 90 to 26 glyphs.
      if (g + left >= glyphs) {
        error = Error_CFF_EncodingCodes;
        break;
      }
      for (uint32_t k = 0; k <= left; k++) codes[g++] = (uint8_t)(first + k > 255 ? 0 : first + k);
    }
  } else error = Error_CFF_EncodingFormat;
  if (error) {
    Pal_Mem_free(codes);
    return error;
  }
  enc->codes = codes;
  return 0;
}

namespace {

// A new NUL-terminated copy of custom string sid.
int sid2string(const CFF_Index *strings, uint32_t sid, char **out) {
  *out = nullptr;
  // Numbers below 391 are the standard strings, which are not in the font; custom string 391 is
  // element 0 of the font's string INDEX. The copy belongs to the caller.
  if (sid < 391) return Error_CFF_StandardString;
  if (strings == nullptr || CFF_Index_count(strings) == 0 || sid - 391 >= strings->count) return Error_CFF_StringIndex;
  size_t a, b;
  int e = CFF_Index_index(strings, sid - 391, &a, &b);
  if (e) return e;
  char *s = (char *)Pal_Mem_malloc(b - a + 1);
  if (s == nullptr) return Error_OutOfMemory;
  memcpy(s, strings->data + a, b - a);
  s[b - a] = 0;
  *out = s;
  return 0;
}

// Standard strings are looked up straight in sid2unicode; for custom ones the name is copied out,
// resolved through the registry and freed again, whether or not the lookup worked.
int sidToUnicode(const CFF_Index *strings, PDF2UnicodeMap *registry, uint32_t sid, int allocate, uint16_t *u) {
  *u = 0;
  if (sid <= 390) {
    *u = sid2unicode[sid];
    return 0;
  }
  char *name = nullptr;
  int e = sid2string(strings, sid, &name);
  if (e == 0) e = PDF2Unicode_nameToUnicode(registry, name, allocate, u);
  Pal_Mem_free(name);
  return e;
}

} // namespace

// Fills a table from character code to Unicode. For a custom encoding the glyph links the two: its
// code comes from codes and its name from the charset. When glyphs share a code, the last one
// whose name resolves wins, and codes without a glyph stay 0.
int CFF_Encoding_fillArray(const CFF_Encoding *enc, const CFF_Index *strings, PDF2UnicodeMap *registry,
                           uint16_t array[256]) {
  if (enc->offset == 0) {
    memcpy(array, std2unicode, 256 * sizeof *array);
    return 0;
  }
  if (enc->offset == 1) {
    memcpy(array, exp2unicode, 256 * sizeof *array);
    return 0;
  }
  memset(array, 0, 256 * sizeof *array);
  if (enc->codes == nullptr || enc->charset == nullptr) return 0;
  for (uint32_t g = 1; g < enc->glyphCount && g < enc->charset->glyphCount; g++) {
    if (enc->codes[g] == 0) continue;
    uint16_t u = 0;
    int e = sidToUnicode(strings, registry, enc->charset->values[g], 1, &u);
    if (e == Error_OutOfMemory) return e;
    if (e == 0) array[enc->codes[g]] = u; // a name that cannot be read leaves its code empty
  }
  return 0;
}

void CFF_Encoding_finalise(CFF_Encoding *enc) {
  if (enc == nullptr) return;
  Pal_Mem_free(enc->codes);
  enc->codes = nullptr;
}

int CFF_FDSelect_initialise(CFF_FDSelect *f, const uint8_t *data, size_t length, int32_t offset) {
  *f = CFF_FDSelect{data, length, offset, 0, nullptr};
  return 0;
}

// Gives each glyph the index of its Font DICT. On success the whole range of glyphs is covered,
// but the indexes are not compared with the number of Font DICTs; CFF_interpret does that.
int CFF_FDSelect_process(CFF_FDSelect *f, uint32_t glyphs) {
  Pal_Mem_free(f->fds);
  f->fds = nullptr;
  f->glyphCount = 0;
  int32_t offset = f->offset;
  if (offset < 0 || (size_t)offset >= f->length) return Error_CFF_FDSelectRead;
  const uint8_t *d = f->data;
  size_t pos = (size_t)offset, end = f->length;
  uint8_t format = d[pos++];
  uint8_t *fd = (uint8_t *)Pal_Mem_calloc(glyphs ? glyphs : 1, 1);
  if (fd == nullptr) return Error_OutOfMemory;
  int error = 0;
  if (format == 0) {
    if (end - pos < glyphs) error = Error_CFF_FDSelectRead;
    else memcpy(fd, d + pos, glyphs);
  } else if (format == 3) {
    if (end - pos < 4) error = Error_CFF_FDSelectRead;
    else {
      // Ranges must start at glyph 0, grow strictly and end exactly at the glyph count, each one's
      // end being the next one's start. With 12 glyphs, index 0 up to 5 and index 1 up to 12 give
      // 0 to glyphs 0 to 4 and 1 to glyphs 5 to 11.
      uint32_t ranges = readN(d + pos, 2), first = readN(d + pos + 2, 2);
      pos += 4;
      if (first != 0) error = Error_CFF_FDSelectRanges;
      for (uint32_t r = 0; r < ranges && error == 0; r++) {
        if (end - pos < 3) {
          error = Error_CFF_FDSelectRead;
          break;
        }
        uint8_t index = d[pos];
        uint32_t next = readN(d + pos + 1, 2);
        pos += 3;
        if (next <= first || next > glyphs) error = Error_CFF_FDSelectRanges;
        else
          for (; first < next; first++) fd[first] = index;
      }
      if (error == 0 && first != glyphs) error = Error_CFF_FDSelectRanges;
    }
  } else error = Error_CFF_FDSelectFormat;
  if (error) {
    Pal_Mem_free(fd);
    return error;
  }
  f->fds = fd;
  f->glyphCount = glyphs;
  return 0;
}

int CFF_FDSelect_index(const CFF_FDSelect *f, uint32_t glyph, int *fd) {
  *fd = 0;
  if (f->fds == nullptr || glyph >= f->glyphCount) return Error_CFF_FDSelectGlyph;
  *fd = f->fds[glyph];
  return 0;
}

void CFF_FDSelect_finalise(CFF_FDSelect *f) {
  if (f == nullptr) return;
  Pal_Mem_free(f->fds);
  f->fds = nullptr;
  f->glyphCount = 0;
}

/* ---- Private DICTs ----------------------------------------------------------------------------- */

struct CFF_PrivateDict {
  const uint8_t *data;
  size_t length, start, end;
  CFF_PrivateFields fields;
  CFF_Index subrs; // valid when fields.hasSubrs
};

// Checks the range and records it without reading any of it; the fields hold nothing until
// CFF_PrivateDict_process has run. The data is kept by pointer.
int CFF_PrivateDict_create(const uint8_t *data, size_t length, size_t start, size_t end, CFF_PrivateDict **out) {
  *out = nullptr;
  if (start > length || end > length || start > end) return Error_CFF_IndexBounds;
  CFF_PrivateDict *p = (CFF_PrivateDict *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  p->data = data;
  p->length = length;
  p->start = start;
  p->end = end;
  *out = p;
  return 0;
}

int CFF_PrivateDict_process(CFF_PrivateDict *p) {
  p->fields = CFF_PrivateFields{};
  int e = dictParse(p->data, p->start, p->end, &p->fields, privateHandler);
  if (e || !p->fields.hasSubrs) return e;
  // The Subrs offset is relative to this DICT: a Private DICT at 2000 with offset 60 has its INDEX
  // at 2060. Comparing with length - start avoids adding before the value is known to fit.
  if (p->fields.subrs < 0 || (size_t)p->fields.subrs > p->length - p->start) return Error_CFF_IndexBounds;
  return indexAt(p->data, p->length, p->start + (size_t)p->fields.subrs, &p->subrs);
}

void CFF_PrivateDict_getWidths(const CFF_PrivateDict *p, int32_t *defaultWidthX, int32_t *nominalWidthX) {
  if (defaultWidthX) *defaultWidthX = p->fields.defaultWidthX;
  if (nominalWidthX) *nominalWidthX = p->fields.nominalWidthX;
}

// The result points into the Private DICT and is valid only while that exists. Null means that the
// font has no local subroutines, which loadSubrs accepts.
const CFF_Index *CFF_PrivateDict_getSubrs(const CFF_PrivateDict *p) {
  return p && p->fields.hasSubrs ? &p->subrs : nullptr;
}

void CFF_PrivateDict_destroy(CFF_PrivateDict *p) { Pal_Mem_free(p); }

/* ---- Top and Font DICTs ------------------------------------------------------------------------ */

struct CFF_TopDict {
  const uint8_t *data;
  size_t length, start, end;
  CFF_TopFields fields;
  double designSize; // units per em; kept real so that composing loses nothing
  double matrix[6];  // glyph units to 1/designSize em
  CFF_PrivateDict *privateDict;
  CFF_Index charStrings, fdArray;
  // These are set once the table has been processed, whereas the flags in fields only say that the
  // operator was present. The getters use these, so they do not hand out a table that failed to
  // load.
  bool hasCharStrings, hasFDArray, hasFDSelect, hasCharset, hasEncoding;
  CFF_Charset charset;
  CFF_Encoding encoding;
  CFF_FDSelect fdSelect;
};

// Starts with the identity matrix and the given design size, which apply when the DICT has no
// FontMatrix. CFF_interpret passes 1000 for a Top DICT and 1 for a Font DICT.
int CFF_TopDict_create(const uint8_t *data, size_t length, size_t start, size_t end, CFF_TopDict **out,
                       int32_t defaultDesignSize) {
  *out = nullptr;
  if (start > length || end > length || start > end) return Error_CFF_IndexBounds;
  CFF_TopDict *t = (CFF_TopDict *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  t->data = data;
  t->length = length;
  t->start = start;
  t->end = end;
  t->designSize = defaultDesignSize > 0 ? defaultDesignSize : 1000;
  t->matrix[0] = t->matrix[3] = 1;
  *out = t;
  return 0;
}

// Parses the DICT and loads the tables it points to. On an error the parts loaded so far stay in
// t, so the caller must still call CFF_TopDict_destroy.
int CFF_TopDict_process(CFF_TopDict *t) {
  t->fields = CFF_TopFields{};
  int e = dictParse(t->data, t->start, t->end, &t->fields, topHandler);
  if (e) return e;
  const CFF_TopFields &f = t->fields;
  if (f.hasMatrix && largest(f.matrix) > 0) {
    int32_t size = designSizeOf(f.matrix);
    t->designSize = size;
    // Splits the matrix into a design size and a matrix near 1: {0.001, 0, 0.0002, 0.001, 0, 0}
    // becomes size 1000 and {1, 0, 0.2, 1, 0, 0}. A plain FontMatrix thus turns into the identity,
    // which transform handles without arithmetic.
    for (int i = 0; i < 6; i++) t->matrix[i] = f.matrix[i] * size;
  }
  if (f.hasPrivate) {
    if (f.privateOffset < 0 || f.privateSize < 0 || (size_t)f.privateOffset > t->length ||
        (size_t)f.privateSize > t->length - (size_t)f.privateOffset)
      return Error_CFF_IndexBounds;
    e = CFF_PrivateDict_create(t->data, t->length, (size_t)f.privateOffset,
                               (size_t)f.privateOffset + (size_t)f.privateSize, &t->privateDict);
    if (e == 0) e = CFF_PrivateDict_process(t->privateDict);
    if (e) return e;
  }
  uint32_t glyphs = 0;
  // CharStrings must be read first: its count is the number of glyphs that FDSelect, the charset
  // and the encoding are sized and checked by.
  if (f.hasCharStrings) {
    if (f.charStrings < 0 || (size_t)f.charStrings >= t->length) return Error_CFF_IndexBounds;
    e = indexAt(t->data, t->length, (size_t)f.charStrings, &t->charStrings);
    if (e) return e;
    t->hasCharStrings = true;
    glyphs = CFF_Index_count(&t->charStrings);
  }
  // A Font DICT (no CharStrings) has no per-glyph tables.
  bool tables = f.hasCharStrings;
  if (tables && f.hasFDSelect) {
    CFF_FDSelect_initialise(&t->fdSelect, t->data, t->length, f.fdSelect);
    if ((e = CFF_FDSelect_process(&t->fdSelect, glyphs)) != 0) return e;
    t->hasFDSelect = true;
  }
  if (f.hasFDArray) {
    if (f.fdArray < 0 || (size_t)f.fdArray >= t->length) return Error_CFF_IndexBounds;
    if ((e = indexAt(t->data, t->length, (size_t)f.fdArray, &t->fdArray)) != 0) return e;
    t->hasFDArray = true;
  }
  if (tables) {
    // Without a charset operator the predefined charset 0 applies. The encoding comes after the
    // charset, whose address it keeps.
    CFF_Charset_initialise(&t->charset, t->data, t->length, f.hasCharset ? f.charset : 0);
    if ((e = CFF_Charset_process(&t->charset, glyphs)) != 0) return e;
    t->hasCharset = true;
    // CID-keyed fonts have no encoding.
    if (!f.hasROS) {
      CFF_Encoding_initialise(&t->encoding, t->data, t->length, f.hasEncoding ? f.encoding : 0);
      if ((e = CFF_Encoding_process(&t->encoding, &t->charset, glyphs)) != 0) return e;
      t->hasEncoding = true;
    }
  }
  return 0;
}

// Works at any stage of loading, since the structure starts zeroed and tables that were not loaded
// hold null pointers.
void CFF_TopDict_destroy(CFF_TopDict *t) {
  if (t == nullptr) return;
  CFF_PrivateDict_destroy(t->privateDict);
  CFF_Charset_finalise(&t->charset);
  CFF_Encoding_finalise(&t->encoding);
  CFF_FDSelect_finalise(&t->fdSelect);
  Pal_Mem_free(t);
}

const CFF_Index *CFF_TopDict_getCharStrings(const CFF_TopDict *t) { return t->hasCharStrings ? &t->charStrings : nullptr; }
CFF_PrivateDict *CFF_TopDict_getPrivateDict(const CFF_TopDict *t) { return t->privateDict; }
const CFF_FDSelect *CFF_TopDict_getFDSelect(const CFF_TopDict *t) { return t->hasFDSelect ? &t->fdSelect : nullptr; }
const CFF_Index *CFF_TopDict_getFDArray(const CFF_TopDict *t) { return t->hasFDArray ? &t->fdArray : nullptr; }
const CFF_Charset *CFF_TopDict_getCharset(const CFF_TopDict *t) { return t->hasCharset ? &t->charset : nullptr; }
const CFF_Encoding *CFF_TopDict_getEncoding(const CFF_TopDict *t) { return t->hasEncoding ? &t->encoding : nullptr; }

// Returns 1 and the three ROS values for a CID-keyed font. For a name-keyed font it returns 0 and
// leaves ros unset.
int CFF_TopDict_getROS(const CFF_TopDict *t, int32_t ros[3]) {
  if (!t->fields.hasROS) return 0;
  ros[0] = t->fields.registry;
  ros[1] = t->fields.ordering;
  ros[2] = t->fields.supplement;
  return 1;
}

// Rounds the real design size to the nearest integer, so 999.7 gives 1000, and falls back to 1000
// when the size is outside the range 1 to 65535.
int32_t CFF_TopDict_getDesignSize(const CFF_TopDict *t) {
  double d = t->designSize + 0.5;
  return d < 1 || d > 65535 ? 1000 : (int32_t)d;
}

// The matrix is copied in either case; the result says whether the DICT itself had a FontMatrix or
// the identity from creation is still in place.
int CFF_TopDict_getTransformationMatrix(const CFF_TopDict *t, double out[6]) {
  memcpy(out, t->matrix, sizeof t->matrix);
  return t->fields.hasMatrix;
}

// Applies the Font DICT's matrix first and then t, and moves the overall scale into designSize so
// that the largest entry is 1. A Font DICT matrix of 0.5 (design size 2, entries 1) under an
// identity t of 1000 units gets design size 2000. An all-zero product leaves fd unchanged.
int CFF_TopDict_composeTransformationMatrix(CFF_TopDict *fd, const double t[6], int32_t topDesignSize) {
  const double *f = fd->matrix;
  double r[6] = {f[0] * t[0] + f[1] * t[2], f[0] * t[1] + f[1] * t[3], f[2] * t[0] + f[3] * t[2],
                 f[2] * t[1] + f[3] * t[3], f[4] * t[0] + f[5] * t[2] + t[4], f[4] * t[1] + f[5] * t[3] + t[5]};
  double m = largest(r);
  if (m <= 0) return 0;
  fd->designSize = fd->designSize * topDesignSize / m;
  for (int i = 0; i < 6; i++) fd->matrix[i] = r[i] / m;
  return 0;
}

// Restates the matrix in the font's common units. Continuing with design size 2000 and 1000 units,
// the scale is 0.5, so the entries become 0.5 and the glyphs come out at half size. It must run
// after composing, which changes designSize.
int CFF_TopDict_adjustDesignSize(CFF_TopDict *fd, int32_t topDesignSize) {
  if (fd->designSize <= 0) return 0;
  double scale = topDesignSize / fd->designSize;
  for (int i = 0; i < 6; i++) fd->matrix[i] *= scale;
  fd->designSize = topDesignSize;
  return 0;
}

/* ---- the font set ------------------------------------------------------------------------------ */

struct CFF {
  const uint8_t *data;
  size_t length;
  // The INDEXes and the global subroutines refer to data, which is not copied and must outlive the
  // font set.
  CFF_Index names, topDicts, strings, globals;
  CFF_Subrs global;
  char **nameList;
  int nameCount;
};

namespace {

// Entries within 1e-6 of the identity count as identity, so rounding left by the scaling steps
// does not push each point through the floating-point path.
void setMatrix(CFF_FontDictInfo *info, const double m[6]) {
  bool identity = true;
  for (int i = 0; i < 6; i++) {
    info->matrix[i] = m[i];
    double want = (i == 0 || i == 3) ? 1 : 0;
    double diff = m[i] - want;
    if (diff > 1e-6 || diff < -1e-6) identity = false;
  }
  info->identity = identity;
}

// One Font DICT's information: its widths, its matrix and its local
// subroutines (the global ones are the set's).
int fillInfo(const CFF *cff, const CFF_PrivateDict *priv, const double matrix[6], CFF_FontDictInfo *info) {
  // local belongs to the filled record and must be finalised by the caller, while global only
  // points at the set inside cff.
  CFF_PrivateDict_getWidths(priv, &info->defaultWidthX, &info->nominalWidthX);
  info->global = &cff->global;
  setMatrix(info, matrix);
  return loadSubrs(CFF_PrivateDict_getSubrs(priv), &info->local);
}

} // namespace

int CFF_create(const uint8_t *data, size_t length, CFF **out) {
  *out = nullptr;
  if (data == nullptr || length < 4) return Error_CFF_Header;
  CFF *c = (CFF *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->data = data;
  c->length = length;
  // Byte 2 of the header is the header's size and so the position of the first INDEX. The four
  // INDEXes lie back to back and the place of each is known only from the end of the one before,
  // so they must be read in this order.
  int e = indexAt(data, length, data[2], &c->names);
  if (e == 0) e = indexAt(data, length, CFF_Index_end(&c->names), &c->topDicts);
  if (e == 0) e = indexAt(data, length, CFF_Index_end(&c->topDicts), &c->strings);
  if (e == 0) e = indexAt(data, length, CFF_Index_end(&c->strings), &c->globals);
  if (e == 0) e = loadSubrs(&c->globals, &c->global);
  if (e) {
    CFF_destroy(c);
    return e;
  }
  *out = c;
  return 0;
}

void CFF_destroy(CFF *cff) {
  if (cff == nullptr) return;
  for (int i = 0; i < cff->nameCount; i++) Pal_Mem_free(cff->nameList[i]);
  Pal_Mem_free(cff->nameList);
  CFF_Subrs_finalise(&cff->global);
  Pal_Mem_free(cff);
}

// The list is built on the first call and kept until CFF_destroy, so the caller must not free it.
// If building fails, nothing is kept and a later call starts afresh.
int CFF_fontList(CFF *cff, const char *const **names, int *count) {
  *names = nullptr;
  *count = 0;
  uint32_t n = CFF_Index_count(&cff->names);
  if (cff->nameList == nullptr && n > 0) {
    char **list = (char **)Pal_Mem_calloc(n, sizeof *list);
    if (list == nullptr) return Error_OutOfMemory;
    for (uint32_t i = 0; i < n; i++) {
      size_t a, b;
      int e = CFF_Index_index(&cff->names, i, &a, &b);
      if (e == 0 && (list[i] = (char *)Pal_Mem_malloc(b - a + 1)) == nullptr) e = Error_OutOfMemory;
      if (e) {
        // Element i failed and holds nothing, so only the names before it are freed.
        for (uint32_t k = 0; k < i; k++) Pal_Mem_free(list[k]);
        Pal_Mem_free(list);
        return e;
      }
      memcpy(list[i], cff->data + a, b - a);
      list[i][b - a] = 0;
    }
    cff->nameList = list;
    cff->nameCount = (int)n;
  }
  *names = cff->nameList;
  *count = cff->nameCount;
  return 0;
}

// Builds a font object from one font of the set, and for a name-keyed font also a table from
// character code to Unicode. Both results pass to the caller on success and stay null on failure.
// Name-keyed fonts need the registry, because their glyphs are found by name.
int CFF_interpret(CFF *cff, int fontIndex, Kelda_Context *ctx, PDF2UnicodeMap *registry, Font_Object **font,
                  uint16_t **encodingOut, int codeMode) {
  *font = nullptr;
  if (encodingOut) *encodingOut = nullptr;
  if (fontIndex < 0 || (uint32_t)fontIndex >= CFF_Index_count(&cff->topDicts)) return Error_CFF_IndexElement;
  const uint8_t *d = cff->data;
  size_t a, b;
  CFF_TopDict *top = nullptr;
  int error = CFF_Index_index(&cff->topDicts, (uint32_t)fontIndex, &a, &b);
  if (error == 0) error = CFF_TopDict_create(d, cff->length, a, b, &top, 1000);
  if (error == 0) error = CFF_TopDict_process(top);
  const CFF_Index *charStrings = top ? CFF_TopDict_getCharStrings(top) : nullptr;
  if (error == 0 && (charStrings == nullptr || CFF_Index_count(charStrings) == 0)) error = Error_CFF_NoCharStrings;
  int32_t ros[3];
  bool cid = error == 0 && CFF_TopDict_getROS(top, ros);
  if (error == 0 && !cid && registry == nullptr) error = Error_CFF_NoRegistry;
  if (error) {
    CFF_TopDict_destroy(top);
    return error;
  }
  uint32_t glyphs = CFF_Index_count(charStrings);
  const CFF_Charset *charset = CFF_TopDict_getCharset(top);
  const CFF_FDSelect *fdSelect = CFF_TopDict_getFDSelect(top);
  const CFF_Index *fdArray = CFF_TopDict_getFDArray(top);
  CFF_FontDictInfo *infos = nullptr;
  // One record per Font DICT for a font with FDSelect and FDArray, otherwise a single one from the
  // Top DICT.
  int infoCount = fdSelect && fdArray && CFF_Index_count(fdArray) > 0 ? (int)CFF_Index_count(fdArray) : 1;
  uint16_t *encoding = nullptr;
  Font_Object *forge = nullptr;
  int32_t units = CFF_TopDict_getDesignSize(top);
  double topMatrix[6];
  int topHasMatrix = CFF_TopDict_getTransformationMatrix(top, topMatrix);
  infos = (CFF_FontDictInfo *)Pal_Mem_calloc((size_t)infoCount, sizeof *infos);
  if (infos == nullptr) error = Error_OutOfMemory;
  for (int i = 0; error == 0 && i < infoCount; i++) {
    if (fdSelect && fdArray) {
      CFF_TopDict *fd = nullptr;
      error = CFF_Index_index(fdArray, (uint32_t)i, &a, &b);
      if (error == 0) error = CFF_TopDict_create(d, cff->length, a, b, &fd, 1);
      if (error == 0) error = CFF_TopDict_process(fd);
      if (error == 0 && CFF_TopDict_getPrivateDict(fd) == nullptr) error = Error_CFF_FontDictPrivate;
      if (error == 0) {
        double fdMatrix[6];
        // The matrices are composed when the Top DICT has one, or when neither has. If only the
        // Font DICT has one, it already gives the full scale. With neither, identity and size 1
        // under 1000 units give design size 1000, and the matrix stays the identity.
        if (topHasMatrix || !CFF_TopDict_getTransformationMatrix(fd, fdMatrix))
          CFF_TopDict_composeTransformationMatrix(fd, topMatrix, units);
        CFF_TopDict_adjustDesignSize(fd, units);
        CFF_TopDict_getTransformationMatrix(fd, fdMatrix);
        error = fillInfo(cff, CFF_TopDict_getPrivateDict(fd), fdMatrix, &infos[i]);
      }
      CFF_TopDict_destroy(fd);
    } else if (CFF_TopDict_getPrivateDict(top) == nullptr) {
      error = Error_CFF_NoPrivate;
    } else {
      error = fillInfo(cff, CFF_TopDict_getPrivateDict(top), topMatrix, &infos[i]);
    }
  }
  int fd0 = 0;
  if (error == 0 && fdSelect) CFF_FDSelect_index(fdSelect, 0, &fd0);
  if (error == 0) error = Font_Forge_create(ctx, nullptr, units, 1, &forge);
  // The loop below starts at glyph 1, so glyph 0 is not drawn; it only supplies the default width,
  // through its Font DICT. The modulo keeps an index beyond the existing records within the array.
  if (error == 0) error = Font_Forge_setDefaultMetrics(forge, 0, infos[fd0 % infoCount].defaultWidthX);
  for (uint32_t g = 1; error == 0 && g < glyphs; g++) {
    size_t s, e;
    if (CFF_Index_index(charStrings, g, &s, &e) != 0) continue; // an empty charstring: no glyph
    int fd = 0;
    if (fdSelect) CFF_FDSelect_index(fdSelect, g, &fd);
    if (fd >= infoCount) continue; // a Font DICT that does not exist: no glyph
    uint16_t v = 0;
    CFF_Charset_index(charset, g, &v);
    uint16_t code;
    if (cid) {
      // CIDs are stored one higher, as code 0 means no character: CID 0 becomes 1 and CID 34
      // becomes 35. The top value is held at 0xFFFF, where adding 1 could wrap to 0.
      code = v >= 0xFFFE ? 0xFFFF : (uint16_t)(v + 1);
    } else {
      uint16_t u = 0;
      error = sidToUnicode(&cff->strings, registry, v, 1, &u);
      if (error == Error_CFF_StringIndex || error == Error_CFF_IndexRange) {
        error = 0;
        continue; // a name that cannot be read: no glyph
      }
      if (error) break;
      code = codeMode == CFF_CodeMode_Unicode ? u : v;
    }
    // A glyph whose name has no Unicode value, or whose string number is 0 in the other code mode,
    // cannot be reached and is left out.
    if (code == 0) continue;
    Font_Outline *outline = nullptr;
    int32_t lsb = 0, width = 0;
    int ge = Font_Outline_create(&outline, Font_Outline_Bezier);
    if (ge == 0) ge = CFF_Charstring_interpret(outline, d + s, e - s, &infos[fd], &lsb, &width);
    if (ge == 0) ge = Font_Outline_createDone(outline);
    if (ge == 0) ge = Font_Forge_addOutline(forge, code, outline, lsb, width);
    // The forge keeps the outline only if adding it worked; after an error in any of these steps
    // it is still owned here and must be destroyed.
    if (ge) Font_Outline_destroy(outline);
    if (ge == Error_OutOfMemory) error = ge; // a bad glyph is left out; memory fails the font
  }
  if (error == 0 && !cid) {
    encoding = (uint16_t *)Pal_Mem_calloc(256, sizeof *encoding);
    if (encoding == nullptr) error = Error_OutOfMemory;
    else error = CFF_Encoding_fillArray(CFF_TopDict_getEncoding(top), &cff->strings, registry, encoding);
  }
  // Runs after errors too: the records start zeroed, so those not yet filled have nothing to free.
  // It must come after the glyph loop, since the charstrings call these subroutines.
  for (int i = 0; infos && i < infoCount; i++) CFF_Subrs_finalise(&infos[i].local);
  Pal_Mem_free(infos);
  // The charset, the encoding and the CharStrings INDEX live inside top, so it can go only after
  // the glyph loop and the encoding table are done.
  CFF_TopDict_destroy(top);
  if (error == 0) {
    error = Font_Forge_createDone(ctx, forge);
    // After a failed Font_Forge_createDone the pointer is cleared, so the error path below does
    // not pass that object to Font_Forge_destroy.
    forge = error ? nullptr : forge;
  }
  if (error) {
    Font_Forge_destroy(forge);
    Pal_Mem_free(encoding);
    return error;
  }
  // The table becomes the caller's to free. It is null for a CID-keyed font, which has no
  // encoding.
  if (encodingOut) *encodingOut = encoding;
  else Pal_Mem_free(encoding);
  *font = forge;
  return 0;
}
