// When periodic animation steps fall due on the 42 ms ticks.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/docview/visual_animation.h"

namespace {

std::vector<uint32_t> readyTicks(uint32_t period, uint32_t upTo) {
  std::vector<uint32_t> v;
  // Tick 0 is tried too, so a step due at once would fail each case below.
  for (uint32_t t = 0; t <= upTo; t++)
    if (Layout_Animation_isReady(t, period)) v.push_back(t);
  return v;
}

TEST(Readiness, StepsFallOnTheTickNearestEachMultipleOfThePeriod) {
  // With period 60, the multiples 60, 120 and 180 ms lie at 1.43, 2.86 and 4.29 ticks, hence 1, 3
  // and 4.
  struct Case {
    uint32_t period, upTo;
    std::vector<uint32_t> ticks;
  } cases[] = {
      {60, 7, {1, 3, 4, 6, 7}},
      {500, 40, {12, 24, 36}},
      {42, 3, {1, 2, 3}},
  };
  for (const Case &c : cases) EXPECT_EQ(readyTicks(c.period, c.upTo), c.ticks) << "period " << c.period;
}

} // namespace
