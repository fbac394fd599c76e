// Page-on-demand loading driven by a fake agent that fills one page at a
// time: load order, window mode after running out of memory, parking on
// shut-down, page requests, and the runs that only serve pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/edr/loading/cde_load.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_sectiontext.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

struct PagedAgent {
  std::vector<int> loaded;
  std::vector<int> cleared;
  int failPage = -1;  // translatePage fails once for this page
  int failCode = 0;
  int seamPage = -1;  // the content of this page cannot be allocated, once
  int beforeReport = -1; // pages loaded when the load was first seen reported
  int findTo = 0;         // findPages adds placeholder pages up to this many
  std::vector<int> asked; // the pages findPages was asked for, with the sections then (asked, held)
  int heldAtReport = -1;  // the sections when findPages first saw the load reported
};
PagedAgent *current = nullptr;

// Finds pages as a reader reading on would: placeholder sections added to
// the root until wanted (or findTo) are held.
int findPages(void *d, int wanted, int *more) {
  Edr *doc = (Edr *)d;
  int held = Edr_getSectionCount(doc);
  current->asked.push_back(wanted);
  current->asked.push_back(held);
  if (current->heldAtReport < 0 && Cde_onDemandLoadReported(doc)) current->heldAtReport = held;
  Edr_Obj root = nullptr;
  EXPECT_EQ(Edr_getRoot(doc, &root), 0);
  for (; held < wanted && held < current->findTo; held++) {
    Edr_Obj s = group(doc, root, 10);
    Edr_Obj_releaseHandle(doc, s);
    EXPECT_EQ(Edr_setPlaceHolderState(doc, held, 1), 0);
  }
  Edr_Obj_releaseHandle(doc, root);
  *more = held < current->findTo;
  return 0;
}

int translatePage(void *doc, int page) {
  if (page == current->failPage) {
    current->failPage = -1;
    return current->failCode;
  }
  if (page == current->seamPage) {
    // The page's content is built as a reader would; its first allocation fails.
    current->seamPage = -1;
    Edr_Obj section = Edr_getSectionGroup((Edr *)doc, page), g = nullptr;
    Pal_Mem_Test_failAllocation(1, 1);
    int err = Edr_Primitive_group((Edr *)doc, section, 2, 0, &g);
    Pal_Mem_Test_disarm();
    Edr_Obj_releaseHandle((Edr *)doc, g);
    Edr_Obj_releaseHandle((Edr *)doc, section);
    if (err != 0) return err;
  }
  if (current->beforeReport < 0 && Cde_onDemandLoadReported((Edr *)doc))
    current->beforeReport = (int)current->loaded.size();
  current->loaded.push_back(page);
  return 0;
}
void clearPage(void *, int page) { current->cleared.push_back(page); }

class OnDemand : public EdrTest {
protected:
  PagedAgent paged;
  DocumentAgent agent = {};
  int agentContext = 0;

  void SetUp() override {
    EdrTest::SetUp();
    current = &paged;
    agent.translatePage = translatePage;
    agent.clearPage = clearPage;
  }

  // A document of pages placeholder sections that loads on demand.
  void paged_doc(Edr *doc, Edr_Obj root, int pages) {
    for (int i = 0; i < pages; i++) {
      Edr_Obj s = group(doc, root, 10);
      Edr_Obj_releaseHandle(doc, s);
      ASSERT_EQ(Edr_setPlaceHolderState(doc, i, 1), 0);
    }
    ASSERT_EQ(Edr_Class_set(doc, Edr_Class_OnDemand), 0);
    doc->pageOnDemand = 1;
    Edr_setMatchedAgent(doc, &agent);
    Edr_setAgentContext(doc, &agentContext);
  }
};

TEST(OnDemandWindow, OrderVisitsTheSelectedPageThenAlternatesOutwards) {
  struct Case {
    int selected, before, after, pages;
    std::vector<int> order;
  } cases[] = {
      {10, 3, 3, 40, {10, 11, 9, 12, 8, 13, 7}},
      {0, 3, 3, 40, {0, 1, 2, 3}},
      {38, 1, 5, 40, {38, 39, 37}},
      {2, 0, 0, 5, {2}},
  };
  for (const Case &c : cases) {
    int first = -1, last = -1;
    Cde_onDemandWindow(c.selected, c.before, c.after, c.pages, &first, &last);
    std::vector<int> order;
    for (int k = 0; k < 2 * c.pages; k++) {
      int p = Cde_onDemandOrderPage(c.selected, first, last, k);
      if (p >= 0) order.push_back(p);
    }
    EXPECT_EQ(order, c.order) << "selected " << c.selected;
  }
}

TEST_F(OnDemand, AFirstPassLoadsTheWindowFirstThenEveryOtherPageInOrder) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    paged_doc(doc, root, 40);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    ASSERT_NE(od, nullptr);
    od->before = od->after = 3;
    od->selectedPage = 10;
    EXPECT_EQ(Cde_onDemandProcess(doc), 0);
    ASSERT_EQ(paged.loaded.size(), 40u);
    EXPECT_EQ(std::vector<int>(paged.loaded.begin(), paged.loaded.begin() + 8),
              (std::vector<int>{10, 11, 9, 12, 8, 13, 7, 0}));
    EXPECT_EQ(paged.loaded[14], 14);
    EXPECT_EQ(Cde_getOnDemandMode(doc), Cde_OnDemand_Finished);
    for (int i = 0; i < 40; i++) {
      EXPECT_EQ(Edr_getPlaceHolderState(doc, i), 0) << i;
      EXPECT_EQ(Edr_getOnDemandLoadingState(doc, i), Cde_Page_Loaded) << i;
    }
    // Every page is in: requests are answered at once.
    CdeOnDemandRequest *request = (CdeOnDemandRequest *)1;
    int pending = 7;
    EXPECT_EQ(Cde_requestPageBegin(doc, [](void *, CdeOnDemandRequest *, int) {}, nullptr, 3, &request, &pending), 0);
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(pending, 0);
  });
}

// An agent that reads pages again keeps only the window: the first pass
// gives every other page back once laid out, and a page selected later is
// read again with its window while the old window goes.
TEST_F(OnDemand, AnAgentThatReadsPagesAgainKeepsOnlyTheWindowAfterTheFirstPass) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    agent.givesPagesBack = 1;
    paged_doc(doc, root, 40);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    od->before = od->after = 2;
    od->selectedPage = 5;
    EXPECT_EQ(Cde_onDemandProcess(doc), 0);
    EXPECT_EQ(paged.loaded.size(), 40u); // every page read once
    EXPECT_EQ(Cde_getOnDemandMode(doc), Cde_OnDemand_Window);
    for (int i = 0; i < 40; i++) EXPECT_EQ(Edr_getPlaceHolderState(doc, i), i >= 3 && i <= 7 ? 0 : 1) << i;
    EXPECT_EQ(paged.cleared.size(), 35u);
    paged.loaded.clear();
    od->selectedPage = 30;
    od->reload = 1;
    EXPECT_EQ(Cde_onDemandProcess(doc), 0);
    for (int i = 0; i < 40; i++) EXPECT_EQ(Edr_getPlaceHolderState(doc, i), i >= 28 && i <= 32 ? 0 : 1) << i;
    std::sort(paged.loaded.begin(), paged.loaded.end());
    EXPECT_EQ(paged.loaded, (std::vector<int>{28, 29, 30, 31, 32}));
  });
}

TEST_F(OnDemand, RunningOutOfMemoryInTheFirstPassSwitchesToWindowMode) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    paged_doc(doc, root, 20);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    od->before = od->after = 2;
    od->selectedPage = 5;
    paged.seamPage = 12; // an allocation of its content fails
    EXPECT_EQ(Cde_onDemandProcess(doc), 0); // out of memory is not reported
    EXPECT_EQ(Cde_getOnDemandMode(doc), Cde_OnDemand_Window);
    for (int i = 0; i < 20; i++) {
      bool inWindow = i >= 3 && i <= 7;
      EXPECT_EQ(Edr_getPlaceHolderState(doc, i), inWindow ? 0 : 1) << i;
      if (inWindow) {
        EXPECT_EQ(Edr_getOnDemandLoadingState(doc, i), Cde_Page_Loaded) << i;
      }
    }
    // Pages 0..2 and 8..11 had been loaded by the first pass and were
    // cleared when the window took over.
    EXPECT_GE(paged.cleared.size(), 7u);
  });
}

TEST_F(OnDemand, AShutDownParksThePagesNotYetLoaded) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    paged_doc(doc, root, 10);
    paged.failPage = 4;
    paged.failCode = 51;
    EXPECT_EQ(Cde_onDemandProcess(doc), 51);
    for (int i = 0; i < 10; i++)
      EXPECT_EQ(Edr_getOnDemandLoadingState(doc, i), i < 4 ? Cde_Page_Loaded : Cde_Page_Parked) << i;
    EXPECT_EQ(Cde_getOnDemandMode(doc), Cde_OnDemand_FirstPass);
  });
}

TEST_F(OnDemand, RequestsOnlyQueueForDocumentsThatLoadOnDemand) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    // A document that does not load on demand renders at once.
    CdeOnDemandRequest *request = nullptr;
    int pending = 0;
    EXPECT_EQ(Cde_requestPageBegin(doc, [](void *, CdeOnDemandRequest *, int) {}, nullptr, 0, &request, &pending), 0);
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(pending, 0);
    Cde_requestPageEnd(doc, nullptr);
    EXPECT_EQ(Cde_getSelectedPage(doc), 0);
  });
}

TEST_F(OnDemand, EndingARequestThatWasNeverNotifiedDoesNotSignal) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    paged_doc(doc, root, 3);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    // Queue by hand so that no processor runs.
    CdeOnDemandRequest *a = (CdeOnDemandRequest *)Pal_Mem_calloc(1, sizeof(CdeOnDemandRequest));
    CdeOnDemandRequest *b = (CdeOnDemandRequest *)Pal_Mem_calloc(1, sizeof(CdeOnDemandRequest));
    a->next = b;
    od->requests = a;
    Cde_requestPageEnd(doc, b); // not first
    Cde_requestPageEnd(doc, a); // first, never notified
    EXPECT_EQ(od->requests, nullptr);
    unsigned value = 9;
    Pal_Thread_semaphoreValue(&od->requestDone, &value);
    EXPECT_EQ(value, 0u);
  });
}

TEST_F(OnDemand, UnchangedParametersDoNotRestart) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    paged_doc(doc, root, 3);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    od->reload = 0;
    od->before = 1;
    od->after = 2;
    Cde_setPageOnDemandParams(doc, 1, 2);
    EXPECT_EQ(od->reload, 0);
  });
}

} // namespace

namespace {

struct Served {
  Pal_Thread_Semaphore ready;
  int page = -1;
  int placeholder = -1;
  Edr *doc = nullptr;
};

void noteServed(void *data, CdeOnDemandRequest *, int page) {
  Served *s = (Served *)data;
  s->page = page;
  Pal_Thread_semaphoreSignal(&s->ready);
}

TEST_F(OnDemand, ARequestIsServedOnTheDocumentsJobBeforeTheFirstPassGoesOn) {
  startWorkers();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    paged_doc(doc, root, 10);
    Served served;
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &served.ready, 0, 1), 0);
    CdeOnDemandRequest *request = nullptr;
    int pending = 0;
    ASSERT_EQ(Cde_requestPageBegin(doc, noteServed, &served, 7, &request, &pending), 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(pending, 1);
    Pal_Thread_semaphoreWait(&served.ready);
    EXPECT_EQ(served.page, 7);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    Pal_Thread_doMutexLock(&od->mutex); // notified under it, done set before it is let go
    EXPECT_EQ(request->done, 1);
    Pal_Thread_doMutexUnlock(&od->mutex);
    // The processor holds off until the renderer is done with the page.
    EXPECT_EQ(Edr_getPlaceHolderState(doc, 7), 0);
    ASSERT_FALSE(paged.loaded.empty());
    EXPECT_EQ(paged.loaded.back(), 7);
    size_t before = paged.loaded.size();
    Cde_requestPageEnd(doc, request);
    Edr_endDa(doc);
    EXPECT_GT(paged.loaded.size(), before);
    Pal_Thread_semaphoreDestroy(&served.ready);
  });
}

} // namespace

namespace {

class OnDemandTogether : public OnDemand {};

// Each page processor runs on a 16 KiB job and waits there for the manager's
// pass, which needs one of the pool's two 18 KiB workers: with four
// documents loading at once, the pool must keep one of those for the passes.
TEST_F(OnDemandTogether, FourDocumentsLoadingOnDemandAllFinishTheirFirstPass) {
  startWorkers();
  Edr *docs[4] = {};
  run([&] {
    for (Edr *&doc : docs) {
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      paged_doc(doc, root, 6);
      Edr_Obj_releaseHandle(doc, root);
      // Shown: each loaded page gets the manager's pass.
      ASSERT_EQ(Edr_Display_registerUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr), 0);
    }
    for (Edr *doc : docs) ASSERT_EQ(Cde_loadDoc(ctx, doc, nullptr, nullptr, 0), 0);
  });
  // The scheduler is idle once every job has finished or is stuck.
  for (Edr *doc : docs) EXPECT_EQ(Cde_getOnDemandMode(doc), Cde_OnDemand_Finished);
  EXPECT_EQ(paged.loaded.size(), 24u);
  run([&] {
    for (Edr *doc : docs) Edr_destroy(doc);
  });
}

} // namespace

namespace {

std::vector<std::pair<int, int>> heard; // (event type, information kind or error category)

void hear(Kelda_Context *, Event *e, void *, int *) {
  if (e->type == Event_Type_Information) heard.push_back({e->type, ((Edr_InfoEvent *)e->payload)->kind});
  else heard.push_back({e->type, ((Edr_ErrorEvent *)e->payload)->category});
}

void notePage(void *data, CdeOnDemandRequest *, int page) { *(int *)data = page; }

class OnDemandServing : public OnDemand {
protected:
  void SetUp() override {
    OnDemand::SetUp();
    startEvents();
    run([this] {
      for (int type : {Event_Type_Information, Event_Type_Error})
        ASSERT_EQ(Event_registerHandler(ctx, ctx->events, type, hear, nullptr), 0);
    });
    startWorkers();
    heard.clear();
  }
  void TearDown() override {
    run([this] {
      for (int type : {Event_Type_Information, Event_Type_Error})
        Event_deregisterHandler(ctx->events, type, hear, nullptr);
    });
    OnDemand::TearDown();
  }
};

// Once a document loading on demand has loaded, turning to another page and
// asking for a page start its run again only to serve pages: the pages come
// in, and nobody hears of a new load (no translation started or finished,
// no completion, no error), and the document stays loaded.
TEST_F(OnDemandServing, TurningAPageOrAskingForOneStartsNoNewLoad) {
  Edr *doc = nullptr;
  CdeOnDemandRequest *request = nullptr;
  int served = -1;
  run([&] {
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    paged_doc(doc, root, 6);
    Edr_Obj_releaseHandle(doc, root);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    od->before = od->after = 1;
    od->mode = Cde_OnDemand_Window; // memory ran short in the first pass
    od->reload = 0;
    doc->loadingState = 2; // loaded, and its completion reported
    Cde_setPage(doc, 4);
  });
  EXPECT_EQ(paged.loaded, (std::vector<int>{4, 5, 3}));
  run([&] {
    int pending = 0;
    ASSERT_EQ(Cde_requestPageBegin(doc, notePage, &served, 0, &request, &pending), 0);
    EXPECT_EQ(pending, 1);
  });
  EXPECT_EQ(served, 0); // the run now waits for the page to be let go
  run([&] { Cde_requestPageEnd(doc, request); });
  EXPECT_EQ(paged.loaded, (std::vector<int>{4, 5, 3, 0}));
  run([&] { Event_waitQueueEmpty(ctx->events); });
  for (const std::pair<int, int> &e : heard) {
    EXPECT_NE(e.first, Event_Type_Error) << "category " << e.second;
    if (e.first == Event_Type_Information)
      EXPECT_TRUE(e.second != 0 && e.second != 9 && e.second != 15 && e.second != 16) << "kind " << e.second;
  }
  EXPECT_EQ(doc->loadingState, 2);
  run([&] { Edr_destroy(doc); });
}

// The load is reported done (once) as soon as the window around the shown
// page is in; the first pass then loads every other page behind it, and the
// run's end reports nothing more.
TEST_F(OnDemandServing, AFirstPassReportsTheLoadOnceItsWindowIsInThenLoadsTheRest) {
  Edr *doc = nullptr;
  run([&] {
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    paged_doc(doc, root, 40);
    Edr_Obj_releaseHandle(doc, root);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    od->before = od->after = 2;
    od->selectedPage = 0;
    EXPECT_EQ(Cde_onDemandProcess(doc), 0);
    EXPECT_EQ(Cde_onDemandClaimLoadReport(doc), 0); // the end of the run sends no second report
    Event_waitQueueEmpty(ctx->events);
  });
  EXPECT_EQ(paged.beforeReport, 3); // pages 0, 1 and 2: the window
  ASSERT_EQ(paged.loaded.size(), 40u);
  EXPECT_EQ(Cde_getOnDemandMode(doc), Cde_OnDemand_Finished);
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(Edr_getPlaceHolderState(doc, i), 0) << i;
    EXPECT_EQ(Edr_getOnDemandLoadingState(doc, i), Cde_Page_Loaded) << i;
  }
  int reports = 0;
  for (const std::pair<int, int> &e : heard) reports += e.first == Event_Type_Information && e.second == 9;
  EXPECT_EQ(reports, 1);
  run([&] { Edr_destroy(doc); });
}

// An agent that reads its pages as it goes (findPages) starts with its
// first page: the pages of the window are found before the window loads,
// the load is reported with no more pages held than those, and the rest are
// found behind it, in steps, before the first pass loads them all.
TEST_F(OnDemandServing, PagesLeftToFindAreFoundForTheWindowThenBehindTheReportedLoad) {
  Edr *doc = nullptr;
  paged.findTo = 300;
  agent.findPages = findPages;
  run([&] {
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    paged_doc(doc, root, 1);
    Edr_Obj_releaseHandle(doc, root);
    CdeOnDemand *od = Edr_getCdeOnDemandData(doc);
    od->before = od->after = 2;
    od->selectedPage = 0;
    EXPECT_EQ(Cde_onDemandProcess(doc), 0);
    Event_waitQueueEmpty(ctx->events);
  });
  ASSERT_GE(paged.asked.size(), 6u);
  EXPECT_EQ(paged.asked[0], 3); // the window: pages 0 to 2
  EXPECT_EQ(paged.asked[1], 1);
  EXPECT_EQ(paged.heldAtReport, 3);
  EXPECT_EQ(paged.beforeReport, 3);
  // Behind the load the pages are asked for a step at a time.
  EXPECT_GT(paged.asked.size(), 6u);
  EXPECT_GT(paged.asked[2], 3);
  EXPECT_LT(paged.asked[2], 300);
  run([&] { EXPECT_EQ(Edr_getSectionCount(doc), 300); });
  ASSERT_EQ(paged.loaded.size(), 300u);
  EXPECT_EQ(std::vector<int>(paged.loaded.begin(), paged.loaded.begin() + 4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Cde_getOnDemandMode(doc), Cde_OnDemand_Finished);
  for (int i = 0; i < 300; i++) EXPECT_EQ(Edr_getOnDemandLoadingState(doc, i), Cde_Page_Loaded) << i;
  int reports = 0;
  for (const std::pair<int, int> &e : heard) reports += e.first == Event_Type_Information && e.second == 9;
  EXPECT_EQ(reports, 1);
  run([&] { Edr_destroy(doc); });
}

} // namespace
