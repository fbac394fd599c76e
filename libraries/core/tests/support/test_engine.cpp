/*
 * Brings up one host record and one engine core for a test program. KeldaTest_startEngine fills
 * testHost and testCore, which the accessor, thread and time zone functions then use, so it has to
 * run first. Threads are added on request: host threads, then soft threads on them, then the
 * scheduler run under the host mutex. The whole-engine pair works on the context it is passed
 * instead.
 */
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <time.h>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_thread.h"
#include "apps/tablet-alien/src/alien_timer.h"
#include "apps/tablet-alien/src/tests/task_count.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/start/kelda_start.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/quarel_api.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/error.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/thread/pal_thread_alien.h"

static Alien_Context *testHost;
static Quarel_Context *testCore;

Alien_Context *KeldaTest_host(void) { return testHost; }

static int informationCodes[16];
static int informationCounts[16];
static int informationKinds;

// Counts by code; codes beyond the table's room are not kept.
static void recordInformation(Alien_Context *, int event, void *) {
  // Events 5, 9, 5 leave codes 5 and 9 with counts 2 and 1, and informationKinds at 2.
  for (int i = 0; i < informationKinds; i++) {
    if (informationCodes[i] == event) {
      informationCounts[i]++;
      return;
    }
  }
  if (informationKinds < 16) {
    informationCodes[informationKinds] = event;
    informationCounts[informationKinds] = 1;
    informationKinds++;
  }
}

// Switching off clears the counts too, so read them before calling this with 0. Zeroing
// informationKinds is enough to empty the table, because a new slot gets both its code and its
// count written.
void KeldaTest_recordInformationEvents(int on) {
  testHost->informationObserver = nullptr;
  informationKinds = 0;
  if (on) testHost->informationObserver = recordInformation;
}

int KeldaTest_informationEventCount(int code) {
  for (int i = 0; i < informationKinds; i++)
    if (informationCodes[i] == code) return informationCounts[i];
  return 0;
}

int KeldaTest_startHostThreads(void) {
  if (AlienThread_start(testHost) != 0) return -1;
  testHost->currentThread = testHost->mainThread;
  return 0;
}

void KeldaTest_finaliseHostThreads(void) {
  AlienThread_finalise(testHost);
  // Cleared because it was set to the main record of the service just finalised.
  testHost->currentThread = nullptr;
}

int KeldaTest_startSoftThreads(void) {
  static bool up = false;
  if (up) return 0;
  if (KeldaTest_startHostThreads() != 0) return -1;
  int err = Pal_Thread_initialiseSoftThreads(testCore, Quarel_ThreadModel_alienThreads());
  if (err != 0) return err;
  // Set only after both starts succeed, so a failed call is never taken for a finished start.
  up = true;
  return 0;
}

void KeldaTest_runSchedulerToIdle(void) {
  pthread_mutex_lock(&testHost->lock);
  // The mutex is held across all passes, and the loop ends only when a pass reports nothing more
  // to run.
  while (Pal_Thread_runScheduler(testCore)) {
  }
  pthread_mutex_unlock(&testHost->lock);
}

void KeldaTest_lockHost(void) { pthread_mutex_lock(&testHost->lock); }
void KeldaTest_unlockHost(void) { pthread_mutex_unlock(&testHost->lock); }
int KeldaTest_taskCount(void) { return TestSupport_taskCount(); }
int KeldaTest_taskCountReaching(int expected) { return TestSupport_taskCountReaching(expected); }
void KeldaTest_stopHostTimer(void) { Tablet_Timer_destroy(testHost); }
unsigned long KeldaTest_hostAllocation(void) { return Tablet_Memory_currentAllocation(); }

KeldaTest_HostThreads KeldaTest_hostThreads(void) {
  KeldaTest_HostThreads h = {0, false, false, false};
  for (AlienThread *t = testHost->threadList; t != nullptr; t = t->next) h.records++;
  // Without the null test, an empty list and an unset main record would compare equal and count as
  // main first.
  h.mainFirst = testHost->threadList != nullptr && testHost->threadList == testHost->mainThread;
  h.mainSet = testHost->mainThread != nullptr;
  h.currentSet = testHost->currentThread != nullptr;
  return h;
}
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

int KeldaTest_startWholeEngine(Kelda_Context *ctx, int (*registrar)(Kelda_Context *ctx, int flag),
                               const uint16_t *resources) {
  // Spelled out unit by unit because a u"" literal has char16_t elements, which cannot initialise
  // a uint16_t array.
  static const uint16_t FontRoot[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 'n', 'o', 'n', 'e', '/', 0};
  int err = Kelda_initialise_pre_properties(ctx, registrar, nullptr);
  if (err != 0) return err;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"testengine");
  err = ctx->properties == nullptr ? Error_OutOfMemory : Pal_Properties_initialiseCbHandlers(ctx);
  if (err == 0)
    err = Kelda_initialise_post_propertiesCommon(ctx, nullptr, FontRoot, resources, Image_Formats_initialise,
                                                 nullptr, nullptr);
  // The first half has succeeded by here, so a later failure is undone by the full stop; a failure
  // of the first half has already returned above.
  if (err != 0) KeldaTest_stopWholeEngine(ctx, registrar);
  return err;
}

void KeldaTest_stopWholeEngine(Kelda_Context *ctx, int (*registrar)(Kelda_Context *ctx, int flag)) {
  Kelda_finalise(ctx, registrar);
}

void KeldaTest_setTimeZone(const char *zone, uint32_t instant) {
  // The zone of the program's start, kept at the first change.
  static bool kept = false;
  // Kept apart from startZone because an unset TZ and an empty one mean different things to the C
  // library, so an unset one must go back to unset.
  static bool hadZone = false;
  static std::string startZone;
  if (!kept) {
    const char *tz = getenv("TZ");
    hadZone = tz != nullptr;
    if (hadZone) startZone = tz;
    kept = true;
  }
  if (zone != nullptr) setenv("TZ", zone, 1);
  else if (hadZone) setenv("TZ", startZone.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  int standard = 0, dst = 0;
  (void)Alien_utcDifferenceAt((time_t)instant, &standard, &dst);
  (void)QuarelLocale_setUtcDifference(testCore, standard, dst);
}

// The tm fields count years from 1900 and months from 0: 1970, 1, 1 at midnight becomes tm_year 70
// and tm_mon 0 and gives 0. timegm ignores TZ, so KeldaTest_setTimeZone does not change the
// result.
int64_t KeldaTest_utcSeconds(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return (int64_t)timegm(&t);
}
