// The animation library's test seams on one engine: one record, found on
// the engine context (platform/runtime/kelda_seams.h). The engine has none
// until a test sets a seam; no other engine in the process is touched by it.
#pragma once

#include "libraries/platform/runtime/kelda_seams.h"

struct UnidispAnimation_EffectMakers;
struct Fx_PageturnApi;

struct UnidispAnimation_Seams {
  struct Kelda_Seams header;
  const struct UnidispAnimation_EffectMakers *effects; // UnidispAnimation_Test_setEffects
  const struct Fx_PageturnApi *pageturn;                // UnidispEffectPageturn_Test_setRenderer
};

// ctx's record, or null when no test set a seam on its engine.
struct UnidispAnimation_Seams *UnidispAnimation_seams(struct Kelda_Context *ctx);
// ctx's record, made when absent; null when out of memory.
struct UnidispAnimation_Seams *UnidispAnimation_makeSeams(struct Kelda_Context *ctx);
