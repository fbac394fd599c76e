// 16-bit strings: length, copy, comparison, case, search and duplication.
#include "libraries/strings/ustring.h"

#include <stdarg.h>
#include <string.h>

#include "libraries/platform/pal_mem.h"

namespace {

// The platform's simple case mappings below 384; every other value is
// returned unchanged.
// TODO(case): switch to Pal_tolower / Pal_toupper once the byte-string module
// is in; these two follow the same tables.
const uint16_t kLower304[26] = {105, 305, 307, 307, 309, 309, 311, 311, 312, 314, 314, 316, 316,
                                318, 318, 320, 320, 322, 322, 324, 324, 326, 326, 328, 328, 329};
const uint16_t kLower376[8] = {255, 378, 378, 380, 380, 382, 382, 383};
const uint16_t kUpper304[26] = {304, 73, 306, 306, 308, 308, 310, 310, 312, 313, 313, 315, 315,
                                317, 317, 319, 319, 321, 321, 323, 323, 325, 325, 327, 327, 329};
const uint16_t kUpper376[8] = {376, 377, 377, 379, 379, 381, 381, 83};

unsigned Pal_tolower(unsigned c) {
  if (c >= 65 && c <= 90) return c + 32;
  if (c >= 192 && c <= 222 && c != 215) return c | 0x20;
  if ((c >= 256 && c <= 303) || (c >= 330 && c <= 375)) return c | 1;
  if (c >= 304 && c <= 329) return kLower304[c - 304];
  if (c >= 376 && c <= 383) return kLower376[c - 376];
  return c;
}

unsigned Pal_toupper(unsigned c) {
  if (c >= 97 && c <= 122) return c - 32;
  if (c >= 224 && c <= 254 && c != 247) return c & 0xDF;
  if (c == 255) return 376;
  if ((c >= 256 && c <= 303) || (c >= 330 && c <= 375)) return c & ~1u;
  if (c >= 304 && c <= 329) return kUpper304[c - 304];
  if (c >= 376 && c <= 383) return kUpper376[c - 376];
  return c;
}

// Case folding of a unit: the platform's mapping below 384, else unchanged.
inline unsigned foldUnit(unsigned u) { return u < 384 ? Pal_tolower(u) : u; }
inline unsigned upperUnit(unsigned u) { return u < 384 ? Pal_toupper(u) : u; }
// Folding of an 8-bit byte taken as signed: negative bytes stay as they are.
inline int foldSigned(char c) {
  int v = (signed char)c;
  return v < 0 ? v : (int)Pal_tolower((unsigned)v);
}

size_t byteLength(const char *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

size_t unitLength(const uint16_t *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

uint16_t *allocUnits(size_t units) {
  if (units > ((size_t)-1) / sizeof(uint16_t)) return nullptr;
  return (uint16_t *)Pal_Mem_malloc(units * sizeof(uint16_t));
}

bool isAsciiAlnum(unsigned u) {
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

}  // namespace

// --- Length, copy and concatenation -----------------------------------------

int ustrlen(const uint16_t *s) {
  if (s == nullptr) return 0;
  return (int)unitLength(s);
}

uint16_t *kelda_QEV_ustrcpy(uint16_t *dst, const uint16_t *src) {
  size_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++] != 0);
  return dst;
}

uint16_t *kelda_QEV_ustrncpy(uint16_t *dst, const uint16_t *src, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
  return dst;
}

uint16_t *ustrncpychar(uint16_t *dst, const char *src8, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dst[i] = (unsigned char)src8[i];
    if (src8[i] == 0) break;
  }
  return dst;
}

uint16_t *kelda_QEV_ustrcat(uint16_t *dst, const uint16_t *src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  kelda_QEV_ustrcpy(dst + unitLength(dst), src);
  return dst;
}

uint16_t *ustrncat(uint16_t *dst, const uint16_t *src, size_t n) {
  if (n == 0) return dst;
  if (dst == nullptr || src == nullptr) return nullptr;
  uint16_t *d = dst + unitLength(dst);
  size_t i = 0;
  for (; i < n && src[i] != 0; i++) d[i] = src[i];
  d[i] = 0;
  return dst;
}

uint16_t *Ustring_append(uint16_t *s, const uint16_t *t) {
  if (t == nullptr) return nullptr;
  size_t ls = s ? unitLength(s) : 0, lt = unitLength(t);
  if (ls + lt + 1 > ((size_t)-1) / sizeof(uint16_t)) return nullptr;
  uint16_t *r = (uint16_t *)Pal_Mem_realloc(s, (ls + lt + 1) * sizeof(uint16_t));
  if (r == nullptr) return nullptr;
  memcpy(r + ls, t, (lt + 1) * sizeof(uint16_t));
  return r;
}

uint16_t *Ustring_appendChar(uint16_t *s, const char *t8) {
  if (t8 == nullptr) return s;
  size_t ls = s ? unitLength(s) : 0, lt = byteLength(t8);
  if (ls + lt + 1 > ((size_t)-1) / sizeof(uint16_t)) return nullptr;
  uint16_t *r = (uint16_t *)Pal_Mem_realloc(s, (ls + lt + 1) * sizeof(uint16_t));
  if (r == nullptr) return nullptr;
  for (size_t i = 0; i <= lt; i++) r[ls + i] = (unsigned char)t8[i];
  return r;
}

uint16_t *ustrconcat(const uint16_t *first, ...) {
  if (first == nullptr) return nullptr;
  va_list ap;
  size_t total = unitLength(first);
  va_start(ap, first);
  for (const uint16_t *p = va_arg(ap, const uint16_t *); p; p = va_arg(ap, const uint16_t *))
    total += unitLength(p);
  va_end(ap);
  uint16_t *r = allocUnits(total + 1);
  if (r == nullptr) return nullptr;
  size_t at = unitLength(first);
  memcpy(r, first, at * sizeof(uint16_t));
  va_start(ap, first);
  for (const uint16_t *p = va_arg(ap, const uint16_t *); p; p = va_arg(ap, const uint16_t *)) {
    size_t l = unitLength(p);
    memcpy(r + at, p, l * sizeof(uint16_t));
    at += l;
  }
  va_end(ap);
  r[at] = 0;
  return r;
}

char *Ustring_strconcat(const char *first, ...) {
  if (first == nullptr) return nullptr;
  va_list ap;
  size_t total = byteLength(first);
  va_start(ap, first);
  for (const char *p = va_arg(ap, const char *); p; p = va_arg(ap, const char *)) total += byteLength(p);
  va_end(ap);
  char *r = (char *)Pal_Mem_malloc(total + 1);
  if (r == nullptr) return nullptr;
  size_t at = byteLength(first);
  memcpy(r, first, at);
  va_start(ap, first);
  for (const char *p = va_arg(ap, const char *); p; p = va_arg(ap, const char *)) {
    size_t l = byteLength(p);
    memcpy(r + at, p, l);
    at += l;
  }
  va_end(ap);
  r[at] = 0;
  return r;
}

uint16_t *Ustring_concatStrings(const uint16_t *const *strings, const uint16_t *sep, int n) {
  size_t ls = sep ? unitLength(sep) : 0, total = 0;
  for (int i = 0; i < n; i++) total += (strings[i] ? unitLength(strings[i]) : 0) + (i > 0 ? ls : 0);
  uint16_t *r = allocUnits(total + 1);
  if (r == nullptr) return nullptr;
  size_t at = 0;
  for (int i = 0; i < n; i++) {
    if (i > 0 && ls) {
      memcpy(r + at, sep, ls * sizeof(uint16_t));
      at += ls;
    }
    if (strings[i]) {
      size_t l = unitLength(strings[i]);
      memcpy(r + at, strings[i], l * sizeof(uint16_t));
      at += l;
    }
  }
  r[at] = 0;
  return r;
}

// --- Comparison --------------------------------------------------------------

int ustrcmp(const uint16_t *a, const uint16_t *b) {
  if (a == nullptr || b == nullptr) return -1;
  for (;; a++, b++) {
    if (*a != *b) return (int)*a - (int)*b;
    if (*a == 0) return 0;
  }
}

int kelda_QEV_ustrncmp(const uint16_t *a, const uint16_t *b, size_t n) {
  if (n == 0) return 0;
  if (a == nullptr || b == nullptr) return -1;
  for (size_t i = 0; i < n; i++) {
    if (a[i] != b[i]) return (int)a[i] - (int)b[i];
    if (a[i] == 0) return 0;
  }
  return 0;
}

int ustrcmpchar(const uint16_t *a, const char *b8) {
  if (a == nullptr || b8 == nullptr) return -1;
  for (;; a++, b8++) {
    int d = (int)*a - (int)(signed char)*b8;
    if (d != 0) return d;
    if (*a == 0) return 0;
  }
}

int ustrncmpchar(const uint16_t *a, const char *b8, size_t n) {
  if (n == 0) return 0;
  if (a == nullptr || b8 == nullptr) return -1;
  for (size_t i = 0; i < n; i++) {
    int d = (int)a[i] - (int)(signed char)b8[i];
    if (d != 0) return d;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int ustrncmputf8(const uint16_t *a, const char *b, size_t n) {
  if (a == nullptr || b == nullptr) return -1;
  for (size_t i = 0; n == 0 || i < n; i++) {
    uint32_t ca = 0, cb = 0;
    Ustring_getUtf32(&a, &ca, nullptr);
    b = Ustring_getUtf32FromUtf8(b, &cb);
    if (ca != cb) return (int)ca - (int)cb;
    if (ca == 0) return 0;
  }
  return 0;
}

int ustrcmputf8(const uint16_t *a, const char *b) { return ustrncmputf8(a, b, 0); }

int Ustring_cmpHead(const uint16_t *a, const uint16_t *b) {
  int i = 0;
  while (b[i] != 0 && a[i] == b[i]) i++;
  return i;
}

// --- Case-insensitive comparison -------------------------------------------

int ustrncasecmp(const uint16_t *a, const uint16_t *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int d = (int)foldUnit(a[i]) - (int)foldUnit(b[i]);
    if (d != 0) return d;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int ustrcasecmp(const uint16_t *a, const uint16_t *b) { return ustrncasecmp(a, b, (size_t)-1); }

int ustrcasecmpchar(const uint16_t *a, const char *b8) {
  for (;; a++, b8++) {
    int raw = (int)*a - (int)(signed char)*b8;
    if (raw == 0) {
      if (*a == 0) return 0;
      continue;
    }
    if (*a >= 384 || (int)foldUnit(*a) != foldSigned(*b8)) return raw;
  }
}

int ustrncasecmpchar(const uint16_t *a, const char *b8, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int d = (int)foldUnit(a[i]) - foldSigned(b8[i]);
    if (d != 0) return d;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int Ustring_strncasecmp(const char *a8, const char *b8, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int d = (int)(signed char)foldSigned(a8[i]) - (int)(signed char)foldSigned(b8[i]);
    if (d != 0) return d;
    if (a8[i] == 0) return 0;
  }
  return 0;
}

int Ustring_strcasecmp(const char *a8, const char *b8) {
  size_t la = byteLength(a8), lb = byteLength(b8);
  if (la != lb) return (int)la - (int)lb;
  return Ustring_strncasecmp(a8, b8, la);
}

// --- Case conversion and classes -------------------------------------------

uint16_t utolower(uint16_t c) { return c < 128 ? (uint16_t)Pal_tolower(c) : c; }
uint16_t utoupper(uint16_t c) { return c < 128 ? (uint16_t)Pal_toupper(c) : c; }

int ustrtolower(uint16_t *s) {
  for (; *s; s++) *s = (uint16_t)foldUnit(*s);
  return 0;
}

int ustrtoupper(uint16_t *s) {
  for (; *s; s++) *s = (uint16_t)upperUnit(*s);
  return 0;
}

int ustrtocapitalize(uint16_t *s) {
  bool brk = true;
  for (; *s; s++) {
    unsigned u = *s;
    if (brk) *s = (uint16_t)upperUnit(u);
    if (u < 127)
      brk = !(isAsciiAlnum(u) || u == '\'');
    else
      brk = u != 0x2019;
  }
  return 0;
}

int uisupper(uint16_t c) { return c >= 'A' && c <= 'Z'; }
int uislower(uint16_t c) { return c >= 'a' && c <= 'z'; }

// --- Searching -----------------------------------------------------------------

uint16_t *ustrchr(const uint16_t *s, uint16_t c) {
  if (c == 0) return nullptr;
  for (; *s; s++)
    if (*s == c) return (uint16_t *)s;
  return nullptr;
}

uint16_t *ustrrchr(const uint16_t *s, uint16_t c) {
  const uint16_t *found = nullptr;
  if (c == 0) return nullptr;
  for (; *s; s++)
    if (*s == c) found = s;
  return (uint16_t *)found;
}

uint16_t *ustrnchr(const uint16_t *s, uint16_t c, size_t n) {
  for (size_t i = 0; i < n && s[i] != 0; i++)
    if (s[i] == c) return (uint16_t *)(s + i);
  return nullptr;
}

uint16_t *ustrstr(const uint16_t *hay, const uint16_t *needle) {
  if (*needle == 0) return (uint16_t *)hay;
  for (; *hay; hay++) {
    size_t i = 0;
    while (needle[i] != 0 && hay[i] == needle[i]) i++;
    if (needle[i] == 0) return (uint16_t *)hay;
  }
  return nullptr;
}

uint16_t *ustrstrchar(const uint16_t *hay, const char *needle8) {
  if (*needle8 == 0) return (uint16_t *)hay;
  for (; *hay; hay++) {
    size_t i = 0;
    while (needle8[i] != 0 && hay[i] == (unsigned char)needle8[i]) i++;
    if (needle8[i] == 0) return (uint16_t *)hay;
  }
  return nullptr;
}

uint16_t *ustrcasestrchar(const uint16_t *hay, const char *needle8) {
  if (*needle8 == 0) return (uint16_t *)hay;
  for (; *hay; hay++) {
    size_t i = 0;
    while (needle8[i] != 0 && hay[i] != 0 && (int)foldUnit(hay[i]) == foldSigned(needle8[i])) i++;
    if (needle8[i] == 0) return (uint16_t *)hay;
  }
  return nullptr;
}

char *Ustring_stristr(const char *hay8, const char *needle8) {
  if (*needle8 == 0) return (char *)hay8;
  for (; *hay8; hay8++) {
    size_t i = 0;
    while (needle8[i] != 0 && hay8[i] != 0 && foldSigned(hay8[i]) == foldSigned(needle8[i])) i++;
    if (needle8[i] == 0) return (char *)hay8;
  }
  return nullptr;
}

char *Ustring_strpbrk(const char *s8, const char *set8) {
  for (; *s8; s8++)
    for (const char *t = set8; *t; t++)
      if (*t == *s8) return (char *)s8;
  return nullptr;
}

// --- Duplication ---------------------------------------------------------------

uint16_t *ustrdup(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t l = unitLength(s);
  uint16_t *r = allocUnits(l + 1);
  if (r != nullptr) memcpy(r, s, (l + 1) * sizeof(uint16_t));
  return r;
}

uint16_t *ustrndup(const uint16_t *s, size_t n) {
  if (s == nullptr) return nullptr;
  size_t l = 0;
  while (l < n && s[l] != 0) l++;
  uint16_t *r = allocUnits(l + 1);
  if (r == nullptr) return nullptr;
  memcpy(r, s, l * sizeof(uint16_t));
  r[l] = 0;
  return r;
}

uint16_t *ustrndupchar(const char *s8, size_t n) {
  if (s8 == nullptr) return nullptr;
  size_t l = 0;
  while (l < n && s8[l] != 0) l++;
  uint16_t *r = allocUnits(l + 1);
  if (r == nullptr) return nullptr;
  for (size_t i = 0; i < l; i++) r[i] = (unsigned char)s8[i];
  r[l] = 0;
  return r;
}

uint16_t *ustrdupchar(const char *s8) { return ustrndupchar(s8, (size_t)-1); }

char *Ustring_strndup(const char *s8, size_t n) {
  if (s8 == nullptr) return nullptr;
  size_t l = 0;
  while (l < n && s8[l] != 0) l++;
  char *r = (char *)Pal_Mem_malloc(l + 1);
  if (r == nullptr) return nullptr;
  memcpy(r, s8, l);
  r[l] = 0;
  return r;
}

char *Ustring_strdup(const char *s8) { return Ustring_strndup(s8, (size_t)-1); }

char *Ustring_strndup_u(const uint16_t *s, size_t n) {
  if (s == nullptr || n == (size_t)-1) return nullptr;
  char *r = (char *)Pal_Mem_malloc(n + 1);
  if (r == nullptr) return nullptr;
  for (size_t i = 0; i < n; i++) r[i] = (char)(s[i] & 0xFF);
  r[n] = 0;
  return r;
}

// --- Other -------------------------------------------------------------------

uint16_t *ustrnreverse(uint16_t *s, size_t n) {
  if (n < 2) return s;
  for (size_t i = 0, j = n - 1; i < j; i++, j--) {
    uint16_t t = s[i];
    s[i] = s[j];
    s[j] = t;
  }
  return s;
}

uint16_t *ustrreverse(uint16_t *s) { return ustrnreverse(s, unitLength(s)); }
