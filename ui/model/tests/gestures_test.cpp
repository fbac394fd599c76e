// Gesture paths, the recogniser and the gesture manager.
#include <gtest/gtest.h>

#include <vector>

#include "ui/interfaces/gesture_manager.h"
#include "ui/model/interaction/gestures.h"

namespace {

// Pairs a library with one group for the length of a test. Null settings select the library's
// defaults, which resample a gesture to 30 points.
struct Lib {
  Gestures_Library *lib = nullptr;
  Gestures_Group *group = nullptr;
  Lib() {
    EXPECT_EQ(Gestures_initialise(&lib, nullptr), 0);
    EXPECT_EQ(Gestures_createGroup(lib, &group), 0);
  }
  ~Lib() {
    // The group goes first, while the library it was created from still exists.
    Gestures_destroyGroup(group);
    Gestures_finalise(lib);
  }
};

// The caller owns the result. In these tests a path accepted by Gestures_addGesture is left to the
// group, while one that was refused, or only matched, is destroyed by the test.
Gestures_Path *pathOf(const std::vector<Point> &pts) {
  return Gestures_createPathFromPoints((int32_t)pts.size(), pts.data());
}

// Points along a parabola, x growing evenly and y with its square. Multiplying before dividing
// keeps the integer steps fine: with n 40 and r 300, i = 20 gives (150, 75).
std::vector<Point> arc(int n, int r) {
  std::vector<Point> v;
  for (int i = 0; i < n; i++) v.push_back({r * i / n, (i * i * r) / (n * n)});
  return v;
}

TEST(Gestures, PathsGrowCopyAndRefuseBadValues) {
  EXPECT_EQ(Gestures_createPath(1), nullptr);
  Gestures_Path *p = Gestures_createPath(20);
  ASSERT_NE(p, nullptr);
  // One point more than the capacity of 20, so the last add has to grow the path; the capacity
  // doubles to 40.
  for (int i = 0; i < 21; i++) ASSERT_EQ(Gestures_addPointToPath(p, i, 2 * i), 0);
  EXPECT_EQ(p->capacity, 40);
  EXPECT_EQ(Gestures_getPathElementCount(p), 21);
  Point q{};
  EXPECT_EQ(Gestures_getPathPoint(p, 20, &q), 0);
  EXPECT_EQ(q.y, 40);
  // Index 21 equals the count, the first index past the end.
  EXPECT_EQ(Gestures_getPathPoint(p, 21, &q), 8);
  EXPECT_EQ(Gestures_getPathPoint(p, -1, &q), 8);
  Gestures_Path *c = Gestures_copyPath(p);
  ASSERT_NE(c, nullptr);
  // The copy is sized to the 21 points in use, not to the 40 slots of its source.
  EXPECT_EQ(c->capacity, 21);
  Gestures_destroyPath(c);
  Gestures_destroyPath(p);
  Gestures_destroyPath(nullptr);
  EXPECT_EQ(Gestures_getPathElementCount(nullptr), 0);
  Gestures_Library *l = nullptr;
  // One point per path is too few for a library, which gives 8. A null result pointer gives 16
  // instead.
  Gestures_Settings one{1};
  EXPECT_EQ(Gestures_initialise(&l, &one), 8);
  EXPECT_EQ(Gestures_initialise(nullptr, nullptr), 16);
}

TEST(Gestures, AFlatStrokeKeepsItsThinSide) {
  // The stroke is 199 wide and 9 high. Scaling moves its corner to 0,0 and yields 16.16 fixed
  // point. The width counts both end columns, so x becomes 199 × 100 / 200 = 99.5. Stretching the
  // 9 units of height to the canvas would turn a nearly flat line into a steep one, so y is only
  // converted.
  Gestures_Path *p = pathOf({{50, 20}, {249, 29}});
  ASSERT_EQ(GesturesInternal_scaleGestureToCanvas(p, 100, 100), 0);
  EXPECT_EQ(p->points[0].x, 0);
  EXPECT_EQ(p->points[1].x, (int32_t)((199LL * (100 << 16)) / 200));
  EXPECT_EQ(p->points[1].y, 9 << 16); // unscaled
  Gestures_destroyPath(p);
  // Both sides have no extent, so there is nothing to scale by.
  Gestures_Path *dot = pathOf({{5, 5}, {5, 5}});
  EXPECT_EQ(GesturesInternal_scaleGestureToCanvas(dot, 100, 100), 8);
  Gestures_destroyPath(dot);
}

TEST(Gestures, ATemplateScores100AgainstItselfAndTheNewerWinsATie) {
  Lib g;
  std::vector<Point> pts = arc(40, 300);
  // Ids 7 and 9 share the same shape, so only the order of adding can separate them. The third
  // gesture is a straight line, there to rank below both.
  ASSERT_EQ(Gestures_addGesture(g.lib, g.group, pathOf(pts), 7), 0);
  ASSERT_EQ(Gestures_addGesture(g.lib, g.group, pathOf(pts), 9), 0);
  ASSERT_EQ(Gestures_addGesture(g.lib, g.group, pathOf({{0, 300}, {0, 0}}), 1), 0);
  EXPECT_EQ(g.group->first->path->count, 30);
  Gestures_Path *stroke = pathOf(pts);
  Gestures_MatchResult r[3];
  int32_t n = 0;
  ASSERT_EQ(Gestures_matchGesture(g.lib, g.group, stroke, 3, &n, r), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(r[0].id, 9);
  EXPECT_EQ(r[0].score, 100);
  EXPECT_EQ(r[1].id, 7);
  EXPECT_EQ(r[1].score, 100);
  EXPECT_LT(r[2].score, 100);
  // One result is always produced, whatever its score.
  ASSERT_EQ(Gestures_matchGesture(g.lib, g.group, stroke, 1, &n, r), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(r[0].id, 9);
  Gestures_Path *copy = nullptr;
  EXPECT_EQ(Gestures_getPathForId(g.lib, g.group, 7, &copy), 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, 30);
  Gestures_destroyPath(copy);
  // An unknown id is not an error: the call returns 0 and sets the result to null. Callers must
  // test the pointer, not only the return code.
  EXPECT_EQ(Gestures_getPathForId(g.lib, g.group, 42, &copy), 0);
  EXPECT_EQ(copy, nullptr);
  Gestures_destroyPath(stroke);
}

// Strokes that are a point, or too short to give the resampled points, are
// never compared: both add and match refuse them.
TEST(Gestures, ShortStrokesAreRefused) {
  Lib g;
  ASSERT_EQ(Gestures_addGesture(g.lib, g.group, pathOf({{0, 0}, {100, 0}}), 1), 0);
  Gestures_Path *dot = pathOf({{3, 3}, {3, 3}, {3, 3}});
  Gestures_Path *one = Gestures_createPath(4);
  Gestures_addPointToPath(one, 1, 1);
  Gestures_MatchResult r[1];
  // Non-zero, so that the refused match is seen to reset the count.
  int32_t n = 5;
  for (Gestures_Path *p : {dot, one}) {
    EXPECT_EQ(Gestures_matchGesture(g.lib, g.group, p, 1, &n, r), 8);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Gestures_addGesture(g.lib, g.group, p, 2), 8);
  }
  // Asking for no results gives 16 even though this stroke alone would give 8, so the arguments
  // are checked before the stroke.
  EXPECT_EQ(Gestures_matchGesture(g.lib, g.group, one, 0, &n, r), 16);
  EXPECT_EQ(g.group->first->next, nullptr); // nothing was added
  Gestures_destroyPath(dot);
  Gestures_destroyPath(one);
  // More points per path than a stroke is long: nothing can be spaced.
  Gestures_Library *lib = nullptr;
  // The library accepts this setting; it is each stroke that gets refused later, in both add and
  // match.
  Gestures_Settings many{100000000};
  ASSERT_EQ(Gestures_initialise(&lib, &many), 0);
  Gestures_Group *group = nullptr;
  ASSERT_EQ(Gestures_createGroup(lib, &group), 0);
  Gestures_Path *line = pathOf({{0, 0}, {100, 100}});
  EXPECT_EQ(Gestures_addGesture(lib, group, line, 1), 8);
  EXPECT_EQ(Gestures_matchGesture(lib, group, line, 1, &n, r), 8);
  Gestures_destroyPath(line);
  Gestures_destroyGroup(group);
  Gestures_finalise(lib);
}

// Long strokes far from the template: the distance sum exceeds 32 bits.
TEST(Gestures, TheScoreSumDoesNotOverflow) {
  Gestures_Library *lib = nullptr;
  Gestures_Settings many{2000};
  ASSERT_EQ(Gestures_initialise(&lib, &many), 0);
  Gestures_Group *group = nullptr;
  ASSERT_EQ(Gestures_createGroup(lib, &group), 0);
  // The two diagonals cross. Their mean distance of 50 is 50 × 65536 in fixed point, and over 2000
  // points that adds up to 6553600000, beyond the 4294967296 values of 32 bits. A wrapped sum
  // would look like a mean of about 17 and score too well.
  ASSERT_EQ(Gestures_addGesture(lib, group, pathOf({{0, 0}, {1000, 1000}}), 1), 0);
  Gestures_Path *p = pathOf({{0, 1000}, {1000, 0}});
  Gestures_MatchResult r[1];
  int32_t n = 0;
  ASSERT_EQ(Gestures_matchGesture(lib, group, p, 1, &n, r), 0);
  ASSERT_EQ(n, 1);
  EXPECT_LE(r[0].score, 1); // a mean distance of about 50
  Gestures_destroyPath(p);
  Gestures_destroyGroup(group);
  Gestures_finalise(lib);
}

// Event kind 6 starts a stroke, 5 extends it and 7 ends it. The manager keeps the stroke between
// calls, so the order of events matters.
TEST(GestureManager, StrokesAreFollowedAndAnswered) {
  GestureManager *m = nullptr;
  ASSERT_EQ(GestureManager_create(&m), 0);
  GestureManager_Answer a{};
  // A pen down and up at one point gives no answer and ends the stroke.
  GestureManager_PenEvent downAt5{6, 5, 5}, upAt5{7, 5, 5};
  EXPECT_FALSE(GestureManager_checkForGesture(m, nullptr, &downAt5, &a));
  EXPECT_FALSE(GestureManager_checkForGesture(m, nullptr, &upAt5, &a));
  EXPECT_FALSE(GestureManager_inProgress(m, nullptr));
  GestureManager_PenEvent move{5, 40, 5};
  EXPECT_FALSE(GestureManager_checkForGesture(m, nullptr, &move, &a)); // no stroke
  // A quick stroke to the right, then a vertical one downwards.
  struct Stroke {
    int dx, dy, id;
  } strokes[] = {{10, 0, 3}, {0, 12, 1}, {-8, 0, 2}, {1, -10, 0}};
  // Right, down, left and up answer 3, 1, 2 and 0, with y growing downwards. The last stroke
  // drifts 5 to the side over 50 upwards and must still count as up.
  for (const Stroke &s : strokes) {
    GestureManager_PenEvent down{6, 100, 100};
    EXPECT_FALSE(GestureManager_checkForGesture(m, nullptr, &down, &a));
    EXPECT_TRUE(GestureManager_inProgress(m, nullptr));
    for (int i = 1; i <= 5; i++) {
      GestureManager_PenEvent e{5, 100 + s.dx * i, 100 + s.dy * i};
      // Cleared for each move, so that an answer left from the previous one cannot pass the
      // checks.
      a = {};
      ASSERT_TRUE(GestureManager_checkForGesture(m, nullptr, &e, &a)) << s.id;
      EXPECT_EQ(a.kind, 4);
      EXPECT_EQ(a.moving, 1);
      EXPECT_EQ(a.id, s.id);
    }
    // The pen goes up at 0,0, far from the stroke. The id and a score of at least 90 must hold all
    // the same, so that position must not distort the path.
    GestureManager_PenEvent up{7, 0, 0};
    ASSERT_TRUE(GestureManager_checkForGesture(m, nullptr, &up, &a));
    EXPECT_EQ(a.moving, 0);
    EXPECT_EQ(a.id, s.id);
    EXPECT_GE(a.score, 90);
    EXPECT_FALSE(GestureManager_inProgress(m, nullptr));
  }
  Point v[] = {{0, 0}, {10, 10}};
  int32_t id = -1;
  EXPECT_EQ(GestureManager_addGesture(m, 2, v, &id), 0);
  // Ids 0 to 3 are already taken by the four directions, so the first added gesture gets 4. A
  // single point is refused with 8.
  EXPECT_EQ(id, 4);
  EXPECT_EQ(GestureManager_addGesture(m, 1, v, &id), 8);
  GestureManager_destroy(m);
  GestureManager_destroy(nullptr);
}

} // namespace
