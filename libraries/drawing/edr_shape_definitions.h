// Shape definitions by preset name: a shape names its geometry by a string
// of the document's dictionary; the drawing information keeps, sorted by
// that id, the definition found for each name the layout asked about.
//
// In documents of the Office binary formats a definition pairs the name
// with its preset type number. DrawingML documents read the preset
// resource once, at the first miss, following its tags with a small
// scanner: every preset whose name the document's dictionary holds has its
// element handed to the XML parser and compiled into a record of one-byte operand codes
// (names: 31 built-ins, then the guides in order; constants: 255 - j is
// constant j) that the drawing layout evaluates; the places of the others
// in the resource are kept by name, and a shape that names one later has
// that element alone compiled. A preset beyond the record limits is skipped
// (its shapes draw nothing); a name without definition is remembered as a
// miss.
#pragma once

#include <stdint.h>

typedef struct Edr Edr;

// The record's head; a compiled record goes on (path bytes from byte 28,
// guide bytes at guideOffset ending with 18, constants at word
// constantOffset).
typedef struct Edr_ShapeDefinition {
  int32_t name;           // dictionary id
  int32_t type;           // Office preset type; 0 for a compiled record; -1 a miss
  int32_t guideOffset;    // bytes
  int32_t constantOffset; // 32-bit words
  uint8_t rect[4];        // text rectangle: operand codes l, t, r, b
  int32_t constantCount;
  int32_t reserved;
} Edr_ShapeDefinition;

// *definition = the definition of name, or null when there is none (also
// for a name the dictionary does not hold). 0; 8 for a null document
// without drawing information or a null definition pointer; 1 out of
// memory; 17 or an inflate error when the resource cannot be read. The
// table is read and grown without a lock of its own: lookups run on the
// thread laying the document out and never yield while they change it.
int Edr_ShapeDefinition_find(Edr *doc, int32_t name, const Edr_ShapeDefinition **definition);
// Reads the preset resource and adds the definitions of the names the
// document uses that the table lacks; the places of the other presets go to
// the drawing information's presets by name. 0 or an error (nothing added).
int loadShapeDefinitions(Edr *doc);
// Frees a definitions table of count entries; null accepted.
void Edr_ShapeDefinitions_destroy(void *definitions, uint32_t count);
// Frees a table of count presets by name; null accepted.
void Edr_ShapeDefinitions_destroyNamed(void *named, uint32_t count);
// Orders two definition pointers by name id.
int shapeDefsCmp(const void *a, const void *b);
