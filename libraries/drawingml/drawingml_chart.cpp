// The least chart (drawingml_chart.h).
#include "libraries/drawingml/drawingml_chart.h"

#include "libraries/drawingml/drawingml.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

int Drawingml_Chart_create(Drawingml_Chart **chart, Drawingml_Theme *theme, Ooxml_Context *ooxml,
                           const uint16_t *partName) {
  if (chart != nullptr) *chart = nullptr;
  if (chart == nullptr || ooxml == nullptr || partName == nullptr) return Drawingml_Error_BadArgument;
  auto *c = (Drawingml_Chart *)Pal_Mem_calloc(1, sizeof(Drawingml_Chart));
  if (c == nullptr) return Error_OutOfMemory;
  c->partName = ustrdup(partName);
  if (c->partName == nullptr) {
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  c->theme = theme;
  *chart = c;
  return 0;
}

void Drawingml_Chart_destroy(Drawingml_Chart *chart) {
  if (chart == nullptr) return;
  Pal_Mem_free(chart->partName);
  Pal_Mem_free(chart);
}

int Drawingml_Chart_emitEdr(Drawingml_Chart *chart, Edr *, Edr_Obj, const int32_t *, int) {
  return chart == nullptr ? Drawingml_Error_BadArgument : 0;
}
