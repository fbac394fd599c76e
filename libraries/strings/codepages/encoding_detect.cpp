// Encoding detection (encoding_detect.h): the family detectors, the
// top-level detector that strings them together, and the choice.
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/codepages/encoding_detect.h"

#include <string.h>

#include <initializer_list>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Candidate numbers.
enum {
  Cand_Ascii = 0,
  Cand_Utf8 = 1,
  Cand_EucJp = 2,
  Cand_EucKr = 3,
  Cand_EucTw = 4,
  Cand_EucCn = 5,
  Cand_Big5 = 6,
  Cand_Gbk = 7,
  Cand_ShiftJis = 8,
  Cand_Iso2022Cn = 9,
  Cand_Iso2022Jp = 10,
  Cand_Iso2022Kr = 11,
  Cand_Cp949 = 12,
  Cand_Utf16Le = 13,
  Cand_Utf16Be = 14,
  // Sizes the possible array that EncodingDetector_bestEncoding indexes by candidate number, so it
  // must stay above the highest of them.
  Cand_Count = 15
};

} // namespace

struct EncodingDetector_Detector;

// A detector's operations, in slot order.
struct EncodingDetector_DetectorOps {
  int (*getNumEncodings)(EncodingDetector_Detector *self);
  // out needs room for as many numbers as getNumEncodings returns.
  void (*getEncodings)(EncodingDetector_Detector *self, int *out);
  // results points at this detector's own slots. A nonzero slot means that its encoding is still
  // possible. State is kept between calls, so a text may be split at any byte.
  void (*feed)(EncodingDetector_Detector *self, const unsigned char *bytes, size_t length, int32_t *results);
  void (*destroy)(EncodingDetector_Detector *self);
};

struct EncodingDetector_Detector {
  const EncodingDetector_DetectorOps *ops;
};

namespace {

// A family detector: its candidates, in result order, and its machine's
// state. The state words mean what each family's feed makes of them.
struct Family {
  // Must stay first, because the operations cast the detector pointer to Family.
  EncodingDetector_Detector base;
  int count;
  // Four is the size of the largest family, EUC; a larger one needs more room here.
  int candidates[4];
  int state;
  int state2;
  int counter;
  int counter2;
  // The first byte of a unit whose second byte is still to come, possibly in the next feed.
  unsigned lead;
  unsigned char prefix[64]; // UTF-16: the first bytes, until they decide
};

// Tab, line feed, carriage return and printable ASCII. Zero and ESC are not text, so a zero inside
// the text rules out the byte-oriented encodings, and ESC is left to the ISO-2022 machine.
int isText(unsigned b) { return b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E); }

int familyNum(EncodingDetector_Detector *self) { return ((Family *)self)->count; }

void familyEncodings(EncodingDetector_Detector *self, int *out) {
  Family *f = (Family *)self;
  for (int i = 0; i < f->count; i++) out[i] = f->candidates[i];
}

void familyDestroy(EncodingDetector_Detector *self) { Pal_Mem_free(self); }

// Lets a family with several results stop reading once none of them is possible.
int allClear(const int32_t *r, int n) {
  for (int i = 0; i < n; i++) {
    if (r[i] != 0) return 0;
  }
  return 1;
}

/* ---- ASCII ----------------------------------------------------------------------------- */

void feedAscii(EncodingDetector_Detector *, const unsigned char *p, size_t n, int32_t *r) {
  for (size_t i = 0; i < n && r[0] != 0; i++) {
    unsigned b = p[i];
    // These six high bytes do not rule ASCII out, so text that is otherwise plain still gets the
    // caller's default in bestEncoding.
    if (isText(b) || b == 0x91 || b == 0x92 || b == 0xA0 || b == 0xA3 || b == 0xA9 || b == 0xAE)
      continue;
    r[0] = 0;
  }
}

/* ---- UTF-8 (state: continuation bytes expected; counter: a final zero held back) ---------- */

// A zero is allowed as the very last byte of the text only: one that ends a
// feed is held back, and rules UTF-8 out when more bytes follow.
void feedUtf8(EncodingDetector_Detector *self, const unsigned char *p, size_t n, int32_t *r) {
  Family *f = (Family *)self;
  // An empty feed must not count as the bytes that follow a held zero, and p[n - 1] needs at least
  // one byte.
  if (n == 0) return;
  if (f->counter != 0) {
    f->counter = 0;
    r[0] = 0;
    return;
  }
  if (p[n - 1] == 0) {
    // The held zero is kept away from the loop, where isText would refuse it.
    n--;
    f->counter = 1;
  }
  for (size_t i = 0; i < n && r[0] != 0; i++) {
    unsigned b = p[i];
    // For E2 82 AC the state goes 2, 1, 0. A text that stops inside a character stays possible,
    // since only a wrong byte clears the flag.
    if (f->state > 0) {
      if (b >= 0x80 && b <= 0xBF) {
        f->state--;
      } else {
        r[0] = 0;
      }
    } else if (isText(b)) {
    } else if (b >= 0xC0 && b <= 0xDF) {
      f->state = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      f->state = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      f->state = 3; // four-byte characters, up to U+10FFFF
    } else {
      r[0] = 0;
    }
  }
}

/* ---- EUC (results: JP, KR, TW, CN; state/counter: JP; state2/counter2: the rest) -------- */

void eucJp(Family *f, unsigned b, int32_t *r) {
  // State 0 is the start of a character and 1 the second byte of a pair. State 2 is the single
  // byte after 0x8E, and 3 the two bytes after 0x8F.
  switch (f->state) {
  case 0:
    f->counter = 1;
    if (isText(b) || b == 0xA0) break;
    if (b >= 0xA1 && b <= 0xFE) {
      f->lead = b;
      f->state = 1;
    } else if (b == 0x8E) {
      f->state = 2;
    } else if (b == 0x8F) {
      f->state = 3;
    } else {
      r[0] = 0;
    }
    break;
  case 1: {
    // Both bytes form one number: A4 then A2 gives 0xA4A2, which is accepted. The three codes
    // compared below rule EUC-JP out although their bytes are in range.
    unsigned code = f->lead << 8 | b;
    if (b < 0xA1 || b > 0xFE || code == 0xABB0 || code == 0xACB0 || code == 0xD3D0) r[0] = 0;
    f->state = 0;
    break;
  }
  case 2:
    if (b < 0xA1 || b > 0xDF) r[0] = 0;
    f->state = 0;
    break;
  default:
    // counter was set to 1 at the 0x8F, so the second byte after it brings counter to 3 and ends
    // the character.
    f->counter++;
    if (b < 0xA1 || b > 0xFE) r[0] = 0;
    if (f->counter >= 3) f->state = 0;
    break;
  }
}

// Follows EUC-KR, EUC-TW and EUC-CN with one machine, since they share the pairs of bytes from
// 0xA1 to 0xFE. What only some of them allow clears the flags of the others.
void eucOthers(Family *f, unsigned b, int32_t *r) {
  switch (f->state2) {
  case 0:
    f->counter2 = 1;
    if (isText(b) || b == 0xA0) break;
    if (b >= 0xA1 && b <= 0xFE) {
      f->lead = b;
      f->state2 = 1;
    } else if (b == 0x8E) {
      // 0x8E can start a character only in EUC-TW here, so the other two drop out.
      r[1] = r[3] = 0;
      f->state2 = 2;
    } else {
      r[1] = r[2] = r[3] = 0;
    }
    break;
  case 1:
    if (b < 0xA1 || b > 0xFE) {
      r[1] = r[2] = r[3] = 0;
    } else if ((f->lead << 8 | b) == 0xD3D0) {
      // This pair rules out EUC-KR alone; EUC-TW and EUC-CN stay possible.
      r[1] = 0;
    }
    f->state2 = 0;
    break;
  default:
    if (f->counter2 == 1) {
      if (b < 0xA1 || b > 0xB0) {
        r[2] = 0;
        f->counter2 = 2;
      }
    } else if (b < 0xA1 || b > 0xFE) {
      r[2] = 0;
    }
    if (++f->counter2 >= 3) f->state2 = 0;
    break;
  }
}

void feedEuc(EncodingDetector_Detector *self, const unsigned char *p, size_t n, int32_t *r) {
  Family *f = (Family *)self;
  for (size_t i = 0; i < n && !allClear(r, 4); i++) {
    // Both machines write lead, and eucJp runs first. They can fall out of step only after 0x8E or
    // 0x8F, and by then EUC-KR, the only result in eucOthers that depends on lead, is already
    // ruled out.
    if (r[0] != 0) eucJp(f, p[i], r);
    if (r[1] != 0 || r[2] != 0 || r[3] != 0) eucOthers(f, p[i], r);
  }
}

/* ---- Big5 -------------------------------------------------------------------------------- */

void feedBig5(EncodingDetector_Detector *self, const unsigned char *p, size_t n, int32_t *r) {
  Family *f = (Family *)self;
  for (size_t i = 0; i < n && r[0] != 0; i++) {
    unsigned b = p[i];
    if (f->state == 0) {
      if (isText(b) || b == 0xA0) continue;
      if (b >= 0xA1 && b <= 0xFE) {
        f->lead = b;
        f->state = 1;
      } else {
        r[0] = 0;
      }
      continue;
    }
    unsigned code = f->lead << 8 | b;
    // The first two tests refuse ranges of whole codes, the last checks the second byte. A4 40
    // passes, while C7 40 gives 0xC740 and falls into the first refused range.
    if ((code >= 0xC6A1 && code <= 0xC8FE) || (code >= 0xF9D6 && code <= 0xFEFE) ||
        code == 0xD3D0 || !((b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE)))
      r[0] = 0;
    f->state = 0;
  }
}

/* ---- Shift-JIS --------------------------------------------------------------------------- */

void feedShiftJis(EncodingDetector_Detector *self, const unsigned char *p, size_t n, int32_t *r) {
  Family *f = (Family *)self;
  for (size_t i = 0; i < n && r[0] != 0; i++) {
    unsigned b = p[i];
    if (f->state == 0) {
      // Bytes from 0xA0 to 0xDF are characters of their own in this encoding, so they must not
      // start a pair.
      if (isText(b) || (b >= 0xA0 && b <= 0xDF)) continue;
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
        // The lead byte is not kept, because the check of the second byte does not depend on it.
        f->state = 1;
      } else {
        r[0] = 0;
      }
      continue;
    }
    // 0x7F is the gap between the two ranges: 83 41 passes, 83 7F does not.
    if (!((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC))) r[0] = 0;
    f->state = 0;
  }
}

/* ---- ISO-2022 (results: CN, JP, KR) ------------------------------------------------------ */

enum { Esc = 0x1B };

void feedIso2022(EncodingDetector_Detector *self, const unsigned char *p, size_t n, int32_t *r) {
  Family *f = (Family *)self;
  // The names follow the order in which EncodingDetector_Iso2022_create lists the candidates.
  int32_t &cn = r[0], &jp = r[1], &kr = r[2];
  for (size_t i = 0; i < n && !allClear(r, 3); i++) {
    unsigned b = p[i];
    int next = -1; // -1: the byte is not accepted
    // One machine serves all three encodings. State 0 is plain text, 6 follows ESC, and 7 to 13
    // are inside an escape sequence. State 1 is text after ESC '.', 2 and 3 are the two halves of
    // a pair whose bytes are not range-checked, and 4 and 5 are the halves of a checked pair. ESC
    // $ B 24 22 ESC ( B runs 0, 6, 8, 4, 5, 4, 6, 7, 0.
    switch (f->state) {
    case 0:
      // Text without any ESC keeps all three flags set. That does no harm, because such text
      // passes feedAscii too and bestEncoding asks for ASCII first.
      if (isText(b) || b == 0xA0) next = 0;
      else if (b == Esc) next = 6;
      break;
    case 6:
      next = b == '(' ? 7 : b == '$' ? 8 : b == '.' ? 9 : -1;
      break;
    case 7:
      // The return to ASCII is common to all three, so it clears no flag.
      if (b == 'B') {
        next = 0;
      } else if (b == 'J' || b == 'I') {
        cn = kr = 0;
        next = 0;
      }
      break;
    case 8:
      // These designations are accepted for ISO-2022-JP only and lead to the checked pairs of
      // states 4 and 5.
      if (b == '@' || b == 'B') {
        cn = kr = 0;
        next = 4;
      } else if (b == 'A') {
        cn = kr = 0;
        next = 2;
      } else {
        // The third character only selects the next state; the final letter there decides which
        // encoding remains.
        next = b == '(' ? 11 : b == ')' ? 10 : b == '*' ? 13 : b == '+' ? 12 : -1;
      }
      break;
    case 9:
      if (b == 'A' || b == 'F') {
        cn = kr = 0;
        next = 1;
      }
      break;
    case 10:
      // After ESC $ ) the letter separates Chinese from Korean: A, E or G leaves only CN, C leaves
      // only KR.
      if (b == 'A' || b == 'E' || b == 'G') {
        jp = kr = 0;
        next = 2;
      } else if (b == 'C') {
        jp = cn = 0;
        next = 2;
      }
      break;
    case 11:
      if (b == 'C') {
        cn = kr = 0;
        next = 2;
      }
      break;
    case 12:
      if (b >= 'I' && b <= 'M') {
        jp = kr = 0;
        next = 2;
      }
      break;
    case 13:
      if (b == 'H') {
        jp = kr = 0;
        next = 2;
      }
      break;
    case 1:
      // Any byte is accepted here, and only ESC leaves this state.
      next = b == Esc ? 6 : 1;
      break;
    case 2:
      // ESC is allowed only between pairs. In state 3 it would split one, and that rules out all
      // three.
      next = b == Esc ? 6 : 3;
      break;
    case 3:
      next = b == Esc ? -1 : 2;
      break;
    case 4:
      // The first byte of a pair must be in 0x21 to 0x7E, so a line break before the return to
      // ASCII is refused.
      if (b >= 0x21 && b <= 0x7E) next = 5;
      else if (b == Esc) next = 6;
      break;
    default: // 5
      if (b >= 0x21 && b <= 0x7E) next = 4;
      break;
    }
    if (next < 0) {
      // One unacceptable byte clears everything, which also ends the loop, so the state no longer
      // matters.
      cn = jp = kr = 0;
    } else {
      f->state = next;
    }
  }
}

/* ---- code page 949 ----------------------------------------------------------------------- */

void feedCp949(EncodingDetector_Detector *self, const unsigned char *p, size_t n, int32_t *r) {
  Family *f = (Family *)self;
  for (size_t i = 0; i < n && r[0] != 0; i++) {
    unsigned b = p[i];
    if (f->state == 0) {
      if (isText(b) || b == 0xA0) continue;
      // 0xC9 is left out of the lead bytes: C8 41 passes, C9 41 does not.
      if (b >= 0x81 && b <= 0xFD && b != 0xC9) {
        f->state = 1;
      } else {
        r[0] = 0;
      }
      continue;
    }
    if (b < 0x41 || b > 0xFE) r[0] = 0;
    f->state = 0;
  }
}

/* ---- UTF-16 (results: LE, BE; the decision is kept between feeds) ---------------------- */

// The family's state: 0 before the first bytes, 1 little-endian and 2
// big-endian once a mark or a pattern decided, 3 ruled out. counter holds
// 1 while a unit's first byte (lead) waits for the next feed, state2 1
// while a high surrogate waits for its low half.
enum { Utf16_Undecided = 0, Utf16_Little = 1, Utf16_Big = 2, Utf16_Out = 3 };

// Reads two bytes, which must both be there: 3C 00 is 0x003C in little-endian order and 0x3C00 in
// big-endian.
unsigned unitAt(const unsigned char *p, int bigEndian) {
  return bigEndian ? (unsigned)(p[0] << 8 | p[1]) : (unsigned)(p[1] << 8 | p[0]);
}

// Whether p holds pattern as 16-bit units of that order, ASCII letters in
// any case: 1 yes, 2 not yet known (the units there are the pattern's
// first), 0 no.
int matchUnits(const unsigned char *p, size_t n, const char *pattern, int bigEndian) {
  size_t m = Pal_strlen(pattern);
  // Compares only whole units that are present: 6 bytes give 3 of the 5 units of "<html", and if
  // they agree the answer is 2. With no unit at all the answer is 2 as well.
  size_t have = n / 2 < m ? n / 2 : m;
  for (size_t i = 0; i < have; i++) {
    unsigned u = unitAt(p + 2 * i, bigEndian);
    unsigned c = (unsigned char)pattern[i];
    // Only the text is lowered, so the patterns themselves must be in lower case.
    if (u >= 'A' && u <= 'Z') u += 'a' - 'A';
    if (u != c) return 0;
  }
  return have == m ? 1 : 2;
}

// Checks the decided order's units, carrying a split unit or surrogate
// pair into the next feed. The flag is set while everything so far is
// whole and valid, cleared while a unit or pair is unfinished; a broken
// pair rules UTF-16 out for good.
void continueUtf16(Family *f, const unsigned char *p, size_t n, int32_t *r) {
  int bigEndian = f->state == Utf16_Big;
  // Only the decided order's flag is updated; the other one was cleared when feedUtf16 decided.
  int32_t &flag = bigEndian ? r[1] : r[0];
  for (size_t i = 0; i < n; i++) {
    // An odd byte at the end of a feed waits in lead, and the next feed completes the unit with
    // it.
    if (f->counter == 0) {
      f->lead = p[i];
      f->counter = 1;
      continue;
    }
    unsigned char pair[2] = {(unsigned char)f->lead, p[i]};
    f->counter = 0;
    unsigned u = unitAt(pair, bigEndian);
    bool low = u >= 0xDC00 && u <= 0xDFFF;
    // After a high surrogate only a low one may follow, and anywhere else a low one is an error.
    // D83D DE00 passes; D83D 0041 or a lone DE00 does not.
    if (f->state2 ? !low : low) {
      f->state = Utf16_Out;
      r[0] = r[1] = 0;
      return;
    }
    f->state2 = !f->state2 && u >= 0xD800 && u <= 0xDBFF;
  }
  // A text cut in the middle of a unit has flag 0 for now, and a later feed that completes it sets
  // -1 again.
  flag = f->counter == 0 && f->state2 == 0 ? -1 : 0;
}

// The order the first bytes show: a byte-order mark (*start after it), or
// HTML or a doctype after white space (*start 0); Utf16_Undecided while
// more bytes could still show one.
int decideUtf16(const unsigned char *p, size_t n, size_t *start) {
  *start = 0;
  if (n < 2) return Utf16_Undecided;
  if ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE)) {
    *start = 2;
    return p[0] == 0xFE ? Utf16_Big : Utf16_Little;
  }
  // Units are read as little-endian before the order is known, so the second row holds the same
  // characters as the first with their bytes swapped.
  static const unsigned kSkip[] = {0x0020, 0x0009, 0x000D, 0x000A, 0x00A0,
                                   0x2000, 0x0900, 0x0D00, 0x0A00, 0xA000};
  size_t at = 0;
  while (n - at >= 2) {
    unsigned u = unitAt(p + at, 0);
    int skip = 0;
    for (unsigned s : kSkip) skip |= u == s;
    if (!skip) break;
    at += 2;
  }
  // Nothing but white space so far, so a pattern may still follow.
  if (n - at < 2) return Utf16_Undecided;
  static const struct {
    const char *text;
    int bigEndian;
  } kPatterns[] = {{"<html", 0}, {"<!doctype", 0}, {"<html", 1}, {"<!doctype", 1}};
  // Remembers whether the bytes are the beginning of at least one pattern. 3C 00 68 00 is the
  // start of "<html" in little-endian order, so the answer stays undecided.
  int maybe = 0;
  for (const auto &pat : kPatterns) {
    int m = matchUnits(p + at, n - at, pat.text, pat.bigEndian);
    if (m == 1) return pat.bigEndian ? Utf16_Big : Utf16_Little;
    maybe |= m == 2;
  }
  return maybe ? Utf16_Undecided : Utf16_Out;
}

void feedUtf16(EncodingDetector_Detector *self, const unsigned char *p, size_t n, int32_t *r) {
  Family *f = (Family *)self;
  if (f->state == Utf16_Out) return;
  if (f->state != Utf16_Undecided) {
    continueUtf16(f, p, n, r);
    return;
  }
  // Until the first bytes decide, they are kept in the prefix.
  const unsigned char *view = p, *rest = p + n;
  size_t viewLength = n;
  // counter2 is the number of bytes kept in the prefix. With 10 kept and 100 arriving, 54 fill it
  // to 64 and become part of the view, and rest points at the remaining 46.
  if (f->counter2 > 0) {
    size_t room = sizeof f->prefix - (size_t)f->counter2;
    size_t take = n < room ? n : room;
    memcpy(f->prefix + f->counter2, p, take);
    f->counter2 += (int)take;
    view = f->prefix;
    viewLength = (size_t)f->counter2;
    rest = p + take;
  }
  size_t start = 0;
  int order = decideUtf16(view, viewLength, &start);
  // UTF-16 has to be shown by the text itself, so both flags stay 0 until a mark or pattern has
  // decided the order.
  r[0] = r[1] = 0;
  if (order == Utf16_Undecided) {
    // At the first feed the bytes are still only in the caller's buffer, so they are copied for
    // the next one.
    if (view == p && n <= sizeof f->prefix) {
      memcpy(f->prefix, p, n);
      f->counter2 = (int)n;
      return;
    }
    // The prefix still has room, so the decision waits for more bytes.
    if (view == f->prefix && (size_t)f->counter2 < sizeof f->prefix) return;
    order = Utf16_Out; // too long to tell
  }
  // Must be set before continueUtf16 runs, which takes the byte order from it.
  f->state = order;
  if (order == Utf16_Out) return;
  // Starts behind a byte-order mark, or at the first byte when a pattern decided, so the leading
  // white space is checked too.
  continueUtf16(f, view + start, viewLength - start, r);
  // Bytes that did not fit into the prefix follow as if in a new feed; lead and state2 carry a
  // unit or pair across the seam.
  if (f->state != Utf16_Out && rest < p + n) continueUtf16(f, rest, (size_t)(p + n - rest), r);
}

/* ---- GBK --------------------------------------------------------------------------------- */

void feedGbk(EncodingDetector_Detector *self, const unsigned char *p, size_t n, int32_t *r) {
  Family *f = (Family *)self;
  for (size_t i = 0; i < n && r[0] != 0; i++) {
    unsigned b = p[i];
    int ok = 0;
    // State 1 expects the second byte. A digit there opens a four-byte character, which states 2
    // and 3 complete: 81 30 81 30 runs 1, 2, 3, 0.
    switch (f->state) {
    case 0:
      if (isText(b) || b == 0xA0) {
        ok = 1;
      } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFE)) {
        ok = 1;
        f->state = 1;
      }
      break;
    case 1:
      if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE)) {
        ok = 1;
        f->state = 0;
      } else if (b >= 0x30 && b <= 0x39) {
        ok = 1;
        f->state = 2;
      }
      break;
    case 2:
      if (b >= 0x81 && b <= 0xFE) {
        ok = 1;
        f->state = 3;
      }
      break;
    default:
      if (b >= 0x30 && b <= 0x39) {
        ok = 1;
        f->state = 0;
      }
      break;
    }
    if (!ok) r[0] = 0;
  }
}

/* ---- family creation ---------------------------------------------------------------------- */

#define FAMILY_OPS(feedFn)                                                                       \
  EncodingDetector_DetectorOps {                                                                                  \
    .getNumEncodings = familyNum, .getEncodings = familyEncodings, .feed = feedFn,               \
    .destroy = familyDestroy                                                                     \
  }

// The families differ only in their feed; counting, listing and destroying are shared.
const EncodingDetector_DetectorOps kAsciiOps = FAMILY_OPS(feedAscii);
const EncodingDetector_DetectorOps kUtf8Ops = FAMILY_OPS(feedUtf8);
const EncodingDetector_DetectorOps kEucOps = FAMILY_OPS(feedEuc);
const EncodingDetector_DetectorOps kBig5Ops = FAMILY_OPS(feedBig5);
const EncodingDetector_DetectorOps kShiftJisOps = FAMILY_OPS(feedShiftJis);
const EncodingDetector_DetectorOps kIso2022Ops = FAMILY_OPS(feedIso2022);
const EncodingDetector_DetectorOps kCp949Ops = FAMILY_OPS(feedCp949);
const EncodingDetector_DetectorOps kUtf16Ops = FAMILY_OPS(feedUtf16);
const EncodingDetector_DetectorOps kGbkOps = FAMILY_OPS(feedGbk);

// Zeroed memory is the start state of each family's machine. The candidates must be listed in the
// order in which the family's feed indexes its results, because nothing else ties a slot to an
// encoding.
EncodingDetector_Detector *createFamily(const EncodingDetector_DetectorOps *ops, std::initializer_list<int> candidates) {
  Family *f = (Family *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return nullptr;
  f->base.ops = ops;
  for (int c : candidates) f->candidates[f->count++] = c;
  return &f->base;
}

/* ---- the top-level detector ---------------------------------------------------------------- */

const int kFamilyCount = 9;

struct TopLevel {
  EncodingDetector_Detector base;
  // In the order of the makers, which fixes the order of the result slots. Entries stay null while
  // creation is under way.
  EncodingDetector_Detector *families[kFamilyCount];
};

int topNum(EncodingDetector_Detector *self) {
  TopLevel *t = (TopLevel *)self;
  int n = 0;
  // Adds up to 15 slots with the present families: 1, 1, 4, 1, 1, 3, 1, 2 and 1.
  for (EncodingDetector_Detector *d : t->families) n += d->ops->getNumEncodings(d);
  return n;
}

void topEncodings(EncodingDetector_Detector *self, int *out) {
  TopLevel *t = (TopLevel *)self;
  for (EncodingDetector_Detector *d : t->families) {
    d->ops->getEncodings(d, out);
    // Each family writes at the start of its own part. Slot and candidate number are not the same:
    // Shift-JIS is number 8 in slot 7, GBK number 7 in slot 14.
    out += d->ops->getNumEncodings(d);
  }
}

void topFeed(EncodingDetector_Detector *self, const unsigned char *bytes, size_t length, int32_t *results) {
  TopLevel *t = (TopLevel *)self;
  for (EncodingDetector_Detector *d : t->families) {
    d->ops->feed(d, bytes, length, results);
    // Must advance exactly as topEncodings does, or flags would be read for the wrong encoding.
    results += d->ops->getNumEncodings(d);
  }
}

void topDestroy(EncodingDetector_Detector *self) {
  TopLevel *t = (TopLevel *)self;
  if (t == nullptr) return;
  for (EncodingDetector_Detector *d : t->families) {
    // Null entries occur when creation failed part-way.
    if (d != nullptr) d->ops->destroy(d);
  }
  Pal_Mem_free(t);
}

const EncodingDetector_DetectorOps kTopOps = {
    .getNumEncodings = topNum, .getEncodings = topEncodings, .feed = topFeed, .destroy = topDestroy};

} // namespace

// The family detectors, each a new detector or null.
static EncodingDetector_Detector *EncodingDetector_Ascii_create(void) { return createFamily(&kAsciiOps, {Cand_Ascii}); }
static EncodingDetector_Detector *EncodingDetector_Utf8_create(void) { return createFamily(&kUtf8Ops, {Cand_Utf8}); }
static EncodingDetector_Detector *EncodingDetector_Euc_create(void) {
  // feedEuc uses this order: r[0] is JP, r[1] KR, r[2] TW and r[3] CN.
  return createFamily(&kEucOps, {Cand_EucJp, Cand_EucKr, Cand_EucTw, Cand_EucCn});
}
static EncodingDetector_Detector *EncodingDetector_Big5_create(void) { return createFamily(&kBig5Ops, {Cand_Big5}); }
static EncodingDetector_Detector *EncodingDetector_ShiftJis_create(void) {
  return createFamily(&kShiftJisOps, {Cand_ShiftJis});
}
static EncodingDetector_Detector *EncodingDetector_Iso2022_create(void) {
  return createFamily(&kIso2022Ops, {Cand_Iso2022Cn, Cand_Iso2022Jp, Cand_Iso2022Kr});
}
static EncodingDetector_Detector *EncodingDetector_CodePage949_create(void) {
  return createFamily(&kCp949Ops, {Cand_Cp949});
}
static EncodingDetector_Detector *EncodingDetector_Utf16_create(void) {
  return createFamily(&kUtf16Ops, {Cand_Utf16Le, Cand_Utf16Be});
}
static EncodingDetector_Detector *EncodingDetector_GBK_create(void) { return createFamily(&kGbkOps, {Cand_Gbk}); }

static EncodingDetector_Detector *EncodingDetector_TopLevel_create(void) {
  TopLevel *t = (TopLevel *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return nullptr;
  t->base.ops = &kTopOps;
  EncodingDetector_Detector *(*const makers[kFamilyCount])(void) = {
      EncodingDetector_Ascii_create,    EncodingDetector_Utf8_create,
      EncodingDetector_Euc_create,      EncodingDetector_Big5_create,
      EncodingDetector_ShiftJis_create, EncodingDetector_Iso2022_create,
      EncodingDetector_CodePage949_create, EncodingDetector_Utf16_create,
      EncodingDetector_GBK_create};
  for (int i = 0; i < kFamilyCount; i++) {
    t->families[i] = makers[i]();
    if (t->families[i] == nullptr) {
      // Releases the families made so far along with the top level.
      topDestroy(&t->base);
      return nullptr;
    }
  }
  return &t->base;
}

struct EncodingDetector {
  // Not owned. It is used again when the best encoding is asked for, so it must live as long as
  // the detector.
  Kelda_Context *ctx;
  EncodingDetector_Detector *top;
  int count;
  int *candidates; // candidate numbers in result order
  // One flag for each entry of candidates, at the same index.
  int32_t *results;
};

int EncodingDetector_create(Kelda_Context *ctx, EncodingDetector **detector) {
  *detector = nullptr;
  EncodingDetector *d = (EncodingDetector *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  d->ctx = ctx;
  d->top = EncodingDetector_TopLevel_create();
  if (d->top != nullptr) {
    d->count = d->top->ops->getNumEncodings(d->top);
    d->candidates = (int *)Pal_Mem_malloc((size_t)d->count * sizeof *d->candidates);
    d->results = (int32_t *)Pal_Mem_malloc((size_t)d->count * sizeof *d->results);
  }
  // One check covers all three allocations. Fields that were not reached are still null from
  // calloc, and EncodingDetector_destroy skips a null top.
  if (d->top == nullptr || d->candidates == nullptr || d->results == nullptr) {
    EncodingDetector_destroy(d);
    return Error_OutOfMemory;
  }
  d->top->ops->getEncodings(d->top, d->candidates);
  // Everything starts as possible, and feeding rules encodings out. With no text at all ASCII
  // remains, so the answer is the default.
  for (int i = 0; i < d->count; i++) d->results[i] = -1;
  *detector = d;
  return 0;
}

void EncodingDetector_feed(EncodingDetector *detector, const unsigned char *bytes, size_t length) {
  // A null pointer is accepted only with length 0.
  if (detector == nullptr || (bytes == nullptr && length != 0)) return;
  detector->top->ops->feed(detector->top, bytes, length, detector->results);
}

void EncodingDetector_destroy(EncodingDetector *detector) {
  if (detector == nullptr) return;
  if (detector->top != nullptr) detector->top->ops->destroy(detector->top);
  Pal_Mem_free(detector->candidates);
  Pal_Mem_free(detector->results);
  Pal_Mem_free(detector);
}

// One walk of the candidates in order of preference under mask; -1 when
// nothing is found. possible[c] is candidate c's flag.
static int bestEncoding(const int32_t *possible, int mask, int def, Kelda_Context *ctx) {
  auto supported = [ctx](int encoding) { return Uconv_isEncodingSupported(encoding, ctx) != 0; };
  // Plain text reads the same under the default, so that is the answer. A negative default then
  // counts as nothing found at the caller.
  if (possible[Cand_Ascii]) return def;
  // Mask bit 1 admits the Japanese encodings, 2 the Korean, 4 and 8 Big5, and 8 also GBK. A
  // candidate that is possible but not supported is passed over.
  if ((mask & 1) && possible[Cand_Iso2022Jp] && supported(35)) return 35;
  // Only its designation (ESC $ ) C) leaves ISO-2022-KR alone standing.
  if ((mask & 2) && possible[Cand_Iso2022Kr] && supported(Uconv_Encoding_Iso2022kr))
    return Uconv_Encoding_Iso2022kr;
  // Must come before the pair encodings, which accept much UTF-8: C3 A9 passes feedShiftJis as two
  // single characters and feedGbk as one pair. No mask applies to UTF-8 and UTF-16.
  if (possible[Cand_Utf8]) return 1;
  if ((mask & 2) && possible[Cand_EucKr] && supported(33)) return 33;
  if ((mask & 1) && possible[Cand_EucJp] && supported(36)) return 36;
  if ((mask & 12) && possible[Cand_Big5] && supported(37)) return 37;
  if ((mask & 1) && possible[Cand_ShiftJis] && supported(34)) return 34;
  if ((mask & 8) && possible[Cand_Gbk] && supported(38)) return 38;
  // Gives the same number as EUC-KR, but is tried late because its byte ranges are much wider and
  // fit other encodings' text as well.
  if ((mask & 2) && possible[Cand_Cp949] && supported(33)) return 33;
  if (possible[Cand_Utf16Le]) return 4;
  if (possible[Cand_Utf16Be]) return 3;
  return -1;
}

int EncodingDetector_bestEncoding(EncodingDetector *detector, int def, int *found) {
  if (found != nullptr) *found = 0;
  if (detector == nullptr) return def;
  int32_t possible[Cand_Count] = {};
  for (int i = 0; i < detector->count; i++) {
    // Results are in slot order, while bestEncoding looks them up by candidate number, so they are
    // rearranged here into flags of 0 or 1.
    int c = detector->candidates[i];
    if (c >= 0 && c < Cand_Count) possible[c] = detector->results[i] != 0;
  }
  Kelda_Context *ctx = detector->ctx;
  int mask = 0;
  // The default hints at the language: 33 admits only Korean, 34 to 36 only Japanese, 37 and 38
  // only Chinese. Any other default gives no hint and skips the first walk.
  if (def == 33 && Uconv_isEncodingSupported(33, ctx)) mask = 2;
  else if (def >= 34 && def <= 36 && Uconv_isEncodingSupported(34, ctx)) mask = 1;
  else if ((def == 37 || def == 38) && Uconv_isEncodingSupported(def, ctx)) mask = 8;
  int result = -1;
  // The hint settles text that fits several languages. A4 A2 is valid as both EUC-KR and EUC-JP:
  // if those are supported, mask 1 gives 36, while the full mask gives 33.
  if (mask != 0) result = bestEncoding(possible, mask, def, ctx);
  if (result < 0) result = bestEncoding(possible, 15, def, ctx);
  // *found stays 0 here, which tells a default used for want of a match from a detected encoding.
  if (result < 0) return def;
  if (found != nullptr) *found = 1;
  return result;
}

// Detects from a complete text in one feed. *encoding holds the default from the start, so it is
// usable even when an error is returned.
int EncodingDetector_getBestEncoding(Kelda_Context *ctx, const unsigned char *bytes, size_t length,
                                     int def, int *encoding, int *found) {
  *encoding = def;
  if (found != nullptr) *found = 0;
  EncodingDetector *d;
  int err = EncodingDetector_create(ctx, &d);
  if (err != 0) return err;
  EncodingDetector_feed(d, bytes, length);
  *encoding = EncodingDetector_bestEncoding(d, def, found);
  EncodingDetector_destroy(d);
  return 0;
}

Uconv_Filter EncodingDetect_getBestFilter(Kelda_Context *ctx, const uint16_t *charset, const unsigned char *bytes,
                                          size_t length, int def) {
  int number;
  // A charset name that is recognised wins over detection; an unknown or null one falls through to
  // the bytes.
  if (charset != nullptr && Uconv_checkEncoding(charset, &number) == 0)
    return Uconv_getFilter(number, Uconv_Encoding_Utf16, nullptr, nullptr);
  int encoding;
  Error_signalOomIfOom(EncodingDetector_getBestEncoding(ctx, bytes, length, def, &encoding, nullptr));
  if (encoding == EncodingDetector_NoEncoding) return Uconv_filterIdentity;
  return Uconv_getFilter(encoding, Uconv_Encoding_Utf16, nullptr, nullptr);
}
