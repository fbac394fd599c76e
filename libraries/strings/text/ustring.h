// 16-bit strings and their 8-bit and UTF-8 twins.
//
// All user-visible text in the engine is a `ustr`: a NUL-terminated array of
// 16-bit code units holding UTF-16. This module is the primitive layer over
// it (length, copy, concatenation, comparison, case, search, duplication)
// plus the small transforms between UTF-16, UTF-8 and ISO-8859-1.
//
// Conventions shared by every function here:
// - Lengths and counts are in units (16-bit) or bytes (8-bit), never mixed.
// - Widening functions take each 8-bit byte as 0..255 (Latin-1); comparisons
//   against 8-bit text take each byte as signed -128..127, so only 7-bit text
//   compares equal across the two widths.
// - Every new string comes from Pal_Mem_malloc/Pal_Mem_realloc and belongs
//   to the caller (free it with Pal_Mem_free); failure is a null result.
// - Case folding covers U+0000..U+017F only (Pal_tolower / Pal_toupper).
// - Null arguments are allowed only where a comment says "null-safe".
// - UTF-8 is decoded strictly: overlong forms, encoded surrogates, values
//   above U+10FFFF, stray continuation bytes and bytes F8..FF decode as
//   U+FFFD, so no overlong "/" or "." ever gets through.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A 16-bit string: pointer to UTF-16 code units ending at the first 0 unit.
typedef uint16_t *ustr;

// --- Length, copy and concatenation -----------------------------------------

// Units before the terminator; null gives 0.
int ustrlen(const uint16_t *s);
// Copies src and its terminator into dst; returns dst.
uint16_t *kelda_QEV_ustrcpy(uint16_t *dst, const uint16_t *src);
// Copies at most n units; writes a terminator only when src ended before n
// units were copied (never pads). Returns dst.
uint16_t *kelda_QEV_ustrncpy(uint16_t *dst, const uint16_t *src, size_t n);
// As kelda_QEV_ustrncpy, each byte of src8 widened to 0..255.
uint16_t *ustrncpychar(uint16_t *dst, const char *src8, size_t n);
// Appends src to dst. Null-safe: null when either is null.
uint16_t *kelda_QEV_ustrcat(uint16_t *dst, const uint16_t *src);
// n = 0 returns dst untouched; otherwise null-safe, appends at most n units
// and always terminates.
uint16_t *ustrncat(uint16_t *dst, const uint16_t *src, size_t n);
// Reallocates s (a heap string or null) to hold s followed by t. t null gives
// null and leaves s alone; on failure null, and s stays the caller's.
uint16_t *Ustring_append(uint16_t *s, const uint16_t *t);
// As Ustring_append with t8 widened; t8 null returns s unchanged.
uint16_t *Ustring_appendChar(uint16_t *s, const char *t8);
// New string of all arguments joined; the list ends with a null argument.
// first null gives null.
uint16_t *ustrconcat(const uint16_t *first, ...);
// 8-bit twin of ustrconcat.
char *Ustring_strconcat(const char *first, ...);
// The n strings joined with sep (null: nothing) between neighbours; n = 0
// gives an empty string.
uint16_t *Ustring_concatStrings(const uint16_t *const *strings, const uint16_t *sep, int n);

// --- Comparison --------------------------------------------------------------
// Results are negative, 0 or positive: the first differing pair of values
// subtracted as integers; a proper prefix sorts first.

// -1 when either is null; else unsigned unit difference.
int ustrcmp(const uint16_t *a, const uint16_t *b);
// n = 0 gives 0 (before the null test); -1 when either is null.
int kelda_QEV_ustrncmp(const uint16_t *a, const uint16_t *b, size_t n);
// -1 when either is null; unit against signed byte.
int ustrcmpchar(const uint16_t *a, const char *b8);
// n = 0 gives 0; -1 when either is null; at most n positions.
int ustrncmpchar(const uint16_t *a, const char *b8, size_t n);
// -1 when either is null; compares code points (a as UTF-16, b as UTF-8).
int ustrcmputf8(const uint16_t *a, const char *b);
// As ustrcmputf8 over at most n code points; n = 0 sets no limit.
int ustrncmputf8(const uint16_t *a, const char *b, size_t n);
// Number of leading units a and b share; 0 when b is empty.
int Ustring_cmpHead(const uint16_t *a, const uint16_t *b);

// --- Case-insensitive comparison -------------------------------------------

int ustrcasecmp(const uint16_t *a, const uint16_t *b);
int ustrncasecmp(const uint16_t *a, const uint16_t *b, size_t n);
// 0 when equal ignoring case; otherwise the raw unit minus the raw signed byte
// at the first position whose folded values differ.
int ustrcasecmpchar(const uint16_t *a, const char *b8);
// Folded difference over at most n positions.
int ustrncasecmpchar(const uint16_t *a, const char *b8, size_t n);
// 8-bit, bytes signed and folded; at most n bytes.
int Ustring_strncasecmp(const char *a8, const char *b8, size_t n);
// 8-bit: shorter first (length difference), then Ustring_strncasecmp.
int Ustring_strcasecmp(const char *a8, const char *b8);

// --- Case conversion and classes -------------------------------------------

// Fold units below 128 only.
uint16_t utolower(uint16_t c);
uint16_t utoupper(uint16_t c);
// In place, units below 384 only; return 0.
int ustrtolower(uint16_t *s);
int ustrtoupper(uint16_t *s);
// In place: upper-cases the first unit and every unit after a word break.
int ustrtocapitalize(uint16_t *s);
// ASCII letter tests; any unit above 127 gives 0.
int uisupper(uint16_t c);
int uislower(uint16_t c);

// --- Searching (pointer into the searched string, or null) -----------------

uint16_t *ustrchr(const uint16_t *s, uint16_t c);
uint16_t *ustrrchr(const uint16_t *s, uint16_t c);
// First c within the first n units, stopping at the terminator.
uint16_t *ustrnchr(const uint16_t *s, uint16_t c, size_t n);
// Empty needle returns hay.
uint16_t *ustrstr(const uint16_t *hay, const uint16_t *needle);
uint16_t *ustrstrchar(const uint16_t *hay, const char *needle8);
// Case-insensitive; empty needle returns hay, empty hay gives null.
uint16_t *ustrcasestrchar(const uint16_t *hay, const char *needle8);
// 8-bit case-insensitive search; empty needle returns hay.
char *Ustring_stristr(const char *hay8, const char *needle8);
// First byte of s8 that occurs in set8; null when none.
char *Ustring_strpbrk(const char *s8, const char *set8);

// --- Duplication (new allocations; null on failure) ------------------------

// Null-safe.
uint16_t *ustrdup(const uint16_t *s);
// Null-safe; up to n units, stopping at the terminator.
uint16_t *ustrndup(const uint16_t *s, size_t n);
// Null-safe; bytes widened to 0..255.
uint16_t *ustrdupchar(const char *s8);
// Null-safe; at most n bytes widened.
uint16_t *ustrndupchar(const char *s8, size_t n);
char *Ustring_strdup(const char *s8);
// At most n bytes, stopping at the terminator.
char *Ustring_strndup(const char *s8, size_t n);
// Exactly n characters, each the low 8 bits of its unit (does not stop at 0).
char *Ustring_strndup_u(const uint16_t *s, size_t n);

// --- Other -------------------------------------------------------------------

// Reverse the first n units / the whole string in place; return s.
uint16_t *ustrnreverse(uint16_t *s, size_t n);
uint16_t *ustrreverse(uint16_t *s);

// --- Code points: UTF-16, UTF-8 and ISO-8859-1 -----------------------------

// Decodes one UTF-8 sequence at p into *codePoint and returns the pointer
// after what was consumed. A 0 byte gives code point 0 (one byte). Invalid
// input gives U+FFFD: a missing continuation byte consumes only the lead;
// an overlong form, an encoded surrogate or a value above U+10FFFF consumes
// the whole sequence; a stray continuation or a byte F8..FF consumes one.
const char *Ustring_getUtf32FromUtf8(const char *p, uint32_t *codePoint);

// Reads one code point from *cursor (end null: unbounded). Returns 1 without
// moving when *cursor >= end or when a high surrogate is the last unit before
// end; 0 when a code point was produced. Lone surrogates give U+FFFD.
int Ustring_getUtf32(const uint16_t **cursor, uint32_t *codePoint, const uint16_t *end);
// Writes one code point at *cursor (end null: unbounded); surrogate values and
// values above U+10FFFF are written as U+FFFD. Returns 1 without writing when
// there is no room, 0 after writing.
int Ustring_putUtf32(uint16_t **cursor, uint32_t codePoint, uint16_t *end);
// UTF-8 length in bytes of one code point (1..4); the encoder that every
// UTF-8 writer of the engine shares.
int Ustring_utf8Length(uint32_t codePoint);
// Writes the UTF-8 form of codePoint at dst and returns the byte after it.
char *Ustring_putUtf8(char *dst, uint32_t codePoint);

// Encodes 16-bit text from *cursor up to end (null: the terminator) into dst
// of size bytes, whole characters only, always terminated (size > 0).
// *cursor is left on the first character not written. Returns the address
// just past the terminator.
char *Ustring_copyUnicodeToUtf8N(char *dst, size_t size, const uint16_t **cursor, const uint16_t *end);
// Sizes, terminator included, of s as UTF-8 (bytes) and as UTF-16 (bytes).
void Ustring_calculateUtf8AndUnicodeSizes(const uint16_t *s, size_t *utf8Size, size_t *utf16Size);
// Encodes the whole of s as UTF-8 into dst (sized with the function above);
// returns the address just past the terminator.
char *Ustring_copyUnicodeToUtf8(char *dst, const uint16_t *s);
// Decodes NUL-terminated UTF-8 into dst, invalid sequences as U+FFFD; returns
// the address just past the written terminator.
uint16_t *Ustring_copyUtf8ToUnicode(uint16_t *dst, const char *utf8);
// Units Ustring_copyUtf8ToUnicode writes, terminator included.
size_t Ustring_getLengthOfUtf8AsUnicode(const char *utf8);
// New 16-bit copy of ISO-8859-1 text (byte b becomes U+00bb).
uint16_t *Ustring_dupLatin1ToUnicode(const char *s8);
// New ISO-8859-1 copy; units above 0xFF (and each surrogate) become '?'.
char *Ustring_dupUnicodeToLatin1(const uint16_t *s);
