// Load progress: how far the loading of one document has come, counted as
// five tasks (the main file, the importer's units, translations, document
// loads, resource bytes) and turned into one percentage with a table of
// weights. Noticeable changes are announced as information event 30; an
// optional download limit stops resource loading with event 31 and error
// 894. The record is reference counted and guarded by its own mutex.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"

enum { Progress_Error_DownloadLimit = 894 };
enum { Progress_TaskCount = 5 };
enum {
  Progress_Info_Changed = 30,
  Progress_Info_DownloadLimit = 31
};

typedef struct Progress_Task {
  int32_t done; // -1: not yet known
  int32_t total;
} Progress_Task;

typedef struct Progress {
  Kelda_Context *ctx;
  Pal_Thread_Mutex mutex;
  Progress_Task task[Progress_TaskCount];
  int32_t refs;
  uint32_t downloadLimit; // bytes; 0 is no limit
  int limitReached;
  int32_t lastPercent; // for the default weights; -1 after a reset
  Progress_Task reported[Progress_TaskCount];
  uintptr_t *items; // download items counted, kept only with a limit
  int32_t itemCapacity;
  int32_t itemCount;
  uint32_t edrId;
} Progress;

// The default weights: 30, 50, 10, 10, 0.
extern const int32_t Progress_defaultWeights[Progress_TaskCount];

// 0, 1 (memory; *progress null) or the mutex's error.
int Progress_create(Kelda_Context *ctx, Progress **progress);
void Progress_createReference(Progress **progress);
// Drops one reference; the last frees the record. Null allowed.
void Progress_destroy(Progress *progress);
void Progress_reset(Progress *progress);
void Progress_get(Progress *progress, int task, int32_t *done, int32_t *total);
// The next four report a change afterwards (event 30 when it is noticeable)
// and give the dispatch's error, 894 as stated, or 0.
int Progress_set(Progress *progress, int task, int32_t value);
int Progress_setMax(Progress *progress, int task, int32_t value);
int Progress_increment(Progress *progress, int task, int32_t n);
int Progress_incrementMax(Progress *progress, int task, int32_t n);
void Progress_normalise(Progress *progress);
// The percentage (0-100, or -1 while unknown) for the weights.
int Progress_getTotal(Progress *progress, const int32_t *weights);
int Progress_getTotalInternal(const Progress_Task *task, int limitReached, const int32_t *weights);
int Progress_isDownloadLimitReached(Progress *progress);
void Progress_setEdrId(Progress *progress, uint32_t id);
int Progress_changed(Progress *progress);
// The resource-load feed: bytes received, increment of the expected total,
// phase (0 first progress of a download, 2 from the cache) and item.
int Progress_callback(Progress *progress, int32_t received, int32_t totalIncrement, int phase, uintptr_t item);
