/*
 * Classifies and folds characters, and compares, searches and splits byte strings. The class table
 * is worked out at compile time from classOf; case folding uses ranges, with small tables where a
 * range has no regular rule. Pal_strcasecmp builds on Pal_tolower, and Pal_strtok carries its
 * position between calls in the core context.
 */
#include "libraries/platform/runtime/pal_string.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"

namespace {

constexpr unsigned char classOf(int v) {
  unsigned char k = 0;
  // 0xD7 and 0xF7 are the multiplication and division signs, lying among the letters.
  if ((v >= 'A' && v <= 'Z') || (v >= 0xC0 && v <= 0xDE && v != 0xD7)) k |= CType_Upper;
  if ((v >= 'a' && v <= 'z') || (v >= 0xDF && v <= 0xFF && v != 0xF7)) k |= CType_Lower;
  if (v >= '0' && v <= '9') k |= CType_Digit | CType_HexDigit;
  if ((v >= 'A' && v <= 'F') || (v >= 'a' && v <= 'f')) k |= CType_HexDigit;
  if ((v >= 0x21 && v <= 0x2F) || (v >= 0x3A && v <= 0x40) || (v >= 0x5B && v <= 0x60) ||
      (v >= 0x7B && v <= 0x7E) || (v >= 0xA1 && v <= 0xBF) || v == 0xD7 || v == 0xF7)
    k |= CType_Punct;
  if (v == ' ' || v == 0xA0) k |= CType_Blank;
  if ((v >= 0x09 && v <= 0x0D) || v == ' ' || v == 0xA0) k |= CType_Space;
  if (v <= 0x1F || (v >= 0x7F && v <= 0x9F)) k |= CType_Control;
  return k;
}

struct CTypeTable {
  unsigned char c[384];
};

constexpr CTypeTable buildCType() {
  CTypeTable t{};
  for (int i = 0; i < 384; i++) {
    int v = i - 128;
    // Index 127 stands for -1 and gets the class of 255.
    t.c[i] = classOf(v < 0 ? v + 256 : v);
  }
  return t;
}

constexpr CTypeTable ctype = buildCType();

// 304-329 and 376-383, where the pairs do not follow the even/odd rule.
const unsigned short lower304[26] = {105, 305, 307, 307, 309, 309, 311, 311, 312,
                                     314, 314, 316, 316, 318, 318, 320, 320, 322,
                                     322, 324, 324, 326, 326, 328, 328, 329};
const unsigned short lower376[8] = {255, 378, 378, 380, 380, 382, 382, 383};
const unsigned short upper304[26] = {304, 73,  306, 306, 308, 308, 310, 310, 312,
                                     313, 313, 315, 315, 317, 317, 319, 319, 321,
                                     321, 323, 323, 325, 325, 327, 327, 329};
// 383, the long s, maps to S, and S folds to s, so the two mappings are not inverses.
const unsigned short upper376[8] = {376, 377, 377, 379, 379, 381, 381, 83};

} // namespace

// A plain array cannot be copied from a struct's member, so the macros spell out 6 * 64 = 384
// constant elements.
extern const unsigned char CTypeTab[384] = {
#define R8(i) ctype.c[i], ctype.c[i + 1], ctype.c[i + 2], ctype.c[i + 3], \
              ctype.c[i + 4], ctype.c[i + 5], ctype.c[i + 6], ctype.c[i + 7]
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), \
               R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192), R64(256), R64(320)
#undef R64
#undef R8
};

unsigned Pal_tolower(unsigned c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Case differs only in bit 0x20 here: 192 becomes 224.
  if (c >= 192 && c <= 222 && c != 215) return c | 0x20;
  // Pairs start at an even upper-case value: 256 becomes 257.
  if ((c >= 256 && c <= 303) || (c >= 330 && c <= 375)) return c | 1;
  if (c >= 304 && c <= 329) return lower304[c - 304];
  if (c >= 376 && c <= 383) return lower376[c - 376];
  return c;
}

unsigned Pal_toupper(unsigned c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 224 && c <= 254 && c != 247) return c & 0xDF;
  // The capital of 255 lies outside Latin-1, so the mask above cannot reach it.
  if (c == 255) return 376;
  if ((c >= 256 && c <= 303) || (c >= 330 && c <= 375)) return c & ~1u;
  if (c >= 304 && c <= 329) return upper304[c - 304];
  if (c >= 376 && c <= 383) return upper376[c - 376];
  return c;
}

char *Pal_strerror(int errnum) { return strerror(errnum); }

int Pal_strcmp(const char *a, const char *b) {
  const unsigned char *p = (const unsigned char *)a;
  const unsigned char *q = (const unsigned char *)b;
  while (*p == *q && *p != 0) {
    p++;
    q++;
  }
  return *p < *q ? -1 : *p > *q ? 1 : 0;
}

int Pal_strncmp(const char *a, const char *b, size_t n) {
  const unsigned char *p = (const unsigned char *)a;
  const unsigned char *q = (const unsigned char *)b;
  for (; n > 0; n--, p++, q++) {
    if (*p != *q) return *p < *q ? -1 : 1;
    // Both strings ended together, so nothing beyond the terminator is read.
    if (*p == 0) break;
  }
  return 0;
}

int Pal_strcasecmp(const char *a, const char *b) {
  for (;; a++, b++) {
    // Byte 0xE9 becomes -23, a huge unsigned value that no range matches, and returns as -23.
    int x = (int)Pal_tolower((unsigned)(int)(signed char)*a);
    int y = (int)Pal_tolower((unsigned)(int)(signed char)*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

char *Pal_strchr(const char *s, int c) {
  if (s == nullptr) return nullptr;
  char ch = (char)c;
  for (;; s++) {
    // Tested before the terminator so that c == 0 is found.
    if (*s == ch) return (char *)s;
    if (*s == 0) return nullptr;
  }
}

char *Pal_strstr(const char *haystack, const char *needle) {
  if (haystack == nullptr || needle == nullptr) return nullptr;
  return (char *)strstr(haystack, needle);
}

char *Pal_strtok(char *s, const char *delimiters) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  if (core == nullptr || delimiters == nullptr) return nullptr;
  if (s == nullptr) s = core->strtokPosition;
  if (s == nullptr) return nullptr;
  s += strspn(s, delimiters);
  // Only delimiters were left; clearing the position makes further null calls return null.
  if (*s == 0) {
    core->strtokPosition = nullptr;
    return nullptr;
  }
  char *end = s + strcspn(s, delimiters);
  if (*end != 0) {
    *end = 0;
    // Cuts the caller's string in place. For "a,,b" split at commas the position becomes ",b",
    // whose leading comma the next call skips.
    core->strtokPosition = end + 1;
  } else {
    core->strtokPosition = nullptr;
  }
  return s;
}
