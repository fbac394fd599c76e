/*
 * Turns a cell value and its number format into UTF-16 text, working from 15 significant decimal
 * digits. A request first has its bounds and special values settled, then numbers are routed by
 * format index to the general, decimal, scientific, fraction or date forms, or to guessFormat for
 * custom codes. Texts are built in a byte buffer and widened into a new allocation; shared strings
 * are handed out without a copy. A small cache spares formatting of cells whose format and value
 * class were seen before, and helpers pick a code's section, its colour and a matching style rule.
 */
#include "libraries/excel/numfmt/number_format.h"

#include "libraries/excel/numfmt/numfmt_internal.h"

#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace NumFmt {

namespace {

// Windows code page 1252 at 0x80-0x9F.
const uint16_t msExtension[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                  0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

// NaN is unequal to itself, and infinity minus itself is NaN, so both fail the test.
int isFinite(double v) { return v == v && v - v == 0; }

// 15 significant digits of |v| and its decimal exponent; the digits buffer
// has room for a carry digit.
struct Digits {
  // The value is d[0].d[1]d[2]... times ten to the exponent: 1234.5 is held as "123450000000000"
  // with exponent 3.
  char d[17];
  int exponent;
};

// Printing with 14 decimals in scientific form gives exactly 15 digits, already rounded. The sign
// is lost here, and callers add it from the value.
void getSignificantDigits(double v, Digits *g) {
  char buf[40];
  usnprintfchar(buf, sizeof buf, "%.14e", Pal_fabs(v));
  int n = 0;
  const char *p = buf;
  for (; *p != 0 && *p != 'e' && n < 15; p++)
    if (*p >= '0' && *p <= '9') g->d[n++] = *p;
  while (n < 15) g->d[n++] = '0';
  g->d[15] = g->d[16] = 0;
  while (*p != 0 && *p != 'e') p++;
  g->exponent = *p == 'e' ? (int)Pal_atol(p + 1) : 0;
  if (g->exponent < -400 || g->exponent > 400) g->exponent = 0;
  int zero = 1;
  for (int i = 0; i < 15; i++) zero &= g->d[i] == '0';
  // Zero gets exponent 0, so it is laid out as a single digit before the point.
  if (zero) g->exponent = 0;
}

// Adds one at digit position last (carrying leftwards); a carry out of the
// first digit puts '1' in front and raises the exponent.
void roundSignificantDigitsString(Digits *g, int last) {
  // last may be -1, when the digit rounded away is the first one: the loop is skipped and the
  // leading '1' is all that counts. That is how 0.6 with no decimals becomes 1.
  int i = last;
  for (; i >= 0; i--) {
    if (g->d[i] == '9') {
      g->d[i] = '0';
    } else {
      g->d[i]++;
      return;
    }
  }
  // Moves 14 digits and drops the fifteenth, so the string keeps its length: 9.96 rounded to one
  // decimal turns from 996 into 1006 with exponent 1, shown as 10.0.
  memmove(g->d + 1, g->d, 14);
  g->d[0] = '1';
  g->exponent++;
}

// Positions outside the 15 digits read as '0': those before give the zeros after the point of a
// small number, those behind pad a large one.
char digitAt(const Digits *g, int i) { return i >= 0 && i < 15 ? g->d[i] : '0'; }

} // namespace

// Flag 1: a sign for negatives; flag 2: the decimals show 15 significant digits.
void toDecimal(Text *out, double v, int decimals, int flags) {
  out->clear();
  Digits g;
  getSignificantDigits(v, &g);
  // The first digit has weight 10^exponent, so 14 - exponent decimals reach exactly the fifteenth
  // digit; from exponent 15 on there are none left to show.
  if (flags & 2) decimals = g.exponent >= 15 ? 0 : 14 - g.exponent;
  if (decimals < 0) decimals = 0;
  if (decimals > out->size) decimals = out->size; // never more than can show
  // Index of the first digit that is not shown. When it is negative, the value is below a tenth of
  // the last shown unit and cannot round up.
  int at = g.exponent + decimals + 1;
  if (at >= 0 && at <= 14 && g.d[at] >= '5') roundSignificantDigitsString(&g, at - 1);
  if ((flags & 1) && v < 0) out->put('-');
  if (g.exponent < 0) {
    out->put('0');
  } else {
    for (int i = 0; i <= g.exponent && out->len < out->size - 1; i++) out->put(digitAt(&g, i));
  }
  if (decimals > 0) {
    out->put('.');
    for (int k = 1; k <= decimals && out->len < out->size - 1; k++) out->put(digitAt(&g, g.exponent + k));
  }
}

// Writes the number with an exponent that is a multiple of group: 1 for the usual form, 3 for
// steps of thousands. exponentDigits is the least number of digits, without the sign.
void toScientific(Text *out, double v, int group, int decimals, int exponentDigits) {
  out->clear();
  Digits g;
  getSignificantDigits(v, &g);
  int e = g.exponent;
  // c is the number of digits before the point, from 1 to group. For 12345 and group 3, e = 4
  // gives c = 2 and an exponent of 3, so 12.3E+3. The second formula keeps c positive for negative
  // exponents: e = -4 gives c = 3 and an exponent of -6.
  int c = e >= 0 ? e % group + 1 : (group + e % group) % group + 1;
  int shown = e - c + 1;
  int at = c + decimals;
  if (at >= 0 && at <= 14 && g.d[at] >= '5') {
    int before = g.exponent;
    roundSignificantDigitsString(&g, at - 1);
    // A carry adds a digit before the point, and one too many moves on to the next exponent:
    // 999.96 with one decimal and group 3 becomes 1.0E+3 rather than 1000.0E+0.
    if (g.exponent != before && ++c > group) {
      c = 1;
      shown += group;
    }
  }
  if (v < 0) out->put('-');
  for (int i = 0; i < c; i++) out->put(digitAt(&g, i));
  out->put('.');
  for (int k = 0; k < decimals; k++) out->put(digitAt(&g, c + k));
  char exponent[48];
  usnprintfchar(exponent, sizeof exponent, "E%+0*d", exponentDigits + 1, shown);
  out->puts(exponent);
}

void removeTrailingZeros(Text *t) {
  // Without a point the zeros are part of the whole number, and cutting them would turn 100 into
  // 1.
  if (strchr(t->p, '.') == nullptr) return;
  while (t->len > 0 && t->p[t->len - 1] == '0') t->p[--t->len] = 0;
  if (t->len > 0 && t->p[t->len - 1] == '.') t->p[--t->len] = 0;
}

// Removes the zeros just before the 'E', and a point left bare: 1.500E+03 becomes 1.5E+03 and
// 1.000E+05 becomes 1E+05.
void removeZerosFromExpNumber(Text *t) {
  char *e = strchr(t->p, 'E');
  if (e == nullptr) return;
  char *end = e;
  while (end > t->p && end[-1] == '0') end--;
  if (end > t->p && end[-1] == '.') end--;
  size_t tail = strlen(e);
  // The regions may overlap, and the extra byte carries the terminator along.
  memmove(end, e, tail + 1);
  t->len = (int)strlen(t->p);
}

void scientificStripped(Text *t, double v, int decimals) {
  toScientific(t, v, 1, decimals, 2);
  removeZerosFromExpNumber(t);
}

void decimalStripped(Text *t, double v, int decimals) {
  toDecimal(t, v, decimals, 1);
  removeTrailingZeros(t);
}

void fillHashes(Text *t, int n) {
  t->clear();
  for (int i = 0; i < n; i++) t->put('#');
}

// A whole number of at most 15 digits as its digits (and sign), as the
// decimal forms below write it; false for any other value, or a text too
// small to hold what they write on the way.
bool wholeDigits(Text *t, double v) {
  double a = Pal_fabs(v);
  if (!(a >= 1 && a < 1e15) || t->size < 32) return false;
  auto whole = (int64_t)a;
  if ((double)whole != a) return false;
  // The bound of 1e15 guarantees at most 15 digits, produced from the last to the first and then
  // written in reverse.
  char digits[16];
  int n = 0;
  for (; whole > 0; whole /= 10) digits[n++] = (char)('0' + whole % 10);
  t->clear();
  if (v < 0) t->put('-');
  while (n > 0) t->put(digits[--n]);
  return true;
}

// Writes a value in the general format, as precisely as the width allows. width counts 1/256ths of
// a character; 0 or less means no column limit. Decimal form is tried first, then scientific with
// fewer and fewer decimals, and hashes are the last resort.
void applyGeneralFormat(Text *t, double v, int width) {
  t->clear();
  double a = Pal_fabs(v);
  if (a < ZeroThreshold) {
    t->put('0');
    return;
  }
  int neg = v < -ZeroThreshold;
  // Whole numbers (most cells of most sheets) need no digit string: what
  // the decimal forms give them when they fit.
  if (wholeDigits(t, v) && (width <= 0 || t->len <= (width / 256 > (neg ? 12 : 11) ? (neg ? 12 : 11) : width / 256)))
    return;
  if (width <= 0) {
    if (a > 1e-15 && a < 1e21) {
      toDecimal(t, v, 0, 3);
      removeTrailingZeros(t);
      // Up to 19 characters besides the sign stay decimal, so 1e18 is written out in full while
      // 1e19 becomes 1E+19.
      if (t->len - neg < 20) return;
    }
    toScientific(t, v, 1, 14, 2);
    removeZerosFromExpNumber(t);
    return;
  }
  int n = width / 256;
  // However wide the column, at most 11 characters are used, plus one for a minus sign.
  if (n > (neg ? 12 : 11)) n = neg ? 12 : 11;
  if (a > 1e-9 && a < 1) {
    decimalStripped(t, v, 9);
    if (t->len > n) {
      int lead = 0;
      while (lead < t->len && (t->p[lead] == '0' || t->p[lead] == '.' || t->p[lead] == '-')) lead++;
      // With a significant digit inside the width, decimals are cut to fit. 0.123456789 in 8
      // characters has two leading characters and room for 8 - 0 - 2 = 6 decimals, giving
      // 0.123457. If only zeros would be visible, the scientific form takes over.
      if (lead < n) {
        int d = n - neg - 2;
        decimalStripped(t, v, d > 0 ? d : 0);
      } else {
        scientificStripped(t, v, 5);
      }
    }
  } else if (a >= 1 && a < 1e21) {
    decimalStripped(t, v, 9);
    if (t->len > n) {
      const char *point = strchr(t->p, '.');
      int c = point != nullptr ? (int)(point - t->p) : t->len;
      // c counts everything before the point, the sign included. 1234.5678 in 7 characters leaves
      // 7 - 4 - 1 = 2 decimals: 1234.57.
      decimalStripped(t, v, c < n ? n - c - 1 : 0);
    }
  } else {
    scientificStripped(t, v, 5);
  }
  if (t->len <= n) return;
  int k = n - neg;
  // Besides its decimals, a scientific text needs a digit, the point and four characters of
  // exponent, so six are taken off: 8 characters allow two decimals, as in 1.23E+11. With room for
  // five, no decimals are used, as the bare point is stripped. Less room makes k negative and
  // leads to the hashes.
  k = k == 5 ? 0 : k - 6;
  // Three-digit exponents take one more character than reckoned, so decimals are given up until
  // the text fits.
  for (; k >= 0; k--) {
    scientificStripped(t, v, k);
    if (t->len <= n) return;
  }
  fillHashes(t, n);
}

// Approximates the fraction by continued fractions, keeping the denominator below limit: 10 for
// one digit, 100 for two.
void printFractionFormat(Text *t, double v, int limit) {
  t->clear();
  char buf[64];
  double whole = 0;
  double x = Pal_fabs(Pal_modf(v, &whole));
  double tol = 1.0 / (limit + 1);
  // A fraction too close to 0 or 1 for such a denominator is rounded to a whole number. This also
  // keeps 1 / x below about limit + 1, so the conversion to 16 bits loses nothing.
  if (x - tol < Epsilon || 1 - x - tol < Epsilon || !(x - tol > Epsilon)) {
    usnprintfchar(buf, sizeof buf, "%.0f", v);
    t->puts(buf);
    return;
  }
  int num = 0, den = 1;
  double inv = 1 / x;
  int a = (int)(uint16_t)Pal_floor(inv);
  if (a < limit) {
    int prevNum = 0, prevDen = 1; // the convergent before (0/1)
    num = 1;
    den = a;
    double r = inv - a;
    // Each round adds a term to the continued fraction. 2.75 with limit 10 has x = 0.75, so 1/1
    // comes first with r = 0.333; then q = 3 gives 3 * 1 + 0 over 3 * 1 + 1, or 3/4, and r falls
    // to about 0.
    while (r - tol > Epsilon && r > 0) {
      double next = 1 / r;
      int q = (int)(uint16_t)Pal_floor(next);
      int64_t nd = (int64_t)q * den + prevDen;
      // The next denominator would be too long, so the last fraction that fits is kept. The 64-bit
      // product prevents overflow before this test.
      if (nd >= limit) break;
      int nn = q * num + prevNum;
      prevNum = num;
      prevDen = den;
      num = nn;
      den = (int)nd;
      r = next - q;
    }
  }
  if (num == 0) {
    usnprintfchar(buf, sizeof buf, "%.0f", v);
  } else if (Pal_fabs(v) - 1 > Epsilon) {
    usnprintfchar(buf, sizeof buf, "%.0f %2d/%d", whole, num, den);
  } else if (v >= Epsilon) {
    usnprintfchar(buf, sizeof buf, " %2d/%d", num, den);
  } else {
    usnprintfchar(buf, sizeof buf, " - %2d/%d", num, den);
  }
  t->puts(buf);
}

int localeIs(const char *locale, const char *name) {
  return locale != nullptr && Ustring_strcasecmp(locale, name) == 0;
}

// Works in place. Values from 0x80 to 0x9F are control codes in Unicode, so they are read as code
// page 1252 bytes instead; in Japanese a backslash becomes the yen sign. Running it again over the
// same text changes nothing more.
void replaceFakeUnicode(uint16_t *s, const char *locale) {
  if (s == nullptr) return;
  int japanese = localeIs(locale, "ja-jp");
  for (; *s != 0; s++) {
    if (japanese && *s == '\\')
      *s = 0xA5;
    else if (*s >= 0x80 && *s <= 0x9F)
      *s = msExtension[*s - 0x80];
  }
}

// Widens byte by byte (ISO-8859-1), at most limit characters.
uint16_t *toUnicode(const char *s, int limit) {
  int n = (int)strlen(s);
  if (limit > 0 && n > limit) n = limit;
  auto *out = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  for (int i = 0; i < n; i++) out[i] = (uint8_t)s[i];
  out[n] = 0;
  return out;
}

int give(DataFormatResult *result, const char *text, int limit) {
  result->text = toUnicode(text, limit);
  return result->text == nullptr ? 1 : 0;
}

// Gives a value its form without a format code: general for numbers, fixed words for booleans and
// the text itself for errors and strings. It also catches kinds that have no form of their own.
int cnvUnicode(const DataFormatRequest *rq, DataFormatResult *result, Text *work) {
  int limit = rq->bufferSize;
  switch (rq->kind) {
  case DataFormat_Bool:
    return give(result, *(const int32_t *)rq->value ? "TRUE" : "FALSE", limit);
  case DataFormat_Int:
    // A width of -1 asks for the whole integer, without shortening to a column.
    if (rq->columnWidth == -1) {
      char buf[16];
      usnprintfchar(buf, sizeof buf, "%d", *(const int32_t *)rq->value);
      return give(result, buf, limit);
    }
    applyGeneralFormat(work, (double)*(const int32_t *)rq->value, rq->columnWidth);
    return give(result, work->p, limit);
  case DataFormat_Number: {
    char small[32];
    Text t = {small, work->size < 32 ? work->size : 32, 0};
    applyGeneralFormat(&t, *(const double *)rq->value, rq->columnWidth);
    return give(result, small, limit);
  }
  case DataFormat_Error:
    return give(result, (const char *)rq->value, limit);
  case DataFormat_String: {
    const auto *s = (const CompactTable_SharedString *)rq->value;
    // The text and its formatting runs still belong to the shared string. They are not copied or
    // cut to the limit, and must not be freed through the result.
    result->text = s->text;
    result->words[0] = s->runCount;
    result->words[1] = (uintptr_t)s->runs;
    replaceFakeUnicode(s->text, rq->locale);
    return 0;
  }
  case DataFormat_Array:
    return give(result, "array type", limit);
  default:
    return give(result, "unsupport", limit);
  }
}

uint16_t *copyUnits(const uint16_t *s, int len, int limit) {
  if (limit > 0 && len > limit) len = limit;
  auto *out = (uint16_t *)Pal_Mem_malloc(((size_t)len + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  memcpy(out, s, (size_t)len * sizeof(uint16_t));
  out[len] = 0;
  return out;
}

int giveHashes(DataFormatResult *result, int width, int limit) {
  // One hash per full character of width, at least one, and no more than the limit. A width of 600
  // gives two.
  int n = width > 0 ? width / 256 : 1;
  if (n < 1) n = 1;
  if (n > (limit > 1 ? limit : 1)) n = limit > 1 ? limit : 1;
  auto *out = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(uint16_t));
  if (out == nullptr) return 1;
  for (int i = 0; i < n; i++) out[i] = '#';
  out[n] = 0;
  result->text = out;
  return 0;
}

} // namespace NumFmt

using namespace NumFmt;

namespace {

const char16_t Code39[] = u"#,##0.00_);(#,##0.00)";
const char16_t Code39Japanese[] = u"#,##0.00;-#,##0.00";
const char16_t Code40[] = u"#,##0.00_);[Red](#,##0.00)";
const char16_t Code40Japanese[] = u"#,##0.00;[Red]-#,##0.00";

int formatNumber(const DataFormatRequest *rq, DataFormatResult *result, Text *work, double v) {
  int limit = rq->bufferSize;
  int japanese = localeIs(rq->locale, "ja-jp");
  switch (rq->formatIndex) {
  case 0:
  case 49:
    return cnvUnicode(rq, result, work);
  case 9:
  case 10:
    // Scaled by 100 before rounding, so the decimals refer to the percentage that is shown: 0.125
    // becomes 13% or 12.50%.
    toDecimal(work, v * 100, rq->formatIndex == 9 ? 0 : 2, 1);
    work->put('%');
    return give(result, work->p, limit);
  case 11:
    toScientific(work, v, 1, 2, 2);
    return give(result, work->p, limit);
  case 12:
  case 13:
    printFractionFormat(work, v, rq->formatIndex == 12 ? 10 : 100);
    return give(result, work->p, limit);
  case 14:
    return parseLocaleDependentFormat(rq, result, v, "Quarel_excelLocaleDateShort");
  case 22:
    return parseLocaleDependentFormat(rq, result, v, "Quarel_excelLocaleDateAndTime");
  case 39:
  case 40: {
    // The Japanese codes mark negatives with a minus sign where the others use parentheses.
    const char16_t *code = rq->formatIndex == 39 ? (japanese ? Code39Japanese : Code39)
                                                 : (japanese ? Code40Japanese : Code40);
    return guessFormat((const uint16_t *)code, v, rq->displayFlags, result, rq->context, rq->columnWidth, rq->locale, rq->bufferSize);
  }
  case 48: {
    toScientific(work, v, 3, 1, 1);
    check1000SeparatorFormat(rq->formatCode, work->p, work->size, nullptr);
    return give(result, work->p, limit);
  }
  default:
    // The locale's year-and-month forms (55 to 58) give way to a code the
    // file defines under their index; the other fixed forms never do.
    if (isFixedDateIndex(rq->formatIndex) &&
        !(rq->formatIndex >= 55 && rq->formatIndex <= 58 && rq->formatCode != nullptr && rq->formatCode[0] != 0))
      return formatFixedDate(rq, result, v);
    if (rq->formatCode != nullptr)
      return guessFormat(rq->formatCode, v, rq->displayFlags, result, rq->context, rq->columnWidth, rq->locale,
                         rq->bufferSize);
    return cnvUnicode(rq, result, work);
  }
}

} // namespace

// Entry point for one cell. Returns 16 for an unusable request and 1 when memory runs out. An
// empty cell succeeds with a null text, so callers must expect that.
int CompactTable_decodeXLSDataFormat(const DataFormatRequest *rq, DataFormatResult *result) {
  if (result != nullptr) memset(result, 0, sizeof *result);
  if (rq == nullptr || result == nullptr || (rq->value == nullptr && rq->kind != DataFormat_Empty &&
                                             rq->kind != DataFormat_Nothing))
    return 16;
  if (rq->kind == DataFormat_Empty || rq->kind == DataFormat_Nothing) return 0;
  // A buffer below two characters (one and its terminator) works as two.
  DataFormatRequest bounded;
  if (rq->bufferSize < 2) {
    // The request is copied before its bound is raised, as the caller's own is const.
    bounded = *rq;
    bounded.bufferSize = 2;
    rq = &bounded;
  }
  // The working text of a cell's usual bound takes no allocation.
  int size = rq->bufferSize;
  char local[256];
  char *buffer = size <= (int)sizeof local ? local : (char *)Pal_Mem_malloc((size_t)size);
  if (buffer == nullptr) return 1;
  Text work = {buffer, size, 0};
  work.clear();
  int err = 0;
  if (rq->kind != DataFormat_Int && rq->kind != DataFormat_Number) {
    err = cnvUnicode(rq, result, &work);
  } else {
    double v = rq->kind == DataFormat_Int ? (double)*(const int32_t *)rq->value : *(const double *)rq->value;
    if (!isFinite(v))
      err = give(result, "#NUM!", rq->bufferSize);
    else if (!(rq->displayFlags & 1) && Pal_fabs(v) < ZeroThreshold)
      err = give(result, " ", rq->bufferSize);
    else
      err = formatNumber(rq, result, &work, v);
  }
  if (buffer != local) Pal_Mem_free(buffer);
  // After a failure the result is emptied, so no half-made text gets out. Strings are exempt
  // because their text is borrowed and not ours to free.
  if (err != 0 && rq->kind != DataFormat_String) {
    Pal_Mem_free(result->text);
    memset(result, 0, sizeof *result);
  }
  return err;
}

// Sorts numbers into classes whose members a format without conditions treats alike, so one cell's
// outcome can stand for others. Returns -1 for anything that is not a number.
int CompactTable_numberTextClass(int32_t kind, const void *value, int32_t displayFlags) {
  if ((kind != DataFormat_Int && kind != DataFormat_Number) || value == nullptr) return -1;
  double v = kind == DataFormat_Int ? (double)*(const int32_t *)value : *(const double *)value;
  // The classes follow the tests the formatting makes of a value: not a
  // number, a zero shown blank, the section of its sign (a value between
  // -epsilon and 0 takes the negative section without a minus sign) and
  // whether a date or time shows it.
  int c = !isFinite(v)                                   ? 0
          : !(displayFlags & 1) && Pal_fabs(v) < ZeroThreshold ? 1
          : v > 0                                        ? (v < LastSerial + 1 ? 2 : 3)
          : v < -Epsilon                                 ? 4
          : v < -ZeroThreshold                           ? 5
          : v == 0                                       ? 6
                                                         : 7;
  // Integers have classes of their own, 8 to 15, apart from 0 to 7 for doubles: the integer 5
  // falls in class 10, the double 5.0 in class 2.
  return kind == DataFormat_Int ? c + 8 : c;
}

// Prepares the cache; CompactTable_NumberTexts_finish frees its table. The workbook is referenced
// and not copied, so it must outlive the cache.
int CompactTable_NumberTexts_start(CompactTable_NumberTexts *texts, const CompactTable_Workbook *wb) {
  memset(texts, 0, sizeof *texts);
  int32_t n = wb != nullptr ? wb->xfCount : 0;
  // Zeroed entries mean "not yet looked up", which is why kindOfXf numbers its answers from 1. At
  // least one byte is requested, so that a null result can only mean failure.
  texts->plainByXf = (uint8_t *)Pal_Mem_calloc(n > 0 ? (size_t)n : 1, 1);
  if (texts->plainByXf == nullptr) return Error_OutOfMemory;
  texts->workbook = wb;
  texts->xfCount = n;
  return 0;
}

void CompactTable_NumberTexts_finish(CompactTable_NumberTexts *texts) {
  if (texts == nullptr) return;
  Pal_Mem_free(texts->plainByXf);
  memset(texts, 0, sizeof *texts);
}

namespace {

uint16_t formatOfXf(const CompactTable_NumberTexts *texts, uint16_t xfIndex) {
  // An index outside the workbook's table falls back to format 0.
  return xfIndex < texts->xfCount ? texts->workbook->xfs[xfIndex].ifmt : 0;
}

// Whether a code picks a section by a condition ("[>100]"): its sections
// then follow the value, not only its sign.
bool hasCondition(const uint16_t *code) {
  for (const uint16_t *p = code; p != nullptr && *p != 0; p++)
    if (*p == '[' && (p[1] == '<' || p[1] == '>' || p[1] == '=')) return true;
  return false;
}

// 1 plain, 2 formatted alike by class, 3 formatted cell by cell.
uint8_t kindOfXf(CompactTable_NumberTexts *texts, uint16_t xfIndex) {
  uint8_t known = xfIndex < texts->xfCount ? texts->plainByXf[xfIndex] : 0;
  if (known != 0) return known;
  const uint16_t *code = CompactTable_Workbook_getFormatStringByIndex(texts->workbook, formatOfXf(texts, xfIndex));
  known = CompactTable_isPlainNumberFormat(code) ? 1 : hasCondition(code) ? 3 : 2;
  // Remembered per style record, so the code is examined once; an index outside the table is
  // examined on every call.
  if (xfIndex < texts->xfCount) texts->plainByXf[xfIndex] = known;
  return known;
}

} // namespace

int CompactTable_NumberTexts_isPlain(CompactTable_NumberTexts *texts, uint16_t xfIndex) {
  return kindOfXf(texts, xfIndex) == 1;
}

// Returns 1 when the colour is known without formatting the cell now, and 0 when it must be
// formatted. If valueClass is then 0 or more, the class is new and the outcome should be passed to
// CompactTable_NumberTexts_note; -1 means there is nothing to record.
int CompactTable_NumberTexts_later(CompactTable_NumberTexts *texts, uint16_t xfIndex, int32_t kind, const void *value,
                                   int32_t displayFlags, int *colour, int *valueClass) {
  *colour = 0;
  *valueClass = -1;
  uint8_t xfKind = kindOfXf(texts, xfIndex);
  if (xfKind == 1) return 1;
  if (xfKind == 3) return 0;
  int c = CompactTable_numberTextClass(kind, value, displayFlags);
  if (c < 0) return 0;
  uint16_t ifmt = formatOfXf(texts, xfIndex);
  auto is = [&](int32_t i) { return texts->seen[i].ifmt == ifmt && texts->seen[i].valueClass == c; };
  int32_t i = texts->last;
  // The entry that matched last is tried first, which saves the search through runs of similar
  // cells.
  if (!(i < texts->count && is(i)))
    for (i = 0; i < texts->count && !is(i);) i++;
  if (i == texts->count) {
    *valueClass = c;
    return 0;
  }
  texts->last = i;
  // A class whose first text was empty is formatted cell by cell.
  if (texts->seen[i].empty) return 0;
  *colour = texts->seen[i].colour;
  return 1;
}

void CompactTable_NumberTexts_note(CompactTable_NumberTexts *texts, uint16_t ifmt, int valueClass, int empty,
                                   int colour) {
  // When the table is full, new classes are not recorded, and their cells go on being formatted
  // one by one. Duplicates are not checked, so this relies on being called only after a miss.
  if (valueClass < 0 || texts->count >= (int32_t)(sizeof texts->seen / sizeof texts->seen[0])) return;
  texts->seen[texts->count++] = {ifmt, (int16_t)valueClass, (uint8_t)(empty != 0), (uint8_t)(colour != 0)};
}

// Sections run positive, negative, zero, text, numbered 0 to 3; booleans count as text. 4 stands
// for a value that selects none of them.
int CompactTable_getFmtSectionFromCellValue(const void *value, int kind) {
  if (kind == DataFormat_Bool || kind == DataFormat_String) return 3;
  if ((kind != DataFormat_Int && kind != DataFormat_Number) || value == nullptr) return 4;
  double v = kind == DataFormat_Int ? (double)*(const int32_t *)value : *(const double *)value;
  return v > 0 ? 0 : v < 0 ? 1 : 2;
}

// Moves the pointer just past the wanted section's separator: section 1 of "0;[Red]-0" starts at
// "[Red]-0". With too few sections it stays at the first. The text is not cut at the next ';', so
// readers must stop there themselves.
void CompactTable_getFormattingStringSection(const uint16_t **format, int section) {
  if (format == nullptr || *format == nullptr || **format == 0 || section == 0) return;
  const uint16_t *p = *format;
  for (int seen = 0; *p != 0; p++) {
    if (*p == ';' && ++seen == section) {
      *format = p + 1;
      return;
    }
  }
}

// Reads the colour from the first bracket of a section and returns whether there was one; colour
// may be null when only that answer is wanted.
int CompactTable_getFormatColor(const uint16_t *section, Edr_Style_Color *colour) {
  if (section == nullptr) return 0;
  const uint16_t *bracket = nullptr, *semi = nullptr;
  for (const uint16_t *p = section; *p != 0; p++) {
    if (*p == '[' && bracket == nullptr) bracket = p;
    if (*p == ';' && semi == nullptr) semi = p;
  }
  // A bracket behind the first ';' belongs to a later section and must not colour this one.
  if (bracket == nullptr || (semi != nullptr && semi < bracket)) return 0;
  int standard = -1;
  switch (bracket[1]) {
  case 'B':
    // Without this check, a text ending right after the B would be read past its terminator. The
    // third letter then tells Blue from Black.
    if (bracket[2] == 0) return 0;
    standard = bracket[3] == 'u' || bracket[3] == 'U' ? 2 : 1;
    break;
  case 'C': standard = 0; break;
  case 'G': standard = 6; break;
  case 'M': standard = 3; break;
  case 'R': standard = 12; break;
  case 'W': standard = 16; break;
  case 'Y': standard = 15; break;
  default: return 0;
  }
  if (colour != nullptr) Edr_Style_setStandardColor(colour, standard);
  return 1;
}

// Finds the first rule equal to the given one. If there is none, the index becomes the rule count,
// one past the last valid position; without a sheet, workbook or rules it is left untouched.
void CompactTable_locateStyleIndex(const CompactTable *sheet, const Edr_StyleRule *rule, uint16_t *index) {
  if (sheet == nullptr || index == nullptr || sheet->workbook == nullptr || sheet->workbook->cellRules == nullptr)
    return;
  const CompactTable_CellRules *rules = sheet->workbook->cellRules;
  for (uint16_t i = 0; i < rules->count; i++) {
    if (Edr_StyleRule_areRulesEqual(rules->rules[i], rule)) {
      *index = i;
      return;
    }
  }
  *index = rules->count;
}
