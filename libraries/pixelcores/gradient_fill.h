// Gradient fills, in their least form: a record that keeps the parameters a
// gradient was made with, owned by the box or path that fills with it.
// Drawing comes with the fill code proper.
#pragma once

#include <stdint.h>

typedef struct Gradient_Fill {
  int32_t kind;       // linear, radial, ...
  int32_t params[8];  // the geometry the gradient was made with
  int32_t stopCount;
  uint32_t *stopColours; // owned, stopCount entries (R low byte)
  int32_t *stopOffsets;  // owned, stopCount entries, 16.16
} Gradient_Fill;

// *out = a fill with copies of the stops; 0, 1 when out of memory, 8 for a
// stop count outside 0..20.
int Gradient_Fill_create(Gradient_Fill **out, int32_t kind, const int32_t params[8],
                         int32_t stopCount, const uint32_t *colours, const int32_t *offsets);
// Null allowed.
void Gradient_Fill_destroy(Gradient_Fill *fill);
