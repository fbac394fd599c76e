// Fuzz targets that run each input on a soft thread with the document
// engine's neighbours in place: the engine, its soft threads and shutdown
// callbacks, the legacy file services (memory files) and the code pages.
#pragma once

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"

// Call from LLVMFuzzerInitialize; 0 or the failing step's code.
inline int FuzzEngineThread_start() {
  int err = KeldaTest_startEngine();
  Kelda_Context *ctx = KeldaTest_context();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err == 0) err = ShutdownCallbacks_initialise(ctx);
  if (err == 0) err = Fs_initialise(ctx, Fs_Systems_registerLegacy);
  if (err == 0) err = Uconv_initialise(ctx);
  if (err == 0) err = UconvCjk_installMaps(ctx);
  return err;
}

// Runs fn(data) on a soft thread until the scheduler is idle.
inline void FuzzEngineThread_run(void (*fn)(void *), void *data, const char *name) {
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(KeldaTest_context(), &t, 2, fn, data, name, 0) == 0) {
    Pal_Thread_detach(t);
    KeldaTest_runSchedulerToIdle();
  }
}
