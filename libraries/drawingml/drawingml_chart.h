// DrawingML charts in their least form so far: a chart part is taken as an
// empty chart, and an empty chart adds nothing to the document. The chart
// reader that builds a chart's objects replaces these three.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/ooxml/ooxml_context.h"

struct Drawingml_Theme;

typedef struct Drawingml_Chart {
  uint16_t *partName; // owned
  struct Drawingml_Theme *theme; // not owned
} Drawingml_Chart;

// An empty chart of the part: 0, 32769 (Drawingml_Error_BadArgument) for a
// missing output, context or part name, 1 out of memory.
int Drawingml_Chart_create(Drawingml_Chart **chart, struct Drawingml_Theme *theme, Ooxml_Context *ooxml,
                           const uint16_t *partName);
// Null allowed.
void Drawingml_Chart_destroy(Drawingml_Chart *chart);
// The chart's objects under parent inside box {left, top, right, bottom}
// (16.16 inches): none for an empty chart. 0, or 32769 without a chart.
int Drawingml_Chart_emitEdr(Drawingml_Chart *chart, Edr *doc, Edr_Obj parent, const int32_t box[4], int flags);
