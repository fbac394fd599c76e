// properties_map: the small keyed list in which the property store keeps its
// sections and the keys of each section.
//
// Entries are allocated by the caller and owned by the map from the moment
// they are added: word 0 is the key (never null), word 1 the value (may be
// null), further words belong to the caller. New entries go to the head, so
// iteration runs from the newest to the oldest; adding an equal key replaces
// (and frees) the old entry. Every operation holds the map's mutex.
//
// The map lives in the platform layer, under the store that uses it, and
// compares 16-bit keys unit by unit itself rather than through the string
// library above it.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

typedef struct properties_map properties_map;

enum {
  properties_map_Key8 = 0,   // 8-bit string
  properties_map_Key16 = 1,  // 16-bit string
  properties_map_Key1 = 2,   // 1, 2, 4, 8 and 16 bytes
  properties_map_Key2 = 3,
  properties_map_Key4 = 4,
  properties_map_Key8Bytes = 5,
  properties_map_Key16Bytes = 6
};

// The caller's entry layout: the map reads the first two words only.
typedef struct properties_map_entry {
  void *key;
  void *value;
} properties_map_entry;

// 0, 1 (memory) or the mutex error; 16 for a null out.
int properties_map_initialise(Kelda_Context *ctx, properties_map **out, int keyType);
// Frees every entry (value, key, entry) and the map; 16 for a null or
// invalid map.
int properties_map_finalise(properties_map *map, void *unused);
// Replaces an entry with an equal key and puts the new one at the head.
int properties_map_add(properties_map *map, void *entry);
// The first entry from the head whose key equals key (of keyType); null when
// none.
int properties_map_find(properties_map *map, const void *key, int keyType, void **entry);
// The head entry for null, else the one after entry; null at the end or when
// entry is not in the map.
int properties_map_get_next(properties_map *map, const void *entry, void **next);
// Removes and frees the entry with an equal key; *removed 1 when there was one.
int properties_map_delete(properties_map *map, const void *key, int *removed);
