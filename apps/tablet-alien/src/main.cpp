// The viewer process: the host's entry and its platform event loop.
//
// main() makes the host record, opens the platform (an X11 window when
// DISPLAY is set, headless otherwise) and the screen (the window's GL
// context; headless, frames kept in memory, no GL at all), starts the host
// thread service and then the engine with the file-viewer product, all
// engine calls under the host mutex. It then hands each platform event to
// Tablet_handleEvent until the platform asks to exit, shuts the engine down
// and releases everything in reverse.
//
// Usage: tablet-alien [--headless] [--script FILE] [--size WxH] [DOCUMENT]
// A start-up failure prints one line on standard error and exits with 1;
// so does a shut-down that leaves engine memory behind. Otherwise it exits
// with the status the application left with the platform (0 unless what it
// was asked to open did not load). A headless run ends with one line saying
// so and why it stopped.
#include <limits.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/fileviewer/fileviewer_app.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_config_dirs.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_thread.h"
#include "apps/tablet-alien/src/alien_timer.h"
#include "apps/tablet-alien/src/tablet_events.h"
#include "apps/tablet-alien/src/tablet_memory_screen.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "apps/tablet-alien/platform/tablet_trace.h"
#include "apps/tablet-alien/src/viewer_product.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/thread/pal_thread_alien.h"

static int usage(const char *program) {
  fprintf(stderr, "usage: %s [--headless] [--script FILE] [--size WxH] [DOCUMENT]\n", program);
  return 2;
}

static int fail(Alien_Context *ac, const char *what) {
  fprintf(stderr, "tablet-alien: %s\n", what);
  if (ac != nullptr) Alien_Context_destroy(ac);
  return 1;
}

// The engine's debug output: each text as it comes, on standard error.
static void writeDebug(const char *text) {
  // Reports name files and addresses: their control characters are escaped
  // as every other line the host writes.
  fputs(Tablet_printable(text, true).c_str(), stderr);
  fflush(stderr);
}

static void finaliseScreen(Alien_Context *ac) {
  Tablet_finaliseOpenGLES(ac);
  Tablet_finaliseMemoryScreen(ac);
}

int main(int argc, char **argv) {
  // One allocator arena for every thread: only one backing thread runs
  // engine code at a time, so an arena each (which every new host thread
  // would otherwise map for itself as it starts) buys nothing.
  mallopt(M_ARENA_MAX, 1);
  TabletPlatform_Options options = {};
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--headless") == 0) {
      options.backend = TabletPlatform_Backend_Headless;
    } else if (strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      options.scriptPath = argv[++i];
    } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) return usage(argv[0]);
    } else if (argv[i][0] == '-') {
      return usage(argv[0]);
    } else {
      options.invoke = argv[i];
    }
  }

  Tablet_prepareDocumentFolder();
  // A home the file folder does not hold keeps nothing between runs: said
  // once, before anything else.
  std::string homeProblem;
  if (AlienConfig_checkHome(&homeProblem) != 0) {
    fprintf(stderr, "tablet-alien: %s\n", Tablet_printable(homeProblem.c_str()).c_str());
    if (AlienConfig_checkDocumentsPlace(&homeProblem) != 0)
      fprintf(stderr, "tablet-alien: %s\n", Tablet_printable(homeProblem.c_str()).c_str());
  } else if (AlienConfig_checkDocuments(&homeProblem) != 0)
    fprintf(stderr, "tablet-alien: %s\n", Tablet_printable(homeProblem.c_str()).c_str());
  // The document named on the command line goes to the engine as the start
  // data (its name under the file folder), so that the application starts
  // on it rather than on its home screen; documents invoked later arrive
  // as navigator events.
  static char startDocument[TabletEvent_TextSize];
  void *startData = nullptr;
  if (options.invoke != nullptr && Tablet_documentName(options.invoke, startDocument, sizeof startDocument) == 0) {
    startData = startDocument;
    options.invoke = nullptr;
  } else if (options.invoke != nullptr) {
    // The file service takes no name longer than a path may be: the
    // document is refused before anything starts, and the run says so.
    fprintf(stderr, "tablet-alien: %s... was not opened: its name is longer than a path may be (%d bytes)\n",
            Tablet_printable(std::string(options.invoke, 64).c_str()).c_str(), PATH_MAX - 1);
    return ViewerProduct_NotOpened;
  }
  Pal_Debug_setWriter(writeDebug);
  Alien_Context *ac = Alien_Context_create();
  if (ac == nullptr) return fail(nullptr, "no memory for the host context");
  Alien_setGlobalContext(ac);
  if (TabletPlatform_initialise(&options) != 0) return fail(ac, "the platform could not start");
  // Headless, nothing is shown: the frames go to memory, where the
  // screenshots are taken, and no GL driver is loaded.
  int screen = TabletPlatform_backend() == TabletPlatform_Backend_Headless ? Tablet_initialiseMemoryScreen(ac)
                                                                          : Tablet_initialiseOpenGLES(ac);
  if (screen != 0) {
    TabletPlatform_finalise();
    return fail(ac, "the window and GL context could not be made");
  }
  ac->screenLock = AlienScreenOrientation_Default;
  if (AlienThread_start(ac) != 0) {
    finaliseScreen(ac);
    TabletPlatform_finalise();
    return fail(ac, "the host thread service could not start");
  }
  ac->currentThread = ac->mainThread;

  pthread_mutex_lock(&ac->lock);
  int started = QuarelApp_start(ac, startData != nullptr ? &startData : nullptr, Quarel_EntryPoint_dispmanUe2FileViewer(),
                                Quarel_ThreadModel_alienThreads(), 1);
  pthread_mutex_unlock(&ac->lock);
  if (!started) {
    AlienThread_finalise(ac);
    finaliseScreen(ac);
    TabletPlatform_finalise();
    return fail(ac, "the engine could not start");
  }

  // The engine may hold the exit back while the application finishes (it
  // asks what to do with unsaved edits); it tells the host when it may end,
  // which asks again. A few refusals in a row end the run as refused. A
  // headless run has no one to answer the question once its script is used
  // up: after HeadlessExitGuardMs without an event the product lets the
  // edits go unsaved (never saved unasked), says so, and asks for the exit
  // again; a second guard without an exit asks on the host's behalf. A save
  // the user asked for is waited for meanwhile, guard after guard, without
  // a refusal counted (up to HeadlessSaveMs: a save that long has hung).
  const int HeadlessExitGuardMs = 5000;
  const long HeadlessSaveMs = 600000;
  long savingMs = 0;
  const bool headless = TabletPlatform_backend() == TabletPlatform_Backend_Headless;
  int status = 0;
  int dropAsked = 0;
  for (int refusals = 0;;) {
    while (!ac->shutdown) {
      TabletEvent event;
      int guard = headless && refusals > 0 ? HeadlessExitGuardMs : -1;
      int held = Tablet_deliverHeldKeys(ac);
      int wait = held > 0 && (guard < 0 || guard > Tablet_HeldKeyRetryMs) ? (int)Tablet_HeldKeyRetryMs : guard;
      if (TabletPlatform_getEvent(&event, wait) == 1) {
        Tablet_handleEvent(ac, &event);
      } else if (held == 0 && guard >= 0 && TabletPlatform_scriptUsedUp()) {
        pthread_mutex_lock(&ac->lock);
        bool saving = savingMs < HeadlessSaveMs && Tablet_saveRunningHook != nullptr && Tablet_saveRunningHook(ac) == 1;
        int dropping = !saving && !dropAsked && Tablet_dropEditsHook != nullptr && Tablet_dropEditsHook(ac) == 1;
        pthread_mutex_unlock(&ac->lock);
        if (saving) {
          savingMs += guard;
          continue;
        }
        dropAsked = 1;
        if (!dropping) ac->shutdown = 1;
      }
    }
    // The last engine entry. It is made under the host mutex like every
    // other: the timer thread may still fire and must not enter meanwhile.
    pthread_mutex_lock(&ac->lock);
    int done = ac->quarelContext == nullptr || QuarelApp_shutDown(ac->quarelContext) == 1;
    pthread_mutex_unlock(&ac->lock);
    if (done) break;
    if (++refusals == 8) {
      fprintf(stderr, "tablet-alien: the engine refused to shut down\n");
      status = 1;
      break;
    }
    ac->shutdown = 0;
  }
  // Every block the engine had from the host must be back by now.
  unsigned long left = Tablet_Memory_currentAllocation();
  if (status == 0 && left != 0) {
    fprintf(stderr, "tablet-alien: %lu bytes of engine memory left after shut-down\n", left);
    status = 1;
  }
  unsigned long refused = Tablet_Memory_refusals();
  if (refused != 0) fprintf(stderr, "tablet-alien: %lu engine allocations refused\n", refused);
  // A run without a window says so, and why it ended, in one line: with no
  // display and no script it ends as soon as it has started.
  if (TabletPlatform_backend() == TabletPlatform_Backend_Headless)
    fprintf(stderr, "tablet-alien: ran headless (%s) and stopped: %s\n",
            options.backend == TabletPlatform_Backend_Headless ? "--headless was given" : "no DISPLAY is set",
            TabletPlatform_stopReason());
  if (status == 0) status = TabletPlatform_exitStatus();
  Tablet_Timer_destroy(ac);
  AlienThread_finalise(ac);
  finaliseScreen(ac);
  TabletPlatform_finalise();
  Alien_Context_destroy(ac);
  return status;
}
