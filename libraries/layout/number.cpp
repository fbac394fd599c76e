/*
 * Turns list counter values into text in a numbering style, and reads such text back into a
 * number. Number_num2string picks a helper by style, and the helpers put UTF-16 units through a
 * Writer, which also counts them. Letters and Roman numerals that would grow too long come out as
 * decimal instead. Number_string2num goes the other way for plain letters and Roman styles, and
 * reads any other style as decimal.
 */
#include "libraries/layout/number.h"

#include "libraries/styles/edr_style_ids.h"

namespace {

enum { MaxText = 64 };

// With a null out it only counts, so the same code can measure a text before writing it. Nothing
// here checks the room in out.
struct Writer {
  uint16_t *out;
  int32_t n;
  void put(uint16_t c) {
    if (out != nullptr) out[n] = c;
    n++;
  }
};

// Takes 64 bits so that negating the lowest int32_t cannot overflow. The padding zero follows the
// sign: -5 gives "-05".
void writeDecimal(Writer &w, int64_t v, int leadingZero) {
  if (v < 0) {
    w.put('-');
    v = -v;
  }
  if (leadingZero && v < 10) w.put('0');
  // p becomes the highest power of ten not above v, and stays 1 for zero so that one digit is
  // still written. For 305 it is 100, giving 3, 0, 5.
  int64_t p = 1;
  while (p <= v / 10) p *= 10;
  for (; p > 0; p /= 10) w.put((uint16_t)('0' + (v / p) % 10));
}

int isLetters(int32_t s, int *upper) {
  switch (s) {
  case Edr_StyleV_LowerAlpha: case Edr_StyleV_LowerLatin: case Edr_StyleV_AlphaLcParenBoth:
  case Edr_StyleV_AlphaLcParenR: case Edr_StyleV_AlphaLcPeriod:
    *upper = 0;
    return 1;
  case Edr_StyleV_UpperAlpha: case Edr_StyleV_UpperLatin: case Edr_StyleV_AlphaUcParenBoth:
  case Edr_StyleV_AlphaUcParenR: case Edr_StyleV_AlphaUcPeriod:
    *upper = 1;
    return 1;
  default:
    return 0;
  }
}

int isRoman(int32_t s, int *upper) {
  switch (s) {
  case Edr_StyleV_LowerRoman: case Edr_StyleV_RomanLcParenBoth: case Edr_StyleV_RomanLcParenR:
  case Edr_StyleV_RomanLcPeriod:
    *upper = 0;
    return 1;
  case Edr_StyleV_UpperRoman: case Edr_StyleV_RomanUcParenBoth: case Edr_StyleV_RomanUcParenR:
  case Edr_StyleV_RomanUcPeriod:
    *upper = 1;
    return 1;
  default:
    return 0;
  }
}

// Roman numerals; returns the length (writing only when w.out is set).
void writeRoman(Writer &w, int32_t n, int upper) {
  if (n <= 0) return;
  auto put = [&](char c) { w.put((uint16_t)(upper ? c - 32 : c)); };
  if (n >= 4000) {
    // Leaves a thousands digit of 3: for 5000, two are put here and three by the loop below.
    int32_t extra = n / 1000 - 3;
    for (int32_t i = 0; i < extra; i++) put('m');
    n -= extra * 1000;
  }
  static const char levels[4][3] = {{'m', 0, 0}, {'c', 'd', 'm'}, {'x', 'l', 'c'}, {'i', 'v', 'x'}};
  int32_t digits[4] = {n / 1000, (n / 100) % 10, (n / 10) % 10, n % 10};
  for (int l = 0; l < 4; l++) {
    int d = digits[l];
    char one = levels[l][0], five = levels[l][1], ten = levels[l][2];
    if (l == 0) {
      for (int i = 0; i < d; i++) put(one);
      continue;
    }
    if (d == 9) {
      put(one);
      put(ten);
    } else if (d == 4) {
      put(one);
      put(five);
    } else {
      if (d >= 5) put(five);
      for (int i = 0; i < d % 5; i++) put(one);
    }
  }
}

// A dry run; the case of the letters does not change the length.
int32_t romanLength(int32_t n) {
  Writer w = {nullptr, 0};
  writeRoman(w, n, 0);
  return w.n;
}

void writeChinese(Writer &w, int32_t n) {
  if (n == 0) {
    w.put('0');
    return;
  }
  static const uint16_t digit[10] = {0, 0x4E00, 0x4E8C, 0x4E09, 0x56DB,
                                     0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D};
  static const uint16_t mult[4] = {0, 0x5341, 0x767E, 0x5343};
  static const uint16_t group[6] = {0, 0x4E07, 0x5104, 0x5146, 0x4EAC, 0x5793};
  // Filled from the lowest digit up and written out backwards, so each multiplier goes in before
  // its digit: 25 is stored as 5, ten, 2.
  uint16_t units[64];
  int count = 0;
  int64_t v = n < 0 ? -(int64_t)n : n;
  for (int p = 0; v > 0; p++, v /= 10) {
    int d = (int)(v % 10);
    if (d == 0) continue;
    int pos = p % 4;
    if (pos == 0 && p > 0 && p / 4 < 6) units[count++] = group[p / 4];
    int writeDigit = 1;
    if (pos != 0) {
      units[count++] = mult[pos];
      // A one before a multiplier is dropped, so 10 is the ten sign alone.
      if (d == 1) {
        writeDigit = 0;
        if (p > 3 && pos == 3) {
          // With an int32_t only p = 7 gets here. The one is kept when no digits stand above it:
          // 12340000 keeps it, 112340000 does not.
          int64_t q = v; // the number shifted right by p digits
          if (q / 10 == (q / 100000) * 10000) writeDigit = 1;
        }
      }
    }
    if (writeDigit) units[count++] = digit[d];
  }
  if (n < 0) units[count++] = '-';
  while (count > 0) w.put(units[--count]);
}

} // namespace

// Returns the number of units and adds no terminator; out may be null to measure. Values below 1
// give no text in the letter, Roman, circle and Korean styles.
int32_t Number_num2string(int32_t n, int32_t style, uint16_t *out) {
  Writer w = {out, 0};
  int upper = 0;
  if (isLetters(style, &upper)) {
    if (n < 1) return 0;
    // The letter repeats once more per round of 26: 28 gives "bb". The last value written in
    // letters is 1664, 64 times z.
    int64_t repeat = ((int64_t)n - 1) / 26 + 1;
    if (repeat > MaxText) {
      writeDecimal(w, n, 0);
      return w.n;
    }
    uint16_t c = (uint16_t)((upper ? 'A' : 'a') + (n - 1) % 26);
    for (int64_t i = 0; i < repeat; i++) w.put(c);
    return w.n;
  }
  if (isRoman(style, &upper)) {
    if (romanLength(n) > MaxText) {
      writeDecimal(w, n, 0);
      return w.n;
    }
    writeRoman(w, n, upper);
    return w.n;
  }
  switch (style) {
  case Edr_StyleV_DecimalLeadingZero:
    writeDecimal(w, n, 1);
    break;
  case Edr_StyleV_CircleNumber:
    if (n >= 1 && n <= 15)
      w.put((uint16_t)(0x2460 + n - 1));
    else if (n > 15)
      writeDecimal(w, n, 0);
    break;
  case Edr_StyleV_CjkIdeographic:
    writeChinese(w, n);
    break;
  case Edr_StyleV_KoreanChosung: {
    static const uint16_t k[14] = {0x3131, 0x3134, 0x3137, 0x3139, 0x3141, 0x3142, 0x3145,
                                   0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
    // Starts over after 14 signs, so 15 gives the first again.
    if (n >= 1) w.put(k[(n - 1) % 14]);
    break;
  }
  case Edr_StyleV_KoreanGanada: {
    static const uint16_t k[14] = {0xAC00, 0xB098, 0xB2E4, 0xB77C, 0xB9C8, 0xBC14, 0xC0AC,
                                   0xC544, 0xC790, 0xCC28, 0xCE74, 0xD0C0, 0xD30C, 0xD558};
    if (n >= 1) w.put(k[(n - 1) % 14]);
    break;
  }
  default:
    writeDecimal(w, n, 0);
    break;
  }
  return w.n;
}

namespace {

int32_t romanValue(const uint16_t *t) {
  auto val = [](uint16_t c) -> int32_t {
    // Setting bit 0x20 folds upper case onto lower; other characters count as 0.
    switch (c | 0x20) {
    case 'c': return 100;
    case 'd': return 500;
    case 'i': return 1;
    case 'l': return 50;
    case 'm': return 1000;
    case 'v': return 5;
    case 'x': return 10;
    default: return 0;
    }
  };
  int64_t total = 0;
  for (int i = 0; t[i] != 0; i++) {
    int32_t v = val(t[i]);
    // Only the next letter decides the sign: "xiv" is 10 - 1 + 5 = 14.
    if (t[i + 1] != 0 && v < val(t[i + 1]))
      total -= v;
    else
      total += v;
    if (total > 0x7FFFFFFF) total = 0x7FFFFFFF;
  }
  return total < 0 ? 0 : (int32_t)total;
}

} // namespace

int32_t Number_string2num(int32_t style, const uint16_t *text) {
  if (text == nullptr) return 0;
  int upper = 0;
  if (isLetters(style, &upper) &&
      (style == Edr_StyleV_LowerAlpha || style == Edr_StyleV_LowerLatin ||
       style == Edr_StyleV_UpperAlpha || style == Edr_StyleV_UpperLatin)) {
    int64_t len = 0;
    while (text[len] != 0) len++;
    if (len == 0) return 0;
    uint16_t last = text[len - 1];
    if (last >= 'A' && last <= 'Z') last = (uint16_t)(last + 32);
    // Only the length and last letter count, 122 being 'z': "bb" is 2 * 26 + 98 - 122 = 28.
    int64_t v = len * 26 + ((int64_t)last - 122);
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)v;
  }
  if (style == Edr_StyleV_LowerRoman || style == Edr_StyleV_UpperRoman) return romanValue(text);
  // Decimal: an optional sign, then digits.
  int64_t v = 0;
  int i = 0, neg = 0;
  while (text[i] == ' ') i++;
  if (text[i] == '-' || text[i] == '+') neg = text[i++] == '-';
  for (; text[i] >= '0' && text[i] <= '9'; i++) {
    v = v * 10 + (text[i] - '0');
    // Capped at each step so that long digit runs cannot overflow; one above the int32_t maximum
    // is let through for the negative end.
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (neg) v = -v;
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  return (int32_t)v;
}
