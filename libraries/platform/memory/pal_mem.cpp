/*
 * Passes allocation calls to the memory manager, but asks the heap directly about shortage, block
 * sizes and allocated counts, so those answers leave evictable caches out. It also drives the
 * failure test, which reruns a workload with the failing allocation moved on by one each time,
 * until a run shows a fault or gets through with no failure injected.
 */
#include "libraries/platform/memory/pal_mem.h"

#include <string.h>

#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"

void *Pal_Mem_malloc(size_t size) { return CacheMan_malloc(size); }
void *Pal_Mem_calloc(size_t count, size_t size) { return CacheMan_calloc(count, size); }
void *Pal_Mem_realloc(void *pointer, size_t size) { return CacheMan_realloc(pointer, size); }
void Pal_Mem_free(void *pointer) { CacheMan_free(pointer); }
int Pal_Mem_getFreeSpace(int kind) { return CacheMan_getFreeSpace(kind); }
int Pal_Mem_isShort(size_t bytes) { return Heap_isShort(bytes); }
size_t Pal_Mem_blockSize(size_t size) { return Heap_blockSizeFor(size); }

size_t Pal_Mem_Test_allocatedBytes(void) { return Heap_getAllocCount(); }
size_t Pal_Mem_Test_allocatedBlocks(void) { return Heap_getAllocBlockCount(); }

int Pal_Mem_Test_everyFailure(Pal_Mem_Test_Workload workload, void *data, int flags,
                              Pal_Mem_Test_Report *report) {
  Pal_Mem_Test_Report local;
  if (report == nullptr) report = &local;
  memset(report, 0, sizeof *report);
  if (workload == nullptr) return Pal_Mem_Test_NoWorkload;
  for (unsigned long n = 1;; n++) {
    // Taken anew for every run, so that a run is compared only with the state just before it.
    size_t before = Heap_getAllocCount(), blocksBefore = Heap_getAllocBlockCount();
    Pal_Mem_Test_failAllocation(n, flags & Pal_Mem_Test_OnlyThatOne);
    int result = workload(data);
    unsigned long injected = Pal_Mem_Test_failuresInjected();
    Pal_Mem_Test_disarm();
    size_t after = Heap_getAllocCount(), blocksAfter = Heap_getAllocBlockCount();
    report->runs = n;
    int fault = 0;
    // A leak is reported ahead of a wrong result when a run shows both.
    if (blocksAfter != blocksBefore)
      fault = Pal_Mem_Test_Leaked;
    else if (injected != 0 && result == 0 && !(flags & Pal_Mem_Test_AllowRecovery))
      fault = Pal_Mem_Test_SucceededAnyway;
    else if (injected == 0 && result != 0)
      fault = Pal_Mem_Test_FailedUnprovoked;
    if (fault != 0) {
      report->failedAt = n;
      report->fault = fault;
      report->result = result;
      report->leakedBlocks = (long)blocksAfter - (long)blocksBefore;
      report->leakedBytes = (long)after - (long)before;
      return fault;
    }
    if (injected == 0) {
      // A workload of 3 allocations meets a failure in runs 1 to 3 and none in run 4, so the count
      // is 4 - 1 = 3.
      report->allocations = n - 1;
      return 0;
    }
  }
}
