// The engine context and the order in which the engine's modules start and
// stop.
//
// Two start paths fill the engine context. The engine path comes in two
// halves around the property store, which the caller creates in between:
// Kelda_initialise_pre_properties, then Kelda_initialise_post_propertiesCommon;
// Kelda_finalise undoes both. The foundation path (Foundation_initialise,
// Foundation_prepareShutdown, Foundation_finalise) starts the smaller set a
// display-manager application needs. One engine never runs both.
//
// Each path is a fixed list of steps; a step that fails stops the list, the
// steps already done are undone in reverse order, and its code is returned
// (1 is out of memory and is also recorded as dropped). Finalising runs the
// list in reverse. A module that is not part of this build yet keeps its row
// with no functions: it is passed over, as the engine runs without it.
//
// Run these on a soft thread (the event system and worker pool start theirs).
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

// An application's registrar of file-system services (see libraries/files).
typedef int (*Kelda_FsRegistrar)(Kelda_Context *ctx, int flag);
typedef int (*Kelda_EngineFn)(Kelda_Context *ctx);

/* ---- the engine path ---------------------------------------------------------- */

// 0, 8 (null engine) or the failing step's code.
int Kelda_initialise_pre_properties(Kelda_Context *engine, Kelda_FsRegistrar registrar, void *config);
// reserved is ignored; fontRootUrl is 16-bit URL text and resourceDirectory
// a 16-bit path, both required, as is registerImageFormats; appInitialise is
// optional; appFinalise is kept and called at finalise. 0, 8 or the failing
// step's code.
int Kelda_initialise_post_propertiesCommon(Kelda_Context *engine, void *reserved,
                                           const uint16_t *fontRootUrl,
                                           const uint16_t *resourceDirectory,
                                           Kelda_EngineFn registerImageFormats,
                                           Kelda_EngineFn appInitialise, Kelda_EngineFn appFinalise);
// Both halves, the property store and its callbacks in between. Null: nothing.
void Kelda_finalise(Kelda_Context *engine, Kelda_FsRegistrar registrar);
void Kelda_finalise_post_properties(Kelda_Context *engine);
void Kelda_finalise_pre_properties(Kelda_Context *engine, Kelda_FsRegistrar registrar);
// Runs the engine's shutdown callbacks (stops module threads). Null allowed.
void Kelda_shutdownWorkerPools(Kelda_Context *engine);

/* ---- the foundation path ------------------------------------------------------------ */

// propertySetName is the 16-bit name of the property set. 0, 8 or the
// failing step's code.
int Foundation_initialise(Kelda_Context *engine, Kelda_FsRegistrar registrar, void *config,
                          const uint16_t *propertySetName);
void Foundation_prepareShutdown(Kelda_Context *engine);
void Foundation_finalise(Kelda_Context *engine, Kelda_FsRegistrar registrar);

/* ---- smaller engines ------------------------------------------------------------------ */

// Rows of the post-properties list that tests, benchmarks and fuzz targets
// start on their own, over an engine whose lower layers they brought up
// themselves (soft threads, events, a property store as they need).
enum {
  // The document model, the document engine and the layout module's hooks.
  Kelda_StartSubset_DocumentEngine = 0
};
// Starts the subset's rows in list order (resourceDirectory may be null);
// a failing row undoes those before it. 0, 8 (no engine or an unknown
// subset) or the failing row's code. Kelda_Stop_subset stops them in
// reverse; null engine: nothing.
int Kelda_Start_subset(Kelda_Context *engine, int subset, const uint16_t *resourceDirectory);
void Kelda_Stop_subset(Kelda_Context *engine, int subset);

/* ---- document agents and the MIME-output record ------------------------------------- */

// 0 or the first failing agent's code.
int Kelda_registerAllAgents(Kelda_Context *engine);
// 0, 1 (memory) or the mutex's code.
int Mimeout_initialise(Kelda_Context *engine);
void Mimeout_finalise(Kelda_Context *engine);

/* ---- test seam ------------------------------------------------------------------------ */

// Every step's start and stop is reported to fn as (step name, 1 start or
// 0 stop), absent modules included; null stops the reports. A step named
// failStep (null: none) fails with failCode instead of running.
typedef void (*Kelda_StartTraceFn)(const char *step, int starting, void *data);
void Kelda_Start_setTrace(Kelda_StartTraceFn fn, void *data);
void Kelda_Start_failStep(const char *failStep, int failCode);
