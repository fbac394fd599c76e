// The UE2 file-viewer handle over a recording file-viewer object: every
// call reaches its slot with its arguments, results come back by form,
// invalid handles are refused; the property cache, the registrations of
// the document events with the file viewer's client event class, and clip
// handles. Over the same object: the search's steps, questions and
// messages, and the copy of unsaved edits and its restore.
#include <gtest/gtest.h>

#include <functional>

#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_events.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "app/fileviewer/document/fileviewer_restore.h"
#include "app/fileviewer/editing/fileviewer_search.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/component_mgr.h"
#include "ui/component/system.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/tests/ue2_fixture.h"
#include "ui/ue2/document/ue2_fileviewer.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;
typedef IControlBaseClass B;

// An id private to these tests. Objects are created under it, and fvQuery answers to it besides
// the file viewer's id, so a recorder can be asked for as what it is.
enum : InterfaceID { FvRecId = 0x10F70B1 };

// The slot that shall fail, or -1 for none. It is a global that stays set until someone resets it,
// so tests put it back to -1 or leave that to the next SetUp.
int failSlot = -1;
// Gives null for success, or error 0x77 made in the object's own context when this slot was chosen
// to fail. The tests look for that number to tell a passed-on slot error from one made by the
// handle layer.
IErrorClass *res(B *o, int slot) { return slot == failSlot ? IError_createError(o->base.context, 0x77) : nullptr; }
// Writes one log line: the slot number, then the arguments in decimal, parted by spaces. put(111,
// {0x20000, -1}) notes "111 131072 -1". Strings are logged by callers as the code of their first
// character, so "doc" shows as 100.
void put(int slot, std::initializer_list<long long> v) {
  std::string s = std::to_string(slot);
  for (long long x : v) s += " " + std::to_string(x);
  note(s);
}
// Notes the call first and then returns success or the chosen error, so a failing slot still
// leaves its line. It expands to two statements and uses the name o, so it belongs inside a braced
// body whose object parameter has that name. With no further arguments the line is just the
// number, as "104".
#define E(slot, ...)                                                                                            \
  put(slot, {__VA_ARGS__});                                                                                     \
  return res(o, slot)

// Answers for 0, the file viewer's id and the private id, and gives null for a null object or
// another id. A successful answer carries a new reference that the caller has to release.
IUnknownBaseClass *fvQuery(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr || (id != 0 && id != 0x106001B && id != FvRecId)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

// Fills the method table of a recording file viewer. recFill runs first to give the general
// entries; the assignments after it replace the ones for the document, so the order must stay. The
// number in each body is the slot the log shows, and the test table below relies on it.
void fvFill(void *table) {
  recFill(table);
  IControlFileViewer_Methods *t = (IControlFileViewer_Methods *)table;
  t->panel.interactive.common.unknown.queryInterface = fvQuery;
  // Notes eight of its many arguments: the first dirty word, value 9, the origin, visible, enabled
  // and the flags. An alpha of 200 with bit 9 dirty starts the line "95 512 200".
  t->panel.updatePanel = [](B *o, const int32_t *values, const uint32_t *dirty, int32_t ox, int32_t oy, int32_t vis,
                            int32_t en, intptr_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, uint32_t flags) -> IErrorClass * {
    E(95, dirty[0], values[9], ox, oy, vis, en, flags);
  };
  t->openDocument = [](B *o, const char *n) -> IErrorClass * { E(103, n[0]); };
  t->closeDocument = [](B *o) -> IErrorClass * { E(104); };
  t->saveDocument = [](B *o, const char *n) -> IErrorClass * { E(105, n[0]); };
  t->exportDocument = [](B *o, const char *n) -> IErrorClass * { E(106, n[0]); };
  t->sendDocument = [](B *o, const char *n) -> IErrorClass * { E(107, n[0]); };
  t->exportAndSendDocument = [](B *o, const char *n) -> IErrorClass * { E(108, n[0]); };
  // Logs the first page and the first character of the id, so callers must pass at least one page
  // and a non-null string.
  t->printDocument = [](B *o, const int32_t *p, int32_t n, int32_t c, const char *id, uint8_t col, int32_t em,
                        int32_t q) -> IErrorClass * { E(109, p[0], n, c, id[0], col, em, q); };
  t->searchForPrinters = [](B *o, int32_t w) -> IErrorClass * { E(110, w); };
  t->setDocumentZoom = [](B *o, uint32_t z, int32_t x, int32_t y, int32_t a, int32_t b, int32_t c) -> IErrorClass * {
    E(111, z, x, y, a, b, c);
  };
  t->requestDocumentZoom = [](B *o) -> IErrorClass * { E(112); };
  t->setDocumentPosition = [](B *o, int32_t x, int32_t y) -> IErrorClass * { E(113, x, y); };
  // Writes the out values before it reports, so they are set even when this slot is told to fail.
  t->getCurrentPagePosition = [](B *o, int32_t *x, int32_t *y, int32_t *w, int32_t *h) -> IErrorClass * {
    *x = 1, *y = 2, *w = 3, *h = 4;
    E(114);
  };
  t->requestDocumentPosition = [](B *o) -> IErrorClass * { E(115); };
  t->setFlowMode = [](B *o, int32_t m) -> IErrorClass * { E(116, m); };
  t->requestFlowMode = [](B *o) -> IErrorClass * { E(117); };
  t->getPageDimensions = [](B *o, int32_t p, int32_t s, int32_t *w, int32_t *h) -> IErrorClass * {
    *w = 30, *h = 40;
    E(118, p, s);
  };
  t->setDocumentPage = [](B *o, int32_t p) -> IErrorClass * { E(119, p); };
  t->setDocumentPageFromSource = [](B *o, int32_t s, int32_t p) -> IErrorClass * { E(120, s, p); };
  t->setFlowModeTextSize = [](B *o, int32_t s) -> IErrorClass * { E(121, s); };
  t->panDocumentPosition = [](B *o, int32_t p, int32_t k) -> IErrorClass * { E(122, p, k); };
  t->panDocumentBy = [](B *o, int32_t x, int32_t y, int32_t k) -> IErrorClass * { E(123, x, y, k); };
  t->panToAnchor = [](B *o, const char *a) -> IErrorClass * { E(124, a[0]); };
  // This slot and its neighbour return void. They have no way to hand back an error, so failSlot
  // has no effect on them, and the call table marks such rows as not wrapped.
  t->requestSelectionRegion = [](B *) { put(125, {}); };
  t->setSelectionPoint = [](B *, int32_t k, int32_t x, int32_t y) { put(126, {k, x, y}); };
  t->setSelectionPosition = [](B *o, int32_t x, int32_t y) -> IErrorClass * { E(127, x, y); };
  t->setSelectionDimensions = [](B *o, int32_t w, int32_t h) -> IErrorClass * { E(128, w, h); };
  t->setSelectionBounds = [](B *o, int32_t x, int32_t y, int32_t w, int32_t h) -> IErrorClass * {
    E(129, x, y, w, h);
  };
  t->cancelSelection = [](B *o) -> IErrorClass * { E(130); };
  t->copyClip = [](B *o, IClipClass *c, int32_t f) -> IErrorClass * { E(131, c != nullptr, f); };
  t->setClipText = [](B *o, IClipClass *c, const char *s) -> IErrorClass * { E(132, c != nullptr, s[0]); };
  // The result 99 is written ahead of the error decision. The test reads it back through its
  // pasted variable.
  t->pasteClip = [](B *o, IClipClass *c, int32_t m, int32_t x, int32_t y, intptr_t *r) -> IErrorClass * {
    *r = 99;
    E(133, c != nullptr, m, x, y);
  };
  t->insertImage = [](B *o, const char *n) -> IErrorClass * { E(134, n[0]); };
  t->removeDraggedSelection = [](B *o, IClipClass *c) -> IErrorClass * { E(135, c != nullptr); };
  t->searchStart = [](B *o, const char *s, int32_t a, int32_t b, int32_t c) -> IErrorClass * {
    E(136, s[0], a, b, c);
  };
  t->searchStartList = [](B *o, const char *s, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                          int32_t f) -> IErrorClass * { E(137, s[0], a, b, c, d, e, f); };
  t->searchForward = [](B *) { put(138, {}); };
  t->searchBackward = [](B *) { put(139, {}); };
  t->searchGotoPage = [](B *, int32_t w) { put(140, {w}); };
  t->searchCancel = [](B *) { put(141, {}); };
  t->searchSnapToResultId = [](B *, int32_t id) { put(142, {id}); };
  t->panToSelection = [](B *, int32_t f) { put(143, {f}); };
  t->setAutoGesture = [](B *o, int32_t m) -> IErrorClass * { E(144, m); };
  // put returns nothing, so the comma form logs first and then yields the value. 0x10002 differs
  // from the 0x10001 a refused call reports and the 0x10003 the cache test sets.
  t->getAutoGesture = [](B *) -> int32_t { return put(145, {}), 0x10002; };
  t->getTouchCount = [](B *) -> int32_t { return put(146, {}), 2; };
  t->setZoomCentre = [](B *o, int32_t x, int32_t y) -> IErrorClass * { E(147, x, y); };
  t->getDocumentItemTypeAtPosition = [](B *, int32_t x, int32_t y, int32_t d) -> uint32_t {
    return put(148, {x, y, d}), 0x40000u;
  };
  t->setInsertionPoint = [](B *o, int32_t x, int32_t y) -> IErrorClass * { E(149, x, y); };
  t->setSelectionStyle = [](B *o, const char *s) -> IErrorClass * { E(150, s[0]); };
  // Reads the string the caller passes in through s, so that pointer and the string behind it must
  // exist. getSelectionText and getSelectionCellFormat leave their pointer alone and can be given
  // null.
  t->getSelectionStyle = [](B *o, char **s) -> IErrorClass * { E(151, (*s)[0]); };
  t->setSelectionText = [](B *o, const char *s) -> IErrorClass * { E(152, s[0]); };
  t->getSelectionText = [](B *o, char **) -> IErrorClass * { E(153); };
  t->setSelectionCellFormat = [](B *o, const char *s) -> IErrorClass * { E(156, s[0]); };
  t->getSelectionCellFormat = [](B *o, char **) -> IErrorClass * { E(157); };
  t->tableDeleteRowColumn = [](B *o, int32_t k) -> IErrorClass * { E(158, k); };
  t->tableInsertRowColumn = [](B *o, int32_t k) -> IErrorClass * { E(159, k); };
  t->tableSetRowSize = [](B *o, int32_t s) -> IErrorClass * { E(160, s); };
  t->tableGetRowSize = [](B *o, int32_t *) -> IErrorClass * { E(161); };
  t->tableSetColumnSize = [](B *o, int32_t s) -> IErrorClass * { E(162, s); };
  t->tableGetColumnSize = [](B *o, int32_t *) -> IErrorClass * { E(163); };
  t->tableMergeSelectedCells = [](B *o) -> IErrorClass * { E(164); };
  t->tableUnmergeSelectedCells = [](B *o) -> IErrorClass * { E(165); };
  t->editPage = [](B *o, int32_t k) -> IErrorClass * { E(166, k); };
  t->movePage = [](B *o, int32_t a, int32_t b) -> IErrorClass * { E(167, a, b); };
  t->duplicatePage = [](B *o, int32_t a, int32_t b) -> IErrorClass * { E(168, a, b); };
  t->deletePage = [](B *o, int32_t a) -> IErrorClass * { E(169, a); };
  t->addPage = [](B *o, int32_t a) -> IErrorClass * { E(170, a); };
  t->undoOperation = [](B *o) -> IErrorClass * { E(171); };
  t->getNumberOfUndoOperations = [](B *o, int32_t *) -> IErrorClass * { E(172); };
  t->redoOperation = [](B *o) -> IErrorClass * { E(173); };
  t->getNumberOfRedoOperations = [](B *o, int32_t *) -> IErrorClass * { E(174); };
  t->setFocusableRectangle = [](B *o, int32_t a, int32_t b, int32_t c, int32_t d) -> IErrorClass * {
    E(175, a, b, c, d);
  };
  t->setReservedRectangle = [](B *o, int32_t a, int32_t b, int32_t c, int32_t d) -> IErrorClass * {
    E(176, a, b, c, d);
  };
  t->enforceFocusableRectangle = [](B *o, int32_t a) -> IErrorClass * { E(177, a); };
  t->setDocAttribute = [](B *o, int32_t a, int32_t v) -> IErrorClass * { E(178, a, v); };
  t->getDocAttribute = [](B *o, int32_t a, int32_t *) -> IErrorClass * { E(179, a); };
  t->getDocFileType = [](B *o, int32_t *) -> IErrorClass * { E(180); };
  t->insertAutoshapeAtPosition = [](B *o, const char *k, const char *a, int32_t x, int32_t y) -> IErrorClass * {
    E(181, k[0], a[0], x, y);
  };
  // Notes the index and writes none of its seven outs, so what the caller finds in them is what
  // the handle layer put there.
  t->getSingleViewState = [](B *o, int32_t i, intptr_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                             int32_t *) -> IErrorClass * { E(182, i); };
  // The name travels as an integer-sized word and is cast back to a string here; its first
  // character goes into the line, followed by the six numbers.
  t->setSingleViewState = [](B *o, int32_t i, intptr_t n, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                             int32_t f) -> IErrorClass * { E(183, i, ((const char *)n)[0], a, b, c, d, e, f); };
  t->getActiveArea = [](B *, int32_t *a, int32_t *b, int32_t *c, int32_t *d) {
    *a = 5, *b = 6, *c = 7, *d = 8;
    put(184, {});
  };
  t->getPageTransition = [](B *o, int32_t s, char **) -> IErrorClass * { E(185, s); };
  t->startTransaction = [](B *o) -> IErrorClass * { E(186); };
  t->stopTransaction = [](B *o) -> IErrorClass * { E(187); };
  t->cancelTransaction = [](B *o) -> IErrorClass * { E(188); };
}

// Takes the place of the control manager's creation method. Requests for other ids go on to
// cmCreateControl, so buttons and windows are made as usual, while a file viewer request gets a
// recording object.
IUnknownBaseClass *createFileViewers(IUnknownBaseClass *self, CtrlRunTimeContext *rt, InterfaceID id, int32_t cid,
                                     const char *name, int32_t x, int32_t y) {
  if (id != 0x106001B) return cmCreateControl(self, rt, id, cid, name, x, y);
  Rec *r = (Rec *)IUnknownBaseClass_new(self->context, sizeof(Rec), FvRecId, IControlFileViewer_SlotCount, fvFill,
                                        recDestructor);
  // The single if covers all three assignments, which are joined by commas; on a failed allocation
  // nothing is touched and null is returned. The object reports the file viewer's public id
  // although it was made under the private one.
  if (r != nullptr) r->reported = 0x106001B, r->controlId = cid, r->enabled = 1;
  return (IUnknownBaseClass *)r;
}

// Fixture for tests on the handle itself. It swaps the manager's create method and installs the
// file viewer's hooks, without which no event object can be made.
class UE2FileViewerTest : public UE2Test {
protected:
  void SetUp() override {
    UE2Test::SetUp();
    ((IControlMgr_Methods *)controlManager->methodTable)->createControl = createFileViewers;
    // Needs the context that the base SetUp made, so it cannot move above that call.
    FileViewer_installUe2Hooks(ctx);
    failSlot = -1;
  }
  void TearDown() override {
    // Removed while the context still exists, before the base class takes it down.
    FileViewer_removeUe2Hooks(ctx);
    UE2Test::TearDown();
  }
  // Creates a viewer with control id 6 at 1, 2 and throws away the lines its creation noted, so a
  // test starts with an empty log. It returns null when creation failed; callers assert on that.
  UE2FileViewer *viewer() {
    UE2FileViewer *f = nullptr;
    run([&] { EXPECT_EQ(number(UE2FileViewer_create(app, "fv", 6, 1, 2, &f)), 0); });
    take();
    return f;
  }
};

// One row of the call table: a call on the handle together with what should appear in the log and
// whether a slot's error should come back.
struct Call {
  std::string note; // what the slot writes; empty: no slot is called
  bool wrapped;     // the slot's error comes back
  std::function<UE2Error *(UE2FileViewer *)> call;
};

// An in-and-out string for getSelectionStyle. The recording slot reads its first letter, 102, and
// does not write to it.
char *styleText = (char *)"f";

const int32_t Pages[] = {4};
// Out values shared by the rows. Many rows write to o1, so a value is worth checking only straight
// after its own call.
int32_t o1, o2, o3, o4;
intptr_t pasted;
uint32_t kind;

// Builds the table of calls. The clip is captured as a bare pointer, so it has to stay alive for
// as long as the rows are used.
std::vector<Call> calls(UE2FileViewerClip *clip) {
  // A line starts with the three-digit slot number, which the test cuts out again to make that
  // slot fail. Rows with an empty note pass a kind just past the accepted range: editPage takes
  // 0x10005 and logs 65541, while 0x10006 returns success and reaches no slot. Inserting in a
  // table ends at 0x10006 and deleting at 0x10004 in the same way.
  return {
      {"103 100", true, [](UE2FileViewer *f) { return UE2FileViewer_openDocument(f, "doc"); }},
      {"104", true, [](UE2FileViewer *f) { return UE2FileViewer_closeDocument(f); }},
      {"105 115", true, [](UE2FileViewer *f) { return UE2FileViewer_saveDocument(f, "s"); }},
      {"106 101", true, [](UE2FileViewer *f) { return UE2FileViewer_exportDocument(f, "e"); }},
      {"107 110", true, [](UE2FileViewer *f) { return UE2FileViewer_sendDocument(f, "n"); }},
      {"108 120", true, [](UE2FileViewer *f) { return UE2FileViewer_exportAndSendDocument(f, "x"); }},
      {"109 4 1 2 112 1 3 5", true,
       [](UE2FileViewer *f) { return UE2FileViewer_printDocument(f, Pages, 1, 2, "p", 1, 3, 5); }},
      {"110 9", true, [](UE2FileViewer *f) { return UE2FileViewer_searchForPrinters(f, 9); }},
      {"180", true, [](UE2FileViewer *f) { return UE2FileViewer_getDocFileType(f, &o1); }},
      {"179 4", true, [](UE2FileViewer *f) { return UE2FileViewer_getDocAttribute(f, 4, &o1); }},
      {"178 2 1", true, [](UE2FileViewer *f) { return UE2FileViewer_setDocAttribute(f, 2, 1); }},
      {"171", true, [](UE2FileViewer *f) { return UE2FileViewer_undoOperation(f); }},
      {"173", true, [](UE2FileViewer *f) { return UE2FileViewer_redoOperation(f); }},
      {"172", true, [](UE2FileViewer *f) { return UE2FileViewer_getNumberOfUndoOperations(f, &o1); }},
      {"174", true, [](UE2FileViewer *f) { return UE2FileViewer_getNumberOfRedoOperations(f, &o1); }},
      {"170 0", true, [](UE2FileViewer *f) { return UE2FileViewer_addPage(f, 0); }},
      {"169 3", true, [](UE2FileViewer *f) { return UE2FileViewer_deletePage(f, 3); }},
      {"168 3 5", true, [](UE2FileViewer *f) { return UE2FileViewer_duplicatePage(f, 3, 5); }},
      {"167 5 3", true, [](UE2FileViewer *f) { return UE2FileViewer_movePage(f, 5, 3); }},
      {"185 0", true, [](UE2FileViewer *f) { return UE2FileViewer_getPageTransition(f, 0, nullptr); }},
      {"119 2", true, [](UE2FileViewer *f) { return UE2FileViewer_setDocumentPage(f, 2); }},
      {"120 65537 2", true, [](UE2FileViewer *f) { return UE2FileViewer_setDocumentPageFromSource(f, 0x10001, 2); }},
      {"186", true, [](UE2FileViewer *f) { return UE2FileViewer_startTransaction(f); }},
      {"187", true, [](UE2FileViewer *f) { return UE2FileViewer_stopTransaction(f); }},
      {"188", true, [](UE2FileViewer *f) { return UE2FileViewer_cancelTransaction(f); }},
      {"166 65541", true, [](UE2FileViewer *f) { return UE2FileViewer_editPage(f, 0x10005); }},
      {"", false, [](UE2FileViewer *f) { return UE2FileViewer_editPage(f, 0x10006); }},
      {"111 131072 -1 -1 65540 2 300", true,
       [](UE2FileViewer *f) { return UE2FileViewer_setDocumentZoom(f, 0x20000, -1, -1, 0x10004, 2, 300); }},
      {"112", true, [](UE2FileViewer *f) { return UE2FileViewer_requestDocumentZoom(f); }},
      {"147 -1 -1", true, [](UE2FileViewer *f) { return UE2FileViewer_setZoomCentre(f, -1, -1); }},
      {"113 7 8", true, [](UE2FileViewer *f) { return UE2FileViewer_setDocumentPosition(f, 7, 8); }},
      {"115", true, [](UE2FileViewer *f) { return UE2FileViewer_requestDocumentPosition(f); }},
      {"114", true, [](UE2FileViewer *f) { return UE2FileViewer_getCurrentPagePosition(f, &o1, &o2, &o3, &o4); }},
      {"122 3 65536", true, [](UE2FileViewer *f) { return UE2FileViewer_panDocumentPosition(f, 3, 0x10000); }},
      {"123 -4 9 65536", true, [](UE2FileViewer *f) { return UE2FileViewer_panDocumentBy(f, -4, 9, 0x10000); }},
      {"124 97", true, [](UE2FileViewer *f) { return UE2FileViewer_panToAnchor(f, "a"); }},
      {"116 3", true, [](UE2FileViewer *f) { return UE2FileViewer_setFlowMode(f, 3); }},
      {"117", true, [](UE2FileViewer *f) { return UE2FileViewer_requestFlowMode(f); }},
      {"121 12", true, [](UE2FileViewer *f) { return UE2FileViewer_setFlowModeTextSize(f, 12); }},
      {"118 2 1", true, [](UE2FileViewer *f) { return UE2FileViewer_getPageDimensions(f, 2, 1, &o1, &o2); }},
      {"176 1 2 3 4", true, [](UE2FileViewer *f) { return UE2FileViewer_setReservedRectangle(f, 1, 2, 3, 4); }},
      {"175 1 2 3 4", true, [](UE2FileViewer *f) { return UE2FileViewer_setFocusableRectangle(f, 1, 2, 3, 4); }},
      {"177 1", true, [](UE2FileViewer *f) { return UE2FileViewer_enforceFocusableRectangle(f, 1); }},
      {"143 65538", false, [](UE2FileViewer *f) { return UE2FileViewer_panToSelection(f, 0x10002); }},
      {"184", false, [](UE2FileViewer *f) { return UE2FileViewer_getActiveArea(f, &o1, &o2, &o3, &o4); }},
      {"146", false, [](UE2FileViewer *f) { return UE2FileViewer_getTouchCount(f, &o1); }},
      {"144 65539", true, [](UE2FileViewer *f) { return UE2FileViewer_setAutoGesture(f, 0x10003); }},
      {"145", false, [](UE2FileViewer *f) { return UE2FileViewer_getAutoGesture(f, &o1); }},
      {"129 1 2 3 4", true, [](UE2FileViewer *f) { return UE2FileViewer_setSelectionBounds(f, 1, 2, 3, 4); }},
      {"128 3 4", true, [](UE2FileViewer *f) { return UE2FileViewer_setSelectionDimensions(f, 3, 4); }},
      {"127 1 2", true, [](UE2FileViewer *f) { return UE2FileViewer_setSelectionPosition(f, 1, 2); }},
      {"130", true, [](UE2FileViewer *f) { return UE2FileViewer_cancelSelection(f); }},
      {"153", true, [](UE2FileViewer *f) { return UE2FileViewer_getSelectionText(f, nullptr); }},
      {"152 116", true, [](UE2FileViewer *f) { return UE2FileViewer_setSelectionText(f, "t"); }},
      {"151 102", true, [](UE2FileViewer *f) { return UE2FileViewer_getSelectionStyle(f, &styleText); }},
      {"150 102", true, [](UE2FileViewer *f) { return UE2FileViewer_setSelectionStyle(f, "f"); }},
      {"157", true, [](UE2FileViewer *f) { return UE2FileViewer_getSelectionCellFormat(f, nullptr); }},
      {"156 48", true, [](UE2FileViewer *f) { return UE2FileViewer_setSelectionCellFormat(f, "0"); }},
      {"149 5 6", true, [](UE2FileViewer *f) { return UE2FileViewer_setInsertionPoint(f, 5, 6); }},
      {"134 105", true, [](UE2FileViewer *f) { return UE2FileViewer_insertImage(f, "i"); }},
      {"181 117 102 7 8", true,
       [](UE2FileViewer *f) { return UE2FileViewer_insertAutoshapeAtPosition(f, "url", "f", 7, 8); }},
      {"164", true, [](UE2FileViewer *f) { return UE2FileViewer_tableMergeSelectedCells(f); }},
      {"165", true, [](UE2FileViewer *f) { return UE2FileViewer_tableUnmergeSelectedCells(f); }},
      {"163", true, [](UE2FileViewer *f) { return UE2FileViewer_tableGetColumnSize(f, &o1); }},
      {"162 11", true, [](UE2FileViewer *f) { return UE2FileViewer_tableSetColumnSize(f, 11); }},
      {"161", true, [](UE2FileViewer *f) { return UE2FileViewer_tableGetRowSize(f, &o1); }},
      {"160 12", true, [](UE2FileViewer *f) { return UE2FileViewer_tableSetRowSize(f, 12); }},
      {"159 65542", true, [](UE2FileViewer *f) { return UE2FileViewer_tableInsertRowColumn(f, 0x10006); }},
      {"", false, [](UE2FileViewer *f) { return UE2FileViewer_tableInsertRowColumn(f, 0x10007); }},
      {"158 65540", true, [](UE2FileViewer *f) { return UE2FileViewer_tableDeleteRowColumn(f, 0x10004); }},
      {"", false, [](UE2FileViewer *f) { return UE2FileViewer_tableDeleteRowColumn(f, 0x10005); }},
      {"136 119 0 8 24", true, [](UE2FileViewer *f) { return UE2FileViewer_searchStart(f, "w", 0, 8, 24); }},
      {"137 119 0 8 24 1 2 3", true,
       [](UE2FileViewer *f) { return UE2FileViewer_searchStartList(f, "w", 0, 8, 24, 1, 2, 3); }},
      {"126 5 1 2", false, [](UE2FileViewer *f) { return UE2FileViewer_setSelectionPoint(f, 5, 1, 2); }},
      {"125", false, [](UE2FileViewer *f) { return UE2FileViewer_requestSelectionRegion(f); }},
      {"148 1 2 3", false,
       [](UE2FileViewer *f) { return UE2FileViewer_getDocumentItemTypeAtPosition(f, 1, 2, 3, &kind); }},
      {"131 1 1", true, [clip](UE2FileViewer *f) { return UE2FileViewer_copyClip(f, clip, 1); }},
      {"132 1 116", true, [clip](UE2FileViewer *f) { return UE2FileViewer_setClipText(f, clip, "t"); }},
      {"133 1 2 3 4", true, [clip](UE2FileViewer *f) { return UE2FileViewer_pasteClip(f, clip, 2, 3, 4, &pasted); }},
      {"135 0", true, [](UE2FileViewer *f) { return UE2FileViewer_removeDraggedSelection(f, nullptr); }},
      {"138", false, [](UE2FileViewer *f) { return UE2FileViewer_searchForward(f); }},
      {"139", false, [](UE2FileViewer *f) { return UE2FileViewer_searchBackward(f); }},
      {"140 3", false, [](UE2FileViewer *f) { return UE2FileViewer_searchGotoPage(f, 3); }},
      {"142 4", false, [](UE2FileViewer *f) { return UE2FileViewer_searchSnapToResultId(f, 4); }},
      {"141", false, [](UE2FileViewer *f) { return UE2FileViewer_searchCancel(f); }},
  };
}

TEST_F(UE2FileViewerTest, EveryCallReachesItsSlotWithItsArguments) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  UE2FileViewerClip *clip = nullptr;
  run([&] { ASSERT_EQ(number(UE2FileViewerClip_create(app, nullptr, &clip)), 0); });
  // A row is run four times: as it is, with its slot failing, with a null handle, and with a
  // handle whose control interface is gone. Rows without a slot skip the second run.
  for (const Call &c : calls(clip)) {
    run([&] { EXPECT_EQ(number(c.call(f)), 0) << c.note; });
    EXPECT_EQ(take(), c.note.empty() ? Lines{} : Lines{c.note});
    // A failing slot: its error comes back wrapped, or is not reported.
    if (!c.note.empty()) {
      // "111 131072 -1" gives 111. This works as long as the slots in the table have three digits.
      failSlot = std::stoi(c.note.substr(0, 3));
      // For slots that return an error, 0x77 must come through. For the void ones and the plain
      // getters the call succeeds.
      run([&] { EXPECT_EQ(number(c.call(f)), c.wrapped ? 0x77 : 0) << c.note; });
      failSlot = -1;
      take();
    }
    // Invalid handles: refused before any slot.
    run([&] {
      // The rows with an out-of-range kind are refused here as well, although they succeed with a
      // good handle: the handle is checked before the kind.
      EXPECT_EQ(number(c.call(nullptr)), UE2Error_InvalidHandle) << c.note;
      IUnknownBaseClass *object = f->control.controlInterface;
      // The interface is taken away for one call and put back before the checks, so a failed
      // assertion cannot leave the viewer broken for the steps that follow.
      f->control.controlInterface = nullptr;
      UE2Error *e = c.call(f);
      f->control.controlInterface = object;
      ASSERT_NE(e, nullptr) << c.note;
      // The handle still exists, so unlike the null case the error can name the client it belongs
      // to.
      EXPECT_EQ(e->client, client) << c.note;
      EXPECT_EQ(number(e), UE2Error_InvalidHandle) << c.note;
    });
    EXPECT_EQ(take(), Lines{}) << c.note;
  }
  // The values the slots give.
  EXPECT_EQ(pasted, 99);
  // The refused calls above were given the same out variables. That the slot's values are still
  // here shows a refusal did not overwrite them.
  EXPECT_EQ(kind, 0x40000u);
  run([&] {
    EXPECT_EQ(number(UE2FileViewer_getTouchCount(f, &o1)), 0);
    EXPECT_EQ(o1, 2);
    EXPECT_EQ(number(UE2FileViewer_getActiveArea(f, &o1, &o2, &o3, &o4)), 0);
    EXPECT_EQ(std::vector<int32_t>({o1, o2, o3, o4}), std::vector<int32_t>({5, 6, 7, 8}));
    UE2FileViewerClip_destroy(clip);
    UE2FileViewer_destroy(f);
  });
}

// Separates two refusals: a missing out pointer is a bad argument on a good handle, while a null
// handle is an invalid one even if the outs are fine.
TEST_F(UE2FileViewerTest, MissingOutsAndInvalidHandlesLeaveTheOutsAlone) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  run([&] {
    EXPECT_EQ(number(UE2FileViewer_getTouchCount(f, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2FileViewer_getDocumentItemTypeAtPosition(f, 1, 2, 3, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2FileViewer_getSingleViewState(f, 1, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2FileViewer_getAutoGesture(f, nullptr)), UE2Error_BadArgument);
    int32_t mode = 0;
    EXPECT_EQ(number(UE2FileViewer_getAutoGesture(nullptr, &mode)), UE2Error_InvalidHandle);
    // The exception among the outs: a refused getAutoGesture still sets the mode, to 0x10001, so
    // the caller has a usable value despite the error.
    EXPECT_EQ(mode, 0x10001);
    int32_t a = 9, b = 9, c = 9, d = 9;
    EXPECT_EQ(number(UE2FileViewer_getActiveArea(nullptr, &a, &b, &c, &d)), UE2Error_InvalidHandle);
    // Four nines make 36, so one sum shows that none of the outs was changed.
    EXPECT_EQ(a + b + c + d, 36);
    UE2FileViewer_SingleViewState *s = (UE2FileViewer_SingleViewState *)1;
    EXPECT_EQ(number(UE2FileViewer_getSingleViewState(nullptr, 1, &s)), UE2Error_InvalidHandle);
    EXPECT_EQ(s, (UE2FileViewer_SingleViewState *)1); // no record made
    UE2FileViewer_destroy(f);
  });
  take();
}

// The record is handed out zeroed: a failing control leaves nothing to free
// but the record.
TEST_F(UE2FileViewerTest, SingleViewStatesPassTheirSevenWords) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  run([&] {
    // The slot fails, yet the caller receives a record. It must therefore be freed on the error
    // path too, name first and then the record, as done below.
    failSlot = 182;
    UE2FileViewer_SingleViewState *s = nullptr;
    EXPECT_EQ(number(UE2FileViewer_getSingleViewState(f, 1, &s)), 0x77);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, nullptr);
    for (int32_t v : s->values) EXPECT_EQ(v, 0);
    UE2Mem_free(s->name);
    UE2Mem_free(s);
    failSlot = -1;
    char name[] = "view";
    // The name and the six values go out in field order. With index 2 the line is "183 2 118 1 2 3
    // 4 5 6", where 118 is the "v" of "view".
    UE2FileViewer_SingleViewState state = {name, {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(number(UE2FileViewer_setSingleViewState(f, 2, &state)), 0);
    UE2FileViewer_destroy(f);
  });
  EXPECT_EQ(take(), (Lines{"182 1", "183 2 118 1 2 3 4 5 6"}));
}

// While a cache is open, setters store their value and getters answer from the store; closing it
// sends the lot to the control. The empty log in the middle and the full one at the end show the
// two halves.
TEST_F(UE2FileViewerTest, ThePropertyCacheKeepsTheAutoGestureAndAppliesEverything) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  run([&] {
    EXPECT_EQ(number(UE2Control_beginPropertyCache(&f->control)), 0);
    EXPECT_EQ(number(UE2FileViewer_setAutoGesture(f, 0x10003)), 0);
    int32_t mode = 0, x = 0, y = 0;
    EXPECT_EQ(number(UE2FileViewer_getAutoGesture(f, &mode)), 0);
    // The recording slot would have answered 0x10002, so 0x10003 proves that the getter read the
    // cache.
    EXPECT_EQ(mode, 0x10003);
    EXPECT_EQ(number(UE2FileViewer_setOrigin(f, 4, 5)), 0);
    EXPECT_EQ(number(UE2FileViewer_getOrigin(f, &x, &y)), 0);
    // Checks both numbers in one go: 4 * 10 + 5 = 45.
    EXPECT_EQ(x * 10 + y, 45);
    EXPECT_EQ(number(UE2FileViewer_setVisible(f, 0)), 0);
    int32_t visible = -1;
    EXPECT_EQ(number(UE2FileViewer_getVisible(f, &visible)), 0);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(number(UE2FileViewer_setAlpha(f, 200)), 0);
    EXPECT_EQ(number(UE2FileViewer_setAcceleratorKey(f, 33)), 0);
    EXPECT_EQ(number(UE2FileViewer_setDragSupport(f, 1)), 0);
    // A property number the viewer's cache does not know is an error, not a zero.
    EXPECT_EQ(number(UE2FileViewer_getProperty(f, 61, &x)), UE2Error_BadArgument);
  });
  // Nothing reached the control while the cache was open.
  EXPECT_EQ(take(), Lines{});
  run([&] {
    EXPECT_EQ(number(UE2Control_endPropertyCache(&f->control)), 0);
    // Closing when no cache is open succeeds and does nothing, so callers need not keep track.
    EXPECT_EQ(number(UE2FileViewer_endPropertyCache(f)), 0); // none open
    UE2FileViewer_destroy(f);
  });
  Lines got = take();
  // Guards front() and back() below, which must not be used on an empty list. The first line
  // reads: slot 95, dirty word 512 (1 << 9), alpha 200, origin 4 5, visible 0, enabled 0, flags 3.
  ASSERT_FALSE(got.empty());
  // The common values in one batch (property 9 dirty, origin and visible),
  // then the special values, then the auto-gesture mode.
  EXPECT_EQ(got.front(), "95 512 200 4 5 0 0 3");
  // The mode is sent after everything else; 65539 is the 0x10003 set above.
  EXPECT_EQ(got.back(), "144 65539");
  EXPECT_NE(std::find(got.begin(), got.end(), "setDragSupport 1"), got.end());
}

// Writes the first result word, the text or "null", the user data and the control id. The id is
// read from the handle, which shows that the application gets its own handle and not the control's
// interface.
void onSearch(uintptr_t, uintptr_t handle, uintptr_t a, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
              uintptr_t text, void *user) {
  note("search " + S((intptr_t)a) + " " + (text ? (const char *)text : "null") + " user=" + S((intptr_t)user) +
       " id=" + S(((UE2Control *)handle)->controlId));
}
void onZoom(uintptr_t, uintptr_t, uintptr_t zoom, uintptr_t, uintptr_t, uintptr_t phase, void *) {
  note("zoom " + S((intptr_t)zoom) + " " + S((intptr_t)phase));
}
// The rectangle comes as a pointer to four numbers. The first and the last are noted, enough to
// show that the whole array arrived.
void onPan(uintptr_t, uintptr_t, uintptr_t rect, uintptr_t phase, void *) {
  const int32_t *r = (const int32_t *)rect;
  note("pan " + S(r[0]) + " " + S(r[3]) + " " + S((intptr_t)phase));
}
void onError(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t error, void *) {
  note("error " + S((intptr_t)kind) + " " + (error ? "object" : "none"));
}
void onInfo(uintptr_t, uintptr_t, uintptr_t a, uintptr_t b, uintptr_t c, void *) {
  note(std::string("info ") + (const char *)a + " " + (const char *)b + " " + (const char *)c);
}

TEST_F(UE2FileViewerTest, DocumentEventsReachTheirHandlers) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  run([&] {
    EXPECT_EQ(number(UE2FileViewer_setOnSearchHandler(f, onSearch, (void *)7)), 0);
    // The event object appears with the first registration. The later ones add to the same object,
    // which the pointer comparison below confirms.
    IControlEventClass *ev = f->control.eventObject;
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->base.interfaceId, 0x1050011u);
    // The table's length is part of the interface the control calls through, so a method added or
    // dropped in between would shift the rest.
    EXPECT_EQ(ev->base.methodCount, 38);
    EXPECT_EQ(number(UE2FileViewer_setOnZoomHandler(f, onZoom, nullptr)), 0);
    EXPECT_EQ(number(UE2FileViewer_setOnPanHandler(f, onPan, nullptr)), 0);
    EXPECT_EQ(number(UE2FileViewer_setOnErrorHandler(f, onError, nullptr)), 0);
    EXPECT_EQ(f->control.eventObject, ev); // one object for every event
    // Clearing a handler that was not set still deregisters its bits, here 6144 (0x1800).
    EXPECT_EQ(number(UE2FileViewer_setOnFocusHandler(f, nullptr, nullptr)), 0);
  });
  // One bit per event, in the order of the calls above: search 32768, zoom 32, pan 256, error 16.
  EXPECT_EQ(take(), (Lines{"register 0 32768", "register 0 32", "register 0 256", "register 0 16",
                           "deregister 6144 0"}));
  const IControlFileViewerEvent_Methods *m =
      (const IControlFileViewerEvent_Methods *)f->control.eventObject->base.methodTable;
  IFvClient *c = &f->control.eventObject->base;
  run([&] {
    char word[] = "needle";
    // The event methods are called directly, as the control would call them, and with the
    // component lock held throughout.
    Comp_lock(ctx);
    m->onSearch(c, 1, 2, 3, 4, 5, 6, (intptr_t)word);
    word[0] = 'X'; // the handler sees its own copy
    // The phase 0x10009 is outside the known range and reaches the handler as 65539 (0x10003). The
    // pan phase 0x10005 below is known and arrives unchanged as 65541.
    m->onZoom(c, 0x20000, 1, 2, 0x10009);
    // This array ends with the lambda, and the handlers' lines are collected after drain(), so the
    // event has to carry its own copy of the four numbers.
    int32_t rect[4] = {1, 2, 3, 4};
    m->onPan(c, rect, 0x10005);
    // Kind 9 is not a known one either and is reported as 65539. The error object itself is passed
    // along.
    m->onError(c, 9, IError_createError(ctx, 1));
    m->onDocumentLoaded(c, 0); // no handler: nothing
    Comp_unlock(ctx);
  });
  drain();
  EXPECT_EQ(take(), (Lines{"search 1 needle user=7 id=6", "zoom 131072 65539", "pan 1 4 65541", "error 65539 object"}));
  // Cleared: the bit is deregistered and the others stay.
  run([&] {
    EXPECT_EQ(number(UE2FileViewer_setOnSearchHandler(f, nullptr, nullptr)), 0);
    Comp_lock(ctx);
    m->onSearch(c, 1, 2, 3, 4, 5, 6, 0);
    // Shows that clearing the search handler leaves the zoom registration working on the same
    // event object.
    m->onZoom(c, 5, 1, 2, 0x10003);
    Comp_unlock(ctx);
  });
  drain();
  EXPECT_EQ(take(), (Lines{"deregister 0 32768", "zoom 5 65539"}));
  // After the last destroy nothing reaches the application.
  run([&] {
    // The extra reference makes the first destroy drop the count from 2 to 1, so the handle is
    // still there to be read.
    UE2Control_addRef(&f->control);
    UE2FileViewer_destroy(f);
    EXPECT_EQ(f->control.refCount, 1);
    IControlEventClass *ev = f->control.eventObject;
    // The event object is held over the last destroy, as a control might hold it. Without this
    // reference the call to onZoom below would use a freed object.
    IUnknown_addRef(&ev->base);
    UE2FileViewer_destroy(f);
    Comp_lock(ctx);
    m->onZoom(&ev->base, 5, 1, 2, 0x10003);
    IUnknown_release(&ev->base);
    Comp_unlock(ctx);
  });
  drain();
  // Destroying the viewer may note lines of its own, so the loop looks for a zoom line and lets
  // the rest pass.
  for (const std::string &line : take()) EXPECT_EQ(line.find("zoom"), std::string::npos) << line;
}

void onMouse(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t pointer, void *) {
  note("mouse " + S((intptr_t)kind) + " " + S(((const ControlEvent_Pointer *)pointer)->words[6]));
}
// Compares the dragged handle with the user data, which the test sets to the candidate. A new
// handle made for the same control would show as another one.
void onDragOver(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t dragged, void *other) {
  note("drag over " + S((intptr_t)kind) + (dragged == (uintptr_t)other ? " the candidate" : " another handle"));
}

// The document control's input reaches the application only while the
// client and its application run, and a drag over it only from one of its
// drag-over candidates, as that candidate's own handle.
TEST_F(UE2FileViewerTest, InputIsDroppedWhileClosingAndDragsOnlyFromCandidates) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  // Two ordinary controls. The candidate gets registered for drags over the viewer; the stranger
  // does not.
  UE2Control *candidate = make(), *stranger = make();
  ASSERT_TRUE(candidate && stranger);
  run([&] {
    EXPECT_EQ(number(UE2FileViewer_setOnMouseHandler(f, onMouse, nullptr, 0xFF)), 0);
    EXPECT_EQ(number(UE2FileViewer_setOnDragOverHandler(f, onDragOver, candidate, 7)), 0);
    EXPECT_EQ(number(UE2FileViewer_addDragOverCandidate(f, candidate)), 0);
  });
  take();
  IControlEventClass *ev = f->control.eventObject;
  ASSERT_NE(ev, nullptr);
  // The common entries of the event table carry no exact type, so they are cast to the signatures
  // given here. Entry 1 is the mouse event and entry 7 the drag over; types or indexes that do not
  // match would call with the wrong arguments.
  typedef uintptr_t (*MouseFn)(IControlEventClass *, int32_t, const ControlEvent_Pointer *);
  typedef uintptr_t (*DragOverFn)(IControlEventClass *, int32_t, IUnknownBaseClass *);
  const IControlFileViewerEvent_Methods *m = (const IControlFileViewerEvent_Methods *)ev->base.methodTable;
  MouseFn mouse = (MouseFn)m->common[1];
  DragOverFn dragOver = (DragOverFn)m->common[7];
  ControlEvent_Pointer p = {{1, 2, 3, 4, 5, 6, 7}};
  // Sends one mouse event and two drags, waits for delivery and returns what the handlers noted.
  // Using the same input in all three states makes the difference in the log come from the state
  // alone.
  auto fire = [&] {
    run([&] {
      Comp_lock(ctx);
      mouse(ev, 8, &p);
      dragOver(ev, 2, candidate->controlInterface);
      dragOver(ev, 2, stranger->controlInterface);
      Comp_unlock(ctx);
    });
    drain();
    return take();
  };
  // The 7 is the seventh word of the pointer record, its id. The stranger's drag leaves no trace.
  EXPECT_EQ(fire(), (Lines{"mouse 8 7", "drag over 2 the candidate"}));
  // The client shutting down: nothing.
  client->closing = 1;
  EXPECT_EQ(fire(), Lines{});
  // Reset before the next step, so the silence after the stop is due to the application and not to
  // the client.
  client->closing = 0;
  // The application stopped: nothing.
  run([&] { EXPECT_EQ(number(UE2Application_stop(app)), 0); });
  // Drops whatever stopping the application noted, so the empty log expected next belongs to the
  // events.
  take();
  EXPECT_EQ(fire(), Lines{});
  run([&] {
    // The application is started again before the controls are destroyed, so they are taken down
    // in its normal state.
    EXPECT_EQ(number(UE2Application_start(app, 0)), 0);
    UE2Control_destroy(candidate);
    UE2Control_destroy(stranger);
    UE2FileViewer_destroy(f);
  });
}

TEST_F(UE2FileViewerTest, DocumentInformationComesFirstThirdSecond) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  run([&] { EXPECT_EQ(number(UE2FileViewer_setOnDocumentInfoHandler(f, onInfo, nullptr)), 0); });
  take();
  const IControlFileViewerEvent_Methods *m =
      (const IControlFileViewerEvent_Methods *)f->control.eventObject->base.methodTable;
  run([&] {
    Comp_lock(ctx);
    // The control sends its three strings as integer-sized words. The handler's second argument is
    // the control's third, and the other way round; code that reads them in the control's order
    // would mix up two of the fields.
    m->onDocumentInfo(&f->control.eventObject->base, (intptr_t) "first", (intptr_t) "second", (intptr_t) "third");
    Comp_unlock(ctx);
  });
  drain();
  EXPECT_EQ(take(), (Lines{"info first third second"}));
  run([&] { UE2FileViewer_destroy(f); });
}

// The document view over the recording file viewer: the focusable
// rectangle keeps 20 pixels for the page number unless the pages scroll
// continuously, and only pages that exist have bounds.
TEST_F(UE2FileViewerTest, DocumentViewRectangleAndPageBounds) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  // A zeroed view with just the fields these functions use; no real grid or window is behind it.
  DocumentView view = {};
  view.fileViewer = f;
  view.application = app;
  run([&] {
    EXPECT_EQ(number(DocumentView_setFocusableRectangle(&view, 0, 100, 600, 900)), 0);
    // 100 + 20 = 120: the strip for the page number is taken from the top edge.
    EXPECT_EQ(view.focusY0, 120);
    EXPECT_EQ(number(DocumentView_setContinuousScrolling(&view, 1)), 0);
    EXPECT_EQ(number(DocumentView_setFocusableRectangle(&view, 0, 100, 600, 900)), 0);
    EXPECT_EQ(view.focusY0, 100);
    // The bottom edge stays where it was asked for, at 900.
    EXPECT_EQ(view.focusY1, 900);
    // Without a grid there are no bounds and no error.
    int32_t x0 = 7, y0 = 7, x1 = 7, y1 = 7;
    EXPECT_EQ(number(DocumentView_getBoundsOfPage(&view, 1, &x0, &y0, &x1, &y1)), 0);
    // The outs keep their 7, so a caller must set them beforehand if it wants to tell that no
    // bounds were given.
    EXPECT_EQ(x0, 7);
    // With one: page 0 and pages past the count do not exist; a page
    // without its cell yet has no place.
    view.pageGrid = (void *)&view;
    view.pageCount = 3;
    // Pages count from 1. With a count of 3, both 0 and 4 lie just outside, while 3 is accepted
    // below.
    for (int page : {0, 4}) {
      UE2Error *e = DocumentView_getBoundsOfPage(&view, page, &x0, &y0, &x1, &y1);
      ASSERT_NE(e, nullptr) << page;
      char *text = nullptr;
      UE2Error_getError(e, &text);
      EXPECT_STREQ(text, "Page does not exist");
      UE2Mem_free(text);
      UE2Error_destroy(e);
    }
    EXPECT_EQ(number(DocumentView_getBoundsOfPage(&view, 3, &x0, &y0, &x1, &y1)), 0);
    // The lowest 32-bit number marks a page that exists but has not been placed. It comes with
    // success, so callers have to test for it before they calculate with the bounds.
    EXPECT_EQ(x0, (int32_t)0x80000000u);
    EXPECT_EQ(y1, (int32_t)0x80000000u);
    view.pageGrid = nullptr;
    UE2FileViewer_destroy(f);
  });
}

// A shape dropped where no page is (between pages, or past the last) is
// pasted where it fell; only a page under the point moves it inside.
TEST_F(UE2FileViewerTest, AScrapDroppedOffThePagesIsStillPasted) {
  UE2FileViewer *f = viewer();
  ASSERT_NE(f, nullptr);
  DocumentView view = {};
  view.fileViewer = f;
  view.application = app;
  view.pageGrid = (void *)&view; // pages, but none of them under the point
  view.pageCount = 2;
  UE2FileViewerApp fv = {};
  fv.blades.fileViewer = f;
  fv.documentView = &view;
  // Tells the scrap that the selection is a shape, the kind of content this rule concerns.
  fv.selectionCapabilities = SelectionCap_Shape;
  fv.documentAreaHeight = 1000;
  LiveScrap *scrap = (LiveScrap *)UE2Mem_calloc(1, sizeof *scrap);
  ASSERT_NE(scrap, nullptr);
  scrap->app = &fv;
  fv.liveScrap = scrap;
  run([&] { ASSERT_EQ(number(UE2FileViewerClip_create(app, nullptr, &scrap->clip)), 0); });
  take();
  ControlEvent_Pointer p = {{10, 20, 0, 0, 0, 0, 0}};
  // Ends a drag at 10, 20. The handler gets the scrap as its user data and finds the viewer
  // through scrap->app.
  run([&] { LiveScrap_onMouse(0, 0, LiveScrap_DragEnd, (uintptr_t)&p, scrap); });
  // Slot 133 with a clip, mode 1 and the point as dropped. The unchanged 10 and 20 show that no
  // page moved it.
  EXPECT_EQ(take(), Lines{"133 1 1 10 20"});
  run([&] {
    UE2FileViewerClip *clip = nullptr;
    // Moves the clip out of the scrap, so from here on the test owns it and destroys it. This
    // comes before the scrap's own destruction, which then has no clip left to deal with.
    LiveScrap_transferClip(scrap, &clip);
    UE2FileViewerClip_destroy(clip);
    LiveScrap_destroyControl(scrap, 0, 1);
    UE2FileViewer_destroy(f);
  });
}

TEST_F(UE2FileViewerTest, HandlesFromControlsAndInterfaces) {
  UE2FileViewer *f = viewer();
  UE2Control *button = make();
  ASSERT_TRUE(f && button);
  run([&] {
    // A control that is no file viewer gives null. A viewer gives the same handle back with one
    // more reference, which the destroy below returns.
    EXPECT_EQ(UE2FileViewer_fromControl(button, 1), nullptr);
    EXPECT_EQ(UE2FileViewer_fromControl(&f->control, 1), f);
    EXPECT_EQ(f->control.refCount, 2);
    UE2FileViewer_destroy(f);
    // Makes a handle from the bare interface. It takes over the viewer's destroy function and
    // control id, and equality holds between the two because they refer to one control.
    UE2Control *other = UE2Control_fromInterface(app, f->control.controlInterface);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->destroyFunction, f->control.destroyFunction);
    EXPECT_EQ(other->controlId, 6);
    EXPECT_TRUE(UE2Control_equals(other, &f->control));
    UE2Control_destroy(other);
    UE2Control_destroy(button);
    UE2FileViewer_destroy(f);
    // Without the application's table no event object can be made.
    FileViewer_removeUe2Hooks(ctx);
    UE2FileViewer *bare = nullptr;
    EXPECT_EQ(number(UE2FileViewer_create(app, "fv", 8, 0, 0, &bare)), 0);
    // Creating the viewer works without the hooks; the first handler is where it fails. No event
    // object is left behind, so the viewer can be destroyed as usual. TearDown removes the hooks a
    // second time, so that call has to bear repeating.
    EXPECT_EQ(number(UE2FileViewer_setOnZoomHandler(bare, onZoom, nullptr)), UE2Error_NoMemory);
    EXPECT_EQ(bare->control.eventObject, nullptr);
    UE2FileViewer_destroy(bare);
  });
  take();
}

/* ---- search and the unsaved-edits copy over the recording file viewer ---- */

// The application record over the recording file viewer, found through the
// application as the callbacks find it; a system component holds the
// client's properties. No window: dialogs keep their record only.
class FileViewerRecordTest : public UE2FileViewerTest {
protected:
  // Ties the records together: view and fv point to the same viewer, and fv hangs on the
  // application as its user data. That last link is how callbacks given nothing but the
  // application find the record.
  void SetUp() override {
    UE2FileViewerTest::SetUp();
    f = viewer();
    ASSERT_NE(f, nullptr);
    run([&] {
      // Makes a property store if the context has none, and remembers it so that TearDown
      // finalises what this fixture created and leaves a store made elsewhere alone.
      ownStore = ctx->properties == nullptr;
      if (ownStore) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"fvrecordtest");
      ASSERT_EQ(SystemClass_create(ctx, &system), 0);
      Comp_lock(ctx);
      // The system component must be registered for the client's properties to be reachable. The
      // component lock is held for the registration and again for its removal.
      ASSERT_EQ(ComponentManager_registerComponent(components, &system->base), nullptr);
      Comp_unlock(ctx);
      view.fileViewer = f;
      view.application = app;
      fv.application = app;
      fv.client = client;
      fv.engineContext = ctx;
      fv.blades.fileViewer = f;
      fv.documentView = &view;
      Search_initialise(&fv);
      UE2Application_setUserData(app, &fv);
    });
  }
  void TearDown() override {
    run([&] {
      // Open dialogs go first, while the application and fv still exist. The slots are passed by
      // address because a test may have opened none, one or several.
      UE2FileViewerDialog **slots[] = {&fv.questionDialog, &fv.warningDialog, &fv.messageDialog};
      for (UE2FileViewerDialog **slot : slots) UE2FileViewerDialog_close(app, slot);
      Search_finalise(&fv);
      // These strings come from Pal_Mem, as text() allocates them, and must go back there and not
      // to UE2Mem.
      Pal_Mem_free(fv.documentPath);
      Pal_Mem_free(fv.restoreSourceUrl);
      Pal_Mem_free(fv.restoreTemporaryUrl);
      // The viewer goes before the system component is unregistered and before the property store
      // is finalised, the reverse of the order in SetUp.
      UE2FileViewer_destroy(f);
      Comp_lock(ctx);
      ComponentManager_unregisterComponent(components, &system->base);
      Comp_unlock(ctx);
      IUnknown_release(system);
      if (ownStore) {
        Pal_Properties_finalise(ctx, ctx->properties);
        ctx->properties = nullptr;
      }
    });
    UE2FileViewerTest::TearDown();
  }
  // The reports of the control's search handler (type, reason, direction).
  void report(int32_t type, int32_t reason, int32_t direction) {
    // Calls the search callback as the control would, with the application as its first argument
    // and null user data.
    run([&] { searchCallback((uintptr_t)app, 0, type, reason, direction, 1, 0, 0, 0, nullptr); });
  }
  void press(int optionId) {
    run([&] { searchBladeCallback(nullptr, optionId, &fv); });
  }
  // A string property of the client ("" when absent).
  std::string property(const char *key) {
    std::string value;
    run([&] {
      char *text = nullptr;
      EXPECT_EQ(UE2System_getStringProperty(client, key, "", &text), nullptr);
      value = text != nullptr ? text : "";
      UE2Mem_free(text);
    });
    return value;
  }
  void setProperty(const char *key, const char *value) {
    run([&] { EXPECT_EQ(UE2System_setStringProperty(client, key, value, 0), nullptr); });
  }
  // Makes a heap copy for code that takes over or frees its strings. A literal could not be given
  // to such a field or callback.
  static char *text(const char *s) {
    char *t = (char *)Pal_Mem_malloc(strlen(s) + 1);
    strcpy(t, s);
    return t;
  }
  // The file viewer's slots called since the last look (the busy
  // indicator's and the dialogs' own controls left out).
  Lines calls() {
    // Slot lines begin with their number, others with a word such as "register", so a look at the
    // first character sorts them. Calling this also empties the log, which tests use to drop
    // earlier lines.
    Lines out;
    for (const std::string &line : take())
      if (!line.empty() && line[0] >= '0' && line[0] <= '9') out.push_back(line);
    return out;
  }
  UE2FileViewer *f = nullptr;
  bool ownStore = false;
  ISystemClass *system = nullptr;
  DocumentView view = {};
  UE2FileViewerApp fv = {};
};

TEST_F(FileViewerRecordTest, SearchStepsOneAtATimeAndAsksBeforeGoingOnAfterTheLastMatch) {
  // Acts as if the search dialog had been confirmed. The string's ownership goes with the call;
  // the test does not free it.
  run([&] { searchDialogCompleteCb(text("word"), &fv); });
  // The selection goes, the search starts forward from the text entered.
  EXPECT_EQ(calls(), (Lines{"130", "136 119 0 8 24", "138"}));
  EXPECT_STREQ(fv.searchString, "word");
  EXPECT_EQ(fv.searchRunning, 1);
  report(Search_Match, 0x10000, Search_Forward);
  EXPECT_EQ(fv.searchFound, 1);
  // A match ends the step and not the search: searchRunning drops to 0 so that the next key press
  // is accepted, and searchFound remembers that there was something to find.
  EXPECT_EQ(fv.searchRunning, 0);
  EXPECT_EQ(fv.followSelection, 1);
  // Next pressed twice before the step reports: one step.
  press(Search_Next);
  // The first press set the search running, so this one is ignored until a report comes in.
  // Without that rule quick presses would pile up steps in the control.
  press(Search_Next);
  EXPECT_EQ(calls(), (Lines{"138"}));
  report(Search_Match, 0x10000, Search_Forward);
  press(Search_Previous);
  EXPECT_EQ(calls(), (Lines{"139"}));
  // A progress report does not end the step, so Next stays without effect and no slot is called.
  report(Search_Progress, 0, Search_Backward);
  press(Search_Next);
  EXPECT_EQ(calls(), Lines{});
  // No further match after earlier ones: the question, not the message.
  report(Search_End, 0, Search_Backward);
  ASSERT_NE(fv.questionDialog, nullptr);
  EXPECT_EQ(fv.questionDialog->stringId, 53);
  EXPECT_EQ(fv.warningDialog, nullptr);
  EXPECT_EQ(fv.followSelection, 0);
  // Yes goes on in the direction the search went.
  run([&] { UE2FileViewerDialog_answer(fv.questionDialog, 1); });
  EXPECT_EQ(calls(), (Lines{"139"}));
  EXPECT_EQ(fv.searchRunning, 1);
  report(Search_End, 0, Search_Backward);
  // No ends the search.
  run([&] { UE2FileViewerDialog_answer(fv.questionDialog, 2); });
  EXPECT_EQ(calls(), (Lines{"141"}));
  EXPECT_EQ(fv.searchRunning, 0);
}

TEST_F(FileViewerRecordTest, ASearchWithoutMatchesSaysSoAndFailuresNameTheirReason) {
  run([&] { searchDialogCompleteCb(text("absent"), &fv); });
  // Empties the log of the lines that starting the search noted.
  calls();
  report(Search_End, 0, Search_Forward);
  // Nothing was found before the end, so asking whether to go on would make no sense; the user
  // gets message 46.
  EXPECT_EQ(fv.questionDialog, nullptr);
  ASSERT_NE(fv.warningDialog, nullptr);
  EXPECT_EQ(fv.warningDialog->stringId, 46);
  EXPECT_EQ(fv.searchRunning, 0);

  // Pairs a failure reason with the message it shows. 0x10004 ends the search without a word, and
  // reasons outside the known ones, here 0x10007 and 0, fall back to the general message 47.
  const struct {
    int32_t reason;
    int message; // 0: none
  } failures[] = {{0x10001, 48}, {0x10002, 49}, {0x10003, 50}, {0x10004, 0},
                  {0x10005, 51}, {0x10006, 52}, {0x10007, 47}, {0, 47}};
  for (const auto &c : failures) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(Search_failureString(c.reason), c.message);
    // Set by hand because the previous round ended the search; a report for a search that is not
    // running would test something else.
    fv.searchRunning = 1;
    report(Search_Failed, c.reason, Search_Forward);
    // Every failure ends the control's search, with or without a message.
    EXPECT_EQ(calls(), (Lines{"141"}));
    EXPECT_EQ(fv.searchRunning, 0);
    // The round before left a dialog with message 50 open, so a null here shows that a silent
    // failure also closes the earlier warning.
    if (c.message == 0) EXPECT_EQ(fv.warningDialog, nullptr);
    else {
      ASSERT_NE(fv.warningDialog, nullptr);
      EXPECT_EQ(fv.warningDialog->stringId, c.message);
    }
  }
  // A text that cannot be searched keeps the previous one.
  failSlot = 136;
  // Slot 136 refuses the new search, so the old word stays in the record and the search does not
  // count as running.
  run([&] { searchDialogCompleteCb(text("other"), &fv); });
  EXPECT_STREQ(fv.searchString, "absent");
  EXPECT_EQ(fv.searchRunning, 0);
}

TEST_F(FileViewerRecordTest, ARestoreRecordNamesExactlyTheSettingsFoldersCopy) {
  // The copy must equal the settings folder, one slash and StartupRestore.tmp, character for
  // character. "/s" and "/s/" both lead to the same path. A detour such as "/s/../s" is refused
  // although it means the same place, because the text is compared and the path is not resolved.
  // An empty original or an empty folder is refused too.
  const struct {
    const char *settings, *original, *copy;
    int valid;
  } cases[] = {
      {"/s", "file://localhost/a.docx", "/s/StartupRestore.tmp", 1},
      {"/s/", "file://localhost/a.docx", "/s/StartupRestore.tmp", 1},
      {"/s", "file://localhost/a.docx", "/s/StartupRestore.tmp2", 0},
      {"/s", "file://localhost/a.docx", "/s/../s/StartupRestore.tmp", 0},
      {"/s", "file://localhost/a.docx", "/t/StartupRestore.tmp", 0},
      {"/s", "file://localhost/a.docx", "/s/StartupRestore.tm", 0},
      {"/s", "file://localhost/a.docx", "/home/user/letter.docx", 0},
      {"/s", "", "/s/StartupRestore.tmp", 0},
      {"/s", "file://localhost/a.docx", "", 0},
      {"", "file://localhost/a.docx", "/StartupRestore.tmp", 0},
      {nullptr, "file://localhost/a.docx", "StartupRestore.tmp", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UE2FileViewerApp_restoreRecordValid(c.settings, c.original, c.copy), c.valid)
        << (c.settings ? c.settings : "(null)") << " " << c.copy;
}

TEST_F(FileViewerRecordTest, EditsAreCopiedOnlyForAnEditedDocumentThatIsNotHelp) {
  // The folder for the copy is read from this property, so it must be set before the first call.
  setProperty("Quarel_settingsPath", "/settings");
  fv.helpDocumentPath = text("file://localhost/help.pdf");
  const struct {
    const char *path;
    int edited, copied;
  } cases[] = {{"file://localhost/a.docx", 0, 0}, {"file://localhost/help.pdf", 1, 0}, {"file://localhost/a.docx", 1, 1}};
  // Three rounds: unedited, edited but the help document, and edited. The last one alone may write
  // the copy and replace the record.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    // An earlier record stays unless a copy is written.
    setProperty(UE2FileViewerApp_OrigUrlKey, "earlier");
    setProperty(UE2FileViewerApp_TempUrlKey, "earlier.tmp");
    // Frees the path of the round before; null in the first round.
    Pal_Mem_free(fv.documentPath);
    fv.documentPath = text(c.path);
    fv.documentEdited = c.edited;
    run([&] {
      UE2Error *e = UE2FileViewerApp_keepUnsavedEdits(&fv);
      // Having nothing to copy is a success, not an error.
      EXPECT_EQ(e, nullptr);
      UE2Error_destroy(e);
    });
    if (!c.copied) {
      EXPECT_EQ(calls(), Lines{});
      // The earlier record survives, so a copy kept from before is not lost when this document has
      // nothing to save.
      EXPECT_EQ(property(UE2FileViewerApp_TempUrlKey), "earlier.tmp");
      continue;
    }
    // A plain save to the copy ('/' is 47).
    EXPECT_EQ(calls(), (Lines{"105 47"}));
    // The record pairs the document's own address with the copy's path. The start needs both: the
    // one to open, the other to name.
    EXPECT_EQ(property(UE2FileViewerApp_OrigUrlKey), c.path);
    EXPECT_EQ(property(UE2FileViewerApp_TempUrlKey), "/settings/StartupRestore.tmp");
  }
  // Written or not, the copy leaves the document edited.
  for (uintptr_t kind : {2u, 3u, 4u}) {
    // Cleared first, so that the 1 checked below is the callback's doing. The control is told as
    // well: slot 178 sets attribute 1 to 1.
    fv.documentEdited = 0;
    run([&] { restoreCopyEditResult((uintptr_t)app, 0, kind, &fv); });
    EXPECT_EQ(fv.documentEdited, 1) << kind;
    EXPECT_EQ(calls(), (Lines{"178 1 1"})) << kind;
  }
  // Without a settings folder nothing is written.
  setProperty("Quarel_settingsPath", "");
  setProperty(UE2FileViewerApp_TempUrlKey, "");
  run([&] {
    UE2Error *e = UE2FileViewerApp_keepUnsavedEdits(&fv);
    // Edits exist but cannot be kept, which is an error, unlike the rounds above. No save is tried
    // and no record is written.
    EXPECT_NE(e, nullptr);
    UE2Error_destroy(e);
  });
  EXPECT_EQ(calls(), Lines{});
  EXPECT_EQ(property(UE2FileViewerApp_TempUrlKey), "");
  // TearDown frees the other paths but not this one, so the test does it here.
  Pal_Mem_free(fv.helpDocumentPath);
  fv.helpDocumentPath = nullptr;
}

TEST_F(FileViewerRecordTest, TheStartReopensOnlyTheSettingsFoldersCopyUnderTheDocumentsName) {
  setProperty("Quarel_settingsPath", "/settings");
  // A record naming another file is dropped and nothing opens.
  setProperty(UE2FileViewerApp_OrigUrlKey, "file://localhost/a.docx");
  setProperty(UE2FileViewerApp_TempUrlKey, "/home/user/other.docx");
  // Runs the check made at the start. The record names a file outside the settings folder, so it
  // is dropped.
  run([&] { UE2FileViewerApp_checkRestore(&fv); });
  // rfind with position 0 asks whether the line starts with "103 ", the open call. Other slots may
  // be called here without harm to the rule.
  for (const std::string &line : calls()) EXPECT_NE(line.rfind("103 ", 0), 0u) << line;
  // The two properties are cleared as well, so the same bad record is not met again at the next
  // start.
  EXPECT_EQ(property(UE2FileViewerApp_OrigUrlKey), "");
  EXPECT_EQ(property(UE2FileViewerApp_TempUrlKey), "");
  EXPECT_EQ(fv.restoringEdits, 0);

  // The settings folder's copy opens in place of the document ('/' is 47).
  setProperty(UE2FileViewerApp_OrigUrlKey, "file://localhost/a.docx");
  setProperty(UE2FileViewerApp_TempUrlKey, "/settings/StartupRestore.tmp");
  run([&] { UE2FileViewerApp_checkRestore(&fv); });
  Lines opened;
  for (const std::string &line : calls())
    if (line.rfind("103 ", 0) == 0) opened.push_back(line);
  EXPECT_EQ(opened, (Lines{"103 47"}));
  // Marks that the next load belongs to a restore. The two calls below depend on it, in this
  // order: first the name while loading, then the edited state once loaded.
  EXPECT_EQ(fv.restoringEdits, 1);
  // The load reports the copy; the chrome takes the document's own name.
  char *loading = text("file://localhost/settings/StartupRestore.tmp");
  // The string is replaced through its address: the copy's name goes in, the document's comes out.
  // The caller owns what comes back and frees it.
  run([&] { UE2FileViewerApp_restoreLoading(&fv, &loading); });
  EXPECT_STREQ(loading, "file://localhost/a.docx");
  Pal_Mem_free(loading);
  // Once loaded it is edited and the record is gone.
  run([&] { UE2FileViewerApp_restoreLoaded(&fv); });
  // The reopened text differs from the document on disk, so it is marked as edited, in the control
  // and in the record. Without that, closing it would lose the edits unasked.
  EXPECT_EQ(calls(), (Lines{"178 1 1"}));
  EXPECT_EQ(fv.documentEdited, 1);
  EXPECT_EQ(fv.restoringEdits, 0);
  EXPECT_EQ(fv.restoreSourceUrl, nullptr);
  EXPECT_EQ(property(UE2FileViewerApp_TempUrlKey), "");
}

TEST_F(FileViewerRecordTest, ClearingAViewRestoreRecordKeepsItsScreenMode) {
  UE2FileViewerApp_RestoreRecord record = {};
  record.path = text("file://localhost/a.docx");
  record.reopened = 1;
  record.screenMode = 3;
  // The path is Pal_Mem memory, while the view state and its name are two blocks from UE2Mem.
  // Clearing has to give each back to its own allocator, the name before the record that points to
  // it.
  record.viewState = (UE2FileViewer_SingleViewState *)UE2Mem_calloc(1, sizeof *record.viewState);
  record.viewState->name = (char *)UE2Mem_calloc(1, 4);
  run([&] { clearRestoreFile(&fv, &record); });
  EXPECT_EQ(record.path, nullptr);
  EXPECT_EQ(record.viewState, nullptr);
  EXPECT_EQ(record.reopened, 0);
  // The path, the view state and the reopened flag belong to the cleared document; the screen mode
  // is a setting that outlives it.
  EXPECT_EQ(record.screenMode, 3);
  // Both functions accept null and do nothing.
  freeSingleViewStateData(nullptr);
  clearRestoreFile(&fv, nullptr);
}

} // namespace

// The news feed's address follows the configured endpoint (a trailing "/"
// dropped), and an address that does not fit is refused, not cut.
TEST_F(FileViewerRecordTest, TheNewsAddressFollowsTheConfiguredEndpoint) {
  auto configure = [&](const char *value) {
    // Widens the text one character at a time, which is right for plain ASCII such as the
    // addresses used here.
    std::u16string wide(value, value + strlen(value));
    run([&] {
      Pal_Properties_setString(ctx, ctx->properties, UE2FileViewerApp_NewsfeedEndpointKey,
                               (const uint16_t *)wide.c_str(), 0);
    });
  };
  // The layout size picks the device class at the end of the address: 600 gives "Tablet".
  fv.blades.layoutSize = 600;
  char buffer[1024];
  std::string url;
  UE2Error *e = nullptr;
  configure("http://127.0.0.1:8123/news/");
  run([&] { e = UE2FileViewerApp_getNewsfeedUrl(&fv, buffer, sizeof buffer); });
  ASSERT_EQ(e, nullptr);
  url = buffer;
  EXPECT_EQ(url.rfind("http://127.0.0.1:8123/news/", 0), 0u) << url;
  EXPECT_EQ(url.find("/news//"), std::string::npos) << url;
  // "/TabletOS/Tablet" has 16 characters, so this compares the end of the address.
  EXPECT_EQ(url.substr(url.size() - 16), "/TabletOS/Tablet") << url;
  // Four parts after the endpoint: locale, version, platform, device class.
  int parts = 0;
  // Starts at the slash just after the endpoint, so that slash counts and the ones inside the
  // endpoint do not. Four slashes mean four parts.
  for (size_t i = strlen("http://127.0.0.1:8123/news"); i < url.size(); i++) parts += url[i] == '/';
  EXPECT_EQ(parts, 4) << url;

  // Too short: the endpoint without its slash takes 26 characters and the last two parts 16, which
  // is 42 before the locale and version are added.
  char small[40];
  run([&] { e = UE2FileViewerApp_getNewsfeedUrl(&fv, small, sizeof small); });
  EXPECT_NE(e, nullptr);
  UE2Error_destroy(e);
  // The buffer is left as an empty string, so a caller that ignores the error does not request a
  // cut address.
  EXPECT_STREQ(small, "");

  // Empty, the documentation host's feed folder serves.
  configure("");
  // The configured value is read anew at this call, so the change from a set endpoint to an empty
  // one takes effect at once.
  run([&] { e = UE2FileViewerApp_getNewsfeedUrl(&fv, buffer, sizeof buffer); });
  ASSERT_EQ(e, nullptr);
  EXPECT_EQ(std::string(buffer).rfind(std::string("http://") + UE2FileViewerApp_documentationHost + "/docs/feed/", 0),
            0u)
      << buffer;
}
