// The host's one record, Alien_Context, and the process-wide pointer to it.
//
// main() allocates the record zero-filled before anything else, sets the
// global pointer once and frees the record last. Every host service receives
// the record from the engine as its first argument; host threads started
// without an argument (timer, TCP, backing threads) reach it through
// Alien_getGlobalContext().
//
// The host mutex `lock` serialises every entry from a host thread into the
// engine: a host thread takes it right before an engine entry and releases it
// right after. Host services called by the engine run with it already held
// and never take it themselves.
#pragma once

#include <pthread.h>
#include <time.h>

#include "libraries/platform/alien_types.h"

struct TimerInfo;
struct SemaphorePool;
struct AlienThread;
struct OpenGLContext;
struct MemoryScreen;

struct Alien_Context {
  Quarel_Context *quarelContext; // engine's core context, or null
  int shutdown;                  // 1 once the platform asked to exit
  pthread_mutex_t lock;          // the host mutex: plain, non-recursive
  struct TimerInfo *timerInfo;   // created on the first timer request
  pthread_t timerThread;
  struct SemaphorePool *semaphores;
  struct AlienThread *mainThread;
  struct AlienThread *currentThread;
  struct AlienThread *threadList;
  void *screenContext; // window-system context
  void *window;
  void *buffer;
  void *screenPtr; // software screen buffer; never set (GPU rendering only)
  int screenWidth;
  int screenHeight;
  AlienScreenOrientation screenLock;
  unsigned char keyboardShown;
  struct OpenGLContext *glContext;
  QuarelUserRequest_Request *pendingRequest; // image pick waiting for a dialog
  int numPages;
  // Called first with every information event the host receives; null
  // normally (test programs record the events through it).
  void (*informationObserver)(Alien_Context *ac, int event, void *eventData);
  struct MemoryScreen *memoryScreen; // the headless screen (no GL); null with GL
  // Offered every user request first; null normally (test programs answer
  // requests through it). Nonzero when it took the request: it then answers
  // through QuarelUserRequest_notify, as the host does.
  int (*userRequestObserver)(Alien_Context *ac, QuarelUserRequest_Request *request);
  // Told of every system task the engine asks the host to run, before the
  // host runs it; null normally (test programs record the tasks through it).
  void (*taskObserver)(Alien_Context *ac, AlienSystem_Task task, const char *parameters);
};

// The global host context, written once by main (or a test harness) before
// any host service runs.
void Alien_setGlobalContext(Alien_Context *ac);
Alien_Context *Alien_getGlobalContext(void);

// Allocates a zero-filled record with its host mutex initialised; null on
// failure. Alien_Context_destroy releases it (null accepted).
Alien_Context *Alien_Context_create(void);
void Alien_Context_destroy(Alien_Context *ac);

// Live bytes counted against the memory cap (blocks plus their headers).
unsigned long Tablet_Memory_currentAllocation(void);
// Allocations refused since the start (the cap reached or the system out
// of memory).
unsigned long Tablet_Memory_refusals(void);
// Lowers the cap to bytes for the rest of the run (a higher value changes
// nothing): for test harnesses that make memory run out sooner.
void Tablet_Memory_lowerCap(unsigned long bytes);

// The host clock's difference from UTC at `instant`: standard time's, in
// seconds east of UTC, and the daylight-saving shift in force then, in
// minutes (0 outside daylight saving). Returns 0, both cleared, when the C
// library cannot place the instant.
int Alien_utcDifferenceAt(time_t instant, int *standardSeconds, int *dstMinutes);

// AlienEvent_setQuarelContext with the instant given rather than read from
// the clock: a context without its own difference takes the one at `instant`.
void AlienEvent_setQuarelContextAt(Alien_Context *ac, Quarel_Context *pc, time_t instant);
