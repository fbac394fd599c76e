#include "libraries/drawing/edr_shape_definitions.h"

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr_dict.h"
#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/escher/escher_shapes.h"

int shapeDefsCmp(const void *a, const void *b) {
  int32_t x = (*(const Edr_ShapeDefinition *const *)a)->name;
  int32_t y = (*(const Edr_ShapeDefinition *const *)b)->name;
  return x < y ? -1 : x > y ? 1 : 0;
}

void Edr_ShapeDefinitions_destroy(void *definitions, uint32_t count) {
  Edr_ShapeDefinition **table = (Edr_ShapeDefinition **)definitions;
  for (uint32_t i = 0; table != nullptr && i < count; i++) Pal_Mem_free(table[i]);
  Pal_Mem_free(definitions);
}

int Edr_ShapeDefinition_find(Edr *doc, int32_t name, const Edr_ShapeDefinition **definition) {
  if (definition == nullptr) return Error_BadArgument;
  *definition = nullptr;
  if (doc == nullptr || doc->drawingInfo == nullptr || name == 0) return 0;
  Edr_DrawingInfo *info = doc->drawingInfo;
  Edr_ShapeDefinition **table = (Edr_ShapeDefinition **)info->shapeDefinitions;
  uint32_t lo = 0, hi = info->shapeDefinitionCount;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (table[mid]->name < name)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < info->shapeDefinitionCount && table[lo]->name == name) {
    *definition = table[lo]->type >= 0 ? table[lo] : nullptr;
    return 0;
  }
  char *text = nullptr;
  int err = Edr_Internal_Dict_getCharString(doc, name, &text);
  if (err != 0 || text == nullptr) {
    Pal_Mem_free(text);
    return err == Error_NotFound ? 0 : err;
  }
  int type = -1;
  // DrawingML presets are compiled from their own resource; a name outside
  // it is a miss there.
  if (!info->drawingml && Escher_Shape_convertNameToType(text, &type) != 0) type = -1;
  if (info->drawingml) type = -1;
  Pal_Mem_free(text);
  Edr_ShapeDefinition *record = (Edr_ShapeDefinition *)Pal_Mem_malloc(sizeof(Edr_ShapeDefinition));
  if (record == nullptr) return 1;
  record->name = name;
  record->type = type;
  void *grown = Pal_Mem_realloc(table, (size_t)(info->shapeDefinitionCount + 1) * sizeof(Edr_ShapeDefinition *));
  if (grown == nullptr) {
    Pal_Mem_free(record);
    return 1;
  }
  table = (Edr_ShapeDefinition **)grown;
  for (uint32_t i = info->shapeDefinitionCount; i > lo; i--) table[i] = table[i - 1];
  table[lo] = record;
  info->shapeDefinitions = table;
  info->shapeDefinitionCount++;
  *definition = type >= 0 ? record : nullptr;
  return 0;
}
