// Number parsing of 16-bit text.
#include "libraries/strings/text/ustring_number.h"

#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

// Converts between 16-bit text and numbers. The strict validators share strictDigits, which
// reports both the value and the stopping point, while the lenient parsers run their own loops and
// simply stop at the first unit that does not fit. Both kinds test units below 127 before the
// class lookup, so full-width digits end a number.
inline bool isDigit(uint16_t u) { return u < 127 && (Pal_ctype(u) & CType_Digit) != 0; }
inline bool isSpace(uint16_t u) { return u < 127 && (Pal_ctype(u) & CType_Space) != 0; }

// Digits from first while within the range; stops before a digit that would
// take the value above limit (0: no limit, wrapping modulo 2^32).
int strictDigits(const uint16_t *first, const uint16_t *last, const uint16_t **end,
                 uint32_t limit, uint32_t *value) {
  const uint16_t *p = first;
  uint32_t v = 0;
  bool any = false;
  while ((last == nullptr || p < last) && isDigit(*p)) {
    uint32_t next = v * 10 + (uint32_t)(*p - '0');
    // Compared in 64 bits, before v changes: with limit 65535 and v 6553, a '5' is taken but a '6'
    // stops the loop with *end on that '6'.
    if (limit != 0 && (uint64_t)v * 10 + (uint32_t)(*p - '0') > limit) break;
    v = next;
    any = true;
    ++p;
  }
  // Set on failure too, so a caller can see that "12a" stopped at 'a'.
  if (end != nullptr) *end = p;
  bool atEnd = last != nullptr ? p == last : *p == 0;
  if (!any || !atEnd) return 0;
  *value = v;
  return 1;
}

}  // namespace

uint16_t *uitoa(int value, uint16_t *buffer, int base) {
  // Room for 32 binary digits, a sign and the terminator.
  char scratch[34];
  Pal_itoa(value, scratch, base);
  size_t i = 0;
  do {
    buffer[i] = (uint16_t)(unsigned char)scratch[i];
  } while (scratch[i++] != 0);
  return buffer;
}

int utol(const uint16_t *s) {
  while (isSpace(*s)) ++s;
  bool negative = false;
  if (*s == '-') {
    negative = true;
    ++s;
  } else if (*s == '+') {
    ++s;
  }
  uint32_t v = 0;
  while (isDigit(*s)) v = v * 10 + (uint32_t)(*s++ - '0');
  // Negating in unsigned arithmetic keeps "-2147483648" free of signed overflow.
  return (int)(negative ? 0u - v : v);
}

double stringToFloat(const uint16_t **cursor) {
  const uint16_t *p = *cursor;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  while (*p == '0') ++p;
  // Fraction digits join the same sum and are scaled once at the end: "12.5" gives 125 / 10.
  double sum = 0, divisor = 1;
  while (isDigit(*p)) sum = sum * 10 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    while (isDigit(*p)) {
      sum = sum * 10 + (*p++ - '0');
      divisor *= 10;
    }
  }
  *cursor = p;
  double v = sum / divisor;
  return negative ? -v : v;
}

double utof(const uint16_t *s) {
  if (s == nullptr) return 0;
  const uint16_t *p = s;
  double mantissa = stringToFloat(&p);
  if (*p == 'e' || *p == 'E') {
    ++p;
    // The exponent uses the same parser, so it may have a sign or a fraction; "2e" reads exponent
    // 0 and stays 2.
    double exponent = stringToFloat(&p);
    return mantissa * Pal_pow(10.0, exponent);
  }
  return mantissa;
}

int Ustring_strToU16(const uint16_t *first, const uint16_t *last, const uint16_t **end,
                     uint16_t *value) {
  uint32_t v;
  if (!strictDigits(first, last, end, 65535, &v)) return 0;
  *value = (uint16_t)v;
  return 1;
}

int Ustring_strToU32(const uint16_t *first, const uint16_t *last, const uint16_t **end,
                     uint32_t *value) {
  return strictDigits(first, last, end, 0, value);
}

int Ustring_strTo32(const uint16_t *first, const uint16_t *last, const uint16_t **end,
                    int32_t *value) {
  // An empty range is checked before *first is read. A lone "-" fails, as no digit follows.
  bool negative = (last == nullptr || first < last) && *first == '-';
  uint32_t v;
  if (!strictDigits(first + (negative ? 1 : 0), last, end, 0, &v)) return 0;
  *value = (int32_t)(negative ? 0u - v : v);
  return 1;
}
