#include <stdint.h>
#include <stdlib.h>

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/heap_plat.h"

static Alien_Context *testHost;
static Quarel_Context *testCore;
static Kelda_Context *testContext;

Alien_Context *KeldaTest_host(void) { return testHost; }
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
