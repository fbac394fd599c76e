// Type 1 font programs: PFB reassembly, the eexec decryption, a PostScript
// tokenizer sufficient for font dictionaries, the charstring interpreter and
// the forging of every glyph.
#include "libraries/fonts/font_type1.h"

#include <string.h>

#include "libraries/fonts/font_forge.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/pdf_glyph_names.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

namespace {

/* ---- charstrings ---------------------------------------------------------------------------- */

enum { StackSize = 24, MaxSubrDepth = 20 };

// State of one glyph while its charstring runs. Nested subroutine calls share this one object, so
// operands pushed by the caller are visible to the subroutine and its results stay behind on the
// same stack. x and y are the current point. lastX and lastY are the last point handed to the
// outline, which takes differences; the two pairs can differ, for instance after a side bearing is
// set.
struct Charstring {
  int32_t stack[StackSize];
  int count;
  Font_Outline *outline;
  const PSType1_Subr *subrs;
  int subrCount;
  int32_t x, y, sideBearing, width;
  bool sideBearingSet, widthSet;
  int lenIV;
  int depth;
  bool flex;
  int32_t lastX, lastY;
  uint32_t budget; // operators left: subroutine calls cannot make a glyph endless
};

// Takes absolute coordinates and hands the outline the difference from lastX and lastY. Every
// point has to go through these three helpers, or the following differences would start from the
// wrong place.
int moveTo(Charstring *s, int32_t x, int32_t y) {
  int e = Font_Outline_Bezier_rMoveTo(s->outline, x - s->lastX, y - s->lastY);
  s->lastX = x;
  s->lastY = y;
  return e;
}
int lineTo(Charstring *s, int32_t x, int32_t y) {
  int e = Font_Outline_Bezier_rLineTo(s->outline, x - s->lastX, y - s->lastY);
  s->lastX = x;
  s->lastY = y;
  return e;
}
// The three differences are chained: the first runs from the last point, the second from the first
// control point, the third from the second control point. Just the end point is remembered.
int curveTo(Charstring *s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  int e = Font_Outline_Bezier_rCurveTo(s->outline, x1 - s->lastX, y1 - s->lastY, x2 - x1, y2 - y1,
                                       x3 - x2, y3 - y2);
  s->lastX = x3;
  s->lastY = y3;
  return e;
}

// Operands are kept within 16 bits of range so that sums never overflow.
int32_t clampCoord(int64_t v) {
  // The bound is just under 2 to the power 30, so the difference of two clamped values, at most
  // 0x7FFFFFFE, still fits an int32_t in the helpers above.
  if (v > 0x3FFFFFFF) return 0x3FFFFFFF;
  if (v < -0x3FFFFFFF) return -0x3FFFFFFF;
  return (int32_t)v;
}

// Decrypts and executes one charstring, calling itself for subroutines. It returns 0 when the
// bytes run out, -1 when a return operator ended it and an error code otherwise; the caller has to
// turn -1 into success or failure.
int run(Charstring *s, const uint8_t *bytes, size_t length) {
  if (length < (size_t)(s->lenIV > 0 ? s->lenIV : 0)) return Error_PSType1_BadCharstring;
  uint16_t r = 4330;
  size_t pos = 0;
  // Hands out the next decrypted byte, or false at the end. The cipher state r is local, so each
  // subroutine starts decrypting afresh and the caller's state is untouched by the call.
  auto next = [&](uint8_t *out) -> bool {
    if (pos >= length) return false;
    uint8_t c = bytes[pos++];
    *out = (uint8_t)(c ^ (r >> 8));
    // The state takes in the encrypted byte, not the plain one.
    r = (uint16_t)((c + r) * 52845u + 22719u);
    return true;
  };
  uint8_t v, w;
  // The first lenIV bytes carry no program but are still decrypted, since the state for the
  // following bytes depends on them. The length check at the top keeps this loop within the data.
  for (int i = 0; s->lenIV > 0 && i < s->lenIV; i++) next(&v);
  int32_t *st = s->stack;
  while (next(&v)) {
    if (v >= 32) {
      int32_t n;
      // One byte codes -107 to 107: 139 is 0, 32 is -107 and 246 is 107.
      if (v <= 246) n = v - 139;
      else if (v <= 250) {
        if (!next(&w)) return Error_PSType1_BadCharstring;
        // Two bytes code 108 to 1131: 247 followed by 0 gives 108, 250 followed by 255 gives 768 +
        // 255 + 108 = 1131.
        n = (v - 247) * 256 + w + 108;
      } else if (v <= 254) {
        if (!next(&w)) return Error_PSType1_BadCharstring;
        // The negative mirror image: 251 followed by 0 gives -108, 254 followed by 255 gives
        // -1131.
        n = -(v - 251) * 256 - w - 108;
      } else {
        // The prefix 255 announces a full 32-bit number, highest byte first. It is gathered
        // unsigned so that the shifts are well defined.
        uint32_t u = 0;
        for (int i = 0; i < 4; i++) {
          if (!next(&w)) return Error_PSType1_BadCharstring;
          u = u << 8 | w;
        }
        n = (int32_t)u;
      }
      if (s->count >= StackSize) return Error_PSType1_BadCharstring;
      st[s->count++] = n;
      continue;
    }
    int error = 0;
    // The depth limit alone is not enough: twenty levels that each call several subroutines
    // multiply. This count is shared by the levels of one glyph and bounds the total work.
    if (s->budget == 0) return Error_PSType1_SubrDepth;
    s->budget--;
// A macro because it has to return from run itself. Operators read their operands from the top of
// the stack, so surplus values underneath are tolerated.
#define NEED(k)                                                                                    \
  if (s->count < (k)) return Error_PSType1_StackUnderflow;
    switch (v) {
    case 1:
    // Stem hints are dropped; they matter here just for clearing the stack.
    case 3: s->count = 0; break;
    case 4: // vmoveto
      NEED(1);
      // During flex a move draws nothing: its operands stay on the stack until subroutine 0
      // collects them as pairs. A vertical move has one operand, so a 0 is slipped in below it as
      // dx: a dy of 5 becomes the pair 0, 5.
      if (s->flex) {
        if (s->count >= StackSize) return Error_PSType1_BadCharstring;
        st[s->count] = st[s->count - 1];
        st[s->count - 1] = 0;
        s->count++;
      } else {
        s->y = clampCoord((int64_t)s->y + st[s->count - 1]);
        error = moveTo(s, s->x, s->y);
        s->count = 0;
      }
      break;
    case 5:
      NEED(2);
      s->x = clampCoord((int64_t)s->x + st[s->count - 2]);
      s->y = clampCoord((int64_t)s->y + st[s->count - 1]);
      error = lineTo(s, s->x, s->y);
      s->count = 0;
      break;
    case 6:
      NEED(1);
      s->x = clampCoord((int64_t)s->x + st[s->count - 1]);
      error = lineTo(s, s->x, s->y);
      s->count = 0;
      break;
    case 7:
      NEED(1);
      s->y = clampCoord((int64_t)s->y + st[s->count - 1]);
      error = lineTo(s, s->x, s->y);
      s->count = 0;
      break;
    // The six operands are three chained offsets: each point is relative to the one before it, not
    // to the starting point.
    case 8: {
      NEED(6);
      int32_t *a = st + s->count - 6;
      int32_t x1 = clampCoord((int64_t)s->x + a[0]), y1 = clampCoord((int64_t)s->y + a[1]);
      int32_t x2 = clampCoord((int64_t)x1 + a[2]), y2 = clampCoord((int64_t)y1 + a[3]);
      s->x = clampCoord((int64_t)x2 + a[4]);
      s->y = clampCoord((int64_t)y2 + a[5]);
      error = curveTo(s, x1, y1, x2, y2, s->x, s->y);
      s->count = 0;
      break;
    }
    case 9:
      error = Font_Outline_Bezier_close(s->outline);
      s->count = 0;
      break;
    case 10: { // callsubr
      NEED(1);
      // The subroutine number is popped first, so what remains on the shared stack are the
      // operands meant for the subroutine.
      int32_t n = st[--s->count];
      // In a flex sequence this call just marks the end of one move. Skipping it leaves the
      // collected pair in place on the stack.
      if (s->flex && n == 2) break;
      if (s->flex && n == 0) {
        // Seven moves leave 14 values and the call adds three more operands, hence 17. Those last
        // three are not read below.
        if (s->count < 17) return Error_PSType1_StackUnderflow;
        int32_t *a = st + s->count - 17;
        // The first pair leads to the reference point, which is not drawn; the second pair is
        // relative to it. With x = 100, a[0] = 50 and a[2] = -30 the first control point lies at
        // 120.
        int64_t px = (int64_t)s->x + a[0], py = (int64_t)s->y + a[1];
        int32_t p[12];
        for (int i = 0; i < 6; i++) {
          // The running sum stays in 64 bits and is not clamped itself, so limiting one point does
          // not shift those after it.
          px += a[2 + 2 * i];
          py += a[3 + 2 * i];
          p[2 * i] = clampCoord(px);
          p[2 * i + 1] = clampCoord(py);
        }
        // The six points make two curves that join at p[4], p[5]. The current point then moves to
        // the end of the second one, and flex ends so that later moves draw again.
        error = curveTo(s, p[0], p[1], p[2], p[3], p[4], p[5]);
        if (error == 0) error = curveTo(s, p[6], p[7], p[8], p[9], p[10], p[11]);
        s->x = p[10];
        s->y = p[11];
        s->flex = false;
        s->count = 0;
        break;
      }
      // subrCount is 0 when there is no array, so the range test comes first and keeps subrs from
      // being read then.
      if (n < 0 || n >= s->subrCount || s->subrs[n].bytes == nullptr) return Error_PSType1_BadSubr;
      if (s->depth >= MaxSubrDepth) return Error_PSType1_SubrDepth;
      s->depth++;
      error = run(s, s->subrs[n].bytes, s->subrs[n].length);
      // A subroutine may end with a return operator or simply run out of bytes; both count as
      // success, and the caller carries on after the call.
      if (error == -1) error = 0; // returned
      s->depth--;
      break;
    }
    case 11:
      // The outermost charstring has no caller to return to.
      if (s->depth == 0) return Error_PSType1_BadReturn;
      return -1;
    // Escape: the operator proper is the next byte, which has to be decrypted like the rest.
    case 12: {
      if (!next(&w)) return Error_PSType1_BadCharstring;
      switch (w) {
      case 0:
      case 1:
      case 2: s->count = 0; break;
      case 6: { // seac: the accented letter as a composite of two standard characters
        NEED(5);
        int32_t *a = st + s->count - 5; // asb adx ady bchar achar
        s->count = 0;
        // Both codes index std2unicode. One out of range is no error: the composite is left out
        // and the charstring goes on.
        if (a[3] < 0 || a[3] > 255 || a[4] < 0 || a[4] > 255) break;
        // The accent's own side bearing point goes to adx from the origin
        // of the composite, whose side bearing the base glyph shares.
        int32_t dx = clampCoord((int64_t)a[1] - a[0] + s->sideBearing), dy = a[2];
        // With asb 20, adx 150 and a side bearing of 50 the accent is shifted by 180. The side
        // bearing is the one set earlier in this charstring, or 0 if none was. A shift beyond 16
        // bits leaves the composite out without an error.
        if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767) break;
        error = Font_Outline_Bezier_defineComposite(s->outline, std2unicode[a[3]], std2unicode[a[4]],
                                                    dx, dy);
        break;
      }
      // sbw: side bearing point and width as x, y pairs; the vertical width is ignored. lastX and
      // lastY stay as they are, so the first move handed to the outline includes the side bearing.
      case 7:
        NEED(4);
        s->x = s->sideBearing = st[s->count - 4];
        s->y = st[s->count - 3];
        s->width = st[s->count - 2];
        s->sideBearingSet = s->widthSet = true;
        s->count = 0;
        break;
      case 12: { // div; a zero divisor gives 0
        NEED(2);
        int32_t a = st[s->count - 2], b = st[s->count - 1];
        // Integer division that truncates, so 7 and 2 give 3. INT32_MIN divided by -1 does not fit
        // the type and is taken out together with the zero divisor.
        st[s->count - 2] = b == 0 || (a == INT32_MIN && b == -1) ? 0 : a / b;
        s->count--;
        break;
      }
      case 16: { // callothersubr
        NEED(2);
        // On top lies the number of the procedure, below it the count of its arguments, then the
        // arguments themselves.
        int32_t number = st[s->count - 1], n = st[s->count - 2];
        s->count -= 2;
        if (n < 0) n = 0;
        // The arguments are dropped by lowering count, but their values remain in the array, where
        // a following pop can bring them back. A count larger than the stack empties it.
        s->count = n > s->count ? 0 : s->count - n;
        // Number 1 opens a flex sequence. Number 3 selects replacement hints: the 3 is written
        // just above the top, so the pop that follows yields it and the next callsubr runs
        // subroutine 3 in place of the one with the hints. Numbers 0 and 2 are refused, as the
        // flex calls of subroutines 0 and 2 are handled in callsubr without running their bodies.
        if (number == 1) s->flex = true;
        else if (number == 3 && s->count < StackSize) st[s->count] = 3;
        else if (number == 0 || number == 2) return Error_PSType1_BadOtherSubr;
        break;
      }
      case 17:
        // pop: raising count uncovers the value that callothersubr left above the top.
        if (s->count < StackSize) s->count++;
        break;
      // setcurrentpoint needs no action, since the end of a flex has already moved the current
      // point.
      case 33: break;
      default: return Error_PSType1_BadCharstring;
      }
      break;
    }
    // hsbw: the horizontal form of sbw, with the side bearing point on the baseline. The point
    // becomes the start for the first relative move.
    case 13:
      NEED(2);
      s->x = s->sideBearing = st[s->count - 2];
      s->y = 0;
      s->width = st[s->count - 1];
      s->sideBearingSet = s->widthSet = true;
      s->count = 0;
      break;
    case 14: s->count = 0; break;
    case 15: break;
    case 21:
      NEED(2);
      // A flex move already has both operands, so the pair simply stays on the stack.
      if (!s->flex) {
        s->x = clampCoord((int64_t)s->x + st[s->count - 2]);
        s->y = clampCoord((int64_t)s->y + st[s->count - 1]);
        error = moveTo(s, s->x, s->y);
        s->count = 0;
      }
      break;
    case 22:
      NEED(1);
      // The horizontal counterpart of vmoveto: the missing dy is appended as 0 above dx.
      if (s->flex) {
        if (s->count >= StackSize) return Error_PSType1_BadCharstring;
        st[s->count++] = 0;
      } else {
        s->x = clampCoord((int64_t)s->x + st[s->count - 1]);
        error = moveTo(s, s->x, s->y);
        s->count = 0;
      }
      break;
    // Starts vertically and ends horizontally, so two of the six offsets are implied zeros. From
    // 0, 0 the operands 10 20 30 40 give the points (0, 10), (20, 40) and (60, 40).
    case 30: { // vhcurveto
      NEED(4);
      int32_t *a = st + s->count - 4;
      int32_t x1 = s->x, y1 = clampCoord((int64_t)s->y + a[0]);
      int32_t x2 = clampCoord((int64_t)x1 + a[1]), y2 = clampCoord((int64_t)y1 + a[2]);
      s->x = clampCoord((int64_t)x2 + a[3]);
      s->y = y2;
      error = curveTo(s, x1, y1, x2, y2, s->x, s->y);
      s->count = 0;
      break;
    }
    // Starts horizontally and ends vertically. From 0, 0 the operands 10 20 30 40 give the points
    // (10, 0), (30, 30) and (30, 70).
    case 31: { // hvcurveto
      NEED(4);
      int32_t *a = st + s->count - 4;
      int32_t x1 = clampCoord((int64_t)s->x + a[0]), y1 = s->y;
      int32_t x2 = clampCoord((int64_t)x1 + a[1]), y2 = clampCoord((int64_t)y1 + a[2]);
      s->x = x2;
      s->y = clampCoord((int64_t)y2 + a[3]);
      error = curveTo(s, x1, y1, x2, y2, s->x, s->y);
      s->count = 0;
      break;
    }
    default: return Error_PSType1_BadCharstring;
    }
#undef NEED
    if (error) return error;
  }
  return 0;
}

} // namespace

// Runs a glyph's charstring into the given outline, which stays the caller's. Passing a pointer
// for the side bearing or the width makes that value mandatory: a glyph that did not run hsbw or
// sbw then fails, while null pointers let it pass.
int PSType1_Charstring_interpret(Font_Outline *outline, const PSType1_Subr *subrs, int count,
                                 const uint8_t *bytes, size_t length, int32_t *sideBearing,
                                 int32_t *width, int lenIV) {
  Charstring s = {};
  s.outline = outline;
  s.subrs = subrs;
  // A null array counts as empty, so a callsubr into it ends in the range check.
  s.subrCount = subrs ? count : 0;
  s.lenIV = lenIV;
  s.budget = 1u << 16;
  int error = run(&s, bytes, length);
  if (error == -1) error = Error_PSType1_BadReturn;
  if (error) return error;
  if (sideBearing) {
    if (!s.sideBearingSet) return Error_PSType1_NoSideBearing;
    *sideBearing = s.sideBearing;
  }
  if (width) {
    if (!s.widthSet) return Error_PSType1_NoWidth;
    *width = s.width;
  }
  return 0;
}

/* ---- eexec ---------------------------------------------------------------------------------- */

namespace {

// The zero byte counts as white space too, as in PostScript.
bool isSpace(uint8_t c) { return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

namespace {

// One byte through the eexec (and charstring) cipher.
inline uint8_t decryptStep(uint16_t *r, uint8_t c) {
  // The plain byte is taken with the state before the update, and the update uses the encrypted
  // byte. Bytes therefore have to pass through in order, including those whose plain value is
  // thrown away.
  uint8_t p = (uint8_t)(c ^ (*r >> 8));
  *r = (uint16_t)((c + *r) * 52845u + 22719u);
  return p;
}

enum { EexecKey = 55665, EexecWindow = 1024 };

// A stream that decrypts another stream as it is read. Its progress is kept here and not in local
// variables, because the source may pause in the middle of a header, a digit pair or the opening
// bytes, and the next call has to resume there.
struct EexecFilter {
  // Has to stay the first member: the callbacks receive an EStream pointer and cast it to the
  // whole filter.
  EStream head;
  EStream *source;
  uint8_t pending[4]; // the first four bytes, given back before the source
  int pendingCount, pendingPos;
  bool started, hex, ended;
  int skip;    // PFB header bytes still to skip
  int discard; // plain bytes still to drop
  int high;    // hexadecimal: the first digit of a pair, or -1
  uint16_t r;
  uint8_t window[EexecWindow];
};

// Replays the bytes used for detection before reading on, so they are decrypted like the others.
// Negative results of the source, -2 for a pause, are passed through.
int eexecByte(EexecFilter *f) {
  if (f->pendingPos < f->pendingCount) return f->pending[f->pendingPos++];
  return EStream_getByte(f->source);
}

// The end of the data, or the source's failure taken as ours.
int eexecEnd(EexecFilter *f) {
  // An error the filter has already recorded is kept and not overwritten.
  if (f->source->lastError != 0 && f->head.lastError == 0) f->head.lastError = f->source->lastError;
  f->ended = true;
  f->head.cursor = f->head.end = f->window;
  return -1;
}

// The first fill: the four bytes after white space tell hexadecimal from
// binary data and are then read again.
int eexecStart(EexecFilter *f) {
  // On a pause the bytes gathered so far stay in pending, and the next call goes on from there.
  while (f->pendingCount < 4) {
    int c = EStream_getByte(f->source);
    if (c == -2) return -2;
    if (c < 0) {
      eexecEnd(f);
      // Fewer than four bytes is an error of the format, unless the source reported a failure of
      // its own.
      if (f->head.lastError == 0) f->head.lastError = Error_PSType1_Eexec;
      return -1;
    }
    // White space is skipped just before the first byte; later it may be binary data.
    if (f->pendingCount == 0 && isSpace((uint8_t)c)) continue;
    f->pending[f->pendingCount++] = (uint8_t)c;
  }
  f->hex = true;
  for (int i = 0; i < 4; i++) f->hex = f->hex && hexValue(f->pending[i]) >= 0;
  // The header is six bytes long and the four pending ones are part of it: they are replayed,
  // skipped, and two more follow from the source.
  if (!f->hex && f->pending[0] == 0x80) f->skip = 6; // a PFB segment header
  f->started = true;
  return 0;
}

// Refills the window and returns its first byte, -1 at the end or -2 when the source has paused.
// Bytes decrypted before a pause or an end are delivered first; the next call then meets that
// condition again.
int eexecNext(EStream *stream) {
  EexecFilter *f = (EexecFilter *)stream;
  if (f->ended) return -1;
  if (!f->started) {
    int e = eexecStart(f);
    if (e) return e;
  }
  int n = 0;
  bool paused = false, stopped = false;
  // A fill can end without output, for example when the bytes decoded so far were all among the
  // four discarded ones. Returning then would look like the end, so the loop tries again.
  while (n == 0 && !paused && !stopped) {
    int decoded = 0;
    while (n < EexecWindow) {
      int c = eexecByte(f);
      if (c < 0) {
        paused = c == -2;
        stopped = !paused;
        break;
      }
      if (f->skip > 0) {
        f->skip--;
        continue;
      }
      if (f->hex) {
        if (isSpace((uint8_t)c)) continue;
        int h = hexValue((uint8_t)c);
        // If nothing was decoded in this round, the stray character ends the data altogether.
        if (h < 0) { // ends this fill; a half-read pair is dropped
          f->high = -1;
          if (decoded == 0) stopped = true;
          break;
        }
        // The first digit waits in the filter, so a pair may be split by white space or by a
        // pause. The digits A and 5 make 0xA5.
        if (f->high < 0) {
          f->high = h;
          continue;
        }
        c = f->high << 4 | h;
        f->high = -1;
      }
      decoded++;
      uint8_t plain = decryptStep(&f->r, (uint8_t)c);
      // Dropped bytes have gone through the cipher but do not take up room in the window.
      if (f->discard > 0) f->discard--;
      else f->window[n++] = plain;
    }
  }
  if (n == 0) {
    if (paused) return -2;
    return eexecEnd(f);
  }
  // The first byte is the return value, so the cursor starts behind it.
  f->head.cursor = f->window + 1;
  f->head.end = f->window + n;
  return f->window[0];
}

// Frees the filter alone. The source belongs to whoever created it and has to outlive the filter.
void eexecDestroy(EStream *stream) { Pal_Mem_free(stream); }

int eexecMeta(EStream *stream, int key, void *inout) {
  return EStream_meta(((EexecFilter *)stream)->source, key, inout);
}

} // namespace

// Reads nothing yet: the format is detected at the first fill, which the empty window brings
// about. A null result leaves the source with the caller.
EStream *EStream_createEexec(EStream *source) {
  if (source == nullptr) return nullptr;
  EexecFilter *f = (EexecFilter *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return nullptr;
  f->source = source;
  f->r = EexecKey;
  f->discard = 4;
  f->high = -1;
  f->head.nextAndFillBuf = eexecNext;
  f->head.destroy = eexecDestroy;
  f->head.meta = eexecMeta;
  f->head.cursor = f->head.end = f->window;
  return &f->head;
}

// The one-pass counterpart of the filter for data already in memory. With binary set, neither
// white space nor hexadecimal digits are looked for, because encrypted bytes may happen to look
// like either. On success the caller frees *out.
int PSType1_decryptEexec(const uint8_t *data, size_t length, int binary, uint8_t **out, size_t *outLength) {
  *out = nullptr;
  *outLength = 0;
  size_t pos = 0;
  while (!binary && pos < length && isSpace(data[pos])) pos++;
  if (length - pos < 4) return Error_PSType1_Eexec;
  bool hex = !binary;
  for (int i = 0; i < 4; i++) hex = hex && hexValue(data[pos + i]) >= 0;
  // The output has no more bytes than the input, so the buffer does not need to grow.
  uint8_t *buffer = (uint8_t *)Pal_Mem_malloc(length - pos + 1);
  if (buffer == nullptr) return Error_OutOfMemory;
  uint16_t r = EexecKey;
  size_t n = 0, skip = 4;
  // Drops the first four plain bytes and stores the rest.
  auto plain = [&](uint8_t c) {
    uint8_t p = decryptStep(&r, c);
    if (skip) skip--;
    else buffer[n++] = p;
  };
  if (hex) {
    int high = -1;
    for (; pos < length; pos++) {
      uint8_t c = data[pos];
      if (isSpace(c)) continue;
      int h = hexValue(c);
      // The first character that is neither a digit nor white space ends the data without an
      // error.
      if (h < 0) break;
      if (high < 0) high = h;
      else {
        plain((uint8_t)(high << 4 | h));
        high = -1;
      }
    }
  } else {
    for (; pos < length; pos++) plain(data[pos]);
  }
  // Fewer than four bytes were decoded, so the opening bytes are incomplete. Exactly four is
  // accepted and gives an empty result.
  if (skip) {
    Pal_Mem_free(buffer);
    return Error_PSType1_Eexec;
  }
  *out = buffer;
  *outLength = n;
  return 0;
}

/* ---- tokens --------------------------------------------------------------------------------- */

namespace {

enum TokenKind { Tok_End, Tok_Int, Tok_Name, Tok_Literal, Tok_String, Tok_Other };

struct Lexer {
  const uint8_t *p;
  size_t n, pos;
};

// text points into the lexer's buffer and is not terminated by a zero, so the buffer has to
// outlive the token. For a literal the slash is left out, for a string the brackets are included.
// value counts for Tok_Int alone.
struct Token {
  TokenKind kind;
  const uint8_t *text;
  size_t length;
  int32_t value;
};

bool isDelimiter(uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

// Literals do not match, so a glyph named /end is not mistaken for the operator end.
bool tokenIs(const Token &t, const char *s) {
  size_t n = strlen(s);
  return (t.kind == Tok_Name || t.kind == Tok_Other) && t.length == n && memcmp(t.text, s, n) == 0;
}

// The next token; strings and procedures are skipped as one token.
int nextToken(Lexer *lx, Token *t) {
  *t = Token{Tok_End, nullptr, 0, 0};
  for (;;) {
    while (lx->pos < lx->n && isSpace(lx->p[lx->pos])) lx->pos++;
    if (lx->pos >= lx->n) return 0;
    if (lx->p[lx->pos] != '%') break;
    while (lx->pos < lx->n && lx->p[lx->pos] != '\n' && lx->p[lx->pos] != '\r') lx->pos++;
  }
  uint8_t c = lx->p[lx->pos];
  size_t start = lx->pos;
  if (c == '(') {
    int depth = 0;
    while (lx->pos < lx->n) {
      uint8_t d = lx->p[lx->pos++];
      // An escaped character is passed over, so \) does not close the string. A backslash as the
      // last byte moves pos beyond the end, which the check after the loop catches.
      if (d == '\\') lx->pos++;
      else if (d == '(') depth++;
      else if (d == ')' && --depth == 0) break;
    }
    if (depth != 0 || lx->pos > lx->n) return Error_PSType1_BadLexer;
    *t = Token{Tok_String, lx->p + start, lx->pos - start, 0};
    return 0;
  }
  // Doubled brackets are one token, a lone < opens a hexadecimal string that runs to the next >.
  if (c == '<' || c == '>') {
    lx->pos++;
    if (lx->pos < lx->n && lx->p[lx->pos] == c) lx->pos++;
    else if (c == '<') {
      while (lx->pos < lx->n && lx->p[lx->pos] != '>') lx->pos++;
      if (lx->pos >= lx->n) return Error_PSType1_BadLexer;
      lx->pos++;
      *t = Token{Tok_String, lx->p + start, lx->pos - start, 0};
      return 0;
    }
    *t = Token{Tok_Other, lx->p + start, lx->pos - start, 0};
    return 0;
  }
  if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
    lx->pos++;
    *t = Token{Tok_Other, lx->p + start, 1, 0};
    return 0;
  }
  bool literal = c == '/';
  // Anything reaching this point as a name starts with an ordinary character, so it has at least
  // one byte and the scan moves on. A literal may be empty, but its slash has been consumed.
  if (literal) start = ++lx->pos;
  while (lx->pos < lx->n && !isSpace(lx->p[lx->pos]) && !isDelimiter(lx->p[lx->pos])) lx->pos++;
  size_t len = lx->pos - start;
  *t = Token{literal ? Tok_Literal : Tok_Name, lx->p + start, len, 0};
  // Ten characters at most, sign included, keep the sum well inside 64 bits. Whatever is not a
  // plain integer, such as 0.001 or a lone minus sign, stays a name; readMatrix relies on that for
  // real numbers.
  if (!literal && len > 0 && len < 11) {
    size_t i = 0;
    bool negative = false;
    if (t->text[0] == '-' || t->text[0] == '+') negative = t->text[i++] == '-';
    int64_t v = 0;
    bool digits = i < len;
    for (; i < len && digits; i++) {
      if (t->text[i] < '0' || t->text[i] > '9') digits = false;
      else v = v * 10 + (t->text[i] - '0');
    }
    if (digits && v <= INT32_MAX) {
      t->kind = Tok_Int;
      t->value = (int32_t)(negative ? -v : v);
    }
  }
  return 0;
}

// Gives a zero-terminated copy that the caller frees, or null when memory runs out.
char *copyText(const Token &t) {
  char *s = (char *)Pal_Mem_malloc(t.length + 1);
  if (s) {
    memcpy(s, t.text, t.length);
    s[t.length] = 0;
  }
  return s;
}

} // namespace

/* ---- the glyph table ------------------------------------------------------------------------ */

struct PSType1_MappingEntry {
  char *name;
  uint8_t *bytes;
  size_t length;
  PSType1_MappingEntry *next;
};

// A list with the newest entry in front. position and cursor remember where the last enumeration
// stopped, so walking through the indices does not start over at each step.
struct PSType1_Mapping {
  PSType1_MappingEntry *head;
  int position; // of the cursor entry; -1 before the first use
  PSType1_MappingEntry *cursor;
};

PSType1_Mapping *PSType1_Mapping_create() {
  PSType1_Mapping *m = (PSType1_Mapping *)Pal_Mem_calloc(1, sizeof *m);
  if (m) m->position = -1;
  return m;
}

// Stores copies of the name and the bytes. An existing entry of the same name is not replaced; the
// new one just comes before it in the enumeration.
int PSType1_Mapping_set(PSType1_Mapping *table, const char *name, const uint8_t *bytes, size_t length) {
  if (table == nullptr || name == nullptr || (bytes == nullptr && length > 0)) return Error_BadArgument;
  size_t n = strlen(name);
  PSType1_MappingEntry *e = (PSType1_MappingEntry *)Pal_Mem_calloc(1, sizeof *e);
  if (e) e->name = (char *)Pal_Mem_malloc(n + 1);
  // An empty glyph still gets one byte, because a null pointer means failure here and the end of
  // the table in enumerate.
  if (e && e->name) e->bytes = (uint8_t *)Pal_Mem_malloc(length ? length : 1);
  if (e == nullptr || e->name == nullptr || e->bytes == nullptr) {
    if (e) Pal_Mem_free(e->name);
    Pal_Mem_free(e);
    return Error_OutOfMemory;
  }
  memcpy(e->name, name, n + 1);
  if (length) memcpy(e->bytes, bytes, length);
  e->length = length;
  e->next = table->head;
  table->head = e;
  table->position = -1; // positions have moved
  table->cursor = nullptr;
  return 0;
}

// Index 0 is the entry added last. Going from 5 to 6 costs one step, while going back to 2
// restarts at the head. The name and bytes returned belong to the table and last until it is
// destroyed.
const uint8_t *PSType1_Mapping_enumerate(PSType1_Mapping *table, int n, const char **name, size_t *length) {
  if (name) *name = nullptr;
  if (length) *length = 0;
  if (table == nullptr || n < 0) return nullptr;
  if (table->position < 0 || n < table->position) {
    table->position = 0;
    table->cursor = table->head;
  }
  while (table->cursor && table->position < n) {
    table->cursor = table->cursor->next;
    table->position++;
  }
  if (table->cursor == nullptr) {
    // Running past the end forgets the position, so the next call starts at the head again.
    table->position = -1;
    return nullptr;
  }
  if (name) *name = table->cursor->name;
  if (length) *length = table->cursor->length;
  return table->cursor->bytes;
}

void PSType1_Mapping_destroy(PSType1_Mapping *table) {
  if (table == nullptr) return;
  for (PSType1_MappingEntry *e = table->head, *next; e; e = next) {
    // The link has to be read before its entry is freed.
    next = e->next;
    Pal_Mem_free(e->name);
    Pal_Mem_free(e->bytes);
    Pal_Mem_free(e);
  }
  Pal_Mem_free(table);
}

namespace {

/* ---- the program ---------------------------------------------------------------------------- */

struct Program {
  Lexer lx;
  uint8_t *plain;  // the reassembled PFB segments, or null
  uint8_t *secret; // the decrypted eexec part, or null
  size_t binaryStart; // where the first binary PFB segment starts in plain
  int error;
  char *fontName;
  bool standardEncoding;
  char **encoding; // slots; null when absent
  int encodingCount;
  PSType1_Subr *subrs;
  int subrCount;
  bool haveSubrs, haveCharStrings;
  PSType1_Mapping *glyphs; // made with the CharStrings
  int lenIV;
  int unitsPerEm;
};

// PFB files: the ASCII and binary segments joined; the caller frees *out.
int joinSegments(const uint8_t *data, size_t length, uint8_t **out, size_t *outLength, size_t *binaryStart) {
  *out = nullptr;
  *binaryStart = SIZE_MAX;
  *outLength = 0;
  // Segment headers are left out of the result, so the joined data fits in the length of the
  // input.
  uint8_t *buffer = (uint8_t *)Pal_Mem_malloc(length);
  if (buffer == nullptr) return Error_OutOfMemory;
  size_t pos = 0, n = 0;
  // Stops at the first bytes that are not the header of an ASCII (1) or binary (2) segment, such
  // as the end marker.
  while (pos + 2 <= length && data[pos] == 0x80 && (data[pos + 1] == 1 || data[pos + 1] == 2)) {
    if (length - pos < 6) break;
    // The size is stored lowest byte first: 00 10 00 00 means 4096.
    uint32_t size = (uint32_t)data[pos + 2] | (uint32_t)data[pos + 3] << 8 | (uint32_t)data[pos + 4] << 16 |
                    (uint32_t)data[pos + 5] << 24;
    if (data[pos + 1] == 2 && *binaryStart == SIZE_MAX) *binaryStart = n;
    pos += 6;
    // A segment that claims more than is left is cut to the rest, which keeps the copy inside the
    // input.
    if (size > length - pos) size = (uint32_t)(length - pos);
    memcpy(buffer + n, data + pos, size);
    n += size;
    pos += size;
  }
  *out = buffer;
  *outLength = n;
  return 0;
}

// The token source of the parsers below. It hides the change from clear to encrypted text: at
// eexec the rest is decrypted and the lexer moves to the result, so callers just see the tokens go
// on.
int next(Program *pg, Token *t) {
  int e = nextToken(&pg->lx, t);
  if (e) return e;
  if (tokenIs(*t, "eexec")) {
    // A second eexec inside the decrypted part is refused, which also limits the recursion below
    // to one step.
    if (pg->secret) return Error_PSType1_Eexec;
    size_t n = 0;
    // A PFB file's binary segment starts exactly where it says, whatever
    // its first bytes are.
    bool binary = pg->plain && pg->binaryStart >= pg->lx.pos && pg->binaryStart < pg->lx.n;
    size_t from = binary ? pg->binaryStart : pg->lx.pos;
    e = PSType1_decryptEexec(pg->lx.p + from, pg->lx.n - from, binary, &pg->secret, &n);
    if (e) return e;
    // The earlier buffer is kept, since tokens and other pointers may still refer to it.
    pg->lx = Lexer{pg->secret, n, 0};
    return next(pg, t);
  }
  // closefile ends the encrypted part; what follows it is treated as the end of the program.
  if (tokenIs(*t, "closefile")) *t = Token{Tok_End, nullptr, 0, 0};
  return 0;
}

// Reads the space after RD and n raw bytes.
int rawBytes(Program *pg, int32_t n, const uint8_t **bytes, int badData) {
  Lexer *lx = &pg->lx;
  if (n < 0 || lx->pos >= lx->n) return badData;
  // Exactly one byte is skipped: the data is binary and may itself begin with a byte that looks
  // like white space.
  lx->pos++; // the single space
  // Compared with what is left and not added to pos, so a huge length cannot wrap around.
  if ((size_t)n > lx->n - lx->pos) return Error_PSType1_BadCharStrings;
  *bytes = lx->p + lx->pos;
  lx->pos += (size_t)n;
  return 0;
}

// Handles both StandardEncoding and an array filled by entries such as dup 65 /A put, which stores
// A in slot 65. Slots without an entry stay null.
int readEncoding(Program *pg) {
  if (pg->standardEncoding || pg->encoding) return Error_PSType1_DupEncoding;
  Token t;
  int e = next(pg, &t);
  if (e) return e;
  if (tokenIs(t, "StandardEncoding")) {
    pg->standardEncoding = true;
    return 0;
  }
  if (t.kind != Tok_Int || t.value <= 0) return Error_PSType1_BadEncoding;
  int32_t count = t.value;
  if ((e = next(pg, &t)) != 0) return e;
  if (!tokenIs(t, "array")) return Error_PSType1_BadEncoding;
  // Each slot needs a few bytes of program: bound the count by the data left.
  if ((size_t)count > pg->lx.n - pg->lx.pos + 256) return Error_PSType1_BadEncoding;
  pg->encoding = (char **)Pal_Mem_calloc((size_t)count, sizeof(char *));
  if (pg->encoding == nullptr) return Error_OutOfMemory;
  pg->encodingCount = count;
  for (;;) {
    // Skips whatever stands between the entries, including the loop that usually fills the array
    // with .notdef.
    do {
      if ((e = next(pg, &t)) != 0) return e;
      if (t.kind == Tok_End) return Error_PSType1_BadEncoding;
    } while (!tokenIs(t, "dup") && !tokenIs(t, "def"));
    if (tokenIs(t, "def")) return 0;
    Token index, name, put;
    if ((e = next(pg, &index)) != 0 || (e = next(pg, &name)) != 0 || (e = next(pg, &put)) != 0) return e;
    // An entry of another shape, or with an index outside the array, ends the reading without an
    // error and keeps the slots read so far.
    if (index.kind != Tok_Int || index.value < 0 || index.value >= count || name.kind != Tok_Literal ||
        !tokenIs(put, "put"))
      return 0;
    // A slot may be given twice; the later name replaces the earlier one.
    Pal_Mem_free(pg->encoding[index.value]);
    pg->encoding[index.value] = copyText(name);
    if (pg->encoding[index.value] == nullptr) return Error_OutOfMemory;
  }
}

int readSubrs(Program *pg) {
  if (pg->haveSubrs) return Error_PSType1_DupSubrs;
  pg->haveSubrs = true;
  Token t;
  int e = next(pg, &t);
  if (e) return e;
  if (t.kind != Tok_Int || t.value <= 0) return Error_PSType1_BadSubrs;
  int32_t count = t.value;
  if ((e = next(pg, &t)) != 0) return e;
  if (!tokenIs(t, "array")) return Error_PSType1_BadSubrs;
  // An entry takes more than four bytes of program, so a count beyond this cannot be genuine and
  // would just cause a large allocation.
  if ((size_t)count > (pg->lx.n - pg->lx.pos) / 4 + 1) return Error_PSType1_BadSubrs;
  pg->subrs = (PSType1_Subr *)Pal_Mem_calloc((size_t)count, sizeof *pg->subrs);
  if (pg->subrs == nullptr) return Error_OutOfMemory;
  pg->subrCount = count;
  for (int32_t i = 0; i < count; i++) {
    Token dup, index, size, rd;
    if ((e = next(pg, &dup)) != 0 || (e = next(pg, &index)) != 0 || (e = next(pg, &size)) != 0 ||
        (e = next(pg, &rd)) != 0)
      return e;
    // Entries have to come in order without gaps, so a complete run fills the whole array.
    if (!tokenIs(dup, "dup") || index.kind != Tok_Int || index.value != i || size.kind != Tok_Int ||
        !(tokenIs(rd, "RD") || tokenIs(rd, "-|")))
      return Error_PSType1_BadSubrs;
    // The bytes are not copied: the entry points into the program's buffer and is still encrypted.
    // It is decrypted when called, by which time lenIV is known wherever it stood in the program.
    if ((e = rawBytes(pg, size.value, &pg->subrs[i].bytes, Error_PSType1_BadSubrs)) != 0) return e;
    pg->subrs[i].length = (size_t)size.value;
    // One closing token is consumed whatever its name; noaccess has to be followed by put.
    if ((e = next(pg, &t)) != 0) return e;
    if (tokenIs(t, "noaccess")) {
      if ((e = next(pg, &t)) != 0) return e;
      if (!tokenIs(t, "put")) return Error_PSType1_BadSubrs;
    }
  }
  return 0;
}

int readCharStrings(Program *pg) {
  if (pg->haveCharStrings) return Error_PSType1_DupCharStrings;
  pg->haveCharStrings = true;
  if ((pg->glyphs = PSType1_Mapping_create()) == nullptr) return Error_OutOfMemory;
  Token t;
  int e;
  // Passes over the size and the dictionary operators up to begin.
  do {
    if ((e = next(pg, &t)) != 0) return e;
    if (t.kind == Tok_End) return Error_PSType1_BadCharStrings;
  } while (!tokenIs(t, "begin"));
  for (;;) {
    if ((e = next(pg, &t)) != 0) return e;
    if (tokenIs(t, "end")) return 0;
    Token size, rd, nd;
    if (t.kind != Tok_Literal) return Error_PSType1_BadCharStrings;
    if ((e = next(pg, &size)) != 0 || (e = next(pg, &rd)) != 0) return e;
    if (size.kind != Tok_Int || !(tokenIs(rd, "RD") || tokenIs(rd, "-|"))) return Error_PSType1_BadCharStrings;
    const uint8_t *bytes = nullptr;
    if ((e = rawBytes(pg, size.value, &bytes, Error_PSType1_BadCharStrings)) != 0) return e;
    if ((e = next(pg, &nd)) != 0) return e;
    if (!(tokenIs(nd, "ND") || tokenIs(nd, "|-") || tokenIs(nd, "|"))) return Error_PSType1_BadCharStrings;
    // The token is not zero-terminated, so the name goes through a temporary copy. The table makes
    // its own, hence the free right after.
    char *name = copyText(t);
    if (name == nullptr) return Error_OutOfMemory;
    e = PSType1_Mapping_set(pg->glyphs, name, bytes, (size_t)size.value);
    Pal_Mem_free(name);
    if (e) return e;
  }
}

// Derives unitsPerEm from the first entry of the matrix. A form it does not understand is no error
// and leaves the default; the remaining entries are passed over by scan.
int readMatrix(Program *pg) {
  Token t;
  int e = next(pg, &t);
  if (e || !tokenIs(t, "[")) return e;
  if ((e = next(pg, &t)) != 0) return e;
  // Real numbers arrive as names, so an entry written as a plain integer keeps the default too.
  if (t.kind != Tok_Name || t.length == 0 || t.length > 40) return 0;
  size_t i = 0;
  if (t.text[i] == '-') i++;
  if (i < t.length && t.text[i] == '.') i++;
  if (i >= t.length || t.text[i] < '0' || t.text[i] > '9') return 0;
  // Decimal value of the first entry.
  double v = 0, scale = 1;
  bool fraction = false, negative = t.text[0] == '-';
  for (i = negative ? 1 : 0; i < t.length; i++) {
    uint8_t c = t.text[i];
    if (c == '.' && !fraction) fraction = true;
    else if (c >= '0' && c <= '9') {
      // Each decimal place shrinks scale before it is used: 0.25 adds 2 times 0.1 and then 5 times
      // 0.01.
      if (fraction) v += (c - '0') * (scale /= 10);
      else v = v * 10 + (c - '0');
    } else if (c == 'e' || c == 'E') {
      int exponent = 0;
      bool minus = false;
      i++;
      if (i < t.length && (t.text[i] == '-' || t.text[i] == '+')) minus = t.text[i++] == '-';
      // Reading stops once the exponent reaches 400, which bounds the loop that applies it.
      for (; i < t.length && t.text[i] >= '0' && t.text[i] <= '9' && exponent < 400; i++)
        exponent = exponent * 10 + (t.text[i] - '0');
      for (int k = 0; k < exponent; k++) v = minus ? v / 10 : v * 10;
      break;
    } else break;
  }
  // A negative entry then fails the range test below and keeps the default.
  if (negative) v = -v;
  // A value whose reciprocal does not fit keeps the default of 1000.
  if (v > 1.0 / 65535.0 && v <= 1.0) pg->unitsPerEm = (int)(1.0 / v);
  return 0;
}

// Reacts to known literal names wherever they appear and ignores the rest, so the order of the
// dictionary entries does not matter. It ends at the end of the data or at closefile.
int scan(Program *pg) {
  Token t;
  for (;;) {
    int e = next(pg, &t);
    if (e) return e;
    if (t.kind == Tok_End) return 0;
    if (t.kind != Tok_Literal) continue;
    // The first FontName counts; later ones are passed over like unknown names.
    if (t.length == 8 && memcmp(t.text, "FontName", 8) == 0 && pg->fontName == nullptr) {
      if ((e = next(pg, &t)) != 0) return e;
      if (t.kind != Tok_Literal) return Error_PSType1_BadFontName;
      if ((pg->fontName = copyText(t)) == nullptr) return Error_OutOfMemory;
    } else if (t.length == 5 && memcmp(t.text, "lenIV", 5) == 0) {
      if ((e = next(pg, &t)) != 0) return e;
      // A value outside 0 to 255 is ignored and the previous one stays.
      if (t.kind == Tok_Int && t.value >= 0 && t.value < 256) pg->lenIV = t.value;
    } else if (t.length == 10 && memcmp(t.text, "FontMatrix", 10) == 0) {
      if ((e = readMatrix(pg)) != 0) return e;
    } else if (t.length == 8 && memcmp(t.text, "Encoding", 8) == 0) {
      if ((e = readEncoding(pg)) != 0) return e;
    } else if (t.length == 5 && memcmp(t.text, "Subrs", 5) == 0) {
      if ((e = readSubrs(pg)) != 0) return e;
    } else if (t.length == 11 && memcmp(t.text, "CharStrings", 11) == 0) {
      if ((e = readCharStrings(pg)) != 0) return e;
    }
  }
}

// Also serves a program that failed halfway, which works because it starts zeroed. The subroutine
// bytes are not freed one by one, as they lie inside the buffers.
void freeProgram(Program *pg) {
  PSType1_Mapping_destroy(pg->glyphs);
  for (int i = 0; pg->encoding && i < pg->encodingCount; i++) Pal_Mem_free(pg->encoding[i]);
  Pal_Mem_free(pg->encoding);
  Pal_Mem_free(pg->subrs);
  Pal_Mem_free(pg->fontName);
  Pal_Mem_free(pg->secret);
  Pal_Mem_free(pg->plain);
}

} // namespace

// Scans the whole program first and then forges the glyphs, since a charstring may need
// subroutines and lenIV. On success the caller owns the font and the encoding table; the table
// stays null for StandardEncoding.
int PSType1_interpret(Kelda_Context *ctx, const uint8_t *data, size_t length, PDF2UnicodeMap *registry,
                      Font_Object **font, uint16_t **encoding) {
  *font = nullptr;
  if (encoding) *encoding = nullptr;
  Program pg = {};
  pg.lenIV = 4;
  pg.unitsPerEm = 1000;
  pg.lx = Lexer{data, length, 0};
  // A first byte of 0x80 marks a PFB file. The length is tested first because data may be null
  // when it is 0.
  if (length > 0 && data[0] == 0x80) {
    size_t n = 0;
    int e = joinSegments(data, length, &pg.plain, &n, &pg.binaryStart);
    if (e) return e;
    pg.lx = Lexer{pg.plain, n, 0};
  }
  int error = scan(&pg);
  if (error == 0 && !pg.standardEncoding && pg.encoding == nullptr) error = Error_PSType1_NoEncoding;
  if (error == 0 && !pg.haveCharStrings) error = Error_PSType1_NoCharStrings;
  Font_Object *forge = nullptr;
  if (error == 0) error = Font_Forge_create(ctx, pg.fontName, pg.unitsPerEm, 1, &forge);
  // The last defined glyph first, so that a later duplicate wins.
  const char *name = nullptr;
  size_t glyphLength = 0;
  const uint8_t *glyph = nullptr;
  for (int i = 0; error == 0 && (glyph = PSType1_Mapping_enumerate(pg.glyphs, i, &name, &glyphLength)) != nullptr; i++) {
    uint16_t code = 0;
    error = PDF2Unicode_nameToUnicode(registry, name, 1, &code);
    // A name without a Unicode value just leaves its glyph out.
    if (error || code == 0) continue;
    Font_Outline *outline = nullptr;
    int32_t sb = 0, width = 0;
    int e = Font_Outline_create(&outline, Font_Outline_Bezier);
    if (e == 0)
      e = PSType1_Charstring_interpret(outline, pg.subrs, pg.subrCount, glyph, glyphLength, &sb, &width,
                                       pg.lenIV);
    if (e == 0) e = Font_Outline_createDone(outline);
    if (e == 0) e = Font_Forge_addOutline(forge, code, outline, sb, width);
    // After a successful add the outline belongs to the forge, so it is destroyed here on failure
    // alone.
    if (e) Font_Outline_destroy(outline);
    // Other errors cost one glyph, not the font.
    if (e == Error_OutOfMemory) error = e; // a glyph that cannot be stored fails the font
  }
  if (error) {
    Font_Forge_destroy(forge);
    freeProgram(&pg);
    return error;
  }
  // Built before the program is freed, because it is made from the names in its encoding slots.
  // Codes without a name stay 0, slots beyond 255 are ignored, and a name that cannot be converted
  // does not fail the font.
  uint16_t *table = nullptr;
  if (encoding && pg.encoding) {
    table = (uint16_t *)Pal_Mem_calloc(256, sizeof *table);
    if (table == nullptr) error = Error_OutOfMemory;
    for (int j = 0; table && j < 256 && j < pg.encodingCount; j++)
      if (pg.encoding[j]) PDF2Unicode_nameToUnicode(registry, pg.encoding[j], 0, &table[j]);
  }
  if (error) Font_Forge_destroy(forge);
  else error = Font_Forge_createDone(ctx, forge); // destroys the forge on failure
  freeProgram(&pg);
  if (error) {
    Pal_Mem_free(table);
    return error;
  }
  if (encoding) *encoding = table;
  *font = forge;
  return 0;
}

// Collects the stream in memory and hands it to PSType1_interpret; the results and their ownership
// are the same as there.
int PSType1_interpretEStream(EStream *stream, Kelda_Context *ctx, PDF2UnicodeMap *registry, Font_Object **font,
                             uint16_t **encoding) {
  *font = nullptr;
  if (encoding) *encoding = nullptr;
  if (stream == nullptr) return Error_BadArgument;
  // The program is read whole: the scanner works on the bytes in place.
  uint8_t *data = nullptr;
  size_t length = 0, capacity = 0;
  int error = 0;
  for (;;) {
    // A fill without data is either the end or a failure; the stream's last error tells which,
    // with 0 meaning that the data is complete.
    if (stream->cursor == stream->end && EStream_fillBuffer(stream, 0) <= 0) {
      error = EStream_lastError(stream);
      break;
    }
    size_t n = (size_t)(stream->end - stream->cursor);
    if (length + n > capacity) {
      // Capacity starts at 16384 and doubles until the new bytes fit: a need of 40000 gives 65536.
      size_t cap = capacity ? capacity : 0x4000;
      while (cap < length + n) cap *= 2;
      uint8_t *grown = (uint8_t *)Pal_Mem_realloc(data, cap);
      // A failed realloc leaves the old block in place, so data keeps its value and is freed at
      // the end.
      if (grown == nullptr) {
        error = Error_OutOfMemory;
        break;
      }
      data = grown;
      capacity = cap;
    }
    memcpy(data + length, stream->cursor, n);
    length += n;
    // Marks the buffer as consumed, so that the next round refills it.
    stream->cursor = stream->end;
  }
  if (error == 0) error = PSType1_interpret(ctx, data, length, registry, font, encoding);
  Pal_Mem_free(data);
  return error;
}
