// Least forms of the direct-path slide writer, which the presentation
// reader and the save call: the shape tags and indexes it matches shapes
// by, and the slide write itself, which for now writes each slide part
// back as it was read (only slide order, duplication and deletion are
// saved). The DOM-based reader answers that it does not read the kind
// (30210).
#pragma once

#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"

struct Edr;
struct Edr_Object;

// Remembers the element a shape group came from: 0.
int Pptx_Save_Slide_setSaveShapeTag(struct Edr *doc, struct Edr_Object *group, OoxmlTagId tag);
// Numbers the shapes for saving: 0.
int Pptx_Save_Slide_assignIndexes(struct Edr *doc, struct Edr_Object *root);
