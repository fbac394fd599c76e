// The UE2 command thread: one soft thread per engine ("UE2Event") that runs
// application handler calls and posted work one at a time, in the order they
// were queued, after the engine thread that queued them has left the
// component lock.
//
// An object that owns an application handler embeds a guard
// (UE2Event_SyncData) and keeps the handler, its clean-up function and its
// user data in words of its own (cells). A queued call carries up to 14
// argument words and the addresses of those cells: the handler and user data
// are read when the call runs, under the one handler lock of the engine, and
// the call is skipped when the guard was marked destroyed meanwhile. The
// clean-up function runs after the call (or instead of it) with the same
// arguments and null, and releases whatever the queuing side copied. Each
// queued call holds a reference on its owner.
//
// Handlers of arity N have the type UE2Event_HandlerN: the N argument words,
// then the user data. A cell holds the handler as a UE2Event_Fn; it is called
// only through the type of the arity it was queued with.
//
// Lock order: the handler lock, then the component lock. UE2Event_post is
// called from engine threads, or by the host inside an engine entry.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

struct RecursiveMutex;

// The stored form of a handler or clean-up function.
typedef void (*UE2Event_Fn)(void);

typedef void (*UE2Event_Handler0)(void *userData);
typedef void (*UE2Event_Handler1)(uintptr_t, void *userData);
typedef void (*UE2Event_Handler2)(uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler3)(uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler4)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler5)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler6)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler7)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler8)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler9)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler10)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler11)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler12)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler13)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);
typedef void (*UE2Event_Handler14)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *userData);

enum { UE2Event_MaxArguments = 14 };

// The guard embedded in each object that owns an application handler.
typedef struct UE2Event_SyncData {
  struct RecursiveMutex *lock; // the engine's handler lock
  int32_t destroyed;           // 1: queued calls are skipped
} UE2Event_SyncData;

// Makes the handler lock and starts the command thread ("UE2Event",
// priority 3, 8192-byte stack). 0; 1 for memory; otherwise the code of the
// lock or thread creation (nothing is kept then).
int UE2Event_initialise(Kelda_Context *ctx);
// Destroys the command thread (queued calls are disposed of without
// running) and the handler lock. Null ctx or nothing made is accepted.
void UE2Event_finalise(Kelda_Context *ctx);
// Makes the thread refuse further posts and waits until every queued
// command has run. Nothing when the thread is not there.
void UE2Event_queueWaitEmpty(Kelda_Context *ctx);

// Queue a handler call of arity 0 to 14. 0, or the thread's refusal code
// (the call is then already disposed of); out of memory disposes of the
// call and is recorded as dropped.
int UE2Event_queue(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue1(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue2(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue3(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue4(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue5(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue6(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue7(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue8(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue9(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue10(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue11(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue12(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue13(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, uintptr_t a13, UE2Event_SyncData *syncData, void **userDataCell);
int UE2Event_queue14(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, uintptr_t a13, uintptr_t a14, UE2Event_SyncData *syncData, void **userDataCell);

typedef void (*UE2Event_WorkFn)(void *data);
// Runs execute(data) on the command thread, then destroy(data) when set
// (destroy alone when the work is discarded). 0; else 1 for memory or the
// refusal code, and destroy has run.
int UE2Event_post(Kelda_Context *ctx, UE2Event_WorkFn execute, UE2Event_WorkFn destroy, void *data);
// Runs fn(data) under the handler lock of ctx, as a queued handler runs:
// for posted work (or work run where no command thread takes it any more)
// that calls into the application.
void UE2Event_runAsHandler(Kelda_Context *ctx, UE2Event_WorkFn fn, void *data);

// Binds the guard to the handler lock of ctx and clears destroyed. 0.
int UE2Event_SyncData_initialise(Kelda_Context *ctx, UE2Event_SyncData *syncData);
void UE2Event_SyncData_finalise(UE2Event_SyncData *syncData);
// flag 1 takes the handler lock, 0 leaves it; null does nothing.
void UE2Event_SyncData_lock(UE2Event_SyncData *syncData, int flag);
// Marks the guard destroyed under the handler lock. 0.
int UE2Event_SyncData_destroy(UE2Event_SyncData *syncData);
