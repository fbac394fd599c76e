#include "libraries/strings/containers/dictionary.h"


#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"

namespace {

uint32_t hashBox(const void *key) { return (uint32_t) * (const int32_t *)key; }
int equalBoxes(const void *a, const void *b) { return *(const int32_t *)a == *(const int32_t *)b; }

// A collection of the keys (keys nonzero) or the values.
int collect(Dictionary *dictionary, Collection **out, int keys) {
  if (out == nullptr) return 16;
  *out = nullptr;
  if (dictionary == nullptr) return 16;
  Collection *c = Collection_create(nullptr);
  if (c == nullptr) return Error_OutOfMemory;
  Hashtable_Iterator it;
  for (int r = Hashtable_iteratorInitialise(dictionary->table, nullptr, &it); r;
       r = Hashtable_iteratorAdvance(&it)) {
    if (Collection_add(c, keys ? Hashtable_iteratorKey(&it) : Hashtable_iteratorValue(&it)) != 0) {
      Collection_destroy(c);
      return 1;
    }
  }
  *out = c;
  return 0;
}

} // namespace

Dictionary *DictionaryInt_create(Hashtable_FreeFn valueFree) {
  Dictionary *d = (Dictionary *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return nullptr;
  d->table = Hashtable_create(1, hashBox, equalBoxes);
  if (d->table == nullptr) {
    Pal_Mem_free(d);
    return nullptr;
  }
  if (valueFree != nullptr) {
    Hashtable_changeFreeFuncs(d->table, nullptr, valueFree);
    d->ownsValues = 1;
  }
  return d;
}

int DictionaryInt_add(Dictionary *dictionary, int32_t key, void *value) {
  if (dictionary == nullptr) return 16;
  int32_t *box = (int32_t *)Pal_Mem_malloc(sizeof *box);
  if (box == nullptr) return Error_OutOfMemory;
  *box = key;
  if (!Hashtable_insert(dictionary->table, box, value)) {
    Pal_Mem_free(box);
    return Error_OutOfMemory;
  }
  return 0;
}

void *DictionaryInt_get(const Dictionary *dictionary, int32_t key) {
  if (dictionary == nullptr) return nullptr;
  return Hashtable_search(dictionary->table, &key);
}

int DictionaryInt_remove(Dictionary *dictionary, int32_t key) {
  if (dictionary == nullptr) return 16;
  Hashtable_remove(dictionary->table, &key, 1, dictionary->ownsValues);
  return 0;
}

int Dictionary_getCount(const Dictionary *dictionary) {
  return dictionary == nullptr ? 0 : Hashtable_count(dictionary->table);
}
int DictionaryInt_getCount(const Dictionary *dictionary) { return Dictionary_getCount(dictionary); }

void Dictionary_release(Dictionary *dictionary) {
  if (dictionary == nullptr) return;
  Hashtable_destroy(dictionary->table, 1, dictionary->ownsValues);
  Pal_Mem_free(dictionary);
}
void DictionaryInt_release(Dictionary *dictionary) { Dictionary_release(dictionary); }

int Dictionary_clear(Dictionary *dictionary, void *) {
  if (dictionary == nullptr) return 16;
  Hashtable_Iterator it;
  for (int r = Hashtable_iteratorInitialise(dictionary->table, nullptr, &it); r;)
    r = Hashtable_iteratorRemove(&it, 1, dictionary->ownsValues);
  return 0;
}
int DictionaryInt_clear(Dictionary *dictionary, void *unused) { return Dictionary_clear(dictionary, unused); }

int Dictionary_getValues(Dictionary *dictionary, Collection **out) { return collect(dictionary, out, 0); }
int DictionaryInt_getValues(Dictionary *dictionary, Collection **out) { return collect(dictionary, out, 0); }
int Dictionary_getKeys(Dictionary *dictionary, Collection **out) { return collect(dictionary, out, 1); }
int DictionaryInt_getKeys(Dictionary *dictionary, Collection **out) { return collect(dictionary, out, 1); }
