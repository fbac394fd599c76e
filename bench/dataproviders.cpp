// Reading a text column by name over 10,000 rows of the in-memory driver,
// all loaded: through the client layer (UE2ResultSet_getStringByName: handle
// check, component lock, interface checks, the result-set class table and
// the window's name lookup) beside the plain Single_Row_getString on the
// same rows, and Single_Row_getStringByName with the same name lookup. The
// ratio of the first to the last is the layers' cost.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "libraries/dataproviders/tests/fake_driver.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/base/ue2_dataprovider.h"

namespace {

const int Rows = 10000;

struct Setup {
  FakeDriver fake;
  IDataProviderMgrClass *manager = nullptr;
  UE2ClientContext client = {};
  UE2Application app = {};
  UE2ResultSet *resultSet = nullptr;
  IDataProviderBaseClass *statement = nullptr;
  long bytes = 0;
  bool ok = false;
};
Setup *setup;

// The result set of a query on a statement of the fake driver, wrapped in a
// client handle of a stand-alone application handle.
void open(void *) {
  Setup *s = setup;
  FakeDriver_reset(&s->fake);
  s->fake.rows = Rows;
  s->fake.batch = Rows;
  s->fake.capacity = 0;
  if (VTableManager_initialise(engine) != 0 || Comp_initialise(engine) != 0) return;
  if (DataProviderManager_create(engine, &s->manager) != 0) return;
  s->client.engine = engine;
  s->app.client = &s->client;
  s->app.application = (IApplicationClass *)&s->app; // only checked for presence
  Comp_lock(engine);
  s->statement = IDataProviderMgrClass_createDataProvider(s->manager, DataProviderInterfaceID_Statement, 0);
  IDataProviderBaseClass *rs = nullptr;
  if (s->statement != nullptr &&
      FakeDriver_prepare(nullptr, "select", (DataProvider_Statement *)s->statement->implementation) == 0)
    IUnknown_release(IStatement_methods(s->statement)->executeQuery(s->statement, &rs));
  Comp_unlock(engine);
  if (rs == nullptr || UE2ResultSet_create(&s->app, rs, &s->resultSet) != nullptr) return;
  int32_t size = 0;
  s->ok = UE2ResultSet_first(s->resultSet) == nullptr && UE2ResultSet_getSize(s->resultSet, &size) == nullptr &&
          ResultSetWindow_sizeLoaded(((DataProvider_ResultSet *)rs->implementation)->window) == Rows;
}

void close(void *) {
  Setup *s = setup;
  UE2ResultSet_destroy(s->resultSet);
  Comp_lock(engine);
  IUnknown_release(s->statement);
  IUnknown_release(s->manager);
  Comp_unlock(engine);
  Comp_finalise(engine);
  VTableManager_finalise(engine);
}

ResultSetWindow *windowOf(Setup *s) {
  return ((DataProvider_ResultSet *)s->resultSet->interface->implementation)->window;
}

// One pass over the rows through the client layer; the window's current
// row is pointed at each row directly, so that only the read is measured.
void throughClient(void *) {
  Setup *s = setup;
  ResultSetWindow *w = windowOf(s);
  char buffer[32];
  for (int i = 0; i < Rows; i++) {
    w->position = i;
    w->current = (Single_Row *)w->rows->storage[i];
    int32_t length = sizeof buffer;
    UE2Error *e = UE2ResultSet_getStringByName(s->resultSet, "name", buffer, &length);
    if (e != nullptr) UE2Error_destroy(e);
    s->bytes += length;
  }
}

void direct(bool byName) {
  Setup *s = setup;
  ResultSetWindow *w = windowOf(s);
  char buffer[32];
  for (int i = 0; i < Rows; i++) {
    Single_Row *row = (Single_Row *)w->rows->storage[i];
    int32_t length = 0;
    if (byName) Single_Row_getStringByName(row, w->names, "name", buffer, &length);
    else Single_Row_getString(row, 2, buffer, &length);
    s->bytes += length;
  }
}

void run(benchmark::State &state, void (*pass)(void *)) {
  if (!engineUp()) {
    state.SkipWithError("the engine could not start");
    return;
  }
  setup = new Setup;
  onSoftThread(open, nullptr);
  if (!setup->ok) state.SkipWithError("the result set could not be made");
  for (auto _ : state) {
    if (!setup->ok) break;
    onSoftThread(pass, nullptr);
  }
  benchmark::DoNotOptimize(setup->bytes);
  onSoftThread(close, nullptr);
  delete setup;
  state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_UE2ResultSet_getStringByName(benchmark::State &state) { run(state, throughClient); }
void BM_Single_Row_getString(benchmark::State &state) {
  run(state, [](void *) { direct(false); });
}
void BM_Single_Row_getStringByName(benchmark::State &state) {
  run(state, [](void *) { direct(true); });
}
BENCHMARK(BM_UE2ResultSet_getStringByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Single_Row_getString)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Single_Row_getStringByName)->Unit(benchmark::kMicrosecond);

} // namespace
