// The selection handles on real controls from the file viewer's model: a
// report that the selection is gone flies the handles shown out, and leaves
// those put away where they are (no flight nobody sees, whose steps would
// keep the animation engine's clock going).
#include <gtest/gtest.h>

#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/tests/fileviewer_screen_fixture.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

class SelectionHandles : public fvtest::ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (HasFatalFailure()) return;
    run([&] {
      UE2Window *window = nullptr;
      ASSERT_EQ(UE2Window_create(app, nullptr, 2, 0, 0, &window), nullptr);
      record.blades.mainWindow = (UE2Control *)window;
      ASSERT_EQ(UE2Panel_create(app, nullptr, 3, 0, 0, &record.contentPanel), nullptr);
      ASSERT_EQ(UE2Panel_addControl((UE2Panel *)window, UE2Control_from(record.contentPanel)), nullptr);
    });
    record.application = app;
    record.client = client;
    record.blades.screenWidth = fvtest::screenWidth;
    record.blades.screenHeight = fvtest::screenHeight;
    UE2Application_setUserData(app, &record);
  }
  void TearDown() override {
    run([&] {
      UE2FileViewerApp_destroySelection(&record);
      UE2Panel_destroy(record.contentPanel);
      UE2Window_destroy((UE2Window *)record.blades.mainWindow);
    });
    ModelTest::TearDown();
  }
  int flying() const {
    int n = 0;
    for (const SelectionHandle &h : record.handles) n += h.animation != nullptr;
    return n;
  }
  UE2FileViewerApp record = {};
};

TEST_F(SelectionHandles, AReportOfNoSelectionFliesOutOnlyTheHandlesShown) {
  run([&] {
    ASSERT_EQ(UE2FileViewerApp_createSelection(&record), nullptr);
    // The page moved under the finger (or by a key): the handles are put
    // away; the reports of no selection that follow move none of them.
    ASSERT_EQ(UE2FileViewerApp_setSelectionHandles(&record, 0), nullptr);
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(UE2FileViewerApp_updateSelection(&record, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
      EXPECT_EQ(flying(), 0) << i;
    }
    // A range shows its handles again; once it goes they fly out.
    ASSERT_EQ(UE2FileViewerApp_setSelectionHandles(&record, 1), nullptr);
    ASSERT_EQ(UE2FileViewerApp_updateSelection(&record, 0x1, 0x2, 100, 100, 300, 120, 0, 0, 100, 100, 300, 140),
              nullptr);
    ASSERT_GT(flying(), 0);
  });
  after(400); // the handles have flown in
  run([&] {
    ASSERT_EQ(flying(), 0);
    ASSERT_EQ(UE2FileViewerApp_updateSelection(&record, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_GT(flying(), 0);
  });
}

} // namespace
