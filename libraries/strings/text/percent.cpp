/*
 * Percent-encodes NUL-terminated text in two independent ways. The escaper object holds one keep
 * flag per character, and its escape functions append to a String_Buffer piece by piece, stopping
 * at the first append error with the earlier pieces left in the buffer. The table-based function
 * uses constant flags of the opposite sense, where nonzero means escape, and measures its result
 * before allocating and writing it.
 */
#include "libraries/strings/text/percent.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

static const char upperHexDigits[] = "0123456789ABCDEF";

int PercentageEscaper_create(const char *set, PercentageEscaper **escaper) {
  *escaper = nullptr;
  // 'z' + 1 = 123 flags are the least that cover digits and letters; a set containing "~" (126)
  // raises count to 127. A character at or above count has no flag and is escaped.
  uint32_t count = 'z' + 1;
  for (const unsigned char *p = (const unsigned char *)set; p != nullptr && *p != 0; p++)
    if (*p + 1u > count) count = *p + 1u;
  PercentageEscaper *e = (PercentageEscaper *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  e->keep = (uint32_t *)Pal_Mem_calloc(count, sizeof(uint32_t));
  if (e->keep == nullptr) {
    Pal_Mem_free(e);
    return Error_OutOfMemory;
  }
  e->count = count;
  e->hexDigits = upperHexDigits;
  for (int c = '0'; c <= '9'; c++) e->keep[c] = 1;
  for (int c = 'a'; c <= 'z'; c++) e->keep[c] = 1;
  for (int c = 'A'; c <= 'Z'; c++) e->keep[c] = 1;
  for (const unsigned char *p = (const unsigned char *)set; p != nullptr && *p != 0; p++)
    e->keep[*p] = 1;
  *escaper = e;
  return 0;
}

static int appendEscaped(PercentageEscaper *e, unsigned char byte, String_Buffer *buffer) {
  char piece[4];
  if (byte < e->count && e->keep[byte]) {
    piece[0] = (char)byte;
    piece[1] = '\0';
  } else {
    piece[0] = '%';
    piece[1] = e->hexDigits[byte >> 4];
    piece[2] = e->hexDigits[byte & 15];
    piece[3] = '\0';
  }
  return String_Buffer_append(piece, -1, buffer);
}

int PercentageEscaper_escape(PercentageEscaper *e, const char *string8, String_Buffer *buffer) {
  for (const unsigned char *p = (const unsigned char *)string8; *p != 0; p++) {
    int error = appendEscaped(e, *p, buffer);
    if (error != 0) return error;
  }
  return 0;
}

int PercentageEscaper_escapeUnicode(PercentageEscaper *e, const uint16_t *string16,
                                    String_Buffer *buffer) {
  for (const uint16_t *p = string16; *p != 0; p++) {
    uint32_t c = *p;
    // Reading p[1] stays within the string because *p is not its terminator. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra p++ consumes the low half.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // Keep flags count only for ASCII here: a byte of 0x80 or more in the set affects escape but
    // not 16-bit text, where U+20AC comes out as %E2%82%AC.
    if (c < 0x80 && c < e->count && e->keep[c]) {
      int error = appendEscaped(e, (unsigned char)c, buffer);
      if (error != 0) return error;
      continue;
    }
    unsigned char bytes[4];
    int n = (int)((unsigned char *)Ustring_putUtf8((char *)bytes, c) - bytes);
    for (int i = 0; i < n; i++) {
      char piece[4] = {'%', e->hexDigits[bytes[i] >> 4], e->hexDigits[bytes[i] & 15], '\0'};
      int error = String_Buffer_append(piece, -1, buffer);
      if (error != 0) return error;
    }
  }
  return 0;
}

void PercentageEscaper_destroy(PercentageEscaper **escaper) {
  // The caller's pointer is cleared at the end, so a second call through it does nothing.
  if (escaper == nullptr || *escaper == nullptr) return;
  Pal_Mem_free((*escaper)->keep);
  Pal_Mem_free(*escaper);
  *escaper = nullptr;
}

namespace {

// Nonzero flags mean "escape". Bytes 0x80-0xFF are always escaped.
struct EscapeTable {
  uint32_t flags[128];
};

constexpr bool unreserved(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

constexpr EscapeTable userInfoTable() {
  EscapeTable t{};
  for (int c = 0; c < 128; c++) t.flags[c] = unreserved(c) ? 0 : 1;
  return t;
}

constexpr EscapeTable partialTable() {
  EscapeTable t{};
  // "%" has to be escaped along with the others, or a literal "%26" in the input would read the
  // same as an encoded "&". Other ASCII, such as a space or "=", passes unchanged.
  t.flags[(unsigned char)'%'] = t.flags[(unsigned char)'&'] = 1;
  t.flags[(unsigned char)'+'] = t.flags[(unsigned char)'?'] = 1;
  return t;
}

constexpr EscapeTable PecentEncoding_email = userInfoTable();
constexpr EscapeTable PecentEncoding_password = userInfoTable();
constexpr EscapeTable PecentEncoding_partial = partialTable();

} // namespace

char *PecentEncoding_percentEncodeUtf8(const char *string8, int table, char **out) {
  *out = nullptr;
  const EscapeTable *t = table == PecentEncoding_TableEmail      ? &PecentEncoding_email
                         : table == PecentEncoding_TablePassword ? &PecentEncoding_password
                         : table == PecentEncoding_TablePartial  ? &PecentEncoding_partial
                                                                 : nullptr;
  if (t == nullptr || string8 == nullptr) return nullptr;
  // The 0x80 test must come first, because flags has just 128 entries.
  auto escaped = [t](unsigned char b) { return b >= 0x80 || t->flags[b] != 0; };
  // Starts at 1 for the terminator. "a&b" with the partial table needs 1 + 1 + 3 + 1 = 6 bytes for
  // "a%26b". The writing loop must use the same test as this one, or it would not match the
  // allocated size.
  size_t length = 1;
  for (const unsigned char *p = (const unsigned char *)string8; *p != 0; p++)
    length += escaped(*p) ? 3 : 1;
  char *result = (char *)Pal_Mem_malloc(length);
  if (result == nullptr) return nullptr;
  char *w = result;
  for (const unsigned char *p = (const unsigned char *)string8; *p != 0; p++) {
    if (escaped(*p)) {
      *w++ = '%';
      *w++ = upperHexDigits[*p >> 4];
      *w++ = upperHexDigits[*p & 15];
    } else {
      *w++ = (char)*p;
    }
  }
  *w = '\0';
  *out = result;
  return result;
}
