#include "libraries/powerpoint/escher.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {
// The shapes the document model's own callers make; the full preset table
// comes with the drawing record reader.
const char *const presets[] = {"rect", "roundRect", "ellipse", "line", "straightConnector1",
                               "triangle", "rightArrow", "textBox"};
} // namespace

int Escher_validateAutoshapeType(const char *name, int docType) {
  (void)docType;
  if (name == nullptr) return Error_NotFound;
  for (const char *p : presets)
    if (strcmp(p, name) == 0) return 0;
  return Error_NotFound;
}

void Escher_Drawing_destroy(void *drawing) { Escher_Drawing_destroy((Escher_Drawing *)drawing); }
