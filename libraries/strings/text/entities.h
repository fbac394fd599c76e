// Character references: Entities_unescape replaces HTML character references
// (named, decimal and hexadecimal) in 16-bit text, in place, with the lenient
// rules browsers apply to legacy content: the Latin-1 names and amp, lt, gt,
// quot may stand without their semicolon, numeric references may end at a
// space or at the end of the text, and numeric references 0x7F-0x9F read as
// windows-1252 characters. Values beyond U+FFFF become surrogate pairs;
// surrogates and values beyond U+10FFFF become U+FFFD.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct Entities_Row {
  uint32_t nameOffset; // into the table's name pool
  uint32_t codePoint;
  uint32_t lax;        // nonzero: may stand without a semicolon
} Entities_Row;

typedef struct Entities_Table {
  uint32_t numeric; // numeric references allowed
  const Entities_Row *rows; // sorted by name in byte order
  uint32_t count;
  const char *names; // NUL-terminated names
} Entities_Table;

// Unescapes length units of text in place; *newLength receives the units
// left. A null table means the built-in HTML one. Allocates nothing.
void Entities_unescape(uint16_t *text, size_t length, const Entities_Table *table,
                       size_t *newLength);
// Maps a unit in 0x7F-0x9F through windows-1252 in place (unassigned ones to
// U+FFFD); returns the old value.
uint16_t Entities_NonConformingCharacters_replace(uint16_t *unit);
// Looks up a name that may stand without a semicolon at text (length units
// available). 1 with the code point and the name's length when found.
int Entities_lookupLax(const uint16_t *text, size_t length, const Entities_Table *table,
                       uint32_t *codePoint, size_t *nameLength);
