#include "libraries/drawing/edr_drawing.h"

#include "libraries/edr/edr_document.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

void Edr_Drawing_finaliseObj(struct Edr *doc, struct Edr_Object *group) {
  (void)doc;
  (void)group;
}

void Edr_DrawingInfo_destroy(Edr_DrawingInfo *info) { Pal_Mem_free(info); }

int Edr_Drawing_assignShapeId(struct Edr *doc, void *unused, struct Edr_Object *group) {
  (void)unused;
  (void)group;
  return doc->drawingInfo == nullptr ? Error_NotFound : 0;
}

int Edr_Drawing_shapeTypeAdded(struct Edr *doc) {
  (void)doc;
  return 0;
}

int Edr_Drawing_setShapeDefaults(struct Edr *doc, struct Edr_Object *group) {
  (void)doc;
  (void)group;
  return 0;
}
