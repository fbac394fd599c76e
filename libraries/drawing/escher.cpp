/*
 * Forwards shape name checks by document family; the cast selects the typed destroy overload.
 */
#include "libraries/drawing/escher.h"

int Escher_validateAutoshapeType(const char *name, int drawingml) {
  return drawingml ? Escher_Metadata_shapeValidateType(name) : Escher_Shape_validateType(name);
}

void Escher_Drawing_destroy(void *drawing) { Escher_Drawing_destroy((Escher_Drawing *)drawing); }
