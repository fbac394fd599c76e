// Style properties: one property identifier with one typed value, the unit
// of all styling. Readers build their formatting as properties inside style
// rules (edr_style_rule.h), the cascade copies them into computed styles and
// layout reads them back. A property is a plain record kept by value; it
// owns what its value points to (strings, doubles, arrays, transforms,
// nested rules, colour-transform lists), so two properties never share an
// owned value: setters that take a pointer take ownership, copy duplicates,
// destroy frees.
//
// The identifiers and value codes are those of edr_style_ids.h. Properties
// carry no lock: they are guarded by whatever holds them.
#pragma once

#include <stdint.h>

#include "libraries/styles/edr_style_ids.h"

struct Edr_StyleRule;
struct Wasp_Path;

// One value word: a 32-bit value, four colour bytes, or a pointer.
typedef union Edr_Style_Word {
  int32_t i;
  uint32_t u;
  uint8_t bytes[4];
  void *p;
} Edr_Style_Word;

typedef struct Edr_Style_Property {
  int32_t type;       // Edr_StyleP_*
  uint16_t valueCode; // Edr_StyleV_*: a value kind (1-27) or a keyword
  uint16_t flags;     // Edr_Style_Flag_*; other bits are carried along
  Edr_Style_Word value;
  Edr_Style_Word extra;
} Edr_Style_Property;

// The styles' errors: an object that is not a group (the style contexts),
// bad gradient stops or index (the values).
enum {
  Edr_Style_Error_NotGroup = 0x1402,
  Edr_Style_Error_GradientStops = 0x1403,
  Edr_Style_Error_GradientIndex = 0x1404
};

enum {
  Edr_Style_Flag_Important = 1,
  Edr_Style_Flag_OriginMask = 0xE // the cascade's origin class: 2 Local, 4 User, 8 Author
};

// A colour-transform entry of a _ColorIndex value.
typedef struct Edr_Style_ColorTransform {
  struct Edr_Style_ColorTransform *next;
  int32_t kind;
  int32_t amount;
} Edr_Style_ColorTransform;

/* ---- initialising and setting (each clears the flags) ---- */

// Type, value code and flags 0; the value words are left alone.
void Edr_Style_initialiseProperty(Edr_Style_Property *p);
// Everything 0, value words included; forgets (does not free) any value.
void Edr_Style_clearProperty(Edr_Style_Property *p);
void Edr_Style_setPropertyType(Edr_Style_Property *p, int32_t type, uint16_t valueCode);
void Edr_Style_setPropertyNumber(Edr_Style_Property *p, int32_t type, int32_t number);
void Edr_Style_setPropertyLength(Edr_Style_Property *p, int32_t type, int32_t length);
// Takes the 8-byte block.
void Edr_Style_setPropertyDouble(Edr_Style_Property *p, int32_t type, double *value);
// valueCode: _LengthRelEm, _LengthRelEx, _LengthRelLength, _LengthRelPixels or _Percent.
void Edr_Style_setPropertyRelLen(Edr_Style_Property *p, int32_t type, uint16_t valueCode, int32_t value);
// Takes the string (length code units).
void Edr_Style_setPropertyString(Edr_Style_Property *p, int32_t type, uint16_t *text, int32_t length);
// Copies the four colour bytes R, G, B, A.
void Edr_Style_setPropertyColor(Edr_Style_Property *p, int32_t type, const uint8_t *rgba);
void Edr_Style_setPropertyColorIndex(Edr_Style_Property *p, int32_t type, uint16_t index, uint8_t alpha);
// Takes the rule.
void Edr_Style_setPropertyRule(Edr_Style_Property *p, int32_t type, struct Edr_StyleRule *rule);
void Edr_Style_setPropertyPosition(Edr_Style_Property *p, int32_t type, uint16_t valueCode, int32_t x, int32_t y);
// Takes the block of six 16.16 words a, b, c, d, x, y.
void Edr_Style_setPropertyTransform(Edr_Style_Property *p, int32_t type, int32_t *transform);
// Takes the path: KeldaClipPath with _PushNonZero or _PushEvenOdd.
void Edr_Style_setPropertyClipPath(Edr_Style_Property *p, uint16_t valueCode, struct Wasp_Path *path);
// Takes the path, filled with the non-zero rule.
void Edr_Style_setPropertyPath(Edr_Style_Property *p, int32_t type, struct Wasp_Path *path);
// Allocates a zeroed array of count elements of size bytes; the first
// element, or null (the property unchanged) when memory runs out.
void *Edr_Style_setPropertyArray(Edr_Style_Property *p, int32_t type, int32_t count, int32_t size);
// Grows an _Array by count elements of the same size; the first new element
// (not zeroed), or null (unchanged) for another size or no memory.
void *Edr_Style_extendPropertyArray(Edr_Style_Property *p, int32_t count, int32_t size);

void Edr_Style_changePropertyFlags(Edr_Style_Property *p, uint16_t set, uint16_t clear);
int Edr_Style_checkPropertyFlags(const Edr_Style_Property *p, uint16_t mask);

/* ---- reading (no kind check unless stated) ---- */

int32_t Edr_Style_getPropertyType(const Edr_Style_Property *p);
uint16_t Edr_Style_getPropertyValue(const Edr_Style_Property *p);
int32_t Edr_Style_getPropertyNumber(const Edr_Style_Property *p);
int32_t Edr_Style_getPropertyLength(const Edr_Style_Property *p);
int32_t Edr_Style_getPropertyRelLen(const Edr_Style_Property *p);
// The four colour bytes as stored (R, G, B, A in memory order).
const uint8_t *Edr_Style_getPropertyColor(const Edr_Style_Property *p);
double Edr_Style_getPropertyDouble(const Edr_Style_Property *p);
// The elements, with *count (and *size when not null); null for other kinds.
void *Edr_Style_getPropertyArray(const Edr_Style_Property *p, int32_t *count, int32_t *size);
// A new copy of a _String value (caller frees), null when out of memory.
uint16_t *Edr_Style_getPropertyString(const Edr_Style_Property *p);

/* ---- whole records ---- */

// Deep copy into dst, which owns nothing. 0, or 1 when memory runs out (dst
// then owns what was duplicated; the caller destroys it).
int Edr_Style_copyProperty(Edr_Style_Property *dst, const Edr_Style_Property *src);
// Frees what the property owns; type, value code and flags become 0. A
// second destroy frees nothing. Null allowed.
void Edr_Style_destroyProperty(Edr_Style_Property *p);
// A total order ignoring the flags: negative, 0 or positive.
int Edr_Style_compareProperties(const Edr_Style_Property *a, const Edr_Style_Property *b);
int Edr_Style_arePropertiesEqual(const Edr_Style_Property *a, const Edr_Style_Property *b);
// On a _Color property applies the transform to the colour at once (0); on a
// _ColorIndex property appends {kind, amount} to its transform list:
// 0, or 1 when memory runs out; 8 for null or any other kind.
int Edr_Style_addColorTransform(Edr_Style_Property *p, int32_t kind, int32_t amount);

// The value as new 16-bit text for CSS output, or null (see the kinds in
// the source).
uint16_t *Edr_Style_valueFromProperty(const Edr_Style_Property *p);
// A 16.16 value as new text with up to decimals places, trailing zeros and
// point removed; null when empty or out of memory.
uint16_t *Edr_Style_fix1616ToString(int32_t value, int decimals);
// "#rrggbb" of four colour bytes, as new text.
uint16_t *Edr_Style_colorToString(const uint8_t *rgba);
