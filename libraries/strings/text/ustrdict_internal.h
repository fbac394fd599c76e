// The string dictionary's own steps: the binary search of its sorted array,
// access to a stored string in place and the growth of its three arrays.
// Only ustrdict.cpp uses them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/strings/text/ustrdict.h"

// Binary search of the sorted array for the first n units (bytes) of text
// under the dictionary's comparison: true and the match's index in *index,
// or false and the insertion point.
bool Ustring_binarySearchFindCharString(const Ustrdict *dictionary, const char *text, size_t n, int *index);
bool Ustring_binarySearchFindString(const Ustrdict *dictionary, const uint16_t *text, size_t n, int *index);
// The stored string of id, in place: its 8-bit or its 16-bit text (the
// other null) and its length. 1, or 0 with both null for an id the
// dictionary does not hold (0, -1 and unknown ids) or a null dictionary.
int Ustrdict_getStringInternal(const Ustrdict *dictionary, int id, const char **text8, const uint16_t **text16,
                               size_t *length);
// Makes each of the three arrays hold capacity entries: 0, or 1 when memory
// runs out (the arrays already resized stay valid).
int Ustrdict_mallocOffsets(Ustrdict *dictionary, int capacity);
