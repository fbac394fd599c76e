// Least forms of what the presentation reader calls in parts not built yet:
// the slide private data and shape tags of the editing and saving code,
// and the DOM-based reader. Each answers success and keeps nothing, so a
// presentation reads and draws without them.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"

struct Edr;
struct Edr_Object;

// Private data of a slide, layout or master section (id, relationship id,
// part name, all 8-bit): 0.
int Ppml_Edit_attachSldPrivData(struct Edr *doc, struct Edr_Object *section, const char *id, const char *relId,
                                const char *partName);
// Remembers the element a shape group came from: 0.
int Pptx_Save_Slide_setSaveShapeTag(struct Edr *doc, struct Edr_Object *group, OoxmlTagId tag);
// Numbers the shapes for saving: 0.
int Pptx_Save_Slide_assignIndexes(struct Edr *doc, struct Edr_Object *root);
