// Font handles and the open-font set (inside the fonts library; others use
// font.h).
#pragma once

#include <stdint.h>

#include "libraries/fonts/font_context.h"
#include "libraries/rasteriser/transform.h"

struct Font_Object;

// One opened font object, shared by every handle that draws with it.
struct Font_OpenFont {
  int refs;
  struct Font_Object *object;
  struct Font_Figure *figure; // drawing state, set up for each run
  struct Font_Lines *lines;   // decoration lines, set up for each run
};

struct Font_Handle {
  Font_Context *context;
  Wasp_Transform transform;
  Font_OpenFont *fonts[Font_MaxHandleFonts];
  int count;
  int primaryCount;
  Font_OpenFont *altered; // the open record of an altered font among the requested ones, or null
  int refs;
  uint32_t symbolFlags; // 1 Zapf Dingbats, 2 Symbol, 4 Wingdings
};

// The open-font set of a font context: one record per opened font object,
// shared by every handle that draws with it. The font mutex is held by the
// caller of each.
// Empties the set. 0.
int Font_OpenFonts_create(Font_Context *fc);
// Releases every record, last first (with what matching made for its
// object, its cache entries and its drawing state), and frees the array.
void Font_OpenFonts_destroy(Font_Context *fc);
// The record of an object: an existing one gains a reference, else a new one
// is made with its figure and line caches. Either way the object gains a
// user reference. 0 or 1.
int Font_OpenFont_createCounted(Font_Context *fc, struct Font_Object *object, Font_OpenFont **record);
// Drops one reference of the record and one user reference of its object; at
// zero the record goes with what matching made for its object.
void Font_OpenFont_destroyCounted(Font_Context *fc, Font_OpenFont *record);
// Clears the object from every record holding it (the records stay, empty);
// *found tells whether any did.
void Font_OpenFonts_exciseObject(Font_Context *fc, const struct Font_Object *object, int *found);
