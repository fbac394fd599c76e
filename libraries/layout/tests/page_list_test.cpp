// The page list and page API over real documents, on soft threads.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "libraries/docview/edr_visual.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/workbook.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/event/event.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"

namespace {

struct Info {
  int kind;
  intptr_t value;
};
std::vector<Info> infos;
int notifies;

void recorder(Kelda_Context *, Event *e, void *, int *) {
  if (e->type == Event_Type_Information) {
    auto *p = (Edr_InfoEvent *)e->payload;
    infos.push_back({p->kind, p->value});
  } else if (e->type == Event_Type_Notify) {
    notifies++;
  }
}

class PageList : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([this] {
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
      for (int type : {Event_Type_Information, Event_Type_Notify})
        ASSERT_EQ(Event_registerHandler(ctx, ctx->events, type, recorder, nullptr), 0);
    });
    infos.clear();
    notifies = 0;
  }
  void TearDown() override {
    run([this] {
      for (int type : {Event_Type_Information, Event_Type_Notify})
        Event_deregisterHandler(ctx->events, type, recorder, nullptr);
    });
    EdrTest::TearDown();
  }
  void drain() { Event_waitQueueEmpty(ctx->events); }

  // A page root of w by h inches (top at y = 0).
  static Layout_Container *root(Edr *doc, double w, double h, intptr_t tag = 0) {
    Layout_Container *c = nullptr;
    EXPECT_EQ(Layout_Container_create(&c, nullptr, nullptr), 0);
    c->doc = doc;
    c->box = BoundingBox{0, -(int32_t)(h * 65536), (int32_t)(w * 65536), 0};
    c->extra = tag;
    return c;
  }

  // count pages of which every third has a start of its own (at para) and
  // the two after it begin inside a table.
  static void addPagesInsideTables(Edr *doc, Edr_Obj para, int count) {
    for (int i = 0; i < count; i++) {
      Layout_Container *r = root(doc, 1, 2, i);
      r->content = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
      Edr_Layout_StartPosition start = {};
      start.words[0] = i % 3 == 0 ? (intptr_t)para : 0;
      ASSERT_EQ(Edr_Layout_addPage(doc, 0, i, 0, r, 0, 0, 0, 0, &start), 0);
    }
  }

  // The pages whose content was given back.
  static std::vector<int> givenBack(Edr *doc) {
    std::vector<int> v;
    for (Edr_Layout_Page *p = Edr_Internal_getVisualData(doc)->pages; p != nullptr; p = p->next)
      if (p->evicted) v.push_back(p->page);
    return v;
  }

  static std::vector<std::pair<int, int>> pages(Edr *doc) {
    std::vector<std::pair<int, int>> v;
    for (Edr_Layout_Page *p = Edr_Internal_getVisualData(doc)->pages; p != nullptr; p = p->next)
      v.push_back({p->section, p->page});
    return v;
  }
};

// One scenario per lock mode: while a reader holds a page, a writer of the
// conflicting lock waits, and the layout timer stays paused.
TEST_F(PageList, EachLockModeHoldsOffWritersAndPausesTheTimer) {
  for (int mode = 0; mode < 4; mode++) {
    std::vector<int> steps;
    withDoc([&](Edr *&doc, Edr_Obj) {
      ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, mode), 0);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(Edr_layoutTimerPauses(doc), 1);
      start([&] {
        // A page writer takes both write locks.
        Edr_Layout_Page *other = nullptr;
        EXPECT_EQ(Edr_Layout_getPage(&other, doc, 0, 0, Edr_Layout_Lock_WriteBoth), 0);
        steps.push_back(2);
        Edr_Layout_releasePage(other, Edr_Layout_Lock_WriteBoth);
      });
      for (int i = 0; i < 20; i++) Pal_Thread_yield(ctx);
      steps.push_back(1);
      EXPECT_EQ(Edr_layoutTimerPauses(doc), 1);
      Edr_Layout_releasePage(page, mode);
      while (steps.size() < 2) Pal_Thread_yield(ctx);
      EXPECT_EQ(Edr_layoutTimerPauses(doc), 0);
    });
    EXPECT_EQ(steps, (std::vector<int>{1, 2})) << "mode " << mode;
  }
}

TEST_F(PageList, PagesAreSortedAndAnnouncedAfterTheLock) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    doc->autoDisplay = 0; // every page-added event is delivered
    ASSERT_EQ(Edr_Layout_addPage(doc, 1, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 1, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(pages(doc), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}}));
    int32_t n = 0;
    EXPECT_EQ(Edr_Layout_countPages(doc, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Edr_Layout_countPagesToSectionStart(doc, 1), 2);
    int32_t s = -1, p = -1, index = -1;
    EXPECT_EQ(Edr_Layout_getSectionAndPage(&s, &p, doc, 2), 0);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(Edr_Layout_getDocumentPageNumber(&index, doc, 0, 1), 0);
    EXPECT_EQ(index, 1);
    // Removing (0, 1), then cutting off section 1.
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 1, 0, nullptr, 0, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(Edr_Layout_pruneSections(doc, 1), 0);
    EXPECT_EQ(pages(doc), (std::vector<std::pair<int, int>>{{0, 0}}));
    drain();
  });
  // The second removal is folded into the first while it is queued.
  ASSERT_EQ(infos.size(), 4u);
  const int kinds[] = {1, 1, 1, 2};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(infos[i].kind, kinds[i]) << i;
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(infos[i].value, 0) << "position of page " << i;
}

// The page count is kept with the list, not walked: it follows every way
// pages join and leave it (added, replaced, removed, outdated and pruned,
// a section cut off, the list destroyed).
TEST_F(PageList, ThePageCountFollowsTheList) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    auto count = [&] {
      int32_t n = -1;
      EXPECT_EQ(Edr_Layout_countPages(doc, &n), 0);
      EXPECT_EQ((size_t)n, pages(doc).size());
      return n;
    };
    EXPECT_EQ(count(), 0);
    for (int32_t section = 0; section < 4; section++)
      for (int32_t page = 0; page < 3; page++)
        ASSERT_EQ(Edr_Layout_addPage(doc, section, page, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(count(), 12);
    ASSERT_EQ(Edr_Layout_addPage(doc, 1, 1, 0, root(doc, 2, 2), 0, 0, 0, 0, nullptr), 0); // replaced
    EXPECT_EQ(count(), 12);
    ASSERT_EQ(Edr_Layout_addPage(doc, 1, 1, 0, nullptr, 0, 0, 0, 0, nullptr), 0); // removed
    ASSERT_EQ(Edr_Layout_addPage(doc, 1, 7, 0, nullptr, 0, 0, 0, 0, nullptr), 0); // not there
    EXPECT_EQ(count(), 11);
    ASSERT_EQ(Edr_Layout_outdatePages(doc, 2), 0);
    ASSERT_EQ(Edr_Layout_prunePages(doc), 0);
    EXPECT_EQ(count(), 8);
    ASSERT_EQ(Edr_Layout_pruneSections(doc, 1), 0);
    EXPECT_EQ(count(), 3);
    ASSERT_EQ(Edr_Layout_addPage(doc, 5, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(count(), 4);
    {
      // Counting walks no list: a page linked in behind the list's back is
      // not counted.
      Edr_Layout_Page *last = Edr_Internal_getVisualData(doc)->pages;
      while (last->next != nullptr) last = last->next;
      Edr_Layout_Page stray = {};
      last->next = &stray;
      int32_t n = -1;
      EXPECT_EQ(Edr_Layout_countPages(doc, &n), 0);
      EXPECT_EQ(n, 4);
      last->next = nullptr;
    }
    Edr_Layout_destroyPageList(doc);
    EXPECT_EQ(count(), 0);
    drain();
  });
}

// Lookups by place and by page, in either direction, answer from the list
// as it is now whatever was looked up before and whatever joined or left it
// since: each answer is checked against the list itself.
TEST_F(PageList, LookupsFollowTheListAsPagesComeAndGo) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    auto check = [&](const char *step) {
      std::vector<std::pair<int, int>> list = pages(doc);
      for (int pass = 0; pass < 2; pass++)
        for (size_t k = 0; k < list.size(); k++) {
          size_t i = pass == 0 ? k : list.size() - 1 - k;
          int32_t section = -1, number = -1, index = -1;
          ASSERT_EQ(Edr_Layout_getSectionAndPage(&section, &number, doc, (int32_t)i), 0) << step;
          EXPECT_EQ(std::make_pair((int)section, (int)number), list[i]) << step << " " << i;
          ASSERT_EQ(Edr_Layout_getDocumentPageNumber(&index, doc, list[i].first, list[i].second), 0) << step;
          EXPECT_EQ(index, (int32_t)i) << step;
          int32_t before = 0;
          while (before < (int32_t)list.size() && list[before].first < list[i].first) before++;
          EXPECT_EQ(Edr_Layout_countPagesToSectionStart(doc, list[i].first), before) << step << " " << i;
          Edr_Layout_Page *page = nullptr;
          ASSERT_EQ(Edr_Layout_getPage(&page, doc, list[i].first, list[i].second, Edr_Layout_Lock_Read), 0);
          EXPECT_EQ(page->section, list[i].first);
          Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
        }
      int32_t section = 0, number = 0, index = 0;
      EXPECT_NE(Edr_Layout_getSectionAndPage(&section, &number, doc, (int32_t)list.size()), 0) << step;
      EXPECT_NE(Edr_Layout_getDocumentPageNumber(&index, doc, 3, 9), 0) << step;
    };
    for (int32_t section = 0; section < 6; section += 2)
      for (int32_t page = 0; page < 3; page++)
        ASSERT_EQ(Edr_Layout_addPage(doc, section, page, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    check("made");
    ASSERT_EQ(Edr_Layout_addPage(doc, 1, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0); // before the last found
    check("added before");
    ASSERT_EQ(Edr_Layout_addPage(doc, 4, 1, 0, nullptr, 0, 0, 0, 0, nullptr), 0); // removed
    check("removed");
    ASSERT_EQ(Edr_Layout_outdatePages(doc, 2), 0);
    ASSERT_EQ(Edr_Layout_prunePages(doc), 0);
    check("pruned");
    ASSERT_EQ(Edr_Layout_outdatePages(doc, 0), 0);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 1, 0, root(doc, 2, 2), 0, 0, 0, 0, nullptr), 0); // laid out again
    ASSERT_EQ(Edr_Layout_prunePages(doc), 0); // the outdated pages of section 0 but the one laid out go
    EXPECT_EQ(pages(doc), (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {4, 0}, {4, 2}}));
    check("pruned again");
    ASSERT_EQ(Edr_Layout_pruneSections(doc, 4), 0);
    check("sections pruned");
    // A change behind the page last found, in front of it or at it, and the
    // next lookups starting there: page by place, then place by page.
    for (int32_t section = 5; section < 9; section++)
      ASSERT_EQ(Edr_Layout_addPage(doc, section, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    struct Change {
      const char *name;
      int32_t found; // the place looked up before the change
      int32_t section, page;
      bool add;
    } changes[] = {
        {"added after the last found", 2, 9, 0, true},   {"added before the last found", 3, 0, 0, true},
        {"the last found removed", 3, 6, 0, false},      {"removed after the last found", 2, 8, 0, false},
        {"removed before the last found", 4, 0, 0, false}, {"added after the last found again", 3, 9, 1, true},
    };
    for (const Change &c : changes) {
      int32_t section = -1, number = -1, index = -1;
      ASSERT_EQ(Edr_Layout_getSectionAndPage(&section, &number, doc, c.found), 0) << c.name;
      ASSERT_EQ(Edr_Layout_getDocumentPageNumber(&index, doc, section, number), 0) << c.name;
      ASSERT_EQ(Edr_Layout_addPage(doc, c.section, c.page, 0, c.add ? root(doc, 1, 1) : nullptr, 0, 0, 0, 0, nullptr), 0);
      std::vector<std::pair<int, int>> list = pages(doc);
      for (size_t i = (size_t)c.found; i < list.size(); i++) {
        ASSERT_EQ(Edr_Layout_getSectionAndPage(&section, &number, doc, (int32_t)i), 0) << c.name;
        EXPECT_EQ(std::make_pair((int)section, (int)number), list[i]) << c.name << " " << i;
      }
      for (size_t i = (size_t)c.found; i < list.size(); i++) {
        ASSERT_EQ(Edr_Layout_getDocumentPageNumber(&index, doc, list[i].first, list[i].second), 0) << c.name;
        EXPECT_EQ(index, (int32_t)i) << c.name;
      }
      check(c.name);
    }
    Edr_Layout_destroyPageList(doc);
    drain();
  });
}

// In a layout pass, placeholder pages join the list unannounced, and the
// pass's end announces them once, at the first one's position; a page laid
// out is announced at once. Outside a pass every page is announced.
TEST_F(PageList, APassAnnouncesItsPlaceholderPagesOnce) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    doc->autoDisplay = 0; // every page-added event is delivered
    ASSERT_EQ(Edr_Layout_beginPass(doc), 0);
    ASSERT_EQ(Edr_Layout_beginPass(doc), 0); // a nested pass
    for (int32_t section = 1; section < 5; section++)
      ASSERT_EQ(Edr_Layout_addPage(doc, section, 0, 0, root(doc, 1, 1), 0, 0, 0, 1, nullptr), 0);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    Edr_Layout_endPass(doc);
    drain();
    ASSERT_EQ(infos.size(), 1u); // the page laid out
    Edr_Layout_endPass(doc);
    drain();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1].kind, Layout_Info_PageAdded);
    EXPECT_EQ(infos[1].value, 0); // section 1's page, the first then
    int32_t n = 0;
    EXPECT_EQ(Edr_Layout_countPages(doc, &n), 0);
    EXPECT_EQ(n, 5);
    ASSERT_EQ(Edr_Layout_addPage(doc, 6, 0, 0, root(doc, 1, 1), 0, 0, 0, 1, nullptr), 0);
    drain();
    EXPECT_EQ(infos.size(), 3u);
  });
}

TEST_F(PageList, AFailedInsertionLeavesTheListAndTheRoot) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    Layout_Container *r = root(doc, 1, 1);
    Pal_Mem_Test_failAllocation(1, 0);
    EXPECT_EQ(Edr_Layout_addPage(doc, 0, 1, 0, r, 0, 0, 0, 0, nullptr), 1);
    Pal_Mem_Test_disarm();
    EXPECT_EQ(pages(doc), (std::vector<std::pair<int, int>>{{0, 0}}));
    Edr_Layout_destroyContainerList(r); // still the caller's
    drain();
  });
}

TEST_F(PageList, ATallPageIsCutWithEvent35) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Layout_Container *r = root(doc, 1, 1);
    r->box.y0 = -300000000;
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, r, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(r->box.y0, -200000000);
    drain();
  });
  ASSERT_GE(infos.size(), 1u);
  EXPECT_EQ(infos[0].kind, 35);
}

TEST_F(PageList, ReplacementRulesForStatuses) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 1, root(doc, 1, 2, 1), 0, 0, 0, 0, nullptr), 0);
    Edr_Layout_Page *record = Edr_Internal_getVisualData(doc)->pages;
    auto current = [&] { return record->root->extra; };
    // A shut-down layout keeps the old content.
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 2, root(doc, 1, 3, 2), Error_Shutdown, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(record->mode, 1);
    // A finished restart: a shorter page is dropped, one reaching as far down replaces.
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 1, 3), Layout_Status_RestartDone, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(current(), 1);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 2, 4), Layout_Status_RestartDone, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(current(), 4);
    // A failed pass (out of memory after an edit) keeps the page's last
    // layout unless its own page reaches further down.
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 2, 6), Error_OutOfMemory, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(current(), 4);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 2, 7), Layout_Status_StackExhausted, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(current(), 4);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 2.5, 8), Error_OutOfMemory, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(current(), 8);
    // A plain replacement keeps the record and carries a thumbnail of the right size.
    Edr_slot(ctx)->cde->thumbMinSize = 0;
    Edr_slot(ctx)->cde->thumbMaxSize = 0;
    Edr_slot(ctx)->cde->thumbResolution = 8;
    Wasp_Bitmap *thumb = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&thumb, 8, 16, Pixel_Format_r8g8b8x8, 0x10000), 0);
    record->root->thumbnail = thumb;
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 2, 5), 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(Edr_Internal_getVisualData(doc)->pages, record);
    EXPECT_EQ(current(), 5);
    EXPECT_EQ(record->root->thumbnail, thumb);
    drain();
  });
  ASSERT_EQ(infos.size(), 1u); // only the first insertion
  EXPECT_EQ(infos[0].kind, 1);
}

TEST_F(PageList, ThumbnailsAreStoredAtThePagesSize) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_slot(ctx)->cde->thumbMinSize = 0;
    Edr_slot(ctx)->cde->thumbMaxSize = 0;
    Edr_slot(ctx)->cde->thumbResolution = 8;
    Layout_Container *r = root(doc, 2, 3); // 16 by 24 pixels
    r->background = Layout_Colour{1, 2, 3, 255};
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, r, 0, 0, 0, 0, nullptr), 0);
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&b, 10, 30, Pixel_Format_r8g8b8x8, 0x10000), 0);
    // Mark the top row of the given bitmap.
    uint8_t *top = Wasp_Bitmap_pixelAt(b, 0, Wasp_Bitmap_rowUpToMemoryRow(30, 29));
    top[0] = 77;
    ASSERT_EQ(Edr_Visual_setPageThumbnail(doc, 0, 0, 0, &b), 0);
    EXPECT_EQ(b, nullptr);
    Wasp_Bitmap *t = r->thumbnail;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 16);
    EXPECT_EQ(t->height, 24);
    // The top rows are kept.
    EXPECT_EQ(Wasp_Bitmap_pixelAt(t, 0, Wasp_Bitmap_rowUpToMemoryRow(24, 23))[0], 77);
    // A taller page keeps the thumbnail, resized, when the page is replaced.
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 2, 4), 0, 0, 0, 0, nullptr), 0);
    Wasp_Bitmap *carried = Edr_Internal_getVisualData(doc)->pages->root->thumbnail;
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->height, 32);
    EXPECT_EQ(Wasp_Bitmap_pixelAt(carried, 0, Wasp_Bitmap_rowUpToMemoryRow(32, 31))[0], 77);
    // A missing page frees the bitmap.
    ASSERT_EQ(Wasp_Bitmap_create(&b, 4, 4, Pixel_Format_r8g8b8x8, 0x10000), 0);
    EXPECT_EQ(Edr_Visual_setPageThumbnail(doc, 0, 9, 0, &b), Layout_Status_NoSuchPage);
    EXPECT_EQ(b, nullptr);
    drain();
  });
}

TEST_F(PageList, AMissingPageHoldsNoLock) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    for (int mode = 0; mode < 4; mode++) {
      Edr_Layout_Page *page = (Edr_Layout_Page *)1;
      EXPECT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, mode), Layout_Status_NoSuchPage);
      EXPECT_EQ(page, nullptr);
      EXPECT_EQ(Edr_Layout_getPageContainer(&page, doc, 3, mode), Layout_Status_NoSuchPage);
      EXPECT_EQ(Edr_tryWriteLockVisualData(doc), 0);
      Edr_writeUnlockVisualData(doc);
    }
    int32_t s = 0, p = 0;
    EXPECT_EQ(Edr_Layout_getSectionAndPage(&s, &p, doc, -1), Layout_Status_NoSuchPage);
    EXPECT_EQ(Edr_layoutTimerPauses(doc), 0);
    EXPECT_EQ(Edr_Layout_countPages(nullptr, &s), Error_Edr);
    EXPECT_EQ(Edr_Layout_countPages(doc, nullptr), Error_BadArgument);
    EXPECT_FALSE(Edr_Layout_isLaidOut(doc));
  });
}

TEST_F(PageList, DocumentSizeGivesHeightThenWidth) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 8.5, 11), 0, 0, 0, 0, nullptr), 0);
    float height = 0, width = 0;
    EXPECT_EQ(Edr_Layout_getDocumentSize(doc, 0, 0, &height, &width), 0);
    EXPECT_FLOAT_EQ(height, 11.0f);
    EXPECT_FLOAT_EQ(width, 8.5f);
    EXPECT_EQ(Edr_Layout_getDocumentSize(doc, 0, 1, &height, &width), Layout_Status_NoSuchPage);
    EXPECT_EQ(height, 0.0f);
    Edr_Layout_Page *ref = nullptr;
    EXPECT_EQ(Edr_Layout_getPageRef(&ref, doc, 0), 0);
    EXPECT_EQ(Edr_Layout_getPageBase(ref)->box.x1, (int32_t)(8.5 * 65536));
    Edr_Layout_releasePageRef(&ref);
    EXPECT_EQ(ref, nullptr);
    int32_t px = 0, py = 0;
    EXPECT_EQ(Edr_Layout_restrictPan(doc, 0, 0, 5, -6, &px, &py), 0);
    EXPECT_EQ(px, 5);
    EXPECT_EQ(py, -6);
    EXPECT_EQ(Edr_Layout_restrictPan(doc, 0, 3, 5, -6, &px, &py), Layout_Status_NoSuchPage);
    char *title = (char *)1;
    EXPECT_EQ(Edr_Layout_getPageTitle(doc, 0, 10, &title), 0); // not a spreadsheet
    EXPECT_EQ(title, nullptr);
  });
}

TEST_F(PageList, SpreadsheetPagesAreNamedAfterTheirSheets) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setDocType(doc, 303), 0);
    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    for (const char16_t *name : {u"Costs\tQ1", u"Plan"})
      ASSERT_EQ(CompactTable_Workbook_addChart(wb, (const uint16_t *)name, nullptr), 0);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(Edr_Layout_addPage(doc, 1, 0, 0, root(doc, 1, 1), 0, 0, 0, 0, nullptr), 0);
    char *title = nullptr;
    ASSERT_EQ(Edr_Layout_getPageTitle(doc, 0, 40, &title), 0);
    EXPECT_STREQ(title, "Costs Q1"); // a tab shows as a space
    Pal_Mem_free(title);
    ASSERT_EQ(Edr_Layout_getPageTitle(doc, 1, 3, &title), 0);
    EXPECT_STREQ(title, "Pla");
    Pal_Mem_free(title);
  });
}

TEST_F(PageList, ContainersFindTheirObjects) {
  withDoc([&](Edr *&doc, Edr_Obj rootObj) {
    Edr_Obj para = group(doc, rootObj, 2);
    Edr_Obj span = group(doc, para, 3);
    Edr_Obj other = group(doc, rootObj, 2);
    Layout_Container *c = root(doc, 1, 1);
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
    o->source = span;
    c->content = o;
    EXPECT_TRUE(Layout_Container_hasObject(c, para));
    EXPECT_TRUE(Layout_Container_hasObject(c, span));
    EXPECT_FALSE(Layout_Container_hasObject(c, other));
    EXPECT_FALSE(Layout_Container_hasObject(c, nullptr));
    Edr_Layout_destroyContainerList(c);
    for (Edr_Obj g : {para, span, other}) Edr_Obj_releaseHandle(doc, g);
  });
}

// Pages given back: the least recently taken or laid out lose their
// objects and nested containers but keep their boxes; only a batch's worth
// is given back (more than twice the kept ones holding content); the pages
// taken most recently (the screen's) and pages that cannot be laid out
// again alone are kept; a page laid out again holds content again.
TEST_F(PageList, PagesLeastRecentlyUsedGiveBackTheirContent) {
  // The manager's layout is a stand-in: the pages here are made by hand.
  static const Edr_DocManager_LayoutFns fns = {
      .walk = [](Edr *, const Layout_RestartRequest *) { return 0; },
      .applyMutation = [](Edr *, const Layout_Mutation *) { return 4; },
      .releaseMutation = [](Edr *) {},
      .isLaidOut = [](Edr *) { return 1; },
      .pruneSections = [](Edr *, int32_t) { return 0; },
  };
  run([&] { ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &fns), 0); });
  withDoc([&](Edr *&doc, Edr_Obj rootObj) {
    Edr_Obj para = group(doc, rootObj, 2);
    const int count = 30;
    for (int i = 0; i < count; i++) {
      Layout_Container *r = root(doc, 1, 2, i);
      r->content = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
      Layout_Container *nested = nullptr;
      ASSERT_EQ(Layout_Container_create(&nested, nullptr, nullptr), 0);
      r->next = nested;
      Edr_Layout_StartPosition start = {};
      // Pages 12 to 16 have no start of their own (they begin inside a
      // table): the four after page 11 are laid out again from its start,
      // page 16 lies too far from it.
      start.words[0] = i >= 12 && i <= 16 ? 0 : (intptr_t)para;
      ASSERT_EQ(Edr_Layout_addPage(doc, 0, i, 0, r, 0, 0, 0, 0, &start), 0);
    }
    auto pageAt = [&](int i) {
      Edr_Layout_Page *p = Edr_Internal_getVisualData(doc)->pages;
      while (p != nullptr && p->page != i) p = p->next;
      return p;
    };
    // Pages 3, 2 and 1 are taken (shown), in that order, after all were
    // laid out, then pages 28 and 29 laid out again.
    Edr_Layout_Page *taken = nullptr;
    for (int i : {3, 2, 1}) {
      ASSERT_EQ(Edr_Layout_getPage(&taken, doc, 0, i, Edr_Layout_Lock_Read), 0);
      Edr_Layout_releasePage(taken, Edr_Layout_Lock_Read);
    }
    for (int i : {28, 29}) {
      Layout_Container *r = root(doc, 1, 2, i);
      r->content = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
      ASSERT_EQ(Layout_Container_create(&r->next, nullptr, nullptr), 0);
      ASSERT_EQ(Edr_Layout_addPage(doc, 0, i, 0, r, 0, 0, 0, 0, &pageAt(i)->start), 0);
    }
    // 29 restartable pages hold content: not more than twice 15.
    EXPECT_EQ(Edr_Layout_evictPages(doc, 15), 0);
    EXPECT_EQ(Edr_Layout_evictPages(doc, 0), 0);
    EXPECT_EQ(Edr_Layout_evictPages(doc, 65), 0);
    EXPECT_EQ(Edr_Layout_evictPages(nullptr, 4), 0);
    // Where pages are made again from: their own start, or the latest start
    // at most four pages before.
    for (auto [page, from] : {std::pair{0, 0}, {5, 5}, {11, 11}, {12, 11}, {15, 11}, {16, -1}, {17, 17}, {40, -1}}) {
      int32_t firstPage = -1;
      Edr_Layout_StartPosition at;
      int err = Edr_Layout_getRestart(doc, 0, page, &firstPage, &at);
      EXPECT_EQ(err, from < 0 ? Layout_Status_NoSuchPage : 0) << "page " << page;
      if (from < 0) continue;
      EXPECT_EQ(firstPage, from) << "page " << page;
      EXPECT_EQ(at.words[0], (intptr_t)para) << "page " << page;
    }
    // Keeping 4: the four most recent (29, 28, 1, 2) and the four most
    // recently shown (1, 2, 3) stay, and 16 (no start near enough); the
    // other 24 go.
    EXPECT_EQ(Edr_Layout_evictPages(doc, 4), 24);
    for (int i = 0; i < count; i++) {
      Edr_Layout_Page *p = pageAt(i);
      ASSERT_NE(p, nullptr);
      bool kept = (i >= 1 && i <= 3) || i == 16 || i >= 28;
      EXPECT_EQ(p->evicted, kept ? 0 : 1) << "page " << i;
      EXPECT_EQ(p->root->content != nullptr, kept) << "page " << i;
      EXPECT_EQ(p->root->next != nullptr, kept) << "page " << i;
      EXPECT_EQ(p->root->box.y0, -2 * 65536) << "page " << i;
      EXPECT_EQ(p->root->extra, i);
    }
    int32_t n = 0;
    EXPECT_EQ(Edr_Layout_countPages(doc, &n), 0);
    EXPECT_EQ(n, count);
    // Taking a page given back asks the manager, once, to lay it out again;
    // not while a pass is pending (the group made above asked for one),
    // which lays out what changed: the page is wanted once that run ends,
    // and asked for again at the next taking.
    ASSERT_EQ(Edr_Layout_getPage(&taken, doc, 0, 10, Edr_Layout_Lock_Read), 0);
    EXPECT_EQ(taken->evicted, 1);
    Edr_Layout_releasePage(taken, Edr_Layout_Lock_Read);
    EXPECT_EQ(doc->pageMutationCount, 0);
    ASSERT_EQ(doc->pagesWantedCount, 1);
    EXPECT_EQ(doc->pagesWanted[0][0], 0);
    EXPECT_EQ(doc->pagesWanted[0][1], 10);
    doc->layoutPending = 0; // as once that pass has run
    for (int i = 0; i < 2; i++) {
      ASSERT_EQ(Edr_Layout_getPage(&taken, doc, 0, 10, Edr_Layout_Lock_Read), 0);
      EXPECT_EQ(taken->evicted, 2);
      EXPECT_EQ(taken->root->content, nullptr);
      Edr_Layout_releasePage(taken, Edr_Layout_Lock_Read);
      EXPECT_EQ(doc->pageMutationCount, 1);
      EXPECT_EQ(doc->pageMutations[0][0], 0);
      EXPECT_EQ(doc->pageMutations[0][1], 10);
    }
    // Laid out again: the page holds content again, and counts as recent.
    Layout_Container *again = root(doc, 1, 2, 100);
    again->content = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 10, 0, again, 0, 0, 0, 0, &pageAt(10)->start), 0);
    EXPECT_EQ(pageAt(10)->evicted, 0);
    EXPECT_EQ(pageAt(10)->root->extra, 100);
    EXPECT_NE(pageAt(10)->root->content, nullptr);
    // A page given back that is laid out again with a failed status is
    // still taken: its old root holds nothing.
    Layout_Container *partial = root(doc, 1, 1, 101);
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 6, 0, partial, Layout_Status_RestartDone, 0, 0, 0, &pageAt(6)->start), 0);
    EXPECT_EQ(pageAt(6)->root->extra, 101);
    EXPECT_EQ(pageAt(6)->evicted, 0);
    Edr_Obj_releaseHandle(doc, para);
    drain();
  });
  run([&] { Edr_DocManager_setLayoutFns(ctx, nullptr); });
}

// The stand-in layout of the restoring case: making a page again lays out
// the pages from the restart's first page to it (through the last page
// asked for, as the layout does, when told to), unless told to fail; the
// pages asked for are noted and those laid out counted.
struct Remade {
  int fail;
  std::vector<std::pair<int32_t, int32_t>> asked;
  bool through;
  int laid;
} remade;

int remakePages(Edr *doc, const Layout_Mutation *m) {
  remade.asked.push_back({m->section, m->page});
  if (remade.fail) return 1;
  int32_t firstPage = 0;
  Edr_Layout_StartPosition start;
  if (Edr_Layout_getRestart(doc, m->section, m->page, &firstPage, &start) != 0) return 1;
  int32_t end = remade.through && m->lastPage > m->page ? m->lastPage : m->page;
  for (int32_t i = firstPage; i <= end; i++, remade.laid++) {
    Edr_Layout_Page *p = Edr_Internal_getVisualData(doc)->pages;
    while (p != nullptr && p->page != i) p = p->next;
    Layout_Container *c = nullptr;
    EXPECT_EQ(Layout_Container_create(&c, nullptr, nullptr), 0);
    c->doc = doc;
    c->box = p->root->box;
    c->content = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
    Edr_Layout_StartPosition at = p->start;
    EXPECT_EQ(Edr_Layout_addPage(doc, m->section, i, 0, c, 0, 0, 0, 0, &at), 0);
  }
  return 4;
}

const Edr_DocManager_LayoutFns remaking = {
    .walk = [](Edr *, const Layout_RestartRequest *) { return 0; },
    .applyMutation = remakePages,
    .releaseMutation = [](Edr *) {},
    .isLaidOut = [](Edr *) { return 1; },
    .pruneSections = [](Edr *, int32_t) { return 0; },
};

// Pages given back are laid out again on demand, in the caller's thread:
// each page of the range asked for, from the restart of the first one still
// given back (which makes the pages between again too); a page that cannot
// be made again fails the restore and stays given back. While a reader
// holds the pages, none gives its content back; the load's end gives back
// all but a few.
TEST_F(PageList, PagesGivenBackAreLaidOutAgainOnDemandAndHeldPagesAreKept) {
  run([&] { ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &remaking), 0); });
  withDoc([&](Edr *&doc, Edr_Obj rootObj) {
    Edr_Obj para = group(doc, rootObj, 2);
    addPagesInsideTables(doc, para, 12);
    auto given = [&] { return givenBack(doc); };
    // Held: nothing is given back; released: all but the most recent.
    Edr_Layout_holdPages(doc);
    Edr_Layout_holdPages(doc);
    EXPECT_EQ(Edr_Layout_evictPages(doc, 1), 0);
    Edr_Layout_releaseHeldPages(doc);
    EXPECT_EQ(Edr_Layout_evictPages(doc, 1), 0);
    Edr_Layout_releaseHeldPages(doc);
    EXPECT_EQ(Edr_Layout_evictPages(doc, 1), 11);
    EXPECT_EQ(given(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Nothing is held while pages are made again: pages 4 and 5 come from
    // page 3's start (one request makes 3 to 5), page 6 has its own.
    remade = {};
    EXPECT_EQ(Edr_Layout_restorePages(doc, 4, 6), 0);
    EXPECT_EQ(remade.asked, (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {0, 5}, {0, 6}}));
    EXPECT_EQ(given(), (std::vector<int>{0, 1, 2, 7, 8, 9, 10}));
    // Page 2 comes from page 0's start, with the two before it.
    remade = {};
    EXPECT_EQ(Edr_Layout_restorePages(doc, 2, 3), 0);
    EXPECT_EQ(remade.asked, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
    EXPECT_EQ(given(), (std::vector<int>{7, 8, 9, 10}));
    // A layout that fails: the restore says so at the first page.
    remade = {1, {}, false, 0};
    EXPECT_EQ(Edr_Layout_restorePages(doc, 0, -1), 1);
    EXPECT_EQ(remade.asked, (std::vector<std::pair<int32_t, int32_t>>{{0, 7}}));
    EXPECT_EQ(given(), (std::vector<int>{7, 8, 9, 10}));
    // To the end: every page holds content again.
    remade = {};
    EXPECT_EQ(Edr_Layout_restorePages(doc, 0, -1), 0);
    EXPECT_EQ(given(), std::vector<int>{});
    for (Edr_Layout_Page *p = Edr_Internal_getVisualData(doc)->pages; p != nullptr; p = p->next)
      EXPECT_NE(p->root->content, nullptr) << "page " << p->page;
    EXPECT_EQ(Edr_Layout_restorePages(nullptr, 0, -1), 0);
    // The load's end gives back all but the four most recently laid out
    // (10, 9, 8 and 7, made again last); while loading, nothing.
    int state = doc->loadingState;
    doc->loadingState = 0;
    Edr_Layout_settlePages(doc);
    EXPECT_EQ(given(), std::vector<int>{});
    doc->loadingState = 2;
    Edr_Layout_settlePages(doc);
    EXPECT_EQ(given(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 11}));
    // Settling again (after a pass): every page taken since the last settle
    // stays, more than the four taken last (a screen of columns shows six);
    // the pages only laid out since go.
    remade = {};
    EXPECT_EQ(Edr_Layout_restorePages(doc, 0, -1), 0);
    for (int i = 0; i < 6; i++) {
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, i, 0), 0);
      Edr_Layout_releasePage(page, 0);
    }
    Edr_Layout_settlePages(doc);
    EXPECT_EQ(given(), (std::vector<int>{6, 7, 8, 9, 10, 11}));
    doc->loadingState = state;
    Edr_Layout_settlePages(nullptr);
    Edr_Obj_releaseHandle(doc, para);
    drain();
  });
  run([&] { Edr_DocManager_setLayoutFns(ctx, nullptr); });
}

// Pages given back laid out again one at a time in order (drawn, exported
// or searched page by page): the pages after one that begin where its
// layout begins come with it, so that each is laid out once, not once for
// itself and again for every page after it that begins at the same place;
// none past the next page with a start of its own, nor a page that holds
// its content.
TEST_F(PageList, PagesGivenBackThatShareARestartAreLaidOutAgainOnce) {
  run([&] { ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &remaking), 0); });
  withDoc([&](Edr *&doc, Edr_Obj rootObj) {
    Edr_Obj para = group(doc, rootObj, 2);
    const int count = 12;
    addPagesInsideTables(doc, para, count);
    ASSERT_EQ(Edr_Layout_evictPages(doc, 1), 11);
    // Page 2 laid out again already: page 1's layout stops before it.
    Layout_Container *again = root(doc, 1, 2, 2);
    again->content = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
    Edr_Layout_StartPosition inside = {};
    ASSERT_EQ(Edr_Layout_addPage(doc, 0, 2, 0, again, 0, 0, 0, 0, &inside), 0);
    remade = {0, {}, true, 0};
    ASSERT_EQ(Edr_Layout_restorePages(doc, 1, 1), 0);
    EXPECT_EQ(remade.laid, 2);
    ASSERT_EQ(givenBack(doc), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
    // 3 to 5, 6 to 8 and 9 to 10 (each page from its restart to itself
    // alone: 15); page 11 held its content.
    remade.laid = 0;
    for (int i = 0; i < count; i++) ASSERT_EQ(Edr_Layout_restorePages(doc, i, i), 0);
    EXPECT_EQ(givenBack(doc), std::vector<int>{});
    EXPECT_EQ(remade.laid, 8);
    Edr_Obj_releaseHandle(doc, para);
    drain();
  });
  run([&] { Edr_DocManager_setLayoutFns(ctx, nullptr); });
}

TEST_F(PageList, ClipObjectsPushAndPopClipLevels) {
  withDoc([&](Edr *&doc, Edr_Obj rootObj) {
    Wasp_Path *path = nullptr;
    ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
    BoundingBox square = {0, 0, 100, 50};
    ASSERT_EQ(Wasp_Path_box(path, &square), 0);
    Edr_Style_Property p = {}, q = {};
    Edr_Style_setPropertyClipPath(&p, Edr_StyleV__PushEvenOdd, path);
    Edr_Style_setPropertyClipPath(&q, Edr_StyleV_Pop, nullptr);
    Edr_Obj push = nullptr, pop = nullptr;
    ASSERT_EQ(Edr_Primitive_style(doc, rootObj, 2, &push, &p), 0);
    ASSERT_EQ(Edr_Primitive_style(doc, rootObj, 2, &pop, &q), 0);
    Wasp_Path_destroy(path);

    Layout_State *state = Layout_State_createFirstState(doc);
    state->list = Edr_Layout_List_create();
    const int32_t at[2] = {1000, -2000};
    BoundingBox box = {};
    ASSERT_EQ(Layout_processClip(state, push, nullptr, at, &box), 0);
    EXPECT_TRUE(Edr_Layout_List_hasClipping(state->list));
    EXPECT_EQ(box.x0, 1000);
    EXPECT_EQ(box.y0, -2000);
    EXPECT_EQ(box.x1, 1100);
    EXPECT_EQ(box.y1, -1950);
    Edr_Layout_Level *clipped = state->list->current;
    ASSERT_NE(clipped->clips, nullptr);
    EXPECT_EQ(clipped->clips->winding, 1);
    EXPECT_EQ(clipped->clips->ownsPath, 0);
    ASSERT_EQ(Layout_processClip(state, pop, nullptr, at, &box), 0);
    EXPECT_NE(state->list->current, clipped);
    EXPECT_EQ(state->list->current->clips, nullptr); // back outside the clip
    Edr_Layout_List_destroy(state->list);
    Layout_State_destroy(state);
    Edr_Obj_releaseHandle(doc, push);
    Edr_Obj_releaseHandle(doc, pop);
  });
}

TEST_F(PageList, RenderBuffersAreClaimedOnceAndFreedByTheLast) {
  run([this] {
    ASSERT_EQ(Pal_Thread_mutexInit(ctx, &Edr_slot(ctx)->cde->renderBufferMutex), 0);
    Edr_slot(ctx)->cde->extendedRenderBuffer = 1;
    size_t before = Pal_Mem_Test_allocatedBytes();
    EXPECT_EQ(Edr_Layout_claimRenderBuffer(ctx, 0), 1);
    size_t claimed = Pal_Mem_Test_allocatedBytes();
    EXPECT_GE(claimed - before, (size_t)6 * 0x28000);
    EXPECT_EQ(Edr_Layout_claimRenderBuffer(ctx, 0), 1);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), claimed);
    Edr_Layout_freeRenderBuffer(ctx);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), claimed);
    Edr_Layout_freeRenderBuffer(ctx);
    EXPECT_LT(Pal_Mem_Test_allocatedBytes(), claimed);
    // A failing claim gives 0 and leaves nothing; a partial one is accepted.
    Pal_Mem_Test_failAllocation(3, 1);
    EXPECT_EQ(Edr_Layout_claimRenderBuffer(ctx, 0), 0);
    Pal_Mem_Test_failAllocation(3, 1);
    EXPECT_EQ(Edr_Layout_claimRenderBuffer(ctx, 1), 1);
    Pal_Mem_Test_disarm();
    Edr_Layout_freeRenderBuffer(ctx);
    drain();
  });
  EXPECT_EQ(notifies, 2);
}

TEST(Thumbnail, Sizes) {
  Layout_Container c = {};
  c.box = BoundingBox{0, -(int32_t)(11 * 65536), (int32_t)(8.25 * 65536), 0};
  struct Case {
    Edr_Layout_ThumbnailSettings s;
    int scaled;
    int32_t w, h;
  } cases[] = {
      {{0, 0, 8, 2}, 0, 66, 88},
      {{0, 0, 8, 2}, 1, 132, 176},
      {{100, 0, 8, 1}, 0, 100, 133}, // raised to the minimum, keeping the aspect
      {{0, 44, 8, 1}, 0, 33, 44},    // lowered to the maximum
  };
  for (const Case &k : cases) {
    BoundingBox r;
    EXPECT_EQ(Edr_Layout_calculateThumbnailSize(&k.s, &c, k.scaled, &r), 1);
    EXPECT_EQ(r.x1, k.w);
    EXPECT_EQ(r.y1, k.h);
  }
}

} // namespace
