// Attribute values of OOXML parts turned into numbers: the enumerations and
// measures of WordprocessingML's simple types, on/off flags, hexadecimal
// numbers and colours; and colour utilities shared by the OOXML readers
// (HLS conversion, tints, alpha, byte order) with two name helpers.
//
// An enumeration answers its table's value for an exact, case-sensitive
// match, and for anything else (or null) its "unknown" value, usually the
// number of names. Measures are lengths in inches, 16.16 fixed point.
#pragma once

#include <stdint.h>

int Schema_ParseSt_hAnchor(const char *value);
int Schema_ParseSt_verticalJc(const char *value);
int Schema_ParseSt_xAlign(const char *value);
int Schema_ParseSt_yAlign(const char *value);
int Schema_ParseSt_tblLayoutType(const char *value);
int Schema_ParseSt_hint(const char *value);
int Schema_ParseSt_fldCharType(const char *value);
int Schema_ParseSt_merge(const char *value);
int Schema_ParseSt_brType(const char *value);
int Schema_ParseSt_tableWidth(const char *value);
int Schema_ParseSt_tblStyleOverrideType(const char *value);
int Schema_ParseSt_themeColor(const char *value);
int Schema_ParseSt_theme(const char *value);
int Schema_ParseSt_vertAlign(const char *value);
int Schema_ParseSt_underline(const char *value);
int Schema_ParseSt_tabJc(const char *value);
int Schema_ParseSt_tabTlc(const char *value);
int Schema_ParseSt_lineSpacingRule(const char *value);
int Schema_ParseSt_jc(const char *value);
int Schema_ParseSt_styleType(const char *value);
int Schema_ParseSt_highlightColor(const char *value);
int Schema_ParseSt_multiLevelType(const char *value);
int Schema_ParseSt_numberFormat(const char *value);
// The name of a number format's position as Schema_ParseSt_numberFormat
// numbers it; null for 9 (no name) and positions out of range.
const char *Schema_NameSt_numberFormat(int32_t position);
int Schema_ParseSt_levelSuffix(const char *value);
int Schema_ParseSt_shadingPattern(const char *value);
int Schema_ParseSt_borderStyle(const char *value);

// 0 for exactly "0", "false" or "off"; 1 otherwise.
int Schema_ParseSt_onOff(const char *value);
// Twelve binary digits as a number; anything else 0.
uint32_t Schema_ParseSt_cnfStyle(const char *value);
uint32_t Schema_ParseSt_shortHexNumber(const char *value);
uint32_t Schema_ParseSt_hexColorRGB(const char *value);
// "auto" (any case): *autoFlag 1, *colour 0; else *autoFlag 0 and the value
// as hexadecimal 0xRRGGBB. 16 without an out pointer.
int Schema_ParseSt_hexColor(const char *value, int *autoFlag, uint32_t *colour);
// Twentieths of a point, points, half-points and eighths of a point, the
// number read with base detection ("0x", leading "0"); truncated toward
// zero (eighths: toward minus infinity), clamped to 32 bits.
int32_t Schema_ParseSt_signedTwipsMeasure(const char *value);
int32_t Schema_ParseSt_pointMeasure(const char *value);
int32_t Schema_ParseSt_hpsMeasure(const char *value);
int32_t Schema_ParseSt_eighthPointMeasure(const char *value);

// {hue, lightness, saturation} (each 0-255) of {red, green, blue} as a new
// 3-byte array the caller frees; null when memory fails.
uint8_t *Ooxml_Util_rgb2hls(const uint8_t *rgb);
// Writes {red, green, blue}; nothing for a colour without lightness.
void Ooxml_Util_hls2rgb(int hue, int lightness, int saturation, uint8_t *rgb);
// Lightens (tint above 0) or darkens (below 0) rgb in place by a tint
// from -1 to 1 given as text. 16 for a null colour, 1 out of memory.
int Ooxml_Util_Colour_addTint(uint8_t *rgb, const char *tint);
// Sets rgba[3] from an alpha in thousandths of a percent ("100000" opaque).
// 1 when set, 0 on a null argument.
int Ooxml_Util_Colour_addAlpha(uint8_t *rgba, const char *alpha);
// Hexadecimal RRGGBB as 0xFE000000 | BB << 16 | GG << 8 | RR.
uint32_t Ooxml_Util_rgbToBgrColour(const char *hex);
// 0 when the shorter name is a suffix of the longer (an empty name agrees
// with everything), else 1.
int Ooxml_Util_compareElementName(const char *name, const char *other);
// 1-based position of value (ignoring case) in a list of NUL-terminated
// names ended by an empty one; 0 when absent or value is null.
int Ooxml_Util_findStr(const char *value, const char *list);
