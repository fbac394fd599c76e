// The document tracker: records and ids, the flags of a record's documents
// through loading, replacing and deleting, progress tasks and the cache of
// open resources.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/core/tests/support/test_folder.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_veneer.h"
#include "libraries/platform/event/event.h"
#include "libraries/start/file_registrars.h"

namespace {

// Exercises the tracker against real documents: a record is added, documents are attached to it as
// main, pending or sub, and the record's flags, progress counters and resource cache are checked
// after each step. The fixture creates the tracker in the engine's slot and removes it before the
// base fixture goes. A later fixture adds an event queue and a memory file, then hands events
// straight to the tracker to move the counters and empty the cache. Progress objects fetched from
// a record are references, each given back with Progress_destroy.
class Tracker : public EdrTest {
protected:
  DocTracker *tracker = nullptr;
  void SetUp() override {
    EdrTest::SetUp();
    run([this] { ASSERT_EQ(DocTracker_initialise(ctx), 0); });
    // The slot is filled by DocTracker_initialise, so it can only be read after that has run.
    tracker = Edr_slot(ctx)->docTracker;
  }
  void TearDown() override {
    run([this] { DocTracker_finalise(ctx); });
    EXPECT_EQ(Edr_slot(ctx)->docTracker, nullptr);
    EdrTest::TearDown();
  }
  // Returning 0 lets the iteration go on to the next document. The pointers are only counted by
  // the test, never followed.
  static int collect(void *user, Edr *weak) {
    ((std::vector<Edr *> *)user)->push_back(weak);
    return 0;
  }
};

TEST_F(Tracker, IdsStartAtOneSkipZeroAndIdsInUse) {
  run([this] {
    uint32_t a = 0, b = 0;
    // The infos are made-up pointer values, compared but never followed, so any distinct numbers
    // do.
    ASSERT_EQ(DocTracker_add(tracker, (void *)1, 0, &a), 0);
    EXPECT_EQ(a, 1u);
    ASSERT_EQ(DocTracker_add(tracker, (void *)2, 1, &b), 0);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(DocTracker_getFrontDocInfo(tracker), (void *)2);
    EXPECT_EQ(DocTracker_getDocInfo(tracker, 0, a), (void *)1);
    EXPECT_EQ(DocTracker_getDocInfo(tracker, 1, a), nullptr); // the wrong owner
    DocTracker_moveToFront(tracker, a);
    EXPECT_EQ(DocTracker_getFrontDocInfo(tracker), (void *)1);
    // Near the top of the range the search wraps past 0 and skips ids in use.
    tracker->lastRecordId = 0xFFFFFFFFu;
    uint32_t c = 0;
    ASSERT_EQ(DocTracker_add(tracker, nullptr, 0, &c), 0);
    EXPECT_EQ(c, 3u); // 0 skipped, 1 and 2 in use
    uint32_t edrId = 0;
    // Document ids are counted apart from record ids: the first is 1 although a record already has
    // that id.
    ASSERT_EQ(DocTracker_getNewEdrId(tracker, &edrId), 0);
    EXPECT_EQ(edrId, 1u);
    DocTracker_remove(tracker, b);
    EXPECT_EQ(DocTracker_getDocInfo(tracker, 1, b), nullptr);
    // Neither 0 nor 999 names a record here; both calls must leave the others alone.
    DocTracker_remove(tracker, 0);
    DocTracker_remove(tracker, 999);
    int seen = 0;
    // The callback's first call raises seen to 1 and returns 1, which ends the walk; a second call
    // would have returned 0 and let it run on.
    DocTracker_removeAllDocs(
        tracker, [](void *user, uint32_t, int, void *) { return ++*(int *)user == 1 ? 1 : 0; }, &seen);
    EXPECT_EQ(seen, 1); // stopped after the first
    // Record c, added last, has a null info, so a non-null answer means record a leads again: the
    // record the walk stopped on is gone as well.
    EXPECT_NE(DocTracker_getFrontDocInfo(tracker), nullptr);
    DocTracker_removeAllDocs(tracker, nullptr, nullptr);
    EXPECT_EQ(DocTracker_getFrontDocInfo(tracker), nullptr);
  });
}

TEST_F(Tracker, MainPendingAndDeletingFlags) {
  run([this] {
    Edr *shown = nullptr, *next = nullptr;
    Edr_Obj r1 = nullptr, r2 = nullptr;
    ASSERT_EQ(Edr_create(ctx, &shown, &r1), 0);
    ASSERT_EQ(Edr_create(ctx, &next, &r2), 0);
    uint32_t id = 0;
    ASSERT_EQ(DocTracker_add(tracker, nullptr, 0, &id), 0);
    // A null document is accepted for a known record, while an unknown id is an error.
    EXPECT_EQ(DocTracker_setMainEdr(tracker, id, nullptr), 0);
    EXPECT_EQ(DocTracker_setMainEdr(tracker, 77, shown), DocTracker_Err_NoRecord);
    ASSERT_EQ(DocTracker_setMainEdr(tracker, id, shown), 0);
    EXPECT_EQ(DocTracker_getIdFromEdr(tracker, 0, shown), id);
    EXPECT_EQ(DocTracker_getIdFromEdr(tracker, 1, shown), 0u);
    EXPECT_EQ(DocTracker_getEdrFlags(tracker, 0, shown), DocTracker_Main);
    // This reference is held to the end of the test, so the address cannot be reused by another
    // progress object and the pointer comparisons below stay meaningful.
    Progress *shownProgress = DocTracker_getProgress(tracker, id);
    ASSERT_NE(shownProgress, nullptr);
    ASSERT_EQ(DocTracker_setPending(tracker, id, next), 0);
    EXPECT_EQ(DocTracker_getEdrFlags(tracker, 0, next), DocTracker_Main | DocTracker_Pending);
    // A pending document brings its own progress, which stands in for the shown one's for as long
    // as it is pending.
    Progress *pending = DocTracker_getProgress(tracker, id);
    EXPECT_NE(pending, shownProgress);
    Progress_destroy(pending);
    DocTracker_cancelPending(tracker, id); // the shown document's progress again
    Progress *again = DocTracker_getProgress(tracker, id);
    EXPECT_EQ(again, shownProgress);
    Progress_destroy(again);
    EXPECT_EQ(DocTracker_getEdrFlags(tracker, 0, next), DocTracker_Main | DocTracker_Deleting);
    // Cancelling only marks the document as being deleted; this call makes the record let go of
    // it, so that it can be made pending afresh.
    ASSERT_EQ(DocTracker_deleted(tracker, id, next), 1); // the only one being deleted
    ASSERT_EQ(DocTracker_setPending(tracker, id, next), 0);
    // The two documents change roles: next loses the pending flag and shown gains the deleting
    // one. The record keeps both until shown is reported deleted, which is why the iteration finds
    // two.
    ASSERT_EQ(DocTracker_replaceWithPending(tracker, id), 0);
    EXPECT_EQ(DocTracker_getEdrFlags(tracker, 0, next), DocTracker_Main);
    EXPECT_EQ(DocTracker_getEdrFlags(tracker, 0, shown), DocTracker_Main | DocTracker_Deleting);
    std::vector<Edr *> docs;
    EXPECT_EQ(DocTracker_iterateEdrs(tracker, id, collect, &docs, 0), 0);
    EXPECT_EQ(docs.size(), 2u);
    EXPECT_EQ(DocTracker_deleted(tracker, id, shown), 1);
    EXPECT_EQ(DocTracker_getEdrFlags(tracker, 0, shown), 0);
    // The lookup hands out a weak reference that has to be given back, although its pointer equals
    // the document's.
    Edr *weak = DocTracker_getEdrRefFromEdrId(tracker, Edr_getIdWeak(next));
    EXPECT_EQ(weak, next);
    Edr_WeakRef_destroy(weak);
    // Removing by flag takes out next, the one document left, so looking up its record then gives
    // 0.
    EXPECT_EQ(DocTracker_removeEdrs(tracker, id, DocTracker_Main), 0);
    EXPECT_EQ(DocTracker_getIdFromEdr(tracker, 0, next), 0u);
    Progress_destroy(shownProgress);
    Edr_Obj_releaseHandle(shown, r1);
    Edr_Obj_releaseHandle(next, r2);
    Edr_destroy(shown);
    Edr_destroy(next);
  });
}

TEST_F(Tracker, SubDocumentsMoveTheTasksOn) {
  run([this] {
    Edr *main = nullptr, *sub = nullptr;
    Edr_Obj r1 = nullptr, r2 = nullptr;
    ASSERT_EQ(Edr_create(ctx, &main, &r1), 0);
    ASSERT_EQ(Edr_create(ctx, &sub, &r2), 0);
    uint32_t id = 0;
    ASSERT_EQ(DocTracker_add(tracker, nullptr, 0, &id), 0);
    // A record has no progress until it has a main document, so a sub-document cannot be counted
    // before then.
    EXPECT_EQ(DocTracker_addSubEdr(tracker, id, sub), DocTracker_Err_NoProgress);
    ASSERT_EQ(DocTracker_setMainEdr(tracker, id, main), 0);
    ASSERT_EQ(DocTracker_addSubEdr(tracker, id, sub), 0);
    EXPECT_EQ(DocTracker_getEdrFlags(tracker, 0, sub), DocTracker_Sub);
    Progress *p = DocTracker_getProgress(tracker, id);
    int32_t done = 0, total = 0;
    Progress_get(p, 3, &done, &total);
    // The baseline is taken after both documents were added, so only the removals show in the
    // difference.
    int32_t doneBefore = done;
    EXPECT_EQ(DocTracker_removeSubEdr(tracker, id, sub), 0);
    EXPECT_EQ(DocTracker_removeSubEdr(tracker, id, sub), DocTracker_Err_NotSubEdr); // counted all the same
    Progress_get(p, 3, &done, &total);
    // Two removals, one of them failing, move the task on by one each: 2 in all.
    EXPECT_EQ(done, doneBefore + 2);
    Progress_destroy(p);
    Edr_Obj_releaseHandle(main, r1);
    Edr_Obj_releaseHandle(sub, r2);
    Edr_destroy(main);
    Edr_destroy(sub);
  });
}

TEST_F(Tracker, ResourcesAreOpenedOncePerDocument) {
  // mkdtemp writes the final name into this array, so it has to be writable and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/kelda-tracker-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  FILE *f = fopen((dir + "/pic.png").c_str(), "w");
  fputs("picture", f);
  fclose(f);
  // The local file opened near the end of the test is found in this folder, through this setting.
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  run([&] {
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    uint32_t id = 0;
    ASSERT_EQ(DocTracker_add(tracker, nullptr, 0, &id), 0);
    ASSERT_EQ(DocTracker_setMainEdr(tracker, id, doc), 0);
    // Static, so the bytes outlast the registration whether or not they are copied. The length of
    // 16 given below leaves out the terminating zero.
    static unsigned char bytes[] = "embedded picture";
    Url *ram = nullptr;
    ASSERT_EQ(FileFss_registerMemoryFile(ctx, bytes, 16, "png", &ram), 0);
    char *text = Url_toUtf8String(ram, Url_All);
    // The block number is taken from the URL's own text: four characters are skipped and the rest
    // is read as hexadecimal, up to the first character that is no digit. FileVeneer_withdrawBlock
    // needs that number.
    uint32_t block = (uint32_t)strtoul(text + 4, nullptr, 16);
    Pal_Mem_free(text);
    File *first = nullptr, *second = nullptr;
    uint32_t granted = 0;
    // Both opens hand out a handle of their own, which the caller closes; the handle kept by the
    // cache is a third one.
    ASSERT_EQ(DocTracker_openResource(ctx, doc, ram, File_Mode_Read, &first, &granted, nullptr, nullptr, 0), 0);
    ASSERT_EQ(DocTracker_openResource(ctx, doc, ram, File_Mode_Read, &second, &granted, nullptr, nullptr, 0), 0);
    EXPECT_NE(second, first);
    EXPECT_NE(granted & File_Mode_Read, 0u);
    EXPECT_EQ(File_close(first), 0);
    EXPECT_EQ(File_close(second), 0);
    // The cache still holds the block open.
    EXPECT_EQ(FileVeneer_withdrawBlock(ctx, block), File_Err_NotSupported);
    // A new main document empties the cache.
    ASSERT_EQ(DocTracker_setMainEdr(tracker, id, doc), 0);
    EXPECT_EQ(FileVeneer_withdrawBlock(ctx, block), 0);
    // With the cache empty and the block withdrawn there is nothing left to open. second still
    // holds the closed handle from above, so the null check shows that a failed open overwrites
    // its output.
    EXPECT_EQ(DocTracker_openResource(ctx, doc, ram, File_Mode_Read, &second, &granted, nullptr, nullptr, 0),
              File_Err_Open);
    EXPECT_EQ(second, nullptr);
    // Local files cannot be duplicated: each open goes to the file.
    Url *local = Url_createFromUtf8("file://localhost/pic.png");
    ASSERT_EQ(DocTracker_openResource(ctx, doc, local, File_Mode_Read, &first, &granted, nullptr, nullptr, 0), 0);
    EXPECT_EQ(File_close(first), 0);
    Url_destroy(local);
    Url_destroy(ram);
    // The record goes before its document is destroyed, so the tracker is not left pointing at it.
    DocTracker_remove(tracker, id);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    Fs_finalise(ctx, Fs_Systems_registerLegacy);
  });
  KeldaTest_dropFolder(dir);
}


// An information or error event as the engine's queue hands it over.
struct HeldEvent {
  Event event = {};
  Edr_InfoEvent info = {};
  Edr_ErrorEvent error = {};
  // The event's payload points into this same object, so a HeldEvent must not be copied and must
  // outlive the handling of its event. For an error, kind is stored as the category.
  HeldEvent(int type, int kind, Edr *doc) {
    event.type = type;
    if (type == Event_Type_Information) {
      info = {kind, doc, doc, 0};
      event.payload = &info;
    } else {
      error = {kind, 0, doc, nullptr};
      event.payload = &error;
    }
  }
};

std::vector<Edr *> allLoaded; // documents of the events 17 sent
// These events arrive through the queue, so a test has to wait for it to empty before it reads
// allLoaded.
void recordAllLoaded(Kelda_Context *, Event *e, void *, int *) {
  auto *p = (Edr_InfoEvent *)e->payload;
  if (p->kind == 17) allLoaded.push_back(p->doc);
}

// Starts each test with one record whose main document has a load still open, a registered memory
// file to cache, and the block number that tells whether the cache holds it: withdrawing the block
// is refused while a handle is open.
class TrackerEvents : public Tracker {
protected:
  void SetUp() override {
    Tracker::SetUp();
    char tmpl[] = "/tmp/kelda-tracker-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    run([this] {
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, recordAllLoaded, nullptr), 0);
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      ASSERT_EQ(DocTracker_add(tracker, nullptr, 0, &id), 0);
      ASSERT_EQ(DocTracker_setMainEdr(tracker, id, doc), 0);
      static unsigned char bytes[] = "embedded picture";
      ASSERT_EQ(FileFss_registerMemoryFile(ctx, bytes, 16, "png", &ram), 0);
      char *text = Url_toUtf8String(ram, Url_All);
      block = (uint32_t)strtoul(text + 4, nullptr, 16);
      Pal_Mem_free(text);
    });
    // The list is global, so whatever an earlier test left in it is dropped here.
    allLoaded.clear();
  }
  void TearDown() override {
    run([this] {
      Url_destroy(ram);
      DocTracker_remove(tracker, id);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      // The queue is drained while the handler is still registered and the file system is still
      // up; both go only afterwards.
      Event_waitQueueEmpty(ctx->events);
      Event_deregisterHandler(ctx->events, Event_Type_Information, recordAllLoaded, nullptr);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    Tracker::TearDown();
    KeldaTest_dropFolder(dir);
  }
  // Reads the counters of whichever progress is the record's current one at the time of the call.
  void task(int n, int32_t *done, int32_t *total) {
    Progress *p = DocTracker_getProgress(tracker, id);
    Progress_get(p, n, done, total);
    Progress_destroy(p);
  }
  void handle(int type, int kind, Edr *d) {
    // The event bypasses the queue and is handled before this returns, so it can live on the
    // stack.
    HeldEvent e(type, kind, d);
    DocTracker_handleEvent(tracker, &e.event);
  }
  // Opens the resource (caching it) and closes the handle handed out.
  void openAndClose() {
    File *file = nullptr;
    uint32_t granted = 0;
    ASSERT_EQ(DocTracker_openResource(ctx, doc, ram, File_Mode_Read, &file, &granted, nullptr, nullptr, 0), 0);
    EXPECT_EQ(File_close(file), 0);
  }
  std::string dir;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  uint32_t id = 0;
  Url *ram = nullptr;
  uint32_t block = 0;
};

TEST_F(TrackerEvents, TranslationsAndLoadsAreCountedAndTheLastLoadEmptiesTheCache) {
  run([this] {
    Progress *current = DocTracker_getProgress(tracker, id);
    EXPECT_EQ(Edr_getProgress(doc), current); // the document holds the record's
    Progress_destroy(current);
    // Fills the cache, so that the block is held when the withdrawals are tried below.
    openAndClose();
    int32_t done = 0, total = 0;
    handle(Event_Type_Error, 7, doc); // not a load failure
    task(2, &done, &total);
    EXPECT_EQ(done, 0);
    // A failed load counts as a finished one: task 2 goes from 0 to 1 of 1. Information event 9
    // then moves the same task, finds it full and leaves it at 1.
    handle(Event_Type_Error, 10, doc);
    task(2, &done, &total);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(total, 1);
    handle(Event_Type_Information, 9, doc); // no further than the total
    task(2, &done, &total);
    EXPECT_EQ(done, 1);
    // The document's load completes: the record's loads are all done.
    EXPECT_EQ(FileVeneer_withdrawBlock(ctx, block), File_Err_NotSupported); // held by the cache
    // Completing the last open load fills task 3, which makes the tracker send event 17 for the
    // document and empty the cache.
    handle(Event_Type_Information, 15, doc);
    task(3, &done, &total);
    EXPECT_EQ(done, total);
    Event_waitQueueEmpty(ctx->events);
    EXPECT_EQ(allLoaded, std::vector<Edr *>{doc});
    EXPECT_EQ(FileVeneer_withdrawBlock(ctx, block), 0); // the cache let go of it
    // Handing event 17 back to the tracker starts task 3 over at 0 of 0.
    handle(Event_Type_Information, 17, doc);
    task(3, &done, &total);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(total, 0);
    // A document whose progress is not the record's current one moves nothing.
    Edr *other = nullptr;
    Edr_Obj otherRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &other, &otherRoot), 0);
    // Being made pending gives other a progress of its own; cancelling then puts the record back
    // on its earlier one, so the two differ.
    ASSERT_EQ(DocTracker_setPending(tracker, id, other), 0);
    DocTracker_cancelPending(tracker, id);
    Progress *p = DocTracker_getProgress(tracker, id);
    // At 0 of 0 the task could not move in any case. Raising the total to 1 gives the event
    // something to move, so a done of 0 proves that it was ignored.
    Progress_incrementMax(p, 3, 1);
    handle(Event_Type_Information, 15, other);
    Progress_get(p, 3, &done, &total);
    EXPECT_EQ(done, 0);
    Progress_destroy(p);
    Edr_Obj_releaseHandle(other, otherRoot);
    Edr_destroy(other);
  });
}

// The event thread empties the cache while another thread keeps taking
// duplicates of the cached file: no handle is used after it was closed.
TEST_F(TrackerEvents, EmptyingTheCacheWhileOpensDuplicateIt) {
  // Each counter is written by one of the two bodies alone and read only after enter() has
  // returned.
  int opened = 0, emptied = 0;
  start([&] {
    for (int i = 0; i < 200; i++) {
      // The block is never withdrawn here, so an open that finds the cache empty still succeeds
      // and fills it again.
      openAndClose();
      opened++;
      // Yielding after each turn, here and in the other body, lets opens and emptyings interleave.
      Pal_Thread_yield(ctx);
    }
  });
  start([&] {
    for (int i = 0; i < 200; i++) {
      // Set-up leaves one load open, enough for round 0. Each later round adds one first, so its
      // event 15 completes the loads again; 200 rounds therefore send 200 events 17.
      if (i > 0) { // one more load of the record to complete
        Progress *p = DocTracker_getProgress(tracker, id);
        Progress_incrementMax(p, 3, 1);
        Progress_destroy(p);
      }
      handle(Event_Type_Information, 15, doc);
      emptied++;
      Pal_Thread_yield(ctx);
    }
  });
  enter();
  EXPECT_EQ(opened, 200);
  EXPECT_EQ(emptied, 200);
  run([this] { Event_waitQueueEmpty(ctx->events); });
  EXPECT_EQ(allLoaded.size(), 200u);
}

} // namespace
