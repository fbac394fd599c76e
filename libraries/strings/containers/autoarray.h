// Small tools over arrays: AutoArray, a word array in caller storage that
// doubles as it grows, and keyed binary searches over tables of fixed-size
// records sorted ascending by their first field.
#pragma once

#include <stdint.h>

typedef struct AutoArray {
  uint32_t count;
  uint32_t capacity;
  uintptr_t *items; // capacity words, or null
} AutoArray;

// Empties the record (no storage). 1 for a record, 0 for null.
int AutoArray_initialise(AutoArray *array);
// Appends a word: the first addition allocates two zeroed words, a full array
// doubles. 1 on success; 0 for a null array or when memory fails (the array
// is unchanged).
int AutoArray_add(AutoArray *array, uintptr_t word);
// Frees the storage and returns the record to empty.
void AutoArray_finalise(AutoArray *array);

// Index of the record whose first field equals key, or -1. The stride is in
// bytes and rounded down to the key's size; records need no alignment.
int bsearch_ushort(const void *table, int n, int stride, uint16_t key);
int bsearch_uint(const void *table, int n, int stride, uint32_t key);
int bsearch_sint(const void *table, int n, int stride, int32_t key);
