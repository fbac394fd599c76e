/*
 * Sets the current context's aborted flag, if there is one, before the fatal error call; abort()
 * follows should that return.
 */
#include "libraries/platform/pal_abort.h"

#include <stdlib.h>

#include "libraries/core/kelda_context.h"
#include "libraries/platform/alien_services.h"

void Pal_abort(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  if (core != nullptr) core->aborted = 1;
  AlienError_fatal(core != nullptr ? core->alienContext : nullptr);
  abort();
}
