// The cache record, its entries, user handles, sub-caches and the default
// policy; see cache_fss.h.
#include <string.h>

#include "libraries/files/cache/cache_fss.h"
#include "libraries/files/cache/cache_index.h"
#include "libraries/files/cache/cache_meta.h"
#include "libraries/files/file.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"

namespace {

// Keeps fetched resources as entries on a doubly linked list and decides which survive once nobody
// uses them. An entry starts unlinked with one claim, joins the list through linkEntry, and is
// then claimed and released by its users; when the last claim goes, tryCache either charges it to
// its sub-caches and moves it to the tail or destroys it. Space is reclaimed from the head.
// Destroying merely parks an entry on the cache's destroyed chain, and purgeDestroyed frees it
// later without the cache mutex. Where both mutexes are needed, the entry's is taken before the
// cache's.
const uint32_t kAbsent = 0xFFFFFFFFu;
const double kEpsilon = 2.220446049250313e-16;

void lockCache(CacheFss_Cache *cache) { Pal_Thread_doMutexLock(&cache->mutex); }
void unlockCache(CacheFss_Cache *cache) { Pal_Thread_doMutexUnlock(&cache->mutex); }
// An entry whose locking flag is clear skips its mutex, so the flag must not change between
// lockEntry and the matching unlockEntry.
void lockEntry(CacheFss_Entry *entry) {
  if (entry->locking) Pal_Thread_doMutexLock(&entry->mutex);
}
void unlockEntry(CacheFss_Entry *entry) {
  if (entry->locking) Pal_Thread_doMutexUnlock(&entry->mutex);
}

bool isPost(const Url *url) { return url != nullptr && Url_getMethod(url) == 1; }

// Takes an idle entry's bytes and count back out of its sub-caches. It reads the slots' subCache
// pointers, so it must run before emptySlot clears them.
void unaccount(CacheFss_Entry *entry) {
  // The flag makes a second call harmless: evictEntry uncharges an entry and destroyEntry then
  // tries again.
  if (!entry->accounted) return;
  for (auto &slot : entry->slots) {
    CacheFss_SubCache *sub = slot.subCache;
    if (sub == nullptr) continue;
    // The totals are unsigned, so the subtraction stops at zero instead of wrapping to a huge
    // figure that would force needless evictions.
    sub->totalBytes = sub->totalBytes >= entry->accountedSize ? sub->totalBytes - entry->accountedSize : 0;
    if (sub->entryCount > 0) sub->entryCount--;
  }
  entry->accounted = 0;
  entry->accountedSize = 0;
}

void emptySlot(CacheFss_Entry *entry, int i) {
  entry->slots[i].subCache = nullptr;
  entry->slots[i].object = nullptr;
}

// The entry must be on the list. Pointing it at itself afterwards is what makes
// CacheFss_Entry_isLinked return false.
void unlinkEntry(CacheFss_Cache *cache, CacheFss_Entry *entry) {
  if (entry->prev != nullptr && entry->prev != entry) entry->prev->next = entry->next;
  else cache->head = entry->next;
  if (entry->next != nullptr && entry->next != entry) entry->next->prev = entry->prev;
  else cache->tail = entry->prev;
  entry->next = entry->prev = entry;
}

void appendAtTail(CacheFss_Cache *cache, CacheFss_Entry *entry) {
  // The tail has a null next, which differs from the self-pointer of an unlinked entry, so the
  // tail still counts as linked.
  entry->next = nullptr;
  entry->prev = cache->tail;
  if (cache->tail != nullptr) cache->tail->next = entry;
  else cache->head = entry;
  cache->tail = entry;
}

void callUpdateIndex(CacheFss_Cache *cache, CacheFss_SubCache *sub) {
  CacheFss_Policy *policy = cache->policy;
  if (policy == nullptr || policy->updateIndex == nullptr) return;
  // An index failure does not stop the caller; the result goes to the out-of-memory signal and is
  // otherwise dropped.
  Error_signalOomIfOom(policy->updateIndex(cache->context, policy, sub));
}

// The release of a claim with the cache mutex held.
void releaseEntry(CacheFss_Entry *entry) {
  // The entry may be on the destroyed chain when this returns, so callers must not touch it again
  // without another claim. Its memory stays valid until a purge, which has to wait until the mutex
  // is released.
  CacheFss_Cache *cache = entry->cache;
  for (int i = 0; i < 2; i++) {
    CacheFss_StoreObject *o = entry->slots[i].object;
    if (o != nullptr && o->ops->decEntryRefCount != nullptr) o->ops->decEntryRefCount(o, cache);
  }
  if (--entry->useCount == 0) CacheFss_Cache_tryCache(cache, entry);
}

void freeRedirects(CacheFss_Redirect *r) {
  while (r != nullptr) {
    CacheFss_Redirect *next = r->next;
    Url_destroy(r->url);
    Pal_Mem_free(r);
    r = next;
  }
}

// The data argument is the two-pointer array packed by reduceCache, so both must agree on its
// order. The keep test matters because the entry being cached already has a use count of zero and
// would otherwise qualify as its own victim.
int reduceFilter(CacheFss_Entry *entry, void *data) {
  CacheFss_SubCache *sub = (CacheFss_SubCache *)((void **)data)[0];
  CacheFss_Entry *keep = (CacheFss_Entry *)((void **)data)[1];
  return entry != keep && entry->slots[sub->slotIndex].subCache == sub;
}

uint32_t reduceCache(CacheFss_SubCache *sub, CacheFss_Cache *cache, uint32_t *needed, CacheFss_Entry *keep) {
  void *data[2] = {sub, keep};
  return CacheFss_Cache_reduceCache(cache, needed, sub, reduceFilter, data);
}

// ---- The default policy.

void defaultConfigure(Kelda_Context *context, CacheFss_Policy *policy) {
  // With the property unset the budget is 0, and tryCache then keeps nothing in memory after the
  // last release.
  policy->memory.maxBytes =
      context != nullptr ? Pal_Properties_getInt(context, context->properties, "Quarel_CacheMaxSize", 0) : 0;
}

int defaultLoadCache(Kelda_Context *, CacheFss_Policy *policy) {
  // A persistent budget of 0 switches the index off, both here and in defaultUpdateIndex.
  if (policy->persistent.maxBytes == 0 || policy->cache == nullptr) return 0;
  return CacheFss_Index_updateCacheFss(policy->cache, &policy->persistent);
}

int defaultSaveCache(Kelda_Context *, CacheFss_Policy *) { return 0; }

int defaultUpdateIndex(Kelda_Context *, CacheFss_Policy *policy, CacheFss_SubCache *sub) {
  if (policy->persistent.maxBytes == 0 || policy->cache == nullptr) return 0;
  // A null sub-cache means the whole cache, as when Cache_destroy asks for a final update. Changes
  // to the memory sub-cache do not concern the index file.
  if (sub != nullptr && sub != &policy->persistent) return 0;
  return CacheFss_Index_updateIndexFile(policy->cache, &policy->persistent);
}

// Responses that must not outlive the session: no-store / no-cache, private
// Urls, and requests that carried credentials (user information in the
// address, or an Authorization header line).
bool mayPersist(const CacheFss_Entry *entry) {
  const Url *url = entry->url;
  if (url == nullptr || entry->noCache || Url_isPrivate(url)) return false;
  const char *headers = Url_getHeader(url);
  // 14 is the length of "Authorization:" with its colon.
  if (headers != nullptr && Fs_httpHeaderScan(headers, Pal_strlen(headers), "Authorization:", 14) != nullptr) {
    return false;
  }
  uint16_t *authority = nullptr;
  // If the authority cannot be extracted, the entry is treated as not persistable. A successful
  // call that yields a null authority counts as having no user information.
  if (!Url_extractSegment(url, Url_Authority, &authority)) return false;
  bool user = false;
  for (const uint16_t *p = authority; p != nullptr && *p != 0; p++) user = user || *p == '@';
  Pal_Mem_free(authority);
  return !user;
}

// Tries the persistent store first, for remote entries with a nonzero size that fits the whole
// budget: with maxBytes at 1000, a size of 1000 qualifies and 1001 goes to memory alone.
int defaultDecideWhichSubCaches(CacheFss_Policy *policy, CacheFss_Entry *entry) {
  CacheFss_Cache *cache = entry->cache;
  int first = 0;
  bool ran = false;
  if (entry->url != nullptr && File_isRemoteUrl(cache->context, entry->url) && mayPersist(entry) &&
      policy->persistent.maxBytes != 0 &&
      entry->size != 0 && policy->persistent.maxBytes >= (uint32_t)entry->size) {
    ran = true;
    first = CacheFss_Entry_setSubCache(entry, &cache->fileStore, &policy->persistent);
    // With no memory budget, a file copy is enough. In the other cases a memory object is created
    // too, even under a zero budget, so the entry has somewhere to hold its data while in use;
    // tryCache drops that object at the last release.
    if (policy->memory.maxBytes == 0 && first == 0) return first;
  }
  int err = CacheFss_Entry_setSubCache(entry, &cache->memoryStore, &policy->memory);
  if (err != 0) {
    // When both stores fail, the memory error is returned, so an out-of-memory result from the
    // file store has to be signalled here or it would be lost.
    if (ran) Error_signalOomIfOom(first);
    return err;
  }
  return first;
}

void defaultReduceMemory(CacheFss_Policy *policy, CacheFss_Cache *cache, uint32_t *needed) {
  // The null keep pointer means no idle entry in the memory sub-cache is exempt from eviction.
  policy->memory.reduce(&policy->memory, cache, needed, nullptr);
}

void defaultDestroy(CacheFss_Policy *policy) {
  CacheFss_SubCache_finalise(&policy->memory);
  CacheFss_SubCache_finalise(&policy->persistent);
  Pal_Mem_free(policy);
}

} // namespace

// ---- Sub-caches and policy.

void CacheFss_SubCache_initialise(CacheFss_SubCache *sub, uint32_t maxBytes, int32_t maxEntries, int slotIndex) {
  sub->totalBytes = 0;
  sub->entryCount = 0;
  sub->maxBytes = maxBytes;
  // Zero or less means no limit on the number of entries, since tryCache checks the count just for
  // positive limits.
  sub->maxEntries = maxEntries;
  sub->slotIndex = slotIndex;
  sub->reduce = reduceCache;
}

void CacheFss_SubCache_finalise(CacheFss_SubCache *) {}

CacheFss_Policy *CacheFss_Policy_Default_create(void) {
  CacheFss_Policy *p = (CacheFss_Policy *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return nullptr;
  p->configure = defaultConfigure;
  p->loadCache = defaultLoadCache;
  p->saveCache = defaultSaveCache;
  p->updateIndex = defaultUpdateIndex;
  p->decideWhichSubCaches = defaultDecideWhichSubCaches;
  p->reduceMemory = defaultReduceMemory;
  p->destroy = defaultDestroy;
  // The last argument is the index into each entry's slots: 0 for memory, 1 for persistent. Both
  // budgets start at 0 and defaultConfigure sets just the memory one.
  CacheFss_SubCache_initialise(&p->memory, 0, 0, 0);
  CacheFss_SubCache_initialise(&p->persistent, 0, 0, 1);
  return p;
}

// ---- The cache.

int CacheFss_Cache_create(Kelda_Context *context, CacheFss_Cache **out) {
  *out = nullptr;
  // The zeroed record has an empty list and no policy. Cache_destroy and callUpdateIndex accept
  // the null policy, which lets CacheFss_initialise destroy a cache that is half set up.
  CacheFss_Cache *cache = (CacheFss_Cache *)Pal_Mem_calloc(1, sizeof *cache);
  if (cache == nullptr) return Error_OutOfMemory;
  cache->context = context;
  cache->nextId = 1;
  int err = Pal_Thread_mutexInit(context, &cache->mutex);
  if (err != 0) {
    Pal_Mem_free(cache);
    return err;
  }
  *out = cache;
  return 0;
}

// Takes ownership of the policy and destroys the previous one. A null policy reports out of memory
// because CacheFss_initialise passes the result of the default constructor straight in; the
// installed policy then stays as it was.
int CacheFss_Cache_setPolicy(CacheFss_Cache *cache, CacheFss_Policy *policy) {
  if (policy == nullptr) return Error_OutOfMemory;
  if (cache->policy != nullptr && cache->policy->destroy != nullptr) cache->policy->destroy(cache->policy);
  policy->cache = cache;
  cache->policy = policy;
  return 0;
}

static void clearCache(CacheFss_Cache *cache, int keepBusy) {
  lockCache(cache);
  for (CacheFss_Entry *e = cache->head, *next; e != nullptr; e = next) {
    // The successor is read first because destroyEntry reuses next to link the destroyed chain.
    next = e->next;
    if (e->useCount > 0) {
      // A busy entry cannot be destroyed under its users. Once superseded, findEntry passes over
      // it and tryCache destroys it at the last release.
      if (keepBusy) e->superseded = 1;
      continue;
    }
    CacheFss_Cache_destroyEntry(e);
  }
  unlockCache(cache);
  CacheFss_Cache_purgeDestroyed(cache);
}

void CacheFss_Cache_clearCache(CacheFss_Cache *cache) {
  if (cache != nullptr) clearCache(cache, 1);
}

void CacheFss_Cache_destroy(CacheFss_Cache *cache) {
  if (cache == nullptr) return;
  lockCache(cache);
  // The index is updated while the list still holds its entries. The shuttingDown flag set next is
  // handed to the stores with each object they destroy afterwards.
  callUpdateIndex(cache, nullptr);
  cache->shuttingDown = 1;
  unlockCache(cache);
  clearCache(cache, 0);
  // Entries still in use at this point belong to files nobody closed.
  lockCache(cache);
  while (cache->head != nullptr) CacheFss_Cache_destroyEntry(cache->head);
  unlockCache(cache);
  CacheFss_Cache_purgeDestroyed(cache);
  // The policy goes after the entries because their slots point at the sub-caches embedded in it,
  // and destroyEntry still reads those.
  if (cache->policy != nullptr && cache->policy->destroy != nullptr) cache->policy->destroy(cache->policy);
  Url_destroy(cache->indexUrl);
  Url_destroy(cache->indexBackupUrl);
  Pal_Thread_doMutexDestroy(&cache->mutex);
  Pal_Mem_free(cache);
}

// Returns the newest match without claiming it, so the caller must hold the cache mutex and claim
// the entry before letting go. POST requests never match.
CacheFss_Entry *CacheFss_Cache_findEntry(CacheFss_Cache *cache, const Url *url) {
  if (cache == nullptr || url == nullptr || isPost(url)) return nullptr;
  int rule = Url_getCacheRule(url);
  CacheFss_Entry *best = nullptr;
  for (CacheFss_Entry *e = cache->head; e != nullptr; e = e->next) {
    if (e->url == nullptr) continue;
    bool match = Url_cmpEquivalent(url, e->url) && (rule == 5 || !isPost(e->url));
    // An address that redirected to this entry finds it as well as the entry's own address does.
    for (CacheFss_Redirect *r = e->redirectSources; !match && r != nullptr; r = r->next) {
      match = Url_cmpEquivalent(url, r->url) && (rule == 5 || !isPost(r->url));
    }
    if (!match || e->superseded) continue;
    // The date must be strictly later to replace the current best, so among equal dates the entry
    // nearest the head wins.
    if (best == nullptr || Pal_difftime(e->dateValue, best->dateValue) > kEpsilon) best = e;
  }
  return best;
}

// Looks up and claims in one locked step, then works out whether the entry can be used as it is or
// after revalidation. A returned entry is claimed even when both flags are 0, so the caller has to
// release it in that case too.
CacheFss_Entry *CacheFss_Cache_findEntryCheck(CacheFss_Cache *cache, const Url *url, int wantHeaders, int *fresh,
                                              int *revalidatable, int cacheRule) {
  *fresh = 0;
  *revalidatable = 0;
  lockCache(cache);
  CacheFss_Entry *e = CacheFss_Cache_findEntry(cache, url);
  if (e == nullptr) {
    unlockCache(cache);
    return nullptr;
  }
  // Claiming comes before the slot check because claimEntry empties a slot whose store object can
  // no longer be referenced.
  CacheFss_Cache_claimEntry(e);
  if (e->slots[0].object == nullptr && e->slots[1].object == nullptr) {
    releaseEntry(e);
    unlockCache(cache);
    // The release may have destroyed the entry, and purgeDestroyed takes the cache mutex itself,
    // so it has to follow the unlock.
    CacheFss_Cache_purgeDestroyed(cache);
    return nullptr;
  }
  CacheFss_Meta_isFresh(cache, e, fresh, revalidatable, cacheRule);
  // An entry stored without its headers cannot serve a caller who wants them, neither directly nor
  // after revalidation.
  if (wantHeaders && !e->keepHeaders) *fresh = *revalidatable = 0;
  if (*fresh || *revalidatable) CacheFss_Meta_checkRequestHeaders(url, fresh, revalidatable);
  unlockCache(cache);
  return e;
}

void CacheFss_Cache_claimEntry(CacheFss_Entry *entry) {
  CacheFss_Cache *cache = entry->cache;
  // Sub-cache totals cover idle entries, so the first claim takes the entry out of them. This
  // comes before the loop, which may clear the subCache pointers that unaccount needs.
  if (entry->useCount == 0) unaccount(entry);
  entry->useCount++;
  for (int i = 0; i < 2; i++) {
    CacheFss_StoreObject *o = entry->slots[i].object;
    // A zero count from the store means its object is gone. Emptying the slot also keeps the later
    // release from decrementing a reference that was never gained.
    if (o != nullptr && o->ops->incEntryRefCount != nullptr && o->ops->incEntryRefCount(o, cache) == 0) {
      emptySlot(entry, i);
    }
  }
}

void CacheFss_Cache_claimEntryLock(CacheFss_Entry *entry) {
  lockCache(entry->cache);
  CacheFss_Cache_claimEntry(entry);
  unlockCache(entry->cache);
}

int CacheFss_Entry_isLinked(const CacheFss_Entry *entry) { return entry->next != entry; }

// Drops one claim, taking the entry mutex before the cache mutex. An unlinked entry is destroyed
// at its last release, while a linked one goes through tryCache and may be kept.
static void releaseLock(CacheFss_Entry *entry, bool purge) {
  CacheFss_Cache *cache = entry->cache;
  int locking = entry->locking;
  if (locking) Pal_Thread_doMutexLock(&entry->mutex);
  lockCache(cache);
  if (!CacheFss_Entry_isLinked(entry)) {
    for (int i = 0; i < 2; i++) {
      CacheFss_StoreObject *o = entry->slots[i].object;
      if (o != nullptr && o->ops->decEntryRefCount != nullptr) o->ops->decEntryRefCount(o, cache);
    }
    int last = --entry->useCount == 0;
    unlockCache(cache);
    // The source is closed without the cache mutex but with the entry mutex still held.
    if (last && entry->sourceOps != nullptr) entry->sourceOps->closeSource(entry);
    // The entry mutex is released before destroyEntry: once the entry is on the destroyed chain,
    // another thread's purge may free it, mutex included.
    if (locking) Pal_Thread_doMutexUnlock(&entry->mutex);
    if (last) {
      lockCache(cache);
      CacheFss_Cache_destroyEntry(entry);
      unlockCache(cache);
    }
  } else {
    if (locking) {
      // The same applies here: the entry mutex must be released while this claim still holds the
      // entry in place. The cache mutex is dropped first and retaken for the release.
      unlockCache(cache);
      Pal_Thread_doMutexUnlock(&entry->mutex);
      lockCache(cache);
    }
    releaseEntry(entry);
    unlockCache(cache);
  }
  if (purge) CacheFss_Cache_purgeDestroyed(cache);
}

void CacheFss_Cache_releaseEntryLock(CacheFss_Entry *entry) { releaseLock(entry, true); }
// Leaves any destroyed entry on the chain for a later purge, so this call runs no entry
// destructors.
void CacheFss_Cache_releaseEntryLockSafe(CacheFss_Entry *entry) { releaseLock(entry, false); }

// Puts an entry on the list, where lookups can find it. It keeps its claims and is not charged to
// a sub-cache until the last one is released; a second call leaves the list unchanged.
void CacheFss_Cache_linkEntry(CacheFss_Entry *entry) {
  CacheFss_Cache *cache = entry->cache;
  if (entry->sourceOps != nullptr) entry->sourceOps->closeSource(entry);
  lockCache(cache);
  if (!CacheFss_Entry_isLinked(entry)) {
    entry->size = CacheFss_Data_shrink(entry);
    if (entry->validating != nullptr) {
      CacheFss_Entry *older = entry->validating;
      entry->validating = nullptr;
      // The claim on the older entry being validated is no longer needed. If it was the last one,
      // that entry goes to the destroyed chain and waits for a purge made elsewhere.
      releaseEntry(older);
    }
    appendAtTail(cache, entry);
    for (int i = 0; i < 2; i++) {
      CacheFss_StoreObject *o = entry->slots[i].object;
      if (o == nullptr) continue;
      o->ops->setReadOnly(o, 1);
      callUpdateIndex(cache, entry->slots[i].subCache);
    }
  }
  unlockCache(cache);
}

// Decides the fate of an entry whose use count has just reached zero, with the cache mutex held.
// Each slot is judged separately, and one kept slot is enough to keep the entry.
void CacheFss_Cache_tryCache(CacheFss_Cache *cache, CacheFss_Entry *entry) {
  if (entry->url == nullptr || !CacheFss_Entry_isLinked(entry) || entry->superseded) {
    CacheFss_Cache_destroyEntry(entry);
    return;
  }
  bool kept = false;
  for (int i = 0; i < 2; i++) {
    CacheFss_SubCache *sub = entry->slots[i].subCache;
    CacheFss_StoreObject *o = entry->slots[i].object;
    if (sub == nullptr) continue;
    uint32_t length = o != nullptr ? o->ops->getBuffered(o) : 0;
    bool keepable = o != nullptr && (o->ops->isKeepable == nullptr || o->ops->isKeepable(o) != 0);
    if (keepable && sub->maxBytes != 0 && length <= sub->maxBytes) {
      uint32_t needed = 0;
      // With maxBytes 1000, totalBytes 900 and length 300, 200 bytes must go. The test is done in
      // 64 bits so that a large sum cannot wrap and look small; the 32-bit difference is still
      // right, as it cannot exceed totalBytes.
      if ((uint64_t)sub->totalBytes + length > sub->maxBytes) needed = sub->totalBytes + length - sub->maxBytes;
      // If just the entry limit is reached, needed stays 0, which reduceCache takes as a request
      // to evict a single entry.
      if ((sub->maxEntries > 0 && sub->entryCount >= sub->maxEntries) || needed > 0) {
        sub->reduce(sub, cache, &needed, entry);
      }
      kept = true;
    } else {
      if (o != nullptr) {
        // The object was made read-only when the entry was linked, and that is undone before it is
        // destroyed.
        o->ops->setReadOnly(o, 0);
        o->ops->destroyObject(o, cache, cache->shuttingDown);
      }
      emptySlot(entry, i);
    }
  }
  if (kept) CacheFss_Cache_cacheEntry(cache, entry);
  else CacheFss_Cache_destroyEntry(entry);
}

void CacheFss_Cache_cacheEntry(CacheFss_Cache *cache, CacheFss_Entry *entry) {
  for (auto &slot : entry->slots) {
    if (slot.subCache == nullptr || slot.object == nullptr) continue;
    entry->accountedSize = slot.object->ops->getBuffered(slot.object);
    slot.subCache->totalBytes += entry->accountedSize;
    slot.subCache->entryCount++;
  }
  entry->accounted = 1;
  // Moving to the tail at each last release orders idle entries by when they were last used, so
  // eviction from the head takes the least recently used first.
  if (cache->tail != entry) {
    unlinkEntry(cache, entry);
    appendAtTail(cache, entry);
  }
}

// Evicts idle entries accepted by the filter, starting at the head. On return, needed holds the
// bytes actually freed and the result is the total before eviction. From 900 bytes with 200 needed
// the target is 700; evicting a 300-byte entry leaves 600, so needed becomes 300 and 900 is
// returned.
uint32_t CacheFss_Cache_reduceCache(CacheFss_Cache *cache, uint32_t *needed, CacheFss_SubCache *sub,
                                    int (*filter)(CacheFss_Entry *, void *), void *data) {
  uint32_t start = sub->totalBytes;
  bool one = *needed == 0;
  // Asking for more than the total aims at zero rather than wrapping.
  uint32_t target = *needed > start ? 0 : start - *needed;
  for (;;) {
    if (!one && sub->totalBytes <= target) break;
    CacheFss_Entry *victim = nullptr;
    // The scan restarts at the head for each victim because evicting one changes the list.
    for (CacheFss_Entry *e = cache->head; e != nullptr; e = e->next) {
      if (e->useCount > 0) continue;
      if (filter(e, data)) {
        victim = e;
        break;
      }
    }
    if (victim == nullptr) break;
    CacheFss_Cache_evictEntry(victim);
    if (one) break;
  }
  *needed = start >= sub->totalBytes ? start - sub->totalBytes : 0;
  return start;
}

void CacheFss_Cache_evictEntry(CacheFss_Entry *entry) {
  unaccount(entry);
  CacheFss_Cache_destroyEntry(entry);
}

// Detaches an entry from the list and its stores, then parks it for purgeDestroyed. The cache
// mutex must be held, and an entry already parked must not be passed again, since its next pointer
// then belongs to the destroyed chain.
void CacheFss_Cache_destroyEntry(CacheFss_Entry *entry) {
  if (entry == nullptr) return;
  CacheFss_Cache *cache = entry->cache;
  if (CacheFss_Entry_isLinked(entry)) {
    unaccount(entry);
    unlinkEntry(cache, entry);
    for (auto &slot : entry->slots) {
      // The index is updated after the unlink, so the entry is no longer on the list, and before
      // the slots are emptied, while they still name their sub-caches.
      if (slot.subCache != nullptr) callUpdateIndex(cache, slot.subCache);
    }
  }
  for (auto &slot : entry->slots) {
    if (slot.object != nullptr) slot.object->ops->setReadOnly(slot.object, 0);
  }
  if (entry->validating != nullptr) {
    CacheFss_Entry *older = entry->validating;
    entry->validating = nullptr;
    // This can destroy the older entry in turn, so the link to it is cleared beforehand.
    releaseEntry(older);
  }
  for (int i = 0; i < 2; i++) {
    CacheFss_StoreObject *o = entry->slots[i].object;
    if (o != nullptr && o->ops->destroyObject != nullptr) o->ops->destroyObject(o, cache, cache->shuttingDown);
    emptySlot(entry, i);
  }
  entry->next = cache->destroyed;
  entry->prev = nullptr;
  cache->destroyed = entry;
}

// Must be called without the cache mutex. The whole chain is detached under the lock, so two
// threads purging at once get separate chains, and entries are freed outside it because
// Entry_destroy locks the cache itself.
void CacheFss_Cache_purgeDestroyed(CacheFss_Cache *cache) {
  lockCache(cache);
  CacheFss_Entry *chain = cache->destroyed;
  cache->destroyed = nullptr;
  unlockCache(cache);
  while (chain != nullptr) {
    CacheFss_Entry *next = chain->next;
    chain->next = chain->prev = chain;
    CacheFss_Entry_destroy(chain);
    chain = next;
  }
}

// Tells whether a matching entry is listed, without claiming it or checking freshness, so the
// answer may be outdated once the mutex is released. With skipErrors, statuses 400 to 505 are
// ignored: 404 does not count, 506 does.
int CacheFss_checkForEntry(Kelda_Context *context, const Url *url, int skipErrors) {
  CacheFss_Cache *cache = CacheFss_get(context);
  if (cache == nullptr || url == nullptr) return 0;
  lockCache(cache);
  int found = 0;
  if (!isPost(url)) {
    for (CacheFss_Entry *e = cache->head; e != nullptr && !found; e = e->next) {
      if (e->url == nullptr || !Url_cmpEquivalent(url, e->url)) continue;
      if (skipErrors && e->status >= 400 && e->status <= 505) continue;
      found = 1;
    }
  }
  unlockCache(cache);
  return found;
}

// ---- Entries.

int CacheFss_Entry_create(CacheFss_Cache *cache, const Url *url, CacheFss_Entry **out,
                          const CacheFss_SourceOps *sourceOps) {
  *out = nullptr;
  CacheFss_Entry *e = (CacheFss_Entry *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  e->cache = cache;
  e->cacheRule = 1;
  if (url != nullptr) {
    e->url = Url_copy(url);
    if (e->url == nullptr) {
      Pal_Mem_free(e);
      return Error_OutOfMemory;
    }
    e->cacheRule = Url_getCacheRule(url);
  }
  // The creator holds the first claim and must release it or hand it to a user handle.
  e->useCount = 1;
  // Zero could pass for a real time or age, so fields not yet known get kAbsent or -1 instead.
  e->date = e->lastModified = e->expires = kAbsent;
  e->age = e->maxAge = -1;
  e->validatorTime = e->responseTime = e->dateValue = kAbsent;
  e->correctedInitialAge = e->freshnessLifetime = -1;
  e->requestTime = Pal_time(nullptr);
  e->next = e->prev = e;
  int err = Pal_Thread_mutexInit(cache->context, &e->mutex);
  if (err == 0) {
    const CacheFss_SourceOps *ops = sourceOps != nullptr ? sourceOps : &cache->syncSource;
    err = ops->initialiseEntry(e);
    // Undone here because the shared cleanup below also runs when the mutex could not be created.
    if (err != 0) Pal_Thread_doMutexDestroy(&e->mutex);
  }
  if (err != 0) {
    Url_destroy(e->url);
    Pal_Mem_free(e);
    return err;
  }
  lockCache(cache);
  e->id = cache->nextId++;
  unlockCache(cache);
  *out = e;
  return 0;
}

void CacheFss_Entry_destroy(CacheFss_Entry *e) {
  if (e == nullptr) return;
  CacheFss_Cache *cache = e->cache;
  // The source finaliser runs first, while the entry's fields and mutex are still intact.
  if (e->sourceOps != nullptr && e->sourceOps->finaliseEntry != nullptr) e->sourceOps->finaliseEntry(e);
  Pal_Thread_doMutexDestroy(&e->mutex);
  Pal_Mem_free(e->headers);
  Pal_Mem_free(e->statusText);
  Pal_Mem_free(e->mimeType);
  Pal_Mem_free(e->charset);
  Pal_Mem_free(e->fileName);
  lockCache(cache);
  // Unlike the plain strings around them, these two references are dropped under the cache mutex.
  CacheFss_StringRef_destroy(e->entityTag);
  CacheFss_StringRef_destroy(e->validatorTag);
  unlockCache(cache);
  Pal_Mem_free(e->refresh);
  Pal_Mem_free(e->xImage);
  if (e->securityInfo != nullptr) {
    for (uint16_t *s : e->securityInfo->strings) Pal_Mem_free(s);
    Pal_Mem_free(e->securityInfo);
  }
  Url_destroy(e->url);
  freeRedirects(e->redirectSources);
  freeRedirects(e->pendingRedirects);
  lockCache(cache);
  for (int i = 0; i < 2; i++) {
    CacheFss_StoreObject *o = e->slots[i].object;
    // Slots are already empty for an entry that came through destroyEntry; this covers one that is
    // destroyed directly.
    if (o != nullptr && o->ops->destroyObject != nullptr) o->ops->destroyObject(o, cache, cache->shuttingDown);
  }
  unlockCache(cache);
  Pal_Mem_free(e);
}

int CacheFss_Entry_setSubCache(CacheFss_Entry *entry, const CacheFss_StoreOps *store, CacheFss_SubCache *sub) {
  int i = sub->slotIndex;
  // The store receives the current use count, so the new object starts with as many references as
  // the entry has claims. The slot names its sub-cache only if creation succeeds.
  int err = store->createObject(entry->cache, &entry->slots[i].object, entry->useCount);
  if (err == 0) entry->slots[i].subCache = sub;
  return err;
}

// Returns the slot to read from, preferring memory, or 2 when neither holds an object; 2 is not a
// valid slot index.
int CacheFss_Entry_findStoredVersion(CacheFss_Entry *entry) {
  if (entry->slots[0].object != nullptr) return 0;
  if (entry->slots[1].object != nullptr) return 1;
  return 2;
}

// Adds no claim. UserHandle_destroy releases one, so a handle takes over a claim its creator
// already holds.
void CacheFss_Entry_addUserHandle(CacheFss_Entry *entry, CacheFss_UserHandle *handle) {
  lockEntry(entry);
  handle->entry = entry;
  handle->next = entry->handles;
  entry->handles = handle;
  unlockEntry(entry);
}

void CacheFss_Entry_removeUserHandle(CacheFss_Entry *entry, CacheFss_UserHandle *handle) {
  lockEntry(entry);
  for (CacheFss_UserHandle **p = &entry->handles; *p != nullptr; p = &(*p)->next) {
    if (*p == handle) {
      *p = handle->next;
      break;
    }
  }
  handle->next = nullptr;
  unlockEntry(entry);
}

// Takes no lock and reads the next pointer after the callback returns, so a callback must not
// destroy its own handle. It receives all the bits, not just those it subscribed to: bits 6 with a
// mask of 2 still passes 6.
void CacheFss_Entry_callback(CacheFss_Entry *entry, uint32_t bits, void *argument) {
  for (CacheFss_UserHandle *h = entry->handles; h != nullptr; h = h->next) {
    if (h->callback == nullptr || (h->eventMask & bits) == 0) continue;
    // A zero return cancels the subscription, but the handle stays on the list until it is
    // removed.
    if (h->callback(h->callbackData, bits, argument) == 0) {
      h->callback = nullptr;
      h->callbackData = nullptr;
      h->eventMask = 0;
    }
  }
}

// ---- User handles.

int CacheFss_UserHandle_create(CacheFss_Entry *entry, uint32_t mode, CacheFss_UserHandle **out) {
  *out = nullptr;
  CacheFss_UserHandle *h = (CacheFss_UserHandle *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  h->mode = mode;
  CacheFss_Entry_addUserHandle(entry, h);
  *out = h;
  return 0;
}

void CacheFss_UserHandle_destroy(CacheFss_UserHandle *h) {
  if (h == nullptr) return;
  CacheFss_Entry *entry = h->entry;
  // The handle leaves the list before the claim is released, because that release may free the
  // entry.
  CacheFss_Entry_removeUserHandle(entry, h);
  Pal_Mem_free(h->headerCopy);
  Pal_Mem_free(h);
  CacheFss_Cache_releaseEntryLock(entry);
}

// Waits for validation and, if the older entry proved still valid, moves the handle over to it.
// The entry returned is covered by the handle's claim, so the caller does not release it
// separately.
int CacheFss_UserHandle_getEntry(CacheFss_UserHandle *h, CacheFss_Entry **out) {
  *out = nullptr;
  CacheFss_Entry *entry = h->entry;
  int err = entry->sourceOps->waitValidation(entry);
  if (err != 0) return err;
  CacheFss_Entry *older = CacheFss_Meta_getValidatedEntry(entry);
  if (older != nullptr) {
    CacheFss_Entry_removeUserHandle(entry, h);
    CacheFss_Cache_releaseEntryLock(entry);
    // No claim is taken here, yet destroying the handle will release one on the older entry, so
    // that claim must come with the entry from getValidatedEntry.
    CacheFss_Entry_addUserHandle(older, h);
    entry = older;
  }
  if (entry->sourceOps != nullptr) entry->sourceOps->deferredClose(entry);
  *out = entry;
  return 0;
}

// Does not wait for validation, so a later getEntry may return a different entry.
CacheFss_Entry *CacheFss_UserHandle_getEntryNonBlock(CacheFss_UserHandle *h) { return h->entry; }

// Delivers one bit per call, lowest first: bits 5 gives a call with 1 and then one with 4. The
// handle's eventMask is not consulted, and a zero return drops the remaining bits.
void CacheFss_UserHandle_sendNonBlockEvents(CacheFss_UserHandle *h, uint32_t bits) {
  for (uint32_t bit = 1; bits != 0 && h->callback != nullptr; bit <<= 1) {
    if ((bits & bit) == 0) continue;
    bits &= ~bit;
    if (h->callback(h->callbackData, bit, nullptr) == 0) {
      h->callback = nullptr;
      h->callbackData = nullptr;
      h->eventMask = 0;
    }
  }
}

// ---- Service life.

CacheFss_Cache *CacheFss_get(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  return fs != nullptr ? (CacheFss_Cache *)fs->cacheState : nullptr;
}

int CacheFss_initialise(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  if (fs == nullptr) return Error_MissingArgument;
  CacheFss_Cache *cache = nullptr;
  int err = CacheFss_Cache_create(context, &cache);
  if (err != 0) return err;
  err = CacheFss_Store_Mem_initialise(cache);
  if (err != 0) {
    CacheFss_Cache_destroy(cache);
    return err;
  }
  CacheFss_Store_File_initialise(cache);
  err = CacheFss_Cache_setPolicy(cache, CacheFss_Policy_Default_create());
  if (err != 0) {
    CacheFss_Store_Mem_finalise(cache);
    CacheFss_Cache_destroy(cache);
    return err;
  }
  CacheFss_Sync_register(cache);
  CacheFss_Async_register(cache);
  // The cache is published last, so CacheFss_get cannot return one whose setup failed or is still
  // under way.
  fs->cacheState = cache;
  return 0;
}

void CacheFss_finalise(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  CacheFss_Cache *cache = fs != nullptr ? (CacheFss_Cache *)fs->cacheState : nullptr;
  if (cache == nullptr) return;
  CacheFss_Store_Mem_finalise(cache);
  // Cleared before the cache is destroyed, so that CacheFss_get returns null instead of a dying
  // cache.
  fs->cacheState = nullptr;
  CacheFss_Cache_destroy(cache);
}

void CacheFss_configure(Kelda_Context *context) {
  CacheFss_Cache *cache = CacheFss_get(context);
  if (cache == nullptr) return;
  // Flags are rebuilt from scratch, so a property switched off since the last call takes effect.
  // Query Urls are off by default and redirections on.
  cache->flags = 0;
  if (Pal_Properties_getInt(context, context->properties, "Quarel_CacheQueryUrls", 0) != 0) {
    cache->flags |= CacheFss_Flag_CacheQueryUrls;
  }
  if (Pal_Properties_getInt(context, context->properties, "Quarel_CacheRedirections", 1) != 0) {
    cache->flags |= CacheFss_Flag_CacheRedirections;
  }
  if (cache->policy != nullptr && cache->policy->configure != nullptr) cache->policy->configure(context, cache->policy);
}

int CacheFss_setPolicy(Kelda_Context *context, CacheFss_Policy *policy) {
  CacheFss_Cache *cache = CacheFss_get(context);
  if (cache == nullptr) {
    // Ownership passes to this function even on failure, so with no cache to hold it the policy is
    // destroyed here.
    if (policy != nullptr && policy->destroy != nullptr) policy->destroy(policy);
    return Error_MissingArgument;
  }
  int err = CacheFss_Cache_setPolicy(cache, policy);
  // Configuration follows installation, when policy->cache is already set. A null policy has
  // produced an error by now, so it is not dereferenced.
  if (err == 0 && policy->configure != nullptr) policy->configure(context, policy);
  return err;
}

void CacheFss_clearCache(Kelda_Context *context) { CacheFss_Cache_clearCache(CacheFss_get(context)); }
