/*
 * Keeps opaque per-object records in a table on the document, and implements growable arrays of
 * object handles. An object with a record carries Edr_Flag_HasPrivData and its slot index in
 * privIndex, while the slot points back to the object, so a lookup needs no search and iteration
 * walks the slots. Setting and cloning both end in attach, which finds or adds the callback set,
 * takes a slot and writes both sides. Removal clears both sides before it calls destroy. attach,
 * slotOf and PrivDataTable_removeItem take no lock and rely on their callers for it.
 */
#include "libraries/edr/tree/edr_privdata.h"

#include <string.h>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem.h"

// Records attached with the same three functions share one set. attach compares sets with memcmp,
// so a field added here must not bring padding bytes with it.
struct Edr_PrivData_CallbackSet {
  Edr_PrivData_DestroyFn destroy;
  Edr_PrivData_CopyFn copy;
  Edr_PrivData_DumpFn dump;
};

// The table's slots lie in chunks of a fixed count, so that a document
// with a record on every table cell neither doubles one large block (a
// doubling holds the old block beside the new one while it copies) nor
// keeps up to half of it unused. A slot is the object and its data; the
// index of its callback set lies in a parallel array of 16-bit entries.
enum { ChunkShift = 8, ChunkSlots = 1 << ChunkShift, MaxSets = 0xFFFF };

struct Edr_PrivData_Slot {
  Edr_Obj obj; // null: free
  void *data;
};

// A chunk stays where it was allocated while the table grows, so a slot pointer remains valid
// across later attachments.
struct Edr_PrivData_Chunk {
  Edr_PrivData_Slot slots[ChunkSlots];
  uint16_t sets[ChunkSlots]; // index into the callback sets, stable as they grow
};

struct Edr_PrivDataTable {
  Edr_PrivData_Chunk **chunks;
  uint32_t chunkCount;
  uint32_t chunkCapacity;
  // Never goes down: a removal leaves a hole below it, which a later attach fills.
  uint32_t used; // slots up to the last one taken
  // Where the search for a free slot starts; each slot below it is occupied. Removal lowers it,
  // and taking a slot moves it just past that slot.
  uint32_t freeHint;
  Edr_PrivData_CallbackSet *sets;
  uint32_t setCount;
  uint32_t setCapacity;
};

// Doubles an array of count entries of size bytes from 16; 0 or 1.
static int grow(void **array, uint32_t *capacity, size_t size) {
  // Capacities run 16, 32, 64 and so on. Doubling 0x80000000 wraps to 0, which the next test
  // catches.
  uint32_t n = *capacity == 0 ? 16 : *capacity * 2;
  if (n < *capacity) return Error_OutOfMemory;
  void *p = Pal_Mem_realloc(*array, (size_t)n * size);
  if (p == nullptr) return Error_OutOfMemory;
  *array = p;
  *capacity = n;
  return 0;
}

// Slot 300 is entry 44 of chunk 1, as 300 >> 8 is 1 and 300 & 255 is 44. Nothing is bounds-checked
// here, so i must be below used.
static inline Edr_PrivData_Slot *slotAt(const Edr_PrivDataTable *t, uint32_t i) {
  return &t->chunks[i >> ChunkShift]->slots[i & (ChunkSlots - 1)];
}

static inline uint16_t *setAt(const Edr_PrivDataTable *t, uint32_t i) {
  return &t->chunks[i >> ChunkShift]->sets[i & (ChunkSlots - 1)];
}

void PrivDataTable_removeItem(Edr *doc, Edr_Obj obj) {
  Edr_PrivDataTable *t = doc->privData;
  if (obj == nullptr || !(obj->flags & Edr_Flag_HasPrivData) || t == nullptr) return;
  uint32_t i = (uint32_t)obj->privIndex;
  obj->privIndex = -1;
  obj->flags &= ~(uint32_t)Edr_Flag_HasPrivData;
  // A privIndex of -1 turns into 0xFFFFFFFF as unsigned and stops here too.
  if (i >= t->used) return;
  Edr_PrivData_Slot *slot = slotAt(t, i);
  // The data and set index are read out first, because the slot is cleared before destroy runs.
  // The callback thus sees an object that no longer has a record.
  void *data = slot->data;
  uint16_t set = *setAt(t, i);
  slot->obj = nullptr;
  slot->data = nullptr;
  if (i < t->freeHint) t->freeHint = i;
  if (t->sets[set].destroy != nullptr) t->sets[set].destroy(data, obj, i);
}

// Gives obj data in place of its record. Everything that may fail comes
// before the old record goes, so that a failure leaves it attached.
static int attach(Edr *doc, Edr_Obj obj, void *data, const Edr_PrivData_CallbackSet *set) {
  // Null data means plain removal: no table is made and the callback set is not recorded.
  if (data == nullptr) {
    PrivDataTable_removeItem(doc, obj);
    return 0;
  }
  if (doc->privData == nullptr) {
    doc->privData = (Edr_PrivDataTable *)Pal_Mem_calloc(1, sizeof(Edr_PrivDataTable));
    if (doc->privData == nullptr) return Error_OutOfMemory;
  }
  Edr_PrivDataTable *t = doc->privData;
  uint32_t setIndex = 0;
  while (setIndex < t->setCount && memcmp(&t->sets[setIndex], set, sizeof *set) != 0) setIndex++;
  if (setIndex == t->setCount) {
    // The cap keeps the highest index at 0xFFFE, within the 16-bit entries of the chunks.
    if (t->setCount == MaxSets) return Error_OutOfMemory;
    if (t->setCount == t->setCapacity && grow((void **)&t->sets, &t->setCapacity, sizeof(Edr_PrivData_CallbackSet)) != 0)
      return Error_OutOfMemory;
    // The set stays even if a later step fails; the next attach with the same functions finds it
    // again.
    t->sets[t->setCount++] = *set;
  }
  uint32_t i = 0;
  void *old = nullptr;
  Edr_PrivData_DestroyFn destroyOld = nullptr;
  // An object that already has a record keeps its slot, so from here on a replacement allocates
  // nothing and cannot fail.
  if ((obj->flags & Edr_Flag_HasPrivData) && (uint32_t)obj->privIndex < t->used) {
    // The old record's slot takes the new one; the old goes once it has.
    i = (uint32_t)obj->privIndex;
    old = slotAt(t, i)->data;
    destroyOld = t->sets[*setAt(t, i)].destroy;
  } else {
    obj->flags &= ~(uint32_t)Edr_Flag_HasPrivData;
    // With used at 5 and slot 2 free, freeHint is at most 2 and the search stops at 2. Without a
    // hole it reaches used, and the table is extended by one slot.
    i = t->freeHint;
    while (i < t->used && slotAt(t, i)->obj != nullptr) i++;
    if (i == t->used) {
      if (t->used == INT32_MAX) return Error_OutOfMemory;
      // True when the chunks in hand are full, as at 0, 256 or 512 slots. used rises only once the
      // new chunk is in place, so a failure leaves it matching the storage.
      if (t->used == t->chunkCount * (uint32_t)ChunkSlots) {
        if (t->chunkCount == t->chunkCapacity &&
            grow((void **)&t->chunks, &t->chunkCapacity, sizeof(Edr_PrivData_Chunk *)) != 0)
          return Error_OutOfMemory;
        // Zeroed memory leaves each obj null, which is the mark of a free slot.
        Edr_PrivData_Chunk *chunk = (Edr_PrivData_Chunk *)Pal_Mem_calloc(1, sizeof(Edr_PrivData_Chunk));
        if (chunk == nullptr) return Error_OutOfMemory;
        t->chunks[t->chunkCount++] = chunk;
      }
      t->used++;
    }
    t->freeHint = i + 1;
  }
  Edr_PrivData_Slot *slot = slotAt(t, i);
  slot->obj = obj;
  slot->data = data;
  *setAt(t, i) = (uint16_t)setIndex;
  obj->privIndex = (int32_t)i;
  obj->flags |= Edr_Flag_HasPrivData;
  // Runs last, when the object already carries the new record. The data passed in must therefore
  // differ from the record being replaced, which is handed to its destroy here.
  if (destroyOld != nullptr) destroyOld(old, obj, i);
  return 0;
}

int Edr_Obj_setPrivData(Edr *doc, Edr_Obj obj, void *data, Edr_PrivData_CopyFn copy,
                        Edr_PrivData_DumpFn dump, Edr_PrivData_DestroyFn destroy) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_PrivData_CallbackSet set = {destroy, copy, dump};
  // An old record's destroy runs inside this call, with the write lock held. After an error data
  // is not attached and still belongs to the caller.
  err = attach(doc, obj, data, &set);
  Edr_writeUnlockDocument(doc);
  return err;
}

static const Edr_PrivData_Slot *slotOf(Edr *doc, Edr_Obj obj) {
  Edr_PrivDataTable *t = doc->privData;
  if (obj == nullptr || t == nullptr || !(obj->flags & Edr_Flag_HasPrivData)) return nullptr;
  if ((uint32_t)obj->privIndex >= t->used) return nullptr;
  return slotAt(t, (uint32_t)obj->privIndex);
}

// The callback set of obj's slot, or null.
static const Edr_PrivData_CallbackSet *setOf(Edr *doc, Edr_Obj obj) {
  if (slotOf(doc, obj) == nullptr) return nullptr;
  // Points into an array that moves when it grows, so the result must not be kept across an
  // attach.
  return &doc->privData->sets[*setAt(doc->privData, (uint32_t)obj->privIndex)];
}

int Edr_Internal_Obj_getPrivData(Edr *doc, Edr_Obj obj, void **data) {
  const Edr_PrivData_Slot *s = slotOf(doc, obj);
  *data = s == nullptr ? nullptr : s->data;
  return 0;
}

int Edr_Obj_getPrivData(Edr *doc, Edr_Obj obj, void **data) {
  Edr_readLockDocument(doc);
  int err = Edr_Internal_Obj_getPrivData(doc, obj, data);
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Internal_Obj_getPrivDataCallbacks(Edr *doc, Edr_Obj obj, Edr_PrivData_CopyFn *copy,
                                          Edr_PrivData_DumpFn *dump, Edr_PrivData_DestroyFn *destroy) {
  const Edr_PrivData_CallbackSet *set = setOf(doc, obj);
  if (copy != nullptr) *copy = set == nullptr ? nullptr : set->copy;
  if (dump != nullptr) *dump = set == nullptr ? nullptr : set->dump;
  if (destroy != nullptr) *destroy = set == nullptr ? nullptr : set->destroy;
  return 0;
}

int Edr_Obj_getPrivDataCallbacks(Edr *doc, Edr_Obj obj, Edr_PrivData_CopyFn *copy,
                                 Edr_PrivData_DumpFn *dump, Edr_PrivData_DestroyFn *destroy) {
  Edr_readLockDocument(doc);
  int err = Edr_Internal_Obj_getPrivDataCallbacks(doc, obj, copy, dump, destroy);
  Edr_readUnlockDocument(doc);
  return err;
}

void Edr_Obj_clearPrivData(Edr *doc, Edr_Obj obj) {
  // This test spares objects without a record the write lock; PrivDataTable_removeItem repeats it
  // once the lock is held.
  if (obj == nullptr || !(obj->flags & Edr_Flag_HasPrivData)) return;
  Edr_writeLockDocumentNonInterruptible(doc);
  PrivDataTable_removeItem(doc, obj);
  Edr_writeUnlockDocument(doc);
}

int Edr_Obj_clonePrivData(Edr *sourceDoc, Edr_Obj source, Edr *destinationDoc, Edr_Obj destination) {
  const Edr_PrivData_Slot *s = slotOf(sourceDoc, source);
  if (s == nullptr || s->data == nullptr) return 0;
  // Taken by value because attach may grow the destination's set array, which is this same array
  // when both documents are one.
  Edr_PrivData_CallbackSet set = *setOf(sourceDoc, source);
  if (set.copy == nullptr) {
    Pal_printf("WARNING!  No copy routine for privData [destructor = %p]\n", (void *)set.destroy);
    return 0;
  }
  void *copy = nullptr;
  int err = set.copy(s->data, &copy, destinationDoc, destination);
  if (err != 0) return err;
  err = attach(destinationDoc, destination, copy, &set);
  // The copy never reached a slot, so destroy gets 0xFFFFFFFF as its index and must not use that
  // to look anything up.
  if (err != 0 && set.destroy != nullptr) set.destroy(copy, destination, (uint32_t)-1);
  return err;
}

int Edr_iteratePrivData(Edr *doc, Edr_PrivData_IterateFn fn, void *userData) {
  int err = 0;
  Edr_readLockDocument(doc);
  Edr_PrivDataTable *t = doc->privData;
  for (uint32_t i = 0; t != nullptr && err == 0 && i < t->used; i++) {
    const Edr_PrivData_Slot *slot = slotAt(t, i);
    if (slot->obj != nullptr) err = fn(doc, slot->obj, slot->data, userData);
  }
  Edr_readUnlockDocument(doc);
  return err;
}

char *Edr_Obj_getPrivDataDump(Edr *doc, Edr_Obj obj) {
  const Edr_PrivData_Slot *s = slotOf(doc, obj);
  if (s == nullptr || s->data == nullptr) return nullptr;
  Edr_PrivData_DumpFn dump = setOf(doc, obj)->dump;
  return dump == nullptr ? nullptr : dump(s->data);
}

void destroyPrivDataTable(Edr *doc) {
  if (doc->privData == nullptr) return;
  // Only the table's own storage is freed here. Records get their destroy call through
  // PrivDataTable_removeItem, which needs the table and so has to run earlier.
  for (uint32_t i = 0; i < doc->privData->chunkCount; i++) Pal_Mem_free(doc->privData->chunks[i]);
  Pal_Mem_free(doc->privData->chunks);
  Pal_Mem_free(doc->privData->sets);
  Pal_Mem_free(doc->privData);
  doc->privData = nullptr;
}

/* ---- handle arrays ------------------------------------------------------------------ */

void Edr_HandleArray_initialise(Edr_HandleArray *array) {
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
}

static int growArray(Edr_HandleArray *array) {
  if (array->count < array->capacity) return 0;
  uint32_t capacity = (uint32_t)array->capacity;
  // The capacity is kept as an int, and doubling 0x40000000 would give 0x80000000, which does not
  // fit.
  if (capacity >= 0x40000000u) return Error_OutOfMemory;
  int err = grow((void **)&array->items, &capacity, sizeof(Edr_Obj));
  if (err == 0) array->capacity = (int)capacity;
  return err;
}

int Edr_HandleArray_addItemAtPos(Edr *doc, Edr_HandleArray *array, Edr_Obj obj, int position) {
  // Room is made before the reference is claimed, so a failed allocation has no claim to undo and
  // a failed claim costs only spare capacity.
  int err = growArray(array);
  if (err == 0) err = Edr_Object_claimReference(doc, obj);
  if (err != 0) return err;
  if (position < 0 || position > array->count) position = array->count;
  memmove(&array->items[position + 1], &array->items[position],
          (size_t)(array->count - position) * sizeof(Edr_Obj));
  array->items[position] = obj;
  array->count++;
  return 0;
}

int Edr_HandleArray_addItem(Edr *doc, Edr_HandleArray *array, Edr_Obj obj) {
  return Edr_HandleArray_addItemAtPos(doc, array, obj, array->count);
}

Edr_Obj Edr_HandleArray_removeItem(Edr *doc, Edr_HandleArray *array, int index) {
  (void)doc;
  if (index < 0 || index >= array->count) return nullptr;
  // The array's reference passes to the caller, who has to release it.
  Edr_Obj obj = array->items[index];
  memmove(&array->items[index], &array->items[index + 1], (size_t)(array->count - index - 1) * sizeof(Edr_Obj));
  array->count--;
  return obj;
}

Edr_Obj Edr_HandleArray_popItem(Edr *doc, Edr_HandleArray *array) {
  (void)doc;
  return array->count == 0 ? nullptr : array->items[--array->count];
}

static int lastIndexOf(const Edr_HandleArray *array, Edr_Obj obj) {
  for (int i = array->count - 1; i >= 0; i--)
    if (array->items[i] == obj) return i;
  return -1;
}

int Edr_HandleArray_isIn(const Edr_HandleArray *array, Edr_Obj obj) { return lastIndexOf(array, obj) >= 0; }

void Edr_HandleArray_bringToPos(Edr_HandleArray *array, Edr_Obj obj, int position) {
  int i = lastIndexOf(array, obj);
  if (i < 0) return;
  if (position < 0 || position >= array->count) position = array->count - 1;
  // This is a swap, not a shift: bringing A to position 2 in A B C D gives C B A D.
  array->items[i] = array->items[position];
  array->items[position] = obj;
}

void Edr_HandleArray_reverse(Edr_HandleArray *array) {
  if (array == nullptr) return;
  for (int i = 0, j = array->count - 1; i < j; i++, j--) {
    Edr_Obj t = array->items[i];
    array->items[i] = array->items[j];
    array->items[j] = t;
  }
}

int Edr_HandleArray_copy(Edr *doc, const Edr_HandleArray *source, Edr_HandleArray *destination) {
  Edr_HandleArray_initialise(destination);
  if (source->items == nullptr || source->count == 0) return 0;
  Edr_Obj *items = (Edr_Obj *)Pal_Mem_malloc((size_t)source->count * sizeof(Edr_Obj));
  if (items == nullptr) return Error_OutOfMemory;
  memcpy(items, source->items, (size_t)source->count * sizeof(Edr_Obj));
  int err = 0;
  Edr_readLockDocument(doc);
  int i = 0;
  for (; i < source->count && err == 0; i++) err = Edr_Object_claimReference(doc, items[i]);
  // i has already moved past the failing item, so the last claimed one is i - 2. If the claim at
  // index 3 fails, i is 4 and items 2, 1 and 0 are released.
  if (err != 0)
    for (int j = i - 2; j >= 0; j--) Edr_Object_releaseReference(doc, items[j]);
  Edr_readUnlockDocument(doc);
  if (err != 0) {
    Pal_Mem_free(items);
    return err;
  }
  destination->items = items;
  destination->count = destination->capacity = source->count;
  return 0;
}

void Edr_HandleArray_finalise(Edr *doc, Edr_HandleArray *array) {
  if (doc != nullptr)
    for (int i = array->count - 1; i >= 0; i--) Edr_Obj_releaseHandle(doc, array->items[i]);
  Pal_Mem_free(array->items);
  // Leaves an empty array that can be filled again.
  Edr_HandleArray_initialise(array);
}
