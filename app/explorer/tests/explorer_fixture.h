// Shared by the explorer's tests over real controls: the UE2 fixture with
// the real control manager, and an explorer record made without the index
// (the user-interface half only), freed with whatever it holds.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/explorer/explorer/explorer_panel.h"
#include "app/explorer/explorer/visual_explorer.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"
#include "ui/ue2/base/ue2_dataprovider.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

namespace explorertest {

using namespace ue2test;

// Provides a running control manager and a data-provider manager, and leaves the explorer record
// to the test: record() comes first, then openIndex(), then listing() as often as needed, since
// both of those write into x. Whatever the record still holds at the end is released by TearDown,
// so a test that frees a field itself must null it.
class ExplorerTest : public UE2RealTest {
protected:
  void SetUp() override {
    UE2RealTest::SetUp();
    ASSERT_EQ(DataProviderManager_create(ctx, &dpm), 0);
    // The component table is changed only under the component lock, here and again in TearDown.
    Comp_lock(ctx);
    EXPECT_EQ(ComponentManager_registerComponent(components, &dpm->base), nullptr);
    Comp_unlock(ctx);
    std::filesystem::create_directories(dir + "/settings");
    // openIndex() names its database below this same folder, so the directory is made first and
    // the setting then points to it.
    uint16_t *settings = ustrdupchar("/settings");
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_settingsPath", settings, 0);
    Pal_Mem_free(settings);
  }
  void TearDown() override {
    run([&] {
      // A test that never called record() leaves x null and has nothing to release here.
      if (x != nullptr) {
        // Released from the dependent object to the one it came from: result set, statement,
        // connection, data source.
        UE2ResultSet_destroy(x->resultSet);
        UE2Statement_destroy(x->statement);
        UE2Connection_destroy(x->connection);
        UE2DataSource_destroy(x->dataSource);
        VisualExplorer_Panel_clear(x, nullptr);
        VisualExplorer_Panel_destroy(x);
        Pal_Mem_free(x->ui.slots);
        VisualExplorer_History_finalise(&x->history);
        if (x->volumes != nullptr) ArrayListPtr_destroy(&x->volumes);
        Pal_Mem_free(x->cwd);
        Pal_Mem_free(x->filter);
        Pal_Mem_free(x->archiveUrl);
        Pal_Mem_free(x->myDocuments);
        free(x);
      }
      // Events still queued may refer to controls, so the queue is drained before the provider
      // manager and the application go.
      UE2Event_queueWaitEmpty(ctx);
    });
    Comp_lock(ctx);
    // Unregistered before the fixture's reference is released, so the component table never holds
    // a manager that is gone.
    ComponentManager_unregisterComponent(components, &dpm->base);
    IUnknown_release(dpm);
    Comp_unlock(ctx);
    UE2RealTest::TearDown();
  }
  // Opens the record's index ("files.db" in the test's settings folder).
  void openIndex() {
    ASSERT_EQ(number(UE2DataSource_createFileSys(app, "FileSys:files.db", &x->dataSource)), 0);
    ASSERT_EQ(number(UE2DataSource_getConnection(
                  x->dataSource, "databasePath=file%3A%2F%2Flocalhost%2Fsettings%2Ffiles.db", &x->connection)),
              0);
  }
  // Makes sql the record's current listing.
  void listing(const std::string &sql) {
    // The previous listing goes first, result set before statement. Nulling both pointers means a
    // failing query leaves nothing for TearDown to destroy a second time.
    UE2ResultSet_destroy(x->resultSet);
    UE2Statement_destroy(x->statement);
    x->resultSet = nullptr;
    x->statement = nullptr;
    ASSERT_EQ(number(VisualExplorer_execQuery(x, sql.c_str(), &x->statement, &x->resultSet)), 0);
  }
  // A bare record over the application: mode folder, blank templates.
  VisualExplorer *record() {
    // Zeroed memory makes every pointer null and the mode the folder mode; the fields set below
    // are those whose starting value is not zero. The matching free is in TearDown.
    x = (VisualExplorer *)calloc(1, sizeof *x);
    x->application = app;
    x->client = UE2Application_getClientContext(app);
    x->templatesType = VisualExplorer_Templates_Blanks;
    x->pendingSelection = -1;
    x->ui.sliderAlpha = -1;
    EXPECT_EQ(VisualExplorer_History_init(&x->history), 0);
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
  IDataProviderMgrClass *dpm = nullptr;
};

} // namespace explorertest
