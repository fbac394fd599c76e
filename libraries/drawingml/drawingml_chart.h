// DrawingML charts: a chart part (c:chartSpace) read into a node tree and
// turned into the chart objects of the document's chart model (series with
// their cached values, categories, names and markers, axes, titles, the
// legend, the 3-D view and the boxes of the layout). The chart model lays
// the objects out and draws them.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"

struct Drawingml_Theme;

typedef struct Drawingml_Chart {
  XmlParser dom;
  Ooxml_Context *ooxml;          // not owned
  struct Drawingml_Theme *theme; // not owned
  uint16_t *partName;            // owned
  Edr *document;
  uint16_t *title, *catTitle, *valTitle; // owned UTF-16, or null
  int32_t width, height;
  int32_t plot[4], chartTitle[4], catTitleBox[4], valTitleBox[4], legend[4];
  int varyColors;
} Drawingml_Chart;

// Parses the chart part. 32769 (Drawingml_Error_BadArgument) for a missing
// output, context, package or name; 1 out of memory; the parser's errors
// (the reader is then freed).
int Drawingml_Chart_create(Drawingml_Chart **chart, struct Drawingml_Theme *theme, Ooxml_Context *ooxml,
                           const uint16_t *partName);
// Null allowed.
void Drawingml_Chart_destroy(Drawingml_Chart *chart);
// Builds the chart's objects under parent inside box {left, top, right,
// bottom} (16.16 inches); flags non-zero puts a Position style object first.
// 16 for a null argument, 8 without a parsed part, 32777 for no chart type
// this reader knows, 32778 for malformed chart markup.
int Drawingml_Chart_emitEdr(Drawingml_Chart *chart, Edr *doc, Edr_Obj parent, const int32_t box[4], int flags);
// Parses chart markup from memory (tests and fuzzing); as _create.
int Drawingml_Chart_createFromBytes(Drawingml_Chart **chart, struct Drawingml_Theme *theme, Ooxml_Context *ooxml,
                                    const char *bytes, size_t length);
