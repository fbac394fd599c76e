/*
 * Estimates pen velocity from a ring of timed samples. Adding a sample overwrites the oldest once
 * the ring is full; a query walks back from the newest sample until a time window is covered,
 * divides distance by time, and averages a short and a long window. The counters start at zero
 * because the tracker is allocated cleared.
 */
#include "ui/model/layout/initial_speed.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"

namespace {

int32_t ringIndex(int32_t i) { return ((i % InitialSpeed_Samples) + InitialSpeed_Samples) % InitialSpeed_Samples; }

int64_t speedOf(int32_t newer, int32_t older, int64_t span) {
  // The 64-bit product gives 16.16: 30 units in 60 ms is 30 × 65536 / 60 = 32768, half a unit per
  // ms.
  int64_t d = ((int64_t)newer - older) * 65536;
  if (span == 0) return 0; // no time passed: no speed to measure
  if (span < 0) return d / 0x7FFFFFFF;
  return d / span;
}

// The estimate over a window of w ms.
void calculateVelocityInternal(const InitialSpeed *t, int32_t now, int32_t w, int64_t *vx, int64_t *vy) {
  *vx = 0;
  *vy = 0;
  if (t->count < 2 || w <= 0) return;
  int32_t newest = ringIndex(t->next - 1);
  // The first 50 ms of rest before lifting are not counted. With the newest sample at 1000 and now
  // at 1100 the span ends at 1050, which lowers the speed.
  uint32_t reference = (uint32_t)now - 50;
  if ((uint32_t)t->time[newest] > reference) reference = (uint32_t)t->time[newest];
  int32_t older = newest;
  int64_t span = 0;
  for (int32_t i = 2;; i++) {
    older = ringIndex(t->next - i);
    span = (int32_t)(reference - (uint32_t)t->time[older]);
    if (span >= w || i >= t->count) break;
  }
  *vx = speedOf(t->x[newest], t->x[older], span);
  *vy = speedOf(t->y[newest], t->y[older], span);
}

} // namespace

int InitialSpeed_create(InitialSpeed **out) {
  if (out == nullptr) return 16;
  *out = (InitialSpeed *)Pal_Mem_calloc(1, sizeof(InitialSpeed));
  return *out == nullptr ? Error_OutOfMemory : 0;
}

void InitialSpeed_addPoint(InitialSpeed *t, int32_t x, int32_t y, int32_t time) {
  if (t == nullptr) return;
  int32_t i = ringIndex(t->next);
  t->x[i] = x;
  t->y[i] = y;
  t->time[i] = time;
  if (t->count < InitialSpeed_Samples) t->count++;
  t->next = ringIndex(i + 1);
}

void InitialSpeed_calculateVelocity(InitialSpeed *t, int32_t now, int32_t *vx, int32_t *vy) {
  int64_t ax = 0, ay = 0, bx = 0, by = 0;
  if (t != nullptr) {
    calculateVelocityInternal(t, now, 75, &ax, &ay);
    calculateVelocityInternal(t, now, 150, &bx, &by);
  }
  if (vx != nullptr) *vx = Pal_saturate32((ax + bx) / 2);
  if (vy != nullptr) *vy = Pal_saturate32((ay + by) / 2);
}

void InitialSpeed_destroy(InitialSpeed *t) { Pal_Mem_free(t); }
