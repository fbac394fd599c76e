// Shared by the breadcrumb and sort-by tests: real controls over the file
// viewer's own UI model, the animation engine on a clock the test steps, an
// application record as the bar's owner sees it, and ways to deliver the
// pointer and gesture events the controls' handlers take.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include <filesystem>

#include "app/fileviewer/fileviewer_app.h"
#include "libraries/core/tests/support/test_fonts.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "app/fileviewer/tests/fileviewer_screen_fixture.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace crumbtest {

// The error's text ("" for none); the error is destroyed.
inline std::string textOf(UE2Error *e) {
  if (e == nullptr) return "";
  char *text = nullptr;
  UE2Error_getError(e, &text);
  std::string s = text != nullptr ? text : "?";
  UE2Mem_free(text);
  UE2Error_destroy(e);
  return s;
}

class CrumbTest : public fvtest::ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (HasFatalFailure()) return;
    // The crumbs measure and show their texts in DejaVu Sans, as the
    // viewer would.
    const std::string dejavuFolder = KeldaTest_fontFolder("dejavu");
    const char *dejavu = dejavuFolder.c_str();
    if (access(dejavu, R_OK) != 0) GTEST_SKIP() << "no DejaVu fonts";
    std::filesystem::create_directories(dir + "/fonts");
    run([&] {
      Url *engine = url("file://root" + dir + "/fonts/"), *fonts = url(std::string("file://root") + dejavu);
      fontsStarted = Font_initialise(ctx, engine) == 0;
      EXPECT_TRUE(fontsStarted);
      if (fontsStarted) EXPECT_EQ(Font_installFonts(ctx, fonts), 0);
      Url_destroy(engine);
      Url_destroy(fonts);
    });
    record.application = app;
    run([&] { ASSERT_EQ(UE2Application_getDimensions(app, &record.blades.screenWidth, &record.blades.screenHeight), nullptr); });
    UE2Application_setUserData(app, &record);
  }

  void TearDown() override {
    if (fontsStarted) run([&] { Font_finalise(ctx); });
    ModelTest::TearDown();
  }
  static Url *url(const std::string &text) {
    uint16_t *wide = ustrdupchar(text.c_str());
    Url *u = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    return u;
  }

  // Delivers a pointer event of kind to the control's mouse handler: the
  // point is relative to the control, which sits at its render bounds.
  void mouse(void *control, uint32_t kind, int32_t x = 4, int32_t y = 4) {
    run([&] {
      UE2Control *c = (UE2Control *)control;
      ASSERT_NE(c->eventObject, nullptr);
      ControlEvent_Record &r = c->eventObject->records[ControlEvent_Mouse];
      ASSERT_NE(r.handler, nullptr);
      int32_t bx = 0, by = 0, bw = 0, bh = 0;
      UE2Error_destroy(UE2Control_getRenderBounds(c, &bx, &by, &bw, &bh));
      ControlEvent_Pointer p = {};
      p.words[0] = x, p.words[1] = y, p.words[2] = bx, p.words[3] = by;
      ((UE2Control_MouseHandler)r.handler)((uintptr_t)app, (uintptr_t)c, kind, (uintptr_t)&p, r.userData);
    });
  }
  void gesture(void *control, uint32_t kind) {
    run([&] {
      ControlEvent_Record &r = ((UE2Control *)control)->eventObject->records[ControlEvent_Gesture];
      ASSERT_NE(r.handler, nullptr);
      ((UE2Control_GestureHandler)r.handler)((uintptr_t)app, (uintptr_t)control, kind, 0, r.userData);
    });
  }

  std::string text(UE2TextField *field) {
    std::string s;
    run([&] {
      char *t = nullptr;
      EXPECT_EQ(UE2TextField_getText(field, &t), nullptr);
      s = t != nullptr ? t : "";
      UE2Mem_free(t);
    });
    return s;
  }
  int32_t x(void *control) {
    int32_t px = 0, py = 0;
    run([&] { EXPECT_EQ(UE2Control_getPosition((UE2Control *)control, &px, &py), nullptr); });
    return px;
  }
  int32_t y(void *control) {
    int32_t px = 0, py = 0;
    run([&] { EXPECT_EQ(UE2Control_getPosition((UE2Control *)control, &px, &py), nullptr); });
    return py;
  }
  int32_t width(void *control) {
    int32_t w = 0, h = 0;
    run([&] { EXPECT_EQ(UE2Control_getDimensions((UE2Control *)control, &w, &h), nullptr); });
    return w;
  }
  int visible(void *control) {
    int32_t v = -1;
    run([&] { EXPECT_EQ(UE2Control_getVisible((UE2Control *)control, &v), nullptr); });
    return v;
  }
  int alpha(void *control) {
    uint8_t a = 0;
    run([&] { EXPECT_EQ(UE2Control_getAlpha((UE2Control *)control, &a), nullptr); });
    return a;
  }

  UE2FileViewerApp record = {};
  bool fontsStarted = false;
};

} // namespace crumbtest
