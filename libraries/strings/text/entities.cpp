/*
 * Decodes character references such as &#65; in UTF-16 text, in place and without allocating. For
 * an ampersand, Entities_unescape tries a numeric reference, then a name closed by a semicolon,
 * then Entities_lookupLax for a name without one. The decoded character overwrites the start of
 * its reference, the rest is zeroed, and a last pass closes the gaps. Names are found by binary
 * search, so table rows must be sorted by name in byte order.
 */
#include "libraries/strings/text/entities.h"

#include "libraries/strings/text/ustring.h"

#include "libraries/strings/text/entities_table.inc"

static const Entities_Table builtIn = {1, Entities, 252, entityName};

// Indexed by value - 0x7F, so 0x80 is entry 1, U+20AC. U+FFFD fills the values that have no
// character.
static const uint16_t NonConformingCharacters[33] = {
    0xFFFD, 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D,
    0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

namespace {

bool isLetter(uint16_t u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }
bool isDigit(uint16_t u) { return u >= '0' && u <= '9'; }
int hexValue(uint16_t u) {
  if (isDigit(u)) return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Compares text (n units available) with name over `over` units of the
// name; text running out compares as 0.
int compareName(const uint16_t *text, size_t n, const char *name, size_t over) {
  for (size_t i = 0; i < over; i++) {
    int t = i < n ? text[i] : 0;
    int c = (unsigned char)name[i];
    if (t != c) return t < c ? -1 : 1;
  }
  return 0;
}

size_t nameLength(const char *name) {
  size_t n = 0;
  while (name[n] != '\0') n++;
  return n;
}

// Exact, case-sensitive search for a name of n units.
const Entities_Row *findExact(const Entities_Table *t, const uint16_t *text, size_t n) {
  int lo = 0, hi = (int)t->count;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    const char *name = t->names + t->rows[mid].nameOffset;
    size_t len = nameLength(name);
    // The common length is compared first, then the shorter one sorts lower: the text no ties with
    // a name not over two units and moves to the lower half.
    int c = compareName(text, n, name, len < n ? len : n);
    if (c == 0) c = n == len ? 0 : (n < len ? -1 : 1);
    if (c == 0) return &t->rows[mid];
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// Stores a code point at text[0], or a surrogate pair at text[0..1] (a
// reference that large spans at least six units); windows-1252 for
// 0x7F-0x9F, U+FFFD for surrogates and values beyond U+10FFFF.
void store(uint16_t *text, size_t room, uint32_t value) {
  if (value >= 0x7F && value <= 0x9F) {
    text[0] = NonConformingCharacters[value - 0x7F];
    return;
  }
  uint16_t *cursor = text;
  // The limit is the length of the reference, which keeps the write out of the text after it.
  Ustring_putUtf32(&cursor, value, text + room);
}

// Tries a numeric reference at text[at] ('&'). Returns its length in units
// (0 when it is not one) and its value.
size_t numericReference(const uint16_t *text, size_t length, size_t at, uint32_t *value) {
  size_t p = at + 2; // after "&#"
  uint32_t v = 0;
  bool overflow = false;
  if (text[p] == 'x' || text[p] == 'X') {
    p++;
    for (; p < length && hexValue(text[p]) >= 0; p++) {
      if (overflow) continue;
      if (v >= 0x0FFFFFFF) {
        overflow = true;
        v = '?';
        continue;
      }
      v = v * 16 + (uint32_t)hexValue(text[p]);
    }
  } else if (isDigit(text[p])) {
    for (; p < length && isDigit(text[p]); p++) {
      if (overflow) continue;
      // Tested before multiplying: the largest v let through, 0x19999998, gives at most
      // 4294967289, which still fits 32 bits. After an overflow the value is a question mark and
      // the remaining digits are only skipped.
      if (v >= 0x19999999) {
        overflow = true;
        v = '?';
        continue;
      }
      v = v * 10 + (uint32_t)(text[p] - '0');
    }
  } else {
    return 0;
  }
  *value = v;
  if (p == length) return p - at;
  // The semicolon belongs to the reference, so &#65; has length 5. A space also closes it but
  // stays in the text, giving length 4.
  if (text[p] == ';') return v != 0 ? p + 1 - at : 0;
  if (text[p] == ' ') return p - at;
  return 0;
}

} // namespace

// Returns the unit as it was, so a caller can tell whether it changed.
uint16_t Entities_NonConformingCharacters_replace(uint16_t *unit) {
  uint16_t old = *unit;
  if (old >= 0x7F && old <= 0x9F) *unit = NonConformingCharacters[old - 0x7F];
  return old;
}

int Entities_lookupLax(const uint16_t *text, size_t length, const Entities_Table *table,
                       uint32_t *codePoint, size_t *nameLengthOut) {
  const Entities_Table *t = table != nullptr ? table : &builtIn;
  int lo = 0, hi = (int)t->count;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    const char *name = t->names + t->rows[mid].nameOffset;
    size_t len = nameLength(name);
    // Compares over the whole name, so text that merely begins with it matches and the caller need
    // not know where the name ends.
    int c = compareName(text, length, name, len);
    if (c == 0) {
      if (!t->rows[mid].lax || len > length) return 0;
      // A letter straight after the name means a longer word, so nothing is decoded; a digit or a
      // sign is accepted.
      if (len < length && isLetter(text[len])) return 0;
      *codePoint = t->rows[mid].codePoint;
      *nameLengthOut = len;
      return 1;
    }
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return 0;
}

void Entities_unescape(uint16_t *text, size_t length, const Entities_Table *table,
                       size_t *newLength) {
  const Entities_Table *t = table != nullptr ? table : &builtIn;
  bool replaced = false;
  size_t at = 0;
  while (at < length) {
    if (text[at] != '&') {
      at++;
      continue;
    }
    size_t refLength = 0;
    uint32_t value = 0;
    if (t->numeric && at + 2 < length && text[at + 1] == '#')
      refLength = numericReference(text, length, at, &value);
    if (refLength == 0) {
      size_t p = at + 1;
      while (p < length && (isLetter(text[p]) || isDigit(text[p]))) p++;
      const Entities_Row *row = nullptr;
      if (p < length && text[p] == ';') row = findExact(t, text + at + 1, p - at - 1);
      if (row != nullptr) {
        value = row->codePoint;
        refLength = p + 1 - at;
      } else {
        size_t nameLen;
        if (Entities_lookupLax(text + at + 1, length - at - 1, t, &value, &nameLen))
          refLength = nameLen + 1;
      }
    }
    if (refLength == 0) {
      at++;
      continue;
    }
    // Cleared before the write, so the units the character does not use stay 0 and are dropped
    // below: &#65;b becomes A, four zeros and b, then Ab with length 2.
    for (size_t i = 0; i < refLength; i++) text[at + i] = 0;
    store(text + at, refLength, value);
    replaced = true;
    // Continues after the reference, so a decoded ampersand is not read again: &#38;lt; ends as
    // &lt;.
    at += refLength;
  }

  // Without a replacement, zero units already in the text stay; otherwise the pass below removes
  // them as well.
  if (!replaced) {
    *newLength = length;
    return;
  }
  // The write index never passes the read index, so the text can be packed in place. No terminator
  // is added; the new length marks the end.
  size_t out = 0;
  for (size_t i = 0; i < length; i++)
    if (text[i] != 0) text[out++] = text[i];
  *newLength = out;
}
