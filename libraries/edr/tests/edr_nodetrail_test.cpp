// Node trails: from handles, back to handles, and as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/edr_nodetrail.h"
#include "libraries/edr/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

std::vector<int32_t> entries(const int32_t *t) {
  std::vector<int32_t> v;
  for (int i = 0; t[i] != -1; i++) v.push_back(t[i]);
  return v;
}

TEST(NodeTrailText, Parsing) {
  struct Case {
    const char *text;
    int err;
    std::vector<int32_t> trail;
  } cases[] = {
      {"0,3,1", 0, {0, 3, 1}}, {"0", 0, {0}},     {"", 0, {}},       {"0,3,", 2, {}},
      {"0,x", 2, {}},          {"a", 2, {}},      {"0,,1", 2, {}},   {"0,99999999999", 2, {}},
      {"0,-2", 0, {0, -2}},    {"0, 1", 2, {}},
  };
  int any = 0;
  for (const Case &c : cases) {
    int32_t *t = (int32_t *)1;
    EXPECT_EQ(Edr_NodeTrail_createFromString(&any, c.text, &t), c.err) << c.text;
    if (c.err == 0) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(entries(t), c.trail) << c.text;
      char *back = nullptr;
      ASSERT_EQ(Edr_NodeTrail_toString(&any, t, &back), 0);
      EXPECT_EQ(std::string(back), c.text);
      Pal_Mem_free(back);
    } else {
      EXPECT_EQ(t, nullptr);
    }
    Edr_NodeTrail_destroy(t);
  }
  int32_t *t = nullptr;
  EXPECT_EQ(Edr_NodeTrail_createFromString(nullptr, "0", &t), Error_MissingArgument);
}

class NodeTrail : public EdrTest {};

TEST_F(NodeTrail, RoundTripsThroughHandles) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj kids[3] = {};
    for (auto &k : kids) ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &k), 0);
    Edr_Obj grand = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, kids[2], Edr_InsertPosition_LastChild, 0, &grand), 0);
    int32_t *t = nullptr;
    Edr *from = nullptr;
    ASSERT_EQ(Edr_NodeTrail_createFromHandle(doc, kids[2], &t, &from, 1), 0);
    EXPECT_EQ(entries(t), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(from, doc);
    Edr_NodeTrail_destroy(t);
    ASSERT_EQ(Edr_NodeTrail_createFromHandle(doc, grand, &t, &from, 1), 0);
    EXPECT_EQ(entries(t), (std::vector<int32_t>{0, 2, 0}));
    Edr_Obj found = nullptr;
    Edr *in = nullptr;
    uint32_t before = refs(grand);
    ASSERT_EQ(Edr_NodeTrail_getHandle(doc, t, &found, &in), 0);
    EXPECT_EQ(found, grand);
    EXPECT_EQ(in, doc);
    EXPECT_EQ(refs(grand), before + 1);
    Edr_Obj_releaseHandle(doc, found);
    int32_t *copy = Edr_NodeTrail_copy(t);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(entries(copy), entries(t));
    Edr_NodeTrail_destroy(copy);
    Edr_NodeTrail_destroy(t);
    // The empty trail leads to the root; indexes past the children fail.
    const int32_t empty[] = {-1}, past[] = {0, 3, -1}, below[] = {0, 0, 0, -1};
    ASSERT_EQ(Edr_NodeTrail_getHandle(doc, empty, &found, &in), 0);
    EXPECT_EQ(found, root);
    Edr_Obj_releaseHandle(doc, found);
    EXPECT_EQ(Edr_NodeTrail_getHandle(doc, past, &found, &in), 0x60B);
    EXPECT_EQ(Edr_NodeTrail_getHandle(doc, below, &found, &in), 0x60B);
    // An unattached object has no trail.
    Edr_Obj loose = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, 0, &loose), 0);
    EXPECT_EQ(Edr_NodeTrail_createFromHandle(doc, loose, &t, &from, 1), 0x60B);
    EXPECT_EQ(t, nullptr);
    for (auto k : kids) Edr_Obj_releaseHandle(doc, k);
    Edr_Obj_releaseHandle(doc, grand);
    Edr_Obj_releaseHandle(doc, loose);
  });
}

TEST_F(NodeTrail, SixtyFourLevelsCannotBeMade) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj parent = root;
    std::vector<Edr_Obj> made;
    for (int i = 0; i < 63; i++) {
      Edr_Obj g = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g), 0);
      made.push_back(g);
      parent = g;
    }
    int32_t *t = nullptr;
    Edr *from = nullptr;
    // 62 levels below the root: 63 entries.
    ASSERT_EQ(Edr_NodeTrail_createFromHandle(doc, made[61], &t, &from, 0), 0);
    EXPECT_EQ(entries(t).size(), 63u);
    Edr_NodeTrail_destroy(t);
    EXPECT_EQ(Edr_NodeTrail_createFromHandle(doc, made[62], &t, &from, 0), 0x60F);
    for (auto g : made) Edr_Obj_releaseHandle(doc, g);
  });
}

} // namespace
