// The drag panel over real controls: sheet tabs with the add tab and the
// delete button, reordering tabs and slides by dragging, the slide popup,
// hovering a clip over a page on the animation clock, the slide list's
// size and arrows. The document's side is a recording table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/popups/option_popup.h"
#include "app/blades/tests/blades_fixture.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/page_selector_populator.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/base/ue2_members.h"

using namespace bladestest;

namespace {

// Log of what the panel asked of its document, in order. The functions below write to it and
// change nothing else, so whatever moves on screen is the panel's own doing. SetUp empties it, and
// tests clear it between steps to compare just the latest requests.
std::vector<std::string> calls;
void record(const std::string &s) { calls.push_back(s); }

// Page and position count from 1, whereas the grid's children and currentIndex count from 0:
// moving child 1 to place 2 is logged as "move 2 to 3".
UE2Error *movePage(DragPanel *, int32_t page, int32_t position) {
  record("move " + std::to_string(page) + " to " + std::to_string(position));
  return nullptr;
}
UE2Error *goToPage(DragPanel *, int32_t page) {
  record("go " + std::to_string(page));
  return nullptr;
}
UE2Error *addPage(DragPanel *) {
  record("add");
  return nullptr;
}
UE2Error *duplicatePage(DragPanel *, int32_t page, int32_t position) {
  record("duplicate " + std::to_string(page) + " to " + std::to_string(position));
  return nullptr;
}
// Succeeds without a log entry, so the expected lists stay limited to page requests. The same goes
// for cancelAutoHide.
UE2Error *cancelSelection(DragPanel *) { return nullptr; }
// Unlike the other calls this one gets an index from 0, hence the + 1: index 3 is "Sheet4". The
// string is allocated with UE2Mem_malloc, including its terminating zero, and handed over to the
// caller.
UE2Error *pageTitle(DragPanel *, int32_t index, char **title) {
  std::string t = "Sheet" + std::to_string(index + 1);
  *title = (char *)UE2Mem_malloc(t.size() + 1);
  memcpy(*title, t.c_str(), t.size() + 1);
  return nullptr;
}
// Logs the question alone; no page goes away, so a test can tell asking from deleting.
void askDeleteSlide(DragPanel *, int32_t page) { record("ask delete slide " + std::to_string(page)); }
void askDeleteSheet(DragPanel *, int32_t page) { record("ask delete sheet " + std::to_string(page)); }
void cancelAutoHide(DragPanel *) {}

// Slide items: plain panels showing their page as control data.
UE2Error *itemCreate(PageSelectorPopulator *p, int, UE2Control **item) {
  UE2Panel *panel = nullptr;
  // If creation fails panel stays null, so the caller gets a null item along with the error.
  UE2Error *e = UE2Panel_create(p->application, nullptr, 0, 0, 0, &panel);
  *item = (UE2Control *)panel;
  return e;
}
UE2Error *itemLay(PageSelectorPopulator *, UE2Control *item, int32_t page, int) {
  return UE2Control_setData(item, page);
}
UE2Error *itemSize(PageSelectorPopulator *, int32_t, int32_t *w, int32_t *h) {
  *w = 600, *h = 800;
  return nullptr;
}
const PageSelectorPopulator_ItemFunctions Items = {itemCreate, itemLay, itemSize};

// Filled by position, so the entries must keep the member order of DragPanel_Document. Table and
// items are constants of the file and outlive the panels that use them.
const DragPanel_Document Document = {movePage,       goToPage,       addPage,        duplicatePage, cancelSelection,
                                     pageTitle,      askDeleteSlide, askDeleteSheet, cancelAutoHide, &Items};

const char *const Model = R"(#metadata {
 name: dragpanel;
}
panel.dragPanel.main.slides {
 width: 320;
 height: 600;
}
panel.dragPanel.main.portrait {
 width: 200;
}
panel.dragPanel.main.landscape {
 width: 320;
}
panel.dragPanel.tabs-active {
 width: 600;
 height: 40;
}
panel.dragPanel.tabs-inactive {
 height: 40;
}
panel.dragPanel.tabs-add {
 width: 40;
 height: 40;
}
panel.dragPanel.tabs-margins {
 x: 6;
 y: 4;
 width: 10;
}
button.dragPanel.tabs-delete {
 width: 20;
 height: 20;
}
image.dragPanel.slides {
 width: 320;
 height: 0;
}
panel.arrowBottom {
 height: 20;
}
panel.arrowTop {
 height: 20;
}
panel.optionspopupMargin {
 width: 0;
 height: 0;
}
)";

// Drives the panel through its event handlers instead of real pointer input. Time passes only when
// a test calls advance, so delays and fades stand still in between.
class DragPanelTest : public BladesTest {
protected:
  void SetUp() override {
    BladesTest::SetUp();
    calls.clear();
    write("app/dragpanel.model", Model);
    run([&] {
      ASSERT_EQ(number(UE2Application_loadModel(app, "file:///app/dragpanel.model")), 0);
      // The document control only reaches the slide items: a panel stands in.
      ASSERT_EQ(number(UE2Panel_create(app, nullptr, 0, 0, 0, &document)), 0);
    });
    viewer.blades.fileViewer = (UE2FileViewer *)document;
    viewer.blades.mainWindow = (UE2Control *)parent;
    viewer.blades.fileType = 10;
  }
  void TearDown() override {
    // The panel goes before the document control that stands in for its viewer, and the base
    // fixture last. A test that has already destroyed its panel must have set the pointer to null.
    run([&] {
      DragPanel_destroy(panel);
      UE2Panel_destroy(document);
    });
    BladesTest::TearDown();
  }
  // Creates the panel, attaches it to the parent and then sets the pages. For tabs, pages leaves
  // out the add tab: 3 gives 4 entries. The old pointer is overwritten, so a test that calls this
  // twice destroys the first panel itself.
  void make(int32_t mode, int32_t pages) {
    run([&] {
      ASSERT_EQ(text(DragPanel_createWith(app, mode, &Document, &panel)), "");
      ASSERT_EQ(text(DragPanel_addToPanel(parent, panel)), "");
      ASSERT_EQ(text(DragPanel_setNumberOfPages(panel, pages)), "");
    });
  }
  // The grid hands out a reference of its own, which the caller must release with
  // UE2Control_destroy.
  UE2Control *child(int32_t i) {
    UE2Control *c = nullptr;
    run([&] { UE2Error_destroy(UE2Grid_getControlByIndex(panel->grid, i, &c)); });
    return c;
  }
  // A drag of the child at index from over the children up to to, dropped.
  void drag(int32_t from, int32_t to) {
    // Fetched before the drag starts, because after the reordering the same index names another
    // child.
    UE2Control *c = child(from);
    run([&] {
      DragPanel_gridDragChild((uintptr_t)app, (uintptr_t)panel->grid, 1, (uintptr_t)c, from, panel);
      // Visits the indices after from up to and including to, in either direction: 1 to 3 reports
      // 2 and 3, and 2 to 1 reports 1. With from equal to to the loop does not run.
      for (int32_t j = from + (to > from ? 1 : -1); to > from ? j <= to : j >= to; j += to > from ? 1 : -1)
        DragPanel_gridDragOverChild((uintptr_t)app, (uintptr_t)panel->grid, 1, 0, j, (uintptr_t)c, panel);
      // No pointer moves here, so the flag is set by hand. It stays unset for a drop in place,
      // which the panel takes as holding the slide and answers with its popup.
      if (to != from) panel->moved = 1;
      DragPanel_gridDragChild((uintptr_t)app, (uintptr_t)panel->grid, 4, (uintptr_t)c, to, panel);
    });
    // Gives the drop's animation time to finish, so callers can check the settled state; the
    // reference to the child is released after that.
    advance(300);
    run([&] { UE2Control_destroy(c); });
  }
  // Tells whether the delete button sits on the given tab. A negative tab asks whether it is
  // attached anywhere, and the test for tab >= 0 keeps such a value from being used as an index.
  bool hasDeleteButton(int32_t tab) {
    UE2Control *parentOf = nullptr;
    run([&] { UE2Error_destroy(UE2Control_getParent((UE2Control *)panel->deleteButton, &parentOf)); });
    bool here = parentOf != nullptr && tab >= 0 && UE2Control_equals(parentOf, (UE2Control *)panel->tabs[tab].panel);
    bool any = parentOf != nullptr;
    run([&] { UE2Control_destroy(parentOf); });
    return tab < 0 ? any : here;
  }
  // Copies the label's text and frees the original; a missing text becomes an empty string. It is
  // meant for sheets, since the add tab has no label.
  std::string label(int32_t tab) {
    char *t = nullptr;
    run([&] { UE2Error_destroy(UE2Label_getText(panel->tabs[tab].label, &t)); });
    std::string s = t != nullptr ? t : "";
    UE2Mem_free(t);
    return s;
  }

  UE2Panel *document = nullptr;
  DragPanel *panel = nullptr;
};

TEST_F(DragPanelTest, SheetTabsEndWithTheAddTabAndCarryTheDeleteButtonOnTheCurrentOne) {
  make(DragPanel_Tabs, 3);
  ASSERT_EQ(panel->count, 4);
  EXPECT_TRUE(panel->tabs[3].isAddTab);
  EXPECT_EQ(panel->tabs[3].label, nullptr);
  EXPECT_EQ(label(0) + "," + label(1) + "," + label(2), "Sheet1,Sheet2,Sheet3");
  EXPECT_TRUE(hasDeleteButton(0));
  // Tapping the add tab never makes it current; another tab goes there.
  run([&] { DragPanel_gridSelect((uintptr_t)app, (uintptr_t)panel->grid, 0, 3, panel); });
  EXPECT_EQ(panel->currentIndex, 0);
  run([&] { DragPanel_gridSelect((uintptr_t)app, (uintptr_t)panel->grid, 0, 2, panel); });
  EXPECT_EQ(panel->currentIndex, 2);
  EXPECT_TRUE(hasDeleteButton(2));
  // The single entry also shows that the earlier tap on the add tab sent the document nowhere.
  EXPECT_EQ(calls, (std::vector<std::string>{"go 3"}));
  // Down to one sheet: two entries and no delete button; the current sheet
  // moves back to the first.
  run([&] { ASSERT_EQ(text(DragPanel_setNumberOfPages(panel, 1)), ""); });
  EXPECT_EQ(panel->count, 2);
  EXPECT_TRUE(panel->tabs[1].isAddTab);
  EXPECT_EQ(panel->currentIndex, 0);
  EXPECT_FALSE(hasDeleteButton(-1));
  // In viewer mode there is no add tab.
  run([&] { DragPanel_destroy(panel); });
  panel = nullptr;
  // Set before the panel is made anew, so that it is in force from creation on. Two pages then
  // give two entries instead of three.
  viewer.blades.viewerOnly = 1;
  make(DragPanel_Tabs, 2);
  EXPECT_EQ(panel->count, 2);
  EXPECT_FALSE(panel->tabs[1].isAddTab);
}

// Worksheets laid out as several pages: the tabs are the worksheets, named
// from and going to each one's first page; moves and deletes name the first
// pages, a move past the last tab the place after the last page.
TEST_F(DragPanelTest, TabsOfWorksheetsOfSeveralPagesNameTheirFirstPages) {
  const int32_t starts[] = {0, 3, 4}; // seven pages: 1-3, 4, 5-7
  run([&] {
    ASSERT_EQ(text(DragPanel_createWith(app, DragPanel_Tabs, &Document, &panel)), "");
    ASSERT_EQ(text(DragPanel_addToPanel(parent, panel)), "");
    // The first pages are set before the number of tabs, so that the titles come from them: the
    // second tab starts at index 3 and reads "Sheet4". The helper make has no room for this step.
    // 3 is the number of tabs and 7 that of document pages.
    ASSERT_EQ(text(DragPanel_setSheetPages(panel, starts, 3, 7)), "");
    ASSERT_EQ(text(DragPanel_setNumberOfPages(panel, 3)), "");
  });
  EXPECT_EQ(label(0) + "," + label(1) + "," + label(2), "Sheet1,Sheet4,Sheet5");
  // Tabs and pages both count from 1 here. Tab 2 starts at index 3, which is page 4; tab 4 lies
  // past the last one and gives 7 + 1 = 8.
  EXPECT_EQ(DragPanel_documentPage(panel, 2), 4);
  EXPECT_EQ(DragPanel_documentPage(panel, 4), 8);
  run([&] { DragPanel_gridSelect((uintptr_t)app, (uintptr_t)panel->grid, 0, 2, panel); });
  EXPECT_EQ(calls, (std::vector<std::string>{"go 5"}));
  calls.clear();
  drag(2, 1); // taken up on the tab it starts from
  // The dragged tab starts at page 5 and lands where the worksheet of page 4 was, so the move
  // names first pages and not tabs 3 and 2.
  EXPECT_EQ(calls, (std::vector<std::string>{"go 5", "move 5 to 4", "go 4"}));
  // Without the worksheets each page is a tab again.
  run([&] { ASSERT_EQ(text(DragPanel_setSheetPages(panel, nullptr, 0, 7)), ""); });
  EXPECT_EQ(DragPanel_documentPage(panel, 2), 2);
  // A null list is accepted with a count of 0, which removes the worksheets, but refused with a
  // count above that.
  run([&] { EXPECT_EQ(text(DragPanel_setSheetPages(panel, nullptr, 2, 7)), "DragPanel_setSheetPages invalid params"); });
}

TEST_F(DragPanelTest, CurrentPageIsCheckedAndMovesOnlyTheHighlight) {
  make(DragPanel_Tabs, 3);
  run([&] {
    // Pages count from 1, so 0 is out of range, and so is 5 with three sheets and the add tab.
    // Page 2 is accepted and becomes index 1.
    EXPECT_EQ(text(DragPanel_setCurrentPage(panel, 0)), "DragPanel_setCurrentPage invalid params");
    EXPECT_EQ(text(DragPanel_setCurrentPage(panel, 5)), "DragPanel_setCurrentPage invalid params");
    EXPECT_EQ(text(DragPanel_setCurrentPage(panel, 2)), "");
  });
  EXPECT_EQ(panel->currentIndex, 1);
  EXPECT_TRUE(calls.empty());
  // After the add tab appended a sheet the document goes to it.
  panel->addingNewPage = 1;
  // With the flag set the same call also sends the document to the page, and then clears the flag
  // so that later calls move just the highlight again.
  run([&] { EXPECT_EQ(text(DragPanel_setCurrentPage(panel, 3)), ""); });
  EXPECT_EQ(calls, (std::vector<std::string>{"go 3"}));
  EXPECT_FALSE(DragPanel_isAddingNewPage(panel));
}

TEST_F(DragPanelTest, DraggingATabReordersTheSheetsButNeverPastTheAddTab) {
  make(DragPanel_Tabs, 3);
  // Kept to show that the tab's own panel moves to its new index, rather than the tabs staying put
  // with new labels.
  UE2Panel *second = panel->tabs[1].panel;
  drag(1, 3); // the add tab is not a place to go
  // Taking up the tab makes it current first, then one move is sent for the whole drag, then the
  // document follows to the new place. Passing over index 3 leaves the target at index 2, page 3.
  EXPECT_EQ(calls, (std::vector<std::string>{"go 2", "move 2 to 3", "go 3"}));
  EXPECT_EQ(panel->tabs[2].panel, second);
  EXPECT_TRUE(panel->tabs[3].isAddTab);
  EXPECT_EQ(panel->currentIndex, 2);
  // Dragging the add tab is cancelled at once.
  calls.clear();
  UE2Control *add = child(3);
  run([&] { DragPanel_gridDragChild((uintptr_t)app, (uintptr_t)panel->grid, 1, (uintptr_t)add, 3, panel); });
  EXPECT_EQ(panel->draggedControl, nullptr);
  EXPECT_TRUE(calls.empty());
  run([&] { UE2Control_destroy(add); });
}

TEST_F(DragPanelTest, TheDeleteButtonHoldsTheTabStillAndAsksOnlyWhenReleasedOnIt) {
  make(DragPanel_Tabs, 3);
  // Far outside the button, so the release below does not count as a tap on it and no question is
  // asked.
  ControlEvent_Pointer away = {{-5000, -5000, 0, 0, 0, 0, 0}};
  int32_t support = -1;
  run([&] {
    DragPanel_deleteButtonMouse((uintptr_t)app, (uintptr_t)panel->deleteButton, 4, (uintptr_t)&away, panel);
    UE2Error_destroy(UE2Control_getDragSupport((UE2Control *)panel->tabs[0].panel, &support));
  });
  // While the button is held its tab cannot be dragged; the release brings back the value 5.
  EXPECT_EQ(support, 0);
  run([&] {
    DragPanel_deleteButtonMouse((uintptr_t)app, (uintptr_t)panel->deleteButton, 8, (uintptr_t)&away, panel);
    UE2Error_destroy(UE2Control_getDragSupport((UE2Control *)panel->tabs[0].panel, &support));
  });
  EXPECT_EQ(support, 5);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DragPanelTest, HoveringAClipOverASheetForThreeHundredMillisecondsSwitchesToIt) {
  make(DragPanel_Tabs, 3);
  auto over = [&](int32_t tab, uintptr_t kind) {
    run([&] { DragPanel_tabDragOver((uintptr_t)app, (uintptr_t)panel->tabs[tab].panel, kind, 0, panel); });
  };
  // Leaving within 300 ms does nothing.
  over(2, 1);
  advance(280);
  // 280 + 100 ms is past the limit counted from the entry, so an empty log means that leaving
  // cancelled the wait and not that time was short.
  over(2, 2);
  advance(100);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(panel->delay, nullptr);
  // Staying switches, at 300 ms and not before.
  over(1, 1);
  advance(280);
  EXPECT_TRUE(calls.empty());
  // Reaches 320 ms in total. The switch is thus pinned between 280 and 320 ms, and the finished
  // delay is gone afterwards.
  advance(40);
  EXPECT_EQ(calls, (std::vector<std::string>{"go 2"}));
  EXPECT_EQ(panel->currentIndex, 1);
  EXPECT_EQ(panel->delay, nullptr);
}

TEST_F(DragPanelTest, SlideCellsFollowTheWidthAndTheListBoundsTheHeight) {
  make(DragPanel_Slides, 10);
  // A slides picture without tiles (height 0) lays out without dividing by 0.
  EXPECT_EQ(panel->tileHeight, 0);
  EXPECT_EQ(panel->cellHeight, 240);
  // Ten cells of 240 make 2400. That is also the upper bound for the grid, so the request for 5000
  // below is cut to it.
  EXPECT_EQ(panel->slidesHeight, 2400);
  int32_t w = 0, h = 0;
  run([&] {
    ASSERT_EQ(text(DragPanel_setDimensions(panel, 320, 5000)), "");
    UE2Error_destroy(UE2Grid_getDimensions(panel->grid, &w, &h));
  });
  EXPECT_EQ(h, 2400);
  // The same width: nothing to do.
  run([&] { ASSERT_EQ(text(DragPanel_updateWidthForOrientation(panel, panel->width, 10)), ""); });
  int32_t out = 0;
  // 100 by 900 is taller than wide, so the result is the model's portrait width of 200 and not the
  // 320 of landscape.
  run([&] { ASSERT_EQ(text(DragPanel_getWidthForOrientation(panel, 100, 900, &out)), ""); });
  EXPECT_EQ(out, 200);
}

// The range runs from first up to but not including end. Slides 2 to 4 of 10 leave some on both
// sides, so both arrows show; an end of 10 leaves none below.
TEST_F(DragPanelTest, SlideArrowsShowWhileMoreSlidesLieBeyond) {
  make(DragPanel_Slides, 10);
  const struct {
    int32_t first, end, up, down;
  } cases[] = {{0, 3, 0, 255}, {2, 5, 255, 255}, {7, 10, 255, 0}, {0, 10, 0, 0}};
  for (const auto &c : cases) {
    run([&] { ASSERT_EQ(text(DragPanel_visibleRange(app, panel->populator, c.first, c.end, 10, panel)), ""); });
    // The alphas are the fades' targets and are right at once, before the clock moves. The 300 ms
    // after them let the fades end, so the next case starts from rest.
    EXPECT_EQ(panel->upAlpha, c.up) << c.first;
    EXPECT_EQ(panel->downAlpha, c.down) << c.first;
    advance(300);
    EXPECT_EQ(panel->upFade, nullptr);
  }
}

TEST_F(DragPanelTest, DraggingSlideTwoToFiveMovesThePageAndKeepsItSelected) {
  make(DragPanel_Slides, 6);
  drag(1, 4);
  // Index 1 to 4 is page 2 to 5. The slide is selected when taken up and again at its new place,
  // which leaves currentIndex at 4.
  EXPECT_EQ(calls, (std::vector<std::string>{"go 2", "move 2 to 5", "go 5"}));
  EXPECT_EQ(panel->currentIndex, 4);
  EXPECT_EQ(panel->draggedControl, nullptr);
  EXPECT_EQ(panel->morph, nullptr);
}

// A drop on the starting index opens the popup. Duplicate is offered in both cases, delete just
// while another slide would remain.
TEST_F(DragPanelTest, HoldingASlideInPlaceOffersDeleteAndDuplicate) {
  const struct {
    int32_t slides;
    bool deleteOffered;
  } cases[] = {{3, true}, {1, false}};
  for (const auto &c : cases) {
    make(DragPanel_Slides, c.slides);
    calls.clear();
    drag(0, 0);
    ASSERT_NE(panel->popup, nullptr) << c.slides;
    EXPECT_EQ(OptionPopup_doesContainOption(panel->popup, DragPanel_DeleteOption) != 0, c.deleteOffered);
    EXPECT_NE(OptionPopup_doesContainOption(panel->popup, DragPanel_DuplicateOption), 0);
    run([&] { DragPanel_popupSelect(panel->popup, DragPanel_DuplicateOption, panel); });
    // The popup needs time to close; after that the request has been logged and the panel no
    // longer holds the popup. The copy's place is right behind its source, 1 to 2.
    advance(400);
    EXPECT_EQ(calls, (std::vector<std::string>{"go 1", "duplicate 1 to 2"}));
    EXPECT_EQ(panel->popup, nullptr);
    run([&] { DragPanel_destroy(panel); });
    // Cleared so that the next make starts fresh and TearDown does not destroy the last panel a
    // second time.
    panel = nullptr;
  }
}

} // namespace
