// Support for every test program of the project: a main() that brings up a
// host context and an engine context before the tests run.
#pragma once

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

