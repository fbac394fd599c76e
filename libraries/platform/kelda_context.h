// The engine's two context records.
//
// Quarel_Context is the core context the host sees: created when the engine
// starts (at the start of the raw heap block), it holds the engine context,
// the host context, the scheduler, the heap statics, the abort jump point,
// the clock words and the locale state.
//
// Kelda_Context is the engine context passed first to nearly every engine
// function: one slot per subsystem, each holding that subsystem's state.
// Subsystems reach their own slot by name; a slot is null until its
// subsystem initialises it.
//
// Both records are declared here, at the lowest layer that reads them; each
// slot is a pointer to its subsystem's own record, declared opaquely below, so
// this header pulls in no subsystem above the platform.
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
struct Fs;
struct VTableManager;
struct Comp;
struct Conductor;
struct Kelda_CompLockHooks;
struct Kelda_ConductorHooks;
struct Fs_NetworkHooks;
struct Cde;
struct Image_System;
struct UnidispContext;
struct Kelda_Screen;
struct OsHooks_State;
struct KeyHandler;
struct CommonUserRequest;
struct ScreenDB;
struct ImageCache;
struct Mimeout;
struct AgentList;
struct DocTracker;
struct Font_Context;
struct Gpu_State;
struct Renderer_Core;
struct CommandProcessor;
struct RecursiveMutex;
struct UiModelMan;
struct Collection;
struct DataProviderContext;
struct DataProvider_ControlHooks;
struct Kelda_Seams;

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
  // device screen gets an alpha plane when it is set), and the screen the
  // host was last asked to show.
  void (*screenUpdateAlpha)(Alien_Context *ac, void *buffer, QuarelScreenFormat format,
                            unsigned width, unsigned height, unsigned stride, void *alpha,
                            unsigned alphaStride, unsigned x, unsigned y, unsigned areaWidth,
                            unsigned areaHeight, int screenX, int screenY);
  struct Kelda_Screen *lastUpdatedScreen;
  // Engine core: the product, the door's hooks record and the run state.
  int (*productEntry)(Quarel_Context *core, void *startRecord);
  void *productData;          // the product entry's nonzero result
  void *foregroundApp;
  struct OsHooks_State *hooks;
  int32_t runPeriod;          // ms between scheduler runs while runnable
  int32_t nextDelay;          // last delay asked of the host timer; -1 none
  int runState;               // OsHooks_RunState_*
  int keyBehaviour;
  int keyBehaviourArgument;
  int externalThreads;        // nonzero: soft threads are not the core's
  uint32_t cachedUpTime;      // engine up-time at the last timer expiry
  struct KeyHandler *keyHandler;
  struct Pal_Thread *mainThread; // optional; asked to shut down first
  struct CommonUserRequest *userRequests;
  Pal_Locale_Conventions localeConventions; // the host's; numberConventions points here once set
  int dateStringsFinaliser;   // 1 once the date texts' clean-up is registered
  void *applicationHost;      // the display-manager application host's record, or null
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
  void *archiveProgress; // first word: int (*)(int kind, int phase, void *data)
  struct Uconv_State *uconv; // code-page converter state and its CJK maps
  struct Fs *fileSystem; // file-system context: the service table and service state
  const struct Fs_NetworkHooks *fsNetwork; // the network as the file layer reaches it; null: none
  struct AntiVirus_Checker *contentChecker; // the application's content checker, or null
  struct Conductor *conductor;         // the animation clock thread
  struct VTableManager *methodTables;  // shared method tables by interface id
  struct Comp *compLock;               // the component lock
  struct Cde *cde;                     // the document engine: document list and settings
  int liveProgress;                    // load-progress records alive (atomic)
  struct Image_System *images;         // the image framework: decoders, instances, settings
  struct UnidispContext *display;      // the display context; null when there is none
  struct ScreenDB *screens;            // the screen database
  void *config;                        // the start functions' configuration record
  struct Mimeout *mimeOut;             // the MIME-output record
  int (*appFinalise)(Kelda_Context *ctx); // the application's finalise hook
  int shutdownStarted;                 // 1 once the host asked for shut-down
  struct AgentList *agents;            // the document agents
  struct DocTracker *docTracker;       // the document tracker
  int startStepsDone[3];               // steps of each start path done (engine pre, post, foundation)
  uint32_t startSubsetsUp;             // bit n: the start list's subset n is started
  uint8_t *edgeTuning;                 // the rasteriser's 256-byte coverage table; null when stopped
  struct Font_Context *fonts;          // the font engine; null when stopped
  struct ImageCache *imageCache;       // the image cache; null when stopped
  struct ImagePlaceholder_Set *imagePlaceholders; // the placeholder pictures; null when stopped
  void *complexFill;                   // marks the complex-fill service as started; null when stopped
  void *scalerState;                   // the scaler's token while the complex fills use it
  struct Gpu_State *gpu;               // the GPU layer; null until it starts
  struct Renderer_Core *renderer;      // the renderer core: fill effects; null when stopped
  struct Tiling_Context *tiling;       // the tile cache and its thread; null when stopped

  // CSS: the function table registered with the DOM style layer and the
  // CSS module's own data (set by Css_initialise).
  struct Dom_Style_CssParserFuncs *cssParserFuncs;
  void *cssData;

  // The document view: bit 0 of the navigation setting selects geometric
  // focus navigation; a thumbnail level of 2 or more keeps the viewed
  // page's thumbnail current.
  uint32_t navigationSetting;
  int thumbnailLevel;
  // The search operations (Edr_Layout_searchInit); null: no search.
  const struct Layout_SearchApi *searchApi;
  // The formula engine's language record (function names, boolean words);
  // null while the formula engine is stopped.
  struct SSheet_Language *ssheetLanguage;
  int validateSheetTables;             // nonzero: each sheet table read is checked and dumped when faulty
  // The UI toolkit's component lock and animation clock as the engine
  // reaches them (ui_hooks.h); null while the part is not started.
  const struct Kelda_CompLockHooks *compLockHooks;
  const struct Kelda_ConductorHooks *conductorHooks;
  struct TcpContext *tcp;              // the TCP layer's context; null until Tcp_initialise
  struct TcpCache *tcpCache;           // the keep-alive pool; null until TcpCache_initialise
  struct Navigator *navigator;         // user-agent settings; null until Navigator_initialise
  struct CloudTest *cloudTest;         // the cloud self-test record; null in normal operation
  struct OAuthSigner *oauthSigner;     // signs requests to registered cloud hosts; null when none
  struct HttpVeneerState *httpVeneer;  // the HTTP client's shared record; null until HttpVeneer_initialise
  struct NetMan *netMan;               // the network manager; null until NetMan_initialise
  struct GoogleDocsFss_PathMap *docsPathMap; // the online-documents path map; null until first used
  // The user-interface runtime (filled by the UI layer as it starts).
  struct CommandProcessor *ue2Event;   // the UE2 command thread; null when stopped
  struct RecursiveMutex *ue2HandlerLock; // the one lock of every application handler
  struct UiModelMan *uiModelMan;       // the UI model manager; null when stopped
  struct Collection *ue2Clients;       // the UE2 client contexts; null when none was made
  struct LayoutManagerContext *layoutManagers; // the layout managers' kind tables; null when stopped
  struct UIControlContext *uiControl;  // the control context; null when none was made
  // Hooks of lower layers into higher ones, filled when the start list brings
  // the higher part up and cleared when it stops; null while it is absent.
  const struct Qev_NetworkHooks *networkHooks; // the core's host entries into TCP (core/qev.h)
  const struct DispTree_VectorGraphicHooks *vectorGraphicHooks; // metafile fills (display/tree/disptree.h)
  const struct Edr_Hooks *edrHooks;            // the document model into editing, drawing, sheets (edr/edr_hooks.h)
  const struct Layout_Hooks *layoutHooks;      // layout and the view into sheets, charts, drawings (layout/layout_hooks.h)
  // The Flux transition registry (ui/animation/flux.h); null while stopped.
  struct FluxRegistry *flux;
  // The animation effects layer as the display clients reach it
  // (display/animation_prepare.h); null while the animation engine is stopped.
  const struct UnidispAnimation_Hooks *animationHooks;
  // The data providers' context (made with the data-provider manager) and
  // the bitmap control as the data providers reach it
  // (libraries/dataproviders/dataprovider.h); null while absent.
  struct DataProviderContext *dataProviders;
  const struct DataProvider_ControlHooks *dataProviderControls;
  // The SQLite layer (libraries/dataproviders/drivers/sqlite_os.h and
  // db_setup.h): its per-engine state, the engine's database record and the
  // registry of device-table names; null while absent.
  struct KeldaDbContext *keldaDbContext;
  struct Db_Record *dbRecord;
  struct Db_DeviceTables *dbDeviceTables;
  // A test seam of the file-viewer control's calls into the simple
  // application library (libraries/simple/simple_api.h): a test's recording
  // fake; null (the library's own functions) otherwise.
  const struct SimpleLib_Functions *simpleLib;
  // The mail texts the POP3 driver fetched
  // (libraries/dataproviders/drivers/message_cache.h); null until the first.
  struct MessageCache *messageCache;
  // The cookie store (libraries/network/cookies.h), the history service and
  // the link-visited hook the document model asks (libraries/core/history_db.h,
  // libraries/dataproviders/history/history.h); null while absent.
  struct Cookies *cookies;
  struct History *history;
  struct HistoryDb *historyDb;
  // The file-viewer application as the UE2 file-viewer handles reach it
  // (ui/ue2/document/ue2_fileviewer.h); null while the application is absent.
  const struct UE2FileViewer_AppHooks *ue2FileViewerApp;
  // The test seams of this engine, one record per library that has any
  // (runtime/kelda_seams.h); null unless a test set one.
  struct Kelda_Seams *seams;
};
