// The TrueType and collection reader: turns an sfnt font file into a ready
// font object.
//
// Loading reads the table directory and the font-wide values of head,
// maxp, hhea, OS/2 and name, chooses the cmap subtable and the kerning
// subtable and fills the object's operations. Glyph locations, horizontal
// metrics, kerning pairs and the character map are built on first use and
// dropped again by Font_TrueType_minimise. Every value read from the file
// is checked before use: a damaged font gives an error code.
#pragma once

#include <stdint.h>

#include "libraries/fonts/font_object.h"

struct Url;

enum {
  Font_Tag_GDEF, Font_Tag_GSUB, Font_Tag_OS2, Font_Tag_cmap, Font_Tag_cvt, Font_Tag_ffhm,
  Font_Tag_ffst, Font_Tag_glyf, Font_Tag_head, Font_Tag_hhea, Font_Tag_hmtx, Font_Tag_kern,
  Font_Tag_loca, Font_Tag_maxp, Font_Tag_name, Font_Tag_sloc, Font_Tag_Count
};

struct Font_TrueType_Info {
  uint16_t tableCount;
  uint32_t tableOffset[Font_Tag_Count];
  uint32_t tableLength[Font_Tag_Count];
  uint16_t strokeVersion, strokeMin, strokeMax;
  int16_t bbox[4];
  uint16_t indexToLocFormat;
  uint16_t maxPoints, maxContours, maxComponentPoints, maxComponentContours;
  uint32_t cmapSubtableOffset;
  int32_t advanceWidthMax, minLeftSideBearing, minRightSideBearing, xMaxExtent;
  uint16_t numberOfHMetrics;
  uint32_t kernDataOffset;
  uint16_t kernDataLength;
};

// Preferred encoding kinds: a single file prefers Unicode (62), a
// collection face nothing (58).
enum { Font_Encoding_PreferUnicode = 62, Font_Encoding_PreferNone = 58 };

static inline Font_TrueType_Info *Font_TrueType_info(const Font_Object *font) {
  return (Font_TrueType_Info *)font->data[Font_Data_Info];
}

// Loads the sfnt whose directory starts at offset of the object's stream.
int Font_TrueType_loadFont(Font_Object *font, uint32_t offset, int preferredKind);
// Reads a collection header: at most `room` face offsets; *count set on
// success only.
int Font_Ttc_getHeader(Kelda_Context *ctx, const struct Url *url, int *count, uint32_t *offsets,
                       int room);
// Reads the name table into the object's names and characteristics.
int Font_TrueType_loadCharacteristics(Font_Object *font);
// names: 256 bytes.
int Font_TrueType_getCharacteristics(Font_Object *font, char *names, uint32_t *characteristics);

int Font_TrueType_getGlyphOffset(Font_Object *font, uint16_t glyph, uint32_t *offset,
                                 uint32_t *length);
int Font_TrueType_getWidths(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                            const uint8_t *fontIndexOf, int16_t *xOffsets, uint16_t *advances);
int Font_TrueType_applyKerns(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                             const uint8_t *fontIndexOf, int16_t *adjustments);
int Font_TrueType_getOutline(Font_Object *font, uint16_t glyph, struct Font_Outline **outline);
int Font_TrueType_getOutlineFromOffset(Font_Object *font, uint32_t offset, uint32_t length,
                                       struct Font_Outline **outline, uint16_t glyph);

void Font_TrueType_minimise(Font_Object *font);
void Font_TrueType_destroyObject(Font_Object *font);
void Font_TrueType_Hmtx_Table_destroy(Font_Object *font);
void Font_TrueType_Loca_Table_destroy(Font_Object *font);
void Font_TrueType_Kern_Table_destroy(Font_Object *font);
void Font_TrueType_Info_Table_destroy(Font_Object *font);
