// The application event queue: merging, dropping, room making, ordering of
// high-quality updates and shut-down, checked on the queue's contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/app_event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/core/tests/support/test_support.h"

namespace {

int released;
void countRelease(OsHooks_CoreEvent *) { released++; }

AppEvent ev(int kind, int code, intptr_t d0 = 0, intptr_t d1 = 0, intptr_t d2 = 0, intptr_t d3 = 0) {
  AppEvent e;
  memset(&e, 0, sizeof e);
  e.kind = kind;
  e.destroy = countRelease;
  e.e.code = code;
  e.e.core = KeldaTest_core();
  e.e.data[0] = d0;
  e.e.data[1] = d1;
  e.e.data[2] = d2;
  e.e.data[3] = d3;
  return e;
}

AppEvent key(int k, int repeat = 0) { return ev(0, AppEvent_Host_KeyPress, k, repeat); }
AppEvent keyUp(int k) { return ev(0, AppEvent_Host_KeyRelease, k); }
AppEvent pan(int dx, int dy) { return ev(1, AppEvent_Pan, dx, dy, AppEvent_DirectAlt); }
AppEvent zoom(int x, int y, int value) { return ev(1, AppEvent_Zoom, x, y, value, AppEvent_Direct); }
AppEvent custom(int tag) { return ev(1, AppEvent_Custom, 0, tag); }
AppEvent hq(int fn, int kind) { return ev(1, AppEvent_HqUpdate, fn, 0, kind); }
AppEvent pointer(int code, uint32_t time, int id, int x, int y) {
  return ev(1, code, (intptr_t)time, id, x, y);
}

// One line per queued event, oldest first: "code:d0,d1,d2".
std::string dump(AppEvent_Queue *q) {
  std::string out;
  for (int i = 0; i < q->count; i++) {
    const AppEvent &e = q->slots[(q->head + i) % APPEVENT_SLOTS];
    out += std::to_string(e.e.code) + ":" + std::to_string(e.e.data[0]) + "," +
           std::to_string(e.e.data[1]) + "," + std::to_string(e.e.data[2]) + " ";
  }
  return out;
}

class AppEventQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    released = 0;
    AppEvent shut = ev(0, AppEvent_Host_ShutDown);
    shut.destroy = nullptr;
    ASSERT_EQ(AppEvent_queueCreate(KeldaTest_context(), &q, &shut), 0);
  }
  void TearDown() override {
    EXPECT_EQ(AppEvent_checkForGaps(q), 0) << dump(q);
    AppEvent_queueDestroy(q);
  }
  int tail(const AppEvent &e) { return AppEvent_enqueueAtTail(q, &e); }
  AppEvent take() {
    AppEvent out;
    EXPECT_EQ(AppEvent_dequeue(q, &out, 0, 0), 0);
    return out;
  }
  AppEvent_Queue *q = nullptr;
};

TEST_F(AppEventQueue, CreateRejectsNullArguments) {
  AppEvent_Queue *other = (AppEvent_Queue *)1;
  AppEvent shut = ev(0, AppEvent_Host_ShutDown);
  EXPECT_EQ(AppEvent_queueCreate(nullptr, &other, &shut), Error_MissingArgument);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(AppEvent_queueCreate(KeldaTest_context(), nullptr, &shut), Error_MissingArgument);
  EXPECT_EQ(AppEvent_enqueueAtTail(nullptr, &shut), 0);
  EXPECT_EQ(AppEvent_dequeue(nullptr, &shut, 0, 0), Error_MissingArgument);
}

// A full queue folds the first of two direct pans (an unrelated event between
// them) into the second and frees one slot.
TEST_F(AppEventQueue, FullQueueRollsDirectPansTogether) {
  ASSERT_EQ(tail(pan(1, 2)), 1);
  ASSERT_EQ(tail(custom(0)), 1);
  ASSERT_EQ(tail(pan(3, 4)), 1);
  for (int i = 1; q->count < APPEVENT_SLOTS; i++) ASSERT_EQ(tail(custom(i)), 1);
  EXPECT_EQ(tail(custom(99)), 1);
  EXPECT_EQ(q->count, APPEVENT_SLOTS);
  EXPECT_EQ(dump(q).substr(0, 18), "4:0,0,0 16:4,6,655");
  EXPECT_EQ(released, 0); // folded, not released
}

TEST_F(AppEventQueue, PointerMovesMergeUntilADownOrUp) {
  ASSERT_EQ(tail(pointer(AppEvent_PointerDown, 0, 7, 1, 1)), 1);
  ASSERT_EQ(tail(pointer(AppEvent_PointerMove, 10, 7, 5, 5)), 1);
  ASSERT_EQ(tail(custom(1)), 1);
  EXPECT_EQ(tail(pointer(AppEvent_PointerMove, 20, 7, 9, 8)), 1);
  EXPECT_EQ(q->count, 3);
  EXPECT_EQ(dump(q), "22:0,7,1 23:20,7,9 4:0,1,0 ");
  // Another pointer's move, or one after an up, gets its own slot.
  ASSERT_EQ(tail(pointer(AppEvent_PointerMove, 30, 8, 2, 2)), 1);
  ASSERT_EQ(tail(pointer(AppEvent_PointerUp, 40, 7, 9, 8)), 1);
  ASSERT_EQ(tail(pointer(AppEvent_PointerMove, 50, 7, 3, 3)), 1);
  EXPECT_EQ(q->count, 6);
}

TEST_F(AppEventQueue, PointerThresholdDropsSmallQuickMoves) {
  AppEvent_setPointerThreshold(q, 5);
  ASSERT_EQ(tail(pointer(AppEvent_PointerDown, 1000, 7, 10, 10)), 1);
  EXPECT_EQ(tail(pointer(AppEvent_PointerMove, 1100, 7, 13, 10)), 1); // dropped
  EXPECT_EQ(q->count, 1);
  EXPECT_EQ(tail(pointer(AppEvent_PointerMove, 1250, 7, 13, 10)), 1); // too late to drop
  EXPECT_EQ(q->count, 2);
  EXPECT_EQ(tail(pointer(AppEvent_PointerMove, 1300, 7, 30, 10)), 1); // merged: far away
  EXPECT_EQ(dump(q), "22:1000,7,10 23:1300,7,30 ");
  AppEvent_setPointerThreshold(q, -1); // ignored
  EXPECT_EQ(q->pointerThreshold, 5);
}

TEST_F(AppEventQueue, GotoPageUpdatesTheQueuedRequest) {
  AppEvent_GotoPageRequest request = {1, 0};
  ASSERT_EQ(tail(ev(1, AppEvent_GotoPage, (intptr_t)&request, 0, 3)), 1);
  EXPECT_EQ(AppEvent_checkGotoPageEvent(q), 1);
  EXPECT_EQ(tail(ev(1, AppEvent_GotoPage, 0, 0, 7)), 3);
  EXPECT_EQ(q->count, 1);
  EXPECT_EQ(q->slots[q->head].e.data[2], 7);
}

// The engine's own keys (pages, zoom, the device keys) from 0x10000 up.
const int Nav = 0x101D0;

TEST_F(AppEventQueue, NinthKeyPressMakesRoomAndRepeatsNever) {
  for (int k = 1; k <= 8; k++) ASSERT_EQ(tail(key(Nav + k)), 1);
  EXPECT_EQ(tail(key(Nav + 9, 1)), 0); // a repeat never makes room
  EXPECT_EQ(released, 0);
  EXPECT_EQ(tail(key(Nav + 9)), 1);    // the first first-press goes
  EXPECT_EQ(released, 1);
  EXPECT_EQ(q->count, 8);
  EXPECT_EQ(take().e.data[0], Nav + 2);
}

// Typed keys (characters, backspace, return, the caret keys) are never
// thrown away to make room, whether the key limit or the ring is full: a
// navigation key goes instead, and with none the new event is refused
// (the host holds it) with every typed key still queued in order.
TEST_F(AppEventQueue, TypedKeysAreRefusedRatherThanDropped) {
  const int typed[] = {'W', 'W', 8, 'W', 10, 1, 'x', 'W'};
  for (int k : typed) {
    ASSERT_EQ(tail(key(k)), 1);
    ASSERT_EQ(tail(keyUp(k)), 1);
  }
  EXPECT_EQ(tail(key('W')), 0);
  EXPECT_EQ(released, 0);
  // A queued navigation key makes room for a typed one.
  AppEvent_emptyQueue(q);
  released = 0;
  ASSERT_EQ(tail(key(Nav + 1)), 1);
  for (int i = 0; i < 7; i++) ASSERT_EQ(tail(key(typed[i])), 1);
  EXPECT_EQ(tail(key(typed[7])), 1);
  EXPECT_EQ(released, 1);
  for (int k : typed) EXPECT_EQ(take().e.data[0], k);
  // A ring full of typed presses and releases (under the key limit) refuses
  // the next event that has nothing else to displace.
  AppEvent_emptyQueue(q);
  released = 0;
  q->maxKeyPresses = 48;
  for (int i = 0; i < APPEVENT_SLOTS / 2; i++) {
    ASSERT_EQ(tail(key('a' + i % 26)), 1);
    ASSERT_EQ(tail(keyUp('a' + i % 26)), 1);
  }
  EXPECT_EQ(tail(keyUp('z')), 0);
  EXPECT_EQ(tail(custom(1)), 0);
  EXPECT_EQ(q->count, APPEVENT_SLOTS);
  EXPECT_EQ(released, 0);
}

TEST_F(AppEventQueue, RoomMakersInTheirOrder) {
  // A press and its release go together before a lone first press.
  ASSERT_EQ(tail(key(Nav + 1)), 1);
  ASSERT_EQ(tail(key(Nav + 2)), 1);
  ASSERT_EQ(tail(keyUp(Nav + 2)), 1);
  for (int k = 3; k <= 8; k++) ASSERT_EQ(tail(key(Nav + k)), 1);
  EXPECT_EQ(AppEvent_removeFirstKeyPressAndReleasePair(q), 1);
  EXPECT_EQ(dump(q).substr(0, 28), "65540:" + std::to_string(Nav + 1) + ",0,0 65540:" + std::to_string(Nav + 3) + ",");
  // A release removes queued repeats first.
  ASSERT_EQ(tail(key(Nav + 3, 2)), 1);
  EXPECT_EQ(tail(keyUp(Nav + 3)), 1);
  for (int i = 0; i < q->count; i++) EXPECT_FALSE(q->slots[(q->head + i) % 48].e.data[1] > 0 &&
                                                  q->slots[(q->head + i) % 48].e.code == 0x10004);
  // Adjacent zooms with one origin: the earlier goes.
  AppEvent_emptyQueue(q);
  ASSERT_EQ(tail(zoom(5, 5, 100)), 1);
  ASSERT_EQ(tail(zoom(5, 5, 200)), 1);
  EXPECT_EQ(AppEvent_removePrevDirectZoom(q), 1);
  EXPECT_EQ(dump(q), "19:5,5,200 ");
  // A pointer down with a later up of the same pointer: both go.
  ASSERT_EQ(tail(pointer(AppEvent_PointerDown, 0, 3, 0, 0)), 1);
  ASSERT_EQ(tail(pointer(AppEvent_PointerUp, 0, 4, 0, 0)), 1);
  ASSERT_EQ(tail(pointer(AppEvent_PointerUp, 0, 3, 0, 0)), 1);
  EXPECT_EQ(AppEvent_removePointerPressPairs(q), 1);
  EXPECT_EQ(dump(q), "19:5,5,200 24:0,4,0 ");
}

// An update after a pan lands in front of the first zoom behind the pans
// when a pan was taken since the last update; otherwise at the tail.
TEST_F(AppEventQueue, HighQualityUpdateSlotsInFrontOfTheNextGesture) {
  for (int panSince = 0; panSince <= 1; panSince++) {
    AppEvent_emptyQueue(q);
    q->panSinceHq = panSince;
    ASSERT_EQ(tail(pan(1, 1)), 1);
    ASSERT_EQ(tail(pan(2, 2)), 1);
    ASSERT_EQ(tail(zoom(0, 0, 5)), 1);
    ASSERT_EQ(tail(hq(77, 1)), 1);
    EXPECT_EQ(dump(q), panSince ? "16:1,1,65540 16:2,2,65540 5:77,0,1 19:0,0,5 "
                                : "16:1,1,65540 16:2,2,65540 19:0,0,5 5:77,0,1 ");
    // A second update from the same function replaces the first.
    ASSERT_EQ(tail(hq(77, 1)), 1);
    EXPECT_EQ(q->count, 4);
  }
  EXPECT_EQ(AppEvent_checkHqUpdates(q), 1);
}

// Into a full queue: making room folds the two pans, which moves events; the
// update must still land right before the zoom.
TEST_F(AppEventQueue, HighQualityUpdateIntoAFullQueueLandsBeforeTheZoom) {
  q->panSinceHq = 1;
  ASSERT_EQ(tail(pan(1, 1)), 1);
  ASSERT_EQ(tail(pan(2, 2)), 1);
  ASSERT_EQ(tail(zoom(0, 0, 5)), 1);
  for (int i = 0; q->count < APPEVENT_SLOTS; i++) ASSERT_EQ(tail(custom(i)), 1);
  ASSERT_EQ(tail(hq(77, 1)), 1);
  EXPECT_EQ(dump(q).substr(0, 33), "16:3,3,65540 5:77,0,1 19:0,0,5 4:");
}

TEST_F(AppEventQueue, DequeueKeepsTrackOfGesturesSinceTheLastUpdate) {
  ASSERT_EQ(tail(pan(1, 1)), 1);
  ASSERT_EQ(tail(zoom(0, 0, 5)), 1);
  ASSERT_EQ(tail(hq(1, 1)), 1);
  take();
  EXPECT_EQ(q->panSinceHq, 1);
  take();
  EXPECT_EQ(q->zoomSinceHq, 1);
  take();
  EXPECT_EQ(q->panSinceHq, 0);
  EXPECT_EQ(q->zoomSinceHq, 1);
}

TEST_F(AppEventQueue, HeadInsertionAndRemoval) {
  ASSERT_EQ(tail(custom(1)), 1);
  ASSERT_EQ(tail(custom(2)), 1);
  AppEvent first = custom(0);
  ASSERT_EQ(AppEvent_enqueueAtHead(q, &first), 1);
  ASSERT_EQ(tail(custom(3)), 1);
  EXPECT_EQ(dump(q), "4:0,0,0 4:0,1,0 4:0,2,0 4:0,3,0 ");
  // Remove a middle event with release, then the head without.
  EXPECT_EQ(AppEvent_removeEvent(q, (q->head + 2) % 48, 1), 1);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(AppEvent_removeEvent(q, q->head, 0), 1);
  EXPECT_EQ(dump(q), "4:0,1,0 4:0,3,0 ");
  EXPECT_EQ(AppEvent_removeEvent(q, (q->head + 5) % 48, 1), 0); // outside the ring
  EXPECT_EQ(AppEvent_removeEvent(q, 48, 1), 0);
  AppEvent before = custom(9);
  EXPECT_EQ(AppEvent_insertEvent(q, (q->head + 1) % 48, &before), 1);
  EXPECT_EQ(dump(q), "4:0,1,0 4:0,9,0 4:0,3,0 ");
}

TEST_F(AppEventQueue, ControlEventsFoldOrThin) {
  ASSERT_EQ(tail(pan(1, 0)), 1);
  ASSERT_EQ(tail(pan(2, 0)), 1);
  ASSERT_EQ(tail(pan(4, 0)), 1);
  ASSERT_EQ(tail(custom(0)), 1);
  AppEvent_clearControlEvents(q, AppEvent_Pan, 1); // sums into the last pan before the newest
  EXPECT_EQ(dump(q), "16:7,0,65540 4:0,0,0 ");
  AppEvent_emptyQueue(q);
  ASSERT_EQ(tail(pan(1, 0)), 1);
  ASSERT_EQ(tail(pan(2, 0)), 1);
  ASSERT_EQ(tail(zoom(1, 1, 2)), 1);
  ASSERT_EQ(tail(zoom(1, 1, 3)), 1);
  AppEvent_clearControlEvents(q, AppEvent_Pan, 0); // the first of a run survives
  AppEvent_clearControlEvents(q, AppEvent_Zoom, 0);
  EXPECT_EQ(dump(q), "16:1,0,65540 19:1,1,2 ");
  AppEvent_clearControlEvents(q, 3, 0); // other codes do nothing
  EXPECT_EQ(q->count, 2);
}

TEST_F(AppEventQueue, ControlEventLimitAndItsSetting) {
  AppEvent_setMaxControlEvents(q, 0);
  AppEvent_setMaxControlEvents(q, 21);
  EXPECT_EQ(q->maxControlEvents, 20);
  AppEvent_setMaxControlEvents(q, 2);
  ASSERT_EQ(tail(zoom(1, 1, 1)), 1);
  ASSERT_EQ(tail(zoom(2, 2, 1)), 1);
  EXPECT_EQ(tail(zoom(3, 3, 1)), 0); // nothing can be folded
  ASSERT_EQ(tail(custom(0)), 1);
  EXPECT_EQ(q->count, 3);
}

TEST_F(AppEventQueue, ShutDownQueueTakesOnlyTheShutDownEvent) {
  ASSERT_EQ(tail(custom(1)), 1);
  ASSERT_EQ(tail(custom(2)), 1);
  AppEvent_shutdown(q);
  EXPECT_EQ(tail(custom(3)), 2);
  AppEvent head = custom(4);
  EXPECT_EQ(AppEvent_enqueueAtHead(q, &head), 2);
  AppEvent shut = ev(0, AppEvent_Host_ShutDown);
  shut.destroy = nullptr;
  EXPECT_EQ(tail(shut), 1);
  AppEvent out;
  EXPECT_EQ(AppEvent_dequeue(q, &out, 0, 1), Error_Shutdown); // nested: nothing taken
  EXPECT_EQ(q->count, 3);
  EXPECT_EQ(AppEvent_dequeue(q, &out, 0, 0), 0);
  EXPECT_EQ(out.e.code, AppEvent_Host_ShutDown);
  EXPECT_EQ(released, 2);
  EXPECT_EQ(q->count, 0);
}

TEST_F(AppEventQueue, GetZoomKeepsOnlyTheNewest) {
  ASSERT_EQ(tail(ev(1, AppEvent_GetZoom)), 1);
  ASSERT_EQ(tail(custom(0)), 1);
  ASSERT_EQ(tail(ev(1, AppEvent_GetZoom)), 1);
  EXPECT_EQ(dump(q), "4:0,0,0 20:0,0,0 ");
  EXPECT_EQ(released, 1);
}

TEST_F(AppEventQueue, DequeueHqUpdateTakesTheFirstUpdateOnly) {
  AppEvent out;
  EXPECT_EQ(AppEvent_dequeueHqUpdate(q, &out), 0);
  EXPECT_EQ(out.e.code, AppEvent_Host_RunScheduler);
  ASSERT_EQ(tail(custom(0)), 1);
  ASSERT_EQ(tail(hq(5, 2)), 1);
  EXPECT_EQ(AppEvent_dequeueHqUpdate(q, &out), 0);
  EXPECT_EQ(out.e.code, AppEvent_HqUpdate);
  EXPECT_EQ(dump(q), "4:0,0,0 ");
  EXPECT_EQ(released, 0);
}

} // namespace
