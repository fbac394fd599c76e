// The engine's byte-string functions, character classes and case mappings.
//
// Engine code calls these in place of the C library's string functions. Most
// forward unchanged; the comparisons fix their own byte order and result
// values (-1, 0, 1), and Pal_strtok keeps its position in the core context.
// CTypeTab classifies ISO 8859-1 characters; Pal_tolower/Pal_toupper map
// case over the first 384 code points (ASCII, Latin-1, Latin Extended-A).
#pragma once

#include <stddef.h>
#include <string.h>

/* ---- character classes --------------------------------------------------- */

enum {
  CType_Upper = 0x01,
  CType_Lower = 0x02,
  CType_Digit = 0x04,
  CType_HexDigit = 0x08,
  CType_Punct = 0x10,
  CType_Blank = 0x20, // space and no-break space
  CType_Space = 0x40, // 0x09-0x0D, space and no-break space
  CType_Control = 0x80
};

// The classes of the character values -128 to 255, at index c + 128, so that
// signed and unsigned bytes both index it; -128..-1 equal 128..255.
extern const unsigned char CTypeTab[384];

// The class bits of a character value from -128 to 255.
static inline unsigned Pal_ctype(int c) { return CTypeTab[c + 128]; }

/* ---- case ------------------------------------------------------------------ */

// Simple Unicode case mapping of values below 384 whose mapping also lies
// below 384; every other value comes back unchanged.
unsigned Pal_tolower(unsigned c);
unsigned Pal_toupper(unsigned c);

/* ---- forwarded unchanged ----------------------------------------------------- */

static inline char *Pal_strcpy(char *d, const char *s) { return strcpy(d, s); }
static inline char *Pal_strcat(char *d, const char *s) { return strcat(d, s); }
static inline char *Pal_strncat(char *d, const char *s, size_t n) { return strncat(d, s, n); }
static inline char *Pal_strncpy(char *d, const char *s, size_t n) { return strncpy(d, s, n); }
static inline size_t Pal_strlen(const char *s) { return strlen(s); }
static inline char *Pal_strrchr(const char *s, int c) { return (char *)strrchr(s, c); }
static inline int Pal_memcmp(const void *a, const void *b, size_t n) { return memcmp(a, b, n); }
static inline void *Pal_memchr(const void *s, int c, size_t n) { return (void *)memchr(s, c, n); }
char *Pal_strerror(int errnum);

/* ---- defined here ------------------------------------------------------------ */

// Byte by byte as unsigned values; -1, 0 or 1.
int Pal_strcmp(const char *a, const char *b);
// As Pal_strcmp over at most n bytes; n == 0 gives 0.
int Pal_strncmp(const char *a, const char *b, size_t n);
// Compares Pal_tolower of each byte taken as a signed value, so bytes
// 0x80-0xFF are not folded and order below ASCII; -1, 0 or 1.
int Pal_strcasecmp(const char *a, const char *b);
// First byte equal to (char)c; c == 0 finds the terminator; null s gives null.
char *Pal_strchr(const char *s, int c);
// First occurrence of needle; an empty needle gives haystack; null
// arguments give null.
char *Pal_strstr(const char *haystack, const char *needle);
// The C library's strtok, with the position kept in the core context: it is
// shared by every soft thread. Null when there is no core context.
char *Pal_strtok(char *s, const char *delimiters);
