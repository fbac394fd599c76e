/*
 * Start reports success without creating anything; stop only clears the context's tracker pointer.
 */
#include "libraries/core/doc_tracker.h"

#include "libraries/platform/kelda_context.h"

int DocTracker_initialise(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}

void DocTracker_finalise(Kelda_Context *ctx) {
  if (ctx != nullptr) ctx->docTracker = nullptr;
}
