// The CSS vocabulary: the property table maps CSS property names to style
// properties of the catalogue, the value table maps CSS keywords to value
// codes. Lookups by name are binary searches over the sorted rows; lookups by
// code (used when writing CSS text) are linear. Css_Value is the typed value
// the value processing builds from one parsed term.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  CSS_PROPERTY_ROWS = 134, // row 0 "None" and row 133 "_last" are sentinels
  CSS_PROPERTY_LAST = 133,
  CSS_VALUE_ROWS = 187,    // rows 0-33 "none", 34-185 keywords, 186 "_last"
  CSS_VALUE_FIRST_KEYWORD = 34,
  CSS_VALUE_LAST = 186
};

typedef struct Css_TableRow {
  uint32_t offset;   // into the table's string run
  uint32_t length;   // only the low byte is read
  uint32_t category; // value table: the category a keyword gives a value
  uint32_t code;     // style property or value code of the catalogue
} Css_TableRow;

extern const Css_TableRow css_property_data[CSS_PROPERTY_ROWS];
extern const Css_TableRow css_value_data[CSS_VALUE_ROWS];

// Categories of a Css_Value.
enum {
  Css_Category_Number = 1, // number, length or number-like keyword
  Css_Category_Keyword = 2,
  Css_Category_Colour = 3,
  Css_Category_Function = 5, // the function's name as an owned string
  Css_Category_Integer = 6,
  Css_Category_Url = 8,
  Css_Category_String = 9,
  Css_Category_Boolean = 10
};

// One typed value. value holds a 16.16 number (lengths in inches, 100% =
// 0x640000), colour bytes r, g, b, a in memory order, a plain integer, or a
// pointer to an owned 0-terminated 16-bit string: pointer-sized.
typedef struct Css_Value {
  int32_t kind;     // a value code of the catalogue
  int32_t category; // Css_Category_*
  intptr_t value;
} Css_Value;

// The row of a property name (rows 1-132, any letter case), 0 when absent.
int Css_getPropertyIndex(const uint16_t *name, size_t length);
// The style property of a 0-terminated 16-bit property name, 0 when unknown.
int Css_propToEdrStyle(const uint16_t *name);
// A new 0-terminated copy of the name of the first row carrying the style
// property, or null (the caller frees it with Pal_Mem_free).
uint16_t *Css_propFromEdrStyle(int property);
// Keyword lookup: "none" (any case) gives 0, a keyword its row (34-185), a
// miss CSS_VALUE_LAST.
int Css_getProperty(const uint16_t *text, size_t length);
// A new 0-terminated copy of the name of the first value row carrying code.
uint16_t *Css_valueFromEdrStyle(int code);
// A row test of the linear search: nonzero when the row matches key.
typedef int (*Css_LookupMatchFn)(const char *strings, const Css_TableRow *row, int key);
// Row tests comparing a row's code with a style property / a value code.
int Css_lookupByPropertyType(const char *strings, const Css_TableRow *row, int key);
int Css_lookupByPropertyValue(const char *strings, const Css_TableRow *row, int key);
// Linear search of the first rows of table: the first row match accepts,
// or -1.
int Css_lookup(const Css_TableRow *table, int rows, const char *strings, Css_LookupMatchFn match, int key);
// Binary search of rows lo + 1 .. hi - 1 of table by name, any letter case;
// -1 when absent.
int Css_lookupByString(const Css_TableRow *table, int lo, int hi, const char *strings,
                       const uint16_t *text, size_t length);
// 1 and value filled when text is a keyword.
int Css_isNamedType(Css_Value *value, const uint16_t *text, size_t length);
// 1 when value may be given to the style property.
int Css_isValueAllowedForProperty(int property, const Css_Value *value);
