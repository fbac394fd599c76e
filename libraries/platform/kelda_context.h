// The engine's two context records.
//
// Quarel_Context is the core context the host sees: created when the engine
// starts (at the start of the raw heap block), it holds the engine context,
// the host context, the scheduler, the heap statics, the abort jump point,
// the clock words and the locale state.
//
// Kelda_Context is the engine context passed first to nearly every engine
// function. It holds the platform's own state (scheduler, worker pool,
// events, properties, memory reserve, code pages, seams) and one opaque slot
// per library above the platform (Kelda_Library): each of those libraries
// declares in its own header the record it keeps in its slot and the
// accessor that finds it (Edr_slot(ctx)->cde, Fonts_slot(ctx)->fonts), so
// this header names no record of a library above the platform. Every slot
// starts zeroed: a pointer in it is null until its library initialises it.
//
// Both records are declared here, at the lowest layer that reads them.
#pragma once

#include <setjmp.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/time/pal_locale.h"

struct Pal_Thread_Scheduler;
struct Pal_Thread;
struct Heap_Statics;
struct Shutdown_List;
struct Pal_Locale_Conventions;
struct CacheMan_Registry;
struct ReserveMem;
struct Event_Context;
struct Pal_Properties;
struct Pal_Properties_CbRegistry;
struct Pal_Thread_Pool;
struct Shutdown_Callbacks;
struct Uconv_State;
struct Kelda_CompLockHooks;
struct Kelda_ConductorHooks;
struct Kelda_Seams;

// The libraries above the platform that keep state on the engine context.
// Each owns one slot of Kelda_Context::librarySlots and declares in its own
// header (named after each entry) the record it keeps there and the one
// accessor that finds it; the platform names none of their records. A slot
// starts zeroed with the context, so every field in it is zero (a pointer
// null) until its library's start sets it, and its library's stop clears it
// again.
enum Kelda_Library {
  Kelda_Library_Files,         // Files_Slot (libraries/files/files_slot.h)
  Kelda_Library_Streams,       // Streams_Slot (libraries/streams/streams_slot.h)
  Kelda_Library_Rasteriser,    // Rasteriser_Slot (libraries/rasteriser/rasteriser_slot.h)
  Kelda_Library_Styles,        // Styles_Slot (libraries/styles/styles_slot.h)
  Kelda_Library_Images,        // Images_Slot (libraries/images/images_slot.h)
  Kelda_Library_Core,          // Core_Slot (libraries/core/core_slot.h)
  Kelda_Library_Gpu,           // Gpu_Slot (libraries/gpu/gpu_slot.h)
  Kelda_Library_Fonts,         // Fonts_Slot (libraries/fonts/fonts_slot.h)
  Kelda_Library_Display,       // Display_Slot (libraries/display/display_slot.h)
  Kelda_Library_Edr,           // Edr_Slot (libraries/edr/edr_slot.h)
  Kelda_Library_Render,        // Render_Slot (libraries/render/render_slot.h)
  Kelda_Library_Layout,        // Layout_Slot (libraries/layout/layout_slot.h)
  Kelda_Library_Docview,       // Docview_Slot (libraries/docview/docview_slot.h)
  Kelda_Library_Formula,       // Formula_Slot (libraries/formula/formula_slot.h)
  Kelda_Library_Excel,         // Excel_Slot (libraries/excel/excel_slot.h)
  Kelda_Library_Network,       // Network_Slot (libraries/network/network_slot.h)
  Kelda_Library_DataProviders, // DataProviders_Slot (libraries/dataproviders/dataproviders_slot.h)
  Kelda_Library_Start,         // Start_Slot (libraries/start/start_slot.h)
  Kelda_Library_Simple,        // Simple_Slot (libraries/simple/simple_slot.h)
  Kelda_Library_UiModel,       // UiModel_Slot (ui/model/ui_model_slot.h)
  Kelda_Library_Component,     // Component_Slot (ui/component/component_slot.h)
  Kelda_Library_Animation,     // Animation_Slot (ui/animation/animation_slot.h)
  Kelda_Library_Controls,      // Controls_Slot (ui/controls/controls_slot.h)
  Kelda_Library_Ue2,           // Ue2_Slot (ui/ue2/ue2_slot.h)
  Kelda_Library_Count
};

// One library's slot: room for a record of up to Kelda_LibrarySlot_Words
// pointers, which the owning library's header checks at compile time. The
// slot is never made larger for one library: when a record outgrows it,
// the library moves its fields into a record of its own, allocated by its
// start and freed by its stop, and keeps one pointer to it in the slot
// (what stays in the slot itself is what is read often enough to be worth
// the room). A slot's record names only records of its own library and the
// ones below; a record of a higher library is reached through a hook.
enum { Kelda_LibrarySlot_Words = 12 };
struct Kelda_LibrarySlot {
  alignas(void *) unsigned char bytes[Kelda_LibrarySlot_Words * sizeof(void *)];
};

// Host free-space function: host context and kind in, bytes out; 1 when it
// answered.
typedef int (*Quarel_FreeSpaceFn)(Alien_Context *ac, int kind, int *bytes);
// Engine-clock kicker: called with the up-time in ms on every kicking read.
typedef void (*Quarel_ClockKickerFn)(Kelda_Context *ctx, uint32_t ms);

struct Quarel_Context {
  Kelda_Context *keldaContext;
  Alien_Context *alienContext;

  // Memory (heap and raw block).
  struct Heap_Statics *heapStatics;
  int rawBlockHandedOut;
  Quarel_FreeSpaceFn freeSpaceFn; // none installed in this system

  // Scheduler and shut-down.
  struct Pal_Thread_Scheduler *scheduler;
  struct Shutdown_List *shutdownList;
  volatile int aborted;      // set once by Pal_abort, never cleared
  volatile int shuttingDown; // set by the core's shutdown handler
  jmp_buf abortJump;         // where the host's call entered the engine

  // Deterministic clock: clockBase + (clockCalls >> clockShift) ms.
  uint32_t clockBase;
  uint32_t clockCalls;
  uint32_t clockShift;
  uint32_t overrunRuns;
  uint32_t runStartClock;

  // Engine clock; every millisecond word is 32-bit and wraps.
  Quarel_ClockKickerFn kickerFn;
  uint32_t systemTime;
  uint32_t lastUpTime;
  uint32_t upTimeBase; // subtracted from the raw clock (time suspended)
  uint32_t fixedTime;  // nonzero: the wall-clock time Pal_time reports

  // Library services.
  char *strtokPosition;
  uint32_t randomState;

  // Locale and calendar.
  int localeIndex;
  int deviceLocaleKind;  // 0: deviceLocale holds a name; 1: deviceLocaleId
  char deviceLocale[8];  // at most 5 characters and a NUL
  int deviceLocaleId;
  struct Pal_Locale_Conventions *numberConventions; // null: the table's
  char *dateFormats[4]; // long date, short date, time, date and time
  char *weekdayNames[7];
  char *weekdayAbbrevs[7];
  char *monthNames[12];
  char *monthAbbrevs[12];
  char *amPm[2];
  int32_t utcDifference; // INT32_MIN (0x80000000) while unset
  int dstOffsetMinutes;

  // Out of memory has been reported to the host since the word was last clear.
  int outOfMemoryReported;

  // Screens: an optional host update that also takes a g8 alpha plane (a
  // device screen gets an alpha plane when it is set); the screen the host
  // was last asked to show is the core's (coreSlot).
  void (*screenUpdateAlpha)(Alien_Context *ac, void *buffer, QuarelScreenFormat format,
                            unsigned width, unsigned height, unsigned stride, void *alpha,
                            unsigned alphaStride, unsigned x, unsigned y, unsigned areaWidth,
                            unsigned areaHeight, int screenX, int screenY);
  // Engine core: the product and the run state (the door's hooks record is
  // in coreSlot).
  int (*productEntry)(Quarel_Context *core, void *startRecord);
  void *productData;          // the product entry's nonzero result
  void *foregroundApp;
  int32_t runPeriod;          // ms between scheduler runs while runnable
  int32_t nextDelay;          // last delay asked of the host timer; -1 none
  int runState;               // OsHooks_RunState_*
  int keyBehaviour;
  int keyBehaviourArgument;
  int externalThreads;        // nonzero: soft threads are not the core's
  uint32_t cachedUpTime;      // engine up-time at the last timer expiry
  struct Pal_Thread *mainThread; // optional; asked to shut down first
  Pal_Locale_Conventions localeConventions; // the host's; numberConventions points here once set
  int dateStringsFinaliser;   // 1 once the date texts' clean-up is registered
  void *applicationHost;      // the display-manager application host's record, or null
  // The engine core's own records of the host's side (its door's hooks, the
  // key handler, the user requests, the screen last shown): Core_HostSlot
  // (libraries/core/core_slot.h), found with Core_hostSlot(core).
  Kelda_LibrarySlot coreSlot;
};

struct Kelda_Context {
  Quarel_Context *core;
  struct Pal_Thread_Scheduler *scheduler; // the same as core->scheduler
  void *perThreadData;                    // common per-thread-data slot
  int deterministicClock;                 // 1 selects the deterministic clock
  int fatalAbort;                         // nonzero: report a fatal error on abort
  struct Pal_Thread_Pool *workerPool;
  struct Shutdown_Callbacks *shutdownCallbacks;
  struct CacheMan_Registry *cacheMan;
  struct ReserveMem *reserveMem;
  struct Event_Context *events;
  struct Pal_Properties *properties;
  struct Pal_Properties_CbRegistry *propertyCallbacks;
  struct Uconv_State *uconv; // code-page converter state and its CJK maps
  // The UI toolkit's component lock and animation clock as the engine
  // reaches them (ui_hooks.h); null while the part is not started.
  const struct Kelda_CompLockHooks *compLockHooks;
  const struct Kelda_ConductorHooks *conductorHooks;
  // The test seams of this engine, one record per library that has any
  // (runtime/kelda_seams.h); null unless a test set one.
  struct Kelda_Seams *seams;
  // The state of each library above the platform, by Kelda_Library.
  Kelda_LibrarySlot librarySlots[Kelda_Library_Count];
};

// The slot library keeps on ctx's engine (ctx must not be null).
inline void *Kelda_librarySlot(Kelda_Context *ctx, Kelda_Library library) {
  return ctx->librarySlots[library].bytes;
}
inline const void *Kelda_librarySlot(const Kelda_Context *ctx, Kelda_Library library) {
  return ctx->librarySlots[library].bytes;
}
