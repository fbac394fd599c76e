// Office drawing shapes, in their least form: whether a name is one of the
// preset shape types a drawing group may carry.
#pragma once

// 0 when name is a preset shape type for documents of docType, 19 otherwise.
int Escher_validateAutoshapeType(const char *name, int docType);

// Frees one drawing of a sheet or slide with all it holds; null allowed.
// Least form: a drawing is one engine block until drawings are modelled.
void Escher_Drawing_destroy(void *drawing);
