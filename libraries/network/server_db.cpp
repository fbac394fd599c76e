// The HTTP server database; see server_db.h.
#include "libraries/network/server_db.h"

#include "libraries/network/lru_cache.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/redblack.h"
#include "libraries/strings/text/ustring.h"

// Holds the same entries twice: in a red-black tree for lookup by key, and in an LRU cache for
// age. The tree owns the memory, so eviction goes through it, by way of the owner pointer each
// entry carries. Get and add both touch an entry they find, which keeps its age in step with its
// use.
struct Http_ServerDb {
  RedBlack *tree;
  Cache cache;
};

namespace {

struct Entry {
  Cache_Node node; // first: the cache hands back this pointer
  uint32_t value[2];
  uint16_t *key; // freed by the tree
  Http_ServerDb *owner;
};

int compareKeys(const void *a, const void *b) { return ustrcasecmp((const uint16_t *)a, (const uint16_t *)b); }

void freeBlock(void *p) { Pal_Mem_free(p); }

void evictEntry(Cache_Node *node) {
  Entry *entry = (Entry *)node;
  // The node lies inside the entry, so it must not be used after this call.
  RedBlack_delete(entry->owner->tree, entry->key); // frees key and entry
}

} // namespace

int Http_ServerDb_create(Kelda_Context *ctx, Http_ServerDb **db) {
  *db = nullptr;
  Http_ServerDb *d = (Http_ServerDb *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  int err = RedBlack_createTree(compareKeys, freeBlock, freeBlock, 0, ctx, &d->tree);
  if (err != 0) {
    Pal_Mem_free(d);
    return err;
  }
  CacheLru_initialise(&d->cache, ServerDb_Capacity);
  *db = d;
  return 0;
}

void Http_ServerDb_destroy(Http_ServerDb *db) {
  if (db == nullptr) return;
  RedBlack_destroyTree(db->tree);
  Pal_Mem_free(db);
}

int Http_ServerDb_get(Http_ServerDb *db, const uint16_t *key, uint32_t value[2]) {
  void *data = nullptr;
  int err = RedBlack_get(db->tree, key, &data);
  if (err != 0) return err;
  Entry *entry = (Entry *)data;
  value[0] = entry->value[0];
  value[1] = entry->value[1];
  Cache_touch(&db->cache, &entry->node);
  return 0;
}

int Http_ServerDb_add(Http_ServerDb *db, const uint16_t *key, const uint32_t value[2]) {
  void *data = nullptr;
  int err = RedBlack_get(db->tree, key, &data);
  if (err == 0) {
    Entry *entry = (Entry *)data;
    entry->value[0] = value[0];
    // A stored 5 (persistent, pipeline failed) updated with 0 stays 5; a stored 2 updated with 1
    // becomes 1, since the unknown flag is not carried over.
    entry->value[1] = value[1] | (entry->value[1] & (ServerDb_Persistent | ServerDb_PipelineFailed));
    Cache_touch(&db->cache, &entry->node);
    return 0;
  }
  if (err != ServerDb_NotFound) return err;
  Entry *entry = (Entry *)Pal_Mem_calloc(1, sizeof *entry);
  uint16_t *copy = ustrdup(key);
  if (entry == nullptr || copy == nullptr) {
    Pal_Mem_free(entry);
    Pal_Mem_free(copy);
    return 0;
  }
  Cache_initialiseNode(&entry->node, evictEntry);
  entry->value[0] = value[0];
  entry->value[1] = value[1];
  entry->key = copy;
  entry->owner = db;
  if (RedBlack_add(db->tree, copy, entry) != 0) {
    Pal_Mem_free(entry);
    Pal_Mem_free(copy);
    return 0;
  }
  // Each entry costs 1 of the budget. One the cache will not take leaves the tree again, as
  // eviction could never reach it there.
  if (!Cache_encache(&db->cache, &entry->node, 1)) RedBlack_delete(db->tree, copy);
  return 0;
}
