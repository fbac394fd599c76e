// Search folding: the comparison form of 16-bit text, under which a search
// ignores full-width and half-width forms, typographic quotes and dashes,
// small and large kana (unless case-sensitive) and voiced-sound marks.
//
// A folded unit is a base unit, followed for voiced and semi-voiced kana by
// one combining mark (U+3099 or U+309A). The search folds its pattern once
// and each document unit as it scans, and uses the two kana predicates to
// decide whether a following sound mark belongs to a match. The locale name
// (such as "ja-jp") matters only for the yen sign.
#pragma once

#include <stdint.h>

// The comparison form of one unit; *mark receives U+3099, U+309A or 0.
uint16_t Ustring_convertForComparison(uint16_t unit, uint16_t *mark, int caseSensitive,
                                      const char *locale);
// A new string of every unit folded, each followed by its mark when it has
// one; null when memory fails. s must not be null.
uint16_t *Ustring_convertStringForComparison(const uint16_t *s, int caseSensitive,
                                             const char *locale);
// 1 for the four sound marks U+3099, U+309A, U+FF9E and U+FF9F.
int Ustring_isAccent(uint16_t unit);
// 1 for a kana that can take a sound mark.
int Ustring_accentMayFollow(uint16_t unit);
