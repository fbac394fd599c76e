// The compiled DrawingML preset shapes (escher_preset_tables.cpp, made by
// scripts/gen_preset_shapes.py from preset_shapes.xml.gz).
//
// Per preset, in index order, a header word: bits 16-31 the offset of its
// program in the commands, bits 5-15 the offset of its own constants, bits
// 0-4 its adjust-value count. A program is the guide count, one default
// argument per adjust value, the guides (operator byte, then arguments),
// the text-rectangle entry and the paths. An argument byte is a guide
// reference (adjust values, then guides) or a value index (0-67 shared
// constants, 68-228 the preset's own, 229-254 shape-size variables), as
// its kind bit says.
#pragma once

#include <stdint.h>

extern const uint32_t Escher_Preset_header[187];
extern const int32_t Escher_Preset_shared[68];
extern const int32_t Escher_Preset_constants[];
extern const uint8_t Escher_Preset_commands[];
extern const uint32_t Escher_Preset_commandsLength;
extern const uint32_t Escher_Preset_constantsLength;
