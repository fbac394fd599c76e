// The locale service: the engine's fixed table of 54 locales, known by name
// (language-country, as en-GB, or with a script part, as az-latn-AZ) and by
// 16-bit Windows-style locale id, each with its default 8-bit text encoding
// and number conventions; and the queries of the current locale, whose
// settings (current row, device locale, conventions override, date and time
// formats and names) live in the core context the host holds.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

#define PAL_LOCALE_COUNT 54

// Number conventions: decimal point and thousands separator of up to 3
// characters each, and digit grouping as in the POSIX locale conventions
// (each byte the size of one group counted from the decimal point, the last
// size repeating, 127 for no further grouping, a 0 byte ending the list).
struct Pal_Locale_Conventions {
  char decimalPoint[4];
  char thousandsSeparator[4];
  char grouping[8];
};

// Kinds of string Pal_getLocaleString gives.
enum Pal_LocaleString {
  Pal_LocaleString_DateTimeFormat = 0,
  Pal_LocaleString_LongDateFormat = 1,
  Pal_LocaleString_ShortDateFormat = 2,
  Pal_LocaleString_TimeFormat = 3,
  Pal_LocaleString_WeekdayAbbrev = 4,
  Pal_LocaleString_Weekday = 5,
  Pal_LocaleString_MonthAbbrev = 6,
  Pal_LocaleString_Month = 7,
  Pal_LocaleString_AmPm = 8
};

/* ---- table lookups (pure) ------------------------------------------------- */

// The row of id, else the first row with the smallest id of the same
// primary language (low 10 bits); -1 when none.
int Pal_Locale_getIndexFromLocaleId(uint16_t id);
// Null when index is outside the table.
const char *Pal_Locale_getNameFromIndex(int index);
// -1 when index is outside the table.
int Pal_Locale_getIdFromIndex(int index);
// The default encoding (code-page number); 11 (windows-1252) outside the table.
int Pal_Locale_getEncodingFromIndex(int index);
// The first row with that encoding, or -1.
int Pal_Locale_getIndexFromEncoding(int encoding);
// The row's conventions; row 0's outside the table.
const Pal_Locale_Conventions *Pal_Locale_getConventionsFromIndex(int index);
// The row of a name of 5 or 10 characters, ignoring case; else -1.
int Pal_Locale_getIndexFromName(const char *name);
// Among rows of the same language (first two letters, ignoring case), the
// first with the smallest id; -1 when none or the name is not 5 or 10 long.
int Pal_Locale_getBaseIndexFromName(const char *name);

/* ---- current locale (core context found through the host) ---------------- */

// The current locale's name; null with no core context.
const char *Pal_getLocale(void);
// Makes name the current locale: its index, or -1 when the name is not in the
// table (nothing changes); 0 with no core context.
int Pal_setLocale(const char *name);
// The device locale's name (the stored name, or the table name of the stored
// id); null when none or with no core context.
const char *Pal_getDeviceLocale(void);
// The current locale's default encoding; 11 with no core context.
int Pal_getLocaleEncoding(void);
// The host's conventions when their decimal point is set, else the current
// locale's (row 0's with no core context).
const Pal_Locale_Conventions *Pal_getLocaleConventions(void);
// A format or name of the current settings, with its fallback; never null.
// index: weekday 0-6 (Sunday first), month 0-11, 0 AM or 1 PM; outside those
// ranges the empty string.
const char *Pal_getLocaleString(int type, int index);

// Host entry: the device locale becomes id; when id (or its language) is in
// the table the current locale becomes that row and the result is 1, else 0.
int QuarelLocale_setFromLocaleId(Quarel_Context *core, int id);
