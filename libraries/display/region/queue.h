// Region queue: a region list behind a mutex with a worker soft thread,
// "DispKit_offerRegions", that keeps calling its owner's callback while
// regions are queued. The callback pops regions until pop answers 19 (empty,
// suspended, or the worker asked to stop). Suspends nest; empty interrupts
// the callback; destroy stops and joins the worker.
#pragma once

#include <stdint.h>

#include "libraries/display/region/region.h"
#include "libraries/platform/thread/pal_thread.h"

struct DispKit_RegionQueue {
  Kelda_Context *engine;
  Pal_Thread_Mutex mutex;
  DispKit_RegionList *list;
  Pal_Thread *worker;
  void (*callback)(void *data);
  void *data;
  int32_t suspendCount;
  int running;
};

enum { DispKit_RegionQueue_Stop = 19 };

int DispKit_RegionQueue_create(Kelda_Context *engine, int capacity, void (*callback)(void *),
                               void *data, DispKit_RegionQueue **queue);
void DispKit_RegionQueue_destroy(DispKit_RegionQueue *queue);
void DispKit_RegionQueue_setCombineLimit(DispKit_RegionQueue *queue, int64_t area);
int DispKit_RegionQueue_push(DispKit_RegionQueue *queue, const BoundingBox *box);
// 0 with a region, or 19.
int DispKit_RegionQueue_pop(DispKit_RegionQueue *queue, BoundingBox *box);
int DispKit_RegionQueue_isEmpty(DispKit_RegionQueue *queue);
void DispKit_RegionQueue_empty(DispKit_RegionQueue *queue);
void DispKit_RegionQueue_suspend(DispKit_RegionQueue *queue);
void DispKit_RegionQueue_resume(DispKit_RegionQueue *queue);
