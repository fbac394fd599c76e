// Gradient fills of layout objects: a style's gradient value becomes a
// gradient fill of the fill layer over the object's box.
#include "libraries/layout/layout_fill.h"

#include "libraries/layout/layout_status.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/rasteriser/box.h"
#include "libraries/styles/edr_style_values.h"

int Layout_addGradientFill(Layout_FillOut *out, const Edr_Style_Gradient *gradient,
                           const BoundingBox *box, const Edr_Style_Palette *palette) {
  out->kind = Layout_Fill_Gradient;
  out->gradient = nullptr;
  out->colour = Layout_Colour{0, 0, 0, 0};
  if (gradient == nullptr) return 8;
  Gradient_Style *style = nullptr;
  int err = Gradient_Style_create(&style, gradient->count);
  if (err != 0) return err;
  switch (gradient->shape) {
  case Edr_Style_Gradient_Linear: style->kind = Gradient_Style_Linear; break;
  case Edr_Style_Gradient_Square: style->kind = Gradient_Style_Rectangular; break;
  case Edr_Style_Gradient_Radial: style->kind = Gradient_Style_Radial; break;
  default: break; // the style's own defaults
  }
  if (gradient->shape >= Edr_Style_Gradient_Linear && gradient->shape <= Edr_Style_Gradient_Radial)
    for (int i = 0; i < 4; i++) style->geometry[i] = gradient->geometry[i];
  for (int32_t i = 0; i < gradient->count && err == 0; i++) {
    const Edr_Style_GradientStop *stop = &gradient->stops[i];
    Edr_Style_Color c = stop->color;
    if (stop->kind != 0) {
      if (palette == nullptr) {
        // No palette to take the colour from: nothing is drawn.
        Gradient_Style_destroy(style);
        out->kind = Layout_Fill_Colour;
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
  if (err == 0) err = Gradient_Fill_create(&out->gradient, style, box);
  Gradient_Style_destroy(style);
  return err;
}
