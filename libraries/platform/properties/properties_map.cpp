// A singly linked list of nodes, newest first, under one mutex.
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/properties/properties_map.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

constexpr int kValid = 171;
constexpr int kFinalising = 172;

} // namespace

struct PropertiesMap_Node {
  properties_map_entry *entry;
  PropertiesMap_Node *next;
};

struct properties_map {
  PropertiesMap_Node *head;
  int keyType;
  int validity;
  Pal_Thread_Mutex mutex;
};

namespace {

// 16-bit text against 8-bit text, the byte taken as a signed value.
bool equalWideNarrow(const uint16_t *w, const char *n) {
  for (;; ++w, ++n) {
    if ((int)*w != (int)(signed char)*n) return false;
    if (*w == 0) return true;
  }
}

bool equalWide(const uint16_t *a, const uint16_t *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

// The entry's key (of the map's type) against a looked-up key of its type.
bool compare_entries(const void *entryKey, int mapType, const void *key, int keyType) {
  static const size_t widths[] = {1, 2, 4, 8, 16};
  if (mapType == keyType) {
    if (mapType == properties_map_Key8) return Pal_strcmp((const char *)entryKey, (const char *)key) == 0;
    if (mapType == properties_map_Key16)
      return equalWide((const uint16_t *)entryKey, (const uint16_t *)key);
    if (mapType >= properties_map_Key1 && mapType <= properties_map_Key16Bytes)
      return Pal_memcmp(entryKey, key, widths[mapType - properties_map_Key1]) == 0;
    return false;
  }
  if (mapType == properties_map_Key8 && keyType == properties_map_Key16)
    return equalWideNarrow((const uint16_t *)key, (const char *)entryKey);
  if (mapType == properties_map_Key16 && keyType == properties_map_Key8)
    return equalWideNarrow((const uint16_t *)entryKey, (const char *)key);
  return false;
}

void freeNode(PropertiesMap_Node *node) {
  Pal_Mem_free(node->entry->value);
  Pal_Mem_free(node->entry->key);
  Pal_Mem_free(node->entry);
  Pal_Mem_free(node);
}

// Unlinks and frees the first node whose key equals; true when one was found.
bool removeKey(properties_map *map, const void *key, int keyType) {
  for (PropertiesMap_Node **link = &map->head; *link != nullptr; link = &(*link)->next) {
    if (compare_entries((*link)->entry->key, map->keyType, key, keyType)) {
      PropertiesMap_Node *node = *link;
      *link = node->next;
      freeNode(node);
      return true;
    }
  }
  return false;
}

}  // namespace

int properties_map_initialise(Kelda_Context *ctx, properties_map **out, int keyType) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  properties_map *map = (properties_map *)Pal_Mem_calloc(1, sizeof *map);
  if (map == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &map->mutex);
  if (err != 0) {
    Pal_Mem_free(map);
    return err;
  }
  map->keyType = keyType;
  map->validity = kValid;
  *out = map;
  return 0;
}

int properties_map_finalise(properties_map *map, void *unused) {
  (void)unused;
  if (map == nullptr || map->validity != kValid) return Error_MissingArgument;
  Pal_Thread_doMutexLock(&map->mutex);
  map->validity = kFinalising;
  PropertiesMap_Node *node = map->head;
  map->head = nullptr;
  while (node != nullptr) {
    PropertiesMap_Node *next = node->next;
    freeNode(node);
    node = next;
  }
  Pal_Thread_doMutexUnlock(&map->mutex);
  Pal_Thread_doMutexDestroy(&map->mutex);
  Pal_Mem_free(map);
  return 0;
}

int properties_map_add(properties_map *map, void *entry) {
  properties_map_entry *e = (properties_map_entry *)entry;
  if (map == nullptr || e == nullptr || e->key == nullptr || map->validity != kValid)
    return Error_MissingArgument;
  Pal_Thread_doMutexLock(&map->mutex);
  removeKey(map, e->key, map->keyType);
  PropertiesMap_Node *node = (PropertiesMap_Node *)Pal_Mem_malloc(sizeof(PropertiesMap_Node));
  if (node == nullptr) {
    Pal_Thread_doMutexUnlock(&map->mutex);
    return Error_OutOfMemory;
  }
  node->entry = e;
  node->next = map->head;
  map->head = node;
  Pal_Thread_doMutexUnlock(&map->mutex);
  return 0;
}

int properties_map_find(properties_map *map, const void *key, int keyType, void **entry) {
  if (entry != nullptr) *entry = nullptr;
  if (map == nullptr || key == nullptr || entry == nullptr) return Error_MissingArgument;
  Pal_Thread_doMutexLock(&map->mutex);
  for (PropertiesMap_Node *n = map->head; n != nullptr; n = n->next) {
    if (compare_entries(n->entry->key, map->keyType, key, keyType)) {
      *entry = n->entry;
      break;
    }
  }
  Pal_Thread_doMutexUnlock(&map->mutex);
  return 0;
}

int properties_map_get_next(properties_map *map, const void *entry, void **next) {
  if (next != nullptr) *next = nullptr;
  if (map == nullptr || next == nullptr) return Error_MissingArgument;
  Pal_Thread_doMutexLock(&map->mutex);
  if (entry == nullptr) {
    if (map->head != nullptr) *next = map->head->entry;
  } else {
    for (PropertiesMap_Node *n = map->head; n != nullptr; n = n->next) {
      if (n->entry == entry) {
        if (n->next != nullptr) *next = n->next->entry;
        break;
      }
    }
  }
  Pal_Thread_doMutexUnlock(&map->mutex);
  return 0;
}

int properties_map_delete(properties_map *map, const void *key, int *removed) {
  if (removed != nullptr) *removed = 0;
  if (map == nullptr || key == nullptr || removed == nullptr) return Error_MissingArgument;
  Pal_Thread_doMutexLock(&map->mutex);
  *removed = removeKey(map, key, map->keyType) ? 1 : 0;
  Pal_Thread_doMutexUnlock(&map->mutex);
  return 0;
}
