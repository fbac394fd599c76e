// The font engine's error codes (block Error_Font of error.h).
#pragma once

#include "libraries/platform/error.h"

enum {
  Error_Font_HeadRange = Error_Font + 0x01,     // head values out of range
  Error_Font_NoFonts = Error_Font + 0x03,       // a font directory holds no usable font
  Error_Font_NoCmap = Error_Font + 0x04,        // no usable character-map subtable
  Error_Font_Unsupported = Error_Font + 0x05,   // [unsupported] not a font format or subtable this engine reads
  Error_Font_FrameSkip = Error_Font + 0x07,     // a skip or read would pass the end of a frame
  Error_Font_FrameSize = Error_Font + 0x08,     // a frame would pass the end of the file, or a read came up short
  Error_Font_NoPoints = Error_Font + 0x0A,      // point matching with an outline that has no points
  Error_Font_BadPoint = Error_Font + 0x0B,      // a point number or count outside the glyph's points
  Error_Font_Recursive = Error_Font + 0x0C,     // a composite glyph that contains itself, or nests too deep
  Error_Font_MissingTables = Error_Font + 0x0D, // required tables missing
  Error_Font_BadKern = Error_Font + 0x0E,       // kerning pair count does not match the subtable
  Error_Font_BadMetrics = Error_Font + 0x10,    // the standard-14 metrics file is damaged or inconsistent
  Error_Font_BadGlyph = Error_Font + 0x13       // a glyph without data, or whose location entries decrease
};
