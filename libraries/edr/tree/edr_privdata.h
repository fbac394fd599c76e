// Private data and handle arrays.
//
// Importers attach one opaque record to an object together with the three
// functions that free, copy and describe it; the document frees the record
// when the object goes, copies it when the object is cloned and shows it in
// dumps. A handle array is a growable array of claimed object handles; it
// owns one reference per item.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

typedef void (*Edr_PrivData_DestroyFn)(void *data, Edr_Obj obj, uint32_t slot);
// 0 and *newData, or an error.
typedef int (*Edr_PrivData_CopyFn)(void *data, void **newData, Edr *destinationDoc, Edr_Obj destinationObj);
// Text describing data for document dumps (owned by the caller), or null.
typedef char *(*Edr_PrivData_DumpFn)(void *data);
typedef int (*Edr_PrivData_IterateFn)(Edr *doc, Edr_Obj obj, void *data, void *userData);

// Frees obj's current data (calling its destroy), then attaches data (when
// not null) with the three functions. Write lock. 0, the lock's error, or 1
// (obj is then left without data).
int Edr_Obj_setPrivData(Edr *doc, Edr_Obj obj, void *data, Edr_PrivData_CopyFn copy,
                        Edr_PrivData_DumpFn dump, Edr_PrivData_DestroyFn destroy);
// *data = obj's data or null. Read lock (none for the Internal form). 0.
int Edr_Obj_getPrivData(Edr *doc, Edr_Obj obj, void **data);
int Edr_Internal_Obj_getPrivData(Edr *doc, Edr_Obj obj, void **data);
// obj's three functions (each out optional; null without data). 0.
int Edr_Obj_getPrivDataCallbacks(Edr *doc, Edr_Obj obj, Edr_PrivData_CopyFn *copy,
                                 Edr_PrivData_DumpFn *dump, Edr_PrivData_DestroyFn *destroy);
int Edr_Internal_Obj_getPrivDataCallbacks(Edr *doc, Edr_Obj obj, Edr_PrivData_CopyFn *copy,
                                          Edr_PrivData_DumpFn *dump, Edr_PrivData_DestroyFn *destroy);
// Frees obj's data; takes the write lock without interruption. Null allowed.
void Edr_Obj_clearPrivData(Edr *doc, Edr_Obj obj);
// Copies source's data onto destination through the copy function; no lock
// (the cloning code holds them). 0 or the copy's error.
int Edr_Obj_clonePrivData(Edr *sourceDoc, Edr_Obj source, Edr *destinationDoc, Edr_Obj destination);
// fn(doc, obj, data, userData) for every attachment in slot order, under the
// read lock; stops at the first nonzero result and returns it.
int Edr_iteratePrivData(Edr *doc, Edr_PrivData_IterateFn fn, void *userData);
// The dump function's text for obj's data, or null. No lock.
char *Edr_Obj_getPrivDataDump(Edr *doc, Edr_Obj obj);
// Frees one object's data; the caller holds the write lock.
void PrivDataTable_removeItem(Edr *doc, Edr_Obj obj);
// Frees the table of a document being destroyed.
void destroyPrivDataTable(Edr *doc);

/* ---- handle arrays ---- */

typedef struct Edr_HandleArray {
  Edr_Obj *items;
  int count;
  int capacity;
} Edr_HandleArray;

void Edr_HandleArray_initialise(Edr_HandleArray *array);
// Appends obj with a reference of its own; 1 out of memory, or the claim's
// error (nothing added).
int Edr_HandleArray_addItem(Edr *doc, Edr_HandleArray *array, Edr_Obj obj);
// The same at position (clamped to the count), moving later items up.
int Edr_HandleArray_addItemAtPos(Edr *doc, Edr_HandleArray *array, Edr_Obj obj, int position);
// Removes and returns item index without releasing it; null when out of range.
Edr_Obj Edr_HandleArray_removeItem(Edr *doc, Edr_HandleArray *array, int index);
Edr_Obj Edr_HandleArray_popItem(Edr *doc, Edr_HandleArray *array);
int Edr_HandleArray_isIn(const Edr_HandleArray *array, Edr_Obj obj);
// Swaps obj's last occurrence with the item at position (the last index when
// past the end); nothing when obj is absent.
void Edr_HandleArray_bringToPos(Edr_HandleArray *array, Edr_Obj obj, int position);
void Edr_HandleArray_reverse(Edr_HandleArray *array);
// A new array holding every item claimed again (read lock); on a failed
// claim nothing is held and the destination is empty.
int Edr_HandleArray_copy(Edr *doc, const Edr_HandleArray *source, Edr_HandleArray *destination);
// Releases every item (not with a null doc) and frees the storage.
void Edr_HandleArray_finalise(Edr *doc, Edr_HandleArray *array);
