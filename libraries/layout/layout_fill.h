// Fills of layout objects: gradients from a style's gradient value.
#pragma once

#include <stdint.h>

#include "libraries/layout/static_object.h"

struct Edr_Style_Gradient;
struct Edr_Style_Palette;
struct Gradient_Fill;
struct Gradient_Style;

// The fill an object gets: kind Layout_Fill_Colour with colour, or
// Layout_Fill_Gradient with gradient (owned by the caller).
typedef struct Layout_FillOut {
  int32_t kind;
  Layout_Colour colour;
  struct Gradient_Fill *gradient;
} Layout_FillOut;

// The fill layer's gradient style of gradient: its units, spread method,
// shape, geometry and stops, the colours of index stops taken from palette
// (with the stop's alpha, then its colour transforms). 0 with *style (the
// caller destroys it), or 0 with *style null when a stop needs a palette and
// there is none; 8 when gradient is null or an index is not below the
// palette's count; 1 out of memory.
int Layout_Fill_gradientStyle(const struct Edr_Style_Gradient *gradient,
                              const struct Edr_Style_Palette *palette,
                              struct Gradient_Style **style);

// A gradient fill of gradient over box. Stops that take their colour from
// the palette need one: without a palette the fill is a fully transparent
// colour (0); an index past the palette's entries gives 8. 0, 1 or 8.
int Layout_addGradientFill(Layout_FillOut *out, const struct Edr_Style_Gradient *gradient,
                           const BoundingBox *box, const struct Edr_Style_Palette *palette);
