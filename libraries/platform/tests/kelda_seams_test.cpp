#include "libraries/platform/runtime/kelda_seams.h"

#include <gtest/gtest.h>

#include "libraries/core/tests/support/test_support.h"

namespace {

const char SheetKey = 0, SaveKey = 0;

struct Record {
  Kelda_Seams header;
  int where;
};

// Two engines in one process: what a test sets on one is not seen on the
// other, each library finds only its own record, and the records go with
// their engine.
TEST(KeldaSeams, EachEngineAndLibraryKeepsItsOwnRecord) {
  Kelda_Context one{}, two{};
  EXPECT_EQ(Kelda_Seams_find(&one, &SheetKey), nullptr);
  auto *set = (Record *)Kelda_Seams_make(&one, &SheetKey, sizeof(Record));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->where, 0); // made zeroed
  set->where = 2;
  EXPECT_EQ(Kelda_Seams_make(&one, &SheetKey, sizeof(Record)), &set->header); // the same record again
  EXPECT_EQ(Kelda_Seams_find(&two, &SheetKey), nullptr);
  EXPECT_EQ(Kelda_Seams_find(&one, &SaveKey), nullptr);
  auto *other = (Record *)Kelda_Seams_make(&two, &SheetKey, sizeof(Record));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, set);
  EXPECT_EQ(other->where, 0);
  auto *save = (Record *)Kelda_Seams_make(&one, &SaveKey, sizeof(Record));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(((Record *)Kelda_Seams_find(&one, &SheetKey))->where, 2);
  EXPECT_EQ(Kelda_Seams_find(&one, &SaveKey), &save->header);
  // No engine, or a record too small for its header: nothing made.
  EXPECT_EQ(Kelda_Seams_make(nullptr, &SheetKey, sizeof(Record)), nullptr);
  EXPECT_EQ(Kelda_Seams_find(nullptr, &SheetKey), nullptr);
  EXPECT_EQ(Kelda_Seams_make(&two, &SaveKey, 1), nullptr);
  Kelda_Seams_destroyAll(&one);
  EXPECT_EQ(one.seams, nullptr);
  EXPECT_EQ(Kelda_Seams_find(&two, &SheetKey), &other->header);
  Kelda_Seams_destroyAll(&two);
  EXPECT_EQ(two.seams, nullptr);
  Kelda_Seams_destroyAll(nullptr);
}

} // namespace
