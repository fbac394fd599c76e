// Character-map drivers: map UTF-16 code units to glyph numbers.
//
// An sfnt font's chosen cmap subtable is read on its first mapping by the
// lazy loader Font_TrueType_mapCharsToGlyphs, which decodes it with the
// driver of its format and installs that driver's lookup in the font
// object. Drivers live in a registry of seven formats (0, 2, 4, 6, 12 and
// the private 9998 and 9999) with three slots each: lookup, load, destroy.
//
// The lookup protocol: for each character whose glyph is still 0, look it
// up; a non-zero glyph is stored, the low 3 bits of fontIndexOf[i] become
// fontIndex and *remaining drops by one; mapping stops when it reaches 0.
#pragma once

#include <stdint.h>

#include "libraries/fonts/font_object.h"

struct Font_Stream;

struct Font_Cmap_Record {
  uint32_t format;
  void (*destroy)(void *data);
  void *data;
};

typedef int (*Font_Cmap_LoadFn)(Kelda_Context *ctx, Font_Object *font, struct Font_Stream *stream,
                                Font_Cmap_Record *record);
typedef void (*Font_Cmap_DestroyFn)(void *data);

enum { Font_Cmap_FormatCount = 7 };

struct Font_Cmap_Driver {
  Font_MapCharsFn map;
  Font_Cmap_LoadFn load;
  Font_Cmap_DestroyFn destroy;
};

struct Font_Cmap_Registry {
  Font_Cmap_Driver formats[Font_Cmap_FormatCount]; // 0, 2, 4, 6, 12, 9998, 9999
};

// Allocates the registry once: 1 when it exists afterwards, else 0.
int Font_Cmap_register(Font_Cmap_Registry **table);
void Font_Cmap_deregister(Font_Cmap_Registry **table);
// Fill one format's slots: 1, or 0 when the table is missing.
int Font_Cmap_Format0_register(Font_Cmap_Registry *table);
int Font_Cmap_Format2_register(Font_Cmap_Registry *table);
int Font_Cmap_Format4_register(Font_Cmap_Registry *table);
int Font_Cmap_Format6_register(Font_Cmap_Registry *table);
int Font_Cmap_Format12_register(Font_Cmap_Registry *table);
int Font_Cmap_Format9998_register(Font_Cmap_Registry *table);
int Font_Cmap_Format9999_register(Font_Cmap_Registry *table);

// The lazy loader of sfnt fonts (see the file comment).
int Font_TrueType_mapCharsToGlyphs(Font_Object *font, const uint16_t *chars, int count,
                                   int fontIndex, uint16_t *glyphs, uint8_t *fontIndexOf,
                                   int *remaining);
// Frees the font's character map and puts the lazy loader back.
void Font_TrueType_Cmap_Table_destroy(Font_Object *font);
// Builds a format 9998 map in a record whose data holds two arrays of 256
// glyph numbers (primary, secondary); 8 without them, 1 out of memory.
int Font_Cmap_Format9998_build(Font_Cmap_Record *record, const uint16_t *primary,
                               const uint16_t *secondary);
