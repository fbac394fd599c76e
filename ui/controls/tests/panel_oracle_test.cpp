// The oracle: random adds, removes, moves, restacks and hides in a tree of
// panels on a 5-6-5 screen; after every step the screen equals the boxes of
// the visible controls painted directly, parents first, children in their
// stacking order, each clipped to its panel.
#include "ui/controls/tests/controls_fixture.h"

#include <limits.h>

#include <algorithm>
#include <random>

namespace {

// Applies 400 random changes to a tree of real controls and the same changes to a mirror tree of
// Nodes, then compares the host's pixels with a picture painted from the mirror. insertByZ and
// detach keep the mirror's stacking order, and paint walks it from the root down. A branch of the
// step loop must change both trees alike, or later steps report a mismatch that the panels did not
// cause.
class Oracle : public ControlsTest {};

// Mirror of one control, with x and y relative to the parent. A null parent means the control is
// in no panel; kids does not own its nodes.
struct Node {
  Node(UIControl_Control *c, uint32_t colour, int x, int y, int w, int h)
      : c(c), colour(colour), x(x), y(y), w(w), h(h) {}
  UIControl_Control *c;
  uint32_t colour;
  int x, y, w, h;
  bool visible = true;
  // Kept when the node is detached: a leaf once sent to the top goes to the top of the next panel
  // it joins too.
  int32_t z = 0;
  Node *parent = nullptr;
  std::vector<Node *> kids; // bottom to top
};

// Puts n above the siblings of equal z: with z values 0, 0, 5 a new 0 lands at position 2. It
// stops at the first higher z, so kids must be sorted by z.
void insertByZ(Node *p, Node *n) {
  size_t i = 0;
  while (i < p->kids.size() && p->kids[i]->z <= n->z)
    i++;
  p->kids.insert(p->kids.begin() + (long)i, n);
  n->parent = p;
}

void detach(Node *n) {
  if (!n->parent)
    return;
  auto &k = n->parent->kids;
  k.erase(std::find(k.begin(), k.end(), n));
  n->parent = nullptr;
}

// ox and oy are the parent's corner on the screen. The box is cut to clip and then handed down as
// the children's clip, so a leaf is cut by all the panels above it. A hidden node leaves out its
// whole subtree.
void paint(std::vector<uint16_t> &px, int W, int H, const Node *n, int ox, int oy,
           BoundingBox clip) {
  if (!n->visible)
    return;
  BoundingBox b = {ox + n->x, oy + n->y, ox + n->x + n->w, oy + n->y + n->h};
  BoundingBox_intersect(&b, &clip);
  for (int y = std::max(b.y0, 0); y < std::min(b.y1, H); y++)
    for (int x = std::max(b.x0, 0); x < std::min(b.x1, W); x++)
      px[(size_t)y * W + x] = ControlsPixel(n->colour);
  for (const Node *k : n->kids)
    paint(px, W, H, k, ox + n->x, oy + n->y, b);
}

TEST_F(Oracle, TheScreenEqualsTheVisibleBoxesPaintedDirectly) {
  const int W = 96, H = 72;
  openScreen(W, H);
  // The fixed seed repeats a run on the same build. Another standard library may draw other
  // numbers, since the distribution's method is not laid down by the standard.
  std::mt19937 rng(20261216);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Channels are made from 5, 6 and 5 bits with the low bits zero, so the 5-6-5 screen holds them
  // without loss.
  auto colour = [&]() { return (uint32_t)(rnd(0, 31) << 19 | rnd(0, 63) << 10 | rnd(0, 31) << 3); };
  Node root((UIControl_Control *)rootPanel(0x102030, W, H), 0x102030, 0, 0, W, H);
  std::vector<Node *> panels = {&root}, leaves;
  for (int i = 0; i < 3; i++) {
    Node *n = new Node(nullptr, colour(), rnd(-8, 60), rnd(-8, 40), rnd(20, 50), rnd(16, 40));
    n->c = (UIControl_Control *)panel(n->colour, n->x, n->y, n->w, n->h);
    // Chosen among the panels made so far, which nests them to varying depth but never in a cycle.
    Node *into = panels[rnd(0, (int)panels.size() - 1)];
    ASSERT_EQ(UIControl_Container_add(into->c, n->c), 0);
    insertByZ(into, n);
    panels.push_back(n);
  }
  for (int i = 0; i < 10; i++) {
    Node *n = new Node(nullptr, colour(), rnd(-5, 40), rnd(-5, 30), rnd(3, 24), rnd(3, 20));
    n->c = leaf(n->colour, n->x, n->y, n->w, n->h);
    leaves.push_back(n);
  }
  std::vector<uint16_t> want((size_t)W * H);
  int colours = 0; // steps after which the chosen leaf showed
  for (int step = 0; step < 400; step++) {
    Node *n = leaves[rnd(0, (int)leaves.size() - 1)];
    int op = rnd(0, 6);
    std::string what;
    // Leaves start outside the tree, so the first pick of one adds it. The branches below can
    // count on a parent.
    if (!n->parent) {
      Node *into = panels[rnd(0, (int)panels.size() - 1)];
      ASSERT_EQ(UIControl_Container_add(into->c, n->c), 0);
      insertByZ(into, n);
      what = "add";
    } else if (op == 0) {
      ASSERT_EQ(UIControl_Container_remove(n->parent->c, n->c), 1);
      detach(n);
      what = "remove";
    } else if (op == 1) {
      n->x = rnd(-10, 60);
      n->y = rnd(-10, 50);
      UIControl_Control_setPosition(n->c, n->x, n->y);
      what = "move";
    } else if (op == 2) {
      int above = rnd(0, 1);
      ASSERT_EQ(UIControl_Control_updatePosition(n->c, above, nullptr), 0);
      Node *p = n->parent;
      detach(n);
      // The extreme z values match the end of the list the node goes to and keep it sorted.
      n->z = above ? INT_MAX : INT_MIN;
      n->parent = p;
      if (above)
        p->kids.push_back(n);
      else
        p->kids.insert(p->kids.begin(), n);
      what = above ? "to the top" : "to the bottom";
    } else if (op == 3) {
      Node *p = n->parent;
      Node *sib = p->kids[rnd(0, (int)p->kids.size() - 1)];
      // Nothing has changed in this step, so the comparison is skipped as well.
      if (sib == n)
        continue;
      ASSERT_EQ(UIControl_Control_updatePosition(n->c, 1, sib->c), 0);
      detach(n);
      n->parent = p;
      // Sharing the sibling's z keeps the list sorted with n directly above it.
      n->z = sib->z;
      p->kids.insert(std::find(p->kids.begin(), p->kids.end(), sib) + 1, n);
      what = "above a sibling";
    } else if (op == 4) {
      n->visible = !n->visible;
      ASSERT_EQ(UIControl_Control_setVisible(n->c, n->visible), 0);
      what = n->visible ? "show" : "hide";
    } else if (op == 5) {
      n->w = rnd(3, 30);
      n->h = rnd(3, 24);
      UIControl_Control_setDimensions(n->c, n->w, n->h);
      what = "resize";
    } else {
      Node *into = panels[rnd(0, (int)panels.size() - 1)];
      ASSERT_EQ(UIControl_Container_remove(n->parent->c, n->c), 1);
      detach(n);
      ASSERT_EQ(UIControl_Container_add(into->c, n->c), 0);
      insertByZ(into, n);
      what = "move to another panel";
    }
    commit();
    std::fill(want.begin(), want.end(), 0);
    paint(want, W, H, &root, 0, 0, BoundingBox{0, 0, W, H});
    int bad = 0;
    for (size_t i = 0; i < want.size(); i++)
      bad += want[i] != host.colour[i];
    ASSERT_EQ(bad, 0) << "step " << step << ": " << what;
    colours += (int)std::count(want.begin(), want.end(), ControlsPixel(n->colour)) > 0;
  }
  EXPECT_GT(colours, 40); // the leaves were on screen, not all clipped away
  for (Node *n : leaves) {
    release(n->c);
    delete n;
  }
  // Runs from the last panel down to index 1, inner panels before those that hold them; index 0 is
  // root, which lives on the stack and is not deleted.
  for (size_t i = panels.size(); i-- > 1;) {
    release(panels[i]->c);
    delete panels[i];
  }
  release(root.c);
}

} // namespace
