// Office drawing shapes into the document model: fill, line, arrowhead and
// dash styles and the outline paths of each shape, group members placed
// inside their group's box.
#pragma once

#include <stdint.h>

#include "libraries/powerpoint/escher/escher_drawing.h"

struct Edr;
struct Edr_Object;

// Emits shape index of drawing (-1: its background shape) under parent,
// in the box (document units, y downwards). An index outside the drawing
// or a deleted shape emits nothing. Calls the Escher's shape callback after
// the shape; its result is the result.
int Escher_emitShape(struct Edr *doc, struct Edr_Object *parent, Escher *escher, Escher_Drawing *drawing, int index,
                     BoundingBox *anchor, int32_t rotation);
