// The message cache: downloaded mail texts kept in memory by key, so that
// the POP3 driver fetches each message from its server once per engine run.
//
// It is an evictable client of the memory manager (cacheman.h): when an
// allocation cannot be met the manager asks it to give up messages, oldest
// first, and to compact its blocks. Locked entries are never dropped,
// compacted or counted as available. One cache serves the engine context
// (DataProviders_Slot::messageCache); the stop list destroys it.
//
// The cache has no lock of its own: its users run under the component lock,
// and a text got from it is used before the caller's next allocation, or
// its entry is locked while it is in use.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;
struct Hashtable;

// Called just before the memory manager drops an entry.
typedef void (*MessageCache_EvictFn)(void *data, const char *key, void *text);

typedef struct MessageCache_Entry {
  void *text;      // owned
  size_t length;   // bytes
  uint32_t sequence;
  int32_t locks;
} MessageCache_Entry;

typedef struct MessageCache {
  struct Kelda_Context *context;
  struct Hashtable *table; // owned key text -> MessageCache_Entry
  uint32_t nextSequence;
  MessageCache_EvictFn evictCallback;
  void *callbackData;
} MessageCache;

// All return 0, or 1 when memory fails.
int MessageCache_create(struct Kelda_Context *context, MessageCache_EvictFn evictCallback, void *callbackData,
                        MessageCache **cache);
// Releases every key and text; clears the pointer. Null does nothing.
void MessageCache_destroy(MessageCache **cache);
// Stores text under key; the cache owns both from then on (on failure the
// caller still does). Callers put a key only after get found none.
int MessageCache_put(MessageCache *cache, char *key, void *text, size_t length);
// As put, with copies of key and data.
int MessageCache_putCopy(MessageCache *cache, const char *key, const void *data, size_t length);
// The entry's text (the cache's) and length, or a null text.
int MessageCache_get(MessageCache *cache, const char *key, void **text, size_t *length);
int MessageCache_forget(MessageCache *cache, const char *key);
// Raise, or lower (never below 0), the key's lock count.
int MessageCache_lock(MessageCache *cache, const char *key);
int MessageCache_unlock(MessageCache *cache, const char *key);

// Bytes the unlocked entries hold (text, key and its terminator).
int MessageCache_avail(void *cache);
// Drops the oldest unlocked entries until *amount bytes are freed (at
// least one entry, also for 0); *amount becomes the bytes freed. Answers
// 0x7FFFFFFF.
int MessageCache_evict(void *cache, int *amount, int costLimit);
// The memory manager's evict callback (cacheman.h's cost protocol) over
// MessageCache_evict.
int MessageCache_cacheManEvict(void *cache, int *bytes, int limit);
// Moves the table and the unlocked texts into smaller blocks where the
// heap offers them; 1 when a block moved.
int MessageCache_defrag(void *cache);
void MessageCache_dump(void *cache);

uint32_t MessageCache_hashFn(const void *key);
int MessageCache_eqFn(const void *key1, const void *key2);
void MessageCache_freeKeyFn(void *key);
void MessageCache_freeValueFn(void *entry);
