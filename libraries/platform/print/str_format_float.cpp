// Floating-point conversions of the formatted printer: a digit generator in
// the manner of ecvt/fcvt and the scientific, fixed and general layouts.
#include <stdint.h>
#include <string.h>

#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/print/str_format.h"

namespace {

constexpr int kMaxDigits = STR_CVT_BUFFER - 1;  // 309
constexpr int kMaxRequest = 307;

// Writes the exponent of the scientific forms: sign and at least two digits.
char *putExponent(char *p, int e) {
  if (e == 0) {
    memcpy(p, "+00", 3);
    return p + 3;
  }
  *p++ = e < 0 ? '-' : '+';
  unsigned m = e < 0 ? 0u - (unsigned)e : (unsigned)e;
  char tmp[8];
  int n = 0;
  while (m != 0) {
    tmp[n++] = (char)('0' + m % 10);
    m /= 10;
  }
  if (n == 1) *p++ = '0';
  while (n > 0) *p++ = tmp[--n];
  return p;
}

int putNonFinite(char *out, double value, char conversion, int *negative) {
  bool upper = conversion == 'E' || conversion == 'G';
  const char *t;
  if (value != value) {
    *negative = 0;
    t = upper ? "NAN" : "nan";
  } else {
    *negative = value < 0;
    t = upper ? "INF" : "inf";
  }
  memcpy(out, t, 4);
  return 3;
}

}  // namespace

namespace {

// An unsigned integer in base 10^9, least significant limb first, large
// enough for the exact value of any double times a power of 5 or 2: the
// longest expansion (a subnormal's) has 767 digits.
constexpr uint32_t kLimbBase = 1000000000u;
constexpr int kMaxLimbs = 90;
constexpr int kExactDigits = kMaxLimbs * 9;

struct Decimal {
  uint32_t limb[kMaxLimbs];
  int count;
};

void multiplySmall(Decimal *x, uint32_t factor) {
  uint64_t carry = 0;
  for (int i = 0; i < x->count; i++) {
    uint64_t t = (uint64_t)x->limb[i] * factor + carry;
    x->limb[i] = (uint32_t)(t % kLimbBase);
    carry = t / kLimbBase;
  }
  while (carry != 0 && x->count < kMaxLimbs) {
    x->limb[x->count++] = (uint32_t)(carry % kLimbBase);
    carry /= kLimbBase;
  }
}

// Writes the decimal digits of x (no leading zeros) into out; returns their
// number.
int decimalDigits(const Decimal *x, char *out) {
  int n = 0;
  char tmp[9];
  uint32_t top = x->limb[x->count - 1];
  int k = 0;
  do {
    tmp[k++] = (char)('0' + top % 10);
    top /= 10;
  } while (top != 0);
  while (k > 0) out[n++] = tmp[--k];
  for (int i = x->count - 2; i >= 0; i--) {
    uint32_t v = x->limb[i];
    for (int j = 8; j >= 0; j--) {
      out[n + j] = (char)('0' + v % 10);
      v /= 10;
    }
    n += 9;
  }
  return n;
}

// The exact decimal expansion of a finite, non-zero |value|: its digits
// (trailing zeros dropped) and the point's place, value = 0.d1d2... x 10^exp.
int exactDigits(double value, char *out, int *decimalExponent) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  int biased = (int)((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((1ULL << 52) - 1);
  int e;
  if (biased == 0) {
    e = -1074;
  } else {
    mantissa |= 1ULL << 52;
    e = biased - 1075;
  }
  while ((mantissa & 1) == 0) {  // fewer factors to multiply in
    mantissa >>= 1;
    e++;
  }
  Decimal x;
  x.count = 0;
  while (mantissa != 0) {
    x.limb[x.count++] = (uint32_t)(mantissa % kLimbBase);
    mantissa /= kLimbBase;
  }
  // value = mantissa x 2^e; for e < 0 it is mantissa x 5^-e / 10^-e.
  int twos = e > 0 ? e : 0, fives = e < 0 ? -e : 0;
  for (; twos >= 29; twos -= 29) multiplySmall(&x, 1u << 29);
  if (twos > 0) multiplySmall(&x, 1u << twos);
  for (; fives >= 13; fives -= 13) multiplySmall(&x, 1220703125u);  // 5^13
  uint32_t rest = 1;
  while (fives-- > 0) rest *= 5;
  multiplySmall(&x, rest);
  int n = decimalDigits(&x, out);
  *decimalExponent = n + (e < 0 ? e : 0);
  while (n > 1 && out[n - 1] == '0') n--;
  return n;
}

}  // namespace

int str_cvt(double value, int N, int mode, char *digits, int *decimalExponent, int *negative) {
  *negative = 0;
  if (N > kMaxRequest) N = kMaxRequest;
  if (N < 0) N = 0;
  if (value == 0) {  // N zeros (the layouts expect them), point after none
    int n = N < kMaxDigits ? N : kMaxDigits;
    memset(digits, '0', (size_t)n);
    digits[n] = 0;
    *decimalExponent = 0;
    return n;
  }
  char exact[kExactDigits];
  int d = 0;
  int count = exactDigits(value < 0 ? -value : value, exact, &d);

  int rp = mode == StrCvt_Scientific ? N : N + d;  // digits to keep
  if (rp < 0) {
    digits[0] = 0;
    *decimalExponent = d;
    *negative = value < -2.220446049250313e-16;
    return 0;
  }
  // Round half up on the exact expansion; a carry out of the first digit
  // makes it 1 and moves the point (one more digit in the fixed form).
  bool up = rp <= kMaxDigits && rp < count && exact[rp] >= '5';
  int len = rp < kMaxDigits ? rp : kMaxDigits;
  for (int i = 0; i < len; i++) digits[i] = i < count ? exact[i] : '0';
  if (up) {
    int i = rp - 1;
    while (i >= 0 && i < len && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      digits[i]++;
    } else {
      d++;
      if (len > 0) digits[0] = '1';
      if (mode == StrCvt_Fixed || len == 0) {
        if (len < kMaxDigits) digits[len] = '0';
        if (len == 0) digits[0] = '1';
        if (len < kMaxDigits) len++;
      }
    }
  }
  digits[len] = 0;
  *decimalExponent = d;
  // The sign shows with any non-zero digit, and on a zero result below -2^-52.
  *negative = value < -2.220446049250313e-16;
  for (int i = 0; i < len && !*negative; i++) {
    if (digits[i] != '0') *negative = value < 0;
  }
  return len;
}

int str_format_float(char *out, double value, char conversion, int precision, int alternate, int *negative) {
  if (value != value || value - value != 0) return putNonFinite(out, value, conversion, negative);
  char digits[STR_CVT_BUFFER];
  int d = 0;
  char *o = out;
  int P = precision < 0 ? 6 : precision;
  if (P > kMaxRequest) P = kMaxRequest;

  if (conversion == 'f' || conversion == 'F') {
    int n = str_cvt(value, P, StrCvt_Fixed, digits, &d, negative);
    int shown = 0;  // digits after the point so far
    if (d <= 0) {
      *o++ = '0';
      if (P > 0 || alternate) *o++ = '.';
      int z = -d < P ? -d : P;
      memset(o, '0', (size_t)z);
      o += z;
      memcpy(o, digits, (size_t)n);
      o += n;
      shown = z + n;
    } else {
      int head = d < n ? d : n;
      memcpy(o, digits, (size_t)head);
      o += head;
      if (P > 0 || alternate) *o++ = '.';
      memcpy(o, digits + head, (size_t)(n - head));
      o += n - head;
      shown = n - head;
    }
    // Digits the work buffer could not hold are zeros.
    if (shown < P) {
      memset(o, '0', (size_t)(P - shown));
      o += P - shown;
    }
    *o = 0;
    return (int)(o - out);
  }

  if (conversion == 'e' || conversion == 'E') {
    int n = str_cvt(value, P + 1 > kMaxRequest ? kMaxRequest : P + 1, StrCvt_Scientific, digits, &d, negative);
    *o++ = n > 0 ? digits[0] : '0';
    if (P > 0 || alternate) *o++ = '.';
    if (n > 1) {
      memcpy(o, digits + 1, (size_t)(n - 1));
      o += n - 1;
    }
    *o++ = conversion;
    o = putExponent(o, value == 0 ? 0 : d - 1);
    *o = 0;
    return (int)(o - out);
  }

  // g, G
  if (P == 0) P = 1;
  int n = str_cvt(value, P, StrCvt_Scientific, digits, &d, negative);
  if (n == 0) digits[n++] = '0';
  while (n > 1 && digits[n - 1] == '0' && n - 1 >= d) n--;
  if (d < -3 || d > n) {
    *o++ = digits[0];
    // The zeros kept above for the fixed form are trailing zeros here.
    while (n > 1 && digits[n - 1] == '0') n--;
    if (n > 1) {
      *o++ = '.';
      memcpy(o, digits + 1, (size_t)(n - 1));
      o += n - 1;
    } else if (alternate) {
      *o++ = '.';
    }
    *o++ = conversion == 'G' ? 'E' : 'e';
    o = putExponent(o, d - 1);
  } else {
    if (d <= 0) {
      if (digits[0] != '0') {
        *o++ = '0';
        *o++ = '.';
        memset(o, '0', (size_t)-d);
        o += -d;
      }
      memcpy(o, digits, (size_t)n);
      o += n;
    } else {
      memcpy(o, digits, (size_t)d);
      o += d;
      *o++ = '.';
      memcpy(o, digits + d, (size_t)(n - d));
      o += n - d;
    }
    if (o[-1] == '.' && !alternate) o--;
  }
  *o = 0;
  return (int)(o - out);
}
