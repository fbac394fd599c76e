// Panel focus: focus modes, navigation by child order, focus index and
// geometry, accelerator keys and the focus moving on when a child leaves.
#include "ui/controls/tests/controls_fixture.h"

#include "ui/model/ui_event_kelda.h"

namespace {

// Drives the focus of a root panel and reads back which leaf holds it. row() fills top and kids,
// key() sends a key code to the panel and gives back whether it was taken, and focused() turns
// top->focusedChild into an index into kids. A test opens the screen before it makes controls, and
// each leaf it makes must end up in kids or be released by the test, because TearDown releases
// what kids and top hold before the base fixture goes down.
class PanelFocus : public ControlsTest {
protected:
  // A shown root panel holding n leaves 10 × 10 in a row.
  void row(int n, uint32_t mode) {
    top = rootPanel(0x101010, 160, 120);
    // The mode is set while the panel is still empty, so the adds below already run under it. With
    // n = 0 a test can prepare its own leaves first.
    ASSERT_EQ(UIControl_Panel_setFocusMode(top, mode), 0);
    for (int i = 0; i < n; i++) {
      kids.push_back(leaf(0x808080, 12 * i, 0, 10, 10));
      ASSERT_EQ(UIControl_Container_add(P(), kids.back()), 0);
    }
  }
  UIControl_Control *P() { return (UIControl_Control *)top; }
  // Compares pointers, so -1 stands both for no focused child and for one that is not in kids.
  int focused() {
    for (size_t i = 0; i < kids.size(); i++)
      if (top->focusedChild == kids[i])
        return (int)i;
    return -1;
  }
  int key(int32_t code) {
    UIControl_UIEvent e = {UIControl_UIEvent_Key, 0, {code, 0, 0, 0}};
    return UIControl_Control_processUIEvent(P(), &e, 2);
  }
  void TearDown() override {
    for (UIControl_Control *c : kids)
      release(c);
    if (top)
      release(top);
    ControlsTest::TearDown();
  }
  UIControl_Panel *top = nullptr;
  std::vector<UIControl_Control *> kids;
};

TEST_F(PanelFocus, FocusModesTakeFourRules) {
  openScreen();
  row(0, 0);
  // At most one of the bits 2, 4 and 8 may be set: 6 = 2 | 4, 0xA = 2 | 8 and 0xE = 2 | 4 | 8 are
  // refused with 8, while 0x14 = 0x10 | 4 passes.
  const struct {
    uint32_t mode;
    int result;
  } cases[] = {{0x14, 0}, {0, 0}, {2, 0}, {8, 0}, {6, 8}, {0xA, 8}, {0xE, 8}};
  for (const auto &k : cases) {
    EXPECT_EQ(UIControl_Panel_setFocusMode(top, k.mode), k.result) << k.mode;
    if (!k.result)
      EXPECT_EQ(UIControl_Panel_getFocusMode(top), k.mode);
  }
  EXPECT_EQ(UIControl_Panel_setFocusMode(nullptr, 2), 8);
}

TEST_F(PanelFocus, SequenceSkipsUnfocusableChildrenWithoutWrapping) {
  openScreen();
  row(0, 2);
  for (int i = 0; i < 3; i++)
    kids.push_back(leaf(0x808080, 12 * i, 0, 10, 10));
  // Cleared before the adds below, so the panel meets this child as an unfocusable one from the
  // start.
  kids[1]->flags &= ~(uint32_t)UIControl_Flag_Focusable; // L
  for (UIControl_Control *c : kids)
    ASSERT_EQ(UIControl_Container_add(P(), c), 0);
  UIControlContext_setFocus(uc, kids[0]);
  EXPECT_EQ(focused(), 0);
  EXPECT_EQ(key(UIKey_CtlDown), 1);
  EXPECT_EQ(focused(), 2);
  EXPECT_TRUE(UIControl_Control_getFocus(kids[2]));
  EXPECT_FALSE(UIControl_Control_getFocus(kids[0]));
  // Child 2 is the last, so the key is not taken and the focus stays put.
  EXPECT_EQ(key(UIKey_CtlDown), 0);
  EXPECT_EQ(focused(), 2);
  EXPECT_EQ(key(UIKey_CtlUp), 1);
  EXPECT_EQ(focused(), 0);
}

TEST_F(PanelFocus, FocusIndexOrderPutsZeroLast) {
  openScreen();
  row(0, 8);
  const int32_t index[3] = {2, 0, 1}; // K, L, M
  std::vector<int> after;
  for (int i = 0; i < 3; i++) {
    kids.push_back(leaf(0x808080, 12 * i, 0, 10, 10));
    // The index has to be set before the add, because the add itself may move the focus, as the
    // list after records.
    UIControl_Control_setFocusIndex(kids.back(), index[i]);
    ASSERT_EQ(UIControl_Container_add(P(), kids.back()), 0);
    after.push_back(focused());
  }
  // K takes the focus as the first child, L with index 0 does not displace it, and M does because
  // 1 comes before 2.
  EXPECT_EQ(after, (std::vector<int>{0, 0, 2}));
  UIControlContext_setFocus(uc, kids[2]);
  std::vector<int> order = {focused()};
  // The loop ends when a key is not taken; it relies on navigation that stops at the last child
  // instead of wrapping.
  while (key(UIKey_CtlDown))
    order.push_back(focused());
  EXPECT_EQ(order, (std::vector<int>{2, 0, 1})); // M, K, L
}

TEST_F(PanelFocus, EqualFocusIndexesKeepChildOrder) {
  openScreen();
  row(40, 8);
  // All forty indexes tie and are set after the adds, so the walk must fall back on child order. A
  // short row could hide an unstable sort, as many sorts keep ties in order on small inputs.
  for (UIControl_Control *c : kids)
    UIControl_Control_setFocusIndex(c, 7);
  UIControlContext_setFocus(uc, kids[0]);
  std::vector<int> order = {focused()};
  while (key(UIKey_CtlRight))
    order.push_back(focused());
  ASSERT_EQ(order.size(), 40u);
  for (int i = 0; i < 40; i++)
    EXPECT_EQ(order[i], i);
}

TEST_F(PanelFocus, GeometricNeighbours) {
  openScreen(400, 400);
  top = rootPanel(0x101010, 400, 400);
  UIControl_Panel_setFocusMode(top, 4);
  // The focused child is 100 × 100 at (100, 300); candidates are 20 × 20
  // boxes given by their centres relative to its corner.
  kids.push_back(leaf(0x808080, 100, 300, 100, 100));
  ASSERT_EQ(UIControl_Container_add(P(), kids[0]), 0);
  const struct {
    int cx, cy;
    int direction;
    bool accepted;
  } cases[] = {
      {50, -300, 0, true},   // centre x inside the box
      {300, -100, 0, false}, // y0 - py = 100 < dx = 200
      {150, -100, 0, true},  // 100 >= 50
      {-60, 50, 2, true},    // straight left
      {250, 250, 1, true},   // 150 below, 150 to the right
      {250, 200, 1, false},
  };
  for (const auto &k : cases) {
    // Turns a centre relative to the focused child's corner into the leaf's own corner: {150,
    // -100} gives (240, 190). Some candidates, such as {250, 250}, lie outside the panel and still
    // count.
    UIControl_Control *c = leaf(0x404040, 100 + k.cx - 10, 300 + k.cy - 10, 20, 20);
    ASSERT_EQ(UIControl_Container_add(P(), c), 0);
    // Set directly so that the search starts from the 100 × 100 child, whatever the add did to the
    // focus.
    top->focusedChild = kids[0];
    EXPECT_EQ(UIControl_Panel_Nav_nextControl(top, k.direction) == c, k.accepted)
        << k.cx << "," << k.cy;
    // Taken out again so that the next candidate competes with nobody; it is not in kids, so it is
    // released here.
    EXPECT_EQ(UIControl_Container_remove(P(), c), 1);
    release(c);
  }
  // Equal scores: the earlier child wins.
  UIControl_Control *a = leaf(0x404040, 130 - 10, 250 - 10, 20, 20);
  // The centres x = 130 and x = 170 lie 20 to either side of the focused child's middle, x = 150,
  // at the same height.
  UIControl_Control *b = leaf(0x404040, 170 - 10, 250 - 10, 20, 20);
  ASSERT_EQ(UIControl_Container_add(P(), a), 0);
  ASSERT_EQ(UIControl_Container_add(P(), b), 0);
  top->focusedChild = kids[0];
  EXPECT_EQ(UIControl_Panel_Nav_nextControl(top, 0), a);
  EXPECT_EQ(UIControl_Panel_Nav_nextControl(top, 7), nullptr);
  kids.push_back(a);
  kids.push_back(b);
}

struct Keys {
  std::vector<intptr_t> codes;
};
uint32_t recordKey(void *user, UIControl_Control *, const UIControl_Event *e) {
  ((Keys *)user)->codes.push_back(e->data[1]);
  return 1;
}

TEST_F(PanelFocus, AnAcceleratorKeyMovesTheFocusAndSelects) {
  openScreen();
  row(3, 2);
  UIControl_Control_setAcceleratorKey(kids[2], 'q');
  Keys k;
  UIControl_EventTarget t = {&k, 1, UIControl_Event_KeyDown, 0, recordKey};
  ASSERT_EQ(UIControl_Control_setEventTarget(kids[2], &t, 1), 0);
  UIControlContext_setFocus(uc, kids[0]);
  // The panel moves the focus to the key's owner and passes it a select key in place of 'q'.
  EXPECT_EQ(key('q'), 1);
  EXPECT_EQ(focused(), 2);
  EXPECT_EQ(k.codes, (std::vector<intptr_t>{UIKey_CtlSelect}));
  EXPECT_EQ(key('z'), 1); // other keys go to the focused child as they are
  EXPECT_EQ(k.codes, (std::vector<intptr_t>{UIKey_CtlSelect, 'z'}));
  // The key that reached the focused child is remembered for its key-up.
  EXPECT_EQ(key('w'), 1);
  UIControl_Control *down = UIControlContext_getKeyDownControl(uc, 'w');
  EXPECT_EQ(down, kids[2]);
  // The lookup hands out a reference of its own, apart from the one TearDown gives up.
  release(down);
}

TEST_F(PanelFocus, RemovingTheFocusedChildMovesTheFocusOnWithWrap) {
  openScreen();
  row(3, 2);
  kids[1]->flags &= ~(uint32_t)UIControl_Flag_Focusable;
  UIControlContext_setFocus(uc, kids[2]);
  ASSERT_EQ(focused(), 2);
  EXPECT_EQ(UIControl_Container_remove(P(), kids[2]), 1);
  EXPECT_EQ(focused(), 0); // wrapped past the end, skipping the unfocusable one
  EXPECT_TRUE(UIControl_Control_getFocus(kids[0]));
  // The one child left is unfocusable, so no child can take over.
  EXPECT_EQ(UIControl_Container_remove(P(), kids[0]), 1);
  EXPECT_EQ(top->focusedChild, nullptr);
  UIControl_Control *f = UIControlContext_getFocus(uc);
  EXPECT_EQ(f, P()); // the panel holds the focus itself
  release(f);
}

} // namespace
