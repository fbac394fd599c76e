// 16-bit and UTF-8 text routines of the file subsystem; see url_text.h.
#include "libraries/files/url_text.h"

#include <string.h>

#include "libraries/platform/pal_mem.h"

size_t UrlText_len(const uint16_t *s) {
  if (s == nullptr) return 0;
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

uint16_t *UrlText_ndup(const uint16_t *s, size_t n) {
  if (s == nullptr) return nullptr;
  size_t len = 0;
  while (len < n && s[len] != 0) len++;
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((len + 1) * sizeof(uint16_t));
  if (d == nullptr) return nullptr;
  memcpy(d, s, len * sizeof(uint16_t));
  d[len] = 0;
  return d;
}

uint16_t *UrlText_dup(const uint16_t *s) { return UrlText_ndup(s, (size_t)-1); }

uint16_t *UrlText_dupChar(const char *s) {
  if (s == nullptr) return nullptr;
  size_t len = strlen(s);
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((len + 1) * sizeof(uint16_t));
  if (d == nullptr) return nullptr;
  for (size_t i = 0; i <= len; i++) d[i] = (unsigned char)s[i];
  return d;
}

char *UrlText_dupBytes(const char *s) {
  if (s == nullptr) return nullptr;
  size_t len = strlen(s) + 1;
  char *d = (char *)Pal_Mem_malloc(len);
  if (d != nullptr) memcpy(d, s, len);
  return d;
}

uint16_t UrlText_fold(uint16_t u) {
  if (u < 0x80) return (u >= 'A' && u <= 'Z') ? (uint16_t)(u + 32) : u;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return (uint16_t)(u + 32);
  if (u >= 0x100 && u < 0x180) {
    // Latin Extended-A pairs upper/lower case mostly as even/odd units,
    // shifted by one between U+0139 and U+0148 and from U+0179.
    if ((u >= 0x139 && u <= 0x148) || u >= 0x179) {
      if (u != 0x17F && (u & 1) != 0) return (uint16_t)(u + 1);
    } else if (u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149 && (u & 1) == 0) {
      return (uint16_t)(u + 1);
    }
  }
  return u;
}

int UrlText_cmp(const uint16_t *a, const uint16_t *b) {
  size_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) i++;
  return (int)a[i] - (int)b[i];
}

int UrlText_casecmp(const uint16_t *a, const uint16_t *b) {
  size_t i = 0;
  while (a[i] != 0 && UrlText_fold(a[i]) == UrlText_fold(b[i])) i++;
  return (int)UrlText_fold(a[i]) - (int)UrlText_fold(b[i]);
}

int UrlText_ncasecmpChar(const uint16_t *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int x = UrlText_fold(a[i]);
    int y = UrlText_fold((unsigned char)b[i]);
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
  return 0;
}

const uint16_t *UrlText_casestrChar(const uint16_t *s, const char *needle) {
  size_t n = strlen(needle);
  for (; *s != 0; s++) {
    if (UrlText_ncasecmpChar(s, needle, n) == 0) return s;
  }
  return n == 0 ? s : nullptr;
}

const uint16_t *UrlText_strChar(const uint16_t *s, const char *needle) {
  size_t n = strlen(needle);
  for (;; s++) {
    size_t i = 0;
    while (i < n && s[i] == (unsigned char)needle[i]) i++;
    if (i == n) return s;
    if (*s == 0) return nullptr;
  }
}

const char *UrlText_utf8Next(const char *p, uint32_t *cp) {
  const unsigned char *u = (const unsigned char *)p;
  unsigned c = u[0];
  if (c < 0x80) {
    *cp = c;
    return p + 1;
  }
  int extra;
  uint32_t v;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, v = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, v = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, v = c & 0x07, min = 0x10000;
  } else {
    *cp = 0xFFFD;
    return p + 1;
  }
  for (int i = 1; i <= extra; i++) {
    if ((u[i] & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return p + 1;
    }
    v = (v << 6) | (u[i] & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
  *cp = v;
  return p + 1 + extra;
}

size_t UrlText_utf8Units(const char *s) {
  size_t n = 0;
  while (*s != 0) {
    uint32_t cp;
    s = UrlText_utf8Next(s, &cp);
    n += cp >= 0x10000 ? 2 : 1;
  }
  return n;
}

uint16_t *UrlText_fromUtf8(const char *s) {
  if (s == nullptr) return nullptr;
  size_t units = UrlText_utf8Units(s);
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof(uint16_t));
  if (d == nullptr) return nullptr;
  size_t n = 0;
  while (*s != 0) {
    uint32_t cp;
    s = UrlText_utf8Next(s, &cp);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      d[n++] = (uint16_t)(0xD800 + (cp >> 10));
      d[n++] = (uint16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      d[n++] = (uint16_t)cp;
    }
  }
  d[n] = 0;
  return d;
}

namespace {

// Next code point of 16-bit text; unpaired surrogates give U+FFFD.
const uint16_t *nextCodePoint(const uint16_t *s, uint32_t *cp) {
  uint32_t u = s[0];
  if (u >= 0xD800 && u <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    *cp = 0x10000 + ((u - 0xD800) << 10) + (s[1] - 0xDC00u);
    return s + 2;
  }
  *cp = (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u;
  return s + 1;
}

size_t utf8Length(uint32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

} // namespace

size_t UrlText_utf8Size(const uint16_t *s) {
  size_t n = 1;
  while (*s != 0) {
    uint32_t cp;
    s = nextCodePoint(s, &cp);
    n += utf8Length(cp);
  }
  return n;
}

void UrlText_toUtf8Buf(const uint16_t *s, char *out) {
  unsigned char *o = (unsigned char *)out;
  while (*s != 0) {
    uint32_t cp;
    s = nextCodePoint(s, &cp);
    switch (utf8Length(cp)) {
    case 1:
      *o++ = (unsigned char)cp;
      break;
    case 2:
      *o++ = (unsigned char)(0xC0 | (cp >> 6));
      *o++ = (unsigned char)(0x80 | (cp & 0x3F));
      break;
    case 3:
      *o++ = (unsigned char)(0xE0 | (cp >> 12));
      *o++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
      *o++ = (unsigned char)(0x80 | (cp & 0x3F));
      break;
    default:
      *o++ = (unsigned char)(0xF0 | (cp >> 18));
      *o++ = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
      *o++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
      *o++ = (unsigned char)(0x80 | (cp & 0x3F));
      break;
    }
  }
  *o = 0;
}

char *UrlText_toUtf8(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  char *d = (char *)Pal_Mem_malloc(UrlText_utf8Size(s));
  if (d != nullptr) UrlText_toUtf8Buf(s, d);
  return d;
}

namespace {
int hexValue(uint16_t u) {
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}
} // namespace

int UrlText_percentDecode(uint16_t *s) {
  if (s == nullptr) return 0;
  int sawNul = 0;
  uint16_t *out = s;
  for (const uint16_t *in = s; *in != 0;) {
    if (in[0] == '%') {
      int hi = hexValue(in[1]);
      int lo = hi < 0 ? -1 : hexValue(in[2]);
      if (lo >= 0) {
        int v = hi * 16 + lo;
        if (v == 0) {
          sawNul = 1;
        } else {
          *out++ = (uint16_t)v;
          in += 3;
          continue;
        }
      }
    }
    *out++ = *in++;
  }
  *out = 0;
  return sawNul;
}
