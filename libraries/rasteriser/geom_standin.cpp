/*
 * Narrows one box to its overlap with another, hands out one shared identity transform, and
 * allocates and frees path records, each with its own word buffer.
 */
#include "libraries/rasteriser/geom_standin.h"

#include "libraries/platform/memory/pal_mem.h"

// Boxes that do not meet leave x1 <= x0 or y1 <= y0; the result is not normalised, so callers test
// for that.
BoundingBox *BoundingBox_intersect(BoundingBox *a, const BoundingBox *b) {
  if (b->x0 > a->x0) a->x0 = b->x0;
  if (b->y0 > a->y0) a->y0 = b->y0;
  if (b->x1 < a->x1) a->x1 = b->x1;
  if (b->y1 < a->y1) a->y1 = b->y1;
  return a;
}

static const Wasp_Transform identity = {0x10000, 0, 0, 0x10000, 0, 0};

const Wasp_Transform *Wasp_Transform_getId(void) { return &identity; }

int Wasp_Path_create(Wasp_Path **path, int32_t resolution) {
  *path = nullptr;
  Wasp_Path *p = (Wasp_Path *)Pal_Mem_malloc(sizeof *p);
  if (p == nullptr) return 1;
  p->data = (int32_t *)Pal_Mem_malloc(32 * sizeof(int32_t));
  if (p->data == nullptr) {
    Pal_Mem_free(p);
    return 1;
  }
  p->end = p->data;
  p->lastMove = nullptr;
  p->capacity = 32;
  p->count = 0;
  p->resolution = resolution;
  p->state = 0;
  *path = p;
  return 0;
}

void Wasp_Path_destroy(Wasp_Path *path) {
  if (path == nullptr) return;
  Pal_Mem_free(path->data);
  Pal_Mem_free(path);
}
