// A fixture for the SQLite layer: the whole engine started on soft threads
// (so the database set-up runs and the kelda VFS is SQLite's default), a
// private folder as the settings folder, engine time frozen and moved only
// to the next due timer while work waits, and python3's sqlite3 to make
// fixture databases and read results back once the engine has closed them.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/core/tests/support/test_folder.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/dataproviders/drivers/sqlite_driver.h"
#include "libraries/dataproviders/drivers/sqlite_resultset.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/start/file_registrars.h"
#include "libraries/strings/text/ustring.h"

class SqliteEngine : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    deterministicClock(true);
    core->clockBase = 1000;
    char pattern[] = "/tmp/kelda-sqlite-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Local file URLs reach the whole file system.
    setenv("KELDA_DIRECTORY", "/", 1);
    run([this] {
      ASSERT_EQ(KeldaTest_startWholeEngine(ctx, registrar, (const uint16_t *)u"file:///none/"), 0);
      uint16_t *settings = ustrdupchar(dir.c_str());
      Pal_Properties_setString(ctx, ctx->properties, "Quarel_settingsPath", settings, 0);
      Pal_Mem_free(settings);
      ASSERT_EQ(DataProviderContext_initialise(ctx, &dp), 0);
    });
  }

  void TearDown() override {
    run([this] {
      DataProviderContext_finalise(dp);
      KeldaTest_stopWholeEngine(ctx, registrar);
    });
    EngineThreads::TearDown();
    unsetenv("KELDA_DIRECTORY");
    KeldaTest_dropFolder(dir);
  }

  // Runs fn on a soft thread to its end, moving engine time to each due
  // timer while it waits. False when it did not end.
  bool drive(std::function<void()> fn) {
    bool done = false;
    start([&] {
      fn();
      done = true;
    });
    enter();
    for (int i = 0; i < 100000 && !done; i++) {
      uint32_t next = Timer_Plat_getNextEventTime(core);
      if (next == 0) break;
      core->clockBase = next + core->upTimeBase;
      Kelda_Timer_updateSystemTime(core);
      enter();
    }
    return done;
  }

  // Moves engine time on by ms (running what falls due).
  void advance(uint32_t ms) {
    core->clockBase += ms;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }

  std::string path(const std::string &name) const { return dir + "/" + name; }
  std::string url(const std::string &name) const { return "file://localhost" + dir + "/" + name; }
  bool exists(const std::string &name) const { return std::filesystem::exists(path(name)); }

  // Runs a python3 program with sqlite3 imported and db the path given;
  // its standard output.
  std::string py(const std::string &program, const std::string &db = "") {
    std::string script = path("script.py");
    {
      std::ofstream f(script);
      f << "import sqlite3, sys\ndb = " << '"' << db << '"' << "\n" << program << "\n";
    }
    int status = -1;
    std::string out = KeldaTest_runTool("/usr/bin/python3 " + script + " 2>&1", &status);
    if (status == -1) return out;
    std::filesystem::remove(script);
    return out;
  }

  // Makes a database with python3: each statement of sql run, committed.
  void makeDb(const std::string &name, const std::string &sql) {
    std::string out = py("c = sqlite3.connect(db)\nc.executescript('''" + sql + "''')\nc.commit()\nc.close()",
                         path(name));
    ASSERT_EQ(out, "") << out;
  }

  // The rows of a query, one line each, values separated by "|".
  std::string rows(const std::string &name, const std::string &query) {
    return py("c = sqlite3.connect(db)\nfor r in c.execute('''" + query +
                  "'''):\n    print('|'.join('NULL' if v is None else str(v) for v in r))\nc.close()",
              path(name));
  }

  // A data source of the SQLite driver for a specifier.
  DataProvider_DataSource *source(const std::string &specifier) {
    DataProvider_DataSource *d = nullptr;
    EXPECT_EQ(DataProvider_DataSource_create(dp, &d), 0);
    EXPECT_EQ(DataProvider_DataSource_registerSqliteDataProvider(d), 0);
    EXPECT_EQ(DataProvider_DataSource_setSpecifier(d, specifier.c_str()), 0);
    return d;
  }

  // A connection of the data source (0 and the connection, or the code).
  int connect(DataProvider_DataSource *d, const char *parameters, DataProvider_Connection **c) {
    *c = nullptr;
    DataProvider_Connection *conn = nullptr;
    int err = DataProvider_Connection_create(dp, &conn);
    if (err != 0) return err;
    err = DataProvider_DataSource_getConnection(d, parameters, conn);
    if (err != 0) {
      DataProvider_Base_destroy(&conn->base);
      return err;
    }
    *c = conn;
    return 0;
  }

  // Prepares and executes sql on the connection; the execute's code.
  int exec(DataProvider_Connection *c, const char *sql) {
    DataProvider_Statement *s = nullptr;
    int err = DataProvider_Statement_create(dp, &s);
    if (err == 0) err = DataProvider_Connection_Call_prepareStatement(c, sql, s);
    if (err == 0) err = DataProvider_Statement_Call_execute(s);
    DataProvider_Base_destroy(s != nullptr ? &s->base : nullptr);
    return err;
  }

  std::string dir;
  DataProviderContext *dp = nullptr;
  // The file services the engine starts with.
  int (*registrar)(Kelda_Context *ctx, int flag) = Fs_Systems_registerLegacy;
};
