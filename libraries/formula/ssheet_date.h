// Date and time input: whether a text typed into a cell (or given to
// DATEVALUE and TIMEVALUE) is a date, a time or both, as a serial number of
// the workbook's date system and the built-in number format that shows it
// as typed. Day and month order follow the locale's short-date pattern (the
// property "Quarel_excelLocaleDateShort"); month names and AM/PM follow the
// device locale with English fallbacks.
#pragma once

#include <stdint.h>

struct Kelda_Context;

enum { SSheet_Date_1904 = 2 }; // flag: the workbook counts days from 1904

// Parses the whole text. 0 when it is a date, a time or both (in either
// order), else 0x6701; every given out-parameter is filled from what was
// recognised. wholeDays is the serial's integer part (less 1 in the 1904
// system), serial = wholeDays + fraction.
int SSheet_parseInputForDateTime(struct Kelda_Context *context, const uint16_t *text, int flags,
                                 int32_t *wholeDays, double *fraction, double *serial, int *format);
// A date at the start of text: the characters recognised (0: none), its
// serial added to *value and *format set (49 when none).
int SSheet_parseInputForDate(struct Kelda_Context *context, const uint16_t *text, int flags, double *value,
                             int *format);
// A time at the start of text, likewise.
int SSheet_parseInputForTime(const uint16_t *text, double *value, int *format);

// The 1900-system serial of a valid date (1900 counted as a leap year), or
// 0 for an invalid one.
int32_t SSheet_Date_serial(int year, int month, int day);
