#include "libraries/pixelcores/gradient_fill.h"

#include "libraries/platform/memory/pal_mem.h"

int Gradient_Fill_create(Gradient_Fill **out, int32_t kind, const int32_t params[8],
                         int32_t stopCount, const uint32_t *colours, const int32_t *offsets) {
  *out = nullptr;
  if (stopCount < 0 || stopCount > 20) return 8;
  Gradient_Fill *g = (Gradient_Fill *)Pal_Mem_calloc(1, sizeof(Gradient_Fill));
  if (g == nullptr) return 1;
  g->kind = kind;
  for (int i = 0; i < 8; i++) g->params[i] = params != nullptr ? params[i] : 0;
  if (stopCount > 0) {
    g->stopColours = (uint32_t *)Pal_Mem_malloc(sizeof(uint32_t) * stopCount);
    g->stopOffsets = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * stopCount);
    if (g->stopColours == nullptr || g->stopOffsets == nullptr) {
      Gradient_Fill_destroy(g);
      return 1;
    }
    for (int i = 0; i < stopCount; i++) {
      g->stopColours[i] = colours != nullptr ? colours[i] : 0;
      g->stopOffsets[i] = offsets != nullptr ? offsets[i] : 0;
    }
  }
  g->stopCount = stopCount;
  *out = g;
  return 0;
}

void Gradient_Fill_destroy(Gradient_Fill *fill) {
  if (fill == nullptr) return;
  Pal_Mem_free(fill->stopColours);
  Pal_Mem_free(fill->stopOffsets);
  Pal_Mem_free(fill);
}
