// Glue linked into a test-only build of the viewer. The engine is started
// by the viewer's own entry and the test product, through the engine's
// start list; the glue only adds what a test needs on top, once the engine
// has started.
//
// Without KELDA_VIEW_OPEN it builds a small document through the document
// model, lays it out and shows it on the host screen through the display
// facade (in its own configuration, made as the application framework
// makes it) and a document view; touch drags then pan the view, '+' and
// '-' zoom it one step about the view's centre, and every redraw repaints
// the screen. With KELDA_VIEW_PICTURE naming a picture file in the
// engine's file directory (KELDA_DIRECTORY), the page also shows that
// picture, decoded in the background by the image workers; its size,
// known once decoded, lays the page out again.
//
// With KELDA_VIEW_OPEN naming a file in the engine's file directory, it
// opens that file instead, as an application does: through the application
// framework (SimpleLib, in its own display configuration), whose document
// slot loads the file in the background into a pending document through
// the dispatcher, which asks the agent table for the file's agent (the
// engine's own agents, then the tests' blocks agent), swaps it in when its
// translation asks to be shown, and the document manager lays it out. "ViewGlue: load <code> <category>" reports the outcome (0 0 when
// it loaded; else the error event's code and category, or -1 0 when the
// load failed without one); when it did not load, the viewer exits with
// status 3 once it has shut down cleanly.
//
// Opened through the framework, touch drags reach it as pan gestures (a
// fast release glides, and springs back at an edge) and '+' and '-' as a
// zoom gesture about the visible centre; each page change it reports is
// said as "ViewGlue: page changed <page> <count>".
//
// KELDA_VIEW_NO_GLIDE set leaves the framework without inertial scrolling.
//
// With KELDA_VIEW_NEXT naming a second file, the key 'n' loads it into the
// same slot through the framework (also while the first is still loading:
// it then takes the first's place), "ViewGlue: next <result>"; the load
// that follows is reported as the first one was, and the viewer's exit
// status follows the last load. The framework's error events reach the
// application as event 4: "ViewGlue: event 4 <kind> <out of memory>".
//
// With KELDA_VIEW_EACH naming a host file that lists names in the engine's
// file directory, one a line, the key 'n' loads the list's next name
// instead (nothing once the list is spent), so that one process opens many
// files in turn: each open, KELDA_VIEW_OPEN's as the 0th and then the
// list's, says "ViewGlue: open <n> <name>" before its load, and each is
// reported as the first one was. KELDA_VIEW_PAGES then names a folder that
// holds a folder per open, named by its n, for that open's pages, and
// KELDA_VIEW_EXPORT a folder where each open's export goes to <n>.pdf,
// with the text its first page shows on the screen in <n>.txt (runs that
// meet on a line joined into words, as a reader of a page joins them).
//
// Opened through the framework, the key 'm' shows the middle one of the
// pages laid out so far, and the heap is reported again once the screen
// settles after it ("ViewGlue: memory shown <bytes in use> <peak> <ms>").
//
// Opened through the framework, the key 'b' steps back in the slot's
// history ("ViewGlue: back <position>", -1 without a history); the load of
// the entry it comes to is reported as the first one was.
//
// KELDA_VIEW_DIRECT set opens it by the former road instead, for a
// comparison: the document straight through the dispatcher into a document
// view over the display facade, without the framework.
//
// With KELDA_VIEW_EXPORT naming a path as well, the opened document's first
// page is exported to that path as PDF through the document's save job once
// it has loaded and laid out; "ViewGlue: export <result>" gives the job's
// result (0 done), and the screen is idle only after it. KELDA_VIEW_EXPORT_MODE
// picks the export mode (0, the default: the page as drawn; 1: a page per
// picture).
//
// With KELDA_VIEW_PAGES naming a folder, every page laid out once the screen
// is idle is drawn at 48 dots per inch to page-<n>.png there (n from 1);
// "ViewGlue: pages <count>" says how many were written.
//
// Opening a file also reports the engine heap once the load has ended and
// once the screen first settles: "ViewGlue: memory <load|idle> <bytes in
// use> <peak bytes> <milliseconds since the open began>", how many pages
// the layout handed over since the open, how many it laid out again one by
// one since its last pass and the most times one page was ("ViewGlue:
// relaid <pages> <again> <most>"), and then how many
// of the host's font folders have been read ("ViewGlue: font folders <n>":
// they are read when the first font is opened), and how many moves of the
// view the framework began until then ("ViewGlue: moves <n>": a fit, the
// bounds or a place on the page moving it; each is drawn).
//
// KELDA_VIEW_SETINT ("Name=value;...") stores integer settings before the
// file opens.
//
// With KELDA_VIEW_FAIL_ROW naming a row of the engine's start list, that
// row meets exhausted memory as it starts, so that a test can see the
// engine refuse to start.
//
// With KELDA_VIEW_DRAG_COST set, a drag also reports the frames shown and the
// processor time taken from its touch down until the screen has settled
// after it ("ViewGlue: drag cost <frames> frames <us> cpu-us <engine heap peak> peak").
//
// Each redraw answers the event script's "wait idle" step: once no load
// or image decode is pending, the redraw runs the layout pass one asked
// for, paints, and reports idle to the platform (an opened document only
// once its pages far from the screen have given their layout back after
// its load), so a screenshot after the wait is taken of a settled screen;
// otherwise it reports busy, and the platform asks again. Each action writes one line
// ("ViewGlue: ...") on the host's debug output; the first, "ViewGlue:
// engine <1 with a document engine> <placeholder pictures>", says what the
// started engine has.
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>
#include <vector>

#include "libraries/edr/edr_slot.h"
#include "tests/test_product.h"
#include "libraries/core/screen_db.h"
#include "libraries/docview/visual_thumbnail.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/excel/sheet_cells.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/layout_objects.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/layout/page_list.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/simple/common_dispman_api.h"
#include "libraries/simple/simple_internal.h"
#include "libraries/simple/simple_lib.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/dataproviders/history/history.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/agent_list.h"
#include "libraries/core/os_hooks.h"
#include "libraries/dispatcher/dispatcher.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_visual_data.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/layout/layout.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/display/targscreen.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "tests/blocks_agent.h"
#include "tests/gl_driver.h"

// The search key 'f', the save key 's', the selection key 'w' and the
// clip keys 'c' and 'v' (view_keys.cpp); a save under way keeps the screen
// busy.
void ViewGlue_findKey(SimpleLib *lib);
void ViewGlue_saveKey(SimpleLib *lib);
void ViewGlue_selectKey(SimpleLib *lib);
void ViewGlue_copyKey(SimpleLib *lib);
void ViewGlue_pasteKey(SimpleLib *lib);
bool ViewGlue_keysBusy();

namespace {

// The viewer's exit status when the file it was asked to open did not load
// (and nothing else failed).
const int ViewGlue_NotLoaded = 3;

struct Glue {
  Kelda_Context *ctx = nullptr;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  Edr_Obj picture = nullptr;
  int idleSaid = 0;
  bool memoryAsked = false; // the heap is said once the screen settles ('m')
  CommonDispman *facade = nullptr;
  UnidispDocView *view = nullptr;
  SimpleLib *lib = nullptr; // the framework's handle, when a file is opened
  int lastX = 0, lastY = 0;
  bool down = false;
  // A drag's cost: the moves while the finger is down (one frame each),
  // the thread CPU time of the moves and redraws in that time, and the
  // dearest single one.
  long dragFrames = 0, dragCpuUs = 0, dragWorstUs = 0;
  // Opening a file: the load's outcome, set by the engine's event thread.
  bool opening = false;
  bool handlersOn = false;
  std::atomic<int> loadDone{0};
  std::atomic<long> loadCode{0};
  std::atomic<int> loadCategory{0};
  bool loadSaid = false;
  long frames = 0, costFrames = 0; // frames shown, and when a touch went down
  std::atomic<long> moves{0};      // the framework's pans begun (information 0x10015, reason 0x10003)
  double costCpuMs = 0;            // the process's processor time then
  bool dragEnded = false;          // a drag's cost is reported once the screen settles
  Edr *replaced = nullptr; // a document still loading when the next file was opened
  // KELDA_VIEW_EACH's names, the next of them to open, and the opens so far.
  std::vector<std::string> each;
  size_t eachNext = 0;
  int opens = 0;
  // Exporting the opened file: 0 not begun, 1 running, 2 ended, 3 said.
  const char *exportTo = nullptr;
  std::atomic<int> exportState{0};
  std::atomic<int> exportResult{-1};
  struct timespec openedAt = {};
} g;

void say(const char *text) { AlienDebug_output(text); }

// "ViewGlue: memory <stage> <engine bytes now> <peak so far> <ms since the
// open began>": what the engine heap held at a stage of an open.
// The process's processor time so far, in ms.
double cpuMs() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

void sayMemory(const char *stage) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long ms = (long)(now.tv_sec - g.openedAt.tv_sec) * 1000 + (now.tv_nsec - g.openedAt.tv_nsec) / 1000000;
  char line[160];
  usnprintfchar(line, sizeof line, "ViewGlue: memory %s %ld %ld %ld\n", stage, (long)Heap_getAllocCount(),
                (long)Heap_getPeakAlloc(), ms);
  say(line);
}

std::vector<uint16_t> utf16(const char *s) {
  std::vector<uint16_t> out;
  for (const unsigned char *p = (const unsigned char *)s; *p; p++) out.push_back(*p);
  return out;
}

// A group under parent with its inline style.
Edr_Obj group(Edr_Obj parent, const char *css) {
  Edr_Obj obj = nullptr;
  if (Edr_Primitive_group(g.doc, parent, 2, 0, &obj) != 0) return nullptr;
  Edr_StyleRule *rule = nullptr;
  if (Edr_StyleRule_create(&rule) != 0) return obj;
  std::vector<uint16_t> w = utf16(css);
  if (css_parseline(g.ctx, w.data(), (long)w.size(), rule) == 0)
    Edr_Obj_setGroupInlineStyleRule(g.doc, obj, rule);
  else
    Edr_StyleRule_destroy(rule);
  return obj;
}

int laidOut(Edr *, Edr_Obj obj, int *, int *, void *) {
  obj->flags &= ~(uint32_t)Edr_Flag_Changed;
  return 0;
}

// The picture file name (in the engine's file directory) in a block half an
// inch in, below the green block; decoded in the background at the
// screen's resolution, one picture pixel to a screen pixel.
int addPicture(Edr_Obj section, const char *name) {
  Edr_Obj holder = group(section, "display:block; margin-left:0.5in");
  std::string text = std::string("file://localhost/") + name;
  Url *url = Url_createFromUtf8(text.c_str());
  if (holder == nullptr || url == nullptr) {
    Url_destroy(url);
    return Error_OutOfMemory;
  }
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, g.ctx);
  Url_destroy(url);
  if (err != 0) return err;
  return Edr_Primitive_imageFile(g.doc, holder, Edr_InsertPosition_LastChild, &g.picture, file,
                                 170, nullptr, nullptr, 0, 0, 0x4);
}

// A page of 3 × 2 inches on a grey screen: a red band across the top,
// a blue square and a green block below it, and the picture when one is
// given.
int buildDocument() {
  int err = Edr_create(g.ctx, &g.doc, &g.root);
  Edr_StyleSheet *sheet = nullptr;
  if (err == 0) err = Edr_StyleSheet_create(g.ctx, Edr_StyleSheet_Author, &sheet);
  if (err == 0) err = Edr_StyleData_addStyleSheet(g.doc->styleData, sheet);
  if (err != 0) return err;
  Edr_Obj s = group(g.root, "width:3in; height:2in; background-color:#ffffff");
  group(s, "display:block; height:0.5in; background-color:#ff0000");
  group(s, "display:block; margin-left:0.5in; width:0.5in; height:0.5in; background-color:#0000ff");
  group(s, "display:block; margin-left:1.5in; width:1in; height:0.25in; background-color:#00ff00");
  if (const char *picture = getenv("KELDA_VIEW_PICTURE")) {
    err = addPicture(s, picture);
    char line[80];
    usnprintfchar(line, sizeof line, "ViewGlue: picture %d\n", err);
    say(line);
    if (err != 0) return err;
  }
  Edr_readLockDocument(g.doc);
  err = Layout_walkEdr(g.doc, nullptr);
  Edr_readUnlockDocument(g.doc);
  if (err == 0) err = Edr_traverse(g.doc, laidOut, nullptr, nullptr, 0, g.root);
  return err;
}

// The document on the screen through the facade and a document view.
int show(Kelda_Screen *screen) {
  SimpleApp_DisplayConfig config;
  SimpleApp_DisplayConfig_enableUnidisp(&config);
  int err = CommonDispman_create(&config, nullptr, g.ctx, screen, SimpleApp_getBackgroundColour(g.ctx),
                                 &g.facade);
  if (err == 0) err = CommonDispman_createDocView(g.facade, g.doc, &g.view);
  if (err == 0) err = CommonDispman_setVisible(g.facade, 1);
  char line[160];
  if (err == 0)
    usnprintfchar(line, sizeof line, "ViewGlue: shown %d %d %d\n", g.facade->W, g.facade->H,
                  g.facade->resolution);
  else
    usnprintfchar(line, sizeof line, "ViewGlue: failed %d\n", err);
  say(line);
  return err;
}

// Whether weak is a top-level document of the opened file's slot: the one
// shown or the one loading in its place, not one it replaced.
bool topLevel(Edr *weak) {
  if (weak != nullptr && weak == g.replaced) return false;
  if (g.lib != nullptr) {
    DocTracker *tracker = Edr_slot(g.ctx)->docTracker;
    int flags = weak != nullptr && tracker != nullptr ? DocTracker_getEdrFlags(tracker, 0, weak) : 0;
    return (flags & (DocTracker_Main | DocTracker_Deleting)) == DocTracker_Main;
  }
  return weak == g.doc;
}

// The engine's information and error events about the opened document:
// the first error is the load's outcome; completion (15, or 16 after a
// failure) ends the load.
void loadEvent(Kelda_Context *, Event *e, void *, int *) {
  if (e->type == Event_Type_Error) {
    auto *p = (Edr_ErrorEvent *)e->payload;
    if (!topLevel(p->weak) || g.loadCode.load() != 0) return;
    g.loadCategory = p->category;
    g.loadCode = (long)p->value;
  } else if (e->type == Event_Type_Information) {
    auto *p = (Edr_InfoEvent *)e->payload;
    if (!topLevel(p->weak) || (p->kind != 15 && p->kind != 16)) return;
    if (p->kind == 16 && g.loadCode.load() == 0) g.loadCode = -1;
    g.loadDone = 1;
    // A failed load draws nothing more: a wait for idle told busy while it
    // ran need not wait its next question.
    if (g.loadCode.load() != 0) TabletPlatform_askIdleAgain();
  }
}

// The framework's events to the application: errors (event 4) are traced.
void appEvent(void *, const intptr_t *event) {
  if (event[0] != 4) return;
  char line[80];
  usnprintfchar(line, sizeof line, "ViewGlue: event 4 %d %d\n", (int)event[2], (int)event[3]);
  say(line);
}

// The framework's pan information: each move it begins says so first.
int panInformation(Quarel_Context *, int code, void *data, void *) {
  if (code == 0x10015 && data != nullptr && ((const intptr_t *)data)[11] == 0x10003) g.moves++;
  return 0;
}

void ownDisplay(void *record) { SimpleApp_DisplayConfig_enableUnidisp((SimpleApp_DisplayConfig *)record); }

// The framework's application events the tests read: "ViewGlue: page
// changed <page> <count>" (0-based page) for each page change reported.
void frameworkEvent(void *, const intptr_t *event) {
  if (event != nullptr && event[0] == 4) appEvent(nullptr, event);
  if (event == nullptr || event[0] != 14) return;
  char line[80];
  usnprintfchar(line, sizeof line, "ViewGlue: page changed %ld %ld\n", (long)event[2], (long)event[3]);
  say(line);
}

// The framework's handle over the host screen, in its own display
// configuration, with its slot's document view shown.
int openFramework(Quarel_Context *core, Kelda_Screen *screen) {
  SimpleLib_Config c = {};
  c.flowMode = 0x10000;
  c.flowModeTextSize = 0xC0000;
  c.smartScrolling = 1;
  c.thumbnailsMax = 5;
  c.cacheMaxSize = 0x20000;
  c.renderBuffers = 5;
  c.autoDisplay = 1;
  c.displayConfig = ownDisplay;
  c.scriptSetting = 2;
  c.featureTuning = SimpleApp_FeatureTuning_createDefaults(nullptr);
  if (c.featureTuning == nullptr) return Error_OutOfMemory;
  int err = SimpleLib_create(core, &c, screen, &g.lib);
  if (err != 0) {
    Pal_Mem_free(c.featureTuning);
    return err;
  }
  SimpleLib_setEventHandler(g.lib, frameworkEvent, nullptr, nullptr);
  OsHooks_addInfoEventCbFn(core, panInformation, nullptr, 1, nullptr);
  // KELDA_VIEW_NO_GLIDE: no inertial scrolling, so that a page stays where
  // it was laid out (the readers' screenshots look at it from the top left).
  if (getenv("KELDA_VIEW_NO_GLIDE") != nullptr) Simple_InertialScrolling_destroy(g.lib);
  g.facade = SimpleLib_getCommonDispman(g.lib);
  g.view = SimpleDocument_getDocView(SimpleDocument_getCurrent(g.lib));
  g.doc = SimpleLib_getDocument(g.lib);
  err = CommonDispman_setVisible(g.facade, 1);
  char line[160];
  if (err == 0 && g.facade != nullptr)
    usnprintfchar(line, sizeof line, "ViewGlue: shown %d %d %d\n", g.facade->W, g.facade->H, g.facade->resolution);
  else
    usnprintfchar(line, sizeof line, "ViewGlue: failed %d\n", err);
  say(line);
  return err;
}

// The file URL of a name in the engine's file directory, its bytes other
// than the plain ones of a URL path escaped.
std::string fileUrl(const char *name) {
  std::string text = "file://localhost/";
  for (const unsigned char *p = (const unsigned char *)name; *p != 0; p++) {
    if (isalnum(*p) || strchr("-._~/", *p) != nullptr) {
      text += (char)*p;
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", *p);
      text += escaped;
    }
  }
  return text;
}

// "ViewGlue: open <n> <name>": the open about to start, n from 0.
void sayOpen(const char *name) {
  std::string line = "ViewGlue: open " + std::to_string(g.opens) + " " + name + "\n";
  say(line.c_str());
}

// The names KELDA_VIEW_EACH's file lists, one a line.
void readEach() {
  const char *list = getenv("KELDA_VIEW_EACH");
  FILE *f = list != nullptr ? fopen(list, "r") : nullptr;
  if (f == nullptr) return;
  char line[1024];
  while (fgets(line, sizeof line, f) != nullptr) {
    std::string name = line;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) g.each.push_back(name);
  }
  fclose(f);
}

// The KELDA_VIEW_NEXT file (or KELDA_VIEW_EACH's next name) into the
// framework's slot; the load starts afresh.
void openNext() {
  bool listed = getenv("KELDA_VIEW_EACH") != nullptr;
  const char *name = !listed ? getenv("KELDA_VIEW_NEXT") : g.eachNext < g.each.size() ? g.each[g.eachNext].c_str() : nullptr;
  if (name == nullptr || g.lib == nullptr) return;
  g.eachNext += listed;
  g.opens++;
  if (listed) {
    sayOpen(name);
    // The export asked for is each file's.
    g.exportState = 0;
    g.exportResult = -1;
  }
  // A document still loading is stopped and replaced: its end is not the
  // next file's.
  SimpleDocument *slot = SimpleDocument_getCurrent(g.lib);
  g.replaced = slot != nullptr && slot->load != nullptr ? slot->load->pendingDoc : nullptr;
  g.loadCode = 0;
  g.loadCategory = 0;
  g.loadDone = 0;
  g.loadSaid = false;
  g.idleSaid = 0;
  Url *url = Url_createFromUtf8(fileUrl(name).c_str());
  int err = url != nullptr ? SimpleLib_loadDocument(g.lib, nullptr, url, 0, 0) : Error_OutOfMemory;
  char line[64];
  usnprintfchar(line, sizeof line, "ViewGlue: next %d\n", err);
  say(line);
}

// One step back in the framework's slot's history; the entry's reload
// follows on the core thread and is reported as a load.
void showMiddlePage() {
  SimpleDocument *slot = SimpleDocument_getCurrent(g.lib);
  if (slot == nullptr || slot->pageCount < 1) return;
  int err = AppSimple_gotoPage(g.lib, slot, slot->pageCount / 2);
  char line[64];
  usnprintfchar(line, sizeof line, "ViewGlue: middle page %d of %d: %d\n", slot->pageCount / 2, slot->pageCount, err);
  say(line);
  g.memoryAsked = true;
}

void goBack() {
  if (g.lib == nullptr) return;
  SimpleDocument *slot = SimpleDocument_getCurrent(g.lib);
  Edr *loading = slot != nullptr && slot->load != nullptr ? slot->load->pendingDoc : nullptr;
  History_Session *session = History_getSessionFromKey(g.ctx, (int)SimpleLib_getHistorySessionKey(g.lib, nullptr));
  int before = session != nullptr ? session->current : -1;
  int position = SimpleLib_goBack(g.lib, nullptr);
  if (position >= 0 && position != before) { // a reload follows
    g.replaced = loading;
    g.loadCode = 0;
    g.loadCategory = 0;
    g.loadDone = 0;
    g.loadSaid = false;
    g.idleSaid = 0;
  }
  char line[64];
  usnprintfchar(line, sizeof line, "ViewGlue: back %d\n", position);
  say(line);
}

// Starts loading the named file (in the engine's file directory) into a
// new document, shown while it loads: the document manager lays out a
// document that has a display.
int openDocument(const char *name) {
  int err = 0;
  for (int type : {Event_Type_Information, Event_Type_Error})
    if (err == 0) err = Kelda_registerEventHandler(g.ctx, type, loadEvent, nullptr);
  g.handlersOn = true;
  // KELDA_VIEW_DIRECT: the former road, without the framework: a document
  // shown through the facade and a document view, loaded by the dispatcher.
  bool direct = getenv("KELDA_VIEW_DIRECT") != nullptr;
  if (err == 0 && direct) err = Kelda_documentCreate(g.ctx, &g.doc, &g.root);
  if (err == 0) err = direct ? show(Kelda_Screen_get(g.ctx, 0)) : openFramework(g.ctx->core, Kelda_Screen_get(g.ctx, 0));
  if (err != 0) return err;
  auto load = [&](Url *url) {
    return direct ? Dispatcher_translateDocument(g.ctx, g.doc, g.root, url, nullptr, 0)
                  : SimpleLib_loadDocument(g.lib, nullptr, url, 0, 0);
  };
  // An http or https address is opened as it stands.
  if (strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0) {
    Url *remote = Url_createFromUtf8(name);
    if (remote == nullptr) return Error_OutOfMemory;
    return load(remote);
  }
  // The name's bytes other than the plain ones of a URL path are escaped.
  std::string text = "file://localhost/";
  for (const unsigned char *p = (const unsigned char *)name; *p != 0; p++) {
    if (isalnum(*p) || strchr("-._~/", *p) != nullptr) {
      text += (char)*p;
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", *p);
      text += escaped;
    }
  }
  Url *url = Url_createFromUtf8(text.c_str());
  if (url == nullptr) return Error_OutOfMemory;
  return load(url);
}

// The text the screen shows on the first page, as a reader of a page puts
// it together: runs on one line that meet (within a tenth of their
// size, a fifth beside a single character) join into one word, other runs
// stand apart. Formatting marks,
// hidden text and an empty placeholder's prompt are not the page's text.
// Runs that start outside the page (a slide's text running past its edge)
// are not shown.
struct ScreenText {
  std::string out;
  int pages = 0;
  bool have = false, single = false; // single: the run before is one character
  int32_t y = 0, start = 0, end = 0, size = 0;
  BoundingBox page = {0, 0, 0, 0};
};

void screenRun(ScreenText *t, int32_t x0, int32_t x1, int32_t y, int32_t size, const uint16_t *text, int32_t n) {
  if (n <= 0 || text == nullptr) return;
  if (x0 < t->page.x0 || x0 >= t->page.x1 || y < t->page.y0 || y > t->page.y1) return;
  // A run past the page's right edge is cut there, its characters taken
  // as evenly wide.
  if (x1 > t->page.x1 && x1 > x0) {
    n = (int32_t)((int64_t)n * (t->page.x1 - x0) / (x1 - x0));
    x1 = t->page.x1;
  }
  // A character placed by itself (as a metafile places them by its
  // advances, wider than the glyphs drawn) stands further from its
  // neighbours: it meets them within a fifth of the size, as the export
  // joins such characters, its words parted by the spaces they hold.
  const bool placed = n == 1 || t->single;
  int32_t near = (int32_t)((int64_t)(size > t->size ? size : t->size) * 65536 / (72 * 65536) / (placed ? 5 : 10));
  // Placed characters may also stand closer than their glyphs' advances
  // (a tight record): any further along the line than the one before.
  bool joins = t->have && y == t->y && (x0 >= t->end - near || (placed && x0 > t->start)) && x0 <= t->end + near;
  if (t->have && !joins) t->out += ' ';
  for (int32_t i = 0; i < n; i++) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      u = 0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00u);
    if (u < 0x80) t->out += (char)u;
    else if (u < 0x800) t->out += (char)(0xC0 | u >> 6), t->out += (char)(0x80 | (u & 0x3F));
    else if (u < 0x10000)
      t->out += (char)(0xE0 | u >> 12), t->out += (char)(0x80 | (u >> 6 & 0x3F)), t->out += (char)(0x80 | (u & 0x3F));
    else
      t->out += (char)(0xF0 | u >> 18), t->out += (char)(0x80 | (u >> 12 & 0x3F)),
          t->out += (char)(0x80 | (u >> 6 & 0x3F)), t->out += (char)(0x80 | (u & 0x3F));
  }
  t->have = true;
  t->y = y;
  t->start = x0;
  t->end = x1;
  t->size = size;
  t->single = n == 1;
}

// The characters a run's glyphs stand for, as its fonts draw them (a
// symbol font's codes become the characters they show); a character that
// no font has is drawn as a box, which is no text: it parts the word.
struct Drawn {
  std::vector<uint16_t> chars;
  double size = 0, pen = 0; // the run's size and its glyphs' advance, in points
};
int drawnChars(void *data, Font_Object *font, const uint16_t *chars, const uint16_t *glyphs, int count) {
  Drawn *d = (Drawn *)data;
  for (int i = 0; i < count; i++) {
    int32_t metrics[2] = {0, 0};
    if (font != nullptr && glyphs[i] != 0xFFFF && Font_Object_getScaledGlyphMetrics(font, glyphs[i], 1000, metrics) == 0)
      d->pen += metrics[0] * (d->size / 65536.0 / 1000.0);
  }
  std::vector<uint16_t> *out = &d->chars;
  size_t at = out->size();
  out->insert(out->end(), chars, chars + count);
  if (font != nullptr && font->translator.translate != nullptr)
    font->translator.translate(font->translator.data, out->data() + at, count);
  for (int i = 0; i < count; i++) {
    if (glyphs[i] != 0) continue;
    (*out)[at + i] = ' ';
    if (i + 1 < count && glyphs[i + 1] == 0xFFFF) (*out)[at + ++i] = ' ';
  }
  return 0;
}

void screenText(ScreenText *t, int32_t x0, int32_t x1, int32_t y, const Layout_TextAttrs *attrs,
                const uint16_t *text, int32_t n) {
  if (attrs == nullptr || attrs->font == nullptr) return screenRun(t, x0, x1, y, 0, text, n);
  Drawn drawn;
  drawn.size = attrs->fontSize;
  if (Font_convertToGlyphs(attrs->font, attrs->decoration, text, n, drawnChars, &drawn) != 0) return;
  // A character placed by itself ends where its advance takes the pen,
  // as the export measures it, not at its ink.
  if (n == 1 && drawn.pen > 0) x1 = x0 + (int32_t)(drawn.pen * 65536.0 / 72.0);
  screenRun(t, x0, x1, y, attrs->fontSize, drawn.chars.data(), (int32_t)drawn.chars.size());
}

int screenSheetText(Edr_Layout_StaticObject *o, void *data) {
  Layout_TextPart *p = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  screenText((ScreenText *)data, o->dx + o->box.x0, o->dx + o->box.x1, o->dy, p->attrs, p->text, p->length);
  return 0;
}

int screenContainer(Edr_Layout_Page *, Layout_Container *c, void *data, int *) {
  ScreenText *t = (ScreenText *)data;
  if (c->kind != Layout_Container_Objects) return 0;
  for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
    if ((o->flags1 & Layout_Flag1_Hidden) || (o->flags3 & (Layout_Flag3_FormattingMark | Layout_Flag3_Prompt)))
      continue;
    if (o->kind == LayoutObject_Text) {
      screenSheetText(o, t);
    } else if (o->kind == LayoutObject_SheetCells) {
      Layout_SheetCells_forEachText(o, nullptr, screenSheetText, t);
    } else if (o->kind == LayoutObject_CompactText) {
      const Layout_CompactTextPart *p = (const Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
      CompactText_Reader *r = CompactText_startExtract(o);
      const uint16_t *text = nullptr;
      int32_t length = 0;
      while (r != nullptr && CompactText_extractText(r, &text, &length)) {
        BoundingBox box = {0, 0, 0, 0};
        Point at = {0, 0};
        CompactText_getInfo(r, o, &box, nullptr, nullptr, &at, 0);
        screenText(t, o->dx + at.x + box.x0, o->dx + at.x + box.x1, o->dy + at.y, p->attrs, text, length);
      }
      CompactText_finishExtract(r);
    }
  }
  return 0;
}

void *screenPage(Edr_Layout_Page *page, void *data, int *) {
  ScreenText *t = (ScreenText *)data;
  if (t->pages++ > 0) return nullptr;
  Layout_Container *base = Edr_Layout_getPageBase(page);
  if (base == nullptr) return nullptr;
  t->page = base->box;
  int stop = 0;
  Edr_Visual_traverseStaticContainerTree(page, page->root, screenContainer, t, &stop);
  return nullptr;
}

// Writes the first page's screen text (ScreenText) to path.
void writeScreenText(const std::string &path) {
  Edr_Layout_Page *first = nullptr;
  if (g.doc == nullptr || Edr_Layout_getPageContainer(&first, g.doc, 0, Edr_Layout_Lock_Read) != 0) return;
  ScreenText t;
  int stop = 0;
  Edr_Visual_traversePagesInPageList(Edr_Layout_firstPage(first), screenPage, &t, &stop);
  Edr_Layout_releasePage(first, Edr_Layout_Lock_Read);
  if (FILE *f = fopen(path.c_str(), "wb")) {
    fwrite(t.out.data(), 1, t.out.size(), f);
    fclose(f);
  }
}

void exported(void *, int *result) {
  g.exportResult = *result;
  g.exportState = 2;
}

// Whether an export asked for is still to run or running: starts it on the
// first call, says its result once it has ended.
bool exportPending() {
  if (g.exportTo == nullptr || g.exportState.load() == 3) return false;
  if (g.exportState.load() == 0) {
    static const int32_t firstPage[1] = {1};
    // The test's own path, outside the engine's folders: a private address.
    std::string to = g.exportTo;
    if (getenv("KELDA_VIEW_EACH") != nullptr) to += "/" + std::to_string(g.opens) + ".pdf";
    uint16_t *text = ustrdupchar(("file://root" + to).c_str());
    Url *url = text == nullptr ? nullptr : Url_createPrivate(text);
    Pal_Mem_free(text);
    g.exportState = 1;
    const char *mode = getenv("KELDA_VIEW_EXPORT_MODE");
    int err = url == nullptr ? Error_OutOfMemory
                             : Edr_export(g.doc, url, mode != nullptr ? atoi(mode) : 0,
                                          (intptr_t)firstPage, 1, nullptr, exported);
    Url_destroy(url);
    if (err != 0) {
      g.exportResult = err;
      g.exportState = 2;
    }
  }
  if (g.exportState.load() != 2) return true;
  // Beside each export of a run over many files, the text its page shows.
  if (getenv("KELDA_VIEW_EACH") != nullptr && g.exportResult.load() == 0)
    writeScreenText(std::string(g.exportTo) + "/" + std::to_string(g.opens) + ".txt");
  char line[80];
  usnprintfchar(line, sizeof line, "ViewGlue: export %d\n", g.exportResult.load());
  say(line);
  g.exportState = 3;
  return false;
}

void started(Quarel_Context *core) {
  g.ctx = core->keldaContext;
  Kelda_Context *ctx = g.ctx;
  int placeholders = 0;
  for (int i = 0; i < ImagePlaceholder_Count; i++) placeholders += ImagePlaceholder_retrieve(ctx, i) != nullptr;
  char line[80];
  usnprintfchar(line, sizeof line, "ViewGlue: engine %d %d\n", Edr_slot(ctx)->cde != nullptr, placeholders);
  say(line);
  int err = AgentList_initialiseAgent(ctx, BlocksAgent_fill);
  // Full-quality drawing straight to the screen.
  Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10003, 0);
  // KELDA_VIEW_SETINT: "Name=value;Name=value" integer settings.
  if (const char *settings = getenv("KELDA_VIEW_SETINT")) {
    std::string all = settings;
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find(';', at);
      if (end == std::string::npos) end = all.size();
      std::string one = all.substr(at, end - at);
      size_t eq = one.find('=');
      if (eq != std::string::npos)
        Pal_Properties_setInt(ctx, ctx->properties, one.substr(0, eq).c_str(), (uint32_t)atol(one.c_str() + eq + 1), 0);
      at = end + 1;
    }
  }
  if (err == 0 && Kelda_Screen_get(ctx, 0) == nullptr) err = TargScreen_initialise(ctx);
  if (const char *name = getenv("KELDA_VIEW_OPEN")) {
    g.opening = true;
    g.exportTo = getenv("KELDA_VIEW_EXPORT");
    clock_gettime(CLOCK_MONOTONIC, &g.openedAt);
    if (getenv("KELDA_VIEW_EACH") != nullptr) {
      readEach();
      sayOpen(name);
    }
    if (err == 0) err = openDocument(name);
    if (err != 0) {
      // Not started: the outcome is the start's own error.
      g.loadCode = err;
      g.loadDone = 1;
    }
    return;
  }
  if (err == 0) err = buildDocument();
  if (err == 0) {
    show(Kelda_Screen_get(ctx, 0));
  } else {
    usnprintfchar(line, sizeof line, "ViewGlue: failed %d\n", err);
    say(line);
  }
}

// Through the framework: the zoom gesture of one step about the visible
// centre, and pans as a gesture whose release may glide.
void frameworkZoomStep(int up) {
  int32_t z = SimpleLib_getCurrentZoom(g.lib);
  int32_t next = up ? z * 2 : z / 2;
  AppSimple_handleZoomEvent(g.lib, next, -1, -1, 0x10003);
  AppSimple_handleZoomEvent(g.lib, next, -1, -1, 0x10006);
  char line[80];
  usnprintfchar(line, sizeof line, "ViewGlue: zoom %d\n", (int)SimpleLib_getCurrentZoom(g.lib));
  say(line);
}

void frameworkPan(int x, int y, int phase) {
  int dx = x - g.lastX, dy = y - g.lastY;
  SimpleLib_panEvent(g.lib, (void *)(uintptr_t)Pal_ms_clock(), dx, dy, phase);
  g.lastX = x;
  g.lastY = y;
}

void zoomStep(int up) {
  if (g.lib != nullptr) {
    frameworkZoomStep(up);
    return;
  }
  int32_t z = CommonDocView_getZoom(g.view);
  int32_t next = up ? z * 2 : z / 2;
  CommonDocView_setZoom(g.view, next, g.facade->W / 2, g.facade->H / 2, 0, 0, 0);
  char line[80];
  usnprintfchar(line, sizeof line, "ViewGlue: zoom %d\n", (int)CommonDocView_getZoom(g.view));
  say(line);
}

void panTo(int x, int y) {
  int dx = x - g.lastX, dy = y - g.lastY;
  if (dx != 0 || dy != 0) CommonDocView_pan(g.view, dx, dy, 0, 0, 0);
  g.lastX = x;
  g.lastY = y;
}

// Pages writePages lays out again at once.
const int32_t PagesRestoredAtOnce = 8;

// Each laid-out page of the opened document drawn to a PNG in dir (see the
// comment at the top); the number written, or -1 when one failed.
int writePages(const char *dir) {
  if (Edr_slot(g.ctx)->cde == nullptr) return -1;
  Edr_slot(g.ctx)->cde->thumbResolution = 48;
  Edr_slot(g.ctx)->cde->thumbMinSize = Edr_slot(g.ctx)->cde->thumbMaxSize = 0;
  int written = 0;
  for (int32_t n = 0;; n++) {
    int32_t section = 0, number = 0;
    if (Edr_Layout_getSectionAndPage(&section, &number, g.doc, n) != 0) break;
    // The pages that gave their layout back are laid out again a run at a
    // time while memory is plenty: a layout that begins inside a long table
    // reads the whole table first, once a run rather than once a page. The
    // run is shorter than what memory running short keeps, so that none of
    // it gives its layout back before it is drawn; a page that still has is
    // laid out again alone for its picture.
    if (n % PagesRestoredAtOnce == 0 && !Pal_Mem_isShort(24 << 20))
      (void)Edr_Layout_restorePages(g.doc, n, n + PagesRestoredAtOnce - 1);
    Wasp_Bitmap *b = nullptr;
    if (Edr_Visual_thumbnailPage(g.doc, section, number, 0, 0, &b) != 0 || b == nullptr) return -1;
    std::vector<unsigned char> rgba((size_t)b->width * b->height * 4);
    for (int y = 0; y < b->height; y++)
      for (int x = 0; x < b->width; x++) {
        const uint8_t *row = b->pixels + (ptrdiff_t)y * b->stride;
        uint16_t v = (uint16_t)(row[x * 2] | row[x * 2 + 1] << 8);
        unsigned char *q = &rgba[4 * ((size_t)y * b->width + x)];
        q[0] = (unsigned char)((v >> 11) << 3 | (v >> 13));
        q[1] = (unsigned char)(((v >> 5) & 63) << 2 | ((v >> 9) & 3));
        q[2] = (unsigned char)((v & 31) << 3 | ((v >> 2) & 7));
        q[3] = 255;
      }
    std::string path = std::string(dir) + "/page-" + std::to_string(n + 1) + ".png";
    int err = TabletPlatform_writePng(path.c_str(), rgba.data(), b->width, b->height, b->width * 4, 0);
    Wasp_Bitmap_destroy(b);
    if (err != 0) return -1;
    written++;
  }
  return written;
}

// The load's end is announced before the pages far from the screen give
// their layout back: the opened document has not settled until they have
// once (a document without pages has nothing to give back).
bool pagesSettled() {
  Edr_VisualData *vd = g.doc != nullptr ? Edr_Internal_getVisualData(g.doc) : nullptr;
  if (vd == nullptr || __atomic_load_n(&g.doc->loadingState, __ATOMIC_SEQ_CST) != 2) return true;
  Edr_readLockVisualData(g.doc);
  bool settled = vd->settledAt != 0;
  Edr_readUnlockVisualData(g.doc);
  return settled;
}

long threadCpuUs() {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

void handleEvent(Quarel_Context *, int slot, intptr_t a, intptr_t c, intptr_t d);

// Slots: 0 key press, 8 pointer down, 9 move, 10 up, 19 redraw. While the
// finger is down the moves and redraws are timed; the touch up says
// "ViewGlue: drag <moves> <CPU microseconds> <dearest microseconds>
// <engine heap peak>".
void handle(Quarel_Context *core, int slot, intptr_t a, intptr_t, intptr_t c, intptr_t d, intptr_t) {
  bool timed = g.down && (slot == 9 || slot == 19);
  long before = timed ? threadCpuUs() : 0;
  handleEvent(core, slot, a, c, d);
  if (timed) {
    long spent = threadCpuUs() - before;
    g.dragCpuUs += spent;
    if (spent > g.dragWorstUs) g.dragWorstUs = spent;
    if (slot == 9) g.dragFrames++;
  }
  if (slot == 8) g.dragFrames = g.dragCpuUs = g.dragWorstUs = 0;
  if (slot == 10) {
    char line[128];
    usnprintfchar(line, sizeof line, "ViewGlue: drag %ld %ld %ld %ld\n", g.dragFrames, g.dragCpuUs, g.dragWorstUs,
                  (long)Heap_getPeakAlloc());
    say(line);
  }
}

void handleEvent(Quarel_Context *, int slot, intptr_t a, intptr_t c, intptr_t d) {
  // The door calls hide and the shut-down's permission on the host thread,
  // outside the scheduler: no engine lock may be taken there (a soft thread
  // that holds it cannot be waited for, and the engine stops), and the glue
  // has nothing to do for them.
  if (slot == 2 || slot == 50) return;
  // A redraw's answer to a wait for idle holds for what it sees from here on.
  long ticket = slot == 19 ? TabletPlatform_idleTicket() : 0;
  // The framework's slot shows the loaded document once it is swapped in.
  if (g.lib != nullptr) g.doc = SimpleLib_getDocument(g.lib);
  if (slot == 19 && g.opening) {
    if (!g.loadDone.load()) { // still loading: not idle
      TabletPlatform_reportBusy(ticket);
      return;
    }
    if (!g.loadSaid) {
      char line[80];
      usnprintfchar(line, sizeof line, "ViewGlue: load %ld %d\n", g.loadCode.load(), g.loadCategory.load());
      say(line);
      TabletPlatform_setExitStatus(g.loadCode.load() != 0 ? ViewGlue_NotLoaded : 0);
      sayMemory("load");
      g.loadSaid = true;
    }
    if (g.view == nullptr) {
      TabletPlatform_reportIdle(ticket);
      return;
    }
  }
  if (g.view == nullptr) return;
  switch (slot) {
  case 0:
    if (a == '+' || a == '-') zoomStep(a == '+');
    if (a == 'n') openNext();
    if (a == 'b') goBack();
    if (a == 'm' && g.lib != nullptr) showMiddlePage();
    if (a == 'f' && g.lib != nullptr) ViewGlue_findKey(g.lib);
    if (a == 's' && g.lib != nullptr) ViewGlue_saveKey(g.lib);
    if (a == 'w' && g.lib != nullptr) ViewGlue_selectKey(g.lib);
    if (a == 'c' && g.lib != nullptr) ViewGlue_copyKey(g.lib);
    if (a == 'v' && g.lib != nullptr) ViewGlue_pasteKey(g.lib);
    break;
  case 8:
    g.down = true;
    g.lastX = (int)c;
    g.lastY = (int)d;
    g.costFrames = g.frames;
    g.costCpuMs = cpuMs();
    if (g.lib != nullptr) {
      BoundingBox b;
      CommonDocView_getPageBoundingBox(g.view, &b);
      char line[96];
      usnprintfchar(line, sizeof line, "ViewGlue: page from %d %d %d %d\n", b.x0, b.y0, b.x1, b.y1);
      say(line);
      frameworkPan((int)c, (int)d, 0x10003);
    }
    break;
  case 9:
    if (g.down && g.lib != nullptr)
      frameworkPan((int)c, (int)d, 0x10004);
    else if (g.down)
      panTo((int)c, (int)d);
    break;
  case 10:
    if (g.down) {
      if (g.lib != nullptr) {
        frameworkPan((int)c, (int)d, 0x10004);
        frameworkPan((int)c, (int)d, 0x10005);
      } else {
        panTo((int)c, (int)d);
      }
      BoundingBox b;
      CommonDocView_getPageBoundingBox(g.view, &b);
      char line[96];
      usnprintfchar(line, sizeof line, "ViewGlue: page at %d %d\n", b.x0, b.y0);
      say(line);
      g.dragEnded = true;
    }
    g.down = false;
    break;
  case 19: {
    // Counted before the layout pass and the paint: idle is reported only
    // after a paint that shows every picture decoded at its size. The pass
    // on demand does not wait for one the layout timer already started, so
    // a pass still running (or one asked for since) also means not idle.
    int pending = Image_pendingDecodes(g.ctx);
    if (pending == 0) {
      int err = Edr_DocManager_layoutOnDemand(g.doc);
      if (err != 0) {
        char line[80];
        usnprintfchar(line, sizeof line, "ViewGlue: layout failed %d\n", err);
        say(line);
      }
      Pal_Thread_doMutexLock(&g.doc->managerMutex);
      if (g.doc->passInProgress || g.doc->layoutPending) pending = 1;
      Pal_Thread_doMutexUnlock(&g.doc->managerMutex);
    }
    if (pending == 0 && g.loadCode.load() == 0 && exportPending()) pending = 1;
    if (pending == 0 && g.opening && g.loadCode.load() == 0 && !pagesSettled()) pending = 1;
    if (pending == 0 && ViewGlue_keysBusy()) pending = 1;
    // A glide of the framework still under way: not settled yet.
    if (pending == 0 && g.lib != nullptr) {
      auto *glide = (Simple_InertialOps *)FeatureAccess_get(g.lib, FeatureAccess_Inertial);
      if (glide != nullptr && Simple_InertialScrolling_moving(glide->state)) pending = 1;
    }
    // What changed since the last frame is drawn; the rest is shown as it stands.
    CommonDispman_Unidisp_showFrame(g.facade);
    g.frames++;
    if (pending == 0) {
      if (!g.idleSaid) {
        say("ViewGlue: images idle\n");
        if (g.opening) sayMemory("idle");
        if (g.lib != nullptr) {
          int32_t laidOut = 0, total = 0, most = 0;
          Layout_relaidPages(SimpleLib_getDocument(g.lib), &laidOut, &total, &most);
          char relaid[80];
          usnprintfchar(relaid, sizeof relaid, "ViewGlue: relaid %ld %ld %ld\n", (long)laidOut, (long)total,
                        (long)most);
          say(relaid);
        }
        char folders[64];
        usnprintfchar(folders, sizeof folders, "ViewGlue: font folders %d\n", HostFonts_foldersRead(g.ctx));
        say(folders);
        if (g.lib != nullptr) {
          char moved[48];
          usnprintfchar(moved, sizeof moved, "ViewGlue: moves %ld\n", g.moves.load());
          say(moved);
        }
        const char *pages = g.loadCode.load() == 0 ? getenv("KELDA_VIEW_PAGES") : nullptr;
        if (pages != nullptr) {
          std::string dir = pages;
          if (getenv("KELDA_VIEW_EACH") != nullptr) dir += "/" + std::to_string(g.opens);
          char line[80];
          usnprintfchar(line, sizeof line, "ViewGlue: pages %d\n", writePages(dir.c_str()));
          say(line);
        }
      }
      g.idleSaid = 1;
      if (g.memoryAsked) sayMemory("shown");
      g.memoryAsked = false;
      if (g.dragEnded && getenv("KELDA_VIEW_DRAG_COST") != nullptr) {
        char line[96];
        usnprintfchar(line, sizeof line, "ViewGlue: drag cost %ld frames %ld cpu-us %ld peak\n", g.frames - g.costFrames,
                      (long)((cpuMs() - g.costCpuMs) * 1000), (long)Heap_getPeakAlloc());
        say(line);
      }
      g.dragEnded = false;
      TabletPlatform_reportIdle(ticket);
    } else {
      TabletPlatform_reportBusy(ticket);
    }
    break;
  }
  default:
    break;
  }
}

void stopping(Quarel_Context *) {
  // Stopped before the load ended: the file did not load either.
  if (g.opening && (!g.loadDone.load() || g.loadCode.load() != 0)) TabletPlatform_setExitStatus(ViewGlue_NotLoaded);
  if (g.lib != nullptr) {
    // The framework's slots, view and facade go with its handle.
    SimpleLib_destroy(&g.lib);
    g.view = nullptr;
    g.facade = nullptr;
    g.doc = nullptr;
  }
  CommonDocView_destroy(g.view);
  g.view = nullptr;
  CommonDispman_destroy(g.facade);
  g.facade = nullptr;
  if (g.doc != nullptr) {
    if (g.picture != nullptr) Edr_Obj_releaseHandle(g.doc, g.picture);
    g.picture = nullptr;
    Edr_Obj_releaseHandle(g.doc, g.root);
    Kelda_documentDestroy(g.doc);
    g.doc = nullptr;
  }
  if (g.handlersOn)
    for (int type : {Event_Type_Information, Event_Type_Error})
      Kelda_deregisterEventHandler(g.ctx, type, loadEvent, nullptr);
  say("ViewGlue: closed\n");
}


// KELDA_VIEW_FAIL_ROW names a row of the engine's start list that meets
// exhausted memory: every engine allocation fails from the row's start
// until the start list moves on.
const char *failRow;
bool exhausting;
void exhaustRow(const char *step, int starting, void *) {
  if (exhausting) Pal_Mem_Test_disarm();
  exhausting = starting && strcmp(step, failRow) == 0;
  if (exhausting) Pal_Mem_Test_failAllocation(1, 0);
}

// The engine exhausts memory at the row KELDA_VIEW_FAIL_ROW names.
void starting(Quarel_Context *core) {
  if (failRow != nullptr && Kelda_Start_setTrace(core->keldaContext, exhaustRow, nullptr) != 0)
    AlienDebug_output("View: the failing row could not be set\n");
}

const FileViewer_Glue Table = {started, handle, stopping, starting};

// Installed before main starts the engine. The GL driver stays loaded
// until the process ends, so that the leak check at exit can still name
// the blocks it keeps.
struct Install {
  Install() {
    GlDriver_keepLoaded();
    FileViewer_setGlue(&Table);
    failRow = getenv("KELDA_VIEW_FAIL_ROW");
  }
} install;

} // namespace
