#include "libraries/drawing/edr_drawing.h"

#include "libraries/platform/memory/pal_mem.h"

void Edr_Drawing_finaliseObj(struct Edr *doc, struct Edr_Object *group) {
  (void)doc;
  (void)group;
}

void Edr_DrawingInfo_destroy(Edr_DrawingInfo *info) { Pal_Mem_free(info); }
