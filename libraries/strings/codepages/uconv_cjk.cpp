// The map-driven CJK decoder and encoder, the map lookups and the built-in
// map provider.
#include "libraries/strings/codepages/uconv_cjk.h"

#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv_cjk_data.h"
#include "libraries/strings/text/ustring.h"

namespace {

// memcpy lets p have any alignment, since the caller's output buffer may start at an odd address.
// The unit is stored in the machine's own byte order.
inline void put16(unsigned char *p, uint16_t v) { memcpy(p, &v, 2); }

}  // namespace

// ---- Lookups -----------------------------------------------------------------

// A code against a direct range (or GB18030 entry): the next entry's first
// code is the upper bound.
static int uconv_cmpCode(unsigned code, const Uconv_DirectRange *entry) {
  if (code < entry[0].code) return -1;
  if (code >= entry[1].code) return 1;
  return 0;
}

// A code against a shift range.
static int uconv_cmpShift(unsigned code, const Uconv_ShiftRange *entry) {
  if (code < entry[0].code) return -1;
  // The width of a range is the distance between two neighbouring table indices, not codes: code
  // 0x8140 with index 10, followed by an entry with index 14, covers 0x8140 to 0x8143. Codes
  // between there and the next entry's code belong to no range.
  if (code >= entry[0].code + (unsigned)(entry[1].index - entry[0].index)) return 1;
  return 0;
}

// A table index against a shift range.
static int cmpShift(unsigned index, const Uconv_ShiftRange *entry) {
  if (index < entry[0].index) return -1;
  if (index >= entry[1].index) return 1;
  return 0;
}

namespace {

// Binary search of entries [0, count) whose comparator may read entry + 1.
template <typename Entry, typename Cmp>
const Entry *search(unsigned key, const Entry *entries, uint32_t count, Cmp cmp) {
  // The window [lo, hi) shrinks until it is empty, and null then means that no entry holds the
  // key. Since the comparator may look one entry ahead, the array needs a closing entry that count
  // leaves out.
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    int c = cmp(key, entries + mid);
    if (c == 0) return entries + mid;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// Compares by Unicode value an entry that is keyed by linear index: linear 0 with delta 0x80,
// followed by linear 36, covers U+0080 to U+00A3. A binary search with it needs ranges that rise
// in Unicode order too.
int gbCompare(uint32_t c, const Uconv_Gb18030Range *entry) {
  uint32_t first = (uint32_t)((entry[0].linear + entry[0].delta) & 0xFFFF);
  uint32_t span = (uint32_t)(entry[1].linear - entry[0].linear);
  if (c < first) return -1;
  if (c >= first + span) return 1;
  return 0;
}

}  // namespace

namespace {

// The last of count entries sorted by code whose code is at most key, found
// without data-dependent branches; null when the first is already above.
template <typename Entry>
const Entry *lastAtOrBelow(unsigned key, const Entry *entries, uint32_t count) {
  if (count == 0 || key < entries[0].code) return nullptr;
  const Entry *base = entries;
  // base stays at an entry whose code is at most key, and the answer stays among the n entries
  // from base. Subtracting the smaller half keeps n large enough for both outcomes, and the number
  // of steps depends on count alone: 5 entries give n = 5, 3, 2, 1.
  for (uint32_t n = count; n > 1;) {
    uint32_t half = n / 2;
    base = base[half].code <= key ? base + half : base;
    n -= half;
  }
  return base;
}

}  // namespace

// The binary searches below give what uconv_cmpCode and uconv_cmpShift
// accept: the range whose span holds the code.
uint16_t uconv_search(unsigned code, const Uconv_HardCodedMap *map, const Uconv_State *state) {
  // Direct ranges are tried first, so they win over shift ranges. The extra test against
  // directLengths is needed because a direct range may end before the next one begins; a code in
  // that gap goes on to the shift ranges.
  const Uconv_DirectRange *d = lastAtOrBelow(code, map->direct, map->directCount);
  if (d != nullptr && uconv_cmpCode(code, d) == 0 &&
      code - d->code < map->directLengths[d - map->direct])
    return (uint16_t)(d->unicode + (code - d->code));
  // A shift range holds values without a regular pattern, so the offset within the range selects a
  // unit of the shared table instead of being added to a first value.
  const Uconv_ShiftRange *s = lastAtOrBelow(code, map->shifts, map->shiftCount);
  if (s != nullptr && uconv_cmpShift(code, s) == 0) return map->table[s->index + (code - s->code)];
  if (state != nullptr && state->fallback != nullptr) return state->fallback(code, map);
  return 0xFFFD;
}

namespace {

// A two-byte code through the map's direct index when it has one (trail
// within the rows), else as uconv_search finds it.
inline uint16_t pairLookup(unsigned lead, unsigned trail, const Uconv_HardCodedMap *map,
                           const Uconv_State *state) {
  // The row index is a shortcut and not the final word: a lead without a row, a trail outside the
  // rows or a zero unit falls through to uconv_search, which still gives the state's fallback its
  // turn.
  if (map->leadRows != nullptr && trail >= map->rowFirst && trail <= 0xFE) {
    unsigned row = map->leadRows[lead];
    if (row != 0xFFFF) {
      uint16_t u = map->rows[row + (trail - map->rowFirst)];
      if (u != 0) return u;
    }
  }
  return uconv_search(lead << 8 | trail, map, state);
}

// The double-byte code of a code point, or 0 when the map has none.
unsigned reverseSearch(uint32_t c, const Uconv_HardCodedMap *map) {
  // The masked difference tests both ends of the range at once. For c 0x4E00 and a range starting
  // at 0x4E05 it wraps to 0xFFFB, which is beyond any 8-bit length. Scanning from the end makes
  // the last of several ranges with the same character win.
  for (uint32_t i = map->directCount; i-- > 0;) {
    unsigned d = (unsigned)((c - map->direct[i].unicode) & 0xFFFF);
    if (d < map->directLengths[i]) return map->direct[i].code + d;
  }
  if (c > 0xFFFF) return 0;
  // The table is ordered by code and not by character, so it is scanned one unit at a time, again
  // from the end. The index found is turned back into a code through the shift range that holds
  // it.
  for (uint32_t k = map->tableCount; k-- > 0;) {
    if (map->table[k] != c) continue;
    const Uconv_ShiftRange *s = search(k, map->shifts, map->shiftCount, cmpShift);
    if (s != nullptr) return s->code + (k - s->index);
  }
  return 0;
}

const Uconv_HardCodedMap *mapFor(const Uconv_State *st, int encoding) {
  if (st == nullptr) return nullptr;
  // The default case serves the three Japanese encodings. Both converters check the encoding's
  // range before they call this, so other values don't reach it from there.
  switch (encoding) {
    case Uconv_Encoding_Cp949: return st->korean;
    case Uconv_Encoding_Big5: return st->big5;
    case Uconv_Encoding_Gb: return st->gb;
    default: return st->japanese;
  }
}

}  // namespace

// ---- Decoder -------------------------------------------------------------------

int Uconv_convertHardCodedToUnicodeInternal(const void *src, size_t len, void *dst,
                                            size_t size, size_t *consumed, size_t *produced,
                                            int encoding, Uconv_FilterState *fstate,
                                            Kelda_Context *ctx) {
  *consumed = *produced = 0;
  if (encoding < Uconv_Encoding_Cp949 || encoding > Uconv_Encoding_Gb)
    return Uconv_Err_Unsupported;
  Uconv_State *st = ctx != nullptr ? ctx->uconv : nullptr;
  const Uconv_HardCodedMap *map = mapFor(st, encoding);
  const unsigned char *s = (const unsigned char *)src;
  const unsigned char *end = s + len;
  unsigned char *o = (unsigned char *)dst;
  // Output consists of two-byte units, so an odd last byte of the buffer is left unused: a size of
  // 7 counts as 6.
  unsigned char *oend = o + (size & ~(size_t)1);
  // The ISO-2022-JP shift state, carried between calls: 0 is ASCII, 1 the JIS Roman set, where
  // 0x5C is the yen sign, and 2 two-byte codes. The other encodings pass it through unchanged.
  uint32_t mode = fstate != nullptr ? fstate->mode : 0;
  int status = 0;

  // These three encodings give up at once without a map. The Japanese ones test for it only when a
  // character needs it, so their ASCII and half-width katakana decode even with no map installed.
  if ((encoding == Uconv_Encoding_Cp949 || encoding == Uconv_Encoding_Big5 ||
       encoding == Uconv_Encoding_Gb) &&
      map == nullptr)
    return Uconv_Err_MapAbsent;

  // GBK and GB18030 text through the map's direct index: runs of ASCII and
  // indexed two-byte codes go through a tight loop; everything else (four-
  // byte sequences, unmapped or damaged codes, the last byte) takes one turn
  // of the general loop below.
  const bool gbIndexed =
      encoding == Uconv_Encoding_Gb && map != nullptr && map->leadRows != nullptr;
  while (s < end) {
    if (gbIndexed) {
      const uint16_t *leadRows = map->leadRows;
      const uint16_t *rows = map->rows;
      const unsigned first = map->rowFirst;
      // Requiring two input bytes and room for one unit on each turn lets the body read s[1] and
      // write without further tests. A break leaves s on the undecoded character for the general
      // loop.
      while (end - s >= 2 && oend - o >= 2) {
        unsigned lead = s[0];
        if (lead < 0x80) {
          put16(o, (uint16_t)lead);
          o += 2;
          s += 1;
          continue;
        }
        unsigned trail = s[1];
        if (lead == 0x80 || lead == 0xFF || trail < first || trail > 0xFE || trail == 0x7F) break;
        unsigned row = leadRows[lead];
        if (row == 0xFFFF) break;
        uint16_t u = rows[row + (trail - first)];
        // Zero marks a code without a mapping. The general loop repeats the lookup through
        // pairLookup, which may end in the fallback or U+FFFD.
        if (u == 0) break;
        put16(o, u);
        o += 2;
        s += 2;
      }
      // The tight loop may have used up the input, and the code below reads s[0].
      if (s >= end) break;
    }
    // Room for one unit is demanded before the character is looked at, so even an escape sequence
    // or a skipped byte, which writes nothing, waits for space.
    if (oend - o < 2) {
      status = Uconv_Err_BufferFull;
      break;
    }
    unsigned b = s[0];
    size_t take = 1;   // bytes of this character
    int32_t out = -1;  // unit to write; -1 none; above 0xFFFF a pair
    // A double-byte code looked up in the map, or incomplete input.
    auto pair = [&]() {
      // Status is set without moving s, so the lone lead byte isn't counted as consumed and the
      // caller can supply it again together with its trail.
      if (end - s < 2) {
        status = Uconv_Err_Incomplete;
      } else {
        out = pairLookup(b, s[1], map, st);
        take = 2;
      }
    };
    switch (encoding) {
      case Uconv_Encoding_Cp949:
      case Uconv_Encoding_Big5:
        if (b < 0x80)
          out = (int32_t)b;
        else
          pair();
        break;
      case Uconv_Encoding_ShiftJis:
        if (b < 0x80) {
          out = (int32_t)b;
        } else if (b >= 0xA1 && b <= 0xDF) {
          // Single-byte half-width katakana follow Unicode order, so an offset is enough: 0xA1
          // gives U+FF61, 0xB1 gives U+FF71 and 0xDF gives U+FF9F.
          out = (int32_t)(0xFF61 + (b - 0xA1));
        } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
          // skipped without output
        } else if (map == nullptr) {
          status = Uconv_Err_MapAbsent;
        } else {
          pair();
        }
        break;
      case Uconv_Encoding_Iso2022Jp:
        if (b == 0x1B) {
          if (end - s < 3) {
            status = Uconv_Err_Incomplete;
            // This leaves the switch only; the status test after it ends the loop with the partial
            // escape unconsumed.
            break;
          }
          if (s[1] == '$' && (s[2] == '@' || s[2] == 'B'))
            mode = 2;
          else if (s[1] == '(' && s[2] == 'B')
            mode = 0;
          else if (s[1] == '(' && s[2] == 'J')
            mode = 1;
          // An escape that matches none of the sequences above is swallowed as three bytes too,
          // with the mode unchanged and nothing written.
          take = 3;
        } else if (b == '\r' || b == '\n') {
          // A line end returns to ASCII, so a lost or damaged escape can't garble more than the
          // rest of its line.
          mode = 0;
          out = (int32_t)b;
        } else if (b >= 0x80) {
          out = 0xFFFD;
        } else if (mode != 2 || b < 0x21) {
          // Controls and spaces stand alone even in two-byte mode.
          out = mode == 1 && b == 0x5C ? 0xA5 : (int32_t)b;
        } else if (end - s < 2) {
          status = Uconv_Err_Incomplete;
        } else if (s[1] >= 0x80) {
          out = 0xFFFD;
          take = 2;
        } else if (map == nullptr) {
          status = Uconv_Err_MapAbsent;
        } else {
          // The shared Japanese map is keyed by Shift-JIS, so the JIS pair is converted first:
          // 0x30 0x21 becomes 0x889F, and that code is looked up. st can't be null here, because
          // the map was taken from it.
          unsigned code = st->jisIn != nullptr ? st->jisIn(b, s[1], st) : 0;
          out = uconv_search(code, map, st);
          take = 2;
        }
        break;
      case Uconv_Encoding_EucJp:
        if (b < 0x80) {
          out = (int32_t)b;
        } else if (end - s < 2) {
          status = Uconv_Err_Incomplete;
        } else if (b == 0x8E) {
          // 0x8E announces one half-width katakana byte, so 0x8E 0xB1 gives U+FF71. A bad second
          // byte is consumed along with it and yields a single U+FFFD.
          out = s[1] >= 0xA1 && s[1] <= 0xDF ? (int32_t)(0xFF61 + (s[1] - 0xA1)) : 0xFFFD;
          take = 2;
        } else if (b == 0x8F) {
          out = 0xFFFD;  // JIS X 0212 is not mapped
          if (s[1] >= 0xA1 && s[1] <= 0xFE)
            take = end - s >= 3 && s[2] >= 0xA1 && s[2] <= 0xFE ? 3 : 2;
        } else if (b < 0xA1 || b == 0xFF) {
          out = 0xFFFD;
        } else if (s[1] < 0xA1 || s[1] == 0xFF) {
          // Only the lead byte is replaced, as take is still 1. The second byte is examined
          // afresh, so an ASCII character after a damaged lead survives.
          out = 0xFFFD;
        } else if (map == nullptr) {
          status = Uconv_Err_MapAbsent;
        } else {
          take = 2;
          // Clearing the high bits turns the EUC pair into a JIS pair, so 0xB0 0xA1 becomes 0x30
          // 0x21 and takes the same way through Shift-JIS as in ISO-2022-JP.
          if (st->jisIn != nullptr)
            out = uconv_search(st->jisIn(b & 0x7F, s[1] & 0x7F, st), map, st);
        }
        break;
      case Uconv_Encoding_Gb:
        if (b < 0x80) {
          out = (int32_t)b;
        } else if (st->gbRanges == nullptr) {
          // Without four-byte ranges in the state the text is plain GBK, where each byte from 0x80
          // up starts a two-byte code.
          pair();
        } else if (b == 0x80 || b == 0xFF) {
          out = 0xFFFD;
        } else if (end - s < 2) {
          status = Uconv_Err_Incomplete;
        } else if (s[1] >= 0x30 && s[1] <= 0x39) {
          // A digit as second byte is what tells a four-byte sequence from a two-byte code, whose
          // trail starts at 0x40.
          if (end - s < 4) {
            status = Uconv_Err_Incomplete;
          } else if (s[2] < 0x81 || s[2] > 0xFE || s[3] < 0x30 || s[3] > 0x39) {
            out = uconv_search(b << 8 | s[1], map, st);
            take = 2;
          } else {
            // The four bytes are digits of a mixed-radix number with 126, 10, 126 and 10 values,
            // hence the weights 12600, 1260, 10 and 1. For example, 0x81 0x30 0x84 0x36 gives 3 *
            // 10 + 6 = 36.
            uint32_t linear = (b - 0x81) * 12600 + (s[1] - 0x30) * 1260 + (s[2] - 0x81) * 10 +
                              (s[3] - 0x30);
            take = 4;
            out = 0xFFFD;
            if (linear < 39420) {
              const Uconv_Gb18030Range *r = nullptr;
              uint32_t lo = 0, hi = st->gbRangeCount > 0 ? st->gbRangeCount - 1 : 0;
              while (lo < hi) {  // last entry whose first index <= linear
                // Rounding the middle up is essential because lo = mid keeps the middle: with lo 0
                // and hi 1, rounding down would pick 0 again and never end.
                uint32_t mid = lo + (hi - lo + 1) / 2;
                if (st->gbRanges[mid].linear <= linear)
                  lo = mid;
                else
                  hi = mid - 1;
              }
              // The search may stop on the closing entry, which bounds the last range but maps
              // nothing itself. r then stays null and the result U+FFFD.
              if (st->gbRangeCount > 1 && lo + 1 < st->gbRangeCount &&
                  st->gbRanges[lo].linear <= linear && linear < st->gbRanges[lo + 1].linear)
                r = &st->gbRanges[lo];
              if (r != nullptr) out = (int32_t)((linear + r->delta) & 0xFFFF);
            } else if (linear >= 189000 && linear < 189000 + 0x100000) {
              // From 189000 on, the sequences map to U+10000 and up one by one: 0x90 0x30 0x81
              // 0x30 is 15 * 12600 = 189000, which is U+10000.
              out = (int32_t)(0x10000 + (linear - 189000));
            }
          }
        } else if (s[1] >= 0x40 && s[1] <= 0xFE && s[1] != 0x7F) {
          out = pairLookup(b, s[1], map, st);
          take = 2;
        } else {
          out = 0xFFFD;
          take = 2;
        }
        break;
    }
    if (status != 0) break;
    if (out > 0xFFFF) {
      // Room for both surrogates is checked before either is written, so a pair is never split
      // between two calls. U+1F600 leaves v = 0xF600 and becomes 0xD83D 0xDE00.
      if (oend - o < 4) {
        status = Uconv_Err_BufferFull;
        break;
      }
      uint32_t v = (uint32_t)out - 0x10000;
      put16(o, (uint16_t)(0xD800 | v >> 10));
      put16(o + 2, (uint16_t)(0xDC00 | (v & 0x3FF)));
      o += 4;
    } else if (out >= 0) {
      put16(o, (uint16_t)out);
      o += 2;
    }
    s += take;
  }
  // The mode is stored after an early stop as well, so a call that resumes at the first unconsumed
  // byte decodes it in the right character set.
  if (fstate != nullptr) fstate->mode = mode;
  *consumed = (size_t)(s - (const unsigned char *)src);
  *produced = (size_t)(o - (unsigned char *)dst);
  return status;
}

// ---- Encoder -------------------------------------------------------------------

int Uconv_convertHardCodedFromUnicodeInternal(const void *src, size_t len, void *dst,
                                              size_t size, size_t *consumed,
                                              size_t *produced, int encoding,
                                              Uconv_FilterState *fstate,
                                              Kelda_Context *ctx) {
  *consumed = *produced = 0;
  if (encoding < Uconv_Encoding_Cp949 || encoding > Uconv_Encoding_Gb)
    return Uconv_Err_Unsupported;
  Uconv_State *st = ctx != nullptr ? ctx->uconv : nullptr;
  const Uconv_HardCodedMap *map = mapFor(st, encoding);
  // Unlike the decoder, the encoder needs the map for each encoding, even when the text is pure
  // ASCII.
  if (map == nullptr) return Uconv_Err_MapAbsent;
  const uint16_t *start = (const uint16_t *)src;
  // An odd last byte of the input is neither converted nor counted as consumed.
  const uint16_t *p = start, *end = start + len / 2;
  unsigned char *o = (unsigned char *)dst;
  unsigned char *oend = o + size;
  uint32_t mode = fstate != nullptr ? fstate->mode : 0;
  bool jp = encoding == Uconv_Encoding_Iso2022Jp;
  int status = 0;
  while (p < end) {
    const uint16_t *next = p;
    uint32_t c;
    if (Ustring_getUtf32(&next, &c, end) != 0) {
      status = Uconv_Err_Incomplete;
      break;
    }
    // The longest output for one character is five bytes, a three-byte escape and a two-byte code,
    // so the array has room to spare.
    unsigned char seq[8];
    int n = 0;
    // The new mode is kept apart until the bytes are written. Otherwise a full buffer would record
    // a shift whose escape never reached the output.
    uint32_t newMode = mode;
    if (c < 0x80) {
      if (jp && mode != 0) {
        seq[n++] = 0x1B, seq[n++] = '(', seq[n++] = 'B';
        newMode = 0;
      }
      seq[n++] = (unsigned char)c;
    } else if (encoding == Uconv_Encoding_Gb) {
      uint32_t linear = 0;
      bool four = false;
      if (c >= 0x10000) {
        // This inverts the decoder's formula, as 189000 - 0x10000 = 123464. These characters need
        // no range table.
        linear = c + 123464;
        four = true;
      } else if (st->gbRanges != nullptr && st->gbCompare != nullptr && st->gbRangeCount > 1) {
        const Uconv_Gb18030Range *r =
            search((unsigned)c, st->gbRanges, st->gbRangeCount - 1,
                   [st](unsigned cp, const Uconv_Gb18030Range *e) { return st->gbCompare(cp, e); });
        if (r != nullptr) {
          // Taking delta away modulo 65536 undoes the decoder's addition. A character inside a
          // four-byte range is written that way without asking the map.
          linear = (c - r->delta) & 0xFFFF;
          four = true;
        }
      }
      if (four) {
        // Splits the linear index into the digits that the decoder joins: 36 gives 0x81 0x30 0x84
        // 0x36.
        seq[n++] = (unsigned char)(0x81 + linear / 12600);
        seq[n++] = (unsigned char)(0x30 + linear % 12600 / 1260);
        seq[n++] = (unsigned char)(0x81 + linear % 1260 / 10);
        seq[n++] = (unsigned char)(0x30 + linear % 10);
      } else {
        unsigned code = reverseSearch(c, map);
        if (code != 0) {
          seq[n++] = (unsigned char)(code >> 8), seq[n++] = (unsigned char)code;
        } else {
          seq[n++] = '?';
        }
      }
    } else {
      bool japanese = encoding != Uconv_Encoding_Cp949 && encoding != Uconv_Encoding_Big5;
      // The escape is written only on entering two-byte mode, so a run of two-byte characters
      // shares one.
      if (jp && mode != 2) {
        seq[n++] = 0x1B, seq[n++] = '$', seq[n++] = 'B';
        newMode = 2;
      }
      if (japanese && c >= 0xFF61 && c <= 0xFF9F) {
        if (encoding == Uconv_Encoding_EucJp) seq[n++] = 0x8E;
        seq[n++] = (unsigned char)(c - 0xFEC0);
      } else {
        unsigned code = reverseSearch(c, map);
        if (code == 0) {
          seq[n++] = '?';
        } else {
          unsigned char b1 = (unsigned char)(code >> 8), b2 = (unsigned char)code;
          // The code found is Shift-JIS and goes out as it is for that encoding. For ISO-2022-JP
          // 0x88 0x9F becomes 0x30 0x21, and for EUC-JP 0xB0 0xA1.
          if (jp && st->iso2022JpOut != nullptr) st->iso2022JpOut(&b1, &b2);
          if (encoding == Uconv_Encoding_EucJp && st->eucJpOut != nullptr)
            st->eucJpOut(&b1, &b2, st);
          seq[n++] = b1, seq[n++] = b2;
        }
      }
    }
    // A character and its escape are written together or not at all, and p moves on only after the
    // copy, so a retry with more room starts at this character.
    if (oend - o < n) {
      status = Uconv_Err_BufferFull;
      break;
    }
    memcpy(o, seq, (size_t)n);
    o += n;
    mode = newMode;
    p = next;
  }
  if (fstate != nullptr && fstate->final && mode != 0) {
    // The text may be fully consumed when this reports a full buffer. The mode is then saved as it
    // is, and a later final call with empty input still writes the closing escape.
    if (oend - o < 3) {
      status = Uconv_Err_BufferFull;
    } else {
      *o++ = 0x1B, *o++ = '(', *o++ = 'B';
      mode = 0;
    }
  }
  if (fstate != nullptr) fstate->mode = mode;
  *consumed = (size_t)(p - start) * 2;
  *produced = (size_t)(o - (unsigned char *)dst);
  return status;
}

// ---- Dispatch --------------------------------------------------------------------

namespace {

// Calls the entry point in *slot, first installing the built-in one there.
int dispatch(Uconv_HardCodedFn Uconv_State::*slot, Uconv_HardCodedFn builtIn, const void *src,
             size_t len, void *dst, size_t size, size_t *consumed, size_t *produced,
             int encoding, Uconv_FilterState *state, Kelda_Context *ctx) {
  Uconv_State *st = ctx != nullptr ? ctx->uconv : nullptr;
  Uconv_HardCodedFn fn = builtIn;
  if (st != nullptr) {
    // An entry point already in the slot is kept and takes precedence over the built-in one.
    // Without a state the built-in one runs directly.
    if (st->*slot == nullptr) st->*slot = builtIn;
    fn = st->*slot;
  }
  return fn(src, len, dst, size, consumed, produced, encoding, state, ctx);
}

}  // namespace

int Uconv_convertHardCodedToUnicode(const void *src, size_t len, void *dst, size_t size,
                                    size_t *consumed, size_t *produced, int encoding,
                                    Uconv_FilterState *state, Kelda_Context *ctx) {
  return dispatch(&Uconv_State::decoder, Uconv_convertHardCodedToUnicodeInternal, src, len, dst,
                  size, consumed, produced, encoding, state, ctx);
}

int Uconv_convertHardCodedFromUnicode(const void *src, size_t len, void *dst, size_t size,
                                      size_t *consumed, size_t *produced, int encoding,
                                      Uconv_FilterState *state, Kelda_Context *ctx) {
  return dispatch(&Uconv_State::encoder, Uconv_convertHardCodedFromUnicodeInternal, src, len,
                  dst, size, consumed, produced, encoding, state, ctx);
}

// ---- Map provider ----------------------------------------------------------------

namespace {

// The Shift-JIS code of a JIS X 0208 pair; 0 for bytes outside 0x21-0x7E.
unsigned jisToShiftJis(unsigned j1, unsigned j2, Uconv_State *) {
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
  // One Shift-JIS lead byte covers two JIS rows, so 0x21 and 0x22 both give 0x81. The step of 0x40
  // below jumps over the bytes of half-width katakana: 0xA0 becomes 0xE0.
  unsigned s1 = ((j1 - 0x21) >> 1) + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  // Odd rows take the lower trail bytes from 0x40 and leave out 0x7F, so 0x5F gives 0x7E but 0x60
  // gives 0x80. Even rows take 0x9F to 0xFC.
  unsigned s2 = (j1 & 1) ? j2 + (j2 < 0x60 ? 0x1F : 0x20) : j2 + 0x7E;
  return s1 << 8 | s2;
}

// Shift-JIS pair to JIS X 0208 pair in place; codes beyond the JIS rows
// (user-defined and vendor areas) become the full-width question mark.
void shiftJisToJis(unsigned char *first, unsigned char *second) {
  unsigned s1 = *first, s2 = *second;
  // Undoes the jump over the katakana bytes, so lead bytes count on from 0x81 without a gap.
  if (s1 >= 0xE0) s1 -= 0x40;
  unsigned j1 = (s1 - 0x81) * 2 + 0x21, j2;
  // A trail from 0x9F up belongs to the second row of the lead byte: 0x88 0x9F starts from row
  // 0x2F and ends as 0x30 0x21.
  if (s2 >= 0x9F) {
    j1 += 1;
    j2 = s2 - 0x7E;
  } else {
    j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
  }
  // Lead bytes from 0xF0 up compute rows above 0x7E and are caught here. The test of *first is
  // needed as well, since a lead of 0x80 would give the harmless-looking row 0x1F.
  if (*first < 0x81 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) j1 = 0x21, j2 = 0x29;
  *first = (unsigned char)j1;
  *second = (unsigned char)j2;
}

void shiftJisToEucJp(unsigned char *first, unsigned char *second, Uconv_State *) {
  shiftJisToJis(first, second);
  *first |= 0x80;
  *second |= 0x80;
}

Uconv_HardCodedMap *copyMap(const Uconv_HardCodedMap &m) {
  // Only the record is copied; its pointers still refer to the constant arrays. Freeing a map
  // therefore means freeing this one block.
  Uconv_HardCodedMap *p = (Uconv_HardCodedMap *)Pal_Mem_malloc(sizeof m);
  if (p != nullptr) *p = m;
  return p;
}

}  // namespace

int UconvCjk_installMaps(Kelda_Context *ctx) {
  Uconv_State *st = ctx != nullptr ? ctx->uconv : nullptr;
  if (st == nullptr) return Error_BadArgument;
  // All four copies are made before the state is touched, so a failure leaves the maps installed
  // earlier in use.
  Uconv_HardCodedMap *maps[4] = {copyMap(cjkJapaneseMap), copyMap(cjkBig5Map),
                                 copyMap(cjkKoreanMap), copyMap(cjkGbMap)};
  if (!maps[0] || !maps[1] || !maps[2] || !maps[3]) {
    for (Uconv_HardCodedMap *m : maps) Pal_Mem_free(m);
    return Error_OutOfMemory;
  }
  // Installing again replaces the earlier records, so a map pointer taken from the state before
  // this call must not be used after it. The decoder, encoder and fallback entries are left as
  // they were.
  Pal_Mem_free(st->japanese);
  Pal_Mem_free(st->big5);
  Pal_Mem_free(st->korean);
  Pal_Mem_free(st->gb);
  st->japanese = maps[0];
  st->big5 = maps[1];
  st->korean = maps[2];
  st->gb = maps[3];
  st->iso2022JpOut = shiftJisToJis;
  st->jisIn = jisToShiftJis;
  st->eucJpOut = shiftJisToEucJp;
  st->gbRanges = cjkGb18030Ranges;
  st->gbRangeCount = cjkGb18030RangeCount;
  st->gbCompare = gbCompare;
  return 0;
}
