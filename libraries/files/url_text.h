// Small 16-bit and UTF-8 text routines used inside the file subsystem.
//
// Segments of a Url are NUL-terminated arrays of 16-bit code units holding
// UTF-16; the packed form keeps some of them as UTF-8. These helpers measure,
// copy, compare and convert such texts. Every function that returns a new
// string allocates it with Pal_Mem_malloc and hands it to the caller; null
// means out of memory (or a null argument where stated).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Units before the terminator; null gives 0.
size_t UrlText_len(const uint16_t *s);
// A new copy; null for null.
uint16_t *UrlText_dup(const uint16_t *s);
// A new copy of at most n units, terminated; null for null.
uint16_t *UrlText_ndup(const uint16_t *s, size_t n);
// A new 16-bit copy of 8-bit text, each byte widened (0-255); null for null.
uint16_t *UrlText_dupChar(const char *s);
// A new 8-bit copy; null for null.
char *UrlText_dupBytes(const char *s);

// Case folding used throughout the URL code: units below 384 (ASCII,
// Latin-1 and Latin Extended-A) fold to lower case, others stay.
uint16_t UrlText_fold(uint16_t u);

// Exact and case-insensitive comparison of two present 16-bit texts:
// the difference of the first differing units, a proper prefix first.
int UrlText_cmp(const uint16_t *a, const uint16_t *b);
int UrlText_casecmp(const uint16_t *a, const uint16_t *b);
// Compares n units of a with 8-bit text b ignoring case; 0 when equal.
int UrlText_ncasecmpChar(const uint16_t *a, const char *b, size_t n);
// First occurrence of needle (8-bit, compared ignoring case) in s, or null.
const uint16_t *UrlText_casestrChar(const uint16_t *s, const char *needle);
// First occurrence of 8-bit needle (exact, bytes widened) in s, or null.
const uint16_t *UrlText_strChar(const uint16_t *s, const char *needle);

// Decodes one code point of UTF-8 at p and returns the pointer after it.
// Invalid sequences give U+FFFD and consume one byte.
const char *UrlText_utf8Next(const char *p, uint32_t *cp);
// Number of 16-bit units (without the NUL) that UTF-8 text decodes to.
size_t UrlText_utf8Units(const char *s);
// A new 16-bit string decoded from UTF-8; null for null or out of memory.
uint16_t *UrlText_fromUtf8(const char *s);
// Size in bytes, including the NUL, of the UTF-8 form of a 16-bit text.
size_t UrlText_utf8Size(const uint16_t *s);
// Writes the UTF-8 form (NUL-terminated) into out, which holds
// UrlText_utf8Size(s) bytes. Unpaired surrogates become U+FFFD.
void UrlText_toUtf8Buf(const uint16_t *s, char *out);
// A new UTF-8 string; null for null or out of memory.
char *UrlText_toUtf8(const uint16_t *s);

// Decodes %XX escapes (hexadecimal digits of either case) in place, each
// into the unit of its byte value; a "%" without two hexadecimal digits
// after it stays as it is. An escape of the byte 0 is kept as written (it
// would cut the text short); the result is 1 when one was met, else 0.
int UrlText_percentDecode(uint16_t *s);
