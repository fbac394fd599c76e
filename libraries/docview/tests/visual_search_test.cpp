// Text search over laid-out pages: the table, runs, folding and the worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "libraries/edr/loading/edr_manager.h"
#include "libraries/docview/docview_slot.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_search.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/render/compact_text.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

class Search : public VisualTest {
protected:
  void SetUp() override {
    VisualTest::SetUp();
    startWorkers();
  }
  void TearDown() override {
    Docview_slot(ctx)->searchApi = nullptr;
    VisualTest::TearDown();
  }
  std::function<void(std::function<void()>)> onEngine() {
    return [this](std::function<void()> f) { run(std::move(f)); };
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
  ~Paragraphs() { forget(); }
  // The runs give back the shared style before they are destroyed.
  void forget() {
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
  // Runs f under the document and visual-data read locks.
  template <typename F> auto locked(F f) {
    Edr_readLockDocument(d.doc);
    Edr_readLockVisualData(d.doc);
    auto r = f();
    Edr_readUnlockVisualData(d.doc);
    Edr_readUnlockDocument(d.doc);
    return r;
  }
  // Search highlights (their fills) on page n.
  int highlights(int n) {
    Layout_Container *c = d.pageAt(n)->root;
    int count = 0;
    for (Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(c); o != nullptr; o = o->next) {
      Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      if (!(o->flags1 & Edr_Decoration_Focus) &&
          ((Renderer_PathStyle *)part->attrs)->kind == Renderer_PathStyle_Fill)
        count++;
    }
    Edr_Layout_unlockDecorations(c);
    return count;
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
    Edr_slot(ctx)->cde->flowMode = 2;
    EXPECT_EQ(Edr_Layout_searchStart(p.d.doc, (const uint16_t *)u"alpha", 0, 0, 0, 0, 0, 0), 4112);
    Edr_slot(ctx)->cde->flowMode = 0;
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

TEST_F(Search, AHitOverAPageBreakIsHighlightedOnBothPages) {
  run([&] {
    Paragraphs p(ctx, {{"one"}, {"two"}, {"ab", "cd"}});
    if (p.mono.font == nullptr) GTEST_SKIP() << "Liberation Mono is not installed";
    ASSERT_EQ(p.start(u"bc"), 0);
    Layout_SearchResultInfo r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_EQ(r.page, 0);
    EXPECT_EQ(r.box.y1, -in(3)); // the first line's box: the end of page 0
    EXPECT_NEAR(r.box.x0, in(1.1), 64);
    EXPECT_EQ(p.highlights(0), 1);
    EXPECT_EQ(p.highlights(1), 1);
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

// A non-breaking space is found by a space and a non-breaking hyphen by a
// hyphen (and each by itself); a soft hyphen inside a word shows nothing and
// is passed over by a search for the word.
TEST_F(Search, NonBreakingSpacesAndHyphensAndSoftHyphens) {
  run([&] {
    Paragraphs p(ctx, {{"x"}});
    static uint16_t texts[3][3] = {{'a', 0xA0, 'b'}, {'c', 0x2011, 'd'}, {'e', 0xAD, 'f'}};
    Edr_Obj s = p.d.section();
    for (int i = 0; i < 3; i++) {
      Edr_Obj o = p.d.text(p.d.group(s), "xxx");
      Edr_Layout_StaticObject *r = p.d.run(p.d.page(1 + i, 0), o, boxAt(1, 1, 1, 0.25));
      Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(r);
      t->text = texts[i];
      t->length = 3;
    }
    p.d.commit();
    struct Case {
      const char16_t *needle;
      int page; // -1: not found
    } cases[] = {{u"a b", 1}, {u"a\u00A0b", 1}, {u"c-d", 2}, {u"c\u2011d", 2}, {u"ef", 3}, {u"e\u00ADf", 3}, {u"e-f", -1}};
    for (const Case &k : cases) {
      ASSERT_EQ(p.start(k.needle), 0);
      Layout_SearchResultInfo info = p.step(0);
      EXPECT_EQ(info.kind == Layout_Search_Found ? info.page : -1, k.page)
          << std::string(k.needle, k.needle + std::char_traits<char16_t>::length(k.needle));
    }
    p.cancel();
  });
}

// Kana with sound marks, written whole or as a letter and a separate mark
// (here in the next run), and the yen sign, which is the backslash in
// Japanese.
TEST_F(Search, KanaSoundMarksAndTheYenSign) {
  run([&] {
    Paragraphs p(ctx, {});
    Edr_Obj s = p.d.section();
    static const uint16_t split[] = {0x304B, 0x3099, 0x3042}, whole[] = {0x304C},
                          yen[] = {0x00A5, '1', '0', '0'};
    Layout_Container *c = p.d.page(0, 0);
    int line = 0;
    auto para = [&](const uint16_t *chars, int n, std::vector<int> cuts) {
      Edr_Obj t = nullptr;
      EXPECT_EQ(Edr_Primitive_text(p.d.doc, p.d.group(s), 2, &t, chars, n), 0);
      int at = 0;
      cuts.push_back(n);
      for (int cut : cuts) {
        p.d.run(c, t, at, cut - at, boxAt(1 + 0.1 * at, 1 + line, 0.1 * (cut - at), 0.25));
        at = cut;
      }
      line++;
      return t;
    };
    para(split, 3, {1}); // the mark begins the second run
    para(whole, 1, {});
    para(yen, 4, {});
    p.d.commit();
    auto hits = [&](const char16_t *text) {
      std::vector<int> lines;
      EXPECT_EQ(p.start(text), 0);
      for (int i = 0; i < 3; i++) {
        Layout_SearchResultInfo info = p.step(0);
        if (info.kind == Layout_Search_Found) lines.push_back((int)(-info.box.y1 / in(1)) - 1);
      }
      return lines;
    };
    EXPECT_EQ(hits(u"\u304C"), (std::vector<int>{0, 1})) << "voiced ka, whole or split";
    EXPECT_EQ(hits(u"\u304B"), (std::vector<int>{})) << "ka alone is another letter";
    EXPECT_EQ(hits(u"\u304B\u3099\u3042"), (std::vector<int>{0})) << "the mark given apart";
    ASSERT_GE(Pal_setLocale("ja-jp"), 0);
    EXPECT_EQ(hits(u"\\100"), (std::vector<int>{2})) << "the yen sign in Japanese";
    ASSERT_GE(Pal_setLocale("en-gb"), 0);
    EXPECT_EQ(hits(u"\\100"), (std::vector<int>{})) << "only in Japanese";
    p.cancel();
  });
}

// Compact text is searched piece by piece, a match going on into the next
// piece, and its hit is highlighted where the pieces lie.
TEST_F(Search, CompactTextPiecesAreSearchedAndHighlighted) {
  run([&] {
    CompactText_Builder b;
    CompactText_initialise(&b);
    const std::u16string one = u"Hello", two = u"worlds";
    // The builder's y grows downwards.
    ASSERT_EQ(CompactText_stringUnicodeXY(&b, in(1), in(1), (const uint16_t *)one.data(), 5), 0);
    ASSERT_EQ(CompactText_stringUnicodeXY(&b, in(2), in(2), (const uint16_t *)two.data(), 6), 0);
    CompactText_ready(&b);
    {
      Paragraphs p(ctx, {});
      if (p.mono.font == nullptr) {
        CompactText_finalise(&b);
        GTEST_SKIP() << "Liberation Mono is not installed";
      }
      p.d.section();
      Layout_Container *c = p.d.page(0, 0);
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_CompactText, 0);
      ASSERT_NE(o, nullptr);
      Layout_CompactTextPart *part = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
      part->data = b.buffer;
      part->length = b.B;
      part->attrs = &p.attrs;
      o->box = boxAt(0, 0, 4, 3);
      VisualDoc::append(c, o);
      p.d.commit();
      ASSERT_EQ(p.start(u"world"), 0);
      Layout_SearchResultInfo r = p.step(0);
      EXPECT_EQ(r.kind, Layout_Search_Found);
      EXPECT_NEAR(r.box.x0, in(2), in(0.02));
      EXPECT_NEAR(r.box.x1, in(2.5), in(0.02)) << "five of the six units";
      EXPECT_EQ(p.highlights(0), 1);
      EXPECT_EQ(p.step(0).kind, Layout_Search_End);
      // A match goes on from one piece into the next (a word set apart by
      // kerning comes as two pieces) and is highlighted in both.
      ASSERT_EQ(p.start(u"lowo"), 0);
      r = p.step(0);
      EXPECT_EQ(r.kind, Layout_Search_Found);
      EXPECT_NEAR(r.box.x0, in(1.3), in(0.02)) << "the hit's box starts in the first piece";
      EXPECT_EQ(p.highlights(0), 2);
      p.cancel();
      part->attrs = nullptr;
      part->data = nullptr;
    }
    CompactText_finalise(&b);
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

// The stand-in layout of the case below: making the page again gives it
// back the objects kept aside.
struct Kept {
  Edr_Layout_Page *page;
  void *content;
  int asked;
} kept;

const Edr_DocManager_LayoutFns keptLayout = {
    .walk = [](Edr *, const Layout_RestartRequest *) { return 0; },
    .applyMutation =
        [](Edr *doc, const Layout_Mutation *m) {
          kept.asked++;
          if (kept.page == nullptr || m->page != kept.page->page || !kept.page->evicted) return 1;
          EXPECT_EQ(Edr_writeLockVisualData(doc), 0);
          kept.page->root->content = kept.content;
          kept.page->evicted = 0;
          Edr_writeUnlockVisualData(doc);
          return 4;
        },
    .releaseMutation = [](Edr *) {},
    .isLaidOut = [](Edr *) { return 1; },
    .pruneSections = [](Edr *, int32_t) { return 0; },
};

// A document of the paragraphs (three a page) whose page given has given
// its content back, searched for word by runs forward runs on the worker:
// what each run reported last, and how often the page had been laid out
// again by then.
struct GivenBackRun {
  Layout_SearchResultInfo info;
  int asked;
};
typedef std::function<void(std::function<void()>)> OnEngine; // runs a body on the engine's threads
std::vector<GivenBackRun> searchWithPageGivenBack(const OnEngine &on, Kelda_Context *ctx,
                                                  std::vector<std::vector<std::string>> paras, int given,
                                                  const char16_t *word, int runs) {
  Paragraphs *p = nullptr;
  std::vector<GivenBackRun> got;
  on([&] { ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &keptLayout), 0); });
  on([&] {
    p = new Paragraphs(ctx, paras);
    Edr_Layout_Page *page = p->d.pageAt(given);
    ASSERT_NE(page, nullptr);
    kept = {page, page->root->content, 0};
    page->root->content = nullptr;
    page->evicted = 1;
    ASSERT_EQ(Edr_Layout_searchInit(ctx), 0);
    ASSERT_EQ(Edr_Layout_searchStart(p->d.doc, (const uint16_t *)word, 0, 0, 0, 0, 0, 0), 0);
  });
  for (int i = 0; i < runs && p != nullptr; i++) {
    on([&] {
      reports.clear();
      ASSERT_EQ(Edr_Layout_search(p->d.doc, 0, nullptr, record, nullptr, nullptr), 0);
    });
    got.push_back({reports.empty() ? Layout_SearchResultInfo{} : reports.back(), kept.asked});
  }
  on([&] {
    if (p != nullptr && p->d.pageAt(given)->evicted) { // put back for the document's end
      p->d.pageAt(given)->root->content = kept.content;
      p->d.pageAt(given)->evicted = 0;
    }
    if (p != nullptr) Edr_Layout_searchDestroy(p->d.doc);
    delete p;
  });
  on([&] { Edr_DocManager_setLayoutFns(ctx, nullptr); });
  return got;
}

// A word on a page whose content was given back is found: the run lays the
// page out again before it reads it (it found nothing before).
TEST_F(Search, AWordOnAPageGivenBackIsFound) {
  std::vector<GivenBackRun> got = searchWithPageGivenBack(onEngine(), ctx, {{"cat"}, {"x"}, {"y"}, {"dog"}, {"zebra"}}, 1,
                                                          u"zebra", 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].info.kind, Layout_Search_Found);
  EXPECT_EQ(got[0].info.page, 1);
  EXPECT_EQ(got[0].asked, 1);
}

// A run lays out again only the pages it reads: a hit on the first page is
// found without making a far page given back again (a run once laid out
// every page before it began), and the next run, which reaches that page,
// makes it again and finds the word there.
TEST_F(Search, ARunLaysOutOnlyThePagesItReads) {
  std::vector<GivenBackRun> got = searchWithPageGivenBack(
      onEngine(), ctx, {{"cat"}, {"x"}, {"y"}, {"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"cat"}}, 3, u"cat", 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].info.kind, Layout_Search_Found);
  EXPECT_EQ(got[0].info.page, 0);
  EXPECT_EQ(got[0].asked, 0) << "the far page was laid out again for a hit on the first";
  EXPECT_EQ(got[1].info.kind, Layout_Search_Found);
  EXPECT_EQ(got[1].info.page, 3);
  EXPECT_EQ(got[1].asked, 1);
}

struct Replace {
  Edr *doc;
  int progress;
  std::vector<Layout_SearchResultInfo> reports;
};

void replacing(void *user, int, const Layout_SearchResultInfo *info) {
  Replace *r = (Replace *)user;
  if (info->kind != Layout_Search_Progress) {
    r->reports.push_back(*info);
    return;
  }
  if (++r->progress == 1) {
    // While the backward run works: a snap is dropped, a forward run takes
    // its place.
    EXPECT_EQ(Edr_Layout_search(r->doc, 2, r, replacing, nullptr, nullptr), 0);
    EXPECT_EQ(Edr_Layout_search(r->doc, 0, r, replacing, nullptr, nullptr), 0);
  }
}

TEST_F(Search, ASnapWhileARunWorksIsDroppedAndAForwardRunReplacesABackwardOne) {
  Paragraphs *p = nullptr;
  Replace r = {nullptr, 0, {}};
  run([&] {
    // "cat" on page 0 (before the start) and on page 1 (after it).
    p = new Paragraphs(ctx, {{"cat"}, {"x"}, {"y"}, {"dog"}, {"cat"}});
    r.doc = p->d.doc;
    ASSERT_EQ(Edr_Layout_searchInit(ctx), 0);
    ASSERT_EQ(Edr_Layout_searchStart(p->d.doc, (const uint16_t *)u"cat", 1, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(Edr_Layout_search(p->d.doc, 1, &r, replacing, nullptr, nullptr), 0);
  });
  ASSERT_EQ(r.reports.size(), 1u) << "only the forward run reports";
  EXPECT_EQ(r.reports[0].kind, Layout_Search_Found);
  EXPECT_EQ(r.reports[0].page, 1);
  run([&] {
    EXPECT_EQ(Edr_Layout_searchInProgress(p->d.doc), 1) << "the session stays until stopped";
    Edr_Layout_searchStop(p->d.doc);
    EXPECT_EQ(Edr_Layout_searchInProgress(p->d.doc), 0);
    delete p;
  });
}

TEST_F(Search, GotoPageMovesTheNextRun) {
  run([&] {
    Paragraphs p(ctx, {{"cat"}, {"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"cat"}, {"f"}, {"g"}, {"cat"}});
    ASSERT_EQ(p.start(u"cat"), 0);
    ASSERT_EQ(p.locked([&] { return Layout_searchGotoPage(p.d.doc, 2); }), 0);
    Layout_SearchResultInfo r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_EQ(r.page, 2);
    r = p.step(0);
    EXPECT_EQ(r.page, 3);
    EXPECT_EQ(p.step(0).kind, Layout_Search_End);
    // Backwards from page 3: the hits before it, nearest first.
    ASSERT_EQ(p.locked([&] { return Layout_searchGotoPage(p.d.doc, 3); }), 0);
    r = p.step(1);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_EQ(r.page, 2);
    p.cancel();
  });
}

// A run begun while a layout pass is still making the document's pages
// follows the pass: past the pages laid out so far it waits for the next
// rather than report the document's end, and finds the word on the page
// the pass adds (it reported the end at once before).
TEST_F(Search, ARunFollowsALayoutPassStillRunning) {
  run([&] {
    Paragraphs p(ctx, {{"cat"}, {"x"}, {"y"}, {"zebra"}});
    Edr *doc = p.d.doc;
    Edr_VisualData *vd = p.d.visual();
    // The pass has made the first page; the second comes once the run has
    // searched the first.
    Edr_Layout_Page *second = vd->pages->next;
    vd->pages->next = nullptr;
    doc->passInProgress = 1;
    start([&] {
      while (progress.empty()) Pal_Thread_yield(ctx);
      ASSERT_EQ(Edr_writeLockVisualData(doc), 0);
      vd->pages->next = second;
      Edr_writeUnlockVisualData(doc);
      Pal_Thread_doMutexLock(&doc->managerMutex);
      doc->passInProgress = 0;
      Pal_Thread_doMutexUnlock(&doc->managerMutex);
    });
    ASSERT_EQ(p.start(u"zebra"), 0);
    Layout_SearchResultInfo r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_EQ(r.page, 1);
    while (doc->passInProgress) Pal_Thread_yield(ctx); // the pass has ended
    p.cancel();
  });
}

// Progress is reported once for each page a run passes through.
TEST_F(Search, ProgressIsReportedOncePerPage) {
  run([&] {
    Paragraphs p(ctx, {{"one"}, {"two"}, {"three"}, {"four"}, {"five"}, {"six"}, {"seven"}, {"eight"}});
    ASSERT_EQ(p.start(u"eight"), 0);
    EXPECT_EQ(p.step(0).kind, Layout_Search_Found);
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 1, 2}));
    p.cancel();
  });
}

// List mode numbers the hits and keeps them highlighted; choosing one makes
// it current.
TEST_F(Search, ListModeNumbersHitsAndRecoloursTheCurrentOne) {
  run([&] {
    Paragraphs p(ctx, {{"cat"}, {"cat"}, {"cat"}});
    ASSERT_EQ(p.start(u"cat", 0, 0, Layout_Search_List), 0);
    for (int id = 0; id < 3; id++) EXPECT_EQ(p.step(0).id, id);
    EXPECT_EQ(p.highlights(0), 3) << "every hit stays highlighted";
    Edr_VisualData *vd = p.d.visual();
    auto fillOf = [&](int line) {
      // The fill colour of the highlight on the given line.
      Layout_Container *c = p.d.pageAt(0)->root;
      uint8_t r = 0;
      for (Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(c); o != nullptr; o = o->next) {
        Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
        if (((Renderer_PathStyle *)part->attrs)->kind == Renderer_PathStyle_Fill &&
            o->box.y1 > -in(line + 1) - in(0.1) && o->box.y1 < -in(line + 1) + in(0.1))
          r = part->fill.colour.a;
      }
      Edr_Layout_unlockDecorations(c);
      return r;
    };
    vd->searchFill.a = 11;
    vd->searchListFill.a = 22;
    EXPECT_EQ(p.locked([&] { return Layout_searchSetCurrentListResult(p.d.doc, 1); }), 0);
    EXPECT_EQ(fillOf(1), 11) << "hit 1 in the current colours";
    EXPECT_EQ(fillOf(2), 22) << "hit 2 back in the list colours";
    EXPECT_EQ(p.highlights(0), 3);
    Layout_SearchResultInfo info;
    EXPECT_EQ(p.locked([&] { return Layout_searchGetResultInfo(p.d.doc, 1, &info); }), 0);
    EXPECT_EQ(info.box.y1, -in(2));
    EXPECT_EQ(p.locked([&] { return Layout_searchSetCurrentListResult(p.d.doc, 5); }), 4111);
    EXPECT_EQ(p.locked([&] { return Layout_searchGetResultInfo(p.d.doc, 5, &info); }), 4111);
    p.cancel();
    EXPECT_EQ(p.highlights(0), 0);
  });
}

// A start point inside a piece of compact text: the search begins at the
// first unit at or right of it, measured across the piece.
TEST_F(Search, AStartPointInsideCompactTextSkipsTheUnitsLeftOfIt) {
  run([&] {
    CompactText_Builder b;
    CompactText_initialise(&b);
    const std::u16string one = u"cat cat", two = u"cat";
    ASSERT_EQ(CompactText_stringUnicodeXY(&b, in(1), in(1), (const uint16_t *)one.data(), 7), 0);
    ASSERT_EQ(CompactText_stringUnicodeXY(&b, in(2), in(2), (const uint16_t *)two.data(), 3), 0);
    CompactText_ready(&b);
    {
      Paragraphs p(ctx, {});
      if (p.mono.font == nullptr) {
        CompactText_finalise(&b);
        GTEST_SKIP() << "Liberation Mono is not installed";
      }
      p.d.section();
      Layout_Container *c = p.d.page(0, 0);
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_CompactText, 0);
      ASSERT_NE(o, nullptr);
      Layout_CompactTextPart *part = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
      part->data = b.buffer;
      part->length = b.B;
      part->attrs = &p.attrs;
      o->box = boxAt(0, 0, 4, 3);
      VisualDoc::append(c, o);
      p.d.commit();
      // Every start right of the first "cat"'s first unit finds the second.
      const double starts[] = {1.05, 1.2, 1.4};
      for (double x : starts) {
        ASSERT_EQ(p.locked([&] {
          return Layout_searchStart(p.d.doc, (const uint16_t *)u"cat", 0, in(x), 0, 0, 0, 0);
        }), 0);
        Layout_SearchResultInfo r = p.step(0);
        EXPECT_EQ(r.kind, Layout_Search_Found) << x;
        EXPECT_NEAR(r.box.x0, in(1.4), in(0.02)) << "started at " << x;
        EXPECT_NEAR(p.step(0).box.x0, in(2), in(0.02)) << "then the other piece";
      }
      p.cancel();
      part->attrs = nullptr;
      part->data = nullptr;
    }
    CompactText_finalise(&b);
  });
}

// Text laid out anew between two steps is searched as it is now laid out:
// a hit added by the new layout is found, one taken away is not.
TEST_F(Search, AStepSearchesTheLayoutAsItIsNow) {
  run([&] {
    Paragraphs p(ctx, {{"cat"}, {"dog"}});
    ASSERT_EQ(p.start(u"cat"), 0);
    EXPECT_EQ(p.step(0).box.y1, -in(1));
    // A third paragraph is laid out below the two.
    Edr_Obj cat = p.runs[0]->source, dog = p.runs[1]->source;
    Edr_Obj more = p.d.text(p.d.group(cat->parent->parent), "a cat");
    Layout_Container *page = p.d.page(0, 0);
    std::vector<Edr_Layout_StaticObject *> runs = {p.d.run(page, cat, boxAt(1, 1, 0.3, 0.25)),
                                                   p.d.run(page, dog, boxAt(1, 2, 0.3, 0.25)),
                                                   p.d.run(page, more, boxAt(1, 3, 0.5, 0.25))};
    for (auto *r : runs) ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = &p.attrs;
    p.forget();
    p.runs = runs;
    p.d.commit();
    Layout_SearchResultInfo r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_Found);
    EXPECT_EQ(r.box.y1, -in(3));
    EXPECT_NEAR(r.box.x0, in(1.2), in(0.02));
    // Now only "dog" is laid out: nothing after the current hit.
    page = p.d.page(0, 0);
    runs = {p.d.run(page, dog, boxAt(1, 1, 0.3, 0.25))};
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(runs[0]))->attrs = &p.attrs;
    p.forget();
    p.runs = runs;
    p.d.commit();
    EXPECT_EQ(p.step(0).kind, Layout_Search_End);
    p.cancel();
  });
}

// After a relayout hits are found again through their document positions;
// a hit whose text is no longer laid out is dropped.
TEST_F(Search, HitsAreFoundAgainAfterARelayout) {
  run([&] {
    Paragraphs p(ctx, {{"dog"}, {"cat"}});
    ASSERT_EQ(p.start(u"cat"), 0);
    EXPECT_EQ(p.step(0).box.y1, -in(2));
    uint32_t before = p.d.visual()->updateId;
    // Laid out anew: the "cat" paragraph moves up a line, "dog" below it.
    Edr_Obj dog = p.runs[0]->source, cat = p.runs[1]->source;
    Layout_Container *page = p.d.page(0, 0);
    Edr_Layout_StaticObject *c = p.d.run(page, cat, boxAt(1, 1, 0.3, 0.25));
    Edr_Layout_StaticObject *g = p.d.run(page, dog, boxAt(1, 2, 0.3, 0.25));
    for (auto *r : {c, g}) ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = &p.attrs;
    p.forget();
    p.runs = {c, g};
    p.d.commit();
    EXPECT_NE(p.d.visual()->updateId, before);
    EXPECT_EQ(p.highlights(0), 0) << "the old highlight went with the old page";
    p.locked([&] {
      Layout_searchRestoreHighlight(p.d.doc);
      return 0;
    });
    EXPECT_EQ(p.highlights(0), 1);
    Layout_SearchResultInfo info;
    // The hit's box is the new one once a run brings it up to date.
    EXPECT_EQ(p.step(0).kind, Layout_Search_End);
    EXPECT_EQ(p.locked([&] { return Layout_searchGetResultInfo(p.d.doc, 0, &info); }), 4111)
        << "no hit after the current one: nothing current";
    // Now the text disappears from the layout altogether.
    ASSERT_EQ(p.start(u"dog"), 0);
    EXPECT_EQ(p.step(0).box.y1, -in(2));
    page = p.d.page(0, 0);
    c = p.d.run(page, cat, boxAt(1, 1, 0.3, 0.25));
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(c))->attrs = &p.attrs;
    p.forget();
    p.runs = {c};
    p.d.commit();
    Layout_SearchResultInfo r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_End) << "the lost hit is dropped, the run goes on";
    p.cancel();
  });
}

// A run whose unit collection, result or list entry cannot be allocated
// still answers: the callback hears once that there is nothing to search
// for, and the stored text is gone (a resume has nothing to start with).
TEST_F(Search, EveryAllocationFailureOfARunStillCallsBackOnce) {
  run([&] {
    Paragraphs p(ctx, {{"dog"}, {"hot ", "cat"}, {"cat"}});
    for (uint32_t flags : {0u, (uint32_t)Layout_Search_List}) {
      int failed = 0;
      for (unsigned long n = 1;; n++) {
        ASSERT_EQ(p.start(u"cat", 0, 0, flags), 0);
        if (flags != 0) { // a list to grow
          ASSERT_EQ(p.step(0).kind, Layout_Search_Found);
        }
        Pal_Mem_Test_failAllocation(n, 0);
        Layout_SearchResultInfo r = p.step(0); // expects exactly one answer
        unsigned long injected = Pal_Mem_Test_failuresInjected();
        Pal_Mem_Test_disarm();
        if (injected == 0) {
          EXPECT_EQ(r.kind, Layout_Search_Found);
          break;
        }
        // Highlights and document places that cannot be made are done
        // without: the hit is still reported.
        if (r.kind != Layout_Search_Found) {
          failed++;
          EXPECT_EQ(r.kind, Layout_Search_NoText) << "allocation " << n << " flags " << flags;
          EXPECT_EQ(p.locked([&] { return Layout_searchResume(p.d.doc, 0, 0, 0); }), 4110);
        }
        p.cancel();
      }
      EXPECT_GT(failed, 0) << "flags " << flags;
      p.cancel();
    }
  });
}

// A hit's laid-out places and its places in the document convert both
// ways; the page finder follows text over a page break.
TEST_F(Search, ResultsConvertBetweenLaidOutAndDocumentPlaces) {
  run([&] {
    Paragraphs p(ctx, {{"hot ", "cat"}, {"ab", "cd", "ef"}});
    Edr_Obj hotCat = p.runs[0]->source, letters = p.runs[2]->source;
    ASSERT_EQ(p.start(u"cat"), 0);
    ASSERT_EQ(p.step(0).kind, Layout_Search_Found);
    Layout_SearchResult *res = nullptr;
    p.locked([&] {
      Layout_searchCancel(p.d.doc, &res);
      return 0;
    });
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->valid, 1);
    EXPECT_EQ(res->start.object, hotCat);
    EXPECT_EQ(res->start.offset, 4);
    EXPECT_EQ(res->end.offset, 6);
    EXPECT_EQ(res->page, 0);
    // Forget the laid-out places: they are found again from the document's.
    Layout_DisplayPosition a = res->startDisplay, b = res->endDisplay;
    res->startDisplay = res->endDisplay = Layout_DisplayPosition{};
    res->page = -1;
    res->updateId = p.d.visual()->updateId - 1;
    EXPECT_EQ(p.locked([&] { return Layout_convertEdrResultToDisplayList(p.d.doc, res); }), 0);
    EXPECT_EQ(res->startDisplay.object, a.object);
    EXPECT_EQ(res->startDisplay.offset, a.offset);
    EXPECT_EQ(res->endDisplay.object, b.object);
    EXPECT_EQ(res->endDisplay.offset, 2);
    EXPECT_EQ(res->page, 0);
    // And back: the same document places, claimed afresh.
    EXPECT_EQ(p.locked([&] { return Layout_convertDisplayListResultToEdr(p.d.doc, res); }), 0);
    EXPECT_EQ(res->start.offset, 4);
    EXPECT_EQ(res->end.offset, 6);
    // Places no longer laid out.
    res->start.offset = 40;
    res->updateId = p.d.visual()->updateId - 1;
    EXPECT_EQ(p.locked([&] { return Layout_convertEdrResultToDisplayList(p.d.doc, res); }), 4108);
    p.locked([&] {
      Layout_destroySearchResult(res);
      return 0;
    });
    // The stored text and flags start a new session.
    ASSERT_EQ(p.locked([&] { return Layout_searchResume(p.d.doc, 0, 0, 0); }), 0);
    EXPECT_EQ(p.step(0).kind, Layout_Search_Found);
    p.cancel();
    // "ab" ends page 0, "cd" and "ef" begin page 1.
    struct {
      Edr_Obj obj;
      int32_t offset;
      int page; // -1: none
    } cases[] = {{letters, 0, 0}, {letters, 1, 0}, {letters, 2, 1}, {letters, 5, 1},
                 {hotCat, 6, 0},  {p.d.doc->root, 0, -1}};
    for (auto &k : cases) {
      Edr_Layout_Page *page = nullptr;
      int err = p.locked([&] {
        return Edr_Visual_findPageContainingObject(p.d.doc, p.d.visual(), k.obj, k.offset, &page);
      });
      EXPECT_EQ(err, k.page < 0 ? 4097 : 0) << "offset " << k.offset;
      EXPECT_EQ(page, k.page < 0 ? nullptr : p.d.pageAt(k.page)) << "offset " << k.offset;
    }
  });
}

// In a document loaded on demand a hit holds the paths to its objects, not
// the objects, and is found again through them after a relayout.
TEST_F(Search, OnDemandHitsAreKeptAsNodeTrails) {
  run([&] {
    Paragraphs p(ctx, {{"dog"}, {"cat"}});
    Edr_Internal_Class_set(p.d.doc, Edr_Class_OnDemand);
    p.d.doc->pageOnDemand = 1;
    Edr_Obj dog = p.runs[0]->source, cat = p.runs[1]->source;
    uint32_t refs = Edr_Object_refCount(cat);
    ASSERT_EQ(p.start(u"cat"), 0);
    EXPECT_EQ(p.step(0).box.y1, -in(2));
    EXPECT_EQ(Edr_Object_refCount(cat), refs) << "no reference held";
    Layout_Container *page = p.d.page(0, 0);
    Edr_Layout_StaticObject *c = p.d.run(page, cat, boxAt(1, 1, 0.3, 0.25));
    Edr_Layout_StaticObject *g = p.d.run(page, dog, boxAt(1, 2, 0.3, 0.25));
    for (auto *r : {c, g}) ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = &p.attrs;
    p.forget();
    p.runs = {c, g};
    p.d.commit();
    p.locked([&] {
      Layout_searchRestoreHighlight(p.d.doc);
      return 0;
    });
    EXPECT_EQ(p.highlights(0), 1);
    Layout_SearchResultInfo info;
    ASSERT_EQ(p.locked([&] { return Layout_searchGetResultInfo(p.d.doc, 0, &info); }), 0);
    uint16_t *text = nullptr;
    int32_t offset = -1;
    ASSERT_EQ(p.locked([&] { return Layout_searchGetText(p.d.doc, 0, 10, 10, &text, &offset); }), 0);
    EXPECT_EQ(std::u16string((const char16_t *)text), u"cat");
    Pal_Mem_free(text);
    p.cancel();
  });
}

// A stop position ends the search where it lies: the run reaching it
// reports that nothing more is to be found.
TEST_F(Search, AStopPositionEndsARun) {
  run([&] {
    Paragraphs p(ctx, {{"cat"}, {"cat"}, {"cat"}});
    ASSERT_EQ(p.start(u"cat"), 0);
    EXPECT_EQ(p.step(0).box.y1, -in(1));
    EXPECT_EQ(p.locked([&] { return Layout_searchSetStopPosition(p.d.doc, 0, 0, -in(2)); }), 1);
    Layout_SearchResultInfo r = p.step(0);
    EXPECT_EQ(r.kind, Layout_Search_Nothing);
    EXPECT_EQ(Layout_searchStatus(p.d.doc), 0);
    p.cancel();
    EXPECT_EQ(p.locked([&] { return Layout_searchSetStopPosition(p.d.doc, 0, 0, 0); }), 0);
  });
}

// Stopping with "SearchToSelection" 1 selects the hit and tells the
// application.
TEST_F(Search, StoppingCanTurnTheHitIntoTheSelection) {
  static std::vector<int32_t> infos;
  infos.clear();
  struct Rec {
    static void info(Kelda_Context *, Event *e, void *, int *) {
      infos.push_back(((Edr_InfoEvent *)e->payload)->kind);
    }
  };
  run([&] {
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, Rec::info, nullptr), 0);
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"Search");
    ASSERT_NE(ctx->properties, nullptr);
    Paragraphs p(ctx, {{"the cat sat"}});
    ASSERT_EQ(Edr_Layout_searchInit(ctx), 0);
    // Every object may be selected.
    struct Hooks {
      static int editable(Edr *, Edr_Obj, int *ok, void *) {
        *ok = 1;
        return 0;
      }
    };
    Edr_DocumentEditCallbacks hooks = {};
    hooks.editable = 1;
    hooks.isObjEditable = Hooks::editable;
    ASSERT_EQ(Edr_setDocumentEditCallback(p.d.doc, &hooks), 0);
    for (int on : {0, 1}) {
      Pal_Properties_setInt(ctx, ctx->properties, "SearchToSelection", (uint32_t)on, 0);
      ASSERT_EQ(Edr_Layout_searchStart(p.d.doc, (const uint16_t *)u"cat", 0, 0, 0, 0, 0, 0), 0);
      p.step(0);
      Edr_Layout_searchStop(p.d.doc);
      drain();
      Edr_Sel *sel = nullptr;
      ASSERT_EQ(Edr_Sel_get(p.d.doc, &sel), 0);
      if (!on) {
        EXPECT_EQ(sel, nullptr);
        continue;
      }
      // "cat" of "the cat sat": characters 4 to 7 (exclusive).
      Edr_Sel_TextData *d = Edr_Sel_textData(sel);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->first, p.runs[0]->source);
      EXPECT_EQ(d->last, p.runs[0]->source);
      EXPECT_EQ(d->start, 4);
      EXPECT_EQ(d->end, 7);
      uint16_t *text = nullptr;
      ASSERT_EQ(Edr_Sel_getAsText(p.d.doc, &text), 0);
      EXPECT_EQ(std::u16string((const char16_t *)text), u"cat");
      Pal_Mem_free(text);
      Edr_Sel_destroy(p.d.doc, sel);
      EXPECT_EQ(std::count(infos.begin(), infos.end(), Edr_Info_Selection), 1);
    }
    Event_deregisterHandler(ctx->events, Event_Type_Information, Rec::info, nullptr);
    p.cancel();
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = nullptr;
  });
}

// Per-page mode on a document loaded on demand: one page a run, claimed
// and released around it, going on with kind 7 until the document's end.
TEST_F(Search, PerPageRunsGoOnPageByPage) {
  static std::vector<std::pair<int, int32_t>> claims; // 1 claim / 2 release, page
  claims.clear();
  struct Cb {
    static int claim(void *, int32_t page, void **token) {
      claims.push_back({1, page});
      *token = (void *)(intptr_t)(page + 1);
      return 0;
    }
    static void release(void *, void *token) { claims.push_back({2, (int32_t)(intptr_t)token - 1}); }
  };
  static std::vector<Layout_SearchResultInfo> got;
  got.clear();
  static Pal_Thread_Semaphore done;
  struct Result {
    static void fn(void *, int, const Layout_SearchResultInfo *info) {
      if (info->kind == Layout_Search_Progress) return;
      got.push_back(*info);
      Pal_Thread_semaphoreSignal(&done);
    }
  };
  run([&] {
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &done, 0, 100), 0);
    // Five pages of three lines; "zebra" nowhere.
    Paragraphs p(ctx, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"h"}, {"i"}, {"j"}, {"k"},
                       {"l"}, {"m"}, {"n"}, {"o"}});
    Edr_Internal_Class_set(p.d.doc, Edr_Class_OnDemand);
    p.d.doc->pageOnDemand = 1;
    ASSERT_EQ(Edr_Layout_searchInit(ctx), 0);
    ASSERT_EQ(Edr_Layout_searchStart(p.d.doc, (const uint16_t *)u"zebra", 2, 0, 0, 0, 0,
                                     Layout_Search_PerPage),
              0);
    struct Want {
      int kind;
      int32_t page;
    } wants[] = {{Layout_Search_NextPage, 3}, {Layout_Search_NextPage, 4}, {Layout_Search_End, 0},
                 {Layout_Search_NextPage, 1}};
    for (const Want &w : wants) {
      ASSERT_EQ(Edr_Layout_search(p.d.doc, 0, nullptr, Result::fn, Cb::claim, Cb::release), 0);
      Pal_Thread_semaphoreWait(&done);
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.back().kind, w.kind);
      EXPECT_EQ(got.back().page, w.page);
    }
    Edr_Layout_searchDestroy(p.d.doc);
    EXPECT_EQ(claims, (std::vector<std::pair<int, int32_t>>{
                          {1, 2}, {2, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}, {1, 0}, {2, 0}}));
    Pal_Thread_semaphoreDestroy(&done);
  });
}

// Clearing removes search highlights from nested containers too.
TEST_F(Search, DeselectingClearsNestedContainers) {
  run([&] {
    VisualDoc d(ctx);
    Edr_Obj t = d.text(d.group(d.section()), "x");
    Layout_Container *root = d.page(0, 0);
    Layout_Container *group = d.container(root, boxAt(0, 0, 2, 2));
    Layout_Container *inner = nullptr;
    ASSERT_EQ(Layout_Container_create(&inner, root, nullptr), 0);
    group->kind = Layout_Container_Nested;
    group->content = inner;
    d.run(inner, t, boxAt(0.5, 0.5, 1, 0.25));
    d.commit();
    Wasp_Path *path = nullptr;
    ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
    BoundingBox b = boxAt(0.5, 0.5, 1, 0.25);
    ASSERT_EQ(Wasp_Path_box(path, &b), 0);
    const uint8_t c[4] = {1, 2, 3, 4};
    ASSERT_EQ(Layout_updateDecorations(ctx, nullptr, inner, Point{0, 0}, path, nullptr, 0, c, 1, c, 0), 0);
    ASSERT_NE(inner->decorations, nullptr);
    Edr_readLockDocument(d.doc);
    Edr_readLockVisualData(d.doc);
    Layout_deselectAll(d.doc);
    Edr_readUnlockVisualData(d.doc);
    Edr_readUnlockDocument(d.doc);
    EXPECT_EQ(inner->decorations, nullptr);
  });
}

// The text around a hit starts and ends on word boundaries.
TEST_F(Search, TheTextAroundAHitIsCutAtWords) {
  run([&] {
    Paragraphs p(ctx, {{"the quick brown fox jumps over the lazy dog"}});
    ASSERT_EQ(p.start(u"fox"), 0);
    EXPECT_EQ(p.step(0).kind, Layout_Search_Found);
    struct Case {
      int32_t before, after;
      const char16_t *text;
      int32_t offset;
    } cases[] = {{10, 10, u"brown fox jumps", 6},
                 {0, 0, u"the quick brown fox", 16},
                 {100, 100, u"the quick brown fox jumps over the lazy dog", 16}};
    for (const Case &c : cases) {
      uint16_t *text = nullptr;
      int32_t offset = -1;
      ASSERT_EQ(p.locked([&] { return Layout_searchGetText(p.d.doc, 0, c.before, c.after, &text, &offset); }), 0);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::u16string((const char16_t *)text), c.text) << c.before;
      EXPECT_EQ(offset, c.offset);
      Pal_Mem_free(text);
    }
    uint16_t *text = nullptr;
    int32_t offset = 0;
    EXPECT_EQ(p.locked([&] { return Layout_searchGetText(p.d.doc, 3, 1, 1, &text, &offset); }), 0)
        << "outside list mode the id is not looked at";
    Pal_Mem_free(text);
    p.cancel();
  });
}

} // namespace
