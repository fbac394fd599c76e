// A doubly linked list of nodes, newest first, under one mutex, with an
// index by the hash of string keys.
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
  PropertiesMap_Node *prev;  // null at the head
  PropertiesMap_Node *chain; // the next node of its bucket
  uint32_t hash;
};

// A map of string keys also indexes its nodes by a hash of the key (the
// property store looks its keys up by name many times a second); without
// the index (other key types, or no memory for it) the list is searched.
struct properties_map {
  PropertiesMap_Node *head;
  int keyType;
  int validity;
  Pal_Thread_Mutex mutex;
  PropertiesMap_Node **buckets; // null: no index
  uint32_t bucketCount;         // a power of two
  uint32_t count;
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

bool isString(int keyType) { return keyType == properties_map_Key8 || keyType == properties_map_Key16; }

// A hash of a string key over its units, a byte taken as a signed value as
// compare_entries takes it, so that keys it finds equal hash alike in
// either width.
uint32_t hashKey(const void *key, int keyType) {
  uint32_t h = 2166136261u;
  if (keyType == properties_map_Key8)
    for (const char *c = (const char *)key; *c != 0; c++) h = (h ^ (uint32_t)(int)(signed char)*c) * 16777619u;
  else
    for (const uint16_t *u = (const uint16_t *)key; *u != 0; u++) h = (h ^ (uint32_t)*u) * 16777619u;
  return h;
}

PropertiesMap_Node **bucketOf(properties_map *map, uint32_t hash) {
  return &map->buckets[hash & (map->bucketCount - 1)];
}

// The first node from the head whose key equals key, or null.
PropertiesMap_Node *findNode(properties_map *map, const void *key, int keyType) {
  if (map->buckets != nullptr && isString(keyType)) {
    uint32_t hash = hashKey(key, keyType);
    for (PropertiesMap_Node *n = *bucketOf(map, hash); n != nullptr; n = n->chain)
      if (n->hash == hash && compare_entries(n->entry->key, map->keyType, key, keyType)) return n;
    return nullptr;
  }
  for (PropertiesMap_Node *n = map->head; n != nullptr; n = n->next)
    if (compare_entries(n->entry->key, map->keyType, key, keyType)) return n;
  return nullptr;
}

void indexNode(properties_map *map, PropertiesMap_Node *node) {
  PropertiesMap_Node **bucket = bucketOf(map, node->hash);
  node->chain = *bucket;
  *bucket = node;
}

// Doubles the index (or makes its first one) when the nodes outnumber its
// buckets; without memory the index stays as it is (or absent).
void growIndex(properties_map *map) {
  if (!isString(map->keyType) || (map->buckets != nullptr && map->count <= map->bucketCount)) return;
  if (map->buckets == nullptr && map->head != nullptr) return; // nodes made without an index stay unindexed
  uint32_t count = map->buckets == nullptr ? 32 : map->bucketCount * 2;
  PropertiesMap_Node **buckets = (PropertiesMap_Node **)Pal_Mem_calloc(count, sizeof *buckets);
  if (buckets == nullptr) return;
  Pal_Mem_free(map->buckets);
  map->buckets = buckets;
  map->bucketCount = count;
  for (PropertiesMap_Node *n = map->head; n != nullptr; n = n->next) indexNode(map, n);
}

void unlinkNode(properties_map *map, PropertiesMap_Node *node) {
  if (node->prev != nullptr) node->prev->next = node->next;
  else map->head = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  if (map->buckets != nullptr) {
    for (PropertiesMap_Node **link = bucketOf(map, node->hash); *link != nullptr; link = &(*link)->chain)
      if (*link == node) {
        *link = node->chain;
        break;
      }
  }
  map->count--;
}

// Unlinks and frees the first node whose key equals; true when one was found.
bool removeKey(properties_map *map, const void *key, int keyType) {
  PropertiesMap_Node *node = findNode(map, key, keyType);
  if (node == nullptr) return false;
  unlinkNode(map, node);
  freeNode(node);
  return true;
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
  growIndex(map); // the first index, when the keys are strings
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
  Pal_Mem_free(map->buckets);
  map->buckets = nullptr;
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
  node->prev = nullptr;
  node->chain = nullptr;
  node->hash = isString(map->keyType) ? hashKey(e->key, map->keyType) : 0;
  if (map->head != nullptr) map->head->prev = node;
  map->head = node;
  map->count++;
  if (map->buckets != nullptr) indexNode(map, node);
  growIndex(map);
  Pal_Thread_doMutexUnlock(&map->mutex);
  return 0;
}

int properties_map_find(properties_map *map, const void *key, int keyType, void **entry) {
  if (entry != nullptr) *entry = nullptr;
  if (map == nullptr || key == nullptr || entry == nullptr) return Error_MissingArgument;
  Pal_Thread_doMutexLock(&map->mutex);
  PropertiesMap_Node *n = findNode(map, key, keyType);
  if (n != nullptr) *entry = n->entry;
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
