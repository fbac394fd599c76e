#include <stdint.h>

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/tests/support/test_support.h"

static Alien_Context *testHost;
static Quarel_Context *testCore;

Alien_Context *KeldaTest_host(void) { return testHost; }
Quarel_Context *KeldaTest_core(void) { return testCore; }
Kelda_Context *KeldaTest_context(void) { return testCore != nullptr ? testCore->keldaContext : nullptr; }

int KeldaTest_startEngine(void) {
  testHost = Alien_Context_create();
  if (testHost == nullptr) return 1;
  Alien_setGlobalContext(testHost);
  testHost->screenWidth = 1024;
  testHost->screenHeight = 768;
  // The core's own first steps, with the growing heap (start flag bit 0).
  testCore = OsHooks_coldStartCore(testHost, 1);
  return testCore != nullptr && testCore->keldaContext != nullptr ? 0 : 1;
}
