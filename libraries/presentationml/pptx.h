// The direct presentation reader (.pptx and .ppsx): the element tables of
// slide, layout and master parts on top of the DrawingML parser
// (drml_parser.h), and the dictionary lookup its handlers share. The entry
// Presentationml_Direct_translateDoc is declared with the reader's entry
// (presentationml.h).
#pragma once

#include <stdint.h>

#include "libraries/presentationml/drml_parser.h"

struct Edr;

// The tables of slide, layout and master parts: the root (p:sld,
// p:sldLayout, p:sldMaster), the slide content and the colour-map
// override.
typedef struct Ppml_Parser_Tables {
  Drml_Parser_Table sldRoot, sld, clrMapOvr, transition;
  Drml_Parser_TableEntry rows[64];
} Ppml_Parser_Tables;

// Each fills its table from the row given and returns the next free row.
int Ppml_Parser_Tables_slide_create(Ppml_Parser_Tables *set, int firstRow);
int Ppml_Parser_Tables_sld_create(Ppml_Parser_Tables *set, Drml_Parser_Tables *drmlTables, int nextRow);
int Ppml_Parser_Tables_clrMapOvr_create(Ppml_Parser_Tables *set, int nextRow);

// The transition of a slide, layout or master as read from p:transition:
// type, direction and speed codes of edr_transition.h.
typedef struct Ppml_TransitionContext {
  int32_t kind; // Drml_Record_Transition
  int32_t type, direction, speed;
} Ppml_TransitionContext;

// The effects of p:transition (p:blinds ... p:zoom), from row nextRow.
int Ppml_Parser_Tables_transition_create(Ppml_Parser_Tables *set, int nextRow);
// p:transition: its speed, then at its end the section's transition.
void transitionStart(Drml_Parser_Node *node, const char **attributes);
void transitionEnd(Drml_Parser_Node *node);
// The shared bodies of the effect handlers: the type with no direction,
// or with "dir" read among two (horz, vert), four (l, u, r, d) or eight
// (those and the corners) directions.
void noSpecifiedAttributes(Drml_Parser_Node *node, int32_t type);
void twoDirections(Drml_Parser_Node *node, const char **attributes, int32_t type);
void fourDirections(Drml_Parser_Node *node, const char **attributes, int32_t type);
void eightDirections(Drml_Parser_Node *node, const char **attributes, int32_t type);

// Interns an 8-bit text in the document's dictionary: 33027 without
// document or out-parameter or for an empty text.
int Presentationml_getUstrdictId(struct Edr *doc, const char *text, int32_t *id);
