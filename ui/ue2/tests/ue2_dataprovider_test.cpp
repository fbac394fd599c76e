// The data-provider manager, the interface objects and the UE2 handles over
// the in-memory driver: what the manager makes, the client's checks (made
// without the component lock), the two-call length protocol, statement
// parameters, and data-changed handlers on the UE2 command thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/tests/fake_driver.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/application.h"
#include "ui/component/tests/app_fixture.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/interfaces/control_manager.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/base/ue2_dataprovider.h"

using namespace apptest;

namespace {

typedef std::vector<std::string> Lines;

int number(UE2Error *e) {
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return e == nullptr ? 0 : n;
}

int locks = 0;
void countLock(Kelda_Context *, void *) { locks++; }
void noUnlock(Kelda_Context *, void *) {}

class DataProviderClientTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    FakeDriver_reset(&fake);
    ASSERT_EQ(DataProviderManager_create(ctx, &dpm), 0);
    Comp_lock(ctx);
    EXPECT_EQ(ComponentManager_registerComponent(components, &dpm->base), nullptr);
    Comp_unlock(ctx);
    run([&] {
      client = UE2Client_initialise();
      ASSERT_NE(client, nullptr);
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, components, client, nullptr, nullptr, nullptr, nullptr), 1);
      ASSERT_EQ(UE2Application_create(client, "data", 7, &app), nullptr);
      ASSERT_EQ(UE2Application_start(app, 0), nullptr);
    });
  }
  void TearDown() override {
    run([&] { UE2Client_finaliseAll(ctx); });
    Comp_lock(ctx);
    ComponentManager_unregisterComponent(components, &dpm->base);
    IUnknown_release(dpm);
    Comp_unlock(ctx);
    AppTest::TearDown();
  }
  // A data source over the fake driver, made through the application.
  UE2DataSource *fakeSource() {
    IUnknownBaseClass *iface = nullptr;
    Comp_lock(ctx);
    IApplication_Methods *t = IApplication_methods(app->application);
    IErrorClass *e = t->createDataProvider(app->application, "Fake:rows", &iface);
    IDataProviderBaseClass *ds = (IDataProviderBaseClass *)iface;
    if (ds != nullptr) FakeDriver_register((DataProvider_DataSource *)ds->implementation);
    Comp_unlock(ctx);
    EXPECT_EQ(e, nullptr);
    UE2DataSource *h = nullptr;
    EXPECT_EQ(UE2DataSource_create(app, ds, &h), nullptr);
    return h;
  }
  // A result set of the fake table.
  UE2ResultSet *fakeRows(UE2DataSource *ds, UE2Connection **c, UE2Statement **s) {
    UE2ResultSet *r = nullptr;
    EXPECT_EQ(UE2DataSource_getConnection(ds, nullptr, c), nullptr);
    EXPECT_EQ(UE2Connection_prepareStatement(*c, "select * from rows", s), nullptr);
    EXPECT_EQ(UE2Statement_executeQuery(*s, &r), nullptr);
    return r;
  }
  void drain() {
    run([&] { UE2Event_queueWaitEmpty(ctx); });
  }
  IDataProviderMgrClass *dpm = nullptr;
  UE2ClientContext *client = nullptr;
  UE2Application *app = nullptr;
  FakeDriver fake;
};

TEST_F(DataProviderClientTest, TheManagerMakesTheIdsOfItsTableAndNoOthers) {
  EXPECT_EQ(IDataProviderMgrClass_get(ctx), dpm);
  Comp_lock(ctx);
  IUnknownBaseClass *found = ComponentManager_getComponent(components, IDataProviderMgr_ID);
  EXPECT_EQ(found, &dpm->base);
  IUnknown_release(found);
  const struct {
    InterfaceID id;
    bool made;
  } cases[] = {{0x1090100, true},  {0x1090200, true},  {0x1090300, true},  {0x1090400, true},
               {0x1090500, true},  {0x1090600, true},  {0x1090700, true},  {0x1090000, false},
               {0x1090001, false}, {0x1090002, false}, {0x1090800, false}, {0x1080100, false}};
  for (const auto &c : cases) {
    IDataProviderBaseClass *o = IDataProviderMgrClass_createDataProvider(dpm, c.id, 5);
    EXPECT_EQ(o != nullptr, c.made) << std::hex << c.id;
    if (o == nullptr) continue;
    EXPECT_EQ(o->base.interfaceId, c.id);
    EXPECT_EQ(IDataProviderBaseClass_getInterfaceID(o), c.id);
    EXPECT_EQ(IDataProviderBaseClass_getID(o), 5);
    IUnknownBaseClass *base = IUnknown_queryInterface(o, DataProviderInterfaceID_Base);
    EXPECT_EQ(base, &o->base);
    IUnknown_release(base);
    EXPECT_EQ(IUnknown_queryInterface(o, c.id == 0x1090100 ? 0x1090200 : 0x1090100), nullptr);
    IUnknown_release(o);
  }
  Comp_unlock(ctx);
}

TEST_F(DataProviderClientTest, DataSourcesOfEachKind) {
  run([&] {
    UE2DataSource *ds = nullptr;
    EXPECT_EQ(number(UE2DataSource_createWmm(app, "x", &ds)), DataProvider_Err_NotSupported);
    EXPECT_EQ(ds, nullptr);
    ASSERT_EQ(UE2DataSource_createSqlite(app, "/tmp/x.db", &ds), nullptr);
    int32_t transaction = -1;
    EXPECT_EQ(UE2DataSource_getProperty(ds, 0, &transaction), nullptr);
    EXPECT_EQ(transaction, 0);
    EXPECT_EQ(number(UE2DataSource_getProperty(ds, 61, &transaction)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2DataSource_getProperty(ds, 1, &transaction)), Error_BadArgument);
    UE2Connection *c = nullptr;
    // The SQLite driver answers; a path without a file service cannot be opened.
    EXPECT_EQ(number(UE2DataSource_getConnection(ds, nullptr, &c)), DataProvider_Err_Open);
    EXPECT_EQ(c, nullptr);
    UE2DataSource_destroy(ds);
    // A name with its prefix is not prefixed again.
    ASSERT_EQ(UE2DataSource_createFileSys(app, "FileSys:files.db", &ds), nullptr);
    EXPECT_STREQ(((DataProvider_DataSource *)ds->interface->implementation)->driverName, "FileSys");
    UE2DataSource_destroy(ds);
    IUnknownBaseClass *iface = nullptr;
    Comp_lock(ctx);
    EXPECT_EQ(IApplication_methods(app->application)->createDataProvider(app->application, "Unknown:x.db", &iface),
              nullptr);
    Comp_unlock(ctx);
    ASSERT_EQ(UE2DataSource_create(app, (IDataProviderBaseClass *)iface, &ds), nullptr);
    EXPECT_EQ(number(UE2DataSource_getConnection(ds, nullptr, &c)), DataProvider_Err_NoDriver);
    EXPECT_EQ(c, nullptr);
    UE2DataSource_destroy(ds);
  });
}

TEST_F(DataProviderClientTest, ClientChecksTakeNoLock) {
  run([&] {
    UE2DataSource *ds = fakeSource();
    UE2Connection *c = nullptr;
    UE2Statement *s = nullptr;
    UE2ResultSet *r = fakeRows(ds, &c, &s);
    ASSERT_NE(r, nullptr);
    UE2DataProviderBase dead = *r;
    dead.interface = nullptr;
    ASSERT_EQ(Comp_registerLockCallbacks(ctx, countLock, noUnlock, nullptr), 0);
    locks = 0;
    const struct {
      const char *what;
      UE2Error *error;
      int number;
    } cases[] = {
        {"getInt null out", UE2ResultSet_getInt(r, 1, nullptr), UE2Error_BadArgument},
        {"getString null length", UE2ResultSet_getString(r, 1, nullptr, nullptr), UE2Error_BadArgument},
        {"getIntByName null name", UE2ResultSet_getIntByName(r, nullptr, nullptr), UE2Error_BadArgument},
        {"getSize null out", UE2ResultSet_getSize(r, nullptr), UE2Error_BadArgument},
        {"getRow null out", UE2ResultSet_getRow(r, nullptr), UE2Error_BadArgument},
        {"executeQuery null out", UE2Statement_executeQuery(s, nullptr), UE2Error_BadArgument},
        {"dead handle", UE2ResultSet_next(&dead), UE2Error_InvalidHandle},
        {"null handle", UE2ResultSet_next(nullptr), UE2Error_InvalidHandle},
        {"dead connection", UE2Connection_begin(&dead), UE2Error_InvalidHandle},
    };
    for (const auto &k : cases) EXPECT_EQ(number(k.error), k.number) << k.what;
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(UE2ResultSet_next(r), nullptr);
    EXPECT_EQ(locks, 1);
    Comp_deregisterLockCallbacks(ctx, countLock, noUnlock, nullptr);
    // The interface checks what the client leaves: an empty name.
    int32_t v = 0;
    EXPECT_EQ(number(UE2ResultSet_getIntByName(r, "", &v)), Error_BadArgument);
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
    UE2Connection_destroy(c);
    UE2DataSource_destroy(ds);
  });
}

TEST_F(DataProviderClientTest, StringsAndBlobsAnswerTheTwoCallLengthProtocol) {
  run([&] {
    UE2DataSource *ds = fakeSource();
    UE2Connection *c = nullptr;
    UE2Statement *s = nullptr;
    UE2ResultSet *r = fakeRows(ds, &c, &s);
    ASSERT_EQ(UE2ResultSet_moveTo(r, 123), nullptr);
    int32_t length = 0;
    EXPECT_EQ(UE2ResultSet_getString(r, 2, nullptr, &length), nullptr);
    EXPECT_EQ(length, 8); // "Row 123" and its terminator
    std::string text((size_t)length, 'x');
    EXPECT_EQ(UE2ResultSet_getStringByName(r, "name", text.data(), &length), nullptr);
    EXPECT_STREQ(text.c_str(), "Row 123");
    // A blob: set through the insert row, read back in two calls.
    ASSERT_EQ(UE2ResultSet_insertRow(r), nullptr);
    const unsigned char bytes[5] = {1, 2, 0, 4, 5};
    ASSERT_EQ(UE2ResultSet_setBlob(r, 4, bytes, 5), nullptr);
    ASSERT_EQ(UE2ResultSet_updateRow(r), nullptr);
    EXPECT_EQ(fake.inserts, 1);
    length = 0;
    EXPECT_EQ(UE2ResultSet_getBlob(r, 4, nullptr, &length), nullptr);
    EXPECT_EQ(length, 5);
    unsigned char back[5] = {};
    EXPECT_EQ(UE2ResultSet_getBlob(r, 4, back, &length), nullptr);
    EXPECT_EQ(memcmp(back, bytes, 5), 0);
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
    UE2Connection_destroy(c);
    UE2DataSource_destroy(ds);
  });
}

// Picture columns take a bitmap handle's bitmap, as the control manager's
// hooks find it: a handle over any other element is refused before the data
// layer sees it, and so is a missing handle.
TEST_F(DataProviderClientTest, PictureColumnsRefuseAHandleWithoutABitmap) {
  DataProviders_slot(ctx)->dataProviderControls = ControlManager_dataProviderHooks();
  run([&] {
    UE2DataSource *ds = fakeSource();
    UE2Connection *c = nullptr;
    UE2Statement *s = nullptr;
    UE2ResultSet *r = fakeRows(ds, &c, &s);
    ASSERT_EQ(UE2ResultSet_moveTo(r, 3), nullptr);
    UE2Row *row = nullptr;
    ASSERT_EQ(UE2ResultSet_getRow(r, &row), nullptr);
    Comp_lock(ctx);
    Panel *panel = makePanel(ctx, 1);
    Comp_unlock(ctx);
    ASSERT_NE(panel, nullptr);
    UE2Bitmap *notABitmap = UE2Bitmap_fromInterface(app, &panel->base);
    ASSERT_NE(notABitmap, nullptr);
    for (UE2Bitmap *b : {notABitmap, (UE2Bitmap *)nullptr}) {
      SCOPED_TRACE(b != nullptr ? "a panel's handle" : "no handle");
      EXPECT_EQ(number(UE2ResultSet_useColumnForBitmapImage(r, b, 3)), Error_BadArgument);
      EXPECT_EQ(number(UE2ResultSet_useColumnByNameForBitmapImage(r, b, "size")), Error_BadArgument);
      EXPECT_EQ(number(UE2ResultSet_useBitmapImageForColumn(r, b, 3)), Error_BadArgument);
      EXPECT_EQ(number(UE2Row_useColumnForBitmapImage(row, b, 3)), Error_BadArgument);
      EXPECT_EQ(number(UE2Row_useColumnByNameForBitmapImage(row, b, "size")), Error_BadArgument);
    }
    // The row is as it was.
    int32_t size = 0;
    EXPECT_EQ(UE2ResultSet_getInt(r, 3, &size), nullptr);
    EXPECT_EQ(size, 30);
    UE2Bitmap_destroy(notABitmap);
    Comp_lock(ctx);
    IUnknown_release(&panel->base);
    Comp_unlock(ctx);
    UE2Row_destroy(row);
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
    UE2Connection_destroy(c);
    UE2DataSource_destroy(ds);
  });
  DataProviders_slot(ctx)->dataProviderControls = nullptr;
}

std::string *parameters = nullptr;
int recordString(DataProvider_Statement *, int index, const char *text) {
  *parameters += "s" + std::to_string(index) + "=" + (text != nullptr ? text : "null") + ";";
  return 0;
}
int recordInt(DataProvider_Statement *, int index, int32_t value) {
  *parameters += "i" + std::to_string(index) + "=" + std::to_string(value) + ";";
  return index == 3 ? DataProvider_Err_Bind : 0;
}
void recordingStatement(DataProviderContext *c, DataProvider_Base *o) {
  DataProvider_Statement_Class_initVtable(c, o);
  DataProvider_vtable(DataProvider_StatementVtable, o)->setParameterString = recordString;
  DataProvider_vtable(DataProvider_StatementVtable, o)->setParameterInteger = recordInt;
}

TEST_F(DataProviderClientTest, SetParametersWalksItsList) {
  run([&] {
    UE2DataSource *ds = fakeSource();
    UE2Connection *c = nullptr;
    UE2Statement *s = nullptr;
    ASSERT_EQ(UE2DataSource_getConnection(ds, nullptr, &c), nullptr);
    ASSERT_EQ(UE2Connection_prepareStatement(c, "q", &s), nullptr);
    DataProvider_Base *impl = s->interface->implementation;
    ASSERT_EQ(DataProvider_Base_Class_setVtable(impl, impl->context, 19, 8, recordingStatement), 0);
    std::string log;
    parameters = &log;
    const struct {
      const char *log;
      int number;
    } want[] = {
        {"i1=5;s2=text;", 0},
        {"s0=recursive=true&path=/x;", 0},
        {"", 0},
        {"i1=1;i2=2;i3=3;", DataProvider_Err_Bind}, // the last result counts
        {"i1=1;i2=2;i3=3;s4=x;", 0},
    };
    for (int i = 0; i < 5; i++) {
      log.clear();
      UE2Error *e = i == 0   ? UE2Statement_setParameters(s, 1, 5, 0, "text", 9)
                    : i == 1 ? UE2Statement_setParameters(s, 2, "recursive=true&path=/x", 3)
                    : i == 2 ? UE2Statement_setParameters(s, 9)
                    : i == 3 ? UE2Statement_setParameters(s, 1, 1, 1, 2, 1, 3, 3)
                             : UE2Statement_setParameters(s, 1, 1, 1, 2, 1, 3, 0, "x", 3);
      EXPECT_EQ(number(e), want[i].number) << i;
      EXPECT_EQ(log, want[i].log) << i;
    }
    parameters = nullptr;
    UE2Statement_destroy(s);
    UE2Connection_destroy(c);
    UE2DataSource_destroy(ds);
  });
}

std::vector<std::string> changes;
void onChanged(UE2Application *, void *, int32_t, int32_t, int32_t row, int32_t column, void *data) {
  changes.push_back(std::string((const char *)data) + " " + std::to_string(row) + " " + std::to_string(column));
}
int onValidate(UE2Application *, void *, int32_t, int32_t, int32_t column, void *) { return column != 2; }

TEST_F(DataProviderClientTest, DataChangedHandlersRunLaterOnTheCommandThread) {
  changes.clear();
  UE2DataSource *ds = nullptr;
  UE2Connection *c = nullptr;
  UE2Statement *s = nullptr;
  UE2ResultSet *r = nullptr;
  UE2Row *row = nullptr, *gone = nullptr;
  run([&] {
    ds = fakeSource();
    r = fakeRows(ds, &c, &s);
    ASSERT_EQ(UE2ResultSet_moveTo(r, 3), nullptr);
    ASSERT_EQ(UE2ResultSet_getRow(r, &row), nullptr);
    ASSERT_EQ(UE2ResultSet_getRow(r, &gone), nullptr);
    ASSERT_EQ(UE2Row_setOnDataChangeHandler(row, onChanged, (void *)"kept"), nullptr);
    ASSERT_EQ(UE2Row_setOnDataChangeHandler(gone, onChanged, (void *)"gone"), nullptr);
    ASSERT_EQ(UE2Row_setOnValidateHandler(row, onValidate, nullptr), nullptr);
    // Holding the handler lock keeps queued calls waiting.
    UE2Event_SyncData hold = {};
    UE2Event_SyncData_initialise(ctx, &hold);
    UE2Event_SyncData_lock(&hold, 1);
    EXPECT_EQ(UE2Row_setInt(row, 3, 42), nullptr);
    EXPECT_EQ(UE2Row_setInt(gone, 3, 43), nullptr);
    // Validation runs at once and may refuse; the value stays set.
    EXPECT_EQ(number(UE2Row_setString(row, 2, "no")), DataProvider_Err_EventRefused);
    EXPECT_TRUE(changes.empty()); // nothing runs inside the calls
    UE2Row_destroy(gone);         // its queued call is skipped
    UE2Event_SyncData_lock(&hold, 0);
  });
  drain();
  EXPECT_EQ(changes, (Lines{"kept -1 3"}));
  run([&] {
    int32_t v = 0;
    EXPECT_EQ(UE2ResultSet_getInt(r, 3, &v), nullptr); // the row is the result set's
    EXPECT_EQ(v, 43);
    UE2Row_destroy(row);
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
    UE2Connection_destroy(c);
    UE2DataSource_destroy(ds);
  });
}

TEST_F(DataProviderClientTest, NoHandlerRunsOnceItsClientCloses) {
  changes.clear();
  run([&] {
    UE2DataSource *ds = fakeSource();
    UE2Connection *c = nullptr;
    UE2Statement *s = nullptr;
    UE2ResultSet *r = fakeRows(ds, &c, &s);
    UE2Row *row = nullptr;
    ASSERT_EQ(UE2ResultSet_next(r), nullptr);
    ASSERT_EQ(UE2ResultSet_getRow(r, &row), nullptr);
    ASSERT_EQ(UE2Row_setOnDataChangeHandler(row, onChanged, (void *)"closed"), nullptr);
    client->closing = 1;
    EXPECT_EQ(UE2Row_setInt(row, 3, 1), nullptr);
    client->closing = 0;
    UE2Row_destroy(row);
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
    UE2Connection_destroy(c);
    UE2DataSource_destroy(ds);
  });
  drain();
  EXPECT_TRUE(changes.empty());
}

TEST_F(DataProviderClientTest, HandlerRegistrationsMergeAndSplitTheirMasks) {
  Comp_lock(ctx);
  IDataProviderBaseClass *row = IDataProviderMgrClass_createDataProvider(dpm, DataProviderInterfaceID_Row, 0);
  IDataProviderBaseEventClass *sink = IDataProviderBaseEventClass_new(ctx);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(sink, nullptr);
  IDataProviderBase_Methods *t = (IDataProviderBase_Methods *)row->base.methodTable;
  auto mask = [&]() -> uint64_t {
    DataProvider_EventsTargetItem *i = row->implementation->targets;
    return i != nullptr ? i->mask : 0;
  };
  EXPECT_EQ(t->registerEventHandler(row, nullptr, 1, 0, sink), nullptr);
  EXPECT_EQ(t->registerEventHandler(row, nullptr, 2, 0, sink), nullptr);
  EXPECT_EQ(Collection_getCount(row->handlers), 1);
  EXPECT_EQ(mask(), 3u);
  EXPECT_EQ(t->deregisterEventHandler(row, nullptr, 1, 0, sink), nullptr);
  EXPECT_EQ(mask(), 2u);
  EXPECT_EQ(sink->base.refCount, 2); // the registration holds one
  EXPECT_EQ(t->registerEventHandler(row, nullptr, 0, 0, sink), nullptr); // mask 0: away entirely
  EXPECT_EQ(Collection_getCount(row->handlers), 0);
  EXPECT_EQ(row->implementation->targets, nullptr);
  EXPECT_EQ(sink->base.refCount, 1);
  IErrorClass *e = t->deregisterEventHandler(row, nullptr, 7, 0, sink); // unknown handler
  EXPECT_EQ(e != nullptr ? IErrorClass_getNumber(e) : 0, Error_BadArgument);
  IUnknown_release(e);
  int32_t value = -1;
  e = t->getProperty(row, 1, &value);
  EXPECT_EQ(e != nullptr ? IErrorClass_getNumber(e) : 0, Error_BadArgument);
  IUnknown_release(e);
  IUnknown_release(sink);
  IUnknown_release(row);
  Comp_unlock(ctx);
}

} // namespace
