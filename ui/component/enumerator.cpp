/*
 * Gives collections, hash tables and a field inside a collection's records one way of being
 * walked, through a table of function pointers chosen when the enumerator is made. The plain
 * functions check for a null enumerator and dispatch through that table; a walk starts before the
 * first element, so moveNext comes before getCurrent. The second half wraps such an enumerator in
 * a reference-counted component object, which either takes over the enumerator it is given or
 * walks its own snapshot of the elements. The container functions at the end pick the matching
 * enumerator for a collection or dictionary.
 */
#include "ui/component/enumerator.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/containers/dictionary.h"
#include "libraries/strings/containers/hashtable.h"
#include "ui/component/component_slot.h"
#include "ui/component/ierror.h"

enum { ErrorNoSource = 13 };

// Nothing in the record says which union member is live; that follows from the method table, so a
// table must only be paired with the member its functions read. The collection or hash table is
// borrowed: closing the enumerator does not destroy it, and it has to outlive the walk.
struct Enumerator {
  Enumerator_Methods *methods;
  Kelda_Context *context;
  int32_t position; // -1 before the first element
  int privateTable; // 1: methods belongs to this record
  union {
    Collection *collection;
    struct {
      Hashtable *table;
      Hashtable_Iterator it;
      int mode;
      int onEntry; // the iterator stands on an entry
    } hash;
    struct {
      // Owned by this record and closed with it. It holds the real position; the outer record's
      // own position is not used for moving.
      Enumerator *inner;
      int offset;
    } field;
  } u;
};

namespace {

/* ---- shared slots ---- */

int sharedReset(Enumerator *e) {
  if (e == nullptr) return Error_MissingArgument;
  e->position = -1;
  return 0;
}

// Hash tables cannot be moved by a count: the call reports failure and leaves the position alone.
int sharedMove(Enumerator *, int) { return 0; }

void sharedClose(Enumerator *e) {
  if (e == nullptr) return;
  // A table from the registry is shared by other enumerators of the same kind, so only a private
  // one is freed here.
  if (e->privateTable) Pal_Mem_free(e->methods);
  Pal_Mem_free(e);
}

/* ---- collection ---- */

int EnumeratorCollImpl_move(Enumerator *e, int n) {
  if (e == nullptr) return 0;
  // The sum is taken in 64 bits so that a large n cannot overflow before the range check.
  int64_t target = (int64_t)e->position + n;
  // A refused move leaves the position as it was. With three elements and position 2, moveNext
  // computes target 3, returns 0 and stays on the last element, which getCurrent still returns.
  if (target < 0 || target >= Collection_getCount(e->u.collection)) return 0;
  e->position = (int32_t)target;
  return 1;
}

int EnumeratorCollImpl_moveNext(Enumerator *e) { return EnumeratorCollImpl_move(e, 1); }

int EnumeratorCollImpl_getCurrent(Enumerator *e, void **out) {
  if (e == nullptr || out == nullptr) return Error_MissingArgument;
  *out = Collection_get(e->u.collection, e->position);
  return 0;
}

/* ---- hash table ---- */

int EnumeratorHashImpl_reset(Enumerator *e) {
  if (e == nullptr) return Error_MissingArgument;
  e->position = -1;
  e->u.hash.onEntry = 0;
  return 0;
}

// A negative position means the iterator has not been set up yet, so the first call initialises it
// and later calls advance it. With two entries the results are 1, 1, 0 while position goes 0, 1,
// 2. Once onEntry is 0 the iterator is not touched again until a reset; an empty table reaches
// that state on the first call.
int EnumeratorHashImpl_moveNext(Enumerator *e) {
  if (e == nullptr) return 0;
  if (e->position < 0) {
    e->u.hash.onEntry = Hashtable_iteratorInitialise(e->u.hash.table, nullptr, &e->u.hash.it);
    e->position = 0;
  } else if (e->u.hash.onEntry) {
    e->u.hash.onEntry = Hashtable_iteratorAdvance(&e->u.hash.it);
    e->position++;
  }
  return e->u.hash.onEntry;
}

int EnumeratorHashImpl_getCurrent(Enumerator *e, void **out) {
  if (e == nullptr || out == nullptr) return Error_MissingArgument;
  int mode = e->u.hash.mode;
  // The mode is stored unchecked at creation, so an unknown one is first reported here.
  if (mode < Enumerator_HashKeys || mode > Enumerator_HashPairs) return Error_NotFound;
  void *key = nullptr, *value = nullptr;
  // Before the first entry or past the last, key and value stay null and the call still returns 0;
  // callers tell the end by moveNext, not by this result.
  if (e->position >= 0 && e->u.hash.onEntry) {
    key = Hashtable_iteratorKey(&e->u.hash.it);
    value = Hashtable_iteratorValue(&e->u.hash.it);
  }
  if (mode == Enumerator_HashKeys) {
    *out = key;
  } else if (mode == Enumerator_HashValues) {
    *out = value;
  } else {
    // In pairs mode out must point to room for two pointers, key first and value second.
    out[0] = key;
    out[1] = value;
  }
  return 0;
}

/* ---- field of records ---- */

int EnumeratorOffsetImpl_reset(Enumerator *e) {
  return e != nullptr ? Enumerator_reset(e->u.field.inner) : Error_MissingArgument;
}
int EnumeratorOffsetImpl_moveNext(Enumerator *e) {
  return e != nullptr ? Enumerator_moveNext(e->u.field.inner) : 0;
}
int EnumeratorOffsetImpl_move(Enumerator *e, int n) {
  return e != nullptr ? Enumerator_move(e->u.field.inner, n) : 0;
}
// Fetches the record from the inner enumerator and reads the pointer stored offset bytes into it.
// With offset 16, the result is the pointer held at byte 16 of the record, not the address of that
// field. A null record yields null.
int EnumeratorOffsetImpl_getCurrent(Enumerator *e, void **out) {
  if (e == nullptr || out == nullptr) return Error_MissingArgument;
  void *record = nullptr;
  int rc = Enumerator_getCurrent(e->u.field.inner, &record);
  if (rc != 0) return rc;
  *out = record != nullptr ? *(void **)((char *)record + e->u.field.offset) : nullptr;
  return 0;
}
void EnumeratorOffsetImpl_close(Enumerator *e) {
  if (e == nullptr) return;
  // The inner enumerator goes first, because sharedClose frees the record that points to it.
  Enumerator_close(e->u.field.inner);
  sharedClose(e);
}

void fillColl(Enumerator_Methods *m) {
  m->reset = sharedReset;
  m->moveNext = EnumeratorCollImpl_moveNext;
  m->move = EnumeratorCollImpl_move;
  m->getCurrent = EnumeratorCollImpl_getCurrent;
  m->close = sharedClose;
}
void fillHash(Enumerator_Methods *m) {
  m->reset = EnumeratorHashImpl_reset;
  m->moveNext = EnumeratorHashImpl_moveNext;
  m->move = sharedMove;
  m->getCurrent = EnumeratorHashImpl_getCurrent;
  m->close = sharedClose;
}
void fillOffset(Enumerator_Methods *m) {
  m->reset = EnumeratorOffsetImpl_reset;
  m->moveNext = EnumeratorOffsetImpl_moveNext;
  m->move = EnumeratorOffsetImpl_move;
  m->getCurrent = EnumeratorOffsetImpl_getCurrent;
  m->close = EnumeratorOffsetImpl_close;
}

// A record with its kind's table: shared through ctx's registry (made and
// filled on first use), or private when ctx has no registry.
int make(Kelda_Context *ctx, InterfaceID kind, void (*fill)(Enumerator_Methods *),
         Enumerator **out) {
  Enumerator *e = (Enumerator *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  VTableManager *registry = ctx != nullptr ? Component_slot(ctx)->methodTables : nullptr;
  void *table = nullptr;
  if (registry != nullptr) {
    table = VTableManager_get(registry, kind);
    if (table == nullptr) {
      int rc = VTableManager_add(registry, kind, sizeof(Enumerator_Methods), &table);
      if (rc != 0) {
        Pal_Mem_free(e);
        return rc;
      }
      // Filled only when just added; later enumerators of this kind find the finished table. A
      // kind must therefore always come with the same fill function.
      fill((Enumerator_Methods *)table);
    }
  } else {
    table = Pal_Mem_calloc(1, sizeof(Enumerator_Methods));
    if (table == nullptr) {
      Pal_Mem_free(e);
      return Error_OutOfMemory;
    }
    fill((Enumerator_Methods *)table);
    e->privateTable = 1;
  }
  e->methods = (Enumerator_Methods *)table;
  e->context = ctx;
  e->position = -1;
  *out = e;
  return 0;
}

} // namespace

int Enumerator_createColl(Kelda_Context *ctx, Collection *collection, Enumerator **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || collection == nullptr || out == nullptr) return Error_MissingArgument;
  int rc = make(ctx, Enumerator_CollID, fillColl, out);
  if (rc == 0) (*out)->u.collection = collection;
  return rc;
}

int Enumerator_createHash(Kelda_Context *ctx, Hashtable *table, int mode, Enumerator **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || table == nullptr || out == nullptr) return Error_MissingArgument;
  int rc = make(ctx, Enumerator_HashID, fillHash, out);
  if (rc != 0) return rc;
  (*out)->u.hash.table = table;
  (*out)->u.hash.mode = mode;
  return 0;
}

int Enumerator_createOffset(Kelda_Context *ctx, Collection *collection, int offset,
                            Enumerator **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || collection == nullptr || out == nullptr) return Error_MissingArgument;
  // Built in a local, so the caller's pointer stays null until both enumerators exist.
  Enumerator *e = nullptr;
  int rc = make(ctx, Enumerator_OffsetID, fillOffset, &e);
  if (rc != 0) return rc;
  e->u.field.offset = offset;
  rc = Enumerator_createColl(ctx, collection, &e->u.field.inner);
  if (rc != 0) {
    // The failed call left inner null, which Enumerator_close accepts, so the ordinary close also
    // cleans up a half-built record.
    Enumerator_close(e);
    return rc;
  }
  *out = e;
  return 0;
}

int Enumerator_reset(Enumerator *e) {
  return e != nullptr ? e->methods->reset(e) : Error_MissingArgument;
}
int Enumerator_moveNext(Enumerator *e) { return e != nullptr ? e->methods->moveNext(e) : 0; }
int Enumerator_move(Enumerator *e, int n) { return e != nullptr ? e->methods->move(e, n) : 0; }
int Enumerator_getCurrent(Enumerator *e, void **out) {
  return e != nullptr ? e->methods->getCurrent(e, out) : Error_MissingArgument;
}
void Enumerator_close(Enumerator *e) {
  if (e != nullptr) e->methods->close(e);
}

/* ---- IEnumeratorClass ---------------------------------------------------------- */

namespace {

const int ISLOTS = 6;

// Drops one reference from every element of the snapshot.
void releaseSnapshot(Collection *snapshot) {
  int n = Collection_getCount(snapshot);
  for (int i = 0; i < n; i++) IUnknown_release(Collection_get(snapshot, i));
}

void idestructor(IUnknownBaseClass *object) {
  IEnumeratorClass *e = (IEnumeratorClass *)object;
  if (e->holdsReferences && e->source != nullptr) {
    // The client may have stopped anywhere, so the walk restarts to release each element once. It
    // must run before the snapshot is destroyed, since the source reads from it.
    Enumerator_reset(e->source);
    while (Enumerator_moveNext(e->source)) {
      void *element = nullptr;
      if (Enumerator_getCurrent(e->source, &element) == 0) IUnknown_release(element);
    }
  }
  Collection_destroy(e->snapshot);
  e->snapshot = nullptr;
  Enumerator_close(e->source);
  e->source = nullptr;
}

void ifill(void *table) {
  IEnumerator_Methods *m = (IEnumerator_Methods *)table;
  IUnknownBaseClass_fillMethods(&m->unknown);
  m->reset = IEnumeratorClass_reset;
  m->moveNext = IEnumeratorClass_moveNext;
  m->getCurrent = IEnumeratorClass_getCurrent;
}

} // namespace

IEnumeratorClass *IEnumeratorClass_create(Kelda_Context *ctx) {
  return (IEnumeratorClass *)IUnknownBaseClass_new(ctx, sizeof(IEnumeratorClass),
                                                   IEnumeratorClass_ID, ISLOTS, ifill, idestructor);
}

// On success the new object owns source: it is kept when copy is 0, and closed once copied
// otherwise. On a null return source still belongs to the caller, though its position may have
// moved.
IEnumeratorClass *IEnumerator_create(Kelda_Context *ctx, Enumerator *source, int copy) {
  if (source == nullptr) return nullptr;
  IEnumeratorClass *e = IEnumeratorClass_create(ctx);
  if (e == nullptr) return nullptr;
  if (!copy) {
    e->source = source;
    Enumerator_reset(source);
    return e;
  }
  e->snapshot = Collection_create(ctx);
  bool failed = e->snapshot == nullptr;
  if (!failed) Enumerator_reset(source);
  while (!failed && Enumerator_moveNext(source)) {
    void *element = nullptr;
    if (Enumerator_getCurrent(source, &element) != 0 ||
        Collection_add(e->snapshot, element) != 0) {
      failed = true;
      break;
    }
    // Counted only after the add succeeded, so the snapshot holds exactly one reference per
    // element. If the third add fails, releaseSnapshot drops two.
    IUnknown_addRef(element);
  }
  if (!failed && Enumerator_createColl(ctx, e->snapshot, &e->source) != 0) failed = true;
  if (failed) {
    releaseSnapshot(e->snapshot);
    IUnknownBaseClass_release(&e->base); // destroys the snapshot; no source yet
    return nullptr;
  }
  // Set last: until here a failure is undone by releaseSnapshot, and the destructor must not
  // release the same elements again.
  e->holdsReferences = 1;
  Enumerator_close(source);
  return e;
}

// Null means success; a failure comes back as an error object.
IErrorClass *IEnumeratorClass_reset(IEnumeratorClass *e) {
  if (e == nullptr) return IError_createError(nullptr, Error_BadArgument);
  if (e->source == nullptr) return IError_createError(e->base.context, ErrorNoSource);
  int rc = Enumerator_reset(e->source);
  return rc != 0 ? IError_createError(e->base.context, rc) : nullptr;
}

int IEnumeratorClass_moveNext(IEnumeratorClass *e) {
  if (e == nullptr || e->source == nullptr) return 0;
  return Enumerator_moveNext(e->source);
}

// With a snapshot, the caller receives its own reference and has to release it; without one, the
// pointer is returned with no reference added. Null may mean a null element, a missing source or a
// failed fetch.
void *IEnumeratorClass_getCurrent(IEnumeratorClass *e) {
  if (e == nullptr || e->source == nullptr) return nullptr;
  void *element = nullptr;
  int rc = Enumerator_getCurrent(e->source, &element);
  if (rc != 0) {
    Error_signalOomIfOom(rc);
    return nullptr;
  }
  if (e->holdsReferences && element != nullptr) IUnknown_addRef(element);
  return element;
}

/* ---- the containers' enumerators ---- */

int Collection_getEnumerator(Collection *collection, Enumerator **out) {
  // This early return leaves *out untouched, unlike the create functions, which clear it before
  // checking the other arguments.
  if (collection == nullptr || out == nullptr) return 16;
  *out = nullptr;
  return Enumerator_createColl(Collection_getContext(collection), collection, out);
}

int DictionaryInt_getEnumerator(Kelda_Context *ctx, Dictionary *dictionary, int mode,
                                Enumerator **out) {
  if (dictionary == nullptr || out == nullptr) return 16;
  *out = nullptr;
  // The enumerator walks the dictionary's own table, not a copy. A null ctx is refused by
  // Enumerator_createHash, with *out already null.
  return Enumerator_createHash(ctx, dictionary->table, mode, out);
}

int Dictionary_getEnumerator(Kelda_Context *ctx, Dictionary *dictionary, int mode,
                             Enumerator **out) {
  return DictionaryInt_getEnumerator(ctx, dictionary, mode, out);
}
