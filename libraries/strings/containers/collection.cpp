/*
 * Keeps an ordered sequence of caller pointers in a linked list and reaches them by position, by
 * identity or through a comparator. Operations by index go through itemAt, which remembers the
 * last item reached so that an ascending walk needn't restart at the head. Operations that shift
 * or remove items call forgetCursor, since a remembered index would then name the wrong item. A
 * synchronised collection holds its mutex through each list operation; otherwise readers may
 * overlap, but a change needs the caller to keep others out.
 */
#include "libraries/strings/containers/collection.h"

#include <stdint.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/list.h"

struct Collection {
  Kelda_Context *ctx;
  List *list;
  Collection_CompareFn compare; // null until Collection_setSorting
  int descending;
  int synchronised;
  Pal_Thread_Mutex mutex; // initialised only when synchronised
  // The item last reached by its index, so that a walk by index goes on
  // from there: written by readers under a sequence count (odd while
  // written; readers of an unsynchronised collection may run side by
  // side), cleared by every change that moves items.
  uint32_t cursorSeq;
  // Meaningful only while cursor is non-null; forgetCursor leaves the old number here.
  int32_t cursorIndex;
  List_Item *cursor;
};

namespace {

// Does nothing for an unsynchronised collection, so callers can bracket their work the same way in
// both modes.
inline void lock(Collection *c) {
  if (c->synchronised) Pal_Thread_doMutexLock(&c->mutex);
}
inline void unlock(Collection *c) {
  if (c->synchronised) Pal_Thread_doMutexUnlock(&c->mutex);
}

// The item holding the first occurrence of pointer, and its index.
List_Item *findItem(const Collection *c, const void *pointer, int *index) {
  int i = 0;
  for (List_Item *it = List_getNext(c->list, nullptr); it != nullptr; it = List_getNext(c->list, it), i++) {
    if (List_getData(it) == pointer) {
      if (index != nullptr) *index = i;
      return it;
    }
  }
  if (index != nullptr) *index = -1;
  return nullptr;
}

// The item at index: from the cursor when it lies at or before index, else
// from the head; the cursor then holds the item found.
List_Item *itemAt(Collection *c, int index) {
  if (index < 0 || index >= List_getSize(c->list)) return nullptr;
  uint32_t seq = __atomic_load_n(&c->cursorSeq, __ATOMIC_ACQUIRE);
  List_Item *it = nullptr;
  int at = 0;
  if ((seq & 1) == 0) {
    List_Item *kept = __atomic_load_n(&c->cursor, __ATOMIC_RELAXED);
    int32_t keptIndex = __atomic_load_n(&c->cursorIndex, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    // The item and its index are a pair only if no writer came between the two loads. An unchanged
    // sequence proves that; the fence above keeps the loads from drifting past this check. On a
    // mismatch the walk starts at the head, which is slower but gives the same item.
    if (__atomic_load_n(&c->cursorSeq, __ATOMIC_RELAXED) == seq && kept != nullptr && keptIndex <= index) {
      it = kept;
      at = keptIndex;
    }
  }
  if (it == nullptr) it = List_getNext(c->list, nullptr);
  for (; it != nullptr && at < index; at++) it = List_getNext(c->list, it);
  // The exchange makes the sequence odd and admits one writer. A reader that loses the race, or
  // that saw an odd value at the start, skips the update and still returns its item: the cursor is
  // a shortcut, not part of the result.
  if (it != nullptr && (seq & 1) == 0 &&
      __atomic_compare_exchange_n(&c->cursorSeq, &seq, seq + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    __atomic_store_n(&c->cursor, it, __ATOMIC_RELAXED);
    __atomic_store_n(&c->cursorIndex, index, __ATOMIC_RELAXED);
    __atomic_store_n(&c->cursorSeq, seq + 2, __ATOMIC_RELEASE);
  }
  return it;
}

// Items moved or removed: the cursor no longer holds. Called by the one
// who changes the collection, with no reader beside it.
void forgetCursor(Collection *c) {
  __atomic_store_n(&c->cursor, nullptr, __ATOMIC_RELAXED);
  // Adding 2 keeps the sequence even, so the cursor stays writable, yet changes it, so a snapshot
  // taken earlier no longer matches.
  __atomic_add_fetch(&c->cursorSeq, 2, __ATOMIC_RELEASE);
}

// The zeroed record starts with no comparator, no cursor and an even sequence. A failure undoes
// the steps already taken and returns null.
Collection *make(Kelda_Context *ctx, int synchronised) {
  Collection *c = (Collection *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return nullptr;
  c->ctx = ctx;
  if (List_create(&c->list, nullptr, 1, 5) != 0) {
    Pal_Mem_free(c);
    return nullptr;
  }
  if (synchronised) {
    if (Pal_Thread_mutexInit(ctx, &c->mutex) != 0) {
      List_destroy(&c->list);
      Pal_Mem_free(c);
      return nullptr;
    }
    // Set only once the mutex exists, because lock, unlock and destroy go by this flag.
    c->synchronised = 1;
  }
  return c;
}

} // namespace

Collection *Collection_create(Kelda_Context *ctx) { return make(ctx, 0); }

Collection *Collection_createSynched(Kelda_Context *ctx) { return make(ctx, 1); }

void Collection_destroy(Collection *collection) {
  if (collection == nullptr) return;
  lock(collection);
  forgetCursor(collection);
  List_destroy(&collection->list);
  unlock(collection);
  // The mutex is released before it is destroyed, and the record that contains it is freed last.
  if (collection->synchronised) Pal_Thread_doMutexDestroy(&collection->mutex);
  Pal_Mem_free(collection);
}

int Collection_getCount(Collection *collection) {
  if (collection == nullptr) return 0;
  lock(collection);
  int n = List_getSize(collection->list);
  unlock(collection);
  return n;
}

// Null means an index out of range or a stored null pointer; compare the index with the count to
// tell them apart.
void *Collection_get(Collection *collection, int index) {
  if (collection == nullptr) return nullptr;
  lock(collection);
  List_Item *it = itemAt(collection, index);
  void *item = it != nullptr ? List_getData(it) : nullptr;
  unlock(collection);
  return item;
}

int Collection_getIndex(Collection *collection, const void *item) {
  if (collection == nullptr) return -1;
  lock(collection);
  int index;
  findItem(collection, item, &index);
  unlock(collection);
  return index;
}

int Collection_contains(Collection *collection, const void *item) {
  return Collection_getIndex(collection, item) >= 0;
}

int Collection_add(Collection *collection, void *item) {
  if (collection == nullptr) return 16;
  lock(collection);
  // Appending at the tail shifts no existing index, so the cursor stays valid.
  List_Item *it = List_add(collection->list, item, nullptr, List_Placement_Tail);
  unlock(collection);
  return it != nullptr ? 0 : 1;
}

int Collection_insertByIndex(Collection *collection, int index, void *item) {
  if (collection == nullptr) return 16;
  lock(collection);
  int r;
  int count = List_getSize(collection->list);
  if (index < 0 || index > count) {
    r = 8;
  } else {
    List_Item *it = index == count
                        ? List_add(collection->list, item, nullptr, List_Placement_Tail)
                        : List_add(collection->list, item, itemAt(collection, index), List_Placement_Before);
    // This must follow the insertion: itemAt has just set the cursor to the item at index, which
    // the new item pushes to index + 1. Inserting at 2 would otherwise leave the cursor claiming
    // that old item 2 is still at 2.
    if (index < count) forgetCursor(collection);
    r = it != nullptr ? 0 : 1;
  }
  unlock(collection);
  return r;
}

int Collection_insert(Collection *collection, void *item, const void *existing, int before) {
  if (collection == nullptr) return 16;
  lock(collection);
  int r;
  // A repeated existing pointer means its first occurrence. When it is absent, nothing is inserted
  // and the result is 8.
  List_Item *ref = findItem(collection, existing, nullptr);
  if (ref == nullptr) {
    r = 8;
  } else {
    forgetCursor(collection);
    List_Item *it =
        List_add(collection->list, item, ref, before ? List_Placement_Before : List_Placement_After);
    r = it != nullptr ? 0 : 1;
  }
  unlock(collection);
  return r;
}

int Collection_set(Collection *collection, int index, void *item) {
  if (collection == nullptr) return 0;
  lock(collection);
  List_Item *it = itemAt(collection, index);
  // Just the data changes; the list item keeps its place, so the cursor remains right.
  if (it != nullptr) List_overwriteData(it, item);
  unlock(collection);
  return it != nullptr;
}

// The result is 1 for any non-null collection, even when the index is out of range and nothing is
// replaced; *old is then null.
int Collection_replace(Collection *collection, int index, void *item, void **old) {
  if (old != nullptr) *old = nullptr;
  if (collection == nullptr) return 0;
  lock(collection);
  List_Item *it = itemAt(collection, index);
  if (it != nullptr) {
    if (old != nullptr) *old = List_getData(it);
    List_overwriteData(it, item);
  }
  unlock(collection);
  return 1;
}

int Collection_swapByIndex(Collection *collection, int a, int b) {
  if (collection == nullptr) return 0;
  lock(collection);
  // The lower index is looked up first so that the second walk can go on from the cursor: swapping
  // 9 and 4 walks to 4, then five steps further. An index out of range leaves both items untouched
  // and gives 0.
  List_Item *x = itemAt(collection, a < b ? a : b);
  List_Item *y = itemAt(collection, a < b ? b : a);
  if (b < a) {
    List_Item *t = x;
    x = y;
    y = t;
  }
  if (x != nullptr && y != nullptr) {
    void *t = List_getData(x);
    List_overwriteData(x, List_getData(y));
    List_overwriteData(y, t);
  }
  unlock(collection);
  return x != nullptr && y != nullptr;
}

int Collection_remove(Collection *collection, const void *item) {
  if (collection == nullptr) return 0;
  lock(collection);
  List_Item *it = findItem(collection, item, nullptr);
  int found = it != nullptr;
  if (found) forgetCursor(collection);
  if (found) (void)kelda_List_remove(collection->list, &it); // an item of the list: cannot fail
  unlock(collection);
  return found;
}

void *Collection_removeByIndex(Collection *collection, int index) {
  if (collection == nullptr) return nullptr;
  lock(collection);
  void *item = nullptr;
  List_Item *it = itemAt(collection, index);
  if (it != nullptr) {
    // The pointer is read while the item still belongs to the list.
    item = List_getData(it);
    forgetCursor(collection);
    (void)kelda_List_remove(collection->list, &it); // an item of the list: cannot fail
  }
  unlock(collection);
  return item;
}

void Collection_clear(Collection *collection) {
  if (collection == nullptr) return;
  lock(collection);
  forgetCursor(collection);
  // Each round starts again at the head, since a removed item can't lead to its successor.
  for (List_Item *it = List_getNext(collection->list, nullptr); it != nullptr;
       it = List_getNext(collection->list, nullptr))
    (void)kelda_List_remove(collection->list, &it); // an item of the list: cannot fail
  unlock(collection);
}

// Stores the comparator and direction for later sorts and sorted adds, without reordering what is
// already there. An order of 1 is ascending, -1 descending.
int Collection_setSorting(Collection *collection, Collection_CompareFn compare, int order) {
  if (collection == nullptr || compare == nullptr) return 16;
  if (order != -1 && order != 1) return 8;
  lock(collection);
  collection->compare = compare;
  collection->descending = order == -1;
  unlock(collection);
  return 0;
}

int Collection_sort(Collection *collection) {
  if (collection == nullptr) return 16;
  lock(collection);
  // 16 also covers a collection with no comparator set and a sort that fails.
  int r = 16;
  forgetCursor(collection);
  if (collection->list != nullptr && collection->compare != nullptr &&
      List_sort(collection->list, collection->compare, collection->descending) == 0)
    r = 0;
  unlock(collection);
  return r;
}

// Returns the count after the addition, or 0 without adding when no comparator is set. The cursor
// is dropped because the new item may land before it.
int Collection_addSorted(Collection *collection, void *item) {
  if (collection == nullptr) return 0;
  lock(collection);
  int count = 0;
  if (collection->compare != nullptr) {
    forgetCursor(collection);
    List_addOrdered(collection->list, item, collection->compare, collection->descending);
    count = List_getSize(collection->list);
  }
  unlock(collection);
  return count;
}

int Collection_foreach(Collection *collection, Collection_ForeachFn fn, void *data) {
  if (collection == nullptr) return 0;
  if (fn == nullptr) return 1;
  lock(collection);
  for (List_Item *it = List_getNext(collection->list, nullptr); it != nullptr;
       it = List_getNext(collection->list, it))
    if (fn(List_getData(it), data) == 0) break;
  unlock(collection);
  return 1;
}

Kelda_Context *Collection_getContext(Collection *collection) {
  // Read without the lock, as the context is set once at creation.
  return collection != nullptr ? collection->ctx : nullptr;
}
