// Growable arrays: ArrayListPtr holds pointers and owns the objects they
// point to through a destroy function; ArrayListStruct holds fixed-size
// records inline and may give each up through an element-destroy function.
//
// Both are reference counted (1 after creation; the last destroy frees),
// grow by half their capacity (a caller-chosen step at least, so that
// filling a list costs a linear number of copies), never shrink and keep
// insertion order unless
// the caller sorts. A sorted mode (binary search, sorted insert that
// replaces an equal element), splicing of ranges between lists, enumeration
// with early stop, in-place sort and reverse complete them. They take no
// lock: callers sharing a list across soft threads guard it themselves.
//
// Comparators and match functions take two pointers: in searches the
// caller's key as passed and the stored element (for ArrayListPtr the
// address of the slot holding the pointer, for ArrayListStruct the element
// itself); in sorted adds the address of the new pointer or the source
// element; in sorts two stored elements. Comparators return <0, 0, >0;
// match functions return 0 for a match.
//
// Results are 0 on success, 1 when memory fails (the list is left as it
// was), 8 for a bad argument.
// Callback conventions of all containers: containers.h.
#pragma once

#include <stdint.h>

typedef void (*ArrayList_DestroyFn)(void *pointerOrElement);
typedef int (*ArrayList_CompareFn)(const void *a, const void *b);
typedef int (*ArrayList_MatchFn)(const void *key, const void *element);
typedef int (*ArrayListPtr_EnumerateFn)(void *pointer, void *data);
typedef int (*ArrayListStruct_EnumerateFn)(void *element, void *data);

struct ArrayListPtr {
  int32_t referenceCount;
  int32_t count;
  int32_t capacity;
  int32_t growthStep;
  ArrayList_DestroyFn destroy; // called on every pointer the list gives up
  void **storage;
};

struct ArrayListStruct {
  int32_t referenceCount;
  int32_t count;
  int32_t capacity;
  int32_t growthStep;
  int32_t elementSize;
  ArrayList_DestroyFn destroy; // optional, receives the element's address
  unsigned char *storage;
};

// --- ArrayListPtr -----------------------------------------------------------

// 8 when out is null, initialCapacity < 0, destroy is null or growthStep <= 0.
int ArrayListPtr_create(int initialCapacity, int growthStep, ArrayList_DestroyFn destroy,
                        ArrayListPtr **out);
ArrayListPtr *ArrayListPtr_addReference(ArrayListPtr *list);
// Drops one reference; the last one destroys every pointer (index order),
// frees the list and nulls *handle. Otherwise *handle is left as it is.
void ArrayListPtr_destroy(ArrayListPtr **handle);
int ArrayListPtr_size(const ArrayListPtr *list);
// Writes the pointer at index, or null when out of range.
void ArrayListPtr_get(const ArrayListPtr *list, int index, void **out);
int ArrayListPtr_add(ArrayListPtr *list, void *pointer);
// Grows the storage to hold count more pointers, so that as many additions
// cannot fail. 8 for a null list or a negative count, 1 out of memory.
int ArrayListPtr_reserve(ArrayListPtr *list, int count);
// Removes the last pointer without destroying it; null when empty.
void ArrayListPtr_pop(ArrayListPtr *list, void **out);
int ArrayListPtr_reverse(ArrayListPtr *list);
// First pointer whose match gives 0, else null.
void ArrayListPtr_find(const ArrayListPtr *list, ArrayList_MatchFn match, const void *key, void **out);
void ArrayListPtr_findSorted(const ArrayListPtr *list, ArrayList_CompareFn compare, const void *key,
                             void **out);
// Inserts in comparator order; an equal stored pointer is destroyed and
// replaced (the count is unchanged).
int ArrayListPtr_addSorted(ArrayListPtr *list, ArrayList_CompareFn compare, void *pointer);
// Removes (and destroys) the pointer found by binary search.
void ArrayListPtr_remove(ArrayListPtr *list, ArrayList_CompareFn compare, const void *key);
// Removes first..last (none when last = first - 1) and inserts the insert
// list's pointers at first (moving them: the insert list is left empty but
// allocated). With removed, the removed pointers are handed over in a new
// list (capacity n + 1) instead of being destroyed. 8 for a bad range
// (first < 0, first > count, last >= count) or insert == list.
int ArrayListPtr_splice(ArrayListPtr *list, int first, int last, ArrayListPtr *insert,
                        ArrayListPtr **removed);
// fn result: 1 stop (result 1); -1 stop; -2 remove this pointer and stop;
// -3 remove this pointer and go on; other values go on. Result 0 otherwise.
int ArrayListPtr_enumerate(ArrayListPtr *list, ArrayListPtr_EnumerateFn fn, void *data);
// In-place sort (not stable); the comparator receives two slot addresses.
void ArrayListPtr_sort(ArrayListPtr *list, ArrayList_CompareFn compare);

// --- ArrayListStruct --------------------------------------------------------

// 8 when out is null, initialCapacity < 0, growthStep <= 0 or
// elementSize <= 0. destroy may be null.
int ArrayListStruct_create(int initialCapacity, int growthStep, int elementSize,
                           ArrayList_DestroyFn destroy, ArrayListStruct **out);
void ArrayListStruct_addReference(ArrayListStruct *list);
void ArrayListStruct_destroy(ArrayListStruct **handle);
int ArrayListStruct_size(const ArrayListStruct *list);
// Address of the element at index (valid until the storage next grows), or
// null when out of range.
void ArrayListStruct_getPtr(const ArrayListStruct *list, int index, void **out);
// Appends one element and writes its address. A slot below the capacity is
// handed over as it lies (zero from creation or growth, or the bytes of an
// element popped or removed earlier): callers fill every field.
int ArrayListStruct_allocate(ArrayListStruct *list, void **out);
// Removes the last element without destroying it; its bytes stay readable
// until the slot is reused. Null when empty.
void ArrayListStruct_popPtr(ArrayListStruct *list, void **out);
int ArrayListStruct_reverse(ArrayListStruct *list);
void ArrayListStruct_findPtr(const ArrayListStruct *list, ArrayList_MatchFn match, const void *key,
                             void **out);
void ArrayListStruct_findSortedPtr(const ArrayListStruct *list, ArrayList_CompareFn compare,
                                   const void *key, void **out);
// Copies source in comparator order; an equal stored element is destroyed
// (when a destroy function is set) and overwritten.
int ArrayListStruct_addSorted(ArrayListStruct *list, ArrayList_CompareFn compare, const void *source);
// Removes (and destroys) the first element whose match gives 0.
void ArrayListStruct_remove(ArrayListStruct *list, ArrayList_MatchFn match, const void *key);
// As ArrayListPtr_splice; 8 also when the insert list's element size differs.
int ArrayListStruct_splice(ArrayListStruct *list, int first, int last, ArrayListStruct *insert,
                           ArrayListStruct **removed);
// Calls fn while it returns 0; result 1 when the last call returned 1.
int ArrayListStruct_enumerate(ArrayListStruct *list, ArrayListStruct_EnumerateFn fn, void *data);
void ArrayListStruct_sort(ArrayListStruct *list, ArrayList_CompareFn compare);
