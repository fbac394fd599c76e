// The input translator over a started engine core: a hold the timer has
// already queued for the core thread goes with the translator.
#include <gtest/gtest.h>

#include "app/fileviewer/startup/dispman_input.h"
#include "libraries/core/app_event.h"
#include "libraries/core/tests/core_fixture.h"
#include "ui/component/ui_events.h"

namespace {

int queuedFor(AppEvent *event, void *counter) {
  if (event->kind == 1 && event->e.code == AppEvent_Custom) ++*(int *)counter;
  return 0;
}

int queuedCustomEvents(Quarel_Context *core) {
  int n = 0;
  AppEvent_removeCustom(OsHooks_getEventQueue(core), &n, queuedFor);
  return n;
}

class DispmanInputHold : public core_test::CoreEngine {};

TEST_F(DispmanInputHold, DestroyRemovesAQueuedHold) {
  // A component record is all the translator reads of it until an event
  // is sent; none is sent here.
  IUIEventComponentClass component = {};
  component.base.context = core->keldaContext;
  DispmanInput *input = DispmanInput_create(&component);
  ASSERT_NE(input, nullptr);
  int before = queuedCustomEvents(core);
  ASSERT_EQ(DispmanInput_queueHold(input), 0);
  EXPECT_EQ(queuedCustomEvents(core), before + 1);
  DispmanInput_destroy(input);
  EXPECT_EQ(queuedCustomEvents(core), before);
}

} // namespace
