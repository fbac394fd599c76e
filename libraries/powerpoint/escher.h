// Office drawing shapes: whether a name is one of the preset shape types a
// drawing group may carry, and the drawing records' public headers.
#pragma once

#include "libraries/powerpoint/escher/escher_drawing.h"

// 0 when name is a preset shape type for documents of docType, 19 otherwise.
int Escher_validateAutoshapeType(const char *name, int docType);

// Escher_Drawing_destroy for a drawing kept as an untyped pointer.
void Escher_Drawing_destroy(void *drawing);
