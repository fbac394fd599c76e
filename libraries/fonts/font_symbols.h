// Character substitutions of the symbol fonts (Zapf Dingbats, Symbol,
// Wingdings), used when a handle's fonts lack a symbol font's own codes.
#pragma once

#include <stdint.h>

// The Unicode character that U+F0xx stands for in the symbol font selected
// by symbolFlags (1 Zapf Dingbats, 2 Symbol, 4 Wingdings; the first set bit
// in that order wins), or 0.
uint16_t Font_Symbols_lookup(uint32_t symbolFlags, uint16_t c);
