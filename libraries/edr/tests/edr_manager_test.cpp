// The document manager over the layout module (watched, see layout_spy.h):
// when passes run and what they report, page mutations, purges kept or
// undone, the completion event of a load, animations, stopping, and the
// document's jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/edr/tests/layout_spy.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_clock.h"

namespace {

std::vector<std::pair<int, Edr *>> infos; // (kind, document) in arrival order
std::vector<intptr_t> pagesShown;        // sections reported to the display

void recordInfo(Kelda_Context *, Event *e, void *, int *) {
  auto *p = (Edr_InfoEvent *)e->payload;
  infos.push_back({p->kind, p->doc});
}

int showPage(void *, void *, void *, void *pageRef, void *, void *, void *) {
  pagesShown.push_back(((Layout_DisplayRecord *)pageRef)->section);
  return 0;
}

class Manager : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    layout.install(ctx);
    deterministicClock(true);
    core->clockBase = 1000;
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, recordInfo, nullptr), 0);
    });
    startWorkers();
    infos.clear();
    pagesShown.clear();
  }
  void TearDown() override {
    run([this] {
      for (Edr *d : docs) Edr_destroy(d);
      Event_deregisterHandler(ctx->events, Event_Type_Information, recordInfo, nullptr);
    });
    EdrTest::TearDown();
  }
  // Moves engine time to t and lets everything due run.
  void at(uint32_t t) {
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }
  // A document with two sections and a display (which asks for a pass);
  // each section holds that many one-inch grey blocks on one-inch pages.
  Edr *make(int pages = 1) {
    Edr *doc = nullptr;
    run([&] {
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      FlowDoc b(doc, root);
      for (int i = 0; i < 2; i++) {
        Edr_Obj s = b.section("width:1in; height:1in");
        for (int k = 0; k < pages; k++) b.block(s, "height:1in; background-color:#cccccc");
      }
      Edr_Obj_releaseHandle(doc, root);
      ASSERT_EQ(Edr_Display_registerUpdateFns(doc, this, (Edr_Display_DocumentUpdateFn)showPage, nullptr, nullptr,
                                              nullptr),
                0);
    });
    docs.push_back(doc);
    return doc;
  }
  // The kinds of doc's events among those given, in order.
  std::vector<int> kinds(Edr *doc, std::vector<int> of = {10, 11, 12, 13, 14, 15, 16, 22, 23, 34}) {
    std::vector<int> k;
    for (auto &e : infos)
      if (e.second == doc && std::find(of.begin(), of.end(), e.first) != of.end()) k.push_back(e.first);
    return k;
  }
  int count(Edr *doc, int kind) { return (int)std::count(infos.begin(), infos.end(), std::make_pair(kind, doc)); }
  // One user edit whose selection is on page {section, page}.
  void edit(Edr *doc, int32_t section, int32_t page) {
    Edr_beginAtomicUpdate(doc);
    doc->selectionPage[0] = section;
    doc->selectionPage[1] = page;
    EXPECT_EQ(Edr_notifyDocManager(doc), 0);
    Edr_endAtomicUpdate(doc);
  }
  std::vector<Edr *> docs;
  LayoutSpyScope layout;
};

TEST_F(Manager, NotificationsCoalesceIntoOnePassAndRunNowRunsAtOnce) {
  Edr *doc = make(); // the display's registration asks for a pass at 2000
  int timer = doc->layoutTimer;
  EXPECT_NE(timer, 0);
  at(1010);
  run([&] { EXPECT_EQ(Edr_notifyDocManager(doc), 0); });
  EXPECT_EQ(doc->layoutTimer, timer); // not pushed back
  at(1999);
  EXPECT_EQ(layoutSpy.walks, 0);
  at(2000);
  EXPECT_EQ(layoutSpy.walks, 1);
  EXPECT_EQ(kinds(doc), (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(pagesShown, (std::vector<intptr_t>{0, 1}));

  run([&] {
    EXPECT_EQ(Edr_notifyDocManager(doc), 0);
    Edr_doPendingLayout(doc);
  });
  EXPECT_EQ(layoutSpy.walks, 2);
  EXPECT_EQ(doc->layoutPending, 0);
  EXPECT_EQ(doc->layoutTimer, 0);
  // Nothing pending: a synchronous pass returns at once.
  run([&] { EXPECT_EQ(Edr_DocManager_layoutOnDemand(doc), 0); });
  EXPECT_EQ(layoutSpy.walks, 2);
}

TEST_F(Manager, PageMutationsRunOneByOneUntilTheArrayOverflows) {
  Edr *doc = make(40);
  at(2000);
  ASSERT_EQ(layoutSpy.walks, 1);
  int32_t count = 0;
  Edr_Layout_countPages(doc, &count);
  ASSERT_GE(count, 40); // at least twenty pages a section
  infos.clear();

  // Twenty distinct pages (one twice): each re-laid out in place, alone.
  run([&] {
    for (int i = 0; i < 20; i++) {
      edit(doc, 0, i);
      if (i == 5) edit(doc, 0, 3);
    }
  });
  EXPECT_EQ(doc->pageMutationCount, 20);
  at(4000);
  EXPECT_EQ(layoutSpy.mutationsApplied, 20);
  EXPECT_EQ(layoutSpy.walks, 1);
  std::vector<int> expected;
  for (int i = 0; i < 20; i++) expected.insert(expected.end(), {10, 11, 12});
  EXPECT_EQ(kinds(doc), expected);
  EXPECT_EQ(layoutSpy.applied[19].page, 19);

  // A 21st page: no page is re-laid out alone, one full pass instead.
  run([&] {
    for (int i = 0; i < 21; i++) edit(doc, 1, i);
  });
  EXPECT_EQ(doc->pageMutationCount, 21);
  layoutSpy.mutationsReleased = 0;
  at(6000);
  EXPECT_EQ(layoutSpy.mutationsApplied, 20);
  EXPECT_EQ(layoutSpy.mutationsReleased, 20);
  EXPECT_EQ(layoutSpy.walks, 2);

  // A page that cannot be done in place (there is no page 40) ends the
  // loop; a full pass follows.
  run([&] {
    for (int i = 0; i < 3; i++) edit(doc, 0, i == 0 ? 40 : i);
  });
  layoutSpy.mutationsReleased = 0;
  at(8000);
  EXPECT_EQ(layoutSpy.mutationsApplied, 21);
  EXPECT_EQ(layoutSpy.mutationsReleased, 3);
  EXPECT_EQ(layoutSpy.walks, 3);
}

// A page asked to be laid out again (its content given back) while a pass
// is due is laid out once that run ends; asked when the manager is idle, at
// once, without a full pass.
TEST_F(Manager, PagesAskedForDuringAPassAreLaidOutWhenItEnds) {
  Edr *doc = make(4); // a pass is due at 2000
  run([&] {
    EXPECT_EQ(Edr_DocManager_requestPageLayout(doc, 0, 2), 0);
    EXPECT_EQ(Edr_DocManager_requestPageLayout(doc, 0, 1), 0);
    EXPECT_EQ(Edr_DocManager_requestPageLayout(doc, 0, 2), 0); // again: once, the latest last
  });
  ASSERT_EQ(doc->pagesWantedCount, 2);
  EXPECT_EQ(doc->pagesWanted[1][1], 2);
  EXPECT_EQ(doc->pageMutationCount, 0);
  at(2000);
  EXPECT_EQ(layoutSpy.walks, 1);
  EXPECT_EQ(doc->pagesWantedCount, 0);
  EXPECT_EQ(doc->pageMutationCount, 2) << "queued as the pass's run ended";
  at(2010);
  EXPECT_EQ(layoutSpy.mutationsApplied, 2);
  EXPECT_EQ(layoutSpy.walks, 1) << "no full pass for pages laid out again";
  ASSERT_GE(layoutSpy.applied.size(), 2u);
  EXPECT_EQ(layoutSpy.applied[0].page, 2); // the last first
  EXPECT_EQ(layoutSpy.applied[1].page, 1);
  // Idle (once what those runs asked for has run): queued at once.
  at(70000);
  int walks = layoutSpy.walks;
  ASSERT_EQ(doc->layoutPending, 0);
  run([&] { EXPECT_EQ(Edr_DocManager_requestPageLayout(doc, 1, 1), 1); });
  EXPECT_EQ(doc->pagesWantedCount, 0);
  at(70010);
  EXPECT_EQ(layoutSpy.mutationsApplied, 3);
  EXPECT_EQ(layoutSpy.walks, walks);
}

// The manager says it has work while a pass is due or running or a page
// waits to be laid out again, and none once they have run; a pass left
// for a request of a document laid out on demand is no work.
TEST_F(Manager, WorkingWhilePassesOrPagesAreDue) {
  Edr *doc = make(4); // a pass is due at 2000
  EXPECT_EQ(Edr_DocManager_working(doc), 1);
  at(2000);
  at(70000);
  ASSERT_EQ(doc->layoutPending, 0);
  EXPECT_EQ(Edr_DocManager_working(doc), 0);
  run([&] { EXPECT_EQ(Edr_DocManager_requestPageLayout(doc, 1, 1), 1); });
  EXPECT_EQ(Edr_DocManager_working(doc), 1);
  at(70010);
  EXPECT_EQ(layoutSpy.mutationsApplied, 1);
  at(140000); // and what that run asked for
  EXPECT_EQ(Edr_DocManager_working(doc), 0);
  doc->pageOnDemand = 1;
  run([&] { EXPECT_EQ(Edr_notifyDocManager(doc), 0); });
  EXPECT_EQ(doc->layoutPending, 1);
  EXPECT_EQ(Edr_DocManager_working(doc), 0);
  EXPECT_EQ(Edr_DocManager_working(nullptr), 0);
}

// The search the hooks below stand for: open or not, and how often its
// hits were drawn again.
struct Searching {
  int open, redrawn;
} searching;

// A pass lays the pages out anew: once it succeeds, an open search's hits
// are drawn again on them; a failed pass, or no search open, draws none.
TEST_F(Manager, ASuccessfulPassDrawsAnOpenSearchsHitsAgain) {
  const Edr_Hooks *engine = Edr_slot(ctx)->edrHooks;
  ASSERT_NE(engine, nullptr);
  static Edr_Hooks hooks;
  hooks = *engine;
  hooks.searchInProgress = [](Edr *) { return searching.open; };
  hooks.searchRestoreHighlight = [](Edr *) { searching.redrawn++; };
  Edr_slot(ctx)->edrHooks = &hooks;
  searching = {1, 0};
  Edr *doc = make();
  layoutSpy.walkResults = {7};
  at(2000);
  EXPECT_EQ(layoutSpy.walks, 1);
  EXPECT_EQ(searching.redrawn, 0) << "a failed pass";
  run([&] { EXPECT_EQ(Edr_notifyDocManager(doc), 0); });
  at(4000);
  EXPECT_EQ(layoutSpy.walks, 2);
  EXPECT_EQ(searching.redrawn, 1);
  searching.open = 0;
  run([&] { EXPECT_EQ(Edr_notifyDocManager(doc), 0); });
  at(6000);
  EXPECT_EQ(layoutSpy.walks, 3);
  EXPECT_EQ(searching.redrawn, 1) << "no search open";
  Edr_slot(ctx)->edrHooks = engine;
}

TEST_F(Manager, AFailedPassPutsThePurgedObjectsBack) {
  Edr *doc = make();
  Edr_Obj text = nullptr;
  run([&] {
    const uint16_t abc[] = {'a', 'b', 'c'};
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_getRoot(doc, &root), 0);
    ASSERT_EQ(Edr_Primitive_text(doc, root, 2, &text, abc, 3), 0);
    Edr_Obj_releaseHandle(doc, root);
    ASSERT_EQ(Edr_Obj_destroy(doc, text), 0); // unattached, held by nobody
  });
  ASSERT_EQ(doc->unattached, text);
  layoutSpy.walkResults = {7};
  at(2000);
  EXPECT_EQ(layoutSpy.walks, 1);
  EXPECT_EQ(doc->unattached, text);
  EXPECT_EQ(text->flags & Edr_Flag_Finalised, 0u);
  EXPECT_EQ(kinds(doc), (std::vector<int>{10, 11, 34, 12}));
  EXPECT_EQ(doc->deferredError, 7);

  // The next pass succeeds and frees them.
  run([&] { EXPECT_EQ(Edr_notifyDocManager(doc), 0); });
  at(4000);
  EXPECT_EQ(layoutSpy.walks, 2);
  EXPECT_EQ(doc->unattached, nullptr);
}

TEST_F(Manager, ALoadCompletesOnceWithFifteenOrSixteen) {
  // Loaded and laid out: 15, once, however often activities come and go.
  Edr *a = make();
  at(2000);
  run([&] { Edr_DocManager_activityCompleted(a); }); // the load's own activity
  EXPECT_EQ(count(a, 15), 1);
  run([&] {
    Edr_DocManager_activityStarted(a);
    Edr_DocManager_activityCompleted(a);
  });
  EXPECT_EQ(count(a, 15), 1);
  EXPECT_EQ(a->loadingState, 2);

  // Nothing laid out yet when the load ends: the pending pass runs at once
  // and sends it.
  Edr *b = make();
  run([&] { Edr_DocManager_activityCompleted(b); });
  EXPECT_EQ(layoutSpy.walks, 2);
  EXPECT_EQ(count(b, 15), 1);

  // A failed load: 16 instead.
  Edr *c = make();
  at(4000);
  run([&] {
    Edr_DocManager_loadingFailed(c);
    Edr_DocManager_activityCompleted(c);
  });
  EXPECT_EQ(count(c, 16), 1);
  EXPECT_EQ(count(c, 15), 0);

  // A new run owes one again.
  run([&] {
    Edr_DocManager_resetState(c);
    Edr_DocManager_activityStarted(c);
    Edr_DocManager_activityCompleted(c);
  });
  EXPECT_EQ(count(c, 16), 2);

  // Stopped before the load ended: 16 from the destruction.
  Edr *d = make();
  docs.pop_back();
  run([&] { Edr_destroy(d); });
  EXPECT_EQ(count(d, 16), 1);
  EXPECT_EQ(count(d, 15), 0);
}

// A pass that has shown what its load shows first ends the load there:
// the completion goes out while the pass still runs, once, and the rest of
// the pass gives way to every other job; the next pass runs as before. A
// pass that says so while the document still loads ends nothing.
TEST_F(Manager, APassThatHasShownTheFirstPagesEndsItsLoadBehindIt) {
  struct Seen {
    Edr *doc;
    int completions, running;
    unsigned priority; // the pass's, as it came in and once it said so
    unsigned after;
  };
  std::vector<Seen> seen;
  layoutSpy.duringWalk = [&](Edr *doc) {
    Pal_Thread *self = Pal_Thread_self(ctx);
    Seen s = {doc, 0, 0, Pal_Thread_getPriority(self), 0};
    Edr_DocManager_shownFirstPages(doc);
    s.completions = count(doc, 15);
    s.running = doc->passInProgress;
    s.after = Pal_Thread_getPriority(self);
    seen.push_back(s);
  };
  Edr *a = make();
  run([&] { Edr_DocManager_activityCompleted(a); }); // read, not laid out: its pass runs at once
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].doc, a);
  EXPECT_EQ(seen[0].completions, 1); // sent from inside the pass
  EXPECT_EQ(seen[0].running, 1);
  EXPECT_GT(seen[0].priority, 0u);
  EXPECT_EQ(seen[0].after, 0u); // the rest of the pass behind every other job
  EXPECT_EQ(count(a, 15), 1);
  EXPECT_EQ(a->loadingState, 2);
  // A later pass: at the manager's own priority again, and no completion.
  run([&] {
    EXPECT_EQ(Edr_notifyDocManager(a), 0);
    Edr_doPendingLayout(a);
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].priority, seen[0].priority);
  EXPECT_EQ(seen[1].after, seen[0].priority);
  EXPECT_EQ(count(a, 15), 1);
  // While the document still loads: nothing ends, nothing gives way.
  Edr *b = make();
  at(2000);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].doc, b);
  EXPECT_EQ(seen[2].completions, 0);
  EXPECT_EQ(seen[2].after, seen[2].priority);
  EXPECT_EQ(b->loadingState, 0);
  layoutSpy.duringWalk = nullptr;
}

std::vector<std::pair<int32_t, intptr_t>> errors; // (category, value) in arrival order

void recordError(Kelda_Context *, Event *e, void *, int *) {
  auto *p = (Edr_ErrorEvent *)e->payload;
  errors.push_back({p->category, p->value});
}

// A pass refused memory while its document loads: the load fails with that
// cause (error 3 with code 1, then completion 16). Another failure, or
// memory refused once the load has completed, is no load error; the
// latter is said as memory running out.
TEST_F(Manager, APassOutOfMemoryWhileLoadingFailsTheLoad) {
  errors.clear();
  run([this] { ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Error, recordError, nullptr), 0); });
  Edr *a = make();
  layoutSpy.walkResults = {1};
  at(2000);
  EXPECT_EQ(layoutSpy.walks, 1);
  EXPECT_EQ(errors, (std::vector<std::pair<int32_t, intptr_t>>{{3, 1}}));
  run([&] { Edr_DocManager_activityCompleted(a); }); // the load's own activity
  EXPECT_EQ(count(a, 16), 1);
  EXPECT_EQ(count(a, 15), 0);

  Edr *b = make(); // its pass at 3000
  layoutSpy.walkResults = {7};
  at(3000);
  EXPECT_EQ(layoutSpy.walks, 2);
  EXPECT_EQ(count(b, 34), 1);

  Edr *c = make(); // its pass at 4000
  at(4000);
  run([&] { Edr_DocManager_activityCompleted(c); });
  EXPECT_EQ(count(c, 15), 1);
  (void)Error_readIgnoreErrOom(); // what earlier refusals left
  layoutSpy.walkResults = {1};
  run([&] {
    EXPECT_EQ(Edr_notifyDocManager(c), 0);
    Edr_doPendingLayout(c);
  });
  EXPECT_EQ(layoutSpy.walks, 4);
  EXPECT_EQ(count(c, 34), 1);
  EXPECT_EQ(errors.size(), 1u);
  // That refusal is said at once (the host is told memory ran out), not
  // first when a save asks for the pages; another failure is not.
  EXPECT_NE(Error_readIgnoreErrOom(), 0);
  layoutSpy.walkResults = {7};
  run([&] {
    EXPECT_EQ(Edr_notifyDocManager(c), 0);
    Edr_doPendingLayout(c);
  });
  EXPECT_EQ(count(c, 34), 2);
  EXPECT_EQ(Error_readIgnoreErrOom(), 0);
  run([this] { Event_deregisterHandler(ctx->events, Event_Type_Error, recordError, nullptr); });
}

TEST_F(Manager, AnimationsReportTheFirstStartAndTheLastEnd) {
  Edr *doc = make();
  run([&] {
    EXPECT_EQ(Edr_DocManager_animationStarted(doc), 0);
    EXPECT_EQ(Edr_DocManager_animationStarted(doc), 0);
    EXPECT_EQ(Edr_DocManager_animationCompleted(doc), 0);
    EXPECT_EQ(Edr_DocManager_animationCompleted(doc), 0);
    Edr_DocManager_setAnimatedContent(doc, 2);
    Edr_DocManager_setAnimatedContent(doc, 4);
  });
  EXPECT_EQ(kinds(doc), (std::vector<int>{22, 23}));
  EXPECT_EQ(Edr_DocManager_getAnimatedContent(doc), 6);
  run([&] {
    EXPECT_EQ(Edr_DocManager_animationStarted(doc), 0);
    doc->dying = 1; // an end while the document goes says nothing
    EXPECT_EQ(Edr_DocManager_animationCompleted(doc), 0);
    doc->dying = 0;
  });
  EXPECT_EQ(kinds(doc), (std::vector<int>{22, 23, 22}));
}

// Pages that gave their content back and are asked for again are laid out
// from the last back (a page's layout makes those before it back to its
// start too) and need no pass over their section after them; an edited
// page among them still has one.
TEST_F(Manager, PagesAskedForAgainAreLaidOutLastFirstWithNoPassAfter) {
  Edr *doc = make(40);
  at(2000);
  ASSERT_EQ(layoutSpy.walks, 1);
  layoutSpy.mutationResult = 4;
  // The first is taken at once; the others wait for its run and come together.
  run([&] {
    EXPECT_EQ(Edr_DocManager_requestPageLayout(doc, 0, 3), 1);
    for (int page : {4, 6, 5}) EXPECT_EQ(Edr_DocManager_requestPageLayout(doc, 0, page), 0);
  });
  at(2100);
  at(2200);
  std::vector<std::pair<int, int>> applied;
  for (const Layout_Mutation &m : layoutSpy.applied) applied.push_back({m.page, m.givenBack});
  EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{3, 1}, {6, 1}, {5, 1}, {4, 1}}));
  at(10000);
  EXPECT_EQ(layoutSpy.walks, 1);

  // A change noted while such a page waits: the page is laid out as edited
  // and a pass follows, whether the edit's page is that one, another, one
  // not known, or the change no edit's.
  struct {
    const char *change;
    std::function<void()> make;
    size_t applied;
  } changes[] = {
      {"an edit of the page", [&] { edit(doc, 0, 7); }, 1},
      {"an edit of another page", [&] { edit(doc, 0, 9); }, 2},
      {"an edit whose page is not known", [&] { edit(doc, -1, -1); }, 1},
      {"a change outside an edit", [&] { EXPECT_EQ(Edr_notifyDocManager(doc), 0); }, 1},
  };
  uint32_t t = 10000;
  for (const auto &c : changes) {
    SCOPED_TRACE(c.change);
    layoutSpy.applied.clear();
    const int walks = layoutSpy.walks;
    run([&] {
      EXPECT_EQ(Edr_DocManager_requestPageLayout(doc, 0, 7), 1);
      c.make();
    });
    at(t += 100);
    ASSERT_EQ(layoutSpy.applied.size(), c.applied);
    for (const Layout_Mutation &m : layoutSpy.applied) EXPECT_EQ(m.givenBack, 0) << m.page;
    at(t += 10000);
    EXPECT_EQ(layoutSpy.walks, walks + 1);
  }
}

// An edited page whose layout went on until it met the one before and held
// every change (the layout's 8) has no pass over its section after it; one
// whose layout did not is followed by one.
TEST_F(Manager, AnEditedPageWhoseLayoutHeldEveryChangeHasNoPassAfter) {
  Edr *doc = make(40);
  at(2000);
  ASSERT_EQ(layoutSpy.walks, 1);
  uint32_t t = 2000;
  for (int result : {4 | 8, 4, 4 | 8}) {
    SCOPED_TRACE(result);
    layoutSpy.mutationResult = result;
    layoutSpy.applied.clear();
    const int walks = layoutSpy.walks;
    run([&] { edit(doc, 0, 7); });
    at(t += 10000);
    ASSERT_EQ(layoutSpy.applied.size(), 1u);
    EXPECT_EQ(layoutSpy.applied[0].page, 7);
    at(t += 10000);
    EXPECT_EQ(layoutSpy.walks, walks + ((result & 8) ? 0 : 1));
  }
}

// An edited notice that memory refuses is sent again a little later, once,
// and not again by the next edit; a document closed while one is owed
// sends nothing.
TEST_F(Manager, ARefusedEditedNoticeIsSentAgain) {
  Edr *doc = make();
  at(2000);
  // With the event blocks used up and the next engine allocation failing,
  // the next event cannot be had (a timer still can).
  std::vector<void *> held;
  auto eventsGone = [&] {
    Pal_Mem_Test_failAllocation(1, 0);
    for (void *b; (b = Event_Mem_malloc(ctx, 16)) != nullptr;) held.push_back(b);
    Pal_Mem_Test_failAllocation(1, 1);
  };
  auto eventsBack = [&] {
    Pal_Mem_Test_disarm();
    for (void *b : held) Event_Mem_free(ctx, b);
    held.clear();
    ctx->events->lostEvent = 0; // the refusals were made on purpose
  };
  auto refusedFlag = [&](Edr *d, int flag) {
    run([&] {
      eventsGone();
      EXPECT_EQ(Edr_setEditedFlag(d, flag), Error_OutOfMemory);
      eventsBack();
    });
  };
  refusedFlag(doc, 1);
  EXPECT_EQ(count(doc, Edr_Info_Edited), 0);
  at(2100);
  EXPECT_EQ(count(doc, Edr_Info_Edited), 0);
  at(2200);
  EXPECT_EQ(count(doc, Edr_Info_Edited), 1);
  run([&] { EXPECT_EQ(Edr_setEditedFlag(doc, 1), 0); });
  at(3000);
  EXPECT_EQ(count(doc, Edr_Info_Edited), 1);

  // Saved: the cleared flag's notice is refused, then sent by the next
  // change of the flag before its timer is due, in the order of the changes.
  refusedFlag(doc, 0);
  run([&] { EXPECT_EQ(Edr_setEditedFlag(doc, 0), 0); });
  EXPECT_EQ(count(doc, Edr_Info_NotEdited), 1);
  at(4000);
  EXPECT_EQ(count(doc, Edr_Info_NotEdited), 1);

  // Without a timer either, the notice goes at the end of the next pass.
  Edr *timerless = make();
  at(6000);
  run([&] {
    eventsGone();
    Pal_Mem_Test_failAllocation(1, 0);
    EXPECT_EQ(Edr_setEditedFlag(timerless, 1), Error_OutOfMemory);
    eventsBack();
  });
  EXPECT_EQ(timerless->editedTimer, 0);
  at(7000);
  EXPECT_EQ(count(timerless, Edr_Info_Edited), 0);
  run([&] {
    EXPECT_EQ(Edr_notifyDocManager(timerless), 0);
    Edr_doPendingLayout(timerless);
  });
  at(7100);
  EXPECT_EQ(count(timerless, Edr_Info_Edited), 1);

  Edr *closing = make();
  refusedFlag(closing, 1);
  run([&] { Edr_finaliseDocManager(closing); });
  EXPECT_EQ(closing->editedTimer, 0);
  at(5000);
  EXPECT_EQ(count(closing, Edr_Info_Edited), 0);
}

TEST_F(Manager, StoppingTwiceDoesNothingAndLaterRequestsAreIgnored) {
  Edr *doc = make();
  run([&] {
    Edr_finaliseDocManager(doc);
    Edr_finaliseDocManager(doc);
    EXPECT_EQ(Edr_notifyDocManager(doc), 0);
    Edr_doPendingLayout(doc);
  });
  EXPECT_EQ(doc->layoutTimer, 0);
  EXPECT_EQ(doc->managerInitialised, 0);
  at(5000);
  EXPECT_EQ(layoutSpy.walks, 0);
  EXPECT_EQ(kinds(doc, {10}), std::vector<int>{});
}

int jobRuns;
void job(void *) { jobRuns++; }

TEST_F(Manager, TheDocumentsJobsStopWithItAndNoneStartOnAClosingDocument) {
  Edr *doc = make();
  jobRuns = 0;
  run([&] {
    ASSERT_EQ(Edr_ThreadManager_create(doc, 7, 1, job, nullptr, nullptr, 0), 0);
    ASSERT_EQ(Edr_ThreadManager_create(doc, 8, 1, job, nullptr, nullptr, 0), 0);
    EXPECT_EQ(Edr_ThreadManager_count(doc), 2);
    EXPECT_EQ(Edr_ThreadManager_destroy(doc, 7), 0);
    EXPECT_EQ(Edr_ThreadManager_count(doc), 1);
    doc->closing = 1;
    EXPECT_EQ(Edr_ThreadManager_create(doc, 9, 1, job, nullptr, nullptr, 0), 0x60A);
    doc->closing = 0;
    Edr_ThreadManager_shutdown(doc);
    EXPECT_EQ(Edr_ThreadManager_count(doc), 0);
  });
  EXPECT_LE(jobRuns, 2);
}

int sheetCount(Edr *doc) {
  int n = 0;
  Edr_StyleSheet *s = nullptr;
  for (;;) {
    Edr_StyleSheet *next = nullptr;
    EXPECT_EQ(Edr_getStyleSheet(doc, s, &next), 0);
    Edr_StyleSheet_destroy(s);
    if (next == nullptr) return n;
    s = next;
    n++;
  }
}

TEST_F(Manager, AStyleSheetIsTheDocumentsOnlyWhenAddingItSucceeds) {
  // Every allocation of the addition fails in turn, the manager's timer
  // among them: a sheet is in the document exactly when the call says so
  // (else it was destroyed, which the sanitizer watches).
  Edr *doc = make();
  at(2000); // the display's pass
  bool untold = false;
  for (unsigned long n = 1;; n++) {
    bool done = false;
    run([&] {
      Edr_doPendingLayout(doc);
      ASSERT_EQ(doc->layoutPending, 0);
      Edr_StyleSheet *sheet = nullptr;
      ASSERT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
      const int before = sheetCount(doc);
      Pal_Mem_Test_failAllocation(n, 1);
      const int err = Edr_addStyleSheetOnly(doc, sheet);
      done = Pal_Mem_Test_failuresInjected() == 0;
      Pal_Mem_Test_disarm();
      EXPECT_EQ(sheetCount(doc), before + (err == 0 ? 1 : 0)) << "allocation " << n << " error " << err;
      if (err == 0 && !done && doc->layoutPending == 0) untold = true;
    });
    if (done || HasFailure()) break;
  }
  EXPECT_TRUE(untold); // some failure hit the manager's notification
}

} // namespace
