// Collection: the ordered list of item pointers that the UI toolkit and the
// component framework use for children, handlers and registries.
//
// Index-based and identity-based access (identity is pointer equality: the
// first equal pointer counts), insertion before or after an item, sorting by
// a comparator set once, and iteration by callback. A collection is a thin
// layer over a pooled List and never owns its items: clearing, removing and
// destroying leave them to the caller. A synchronised collection locks its
// own soft-thread mutex around every operation; that mutex does not nest,
// so a Collection_foreach callback must not call the same synchronised
// collection.
// Callback conventions of all containers: containers.h.
#pragma once

struct Kelda_Context;
struct Enumerator;
struct Collection;

// Negative, 0 or positive as item a sorts before, with or after item b.
typedef int (*Collection_CompareFn)(const void *a, const void *b);
// Nonzero continues the walk, 0 stops it.
typedef int (*Collection_ForeachFn)(void *item, void *data);

// Null when memory fails. The context (may be null for an unsynchronised
// collection) is kept for the mutex and for enumerators.
Collection *Collection_create(Kelda_Context *ctx);
// As Collection_create, with its own mutex.
Collection *Collection_createSynched(Kelda_Context *ctx);
// Frees the collection; the items stay the caller's. Null does nothing.
void Collection_destroy(Collection *collection);

int Collection_getCount(Collection *collection);
// The engine context the collection was made in; null for null. (An
// enumerator object over a collection: Collection_getEnumerator, in the
// component layer's enumerator.h.)
Kelda_Context *Collection_getContext(Collection *collection);
// Null when index is outside 0 .. count - 1.
void *Collection_get(Collection *collection, int index);
// Position of the first equal pointer; -1 when absent or for null.
int Collection_getIndex(Collection *collection, const void *item);
int Collection_contains(Collection *collection, const void *item);

// Appends. 0; 1 when memory fails; 16 for a null collection.
int Collection_add(Collection *collection, void *item);
// index == count appends; an existing index inserts before the item there;
// any other index gives 8.
int Collection_insertByIndex(Collection *collection, int index, void *item);
// Inserts before (before nonzero) or after the first occurrence of
// existing; 8 when it is absent.
int Collection_insert(Collection *collection, void *item, const void *existing, int before);
// Overwrites the pointer at index: 1, or 0 when out of range or null.
int Collection_set(Collection *collection, int index, void *item);
// Overwrites the pointer at index and hands the old one out (out may be
// null; it is cleared first). An out-of-range index changes nothing and
// still gives 1; 0 only for a null collection.
int Collection_replace(Collection *collection, int index, void *item, void **old);
// Exchanges two pointers: 1, or 0 when an index is out of range.
int Collection_swapByIndex(Collection *collection, int a, int b);
// Removes the first occurrence: 1 when found.
int Collection_remove(Collection *collection, const void *item);
// Removes and returns the item at index, or null.
void *Collection_removeByIndex(Collection *collection, int index);
void Collection_clear(Collection *collection);

// order -1 descending, 1 ascending, else 8 (nothing changed); 16 for a null
// collection or comparator. The collection is not re-sorted.
int Collection_setSorting(Collection *collection, Collection_CompareFn compare, int order);
// Stable sort by the comparator; 16 without a comparator or when it fails.
int Collection_sort(Collection *collection);
// Inserts after every item it does not sort before; returns the count
// afterwards, or 0 for a null collection or one without a comparator.
int Collection_addSorted(Collection *collection, void *item);
// Calls fn for each item while it returns nonzero. 1 whenever the
// collection exists, 0 for null.
int Collection_foreach(Collection *collection, Collection_ForeachFn fn, void *data);
