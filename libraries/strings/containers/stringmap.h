// String maps and tagged values: the in-memory form of JSON objects and
// OAuth parameter sets.
//
// Any is a tagged value: a kind word and a 16-byte value area holding a
// scalar, a pointer to a string, or a pointer to a container. Kinds:
//   1, 2 one-byte; 4, 7 two-byte; 3, 6, 9 four-byte; 5, 8 eight-byte;
//   11, 12, 13 sixteen-byte scalars (selected by the low 12 bits);
//   10 pointer to caller data; 128 owned UTF-8 string; 129 borrowed 16-bit
//   string (also by the low 12 bits; pointers are pointer-sized words);
//   0x10000 ArrayListStruct, 65537 ArrayListPtr, 65538 StringMap, each with
//   one reference owned (matched on the whole word).
// Value arrays in string-map trees are ArrayListStruct lists of Any
// records with Any_clear as the element-destroy function.
//
// StringMap maps 8-bit keys to Any values. It is reference counted, so a
// nested map may be shared by several parents; it owns copies of its keys
// and owns its values (each a separately allocated Any).
// Callback conventions of all containers: containers.h.
#pragma once

#include <stdint.h>

#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/containers/hashtable.h"

enum {
  Any_Kind_CallerData = 10,
  Any_Kind_Utf8 = 128,
  Any_Kind_Utf16 = 129,
  Any_Kind_ArrayListStruct = 0x10000,
  Any_Kind_ArrayListPtr = 65537,
  Any_Kind_StringMap = 65538
};

struct Any {
  uint32_t kind;
  uintptr_t reserved; // not used
  union {
    unsigned char bytes[16];
    void *pointer;
    int64_t integer;
  } value;
};

struct StringMap {
  Hashtable *table;
  int32_t referenceCount;
  Hashtable_Iterator iterator; // for StringMap_first / StringMap_next
  int onEntry;                 // 1 while the iteration stands on an entry
};

// One entry of a map, both parts owned by the map.
struct StringMap_Entry {
  const char *key;
  Any *value;
};

// --- StringMap ---------------------------------------------------------------

StringMap *StringMap_create(void);
void StringMap_addReference(StringMap *map);
// Drops one reference; the last destroys every key and value. *handle is
// set to null in every case.
void StringMap_destroy(StringMap **handle);
// Stores copies of key and value (kind 128), replacing the key's entry.
// 0; 1 when memory fails; 16 for a null map or key.
int StringMap_put(StringMap *map, const char *key, const char *value);
// Stores the array (kind 0x10000), taking over the caller's reference; on
// failure the array still belongs to the caller.
int StringMap_putArray(StringMap *map, const char *key, ArrayListStruct *array);
// Stores the nested map (kind 65538) with a reference of its own; the
// caller keeps its reference either way.
int StringMap_putMap(StringMap *map, const char *key, StringMap *nested);
// The first word of the key's value area, whatever the kind; null when
// the key is absent.
void *StringMap_get(const StringMap *map, const char *key);
// The key's array or nested map; null when the key is absent or its value
// is of another kind.
ArrayListStruct *StringMap_getArray(const StringMap *map, const char *key);
StringMap *StringMap_getMap(const StringMap *map, const char *key);
int StringMap_exists(const StringMap *map, const char *key);
void StringMap_remove(StringMap *map, const char *key);
int StringMap_size(const StringMap *map);
// Starts the map's own iteration; 1 when it stands on an entry.
int StringMap_first(StringMap *map);
// Writes the current entry and advances; null and null with 0 at the end.
int StringMap_next(StringMap *map, StringMap_Entry *out);
// An ArrayListStruct of StringMap_Entry (borrowed from the map) in
// iteration order; the map's own iteration is used and restarted.
int StringMap_getAsArray(StringMap *map, ArrayListStruct **out);
// Copies every entry of source into destination, replacing equal keys:
// strings are duplicated, containers shared with a reference added,
// scalars copied. 0; 1 when a copy fails (entries already copied stay).
int StringMap_putAll(StringMap *destination, const StringMap *source);
void StringMap_destroyKey(void *key);

// --- Any ---------------------------------------------------------------------

// Value size of a kind; 0 for kinds without a value area.
int Any_sizeof(uint32_t kind);
// The value area for scalar and string kinds; null otherwise.
void *Any_getPtr(Any *value);
// Copies the first 8 bytes of the value area; 0 when out is null or the
// kind has none, else 1.
int Any_getValue(const Any *value, int64_t *out);
int Any_setValue(Any *value, int64_t v);
// Bytes of the value: strings with their terminator, 0 for kind 10.
int Any_length(const Any *value);
int Any_strlenUtf8(const char *s);
int Any_strlenUtf16(const uint16_t *s);
// Releases what the value owns (an owned string, one container reference);
// the record stays, its pointer cleared.
void Any_clear(void *value);
void Any_destroy(void *value);
// A byte copy of n records (pointers shared); null for n 0, a null source
// or memory failure.
Any *Any_copy(const Any *values, int n);
// Copies length bytes into the value (the memory it points to for kinds
// 10, 128 and 129, else its value area, at most 16 bytes). 1 at once for
// length 0; 0 for a null value or source or a kind without a target.
int Any_copyTo(Any *value, const void *source, int length);
int Any_copyFrom(void *destination, const Any *value, int length);
