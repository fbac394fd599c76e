// Conversions between a face's own design units and the font unit of the
// engine, 1/16384 em, in which every font-wide value, advance and kerning
// value of a font object is held. Outlines keep design units.
#pragma once

#include <stdint.h>

enum { Font_Unit_Em = 16384 };

// A signed design value in font units, truncated toward zero.
static inline int32_t Font_Units_fromDesign(int32_t value, uint32_t unitsPerEm) {
  return unitsPerEm ? (int32_t)((int64_t)value * Font_Unit_Em / (int64_t)unitsPerEm) : 0;
}
// An unsigned design value (advances) in font units.
static inline uint32_t Font_Units_fromDesignUnsigned(uint32_t value, uint32_t unitsPerEm) {
  return unitsPerEm ? (uint32_t)((uint64_t)value * Font_Unit_Em / unitsPerEm) : 0;
}
// A font-unit value back in design units, truncated toward zero.
static inline int32_t Font_Units_toDesign(int32_t value, uint32_t unitsPerEm) {
  return (int32_t)((int64_t)value * (int64_t)unitsPerEm / Font_Unit_Em);
}
// A font-unit value scaled to a size: size × value ÷ 16384.
static inline int32_t Font_Units_scale(int32_t value, int32_t size) {
  return (int32_t)((int64_t)size * value / Font_Unit_Em);
}
