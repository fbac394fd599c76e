// Search folding by small tables of kana offsets (unit minus the start of
// its hiragana or katakana block), shared by both blocks.
#include "libraries/strings/text/ustring_fold.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Folds 16-bit units so that variant spellings compare equal. A unit goes through the width, case
// and punctuation steps first; what remains goes to kanaOffset, which splits a kana into a block
// base and an offset the small tables can be searched by. A composed voiced kana comes back as its
// plain base plus a separate mark, the same two units as a base typed with its own mark. Hiragana
// and katakana stay distinct, because the result is rebuilt on the base it came from.
constexpr uint16_t kVoiced = 0x3099;
constexpr uint16_t kSemiVoiced = 0x309A;

// Plain kana whose voiced form is the next unit: 11 is U+304B and 12 its voiced form U+304C.
const uint8_t kVoicedBases[] = {11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31,
                                33, 36, 38, 40, 47, 50, 53, 56, 59, 93};
const uint8_t kSemiVoicedBases[] = {47, 50, 53, 56, 59};
// Voiced offset, then base offset, for kana whose two forms are not neighbours: U+30F4 (84)
// belongs to U+30A6 (6).
const uint8_t kVoicedExceptions[][2] = {{84, 6}, {87, 79}, {88, 80}, {89, 81}, {90, 82}};
const uint8_t kSmallToLarge[][2] = {{1, 2},   {3, 4},   {5, 6},   {7, 8},
                                    {9, 10},  {35, 36}, {67, 68}, {69, 70},
                                    {71, 72}, {78, 79}, {85, 11}, {86, 17}};

// Narrow-form decompositions of the half-width katakana U+FF65-U+FF9F.
const uint16_t kHalfWidthKana[] = {
    0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7,
    0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4,
    0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8,
    0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x3099, 0x309A};

bool inSet(const uint8_t *set, size_t n, int k) {
  for (size_t i = 0; i < n; ++i)
    if (set[i] == k) return true;
  return false;
}

bool isVoicedBase(int k) { return inSet(kVoicedBases, sizeof kVoicedBases, k); }
bool isSemiVoicedBase(int k) { return inSet(kSemiVoicedBases, sizeof kSemiVoicedBases, k); }

// A kana unit as (block base, offset); half-width katakana are mapped to
// full width first. False for anything else.
// The combining sound marks keep their value: their offsets in the
// hiragana block would otherwise read as voiced exceptions.
bool kanaOffset(uint16_t unit, uint16_t *base, int *k, uint16_t *full) {
  bool halfWidth = unit >= 0xFF65 && unit <= 0xFF9F;
  // The table follows code order, so U+FF76 reads entry 17, U+30AB.
  if (halfWidth) unit = kHalfWidthKana[unit - 0xFF65];
  *full = unit;
  if (unit == 0x3099 || unit == 0x309A) return false;
  if (halfWidth) {
    *base = 0x30A0;
  } else if (unit >= 0x3040 && unit <= 0x309F) {
    *base = 0x3040;
  } else if (unit >= 0x30A0 && unit <= 0x30FF) {
    *base = 0x30A0;
  } else {
    // *base and *k stay unset on failure; only *full may be used.
    return false;
  }
  *k = unit - *base;
  return true;
}

}  // namespace

uint16_t Ustring_convertForComparison(uint16_t u, uint16_t *mark, int caseSensitive,
                                      const char *locale) {
  *mark = 0;
  // Must precede the case step: U+FF41 becomes 'a' here and can then be raised to 'A'.
  if (u >= 0xFF01 && u <= 0xFF5E) u = (uint16_t)(u - 0xFEE0);
  // Tested before the range below 384, which would otherwise take U+00A5 first.
  if ((u == 0x00A5 || u == 0xFFE5) && locale != nullptr && Pal_strncmp(locale, "ja-jp", 5) == 0)
    return 0x005C;
  if (u < 384) return caseSensitive ? u : (uint16_t)Pal_toupper(u);
  static const uint16_t kWide[] = {0x00A2, 0x00A3, 0x00AC, 0x00AF, 0x00A6, 0x00A5, 0x20A9};
  if (u >= 0xFFE0 && u <= 0xFFE6) return kWide[u - 0xFFE0];
  switch (u) {
    case 0x3000: return 0x0020;
    case 0x2018:
    case 0x2019: return 0x0027;
    case 0x201C:
    case 0x201D: return 0x0022;
    case 0x301C: return 0x007E;
    case 0x2212: return 0x002D;
    case 0xFF61: return 0x3002;
    case 0xFF62: return 0x300C;
    case 0xFF63: return 0x300D;
    case 0xFF64: return 0x3001;
    default: break;
  }
  uint16_t base, full;
  int k;
  // Sound marks also leave here: U+FF9E returns U+3099 as a unit of its own, with *mark 0.
  if (!kanaOffset(u, &base, &k, &full)) return full;
  uint16_t result = full;
  if (!caseSensitive) {
    for (const auto &pair : kSmallToLarge) {
      if (pair[0] == k) {
        result = (uint16_t)(base + pair[1]);
        break;
      }
    }
  }
  // U+304C has offset 12, and 11 is a voiced base, so it gives U+304B with mark U+3099. At offset
  // 0 the -1 matches no table byte.
  if (isVoicedBase(k - 1)) {
    *mark = kVoiced;
    return (uint16_t)(base + k - 1);
  }
  for (const auto &pair : kVoicedExceptions) {
    if (pair[0] == k) {
      *mark = kVoiced;
      return (uint16_t)(base + pair[1]);
    }
  }
  // U+3071 has offset 49: 48 is no voiced base, but 47 is a semi-voiced one, giving U+306F with
  // U+309A.
  if (isSemiVoicedBase(k - 2)) {
    *mark = kSemiVoiced;
    return (uint16_t)(base + k - 2);
  }
  return result;
}

uint16_t *Ustring_convertStringForComparison(const uint16_t *s, int caseSensitive,
                                             const char *locale) {
  size_t n = (size_t)ustrlen(s);
  // Worst case: every unit yields a base and a mark, plus the terminator.
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((2 * n + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    uint16_t mark;
    out[j++] = Ustring_convertForComparison(s[i], &mark, caseSensitive, locale);
    if (mark != 0) out[j++] = mark;
  }
  out[j] = 0;
  uint16_t *shrunk = (uint16_t *)Pal_Mem_realloc(out, (j + 1) * sizeof(uint16_t));
  // When shrinking gives null, the larger block is returned, so the folded text is not lost.
  return shrunk != nullptr ? shrunk : out;
}

int Ustring_isAccent(uint16_t u) {
  return u == 0x3099 || u == 0x309A || u == 0xFF9E || u == 0xFF9F;
}

int Ustring_accentMayFollow(uint16_t u) {
  uint16_t base, full;
  int k;
  // Takes raw or folded units, as half-width kana are widened first. An already voiced kana such
  // as U+304C gives 0, since its offset 12 is in no base table.
  if (!kanaOffset(u, &base, &k, &full)) return 0;
  if (isVoicedBase(k) || isSemiVoicedBase(k)) return 1;
  for (const auto &pair : kVoicedExceptions)
    if (pair[1] == k) return 1;
  return 0;
}
