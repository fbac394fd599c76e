// Office drawing shapes into the document model: fill, line, arrowhead and
// dash styles and the outline paths of each shape, group members placed
// inside their group's box.
#pragma once

#include <stdint.h>

#include "libraries/drawing/escher/escher_drawing.h"

struct Edr;
struct Edr_Object;

// Emits shape index of drawing (-1: its background shape) under parent,
// in the box (document units, y downwards). An index outside the drawing
// or a deleted shape emits nothing. Calls the Escher's shape callback after
// the shape; its result is the result.
int Escher_emitShape(struct Edr *doc, struct Edr_Object *parent, Escher *escher, Escher_Drawing *drawing, int index,
                     BoundingBox *anchor, int32_t rotation);

struct Escher_Properties;
struct Wasp_Transform;
struct Edr_Style_Property;

// Adds a copy of style property p, or a keyword property of type, as the
// last child of group.
int Escher_emitStyle(struct Edr *doc, struct Edr_Object *group, struct Edr_Style_Property *p);
int Escher_emitKeyword(struct Edr *doc, struct Edr_Object *group, int32_t type, uint16_t value);

// Draws blip blipIndex (1-based) of the Escher into the box (document
// units) under parent: a metafile is played into it, a bitmap placed as an
// image with the property set's crops and the given opacity (16.16). An
// index outside the store, an empty blip or one kept in no stream draws
// nothing.
int Escher_imageFrame(Escher *escher, const struct Escher_Properties *props, struct Edr *doc, struct Edr_Object *parent,
                      int blipIndex, const struct Wasp_Transform *transform, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t opacity);
