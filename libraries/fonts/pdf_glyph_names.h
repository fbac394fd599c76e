// Glyph names and base encodings of the PDF reader: the fixed tables that
// turn glyph names and base-encoding codes into Unicode, and the per-font
// map that gives names without a standard value private codes from 0xFD00.
// The font engine's Type 1 and CFF readers share the map while they read an
// embedded program, so that a Differences entry finds the same code later.
#pragma once

#include <stdint.h>

struct PDF2Unicode_Name {
  const char *name;
  uint16_t value;
};
// Sorted by the byte-wise order of the names; the first of equal names wins.
extern const PDF2Unicode_Name name2unicode[];
extern const int name2unicodeCount;

// Base encodings: Unicode by byte code.
extern const uint16_t std2unicode[256];
extern const uint16_t win2unicode[256];
extern const uint16_t mac2unicode[256];
extern const uint16_t zap2unicode[256];
extern const uint16_t sym2unicode[256];

struct PDF2UnicodeMap;

// 0, or 1 when out of memory (*map is then null).
int PDF2UnicodeMap_create(PDF2UnicodeMap **map);
// Null allowed.
void PDF2UnicodeMap_destroy(PDF2UnicodeMap *map);
// The Unicode value of a glyph name, the private code the map gave it, or a
// new private code when allocate is set (else 0). The private codes run
// from 0xFD00 to 0xFFFF; names met after the last get 0. map and name may
// be null.
// 0, or 1 when out of memory (nothing is stored or changed then).
int PDF2Unicode_nameToUnicode(PDF2UnicodeMap *map, const char *name, int allocate, uint16_t *code);
