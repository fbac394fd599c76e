// The dashboard: its stacked and side-by-side forms, screens too small for
// them, the show and hide animation and its argument checks.
#include <gtest/gtest.h>

#include <vector>

#include "app/explorer/tests/dashboard_fixture.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace dashtest;

namespace {

void noChoice(Dashboard *, int32_t, void *) {}

struct Ends {
  struct End {
    int32_t kind, event;
  };
  std::vector<End> ends;
  static void record(Dashboard *, int32_t kind, int32_t event, void *data) {
    ((Ends *)data)->ends.push_back({kind, event});
  }
};

class DashboardTest : public DashTest {
protected:
  Dashboard *make(int32_t collapsed = 0, int32_t category = 0) {
    Dashboard *d = nullptr;
    EXPECT_EQ(text(Dashboard_create(app, collapsed, category, noChoice, nullptr, &d)), "");
    return d;
  }
  static int scaleOf(UE2Panel *p) {
    int32_t x = -1, y = -1;
    EXPECT_EQ(text(UE2Panel_getScale(p, &x, &y)), "");
    EXPECT_EQ(x, y);
    return x;
  }
  void settle(uint32_t until) {
    at(until);
    clock = until;
  }
  uint32_t clock = 1000;
};

TEST_F(DashboardTest, StacksOrSetsSideBySideAndScalesOnlyTheServices) {
  // With the fixture's sizes: news 50 high; services 120 × 190 stacked
  // (panel and grid) or 320 × 100 side by side; my documents 100 × 104
  // with a 24-high sub-header, 116 high in the stacked form.
  struct Case {
    const char *what;
    int W, H;
    int scale;
    Box services, myDocs;
  } cases[] = {
      {"portrait tablet", 480, 800, 100, {0, 50, 480, 190}, {0, 684, 480, 116}},
      {"landscape tall enough to stack", 800, 400, 100, {0, 50, 800, 190}, {0, 284, 800, 116}},
      {"short landscape", 800, 300, 100, {0, 50, 320, 250}, {700, 50, 100, 250}},
      // Too narrow beside my documents: scaled to 200/320, taller by the inverse.
      {"narrow side by side", 300, 250, 62, {0, 50, 320, 320}, {200, 50, 100, 200}},
      // Too short to stack: scaled to 174/190 and widened by the inverse.
      {"short stack", 300, 340, 91, {0, 50, 327, 190}, {0, 224, 300, 116}},
      // No room at all for the services: they are hidden, and nothing is
      // divided by zero.
      {"no room beside", 100, 80, 0, {0, 50, 320, 0}, {0, 50, 100, 30}},
      {"no room above", 100, 166, 0, {0, 50, 0, 190}, {0, 50, 100, 116}},
      {"less than none", 90, 120, 0, {0, 50, 0, 190}, {0, 4, 90, 116}},
  };
  run([&] {
    Dashboard *d = make();
    ASSERT_NE(d, nullptr);
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      ASSERT_EQ(text(Dashboard_resize(d, k.W, k.H)), "");
      EXPECT_EQ(visible(d->servicesPanel), k.scale > 0);
      if (k.scale > 0) EXPECT_EQ(scaleOf(d->servicesPanel), k.scale);
      EXPECT_EQ(boxOf(d->servicesPanel), k.services);
      EXPECT_EQ(boxOf(d->myDocs->panel), k.myDocs);
      EXPECT_EQ(boxOf(d->panel), (Box{0, 0, k.W, k.H}));
      EXPECT_EQ(d->landscape, k.services.h != 190 ? 1 : 0);
      // The news strip runs along the top in every form.
      ASSERT_NE(Dashboard_getNews(d), nullptr);
      EXPECT_EQ(boxOf(Dashboard_getNews(d)->panel), (Box{0, 0, k.W, 50}));
    }
    Dashboard_destroy(d);
  });
}

TEST_F(DashboardTest, ShowsAndHidesAboutItsCentreAndReportsEachEndOnce) {
  Dashboard *d = nullptr;
  Ends ends;
  run([&] {
    d = make(1);
    ASSERT_NE(d, nullptr);
    record.dashboard = d;
    int32_t scale = 0;
    EXPECT_EQ(text(UE2Panel_getProperty(d->panel, 4, &scale)), "");
    EXPECT_EQ(scale, 1) << "a collapsed dashboard is all but invisible";
    ASSERT_EQ(text(Dashboard_animate(d, Dashboard_Show, Ends::record, &ends)), "");
    EXPECT_EQ(docinfotest::enabled(d->panel), 0) << "no input while it moves";
    int32_t ox = 0, oy = 0;
    EXPECT_EQ(text(UE2Panel_getOrigin(d->panel, &ox, &oy)), "");
    EXPECT_EQ(ox, 80);
    EXPECT_EQ(oy, 60);
  });
  settle(1500);
  run([&] {
    ASSERT_EQ(ends.ends.size(), 1u);
    EXPECT_EQ(ends.ends[0].kind, Dashboard_Show);
    EXPECT_EQ(ends.ends[0].event, 2);
    EXPECT_EQ(d->animation, nullptr);
    EXPECT_EQ(docinfotest::enabled(d->panel), 1);
    int32_t scale = 0;
    EXPECT_EQ(text(UE2Panel_getProperty(d->panel, 4, &scale)), "");
    EXPECT_EQ(scale, 0x10000);
    EXPECT_EQ(alphaOf(d->panel), 255);
    // A hide replaced half-way by a show: only the show reports.
    ASSERT_EQ(text(Dashboard_animate(d, Dashboard_Hide, Ends::record, &ends)), "");
  });
  settle(1650);
  run([&] {
    int32_t scale = 0;
    EXPECT_EQ(text(UE2Panel_getProperty(d->panel, 4, &scale)), "");
    EXPECT_LT(scale, 0x10000);
    EXPECT_GT(scale, 0x4000);
    ASSERT_EQ(text(Dashboard_animate(d, Dashboard_Show, Ends::record, &ends)), "");
  });
  settle(2500);
  run([&] {
    ASSERT_EQ(ends.ends.size(), 2u);
    EXPECT_EQ(ends.ends[1].kind, Dashboard_Show);
    // A stopped animation still reports its end, once.
    ASSERT_EQ(text(Dashboard_animate(d, Dashboard_Hide, Ends::record, &ends)), "");
    ASSERT_NE(d->animation, nullptr);
    EXPECT_EQ(text(UE2Animation_stop(d->animation)), "");
  });
  settle(3500);
  run([&] {
    ASSERT_EQ(ends.ends.size(), 3u);
    EXPECT_EQ(ends.ends[2].kind, Dashboard_Hide);
    EXPECT_EQ(ends.ends[2].event, 3);
    // A dashboard destroyed while it moves calls nobody back.
    ASSERT_EQ(text(Dashboard_animate(d, Dashboard_Hide, Ends::record, &ends)), "");
    record.dashboard = nullptr;
    Dashboard_destroy(d);
  });
  settle(4500);
  EXPECT_EQ(ends.ends.size(), 3u);
}

TEST_F(DashboardTest, ArgumentsAreChecked) {
  run([&] {
    Dashboard *d = nullptr;
    Ends ends;
    EXPECT_EQ(text(Dashboard_create(app, 0, 0, nullptr, nullptr, &d)), "Dashboard_create invalid params");
    EXPECT_EQ(text(Dashboard_create(nullptr, 0, 0, noChoice, nullptr, &d)), "Dashboard_create invalid params");
    EXPECT_EQ(text(Dashboard_create(app, 2, 0, noChoice, nullptr, &d)), "Dashboard_create invalid position");
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(text(Dashboard_resize(nullptr, 1, 1)), "Dashboard_resize invalid params");
    EXPECT_EQ(text(Dashboard_animate(nullptr, 1, Ends::record, &ends)), "Dashboard_animate invalid params");
    int32_t item = 0;
    EXPECT_EQ(text(Dashboard_getServicesItem(nullptr, &item)), "Dashboard_getServicesItem invalid params");
    EXPECT_EQ(Dashboard_isVisible(nullptr), 0);
    Dashboard_destroy(nullptr);
    d = make();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text(Dashboard_animate(d, 1, nullptr, &ends)), "Dashboard_animate invalid params");
    EXPECT_EQ(text(Dashboard_addToPanel(window, d)), "");
    EXPECT_EQ(Dashboard_isVisible(d), 1);
    EXPECT_EQ(text(Dashboard_setVisible(d, 0)), "");
    EXPECT_EQ(Dashboard_isVisible(d), 0);
    EXPECT_EQ(text(Dashboard_removeFromPanel(window, d)), "");
    Dashboard_destroy(d);
  });
}

} // namespace
