// A small budgeted cache of caller records.
//
// Each record begins with a Cache_Node. Caching a node charges its size
// against the cache's budget and puts it at the front of the list (most
// recently used); a make-space policy decides what to evict when the budget
// runs short, and each node's evict function is called once the node has
// been taken out. The LRU policy evicts from the back. Nothing here
// allocates or locks: the owner of the cache guards it.
#pragma once

#include <stdint.h>

#include "libraries/strings/containers/intrusive_lists.h"

struct Cache;
struct Cache_Node;

typedef void (*Cache_EvictFn)(struct Cache_Node *node);
// Makes room for size units; flag 1 means the room is wanted for one new
// item (nothing is evicted when it could never fit).
typedef void (*Cache_MakeSpaceFn)(struct Cache *cache, void *data, uint32_t size, int flag);

struct Cache_Node {
  DblList_Node links; // first in the record
  uint32_t size;      // charged size; 0 while not cached
  Cache_EvictFn evict;
};

struct Cache {
  DblList nodes; // first = most recently used
  Cache_MakeSpaceFn makeSpace;
  void *makeSpaceData;
  uint32_t freeBudget;
  uint32_t totalBudget;
};

void Cache_initialise(struct Cache *cache, const Cache_MakeSpaceFn *policy, void *policyData, uint32_t budget);
void Cache_initialiseNode(struct Cache_Node *node, Cache_EvictFn evictFn);
// 1 when the node was charged and put first; 0 when no room could be made.
int Cache_encache(struct Cache *cache, struct Cache_Node *node, uint32_t size);
void Cache_touch(struct Cache *cache, struct Cache_Node *node);
// Gives the node's size back, unlinks it and calls its evict function.
void Cache_evict(struct Cache *cache, struct Cache_Node *node);
// Runs the policy for *size, then writes the free budget into *size.
void Cache_makeSpace(struct Cache *cache, uint32_t *size, int flag);

void CacheLru_initialise(struct Cache *cache, uint32_t budget);
void CacheLru_setPolicy(Cache_MakeSpaceFn *policy);
