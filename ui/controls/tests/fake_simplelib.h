// A recording stand-in for the simple application library: every call is
// written to a log as "name(arg,...)", answers the result scripted for its
// name (0 by default), and may send scripted event records to the handler
// the control registered. The selection text is kept so that editing can be
// followed; the control's in-update flag is noted at each call.
#pragma once

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/simple/simple_api.h"
#include "ui/controls/document/fileviewer.h"

struct FakeSimpleLib {
  std::vector<std::string> calls;
  // Entry i belongs to calls[i] as long as both lists are cleared together; -1 marks a call made
  // while control was null.
  std::vector<int> inUpdate; // the control's flag at each call
  std::map<std::string, int> results;
  // record() hands these over unpadded, unlike send(), so a scripted event must itself hold every
  // word the handler reads.
  std::map<std::string, std::vector<std::vector<intptr_t>>> eventsOn; // sent after the call
  SimpleLib_EventFn handler = nullptr;
  void *user = nullptr;
  UIControl_FvSimple *control = nullptr;
  std::string selection;
  std::string exportTarget; // the last export's 16-bit target, narrowed
  int transactions = 0; // open transactions
  uint32_t zoom = 0x10000, minZoom = 0x1000, maxZoom = 0x80000;
  int failCreate = 0;
  SimpleApp_FeatureTuning tuning{};
  SimpleLib_Config config{};

  static FakeSimpleLib *&current() {
    static FakeSimpleLib *f = nullptr;
    return f;
  }
  // The address of the slot, not of an instance: it is non-null even while no fake is current, and
  // must never be followed as a real library object.
  static SimpleLib *handle() { return (SimpleLib *)&current(); }

  // record("panEvent", {-10, 30, 65540}) logs "panEvent(-10,30,65540)"; an empty list logs
  // "name()".
  int record(const std::string &name, std::initializer_list<intptr_t> args) {
    std::string s = name + "(";
    bool first = true;
    for (intptr_t a : args) {
      if (!first) s += ",";
      first = false;
      char b[32];
      snprintf(b, sizeof b, "%lld", (long long)a);
      s += b;
    }
    s += ")";
    calls.push_back(s);
    inUpdate.push_back(control != nullptr ? control->inUpdate : -1);
    // The handler runs before the caller has its result, so library calls it makes in turn are
    // logged after this one.
    auto ev = eventsOn.find(name);
    if (ev != eventsOn.end() && handler != nullptr)
      for (auto &words : ev->second) handler(user, words.data());
    // Looked up after the events, so a handler that changes results affects this very call.
    auto r = results.find(name);
    return r != results.end() ? r->second : 0;
  }
  // Matches by prefix: "getZoom" also counts "getZoomLimits()", while "getZoom(" does not.
  int count(const std::string &prefix) const {
    int n = 0;
    for (auto &c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) n++;
    return n;
  }
  void send(std::vector<intptr_t> words) {
    // Pads with zeros so that a handler can read words 0 to 15 of a short event: {17} arrives as
    // 17 and fifteen zeros. Words beyond the sixteenth are cut off.
    words.resize(16, 0);
    if (handler != nullptr) handler(user, words.data());
  }

#define F (*current())
  static int create(Quarel_Context *, const SimpleLib_Config *config, Kelda_Screen *,
                    SimpleLib **out) {
    F.config = *config;
    // Copied by value because the block is freed below on success; afterwards read tuning, not
    // config.featureTuning.
    if (config->featureTuning != nullptr) F.tuning = *config->featureTuning;
    int r = F.record("create", {});
    // A scripted result wins over failCreate, which alone gives 1. Either failure returns before
    // the free, so the tuning stays with the caller and *out is untouched.
    if (r != 0 || F.failCreate) return r != 0 ? r : 1;
    Pal_Mem_free(config->featureTuning); // the library owns it
    *out = handle();
    return 0;
  }
  static void destroy(SimpleLib **h) {
    F.record("destroy", {});
    *h = nullptr;
  }
  static int setEventHandler(SimpleLib *, SimpleLib_EventFn fn, void *user, const int *) {
    // Stored before the call is recorded, so an event scripted on "setEventHandler" already
    // reaches the new handler.
    F.handler = fn, F.user = user;
    return F.record("setEventHandler", {});
  }
  static SimpleApp_FeatureTuning *tuningDefaults(const SimpleApp_FeatureTuning *d) {
    // Comes from the platform heap because create() releases it with Pal_Mem_free. This call is
    // not logged.
    SimpleApp_FeatureTuning *t = (SimpleApp_FeatureTuning *)Pal_Mem_malloc(sizeof *t);
    if (t != nullptr) *t = *d;
    return t;
  }
  static int load(SimpleLib *, void *, const char *, int a, int b) {
    return F.record("loadDocumentFromFilename", {a, b});
  }
  static int close(SimpleLib *, void *) { return F.record("closeDocument", {}); }
  static int save(SimpleLib *, const void *) { return F.record("saveDocument", {}); }
  static int exportDoc(SimpleLib *, const uint16_t *target) {
    F.exportTarget.clear();
    // Keeps the low byte of each unit, so 0x0141 becomes 0x41, "A"; compare plain ASCII targets
    // only. A null target leaves the string empty.
    for (const uint16_t *p = target; p != nullptr && *p != 0; p++) F.exportTarget += (char)*p;
    return F.record("exportDocument", {});
  }
  static int start(SimpleLib *, void *) {
    // Counts calls, not successes: a scripted failure moves the counter too, here and in stop().
    F.transactions++;
    return F.record("startTransaction", {});
  }
  static int stop(SimpleLib *, void *) {
    F.transactions--;
    return F.record("stopTransaction", {});
  }
  static int cancel(SimpleLib *, void *) { return F.record("cancelTransaction", {}); }
  static int setDocFlag(SimpleLib *, void *, int a, int v) {
    return F.record("setDocFlag", {a, v});
  }
  static int handlerStart(SimpleLib *, Kelda_Screen *s, int, int, int) {
    // The size is read at the moment of the call, so a resize from 600 × 400 to 500 × 300 logs the
    // old size here and the new one in handlerEnd().
    return F.record("handlerCallResizeStart", {s->width, s->height});
  }
  static int handlerEnd(SimpleLib *, Kelda_Screen *s, int, int, int) {
    return F.record("handlerCallResizeEnd", {s->width, s->height});
  }
  static int changeScreen(SimpleLib *, Kelda_Screen *s, int) {
    return F.record("changeScreen", {s->width, s->height, (intptr_t)s->viewWidth, (intptr_t)s->viewHeight});
  }
  static int panEvent(SimpleLib *, uint32_t, int32_t dx, int32_t dy, int kind) {
    return F.record("panEvent", {dx, dy, kind});
  }
  static int zoomEvent(SimpleLib *, uint32_t zoom, int32_t x, int32_t y, int kind) {
    return F.record("zoomEvent", {(intptr_t)zoom, x, y, kind});
  }
  static uint32_t currentZoom(SimpleLib *) {
    F.record("getCurrentZoom", {});
    // The answer is the zoom field; a result scripted for "getCurrentZoom" has no effect.
    return F.zoom;
  }
  static int zoomLimits(SimpleLib *, uint32_t *mn, uint32_t *mx) {
    *mn = F.minZoom, *mx = F.maxZoom;
    return F.record("getZoomLimits", {});
  }
  static int getZoom(SimpleLib *, int kind) { return F.record("getZoom", {kind}); }
  static int getPan(SimpleLib *, int kind) { return F.record("getPan", {kind}); }
  static int flowSet(SimpleLib *, int mode) { return F.record("flowModeSetEvent", {mode}); }
  static int focusable(SimpleLib *, int32_t a, int32_t b, int32_t c, int32_t d) {
    return F.record("setFocusableRectangle", {a, b, c, d});
  }
  static int panToSelection(SimpleLib *, int kind, int mode) {
    return F.record("panToSelection", {kind, mode});
  }
  static int getCurrentPage(SimpleLib *, void *, int *page) {
    *page = 0;
    return F.record("getCurrentPage", {});
  }
  static int setCurrentPage(SimpleLib *, void *, int page) {
    return F.record("setCurrentPage", {page});
  }
  static int selectionRegion(SimpleLib *) { return F.record("getSelectionRegion", {}); }
  static int editPage(SimpleLib *, int kind) { return F.record("editPage", {kind}); }
  static int insertRC(SimpleLib *, int kind) { return F.record("tableInsertRowColumn", {kind}); }
  static int deleteRC(SimpleLib *, int kind) { return F.record("tableDeleteRowColumn", {kind}); }
  static int undo(SimpleLib *) { return F.record("undoOperation", {}); }
  static int getSelectionText(SimpleLib *, char **text) {
    // On a scripted failure the caller gets null. On success it gets its own heap copy, which it
    // must free; an empty selection gives a one-byte empty string, not null.
    int r = F.record("getSelectionText", {});
    *text = nullptr;
    if (r != 0) return r;
    *text = (char *)Pal_Mem_malloc(F.selection.size() + 1);
    if (*text != nullptr) memcpy(*text, F.selection.c_str(), F.selection.size() + 1);
    return 0;
  }
  static int setSelectionText(SimpleLib *, const char *text) {
    // Logged by hand because record() takes integers only, so events scripted for this name are
    // not sent. The text must not be null. A refused call is logged too but leaves the selection
    // as it was.
    F.calls.push_back(std::string("setSelectionText(\"") + text + "\")");
    F.inUpdate.push_back(F.control != nullptr ? F.control->inUpdate : -1);
    auto r = F.results.find("setSelectionText");
    if (r != F.results.end() && r->second != 0) return r->second;
    F.selection = text;
    return 0;
  }
  static int moveSelection(SimpleLib *, int a, int b, int report) {
    int r = F.record("moveSelection", {a, b, report});
    // Any successful move leaves an empty selection, whatever its distances, so the next
    // getSelectionText() reports a caret.
    if (r == 0) F.selection.clear();
    return r;
  }
  static int keyEvent(SimpleLib *, int kind, intptr_t, int *handled) {
    *handled = 0;
    return F.record("handleKeyEvent", {kind});
  }
  static int keyRelease(SimpleLib *, int kind, int *handled) {
    *handled = 0;
    return F.record("handleKeyRelease", {kind});
  }
  static int insertion(SimpleLib *, int32_t x, int32_t y) {
    return F.record("setInsertionPoint", {x, y});
  }
  static int removeDragged(SimpleLib *) { return F.record("removeDraggedSelection", {}); }
  static int paste(SimpleLib *, void *, int mode, int32_t x, int32_t y, intptr_t *) {
    return F.record("pasteClip", {mode, x, y});
  }
  static Edr *getDocument(SimpleLib *) {
    F.record("getDocument", {});
    return nullptr;
  }
  static int screenOffset(SimpleLib *, int32_t *x, int32_t *y) {
    *x = *y = 0;
    return F.record("getScreenOffset", {});
  }
  static int showArea(SimpleLib *, int page, const SimpleLib_Box *, int, int) {
    return F.record("updateToShowDocumentArea", {page});
  }
  static int setViewState(SimpleLib *, int index, SimpleLib_ViewState *s) {
    int r = F.record("setSingleViewState", {index});
    if (r == 0) {
      // Success takes ownership: the old name is freed before it is overwritten, the new name
      // pointer moves into savedState, and the record itself is freed. On failure the caller keeps
      // both. There is one slot, whatever the index.
      Pal_Mem_free(F.savedState.name);
      F.savedState = *s;
      Pal_Mem_free(s);
    }
    return r;
  }
  static int getViewState(SimpleLib *, int index, SimpleLib_ViewState **out) {
    int r = F.record("getSingleViewState", {index});
    if (r != 0) return r;
    SimpleLib_ViewState *s = (SimpleLib_ViewState *)Pal_Mem_malloc(sizeof *s);
    *s = F.savedState;
    // The name now belongs to the caller; keeping the pointer here would free it twice. A second
    // read therefore gives the same values with a null name.
    F.savedState.name = nullptr;
    *out = s;
    return 0;
  }
  SimpleLib_ViewState savedState{};
#undef F

  SimpleLib_Functions table() {
    SimpleLib_Functions t = {};
    t.create = create;
    t.destroy = destroy;
    t.setEventHandler = setEventHandler;
    t.featureTuningCreateDefaults = tuningDefaults;
    t.loadDocumentFromFilename = load;
    t.closeDocument = close;
    t.saveDocument = save;
    t.exportDocument = exportDoc;
    t.startTransaction = start;
    t.stopTransaction = stop;
    t.cancelTransaction = cancel;
    t.setDocFlag = setDocFlag;
    t.handlerCallResizeStart = handlerStart;
    t.handlerCallResizeEnd = handlerEnd;
    t.changeScreen = changeScreen;
    t.panEvent = panEvent;
    t.zoomEvent = zoomEvent;
    t.getCurrentZoom = currentZoom;
    t.getZoomLimits = zoomLimits;
    t.getZoom = getZoom;
    t.getPan = getPan;
    t.flowModeSetEvent = flowSet;
    t.setFocusableRectangle = focusable;
    t.panToSelection = panToSelection;
    t.getCurrentPage = getCurrentPage;
    t.setCurrentPage = setCurrentPage;
    t.getSelectionRegion = selectionRegion;
    t.editPage = editPage;
    t.tableInsertRowColumn = insertRC;
    t.tableDeleteRowColumn = deleteRC;
    t.undoOperation = undo;
    t.getSelectionText = getSelectionText;
    t.setSelectionText = setSelectionText;
    t.moveSelection = moveSelection;
    t.handleKeyEvent = keyEvent;
    t.handleKeyRelease = keyRelease;
    t.setInsertionPoint = insertion;
    t.removeDraggedSelection = removeDragged;
    t.pasteClip = paste;
    t.getDocument = getDocument;
    t.getScreenOffset = screenOffset;
    t.updateToShowDocumentArea = showArea;
    t.setSingleViewState = setViewState;
    t.getSingleViewState = getViewState;
    return t;
  }
  // Frees a name that was stored but never read back.
  ~FakeSimpleLib() { Pal_Mem_free(savedState.name); }
};
