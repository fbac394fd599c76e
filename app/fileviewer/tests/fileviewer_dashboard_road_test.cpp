// The dashboard's road on real controls with the animation on a stepped
// clock: shown over the window, a tile slides it away, and once it has gone
// the folders tile opens the last folder, or home after the templates; the
// services category it showed is kept for the next dashboard.
#include <gtest/gtest.h>

#include <string.h>

#include "app/explorer/tests/dashboard_fixture.h"
#include "app/fileviewer/chrome/fileviewer_help.h"
#include "libraries/platform/memory/pal_mem.h"

using namespace dashtest;

namespace {

class DashboardShown : public DashTest {
protected:
  void TearDown() override {
    run([&] {
      if (record.dashboard != nullptr) {
        Dashboard_removeFromPanel(window, record.dashboard);
        Dashboard_destroy(record.dashboard);
      }
      record.dashboard = nullptr;
    });
    Pal_Mem_free(record.explorer.explorerFolderUrl);
    record.explorer.explorerFolderUrl = nullptr;
    DashTest::TearDown();
  }
  void settle() {
    clock += 1000;
    at(clock);
  }
  uint32_t clock = 1000;
};

TEST_F(DashboardShown, TheFoldersTileSlidesItAwayThenOpensTheLastFolderOrHomeAfterTheTemplates) {
  const struct {
    const char *shown, *opens;
  } cases[] = {{"file://templates", "file://home/"}, {"file://home/Work/", "file://last/"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    size_t n = strlen(c.shown) + 1;
    Pal_Mem_free(record.explorer.explorerFolderUrl);
    record.explorer.explorerFolderUrl = (char *)Pal_Mem_malloc(n);
    memcpy(record.explorer.explorerFolderUrl, c.shown, n);
    record.dashboardServicesItem = 0;
    run([&] { ASSERT_EQ(text(showDashboard(&record)), ""); });
    ASSERT_NE(record.dashboard, nullptr);
    Dashboard *shown = record.dashboard;
    settle();
    run([&] { EXPECT_EQ(Dashboard_isVisible(shown), 1); });
    // A tile the dashboard does not know leaves it alone.
    run([&] { dashboardSelected(shown, 9, &record); });
    settle();
    ASSERT_EQ(record.dashboard, shown);
    run([&] { dashboardSelected(shown, 0, &record); });
    settle();
    EXPECT_EQ(record.dashboard, nullptr);
    ASSERT_NE(record.explorer.explorerFolderUrl, nullptr);
    EXPECT_STREQ(record.explorer.explorerFolderUrl, c.opens);
  }
}

} // namespace
