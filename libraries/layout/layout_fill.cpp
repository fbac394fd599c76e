// Gradient fills of layout objects: a style's gradient value becomes a
// gradient fill of the fill layer over the object's box.
#include "libraries/layout/layout_fill.h"

#include "libraries/layout/layout_status.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/rasteriser/box.h"
#include "libraries/styles/edr_style_values.h"

int Layout_Fill_gradientStyle(const Edr_Style_Gradient *gradient,
                              const Edr_Style_Palette *palette, Gradient_Style **out) {
  *out = nullptr;
  if (gradient == nullptr) return 8;
  Gradient_Style *style = nullptr;
  int err = Gradient_Style_create(&style, gradient->count);
  if (err != 0) return err;
  // The fill layer carries units and spread method in its two producer
  // words; values it does not know keep its defaults.
  if (gradient->units == 0 || gradient->units == 1) style->producer[0] = gradient->units;
  if (gradient->spreadMethod >= 0 && gradient->spreadMethod <= 2)
    style->producer[1] = gradient->spreadMethod;
  switch (gradient->shape) {
  case Edr_Style_Gradient_Square:
    style->kind = Gradient_Style_Rectangular;
    for (int i = 0; i < 4; i++) style->geometry[i] = gradient->geometry[i];
    break;
  case Edr_Style_Gradient_Linear:
  case Edr_Style_Gradient_Radial:
    // Five geometry words: the fifth lands in the word after the four
    // (a linear gradient's diagonal variant).
    style->kind = gradient->shape == Edr_Style_Gradient_Linear ? Gradient_Style_Linear
                                                               : Gradient_Style_Radial;
    for (int i = 0; i < 4; i++) style->geometry[i] = gradient->geometry[i];
    style->scaled = gradient->geometry[4];
    break;
  default: break; // the style's own defaults
  }
  for (int32_t i = 0; i < gradient->count && err == 0; i++) {
    const Edr_Style_GradientStop *stop = &gradient->stops[i];
    Edr_Style_Color c = stop->color;
    if (stop->kind != 0) {
      if (palette == nullptr) {
        // No palette to take the colour from: nothing is drawn.
        Gradient_Style_destroy(style);
        return 0;
      }
      if (stop->index.index >= palette->count) {
        err = 8;
        break;
      }
      c = palette->colors[stop->index.index];
      c.a = stop->index.alpha;
      for (const Edr_Style_ColorTransform *t = stop->index.transforms; t != nullptr; t = t->next)
        Edr_Style_Color_transform(&c, t->kind, t->amount);
    }
    Gradient_Stop s = {stop->position, Edr_Style_Color_getRgba(&c)};
    err = Gradient_StyleStops_fill(style, i, &s);
  }
  if (err != 0) {
    Gradient_Style_destroy(style);
    return err;
  }
  *out = style;
  return 0;
}

int Layout_addGradientFill(Layout_FillOut *out, const Edr_Style_Gradient *gradient,
                           const BoundingBox *box, const Edr_Style_Palette *palette) {
  out->kind = Layout_Fill_Gradient;
  out->gradient = nullptr;
  out->colour = Layout_Colour{0, 0, 0, 0};
  Gradient_Style *style = nullptr;
  int err = Layout_Fill_gradientStyle(gradient, palette, &style);
  if (err != 0) return err;
  if (style == nullptr) {
    out->kind = Layout_Fill_Colour; // fully transparent
    return 0;
  }
  err = Gradient_Fill_create(&out->gradient, style, box);
  Gradient_Style_destroy(style);
  return err;
}
