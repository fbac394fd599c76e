// Office drawing shapes: whether a name is one of the preset shape types a
// drawing group may carry, and the drawing records' public headers.
#pragma once

#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/drawing/escher/escher_shapes.h"

// 0 when name is a preset shape: one of the DrawingML presets when drawingml
// is set, else one of the Office drawing shape types; 19 otherwise.
int Escher_validateAutoshapeType(const char *name, int drawingml);

// Escher_Drawing_destroy for a drawing kept as an untyped pointer.
void Escher_Drawing_destroy(void *drawing);
