/*
 * Tests the queue that takes UE2 handler calls to the command thread: calls with zero to fourteen
 * arguments, plain work posts, and work run directly under the handler lock. A queued call refers
 * to the cells that hold its handler and user data, so the tests can change those cells between
 * queueing and running. The handlers and cleanups write to two vectors owned by the fixture, which
 * are read once the queue has been waited for or a post has been refused. Waiting for the queue to
 * empty also closes it, so that later posts are refused.
 */
#include "ui/component/ue2/ue2_event.h"

#include <gtest/gtest.h>

#include <vector>

#include "libraries/platform/error.h"
#include "libraries/platform/event/command_processor.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "ui/component/component_slot.h"

namespace {

// One handler call as it arrived. The arity is set by the handler that ran and not taken from the
// arguments, so a call sent to the wrong handler can be seen.
struct Rec {
  int arity;
  std::vector<uintptr_t> args;
  void *user;
};

// The handlers are plain functions with no access to the fixture, so they reach its vectors
// through these pointers. SetUp points them at the current test's vectors before anything is
// queued.
std::vector<Rec> *calls;
std::vector<int> *cleanups;

// There is one handler for each arity, because the queue stores them under the common type
// UE2Event_Fn and a function must be called with its real signature.
void handler0(void *user) {
  Rec r;
  r.arity = 0;
  r.user = user;
  calls->push_back(r);
}
// A cleanup notes its arity alone, so the list of cleanups shows which calls were disposed of and
// in what order.
void cleanup0(void *user) {
  (void)user;
  cleanups->push_back(0);
}
void handler1(uintptr_t a0, void *user) {
  Rec r;
  r.arity = 1;
  r.user = user;
  r.args.push_back(a0);
  calls->push_back(r);
}
// Paired with an empty handler cell in one of the tests below, where it must run although no
// handler does.
void cleanup1(uintptr_t a0, void *user) {
  (void)user;
  cleanups->push_back(1);
  (void)a0;
}
// The arguments are stored in the order of the parameters, so two that were swapped on the way
// show up as a wrong value at their index.
void handler2(uintptr_t a0, uintptr_t a1, void *user) {
  Rec r;
  r.arity = 2;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  calls->push_back(r);
}
// Also used for a call whose guard is destroyed before it runs; the cleanup is still due then.
void cleanup2(uintptr_t a0, uintptr_t a1, void *user) {
  (void)user;
  cleanups->push_back(2);
  (void)a0;
  (void)a1;
}
void handler3(uintptr_t a0, uintptr_t a1, uintptr_t a2, void *user) {
  Rec r;
  r.arity = 3;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  calls->push_back(r);
}
void cleanup3(uintptr_t a0, uintptr_t a1, uintptr_t a2, void *user) {
  (void)user;
  cleanups->push_back(3);
  (void)a0;
  (void)a1;
  (void)a2;
}
void handler4(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, void *user) {
  Rec r;
  r.arity = 4;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  calls->push_back(r);
}
void cleanup4(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, void *user) {
  (void)user;
  cleanups->push_back(4);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
}
// In the test of all arities this handler's cell is emptied before the call runs, so arity 5 must
// be missing from the recorded calls.
void handler5(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, void *user) {
  Rec r;
  r.arity = 5;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  calls->push_back(r);
}
// Runs even though handler5 is skipped in that test: the cleanup does not depend on the handler.
void cleanup5(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, void *user) {
  (void)user;
  cleanups->push_back(5);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
}
void handler6(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, void *user) {
  Rec r;
  r.arity = 6;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  calls->push_back(r);
}
void cleanup6(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, void *user) {
  (void)user;
  cleanups->push_back(6);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
}
void handler7(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, void *user) {
  Rec r;
  r.arity = 7;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  r.args.push_back(a6);
  calls->push_back(r);
}
void cleanup7(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, void *user) {
  (void)user;
  cleanups->push_back(7);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
}
void handler8(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, void *user) {
  Rec r;
  r.arity = 8;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  r.args.push_back(a6);
  r.args.push_back(a7);
  calls->push_back(r);
}
void cleanup8(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, void *user) {
  (void)user;
  cleanups->push_back(8);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
  (void)a7;
}
void handler9(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, void *user) {
  Rec r;
  r.arity = 9;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  r.args.push_back(a6);
  r.args.push_back(a7);
  r.args.push_back(a8);
  calls->push_back(r);
}
void cleanup9(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, void *user) {
  (void)user;
  cleanups->push_back(9);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
  (void)a7;
  (void)a8;
}
void handler10(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, void *user) {
  Rec r;
  r.arity = 10;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  r.args.push_back(a6);
  r.args.push_back(a7);
  r.args.push_back(a8);
  r.args.push_back(a9);
  calls->push_back(r);
}
void cleanup10(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, void *user) {
  (void)user;
  cleanups->push_back(10);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
  (void)a7;
  (void)a8;
  (void)a9;
}
void handler11(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, void *user) {
  Rec r;
  r.arity = 11;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  r.args.push_back(a6);
  r.args.push_back(a7);
  r.args.push_back(a8);
  r.args.push_back(a9);
  r.args.push_back(a10);
  calls->push_back(r);
}
void cleanup11(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, void *user) {
  (void)user;
  cleanups->push_back(11);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
  (void)a7;
  (void)a8;
  (void)a9;
  (void)a10;
}
void handler12(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, void *user) {
  Rec r;
  r.arity = 12;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  r.args.push_back(a6);
  r.args.push_back(a7);
  r.args.push_back(a8);
  r.args.push_back(a9);
  r.args.push_back(a10);
  r.args.push_back(a11);
  calls->push_back(r);
}
void cleanup12(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, void *user) {
  (void)user;
  cleanups->push_back(12);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
  (void)a7;
  (void)a8;
  (void)a9;
  (void)a10;
  (void)a11;
}
void handler13(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, void *user) {
  Rec r;
  r.arity = 13;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  r.args.push_back(a6);
  r.args.push_back(a7);
  r.args.push_back(a8);
  r.args.push_back(a9);
  r.args.push_back(a10);
  r.args.push_back(a11);
  r.args.push_back(a12);
  calls->push_back(r);
}
void cleanup13(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, void *user) {
  (void)user;
  cleanups->push_back(13);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
  (void)a7;
  (void)a8;
  (void)a9;
  (void)a10;
  (void)a11;
  (void)a12;
}
// The widest call tested; together with the handler without arguments this makes the fifteen cells
// of the fixture.
void handler14(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, uintptr_t a13, void *user) {
  Rec r;
  r.arity = 14;
  r.user = user;
  r.args.push_back(a0);
  r.args.push_back(a1);
  r.args.push_back(a2);
  r.args.push_back(a3);
  r.args.push_back(a4);
  r.args.push_back(a5);
  r.args.push_back(a6);
  r.args.push_back(a7);
  r.args.push_back(a8);
  r.args.push_back(a9);
  r.args.push_back(a10);
  r.args.push_back(a11);
  r.args.push_back(a12);
  r.args.push_back(a13);
  calls->push_back(r);
}
void cleanup14(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10, uintptr_t a11, uintptr_t a12, uintptr_t a13, void *user) {
  (void)user;
  cleanups->push_back(14);
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
  (void)a7;
  (void)a8;
  (void)a9;
  (void)a10;
  (void)a11;
  (void)a12;
  (void)a13;
}

// Fills a method table with the base methods alone, through the untyped signature that
// IUnknownBaseClass_new is given here.
void fillOwner(void *table) { IUnknownBaseClass_fillMethods((IUnknown_Methods *)table); }

// Sets up the event queue on the engine threads and an owner object whose reference count shows
// how many queued calls still hold it.
class UE2EventTest : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    calls = &seen;
    cleanups = &cleaned;
    // Comes up before the owner is created and goes down after the owner has been released.
    ASSERT_EQ(VTableManager_initialise(ctx), 0);
    // Creates both the queue and the handler lock, as the two checks on the component slot
    // confirm; UE2Event_finalise must clear both again.
    run([&] { ASSERT_EQ(UE2Event_initialise(ctx), 0); });
    ASSERT_NE(Component_slot(ctx)->ue2Event, nullptr);
    ASSERT_NE(Component_slot(ctx)->ue2HandlerLock, nullptr);
    // Starts with one reference, held by the fixture and released in TearDown. A count of 1 at the
    // end of a test means that no queued call has kept the owner.
    owner = IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x10F0300, 3, fillOwner, nullptr);
    UE2Event_SyncData_initialise(ctx, &sync);
  }
  void TearDown() override {
    // The test's last reference goes while the queue and the class tables are still there.
    IUnknown_release(owner);
    run([&] { UE2Event_finalise(ctx); });
    EXPECT_EQ(Component_slot(ctx)->ue2Event, nullptr);
    EXPECT_EQ(Component_slot(ctx)->ue2HandlerLock, nullptr);
    VTableManager_finalise(ctx);
    EngineThreads::TearDown();
  }
  std::vector<Rec> seen;
  std::vector<int> cleaned;
  IUnknownBaseClass *owner = nullptr;
  UE2Event_SyncData sync = {};
  // The index is the arity, from 0 to 14. The queue is given the address of a cell, so the cells
  // are members that outlast the queued calls and not locals of a lambda.
  UE2Event_Fn handlerCells[15] = {};
  UE2Event_Fn cleanupCells[15] = {};
  // Passed by address like the handlers; the value 1 serves to be told apart from the one set
  // later.
  void *userData = (void *)1;
};

// Queues one call of each arity, then changes the user data and empties one handler cell before
// any of them can run. The handlers must see the cells as they are at run time, while the
// arguments are those given when queueing.
TEST_F(UE2EventTest, EveryArityRunsInOrderWithTheHandlerAndDataOfRunTime) {
  run([&] {
    // Holding the handler lock keeps the command thread from running a call
    // while they are queued and changed.
    UE2Event_SyncData_lock(&sync, 1);
    handlerCells[0] = (UE2Event_Fn)handler0;
    cleanupCells[0] = (UE2Event_Fn)cleanup0;
    EXPECT_EQ(UE2Event_queue(ctx, owner, &cleanupCells[0], &handlerCells[0], &sync, &userData), 0);
    handlerCells[1] = (UE2Event_Fn)handler1;
    cleanupCells[1] = (UE2Event_Fn)cleanup1;
    // The arguments are numbered as arity times 100 plus the position from 1, so a value tells
    // where it belongs: 101 here, and 301 to 303 for arity 3.
    EXPECT_EQ(UE2Event_queue1(ctx, owner, &cleanupCells[1], &handlerCells[1], 101, &sync, &userData), 0);
    handlerCells[2] = (UE2Event_Fn)handler2;
    cleanupCells[2] = (UE2Event_Fn)cleanup2;
    EXPECT_EQ(UE2Event_queue2(ctx, owner, &cleanupCells[2], &handlerCells[2], 201, 202, &sync, &userData), 0);
    handlerCells[3] = (UE2Event_Fn)handler3;
    cleanupCells[3] = (UE2Event_Fn)cleanup3;
    EXPECT_EQ(UE2Event_queue3(ctx, owner, &cleanupCells[3], &handlerCells[3], 301, 302, 303, &sync, &userData), 0);
    handlerCells[4] = (UE2Event_Fn)handler4;
    cleanupCells[4] = (UE2Event_Fn)cleanup4;
    EXPECT_EQ(UE2Event_queue4(ctx, owner, &cleanupCells[4], &handlerCells[4], 401, 402, 403, 404, &sync, &userData), 0);
    handlerCells[5] = (UE2Event_Fn)handler5;
    cleanupCells[5] = (UE2Event_Fn)cleanup5;
    EXPECT_EQ(UE2Event_queue5(ctx, owner, &cleanupCells[5], &handlerCells[5], 501, 502, 503, 504, 505, &sync, &userData), 0);
    handlerCells[6] = (UE2Event_Fn)handler6;
    cleanupCells[6] = (UE2Event_Fn)cleanup6;
    EXPECT_EQ(UE2Event_queue6(ctx, owner, &cleanupCells[6], &handlerCells[6], 601, 602, 603, 604, 605, 606, &sync, &userData), 0);
    handlerCells[7] = (UE2Event_Fn)handler7;
    cleanupCells[7] = (UE2Event_Fn)cleanup7;
    EXPECT_EQ(UE2Event_queue7(ctx, owner, &cleanupCells[7], &handlerCells[7], 701, 702, 703, 704, 705, 706, 707, &sync, &userData), 0);
    handlerCells[8] = (UE2Event_Fn)handler8;
    cleanupCells[8] = (UE2Event_Fn)cleanup8;
    EXPECT_EQ(UE2Event_queue8(ctx, owner, &cleanupCells[8], &handlerCells[8], 801, 802, 803, 804, 805, 806, 807, 808, &sync, &userData), 0);
    handlerCells[9] = (UE2Event_Fn)handler9;
    cleanupCells[9] = (UE2Event_Fn)cleanup9;
    EXPECT_EQ(UE2Event_queue9(ctx, owner, &cleanupCells[9], &handlerCells[9], 901, 902, 903, 904, 905, 906, 907, 908, 909, &sync, &userData), 0);
    handlerCells[10] = (UE2Event_Fn)handler10;
    cleanupCells[10] = (UE2Event_Fn)cleanup10;
    EXPECT_EQ(UE2Event_queue10(ctx, owner, &cleanupCells[10], &handlerCells[10], 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, &sync, &userData), 0);
    handlerCells[11] = (UE2Event_Fn)handler11;
    cleanupCells[11] = (UE2Event_Fn)cleanup11;
    EXPECT_EQ(UE2Event_queue11(ctx, owner, &cleanupCells[11], &handlerCells[11], 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1111, &sync, &userData), 0);
    handlerCells[12] = (UE2Event_Fn)handler12;
    cleanupCells[12] = (UE2Event_Fn)cleanup12;
    EXPECT_EQ(UE2Event_queue12(ctx, owner, &cleanupCells[12], &handlerCells[12], 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212, &sync, &userData), 0);
    handlerCells[13] = (UE2Event_Fn)handler13;
    cleanupCells[13] = (UE2Event_Fn)cleanup13;
    EXPECT_EQ(UE2Event_queue13(ctx, owner, &cleanupCells[13], &handlerCells[13], 1301, 1302, 1303, 1304, 1305, 1306, 1307, 1308, 1309, 1310, 1311, 1312, 1313, &sync, &userData), 0);
    handlerCells[14] = (UE2Event_Fn)handler14;
    cleanupCells[14] = (UE2Event_Fn)cleanup14;
    EXPECT_EQ(UE2Event_queue14(ctx, owner, &cleanupCells[14], &handlerCells[14], 1401, 1402, 1403, 1404, 1405, 1406, 1407, 1408, 1409, 1410, 1411, 1412, 1413, 1414, &sync, &userData), 0);
    // The fixture's own reference plus one for each of the fifteen calls waiting in the queue.
    EXPECT_EQ(owner->refCount, 16);
    // Changed after all calls were queued with 1 in place, so a handler that receives 7 proves
    // that the data is read at run time.
    userData = (void *)7;
    handlerCells[5] = nullptr; // the call queued with it finds no handler
    handlerCells[5] = nullptr; // the call queued with it finds no handler
    // Must come before the wait: the command thread needs this lock to run the calls, and the
    // queue could not empty while it is held here.
    UE2Event_SyncData_lock(&sync, 0);
    UE2Event_queueWaitEmpty(ctx);
  });
  // Fifteen calls were queued and the one with the emptied cell is not recorded.
  ASSERT_EQ(seen.size(), 14u);
  for (size_t k = 0; k < seen.size(); k++) {
    // Maps the index to the arity, stepping over the missing 5: index 4 is arity 4, index 5 is
    // arity 6 and index 13 is arity 14.
    int n = k < 5 ? (int)k : (int)k + 1;
    EXPECT_EQ(seen[k].arity, n);
    EXPECT_EQ(seen[k].user, (void *)7);
    ASSERT_EQ(seen[k].args.size(), (size_t)n);
    // For arity 6 the first value is 6 * 100 + 0 + 1 = 601 and the last is 606.
    for (int i = 0; i < n; i++) EXPECT_EQ(seen[k].args[i], (uintptr_t)(n * 100 + i + 1));
  }
  std::vector<int> order;
  // All fifteen cleanups are expected in queueing order, including 5, whose handler was skipped.
  for (int n = 0; n < 15; n++) order.push_back(n);
  EXPECT_EQ(cleaned, order);
  // Each call has given back its reference to the owner, the skipped one as well.
  EXPECT_EQ(owner->refCount, 1);
}

// Covers two ways for a call to lose its handler: the guard is destroyed while the call waits, or
// the handler cell is empty from the start. In both cases the cleanup runs and the owner is
// released.
TEST_F(UE2EventTest, DestroyedGuardOrEmptyCellSkipsTheHandlerButCleansUp) {
  run([&] {
    // Keeps the call in the queue until its guard has been destroyed.
    UE2Event_SyncData_lock(&sync, 1);
    handlerCells[2] = (UE2Event_Fn)handler2;
    cleanupCells[2] = (UE2Event_Fn)cleanup2;
    EXPECT_EQ(UE2Event_queue2(ctx, owner, &cleanupCells[2], &handlerCells[2], 1, 2, &sync, &userData), 0);
    UE2Event_SyncData_destroy(&sync); // recursive: taken inside our own hold
    // Destroying the guard does not end the hold taken above, so it still has to be let go for the
    // call to run.
    UE2Event_SyncData_lock(&sync, 0);
    // A fresh guard, so that the second call is skipped for its empty cell and not for a destroyed
    // guard. It is local to this lambda, and the wait below must finish before it goes out of
    // scope.
    UE2Event_SyncData other;
    UE2Event_SyncData_initialise(ctx, &other);
    UE2Event_SyncData_lock(&other, 1);
    handlerCells[1] = nullptr;
    cleanupCells[1] = (UE2Event_Fn)cleanup1;
    EXPECT_EQ(UE2Event_queue1(ctx, owner, &cleanupCells[1], &handlerCells[1], 5, &other, &userData), 0);
    UE2Event_SyncData_lock(&other, 0);
    UE2Event_queueWaitEmpty(ctx);
  });
  EXPECT_TRUE(seen.empty());
  // The cleanups keep the order of queueing: arity 2 first, then arity 1.
  EXPECT_EQ(cleaned, (std::vector<int>{2, 1}));
  EXPECT_EQ(owner->refCount, 1);
}

// Sums up what ran: work adds its number, and the disposal takes away a thousand times its number.
// One value thus shows how often each of them ran, as long as the numbers stay small.
int worked;
// The pointer carries the number itself and does not point to anything.
void work(void *data) { worked += (int)(intptr_t)data; }
void workGone(void *data) { worked -= 1000 * (int)(intptr_t)data; }

TEST_F(UE2EventTest, PostsAfterTheQueueDrainedAreRefusedAndCleanedUp) {
  // Reset because it is a global that other tests change too.
  worked = 0;
  run([&] {
    // The disposal may be null when the data needs none.
    EXPECT_EQ(UE2Event_post(ctx, work, nullptr, (void *)3), 0);
    // Lets the posted work finish, so that the sum can be read, and closes the queue for the posts
    // that follow.
    UE2Event_queueWaitEmpty(ctx);
    EXPECT_EQ(worked, 3);
    handlerCells[0] = (UE2Event_Fn)handler0;
    cleanupCells[0] = (UE2Event_Fn)cleanup0;
    EXPECT_EQ(UE2Event_queue(ctx, owner, &cleanupCells[0], &handlerCells[0], &sync, &userData),
              Error_CmdProc_Frozen);
    // The cleanup has already run when the refused call returns, and the owner's count below is
    // back at 1, so the caller has nothing to undo.
    EXPECT_EQ(cleaned, (std::vector<int>{0}));
    EXPECT_EQ(owner->refCount, 1);
    // The work must not run and the disposal must run once with 2, which takes 2000 from the 3
    // already there and leaves -1997.
    EXPECT_EQ(UE2Event_post(ctx, work, workGone, (void *)2), Error_CmdProc_Frozen);
  });
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(worked, 3 - 2000);
}

// A post that fails at any of its allocations has run the data's disposal,
// once, and not the work: the caller owns nothing after a post.
TEST_F(UE2EventTest, EveryFailedPostHasDisposedOfItsDataOnce) {
  run([&] {
    // Guards against a test that passes without any allocation having failed.
    bool sawFailure = false;
    // Fails allocation n of the post, from the first on. A round that gets through drains the
    // queue and so closes it, after which a further post would be refused; a successful round can
    // therefore be no other than the last.
    for (unsigned long n = 1; n <= 4; n++) {
      worked = 0;
      Pal_Mem_Test_failAllocation(n, 1);
      int rc = UE2Event_post(ctx, work, workGone, (void *)1);
      bool failed = Pal_Mem_Test_failuresInjected() != 0;
      // Disarmed before the checks and the wait, so that an unused failure cannot hit something
      // other than the post.
      Pal_Mem_Test_disarm();
      if (failed) {
        sawFailure = true;
        EXPECT_EQ(rc, Error_OutOfMemory) << n;
        // One disposal and no work gives -1000; a second disposal would give -2000, and work that
        // ran as well would give -999.
        EXPECT_EQ(worked, -1000) << n;
      } else {
        EXPECT_EQ(rc, 0) << n;
        // An accepted post runs on the command thread, so its effect can be read after this wait.
        UE2Event_queueWaitEmpty(ctx);
        // On success both run once: the work adds 1 and the disposal takes 1000, which makes -999.
        EXPECT_EQ(worked, 1 - 1000) << n;
      }
    }
    EXPECT_TRUE(sawFailure);
  });
}

// Work run as a handler holds the handler lock, so that a control destroyed
// on another thread waits for it as it waits for a running handler.
int heldDepth;
// Runs as the work itself and reads the lock's depth from inside, the one moment when the lock
// should be held. The context comes in as the work's data.
void noteDepth(void *ctx) { heldDepth = RecursiveMutex_heldDepth(Component_slot(((Kelda_Context *)ctx))->ue2HandlerLock); }

TEST_F(UE2EventTest, WorkRunAsAHandlerHoldsTheHandlerLock) {
  run([&] {
    heldDepth = 0;
    // The context is passed twice: once for the call and once as the data for noteDepth. The
    // result is read straight after, without waiting for the queue.
    UE2Event_runAsHandler(ctx, noteDepth, ctx);
    // Held exactly once during the work, and let go again by the time the call has returned.
    EXPECT_EQ(heldDepth, 1);
    EXPECT_EQ(RecursiveMutex_heldDepth(Component_slot(ctx)->ue2HandlerLock), 0);
  });
}

} // namespace
