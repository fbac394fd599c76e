// A heap of its own for one test: a fresh raw block and core context made
// current for the test's duration, so that the test sees an untouched heap
// (its own growth, limit and statistics) and leaves the program's heap alone.
#pragma once

#include <gtest/gtest.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/heap_plat.h"

struct ScratchHeap {
  Quarel_Context *saved = nullptr;
  Quarel_Context *core = nullptr;
  Kelda_Context context{};

  // Returns false when the host refused the raw block.
  bool start(int growing, size_t limit = 0) {
    saved = AlienMemory_getQuarelContext();
    core = Heap_Plat_coldInitialise();
    if (core == nullptr) return false;
    core->alienContext = KeldaTest_host();
    core->keldaContext = &context;
    context.core = core;
    AlienEvent_setQuarelContext(KeldaTest_host(), core);
    ColdInitialise();
    Heap_useExpandingHeap(growing);
    Heap_setLimit(limit);
    return true;
  }

  void stop() {
    if (core == nullptr) return;
    Heap_finalise();
    core = nullptr;
    AlienEvent_setQuarelContext(KeldaTest_host(), saved);
  }

  ~ScratchHeap() { stop(); }
};
