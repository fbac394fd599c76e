// Mutexes with priority inheritance and deadlock detection, counting
// semaphores with interruptible waits, and the priority operations.
//
// A thread's effective priority is the largest of its base priority, the
// priority of the first thread joining it (waiting for its exitMutex) and
// that of the first waiter of every mutex it holds. It is raised eagerly
// when a more urgent thread starts to wait, and recomputed when the thread
// hands a mutex on or its base priority drops. Ownership passes straight
// from the unlocker to the first waiter, so a mutex with waiters is never
// free and nobody overtakes a waiter.
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/runtime/pal_abort.h"
#include "libraries/platform/thread/pal_thread_model.h"

namespace {

Kelda_Context *contextOf(Pal_Thread_Scheduler *s) { return s->core->keldaContext; }

// Waiting needs a soft thread to park and a scheduler that may switch.
Pal_Thread *waitingThread(Pal_Thread_Scheduler *s) {
  if (s->noReschedule || s->current == nullptr) Pal_abort();
  return s->current;
}

void markWaitingForMutex(Pal_Thread *t, Pal_Thread_Mutex *m) {
  t->flags |= Pal_Thread_Flag_WaitMutex;
  t->waitMutex = m;
}

// Raises the owners along the chain of mutexes, starting at owner, to
// priority, stopping at the first that already runs at least as urgently.
void inheritPriority(Pal_Thread *owner, uint32_t priority) {
  while (owner != nullptr && priority > owner->priority) {
    owner->priority = priority;
    Pal_Thread_requeueThread(owner);
    if ((owner->flags & Pal_Thread_Flag_WaitMutex) == 0) break;
    owner = owner->waitMutex->owner;
  }
}

void resetPriority(Pal_Thread *t) {
  uint32_t old = t->priority;
  uint32_t p = t->basePriority;
  Pal_Thread *joiner = t->exitMutex.waiters;
  if (joiner != nullptr) {
    if (t->priority == joiner->priority) return;
    if (joiner->priority > p) p = joiner->priority;
  }
  for (Pal_Thread_Mutex *m = t->exitMutex.next; m != nullptr; m = m->next) {
    if (m->waiters != nullptr && m->waiters->priority > p) p = m->waiters->priority;
  }
  t->priority = p;
  if (p != old) Pal_Thread_requeueThread(t);
}

// Makes w runnable again after a hand-over.
void release(Pal_Thread_Scheduler *s, Pal_Thread *w) {
  Pal_Thread_enqueue(&s->runQueue, w);
  s->runnableCount++;
}

} // namespace

/* ---- mutexes ---------------------------------------------------------------------- */

int Pal_Thread_mutexInit(Kelda_Context *ctx, Pal_Thread_Mutex *m) {
  m->owner = nullptr;
  m->next = nullptr;
  m->waiters = nullptr;
  m->scheduler = ctx != nullptr ? ctx->scheduler : nullptr;
  return 0;
}

void Pal_Thread_doMutexLock(Pal_Thread_Mutex *m) {
  Pal_Thread_Scheduler *s = m->scheduler;
  if (s == nullptr) return;
  if (s->noReschedule) Pal_abort();
  Pal_Thread *cur = s->current;
  if (m->owner != nullptr) {
    cur = waitingThread(s);
    // A relock, or a lock that closes a cycle of waiting threads, can never
    // be granted. The mark lets a thread dump show the cycle.
    if (m->owner == cur) {
      markWaitingForMutex(cur, m);
      Pal_abort();
    }
    for (Pal_Thread *o = m->owner; (o->flags & Pal_Thread_Flag_WaitMutex) != 0;) {
      o = o->waitMutex->owner;
      if (o == cur) {
        markWaitingForMutex(cur, m);
        Pal_abort();
      }
    }
    markWaitingForMutex(cur, m);
    inheritPriority(m->owner, cur->priority);
    Pal_Thread_enqueue(&m->waiters, cur);
    Pal_Thread_yield(contextOf(s));
    // Runs again only once an unlock has made it the owner.
  } else {
    m->owner = cur;
    if (cur == nullptr) return; // the host side: nothing to link
  }
  m->next = cur->exitMutex.next;
  cur->exitMutex.next = m;
}

void Pal_Thread_doMutexUnlock(Pal_Thread_Mutex *m) {
  Pal_Thread_Scheduler *s = m->scheduler;
  if (s == nullptr) return;
  Pal_Thread *cur = s->current;
  if (cur != nullptr && m != &cur->exitMutex) {
    for (Pal_Thread_Mutex *p = &cur->exitMutex; p->next != nullptr; p = p->next) {
      if (p->next == m) {
        p->next = m->next;
        break;
      }
    }
  }
  m->next = nullptr;
  Pal_Thread *w = m->waiters;
  if (w == nullptr) {
    m->owner = nullptr;
    return;
  }
  m->waiters = w->queueNext;
  w->queueNext = nullptr;
  w->waitMutex = nullptr;
  w->flags &= ~(unsigned)Pal_Thread_Flag_WaitMutex;
  release(Pal_Thread_schedulerOf(w), w);
  m->owner = w;
  // When our boost came from w, drop it and let w take over at once.
  if (cur != nullptr && cur->priority > cur->basePriority && cur->priority == w->priority) {
    resetPriority(cur);
    Pal_Thread_yield(contextOf(s));
  }
}

void Pal_Thread_doMutexDestroy(Pal_Thread_Mutex *m) { (void)m; }

/* ---- semaphores --------------------------------------------------------------------- */

int Pal_Thread_semaphoreInit(Kelda_Context *ctx, Pal_Thread_Semaphore *s, unsigned initial,
                             unsigned maximum) {
  s->count = initial;
  s->maximum = maximum;
  s->scheduler = ctx != nullptr ? ctx->scheduler : nullptr;
  s->waiters = nullptr;
  return 0;
}

void Pal_Thread_semaphoreWait(Pal_Thread_Semaphore *s) {
  Pal_Thread_Scheduler *sch = s->scheduler;
  if (sch == nullptr) return;
  if (sch->noReschedule) Pal_abort();
  if (s->count > 0) {
    s->count--;
    return;
  }
  Pal_Thread *cur = waitingThread(sch);
  Pal_Thread_enqueue(&s->waiters, cur);
  cur->flags |= Pal_Thread_Flag_WaitSemaphore;
  cur->waitSemaphore = s;
  Pal_Thread_yield(contextOf(sch));
  // Runs again once a signal handed it a unit or cancelled the wait.
}

void Pal_Thread_semaphoreSignal(Pal_Thread_Semaphore *s) {
  Pal_Thread_Scheduler *sch = s->scheduler;
  if (sch == nullptr) return;
  Pal_Thread *cur = sch->current;
  if (sch->inScheduler && cur != nullptr && (cur->flags & Pal_Thread_Flag_WaitSemaphore) != 0 &&
      cur->waitSemaphore == s) {
    // Signalled from the waiter's own yield (a timer fired by its clock
    // read): it simply stops waiting.
    Pal_Thread_unqueue(&s->waiters, cur);
    cur->flags &= ~(unsigned)Pal_Thread_Flag_WaitSemaphore;
    cur->waitSemaphore = nullptr;
    return;
  }
  Pal_Thread *w = s->waiters;
  if (w == nullptr) {
    if (s->count < s->maximum) s->count++;
    return;
  }
  s->waiters = w->queueNext;
  w->queueNext = nullptr;
  w->waitSemaphore = nullptr;
  w->flags &= ~(unsigned)Pal_Thread_Flag_WaitSemaphore;
  release(Pal_Thread_schedulerOf(w), w);
  if (cur != nullptr && !sch->inScheduler && w->priority > cur->priority && !sch->core->aborted)
    Pal_Thread_yield(contextOf(sch));
}

int Pal_Thread_semaphoreWaitInterruptible(Pal_Thread_Semaphore *s) {
  Pal_Thread_Scheduler *sch = s->scheduler;
  if (sch == nullptr) return 0;
  Pal_Thread *cur = sch->current;
  if (cur == nullptr) {
    Pal_Thread_semaphoreWait(s); // the host side only takes a unit that is there
    return 0;
  }
  if ((cur->flags & Pal_Thread_Flag_Shutdown) != 0) return 51;
  cur->flags |= Pal_Thread_Flag_Interruptible;
  cur->interruptSemaphore = s;
  Pal_Thread_semaphoreWait(s);
  cur->interruptSemaphore = nullptr;
  cur->flags &= ~(unsigned)Pal_Thread_Flag_Interruptible;
  return (cur->flags & Pal_Thread_Flag_Shutdown) != 0 ? 51 : 0;
}

void Pal_Thread_semaphoreValue(Pal_Thread_Semaphore *s, unsigned *out) { *out = s->count; }

void Pal_Thread_semaphoreDestroy(Pal_Thread_Semaphore *s) { (void)s; }

int Pal_Thread_block(Kelda_Context *ctx) {
  Pal_Thread_Scheduler *s = ctx != nullptr ? ctx->scheduler : nullptr;
  if (s == nullptr || s->current == nullptr) return 0;
  return Pal_Thread_semaphoreWaitInterruptible(&s->current->blockSemaphore);
}

int Pal_Thread_unblock(Pal_Thread *thread) {
  if (thread != nullptr) Pal_Thread_semaphoreSignal(&thread->blockSemaphore);
  return 0;
}

/* ---- shutdown requests and priorities ---------------------------------------------- */

void Pal_Thread_shutdown(Pal_Thread *t) {
  if (t == nullptr || (t->flags & Pal_Thread_Flag_Shutdown) != 0) return;
  t->flags |= Pal_Thread_Flag_Shutdown;
  if ((t->flags & Pal_Thread_Flag_Interruptible) == 0) return;
  if ((t->flags & Pal_Thread_Flag_WaitSemaphore) == 0) {
    // Released already but not run yet: give the unit it took back.
    if (t->interruptSemaphore != nullptr) Pal_Thread_semaphoreSignal(t->interruptSemaphore);
    return;
  }
  // Put it first in line, whatever its priority, and release it.
  Pal_Thread_Semaphore *s = t->waitSemaphore;
  Pal_Thread_unqueue(&s->waiters, t);
  t->queueNext = s->waiters;
  s->waiters = t;
  Pal_Thread_semaphoreSignal(s);
}

void Pal_Thread_setPriority(Pal_Thread *t, unsigned priority) {
  if (t == nullptr) return;
  if (priority > t->priority) {
    t->priority = priority;
    Pal_Thread_requeueThread(t);
    if ((t->flags & Pal_Thread_Flag_WaitMutex) != 0) inheritPriority(t->waitMutex->owner, priority);
    t->basePriority = priority;
  } else if (t->priority > t->basePriority) {
    t->basePriority = priority; // the boost stays until it is reset
    return;
  } else if (priority == t->priority) {
    return;
  } else {
    t->basePriority = priority;
    resetPriority(t);
  }
  Pal_Thread_Scheduler *s = Pal_Thread_schedulerOf(t);
  if (s->current != nullptr && s->current->priority < priority &&
      (t->flags & Pal_Thread_Flag_NotRunnable) == 0)
    Pal_Thread_yield(contextOf(s));
}
