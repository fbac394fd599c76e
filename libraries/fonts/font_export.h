// Font export for the PDF writer: a font object written as a TrueType
// program holding the glyphs a document needs, and a ToUnicode CMap that
// maps its glyphs back to characters. Both writers hand their bytes to the
// caller's write callback and keep nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Font_Object;

enum { Font_Export_Format_TrueType = 1 };

enum {
  Font_Export_Error_Unsupported = 9, // [unsupported] no export operation, or a format other than TrueType
  Font_Export_Error_TooLarge = 8,    // [too large] the character map does not fit its 16-bit length
  Font_Export_Error_Missing = 16     // null object or write callback
};

struct Font_Export_Options {
  int format;
  uint32_t *required; // 65536 bits, allocated on first use; null: every glyph
};

typedef int (*Font_Export_WriteFn)(void *data, const void *bytes, size_t length);
// A run of character codes firstCode..lastCode mapping to firstGlyph onwards.
typedef int (*Font_Export_RangeFn)(void *data, struct Font_Object *object, uint32_t firstCode,
                                   uint32_t lastCode, uint32_t firstGlyph);

// Format 0 and no set; null when out of memory.
Font_Export_Options *Font_Export_Options_create(void);
void Font_Export_Options_destroy(Font_Export_Options *options);
void Font_Export_Options_setFormat(Font_Export_Options *options, int format);
// Adds glyphs to the required set; 1 when out of memory; null options: 0.
int Font_Export_Options_setRequiredGlyphs(Font_Export_Options *options, const uint16_t *glyphs, int count);
// True without options or without a set.
bool Font_Export_Options_isGlyphRequired(const Font_Export_Options *options, uint32_t glyph);

// True when the first object of the base chain that owns a stream can export.
bool Font_Object_isExportable(const struct Font_Object *object);
// 16 for a null object or write, 9 without an export operation, else the
// operation's result.
int Font_Object_export(struct Font_Object *object, Font_Export_Options *options, Font_Export_WriteFn write,
                       void *data);
// The TrueType writer (the export operation of TrueType-based objects).
int Font_Generic_export(struct Font_Object *object, Font_Export_Options *options, Font_Export_WriteFn write,
                        void *data);
// The ToUnicode CMap of the object's glyphs.
int Font_Object_exportCMap(struct Font_Object *object, Font_Export_WriteFn write, void *data);
// Reports the runs of required, non-zero glyphs whose code - glyph is
// constant, in ascending code order; a non-zero callback result stops and is
// returned.
int Font_Object_convertCMapCharRanges(struct Font_Object *object, const Font_Export_Options *options,
                                      Font_Export_RangeFn callback, void *data);
// Calls callback(data, object, glyph, glyph, code) for each code 1..65535
// that maps to a non-zero glyph.
int Font_Object_convertCMapGlyphRanges(struct Font_Object *object, Font_Export_RangeFn callback, void *data);
