// Office drawing shapes, in their least form: whether a name is one of the
// preset shape types a drawing group may carry.
#pragma once

// 0 when name is a preset shape type for documents of docType, 19 otherwise.
int Escher_validateAutoshapeType(const char *name, int docType);
