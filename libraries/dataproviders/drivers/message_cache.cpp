/*
 * Each stored text sits in a hash table entry stamped with a rising sequence number, and that
 * number alone decides which message goes first when memory runs short. The cache registers itself
 * with the memory manager, whose callbacks find their victim through a scan for the smallest
 * unlocked number, tell the owner, and then free key, text and entry. Creation registers before
 * the table exists, so the callbacks that use the table test it for null, and destruction
 * deregisters before it frees anything. Compaction builds a second table, carries the entries over
 * and then replaces the first.
 */
#include "libraries/dataproviders/drivers/message_cache.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/hashtable.h"

namespace {

enum { SizeHint = 100 };
// What giving up a message costs the memory manager's choice: a message is
// fetched again from its server.
enum { EvictionCost = 500 };

// The first table and the one compaction builds both come from here, so they hash, compare and
// free alike and entries can pass from one to the other.
Hashtable *newTable() {
  Hashtable *t = Hashtable_create(SizeHint, MessageCache_hashFn, MessageCache_eqFn);
  if (t != nullptr) Hashtable_changeFreeFuncs(t, MessageCache_freeKeyFn, MessageCache_freeValueFn);
  return t;
}

// The unlocked entry of the smallest sequence number, or false.
bool oldest(MessageCache *c, char **key, MessageCache_Entry **entry) {
  *key = nullptr;
  *entry = nullptr;
  Hashtable_Iterator it;
  // A null table is possible here, because the cache is registered with the memory manager before
  // its table is made.
  if (c->table == nullptr || !Hashtable_iteratorInitialise(c->table, nullptr, &it)) return false;
  do {
    MessageCache_Entry *e = (MessageCache_Entry *)Hashtable_iteratorValue(&it);
    // Only a strictly smaller number replaces the candidate, and a locked entry never becomes one,
    // so the result stays null when every entry is locked.
    if (e != nullptr && e->locks == 0 && (*entry == nullptr || e->sequence < (*entry)->sequence)) {
      *entry = e;
      *key = (char *)Hashtable_iteratorKey(&it);
    }
  } while (Hashtable_iteratorAdvance(&it));
  return *entry != nullptr;
}

// Offers a block to a smaller place; true when it moved.
bool shrink(void **block, size_t size) {
  if (*block == nullptr || size == 0) return false;
  void *moved = CacheMan_reallocSmaller(*block, size);
  // Null or the same address means that the block stayed where it was; the caller's pointer is
  // then left alone and still valid.
  if (moved == nullptr || moved == *block) return false;
  *block = moved;
  return true;
}

// Both directions name the same callbacks and the same cache pointer; a callback added to one call
// has to be added to the other.
void registration(MessageCache *c, bool add, int *err) {
  if (add)
    *err = CacheMan_registerClient(c->context, MessageCache_defrag, MessageCache_cacheManEvict, MessageCache_avail,
                                   MessageCache_dump, nullptr, c);
  else
    CacheMan_deregisterClient(c->context, MessageCache_defrag, MessageCache_cacheManEvict, MessageCache_avail,
                              MessageCache_dump, nullptr, c);
}

} // namespace

uint32_t MessageCache_hashFn(const void *key) {
  uint32_t h = 1;
  // Bytes are taken as signed, so those above 127 lower the sum; unsigned wraparound is intended.
  // The key "a" gives 1 ^ (32 + 97) = 128, and an empty key gives 1.
  for (const signed char *p = (const signed char *)key; *p != 0; p++) h ^= (h << 5) + (uint32_t)(int32_t)*p;
  return h;
}

int MessageCache_eqFn(const void *a, const void *b) { return Pal_strcmp((const char *)a, (const char *)b) == 0; }
void MessageCache_freeKeyFn(void *key) { Pal_Mem_free(key); }
// The entry owns its text, so the text goes first. Null returns early, because removal code passes
// on a pointer that it started at null.
void MessageCache_freeValueFn(void *value) {
  MessageCache_Entry *e = (MessageCache_Entry *)value;
  if (e == nullptr) return;
  Pal_Mem_free(e->text);
  Pal_Mem_free(e);
}

int MessageCache_create(Kelda_Context *context, MessageCache_EvictFn evictCallback, void *callbackData,
                        MessageCache **cache) {
  if (cache == nullptr) return Error_BadArgument;
  *cache = nullptr;
  MessageCache *c = (MessageCache *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->context = context;
  c->nextSequence = 1;
  c->evictCallback = evictCallback;
  c->callbackData = callbackData;
  int err = 0;
  // An allocation made for the table below may already call back into this cache, which by then
  // has its fields set and a null table.
  registration(c, true, &err);
  if (err != 0) {
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  if ((c->table = newTable()) == nullptr) {
    // The manager holds the cache as callback data, so it must be deregistered before the block is
    // freed.
    registration(c, false, &err);
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  *cache = c;
  return 0;
}

void MessageCache_destroy(MessageCache **cache) {
  if (cache == nullptr || *cache == nullptr) return;
  MessageCache *c = *cache;
  *cache = nullptr;
  int err = 0;
  // Deregistering comes first, so that no callback can reach a table that is being torn down.
  registration(c, false, &err);
  Hashtable_destroy(c->table, 1, 1);
  Pal_Mem_free(c);
}

int MessageCache_put(MessageCache *c, char *key, void *text, size_t length) {
  if (c == nullptr || key == nullptr) return Error_BadArgument;
  MessageCache_Entry *e = (MessageCache_Entry *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  e->text = text;
  e->length = length;
  e->sequence = c->nextSequence;
  if (!Hashtable_insert(c->table, key, e)) {
    // Only the entry is freed on failure. Key and text still belong to the caller, and
    // MessageCache_putCopy relies on this when it frees its copies.
    Pal_Mem_free(e);
    return Error_OutOfMemory;
  }
  c->nextSequence++;
  return 0;
}

int MessageCache_putCopy(MessageCache *c, const char *key, const void *data, size_t length) {
  if (c == nullptr || key == nullptr) return Error_BadArgument;
  size_t n = Pal_strlen(key) + 1;
  char *k = (char *)Pal_Mem_malloc(n);
  // An empty text still asks for one byte, so that a null pointer can only mean that memory ran
  // out.
  void *d = Pal_Mem_malloc(length > 0 ? length : 1);
  int err = k != nullptr && d != nullptr ? 0 : Error_OutOfMemory;
  if (err == 0) {
    memcpy(k, key, n);
    if (length > 0) memcpy(d, data, length);
    err = MessageCache_put(c, k, d, length);
  }
  if (err != 0) {
    Pal_Mem_free(k);
    Pal_Mem_free(d);
  }
  return err;
}

// A miss also answers 0, so callers must look at the text pointer. Reading does not renew the
// sequence number: eviction follows the order of storing, not of use.
int MessageCache_get(MessageCache *c, const char *key, void **text, size_t *length) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = 0;
  if (c == nullptr || key == nullptr) return 0;
  MessageCache_Entry *e = (MessageCache_Entry *)Hashtable_search(c->table, key);
  if (e != nullptr) {
    if (text != nullptr) *text = e->text;
    if (length != nullptr) *length = e->length;
  }
  return 0;
}

int MessageCache_forget(MessageCache *c, const char *key) {
  if (c == nullptr || key == nullptr) return 0;
  void *k = nullptr, *v = nullptr;
  Hashtable_remove2(c->table, key, &k, &v);
  MessageCache_freeKeyFn(k);
  MessageCache_freeValueFn(v);
  return 0;
}

int MessageCache_lock(MessageCache *c, const char *key) {
  MessageCache_Entry *e = c != nullptr && key != nullptr ? (MessageCache_Entry *)Hashtable_search(c->table, key) : nullptr;
  if (e != nullptr) e->locks++;
  return 0;
}

int MessageCache_unlock(MessageCache *c, const char *key) {
  MessageCache_Entry *e = c != nullptr && key != nullptr ? (MessageCache_Entry *)Hashtable_search(c->table, key) : nullptr;
  // A count below zero would not equal 0, and the entry would then count as locked for good.
  if (e != nullptr && e->locks > 0) e->locks--;
  return 0;
}

int MessageCache_avail(void *data) {
  MessageCache *c = (MessageCache *)data;
  Hashtable_Iterator it;
  if (c == nullptr || c->table == nullptr || !Hashtable_iteratorInitialise(c->table, nullptr, &it)) return 0;
  uint64_t sum = 0;
  do {
    MessageCache_Entry *e = (MessageCache_Entry *)Hashtable_iteratorValue(&it);
    if (e != nullptr && e->locks == 0)
      sum += e->length + Pal_strlen((const char *)Hashtable_iteratorKey(&it)) + 1;
  } while (Hashtable_iteratorAdvance(&it));
  // A ten byte text under the key "ab" adds 10 + 2 + 1 = 13. The 64-bit sum is capped to fit the
  // int result.
  return sum > 0x7FFFFFFF ? 0x7FFFFFFF : (int)sum;
}

int MessageCache_evict(void *data, int *amount, int) {
  MessageCache *c = (MessageCache *)data;
  int64_t wanted = amount != nullptr ? *amount : 0;
  int64_t freed = 0;
  char *key;
  MessageCache_Entry *e;
  while (c != nullptr && oldest(c, &key, &e)) {
    // The owner is told while key and text are still valid; both are freed a few lines below.
    if (c->evictCallback != nullptr) c->evictCallback(c->callbackData, key, e->text);
    freed += (int64_t)e->length;
    void *k = nullptr, *v = nullptr;
    Hashtable_remove2(c->table, key, &k, &v);
    MessageCache_freeKeyFn(k);
    MessageCache_freeValueFn(v);
    // The test comes after the removal, so a request for 0 drops one entry. For 100 bytes and
    // texts of 60, 30 and 50, all three go and 140 is reported; key bytes are not counted.
    if (freed >= wanted) break;
  }
  if (amount != nullptr) *amount = freed > 0x7FFFFFFF ? 0x7FFFFFFF : (int)freed;
  return 0x7FFFFFFF;
}

int MessageCache_cacheManEvict(void *data, int *bytes, int limit) {
  MessageCache *c = (MessageCache *)data;
  char *key;
  MessageCache_Entry *e;
  if (limit == CACHEMAN_ASK) return oldest(c, &key, &e) ? EvictionCost : CACHEMAN_COST_NOTHING;
  // A limit below the cost of a message frees nothing and only names that cost.
  if (limit < EvictionCost) return oldest(c, &key, &e) ? EvictionCost : CACHEMAN_COST_NOTHING;
  while (*bytes > 0 && oldest(c, &key, &e)) {
    // With 100 bytes wanted and messages of 60 and 70, the rest goes 100, 40, -30 and the loop
    // ends. An empty message counts as 1, so each round lowers the rest.
    int amount = 0; // one message at a time
    MessageCache_evict(c, &amount, limit);
    *bytes -= amount > 0 ? amount : 1;
  }
  if (*bytes > 0) return CACHEMAN_COST_NOTHING;
  return oldest(c, &key, &e) ? EvictionCost : CACHEMAN_COST_NOTHING;
}

int MessageCache_defrag(void *data) {
  MessageCache *c = (MessageCache *)data;
  if (c == nullptr || c->table == nullptr) return 0;
  bool moved = false;
  Hashtable *fresh = newTable();
  if (fresh != nullptr) {
    Hashtable_Iterator it;
    // The iterator is started afresh each round because the entry it stood on has been removed;
    // the loop ends when the old table is empty.
    while (Hashtable_iteratorInitialise(c->table, nullptr, &it)) {
      void *key = Hashtable_iteratorKey(&it);
      MessageCache_Entry *e = (MessageCache_Entry *)Hashtable_iteratorValue(&it);
      // Key and value are taken out without being freed, as they move on to the new table.
      Hashtable_iteratorRemove(&it, 0, 0);
      void *block = e;
      if (shrink(&block, sizeof *e)) {
        e = (MessageCache_Entry *)block;
        moved = true;
      }
      if (shrink(&key, Pal_strlen((const char *)key) + 1)) moved = true;
      // An entry the new table cannot take is in neither table by now, so it is reported like an
      // evicted one and freed.
      if (!Hashtable_insert(fresh, key, e)) {
        if (c->evictCallback != nullptr) c->evictCallback(c->callbackData, (const char *)key, e->text);
        MessageCache_freeKeyFn(key);
        MessageCache_freeValueFn(e);
      }
    }
    Hashtable_destroy(c->table, 1, 1);
    c->table = fresh;
  }
  Hashtable_Iterator it;
  if (Hashtable_iteratorInitialise(c->table, nullptr, &it)) {
    do {
      MessageCache_Entry *e = (MessageCache_Entry *)Hashtable_iteratorValue(&it);
      // Texts are moved in a separate pass that also runs when no new table could be made; locked
      // ones keep their address for whoever is using them.
      if (e != nullptr && e->locks == 0 && shrink(&e->text, e->length)) moved = true;
    } while (Hashtable_iteratorAdvance(&it));
  }
  return moved ? 1 : 0;
}

void MessageCache_dump(void *data) {
  MessageCache *c = (MessageCache *)data;
  Debug_printf("MessageCache\n");
  Hashtable_Iterator it;
  if (c == nullptr || c->table == nullptr || !Hashtable_iteratorInitialise(c->table, nullptr, &it)) return;
  do {
    MessageCache_Entry *e = (MessageCache_Entry *)Hashtable_iteratorValue(&it);
    Debug_printf("   key=%s, message length=%d\n", (const char *)Hashtable_iteratorKey(&it),
                 e != nullptr ? (int)e->length : 0);
  } while (Hashtable_iteratorAdvance(&it));
}
