#include "ui/component/ue2/ue2_mem.h"

#include <stdint.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
int digitOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

} // namespace

void *UE2Mem_malloc(size_t size) { return size != 0 ? Pal_Mem_malloc(size) : nullptr; }
void *UE2Mem_calloc(size_t count, size_t size) { return Pal_Mem_calloc(count, size); }
void *UE2Mem_realloc(void *block, size_t size) {
  if (size == 0) {
    Pal_Mem_free(block);
    return nullptr;
  }
  return Pal_Mem_realloc(block, size);
}
void UE2Mem_free(void *block) { Pal_Mem_free(block); }
void *UE2Mem_set(void *block, int byte, size_t length) {
  unsigned char *p = (unsigned char *)block;
  for (size_t i = 0; i < length; i++) p[i] = (unsigned char)byte;
  return block;
}
void *UE2Mem_copy(void *destination, const void *source, size_t length) {
  unsigned char *d = (unsigned char *)destination;
  const unsigned char *s = (const unsigned char *)source;
  if (d < s) {
    for (size_t i = 0; i < length; i++) d[i] = s[i];
  } else {
    for (size_t i = length; i > 0; i--) d[i - 1] = s[i - 1];
  }
  return destination;
}

int UE2String_isValid(const char *s) { return s != nullptr && s[0] != '\0'; }
size_t UE2String_size(const char *s) { return s != nullptr ? Pal_strlen(s) : 0; }

size_t UE2String_length(const char *s) {
  if (s == nullptr) return 0;
  const unsigned char *p = (const unsigned char *)s;
  size_t units = 0;
  while (*p != 0) {
    int extra = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) break;
    for (int i = 1; i <= extra; i++)
      if ((p[i] & 0xC0) != 0x80) return units;
    units += extra == 3 ? 2 : 1;
    p += extra + 1;
  }
  return units;
}

char *UE2String_nDuplicate(const char *s, size_t n) {
  if (s == nullptr) return nullptr;
  size_t len = 0;
  while (len < n && s[len] != '\0') len++;
  char *copy = (char *)Pal_Mem_malloc(len + 1);
  if (copy == nullptr) return nullptr;
  UE2Mem_copy(copy, s, len);
  copy[len] = '\0';
  return copy;
}
char *UE2String_duplicate(const char *s) { return UE2String_nDuplicate(s, SIZE_MAX); }

char *UE2String_duplicateTrimWhitespace(const char *s) {
  if (s == nullptr) return nullptr;
  while (space(*s)) s++;
  size_t len = Pal_strlen(s);
  while (len > 0 && space(s[len - 1])) len--;
  return UE2String_nDuplicate(s, len);
}

char *UE2String_copy(char *destination, const char *source) { return Pal_strcpy(destination, source); }
char *UE2String_nCopy(char *destination, const char *source, size_t n) {
  return Pal_strncpy(destination, source, n);
}
char *UE2String_concatenate(char *destination, const char *source) { return Pal_strcat(destination, source); }
char *UE2String_nConcatenate(char *destination, const char *source, size_t n) {
  if (destination == nullptr || source == nullptr || n == 0) return destination;
  size_t at = 0;
  while (at < n && destination[at] != '\0') at++;
  if (at == n) return destination; // no terminator inside the destination
  size_t i = 0;
  while (at + i + 1 < n && source[i] != '\0') {
    destination[at + i] = source[i];
    i++;
  }
  destination[at + i] = '\0';
  return destination;
}

int UE2String_nCompare(const char *a, const char *b, size_t n) {
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  for (size_t i = 0; i < n; i++) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    if (x[i] == 0) return 0;
  }
  return 0;
}
int UE2String_compare(const char *a, const char *b) { return UE2String_nCompare(a, b, SIZE_MAX); }

int UE2String_nCaseCompare(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned x = Pal_tolower((unsigned char)a[i]), y = Pal_tolower((unsigned char)b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}
int UE2String_caseCompare(const char *a, const char *b) {
  long la = (long)Pal_strlen(a), lb = (long)Pal_strlen(b);
  if (la != lb) return (int)(la - lb);
  return sign(UE2String_nCaseCompare(a, b, (size_t)la));
}

char *UE2String_findChar(const char *s, int c) { return Pal_strchr(s, c); }
char *UE2String_findReverseChar(const char *s, int c) { return Pal_strrchr(s, c); }
char *UE2String_substring(const char *s, const char *part) { return Pal_strstr(s, part); }

int UE2String_isPrefix(const char *s, const char *prefix) {
  if (!UE2String_isValid(s) || !UE2String_isValid(prefix)) return 0;
  return Pal_strstr(s, prefix) == s ? 1 : 0;
}

char *UE2String_replace(const char *s, const char *oldPart, const char *newPart) {
  if (s == nullptr || !UE2String_isValid(oldPart) || newPart == nullptr) return nullptr;
  size_t lo = Pal_strlen(oldPart), ln = Pal_strlen(newPart), count = 0;
  for (const char *p = Pal_strstr(s, oldPart); p != nullptr; p = Pal_strstr(p + lo, oldPart)) count++;
  size_t len = Pal_strlen(s) - count * lo + count * ln;
  char *out = (char *)Pal_Mem_malloc(len + 1);
  if (out == nullptr) return nullptr;
  char *w = out;
  for (const char *p = s;;) {
    const char *hit = Pal_strstr(p, oldPart);
    size_t keep = hit != nullptr ? (size_t)(hit - p) : Pal_strlen(p);
    UE2Mem_copy(w, p, keep);
    w += keep;
    if (hit == nullptr) break;
    UE2Mem_copy(w, newPart, ln);
    w += ln;
    p = hit + lo;
  }
  *w = '\0';
  return out;
}

long UE2String_toLong(const char *s, char **end, int base) {
  const char *p = s;
  while (space(*p)) p++;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') p++;
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitOf(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  unsigned long value = 0;
  const char *start = p;
  if (base >= 2 && base <= 36)
    for (; digitOf(*p) < base; p++) value = value * (unsigned long)base + (unsigned long)digitOf(*p);
  if (end != nullptr) *end = (char *)(p == start ? s : p);
  return negative ? -(long)value : (long)value;
}

double UE2String_toDouble(const char *s, char **end) {
  const char *p = s;
  while (space(*p)) p++;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') p++;
  double value = 0;
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; p++, digits = true) value = value * 10 + (*p - '0');
  if (*p == '.') {
    double scale = 0.1;
    for (p++; *p >= '0' && *p <= '9'; p++, digits = true, scale /= 10) value += (*p - '0') * scale;
  }
  if (digits && (*p == 'e' || *p == 'E')) {
    const char *q = p + 1;
    bool eneg = *q == '-';
    if (*q == '+' || *q == '-') q++;
    if (*q >= '0' && *q <= '9') {
      int e = 0;
      for (; *q >= '0' && *q <= '9'; q++) e = e < 10000 ? e * 10 + (*q - '0') : e;
      for (int i = 0; i < e; i++) value = eneg ? value / 10 : value * 10;
      p = q;
    }
  }
  if (end != nullptr) *end = (char *)(digits ? p : s);
  return negative ? -value : value;
}

int UE2String_snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = uvsnprintfchar(buffer, size, format, args);
  va_end(args);
  return n;
}

int UE2String_isValidEmail(const char *s) {
  if (s == nullptr || Pal_strlen(s) <= 5) return 0;
  const char *banned = "()<>,;:\\\"[] ";
  for (const char *p = s; *p != '\0'; p++)
    if (Pal_strchr(banned, *p) != nullptr) return 0;
  if (s[0] == '.' || s[0] == '@') return 0;
  const char *at = Pal_strchr(s, '@');
  if (at == nullptr) return 0;
  for (const char *p = s; p < at; p++)
    if (p[0] == '.' && p[1] == '.') return 0;
  if (at[-1] == '.') return 0;
  const char *domain = at + 1;
  if (domain[0] == '.') return 0;
  int dots = 0;
  for (const char *p = domain; *p != '\0'; p++) {
    if (*p == '@') return 0;
    if (p[0] == '.' && p[1] == '.') return 0;
    if (*p == '.' && p != domain) dots++;
  }
  size_t len = Pal_strlen(s);
  return s[len - 1] != '.' && dots >= 1 ? 1 : 0;
}
