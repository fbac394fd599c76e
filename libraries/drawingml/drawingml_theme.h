// The DrawingML theme of a document or slide master: its twelve scheme
// colours, its major and minor fonts, the fill and line styles of its
// format scheme, and the colour map of the document or slide being read.
// A theme part is parsed once into a node tree that lives as long as the
// theme (typefaces and names point into it). Readers initialise, parse,
// set up palettes and maps, look colours and fonts up, and finalise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/drawingml/drawingml_color.h"
#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"

struct Edr_Style_Property;

typedef struct Drawingml_ThemeColour {
  OoxmlTagId tag; // a:dk1, a:lt1 ...
  Edr_Style_Color colour;
} Drawingml_ThemeColour;

typedef struct Drawingml_ThemeFont {
  OoxmlTagId tag; // a:majorFont or a:minorFont
  const char *latin, *eastAsian, *complexScript; // into the tree, or null
} Drawingml_ThemeFont;

typedef struct Drawingml_ColourMapEntry {
  char *scheme; // owned
  char *mapped; // owned
} Drawingml_ColourMapEntry;

enum { Drawingml_Dash_None = 0 };

typedef struct Drawingml_LineStyle {
  int32_t width; // EMU
  Drawingml_RawColor colour;
  int32_t dash; // 0, Edr_StyleV_Solid, Edr_StyleV_Dashed or Edr_StyleV_Dotted
} Drawingml_LineStyle;

typedef struct Drawingml_GradientStop {
  int32_t position; // 1/1000 percent
  Drawingml_RawColor colour;
} Drawingml_GradientStop;

typedef struct Drawingml_GradientDesc {
  int32_t angle; // 1/60000 degree
  int scaled;
  int32_t stopCount;
  Drawingml_GradientStop *stops; // owned
} Drawingml_GradientDesc;

typedef struct Drawingml_FillStyle {
  Drawingml_RawColor colour;
  Drawingml_GradientDesc *gradient; // owned, or null
} Drawingml_FillStyle;

// The caller allocates the record.
typedef struct Drawingml_Theme {
  Ooxml_Context *ooxml;
  uint16_t *partName; // owned
  XmlParser parser;   // owns the tree
  int parsed;
  int32_t colourCount;
  Drawingml_ThemeColour *colours; // owned, document order
  const char *colourSchemeName;
  int32_t mapCount;
  Drawingml_ColourMapEntry *map; // owned
  const char *fontSchemeName;
  int32_t fontCount;
  Drawingml_ThemeFont *fonts; // owned
  int32_t lineCount;
  Drawingml_LineStyle *lines; // owned
  int32_t fillCount;
  Drawingml_FillStyle *fills; // owned
} Drawingml_Theme;

// Most elements one theme part may hold; a larger part fails with 1.
enum { Drawingml_Theme_MaxNodes = 100000 };

// Clears the record, keeps the context and a copy of the part's name;
// non-zero on success, 0 on failure (null record or no memory).
int Drawingml_Theme_initialise(Drawingml_Theme *theme, Ooxml_Context *ooxml, const uint16_t *partName);
// Releases what the theme holds (the record stays the caller's); null ignored.
void Drawingml_Theme_finalise(Drawingml_Theme *theme);
// The same over a theme part's bytes in memory (no package needed).
int Drawingml_Theme_parseBytes(Drawingml_Theme *theme, const char *bytes, size_t length);
// Reads the part: 32772 without package or part name, 30214 for a part that
// is not well-formed XML or declares a document type, 1 out of memory or a
// part of too many elements, the part layer's errors, or a scheme error.
int Drawingml_Theme_parse(Drawingml_Theme *theme);
// The scheme colour at index (document order); black for a null theme;
// 32775 outside the scheme, 32772 without out.
int Drawingml_Theme_getColourByIndex(Drawingml_Theme *theme, int index, Edr_Style_Color *colour);
// The scheme colour of an element name without prefix ("accent3").
int Drawingml_Theme_getColourByName(Drawingml_Theme *theme, const char *name, Edr_Style_Color *colour);
// The palette index (0-11) of a scheme colour name through the colour map.
uint16_t Drawingml_Theme_name2index(Drawingml_Theme *theme, const char *name);
// Theme font names ("+mj-lt", "minor" ...) replace *typeface; other names
// keep the caller's preset. 32776 when the result is null.
int Drawingml_Theme_getFont(Drawingml_Theme *theme, const char *name, const char **typeface);
// Sets property to the theme's 12-colour palette; 30214 when the scheme has
// not exactly 12 colours (callers read it as "no palette").
int Drawingml_Theme_setupPalette(Drawingml_Theme *theme, struct Edr_Style_Property *property);
// Replaces the colour map with a p:clrMap or a:overrideClrMapping node's
// attributes.
int Drawingml_Theme_setPpmlColorPalleteMap(Drawingml_Theme *theme, NodeMngr_Node *node);
// Replaces the colour map with a w:clrSchemeMapping's attributes (name,
// value, ..., null).
int Drawingml_Theme_setWordmlColorPaletteMap(Drawingml_Theme *theme, OoxmlTagId tag, const char **attributes);
