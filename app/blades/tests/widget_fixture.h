// Shared by the widget tests: real UE2 controls over a small screen, an
// application whose UI model gives the option panels, images, separators
// and caption labels known sizes, and a file-viewer record as the
// application's user data.
#pragma once

#include <string>
#include <utility>

#include "app/fileviewer/fileviewer_app.h"
#include "libraries/core/core_slot.h"
#include "libraries/core/screen_db.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/animation/animation.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

namespace widgettest {

// Blades one, two and three lines 90, 170 and 250 high. Option panels 100 × 80 (narrow 60 × 80, wide 150 × 90, callout 70 × 50,
// exact 10 × 10), images 40 × 40 ("icon", "other") or 20 × 30 ("small"),
// separators 2 × 60 and 4 × 100, labels 50 × 16, the separator gap 6 wide.
inline const char *Model = R"(#metadata {
 name: blades-test;
 version: 1;
}
panel.optionGrid {
 width: 100;
 height: 80;
}
panel.optionGridNarrow {
 width: 60;
 height: 80;
}
panel.optionGridWide {
 width: 150;
 height: 90;
}
panel.optionGridCallout {
 width: 70;
 height: 50;
}
panel.optionGridExact {
 width: 10;
 height: 10;
}
.tablet-separator-gap {
 width: 6;
 height: 6;
}
image.icon {
 width: 40;
 height: 40;
}
image.other {
 width: 40;
 height: 40;
}
image.small {
 width: 20;
 height: 30;
}
image.blade-separator {
 width: 2;
 height: 60;
}
image.blade-separator-fade {
 width: 2;
 height: 60;
}
image.topbar-separator {
 width: 2;
 height: 60;
}
image.topbar-separator-callout {
 width: 4;
 height: 100;
}
image.tablet-separator-bar {
 width: 2;
 height: 60;
}
panel.backgroundPanel {
 width: 10;
 height: 10;
}
panel.backgroundPanel.patternGlow {
 width: 10;
 height: 10;
}
image.backgroundPanel.pattern {
 width: 64;
 height: 90;
}
image.backgroundPanel.glow {
 width: 400;
 height: 120;
}
image.backgroundPanel.lights {
 width: 500;
 height: 80;
}
blade.option {
 width: 160;
 height: 90;
}
blade.one-line {
 width: 10;
 height: 90;
}
blade.two-line {
 width: 10;
 height: 170;
}
blade.three-line {
 width: 10;
 height: 250;
}
panel.optionspopup {
 width: 10;
 height: 10;
}
panel.popupcontents {
 width: 10;
 height: 10;
}
blade.blockClicks {
 width: 10;
 height: 10;
}
blade.dummyPadding {
 width: 0;
 height: 0;
}
image.blade-background {
 width: 10;
 height: 10;
}
panel.optionspopupBorder {
 width: 8;
 height: 8;
}
panel.optionspopupTightBorder {
 width: 4;
 height: 4;
}
panel.optionspopupMargin {
 width: 6;
 height: 6;
}
panel.dialogpopupBorder {
 width: 8;
 height: 8;
}
image.optionspopupBody {
 width: 10;
 height: 10;
}
image.optionspopupArrowUp {
 width: 20;
 height: 10;
}
image.optionspopupArrowDown {
 width: 20;
 height: 10;
}
image.optionspopupArrowLeft {
 width: 10;
 height: 20;
}
image.optionspopupArrowRight {
 width: 10;
 height: 20;
}
image.optionspopupArrowNone {
 width: 0;
 height: 0;
}
panel.optionspopupDownArrowOffset {
 width: 0;
 height: 0;
}
panel.optionspopupUpArrowOffset {
 width: 0;
 height: 0;
}
panel.optionspopupHorizArrowOffset {
 width: 0;
 height: 0;
}
blade.option.iconBorder {
 width: 6;
 height: 6;
}
panel.lozenge-panel-big {
 width: 100;
 height: 40;
}
.lozenge-label-big {
 width: 90;
 height: 30;
}
label.blade-actions-label {
 width: 50;
 height: 16;
}
)";

// The text of an error (destroyed), or "" for none.
inline std::string text(UE2Error *e);

// Everything that touches controls or components goes through run() or on(), which put the work on
// the engine's thread. An ASSERT inside a run() block leaves just that lambda, so the set-up goes
// on to its next step after such a failure.
class WidgetTest : public ue2test::UE2RealTest {
protected:
  void SetUp() override {
    UE2RealTest::SetUp();
    // A 160 × 120 screen for the application's dimensions.
    ownScreens = Core_slot(ctx)->screens == nullptr;
    // The screen database is created just when the context has none; ownScreens remembers this, so
    // that TearDown finalises only what this fixture made.
    if (ownScreens) ASSERT_EQ(ScreenDB_initialise(ctx), 0);
    Kelda_Screen *ks = nullptr;
    ASSERT_EQ(Kelda_Screen_initialise(ctx, &ks), 0);
    ks->width = 160;
    ks->height = 120;
    // The size is filled in before the screen joins the database, so no reader of the database
    // meets it unsized.
    ASSERT_EQ(Screen_add(ctx, ks), 0);
    run([&] {
      ASSERT_EQ(Screen_create(ctx, &screenComponent), 0);
      // The component manager is changed under the component lock, here and in TearDown.
      Comp_lock(ctx);
      EXPECT_EQ(ComponentManager_registerComponent(components, &screenComponent->base), nullptr);
      Comp_unlock(ctx);
    });
    // The animation engine on a clock the test steps (at()).
    deterministicClock(true);
    // Engine time starts at 1000, and at() takes absolute times: at(1250) is 250 ms after this
    // point, not 1250.
    core->clockBase = 1000;
    // The timer started below needs ctx->events, so the event system has to be running first.
    if (ctx->events == nullptr) startEvents();
    run([&] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      IAnimationEngineClass *engine = nullptr;
      ASSERT_EQ(AnimationEngine_create(ctx, &engine), 0);
      Comp_lock(ctx);
      EXPECT_EQ(ComponentManager_registerComponent(components, (IUnknownBaseClass *)engine), nullptr);
      Comp_unlock(ctx);
      // No member keeps the engine. From here on it is reached through the component manager,
      // which is how TearDown finds it.
      IUnknown_release(engine);
    });
    // The file goes under the directory that the resource path below names, and has to exist
    // before loadModel asks for it by its bare name.
    write("blades/blades.model", Model);
    record = UE2FileViewerApp{};
    // The host is filled in first, so the sizes set after it are the ones that stay.
    UE2FileViewerApp_fillExplorerHost(&record);
    record.blades.layoutSize = 480;
    record.blades.iconBorder = 4;
    // The same 160 × 120 as the screen above. BackgroundPanel_create lays its parts out from this
    // pair.
    record.blades.screenWidth = 160;
    record.blades.screenHeight = 120;
    run([&] {
      ASSERT_EQ(UE2Application_setResourcePath(app, "file:///blades/"), nullptr);
      ASSERT_EQ(UE2Application_loadModel(app, "blades.model"), nullptr);
      // The application gets the member's address, so a test changes a setting by writing to
      // record, and the record must stay in place while the application uses it.
      UE2Application_setUserData(app, &record);
      record.application = app;
    });
  }
  // The components come off while run() still works, so before the base class shuts down. The
  // screen database goes last.
  void TearDown() override {
    run([&] {
      Comp_lock(ctx);
      ComponentManager_unregisterComponent(components, &screenComponent->base);
      IUnknownBaseClass *engine = ComponentManager_getComponent(components, IAnimationEngine_ID);
      ComponentManager_unregisterComponent(components, engine);
      // SetUp gave its own reference back, so this release answers for the one taken by the lookup
      // above.
      IUnknown_release(engine);
      IUnknown_release(screenComponent);
      Comp_unlock(ctx);
    });
    UE2RealTest::TearDown();
    if (ownScreens) ScreenDB_finalise(ctx);
  }
  // Engine time t ms, and everything due by then run.
  void at(uint32_t t) {
    // The base has to change before the system time is recomputed from it, and enter() comes last
    // so that it finds the newly due work.
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }
  // Runs f on the engine's thread and gives the text of its error.
  template <typename F> std::string on(F f) {
    std::string s;
    // The error is turned into text on the engine's thread too, and destroyed there. An empty
    // result means that f succeeded.
    run([&] { s = text(f()); });
    return s;
  }
  // On the engine's thread: a control's size and place.
  static int32_t width(void *control) {
    int32_t w = 0, h = 0;
    // A failed query leaves the zeros in place and its error is dropped, so 0 can also mean that
    // the control could not be asked.
    UE2Error_destroy(UE2Control_getDimensions((UE2Control *)control, &w, &h));
    return w;
  }
  static int32_t height(void *control) {
    int32_t w = 0, h = 0;
    UE2Error_destroy(UE2Control_getDimensions((UE2Control *)control, &w, &h));
    return h;
  }
  static std::pair<int32_t, int32_t> position(void *control) {
    int32_t x = 0, y = 0;
    UE2Error_destroy(UE2Control_getPosition((UE2Control *)control, &x, &y));
    return {x, y};
  }
  UE2FileViewerApp record;
  // Held from SetUp to TearDown, which needs it to unregister the component.
  IScreenClass *screenComponent = nullptr;
  bool ownScreens = false;
};

// Takes over e, which must not be used afterwards. An error without a message gives "(no text)",
// so it still differs from the empty string for success.
inline std::string text(UE2Error *e) {
  if (e == nullptr) return "";
  char *t = nullptr;
  UE2Error_getError(e, &t);
  // The text is copied before UE2Mem_free gives the original back.
  std::string s = t != nullptr ? t : "(no text)";
  UE2Mem_free(t);
  UE2Error_destroy(e);
  return s;
}

} // namespace widgettest
