#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_thread.h"
#include "apps/tablet-alien/src/alien_timer.h"
#include "apps/tablet-alien/src/tests/task_count.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/heap_plat.h"

static Alien_Context *testHost;
static Quarel_Context *testCore;
static Kelda_Context *testContext;

Alien_Context *KeldaTest_host(void) { return testHost; }

int KeldaTest_startHostThreads(void) {
  if (AlienThread_start(testHost) != 0) return -1;
  testHost->currentThread = testHost->mainThread;
  return 0;
}

void KeldaTest_finaliseHostThreads(void) {
  AlienThread_finalise(testHost);
  testHost->currentThread = nullptr;
}

void KeldaTest_lockHost(void) { pthread_mutex_lock(&testHost->lock); }
void KeldaTest_unlockHost(void) { pthread_mutex_unlock(&testHost->lock); }
int KeldaTest_taskCount(void) { return TestSupport_taskCount(); }
void KeldaTest_stopHostTimer(void) { Tablet_Timer_destroy(testHost); }
unsigned long KeldaTest_hostAllocation(void) { return Tablet_Memory_currentAllocation(); }

KeldaTest_HostThreads KeldaTest_hostThreads(void) {
  KeldaTest_HostThreads h = {0, false, false, false};
  for (AlienThread *t = testHost->threadList; t != nullptr; t = t->next) h.records++;
  h.mainFirst = testHost->threadList != nullptr && testHost->threadList == testHost->mainThread;
  h.mainSet = testHost->mainThread != nullptr;
  h.currentSet = testHost->currentThread != nullptr;
  return h;
}
Quarel_Context *KeldaTest_core(void) { return testCore; }
Kelda_Context *KeldaTest_context(void) { return testContext; }

int KeldaTest_startEngine(void) {
  testHost = Alien_Context_create();
  if (testHost == nullptr) return 1;
  Alien_setGlobalContext(testHost);
  testHost->screenWidth = 1024;
  testHost->screenHeight = 768;

  // The core's start: the core context at the start of the raw heap block,
  // made known to the host before the first allocation, then the platform's
  // cold start and heap growth switched on (start flag bit 0).
  testCore = Heap_Plat_coldInitialise();
  if (testCore == nullptr) return 1;
  testCore->alienContext = testHost;
  testCore->utcDifference = INT32_MIN;
  AlienEvent_setQuarelContext(testHost, testCore);
  ColdInitialise();
  Heap_useExpandingHeap(1);

  // The engine context stays outside the engine heap, so that tests which
  // count engine bytes do not see it.
  testContext = (Kelda_Context *)calloc(1, sizeof *testContext);
  if (testContext == nullptr) return 1;
  testCore->keldaContext = testContext;
  testContext->core = testCore;
  return 0;
}
