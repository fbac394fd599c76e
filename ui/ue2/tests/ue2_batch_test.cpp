// Handles over real controls, made through the real control manager: twenty
// numbered values set in one property cache reach the control's animatee
// as one batch (one apply at its last value), where the same calls without
// a cache apply one by one.
#include <gtest/gtest.h>

#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/controls/base/control_animation.h"
#include "ui/interfaces/tests/ctrl_fixture.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

// Twenty values: every numbered property a label takes (sixteen), then
// position and size once more.
void setTwenty(UE2Control *h, int round) {
  EXPECT_EQ(number(UE2Control_setPosition(h, 10 + round, 12)), 0);
  EXPECT_EQ(number(UE2Control_setDimensions(h, 50, 30 + round)), 0);
  EXPECT_EQ(number(UE2Control_setScale(h, 100, 100)), 0);
  EXPECT_EQ(number(UE2Control_setRotation(h, 0)), 0);
  EXPECT_EQ(number(UE2Control_setAlpha(h, 200)), 0);
  for (uint32_t n : {7u, 8u, 48u, 56u, 57u, 58u, 59u, 60u})
    EXPECT_EQ(number(UE2Control_setProperty(h, n, n < 48 ? 0 : n < 59 ? 255 : 0)), 0) << n;
  EXPECT_EQ(number(UE2Control_setPosition(h, 10 + round, 14)), 0);
  EXPECT_EQ(number(UE2Control_setDimensions(h, 52, 30 + round)), 0);
}

int applies(const std::vector<uint32_t> &log) {
  int n = 0;
  for (uint32_t m : log) n += (m & Animatee_Batch) == 0;
  return n;
}

TEST_F(UE2RealTest, TwentyPropertiesInOneCacheAreOneApply) {
  UE2Control *h = label();
  ASSERT_NE(h, nullptr);
  run([&] {
    IControlBaseClass *o = (IControlBaseClass *)h->controlInterface;
    std::vector<uint32_t> log;
    ctrltest::Recorder rec(ctx, &log);
    Comp_lock(ctx);
    ASSERT_EQ(UIControl_Control_Animation_addAnimateeFilter(o->data.implementation, &rec.filter), 0);
    Comp_unlock(ctx);
    setTwenty(h, 0);
    EXPECT_EQ(log.size(), 20u);
    EXPECT_EQ(applies(log), 15); // each pair is one apply

    log.clear();
    ASSERT_EQ(number(UE2Control_beginPropertyCacheGeneric(h)), 0);
    setTwenty(h, 5);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(number(UE2Control_endPropertyCacheGeneric(h)), 0);
    EXPECT_EQ(log.size(), 16u); // the repeated values once
    EXPECT_EQ(applies(log), 1);
    int32_t x = 0, y = 0, w = 0, ht = 0;
    EXPECT_EQ(number(UE2Control_getPosition(h, &x, &y)), 0);
    EXPECT_EQ(number(UE2Control_getDimensions(h, &w, &ht)), 0);
    EXPECT_EQ(x * 1000 + y, 15014);
    EXPECT_EQ(w * 1000 + ht, 52035);
    Comp_lock(ctx);
    UIControl_Control_Animation_removeAnimateeFilter(o->data.implementation, &rec.filter);
    Comp_unlock(ctx);
    UE2Control_destroy(h);
  });
}

} // namespace
