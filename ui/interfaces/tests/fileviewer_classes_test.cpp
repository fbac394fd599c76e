// The file-viewer, page and clip interface classes made through the
// control manager: the result forms of the file viewer's own slots, its
// calls reaching the recording simple library, the delivery of its
// document events to a recording client, the page control's remembered
// page, and clips.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/editing/edr_snippet.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/controls/tests/fileviewer_fixture.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/interfaces/elements.h"
#include "ui/interfaces/tests/ctrl_fixture.h"
#include "ui/interfaces/tests/manager_fixture.h"

namespace {

// A short name for the base type through which these tests handle viewers, pages and labels alike.
typedef IControlBaseClass B;

// Both casts are unchecked. Use F on file viewers and P on page controls, as the slots beyond the
// common ones differ between the two tables.
const IControlFileViewer_Methods *F(B *o) { return (const IControlFileViewer_Methods *)o->base.methodTable; }
const IControlPage_Methods *P(B *o) { return (const IControlPage_Methods *)o->base.methodTable; }

// Joins the values with commas; the empty check keeps a comma from the front. {1, 2} becomes "1,2"
// and an empty list becomes "".
std::string words(std::initializer_list<intptr_t> v) {
  std::string s;
  for (intptr_t x : v) s += (s.empty() ? "" : ",") + std::to_string((long long)x);
  return s;
}

// A client event object that writes each document event as "slot values".
struct FvClient {
  // base must come first, since of() and the delivery code reach this object through a pointer to
  // it. methodTable points at the table inside the same object, so a client must not be copied or
  // moved after init.
  IUnknownBaseClass base;
  IControlFileViewerEvent_Methods table;
  std::vector<std::string> lines;
  static FvClient *of(IFvClient *c) { return (FvClient *)c; }
  // The space after the slot number is written even when there are no values, which is why an
  // event without data is expected as "14 " with a trailing space.
  static void put(IFvClient *c, int slot, std::initializer_list<intptr_t> v) {
    of(c)->lines.push_back(std::to_string(slot) + " " + words(v));
  }
  void init(Kelda_Context *ctx) {
    base.methodTable = &table.unknown;
    base.methodCount = IControlFileViewerEvent_SlotCount;
    // The one reference stands for the fixture, which holds the client as a plain member.
    base.refCount = 1;
    base.interfaceId = IControlFileViewerEventClass_ID;
    base.context = ctx;
    EXPECT_EQ(Pal_Thread_mutexInit(ctx, &base.mutex), 0);
    table.unknown = {IUnknownBaseClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release};
    // The common control events lie at the front of the same table, so it is filled through a
    // second view of it. Of these, focus and key are set, recorded as slots 3 and 6; the rest stay
    // null.
    IControlEvent_BaseMethods *common = (IControlEvent_BaseMethods *)&table;
    common->onFocus = [](IControlEventClass *s, int32_t g) -> uintptr_t {
      put((IFvClient *)s, 3, {g});
      return 0;
    };
    common->onKey = [](IControlEventClass *s, int32_t k, int32_t r, uintptr_t) -> uintptr_t {
      put((IFvClient *)s, 6, {k, r});
      return 0;
    };
    // put returns nothing, so the comma operator runs it and then yields the 0 that the slot has
    // to return. The other one-line handlers use the same form.
    table.onDocumentLoading = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 11, {a}), 0; };
    table.onDocumentLoaded = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 12, {a}), 0; };
    table.onDocumentProgress = [](IFvClient *c, intptr_t a, intptr_t b, intptr_t d) -> uintptr_t {
      return put(c, 13, {a, b, d}), 0;
    };
    table.onDocumentClosed = [](IFvClient *c) -> uintptr_t { return put(c, 14, {}), 0; };
    // The handler owns the error it is given: it notes the number, or -1 for null, and then
    // releases it.
    table.onError = [](IFvClient *c, intptr_t kind, IErrorClass *e) -> uintptr_t {
      put(c, 15, {kind, e != nullptr ? IErrorClass_getNumber(e) : -1});
      IUnknown_release(e);
      return 0;
    };
    table.onZoom = [](IFvClient *c, intptr_t a, intptr_t b, intptr_t d, intptr_t e) -> uintptr_t {
      return put(c, 16, {a, b, d, e}), 0;
    };
    table.onFlowMode = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 17, {a}), 0; };
    table.onDocumentScroll = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 18, {a}), 0; };
    // The rectangle arrives as a pointer to four integers and is written out flat, with p as the
    // fifth value.
    table.onPan = [](IFvClient *c, const int32_t *r, intptr_t p) -> uintptr_t {
      return put(c, 19, {r[0], r[1], r[2], r[3], p}), 0;
    };
    table.onPanLimits = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 20, {a}), 0; };
    table.onDocumentInfo = [](IFvClient *c, intptr_t a, intptr_t b, intptr_t d) -> uintptr_t {
      return put(c, 21, {a, b, d}), 0;
    };
    table.onFocusInfo = [](IFvClient *c, intptr_t a, intptr_t b, intptr_t d, intptr_t e, intptr_t f) -> uintptr_t {
      return put(c, 22, {a, b, d, e, f}), 0;
    };
    table.onPageChange = [](IFvClient *c, intptr_t a, intptr_t b) -> uintptr_t { return put(c, 23, {a, b}), 0; };
    table.onRefreshThumbnail = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 24, {a}), 0; };
    table.onSearch = [](IFvClient *c, intptr_t a, intptr_t b, intptr_t d, intptr_t e, intptr_t f, intptr_t g,
                        intptr_t t) -> uintptr_t { return put(c, 25, {a, b, d, e, f, g, t}), 0; };
    table.onDocPosChanged = [](IFvClient *c) -> uintptr_t { return put(c, 26, {}), 0; };
    table.onHqRenderComplete = [](IFvClient *c) -> uintptr_t { return put(c, 27, {}), 0; };
    table.onSelectionRegion = [](IFvClient *c, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                                 intptr_t v6, intptr_t v7, intptr_t v8, intptr_t v9, intptr_t v10, intptr_t v11,
                                 intptr_t v12) -> uintptr_t {
      return put(c, 28, {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12}), 0;
    };
    table.onDocAttributesChanged = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 29, {a}), 0; };
    table.onEditResult = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 30, {a}), 0; };
    table.onDocumentLayout = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 31, {a}), 0; };
    table.onTransactionChanged = [](IFvClient *c, intptr_t a, intptr_t b) -> uintptr_t {
      return put(c, 32, {a, b}), 0;
    };
    table.onSend = [](IFvClient *c, intptr_t a, intptr_t b) -> uintptr_t { return put(c, 33, {a, b}), 0; };
    table.onPrint = [](IFvClient *c, intptr_t a, intptr_t b) -> uintptr_t { return put(c, 34, {a, b}), 0; };
    table.onPrintProgress = [](IFvClient *c, intptr_t a, intptr_t b) -> uintptr_t { return put(c, 35, {a, b}), 0; };
    // f is a single byte, unlike the other arguments, and is widened when it joins the list.
    table.onPrinterFound = [](IFvClient *c, intptr_t a, intptr_t b, intptr_t d, intptr_t e, uint8_t f) -> uintptr_t {
      return put(c, 36, {a, b, d, e, f}), 0;
    };
    table.onSearchForPrinters = [](IFvClient *c, intptr_t a) -> uintptr_t { return put(c, 37, {a}), 0; };
  }
};

// Puts a recording library under real controls. A call on a viewer's slot passes through the
// control and ends up in fake.calls, while events sent by the fake, or fired on the control, come
// back as lines in client and second.
class FileViewerClasses : public ManagerTest {
protected:
  void SetUp() override {
    // The base set-up comes first, because the lines below work on ctx and uc. The function table
    // is copied into a member, since the context is given its address and not a copy made here.
    ManagerTest::SetUp();
    FakeSimpleLib::current() = &fake;
    functions = fake.table();
    SimpleLib_setTestFunctions(ctx, &functions);
    UIControlContext_setLockingBase(uc, &lock.base);
    client.init(ctx);
    second.init(ctx);
  }
  void TearDown() override {
    // The base tear-down runs while the fake library, its function table and the lock are still in
    // place. They are withdrawn afterwards.
    ManagerTest::TearDown();
    lock.drop();
    SimpleLib_setTestFunctions(ctx, nullptr);
    FakeSimpleLib::current() = nullptr;
  }
  B *viewer() {
    B *v = make(IControlFileViewerClass_ID, 4);
    if (v != nullptr) {
      // The size is set through the control, and the recorded calls are then cleared so that a
      // test counts just the calls it makes itself. The result may be null, so tests assert on it
      // first.
      IUnknown_release(IControlBase_methods(v)->setDimensions(v, 200, 150));
      fake.calls.clear();
    }
    return v;
  }
  // Fires a document event with high word bit and data 1..12 = base+1..
  static void fire(B *v, uint32_t bit, intptr_t base = 0, uint32_t type = 0) {
    UIControl_Event e = {};
    e.cls = IControlFileViewer_EventClass;
    e.type = type;
    e.sub = bit;
    // With base left at 0, data[0] is 1 and data[11] is 12. The expected lines in the tests rely
    // on this numbering.
    for (int i = 0; i < 12; i++) e.data[i] = base + i + 1;
    UIControl_Control_fireEvent(GetControlImpl(v), &e);
  }

  FakeSimpleLib fake;
  SimpleLib_Functions functions{};
  TestLock lock;
  FvClient client{}, second{};
};

TEST_F(FileViewerClasses, TheFactoryMakesAFileViewerPanelWithItsOwnSlots) {
  B *v = viewer();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->base.methodCount, 189);
  EXPECT_EQ(v->data.uiModelType, 11);
  EXPECT_EQ(IControlBase_methods(v)->getID(v), 4);
  // Id 0, two further ids and the viewer's own are all answered with the same base pointer. Each
  // answer adds a reference that has to be released, while the refused ids below return null and
  // owe nothing.
  for (InterfaceID id : {0u, 0x1060000u, 0x1060011u, 0x106001Bu}) {
    IUnknownBaseClass *q = IUnknown_queryInterface(v, id);
    EXPECT_EQ(q, &v->base) << std::hex << id;
    IUnknown_release(q);
  }
  for (InterfaceID id : {0x106000Fu, 0x1060019u, 0x1060008u}) EXPECT_EQ(IUnknown_queryInterface(v, id), nullptr);
  // The panel slots act as a panel's.
  B *child = make(0x1060009);
  EXPECT_EQ(number(F(v)->panel.addControl(v, &child->base)), 0);
  int32_t n = 0;
  EXPECT_EQ(number(F(v)->panel.getControlCount(v, &n)), 0);
  EXPECT_EQ(n, 1);
}

// Every form on an object without its implementation, and the slots that
// the control does not have.
TEST_F(FileViewerClasses, MissingImplementationsAnswerByForm) {
  B *v = viewer();
  ASSERT_NE(v, nullptr);
  const IControlFileViewer_Methods *m = F(v);
  // The implementation is put aside and restored at the end, because the control still needs it
  // for the last check and for its tear-down.
  UIControl_Control *impl = v->data.implementation;
  v->data.implementation = nullptr;
  char *text = (char *)"kept";
  // 77 marks the four outputs as untouched; the sum of 308 below shows that getActiveArea left
  // them alone.
  int32_t a = 77, b = 77, c = 77, d = 77;
  EXPECT_EQ(number(m->openDocument(v, "x")), 8);       // E
  EXPECT_EQ(number(m->closeDocument(v)), 8);           // S
  EXPECT_EQ(number(m->getSelectionStyle(v, &text)), 8); // E, out untouched
  EXPECT_STREQ(text, "kept");
  m->searchForward(v);                                  // V
  m->getActiveArea(v, &a, &b, &c, &d);
  EXPECT_EQ(a + b + c + d, 4 * 77);
  // 1 is the answer given when there is no control to ask. A working viewer returns 0 here, as the
  // next test shows.
  EXPECT_EQ(m->getTouchCount(v), 1); // R
  EXPECT_EQ(m->getAutoGesture(v), 1);
  EXPECT_EQ(m->getDocumentItemTypeAtPosition(v, 1, 2, 3), 1u);
  // These slots answer 9 for any non-null object, with or without an implementation, and 8 for a
  // null one. The check is therefore repeated once the implementation is back.
  EXPECT_EQ(number(m->getSelectionDescriptor(v)), 9); // N: 9 on any object
  EXPECT_EQ(number(m->getSelectionInsertionIndex(v)), 9);
  EXPECT_EQ(number(m->getSelectionDescriptor(nullptr)), 8);
  EXPECT_EQ(number(m->startTransaction(nullptr)), 8);
  EXPECT_EQ(m->getTouchCount(nullptr), 1);
  v->data.implementation = impl;
  EXPECT_EQ(number(m->getSelectionDescriptor(v)), 9);
}

TEST_F(FileViewerClasses, OwnSlotsReachTheControlAndReportItsResults) {
  B *v = viewer();
  ASSERT_NE(v, nullptr);
  const IControlFileViewer_Methods *m = F(v);
  // Without a document the view calls still report success.
  EXPECT_EQ(number(m->closeDocument(v)), 0);
  EXPECT_EQ(number(m->setDocumentZoom(v, 0x20000, -1, -1, 0x10003, 0, 0)), 0);
  EXPECT_EQ(number(m->setDocumentPosition(v, 5, 6)), 0);
  EXPECT_EQ(number(m->panDocumentBy(v, 5, 6, 0x10000)), 0);
  EXPECT_EQ(number(m->setFlowMode(v, 7)), 0);
  // The control's real answer, as opposed to the fallback of 1 for a missing implementation.
  EXPECT_EQ(m->getTouchCount(v), 0);
  m->searchGotoPage(v, 3);
  // Implementation codes come back as error objects.
  fake.calls.clear();
  EXPECT_EQ(number(m->openDocument(v, "doc.txt")), 0);
  EXPECT_EQ(fake.count("loadDocumentFromFilename"), 1);
  // The fake looks up its result by function name. 77 is an arbitrary code that has to arrive
  // unchanged in the error object.
  fake.results["undoOperation"] = 77;
  EXPECT_EQ(number(m->undoOperation(v)), 77);
  // The value comes back whole, so it is not cut down to 16 bits on the way.
  EXPECT_EQ(number(m->setAutoGesture(v, 0x10002)), 0);
  EXPECT_EQ(m->getAutoGesture(v), 0x10002);
  EXPECT_EQ(number(m->setZoomCentre(v, -5, 0)), 8);
  int32_t value = -1;
  EXPECT_EQ(number(m->getDocAttribute(v, 3, &value)), 8);
  // A second save while one runs is refused; the first stays running.
  EXPECT_EQ(number(m->saveDocument(v, "out.txt")), 0);
  EXPECT_EQ(number(m->saveDocument(v, "again.txt")), 24);
  EXPECT_EQ(number(m->exportDocument(v, "again.txt")), 24);
  EXPECT_EQ(fake.count("saveDocument"), 1);
  // The control takes the export's target in 16 bits: the 8-bit name
  // arrives whole in a view without a save running.
  B *w = viewer();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(number(F(w)->exportDocument(w, "/tmp/Deck 1.pdf")), 0);
  EXPECT_EQ(fake.exportTarget, "/tmp/Deck 1.pdf");
  // Table kinds outside the sets are the control's defaults.
  fake.calls.clear();
  // The unknown kind 0x10009 is replaced differently by the two calls: inserting falls back to
  // 0x10006, which is 65542, and deleting to 0x10004, which is 65540.
  EXPECT_EQ(number(m->tableInsertRowColumn(v, 0x10009)), 0);
  EXPECT_EQ(number(m->tableDeleteRowColumn(v, 0x10009)), 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"tableInsertRowColumn(65542)", "tableDeleteRowColumn(65540)"}));
  // The style text is in and out: the slot hands it on untouched.
  char *style = (char *)"font-weight";
  EXPECT_EQ(number(m->getSelectionStyle(v, &style)), 16); // the recording library has no styles
  EXPECT_STREQ(style, "font-weight");
}

struct EventRow {
  uint32_t bit;
  std::string line; // what the client writes for data 1..12 = 1..12; empty: nothing
  // What the delivery function returns, which is not the same as whether the client was called:
  // bits 0x40000 and 0x80000 write a line and still give 0.
  uint32_t result;
};

TEST_F(FileViewerClasses, EachDocumentEventReachesItsClientSlot) {
  B *v = viewer();
  ASSERT_NE(v, nullptr);
  // The mask covers bits 0 to 27, so it takes in the highest event in the table, 0x8000000.
  ASSERT_EQ(number(IControlBase_methods(v)->registerEventHandler(v, 0, 0, 0x0FFFFFFF, &client.base)), 0);
  // The slot number follows from the bit's position. Up to 0x400 it is 11 plus the position, so
  // bit 10 is slot 21. Bit 11, 0x800, has no slot, and from 0x1000 on the sum is 10 plus the
  // position: bit 12 is slot 22 and bit 27 is slot 37.
  const EventRow rows[] = {
      {0x1, "11 1", 1},
      {0x2, "12 1", 1},
      {0x4, "13 1,2,3", 1},
      {0x8, "14 ", 1},
      {0x10, "15 1,-1", 1}, // data 3 = 3: an error object carrying the engine's code 3
      {0x20, "16 1,2,3,4", 1},
      {0x40, "17 1", 1},
      {0x80, "18 1", 1},
      {0x100, "19 1,2,3,4,5", 1},
      {0x200, "20 1", 1},
      {0x400, "21 1,2,3", 1},
      {0x800, "", 0},
      {0x1000, "22 1,2,3,4,5", 1},
      {0x2000, "23 1,2", 1},
      {0x4000, "24 1", 1},
      {0x8000, "25 1,2,3,4,5,6,7", 1},
      {0x10000, "26 ", 1},
      {0x20000, "27 ", 1},
      {0x40000, "28 1,2,3,4,5,6,7,8,9,10,11,12", 0},
      {0x80000, "29 1", 0},
      {0x100000, "30 1", 1},
      {0x200000, "31 1", 1},
      {0x400000, "32 1,2", 1},
      {0x800000, "33 1,2", 1},
      {0x1000000, "34 1,2", 1},
      {0x2000000, "35 1,2", 1},
      {0x4000000, "36 1,2,3,4,5", 1},
      {0x8000000, "37 1", 1},
  };
  for (const EventRow &row : rows) {
    client.lines.clear();
    fire(v, row.bit);
    std::vector<std::string> want;
    if (!row.line.empty()) want.push_back(row.line);
    // For the error event the expected line is set here and replaces the one in the table. The
    // kind is data[0] = 1, data[1] = 2 says that there is an error, and data[2] = 3 is its code.
    if (row.bit == 0x10) want = {"15 1,3"};
    EXPECT_EQ(client.lines, want) << std::hex << row.bit;
    // The delivery's own result, straight from the handler record.
    UIControl_Event e = {IControlFileViewer_EventClass, 0, row.bit, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    // The record is looked up and called directly to see the return value, which firing through
    // the control does not show. This writes a second line to the client, so it has to follow the
    // comparison above; the next round clears it.
    IControlBase_EventHandler *r = getEventHandler(v, &client.base);
    ASSERT_NE(r, nullptr);
    // Firing has already stored the value 1 in the record, and an unchanged value is not delivered
    // again. The reset lets the direct call go through as a change.
    r->lastDocAttributes = 0;
    EXPECT_EQ(IControlFileViewerClass_onEventhandler(r, GetControlImpl(v), &e), row.result) << std::hex << row.bit;
  }
  // Combinations of bits go to the panel's delivery, not to a document slot.
  client.lines.clear();
  // The client is registered for both bits, yet neither slot 11 nor slot 12 is called, as the
  // document slots are chosen by a single exact bit.
  fire(v, 0x3);
  EXPECT_TRUE(client.lines.empty());
}

// data[1] decides whether there is an error at all. With 0 the client gets null, written as -1;
// with 1 and no code in data[2] it gets an error numbered 1.
TEST_F(FileViewerClasses, ErrorEventsCarryNoErrorOrAnOutOfMemoryError) {
  B *v = viewer();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(number(IControlBase_methods(v)->registerEventHandler(v, 0, 0, 0x10, &client.base)), 0);
  UIControl_Event e = {IControlFileViewer_EventClass, 0, 0x10, {3, 0}};
  UIControl_Control_fireEvent(GetControlImpl(v), &e);
  e.data[1] = 1;
  UIControl_Control_fireEvent(GetControlImpl(v), &e);
  EXPECT_EQ(client.lines, (std::vector<std::string>{"15 3,-1", "15 3,1"}));
}

TEST_F(FileViewerClasses, AClientGetsOnlyItsBitsAndADisabledControlDeliversNothing) {
  B *v = viewer();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(number(IControlBase_methods(v)->registerEventHandler(v, 0, 0, 0x20, &client.base)), 0);
  // 0x40 is sent first, and its absence from the lines shows that the registered mask filters it
  // out.
  fire(v, 0x40);
  fire(v, 0x20);
  EXPECT_EQ(client.lines, (std::vector<std::string>{"16 1,2,3,4"}));
  client.lines.clear();
  // The call returns an error object or null, which is discarded here. The handler stays
  // registered, so the silence that follows comes from the disabled state.
  IUnknown_release(IControlBase_methods(v)->setEnabled(v, 0));
  fire(v, 0x20);
  EXPECT_TRUE(client.lines.empty());
}

// Each handler record remembers the last value it delivered, starting from 0. In the sequence 0,
// 5, 5, 6 the first value and the repeated 5 are no change, which leaves 5 and 6. Were the value
// kept once for the whole control, the first client's delivery would make the second one miss the
// change.
TEST_F(FileViewerClasses, DocumentAttributeChangesReachEveryClientOnce) {
  B *v = viewer();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(number(IControlBase_methods(v)->registerEventHandler(v, 0, 0, 0x80000, &client.base)), 0);
  ASSERT_EQ(number(IControlBase_methods(v)->registerEventHandler(v, 0, 0, 0x80000, &second.base)), 0);
  UIControl_Event e = {IControlFileViewer_EventClass, 0, 0x80000, {0}};
  for (intptr_t value : {0, 5, 5, 6}) {
    e.data[0] = value;
    UIControl_Control_fireEvent(GetControlImpl(v), &e);
  }
  EXPECT_EQ(client.lines, (std::vector<std::string>{"29 5", "29 6"}));
  EXPECT_EQ(second.lines, client.lines);
}

TEST_F(FileViewerClasses, EventsOfTheLibraryReachTheClientThroughTheControl) {
  B *v = viewer();
  ASSERT_NE(v, nullptr);
  // 0x2020 combines the page-change bit 0x2000 and the zoom bit 0x20.
  ASSERT_EQ(number(IControlBase_methods(v)->registerEventHandler(v, 0, 0, 0x2020, &client.base)), 0);
  // Sent from the library's side, so the control itself has to translate it into a document event.
  // The four zoom values pass unchanged; 0x20000 is written as 131072, for example.
  fake.send({SimpleLib_Event_Zoom, 0, 0, 0x20000, 0x1000, 0x80000, 0x10004});
  // The first value is raised by one on its way through the control, from 2 to 3, while the 9
  // stays as it is.
  fake.send({SimpleLib_Event_PageChange, 0, 2, 9});
  EXPECT_EQ(client.lines, (std::vector<std::string>{"16 131072,4096,524288,65540", "23 3,9"}));
}

/* ---- the page control ------------------------------------------------------------------------- */

TEST_F(FileViewerClasses, ThePageControlRemembersItsPage) {
  B *page = make(IControlPageClass_ID, 9);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->base.methodCount, 87);
  EXPECT_EQ(page->data.uiModelType, 39);
  // -1 stands for no page remembered. That is also why setting -1 on a fresh control, further
  // down, counts as no change.
  EXPECT_EQ(((IControlPageClass *)page)->rememberedPage, -1);
  const IControlPage_Methods *m = P(page);
  // Without a document the control refuses a page; the same page again
  // does not reach it.
  int first = number(m->setPage(page, 5));
  EXPECT_NE(first, 0);
  // The page is remembered even though the control refused it, so the repeat finds nothing to do
  // and returns 0 instead of the earlier code.
  EXPECT_EQ(number(m->setPage(page, 5)), 0);
  EXPECT_EQ(((IControlPageClass *)page)->rememberedPage, 5);
  // A new document: the same page reaches the control again.
  B *v = viewer();
  // setDocument forgets the remembered page. The next request for page 5 is passed on again and
  // meets the same refusal as the first.
  ASSERT_EQ(number(m->setDocument(page, &v->base)), 0);
  EXPECT_EQ(number(m->setPage(page, 5)), first);
  // -1 on a fresh control does nothing.
  B *fresh = make(IControlPageClass_ID);
  EXPECT_EQ(number(P(fresh)->setPage(fresh, -1)), 0);
  // The flow mode stays 1.
  EXPECT_EQ(number(m->setFlowMode(page, 2)), 0);
  EXPECT_EQ(m->getFlowMode(page), 1);
  EXPECT_EQ(m->getFlowMode(nullptr), 1);
  // There is nowhere to write the page, so a null output gives 8. With a proper output a fresh
  // control succeeds and answers -1.
  EXPECT_EQ(number(m->getPage(page, nullptr)), 8);
  int32_t shown = 0;
  EXPECT_EQ(number(P(fresh)->getPage(fresh, &shown)), 0);
  EXPECT_EQ(shown, -1);
  int32_t on = -1;
  EXPECT_EQ(number(m->setSynchronous(page, 1)), 0);
  EXPECT_EQ(number(m->getSynchronous(page, &on)), 0);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(number(m->fitTo(page, 1, 2)), 0);
  EXPECT_EQ(IUnknown_queryInterface(page, IControlInteractiveClass_ID), nullptr);
  IUnknownBaseClass *q = IUnknown_queryInterface(page, 0x1060000);
  EXPECT_EQ(q, &page->base);
  IUnknown_release(q);
}

// Three arguments are refused with 8: null, a control of another class, and a file viewer whose
// implementation is missing. The last shows that the right class alone is not enough.
TEST_F(FileViewerClasses, ThePageControlTakesOnlyFileViewers) {
  B *page = make(IControlPageClass_ID);
  B *label = make(0x1060009);
  B *v = viewer();
  ASSERT_TRUE(page && label && v);
  const IControlPage_Methods *m = P(page);
  EXPECT_EQ(number(m->setDocument(page, nullptr)), 8);
  EXPECT_EQ(number(m->setDocument(page, &label->base)), 8);
  // Put aside for one call and restored at once, so that the viewer is complete again when it is
  // torn down.
  UIControl_Control *impl = v->data.implementation;
  v->data.implementation = nullptr;
  EXPECT_EQ(number(m->setDocument(page, &v->base)), 8);
  v->data.implementation = impl;
}

TEST_F(FileViewerClasses, PageLoadingEventsReachOnLoadingAlone) {
  B *page = make(IControlPageClass_ID);
  ASSERT_NE(page, nullptr);
  std::vector<int32_t> got;
  // The handler below must be a plain function and cannot capture got, so it reaches the vector
  // through this static pointer. It is set anew on each run.
  static std::vector<int32_t> *seen = nullptr;
  seen = &got;
  // A minimal client with a raw table of 12 slots. base comes first, because the client is passed
  // on by a pointer to it. Apart from the three reference slots just slot 11 is filled, so a page
  // event has no other handler to land in.
  struct PageClient {
    IUnknownBaseClass base;
    void *table[12];
  } pc = {};
  pc.base.methodTable = (IUnknown_Methods *)pc.table;
  pc.base.refCount = 1;
  pc.base.context = ctx;
  ASSERT_EQ(Pal_Thread_mutexInit(ctx, &pc.base.mutex), 0);
  pc.table[0] = (void *)IUnknownBaseClass_queryInterface;
  pc.table[1] = (void *)IUnknownBaseClass_addRef;
  pc.table[2] = (void *)IUnknownBaseClass_release;
  // The unary plus turns the lambda into a function pointer, which can then be cast into the
  // untyped table.
  pc.table[11] = (void *)+[](IControlEventClass *, int32_t v) -> uintptr_t {
    seen->push_back(v);
    return 0;
  };
  ASSERT_EQ(number(IControlBase_methods(page)->registerEventHandler(page, 0, 0, 3, &pc.base)), 0);
  // Bits 1 and 2 are delivered with their own value as the argument. The mask of 3 admits both,
  // but the two combined in one event are not passed to slot 11.
  for (uint32_t bits : {1u, 2u, 3u}) {
    UIControl_Event e = {IControlPage_EventClass, 0, bits, {}};
    UIControl_Control_fireEvent(GetControlImpl(page), &e);
  }
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2}));
  // pc lives on the stack, so the control has to let go of it before the function returns.
  IUnknown_release(IControlBase_methods(page)->deregisterEventHandler(page, 0, 0x7FFFFF, 0, &pc.base));
}

/* ---- clips ------------------------------------------------------------------------------------ */

TEST_F(FileViewerClasses, ClipsReadTheirItem) {
  // Made through the manager and left empty, so the getters are tried without any content: they
  // succeed and give null or 0 rather than an error.
  IClipClass *clip = (IClipClass *)ControlManager_elementCreate(m, IClipClass_ID, nullptr);
  ASSERT_NE(clip, nullptr);
  const IClip_Methods *c = (const IClip_Methods *)clip->base.methodTable;
  // A marker that the call has to overwrite with null, so an output left alone would be noticed.
  IPBitmapClass *picture = (IPBitmapClass *)0x1;
  EXPECT_EQ(number(c->getVisualRepresentation(clip, &picture)), 0);
  EXPECT_EQ(picture, nullptr);
  intptr_t time = -1;
  EXPECT_EQ(number(c->getCaptureTime(clip, &time)), 0);
  EXPECT_EQ(time, 0);
  // One missing output makes the whole call fail, and the other three are left as they were: 9 + 9
  // + 9 = 27.
  int32_t x1 = 9, y1 = 9, x2 = 9;
  EXPECT_EQ(number(c->getBounds(clip, &x1, &y1, &x2, nullptr)), 8);
  EXPECT_EQ(x1 + y1 + x2, 27);
  EXPECT_EQ(number(c->getCaptureTime(clip, nullptr)), 8);
  EXPECT_EQ(number(c->getText(nullptr, nullptr)), 8);
  EXPECT_EQ(IClipClass_getObject(nullptr), nullptr);
  IUnknown_release(clip);
}

// Runs on the control fixture and not on the viewer's, as it needs no library underneath. The clip
// is created directly with the run-time context instead of through the manager.
TEST_F(CtrlTest, ClipPicturesAreNewElementsEachTime) {
  ImageRig_run([this] {
    openAll();
    IClipClass *clip = IClipClass_create(ctx, runtime);
    ASSERT_NE(clip, nullptr);
    const IClip_Methods *c = (const IClip_Methods *)clip->base.methodTable;
    Wasp_Bitmap *bitmap = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&bitmap, 4, 3, Pixel_Format_r8g8b8x8, 0x20000), 0);
    // stride is the length of one row in bytes, so the three rows are filled with stride × 3
    // bytes, including any bytes between rows.
    memset(bitmap->pixels, 0x80, (size_t)(bitmap->stride * 3));
    ASSERT_EQ(Clipboard_Object_setVisualRepresentation(IClipClass_getObject(clip), bitmap), 0);
    IPBitmapClass *a = nullptr, *b = nullptr;
    // Each call wraps the item's picture in a separate element that the caller must release. The
    // item still holds the very same bitmap afterwards, so reading does not take the picture away
    // from it.
    EXPECT_EQ(ctrltest::number(c->getVisualRepresentation(clip, &a)), 0);
    EXPECT_EQ(ctrltest::number(c->getVisualRepresentation(clip, &b)), 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    int32_t w = 0, h = 0;
    EXPECT_EQ(IPBitmapClass_getDimensions(a, &w, &h), nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // The item keeps its picture.
    EXPECT_EQ(Clipboard_Object_getVisualRepresentation(IClipClass_getObject(clip)), bitmap);
    IUnknown_release(a);
    IUnknown_release(b);
    IUnknown_release(clip);
    closeAll();
  });
}

} // namespace
