// The engine clock: a millisecond up-time derived from the host's clock,
// kept from stepping back by small amounts and shifted by a base so that
// time spent suspended does not count, plus the microsecond clock and the
// wall-clock time in seconds since 1970.
//
// Every kicking read hands the up-time to the kicker function installed in
// the core context (the timers install theirs), so reading the clock drives
// the timers. With the engine context's deterministicClock word set to 1 the
// host clock is replaced by clockBase + (clockCalls >> clockShift), words the
// scheduler advances, so that a run of the engine repeats exactly.
//
// All millisecond values are 32-bit and wrap.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

// The wall-clock value reported in deterministic mode at a clock value of 0:
// 2008-06-12 23:59:00 UTC.
#define KELDA_DETERMINISTIC_EPOCH 1213315140u

// The kicker: called with the engine context and the up-time (the same
// type as the core context's kickerFn word).
typedef void (*Quarel_ClockKickerFn)(Kelda_Context *ctx, uint32_t ms);

// The up-time in ms, without calling the kicker. 0 when core or its engine
// context is missing.
uint32_t Kelda_Timer_getUpTimeNoKick(Quarel_Context *core);
// As above, then calls the installed kicker with the value returned.
uint32_t Kelda_Timer_getUpTime(Quarel_Context *core);
// Reads the up-time without kick, caches it in systemTime, then kicks.
void Kelda_Timer_updateSystemTime(Quarel_Context *core);
// Microseconds: the host's performance count, or the up-time times 1000 in
// deterministic mode or when the host has no such count (that fallback
// kicks). 0 without a core context.
uint64_t Kelda_Timer_getUpTimeUs(Quarel_Context *core);
// Install or clear the kicker of ctx's core context. Null ctx is ignored.
void Kelda_Timer_registerKickerFn(Kelda_Context *ctx, Quarel_ClockKickerFn fn);
void Kelda_Timer_deregisterKickerFn(Kelda_Context *ctx);

// clockBase + (clockCalls >> clockShift); a shift of 32 or more adds
// nothing. 0 when core or its engine context is missing.
uint32_t DeterministicTimer_value(Quarel_Context *core);

// The engine's clock, read through the core context the host holds: 0
// before the engine has handed it over and after shutdown. Pal_ms_clock kicks.
uint32_t Pal_ms_clock(void);
uint64_t Pal_us_clock(void);

// Seconds since 1970 UTC, also stored through out when it is not null. A
// nonzero fixedTime is reported as it is; in deterministic mode the value is
// KELDA_DETERMINISTIC_EPOCH + DeterministicTimer_value / 1000; otherwise the
// host's local calendar time converted with the engine's time zone. 0
// without a core context.
uint32_t Pal_time(uint32_t *out);
