// The DrawingML theme of an OOXML document: its colour, font and format
// schemes. For now only the calls the word-processing reader makes exist,
// and they read nothing: initialising succeeds, parsing and the palette
// calls do nothing.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"

struct Edr_Style_Property;

// The caller allocates the record.
typedef struct Drawingml_Theme {
  Ooxml_Context *ooxml;
  const uint16_t *partName;
} Drawingml_Theme;

// Clears the record and keeps the part's name; non-zero on success, 0 on
// failure (a null record).
int Drawingml_Theme_initialise(Drawingml_Theme *theme, Ooxml_Context *ooxml, const uint16_t *partName);
// Releases what the theme holds (the record stays the caller's).
void Drawingml_Theme_finalise(Drawingml_Theme *theme);
int Drawingml_Theme_parse(Drawingml_Theme *theme);
int Drawingml_Theme_setupPalette(Drawingml_Theme *theme, struct Edr_Style_Property *property);
// Takes the colour mapping of a w:clrSchemeMapping element; 0.
int Drawingml_Theme_setWordmlColorPaletteMap(Drawingml_Theme *theme, OoxmlTagId tag, const char **attributes);
