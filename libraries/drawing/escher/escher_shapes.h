// Office preset shape types: their names and the outline geometry of each
// type for a box of a given size and a shape's adjust values.
//
// Outlines are built in output units with y growing upwards: x runs from 0
// to width, y from 0 (bottom edge) to height (top edge). A negative width or
// height mirrors the shape.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/path.h"

struct Escher_Shape;

enum { Escher_ShapeTypeCount = 203 };

// One extra outline of a shape, drawn after the main one with its own fill
// treatment: kind 0 fills with the shape's fill colour modulated in
// luminance by lumMod; kind 1 is stroked only; kind 2 is filled and stroked
// with the shape's own colours.
typedef struct Escher_ExtraPath {
  int32_t kind;
  int32_t lumMod;
  Wasp_Path *path;
  struct Escher_ExtraPath *next;
} Escher_ExtraPath;

// Up to ten adjust values; bit n of present is set when value[n] was given.
typedef struct Escher_Adjusts {
  int32_t value[10];
  uint32_t present;
} Escher_Adjusts;

// Pushes a record with a new empty path at the head of *list; null when
// either cannot be allocated.
Wasp_Path *Escher_addExtraPath(Escher_ExtraPath **list, int32_t kind, int32_t lumMod);
void Escher_destroyExtraPaths(Escher_ExtraPath *list);

// The outline of shape (its flip flags and adjust properties; free-form
// geometry for type 0) into path, which the caller created empty. 0 on
// success, also for types that draw nothing; otherwise the first failing
// path status or 1 when a needed extra path could not be made. On failure
// the caller destroys path and *extra.
int Escher_makePath(void *drawContext, Wasp_Path *path, struct Escher_Shape *shape, int type, int32_t width,
                    int32_t height, Escher_ExtraPath **extra);
// The same geometry from explicit adjust values, for shapes of the document
// model: type 0 draws nothing, no flips are applied and kind-0 extra paths
// carry their luminance factors in parts per 100000.
int Escher_makeAdjustedPath(Wasp_Path *path, int type, int32_t width, int32_t height,
                            const Escher_Adjusts *adjusts, Escher_ExtraPath **extra);

// The name of a type 0 to 202, "Unknown shape type" for any other.
const char *Escher_shape_name(int type);
// 0 and *type, or 19 when no type has the name (*type = -1).
int Escher_Shape_convertNameToType(const char *name, int *type);
// 0 when name is a shape type name, else 19.
int Escher_Shape_validateType(const char *name);
// Whether a type is one that draws nothing (text effects and retired types).
int Escher_Shape_drawsNothing(int type);
