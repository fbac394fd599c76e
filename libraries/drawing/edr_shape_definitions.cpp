#include "libraries/drawing/edr_shape_definitions.h"

#include "libraries/platform/memory/pal_mem.h"

void Edr_ShapeDefinitions_destroy(void *definitions, uint32_t count) {
  (void)count;
  Pal_Mem_free(definitions);
}
