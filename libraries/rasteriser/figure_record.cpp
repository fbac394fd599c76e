// Creation and destruction of figure records.
#include "libraries/rasteriser/figure.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

int Wasp_Figure_create(Wasp_Figure **figure) {
  // Zeroed memory leaves the fields not set below, such as spare and the plotter formats, at zero.
  Wasp_Figure *f = (Wasp_Figure *)Pal_Mem_calloc(1, sizeof *f);
  *figure = f;
  if (f == nullptr) return Error_OutOfMemory;
  f->shapeKind = Wasp_FigureShape_Screen;
  f->colourKind = Wasp_FigureSource_Constant;
  f->colour.constant.format = 8;
  f->colour.constant.value = 0;
  f->alphaKind = Wasp_FigureSource_Constant;
  f->alpha.constant.format = 1;
  // Wasp_Figure_display returns at once for this value, so a new figure draws nothing until its
  // alpha is set.
  f->alpha.constant.value = 0;
  f->plotter = nullptr;
  return 0;
}

void Wasp_Figure_destroy(Wasp_Figure *figure) { Pal_Mem_free(figure); }
