// The engine's start-up and shut-down order, the host API's edge cases, the
// screen database, version texts and locale settings.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/core_slot.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/files/file_service.h"
#include "libraries/formula/formula_slot.h"
#include "libraries/images/images_slot.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/core/key_handler.h"
#include "libraries/core/qev.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/tests/core_fixture.h"
#include "libraries/core/version.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/style/edr_dom_style.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/images/image_formats.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/files/file_fss.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/styles/styles_slot.h"

namespace core_test {
namespace {

/* ---- start-up and shut-down order ------------------------------------------------ */

std::vector<std::string> startTrace;
// The sign goes in front of the name, so a start of Event is stored as "+Event" and its stop as
// "-Event". The tests rely on this: the first character tells the direction and substr(1) gives
// the bare step name.
void recordStep(const char *step, int starting, void *) {
  startTrace.push_back(std::string(starting ? "+" : "-") + step);
}

// Takes the place of the picture format initialiser, which is a required argument. The 0 counts as
// success, so the start goes on with no formats registered.
int noFormats(Kelda_Context *) { return 0; }
// Written out as single units, so the closing 0 has to be given by hand; an initialiser list adds
// no terminator.
const uint16_t FontRoot[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 'f', '/', 0};
const uint16_t *const Resources = (const uint16_t *)u"file:///nonexistent-resources/";

// The engine path as the application runs it; 0 or the failing code, with
// everything undone either way.
int startAndStop(void *data) {
  // The void pointer parameter and int result let Pal_Mem_Test_everyFailure call this function
  // directly as well as the lambdas of the tests here.
  Kelda_Context *ctx = (Kelda_Context *)data;
  int err = Kelda_initialise_pre_properties(ctx, Fs_Systems_registerFileFss, nullptr);
  // A failed first half has already undone its own steps, so nothing is finalised here. The trace
  // comparison in AFailingStepUnwindsWhatCameBefore would show a step left running or stopped
  // twice.
  if (err != 0) return err;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"starttest");
  // Without a property store the second half was never tried, so the matching finaliser of the
  // first half is enough, and the null store is reported as out of memory.
  if (ctx->properties == nullptr) {
    Kelda_finalise_pre_properties(ctx, Fs_Systems_registerFileFss);
    return Error_OutOfMemory;
  }
  err = Pal_Properties_initialiseCbHandlers(ctx);
  if (err == 0)
    err = Kelda_initialise_post_propertiesCommon(ctx, nullptr, FontRoot, Resources, noFormats,
                                                 nullptr, nullptr);
  // Reached after success and after a failure of the handlers or of the second half. In the
  // failing cases part of the engine is already down, and the exact traces below require that this
  // call does not stop those steps again.
  Kelda_finalise(ctx, Fs_Systems_registerFileFss);
  return err;
}

// Needs the core thread, because onCore queues its work to the event loop running there. The
// derived tests then start and stop a second set of modules on that thread's context.
class StartOrder : public CoreEngine {
 protected:
  void SetUp() override { start(true); }
  // The trace and the forced failure are set without a context, so they would stay in force for
  // later tests. Both are cleared before the base class shuts the engine down, which also keeps
  // that shutdown out of startTrace.
  void TearDown() override {
    Kelda_Start_setTrace(nullptr, nullptr);
    Kelda_Start_failStep(nullptr, 0);
    CoreEngine::TearDown();
  }
};

TEST_F(StartOrder, BothPathsRunInOrderAndFinaliseInReverse) {
  startTrace.clear();
  Kelda_Start_setTrace(recordStep, nullptr);
  // Starts at -1, a value no successful run gives, so an event that never ran fails the check
  // below instead of passing as 0.
  int result = -1;
  onCore([&] { result = startAndStop(ctx); });
  EXPECT_EQ(result, 0);
  std::vector<std::string> starts, stops;
  for (const std::string &s : startTrace) (s[0] == '+' ? starts : stops).push_back(s.substr(1));
  // An assertion rather than an expectation, because the lines below index elements 10 and 11 and
  // take the first and last element.
  ASSERT_GE(starts.size(), 30u);
  EXPECT_EQ(starts.front(), "ShutdownCallbacks");
  // The first path fills positions 0 to 10 and ends with SSheet; Choices at 11 is the first step
  // after the properties are open. A step added to the first path moves both numbers.
  EXPECT_EQ(starts[10], "SSheet");
  EXPECT_EQ(starts[11], "Choices");
  EXPECT_EQ(starts.back(), "History");
  // Post-properties modules stop first, each path in reverse.
  std::vector<std::string> reversed(starts.rbegin(), starts.rend());
  EXPECT_EQ(stops, reversed);
  // Finalising has to clear these pointers as well as free what they led to, since the same
  // context is started again by other runs.
  EXPECT_EQ(ctx->events, nullptr);
  EXPECT_EQ(ctx->workerPool, nullptr);
  EXPECT_EQ(Core_slot(ctx)->screens, nullptr);
}

// A step failing at each position returns its code and undoes exactly the
// steps before it.
TEST_F(StartOrder, AFailingStepUnwindsWhatCameBefore) {
  onCore([&] { EXPECT_EQ(startAndStop(ctx), 0); }); // the core thread's own records, once
  // The names must match the traced ones letter for letter, or the search below finds nothing and
  // the assertion on failAt stops the test. This is a selection: 23 names, while a full start
  // traces at least 30.
  const char *steps[] = {"ShutdownCallbacks", "Worker", "Event", "FileSystems", "Uconv", "SSheet",
                         "Choices", "FileCache", "Jpeg", "Mimeout", "Image", "ImageFormats",
                         "ImagePlaceholder", "Css", "Edr", "Cde", "ScreenDB", "AppFinalise", "Layout",
                         "AgentList", "ScreenModule", "Db", "History"};
  Kelda_Start_setTrace(recordStep, nullptr);
  for (const char *step : steps) {
    startTrace.clear();
    // Any code that the engine passes on unchanged would do; startAndStop must hand back this same
    // 77.
    Kelda_Start_failStep(step, 77);
    size_t bytes = 0;
    int result = -1;
    // Taken anew for each step, so memory left behind is blamed on the step that failed and does
    // not carry over into the next comparison.
    bytes = Pal_Mem_Test_allocatedBytes();
    onCore([&] { result = startAndStop(ctx); });
    // Measured once the stopped threads have ended.
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), bytes) << step;
    EXPECT_EQ(result, 77) << step;
    // Everything started before the failure stops, in reverse, and nothing else.
    size_t failAt = 0;
    while (failAt < startTrace.size() && startTrace[failAt] != std::string("+") + step) failAt++;
    // The failing step is traced as started but gets no stop entry, so it divides the trace in
    // two. If Choices fails, failAt is 11: the 11 names before it must be followed by 11 stops
    // beginning with "-SSheet". If ShutdownCallbacks fails, failAt is 0 and both halves are empty.
    ASSERT_LT(failAt, startTrace.size()) << step;
    std::vector<std::string> before, after;
    for (size_t i = 0; i < failAt; i++) before.push_back(startTrace[i].substr(1));
    for (size_t i = failAt + 1; i < startTrace.size(); i++) after.push_back(startTrace[i]);
    std::vector<std::string> want;
    // Builds the expected tail by walking the started names backwards. Comparing whole vectors
    // catches a missing stop, an extra one and a wrong order alike.
    for (auto it = before.rbegin(); it != before.rend(); ++it) want.push_back("-" + *it);
    EXPECT_EQ(after, want) << step;
  }
}

// The rows of the document engine and its pictures that allocate, each
// meeting exhausted memory as it starts: every allocation fails from its
// start until the next step is traced. The engine refuses to start with
// out of memory, recorded as dropped, and leaves nothing allocated.
const char *exhaustedRow;
// True from the traced start of the chosen row until the next traced step, which is the time
// during which allocations are made to fail.
bool exhausting;
unsigned long refusedInRow;
void exhaustAt(const char *step, int starting, void *) {
  // This block comes before the arming one, so the call that arms is not also the call that
  // disarms. A row that fails has no stop entry of its own; the next call is then the stop of the
  // row before it, and the unwinding runs with memory available again.
  if (exhausting) {
    refusedInRow += Pal_Mem_Test_failuresInjected();
    Pal_Mem_Test_disarm();
    exhausting = false;
  }
  if (starting && Pal_strcmp(step, exhaustedRow) == 0) {
    Pal_Mem_Test_failAllocation(1, 0);
    exhausting = true;
  }
}

TEST_F(StartOrder, RowsMeetingExhaustedMemoryRefuseTheStart) {
  onCore([&] { EXPECT_EQ(startAndStop(ctx), 0); }); // the core thread's own records, once
  Kelda_Start_setTrace(exhaustAt, nullptr);
  for (const char *row : {"ImagePlaceholder", "Cde"}) {
    // Keeping the bare pointer is enough, because the names are string literals and live as long
    // as the program.
    exhaustedRow = row;
    size_t bytes = Pal_Mem_Test_allocatedBytes();
    int result = -1;
    refusedInRow = 0;
    onCore([&] { result = startAndStop(ctx); });
    // Still true would mean that no step was traced after the row, so the failing of allocations
    // would be in force while the checks below run.
    EXPECT_FALSE(exhausting) << row;
    EXPECT_EQ(result, Error_OutOfMemory) << row;
    // Shows that the row really asked for memory and was refused; without this, an out of memory
    // result from elsewhere could pass for the one under test.
    EXPECT_GT(refusedInRow, 0u) << row;
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), bytes) << row;
    EXPECT_EQ(Edr_slot(ctx)->cde, nullptr) << row;
    EXPECT_EQ(Images_slot(ctx)->imagePlaceholders, nullptr) << row;
  }
}

// A started engine has the document engine, and placeholder pictures even
// where its resource folder holds none (the built-in copies stand in);
// shut-down takes them away again. The built-in copies lie under the
// engine's file directory.
TEST_F(StartOrder, AStartedEngineHasTheDocumentEngineAndPlaceholders) {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char dir[] = "/tmp/kelda-start-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Set before the start and removed after the stop, so that the engine sees this folder for its
  // whole life and later tests do not see it.
  setenv("KELDA_DIRECTORY", dir, 1);
  int result = -1;
  bool cde = false, language = false;
  int placeholders = 0;
  onCore([&] {
    result = Kelda_initialise_pre_properties(ctx, Fs_Systems_registerFileFss, nullptr);
    // Leaves the lambda alone. The flags keep their false and 0, so the expectations after onCore
    // fail, and the first half has already undone itself.
    if (result != 0) return;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"enginetest");
    result = ctx->properties == nullptr ? Error_OutOfMemory : Pal_Properties_initialiseCbHandlers(ctx);
    if (result == 0)
      result = Kelda_initialise_post_propertiesCommon(ctx, nullptr, FontRoot, Resources, Image_Formats_initialise,
                                                      nullptr, nullptr);
    // These readings have to be taken before Kelda_finalise, which sets the same pointers back to
    // null, as the last three expectations confirm.
    cde = Edr_slot(ctx)->cde != nullptr && Cde_getThumbResolution(ctx) == 8;
    language = Formula_slot(ctx)->ssheetLanguage != nullptr; // the formula engine's names
    // Each picture found adds 1, so the sum equals ImagePlaceholder_Count only when no index gives
    // null.
    for (int i = 0; i < ImagePlaceholder_Count; i++) placeholders += ImagePlaceholder_retrieve(ctx, i) != nullptr;
    Kelda_finalise(ctx, Fs_Systems_registerFileFss);
  });
  unsetenv("KELDA_DIRECTORY");
  rmdir(dir);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(cde);
  EXPECT_TRUE(language);
  EXPECT_EQ(placeholders, ImagePlaceholder_Count);
  EXPECT_EQ(Edr_slot(ctx)->cde, nullptr);
  EXPECT_EQ(Images_slot(ctx)->imagePlaceholders, nullptr);
  EXPECT_EQ(Formula_slot(ctx)->ssheetLanguage, nullptr);
}

// The subsets start their rows alone and in list order, and a failing row
// undoes those before it.
TEST_F(StartOrder, TheDocumentEngineSubsetStartsItsRowsAlone) {
  startTrace.clear();
  Kelda_Start_setTrace(recordStep, nullptr);
  int result = -1;
  onCore([&] {
    // No property store is opened and neither half of the full start runs first: the three rows
    // come up on the context as the core thread left it.
    result = Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr);
    EXPECT_NE(Edr_slot(ctx)->cde, nullptr);
    Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Edr_slot(ctx)->cde, nullptr);
  std::vector<std::string> want = {"+Edr", "+Cde", "+Layout", "-Layout", "-Cde", "-Edr"};
  EXPECT_EQ(startTrace, want);

  startTrace.clear();
  Kelda_Start_failStep("Layout", 77);
  onCore([&] { result = Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr); });
  EXPECT_EQ(result, 77);
  EXPECT_EQ(Edr_slot(ctx)->cde, nullptr);
  // "+Layout" is there because a step is traced before it is tried; the missing "-Layout" shows
  // that a row that failed is not stopped.
  want = {"+Edr", "+Cde", "+Layout", "-Cde", "-Edr"};
  EXPECT_EQ(startTrace, want);
  // Asked directly from the host thread, with the Layout failure still armed. An unknown subset
  // number and a null context both give the argument error and not 77.
  EXPECT_EQ(Kelda_Start_subset(ctx, 99, nullptr), Error_BadArgument);
  EXPECT_EQ(Kelda_Start_subset(nullptr, Kelda_StartSubset_DocumentEngine, nullptr), Error_BadArgument);
}

// A subset stops only what it started: a stop without a start, a second
// stop and a stop after a failed start leave the modules alone. A subset
// may draw rows from more than one list, in list order.
TEST_F(StartOrder, ASubsetStopsOnlyWhatItStarted) {
  startTrace.clear();
  Kelda_Start_setTrace(recordStep, nullptr);
  int result = -1;
  onCore([&] {
    // Nothing has been started yet, so this must add no entry: the expected trace begins with
    // "+Edr". The second of the two stops further down is likewise expected to leave no mark.
    Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
    result = Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr);
    Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
    Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
  });
  EXPECT_EQ(result, 0);
  std::vector<std::string> want = {"+Edr", "+Cde", "+Layout", "-Layout", "-Cde", "-Edr"};
  EXPECT_EQ(startTrace, want);

  startTrace.clear();
  Kelda_Start_failStep("FileCache", 77);
  onCore([&] {
    result = Kelda_Start_subset(ctx, Kelda_StartSubset_Services, nullptr);
    // The failed start has already stopped Opc and FsConfigure, so this call must find nothing to
    // do. Otherwise the two would appear a second time at the end of the trace.
    Kelda_Stop_subset(ctx, Kelda_StartSubset_Services);
  });
  EXPECT_EQ(result, 77);
  want = {"+Opc", "+FsConfigure", "+FileCache", "-FsConfigure", "-Opc"};
  EXPECT_EQ(startTrace, want);
}

// The application's own start runs after the CSS module: it sees the CSS
// parser's functions registered; shut-down clears them.
int cssFunctionsSeen = -1;
// Handed in as the application's own start step. It leaves 1 in cssFunctionsSeen if the table and
// all six functions are there, 0 if one is missing, and the -1 stays if it never ran. It returns 0
// either way, so a missing function shows up in the expectation and not as a failed start.
int recordCssFunctions(Kelda_Context *ctx) {
  const Dom_Style_CssParserFuncs *f = Edr_slot(ctx)->cssParserFuncs;
  cssFunctionsSeen = f != nullptr && f->getRule != nullptr && f->setRule != nullptr && f->setProp != nullptr &&
                     f->getProp != nullptr && f->propToEdrStyle != nullptr && f->parselineEx != nullptr;
  return 0;
}

TEST_F(StartOrder, AStartedEngineHasTheCssParserFunctions) {
  int result = -1;
  onCore([&] {
    result = Kelda_initialise_pre_properties(ctx, Fs_Systems_registerFileFss, nullptr);
    if (result != 0) return;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"csstest");
    result = ctx->properties == nullptr ? Error_OutOfMemory : Pal_Properties_initialiseCbHandlers(ctx);
    if (result == 0)
      result = Kelda_initialise_post_propertiesCommon(ctx, nullptr, FontRoot, Resources, noFormats,
                                                      recordCssFunctions, nullptr);
    Kelda_finalise(ctx, Fs_Systems_registerFileFss);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cssFunctionsSeen, 1);
  // The table seen during the start must be gone again, together with the data of the styles
  // module.
  EXPECT_EQ(Edr_slot(ctx)->cssParserFuncs, nullptr);
  EXPECT_EQ(Styles_slot(ctx)->cssData, nullptr);
}

TEST_F(StartOrder, EveryAllocationFailureLeavesNoEngineMemory) {
  onCore([&] {
    EXPECT_EQ(startAndStop(ctx), 0); // the core thread's own records, once
    Pal_Mem_Test_Report report;
    // The harness runs startAndStop over and over on this context, inside a single core event. It
    // works because startAndStop leaves the context ready for another start whatever its result
    // was; on failure the report names the allocation concerned.
    EXPECT_EQ(Pal_Mem_Test_everyFailure(startAndStop, ctx, Pal_Mem_Test_AllowRecovery, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault;
    // Guards against an empty success: a run that gave up early would make few allocations and
    // have little to get wrong.
    EXPECT_GT(report.allocations, 20u);
  });
}

TEST(StartArguments, MissingArgumentsAreRefused) {
  EXPECT_EQ(Kelda_initialise_pre_properties(nullptr, nullptr, nullptr), Error_BadArgument);
  // Each of the two calls leaves out one argument and gives the others that matter: first the font
  // root, then the format initialiser. The resource folder is present in both, so it cannot be the
  // reason for the refusal.
  EXPECT_EQ(Kelda_initialise_post_propertiesCommon(KeldaTest_context(), nullptr, nullptr, Resources,
                                                   noFormats, nullptr, nullptr),
            Error_BadArgument);
  EXPECT_EQ(Kelda_initialise_post_propertiesCommon(KeldaTest_context(), nullptr, FontRoot, Resources,
                                                   nullptr, nullptr, nullptr),
            Error_BadArgument);
  EXPECT_EQ(Foundation_initialise(nullptr, nullptr, nullptr, nullptr), Error_BadArgument);
  // Finalising nothing must return quietly; the call has no result to check, so reaching the next
  // line is the test.
  Kelda_finalise(nullptr, nullptr);
  EXPECT_EQ(Quarel_Agent_RegisterAll(nullptr), 0);
}

/* ---- host API ------------------------------------------------------------------------- */

TEST_F(CoreEngine, LoadFlagsAllowOneKindOfLoadAtATime) {
  // 0x21 joins the bits 0x20 and 0x01, and 0x03 joins 0x02 and 0x01; both are refused. The single
  // bits 0x04, 0x20 and 0x40 are accepted, and so is 0.
  struct Case {
    int flags;
    int result;
  } cases[] = {{0x21, 0}, {0x03, 0}, {0x04, 1}, {0x20, 1}, {0x40, 1}, {0, 1}};
  for (const Case &c : cases) {
    EXPECT_EQ(QevDocument_load(core, 1, "/tmp/a.doc", nullptr, c.flags), c.result) << c.flags;
  }
  // One record for each of the four accepted loads; the two refused ones must queue nothing. The
  // scheduler is not run in between, so the records are still waiting.
  EXPECT_EQ(AppEvent_noOfEvents(h->queue), 4);
  AppEvent_emptyQueue(h->queue); // releases the load records
}

TEST_F(CoreEngine, RequestsNeedTheirHandlerSlot) {
  // This local hides the fixture's member of the same name, which holds the host's earlier core
  // and is needed by stop().
  OsHooks_Handler saved = h->handlers.resizeRotate;
  h->handlers.resizeRotate = nullptr;
  EXPECT_EQ(QuarelScreen_resizeRotate(core, 1, 2, 0, 0, QuarelRotation0), 0);
  EXPECT_EQ(QuarelScreen_physicalRotation(core, 1), 0);
  h->handlers.resizeRotate = saved;
  EXPECT_EQ(QuarelScreen_resizeRotate(core, 1, 2, 0, 0, QuarelRotation0), 1);
  // Counts all three requests so far: the two made with an empty slot returned 0 and queued
  // nothing, the last one queued its event.
  EXPECT_EQ(AppEvent_noOfEvents(h->queue), 1);
  AppEvent_emptyQueue(h->queue);
}

TEST_F(CoreEngine, TimerExpiryWhileSuspendedIsReplayedOnResume) {
  // Idle first, so that the replayed expiry is visible as a state change.
  OsHooks_HostEvent idle = {AppEvent_Host_TimerExpiry, core, {(intptr_t)h->timerReference}};
  EXPECT_EQ(OsHooks_appEventSend(&idle), 1);
  ASSERT_EQ(core->runState, OsHooks_RunState_Idle);
  // Forced back, so that a later change to Idle can only come from another delivered expiry.
  core->runState = OsHooks_RunState_Runnable;
  uint32_t before = Kelda_Timer_getUpTimeNoKick(core);
  QuarelApp_suspend(core);
  // The fixture's clock is frozen, so this alone moves it, from 1000 to 1500, while the engine is
  // suspended. The up time read after the resume must equal the earlier reading: the 500 ms do not
  // count.
  core->clockBase += 500;
  // Accepted with 1 although it is held back; the expiry is remembered in timerFiredWhileSuspended
  // until the resume.
  EXPECT_EQ(QuarelApp_timerExpiry(core, h->timerReference), 1);
  EXPECT_EQ(core->runState, OsHooks_RunState_Runnable); // not delivered yet
  QuarelApp_resume(core);
  EXPECT_EQ(core->runState, OsHooks_RunState_Idle); // delivered by the resume
  EXPECT_EQ(Kelda_Timer_getUpTimeNoKick(core), before);
  EXPECT_EQ(h->timerFiredWhileSuspended, 0);
}

// An expiry the door refuses on resume is lost: it is said, not dropped.
TEST_F(CoreEngine, ReplayedExpiryTheDoorRefusesIsReported) {
  std::string said;
  // The capture gets the address of a local string, so it has to be taken off again before the
  // test returns.
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &said);
  QuarelApp_suspend(core);
  EXPECT_EQ(QuarelApp_timerExpiry(core, h->timerReference), 1);
  h->inEventSend = 1; // as if another thread were inside the door
  QuarelApp_resume(core);
  // Put back at once, because the shutdown in TearDown has to get through the same door.
  h->inEventSend = 0;
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_NE(said.find("QevCore_resume: the timer that fired while suspended was refused"), std::string::npos)
      << said;
  // Cleared although the delivery failed, so the next resume does not try the same expiry again.
  EXPECT_EQ(h->timerFiredWhileSuspended, 0);
}

TEST(HostApi, ScreenFormatSizes) {
  // The formats 4, 6 and 9 and the far too large 77 have no size and give 0, so a caller must be
  // ready for 0 before using the result in a multiplication or division.
  struct Case {
    int format;
    int bytes;
  } cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 4}, {4, 0}, {5, 2}, {6, 0}, {9, 0}, {77, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(QuarelScreen_getScreenFormatSize((QuarelScreenFormat)c.format), c.bytes) << c.format;
}

TEST_F(CoreThread, ConfigurationFromASoftThreadAppliesAtOnce) {
  uint32_t seen = 0;
  onCore([&] {
    EXPECT_EQ(QevConfig_setInt(core, 0, "Soft_Key", 12), 1);
    // Read back within the same event, before control returns to the scheduler. A setting that was
    // merely queued would still give the default 0 here.
    seen = Pal_Properties_getInt(ctx, ctx->properties, "Soft_Key", 0);
  });
  EXPECT_EQ(seen, 12u);
}

TEST_F(CoreThread, TimeSliceAndKeyBehaviourWords) {
  QuarelApp_setTimeSlice(core, 30, 0); // a zero slice is ignored
  // Still the value from before the call: the zero slice makes the whole call void, including the
  // 30 given with it.
  EXPECT_EQ(core->runPeriod, 20);
  QuarelApp_setTimeSlice(core, 30, 10);
  EXPECT_EQ(core->runPeriod, 30);
  QuarelApp_setKeyBehaviour(core, 1, 0);
  int a = -1, b = -1;
  QuarelApp_getKeyBehaviour(core, &a, &b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  // Both outputs may be null; the call then has nothing to store.
  QuarelApp_getKeyBehaviour(core, nullptr, nullptr);
}

/* ---- locale ---------------------------------------------------------------------------- */

TEST(Locale, UtcDifferenceRange) {
  // The shared test core and not an engine of the fixture, so what is changed here is seen by
  // later tests as well.
  Quarel_Context *core = KeldaTest_core();
  struct Case {
    int seconds;
    // The limits belong to the range: 50400 s is 14 hours ahead and -43200 s is 12 hours behind,
    // and one second beyond either is refused.
    int result;
  } cases[] = {{50400, 1}, {50401, 0}, {-43200, 1}, {-43201, 0}, {3600, 1}};
  for (const Case &c : cases) {
    // A marker outside the tested values, set before each call, so that a refused call can be seen
    // to leave the field alone.
    core->utcDifference = 7;
    EXPECT_EQ(QuarelLocale_setUtcDifference(core, c.seconds, -2), c.result) << c.seconds;
    EXPECT_EQ(core->utcDifference, c.result ? c.seconds : 7);
  }
  EXPECT_EQ(core->dstOffsetMinutes, 0); // a negative answer is taken as 0
  core->utcDifference = INT32_MIN;
}

TEST(Locale, NumberConventionsAndName) {
  Quarel_Context *core = KeldaTest_core();
  EXPECT_EQ(QuarelLocale_setNumberConventions(core, ",", ".", "\3\3\0"), 1);
  EXPECT_STREQ(core->numberConventions->decimalPoint, ",");
  EXPECT_STREQ(core->numberConventions->thousandsSeparator, ".");
  // Four characters are too long for a separator, and below it an empty decimal point is refused.
  // The "." read afterwards shows that neither call replaced the conventions set first.
  EXPECT_EQ(QuarelLocale_setNumberConventions(core, ",", "....", nullptr), 0);
  EXPECT_EQ(QuarelLocale_setNumberConventions(core, "", ".", nullptr), 0);
  EXPECT_STREQ(core->numberConventions->thousandsSeparator, ".");
  core->numberConventions = nullptr;
  int index = core->localeIndex;
  // An unknown name returns 0 and keeps the locale index, yet the device locale takes the new
  // name, so the two can differ afterwards.
  EXPECT_EQ(QuarelLocale_set(core, "xx-YY"), 0);
  EXPECT_EQ(core->localeIndex, index);
  EXPECT_STREQ(Pal_getDeviceLocale(), "xx-YY");
  EXPECT_EQ(QuarelLocale_set(core, "fr-FR"), 1);
  EXPECT_EQ(core->localeIndex, Pal_Locale_getIndexFromName("fr-FR"));
}

TEST_F(CoreEngine, DateStringsAreCheckedBeforeAnyChange) {
  // Given once in the first call. The later calls pass null for the names, which clears them; a
  // caller that wants to keep a text has to pass it again.
  const char *days[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
  struct Case {
    const char *format;
    int result;
  } cases[] = {{"%d.%m.%Y %H:%M", 1}, {"%%x", 1}, {"date %c", 0}, {"%d %", 0}, {"%X", 0}};
  ASSERT_EQ(QuarelLocale_setDateStrings(core, "long", "short", "time", "first", days, nullptr,
                                        nullptr, nullptr, nullptr),
            1);
  for (const Case &c : cases) {
    EXPECT_EQ(QuarelLocale_setDateStrings(core, nullptr, nullptr, nullptr, c.format, nullptr,
                                          nullptr, nullptr, nullptr, nullptr),
              c.result)
        << c.format;
    if (c.result == 0) continue;
    // Index 3 is the fourth text after the core argument, the one in which the case's format is
    // passed.
    EXPECT_STREQ(core->dateFormats[3], c.format);
    EXPECT_EQ(core->weekdayNames[0], nullptr); // every text is replaced
  }
  // Three calls were accepted, the first one and two of the cases, and the value is 1: it does not
  // grow with the number of calls.
  EXPECT_EQ(core->dateStringsFinaliser, 1);
}

TEST_F(CoreThread, CurrencySymbolGoesToTheProperties) {
  int empty = -1, set = -1;
  std::string stored;
  onCore([&] {
    empty = QuarelLocale_setCurrencySymbol(core, "");
    set = QuarelLocale_setCurrencySymbol(core, "EUR");
    uint16_t *v = Pal_Properties_getString(ctx, ctx->properties, "CurrencySymbol", nullptr);
    // Narrows unit by unit, which is enough for the ASCII letters expected here; a null result
    // leaves the string empty and fails the comparison.
    for (uint16_t *p = v; p != nullptr && *p; p++) stored += (char)*p;
    // The string read from the properties belongs to the caller.
    Pal_Mem_free(v);
  });
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(stored, "EUR");
}

/* ---- version texts and load data ---------------------------------------------------------- */

TEST(Version, FieldsAndTheirSizes) {
  Quarel_Context *core = KeldaTest_core();
  size_t len = 0;
  // A null buffer asks for the size, which comes back through len with the terminator counted: 5
  // characters and 1 make 6.
  EXPECT_EQ(QuarelVersion_getVersion(core, nullptr, &len), 1);
  EXPECT_EQ(len, 6u); // "1.0.0" and its NUL
  char small[4] = {'x', 'x', 'x', 'x'};
  len = sizeof small;
  // Four bytes hold "1.0" and the terminator. The text is cut, the call still returns 1, and the x
  // filling shows that the terminator was really written.
  EXPECT_EQ(QuarelVersion_getVersion(core, small, &len), 1);
  EXPECT_STREQ(small, "1.0");
  char buf[64];
  len = sizeof buf;
  EXPECT_EQ(QuarelVersion_getCustomer(core, buf, &len), 1);
  EXPECT_STREQ(buf, "Kelda Viewer");
  len = sizeof buf;
  EXPECT_EQ(QuarelVersion_getIssue(core, buf, &len), 1);
  EXPECT_STREQ(buf, "2026-12");
  // A buffer of size 0 is not a size query: it cannot even take the terminator, so the answer is
  // 0, unlike the null buffer above.
  len = 0;
  EXPECT_EQ(QuarelVersion_getIssue(core, buf, &len), 0); // an empty buffer
  EXPECT_EQ(QuarelVersion_getIssue(nullptr, nullptr, &len), 0);
  EXPECT_EQ(App_Version_getBuffer(1), nullptr);
}

TEST(Version, StringsFromTheEnd) {
  uint16_t **strings = App_Version_getStrings(KeldaTest_context());
  ASSERT_NE(strings, nullptr);
  // Accepts null and gives an empty string for it, so a missing entry shows as a failed
  // comparison.
  auto text = [](const uint16_t *s) {
    std::string out;
    for (; s != nullptr && *s; s++) out += (char)*s;
    return out;
  };
  EXPECT_EQ(text(strings[0]), "core");
  EXPECT_EQ(text(strings[1]), "2026-12");
  EXPECT_EQ(text(strings[2]), "1.0.0");
  EXPECT_EQ(text(strings[3]), "Kelda Viewer");
  // Takes the address of the array pointer, so that it can free the array and clear the caller's
  // variable in one call.
  App_Version_destroyStrings(&strings);
  EXPECT_EQ(strings, nullptr);
  App_Version_destroyStrings(nullptr);
}

TEST(AgentLoadData, CopyAndDestroy) {
  Kelda_AgentLoadData *data = Kelda_AgentLoadData_create();
  ASSERT_NE(data, nullptr);
  // A mere value in pointer form, never followed; the copy must hold the same value in the same
  // slot.
  data->agentData[2] = (void *)5;
  Kelda_AgentLoadData *copy = data->copy(data);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->agentData[2], (void *)5);
  // Original and copy are destroyed separately, the original first, so the copy may not depend on
  // anything the original owns.
  Kelda_AgentLoadData_destroy(&data);
  Kelda_AgentLoadData_destroy(&copy);
  EXPECT_EQ(data, nullptr);
  Kelda_AgentLoadData_destroy(&data); // holds null: nothing
}

/* ---- screen database ------------------------------------------------------------------------ */

std::vector<int> controls;
// Notes the operation alone and answers 0, which lets the lock and unlock calls below succeed.
int recordControl(Kelda_Screen *, void *, int operation, void *) {
  controls.push_back(operation);
  return 0;
}

TEST(ScreenDatabase, NumbersFollowTheListOrder) {
  Kelda_Context *ctx = KeldaTest_context();
  ASSERT_EQ(ScreenDB_initialise(ctx), 0);
  Kelda_Screen *s[3];
  // The loop variable refers to the array element itself, so the initialiser's output lands in s.
  for (Kelda_Screen *&screen : s) {
    ASSERT_EQ(Kelda_Screen_initialise(ctx, &screen), 0);
    ASSERT_EQ(Screen_add(ctx, screen), 0);
  }
  EXPECT_EQ(s[2]->number, 2);
  // Closes the gap: the numbers 0, 1, 2 become 0, 1, and the screen that was 2 is now found under
  // 1. A number is therefore no lasting handle for a screen.
  Screen_remove(ctx, s[1]);
  EXPECT_EQ(Kelda_Screen_getCount(ctx), 2);
  EXPECT_EQ(s[2]->number, 1);
  EXPECT_EQ(Kelda_Screen_get(ctx, 2), nullptr);
  EXPECT_EQ(Kelda_Screen_get(ctx, 1), s[2]);
  // Adding a listed screen again moves it to the end.
  ASSERT_EQ(Screen_add(ctx, s[0]), 0);
  EXPECT_EQ(s[0]->number, 1);
  EXPECT_EQ(s[2]->number, 0);
  Kelda_Screen_finalise(s[1]); // given back by the remove
  // Frees the two screens still listed, so they are not finalised by hand as the removed one was.
  ScreenDB_finalise(ctx);
  EXPECT_EQ(Core_slot(ctx)->screens, nullptr);
  EXPECT_EQ(Screen_add(nullptr, nullptr), Error_BadArgument);
}

TEST(ScreenDatabase, AppliesTheTextEdgeTuningSettings) {
  Kelda_Context *ctx = KeldaTest_context();
  // Remembers whether the shared context had a store already; the store is closed at the end only
  // if it was opened here.
  int ownStore = ctx->properties == nullptr;
  if (ownStore) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"tuningtest");
  ASSERT_NE(ctx->properties, nullptr);
  // Drops a database an earlier test may have left, because the settings are applied by
  // ScreenDB_initialise and need a fresh start to be read.
  ScreenDB_finalise(ctx);
  int started = Rasteriser_slot(ctx)->edgeTuning == nullptr;
  if (started) {
    ASSERT_EQ(Wasp_initialise(ctx), 0);
  }
  const char *names[] = {"FV_textEdgeTuningAdjustEnable", "FV_textEdgeTuningIntensity",
                         "FV_textEdgeTuningBrightness", "FV_textEdgeTuningContrast"};
  // Disabled: the built-in table stays.
  Pal_Properties_setInt(ctx, ctx->properties, names[0], 0, 0);
  // The setting has to be stored before this call, since this is where it is read; the same holds
  // for the enabled case below.
  ASSERT_EQ(ScreenDB_initialise(ctx), 0);
  EXPECT_EQ(memcmp(Rasteriser_slot(ctx)->edgeTuning, Wasp_getDefaultEdgeTuningTable(), 256), 0);
  ScreenDB_finalise(ctx);
  // Enabled with intensity 1.0, brightness 0 and contrast 0: the identity.
  uint32_t values[] = {1, 0x10000, 0, 0};
  for (int i = 0; i < 4; i++) Pal_Properties_setInt(ctx, ctx->properties, names[i], values[i], 0);
  ASSERT_EQ(ScreenDB_initialise(ctx), 0);
  // Steps of 51 sample six entries, 0, 51, 102, 153, 204 and 255, and so include both ends of the
  // table.
  for (int i = 0; i < 256; i += 51) EXPECT_EQ(Rasteriser_slot(ctx)->edgeTuning[i], i) << i;
  ScreenDB_finalise(ctx);
  Pal_Properties_setInt(ctx, ctx->properties, names[0], 0, 0);
  // Undoes what this test did and no more: a rasteriser started here is finalised, while one that
  // was already running stays and gets the default table back.
  if (started)
    Wasp_finalise(ctx);
  else
    memcpy(Rasteriser_slot(ctx)->edgeTuning, Wasp_getDefaultEdgeTuningTable(), 256);
  if (ownStore) {
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = nullptr;
  }
}

TEST(ScreenDatabase, RotationAndInputSizes) {
  Kelda_Screen screen = {};
  screen.width = 480;
  screen.height = 800;
  // A rotation of 1 swaps the sides, so the natural size of this 480 by 800 screen is 800 by 480.
  screen.flags = 1u << Kelda_Screen_RotationShift;
  EXPECT_EQ(Kelda_Screen_getNaturalWidth(&screen), 800);
  EXPECT_EQ(Kelda_Screen_getNaturalHeight(&screen), 480);
  // The field was 0, so or-ing sets it to 3. With the screen rotation still at 1, the input width
  // comes out as the stored 480 and not the natural 800.
  screen.flags |= 3u << Kelda_Screen_InputRotationShift;
  EXPECT_EQ(Kelda_Screen_getInputWidth(&screen), 480);
  EXPECT_EQ(Kelda_Screen_getResolution(nullptr), 0);
}

TEST(ScreenDatabase, SuppressedUpdatesNeverReachTheProvider) {
  Kelda_Screen screen = {};
  char pixels[4];
  void *indirect = pixels;
  // With the indirect flag, base is the address of a cell that holds the buffer pointer, not the
  // buffer itself.
  screen.base = &indirect;
  screen.flags = Kelda_Screen_Flag_Indirect | Kelda_Screen_Flag_NoUpdates;
  screen.control = recordControl;
  controls.clear();
  int32_t rect[4] = {0, 0, 1, 1};
  EXPECT_EQ(Kelda_Screen_lock(&screen), 0); // a buffer is there
  Kelda_Screen_update(&screen);
  Kelda_Screen_updateArea(&screen, rect);
  Kelda_Screen_forceUpdate(&screen);
  Kelda_Screen_unlock(&screen);
  // The three updates in between leave no entry, while locking and unlocking still reach the
  // provider despite the flag.
  EXPECT_EQ(controls, (std::vector<int>{Kelda_Screen_Lock, Kelda_Screen_Unlock}));
  EXPECT_EQ(Kelda_Screen_getBase(&screen), (void *)pixels);
  // Emptying the cell is enough to make the next lock fail; the screen itself is unchanged.
  indirect = nullptr;
  EXPECT_EQ(Kelda_Screen_lock(&screen), 1); // no buffer to give
  screen.flags = 0;
  controls.clear();
  Kelda_Screen_updateArea(&screen, rect);
  Kelda_Screen_updateArea(&screen, nullptr);
  // One entry for two calls: with updates allowed again the rectangle is shown, and the null
  // rectangle is ignored.
  EXPECT_EQ(controls, std::vector<int>{Kelda_Screen_Show});
  // Two different refusals: a null screen is a missing argument, while a screen without a request
  // function reports that it has none.
  EXPECT_EQ(Kelda_Screen_ioctl(nullptr, 1, nullptr), Error_MissingArgument);
  EXPECT_EQ(Kelda_Screen_ioctl(&screen, 1, nullptr), Kelda_Screen_Error_NoRequest);
}

TEST(ScreenDatabase, RasteriserScreensFollowTheHostScreensBuffer) {
  Kelda_Context *ctx = KeldaTest_context();
  uint32_t first[6 * 4] = {}, second[8 * 5] = {};
  Kelda_Screen screen = {};
  screen.binding = ctx;
  screen.pixelFormat = Pixel_Format_r8g8b8x8;
  screen.resolution = 96;
  screen.width = 6;
  screen.height = 4;
  screen.base = first;
  Wasp_Screen *ws = Kelda_Screen_createWaspScreen(&screen);
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(Wasp_Screen_colourPixels(ws), (uint8_t *)first);
  EXPECT_EQ(ws->colour.width, 6);
  EXPECT_EQ(ws->colour.height, 4);
  EXPECT_EQ(ws->colour.resolution, 96);
  EXPECT_EQ(ws->flags & Wasp_Screen_Indirect, 0u);

  // An indirect host screen: the rasteriser reads the cell at each use.
  void *cell = second;
  screen.flags = Kelda_Screen_Flag_Indirect;
  screen.base = &cell;
  screen.width = 8;
  screen.height = 5;
  // Changes the existing rasteriser screen in place, so ws stays valid and takes on the new size
  // and the indirect flag.
  EXPECT_EQ(Kelda_Screen_alterWaspScreen(&screen, ws), 0);
  EXPECT_EQ(ws->colour.width, 8);
  EXPECT_EQ(ws->colour.height, 5);
  EXPECT_NE(ws->flags & Wasp_Screen_Indirect, 0u);
  EXPECT_EQ(Wasp_Screen_colourPixels(ws), (uint8_t *)second);
  // No second alter call follows: changing the cell alone moves the drawing to the other buffer.
  cell = first;
  EXPECT_EQ(Wasp_Screen_colourPixels(ws), (uint8_t *)first);
  Wasp_Screen_destroy(ws);

  // A description without a buffer gives no screen: nothing could be drawn
  // on it safely.
  screen.flags = 0;
  screen.base = nullptr;
  EXPECT_EQ(Kelda_Screen_createWaspScreen(&screen), nullptr);
  // Given back so that the zero width is the reason for the next refusal and not the missing
  // buffer.
  screen.base = first;

  // A size the rasteriser refuses gives no screen; null arguments are refused.
  screen.width = 0;
  EXPECT_EQ(Kelda_Screen_createWaspScreen(&screen), nullptr);
  EXPECT_EQ(Kelda_Screen_createWaspScreen(nullptr), nullptr);
  EXPECT_EQ(Kelda_Screen_alterWaspScreen(&screen, nullptr), Error_MissingArgument);
}

/* ---- soft key events ------------------------------------------------------------------------- */

std::vector<int> releasedKeys;
// Receives the releases made at once when another key is pressed. The timed releases go through
// the product's keyRelease handler and end up in Recorded, so the tests can tell the two apart.
void recordRelease(Quarel_Context *, int key) { releasedKeys.push_back(key); }

// Brings up by hand the few modules that soft keys need, on a running core thread, without the
// full engine start.
class SoftKeys : public CoreEngine {
 protected:
  void SetUp() override {
    start(true);
    onCore([&] {
      // The shutdown callbacks come first and the key handler last, so that the handler finds the
      // events and their timer working. TearDown keeps them alive until the handler is gone.
      ASSERT_EQ(ShutdownCallbacks_initialise(ctx), 0);
      ASSERT_EQ(Event_initialise(ctx, &ctx->events), 0);
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(KeyHandler_initialise(ctx, nullptr, recordRelease), 0);
    });
    // Cleared after the start, which may already have recorded something, so each test sees its
    // own keys alone.
    releasedKeys.clear();
    Recorded.clear();
  }
  void TearDown() override {
    // Has to run before the base class stops the engine, because onCore needs the core thread. The
    // key handler goes first while events still work, the callbacks run before the events are
    // finalised, and their own list is freed last.
    onCore([&] {
      KeyHandler_finalise(ctx);
      ShutdownCallbacks_run(ctx);
      Event_stopTimer(ctx, ctx->events);
      Event_finalise(&ctx->events);
      ShutdownCallbacks_finalise(ctx);
    });
    CoreEngine::TearDown();
  }
  // Moves engine time on by ms and lets the timers run.
  void advance(uint32_t ms) {
    // The fixture freezes the clock, so time passes only through this addition. The update lets
    // the timers notice it and drain runs the threads they wake.
    core->clockBase += ms;
    Kelda_Timer_updateSystemTime(core);
    drain();
  }
  void press(int key, int repeat = 0) {
    onCore([&] { KeyHandler_generateSoftEvents(ctx, key, repeat); });
  }
};

TEST_F(SoftKeys, SoftReleaseFollowsEachPress) {
  press('A');
  advance(100);
  // B is pressed at 100 ms and owes its release 300 ms later. Nothing has come by 399, and by 401
  // the handler has seen key 66, which is 'B'.
  press('B'); // another key: A is released at once
  EXPECT_EQ(releasedKeys, std::vector<int>{'A'});
  advance(299);
  EXPECT_TRUE(Recorded.empty());
  advance(1);
  advance(1);
  EXPECT_EQ(Recorded, std::vector<std::string>{"keyRelease 66"});
}

TEST_F(SoftKeys, TheSameKeyTwiceReleasesOnce) {
  press('A');
  advance(100);
  // The second press comes at 100 ms and releases nothing at once. Had the first press kept its
  // own release, two lines would be recorded by the end; the single one shows that a pending
  // release is replaced.
  press('A');
  EXPECT_TRUE(releasedKeys.empty());
  advance(301);
  advance(1);
  EXPECT_EQ(Recorded, std::vector<std::string>{"keyRelease 65"});
}

TEST_F(SoftKeys, AutoRepeatAfterTheDelayThenAtTheRate) {
  QuarelApp_setKeyBehaviour(core, 1, 0);
  press('A');
  press('A', 1); // the host's own repeat starts nothing
  // The first repeat is due after 250 ms: nothing at 249, one press by 251. Each round of the loop
  // then adds 41 ms for a further repeat at the 40 ms rate, and the second number of the recorded
  // lines counts them from 1 to 3.
  advance(249);
  EXPECT_TRUE(Recorded.empty());
  advance(1);
  advance(1);
  for (int i = 0; i < 2; i++) {
    advance(40);
    advance(1);
  }
  EXPECT_EQ(Recorded, (std::vector<std::string>{"keyPress 65 1", "keyPress 65 2", "keyPress 65 3"}));
  int repeats = 0;
  onCore([&] {
    // Read before the key is reported as released, so the count still belongs to the held key and
    // must match the three recorded presses.
    repeats = KeyHandler_getRepeats(ctx);
    KeyHandler_keyReleased(ctx);
  });
  EXPECT_EQ(repeats, 3);
}

} // namespace
} // namespace core_test
