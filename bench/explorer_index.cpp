// The explorer's listing of a folder of 10,000 files through the client
// layer, beside SQLite running the same rewritten SELECT alone:
// - the first listing: a new "files.db", the explorer's data side brought
//   up, the folder listed (scanned into the index) and its first 100 rows'
//   names read, beside the rewritten SELECT stepping 100 rows of the built
//   index;
// - populating 40 rows: the entry records of 40 rows read from the open
//   listing (what each new entry of a populate pass reads), beside SQLite
//   stepping 40 rows and reading the same columns.
// The engine heap's peak during the first listings is reported as peakMiB
// (whole heap) and listingPeakMiB (above what was live before).
// First record (sanitizer debug tree, -O1, shared machine, load 3): first
// listing 175 ms against the SELECT alone 2.65 ms (66 times: the scan and
// its 10,000 inserts are the cost, as in bench/file_index.cpp), engine heap
// peak 3.41 MiB (3.40 above the start), far under the 64 MiB cap; 40 entry
// records 194 us against SQLite's 40 rows 2564 us (0.08 times: the window
// holds the rows, SQLite sorts the folder again for each LIMIT).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "bench/bench_support.h"
#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/dataproviders/drivers/sqlite_os.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"

namespace {

const int Files = 10000;
const int FirstRows = 100;
const int PopulateRows = 40;
std::string folder;
IDataProviderMgrClass *manager = nullptr;
UE2ClientContext client = {};
UE2Application app = {};
bool ready = false;

const char Direct[] = "SELECT id , name , type , path , fileSize , modifiedTime , attrib , accessTime , ranking FROM "
                      "File LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id LEFT OUTER JOIN Document ON "
                      "File.id=Document.file_id WHERE path = 'file://localhost/list' ORDER BY ( attrib & 6 ) DESC , "
                      "name COLLATE NOCASE LIMIT ";

void setUp(void *) {
  char pattern[] = "/tmp/kelda-bench-explorer-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  folder = pattern;
  std::filesystem::create_directories(folder + "/list");
  std::filesystem::create_directories(folder + "/settings");
  for (int i = 0; i < Files; i++) {
    char name[32];
    snprintf(name, sizeof name, "/list/Document %05d.doc", (i * 7919) % Files);
    std::ofstream(folder + name) << "x";
  }
  setenv("KELDA_DIRECTORY", folder.c_str(), 1);
  if (Fs_initialise(engine, Fs_Systems_registerLegacy) != 0) return;
  if (engine->properties == nullptr) engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"bench");
  uint16_t *settings = ustrdupchar("/settings");
  Pal_Properties_setString(engine, engine->properties, "Quarel_settingsPath", settings, 0);
  Pal_Mem_free(settings);
  if (VTableManager_initialise(engine) != 0 || Comp_initialise(engine) != 0) return;
  if (DataProviderManager_create(engine, &manager) != 0) return;
  client.engine = engine;
  app.client = &client;
  app.application = (IApplicationClass *)&app; // only checked for presence
  ready = true;
}

bool start() {
  static bool done = false;
  if (!done) {
    done = true;
    if (engineUp()) onSoftThread(setUp, nullptr);
  }
  return ready;
}

// The explorer's data side and its listing of the folder.
VisualExplorer *listFolder() {
  VisualExplorer *x = nullptr;
  UE2Error *e = VisualExplorer_initialise(&app, nullptr, &x);
  if (e == nullptr) e = VisualExplorer_query(x, "/list", nullptr, 0);
  if (e != nullptr) {
    UE2Error_destroy(e);
    VisualExplorer_finaliseData(&x);
  }
  return x;
}

int readNames(VisualExplorer *x, int rows) {
  int read = 0;
  for (int n = 1; n <= rows; n++) {
    char name[64];
    int32_t length = sizeof name;
    if (UE2Error *e = UE2ResultSet_moveTo(x->resultSet, n)) {
      UE2Error_destroy(e);
      break;
    }
    if (UE2Error *e = UE2ResultSet_getStringByName(x->resultSet, "name", name, &length)) {
      UE2Error_destroy(e);
      break;
    }
    read++;
  }
  return read;
}

struct Run {
  benchmark::State *state;
  bool explorerSide;
};

// SQLite alone on the built index: rows rows of the rewritten SELECT with
// the columns an entry reads.
void direct(benchmark::State &state, int rows) {
  KeldaDbConnection h;
  sqlite3_stmt *st = nullptr;
  std::string sql = Direct + std::to_string(rows);
  p_kelda_sqlite3_kelda_initialise(); // the explorer's close took the layer down
  if (p_kelda_sqlite3_open("file://localhost/settings/files.db", SQLITE_OPEN_READONLY, &h) != SQLITE_OK ||
      sqlite3_prepare_v2(h.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    p_kelda_sqlite3_close(&h);
    return state.SkipWithError("direct");
  }
  for (auto _ : state) {
    int got = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 3));
      for (int c : {0, 2, 4, 5, 6, 7, 8}) benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
      got++;
    }
    sqlite3_reset(st);
    if (got != rows) state.SkipWithError("rows");
  }
  sqlite3_finalize(st);
  p_kelda_sqlite3_close(&h);
}

void firstListing(void *data) {
  Run *run = (Run *)data;
  if (!run->explorerSide) {
    VisualExplorer *x = listFolder(); // the index built once
    if (x == nullptr) return run->state->SkipWithError("listing");
    VisualExplorer_finaliseData(&x);
    return direct(*run->state, FirstRows);
  }
  size_t base = Heap_getAllocCount();
  Heap_resetPeakAlloc();
  for (auto _ : *run->state) {
    unlink((folder + "/settings/files.db").c_str());
    VisualExplorer *x = listFolder();
    int rows = x != nullptr ? readNames(x, FirstRows) : 0;
    VisualExplorer_finaliseData(&x);
    if (rows != FirstRows) return run->state->SkipWithError("listing");
  }
  size_t peak = Heap_getPeakAlloc();
  run->state->counters["peakMiB"] = (double)peak / (1 << 20);
  run->state->counters["listingPeakMiB"] = (double)(peak - std::min(peak, base)) / (1 << 20);
}

void populate(void *data) {
  Run *run = (Run *)data;
  VisualExplorer *x = listFolder();
  if (x == nullptr) return run->state->SkipWithError("listing");
  if (!run->explorerSide) {
    VisualExplorer_finaliseData(&x);
    return direct(*run->state, PopulateRows);
  }
  for (auto _ : *run->state) {
    for (int row = 1; row <= PopulateRows; row++) {
      VisualExplorerEntryInfo info = {};
      UE2Error *e = VisualExplorer_Entry_results(x, row, x->pathBuffer, sizeof x->pathBuffer, &info);
      if (e != nullptr) {
        UE2Error_destroy(e);
        run->state->SkipWithError("entry");
        break;
      }
      benchmark::DoNotOptimize(info.path);
      VisualExplorer_Entry_clear(x, &info);
    }
  }
  VisualExplorer_finaliseData(&x);
}

void BM_ExplorerFirstListing(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, true};
  onSoftThread(firstListing, &run);
}
BENCHMARK(BM_ExplorerFirstListing)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExplorerFirstListing_SqliteSelectAlone(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, false};
  onSoftThread(firstListing, &run);
}
BENCHMARK(BM_ExplorerFirstListing_SqliteSelectAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExplorerPopulate40(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, true};
  onSoftThread(populate, &run);
}
BENCHMARK(BM_ExplorerPopulate40)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ExplorerPopulate40_SqliteSelectAlone(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state, false};
  onSoftThread(populate, &run);
}
BENCHMARK(BM_ExplorerPopulate40_SqliteSelectAlone)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
