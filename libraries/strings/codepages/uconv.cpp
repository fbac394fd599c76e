// Whole-string conversions, the charset and filter tables, and the decoder
// and encoder cores of the non-CJK encodings.
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/codepages/uconv.h"

#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv_cjk.h"
#include "libraries/strings/codepages/uconv_tables.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Converts text between byte encodings and 16-bit units in host byte order, either a whole string
// at a time or piecewise through filters. The decoder and encoder cores count lengths in bytes,
// report what they consumed and produced, and stop before a character that is cut off or does not
// fit, so a caller can resume from *consumed. The whole-string functions pick a core by encoding
// number and add the terminator; the filters put the same cores behind one signature and are found
// by a pair of numbers, with 2 as the 16-bit side. Tables, ranges and filter rows must therefore
// agree on the numbering. CJK encodings count as supported once their maps are present in
// ctx->uconv, which Uconv_initialise creates empty and Uconv_finalise frees.
inline void put16(unsigned char *p, uint16_t v) { memcpy(p, &v, 2); }
// Goes through memcpy so that p may be odd; callers pass plain byte pointers with no alignment
// promise.
inline uint16_t get16(const unsigned char *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

// Table of a single-byte encoding and its number of entries (128 or 256).
const uint16_t *getTableFromEncoding(int encoding, int *entries) {
  // The order must follow the encoding numbers, since the lookup subtracts Uconv_Encoding_Cp437
  // (6): windows-1252 is 11, so index 5. The ISO-2022-KR slot is needed even though decoding has
  // its own routine, because Uconv_fromUnicodeN encodes number 27 through this table.
  static const uint16_t *const tables[] = {
      tableCp437,    tableCp866,    tableCp874,    tableCp1250,    tableCp1251,
      tableCp1252,   tableCp1253,   tableCp1254,   tableCp1255,    tableCp1256,
      tableCp1257,   tableCp1258,   tableIso88592, tableIso88595,  tableIso88596,
      tableIso88597, tableIso88598, tableIso88599, tableTis620,    tableKoi8r,
      tableKoi8u,    tableIso2022kr, tableIso2022cn, tableSymbol, tableWingdings,
      tableZDingbat};
  // *entries stays unwritten on this path, so callers set it to 0 first and must test the table
  // for null.
  if (encoding < Uconv_Encoding_Cp437 || encoding > Uconv_Encoding_ZapfDingbats) return nullptr;
  *entries = encoding >= Uconv_Encoding_Symbol ? 256 : 128;
  return tables[encoding - Uconv_Encoding_Cp437];
}

// Relies on the CJK encodings being numbered without gaps, 33 to 38 in the filter definitions
// below.
bool isCjk(int encoding) { return encoding >= Uconv_Encoding_Cp949 && encoding <= Uconv_Encoding_Gb; }

}  // namespace

// ---- Tables ------------------------------------------------------------------

const Uconv_Charset Uconv_charsets[47] = {
    {"ISO-8859-1", 0},       {"UTF-8", 1},          {"UTF-16", 2},
    {"UTF-16LE", 4},         {"UTF-16BE", 3},       {"windows-437", 6},
    {"windows-866", 7},      {"windows-874", 8},    {"windows-1250", 9},
    {"windows-1251", 10},    {"windows-1252", 11},  {"windows-1253", 12},
    {"windows-1254", 13},    {"windows-1255", 14},  {"windows-1256", 15},
    {"windows-1257", 16},    {"windows-1258", 17},  {"ISO-8859-2", 18},
    {"ISO-8859-5", 19},      {"ISO-8859-6", 20},    {"ISO-8859-7", 21},
    {"ISO-8859-8", 22},      {"ISO-8859-8-I", 22},  {"ISO-8859-9", 23},
    {"TIS-620", 24},         {"KOI8-R", 25},        {"KOI8-U", 26},
    {"ISO-2022-kr", 27},     {"ISO-2022-cn", 28},   {"windows-949", 33},
    {"EUC-KR", 33},          {"ks_c_5601-1987", 33}, {"windows-932", 34},
    {"Shift_JIS", 34},       {"Shift-JIS", 34},     {"x-sjis", 34},
    {"sjis", 34},            {"ISO-2022-JP", 35},   {"EUC-JP", 36},
    {"x-euc-jp", 36},        {"Big5", 37},          {"windows-950", 37},
    {"GBK", 38},             {"windows-936", 38},   {"GB18030", 38},
    {"GB2312-80", 38},       {"GB2312", 38},
};

namespace {
// Builds a row at compile time from two literals, widening the display name to 16-bit units. N and
// M include the literal's terminating zero, so "WINDOWS-1252" counts as 13 and just fits.
template <size_t N, size_t M>
constexpr Uconv_EncodingChoice choice(const char (&charset)[N], const char (&display)[M]) {
  static_assert(N <= 14 && M <= 13, "field too long");
  // Zero-initialised, so the part of each field beyond the literal is zero as well.
  Uconv_EncodingChoice c{};
  for (size_t i = 0; i < N; ++i) c.charset[i] = charset[i];
  for (size_t i = 0; i < M; ++i) c.display[i] = (uint16_t)(unsigned char)display[i];
  return c;
}
}  // namespace

// Row 0 doubles as the fallback of Uconv_convertLocaleEncodingToString, so another row put first
// would change what unlisted encodings display. Several charset names may share one display name.
const Uconv_EncodingChoice Uconv_encodingChoices[20] = {
    choice("windows-1252", "WINDOWS-1252"), choice("ISO-8859-1", "ISO-8859-1"),
    choice("windows-932", "Shift_JIS"),     choice("Shift_JIS", "Shift_JIS"),
    choice("Shift-JIS", "Shift_JIS"),       choice("x-sjis", "Shift_JIS"),
    choice("sjis", "Shift_JIS"),            choice("GBK", "GBK"),
    choice("Big5", "Big5"),                 choice("windows-949", "WINDOWS-949"),
    choice("EUC-KR", "WINDOWS-949"),        choice("windows-1250", "WINDOWS-1250"),
    choice("windows-1251", "WINDOWS-1251"), choice("windows-1253", "WINDOWS-1253"),
    choice("windows-1254", "WINDOWS-1254"), choice("windows-1255", "WINDOWS-1255"),
    choice("windows-1256", "WINDOWS-1256"), choice("windows-1257", "WINDOWS-1257"),
    choice("windows-1258", "WINDOWS-1258"), choice("windows-874", "WINDOWS-874"),
};

// ---- Decoder cores -----------------------------------------------------------

int Uconv_convertLatin1ToUnicode(const void *src, size_t len, void *dst, size_t size,
                                 size_t *consumed, size_t *produced) {
  const unsigned char *s = (const unsigned char *)src;
  unsigned char *o = (unsigned char *)dst;
  // One byte becomes one unit, so the count is the smaller of the input bytes and the whole units
  // that fit; an odd last byte of dst is left alone.
  size_t n = size / 2 < len ? size / 2 : len;
  for (size_t i = 0; i < n; ++i) put16(o + 2 * i, s[i]);
  *consumed = n;
  *produced = 2 * n;
  return n < len ? Uconv_Err_BufferFull : 0;
}

// Malformed input does not stop the decoder: it yields U+FFFD and decoding goes on. It stops early
// just for a full buffer or a sequence that runs past the end of src, with s still at that
// sequence's first byte so the caller can offer it again with more data.
int Uconv_convertUtf8ToUnicode(const void *src, size_t len, void *dst, size_t size,
                               size_t *consumed, size_t *produced) {
  const unsigned char *s = (const unsigned char *)src;
  const unsigned char *end = s + len;
  unsigned char *o = (unsigned char *)dst;
  // Rounding the size down to even keeps oend - o a multiple of 2, so the room checks below count
  // whole units.
  unsigned char *oend = o + (size & ~(size_t)1);
  int status = 0;
  while (s < end) {
    if (oend - o < 2) {
      status = Uconv_Err_BufferFull;
      break;
    }
    unsigned b = *s;
    if (b < 0x80) {
      put16(o, (uint16_t)b);
      o += 2;
      ++s;
      continue;
    }
    int extra;
    uint32_t value, minimum;
    // A stray continuation byte (0x80..0xBF) or 0xFE/0xFF cannot start a sequence, so that single
    // byte gives one U+FFFD and the next byte is tried as a fresh start.
    if (b < 0xC0 || b >= 0xFE) {
      put16(o, 0xFFFD);
      o += 2;
      ++s;
      continue;
    } else if (b < 0xE0) {
      // minimum is the smallest value that needs this many bytes. A smaller result is an overlong
      // form, such as C0 80 for zero, and is replaced further down.
      extra = 1, minimum = 0x80, value = b & 0x1F;
    } else if (b < 0xF0) {
      extra = 2, minimum = 0x800, value = b & 0x0F;
    } else if (b < 0xF8) {
      extra = 3, minimum = 0x10000, value = b & 0x07;
    } else if (b < 0xFC) {
      // The 5- and 6-byte forms lie beyond Unicode, but their length is still recognised so that a
      // well-formed one is consumed whole and gives one U+FFFD instead of one per byte.
      extra = 4, minimum = 0x200000, value = b & 0x03;
    } else {
      extra = 5, minimum = 0x4000000, value = b & 0x01;
    }
    // Written as a subtraction on the remaining length so that no pointer past the end of src is
    // formed. The loop below can then read extra bytes without a further bounds check.
    if (end - s - 1 < extra) {
      status = Uconv_Err_Incomplete;
      break;
    }
    const unsigned char *p = s + 1;
    bool broken = false;
    // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC, the
    // euro sign.
    for (int i = 0; i < extra; ++i, ++p) {
      // p stays on the offending byte, which is then decoded on its own: E2 41 42 gives U+FFFD,
      // then "A" and "B".
      if ((*p & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      value = value << 6 | (*p & 0x3F);
    }
    // Surrogate values are refused here because, written out as units, they could pair up with a
    // neighbour and form a character that the input did not contain.
    if (broken || value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      value = 0xFFFD;
    if (value >= 0x10000) {
      // The check at the top of the loop covered one unit, and a pair needs two. Breaking before s
      // moves keeps the pair from being split across two buffers.
      if (oend - o < 4) {
        status = Uconv_Err_BufferFull;
        break;
      }
      // For U+1F600 the offset is 0xF600, whose top bits 0x3D give 0xD83D. The low half may mask
      // the value without subtracting, since 0x10000 has no bits in the low ten: 0x200 gives
      // 0xDE00.
      put16(o, (uint16_t)(0xD800 | (value - 0x10000) >> 10));
      put16(o + 2, (uint16_t)(0xDC00 | (value & 0x3FF)));
      o += 4;
    } else {
      put16(o, (uint16_t)value);
      o += 2;
    }
    s = p;
  }
  *consumed = (size_t)(s - (const unsigned char *)src);
  *produced = (size_t)(o - (unsigned char *)dst);
  return status;
}

namespace {

// Shared by both byte orders. Valid surrogate pairs are copied as two units, and a pair that does
// not fit or is cut off is left unconsumed as a whole.
int utf16ToUnicode(const void *src, size_t len, void *dst, size_t size, size_t *consumed,
                   size_t *produced, bool bigEndian) {
  const unsigned char *s = (const unsigned char *)src;
  // A final odd byte is outside the range: it is neither decoded nor counted in *consumed, and it
  // does not raise a status by itself.
  const unsigned char *end = s + (len & ~(size_t)1);
  unsigned char *o = (unsigned char *)dst;
  unsigned char *oend = o + (size & ~(size_t)1);
  // Units are put together from single bytes, so the result depends neither on the host's byte
  // order nor on the alignment of src.
  auto unit = [bigEndian](const unsigned char *p) -> uint16_t {
    return bigEndian ? (uint16_t)(p[0] << 8 | p[1]) : (uint16_t)(p[1] << 8 | p[0]);
  };
  int status = 0;
  // The mark is looked for in the decoder's own byte order. A mark of the opposite order reads as
  // 0xFFFE and is passed on as an ordinary unit; it does not switch the order.
  if (end - s >= 2 && unit(s) == 0xFEFF) s += 2;
  while (s < end) {
    if (oend - o < 2) {
      status = Uconv_Err_BufferFull;
      break;
    }
    uint16_t u = unit(s);
    if (u < 0xD800 || u > 0xDFFF) {
      put16(o, u);
      o += 2;
      s += 2;
    } else if (u >= 0xDC00) {
      // A low surrogate with no high one before it.
      put16(o, 0xFFFD);
      o += 2;
      // A high surrogate in the last two bytes may find its other half in the next buffer, so it
      // is held back rather than replaced.
      s += 2;
    } else if (end - s < 4) {
      status = Uconv_Err_Incomplete;
      break;
    } else {
      uint16_t low = unit(s + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        if (oend - o < 4) {
          status = Uconv_Err_BufferFull;
          break;
        }
        put16(o, u);
        put16(o + 2, low);
        o += 4;
      } else {
        put16(o, 0xFFFD);
        o += 2;
      }
      s += 4;
    }
  }
  *consumed = (size_t)(s - (const unsigned char *)src);
  *produced = (size_t)(o - (unsigned char *)dst);
  return status;
}

}  // namespace

int Uconv_convertUtf16beToUnicode(const void *src, size_t len, void *dst, size_t size,
                                  size_t *consumed, size_t *produced) {
  return utf16ToUnicode(src, len, dst, size, consumed, produced, true);
}

int Uconv_convertUtf16leToUnicode(const void *src, size_t len, void *dst, size_t size,
                                  size_t *consumed, size_t *produced) {
  return utf16ToUnicode(src, len, dst, size, consumed, produced, false);
}

// Also serves numbers without a table: every byte then becomes U+FFFD, and the lengths are
// reported as usual. A 128-entry table covers just the bytes from 0x80 up, with lower bytes taken
// as ASCII, while a 256-entry table maps the ASCII range too.
int Uconv_convert8BitToUnicode(const void *src, size_t len, void *dst, size_t size,
                               size_t *consumed, size_t *produced, int encoding) {
  int entries = 0;
  const uint16_t *table = getTableFromEncoding(encoding, &entries);
  const unsigned char *s = (const unsigned char *)src;
  unsigned char *o = (unsigned char *)dst;
  size_t n = size / 2 < len ? size / 2 : len;
  for (size_t i = 0; i < n; ++i) {
    unsigned b = s[i];
    uint16_t u;
    if (table == nullptr)
      u = 0xFFFD;
    else if (entries == 256)
      u = table[b];
    else
      u = b < 0x80 ? (uint16_t)b : table[b - 0x80];
    put16(o + 2 * i, u);
  }
  *consumed = n;
  *produced = 2 * n;
  return n < len ? Uconv_Err_BufferFull : 0;
}

namespace {

// ISO-2022-KR: ASCII, with SO (0x0E) shifting into KS X 1001 and SI (0x0F)
// back. KS X 1001 pairs are bytes 0x21..0x7E, the code page 949 pairs less
// their high bits. The designator ESC $ ) C announces the encoding and is
// dropped; any other ESC is a character. Controls and spaces stand alone in
// either shift; bytes above 0x7F and pairs the table lacks give U+FFFD. The
// shift is carried in state->mode between buffers (no state: ASCII first).
int decodeIso2022Kr(const void *src, size_t len, void *dst, size_t size, size_t *consumed,
                    size_t *produced, Uconv_FilterState *state, Kelda_Context *ctx) {
  const unsigned char *s = (const unsigned char *)src, *end = s + len;
  unsigned char *o = (unsigned char *)dst;
  unsigned char *oend = o + (size & ~(size_t)1);
  uint32_t shifted = state != nullptr ? state->mode : 0;
  int status = 0;
  while (s < end) {
    unsigned b = s[0];
    // Designators and shifts produce no output, so they are handled before the room check and are
    // consumed even when dst is already full.
    if (b == 0x1B) {
      // Incomplete only while the bytes so far could still be the designator.
      static const unsigned char designator[4] = {0x1B, '$', ')', 'C'};
      // Comparing just the bytes at hand tells a cut-off designator from another escape. A lone
      // ESC at the end matches so far and waits; ESC followed by "(" fails to match and falls
      // through to be written as the character 0x1B.
      size_t have = (size_t)(end - s) < 4 ? (size_t)(end - s) : 4;
      if (Pal_memcmp(s, designator, have) == 0) {
        if (have < 4) {
          status = Uconv_Err_Incomplete;
          break;
        }
        s += 4;
        continue;
      }
    } else if (b == 0x0E || b == 0x0F) {
      shifted = b == 0x0E;
      s++;
      continue;
    }
    if (oend - o < 2) {
      status = Uconv_Err_BufferFull;
      break;
    }
    uint16_t unit;
    size_t take = 1;
    if (b >= 0x80) {
      unit = 0xFFFD;
    } else if (!shifted || b < 0x21 || b == 0x7F) {
      unit = (uint16_t)b;
    } else if (end - s < 2) {
      status = Uconv_Err_Incomplete;
      break;
    } else {
      // From here both bytes are consumed, and unit stays U+FFFD unless the lookup below succeeds.
      take = 2;
      unit = 0xFFFD;
      if (s[1] >= 0x21 && s[1] < 0x7F) {
        // Setting the high bits turns the 7-bit pair into its code page 949 form: 30 21 becomes B0
        // A1, which is U+AC00.
        unsigned char pair[2] = {(unsigned char)(b | 0x80), (unsigned char)(s[1] | 0x80)};
        size_t used = 0, made = 0;
        // Decodes straight into the output position, which the room check above has shown to hold
        // two bytes. The unit is read back so that put16 below remains the one place that advances
        // the output.
        int err = Uconv_convertHardCodedToUnicode(pair, 2, o, 2, &used, &made,
                                                  Uconv_Encoding_Cp949, nullptr, ctx);
        // An absent map is a failure of the set-up and not of the text, so it stops the conversion
        // with the pair unconsumed instead of turning Korean text into replacement characters.
        if (err == Uconv_Err_MapAbsent) {
          status = err;
          break;
        }
        if (made == 2) memcpy(&unit, o, 2);
        // KS X 1001:2002 added the postal mark after code page 949 was fixed.
        if (unit == 0xFFFD && b == 0x22 && s[1] == 0x68) unit = 0x327E;
      }
    }
    put16(o, unit);
    o += 2;
    s += take;
  }
  // Stored on every way out, early stops included. It matches *consumed, because a shift byte is
  // consumed in the same step that changes the shift.
  if (state != nullptr) state->mode = shifted;
  *consumed = (size_t)(s - (const unsigned char *)src);
  *produced = (size_t)(o - (unsigned char *)dst);
  return status;
}

}  // namespace

// ---- Encoder cores -----------------------------------------------------------

namespace {

// Shared loop of the Latin-1 and UTF-8 encoders: code points from 16-bit
// input (broken surrogates read as U+FFFD), each written whole or not at all.
template <typename Emit>
int encodeCodePoints(const void *src, size_t len, void *dst, size_t size, size_t *consumed,
                     size_t *produced, Emit emit) {
  // Reads src directly as 16-bit units, so it must be aligned for uint16_t, unlike the input of
  // the 8-bit encoder, which goes through get16. An odd last byte is ignored.
  const uint16_t *start = (const uint16_t *)src;
  const uint16_t *p = start, *end = start + len / 2;
  unsigned char *o = (unsigned char *)dst;
  unsigned char *oend = o + size;
  int status = 0;
  while (p < end) {
    const uint16_t *next = p;
    uint32_t c;
    // Advances the copy, not p. p moves only after emit has written the character, so *consumed
    // does not cover one that failed to fit.
    if (Ustring_getUtf32(&next, &c, end) != 0) {
      status = Uconv_Err_Incomplete;
      break;
    }
    // emit returns the position after the written bytes, or null, with nothing written, when the
    // character does not fit.
    unsigned char *after = emit(o, oend, c);
    if (after == nullptr) {
      status = Uconv_Err_BufferFull;
      break;
    }
    o = after;
    p = next;
  }
  *consumed = (size_t)(p - start) * 2;
  *produced = (size_t)(o - (unsigned char *)dst);
  return status;
}

}  // namespace

// Code points above 0xFF become "?", one for a whole surrogate pair, since the loop hands over
// code points and not units.
int Uconv_convertUnicodeToLatin1(const void *src, size_t len, void *dst, size_t size,
                                 size_t *consumed, size_t *produced) {
  return encodeCodePoints(src, len, dst, size, consumed, produced,
                          [](unsigned char *o, unsigned char *oend, uint32_t c) -> unsigned char * {
                            if (o >= oend) return nullptr;
                            *o = c <= 0xFF ? (unsigned char)c : '?';
                            return o + 1;
                          });
}

int Uconv_convertUnicodeToUtf8(const void *src, size_t len, void *dst, size_t size,
                               size_t *consumed, size_t *produced) {
  return encodeCodePoints(src, len, dst, size, consumed, produced,
                          [](unsigned char *o, unsigned char *oend, uint32_t c) -> unsigned char * {
                            if (oend - o < Ustring_utf8Length(c)) return nullptr;
                            return (unsigned char *)Ustring_putUtf8((char *)o, c);
                          });
}

// Works unit by unit, so a surrogate pair takes two output bytes. Units the table lacks, and all
// units when the encoding has no table, become "?".
int Uconv_convert8BitFromUnicode(const void *src, size_t len, void *dst, size_t size,
                                 size_t *consumed, size_t *produced, int encoding) {
  int entries = 0;
  const uint16_t *table = getTableFromEncoding(encoding, &entries);
  const unsigned char *s = (const unsigned char *)src;
  size_t units = len / 2;
  unsigned char *o = (unsigned char *)dst;
  size_t n = size < units ? size : units;
  for (size_t i = 0; i < n; ++i) {
    uint16_t u = get16(s + 2 * i);
    unsigned char b = '?';
    if (table != nullptr) {
      // The shortcut is limited to 128-entry tables; a 256-entry table gives the low bytes
      // meanings of its own, so there ASCII units must be searched for as well.
      if (entries == 128 && u < 0x80) {
        b = (unsigned char)u;
      } else {
        // A linear search in which the lowest matching index wins, should a table hold a value
        // twice. The index is the byte itself for 256 entries; for 128 entries 0x80 is added, so
        // index 5 gives 0x85.
        for (int k = 0; k < entries; ++k) {
          if (table[k] == u) {
            b = (unsigned char)(entries == 128 ? 0x80 + k : k);
            break;
          }
        }
      }
    }
    o[i] = b;
  }
  *consumed = 2 * n;
  *produced = n;
  return n < units ? Uconv_Err_BufferFull : 0;
}

// ---- Lifecycle ---------------------------------------------------------------

int Uconv_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  // The zeroed state has no CJK maps, so Uconv_isEncodingSupported answers 0 for those encodings
  // until the pointers are filled in.
  Uconv_State *state = (Uconv_State *)Pal_Mem_calloc(1, sizeof(Uconv_State));
  if (state == nullptr) return Error_OutOfMemory;
  ctx->uconv = state;
  return 0;
}

void Uconv_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->uconv == nullptr) return;
  Uconv_State *state = ctx->uconv;
  // The state owns its four maps, so they go before the struct that holds the pointers to them.
  Pal_Mem_free(state->gb);
  Pal_Mem_free(state->big5);
  Pal_Mem_free(state->korean);
  Pal_Mem_free(state->japanese);
  Pal_Mem_free(state);
  // Makes a second call return at the check above instead of freeing the state again.
  ctx->uconv = nullptr;
}

// ---- Whole-string conversions ---------------------------------------------------

int Uconv_toUnicodeNBuf(const void *bytes, size_t length, uint16_t *buffer, size_t size,
                        int encoding, Kelda_Context *ctx) {
  if (encoding < 0 || encoding > Uconv_Encoding_Last) return Uconv_Err_Unsupported;
  size_t units = size / 2;
  if (units == 0) return Uconv_Err_BufferFull;  // no room even for the terminator
  size_t consumed = 0, produced = 0;
  const unsigned char *s = (const unsigned char *)bytes;
  switch (encoding) {
    case Uconv_Encoding_Latin1:
      Uconv_convertLatin1ToUnicode(s, length, buffer, units * 2, &consumed, &produced);
      break;
    case Uconv_Encoding_Utf8:
      Uconv_convertUtf8ToUnicode(s, length, buffer, units * 2, &consumed, &produced);
      break;
    case Uconv_Encoding_Utf16: {
      // length counts bytes, as for every other encoding; a final odd byte
      // is ignored.
      size_t n = length / 2 < units ? length / 2 : units;
      // Low byte first, as a plain copy: unlike the UTF-16 filters, this keeps a leading U+FEFF
      // and leaves unpaired surrogates as they are.
      for (size_t i = 0; i < n; ++i) buffer[i] = (uint16_t)(s[2 * i] | s[2 * i + 1] << 8);
      produced = 2 * n;
      break;
    }
    // Has to be a case of its own, since its number also falls within the single-byte range tested
    // under default. With no state passed, each call starts in ASCII.
    case Uconv_Encoding_Iso2022kr: {
      int err = decodeIso2022Kr(s, length, buffer, units * 2, &consumed, &produced, nullptr, ctx);
      if (err == Uconv_Err_MapAbsent) return Uconv_Err_Unsupported;
      break;
    }
    default:
      if (encoding >= Uconv_Encoding_Cp437 && encoding <= Uconv_Encoding_ZapfDingbats) {
        Uconv_convert8BitToUnicode(s, length, buffer, units * 2, &consumed, &produced, encoding);
      } else if (isCjk(encoding)) {
        int err = Uconv_convertHardCodedToUnicode(s, length, buffer, units * 2, &consumed,
                                                  &produced, encoding, nullptr, ctx);
        if (err == Uconv_Err_MapAbsent) return Uconv_Err_Unsupported;
        // A character cut off at the end of the input is dropped without an error; any other
        // status ends the call here.
        if (err != 0 && err != Uconv_Err_Incomplete) return err;
      }
      break;  // 3, 4, 5 and 32 decode nothing
  }
  size_t end = produced / 2;
  // The decoders may fill all units, and then the last one gives way to the terminator: with room
  // for 4 units, ten Latin-1 bytes leave three characters and the zero.
  buffer[end < units ? end : units - 1] = 0;
  return 0;
}

// On success the caller owns *out; on failure it is null, as it is cleared before the other
// checks. One unit per input byte plus the terminator is enough for the decoders in view, since
// even a 4-byte UTF-8 sequence makes just two units.
int Uconv_toUnicodeN(const void *bytes, size_t length, uint16_t **out, int encoding,
                     Kelda_Context *ctx) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (encoding < 0 || encoding > Uconv_Encoding_Last) return Uconv_Err_Unsupported;
  // Keeps (length + 1) * 2 from wrapping round to a small allocation.
  if (length >= ((size_t)-1) / 2 - 1) return Error_OutOfMemory;
  uint16_t *buffer = (uint16_t *)Pal_Mem_malloc((length + 1) * 2);
  if (buffer == nullptr) return Error_OutOfMemory;
  int err = Uconv_toUnicodeNBuf(bytes, length, buffer, (length + 1) * 2, encoding, ctx);
  if (err != 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  *out = buffer;
  return 0;
}

int Uconv_toUnicode(const char *string, uint16_t **out, int encoding, Kelda_Context *ctx) {
  if (string == nullptr) string = "";
  return Uconv_toUnicodeN(string, Pal_strlen(string), out, encoding, ctx);
}

// Allocates the result and hands it to the caller. UTF-8 is measured exactly in a first pass; the
// other encodings get a worst-case size per unit. Units that cannot be encoded are replaced, not
// reported as errors.
int Uconv_fromUnicodeN(const uint16_t *units, size_t count, char **out, int encoding,
                       Kelda_Context *ctx) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (units == nullptr) return Error_BadArgument;
  if (encoding < 0 || encoding > Uconv_Encoding_Last) return Uconv_Err_Unsupported;
  const uint16_t *end = units + count;
  size_t bytes;
  if (encoding == Uconv_Encoding_Utf8) {
    // Starts at 1 for the terminator. This pass must treat broken surrogates just as the writing
    // pass below does, because that pass has no bounds check and relies on this count.
    bytes = 1;
    for (const uint16_t *p = units; p < end;) {
      uint32_t c;
      if (Ustring_getUtf32(&p, &c, end) != 0) {
        c = 0xFFFD;
        // After a failed read one unit is stepped over by hand, which keeps the loop moving.
        ++p;
      }
      bytes += Ustring_utf8Length(c);
    }
  } else {
    // Bytes per 16-bit unit. Five for ISO-2022-JP leaves room for a 3-byte escape sequence before
    // a 2-byte character. The extra unit in the sum below holds the terminator and, for
    // ISO-2022-JP, a closing escape.
    size_t factor = encoding == Uconv_Encoding_Latin1      ? 1
                    : encoding == Uconv_Encoding_Iso2022Jp ? 5
                    : encoding == Uconv_Encoding_Gb        ? 4
                                                           : 2;
    // Dividing by 8 leaves headroom for the largest factor, 5, as well as for the count * 2 passed
    // to the encoders.
    if (count >= ((size_t)-1) / 8) return Error_OutOfMemory;
    bytes = (count + 1) * factor;
  }
  unsigned char *result = (unsigned char *)Pal_Mem_malloc(bytes);
  if (result == nullptr) return Error_OutOfMemory;
  unsigned char *o = result;
  if (encoding == Uconv_Encoding_Latin1 || encoding == Uconv_Encoding_Utf8) {
    for (const uint16_t *p = units; p < end;) {
      uint32_t c;
      if (Ustring_getUtf32(&p, &c, end) != 0) {
        c = encoding == Uconv_Encoding_Utf8 ? 0xFFFD : '?';
        ++p;
      }
      if (encoding == Uconv_Encoding_Utf8)
        o = (unsigned char *)Ustring_putUtf8((char *)o, c);
      else
        *o++ = c <= 0xFF ? (unsigned char)c : '?';
    }
  } else if (encoding >= Uconv_Encoding_Cp437 && encoding <= Uconv_Encoding_ZapfDingbats) {
    size_t consumed, produced;
    // One byte is held back for the terminator. The rest is (count + 1) * 2 - 1 bytes, more than
    // the one byte per unit this encoder writes, so it cannot run full.
    Uconv_convert8BitFromUnicode(units, count * 2, o, bytes - 1, &consumed, &produced, encoding);
    o += produced;
  } else if (isCjk(encoding)) {
    // The state lives for this one call, so no shift mode carries over from one string to the
    // next.
    Uconv_FilterState state = {0, 1};
    size_t consumed = 0, produced = 0;
    int err = Uconv_convertHardCodedFromUnicode(units, count * 2, o, bytes - 1, &consumed,
                                                &produced, encoding, &state, ctx);
    // Both statuses mean that the encoding cannot be served, and they are reported as one. After
    // any other status the bytes produced so far are kept and returned as the result.
    if (err == Uconv_Err_Unsupported || err == Uconv_Err_MapAbsent) {
      Pal_Mem_free(result);
      return Uconv_Err_Unsupported;
    }
    o += produced;
  }
  *o = 0;
  *out = (char *)result;
  return 0;
}

// Unlike the decoding side, where a null string reads as empty, null is an error here.
int Uconv_fromUnicode(const uint16_t *string, char **out, int encoding, Kelda_Context *ctx) {
  if (out != nullptr) *out = nullptr;
  if (string == nullptr) return Error_BadArgument;
  return Uconv_fromUnicodeN(string, (size_t)ustrlen(string), out, encoding, ctx);
}

// Converts by way of a temporary 16-bit string, which is freed whether or not the second step
// succeeds. That step measures the string by its terminator, so the output ends at the first zero
// character even if length reaches further.
int Uconv_changeEncodingN(const void *bytes, size_t length, int from, char **out, int to,
                          Kelda_Context *ctx) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  uint16_t *wide = nullptr;
  int err = Uconv_toUnicodeN(bytes, length, &wide, from, ctx);
  if (err != 0) return err;
  err = Uconv_fromUnicode(wide, out, to, ctx);
  Pal_Mem_free(wide);
  return err;
}

int Uconv_changeEncoding(const char *string, int from, char **out, int to, Kelda_Context *ctx) {
  if (string == nullptr) string = "";
  return Uconv_changeEncodingN(string, Pal_strlen(string), from, out, to, ctx);
}

// ---- Names -------------------------------------------------------------------

int Uconv_isEncodingSupported(int encoding, Kelda_Context *ctx) {
  // Decoding ISO-2022-KR looks its pairs up as code page 949, so it depends on the same Korean
  // map.
  if (encoding == Uconv_Encoding_Iso2022kr) encoding = Uconv_Encoding_Cp949;  // its shifted half
  if (!isCjk(encoding)) return 1;
  const Uconv_State *state = ctx != nullptr ? ctx->uconv : nullptr;
  if (state == nullptr) return 0;
  switch (encoding) {
    case Uconv_Encoding_Cp949: return state->korean != nullptr;
    case Uconv_Encoding_Big5: return state->big5 != nullptr;
    case Uconv_Encoding_Gb: return state->gb != nullptr;
    // The three Japanese encodings, 34 to 36, share one map.
    default: return state->japanese != nullptr;
  }
}

namespace {

inline int foldAscii(unsigned c) { return c >= 'A' && c <= 'Z' ? (int)(c + 32) : (int)c; }

// Case-insensitive equality of a charset row's name and a name of units
// given by the accessor (8-bit or 16-bit).
template <typename Unit>
int findCharset(const Unit *name, int *number) {
  if (name == nullptr || number == nullptr) return Uconv_Err_Unsupported;
  for (const Uconv_Charset &row : Uconv_charsets) {
    size_t i = 0;
    for (;; ++i) {
      unsigned a = (unsigned char)row.name[i];
      unsigned b = (unsigned)name[i];
      // A plain char may be negative and would widen to a huge unsigned value; the mask brings it
      // back to 0..255. 16-bit units are compared whole, so a unit above 0xFF cannot match by its
      // low byte.
      if (sizeof(Unit) == 1) b &= 0xFF;
      if (foldAscii(a) != foldAscii(b)) break;
      // Reached with a and b equal, so both names end here. If just one name had ended, the
      // comparison above would have left the loop, which also keeps the index from running past
      // either terminator.
      if (a == 0) {
        *number = row.encoding;
        return 0;
      }
    }
  }
  return Uconv_Err_Unsupported;
}

}  // namespace

int Uconv_checkEncodingChar(const char *name, int *number) { return findCharset(name, number); }

int Uconv_checkEncoding(const uint16_t *name, int *number) { return findCharset(name, number); }

// Unknown values give -1, which Uconv_toUnicodeN and Uconv_fromUnicodeN reject as unsupported.
int Uconv_encodingOfCharset(int charset) {
  switch (charset) {
  case 128: return Uconv_Encoding_ShiftJis;
  case 129: return Uconv_Encoding_Cp949;
  case 134: return Uconv_Encoding_Gb;
  case 136: return Uconv_Encoding_Big5;
  // The offsets rely on windows-1250 to windows-1257 being numbered consecutively, 9 to 16, so
  // this one is 12.
  case 161: return Uconv_Encoding_Cp1250 + 3; // windows-1253
  case 162: return Uconv_Encoding_Cp1250 + 4; // windows-1254
  case 163: return Uconv_Encoding_Cp1258;
  case 177: return Uconv_Encoding_Cp1250 + 5; // windows-1255
  case 178: return Uconv_Encoding_Cp1250 + 6; // windows-1256
  case 186: return Uconv_Encoding_Cp1250 + 7; // windows-1257
  case 204: return Uconv_Encoding_Cp1250 + 1; // windows-1251
  case 222: return Uconv_Encoding_Cp874;
  case 238: return Uconv_Encoding_Cp1250;
  default: return -1;
  }
}

// Several names may share a number, and the first row wins: 34 gives "windows-932", not
// "Shift_JIS". Reordering Uconv_charsets therefore changes the names returned. The string is
// static and must not be freed.
const char *Uconv_getEncodingName(int number) {
  for (const Uconv_Charset &row : Uconv_charsets)
    if (row.encoding == number) return row.name;
  return "unknown";
}

// Goes from number to charset name to display name, so it depends on the row order of
// Uconv_charsets: 33 becomes "windows-949", then "WINDOWS-949". An encoding without a row, such as
// UTF-8, displays as the first choice, "WINDOWS-1252".
const uint16_t *Uconv_convertLocaleEncodingToString(int number) {
  const char *name = Uconv_getEncodingName(number);
  for (const Uconv_EncodingChoice &row : Uconv_encodingChoices)
    if (Pal_strcmp(row.charset, name) == 0) return row.display;
  return Uconv_encodingChoices[0].display;
}

// ---- Filters -----------------------------------------------------------------

namespace {

// Lets through just the statuses from Unsupported to MapAbsent and turns the rest into 0. The
// caller still learns how far the core got, from *consumed and *produced.
inline int filterStatus(int status) {
  return status >= Uconv_Err_Unsupported && status <= Uconv_Err_MapAbsent ? status : 0;
}

}  // namespace

// Copies bytes without regard to character boundaries, so a split may fall inside a character.
// Output that is exactly filled reports BufferFull even when no input is left.
int Uconv_filterIdentity(const void *src, size_t srcLen, void *dst, size_t dstSize,
                         size_t *consumed, size_t *produced, Uconv_FilterState *,
                         Kelda_Context *) {
  size_t n = srcLen < dstSize ? srcLen : dstSize;
  // The test keeps null pointers that come with a zero length away from memcpy, which does not
  // allow them.
  if (n > 0) memcpy(dst, src, n);
  *consumed = *produced = n;
  return srcLen < dstSize ? 0 : Uconv_Err_BufferFull;
}

// The filters for Latin-1, UTF-8 and UTF-16 ignore state, since their cores carry nothing between
// calls: a cut-off character stays unconsumed and has to be offered again by the caller.
UCONV_FILTER(Uconv_filterLatin1ToUnicode) {
  (void)state, (void)ctx;
  return filterStatus(Uconv_convertLatin1ToUnicode(src, srcLen, dst, dstSize, consumed, produced));
}
UCONV_FILTER(Uconv_filterUtf8ToUnicode) {
  (void)state, (void)ctx;
  return filterStatus(Uconv_convertUtf8ToUnicode(src, srcLen, dst, dstSize, consumed, produced));
}
UCONV_FILTER(Uconv_filterUtf16beToUnicode) {
  (void)state, (void)ctx;
  return filterStatus(
      Uconv_convertUtf16beToUnicode(src, srcLen, dst, dstSize, consumed, produced));
}
UCONV_FILTER(Uconv_filterUtf16leToUnicode) {
  (void)state, (void)ctx;
  return filterStatus(
      Uconv_convertUtf16leToUnicode(src, srcLen, dst, dstSize, consumed, produced));
}
UCONV_FILTER(Uconv_filterUnicodeToLatin1) {
  (void)state, (void)ctx;
  return filterStatus(Uconv_convertUnicodeToLatin1(src, srcLen, dst, dstSize, consumed, produced));
}
UCONV_FILTER(Uconv_filterUnicodeToUtf8) {
  (void)state, (void)ctx;
  return filterStatus(Uconv_convertUnicodeToUtf8(src, srcLen, dst, dstSize, consumed, produced));
}

// Defines a stateless filter that binds one encoding number to the shared single-byte core. The
// number must match both the table order in getTableFromEncoding and the filter's row in
// Uconv_filters.
#define UCONV_8BIT_FILTER(name, encoding)                                                  \
  UCONV_FILTER(name) {                                                                     \
    (void)state, (void)ctx;                                                                \
    return filterStatus(                                                                   \
        Uconv_convert8BitToUnicode(src, srcLen, dst, dstSize, consumed, produced, encoding)); \
  }
UCONV_8BIT_FILTER(Uconv_filterWindows437ToUnicode, 6)
UCONV_8BIT_FILTER(Uconv_filterWindows866ToUnicode, 7)
UCONV_8BIT_FILTER(Uconv_filterWindows874ToUnicode, 8)
UCONV_8BIT_FILTER(Uconv_filterWindows1250ToUnicode, 9)
UCONV_8BIT_FILTER(Uconv_filterWindows1251ToUnicode, 10)
UCONV_8BIT_FILTER(Uconv_filterWindows1252ToUnicode, 11)
UCONV_8BIT_FILTER(Uconv_filterWindows1253ToUnicode, 12)
UCONV_8BIT_FILTER(Uconv_filterWindows1254ToUnicode, 13)
UCONV_8BIT_FILTER(Uconv_filterWindows1255ToUnicode, 14)
UCONV_8BIT_FILTER(Uconv_filterWindows1256ToUnicode, 15)
UCONV_8BIT_FILTER(Uconv_filterWindows1257ToUnicode, 16)
UCONV_8BIT_FILTER(Uconv_filterWindows1258ToUnicode, 17)
UCONV_8BIT_FILTER(Uconv_filterIso88592ToUnicode, 18)
UCONV_8BIT_FILTER(Uconv_filterIso88595ToUnicode, 19)
UCONV_8BIT_FILTER(Uconv_filterIso88596ToUnicode, 20)
UCONV_8BIT_FILTER(Uconv_filterIso88597ToUnicode, 21)
UCONV_8BIT_FILTER(Uconv_filterIso88598ToUnicode, 22)
UCONV_8BIT_FILTER(Uconv_filterIso88599ToUnicode, 23)
UCONV_8BIT_FILTER(Uconv_filterTis620ToUnicode, 24)
UCONV_8BIT_FILTER(Uconv_filterKoi8rToUnicode, 25)
UCONV_8BIT_FILTER(Uconv_filterKoi8uToUnicode, 26)
UCONV_8BIT_FILTER(Uconv_filterIso2022cnToUnicode, 28)
UCONV_8BIT_FILTER(Uconv_filterSymbolToUnicode, 29)
UCONV_8BIT_FILTER(Uconv_filterWingdingsToUnicode, 30)

UCONV_FILTER(Uconv_filterIso2022krToUnicode) {
  // Passes state on, because the SO/SI shift must survive from one buffer to the next; with a null
  // state each buffer would begin in ASCII again.
  return filterStatus(decodeIso2022Kr(src, srcLen, dst, dstSize, consumed, produced, state, ctx));
}

// CJK decoders pass no state except ISO-2022-JP, which carries its mode;
// CJK encoders always pass the caller's state.
#define UCONV_CJK_FILTER(name, fn, encoding, passState)                                   \
  UCONV_FILTER(name) {                                                                     \
    return filterStatus(fn(src, srcLen, dst, dstSize, consumed, produced, encoding,        \
                           passState ? state : nullptr, ctx));                             \
  }
UCONV_CJK_FILTER(Uconv_filterWindows949ToUnicode, Uconv_convertHardCodedToUnicode, 33, false)
UCONV_CJK_FILTER(Uconv_filterShiftJisToUnicode, Uconv_convertHardCodedToUnicode, 34, false)
UCONV_CJK_FILTER(Uconv_filterIso2022JpToUnicode, Uconv_convertHardCodedToUnicode, 35, true)
UCONV_CJK_FILTER(Uconv_filterEucJpToUnicode, Uconv_convertHardCodedToUnicode, 36, false)
UCONV_CJK_FILTER(Uconv_filterBig5ToUnicode, Uconv_convertHardCodedToUnicode, 37, false)
UCONV_CJK_FILTER(Uconv_filterGbToUnicode, Uconv_convertHardCodedToUnicode, 38, false)
UCONV_CJK_FILTER(Uconv_filterUnicodeToWindows949, Uconv_convertHardCodedFromUnicode, 33, true)
UCONV_CJK_FILTER(Uconv_filterUnicodeToShiftJis, Uconv_convertHardCodedFromUnicode, 34, true)
UCONV_CJK_FILTER(Uconv_filterUnicodeToIso2022Jp, Uconv_convertHardCodedFromUnicode, 35, true)
UCONV_CJK_FILTER(Uconv_filterUnicodeToEucJp, Uconv_convertHardCodedFromUnicode, 36, true)
UCONV_CJK_FILTER(Uconv_filterUnicodeToBig5, Uconv_convertHardCodedFromUnicode, 37, true)
UCONV_CJK_FILTER(Uconv_filterUnicodeToGb, Uconv_convertHardCodedFromUnicode, 38, true)

namespace {

// One conversion, keyed by the encoding numbers of both sides.
struct FilterRow {
  int32_t from;
  int32_t to;
  Uconv_Filter filter;
};

// Each row has 2, the 16-bit form, on one side, so going between two byte encodings takes two
// filters. Repeated rows have no effect, as the search stops at the first match. Most single-byte
// encodings have a decoding row but no encoding row, and number 31 has neither.
const FilterRow Uconv_filters[50] = {
    {0, 2, Uconv_filterLatin1ToUnicode},       {1, 2, Uconv_filterUtf8ToUnicode},
    {3, 2, Uconv_filterUtf16beToUnicode},      {4, 2, Uconv_filterUtf16leToUnicode},
    {6, 2, Uconv_filterWindows437ToUnicode},   {7, 2, Uconv_filterWindows866ToUnicode},
    {8, 2, Uconv_filterWindows874ToUnicode},   {9, 2, Uconv_filterWindows1250ToUnicode},
    {10, 2, Uconv_filterWindows1251ToUnicode}, {11, 2, Uconv_filterWindows1252ToUnicode},
    {12, 2, Uconv_filterWindows1253ToUnicode}, {13, 2, Uconv_filterWindows1254ToUnicode},
    {14, 2, Uconv_filterWindows1255ToUnicode}, {15, 2, Uconv_filterWindows1256ToUnicode},
    {16, 2, Uconv_filterWindows1257ToUnicode}, {17, 2, Uconv_filterWindows1258ToUnicode},
    {29, 2, Uconv_filterSymbolToUnicode},      {30, 2, Uconv_filterWingdingsToUnicode},
    {18, 2, Uconv_filterIso88592ToUnicode},    {19, 2, Uconv_filterIso88595ToUnicode},
    {20, 2, Uconv_filterIso88596ToUnicode},    {21, 2, Uconv_filterIso88597ToUnicode},
    {22, 2, Uconv_filterIso88598ToUnicode},    {23, 2, Uconv_filterIso88599ToUnicode},
    {24, 2, Uconv_filterTis620ToUnicode},      {25, 2, Uconv_filterKoi8rToUnicode},
    {26, 2, Uconv_filterKoi8uToUnicode},       {27, 2, Uconv_filterIso2022krToUnicode},
    {28, 2, Uconv_filterIso2022cnToUnicode},   {33, 2, Uconv_filterWindows949ToUnicode},
    {34, 2, Uconv_filterShiftJisToUnicode},    {34, 2, Uconv_filterShiftJisToUnicode},
    {35, 2, Uconv_filterIso2022JpToUnicode},   {36, 2, Uconv_filterEucJpToUnicode},
    {37, 2, Uconv_filterBig5ToUnicode},        {37, 2, Uconv_filterBig5ToUnicode},
    {38, 2, Uconv_filterGbToUnicode},          {38, 2, Uconv_filterGbToUnicode},
    {2, 0, Uconv_filterUnicodeToLatin1},       {2, 1, Uconv_filterUnicodeToUtf8},
    {2, 33, Uconv_filterUnicodeToWindows949},  {2, 34, Uconv_filterUnicodeToShiftJis},
    {2, 34, Uconv_filterUnicodeToShiftJis},    {2, 35, Uconv_filterUnicodeToIso2022Jp},
    {2, 36, Uconv_filterUnicodeToEucJp},       {2, 37, Uconv_filterUnicodeToBig5},
    {2, 37, Uconv_filterUnicodeToBig5},        {2, 38, Uconv_filterUnicodeToGb},
    {2, 38, Uconv_filterUnicodeToGb},          {2, 38, Uconv_filterUnicodeToGb},
};

}  // namespace

// Returns null when the pair has no row. Equal numbers give the identity without a look at the
// table, so this also holds for numbers that no encoding has.
Uconv_Filter Uconv_getFilter(int from, int to, Uconv_FilterState *state, Uconv_Filter current) {
  Uconv_Filter filter = nullptr;
  if (from == to) {
    filter = Uconv_filterIdentity;
  } else {
    for (const FilterRow &row : Uconv_filters) {
      if (row.from == from && row.to == to) {
        filter = row.filter;
        break;
      }
    }
  }
  // Passing the filter already in use as current keeps the state, so a stream can look its filter
  // up again without losing its shift mode. A different filter, or none, clears it, since a mode
  // left by one encoding means nothing to another.
  if (state != nullptr && (filter == nullptr || filter != current)) {
    state->mode = 0;
    state->final = 0;
  }
  return filter;
}

// Clears the state whichever filter is given, for starting a new stream with the same filter, a
// case in which Uconv_getFilter would keep the old mode.
void Uconv_resetFilter(Uconv_FilterState *state, Uconv_Filter filter) {
  (void)filter;
  if (state == nullptr) return;
  state->mode = 0;
  state->final = 0;
}
