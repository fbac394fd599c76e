// Integer-keyed dictionary: 32-bit keys (component identifiers, UI-model
// and theme numbers) mapped to pointer values, over a Hashtable.
//
// The dictionary always owns its keys (each kept in a small allocated box)
// and owns its values when it was created with a value-free function. Keys
// are not checked for uniqueness on add: callers that need unique keys test
// with DictionaryInt_get first. The Dictionary_ names are the operations
// shared by every key kind; the DictionaryInt_ names forward to them where
// the key plays no part. Not locked.
// Callback conventions of all containers: containers.h.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/hashtable.h"

struct Enumerator;

struct Collection;

struct Dictionary {
  Hashtable *table;
  int ownsValues; // 1 when a value-free function was given at creation
};

// Null when memory fails. valueFree (may be null) frees values on removal
// and release.
Dictionary *DictionaryInt_create(Hashtable_FreeFn valueFree);
// 0, or 1 when memory fails (nothing added).
int DictionaryInt_add(Dictionary *dictionary, int32_t key, void *value);
// The value of the key, or null; dictionary must not be null.
void *DictionaryInt_get(const Dictionary *dictionary, int32_t key);
// Removes the first entry of the key (freeing its box and, when owned, its
// value). 0 whether or not it was there; 16 for a null dictionary.
int DictionaryInt_remove(Dictionary *dictionary, int32_t key);

int Dictionary_getCount(const Dictionary *dictionary);
int DictionaryInt_getCount(const Dictionary *dictionary);
// Frees every box, every owned value, the table and the record. Null does
// nothing.
void Dictionary_release(Dictionary *dictionary);
void DictionaryInt_release(Dictionary *dictionary);
// A new unsynchronised Collection (without an engine context) of the
// values, or of pointers to the key boxes, in table order; the caller
// destroys it with Collection_destroy. The items stay the dictionary's and
// are valid until it changes. 0; 1 when memory fails (*out null); 16 for a
// null dictionary or out.
int Dictionary_getValues(Dictionary *dictionary, Collection **out);
// (An enumerator object over the table: Dictionary_getEnumerator, in the
// component layer's enumerator.h.)
int DictionaryInt_getValues(Dictionary *dictionary, Collection **out);
int Dictionary_getKeys(Dictionary *dictionary, Collection **out);
int DictionaryInt_getKeys(Dictionary *dictionary, Collection **out);
// Removes every entry as DictionaryInt_remove does; 16 for a null
// dictionary. The out-parameter is not used (may be null).
int Dictionary_clear(Dictionary *dictionary, void *unused);
int DictionaryInt_clear(Dictionary *dictionary, void *unused);
