// The budgeted cache and its LRU policy; see lru_cache.h.
#include "libraries/network/lru_cache.h"

#include <stddef.h>

namespace {

// Charges caller-owned nodes against a budget and keeps them in order of use. Cache_encache asks
// the policy for room, then charges and links the node; Cache_touch moves a cached node to the
// front, so the LRU policy drops the longest unused first. What encaching takes from freeBudget,
// eviction gives back through node->size.
void lruMakeSpace(Cache *cache, void *, uint32_t size, int flag) {
  // With another flag, a size above totalBudget goes on to the loop and empties the list.
  if (flag == 1 && size > cache->totalBudget) return; // could never fit
  while (cache->freeBudget < size && cache->nodes.last != nullptr)
    Cache_evict(cache, (Cache_Node *)cache->nodes.last);
}

} // namespace

void Cache_initialise(Cache *cache, const Cache_MakeSpaceFn *policy, void *policyData, uint32_t budget) {
  DblList_initialise(&cache->nodes);
  // Copied here, so the caller's variable, a local in CacheLru_initialise, may go out of scope.
  cache->makeSpace = policy != nullptr ? *policy : nullptr;
  cache->makeSpaceData = policyData;
  cache->freeBudget = budget;
  cache->totalBudget = budget;
}

void Cache_initialiseNode(Cache_Node *node, Cache_EvictFn evictFn) {
  node->links.next = nullptr;
  node->links.previous = nullptr;
  node->size = 0;
  node->evict = evictFn;
}

void Cache_makeSpace(Cache *cache, uint32_t *size, int flag) {
  if (cache->makeSpace != nullptr) cache->makeSpace(cache, cache->makeSpaceData, *size, flag);
  *size = cache->freeBudget;
}

int Cache_encache(Cache *cache, Cache_Node *node, uint32_t size) {
  uint32_t room = size;
  Cache_makeSpace(cache, &room, 1);
  // room now holds the free budget: with 30 free and no policy, size 50 gives 0.
  if (room < size) return 0;
  cache->freeBudget -= size;
  node->size = size;
  DblList_insertHead(&cache->nodes, &node->links);
  return 1;
}

void Cache_touch(Cache *cache, Cache_Node *node) {
  if (cache->nodes.first == &node->links) return;
  DblList_remove(&cache->nodes, &node->links);
  DblList_insertHead(&cache->nodes, &node->links);
}

void Cache_evict(Cache *cache, Cache_Node *node) {
  cache->freeBudget += node->size;
  node->size = 0;
  DblList_remove(&cache->nodes, &node->links);
  node->links.next = nullptr;
  node->links.previous = nullptr;
  // Comes last so that the callback can free or reuse the record; node is not read afterwards.
  if (node->evict != nullptr) node->evict(node);
}

void CacheLru_setPolicy(Cache_MakeSpaceFn *policy) { *policy = lruMakeSpace; }

void CacheLru_initialise(Cache *cache, uint32_t budget) {
  Cache_MakeSpaceFn policy;
  CacheLru_setPolicy(&policy);
  Cache_initialise(cache, &policy, nullptr, budget);
}
