// 16-bit strings: length, copy, comparison, case, search and duplication.
#include "libraries/strings/text/ustring.h"

#include <stdarg.h>
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

// Case folding of a unit: the platform's mapping below 384, else unchanged
// (ASCII, the common case, folded here).
inline unsigned foldUnit(unsigned u) {
  if (u < 128) return u >= 'A' && u <= 'Z' ? u + 32 : u;
  return u < 384 ? Pal_tolower(u) : u;
}
inline unsigned upperUnit(unsigned u) { return u < 384 ? Pal_toupper(u) : u; }
// Folding of an 8-bit byte taken as signed: negative bytes stay as they
// are; ASCII is folded as the platform folds it.
inline int foldSigned(char c) {
  int v = (signed char)c;
  return v >= 'A' && v <= 'Z' ? v + 32 : v;
}

// The value of an element as a 16-bit unit: bytes widen as 0..255.
inline uint16_t widen(uint16_t u) { return u; }
inline uint16_t widen(char c) { return (unsigned char)c; }

template <typename T>
size_t lengthOf(const T *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}
inline size_t byteLength(const char *s) { return lengthOf(s); }
inline size_t unitLength(const uint16_t *s) { return lengthOf(s); }

template <typename T>
T *allocElements(size_t count) {
  if (count > ((size_t)-1) / sizeof(T)) return nullptr;
  return (T *)Pal_Mem_malloc(count * sizeof(T));
}
inline uint16_t *allocUnits(size_t units) { return allocElements<uint16_t>(units); }

// Copies at most n elements of src, widened, with the terminator only when
// src ends first.
template <typename T>
uint16_t *copyWidened(uint16_t *dst, const T *src, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dst[i] = widen(src[i]);
    if (src[i] == 0) break;
  }
  return dst;
}

// Reallocates s to hold s followed by t widened.
template <typename T>
uint16_t *appendWidened(uint16_t *s, const T *t) {
  size_t ls = s ? unitLength(s) : 0, lt = lengthOf(t);
  if (ls + lt + 1 > ((size_t)-1) / sizeof(uint16_t)) return nullptr;
  uint16_t *r = (uint16_t *)Pal_Mem_realloc(s, (ls + lt + 1) * sizeof(uint16_t));
  if (r == nullptr) return nullptr;
  for (size_t i = 0; i <= lt; i++) r[ls + i] = widen(t[i]);
  return r;
}

// One allocation holding first and every string of the list up to its null.
template <typename T>
T *concatList(const T *first, va_list ap) {
  va_list again;
  va_copy(again, ap);
  size_t total = lengthOf(first);
  for (const T *p = va_arg(ap, const T *); p; p = va_arg(ap, const T *)) total += lengthOf(p);
  T *r = allocElements<T>(total + 1);
  if (r != nullptr) {
    size_t at = lengthOf(first);
    memcpy(r, first, at * sizeof(T));
    for (const T *p = va_arg(again, const T *); p; p = va_arg(again, const T *)) {
      size_t l = lengthOf(p);
      memcpy(r + at, p, l * sizeof(T));
      at += l;
    }
    r[at] = 0;
  }
  va_end(again);
  return r;
}

// New copy of at most n elements of s (stopping at its terminator), widened
// into elements of type D.
template <typename D, typename T>
D *dupPrefix(const T *s, size_t n) {
  if (s == nullptr) return nullptr;
  size_t l = 0;
  while (l < n && s[l] != 0) l++;
  D *r = allocElements<D>(l + 1);
  if (r == nullptr) return nullptr;
  for (size_t i = 0; i < l; i++) r[i] = (D)widen(s[i]);
  r[l] = 0;
  return r;
}

// Compares at most n positions of a against b, b's elements taken by value
// (units unsigned, bytes signed).
template <typename T>
int compareUpTo(const uint16_t *a, const T *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int d = (int)a[i] - (int)b[i];
    if (d != 0) return d;
    if (a[i] == 0) return 0;
  }
  return 0;
}

bool isAsciiAlnum(unsigned u) { return (Pal_ctype((int)u) & (CType_Upper | CType_Lower | CType_Digit)) != 0; }

}  // namespace

// --- Length, copy and concatenation -----------------------------------------

int ustrlen(const uint16_t *s) {
  if ((uintptr_t)s < 4) return 0;  // null, or a small integer passed as a string
  return (int)unitLength(s);
}

uint16_t *kelda_QEV_ustrcpy(uint16_t *dst, const uint16_t *src) {
  size_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++] != 0);
  return dst;
}

uint16_t *kelda_QEV_ustrncpy(uint16_t *dst, const uint16_t *src, size_t n) { return copyWidened(dst, src, n); }

uint16_t *ustrncpychar(uint16_t *dst, const char *src8, size_t n) { return copyWidened(dst, src8, n); }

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
  return appendWidened(s, t);
}

uint16_t *Ustring_appendChar(uint16_t *s, const char *t8) {
  if (t8 == nullptr) return s;
  return appendWidened(s, t8);
}

uint16_t *ustrconcat(const uint16_t *first, ...) {
  if (first == nullptr) return nullptr;
  va_list ap;
  va_start(ap, first);
  uint16_t *r = concatList(first, ap);
  va_end(ap);
  return r;
}

char *Ustring_strconcat(const char *first, ...) {
  if (first == nullptr) return nullptr;
  va_list ap;
  va_start(ap, first);
  char *r = concatList(first, ap);
  va_end(ap);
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
  return compareUpTo(a, b, (size_t)-1);
}

int kelda_QEV_ustrncmp(const uint16_t *a, const uint16_t *b, size_t n) {
  if (n == 0) return 0;
  if (a == nullptr || b == nullptr) return -1;
  return compareUpTo(a, b, n);
}

int ustrcmpchar(const uint16_t *a, const char *b8) {
  if (a == nullptr || b8 == nullptr) return -1;
  return compareUpTo(a, (const signed char *)b8, (size_t)-1);
}

int ustrncmpchar(const uint16_t *a, const char *b8, size_t n) {
  if (n == 0) return 0;
  if (a == nullptr || b8 == nullptr) return -1;
  return compareUpTo(a, (const signed char *)b8, n);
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

int uisupper(uint16_t c) { return c < 128 && (Pal_ctype(c) & CType_Upper) != 0; }
int uislower(uint16_t c) { return c < 128 && (Pal_ctype(c) & CType_Lower) != 0; }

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

uint16_t *ustrdup(const uint16_t *s) { return dupPrefix<uint16_t>(s, (size_t)-1); }
uint16_t *ustrndup(const uint16_t *s, size_t n) { return dupPrefix<uint16_t>(s, n); }
uint16_t *ustrdupchar(const char *s8) { return dupPrefix<uint16_t>(s8, (size_t)-1); }
uint16_t *ustrndupchar(const char *s8, size_t n) { return dupPrefix<uint16_t>(s8, n); }
char *Ustring_strdup(const char *s8) { return dupPrefix<char>(s8, (size_t)-1); }
char *Ustring_strndup(const char *s8, size_t n) { return dupPrefix<char>(s8, n); }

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
