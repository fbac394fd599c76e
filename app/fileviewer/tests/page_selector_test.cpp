// The page selector carousel over a real window and math path: what it asks
// of the document control on show, pick, keys and dismissal (the flow mode
// put back, the page shown), showing twice, a failing show, and a resize
// that keeps the highlighted thumbnail without telling the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fileviewer/pages/page_selector.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"

using namespace ue2test;

namespace {

// The log shared by the recording functions below, in call order. SetUp clears it, and tests clear
// it again where they want to see the effect of one step alone.
std::vector<std::string> calls;
int failFlowMode = 0;
void said(const std::string &s) { calls.push_back(s); }

// Writes its line before it decides to fail, so a refused mode change shows in the log as well.
// With failFlowMode set both directions fail: the switch to page flow and the way back.
UE2Error *recFlowMode(UE2FileViewer *, int32_t mode) {
  said("flow " + std::to_string(mode));
  return failFlowMode ? UE2Error_createErrorNum(nullptr, UE2Error_CreateFailed) : nullptr;
}
UE2Error *recVisible(UE2FileViewer *, int32_t visible) {
  said("visible " + std::to_string(visible));
  return nullptr;
}
UE2Error *recPage(UE2FileViewer *, int32_t source, int32_t page) {
  said("page " + std::to_string(source) + " " + std::to_string(page));
  return nullptr;
}
UE2Error *recPan(UE2FileViewer *, int32_t position, int32_t kind) {
  said("pan " + std::to_string(position) + " " + std::to_string(kind));
  return nullptr;
}
const UE2PageSelector_DocumentFunctions Recorded = {recFlowMode, recVisible, recPage, recPan};

// Makes a bare panel per thumbnail. On failure the item is set to null and the error goes back, so
// the caller gets no half-made control.
UE2Error *itemCreate(PageSelectorPopulator *p, int, UE2Control **item) {
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(p->application, nullptr, 0, 0, 0, &panel);
  *item = (UE2Control *)panel;
  return e;
}
// Keeps the page number as the control's data; nothing is drawn, which is enough for a carousel
// whose order and highlight are what matter here.
UE2Error *itemLay(PageSelectorPopulator *, UE2Control *item, int32_t page, int) { return UE2Control_setData(item, page); }
UE2Error *itemSize(PageSelectorPopulator *, int32_t, int32_t *w, int32_t *h) { return *w = *h = 10, nullptr; }
const PageSelectorPopulator_ItemFunctions Items = {itemCreate, itemLay, itemSize};

int dismissed = 0;
void onDismissed(UE2PageSelector *, void *) { dismissed++; }

// Builds a real window, a plain panel in the document control's place and a selector of type 2 on
// them. The panel is cast to UE2FileViewer, which works because the selector reaches the document
// through the Recorded table and those functions ignore the handle.
class PageSelectorTest : public UE2RealTest {
protected:
  void SetUp() override {
    UE2RealTest::SetUp();
    calls.clear();
    failFlowMode = 0;
    dismissed = 0;
    run([&] {
      ASSERT_EQ(number(UE2Window_create(app, nullptr, 2, 0, 0, &window)), 0);
      ASSERT_EQ(number(UE2Window_setDimensions(window, 160, 120)), 0);
      ASSERT_EQ(number(UE2Window_show(window)), 0); // the carousel takes the focus
      ASSERT_EQ(number(UE2Panel_create(app, nullptr, 0, 0, 0, &document)), 0);
      ASSERT_EQ(number(UE2PageSelector_create(client, app, window, (UE2FileViewer *)document, 2, onDismissed, nullptr,
                                              &selector)),
                0);
      // Both tables must be in place before the first show, which calls the document and creates
      // the thumbnails.
      selector->document = &Recorded;
      selector->itemFunctions = &Items;
      ASSERT_EQ(number(UE2PageSelector_setPosition(selector, 0, 0)), 0);
      ASSERT_EQ(number(UE2PageSelector_setDimensions(selector, 160, 120)), 0);
      // Page 3 of 14, counted from 1. The highlight counts from 0, so a show of this state marks
      // thumbnail 2.
      ASSERT_EQ(number(UE2PageSelector_setPage(selector, 3, 14)), 0);
    });
  }
  void TearDown() override {
    run([&] {
      // The selector goes first because it was created over the document and the window. The queue
      // is then emptied, still inside run, before the base fixture takes the context down.
      UE2PageSelector_destroy(selector);
      UE2Panel_destroy(document);
      UE2Window_destroy(window);
      UE2Event_queueWaitEmpty(ctx);
    });
    UE2RealTest::TearDown();
  }
  int32_t highlight() {
    // Starts at -1, so a failed read cannot pass for thumbnail 0.
    int32_t h = -1;
    run([&] { EXPECT_EQ(number(UE2MathPath_getHighlight(selector->panel, &h)), 0); });
    return h;
  }
  UE2Window *window = nullptr;
  UE2Panel *document = nullptr;
  UE2PageSelector *selector = nullptr;
};

TEST_F(PageSelectorTest, OnlyCarouselKindsAreMade) {
  run([&] {
    for (int32_t type : {0, 1, 5, 6, 7}) {
      // A non-null start value shows that a refused create writes null to the out pointer and does
      // not just leave it alone.
      UE2PageSelector *s = (UE2PageSelector *)1;
      EXPECT_EQ(number(UE2PageSelector_create(client, app, window, (UE2FileViewer *)document, type, nullptr, nullptr,
                                              &s)),
                UE2Error_BadArgument)
          << type;
      EXPECT_EQ(s, nullptr);
    }
  });
}

TEST_F(PageSelectorTest, AShowSwitchesToPageFlowAndTheDismissalPutsTheModeBack) {
  run([&] { EXPECT_EQ(number(UE2PageSelector_show(selector, 2)), 0); });
  EXPECT_EQ(calls, (std::vector<std::string>{"flow 1", "visible 0"}));
  EXPECT_EQ(UE2PageSelector_isActive(selector), 1);
  ASSERT_NE(selector->panel, nullptr);
  ASSERT_NE(selector->populator, nullptr);
  EXPECT_EQ(selector->populator->count, 14);
  EXPECT_EQ(highlight(), 2) << "page 3 counts from 1";
  // The crossed arcs chose the thumbnail box: 13 x 120 = 1560 < 1600.
  EXPECT_EQ(selector->itemWidth, 156 * 25361 >> 16);
  EXPECT_EQ(selector->itemHeight, 156 * 42120 >> 16);
  // A second show builds nothing and keeps the mode to go back to.
  UE2MathPath *panel = selector->panel;
  run([&] { EXPECT_EQ(number(UE2PageSelector_show(selector, 3)), 0); });
  EXPECT_EQ(selector->panel, panel);
  // The second show was given mode 3, yet 2 is kept. Were it overwritten, the dismissal would
  // restore a mode the document was not in before the carousel opened.
  EXPECT_EQ(selector->flowMode, 2);
  calls.clear();
  run([&] { EXPECT_EQ(number(UE2PageSelector_hide(selector)), 0); });
  EXPECT_EQ(calls, (std::vector<std::string>{"flow 2", "visible 1"}));
  EXPECT_EQ(selector->panel, nullptr);
  EXPECT_EQ(selector->populator, nullptr);
  EXPECT_EQ(UE2PageSelector_isActive(selector), 0);
  EXPECT_EQ(dismissed, 1);

  // From the normal page mode no mode changes either way.
  calls.clear();
  run([&] { EXPECT_EQ(number(UE2PageSelector_show(selector, 1)), 0); });
  run([&] { EXPECT_EQ(number(UE2PageSelector_hide(selector)), 0); });
  EXPECT_EQ(calls, (std::vector<std::string>{"visible 0", "visible 1"}));
}

TEST_F(PageSelectorTest, AFailedShowPutsTheFlowModeBack) {
  failFlowMode = 1;
  run([&] { EXPECT_EQ(number(UE2PageSelector_show(selector, 2)), UE2Error_CreateFailed); });
  // The way back to mode 2 fails too, as failFlowMode is still set, but the document is made
  // visible again all the same. The error of the first step is the one returned.
  EXPECT_EQ(calls, (std::vector<std::string>{"flow 1", "flow 2", "visible 1"}));
  EXPECT_EQ(UE2PageSelector_isActive(selector), 0);
  EXPECT_EQ(selector->panel, nullptr);
  // The owner hears of a dismissal even though the show did not succeed, so its callback must cope
  // with a carousel that was not opened.
  EXPECT_EQ(dismissed, 1);
}

TEST_F(PageSelectorTest, PickingAThumbnailShowsItsPageAndDismisses) {
  run([&] { EXPECT_EQ(number(UE2PageSelector_show(selector, 2)), 0); });
  calls.clear();
  // Thumbnail 6 is page 7 for the document. The page is set and panned to while the carousel's
  // mode is still on; the old flow mode and visibility follow.
  run([&] { UE2PageSelector_showPageCarousel((uintptr_t)app, (uintptr_t)selector->panel, 0, 6, selector); });
  EXPECT_EQ(calls, (std::vector<std::string>{"page 65538 7", "pan 65539 65536", "flow 2", "visible 1"}));
  EXPECT_EQ(selector->currentPage, 6);
  EXPECT_EQ(selector->panel, nullptr);
  EXPECT_EQ(dismissed, 1);
  // The next show highlights the page picked.
  run([&] { EXPECT_EQ(number(UE2PageSelector_show(selector, 1)), 0); });
  EXPECT_EQ(highlight(), 6);
}

TEST_F(PageSelectorTest, KeysDismissOnPressOnly) {
  const struct {
    uintptr_t key, released;
    int dismisses;
  } keys[] = {{0xFFFF08, 1, 0}, {'a', 0, 0}, {0xFFFF08, 0, 1}, {32, 0, 1}, {0xFFFF05, 0, 1}, {0xFFFF0D, 0, 1}};
  for (const auto &k : keys) {
    dismissed = 0;
    run([&] {
      EXPECT_EQ(number(UE2PageSelector_show(selector, 1)), 0);
      UE2PageSelector_keyHandler((uintptr_t)app, 0, k.key, k.released, 0, selector);
    });
    EXPECT_EQ(dismissed, k.dismisses) << std::hex << k.key << " released " << k.released;
    EXPECT_EQ(UE2PageSelector_isActive(selector), 1 - k.dismisses);
    // Closes the carousel for the rows that left it open, so the next round starts with a fresh
    // show. A callback from this hide does not matter, as dismissed is reset at the top of the
    // loop.
    run([&] { UE2PageSelector_hide(selector); });
  }
}

TEST_F(PageSelectorTest, AResizeKeepsTheHighlightAndTellsNoOne) {
  run([&] { EXPECT_EQ(number(UE2PageSelector_show(selector, 2)), 0); });
  // Thumbnail 9 differs from the 2 that the current page gives, so a resize that merely started
  // from the page again would be noticed.
  run([&] { EXPECT_EQ(number(UE2MathPath_setHighlight(selector->panel, 9)), 0); });
  calls.clear();
  run([&] { EXPECT_EQ(number(UE2PageSelector_setDimensions(selector, 120, 160)), 0); });
  EXPECT_EQ(dismissed, 0);
  EXPECT_EQ(UE2PageSelector_isActive(selector), 1);
  EXPECT_EQ(highlight(), 9);
  // The size follows the new 120 x 160 area: 120 * 25361 >> 16 = 46, against 60 before.
  EXPECT_EQ(selector->itemWidth, 120 * 25361 >> 16);
  int32_t w = 0, h = 0;
  run([&] { EXPECT_EQ(number(UE2MathPath_getDimensions(selector->panel, &w, &h)), 0); });
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 160);
  // The document went back to its mode and came to page flow again.
  EXPECT_EQ(calls, (std::vector<std::string>{"flow 2", "visible 1", "flow 1", "visible 0"}));
}

} // namespace
