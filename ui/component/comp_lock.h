// The component lock: one recursive lock per engine context that serialises
// all work on the interface objects of that context. Every client call, the
// component manager's start-up and shutdown, and each step of the animation
// thread take it; the owning soft thread may take it again.
//
// One optional pair of callbacks runs only at the outermost level: the lock
// callback just after the first entry, the unlock callback just before the
// last exit, both with the lock held. The record also keeps the engine
// context's preallocated out-of-memory error (ierror.h).
//
// Before Comp_initialise and after Comp_finalise, Comp_lock and Comp_unlock
// do nothing.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct IErrorClass;
struct RecursiveMutex;

typedef void (*Comp_CallbackFn)(Kelda_Context *ctx, void *data);

struct Comp {
  IErrorClass *noMemError;       // preallocated, never freed by a release
  Kelda_Context *context;
  struct RecursiveMutex *mutex;  // the lock itself
  Comp_CallbackFn lockCallback;  // null when no pair is registered
  Comp_CallbackFn unlockCallback;
  void *callbackData;
  int32_t depth;                 // nesting, counted while a pair is registered
};

// Makes the record, its mutex and its preallocated error (the method-table
// registry must exist) and keeps it in ctx. 0; 8 for a null context; 1 for
// memory or when the mutex cannot be made (nothing is kept).
int Comp_initialise(Kelda_Context *ctx);
// Destroys the mutex, frees the preallocated error and the record. Null ctx
// or no record is accepted.
void Comp_finalise(Kelda_Context *ctx);
// Takes one level / leaves one level. Nothing for a null ctx or no record.
void Comp_lock(Kelda_Context *ctx);
void Comp_unlock(Kelda_Context *ctx);
// Leaves every level the calling thread holds, answering how many (0 when
// it held none); Comp_relock takes that many again.
int Comp_unlockAll(Kelda_Context *ctx);
void Comp_relock(Kelda_Context *ctx, int depth);
// 0 when stored; 1 when a pair is already registered.
int Comp_registerLockCallbacks(Kelda_Context *ctx, Comp_CallbackFn lockCallback,
                               Comp_CallbackFn unlockCallback, void *data);
// Removes the pair when all three arguments match; a burst that is open is
// closed first by one call of the unlock callback.
void Comp_deregisterLockCallbacks(Kelda_Context *ctx, Comp_CallbackFn lockCallback,
                                  Comp_CallbackFn unlockCallback, void *data);
// Marks a place where the caller must hold the lock (held 1) or not (0);
// checks nothing.
void Comp_mutexHeldAssert(Kelda_Context *ctx, int held);
// 1 when the calling soft thread holds the lock (at any depth), else 0.
int Comp_heldByCaller(Kelda_Context *ctx);
