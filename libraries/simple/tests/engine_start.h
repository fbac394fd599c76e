// What every framework fixture starts on the core thread before its own
// modules: shut-down callbacks, the event system and its timer, the
// tracker, the workers when asked, and the document engine.
#pragma once

#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/start/kelda_start.h"

// 0, or the first failing step's error.
inline int SimpleTest_startEngine(Kelda_Context *ctx, bool workers) {
  int err = ShutdownCallbacks_initialise(ctx);
  if (err == 0) err = Event_initialise(ctx, &ctx->events);
  if (err == 0) err = Event_startTimer(ctx, ctx->events);
  if (err == 0) err = Kelda_Start_subset(ctx, Kelda_StartSubset_Tracker, nullptr);
  if (err == 0 && workers) err = Kelda_Start_subset(ctx, Kelda_StartSubset_Workers, nullptr);
  if (err == 0) err = Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr);
  return err;
}
