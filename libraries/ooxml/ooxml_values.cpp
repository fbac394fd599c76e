// Value parsers and colour utilities; see ooxml_values.h.
#include "libraries/ooxml/ooxml_values.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

// Turns attribute text from OOXML parts into numbers, and adjusts RGB colours. The Schema_Parse
// functions for enumerations pass their text to one of two linear searches: lookup, for tables
// with explicit values, or position, where a name's index is its value. Lengths go through
// measure, which differs per unit only in its divisor. The colour functions work on byte arrays,
// and a tint is applied by going from RGB to HLS, changing the lightness and going back. The
// functions share no state beyond constant tables.
struct Entry {
  const char *name;
  int value;
};

// N is deduced from the argument, so the table has to be a real array and not a pointer. The
// caller picks the result for null or unlisted text, which may equal a listed value, as 0 does for
// "auto" in Schema_ParseSt_tblLayoutType.
template <size_t N>
int lookup(const Entry (&table)[N], const char *value, int unknown) {
  if (value == nullptr) return unknown;
  for (const Entry &e : table) {
    if (Pal_strcmp(e.name, value) == 0) return e.value;
  }
  return unknown;
}

// Names whose values are their positions.
int position(const char *const *names, int count, const char *value) {
  if (value == nullptr) return count;
  for (int i = 0; i < count; i++) {
    if (Pal_strcmp(names[i], value) == 0) return i;
  }
  return count;
}

// The return leaves the function that uses the macro, so nothing after it in that function runs.
// The array is static, so it is built once for each use, and do/while (0) makes the macro plus its
// semicolon a single statement.
#define POSITION(value, ...)                                                  \
  do {                                                                        \
    static const char *const names[] = {__VA_ARGS__};                         \
    return position(names, (int)(sizeof names / sizeof names[0]), value);     \
  } while (0)

// n x 65536 / divisor in 64 bits, truncated toward zero, clamped to 32 bits.
int32_t measure(const char *value, int64_t divisor) {
  if (value == nullptr) return 0;
  int64_t n = Pal_strtol(value, nullptr, 0);
  int64_t r = n * 65536 / divisor;
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return (int32_t)r;
}

} // namespace

int Schema_ParseSt_hAnchor(const char *v) { POSITION(v, "margin", "page", "text"); }
int Schema_ParseSt_verticalJc(const char *v) { POSITION(v, "both", "bottom", "center", "top"); }
int Schema_ParseSt_xAlign(const char *v) { POSITION(v, "center", "inside", "left", "outside", "right"); }
int Schema_ParseSt_yAlign(const char *v) { POSITION(v, "bottom", "center", "inline", "inside", "outside", "top"); }
int Schema_ParseSt_tblLayoutType(const char *v) {
  static const Entry t[] = {{"auto", 0}, {"fixed", 1}};
  return lookup(t, v, 0);
}
int Schema_ParseSt_hint(const char *v) { POSITION(v, "cs", "default", "eastAsia"); }
int Schema_ParseSt_fldCharType(const char *v) { POSITION(v, "begin", "separate", "end"); }
// Unlisted or null text gives 0, the value of "continue", so only an exact "restart" begins a new
// merge.
int Schema_ParseSt_merge(const char *v) {
  static const Entry t[] = {{"restart", 1}, {"continue", 0}};
  return lookup(t, v, 0);
}
int Schema_ParseSt_brType(const char *v) { POSITION(v, "column", "page", "textWrapping"); }
int Schema_ParseSt_tableWidth(const char *v) { POSITION(v, "auto", "dxa", "nil", "pct"); }
int Schema_ParseSt_tblStyleOverrideType(const char *v) {
  POSITION(v, "wholeTable", "firstRow", "lastRow", "firstCol", "lastCol", "band1Vert", "band2Vert",
           "band1Horz", "band2Horz", "neCell", "nwCell", "seCell", "swCell");
}
int Schema_ParseSt_themeColor(const char *v) {
  POSITION(v, "accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "background1",
           "background2", "dark1", "dark2", "followedHyperlink", "hyperlink", "light1", "light2", "none",
           "text1", "text2");
}
// The values are fixed numbers and not positions, so the order of the rows is free. 0 belongs to
// no name and therefore marks unknown text.
int Schema_ParseSt_theme(const char *v) {
  static const Entry t[] = {{"majorAscii", 9},   {"majorBidi", 10},  {"majorEastAsia", 11},
                            {"majorHAnsi", 12},  {"minorAscii", 129}, {"minorBidi", 130},
                            {"minorEastAsia", 131}, {"minorHAnsi", 132}};
  return lookup(t, v, 0);
}
int Schema_ParseSt_vertAlign(const char *v) { POSITION(v, "subscript", "superscript", "baseline"); }
int Schema_ParseSt_underline(const char *v) {
  POSITION(v, "dash", "dashDotDotHeavy", "dashDotHeavy", "dashedHeavy", "dashLong", "dashLongHeavy",
           "dotDash", "dotDotDash", "dotted", "dottedHeavy", "double", "none", "single", "thick", "wave",
           "wavyHeavy", "wavyDouble", "words");
}
int Schema_ParseSt_tabJc(const char *v) {
  POSITION(v, "left", "center", "right", "decimal", "bar", "num", "clear");
}
int Schema_ParseSt_tabTlc(const char *v) {
  POSITION(v, "none", "dot", "hyphen", "underscore", "heavy", "middleDot");
}
int Schema_ParseSt_lineSpacingRule(const char *v) { POSITION(v, "atLeast", "auto", "exact"); }
int Schema_ParseSt_jc(const char *v) { POSITION(v, "center", "left", "right", "both"); }
int Schema_ParseSt_styleType(const char *v) { POSITION(v, "paragraph", "character", "table", "numbering"); }
int Schema_ParseSt_highlightColor(const char *v) {
  POSITION(v, "black", "blue", "cyan", "darkBlue", "darkCyan", "darkGray", "darkGreen", "darkMagenta",
           "darkRed", "darkYellow", "green", "lightGray", "magenta", "none", "red", "white", "yellow");
}
int Schema_ParseSt_multiLevelType(const char *v) { POSITION(v, "hybridMultilevel", "multilevel", "singleLevel"); }
namespace {

// The number formats by their positions: the nine names of the first
// positions, an empty name at 9 (a value of no name, or none given), then
// the other names of the format's list in their order.
const char *const NumberFormats[] = {
      "bullet", "cardinalText", "decimal", "hex", "lowerRoman", "upperRoman", "upperLetter", "lowerLetter",
      "thaiNumbers", "", "ordinal", "ordinalText", "chicago", "decimalZero", "none", "ideographDigital",
      "japaneseCounting", "aiueo", "iroha", "decimalFullWidth", "decimalHalfWidth", "japaneseLegal",
      "japaneseDigitalTenThousand", "decimalEnclosedCircle", "decimalFullWidth2", "aiueoFullWidth",
      "irohaFullWidth", "ganada", "chosung", "decimalEnclosedFullstop", "decimalEnclosedParen",
      "decimalEnclosedCircleChinese", "ideographEnclosedCircle", "ideographTraditional", "ideographZodiac",
      "ideographZodiacTraditional", "taiwaneseCounting", "ideographLegalTraditional",
      "taiwaneseCountingThousand", "taiwaneseDigital", "chineseCounting", "chineseLegalSimplified",
      "chineseCountingThousand", "koreanDigital", "koreanCounting", "koreanLegal", "koreanDigital2",
      "vietnameseCounting", "russianLower", "russianUpper", "numberInDash", "hebrew1", "hebrew2",
      "arabicAlpha", "arabicAbjad", "hindiVowels", "hindiConsonants", "hindiNumbers", "hindiCounting",
      "thaiLetters", "thaiCounting", "bahtText", "dollarText", "custom"};

} // namespace

// position reports a miss as count, which is turned into 9 here, so this parser never returns the
// number of names. "decimal" gives 2, while null and unlisted text give 9.
int Schema_ParseSt_numberFormat(const char *v) {
  int count = (int)(sizeof NumberFormats / sizeof NumberFormats[0]);
  int at = position(NumberFormats, count, v);
  return at == count ? 9 : at;
}
// The inverse of Schema_ParseSt_numberFormat: 2 gives "decimal". The range is tested before the
// table is indexed, and the result points into the constant table, so callers must not free it.
const char *Schema_NameSt_numberFormat(int32_t at) {
  int count = (int)(sizeof NumberFormats / sizeof NumberFormats[0]);
  if (at < 0 || at >= count || NumberFormats[at][0] == 0) return nullptr;
  return NumberFormats[at];
}
int Schema_ParseSt_levelSuffix(const char *v) { POSITION(v, "tab", "space", "nothing"); }
int Schema_ParseSt_shadingPattern(const char *v) {
  POSITION(v, "clear", "diagCross", "diagStripe", "horzCross", "horzStripe", "nil", "pct5", "pct10", "pct12",
           "pct15", "pct20", "pct25", "pct30", "pct35", "pct37", "pct40", "pct45", "pct50", "pct55", "pct60",
           "pct62", "pct65", "pct70", "pct75", "pct80", "pct85", "pct87", "pct90", "pct95", "solid",
           "thinDiagCross", "thinDiagStripe", "thinHorzCross", "thinHorzStripe", "thinReverseDiagStripe",
           "thinVertStripe", "reverseDiagStripe", "vertStripe");
}
int Schema_ParseSt_borderStyle(const char *v) {
  POSITION(v, "single", "thick", "double", "dotted", "dashed", "dotDash", "dotDotDash", "triple",
           "thinThickSmallGap", "thickThinSmallGap", "thinThickThinSmallGap", "thinThickMediumGap",
           "thickThinMediumGap", "thinThickThinMediumGap", "thinThickLargeGap", "thickThinLargeGap",
           "thinThickThinLargeGap", "wave", "doubleWave", "dashSmallGap", "dashDotStroked", "threeDEmboss",
           "threeDEngrave", "outset", "inset");
}

// Null counts as on, because in WordprocessingML a flag element without a value switches its
// property on. The comparison is exact, so "FALSE" is also on.
int Schema_ParseSt_onOff(const char *value) {
  if (value == nullptr) return 1;
  return Pal_strcmp(value, "0") == 0 || Pal_strcmp(value, "false") == 0 || Pal_strcmp(value, "off") == 0 ? 0
                                                                                                          : 1;
}

// The first character is the highest bit: "100000000000" gives 0x800 and "000000000001" gives 1.
// The length is tested before the conversion, so shorter or longer text gives 0.
uint32_t Schema_ParseSt_cnfStyle(const char *value) {
  if (value == nullptr || strlen(value) != 12) return 0;
  return Pal_strtoul(value, nullptr, 2);
}

uint32_t Schema_ParseSt_shortHexNumber(const char *value) {
  return value != nullptr ? Pal_strtoul(value, nullptr, 16) : 0;
}

uint32_t Schema_ParseSt_hexColorRGB(const char *value) { return Schema_ParseSt_shortHexNumber(value); }

// "auto" has to be recognised before the hexadecimal conversion, which would otherwise take its
// "a" as the digit 10. A null value gives flag 0 and colour 0, the same as "000000". Nothing is
// written unless both out pointers are given.
int Schema_ParseSt_hexColor(const char *value, int *autoFlag, uint32_t *colour) {
  if (autoFlag == nullptr || colour == nullptr) return Error_MissingArgument;
  *autoFlag = value != nullptr && Pal_strcasecmp(value, "auto") == 0 ? 1 : 0;
  *colour = *autoFlag ? 0 : Schema_ParseSt_shortHexNumber(value);
  return 0;
}

int32_t Schema_ParseSt_signedTwipsMeasure(const char *value) { return measure(value, 1440); }
int32_t Schema_ParseSt_pointMeasure(const char *value) { return measure(value, 72); }
int32_t Schema_ParseSt_hpsMeasure(const char *value) { return measure(value, 144); }
// Measures as points first and then divides by eight with a shift, so the clamping happens before
// the division. "8" gives 8 * 65536 / 72 = 7281, and 7281 >> 3 = 910, which is one point.
int32_t Schema_ParseSt_eighthPointMeasure(const char *value) { return measure(value, 72) >> 3; }

// A null rgb still yields an array, with all three bytes 0, so a null result can only mean that
// the allocation failed.
uint8_t *Ooxml_Util_rgb2hls(const uint8_t *rgb) {
  uint8_t *hls = (uint8_t *)Pal_Mem_calloc(3, 1);
  if (hls == nullptr || rgb == nullptr) return hls;
  int r = rgb[0], g = rgb[1], b = rgb[2];
  int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
  int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
  int l = (max + min) >> 1;
  hls[1] = (uint8_t)l;
  int d = (uint8_t)(max - min);
  // Greys have no spread between the channels, so hue and saturation keep the zeros from the
  // allocation. Leaving here also keeps d, a divisor below, from being 0.
  if (l == 0 || d == 0) return hls;
  // The divisor is the largest spread possible at this lightness, which keeps the quotient within
  // 0 to 255. For pure green max + min is 255 and d is 255, giving full saturation.
  hls[2] = (uint8_t)(l <= 128 ? d * 255 / (max + min) : d * 255 / (510 - max - min));
  // Each value is a channel's distance from the strongest one, scaled to 0-255. The hue is then
  // counted in 1530 steps, 255 for each sixth of the circle, and divided by 6 to fit a byte. Pure
  // green gives rc + 255 = 510 and so 85; pure red gives 1530 and so 255, not 0.
  int rc = (max - r) * 255 / d, gc = (max - g) * 255 / d, bc = (max - b) * 255 / d;
  int h;
  if (r == max) h = g == min ? bc + 1275 : 255 - gc;
  else if (g == max) h = b == min ? rc + 255 : 765 - bc;
  else h = r == min ? gc + 765 : 1275 - rc;
  hls[0] = (uint8_t)(h / 6);
  return hls;
}

void Ooxml_Util_hls2rgb(int hue, int lightness, int saturation, uint8_t *rgb) {
  if (rgb == nullptr) return;
  int l = lightness, s = saturation;
  // m2 is the strongest channel and m1 the weakest. Rounding can take m2 to 256, as with lightness
  // 128 and saturation 255, hence the cap on the next line.
  int m2 = l <= 128 ? l * (s + 255) / 255 : l + s - l * s / 255;
  if (m2 > 255) m2 = 255;
  // m2 is a divisor below, so 0 must leave here. The caller's bytes then stay as they were.
  if (m2 <= 0) return;
  int m1 = 2 * l - m2;
  // The hue in thousandths of a sixth of the circle. Hue 255 would give 6000 and so sector 6, one
  // past the table's last row; taking 1 off gives 5999, sector 5. The hue passed in must not
  // exceed 255.
  int h6 = hue * 6000 / 255 - (hue == 255 ? 1 : 0);
  if (h6 < 0) h6 = 0;
  int sector = h6 / 1000, f = h6 % 1000;
  // t is the relative spread in thousandths and f the position within the sector, so v is the
  // share of the spread scaled by a million. up climbs from m1 towards m2 as f grows, and down
  // falls from m2 towards m1.
  int64_t t = (int64_t)(m2 - m1) * 1000 / m2;
  int64_t v = (int64_t)f * m2 * t;
  int up = (int)(((int64_t)m1 * 1000000 + v) / 1000000);
  int down = (int)(((int64_t)m2 * 1000000 - v) / 1000000);
  // One row per sector, in the order red, green, blue. Hue 85, lightness 127 and saturation 255
  // give m2 = 254, m1 = 0, sector 2 and f = 0, so the row is {0, 254, 0}. Pure green thus returns
  // as 254: a round trip through HLS is not exact.
  int out[6][3] = {{m2, up, m1}, {down, m2, m1}, {m1, m2, up}, {m1, down, m2}, {up, m1, m2}, {m2, m1, down}};
  for (int i = 0; i < 3; i++) {
    int c = out[sector][i];
    rgb[i] = (uint8_t)(c < 0 ? 0 : c > 255 ? 255 : c);
  }
}

int Ooxml_Util_Colour_addTint(uint8_t *rgb, const char *tint) {
  if (rgb == nullptr) return Error_MissingArgument;
  if (tint == nullptr || tint[0] == 0) return 0;
  double t = Pal_atof(tint);
  // Full tints are answered directly as white or black, which leaves only fractions for the digit
  // handling below.
  if (t >= 1.0 || t <= -1.0) {
    uint8_t c = t > 0 ? 255 : 0;
    rgb[0] = rgb[1] = rgb[2] = c;
    return 0;
  }
  char text[32];
  Pal_sprintf(text, "%.5f", t < 0 ? -t : t);
  const char *point = strchr(text, '.');
  int digits = 0;
  // Takes four decimals from the text and cuts the fifth off: "0.39998" gives 3999, and f becomes
  // 3999 * 65536 / 10000 = 26207. A missing or non-digit character counts as 0.
  for (int i = 1; i <= 4; i++) {
    char c = point != nullptr && (size_t)(point - text) + i < strlen(text) ? point[i] : '0';
    digits = digits * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  int f = digits * 65536 / 10000;
  // The text was formatted from the absolute value, so the sign has to come from the original
  // string.
  if (tint[0] == '-') f = -f;
  if (f == 0) return 0;
  uint8_t *hls = Ooxml_Util_rgb2hls(rgb);
  if (hls == nullptr) return Error_OutOfMemory;
  int l = hls[1];
  // A positive tint moves the lightness towards 255, a negative one scales it towards 0. Lightness
  // 100 with "0.5" (f = 32768) gives 127 + 50 = 177, and with "-0.5" gives 50.
  int lightness = f > 0 ? ((f * 255) >> 16) + ((l * (65536 - f)) >> 16) : (l * (65536 + f)) >> 16;
  Ooxml_Util_hls2rgb(hls[0], lightness, hls[2], rgb);
  Pal_Mem_free(hls);
  return 0;
}

int Ooxml_Util_Colour_addAlpha(uint8_t *rgba, const char *alpha) {
  if (rgba == nullptr || alpha == nullptr) return 0;
  // "50000" gives 50000 * 255 / 100000 = 127. The product is formed in 64 bits, and values outside
  // 0 to 255 are clamped before they are narrowed to a byte.
  int64_t a = (int64_t)Pal_strtol(alpha, nullptr, 10) * 255 / 100000;
  rgba[3] = (uint8_t)(a < 0 ? 0 : a > 255 ? 255 : a);
  return 1;
}

uint32_t Ooxml_Util_rgbToBgrColour(const char *hex) {
  uint32_t v = hex != nullptr ? Pal_strtoul(hex, nullptr, 16) : 0;
  // Swaps the outer two bytes and leaves green in place: "FF8040" gives 0xFE4080FF. Null text
  // gives 0xFE000000.
  return 0xFE000000u | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

int Ooxml_Util_compareElementName(const char *name, const char *other) {
  if (name == nullptr || other == nullptr) return 1;
  size_t a = strlen(name), b = strlen(other);
  size_t n = a < b ? a : b;
  // Comparing only the last n characters lets a prefixed name match its bare form: "w:tbl" and
  // "tbl" are compared as "tbl" and give 0. As with memcmp, 0 means a match.
  return memcmp(name + a - n, other + b - n, n) == 0 ? 0 : 1;
}

int Ooxml_Util_findStr(const char *value, const char *list) {
  if (value == nullptr || list == nullptr) return 0;
  int index = 1;
  // Each step jumps over a name and its terminator, so the list must end with an empty name or the
  // walk would not stop. In "png\0jpeg\0" as a string literal, whose own terminator is the empty
  // name, "JPEG" gives 2.
  for (const char *p = list; *p != 0; p += strlen(p) + 1, index++) {
    if (Pal_strcasecmp(p, value) == 0) return index;
  }
  return 0;
}
