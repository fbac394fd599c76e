// Translation runs, save and export jobs with their result callbacks and
// cancellation, and the importer's editing hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/worker.h"

namespace {

std::vector<std::pair<long, int>> results; // (user data, result)
void saved(void *user, int *result) { results.push_back({(long)user, *result}); }

Pal_Thread_Semaphore gate, entered;
void hold(void *) { Pal_Thread_semaphoreWait(&gate); }

int savesCalled;
int writer(Kelda_Context *, Edr *, const Url *target) {
  savesCalled++;
  return target == nullptr ? 8 : 0;
}

// A writer that signals it began and then waits until released.
int slowWriter(Kelda_Context *, Edr *, const Url *) {
  savesCalled++;
  Pal_Thread_semaphoreSignal(&entered);
  Pal_Thread_semaphoreWait(&gate);
  return 0;
}

class Saving : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    startWorkers();
    run([this] {
      Pal_Thread_semaphoreInit(ctx, &gate, 0, 100);
      Pal_Thread_semaphoreInit(ctx, &entered, 0, 100);
      target = Url_createFromUtf8("file:///tmp/out.doc");
    });
    results.clear();
    savesCalled = 0;
  }
  void TearDown() override {
    run([this] {
      Url_destroy(target);
      Pal_Thread_semaphoreDestroy(&gate);
      Pal_Thread_semaphoreDestroy(&entered);
    });
    EdrTest::TearDown();
  }
  // Occupies every worker until release(8).
  void fillPool(Worker *busy[8]) {
    for (int i = 0; i < 8; i++) ASSERT_EQ(Worker_createInternal(ctx, &busy[i], 2, hold, nullptr, nullptr, 0, "busy"), 0);
  }
  void release(Worker *busy[8]) {
    for (int i = 0; i < 8; i++) Pal_Thread_semaphoreSignal(&gate);
    for (int i = 0; i < 8; i++) Worker_join(busy[i]);
  }
  Url *target = nullptr;
};

TEST_F(Saving, SaveReportsItsOutcomeOnce) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_save(doc, target, (void *)1, saved), 0); // no save-as callback
    EXPECT_EQ(Edr_saveAs(ctx, doc, target), Error_Edr_NoSaveAsCallback);
  });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::make_pair(1L, (int)Edr_Save_Failed));

  results.clear();
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setSaveAsCallback(doc, writer), 0);
    ASSERT_EQ(Edr_save(doc, target, (void *)2, saved), 0);
    ASSERT_EQ(Edr_export(doc, target, 0, 0, 0, (void *)3, saved), 0); // cancels the save if still queued
  });
  // Nothing is laid out, so the export fails; the save either ran or was cancelled.
  ASSERT_GE(results.size(), 1u);
  EXPECT_EQ(results.back(), std::make_pair(3L, (int)Edr_Save_Failed));
  EXPECT_EQ(std::count_if(results.begin(), results.end(), [](auto &r) { return r.first == 2; }), 1);
}

TEST_F(Saving, CancellingAQueuedSaveReportsCancelledOnceAndNeverWrites) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setSaveAsCallback(doc, writer), 0);
    Worker *busy[8];
    fillPool(busy);
    uint32_t refsBefore = doc->refCount;
    ASSERT_EQ(Edr_save(doc, target, (void *)1, saved), 0);
    EXPECT_EQ(doc->refCount, refsBefore + 1); // held by the job
    ASSERT_EQ(Edr_save(doc, target, (void *)2, saved), 0); // cancels the first
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(1L, (int)Edr_Save_Cancelled));
    EXPECT_EQ(Edr_cancelSave(doc), 0);
    EXPECT_EQ(Edr_cancelSave(doc), 0); // nothing left to cancel
    EXPECT_EQ(doc->refCount, refsBefore);
    release(busy);
  });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1], std::make_pair(2L, (int)Edr_Save_Cancelled));
  EXPECT_EQ(savesCalled, 0);
}

TEST_F(Saving, CancellingARunningSaveReportsOnlyWhatTheJobReports) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setSaveAsCallback(doc, slowWriter), 0);
    ASSERT_EQ(Edr_save(doc, target, (void *)1, saved), 0);
    Pal_Thread_semaphoreWait(&entered);
    Pal_Thread_semaphoreSignal(&gate); // lets the writer finish once cancel waits
    EXPECT_EQ(Edr_cancelSave(doc), 0);
  });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::make_pair(1L, (int)Edr_Save_Done));
  EXPECT_EQ(savesCalled, 1);
}

TEST_F(Saving, TranslationRunIsClaimedOnceAndEndedByJoining) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    EXPECT_EQ(Edr_lockDaWorker(doc), 1);
    EXPECT_EQ(Edr_lockDaWorker(doc), 0);
    Edr_unlockDaWorker(doc);
    EXPECT_EQ(Edr_lockDaWorker(doc), 1);
    EXPECT_EQ(Edr_abortDa(doc), 0); // no job yet
    EXPECT_EQ(Edr_isAbortedDa(doc), 1);
    doc->daAborted = 0;
    static int translated;
    translated = 0;
    ASSERT_EQ(Edr_startDa(doc,
                          [](void *p) {
                            ++*(int *)p;
                            Pal_Thread_semaphoreSignal(&entered);
                          },
                          &translated, nullptr),
              0);
    EXPECT_NE(doc->daJob, nullptr);
    Pal_Thread_semaphoreWait(&entered);
    Edr_endDa(doc);
    EXPECT_EQ(translated, 1);
    EXPECT_EQ(doc->daJob, nullptr);
    EXPECT_EQ(doc->daActive, 0);
  });
}

TEST_F(Saving, TranslationJobThatCannotStartLeavesTheRunClear) {
  run([this] { Worker_finalise(ctx); });
  withDoc([&](Edr *&doc, Edr_Obj) {
    EXPECT_NE(Edr_startDa(doc, [](void *) {}, nullptr, nullptr), 0);
    EXPECT_EQ(doc->daActive, 0);
    EXPECT_EQ(doc->daAborted, 0);
    EXPECT_EQ(doc->daJob, nullptr);
  });
}

std::vector<int> infoKinds;
void infoRecorder(Kelda_Context *, Event *e, void *, int *) {
  infoKinds.push_back(((Edr_InfoEvent *)e->payload)->kind);
}

int failingSection(Edr *, int) { return 77; }
int goodSection(Edr *, int) { return 0; }
int listHook(Edr *, Edr_Obj, const int32_t *) { return 0; }

TEST_F(Saving, EditHooksForwardAndMarkTheDocumentEdited) {
  infoKinds.clear();
  run([this] {
    ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, infoRecorder, nullptr), 0);
  });
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_DocumentEditCallbacks none = {};
    EXPECT_EQ(Edr_setDocumentEditCallback(doc, &none), 0); // slot 0 clear: no event
    EXPECT_EQ(Edr_isEditable(doc), 0);
    EXPECT_EQ(Edr_Document_Edit_addSection(doc, 1), Error_Edr_NoEditHook);
    int32_t record[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Edr_Document_Edit_getListProperty(doc, nullptr, record), 0);
    for (int32_t w : record) EXPECT_EQ(w, 0);
    EXPECT_EQ(Edr_Document_Edit_setListProperty(doc, nullptr, record), 0);
    EXPECT_EQ(doc->edited, 0);

    Edr_DocumentEditCallbacks hooks = {};
    hooks.editable = 1;
    hooks.addSection = failingSection;
    hooks.deleteSection = goodSection;
    hooks.setListProperty = listHook;
    EXPECT_EQ(Edr_setDocumentEditCallback(doc, &hooks), 0); // event 40
    EXPECT_EQ(Edr_setDocumentEditCallback(doc, &hooks), 0); // already editable: none
    EXPECT_EQ(Edr_isEditable(doc), 1);
    EXPECT_EQ(Edr_Document_Edit_addSection(doc, 1), 77);
    EXPECT_EQ(doc->edited, 0); // a failing hook changes nothing
    EXPECT_EQ(Edr_Document_Edit_deleteSection(doc, 0), 0);
    EXPECT_EQ(doc->edited, 1);
    EXPECT_EQ(Edr_Document_Edit_setListProperty(doc, nullptr, record), 0); // already edited: no event
    EXPECT_EQ(Edr_setEditedFlag(doc, 0), 0);
    Event_waitQueueEmpty(ctx->events);
  });
  run([this] { Event_deregisterHandler(ctx->events, Event_Type_Information, infoRecorder, nullptr); });
  std::vector<int> expected = {Edr_Info_Editable, Edr_Info_Edited, Edr_Info_NotEdited};
  std::vector<int> got;
  for (int k : infoKinds)
    if (k >= 40 && k <= 42) got.push_back(k);
  EXPECT_EQ(got, expected);
}

} // namespace
