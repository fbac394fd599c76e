// The test viewer's search key: 'f' searches the document opened through
// the framework for the word KELDA_VIEW_FIND names, and each further 'f'
// steps to the next hit. Every search report the framework sends is said
// as "ViewGlue: found <status> <cause> <direction> <page>".
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/simple/simple_internal.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

bool started = false;

int sayReport(Quarel_Context *, int code, void *data, void *) {
  if ((code != 0x11000 && code != 0x11001) || data == nullptr) return 0;
  auto *d = (const intptr_t *)data;
  char line[128];
  snprintf(line, sizeof line, "ViewGlue: found %lx %lx %lx %ld\n", (long)d[0], (long)d[1], (long)d[2],
                (long)d[3]);
  AlienDebug_output(line);
  return 0;
}

} // namespace

void ViewGlue_findKey(SimpleLib *lib) {
  const char *word = getenv("KELDA_VIEW_FIND");
  if (lib == nullptr || word == nullptr) return;
  if (!started) {
    OsHooks_addInfoEventCbFn(lib->core, sayReport, nullptr, 1, nullptr);
    auto *start = (SimpleSearch_Start *)Pal_Mem_calloc(1, sizeof(SimpleSearch_Start));
    if (start == nullptr) return;
    start->text = ustrdupchar(word);
    SimpleLib_searchStart(lib, start);
    started = true;
  }
  SimpleLib_searchForward(lib);
}
