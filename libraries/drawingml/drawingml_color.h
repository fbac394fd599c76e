// DrawingML colours: the colour elements (srgbClr, scrgbClr, sysClr,
// prstClr, hslClr, schemeClr) with their transform children, read into a
// style property (a fixed colour, or a theme colour index with its pending
// transforms) or, inside a theme, into a raw colour that keeps the scheme
// name unresolved.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/node_tree.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_values.h"

struct Drawingml_Theme;

typedef struct Drawingml_ColorTransformNode {
  struct Drawingml_ColorTransformNode *next;
  int32_t kind;
  int32_t value;
} Drawingml_ColorTransformNode;

// A colour of a theme's format scheme, owned by the theme.
typedef struct Drawingml_RawColor {
  uint8_t rgba[4];
  char *schemeName;                         // owned, or null
  Drawingml_ColorTransformNode *transforms; // owned, document order
} Drawingml_RawColor;

// Sets property (of the given type) to the colour the node's colour children
// describe: a _Color, or a _ColorIndex with pending transforms for a scheme
// colour; None when the node has no colour child. 32772 for a null
// argument, 32768 for a colour element lacking what it needs.
int Drawingml_Color_getColor(Edr_Style_Property *property, NodeMngr_Node *node, int32_t type,
                             struct Drawingml_Theme *theme);
// The four bytes of a property made by Drawingml_Color_getColor, a scheme
// colour resolved against theme (black without one). 16 for a null
// argument, 8 for a property that is no colour.
int Drawingml_Color_getColorFromProp(Edr_Style_Color *color, const Edr_Style_Property *property,
                                     struct Drawingml_Theme *theme);
int Drawingml_Color_getRawColor(Drawingml_RawColor *raw, NodeMngr_Node *node);
// Frees the scheme name and transforms; null ignored.
void Drawingml_Color_destroyRawColor(Drawingml_RawColor *raw);

// The colour of a preset colour name (compared without regard to case):
// 1 when found.
int Drawingml_Color_preset(const char *name, Edr_Style_Color *color);
// The transform kind of a tag id (0-27), or -1.
int Drawingml_Color_transformKind(OoxmlTagId tag);
