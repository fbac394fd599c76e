/*
 * Supplies uptime in milliseconds and microseconds and the current calendar time, from the host's
 * clocks or from a call-counting deterministic one. Millisecond reads meet in
 * Kelda_Timer_getUpTimeNoKick, which smooths small backward steps through lastUpTime in the core.
 * The other uptime reads build on it and may also run the registered kicker.
 */
#include "libraries/platform/time/pal_clock.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/time/pal_calendar.h"

// A raw value less than this far behind the last one is taken as jitter of
// the host clock and ignored; a larger step back is accepted.
static const int32_t BackStepToleranceMs = 6000;

static bool deterministicMode(const Quarel_Context *core) {
  return core->keldaContext->deterministicClock == 1;
}

uint32_t DeterministicTimer_value(Quarel_Context *core) {
  if (core == nullptr || core->keldaContext == nullptr) return 0;
  // Shifting a 32-bit value by 32 or more is undefined, so such a shift counts as 0. With shift 3,
  // 40 calls add 5 ms.
  uint32_t calls = core->clockShift >= 32 ? 0 : core->clockCalls >> core->clockShift;
  return core->clockBase + calls;
}

uint32_t Kelda_Timer_getUpTimeNoKick(Quarel_Context *core) {
  if (core == nullptr || core->keldaContext == nullptr) return 0;
  uint32_t raw = deterministicMode(core) ? DeterministicTimer_value(core)
                                         : (uint32_t)AlienTimer_getUptime(core->alienContext);
  // The signed difference stays right when the counter wraps: from 0xFFFFFFFB to 5 is a step of
  // 10. A step of -200 repeats the last value, while -6000 is accepted.
  int32_t step = (int32_t)(raw - core->lastUpTime);
  if (step < 0 && step > -BackStepToleranceMs) raw = core->lastUpTime;
  core->lastUpTime = raw;
  return raw - core->upTimeBase;
}

uint32_t Kelda_Timer_getUpTime(Quarel_Context *core) {
  if (core == nullptr || core->keldaContext == nullptr) return 0;
  uint32_t ms = Kelda_Timer_getUpTimeNoKick(core);
  if (core->kickerFn != nullptr) core->kickerFn(core->keldaContext, ms);
  return ms;
}

void Kelda_Timer_updateSystemTime(Quarel_Context *core) {
  if (core == nullptr || core->keldaContext == nullptr) return;
  uint32_t ms = Kelda_Timer_getUpTimeNoKick(core);
  // Stored before the kicker runs, so that the kicker already finds the new time there.
  core->systemTime = ms;
  if (core->kickerFn != nullptr) core->kickerFn(core->keldaContext, ms);
}

uint64_t Kelda_Timer_getUpTimeUs(Quarel_Context *core) {
  if (core == nullptr) return 0;
  if (core->keldaContext != nullptr && !deterministicMode(core)) {
    unsigned int low = 0, high = 0;
    if (AlienTimer_getPerformanceTimeUs(core->alienContext, &low, &high) != 0)
      return ((uint64_t)high << 32) | low;
  }
  // This fallback runs the kicker, which the performance counter path does not.
  int64_t ms = (int32_t)Kelda_Timer_getUpTime(core);
  return (uint64_t)(ms * 1000);
}

void Kelda_Timer_registerKickerFn(Kelda_Context *ctx, Quarel_ClockKickerFn fn) {
  if (ctx == nullptr || ctx->core == nullptr) return;
  // There is one slot, so a new function replaces the former one and null clears it.
  ctx->core->kickerFn = fn;
}

void Kelda_Timer_deregisterKickerFn(Kelda_Context *ctx) { Kelda_Timer_registerKickerFn(ctx, nullptr); }

uint32_t Pal_ms_clock(void) { return Kelda_Timer_getUpTime(AlienMemory_getQuarelContext()); }

uint64_t Pal_us_clock(void) { return Kelda_Timer_getUpTimeUs(AlienMemory_getQuarelContext()); }

uint32_t Pal_time(uint32_t *out) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  uint32_t result = 0;
  if (core == nullptr || core->keldaContext == nullptr) {
    result = 0;
  } else if (core->fixedTime != 0) {
    result = core->fixedTime;
  } else if (deterministicMode(core)) {
    result = KELDA_DETERMINISTIC_EPOCH + DeterministicTimer_value(core) / 1000u;
  } else {
    Pal_tm tm;
    AlienTimer_getPlatformTime(core->alienContext, &tm.sec, &tm.min, &tm.hour, &tm.mday, &tm.mon,
                               &tm.year, &tm.wday, &tm.yday);
    tm.isdst = 0;
    // The platform fields are read as local standard time, then daylight saving is removed in the
    // minutes Pal_is_dst gives: 14:00 with a difference of 3600 and 60 minutes becomes 13:00, then
    // 12:00 UTC.
    result = Pal_mktime(&tm);
    int dst = Pal_is_dst(&result);
    if (dst > 0) result -= 60u * (uint32_t)dst;
  }
  if (out != nullptr) *out = result;
  return result;
}
