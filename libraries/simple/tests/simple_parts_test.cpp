// The framework's parts that need no running engine: the numbered handler
// lists, the pending-load machine's table, the simple screen's sizes and
// the translation of engine information and errors into application events.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/simple/simple_internal.h"
#include "libraries/core/screen_db.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

/* ---- handler lists ------------------------------------------------------------------------- */

std::vector<std::string> calls;
SimpleLib *handlerLib;

void first(SimpleLib *, void *) { calls.push_back("first"); }
void second(SimpleLib *, void *) { calls.push_back("second"); }
void urgent(SimpleLib *, void *) { calls.push_back("urgent"); }
// Records its name before removing its own node from within the running Handler_call, so the trace
// shows both that it ran and whether a later call still finds it.
void removesItself(SimpleLib *lib, void *) {
  calls.push_back("self");
  Handler_remove(lib, removesItself);
}
// Removes a node the walk has not reached yet. On a later call second is already gone, so the
// removal must then simply find nothing.
void removesSecond(SimpleLib *lib, void *) {
  calls.push_back("remover");
  Handler_remove(lib, second);
}

// Works on a zeroed SimpleLib with just its handler list initialised; no handle is created. The
// trace is a global shared by the tests, so SetUp empties it before each one.
struct Handlers : ::testing::Test {
  SimpleLib lib = {};
  void SetUp() override {
    calls.clear();
    Handler_initialise(&lib);
  }
  void TearDown() override { Handler_finalise(&lib); }
};

TEST_F(Handlers, RunInOrderAddedWithPriorityFirst) {
  ASSERT_TRUE(Handler_add(&lib, 4, first));
  ASSERT_TRUE(Handler_add(&lib, 4, second));
  // The same function under number 5 must stay out of the call for number 4; if the numbers mixed,
  // the trace would hold "first" twice.
  ASSERT_TRUE(Handler_add(&lib, 5, first));
  ASSERT_TRUE(Handler_addPriority(&lib, 4, urgent));
  // The call answers 1 when it found handlers under the number and 0 when it found none. The
  // urgent handler was added last yet runs ahead of the two earlier ones.
  EXPECT_EQ(Handler_call(&lib, 4, nullptr), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"urgent", "first", "second"}));
  EXPECT_EQ(Handler_call(&lib, 9, nullptr), 0); // no nodes of that number
}

TEST_F(Handlers, RemoveTakesEveryNumberOfTheFunction) {
  Handler_add(&lib, 5, first);
  Handler_add(&lib, 8, first);
  Handler_add(&lib, 8, second);
  EXPECT_TRUE(Handler_isSet(&lib, first));
  // Removal takes no number: one call clears first from both 5 and 8. Number 5 is then empty and
  // answers 0, while 8 still holds second and answers 1.
  Handler_remove(&lib, first);
  EXPECT_FALSE(Handler_isSet(&lib, first));
  EXPECT_EQ(Handler_call(&lib, 5, nullptr), 0);
  EXPECT_EQ(Handler_call(&lib, 8, nullptr), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
}

// A handler may remove itself, or the next one, while the list is walked:
// the walk goes on safely and the removed nodes are gone afterwards.
TEST_F(Handlers, RemovalDuringACallIsSafe) {
  // The order added matters: the node removing itself comes first, the remover stands directly
  // before its victim, and first comes last to show that the walk carries on past both removals.
  Handler_add(&lib, 4, removesItself);
  Handler_add(&lib, 4, removesSecond);
  Handler_add(&lib, 4, second);
  Handler_add(&lib, 4, first);
  EXPECT_EQ(Handler_call(&lib, 4, nullptr), 1);
  // The missing "second" shows that a node removed before its turn is not run, even though it was
  // in the list when the call began.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "remover", "first"}));
  EXPECT_FALSE(Handler_isSet(&lib, removesItself));
  EXPECT_FALSE(Handler_isSet(&lib, second));
  calls.clear();
  Handler_call(&lib, 4, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"remover", "first"}));
}

/* ---- the pending-load machine ----------------------------------------------------------------- */

// Every state and input: what the machine does (unlisted pairs are ignored).
TEST(PendingLoads, TheMachineIsOneTable) {
  const SimpleLoad_Action I = SimpleLoad_Ignore;
  // Rows are the states 0 to 4 and columns the inputs 0 to 5. For example, state 2 with input 3
  // gives SimpleLoad_Cancel, while the same input in state 0 is ignored.
  const SimpleLoad_Action want[5][6] = {
      {SimpleLoad_StopOrStart, I, I, I, I, I},
      {I, SimpleLoad_StartOrIdle, I, I, SimpleLoad_StartOrIdle, I},
      {I, I, SimpleLoad_Swap, SimpleLoad_Cancel, I, I},
      {I, SimpleLoad_SwapLoadEnded, I, I, SimpleLoad_SwapRefused, SimpleLoad_SwapDone},
      {I, I, I, I, I, SimpleLoad_CancelDone},
  };
  for (int s = 0; s < 5; s++)
    for (int i = 0; i < 6; i++) EXPECT_EQ(SimpleDocument_pendingAction(s, i), want[s][i]) << s << "/" << i;
  // A state or input just outside the table, or a negative state, must answer Ignore instead of
  // indexing beyond the rows.
  EXPECT_EQ(SimpleDocument_pendingAction(5, 0), I);
  EXPECT_EQ(SimpleDocument_pendingAction(0, 6), I);
  EXPECT_EQ(SimpleDocument_pendingAction(-1, 0), I);
}

/* ---- the simple screen --------------------------------------------------------------------------- */

TEST(SimpleScreenSizes, FollowTheDrawRotation) {
  Kelda_Screen screen = {};
  screen.width = 480;
  screen.height = 800;
  screen.resolution = 160;
  // The simple screen refers to this Kelda_Screen and does not copy it, since later changes to the
  // fields show through its getters. The structure must therefore outlive it.
  SimpleScreen *s = SimpleScreen_create(&screen, 0);
  ASSERT_NE(s, nullptr);
  // An odd draw rotation exchanges width and height: 480 by 800 becomes 800 by 480 for 1 and 3,
  // and 0 and 2 leave it as it is. The natural width stays 480 throughout.
  struct {
    int rotation, width, height;
  } rows[] = {{0, 480, 800}, {1, 800, 480}, {2, 480, 800}, {3, 800, 480}};
  for (const auto &r : rows) {
    SimpleScreen_setDrawRotation(s, r.rotation);
    EXPECT_EQ(SimpleScreen_width(s), r.width) << r.rotation;
    EXPECT_EQ(SimpleScreen_height(s), r.height) << r.rotation;
    EXPECT_EQ(SimpleScreen_naturalWidth(s), 480) << r.rotation;
    EXPECT_EQ(SimpleScreen_rotation(s), r.rotation);
    EXPECT_TRUE(SimpleScreen_isFullScreen(s));
  }
  // The screen's own odd rotation exchanges the natural sizes only.
  screen.flags = 1u << Kelda_Screen_InputRotationShift;
  // The loop left the draw rotation at 3. Setting it back to 0 means the rotation of 1 read below
  // comes from the screen's flags alone.
  SimpleScreen_setDrawRotation(s, 0);
  EXPECT_EQ(SimpleScreen_naturalWidth(s), 800);
  EXPECT_EQ(SimpleScreen_width(s), 480);
  EXPECT_EQ(SimpleScreen_rotation(s), 1);
  SimpleScreen_destroy(s);
}

// The screen's width in inches for a reflow: no division by a resolution
// of 0, no overflow for a wide screen.
TEST(SimpleScreenSizes, ReflowWidthGuardsItsArithmetic) {
  Kelda_Screen screen = {};
  screen.width = 480;
  screen.height = 800;
  SimpleScreen *s = SimpleScreen_create(&screen, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SimpleScreen_widthInches1616(s), 0);
  screen.resolution = 160;
  // 480 pixels at 160 per inch are 3 inches, held as 16.16 fixed point: 3 << 16 is 196608.
  EXPECT_EQ(SimpleScreen_widthInches1616(s), 3 << 16);
  screen.width = 40000; // 40000 << 16 does not fit 32 bits
  screen.resolution = 1;
  // At resolution 1 the quotient itself, 2621440000, exceeds INT32_MAX, so the answer is clamped
  // and does not wrap to a negative width.
  EXPECT_EQ(SimpleScreen_widthInches1616(s), INT32_MAX);
  screen.resolution = 100;
  // Here the shifted width still overflows 32 bits but the quotient, 26214400, fits. The exact
  // value is expected, so the intermediate has to be 64 bits wide and clamping must look at the
  // result.
  EXPECT_EQ(SimpleScreen_widthInches1616(s), (int32_t)(((int64_t)40000 << 16) / 100));
  SimpleScreen_destroy(s);
}

// Host rotations count from 1, the library's from 0: 1 to 4 become 0 to 3, and anything else tried
// becomes 0. The way back adds 1, and an out-of-range 7 falls back to 1.
TEST(SimpleScreenSizes, HostRotationsConvert) {
  int in[] = {0, 1, 2, 3, 4, 5, -1};
  int want[] = {0, 0, 1, 2, 3, 0, 0};
  for (int i = 0; i < 7; i++) EXPECT_EQ(AppSimple_convertRotation(in[i]), want[i]) << in[i];
  for (int r = 0; r < 4; r++) EXPECT_EQ(AppSimple_convertRotationAlien(r), r + 1);
  EXPECT_EQ(AppSimple_convertRotationAlien(7), 1);
}

/* ---- application events ---------------------------------------------------------------------- */

std::vector<std::vector<intptr_t>> sent;
// Copies the 14 words of an event, which are its number, one further word and 12 payload words, so
// that they can be checked after the callback has returned.
void record(void *, const intptr_t *w) { sent.push_back(std::vector<intptr_t>(w, w + 14)); }

struct AppEvents : ::testing::Test {
  SimpleLib lib = {};
  void SetUp() override {
    sent.clear();
    lib.eventFn = record;
  }
  // Sends information code with the given payload words.
  void info(int code, std::vector<intptr_t> d) {
    // Pads the payload with zeros to 13 words, so a translation that reads further than a row's
    // few values finds zeros and not memory beyond the vector.
    d.resize(13, 0);
    SimpleLib_infoEvent(nullptr, code, d.data(), &lib);
  }
};

TEST_F(AppEvents, InformationCodesBecomeEvents) {
  // A leading 7 is not passed on: {7, 1234} arrives as {1234}. Some codes depend on a value:
  // 0x10023 sends nothing for 0 but event 7 for 5. Others convert it: 0x10018 turns 21 into 3, and
  // 0x10030 turns its last word 5 into 1.
  struct Row {
    int code;
    std::vector<intptr_t> data;
    int event; // -1: nothing is sent
    std::vector<intptr_t> payload;
  } rows[] = {
      {0x10027, {7, 1234}, 0, {1234}},
      {0x10003, {7, 99}, 1, {99}},
      {0x1000F, {7, 50, 2, 3}, 2, {50, 2, 3}},
      {0x10039, {7}, 3, {}},
      {0x10023, {7, 0}, -1, {}},
      {0x10023, {7, 5}, 7, {5}},
      {0x14000, {7, 0x10001, 1}, 6, {0x10001}},
      {0x14000, {7, 0x10001, 2}, -1, {}},
      {0x10018, {0x1006}, -1, {}},
      {0x10018, {21}, 22, {3}},
      {0x10018, {0x1005}, 22, {10}},
      {0x10030, {7, 4, 1, 0, 1}, -1, {}},
      {0x10030, {7, 2, 9, 0, 5}, 12, {2, 9, 1}},
      {0x11000, {1, 2, 3, 4}, 16, {1, 2, 3, 4, -1, -1, 0}},
      {0x1002B, {7}, 23, {0}},
      {0x1002C, {7}, 23, {1}},
      {0x1002A, {5}, -1, {}}, // the pointer threshold alone: no event without a URL
      {0x12345, {7}, -1, {}},
  };
  for (const Row &r : rows) {
    sent.clear();
    info(r.code, r.data);
    if (r.event < 0) {
      EXPECT_TRUE(sent.empty()) << std::hex << r.code;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << std::hex << r.code;
    EXPECT_EQ(sent[0][0], r.event) << std::hex << r.code;
    EXPECT_EQ(sent[0][1], 0);
    // Checks all 12 payload words, so words the row does not list must be 0 and no stray value may
    // leak into an event.
    for (size_t i = 0; i < 12; i++)
      EXPECT_EQ(sent[0][2 + i], i < r.payload.size() ? r.payload[i] : 0) << std::hex << r.code << " word " << 2 + i;
  }
}

TEST_F(AppEvents, ErrorsBecomeEventFourUnfiltered) {
  // The list names event 4 itself, yet the error events below still arrive, which shows that
  // errors bypass the exclusion list. It is static because lib keeps a pointer to it.
  static const int exclusion[] = {4, 0, SimpleLib_Event_ListEnd};
  lib.exclusion = exclusion;
  // The kind is the first payload word and oom the second. A cause of QuarelErrorCause_OutOfMemory
  // sets oom to 1, also for a failed translation, whose kind stays 1. A kind of -1 means that
  // nothing is sent.
  struct Row {
    int code, cause, kind, oom;
  } rows[] = {
      {QuarelDocumentError_AgentMatchFailed, QuarelErrorCause_Unknown, 3, 0},
      {QuarelDocumentError_AgentMatchFailedNoData, QuarelErrorCause_Unknown, 3, 0},
      {QuarelDocumentError_DocumentTranslationFailed, QuarelErrorCause_OutOfMemory, 1, 1},
      {QuarelDocumentError_InternalError, QuarelErrorCause_Unknown, 4, 0},
      {QuarelDocumentError_DocumentPasswordProtected, QuarelErrorCause_Unknown, 2, 0},
      {QuarelError_OutOfMemory, QuarelErrorCause_OutOfMemory, 5, 1},
      {QuarelDocumentError_UnsupportedCharset, QuarelErrorCause_Unknown, -1, 0},
  };
  for (const Row &r : rows) {
    sent.clear();
    QuarelErrorData data = {nullptr, (QuarelErrorCause)r.cause, 0};
    SimpleLib_errorEvent(nullptr, r.code, &data, &lib);
    if (r.kind < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 4);
    EXPECT_EQ(sent[0][2], r.kind);
    EXPECT_EQ(sent[0][3], r.oom);
  }
  // The exclusion list holds 0: loading events are dropped, others not.
  sent.clear();
  info(0x10027, {7, 1});
  info(0x10003, {7, 1});
  // Code 0x10027 becomes event 0 and is dropped; 0x10003 becomes event 1 and is the one left.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 1);
}

TEST_F(AppEvents, AnExclusionListStartingWithTheEndFiltersNothing) {
  // Reading stops at the end mark, so the 0 behind it does not count and event 0 is still
  // delivered.
  static const int none[] = {SimpleLib_Event_ListEnd, 0};
  lib.exclusion = none;
  info(0x10027, {7, 1});
  EXPECT_EQ(sent.size(), 1u);
  SimpleLib_Event e = {};
  // Sending answers 0 once the event is handed over, and 8 when the event, the handle or the
  // handle's event function is null.
  EXPECT_EQ(SimpleLib_sendCallback(&lib, &e), 0);
  EXPECT_EQ(SimpleLib_sendCallback(&lib, nullptr), 8);
  EXPECT_EQ(SimpleLib_sendCallback(nullptr, &e), 8);
  lib.eventFn = nullptr;
  EXPECT_EQ(SimpleLib_sendCallback(&lib, &e), 8);
}

/* ---- facades without their records ---------------------------------------------------------- */

TEST(Facades, MissingRecordsAnswerTheirDefaults) {
  // The values 7 and 9 are markers: finding them unchanged shows that a call without a record
  // leaves its outputs alone.
  float w = 7, h = 9;
  EXPECT_EQ(CommonDispman_opaqueCacheGetMode(nullptr), 1);
  EXPECT_EQ(CommonDispman_getMinPageSizeInInches(nullptr, 0, &w, &h), 0);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(CommonDispman_getDisplay(nullptr), nullptr);
  Point p = CommonDocView_getViewPanOffset(nullptr, 3, 4);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  // Starts as a non-null address that is never followed, so the null found afterwards proves that
  // create wrote its output even without a record.
  UnidispDocView *v = (UnidispDocView *)&p;
  EXPECT_EQ(CommonDocView_create(nullptr, nullptr, &v), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(CommonDocView_reopen(nullptr, nullptr), 0);
}

/* ---- the control's table -------------------------------------------------------------------- */

// A document control reaches the library's own functions with nothing
// stored in the engine context (no start step fills a table); a test's
// table replaces them until it is removed.
TEST(ControlTable, TheLibrarysOwnUnlessATestStoresOne) {
  Kelda_Context engine = {};
  const SimpleLib_Functions *own = SimpleLib_functions();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->create, SimpleLib_create);
  EXPECT_EQ(own->undoOperation, SimpleLib_undoOperation);
  EXPECT_EQ(SimpleLib_functionsFor(nullptr), own);
  EXPECT_EQ(SimpleLib_functionsFor(&engine), own);
  const SimpleLib_Functions fake = {};
  // The context keeps the address of the table, not a copy, so fake has to live until the null
  // call below brings the library's own table back.
  SimpleLib_setTestFunctions(&engine, &fake);
  EXPECT_EQ(SimpleLib_functionsFor(&engine), &fake);
  SimpleLib_setTestFunctions(&engine, nullptr);
  EXPECT_EQ(SimpleLib_functionsFor(&engine), own);
  SimpleLib_setTestFunctions(nullptr, &fake); // no engine: nothing stored
}

} // namespace
