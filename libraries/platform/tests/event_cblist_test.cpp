/*
 * Checks callback lists, which hold error and information callbacks separately and call them in
 * order, and target lists, which map a code to a target. Every test callback ends in cbA, which
 * appends its item number to the log that the global calls points to; error() and info() clear
 * that log, dispatch one kind and return the order seen. Allocated bytes are compared before
 * creation and after destruction, so anything left behind fails the test.
 */
#include "libraries/platform/event/event_cblist.h"

#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/memory/pal_mem_test.h"

namespace {

struct Calls {
  std::vector<int> order; // item data of each call, as ints
  // The numbers the tests register start at 1, so the default 0 stops nothing.
  int stopAt = 0;         // item data whose callback answers nonzero
};
// Set to the fixture's log in SetUp, and also passed as the report so cbA can check that the
// pointer arrives unchanged.
Calls *calls;

int cbA(Quarel_Context *, int code, void *report, void *item) {
  EXPECT_EQ(code, 77);
  EXPECT_EQ(report, (void *)calls);
  int id = (int)(intptr_t)item;
  calls->order.push_back(id);
  return id == calls->stopAt;
}
// A list recognises an entry by its function, so separate functions are needed to hold several
// entries of one kind.
int cbB(Quarel_Context *c, int code, void *report, void *item) { return cbA(c, code, report, item); }
int cbC(Quarel_Context *c, int code, void *report, void *item) { return cbA(c, code, report, item); }

void *id(int n) { return (void *)(intptr_t)n; }

class CallbackLists : public ::testing::Test {
protected:
  void SetUp() override {
    // Read before the list is created, so the check in TearDown covers the list and any entries
    // still in it.
    before = Pal_Mem_Test_allocatedBytes();
    calls = &log;
    ASSERT_EQ(Event_CbList_create(&list), 0);
  }
  void TearDown() override {
    Event_CbList_destroy(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
  std::vector<int> error() {
    log.order.clear();
    EXPECT_EQ(Event_CbList_handleErrorEvent(list, nullptr, 77, calls), 0);
    return log.order;
  }
  std::vector<int> info() {
    log.order.clear();
    EXPECT_EQ(Event_CbList_handleInfoEvent(list, nullptr, 77, calls), 0);
    return log.order;
  }
  Event_CbList *list = nullptr;
  Calls log;
  size_t before = 0;
};

TEST_F(CallbackLists, KindsAreKeptApartAndAFunctionIsHeldOncePerKind) {
  EXPECT_EQ(Event_CbList_errorEntryAdd(list, cbA, nullptr, 1, id(1)), 0);
  EXPECT_EQ(Event_CbList_errorEntryAdd(list, cbA, nullptr, 1, id(9)), 0); // kept with data 1
  EXPECT_EQ(Event_CbList_infoEntryAdd(list, cbA, nullptr, 1, id(2)), 0);
  EXPECT_EQ(Event_CbList_errorEntryAdd(list, cbB, nullptr, 1, id(3)), 0);
  EXPECT_EQ(error(), (std::vector<int>{1, 3}));
  EXPECT_EQ(info(), (std::vector<int>{2}));
  // cbA is registered under both kinds; only its error entry may go.
  Event_CbList_errorEntryRemove(list, cbA);
  EXPECT_EQ(error(), (std::vector<int>{3}));
  EXPECT_EQ(info(), (std::vector<int>{2}));
  Event_CbList_infoEntryRemove(list, cbC); // absent: nothing
  Event_CbList_errorEntryRemove(nullptr, cbA);
}

TEST_F(CallbackLists, PlacementFollowsTheReferenceOfTheSameKind) {
  ASSERT_EQ(Event_CbList_errorEntryAdd(list, cbA, nullptr, 1, id(1)), 0);
  ASSERT_EQ(Event_CbList_errorEntryAdd(list, cbB, cbA, 2, id(2)), 0);   // before A
  ASSERT_EQ(Event_CbList_errorEntryAdd(list, cbC, cbB, 3, id(3)), 0);   // after B
  // The order grows from 1 to 2, 1 and then 2, 3, 1.
  EXPECT_EQ(error(), (std::vector<int>{2, 3, 1}));
  // An information callback cannot serve as reference for an error one.
  ASSERT_EQ(Event_CbList_infoEntryAdd(list, cbA, nullptr, 0, id(4)), 0);
  // cbC is registered only as an error callback, so the information list has no such reference and
  // the add is refused.
  EXPECT_EQ(Event_CbList_infoEntryAdd(list, cbB, cbC, 2, id(5)), 0x6501);
}

TEST_F(CallbackLists, ANonzeroAnswerStopsLaterCallbacksOfThatKind) {
  ASSERT_EQ(Event_CbList_infoEntryAdd(list, cbA, nullptr, 1, id(1)), 0);
  ASSERT_EQ(Event_CbList_infoEntryAdd(list, cbB, nullptr, 1, id(2)), 0);
  ASSERT_EQ(Event_CbList_infoEntryAdd(list, cbC, nullptr, 1, id(3)), 0);
  log.stopAt = 2;
  // Callback 2 is still logged because it runs before its answer is known, and 3 is never reached.
  // info() also expects 0 from the handler, so a stop is not reported as a failure.
  EXPECT_EQ(info(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Event_CbList_handleInfoEvent(nullptr, nullptr, 77, calls), 0);
}

TEST_F(CallbackLists, NullListAndMemoryFailure) {
  EXPECT_EQ(Event_CbList_errorEntryAdd(nullptr, cbA, nullptr, 1, nullptr), 0x6500);
  Pal_Mem_Test_failAllocation(1, 1);
  // The answer 1 is the out of memory code, and the list must stay empty and usable afterwards.
  EXPECT_EQ(Event_CbList_errorEntryAdd(list, cbA, nullptr, 1, nullptr), 1);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(error(), (std::vector<int>{}));
}

TEST(TargetLists, PairsSetReplaceAndFallBack) {
  size_t before = Pal_Mem_Test_allocatedBytes();
  Event_TargetList *t = nullptr;
  ASSERT_EQ(Event_TargetList_create(&t), 0);
  // A code with no pair answers 3, the fallback.
  EXPECT_EQ(Event_TargetList_getInfoTarget(t, 0x10032), 3);
  EXPECT_EQ(Event_TargetList_setInfoTarget(t, 0x10032, 1), 0);
  // A second pair, there to show later that removing the first leaves its neighbour intact.
  EXPECT_EQ(Event_TargetList_setInfoTarget(t, 0x10033, 2), 0);
  EXPECT_EQ(Event_TargetList_getInfoTarget(t, 0x10032), 1);
  EXPECT_EQ(Event_TargetList_setInfoTarget(t, 0x10032, 2), 0);
  EXPECT_EQ(Event_TargetList_getInfoTarget(t, 0x10032), 2);
  EXPECT_EQ(Event_TargetList_setInfoTarget(t, 0x10032, 0), 0); // no change
  EXPECT_EQ(Event_TargetList_setInfoTarget(t, 0x10032, 4), 0);
  // Setting 0 and then 4 both succeeded, yet the 2 stored earlier stands.
  EXPECT_EQ(Event_TargetList_getInfoTarget(t, 0x10032), 2);
  EXPECT_EQ(Event_TargetList_setInfoTarget(t, 0x10032, 3), 0); // removes the pair
  EXPECT_EQ(Event_TargetList_getInfoTarget(t, 0x10032), 3);
  EXPECT_EQ(Event_TargetList_getInfoTarget(t, 0x10033), 2);
  EXPECT_EQ(Event_TargetList_getInfoTarget(nullptr, 0x10033), 3);
  EXPECT_EQ(Event_TargetList_setInfoTarget(nullptr, 1, 1), 0x6503);
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(Event_TargetList_setInfoTarget(t, 5, 1), 1);
  Pal_Mem_Test_disarm();
  // The failed set left no partial pair, so code 5 still gets the fallback.
  EXPECT_EQ(Event_TargetList_getInfoTarget(t, 5), 3);
  Event_TargetList_destroy(&t);
  EXPECT_EQ(t, nullptr);
  // Destroying again through the cleared pointer must do nothing.
  Event_TargetList_destroy(&t);
  EXPECT_EQ(Event_TargetList_create(nullptr), 8);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
}

} // namespace
