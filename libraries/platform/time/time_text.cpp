/*
 * Turns broken-down times into text and parses dates back into Pal_tm. Formatters write through a
 * TextOut, which stops at the first character that does not fit, so pieces can be put one after
 * another without a check between them. Pal_strftime uses the fields of tm as they are and takes
 * names from the current locale, while the HTTP and Office-style formatters clamp the fields first
 * and use the Time_ name functions. The HTTP and RFC 2822 parsers share one routine that picks the
 * form from the fourth character; the ISO 8601 parser stands alone.
 */
#include "libraries/platform/time/time_text.h"

#include <stddef.h>

#include "libraries/platform/error.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

/* ---- bounded output ---------------------------------------------------------- */

// Writes into [cur, end); exhausted once a write did not fit.
struct TextOut {
  char *cur;
  // One past the last character allowed; callers place it on the buffer's last byte to keep room
  // for the NUL.
  char *end;
  bool exhausted;
};

void putChar(TextOut *out, char c) {
  // The flag never clears, so after one overflow shorter pieces are dropped too and the text has
  // no gap.
  if (out->exhausted) return;
  if (out->cur >= out->end) {
    out->exhausted = true;
    return;
  }
  *out->cur++ = c;
}

void putText(TextOut *out, const char *s, size_t max = (size_t)-1) {
  for (size_t i = 0; s != nullptr && i < max && s[i] != '\0' && !out->exhausted; i++)
    putChar(out, s[i]);
}

// value in decimal, at least width characters, padded on the left with pad.
void putNumber(TextOut *out, int64_t value, int width, char pad) {
  char digits[24];
  int n = 0;
  // Negating as unsigned is defined even for the lowest int64_t value, whose 19 digits fit in
  // digits.
  uint64_t magnitude = value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
  do {
    digits[n++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int length = n + (value < 0 ? 1 : 0);
  // A sign goes before zeros but after spaces: -5 at width 3 gives -05 or, padded with spaces, one
  // space and then -5.
  if (value < 0 && pad == '0') putChar(out, '-');
  for (int i = length; i < width; i++) putChar(out, pad);
  if (value < 0 && pad != '0') putChar(out, '-');
  while (n > 0) putChar(out, digits[--n]);
}

/* ---- strftime -------------------------------------------------------------- */

// Locale formats may name one another (%c inside a date format); nesting
// deeper than this prints nothing more.
const int MaxNesting = 4;

// The result is 0 to b - 1 for a negative a too, where % alone could give a negative one:
// modulo(-1, 7) is 6.
int modulo(int64_t a, int b) { return (int)((a % b + b) % b); }

void formatInto(TextOut *out, const char *format, const Pal_tm *tm, int depth) {
  // A locale's date and time format may itself contain %c, which would recurse without end. Depth
  // starts at 0, so five levels can print.
  if (depth > MaxNesting) return;
  for (const char *p = format; *p != '\0' && !out->exhausted; p++) {
    if (*p != '%') {
      putChar(out, *p);
      continue;
    }
    p++;
    switch (*p) {
    case '\0':
      return; // a trailing '%' ends the format
    case '%': putChar(out, '%'); break;
    case 'a': putText(out, Pal_getLocaleString(Pal_LocaleString_WeekdayAbbrev, tm->wday)); break;
    case 'A': putText(out, Pal_getLocaleString(Pal_LocaleString_Weekday, tm->wday)); break;
    case 'b':
    case 'h': putText(out, Pal_getLocaleString(Pal_LocaleString_MonthAbbrev, tm->mon)); break;
    case 'B': putText(out, Pal_getLocaleString(Pal_LocaleString_Month, tm->mon)); break;
    case 'c':
      formatInto(out, Pal_getLocaleString(Pal_LocaleString_DateTimeFormat, 0), tm, depth + 1);
      break;
    case 'C': putNumber(out, ((int64_t)tm->year + 1900) / 100, 2, '0'); break;
    case 'd': putNumber(out, tm->mday, 2, '0'); break;
    case 'D': formatInto(out, "%m/%d/%y", tm, depth + 1); break;
    case 'e': putNumber(out, tm->mday, 2, ' '); break;
    case 'H': putNumber(out, tm->hour, 2, '0'); break;
    // Hours 0 and 12 both give 12, as (0 + 11) % 12 + 1 does. Hour 13 gives 24 % 12 + 1, which is
    // 1.
    case 'I': putNumber(out, modulo((int64_t)tm->hour + 11, 12) + 1, 2, '0'); break;
    case 'j': putNumber(out, (int64_t)tm->yday + 1, 3, '0'); break;
    case 'm': putNumber(out, (int64_t)tm->mon + 1, 2, '0'); break;
    case 'M': putNumber(out, tm->min, 2, '0'); break;
    case 'n': putChar(out, '\n'); break;
    case 'p': putText(out, Pal_getLocaleString(Pal_LocaleString_AmPm, tm->hour > 11 ? 1 : 0)); break;
    case 'r': formatInto(out, "%I:%M:%S %p", tm, depth + 1); break;
    case 'R': formatInto(out, "%H:%M", tm, depth + 1); break;
    case 'S': putNumber(out, tm->sec, 2, '0'); break;
    case 't': putChar(out, '\t'); break;
    case 'T': formatInto(out, "%H:%M:%S", tm, depth + 1); break;
    // Sunday, wday 0, becomes 7, from 6 % 7 + 1; Monday becomes 7 % 7 + 1, which is 1.
    case 'u': putNumber(out, modulo((int64_t)tm->wday + 6, 7) + 1, 1, '0'); break;
    case 'w': putNumber(out, tm->wday, 1, '0'); break;
    case 'x':
      formatInto(out, Pal_getLocaleString(Pal_LocaleString_ShortDateFormat, 0), tm, depth + 1);
      break;
    case 'X':
      formatInto(out, Pal_getLocaleString(Pal_LocaleString_TimeFormat, 0), tm, depth + 1);
      break;
    case 'y': putNumber(out, tm->year % 100, 2, '0'); break;
    case 'Y': putNumber(out, (int64_t)tm->year + 1900, 4, '0'); break;
    default: break; // unknown directive: both characters consumed
    }
  }
}

/* ---- fixed formats --------------------------------------------------------- */

int clampField(int value, int low, int high, int fallback) {
  // An out-of-range value becomes the fallback, not the nearer bound: hour 25 turns into 0, not
  // 23.
  return value < low || value > high ? fallback : value;
}

// The fields of tm forced into range; year is the full year.
struct Fields {
  int sec, min, hour, mday, mon, year, wday;
};

Fields clampedFields(const Pal_tm *tm) {
  Fields f;
  f.wday = clampField(tm->wday, 0, 6, 0);
  f.mday = clampField(tm->mday, 1, 31, 1);
  f.mon = clampField(tm->mon, 0, 11, 0);
  // Widened before the addition so that a huge year cannot overflow. Years outside 0 to 9999
  // become 0, which holds the year to four digits and the fixed texts to their buffers.
  int64_t year = (int64_t)tm->year + 1900;
  f.year = year < 0 || year > 9999 ? 0 : (int)year;
  f.hour = clampField(tm->hour, 0, 23, 0);
  f.min = clampField(tm->min, 0, 59, 0);
  f.sec = clampField(tm->sec, 0, 59, 0);
  return f;
}

void putTime(TextOut *out, const Fields &f, bool seconds) {
  putNumber(out, f.hour, 2, '0');
  putChar(out, ':');
  putNumber(out, f.min, 2, '0');
  if (seconds) {
    putChar(out, ':');
    putNumber(out, f.sec, 2, '0');
  }
}

// dd/MM/YYYY
void putNumericDate(TextOut *out, const Fields &f) {
  putNumber(out, f.mday, 2, '0');
  putChar(out, '/');
  putNumber(out, f.mon + 1, 2, '0');
  putChar(out, '/');
  putNumber(out, f.year, 4, '0');
}

/* ---- parsing ----------------------------------------------------------------- */

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits at text[0..1]; with spaceLead, a space and one digit also do.
int readTwoDigits(const char *text, bool spaceLead = false) {
  if (spaceLead && text[0] == ' ' && isDigit(text[1])) return text[1] - '0';
  if (!isDigit(text[0]) || !isDigit(text[1])) return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

int read4Digit(const char *text) {
  int value = 0;
  for (int i = 0; i < 4; i++) {
    if (!isDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The month whose abbreviation is text[0..2], case-sensitive; -1 when none.
int readMonth(const char *text) {
  for (int m = 0; m < 12; m++) {
    const char *name = Time_getMonthShort(m);
    if (text[0] == name[0] && text[1] == name[1] && text[2] == name[2]) return m;
  }
  return -1;
}

bool same(const char *a, const char *b, int n) {
  for (int i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

int nameLength(const char *s) {
  int n = 0;
  while (s[n] != '\0') n++;
  return n;
}

enum HttpForm { HttpForm_Rfc1123, HttpForm_Rfc850, HttpForm_Asctime };

// Parses the three HTTP forms; on success fills tm and points *zoneText at
// the zone (null for asctime).
int parseHttpForms(const char *text, int length, Pal_tm *tm, const char **zoneText) {
  // 24 is the length of the shortest form, asctime, as in Sun Nov  6 08:49:37 1994, so offsets up
  // to 23 can be read from here on.
  if (text == nullptr || length < 24) return Error_DateParse;

  HttpForm form;
  int wday = -1;
  int p; // the first character after the weekday (and its comma)
  // The fourth character decides the form: a comma after a short weekday means RFC 1123, a space
  // means asctime, and anything else is tried as the full weekday of RFC 850.
  if (text[3] == ' ' || text[3] == ',') {
    for (int d = 0; d < 7 && wday < 0; d++)
      if (same(text, Time_getWeekday(d), 3)) wday = d;
    form = text[3] == ',' ? HttpForm_Rfc1123 : HttpForm_Asctime;
    p = text[3] == ',' ? 4 : 3;
  } else {
    p = 0;
    for (int d = 0; d < 7 && wday < 0; d++) {
      const char *name = Time_getWeekday(d);
      int n = nameLength(name);
      // Requiring n below length keeps both the comparison and the later look at text[p] inside
      // the text.
      if (n < length && same(text, name, n)) {
        wday = d;
        p = n;
      }
    }
    form = HttpForm_Rfc850;
    if (wday >= 0 && text[p] == ',') p++;
  }
  if (wday < 0 || p >= length || text[p] != ' ') return Error_DateParse;

  int mday, mon, year, hour, min, sec;
  const char *zone = nullptr;
  switch (form) {
  case HttpForm_Rfc1123:
    if (length < 29 || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' || text[25] != ' ' ||
        text[19] != ':' || text[22] != ':')
      return Error_DateParse;
    mday = readTwoDigits(text + 5);
    mon = readMonth(text + 8);
    year = read4Digit(text + 12);
    hour = readTwoDigits(text + 17);
    min = readTwoDigits(text + 20);
    sec = readTwoDigits(text + 23);
    zone = text + 26;
    break;
  case HttpForm_Rfc850: {
    // p now marks the day. In Sunday, 06-Nov-94 08:49:37 GMT that is 8, and the zone's last letter
    // is at p + 21 = 29, so the text must be longer than that.
    p++;
    if (length <= p + 21 || text[p + 2] != '-' || text[p + 6] != '-' || text[p + 9] != ' ' ||
        text[p + 12] != ':' || text[p + 15] != ':' || text[p + 18] != ' ')
      return Error_DateParse;
    mday = readTwoDigits(text + p);
    mon = readMonth(text + p + 3);
    int yy = readTwoDigits(text + p + 7);
    // Two-digit years turn over after 50: 50 is 2050 and 51 is 1951. A failed read stays -1 for
    // the common check below.
    year = yy < 0 ? -1 : yy <= 50 ? 2000 + yy : 1900 + yy;
    hour = readTwoDigits(text + p + 10);
    min = readTwoDigits(text + p + 13);
    sec = readTwoDigits(text + p + 16);
    zone = text + p + 19;
    break;
  }
  case HttpForm_Asctime:
  default:
    if (text[7] != ' ' || text[10] != ' ' || text[19] != ' ' || text[13] != ':' || text[16] != ':')
      return Error_DateParse;
    mon = readMonth(text + 4);
    mday = readTwoDigits(text + 8, true);
    hour = readTwoDigits(text + 11);
    min = readTwoDigits(text + 14);
    sec = readTwoDigits(text + 17);
    year = read4Digit(text + 20);
    break;
  }
  // One test catches a failed read of any field, and tm is written only beyond it. The weekday is
  // taken from the text and not compared with the date.
  if (mday < 0 || mon < 0 || year < 0 || hour < 0 || min < 0 || sec < 0) return Error_DateParse;

  tm->sec = sec;
  tm->min = min;
  tm->hour = hour;
  tm->mday = mday;
  tm->mon = mon;
  tm->year = year - 1900;
  tm->wday = wday;
  tm->yday = 0;
  tm->isdst = 0;
  *zoneText = zone;
  return 0;
}

// Copies up to max characters of the zone that lie inside the text, then a NUL.
void copyZone(char *zone, const char *zoneText, const char *textEnd, int max) {
  // zone must have room for max + 1 bytes. With no zone text, as for asctime, the loop is skipped
  // and the result is the empty string.
  int n = 0;
  if (zoneText != nullptr)
    while (n < max && zoneText + n < textEnd) {
      zone[n] = zoneText[n];
      n++;
    }
  zone[n] = '\0';
}

} // namespace

unsigned Pal_strftime(char *buf, unsigned size, const char *format, const Pal_tm *tm) {
  if (buf == nullptr || format == nullptr || tm == nullptr || size <= 2) return 0;
  // The last byte is held back for the NUL, so a size of 6 just fits 09:30.
  TextOut out = {buf, buf + size - 1, false};
  formatInto(&out, format, tm, 0);
  if (out.exhausted) {
    buf[0] = '\0';
    return 0;
  }
  *out.cur = '\0';
  return (unsigned)(out.cur - buf) + 1;
}

void Time_formatSimpleDate(const Pal_tm *tm, char *out) {
  if (out == nullptr) return;
  // Cleared here because Pal_strftime writes nothing when tm is null.
  out[0] = '\0';
  // The current locale's name as the table spells it; null without a core.
  const char *name = Pal_getLocale();
  const char *format = "%d/%m/%Y %H:%M:%S";
  if (name != nullptr) {
    // Six characters take in the NUL, so the whole name must match. Exact case will do because the
    // name comes from the table.
    if (same(name, "ja-JP", 6) || same(name, "ko-KR", 6) || same(name, "zh-CN", 6) ||
        same(name, "zh-TW", 6))
      format = "%Y-%m-%d %H:%M:%S";
    else if (same(name, "en-US", 6))
      format = "%m/%d/%Y %H:%M:%S";
  }
  // The usual 19 characters and the NUL fill the buffer exactly; a wider field, such as a
  // five-digit year, leaves out empty.
  Pal_strftime(out, TIME_SIMPLE_DATE_SIZE, format, tm);
}

int Time_formatHttpDate(const Pal_tm *tm, char *out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  if (tm == nullptr) return 0;
  Fields f = clampedFields(tm);
  // Clamped fields and names cut to 3 letters keep the text at 29 characters at most, which with
  // the NUL fills the 30 bytes.
  TextOut o = {out, out + TIME_HTTP_DATE_SIZE - 1, false};
  putText(&o, Time_getWeekday(f.wday), 3);
  putText(&o, ", ");
  putNumber(&o, f.mday, 2, '0');
  putChar(&o, ' ');
  putText(&o, Time_getMonthShort(f.mon), 3);
  putChar(&o, ' ');
  putNumber(&o, f.year, 4, '0');
  putChar(&o, ' ');
  putTime(&o, f, true);
  putText(&o, " GMT");
  *o.cur = '\0';
  out[TIME_HTTP_DATE_SIZE - 1] = '\0';
  return (int)(o.cur - out);
}

uint16_t *Time_formatMsDate(const Pal_tm *tm, unsigned type) {
  // The longest text, "Wednesday, 30 September 2026", is 28 characters.
  char text[48];
  TextOut o = {text, text + sizeof text - 1, false};
  // A null tm skips the formatting, and the caller still gets an empty string to free.
  if (tm != nullptr) {
    Fields f = clampedFields(tm);
    const char *month = Time_getMonth(f.mon);
    const char *monthShort = Time_getMonthShort(f.mon);
    switch (type) {
    case 2:
      putNumber(&o, f.mday, 2, ' ');
      putChar(&o, ' ');
      putText(&o, month);
      putText(&o, ", ");
      putNumber(&o, f.year, 4, ' ');
      break;
    case 1: // the weekday, then as type 3
      putText(&o, Time_getWeekday(f.wday));
      putText(&o, ", ");
      [[fallthrough]];
    case 3:
      putNumber(&o, f.mday, 2, '0');
      putChar(&o, ' ');
      putText(&o, month);
      putChar(&o, ' ');
      putNumber(&o, f.year, 4, ' ');
      break;
    case 4:
      putNumber(&o, f.mday, 2, ' ');
      putChar(&o, '-');
      putText(&o, monthShort);
      putChar(&o, '-');
      putNumber(&o, f.year % 100, 2, '0');
      break;
    case 5:
      putText(&o, month);
      putChar(&o, ' ');
      putNumber(&o, f.year % 100, 2, '0');
      break;
    case 6:
      putText(&o, monthShort);
      putChar(&o, '-');
      putNumber(&o, f.year % 100, 2, '0');
      break;
    case 7:
    case 8:
      putNumericDate(&o, f);
      putChar(&o, ' ');
      putTime(&o, f, type == 8);
      break;
    case 9:
    case 10:
      putTime(&o, f, type == 10);
      break;
    case 11:
      // Hours 0 and 12 both show as 12, and 13 as a space and 1; the suffix tells morning from
      // afternoon.
      putNumber(&o, f.hour % 12 == 0 ? 12 : f.hour % 12, 2, ' ');
      putChar(&o, ':');
      putNumber(&o, f.min, 2, '0');
      putText(&o, f.hour < 12 ? " AM" : " PM");
      break;
    default:
      putNumericDate(&o, f);
      break;
    }
  }
  size_t n = (size_t)(o.cur - text);
  uint16_t *result = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (result == nullptr) return nullptr;
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char is
  // signed, so each gives one unit of the same value.
  for (size_t i = 0; i < n; i++) result[i] = (unsigned char)text[i];
  result[n] = 0;
  return result;
}

// Parses the HTTP forms and copies the zone: 3 characters for HTTP; for RFC
// 2822, 5 when it starts with a sign and else 4; never past the text.
static int parseDateWithZone(const char *text, int length, Pal_tm *tm, char *zone, bool rfc2822) {
  // Parsing into a local leaves the caller's tm unchanged on failure and lets tm be null.
  Pal_tm parsed;
  const char *zoneText = nullptr;
  int err = parseHttpForms(text, length, &parsed, &zoneText);
  if (err != 0) return err;
  if (tm != nullptr) *tm = parsed;
  if (zone != nullptr) {
    int max = 3;
    // Both forms with a zone were checked to hold three zone characters, so looking at the first
    // stays inside the text. A numeric zone such as +0100 needs 5.
    if (rfc2822) max = zoneText != nullptr && (*zoneText == '+' || *zoneText == '-') ? 5 : 4;
    copyZone(zone, zoneText, text + length, max);
  }
  return 0;
}

int Time_parseHttpDate(const char *text, int length, Pal_tm *tm, char *zone) {
  return parseDateWithZone(text, length, tm, zone, false);
}

int Time_parseRfc2822Date(const char *text, int length, Pal_tm *tm, char *zone) {
  return parseDateWithZone(text, length, tm, zone, true);
}

int Time_parseISO8601Date(const char *text, int length, Pal_tm *tm, char *zone) {
  if (text == nullptr || length < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':')
    return Error_DateParse;
  int year = read4Digit(text);
  int month = readTwoDigits(text + 5, true);
  int mday = readTwoDigits(text + 8, true);
  int hour = readTwoDigits(text + 11);
  int min = readTwoDigits(text + 14);
  int sec = readTwoDigits(text + 17);
  // The month must be at least 1 because mon counts from 0: month 12 is stored as 11, and the year
  // 2026 as 126.
  if (year < 0 || month <= 0 || mday < 0 || hour < 0 || min < 0 || sec < 0) return Error_DateParse;
  if (tm != nullptr) {
    tm->sec = sec;
    tm->min = min;
    tm->hour = hour;
    tm->mday = mday;
    tm->mon = month - 1;
    tm->year = year - 1900;
    // Neither the weekday nor the day of the year is worked out, so 0 here does not mean Sunday.
    tm->wday = 0;
    tm->yday = 0;
    tm->isdst = 0;
  }
  if (zone != nullptr) zone[0] = '\0';
  return 0;
}
