// The glue of the viewer build that starts the file viewer's own host: the
// host's entry asks this file for the product, which is the file viewer's
// initialisation. With KELDA_START_FAIL_STEP=n the host's bring-up step n
// fails with code 1 (or KELDA_START_FAIL_CODE), so that a test can watch
// the failure path of every step. Each step's number is written as
// "Start: step n" before it runs when KELDA_START_TRACE is set. With
// KELDA_START_PLAIN set the host starts a product without a UI model, whose
// client start does nothing, so that the running host and its shutdown by
// the shutdown event can be watched on their own.
//
// With the file viewer running, a redraw answers the event script's "wait
// idle" as the viewer program does (apps/tablet-alien/src/viewer_product.h:
// no splash, open, busy reason, animation or press pending, for a few
// redraws in a row), and also waits for the test stages below. A script holds a touch with "touch down",
// "wait idle", "touch up". With KELDA_START_SPLASH_IDLE set,
// the script's first wait ends instead once the splash has been shown for a
// few redraws, so that the splash itself can be looked at. With
// KELDA_START_EDITED set, the first document that settles counts as edited
// (as an edit in it would make it).
//
// With KELDA_START_BLADES set, the first document that settles is the
// stage of a test-only sequence of blades and popups, each dismissed by a
// tap on the document before the next shows: an option blade of four
// options (the second disabled); a stack of two blades (the upper one
// taller), both leaving on one tap; the option blade again with an option
// popup beside its third option. "wait idle" waits for slides and fades to
// end. Trace lines "Blades: <scene> shown", "Blades: top <y>" (the tops the
// blade manager reports), "Blades: option <id> <x> <y> <w> <h>" and
// "Blades: popup <x> <y> <w> <h>" say what a screenshot should show;
// "Blades: done" ends the sequence.
//
// With KELDA_START_EXPLORER_TRACE set, the explorer's action popup, once
// settled, has its options traced once as "Explorer: popup option <id> <x>
// <y> <w> <h>"; each copy, rename or save-as blade that has settled is
// traced once as "Explorer: blade option <id> <x> <y> <w> <h>" (screen
// coordinates), so that a script can tap them.
// With KELDA_START_FORMAT set, the first document that settles is the
// stage of the format controls (tests/format_stage.cpp).
// With KELDA_START_INFO_VIEW set, the visual explorer's setting is on (it
// matters to an edition build; every other build shows a chosen document's
// information view first in any case), and waits for idle also wait for
// the view's animations; "Start: info view <parts>"
// then traces where its preview and page strip sit, once per view that has
// settled.
//
// With KELDA_START_TRUST naming a PEM file the host trusts the authorities
// in it (the loopback stand-ins of the online services and their test CA).
// With KELDA_START_EDITION set the viewer runs as an edition build: the
// dashboard, the explorer and the information screen follow their
// configuration keys. With KELDA_START_NEWS=n a wait for idle also waits,
// while the dashboard is in view, until its news strip shows n items, no
// news picture is still loading and the strip has stopped moving. With
// KELDA_START_FIRST_FRAME set the first redraw with a home screen is written as "Start: home drawn
// <dashboard|explorer> <engine heap peak>", the first with it in view (the
// splash gone) as "Start: home shown <kind> <peak>", each change of the
// news strip as "Start: news <items> <peak>" and each idle report as
// "Start: idle peak <peak>".
//
// With KELDA_START_BLADES_BENCH set to "slide" (or "plain") the first
// document that settles is the stage of a measured run instead: three
// option blades shown as a stack and hidden again, five times, through the
// blade manager's slides (or the same panels moved by a fixed step each
// frame, without animation). At its end it writes "Blades: bench <1 or 2>
// <frames> <CPU us>": the frames drawn while it ran and the process's
// processor time over them.
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <initializer_list>
#include <string>

#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/docinfo/docinfo_calendar.h"
#include "app/explorer/docinfo/docinfo_preview.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/dashboard/dashboard_news.h"
#include "app/fileviewer/startup/dispman_app.h"
#include "app/fileviewer/startup/dispman_input.h"
#include "app/fileviewer/startup/dispman_steps.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/visual_explorer.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/pages/scrollbar.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tablet_memory_screen.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "apps/tablet-alien/src/viewer_product.h"
#include "libraries/core/core_slot.h"
#include "libraries/gpu/gpu_slot.h"
#include "libraries/images/images_slot.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "libraries/gpu/gpu.h"
#include "libraries/images/image_internal.h"
#include "libraries/start/kelda_start.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/url_engine.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/panels/ue2_panel.h"

// The format controls' stage (format_stage.cpp).
bool FormatStage_start(UE2FileViewerApp *app);
bool FormatStage_busy();
// The cell format blade's stage (cell_format_stage.cpp).
bool CellFormatStage_start(UE2FileViewerApp *app);
bool CellFormatStage_busy();

namespace {

void traceStep(int step, void *) {
  char line[48];
  usnprintfchar(line, sizeof line, step > 0 ? "Start: step %d\n" : "Start: shutdown %d\n", step > 0 ? step : -step);
  AlienDebug_output(line);
}

// With KELDA_START_ROWS set: the engine's rows as "Row: list <name> <on or
// off>" (off: the display-manager host's road leaves it out), each row as
// "Row: start <name>" as it starts, and, at the first idle report, what the
// application's events are held by ("Start: app event <n> <handler>"),
// whether the GPU layer is up and enabled, the image system's subsample
// threshold beside the larger physical screen side, and whether the
// application's client finds the URL engine component.
void traceRow(const char *name, int starting, void *) {
  if (!starting) return;
  char line[96];
  usnprintfchar(line, sizeof line, "Row: start %s\n", name);
  AlienDebug_output(line);
}

void listRows() {
  for (int n = 0; Kelda_Start_rowName(n) != nullptr; n++) {
    const char *name = Kelda_Start_rowName(n);
    char line[96];
    usnprintfchar(line, sizeof line, "Row: list %s %s\n", name, Kelda_Start_offRoad(name) != nullptr ? "off" : "on");
    AlienDebug_output(line);
  }
}

const char *handlerName(UE2Event_Fn fn) {
  if (fn == nullptr) return "none";
  const struct {
    void *fn;
    const char *name;
  } known[] = {{(void *)UE2FileViewerApp_onResize, "UE2FileViewerApp_onResize"},
               {(void *)UE2FileViewerApp_onDeactivate, "UE2FileViewerApp_onDeactivate"},
               {(void *)UE2FileViewerApp_onActivate, "UE2FileViewerApp_onActivate"},
               {(void *)UE2FileViewerApp_onKeyboardVisible, "UE2FileViewerApp_onKeyboardVisible"},
               {(void *)UE2FileViewerApp_onActiveRectangle, "UE2FileViewerApp_onActiveRectangle"}};
  for (const auto &k : known)
    if (k.fn == (void *)fn) return k.name;
  return "other";
}

void traceRoad(Quarel_Context *core, UE2FileViewerApp *app) {
  static bool done = false;
  if (done || app == nullptr || getenv("KELDA_START_ROWS") == nullptr) return;
  done = true;
  char line[600];
  if (app->application != nullptr && app->application->sink != nullptr)
    for (int i = 0; i < UE2AppEvent_Count; i++) {
      usnprintfchar(line, sizeof line, "Start: app event %d %s\n", i,
                    handlerName(app->application->sink->records[i].handler));
      AlienDebug_output(line);
    }
  Kelda_Context *e = core->keldaContext;
  usnprintfchar(line, sizeof line, "Start: gpu up %d enabled %d\n", Gpu_slot(e)->gpu != nullptr ? 1 : 0, Gpu_isEnabled());
  AlienDebug_output(line);
  AlienScreenConfiguration screen = {};
  AlienScreen_getConfiguration(core->alienContext, &screen);
  int side = screen.physicalScreenWidth > screen.physicalScreenHeight ? screen.physicalScreenWidth
                                                                      : screen.physicalScreenHeight;
  usnprintfchar(line, sizeof line, "Start: subsample %d side %d\n",
                Images_slot(e)->images != nullptr ? Images_slot(e)->images->subsampleThreshold : -1, side);
  AlienDebug_output(line);
  IUnknownBaseClass *urls = app->client != nullptr ? UE2Client_getComponent(app->client, IUrlEngineClass_ID) : nullptr;
  usnprintfchar(line, sizeof line, "Start: url engine %d\n", urls != nullptr ? 1 : 0);
  AlienDebug_output(line);
}

// Reports the start's outcome the host is told of: init-complete and
// init-failed.
int information(Quarel_Context *, int code, void *, void *) {
  if (code == 0x10000) AlienDebug_output("Start: init-complete\n");
  if (code == 0x10001) AlienDebug_output("Start: init-failed\n");
  return 0;
}

int plainNewApp(UE2ClientContext *) {
  AlienDebug_output("Start: new application\n");
  return 0;
}

// The run's seams go on its engine, which exists before the bring-up runs.
// KELDA_START_MEMORY_CAP (MiB) lowers the host's memory cap for the run,
// so that memory runs out sooner (while far pages are drawn, say).
void setSeams(Kelda_Context *engine) {
  if (const char *mib = getenv("KELDA_START_MEMORY_CAP"); mib != nullptr && atoi(mib) > 0)
    Tablet_Memory_lowerCap((unsigned long)atoi(mib) << 20);
  const char *step = getenv("KELDA_START_FAIL_STEP");
  const char *code = getenv("KELDA_START_FAIL_CODE");
  int err = 0;
  if (step != nullptr) err = DispmanApp_failStep(engine, atoi(step), code != nullptr ? atoi(code) : 1);
  if (err == 0 && getenv("KELDA_START_TRACE") != nullptr) err = DispmanApp_setStepTrace(engine, traceStep, nullptr);
  if (err == 0 && getenv("KELDA_START_ROWS") != nullptr) err = Kelda_Start_setTrace(engine, traceRow, nullptr);
  if (err != 0) AlienDebug_output("Start: the run's seams could not be set\n");
}

int plainEntry(Quarel_Context *core, void *) {
  setSeams(core->keldaContext);
  OsHooks_addInfoEventCbFn(core, information, nullptr, 1, nullptr);
  intptr_t imageOption = 0;
  return DispmanApp_initialiseCombined(core, plainEntry, nullptr, plainNewApp, nullptr, nullptr, nullptr, nullptr,
                                       &imageOption);
}

/* ---- the blades sequence ---- */

struct BladesStage {
  UE2FileViewerApp *app = nullptr;
  int scene = 0;       // 0 not started, 1 one blade, 2 the stack, 3 blade and popup, 4 done
  bool pending = false; // a scene is posted and has not shown yet
  OptionBlade *blades[2] = {};
  OptionPopup *popup = nullptr;
};
BladesStage stage;

void bladesTrace(const char *format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
  char line[96];
  usnprintfchar(line, sizeof line, format, a, b, c, d, e);
  AlienDebug_output(line);
}

void dropError(UE2Error *e) { UE2Error_destroy(e); }

// The viewer's own document area follows the stack as it does without the
// trace.
void onTop(UE2Application *application, int32_t top, int32_t) {
  bladesTrace("Blades: top %d\n", top);
  updateFVSizeCallback(application, top);
}
void onSelect(OptionBlade *, int, void *) {}
void onPopupSelect(OptionPopup *, int, void *) {}

void postScene(int scene);

void destroyBlades() {
  for (OptionBlade *&b : stage.blades) {
    OptionBlade_destroy(b);
    b = nullptr;
  }
}

// The hidden callback of the last blade of a scene: the next scene.
void bladesGone(Blade *, void *) {
  if (BladeManager_getNumHiding(stage.app->blades.bladeManager) > 0) return;
  postScene(stage.scene + 1);
}
void dismissScene(Blade *, void *) {
  // The lower blade takes the ones above it along.
  dropError(BladeManager_hideBlade(stage.app->blades.bladeManager, &stage.blades[0]->base, bladesGone));
}
UE2Error *popupHidden(BasePopup *, void *) {
  postScene(stage.scene + 1);
  return nullptr;
}

OptionBlade *makeBlade(const char *name, int rows) {
  UE2FileViewerApp *app = stage.app;
  OptionBlade *b = nullptr;
  UE2Error *e = OptionBlade_create(app->application, name, app->blades.mainWindow, dismissScene, onSelect, nullptr, nullptr,
                                   nullptr, nullptr, 0, nullptr, &b);
  const char *const images[4] = {"blade-copy", "blade-cut", "blade-paste", "blade-find"};
  for (int i = 0; i < 4 && e == nullptr; i++) e = OptionBlade_addOption(b, images[i], 0, i + 1, 0);
  if (e == nullptr) e = OptionBlade_enableOption(b, 2, 0);
  if (e == nullptr) e = OptionBlade_setRowCount(b, rows);
  if (e == nullptr) e = Blade_resize(&b->base, app->blades.screenWidth, app->blades.screenHeight);
  if (e != nullptr) {
    bladesTrace("Blades: ** blade failed\n");
    dropError(e);
  }
  return b;
}

// Where the blade's options will rest once it has arrived.
void traceOptions(OptionBlade *b) {
  int32_t bx = 0, by = 0;
  dropError(UE2Control_getPosition((UE2Control *)b->base.panel, &bx, &by));
  int rest = stage.app->blades.screenHeight - b->base.height;
  for (int id = 1; id <= 4; id++) {
    int x = 0, y = 0, w = 0, h = 0;
    UE2Error *e = OptionBlade_getOptionRenderBounds(b, id, &x, &y, &w, &h);
    if (e == nullptr) bladesTrace("Blades: option %d %d %d %d %d\n", id, x, rest + y - by, w, h);
    dropError(e);
  }
}

void runScene(void *data) {
  int scene = (int)(intptr_t)data;
  UE2FileViewerApp *app = stage.app;
  stage.pending = false;
  stage.scene = scene;
  destroyBlades();
  OptionPopup_destroy(stage.popup);
  stage.popup = nullptr;
  if (scene >= 4) {
    BladeManager_destroy(app->blades.bladeManager);
    app->blades.bladeManager = nullptr;
    bladesTrace("Blades: done\n");
    return;
  }
  if (app->blades.bladeManager == nullptr) {
    BladeManager *manager = nullptr;
    dropError(BladeManager_create(app->application, (UE2Panel *)app->blades.mainWindow, onTop, &manager));
    app->blades.bladeManager = manager;
  } else {
    app->blades.bladeManager->topChangedCallback = onTop;
  }
  BladeManager *m = app->blades.bladeManager;
  if (scene == 1 || scene == 3) {
    stage.blades[0] = makeBlade("Blades one", 1);
    dropError(BladeManager_showBlade(m, &stage.blades[0]->base));
    traceOptions(stage.blades[0]);
  } else {
    stage.blades[0] = makeBlade("Blades lower", 1);
    stage.blades[1] = makeBlade("Blades upper", 2);
    dropError(BladeManager_showBlade(m, &stage.blades[0]->base));
    dropError(BladeManager_showBlade(m, &stage.blades[1]->base));
  }
  if (scene == 3) {
    // The popup leaves on the tap; the blade then goes with a second one.
    stage.blades[0]->base.dismissCallback = nullptr;
    UE2Error *e = OptionPopup_create(app->application, "Blades popup", (UE2Panel *)app->blades.mainWindow,
                                     BasePopup_ArrowDown, popupHidden, onPopupSelect, nullptr, 0, nullptr, 0,
                                     &stage.popup);
    for (int i = 0; i < 3 && e == nullptr; i++) e = OptionPopup_addOption(stage.popup, "blade-paste", 0, 10 + i, 0);
    UE2Control *option = nullptr;
    if (e == nullptr) e = OptionBlade_getOptionControl(stage.blades[0], 3, &option);
    // Placed beside where the option rests once the blade has arrived.
    if (e == nullptr) {
      int x = 0, y = 0, w = 0, h = 0;
      int32_t bx = 0, by = 0, pw = 0, ph = 0, px = 0, py = 0, dx = 0, dy = 0;
      e = OptionBlade_getOptionRenderBounds(stage.blades[0], 3, &x, &y, &w, &h);
      if (e == nullptr) e = UE2Control_getPosition((UE2Control *)stage.blades[0]->base.panel, &bx, &by);
      int top = app->blades.screenHeight - stage.blades[0]->base.height + (y - by);
      if (e == nullptr) e = OptionPopup_resetDimensions(stage.popup);
      if (e == nullptr) e = OptionPopup_getDimensions(stage.popup, &pw, &ph);
      BasePopup *base = &stage.popup->container.base;
      if (e == nullptr)
        e = BasePopup_calculatePopupPositionForRect(base, x, top, x + w, top + h, pw, ph, &px, &py, &dx, &dy);
      if (e == nullptr) e = BasePopup_positionAbsolute(base, px, py, dx, dy);
      if (e == nullptr) bladesTrace("Blades: popup %d %d %d %d\n", px, py, pw, ph);
    }
    UE2Control_destroy(option);
    if (e == nullptr) e = OptionPopup_show(stage.popup, nullptr, nullptr);
    if (e != nullptr) {
      bladesTrace("Blades: ** popup failed\n");
      dropError(e);
    }
  }
  bladesTrace("Blades: scene %d shown\n", scene);
}

void postScene(int scene) {
  stage.pending = true;
  UE2Event_post(stage.app->engineContext, runScene, nullptr, (void *)(intptr_t)scene);
}

/* ---- the measured run ---- */

struct BladesBench {
  int mode = 0;          // 0 none, 1 slides, 2 plain moves
  int phase = 0;         // 0 idle, 1 rising, 2 falling, 3 done
  int cycle = 0;
  int step = 0;          // plain moves: frames into the phase
  bool pending = false;  // work posted to the command thread
  long frames = 0;
  long cpuStart = 0;
  OptionBlade *blades[3] = {};
};
BladesBench bench;
const int BenchCycles = 5, PlainSteps = 24;

long cpuUs() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// The resting y of blade i of the stack, and where it starts.
int benchRest(int i) { return stage.app->blades.screenHeight - bench.blades[i]->base.height; }

void benchStep(void *) {
  UE2FileViewerApp *app = stage.app;
  bench.pending = false;
  if (bench.phase == 0) {
    if (app->blades.bladeManager == nullptr) {
      BladeManager *manager = nullptr;
      dropError(BladeManager_create(app->application, (UE2Panel *)app->blades.mainWindow, nullptr, &manager));
      app->blades.bladeManager = manager;
    }
    const int rows[3] = {1, 2, 1};
    for (int i = 0; i < 3; i++) {
      bench.blades[i] = makeBlade("Blades bench", rows[i]);
      if (bench.mode == 2) {
        UE2Control *panel = (UE2Control *)bench.blades[i]->base.panel;
        dropError(UE2Control_setPosition(panel, 0, app->blades.screenHeight));
        dropError(UE2Panel_addControl((UE2Panel *)app->blades.mainWindow, panel));
      }
    }
    bench.frames = 0;
    bench.cpuStart = cpuUs();
    bench.phase = 1;
  }
  if (bench.phase == 3) {
    long cpu = cpuUs() - bench.cpuStart;
    bladesTrace("Blades: bench %d %d %d\n", bench.mode, (int)bench.frames, (int)cpu);
    for (OptionBlade *&b : bench.blades) {
      if (bench.mode == 2) dropError(UE2Panel_removeControl((UE2Panel *)app->blades.mainWindow, (UE2Control *)b->base.panel));
      OptionBlade_destroy(b);
      b = nullptr;
    }
    BladeManager_destroy(app->blades.bladeManager);
    app->blades.bladeManager = nullptr;
    bench.mode = 0;
    return;
  }
  if (bench.mode == 1) {
    BladeManager *m = app->blades.bladeManager;
    if (bench.phase == 1)
      for (OptionBlade *b : bench.blades) dropError(BladeManager_showBlade(m, &b->base));
    else
      dropError(BladeManager_hideBlade(m, &bench.blades[0]->base, nullptr));
    return;
  }
  // Plain moves: every panel one step nearer its end, linearly.
  bench.step++;
  for (int i = 0; i < 3; i++) {
    int from = bench.phase == 1 ? app->blades.screenHeight : benchRest(i), to = bench.phase == 1 ? benchRest(i) : app->blades.screenHeight;
    dropError(UE2Control_setPosition((UE2Control *)bench.blades[i]->base.panel, 0,
                                     from + (to - from) * bench.step / PlainSteps));
  }
}

// Called at each redraw: counts the frame and, when the phase has ended,
// posts the next one.
void benchFrame(UE2FileViewerApp *app) {
  if (bench.mode == 0 || bench.pending) return;
  if (bench.phase > 0) bench.frames++;
  bool ended;
  if (bench.phase == 0) {
    ended = true;
  } else if (bench.mode == 1) {
    BladeManager *m = app->blades.bladeManager;
    ended = BladeManager_getNumHiding(m) == 0;
    for (int i = 0; i < m->showingCount; i++) ended = ended && !Blade_isAnimating(m->showing[i]);
    ended = ended && (bench.phase == 1 ? m->showingCount == 3 : m->showingCount == 0);
  } else {
    ended = bench.step >= PlainSteps;
  }
  if (bench.phase > 0 && ended) {
    bench.step = 0;
    if (bench.phase == 2) bench.cycle++;
    bench.phase = bench.phase == 1 ? 2 : bench.cycle >= BenchCycles ? 3 : 1;
  }
  if (bench.phase > 0 && !ended && bench.mode == 1) return; // the slides run on their own
  bench.pending = true;
  UE2Event_post(app->engineContext, benchStep, nullptr, nullptr);
}

// No scene of the blades sequence waiting to show, its popup not fading
// (the blade manager's own slides are the application's).
bool stageSettled() {
  if (stage.pending) return false;
  BasePopup *p = stage.popup != nullptr ? &stage.popup->container.base : nullptr;
  return p == nullptr || (p->showAnim == nullptr && p->hideAnim == nullptr && p->resizeAnim == nullptr);
}

// Traces the action popup's and the copy, rename and save-as blades'
// options once each has settled (with KELDA_START_EXPLORER_TRACE set);
// called once the application has settled.
struct ExplorerTrace {
  const void *tracedPopup = nullptr, *tracedBlade = nullptr;
} explorerTrace;

void traceExplorer(UE2FileViewerApp *app) {
  static const bool trace = getenv("KELDA_START_EXPLORER_TRACE") != nullptr;
  if (!trace) return;
  OptionPopup *popup = app->explorer.explorerPopup;
  if (popup != nullptr && explorerTrace.tracedPopup != popup && OptionPopup_isVisible(popup)) {
    explorerTrace.tracedPopup = popup;
    for (int id : {80, 78, 82}) {
      int px = 0, py = 0, w = 0, h = 0;
      UE2Error *e = OptionGrid_getOptionRenderBounds(popup->grid, id, &px, &py, &w, &h);
      if (e == nullptr) bladesTrace("Explorer: popup option %d %d %d %d %d\n", id, px, py, w, h);
      dropError(e);
    }
  }
  for (OptionBlade *b : {app->explorer.copyBlade, app->explorer.renameBlade, app->explorer.saveAsBlade}) {
    if (b == nullptr || explorerTrace.tracedBlade == b) continue;
    explorerTrace.tracedBlade = b;
    for (int id : {133, 132, 135, 134}) {
      int ox = 0, oy = 0, w = 0, h = 0;
      UE2Error *e = OptionBlade_getOptionRenderBounds(b, id, &ox, &oy, &w, &h);
      if (e == nullptr) bladesTrace("Explorer: blade option %d %d %d %d %d\n", id, ox, oy, w, h);
      dropError(e);
    }
  }
}

// The centres of a settled document information view's preview area
// (where the calendar comes in) and of its page strip (the current page)
// are traced once per view ("Start: info view preview <x> <y> strip <x>
// <y>", screen coordinates); called once the application has settled.
const void *tracedInfoView = nullptr;
void centreOnScreen(UE2Control *c, int32_t *x, int32_t *y) {
  int32_t w = 0, h = 0;
  dropError(UE2Control_getRenderBounds(c, x, y, &w, &h));
  *x += w / 2;
  *y += h / 2;
}
void traceInfoView(UE2FileViewerApp *app) {
  DocumentInfoView *v = app->explorer.explorerInfoView;
  if (v == nullptr || tracedInfoView == v || getenv("KELDA_START_INFO_VIEW") == nullptr) return;
  tracedInfoView = v;
  int32_t cx = 0, cy = 0, sx = 0, sy = 0;
  UE2Control *preview = nullptr, *strip = nullptr;
  if (v->preview != nullptr) dropError(DocumentInfoView_Preview_getControl(v->preview, 0, &preview));
  if (v->preview != nullptr) dropError(DocumentInfoView_Preview_getControl(v->preview, 1, &strip));
  if (preview != nullptr) centreOnScreen(preview, &cx, &cy);
  if (strip != nullptr) centreOnScreen(strip, &sx, &sy);
  bladesTrace("Start: info view preview %d %d strip %d %d\n", (int)cx, (int)cy, (int)sx, (int)sy);
}

OsHooks_Handler productRedraw = nullptr;
ViewerProduct_Quiet quietCount = {};
std::string busyWhy; // set by settled(): what was still moving or pending

// The news strip shows the items asked for and has stopped moving.
bool newsSettled(const UE2FileViewerApp *app) {
  static const char *wanted = getenv("KELDA_START_NEWS");
  if (wanted == nullptr || app->dashboard == nullptr || !Dashboard_isVisible(app->dashboard)) return true;
  const DashboardNews *news = app->dashboard->news;
  const UE2FileViewerNewsfeed *reader = app->newsfeed;
  if (news == nullptr || reader == nullptr || reader->pending != nullptr || news->reveal != nullptr ||
      news->itemCount < atoi(wanted))
    return false;
  for (const DashboardNews_Item *i = news->items; i != nullptr; i = i->next)
    if (i->fade != nullptr) return false;
  return true;
}

// The first frames with a home screen, and the news strip's changes.
void traceHome(UE2FileViewerApp *app) {
  static const bool wanted = getenv("KELDA_START_FIRST_FRAME") != nullptr;
  static int drawn = 0, shown = 0, newsItems = 0;
  if (!wanted) return;
  const char *kind =
      app->dashboard != nullptr && Dashboard_isVisible(app->dashboard) ? "dashboard"
      : app->explorer.visualExplorer != nullptr && UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app))
          ? "explorer"
          : nullptr;
  char line[96];
  if (kind != nullptr && !drawn) {
    drawn = 1;
    usnprintfchar(line, sizeof line, "Start: home drawn %s %ld\n", kind, (long)Heap_getPeakAlloc());
    AlienDebug_output(line);
  }
  if (kind != nullptr && !shown && app->splashPanel == nullptr) {
    shown = 1;
    usnprintfchar(line, sizeof line, "Start: home shown %s %ld\n", kind, (long)Heap_getPeakAlloc());
    AlienDebug_output(line);
  }
  const DashboardNews *news = app->dashboard != nullptr ? app->dashboard->news : nullptr;
  if (news != nullptr && news->itemCount != newsItems) {
    newsItems = news->itemCount;
    usnprintfchar(line, sizeof line, "Start: news %d %ld\n", newsItems, (long)Heap_getPeakAlloc());
    AlienDebug_output(line);
  }
}

/* ---- a delay before a motion ---- */

// With KELDA_START_DELAYED_SLIDE=ms set, the first settled screen with a
// document starts a delay of ms of the animation engine, as a slide that
// waits its turn does, of which the application keeps no record (a wait for
// idle asks the animation clock). "Start: delayed slide ended" once it has
// run.
UE2Animation *delayedSlide = nullptr;

void delayedSlideDone(uintptr_t, uintptr_t animation, uintptr_t event, void *) {
  if ((event != 2 && event != 3) || (UE2Animation *)animation != delayedSlide) return;
  UE2Animation_destroy(delayedSlide);
  delayedSlide = nullptr;
  if (event == 2) AlienDebug_output("Start: delayed slide ended\n");
}

void startDelayedSlide(void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  static const char *ms = getenv("KELDA_START_DELAYED_SLIDE");
  UE2Error *e = UE2Animation_createDelay(app->application, (uint32_t)atoi(ms), &delayedSlide);
  if (e == nullptr) e = UE2Animation_start(delayedSlide, delayedSlideDone, nullptr);
  if (e != nullptr) {
    UE2Animation_destroy(delayedSlide);
    delayedSlide = nullptr;
  }
  AlienDebug_output(e == nullptr ? "Start: delayed slide started\n" : "Start: delayed slide failed\n");
  dropError(e);
}

void delayedSlideOnce(UE2FileViewerApp *app) {
  static bool posted = false;
  if (posted || getenv("KELDA_START_DELAYED_SLIDE") == nullptr) return;
  posted = true;
  UE2Event_post(app->engineContext, startDelayedSlide, nullptr, app);
}

bool exhausting();

bool settled(Quarel_Context *core) {
  auto *app = (UE2FileViewerApp *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_FileViewer);
  busyWhy = " the application's start";
  if (app == nullptr || app->documentView == nullptr) return false;
  traceHome(app);
  // With KELDA_START_LOADED_IDLE set a wait ends once the document is shown,
  // without waiting for the top bar, the lozenges and the scrollbar to go:
  // runs that open many documents in turn.
  static const bool loadedIdle = getenv("KELDA_START_LOADED_IDLE") != nullptr;
  // What keeps the screen from settling, for the trace of a wait that
  // lasts (see redraw).
  std::string why;
  bool quiet = ViewerProduct_settled(core, !loadedIdle, &why) && (app->documentPath != nullptr || newsSettled(app));
  if (quiet && stage.scene == 0 && !stage.pending && app->documentPath != nullptr &&
      getenv("KELDA_START_BLADES") != nullptr) {
    stage.app = app;
    postScene(1);
  }
  const char *benchMode = getenv("KELDA_START_BLADES_BENCH");
  if (quiet && benchMode != nullptr && stage.app == nullptr && app->documentPath != nullptr) {
    stage.app = app;
    bench.mode = strcmp(benchMode, "plain") == 0 ? 2 : 1;
  }
  if (stage.app != nullptr) benchFrame(app);
  if (quiet) traceExplorer(app);
  if (quiet) traceInfoView(app);
  // The format controls' stage (format_stage.cpp).
  if (quiet && app->documentPath != nullptr) delayedSlideOnce(app);
  if (quiet && app->documentPath != nullptr) FormatStage_start(app);
  // The cell format blade's stage (cell_format_stage.cpp).
  if (quiet && app->documentPath != nullptr) CellFormatStage_start(app);
  bool staged = stageSettled();
  busyWhy = why;
  auto add = [](bool busy, const char *what) {
    if (busy) busyWhy += std::string(" ") + what;
  };
  add(app->documentPath == nullptr && !newsSettled(app), "news");
  add(!staged, "blades");
  add(bench.mode != 0 || FormatStage_busy() || CellFormatStage_busy(), "stage");
  add(exhausting(), "memory-refused");
  return quiet && staged && bench.mode == 0 && !FormatStage_busy() && !CellFormatStage_busy() && !exhausting();
}

// With KELDA_START_FRAME_COST set, each wait's idle report also tells the
// frames shown so far, the process's processor time and the longest wait
// between two frames since the report before: "Start: idle <frames> frames
// <cpu-us> cpu-us <gap-us> gap-us". The difference between two reports is
// the cost of what ran between them.
void reportFrameCost(Quarel_Context *core) {
  if (getenv("KELDA_START_FRAME_COST") == nullptr) return;
  Alien_Context *ac = core->alienContext;
  timespec cpu = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  char line[128];
  usnprintfchar(line, sizeof line, "Start: idle %ld frames %ld cpu-us %ld gap-us\n", (long)Tablet_MemoryScreen_frames(ac),
                (long)(cpu.tv_sec * 1000000 + cpu.tv_nsec / 1000), (long)Tablet_MemoryScreen_longestGap(ac, 1));
  AlienDebug_output(line);
}

// The splash is up, its picture in place.
bool splashShown(Quarel_Context *core) {
  auto *app = (UE2FileViewerApp *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_FileViewer);
  return app != nullptr && app->splashPanel != nullptr && app->splashImageWidth > 0;
}

long firstTicket = -1;

long monotonicMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Every engine allocation fails for n redraws from the first redraw whose
// trigger holds, so that a test can watch what the layout, the drawing and
// the viewer do when memory runs out: "Start: memory exhausted" and
// "Start: memory back, <count> refused". One exhaustion per setting.
struct Exhaustion {
  const char *setting;
  int left = -1;
};

void exhaust(Exhaustion *e, bool trigger) {
  if (e->setting == nullptr || e->left == 0) return;
  if (e->left < 0) {
    if (!trigger) return;
    e->left = atoi(e->setting) > 0 ? atoi(e->setting) : 1;
    AlienDebug_output("Start: memory exhausted\n");
    Pal_Mem_Test_failAllocation(1, 0);
    return;
  }
  if (--e->left > 0) return;
  unsigned long refused = Pal_Mem_Test_failuresInjected();
  Pal_Mem_Test_disarm();
  char line[64];
  usnprintfchar(line, sizeof line, "Start: memory back, %lu refused\n", refused);
  AlienDebug_output(line);
}

// KELDA_START_EDIT_EXHAUST=n: from the first redraw that finds the document
// edited. KELDA_START_PAGE_EXHAUST=n: from the first redraw that finds the
// document turned from its first page (its later pages then laid out and
// drawn while memory is refused).
Exhaustion afterEdit = {getenv("KELDA_START_EDIT_EXHAUST")};
Exhaustion afterTurn = {getenv("KELDA_START_PAGE_EXHAUST")};

// Memory is refused now: the layout, the drawing and the warning that come
// once it is back are still to come, so a wait for idle goes on.
bool exhausting() { return afterEdit.left > 0 || afterTurn.left > 0; }

void exhaustMemory(Quarel_Context *core) {
  if (afterEdit.setting == nullptr && afterTurn.setting == nullptr) return;
  auto *app = (UE2FileViewerApp *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_FileViewer);
  exhaust(&afterEdit, app != nullptr && app->documentEdited);
  exhaust(&afterTurn, app != nullptr && app->documentPath != nullptr && app->currentPage > 1);
}

int redraw(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  long ticket = TabletPlatform_idleTicket();
  if (firstTicket < 0 && ticket != 0) firstTicket = ticket;
  bool splashIdle = ticket != 0 && ticket == firstTicket && getenv("KELDA_START_SPLASH_IDLE") != nullptr;
  // A wait's question over a screen that has all it will show draws no
  // frame (the file viewer's own settled state asked first; the count below
  // takes the whole of this product's). The blades' bench moves a step at
  // each frame, and memory refused meets the frames as the runs that refuse
  // it expect: their questions draw.
  static const bool loadedIdle = getenv("KELDA_START_LOADED_IDLE") != nullptr;
  bool asked = ticket != 0 && !splashIdle && bench.mode == 0 && !exhausting() && ViewerProduct_redrawAsked(a);
  bool draw = !asked || ViewerProduct_frameWanted(&quietCount, ticket, asked,
                                                  ViewerProduct_settled(core, !loadedIdle, nullptr), core->runState,
                                                  DispmanApp_screenBehind(core) != 0);
  int result = draw && productRedraw != nullptr ? productRedraw(core, a, b, c, d, e) : 0;
  ViewerProduct_redrawn(core);
  static long waitStart = 0;
  static bool waitTraced = false;
  bool quiet = splashIdle ? splashShown(core) : settled(core);
  // Each wait counts its own quiet redraws.
  bool fresh = false;
  int quietRedraws = ViewerProduct_countQuiet(&quietCount, ticket, quiet, core->runState, &fresh);
  if (fresh) {
    waitStart = monotonicMs();
    waitTraced = false;
  }
  // A wait still busy after 20 s (a settled screen takes a few) says once
  // what it waits on, so that a wait that runs out can be told apart.
  if (ticket != 0 && !quiet && !waitTraced && monotonicMs() - waitStart > 20000) {
    waitTraced = true;
    std::string line = "Start: waiting 20 s on" + (busyWhy.empty() ? std::string(" its last redraws") : busyWhy) + "\n";
    AlienDebug_output(line.c_str());
  }
  static bool edited = false;
  if (!edited && quietRedraws > 0 && getenv("KELDA_START_EDITED") != nullptr) {
    auto *app = (UE2FileViewerApp *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_FileViewer);
    if (app != nullptr && app->documentPath != nullptr) {
      app->documentEdited = 1;
      app->closeAction = 0;
      edited = true;
      AlienDebug_output("Start: edited\n");
    }
  }
  exhaustMemory(core);
  if (quietRedraws == ViewerProduct_QuietRedraws) reportFrameCost(core);
  if (quietRedraws == ViewerProduct_QuietRedraws && getenv("KELDA_START_FIRST_FRAME") != nullptr) {
    char line[64];
    usnprintfchar(line, sizeof line, "Start: idle peak %ld\n", (long)Heap_getPeakAlloc());
    AlienDebug_output(line);
  }
  if (quietRedraws >= ViewerProduct_QuietRedraws)
    traceRoad(core, (UE2FileViewerApp *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_FileViewer));
  ViewerProduct_answerWait(ticket, quietRedraws);
  return result;
}

// The host's first configuration values reach the product once the engine's
// properties exist and before the explorer reads its settings: with
// KELDA_START_INFO_VIEW set, the visual explorer's setting is put in then,
// in memory only, so that no settings file of the run keeps it.
OsHooks_Handler productConfigSet = nullptr;
int configSet(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  static bool infoView = getenv("KELDA_START_INFO_VIEW") != nullptr;
  Kelda_Context *engine = core->keldaContext;
  if (infoView && engine != nullptr && engine->properties != nullptr) {
    infoView = false;
    Pal_Properties_setInt(engine, engine->properties, "QuarelConfigKyl_enableVisualExplorer", 1, 0);
  }
  return productConfigSet != nullptr ? productConfigSet(core, a, b, c, d, e) : 0;
}

int entry(Quarel_Context *core, void *startRecord) {
  setSeams(core->keldaContext);
  OsHooks_addInfoEventCbFn(core, information, nullptr, 1, nullptr);
  int started = initialiseUE2FileViewerApp(core, startRecord);
  if (started && Core_hostSlot(core)->hooks != nullptr) {
    productConfigSet = Core_hostSlot(core)->hooks->handlers.configSet;
    Core_hostSlot(core)->hooks->handlers.configSet = configSet;
    productRedraw = Core_hostSlot(core)->hooks->handlers.redraw;
    Core_hostSlot(core)->hooks->handlers.redraw = redraw;
    ViewerProduct_watch(core, startRecord);
  }
  return started;
}

} // namespace

Quarel_ProductEntry FileViewerStart_entry(void) {
  const char *trust = getenv("KELDA_START_TRUST");
  if (trust != nullptr && trust[0] != '\0') Tablet_Tcp_setTrustedCertificates(trust);
  if (getenv("KELDA_START_EDITION") != nullptr) UE2FileViewerApp_editionBuild = 1;
  // KELDA_START_CHROME_MS=n: the splash, the lozenges and the top bar that
  // go by themselves stay n ms at most, for runs that open many documents
  // in turn and wait for each screen to settle; so does the scrollbar
  // before it fades, unless the waits end once the document shows
  // (KELDA_START_LOADED_IDLE), whose screenshots show the scrollbar as it
  // stands for its own time.
  const char *hold = getenv("KELDA_START_CHROME_MS");
  if (hold != nullptr && atoi(hold) > 0) UE2FileViewerApp_chromeHoldMs = (uint32_t)atoi(hold);
  if (hold != nullptr && atoi(hold) > 0 && getenv("KELDA_START_LOADED_IDLE") == nullptr)
    UE2FileViewerApp_scrollbarHoldMs = (uint32_t)atoi(hold);
  if (getenv("KELDA_START_ROWS") != nullptr) listRows();
  return getenv("KELDA_START_PLAIN") != nullptr ? plainEntry : entry;
}
