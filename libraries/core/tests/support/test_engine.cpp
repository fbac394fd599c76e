#include <stdint.h>
#include <stdlib.h>

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/core/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"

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

  testCore = (Quarel_Context *)calloc(1, sizeof *testCore);
  testContext = (Kelda_Context *)calloc(1, sizeof *testContext);
  if (testCore == nullptr || testContext == nullptr) return 1;
  testCore->keldaContext = testContext;
  testCore->alienContext = testHost;
  testCore->utcDifference = INT32_MIN;
  testContext->core = testCore;
  AlienEvent_setQuarelContext(testHost, testCore);
  return 0;
}
