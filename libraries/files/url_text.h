// Text helpers of the file subsystem that the string library does not offer
// in this form: whole-string UTF-8 conversion with allocation, folding of
// one code point and %XX decoding of paths.
//
// New strings come from Pal_Mem_malloc and belong to the caller; null means
// out of memory (or a null argument).
#pragma once

#include <stdint.h>

// Case folding of one code point: below 384 as the string library folds
// 16-bit text, others unchanged.
uint32_t UrlText_fold(uint32_t cp);
// A new 16-bit string decoded from UTF-8 (invalid sequences as U+FFFD).
uint16_t *UrlText_fromUtf8(const char *s);
// A new UTF-8 string.
char *UrlText_toUtf8(const uint16_t *s);

// Decodes %XX escapes (hexadecimal digits of either case) in place, each
// into the unit of its byte value; a "%" without two hexadecimal digits
// after it stays as it is. An escape of the byte 0 is kept as written (it
// would cut the text short); the result is 1 when one was met, else 0.
int UrlText_percentDecode(uint16_t *s);
