/*
 * Allocates zero-filled gradient records and frees them; a fill holds its own copy of the style
 * and box, so the style may be destroyed first.
 */
#include "libraries/pixelcores/gradient_fill.h"

#include "libraries/platform/memory/pal_mem.h"

int Gradient_Style_create(Gradient_Style **style, int32_t count, const int32_t *positions,
                          const uint32_t *colours) {
  *style = nullptr;
  if (count < 2 || count > 20) return 8;
  Gradient_Style *s = (Gradient_Style *)Pal_Mem_calloc(1, sizeof(Gradient_Style));
  if (s == nullptr) return 1;
  s->stopCount = count;
  // Either array may be null, which leaves its entries zero.
  for (int32_t i = 0; i < count; i++) {
    s->positions[i] = positions != nullptr ? positions[i] : 0;
    s->colours[i] = colours != nullptr ? colours[i] : 0;
  }
  *style = s;
  return 0;
}

void Gradient_Style_destroy(Gradient_Style *style) { Pal_Mem_free(style); }

int Gradient_Fill_create(Gradient_Fill **fill, const Gradient_Style *style, const BoundingBox *box) {
  *fill = (Gradient_Fill *)Pal_Mem_calloc(1, sizeof(Gradient_Fill));
  // *fill already holds calloc's null here, so the caller has nothing to free.
  if (*fill == nullptr) return 1;
  (*fill)->style = *style;
  (*fill)->box = *box;
  return 0;
}

void Gradient_Fill_destroy(Gradient_Fill *fill) { Pal_Mem_free(fill); }
