// Dates as text: the engine's strftime over the locale's formats and names,
// the fixed formatters of HTTP dates, simple dates and Office-style date
// fields, and the parsers of HTTP dates (RFC 1123, RFC 850 and asctime
// forms), RFC 2822 dates and ISO 8601 timestamps into a Pal_tm.
//
// All texts are 8-bit. Parsers take the text with its length and never read
// past it (no terminating NUL is needed); they return 0, or Error_DateParse
// for any text that does not fit their form, leaving tm unchanged then.
#pragma once

#include <stdint.h>

#include "libraries/platform/time/pal_calendar.h"

// Formats tm by format into buf, strftime style (directives %a %A %b %B %c
// %C %d %D %e %h %H %I %j %m %M %n %p %r %R %S %t %T %u %w %x %X %y %Y %%;
// any other directive prints nothing). Names and the %c %x %X formats come
// from the current locale settings. Returns the bytes written including the
// NUL, or 0 when the text did not fit (buf then holds an empty string). Null
// buf, format or tm, or size of 2 or less, give 0 without writing.
unsigned Pal_strftime(char *buf, unsigned size, const char *format, const Pal_tm *tm);

// Date and time in the current locale's numeric order, as 2026-12-14
// 09:30:00 (ja, ko, zh), 12/14/2026 09:30:00 (en-US) or 14/12/2026 09:30:00.
#define TIME_SIMPLE_DATE_SIZE 20
void Time_formatSimpleDate(const Pal_tm *tm, char *out);

// An HTTP date, as Tue, 29 Feb 2000 12:00:00 GMT; fields out of range are
// forced into it. Returns the length (at most 29); out holds 30 bytes.
#define TIME_HTTP_DATE_SIZE 30
int Time_formatHttpDate(const Pal_tm *tm, char *out);

// An Office-style date field (English names) of the given type:
//   1 Wednesday, 30 September 2026   2 30 September, 2026   3 30 September 2026
//   4 30-Sep-26   5 September 26   6 Sep-26   7 30/09/2026 09:05
//   8 30/09/2026 09:05:07   9 09:05   10 09:05:07   11 9:05 AM
//   0 and any other: 30/09/2026
// Fields out of range are forced into it. A new 16-bit string for the
// caller to free with Pal_Mem_free, or null when memory is short.
uint16_t *Time_formatMsDate(const Pal_tm *tm, unsigned type);

// HTTP dates in any of their three forms. zone, when not null, receives the
// first 3 characters of the zone (an empty string for asctime); 4 bytes.
int Time_parseHttpDate(const char *text, int length, Pal_tm *tm, char *zone);
// As Time_parseHttpDate; the zone keeps 5 characters when it starts with a
// sign (+0100), else 4, as far as the text goes; 6 bytes.
int Time_parseRfc2822Date(const char *text, int length, Pal_tm *tm, char *zone);
// YYYY-MM-DDThh:mm:ss, anything after the seconds (fraction, zone) ignored;
// month and day may be a space and one digit. zone receives an empty string.
int Time_parseISO8601Date(const char *text, int length, Pal_tm *tm, char *zone);
