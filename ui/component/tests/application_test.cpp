// The application manager and applications: ids, stacking and the
// foreground, key routing, notifications, handler masks, redraw nesting,
// screen settings and the order of destruction.
#include <gtest/gtest.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/files/url.h"
#include "ui/component/panel_event.h"
#include "ui/component/tests/app_fixture.h"

using namespace apptest;

namespace {

typedef std::vector<std::string> Lines;

// The code goes into the first word and the pressed state into the second, the two words that a
// panel logs.
UIEvent key(int code, int pressed) { return UIEvent{UIEvent_Key, {code, pressed, 0, 0}, nullptr, 0}; }

// An id of 0 asks for one derived from the name, any other is used as given, and asking for an
// existing id returns the same application.
TEST_F(AppTest, ApplicationIdsComeFromTheCallerOrTheName) {
  run([&] {
    Comp_lock(ctx);
    // The hash starts at 5381, and the id is the hash modulo 0xFFFFFE plus 1. An empty name
    // therefore gives 5382, and no name can give 0.
    EXPECT_EQ(ApplicationManager_idFromName(""), 5382);
    // 5381 * 33 is 177573, plus 97 for 'a' is 177670, so the id is 177671.
    EXPECT_EQ(ApplicationManager_idFromName("a"), (int32_t)((5381u * 33u + 97u) % 0xFFFFFEu + 1u));
    // Bytes above 127 count as negative.
    EXPECT_EQ(ApplicationManager_idFromName("\xE9"), (int32_t)((5381u * 33u - 23u) % 0xFFFFFEu + 1u));

    IApplicationClass *empty = m()->createApplication(manager, "", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(a(empty)->getID(empty), 5382);
    // The second call finds id 5382 in the list and hands out another reference instead of a new
    // object.
    IApplicationClass *again = m()->createApplication(manager, "", 0);
    EXPECT_EQ(again, empty);
    EXPECT_EQ(empty->base.refCount, 3); // the list's and the two callers'
    // One above 0xFFFFFF, the highest id accepted in the next call.
    EXPECT_EQ(m()->createApplication(manager, "x", 0x1000000), nullptr);
    IApplicationClass *top = m()->createApplication(manager, "x", 0xFFFFFF);
    ASSERT_NE(top, nullptr);
    // The result is compared and not released: getApplication lends its pointer, unlike
    // createApplication and getForeground.
    EXPECT_EQ(m()->getApplication(manager, 0xFFFFFF), top);
    EXPECT_EQ(m()->getApplication(manager, 17), nullptr);
    char *name = a(top)->getName(top);
    EXPECT_STREQ(name, "x");
    Pal_Mem_free(name);

    // Removal gives up the list's reference only. The test's own keep the objects alive until they
    // are released below, twice for the one that empty and again share.
    m()->removeApplication(manager, top);
    m()->removeApplication(manager, empty);
    EXPECT_EQ(m()->getApplication(manager, 5382), nullptr);
    IUnknown_release(top);
    IUnknown_release(empty);
    IUnknown_release(again);
    Comp_unlock(ctx);
  });
}

class StackTest : public AppTest {
protected:
  // Three applications with panels and sinks, ids 1 to 3, bottom first.
  void make() {
    // Application 1 gets panel1 and sink1, and so on. Creating them in this order puts 1 at the
    // bottom of the stack and 3 at the top.
    for (int i = 0; i < 3; i++) {
      apps[i] = m()->createApplication(manager, "app", i + 1);
      panels[i] = makePanel(ctx, i + 1);
      sinks[i] = makeSink(ctx, i + 1);
      ASSERT_EQ(a(apps[i])->setMainPanel(apps[i], &panels[i]->base), nullptr);
      ASSERT_EQ(a(apps[i])->registerEventHandler(apps[i], ApplicationEvent_All, &sinks[i]->base), nullptr);
    }
    // Throws away the lines that the registrations logged, so each test starts with an empty log.
    take();
  }
  // Removes each application from the manager before the test's references go. One test has
  // already removed apps[2] by then, so the manager gets that one a second time.
  void drop() {
    for (int i = 0; i < 3; i++) {
      m()->removeApplication(manager, apps[i]);
      IUnknown_release(apps[i]);
      IUnknown_release(panels[i]);
      IUnknown_release(sinks[i]);
    }
  }
  // Reads the manager's list directly; index 0 is the bottom of the stack.
  Lines order() {
    Lines out;
    for (int i = 0; i < Collection_getCount(manager->applications); i++) {
      IApplicationClass *app = (IApplicationClass *)Collection_get(manager->applications, i);
      out.push_back(std::to_string(a(app)->getID(app)));
    }
    return out;
  }
  // getForeground returns a reference, so the id is read before it is released. No foreground
  // gives 0.
  int32_t foreground() {
    IApplicationClass *fg = m()->getForeground(manager);
    int32_t id = fg != nullptr ? a(fg)->getID(fg) : 0;
    IUnknown_release(fg);
    return id;
  }
  IApplicationClass *apps[3] = {};
  Panel *panels[3] = {};
  Sink *sinks[3] = {};
};

// Checks the list order, the events and the returned previous application for a first, a changed
// and a repeated foreground.
TEST_F(StackTest, ForegroundMovesToTheTopAndTellsBothApplications) {
  run([&] {
    Comp_lock(ctx);
    make();
    // Nothing was in front yet, so the call returns null and the sink hears 0. Application 1
    // leaves the bottom, turning 1, 2, 3 into 2, 3, 1.
    EXPECT_EQ(m()->setForeground(manager, apps[0]), nullptr);
    EXPECT_EQ(take(), (Lines{"panel1 front", "sink1 foreground 0"}));
    EXPECT_EQ(order(), (Lines{"2", "3", "1"}));
    IApplicationClass *previous = m()->setForeground(manager, apps[1]);
    EXPECT_EQ(previous, apps[0]);
    // The previous application comes back with a reference that the caller has to release.
    IUnknown_release(previous);
    // The new foreground is told before the old one.
    EXPECT_EQ(take(), (Lines{"panel2 front", "sink2 foreground 1", "sink1 background 2"}));
    // The current foreground again: no events, its panel brought forward.
    previous = m()->setForeground(manager, apps[1]);
    EXPECT_EQ(previous, apps[1]);
    IUnknown_release(previous);
    EXPECT_EQ(take(), (Lines{"panel2 front"}));
    EXPECT_EQ(order(), (Lines{"3", "1", "2"}));
    drop();
    Comp_unlock(ctx);
  });
}

// The result of processUIEvent shows who took a key: 1 for the manager, 7 for a panel.
TEST_F(StackTest, SwitchAndScreenshotKeysAndKeyRouting) {
  run([&] {
    Comp_lock(ctx);
    make();
    // With one application the switch key (0 at creation) goes to its panel.
    for (IApplicationClass *app : apps) a(app)->start(app);
    // The previous application is not needed here, but its reference would leak if it were not
    // released.
    IUnknown_release(m()->setForeground(manager, apps[2]));
    take();
    UIEvent e = key(0, 1);
    // Three started: the foreground goes to the bottom, the topmost started
    // one comes up.
    EXPECT_EQ(IUIEventComponent_processUIEvent(events, &e), 1);
    EXPECT_EQ(foreground(), 2);
    // From 1, 2, 3 the foreground 3 drops to the bottom, which leaves 2 on top.
    EXPECT_EQ(order(), (Lines{"3", "1", "2"}));
    EXPECT_EQ(take(), (Lines{"panel2 front", "sink2 foreground 3", "sink3 background 2"}));

    // The screenshot key is taken on key-up only.
    e = key(0xE001, 1);
    // The press is an ordinary key for the panel, hence 7; the release below is taken by the
    // manager, hence 1.
    EXPECT_EQ(IUIEventComponent_processUIEvent(events, &e), 7);
    e = key(0xE001, 0);
    EXPECT_EQ(IUIEventComponent_processUIEvent(events, &e), 1);
    // 57345 is 0xE001. The release left no event line, only the screenshot request.
    EXPECT_EQ(take(), (Lines{"panel2 event 1 57345 1", "panel2 screenshot screengrab.bmp"}));

    // A configured switch key; other keys go to the foreground's panel.
    ApplicationManager_setKeys(manager, 'q', 0xE001);
    e = key('a', 1);
    EXPECT_EQ(IUIEventComponent_processUIEvent(events, &e), 7);
    EXPECT_EQ(take(), (Lines{"panel2 event 1 97 1"}));

    drop();
    Comp_unlock(ctx);
  });
}

// The switch key is only taken when there is another application to switch to.
TEST_F(AppTest, WithOneApplicationTheSwitchKeyGoesToIt) {
  run([&] {
    Comp_lock(ctx);
    IApplicationClass *app = m()->createApplication(manager, "one", 5);
    Panel *panel = makePanel(ctx, 1);
    EXPECT_EQ(a(app)->setMainPanel(app, &panel->base), nullptr);
    UIEvent e = key(0, 1);
    EXPECT_EQ(IUIEventComponent_processUIEvent(events, &e), 0); // no foreground yet
    a(app)->start(app);
    IUnknown_release(m()->setForeground(manager, app));
    take();
    // The same event that got 0 above now reaches the panel, because there is a foreground to send
    // it to.
    EXPECT_EQ(IUIEventComponent_processUIEvent(events, &e), 7);
    EXPECT_EQ(take(), (Lines{"panel1 event 1 0 1"}));
    m()->removeApplication(manager, app);
    IUnknown_release(app);
    IUnknown_release(panel);
    Comp_unlock(ctx);
  });
}

// Covers both ways a foreground can go away, by being stopped and by being removed.
TEST_F(StackTest, StoppingRaisesTheNextAndRemovalNeverLeavesAStaleForeground) {
  run([&] {
    Comp_lock(ctx);
    make();
    // Application 3 stays unstarted on purpose, so that the search for a successor has one to pass
    // over.
    a(apps[0])->start(apps[0]);
    a(apps[1])->start(apps[1]);
    IUnknown_release(m()->setForeground(manager, apps[1]));
    take();
    // Stopping the foreground raises the topmost started one.
    a(apps[1])->stop(apps[1]);
    EXPECT_EQ(foreground(), 1);
    // The manager's sink was registered first: it raises the next before
    // the application's own sink hears of the stop.
    EXPECT_EQ(take(), (Lines{"panel1 front", "sink1 foreground 2", "sink2 background 1", "sink2 stopped 0"}));
    // Stopping twice fires nothing.
    a(apps[1])->stop(apps[1]);
    EXPECT_EQ(take(), Lines{});
    a(apps[0])->stop(apps[0]);
    // No started application is left, so there is no foreground at all.
    EXPECT_EQ(foreground(), 0);

    // A foreground that was never started, removed: the foreground moves
    // to the next started application instead of pointing at it.
    a(apps[0])->start(apps[0]);
    // Being started is not a condition for setForeground, only for being picked as the successor.
    IUnknown_release(m()->setForeground(manager, apps[2]));
    EXPECT_EQ(foreground(), 3);
    int before = Collection_getCount(manager->applications);
    m()->removeApplication(manager, apps[2]);
    EXPECT_EQ(Collection_getCount(manager->applications), before - 1);
    // The test still holds a reference to apps[2], so a pointer left behind would show up as 3
    // here.
    EXPECT_EQ(foreground(), 1);
    drop();
    Comp_unlock(ctx);
  });
}

// Calls the sink that setMainPanel registered with the panel, the way a real panel would on a
// focus change.
TEST_F(StackTest, AFocusedMainPanelRaisesItsApplication) {
  run([&] {
    Comp_lock(ctx);
    make();
    IUnknown_release(m()->setForeground(manager, apps[2]));
    take();
    // The panel sink is registered with the panel for focus events only;
    // a focus gained raises the application, a focus lost does nothing.
    ASSERT_NE(panels[0]->sink, nullptr);
    // The recorded sink is typed as a plain base object, so its method table is cast to reach the
    // panel callbacks.
    PanelEvent_Methods *t = (PanelEvent_Methods *)panels[0]->sink->methodTable;
    // The second argument is the focus state: 0 for lost, 1 for gained.
    t->base.onFocus((IControlEventClass *)panels[0]->sink, 0);
    EXPECT_EQ(foreground(), 3);
    t->base.onFocus((IControlEventClass *)panels[0]->sink, 1);
    EXPECT_EQ(foreground(), 1);
    EXPECT_EQ(take(), (Lines{"panel1 front", "sink1 foreground 3", "sink3 background 1"}));
    // Events the sink was given no callback for are never passed on.
    t->onShow((IControlEventClass *)panels[0]->sink);
    EXPECT_EQ(take(), Lines{});
    drop();
    Comp_unlock(ctx);
  });
}

// Each of the five notifications has to reach all three sinks, started or not, from the bottom of
// the list to the top.
TEST_F(StackTest, NotificationsReachEveryApplication) {
  run([&] {
    Comp_lock(ctx);
    make();
    m()->notifyScreenResize(manager, 2, 640, 480, 0, 0, 2);
    m()->notifyKeyboardVisible(manager, 1, 1);
    m()->notifyActiveRectangle(manager, 640, 300, 0, 0);
    m()->notifyDeactivate(manager);
    m()->notifyActivate(manager);
    // Fifteen lines, grouped by notification and not by sink: all three hear the resize before the
    // first hears about the keyboard.
    Lines want;
    for (const char *what : {"resize 2 640x480 0,0 2", "keyboard 1 1", "rectangle 640x300 0,0",
                             "deactivate", "activate"})
      for (int i = 1; i <= 3; i++) want.push_back("sink" + std::to_string(i) + " " + what);
    EXPECT_EQ(take(), want);
    drop();
    Comp_unlock(ctx);
  });
}

// One sink has one handler entry per application. Registering again adds bits to its mask, and a
// mask with 0x8000 set takes bits away.
TEST_F(AppTest, HandlerMasksAreMergedAndRemoved) {
  run([&] {
    Comp_lock(ctx);
    IApplicationClass *app = m()->createApplication(manager, "h", 9);
    Sink *s = makeSink(ctx, 1), *other = makeSink(ctx, 2);
    IApplication_Handler *h = nullptr;
    EXPECT_EQ(a(app)->registerEventHandler(app, 0x4, &s->base), nullptr);
    EXPECT_EQ(a(app)->registerEventHandler(app, 0x8, &s->base), nullptr);
    int own = Collection_getCount(app->handlers); // the manager's stopped sink and ours
    // The manager's own handler comes first, so the test's entry is the last one.
    h = (IApplication_Handler *)Collection_get(app->handlers, own - 1);
    // 0x4 and 0x8 were merged into the same entry.
    EXPECT_EQ(h->mask, 0xCu);
    // 0x8004 takes 0x4 out of 0xC and leaves 0x8.
    EXPECT_EQ(a(app)->registerEventHandler(app, 0x8004, &s->base), nullptr);
    EXPECT_EQ(h->mask, 0x8u);
    // One reference is the test's and one the handler's; the second registration added none.
    EXPECT_EQ(s->base.refCount, 2);
    // This takes the last bit, so the entry goes and its reference with it. From here on h must
    // not be used.
    EXPECT_EQ(a(app)->registerEventHandler(app, 0x8008, &s->base), nullptr);
    EXPECT_EQ(Collection_getCount(app->handlers), own - 1);
    EXPECT_EQ(s->base.refCount, 1);
    // Removing a sink that is not registered is refused, never added.
    for (uint32_t mask : {0x87FFu, 0x8004u, 0x8000u, 0u})
      EXPECT_EQ(engineNumber(a(app)->registerEventHandler(app, mask, &other->base)), 13) << mask;
    // The refused calls added nothing, so only the manager's handler is left.
    EXPECT_EQ(Collection_getCount(app->handlers), own - 1);
    EXPECT_EQ(engineNumber(a(app)->registerEventHandler(app, 1, nullptr)), 8);

    // Start and stop fire once each.
    EXPECT_EQ(a(app)->registerEventHandler(app, 3, &s->base), nullptr);
    take();
    // The repeated start and stop change nothing, so they fire no event.
    a(app)->start(app);
    a(app)->start(app);
    a(app)->stop(app);
    a(app)->stop(app);
    EXPECT_EQ(take(), (Lines{"sink1 started", "sink1 stopped 0"}));
    m()->removeApplication(manager, app);
    IUnknown_release(app);
    IUnknown_release(s);
    IUnknown_release(other);
    Comp_unlock(ctx);
  });
}

// Only the first suspension and the last resume may reach the control manager; the count between
// them goes 1, 2, 1, 0.
TEST_F(AppTest, RedrawSuspensionsNest) {
  run([&] {
    Comp_lock(ctx);
    IApplicationClass *app = m()->createApplication(manager, "r", 4);
    take();
    EXPECT_EQ(a(app)->suspendRedraw(app), nullptr);
    EXPECT_EQ(a(app)->suspendRedraw(app), nullptr);
    EXPECT_EQ(a(app)->resumeRedraw(app), nullptr);
    EXPECT_EQ(a(app)->resumeRedraw(app), nullptr);
    // A resume with nothing suspended is refused, and the count stays at 0 instead of turning
    // negative.
    EXPECT_EQ(engineNumber(a(app)->resumeRedraw(app)), 0x8E06);
    EXPECT_EQ(app->redrawSuspensions, 0);
    EXPECT_EQ(take(), (Lines{"suspendRedraw", "resumeRedraw"}));
    m()->removeApplication(manager, app);
    IUnknown_release(app);
    Comp_unlock(ctx);
  });
}

// The screen settings are read back through the manager and also straight from the property store.
TEST_F(AppTest, ScreenSettingsLiveInTheProperties) {
  run([&] {
    Comp_lock(ctx);
    // Swaps in a separate store, so that the test's settings stay out of the engine's own.
    Pal_Properties *saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"AppTest");
    ASSERT_NE(ctx->properties, nullptr);
    // Seeded with a value other than 0, so reading 0 below proves that setScreenMode wrote it.
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_stereoMode", 5, 0);
    EXPECT_EQ(m()->setScreenMode(manager, nullptr, 0), nullptr);
    // The default 9 would show up if the key were missing. Mode 0 writes 0 here, and mode 3
    // further down leaves 1.
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "Quarel_enableStereo", 9), 0u);
    EXPECT_EQ(m()->getScreenMode(manager), 0);
    EXPECT_EQ(m()->setScreenMode(manager, nullptr, 3), nullptr);
    EXPECT_EQ(m()->getScreenMode(manager), 3);
    EXPECT_EQ(m()->setStereoDepth(manager, nullptr, 12), nullptr);
    EXPECT_EQ(m()->getStereoDepth(manager), 12);
    EXPECT_EQ(Pal_Properties_getInt(ctx, ctx->properties, "Quarel_enableStereo", 9), 1u);
    // No screen component: the screen calls report 8.
    int32_t w = 0, h = 0;
    EXPECT_EQ(engineNumber(m()->getScreenDimensions(manager, &w, &h)), 8);
    EXPECT_EQ(engineNumber(m()->resizeScreen(manager, nullptr, 1, 1, 0, 0, 1)), 8);
    // The requested orientation as the host hears it.
    const int32_t cases[][2] = {{1, 0x10001}, {2, 0x10002}, {7, 0x10000}, {0, 0x10000}};
    // 1 and 2 map to 0x10001 and 0x10002, while any other value tried, such as 7, falls back to
    // 0x10000.
    for (auto c : cases) {
      EXPECT_EQ(ApplicationManager_hostOrientation(c[0]), c[1]) << c[0];
      EXPECT_EQ(m()->setRequestedOrientation(manager, c[0]), nullptr);
    }
    EXPECT_EQ(m()->setFullScreen(manager, 5), nullptr);
    // The test's store is finalised while ctx still points at it; the engine's is put back for the
    // teardown.
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
    Comp_unlock(ctx);
  });
}

// The panel has to be destroyed while the model still exists, which panelDestructor reports in its
// log line.
TEST_F(AppTest, TheDestructorLetsThePanelGoBeforeTheModel) {
  write("app/app.model", "#metadata {\n name: app;\n}\nbutton.main {\n width: 20;\n}\n");
  run([&] {
    Comp_lock(ctx);
    IApplicationClass *app = m()->createApplication(manager, "d", 21);
    Panel *panel = makePanel(ctx, 1);
    // The same number as the application's id, so the destructor looks for this application's
    // model.
    panel->appId = 21;
    EXPECT_EQ(a(app)->setMainPanel(app, &panel->base), nullptr);
    EXPECT_EQ(a(app)->loadModel(app, "file:///app/app.model"), nullptr);
    int32_t width = 0;
    // Proves that the model is loaded; without it the final check on the order would mean nothing.
    EXPECT_EQ(engineNumber(a(app)->getModelInt(app, "button.main", "width", &width)), 0);
    EXPECT_EQ(width, 20);
    // A property that is not in the model gives null, so there is nothing to free.
    char *missing = a(app)->getModelString(app, "button", "colour");
    EXPECT_EQ(missing, nullptr);
    // The application now holds the last reference, so the panel dies inside the application's
    // destructor.
    IUnknown_release(panel);
    take();
    m()->removeApplication(manager, app);
    IUnknown_release(app);
    // 8388607 is 0x7FFFFF, the full mask being deregistered. Had the model gone first, the second
    // line would read just "panel1 gone".
    EXPECT_EQ(take(), (Lines{"panel1 deregister 8388607", "panel1 gone with the model"}));
    Comp_unlock(ctx);
  });
}

TEST_F(AppTest, ModelIntWithoutAModelClearsItsOutput) {
  run([&] {
    Comp_lock(ctx);
    IApplicationClass *app = m()->createApplication(manager, "n", 22);
    // Only the system model (empty) applies: nothing is found, and the
    // output is cleared.
    int32_t value = 99;
    // The output starts at 99, so a 0 afterwards shows that the failing call wrote to it.
    EXPECT_EQ(engineNumber(a(app)->getModelInt(app, "button.", "width", &value)), 19);
    EXPECT_EQ(value, 0);
    m()->removeApplication(manager, app);
    IUnknown_release(app);
    Comp_unlock(ctx);
  });
}

std::string loaded;
// Installed as the manager's content loader. It records the URL as text, adding " private" when
// the URL carries a privacy rule and " parent" when a parent was passed, and reports success
// without making a control.
int recordLoad(IUnknownBaseClass *, IUnknownBaseClass *parent, const Url *url, IUnknownBaseClass **out) {
  char *text = Url_toUtf8String(url, 7);
  loaded = std::string(text != nullptr ? text : "") + (Url_getPrivacyRule(url) ? " private" : "") +
           (parent == nullptr ? "" : " parent");
  // loaded already holds its own copy of the text.
  Pal_Mem_free(text);
  *out = nullptr;
  return 0;
}

TEST_F(AppTest, ContentLoadsResolveAgainstTheResources) {
  run([&] {
    Comp_lock(ctx);
    IApplicationClass *app = m()->createApplication(manager, "c", 23);
    IUnknownBaseClass *control = nullptr;
    // Without a loader there is nothing to load with.
    EXPECT_EQ(engineNumber(a(app)->load(app, "x.dae", &control)), 8);
    // The loader is set on the manager, not on the application.
    manager->contentLoad = recordLoad;
    EXPECT_EQ(a(app)->setResourcePath(app, "/res"), nullptr);
    // The host "app" stands for the application's resource path: "/res" followed by
    // "/models/x.dae" gives the path recorded below. No " parent" at the end shows that the load
    // passed none.
    EXPECT_EQ(a(app)->load(app, "res://app/models/x.dae", &control), nullptr);
    // The absolute resource path is a file of the engine's folder
    // ("file://localhost/res"), and the loaded name keeps its host.
    EXPECT_EQ(loaded, "res://localhost/res/models/x.dae private");
    m()->removeApplication(manager, app);
    IUnknown_release(app);
    Comp_unlock(ctx);
  });
}

// Needs no fixture, since the function works on its two strings alone.
TEST(ApplicationPaths, ResourcedUpPath) {
  // A slash is added only when the base lacks one, an empty or null base leaves the file name as
  // it is, and a full URL ignores the base.
  const struct {
    const char *base, *file, *want;
  } cases[] = {{"dir", "a.theme", "dir/a.theme"},
               {"dir/", "a.theme", "dir/a.theme"},
               {"", "a.theme", "a.theme"},
               {nullptr, "a.theme", "a.theme"},
               {"dir", "file:///x/a.theme", "file:///x/a.theme"}};
  for (auto c : cases) {
    char *got = IApplication_getResourcedUpPath(c.base, c.file);
    // The base is printed through a test for null, because streaming a null char pointer is
    // undefined.
    EXPECT_STREQ(got, c.want) << (c.base != nullptr ? c.base : "(null)");
    // The result is freed in every case, even where it equals the file name passed in.
    Pal_Mem_free(got);
  }
}

} // namespace
