// The client table: every placement kind, z moves of whole blocks, removal,
// and a random sequence checked against a plain tree model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "libraries/display/clientdb.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

void *noQuery(void *, UnidispIid) { return nullptr; }
void noDestroy(void *) {}

struct Clients {
  UnidispClient c[64];
  Clients() {
    for (UnidispClient &x : c)
      UnidispClient_initialise(&x, noQuery, noDestroy);
  }
};

const Point O = {0, 0};
const BoundingBox A = {0, 0, 1, 1};

int add(UnidispClientDB *t, UnidispClient *c, int kind, UnidispClient *ref, int z = 0) {
  return UnidispClientDB_add(t, c, kind, ref, z, &O, &A, nullptr);
}

// The table's clients bottom to top, as indices into the Clients array.
std::vector<int> order(UnidispClientDB *t, Clients &cs) {
  std::vector<int> v;
  for (int i = 0; i < UnidispClientDB_count(t); i++)
    v.push_back((int)(UnidispClientDB_item(t, i)->client - cs.c));
  return v;
}

TEST(ClientDB, PlacementKinds) {
  Clients cs;
  UnidispClient *c = cs.c;
  UnidispClientDB *t = nullptr;
  ASSERT_EQ(UnidispClientDB_create(nullptr, nullptr, &t), 0);
  // R (0) with children K1 (1, top child) and K2 (2, bottom child); S (3) above R's block.
  ASSERT_EQ(add(t, &c[0], 1, nullptr), 0);
  ASSERT_EQ(add(t, &c[1], 2, &c[0]), 0);
  ASSERT_EQ(add(t, &c[2], 3, &c[0]), 0);
  EXPECT_EQ(order(t, cs), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(c[2].placement->parent, c[0].placement);
  EXPECT_EQ(c[2].placement->z, INT32_MIN);
  EXPECT_EQ(c[1].placement->z, INT32_MAX);
  ASSERT_EQ(add(t, &c[3], 0, &c[0]), 0); // above R's block, R's parent and z
  EXPECT_EQ(order(t, cs), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(c[3].placement->parent, nullptr);
  EXPECT_EQ(c[3].placement->z, c[0].placement->z);
  ASSERT_EQ(add(t, &c[4], 1, &c[1]), 0); // directly below K1, R's child
  EXPECT_EQ(order(t, cs), (std::vector<int>{0, 2, 4, 1, 3}));
  EXPECT_EQ(c[4].placement->parent, c[0].placement);
  ASSERT_EQ(add(t, &c[5], 0, nullptr), 0); // bottom, z min
  EXPECT_EQ(order(t, cs)[0], 5);
  EXPECT_EQ(c[5].placement->z, INT32_MIN);
  // By z among R's children: before the first with a greater z (4 took K1's z max).
  ASSERT_EQ(add(t, &c[6], 4, &c[0], 7), 0);
  EXPECT_EQ(order(t, cs), (std::vector<int>{5, 0, 2, 6, 4, 1, 3}));

  // Pinned top with a child; kind 1 and 2 without reference go below both.
  ASSERT_EQ(add(t, &c[7], 5, nullptr), 0);
  ASSERT_EQ(add(t, &c[8], 2, &c[7]), 0);
  ASSERT_EQ(add(t, &c[9], 1, nullptr), 0);
  ASSERT_EQ(add(t, &c[10], 2, nullptr), 0);
  std::vector<int> o = order(t, cs);
  EXPECT_EQ(std::vector<int>(o.end() - 4, o.end()), (std::vector<int>{9, 10, 7, 8}));
  // A second pinned record and an unknown reference fail with 8, table unchanged.
  EXPECT_EQ(add(t, &c[11], 5, nullptr), 8);
  EXPECT_EQ(add(t, &c[11], 0, &c[40]), 8);
  EXPECT_EQ(add(t, &c[11], 6, nullptr), 8);
  EXPECT_EQ(add(t, &c[11], -1, nullptr), 8);
  EXPECT_EQ(order(t, cs), o);
  EXPECT_EQ(c[11].placement, nullptr);
  // Out of memory for the record or for growing the array: 1, table unchanged.
  for (unsigned long n = 1; n <= 2; n++) {
    Pal_Mem_Test_failAllocation(n, 1);
    int err = add(t, &c[11], 1, nullptr);
    Pal_Mem_Test_disarm();
    if (err) {
      EXPECT_EQ(err, 1);
      EXPECT_EQ(order(t, cs), o);
      EXPECT_EQ(c[11].placement, nullptr);
    } else {
      UnidispClientDB_remove(c[11].placement);
    }
  }
  UnidispClientDB_destroy(t);
  for (UnidispClient &x : cs.c)
    EXPECT_EQ(x.placement, nullptr);
}

TEST(ClientDB, ByZAtTopLevelNewestAboveEquals) {
  Clients cs;
  UnidispClientDB *t = nullptr;
  ASSERT_EQ(UnidispClientDB_create(nullptr, nullptr, &t), 0);
  ASSERT_EQ(add(t, &cs.c[0], 4, nullptr, 5), 0);
  ASSERT_EQ(add(t, &cs.c[1], 4, nullptr, 1), 0);
  ASSERT_EQ(add(t, &cs.c[2], 4, nullptr, 5), 0);
  EXPECT_EQ(order(t, cs), (std::vector<int>{1, 0, 2}));
  UnidispClientDB_setZ(t, &cs.c[40], 3); // not placed: nothing
  EXPECT_EQ(UnidispClientDB_getZ(t, &cs.c[40]), 0);
  UnidispClientDB_destroy(t);
}

TEST(ClientDB, BaseClientStaysAtTheBottom) {
  Clients cs;
  UnidispClientDB *t = nullptr;
  ASSERT_EQ(UnidispClientDB_create(nullptr, &cs.c[0], &t), 0);
  UnidispClientRec *base = UnidispClientDB_item(t, 0);
  EXPECT_EQ(base->z, INT32_MIN);
  EXPECT_EQ(cs.c[0].placement, base);
  ASSERT_EQ(add(t, &cs.c[1], 0, nullptr), 0);
  ASSERT_EQ(add(t, &cs.c[2], 3, nullptr), 0);
  ASSERT_EQ(add(t, &cs.c[3], 1, &cs.c[0]), 0); // below the base: directly above it
  ASSERT_EQ(add(t, &cs.c[4], 4, nullptr, INT32_MIN), 0);
  EXPECT_EQ(order(t, cs)[0], 0);
  EXPECT_EQ(order(t, cs)[1], 3);
  UnidispClientDB_destroy(t);

  // Creation survives every allocation failure.
  for (unsigned long n = 1; n <= 3; n++) {
    Pal_Mem_Test_failAllocation(n, 1);
    UnidispClientDB *u = nullptr;
    int err = UnidispClientDB_create(nullptr, &cs.c[0], &u);
    Pal_Mem_Test_disarm();
    if (err) {
      EXPECT_EQ(err, 1);
      EXPECT_EQ(u, nullptr);
    }
    UnidispClientDB_destroy(u);
  }
}

TEST(ClientDB, SetZMovesBlocksAndRemoveLiftsChildren) {
  Clients cs;
  UnidispClient *c = cs.c;
  UnidispClientDB *t = nullptr;
  ASSERT_EQ(UnidispClientDB_create(nullptr, nullptr, &t), 0);
  ASSERT_EQ(add(t, &c[0], 4, nullptr, 1), 0);
  ASSERT_EQ(add(t, &c[1], 2, &c[0]), 0); // child
  ASSERT_EQ(add(t, &c[2], 2, &c[1]), 0); // grandchild
  ASSERT_EQ(add(t, &c[3], 4, nullptr, 2), 0);
  ASSERT_EQ(add(t, &c[4], 4, nullptr, 3), 0);
  EXPECT_EQ(order(t, cs), (std::vector<int>{0, 1, 2, 3, 4}));
  UnidispClientDB_setZ(t, &c[0], 9);
  EXPECT_EQ(order(t, cs), (std::vector<int>{3, 4, 0, 1, 2}));
  UnidispClientDB_setZ(t, &c[0], 0);
  EXPECT_EQ(order(t, cs), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(UnidispClientDB_getZ(t, &c[0]), 0);

  UnidispClientDB_remove(c[0].placement);
  EXPECT_EQ(c[0].placement, nullptr);
  EXPECT_EQ(c[1].placement->parent, nullptr);
  EXPECT_EQ(c[2].placement->parent, c[1].placement);
  EXPECT_EQ(UnidispClientRec_isDescendentOf(c[2].placement, c[1].placement), 1);
  EXPECT_EQ(UnidispClientRec_isDescendentOf(c[1].placement, c[1].placement), 0);

  // Replacing hands the record over; panning a maximal area changes nothing.
  UnidispClientRec *r = c[3].placement;
  UnidispClientDB_replace(t, &c[3], &c[20]);
  EXPECT_EQ(c[3].placement, nullptr);
  EXPECT_EQ(c[20].placement, r);
  EXPECT_EQ(r->client, &c[20]);
  UnidispClientRec_setOriginAndArea(r, &O, BoundingBox_getMax());
  UnidispClientRec_pan(r, 5, 5);
  EXPECT_EQ(r->origin.x, 0);
  EXPECT_TRUE(BoundingBox_isMax(&r->area));
  UnidispClientRec_setOriginAndArea(r, &O, &A);
  UnidispClientRec_pan(r, 5, -2);
  EXPECT_EQ(r->origin.x, 5);
  EXPECT_EQ(r->area.y1, -1);
  EXPECT_EQ(UnidispClientDB_isModelValid(r), 0);
  UnidispClientDB_setModelValid(r);
  EXPECT_EQ(UnidispClientDB_isModelValid(r), 1);
  EXPECT_EQ(UnidispClientDB_getModel(r)->colour, 0xFFFFFFFFu);
  EXPECT_EQ(UnidispClientDB_getModel(nullptr), nullptr);
  UnidispClientDB_destroy(t);
}

// A plain model: a tree whose children (and top-level records) are ordered
// by z, a newly placed or re-z'd record above those of equal z, the pinned
// record last; the table is its pre-order.
struct Model {
  struct Node {
    int parent = -1;
    int z = 0;
    bool live = false;
    std::vector<int> children;
  };
  Node n[64];
  std::vector<int> top;
  int pinned = -1;

  std::vector<int> &siblings(int parent) { return parent < 0 ? top : n[parent].children; }
  void insert(int id, int parent) {
    std::vector<int> &s = siblings(parent);
    s.erase(std::remove(s.begin(), s.end(), id), s.end());
    size_t i = 0;
    while (i < s.size() && s[i] != pinned && n[s[i]].z <= n[id].z)
      i++;
    s.insert(s.begin() + (long)i, id);
  }
  void flatten(int id, std::vector<int> &out) {
    out.push_back(id);
    for (int c : n[id].children)
      flatten(c, out);
  }
  std::vector<int> order() {
    std::vector<int> out;
    for (int id : top)
      flatten(id, out);
    return out;
  }
};

TEST(ClientDB, RandomSequenceMatchesTheModel) {
  std::mt19937 rng(51);
  for (int round = 0; round < 20; round++) {
    Clients cs;
    Model m;
    UnidispClientDB *t = nullptr;
    ASSERT_EQ(UnidispClientDB_create(nullptr, nullptr, &t), 0);
    ASSERT_EQ(add(t, &cs.c[0], 5, nullptr), 0);
    m.n[0].live = true;
    m.n[0].z = INT32_MAX;
    m.pinned = 0;
    m.top.push_back(0);
    for (int step = 0; step < 300; step++) {
      std::vector<int> live;
      for (int i = 0; i < 64; i++)
        if (m.n[i].live)
          live.push_back(i);
      int op = (int)(rng() % 10);
      int z = (int)(rng() % 7) - 3;
      if (op < 5) { // add by z under a random reference or at the top level
        int id = -1;
        for (int i = 1; i < 63; i++) // 63 is the spare of the replace step
          if (!m.n[i].live) {
            id = i;
            break;
          }
        if (id < 0)
          continue;
        int ref = (rng() % 3 == 0) ? -1 : live[rng() % live.size()];
        ASSERT_EQ(add(t, &cs.c[id], 4, ref < 0 ? nullptr : &cs.c[ref], z), 0);
        m.n[id] = Model::Node();
        m.n[id].live = true;
        m.n[id].z = z;
        m.n[id].parent = ref;
        m.insert(id, ref);
      } else if (op < 8) { // set z
        // (The pinned record is left alone: a new z may move it down.)
        int id = live[rng() % live.size()];
        if (id == m.pinned)
          continue;
        UnidispClientDB_setZ(t, &cs.c[id], z);
        m.n[id].z = z;
        m.insert(id, m.n[id].parent);
      } else if (op < 9) { // remove a leaf
        std::vector<int> leaves;
        for (int i : live)
          if (m.n[i].children.empty() && i != m.pinned)
            leaves.push_back(i);
        if (leaves.empty())
          continue;
        int id = leaves[rng() % leaves.size()];
        UnidispClientDB_remove(cs.c[id].placement);
        std::vector<int> &s = m.siblings(m.n[id].parent);
        s.erase(std::find(s.begin(), s.end(), id));
        m.n[id].live = false;
      } else { // replace a client by itself through a spare and back
        int id = live[rng() % live.size()];
        UnidispClientRec *r = cs.c[id].placement;
        UnidispClientDB_replace(t, &cs.c[id], &cs.c[63]);
        ASSERT_EQ(cs.c[63].placement, r);
        UnidispClientDB_replace(t, &cs.c[63], &cs.c[id]);
      }
      // Order, placement links, parents and the subtree-block invariant.
      std::vector<int> expect = m.order();
      ASSERT_EQ(order(t, cs), expect) << "round " << round << " step " << step;
      for (int i = 0; i < UnidispClientDB_count(t); i++) {
        UnidispClientRec *r = UnidispClientDB_item(t, i);
        int id = (int)(r->client - cs.c);
        ASSERT_EQ(cs.c[id].placement, r);
        ASSERT_EQ(r->parent ? (int)(r->parent->client - cs.c) : -1, m.n[id].parent);
        ASSERT_EQ(r->z, m.n[id].z);
        if (r->parent) {
          UnidispClientRec *below = i > 0 ? UnidispClientDB_item(t, i - 1) : nullptr;
          ASSERT_TRUE(below && (below == r->parent ||
                                UnidispClientRec_isDescendentOf(below, r->parent)));
        }
      }
    }
    UnidispClientDB_destroy(t);
  }
}

} // namespace
