#include <gtest/gtest.h>
#include <limits.h>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/dash.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/tests/path_test_util.h"

static Words dash(const Words &path, std::vector<int32_t> pattern, int32_t scale = 0x10000,
                  int *result = nullptr, const Wasp_Transform *t = Wasp_Transform_getId()) {
  TestPath src, out;
  EXPECT_EQ(build(src, path), 0);
  int r = Wasp_Path_dash(NULL, src, out, t, pattern.data(), scale);
  if (result) *result = r;
  else EXPECT_EQ(r, 0);
  return wordsOf(out);
}

TEST(Dash, Patterns) {
  struct {
    Words path;
    std::vector<int32_t> pattern;
    Words want;
  } cases[] = {
      {{9, 0, 0, 5, 40, 0}, {10, 5, -1}, {9, 0, 0, 5, 10, 0, 9, 15, 0, 5, 25, 0, 9, 30, 0, 5, 40, 0}},
      {{9, 0, 0, 5, 40, 0}, {10, -1}, {9, 0, 0, 5, 10, 0, 9, 20, 0, 5, 30, 0, 9, 40, 0}},
      {{9, 0, 0, 5, 40, 0}, {0, 5, -1}, {}},
      {{9, 0, 0, 5, 40, 0}, {-1}, {}},
      // A dash longer than a segment runs on over the next as one piece.
      {{9, 0, 0, 5, 30, 0, 5, 30, 30}, {100, -1}, {9, 0, 0, 5, 30, 0, 5, 30, 30}},
      // A gap keeps the pattern's position; a move restarts it.
      {{9, 0, 0, 5, 15, 0, 1, 100, 0, 5, 120, 0},
       {10, 10, -1},
       {9, 0, 0, 5, 10, 0, 9, 105, 0, 5, 115, 0, 9, 120, 0}},
      {{9, 0, 0, 5, 15, 0, 9, 100, 0, 5, 120, 0},
       {10, 10, -1},
       {9, 0, 0, 5, 10, 0, 9, 100, 0, 5, 110, 0, 9, 120, 0}},
      // A zero-length segment does not move the pen.
      {{9, 0, 0, 5, 0, 0, 5, 0, 20}, {10, 5, -1}, {9, 0, 0, 5, 0, 10, 9, 0, 15, 5, 0, 20}},
  };
  for (auto &c : cases) EXPECT_EQ(dash(c.path, c.pattern), c.want);
}

TEST(Dash, ScaleAndTransform) {
  // Lengths scale by the dash scale; points go through the transform.
  Wasp_Transform twice = {0x20000, 0, 0, 0x20000, 1, 0};
  EXPECT_EQ(dash({9, 0, 0, 5, 20, 0}, {5, 5, -1}, 0x20000, nullptr, &twice),
            (Words{9, 1, 0, 5, 11, 0, 9, 21, 0, 5, 31, 0, 9, 41, 0}));
  // Fractions carry from entry to entry: 2.5 on, 2.5 off.
  EXPECT_EQ(dash({9, 0, 0, 5, 10, 0}, {5, -1}, 0x8000),
            (Words{9, 0, 0, 5, 2, 0, 9, 5, 0, 5, 7, 0, 9, 10, 0}));
}

TEST(Dash, ClosedSubpathJoinsItsLastDashToItsFirst) {
  Words square = {9, 0, 0, 5, 100, 0, 5, 100, 100, 5, 0, 100, 4};
  Words out = dash(square, {25, 10, -1});
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(Words(out.end() - 9, out.end()), (Words{9, 0, 15, 5, 0, 0, 5, 25, 0}));
  for (size_t i = 0; i < out.size(); i += 3) EXPECT_TRUE(out[i] == 9 || out[i] == 5);
}

TEST(Dash, CurvesAreFlattened) {
  Words out = dash({9, 0, 0, 7, 0, 100000, 100000, 100000, 100000, 0}, {1000, 1000, -1});
  ASSERT_GT(out.size(), 30u);
  EXPECT_EQ(out[0], 9);
  for (size_t i = 0; i < out.size(); i += 3) EXPECT_TRUE(out[i] == 9 || out[i] == 5);
}

TEST(Dash, HostilePatternsEnd) {
  // A pattern scaled to nothing: the path is drawn solid.
  EXPECT_EQ(dash({9, 0, 0, 5, 40, 0, 5, 40, 40, 4}, {10, 5, -1}, 0),
            (Words{9, 0, 0, 5, 40, 0, 5, 40, 40, 5, 0, 0, 4}));
  EXPECT_EQ(dash({9, 0, 0, 5, INT_MAX, 0}, {1, 0, -1}, 1), (Words{9, 0, 0, 5, INT_MAX, 0}));
  EXPECT_EQ(dash({9, 0, 0, 5, 40, 0}, {10, 5, -1}, -0x10000), (Words{9, 0, 0, 5, 40, 0}));
  // Entries of one unit over a segment of 2^30: the dash cap ends it.
  Words out = dash({9, 0, 0, 5, 1 << 30, 0}, {1, 1, -1});
  ASSERT_GE(out.size(), 3u);
  EXPECT_LE(out.size(), 3u * (2 * Wasp_Dash_MaxDashes + 4));
  EXPECT_EQ(Words(out.end() - 3, out.end()), (Words{5, 1 << 30, 0}));
}

TEST(Dash, BadTagStopsTheWalk) {
  TestPath src, out;
  ASSERT_EQ(build(src, {9, 0, 0, 5, 10, 0}), 0);
  src->data[3] = 3; // a tag no path holds, with its three points' room
  int32_t pattern[] = {5, 5, -1};
  EXPECT_EQ(Wasp_Path_dash(NULL, src, out, Wasp_Transform_getId(), pattern, 0x10000),
            Error_Wasp_BadTag);
}

static int dashWorkload(void *) {
  Wasp_Path *src = NULL, *out = NULL;
  int error = Wasp_Path_create(&src, 0x10000);
  if (error == 0) error = Wasp_Path_create(&out, 0x10000);
  if (error == 0) error = Wasp_Path_moveTo(src, 0, 0);
  if (error == 0) error = Wasp_Path_bezierTo(src, 0, 5000, 5000, 5000, 5000, 0);
  if (error == 0) error = Wasp_Path_close(src);
  int32_t pattern[] = {30, 20, 10, -1};
  if (error == 0)
    error = Wasp_Path_dash(NULL, src, out, Wasp_Transform_getId(), pattern, 0x10000);
  Wasp_Path_destroy(src);
  Wasp_Path_destroy(out);
  return error;
}

TEST(Dash, EveryAllocationFailure) {
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(dashWorkload, NULL, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}
