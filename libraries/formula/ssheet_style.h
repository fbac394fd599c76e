// Spreadsheet colours and cell appearance: the 56-colour palette (4 bytes a
// slot: red, green, blue, alpha) with its lookups and nearest-colour
// search, and the translation of a font record and a cell format (XF) into
// properties of a document-model style rule.
#pragma once

#include <stdint.h>

struct Edr_StyleRule;
struct CompactTable_Font;
struct CompactTable_XF;

enum { SSheet_PaletteSize = 224 }; // 56 slots of 4 bytes

// Copies the default palette into out. 0; 16 null out; 8 length not 224.
int SSheet_Palette_copyDefault(int length, uint8_t *out);
// Copies min(count, 56) colours of 4 bytes (red, green, blue, unused) from a
// file's palette record, alpha 255. Nothing for a null argument or count 0.
void SSheet_Palette_read(const uint8_t *colours, int count, uint8_t *palette);
// The default colour (4 bytes) of a slot 0-55, or null.
const uint8_t *SSheet_Palette_getDefaultColour(int slot);
// The slot of a colour index: icv for 0-7, icv - 8 for 8-63, 0 for the
// system colours 64, 77, 79, 81 and 127, 1 for any other.
int SSheet_Palette_calculateIndex(int icv);
// The palette's colour of a colour index (same mapping), or null.
const uint8_t *SSheet_Palette_getColour(const uint8_t *palette, int icv);
// slot + 8 for slots 0-55, 0 otherwise.
int SSheet_Palette_getIcvFromIndex(int slot);
// The colour index (slot + 8) of an RGB colour 0x00BBGGRR: an exact match,
// else the nearest by weighted distance (the first of equals). 8 for a null
// palette.
int SSheet_Palette_getIcvFromColor(const uint8_t *palette, uint32_t colour);

// The horizontal alignment keyword (Edr_StyleV_Left or Right) for text
// rotated by angle degrees.
int SSheet_Style_getAlignment(int angle);
// Appends the font's properties to the rule. A colour of 240 takes its RGBA
// from the word after the colour (red in the low byte). 0; 16 a null
// argument; 1 out of memory.
int SSheet_Style_createFontRule(const struct CompactTable_Font *font, const uint8_t *palette,
                                struct Edr_StyleRule *rule);
// Appends the font rule of the XF's font (its fontRef, when set) and the
// cell's alignment, indent, wrapping and rotation. 0; 16; 1.
int SSheet_Style_createStyleRule(const struct CompactTable_XF *xf, const uint8_t *palette,
                                 struct Edr_StyleRule *rule);
