/*
 * Frees image memory and counts nested suspensions in one counter shared by every context.
 */
#include "libraries/images/image.h"

#include "libraries/platform/memory/pal_mem.h"

namespace {
int suspensions; // one engine per process in this form
}

void Image_halt(Image *image) { (void)image; }

void Image_destroy(Image *image) { Pal_Mem_free(image); }

void Image_suspendDetached(Kelda_Context *ctx) {
  (void)ctx;
  suspensions++;
}

void Image_resumeDetached(Kelda_Context *ctx) {
  (void)ctx;
  // A resume without a suspend leaves 0, not -1, so the next suspend still gives 1.
  if (suspensions > 0) suspensions--;
}

int Image_detachedSuspensions(Kelda_Context *ctx) {
  (void)ctx;
  return suspensions;
}
