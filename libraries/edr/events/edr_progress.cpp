/*
 * Counts done and total amounts for five tasks and turns them into one percentage for a document's
 * load. The setters change a counter under the mutex and then call report, which compares the
 * state with what was last announced and sends an event once the mutex is free. Progress_callback
 * feeds resource bytes into task 4 through the same increment functions. With a download limit it
 * also remembers items, and passing the limit sets a flag that stays until Progress_reset.
 */
#include "libraries/edr/events/edr_progress.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

// Indexed by task number and adding up to 100. Task 4 has weight 0 and the total never reads it,
// so its changes are announced only through the comparison of single tasks in report.
const int32_t Progress_defaultWeights[Progress_TaskCount] = {30, 50, 10, 10, 0};

namespace {

// Compares values, not addresses, so a caller's own table with the same numbers can use the cached
// percentage too.
bool isDefault(const int32_t *w) {
  for (int i = 0; i < Progress_TaskCount; i++)
    if (w[i] != Progress_defaultWeights[i]) return false;
  return true;
}

// (done × 256) / total, in 64 bits so that large byte counts stay right.
uint64_t scaled(int32_t done, int32_t total) { return ((uint64_t)(uint32_t)done << 8) / (uint32_t)total; }

// An unknown or empty total counts as 0 percent. The product is taken in 64 bits because done
// times 100 can exceed 32 bits for byte counts.
int taskPercent(const Progress_Task &t) {
  if (t.total <= 0) return 0;
  return (int)((int64_t)t.done * 100 / t.total);
}

uint32_t readLimit(Kelda_Context *ctx) {
  return Pal_Properties_getInt(ctx, ctx != nullptr ? ctx->properties : nullptr, "Quarel_downloadLimit", 0);
}

// The event carries the document's id as its value and no document pointer, so the record needs no
// reference to the document.
int sendInfo(Progress *p, int kind) {
  return Edr_Event_dispatchInfoNoWeak(p->ctx, kind, nullptr, (intptr_t)p->edrId);
}

// Decides under the mutex whether the change is worth an event; sends it
// after. 0 or the dispatch's error.
int report(Progress *p) {
  Pal_Thread_doMutexLock(&p->mutex);
  bool send = false;
  // A single task must move by at least 5 points: from 40 to 44 percent is passed over, 45 is
  // sent. For the overall percentage a change of one point is enough.
  for (int i = 0; i < Progress_TaskCount && !send; i++) {
    int d = taskPercent(p->task[i]) - taskPercent(p->reported[i]);
    send = d > 4 || d < -4;
  }
  int overall = Progress_getTotalInternal(p->task, p->limitReached, Progress_defaultWeights);
  if (!send) send = overall != p->lastPercent;
  if (send) {
    // The snapshot is taken only when an event goes out, so small steps add up until they cross
    // the threshold.
    for (int i = 0; i < Progress_TaskCount; i++) p->reported[i] = p->task[i];
    p->lastPercent = overall;
  }
  Pal_Thread_doMutexUnlock(&p->mutex);
  return send ? Progress_changed(p) : 0;
}

bool validTask(int task) { return task >= 0 && task < Progress_TaskCount; }

} // namespace

int Progress_create(Kelda_Context *ctx, Progress **progress) {
  *progress = nullptr;
  Progress *p = (Progress *)Pal_Mem_calloc(1, sizeof(Progress));
  if (p == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &p->mutex);
  if (err != 0) {
    Pal_Mem_free(p);
    return err;
  }
  p->ctx = ctx;
  p->refs = 1;
  p->downloadLimit = readLimit(ctx);
  // Counts live records in the context's slot; the last Progress_destroy takes it back.
  if (ctx != nullptr) __atomic_add_fetch(&Edr_slot(ctx)->liveProgress, 1, __ATOMIC_RELAXED);
  *progress = p;
  return 0;
}

// The caller must already hold a reference, or the record could be freed before the count goes up.
void Progress_createReference(Progress **progress) {
  Progress *p = *progress;
  Pal_Thread_doMutexLock(&p->mutex);
  p->refs++;
  Pal_Thread_doMutexUnlock(&p->mutex);
}

void Progress_destroy(Progress *p) {
  if (p == nullptr) return;
  Pal_Thread_doMutexLock(&p->mutex);
  // The decision is made under the mutex but the teardown waits until it is unlocked, since a held
  // mutex must not be destroyed.
  bool last = --p->refs == 0;
  Pal_Thread_doMutexUnlock(&p->mutex);
  if (!last) return;
  Pal_Mem_free(p->items);
  Pal_Thread_doMutexDestroy(&p->mutex);
  if (p->ctx != nullptr) __atomic_sub_fetch(&Edr_slot(p->ctx)->liveProgress, 1, __ATOMIC_RELAXED);
  Pal_Mem_free(p);
}

void Progress_reset(Progress *p) {
  uint32_t limit = readLimit(p->ctx);
  Pal_Thread_doMutexLock(&p->mutex);
  for (int i = 0; i < Progress_TaskCount; i++) p->task[i] = Progress_Task{0, 0};
  p->limitReached = 0;
  Pal_Mem_free(p->items);
  p->items = nullptr;
  p->itemCapacity = p->itemCount = 0;
  // With no cached percentage, the next report announces any known one it computes.
  p->lastPercent = -1;
  p->downloadLimit = limit;
  Pal_Thread_doMutexUnlock(&p->mutex);
}

void Progress_get(Progress *p, int task, int32_t *done, int32_t *total) {
  if (!validTask(task)) return;
  Pal_Thread_doMutexLock(&p->mutex);
  if (done != nullptr) *done = p->task[task].done;
  if (total != nullptr) *total = p->task[task].total;
  Pal_Thread_doMutexUnlock(&p->mutex);
}

int Progress_set(Progress *p, int task, int32_t value) {
  if (!validTask(task)) return Error_BadArgument;
  Pal_Thread_doMutexLock(&p->mutex);
  Progress_Task &t = p->task[task];
  t.done = value;
  // A negative total means unknown and sets no ceiling. With a total of 10, a value of 12 is
  // stored as 10.
  if (t.total >= 0 && t.done > t.total) t.done = t.total;
  Pal_Thread_doMutexUnlock(&p->mutex);
  return report(p);
}

int Progress_setMax(Progress *p, int task, int32_t value) {
  if (!validTask(task)) return Error_BadArgument;
  Pal_Thread_doMutexLock(&p->mutex);
  p->task[task].total = value;
  Pal_Thread_doMutexUnlock(&p->mutex);
  return report(p);
}

int Progress_increment(Progress *p, int task, int32_t n) {
  if (!validTask(task)) return Error_BadArgument;
  bool justReached = false;
  Pal_Thread_doMutexLock(&p->mutex);
  Progress_Task &t = p->task[task];
  if (t.done != -1) {
    t.done += n;
    // The limit is tested before done is cut to the total, which would hide the overshoot. With
    // limit 1000, total 900 and done 800, adding 300 gives 1100 and trips the limit, though 900 is
    // stored. The flag keeps event 31 from being sent twice.
    if (p->downloadLimit != 0 && task == 4 && !p->limitReached && (uint32_t)t.done > p->downloadLimit) {
      p->limitReached = 1;
      justReached = true;
    }
    if (t.total >= 0 && t.done > t.total) t.done = t.total;
  }
  bool reached = p->limitReached != 0;
  Pal_Thread_doMutexUnlock(&p->mutex);
  if (justReached) (void)sendInfo(p, Progress_Info_DownloadLimit);
  int err = report(p);
  if (err != 0) return err;
  // Once the limit is passed, an increment of any task gives this error, not just one of task 4.
  return reached ? Progress_Error_DownloadLimit : 0;
}

int Progress_incrementMax(Progress *p, int task, int32_t n) {
  if (!validTask(task)) return Error_BadArgument;
  Pal_Thread_doMutexLock(&p->mutex);
  if (p->limitReached) {
    Pal_Thread_doMutexUnlock(&p->mutex);
    return Progress_Error_DownloadLimit;
  }
  if (p->task[task].total != -1) p->task[task].total += n;
  Pal_Thread_doMutexUnlock(&p->mutex);
  return report(p);
}

// Turns the work still to do into the new whole: 30 of 100 becomes 0 of 70. Unknown totals stay
// unknown, an unknown done leaves its task alone, and nothing is announced.
void Progress_normalise(Progress *p) {
  Pal_Thread_doMutexLock(&p->mutex);
  for (Progress_Task &t : p->task) {
    if (t.total == -1) {
      t.done = 0;
    } else if (t.done != -1) {
      t.total = t.total - t.done > 0 ? t.total - t.done : 0;
      t.done = 0;
    }
  }
  Pal_Thread_doMutexUnlock(&p->mutex);
}

// Translations (task 2) lead: an unknown count there makes the result unknown, and a total of 0
// makes it 0 whatever the other tasks show. The caller holds the mutex when the tasks belong to a
// shared record.
int Progress_getTotalInternal(const Progress_Task *t, int limitReached, const int32_t *w) {
  if (limitReached) return 100;
  const Progress_Task &t0 = t[0], &t1 = t[1], &t2 = t[2], &t3 = t[3];
  if (t2.done == -1 || t2.total == -1) return -1;
  if (t2.total == 0) return 0;
  int64_t g;
  bool translated = (uint32_t)t2.done >= (uint32_t)t2.total;
  if (!translated) {
    // The translated fraction, in 256ths, earns its share of both weight 0 and weight 2; task 0
    // then earns from what is left of weight 0. With translations at 1 of 2, q is 128 and g is 15
    // + 5 = 20. Task 0 at half adds 15 × 128 / 256 = 7, giving 27; an unknown total there also
    // adds half the rest.
    uint64_t q = scaled(t2.done, t2.total);
    int64_t g0 = (int64_t)((q * (uint32_t)w[0]) >> 8);
    g = g0 + (int64_t)((q * (uint32_t)w[2]) >> 8);
    if (t0.total == -1) {
      g += (w[0] - g0) / 2;
    } else if (t0.total != 0 && t0.done != -1) {
      g += (int64_t)(((uint64_t)(w[0] - g0) * scaled(t0.done, t0.total)) >> 8);
    }
  } else {
    g = w[0] + w[2];
  }
  if (t3.total == -1) return -1;
  if (t3.total != 0 && t3.done != 0 && t3.done != -1) g += (int64_t)((scaled(t3.done, t3.total) * (uint32_t)w[3]) >> 8);
  // With the importer's total unknown, 100 is given only when its weight is all that is missing:
  // with the default weights, when g is 50.
  if (t1.total == -1) return 100 - g == w[1] ? 100 : (int)g;
  if (t1.total != 0) {
    if (t1.done != 0 && t1.done != -1) g += (int64_t)((scaled(t1.done, t1.total) * (uint32_t)w[1]) >> 8);
  } else if (translated) {
    g += w[1];
  }
  return (int)g;
}

int Progress_getTotal(Progress *p, const int32_t *weights) {
  Pal_Thread_doMutexLock(&p->mutex);
  int r;
  // report refreshes the cache after each change it sees, so it can stand in for the computation;
  // -1 forces a fresh one.
  if (isDefault(weights) && p->lastPercent != -1) r = p->lastPercent;
  else r = Progress_getTotalInternal(p->task, p->limitReached, weights);
  Pal_Thread_doMutexUnlock(&p->mutex);
  return r;
}

int Progress_isDownloadLimitReached(Progress *p) {
  if (p == nullptr) return 0;
  Pal_Thread_doMutexLock(&p->mutex);
  int r = p->limitReached;
  Pal_Thread_doMutexUnlock(&p->mutex);
  return r;
}

// Until this is called, events carry the id 0.
void Progress_setEdrId(Progress *p, uint32_t id) {
  if (p != nullptr) p->edrId = id;
}

int Progress_changed(Progress *p) { return sendInfo(p, Progress_Info_Changed); }

int Progress_callback(Progress *p, int32_t received, int32_t totalIncrement, int phase, uintptr_t item) {
  if (p == nullptr) return 0;
  Pal_Thread_doMutexLock(&p->mutex);
  bool add = false;
  if (p->downloadLimit != 0) {
    if (phase == 2) {
      bool listed = false;
      // An item from the cache that is already listed has been counted, so its bytes must not
      // count against the limit again.
      for (int i = 0; i < p->itemCount && !listed; i++) listed = p->items[i] == item;
      if (listed) {
        Pal_Thread_doMutexUnlock(&p->mutex);
        return 0;
      }
      add = true;
    } else if (phase == 0) {
      add = true;
    }
  } else if (phase == 2) {
    Pal_Thread_doMutexUnlock(&p->mutex);
    return 0;
  }
  if (add) {
    if (p->itemCount == p->itemCapacity) {
      // Capacity runs 32, 64, 128 and so on. A failed realloc leaves the old array and its count
      // valid.
      int32_t capacity = p->itemCapacity == 0 ? 32 : p->itemCapacity * 2;
      uintptr_t *grown = capacity <= 0 ? nullptr
                                       : (uintptr_t *)Pal_Mem_realloc(p->items, (size_t)capacity * sizeof(uintptr_t));
      if (grown == nullptr) {
        Pal_Thread_doMutexUnlock(&p->mutex);
        return Error_OutOfMemory;
      }
      p->items = grown;
      p->itemCapacity = capacity;
    }
    p->items[p->itemCount++] = item;
  }
  // The increment functions lock the mutex themselves, so it has to be free here.
  Pal_Thread_doMutexUnlock(&p->mutex);
  if (totalIncrement != 0) {
    // The total is raised before the bytes are added. At 100 of 100, a further 50 of 50 gives 150
    // of 150; the other order would cut done back to 100.
    int err = Progress_incrementMax(p, 4, totalIncrement);
    if (err != 0) return err;
  }
  return received != 0 ? Progress_increment(p, 4, received) : 0;
}
