// Shared by the explorer's tests over real controls: the UE2 fixture with
// the real control manager, and an explorer record made without the index
// (the user-interface half only), freed with whatever it holds.
#pragma once

#include <stdlib.h>

#include "app/explorer/explorer/explorer_panel.h"
#include "app/explorer/explorer/visual_explorer.h"
#include "ui/ue2/ue2_grid.h"
#include "ui/ue2/ue2_mathpath.h"
#include "ui/ue2/ue2_members.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

namespace explorertest {

using namespace ue2test;

class ExplorerTest : public UE2RealTest {
protected:
  void TearDown() override {
    run([&] {
      if (x != nullptr) {
        VisualExplorer_Panel_clear(x, nullptr);
        VisualExplorer_Panel_destroy(x);
        free(x->ui.slots);
        free(x);
      }
      UE2Event_queueWaitEmpty(ctx);
    });
    UE2RealTest::TearDown();
  }
  // A bare record over the application: mode folder, blank templates.
  VisualExplorer *record() {
    x = (VisualExplorer *)calloc(1, sizeof *x);
    x->application = app;
    x->client = UE2Application_getClientContext(app);
    x->templatesType = VisualExplorer_Templates_Blanks;
    x->pendingSelection = -1;
    x->ui.sliderAlpha = -1;
    return x;
  }
  UE2Grid *grid(int32_t w, int32_t h) {
    UE2Grid *g = nullptr;
    EXPECT_EQ(number(UE2Grid_create(app, nullptr, 2, 0, 0, &g)), 0);
    EXPECT_EQ(number(UE2Grid_setDimensions(g, w, h)), 0);
    return g;
  }
  UE2MathPath *path(int32_t w, int32_t h) {
    UE2MathPath *p = nullptr;
    EXPECT_EQ(number(UE2MathPath_create(app, nullptr, 6, 0, 0, &p)), 0);
    EXPECT_EQ(number(UE2MathPath_setDimensions(p, w, h)), 0);
    return p;
  }
  VisualExplorer *x = nullptr;
};

} // namespace explorertest
