// The display-manager host's conversions: arrow keys and pointer positions
// turned for the screen rotation, buttons, the memory reserve, the rotation
// handed to the display client; and the step table's names.
#include <gtest/gtest.h>

#include "app/fileviewer/startup/dispman_app.h"
#include "app/fileviewer/startup/dispman_steps.h"

namespace {

// Engine codes of the four arrow keys, the only keys these tests expect to turn.
const int Up = 0x101D0, Down = 0x101D1, Left = 0x101D2, Right = 0x101D3;

// Each row lists what the four arrows become under one rotation. Rows 2 and 4 undo each other: Up
// becomes Left under 2, and Left becomes Up under 4. Rotation 7 lies outside 1 to 4 and must
// behave like 1.
TEST(DispmanAppKeys, ArrowsTurnWithTheRotationWhenAsked) {
  const struct {
    int rotation;
    int up, down, left, right;
  } rows[] = {
      {1, Up, Down, Left, Right}, {2, Left, Right, Down, Up}, {3, Down, Up, Right, Left},
      {4, Right, Left, Up, Down}, {7, Up, Down, Left, Right},
  };
  for (const auto &r : rows) {
    EXPECT_EQ(DispmanApp_rotateKey(Up, r.rotation, 1), r.up) << r.rotation;
    EXPECT_EQ(DispmanApp_rotateKey(Down, r.rotation, 1), r.down) << r.rotation;
    EXPECT_EQ(DispmanApp_rotateKey(Left, r.rotation, 1), r.left) << r.rotation;
    EXPECT_EQ(DispmanApp_rotateKey(Right, r.rotation, 1), r.right) << r.rotation;
    // Without the flag, and for every other key, nothing turns.
    EXPECT_EQ(DispmanApp_rotateKey(Left, r.rotation, 0), Left);
    // 0x41 stands for the keys that are not arrows: it passes unchanged even with the flag set.
    EXPECT_EQ(DispmanApp_rotateKey(0x41, r.rotation, 1), 0x41);
  }
  // "Quarel_cursorKeysRotate": 0 turns the keys, 1 and larger values do not.
  EXPECT_EQ(DispmanApp_cursorKeysRotateFlag(0), 1);
  EXPECT_EQ(DispmanApp_cursorKeysRotateFlag(1), 0);
  EXPECT_EQ(DispmanApp_cursorKeysRotateFlag(2), 0);
}

// The point is converted in place, so x and y are fresh copies for each row. With a stereo mode
// the doubling comes first and the turn second: in the last row 400 doubles to 800, wraps at 600
// to 200, and the turn then gives y = 600 - 200 = 400.
TEST(DispmanAppPointer, PositionsTurnIntoTheUnrotatedFrame) {
  const int W = 1024, H = 600;
  const struct {
    int r, stereo, x, y, wantX, wantY;
  } rows[] = {
      {1, 0, 100, 200, 100, 200},
      {2, 0, 100, 200, 200, H - 100},
      {3, 0, 100, 200, W - 100, H - 200},
      {4, 0, 100, 200, W - 200, 100},   // (W − y, x)
      {1, 10, 700, 5, 376, 5},          // side by side: 1400 − 1024
      {1, 16, 300, 5, 600, 5},
      {2, 10, 400, 5, 5, H - 200},      // limit H at 90°: 800 − 600
  };
  for (const auto &r : rows) {
    int x = r.x, y = r.y;
    DispmanApp_convertPoint(r.r, W, H, r.stereo, &x, &y);
    EXPECT_EQ(x, r.wantX) << r.r << " " << r.stereo;
    EXPECT_EQ(y, r.wantY) << r.r << " " << r.stereo;
  }
}

TEST(DispmanAppPointer, ButtonsOutsideTheKnownOnesBecomeTheFirst) {
  // The rows sit on the boundaries: 0 and 4 lie just outside the kept values 1 to 3, and 0x7FFF is
  // the last value replaced before 0x8000, from where the tested values pass unchanged.
  const int rows[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {0x7FFF, 1}, {0x8000, 0x8000}, {0x8003, 0x8003}};
  for (const auto &r : rows) EXPECT_EQ(DispmanApp_pointerButton(r[0]), r[1]) << r[0];
}

TEST(DispmanAppReserve, SizedByTheWindowAndCapped) {
  EXPECT_EQ(DispmanApp_reserveSize(480, 800), 524288);
  // Whole-number division at each step: 1024 * 1024 / 480 = 2184, 2184 * 600 / 800 = 1638, and
  // 1638 * 512 = 838656. Reordering the divisions would change the result.
  EXPECT_EQ(DispmanApp_reserveSize(1024, 600), 838656);
  EXPECT_EQ(DispmanApp_reserveSize(1024, 768), ((1048576 / 480) * 768 / 800) * 512);
  // Large screens would overflow 32 bits: the reserve stops at 4 MiB.
  EXPECT_EQ(DispmanApp_reserveSize(2560, 1600), DispmanApp_ReserveCap);
  EXPECT_EQ(DispmanApp_reserveSize(40000, 40000), DispmanApp_ReserveCap);
  // An empty window asks for no reserve; there is no lower limit.
  EXPECT_EQ(DispmanApp_reserveSize(0, 600), 0);
}

TEST(DispmanAppScreen, RotationCodesForTheDisplayClient) {
  // Values outside 1 to 4, here 0 and 9, give the same code as the unturned 1. The quarter turns 2
  // and 4 get opposite signs.
  const int rows[][2] = {{0, 0}, {1, 0}, {2, -1}, {3, 2}, {4, 1}, {9, 0}};
  for (const auto &r : rows) EXPECT_EQ(DispmanApp_displayRotation(r[0]), r[1]);
}

// Step numbers start at 1, so 0 and one past DispmanApp_StepCount must give null. The names are
// compared as exact text: step 1 has no leading "** ", unlike the others checked here.
TEST(DispmanAppSteps, NamedInBringUpOrder) {
  EXPECT_STREQ(DispmanApp_stepName(1), "VTableManager_initialise failed");
  EXPECT_STREQ(DispmanApp_stepName(2), "** Foundation_initialise failed");
  EXPECT_STREQ(DispmanApp_stepName(8), "** appInitFn failed");
  EXPECT_STREQ(DispmanApp_stepName(33), "** Unable to initialise Newsfeed Engine");
  EXPECT_STREQ(DispmanApp_stepName(41), "** Unable to initialise Control Manager");
  EXPECT_STREQ(DispmanApp_stepName(46), "** DispmanInput_create failed");
  EXPECT_EQ(DispmanApp_stepName(0), nullptr);
  EXPECT_EQ(DispmanApp_stepName(DispmanApp_StepCount + 1), nullptr);
  // Starts at 0 so that the 1 expected afterwards can only come from the call.
  intptr_t word = 0;
  DispmanApp_getDefaultConfig(&word);
  EXPECT_EQ(word, 1);
  // The table starts empty apart from keyPress. The call must return the same table with its
  // handlers in place, and pointerDown must still be null afterwards.
  OsHooks_Handlers table = {};
  table.keyPress = keyPressEventFn;
  EXPECT_EQ(DispmanApp_setMeroHandlers(&table), &table);
  EXPECT_EQ(table.keyPress, keyPressEventFn);
  EXPECT_EQ(table.shutDownEvent, shutdownEventFn);
  EXPECT_EQ(table.resizeRotate, screenResizeFn);
  EXPECT_EQ(table.outOfMemory, outOfMemoryFn);
  EXPECT_EQ(table.pointerDown, nullptr);
}

} // namespace
