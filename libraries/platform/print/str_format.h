// The engine's formatted printing.
//
// One formatting engine, str_vformat, walks an 8-bit format string and
// writes 8-bit text into an output record {cur, end, flush}. The front ends
// give it a fixed buffer (usnprintfchar, the engine's snprintf), a caller's
// sink that is flushed as it fills (Ustring_vFormatString), or the debug
// output (uprintfchar and friends). It lives in the platform layer, below the
// string layer, because the debug output and Pal_sprintf print through it.
//
// Conversions: d i u o x X p c C s S e E f g G n %, with the flags - + space
// # 0, a width and a precision (digits or *), and one size letter: q 64-bit,
// l 32-bit (the same as none; use q for long, size_t and int64_t values),
// h 16-bit. %S prints a 16-bit string (code points above 254 as '?'), %C a
// 16-bit unit. Other letters can be bound to a handler that turns the next
// argument into text (Ustring_addFormatHandler). A conversion letter the
// engine does not know prints as it stands, with its '%', and takes no
// argument. The results differ from the C library on purpose in places
// (exact halves round upwards, '#' with g keeps no trailing zeros, a
// negative number above -2^-52 that prints as zero has no sign, precisions
// stop at 307, the '0' flag with '#x'); callers rely on them. Otherwise floating values
// print correctly rounded from their exact binary value, as glibc does.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// A caller's output sink for Ustring_formatString / Ustring_vFormatString.
// When cur reaches end, flush is called with the sink; it must empty or
// replace the buffer and update cur and end. After formatting, cur is where
// the text ends in the last buffer. data is free for the flush function.
struct Ustring_FormatSink {
  char *cur;
  char *end;
  int (*flush)(Ustring_FormatSink *sink);
  void *data;
};

// The engine's output record. A flush that returns nonzero stops formatting.
struct Str_FormatOutput {
  char *cur;
  char *end;
  int (*flush)(Str_FormatOutput *out);
  char *start;               // start of the buffer (front ends' own use)
  Ustring_FormatSink *sink;  // the caller's sink, for the forwarding flush
};

// Formats into out; returns the number of characters produced (those already
// flushed included), or -1 when a flush stopped it.
int str_vformat(Str_FormatOutput *out, const char *format, va_list args);

// Formats into buf of n bytes. n = 0: writes nothing, returns 0. buf null:
// returns the full length the text would have. Otherwise writes at most n - 1
// characters and always a terminator; returns the number written when all of
// the text fit, else n (truncation shows as result >= n).
int usnprintfchar(char *buf, size_t n, const char *format, ...);
int uvsnprintfchar(char *buf, size_t n, const char *format, va_list args);
int str_format(char *buf, size_t n, const char *format, ...);
int str_format_va(char *buf, size_t n, const char *format, va_list args);

// Formats into the caller's sink; returns the number of characters produced,
// or -1 when the sink's flush left no room to go on.
int Ustring_formatString(Ustring_FormatSink *sink, const char *format, ...);
int Ustring_vFormatString(Ustring_FormatSink *sink, const char *format, va_list args);

// Debug print, through Pal_Debug_puts in pieces of at most 511 characters;
// streams 0, 1 and 2 are written, any other is dropped. Return the number of
// characters produced.
int uprintfchar(const char *format, ...);
int uvprintfchar(const char *format, va_list args);
int ufprintfchar(int stream, const char *format, ...);
int uvfprintfchar(int stream, const char *format, va_list args);

// A custom conversion: takes the argument word and returns a new 8-bit string
// (Pal_Mem_malloc) that the engine prints and frees, or null for "(NULL)".
typedef char *(*Ustring_FormatHandler)(void *argument);

// Binds a conversion letter to a handler: 1 when registered (or when the
// letter is bound to this same handler already: each engine of the process
// binds the letters it uses), 0 when the letter has another handler or
// memory ran out. Built-in letters always win.
int Ustring_addFormatHandler(char letter, Ustring_FormatHandler handler);
// Undoes one binding whose letter and handler both match, if any: the
// conversion goes with the last engine that bound it.
void Ustring_removeFormatHandler(char letter, Ustring_FormatHandler handler);
int str_format_addhandler(char letter, Ustring_FormatHandler handler);
void str_format_removehandler(char letter, Ustring_FormatHandler handler);
// Empties the list of custom conversions (engine cold start); returns 0.
int str_format_coldInitialise(void);

// --- Floating-point formatting (used by str_vformat) -------------------------

enum { StrCvt_Scientific = 0, StrCvt_Fixed = 1 };

// Size of the digit work buffer of str_cvt (309 digits and a terminator).
#define STR_CVT_BUFFER 310

// Digit generator: writes into digits (STR_CVT_BUFFER bytes) the decimal
// digits of value, N significant digits (scientific) or N after the point
// (fixed), rounded from the exact binary value with halves up (digits past
// the buffer are zeros); *decimalExponent is the position of the point
// relative to the first digit (value = 0.d1d2... x 10^exp); *negative is set
// when value is negative and a digit written is not zero, or value is below
// -2^-52. Returns the number of digits.
int str_cvt(double value, int N, int mode, char *digits, int *decimalExponent, int *negative);

// Lays out value for the conversion letter (e E f g G) with precision
// (-1: none) and the '#' flag into out; returns the length. *negative as for
// str_cvt. out must hold STR_FLOAT_BUFFER bytes.
#define STR_FLOAT_BUFFER 720
int str_format_float(char *out, double value, char conversion, int precision, int alternate, int *negative);
