#include "libraries/strings/containers/hashtable.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

const uint32_t primes[28] = {
    7,       17,       53,       97,       193,      389,       769,       1543,      3079,     6151,
    12289,   24593,    49157,    98317,    196613,   393241,    786433,    1572869,   3145739,  6291469,
    12582917, 25165843, 50331653, 100663319, 201326611, 402653189, 805306457, 1610612741};
const int lastPrime = 27;

inline uint32_t thresholdOf(uint32_t buckets) { return (uint32_t)((uint64_t)buckets * 65 / 100); }

// Finds the first entry of key's chain with the key; *prev gets its
// predecessor (null at the head). Null when none.
Hashtable_Entry *find(const Hashtable *t, const void *key, uint32_t h, Hashtable_Entry **prev) {
  Hashtable_Entry *p = nullptr;
  for (Hashtable_Entry *e = t->buckets[h % t->bucketCount]; e != nullptr; p = e, e = e->next) {
    if (e->hash == h && t->equal(key, e->key)) {
      if (prev != nullptr) *prev = p;
      return e;
    }
  }
  return nullptr;
}

void unlink(Hashtable *t, Hashtable_Entry *e, Hashtable_Entry *prev) {
  if (prev != nullptr)
    prev->next = e->next;
  else
    t->buckets[e->hash % t->bucketCount] = e->next;
  t->count--;
}

void grow(Hashtable *t) {
  int index = t->primeIndex + 1;
  uint32_t n = primes[index];
  Hashtable_Entry **b = (Hashtable_Entry **)Pal_Mem_calloc(n, sizeof *b);
  if (b == nullptr) return; // keep the size; chains lengthen
  for (uint32_t i = 0; i < t->bucketCount; i++) {
    Hashtable_Entry *e = t->buckets[i];
    while (e != nullptr) {
      Hashtable_Entry *next = e->next;
      uint32_t j = e->hash % n;
      e->next = b[j];
      b[j] = e;
      e = next;
    }
  }
  Pal_Mem_free(t->buckets);
  t->buckets = b;
  t->bucketCount = n;
  t->primeIndex = index;
  t->threshold = thresholdOf(n);
}

// Moves the iterator to the next entry to visit, scanning from candidate
// (whose predecessor in its chain is prev) onwards.
int moveFrom(Hashtable_Iterator *it, Hashtable_Entry *prev, Hashtable_Entry *candidate) {
  const Hashtable *t = it->table;
  if (it->filter != nullptr) {
    for (Hashtable_Entry *e = candidate; e != nullptr; prev = e, e = e->next) {
      if (e->hash == it->filterHash && t->equal(it->filter, e->key)) {
        it->previous = prev;
        it->current = e;
        return 1;
      }
    }
    it->current = nullptr;
    it->previous = nullptr;
    return 0;
  }
  if (candidate != nullptr) {
    it->previous = prev;
    it->current = candidate;
    return 1;
  }
  for (uint32_t b = (uint32_t)(it->bucket + 1); b < t->bucketCount; b++) {
    if (t->buckets[b] != nullptr) {
      it->bucket = (int32_t)b;
      it->previous = nullptr;
      it->current = t->buckets[b];
      return 1;
    }
  }
  it->current = nullptr;
  it->previous = nullptr;
  return 0;
}

} // namespace

Hashtable *Hashtable_create(unsigned n, Hashtable_HashFn hash, Hashtable_EqualFn equal) {
  if (n > (1u << 30) || hash == nullptr || equal == nullptr) return nullptr;
  uint64_t need = (uint64_t)n * 100 / 65;
  int index = 0;
  while (index <= lastPrime && primes[index] <= need) index++;
  if (index > lastPrime) return nullptr;
  Hashtable *t = (Hashtable *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return nullptr;
  t->buckets = (Hashtable_Entry **)Pal_Mem_calloc(primes[index], sizeof *t->buckets);
  if (t->buckets == nullptr) {
    Pal_Mem_free(t);
    return nullptr;
  }
  t->bucketCount = primes[index];
  t->primeIndex = index;
  t->threshold = thresholdOf(t->bucketCount);
  t->hash = hash;
  t->equal = equal;
  t->keyFree = Pal_Mem_free;
  t->valueFree = Pal_Mem_free;
  return t;
}

int Hashtable_insert(Hashtable *table, void *key, void *value) {
  if (table == nullptr) return 0;
  table->count++;
  if ((uint32_t)table->count > table->threshold && table->primeIndex < lastPrime) grow(table);
  Hashtable_Entry *e = (Hashtable_Entry *)Pal_Mem_malloc(sizeof *e);
  if (e == nullptr) {
    table->count--;
    return 0;
  }
  e->key = key;
  e->value = value;
  e->hash = table->hash(key);
  uint32_t b = e->hash % table->bucketCount;
  e->next = table->buckets[b];
  table->buckets[b] = e;
  return 1;
}

void *Hashtable_search(const Hashtable *table, const void *key) {
  if (table == nullptr) return nullptr;
  Hashtable_Entry *e = find(table, key, table->hash(key), nullptr);
  return e != nullptr ? e->value : nullptr;
}

void Hashtable_search2(const Hashtable *table, const void *key, void **outKey, void **outValue) {
  if (outKey != nullptr) *outKey = nullptr;
  if (outValue != nullptr) *outValue = nullptr;
  if (table == nullptr) return;
  Hashtable_Entry *e = find(table, key, table->hash(key), nullptr);
  if (e == nullptr) return;
  if (outKey != nullptr) *outKey = e->key;
  if (outValue != nullptr) *outValue = e->value;
}

void *Hashtable_remove(Hashtable *table, const void *key, int freeKey, int freeValue) {
  if (table == nullptr) return nullptr;
  Hashtable_Entry *prev;
  Hashtable_Entry *e = find(table, key, table->hash(key), &prev);
  if (e == nullptr) return nullptr;
  unlink(table, e, prev);
  void *value = e->value;
  if (freeKey) table->keyFree(e->key);
  if (freeValue) {
    table->valueFree(value);
    value = nullptr;
  }
  Pal_Mem_free(e);
  return value;
}

void Hashtable_remove2(Hashtable *table, const void *key, void **outKey, void **outValue) {
  if (outKey != nullptr) *outKey = nullptr;
  if (outValue != nullptr) *outValue = nullptr;
  if (table == nullptr) return;
  Hashtable_Entry *prev;
  Hashtable_Entry *e = find(table, key, table->hash(key), &prev);
  if (e == nullptr) return;
  unlink(table, e, prev);
  if (outKey != nullptr) *outKey = e->key;
  if (outValue != nullptr) *outValue = e->value;
  Pal_Mem_free(e);
}

int Hashtable_remove3(Hashtable *table, const void *key, const void *value, int freeKey, int freeValue) {
  if (table == nullptr) return 0;
  uint32_t h = table->hash(key);
  Hashtable_Entry *p = nullptr;
  for (Hashtable_Entry *e = table->buckets[h % table->bucketCount]; e != nullptr; p = e, e = e->next) {
    if (e->value == value && e->hash == h && table->equal(key, e->key)) {
      unlink(table, e, p);
      if (freeKey) table->keyFree(e->key);
      if (freeValue) table->valueFree(e->value);
      Pal_Mem_free(e);
      return 1;
    }
  }
  return 0;
}

int Hashtable_count(const Hashtable *table) { return table == nullptr ? 0 : table->count; }

void Hashtable_changeFreeFuncs(Hashtable *table, Hashtable_FreeFn keyFree, Hashtable_FreeFn valueFree) {
  if (table == nullptr) return;
  if (keyFree != nullptr) table->keyFree = keyFree;
  if (valueFree != nullptr) table->valueFree = valueFree;
}

void Hashtable_destroy(Hashtable *table, int freeKeys, int freeValues) {
  if (table == nullptr) return;
  for (uint32_t b = 0; b < table->bucketCount; b++) {
    Hashtable_Entry *e = table->buckets[b];
    while (e != nullptr) {
      Hashtable_Entry *next = e->next;
      if (freeKeys) table->keyFree(e->key);
      if (freeValues) table->valueFree(e->value);
      Pal_Mem_free(e);
      e = next;
    }
  }
  Pal_Mem_free(table->buckets);
  Pal_Mem_free(table);
}

int Hashtable_iteratorInitialise(Hashtable *table, const void *filter, Hashtable_Iterator *it) {
  if (it == nullptr) return 0;
  it->table = table;
  it->current = nullptr;
  it->previous = nullptr;
  it->filter = filter;
  it->filterHash = 0;
  it->bucket = -1;
  if (table == nullptr || table->count == 0) return 0;
  if (filter == nullptr) return moveFrom(it, nullptr, nullptr);
  it->filterHash = table->hash(filter);
  it->bucket = (int32_t)(it->filterHash % table->bucketCount);
  return moveFrom(it, nullptr, table->buckets[it->bucket]);
}

void *Hashtable_iteratorKey(const Hashtable_Iterator *it) {
  return it != nullptr && it->current != nullptr ? it->current->key : nullptr;
}

void *Hashtable_iteratorValue(const Hashtable_Iterator *it) {
  return it != nullptr && it->current != nullptr ? it->current->value : nullptr;
}

int Hashtable_iteratorAdvance(Hashtable_Iterator *it) {
  if (it == nullptr || it->current == nullptr) return 0;
  return moveFrom(it, it->current, it->current->next);
}

int Hashtable_iteratorRemove(Hashtable_Iterator *it, int freeKey, int freeValue) {
  if (it == nullptr || it->current == nullptr) return 0;
  Hashtable *t = it->table;
  Hashtable_Entry *e = it->current;
  Hashtable_Entry *prev = it->previous;
  unlink(t, e, prev);
  int r = moveFrom(it, prev, e->next);
  if (freeKey) t->keyFree(e->key);
  if (freeValue) t->valueFree(e->value);
  Pal_Mem_free(e);
  return r;
}

uint32_t Hashtable_djbHash(const void *bytes, int n) {
  const unsigned char *p = (const unsigned char *)bytes;
  uint32_t h = 5381;
  for (int i = 0; i < n; i++) h = h * 33 + p[i];
  return h;
}

uint32_t Hashtable_hashString(const void *key) {
  const unsigned char *p = (const unsigned char *)key;
  uint32_t h = 5381;
  if (p != nullptr)
    for (; *p != 0; p++) h = h * 33 + *p;
  return h;
}

int Hashtable_compareString(const void *a, const void *b) {
  if (a == nullptr || b == nullptr) return a == b;
  return Pal_strcmp((const char *)a, (const char *)b) == 0;
}

uint32_t Hashtable_hashUnicode(const void *key) {
  const uint16_t *s = (const uint16_t *)key;
  uint32_t h = 5381;
  if (s != nullptr)
    for (; *s != 0; s++) {
      h = h * 33 + (*s & 0xFF);
      h = h * 33 + (*s >> 8);
    }
  return h;
}

int Hashtable_compareUnicode(const void *a, const void *b) {
  return ustrcmp((const uint16_t *)a, (const uint16_t *)b) == 0;
}

uint32_t Hashtable_hashInt(const void *key) {
  uint32_t v = (uint32_t)(uintptr_t)key;
  uint32_t h = 5381;
  for (int i = 0; i < 4; i++) h = h * 33 + ((v >> (8 * i)) & 0xFF);
  return h;
}

int Hashtable_compareInt(const void *a, const void *b) {
  return (uint32_t)(uintptr_t)a == (uint32_t)(uintptr_t)b;
}
