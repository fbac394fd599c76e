// The numbers of the style vocabulary: property identifiers (0-173 the
// cascaded properties, 174 their count, 175-775 the drawing properties) and
// value codes (1-27 value kinds, 28-311 keywords, 312 their count), all made
// from the one table in style_catalogue.inc, with their names and the
// engine's default property set.
#pragma once

#include <stdint.h>

enum Edr_StyleP {
#define EDR_STYLE_PROPERTY(id, name, code, value) Edr_StyleP_##name = id,
#define EDR_STYLE_DRAWING(id, name) Edr_StyleP_##name = id,
#include "libraries/styles/style_catalogue.inc"
#undef EDR_STYLE_PROPERTY
#undef EDR_STYLE_DRAWING
};

enum Edr_StyleV {
#define EDR_STYLE_VALUE(code, ident, name) Edr_StyleV_##ident = code,
#include "libraries/styles/style_catalogue.inc"
#undef EDR_STYLE_VALUE
};

enum {
  Edr_Style_CascadedCount = 174,   // identifiers 0-173 cascade
  Edr_Style_FirstInherited = 109,  // 109-173 inherit from the parent
  Edr_Style_PropertyLimit = 776,
  Edr_Style_ValueLimit = 313
};

struct Edr_Style_Property;

// Static names; "Unknown" outside the tables.
const char *Edr_Style_typeString(int32_t id);
const char *Edr_Style_valueString(int32_t code);

// The default property set: fills the caller's 174 pointers with one block
// of property records, pointer i addressing the default of identifier i. 0,
// or 1 (the pointers null, nothing left allocated).
int Edr_Style_initialise(struct Edr_Style_Property *table[Edr_Style_CascadedCount]);
// Sets the defaults into the records table points at; 0 or 1.
int Edr_Style_initDefaultProperties(struct Edr_Style_Property *table[Edr_Style_CascadedCount]);
// Destroys the 174 properties and frees their block; the pointers become null.
void Edr_Style_finalise(struct Edr_Style_Property *table[Edr_Style_CascadedCount]);
