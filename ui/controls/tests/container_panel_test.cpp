// Containers and panels: child lists, published extents, clipping, child
// manager records, shown and hidden events, child properties, filters and
// the camera helpers.
#include "ui/controls/tests/controls_fixture.h"

#include <limits.h>

#include "libraries/display/creche_layer.h"
#include "libraries/display/manager_hybrid.h"

namespace {

class Containers : public ControlsTest {};

UIControl_Control *C(UIControl_Panel *p) { return (UIControl_Control *)p; }

bool same(BoundingBox a, BoundingBox b) {
  if (!BoundingBox_eq(&a, &b))
    printf("box %d,%d,%d,%d\n", a.x0, a.y0, a.x1, a.y1);
  return BoundingBox_eq(&a, &b);
}

TEST_F(Containers, PublishedExtentsWithAndWithoutClipping) {
  openScreen(200, 150);
  UIControl_Panel *top = rootPanel(0x101010, 200, 150);
  UIControl_Panel *outer = panel(0x202020, 10, 10, 100, 100);
  UIControl_Panel *inner = panel(0x303030, 10, 10, 40, 40);
  UIControl_Control *c = leaf(0xFF0000, 5, 5, 10, 10);
  ASSERT_EQ(UIControl_Container_add(C(top), C(outer)), 0);
  ASSERT_EQ(UIControl_Container_add(C(outer), C(inner)), 0);
  ASSERT_EQ(UIControl_Container_add(C(inner), c), 0);
  // Clipping is on by default: the child's move changes nothing above it.
  UIControl_Control_setPosition(c, 60, 5);
  EXPECT_TRUE(same(C(inner)->publishedExtent, BoundingBox{10, 10, 50, 50}));
  UIControl_Panel_Internal_setClipping(inner, 0);
  UIControl_Panel_Internal_setClipping(outer, 0);
  UIControl_Control_setPosition(c, 70, 5);
  EXPECT_TRUE(same(C(inner)->publishedExtent, BoundingBox{10, 10, 90, 50}));
  EXPECT_TRUE(same(C(outer)->publishedExtent, BoundingBox{10, 10, 110, 110}));
  UIControl_Control_setPosition(c, 150, 5); // beyond the outer panel too
  EXPECT_TRUE(same(C(inner)->publishedExtent, BoundingBox{10, 10, 170, 50}));
  EXPECT_TRUE(same(C(outer)->publishedExtent, BoundingBox{10, 10, 180, 110}));
  // Back inside: both shrink to their own boxes.
  UIControl_Control_setPosition(c, 5, 5);
  EXPECT_TRUE(same(C(inner)->publishedExtent, BoundingBox{10, 10, 50, 50}));
  EXPECT_TRUE(same(C(outer)->publishedExtent, BoundingBox{10, 10, 110, 110}));
  commit();
  EXPECT_EQ(at(25, 25), ControlsPixel(0xFF0000));
  for (UIControl_Control *x : {c, C(inner), C(outer), C(top)})
    release(x);
}

int changes = 0;
void countChange(UIControl_Control *, int) { changes++; }

TEST_F(Containers, BadIndexesAndRepeatsChangeNothing) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  UIControl_Control *a = leaf(~0u, 0, 0, 10, 10), *b = leaf(~0u, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
  ASSERT_EQ(UIControl_Container_add(C(p), b), 0);
  UIControl_Vtable saved = *C(p)->object.vtable;
  C(p)->object.vtable->container.onChange = countChange;
  changes = 0;
  EXPECT_EQ(UIControl_Container_removeByIndex(C(p), 2), 8);
  EXPECT_EQ(UIControl_Container_removeByIndex(C(p), -1), 8);
  EXPECT_EQ(UIControl_Container_replace(C(p), 0, b), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(UIControl_Container_insertByIndex(C(p), 3, a), 8);
  EXPECT_EQ(UIControl_Container_swapByIndex(C(p), 0, 5), 0);
  EXPECT_EQ(UIControl_Container_get(C(p), 2), nullptr);
  EXPECT_EQ(UIControl_Container_getCount(C(p)), 2);
  EXPECT_EQ(UIControl_Container_swapByIndex(C(p), 0, 1), 1);
  EXPECT_EQ(UIControl_Container_get(C(p), 0), b);
  *C(p)->object.vtable = saved;
  // Containers reach only containers.
  EXPECT_EQ(UIControl_Container_add(a, b), 8);
  EXPECT_EQ(UIControl_Container_getCount(a), 0);
  for (UIControl_Control *x : {a, b, C(p)})
    release(x);
}

TEST_F(Containers, AChildGivesWayToAnEmptyPlaceBesideOthers) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  UIControl_Control *a = leaf(~0u, 0, 0, 10, 10), *b = leaf(~0u, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
  ASSERT_EQ(UIControl_Container_add(C(p), nullptr), 0);
  ASSERT_EQ(UIControl_Container_add(C(p), b), 0);
  // Emptying a place while another place is empty already.
  EXPECT_EQ(UIControl_Container_replace(C(p), 2, nullptr), 1);
  EXPECT_EQ(UIControl_Container_get(C(p), 2), nullptr);
  EXPECT_EQ(b->object.parent, nullptr);
  EXPECT_EQ(UIControl_Container_replace(C(p), 0, nullptr), 1);
  EXPECT_EQ(UIControl_Container_getCount(C(p)), 3);
  // The child comes back into an empty place; it is refused twice.
  EXPECT_EQ(UIControl_Container_replace(C(p), 1, a), 1);
  EXPECT_EQ(UIControl_Container_replace(C(p), 2, a), 0);
  EXPECT_EQ(UIControl_Container_get(C(p), 1), a);
  EXPECT_EQ(a->object.parent, &C(p)->object);
  UIControl_Container_clear(C(p));
  for (UIControl_Control *x : {a, b, C(p)})
    release(x);
}

TEST_F(Containers, ChildCountsStopAt65535) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  UIControl_Control *a = leaf(~0u, 0, 0, 10, 10);
  for (int i = 0; i < 65535; i++)
    ASSERT_EQ(UIControl_Container_Internal_add(C(p), a), 0) << i;
  EXPECT_EQ(UIControl_Container_getCount(C(p)), 65535);
  EXPECT_EQ(UIControl_Container_Internal_add(C(p), a), 8);
  EXPECT_EQ(UIControl_Container_Internal_insertByIndex(C(p), 0, a), 8);
  EXPECT_EQ(UIControl_Container_getCount(C(p)), 65535);
  UIControl_Container_clear(C(p));
  release(a);
  release(C(p));
}

struct ManagerData {
  UIControl_ManagerDataDestroy destroy;
  int *destroyed;
};
void destroyManagerData(void *data) {
  ++*((ManagerData *)data)->destroyed;
}

TEST_F(Containers, LeavingChildrenTakeTheirManagerRecordsAlong) {
  openScreen();
  UIControl_Panel *home = panel(~0u, 0, 0, 100, 100), *away = panel(~0u, 0, 0, 100, 100);
  UIControl_Control *a = leaf(~0u, 0, 0, 10, 10), *b = leaf(~0u, 0, 0, 10, 10),
                    *d = leaf(~0u, 0, 0, 10, 10);
  int homeGone = 0, aGone = 0, bGone = 0, dGone = 0;
  ManagerData homeData{destroyManagerData, &homeGone}, aData{destroyManagerData, &aGone},
      bData{destroyManagerData, &bGone}, dData{destroyManagerData, &dGone};
  C(home)->layoutManagerData = &homeData; // owned by home's own parent
  for (UIControl_Control *x : {a, b, d})
    ASSERT_EQ(UIControl_Container_add(C(home), x), 0);
  a->layoutManagerData = &aData;
  b->layoutManagerData = &bData;
  d->layoutManagerData = &dData;
  EXPECT_EQ(UIControl_Container_remove(C(home), a), 1);
  EXPECT_EQ(aGone, 1);
  EXPECT_EQ(a->layoutManagerData, nullptr);
  ASSERT_EQ(UIControl_Container_add(C(away), a), 0);
  EXPECT_EQ(a->layoutManagerData, nullptr); // no record of the other manager
  EXPECT_EQ(UIControl_Container_swapByIndex(C(home), 0, 1), 1);
  EXPECT_EQ(bGone + dGone, 2);
  b->layoutManagerData = &bData;
  EXPECT_EQ(UIControl_Container_removeByIndex(C(home), 1), 0); // b
  EXPECT_EQ(bGone, 2);
  UIControl_Control *e = leaf(~0u, 0, 0, 10, 10);
  d->layoutManagerData = &dData;
  EXPECT_EQ(UIControl_Container_replace(C(home), 0, e), 1); // d leaves
  EXPECT_EQ(dGone, 2);
  EXPECT_EQ(homeGone, 0);
  EXPECT_EQ(C(home)->layoutManagerData, &homeData);
  C(home)->layoutManagerData = nullptr;
  for (UIControl_Control *x : {a, b, d, e, C(home), C(away)})
    release(x);
}

struct FocusWatch {
  UIControl_Control *panel;
  int stillChild = -1;
};
uint32_t watchFocusLost(void *user, UIControl_Control *c, const UIControl_Event *) {
  FocusWatch *w = (FocusWatch *)user;
  w->stillChild = UIControl_Container_indexOf(w->panel, c) >= 0;
  return 0;
}

TEST_F(Containers, AFocusedChildLosesTheFocusBeforeItLeaves) {
  openScreen();
  UIControl_Panel *top = rootPanel(0x101010, 100, 100);
  UIControl_Control *a = leaf(0xFF0000, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Container_add(C(top), a), 0);
  UIControlContext_setFocus(uc, a);
  ASSERT_TRUE(UIControl_Control_getFocus(a));
  FocusWatch w{C(top)};
  UIControl_EventTarget t = {&w, 1, UIControl_Event_FocusLost, 0, watchFocusLost};
  ASSERT_EQ(UIControl_Control_setEventTarget(a, &t, 1), 0);
  EXPECT_EQ(UIControl_Container_remove(C(top), a), 1);
  EXPECT_EQ(w.stillChild, 1);
  EXPECT_FALSE(UIControl_Control_getFocus(a));
  release(a);
  release(C(top));
}

TEST_F(Containers, TheChildClipBoxStaysInsideTheBorder) {
  openScreen();
  UIControl_Panel *p = panel(0x808080, 0, 0, 100, 50);
  auto clip = [&]() {
    UnidispLayerCreche *layer = (UnidispLayerCreche *)C(p)->client->object;
    return ((UnidispManagerHybrid *)layer->inner->object)->childClip;
  };
  UIControl_Shape_setBorderThickness(C(p)->shape, 10);
  UIControl_Control_Internal_updateDerived(C(p), 0x22);
  EXPECT_TRUE(same(clip(), BoundingBox{5, 5, 95, 45}));
  UIControl_Shape_setBorderThickness(C(p)->shape, 120);
  UIControl_Control_Internal_updateDerived(C(p), 0x22);
  EXPECT_TRUE(same(clip(), BoundingBox{60, 60, 60, 60}));
  UIControl_Panel_Internal_setClipping(p, 0);
  BoundingBox none = clip();
  EXPECT_TRUE(BoundingBox_isMax(&none));
  release(C(p));
}

int shownEvents = 0, hiddenEvents = 0;
uint32_t countShown(void *, UIControl_Control *, const UIControl_Event *e) {
  shownEvents += e->sub == UIControl_PanelEvent_Shown;
  hiddenEvents += e->sub == UIControl_PanelEvent_Hidden;
  return 0;
}

TEST_F(Containers, ARootPanelIsDisplayedOnlyWhileShown) {
  openScreen();
  UIControl_Panel *p = panel(0x808080, 0, 0, 50, 50);
  UIControl_Panel_setRoot(p);
  UIControl_EventTarget t = {nullptr, 5, 0, UIControl_PanelEvent_Shown | UIControl_PanelEvent_Hidden,
                             countShown};
  ASSERT_EQ(UIControl_Control_setEventTarget(C(p), &t, 1), 0);
  UIControl_Control_Internal_updateDerived(C(p), 0x10);
  EXPECT_FALSE(UIControl_Control_isDisplayed(C(p)));
  EXPECT_EQ(UIControl_Panel_show(p, 1), 0);
  EXPECT_TRUE(UIControl_Control_isDisplayed(C(p)));
  EXPECT_EQ(UIControl_Panel_show(p, 1), 0);
  EXPECT_EQ(shownEvents, 1);
  EXPECT_EQ(UIControl_Panel_show(p, 0), 0);
  EXPECT_EQ(hiddenEvents, 1);
  EXPECT_FALSE(UIControl_Control_isDisplayed(C(p)));
  release(C(p));
}

int filterRemoves = 0;
int filterAdd(UIControl_Control *, void *) { return 0; }
int filterRemove(UIControl_Control *, void *) { return ++filterRemoves, 0; }

TEST_F(Containers, PanelSettingsAndTheirLimits) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 100, 100);
  UIControl_Control *a = leaf(~0u, 10, 20, 30, 40);
  EXPECT_EQ(UIControl_Panel_setChildProperty(p, 54, 1), 8);
  EXPECT_EQ(UIControl_Panel_setChildProperty(p, -1, 1), 8);
  EXPECT_EQ(UIControl_Panel_setChildProperty(p, 9, 128), 0);
  EXPECT_EQ(p->childProperties[9], 128);
  UIControl_Panel_Internal_setClipping(p, 5);
  EXPECT_EQ(UIControl_Panel_Internal_getClipping(p), 1);
  int32_t x0, y0, x1, y1;
  UIControl_Panel_Internal_getCombinedChildExtent(p, &x0, &y0, &x1, &y1);
  EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}),
            (std::vector<int32_t>{INT_MAX, INT_MAX, INT_MIN, INT_MIN}));
  ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
  UIControl_Panel_Internal_getCombinedChildExtent(p, &x0, &y0, &x1, &y1);
  EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{10, 20, 40, 60}));
  EXPECT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
  EXPECT_EQ(UIControl_Panel_Internal_get3dMode(p), 1);
  EXPECT_EQ(UIControl_Panel_Internal_set3dMode(p, 0), 0);
  EXPECT_EQ(UIControl_Panel_Internal_get3dMode(p), 0);
  int32_t m[16];
  UIControl_Panel_Internal_get2dEquivCameraViewMatrix(p, 0x5A0000, 800, m);
  EXPECT_EQ(m[14], -400 * 0x10000);
  EXPECT_EQ(m[0], 0x10000);
  // Under 2 degrees the half angle is taken as 1 degree, not 0 (tan 0).
  UIControl_Panel_Internal_get2dEquivCameraViewMatrix(p, 0x20000, 800, m);
  const int32_t twoDegrees = m[14];
  EXPECT_LT(twoDegrees, -400 * 0x10000);
  for (int32_t fov : {0x10000, 0x8000, 0}) {
    UIControl_Panel_Internal_get2dEquivCameraViewMatrix(p, fov, 800, m);
    EXPECT_EQ(m[14], twoDegrees) << fov;
  }
  // Filters: a child that is not in the panel still has them removed.
  ASSERT_EQ(UIControl_Panel_addChildAnimateeFilter(p, &filterRemoves, filterAdd, filterRemove), 0);
  UIControl_Control *stranger = leaf(~0u, 0, 0, 5, 5);
  filterRemoves = 0;
  EXPECT_EQ(UIControl_Container_remove(C(p), stranger), 0);
  EXPECT_EQ(filterRemoves, 1);
  UIControl_Panel_removeChildAnimateeFilter(p, &filterRemoves);
  EXPECT_EQ(filterRemoves, 2); // removed from the one child
  for (UIControl_Control *x : {stranger, a, C(p)})
    release(x);
}

} // namespace
