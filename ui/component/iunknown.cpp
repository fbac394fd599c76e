/*
 * Creates, counts and destroys interface objects, and keeps the method tables they dispatch
 * through. Ordinary objects look up a table by interface id in the context's registry, which must
 * be initialised first, and the first construction of an id adds the table. Sinks bypass the
 * registry: their table lies in their own allocation and their reference calls move the owner's
 * count. Outside callers go through the table, so a class can replace the shared counting with its
 * own.
 */
#include "ui/component/iunknown.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/hashtable.h"
#include "ui/component/component_slot.h"

// Used for its size alone, as the width of one table slot.
typedef void (*AnySlot)(void);

IUnknownBaseClass *IUnknown_queryInterface(void *object, InterfaceID id) {
  IUnknownBaseClass *o = (IUnknownBaseClass *)object;
  if (o == nullptr) return nullptr;
  return o->methodTable->queryInterface(o, id);
}

int IUnknown_addRef(void *object) {
  IUnknownBaseClass *o = (IUnknownBaseClass *)object;
  return o != nullptr ? o->methodTable->addRef(o) : 0;
}

int IUnknown_release(void *object) {
  IUnknownBaseClass *o = (IUnknownBaseClass *)object;
  return o != nullptr ? o->methodTable->release(o) : 0;
}

/* ---- registry ---------------------------------------------------------------- */

int VTableManager_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_BadArgument;
  VTableManager *m = (VTableManager *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return Error_OutOfMemory;
  m->table = Hashtable_create(1, Hashtable_hashInt, Hashtable_compareInt);
  if (m->table == nullptr) {
    Pal_Mem_free(m);
    return Error_OutOfMemory;
  }
  m->context = ctx;
  // Stored once the registry is complete, so finalise finds either a whole registry or null.
  Component_slot(ctx)->methodTables = m;
  return 0;
}

// Objects point straight into these tables, so release them before this runs; a later call through
// slot 0, 1 or 2 would read freed memory.
void VTableManager_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || Component_slot(ctx)->methodTables == nullptr) return;
  VTableManager *m = Component_slot(ctx)->methodTables;
  Hashtable_destroy(m->table, 0, 1); // keys are plain numbers
  Pal_Mem_free(m);
  Component_slot(ctx)->methodTables = nullptr;
}

void *VTableManager_get(VTableManager *registry, InterfaceID id) {
  if (registry == nullptr) return nullptr;
  return Hashtable_search(registry->table, (const void *)(uintptr_t)id);
}

// Does not look for an existing entry, so try VTableManager_get first, as IUnknownBaseClass_new
// does. After a successful insert the registry owns the table and the caller only borrows it.
int VTableManager_add(VTableManager *registry, InterfaceID id, size_t size, void **out) {
  if (out == nullptr) return Error_OutOfMemory;
  *out = nullptr;
  if (registry == nullptr) return Error_OutOfMemory;
  void *table = Pal_Mem_calloc(1, size);
  if (table == nullptr) return Error_OutOfMemory;
  if (!Hashtable_insert(registry->table, (void *)(uintptr_t)id, table)) {
    Pal_Mem_free(table);
    return Error_OutOfMemory;
  }
  *out = table;
  return 0;
}

/* ---- objects ----------------------------------------------------------------- */

IUnknownBaseClass *IUnknownBaseClass_new(Kelda_Context *ctx, size_t classSize, InterfaceID id,
                                         int slotCount, IUnknown_FillFn fill,
                                         IUnknown_DestructorFn destructor) {
  if (ctx == nullptr) return nullptr;
  IUnknownBaseClass *o = (IUnknownBaseClass *)Pal_Mem_calloc(1, classSize);
  if (o == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  o->refCount = 1;
  o->interfaceId = id;
  // The slot count sizes the table on the first construction of an id only; later ones reuse it
  // and still run fill. An id must therefore keep one slot count and one fill function. With
  // 8-byte pointers, 7 slots take 56 bytes.
  void *table = VTableManager_get(Component_slot(ctx)->methodTables, id);
  if (table == nullptr &&
      VTableManager_add(Component_slot(ctx)->methodTables, id, (size_t)slotCount * sizeof(AnySlot), &table) != 0) {
    Pal_Mem_free(o);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  o->methodTable = (IUnknown_Methods *)table;
  o->methodCount = slotCount;
  // Every construction writes the same functions again: harmless.
  fill(table);
  o->destructor = destructor;
  o->context = ctx;
  // On failure the destructor runs while the class data are still zero, so destructors must accept
  // null pointers and zero fields. The table stays registered for the next construction.
  if (Pal_Thread_mutexInit(ctx, &o->mutex) != 0) {
    if (destructor != nullptr) destructor(o);
    Pal_Mem_free(o);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  return o;
}

void IUnknownBaseClass_fillMethods(IUnknown_Methods *methods) {
  methods->queryInterface = IUnknownBaseClass_queryInterface;
  methods->addRef = IUnknownBaseClass_addRef;
  methods->release = IUnknownBaseClass_release;
}

IUnknownBaseClass *IUnknownBaseClass_queryInterface(IUnknownBaseClass *object, InterfaceID id) {
  if (object == nullptr) return nullptr;
  if (id != InterfaceID_Any && id != object->interfaceId) return nullptr;
  // Counted through the table, so a class that reuses this function with its own addRef, as the
  // error class does, keeps its own way of counting.
  object->methodTable->addRef(object);
  return object;
}

int IUnknownBaseClass_addRef(IUnknownBaseClass *object) {
  if (object == nullptr) return 0;
  Pal_Thread_doMutexLock(&object->mutex);
  int n = ++object->refCount;
  Pal_Thread_doMutexUnlock(&object->mutex);
  return n;
}

int IUnknownBaseClass_release(IUnknownBaseClass *object) {
  if (object == nullptr) return 0;
  Pal_Thread_doMutexLock(&object->mutex);
  int before = object->refCount--;
  int n = object->refCount;
  Pal_Thread_doMutexUnlock(&object->mutex);
  // The old count was read under the mutex, so just one caller sees 1 and destroys the object. The
  // mutex is unlocked first because it is destroyed along with the object, and the result comes
  // from a local since the object may be gone.
  if (before == 1) {
    if (object->destructor != nullptr) object->destructor(object);
    Pal_Thread_doMutexDestroy(&object->mutex);
    Pal_Mem_free(object);
  }
  return n;
}

/* ---- sinks ------------------------------------------------------------------- */

IUnknownSink *IUnknownSink_new(Kelda_Context *ctx, size_t classSize, InterfaceID id, int slotCount,
                               IUnknown_DestructorFn destructor, IUnknownBaseClass *owner,
                               InterfaceID ownerId) {
  // The table sits after the class data, at a multiple of a slot's size.
  size_t at = (classSize + sizeof(AnySlot) - 1) / sizeof(AnySlot) * sizeof(AnySlot);
  // One block holds both the object and its table, so a single free ends both. With 8-byte slots,
  // a class of 100 bytes puts its table at offset 104.
  IUnknownSink *s = (IUnknownSink *)Pal_Mem_calloc(1, at + (size_t)slotCount * sizeof(AnySlot));
  if (s == nullptr) return nullptr;
  IUnknown_Methods *table = (IUnknown_Methods *)((char *)s + at);
  table->queryInterface = IUnknownSink_queryInterface;
  table->addRef = IUnknownSink_addRef;
  table->release = IUnknownSink_release;
  s->base.methodTable = table;
  s->base.methodCount = slotCount;
  // This count belongs to the owner alone. References taken through the table go to the owner's
  // count, so one IUnknownBaseClass_release from the owner's destructor frees the sink.
  s->base.refCount = 1;
  s->base.interfaceId = id;
  s->base.destructor = destructor;
  s->base.context = ctx;
  s->ownerId = ownerId;
  s->owner = owner;
  if (ctx != nullptr) Pal_Thread_mutexInit(ctx, &s->base.mutex);
  return s;
}

IUnknownBaseClass *IUnknownSink_queryInterface(IUnknownBaseClass *sink, InterfaceID id) {
  if (sink == nullptr) return nullptr;
  IUnknownSink *s = (IUnknownSink *)sink;
  if (id != InterfaceID_Any && id != sink->interfaceId && id != s->ownerId) return nullptr;
  // Returns the sink but counts on the owner, calling the shared function directly and not the
  // owner's table. With a null owner nothing is counted.
  IUnknownBaseClass_addRef(s->owner);
  return sink;
}

int IUnknownSink_addRef(IUnknownBaseClass *sink) {
  return sink != nullptr ? IUnknownBaseClass_addRef(((IUnknownSink *)sink)->owner) : 0;
}

// Dropping the owner's last reference runs its destructor, which may free this sink too, so do not
// touch the sink after the final release.
int IUnknownSink_release(IUnknownBaseClass *sink) {
  return sink != nullptr ? IUnknownBaseClass_release(((IUnknownSink *)sink)->owner) : 0;
}
