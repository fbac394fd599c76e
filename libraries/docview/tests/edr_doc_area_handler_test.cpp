// The document area handler: order, jobs, and destruction with work left.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/docview/edr_doc_area_handler.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

// Drives the area handler from closures passed to run, with a Log that the handler's callback
// fills in and the tests read once run returns. Each test creates a document and a handler, pushes
// areas naming that document, and destroys the handler before releasing the document. The last
// test uses the area list alone, without workers.
class AreaHandler : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    startWorkers();
  }
};

struct Log {
  std::vector<intptr_t> pages;
  std::vector<void *> jobs;
  DocAreaHandler *handler = nullptr;
  int yields = 0;
  Kelda_Context *ctx = nullptr;
};

// Reads the job through log->handler, so create must have stored the handler before an area is
// processed. The yields keep the worker inside the callback while other threads run.
void callback(void *data, const DocArea *area) {
  Log *log = (Log *)data;
  log->pages.push_back(area->words[2]);
  // Kept only to compare identities: the job may be gone by the time the test looks, so never
  // dereference it.
  log->jobs.push_back(log->handler->job);
  for (int i = 0; i < log->yields; i++) Pal_Thread_yield(log->ctx);
}

// Takes no reference on the document; the count rises only when the area is pushed.
DocArea area(Edr *doc, intptr_t page) {
  DocArea a = {};
  a.words[0] = (intptr_t)doc;
  a.words[2] = page;
  a.words[7] = 77;
  return a;
}

TEST_F(AreaHandler, PushesAreProcessedInOrderByOneJobAndAFreshJobAfterwards) {
  Log log;
  log.ctx = ctx;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  uint32_t refsBefore = 0;
  run([&] {
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    refsBefore = doc->refCount;
    ASSERT_EQ(DocAreaHandler_create(ctx, &log.handler, callback, &log), 0);
    for (intptr_t p = 1; p <= 3; p++) {
      // This local dies with each pass, before its page is logged, so the queue must hold its own
      // copy.
      DocArea a = area(doc, p);
      ASSERT_EQ(DocAreaHandler_push(log.handler, &a), 0);
    }
    EXPECT_EQ(doc->refCount, refsBefore + 3) << "each queued area holds its document";
  });
  EXPECT_EQ(log.pages, (std::vector<intptr_t>{1, 2, 3}));
  ASSERT_EQ(log.jobs.size(), 3u);
  EXPECT_EQ(log.jobs[0], log.jobs[2]);
  EXPECT_EQ(log.handler->job, nullptr) << "the drained job let go";
  run([&] {
    EXPECT_EQ(doc->refCount, refsBefore);
    DocArea a = area(doc, 4);
    ASSERT_EQ(DocAreaHandler_push(log.handler, &a), 0);
    // The previous job was cleared when the queue drained, so a non-null job here means this push
    // started another.
    EXPECT_NE(log.handler->job, nullptr);
  });
  EXPECT_EQ(log.pages.back(), 4);
  run([&] {
    DocAreaHandler_destroy(log.handler);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  });
}

TEST_F(AreaHandler, DestroyDropsQueuedAreasWithoutTheCallback) {
  Log log;
  log.ctx = ctx;
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    uint32_t refsBefore = doc->refCount;
    ASSERT_EQ(DocAreaHandler_create(ctx, &log.handler, callback, &log), 0);
    for (intptr_t p = 1; p <= 3; p++) {
      DocArea a = area(doc, p);
      ASSERT_EQ(DocAreaHandler_push(log.handler, &a), 0);
    }
    DocAreaHandler_destroy(log.handler);
    // Checked before the document is released, so the three references must be dropped by destroy
    // itself, not later by a worker.
    EXPECT_EQ(doc->refCount, refsBefore);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  });
  EXPECT_TRUE(log.pages.empty());
}

// The destroy lands at every point of a worker that is finishing its last
// area: the job is freed exactly once (the sanitizer build checks it).
TEST_F(AreaHandler, DestroyRacingAnEndingWorker) {
  for (int wait = 0; wait < 12; wait++) {
    Log log;
    log.ctx = ctx;
    // Varies the callback's length against the delay before destroy: wait 7 gives one yield in the
    // callback and seven before the destroy.
    log.yields = wait % 3;
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      ASSERT_EQ(DocAreaHandler_create(ctx, &log.handler, callback, &log), 0);
      DocArea a = area(doc, 1);
      ASSERT_EQ(DocAreaHandler_push(log.handler, &a), 0);
      for (int i = 0; i < wait; i++) Pal_Thread_yield(ctx);
      DocAreaHandler_destroy(log.handler);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    // Either outcome is valid: 0 if destroy dropped the area while queued, 1 if the worker had
    // taken it.
    EXPECT_LE(log.pages.size(), 1u);
  }
}

TEST(AreaList, PoppingTheLastNodeLinksTheNextPushAtTheHead) {
  DocAreaList *list = nullptr;
  ASSERT_EQ(DocAreaList_create(&list), 0);
  DocArea a = {}, out = {};
  a.words[2] = 5;
  ASSERT_EQ(DocAreaList_push(list, &a), 0);
  EXPECT_EQ(DocAreaList_pop(list, &out), 1);
  EXPECT_EQ(out.words[2], 5);
  EXPECT_EQ(DocAreaList_pop(list, &out), 0);
  // tail holds the address of the link the next push fills. With the last node popped it must
  // return to head, or the push would write into the removed node.
  EXPECT_EQ(list->tail, &list->head);
  a.words[2] = 6;
  ASSERT_EQ(DocAreaList_push(list, &a), 0);
  EXPECT_EQ(list->head->area.words[2], 6);
  DocAreaList_destroy(list);
}

} // namespace
