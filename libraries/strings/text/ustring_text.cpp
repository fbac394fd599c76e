// Text utilities; the 8-bit and 16-bit twins share templates.
#include "libraries/strings/text/ustring_text.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Trims, escapes, searches, splits and rewrites zero-terminated text. The public functions either
// edit the caller's buffer in place, which works because their output never outgrows the input, or
// build a new block through alloc and copyOf and return null when memory fails. The templates in
// the unnamed namespace hold the logic common to both unit widths, and the overloads of white pick
// the matching space test. Offsets are counted in units from the start of the text.
inline bool white16(uint16_t u) { return u < 127 && (Pal_ctype(u) & CType_Space) != 0; }
// The cast gives bytes above 127 the same value whether or not plain char is signed on the
// platform.
inline bool white8(char c) { return (Pal_ctype((signed char)c) & CType_Space) != 0; }
inline bool white(uint16_t u) { return white16(u); }
inline bool white(char c) { return white8(c); }
// The white space of the collapsing offsets.
inline bool collapsible(uint16_t u) { return u == ' ' || u == '\n' || u == '\r' || u == '\t'; }

// The terminator gives -1 like any other non-digit, which Ustring_unEscape relies on to stay
// inside the string.
inline int hexValue(uint16_t u) {
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

template <typename C>
size_t len(const C *s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

template <typename C>
C *alloc(size_t units) {
  // Refuses a count whose byte size would wrap to a small allocation.
  if (units > ((size_t)-1) / sizeof(C)) return nullptr;
  return (C *)Pal_Mem_malloc(units * sizeof(C));
}

template <typename C>
C *copyOf(const C *s, size_t n) {
  C *out = alloc<C>(n + 1);
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) out[i] = s[i];
  out[n] = 0;
  return out;
}

// First occurrence of needle (non-empty) in s, or null.
template <typename C>
const C *find(const C *s, const C *needle) {
  // The inner loop cannot run past the end of s: its terminator differs from every needle unit
  // before n. An empty needle would match at the first unit, so callers rule it out.
  size_t n = len(needle);
  for (; *s != 0; ++s) {
    size_t i = 0;
    while (i < n && s[i] == needle[i]) ++i;
    if (i == n) return s;
  }
  return nullptr;
}

template <typename C>
bool inSet(C c, const C *set) {
  for (; *set != 0; ++set)
    if (*set == c) return true;
  return false;
}

// Trimmed copy of the first n units.
template <typename C>
C *dupTrim(const C *s, size_t n) {
  // n is only an upper bound; a terminator before it ends the text.
  size_t a = 0, b = 0;
  while (b < n && s[b] != 0) ++b;
  while (a < b && white(s[a])) ++a;
  while (b > a && white(s[b - 1])) --b;
  return copyOf(s + a, b - a);
}

template <typename C>
int extract(const C *s, const C *start, const C *endSet, int *startOffset, int *endOffset,
            C **copy) {
  if (s == nullptr || (startOffset == nullptr && endOffset == nullptr && copy == nullptr))
    return 0;
  // Preset before the search, so a start text that is not found leaves -1 and null in the outputs.
  if (startOffset != nullptr) *startOffset = -1;
  if (endOffset != nullptr) *endOffset = -1;
  if (copy != nullptr) *copy = nullptr;
  const C *begin = s;
  // A null or empty start text begins the extract at s itself.
  if (start != nullptr && *start != 0) {
    const C *at = find(s, start);
    if (at == nullptr) return 0;
    begin = at + len(start);
  }
  // The end is exclusive, and a null endSet runs to the terminator. For "a=12;b" with start "a="
  // and endSet ";", the offsets are 2 and 4 and the copy is "12".
  const C *end = begin;
  while (*end != 0 && !(endSet != nullptr && inSet(*end, endSet))) ++end;
  if (startOffset != nullptr) *startOffset = (int)(begin - s);
  if (endOffset != nullptr) *endOffset = (int)(end - s);
  if (copy != nullptr) {
    *copy = copyOf(begin, (size_t)(end - begin));
    if (*copy == nullptr) return 0;
  }
  return 1;
}

template <typename C>
int elements(const C *s, const C *separator) {
  if (s == nullptr || separator == nullptr || *separator == 0) return 0;
  size_t n = len(separator);
  // One more than the separators found: "a,,b" has 3 elements and an empty string has 1. Matches
  // do not overlap, as each search resumes n units on.
  int count = 1;
  for (const C *p = find(s, separator); p != nullptr; p = find(p + n, separator)) ++count;
  return count;
}

template <typename C>
C *replace(const C *s, const C *from, const C *to) {
  if (s == nullptr || from == nullptr || to == nullptr || *from == 0) return nullptr;
  size_t ls = len(s), lf = len(from), lt = len(to);
  // Enough when the replacement is no longer than the text it replaces.
  size_t room = ls;
  if (lt > lf) {
    // An upper bound without counting matches first: every lf units of input, and the rest, are
    // charged lt units. With ls 5, lf 2 and lt 3 that is 9, while at most 7 are used.
    size_t pieces = ls / lf + 1;
    // The division by 4 leaves headroom for the unit size and the terminator.
    if (pieces > ((size_t)-1) / 4 / lt) return nullptr;
    room = lt * pieces;
  }
  C *out = alloc<C>(room + 1);
  if (out == nullptr) return nullptr;
  C *o = out;
  const C *p = s;
  for (const C *at = find(p, from); at != nullptr; at = find(p, from)) {
    while (p < at) *o++ = *p++;
    for (size_t i = 0; i < lt; ++i) *o++ = to[i];
    // Continues in the source after the match, so inserted text is never searched and a
    // replacement may contain from.
    p = at + lf;
  }
  while (*p != 0) *o++ = *p++;
  *o = 0;
  return out;
}

}  // namespace

// ---- Escapes -----------------------------------------------------------------

void Ustring_doEscape(uint16_t **cursor, uint16_t unit) {
  static const char kHex[] = "0123456789ABCDEF";
  uint16_t *p = *cursor;
  p[0] = '%';
  // Two hex digits carry the low eight bits: a space becomes "%20". The cursor is left on the last
  // digit rather than after it, because the callers' loops advance it once more for every unit.
  p[1] = (uint16_t)kHex[(unit >> 4) & 0xF];
  p[2] = (uint16_t)kHex[unit & 0xF];
  *cursor = p + 2;
}

uint16_t *Ustring_dupEscape(const uint16_t *s, uint16_t unit) {
  if (s == nullptr) return nullptr;
  size_t n = len(s), hits = 0;
  for (size_t i = 0; i < n; ++i) hits += s[i] == unit;
  // Each hit grows from one unit to three, hence two extra per hit.
  uint16_t *out = alloc<uint16_t>(n + 2 * hits + 1);
  if (out == nullptr) return nullptr;
  uint16_t *o = out;
  for (size_t i = 0; i < n; ++i, ++o) {
    if (s[i] == unit)
      Ustring_doEscape(&o, unit);
    else
      *o = s[i];
  }
  *o = 0;
  return out;
}

uint16_t *Ustring_dupEscapeMultiple(const uint16_t *s, const uint16_t *set) {
  if (s == nullptr || set == nullptr) return nullptr;
  size_t n = len(s);
  // Keeps 3 * n + 1 from wrapping.
  if (n > ((size_t)-1) / 8) return nullptr;
  uint16_t *out = alloc<uint16_t>(3 * n + 1);
  if (out == nullptr) return nullptr;
  uint16_t *o = out;
  for (size_t i = 0; i < n; ++i, ++o) {
    if (inSet(s[i], set))
      Ustring_doEscape(&o, s[i]);
    else
      *o = s[i];
  }
  *o = 0;
  return out;
}

void Ustring_unEscape(uint16_t *s) {
  if (s == nullptr) return;
  uint16_t *o = s;
  for (const uint16_t *p = s; *p != 0;) {
    // The tests run left to right, so p[2] is read only once p[1] is known to be a hex digit and
    // not the terminator.
    if (p[0] == '%' && hexValue(p[1]) >= 0 && hexValue(p[2]) >= 0) {
      int v = hexValue(p[1]) << 4 | hexValue(p[2]);
      // "%00" stays as text, since a zero unit would cut the string short.
      if (v != 0) {
        *o++ = (uint16_t)v;
        // Decoded units are not looked at again: "%2541" becomes "%41", not "A".
        p += 3;
        continue;
      }
    }
    *o++ = *p++;
  }
  *o = 0;
}

void Ustring_escapeBytesToUnicode(const unsigned char *bytes, uint16_t *out, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  if (bytes == nullptr || out == nullptr) return;
  // High digit first, so the byte 0x0F becomes "0f". out needs room for 2 * n + 1 units.
  for (size_t i = 0; i < n; ++i) {
    *out++ = (uint16_t)kHex[bytes[i] >> 4];
    *out++ = (uint16_t)kHex[bytes[i] & 0xF];
  }
  *out = 0;
}

void Ustring_Backslash_unescape(char *s) {
  if (s == nullptr) return;
  char *o = s;
  for (const char *p = s; *p != 0;) {
    if (p[0] == '\\') {
      char c = 0;
      switch (p[1]) {
        case '\\': c = '\\'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'v': c = '\v'; break;
        // An unknown escape leaves c at 0, and the backslash is copied as it stands. That also
        // covers a backslash at the very end, where p[1] is the terminator.
        default: break;
      }
      if (c != 0) {
        *o++ = c;
        // Skipping both characters keeps an escaped backslash from starting another escape with
        // the letter after it.
        p += 2;
        continue;
      }
    }
    *o++ = *p++;
  }
  *o = 0;
}

// ---- White space ---------------------------------------------------------------

char *Ustring_charTrimWhitespace(char *s) {
  if (s == nullptr) return nullptr;
  // The tail is cut in the buffer, but the head is skipped by moving the pointer. The result may
  // therefore point inside s, and the caller must keep the original pointer to release the block.
  size_t n = len(s);
  while (n > 0 && white8(s[n - 1])) --n;
  s[n] = 0;
  while (white8(*s)) ++s;
  return s;
}

char *Ustring_charStrndupTrimWhitespace(const char *s, size_t n) {
  return s == nullptr ? nullptr : dupTrim(s, n);
}

char *Ustring_charStrdupTrimWhitespace(const char *s) {
  return s == nullptr ? nullptr : dupTrim(s, len(s));
}

uint16_t *Ustring_strdupTrimWhitespace(const uint16_t *s) {
  return s == nullptr ? nullptr : dupTrim(s, len(s));
}

char *Ustring_charTrimQuotePairs(char *s) {
  if (s == nullptr) return nullptr;
  s = Ustring_charTrimWhitespace(s);
  size_t n = len(s);
  // At least two characters are needed, or a lone quote would pair with itself. Just one pair is
  // removed: a double-quoted 'a' keeps its single quotes.
  if (n >= 2 && (s[0] == '"' || s[0] == '\'') && s[n - 1] == s[0]) {
    s[n - 1] = 0;
    s = Ustring_charTrimWhitespace(s + 1);
  }
  return s;
}

uint16_t *Ustring_strndupStripWhitespace(const uint16_t *s, int n) {
  if (s == nullptr) return nullptr;
  // Stops at n or the terminator, whichever comes first; a negative n gives an empty string.
  size_t limit = 0;
  while ((int)limit < n && s[limit] != 0) ++limit;
  uint16_t *out = alloc<uint16_t>(limit + 1);
  if (out == nullptr) return nullptr;
  size_t a = 0, b = limit, j = 0;
  while (a < b && white16(s[a])) ++a;
  while (b > a && white16(s[b - 1])) --b;
  for (size_t i = a; i < b; ++i) {
    if (white16(s[i])) {
      // Only the first white unit of a run writes a space, so " a \t b " becomes "a b". Reading
      // s[i - 1] stays in range because trimming left a non-white unit at a.
      if (!white16(s[i - 1])) out[j++] = ' ';
    } else {
      out[j++] = s[i];
    }
  }
  out[j] = 0;
  uint16_t *shrunk = (uint16_t *)Pal_Mem_realloc(out, (j + 1) * sizeof(uint16_t));
  return shrunk != nullptr ? shrunk : out;
}

int Ustring_getSpaceCount(const char *s) {
  int n = 0;
  while (s[n] == ' ') ++n;
  return n;
}

int Ustring_getNewLineCount(const char *s) {
  int n = 0;
  while (s[n] == '\r' || s[n] == '\n') ++n;
  return n;
}

int Ustring_getWhitespaceCount(const char *s, int *spaces) {
  int n = 0, sp = 0;
  // Tabs are not counted here, unlike in the trimming functions, so Ustring_isOnlyWhitespace gives
  // 0 for a tab.
  for (; s[n] == ' ' || s[n] == '\r' || s[n] == '\n'; ++n) sp += s[n] == ' ';
  if (spaces != nullptr) *spaces = sp;
  return n;
}

char Ustring_getNextCharAfterWhitespace(const char *s, int *count) {
  int n = Ustring_getWhitespaceCount(s, nullptr);
  if (count != nullptr) *count = n;
  // The terminator, 0, when nothing but counted white space is left.
  return s[n];
}

int Ustring_isOnlyWhitespace(const char *s) { return s[Ustring_getWhitespaceCount(s, nullptr)] == 0; }

int Ustring_getOffsetCompressed(const uint16_t *s, int n, int index) {
  if (n == 0) return index;
  int dropped = 0;
  // The first unit of a white run survives and later ones are dropped. In "a  b" index 3 maps to
  // 2, and the dropped space at 2 maps to 1, the place of the kept one.
  for (int i = 1; i < n && i <= index; ++i)
    if (collapsible(s[i]) && collapsible(s[i - 1])) ++dropped;
  return index - dropped;
}

int Ustring_getOffsetUncompressed(const uint16_t *s, int n, int index) {
  if (n == 0 || index == -1) return -1;
  int c = 0;
  for (int i = 0; i < n; ++i) {
    // Skips the same units that Ustring_getOffsetCompressed drops, so in "a  b" index 2 maps back
    // to 3. An index past the collapsed text gives the last unit.
    if (i > 0 && collapsible(s[i]) && collapsible(s[i - 1])) continue;
    if (c == index) return i;
    ++c;
  }
  return n - 1;
}

// ---- Extraction, counting and replacement -------------------------------------

int Ustring_extract(const uint16_t *s, const uint16_t *start, const uint16_t *endSet,
                    int *startOffset, int *endOffset, uint16_t **copy) {
  return extract(s, start, endSet, startOffset, endOffset, copy);
}

int Ustring_strextract(const char *s, const char *start, const char *endSet, int *startOffset,
                       int *endOffset, char **copy) {
  return extract(s, start, endSet, startOffset, endOffset, copy);
}

int Ustring_elements(const uint16_t *s, const uint16_t *separator) { return elements(s, separator); }

int Ustring_strElements(const char *s, const char *separator) { return elements(s, separator); }

uint16_t *Ustring_replace(const uint16_t *s, const uint16_t *from, const uint16_t *to) {
  return replace(s, from, to);
}

char *Ustring_strReplace(const char *s, const char *from, const char *to) {
  return replace(s, from, to);
}

char *Ustring_cssExtract(const char *style, const char *name) {
  if (style == nullptr || name == nullptr || *name == 0) return nullptr;
  size_t n = len(name);
  const char *p = style;
  for (;;) {
    const char *at = Pal_strstr(p, name);
    if (at == nullptr) return nullptr;
    char after = at[n];
    if (after == 0) return nullptr;
    // A hit must be a whole property name: "color" is passed over in "background-color" because
    // '-' precedes it. Testing at == style first keeps at[-1] from reading before the text.
    bool startOk = at == style || at[-1] == ';' || white8(at[-1]);
    if (startOk && (after == ':' || white8(after))) {
      const char *colon = Pal_strchr(at + n, ':');
      if (colon == nullptr) return nullptr;
      const char *v = colon + 1;
      while (white8(*v)) ++v;
      const char *e = v;
      while (*e != 0 && *e != ';') ++e;
      while (e > v && white8(e[-1])) --e;
      // The value is trimmed at both ends, and an empty one gives null, just like a missing
      // property.
      return e > v ? copyOf(v, (size_t)(e - v)) : nullptr;
    }
    p = at + 1;
  }
}

int Ustring_normalise(uint16_t *out, const uint16_t *in, int n) {
  int j = 0;
  for (int i = 0; i < n; ++i) {
    uint16_t u = in[i];
    // Drops the second half of a CR LF pair, whose '\r' has already produced '\n'; "a\r\nb" gives
    // 3 units. The look back needs the input intact, so out must not be the same buffer as in:
    // there the '\r' would already read '\n' and both would be kept.
    if (u == '\n' && i > 0 && in[i - 1] == '\r') continue;
    out[j++] = u == '\r' ? '\n' : u == 0 ? 0xFFFD : u;
  }
  // The terminator is not part of the returned count, so out needs n + 1 units.
  out[j] = 0;
  return j;
}

// ---- Lists and marks -------------------------------------------------------------

int Ustring_findString(const char *list, const char *name) {
  if (list == nullptr || name == nullptr || *name == 0) return -1;
  // The list is a row of terminated strings closed by an empty one, and the step of len + 1
  // crosses each terminator. An empty name is refused above because it can never be an entry.
  for (int i = 0; *list != 0; ++i, list += len(list) + 1)
    if (Pal_strcmp(list, name) == 0) return i;
  return -1;
}

const char *Ustring_nthString(const char *list, int n) {
  if (list == nullptr || n < 0) return nullptr;
  // Uses the same zero-based numbering as Ustring_findString; an n past the last entry gives null.
  for (; *list != 0; list += len(list) + 1)
    if (n-- == 0) return list;
  return nullptr;
}

const uint16_t *Ustring_replacementFormattingCharacter(uint16_t unit) {
  static const uint16_t kTab[] = {0x2192, 0};
  static const uint16_t kLineBreak[] = {0x21B2, 0};
  static const uint16_t kPilcrow[] = {0x00B6, 0};
  static const uint16_t kPageBreak[] = {0xB7, 0xB7, 0xB7, 'P', 'a', 'g', 'e', 'B', 'r',
                                        'e', 'a', 'k', 0xB7, 0xB7, 0xB7, 0};
  static const uint16_t kColumnBreak[] = {0xB7, 0xB7, 0xB7, 'C', 'o', 'l', 'u', 'm', 'n', 'B',
                                          'r', 'e', 'a', 'k', 0xB7, 0xB7, 0xB7, 0};
  switch (unit) {
    case 9: return kTab;
    case 11: return kLineBreak;
    case 12: return kPageBreak;
    case 14: return kColumnBreak;
    case 0x2029: return kPilcrow;
    default: return nullptr;
  }
}

void Ustring_dump(int stream, const uint16_t *s, uint16_t extra) {
  if (s == nullptr) {
    ufprintfchar(stream, "(null)");
    return;
  }
  for (; *s != 0; ++s) {
    uint16_t u = *s;
    // '{' is written in hex as "{7B}", so a brace in the output always starts a code. The caller
    // can force one further unit into that form through extra.
    bool plain = u < 127 && u != '{' && u != extra &&
                 (Pal_ctype(u) & (CType_Upper | CType_Lower | CType_Digit | CType_Punct | CType_Blank)) != 0;
    if (plain)
      ufprintfchar(stream, "%c", u);
    else
      ufprintfchar(stream, "{%02X}", u);
  }
}

int Ustring_hasTallCharacters(const uint16_t *s, int n) {
  if (s == nullptr) return 0;
  // The scan runs for n units and does not stop at a zero unit.
  for (int i = 0; i < n; ++i) {
    uint16_t u = s[i];
    // In Unicode these ranges span Hebrew and Arabic through the Indic scripts to Thai, the Hebrew
    // and Arabic presentation forms, and the Hangul syllables.
    if ((u >= 0x0590 && u <= 0x0E5B) || (u >= 0xFB1D && u <= 0xFEFB) ||
        (u >= 0xAC00 && u <= 0xD7A3))
      return 1;
  }
  return 0;
}
