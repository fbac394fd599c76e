// The file index on a folder of 10,000 files, beside SQLite alone:
// - the first listing (a new "files.db": the folder scanned into the index,
//   then the first window of the explorer's sorted query read), beside
//   SQLite stepping the rewritten main SELECT alone on the built index;
// - paging through the whole listing with the window's forward queries,
//   beside one LIMIT/OFFSET query per page of the same size.
// Work runs on a soft thread, so times are wall-clock. First record
// (sanitizer debug tree, load average 31 on 8 cores): first listing 1688 ms
// against the SELECT alone 13.2 ms (128 times: the scan and the 10,000
// inserts are the cost); paging through 1446 ms against LIMIT/OFFSET pages
// 3081 ms (0.47 times).
// The engine heap's peak during the first listing is reported as peakMiB
// (whole heap) and listingPeakMiB (above what was live before); Release
// build, load average 13: 3.41 and 3.40 MiB, far under the 64 MiB cap
// (process resident set 13.2 MiB), and the first listing 103 to 164 ms
// against the SELECT alone 2.2 ms.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bench/bench_support.h"
#include "libraries/dataproviders/drivers/filesys_driver.h"
#include "libraries/dataproviders/drivers/sqlite_os.h"
#include "libraries/dataproviders/resultset.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/start/file_registrars.h"

namespace {

const int Files = 10000;
const int Page = 100; // half the window of 200
std::string folder, listed;
DataProviderContext *dp = nullptr;
bool ready = false;

const char Query[] = "SELECT id,name,type,path,fileSize,modifiedTime,attrib,accessTime,ranking FROM knownFiles "
                     "WHERE path = ? ORDER BY (attrib&6) DESC, name COLLATE NOCASE";
const char Direct[] = "SELECT id , name , type , path , fileSize , modifiedTime , attrib , accessTime , ranking FROM "
                      "File LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id LEFT OUTER JOIN Document ON "
                      "File.id=Document.file_id WHERE path = ? ORDER BY ( attrib & 6 ) DESC , name COLLATE NOCASE";

std::string databaseUrl() { return "file://localhost" + folder + "/files.db"; }

void setUp(void *) {
  char pattern[] = "/tmp/kelda-bench-index-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  folder = pattern;
  listed = folder + "/list";
  std::filesystem::create_directories(listed);
  for (int i = 0; i < Files; i++) {
    char name[32];
    snprintf(name, sizeof name, "/Document %05d.doc", (i * 7919) % Files);
    std::ofstream(listed + name) << "x";
  }
  setenv("KELDA_DIRECTORY", "/", 1);
  if (Fs_initialise(engine, Fs_Systems_registerLegacy) != 0 || !p_kelda_sqlite3_kelda_initialise()) return;
  ready = DataProviderContext_initialise(engine, &dp) == 0;
}

bool start() {
  static bool done = false;
  if (!done) {
    done = true;
    if (engineUp()) onSoftThread(setUp, nullptr);
  }
  return ready;
}

struct Listing {
  DataProvider_DataSource *source = nullptr;
  DataProvider_Connection *connection = nullptr;
  DataProvider_Statement *statement = nullptr;
  DataProvider_ResultSet *result = nullptr;
  ~Listing() {
    DataProvider_ResultSet_Call_destroy(&result);
    if (statement != nullptr) DataProvider_Base_destroy(&statement->base);
    if (connection != nullptr) DataProvider_Base_destroy(&connection->base);
    if (source != nullptr) DataProvider_Base_destroy(&source->base);
  }
  // The explorer's listing of the folder, run (scan included).
  int open() {
    std::string parameters = "databasePath=" + databaseUrl();
    int err = DataProvider_DataSource_create(dp, &source);
    if (err == 0) err = DataProvider_DataSource_registerFileSysDataProvider(source);
    if (err == 0) err = DataProvider_DataSource_setSpecifier(source, "FileSys:files.db");
    if (err == 0) err = DataProvider_Connection_create(dp, &connection);
    if (err == 0) err = DataProvider_DataSource_getConnection(source, parameters.c_str(), connection);
    if (err == 0) err = DataProvider_Statement_create(dp, &statement);
    if (err == 0) err = DataProvider_ResultSet_create(dp, &result);
    if (err == 0) err = DataProvider_Connection_Call_prepareStatement(connection, Query, statement);
    if (err == 0) err = DataProvider_Statement_Call_setParameterString(statement, 0, ("windowsize=200&path=" + listed).c_str());
    if (err == 0) err = DataProvider_Statement_Call_setParameterString(statement, 1, listed.c_str());
    if (err == 0) err = DataProvider_Statement_Call_executeQuery(statement, result);
    return err;
  }
};

struct Run {
  benchmark::State *state;
  bool engineSide;
};

void firstListing(void *data) {
  Run *run = (Run *)data;
  if (!run->engineSide) {
    // The index built once; SQLite then reads the first window alone.
    {
      Listing l;
      if (l.open() != 0) return run->state->SkipWithError("listing");
    }
    KeldaDbConnection h;
    sqlite3_stmt *st = nullptr;
    p_kelda_sqlite3_kelda_initialise(); // the listing's close took the layer down
    std::string limited = std::string(Direct) + " LIMIT " + std::to_string(Page);
    if (p_kelda_sqlite3_open(databaseUrl().c_str(), SQLITE_OPEN_READONLY, &h) != SQLITE_OK ||
        sqlite3_prepare_v2(h.db, limited.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      p_kelda_sqlite3_close(&h);
      return run->state->SkipWithError("direct");
    }
    for (auto _ : *run->state) {
      sqlite3_bind_text(st, 1, listed.c_str(), -1, SQLITE_TRANSIENT);
      int rows = 0;
      while (sqlite3_step(st) == SQLITE_ROW) rows += sqlite3_column_bytes(st, 1) > 0;
      sqlite3_reset(st);
      if (rows != Page) run->state->SkipWithError("rows");
    }
    sqlite3_finalize(st);
    p_kelda_sqlite3_close(&h);
    return;
  }
  // The engine heap (SQLite's allocations included) at its peak during the
  // listings, whole and above what was live before them.
  size_t base = Heap_getAllocCount();
  Heap_resetPeakAlloc();
  for (auto _ : *run->state) {
    unlink((folder + "/files.db").c_str());
    Listing l;
    if (l.open() != 0 || DataProvider_ResultSet_Call_first(l.result) != 0) return run->state->SkipWithError("listing");
  }
  size_t peak = Heap_getPeakAlloc();
  run->state->counters["peakMiB"] = (double)peak / (1 << 20);
  run->state->counters["listingPeakMiB"] = (double)(peak - std::min(peak, base)) / (1 << 20);
}

void paging(void *data) {
  Run *run = (Run *)data;
  {
    Listing l;
    if (l.open() != 0) return run->state->SkipWithError("listing");
  }
  if (run->engineSide) {
    for (auto _ : *run->state) {
      run->state->PauseTiming(); // the refresh of the unchanged folder is not paging
      Listing l;
      int err = l.open();
      run->state->ResumeTiming();
      if (err != 0) return run->state->SkipWithError("listing");
      int rows = 0;
      while (DataProvider_ResultSet_Call_next(l.result) == 0) rows++;
      if (rows != Files) return run->state->SkipWithError("rows");
    }
    return;
  }
  KeldaDbConnection h;
  sqlite3_stmt *st = nullptr;
  p_kelda_sqlite3_kelda_initialise();
  std::string paged = std::string(Direct) + " LIMIT ? OFFSET ?";
  if (p_kelda_sqlite3_open(databaseUrl().c_str(), SQLITE_OPEN_READONLY, &h) != SQLITE_OK ||
      sqlite3_prepare_v2(h.db, paged.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    p_kelda_sqlite3_close(&h);
    return run->state->SkipWithError("direct");
  }
  for (auto _ : *run->state) {
    int rows = 0;
    for (int offset = 0; offset < Files; offset += Page) {
      sqlite3_bind_text(st, 1, listed.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, Page);
      sqlite3_bind_int(st, 3, offset);
      while (sqlite3_step(st) == SQLITE_ROW) rows += sqlite3_column_bytes(st, 1) > 0;
      sqlite3_reset(st);
    }
    if (rows != Files) run->state->SkipWithError("rows");
  }
  sqlite3_finalize(st);
  p_kelda_sqlite3_close(&h);
}

void BM_FirstListing_FileIndex(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, true};
  onSoftThread(firstListing, &run);
}
BENCHMARK(BM_FirstListing_FileIndex)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FirstListing_SqliteSelectAlone(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, false};
  onSoftThread(firstListing, &run);
}
BENCHMARK(BM_FirstListing_SqliteSelectAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PageThrough_FileIndex(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, true};
  onSoftThread(paging, &run);
}
BENCHMARK(BM_PageThrough_FileIndex)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PageThrough_LimitOffset(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, false};
  onSoftThread(paging, &run);
}
BENCHMARK(BM_PageThrough_LimitOffset)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
