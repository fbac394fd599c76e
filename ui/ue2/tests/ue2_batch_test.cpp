// A property cache over a real control: twenty numbered values set while
// the cache is open reach the control's animatee as one batch (one apply at
// its last value), where the same calls without a cache apply one by one.
#include <gtest/gtest.h>

#include "ui/component/ue2/ue2_application.h"
#include "ui/controls/control_animation.h"
#include "ui/interfaces/tests/ctrl_fixture.h"
#include "ui/ue2/ue2_control.h"

using namespace ctrltest;

namespace {

int number(UE2Error *e) {
  int n = 0;
  if (e != nullptr && e->kind == UE2Error_Kind_Interface) n = IErrorClass_getNumber(e->component.error);
  else UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return e == nullptr ? 0 : n;
}

class UE2BatchTest : public CtrlTest {};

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

TEST_F(UE2BatchTest, TwentyPropertiesInOneCacheAreOneApply) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *o = make(LabelClass);
    std::vector<uint32_t> log;
    Recorder rec(ctx, &log);
    ASSERT_EQ(UIControl_Control_Animation_addAnimateeFilter(o->data.implementation, &rec.filter), 0);
    UE2ClientContext client = {};
    client.engine = ctx;
    UE2Application app = {};
    app.client = &client;
    UE2Control h = {};
    h.clientContext = &client;
    h.application = &app;
    h.refCount = 1;
    h.controlInterface = &o->base;

    setTwenty(&h, 0);
    EXPECT_EQ(log.size(), 20u);
    EXPECT_EQ(applies(log), 15); // each pair is one apply

    log.clear();
    ASSERT_EQ(number(UE2Control_beginPropertyCacheGeneric(&h)), 0);
    setTwenty(&h, 5);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(number(UE2Control_endPropertyCacheGeneric(&h)), 0);
    EXPECT_EQ(log.size(), 16u); // the repeated values once
    EXPECT_EQ(applies(log), 1);
    int32_t x = 0, y = 0, w = 0, ht = 0;
    IControlBaseClass_getPosition(o, &x, &y);
    IControlBaseClass_getDimensions(o, &w, &ht);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(ht, 35);
    UIControl_Control_Animation_removeAnimateeFilter(o->data.implementation, &rec.filter);
    IUnknown_release(o);
    closeAll();
  });
}

} // namespace
