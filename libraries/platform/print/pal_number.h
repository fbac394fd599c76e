// Number conversion between 8-bit text and numbers.
//
// Every parser of the engine uses these, so that prefixes, overflow clamping,
// the end pointer and the building of decimal fractions follow one set of
// rules (which differ from the C library's on purpose):
// - Pal_atoi and Pal_atoi64 skip no white space and take no "+".
// - Pal_strtol / Pal_strtoul clamp on overflow and set no error code.
// - Pal_strtod skips no white space, builds the value as digits / 10^k times
//   10^exponent (a fractional exponent is allowed), and sets *end to null
//   when the whole text was the number.
#pragma once

#include <stdint.h>

// Optional "-", decimal digits (32-bit, wrapping); 0 without digits.
int Pal_atoi(const char *text);
// Pal_strtol(text, null, 10).
int Pal_atol(const char *text);
// White space, sign, "0x" for base 0 or 16, a leading "0" makes base 0
// octal. Overflow clamps to INT32_MAX / INT32_MIN. *end (when given) is just
// past the last digit, or text when there was none.
int32_t Pal_strtol(const char *text, char **end, int base);
// As Pal_strtol with the limit 0xFFFFFFFF; "-" negates in two's complement.
uint32_t Pal_strtoul(const char *text, char **end, int base);
// Optional "-", decimal digits, 64-bit; null gives 0. No overflow test.
int64_t Pal_atoi64(const char *text);
// Writes value in base 2..36 (anything else: 10) into buffer (34 bytes for
// base 2), "-" first when negative; returns buffer.
char *Pal_itoa(int value, char *buffer, int base);
// Decimal number with optional fraction and exponent. null text gives 0 and
// *end = null. *end = null when the number ended at the terminator, else the
// byte after the number.
double Pal_strtod(const char *text, char **end);
// Pal_strtod without the end pointer; null gives 0.
double Pal_atof(const char *text);

// The common scanner of Pal_strtol and Pal_strtoul with any limit up to
// 64 bits: white space, sign, prefix and digits of base (0: by prefix); the
// magnitude clamps to limit (*overflow set). *negative tells whether a "-"
// was read; *end as for Pal_strtol.
uint64_t Pal_strtoMagnitude(const char *text, char **end, int base, uint64_t limit, int *negative,
                            int *overflow);
