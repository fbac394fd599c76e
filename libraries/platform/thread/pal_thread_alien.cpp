// The host-thread model and the abort path.
//
// An abort is a non-local jump: the soft thread that aborts parks itself for
// good and wakes the host side, which destroys every backing thread and
// long-jumps to the point its entry into the engine saved. The engine never
// resumes a soft thread afterwards.
#include "libraries/platform/thread/pal_thread_alien.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/alien_thread.h"
#include "libraries/platform/thread/pal_thread_model.h"

namespace {

Alien_Context *hostOf(Pal_Thread_Scheduler *s) { return s->core->alienContext; }

void finalise(Pal_Thread_Scheduler *scheduler) { (void)scheduler; }

// Runs on the backing host thread the first time it is switched to.
void startThread(void *thread) {
  (void)thread;
  Pal_Thread_run();
}

void *createThread(Pal_Thread_Scheduler *s, Pal_Thread *thread, unsigned long stackSize) {
  if (thread == nullptr) return nullptr;
  AlienThread *handle = AlienThread_create(hostOf(s), startThread, thread, stackSize);
  // The backing thread starts itself: the scheduler must never do it.
  if (handle != nullptr) thread->flags |= Pal_Thread_Flag_Started;
  return handle;
}

void destroyThread(Pal_Thread_Scheduler *s, Pal_Thread *thread) {
  if (thread == nullptr) return;
  AlienThread_destroy(hostOf(s), (AlienThread *)thread->hostThread);
  thread->hostThread = nullptr;
}

void abortApp(Quarel_Context *core);

void switchThread(Pal_Thread_Scheduler *s, void *handle) {
  AlienThread_switch(hostOf(s), (AlienThread *)handle);
  if (s->core->aborted == 1) abortApp(s->core);
}

void abortApp(Quarel_Context *core) {
  Pal_Thread_Scheduler *s = core->scheduler;
  Alien_Context *ac = core->alienContext;
  if (s->current != nullptr) {
    // On a soft thread: wake the host side, which finishes the abort and
    // destroys this thread while it is parked here.
    s->current = nullptr;
    for (;;) AlienThread_switch(ac, nullptr);
  }
  AlienThread_abort(ac);
  Pal_longjmp(core->abortJump, 1);
}

unsigned long getFreeStackSize(Pal_Thread_Scheduler *s, Pal_Thread *thread) {
  (void)thread;
  return AlienThread_getFreeStack(hostOf(s));
}

} // namespace

Pal_ThreadModel_Initialiser Quarel_ThreadModel_alienThreads(void) {
  return Pal_Thread_Alien_initialise;
}

void Pal_Thread_Alien_initialise(Quarel_Context *core) {
  core->scheduler->model = Pal_ThreadModel{
      .hostThreads = 1,
      .finalise = finalise,
      .createThread = createThread,
      .destroyThread = destroyThread,
      .startThread = startThread,
      .switchThread = switchThread,
      .abortApp = abortApp,
      .getFreeStackSize = getFreeStackSize,
      .getJumpBuffer = nullptr,
      .nameThread = nullptr,
      .hostHandle = nullptr,
  };
}

void Pal_Thread_abort(Quarel_Context *core) {
  Alien_Context *ac = core->alienContext;
  if (core->scheduler == nullptr) {
    AlienError_fatal(ac);
    return;
  }
  if (core->keldaContext != nullptr && core->keldaContext->fatalAbort != 0) AlienError_fatal(ac);
  core->scheduler->model.abortApp(core);
}
