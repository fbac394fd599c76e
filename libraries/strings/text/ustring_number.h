// Numbers in 16-bit text.
//
// Two styles side by side: lenient parsers in the manner of the C library
// (utol, utof, stringToFloat) that read as much of a number as they can and
// never fail, and strict validators (Ustring_strToU16, Ustring_strToU32,
// Ustring_strTo32) that accept a range only when all of it is a decimal
// number and tell the caller where parsing stopped. Only ASCII digits count;
// white space is the ASCII space class.
#pragma once

#include <stdint.h>

// Writes value in base 2..36 (any other: 10) as 16-bit text into buffer,
// which must hold 34 units; returns buffer.
uint16_t *uitoa(int value, uint16_t *buffer, int base);
// Lenient decimal integer: leading white space, an optional sign, digits;
// 32-bit arithmetic that wraps. Text without a number gives 0.
int utol(const uint16_t *s);
// Lenient decimal floating point with an optional exponent; null gives 0.
double utof(const uint16_t *s);
// A sign, digits and a fraction at *cursor; the cursor moves past them.
double stringToFloat(const uint16_t **cursor);
// Strict decimal over first … last (null last: to the terminator): 1 with
// *value when the whole range is a number, else 0. *end (optional) receives
// where parsing stopped; *value is written only on success.
int Ustring_strToU16(const uint16_t *first, const uint16_t *last, const uint16_t **end,
                     uint16_t *value);
int Ustring_strToU32(const uint16_t *first, const uint16_t *last, const uint16_t **end,
                     uint32_t *value);
// As Ustring_strToU32 after an optional '-'.
int Ustring_strTo32(const uint16_t *first, const uint16_t *last, const uint16_t **end,
                    int32_t *value);
