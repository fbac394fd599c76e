// A fixture for the read-only listing drivers: the whole engine (as
// SqliteEngine starts it), data sources of any driver, and a result set
// read back as text rows. Network work runs on a soft thread while the test
// drives the scheduler in real time (engine time stays frozen, so no
// request timer fires early).
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "libraries/dataproviders/drivers/readonly_drivers.h"
#include "libraries/dataproviders/resultset.h"
#include "libraries/dataproviders/tests/sqlite_fixture.h"

inline std::string CorpusDir() { return KELDA_CORPUS_DIR; }
inline bool HaveCorpus() { return std::filesystem::exists(CorpusDir() + "/MANIFEST.tsv"); }

class DriversEngine : public SqliteEngine {
protected:
  // Runs fn on a soft thread until it returns, in real time; false when it
  // did not end within a minute.
  bool live(std::function<void()> fn) {
    std::atomic<bool> done{false};
    start([&] {
      fn();
      done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    return done;
  }

  // A data source of specifier with its drivers registered.
  DataProvider_DataSource *dataSource(const std::string &specifier) {
    DataProvider_DataSource *d = nullptr;
    EXPECT_EQ(DataProvider_DataSource_create(dp, &d), 0);
    DataProvider_DataSource_registerSqliteDataProvider(d);
    DataProvider_DataSource_registerPopDataProvider(d);
    DataProvider_DataSource_registerZipDataProvider(d);
    DataProvider_DataSource_registerCloudDataProvider(d);
    EXPECT_EQ(DataProvider_DataSource_setSpecifier(d, specifier.c_str()), 0);
    return d;
  }

  // A result set of sql on the connection (null and the code on failure).
  DataProvider_ResultSet *query(DataProvider_Connection *c, const char *sql, int *err) {
    DataProvider_Statement *s = nullptr;
    DataProvider_ResultSet *r = nullptr;
    *err = DataProvider_Statement_create(dp, &s);
    if (*err == 0) *err = DataProvider_Connection_Call_prepareStatement(c, sql, s);
    if (*err == 0) *err = DataProvider_ResultSet_create(dp, &r);
    if (*err == 0) *err = DataProvider_Statement_Call_executeQuery(s, r);
    if (*err == 0) {
      DataProvider_Base_setParent(&s->base, &r->base);
      DataProvider_Base_addRef(&s->base);
    }
    if (s != nullptr) DataProvider_Base_destroy(&s->base);
    if (*err != 0 && r != nullptr) {
      DataProvider_Base_destroy(&r->base);
      r = nullptr;
    }
    return r;
  }

  static std::string cell(DataProvider_ResultSet *r, int column) {
    int type = 0;
    DataProvider_ResultSet_Call_getTypeOfValue(r, column, &type);
    if (type == SingleRow_Type_Integer) {
      int64_t v = 0;
      DataProvider_ResultSet_Call_getLong(r, column, &v);
      return std::to_string(v);
    }
    int32_t n = 0;
    if (DataProvider_ResultSet_Call_getString(r, column, nullptr, &n) != 0 || n <= 0) return "NULL";
    std::string s((size_t)n, '\0');
    DataProvider_ResultSet_Call_getString(r, column, &s[0], &n);
    s.resize(strlen(s.c_str()));
    return s;
  }

  // Every row from the current position on, its first columns joined by "|";
  // *err is the navigation's code that ended the walk (0x9802 at the end).
  static std::vector<std::string> rowsOf(DataProvider_ResultSet *r, int columns, int *err = nullptr) {
    std::vector<std::string> out;
    int e;
    while ((e = DataProvider_ResultSet_Call_next(r)) == 0) {
      std::string line;
      for (int c = 1; c <= columns; c++) line += (c > 1 ? "|" : "") + cell(r, c);
      out.push_back(line);
    }
    if (err != nullptr) *err = e;
    return out;
  }

  void release(DataProvider_Base *object) {
    if (object != nullptr) DataProvider_Base_destroy(object);
  }
};
