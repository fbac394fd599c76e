// Ustrdict: a string dictionary that interns strings. Every distinct string
// gets a small positive id, valid for the life of the dictionary; 8-bit and
// 16-bit strings live side by side and compare with each other (8-bit bytes
// as signed values, so only 7-bit text is shared across the two widths).
// A dictionary is case-sensitive or not; one made from a constant list gives
// the i-th string of the list (from 0) the id i + 1.
//
// Ids: 0 means no string (or out of memory from an add); -1 stands for the
// empty string, which is never stored. A dictionary has no lock: it is used
// under its owner's lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct Ustrdict Ustrdict;

// list: NUL-terminated 8-bit strings one after another, ended by an empty
// string, already sorted under the dictionary's comparison; or null.
Ustrdict *Ustrdict_createExt(const char *list, int caseSensitive);
// Case-insensitive.
Ustrdict *Ustrdict_create(const char *list);
void Ustrdict_destroy(Ustrdict *dictionary);

int Ustrdict_addCharStringLen(Ustrdict *dictionary, const char *text, size_t length);
int Ustrdict_addCharString(Ustrdict *dictionary, const char *text);
int Ustrdict_addStringLen(Ustrdict *dictionary, const uint16_t *text, size_t length);
int Ustrdict_addString(Ustrdict *dictionary, const uint16_t *text);
int Ustrdict_findCharStringLen(Ustrdict *dictionary, const char *text, size_t length);
int Ustrdict_findCharString(Ustrdict *dictionary, const char *text);
int Ustrdict_findStringLen(Ustrdict *dictionary, const uint16_t *text, size_t length);
int Ustrdict_findString(Ustrdict *dictionary, const uint16_t *text);
// Id of the concatenation of the listed strings (ids ending with 0), or 0.
int Ustrdict_findStringList(Ustrdict *dictionary, const int *ids);

// A new 16-bit copy of the string of id (8-bit entries widened). Unknown ids
// and id 0 give null and 0; id -1 gives an empty string; 1 when memory fails.
int Ustrdict_getStringE(Ustrdict *dictionary, int id, uint16_t **out);
uint16_t *Ustrdict_getString(Ustrdict *dictionary, int id);
// A new 8-bit copy; 16-bit entries are narrowed to Latin-1 ('?' beyond).
int Ustrdict_getStringCharE(Ustrdict *dictionary, int id, char **out);
char *Ustrdict_getStringChar(Ustrdict *dictionary, int id);

// Splits the string of id at the first c: *first and *second get the ids of
// the parts (0 for an empty part). Without c, *first = id and *second = 0.
int Ustrdict_split(Ustrdict *dictionary, int id, uint16_t c, int *first, int *second);

// Debug print of the string of id on a debug stream (ufprintfchar):
// "[no string]" for 0, the text when the dictionary holds it, else
// "[unknown:N]".
void Ustrdict_printString(int stream, const Ustrdict *dictionary, int id);

// Moves the record into a fresh allocation; null when that fails (the old
// record stays valid).
Ustrdict *Ustrdict_relocate(Ustrdict *dictionary);
