// The input translator: key translation and the key configuration, the
// events it hands on, the click, double click and hold it recognises and
// the thresholds it follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fileviewer/startup/dispman_input.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "ui/component/iunknown.h"
#include "ui/component/ui_events.h"

namespace {

// Where record writes. It is a file-level pointer because record is a plain function and is handed
// no test object; SetUp points it at the fixture's log and TearDown clears it.
std::vector<std::string> *seen = nullptr;

// Turns each event into one line of text, so a test can compare a whole sequence, order included.
// The key code and the pointer event type are printed in hex but the button in decimal, so button
// 0x8001 shows as b32769.
int record(IUIEventHandlerClass *, const UIEvent *e) {
  char line[96];
  if (e->type == UIEvent_Key)
    snprintf(line, sizeof line, "key %X %d %d", e->words[0], e->words[1], e->words[2]);
  else if (e->type == UIEvent_Pointer)
    snprintf(line, sizeof line, "ptr %X b%d (%d,%d) t%u", e->words[2], e->words[3], e->words[0], e->words[1], e->time);
  else
    snprintf(line, sizeof line, "text %d %s", e->words[0], e->text != nullptr ? e->text : "");
  seen->push_back(line);
  return 1;
}

// Several engine codes may share one UI code: 0x101D0 and 3 both give 0xFFFF01. The result
// 0xFFFF00 marks a key that is not sent on.
TEST(DispmanInputKeys, TranslatesByTheTable) {
  const struct {
    int engine, ui;
  } cases[] = {
      {0x41, 0x41},          // a character passes
      {0x10300, 0xFFFF00},   // an unknown special key is dropped
      {0x101D0, 0xFFFF01},   {0x101D3, 0xFFFF04}, {0x101D7, 0xFFFF05}, {0x101DA, 0xFFFF08},
      {0x101DB, 0xFFFF15},   {0x10234, 0xFFFF09}, {0x101D6, 0xFFFF14},
      {3, 0xFFFF01},         {4, 0xFFFF02},       {1, 0xFFFF03},       {2, 0xFFFF04}, // this host's arrows
  };
  for (const auto &c : cases) EXPECT_EQ(DispmanInput_translateKey(c.engine), c.ui) << std::hex << c.engine;
}

// Gives each test a real UI-event component whose sink is record, so what the tests see in log has
// passed through the component and not just the translator.
class DispmanInputTest : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    seen = &log;
    run([this] {
      // An ASSERT inside the lambda leaves only the lambda, so a failed step skips the rest of
      // this setup but does not return from SetUp itself.
      ASSERT_EQ(VTableManager_initialise(ctx), 0);
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"dispmaninput");
      ASSERT_NE(ctx->properties, nullptr);
      // The property callbacks must be ready before a translator is created, as it follows later
      // changes of its thresholds.
      ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
      ASSERT_EQ(UIEventsComponent_create(ctx, &component), 0);
      sink = IUIEventHandlerClass_create(ctx, 0, &component->base);
      IUIEventHandler_setProcess(sink, record);
      // The three kinds of event that record can format. A kind missing here would never reach the
      // log.
      for (int type : {UIEvent_Key, UIEvent_Pointer, UIEvent_Text})
        IUnknown_release(IUIEventComponent_registerForEvents(component, type, sink));
    });
  }
  // Takes down in reverse of SetUp: sink and component first, then the properties, then the VTable
  // manager. The base class goes last, since run is still needed above.
  void TearDown() override {
    run([this] {
      IUnknown_release(IUIEventComponent_registerForEvents(component, 0, sink));
      IUnknownBaseClass_release(&sink->sink.base);
      IUnknown_release(component);
      Pal_Properties_finaliseCbHandlers(ctx);
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = nullptr;
      VTableManager_finalise(ctx);
    });
    // The log dies with the fixture, so the pointer must not outlive it.
    seen = nullptr;
    EngineThreads::TearDown();
  }
  // Creates a translator, hands it to fn and destroys it, all within one run. The pointer is valid
  // only inside fn; tests compare the log after this returns. If creation fails, fn is not called.
  void withInput(const std::function<void(DispmanInput *)> &fn) {
    run([&] {
      DispmanInput *input = DispmanInput_create(component);
      ASSERT_NE(input, nullptr);
      fn(input);
      DispmanInput_destroy(input);
    });
  }
  IUIEventComponentClass *component = nullptr;
  IUIEventHandlerClass *sink = nullptr;
  std::vector<std::string> log;
};

// The copy is made when the translator is created, so the zoom-in key has to be set before
// withInput. Its 0x10300 has no translation and therefore arrives as 0xFFFF00, while the other
// keys checked show the defaults.
TEST_F(DispmanInputTest, CopiesTheKeyConfigurationTranslated) {
  run([this] {
    Pal_Properties_setInt(ctx, ctx->properties, "QuarelConfig_zoomInKey", 0x10300, 0);
  });
  withInput([this](DispmanInput *) {
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "KeyConfig_selectKey", 1), 0xFFFF05u);
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "KeyConfig_panLeftKey", 1), 0xFFFF03u);
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "KeyConfig_zoomInKey", 1), 0xFFFF00u);
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "KeyConfig_rotateKey", 1), 0u);
    // The engine default is stored where the key had no value.
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "QuarelConfig_panUpKey", 1), 0x101D0u);
  });
}

// Six calls but five events: 0x10300 translates to 0xFFFF00 and is dropped. The second number of a
// key line is 1 for down and 0 for up, the third is the last argument of keyDown and 0 for keyUp.
TEST_F(DispmanInputTest, KeysAndTextGoOnDroppedKeysDoNot) {
  withInput([](DispmanInput *input) {
    DispmanInput_keyDown(input, 0x41, 2);
    DispmanInput_keyUp(input, 0x41);
    DispmanInput_keyDown(input, 0x10300, 0);
    DispmanInput_keyDown(input, 0x101DA, 0);
    DispmanInput_imeTextEvent(input, 0, "ab");
    DispmanInput_imeTextEvent(input, 1, "abc");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"key 41 1 2", "key 41 0 0", "key FFFF08 1 0", "text 0 ab", "text 1 abc"}));
}

// The first release is 4 pixels and 100 ms from its press, inside the limits of 5 and 500, so a
// click (102) follows the release (101). The second press comes 100 ms later and 2 pixels away, so
// its release brings 103 in place of another 102. Both carry the position and time of the release.
TEST_F(DispmanInputTest, ClickThenDoubleClickWithinTheThresholds) {
  withInput([](DispmanInput *input) {
    DispmanInput_mouseEvent(input, DispmanInput_Down, 1000, 1, 10, 10);
    DispmanInput_mouseEvent(input, DispmanInput_Move, 1050, 1, 13, 12);
    DispmanInput_mouseEvent(input, DispmanInput_Up, 1100, 1, 14, 10);
    DispmanInput_mouseEvent(input, DispmanInput_Down, 1200, 1, 12, 11);
    DispmanInput_mouseEvent(input, DispmanInput_Up, 1300, 1, 12, 11);
    EXPECT_EQ(input->state, DispmanInput_DoubleClicked);
  });
  EXPECT_EQ(log, (std::vector<std::string>{
                     "ptr 100 b1 (10,10) t1000", "ptr 104 b1 (13,12) t1050", "ptr 101 b1 (14,10) t1100",
                     "ptr 102 b1 (14,10) t1100", "ptr 100 b1 (12,11) t1200", "ptr 101 b1 (12,11) t1300",
                     "ptr 103 b1 (12,11) t1300"}));
}

TEST_F(DispmanInputTest, CancelsOnWanderTimeOrAnotherButton) {
  withInput([this](DispmanInput *input) {
    // Wandering more than 5 pixels: no click.
    DispmanInput_mouseEvent(input, DispmanInput_Down, 0, 1, 0, 0);
    // 6 pixels from the press, one more than the default threshold.
    DispmanInput_mouseEvent(input, DispmanInput_Up, 10, 1, 6, 0);
    // Releasing after the 500 ms: no click.
    DispmanInput_mouseEvent(input, DispmanInput_Down, 1000, 1, 0, 0);
    // 501 ms after the press, one more than the default threshold. The state must fall back to
    // idle, so that the next press starts afresh.
    DispmanInput_mouseEvent(input, DispmanInput_Up, 1501, 1, 0, 0);
    EXPECT_EQ(input->state, DispmanInput_Idle);
    // A press with another button starts a new gesture with that button.
    DispmanInput_mouseEvent(input, DispmanInput_Down, 2000, 1, 0, 0);
    // Button 1 is still down here; the new button takes over the gesture without a release in
    // between.
    DispmanInput_mouseEvent(input, DispmanInput_Down, 2010, 0x8001, 1, 1);
    EXPECT_EQ(input->pressedButton, 0x8001);
    EXPECT_EQ(input->state, DispmanInput_Pressed);
    // Drops everything so far, so that the final comparison covers only the second button's
    // release and click.
    log.clear();
    DispmanInput_mouseEvent(input, DispmanInput_Up, 2020, 0x8001, 1, 1);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"ptr 101 b32769 (1,1) t2020", "ptr 102 b32769 (1,1) t2020"}));
  for (const std::string &line : log) EXPECT_EQ(line.find("ptr 103"), std::string::npos);
}

// The test calls holdExpired itself, so it does not have to wait for the timer. The stamp is 5000
// + 500 = 5500 whatever the real time, and the position is that of the last move, (42,51). The
// release then sends 101 but no 102.
TEST_F(DispmanInputTest, HoldIsStampedAtPressTimePlusThresholdAndNoClickFollows) {
  withInput([this](DispmanInput *input) {
    DispmanInput_mouseEvent(input, DispmanInput_Down, 5000, 1, 40, 50);
    DispmanInput_mouseEvent(input, DispmanInput_Move, 5100, 1, 42, 51);
    // Removes the press and the move, leaving the hold and what follows it.
    log.clear();
    DispmanInput_holdExpired(input);
    DispmanInput_mouseEvent(input, DispmanInput_Up, 5600, 1, 42, 51);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"ptr 108 b1 (42,51) t5500", "ptr 101 b1 (42,51) t5600"}));
}

// A hold queued by the timer but handled after the release, or after a
// wander ended the press, is not sent.
TEST_F(DispmanInputTest, AHoldHandledAfterThePressEndedIsNotSent) {
  withInput([](DispmanInput *input) {
    DispmanInput_mouseEvent(input, DispmanInput_Down, 5000, 1, 40, 50);
    DispmanInput_mouseEvent(input, DispmanInput_Up, 5600, 1, 40, 50);
    DispmanInput_holdExpired(input);
    DispmanInput_mouseEvent(input, DispmanInput_Down, 7000, 1, 40, 50);
    // 50 pixels from the press, far past the threshold, so the press ends although the button is
    // still down.
    DispmanInput_mouseEvent(input, DispmanInput_Move, 7100, 1, 90, 50);
    DispmanInput_holdExpired(input);
  });
  for (const std::string &line : log) EXPECT_EQ(line.find("ptr 108"), std::string::npos) << line;
}

// Setting a property changes the fields of a living translator at once, with no need to create it
// again.
TEST_F(DispmanInputTest, ThresholdsFollowTheirProperties) {
  withInput([this](DispmanInput *input) {
    EXPECT_EQ(input->wanderThreshold, 5);
    EXPECT_EQ(input->timeThreshold, 500);
    Pal_Properties_setInt(ctx, ctx->properties, "QuarelInt_wanderThreshold", 30, 0);
    Pal_Properties_setInt(ctx, ctx->properties, "QuarelInt_clickDragTimeThreshold", 300, 0);
    EXPECT_EQ(input->wanderThreshold, 30);
    EXPECT_EQ(input->timeThreshold, 300);
    DispmanInput_mouseEvent(input, DispmanInput_Down, 0, 1, 0, 0);
    // 25 pixels would cancel the click under the default threshold of 5, so reaching Clicked shows
    // that the new 30 is really applied.
    DispmanInput_mouseEvent(input, DispmanInput_Up, 250, 1, 25, 0); // within both
    EXPECT_EQ(input->state, DispmanInput_Clicked);
  });
  // Destroyed translators no longer follow: a later change reaches nothing.
  run([this] { Pal_Properties_setInt(ctx, ctx->properties, "QuarelInt_wanderThreshold", 7, 0); });
}

// Runs without the engine fixture: creation must work with no component at all. The gesture is
// still followed, so the state reaches Clicked although there is nobody to send events to.
TEST(DispmanInputBare, WithoutAComponentNothingIsSent) {
  DispmanInput *input = DispmanInput_create(nullptr);
  ASSERT_NE(input, nullptr);
  DispmanInput_keyDown(input, 0x41, 0);
  DispmanInput_mouseEvent(input, DispmanInput_Down, 0, 1, 0, 0);
  DispmanInput_mouseEvent(input, DispmanInput_Up, 1, 1, 0, 0);
  EXPECT_EQ(input->state, DispmanInput_Clicked);
  DispmanInput_destroy(input);
  // Destroying null is allowed and does nothing.
  DispmanInput_destroy(nullptr);
}

} // namespace
