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
// idle" as idle once the application has no open under way, no busy
// reason, no dialog moving, no top-bar slide running or waiting and no
// lozenge on screen, and a few redraws have passed so. With
// KELDA_START_EDITED set, the first document that settles counts as edited
// (as an edit in it would make it).
#include <stdlib.h>
#include <time.h>

#include "app/fileviewer/dispman_app.h"
#include "app/fileviewer/dispman_steps.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/fileviewer_lozenge.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_memory_screen.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"

namespace {

void traceStep(int step, void *) {
  char line[48];
  usnprintfchar(line, sizeof line, step > 0 ? "Start: step %d\n" : "Start: shutdown %d\n", step > 0 ? step : -step);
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

int plainEntry(Quarel_Context *core, void *) {
  OsHooks_addInfoEventCbFn(core, information, nullptr, 1, nullptr);
  intptr_t imageOption = 0;
  return DispmanApp_initialiseCombined(core, plainEntry, nullptr, plainNewApp, nullptr, nullptr, nullptr, nullptr,
                                       &imageOption);
}

OsHooks_Handler productRedraw = nullptr;
int quietRedraws = 0;
long lastTicket = 0;

bool settled(Quarel_Context *core) {
  auto *app = (UE2FileViewerApp *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_FileViewer);
  if (app == nullptr || app->documentView == nullptr) return false;
  // A lozenge fading in, shown or fading out is still on its way off.
  auto still = [](const UE2FileViewerLozenge *l) {
    return l != nullptr && (l->showAnimation != nullptr || l->hideAnimation != nullptr);
  };
  return !app->loadPending && !app->openStarted && app->busyReasons == 0 && app->pendingOpenPath == nullptr &&
         app->topBarAnimation == nullptr && app->autoHideDelay == nullptr && !still(app->titleLozenge) &&
         !still(app->pageLozenge);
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

int redraw(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  long ticket = TabletPlatform_idleTicket();
  int result = productRedraw != nullptr ? productRedraw(core, a, b, c, d, e) : 0;
  // Each wait counts its own quiet redraws.
  if (ticket != lastTicket) quietRedraws = 0;
  lastTicket = ticket;
  quietRedraws = settled(core) ? quietRedraws + 1 : 0;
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
  if (quietRedraws == 10) reportFrameCost(core);
  if (quietRedraws >= 10) TabletPlatform_reportIdle(ticket);
  else TabletPlatform_reportBusy(ticket);
  return result;
}

int entry(Quarel_Context *core, void *startRecord) {
  OsHooks_addInfoEventCbFn(core, information, nullptr, 1, nullptr);
  int started = initialiseUE2FileViewerApp(core, startRecord);
  if (started && core->hooks != nullptr) {
    productRedraw = core->hooks->handlers.redraw;
    core->hooks->handlers.redraw = redraw;
  }
  return started;
}

} // namespace

Quarel_ProductEntry FileViewerStart_entry(void) {
  const char *step = getenv("KELDA_START_FAIL_STEP");
  const char *code = getenv("KELDA_START_FAIL_CODE");
  if (step != nullptr) DispmanApp_failStep(atoi(step), code != nullptr ? atoi(code) : 1);
  if (getenv("KELDA_START_TRACE") != nullptr) DispmanApp_setStepTrace(traceStep, nullptr);
  return getenv("KELDA_START_PLAIN") != nullptr ? plainEntry : entry;
}
