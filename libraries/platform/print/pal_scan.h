// Formatted scanning of 8-bit text, and formatted printing into a caller's
// buffer through the engine's printer.
//
// Pal_sscanf follows the scanf family with these differences: floating
// values are always stored as double ("%f" takes a double *), "q" reads a
// 64-bit decimal value, a letter without a conversion of its own reads a
// decimal integer, and "%p" stores a whole pointer. Integers are stored in
// 32 bits (int32_t / uint32_t) with or without "l", in 16 bits with "h" and
// in 64 bits with "q"; "L" changes nothing.
//
// Bounded strings: "%s" and "%[" WITHOUT a width take two arguments, the
// destination and its size in bytes as a size_t (pass sizeof the buffer);
// at most size - 1 characters are stored and a terminator always follows.
// With a width they take the destination alone (it must hold width + 1
// bytes), as in C. "%*s" and "%*[" take no argument.
#pragma once

#include <stddef.h>

// Returns the number of values stored, or -1 when the input ran out before
// the first value was stored.
int Pal_sscanf(const char *input, const char *format, ...);
// Formats with uvsnprintfchar into buffer with a limit of 65535 bytes and
// returns its result.
int Pal_sprintf(char *buffer, const char *format, ...);
