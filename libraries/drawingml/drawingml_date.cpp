// Date fields; see drawingml_text.h.
#include <string.h>

#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/time/pal_calendar.h"

namespace {

// Indexed by the wday field, 0 for Sunday; the Japanese and Chinese day tables below start on
// Sunday too.
const char *const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
// The UTF-16 signs written after a number in the Japanese and Chinese formats.
enum : uint16_t { Year = 0x5E74, Month = 0x6708, Day = 0x65E5, Hour = 0x6642, Minute = 0x5206, Second = 0x79D2 };
const uint16_t kJaWeekdays[] = {0x65E5, 0x6708, 0x706B, 0x6C34, 0x6728, 0x91D1, 0x571F};
const uint16_t kZhWeek[] = {0x661F, 0x671F}; // 星期
const uint16_t kZhDays[] = {0x65E5, 0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D};
const uint16_t kMorning[] = {0x4E0A, 0x5348}, kAfternoon[] = {0x4E0B, 0x5348};

// A fixed buffer for the text being built. At most 127 units are stored, and put silently drops
// any beyond that.
struct Text {
  uint16_t units[128];
  int length;
};

void put(Text &t, uint16_t u) {
  if (t.length < 127) t.units[t.length++] = u;
}
void putAscii(Text &t, const char *s) {
  while (*s != 0) put(t, (uint16_t)(unsigned char)*s++);
}
// Appends the number and then its sign, or no sign when unit is 0. The format must take exactly
// one int. A width such as %2d pads with a space, so March gives " 3" before the month sign.
void putNumber(Text &t, const char *format, int value, uint16_t unit) {
  char buf[32];
  Pal_sprintf(buf, format, value);
  putAscii(t, buf);
  if (unit != 0) put(t, unit);
}
void putUnits(Text &t, const uint16_t *u, int n) {
  for (int i = 0; i < n; i++) put(t, u[i]);
}

// The Japanese era of a date: its name (two units) and year; 0 before 1868.
int era(int y, int m, int d, const uint16_t **name) {
  static const uint16_t reiwa[] = {0x4EE4, 0x548C}, heisei[] = {0x5E73, 0x6210}, showa[] = {0x662D, 0x548C},
                        taisho[] = {0x5927, 0x6B63}, meiji[] = {0x660E, 0x6CBB};
  // Packs the date into one number that sorts by day: 30 April 2019 is 20190430, below 20190501,
  // and so is still year 31 of the era before.
  long key = (long)y * 10000 + m * 100 + d;
  if (key >= 20190501) return *name = reiwa, y - 2018;
  if (key >= 19890108) return *name = heisei, y - 1988;
  if (key >= 19261225) return *name = showa, y - 1925;
  if (key >= 19120730) return *name = taisho, y - 1911;
  // The first era is tested by year alone, so all of 1868 counts as its year 1.
  if (y >= 1868) return *name = meiji, y - 1867;
  *name = nullptr;
  return 0;
}

void ymd(Text &t, int Y, int M, int D) {
  putNumber(t, "%4d", Y, Year);
  putNumber(t, "%2d", M, Month);
  putNumber(t, "%2d", D, Day);
}

} // namespace

int DrawingML_getDateFormat(NodeMngr_Node *field, const Pal_tm *time, const char *type, uint16_t **out) {
  // Skips the first eight characters without comparing them and reads the number after them:
  // "datetime4" gives format 4. Anything shorter than nine characters is refused, and out is then
  // left unwritten.
  if (type == nullptr || out == nullptr || time == nullptr || strlen(type) < 9) return 0;
  return Drawingml_formatDate(Pal_atoi(type + 8), Drawingml_attr(Drawingml_child(field, Drawingml_tags()->A_rPr), "lang"),
                              time, out);
}

// Picks a layout by language and format number, builds it in a local buffer and returns 1 with a
// zero-terminated copy in out, which the caller frees with Pal_Mem_free. A 0 means a null argument
// or no memory; out is set to null only in the second case.
int Drawingml_formatDate(int format, const char *lang, const Pal_tm *time, uint16_t **out) {
  if (out == nullptr || time == nullptr) return 0;
  // The language must match exactly. Every other tag, and no tag at all, gets the English column.
  int column = lang != nullptr && strcmp(lang, "ja-JP") == 0 ? 1 : lang != nullptr && strcmp(lang, "zh-CN") == 0 ? 2 : 0;
  const int Y = time->year + 1900, M = time->mon + 1, D = time->mday, h = time->hour, m = time->min, s = time->sec;
  // A weekday or month outside its range falls back to the first name, so the name tables are
  // never read past their ends. M itself is not limited.
  const int W = time->wday >= 0 && time->wday < 7 ? time->wday : 0;
  const int mi = time->mon >= 0 && time->mon < 12 ? time->mon : 0;
  // Noon and midnight read 12 on the 12-hour clock.
  const int h12 = h % 12 == 0 ? 12 : h % 12;
  const char *half = h < 12 ? "AM" : "PM";
  Text t = {{0}, 0};
  char buf[96];
  const uint16_t *eraName = nullptr;
  int eraYear = era(Y, M, D, &eraName);
  if (column == 0) {
    switch (format) {
    case 2: Pal_sprintf(buf, "%s, %s %02d, %4d", kWeekdays[W], kMonths[mi], D, Y); break;
    case 3: Pal_sprintf(buf, "%2d %s %4d", D, kMonths[mi], Y); break;
    case 4: Pal_sprintf(buf, "%s %02d, %4d", kMonths[mi], D, Y); break;
    // %.3s cuts the month name to three letters: 5 March 2024 becomes " 5-Mar-24".
    case 5: Pal_sprintf(buf, "%2d-%.3s-%02d", D, kMonths[mi], Y % 100); break;
    case 6: Pal_sprintf(buf, "%s %02d", kMonths[mi], Y % 100); break;
    case 7: Pal_sprintf(buf, "%.3s-%02d", kMonths[mi], Y % 100); break;
    // Hours 0 and 12 both print as 12 and half tells them apart: 00:05 reads "12:05 AM" and 13:05
    // reads " 1:05 PM".
    case 8: Pal_sprintf(buf, "%02d/%02d/%04d %2d:%02d %s", M, D, Y, h12, m, half); break;
    case 9: Pal_sprintf(buf, "%02d/%02d/%04d %2d:%02d:%02d %s", M, D, Y, h12, m, s, half); break;
    case 10: Pal_sprintf(buf, "%02d:%02d", h, m); break;
    case 11: Pal_sprintf(buf, "%02d:%02d:%02d", h, m, s); break;
    case 12: Pal_sprintf(buf, "%2d:%02d %s", h12, m, half); break;
    case 13: Pal_sprintf(buf, "%2d:%02d:%02d %s", h12, m, s, half); break;
    // Format 1 and every number without a case of its own end here; the other two columns have a
    // default of their own as well.
    default: Pal_sprintf(buf, "%02d/%02d/%04d", M, D, Y); break;
    }
    putAscii(t, buf);
  } else if (column == 1) {
    switch (format) {
    case 2:
      ymd(t, Y, M, D);
      put(t, '('), put(t, kJaWeekdays[W]), put(t, ')');
      break;
    case 3:
    case 7:
      // The name is null for dates before 1868, and putUnits would read through it.
      if (eraName != nullptr) putUnits(t, eraName, 2);
      putNumber(t, "%4d", eraYear, Year);
      putNumber(t, "%2d", M, Month);
      putNumber(t, "%2d", D, Day);
      break;
    case 4: ymd(t, Y, M, D); break;
    case 5: Pal_sprintf(buf, "%04d/%02d/%02d", Y, M, D), putAscii(t, buf); break;
    case 6:
      if (eraName != nullptr) putUnits(t, eraName, 2);
      putNumber(t, "%4d", eraYear, Year);
      putNumber(t, "%2d", M, Month);
      break;
    case 8:
    case 9:
      // The date part ends in a space that separates it from the hour: 5 March 2024 gives "24/
      // 3/05 ".
      Pal_sprintf(buf, "%02d/%2d/%02d ", Y % 100, M, D), putAscii(t, buf);
      putNumber(t, "%2d", h, Hour);
      putNumber(t, "%02d", m, Minute);
      if (format == 9) putNumber(t, "%02d", s, Second);
      break;
    case 10: Pal_sprintf(buf, "%02d:%02d", h, m), putAscii(t, buf); break;
    case 11: Pal_sprintf(buf, "%02d:%02d:%02d", h, m, s), putAscii(t, buf); break;
    case 12:
    case 13:
      putNumber(t, "%2d", h, Hour);
      putNumber(t, "%02d", m, Minute);
      if (format == 13) putNumber(t, "%02d", s, Second);
      break;
    default: Pal_sprintf(buf, "%04d/%2d/%02d", Y, M, D), putAscii(t, buf); break;
    }
  } else {
    switch (format) {
    case 2:
    case 4: ymd(t, Y, M, D); break;
    case 3:
      ymd(t, Y, M, D);
      // The two units for "week" come first, then the day: a Tuesday, wday 2, adds the third entry
      // of kZhDays.
      putUnits(t, kZhWeek, 2), put(t, kZhDays[W]);
      break;
    case 5: Pal_sprintf(buf, "%04d/%2d/%02d", Y, M, D), putAscii(t, buf); break;
    case 6:
      putNumber(t, "%04d", Y, Year);
      putNumber(t, "%2d", M, Month);
      break;
    case 7: Pal_sprintf(buf, "%02d.%2d.%02d", Y % 100, M, D), putAscii(t, buf); break;
    case 8:
    case 9:
      ymd(t, Y, M, D);
      putNumber(t, "%2d", h, Hour);
      putNumber(t, "%2d", m, Minute);
      if (format == 9) putNumber(t, "%2d", s, Second);
      break;
    case 10: Pal_sprintf(buf, "%02d:%02d", h, m), putAscii(t, buf); break;
    case 11: Pal_sprintf(buf, "%02d:%02d:%02d", h, m, s), putAscii(t, buf); break;
    case 12:
    case 13:
      // The half-day word goes before the hour, which is then on the 12-hour clock: hour 15 gives
      // the afternoon word and " 3".
      putUnits(t, h < 12 ? kMorning : kAfternoon, 2);
      putNumber(t, "%2d", h12, Hour);
      putNumber(t, "%2d", m, Minute);
      if (format == 13) putNumber(t, "%2d", s, Second);
      break;
    default: Pal_sprintf(buf, "%04d-%2d-%02d", Y, M, D), putAscii(t, buf); break;
    }
  }
  // One unit more than the text, for the terminating zero. t.length counts units, not bytes, hence
  // the multiplication.
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)t.length + 1) * sizeof(uint16_t));
  if (copy == nullptr) {
    *out = nullptr;
    return 0;
  }
  memcpy(copy, t.units, (size_t)t.length * sizeof(uint16_t));
  copy[t.length] = 0;
  *out = copy;
  return 1;
}
