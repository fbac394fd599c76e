// Number formatting for list markers, page numbers and the numbering of the
// word-processing readers: a value written in a numbering style (decimal,
// letters, roman, circled, Chinese and Korean numerals), and read back.
// Styles are value codes of the style catalogue (ListStyleType and the
// numbering formats); an unknown code writes decimal.
#pragma once

#include <stdint.h>

// Writes n in style to out (16-bit units, no terminator) and returns the
// count; with out null only counts. Letter and roman texts longer than 64
// characters are written in decimal instead.
int32_t Number_num2string(int32_t n, int32_t style, uint16_t *out);
// The value of a formatted number (NUL-terminated 16-bit text); 0 for null.
int32_t Number_string2num(int32_t style, const uint16_t *text);
