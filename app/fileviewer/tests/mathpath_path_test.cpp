/*
 * Checks that a math path layout is driven through the function pointers in its own record.
 * CountingPath starts with a real MathpathPath, so set-up and destroy calls land in functions that
 * store or count what they got. The second test leaves pieces out and expects an error, or
 * nothing, in place of a call.
 */
#include <gtest/gtest.h>

#include "app/fileviewer/pages/mathpath_path.h"
#include "ui/component/ue2_error.h"

namespace {

// A layout that records what was asked of it.
struct CountingPath {
  // Must stay the first member: the two callbacks cast the MathpathPath pointer back to the whole
  // CountingPath.
  MathpathPath head;
  int destroyed;
  UE2MathPath *setUp;
  UE2Error *result;
};

void countingDestroy(MathpathPath *path) { ((CountingPath *)path)->destroyed++; }

UE2Error *countingSetup(MathpathPath *path, UE2MathPath *mathPath)
{
  CountingPath *p = (CountingPath *)path;
  p->setUp = mathPath;
  return p->result;
}

TEST(MathpathPathTest, DispatchesThroughTheRecordsOwnFunctions)
{
  CountingPath p = {{countingDestroy, countingSetup}, 0, nullptr, nullptr};
  UE2MathPath *target = (UE2MathPath *)&p; // never dereferenced
  EXPECT_EQ(MathpathPath_setupPanel(&p.head, target), nullptr);
  EXPECT_EQ(p.setUp, target);

  // The set-up function's error is handed back as it is.
  p.result = UE2Error_createErrorNum(nullptr, UE2Error_CreateFailed);
  EXPECT_EQ(MathpathPath_setupPanel(&p.head, target), p.result);
  UE2Error_destroy(p.result);

  MathpathPath_destroy(&p.head);
  EXPECT_EQ(p.destroyed, 1);
}

TEST(MathpathPathTest, RefusesMissingPiecesWithoutCalling)
{
  CountingPath p = {{countingDestroy, nullptr}, 0, nullptr, nullptr};
  UE2MathPath *target = (UE2MathPath *)&p;
  struct Case {
    MathpathPath *path;
    UE2MathPath *mathPath;
  } cases[] = {{nullptr, target}, {&p.head, nullptr}, {&p.head, target}};
  // A null path, a null target and a record without a set-up function give the same error number.
  for (const Case &c : cases) {
    UE2Error *e = MathpathPath_setupPanel(c.path, c.mathPath);
    int number = 0;
    UE2Error_getNumber(e, &number);
    EXPECT_EQ(number, UE2Error_BadArgument);
    UE2Error_destroy(e);
  }
  MathpathPath_destroy(nullptr);
  MathpathPath empty = {nullptr, nullptr};
  // A record without a destroy function is accepted, as a null path is.
  MathpathPath_destroy(&empty);
  EXPECT_EQ(p.destroyed, 0);
}

} // namespace
