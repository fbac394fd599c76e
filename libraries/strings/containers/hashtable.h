// The engine's general hash table: separate chaining over a prime number
// of buckets, caller-supplied hash and equality functions, per-table
// functions that free keys and values (Pal_Mem_free by default), growth by
// one prime step whenever the entry count passes 65 % of the buckets, and
// an iterator that walks all entries or the entries of one key and can
// remove the entry it stands on.
//
// The table stores what it is given (pointers, or integers in the key
// slot) and never copies keys or values; keys are never looked up before an
// insertion, so one key may hold several entries, the most recent found
// first until a growth reorders the chain. The table is not locked, and
// must not be changed during an iteration except through
// Hashtable_iteratorRemove.
// Callback conventions of all containers: containers.h.
#pragma once

#include <stdint.h>

typedef uint32_t (*Hashtable_HashFn)(const void *key);
// Nonzero when equal; called with the caller's key first, the stored second.
typedef int (*Hashtable_EqualFn)(const void *a, const void *b);
typedef void (*Hashtable_FreeFn)(void *keyOrValue);

struct Hashtable_Entry {
  void *key;
  void *value;
  uint32_t hash; // the hash function's result at insertion
  Hashtable_Entry *next;
};

struct Hashtable {
  uint32_t bucketCount; // always a member of the prime table
  Hashtable_Entry **buckets;
  int32_t count;
  uint32_t threshold;   // floor(bucketCount * 65 / 100)
  int32_t primeIndex;   // 0 .. 27
  Hashtable_HashFn hash;
  Hashtable_EqualFn equal;
  Hashtable_FreeFn keyFree;
  Hashtable_FreeFn valueFree;
};

// Caller storage; filled by Hashtable_iteratorInitialise.
struct Hashtable_Iterator {
  Hashtable *table;
  Hashtable_Entry *current;
  Hashtable_Entry *previous; // null when current heads its bucket
  const void *filter;        // null: all entries
  uint32_t filterHash;
  int32_t bucket;            // -1 before the first step
};

// A table sized for n expected entries: the first prime bucket count above
// n * 100 / 65. Null when n is too large (no prime in the table fits, so at
// most 1,046,898,281) or memory fails.
Hashtable *Hashtable_create(unsigned n, Hashtable_HashFn hash, Hashtable_EqualFn equal);
// Adds an entry (never replaces). 1, or 0 when the entry cannot be allocated.
int Hashtable_insert(Hashtable *table, void *key, void *value);
// Value of the first matching entry; null when none (or a stored null).
void *Hashtable_search(const Hashtable *table, const void *key);
// Stored key and value of the first match; both null when none.
void Hashtable_search2(const Hashtable *table, const void *key, void **outKey, void **outValue);
// Removes the first match. Freeing the value (freeValue nonzero) makes the
// result null; otherwise the value is handed back. Null when none matched.
void *Hashtable_remove(Hashtable *table, const void *key, int freeKey, int freeValue);
// Removes the first match and hands its key and value back.
void Hashtable_remove2(Hashtable *table, const void *key, void **outKey, void **outValue);
// Removes the first entry holding exactly this value under an equal key.
// 1 when one was removed, else 0.
int Hashtable_remove3(Hashtable *table, const void *key, const void *value, int freeKey, int freeValue);
int Hashtable_count(const Hashtable *table);
// Each non-null function replaces the current one.
void Hashtable_changeFreeFuncs(Hashtable *table, Hashtable_FreeFn keyFree, Hashtable_FreeFn valueFree);
// Frees every entry (keys and values as flagged), the buckets and the
// record. Null does nothing.
void Hashtable_destroy(Hashtable *table, int freeKeys, int freeValues);

// 1 when the iterator stands on an entry (the first one, or the first of the
// filter key's entries), 0 when there is none.
int Hashtable_iteratorInitialise(Hashtable *table, const void *filter, Hashtable_Iterator *it);
void *Hashtable_iteratorKey(const Hashtable_Iterator *it);
void *Hashtable_iteratorValue(const Hashtable_Iterator *it);
// 1 when the iterator moved to another entry, 0 at the end.
int Hashtable_iteratorAdvance(Hashtable_Iterator *it);
// Removes the current entry and advances; the result is the advance's.
int Hashtable_iteratorRemove(Hashtable_Iterator *it, int freeKey, int freeValue);

// Hash and equality functions for the usual keys.
uint32_t Hashtable_djbHash(const void *bytes, int n);
uint32_t Hashtable_hashString(const void *key);      // NUL-terminated 8-bit text
int Hashtable_compareString(const void *a, const void *b);
uint32_t Hashtable_hashUnicode(const void *key);     // ustr, units low byte first
int Hashtable_compareUnicode(const void *a, const void *b);
uint32_t Hashtable_hashInt(const void *key);         // an integer in the key slot
int Hashtable_compareInt(const void *a, const void *b);
