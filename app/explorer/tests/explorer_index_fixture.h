// A fixture for the explorer's data side: the application fixture's engine
// and temporary folder ("file://localhost/..." names paths below it), a
// data-provider manager, a started UE2 application, and an explorer whose
// index "files.db" lives in the folder's "settings". sqlite() runs SQL on
// that index with the system's own sqlite3 module, for fixtures and for
// orders to compare with.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sstream>

#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/application.h"
#include "ui/component/tests/app_fixture.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"

// Builds the layers from the bottom up: provider manager, settings, client, application, and last
// the explorer, whose index is placed by the settings property. TearDown goes the other way. Tests
// reach x inside run(), while sqlite() works on the same database file from a separate process, so
// what one side has committed is visible to the other.
class ExplorerIndexFixture : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(DataProviderManager_create(ctx, &dpm), 0);
    Comp_lock(ctx);
    EXPECT_EQ(ComponentManager_registerComponent(components, &dpm->base), nullptr);
    Comp_unlock(ctx);
    std::filesystem::create_directories(dir + "/settings");
    // Only a property store made here is remembered in ownProperties, and only that one is
    // finalised in TearDown. The settings that follow need a store either way.
    if (ctx->properties == nullptr)
      ctx->properties = ownProperties = Pal_Properties_initialise(ctx, (const uint16_t *)u"explorertest");
    ASSERT_NE(ctx->properties, nullptr);
    // The folders must be set before VisualExplorer_initialise runs below, since the index is
    // opened under the settings path.
    setProperty("Quarel_settingsPath", "/settings");
    setProperty("Quarel_userDocumentsFolder", "/docs");
    setProperty("Quarel_resourcePath", "/res");
    run([&] {
      client = UE2Client_initialise();
      ASSERT_NE(client, nullptr);
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, components, client, nullptr, nullptr, nullptr, nullptr), 1);
      ASSERT_EQ(UE2Application_create(client, "explorer", 7, &app), nullptr);
      ASSERT_EQ(UE2Application_start(app, 0), nullptr);
      // Debug output is collected while the explorer starts, to explain a failure. The capture
      // writes into this local string, so it is switched off before the assertion can leave the
      // lambda.
      std::string debug;
      Pal_Debug_setCapture([](const char *t, void *data) { *(std::string *)data += t; }, &debug);
      UE2Error *e = VisualExplorer_initialise(app, nullptr, &x);
      Pal_Debug_setCapture(nullptr, nullptr);
      ASSERT_TRUE(ok(e)) << debug;
    });
  }
  void TearDown() override {
    run([&] {
      // The explorer uses the application and its client, so its data is closed before the client
      // is finalised.
      VisualExplorer_finaliseData(&x);
      UE2Client_finaliseAll(ctx);
    });
    Comp_lock(ctx);
    ComponentManager_unregisterComponent(components, &dpm->base);
    IUnknown_release(dpm);
    Comp_unlock(ctx);
    if (ownProperties != nullptr) {
      Pal_Properties_finalise(ctx, ownProperties);
      // The context must not keep a pointer to the finalised store when the base fixture takes it
      // down.
      ctx->properties = nullptr;
    }
    AppTest::TearDown();
  }
  void setProperty(const char *name, const char *value) {
    uint16_t *wide = ustrdupchar(value);
    Pal_Properties_setString(ctx, ctx->properties, name, wide, 0);
    Pal_Mem_free(wide);
  }
  // Consumes the error: its number is reported as a test failure and the object destroyed, so
  // callers must not touch it afterwards.
  static bool ok(UE2Error *e) {
    if (e == nullptr) return true;
    int n = 0;
    UE2Error_getNumber(e, &n);
    ADD_FAILURE() << "error " << std::hex << n;
    UE2Error_destroy(e);
    return false;
  }
  // The error's number (0 for none); the error is destroyed.
  static int number(UE2Error *e) {
    if (e == nullptr) return 0;
    int n = 0;
    UE2Error_getNumber(e, &n);
    UE2Error_destroy(e);
    // An error object whose number is 0 becomes -1, so that 0 can mean only "no error".
    return n == 0 ? -1 : n;
  }
  // Rows of SQL on the index, columns joined by "|".
  std::vector<std::string> sqlite(const std::string &sql) {
    // Text with more than one semicolon runs as a script and prints nothing; otherwise the one
    // statement runs and its rows are printed, NULL as an empty column. So "UPDATE ...;" goes
    // through execute, and "INSERT ...;INSERT ...;" through executescript. The commit at the end
    // makes changes visible to the explorer's connection.
    std::string script = dir + "/query.py";
    std::ofstream(script) << "import sqlite3, sys\n"
                          << "c = sqlite3.connect(sys.argv[1])\n"
                          << "sql = open(sys.argv[2]).read()\n"
                          << "if sql.strip().count(';') > 1:\n"
                          << "    c.executescript(sql)\n"
                          << "else:\n"
                          << "    for r in c.execute(sql):\n"
                          << "        print('|'.join('' if v is None else str(v) for v in r))\n"
                          << "c.commit()\n";
    // The SQL travels in a file, so its quotes never meet the shell. The temporary stream closes
    // at the end of this statement, before the tool reads the file.
    std::ofstream(dir + "/query.sql") << sql;
    std::vector<std::string> rows;
    std::string command = "/usr/bin/python3 " + script + " " + dir + "/settings/files.db " + dir + "/query.sql";
    std::istringstream out(KeldaTest_runTool(command));
    for (std::string line; std::getline(out, line);) rows.push_back(line);
    return rows;
  }
  // The names of the current listing, in order.
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    int32_t size = 0;
    if (!ok(UE2ResultSet_getSize(x->resultSet, &size))) return names;
    // Listing rows count from 1. An error ends the loop with the names read so far and is reported
    // by ok().
    for (int n = 1; n <= size; n++) {
      if (!ok(UE2ResultSet_moveTo(x->resultSet, n))) break;
      char buffer[1024] = "";
      int32_t length = sizeof buffer;
      ok(UE2ResultSet_getStringByName(x->resultSet, "name", buffer, &length));
      names.push_back(buffer);
    }
    return names;
  }
  // A file of the temporary folder, its modification time set when given.
  void file(const std::string &name, long long mtime = 0) {
    write(name, "x");
    if (mtime != 0) {
      // Access and modification time are both set to mtime, in whole seconds.
      struct timespec times[2] = {{(time_t)mtime, 0}, {(time_t)mtime, 0}};
      utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0);
    }
  }

  Pal_Properties *ownProperties = nullptr;
  IDataProviderMgrClass *dpm = nullptr;
  UE2ClientContext *client = nullptr;
  UE2Application *app = nullptr;
  VisualExplorer *x = nullptr;
};
