// Test seam of the engine allocator: make the N-th engine allocation from
// now fail, to show that code survives every allocation failure with a clean
// error and no leak.
//
// Only tests call these; nothing reaches them from documents or settings.
// When not armed the seam costs one test of a global per allocation.
//
// What counts as an allocation: every Pal_Mem_malloc, Pal_Mem_calloc and
// Pal_Mem_realloc call that would allocate (size, and count, above 0; a
// realloc with size 0 is a free and does not count), whether or not a cache
// is registered. A failed call returns null exactly as exhaustion would: no
// eviction, the heap's failure state untouched, a realloc's old block valid.
//
// A typical test:
//   static int work(void *data) { ...allocate, free everything, return 0 or
//                                 an error code... }
//   Pal_Mem_Test_Report r;
//   EXPECT_EQ(Pal_Mem_Test_everyFailure(work, &fixture, 0, &r), 0)
//       << "allocation " << r.failedAt << " fault " << r.fault;
#pragma once

#include <stddef.h>

// Arms the seam: the n-th allocation from now fails (n = 1 is the next one).
// onlyThatOne nonzero: later allocations succeed again; zero: that one and
// every later one fail until disarmed. n = 0 disarms. Re-arming resets the
// count of injected failures.
void Pal_Mem_Test_failAllocation(unsigned long n, int onlyThatOne);
void Pal_Mem_Test_disarm(void);
// Allocations the seam made fail since it was last armed.
unsigned long Pal_Mem_Test_failuresInjected(void);
// Bytes in allocated engine blocks (headers and rounding included). Equal
// before and after a workload that frees all it allocated.
size_t Pal_Mem_Test_allocatedBytes(void);
// Allocated engine blocks. Where a workload keeps blocks, their bytes also
// depend on where each landed in the heap (a block may be handed out up to
// Heap_SplitMin - Heap_Align bytes bigger than asked for), their count does
// not.
size_t Pal_Mem_Test_allocatedBlocks(void);

/* ---- every failure of a workload ---------------------------------------------- */

// A workload: allocates, frees everything it allocated (on success as on
// failure) and returns 0 or an error code.
typedef int (*Pal_Mem_Test_Workload)(void *data);

enum {
  Pal_Mem_Test_AllowRecovery = 1, // a run with a failed allocation may succeed
  Pal_Mem_Test_OnlyThatOne = 2    // fail allocation n alone, not the later ones
};

enum {
  Pal_Mem_Test_Leaked = 1,           // engine blocks differ after the run
  Pal_Mem_Test_SucceededAnyway = 2,  // returned 0 though an allocation failed
  Pal_Mem_Test_FailedUnprovoked = 3, // returned an error with no failure
  Pal_Mem_Test_NoWorkload = 4
};

struct Pal_Mem_Test_Report {
  unsigned long runs;        // runs made
  unsigned long allocations; // allocations of a clean run
  unsigned long failedAt;    // the n of the faulty run, or 0
  int fault;                 // one of the codes above, or 0
  int result;                // the workload's result in the faulty run
  long leakedBlocks;         // in the faulty run
  long leakedBytes;          // in the faulty run, rounding of the blocks included
};

// Runs the workload with allocation n failing (and every later one, unless
// flags has Pal_Mem_Test_OnlyThatOne) for n = 1, 2, ... until a run sees no
// injected failure, which must succeed.
// Each failing run must return nonzero (unless flags has
// Pal_Mem_Test_AllowRecovery) and leave as many engine blocks allocated as
// there were. Blocks, not bytes: a run that puts a block it keeps in a new
// place (a record rebuilt, say) may find it bigger or smaller by where it
// landed. 0 when every run was clean, else the first fault (report says where).
int Pal_Mem_Test_everyFailure(Pal_Mem_Test_Workload workload, void *data, int flags,
                              Pal_Mem_Test_Report *report);
