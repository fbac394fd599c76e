#include "libraries/platform/runtime/pal_abort.h"

#include <stdlib.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/thread/pal_thread_alien.h"

void Pal_abort(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  if (core != nullptr) {
    core->aborted = 1; // stays set: the engine never resumes
    Pal_Thread_abort(core);
  } else {
    AlienError_fatal(nullptr);
  }
  // Without a thread model there is no entry point to return to.
  abort();
}
