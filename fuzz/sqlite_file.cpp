// The input as an SQLite database file, opened read-only through the
// engine's VFS by the SQLite driver; every table that sqlite_master lists is
// loaded into a result-set window and its values read.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_engine_thread.h"
#include "libraries/dataproviders/drivers/sqlite_driver.h"
#include "libraries/dataproviders/resultset.h"
#include "libraries/strings/text/string_buffer.h"

namespace {

// Writes each input over the same file in a temporary folder made at start-up, then has body open
// it by way of a parameter string. body walks the table names, and for each one readTable runs a
// second statement and result set on the same connection while the listing is still open. Failures
// along the way just end that part of the read, since a damaged database is an expected input;
// what was created is still released.
std::string folder;
DataProviderContext *dp = nullptr;

// Borrows the text of a string local to LLVMFuzzerTestOneInput, so it is valid only until that
// call returns.
struct Run {
  const char *parameters;
};

void readTable(DataProvider_Connection *c, const char *sql) {
  DataProvider_Statement *s = nullptr;
  DataProvider_ResultSet *r = nullptr;
  if (DataProvider_Statement_create(dp, &s) == 0 && DataProvider_ResultSet_create(dp, &r) == 0 &&
      DataProvider_Connection_Call_prepareStatement(c, sql, s) == 0 && DataProvider_Statement_Call_executeQuery(s, r) == 0) {
    // The limits on rows and columns bound the time one input can take, whatever its pages claim
    // to hold.
    for (int rows = 0; rows < 10000 && DataProvider_ResultSet_Call_next(r) == 0; rows++) {
      for (int column = 1; column <= 64; column++) {
        int32_t length = 0;
        // NoRow is taken as the end of the columns; any other error still lets the blob read go
        // ahead.
        if (DataProvider_ResultSet_Call_getString(r, column, nullptr, &length) == DataProvider_Err_NoRow) break;
        int32_t blob = 0;
        DataProvider_ResultSet_Call_getBlob(r, column, &blob, nullptr);
      }
    }
  }
  DataProvider_ResultSet_Call_destroy(&r);
  if (s != nullptr) DataProvider_Base_destroy(&s->base);
}

void body(void *data) {
  Run *run = (Run *)data;
  DataProvider_DataSource *d = nullptr;
  DataProvider_Connection *c = nullptr;
  if (DataProvider_DataSource_create(dp, &d) != 0) return;
  if (DataProvider_DataSource_registerSqliteDataProvider(d) == 0 && DataProvider_DataSource_setSpecifier(d, "SQLite:x.db") == 0 &&
      DataProvider_Connection_create(dp, &c) == 0 && DataProvider_DataSource_getConnection(d, run->parameters, c) == 0) {
    DataProvider_Statement *s = nullptr;
    DataProvider_ResultSet *r = nullptr;
    if (DataProvider_Statement_create(dp, &s) == 0 && DataProvider_ResultSet_create(dp, &r) == 0 &&
        DataProvider_Connection_Call_prepareStatement(c, "SELECT name FROM sqlite_master WHERE type='table'", s) == 0 &&
        DataProvider_Statement_Call_executeQuery(s, r) == 0) {
      for (int tables = 0; tables < 64 && DataProvider_ResultSet_Call_next(r) == 0; tables++) {
        char name[256];
        int32_t length = 0;
        // A first call without a buffer gets the length. A name that does not fit is skipped,
        // though it still counts towards the 64 tables.
        if (DataProvider_ResultSet_Call_getString(r, 1, nullptr, &length) != 0 || length > (int32_t)sizeof name) continue;
        DataProvider_ResultSet_Call_getString(r, 1, name, &length);
        String_Buffer sql;
        String_Buffer_initialise(&sql);
        // Names come from the input, so they are quoted: a table called order would otherwise be
        // read as a keyword and the query would not parse.
        if (String_Buffer_append("SELECT * FROM ", -1, &sql) == 0 && Sqlite_quoteIdentifier(&sql, name) == 0)
          readTable(c, sql.string);
        String_Buffer_free(&sql);
      }
    }
    DataProvider_ResultSet_Call_destroy(&r);
    if (s != nullptr) DataProvider_Base_destroy(&s->base);
  }
  // Released in reverse order of creation: statement and result set above, then the connection,
  // then its data source.
  if (c != nullptr) DataProvider_Base_destroy(&c->base);
  DataProvider_Base_destroy(&d->base);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char pattern[] = "/tmp/kelda-fuzz-sqlite-XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  folder = pattern;
  setenv("KELDA_DIRECTORY", "/", 1);
  if (FuzzEngineThread_start() != 0) abort();
  if (DataProviderContext_initialise(KeldaTest_context(), &dp) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = folder + "/in.db";
  // SQLite may roll a journal found beside a database back into it, so one left by an earlier
  // input would change what this one reads.
  unlink((file + "-journal").c_str());
  FILE *f = fopen(file.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  std::string parameters = "flags=1&databasePath=file%3A%2F%2Flocalhost";
  // The path is a value inside a parameter string, so its slashes are escaped: /tmp/a becomes
  // %2Ftmp%2Fa.
  for (char ch : file) parameters += ch == '/' ? std::string("%2F") : std::string(1, ch);
  Run run = {parameters.c_str()};
  FuzzEngineThread_run(body, &run, "fuzz-sqlite");
  return 0;
}
