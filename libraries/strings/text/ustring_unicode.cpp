// Code points between UTF-16, UTF-8 and ISO-8859-1.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

inline bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

const char *Ustring_getUtf32FromUtf8(const char *p, uint32_t *codePoint) {
  const unsigned char *s = (const unsigned char *)p;
  unsigned char lead = s[0];
  int extra;
  uint32_t value, minimum;
  if (lead < 0x80) {
    *codePoint = lead;
    return p + 1;
  }
  if (lead >= 0xC0 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    extra = 3;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    // A stray continuation byte or a byte that never starts a sequence.
    *codePoint = kReplacement;
    return p + 1;
  }
  for (int i = 1; i <= extra; i++) {
    // A 0 byte is not a continuation, so the scan never passes the end.
    if (!isContinuation(s[i])) {
      *codePoint = kReplacement;
      return p + 1;
    }
    value = value << 6 | (s[i] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = kReplacement;
  *codePoint = value;
  return p + 1 + extra;
}

int Ustring_getUtf32(const uint16_t **cursor, uint32_t *codePoint, const uint16_t *end) {
  const uint16_t *p = *cursor;
  if (end != nullptr && p >= end) return 1;
  uint32_t u = *p;
  if (u < 0xD800 || u >= 0xE000) {
    *codePoint = u;
    *cursor = p + 1;
    return 0;
  }
  if (u >= 0xDC00) {
    *codePoint = kReplacement;
    *cursor = p + 1;
    return 0;
  }
  if (end != nullptr && p + 1 >= end) return 1;  // pair split across buffers
  uint32_t low = p[1];
  if (low >= 0xDC00 && low <= 0xDFFF) {
    *codePoint = 0x10000 + ((u & 0x3FF) << 10 | (low & 0x3FF));
    *cursor = p + 2;
  } else {
    *codePoint = kReplacement;
    *cursor = p + 1;
  }
  return 0;
}

int Ustring_putUtf32(uint16_t **cursor, uint32_t codePoint, uint16_t *end) {
  uint16_t *p = *cursor;
  if (end != nullptr && p >= end) return 1;
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = kReplacement;
  if (codePoint <= 0xFFFF) {
    *p = (uint16_t)codePoint;
    *cursor = p + 1;
    return 0;
  }
  if (end != nullptr && p + 1 >= end) return 1;
  codePoint -= 0x10000;
  p[0] = (uint16_t)(0xD800 | codePoint >> 10);
  p[1] = (uint16_t)(0xDC00 | (codePoint & 0x3FF));
  *cursor = p + 2;
  return 0;
}

int Ustring_utf8Length(uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c <= 0xFFFF) return 3;
  return 4;
}

char *Ustring_putUtf8(char *dst, uint32_t c) {
  unsigned char *d = (unsigned char *)dst;
  if (c < 0x80) {
    *d++ = (unsigned char)c;
  } else if (c < 0x800) {
    *d++ = (unsigned char)(0xC0 | c >> 6);
    *d++ = (unsigned char)(0x80 | (c & 0x3F));
  } else if (c <= 0xFFFF) {
    *d++ = (unsigned char)(0xE0 | c >> 12);
    *d++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    *d++ = (unsigned char)(0x80 | (c & 0x3F));
  } else {
    *d++ = (unsigned char)(0xF0 | c >> 18);
    *d++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
    *d++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    *d++ = (unsigned char)(0x80 | (c & 0x3F));
  }
  return (char *)d;
}

char *Ustring_copyUnicodeToUtf8N(char *dst, size_t size, const uint16_t **cursor, const uint16_t *end) {
  if (size == 0) return dst;
  char *d = dst;
  size_t left = size;
  const uint16_t *p = *cursor;
  while (end != nullptr ? p < end : *p != 0) {
    const uint16_t *next = p;
    uint32_t c;
    if (Ustring_getUtf32(&next, &c, end) != 0) {
      c = kReplacement;
      next = p + 1;
    }
    size_t n = (size_t)Ustring_utf8Length(c);
    if (n + 1 > left) break;
    d = Ustring_putUtf8(d, c);
    left -= n;
    p = next;
  }
  *cursor = p;
  *d++ = 0;
  return d;
}

void Ustring_calculateUtf8AndUnicodeSizes(const uint16_t *s, size_t *utf8Size, size_t *utf16Size) {
  size_t bytes = 1;
  const uint16_t *p = s;
  while (*p != 0) {
    uint32_t c;
    Ustring_getUtf32(&p, &c, nullptr);
    bytes += (size_t)Ustring_utf8Length(c);
  }
  *utf8Size = bytes;
  *utf16Size = 2 * ((size_t)(p - s) + 1);
}

char *Ustring_copyUnicodeToUtf8(char *dst, const uint16_t *s) {
  while (*s != 0) {
    uint32_t c;
    Ustring_getUtf32(&s, &c, nullptr);
    dst = Ustring_putUtf8(dst, c);
  }
  *dst++ = 0;
  return dst;
}

uint16_t *Ustring_copyUtf8ToUnicode(uint16_t *dst, const char *utf8) {
  for (;;) {
    uint32_t c;
    utf8 = Ustring_getUtf32FromUtf8(utf8, &c);
    if (c == 0) break;
    Ustring_putUtf32(&dst, c, nullptr);
  }
  *dst++ = 0;
  return dst;
}

size_t Ustring_getLengthOfUtf8AsUnicode(const char *utf8) {
  size_t units = 1;
  for (;;) {
    uint32_t c;
    utf8 = Ustring_getUtf32FromUtf8(utf8, &c);
    if (c == 0) return units;
    units += c > 0xFFFF ? 2 : 1;
  }
}

uint16_t *Ustring_dupLatin1ToUnicode(const char *s8) { return ustrdupchar(s8); }

char *Ustring_dupUnicodeToLatin1(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t l = (size_t)ustrlen(s);
  char *r = (char *)Pal_Mem_malloc(l + 1);
  if (r == nullptr) return nullptr;
  for (size_t i = 0; i < l; i++) r[i] = s[i] <= 0xFF ? (char)s[i] : '?';
  r[l] = 0;
  return r;
}
