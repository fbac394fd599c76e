// Fills of layout objects: gradients from a style's gradient value.
#pragma once

#include <stdint.h>

#include "libraries/layout/static_object.h"

struct Edr_Style_Gradient;
struct Edr_Style_Palette;
struct Gradient_Fill;

// The fill an object gets: kind Layout_Fill_Colour with colour, or
// Layout_Fill_Gradient with gradient (owned by the caller).
typedef struct Layout_FillOut {
  int32_t kind;
  Layout_Colour colour;
  struct Gradient_Fill *gradient;
} Layout_FillOut;

// A gradient fill of gradient over box. Stops that take their colour from
// the palette need one: without a palette the fill is a fully transparent
// colour (0); an index past the palette's entries gives 8. 0, 1 or 8.
int Layout_addGradientFill(Layout_FillOut *out, const struct Edr_Style_Gradient *gradient,
                           const BoundingBox *box, const struct Edr_Style_Palette *palette);
