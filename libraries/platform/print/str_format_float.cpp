// Floating-point conversions of the formatted printer: a digit generator in
// the manner of ecvt/fcvt and the scientific, fixed and general layouts.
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

int str_cvt(double value, int N, int mode, char *digits, int *decimalExponent, int *negative) {
  *negative = value < -2.220446049250313e-16;
  double whole = 0;
  double fraction = Pal_modf(Pal_fabs(value), &whole);
  int d = 0, p = 0;

  if (whole != 0) {
    int r = kMaxDigits;
    while (whole != 0 && r > 0) {
      double w;
      double f = Pal_modf(whole / 10, &w);
      whole = w;
      int digit = (int)((f + 0.03) * 10);
      digits[--r] = (char)('0' + (digit > 9 ? 9 : digit));
      d++;
    }
    p = kMaxDigits - r;
    memmove(digits, digits + r, (size_t)p);
  } else if (fraction != 0) {
    while (fraction * 10 < 1) {
      fraction *= 10;
      d--;
    }
  }

  if (N > kMaxRequest) N = kMaxRequest;
  int rp = mode == StrCvt_Scientific ? N : N + d;
  if (rp < 0) {
    digits[0] = 0;
    *decimalExponent = d;
    return 0;
  }
  while (p <= rp && p < kMaxDigits) {
    double ip;
    fraction = Pal_modf(fraction * 10, &ip);
    int digit = (int)ip;
    digits[p++] = (char)('0' + (digit > 9 ? 9 : digit));
  }
  if (rp < p) {
    digits[rp] = (char)(digits[rp] + 5);
    int i = rp;
    while (digits[i] > '9') {
      digits[i] = '0';
      if (i == 0) {
        // Carry out of the first digit: 99.. becomes 100..
        digits[0] = '1';
        d++;
        if (mode == StrCvt_Fixed) {
          if (p < kMaxDigits) digits[p++] = '0';
          rp++;
        }
        break;
      }
      digits[--i]++;
    }
  }
  int len = rp < p ? rp : p;
  digits[len] = 0;
  *decimalExponent = d;
  return len;
}

int str_format_float(char *out, double value, char conversion, int precision, int alternate, int *negative) {
  if (value != value || value - value != 0) return putNonFinite(out, value, conversion, negative);
  char digits[STR_CVT_BUFFER];
  int d = 0;
  char *o = out;
  int P = precision < 0 ? 6 : precision;

  if (conversion == 'f' || conversion == 'F') {
    int n = str_cvt(value, P, StrCvt_Fixed, digits, &d, negative);
    if (d <= 0) {
      *o++ = '0';
      if (P > 0 || alternate) *o++ = '.';
      int z = -d < P ? -d : P;
      if (P > 0) {
        memset(o, '0', (size_t)z);
        o += z;
      }
      memcpy(o, digits, (size_t)n);
      o += n;
    } else {
      int head = d < n ? d : n;
      memcpy(o, digits, (size_t)head);
      o += head;
      if (P > 0 || alternate) *o++ = '.';
      memcpy(o, digits + head, (size_t)(n - head));
      o += n - head;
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
