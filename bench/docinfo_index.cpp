// The document information view's work on the index "files.db", through the
// explorer's data side, beside SQLite doing the same reads and writes on the
// same database:
// - opening the view of a document: its Directory, File and Document rows
//   found (VisualExplorer_newMetaData) and its times, view state, counters
//   and path read (VisualExplorer_getMetaData), beside the same five
//   SELECTs prepared and stepped on a connection of their own;
// - leaving it: the page count, access time and a 330 x 427 PNG thumbnail
//   written (VisualExplorer_setMetaData), beside the UPDATEs with the PNG's
//   bytes bound as the blob.
// The document is a copy of a corpus PDF (any file will do when the corpus
// is absent). The engine heap's peak over each run is reported as peakMiB.
// First record (release tree, shared machine, load 10): opening 196 us
// against SQLite's five SELECTs 70 us (2.8 times: the client layer's
// statements, result sets and the folder's rows looked up by text);
// leaving 2.0 ms real, 0.54 ms processor, against SQLite's UPDATEs 12.7 ms
// real, 1.1 ms processor (its connection syncs each write to the disk);
// engine heap peak 0.16 MiB, far under the 64 MiB cap.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

const char DocumentUrl[] = "file://localhost/docs/report.pdf";
const char ThumbnailUrl[] = "file://localhost/docs/thumb.png";
const int ThumbWidth = 330, ThumbHeight = 427;
std::string folder, thumbBytes;
IDataProviderMgrClass *manager = nullptr;
UE2ClientContext client = {};
UE2Application app = {};
VisualExplorer *explorer = nullptr;
bool ready = false;

const int ReadFlags = VisualExplorer_Meta_PageCount | VisualExplorer_Meta_View | VisualExplorer_Meta_Access |
                      VisualExplorer_Meta_Send | VisualExplorer_Meta_Print | VisualExplorer_Meta_Present |
                      VisualExplorer_Meta_Viewing | VisualExplorer_Meta_Path;
const int WriteFlags = VisualExplorer_Meta_PageCount | VisualExplorer_Meta_Access | VisualExplorer_Meta_Thumbnail;

void setUp(void *) {
  char pattern[] = "/tmp/kelda-bench-docinfo-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  folder = pattern;
  std::filesystem::create_directories(folder + "/docs");
  std::filesystem::create_directories(folder + "/settings");
  std::error_code ec;
  std::filesystem::copy_file(std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf", folder + "/docs/report.pdf", ec);
  if (ec) std::ofstream(folder + "/docs/report.pdf") << "%PDF-1.4\n";
  // The thumbnail: a page-sized PNG with some texture to compress.
  std::string script = "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (" +
                       std::to_string(ThumbWidth) + ", " + std::to_string(ThumbHeight) +
                       "), 'white'); [im.putpixel((x, y), (x * 7 % 256, y * 3 % 256, 40)) for y in range(0, " +
                       std::to_string(ThumbHeight) + ", 9) for x in range(" + std::to_string(ThumbWidth) +
                       ")]; im.save('" + folder + "/docs/thumb.png')\"";
  if (system(script.c_str()) != 0) return;
  std::ifstream in(folder + "/docs/thumb.png", std::ios::binary);
  thumbBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (thumbBytes.empty()) return;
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
  UE2Error *e = VisualExplorer_initialise(&app, nullptr, &explorer);
  // The document's rows and a first thumbnail, as a first visit leaves them.
  VisualExplorerMetaData record = {};
  record.url = DocumentUrl;
  if (e == nullptr) e = VisualExplorer_newMetaData(explorer, &record);
  record.thumbImageFile = ThumbnailUrl;
  record.thumbWidth = ThumbWidth;
  record.thumbHeight = ThumbHeight;
  record.pageCount = 14;
  if (e == nullptr) e = VisualExplorer_setMetaData(explorer, WriteFlags, &record);
  VisualExplorer_releaseMetaData(&record);
  if (e != nullptr) {
    UE2Error_destroy(e);
    return;
  }
  ready = record.fileId >= 0;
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
};

void reportPeak(benchmark::State &state) {
  state.counters["peakMiB"] = (double)Heap_getPeakAlloc() / (1 << 20);
}

void openView(void *data) {
  benchmark::State &state = *((Run *)data)->state;
  Heap_resetPeakAlloc();
  for (auto _ : state) {
    VisualExplorerMetaData record = {};
    record.url = DocumentUrl;
    UE2Error *e = VisualExplorer_newMetaData(explorer, &record);
    if (e == nullptr) e = VisualExplorer_getMetaData(explorer, ReadFlags, &record);
    benchmark::DoNotOptimize(record.accessTime);
    bool found = record.fileId >= 0 && record.path != nullptr;
    VisualExplorer_releaseMetaData(&record);
    if (e != nullptr || !found) {
      UE2Error_destroy(e);
      return state.SkipWithError("read");
    }
  }
  reportPeak(state);
}

void leaveView(void *data) {
  benchmark::State &state = *((Run *)data)->state;
  Heap_resetPeakAlloc();
  uint32_t now = 1700000000;
  for (auto _ : state) {
    VisualExplorerMetaData record = {};
    record.url = DocumentUrl;
    UE2Error *e = VisualExplorer_newMetaData(explorer, &record);
    record.pageCount = 14;
    record.accessTime = ++now;
    record.thumbImageFile = ThumbnailUrl;
    record.thumbWidth = ThumbWidth;
    record.thumbHeight = ThumbHeight;
    if (e == nullptr) e = VisualExplorer_setMetaData(explorer, WriteFlags, &record);
    VisualExplorer_releaseMetaData(&record);
    if (e != nullptr) {
      UE2Error_destroy(e);
      return state.SkipWithError("write");
    }
  }
  reportPeak(state);
}

// SQLite alone on the same database file, through the engine's file layer.
struct Direct {
  KeldaDbConnection h;
  bool open(int flags) {
    p_kelda_sqlite3_kelda_initialise();
    return p_kelda_sqlite3_open("file://localhost/settings/files.db", flags, &h) == SQLITE_OK;
  }
  ~Direct() { p_kelda_sqlite3_close(&h); }
};

sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
  sqlite3_stmt *st = nullptr;
  return sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK ? st : nullptr;
}

// Binds the texts and integers given in order, steps to the first row and
// reads every column; false when there is no row.
bool firstRow(sqlite3_stmt *st, std::initializer_list<const char *> texts, std::initializer_list<int64_t> numbers) {
  int i = 1;
  for (const char *t : texts) sqlite3_bind_text(st, i++, t, -1, SQLITE_STATIC);
  for (int64_t n : numbers) sqlite3_bind_int64(st, i++, n);
  bool row = sqlite3_step(st) == SQLITE_ROW;
  for (int c = 0; row && c < sqlite3_column_count(st); c++) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return row;
}

void openViewDirect(void *data) {
  benchmark::State &state = *((Run *)data)->state;
  Direct d;
  if (!d.open(SQLITE_OPEN_READONLY)) return state.SkipWithError("open");
  sqlite3 *db = d.h.db;
  sqlite3_stmt *dir = prepare(db, "SELECT dir_id FROM Directory WHERE path = ?");
  sqlite3_stmt *file = prepare(db, "SELECT id, modifiedTime FROM File WHERE dir_id = ? AND name = ?");
  sqlite3_stmt *doc = prepare(db, "SELECT doc_id FROM Document WHERE file_id = ?");
  sqlite3_stmt *meta = prepare(db, "SELECT doc_id,page,flowMode,zoomLevel,xScroll,yScroll,layoutWidth,sendTime,"
                                   "printTime,presentTime,accessTime,viewingTime,pageCount FROM Document WHERE "
                                   "file_id = ?");
  sqlite3_stmt *path = prepare(db, "SELECT path, name FROM Directory, File WHERE Directory.dir_id = File.dir_id AND "
                                   "File.id = ?");
  if (dir == nullptr || file == nullptr || doc == nullptr || meta == nullptr || path == nullptr) {
    state.SkipWithError("prepare");
  } else {
    for (auto _ : state) {
      sqlite3_bind_text(dir, 1, "file://localhost/docs", -1, SQLITE_STATIC);
      int64_t dirId = sqlite3_step(dir) == SQLITE_ROW ? sqlite3_column_int64(dir, 0) : -1;
      sqlite3_reset(dir);
      sqlite3_bind_int64(file, 1, dirId);
      sqlite3_bind_text(file, 2, "report.pdf", -1, SQLITE_STATIC);
      int64_t fileId = sqlite3_step(file) == SQLITE_ROW ? sqlite3_column_int64(file, 0) : -1;
      sqlite3_reset(file);
      bool ok = fileId >= 0 && firstRow(doc, {}, {fileId}) && firstRow(meta, {}, {fileId}) &&
                firstRow(path, {}, {fileId});
      if (!ok) {
        state.SkipWithError("rows");
        break;
      }
    }
  }
  for (sqlite3_stmt *st : {dir, file, doc, meta, path}) sqlite3_finalize(st);
}

void leaveViewDirect(void *data) {
  benchmark::State &state = *((Run *)data)->state;
  Direct d;
  if (!d.open(SQLITE_OPEN_READWRITE)) return state.SkipWithError("open");
  sqlite3 *db = d.h.db;
  sqlite3_stmt *id = prepare(db, "SELECT File.id FROM File, Directory WHERE Directory.dir_id = File.dir_id AND "
                                 "path = ? AND name = ?");
  sqlite3_stmt *doc = prepare(db, "UPDATE Document SET pageCount = ?, wordCount = 0, editCount = editCount + 1, "
                                  "accessTime = ? WHERE file_id = ?");
  sqlite3_stmt *thumb = prepare(db, "UPDATE Thumbnail SET thumbWidth = ?, thumbHeight = ?, thumb = ? WHERE "
                                    "file_id = ?");
  uint32_t now = 1800000000;
  if (id == nullptr || doc == nullptr || thumb == nullptr) {
    state.SkipWithError("prepare");
  } else {
    for (auto _ : state) {
      sqlite3_bind_text(id, 1, "file://localhost/docs", -1, SQLITE_STATIC);
      sqlite3_bind_text(id, 2, "report.pdf", -1, SQLITE_STATIC);
      int64_t fileId = sqlite3_step(id) == SQLITE_ROW ? sqlite3_column_int64(id, 0) : -1;
      sqlite3_reset(id);
      // The picture is read from its file each time, as the write above does.
      std::ifstream in(folder + "/docs/thumb.png", std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      sqlite3_bind_int(doc, 1, 14);
      sqlite3_bind_int64(doc, 2, ++now);
      sqlite3_bind_int64(doc, 3, fileId);
      sqlite3_bind_int(thumb, 1, ThumbWidth);
      sqlite3_bind_int(thumb, 2, ThumbHeight);
      sqlite3_bind_blob(thumb, 3, bytes.data(), (int)bytes.size(), SQLITE_TRANSIENT);
      sqlite3_bind_int64(thumb, 4, fileId);
      bool ok = fileId >= 0 && sqlite3_step(doc) == SQLITE_DONE && sqlite3_step(thumb) == SQLITE_DONE &&
                sqlite3_changes(db) == 1;
      sqlite3_reset(doc);
      sqlite3_reset(thumb);
      if (!ok) {
        state.SkipWithError("write");
        break;
      }
    }
  }
  for (sqlite3_stmt *st : {id, doc, thumb}) sqlite3_finalize(st);
}

void BM_DocInfoOpen(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state};
  onSoftThread(openView, &run);
}
BENCHMARK(BM_DocInfoOpen)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DocInfoOpen_SqliteAlone(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state};
  onSoftThread(openViewDirect, &run);
}
BENCHMARK(BM_DocInfoOpen_SqliteAlone)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DocInfoSetMetaDataWithThumbnail(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state};
  onSoftThread(leaveView, &run);
}
BENCHMARK(BM_DocInfoSetMetaDataWithThumbnail)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DocInfoSetMetaDataWithThumbnail_SqliteAlone(benchmark::State &state) {
  if (!start()) return state.SkipWithError("no engine");
  Run run = {&state};
  onSoftThread(leaveViewDirect, &run);
}
BENCHMARK(BM_DocInfoSetMetaDataWithThumbnail_SqliteAlone)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
