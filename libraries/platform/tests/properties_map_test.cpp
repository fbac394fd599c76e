#include "libraries/platform/properties/properties_map.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

properties_map_entry *entry8(const char *key, const char *value) {
  properties_map_entry *e = (properties_map_entry *)Pal_Mem_malloc(sizeof *e);
  e->key = Pal_Mem_malloc(strlen(key) + 1);
  strcpy((char *)e->key, key);
  e->value = value ? Pal_Mem_malloc(strlen(value) + 1) : nullptr;
  if (value) strcpy((char *)e->value, value);
  return e;
}

std::string keys(properties_map *m) {
  std::string s;
  void *e = nullptr;
  for (properties_map_get_next(m, nullptr, &e); e != nullptr;
       properties_map_get_next(m, e, &e))
    s += (const char *)((properties_map_entry *)e)->key;
  return s;
}

class PropertiesMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, properties_map_initialise(KeldaTest_context(), &map, properties_map_Key8));
  }
  void TearDown() override { EXPECT_EQ(0, properties_map_finalise(map, nullptr)); }
  properties_map *map = nullptr;
};

TEST_F(PropertiesMapTest, NewestFirstAndReplacementMovesToTheHead) {
  for (const char *k : {"a", "b", "c"}) ASSERT_EQ(0, properties_map_add(map, entry8(k, "v")));
  EXPECT_EQ("cba", keys(map));
  properties_map_entry *again = entry8("a", "new");
  ASSERT_EQ(0, properties_map_add(map, again));
  EXPECT_EQ("acb", keys(map));
  void *found = nullptr;
  ASSERT_EQ(0, properties_map_find(map, "a", properties_map_Key8, &found));
  EXPECT_EQ(again, found);
  EXPECT_STREQ("new", (const char *)again->value);
}

TEST_F(PropertiesMapTest, WideKeysFindNarrowEntries) {
  ASSERT_EQ(0, properties_map_add(map, entry8("Zoom", nullptr)));
  const uint16_t wide[] = {'Z', 'o', 'o', 'm', 0};
  const uint16_t other[] = {'Z', 'o', 'o', 0};
  void *found = nullptr;
  ASSERT_EQ(0, properties_map_find(map, wide, properties_map_Key16, &found));
  EXPECT_NE(nullptr, found);
  ASSERT_EQ(0, properties_map_find(map, other, properties_map_Key16, &found));
  EXPECT_EQ(nullptr, found);
  ASSERT_EQ(0, properties_map_find(map, wide, properties_map_Key4, &found));
  EXPECT_EQ(nullptr, found);  // any other mix never matches
}

TEST_F(PropertiesMapTest, DeleteAndIterationPastARemovedEntry) {
  properties_map_entry *b = entry8("b", "x");
  ASSERT_EQ(0, properties_map_add(map, entry8("a", "x")));
  ASSERT_EQ(0, properties_map_add(map, b));
  void *next = &next;
  int removed = -1;
  // Look b up by a copy of its key: b itself is freed by the delete.
  ASSERT_EQ(0, properties_map_delete(map, "b", &removed));
  EXPECT_EQ(1, removed);
  ASSERT_EQ(0, properties_map_get_next(map, b, &next));
  EXPECT_EQ(nullptr, next);
  ASSERT_EQ(0, properties_map_delete(map, "zz", &removed));
  EXPECT_EQ(0, removed);
  EXPECT_EQ("a", keys(map));
}

TEST(PropertiesMap, ByteKeysAndArgumentErrors) {
  properties_map *m = nullptr;
  ASSERT_EQ(0, properties_map_initialise(nullptr, &m, properties_map_Key4));
  properties_map_entry *e = (properties_map_entry *)Pal_Mem_malloc(sizeof *e);
  e->key = Pal_Mem_malloc(4);
  uint32_t k = 0x01020304, other = 0x01020305;
  memcpy(e->key, &k, 4);
  e->value = nullptr;
  ASSERT_EQ(0, properties_map_add(m, e));
  void *found;
  ASSERT_EQ(0, properties_map_find(m, &k, properties_map_Key4, &found));
  EXPECT_EQ(e, found);
  ASSERT_EQ(0, properties_map_find(m, &other, properties_map_Key4, &found));
  EXPECT_EQ(nullptr, found);
  EXPECT_EQ(16, properties_map_add(m, nullptr));
  properties_map_entry noKey = {nullptr, nullptr};
  EXPECT_EQ(16, properties_map_add(m, &noKey));
  EXPECT_EQ(16, properties_map_finalise(nullptr, nullptr));
  EXPECT_EQ(0, properties_map_finalise(m, nullptr));
}

}  // namespace
