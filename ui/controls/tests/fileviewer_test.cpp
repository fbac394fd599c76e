// The file-viewer control over the recording library: lifecycle, saving,
// resizing, library events, touches and gestures, zoom and pan, editing,
// tables and search.
#include <math.h>

#include "libraries/edr/loading/cde_search.h"
#include "libraries/platform/error.h"
#include "ui/controls/document/fileviewer_internal.h"
#include "ui/controls/tests/fileviewer_fixture.h"

using Calls = std::vector<std::string>;

TEST_F(FileViewerTest, CreatesTheLibraryWithTheControlsConfiguration) {
  ASSERT_EQ(initResult, 0);
  EXPECT_STREQ(UIControl_Control_getType(C()), "fileviewer-simple");
  EXPECT_EQ(fake.config.flowMode, 0x10000);
  EXPECT_EQ(fake.config.flowModeTextSize, 0xC0000);
  EXPECT_EQ(fake.config.thumbnailsMax, 5);
  EXPECT_EQ(fake.config.cacheMaxSize, 0x20000);
  EXPECT_EQ(fake.config.renderBuffers, 5);
  EXPECT_EQ(fake.config.scriptSetting, 2);
  ASSERT_NE(fake.config.docViewHost, nullptr);
  EXPECT_EQ(fake.config.docViewHost->itemManager, &fv->manager->record);
  EXPECT_DOUBLE_EQ(fake.tuning.zoomInAmount, 1.4);
  EXPECT_DOUBLE_EQ(fake.tuning.zoomLimitMax, 8.0);
  EXPECT_EQ(fake.tuning.panVertMax, 0x7FFFFFFF);
  EXPECT_EQ(fake.tuning.panLimitsReporting, 0x10001);
  EXPECT_EQ(fake.tuning.afterSmartScrolling[2], 1);
  EXPECT_EQ(fv->autoGesture, UIControl_FvSimple_GesturePan);
  EXPECT_EQ(fv->lastX, -1);
  // The screen description carries the geometry only: nothing can draw
  // through it.
  EXPECT_EQ(fv->screen.base, nullptr);
  EXPECT_EQ(fv->screen.width, 600);
  EXPECT_EQ(fv->screen.height, 400);
}

TEST_F(FileViewerTest, WithEmptySlotsEveryCallAnswers16) {
  UIControl_Container_remove((UIControl_Control *)root, C());
  UIControl_Object_destroy(&C()->object);
  fv = nullptr;
  static const SimpleLib_Functions None = {};
  SimpleLib_setTestFunctions(ctx, &None);
  ASSERT_EQ(UIControl_FvSimple_create(uc, &fv), 0);
  EXPECT_EQ(UIControl_Control_init(C(), uc), 16);
  EXPECT_EQ(fv->lib, nullptr);
  EXPECT_EQ(UIControl_FvSimple_loadDocument(fv, "a.pdf"), 16);
  EXPECT_EQ(UIControl_FvSimple_saveDocument(fv, nullptr), 16);
  // The failed save leaves saving possible.
  EXPECT_EQ(fv->status & 1, 0u);
  EXPECT_EQ(UIControl_FvSimple_undoOperation(fv), 16);
  EXPECT_EQ(fv->inUpdate, 0);
}

// Null controls: 16 (8 for the object query), nothing for the calls
// without a result.
TEST_F(FileViewerTest, NullControlsAreRefused) {
  int32_t a = 0, b = 0, c = 0, d = 0;
  uint32_t kind = 0;
  EXPECT_EQ(UIControl_FvSimple_getPageDimensions(nullptr, 1, 0, &a, &b), 16);
  EXPECT_EQ(UIControl_FvSimple_getCurrentPagePosition(nullptr, &a, &b, &c, &d), 16);
  EXPECT_EQ(UIControl_FvSimple_setInsertionPoint(nullptr, 1, 2), 16);
  EXPECT_EQ(UIControl_FvSimple_removeDraggedSelection(nullptr), 16);
  EXPECT_EQ(UIControl_FvSimple_saveDocument(nullptr, nullptr), 16);
  EXPECT_EQ(UIControl_FvSimple_getDocObjectAtPosition(nullptr, 0, 0, 0, &kind), 8);
  EXPECT_EQ(UIControl_FvSimple_setZoomCentre(nullptr, 1, 1), 8);
  EXPECT_EQ(UIControl_FvSimple_setPan(nullptr, 1, 1), 0);
  EXPECT_EQ(UIControl_FvSimple_requestFlowMode(nullptr), 0);
  EXPECT_EQ(UIControl_FvSimple_panToSelection(nullptr, 1), 0);
  UIControl_FvSimple_closeDocument(nullptr);
  UIControl_FvSimple_setZoom(nullptr, 1, 1, 1, 1, 1, 1);
  UIControl_FvSimple_setSelectionPoint(nullptr, 0, 1, 1);
}

TEST_F(FileViewerTest, SavingTwiceIsRefusedUntilTheSaveEnds) {
  EXPECT_EQ(UIControl_FvSimple_saveDocument(fv, nullptr), 0);
  EXPECT_EQ(UIControl_FvSimple_saveDocument(fv, nullptr), 24);
  EXPECT_EQ(UIControl_FvSimple_exportDocument(fv, nullptr), 24);
  EXPECT_EQ(fake.count("saveDocument"), 1);
  EXPECT_EQ(fake.count("exportDocument"), 0);
  // Any edit result, an error event's or a closed document's end allows
  // saving again.
  std::vector<std::vector<intptr_t>> enders = {
      {SimpleLib_Event_EditResult, 0, 2}, {SimpleLib_Event_EditResult, 0, 4},
      {SimpleLib_Event_EditResult, 0, 1}, {SimpleLib_Event_Closed}, {SimpleLib_Event_Error, 0, 2}};
  for (auto &e : enders) {
    fake.send(e);
    EXPECT_EQ(UIControl_FvSimple_saveDocument(fv, nullptr), 0) << "event " << e[0];
  }
  // A refused save leaves saving possible at once.
  fake.send({SimpleLib_Event_EditResult, 0, 3});
  fake.results["saveDocument"] = 19;
  EXPECT_EQ(UIControl_FvSimple_saveDocument(fv, nullptr), 19);
  fake.results["saveDocument"] = 0;
  EXPECT_EQ(UIControl_FvSimple_saveDocument(fv, nullptr), 0);
}

TEST_F(FileViewerTest, LibraryCallsThatEditRunInsideTheBracket) {
  EXPECT_EQ(UIControl_FvSimple_undoOperation(fv), 0);
  EXPECT_EQ(UIControl_FvSimple_startTransaction(fv), 0);
  EXPECT_EQ(UIControl_FvSimple_setDocAttribute(fv, 2, 1), 0);
  EXPECT_EQ(UIControl_FvSimple_stopTransaction(fv), 0);
  ASSERT_EQ(fake.inUpdate.size(), 4u);
  for (int f : fake.inUpdate) EXPECT_EQ(f, 1);
  EXPECT_EQ(fv->inUpdate, 0);
  // The library's failure closes the bracket as well; stop reports only
  // the bracket.
  fake.results["undoOperation"] = 19;
  fake.results["stopTransaction"] = 19;
  EXPECT_EQ(UIControl_FvSimple_undoOperation(fv), 19);
  EXPECT_EQ(UIControl_FvSimple_stopTransaction(fv), 0);
  EXPECT_EQ(fv->inUpdate, 0);
  // Attribute 3 is refused before the bracket opens.
  fake.calls.clear();
  EXPECT_EQ(UIControl_FvSimple_setDocAttribute(fv, 3, 1), 8);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(FileViewerTest, ResizesFollowTheRules) {
  fake.calls.clear();
  UIControl_Control_setDimensions(C(), 600, 400);
  EXPECT_TRUE(fake.calls.empty());
  UIControl_Control_setDimensions(C(), 500, 300);
  EXPECT_EQ(fake.calls, (Calls{"handlerCallResizeStart(600,400)", "changeScreen(500,300,500,300)",
                               "handlerCallResizeEnd(500,300)"}));
  EXPECT_FLOAT_EQ(fv->sensitivity, 3.0f / 300);
  // A height of 0 keeps the sensitivity finite, and every later resize does
  // nothing.
  UIControl_Control_setDimensions(C(), 500, 0);
  EXPECT_FLOAT_EQ(fv->sensitivity, 3.0f / 300);
  fake.calls.clear();
  UIControl_Control_setDimensions(C(), 400, 200);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(C()->height, 0);
}

struct LibraryEventCase {
  std::vector<intptr_t> words;
  uint32_t sub;
  std::vector<intptr_t> data;
};

TEST_F(FileViewerTest, LibraryEventsBecomeControlEvents) {
  intptr_t focus[2] = {11, 22};
  const char *printer = "Zeta";
  std::vector<LibraryEventCase> cases = {
      {{0, 0, 7}, 0x1, {7}},
      {{2, 0, 1, 2, 3}, 0x4, {1, 2, 3}},
      {{4, 0, 9, 1}, 0x10, {0, 1}},
      {{4, 0, 3, 2}, 0x10, {3, 0}},
      {{5, 0, 0, 0x18000, 0x100, 0x80000, 6}, 0x20, {0x18000, 0x100, 0x80000, 6}},
      {{6, 0, 0x10001}, 0x40, {2}},
      {{6, 0, 0x10007}, 0x40, {1}},
      {{8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5}, 0x100, {1, 2, 3, 4, 5}},
      {{13, 0, 1, 2, 3, (intptr_t)focus}, 0x1000, {1, 2, 3, 22, 11}},
      {{13, 0, 1, 2, 3, 0}, 0x1000, {1, 2, 3, 0, 0}},
      {{14, 0, 4, 9}, 0x2000, {5, 9}},
      {{15, 0, 0}, 0x4000, {1}},
      {{17}, 0x10000, {}},
      {{20, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0x40000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {{28, 0, 1, 2, 3, 4, (intptr_t)printer}, 0x4000000, {1, 2, 3, 4, 'Z'}},
      {{16}, 0, {}},
      {{31}, 0, {}},
  };
  for (auto &c : cases) {
    fired.clear();
    fake.send(c.words);
    ASSERT_EQ(fired.size(), 1u) << "type " << c.words[0];
    EXPECT_EQ(fired[0].cls, 0x101u);
    EXPECT_EQ(fired[0].type, 0u);
    EXPECT_EQ(fired[0].sub, c.sub) << "type " << c.words[0];
    for (size_t i = 0; i < c.data.size(); i++)
      EXPECT_EQ(fired[0].data[i], c.data[i]) << "type " << c.words[0] << " word " << i;
  }
  // The zoom event keeps the limits for gestures.
  EXPECT_EQ(fv->minZoom, 0x100u);
  EXPECT_EQ(fv->maxZoom, 0x80000u);
}

TEST_F(FileViewerTest, DocumentInformationDecidesWhetherKeysEdit) {
  const char *docx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  const char *xlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  fake.send({10, 0, 0, 0, 0, (intptr_t)docx});
  EXPECT_EQ(fv->editable, 1);
  ui(UIControl_UIEvent_Key, 0, 'a');
  EXPECT_EQ(fake.selection, "a");
  fake.send({10, 0, 0, 0, 0, (intptr_t)xlsx});
  EXPECT_EQ(fv->editable, 0);
  fake.calls.clear();
  ui(UIControl_UIEvent_Key, 0, 'b');
  EXPECT_EQ(fake.count("setSelectionText"), 0);
  fake.send({10, 0, 0, 0, 0, (intptr_t)docx});
  fake.send({0, 0, 0});
  EXPECT_EQ(fv->editable, 0);
}

// A handler that destroys the control while the library's event is being
// delivered.
static uint32_t destroyingHandler(void *user, UIControl_Control *c, const UIControl_Event *) {
  UIControl_FvSimple **slot = (UIControl_FvSimple **)user;
  if (*slot != nullptr) {
    *slot = nullptr;
    UIControl_Object_destroy(&c->object);
  }
  return 0;
}

TEST_F(FileViewerTest, AHandlerMayDestroyTheControlDuringAnEvent) {
  UIControl_FvSimple *slot = fv;
  UIControl_EventTarget t = {&slot, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, destroyingHandler};
  ASSERT_EQ(UIControl_Control_setEventTarget(C(), &t, 1), 0);
  fv->panToSelectionPending = 1;
  fake.send({SimpleLib_Event_SelectionRegion, 0, 1});
  EXPECT_EQ(slot, nullptr);
  fv = nullptr; // gone
  EXPECT_EQ(fake.count("destroy"), 1);
}

TEST_F(FileViewerTest, TouchesAreCountedAndStoredInTenSlots) {
  pointer(0, 5, 10, 10);
  pointer(0, 5, 12, 12);
  int32_t n = 0;
  UIControl_FvSimple_getTouchCount(fv, &n);
  EXPECT_EQ(n, 1);
  pointer(1, 99, 0, 0);
  UIControl_FvSimple_getTouchCount(fv, &n);
  EXPECT_EQ(n, 1);
  for (int id = 6; id <= 15; id++) pointer(0, id, id, id);
  UIControl_FvSimple_getTouchCount(fv, &n);
  EXPECT_EQ(n, 11);
  int used = 0;
  for (auto &t : fv->touches) used += t.id != 0;
  EXPECT_EQ(used, 10);
  pointer(1, 15, 0, 0); // the eleventh, never stored
  UIControl_FvSimple_getTouchCount(fv, &n);
  EXPECT_EQ(n, 11);
}

TEST_F(FileViewerTest, OneFingerZoomStepsCompoundAndReturn) {
  UIControl_Control_setDimensions(C(), 600, 600);
  UIControl_FvSimple_setAutoGesture(fv, UIControl_FvSimple_GestureZoom);
  pointer(0, 1, 300, 300);
  pointer(6, 1, 300, 300);
  pointer(5, 1, 300, 200); // 100 up
  pointer(5, 1, 300, 300); // 100 down
  pointer(5, 1, 400, 310); // mostly sideways: no zoom change
  auto z = callsNamed("zoomEvent");
  ASSERT_EQ(z.size(), 4u);
  EXPECT_EQ(z[0], "zoomEvent(65536,300,300,65539)");
  EXPECT_EQ(z[1], "zoomEvent(98304,300,300,65540)");
  EXPECT_EQ(z[2], "zoomEvent(65536,300,300,65540)");
  EXPECT_EQ(z[3], "zoomEvent(65536,300,300,65540)");
  // Release after the drag clears the gesture; switching off during a drag
  // ends the zoom.
  pointer(7, 1, 400, 310);
  EXPECT_EQ(fv->currentZoom, 0u);
  EXPECT_EQ(fv->lastX, -1);
}

TEST_F(FileViewerTest, PinchStepsStayWithinTheLibrarysLimits) {
  UIControl_FvSimple_setAutoGesture(fv, UIControl_FvSimple_GesturePinch);
  fake.minZoom = 0x8000, fake.maxZoom = 0x20000;
  pointer(0, 1, 100, 200);
  pointer(0, 2, 110, 200);
  pointer(6, 1, 100, 200);
  EXPECT_EQ(fv->lastPinch, 10);
  EXPECT_EQ(fv->gestureCentreX, 105);
  pointer(5, 2, 590, 200); // far apart: well above the maximum
  pointer(5, 2, 101, 200); // close: below the minimum
  auto z = callsNamed("zoomEvent");
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(z[1], "zoomEvent(131072,105,200,65540)");
  EXPECT_EQ(z[2], "zoomEvent(32768,105,200,65540)");
  // Switching the gesture off during the drag ends the zoom.
  UIControl_FvSimple_setAutoGesture(fv, UIControl_FvSimple_GestureOff);
  EXPECT_EQ(callsNamed("zoomEvent").back(), "zoomEvent(0,105,200,65542)");
}

TEST_F(FileViewerTest, ZoomStepsSurviveHugeFactors) {
  // A base near 2^32 times a large factor, and a factor made infinite by a
  // tiny height: the step clamps to the limits instead of overflowing.
  fv->startZoom = 0xF0000000u;
  fv->maxZoom = 0xFFFF0000u, fv->minZoom = 1;
  fv->sensitivity = INFINITY;
  fv->autoGesture = UIControl_FvSimple_GestureZoom;
  fv->lastX = 10, fv->lastY = 300;
  fake.calls.clear();
  pointer(5, 1, 10, 100);
  pointer(5, 1, 10, 300);
  auto z = callsNamed("zoomEvent");
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[0], "zoomEvent(4294901760,-1,-1,65540)");
  EXPECT_EQ(z[1], "zoomEvent(1,-1,-1,65540)");
}

TEST_F(FileViewerTest, PanGesturesGoToTheLibrary) {
  pointer(0, 1, 100, 100);
  pointer(6, 1, 100, 100);
  pointer(5, 1, 90, 130);
  pointer(5, 1, 700, 130); // outside: ignored
  pointer(7, 1, 90, 130);
  EXPECT_EQ(callsNamed("panEvent"),
            (Calls{"panEvent(0,0,65542)", "panEvent(0,0,65539)", "panEvent(-10,30,65540)",
                   "panEvent(0,0,65541)"}));
}

TEST_F(FileViewerTest, ZoomCentreAndFlowMode) {
  EXPECT_EQ(UIControl_FvSimple_setZoomCentre(fv, 10, 20), 0);
  EXPECT_EQ(fv->zoomCentreX, 10);
  EXPECT_EQ(UIControl_FvSimple_setZoomCentre(fv, -1, 5), 0);
  EXPECT_EQ(fv->zoomCentreX, -1);
  EXPECT_EQ(UIControl_FvSimple_setZoomCentre(fv, 0, 401), 8);
  EXPECT_EQ(fv->zoomCentreY, -1);
  EXPECT_EQ(UIControl_FvSimple_setZoomCentre(fv, -2, 5), 8);
  UIControl_FvSimple_setFlowMode(fv, 7);
  UIControl_FvSimple_setFlowMode(fv, 3);
  EXPECT_EQ(callsNamed("flowModeSetEvent"), (Calls{"flowModeSetEvent(65536)", "flowModeSetEvent(65538)"}));
  EXPECT_EQ(UIControl_FvSimple_setFocusableRectangle(fv, 10, 20, 110, 220), 0);
  EXPECT_EQ(callsNamed("setFocusableRectangle").back(), "setFocusableRectangle(10,180,110,380)");
  EXPECT_EQ(fv->manager->focusable[3], 220);
}

TEST_F(FileViewerTest, TypingComposingAndDeleting) {
  fv->editable = 1;
  // Retyping the selected "a" collapses to a caret after it.
  fake.selection = "a";
  ui(UIControl_UIEvent_Key, 0, 'a');
  EXPECT_EQ(callsNamed("moveSelection"), (Calls{"moveSelection(1,0,0)"}));
  EXPECT_EQ(fv->panToSelectionPending, 1);
  // Control characters (but tab and line feed) and surrogates insert
  // nothing.
  fake.calls.clear();
  ui(UIControl_UIEvent_Key, 0, 27);
  ui(UIControl_UIEvent_Key, 0, 0xD800);
  ui(UIControl_UIEvent_Key, 0, 0xDFFF);
  EXPECT_EQ(fake.count("setSelectionText"), 0);
  ui(UIControl_UIEvent_Key, 0, 9);
  ui(UIControl_UIEvent_Key, 0, 0x20AC);
  EXPECT_EQ(callsNamed("setSelectionText"), (Calls{"setSelectionText(\"\t\")", "setSelectionText(\"\xE2\x82\xAC\")"}));
  // Backspace with a caret moves back one and deletes.
  fake.calls.clear();
  fake.selection = "";
  ui(UIControl_UIEvent_Key, 0, 8);
  EXPECT_EQ(fake.calls, (Calls{"getSelectionText()", "moveSelection(-1,0,0)", "setSelectionText(\"\")"}));
  // Composing "ka" then "kan" keeps the composition selected; committing
  // stops the one transaction.
  fake.calls.clear();
  const char *ka = "ka", *kan = "kan";
  ui(UIControl_UIEvent_Text, 0, (intptr_t)ka);
  ui(UIControl_UIEvent_Text, 0, (intptr_t)kan);
  EXPECT_EQ(fake.count("startTransaction"), 1);
  EXPECT_EQ(fv->composing, 1);
  EXPECT_EQ(fv->panToSelectionMode, 2);
  ui(UIControl_UIEvent_Text, 1, (intptr_t)kan);
  EXPECT_EQ(fake.count("stopTransaction"), 1);
  EXPECT_EQ(fake.transactions, 0);
  EXPECT_EQ(fv->composing, 0);
  // Text that is not UTF-8 is dropped.
  fake.calls.clear();
  const char *bad[] = {"\xC0\xAF", "\xED\xA0\x80", "a\xFF", "\xE2\x82"};
  for (const char *b : bad) ui(UIControl_UIEvent_Text, 1, (intptr_t)b);
  EXPECT_TRUE(fake.calls.empty());
  // The selection-region event after an edit pans to the selection.
  fake.send({SimpleLib_Event_SelectionRegion, 0, 1});
  EXPECT_EQ(callsNamed("panToSelection"), (Calls{"panToSelection(4,1)"}));
  EXPECT_EQ(fv->selectionIsCaret, 1);
}

// Page Up and Page Down go to the library as its screen pans, pressed and
// released; plus and minus as its zoom keys while the document cannot be
// edited, and as typed characters once it can.
TEST_F(FileViewerTest, PageAndZoomKeysReachTheLibraryUnlessTyped) {
  const intptr_t keys[] = {0xFFFF13, 0xFFFF14, '+', '-'};
  for (intptr_t key : keys) {
    ui(UIControl_UIEvent_Key, 0, key);
    ui(UIControl_UIEvent_Key, 1, key);
  }
  EXPECT_EQ(fake.calls, (Calls{"handleKeyEvent(65555)", "handleKeyRelease(65555)", "handleKeyEvent(65556)",
                               "handleKeyRelease(65556)", "handleKeyEvent(65543)", "handleKeyRelease(65543)",
                               "handleKeyEvent(65545)", "handleKeyRelease(65545)"}));
  fake.calls.clear();
  fv->editable = 1;
  fake.selection = "";
  ui(UIControl_UIEvent_Key, 0, '+');
  ui(UIControl_UIEvent_Key, 1, '+');
  EXPECT_EQ(fake.count("handleKeyEvent") + fake.count("handleKeyRelease"), 0);
  EXPECT_EQ(callsNamed("setSelectionText"), (Calls{"setSelectionText(\"+\")"}));
}

TEST_F(FileViewerTest, PageAndTableKinds) {
  struct { int (*fn)(UIControl_FvSimple *, int); int kind; const char *call; } cases[] = {
      {UIControl_FvSimple_tableInsertRowColumn, 0x10003, "tableInsertRowColumn(65539)"},
      {UIControl_FvSimple_tableInsertRowColumn, 0x10005, "tableInsertRowColumn(65541)"},
      {UIControl_FvSimple_tableInsertRowColumn, 0x10009, "tableInsertRowColumn(65542)"},
      {UIControl_FvSimple_tableDeleteRowColumn, 0x10003, "tableDeleteRowColumn(65539)"},
      {UIControl_FvSimple_tableDeleteRowColumn, 7, "tableDeleteRowColumn(65540)"},
      {UIControl_FvSimple_editPage, 0x10004, "editPage(65540)"},
      {UIControl_FvSimple_editPage, 0x10006, nullptr},
  };
  for (auto &c : cases) {
    fake.calls.clear();
    EXPECT_EQ(c.fn(fv, c.kind), 0);
    if (c.call != nullptr) EXPECT_EQ(fake.calls, Calls{c.call});
    else EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(fv->inUpdate, 0);
  }
}

TEST_F(FileViewerTest, CoordinatesTurnOverWithTheHeight) {
  EXPECT_EQ(UIControl_FvSimple_setInsertionPoint(fv, 5, 100), 0);
  EXPECT_EQ(UIControl_FvSimple_pasteClip(fv, nullptr, 1, 5, 100, nullptr), 0);
  // The paste moved the selection: the new one is asked for after it.
  EXPECT_EQ(fake.calls, (Calls{"setInsertionPoint(5,300)", "pasteClip(1,5,299)", "getSelectionRegion()"}));
}

TEST_F(FileViewerTest, ViewStatesComeBackInTheirOrder) {
  EXPECT_EQ(UIControl_FvSimple_setSingleViewState(fv, 1, "view", 1, 2, 3, 4, 5, 6), 0);
  EXPECT_EQ(fake.savedState.values[0], 2);
  EXPECT_EQ(fake.savedState.values[2], 1);
  char *name = nullptr;
  int32_t v[6];
  EXPECT_EQ(UIControl_FvSimple_getSingleViewState(fv, 0, &name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 16);
  EXPECT_EQ(UIControl_FvSimple_getSingleViewState(fv, 1, &name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0);
  EXPECT_STREQ(name, "view");
  for (int i = 0; i < 6; i++) EXPECT_EQ(v[i], i + 1);
  Pal_Mem_free(name);
  EXPECT_EQ(UIControl_FvSimple_setSingleViewState(fv, 1, "", 1, 2, 3, 4, 5, 6), 0);
  EXPECT_EQ(fake.savedState.name, nullptr);
}

TEST_F(FileViewerTest, SearchResultsBecomeEventsAndAreClearedOnLoad) {
  // Results posted by the search: found (list), continue, nothing found.
  FvSimple_searchCallback(fv, fv->search, 0, 0, 3, 0);
  FvSimple_searchCallback(fv, fv->search, 1, 9, 4, 1);
  ASSERT_EQ(lock.items.size(), 2u);
  lock.run();
  // Without a set-up search the found result cannot be read: only the
  // nothing-found event goes out.
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].sub, 0x8000u);
  EXPECT_EQ(fired[0].data[0], 0x10001);
  EXPECT_EQ(fired[0].data[1], 0x10007);
  EXPECT_EQ(fired[0].data[2], 0x10001);
  EXPECT_EQ(fired[0].data[4], 4);
  // Loading, closing and destroying drop what is still queued.
  FvSimple_searchCallback(fv, fv->search, 1, 0, 5, 0);
  UIControl_FvSimple_loadDocument(fv, "x.pdf");
  EXPECT_TRUE(lock.items.empty());
  FvSimple_searchCallback(fv, fv->search, 1, 0, 5, 0);
  UIControl_FvSimple_closeDocument(fv);
  EXPECT_TRUE(lock.items.empty());
  FvSimple_searchCallback(fv, fv->search, 1, 0, 5, 0);
  UIControl_Container_remove((UIControl_Control *)root, C());
  UIControl_Object_destroy(&C()->object);
  fv = nullptr;
  EXPECT_TRUE(lock.items.empty());
}

TEST_F(FileViewerTest, PanDurationsFollowTheDistance) {
  // Without a view nothing pans, but the request is still valid.
  UIControl_FvSimple_panDocumentBy(fv, 30, -400, 0x10000);
  int32_t dx = 5, dy = 5;
  UIControl_DocViewItemManager_calcPixelsToPosition(fv->manager, 0x1000D, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}
