// The document's string dictionary: names that repeat (group types, style
// names, attribute names, targets) are kept once and stored as 32-bit ids.
// Ids: 0 no string, -1 the empty string, the reader's seed names from 1.
// Adds take the write lock, lookups the read lock; a document without a
// dictionary interns nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"

struct Ustrdict;

// Installs the dictionary the reader made; the document owns it from now on
// and destroys any dictionary it had. Write lock; 0 or the lock's error.
int Edr_setStringDictionary(Edr *doc, struct Ustrdict *dictionary);
// 1 when the document has a dictionary.
int Edr_hasStringDictionary(Edr *doc);

// 0 and *id; the lock's error; 1 without a dictionary or memory (id untouched).
int Edr_Dict_addString(Edr *doc, const uint16_t *text, int32_t *id);
int Edr_Dict_addStringLen(Edr *doc, const uint16_t *text, size_t length, int32_t *id);
int Edr_Dict_addCharString(Edr *doc, const char *text, int32_t *id);
int Edr_Dict_addCharStringLen(Edr *doc, const char *text, size_t length, int32_t *id);
// *id = the string's id, or 0 when not interned (or no dictionary). 0.
int Edr_Dict_findString(Edr *doc, const uint16_t *text, int32_t *id);
int Edr_Dict_findStringLen(Edr *doc, const uint16_t *text, size_t length, int32_t *id);
int Edr_Dict_findCharString(Edr *doc, const char *text, int32_t *id);
int Edr_Dict_findCharStringLen(Edr *doc, const char *text, size_t length, int32_t *id);
// *text = a new copy owned by the caller; id 0 or no dictionary: null and 0;
// 1 when the copy cannot be made.
int Edr_Dict_getString(Edr *doc, int32_t id, uint16_t **text);
int Edr_Dict_getCharString(Edr *doc, int32_t id, char **text);
// The same for a caller holding the document lock.
int Edr_Internal_Dict_getString(Edr *doc, int32_t id, uint16_t **text);
int Edr_Internal_Dict_getCharString(Edr *doc, int32_t id, char **text);
