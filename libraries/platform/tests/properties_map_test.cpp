/*
 * Exercises the property map through its C interface, checking lookup, replacement, deletion,
 * walking order and argument errors. Entries are built from separately allocated records, keys and
 * values, and belong to the map once an add succeeds. Small fixture tests pin down single rules,
 * then a longer run compares the map with a plain model and repeats under refused allocations.
 */
#include "libraries/platform/properties/properties_map.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// A null value stays null in the entry, so tests can add a key that has no value. The caller must
// not free the blocks after a successful add.
properties_map_entry *entry8(const char *key, const char *value) {
  properties_map_entry *e = (properties_map_entry *)Pal_Mem_malloc(sizeof *e);
  e->key = Pal_Mem_malloc(strlen(key) + 1);
  strcpy((char *)e->key, key);
  e->value = value ? Pal_Mem_malloc(strlen(value) + 1) : nullptr;
  if (value) strcpy((char *)e->value, value);
  return e;
}

// Keys are joined without a separator, so the result is only unambiguous for one-letter keys. A
// null previous entry starts the walk, and a null result ends it.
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
  // Entries still in the map are released here, so the tests free none themselves.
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
  // Pointer equality shows that the map keeps the record it was given, not a copy.
  EXPECT_EQ(again, found);
  EXPECT_STREQ("new", (const char *)again->value);
}

TEST_F(PropertiesMapTest, WideKeysFindNarrowEntries) {
  // The entry has no value, so a find must report the entry itself, not its value.
  ASSERT_EQ(0, properties_map_add(map, entry8("Zoom", nullptr)));
  const uint16_t wide[] = {'Z', 'o', 'o', 'm', 0};
  // A proper prefix of the stored key, which must not match.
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
  // Starts as a non-null pointer, so the null check below proves that the call wrote it.
  void *next = &next;
  int removed = -1;
  // Look b up by a copy of its key: b itself is freed by the delete.
  ASSERT_EQ(0, properties_map_delete(map, "b", &removed));
  EXPECT_EQ(1, removed);
  ASSERT_EQ(0, properties_map_get_next(map, b, &next));
  EXPECT_EQ(nullptr, next);
  // An unknown key is no error: the call succeeds and reports nothing removed.
  ASSERT_EQ(0, properties_map_delete(map, "zz", &removed));
  EXPECT_EQ(0, removed);
  EXPECT_EQ("a", keys(map));
}

TEST(PropertiesMap, ByteKeysAndArgumentErrors) {
  properties_map *m = nullptr;
  ASSERT_EQ(0, properties_map_initialise(nullptr, &m, properties_map_Key4));
  properties_map_entry *e = (properties_map_entry *)Pal_Mem_malloc(sizeof *e);
  e->key = Pal_Mem_malloc(4);
  // The two keys differ only in their lowest byte, so a match needs all four bytes compared.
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
  // This entry lives on the stack, so the map must refuse it and never own it.
  properties_map_entry noKey = {nullptr, nullptr};
  EXPECT_EQ(16, properties_map_add(m, &noKey));
  EXPECT_EQ(16, properties_map_finalise(nullptr, nullptr));
  EXPECT_EQ(0, properties_map_finalise(m, nullptr));
}

}  // namespace

namespace {

// Keys added, replaced and deleted well past the index's first size, each
// then found (narrow and wide) as a plain model says, and the list still
// newest first. 0, or 1 when the map disagreed; an allocation refused ends
// it with the map's error (everything freed).
int manyKeys(void *out) {
  std::string *what = (std::string *)out;
  properties_map *m = nullptr;
  int err = properties_map_initialise(KeldaTest_context(), &m, properties_map_Key8);
  if (err != 0) return err;
  std::map<std::string, std::string> model;
  std::string order; // newest first, keys as "k<n>;"
  for (int i = 0; i < 300 && err == 0; i++) {
    // 37 and 200 share no factor, so the first 200 rounds visit each key once and the last 100
    // revisit the first 100 keys.
    std::string key = "k" + std::to_string((i * 37) % 200), value = std::to_string(i);
    // Round 3 deletes k111, which was never added, so nothing is removed. Round 206 deletes k22,
    // added in round 6, so one entry is.
    if (i % 7 == 3) {
      int removed = 0;
      err = properties_map_delete(m, key.c_str(), &removed);
      if (err == 0 && removed != (model.erase(key) ? 1 : 0)) *what = "delete " + key;
      // The semicolon keeps k1 from matching k11.
      size_t at = order.find(key + ";");
      while (at != std::string::npos && at != 0 && order[at - 1] != ';') at = order.find(key + ";", at + 1);
      if (at != std::string::npos) order.erase(at, key.size() + 1);
      continue;
    }
    properties_map_entry *e = (properties_map_entry *)Pal_Mem_malloc(sizeof *e);
    char *k = (char *)Pal_Mem_malloc(key.size() + 1), *v = (char *)Pal_Mem_malloc(value.size() + 1);
    if (e == nullptr || k == nullptr || v == nullptr) {
      // The map has not seen these blocks yet, so they are still freed here.
      Pal_Mem_free(e), Pal_Mem_free(k), Pal_Mem_free(v);
      err = 1;
      break;
    }
    strcpy(k, key.c_str()), strcpy(v, value.c_str());
    e->key = k, e->value = v;
    err = properties_map_add(m, e);
    if (err != 0) {
      // A failed add leaves ownership with the caller.
      Pal_Mem_free(e), Pal_Mem_free(k), Pal_Mem_free(v);
      break;
    }
    // The model changes only after the add succeeded, so it never runs ahead of the map.
    model[key] = value;
    size_t at = order.find(key + ";");
    while (at != std::string::npos && at != 0 && order[at - 1] != ';') at = order.find(key + ";", at + 1);
    if (at != std::string::npos) order.erase(at, key.size() + 1);
    order = key + ";" + order;
  }
  for (int n = 0; err == 0 && n < 200 && what->empty(); n++) {
    std::string key = "k" + std::to_string(n);
    std::u16string wide(key.begin(), key.end());
    void *narrow = nullptr, *widened = nullptr;
    properties_map_find(m, key.c_str(), properties_map_Key8, &narrow);
    properties_map_find(m, wide.c_str(), properties_map_Key16, &widened);
    auto it = model.find(key);
    // Null stands for a key that the model lacks, and the map must then find nothing either.
    const char *want = it == model.end() ? nullptr : it->second.c_str();
    const char *got = narrow == nullptr ? nullptr : (const char *)((properties_map_entry *)narrow)->value;
    // Both lookups must give the same record. Nullness is compared first, so strcmp gets two real
    // strings.
    if (narrow != widened || (want == nullptr) != (got == nullptr) || (want != nullptr && strcmp(want, got) != 0))
      *what = "find " + key;
  }
  if (err == 0 && what->empty()) {
    std::string listed;
    void *e = nullptr;
    for (properties_map_get_next(m, nullptr, &e); e != nullptr; properties_map_get_next(m, e, &e))
      listed += std::string((const char *)((properties_map_entry *)e)->key) + ";";
    if (listed != order) *what = "order " + listed;
  }
  // Reached after failures too, so entries already added are released on every path past
  // initialisation.
  properties_map_finalise(m, nullptr);
  return err != 0 ? err : what->empty() ? 0 : 1;
}

} // namespace

TEST(PropertiesMap, ManyKeysAreFoundAsAddedReplacedAndDeletedEvenWhenMemoryRunsOut) {
  std::string what;
  ASSERT_EQ(manyKeys(&what), 0) << what;
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(manyKeys, &what, Pal_Mem_Test_OnlyThatOne | Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
  // manyKeys never clears the string, so a mismatch from any of the runs would still show here.
  EXPECT_EQ(what, "");
}
