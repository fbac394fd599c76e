// Number conversion of 8-bit text.
#include "libraries/platform/print/pal_number.h"

#include <stddef.h>

#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  // 99 lies above the largest base, 36, so a character that is no digit ends the digit loop of
  // Pal_strtoMagnitude.
  return 99;
}

// The decimal fraction common to Pal_strtod and Pal_atof: optional sign,
// digits, optional "." and digits. *p is left just past the last byte used.
double decimalFraction(const char **p) {
  const char *s = *p;
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  while (*s == '0') s++;
  // Digits are subtracted, so acc runs negative and the sign is turned at the end: "12.5" gives
  // acc -125 and scale 10, hence -12.5, returned as 12.5.
  double acc = 0, scale = 1;
  while (*s >= '0' && *s <= '9') acc = acc * 10 - (*s++ - '0');
  if (*s == '.') {
    s++;
    while (*s >= '0' && *s <= '9') {
      acc = acc * 10 - (*s++ - '0');
      scale *= 10;
    }
  }
  *p = s;
  double value = acc / scale;
  return negative ? value : -value;
}

double decimalNumber(const char **p) {
  double value = decimalFraction(p);
  // The exponent goes through the same reader as the mantissa, so it may carry a sign and a
  // fraction of its own; "2e3" becomes 2 times 10^3.
  if (**p == 'e' || **p == 'E') {
    (*p)++;
    double exponent = decimalFraction(p);
    value *= Pal_pow(10.0, exponent);
  }
  return value;
}

}  // namespace

int Pal_atoi(const char *text) {
  bool negative = *text == '-';
  if (negative) text++;
  uint32_t v = 0;
  while (*text >= '0' && *text <= '9') v = v * 10 + (uint32_t)(*text++ - '0');
  return (int)(negative ? 0u - v : v);
}

int Pal_atol(const char *text) { return Pal_strtol(text, nullptr, 10); }

uint64_t Pal_strtoMagnitude(const char *text, char **end, int base, uint64_t limit, int *negative,
                            int *overflow) {
  const char *s = text;
  *negative = 0;
  *overflow = 0;
  while (Pal_ctype(*s) & CType_Space) s++;
  if (*s == '-' || *s == '+') *negative = *s++ == '-';
  if ((base == 0 || base == 16) && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s += 2;
    base = 16;
  } else if (base == 0) {
    // The leading "0" is not skipped here: it counts as a digit, so a lone "0" still moves *end.
    // "017" is read as octal 15.
    base = *s == '0' ? 8 : 10;
  }
  uint64_t v = 0;
  const char *first = s;
  // A base outside 2..36 reads no digit, which leaves the value 0 and *end at text.
  if (base >= 2 && base <= 36) {
    for (int d; (d = digitValue(*s)) < base; s++) {
      // Digits after an overflow are still consumed, so that *end lands behind the whole number.
      if (*overflow) continue;
      // Tests before multiplying, so v never passes limit. With limit 2147483648, base 10 and v
      // 214748364, the digit 8 just fits, while 9 lowers the quotient to 214748363 and overflows.
      // The limit must not be below a digit's value.
      if (v > (limit - (uint64_t)d) / (uint64_t)base) {
        *overflow = 1;
        v = limit;
      } else {
        v = v * (uint64_t)base + (uint64_t)d;
      }
    }
  }
  // Without digits *end returns to the very start, before the white space, sign and prefix already
  // passed.
  if (end != nullptr) *end = (char *)(s == first ? text : s);
  return v;
}

int32_t Pal_strtol(const char *text, char **end, int base) {
  int negative = 0, overflow = 0;
  // The limit is the magnitude of INT32_MIN, one more than a positive result may have; the next
  // line clamps that case.
  uint64_t m = Pal_strtoMagnitude(text, end, base, 0x80000000u, &negative, &overflow);
  if (!negative && m > 0x7FFFFFFFu) return 0x7FFFFFFF;
  return negative ? (int32_t)(0u - (uint32_t)m) : (int32_t)m;
}

uint32_t Pal_strtoul(const char *text, char **end, int base) {
  int negative = 0, overflow = 0;
  uint64_t m = Pal_strtoMagnitude(text, end, base, 0xFFFFFFFFu, &negative, &overflow);
  // Overflow is decided before the sign, so "-99999999999" gives 0xFFFFFFFF, not a negated value.
  if (overflow) return 0xFFFFFFFFu;
  return negative ? 0u - (uint32_t)m : (uint32_t)m;
}

int64_t Pal_atoi64(const char *text) {
  if (text == nullptr) return 0;
  bool negative = *text == '-';
  if (negative) text++;
  // Accumulated as a negative value so that the most negative one is
  // reachable; unsigned arithmetic wraps where the text overflows.
  uint64_t acc = 0;
  while (*text >= '0' && *text <= '9') acc = acc * 10 - (uint64_t)(*text++ - '0');
  return negative ? (int64_t)acc : (int64_t)(0 - acc);
}

char *Pal_itoa(int value, char *buffer, int base) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (base < 2 || base > 36) base = 10;
  // Room for the 32 digits of base 2; the sign goes straight to buffer.
  char tmp[34];
  int n = 0;
  int v = value;
  do {
    int r = v % base;
    // v keeps its sign, so the most negative int is never negated. -255 in base 16 leaves
    // remainders -15 and -15, written as "-ff".
    tmp[n++] = kDigits[r < 0 ? -r : r];
    v /= base;
  } while (v != 0);
  char *p = buffer;
  if (value < 0) *p++ = '-';
  while (n > 0) *p++ = tmp[--n];
  *p = 0;
  return buffer;
}

double Pal_strtod(const char *text, char **end) {
  if (text == nullptr) {
    if (end != nullptr) *end = nullptr;
    return 0.0;
  }
  const char *p = text;
  double value = decimalNumber(&p);
  if (end != nullptr) *end = *p == 0 ? nullptr : (char *)p;
  return value;
}

double Pal_atof(const char *text) {
  if (text == nullptr) return 0.0;
  return decimalNumber(&text);
}
