// What the three parts of the number-format engine share: the bounded 8-bit
// text the number writers fill, the writers themselves, the widening of
// their text, and the entry points of the date and time formats and of the
// custom-code interpreter.
#pragma once

#include <stdint.h>

#include "libraries/excel/numfmt/number_format.h"

namespace NumFmt {

// The double epsilon, and the smallest normal double: a magnitude below it
// counts as zero.
constexpr double Epsilon = 2.220446049250313e-16;
constexpr double ZeroThreshold = 2.2250738585072014e-308;

// The largest serial a date or time code shows (31 December 9999).
constexpr double LastSerial = 2958465.0;

// A text bounded by its buffer of size units: appends stop at size - 1.
template <typename Unit> struct BoundedText {
  Unit *p;
  int size;
  int len;
  void put(Unit c) {
    if (len < size - 1) p[len++] = c;
    if (size > 0) p[len] = 0;
  }
  // 8-bit text, each byte one unit.
  void puts(const char *s) {
    for (; *s != 0; s++) put((Unit)(uint8_t)*s);
  }
  void clear() {
    len = 0;
    if (size > 0) p[0] = 0;
  }
};
typedef BoundedText<char> Text;
typedef BoundedText<uint16_t> Text16;

int localeIs(const char *locale, const char *name);
// Flag 1: a sign for negatives; flag 2: the decimals show 15 significant digits.
void toDecimal(Text *out, double v, int decimals, int flags);
void toScientific(Text *out, double v, int group, int decimals, int exponentDigits);
void applyGeneralFormat(Text *t, double v, int width);
void printFractionFormat(Text *t, double v, int limit);
void replaceFakeUnicode(uint16_t *s, const char *locale);
// Widens byte by byte (ISO-8859-1), at most limit characters; null out of memory.
uint16_t *toUnicode(const char *s, int limit);
// A copy of at most limit units of s; null out of memory.
uint16_t *copyUnits(const uint16_t *s, int len, int limit);
// limit '#' characters (at least one) as the result: a value that does not fit.
int giveHashes(DataFormatResult *result, int width, int limit);

// The fixed date and time indexes (15-21, 30-33, 45-47, 55-58).
int isFixedDateIndex(int index);
int formatFixedDate(const DataFormatRequest *request, DataFormatResult *result, double serial);
// A custom date or time code; '#' characters for a serial outside the dates
// shown.
int formatDateCode(const uint16_t *code, double serial, int displayFlags, DataFormatResult *result,
                   Kelda_Context *ctx, int columnWidth, const char *locale, int bufferSize);

} // namespace NumFmt

// Broken-down time of a serial.
typedef struct CompactTable_DateTime {
  int32_t second, minute, hour;
  int32_t day;   // 1-31
  int32_t month; // 0-11
  int32_t year;
  int32_t weekday; // 0 Sunday
  int32_t zero;
} CompactTable_DateTime;

void cnvDateTime(CompactTable_DateTime *out, int32_t *subSecond, double serial, int displayFlags, int precision);
int parseDateTimeFormat(DataFormatResult *result, const uint16_t *code, const char *locale, int displayFlags,
                        double serial, Kelda_Context *ctx);
// Renders the code held in the property (section "default"); 1 when absent.
int parseLocaleDependentFormat(const DataFormatRequest *request, DataFormatResult *result, double serial,
                               const char *property);
// UTF-8 day and month names.
const char *getLocaleDay(const char *locale, int languageId, int full, double serial, int displayFlags, int precision);
const char *getLocaleMonth(int full, int month);
// The hexadecimal number of a leading bracket after its '$' and '-'
// characters ("[$-F800]" gives 0xF800); 0 without one.
int getSectionParam(const uint16_t *code);
// One token of a date code from *cursor into token (at least 26 units);
// the cursor is left after it.
void readFormatToken(const uint16_t **cursor, uint16_t *token);

int guessFormat(const uint16_t *code, double value, int displayFlags, DataFormatResult *result,
                Kelda_Context *ctx, int columnWidth, const char *locale, int bufferSize);
// One placeholder run from run into out (ending before outEnd): the number
// written goes to *written, *fitted is 0 when a separator found no room.
const uint16_t *parseNumericHelper(const uint16_t *run, uint16_t **out, uint16_t *outEnd, double value, int percent,
                                   double *written, int bufferSize, int *fitted);
// Thousands separators into an 8-bit number text, in place, as the code asks.
void check1000SeparatorFormat(const uint16_t *code, char *number, int bufferSize, int *fitted);
// The digits of a whole number mapped into a section, in place.
void applyNumericFormat(const uint16_t *section, char *number, int bufferSize);
