// Metafile services as far as this build offers them (see the header).
#include "libraries/wmf/vector_graphic.h"

int VectorGraphic_isVectorGraphicFile(const struct Url *) { return 0; }

int VectorGraphic_createDispTreeText(void *) { return 0; }

int WMF_Core_initialise(void) { return 0; }

int WMF_Core_finalise(void) { return 0; }
