// The thread table on the debug output: one line per thread with its state
// letters, what it waits for and the mutexes it holds.
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/thread/pal_thread_model.h"

namespace {

// The letters of the flags, in the order of the table's "cdirswlt" column.
void flagLetters(unsigned flags, char letters[9]) {
  // A thread with no flag set shows both c and r. The Started bit has no letter of its own but
  // clears the c, so flags 0x04 shows just r, while 0x13 shows d, i and w.
  letters[0] = flags == 0 ? 'c' : ' ';
  letters[1] = (flags & Pal_Thread_Flag_Detached) != 0 ? 'd' : ' ';
  letters[2] = (flags & Pal_Thread_Flag_Interruptible) != 0 ? 'i' : ' ';
  // NotRunnable is a mask, 0x70, of the two wait bits and Ended, so r needs all three clear.
  letters[3] = (flags & Pal_Thread_Flag_NotRunnable) == 0 ? 'r' : ' ';
  letters[4] = (flags & Pal_Thread_Flag_Shutdown) != 0 ? 's' : ' ';
  letters[5] = (flags & Pal_Thread_Flag_WaitSemaphore) != 0 ? 'w' : ' ';
  letters[6] = (flags & Pal_Thread_Flag_WaitMutex) != 0 ? 'l' : ' ';
  letters[7] = (flags & Pal_Thread_Flag_Ended) != 0 ? 't' : ' ';
  letters[8] = '\0';
}

} // namespace

int Pal_Thread_showThreadInformation(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  if (core == nullptr || core->scheduler == nullptr) return 0;
  Pal_Thread_Scheduler *s = core->scheduler;
  Debug_printf("\n  ThreadId          Thread name cdirswlt  Blocker    Mutex Bpr Cpr Run All "
               "Rescheduled at:\n\n");
  for (Pal_Thread *t = s->allThreads; t != nullptr; t = t->allNext) {
    if (t == s->current) Debug_printf("Current thread:\n");
    char letters[9];
    flagLetters(t->flags, letters);
    void *blocker = (t->flags & Pal_Thread_Flag_WaitSemaphore) != 0 ? (void *)t->waitSemaphore
                                                                     : (void *)t->waitMutex;
    Debug_printf("  %8p %20s %c%c%c%c%c%c%c%c %8p", (void *)t, t->name, letters[0], letters[1],
                 letters[2], letters[3], letters[4], letters[5], letters[6], letters[7], blocker);
    // The exit mutex heads the held list and is left out here. A lock links its mutex right behind
    // that head, so the newest lock comes first.
    Pal_Thread_Mutex *held = t->exitMutex.next;
    Debug_printf(" %8p", (void *)held);
    if (held != nullptr) {
      // The fields before the mutex column fill 50 places, and 8 more bring the line back to Bpr,
      // as long as pointers and names fit their widths.
      for (Pal_Thread_Mutex *m = held->next; m != nullptr; m = m->next)
        Debug_printf("\n%50s%8p", "", (void *)m);
      Debug_printf("\n%58s", "");
    }
    // Run and All belong to the scheduler, not to this thread. Cpr exceeds Bpr while a boost is in
    // force.
    Debug_printf(" %3d %3d %3d %3d %s:%ld\n", (int)t->basePriority, (int)t->priority,
                 s->runnableCount, s->threadCount, t->rescheduleFile, t->rescheduleLine);
  }
  return 0;
}
