// Font objects: one font face each, whatever its kind.
//
// Installed file fonts, faces of collections, stroke fonts, embedded and
// derived fonts all share Font_Object: font-wide metrics in font units
// (font_units.h), the names it answers to, its style word, its language
// set, and a table of operations each kind fills. A slot may start as a
// loader that replaces itself with the real operation on first use.
// Objects are changed only under the font engine's mutex.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Font_Lang;
struct Font_Outline;
struct Font_Stream;
struct Url;
struct Font_Object;

enum {
  Font_Kind_Unknown = ',',
  Font_Kind_Ef1 = '-',
  Font_Kind_TrueType = '.',
  Font_Kind_CollectionFace = '/',
  Font_Kind_Embedded = '0',
  Font_Kind_Stroke = '1',
  Font_Kind_Forged = '2',
  Font_Kind_Altered = '3',
  Font_Kind_Synthesised = '4',
  Font_Kind_Spaces = '5'
};

enum {
  Font_Object_Flag_Clone = 1,
  Font_Object_Flag_Embedded = 2,
  Font_Object_Flag_AllEmpty = 4
};

enum { Font_Object_Unset = 0x7FFFFFFF };

// Slots of the kind-specific data.
enum {
  Font_Data_Info = 0,  // the TrueType information table
  Font_Data_Loca = 1,  // location table, or the stroke locations
  Font_Data_Hmtx = 2,  // horizontal metrics, or the stroke widths
  Font_Data_Kern = 3,  // kerning pairs
  Font_Data_Cmap = 4,  // character-map record
  Font_Data_Other = 5  // forge data or a standard-14 record
};

typedef int (*Font_GetOutlineFn)(Font_Object *font, uint16_t glyph, Font_Outline **outline);
typedef int (*Font_MapCharsFn)(Font_Object *font, const uint16_t *chars, int count, int fontIndex,
                               uint16_t *glyphs, uint8_t *fontIndexOf, int *remaining);
typedef int (*Font_FindGlyphClassFn)(Font_Object *font, uint16_t glyph, int *glyphClass);
typedef int (*Font_GlyphSubstFn)(Font_Object *font, int fontIndex, const uint16_t *chars,
                                 uint16_t *glyphs, uint8_t *fontIndexOf, int count);
typedef int (*Font_GetWidthsFn)(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                                const uint8_t *fontIndexOf, int16_t *xOffsets, uint16_t *advances);
typedef int (*Font_ApplyKernsFn)(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                                 const uint8_t *fontIndexOf, int16_t *adjustments);
struct Font_Export_Options;
// Writes the font as a program through write (which returns 0 or an error
// that ends the export).
typedef int (*Font_ExportFn)(Font_Object *font, struct Font_Export_Options *options,
                             int (*write)(void *data, const void *bytes, size_t size), void *data);
typedef int (*Font_GetGlyphOffsetFn)(Font_Object *font, uint16_t glyph, uint32_t *offset,
                                     uint32_t *length);

struct Font_Object {
  Font_Object *base;
  Kelda_Context *ctx;
  uint32_t kind;
  int encodingKind;
  uintptr_t value;
  char *names; // family names separated by ':'; may be null
  uint32_t characteristics;
  struct Font_Lang *lang; // shared with the base when there is one
  uint16_t headFlags, unitsPerEm, glyphCount, glyphCount2;
  uint32_t flags;
  int32_t lineGap;
  int32_t underlinePosition, lineThickness, overlinePosition, ascent, descent;
  int32_t averageWidth; // design units
  uint32_t firstChar, lastChar;
  int32_t xMin, yMin, xMax, yMax;
  Font_GetOutlineFn getOutline;
  Font_MapCharsFn mapCharsToGlyphs;
  Font_FindGlyphClassFn findGlyphClass;
  Font_GlyphSubstFn glyphSubst;
  Font_GetWidthsFn getWidths;
  Font_ApplyKernsFn applyKerns;
  Font_ExportFn exportFont;
  struct {
    void *data;
    int (*translate)(void *data, uint16_t *codes, int count);
    void (*release)(void *data);
  } translator;
  struct Font_Stream *stream;
  int users;
  void (*destroyObject)(Font_Object *font);
  Font_GetGlyphOffsetFn getGlyphOffset;
  void *data[6];
};

// A zero-filled object of that kind; see the file comment. With a base it
// takes a reference on the base and copies its metrics, sharing its
// language set. 0 or 1.
int Font_Object_create(Kelda_Context *ctx, uint32_t kind, uintptr_t value, Font_Object *base,
                       Font_Object **object);
// Fills the defaults of unset metrics and clears the line gap.
void Font_Object_createDone(Font_Object *object);
// Null allowed.
void Font_Object_destroy(Font_Object *object);
void Font_Object_ref(Font_Object *object);
// Drops a reference; the drop to 0 closes the stream and returns its result.
int Font_Object_deref(Font_Object *object);
int Font_Object_getName(const Font_Object *object, char *buffer, size_t size);
// Appends ":" and names while the result stays under 253 characters and
// replaces the characteristics word; 1 when out of memory.
int Font_Object_setCharacteristics(Font_Object *object, const char *names, uint32_t word);
// values[0] the advance, values[1] the x offset, font units.
int Font_Object_getGlyphMetrics(Font_Object *object, uint16_t glyph, int32_t values[2]);
int Font_Object_getScaledGlyphMetrics(Font_Object *object, uint16_t glyph, int32_t size,
                                      int32_t out[2]);
// The metrics of the glyph of one character, or {0, 0} when not mapped.
int Font_Object_getMetrics(Font_Object *object, uint16_t character, int32_t size, int32_t out[2]);
// Values in the face's own units; null outputs are skipped. box: 4 values.
void Font_Object_getOriginalValues(const Font_Object *object, int16_t *ascent, int16_t *descent,
                                   int32_t *box);
void Font_Object_getCharacterIndices(const Font_Object *object, uint16_t *first, uint16_t *last);
int Font_Object_getNumberOfGlyphs(const Font_Object *object);
const char *Font_Object_getDefaultName(const Font_Object *object);

int Font_Object_defaultFindGlyphClass(Font_Object *font, uint16_t glyph, int *glyphClass);
int Font_Object_defaultGlyphSubst(Font_Object *font, int fontIndex, const uint16_t *chars,
                                  uint16_t *glyphs, uint8_t *fontIndexOf, int count);
int Font_Object_applyKerns(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                           const uint8_t *fontIndexOf, int16_t *adjustments);

enum { Font_Object_MaxFaces = 12 };
// Loads the faces of a font file: objects has room for 12; *count is set to
// how many were made. 0 or an error (nothing is kept then).
int Font_Object_loadFont(Kelda_Context *ctx, const struct Url *url, Font_Object **objects,
                         int *count);
// The file kind from a URL's extension (Font_Kind_*); 1 when out of memory.
int Font_Internal_getFormat(const struct Url *url, uint32_t *kind);
