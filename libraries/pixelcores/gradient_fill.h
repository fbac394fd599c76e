// Gradients of the fill layer, in their least form: a gradient style (type,
// mode, geometry and stops) and a gradient fill of a box, records that keep
// the parameters they were made with. The fill owned by a box or path
// static object is destroyed with it. Drawing comes with the fill code.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

typedef struct Gradient_Style {
  int32_t type;         // linear, square, radial
  int32_t mode;         // spread
  int32_t geometryKind;
  int32_t geometry[5];
  int32_t stopCount;    // 2 to 20
  int32_t positions[20]; // 16.16
  uint32_t colours[20];  // RGBA, R in the low byte
} Gradient_Style;

typedef struct Gradient_Fill {
  Gradient_Style style;
  BoundingBox box;
} Gradient_Fill;

// *style = a style with count stops (2 to 20, else 8; 1 when out of memory).
int Gradient_Style_create(Gradient_Style **style, int32_t count, const int32_t *positions,
                          const uint32_t *colours);
void Gradient_Style_destroy(Gradient_Style *style);
// *fill = a gradient of style over box; 0 or 1.
int Gradient_Fill_create(Gradient_Fill **fill, const Gradient_Style *style, const BoundingBox *box);
// Null allowed.
void Gradient_Fill_destroy(Gradient_Fill *fill);
