#include "ui/component/ue2/ue2_event.h"

#include "libraries/platform/error.h"
#include "libraries/platform/event/command_processor.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "ui/component/component_slot.h"

namespace {

// Calls a stored handler through the type of its arity.
typedef void (*InvokeFn)(UE2Event_Fn fn, const uintptr_t *args, void *user);

void invoke0(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler0)fn)(user);
}
void invoke1(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler1)fn)(a[0], user);
}
void invoke2(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler2)fn)(a[0], a[1], user);
}
void invoke3(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler3)fn)(a[0], a[1], a[2], user);
}
void invoke4(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler4)fn)(a[0], a[1], a[2], a[3], user);
}
void invoke5(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler5)fn)(a[0], a[1], a[2], a[3], a[4], user);
}
void invoke6(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler6)fn)(a[0], a[1], a[2], a[3], a[4], a[5], user);
}
void invoke7(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler7)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], user);
}
void invoke8(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler8)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], user);
}
void invoke9(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler9)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], user);
}
void invoke10(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler10)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], user);
}
void invoke11(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler11)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], user);
}
void invoke12(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler12)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], user);
}
void invoke13(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler13)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], user);
}
void invoke14(UE2Event_Fn fn, const uintptr_t *a, void *user) {
  (void)a;
  ((UE2Event_Handler14)fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], user);
}

const InvokeFn Invokers[UE2Event_MaxArguments + 1] = {invoke0, invoke1, invoke2, invoke3, invoke4, invoke5, invoke6, invoke7, invoke8, invoke9, invoke10, invoke11, invoke12, invoke13, invoke14};

struct Call {
  int32_t arity;
  uintptr_t arguments[UE2Event_MaxArguments];
  UE2Event_SyncData *syncData;
  void **userDataCell;
  UE2Event_Fn *cleanupCell;
  UE2Event_Fn *handlerCell;
  IUnknownBaseClass *owner;
  InvokeFn invoke; // the thunk of this call's arity
};

int runCall(void *data, void *) {
  Call *c = (Call *)data;
  if (c->syncData == nullptr || c->handlerCell == nullptr) return 0;
  UE2Event_SyncData_lock(c->syncData, 1);
  UE2Event_Fn handler = *c->handlerCell;
  if (handler != nullptr && !c->syncData->destroyed)
    c->invoke(handler, c->arguments, c->userDataCell != nullptr ? *c->userDataCell : nullptr);
  UE2Event_SyncData_lock(c->syncData, 0);
  return 0;
}

void cleanUp(InvokeFn invoke, UE2Event_Fn *cleanupCell, const uintptr_t *args) {
  if (cleanupCell != nullptr && *cleanupCell != nullptr) invoke(*cleanupCell, args, nullptr);
}

void disposeCall(void *data) {
  Call *c = (Call *)data;
  cleanUp(c->invoke, c->cleanupCell, c->arguments);
  IUnknown_release(c->owner);
  Pal_Mem_free(c);
}

int queueCall(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
              UE2Event_Fn *handlerCell, int arity, const uintptr_t *args,
              UE2Event_SyncData *syncData, void **userDataCell) {
  IUnknown_addRef(owner);
  Call *c = (Call *)Pal_Mem_calloc(1, sizeof *c);
  Command *cmd = nullptr;
  if (c != nullptr) {
    c->arity = arity;
    for (int i = 0; i < arity; i++) c->arguments[i] = args[i];
    c->syncData = syncData;
    c->userDataCell = userDataCell;
    c->cleanupCell = cleanupCell;
    c->handlerCell = handlerCell;
    c->owner = owner;
    c->invoke = Invokers[arity];
    cmd = Command_create(runCall, disposeCall, c, "UE2Event_callback");
  }
  if (cmd == nullptr) {
    cleanUp(Invokers[arity], cleanupCell, args);
    IUnknown_release(owner);
    Pal_Mem_free(c);
    Error_setIgnoreErrOom();
    return 0;
  }
  int err = ctx != nullptr && Component_slot(ctx)->ue2Event != nullptr ? CommandProcessor_post(Component_slot(ctx)->ue2Event, &cmd)
                                                       : Error_CmdProc_Frozen;
  if (err != 0) {
    Command_destroy(cmd);
    if (err == Error_OutOfMemory) {
      Error_setIgnoreErrOom();
      return 0;
    }
  }
  return err;
}

struct Work {
  UE2Event_WorkFn execute;
  UE2Event_WorkFn destroy;
  void *data;
};

int runWork(void *data, void *) {
  Work *w = (Work *)data;
  w->execute(w->data);
  return 0;
}

void disposeWork(void *data) {
  Work *w = (Work *)data;
  if (w->destroy != nullptr) w->destroy(w->data);
  Pal_Mem_free(w);
}

} // namespace

int UE2Event_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_BadArgument;
  RecursiveMutex *lock = (RecursiveMutex *)Pal_Mem_calloc(1, sizeof *lock);
  if (lock == nullptr) return Error_OutOfMemory;
  int err = RecursiveMutex_initialise(ctx, lock);
  if (err != 0) {
    Pal_Mem_free(lock);
    return err;
  }
  CommandProcessor_Options options;
  CommandProcessor_Options_initialise(&options);
  options.stackSize = 8192;
  options.priority = 3;
  CommandProcessor *p = nullptr;
  err = CommandProcessor_create(ctx, &options, "UE2Event", &p);
  if (err != 0) {
    RecursiveMutex_finalise(lock);
    Pal_Mem_free(lock);
    return err;
  }
  Component_slot(ctx)->ue2HandlerLock = lock;
  Component_slot(ctx)->ue2Event = p;
  CommandProcessor_start(p);
  return 0;
}

void UE2Event_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr) return;
  CommandProcessor_destroy(Component_slot(ctx)->ue2Event);
  Component_slot(ctx)->ue2Event = nullptr;
  if (Component_slot(ctx)->ue2HandlerLock != nullptr) {
    RecursiveMutex_finalise(Component_slot(ctx)->ue2HandlerLock);
    Pal_Mem_free(Component_slot(ctx)->ue2HandlerLock);
    Component_slot(ctx)->ue2HandlerLock = nullptr;
  }
}

void UE2Event_queueWaitEmpty(Kelda_Context *ctx) {
  if (ctx == nullptr || Component_slot(ctx)->ue2Event == nullptr) return;
  CommandProcessor_freeze(Component_slot(ctx)->ue2Event, 0);
  CommandProcessor_wait(Component_slot(ctx)->ue2Event);
}

int UE2Event_queue(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[1] = {0};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 0, args, syncData, userDataCell);
}
int UE2Event_queue1(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[1] = {a1};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 1, args, syncData, userDataCell);
}
int UE2Event_queue2(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[2] = {a1, a2};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 2, args, syncData, userDataCell);
}
int UE2Event_queue3(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[3] = {a1, a2, a3};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 3, args, syncData, userDataCell);
}
int UE2Event_queue4(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[4] = {a1, a2, a3, a4};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 4, args, syncData, userDataCell);
}
int UE2Event_queue5(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[5] = {a1, a2, a3, a4, a5};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 5, args, syncData, userDataCell);
}
int UE2Event_queue6(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[6] = {a1, a2, a3, a4, a5, a6};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 6, args, syncData, userDataCell);
}
int UE2Event_queue7(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[7] = {a1, a2, a3, a4, a5, a6, a7};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 7, args, syncData, userDataCell);
}
int UE2Event_queue8(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[8] = {a1, a2, a3, a4, a5, a6, a7, a8};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 8, args, syncData, userDataCell);
}
int UE2Event_queue9(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[9] = {a1, a2, a3, a4, a5, a6, a7, a8, a9};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 9, args, syncData, userDataCell);
}
int UE2Event_queue10(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 10, args, syncData, userDataCell);
}
int UE2Event_queue11(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[11] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 11, args, syncData, userDataCell);
}
int UE2Event_queue12(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[12] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 12, args, syncData, userDataCell);
}
int UE2Event_queue13(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, uintptr_t a13, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[13] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 13, args, syncData, userDataCell);
}
int UE2Event_queue14(Kelda_Context *ctx, IUnknownBaseClass *owner, UE2Event_Fn *cleanupCell,
    UE2Event_Fn *handlerCell, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, uintptr_t a13, uintptr_t a14, UE2Event_SyncData *syncData, void **userDataCell) {
  const uintptr_t args[14] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14};
  return queueCall(ctx, owner, cleanupCell, handlerCell, 14, args, syncData, userDataCell);
}

int UE2Event_post(Kelda_Context *ctx, UE2Event_WorkFn execute, UE2Event_WorkFn destroy, void *data) {
  if (execute == nullptr) return Error_BadArgument;
  Work *w = (Work *)Pal_Mem_malloc(sizeof *w);
  Command *cmd = nullptr;
  if (w != nullptr) {
    *w = {execute, destroy, data};
    cmd = Command_create(runWork, disposeWork, w, "UE2Event_post");
  }
  if (cmd == nullptr) {
    // As a refused command's disposal does, so that every failure has
    // disposed of the data.
    Pal_Mem_free(w);
    if (destroy != nullptr) destroy(data);
    return Error_OutOfMemory;
  }
  int err = ctx != nullptr && Component_slot(ctx)->ue2Event != nullptr ? CommandProcessor_post(Component_slot(ctx)->ue2Event, &cmd)
                                                       : Error_CmdProc_Frozen;
  if (err != 0) Command_destroy(cmd);
  return err;
}

void UE2Event_runAsHandler(Kelda_Context *ctx, UE2Event_WorkFn fn, void *data) {
  RecursiveMutex *lock = ctx != nullptr ? Component_slot(ctx)->ue2HandlerLock : nullptr;
  if (lock != nullptr) RecursiveMutex_lock(lock);
  fn(data);
  if (lock != nullptr) RecursiveMutex_unlock(lock);
}

int UE2Event_SyncData_initialise(Kelda_Context *ctx, UE2Event_SyncData *syncData) {
  if (syncData == nullptr) return Error_BadArgument;
  syncData->lock = ctx != nullptr ? Component_slot(ctx)->ue2HandlerLock : nullptr;
  syncData->destroyed = 0;
  return 0;
}

void UE2Event_SyncData_finalise(UE2Event_SyncData *) {}

void UE2Event_SyncData_lock(UE2Event_SyncData *syncData, int flag) {
  if (syncData == nullptr || syncData->lock == nullptr) return;
  if (flag) RecursiveMutex_lock(syncData->lock);
  else RecursiveMutex_unlock(syncData->lock);
}

int UE2Event_SyncData_destroy(UE2Event_SyncData *syncData) {
  if (syncData == nullptr) return 0;
  UE2Event_SyncData_lock(syncData, 1);
  syncData->destroyed = 1;
  UE2Event_SyncData_lock(syncData, 0);
  return 0;
}
