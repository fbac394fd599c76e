// Shared by the widget tests: the control fixture with the context's font
// hooks, a root panel, an event recorder and helpers that make initialised
// widgets with a text in DejaVu Sans (positions are then the same on every
// machine).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/strings/text/ustring.h"

#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/label.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/controls/text/text.h"
#include "ui/model/layout/layout_manager.h"
#include "libraries/core/tests/support/test_fonts.h"

struct Fired {
  uint32_t cls, type, sub;
  intptr_t d0, d1, d2;
};

struct EventLog {
  std::vector<Fired> events;
  uint32_t answer = 1;
  static uint32_t record(void *user, UIControl_Control *, const UIControl_Event *e) {
    EventLog *l = (EventLog *)user;
    l->events.push_back({e->cls, e->type, e->sub, e->data[0], e->data[1], e->data[2]});
    return l->answer;
  }
  // Listens to class cls, type bits type and sub bits sub on c.
  void listen(UIControl_Control *c, uint32_t cls, uint32_t type, uint32_t sub) {
    UIControl_EventTarget t = {this, cls, type, sub, record};
    EXPECT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
  }
};

// The font engine over the DejaVu and Liberation fonts for one test.
struct WidgetFonts {
  Kelda_Context *ctx = nullptr;
  bool started = false, fss = false;
  std::string dir;
  static Url *url(const std::string &text) {
    uint16_t *wide = ustrdupchar(text.c_str());
    Url *u = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    return u;
  }
  bool start(Kelda_Context *c) {
    ctx = c;
    const std::string dejavuFolder = KeldaTest_fontFolder("dejavu");
    const char *dejavu = dejavuFolder.c_str();
    const std::string liberation = KeldaTest_fontFolder("liberation2");
    if (access(dejavu, R_OK) != 0 || Fs_initialise(ctx, Fs_Systems_registerFileFss) != 0)
      return false;
    fss = true;
    char tmpl[] = "/tmp/kelda_widgets_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
      return false;
    dir = tmpl;
    Url *engine = url("file://root" + dir + "/");
    started = Font_initialise(ctx, engine) == 0;
    Url_destroy(engine);
    if (!started)
      return false;
    int err = 0;
    for (const char *d : {dejavu, liberation.c_str()}) {
      if (access(d, R_OK) != 0)
        continue;
      Url *u = url(std::string("file://root") + d);
      err |= Font_installFonts(ctx, u);
      Url_destroy(u);
    }
    return err == 0;
  }
  void stop() {
    if (started)
      Font_finalise(ctx);
    if (fss)
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
    if (!dir.empty())
      rmdir(dir.c_str());
    started = fss = false;
    dir.clear();
  }
};

class WidgetsTest : public ControlsTest {
protected:
  void openWidgets(int w = 320, int h = 240) {
    // scripts/setup installs fonts-dejavu-core.
    ASSERT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
    ASSERT_EQ(LayoutManager_initialise(ctx), 0);
    layout = true;
    UIControl_Layout_fillFeatures(&features);
    features.fontInitialise = UIControlContext_fontInitialise;
    features.fontFinalise = UIControlContext_fontFinalise;
    openScreen(w, h, 96);
    top = rootPanel(0x202020, w, h);
  }
  void TearDown() override {
    closeScreen();
    if (layout)
      LayoutManager_finalise(ctx);
    fonts.stop();
    ControlsTest::TearDown();
  }
  WidgetFonts fonts;
  bool layout = false;
  UIControl_Font *font(const char *name = "DejaVu Sans", int size = 20) {
    UIControl_Font *f = nullptr;
    EXPECT_EQ(UIControl_Font_create(uc, &f), 0);
    UIControl_Font_setName(f, name, strlen(name));
    UIControl_Font_setSize(f, (uint16_t)size);
    return f;
  }
  // A text in DejaVu Sans (size pixels), not yet attached.
  UIControl_Text *text(const char *s, int size = 20) {
    UIControl_Text *t = nullptr;
    EXPECT_EQ(UIControl_Text_create(uc, &t), 0);
    UIControl_Font *f = font("DejaVu Sans", size);
    EXPECT_EQ(UIControl_Text_setFont(t, f), 0);
    UIControl_Object_destroy(&f->object);
    EXPECT_EQ(UIControl_Text_setText(t, s, strlen(s)), 0);
    return t;
  }
  // Adds an initialised control to the root panel at (x, y), w × h.
  void put(UIControl_Control *c, int x, int y, int w, int h, UIControl_Control *parent = nullptr) {
    EXPECT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_Control_setDimensions(c, w, h);
    UIControl_Control_setPosition(c, x, y);
    EXPECT_EQ(UIControl_Container_add(parent ? parent : (UIControl_Control *)top, c), 0);
  }
  UIControl_Panel *top = nullptr;
};
