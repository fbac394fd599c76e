// Shape definitions by preset name: a shape names its geometry by a string
// of the document's dictionary; the drawing information keeps, sorted by
// that id, the definition found for each name the layout asked about. In
// documents of the Office binary formats a definition pairs the name with
// its preset type number; a name that has none is remembered as a miss, so
// it is looked up once per document.
#pragma once

#include <stdint.h>

typedef struct Edr Edr;

typedef struct Edr_ShapeDefinition {
  int32_t name; // dictionary id
  int32_t type; // Office preset type; -1: the name has no definition
} Edr_ShapeDefinition;

// *definition = the definition of name, or null when there is none (also
// for a name the dictionary does not hold). 0, 1 out of memory, 8 for a
// null definition pointer. The table is read and grown without a lock of
// its own: lookups run on the thread laying the document out and never
// yield while they change it.
int Edr_ShapeDefinition_find(Edr *doc, int32_t name, const Edr_ShapeDefinition **definition);
// Frees a definitions table of count entries; null accepted.
void Edr_ShapeDefinitions_destroy(void *definitions, uint32_t count);
// Orders two definition pointers by name id.
int shapeDefsCmp(const void *a, const void *b);
