// Text search over laid-out pages: the table, runs, folding and the worker.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_search.h"
#include "libraries/docview/visual_update.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/kelda_context.h"

namespace {

class Search : public VisualTest {
protected:
  void SetUp() override {
    VisualTest::SetUp();
    startWorkers();
  }
  void TearDown() override {
    ctx->searchApi = nullptr;
    VisualTest::TearDown();
  }
};

std::vector<Layout_SearchResultInfo> reports;
std::vector<int32_t> progress; // pages reported searched
void record(void *, int, const Layout_SearchResultInfo *info) {
  if (info->kind == Layout_Search_Progress)
    progress.push_back(info->page);
  else
    reports.push_back(*info);
}

// Paragraphs of text, one run each, a tenth of an inch per unit, one per
// line down the pages (three lines a page).
struct Paragraphs {
  VisualDoc d;
  MonoFont mono;
  Layout_TextAttrs attrs = {};
  std::vector<Edr_Layout_StaticObject *> runs;
  Paragraphs(Kelda_Context *ctx, std::vector<std::vector<std::string>> paras) : d(ctx), mono(ctx) {
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    Edr_Obj s = d.section();
    Layout_Container *page = nullptr;
    int line = 0;
    for (auto &lines : paras) {
      Edr_Obj p = d.group(s);
      std::string all;
      for (auto &l : lines) all += l;
      Edr_Obj t = d.text(p, all);
      int at = 0;
      for (auto &l : lines) {
        if (line % 3 == 0) page = d.page(0, line / 3);
        Edr_Layout_StaticObject *r = d.run(page, t, at, (int)l.size(), boxAt(1, 1 + line % 3, 0.1 * l.size(), 0.25));
        ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = &attrs;
        runs.push_back(r);
        at += (int)l.size();
        line++;
      }
    }
    d.commit();
  }
  ~Paragraphs() {
    for (auto *r : runs) ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = nullptr;
  }
  int start(const char16_t *text, int page = 0, double y = 0, uint32_t flags = 0) {
    Edr_readLockDocument(d.doc);
    Edr_readLockVisualData(d.doc);
    int err = Layout_searchStart(d.doc, (const uint16_t *)text, page, 0, -in(y), 0, 0, flags);
    Edr_readUnlockVisualData(d.doc);
    Edr_readUnlockDocument(d.doc);
    return err;
  }
  Layout_SearchResultInfo step(int backward) {
    reports.clear();
    progress.clear();
    Edr_readLockDocument(d.doc);
    Edr_readLockVisualData(d.doc);
    if (backward)
      Layout_searchBack(d.doc, nullptr, record);
    else
      Layout_searchForward(d.doc, nullptr, record);
    Edr_readUnlockVisualData(d.doc);
    Edr_readUnlockDocument(d.doc);
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? Layout_SearchResultInfo{} : reports[0];
  }
  void cancel() {
    Edr_readLockDocument(d.doc);
    Edr_readLockVisualData(d.doc);
    Layout_searchDestroy(d.doc);
    Edr_readUnlockVisualData(d.doc);
    Edr_readUnlockDocument(d.doc);
  }
};

TEST_F(Search, WithoutTheTableTheCallsAnswerThatThereIsNoSearch) {
  run([&] {
    Paragraphs p(ctx, {{"alpha"}});
    EXPECT_EQ(Edr_Layout_search(p.d.doc, 0, nullptr, record, nullptr, nullptr), 4110);
    EXPECT_EQ(Edr_Layout_searchStart(p.d.doc, (const uint16_t *)u"alpha", 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Edr_Layout_searchInProgress(p.d.doc), 0);
    EXPECT_EQ(Edr_Layout_searchResume(p.d.doc, 0, 0, 0), 4110);
    Edr_Layout_searchStop(p.d.doc);
    Edr_Layout_searchDestroy(p.d.doc);
    EXPECT_EQ(p.d.visual()->searchSession, nullptr);
    ASSERT_EQ(Edr_Layout_searchInit(ctx), 0);
    EXPECT_EQ(Edr_Layout_searchStart(p.d.doc, (const uint16_t *)u"", 0, 0, 0, 0, 0, 0), 4109);
    ctx->cde->flowMode = 2;
    EXPECT_EQ(Edr_Layout_searchStart(p.d.doc, (const uint16_t *)u"alpha", 0, 0, 0, 0, 0, 0), 4112);
    ctx->cde->flowMode = 0;
    EXPECT_EQ(Edr_Layout_searchStart(p.d.doc, (const uint16_t *)u"alpha", 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Edr_Layout_searchInProgress(p.d.doc), 1);
    Edr_Layout_searchDestroy(p.d.doc);
    EXPECT_EQ(Edr_Layout_searchInProgress(p.d.doc), 0);
  });
}

TEST_F(Search, ForwardRunsWrapOnceAndBackwardRunsTakeTheNearestHit) {
  run([&] {
    Paragraphs p(ctx, {{"cat one"}, {"cat two"}, {"cat three"}, {"dog"}});
    // Nothing after the start point, then nothing before it either.
    ASSERT_EQ(p.start(u"zebra", 1, 1.5), 0);
    EXPECT_EQ(p.step(0).kind, Layout_Search_End);
    EXPECT_EQ(p.step(0).kind, Layout_Search_Nothing);
    EXPECT_EQ(Layout_searchStatus(p.d.doc), 0);
    // From the start of page 1 (the fourth line) backwards: the third "cat".
    ASSERT_EQ(p.start(u"cat", 1, 0), 0);
    Layout_SearchResultInfo r = p.step(1);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_EQ(r.page, 0);
    EXPECT_EQ(r.box.y1, -in(3));
    // Forward from the second line: the second and third, then the end, then
    // the first after wrapping.
    ASSERT_EQ(p.start(u"cat", 0, 1.5), 0);
    EXPECT_EQ(p.step(0).box.y1, -in(2));
    EXPECT_EQ(p.step(0).box.y1, -in(3));
    EXPECT_EQ(p.step(0).kind, Layout_Search_End);
    r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_EQ(r.box.y1, -in(1));
    EXPECT_EQ(Layout_searchStatus(p.d.doc), 3);
    p.cancel();
  });
}

TEST_F(Search, MatchesRestartAfterAFailedStartAndStayInsideAParagraph) {
  run([&] {
    Paragraphs p(ctx, {{"a a b"}, {"hello ", "world"}, {"abc"}, {"def"}});
    if (p.mono.font == nullptr) GTEST_SKIP() << "Liberation Mono is not installed";
    ASSERT_EQ(p.start(u"a b"), 0);
    Layout_SearchResultInfo r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_NEAR(r.box.x0, in(1) + 2 * in(0.1), 8) << "found at the second unit";
    // Over two lines of one paragraph: one box per line, the first reported.
    ASSERT_EQ(p.start(u"o w"), 0);
    r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_EQ(r.box.y1, -in(2));
    // Not from one paragraph into the next.
    ASSERT_EQ(p.start(u"cd"), 0);
    EXPECT_EQ(p.step(0).kind, Layout_Search_End);
    p.cancel();
  });
}

TEST_F(Search, FoldingIgnoresCaseAndWidthUnlessCaseMatters) {
  run([&] {
    Paragraphs p(ctx, {{"say HELLO"}});
    // The same text in full-width forms.
    Edr_Obj s = p.d.section();
    Edr_Obj wide = p.d.text(p.d.group(s), "x");
    static uint16_t fullWidth[] = {0xFF48, 0xFF45, 0xFF4C, 0xFF4C, 0xFF4F};
    Layout_Container *c = p.d.page(1, 0);
    Edr_Layout_StaticObject *r = p.d.run(c, wide, boxAt(1, 1, 1, 0.25));
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(r);
    t->text = fullWidth;
    t->length = 5;
    p.d.commit();
    struct Case {
      uint32_t flags;
      std::vector<int> pages;
    } cases[] = {{0, {0, 1}}, {Layout_Search_MatchCase, {1}}}; // width folds either way
    for (const Case &k : cases) {
      ASSERT_EQ(p.start(u"hello", 0, 0, k.flags), 0);
      std::vector<int> pages;
      for (int i = 0; i < 3; i++) {
        Layout_SearchResultInfo info = p.step(0);
        if (info.kind == Layout_Search_Found) pages.push_back(info.page);
      }
      EXPECT_EQ(pages, k.pages) << "flags " << k.flags;
    }
    p.cancel();
  });
}

TEST_F(Search, HitsAreHighlightedOneAtATime) {
  run([&] {
    Paragraphs p(ctx, {{"cat"}, {"cat"}});
    ASSERT_EQ(p.start(u"cat"), 0);
    auto count = [&] {
      int n = 0;
      Layout_Container *root = p.d.pageAt(0)->root;
      for (Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(root); o != nullptr; o = o->next) n++;
      Edr_Layout_unlockDecorations(root);
      return n;
    };
    p.d.visual()->searchBorderWidth = 1820;
    p.step(0);
    EXPECT_EQ(count(), 2) << "a fill and its outline";
    p.d.visual()->searchBorderWidth = 0;
    p.step(0);
    EXPECT_EQ(count(), 1) << "the previous hit's highlight went";
    p.cancel();
    EXPECT_EQ(count(), 0);
  });
}

struct Restart {
  Edr *doc;
  int calls;
  std::vector<int> kinds;
};

void restarting(void *user, int, const Layout_SearchResultInfo *info) {
  Restart *r = (Restart *)user;
  if (info->kind == Layout_Search_Progress) return;
  r->kinds.push_back(info->kind);
  if (++r->calls == 1) {
    // From the worker's own callback: a new run replaces this one.
    EXPECT_EQ(Edr_Layout_search(r->doc, 0, r, restarting, nullptr, nullptr), 0);
  } else if (r->calls == 2) {
    Edr_Layout_searchStop(r->doc); // and a stop from inside the callback
  }
}

TEST_F(Search, RunsOnTheWorkerAndCallbacksMayRestartOrStop) {
  Paragraphs *p = nullptr;
  Restart r = {nullptr, 0, {}};
  run([&] {
    p = new Paragraphs(ctx, {{"cat"}, {"dog"}});
    r.doc = p->d.doc;
    ASSERT_EQ(Edr_Layout_searchInit(ctx), 0);
    ASSERT_EQ(Edr_Layout_searchStart(p->d.doc, (const uint16_t *)u"cat", 0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(Edr_Layout_search(p->d.doc, 0, &r, restarting, nullptr, nullptr), 0);
  });
  // The scheduler ran until the workers were done.
  EXPECT_EQ(r.kinds, (std::vector<int>{Layout_Search_Found, Layout_Search_End}));
  run([&] {
    EXPECT_EQ(Edr_Layout_searchInProgress(p->d.doc), 0);
    delete p;
  });
}

} // namespace
