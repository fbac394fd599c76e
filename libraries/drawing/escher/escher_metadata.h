// DrawingML preset shapes: their names in index order and the mapping of a
// preset's adjust-value names to drawing property ids.
#pragma once

enum { Escher_Metadata_PresetCount = 187 };

// The name of preset index 0-186, "Invalid shape type" for any other.
const char *Escher_Metadata_shapeName(int index);
// 0 when name is one of the presets, else 19. Names compare without regard
// to ASCII case, as files spell them in lower camel case.
int Escher_Metadata_shapeValidateType(const char *name);
// The preset index of a name, or -1.
int Escher_Metadata_shapeIndex(const char *name);
// The drawing property id (327 upwards) that holds adjust value name of
// the preset, or 1991 when the preset has no such adjust value.
int Escher_Metadata_name2propId(int index, const char *name);

#include <stdint.h>

struct Escher;
struct Escher_Shape;
struct Edr;
struct Edr_Object;
struct Edr_Style_Property;
struct Edr_Style_Gradient;

// Draws the preset of shape (its type is the preset index; its properties
// 327 upwards hold adjust values) for a box of width x height document
// units into group, with y growing upwards from the box's top-left corner.
// A negative width or height mirrors that axis. Each path of the preset is
// painted by its own fill mode and stroke choice: with the fill colour
// (tinted or shaded for the lighter and darker modes) or the gradient, and
// with the line colour when the shape has a line (null: none); stroked
// paths are shortened by the arrowhead lengths and dashed as the shape's
// line says. *textRect is set to null. Presets above 186 draw nothing. 0,
// 8 for an arc without a current point, or the first error of the path,
// dash or document calls (the path being built is destroyed).
int Escher_Metadata_createShape(struct Escher *escher, struct Escher_Shape *shape, struct Edr *doc,
                                struct Edr_Object *group, int32_t width, int32_t height, int32_t startLength,
                                int32_t endLength, const struct Edr_Style_Property *lineColour,
                                const struct Edr_Style_Gradient *gradient, const struct Edr_Style_Property *fillColour,
                                void **textRect);
