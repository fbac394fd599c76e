// The information view's preview: its layouts by type, the location text's
// height, metadata forwarding, and the page strip: carousel shapes, the
// reveal, the current page, two-page documents and the pages' growth into
// the document view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/widgets/page_selector_populator.h"
#include "app/explorer/docinfo/docinfo_anim.h"
#include "app/explorer/docinfo/docinfo_preview.h"
#include "app/explorer/tests/docinfo_fixture.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/text/ue2_textfield.h"

using namespace docinfotest;

namespace {

// Drives a preview through its layouts, metadata, page strip, reveal and taps, and finally the
// growth of its thumbnails into a document view. make builds a preview over a plain panel and
// swaps in TestItems, so the populator yields simple panels in place of document pages. Pages
// exist once live reports a visible range, which is why tests that need the thumbnails call it
// before inspecting or animating them. Animations are followed by starting them in one run, moving
// the clock with at and checking the outcome in a later run. The fixture's p, document and pages
// are destroyed in TearDown, so a test that destroys one early must reset its pointer.
const DocumentInfoView_MetadataEntry Items[] = {
    {"edited", "image.icon20", 406, 411},  {"viewed", "image.icon20", 405, 411},
    {"size", "image.icon20", 407, 410},    {"shared", "image.icon20", 408, 411},
    {"printed", "image.icon20", 409, 411}, {"presented", "image.icon20", 412, 411},
};

// Page items are plain 60 × 80 panels whose data is their page.
UE2Error *itemCreate(PageSelectorPopulator *p, int, UE2Control **item) {
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(p->application, nullptr, 0, 0, 0, &panel);
  // The size is set only if creation succeeded, so the first error is the one returned.
  if (e == nullptr) e = UE2Panel_setDimensions(panel, 60, 80);
  *item = (UE2Control *)panel;
  return e;
}
// The page number kept as the control's data is how the growth test tells the thumbnails apart
// after they have left the populator.
UE2Error *itemLay(PageSelectorPopulator *, UE2Control *item, int32_t page, int) { return UE2Control_setData(item, page); }
UE2Error *itemSize(PageSelectorPopulator *, int32_t, int32_t *w, int32_t *h) {
  *w = 60, *h = 80;
  return nullptr;
}
const PageSelectorPopulator_ItemFunctions TestItems = {itemCreate, itemLay, itemSize};

struct Clicks {
  std::vector<int32_t> pages;
};
void onClick(DocumentInfoView_Preview *, int32_t index, void *data) { ((Clicks *)data)->pages.push_back(index); }

// Owns the preview, the panel that stands for its document and the panel that receives growing
// pages.
class PreviewTest : public DocInfoTest {
protected:
  void TearDown() override {
    run([&] {
      // The preview goes before the document it was created over, and both go before the base
      // TearDown stops the fonts and the widget fixture.
      DocumentInfoView_Preview_destroy(p);
      UE2Panel_destroy(document);
      UE2Panel_destroy(pages);
    });
    DocInfoTest::TearDown();
  }
  // A preview of type over w × h; the document control a stand-in panel.
  void make(int32_t type, int32_t w, int32_t h) {
    // make returns void so that it can use ASSERT, but a failure leaves make alone and the calling
    // test carries on.
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &document)), "");
    ASSERT_EQ(text(DocumentInfoView_Preview_create(app, (UE2FileViewer *)document, Items, 6, type, &p)), "");
    // Set before any page count arrives, so that the pages made later come from the test
    // functions.
    p->itemFunctions = &TestItems;
    ASSERT_EQ(text(DocumentInfoView_Preview_setOnClickHandler(p, onClick, &clicks)), "");
    ASSERT_EQ(text(DocumentInfoView_Preview_setDimensions(p, w, h)), "");
  }
  // The pages the carousel would show now made live.
  void live(int32_t first, int32_t last) {
    // The populator's own count is passed along with the range, and an error from the call is
    // discarded.
    UE2Error_destroy(PageSelectorPopulator_onVisibleRangeChange(app, first, last, p->populator->count, p->populator));
  }
  int32_t highlight() {
    // The -1 remains if the getter fails, which no expected highlight matches.
    int32_t h = -1;
    EXPECT_EQ(text(UE2MathPath_getHighlight(p->strip, &h)), "");
    return h;
  }
  DocumentInfoView_Preview *p = nullptr;
  UE2Panel *document = nullptr, *pages = nullptr;
  Clicks clicks;
};

TEST_F(PreviewTest, LaysItsPartsOutByType) {
  // Paddings 8 × 6; the location panel 40 high; a 640 × 440 preview:
  // A = 624, the room under the location 400.
  struct Case {
    int type;
    Box location, metadata, strip;
    int item;
  } cases[] = {
      {0, {8, 0, 624, 40}, {8, 40, 208, 388}, {216, 40, 416, 400}, 353},
      {1, {8, 0, 624, 40}, {8, 40, 124, 388}, {132, 40, 499, 388}, 310},
      {2, {8, 0, 624, 40}, {8, 40, 624, 50}, {8, 90, 624, 350}, 374},
      {3, {8, 0, 624, 40}, {8, 40, 624, 66}, {8, 106, 624, 333}, 299},
  };
  run([&] {
    // The width inside the paddings is 640 - 2 × 8 = 624 and the metadata beside the strip is 400
    // - 2 × 6 = 388 high. Type 0 splits the width into 208 and 416, a third and two thirds; type 1
    // into 124 and 499, a fifth and four fifths rounded down. Types 2 and 3 stack the parts and
    // give the metadata 400 / 8 = 50 and 400 / 6 = 66.
    for (const Case &k : cases) {
      SCOPED_TRACE(k.type);
      make(k.type, 640, 440);
      EXPECT_EQ(boxOf(p->location), k.location);
      EXPECT_EQ(boxOf(p->metadata->panel), k.metadata);
      EXPECT_EQ(boxOf(p->strip), k.strip);
      EXPECT_EQ(p->itemWidth, k.item);
      EXPECT_EQ(p->itemHeight, k.item);
      // The blank page is centred in a container over the strip; the
      // two-page panel lies over the strip too.
      EXPECT_EQ(boxOf(p->blankContainer), k.strip);
      // The offset may be negative: in type 2 an item of 374 in a strip 350 high starts at (350 -
      // 374) / 2 = -12.
      EXPECT_EQ(boxOf(p->blankPage), (Box{(k.strip.w - k.item) / 2, (k.strip.h - k.item) / 2, k.item, k.item}));
      EXPECT_EQ(boxOf(p->twoPagePanel), k.strip);
      DocumentInfoView_Preview_destroy(p);
      UE2Panel_destroy(document);
      // TearDown destroys whatever these pointers hold, so without the reset the last pair would
      // be destroyed twice.
      p = nullptr;
      document = nullptr;
    }
  });
}

TEST_F(PreviewTest, ATypeWaitsForTheNextSizeAndTooSmallABoxGivesEmptyParts) {
  run([&] {
    make(0, 640, 440);
    Box before = boxOf(p->strip);
    // setType only records the type, and setDimensions does nothing when the size is unchanged.
    // One more pixel of height is needed before the strip takes type 2's full width of 624.
    ASSERT_EQ(text(DocumentInfoView_Preview_setType(p, 2)), "");
    EXPECT_EQ(boxOf(p->strip), before);
    ASSERT_EQ(text(DocumentInfoView_Preview_setDimensions(p, 640, 440)), "");
    EXPECT_EQ(boxOf(p->strip), before);
    ASSERT_EQ(text(DocumentInfoView_Preview_setDimensions(p, 640, 441)), "");
    EXPECT_EQ(boxOf(p->strip).w, 624);
    // Narrower than its paddings, shorter than its location panel.
    ASSERT_EQ(text(DocumentInfoView_Preview_setDimensions(p, 10, 20)), "");
    // 10 - 2 × 8 is negative and is held at 0 instead of reaching the controls.
    EXPECT_EQ(boxOf(p->location).w, 0);
    EXPECT_EQ(boxOf(p->strip).w, 0);
    EXPECT_EQ(boxOf(p->strip).h, 0);
    EXPECT_EQ(boxOf(p->metadata->panel).h, 0);
    EXPECT_EQ(p->itemWidth, 0);
    // Another type leaves the location where it was laid and empties the rest.
    ASSERT_EQ(text(DocumentInfoView_Preview_setType(p, 9)), "");
    ASSERT_EQ(text(DocumentInfoView_Preview_setDimensions(p, 640, 440)), "");
    // This is the x left by the 10 × 20 layout; a known type would have put the location at 8.
    EXPECT_EQ(boxOf(p->location).x, 0);
    EXPECT_EQ(boxOf(p->strip), (Box{0, 0, 0, 0}));
  });
}

TEST_F(PreviewTest, TheLocationValueIsAsHighAsItsLinesAndOtherItemsGoToTheMetadata) {
  run([&] {
    make(2, 300, 440);
    ASSERT_EQ(text(DocumentInfoView_Preview_updateMetaData(p, 403, "Documents")), "");
    // One line of the 14-point font and the grid's offset of 4.
    EXPECT_EQ(boxOf(p->locationParts->value).h, 18);
    ASSERT_EQ(text(DocumentInfoView_Preview_updateMetaData(p, 403, "one\ntwo\nthree")), "");
    // Three lines take three times the 18 of one line, and the value grows with its text, without
    // a new setDimensions.
    EXPECT_EQ(boxOf(p->locationParts->value).h, 54);
    char *t = nullptr;
    // Id 403 belongs to the location panel, so the first metadata item must still show its
    // starting text.
    ASSERT_EQ(text(UE2TextField_getText(p->metadata->items[0].value, &t)), "");
    EXPECT_STREQ(t, "Never");
    UE2Mem_free(t);
    ASSERT_EQ(text(DocumentInfoView_Preview_updateMetaData(p, 406, "12/05/2025")), "");
    ASSERT_EQ(text(UE2TextField_getText(p->metadata->items[0].value, &t)), "");
    EXPECT_STREQ(t, "12/05/2025");
    UE2Mem_free(t);
    EXPECT_EQ(text(DocumentInfoView_Preview_updateMetaDataTitleColour(p, 403, 0x112233)), "");
    EXPECT_EQ(text(DocumentInfoView_Preview_updateMetaDataIcon(p, 403, "image.icon20")), "");
    // The model gives the default location icon 24, so a width of 20 shows that the new style was
    // applied.
    EXPECT_EQ(boxOf(p->locationParts->icon).w, 20);
    ASSERT_EQ(text(DocumentInfoView_Preview_removeMetaData(p, 408)), "");
    // The error comes from the metadata panel's own function and is passed up unchanged.
    EXPECT_EQ(text(DocumentInfoView_Preview_updateMetaData(p, 408, "x")),
              "DocumentInfoView_Metadata_update cannot find match item");
    EXPECT_EQ(text(DocumentInfoView_Preview_updateLocationTitle(p, "Report.docx")), "");
    EXPECT_EQ(text(DocumentInfoView_Preview_updateMetaData(nullptr, 403, "x")),
              "DocumentInfoView_Preview_updateMetaData invalid params");
  });
}

TEST_F(PreviewTest, TheCarouselTakesItsShapeFromThePageCount) {
  // One and two pages get a flat strip whose range starts at 0. From four pages on five count as
  // visible, even though the range -1 to 2 spans four places. A count of 0 takes the same shape as
  // seven pages.
  struct Case {
    int count, scale, alpha, first, last, visible;
  } cases[] = {{1, 0, 0, 0, 0, 1},
               {2, 0, 0, 0, 1, 2},
               {3, 0x8000, 0x8000, -1, 1, 3},
               {4, 0xC000, 0x8000, -1, 2, 5},
               {7, 0xC000, 0x8000, -2, 2, 5},
               {0, 0xC000, 0x8000, -2, 2, 5}};
  run([&] {
    make(0, 640, 440);
    for (const Case &k : cases) {
      SCOPED_TRACE(k.count);
      ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, k.count, 0)), "");
      // The start values match none of the expected ones, so a getter that fills nothing in cannot
      // pass.
      int32_t s = -1, a = -1, f = -9, l = -9;
      EXPECT_EQ(text(UE2MathPath_getDepthProperties(p->strip, &s, &a)), "");
      EXPECT_EQ(text(UE2MathPath_getDisplayRange(p->strip, &f, &l)), "");
      EXPECT_EQ(s, k.scale);
      EXPECT_EQ(a, k.alpha);
      EXPECT_EQ(f, k.first);
      EXPECT_EQ(l, k.last);
      EXPECT_EQ(p->visibleCount, k.visible);
      EXPECT_EQ(p->populator->count, k.count);
    }
    // The same count again leaves the strip's settings alone.
    ASSERT_EQ(text(UE2MathPath_setDepthProperties(p->strip, 1, 2)), "");
    ASSERT_EQ(text(UE2MathPath_setDisplayRange(p->strip, 0, 0)), "");
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, 0, 0)), "");
    int32_t s = -1, a = -1, f = -9, l = -9;
    EXPECT_EQ(text(UE2MathPath_getDepthProperties(p->strip, &s, &a)), "");
    EXPECT_EQ(text(UE2MathPath_getDisplayRange(p->strip, &f, &l)), "");
    EXPECT_EQ(s, 1);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(nullptr, 1, 0)),
              "DocumentInfoView_Preview_updateNumberOfPages invalid params");
  });
}

TEST_F(PreviewTest, TheVisibleRangeKeepsTheCurrentPageInTheMiddle) {
  struct Case {
    int first, last, count, visible, index;
  } cases[] = {
      {0, 1, 10, 5, 0},   // first becomes -3: (-3 + 1 + 1) / 2 rounds toward zero
      {2, 6, 10, 5, 4},   // the middle
      {8, 9, 10, 5, 9},   // at the end last becomes 12, held at the last page
      {2, 2, 3, 3, 2},    // the end of a short strip: held at the last page
      {8, 1, 10, 5, 0},   // a range that wraps past the last page
      {9, 2, 10, 5, 1},
      {-1, 3, 10, 5, -1}, // no range
      {0, 1, 0, 5, -1},   // no pages
  };
  // A full range gives (2 + 6 + 1) / 2 = 4. Ranges that wrap are counted on past the end: 8 to 1
  // of 10 reads as 8 to 11, whose middle, (8 + 11 + 1) / 2 = 10, is page 0 again, and 9 to 2 gives
  // 11, page 1. The function works on plain numbers, so it needs neither a preview nor run.
  for (const Case &k : cases)
    EXPECT_EQ(DocumentInfoView_Preview_indexForRange(k.first, k.last, k.count, k.visible), k.index)
        << k.first << ".." << k.last << " of " << k.count;
  run([&] {
    make(0, 640, 440);
    // The handler with no pages yet changes nothing.
    p->currentIndex = 0;
    // With a count of 0 the index would come out as -1, so the handler must leave the current page
    // at 0.
    EXPECT_EQ(text(onPreviewVisibleRangeChangeCallback(app, nullptr, 3, 4, 0, p)), "");
    EXPECT_EQ(p->currentIndex, 0);
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, 10, 0)), "");
    EXPECT_EQ(text(onPreviewVisibleRangeChangeCallback(app, nullptr, 2, 6, 10, p)), "");
    EXPECT_EQ(p->currentIndex, 4);
  });
}

TEST_F(PreviewTest, PagesAreRevealedOnceTheyAreWorthShowing) {
  DocumentInfoView_Preview *one = nullptr;
  run([&] {
    make(0, 640, 440);
    // A ten-page document reveals at the first count above 4.
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, 3, 0)), "");
    EXPECT_EQ(p->revealed, 0);
    live(0, 4);
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, 10, 0)), "");
    EXPECT_EQ(p->revealed, 1);
    // The animation is held here while it runs, and the strip is already visible so that it can
    // fade in.
    EXPECT_NE(p->revealAnimation, nullptr);
    EXPECT_EQ(visible(p->strip), 1);
    EXPECT_EQ(p->itemSizeApplied, 1);
    // A one-page document only at completion.
    UE2Panel *doc = nullptr;
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &doc)), "");
    ASSERT_EQ(text(DocumentInfoView_Preview_create(app, (UE2FileViewer *)doc, Items, 6, 0, &one)), "");
    one->itemFunctions = &TestItems;
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(one, 1, 0)), "");
    EXPECT_EQ(one->revealed, 0);
    EXPECT_EQ(one->itemSizeApplied, 0);
    // The count is the same as before, and the completion flag alone brings on the reveal, so an
    // equal count must not end the update early.
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(one, 1, 1)), "");
    EXPECT_EQ(one->revealed, 1);
    // The reveal was started and is destroyed without the clock having moved, so destroying has to
    // cope with a pending animation.
    DocumentInfoView_Preview_destroy(one);
    UE2Panel_destroy(doc);
    // No page under the highlight: the blank page does not move but still
    // gives way to the strip.
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &doc)), "");
    ASSERT_EQ(text(DocumentInfoView_Preview_create(app, (UE2FileViewer *)doc, Items, 6, 0, &one)), "");
    one->itemFunctions = &TestItems;
    Box blank = boxOf(one->blankPage);
    // Completion with no pages still reveals, but there is no page to give the blank one a target.
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(one, 0, 1)), "");
    EXPECT_EQ(one->revealed, 1);
    EXPECT_NE(one->revealAnimation, nullptr);
    EXPECT_EQ(visible(one->strip), 1);
    EXPECT_EQ(boxOf(one->blankPage), blank);
    DocumentInfoView_Preview_destroy(one);
    UE2Panel_destroy(doc);
    // Writing the field leaves the strip where it is, so the highlight seen later can only have
    // been moved by the end of the reveal.
    p->currentIndex = 3;
  });
  // The blank page moves onto the page under the highlight, then the fades
  // run; the reveal's own end puts the highlight on the current page.
  at(2000);
  run([] {}); // the command thread runs what the animations posted
  run([&] {
    EXPECT_NE(p->revealAnimation, nullptr);
    // The animation is still held at this point and the highlight has not moved yet; jumping early
    // would show up here as 3.
    EXPECT_EQ(highlight(), 0);
  });
  at(3000);
  run([] {}); // the command thread runs what the animations posted
  run([&] {
    EXPECT_EQ(p->revealAnimation, nullptr);
    EXPECT_EQ(highlight(), 3);
  });
}

TEST_F(PreviewTest, TappingPagesChoosesThenOpens) {
  run([&] {
    make(0, 640, 440);
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, 5, 0)), "");
    // A tap on a page that is not current makes it current and reports nothing. The same tap
    // repeated finds it current and calls the click handler with its index.
    onPreviewPageClickCallback((uintptr_t)app, (uintptr_t)p->strip, 0, 2, p);
    EXPECT_EQ(p->currentIndex, 2);
    EXPECT_TRUE(clicks.pages.empty());
    onPreviewPageClickCallback((uintptr_t)app, (uintptr_t)p->strip, 0, 2, p);
    EXPECT_EQ(clicks.pages, std::vector<int32_t>({2}));
    // updateCurrentPage counts pages from 1 while currentIndex counts from 0, so page 5 becomes
    // index 4.
    ASSERT_EQ(text(DocumentInfoView_Preview_updateCurrentPage(p, 5)), "");
    EXPECT_EQ(p->currentIndex, 4);
    EXPECT_EQ(highlight(), 4);
    // A page beyond the document is held at its last page.
    ASSERT_EQ(text(DocumentInfoView_Preview_updateCurrentPage(p, 50)), "");
    EXPECT_EQ(p->currentIndex, 4);
    EXPECT_EQ(DocumentInfoView_Preview_contains(p, (UE2Control *)p->strip), 1);
    EXPECT_EQ(DocumentInfoView_Preview_contains(p, (UE2Control *)p->location), 0);
    EXPECT_EQ(DocumentInfoView_Preview_contains(nullptr, (UE2Control *)p->strip), 0);
  });
}

TEST_F(PreviewTest, ACompleteTwoPageDocumentShowsBothPagesAndOpensOnOneTap) {
  run([&] {
    make(1, 640, 440);
    UE2Control *c = nullptr;
    ASSERT_EQ(text(DocumentInfoView_Preview_getControl(p, 1, &c)), "");
    EXPECT_EQ(c, (UE2Control *)p->strip);
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, 2, 0)), "");
    // Both pages have to be live before completion, since firstPage and secondPage are expected as
    // soon as the completed count arrives.
    live(0, 1);
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, 2, 1)), "");
    // The same number now yields the two-page panel, so a control fetched before completion is out
    // of date afterwards.
    ASSERT_EQ(text(DocumentInfoView_Preview_getControl(p, 1, &c)), "");
    EXPECT_EQ(c, (UE2Control *)p->twoPagePanel);
    ASSERT_NE(p->firstPage, nullptr);
    ASSERT_NE(p->secondPage, nullptr);
    EXPECT_EQ(visible(p->twoPagePanel), 1);
    // Event 4 must not open the page; event 8 does, at the first tap, and passes the index 1 of
    // the second page.
    onSpecialCasePageClickHandler((uintptr_t)app, (uintptr_t)p->secondPage, 4, 0, p);
    EXPECT_TRUE(clicks.pages.empty());
    onSpecialCasePageClickHandler((uintptr_t)app, (uintptr_t)p->secondPage, 8, 0, p);
    EXPECT_EQ(clicks.pages, std::vector<int32_t>({1}));
    EXPECT_EQ(p->currentIndex, 1);
    UE2Control *other = nullptr;
    // An unknown number is not an error: the call succeeds and gives null.
    EXPECT_EQ(text(DocumentInfoView_Preview_getControl(p, 7, &other)), "");
    EXPECT_EQ(other, nullptr);
  });
}

TEST_F(PreviewTest, TwoPagesSitSideBySideOrAboveEachOtherKeepingTheirShape) {
  // In type 1 each half is 200 wide, so a 60 × 80 page sits at ((200 - 60) / 2, (200 - 80) / 2) =
  // (70, 60) and the second 200 further right. The 300 × 200 page shrinks to 200 - 10 = 190 by 190
  // × 200 / 300 = 126. A total width of 10 leaves halves of 5, nothing after the padding, and both
  // sizes become 0.
  struct Case {
    int type, SW, SH;
    int sizes[4], positions[4];
  } cases[] = {
      // Side by side, each centred in its half.
      {1, 400, 200, {60, 80, 60, 80}, {70, 60, 270, 60}},
      // Wider than the half less the padding: shrunk to 190 keeping 3:2.
      {3, 400, 200, {300, 200, 60, 80}, {5, 37, 270, 60}},
      // One above the other.
      {0, 200, 400, {60, 80, 60, 80}, {70, 60, 70, 260}},
      {2, 200, 400, {60, 300, 60, 80}, {81, 5, 70, 260}},
      // No room at all.
      {1, 10, 200, {60, 80, 60, 80}, {2, 100, 7, 100}},
      {5, 400, 200, {60, 80, 60, 80}, {0, 0, 0, 0}},
  };
  // Expected sizes run parallel to cases and are picked by n, so a new case needs its row at the
  // same place. The type 5 row equals its input because that type leaves sizes alone.
  const int sized[][4] = {{60, 80, 60, 80}, {190, 126, 60, 80}, {60, 80, 60, 80},
                          {38, 190, 60, 80}, {0, 0, 0, 0},     {60, 80, 60, 80}};
  int n = 0;
  for (const Case &k : cases) {
    // The function overwrites the sizes it is given, so it works on a copy and the case stays
    // intact.
    int sizes[4] = {k.sizes[0], k.sizes[1], k.sizes[2], k.sizes[3]}, positions[4] = {};
    DocumentInfoView_Preview_twoPageLayout(k.type, k.SW, k.SH, 10, 10, sizes, positions);
    EXPECT_EQ(std::vector<int>(sizes, sizes + 4), std::vector<int>(sized[n], sized[n] + 4)) << n;
    EXPECT_EQ(std::vector<int>(positions, positions + 4), std::vector<int>(k.positions, k.positions + 4)) << n;
    n++;
  }
}

TEST_F(PreviewTest, InPageModeOnlyTheCurrentPageGrowsIntoTheDocumentView) {
  // These are declared outside the lambdas because the animation is started in one run and checked
  // in another, with the clock moved between them.
  UE2Grid *grid = nullptr;
  PageSelectorPopulator *docPages = nullptr;
  UE2Animation *started = nullptr;
  int32_t bounds[4] = {};
  DocumentView view{};
  run([&] {
    make(0, 640, 440);
    ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &pages)), "");
    ASSERT_EQ(text(DocumentInfoView_Preview_updateNumberOfPages(p, 3, 0)), "");
    live(0, 2);
    p->currentIndex = 1;
    // The document view in page mode shows the current page as its first
    // page: at (100, 50), 300 × 400.
    ASSERT_EQ(text(UE2Grid_create(app, nullptr, 0, 0, 0, &grid)), "");
    ASSERT_EQ(text(PageSelectorPopulator_create(app, (UE2FileViewer *)document, (UE2Panel *)grid, "T", 7, 10, 10, 0,
                                                &docPages)),
              "");
    docPages->itemFunctions = &TestItems;
    // With the grid's own handler removed, the range reported by hand below decides which pages
    // are live.
    UE2Error_destroy(UE2Grid_setOnVisibleRangeChangeHandler(grid, nullptr, nullptr));
    ASSERT_EQ(text(PageSelectorPopulator_updatePageCount(docPages, 3)), "");
    UE2Error_destroy(PageSelectorPopulator_onVisibleRangeChange(app, 0, 2, 3, docPages));
    UE2Control *page2 = nullptr;
    ASSERT_EQ(text(PageSelectorPopulator_getPage(docPages, 0, &page2)), "");
    ASSERT_NE(page2, nullptr);
    ASSERT_EQ(text(UE2Control_setPosition(page2, 100, 50)), "");
    ASSERT_EQ(text(UE2Control_setDimensions(page2, 300, 400)), "");
    view.application = app;
    view.pageGrid = grid;
    view.populator = docPages;
    view.pageCount = 3;
    view.continuousScrolling = 0;
    // The record points at a local view, so it is cleared before the test returns.
    record.documentView = &view;
    // A thumbnail of no width has nothing to grow by: it is left as it is.
    UE2Control *empty = nullptr;
    ASSERT_EQ(text(PageSelectorPopulator_getPage(p->populator, 2, &empty)), "");
    ASSERT_EQ(text(UE2Control_setDimensions(empty, 0, 80)), "");

    // Where the document view has its first page (its grid places it).
    ASSERT_EQ(text(DocumentView_getBoundsOfPage(&view, 1, &bounds[0], &bounds[1], &bounds[2], &bounds[3])), "");
    // The bounds are edges, not a size: left, top, right and bottom.
    ASSERT_EQ(bounds[2] - bounds[0], 300);
    UE2Animation *grow = nullptr;
    ASSERT_EQ(text(DocumentInfoView_Preview_createPagesAnimation(p, pages, 300, &grow)), "");
    ASSERT_NE(grow, nullptr);
    int32_t children = 0;
    EXPECT_EQ(text(UE2Panel_getControlCount(pages, &children)), "");
    // Creating the animation already moves the three thumbnails out of the strip into pages and
    // leaves the preview's populator with a count of 0.
    EXPECT_EQ(children, 3);
    EXPECT_EQ(p->populator->count, 0);
    ASSERT_EQ(text(UE2Animation_start(grow, nullptr, nullptr)), "");
    started = grow;
  });
  // A failed ASSERT inside the lambda leaves only the lambda, so the test checks again here before
  // going on.
  ASSERT_NE(started, nullptr);
  at(3000);
  run([&] {
    UE2Animation *grow = started;
    for (int i = 0; i < 3; i++) {
      UE2Control *c = nullptr;
      ASSERT_EQ(text(UE2Panel_getControlByIndex(pages, i, &c)), "");
      intptr_t data = -1;
      EXPECT_EQ(text(UE2Control_getData(c, &data)), "");
      int32_t alpha = -1, sx = 0;
      EXPECT_EQ(text(UE2Control_getProperty(c, 9, &alpha)), "");
      EXPECT_EQ(text(UE2Control_getProperty(c, 4, &sx)), "");
      if (data == 1) {
        EXPECT_EQ(alpha, 255);
        int32_t x = 0, y = 0;
        EXPECT_EQ(text(UE2Control_getProperty(c, 0, &x)), "");
        EXPECT_EQ(text(UE2Control_getProperty(c, 1, &y)), "");
        EXPECT_EQ(x, bounds[0]);
        EXPECT_EQ(y, bounds[1]);
        // The thumbnail is scaled, not resized. With 65536 as 1, going from 60 to 300 gives
        // 327680, five times the size.
        EXPECT_EQ(sx, 300 * 65536 / 60);
      } else if (data == 0) {
        // Page 0 is not current and has no place in page mode, so it fades out.
        EXPECT_EQ(alpha, 0);
      } else {
        EXPECT_EQ(alpha, 255) << "the empty thumbnail is left alone";
      }
      // Releases the handle obtained by index; the next round still finds its child at the
      // following index.
      UE2Control_destroy(c);
    }
    // The animation goes first, then the record's pointer to the view, then the populator and at
    // last the grid it was created on.
    UE2Animation_destroy(grow);
    record.documentView = nullptr;
    PageSelectorPopulator_destroy(docPages);
    UE2Grid_destroy(grid);
    EXPECT_EQ(text(DocumentInfoView_Preview_createPagesAnimation(p, nullptr, 300, &grow)),
              "DocumentInfoView_Preview_createPagesAnimation invalid params");
  });
}

} // namespace
