// Support for every test program of the project: a main() that brings up a
// host context and an engine context before the tests run.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

// Brings up a host record and an engine context with the core's own first
// start steps, so that engine code finds its context through the host: the
// core context lies at the start of the raw heap block, the engine heap is
// cold-initialised with growth on, and Pal_Mem_* allocate from it. No soft
// threads and no hooks record are made: tests start what they need.
// Test, benchmark and fuzz programs call it once before any engine code.
int KeldaTest_startEngine(void);

// The contexts made by KeldaTest_startEngine. Never null while tests run.
Alien_Context *KeldaTest_host(void);
Quarel_Context *KeldaTest_core(void);
Kelda_Context *KeldaTest_context(void);

// Puts the process in the time zone `zone` (a TZ name such as
// "Asia/Seoul"; null gives back the zone the program started in) and gives
// the engine that zone's difference from UTC at `instant` (seconds since
// 1970), daylight saving included, as the host does when it hands the
// engine context over. Pair it with the engine's fixed clock
// (KeldaTest_core()->fixedTime) to place the engine at a local time.
void KeldaTest_setTimeZone(const char *zone, uint32_t instant);
// Seconds since 1970 of a civil time read as UTC (month 1-12), by the C
// library: for tests to write instants and expected values down.
int64_t KeldaTest_utcSeconds(int year, int month, int day, int hour, int minute, int second);

// The whole engine started by its own start list, as the application
// starts it: both halves, with a property store made between them, the
// file services of registrar, the given resource folder (16-bit URL text),
// no font root of the host and every image format. Run on a soft thread.
// 0, or the failing step's code with everything undone.
// KeldaTest_stopWholeEngine stops it all again.
int KeldaTest_startWholeEngine(Kelda_Context *ctx, int (*registrar)(Kelda_Context *ctx, int flag),
                               const uint16_t *resources);
void KeldaTest_stopWholeEngine(Kelda_Context *ctx, int (*registrar)(Kelda_Context *ctx, int flag));

// The host's own side of soft threads, for tests that run the scheduler the
// way the host does: the host thread service started with the host side as
// the current thread (0, or -1), and finalised; the host mutex that every
// entry from a host thread holds.
int KeldaTest_startHostThreads(void);
void KeldaTest_finaliseHostThreads(void);
void KeldaTest_lockHost(void);
// Host threads and the engine's soft threads on them, started once for the
// whole program (later calls return 0 at once); 0 or an error code.
int KeldaTest_startSoftThreads(void);
// Runs the scheduler from the host side, holding the host mutex, until
// nothing is runnable.
void KeldaTest_runSchedulerToIdle(void);
void KeldaTest_unlockHost(void);
// Ends the host's timer thread (started by its first AlienTimer_request),
// as the host's final tear-down does. Call without the host mutex.
void KeldaTest_stopHostTimer(void);
// Bytes the host has handed out against its memory cap, headers included.
unsigned long KeldaTest_hostAllocation(void);
// The number of host threads of this process, for tests that check that
// threads are gone; -1 when it cannot be read. The second waits up to a
// second for the count to reach expected, as exiting threads leave late.
int KeldaTest_taskCount(void);
int KeldaTest_taskCountReaching(int expected);
// What the host thread service holds: its records (the main record
// included), whether the first of them is the main record, and whether the
// main and current records are set.
struct KeldaTest_HostThreads {
  int records;
  bool mainFirst;
  bool mainSet;
  bool currentSet;
};
KeldaTest_HostThreads KeldaTest_hostThreads(void);

// Information events the host receives: while recording, each event's
// code is counted (recording again starts the counts afresh).
void KeldaTest_recordInformationEvents(int on);
int KeldaTest_informationEventCount(int code);
