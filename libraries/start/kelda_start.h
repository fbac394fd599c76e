// The engine context and the order in which the engine's modules start and
// stop.
//
// Two start paths fill the engine context. The engine path comes in two
// halves around the property store, which the caller creates in between:
// Kelda_initialise_pre_properties, then Kelda_initialise_post_propertiesCommon;
// Kelda_finalise undoes both. The foundation path (Foundation_initialise,
// Foundation_prepareShutdown, Foundation_finalise) starts the smaller set a
// display-manager application needs first; that application brings up the
// rest of the engine through the named subsets below. One engine never runs
// both paths.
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

/* ---- smaller engines and the display-manager host ------------------------------------ */

// Named subsets of the lists' rows. Tests, benchmarks and fuzz targets start
// the document engine on its own, over an engine whose lower layers they
// brought up themselves; the display-manager host, which starts the
// foundation path rather than the engine path, brings up every other engine
// module through the subsets from Rendering on, each at its place in its
// own bring-up. A subset's rows start in list order (the pre-properties
// list, then the post-properties list, then the host's rows).
enum {
  // The document model, the document engine and the layout module's hooks.
  Kelda_StartSubset_DocumentEngine = 0,
  Kelda_StartSubset_Rendering,      // the rasteriser's tables
  Kelda_StartSubset_FontEngine,     // the font engine's first stage
  Kelda_StartSubset_Spreadsheets,   // the formula engine's language
  Kelda_StartSubset_ScreenDatabase, // the screen database
  Kelda_StartSubset_HostScreen,     // the host's screen, unless one is there
  Kelda_StartSubset_Images,         // the JPEG module and the image system
  Kelda_StartSubset_ImageFormats,   // the decoders (the engine's own list without a registrar)
  Kelda_StartSubset_ComplexFill,    // the complex-fill cache
  Kelda_StartSubset_Commands,       // the command processor
  Kelda_StartSubset_Placeholders,   // the placeholder pictures
  Kelda_StartSubset_Fonts,          // the font engine's second stage, over options->fontRoot
  Kelda_StartSubset_Gpu,            // the GPU layer
  Kelda_StartSubset_Keys,           // the key handler, with options->keyPress and keyRelease
  Kelda_StartSubset_ImageCache,     // the decoded-image cache
  Kelda_StartSubset_DisplayContext, // the display manager's context
  Kelda_StartSubset_Agents,         // the document agent list
  Kelda_StartSubset_Workers,        // the worker pool
  Kelda_StartSubset_Renderer,       // the document renderer
  Kelda_StartSubset_Tracker,        // the document tracker
  Kelda_StartSubset_Styles,         // the OLE layer and CSS
  // OPC, the network and cache settings with the file cache's index, MIME
  // output, the metafile player, the user-agent settings, the screen
  // module and the mail cache.
  Kelda_StartSubset_Services,
  Kelda_StartSubset_History,        // the database layer, the history and its link-visited hook
  Kelda_StartSubset_Count
};

struct Url;
struct Quarel_Context;
// What rows of a subset take from their caller; every field may be left 0.
typedef struct Kelda_StartOptions {
  const uint16_t *resourceDirectory;   // placeholders, the document engine, the image system
  const struct Url *fontRoot;          // the fonts folder of the font engine's second stage
  int imageFlags;                      // the image system's start flags; 0: its asynchronous queue
  Kelda_EngineFn registerImageFormats; // null: the engine's own decoders
  void *keyPress;                      // the key handler's press data
  void (*keyRelease)(struct Quarel_Context *core, int key);
} Kelda_StartOptions;

// Starts the subset's rows in list order (resourceDirectory may be null);
// a failing row undoes those before it. 0, 8 (no engine or an unknown
// subset) or the failing row's code. Kelda_Stop_subset stops the rows of a
// started subset in reverse, and nothing otherwise; null engine: nothing.
int Kelda_Start_subset(Kelda_Context *engine, int subset, const uint16_t *resourceDirectory);
// As Kelda_Start_subset, with the values its rows take (null: none).
int Kelda_Start_subsetWith(Kelda_Context *engine, int subset, const Kelda_StartOptions *options);
void Kelda_Stop_subset(Kelda_Context *engine, int subset);

// The engine's rows: those of the pre-properties, post-properties and host
// lists, each name once, in list order; null past the last. The foundation
// path starts rows of the same names. A row that the display-manager
// host's road never starts gives the reason through Kelda_Start_offRoad;
// every other row starts once on that road.
const char *Kelda_Start_rowName(int n);
const char *Kelda_Start_offRoad(const char *row);

/* ---- document agents and the MIME-output record ------------------------------------- */

// 0 or the first failing agent's code.
int Kelda_registerAllAgents(Kelda_Context *engine);
// 0, 1 (memory) or the mutex's code.
int Mimeout_initialise(Kelda_Context *engine);
void Mimeout_finalise(Kelda_Context *engine);

/* ---- test seam ------------------------------------------------------------------------ */

// Seams of one engine, set on its context before its start list runs:
// every step's start and stop is reported to fn as (step name, 1 start or
// 0 stop), absent modules included; null stops the reports. A step named
// failStep (null: none) fails with failCode instead of running. Other
// engines of the process are not affected. 0, Error_MissingArgument
// without an engine or Error_OutOfMemory.
typedef void (*Kelda_StartTraceFn)(const char *step, int starting, void *data);
int Kelda_Start_setTrace(struct Kelda_Context *engine, Kelda_StartTraceFn fn, void *data);
int Kelda_Start_failStep(struct Kelda_Context *engine, const char *failStep, int failCode);
