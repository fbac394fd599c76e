// Host thread service: a host thread and a semaphore behind every soft thread.
//
// Only the thread that currently runs engine code touches the pool, the
// thread list and currentThread; the hand-over of the semaphores orders
// their accesses, so they need no lock of their own. A backing thread that
// ends returns its semaphore to the pool while its destroyer waits for it in
// pthread_join.
#include "apps/tablet-alien/src/alien_thread.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/platform/alien_services.h"

namespace {

constexpr int kInitialSemaphores = 32;
constexpr unsigned long kFreeStack = 0x100000;

struct AlienThreadSetup {
  AlienThread *thread;
  AlienThread_StartFunc startFn;
  void *startData;
};

[[noreturn]] void fatalAssertion(const char *expression) {
  fprintf(stderr, "assertion failed: %s\n", expression);
  fflush(stderr);
  abort();
}

sem_t *newSemaphore(void) {
  sem_t *s = (sem_t *)malloc(sizeof *s);
  if (s == nullptr) return nullptr;
  if (sem_init(s, 0, 0) != 0) {
    free(s);
    return nullptr;
  }
  return s;
}

void deleteSemaphore(sem_t *s) {
  sem_destroy(s);
  free(s);
}

sem_t *getSemaphoreFromPool(Alien_Context *context) {
  SemaphorePool *node = context->semaphores;
  if (node == nullptr) return newSemaphore();
  context->semaphores = node->next;
  sem_t *s = node->semaphore;
  free(node);
  return s;
}

// 0, or -1 when the node cannot be had (the semaphore is then destroyed, so
// that nothing leaks).
int addSemaphoreToPool(Alien_Context *context, sem_t *s) {
  SemaphorePool *node = (SemaphorePool *)malloc(sizeof *node);
  if (node == nullptr) {
    deleteSemaphore(s);
    return -1;
  }
  node->semaphore = s;
  node->next = context->semaphores;
  context->semaphores = node;
  return 0;
}

// Waits on s, again after every interruption by a signal; 0 or errno.
int waitSemaphore(sem_t *s) {
  while (sem_wait(s) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void unlink(Alien_Context *ac, AlienThread *thread) {
  AlienThread **link = &ac->threadList;
  while (*link != thread) {
    if (*link == nullptr) fatalAssertion("threadList != NULL");
    link = &(*link)->next;
  }
  *link = thread->next;
  thread->next = nullptr;
}

void *threadStart(void *arg) {
  AlienThreadSetup *setup = (AlienThreadSetup *)arg;
  AlienThread *thread = setup->thread;
  AlienThread_StartFunc startFn = setup->startFn;
  void *startData = setup->startData;
  free(setup);

  int err = waitSemaphore(thread->semaphore);
  if (err != 0) {
    printf("[%lu] ", AlienTimer_getUptime(Alien_getGlobalContext()));
    printf("threadStart: err = %d, errno = %d (%s)\n", err, err, strerror(err));
    fatalAssertion("err == 0");
  }
  if (!thread->shuttingDown) {
    startFn(startData);
    // A start function that returns has nothing left to run; keep the
    // semaphore owned until the record is destroyed, so that a later post
    // never lands on a pooled semaphore.
    while (!thread->shuttingDown) {
      if (waitSemaphore(thread->semaphore) != 0) fatalAssertion("err == 0");
    }
  }
  addSemaphoreToPool(Alien_getGlobalContext(), thread->semaphore);
  return nullptr;
}

} // namespace

int AlienThread_start(Alien_Context *context) {
  for (int i = 0; i < kInitialSemaphores; i++) {
    sem_t *s = newSemaphore();
    if (s == nullptr || addSemaphoreToPool(context, s) != 0) { // a refused s is gone
      AlienThread_finalise(context);
      return -1;
    }
  }
  context->mainThread = AlienThread_create(context, nullptr, nullptr, 0);
  if (context->mainThread == nullptr) {
    AlienThread_finalise(context);
    return -1;
  }
  return 0;
}

void AlienThread_finalise(Alien_Context *context) {
  AlienThread_abort(context);
  while (context->semaphores != nullptr) {
    SemaphorePool *node = context->semaphores;
    context->semaphores = node->next;
    deleteSemaphore(node->semaphore);
    free(node);
  }
}

AlienThread *AlienThread_create(Alien_Context *ac, AlienThread_StartFunc startFn,
                                void *startData, unsigned long stackSize) {
  (void)stackSize; // host threads get the platform's default stack
  AlienThread *thread = (AlienThread *)calloc(1, sizeof *thread);
  if (thread == nullptr) return nullptr;
  thread->semaphore = getSemaphoreFromPool(ac);
  if (thread->semaphore == nullptr) {
    free(thread);
    return nullptr;
  }
  thread->shuttingDown = false;
  thread->next = ac->threadList;
  ac->threadList = thread;

  if (startFn == nullptr) {
    thread->wthread = pthread_self();
    return thread;
  }

  AlienThreadSetup *setup = (AlienThreadSetup *)malloc(sizeof *setup);
  int created = -1;
  if (setup != nullptr) {
    setup->thread = thread;
    setup->startFn = startFn;
    setup->startData = startData;
    // New backing threads start with the alarm signal blocked.
    sigset_t block, old;
    if (sigemptyset(&block) != 0 || sigaddset(&block, SIGALRM) != 0) fatalAssertion("0 == reterr");
    if (pthread_sigmask(SIG_BLOCK, &block, &old) != 0)
      fatalAssertion("\"pthread_sigmask failed\" == NULL");
    created = pthread_create(&thread->wthread, nullptr, threadStart, setup);
    if (pthread_sigmask(SIG_SETMASK, &old, nullptr) != 0)
      fatalAssertion("\"pthread_sigmask failed\" == NULL");
  }
  if (created != 0) {
    unlink(ac, thread);
    addSemaphoreToPool(ac, thread->semaphore);
    free(thread);
    free(setup);
    return nullptr;
  }
  return thread;
}

void AlienThread_destroy(Alien_Context *ac, AlienThread *thread) {
  if (ac == nullptr || thread == nullptr) return;
  unlink(ac, thread);
  if (thread == ac->mainThread) {
    addSemaphoreToPool(ac, thread->semaphore);
    ac->mainThread = nullptr;
  } else {
    thread->shuttingDown = true;
    sem_post(thread->semaphore);
    pthread_join(thread->wthread, nullptr);
  }
  // The record is gone: nothing may switch away from it any more.
  if (ac->currentThread == thread) ac->currentThread = nullptr;
  free(thread);
}

void AlienThread_switch(Alien_Context *ac, AlienThread *thread) {
  AlienThread *target = thread != nullptr ? thread : ac->mainThread;
  AlienThread *old = ac->currentThread;
  if (old == nullptr) fatalAssertion("oldThread != NULL");
  if (target == nullptr) fatalAssertion("newThread != NULL");
  ac->currentThread = target;
  sem_post(target->semaphore);
  if (waitSemaphore(old->semaphore) != 0) fatalAssertion("err == 0");
  if (old->shuttingDown) {
    addSemaphoreToPool(ac, old->semaphore);
    pthread_exit(nullptr);
  }
}

unsigned long AlienThread_getFreeStack(Alien_Context *ac) {
  (void)ac;
  // The room left below the caller's frame on the calling host thread's
  // stack; kFreeStack when the bounds cannot be read. A thread's stack does
  // not move, so its bounds are read once per host thread (reading them
  // costs system calls).
  static thread_local bool known = false;
  static thread_local uintptr_t low = 0;
  static thread_local size_t size = 0;
  if (!known) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return kFreeStack;
    void *base = nullptr;
    int ok = pthread_attr_getstack(&attr, &base, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok || base == nullptr) return kFreeStack;
    low = (uintptr_t)base;
    known = true;
  }
  uintptr_t at = (uintptr_t)__builtin_frame_address(0);
  if (at < low || at - low > size) return kFreeStack;
  return (unsigned long)(at - low);
}

void AlienThread_abort(Alien_Context *ac) {
  if (ac == nullptr) return;
  while (ac->threadList != nullptr) AlienThread_destroy(ac, ac->threadList);
}
