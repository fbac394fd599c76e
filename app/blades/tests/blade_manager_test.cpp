// The blade stack: slides up and down with their durations, easing and
// targets, the tops reported to the application, the lists' growth, hiding
// and showing again mid-slide, removing every blade at once with callbacks
// that destroy blades, and blades destroyed while on the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/blades/blade.h"
#include "app/blades/blades/blade_manager.h"
#include "app/blades/tests/blades_fixture.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/application.h"
#include "ui/component/ierror.h"

using namespace bladestest;

namespace {

std::vector<std::string> heard;

void onTop(UE2Application *, int32_t top, int32_t previous) {
  heard.push_back("top " + std::to_string(top) + " from " + std::to_string(previous));
}
void onHidden(Blade *b, void *) { heard.push_back(std::string("hidden ") + b->name); }

struct TestBlade {
  Blade base;
  int *destroyed;
};
static_assert(offsetof(TestBlade, base) == 0, "a test blade is a blade");

void destroyTestBlade(Blade *b) {
  Blade_baseDestroy(b);
  TestBlade *t = (TestBlade *)b;
  if (t->destroyed != nullptr) (*t->destroyed)++;
  Pal_Mem_free(t);
}

// A callback that destroys the blade it is given.
void destroyOnHidden(Blade *b, void *) {
  heard.push_back(std::string("destroy ") + b->name);
  Blade_destroy(b);
}

class BladeManagerTest : public BladesTest {
protected:
  void SetUp() override {
    BladesTest::SetUp();
    heard.clear();
    touch.app = &viewer;
    viewer.blades.touchscreen = &touch;
    UE2FileViewerApp_fillBladesHost(&viewer);
    run([&] {
      ASSERT_EQ(number(BladeManager_create(app, parent, onTop, &manager)), 0);
      viewer.blades.bladeManager = manager;
    });
  }
  void TearDown() override {
    run([&] {
      for (Blade *b : blades) Blade_destroy(b);
      BladeManager_destroy(manager);
    });
    BladesTest::TearDown();
  }
  Blade *blade(const char *name, int32_t height, int *destroyed = nullptr) {
    TestBlade *t = nullptr;
    run([&] {
      t = (TestBlade *)Pal_Mem_calloc(1, sizeof(TestBlade));
      ASSERT_NE(t, nullptr);
      t->destroyed = destroyed;
      ASSERT_EQ(number(Blade_baseInitialise(app, name, "blade.test", nullptr, nullptr, &t->base, nullptr, nullptr,
                                            nullptr, destroyTestBlade, nullptr)),
                0);
      ASSERT_EQ(number(Blade_updateBladeSize(&t->base, height)), 0);
      ASSERT_EQ(number(Blade_baseResize(&t->base)), 0);
    });
    blades.push_back(&t->base);
    return &t->base;
  }
  void forget(Blade *b) { std::erase(blades, b); }
  // The running slide of b: "duration/profile->target y", or "none".
  std::string slide(Blade *b) {
    if (b->animation == nullptr) return "none";
    uint32_t ms = 0;
    int32_t form = 0, curve = 0, x = 0, y = 0;
    run([&] {
      EXPECT_EQ(number(UE2MoveAnimation_getDuration(b->animation, &ms)), 0);
      EXPECT_EQ(number(UE2MoveAnimation_getType(b->animation, &form, &curve)), 0);
      EXPECT_EQ(number(UE2MoveAnimation_getPosition(b->animation, 0, &x, &y)), 0);
    });
    return std::to_string(ms) + "/" + std::to_string(form | curve) + "->" + std::to_string(y);
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(heard);
    return out;
  }
  UE2Error *show(Blade *b) {
    UE2Error *e = nullptr;
    run([&] { e = BladeManager_showBlade(manager, b); });
    return e;
  }
  UE2Error *hide(Blade *b) {
    UE2Error *e = nullptr;
    run([&] { e = BladeManager_hideBlade(manager, b, onHidden); });
    return e;
  }

  // A tap on the document as the touch handler offers it: each callback
  // in turn until one consumes it. Whether one did.
  int tapDocument(int32_t x, int32_t y) {
    int consumed = 0;
    run([&] {
      for (UE2FileviewerTouchscreen_ClickNode *n = touch.clickCallbacks, *next = nullptr; n != nullptr; n = next) {
        next = n->next;
        if (!consumed || n->always) consumed |= n->function(app, x, y, n->userData) != 0;
      }
    });
    return consumed;
  }

  UE2FileviewerTouchscreen touch = {};
  BladeManager *manager = nullptr;
  std::vector<Blade *> blades;
};

TEST_F(BladeManagerTest, AStackOfThreeSlidesAndReportsItsTops) {
  Blade *first = blade("first", 200), *second = blade("second", 300), *third = blade("third", 100);
  EXPECT_EQ(BladeManager_getTop(manager), 800);

  // A first blade enters from below to its resting place in the full time,
  // overshooting; the top is reported when it arrives.
  ASSERT_EQ(number(show(first)), 0);
  EXPECT_EQ(slide(first), "400/25->600");
  EXPECT_EQ(take(), std::vector<std::string>{});
  advance(420);
  EXPECT_EQ(yOf(first->panel), 600);
  EXPECT_EQ(slide(first), "none");
  EXPECT_EQ(take(), std::vector<std::string>{"top 600 from 800"});

  // A taller one rises above it; the first stays where it is.
  ASSERT_EQ(number(show(second)), 0);
  EXPECT_EQ(slide(second), "400/25->500");
  EXPECT_EQ(slide(first), "none");
  advance(420);
  EXPECT_EQ(yOf(second->panel), 500);
  EXPECT_EQ(yOf(first->panel), 600);
  EXPECT_EQ(take(), std::vector<std::string>{"top 500 from 600"});

  // A lower one: the two above its top slide down behind it in half the
  // time, and the lower top is reported at once.
  ASSERT_EQ(number(show(third)), 0);
  EXPECT_EQ(slide(third), "400/25->700");
  EXPECT_EQ(slide(second), "200/4->700");
  EXPECT_EQ(slide(first), "200/4->700");
  EXPECT_EQ(take(), std::vector<std::string>{"top 700 from 500"});
  advance(420);
  EXPECT_EQ(yOf(first->panel), 700);
  EXPECT_EQ(yOf(second->panel), 700);
  EXPECT_EQ(yOf(third->panel), 700);
  EXPECT_EQ(take(), std::vector<std::string>{});
  EXPECT_EQ(children(parent), 3);

  // Hiding the second takes the third with it, each leaving with profile
  // 5; the first rises back to 600, reported when it arrives.
  ASSERT_EQ(number(hide(second)), 0);
  EXPECT_EQ(slide(third), "200/5->800");
  EXPECT_EQ(slide(second), "200/5->800");
  EXPECT_EQ(slide(first), "100/4->600");
  EXPECT_EQ(BladeManager_getNumShowing(manager), 1);
  EXPECT_EQ(BladeManager_getNumHiding(manager), 2);
  advance(420);
  EXPECT_EQ(yOf(first->panel), 600);
  std::vector<std::string> events = take();
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"hidden second", "hidden third", "top 600 from 700"}));
  EXPECT_EQ(BladeManager_getNumHiding(manager), 0);
  EXPECT_EQ(children(parent), 1);
}

TEST_F(BladeManagerTest, HidingAgainAndShowingFromHiding) {
  Blade *b = blade("b", 200), *never = blade("never", 100);
  ASSERT_EQ(number(show(b)), 0);
  advance(420);
  take();
  ASSERT_EQ(number(hide(b)), 0);
  advance(40);
  UE2Animation *leaving = b->animation;
  ASSERT_NE(leaving, nullptr);
  // A second hide changes nothing: the same slide goes on.
  EXPECT_EQ(number(hide(b)), 0);
  EXPECT_EQ(b->animation, leaving);
  EXPECT_EQ(text(hide(never)), "BladeManager_hideBlade blade not showing");

  // Shown again mid-way, it climbs back from where it is; its panel stays
  // the parent's one child and no hidden callback runs.
  int32_t midway = yOf(b->panel);
  EXPECT_GT(midway, 600);
  EXPECT_LT(midway, 800);
  ASSERT_EQ(number(show(b)), 0);
  EXPECT_EQ(BladeManager_isShowing(manager, b), 1);
  EXPECT_EQ(BladeManager_isHiding(manager, b), 0);
  EXPECT_EQ(children(parent), 1);
  EXPECT_EQ(slide(b), std::to_string(BladeManager_scaledDuration(midway - 600, 200, 400) / 2) + "/4->600");
  advance(420);
  EXPECT_EQ(yOf(b->panel), 600);
  // The top fell to the base line when it started hiding and rose again
  // when it arrived.
  EXPECT_EQ(take(), (std::vector<std::string>{"top 800 from 600", "top 600 from 800"}));
}

TEST_F(BladeManagerTest, ListsGrowByFiveThenDouble) {
  const struct {
    int shown, capacity;
  } steps[] = {{1, 5}, {5, 5}, {6, 10}, {10, 10}, {11, 20}, {21, 40}, {40, 40}};
  int shown = 0;
  for (const auto &s : steps) {
    while (shown < s.shown) {
      ASSERT_EQ(number(show(blade("b", 10))), 0);
      shown++;
    }
    EXPECT_EQ(manager->showingCapacity, s.capacity) << s.shown;
  }
  EXPECT_EQ(BladeManager_getNumShowing(manager), 40);
  // Hiding the bottom one moves all forty onto the hiding list at once.
  ASSERT_EQ(number(hide(blades[0])), 0);
  EXPECT_EQ(manager->hidingCapacity, 40);
  EXPECT_EQ(BladeManager_getNumHiding(manager), 40);
}

TEST_F(BladeManagerTest, HideAllWithCallbacksThatDestroyBlades) {
  int destroyed = 0;
  Blade *a = blade("a", 100, &destroyed), *b = blade("b", 200, &destroyed), *c = blade("c", 300, &destroyed);
  Blade *d = blade("d", 150, &destroyed);
  for (Blade *x : {a, b, c, d}) ASSERT_EQ(number(show(x)), 0);
  advance(420);
  ASSERT_EQ(number(hide(d)), 0); // d is sliding out
  take();
  run([&] { EXPECT_EQ(number(BladeManager_hideAllBlades(manager, destroyOnHidden, nullptr)), 0); });
  for (Blade *x : {a, b, c, d}) forget(x);
  EXPECT_EQ(destroyed, 4);
  // The hiding blade first, then the showing ones from the top down.
  EXPECT_EQ(take(), (std::vector<std::string>{"destroy d", "destroy c", "destroy b", "destroy a", "top 800 from 800"}));
  EXPECT_EQ(BladeManager_getNumShowing(manager), 0);
  EXPECT_EQ(BladeManager_getNumHiding(manager), 0);
  EXPECT_EQ(children(parent), 0);
  advance(420); // nothing of the destroyed blades is left to run
  EXPECT_EQ(take(), std::vector<std::string>{});
}

// A callback that destroys another blade than its own shortens the list
// under the walk; every blade is still called or destroyed exactly once.
Blade *victim = nullptr;
void destroyVictimToo(Blade *b, void *) {
  heard.push_back(std::string("called ") + b->name);
  if (victim != nullptr && victim != b) {
    Blade *v = victim;
    victim = nullptr;
    Blade_destroy(v);
  }
}

TEST_F(BladeManagerTest, HideAllWhenACallbackDestroysAnotherBlade) {
  int destroyed = 0;
  Blade *a = blade("a", 100, &destroyed), *b = blade("b", 200, &destroyed), *c = blade("c", 300, &destroyed);
  for (Blade *x : {a, b, c}) ASSERT_EQ(number(show(x)), 0);
  advance(420);
  take();
  victim = b;
  run([&] { EXPECT_EQ(number(BladeManager_hideAllBlades(manager, destroyVictimToo, nullptr)), 0); });
  forget(b);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(take(), (std::vector<std::string>{"called c", "called a", "top 800 from 800"}));
  EXPECT_EQ(BladeManager_getNumShowing(manager), 0);
}

TEST_F(BladeManagerTest, DestroyingABladeOnTheStackDetachesIt) {
  int destroyed = 0;
  Blade *low = blade("low", 200), *high = blade("high", 300, &destroyed);
  ASSERT_EQ(number(show(low)), 0);
  advance(420);
  ASSERT_EQ(number(show(high)), 0);
  advance(100); // mid-slide
  run([&] { Blade_destroy(high); });
  forget(high);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(BladeManager_getNumShowing(manager), 1);
  EXPECT_EQ(BladeManager_isShowing(manager, low), 1);
  EXPECT_EQ(children(parent), 1);
  advance(420); // the destroyed blade's slide never reports
  // Hiding the one left and destroying it while it slides out.
  ASSERT_EQ(number(hide(low)), 0);
  advance(40);
  run([&] { Blade_destroy(low); });
  forget(low);
  EXPECT_EQ(BladeManager_getNumHiding(manager), 0);
  EXPECT_EQ(children(parent), 0);
  advance(420);
  for (const std::string &h : take()) EXPECT_EQ(h.rfind("hidden", 0), std::string::npos) << h;
}

TEST_F(BladeManagerTest, ArgumentsAndSlideDurations) {
  Blade *b = blade("b", 100);
  run([&] {
    EXPECT_EQ(text(BladeManager_showBlade(nullptr, b)), "BladeManager_showBlade invalid params");
    EXPECT_EQ(text(BladeManager_showBlade(manager, nullptr)), "BladeManager_showBlade invalid params");
    EXPECT_EQ(text(BladeManager_hideBlade(manager, nullptr, nullptr)), "BladeManager_hideBlade invalid params");
    EXPECT_EQ(text(BladeManager_hideAllBlades(nullptr, nullptr, nullptr)), "BladeManager_hideAllBlades invalid params");
    EXPECT_EQ(text(BladeManager_removeBlade(manager, nullptr)), "BladeManager_removeBlade invalid params");
    EXPECT_EQ(text(BladeManager_repositionBlades(nullptr, 0, 0)), "Blade_resizeBlades invalid params");
    EXPECT_EQ(text(BladeManager_setBladeClickedCallback(nullptr, nullptr, nullptr)),
              "BladeManager_setBladeClickedCallback invalid params");
    BladeManager *none = (BladeManager *)1;
    EXPECT_EQ(text(BladeManager_create(nullptr, parent, onTop, &none)), "BladeManager_create invalid params");
    EXPECT_EQ(none, nullptr);
    // A blade on neither list: removing it changes nothing.
    EXPECT_EQ(number(BladeManager_removeBlade(manager, b)), 0);
    EXPECT_EQ(BladeManager_isShowing(nullptr, b), 0);
    EXPECT_EQ(BladeManager_getNumShowing(nullptr), 0);
    EXPECT_EQ(BladeManager_hideTopBlade(manager), 0);
  });
  const struct {
    int32_t distance, height, ms;
  } durations[] = {{200, 200, 400}, {100, 200, 200}, {100, 100, 400}, {50, 300, 66},
                   // A blade lower than a pixel takes the full time.
                   {10, 0, 400}, {10, -5, 400}};
  for (const auto &d : durations)
    EXPECT_EQ(BladeManager_scaledDuration(d.distance, d.height, 400), d.ms) << d.distance << " " << d.height;

  // A blade of height 0 slides in the full time rather than dividing by 0.
  Blade *flat = blade("flat", 0);
  ASSERT_EQ(number(show(flat)), 0);
  EXPECT_EQ(slide(flat), "400/25->800");
}

// Repositioning after a resize: hiding blades leave at once with their
// callbacks, showing ones stand at the new resting line.
TEST_F(BladeManagerTest, RepositionAfterAResize) {
  Blade *a = blade("a", 200), *b = blade("b", 100);
  ASSERT_EQ(number(show(a)), 0);
  ASSERT_EQ(number(show(b)), 0);
  advance(420);
  ASSERT_EQ(number(hide(b)), 0);
  take();
  run([&] { EXPECT_EQ(number(BladeManager_repositionBlades(manager, 800, 600)), 0); });
  EXPECT_EQ(take(), (std::vector<std::string>{"hidden b", "top 400 from 700"}));
  EXPECT_EQ(yOf(a->panel), 400);
  EXPECT_EQ(BladeManager_getNumHiding(manager), 0);
  EXPECT_EQ(children(parent), 1);
}

void onDismiss(Blade *b, void *ownerData) {
  heard.push_back(std::string("dismiss ") + b->name + " " + (const char *)ownerData);
}
int clickHook(Blade *b, int32_t x, int32_t, int *result) {
  heard.push_back(std::string("offered ") + b->name);
  *result = 5;
  return x < 100;
}

TEST_F(BladeManagerTest, ATapOnTheDocumentDismissesTheTopBlade) {
  EXPECT_EQ(tapDocument(10, 10), 0); // nothing showing
  Blade *low = blade("low", 200), *top = blade("top", 100);
  low->dismissCallback = onDismiss;
  low->ownerData = (void *)"owner";
  ASSERT_EQ(number(show(low)), 0);
  ASSERT_EQ(number(show(top)), 0);
  EXPECT_EQ(tapDocument(10, 10), 0); // the top blade has no hook nor dismiss callback
  top->dismissCallback = onDismiss;
  top->ownerData = (void *)"mine";
  top->clickHook = clickHook;
  EXPECT_EQ(tapDocument(10, 10), 1); // the hook takes it, answering 5
  EXPECT_EQ(tapDocument(300, 10), 1); // the hook declines: the blade is dismissed
  EXPECT_EQ(take(), (std::vector<std::string>{"offered top", "offered top", "dismiss top mine"}));
  run([&] { EXPECT_EQ(BladeManager_hideTopBlade(manager), 1); });
  EXPECT_EQ(take(), (std::vector<std::string>{"dismiss top mine"}));
}

// The owner's dismiss callback takes everything down from inside the tap:
// blades and manager. The manager's tap handler goes with it, so a later
// tap reaches nothing that was freed.
BladeManager **managerSlot = nullptr;
std::vector<Blade *> *bladesSlot = nullptr;
void dismissEverything(Blade *, void *) {
  heard.push_back("dismiss all");
  for (Blade *b : *bladesSlot) Blade_destroy(b);
  bladesSlot->clear();
  BladeManager_destroy(*managerSlot);
  *managerSlot = nullptr;
}

TEST_F(BladeManagerTest, ATapAfterTheManagerIsDestroyedReachesNothing) {
  Blade *b = blade("b", 200);
  b->dismissCallback = dismissEverything;
  ASSERT_EQ(number(show(b)), 0);
  advance(100);
  managerSlot = &manager;
  bladesSlot = &blades;
  EXPECT_EQ(tapDocument(10, 10), 1);
  EXPECT_EQ(manager, nullptr);
  EXPECT_EQ(touch.clickCallbacks, nullptr);
  EXPECT_EQ(tapDocument(10, 10), 0);
  advance(420);
  EXPECT_EQ(take(), (std::vector<std::string>{"dismiss all"}));
}

int resized = 0;
UE2Error *countResize(Blade *b, int32_t, int32_t) {
  resized++;
  return Blade_baseResize(b);
}

TEST_F(BladeManagerTest, TheBaseBladeLaysOutAndPlacesItself) {
  Blade *b = blade("b", 200);
  int32_t w = 0, h = 0;
  EXPECT_EQ(b->screenWidth, 600);
  EXPECT_EQ(b->portrait, 1);
  run([&] {
    EXPECT_EQ(number(UE2Control_getDimensions(UE2Control_from(b->panel), &w, &h)), 0);
    EXPECT_EQ(w * 10000 + h, 600 * 10000 + 264); // 64 pixels below the resting line
    EXPECT_EQ(number(UE2Control_getDimensions(UE2Control_from(b->contentPanel), &w, &h)), 0);
    EXPECT_EQ(w * 10000 + h, 600 * 10000 + 200);
    EXPECT_EQ(number(UE2Control_getDimensions(UE2Control_from(b->backgroundImage), &w, &h)), 0);
    EXPECT_EQ(w * 10000 + h, 600 * 10000 + Blade_BackgroundHeight);
    int32_t y = 0;
    EXPECT_EQ(number(Blade_reposition(b, &y)), 0);
    EXPECT_EQ(y, 600); // screen height 800 less the blade
    y = 100;
    EXPECT_EQ(number(Blade_reposition(b, &y)), 0);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(number(UE2Control_getPosition(UE2Control_from(b->panel), &w, &h)), 0);
    EXPECT_EQ(h, 100);
    // Without a resize hook the size is kept and nothing else happens.
    EXPECT_EQ(number(Blade_resize(b, 1024, 600)), 0);
    EXPECT_EQ(b->screenWidth, 1024);
    EXPECT_EQ(b->portrait, 1); // only a base resize re-reads it
    b->resizeHook = countResize;
    EXPECT_EQ(number(Blade_resize(b, 1024, 600)), 0);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(b->portrait, 0);
    EXPECT_EQ(number(Blade_getDimensions(b, &w, &h)), 0);
    EXPECT_EQ(w * 10000 + h, 1024 * 10000 + 200);
    // Greying out and back.
    EXPECT_EQ(number(Blade_adaptToScreenMode(b, 3)), 0);
    EXPECT_EQ(number(Blade_adaptToScreenMode(b, 0)), 0);
    // Bad arguments.
    EXPECT_EQ(text(Blade_getDimensions(nullptr, &w, &h)), "Blade_getDimensions invalid params");
    EXPECT_EQ(text(Blade_updateBladeSize(nullptr, 5)), "Blade_updateBladeSize invalid params");
    EXPECT_EQ(text(Blade_adaptToScreenMode(nullptr, 3)), "Blade_adaptToScreenMode invalid params");
    EXPECT_EQ(text(Blade_reposition(b, nullptr)), "Blade_reposition invalid params");
    EXPECT_EQ(text(Blade_baseResize(nullptr)), "Blade_baseResize invalid params");
    EXPECT_EQ(number(Blade_resize(nullptr, 1, 1)), 0);
    EXPECT_EQ(number(Blade_baseInitialise(nullptr, "x", "y", nullptr, nullptr, b, nullptr, nullptr, nullptr, nullptr,
                                          nullptr)),
              0);
    EXPECT_EQ(Blade_isAnimating(nullptr), 0);
    Blade_destroy(nullptr);
    Blade_baseDestroy(nullptr);
  });
}

// Redraw that cannot be held: destroying and detaching still happen.
IErrorClass *refuseSuspend(IApplicationClass *a) { return IError_createError(a->base.context, 0x77); }

TEST_F(BladeManagerTest, DestroyAndDetachDoNotDependOnHoldingRedraw) {
  int destroyed = 0;
  Blade *a = blade("a", 200, &destroyed), *b = blade("b", 100), *c = blade("c", 150);
  for (Blade *x : {a, b, c}) ASSERT_EQ(number(show(x)), 0);
  advance(420);
  ASSERT_EQ(number(hide(c)), 0); // c is sliding out
  take();
  IApplication_Methods *methods = IApplication_methods(app->application);
  auto saved = methods->suspendRedraw;
  methods->suspendRedraw = refuseSuspend;
  run([&] { Blade_destroy(a); });
  forget(a);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(BladeManager_isShowing(manager, a), 0);
  EXPECT_EQ(BladeManager_getNumShowing(manager), 1);
  EXPECT_EQ(children(parent), 2);
  run([&] { BladeManager_destroy(manager); });
  manager = nullptr;
  methods->suspendRedraw = saved;
  // The manager took its blades' panels off the parent and stopped their
  // slides even so.
  EXPECT_EQ(children(parent), 0);
  EXPECT_EQ(Blade_isAnimating(b), 0);
  EXPECT_EQ(Blade_isAnimating(c), 0);
  EXPECT_EQ(viewer.blades.bladeManager, nullptr);
  advance(420);
  EXPECT_EQ(take(), std::vector<std::string>{});
}

// The owner's hidden callback destroys the blade from inside the slide's
// end: nothing of the blade is touched after it.
TEST_F(BladeManagerTest, AHiddenCallbackMayDestroyItsBlade) {
  int destroyed = 0;
  Blade *b = blade("b", 200, &destroyed);
  ASSERT_EQ(number(show(b)), 0);
  advance(420);
  take();
  run([&] { EXPECT_EQ(number(BladeManager_hideBlade(manager, b, destroyOnHidden)), 0); });
  forget(b);
  advance(420);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(take(), (std::vector<std::string>{"top 800 from 600", "destroy b"}));
  EXPECT_EQ(BladeManager_getNumHiding(manager), 0);
}

} // namespace
