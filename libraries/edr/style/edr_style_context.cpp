// The cascade: style contexts, rule matching and the order of application.
//
// Matching is incremental down the object tree. A rule whose selector has
// several nodes is started at the object that matches its first node and
// carried from context to context as a partial rule (a counted pointer to
// the node still to match) until its last node matches or it can no longer
// match, so no context walks back up the tree.
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_cascade.h"

#include <stddef.h>
#include <string.h>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Sizes the slots and the per-id scratch arrays. Ids from 0 to N - 1 cascade; inForce and
// applyProperty turn others away, and walkRule ends at the first one it meets.
const int N = Edr_Style_CascadedCount;
// Eight items have 255 non-empty subsets, which fit the 256-entry seq array in addToRefList, and
// each subset fits a 16-bit mask. Raising this means enlarging both.
const int32_t MaxKeyItems = 8;

} // namespace

struct Edr_Style_Partial {
  // Counts the context-rule entries that point here. Contexts share one partial for as long as the
  // rule waits at the same node.
  int32_t refCount;
  const Edr_Selector *node; // the node still to match; null: dead
  const Edr_StyleRule *rule;
};

// One entry of a context's rule list. A killed entry stays in place, so indexes into the list hold
// while a loop runs over it; the next sort moves it to the front.
struct Edr_Style_CtxRule {
  Edr_Style_Partial *partial; // null: killed
  // The order number from buildSortedRules, carried along so that sortMatched can rank the rule
  // when it completes further down the tree.
  int32_t order;
};

namespace {

typedef Edr_Style_RuleEntry RuleEntry;

// The rules of the enabled sheets, split by selector length and sorted by first node value for
// binary search. Simple rules have one node and are decided at the object itself; compound rules
// have more and become partials.
struct SortedRules {
  RuleEntry *simple;
  int32_t simpleCount;
  RuleEntry *compound;
  int32_t compoundCount;
};

} // namespace

struct Edr_Style_Context {
  int32_t refCount;
  // A counted reference. It keeps the ancestors' explicit properties alive while inherited slots
  // here point at them.
  Edr_Style_Context *parent;
  Edr_StyleData *data;
  Edr *doc;
  // Each slot points at one of three places: the document's default, an ancestor's explicit
  // property, or an entry of this context's own explicitProps. allocated() tells the last case
  // apart by address.
  const Edr_Style_Property *slots[Edr_Style_CascadedCount];
  // The partial rules this context offers to its children, sorted by ruleKey. Appending breaks
  // that order, so the list is sorted again before the next binary search.
  Edr_Style_CtxRule *rules;
  int32_t ruleCount;
  int32_t ruleCapacity;
  uint16_t flags;
  uint16_t explicitCount;
  // Owned array. An entry of type -1 holds no value and is passed over when the array is freed.
  Edr_Style_Property *explicitProps;
  // Borrowed: nothing here frees it. While it is set, inForce reads this rule and ignores the
  // slots.
  Edr_StyleRule *singleRule;
  // Keys whose compound rules were already started in this context or above it; buildContextRules
  // does not start them again for a child. At most five are remembered.
  int32_t keyCache[5];
  uint16_t keyCacheCount;
  // How many explicit values are still em-relative. It lets computeValues skip its search for them
  // when there are none, so code that stores or resolves an em length has to adjust it.
  uint16_t pendingEm;
  uint8_t inCache;
  // In the cache: the context's place in its items, and the next context
  // of its free list while it is there.
  int32_t cacheIndex;
  Edr_Style_Context *nextFree;
  // The explicit font size before the font scale: the scale applies once.
  uint8_t fontSizeKnown;
  // The size before scaling, from which a repeated computeFontSize starts, so the scale is not
  // applied to its own result.
  int32_t fontSizeUnscaled;
  // The scaled size last written. If the property no longer holds this value, the remembered
  // unscaled size is ignored.
  int32_t fontSizeStored;
};

namespace {

/* ---- small helpers -------------------------------------------------------------------- */

int32_t percentage(int32_t x, int32_t p) {
  // Percentages are 16.16 fixed point, so 100% is 0x640000 and 50% is 0x320000.
  if (p == 0) return 0;
  // Working on absolute values in 64 bits keeps the product from overflowing and makes rounding
  // symmetrical about zero, with halves going away from it.
  int64_t ax = x < 0 ? -(int64_t)x : x, ap = p < 0 ? -(int64_t)p : p;
  int neg = (x < 0) != (p < 0);
  // Adding half the divisor rounds to nearest: 150% of 10923 is 16384.5 and gives 16385. Exactly
  // 100% returns x untouched.
  int64_t r = ap == 0x640000 ? ax : (ax * ap + 0x320000) / 0x640000;
  if (neg) r = -r;
  // Results beyond 32 bits are clamped to the nearest limit instead of wrapping.
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : (int32_t)r;
}

int32_t emLength(int32_t value, int32_t size) {
  // The value is in 16.16 ems: 1.5em is 98304, and at size 10923 the product over 65536 is
  // 16384.5, which the added half turns into 16385.
  int64_t r = ((int64_t)value * size + 0x8000) / 65536;
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : (int32_t)r;
}

Edr_Style_Property **defaultsOf(const Edr_Style_Context *ctx) { return ctx->data->defaults; }

// This context's own explicit property in force for id, or null.
Edr_Style_Property *allocated(const Edr_Style_Context *ctx, int32_t id) {
  const Edr_Style_Property *p = ctx->slots[id];
  // Ownership is decided by address alone: a slot that points outside this context's array holds a
  // default or an inherited property, which must not be changed through this context.
  if (ctx->explicitProps == nullptr || p < ctx->explicitProps || p >= ctx->explicitProps + ctx->explicitCount)
    return nullptr;
  // Dropping const is allowed here because the range test has shown that the property lies in this
  // context's own writable array.
  return const_cast<Edr_Style_Property *>(p);
}

// Finds the property that really supplies a value by following the two indirect codes, Default and
// SameAsColor. Null comes back for an id out of range, or when a single rule is in use and its
// lookup gives null.
const Edr_Style_Property *inForce(const Edr_Style_Context *ctx, int32_t id) {
  if (id < 0 || id >= N) return nullptr;
  if (ctx->singleRule != nullptr) return Edr_StyleRule_getProperty(ctx->singleRule, id);
  const Edr_Style_Property *p = ctx->slots[id];
  int32_t current = id;
  int redirected = 0;
  // The longest chain takes four rounds: the slot says Default, the default says SameAsColor, the
  // Color slot says Default, and Color's default is returned.
  for (int guard = 0; guard < 4; guard++) {
    if (p->valueCode == Edr_StyleV_Default) {
      // Indexed by current, not id, so that after a redirection the default looked up is Color's.
      p = defaultsOf(ctx)[current];
    } else if (p->valueCode == Edr_StyleV_SameAsColor) {
      // One redirection to Color at most: SameAsColor on Color itself would
      // otherwise send the lookup round for ever.
      if (redirected) return defaultsOf(ctx)[Edr_StyleP_Color];
      redirected = 1;
      current = Edr_StyleP_Color;
      // This reads the context's own Color slot, so the value follows a colour set here or
      // inherited, not only the document's default.
      p = ctx->slots[current];
    } else {
      return p;
    }
  }
  return defaultsOf(ctx)[current];
}

uint16_t codeOf(const Edr_Style_Context *ctx, int32_t id) {
  const Edr_Style_Property *p = inForce(ctx, id);
  // 0 stands for no property at all, so callers can compare codes without a null test.
  return p == nullptr ? 0 : p->valueCode;
}

void releasePartial(Edr_Style_Partial *p) {
  // Killed entries have a null partial, which is why null is accepted here.
  if (p != nullptr && --p->refCount == 0) Pal_Mem_free(p);
}

void freeRules(Edr_Style_Context *ctx) {
  // The partials may also be held by other contexts, so each loses one reference instead of being
  // freed outright.
  for (int32_t i = 0; i < ctx->ruleCount; i++) releasePartial(ctx->rules[i].partial);
  Pal_Mem_free(ctx->rules);
  ctx->rules = nullptr;
  ctx->ruleCount = ctx->ruleCapacity = 0;
}

void freeExplicit(Edr_Style_Context *ctx) {
  // Entries of type -1 were never given a value, or lost it after a failed copy, so there is
  // nothing in them to destroy.
  for (int i = 0; i < ctx->explicitCount; i++)
    if (ctx->explicitProps[i].type >= 0) Edr_Style_destroyProperty(&ctx->explicitProps[i]);
  Pal_Mem_free(ctx->explicitProps);
  ctx->explicitProps = nullptr;
  ctx->explicitCount = 0;
}

// Frees what the context owns apart from its parent reference.
void freeContextResources(Edr_Style_Context *ctx) {
  // Slots still point into the freed array after this. Callers must clear or free the context next
  // and read no property in between.
  freeExplicit(ctx);
  freeRules(ctx);
}

} // namespace

void Edr_Style_initProperties(Edr_Style_Context *ctx, const Edr_Style_Context *parent) {
  // Only pointers are set, no values are copied, so making a context costs little and inherited
  // values are shared with the ancestor that owns them.
  for (int i = 0; i < N; i++) ctx->slots[i] = ctx->data->defaults[i];
  if (parent != nullptr)
    memcpy(&ctx->slots[Edr_Style_FirstInherited], &parent->slots[Edr_Style_FirstInherited],
           (N - Edr_Style_FirstInherited) * sizeof ctx->slots[0]);
}

namespace {

/* ---- the cache ---------------------------------------------------------------------------- */

int ensureCache(Edr_StyleData *data) {
  // Repeated calls are harmless: an existing cache is kept. A new one starts zeroed, with no items
  // and an empty free list.
  if (data->cache != nullptr) return 0;
  data->cache = (Edr_Style_ContextCache *)Pal_Mem_calloc(1, sizeof(Edr_Style_ContextCache));
  return data->cache == nullptr ? Error_OutOfMemory : 0;
}

// Clears a cached context for its next use, keeping its place in the cache.
void zeroContext(Edr_Style_Context *ctx) {
  // The index must survive the clearing, since evictContext uses it to find the context's place in
  // the items.
  int32_t index = ctx->cacheIndex;
  // This also wipes the reference count, inCache, nextFree, parent and data. Callers read what
  // they still need beforehand and set the count and inCache again afterwards.
  memset(ctx, 0, sizeof *ctx);
  ctx->cacheIndex = index;
}

// Takes a cached context out of the cache's items (the last item moves
// into its place) and frees it.
void evictContext(Edr_Style_ContextCache *cache, Edr_Style_Context *ctx) {
  // Removal takes constant time because the order of the items does not matter. When ctx is itself
  // the last item, the two writes below only touch an entry that is already outside the count.
  int32_t i = ctx->cacheIndex;
  Edr_Style_Context *last = cache->items[--cache->count];
  cache->items[i] = last;
  last->cacheIndex = i;
  Pal_Mem_free(ctx);
  // The items shrink with the cache.
  if (cache->capacity > 64 && cache->count < cache->capacity / 4) {
    int32_t n = cache->capacity / 2;
    void *shrunk = Pal_Mem_realloc(cache->items, (size_t)n * sizeof(Edr_Style_Context *));
    if (shrunk != nullptr) { // a failed shrink keeps the larger array, benignly
      cache->items = (Edr_Style_Context **)shrunk;
      cache->capacity = n;
    }
  }
}

// A cached context back at the cache's reference alone, its resources and
// parent reference already released: kept on the free list for the next
// context made, or freed when the list holds enough.
void retireContext(Edr_Style_ContextCache *cache, Edr_Style_Context *ctx) {
  // The limit bounds the memory kept for reuse; a context beyond it is freed at once, so ctx must
  // not be used after this call.
  if (cache->freeCount >= Edr_Style_ContextCache_KeptFree) {
    evictContext(cache, ctx);
    return;
  }
  // The link lives in the context itself, so putting it on the list allocates nothing and cannot
  // fail.
  ctx->nextFree = cache->freeList;
  cache->freeList = ctx;
  cache->freeCount++;
}

// A blank context with two references (the cache's and the caller's), or
// one reference outside the cache when the document has none.
int createBlankInCache(Edr_StyleData *data, Edr_Style_Context **out) {
  *out = nullptr;
  // Tries three sources in turn: a plain allocation when there is no cache, then the free list,
  // then a new item. The caller gets a zeroed context and must still set doc, data and the slots.
  Edr_Style_ContextCache *cache = data->cache;
  if (cache == nullptr) {
    Edr_Style_Context *ctx = (Edr_Style_Context *)Pal_Mem_calloc(1, sizeof *ctx);
    if (ctx == nullptr) return Error_OutOfMemory;
    ctx->refCount = 1;
    *out = ctx;
    return 0;
  }
  if (cache->freeList != nullptr) {
    Edr_Style_Context *ctx = cache->freeList;
    // The context is unlinked before zeroContext runs, because that clears nextFree and the rest
    // of the list would be lost.
    cache->freeList = ctx->nextFree;
    cache->freeCount--;
    zeroContext(ctx);
    // A context taken from the free list is still in the items, so the cache's reference is
    // counted again beside the caller's. When the count falls back to 1, Edr_Style_Context_destroy
    // retires it.
    ctx->refCount = 2;
    ctx->inCache = 1;
    *out = ctx;
    return 0;
  }
  // The items grow before the context is allocated. If either step fails there is no
  // half-registered context to undo, only perhaps some spare capacity.
  if (cache->count == cache->capacity) {
    int32_t n = cache->capacity < 16 ? 16 : cache->capacity * 2;
    void *grown = Pal_Mem_realloc(cache->items, (size_t)n * sizeof(Edr_Style_Context *));
    if (grown == nullptr) return Error_OutOfMemory;
    cache->items = (Edr_Style_Context **)grown;
    cache->capacity = n;
  }
  Edr_Style_Context *ctx = (Edr_Style_Context *)Pal_Mem_calloc(1, sizeof *ctx);
  if (ctx == nullptr) return Error_OutOfMemory;
  ctx->refCount = 2;
  ctx->inCache = 1;
  // Must equal the position written on the next line; eviction relies on items[cacheIndex] being
  // this context.
  ctx->cacheIndex = cache->count;
  cache->items[cache->count++] = ctx;
  *out = ctx;
  return 0;
}

// Undoes a failed initialisation: a cached context goes back to the cache
// empty; another is freed.
void discardBlank(Edr_Style_Context *ctx) {
  freeContextResources(ctx);
  // Parent and data are read before the context is cleared or freed below, as neither can be read
  // from it afterwards.
  Edr_Style_Context *parent = ctx->parent;
  Edr_StyleData *data = ctx->data;
  if (ctx->inCache && data != nullptr && data->cache != nullptr) {
    zeroContext(ctx);
    // Back to the cache's reference alone, the state retireContext expects.
    ctx->refCount = 1;
    ctx->inCache = 1;
    retireContext(data->cache, ctx);
  } else {
    Pal_Mem_free(ctx);
  }
  // Gives back the reference that initialiseContext took on the parent. When it had not got that
  // far, parent is null and this does nothing.
  Edr_Style_Context_destroy(parent);
}

/* ---- sorted rules ------------------------------------------------------------------------- */

int firstValueLess(const RuleEntry &a, const RuleEntry &b) {
  // Values compare as unsigned numbers here and in Edr_Style_searchRule. The two must agree, or
  // the binary search misses rules.
  return (uint32_t)a.rule->selectors->value < (uint32_t)b.rule->selectors->value;
}

// Stable insertion sort by the first node's value.
void iSortSelector(RuleEntry *e, int32_t n) {
  for (int32_t i = 1; i < n; i++) {
    RuleEntry x = e[i];
    int32_t j = i;
    // The strict comparison leaves equal values in the order they came, which is their order in
    // the sheets.
    while (j > 0 && firstValueLess(x, e[j - 1])) {
      e[j] = e[j - 1];
      j--;
    }
    e[j] = x;
  }
}

int buildSortedRules(Edr_StyleData *data) {
  // The lists are built once and then reused. A sheet added, removed or switched on or off later
  // has no effect on matching until Edr_Style_destroySortedRules has run.
  if (data->sortedRules != nullptr) return 0;
  int32_t simple = 0, compound = 0;
  // The first pass only counts. The filling pass below must skip the same sheets and rules, or it
  // would write past the arrays.
  for (int32_t s = 0; s < data->count; s++) {
    if (data->sheets[s]->disabled) continue;
    for (Edr_StyleRule *r = data->sheets[s]->first; r != nullptr; r = r->next) {
      if (r->selectors == nullptr) continue;
      if (r->selectors->next == nullptr)
        simple++;
      else
        compound++;
    }
  }
  SortedRules *sr = (SortedRules *)Pal_Mem_calloc(1, sizeof(SortedRules));
  if (sr == nullptr) return Error_OutOfMemory;
  // The extra entry keeps the request above zero bytes when there are no rules, so a null result
  // means that memory ran out.
  sr->simple = (RuleEntry *)Pal_Mem_malloc((size_t)(simple + 1) * sizeof(RuleEntry));
  sr->compound = (RuleEntry *)Pal_Mem_malloc((size_t)(compound + 1) * sizeof(RuleEntry));
  if (sr->simple == nullptr || sr->compound == nullptr) {
    Pal_Mem_free(sr->simple);
    Pal_Mem_free(sr->compound);
    Pal_Mem_free(sr);
    return Error_OutOfMemory;
  }
  // One sequence runs across both lists: three rules that are simple, compound and simple get 0, 1
  // and 2. sortMatched can therefore compare rules from either list, and the later one wins a tie.
  int32_t order = 0;
  for (int32_t s = 0; s < data->count; s++) {
    if (data->sheets[s]->disabled) continue;
    for (Edr_StyleRule *r = data->sheets[s]->first; r != nullptr; r = r->next) {
      if (r->selectors == nullptr) continue;
      RuleEntry e = {r, order++};
      if (r->selectors->next == nullptr)
        sr->simple[sr->simpleCount++] = e;
      else
        sr->compound[sr->compoundCount++] = e;
    }
  }
  iSortSelector(sr->simple, sr->simpleCount);
  iSortSelector(sr->compound, sr->compoundCount);
  // Stored only when complete, so a failed build leaves the data without lists and the next match
  // tries again.
  data->sortedRules = sr;
  return 0;
}

} // namespace

int32_t Edr_Style_searchRule(const Edr_Style_RuleEntry *e, int32_t count, int32_t key) {
  // A lower-bound search. For values 3, 7, 7, 9 the key 7 gives 1, while the key 8 gives 3, the
  // entry holding 9. A caller must therefore check both the index and the value before using the
  // entry.
  int32_t lo = 0, hi = count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if ((uint32_t)e[mid].rule->selectors->value < (uint32_t)key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

namespace {

/* ---- context rules ------------------------------------------------------------------------ */

// Sort order of context rules: killed and dead entries first, then by the
// current node's value.
uint64_t ruleKey(const Edr_Style_CtxRule &r) {
  // Killed entries and those without a node share key 0 and gather at the front, where the
  // searches for live values pass over them.
  if (r.partial == nullptr || r.partial->node == nullptr) return 0;
  // Bit 32 marks a live entry, so even a live node with value 0 sorts after the dead ones.
  return (uint64_t)1 << 32 | (uint32_t)r.partial->node->value;
}

void sortContextRules(Edr_Style_CtxRule *e, int32_t n) {
  // Insertion sort suits these lists, which are mostly in order already with a few entries
  // appended or killed. Each key of x is worked out once per round.
  for (int32_t i = 1; i < n; i++) {
    Edr_Style_CtxRule x = e[i];
    uint64_t k = ruleKey(x);
    int32_t j = i;
    while (j > 0 && k < ruleKey(e[j - 1])) {
      e[j] = e[j - 1];
      j--;
    }
    e[j] = x;
  }
}

int32_t searchContextRules(const Edr_Style_Context *ctx, int32_t value) {
  // Built the same way as ruleKey builds a live key. The result is the first entry with this
  // value, or where it would stand, so callers compare the key again.
  uint64_t key = (uint64_t)1 << 32 | (uint32_t)value;
  int32_t lo = 0, hi = ctx->ruleCount;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (ruleKey(ctx->rules[mid]) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// On success the list takes over the caller's reference to partial; on failure the list is
// unchanged and the caller still holds it. A null partial is accepted, as copying a list with
// killed entries needs it.
int appendContextRule(Edr_Style_Context *ctx, Edr_Style_Partial *partial, int32_t order) {
  if (ctx->ruleCount == ctx->ruleCapacity) {
    int32_t capacity = ctx->ruleCapacity == 0 ? 8 : ctx->ruleCapacity * 2;
    void *grown = Pal_Mem_realloc(ctx->rules, (size_t)capacity * sizeof(Edr_Style_CtxRule));
    if (grown == nullptr) return Error_OutOfMemory;
    ctx->rules = (Edr_Style_CtxRule *)grown;
    ctx->ruleCapacity = capacity;
  }
  ctx->rules[ctx->ruleCount].partial = partial;
  ctx->rules[ctx->ruleCount].order = order;
  ctx->ruleCount++;
  return 0;
}

// Carries a rule at node: into the parent's list when node is the
// adjacent-sibling combinator (the next sibling finds it there), else into
// ctx's. *toParent is set when the parent's list grew.
int addContextRule(Edr_Style_Context *ctx, Edr_Style_Partial *from, const Edr_StyleRule *rule, const Edr_Selector *node,
                   int32_t order, int *toParent) {
  Edr_Style_Partial *p;
  // Waiting at the same node again needs no new partial, only another reference. Moving on to
  // another node makes a new one, because other contexts may still wait at the old node.
  if (from != nullptr && from->node == node) {
    p = from;
    p->refCount++;
  } else {
    p = (Edr_Style_Partial *)Pal_Mem_malloc(sizeof(Edr_Style_Partial));
    if (p == nullptr) return Error_OutOfMemory;
    p->refCount = 1;
    p->node = node;
    p->rule = rule;
  }
  Edr_Style_Context *target = ctx;
  // Siblings share a parent but do not see each other's contexts, so the parent's list is the
  // place where the next one will look. Without a parent the rule stays in ctx.
  if (node->value == Edr_Selector_AdjacentSibling && ctx->parent != nullptr) {
    target = ctx->parent;
    *toParent = 1;
  }
  int err = appendContextRule(target, p, order);
  // Takes back the reference added or created above, which frees a new partial and leaves a shared
  // one as it was.
  if (err != 0) releasePartial(p);
  return err;
}

/* ---- matching ----------------------------------------------------------------------------- */

struct MatchState {
  // Borrowed from the style data's key buffer, so no key may be added while a match is running:
  // the buffer could move.
  const int32_t *keys;
  int32_t keyCount;
  // The object's state from stateMask, as a set of pseudo-class bits.
  uint32_t mask;
  // Set when a simple rule for one of the keys carries the :after bit, whether or not that rule
  // applies to this context.
  int hasAfter;
};

int isKey(const MatchState *m, int32_t value) {
  for (int32_t i = 0; i < m->keyCount; i++)
    if (m->keys[i] == value) return 1;
  return 0;
}

// A node's pseudo-classes against the object's state: a plain node matches
// outside :after contexts; a node with pseudo-classes needs one of them.
int pseudoMatches(uint32_t bits, uint32_t mask) {
  // Ordinary rules, with no bits, are thus kept out of an :after context. A node asking for Link
  // matches a mask of Link and FirstChild, since one common bit is enough.
  return bits == 0 ? (mask & Edr_Pseudo_After) == 0 : (bits & mask) != 0;
}

} // namespace

int Edr_Style_addRule(Edr_StyleData *data, const Edr_StyleRule *rule, int32_t order) {
  if (data->matchedCount == data->matchedCapacity) {
    int32_t capacity = data->matchedCapacity == 0 ? 16 : data->matchedCapacity * 2;
    void *grown = Pal_Mem_realloc(data->matched, (size_t)capacity * sizeof(RuleEntry));
    // On failure the old buffer and its count are still valid, because neither is replaced before
    // the growth has succeeded.
    if (grown == nullptr) return Error_OutOfMemory;
    data->matched = grown;
    data->matchedCapacity = capacity;
  }
  RuleEntry *m = (RuleEntry *)data->matched;
  m[data->matchedCount].rule = rule;
  m[data->matchedCount].order = order;
  data->matchedCount++;
  return 0;
}

int Edr_Style_addSelector(Edr_StyleData *data, int32_t key) {
  // Room is needed for the new key and the zero after it: a capacity of 16 holds 15 keys, and the
  // sixteenth makes the buffer grow to 32.
  if (data->keyCount + 1 >= data->keyCapacity) {
    int32_t capacity = data->keyCapacity == 0 ? 16 : data->keyCapacity * 2;
    void *grown = Pal_Mem_realloc(data->keys, (size_t)capacity * sizeof(int32_t));
    if (grown == nullptr) return Error_OutOfMemory;
    data->keys = (int32_t *)grown;
    data->keyCapacity = capacity;
  }
  data->keys[data->keyCount++] = key;
  data->keys[data->keyCount] = 0;
  return 0;
}

namespace {

// The keys of a group into the style data's key buffer.
int addToRefList(Edr *doc, Edr_StyleData *data, Edr_Obj object) {
  // The buffer is reused from object to object, so the keys of the one before are dropped here.
  data->keyCount = 0;
  Edr_Group *g = Edr_getGroupData(object);
  int32_t items[MaxKeyItems];
  int n = 0;
  // The type comes first and the style names follow; a combination is looked up in this order.
  // Makes room for eight items in all, and names beyond that take no part in matching.
  if (g->type != 0) items[n++] = g->type;
  int32_t one[2];
  for (const int32_t *s = Edr_Group_styleNames(g, one); s != nullptr && *s != 0 && n < MaxKeyItems; s++)
    items[n++] = *s;
  // Every non-empty subsequence: S(i) = S(i+1), {i}, {i} + each of S(i+1).
  uint16_t seq[256];
  int count = 0;
  for (int i = n - 1; i >= 0; i--) {
    // The count is frozen so that the inner loop combines item i only with subsets of the later
    // items. For three items the masks come out as 4, 2, 6, 1, 5, 3, 7.
    int before = count;
    seq[count++] = (uint16_t)(1u << i);
    for (int j = 0; j < before; j++) seq[count++] = (uint16_t)(1u << i | seq[j]);
  }
  for (int k = 0; k < count; k++) {
    uint16_t set = seq[k];
    int32_t key = 0;
    // Clearing the lowest bit leaves 0 only when one bit was set: 4 & 3 is 0, while 6 & 5 is 4. A
    // single item is its own key and needs no dictionary.
    if ((set & (set - 1)) == 0) {
      for (int i = 0; i < n; i++)
        if (set == 1u << i) key = items[i];
    } else if (doc->dictionary != nullptr) {
      int ids[MaxKeyItems + 1];
      int m = 0;
      for (int i = 0; i < n; i++)
        if (set & 1u << i) ids[m++] = items[i];
      ids[m] = 0;
      // Nothing is added here. A combination that the dictionary does not know gives 0.
      key = Ustrdict_findStringList(doc->dictionary, ids);
    }
    // A zero would end the zero-terminated key list early, so it is never stored.
    if (key != 0) {
      int err = Edr_Style_addSelector(data, key);
      if (err != 0) return err;
    }
  }
  if (Edr_Internal_isDomObject(object)) {
    // The id of "*" is looked up until it is found and then kept in the style data. While it is 0,
    // no universal key is added.
    if (data->universalKey == 0 && doc->dictionary != nullptr)
      data->universalKey = Ustrdict_findCharStringLen(doc->dictionary, "*", 1);
    if (data->universalKey != 0) return Edr_Style_addSelector(data, data->universalKey);
  }
  return 0;
}

uint32_t stateMask(const Edr_Style_Context *ctx, Edr_Obj object) {
  uint32_t mask = 0;
  // initialiseContext clears the parent's flag once a child has been built, so only a child made
  // while the flag stands counts as the first.
  if (ctx->parent != nullptr && (ctx->parent->flags & Edr_Style_Context_FirstChildPending)) mask |= Edr_Pseudo_FirstChild;
  if (Edr_getManagerType(object) == Edr_Manager_Link) {
    const Edr_GroupOptional *o = Edr_getGroupData(object)->optional;
    // Bit 0 of the hyperlink flags chooses Visited; a link without optional data counts as not
    // visited.
    mask |= o != nullptr && (o->hyperlinkFlags & 1) ? Edr_Pseudo_Visited : Edr_Pseudo_Link;
  }
  if (ctx->flags & Edr_Style_Context_AfterContext) mask |= Edr_Pseudo_After;
  return mask;
}

// Collects the rules that complete at this object from three places: simple rules, partials of the
// parent at their last node, and partials at a combinator with one node after it. The order found
// is irrelevant, as sortMatched follows.
int findMatches(Edr_Style_Context *ctx, MatchState *m) {
  Edr_StyleData *data = ctx->data;
  const SortedRules *sr = (const SortedRules *)data->sortedRules;
  Edr_Style_Context *parent = ctx->parent;
  for (int32_t k = 0; k < m->keyCount; k++) {
    int32_t key = m->keys[k];
    for (int32_t i = Edr_Style_searchRule(sr->simple, sr->simpleCount, key);
         i < sr->simpleCount && sr->simple[i].rule->selectors->value == key; i++) {
      uint32_t bits = sr->simple[i].rule->selectors->pseudo;
      // Noted before the match test, because an :after rule fails that test for the object's
      // ordinary context, which is the very one that has to learn about the rule.
      if (bits & Edr_Pseudo_After) m->hasAfter = 1;
      if (pseudoMatches(bits, m->mask)) {
        int err = Edr_Style_addRule(data, sr->simple[i].rule, sr->simple[i].order);
        if (err != 0) return err;
      }
    }
    if (parent == nullptr) continue;
    for (int32_t i = searchContextRules(parent, key); i < parent->ruleCount; i++) {
      const Edr_Style_CtxRule &e = parent->rules[i];
      // Equal keys stand together in the sorted list, so the first different one ends the run.
      if (ruleKey(e) != ((uint64_t)1 << 32 | (uint32_t)key)) break;
      const Edr_Selector *node = e.partial->node;
      // A node with more to follow does not complete the rule; buildContextRules carries it on
      // instead.
      if (node->next == nullptr && pseudoMatches(node->pseudo, m->mask)) {
        int err = Edr_Style_addRule(data, e.partial->rule, e.order);
        if (err != 0) return err;
      }
    }
  }
  if (parent == nullptr) return 0;
  // A combinator is a node of its own, with a reserved value. The parent's list is searched for
  // that value, and the node behind it is tested against the object's keys.
  const int32_t combinators[2] = {Edr_Selector_Child, Edr_Selector_AdjacentSibling};
  for (int32_t combinator : combinators) {
    for (int32_t i = searchContextRules(parent, combinator); i < parent->ruleCount; i++) {
      const Edr_Style_CtxRule &e = parent->rules[i];
      if (ruleKey(e) != ((uint64_t)1 << 32 | (uint32_t)combinator)) break;
      const Edr_Selector *next = e.partial->node->next;
      // The node after the combinator must be the last one. Its value is checked with isKey
      // because the search ran on the combinator, not on a key.
      if (next != nullptr && next->next == nullptr && isKey(m, next->value) && pseudoMatches(next->pseudo, m->mask)) {
        int err = Edr_Style_addRule(data, e.partial->rule, e.order);
        if (err != 0) return err;
      }
    }
  }
  return 0;
}

int nodeMatches(const MatchState *m, const Edr_Selector *node) {
  // Unlike pseudoMatches, a node without pseudo-classes matches here in an :after context too.
  // This test serves to carry rules on, not to apply them.
  return isKey(m, node->value) && (node->pseudo == 0 || (node->pseudo & m->mask) != 0);
}

// Carries the parent's partial rules into the context and starts the
// compound rules whose first node is one of the object's keys.
int buildContextRules(Edr_Style_Context *ctx, const MatchState *m) {
  // Read without a null test: matchAndApply calls this only when there is a parent.
  Edr_Style_Context *parent = ctx->parent;
  int parentChanged = 0;
  // The count is fixed beforehand because addContextRule can append sibling rules to this same
  // list, and those are meant for the next object. The array can also move then, so entries are
  // reached by index and no pointer to one is kept.
  int32_t n = parent->ruleCount;
  for (int32_t i = 0; i < n; i++) {
    Edr_Style_Partial *p = parent->rules[i].partial;
    if (p == nullptr || p->node == nullptr) continue;
    int32_t order = parent->rules[i].order;
    const Edr_Selector *node = p->node;
    int err = 0;
    int combinator = node->value == Edr_Selector_Child || node->value == Edr_Selector_AdjacentSibling;
    if (node->next == nullptr) {
      // A partial at its last node is handed down unchanged. For a rule of A followed by B, this
      // lets a B match at any depth below A, not just as its child.
      err = addContextRule(ctx, p, p->rule, node, order, &parentChanged);
    } else {
      // Take "A > B C". A leaves the partial at the combinator; a child B matches the node behind
      // it and carries C onward. A child that is not B carries nothing, since the child relation
      // cannot hold further down.
      const Edr_Selector *target = combinator ? node->next : node;
      if (nodeMatches(m, target)) {
        // With no node after the target the rule is complete. findMatches has already recorded it,
        // so there is nothing to carry.
        if (target->next != nullptr) err = addContextRule(ctx, p, p->rule, target->next, order, &parentChanged);
      } else if (!combinator) {
        // A descendant node that did not match stays open for the levels below.
        err = addContextRule(ctx, p, p->rule, node, order, &parentChanged);
      }
    }
    if (err != 0) return err;
    if (node->value == Edr_Selector_AdjacentSibling) {
      // Only the next sibling sees a sibling relation.
      Edr_Style_Partial *dead = parent->rules[i].partial;
      // The entry is emptied, not removed, so i and n stay right. The release comes after
      // addContextRule, which still reads the partial.
      parent->rules[i].partial = nullptr;
      releasePartial(dead);
      // Killing an entry changes its key to 0, so the parent's list has to be sorted again before
      // the next child searches it.
      parentChanged = 1;
    }
  }
  memcpy(ctx->keyCache, parent->keyCache, sizeof ctx->keyCache);
  ctx->keyCacheCount = parent->keyCacheCount;
  const SortedRules *sr = (const SortedRules *)ctx->data->sortedRules;
  for (int32_t k = 0; k < m->keyCount; k++) {
    int32_t key = m->keys[k];
    int cached = 0;
    for (int c = 0; c < parent->keyCacheCount; c++) cached |= parent->keyCache[c] == key;
    if (cached) continue;
    int started = 0;
    for (int32_t i = Edr_Style_searchRule(sr->compound, sr->compoundCount, key);
         i < sr->compoundCount && sr->compound[i].rule->selectors->value == key; i++) {
      const Edr_StyleRule *r = sr->compound[i].rule;
      // The first node has just matched, so the partial starts at the second, which exists in
      // every compound rule. If that second node is the sibling combinator, the entry goes to the
      // parent.
      int err = addContextRule(ctx, nullptr, r, r->selectors->next, sr->compound[i].order, &parentChanged);
      if (err != 0) return err;
      started = 1;
    }
    // Once the five places are full, further keys still start their rules but are not remembered.
    if (started && ctx->keyCacheCount < 5) ctx->keyCache[ctx->keyCacheCount++] = key;
  }
  // Both lists were appended to without regard to order, and children find entries by binary
  // search.
  sortContextRules(ctx->rules, ctx->ruleCount);
  if (parentChanged) sortContextRules(parent->rules, parent->ruleCount);
  return 0;
}

void sortMatched(RuleEntry *e, int32_t n) {
  for (int32_t i = 1; i < n; i++) {
    RuleEntry x = e[i];
    int32_t j = i;
    // Ascending by specificity, then by order number, so that what is applied later overrides.
    // Pairs (10,5), (10,2) and (5,9) become (5,9), (10,2), (10,5).
    while (j > 0 && (x.rule->specificity < e[j - 1].rule->specificity ||
                     (x.rule->specificity == e[j - 1].rule->specificity && x.order < e[j - 1].order))) {
      e[j] = e[j - 1];
      j--;
    }
    e[j] = x;
  }
}

/* ---- explicit properties and application --------------------------------------------------- */

struct Application {
  const Edr_StyleRule *rule;
  // Stored in the flags of each property the rule sets: 2, 4 and 8 for the three specificity
  // bands, 0 for attribute and inline rules.
  uint16_t origin;
};

// The rules to apply, in order: Local and User bands, the attribute rule,
// the Author band, the inline rule.
int32_t applicationOrder(const RuleEntry *matched, int32_t count, const Edr_StyleRule *attr,
                         const Edr_StyleRule *inlineRule, Application *out) {
  int32_t n = 0, i = 0;
  // Relies on matched being sorted. Specificity up to 999 gets origin 2, 1000 to 1999 gets 4, and
  // what remains for the loop below gets 8. The array out needs room for count + 2 entries.
  for (; i < count && matched[i].rule->specificity <= 1999; i++)
    out[n++] = {matched[i].rule, (uint16_t)(matched[i].rule->specificity <= 999 ? 2 : 4)};
  if (attr != nullptr) out[n++] = {attr, 0};
  for (; i < count; i++) out[n++] = {matched[i].rule, 8};
  if (inlineRule != nullptr) out[n++] = {inlineRule, 0};
  return n;
}

template <typename Fn> void walkRule(const Edr_StyleRule *rule, const int32_t *limit, Fn fn) {
  for (const Edr_PropertyNode *node = rule->first; node != nullptr; node = node->next) {
    int32_t t = node->property.type;
    // A cascaded property placed after one outside the range is not reached, so a rule's list has
    // to keep its cascaded properties in front.
    if (t < 0 || t >= N) break; // the walk stops at the first drawing property
    if (limit != nullptr && t != *limit) continue;
    fn(&node->property);
  }
}

int isDisplayKept(uint16_t existing, uint16_t incoming) {
  // A table, row, cell or KeldaGUI display that an earlier rule set resists later ones; only None
  // can still replace it.
  if ((existing == Edr_StyleV_Table || existing == Edr_StyleV_TableRow || existing == Edr_StyleV_TableCell ||
       existing == Edr_StyleV_KeldaGUI) &&
      incoming != Edr_StyleV_None)
    return 1;
  return existing == Edr_StyleV_KeldaInlineScale && incoming == Edr_StyleV_Inline;
}

int applySpecificityHelper(Edr_Style_Context *ctx, const Edr_Style_Property *p, uint16_t origin) {
  int32_t t = p->type;
  // The slot must already point into this context's own array, which createExplicitProperties
  // arranges. Otherwise this would write into a default or a parent's property.
  Edr_Style_Property *e = const_cast<Edr_Style_Property *>(ctx->slots[t]);
  const Edr_Style_Property *src = p;
  if (p->valueCode == Edr_StyleV_Inherit) {
    // Inherit is resolved at once by copying the parent's value. Without a parent, or when its
    // slot holds a property of another type, the default is used.
    const Edr_Style_Property *from = ctx->parent != nullptr ? ctx->parent->slots[t] : nullptr;
    src = from != nullptr && from->type == t ? from : defaultsOf(ctx)[t];
  }
  // Importance comes from the declaration itself, not from the value it inherits.
  int important = p->flags & Edr_Style_Flag_Important;
  // A matching type means that an earlier rule has filled the entry, so the new declaration has to
  // win against it; a type of -1 means the entry is still free.
  if (e->type == t) {
    int eImportant = e->flags & Edr_Style_Flag_Important;
    if (eImportant && !important) return 0;
    // Between two important declarations the later normally wins, but one of origin 4 holds
    // against one of origin 8.
    if (eImportant && important && (e->flags & Edr_Style_Flag_OriginMask) == 4 && origin == 8) return 0;
    if (t == Edr_StyleP_Display && isDisplayKept(e->valueCode, src->valueCode)) return 0;
    // The count follows the change of value: em to a plain length takes one off, a plain length to
    // em adds one, em to em leaves it.
    if (e->valueCode == Edr_StyleV__LengthRelEm && src->valueCode != Edr_StyleV__LengthRelEm) ctx->pendingEm--;
    if (src->valueCode == Edr_StyleV__LengthRelEm && e->valueCode != Edr_StyleV__LengthRelEm) ctx->pendingEm++;
    // The old value is released before the copy overwrites it.
    Edr_Style_destroyProperty(e);
  } else if (src->valueCode == Edr_StyleV__LengthRelEm) {
    ctx->pendingEm++;
  }
  // A new size makes the remembered unscaled one stale; computeFontSize must start from the
  // property again.
  if (t == Edr_StyleP_FontSize) ctx->fontSizeKnown = 0;
  int err = Edr_Style_copyProperty(e, src);
  e->type = t;
  // The declaration's flags are kept, its origin bits replaced by the band it was applied from.
  // Later comparisons in this function depend on them.
  e->flags = (uint16_t)((p->flags & ~Edr_Style_Flag_OriginMask) | origin);
  return err;
}

// Makes the explicit properties of the rules to apply and applies them.
int createExplicitProperties(Edr_Style_Context *ctx, const Application *apps, int32_t appCount,
                             const int32_t *limit) {
  // Works in two passes. Counting the distinct ids first allows one allocation of the exact size,
  // so slots can point into the array without its moving while the rules are applied.
  uint8_t seen[Edr_Style_CascadedCount] = {0};
  int distinct = 0;
  for (int32_t a = 0; a < appCount; a++)
    walkRule(apps[a].rule, limit, [&](const Edr_Style_Property *p) {
      if (!seen[p->type]) seen[p->type] = 1, distinct++;
    });
  // With nothing to set, the slots keep their defaults and inherited values and no array exists.
  if (distinct == 0) return 0;
  ctx->explicitProps = (Edr_Style_Property *)Pal_Mem_calloc((size_t)distinct, sizeof(Edr_Style_Property));
  if (ctx->explicitProps == nullptr) return Error_OutOfMemory;
  ctx->explicitCount = (uint16_t)distinct;
  int k = 0;
  // Entries are handed out in ascending id order. Until its rule is applied, a slot points at an
  // entry without a value, so properties must not be read in between.
  for (int id = 0; id < N; id++) {
    if (!seen[id]) continue;
    ctx->explicitProps[k].type = -1; // not yet set
    ctx->slots[id] = &ctx->explicitProps[k++];
  }
  int err = 0;
  for (int32_t a = 0; a < appCount && err == 0; a++)
    walkRule(apps[a].rule, limit, [&](const Edr_Style_Property *p) {
      // The walk cannot be cut short from here, so after a failure the remaining properties are
      // skipped one by one.
      if (err == 0) err = applySpecificityHelper(ctx, p, apps[a].origin);
    });
  return err;
}

void groupRules(Edr_Obj object, const Edr_StyleRule **attr, const Edr_StyleRule **inlineRule) {
  // Both rules are borrowed from the object. An empty one is reported as null, so it takes no
  // place in the order of application.
  const Edr_GroupOptional *o = Edr_getGroupData(object)->optional;
  *attr = o == nullptr || Edr_StyleRule_isEmpty(o->attrStyleRule) ? nullptr : o->attrStyleRule;
  *inlineRule = o == nullptr || Edr_StyleRule_isEmpty(o->inlineStyleRule) ? nullptr : o->inlineStyleRule;
}

int matchAndApply(Edr *doc, Edr_Style_Context *ctx, const int32_t *limit, Edr_Obj object) {
  Edr_StyleData *data = ctx->data;
  // The lists and the keys must both be ready before findMatches, and the keys complete before m
  // takes its pointer to them, since adding one can move the buffer.
  int err = buildSortedRules(data);
  if (err == 0) err = addToRefList(doc, data, object);
  if (err != 0) return err;
  MatchState m = {data->keys, data->keyCount, stateMask(ctx, object), 0};
  // Only the count is reset; the buffer keeps its capacity for the next object.
  data->matchedCount = 0;
  err = findMatches(ctx, &m);
  if (err != 0) return err;
  if (m.hasAfter && !(ctx->flags & Edr_Style_Context_Tessalin)) ctx->flags |= Edr_Style_Context_HasAfter;
  // A context without a parent carries no partials and starts no compound rules.
  if (ctx->parent != nullptr) {
    err = buildContextRules(ctx, &m);
    if (err != 0) return err;
  }
  // Fetched only after matching has finished, because each added rule may have moved the buffer.
  RuleEntry *matched = (RuleEntry *)data->matched;
  sortMatched(matched, data->matchedCount);
  const Edr_StyleRule *attr, *inlineRule;
  groupRules(object, &attr, &inlineRule);
  // Two more than the matched rules, for the attribute and the inline rule. Up to 30 matched rules
  // therefore fit on the stack without an allocation.
  int32_t total = data->matchedCount + 2;
  Application stackApps[32];
  Application *apps = total <= 32 ? stackApps : (Application *)Pal_Mem_malloc((size_t)total * sizeof(Application));
  if (apps == nullptr) return Error_OutOfMemory;
  int32_t n = applicationOrder(matched, data->matchedCount, attr, inlineRule, apps);
  err = createExplicitProperties(ctx, apps, n, limit);
  if (apps != stackApps) Pal_Mem_free(apps);
  return err;
}

/* ---- computed values ---------------------------------------------------------------------- */

const int32_t emTable[41] = {5,  6,  67, 143, 144, 142, 126, 22, 23, 24, 25, 45, 60, 127,
                             47, 48, 49, 50,  33,  34,  35,  36, 37, 39, 40, 41, 42, 137,
                             57, 32, 20, 54,  58,  31,  64,  112, 113, 16, 17, 18, 19};

int limited(const int32_t *limit, int32_t id) { return limit == nullptr || *limit == id; }

int32_t sizeInForce(const Edr_Style_Context *ctx) {
  const Edr_Style_Property *p = inForce(ctx, Edr_StyleP_FontSize);
  // Falls back to the Medium size when the value in force is not a plain length, so callers get a
  // number to scale by.
  return p != nullptr && p->valueCode == Edr_StyleV__Length ? p->value.i : 10923;
}

void blockify(Edr_Style_Property *display) {
  // Inline and partial table displays become Block, and an inline table a full one. Displays not
  // listed, such as None, stay as they are.
  switch (display->valueCode) {
  case Edr_StyleV_Inline: case Edr_StyleV_ListItem: case Edr_StyleV_RunIn: case Edr_StyleV_TableCaption:
  case Edr_StyleV_TableColumn: case Edr_StyleV_TableColumnGroup: case Edr_StyleV_TableFooterGroup:
  case Edr_StyleV_TableHeaderGroup: case Edr_StyleV_TableRowGroup: case Edr_StyleV_KeldaInlineScale:
    display->valueCode = Edr_StyleV_Block;
    break;
  case Edr_StyleV_InlineTable:
    display->valueCode = Edr_StyleV_Table;
    break;
  default:
    break;
  }
}

const uint16_t *stringOf(const Edr_Style_Property *p, int32_t *length) {
  // Null for anything but a string with text. length is then left untouched, so callers set it
  // beforehand. The result is borrowed from the property.
  if (p == nullptr || p->valueCode != Edr_StyleV__String || p->value.p == nullptr) return nullptr;
  *length = p->extra.i;
  return (const uint16_t *)p->value.p;
}

// Replaces a theme font reference by its font name; 0 when it cannot.
int resolveFontReference(const Edr_Style_Context *ctx, const uint16_t *v, int32_t len, const uint16_t **name,
                         int32_t *nameLen) {
  static const char *const refs[4] = {"-lt", "-cs", "-ea", "-sy"};
  static const int32_t fonts[4] = {Edr_StyleP_KeldaLatinFont, Edr_StyleP_KeldaComplexScriptFont,
                                   Edr_StyleP_KeldaEastAsianFont, Edr_StyleP_KeldaSymbolFont};
  // A three-character reference names one of the four font properties, "-lt" the Latin one for
  // instance. The answer may itself be a reference, which computeFontFamily follows.
  if (len == 3) {
    for (int i = 0; i < 4; i++) {
      if (v[0] == (uint16_t)refs[i][0] && v[1] == (uint16_t)refs[i][1] && v[2] == (uint16_t)refs[i][2]) {
        *name = stringOf(inForce(ctx, fonts[i]), nameLen);
        return *name != nullptr;
      }
    }
    if (v[0] == '-') return 0;
  }
  if (len < 1 || v[0] != '+') return 0;
  // A reference starting with '+' is looked up in the font scheme of the theme, a text of entries
  // in the form key:name separated by commas.
  const Edr_Style_Property *theme = inForce(ctx, Edr_StyleP_KeldaDrawingTheme);
  if (theme == nullptr || theme->valueCode != Edr_StyleV__Rule || theme->value.p == nullptr) return 0;
  int32_t slen = 0;
  const uint16_t *scheme =
      stringOf(Edr_StyleRule_getProperty((const Edr_StyleRule *)theme->value.p, Edr_StyleP_KeldaFontScheme), &slen);
  if (scheme == nullptr) return 0;
  // In "+a:One,+b:Two" the key "+b" is found at 7 and its colon at 9, so the name starts at 10,
  // ends at 13 and is "Two". The last name ends with the text. The result points into the scheme,
  // not to a copy.
  for (int32_t at = 0; at + len <= slen; at++) {
    // Characters are 16 bits wide, hence twice the length in bytes.
    if (memcmp(scheme + at, v, (size_t)len * 2) != 0) continue;
    int32_t colon = at + len;
    while (colon < slen && scheme[colon] != ':') colon++;
    if (colon >= slen) return 0;
    int32_t end = colon + 1;
    while (end < slen && scheme[end] != ',') end++;
    *name = scheme + colon + 1;
    *nameLen = end - colon - 1;
    return 1;
  }
  return 0;
}

int computeFontFamily(Edr_Style_Context *ctx, Edr_Style_Property *family) {
  int32_t len = 0;
  const uint16_t *v = stringOf(family, &len);
  if (v == nullptr) return 0;
  // Eight steps bound the search, since font properties can refer to each other in a circle.
  for (int guard = 0; guard < 8 && len > 0 && (v[0] == '+' || v[0] == '-'); guard++) {
    const uint16_t *name = nullptr;
    int32_t nameLen = 0;
    // A reference that leads nowhere leaves the family as written; this is not an error.
    if (!resolveFontReference(ctx, v, len, &name, &nameLen)) return 0;
    v = name, len = nameLen;
  }
  if (len > 0 && (v[0] == '+' || v[0] == '-')) return 0;
  if (v == family->value.p) return 0;
  // Copied before the old value is destroyed, because the name belongs to another property or to
  // the theme, and so that a lack of memory leaves the family intact.
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)len + 1) * 2);
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, v, (size_t)len * 2);
  copy[len] = 0;
  uint16_t flags = family->flags;
  Edr_Style_destroyProperty(family);
  Edr_Style_setPropertyString(family, Edr_StyleP_FontFamily, copy, len);
  // Importance and origin belong to the declaration, so they are put back after the value is
  // replaced.
  family->flags = flags;
  return 0;
}

} // namespace

int Edr_Style_computeValues(Edr_Style_Context *ctx, const int32_t *limit) {
  // Relative values refer to the parent. A root context is its own base, which computeFontSize
  // recognises and answers with the Medium size.
  Edr_Style_Context *base = ctx->parent != nullptr ? ctx->parent : ctx;
  // The size comes first, and runs whatever the limit, because em lengths are multiplied by it.
  int32_t size = Edr_Style_computeFontSize(ctx, base);
  if (ctx->pendingEm > 0) {
    // The table lists the ids that may hold em lengths. The search ends as soon as the count
    // reaches zero.
    for (int i = 40; i >= 0 && ctx->pendingEm > 0; i--) {
      Edr_Style_Property *p = allocated(ctx, emTable[i]);
      if (p != nullptr && p->valueCode == Edr_StyleV__LengthRelEm) {
        p->valueCode = Edr_StyleV__Length;
        p->value.i = emLength(p->value.i, size);
        ctx->pendingEm--;
      }
    }
    // An em length outside the table is not converted: its slot goes back to the document's
    // default.
    for (int id = 0; id < N && ctx->pendingEm > 0; id++) {
      if (ctx->slots[id]->valueCode == Edr_StyleV__LengthRelEm) {
        ctx->slots[id] = defaultsOf(ctx)[id];
        ctx->pendingEm--;
      }
    }
    ctx->pendingEm = 0;
  }
  Edr_Style_Property *p;
  if (limited(limit, Edr_StyleP_LineHeight) && (p = allocated(ctx, Edr_StyleP_LineHeight)) != nullptr &&
      p->valueCode == Edr_StyleV__Percent) {
    p->valueCode = Edr_StyleV__Length;
    // 120% of 10923 is 13107.6 and gives 13108. Asking for the size again does no harm: the
    // remembered unscaled size leads to the same result.
    p->value.i = percentage(Edr_Style_computeFontSize(ctx, base), p->value.i);
  }
  if (limited(limit, Edr_StyleP_FontWeight) && (p = allocated(ctx, Edr_StyleP_FontWeight)) != nullptr) {
    int w = codeOf(base == ctx ? ctx : ctx->parent, Edr_StyleP_FontWeight);
    if (base == ctx) w = p->valueCode;
    // A weight that is not one of the numeric codes counts as 400 for the relative steps below.
    if (w < Edr_StyleV_W100 || w > Edr_StyleV_W900) w = Edr_StyleV_W400;
    switch (p->valueCode) {
    case Edr_StyleV_Bold: p->valueCode = Edr_StyleV_W700; break;
    case Edr_StyleV_Normal: p->valueCode = Edr_StyleV_W400; break;
    // Relative to the parent: 400 becomes 700, 700 becomes 800, and 900 stays. Adding 1 works only
    // while the W codes are consecutive.
    case Edr_StyleV_Bolder: p->valueCode = (uint16_t)(w < Edr_StyleV_W700 ? Edr_StyleV_W700 : w < Edr_StyleV_W900 ? w + 1 : Edr_StyleV_W900); break;
    // The reverse: 700 drops to 400, 400 to 300, and 100 stays.
    case Edr_StyleV_Lighter: p->valueCode = (uint16_t)(w <= Edr_StyleV_W400 ? (w > Edr_StyleV_W100 ? w - 1 : Edr_StyleV_W100) : Edr_StyleV_W400); break;
    default: break;
    }
  }
  if (limited(limit, Edr_StyleP_FontFamily) && (p = allocated(ctx, Edr_StyleP_FontFamily)) != nullptr) {
    int err = computeFontFamily(ctx, p);
    if (err != 0) return err;
  }
  const int32_t widths[5] = {Edr_StyleP_BorderTopWidth, Edr_StyleP_BorderRightWidth, Edr_StyleP_BorderBottomWidth,
                             Edr_StyleP_BorderLeftWidth, Edr_StyleP_OutlineWidth};
  for (int32_t id : widths) {
    if (!limited(limit, id) || (p = allocated(ctx, id)) == nullptr) continue;
    // Widths given by keyword become fixed lengths; -1 marks any other code, which is left alone.
    int32_t length = p->valueCode == Edr_StyleV_Thin ? 910 : p->valueCode == Edr_StyleV_Medium ? 1820
                     : p->valueCode == Edr_StyleV_Thick ? 3641 : -1;
    if (length >= 0) p->valueCode = Edr_StyleV__Length, p->value.i = length;
  }
  if ((ctx->flags & Edr_Style_Context_Reflow) && limited(limit, Edr_StyleP_WhiteSpace) &&
      (p = allocated(ctx, Edr_StyleP_WhiteSpace)) != nullptr) {
    // In a reflow context text must be able to break, so the two codes that forbid it change to
    // their breaking counterparts.
    if (p->valueCode == Edr_StyleV_Pre) p->valueCode = Edr_StyleV_Wrap;
    else if (p->valueCode == Edr_StyleV_Nowrap) p->valueCode = Edr_StyleV_Normal;
  }
  // Fetched outside the limit test, because the display step below may change it too.
  Edr_Style_Property *fl = allocated(ctx, Edr_StyleP_Float);
  if (limited(limit, Edr_StyleP_Float) && fl != nullptr && fl->valueCode != Edr_StyleV_Left &&
      fl->valueCode != Edr_StyleV_Right && fl->valueCode != Edr_StyleV_None && fl->valueCode != Edr_StyleV_Inherit)
    fl->valueCode = Edr_StyleV_None;
  // Follows the float step, since whether the box floats decides its display here.
  if (limited(limit, Edr_StyleP_Display) && (p = allocated(ctx, Edr_StyleP_Display)) != nullptr &&
      p->valueCode != Edr_StyleV_None) {
    uint16_t position = codeOf(ctx, Edr_StyleP_Position);
    if (position == Edr_StyleV_Absolute || position == Edr_StyleV_Fixed) {
      // A positioned box does not float. Only a float set on this very context is cleared.
      if (fl != nullptr) fl->valueCode = Edr_StyleV_None;
      blockify(p);
    } else if (codeOf(ctx, Edr_StyleP_Float) != Edr_StyleV_None || ctx->parent == nullptr) {
      blockify(p);
    }
  }
  if (limited(limit, Edr_StyleP_Height) && (p = allocated(ctx, Edr_StyleP_Height)) != nullptr &&
      p->valueCode == Edr_StyleV__Percent && ctx->parent != nullptr) {
    // Only a height the parent sets itself as a length can be the base. Otherwise the percentage
    // is kept for whoever reads it. The parent must have been computed first.
    const Edr_Style_Property *ph = allocated(ctx->parent, Edr_StyleP_Height);
    if (ph != nullptr && ph->valueCode == Edr_StyleV__Length) {
      p->valueCode = Edr_StyleV__Length;
      p->value.i = percentage(ph->value.i, p->value.i);
    }
  }
  return 0;
}

namespace {

/* ---- initialisation ----------------------------------------------------------------------- */

int hasAnythingToMatch(Edr_Obj object) {
  const Edr_Group *g = Edr_getGroupData(object);
  int32_t one[2];
  // The names are zero-terminated, so a first entry of 0 means none.
  const int32_t *names = Edr_Group_styleNames(g, one);
  if (g->type != 0 || (names != nullptr && names[0] != 0)) return 1;
  const Edr_GroupOptional *o = g->optional;
  return o != nullptr && (o->attrStyleRule != nullptr || o->inlineStyleRule != nullptr);
}

int initialiseContext(Edr *doc, Edr_Style_Context *ctx, Edr_Style_Context *parent, const int32_t *limit,
                      Edr_Obj object) {
  ctx->doc = doc;
  ctx->data = doc->styleData;
  if (parent != nullptr) {
    // Taken before anything can fail, so that discardBlank can release the parent the same way in
    // each case.
    Edr_Style_Context_newRef(parent);
    ctx->parent = parent;
    // The :after state and the :after rules belong to one object each.
    ctx->flags |= parent->flags & ~(Edr_Style_Context_AfterContext | Edr_Style_Context_HasAfter);
  }
  // Set anew for this context's own children, whatever the parent's flag says.
  ctx->flags |= Edr_Style_Context_FirstChildPending;
  Edr_Style_initProperties(ctx, parent);
  if (object != nullptr && hasAnythingToMatch(object) && ctx->data->count > 0) {
    int err = matchAndApply(doc, ctx, limit, object);
    if (err != 0) return err;
  }
  int err = Edr_Style_computeValues(ctx, limit);
  if (err != 0) return err;
  // Cleared only after matching, because stateMask reads it for this very object. A failed child
  // leaves it set, and the next attempt still counts as first.
  if (parent != nullptr) parent->flags &= (uint16_t)~Edr_Style_Context_FirstChildPending;
  if (parent == nullptr || codeOf(ctx, Edr_StyleP_Position) != Edr_StyleV_Static)
    ctx->flags |= Edr_Style_Context_ShrinkMargin;
  // Checked after the position, so a background image takes the flag away even from a root or
  // positioned context.
  if (codeOf(ctx, Edr_StyleP_BackgroundImage) != Edr_StyleV_None)
    ctx->flags &= (uint16_t)~Edr_Style_Context_ShrinkMargin;
  return 0;
}

int checkObject(Edr *doc, Edr_Obj object) {
  // The defaults are required up front, since the slots are pointed at them without further
  // checks.
  if (doc == nullptr || doc->styleData == nullptr || doc->styleData->defaults == nullptr) return Error_BadArgument;
  // No object at all is accepted: the context then gets only defaults, inherited values and
  // computed ones.
  if (object != nullptr && Edr_getObjectType(object) != Edr_ObjectType_Group) return Edr_Style_Error_NotGroup;
  return 0;
}

} // namespace

Edr_Style_Property *Edr_Style_reallocExplicitProperties(Edr_Style_Context *ctx, int by) {
  Edr_Style_Property *old = ctx->explicitProps;
  void *grown = Pal_Mem_realloc(old, ((size_t)ctx->explicitCount + (size_t)by) * sizeof(Edr_Style_Property));
  if (grown == nullptr) return nullptr;
  Edr_Style_Property *now = (Edr_Style_Property *)grown;
  // When the array moved, the slots that pointed into it keep their index and get the new base.
  // Only this context's slots are adjusted.
  if (old != nullptr && now != old)
    for (int id = 0; id < N; id++)
      if (ctx->slots[id] >= old && ctx->slots[id] < old + ctx->explicitCount)
        ctx->slots[id] = now + (ctx->slots[id] - old);
  ctx->explicitProps = now;
  Edr_Style_Property *first = now + ctx->explicitCount;
  for (int i = 0; i < by; i++) {
    Edr_Style_clearProperty(&first[i]);
    // Type -1 marks the entry as spare until a caller fills it and points a slot at it.
    first[i].type = -1;
  }
  ctx->explicitCount = (uint16_t)(ctx->explicitCount + by);
  return first;
}

/* ---- creating and releasing -------------------------------------------------------------- */

int Edr_Style_Context_createLimited(Edr *doc, const int32_t *limit, Edr_Style_Context **out,
                                    Edr_Style_Context *parent, Edr_Obj object) {
  int err = checkObject(doc, object);
  if (err != 0) return err;
  // The cache is made on first use here, so contexts from this path are shared with it and
  // recycled.
  err = ensureCache(doc->styleData);
  Edr_Style_Context *ctx = nullptr;
  if (err == 0) err = createBlankInCache(doc->styleData, &ctx);
  if (err != 0) return err;
  err = initialiseContext(doc, ctx, parent, limit, object);
  if (err != 0) {
    // This also releases the reference to the parent, so after a failure the caller holds nothing
    // new.
    discardBlank(ctx);
    return err;
  }
  *out = ctx;
  return 0;
}

int Edr_Style_Context_create(Edr *doc, Edr_Style_Context **ctx, Edr_Style_Context *parent, Edr_Obj object) {
  return Edr_Style_Context_createLimited(doc, nullptr, ctx, parent, object);
}

int Edr_Style_Context_createAfterPseudo(Edr *doc, Edr_Style_Context *parent, Edr_Obj object,
                                        Edr_Style_Context **out) {
  *out = nullptr;
  int err = checkObject(doc, object);
  if (err != 0) return err;
  // Made outside the cache with a single reference, so the last release frees it outright.
  Edr_Style_Context *ctx = (Edr_Style_Context *)Pal_Mem_calloc(1, sizeof *ctx);
  if (ctx == nullptr) return Error_OutOfMemory;
  ctx->refCount = 1;
  // Must be set before initialisation: stateMask turns it into the :after bit, which shuts out
  // ordinary rules.
  ctx->flags = Edr_Style_Context_AfterContext;
  err = initialiseContext(doc, ctx, parent, nullptr, object);
  if (err != 0) {
    discardBlank(ctx);
    return err;
  }
  *out = ctx;
  return 0;
}

int Edr_Style_Context_createFromObject(Edr *doc, Edr_Style_Context **out, Edr_Obj object) {
  int err = checkObject(doc, object);
  if (err != 0) return err;
  Edr_Style_Context *ctx = nullptr;
  err = createBlankInCache(doc->styleData, &ctx);
  if (err != 0) return err;
  ctx->doc = doc;
  ctx->data = doc->styleData;
  // No parent, no sheet rules and no computing of values: the context shows just what the object
  // itself declares over the defaults, with em lengths and percentages left as written.
  Edr_Style_initProperties(ctx, nullptr);
  if (object != nullptr) {
    const Edr_StyleRule *attr, *inlineRule;
    groupRules(object, &attr, &inlineRule);
    Application apps[2];
    int32_t n = 0;
    // The attribute rule goes first so that the inline rule overrides it.
    if (attr != nullptr) apps[n++] = {attr, 0};
    if (inlineRule != nullptr) apps[n++] = {inlineRule, 0};
    err = createExplicitProperties(ctx, apps, n, nullptr);
  }
  if (err != 0) {
    discardBlank(ctx);
    return err;
  }
  *out = ctx;
  return 0;
}

void Edr_Style_Context_newRef(Edr_Style_Context *ctx) {
  if (ctx != nullptr) ctx->refCount++;
}

Edr_Style_Context *Edr_Style_Context_getParent(Edr_Style_Context *ctx) {
  if (ctx == nullptr || ctx->parent == nullptr) return nullptr;
  // The caller receives a reference of its own and must release it with Edr_Style_Context_destroy.
  Edr_Style_Context_newRef(ctx->parent);
  return ctx->parent;
}

Edr *Edr_Style_Context_getEdr(Edr_Style_Context *ctx) { return ctx == nullptr ? nullptr : ctx->doc; }

void Edr_Style_Context_destroy(Edr_Style_Context *ctx) {
  // Releasing a context can release its parent, and so on upward. A loop does this without
  // recursion, however deep the tree.
  while (ctx != nullptr) {
    if (--ctx->refCount > 0) {
      // Held by the cache alone: what it holds goes now, its parent's
      // reference with it, and the record waits for the next context.
      if (ctx->refCount != 1 || !ctx->inCache || ctx->data == nullptr || ctx->data->cache == nullptr) return;
      // Parent and data are saved before zeroContext wipes them.
      Edr_Style_Context *parent = ctx->parent;
      freeContextResources(ctx);
      Edr_StyleData *data = ctx->data;
      zeroContext(ctx);
      ctx->refCount = 1;
      ctx->inCache = 1;
      retireContext(data->cache, ctx);
      // The next round drops the reference this context held on its parent.
      ctx = parent;
      continue;
    }
    Edr_Style_Context *parent = ctx->parent;
    freeContextResources(ctx);
    Pal_Mem_free(ctx);
    ctx = parent;
  }
}

// Flags are only added; a bit that is set stays set.
void Edr_Style_Context_setFlags(Edr_Style_Context *ctx, uint16_t flags) { ctx->flags |= flags; }
void Edr_Style_Context_clearFirstChildPending(Edr_Style_Context *ctx) {
  ctx->flags &= (uint16_t)~Edr_Style_Context_FirstChildPending;
}
int Edr_Style_Context_isReflow(const Edr_Style_Context *ctx) { return (ctx->flags & Edr_Style_Context_Reflow) != 0; }
int Edr_Style_Context_isTessalin(const Edr_Style_Context *ctx) {
  return (ctx->flags & Edr_Style_Context_Tessalin) != 0;
}
int Edr_Style_Context_shrinkMargin(const Edr_Style_Context *ctx) {
  return (ctx->flags & Edr_Style_Context_ShrinkMargin) != 0;
}
int Edr_Style_Context_isDirSetByBidi(const Edr_Style_Context *ctx) {
  return (ctx->flags & Edr_Style_Context_DirSetByBidi) != 0;
}
int Edr_Style_Context_hasAfterPseudoElem(const Edr_Style_Context *ctx) {
  return (ctx->flags & Edr_Style_Context_HasAfter) != 0;
}
// Stored without a copy or a reference, so the rule has to outlive its use here. Null returns the
// context to its slots.
void Edr_Style_Context_useSingleRule(Edr_Style_Context *ctx, Edr_StyleRule *rule) { ctx->singleRule = rule; }

/* ---- reading ------------------------------------------------------------------------------- */

void Edr_Style_getProperty(const Edr_Style_Context *ctx, int32_t id, uint16_t *code, Edr_Style_Word *words) {
  const Edr_Style_Property *p = inForce(ctx, id);
  *code = p == nullptr ? 0 : p->valueCode;
  // Only codes 1 to 25 carry a value, and words then needs room for two entries. For other codes
  // it is left untouched.
  if (words != nullptr && p != nullptr && p->valueCode >= 1 && p->valueCode <= 25) {
    words[0] = p->value;
    words[1] = p->extra;
  }
}

const Edr_Style_Property *Edr_Style_getPropertyInForce(const Edr_Style_Context *ctx, int32_t id) {
  return inForce(ctx, id);
}

int Edr_Style_isExplicitProperty(const Edr_Style_Context *ctx, int32_t id) {
  if (id < 0 || id >= N) return 0;
  const Edr_Style_Property *p = allocated(ctx, id);
  // Bit 2 is the origin of the lowest specificity band, whose properties do not count as explicit.
  return p != nullptr && (p->flags & 2) == 0;
}

int Edr_Style_getProperties(const Edr_Style_Context *ctx, const int32_t *ids, int count, Edr_StyleRule **out) {
  *out = nullptr;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  for (int i = 0; i < count && err == 0; i++) {
    const Edr_Style_Property *p = inForce(ctx, ids[i]);
    Edr_Style_Property shallow;
    Edr_Style_clearProperty(&shallow);
    // The copy shares its value with the context's property, which goes on owning it. That is why
    // shallow is not destroyed.
    if (p != nullptr) shallow = *p;
    // A lookup redirected to Color returns a property of that type, so the id asked for is put
    // back. An id without a property is added as a cleared one.
    shallow.type = ids[i];
    err = Edr_StyleRule_addProperty(rule, &shallow);
  }
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  *out = rule;
  return 0;
}

int32_t Edr_Style_computeFontSize(Edr_Style_Context *ctx, Edr_Style_Context *base) {
  Edr_Style_Property *e = allocated(ctx, Edr_StyleP_FontSize);
  // Without a size of its own the context uses the inherited one, which already includes any
  // scale.
  if (e == nullptr) return sizeInForce(ctx);
  int32_t unscaled;
  // A repeated call takes the remembered size only while the property still holds what was stored,
  // so a size changed since then is worked out afresh.
  if (ctx->fontSizeKnown && e->valueCode == Edr_StyleV__Length && e->value.i == ctx->fontSizeStored) {
    unscaled = ctx->fontSizeUnscaled;
  } else {
    // Ascending, one per keyword from XXSmall to XXLarge. Larger and Smaller search this table and
    // rely on its order.
    static const int32_t sizes[7] = {6372, 7282, 9102, 10923, 12743, 16384, 21845};
    int32_t b = base == ctx ? 10923 : sizeInForce(base);
    switch (e->valueCode) {
    case Edr_StyleV_XXSmall: unscaled = sizes[0]; break;
    case Edr_StyleV_XSmall: unscaled = sizes[1]; break;
    case Edr_StyleV_Small: unscaled = sizes[2]; break;
    case Edr_StyleV_Medium: unscaled = sizes[3]; break;
    case Edr_StyleV_Large: unscaled = sizes[4]; break;
    case Edr_StyleV_XLarge: unscaled = sizes[5]; break;
    case Edr_StyleV_XXLarge: unscaled = sizes[6]; break;
    case Edr_StyleV_Larger:
      // Takes the first table size above the base: 10923 gives 12743. A base of 21845 or more has
      // none and stays.
      unscaled = b;
      for (int i = 0; i < 7; i++)
        if (sizes[i] > b) {
          unscaled = sizes[i];
          break;
        }
      break;
    case Edr_StyleV_Smaller:
      // Takes the nearest table size below the base: 10923 gives 9102. A base of 6372 or less
      // stays.
      unscaled = b;
      for (int i = 6; i >= 0; i--)
        if (sizes[i] < b) {
          unscaled = sizes[i];
          break;
        }
      break;
    case Edr_StyleV__LengthRelEm:
      // For the font size an em is the base's size, not the context's own, which is only being
      // worked out here.
      unscaled = emLength(e->value.i, b);
      // This em value is settled here, so it must not be left for the search in computeValues.
      if (ctx->pendingEm > 0) ctx->pendingEm--;
      break;
    case Edr_StyleV__Percent: unscaled = percentage(b, e->value.i); break;
    default: unscaled = e->value.i; break;
    }
  }
  int32_t size = unscaled;
  // The scale counts only where the base sets it itself. With 50%, 10923 becomes 5462; a second
  // call starts from 10923 again and does not end at 2731.
  const Edr_Style_Property *scale = allocated(base, Edr_StyleP_KeldaFontScale);
  if (scale != nullptr) size = percentage(unscaled, scale->value.i);
  // Saved because the property is rebuilt as a plain length, while importance and origin should
  // stay.
  uint16_t flags = e->flags;
  Edr_Style_destroyProperty(e);
  Edr_Style_setPropertyLength(e, Edr_StyleP_FontSize, size);
  e->flags = flags;
  ctx->fontSizeKnown = 1;
  ctx->fontSizeUnscaled = unscaled;
  ctx->fontSizeStored = size;
  return size;
}

/* ---- changing a built context ----------------------------------------------------------- */

int Edr_Style_applyProperty(Edr_Style_Context *ctx, const Edr_Style_Property *prop) {
  int32_t t = prop->type;
  if (t < 0 || t >= N) return Error_BadArgument;
  Edr_Style_Property *e = allocated(ctx, t);
  if (e == nullptr) {
    // The array may move here, so prop must not lie in this context's own array.
    e = Edr_Style_reallocExplicitProperties(ctx, 1);
    if (e == nullptr) return Error_OutOfMemory;
  }
  // Read after any growth, when the slot has already been re-pointed.
  const Edr_Style_Property *was = ctx->slots[t];
  // The old value goes before the copy, so prop must not be the very property being replaced.
  if (e->type == t) Edr_Style_destroyProperty(e);
  const Edr_Style_Property *src = prop;
  if (prop->valueCode == Edr_StyleV_Inherit) {
    const Edr_Style_Property *from = ctx->parent != nullptr ? ctx->parent->slots[t] : nullptr;
    src = from != nullptr && from->type == t ? from : defaultsOf(ctx)[t];
  }
  if (t == Edr_StyleP_FontSize) ctx->fontSizeKnown = 0;
  int err = Edr_Style_copyProperty(e, src);
  e->type = t;
  if (err != 0) {
    Edr_Style_destroyProperty(e);
    // The entry becomes spare, so freeing the array will not destroy it a second time.
    e->type = -1;
    // The slot keeps a property: what was in force unless that was e itself.
    ctx->slots[t] = was == e ? (ctx->parent != nullptr && t >= Edr_Style_FirstInherited ? ctx->parent->slots[t]
                                                                                       : defaultsOf(ctx)[t])
                             : was;
    return err;
  }
  // The slot is switched only once the copy has succeeded.
  ctx->slots[t] = e;
  if (src->valueCode == Edr_StyleV__LengthRelEm) ctx->pendingEm++;
  // Everything is computed again, since a new font size or parent-relative value can affect other
  // properties.
  return Edr_Style_computeValues(ctx, nullptr);
}

int Edr_Style_Context_merge(Edr_Style_Context *ctx, const Edr_Style_Context *other) {
  // The missing properties are counted first, so the array grows once and e stays valid through
  // the copying loop.
  int needed = 0;
  for (int i = 0; i < other->explicitCount; i++) {
    int32_t t = other->explicitProps[i].type;
    if (t >= 0 && t != Edr_StyleP_KeldaTableColSpan && allocated(ctx, t) == nullptr) needed++;
  }
  if (needed == 0) return 0;
  Edr_Style_Property *e = Edr_Style_reallocExplicitProperties(ctx, needed);
  if (e == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < other->explicitCount; i++) {
    const Edr_Style_Property *p = &other->explicitProps[i];
    // Properties this context already has win over those of other. The test sees entries copied in
    // earlier rounds too, so a type is not copied twice.
    if (p->type < 0 || p->type == Edr_StyleP_KeldaTableColSpan || allocated(ctx, p->type) != nullptr) continue;
    int err = Edr_Style_copyProperty(e, p);
    if (err != 0) {
      Edr_Style_destroyProperty(e);
      e->type = -1;
      // What was merged before the failure stays; the remaining new entries are spare.
      return err;
    }
    if (p->type == Edr_StyleP_FontSize) ctx->fontSizeKnown = 0;
    // Values are taken over as they stand in other; nothing is computed again here.
    ctx->slots[p->type] = e++;
  }
  return 0;
}

int Edr_Style_Context_orphan(Edr_Style_Context *ctx, const int32_t *limit) {
  for (Edr_Style_Context *a = ctx->parent; a != nullptr; a = a->parent) {
    for (int i = 0; i < a->explicitCount; i++) {
      const Edr_Style_Property *p = &a->explicitProps[i];
      // Only properties a slot really points at are copied. A value overridden nearer to ctx is
      // not in force, and an applied one now lies in ctx itself.
      if (p->type < 0 || (limit != nullptr && p->type != *limit) || ctx->slots[p->type] != p) continue;
      // The parent is still attached, so the recomputation inside can refer to it.
      int err = Edr_Style_applyProperty(ctx, p);
      if (err != 0) return err;
    }
  }
  Edr_Style_Context *parent = ctx->parent;
  // Detached first and released afterwards. On an earlier error the parent is kept, as slots may
  // still point into it.
  ctx->parent = nullptr;
  Edr_Style_Context_destroy(parent);
  return 0;
}

int Edr_Style_Context_copyAndRelease(Edr_Style_Context **pctx) {
  Edr_Style_Context *old = *pctx;
  // A cached context held by one caller has two references (the cache's and
  // the caller's); any other context is unshared only at one.
  if (old->refCount == (old->inCache ? 2 : 1)) return 0;
  Edr_Style_Context *copy = nullptr;
  int err = createBlankInCache(old->data, &copy);
  if (err != 0) return err;
  // These belong to the new context's place in the cache and would be overwritten by the block
  // copy below.
  int32_t count = copy->refCount, index = copy->cacheIndex;
  uint8_t inCache = copy->inCache;
  memcpy(copy, old, sizeof *copy);
  copy->refCount = count;
  copy->inCache = inCache;
  copy->cacheIndex = index;
  copy->nextFree = nullptr;
  // After the block copy these pointers are still old's. They are cleared so that discarding the
  // copy cannot free arrays it does not own.
  copy->rules = nullptr;
  copy->ruleCount = copy->ruleCapacity = 0;
  copy->explicitProps = nullptr;
  copy->explicitCount = 0;
  // The copied pointer needs a reference of its own before any failure can release it.
  Edr_Style_Context_newRef(copy->parent);
  // The rules still being matched go on to the copy's children.
  for (int32_t i = 0; i < old->ruleCount && err == 0; i++) {
    // Entries go over in their sorted order, so the copy's list needs no sorting. The partial
    // gains its reference only once it is in the list.
    err = appendContextRule(copy, old->rules[i].partial, old->rules[i].order);
    if (err == 0 && old->rules[i].partial != nullptr) old->rules[i].partial->refCount++;
  }
  if (err != 0) {
    for (int id = 0; id < N; id++)
      if (allocated(old, id) != nullptr) copy->slots[id] = defaultsOf(old)[id];
    discardBlank(copy);
    return err;
  }
  if (old->explicitCount > 0) {
    copy->explicitProps = (Edr_Style_Property *)Pal_Mem_calloc(old->explicitCount, sizeof(Edr_Style_Property));
    if (copy->explicitProps == nullptr) {
      for (int id = 0; id < N; id++)
        if (allocated(old, id) != nullptr) copy->slots[id] = defaultsOf(old)[id];
      discardBlank(copy);
      return Error_OutOfMemory;
    }
    copy->explicitCount = old->explicitCount;
    // Marked unset first, so that a copy that fails halfway can be freed.
    for (int i = 0; i < old->explicitCount; i++) copy->explicitProps[i].type = -1;
    for (int i = 0; i < old->explicitCount && err == 0; i++) {
      if (old->explicitProps[i].type < 0) continue;
      err = Edr_Style_copyProperty(&copy->explicitProps[i], &old->explicitProps[i]);
    }
    for (int id = 0; id < N; id++) {
      const Edr_Style_Property *p = allocated(old, id);
      // The same index in the new array. Inherited and default slots already point to the right
      // place.
      if (p != nullptr) copy->slots[id] = copy->explicitProps + (p - old->explicitProps);
    }
    if (err != 0) {
      discardBlank(copy);
      return err;
    }
  }
  // Old loses the caller's reference only now, so a failure above leaves *pctx as it was.
  Edr_Style_Context_destroy(old);
  *pctx = copy;
  return 0;
}

/* ---- the document's cascade data ------------------------------------------------------------ */

void Edr_StyleData_destroyCache(Edr_StyleData *data) {
  if (data == nullptr || data->cache == nullptr) return;
  Edr_Style_ContextCache *cache = data->cache;
  // Detached first: with no cache in the data, Edr_Style_Context_destroy frees a context instead
  // of returning it to the free list.
  data->cache = nullptr;
  for (int32_t i = cache->count - 1; i >= 0; i--) {
    Edr_Style_Context *ctx = cache->items[i];
    ctx->inCache = 0;
    if (ctx->refCount <= 0) {
      freeContextResources(ctx);
      Pal_Mem_free(ctx);
    } else {
      // Gives up the cache's reference. Idle contexts end here; those still in use live on until
      // their holder releases them. A parent not yet reached keeps the cache's own reference, so
      // releasing a child cannot free it early.
      Edr_Style_Context_destroy(ctx);
    }
  }
  Pal_Mem_free(cache->items);
  Pal_Mem_free(cache);
}

void Edr_Style_destroySortedRules(Edr_StyleData *data) {
  if (data == nullptr || data->sortedRules == nullptr) return;
  SortedRules *sr = (SortedRules *)data->sortedRules;
  // The arrays hold only pointers to the sheets' rules, so the rules themselves remain. The next
  // match builds the lists anew.
  Pal_Mem_free(sr->simple);
  Pal_Mem_free(sr->compound);
  Pal_Mem_free(sr);
  data->sortedRules = nullptr;
}

void Edr_Style_freeMatchBuffers(Edr_StyleData *data) {
  if (data == nullptr) return;
  Pal_Mem_free(data->keys);
  Pal_Mem_free(data->matched);
  data->keys = nullptr;
  data->matched = nullptr;
  // The capacities are reset with the pointers, so the next key or rule starts with a new buffer
  // of 16.
  data->keyCount = data->keyCapacity = data->matchedCount = data->matchedCapacity = 0;
}

int Edr_Style_makeSelectorKey(Edr *doc, int32_t type, const int32_t *names, int count, int add, int32_t *key) {
  *key = 0;
  // The limit is the same as in addToRefList: a selector of more items could not be matched by an
  // object's subsets.
  if (doc == nullptr || doc->dictionary == nullptr || count < 0 || count + (type != 0) > MaxKeyItems)
    return Error_BadArgument;
  int ids[MaxKeyItems + 1];
  int n = 0;
  if (type != 0) ids[n++] = type;
  // Sorting starts behind the type, which stays in front: type 40 with names 9 and 5 gives 40, 5,
  // 9. One set of names thus has one key, however it was written.
  int first = n;
  for (int i = 0; i < count; i++) {
    if (names[i] == 0) continue;
    int j = n++;
    while (j > first && (uint32_t)ids[j - 1] > (uint32_t)names[i]) {
      ids[j] = ids[j - 1];
      j--;
    }
    ids[j] = names[i];
  }
  ids[n] = 0;
  // Nothing to name is not an error; the key stays 0.
  if (n == 0) return 0;
  if (n == 1) {
    *key = ids[0];
    return 0;
  }
  *key = Ustrdict_findStringList(doc->dictionary, ids);
  // An unknown combination gives key 0 and success when nothing may be added.
  if (*key != 0 || !add) return 0;
  // Intern the concatenation.
  uint16_t *parts[MaxKeyItems];
  size_t total = 0;
  int err = 0;
  for (int i = 0; i < n; i++) {
    parts[i] = Ustrdict_getString(doc->dictionary, ids[i]);
    // The loop goes on after a failure so that each entry of parts is set before the last loop
    // frees them.
    if (parts[i] == nullptr) err = Error_OutOfMemory;
    else total += (size_t)ustrlen(parts[i]);
  }
  uint16_t *text = err == 0 ? (uint16_t *)Pal_Mem_malloc((total + 1) * 2) : nullptr;
  if (err == 0 && text == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    size_t at = 0;
    for (int i = 0; i < n; i++) {
      size_t l = (size_t)ustrlen(parts[i]);
      memcpy(text + at, parts[i], l * 2);
      at += l;
    }
    // The text is terminated, though its length is passed along as well.
    text[at] = 0;
    *key = Ustrdict_addStringLen(doc->dictionary, text, total);
    if (*key == 0) err = Error_OutOfMemory;
  }
  Pal_Mem_free(text);
  for (int i = 0; i < n; i++) Pal_Mem_free(parts[i]);
  return err;
}
