/*
 * Implements two growable, reference-counted arrays, one of pointers and one of fixed-size
 * elements stored inline. Small overloads hide the difference in element size and destruction, so
 * that growth, release, splicing, searching and sorting are written once as templates. A list owns
 * its elements: removing, replacing or finally releasing them calls its destroy function, while
 * popping or splicing them out hands them to the caller. The sorted calls need a list already
 * ordered by the same compare function, and appending, reversing or splicing doesn't maintain that
 * order. Element addresses point into the storage and last only until it grows or shifts.
 */
#include "libraries/strings/containers/arraylist.h"

#include <limits.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"

namespace {

// Uniform access to the two kinds of list for the shared algorithms.
inline size_t elementSize(const ArrayListPtr *) { return sizeof(void *); }
inline size_t elementSize(const ArrayListStruct *l) { return (size_t)l->elementSize; }
inline unsigned char *bytes(const ArrayListPtr *l) { return (unsigned char *)l->storage; }
inline unsigned char *bytes(const ArrayListStruct *l) { return l->storage; }
inline void setBytes(ArrayListPtr *l, unsigned char *p) { l->storage = (void **)p; }
inline void setBytes(ArrayListStruct *l, unsigned char *p) { l->storage = p; }
// Gives the address of the slot, not the pointer in it. Compare and match functions of a pointer
// list therefore receive a pointer to the stored pointer as their second argument.
inline unsigned char *at(const ArrayListPtr *l, int i) { return bytes(l) + (size_t)i * sizeof(void *); }
inline unsigned char *at(const ArrayListStruct *l, int i) {
  return l->storage + (size_t)i * (size_t)l->elementSize;
}

// Gives up the element at index i.
inline void destroyAt(ArrayListPtr *l, int i) { l->destroy(l->storage[i]); }
// Inline elements are destroyed by address and may have no destroy function. A pointer list passes
// the stored pointer itself and always has one, since its create call refuses null.
inline void destroyAt(ArrayListStruct *l, int i) {
  if (l->destroy != nullptr) l->destroy(at(l, i));
}

// Reallocates the storage to newCapacity elements, zero-filling the new
// part. 1 when the size overflows or memory fails (nothing changed).
template <typename L> int resize(L *l, int64_t newCapacity) {
  // A list never shrinks: a smaller or equal capacity counts as success with nothing to do.
  if (newCapacity <= l->capacity) return 0;
  size_t es = elementSize(l);
  if (newCapacity > INT_MAX || (uint64_t)newCapacity > SIZE_MAX / es) return 1;
  unsigned char *p = (unsigned char *)Pal_Mem_realloc(bytes(l), (size_t)newCapacity * es);
  if (p == nullptr) return Error_OutOfMemory;
  // Just the added part is cleared; the elements before it were carried over by the reallocation.
  memset(p + (size_t)l->capacity * es, 0, (size_t)(newCapacity - l->capacity) * es);
  setBytes(l, p);
  l->capacity = (int32_t)newCapacity;
  return 0;
}

// The capacity one growth gives: half the capacity more, the caller's step
// at least, so that filling a list with n items copies O(n) of them.
template <typename L> int64_t grownCapacity(const L *l) {
  // With a step of 10, capacity 100 grows to 150 but capacity 10 grows to 20. The 64-bit sum can't
  // overflow, and resize rejects results above INT_MAX.
  int64_t half = l->capacity / 2;
  return (int64_t)l->capacity + (half > l->growthStep ? half : l->growthStep);
}

// Growth of ArrayListPtr (and ArrayListStruct_addSorted): max(n, one growth).
template <typename L> int ensureAtLeast(L *l, int64_t n) {
  if (l->capacity >= n) return 0;
  // With capacity 16 and step 4 one growth gives 24, so a need of 17 yields 24 and a need of 40
  // yields exactly 40.
  int64_t grown = grownCapacity(l);
  return resize(l, n > grown ? n : grown);
}

// Growth of an ArrayListStruct splice: one growth when that reaches n,
// otherwise n + step.
int ensureSpliceStruct(ArrayListStruct *l, int64_t n) {
  if (l->capacity >= n) return 0;
  int64_t grown = grownCapacity(l);
  // For a need of 40 at capacity 16 and step 4 this gives 44, leaving one step of spare room where
  // ensureAtLeast would leave none.
  return resize(l, grown >= n ? grown : n + l->growthStep);
}

inline int ensureSplice(ArrayListPtr *l, int64_t n) { return ensureAtLeast(l, n); }
inline int ensureSplice(ArrayListStruct *l, int64_t n) { return ensureSpliceStruct(l, n); }

// A new list of the same kind for the removed range.
int makeLike(const ArrayListPtr *l, int capacity, ArrayListPtr **out) {
  // The new list gets the same destroy function, because it becomes the owner of the elements
  // moved into it.
  return ArrayListPtr_create(capacity, l->growthStep, l->destroy, out);
}
int makeLike(const ArrayListStruct *l, int capacity, ArrayListStruct **out) {
  return ArrayListStruct_create(capacity, l->growthStep, l->elementSize, l->destroy, out);
}

inline bool sameShape(const ArrayListPtr *, const ArrayListPtr *) { return true; }
// Splicing copies raw bytes with one element size, so the sizes must agree. The destroy functions
// aren't compared: inserted elements are later destroyed by the receiving list's function.
inline bool sameShape(const ArrayListStruct *a, const ArrayListStruct *b) {
  return a->elementSize == b->elementSize;
}

template <typename L> void release(L **handle) {
  if (handle == nullptr || *handle == nullptr) return;
  L *l = *handle;
  int before = l->referenceCount--;
  // While other references remain, the caller's handle is left as it is. It is set to null only
  // when the last reference goes and the list is really freed.
  if (before > 1) return;
  for (int i = 0; i < l->count; i++) destroyAt(l, i);
  Pal_Mem_free(bytes(l));
  Pal_Mem_free(l);
  *handle = nullptr;
}

template <typename L> int splice(L *l, int first, int last, L *insert, L **removed) {
  if (removed != nullptr) *removed = nullptr;
  // Both bounds are inclusive, and last = first - 1 removes nothing, which makes a plain insertion
  // before first; on an empty list that is 0 and -1. A list can't be inserted into itself, as its
  // own storage shifts and its count is cleared below.
  if (l == nullptr || first < 0 || last >= l->count || first > l->count || insert == l) return 8;
  if (insert != nullptr && !sameShape(l, insert)) return 8;
  int n = last - first + 1;
  if (n < 0) n = 0;
  size_t es = elementSize(l);

  L *out = nullptr;
  // Asking for n + 1 elements keeps the capacity positive even when nothing is removed.
  if (removed != nullptr && makeLike(l, n + 1, &out) != 0) return Error_OutOfMemory;
  // Everything that can fail happens before the first element moves, so an error leaves both lists
  // as they were.
  if (insert != nullptr && ensureSplice(l, (int64_t)l->count - n + insert->count) != 0) {
    release(&out); // still empty: destroys nothing
    return Error_OutOfMemory;
  }

  if (n > 0) {
    if (out != nullptr) {
      // The bytes move to the new list together with their ownership, so destroy isn't called.
      // Only without a receiving list are the elements destroyed.
      memcpy(bytes(out), at(l, first), (size_t)n * es);
      out->count = n;
    } else {
      for (int i = first; i <= last; i++) destroyAt(l, i);
    }
    memmove(at(l, first), at(l, first + n), (size_t)(l->count - first - n) * es);
    l->count -= n;
  }
  if (insert != nullptr && insert->count > 0) {
    int k = insert->count;
    // Opens a gap of k elements, with memmove because source and target overlap. Replacing b and c
    // in a b c d by x y z first leaves a d, then moves d from index 1 to 4 and ends as a x y z d.
    memmove(at(l, first + k), at(l, first), (size_t)(l->count - first) * es);
    memcpy(at(l, first), bytes(insert), (size_t)k * es);
    l->count += k;
    // The inserted elements now belong to l. Emptying the source prevents a second destruction,
    // but the source list itself still has to be released by the caller.
    insert->count = 0;
  }
  if (removed != nullptr) *removed = out;
  return 0;
}

// Removes one element, destroying it.
template <typename L> void removeAt(L *l, int i) {
  // Destruction must come before the move, which overwrites the slot.
  destroyAt(l, i);
  size_t es = elementSize(l);
  memmove(at(l, i), at(l, i + 1), (size_t)(l->count - i - 1) * es);
  l->count--;
}

// The sorted-mode search. Returns 1 with *index at the match, or 0 with
// *index at the insertion point that keeps the order.
template <typename L> int probe(const L *l, ArrayList_CompareFn compare, const void *key, int *index) {
  // mid equals (lo + hi + 1) / 2 on every turn, so when the range is empty and hi is lo - 1 it
  // equals lo, the insertion point. Searching 10 20 30 for 25 compares 20, then 30, and ends with
  // index 2. An empty list gives 0.
  int lo = 0, hi = l->count - 1, mid = l->count / 2;
  while (hi >= lo) {
    int c = compare(key, at(l, mid));
    if (c == 0) {
      *index = mid;
      return 1;
    }
    if (c < 0) {
      hi = mid - 1;
      mid = (lo + mid) / 2;
    } else {
      lo = mid + 1;
      mid = (hi + mid + 2) / 2;
    }
  }
  *index = mid;
  return 0;
}

template <typename L> void sortList(L *l, ArrayList_CompareFn compare) {
  // Sorting with the same compare function is what prepares an unordered list for the calls that
  // use a binary search.
  if (l == nullptr || compare == nullptr || l->count < 2) return;
  Pal_qsort(bytes(l), (size_t)l->count, elementSize(l), compare);
}

} // namespace

// --- ArrayListPtr -----------------------------------------------------------

int ArrayListPtr_create(int initialCapacity, int growthStep, ArrayList_DestroyFn destroy,
                        ArrayListPtr **out) {
  if (out == nullptr) return 8;
  *out = nullptr;
  // The growth step must be positive because half of a capacity of 0 or 1 is 0, and such a list
  // could not grow otherwise.
  if (initialCapacity < 0 || destroy == nullptr || growthStep <= 0) return 8;
  ArrayListPtr *l = (ArrayListPtr *)Pal_Mem_calloc(1, sizeof *l);
  if (l == nullptr) return Error_OutOfMemory;
  l->referenceCount = 1;
  l->growthStep = growthStep;
  l->destroy = destroy;
  // An initial capacity of 0 allocates no storage; the first insertion does.
  if (resize(l, initialCapacity) != 0) {
    Pal_Mem_free(l);
    return Error_OutOfMemory;
  }
  *out = l;
  return 0;
}

ArrayListPtr *ArrayListPtr_addReference(ArrayListPtr *list) {
  // Each reference taken here has to be given back by its own ArrayListPtr_destroy call.
  if (list != nullptr) list->referenceCount++;
  return list;
}

void ArrayListPtr_destroy(ArrayListPtr **handle) { release(handle); }

int ArrayListPtr_size(const ArrayListPtr *list) { return list == nullptr ? 0 : list->count; }

void ArrayListPtr_get(const ArrayListPtr *list, int index, void **out) {
  if (list == nullptr || out == nullptr) return;
  *out = index >= 0 && index < list->count ? list->storage[index] : nullptr;
}

int ArrayListPtr_add(ArrayListPtr *list, void *pointer) {
  if (list == nullptr) return 8;
  // On failure the pointer isn't stored and stays the caller's to free.
  if (ensureAtLeast(list, (int64_t)list->count + 1) != 0) return Error_OutOfMemory;
  list->storage[list->count++] = pointer;
  return 0;
}

int ArrayListPtr_reserve(ArrayListPtr *list, int count) {
  if (list == nullptr || count < 0) return 8;
  // count is the number of further elements to make room for, not a total capacity.
  return ensureAtLeast(list, (int64_t)list->count + count) != 0 ? Error_OutOfMemory : 0;
}

void ArrayListPtr_pop(ArrayListPtr *list, void **out) {
  if (out == nullptr) return;
  *out = nullptr;
  // The popped pointer passes to the caller without a call to destroy. A null result can mean an
  // empty list or a stored null.
  if (list == nullptr || list->count == 0) return;
  *out = list->storage[--list->count];
}

int ArrayListPtr_reverse(ArrayListPtr *list) {
  if (list == nullptr) return 8;
  for (int i = 0, j = list->count - 1; i < j; i++, j--) {
    void *t = list->storage[i];
    list->storage[i] = list->storage[j];
    list->storage[j] = t;
  }
  return 0;
}

void ArrayListPtr_find(const ArrayListPtr *list, ArrayList_MatchFn match, const void *key, void **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || match == nullptr || key == nullptr || out == nullptr) return;
  for (int i = 0; i < list->count; i++) {
    // A match function reports a hit with 0, like a comparison. The scan is linear, so the list
    // needs no order.
    if (match(key, &list->storage[i]) == 0) {
      *out = list->storage[i];
      return;
    }
  }
}

void ArrayListPtr_findSorted(const ArrayListPtr *list, ArrayList_CompareFn compare, const void *key,
                             void **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || compare == nullptr || key == nullptr || out == nullptr) return;
  int index;
  if (probe(list, compare, key, &index)) *out = list->storage[index];
}

int ArrayListPtr_addSorted(ArrayListPtr *list, ArrayList_CompareFn compare, void *pointer) {
  if (list == nullptr || compare == nullptr || pointer == nullptr) return 8;
  int index;
  // The address of pointer is passed so that the key has the same form as the slots. An equal
  // element is destroyed and replaced in place, so repeated insertion doesn't create duplicates
  // and the count stays the same.
  if (probe(list, compare, &pointer, &index)) {
    list->destroy(list->storage[index]);
    list->storage[index] = pointer;
    return 0;
  }
  if (ensureAtLeast(list, (int64_t)list->count + 1) != 0) return 1;
  // index is a position and not an address, so it remains valid after the growth above. Inserting
  // at the end moves zero bytes.
  memmove(&list->storage[index + 1], &list->storage[index],
          (size_t)(list->count - index) * sizeof(void *));
  list->storage[index] = pointer;
  list->count++;
  return 0;
}

void ArrayListPtr_remove(ArrayListPtr *list, ArrayList_CompareFn compare, const void *key) {
  if (list == nullptr || compare == nullptr) return;
  int index;
  // The element is found by binary search, so on an unsorted list it may be missed.
  // ArrayListStruct_remove scans instead.
  if (probe(list, compare, key, &index)) removeAt(list, index);
}

int ArrayListPtr_splice(ArrayListPtr *list, int first, int last, ArrayListPtr *insert,
                        ArrayListPtr **removed) {
  return splice(list, first, last, insert, removed);
}

int ArrayListPtr_enumerate(ArrayListPtr *list, ArrayListPtr_EnumerateFn fn, void *data) {
  if (list == nullptr || fn == nullptr) return 0;
  int i = 0;
  // The count is read again on each turn, since the callback or a removal may change it.
  while (i < list->count) {
    int r = fn(list->storage[i], data);
    switch (r) {
    case 1:
      return 1;
    case -1:
      return 0;
    case -2:
      // The index is checked again because the callback may itself have shortened the list.
      if (i < list->count) removeAt(list, i);
      return 0;
    case -3:
      // i isn't advanced, because the next element slides into this slot: removing b from a b c at
      // index 1 makes c the next one visited.
      if (i < list->count) removeAt(list, i);
      break;
    default:
      i++;
      break;
    }
  }
  return 0;
}

void ArrayListPtr_sort(ArrayListPtr *list, ArrayList_CompareFn compare) { sortList(list, compare); }

// --- ArrayListStruct --------------------------------------------------------

int ArrayListStruct_create(int initialCapacity, int growthStep, int elementSize,
                           ArrayList_DestroyFn destroy, ArrayListStruct **out) {
  if (out == nullptr) return 8;
  *out = nullptr;
  // A null destroy is allowed here, unlike for a pointer list; the elements then simply vanish
  // when removed.
  if (initialCapacity < 0 || growthStep <= 0 || elementSize <= 0) return 8;
  ArrayListStruct *l = (ArrayListStruct *)Pal_Mem_calloc(1, sizeof *l);
  if (l == nullptr) return Error_OutOfMemory;
  l->referenceCount = 1;
  l->growthStep = growthStep;
  l->elementSize = elementSize;
  l->destroy = destroy;
  if (resize(l, initialCapacity) != 0) {
    Pal_Mem_free(l);
    return Error_OutOfMemory;
  }
  *out = l;
  return 0;
}

void ArrayListStruct_addReference(ArrayListStruct *list) {
  if (list != nullptr) list->referenceCount++;
}

void ArrayListStruct_destroy(ArrayListStruct **handle) { release(handle); }

int ArrayListStruct_size(const ArrayListStruct *list) { return list == nullptr ? 0 : list->count; }

void ArrayListStruct_getPtr(const ArrayListStruct *list, int index, void **out) {
  if (out == nullptr) return;
  *out = list != nullptr && index >= 0 && index < list->count ? at(list, index) : nullptr;
}

int ArrayListStruct_allocate(ArrayListStruct *list, void **out) {
  if (list == nullptr || out == nullptr) return 8;
  *out = nullptr;
  // Growth may move the storage, so element addresses handed out earlier must not be used after
  // this call. A new slot is zero on its first use, but one freed by a pop or removal still holds
  // old bytes, so the caller should fill it completely.
  if (list->count == list->capacity &&
      resize(list, grownCapacity(list)) != 0)
    return Error_OutOfMemory;
  *out = at(list, list->count++);
  return 0;
}

void ArrayListStruct_popPtr(ArrayListStruct *list, void **out) {
  if (out == nullptr) return;
  *out = nullptr;
  // The result points at a slot just past the new end. Its contents last until the list next
  // writes there or is freed, and destroy isn't called for it.
  if (list == nullptr || list->count == 0) return;
  *out = at(list, --list->count);
}

int ArrayListStruct_reverse(ArrayListStruct *list) {
  if (list == nullptr) return 8;
  if (list->count < 2) return 0;
  size_t es = (size_t)list->elementSize;
  // Elements have no fixed size at compile time, so the swap needs a heap buffer of one element.
  // Lists with fewer than two return before this and can't fail.
  void *t = Pal_Mem_malloc(es);
  if (t == nullptr) return Error_OutOfMemory;
  for (int i = 0, j = list->count - 1; i < j; i++, j--) {
    memcpy(t, at(list, i), es);
    memcpy(at(list, i), at(list, j), es);
    memcpy(at(list, j), t, es);
  }
  Pal_Mem_free(t);
  return 0;
}

void ArrayListStruct_findPtr(const ArrayListStruct *list, ArrayList_MatchFn match, const void *key,
                             void **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || match == nullptr || key == nullptr || out == nullptr) return;
  for (int i = 0; i < list->count; i++) {
    if (match(key, at(list, i)) == 0) {
      *out = at(list, i);
      return;
    }
  }
}

void ArrayListStruct_findSortedPtr(const ArrayListStruct *list, ArrayList_CompareFn compare,
                                   const void *key, void **out) {
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || compare == nullptr || key == nullptr || out == nullptr) return;
  // No insertion point is needed here, so the middle is rounded down, unlike in probe. Among equal
  // elements the two can pick different ones: of two equals this finds index 0, probe index 1.
  int lo = 0, hi = list->count - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = compare(key, at(list, mid));
    if (c == 0) {
      *out = at(list, mid);
      return;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
}

int ArrayListStruct_addSorted(ArrayListStruct *list, ArrayList_CompareFn compare, const void *source) {
  if (list == nullptr || compare == nullptr || source == nullptr) return 8;
  size_t es = (size_t)list->elementSize;
  int index;
  // The bytes are copied flat, so whatever the source refers to becomes the list's to destroy.
  // source must not point into this list, whose storage may move or be overwritten before the
  // copy.
  if (probe(list, compare, source, &index)) {
    destroyAt(list, index);
    memcpy(at(list, index), source, es);
    return 0;
  }
  if (ensureAtLeast(list, (int64_t)list->count + 1) != 0) return 1;
  memmove(at(list, index + 1), at(list, index), (size_t)(list->count - index) * es);
  memcpy(at(list, index), source, es);
  list->count++;
  return 0;
}

void ArrayListStruct_remove(ArrayListStruct *list, ArrayList_MatchFn match, const void *key) {
  if (list == nullptr || match == nullptr || key == nullptr) return;
  for (int i = 0; i < list->count; i++) {
    // Only the first match is removed, and the list may be in any order.
    if (match(key, at(list, i)) == 0) {
      removeAt(list, i);
      return;
    }
  }
}

int ArrayListStruct_splice(ArrayListStruct *list, int first, int last, ArrayListStruct *insert,
                           ArrayListStruct **removed) {
  return splice(list, first, last, insert, removed);
}

int ArrayListStruct_enumerate(ArrayListStruct *list, ArrayListStruct_EnumerateFn fn, void *data) {
  if (list == nullptr || fn == nullptr) return 0;
  for (int i = 0; i < list->count; i++) {
    int r = fn(at(list, i), data);
    // Any nonzero result stops the walk, but only 1 is passed on. The removal codes of
    // ArrayListPtr_enumerate have no effect here beyond stopping.
    if (r != 0) return r == 1 ? 1 : 0;
  }
  return 0;
}

void ArrayListStruct_sort(ArrayListStruct *list, ArrayList_CompareFn compare) { sortList(list, compare); }
