// The explorer's road through the client API: a "FileSys:" data source, a
// statement on knownFiles with the folder bound as a plain value and the
// listing parameters as a parameter string, and a result set of 1,000
// files walked both ways in a window of 200 rows, against SQLite's own
// ordering of the same rows.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/application.h"
#include "ui/component/tests/app_fixture.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/ue2/base/ue2_dataprovider.h"

using namespace apptest;

namespace {

// Checks that a folder listing read through the client API gives the same rows in the same order
// whether walked up or down. SetUp adds a data provider manager to the fixture's components and
// starts an application on top. The test then goes from data source to connection, statement and
// result set, each made from the one before, and compares the names with those a Python script
// reads straight from the database file.
class FileIndexClientTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(DataProviderManager_create(ctx, &dpm), 0);
    Comp_lock(ctx);
    EXPECT_EQ(ComponentManager_registerComponent(components, &dpm->base), nullptr);
    Comp_unlock(ctx);
    std::filesystem::create_directories(dir + "/settings");
    uint16_t *settings = ustrdupchar("/settings");
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_settingsPath", settings, 0);
    Pal_Mem_free(settings);
    run([&] {
      client = UE2Client_initialise();
      ASSERT_NE(client, nullptr);
      // Success is 1 for this call, but a null error for the UE2Application calls below and 0 for
      // the manager's creation above.
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, components, client, nullptr, nullptr, nullptr, nullptr), 1);
      ASSERT_EQ(UE2Application_create(client, "explorer", 7, &app), nullptr);
      ASSERT_EQ(UE2Application_start(app, 0), nullptr);
    });
  }
  void TearDown() override {
    // The client goes first, while the data provider manager is still registered.
    run([&] { UE2Client_finaliseAll(ctx); });
    Comp_lock(ctx);
    ComponentManager_unregisterComponent(components, &dpm->base);
    IUnknown_release(dpm);
    Comp_unlock(ctx);
    AppTest::TearDown();
  }
  IDataProviderMgrClass *dpm = nullptr;
  UE2ClientContext *client = nullptr;
  UE2Application *app = nullptr;
};

// Takes over e: a non-null error is reported with its number and destroyed. The failure is
// non-fatal, so callers that cannot go on wrap the call in ASSERT_TRUE.
bool ok(UE2Error *e) {
  if (e == nullptr) return true;
  int n = 0;
  UE2Error_getNumber(e, &n);
  ADD_FAILURE() << "error " << n;
  UE2Error_destroy(e);
  return false;
}

TEST_F(FileIndexClientTest, AFolderListedFromTheIndexPagesBothWays) {
  std::filesystem::create_directories(dir + "/list/folder");
  for (int i = 0; i < 1000; i++) {
    char name[32];
    // 389 shares no factor with 1000, so the numbers are all different and come in mixed order: i
    // = 1 gives report 389, i = 2 Memo 778, i = 3 report 167.
    snprintf(name, sizeof name, "/list/%s %03d.doc", i % 2 ? "report" : "Memo", (i * 389) % 1000);
    std::ofstream(dir + name) << "x";
  }
  std::vector<std::string> forward, backward;
  int32_t size = 0;
  std::string debug;
  Pal_Debug_setCapture([](const char *t, void *data) { *(std::string *)data += t; }, &debug);
  run([&] {
    UE2DataSource *ds = nullptr;
    UE2Connection *c = nullptr;
    UE2Statement *s = nullptr;
    UE2ResultSet *r = nullptr;
    ASSERT_TRUE(ok(UE2DataSource_createFileSys(app, "FileSys:files.db", &ds)));
    ASSERT_TRUE(ok(UE2DataSource_getConnection(ds, "databasePath=file%3A%2F%2Flocalhost%2Fsettings%2Ffiles.db", &c)))
        << debug;
    ASSERT_TRUE(ok(UE2Connection_prepareStatement(
        c,
        "SELECT id,name,type,path,fileSize,modifiedTime,attrib,accessTime,ranking FROM knownFiles WHERE path = ? "
        "ORDER BY (attrib&6) DESC, name COLLATE NOCASE",
        &s)));
    ASSERT_TRUE(ok(UE2Statement_setParameters(s, UE2Statement_String, "/list", 2, "windowsize=200&path=/list",
                                              UE2Statement_End)));
    ASSERT_TRUE(ok(UE2Statement_executeQuery(s, &r)));
    // Rows count from 1. A failed move yields a marker instead of ending the walk, so both lists
    // still get 1,001 entries.
    auto nameAt = [&](int n) {
      if (UE2Error *e = UE2ResultSet_moveTo(r, n)) {
        UE2Error_destroy(e);
        return std::string("<missing>");
      }
      char buffer[64] = "";
      int32_t length = sizeof buffer;
      UE2Error_destroy(UE2ResultSet_getStringByName(r, "name", buffer, &length));
      return std::string(buffer);
    };
    for (int n = 1; n <= 1001; n++) forward.push_back(nameAt(n));
    // Inserting at the front puts the names back in ascending row order, so both walks can be
    // compared with one list.
    for (int n = 1001; n >= 1; n--) backward.insert(backward.begin(), nameAt(n));
    ok(UE2ResultSet_getSize(r, &size));
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
    UE2Connection_destroy(c);
    UE2DataSource_destroy(ds);
  });
  // The capture holds a pointer to the local debug string, so it must end before the string does.
  Pal_Debug_setCapture(nullptr, nullptr);
  // SQLite's own order of the same rows.
  std::string script = dir + "/order.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before popen starts Python.
  std::ofstream(script) << "import sqlite3\nc = sqlite3.connect('" << dir << "/settings/files.db')\n"
                        << "for r in c.execute(\"SELECT name FROM File JOIN Directory USING (dir_id) WHERE path = "
                           "'/list' ORDER BY (attrib&6) DESC, name COLLATE NOCASE, id\"):\n    print(r[0])\n";
  std::vector<std::string> expected;
  FILE *p = popen(("/usr/bin/python3 " + script).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256];
  while (fgets(line, sizeof line, p) != nullptr) expected.push_back(std::string(line, strcspn(line, "\n")));
  pclose(p);
  // The subfolder is a row too, hence 1,000 files plus one.
  ASSERT_EQ(expected.size(), 1001u);
  EXPECT_EQ(expected[0], "folder");
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
  EXPECT_EQ(size, 1001);
}

} // namespace
