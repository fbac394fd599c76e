// SQLite through the engine beside SQLite alone:
// - 10,000 rows {id, name, size} loaded into a window's row list by the
//   result-set loader, beside stepping the same prepared query with
//   sqlite3_step and reading each column;
// - 10,000 INSERTs in one transaction on a new database through the kelda
//   VFS (the engine's file API and locks), beside SQLite's unix VFS in the
//   same folder.
// Work runs on a soft thread (SQLite's mutexes are soft-thread mutexes), so
// times are wall-clock. First record (sanitizer debug tree, busy machine):
// loaders 30.4 ms against sqlite3_step 3.86 ms (7.9 times); kelda VFS
// 84.7 ms against the unix VFS 103 ms (0.82 times).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "libraries/dataproviders/drivers/resultset_loaders.h"
#include "libraries/dataproviders/drivers/sqlite_os.h"
#include "libraries/start/file_registrars.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

const int Rows = 10000;
std::string folder;
bool ready = false;

std::string keldaName(const std::string &file) { return "file://localhost" + folder + "/" + file; }

void destroyRow(void *row) { Single_Row_destroy((Single_Row *)row); }

// Fills t of an open database with Rows rows in one transaction; 0 or SQLite's code.
int fill(sqlite3 *db) {
  int rc = sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, size INTEGER); BEGIN", nullptr,
                        nullptr, nullptr);
  sqlite3_stmt *st = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "INSERT INTO t(name, size) VALUES (?, ?)", -1, &st, nullptr);
  char name[32];
  for (int i = 1; rc == SQLITE_OK && i <= Rows; i++) {
    snprintf(name, sizeof name, "Row number %d", i);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, i * 10);
    rc = sqlite3_step(st) == SQLITE_DONE ? sqlite3_reset(st) : SQLITE_ERROR;
  }
  sqlite3_finalize(st);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return rc;
}

void setUp(void *) {
  char pattern[] = "/tmp/kelda-bench-sqlite-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  folder = pattern;
  setenv("KELDA_DIRECTORY", "/", 1);
  if (Fs_initialise(engine, Fs_Systems_registerLegacy) != 0 || !p_kelda_sqlite3_kelda_initialise()) return;
  KeldaDbConnection h;
  if (p_kelda_sqlite3_open(keldaName("rows.db").c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &h) != SQLITE_OK)
    return;
  ready = fill(h.db) == SQLITE_OK;
  p_kelda_sqlite3_close(&h);
}

bool start() {
  static bool done = false;
  if (!done) {
    done = true;
    if (engineUp()) onSoftThread(setUp, nullptr);
  }
  return ready;
}

struct Run {
  benchmark::State *state;
  bool loaders;
};

void loadRows(void *data) {
  Run *run = (Run *)data;
  KeldaDbConnection h;
  sqlite3_stmt *st = nullptr;
  if (p_kelda_sqlite3_open(keldaName("rows.db").c_str(), SQLITE_OPEN_READONLY, &h) != SQLITE_OK ||
      sqlite3_prepare_v2(h.db, "SELECT id, name, size FROM t", -1, &st, nullptr) != SQLITE_OK) {
    run->state->SkipWithError("no database");
    p_kelda_sqlite3_close(&h);
    return;
  }
  long loaded = 0;
  for (auto _ : *run->state) {
    if (run->loaders) {
      ArrayListPtr *rows = nullptr;
      ArrayListPtr_create(Rows, 100, destroyRow, &rows);
      Single_Row *names = nullptr;
      int32_t counter = -1, columns = -1, *types = nullptr;
      if (ResultSet_initialLoad(st, 0, rows, &names, &counter, &columns, &types) != 0) run->state->SkipWithError("load");
      loaded += ArrayListPtr_size(rows);
      ArrayListPtr_destroy(&rows);
      Single_Row_destroy(names);
      Pal_Mem_free(types);
    } else {
      long bytes = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        bytes += sqlite3_column_int(st, 0) + sqlite3_column_bytes(st, 1) + sqlite3_column_int(st, 2);
        (void)sqlite3_column_text(st, 1);
        loaded++;
      }
      sqlite3_reset(st);
      benchmark::DoNotOptimize(bytes);
    }
  }
  run->state->counters["rows"] = benchmark::Counter((double)loaded, benchmark::Counter::kAvgIterations);
  sqlite3_finalize(st);
  p_kelda_sqlite3_close(&h);
}

void BM_LoadRows_Loaders(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, true};
  onSoftThread(loadRows, &run);
}
BENCHMARK(BM_LoadRows_Loaders)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadRows_SqliteStep(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, false};
  onSoftThread(loadRows, &run);
}
BENCHMARK(BM_LoadRows_SqliteStep)->UseRealTime()->Unit(benchmark::kMillisecond);

struct InsertRun {
  benchmark::State *state;
  bool kelda;
};

void insertRows(void *data) {
  InsertRun *run = (InsertRun *)data;
  std::string plain = folder + "/insert-unix.db";
  for (auto _ : *run->state) {
    unlink((folder + "/insert-kelda.db").c_str());
    unlink(plain.c_str());
    KeldaDbConnection h;
    int rc;
    if (run->kelda) {
      rc = p_kelda_sqlite3_open(keldaName("insert-kelda.db").c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &h);
    } else {
      h.db = nullptr;
      rc = sqlite3_open_v2(plain.c_str(), &h.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix");
    }
    if (rc == SQLITE_OK) rc = fill(h.db);
    if (rc != SQLITE_OK) run->state->SkipWithError("insert");
    if (run->kelda) p_kelda_sqlite3_close(&h);
    else sqlite3_close(h.db);
  }
}

void BM_Insert10k_KeldaVfs(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  InsertRun run = {&state, true};
  onSoftThread(insertRows, &run);
}
BENCHMARK(BM_Insert10k_KeldaVfs)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Insert10k_UnixVfs(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  InsertRun run = {&state, false};
  onSoftThread(insertRows, &run);
}
BENCHMARK(BM_Insert10k_UnixVfs)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
