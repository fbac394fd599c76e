// The records behind the event system, shared by its queue, memory and
// timer modules (and their tests).
#pragma once

#include "libraries/platform/event/event.h"
#include "libraries/platform/thread/pal_thread.h"

enum {
  EventMem_BlockSize = 32, // room for pointer-sized fields
  EventMem_Blocks = 512,
  EventMem_Header = sizeof(size_t),
  EventMem_MapWords = EventMem_Blocks / 32,
  // Largest total (header included) taken from the pool: a run of at most
  // 32 blocks spans at most two map words.
  EventMem_PoolLimit = 32 * EventMem_BlockSize
};

struct Event_MemPool {
  uint32_t map[EventMem_MapWords]; // bit k % 32 of word k / 32: block k used
  Pal_Thread_Mutex mutex;
  alignas(16) unsigned char area[EventMem_Blocks * EventMem_BlockSize];
};

struct Event_QueueNode {
  Event *event; // null while the processor handles it
  Event_QueueNode *next;
};

struct Event_HandlerNode {
  int references; // 1 while registered; a deregistration adds 1
  Pal_Thread_Mutex mutex; // held for the whole call
  int active;
  int removed;
  Event_HandlerNode *next;
  Event_HandlerNode *matched;
  int type;
  Event_HandlerFn fn;
  void *data;
};

struct Event_DefaultHandler {
  int type;
  Event_HandlerFn fn;
  void *data;
  int released;
  Pal_Thread_Mutex mutex;
};

enum {
  EventTimer_Idle = 0,
  EventTimer_Running = 1,
  EventTimer_RunningRescheduled = 2,
  EventTimer_RunningRemoved = 3,
  EventTimer_Dead = 4
};

struct Event_TimerNode {
  Event_TimerFn fn;
  int id;
  void *data;
  uint32_t due;
  int interval;
  int flags;
  int suspended;
  int infoRecord;
  int remaining;
  int waiters;
  int state;
  Event_TimerNode *next;
  Pal_Thread_Semaphore semaphore;
  Event_TimerNode *dueNext;
};

struct Event_TimerThread {
  Pal_Thread *thread;
  Pal_Thread_Semaphore wake;
  uint32_t nextDue;
  int nextDueSet; // a due time of 0 is a real one
};

struct Event_Timers {
  Event_TimerNode *head;
  int processing;
  Pal_Thread_Mutex mutex;
  Event_TimerThread *thread;
  int lastId;
};

struct Event_Context {
  Event_QueueNode *queueHead;
  Event_QueueNode *queueTail;
  Pal_Thread_Semaphore drained;
  Pal_Thread_Semaphore wake;
  Pal_Thread_Mutex queueMutex;
  int frozen;
  Event_HandlerNode *handlers;
  Pal_Thread_Mutex handlerMutex;
  Event_DefaultHandler defaults[Event_Type_Count];
  Event_Timers timers;
  Kelda_Context *ctx;
  int flags;
  Event_MemPool *pool;
  Pal_Thread *thread;
  int shutdownId;
  volatile int lostEvent;
};

// Destroys event with ctx's event memory (null ctx: the running thread's).
void Event_destroyEventIn(Kelda_Context *ctx, Event *event);
// Frees the dead timers and the timer mutex of ec.
void Event_Timers_finalise(Event_Context *ec);
