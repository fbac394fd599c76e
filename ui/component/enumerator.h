// Enumerators over the containers of the user-interface layer.
//
// Engine enumerators (Enumerator) are light records with a five-slot method
// table: over a Collection by index, over a Hashtable through its iterator
// (keys, values, or key and value pairs), or over one word at a byte offset
// inside the records a Collection holds. Their tables are shared through
// the method-table registry of the engine context, or private to the record
// when there is no registry. They take no lock.
//
// IEnumeratorClass (InterfaceID 0x1020009) wraps an engine enumerator as an
// interface object for components and controls. Made with copying, it walks
// its source once, keeps a snapshot of the elements and holds one reference
// on each, so the walk stays valid while the container changes, and every
// getCurrent hands out one more reference the caller releases.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

struct Collection;
struct Dictionary;
struct Hashtable;
struct IErrorClass;

enum {
  Enumerator_CollID = 0x1080001,
  Enumerator_HashID = 0x1080002,
  Enumerator_OffsetID = 0x1080003
};

// Modes of a hash-table enumerator.
enum {
  Enumerator_HashKeys = 0,
  Enumerator_HashValues = 1,
  Enumerator_HashPairs = 2 // getCurrent writes the key and the value into two words
};

typedef struct Enumerator Enumerator;

struct Enumerator_Methods {
  int (*reset)(Enumerator *e);             // 0, or 16 for null
  int (*moveNext)(Enumerator *e);          // 1 when it moved, 0 at the end
  int (*move)(Enumerator *e, int n);       // 1 when it moved, 0 when the target is outside
  int (*getCurrent)(Enumerator *e, void **out); // 0, 16 or 19
  void (*close)(Enumerator *e);
};

// Creators: 0; 16 for a null argument; 1 for memory (or the registry's code).
// The enumerator starts before the first element; whoever gets it closes it.
int Enumerator_createColl(Kelda_Context *ctx, struct Collection *collection, Enumerator **out);
// mode is checked by getCurrent (19 for a mode other than 0, 1 and 2).
int Enumerator_createHash(Kelda_Context *ctx, struct Hashtable *table, int mode, Enumerator **out);
// Yields the word at byte offset inside each record of the collection (0 for
// a null record).
int Enumerator_createOffset(Kelda_Context *ctx, struct Collection *collection, int offset,
                            Enumerator **out);

// The containers' enumerators. An enumerator object over the collection,
// made in the collection's engine context (Enumerator_createColl); 16 for
// null.
int Collection_getEnumerator(struct Collection *collection, Enumerator **out);
// An enumerator object over the table (Enumerator_createHash): mode 0
// yields pointers to the key boxes, 1 the values, 2 key and value pairs. 16
// when the dictionary or out is null.
int DictionaryInt_getEnumerator(Kelda_Context *ctx, struct Dictionary *dictionary, int mode,
                                Enumerator **out);
int Dictionary_getEnumerator(Kelda_Context *ctx, struct Dictionary *dictionary, int mode,
                             Enumerator **out);

// Calls through the table; a null enumerator gives 16, or 0 for the moves.
int Enumerator_reset(Enumerator *e);
int Enumerator_moveNext(Enumerator *e);
int Enumerator_move(Enumerator *e, int n);
int Enumerator_getCurrent(Enumerator *e, void **out);
void Enumerator_close(Enumerator *e);

/* ---- the interface object ------------------------------------------------------ */

struct IEnumeratorClass {
  IUnknownBaseClass base;
  Enumerator *source;            // owned; closed at destruction
  struct Collection *snapshot;   // the elements taken when copying
  int holdsReferences;           // 1: one reference held on each element
};

struct IEnumerator_Methods {
  IUnknown_Methods unknown;
  struct IErrorClass *(*reset)(IEnumeratorClass *e);
  int (*moveNext)(IEnumeratorClass *e);
  void *(*getCurrent)(IEnumeratorClass *e);
};

// An enumerator with no source; null for a null context or no memory.
IEnumeratorClass *IEnumeratorClass_create(Kelda_Context *ctx);
// Wraps source. copy 0: adopts it as it is. copy 1: snapshots its elements
// (interface objects or null) with a reference on each and closes it. Null
// for a null source or on failure; the source then stays with the caller.
IEnumeratorClass *IEnumerator_create(Kelda_Context *ctx, Enumerator *source, int copy);

// Null or an error (8 for a null object, 13 without a source).
struct IErrorClass *IEnumeratorClass_reset(IEnumeratorClass *e);
int IEnumeratorClass_moveNext(IEnumeratorClass *e);
// The current element (with a reference when the object holds them), or null.
void *IEnumeratorClass_getCurrent(IEnumeratorClass *e);
