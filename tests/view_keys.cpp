// The test viewer's keys for the framework's services. 'f' searches the
// document opened through the framework for the word KELDA_VIEW_FIND
// names, and each further 'f' steps to the next hit; every search report
// is said as "ViewGlue: found <status> <cause> <direction> <page>". 's'
// puts the caret at the point KELDA_VIEW_TYPE_AT ("x,y", screen pixels),
// types KELDA_VIEW_TYPE there and saves the document to the file
// KELDA_VIEW_SAVE names (in the engine's file directory), or exports it
// there as PDF when KELDA_VIEW_EXPORT is set (typing only when both typing
// variables are given, else the document is saved as it is); "ViewGlue:
// typed <result>" and each edit result "ViewGlue: edit result <value>"
// are said. 'w' selects the document's default unit (a word) at the point
// KELDA_VIEW_SELECT_AT names ("x,y") and says "ViewGlue: selected
// <result> [<text>]". 'c' copies the selection into a clip ("ViewGlue:
// copied <result>"); 'v' puts the caret at KELDA_VIEW_PASTE_AT ("x,y") of
// the document shown then (another one, say, after 'n') and pastes the clip
// there ("ViewGlue: pasted <result>"). The screen stays busy until a search
// step has reported and a save has ended.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/simple/simple_internal.h"
#include "libraries/core/os_hooks.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

bool started = false;
bool listening = false;
bool saving = false;
bool searching = false; // a step waits for its report
Clipboard_Object *clip = nullptr; // copied by 'c', pasted and freed by 'v'

int sayReport(Quarel_Context *, int code, void *data, void *) {
  if (data == nullptr) return 0;
  auto *d = (const intptr_t *)data;
  if (code == 0x10018) {
    char line[64];
    snprintf(line, sizeof line, "ViewGlue: edit result %ld\n", (long)d[0]);
    AlienDebug_output(line);
    if (d[0] == 1) saving = false;
    return 0;
  }
  if (code != 0x11000 && code != 0x11001) return 0;
  if (d[0] != 0x10004) searching = false; // the step's own report, not progress
  char line[128];
  snprintf(line, sizeof line, "ViewGlue: found %lx %lx %lx %ld\n", (long)d[0], (long)d[1], (long)d[2],
                (long)d[3]);
  AlienDebug_output(line);
  return 0;
}

void listen(SimpleLib *lib) {
  if (!listening) OsHooks_addInfoEventCbFn(lib->core, sayReport, nullptr, 1, nullptr);
  listening = true;
}

} // namespace

bool ViewGlue_keysBusy() { return saving || searching; }

void ViewGlue_saveKey(SimpleLib *lib) {
  const char *at = getenv("KELDA_VIEW_TYPE_AT"), *text = getenv("KELDA_VIEW_TYPE"), *name = getenv("KELDA_VIEW_SAVE");
  const char *dir = getenv("KELDA_DIRECTORY");
  int x = 0, y = 0;
  bool exporting = getenv("KELDA_VIEW_EXPORT") != nullptr;
  if (lib == nullptr || name == nullptr || dir == nullptr) return;
  bool typing = at != nullptr && text != nullptr && sscanf(at, "%d,%d", &x, &y) == 2;
  listen(lib);
  if (typing) {
    SimpleLib_setSelectionPoint(lib, x, y, 5);
    int err = SimpleLib_setSelectionText(lib, text);
    char line[64];
    snprintf(line, sizeof line, "ViewGlue: typed %d\n", err);
    AlienDebug_output(line);
  }
  // The file URL's path is taken from the engine's file directory.
  saving = (exporting ? SimpleLib_exportDocument(lib, name) : SimpleLib_saveDocument(lib, name, 0, 0)) == 0;
}

void ViewGlue_findKey(SimpleLib *lib) {
  const char *word = getenv("KELDA_VIEW_FIND");
  if (lib == nullptr || word == nullptr) return;
  if (!started) {
    listen(lib);
    auto *start = (SimpleSearch_Start *)Pal_Mem_calloc(1, sizeof(SimpleSearch_Start));
    if (start == nullptr) return;
    start->text = ustrdupchar(word);
    SimpleLib_searchStart(lib, start);
    started = true;
  }
  searching = true;
  SimpleLib_searchForward(lib);
}

void ViewGlue_selectKey(SimpleLib *lib) {
  const char *at = getenv("KELDA_VIEW_SELECT_AT");
  int x = 0, y = 0;
  if (lib == nullptr || at == nullptr || sscanf(at, "%d,%d", &x, &y) != 2) return;
  // Kind 4: the document's default selection unit at the point.
  SimpleLib_setSelectionPoint(lib, x, y, 4);
  char *text = nullptr;
  int err = SimpleLib_getSelectionText(lib, &text);
  char line[512];
  snprintf(line, sizeof line, "ViewGlue: selected %d [%s]\n", err, text != nullptr ? text : "");
  AlienDebug_output(line);
  Pal_Mem_free(text);
}

void ViewGlue_copyKey(SimpleLib *lib) {
  if (lib == nullptr) return;
  if (clip == nullptr) clip = Clipboard_Object_create();
  int err = clip != nullptr ? SimpleLib_copyClip(lib, clip, 0) : Error_OutOfMemory;
  char line[64];
  snprintf(line, sizeof line, "ViewGlue: copied %d\n", err);
  AlienDebug_output(line);
}

void ViewGlue_pasteKey(SimpleLib *lib) {
  const char *at = getenv("KELDA_VIEW_PASTE_AT");
  int x = 0, y = 0;
  if (lib == nullptr || clip == nullptr || at == nullptr || sscanf(at, "%d,%d", &x, &y) != 2) return;
  SimpleLib_setSelectionPoint(lib, x, y, 5);
  int err = SimpleLib_pasteClip(lib, clip, 0, 0, 0, nullptr);
  Clipboard_Object_destroy(clip);
  clip = nullptr;
  char line[64];
  snprintf(line, sizeof line, "ViewGlue: pasted %d\n", err);
  AlienDebug_output(line);
}
