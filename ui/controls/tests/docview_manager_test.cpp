// The file viewer's document-view item manager and the rulers of a view:
// the grid's cells, minimum page sizes, named pan positions, the active
// area and the rulers' modes, origin and margins.
#include "libraries/display/client.h"
#include "libraries/docview/docview_item.h"
#include "libraries/edr/edr.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/panels/grid.h"
#include "ui/controls/tests/fileviewer_fixture.h"

class DocViewManagerTest : public FileViewerTest {
protected:
  void TearDown() override {
    if (item != nullptr) {
      // A hand-made view: unlinked and taken down here.
      fv->manager->items = nullptr;
      UIControl_DocView_Rulers_destroy(item->rulers);
      if (item->page != nullptr) {
        UIControl_Container_remove(C(), (UIControl_Control *)item->page);
        UIControl_Object_destroy(&((UIControl_Control *)item->page)->object);
      }
      Pal_Mem_free(item);
      item = nullptr;
    }
    FileViewerTest::TearDown();
  }
  // The grid: the file viewer's first container child, with n cells.
  UIControl_Control *makeGrid(int n, int w = 600, int h = 400) {
    UIControl_Panel_Grid *g = nullptr;
    EXPECT_EQ(UIControl_Panel_Grid_create(uc, &g), 0);
    UIControl_Control *grid = (UIControl_Control *)g;
    EXPECT_EQ(UIControl_Control_init(grid, uc), 0);
    UIControl_Control_setDimensions(grid, w, h);
    EXPECT_EQ(UIControl_Container_add(C(), grid), 0);
    for (int i = 0; i < n; i++) {
      UIControl_Panel *cell = panel(~0u, 0, 0, 100, 100);
      EXPECT_EQ(UIControl_Container_add(grid, (UIControl_Control *)cell), 0);
    }
    return grid;
  }
  // A view with a page control (showing no document) at (px, py), pw × ph.
  void makeItem(int px, int py, int pw, int ph) {
    item = (UIControl_DocViewItem *)Pal_Mem_calloc(1, sizeof *item);
    item->manager = fv->manager;
    item->context = uc;
    ASSERT_EQ(UIControl_DocView_Rulers_create(C(), &item->rulers), 0);
    ASSERT_EQ(UIControl_Page_create(uc, &item->page), 0);
    ASSERT_EQ(UIControl_Control_init((UIControl_Control *)item->page, uc), 0);
    ASSERT_EQ(UIControl_Container_add(C(), (UIControl_Control *)item->page), 0);
    UIControl_Control *p = (UIControl_Control *)item->page;
    p->x = px, p->y = py, p->width = pw, p->height = ph;
    fv->manager->items = item;
    // The manager starts from the control's size at its creation.
    UIControl_DocViewItemManager_setFocusableRectangle(fv->manager, 0, 0, 600, 400);
  }
  UIControl_DocViewItem *item = nullptr;
};

TEST_F(DocViewManagerTest, TheRecordsSlotsAreFilledInOrder) {
  DocViewItemManager *r = &fv->manager->record;
  EXPECT_EQ(r->object, fv->manager);
  void (*const *slots)(void) = (void (*const *)(void)) & r->destroy;
  for (int i = 0; i < 8; i++) EXPECT_NE(slots[i], nullptr) << i;
  DocViewItemManager_destroy(nullptr); // accepted
}

TEST_F(DocViewManagerTest, MinimumPageSizes) {
  int w = 0, h = 0;
  DocViewItemManager *r = &fv->manager->record;
  DocViewItemManager_getMinPageSize(r, 1, &w, &h);
  EXPECT_EQ(w, 600); // no grid: the control's size
  EXPECT_EQ(h, 400);
  UIControl_Control *grid = makeGrid(5, 530, 300);
  UIControl_Panel_Grid_setCellSeparation(grid, 10, 10);
  DocViewItemManager_getMinPageSize(r, 0, &w, &h);
  EXPECT_EQ(w, 530);
  DocViewItemManager_getMinPageSize(r, 1, &w, &h);
  EXPECT_EQ(w, (530 - 2 * 10) / 3);
  EXPECT_EQ(h, 300);
  while (UIControl_Container_getCount(grid) > 1) {
    UIControl_Control *cell = UIControl_Container_get(grid, 0);
    UIControl_Container_remove(grid, cell);
    UIControl_Object_destroy(&cell->object);
  }
  DocViewItemManager_getMinPageSize(r, 1, &w, &h);
  EXPECT_EQ(w, 530);
}

TEST_F(DocViewManagerTest, ClipContentBoxOfAGridWithoutCells) {
  BoundingBox b = {1, 2, 3, 4};
  DocViewItemManager_getClipContentBox(&fv->manager->record, &b);
  EXPECT_EQ(b.x0, BoundingBox_getMinInvalid()->x0); // no grid: empty
  makeGrid(0);
  DocViewItemManager_getClipContentBox(&fv->manager->record, &b);
  EXPECT_EQ(b.x0, -0x40000000);
  EXPECT_EQ(b.y1, 0x3FFFFFFF);
}

// The box is in display space, which grows downwards: content scrolled
// further down and right moves the whole box down and right by as much,
// the way the page is drawn. The library clamps pans against it; a box
// that moved the other way sent the view further off with every clamp.
TEST_F(DocViewManagerTest, ClipContentBoxFollowsTheScrollInDisplaySpace) {
  UIControl_Control *grid = makeGrid(3, 600, 400);
  UIControl_Panel_Grid_setType(grid, 3); // freely scrolled, as the file viewer's page grid
  UIControl_Panel_Grid_setColumnCount(grid, 1);
  BoundingBox a = {}, b = {};
  ASSERT_EQ(UIControl_Panel_Grid_setScrollDetails(grid, 0, 0), 0);
  ASSERT_EQ(UIControl_Panel_update((UIControl_Panel *)grid), 0);
  DocViewItemManager_getClipContentBox(&fv->manager->record, &a);
  ASSERT_EQ(UIControl_Panel_Grid_setScrollDetails(grid, -30, -50), 0);
  ASSERT_EQ(UIControl_Panel_update((UIControl_Panel *)grid), 0);
  DocViewItemManager_getClipContentBox(&fv->manager->record, &b);
  EXPECT_EQ(b.x0 - a.x0, 30);
  EXPECT_EQ(b.x1 - a.x1, 30);
  EXPECT_EQ(b.y0 - a.y0, 50);
  EXPECT_EQ(b.y1 - a.y1, 50);
  EXPECT_LE(b.y0, b.y1);
  EXPECT_EQ(a.y0, 0); // unscrolled, the content starts at the grid's top
  EXPECT_EQ(a.x0, 0);
}

struct PanCase {
  int code;
  int32_t dx, dy;
};

// A page of 800 × 1000 at (0, 0) in a 600 × 400 view: wider and taller
// than the view, so every code pans.
TEST_F(DocViewManagerTest, NamedPositionsOfThePage) {
  makeGrid(1);
  makeItem(0, 0, 800, 1000);
  const PanCase cases[] = {
      {0x10003, 0, 0},       {0x10004, -200, 0},   {0x10005, 0, -600}, {0x10006, -200, -600},
      {0x10008, 0, -600},    {0x10009, -200, 0},   {0x1000A, 0, 0},    {0x1000B, 0, 0},
      {0x10007, 300 - 400 - 0, 200 - 500 - 0},    {0x1000D, 0, 0},    {0x10013, 0, 0},
  };
  for (const PanCase &c : cases) {
    int32_t dx = 7, dy = 7;
    UIControl_DocViewItemManager_calcPixelsToPosition(fv->manager, c.code, &dx, &dy);
    EXPECT_EQ(dx, c.dx) << std::hex << c.code;
    EXPECT_EQ(dy, c.dy) << std::hex << c.code;
  }
  // A page that fits across: the left and right codes do not pan and the
  // top-left corner pans only vertically.
  ((UIControl_Control *)item->page)->width = 300;
  ((UIControl_Control *)item->page)->y = 40;
  int32_t dx = 7, dy = 7;
  UIControl_DocViewItemManager_calcPixelsToPosition(fv->manager, 0x1000B, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  UIControl_DocViewItemManager_calcPixelsToPosition(fv->manager, 0x10003, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, -40);
}

TEST_F(DocViewManagerTest, ViewPanOffsetOfDistantCellsIsZero) {
  makeGrid(8);
  makeItem(0, 0, 100, 100);
  Point p = DocViewItem_getViewPanOffset(&item->record, 0, 7);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

TEST_F(DocViewManagerTest, RulersShowHideAndShrinkTheActiveArea) {
  makeItem(0, 0, 600, 400);
  UIControl_DocView_Rulers *r = item->rulers;
  int32_t area[4];
  ASSERT_EQ(UIControl_FvSimple_getActiveArea(fv, area), 0);
  EXPECT_EQ(area[0], 0);
  EXPECT_EQ(area[1], 0);
  EXPECT_FALSE(UIControl_Control_getVisible((UIControl_Control *)r->horizontal));
  struct Limits {
    int32_t got[4] = {-1, -1, -1, -1};
    static void fn(void *user, const int32_t l[4]) {
      for (int i = 0; i < 4; i++) ((Limits *)user)->got[i] = l[i];
    }
  } limits;
  UIControl_DocView_Rulers_setPageLimitsCallback(r, Limits::fn, &limits);
  const int32_t pan[4] = {0, 0, 300, 500};
  UIControl_DocView_Rulers_adjustPanLimits(r, pan);
  EXPECT_EQ(limits.got[0], 0);
  UIControl_DocView_Rulers_onModeChange(r, 1, 2);
  UIControl_DocView_Rulers_onModeChange(r, 0, 2);
  EXPECT_TRUE(UIControl_Control_getVisible((UIControl_Control *)r->horizontal));
  EXPECT_TRUE(UIControl_Control_getVisible((UIControl_Control *)r->corner));
  EXPECT_EQ(limits.got[0], 20);
  EXPECT_EQ(limits.got[1], 20);
  EXPECT_EQ(limits.got[2], 300);
  ASSERT_EQ(UIControl_FvSimple_getActiveArea(fv, area), 0);
  EXPECT_EQ(area[0], 20);
  EXPECT_EQ(area[1], 20);
  EXPECT_EQ(area[2], 600);
  EXPECT_EQ(area[3], 400);
  // Mode 3 changes nothing; mode 1 hides.
  UIControl_DocView_Rulers_onModeChange(r, 1, 3);
  EXPECT_TRUE(UIControl_Control_getVisible((UIControl_Control *)r->horizontal));
  UIControl_DocView_Rulers_onModeChange(r, 1, 1);
  EXPECT_FALSE(UIControl_Control_getVisible((UIControl_Control *)r->horizontal));
  EXPECT_TRUE(UIControl_Control_getVisible((UIControl_Control *)r->corner));
  EXPECT_EQ(limits.got[1], 0);
  // Rotation 4 changes nothing and answers the horizontal thickness.
  int32_t e[4] = {1, 2, 3, 4};
  EXPECT_EQ(UIControl_DocView_Rulers_adjustMargins(r, 4, &e[0], &e[1], &e[2], &e[3]), 0);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[3], 4);
}

TEST_F(DocViewManagerTest, RulersFollowTheReservedOrigin) {
  makeItem(0, 0, 600, 400);
  UIControl_DocView_Rulers *r = item->rulers;
  int32_t x = 0, y = 0;
  UIControl_Control_getPosition((UIControl_Control *)r->horizontal, &x, &y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(((UIControl_Control *)r->horizontal)->height, 20);
  EXPECT_EQ(((UIControl_Control *)r->corner)->width, 21);
  // A strip reserved along the top moves the rulers below it.
  UIControl_FvSimple_setReservedRectangle(fv, 0, 0, 600, 50);
  UIControl_Control_getPosition((UIControl_Control *)r->horizontal, &x, &y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 50);
  UIControl_Control_getPosition((UIControl_Control *)r->vertical, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 70);
  UIControl_Control_getPosition((UIControl_Control *)r->corner, &x, &y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 49);
  EXPECT_EQ(r->originY, 70);
}

TEST_F(DocViewManagerTest, EasingProfiles) {
  EXPECT_EQ(UIControl_DocViewItem_easingProfile(0x10001), 0);
  EXPECT_EQ(UIControl_DocViewItem_easingProfile(0x10002), 4);
  EXPECT_EQ(UIControl_DocViewItem_easingProfile(0x1000D), 48);
  EXPECT_EQ(UIControl_DocViewItem_easingProfile(0x1000E), 0);
}

// Where a control stands is where its display client is placed in the file
// viewer: a page (its own size, not its drawing's) and a shown ruler, and
// both follow a move.
TEST_F(DocViewManagerTest, PagesAndRulersArePlacedWhereTheyStandAndFollowAMove) {
  makeItem(0, 0, 0, 0);
  UIControl_Control *page = (UIControl_Control *)item->page;
  UIControl_Control_setVisible(page, 1);
  ASSERT_EQ(UIControl_Control_setDimensions(page, 300, 200), 0);
  ASSERT_EQ(UIControl_Control_setPosition(page, 40, 30), 0);
  UIControl_DocView_Rulers_onModeChange(item->rulers, 1, 2);
  UIControl_DocView_Rulers_onModeChange(item->rulers, 0, 2);
  UIControl_Control *h = (UIControl_Control *)item->rulers->horizontal;
  struct Case {
    UIControl_Control *control;
    int32_t dx, dy;
  } cases[] = {{page, 0, 0}, {page, -10, 500}, {h, 0, 0}, {h, 0, 50}};
  for (const Case &c : cases) {
    int32_t x = 0, y = 0;
    UIControl_Control_getPosition(c.control, &x, &y);
    ASSERT_EQ(UIControl_Control_setPosition(c.control, x + c.dx, y + c.dy), 0);
    x += c.dx, y += c.dy;
    Point origin = {0, 0};
    BoundingBox area = {0, 0, 0, 0};
    ASSERT_TRUE(UnidispClient_getFullExtent(c.control->client, &origin, &area))
        << c.control->object.vtable->getType(&c.control->object);
    EXPECT_EQ(area.x0, x);
    EXPECT_EQ(area.y0, y);
    EXPECT_EQ(area.x1, x + c.control->width);
    EXPECT_EQ(area.y1, y + c.control->height);
  }
}

// A view that moved its display client itself (as a cached pan does) has
// the page control follow: the control takes the client's extent and the
// rulers the page's new position.
TEST_F(DocViewManagerTest, UpdateExtentFromClientMovesThePageToItsClient) {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
  Edr_Obj_releaseHandle(doc, root);
  DocViewItem *slot = nullptr;
  ASSERT_EQ(DocViewItemManager_createItem(&fv->manager->record, doc, 0, 0, &slot), 0);
  ASSERT_NE(slot, nullptr);
  UIControl_DocViewItem *made = (UIControl_DocViewItem *)slot->object;
  UIControl_Control *page = (UIControl_Control *)made->page;
  UIControl_Control_setVisible(page, 1);
  ASSERT_EQ(UIControl_Control_setDimensions(page, 300, 200), 0);
  ASSERT_EQ(UIControl_Control_setPosition(page, 40, 30), 0);
  UnidispClient *k = DocViewItem_getUnidispClient(slot);
  ASSERT_NE(k, nullptr);
  UnidispClient *manager = UnidispChangeMan_getManager(k);
  ASSERT_NE(manager, nullptr);
  BoundingBox to = {-60, 25, 290, 445};
  Point origin = {to.x0, to.y0};
  UnidispManager_moveClient(manager, k, &origin, &to);
  BoundingBox placed = {0, 0, 0, 0};
  ASSERT_TRUE(UnidispClient_getExtent(k, &placed));
  ASSERT_EQ(placed.x0, -60); // the client moved, the control not yet
  ASSERT_EQ(page->x, 40);

  DocViewItem_updateExtentFromClient(slot);
  EXPECT_EQ(page->x, -60);
  EXPECT_EQ(page->y, 25);
  EXPECT_EQ(page->width, 350);
  EXPECT_EQ(page->height, 420);
  EXPECT_EQ(made->rulers->offsetX, -60);
  EXPECT_EQ(made->rulers->offsetY, 25);
  DocViewItemManager_destroyItem(&fv->manager->record, slot);
  Edr_destroy(doc);
}

// An animated pan finished before its time (something is to be measured
// where it goes, a match brought into view say): the page stands at the
// pan's end at once, its client with it, and no pan runs any more; with
// none running, finishing does nothing.
TEST_F(DocViewManagerTest, AFinishedPanLeavesThePageAtItsEnd) {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
  Edr_Obj_releaseHandle(doc, root);
  DocViewItem *slot = nullptr;
  ASSERT_EQ(DocViewItemManager_createItem(&fv->manager->record, doc, 0, 0, &slot), 0);
  ASSERT_NE(slot, nullptr);
  UIControl_DocViewItem *made = (UIControl_DocViewItem *)slot->object;
  UIControl_Control *page = (UIControl_Control *)made->page;
  UIControl_Control_setVisible(page, 1);
  ASSERT_EQ(UIControl_Control_setDimensions(page, 300, 200), 0);
  ASSERT_EQ(UIControl_Control_setPosition(page, 40, 30), 0);
  DocViewItem_animatePan(slot, 100, -700, 1000, 9);
  ASSERT_NE(made->panAnimation, nullptr);
  DocViewItem_finishPan(slot);
  EXPECT_EQ(made->panAnimation, nullptr);
  EXPECT_EQ(page->x, 140);
  EXPECT_EQ(page->y, -670);
  BoundingBox placed = {0, 0, 0, 0};
  ASSERT_TRUE(UnidispClient_getExtent(DocViewItem_getUnidispClient(slot), &placed));
  EXPECT_EQ(placed.x0, 140);
  EXPECT_EQ(placed.y0, -670);
  DocViewItem_finishPan(slot);
  EXPECT_EQ(page->x, 140);
  EXPECT_EQ(page->y, -670);
  DocViewItemManager_destroyItem(&fv->manager->record, slot);
  Edr_destroy(doc);
}
